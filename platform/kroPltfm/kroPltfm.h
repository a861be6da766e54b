// kroPltfm: heap blocks, string conversion and small file helpers shared by
// every module of the program (one DLL, so block handles cross modules).
#pragma once
#include <stdint.h>
#include <stddef.h>

#ifdef KROPLTFM_BUILD
#define KROPLTFM_API __declspec(dllexport)
#else
#define KROPLTFM_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void*     KROHEAP;   // 0 is the default heap
typedef uintptr_t KROHBLK;   // movable block handle; 0 is none

// Allocates a zero-filled block of `size` bytes. Returns 0 on failure.
KROPLTFM_API KROHBLK kroHeapAlloc(KROHEAP heap, uint32_t size, uint32_t flags);
// Locks a block (counted) and returns its address, or 0 for an invalid handle.
KROPLTFM_API void*   kroHeapLock(KROHEAP heap, KROHBLK block, uint32_t flags);
// Drops one lock; flag 1 says the block was written. Returns 1, or 0 for an invalid handle.
KROPLTFM_API int     kroHeapUnlock(KROHEAP heap, KROHBLK block, uint32_t flag);
// Frees a block (also a locked one). Returns 1, or 0 for an invalid handle.
KROPLTFM_API int     kroHeapFree(KROHEAP heap, KROHBLK block);
// Size of a block in bytes; <= 0 for an invalid, stale or foreign handle.
KROPLTFM_API int32_t kroHeapSize(KROHEAP heap, KROHBLK block);
// Resizes a block keeping its content (new bytes are zero); 0 on failure, the
// old block then stays valid. A locked block cannot be resized.
KROPLTFM_API int     kroHeapRealloc(KROHEAP heap, KROHBLK block, uint32_t size);
// Creates a private heap, or 0.
KROPLTFM_API KROHEAP kroHeapCreate(void);
// Destroys a private heap and every block in it.
KROPLTFM_API int     kroHeapDestroy(KROHEAP heap);
// Frees every block still alive in the default heap; called once at shut-down.
KROPLTFM_API void    kroHeapVmmUninit(void);
// Number of live blocks in a heap (0 = the default heap); for leak checks.
KROPLTFM_API int32_t kroHeapCount(KROHEAP heap);

// UTF-16 to 8-bit text in the ANSI code page; `dst` always ends with a NUL
// (at most dstSize - 1 bytes). Returns the length written.
KROPLTFM_API int kroStrToCStr(char* dst, const wchar_t* src, int dstSize);
// 8-bit (ANSI) text to UTF-16; at most dstChars - 1 characters and a NUL.
KROPLTFM_API int kroStrFromCStr(wchar_t* dst, const char* src, int dstChars);
// Size of a UTF-16 text in bytes, without its terminator.
KROPLTFM_API int kroStrSize(const wchar_t* s);
// Bounded copies that always terminate; they return the length copied.
KROPLTFM_API int kroStrCopy(char* dst, const char* src, int dstSize);
KROPLTFM_API int kroStrCopyW(wchar_t* dst, const wchar_t* src, int dstChars);

// Deletes a file named by an 8-bit path; 1 on success. A path with wildcard
// characters is refused.
KROPLTFM_API int kroFileDelete(const char* path);

#ifdef __cplusplus
}
#endif
