// Benchmark of the image-processing library on a 6000 x 4000 working image.
//
//   bench_processing [runs]
//
// Cases (median of `runs` runs each, on one thread and on every processor):
//   B1 full-size 24-bit output with every adjustment, rotation 0 and 90
//   B2 the same at 48 bits
//   B3 a 1500 x 1000 preview of the whole picture
//   B4 AutoAdjustImage on the full picture
//   B5 the process's first call, which builds the global tables
// and the memory floor: one plain pass that reads 6 bytes and writes 3 bytes
// per pixel over the same buffers. Each case prints milliseconds, megapixels
// per second and its ratio to the floor; the peak memory comes last.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>
#include "FParallel.h"
#include "KroCore.h"
#include "VavuVadod.h"

namespace {

const int32_t kW = 6000, kH = 4000;

double Now() {
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double TimeMedian(int runs, const std::function<void()>& fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        double a = Now();
        fn();
        t.push_back(Now() - a);
    }
    return Median(t);
}

// Deterministic test picture: smooth gradients, fine noise, hard-edged
// blocks and a few blown highlights, linear light (4096 = 1.0).
KROHBLK MakeWorkImage() {
    KROHBLK b = kroHeapAlloc(0, (uint32_t)kW * kH * 6, 0);
    if (!b)
        return 0;
    int16_t* p = (int16_t*)kroHeapLock(0, b, 0);
    uint32_t s = 0x12345678;
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 0; x < kW; x++, p += 3) {
            s ^= s << 13; s ^= s >> 17; s ^= s << 5;
            int noise = (int)(s & 127) - 64;
            int gx = x * 3000 / kW, gy = y * 2500 / kH;
            bool block = ((x / 250) + (y / 250)) & 1;
            int edge = block ? 1200 : 0;
            int hl = ((x / 500) % 5 == 2 && (y / 400) % 4 == 1) ? 5000 : 0;
            p[0] = (int16_t)std::max(0, gx + edge + noise + hl);
            p[1] = (int16_t)std::max(0, (gx + gy) / 2 + edge + noise / 2 + hl);
            p[2] = (int16_t)std::max(0, gy + (block ? 400 : 900) + noise + hl);
        }
    kroHeapUnlock(0, b, 1);
    return b;
}

ProcessSettings Adjusted(int32_t outW, int32_t outH, int32_t rotation, int32_t bits) {
    ProcessSettings s;
    memset(&s, 0, sizeof s);
    s.Exposure = 0.4;
    s.Blackness = 0.3;
    s.Contrast = 0.5;
    s.Highlight = -0.6;
    s.Saturation = 0.4;
    s.Sharpness = 0.8;
    s.GainR = 1.08;
    s.GainG = 1.0;
    s.GainB = 0.93;
    s.OutRight = s.ScaledRight = outW;
    s.OutBottom = s.ScaledBottom = outH;
    s.Rotation = rotation;
    s.ColorSpace = 2;
    s.OutputBits = bits;
    return s;
}

// Renders once; answers a checksum of the output bytes (0 for failure).
uint64_t Render(KROHBLK work, ProcessSettings s, bool checksum) {
    KROOBJ r = ProcessImageToOutput(work, kW, kH, &s, nullptr);
    if (!r)
        return 0;
    uint64_t sum = 1;
    if (checksum) {
        const int32_t w = s.OutRight - s.OutLeft, h = s.OutBottom - s.OutTop, bpp = s.OutputBits / 8;
        std::vector<uint8_t> row((size_t)w * bpp);
        for (int32_t y = 0; y < h; y++) {
            PixelBufferDesc d = {1, row.data(), 0, y, w, y + 1, s.OutputBits, w * bpp};
            KroCall(r, KRO_RASTER_READ, (intptr_t)&d);
            for (uint8_t v : row)
                sum = sum * 1099511628211ull + v;
        }
    }
    Kro0Release(r);
    return sum;
}

