// Second stage of processing: sharpening detail, tone tables, colour matrix,
// soft black limit and output table, into 24- or 48-bit B, G, R pixels.
#pragma once
#include <stdint.h>
#include "VavuVadod.h"
#include "FImage.h"
#include "ToneLUT.h"
#include "CropSizeRotate.h"

class FPixelProc2 {
public:
    // Fixed-point forms of the matrix (8192 = 1.0) and of the sharpening amount (16384 = 1.0).
    static void MatrixToFixed(int32_t out[9], const double m[9]);
    static int32_t SharpnessToFixed(double sharpness);

    // False when cancelled; throws for an output type other than 24 or 48 bits.
    static bool ProcessToOutput(const FImageRGB16& work, const FImageGray16& detail, double sharpness,
                                const FToneLUTSet* pGainLUT, const double matrix[9], const FLUT* outLUT,
                                FImage* out, ProgressRange* progress);

    // Rows of w pixels. Output channels are stored B, G, R.
    static void ProcessRowRGB24(const int16_t* work, const int16_t* detail, int32_t w, int32_t k,
                                const FToneLUTSet* tones, const int32_t M[9], const uint16_t* outLUT,
                                uint8_t* out);
    static void ProcessRowRGB48(const int16_t* work, const int16_t* detail, int32_t w, int32_t k,
                                const FToneLUTSet* tones, const int32_t M[9], const uint16_t* outLUT,
                                uint16_t* out);

    // One pixel up to the output-table index: tone, matrix and soft black limit.
    static inline void ApplyMatrix(const int32_t M[9], const int32_t t[3], int32_t c[3]) {
        c[0] = (M[0] * t[0] + M[1] * t[1] + M[2] * t[2] + 4096) >> 13;
        c[1] = (M[3] * t[0] + M[4] * t[1] + M[5] * t[2] + 4096) >> 13;
        c[2] = (M[6] * t[0] + M[7] * t[1] + M[8] * t[2] + 4096) >> 13;
    }
    static inline void SoftBlackLimit(int32_t c[3]) {
        int32_t m = c[0] > c[1] ? c[0] : c[1];
        if (c[2] > m)
            m = c[2];
        int32_t o = 512 - (m >> 1);
        if (o < 32)
            o = 32;
        const int32_t knee = 512 - o;
        for (int i = 0; i < 3; i++)
            if (c[i] < knee) {
                int32_t w = c[i] + o + 512;
                c[i] = w < 0 ? -o : ((w * w) >> 11) - o;
            }
    }
};
