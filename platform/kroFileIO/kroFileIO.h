// kroFileIO: the framework's image file I/O library.
//
// It reads JPEG and TIFF files itself (pixels, Exif data, ICC profiles),
// writes JPEG and TIFF files, and reads every other format through format
// plug-ins: DLLs with the extension ".fll" in the program folder that export
// GetPlugInfo and GetPlugStruct (the plug-in contract is at the end of this
// header). Image objects of KroCore reach the library through the open and
// save handler that kroIOInit installs (KRO_IMAGE_OPEN, KRO_IMAGE_SAVE).
//
// Everything here is a C interface. All integers are 32-bit little-endian
// unless a field says otherwise; records keep their sizes on 32-bit Windows.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <wchar.h>
#include "kroPltfm.h"

#ifdef KROFILEIO_BUILD
#define KROFILEIO_API __declspec(dllexport)
#else
#define KROFILEIO_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Result codes. 0 is success everywhere a code is returned.
// ---------------------------------------------------------------------------
enum {
    KRO_IO_OK               = 0,
    KRO_IO_ERR_FAILED       = -1,   // anything not listed below
    KRO_IO_ERR_PARAM        = -2,   // null or malformed argument / record
    KRO_IO_ERR_OPEN         = -3,   // the file cannot be opened or created
    KRO_IO_ERR_FORMAT       = -4,   // no reader knows the data
    KRO_IO_ERR_CORRUPT      = -5,   // truncated or damaged data
    KRO_IO_ERR_MEMORY       = -6,   // out of memory, or the image is too large
    KRO_IO_ERR_WRITE        = -7,   // writing failed (disk full, ...)
    KRO_IO_ERR_CANCELLED    = -30,  // the cancel callback asked to stop
    KRO_IO_ERR_NOT_SUPPORTED = -60  // the operation is not offered
};

// File type / format ids. Plug-ins bring their own (15 is K7R).
enum {
    KRO_IO_FORMAT_ANY  = 0,
    KRO_IO_FORMAT_JPEG = 1,
    KRO_IO_FORMAT_TIFF = 3
};

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------
// A stream is a record of function pointers, each called with the stream
// first; the owner's private data may follow the slots. Plug-ins call only
// slots 0, 2 and 3. Streams not made by this library may leave slots 1, 4 and
// 5 null; the library then works with slots 0 and 2 alone.
typedef struct IoStream IoStream;
struct IoStream {
    // slot 0: reads up to count bytes; returns the bytes read (0 at the end, <0 on error).
    int32_t (*Read)(IoStream* s, void* buffer, int32_t count);
    // slot 1: writes count bytes; returns the bytes written.
    int32_t (*Write)(IoStream* s, const void* buffer, int32_t count);
    // slot 2: origin 0 = from the start, 1 = from the current position,
    // 2 = from the end. Returns the new position, or -1 (also when it does
    // not fit in 31 bits: use slot 4 for large files).
    int32_t (*Seek)(IoStream* s, int32_t position, int32_t origin);
    // slot 3: copies the stream's file name (UTF-16, at most 260 characters
    // with the terminator) and returns 1; 0 when there is none. May be null.
    int32_t (*GetFileName)(IoStream* s, wchar_t* name);
    // slot 4: 64-bit seek; returns 1 and the new position in *newPosition.
    int32_t (*Seek64)(IoStream* s, int64_t position, int32_t origin, int64_t* newPosition);
    // slot 5: total size in bytes, or -1.
    int64_t (*GetSize)(IoStream* s);
};

// Mode bits of kroIOCreateStdStream. Unknown bits are ignored.
enum {
    KRO_IO_READ         = 0x01,  // open an existing file for reading
    KRO_IO_WRITE        = 0x02,  // create or truncate the file for writing
    KRO_IO_SHARE_WRITE  = 0x04,  // others may keep writing the file
    KRO_IO_SHARE_DELETE = 0x40   // others may delete or rename the file
};

