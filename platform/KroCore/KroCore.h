// KroCore: the object model of the framework. Objects are handles with
// atomic reference counts; each belongs to a registered class whose dispatch
// hook answers the late-bound call Kro0Inter(object, group, op, a, b).
#pragma once
#include <stdint.h>
#include "kro_ops.h"
#include "kroPltfm.h"

#ifdef KROCORE_BUILD
#define KROCORE_API __declspec(dllexport)
#else
#define KROCORE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t KROOBJ;    // object handle; 0 is none. Stale handles are refused, never dereferenced.

// Class codes: four bytes as they lie in memory.
enum {
    KRO_CLASS_IMAGE        = 0x70736369, // "icsp": the program's image class
    KRO_CLASS_BASE_IMAGE   = 0x63636970, // "picc": the framework's plain image class
    KRO_CLASS_RASTER       = 0x726C6369, // "iclr": a pixel layer
    KRO_CLASS_ALBUM_CATALOG = 0x61746163,
    KRO_CLASS_IMAGE_HELPER = 0x63676D69,
    KRO_CLASS_UI_LOADER    = 120,
    KRO_CLASS_OBJECT       = 0x6A626F6B  // "kobj": the root object class, registered by Kro0InitCore
};

typedef intptr_t (*KroDispatchFn)(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);
typedef void     (*KroInitHookFn)(KROOBJ obj);
typedef void     (*KroDestroyHookFn)(KROOBJ obj);
typedef int      (*KroCopyHookFn)(KROOBJ src, KROOBJ dst);

// Class descriptor handed to Kro0RegisterClass: 15 32-bit words (60 bytes).
typedef struct KroClassDescriptor {
    uint32_t         Size;          // 60
    uint32_t         Reserved1;
    uint32_t         BaseClass;     // code of the base class, 0 for a root class
    uint32_t         ClassCode;
    uint32_t         DataSize;      // private data bytes of this class
    KroInitHookFn    Init;          // after the base classes' init
    KroDestroyHookFn Destroy;       // before the base classes' destroy
    KroCopyHookFn    Copy;          // after the base classes' copy; 0 result fails the copy
    KroDispatchFn    Dispatch;      // 0: everything goes to the base
    uint32_t         Reserved9;
    KroDispatchFn    BaseDispatch;  // written by Kro0RegisterClass: the base class's dispatcher
    uint32_t         Reserved11[4];
} KroClassDescriptor;

// Registers a class; the descriptor must outlive the registration. 1 on success.
KROCORE_API int     Kro0RegisterClass(KroClassDescriptor* desc, int flags);
KROCORE_API int     Kro0UnregisterClass(uint32_t classCode);
// Private data of the class `desc` inside obj (obj must be of that class or derived); 0 otherwise.
KROCORE_API void*   Kro0GetObjDataC(const KroClassDescriptor* desc, KROOBJ obj);
KROCORE_API uint32_t Kro0GetClass(KROOBJ obj);          // class code, 0 for an invalid handle
KROCORE_API int     Kro0IsKindOf(KROOBJ obj, uint32_t classCode);

KROCORE_API KROOBJ  Kro0CreateObj(uint32_t classCode);   // one reference, or 0
KROCORE_API KROOBJ  Kro0Retain(KROOBJ obj);              // returns obj; 0 is harmless
KROCORE_API void    Kro0Release(KROOBJ obj);             // 0 and stale handles are harmless
KROCORE_API KROOBJ  Kro0CopyObject(KROOBJ obj);          // new object with one reference, or 0
KROCORE_API int32_t Kro0RefCount(KROOBJ obj);            // 0 for an invalid handle
KROCORE_API int32_t Kro0LiveObjectCount(void);           // objects alive in the process (leak checks)

// The late-bound operation call: 0 for failure or absence.
KROCORE_API intptr_t Kro0Inter(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);

