// Pixel processor of the tone and colour stage.
#include "PixelProc.h"
#include <math.h>
#include <memory>
#include "ColorSpace.h"
#include "FException.h"
#include "FParallel.h"

void FPixelProc2::MatrixToFixed(int32_t out[9], const double m[9]) {
    for (int i = 0; i < 9; i++)
        out[i] = (int32_t)(m[i] * 8192.0 + 0.5);
}

int32_t FPixelProc2::SharpnessToFixed(double sharpness) {
    return (int32_t)((sharpness * 1.0 + 1.0) * 16384.0);
}

template <class Store>
static inline void ProcessRow(const int16_t* work, const int16_t* detail, int32_t w, int32_t k,
                              const FToneLUTSet* tones, const int32_t M[9], Store store) {
    const int16_t* tR = tones->Table(0);
    const int16_t* tG = tones->Table(1);
    const int16_t* tB = tones->Table(2);
    for (int32_t x = 0; x < w; x++, work += 3) {
        const int32_t d = (detail[x] * k) >> 14;
        int32_t t[3] = {tR[(uint16_t)(work[0] + d)], tG[(uint16_t)(work[1] + d)], tB[(uint16_t)(work[2] + d)]};
        int32_t c[3];
        FPixelProc2::ApplyMatrix(M, t, c);
        FPixelProc2::SoftBlackLimit(c);
        store(x, c);
    }
}

void FPixelProc2::ProcessRowRGB24(const int16_t* work, const int16_t* detail, int32_t w, int32_t k,
                                  const FToneLUTSet* tones, const int32_t M[9], const uint16_t* lut,
                                  uint8_t* out) {
    ProcessRow(work, detail, w, k, tones, M, [&](int32_t x, const int32_t* c) {
        uint8_t* o = out + (intptr_t)x * 3;
        o[0] = (uint8_t)lut[(uint16_t)c[2]];
        o[1] = (uint8_t)lut[(uint16_t)c[1]];
        o[2] = (uint8_t)lut[(uint16_t)c[0]];
    });
}

void FPixelProc2::ProcessRowRGB48(const int16_t* work, const int16_t* detail, int32_t w, int32_t k,
                                  const FToneLUTSet* tones, const int32_t M[9], const uint16_t* lut,
                                  uint16_t* out) {
    ProcessRow(work, detail, w, k, tones, M, [&](int32_t x, const int32_t* c) {
        uint16_t* o = out + (intptr_t)x * 3;
        o[0] = lut[(uint16_t)c[2]];
        o[1] = lut[(uint16_t)c[1]];
        o[2] = lut[(uint16_t)c[0]];
    });
}

bool FPixelProc2::ProcessToOutput(const FImageRGB16& work, const FImageGray16& detail, double sharpness,
                                  const FToneLUTSet* pGainLUT, const double matrix[9], const FLUT* outLUT,
                                  FImage* out, ProgressRange* progress) {
    const int type = out->GetPixelType();
    if (type != F_PIXEL_RGB24 && type != F_PIXEL_RGB48)
        throw FExceptionPixelProc2("FPixelProc2::ProcessToOutput: unknown output pixel type.");
    F_ASSERT_AT(pGainLUT != NULL, 862);
    F_ASSERT_AT(pGainLUT->GetSize() == 0x10000, 863);
    if (!outLUT || outLUT->GetSize() < 0x10000)
        throw FExceptionPixelProc2("FPixelProc2::ProcessToOutput: no output table.");
    int32_t M[9];
    MatrixToFixed(M, matrix);
    const int32_t k = SharpnessToFixed(sharpness);
    const uint16_t* lut = outLUT->GetTable();
    const int32_t w = work.GetWidth();
    return FRunRows(work.GetHeight(), progress, [&](int32_t i) {
        const int16_t* wr = work.Pixel(0, i);
        const int16_t* dr = detail.Line(i);
        if (type == F_PIXEL_RGB24)
            ProcessRowRGB24(wr, dr, w, k, pGainLUT, M, lut, out->Row(i));
        else
            ProcessRowRGB48(wr, dr, w, k, pGainLUT, M, lut, (uint16_t*)out->Row(i));
    });
}
