// Helpers of the processing library's tests: working images in heap blocks,
// reading rasters back, and counting what is alive.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <functional>
#include <vector>
#include "KroCore.h"
#include "VavuVadod.h"

struct WorkImage {
    KROHBLK Block = 0;
    int32_t Width = 0, Height = 0;

    WorkImage(int32_t w, int32_t h, const std::function<void(int32_t x, int32_t y, int16_t* rgb)>& fill)
        : Width(w), Height(h) {
        Block = kroHeapAlloc(0, (uint32_t)(w * h * 6), 0);
        int16_t* p = (int16_t*)kroHeapLock(0, Block, 0);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                fill(x, y, p + ((size_t)y * w + x) * 3);
        kroHeapUnlock(0, Block, 1);
    }
    ~WorkImage() { kroHeapFree(0, Block); }
    WorkImage(const WorkImage&) = delete;
    WorkImage& operator=(const WorkImage&) = delete;

    std::vector<int16_t> Pixels() const {
        std::vector<int16_t> v((size_t)Width * Height * 3);
        const void* p = kroHeapLock(0, Block, 0);
        memcpy(v.data(), p, v.size() * 2);
        kroHeapUnlock(0, Block, 0);
        return v;
    }
};

inline ProcessSettings NeutralSettings(int32_t w, int32_t h, int32_t bits = 24, int32_t colorSpace = 2) {
    ProcessSettings s;
    memset(&s, 0, sizeof s);
    s.GainR = s.GainG = s.GainB = 1.0;
    s.OutRight = w;
    s.OutBottom = h;
    s.ScaledRight = w;
    s.ScaledBottom = h;
    s.ColorSpace = colorSpace;
    s.OutputBits = bits;
    return s;
}

struct RasterPixels {
    int32_t Width = 0, Height = 0, Bits = 0;
    std::vector<uint8_t> Bytes;   // rows packed
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return &Bytes[((size_t)y * Width + x) * (Bits / 8)];
    }
    uint16_t Value16(int32_t x, int32_t y, int c) const {
        uint16_t v;
        memcpy(&v, Pixel(x, y) + 2 * c, 2);
        return v;
    }
};

// Reads the raster's pixels at its own depth and releases it.
inline RasterPixels TakeRaster(KROOBJ raster) {
    RasterPixels r;
    KroRect b = {0, 0, 0, 0};
    KroCall(raster, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    r.Width = b.Right - b.Left;
    r.Height = b.Bottom - b.Top;
    r.Bits = (int32_t)KroCall(raster, KRO_RASTER_GET_BIT_DEPTH);
    r.Bytes.resize((size_t)r.Width * r.Height * (r.Bits / 8));
    PixelBufferDesc d = {1, r.Bytes.data(), 0, 0, r.Width, r.Height, r.Bits, r.Width * (r.Bits / 8)};
    EXPECT_EQ(1, (int)KroCall(raster, KRO_RASTER_READ, (intptr_t)&d));
    Kro0Release(raster);
    return r;
}

// Live heap blocks and objects, for leak checks around a call.
struct LiveCounts {
    int32_t Blocks = kroHeapCount(0);
    int32_t Objects = Kro0LiveObjectCount();
    void ExpectSame(const char* what) const {
        EXPECT_EQ(Blocks, kroHeapCount(0)) << what << ": heap blocks leaked";
        EXPECT_EQ(Objects, Kro0LiveObjectCount()) << what << ": objects leaked";
    }
};

// Sets the number of threads of the row loops for the life of the object.
struct ThreadCount {
    explicit ThreadCount(int32_t n);
    ~ThreadCount();
};
