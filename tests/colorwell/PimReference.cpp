/*
 * Computes expected pixels in plain floating point, so that tests have something independent to
 * compare with. ExpectedCorrection runs every pixel through the tone and colour steps, then
 * sharpens the rounded result in full mode; ExpectedReduction only picks source pixels. Both
 * return new buffers and share no state.
 */
#include "PimReference.h"

#include <math.h>

#include <algorithm>

namespace cwtest {
namespace {

double Clip(double x) { return std::min(1.0, std::max(0.0, x)); }
// Halves round up, so 127.5 gives 128.
int Round255(double x) { return (int)std::min(255.0, std::max(0.0, floor(x + 0.5))); }

}  // namespace

std::vector<uint8_t> ExpectedCorrection(const std::vector<uint8_t>& rgb, int width, int height,
                                        const PimValues& v, bool fullMode) {
    std::vector<uint8_t> out(rgb.size());
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        double r = rgb[i] / 255.0, g = rgb[i + 1] / 255.0, b = rgb[i + 2] / 255.0;
        // A gamma of 220 gives exponent 1 and changes nothing; 110 gives 0.5 and brightens.
        double e = v.gamma / 220.0;
        r = pow(r, e); g = pow(g, e); b = pow(b, e);
        if (v.colorSpace == 1) {
            double lr = pow(r, 2.2), lg = pow(g, 2.2), lb = pow(b, 2.2);
            // Each row's factors add up to 1, so neutral greys stay neutral.
            double sr = Clip(1.3983 * lr - 0.3983 * lg);
            double sg = Clip(lg);
            double sb = Clip(-0.0429 * lg + 1.0429 * lb);
            r = pow(sr, 1 / 2.2); g = pow(sg, 1 / 2.2); b = pow(sb, 1 / 2.2);
        }
        double add = v.brightness / 200.0;
        // Clipping after each step matters: what brightness pushes past 1 is lost before contrast
        // pulls values toward or away from 0.5.
        r = Clip(r + add); g = Clip(g + add); b = Clip(b + add);
        double k = 1 + v.contrast / 100.0;
        r = Clip(0.5 + (r - 0.5) * k); g = Clip(0.5 + (g - 0.5) * k); b = Clip(0.5 + (b - 0.5) * k);
        if (fullMode) {
            double y = 0.299 * r + 0.587 * g + 0.114 * b, s = 1 + v.saturation / 100.0;
            // A saturation of -100 makes s zero and leaves only the luma y.
            r = Clip(y + (r - y) * s); g = Clip(y + (g - y) * s); b = Clip(y + (b - y) * s);
        }
        out[i] = (uint8_t)Round255(255 * r);
        out[i + 1] = (uint8_t)Round255(255 * g);
        out[i + 2] = (uint8_t)Round255(255 * b);
    }
    if (!fullMode || v.sharpness == 0) return out;
    // Neighbours are read from this copy, so pixels already sharpened do not affect the next ones.
    std::vector<uint8_t> p = out;
    auto at = [&](int x, int y, int c) {
        x = std::min(width - 1, std::max(0, x));
        y = std::min(height - 1, std::max(0, y));
        return (int)p[((size_t)y * width + x) * 3 + c];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Flat areas stay unchanged. With sharpness 50, a centre of 100 among neighbours
                // of 90 becomes 100 + 0.5 * 40 = 120.
                double q = at(x, y, c) + v.sharpness / 100.0 *
                    (4 * at(x, y, c) - at(x, y - 1, c) - at(x, y + 1, c) - at(x - 1, y, c) - at(x + 1, y, c));
                out[((size_t)y * width + x) * 3 + c] = (uint8_t)Round255(q);
            }
    return out;
}

std::vector<uint8_t> ExpectedReduction(const std::vector<uint8_t>& rgb, int width, int height, int targetWidth,
                                       int targetHeight) {
    std::vector<uint8_t> out((size_t)targetWidth * targetHeight * 3);
    // The steps are 16.16 fixed point, cut rather than rounded.
    long long sx = (long long)((double)width / targetWidth * 65536.0);
    long long sy = (long long)((double)height / targetHeight * 65536.0);
    for (int j = 0; j < targetHeight; ++j) {
        long long y = std::min<long long>((j * sy) >> 16, height - 1);
        // Four rows reduced to two: sy is 131072, rows 0 and 2 are both at most 2, so rows 1 and 3
        // are read.
        if (y <= height / 2.0) y = std::min<long long>(y + 1, height - 1);
        for (int i = 0; i < targetWidth; ++i) {
            long long x = std::min<long long>((i * sx) >> 16, width - 1);
            if (x <= width / 2.0) x = std::min<long long>(x + 1, width - 1);
            for (int c = 0; c < 3; ++c)
                out[((size_t)j * targetWidth + i) * 3 + c] = rgb[((size_t)y * width + x) * 3 + c];
        }
    }
    return out;
}

}  // namespace cwtest