// Idempotent start-up and shut-down of the core; tolerant of any order.
KROCORE_API int     Kro0InitCore(void);
KROCORE_API void    Kro0UninitCore(void);
// Registers (and removes) the built-in raster class KRO_CLASS_RASTER and the
// plain image class KRO_CLASS_BASE_IMAGE, both derived from KRO_CLASS_OBJECT.
// Kro0InitImage also initialises the core. Idempotent, any order.
KROCORE_API int     Kro0InitImage(void);
KROCORE_API void    Kro0UninitImage(void);

#ifdef __cplusplus
}

// Convenience for C++ callers: KroCall(obj, KRO_FIND_CHILD, 1, (intptr_t)"name").
inline intptr_t KroCall(KROOBJ obj, int code, intptr_t a = 0, intptr_t b = 0) {
    return Kro0Inter(obj, KRO_OP_GROUP(code), KRO_OP_INDEX(code), a, b);
}
#endif

// ---- Records of the raster and image classes ----

// Pixel transfer record of KRO_RASTER_WRITE / KRO_RASTER_READ / KRO_IMAGE_RENDER.
// Kind 1: Pixels points at the first (top) row, Stride > 0.
// Kind 2: Pixels points at the row that receives the top row, Stride may be negative (bottom-up DIB).
typedef struct PixelBufferDesc {
    int32_t Kind;
    void*   Pixels;
    int32_t Left, Top, Right, Bottom;   // rectangle in raster coordinates, right/bottom exclusive
    int32_t BitsPerPixel;               // 8 grey, 16 grey16, 24 BGR, 32 BGRA, 48 BGR 16-bit
    int32_t Stride;                     // bytes from one row to the next
} PixelBufferDesc;

typedef struct KroRect { int32_t Left, Top, Right, Bottom; } KroRect;
typedef struct KroSize { int32_t Width, Height; } KroSize;

// ---- Records and hooks of the framework's image classes ----
//
// Object model in short:
// - Kro0RegisterClass(desc): the base class (desc->BaseClass, 0 = none) must be
//   registered. The object holds the private data of every class of its chain,
//   each reached with Kro0GetObjDataC(that class's descriptor, obj) and zeroed
//   at creation. Init hooks run base first, destroy hooks most-derived first
//   (the object's handle still answers Kro0Inter while they run). The framework
//   writes the nearest base dispatcher into desc->BaseDispatch (a dispatcher
//   that answers 0 when no base has one); Kro0Inter calls the most-derived
//   class's Dispatch (or its nearest base's when Dispatch is 0).
//   Registering the same descriptor again answers 1; another descriptor with a
//   code already registered answers 0. Kro0UnregisterClass only stops new
//   objects: live objects of the class keep working until released.
// - Kro0CopyObject(src): a new object of the same class whose private data is
//   first a byte copy of the source's, class by class; then the copy hooks run
//   base first with (src, new) and must replace what their class owns (blocks,
//   references) by the new object's own. A hook answering 0 fails the copy: the
//   classes whose hooks had succeeded get their destroy hooks, the others are
//   zeroed, and the new object is freed. Init hooks do not run on copies.
// - Thread safety: handles, reference counts, creation, copy and release may be
//   used from any thread; one object is used by one thread at a time.

// Progress record of the framework's long operations: members in this order.
typedef void    (*KroProgressFn)(int32_t position, void* user);
typedef int32_t (*KroCancelFn)(void* user);   // non-zero (low byte) asks the work to stop
typedef struct KroProgress {
    int32_t       From;      // position reported at the start
    int32_t       To;        // position reported at the end
    void*         User;
    KroProgressFn Progress;  // or 0
    KroCancelFn   Cancel;    // or 0
} KroProgress;

