/*
 * Converts pixels to RGB and applies the block's parameters to a packed picture. CorrectImage
 * first takes each pixel by itself through gamma, gamut, brightness, contrast and saturation, as
 * values from 0 to 1, and writes bytes back. Sharpening needs finished neighbours, so it runs
 * afterwards over the whole picture. Values are clamped between steps, so changing their order
 * changes the result.
 */
#include "PimCorrection.h"

#include <math.h>
#include <string.h>

#include <vector>

namespace pdpim {
namespace {

double Clamp01(double c) { return c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c); }

// Rounds to nearest and clamps before the cast, which is undefined for a double out of range:
// 127.5 gives 128, -3 gives 0.
uint8_t Quantise(double v) {
    double q = floor(v + 0.5);
    return (uint8_t)(q < 0.0 ? 0 : (q > 255.0 ? 255 : q));
}

// Wide-gamut (Adobe RGB) primaries to sRGB primaries, in linear light.
const double kWideToSrgb[3][3] = {
    {1.3983, -0.3983, 0.0},
    {0.0, 1.0, 0.0},
    {0.0, -0.0429, 1.0429},
};

}  // namespace

void YccToRgb(const uint8_t* ycc, uint8_t* rgb) {
    double y = ycc[0], cb = ycc[1] - 128.0, cr = ycc[2] - 128.0;
    rgb[0] = Quantise(y + 1.402 * cr);
    rgb[1] = Quantise(y - 0.344136 * cb - 0.714136 * cr);
    rgb[2] = Quantise(y + 1.772 * cb);
}

void CorrectImage(uint8_t* rgb, int width, int height, const PimParams& p, bool full) {
    // Gamma 220 gives an exponent of 1 and changes nothing; 180 gives about 0.82, which lightens
    // the mid-tones.
    const double gammaExp = (p.gamma / 100.0) / 2.2;
    const size_t count = (size_t)width * (size_t)height;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* px = rgb + i * 3;
        double c[3];
        for (int k = 0; k < 3; ++k) c[k] = pow(px[k] / 255.0, gammaExp);
        if (p.colorSpace == 1) {
            double l[3], m[3];
            // The matrix applies to linear light, hence the power of 2.2 before and its inverse
            // after. Its negative terms can push a result below 0, where the inverse power would
            // give NaN, so m is clamped first.
            for (int k = 0; k < 3; ++k) l[k] = pow(c[k], 2.2);
            for (int r = 0; r < 3; ++r)
                m[r] = Clamp01(kWideToSrgb[r][0] * l[0] + kWideToSrgb[r][1] * l[1] + kWideToSrgb[r][2] * l[2]);
            for (int k = 0; k < 3; ++k) c[k] = pow(m[k], 1.0 / 2.2);
        }
        for (int k = 0; k < 3; ++k) c[k] = Clamp01(c[k] + p.brightness / 200.0);
        // Contrast turns about 0.5: at 100 a value of 0.6 becomes 0.7, at -100 all become 0.5.
        for (int k = 0; k < 3; ++k) c[k] = Clamp01((c[k] - 0.5) * (1.0 + p.contrast / 100.0) + 0.5);
        if (full && p.saturation != 0) {
            double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
            for (int k = 0; k < 3; ++k) c[k] = Clamp01(y + (c[k] - y) * (1.0 + p.saturation / 100.0));
        }
        for (int k = 0; k < 3; ++k) px[k] = Quantise(255.0 * c[k]);
    }
    if (!full || p.sharpness == 0) return;

    // Sharpening reads the unsharpened neighbours; edges repeat the edge pixel.
    std::vector<uint8_t> src(rgb, rgb + count * 3);
    const double amount = p.sharpness / 100.0;
    const size_t stride = (size_t)width * 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* up = src.data() + (size_t)(y > 0 ? y - 1 : y) * stride;
        const uint8_t* mid = src.data() + (size_t)y * stride;
        const uint8_t* down = src.data() + (size_t)(y + 1 < height ? y + 1 : y) * stride;
        uint8_t* out = rgb + (size_t)y * stride;
        for (int x = 0; x < width; ++x) {
            int xl = x > 0 ? x - 1 : x, xr = x + 1 < width ? x + 1 : x;
            for (int k = 0; k < 3; ++k) {
                int p0 = mid[x * 3 + k];
                // Zero in a flat area. A pixel of 100 among neighbours of 90 gives 40, so an
                // amount of 0.5 raises it to 120.
                int lap = 4 * p0 - up[x * 3 + k] - down[x * 3 + k] - mid[xl * 3 + k] - mid[xr * 3 + k];
                out[x * 3 + k] = Quantise(p0 + amount * lap);
            }
        }
    }
}

}  // namespace pdpim
