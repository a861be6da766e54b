// Internal declarations shared by the files of KroCore.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include "KroCore.h"

namespace kro {

// Pixel formats by bit depth: 8 grey, 16 grey16, 24 BGR, 32 BGRA, 48 BGR16.
inline bool ValidBits(int bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 48;
}
inline int BytesPerPixel(int bits) { return bits / 8; }

// Converts n pixels of one format into another (the formats may be equal).
void ConvertRow(const uint8_t* src, int srcBits, uint8_t* dst, int dstBits, int n);

// Registration of the built-in classes (Kro0InitImage / Kro0UninitImage).
int RegisterRasterClass();
void UnregisterRasterClass();
int RegisterImageClass();
void UnregisterImageClass();

}  // namespace kro