// Raster operations (group 105); results 1 / 0 unless said otherwise.
//  KRO_RASTER_SET_BOUNDS (105, 0)      a = const KroRect*; right/bottom exclusive. The
//                                      pixels are reallocated and zeroed. An empty
//                                      rectangle leaves no pixels.
//  KRO_RASTER_GET_BOUNDS (105, 6)      a = KroRect* out.
//  KRO_RASTER_SET_BIT_DEPTH (105, 16)  a = 8 grey, 16 grey16, 24 BGR, 32 BGRA, 48 BGR16;
//                                      reallocates, zeroed. A new raster has 24.
//  KRO_RASTER_GET_BIT_DEPTH (105, 17)  result = the bit depth.
//  KRO_RASTER_WRITE (105, 21)          a = const PixelBufferDesc*: the rectangle (raster
//  KRO_RASTER_READ (105, 22)           coordinates) is cut to the bounds; the buffer's
//                                      pixel at (Left, Top) is the one Pixels points at
//                                      (row y at Pixels + (y - Top) * Stride; Kind 1 needs
//                                      Stride > 0, 0 meaning packed rows; Kind 2 allows a
//                                      negative Stride). Pixels are converted when the
//                                      buffer's BitsPerPixel differs: 16-bit -> 8-bit takes
//                                      the high byte, 8 -> 16 multiplies by 257, colour ->
//                                      grey is 0.299 R + 0.587 G + 0.114 B (on 16-bit
//                                      values: 19595, 38470, 7471 over 65536, then the
//                                      high byte for 8 bits), grey -> colour repeats the
//                                      value, alpha is opaque when the source has none.
//                                      Pixels outside the bounds stay as they are in the
//                                      buffer (READ). A rectangle wholly outside the
//                                      bounds copies nothing and answers 1.
//  KRO_RASTER_FOR_EACH_PIXEL (105, 23) a = KroPixelFn, b = user: calls fn for every pixel,
//                                      rows top to bottom, left to right, with the
//                                      pixel's bytes (layout of the raster's bit depth)
//                                      and its raster coordinates; fn answering 0 stops.
//                                      Result = pixels visited (0 for none).
//  KRO_RASTER_RESAMPLE (105, 34)       a = const KroResampleRequest*, b = const KroProgress*
//                                      or 0. Result = a NEW raster (one reference, the
//                                      caller releases it) of the same bit depth, size
//                                      round(width * ScaleX) x round(height * ScaleY), at
//                                      least 1 x 1, bounds {round(Left * ScaleX),
//                                      round(Top * ScaleY), ...}; 0 on failure or cancel.
//                                      Progress goes From..To by rows.
//  KRO_RASTER_ROTATE (105, 41)         a = flags (reserved, 0), b = const KroRotateRequest*.
//                                      Result = a NEW raster turned clockwise by Angle.
//  KRO_RASTER_CONVERT (105, 44)        a = flags (reserved, 0), b = a KRO_FORMAT_* code or a
//                                      bit depth (8, 16, 24, 32, 48). Result = a NEW raster
//                                      of that depth with the converted pixels.
// A raster's copy (Kro0CopyObject) has its own pixels (shared until either side
// is written, so copies are cheap).
typedef int (*KroPixelFn)(void* user, const uint8_t* pixel, int32_t x, int32_t y);

typedef struct KroResampleRequest {
    double  ScaleX;   // new width / old width
    double  ScaleY;   // new height / old height
    int32_t Method;   // 0 nearest pixel; 1 (and others) area average when shrinking,
                      // bilinear when enlarging
} KroResampleRequest;

typedef struct KroRotateRequest {
    int32_t Angle;        // degrees clockwise, a multiple of 90 (negative and >= 360 allowed)
    int32_t Width;        // the frame the bounds are turned in (usually the image's size);
    int32_t Height;       // 0, 0: the raster's own Right and Bottom
    int32_t Reserved[5];  // 0
} KroRotateRequest;
// Turning {l, t, r, b} in a W x H frame: 90 gives {H - b, l, H - t, r}, 180 gives
// {W - r, H - b, W - l, H - t}, 270 gives {t, W - r, b, W - l}.

