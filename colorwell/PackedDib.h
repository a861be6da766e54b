// Packed 24-, 8- and 1-bit DIBs in kroPltfm heap blocks, and the 24-bit row
// reduction used for the fitted print preview.
#pragma once
#include <stdint.h>

#include <kroPltfm.h>

namespace colorwell {

// Largest pixel area a bitmap or a decoded picture may take.
constexpr uint64_t kMaxPixelBytes = 256ull << 20;

// A bitmap with a 40-byte header (rows bottom-up) filled with `colour`
// (0x00BBGGRR); 0 for a size out of range or bits other than 1, 8 and 24.
KROHBLK CreatePackedDib(int width, int height, int bits, int resolution, uint32_t colour);

// Bytes per row of a 4-byte aligned 24-bit row.
inline uint64_t AlignedStride24(int width) { return ((uint64_t)width * 3 + 3) & ~(uint64_t)3; }

// Reduces packed RGB rows to target size (rows 4-byte aligned); null on a
// size out of range or no memory. The caller frees it with delete[].
uint8_t* ResizeRgb24(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                     const uint8_t* source, int sourceStride);

}  // namespace colorwell
