// PdTiffUtil: the printer maker's TIFF line decoder. One picture at a time:
// BeginTiffDecode, GetTiffLine for each row, EndTiffDecode.
#pragma once
#include <stdint.h>

#ifdef PDTIFFUTIL_BUILD
#define PDTIFFUTIL_API __declspec(dllexport)
#else
#define PDTIFFUTIL_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Colour kinds of BeginTiffDecode.
enum { PDTIFF_KIND_RGB = 0, PDTIFF_KIND_YCC = 1, PDTIFF_KIND_GREY = 2 };

// Opens an 8-bit TIFF (RGB, YCbCr or grey, chunky). `bottomUp` is 1 when the
// rows come top row first (the picture's usual order), so that a caller
// building a bottom-up bitmap stores them from its last row upward; it is 0
// when the file keeps its rows bottom first (orientation 4). Returns 0 on
// success, or a non-zero code (a decode already running, an unreadable file,
// a layout it does not decode, a picture beyond its size limit).
PDTIFFUTIL_API int BeginTiffDecode(const char* path, int* width, int* height, int* colourKind, int* bottomUp);
// Fills one row of width x 3 bytes (R, G, B; grey repeated) in stored order;
// `more` becomes 0 after the last row. Returns 0 on success.
PDTIFFUTIL_API int GetTiffLine(uint8_t* row, int* more);
PDTIFFUTIL_API void EndTiffDecode(void);

#ifdef __cplusplus
}
#endif
