// Raw development: developing a K7R image object with an adjustment settings
// block through the raw SDK into the object's pixels, reading the block that
// belongs to a raw file (as shot or automatic), and writing a block into the
// raw file. Developing and writing take the file's per-file lock
// (RenderLock.h), so that no two develops or writes of one file run at once
// in any thread or process.
#pragma once
#include "AdjustSettings.h"
#include "ImageObject.h"

#include <stdint.h>

namespace CImageObject {

// Develops a KRO_CLASS_IMAGE object whose file is a K7R file into its layer 1
// (made when missing). The caller sets the object's size (KRO_IMAGE_SET_SIZE)
// and bit depth (24 or 48) to the expected result first.
//
// rect null: the whole picture at full size, turned as the file's stored
// rotation says. rect empty: the whole picture scaled to `size`. Otherwise
// the whole picture is scaled to `size` and the part `rect` of it (cut to
// {0, 0, size}) is delivered. The object's size may be smaller than the
// result (its top-left part is copied), never larger.
//
// 48-bit objects receive the SDK's full 16-bit samples (the develop asks the
// SDK for them); 24-bit objects the SDK's 8-bit samples, or the high bytes of
// its 16-bit ones. The progress record's Progress receives the SDK's
// positions (0 to 100) spread over From..To (passed on as they are when To
// is not above From); a non-zero Cancel stops the develop, also while it
// waits for the file's lock. 1, or 0 on any failure or cancel.
int DevelopRaw(KROOBJ image, const AdjustSettings* settings, const DevelopProgress* progress, const KroRect* rect,
               KroSize size);

// Fills the block by its Mode from the object's session (KRO_IMAGE_GET_RAW_SESSION):
// 1 the SDK's automatic values; 0 the stored-adjustment properties of the
// object and the white-balance index of its description; any other mode
// leaves the block as it is. ChangeMask, ColorSpace and HighPrecision are
// not touched. 1, or 0 when the object has no session.
int GetRawAdjustments(KROOBJ image, AdjustSettings* block);

// Writes the block's values (whatever its mode), its colour space and its
// high-precision flag into the raw file, and its white balance when its
// ChangeMask names it; a read-only file stays read-only. Then the block's
// ChangeMask gets 0xFF and the block is stored on the object as
// stored-adjustment properties. 1 or 0.
int SaveRawAdjustments(KROOBJ image, AdjustSettings* block);

// Stops a DevelopRaw or SaveRawAdjustments of this object that is waiting
// for its file's lock (from any thread). A develop that already runs is
// stopped through its progress record's Cancel instead.
void CancelWaitingDevelop(KROOBJ image);

// The size DevelopRaw delivers without a rectangle: the file's full size,
// width and height exchanged when its stored rotation is 90 or 270. 1 or 0.
int GetRawDevelopSize(KROOBJ image, int32_t* width, int32_t* height);

}  // namespace CImageObject