// Opens a file as a stream (reading always shares reading with others).
// Returns 0 when the path is null or empty or the file cannot be opened.
KROFILEIO_API IoStream* kroIOCreateStdStream(const wchar_t* path, uint32_t mode);
// A read-only stream over memory the caller keeps alive until the stream is destroyed.
KROFILEIO_API IoStream* kroIOCreateMemStream(const void* data, uint32_t size);
// Closes and frees any stream made by this library. Returns 1, 0 for null.
KROFILEIO_API int32_t   kroIODestroyStdStream(IoStream* stream);

// ---------------------------------------------------------------------------
// Image information record (shared with plug-ins)
// ---------------------------------------------------------------------------
// PlugImageInfo, 1084 bytes. Callers set Size (at least 4); the library
// copies min(Size, 1084) bytes back. Width and height are those of the image
// as it was opened (a plug-in opened to fit reports the fitted size).
typedef struct PlugImageInfo {
    int32_t  Size;           // 0: 1084
    int32_t  FormatId;       // 4: file type / plug-in format id
    int32_t  Version;        // 8: 1
    int32_t  ImageCount;     // 12: 1 (only the first image of a file is read)
    int32_t  Reserved16;     // 16: 0
    int32_t  ColorModel;     // 20: 2 colour (B, G, R), 1 grey source (delivered as colour)
    int32_t  BitsPerPixel;   // 24: 24, or 48 for 16-bit TIFF
    int32_t  TopDown;        // 28: 1, rows are delivered top row first
    int32_t  Reserved32;     // 32: 0
    uint8_t  Reserved36[1032]; // 36..1067: 0
    int32_t  Width;          // 1068 (on input to a fit open: the maximum width)
    int32_t  Height;         // 1072 (on input to a fit open: the maximum height)
    int32_t  Reserved1076[2]; // 1076..1083: 0
} PlugImageInfo;

// ---------------------------------------------------------------------------
// Information items
// ---------------------------------------------------------------------------
// Items are numbered values in the property form of image objects: the
// payload, two zero bytes and a 32-bit type code; the size counts all three.
// Type codes: 0 bytes, 8 16-bit integers, 10 32-bit integers, 12 UTF-16 text
// (no terminator: the two zero bytes end it), 14 unsigned rationals (u32
// numerator, u32 denominator pairs), 15 signed rationals. Exceptions: the
// width and height items and 21140 are four bare bytes; the ICC profile item
// is the profile followed directly by the type code 5.
//
// Ids emitted for JPEG and TIFF files:
//   10000            the Exif data (bytes from the TIFF header on)
//   11001 .. 11030   the first IFD's tags in ascending tag order from 256 on:
//                    11006 ImageDescription, 11007 Make, 11008 Model,
//                    11010 Orientation, 11014/11015 X/YResolution,
//                    11017 ResolutionUnit, 11019 Software, 11020 DateTime,
//                    11021 Artist, 11022 WhitePoint, 11023 PrimaryChromaticities,
//                    11026 YCbCrCoefficients, 11028 YCbCrPositioning,
//                    11029 ReferenceBlackWhite, 11030 Copyright
//   11501 .. 11558   the Exif IFD's tags in ascending tag order from 33434 on
//                    (11501 ExposureTime ... 11521 FocalLength, 11523
//                    UserComment, 11527 FlashpixVersion, 11528 ColorSpace,
//                    11529/11530 PixelX/YDimension (always 32-bit), 11540
//                    SensingMethod ... 11557 ImageUniqueID, 11558 Gamma)
//   11901 .. 11999   items kept in the maker note of files this library
//                    wrote (id - 11900 is the maker-note tag)
//   14003, 14004     full width and height, four bare bytes each
//   14005            the ICC profile
// Receivers must also accept (and own) these ids, which plug-ins may relay:
//   10002            UTF-16 name of a temporary file; the receiver deletes it
//   10003            a kroPltfm block handle (four bytes); the receiver frees it
enum {
    KRO_IO_ITEM_EXIF_BLOCK   = 10000,
    KRO_IO_ITEM_TEMP_FILE    = 10002,
    KRO_IO_ITEM_THUMBNAIL    = 10003,
    KRO_IO_ITEM_WIDTH        = 14003,
    KRO_IO_ITEM_HEIGHT       = 14004,
    KRO_IO_ITEM_ICC_PROFILE  = 14005,
    KRO_IO_ITEM_RAW_SESSION  = 21140
};
enum {
    KRO_IO_TYPE_BYTES = 0, KRO_IO_TYPE_ICC = 5, KRO_IO_TYPE_SHORT = 8,
    KRO_IO_TYPE_LONG = 10, KRO_IO_TYPE_STRING = 12, KRO_IO_TYPE_RATIONAL = 14,
    KRO_IO_TYPE_SRATIONAL = 15
};

