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
    KRO_CLASS_UI_LOADER    = 120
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