void Line(const char* name, double ms, double mpix, double floorMs) {
    printf("%-44s %9.1f ms %8.1f MP/s %7.2f x floor\n", name, ms, mpix / (ms / 1000.0), ms / floorMs);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs < 1)
        runs = 1;
    setvbuf(stdout, nullptr, _IONBF, 0);
    Kro0InitImage();
    printf("processing benchmark: %d x %d working image, median of %d runs, %u processors\n", kW, kH, runs,
           std::thread::hardware_concurrency());
    KROHBLK work = MakeWorkImage();
    if (!work) {
        printf("cannot allocate the working image\n");
        return 1;
    }
    const double mp = (double)kW * kH / 1e6;

    // B5 first: the first call of the process builds the global tables.
    double b5 = Now();
    uint64_t ok = Render(work, Adjusted(1500, 1000, 0, 24), false);
    b5 = Now() - b5;

    // The floor: read 6 bytes, write 3 bytes per pixel over the same buffers.
    KROHBLK outBlock = kroHeapAlloc(0, (uint32_t)kW * kH * 3, 0);
    const int16_t* src = (const int16_t*)kroHeapLock(0, work, 0);
    uint8_t* dst = (uint8_t*)kroHeapLock(0, outBlock, 0);
    auto floorPass = [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; y++) {
            const int16_t* s = src + (size_t)y * kW * 3;
            uint8_t* d = dst + (size_t)y * kW * 3;
            for (int32_t i = 0; i < kW * 3; i++)
                d[i] = (uint8_t)(s[i] >> 5);
        }
    };
    double floor1 = TimeMedian(runs, [&] { floorPass(0, kH); });
    double floorN = TimeMedian(runs, [&] { FRunBands(kH, 64, floorPass); });
    kroHeapUnlock(0, work, 0);
    kroHeapUnlock(0, outBlock, 1);
    kroHeapFree(0, outBlock);

    printf("%-44s %9.1f ms %8.1f MP/s\n", "floor, one thread", floor1, mp / (floor1 / 1000.0));
    printf("%-44s %9.1f ms %8.1f MP/s\n", "floor, all processors", floorN, mp / (floorN / 1000.0));
    printf("%-44s %9.1f ms%s\n", "B5 first call (1500 x 1000, tables built)", b5, ok ? "" : "  FAILED");
    printf("ratios below are to the one-thread floor\n");

    struct Case { const char* Name; int32_t W, H, Rotation, Bits; };
    const Case cases[] = {
        {"B1 full size 24-bit, rotation 0", kW, kH, 0, 24},
        {"B1 full size 24-bit, rotation 90", kH, kW, 90, 24},
        {"B2 full size 48-bit, rotation 0", kW, kH, 0, 48},
        {"B2 full size 48-bit, rotation 90", kH, kW, 90, 48},
        {"B3 preview 1500 x 1000", 1500, 1000, 0, 24},
    };
    bool allSame = true;
    for (int32_t threads : {1, 0}) {
        FSetWorkerThreads(threads);
        printf("-- %s --\n", threads == 1 ? "one thread" : "all processors");
        for (const Case& c : cases) {
            ProcessSettings s = Adjusted(c.W, c.H, c.Rotation, c.Bits);
            bool failed = false;
            double ms = TimeMedian(runs, [&] { failed |= Render(work, s, false) == 0; });
            Line(c.Name, ms, (double)c.W * c.H / 1e6, floor1);
            if (failed)
                printf("   FAILED\n");
        }
        ProcessSettings out = Adjusted(0, 0, 0, 24);
        double ms = TimeMedian(runs, [&] { AutoAdjustImage(work, kW, kH, &out); });
        Line("B4 AutoAdjustImage", ms, mp, floor1);
    }
    // The bytes are the same whatever the number of threads.
    for (const Case& c : cases) {
        FSetWorkerThreads(1);
        uint64_t a = Render(work, Adjusted(c.W, c.H, c.Rotation, c.Bits), true);
        FSetWorkerThreads(0);
        uint64_t b = Render(work, Adjusted(c.W, c.H, c.Rotation, c.Bits), true);
        if (a != b || !a)
            allSame = false;
    }
    printf("output bytes equal on one thread and on all: %s\n", allSame ? "yes" : "NO");

    PROCESS_MEMORY_COUNTERS pmc;
    memset(&pmc, 0, sizeof pmc);
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        printf("peak memory: working set %.1f MB, committed %.1f MB\n", pmc.PeakWorkingSetSize / 1048576.0,
               pmc.PeakPagefileUsage / 1048576.0);
    kroHeapFree(0, work);
    return allSame ? 0 : 1;
}
