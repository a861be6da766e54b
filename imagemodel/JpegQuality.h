// The JPEG quality of a save by save-quality index, and the option record
// handed to the image I/O with a JPEG save.
#pragma once
#include <stdint.h>

// JpegSaveOptions: what KRO_IMAGE_SAVE takes for a JPEG file.
struct JpegSaveOptions {
    int32_t Reserved;   // 0
    int32_t Quality;    // 1..100
};

// Quality by save-quality index 0..12: 10, 20, 30, 45, 60, 70, 78, 79, 85, 90, 93, 96, 99.
enum { JPEG_QUALITY_COUNT = 13, JPEG_QUALITY_INDEX_DEFAULT = 11, JPEG_QUALITY_INDEX_BEST = 12 };
extern const int32_t JpegQualityTable[JPEG_QUALITY_COUNT];

// The index held within 0..12 (below 0 gives 0, above 12 gives 12).
int ClampJpegQualityIndex(int index);
// The quality of an index, held within the table.
int32_t JpegQualityOfIndex(int index);
