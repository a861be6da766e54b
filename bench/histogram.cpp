// The histogram's cost per frame: for a new picture the count, the base
// picture and the bands (what every render at fit pays once), and for a
// threshold move the re-blend alone; on a camera-sized 6000 x 4000 picture
// and on the fit-size 1600 x 1067 picture a preview shows, 24 and 48 bits.
//   bench_histogram.exe [runs]
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "Histogram.h"
#include "KroCore.h"

namespace {

double Now() {
    static LARGE_INTEGER freq = {};
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

// A photo-like picture: gradients with some texture.
KROOBJ MakePicture(int w, int h, int bits) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, bits);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect bounds = {0, 0, w, h};
    KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, bits);
    if (!KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds)) {
        Kro0Release(raster);
        Kro0Release(image);
        return 0;
    }
    const int bpp = bits / 8;
    std::vector<uint8_t> row((size_t)w * bpp);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const int n = (x * 7919 + y * 104729) % 41;
            const int v[3] = {(x * 200 / w + n) & 255, (y * 230 / h + n) & 255, ((x ^ y) & 0x7F) + n};
            uint8_t* p = &row[(size_t)x * bpp];
            for (int k = 0; k < 3; k++) {
                if (bpp == 3) p[k] = (uint8_t)v[k];
                else p[2 * k] = (uint8_t)n, p[2 * k + 1] = (uint8_t)v[k];
            }
        }
        PixelBufferDesc d = {1, row.data(), 0, y, w, y + 1, bits, w * bpp};
        KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
    }
    KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    Kro0Release(raster);
    return image;
}

double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

double Best(const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    Kro0InitImage();
    // The panel's histogram area: 92 rows, about a level per column.
    const int W = 256, H = 92;
    struct Picture {
        int W, H, Bits;
        const char* Name;
    };
    const Picture pictures[] = {{1600, 1067, 24, "fit 1600 x 1067, 24-bit"},
                                {1600, 1067, 48, "fit 1600 x 1067, 48-bit"},
                                {6000, 4000, 24, "full 6000 x 4000, 24-bit"}};
    printf("histogram bitmap %d x %d, %d runs (a loaded machine shows in the median, the best is the cost itself)\n", W, H, runs);
    for (const Picture& p : pictures) {
        KROOBJ image = MakePicture(p.W, p.H, p.Bits);
        if (!image) {
            printf("%-26s could not be made\n", p.Name);
            continue;
        }
        CHistogram histogram;
        std::vector<double> frame, blend;
        for (int i = 0; i < runs; i++) {
            histogram.Free();   // a new picture shown: the next request counts again
            const double t0 = Now();
            KROHBLK b = histogram.GetBitmap(image, 10, 250, W, H);
            frame.push_back(Now() - t0);
            if (!b) {
                printf("%-26s no bitmap\n", p.Name);
                break;
            }
        }
        for (int i = 0; i < runs * 10; i++) {
            const double t0 = Now();
            histogram.GetBitmap(image, 10 + i % 50, 250 - i % 40, W, H);   // a threshold slider drag
            blend.push_back(Now() - t0);
        }
        const double f = Median(frame), r = Median(blend);
        printf("%-26s new picture (count + base + bands) median %7.2f ms, best %7.2f ms;"
               " threshold move (re-blend) median %6.3f ms; pixels %lld%s\n",
               p.Name, f, Best(frame), r, (long long)histogram.GetCountedPixels(),
               p.W != 1600 ? "" : f < 5.0 ? " (under 5 ms)" : " (NOT under 5 ms)");
        Kro0Release(image);
    }
    Kro0UninitImage();
    return 0;
}
