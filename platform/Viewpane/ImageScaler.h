// Scales an image object's pixels to the size they are shown at.
//
// Shrinking averages every source pixel under an output pixel's footprint,
// weighted by how much of it the footprint covers (a box filter over the
// exact footprint); enlarging interpolates linearly between the two nearest
// source pixels. Each axis is treated on its own, so a picture may be shrunk
// across and enlarged down. Source rows are read from the image in bands, so
// a large image never needs a second full-size copy.
#pragma once
#include <stdint.h>
#include <vector>
#include "KroCore.h"

class CImageScaler {
public:
    // The image (srcWidth x srcHeight pixels, as KRO_IMAGE_GET_INFO gives) is
    // shown at contentWidth x contentHeight. Writes the part `part` of that
    // content (content coordinates, right/bottom exclusive, inside the
    // content) into dst: 32-bit rows (blue, green, red, 0), top row first,
    // `stride` bytes apart; dst's pixel (0, 0) is the part's top-left corner.
    // Pixels that no layer of the image covers take `background`
    // (0x00RRGGBB). False when the image cannot be read.
    static bool Scale(KROOBJ image, int srcWidth, int srcHeight, int contentWidth, int contentHeight,
                      const KroRect& part, uint8_t* dst, int stride, uint32_t background);
};
