/*
 * Derives the automatic settings from a thinned copy of the picture. CalculateAutoAdjustSettings
 * lets BuildReducedImage average the pixels, fills two histograms from the middle of the result,
 * then passes cumulative luminance fractions to EstimateToneSettings and colour counts to
 * EstimateWhiteBalanceAndSaturation. The channel maxima found while reducing both scale the colour
 * bins and later turn mean bins back into levels, so the two steps must share the same three
 * values.
 */
#include "CalculateAutoAdjustSettings.h"
#include <math.h>
#include <string.h>
#include <algorithm>
#include <memory>
#include <new>
#include "FException.h"

// Must ascend, because the bin search in EstimateToneSettings never moves back. kTargets gives the
// wanted place of each percentile in luminance bins, 16 table steps wide.
static const double kPercentiles[7] = {0.005, 0.02, 0.1, 0.5, 0.9, 0.98, 0.995};
static const double kTargets[7] = {60, 75, 95, 150, 205, 235, 255};
static const double kWeights[7] = {0, 16, 16, 8, 4, 2, 1};
static const double kExposureKernel[7] = {0, 0, 0, 0, 0, 0, 0};
static const double kContrastKernel[7] = {0, -1, -1, 0, 1, 1, 0};
static const double kBlacknessKernel[7] = {6, -1, -1, 0, 1, 1, 0};
static const double kHighlightKernel[7] = {0, 1, 1, 0, -1, -1, 6};
static const double kLevelWeight[3] = {0.96, 1.0, 1.04};

static inline int RoundHalfAway(double v) { return v >= 0 ? (int)(v + 0.5) : (int)(v - 0.5); }

void CheckAutoAdjustAlloc(const void* p) {
    if (!p)
        throw FExceptionPixelProc2("CalculateAutoAdjustSettings: error mallocing memory");
}

// Clamps first, then rounds to tenths with ties going up: 0.26 gives 0.3 and -0.25 gives -0.2.
double RoundAdjustValue(double x, double low, double high) {
    if (x != x)
        x = 0.0;   // no measure: no change
    if (x < low)
        x = low;
    if (x > high)
        x = high;
    return floor(10.0 * x + 0.5) * 0.1;
}

double AutoAdjustLuma(double r, double g, double b) { return 0.3 * r + 0.5 * g + 0.2 * b; }

// Expresses each gain as hundredths of log10 below the largest, which itself gets 0. Half the
// largest gives 30.1 + 0.3, cut to 30. Gains must be above zero to keep the logarithm finite.
void ChannelRatiosToCc(const double gains[3], int32_t cc[3]) {
    double gmax = std::max(gains[0], std::max(gains[1], gains[2]));
    for (int c = 0; c < 3; c++)
        cc[c] = (int32_t)(0.3 - 100.0 * log10(gains[c] / gmax));
}

void CcToChannelRatios(const int32_t cc[3], double gains[3]) {
    for (int c = 0; c < 3; c++)
        gains[c] = pow(10.0, -cc[c] / 100.0);
}

std::vector<double> MapThroughLUT(const std::vector<double>& v, const FLUT* table) {
    std::vector<double> r(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        double x = v[i];
        // Tested before the cast, since converting a NaN or an oversized double to int is
        // undefined. NaN fails both comparisons and reads entry 0.
        int idx = (x > -1e9 && x < 1e9) ? RoundHalfAway(x) : 0;
        r[i] = table->Signed(idx);
    }
    return r;
}

void BuildReducedImage(const FImageRGB16& image, FReducedImage* out, int32_t maxima[3]) {
    const int32_t w = image.GetWidth(), h = image.GetHeight();
    int32_t rows = 0;
    for (int32_t y = 19; y < h - 20; y += 16)
        rows++;
    // A width of 32 is the least that gives a group: (32 - 28) / 4 = 1, covering columns 13 to 16.
    const int32_t groups = (w - 18 > 13) ? (w - 28) / 4 : 0;
    out->Width = groups;
    out->Height = rows;
    out->Pixels.assign((size_t)groups * rows * 3, 0);
    // Starting at 1 keeps the later divisions by the maxima defined when a channel has no positive
    // value.
    maxima[0] = maxima[1] = maxima[2] = 1;
    int16_t* o = out->Pixels.data();
    for (int32_t r = 0; r < rows; r++) {
        const int16_t* p = image.Pixel(13, 19 + 16 * r);
        for (int32_t g = 0; g < groups; g++, p += 12, o += 3)
            for (int c = 0; c < 3; c++) {
                int32_t v = (p[c] + p[3 + c] + p[6 + c] + p[9 + c]) / 4;
                o[c] = (int16_t)v;
                if (v > maxima[c])
                    maxima[c] = v;
            }
    }
}

