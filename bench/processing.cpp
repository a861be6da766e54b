// Benchmark of the image-processing library on a 6000 x 4000 working image.
//
//   bench_processing [runs]
//   bench_processing stages [runs]
//
// Cases (median of `runs` runs each, on one thread and on every processor):
//   B1 full-size 24-bit output with every adjustment, rotation 0 and 90
//   B2 the same at 48 bits
//   B3 a 1500 x 1000 preview of the whole picture
//   B4 AutoAdjustImage on the full picture
//   B5 the process's first call, which builds the global tables
// and the memory floor: one plain pass that reads 6 bytes and writes 3 bytes
// per pixel over the same buffers. Each case prints milliseconds, megapixels
// per second and its ratio to the floor; the peak memory comes last, after
// the checksum of every case's output bytes.
//
// "stages" times the steps of one render on one thread instead (B1 and B2
// at rotations 0 and 90): the blocks of the first stage, crop/scale/rotate,
// the detail plane, the tables of the second stage, its output block, the
// tone and colour loop, and the raster that takes the pixels.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>
#include "ColorSpace.h"
#include "CropSizeRotate.h"
#include "FGlobalLUTs.h"
#include "FParallel.h"
#include "KroCore.h"
#include "PixelProc.h"
#include "ToneLUT.h"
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

KROHBLK LockedBlock(uint64_t bytes, void** address) {
    KROHBLK b = kroHeapAlloc(0, (uint32_t)bytes, 0);
    *address = b ? kroHeapLock(0, b, 0) : nullptr;
    return b;
}

// Milliseconds of each step of one render done as two whole-picture stages
// (the library's stage operations, one after the other).
enum { kAlloc, kGeometry, kDetail, kTables, kToneColor, kRaster, kFree, kSteps };
const char* const kStepNames[kSteps] = {"blocks", "crop/scale/rotate", "detail plane", "tone/colour/output tables",
                                        "tone and colour loop", "raster write", "frees"};

// touched: the blocks are written once before the clock starts, so that the
// steps show their work without the first touch of fresh pages.
bool TimeSteps(KROHBLK block, ProcessSettings s, bool touched, double ms[kSteps]) {
    const FImageRGB16 src(kroHeapLock(0, block, 0), kW, kH, kW * 6);
    const int32_t outW = s.OutRight - s.OutLeft, outH = s.OutBottom - s.OutTop, bpp = s.OutputBits / 8;
    const FLUT* forward = FGlobalLUTsClass::Instance().GetForwardLUT();
    double t = Now();
    auto lap = [&](int step) { double n = Now(); ms[step] += n - t; t = n; };
    void *pw = nullptr, *pp = nullptr, *po = nullptr;
    KROHBLK bw = LockedBlock((uint64_t)outW * outH * 6, &pw);
    KROHBLK bp = LockedBlock((uint64_t)outW * outH * 2, &pp);
    KROHBLK bo = LockedBlock((uint64_t)outW * outH * bpp, &po);
    if (touched) {
        memset(pw, 1, (size_t)outW * outH * 6);
        memset(pp, 1, (size_t)outW * outH * 2);
        memset(po, 1, (size_t)outW * outH * bpp);
        t = Now();
    }
    lap(kAlloc);
    FImageRGB16 work(pw, outW, outH, outW * 6);
    FImageGray16 plane(pp, outW, outH, outW * 2);
    FRect32 sr = {2, 2, kW - 2, kH - 2};
    FRect32 win = {s.OutLeft, s.OutTop, s.OutRight, s.OutBottom};
    double scale = CropSizeRotateMore(src, sr, kW, kH, s.ScaledRight - s.ScaledLeft, s.ScaledBottom - s.ScaledTop,
                                      win, s.Rotation, forward, &work, &plane, nullptr);
    lap(kGeometry);
    MakeDetailPlane(&plane, scale);
    lap(kDetail);
    FLUT* outLUT = BuildOutputLUT(s.ColorSpace, bpp == 6 ? 16 : 8);
    FToneLUTSet* tones = CreateToneLUTs(&s);
    double matrix[9];
    BuildColorMatrix(matrix, s.ColorSpace, s.Saturation);
    lap(kTables);
    FImageRGB24 out24(po, outW, outH, outW * 3);
    FImageRGB48 out48(po, outW, outH, outW * 6);
    FImage* out = bpp == 3 ? (FImage*)&out24 : (FImage*)&out48;
    FPixelProc2::ProcessToOutput(work, plane, s.Sharpness, tones, matrix, outLUT, out, nullptr);
    lap(kToneColor);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect bounds = {0, 0, outW, outH};
    PixelBufferDesc desc = {1, po, 0, 0, outW, outH, s.OutputBits, outW * bpp};
    bool ok = KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds, 0) &&
              KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, s.OutputBits, 0) &&
              KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&desc, 0);
    lap(kRaster);
    delete tones;
    delete outLUT;
    for (KROHBLK b : {bw, bp, bo}) {
        kroHeapUnlock(0, b, 0);
        kroHeapFree(0, b);
    }
    Kro0Release(raster);
    lap(kFree);
    kroHeapUnlock(0, block, 0);
    return ok;
}