// InfoCallback: (item id, size, data, user) -> 1 to go on, 0 to stop. The
// data is valid during the call only.
typedef int32_t (*InfoCallback)(int32_t id, int32_t size, const void* data, void* user);

// ---------------------------------------------------------------------------
// Opening, enumerating, reading, closing
// ---------------------------------------------------------------------------
typedef struct KroIOImage KroIOImage;

// Flags of kroIOOpenImage.
enum {
    KRO_IO_OPEN_NO_PLUGINS = 0x01, // built-in readers only (plug-ins opening
                                   // an embedded JPEG pass this)
    KRO_IO_OPEN_FIT        = 0x02  // info->Width/Height on input give a box;
                                   // plug-ins open fitted into it
};

// Opens the image in the stream: formatId 0 tries every reader (JPEG, TIFF by
// their signatures, then the plug-ins in load order), another id only that
// reader. Reads the header and the information; pixels are decoded only by
// kroIOReadImage. info (may be null) receives the image information;
// *result (may be null) receives KRO_IO_OK or the failure code. The stream
// must stay alive until kroIOCloseImage. Returns 0 on failure.
KROFILEIO_API KroIOImage* kroIOOpenImage(int32_t formatId, IoStream* stream, PlugImageInfo* info,
                                         int32_t flags, int32_t* result);

// Calls the callback for every information item of the image, in file order
// for built-in formats and in the plug-in's order otherwise. Returns the
// number of items given, or a negative code.
KROFILEIO_API int32_t kroIOEnumImageInfo(KroIOImage* image, InfoCallback callback, void* user);

// Closes the image (and a plug-in's table). Returns 1, 0 for null.
KROFILEIO_API int32_t kroIOCloseImage(KroIOImage* image);

// Progress as the image model passes it: from, to, progress(value, user),
// cancel(user) -> non-zero to stop, user. Progress values run from From to To.
typedef void    (*KroIOProgressFn)(int32_t value, void* user);
typedef int32_t (*KroIOCancelFn)(void* user);
typedef struct KroIOProgress {
    int32_t         From, To;
    KroIOProgressFn Progress;   // may be null
    KroIOCancelFn   Cancel;     // may be null
    void*           User;
} KroIOProgress;

// Decoded pixels: a kroPltfm heap block (default heap) the caller frees.
// 24 bits: B, G, R bytes; 48 bits: B, G, R 16-bit values; rows top-down,
// Stride bytes apart (a multiple of 4).
typedef struct KroIOPixels {
    int32_t  Width, Height;
    int32_t  BitsPerPixel;
    int32_t  Stride;
    KROHBLK  Block;
} KroIOPixels;