void EstimateToneSettings(const std::vector<double>& cum, const FLUT* forward, const FLUT* inverse,
                          double bias, double* exposure, double* contrast, double* blackness,
                          double* highlight) {
    std::vector<double> idx16(7), targets16(7);
    size_t bin = 0;
    for (int j = 0; j < 7; j++) {
        // Finds the first bin whose fraction reaches the percentile, or the last bin: with
        // fractions 0.01, 0.3, 1, percentile 0.1 lands in bin 1.
        while (bin + 1 < cum.size() && cum[bin] < kPercentiles[j])
            bin++;
        idx16[j] = 16.0 * bin;
        targets16[j] = 16.0 * kTargets[j];
    }
    std::vector<double> M = MapThroughLUT(idx16, inverse);
    std::vector<double> T = MapThroughLUT(targets16, inverse);
    double num = 0, den = 0;
    for (int j = 0; j < 7; j++) {
        num += kWeights[j] * T[j];
        den += kWeights[j] * M[j];
    }
    double v = den != 0 ? num / den : 0.0;
    const double vmax = pow(4.0, 1.0 / 0.7);
    if (!(v >= 0) || v > vmax)
        v = vmax;
    // The power damps the correction: a ratio of 2 becomes 1.62, whose log2 is an exposure of 0.7.
    // The limit vmax becomes 4 here.
    v = pow(v, 0.7);
    std::vector<double> scaled(7);
    for (int j = 0; j < 7; j++)
        scaled[j] = v * M[j];
    std::vector<double> E = MapThroughLUT(scaled, forward);
    double D[7];
    double se = 0, sc = 0, sb = 0, sh = 0;
    for (int j = 0; j < 7; j++) {
        // Measured after the gain is applied, so contrast, blackness and highlight deal only with
        // what exposure leaves over.
        D[j] = kTargets[j] - E[j] / 16.0;
        se += kExposureKernel[j] * D[j];
        sc += kContrastKernel[j] * D[j];
        sb += kBlacknessKernel[j] * D[j];
        sh += kHighlightKernel[j] * D[j];
    }
    *exposure = RoundAdjustValue(log2(v) + se, -1.5, 1.5);
    *contrast = RoundAdjustValue(0.005 * sc + 0.5 * bias, -1.5, 1.5);
    *blackness = RoundAdjustValue(0.004 * sb, -1.5, 1.5);
    double Hh = 0.003 * sh;
    // A stronger negative correction takes a larger share of bias: Hh = -1.2 with bias 1 uses 0.7
    // and gives -0.5.
    double f = Hh >= -1 ? 0.6 : Hh >= -1.5 ? 0.7 : Hh >= -1.9 ? 0.8 : 0.9;
    *highlight = RoundAdjustValue(Hh + f * bias, -1.5, 1.5);
}

