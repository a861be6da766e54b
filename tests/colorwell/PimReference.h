// The correction of docs/pim-correction.md, computed on its own from the
// documented formulas, for the expected pixels of the tests.
#pragma once
#include <stdint.h>

#include <vector>

namespace cwtest {

struct PimValues {
    int gamma = 220, colorSpace = 0, contrast = 0, brightness = 0, saturation = 0, sharpness = 0;
};

// Top-down packed RGB in, top-down packed RGB out.
std::vector<uint8_t> ExpectedCorrection(const std::vector<uint8_t>& rgb, int width, int height,
                                        const PimValues& v, bool fullMode);

// The documented fitting reduction: target pixel (i, j) takes source pixel
// (x, y) one step toward the centre. Top-down packed RGB both ways.
std::vector<uint8_t> ExpectedReduction(const std::vector<uint8_t>& rgb, int width, int height, int targetWidth,
                                       int targetHeight);

}  // namespace cwtest
