// The print-matching correction of docs/pim-correction.md.
#pragma once
#include <stdint.h>

#include "PimBlock.h"

namespace pdpim {

// Full-range YCbCr (JFIF) to RGB for one pixel.
void YccToRgb(const uint8_t* ycc, uint8_t* rgb);

// Corrects a whole picture of RGB pixels (3 bytes each, rows packed) in place.
// `full` adds saturation and sharpness to the point steps.
void CorrectImage(uint8_t* rgb, int width, int height, const PimParams& p, bool full);

}  // namespace pdpim