int RunStages(KROHBLK work, int runs) {
    FSetWorkerThreads(1);
    struct Case { const char* Name; int32_t W, H, Rotation, Bits; };
    const Case cases[] = {{"B1 24-bit, rotation 0", kW, kH, 0, 24}, {"B1 24-bit, rotation 90", kH, kW, 90, 24},
                          {"B2 48-bit, rotation 0", kW, kH, 0, 48}, {"B2 48-bit, rotation 90", kH, kW, 90, 48}};
    for (bool touched : {false, true}) {
        printf("%s, one thread, median of %d runs (ms)\n%-28s",
               touched ? "steps on blocks written beforehand (their work alone)" : "steps of one render as two stages",
               runs, "");
        for (const Case& c : cases)
            printf(" %24s", c.Name);
        printf("\n");
        double med[4][kSteps], total[4];
        for (int k = 0; k < 4; k++) {
            const ProcessSettings s = Adjusted(cases[k].W, cases[k].H, cases[k].Rotation, cases[k].Bits);
            std::vector<std::vector<double>> all(kSteps);
            std::vector<double> sums;
            for (int i = 0; i < runs; i++) {
                double ms[kSteps] = {0};
                if (!TimeSteps(work, s, touched, ms))
                    printf("FAILED\n");
                double sum = 0;
                for (int st = 0; st < kSteps; st++) {
                    all[st].push_back(ms[st]);
                    sum += ms[st];
                }
                sums.push_back(sum);
            }
            for (int st = 0; st < kSteps; st++)
                med[k][st] = Median(all[st]);
            total[k] = Median(sums);
        }
        for (int st = 0; st < kSteps; st++) {
            printf("%-28s", kStepNames[st]);
            for (int k = 0; k < 4; k++)
                printf(" %24.1f", med[k][st]);
            printf("\n");
        }
        printf("%-28s", "total");
        for (int k = 0; k < 4; k++)
            printf(" %24.1f", total[k]);
        printf("\n");
    }
    printf("%-28s", "ProcessImageToOutput");
    for (const Case& c : cases) {
        const ProcessSettings s = Adjusted(c.W, c.H, c.Rotation, c.Bits);
        printf(" %24.1f", TimeMedian(runs, [&] { Render(work, s, false); }));
    }
    printf("\n");
    kroHeapFree(0, work);
    return 0;
}

void Line(const char* name, double ms, double mpix, double floorMs) {
    printf("%-44s %9.1f ms %8.1f MP/s %7.2f x floor\n", name, ms, mpix / (ms / 1000.0), ms / floorMs);
}

}  // namespace

int main(int argc, char** argv) {
    const bool stages = argc > 1 && strcmp(argv[1], "stages") == 0;
    if (stages) {
        argc--;
        argv++;
    }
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
    if (stages)
        return RunStages(work, runs);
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
        printf("%-44s checksum %016llx\n", c.Name, (unsigned long long)a);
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
