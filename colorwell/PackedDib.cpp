/*
 * Builds device-independent bitmaps as one heap block of header, palette and pixels, and scales
 * 24-bit rows by picking source pixels. Both public functions refuse sizes out of range, do their
 * size arithmetic in 64 bits before they allocate, and hand the result to the caller to free. They
 * share no state, and both results use rows aligned to 4 bytes.
 */
#include "PackedDib.h"

#include <string.h>

#include <new>

namespace colorwell {
namespace {

// Keeps a heap block locked for one scope. p is null when the lock fails, and then no unlock
// follows; copying is barred because two copies would unlock twice.
struct BlockLock {
    KROHBLK block;
    uint8_t* p;
    explicit BlockLock(KROHBLK b) : block(b), p((uint8_t*)kroHeapLock(0, b, 0)) {}
    ~BlockLock() { if (p) kroHeapUnlock(0, block, 1); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
};

void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

}  // namespace

KROHBLK CreatePackedDib(int width, int height, int bits, int resolution, uint32_t colour) {
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 8 && bits != 24)) return 0;
    // Rounds a row up to whole 32-bit words: 10 pixels at 24 bits give (240 + 31) / 32 * 4 = 32
    // bytes, at 1 bit they give 4.
    const uint64_t stride = ((uint64_t)width * bits + 31) / 32 * 4;
    const uint64_t image = stride * (uint64_t)height;
    const uint32_t entries = bits == 24 ? 0 : (1u << bits);
    // Must come before total is formed: under this limit the sum fits 32 bits.
    if (image > kMaxPixelBytes) return 0;
    const uint32_t total = 40 + 4 * entries + (uint32_t)image;
    KROHBLK block = kroHeapAlloc(0, total, 0);
    if (!block) return 0;
    {
        BlockLock lock(block);
        if (!lock.p) { kroHeapFree(0, block); return 0; }
        uint8_t* h = lock.p;
        Put32(h, 40);
        Put32(h + 4, (uint32_t)width);
        Put32(h + 8, (uint32_t)height);
        Put16(h + 12, 1);
        Put16(h + 14, (uint16_t)bits);
        Put32(h + 16, 0);
        Put32(h + 20, (uint32_t)image);
        Put32(h + 24, (uint32_t)resolution);
        Put32(h + 28, (uint32_t)resolution);
        Put32(h + 32, entries);
        Put32(h + 36, entries);
        uint8_t* pal = h + 40;
        if (bits == 8) {
            for (uint32_t i = 0; i < 256; ++i) { pal[i * 4] = pal[i * 4 + 1] = pal[i * 4 + 2] = (uint8_t)i; pal[i * 4 + 3] = 0; }
        } else if (bits == 1) {
            memset(pal, 0, 4);
            pal[4] = pal[5] = pal[6] = 255;
            pal[7] = 0;
        }
        uint8_t* px = pal + 4 * entries;
        const uint8_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        if (bits == 1) {
            memset(px, colour != 0 ? 0xFF : 0, (size_t)image);
        } else if (r == g && g == b) {
            // Equal channels need no byte order, so one fill serves both depths, row padding
            // included; at 8 bits the grey ramp makes the index equal to the level.
            memset(px, r, (size_t)image);
        } else if (bits == 8) {
            // The weights add up to 255, so the result stays within 0 to 255; pure red gives 76.
            memset(px, (76 * r + 150 * g + 29 * b) / 255, (size_t)image);
        } else {
            for (int y = 0; y < height; ++y) {
                uint8_t* row = px + (size_t)y * stride;
                for (int x = 0; x < width; ++x) { row[x * 3] = b; row[x * 3 + 1] = g; row[x * 3 + 2] = r; }
            }
        }
    }
    return block;
}

uint8_t* ResizeRgb24(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                     const uint8_t* source, int sourceStride) {
    if (!source || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return nullptr;
    if ((int64_t)sourceStride < (int64_t)sourceWidth * 3) return nullptr;
    const uint64_t stride = AlignedStride24(targetWidth);
    if (stride * (uint64_t)targetHeight > kMaxPixelBytes) return nullptr;
    uint8_t* out = new (std::nothrow) uint8_t[(size_t)(stride * (uint64_t)targetHeight)]();
    if (!out) return nullptr;
    // Steps in 16.16 fixed point: from 1280 to 640 pixels sx is 131072, so column 3 maps to 6, and
    // the shift toward the centre below makes it 7.
    const uint64_t sx = (uint64_t)((double)sourceWidth / targetWidth * 65536.0);
    const uint64_t sy = (uint64_t)((double)sourceHeight / targetHeight * 65536.0);
    for (int j = 0; j < targetHeight; ++j) {
        uint64_t y = ((uint64_t)j * sy) >> 16;
        if (y >= (uint64_t)sourceHeight) y = sourceHeight - 1;
        // One pixel toward the centre, kept inside the picture (a one-pixel
        // picture has no neighbour).
        if (y * 2 <= (uint64_t)sourceHeight && y + 1 < (uint64_t)sourceHeight) ++y;
        const uint8_t* srow = source + (size_t)y * (size_t)sourceStride;
        uint8_t* drow = out + (size_t)j * (size_t)stride;
        for (int i = 0; i < targetWidth; ++i) {
            uint64_t x = ((uint64_t)i * sx) >> 16;
            if (x >= (uint64_t)sourceWidth) x = sourceWidth - 1;
            if (x * 2 <= (uint64_t)sourceWidth && x + 1 < (uint64_t)sourceWidth) ++x;
            memcpy(drow + i * 3, srow + x * 3, 3);
        }
    }
    return out;
}

}  // namespace colorwell