enum {  // KRO_RASTER_CONVERT targets (b)
    KRO_FORMAT_GREY8  = 1,
    KRO_FORMAT_GREY16 = 2,
    KRO_FORMAT_BGR24  = 5,
    KRO_FORMAT_BGRA32 = 6,
    KRO_FORMAT_BGR48  = 7
};

// Image operations (group 104) of the plain image class KRO_CLASS_BASE_IMAGE and
// of every class derived from it; results 1 / 0 unless said otherwise.
//  KRO_IMAGE_SET_INFO (104, 0)        a = const KroSize*: the image's width and height.
//  KRO_IMAGE_GET_INFO (104, 3)        a = KroSize* out.
//  KRO_IMAGE_SET_SIZE (104, 41)       a = const KroSize* (the same value as SET_INFO;
//                                     the layers are not touched).
//  KRO_IMAGE_SET_BIT_DEPTH (104, 18)  a = 8, 16, 24, 32 or 48.
//  KRO_IMAGE_GET_BIT_DEPTH (104, 19)  result = bit depth; 24 until set.
//  KRO_IMAGE_GET_LAYER_COUNT (104, 5) result = number of layers.
//  KRO_IMAGE_GET_LAYER (104, 6)       a = index (1 = the pixel raster): the raster,
//                                     borrowed (the image keeps it), or 0.
//  KRO_IMAGE_ACQUIRE_LAYER (104, 8)   a = index: the raster with one more reference
//                                     that the caller releases, or 0.
//  KRO_IMAGE_SET_LAYER (104, 7)       a = index 1..count+1, b = raster: the image takes
//                                     its own reference (the caller keeps and releases
//                                     its own); an existing layer there is released.
//                                     b = 0 removes the layer (later ones move down).
//  KRO_IMAGE_SET_PROPERTY (104, 14)   a = const KroPropertyRequest*: stores a copy of
//                                     Size bytes at Data under Id (Size 0 or Data 0
//                                     removes the property).
//  KRO_IMAGE_GET_PROPERTY (104, 15)   a = KroPropertyRequest*: copies at most Size
//                                     bytes into Data; result = bytes copied, 0 when the
//                                     property is missing. Data 0: result = stored size.
//  KRO_IMAGE_SET_PATH (104, 42)       a = const wchar_t* path (at most 259 characters are
//                                     kept; 0 or "" clears it).
//  KRO_IMAGE_GET_PATH (104, 39)       a = wchar_t* buffer, b = its size in characters (0
//                                     means 260); result = length, 0 without a path.
//                                     (a = size, b = buffer is accepted too.)
//  KRO_IMAGE_GET_FILE_TYPE (104, 40)  result = 1 JPEG, 3 TIFF, 15 K7R, 0 unknown: the type
//                                     the image I/O set (Kro0SetImageFileType), else the
//                                     one of the path's extension.
//  KRO_IMAGE_LINK (104, 44)           a = source image: this image takes the source's
//                                     path, file type, size, bit depth and a copy of all
//                                     its properties (replacing its own); layers are not
//                                     taken.
//  KRO_IMAGE_RENDER (104, 35)         a = PixelBufferDesc* (rectangle in image
//                                     coordinates; 24-bit buffers usual, any depth of
//                                     KRO_RASTER_READ works): the layers are drawn in
//                                     order at their bounds; pixels that no layer covers
//                                     are left as they were. 0 without layers.
//  KRO_IMAGE_OPEN (104, 1)            a = const KroImageOpenRequest*, b = const wchar_t*
//                                     path; result of the installed open handler, 0 for
//                                     success; KRO_ERR_NO_IMAGE_IO without one.
//  KRO_IMAGE_SAVE (104, 2)            a = const KroImageSaveRequest*, b = const wchar_t*
//                                     target path; result of the save handler, 0 for
//                                     success; KRO_ERR_NO_IMAGE_IO without one.
// Kro0CopyObject of an image copies its size, depth, path, type, properties and
// layers (each layer copied); the copy shares nothing with the source.

