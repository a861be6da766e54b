// The library's entry operations. Each one catches everything the library
// throws and answers its failure value after freeing what it made.
#include "VavuVadod.h"
#include <math.h>
#include <algorithm>
#include <memory>
#include "CalculateAutoAdjustSettings.h"
#include "ColorSpace.h"
#include "CropSizeRotate.h"
#include "FException.h"
#include "FGlobalLUTs.h"
#include "FImage.h"
#include "PixelProc.h"
#include "RenderPipeline.h"

namespace {

// A usable working image: positive size whose pixels fit in the block.
bool WorkImageFits(KROHBLK block, int32_t width, int32_t height) {
    if (!block || width <= 0 || height <= 0)
        return false;
    int32_t size = kroHeapSize(0, block);
    return size > 0 && (uint64_t)width * (uint64_t)height * 6u <= (uint64_t)size;
}

// The slider range of every tone value.
double ClampAdjust(double v) {
    return v < -2.0 ? -2.0 : v > 2.0 ? 2.0 : v;
}

// Outputs whose 16-bit working copy would pass 1 GiB are refused: next to
// their own pixels they cannot be had in the program's address space.
const uint64_t kLargestWorkingCopy = 1ull << 30;

bool GainUsable(double g) { return g > 0.0 && isfinite(g); }

// The values the stages may work with: tone values inside the slider range;
// NaN values and gains that are not positive are refused.
bool SanitiseSettings(ProcessSettings* s) {
    double* values[] = {&s->Exposure, &s->Blackness, &s->Contrast, &s->Highlight, &s->Sharpness,
                        &s->Saturation};
    for (double* v : values) {
        if (*v != *v)
            return false;
        *v = ClampAdjust(*v);
    }
    if (!GainUsable(s->GainR) || !GainUsable(s->GainG) || !GainUsable(s->GainB))
        return false;
    return true;
}

}  // namespace

KROOBJ ProcessImageToOutput(KROHBLK block, int32_t width, int32_t height, ProcessSettings* settings,
                            ProgressRange* progress) {
    if (!block || !settings)
        return 0;
    const int32_t SW = settings->ScaledRight - settings->ScaledLeft;
    const int32_t SH = settings->ScaledBottom - settings->ScaledTop;
    if (settings->OutRight - 1 >= SW)
        settings->OutRight = SW;
    if (settings->OutBottom - 1 >= SH)
        settings->OutBottom = SH;
    if (!WorkImageFits(block, width, height))
        return 0;
    void* pixels = kroHeapLock(0, block, 0);
    if (!pixels)
        return 0;
    // The block stays locked once more: the caller owns the block and its lock count.

    ProcessSettings s = *settings;
    if (SW <= 0 || SH <= 0 || s.OutLeft < 0 || s.OutTop < 0 || s.OutRight <= s.OutLeft ||
        s.OutBottom <= s.OutTop || !SanitiseSettings(&s))
        return 0;
    if (s.OutputBits != 24 && s.OutputBits != 48)
        return 0;
    const int32_t w = s.OutRight - s.OutLeft, h = s.OutBottom - s.OutTop;
    if ((uint64_t)w * (uint64_t)h * 6u > kLargestWorkingCopy)
        return 0;

    ProgressRange geometry, tone;
    ProgressRange* pg = nullptr;
    ProgressRange* pt = nullptr;
    if (progress) {
        int32_t mid = (int32_t)(progress->From + (progress->To - (double)progress->From) / 2.0);
        geometry = *progress;
        geometry.To = mid;
        tone = *progress;
        tone.From = mid;
        progress->From = mid;
        pg = &geometry;
        pt = &tone;
    }

    KROOBJ raster = 0;
    try {
        FImageRGB16 src(pixels, width, height, width * 6);
        raster = Kro0CreateObj(KRO_CLASS_RASTER);
        if (!raster)
            return 0;
        // The depth first, so that the pixels are allocated once, at the bounds.
        KroRect bounds = {0, 0, w, h};
        if (!KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, s.OutputBits, 0) ||
            !KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds, 0) ||
            !RenderBands(src, &s, raster, pg, pt)) {
            Kro0Release(raster);
            raster = 0;
        }
    } catch (...) {
        if (raster)
            Kro0Release(raster);
        raster = 0;
    }
    return raster;
}

int AutoAdjustImage(KROHBLK block, int32_t width, int32_t height, ProcessSettings* out) {
    if (!block || !out)
        return 0;
    try {
        FGlobalLUTsClass& g = FGlobalLUTsClass::Instance();
        FLUT* forward = g.GetForwardLUT();
        FLUT* inverse = g.GetInverseLUT();
        if (!WorkImageFits(block, width, height))
            return 0;
        void* pixels = kroHeapLock(0, block, 0);
        if (!pixels)
            return 0;
        FAutoAdjustResult r;
        try {
            std::unique_ptr<FImageRGB16> image(new FImageRGB16(pixels, width, height, width * 6));
            CalculateAutoAdjustSettings(*image, forward, inverse, 0.0, &r.Exposure, &r.Contrast,
                                        &r.Blackness, &r.Highlight, &r.Saturation, r.Gains);
        } catch (...) {
            kroHeapUnlock(0, block, 0);
            return 0;
        }
        kroHeapUnlock(0, block, 0);
        out->Exposure = r.Exposure;
        out->Contrast = r.Contrast;
        out->Blackness = r.Blackness;
        out->Highlight = r.Highlight;
        out->Saturation = r.Saturation;
        out->GainR = r.Gains[0];
        out->GainG = r.Gains[1];
        out->GainB = r.Gains[2];
        return 1;
    } catch (...) {
        return 0;
    }
}

int GrayPointWhiteBalance(KROHBLK block, int32_t width, int32_t height, FPoint point, double gains[3]) {
    if (!block || !gains || !WorkImageFits(block, width, height))
        return 0;
    const int16_t* pixels = (const int16_t*)kroHeapLock(0, block, 0);
    if (!pixels)
        return 0;
    const int64_t x0 = std::max<int64_t>((int64_t)point.x - 4, 0), x1 = std::min<int64_t>((int64_t)point.x + 4, width);
    const int64_t y0 = std::max<int64_t>((int64_t)point.y - 4, 0), y1 = std::min<int64_t>((int64_t)point.y + 4, height);
    double S[3] = {0, 0, 0};
    for (int64_t y = y0; y < y1; y++)
        for (int64_t x = x0; x < x1; x++) {
            const int16_t* p = pixels + (y * width + x) * 3;
            S[0] += p[0];
            S[1] += p[1];
            S[2] += p[2];
        }
    double L = 0.3 * S[0] + 0.55 * S[1] + 0.15 * S[2];
    if (L == 0)
        L = 1;
    for (int c = 0; c < 3; c++) {
        double r = S[c] / L;
        // A channel without light, or with light against the others' sign, has no balance to give.
        if (!(r > 0))
            r = 1;
        gains[c] = 1.0 / r;
    }
    kroHeapUnlock(0, block, 0);
    return 1;
}

FLUT* CreateOutputLUT(int32_t colorSpace, int32_t bits) {
    try {
        return BuildOutputLUT(colorSpace, bits);
    } catch (...) {
        return nullptr;
    }
}