// Decodes the pixels. BoxWidth/BoxHeight 0: the full image; otherwise the
// image scaled down (never up) to fit into the box, keeping its proportions
// (JPEG decodes at the nearest DCT scale first). Progress may be null.
// Returns 0 and fills *out, or a negative code (then out->Block is 0).
KROFILEIO_API int32_t kroIOReadImage(KroIOImage* image, int32_t boxWidth, int32_t boxHeight,
                                     const KroIOProgress* progress, KroIOPixels* out);

// The size an image of width x height gets in a box (the rule kroIOReadImage uses).
KROFILEIO_API void kroIOFitSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight,
                                int32_t* outWidth, int32_t* outHeight);

// Parses Exif data (from the TIFF header on, as after "Exif\0\0" in APP1)
// into information items. Returns the number of items, or a negative code
// for data that is not Exif at all. Never reads outside [data, data + size).
KROFILEIO_API int32_t kroIOParseExif(const void* data, uint32_t size, InfoCallback callback, void* user);

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------
// GetProperty: copies the value of property id (in the item form above) into
// buffer and returns the bytes copied, 0 when missing. A result equal to the
// capacity is taken as possibly cut and asked again with a larger buffer.
typedef int32_t (*KroIOGetPropertyFn)(void* user, int32_t id, void* buffer, int32_t capacity);

typedef struct KroIOSaveDesc {
    int32_t            Size;          // sizeof(KroIOSaveDesc)
    int32_t            FileType;      // KRO_IO_FORMAT_JPEG or KRO_IO_FORMAT_TIFF
    int32_t            Width, Height;
    int32_t            BitsPerPixel;  // of Pixels: 24 (B, G, R) or 48 (B, G, R 16-bit)
    int32_t            Stride;        // bytes between rows (top-down)
    const void*        Pixels;
    int32_t            Quality;       // JPEG 1..100 (outside: clamped)
    int32_t            OutputBits;    // TIFF 24 or 48; 0 = as the pixels. JPEG is always 24.
    KroIOGetPropertyFn GetProperty;   // may be null: no Exif data, no ICC profile
    void*              PropertyUser;
    KroIOProgress      Progress;      // zeros: none
} KroIOSaveDesc;

// Writes the image. JPEG: an Exif APP1 built from the properties (with a
// 160 x 120 thumbnail: the property 10003's ThumbnailDesc when given, else
// made from the pixels) and the ICC profile (14005) in APP2 segments; the
// items 11901 .. 11999 go into a maker note of this library's own. Exif
// PixelX/YDimension are always the written size. TIFF: 24 or 48 bits,
// uncompressed, the descriptive tags (ImageDescription, Make, Model,
// Orientation, resolution, Software, DateTime, Artist, Copyright) and the
// ICC profile. The
// file is written under a temporary name beside the target and moved over it
// only when complete: on failure the target is left as it was.
KROFILEIO_API int32_t kroIOSaveImage(const wchar_t* path, const KroIOSaveDesc* desc);

// ---------------------------------------------------------------------------
// Image objects
// ---------------------------------------------------------------------------
// KRO_IMAGE_OPEN (request modes): 3 reads the header and the information
// only (size, bit depth, path, file type, properties; layer 1 is decoded when
// it is first asked for); 1 decodes
// the whole image into layer 1; 2 decodes it fitted into the request's box
// (the image's size is then the fitted one; the properties 14003/14004 keep
// the full size). A failed open leaves the object as it was. Opening replaces
// the object's properties and layers by those of the file.
// KRO_IMAGE_SAVE writes layer 1 with the image's properties: JPEG at the
// request's quality, TIFF at 48 bits when the image's bit depth is 48, else 24.
//
// Decodes the file of an image opened with mode 3 into its layer 1 (the whole
// image); does nothing when the image has a layer. 0 or a negative code.
KROFILEIO_API int32_t kroIOLoadImageLayer(uintptr_t image, const KroIOProgress* progress);

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------
// Loads the plug-ins of the program folder (once) and installs the image
// open/save handler in KroCore. Idempotent. Returns 1.
KROFILEIO_API int32_t kroIOInit(void);
// Removes the handler and unloads the plug-ins; no image may be open. Idempotent.
KROFILEIO_API void    kroIOUninit(void);
// Loads the "*.fll" plug-ins of another folder as well; returns how many were added.
KROFILEIO_API int32_t kroIOLoadPlugIns(const wchar_t* folder);
// Number of loaded plug-ins, and the descriptor of one of them (Size set by the caller).
KROFILEIO_API int32_t kroIOGetPlugInCount(void);
struct PlugInfo;
KROFILEIO_API int32_t kroIOGetPlugInInfo(int32_t index, struct PlugInfo* info);

