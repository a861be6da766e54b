/*
 * Clamps a save-quality index, then looks up its JPEG quality.
 */
#include "JpegQuality.h"

const int32_t JpegQualityTable[JPEG_QUALITY_COUNT] = {10, 20, 30, 45, 60, 70, 78, 79, 85, 90, 93, 96, 99};

int ClampJpegQualityIndex(int index) {
    return index < 0 ? 0 : index >= JPEG_QUALITY_COUNT ? JPEG_QUALITY_COUNT - 1 : index;
}

// Index 20 reads entry 12 and gives 99; -3 gives 10.
int32_t JpegQualityOfIndex(int index) { return JpegQualityTable[ClampJpegQualityIndex(index)]; }
