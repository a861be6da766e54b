// PdExifUtil: the printer maker's Exif JPEG line decoder. It hands out rows
// of full-range YCbCr (JFIF) samples, 3 bytes a pixel, top row first. One
// picture at a time: BeginYccDecode, GetYccLine for each row, EndYccDecode.
#pragma once
#include <stdint.h>

#ifdef PDEXIFUTIL_BUILD
#define PDEXIFUTIL_API __declspec(dllexport)
#else
#define PDEXIFUTIL_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Returns 0 on success, or a non-zero code (a decode already running, an
// unreadable or broken file, CMYK, a picture beyond its size limit).
PDEXIFUTIL_API int BeginYccDecode(const char* path, int* width, int* height);
// Fills one row of width x 3 bytes (Y, Cb, Cr); `more` becomes 0 after the
// last row. Returns 0 on success.
PDEXIFUTIL_API int GetYccLine(uint8_t* row, int* more);
PDEXIFUTIL_API void EndYccDecode(void);

#ifdef __cplusplus
}
#endif