void EstimateWhiteBalanceAndSaturation(uint32_t* hist, const int32_t maxima[3], double gains[3],
                                       double* saturation) {
    auto at = [hist](int r, int g, int b) -> uint32_t& { return hist[r + 32 * g + 1024 * b]; };
    // Each pass adds the next cell along one axis. Indices must ascend so that the neighbour still
    // holds its value from before the pass. A lone count at (5, 5, 5) ends up in the eight cells
    // with indices 4 and 5.
    for (int b = 0; b < 31; b++)
        for (int g = 0; g < 31; g++)
            for (int r = 0; r < 31; r++)
                at(r, g, b) += at(r + 1, g, b);
    for (int b = 0; b < 31; b++)
        for (int g = 0; g < 31; g++)
            for (int r = 0; r < 31; r++)
                at(r, g, b) += at(r, g + 1, b);
    for (int b = 0; b < 31; b++)
        for (int g = 0; g < 31; g++)
            for (int r = 0; r < 31; r++)
                at(r, g, b) += at(r, g, b + 1);

    double W = 0, S[3] = {0, 0, 0}, N[3] = {0, 0, 0}, N2[3] = {0, 0, 0};
    for (int b = 0; b < 32; b++)
        for (int g = 0; g < 32; g++)
            for (int r = 0; r < 32; r++) {
                uint32_t n = at(r, g, b);
                if (!n)
                    continue;
                // The eighth root keeps large uniform areas from dominating: 255 counts weigh 1.0,
                // a single count 0.09.
                double o = pow((double)n + 1.0, 1.0 / 8.0) - 1.0;
                double c1[3] = {r + 1.0, g + 1.0, b + 1.0};
                double A = c1[0] + c1[1] + c1[2] + 1.0;
                W += o;
                for (int c = 0; c < 3; c++) {
                    S[c] += o * c1[c];
                    double q = c1[c] / A;
                    N[c] += o * q;
                    N2[c] += o * q * q;
                }
            }
    if (!(W > 0)) {
        gains[0] = gains[1] = gains[2] = 1.0;
        *saturation = 0.0;
        return;
    }
    double level[3];
    for (int c = 0; c < 3; c++)
        level[c] = (S[c] / W / 32.0 * maxima[c] + 100.0) * kLevelWeight[c];
    double C = std::min(level[0], std::min(level[1], level[2]));
    // A channel at four times the smallest level gets gain 0.5, the smallest gets 1.
    for (int c = 0; c < 3; c++)
        gains[c] = pow(level[c] / C, -0.5);
    int32_t cc[3];
    ChannelRatiosToCc(gains, cc);
    CcToChannelRatios(cc, gains);

    double var = 0;
    for (int c = 0; c < 3; c++) {
        double mean = N[c] / W;
        var += N2[c] / W - mean * mean;
    }
    // Rounding can leave var slightly negative. A small spread raises saturation and a large one
    // lowers it: s = 0.05 gives 0.47, rounded to 0.5, and the sign changes near s = 0.13.
    double s = var > 0 ? sqrt(var) : 0.0;
    *saturation = s != 0 ? RoundAdjustValue((1.0 - 2.0 * exp(-0.09 / s)) * 0.7, -1.0, 1.0) : 0.0;
}

void CalculateAutoAdjustSettings(const FImageRGB16& image, const FLUT* forward, const FLUT* inverse,
                                 double bias, double* exposure, double* contrast, double* blackness,
                                 double* highlight, double* saturation, double gains[3]) {
    if (image.GetHeight() < 40 || image.GetWidth() < 32)
        throw FExceptionPixelProc2("CalculateAutoAdjustSettings: image too small");
    FReducedImage reduced;
    int32_t maxima[3];
    BuildReducedImage(image, &reduced, maxima);

    const int32_t uiNLUMABINS = forward->Signed(0xEFFF) / 16 + 1;
    std::unique_ptr<uint32_t[]> luma(new (std::nothrow) uint32_t[uiNLUMABINS]());
    CheckAutoAdjustAlloc(luma.get());
    std::unique_ptr<uint32_t[]> rgb(new (std::nothrow) uint32_t[32 * 32 * 32]());
    CheckAutoAdjustAlloc(rgb.get());
    // Keeps value times scale within 0x1FFFFFFF, so it fits in 32 bits and the shift by 24 yields
    // 0 to 31. With a maximum of 1000, the value 500 lands in bin 15.
    const int32_t sR = 0x1FFFFFFF / maxima[0], sG = 0x1FFFFFFF / maxima[1], sB = 0x1FFFFFFF / maxima[2];

    const int32_t w = reduced.Width, h = reduced.Height;
    // Skips an eighth at each edge; with fewer than eight rows or columns the division gives 0 and
    // nothing is skipped.
    for (int32_t y = h / 8; y < h - h / 8; y++)
        for (int32_t x = w / 8; x < w - w / 8; x++) {
            const int16_t* p = reduced.Pixel(x, y);
            int32_t Y = (int32_t)floor(AutoAdjustLuma(p[0], p[1], p[2]));
            int32_t uiLumaIdx = forward->Signed(Y) / 16;
            F_ASSERT_AT(uiLumaIdx>=0 && uiLumaIdx<uiNLUMABINS, 208);
            luma[uiLumaIdx]++;
            int32_t r = std::max<int32_t>(p[0], 0), g = std::max<int32_t>(p[1], 0), b = std::max<int32_t>(p[2], 0);
            rgb[((r * sR) >> 24) + 32 * ((g * sG) >> 24) + 1024 * ((b * sB) >> 24)]++;
        }

    std::vector<double> cum(uiNLUMABINS);
    double run = 0;
    for (int32_t i = 0; i < uiNLUMABINS; i++) {
        run += luma[i];
        cum[i] = run;
    }
    for (double& v : cum)
        v = run > 0 ? v / run : 1.0;

    EstimateToneSettings(cum, forward, inverse, bias, exposure, contrast, blackness, highlight);
    EstimateWhiteBalanceAndSaturation(rgb.get(), maxima, gains, saturation);
}