typedef struct KroPropertyRequest {
    int32_t Id;
    void*   Data;
    int32_t Size;   // reading: capacity of Data; writing: bytes of the whole value
} KroPropertyRequest;

// The 56-byte request of KRO_IMAGE_OPEN, 14 32-bit words.
typedef struct KroImageOpenRequest {
    int32_t Size;          // 56
    int32_t Reserved1;     // 0
    int32_t Reserved2;     // 512 (2048 from the preview)
    int32_t SourceKind;    // 1 or 2
    int32_t Reserved4;     // 0
    int32_t Mode;          // 3 full image, 2 thumbnail fitted into the box, 1 cached thumbnail
    int32_t BoxWidth;
    int32_t BoxHeight;
    int32_t Reserved8;     // 1
    int32_t From;          // progress, all five 0 when none is wanted
    int32_t To;
    void  (*Progress)(int32_t value, void* user);
    int32_t (*Cancel)(void* user);
    void*   User;
} KroImageOpenRequest;

// The 40-byte request of KRO_IMAGE_SAVE, ten 32-bit words.
typedef struct KroImageSaveRequest {
    int32_t Size;          // 40
    int32_t FileType;      // 1 JPEG, 3 TIFF
    int32_t Reserved2;     // 1
    int32_t Reserved3;     // 0
    int32_t ProgressFrom;
    int32_t ProgressTo;
    void  (*Progress)(int32_t value, void* user);
    int32_t (*Cancel)(void* user);
    void*   JpegOptions;   // {i32 0, i32 quality 1..100} for JPEG, else 0
    void*   User;
} KroImageSaveRequest;

enum {
    KRO_FILE_TYPE_JPEG = 1,
    KRO_FILE_TYPE_TIFF = 3,
    KRO_FILE_TYPE_K7R  = 15,
    KRO_ERR_NO_IMAGE_IO = -50   // KRO_IMAGE_OPEN / KRO_IMAGE_SAVE without a handler
};

#ifdef __cplusplus
extern "C" {
#endif

// The image I/O library installs its handlers once at its start-up (0, 0 removes
// them). They are called with the image object, the caller's request and the
// UTF-16 path, on the caller's thread, and answer 0 for success or a negative
// error code; the open handler fills the image through the operations above.
typedef intptr_t (*KroImageOpenFn)(KROOBJ image, const KroImageOpenRequest* request, const wchar_t* path);
typedef intptr_t (*KroImageSaveFn)(KROOBJ image, const KroImageSaveRequest* request, const wchar_t* path);
KROCORE_API void    Kro0SetImageIOHandler(KroImageOpenFn open, KroImageSaveFn save);
// Sets the file type that KRO_IMAGE_GET_FILE_TYPE answers; 1, or 0 for a non-image.
KROCORE_API int     Kro0SetImageFileType(KROOBJ image, int32_t fileType);
// Calls fn for each property of an image in increasing id order (for writers of
// metadata); fn answering 0 stops. Result = properties visited.
typedef int (*KroPropertyEnumFn)(void* user, int32_t id, const void* data, int32_t size);
KROCORE_API int32_t Kro0EnumImageProperties(KROOBJ image, KroPropertyEnumFn fn, void* user);
// Deferred pixels: an image opened for its information only is marked pending;
// the first call that needs its pixels (layer count, layer, acquire, render)
// on a pending image without layers clears the mark and calls the layer
// handler once, which decodes the file into layer 1 (0 or a negative code).
// Copies keep the mark. Kro0SetImageLayerPending answers 1, or 0 for a non-image.
typedef int32_t (*KroImageLayerFn)(KROOBJ image);
KROCORE_API void    Kro0SetImageLayerHandler(KroImageLayerFn fn);
KROCORE_API int     Kro0SetImageLayerPending(KROOBJ image, int pending);

#ifdef __cplusplus
}
#endif
