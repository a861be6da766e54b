// Image file operations: opening a file into a new image object, saving an
// object as JPEG or TIFF, building the output image of a save job from a
// source image and an adjustment settings block, and turning a file on disk
// (losslessly for JPEG files).
//
// No user file is ever lost: every write over an existing file goes to a
// temporary file in the target's folder that replaces the target only once
// it is complete, so a failed or cancelled save, a full disk or a failed
// turn leaves the target byte for byte as it was and no temporary file
// behind. Read-only files are written with the attribute lifted and keep it.
//
// Progress of the long operations is reported through DevelopProgress
// callbacks; the image model knows nothing of the dialogs that show it:
// a batch progress dialog reaches the saves through BatchProgressSink.
// Rotation angles are counter-clockwise degrees, as the browser and the
// preview give them (+90 turns left, -90 right).
#pragma once
#include "AdjustSettings.h"
#include "ImageObject.h"
#include "JpegQuality.h"

#include <stddef.h>
#include <stdint.h>

// Save-dialog file-type options.
enum SaveFileOption {
    SAVE_OPTION_JPEG   = 0,   // JPEG, 8 bits per channel
    SAVE_OPTION_TIFF8  = 1,   // TIFF, 8 bits per channel
    SAVE_OPTION_TIFF16 = 2    // TIFF, 16 bits per channel
};

// Resize choices of DevelopImageForOutput.
enum OutputResize { OUTPUT_RESIZE_NONE = 0, OUTPUT_RESIZE_HALF = 1, OUTPUT_RESIZE_DOUBLE = 2 };

// Results of SaveDevelopedImage besides 0 and the framework's or the system's codes.
enum {
    SAVE_ERROR_ARGUMENT  = -1,    // no image or no path
    SAVE_ERROR_DISK_FULL = 112    // the disk is full (the system's ERROR_DISK_FULL)
};

// What a batch progress window offers the saves: its bar and its cancel.
// The owner adapts its window to it; calls come on the thread that saves.
class BatchProgressSink {
public:
    virtual void MoveTo(int position) = 0;   // 0..100 of the current file
    virtual int IsCancelled() = 0;           // non-zero once the user cancelled
protected:
    ~BatchProgressSink() = default;
};

// The DevelopProgress functions over a BatchProgressSink (the user pointer);
// a null sink does nothing and never cancels.
void ProgressToDialog(int32_t value, void* dialog);
int32_t IsDialogCancelled(void* dialog);
// A record {0, 100, ProgressToDialog, IsDialogCancelled, sink}: each save
// function places its own stages in it (develop 0..90, or 0..80 with the
// resize at 80..90, the write 91..100), so the bar only moves forward.
DevelopProgress DialogProgress(BatchProgressSink* sink);

// Label prefix by AdjustMode: "K7R", "Auto", "Custom: " (followed by the setting's name).
extern const char* const SettingsLabelTable[3];

// IMAGE_TYPE_TIFF for the TIFF options 1 and 2, IMAGE_TYPE_JPEG for anything else.
int SaveFileKindOfOption(int option);
// "tif" with the TIFF flag, else "jpg", into text; returns text.
const char* DefaultSaveExtension(char* text, size_t size, int tiff);

// A new KRO_CLASS_IMAGE object holding the whole file (8-bit path), or 0.
KROOBJ OpenImageFile(const char* path);

// Saves the object over its own file as JPEG (IMAGE_TYPE_JPEG) or TIFF
// (IMAGE_TYPE_TIFF); any other type writes nothing and answers 0. A negative
// quality index means 11; a 48-bit image saved as JPEG is written from a
// 24-bit copy. The progress record's values go to the save as they are. 1 or 0.
int SaveImageInFormat(KROOBJ image, int fileType, int qualityIndex, const DevelopProgress* progress);

// Saves a developed output image to path with a save-dialog option (0 JPEG,
// 1 TIFF 8 bits, 2 TIFF 16 bits: a 48-bit image keeps its 16 bits). For JPEG
// a quality index of 13 or more, or a negative one, means 12. The save
// reports positions 91 to 100 through the record's Progress and stops when
// its Cancel answers non-zero (From and To of the record are not used).
// 0, SAVE_ERROR_ARGUMENT, SAVE_ERROR_DISK_FULL, or the framework's or the
// system's code. A target that existed before is left as it was on failure;
// one that did not is not left behind.
int SaveDevelopedImage(KROOBJ image, int option, int qualityIndex, const char* path, const DevelopProgress* progress);

// The output image of a save job: a new image linked to the source with the
// block's colour space and Exif data, developed (raw sources) at full size
// with a private copy of the block, stamped with date, software, quality
// (the given JPEG quality for option 0, 24 or 48 for TIFF) and the settings
// label, and resized to half or double size when asked. The source's
// white-balance description sets the block's white balance only when it is
// one of the ten names; any other text leaves the block's choice (and its
// change bit) as the caller made it. Ordinary sources
// are not developed here: their callers process the pixels. With writeBack,
// the block's values are also written into the raw file and stored on the
// source. Progress: the develop reports 0..90 (0..80 when a resize follows),
// the resize 80..90, through the record's functions. A new image, or 0.
KROOBJ DevelopImageForOutput(KROOBJ source, const AdjustSettings* settings, int resize, int option,
                             const char* customName, const DevelopProgress* progress, int writeBack, int jpegQuality);

// A copy of the image turned counter-clockwise by degrees (a multiple of
// 90): every layer turned, the size and the full-size properties exchanged
// for quarter turns. 0 degrees gives a plain copy. A new image, or 0.
KROOBJ RotateImageObject(KROOBJ image, int degrees, int flags);

// Turns a file on disk counter-clockwise by a multiple of 90 degrees:
// losslessly (JPEG), or by decoding, turning and saving (JPEG or TIFF). 1 or 0.
int RotateImageFile(const char* path, int degrees, int lossless);

// Turns a JPEG file losslessly into destination (or over itself when the
// destination is null or empty), keeping its Exif data. 1 or 0.
int RotateJpegFileLossless(const char* source, int degrees, const char* destination);

// The lossless transform of a counter-clockwise turn: 90 gives 7 (270
// clockwise), 180 gives 6, 270 gives 5, a whole turn 0; -1 for an angle that
// is not a multiple of 90. Angles are taken modulo 360 first, except that
// 360 itself stays a whole turn (the file is rewritten without turning).
int RotationTransformCode(int degrees);