// ---------------------------------------------------------------------------
// The plug-in contract
// ---------------------------------------------------------------------------
// A plug-in is a DLL named "*.fll" in the program folder (the folder of the
// running .exe). At start-up the host loads each one, calls
//     int32_t GetPlugInfo(PlugInfo* info)        (info->Size set to 1080)
// and keeps the plug-in when it answers non-zero with a record whose
// FormatId is non-zero, CanRead is 1 and Version is 1. Plug-ins are taken in
// the order of their file names; one whose format id is already taken (by an
// earlier plug-in, or 1 and 3 by the built-in readers) is unloaded. To open
// a stream the host calls
//     PlugStruct* GetPlugStruct(IoStream* stream, int32_t noProbe, int32_t formatId)
// with the stream at position 0, noProbe 0 (the plug-in checks the stream's
// signature and answers null when it is not its format) and formatId = the
// plug-in's own id. The table
// lives in a kroPltfm block of the plug-in's, locked; the host never frees it
// itself but always ends with the Close slot. Every callback takes the table
// first and answers a 32-bit integer; KRO_IO_ERR_NOT_SUPPORTED (-60), as
// well as a null slot, means "not offered". Calls come from one thread at a
// time per table; different tables may be used by different threads at once.
// Callbacks may themselves call kroIOOpenImage (with KRO_IO_OPEN_NO_PLUGINS).
//
// The host's sequence for one stream:
//   1. GetPlugStruct; null: not this plug-in's file (the next reader is tried).
//   2. Open: with KRO_IO_OPEN_FIT the OpenToFit slot with Width/Height of the
//      info = the box; when that slot is null or answers -60, the Open slot
//      and the host scales the rows itself. Without the flag the Open slot.
//      Open answers 1 (success) with the info filled: BitsPerPixel 24 and
//      Width/Height from 1 to 1048576 are required (anything else fails the
//      open); FormatId 0 is taken as the plug-in's id; the rest is copied
//      through to the caller.
//   3. EnumInfo(table, callback, user) when the caller enumerates: the items
//      in the form above; the callback's answer may be ignored.
//   4. Reading: BeginRead(table, PlugReadDesc*) with the record zeroed and
//      Size 1604; non-zero is success (BeginReadEx is called instead only
//      when BeginRead is null); Width and Height it reports must be those of
//      the Open's info (or 0). Then ReadLines(table, count, &row, step) is
//      called until Height rows came (count at most 16): row is the address
//      of the first destination row, step the bytes from one row to the next
//      (0 < step, at least Width * 3); the plug-in
//      writes B, G, R bytes (Width pixels per row) and answers the rows
//      written, at most count. An answer <= 0 before all rows came is a
//      failure. The destination's size is that of the Open's info.
//      A table gives its rows once: to read the image again the host closes
//      it and starts over with GetPlugStruct and the same Open.
//   5. Close(table): the plug-in unlocks and frees its block. Always called
//      after a successful GetPlugStruct, also when Open failed.
// The host cancels reading between ReadLines calls when its caller asks.

