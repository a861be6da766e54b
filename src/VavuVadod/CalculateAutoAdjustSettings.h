// Automatic adjustment analysis: exposure, contrast, blackness and highlight
// from a luminance histogram, colour gains and saturation from a coarse RGB
// histogram, both taken on a reduced copy of the linear working image.
#pragma once
#include <stdint.h>
#include <vector>
#include "VavuVadod.h"
#include "FImage.h"

struct FAutoAdjustResult {
    double Exposure = 0, Contrast = 0, Blackness = 0, Highlight = 0, Saturation = 0;
    double Gains[3] = {1.0, 1.0, 1.0};
};

// Reduced image: every 16th row from row 19, means of four neighbouring
// pixels from column 13. Owns its pixels.
struct FReducedImage {
    int32_t Width = 0, Height = 0;
    std::vector<int16_t> Pixels;   // R, G, B
    const int16_t* Pixel(int32_t x, int32_t y) const { return &Pixels[((size_t)y * Width + x) * 3]; }
};

void BuildReducedImage(const FImageRGB16& image, FReducedImage* out, int32_t maxima[3]);

// cumulative: the luminance histogram's cumulative fractions (last element 1).
void EstimateToneSettings(const std::vector<double>& cumulative, const FLUT* forward, const FLUT* inverse,
                          double bias, double* exposure, double* contrast, double* blackness,
                          double* highlight);

// histogram: 32 x 32 x 32 counts, index r + 32 g + 1024 b; smoothed in place.
void EstimateWhiteBalanceAndSaturation(uint32_t* histogram, const int32_t maxima[3], double gains[3],
                                       double* saturation);

double RoundAdjustValue(double x, double low, double high);
double AutoAdjustLuma(double r, double g, double b);
void ChannelRatiosToCc(const double gains[3], int32_t cc[3]);
void CcToChannelRatios(const int32_t cc[3], double gains[3]);
std::vector<double> MapThroughLUT(const std::vector<double>& v, const FLUT* table);

// Throws FExceptionPixelProc2 "CalculateAutoAdjustSettings: error mallocing memory".
void CheckAutoAdjustAlloc(const void* p);

// Throws for images too small to analyse (under 40 rows or 32 columns).
void CalculateAutoAdjustSettings(const FImageRGB16& image, const FLUT* forward, const FLUT* inverse,
                                 double bias, double* exposure, double* contrast, double* blackness,
                                 double* highlight, double* saturation, double gains[3]);