// PlugInfo, 1080 bytes, a constant of the plug-in.
typedef struct PlugInfo {
    int32_t  Size;            // 0: 1080
    int32_t  Version;         // 4: 1
    int32_t  FormatId;        // 8: the format id, non-zero (15 for K7R)
    int32_t  Reserved12;      // 12: 0
    int32_t  CanRead;         // 16: 1
    int32_t  CanWrite;        // 20: 0 (this host never writes through plug-ins)
    int32_t  Reserved24;      // 24: 0
    int32_t  HasInfoItems;    // 28: 1 when EnumInfo gives items
    int32_t  Reserved32;      // 32: 0
    int32_t  Reserved36;      // 36: 0
    wchar_t  Description[260]; // 40: e.g. "Foo Photo(*.FOO)", zero-filled
    wchar_t  Filter[260];     // 560: e.g. "*.FOO", zero-filled
} PlugInfo;

// PlugReadDesc, 1604 bytes, the host's; BeginRead fills it.
typedef struct PlugReadDesc {
    int32_t  Size;            // 0: 1604
    int32_t  Version;         // 4: 1
    int32_t  Planes;          // 8: 1 (interleaved samples)
    int32_t  Reserved12;      // 12: 0
    int32_t  Reserved16;      // 16: 0
    uint8_t  Reserved20[1032]; // 20..1051
    int32_t  Reserved1052;    // 1052: 0
    int32_t  Reserved1056;    // 1056: 0
    int32_t  Width;           // 1060
    int32_t  Height;          // 1064
    int32_t  Stride;          // 1068: the plug-in's own row stride
    int32_t  TopDown;         // 1072: 1
    int32_t  ChannelOrder;    // 1076: 1 = B, G, R
    int32_t  MaxValue;        // 1080: 255
    int32_t  Reserved1084;    // 1084: 0
    uint8_t  Reserved1088[516]; // 1088..1603
} PlugReadDesc;

typedef struct PlugStruct PlugStruct;
typedef int32_t (*PlugOpenFn)(PlugStruct* plug, PlugImageInfo* info);
typedef int32_t (*PlugEnumInfoFn)(PlugStruct* plug, InfoCallback callback, void* user);
typedef int32_t (*PlugBeginReadFn)(PlugStruct* plug, PlugReadDesc* desc);
typedef int32_t (*PlugReadLinesFn)(PlugStruct* plug, int32_t count, uint8_t** rows, int32_t step);
typedef int32_t (*PlugCloseFn)(PlugStruct* plug);
typedef int32_t (*PlugRejectFn)(PlugStruct* plug);

// PlugStruct, 1212 bytes: the callback table of one opened stream.
struct PlugStruct {
    PlugOpenFn      Open;          // 0
    PlugOpenFn      OpenToFit;     // 4
    PlugEnumInfoFn  EnumInfo;      // 8
    void*           Reserved12;    // 12: null
    PlugBeginReadFn BeginRead;     // 16
    PlugBeginReadFn BeginReadEx;   // 20
    PlugReadLinesFn ReadLines;     // 24
    void*           Reserved28[9]; // 28..63: null
    PlugCloseFn     Close;         // 64
    PlugRejectFn    Reject;        // 68: answers -60; never needed by this host
    int32_t         Reserved72;    // 72: 0
    KROHBLK         Block;         // 76: the table's own heap block
    IoStream*       Stream;        // 80
    PlugImageInfo   Info;          // 84
    uint8_t         PlugData[44];  // 1168..1211: the plug-in's own
};

typedef int32_t     (*GetPlugInfoFn)(PlugInfo* info);
typedef PlugStruct* (*GetPlugStructFn)(IoStream* stream, int32_t noProbe, int32_t formatId);

#ifdef __cplusplus
}
static_assert(sizeof(PlugImageInfo) == 1084, "PlugImageInfo");
static_assert(sizeof(PlugInfo) == 1080, "PlugInfo");
static_assert(sizeof(PlugReadDesc) == 1604, "PlugReadDesc");
static_assert(sizeof(void*) != 4 || sizeof(PlugStruct) == 1212, "PlugStruct");
#endif
