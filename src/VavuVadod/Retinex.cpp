// Pixel processor of the tone and colour stage.
#include "PixelProc.h"
#include <emmintrin.h>
#include <math.h>
#include <stdlib.h>
#include <algorithm>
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

namespace {

// The detail term of a pixel, (detail x k) >> 14, without overflow for any k.
inline int64_t DetailTerm(int16_t detail, int32_t k) { return ((int64_t)detail * k) >> 14; }

// Tone-table index of a working value plus its detail term. The tables read
// their upper half as values below black, so a sharpened highlight beyond
// 32767 is held there rather than wrapped into it (and a deep shadow at -32768).
inline uint16_t ToneIndex(int16_t work, int64_t d) {
    const int64_t a = work + d;
    return (uint16_t)(int16_t)(a > 32767 ? 32767 : a < -32768 ? -32768 : a);
}

// The straightforward form of one row, for matrices whose entries do not fit
// the 16-bit pairs of the fast form.
template <class Store>
void ProcessRowPlain(const int16_t* work, const int16_t* detail, int32_t w, int32_t k, const FToneLUTSet* tones,
                     const int32_t M[9], Store store) {
    const int16_t* tR = tones->Table(0);
    const int16_t* tG = tones->Table(1);
    const int16_t* tB = tones->Table(2);
    for (int32_t x = 0; x < w; x++, work += 3) {
        const int64_t d = DetailTerm(detail[x], k);
        int32_t t[3] = {tR[ToneIndex(work[0], d)], tG[ToneIndex(work[1], d)], tB[ToneIndex(work[2], d)]};
        int32_t c[3];
        FPixelProc2::ApplyMatrix(M, t, c);
        FPixelProc2::SoftBlackLimit(c);
        store(x, (uint16_t)c[0], (uint16_t)c[1], (uint16_t)c[2]);
    }
}

// With entries within +-16384 and table values within 16 bits, every sum of
// ApplyMatrix fits 32 bits in any order, so pairs of products may be summed
// by _mm_madd_epi16.
bool MatrixFitsPairs(const int32_t M[9]) {
    for (int i = 0; i < 9; i++)
        if (M[i] < -16384 || M[i] > 16384)
            return false;
    return true;
}

inline __m128i Max32(__m128i a, __m128i b) {
    const __m128i gt = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// SoftBlackLimit on four pixels (channels in c[0..2]), without branches.
// Below the knee w = c + o + 512 is under 1024, so its square is the
// _mm_madd_epi16 of its low 16 bits with themselves; elsewhere the value is
// not used.
inline void SoftBlackLimit4(__m128i c[3]) {
    const __m128i c512 = _mm_set1_epi32(512), c32 = _mm_set1_epi32(32), zero = _mm_setzero_si128();
    const __m128i m = Max32(c[0], Max32(c[1], c[2]));
    const __m128i o = Max32(_mm_sub_epi32(c512, _mm_srai_epi32(m, 1)), c32);
    const __m128i knee = _mm_sub_epi32(c512, o);
    const __m128i o512 = _mm_add_epi32(o, c512);
    for (int i = 0; i < 3; i++) {
        __m128i w = _mm_add_epi32(c[i], o512);
        w = _mm_and_si128(w, _mm_cmpgt_epi32(w, zero));
        const __m128i q = _mm_sub_epi32(_mm_srai_epi32(_mm_madd_epi16(w, w), 11), o);
        c[i] = Select(_mm_cmpgt_epi32(knee, c[i]), q, c[i]);
    }
}

// The same on eight pixels in 16-bit lanes, for channel values within 16
// bits: every intermediate below the knee stays in 16 bits (w < 1024, so
// w * w >> 11 is taken from the two halves of the square), and lanes above
// it may saturate freely, their results are not used.
inline void SoftBlackLimit8(__m128i c[3]) {
    const __m128i c512 = _mm_set1_epi16(512), c32 = _mm_set1_epi16(32), zero = _mm_setzero_si128();
    const __m128i m = _mm_max_epi16(c[0], _mm_max_epi16(c[1], c[2]));
    const __m128i o = _mm_max_epi16(_mm_sub_epi16(c512, _mm_srai_epi16(m, 1)), c32);
    const __m128i knee = _mm_sub_epi16(c512, o);
    const __m128i o512 = _mm_add_epi16(o, c512);
    for (int i = 0; i < 3; i++) {
        const __m128i w = _mm_max_epi16(_mm_adds_epi16(c[i], o512), zero);
        const __m128i sq = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(w, w), 5), _mm_srli_epi16(_mm_mullo_epi16(w, w), 11));
        c[i] = Select(_mm_cmpgt_epi16(knee, c[i]), _mm_sub_epi16(sq, o), c[i]);
    }
}

// Non-zero in the lanes of a and b (folded together) that are not within 16 bits.
inline __m128i Beyond16(__m128i a, __m128i b) {
    const __m128i bias = _mm_set1_epi32(32768);
    return _mm_or_si128(_mm_srai_epi32(_mm_add_epi32(a, bias), 16), _mm_srai_epi32(_mm_add_epi32(b, bias), 16));
}

// Low 16 bits of the four 32-bit lanes of a and of b, as eight lanes.
inline __m128i Low16(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

const int32_t kChunk = 256;   // pixels of a row handled together (a multiple of 8)

// (detail x k) >> 14 modulo 2^16 for eight pixels, with k = kh x 16384 + kl
// (0 <= kl < 16384): the product's floor splits into detail x kh plus the
// floor of detail x kl / 16384, taken from its high and low 16 bits.
inline __m128i DetailTerm8(__m128i detail, __m128i kh, __m128i kl) {
    const __m128i lo = _mm_mullo_epi16(detail, kl), hi = _mm_mulhi_epi16(detail, kl);
    return _mm_add_epi16(_mm_mullo_epi16(detail, kh), _mm_or_si128(_mm_slli_epi16(hi, 2), _mm_srli_epi16(lo, 14)));
}

// Whether every detail term of n pixels lies within 16 bits, so that its
// value modulo 2^16 (DetailTerm8) is the term itself.
bool DetailTermsFit16(const int16_t* detail, int32_t n, int32_t k) {
    if (k < -(1 << 20) || k > (1 << 20))
        return false;
    __m128i lo = _mm_setzero_si128(), hi = lo;
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(detail + x));
        lo = _mm_min_epi16(lo, v);
        hi = _mm_max_epi16(hi, v);
    }
    int16_t l[8], h[8];
    _mm_storeu_si128((__m128i*)l, lo);
    _mm_storeu_si128((__m128i*)h, hi);
    int32_t most = 0;
    for (int i = 0; i < 8; i++)
        most = std::max(most, std::max(-(int32_t)l[i], (int32_t)h[i]));
    for (; x < n; x++)
        most = std::max(most, std::abs((int32_t)detail[x]));
    // |detail x k| below 32767 x 16384 keeps (detail x k) >> 14 within -32767 .. 32767.
    return (int64_t)most * std::abs(k) < 32767ll * 16384;
}

// Tone values of n pixels into three planes, padded with zeros to a multiple
// of 8. Eight pixels at a time, the table indices (work + d, held to 16 bits
// by a saturating add) are made with the detail term repeated for the three
// values of each pixel; terms beyond 16 bits (only from extreme detail and
// sharpening) take the plain form.
void ToneLookups(const int16_t* work, const int16_t* detail, int32_t n, int32_t k, const FToneLUTSet* tones,
                 int16_t t[3][kChunk]) {
    const int16_t* tR = tones->Table(0);
    const int16_t* tG = tones->Table(1);
    const int16_t* tB = tones->Table(2);
    uint16_t idx[3 * 8];
    const int32_t kh = k >> 14, kl = k & 16383;
    const __m128i vkh = _mm_set1_epi16((int16_t)kh), vkl = _mm_set1_epi16((int16_t)kl);
    int32_t x = 0;
    const int32_t wide = DetailTermsFit16(detail, n, k) ? n : 0;
    for (; x + 8 <= wide; x += 8, work += 24) {
        const __m128i d = DetailTerm8(_mm_loadu_si128((const __m128i*)(detail + x)), vkh, vkl);
        // d0 d0 d0 d1 d1 d1 d2 d2 | d2 d3 d3 d3 d4 d4 d4 d5 | d5 d5 d6 d6 d6 d7 d7 d7
        const __m128i lowTwice = _mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128i highTwice = _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 2, 3, 2));
        const __m128i d0 = _mm_shufflelo_epi16(_mm_shufflehi_epi16(lowTwice, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(1, 0, 0, 0));
        const __m128i d1 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(d, _MM_SHUFFLE(3, 3, 3, 2)), _MM_SHUFFLE(1, 0, 0, 0));
        const __m128i d2 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(highTwice, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(3, 3, 3, 2));
        _mm_storeu_si128((__m128i*)idx, _mm_adds_epi16(_mm_loadu_si128((const __m128i*)work), d0));
        _mm_storeu_si128((__m128i*)(idx + 8), _mm_adds_epi16(_mm_loadu_si128((const __m128i*)(work + 8)), d1));
        _mm_storeu_si128((__m128i*)(idx + 16), _mm_adds_epi16(_mm_loadu_si128((const __m128i*)(work + 16)), d2));
        for (int j = 0; j < 8; j++) {
            t[0][x + j] = tR[idx[3 * j]];
            t[1][x + j] = tG[idx[3 * j + 1]];
            t[2][x + j] = tB[idx[3 * j + 2]];
        }
    }
    for (; x < n; x++, work += 3) {
        const int64_t d = DetailTerm(detail[x], k);
        t[0][x] = tR[ToneIndex(work[0], d)];
        t[1][x] = tG[ToneIndex(work[1], d)];
        t[2][x] = tB[ToneIndex(work[2], d)];
    }
    for (; x & 7; x++)
        t[0][x] = t[1][x] = t[2][x] = 0;
}

// ApplyMatrix and SoftBlackLimit on n pixels (a multiple of 8), giving the
// output-table indices (the low 16 bits of each channel).
void MatrixAndBlackLimit(const int16_t t[3][kChunk], int32_t n, const int32_t M[9], uint16_t idx[3][kChunk]) {
    __m128i P[3], Q[3];   // (M[3r], M[3r + 1]) and (M[3r + 2], 4096) as 16-bit pairs
    for (int r = 0; r < 3; r++) {
        P[r] = _mm_set1_epi32((int32_t)(((uint32_t)M[3 * r + 1] << 16) | ((uint32_t)M[3 * r] & 0xFFFF)));
        Q[r] = _mm_set1_epi32((int32_t)((4096u << 16) | ((uint32_t)M[3 * r + 2] & 0xFFFF)));
    }
    const __m128i one = _mm_set1_epi16(1);
    for (int32_t x = 0; x < n; x += 8) {
        const __m128i t0 = _mm_loadu_si128((const __m128i*)(t[0] + x));
        const __m128i t1 = _mm_loadu_si128((const __m128i*)(t[1] + x));
        const __m128i t2 = _mm_loadu_si128((const __m128i*)(t[2] + x));
        __m128i lo[3], hi[3];
        {
            const __m128i a = _mm_unpacklo_epi16(t0, t1), b = _mm_unpacklo_epi16(t2, one);
            for (int r = 0; r < 3; r++)
                lo[r] = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(a, P[r]), _mm_madd_epi16(b, Q[r])), 13);
        }
        {
            const __m128i a = _mm_unpackhi_epi16(t0, t1), b = _mm_unpackhi_epi16(t2, one);
            for (int r = 0; r < 3; r++)
                hi[r] = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(a, P[r]), _mm_madd_epi16(b, Q[r])), 13);
        }
        // Bright or moderate pixels keep their channels within 16 bits.
        const __m128i beyond = _mm_or_si128(Beyond16(lo[0], hi[0]), _mm_or_si128(Beyond16(lo[1], hi[1]), Beyond16(lo[2], hi[2])));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(beyond, _mm_setzero_si128())) == 0xFFFF) {
            __m128i c[3];
            for (int r = 0; r < 3; r++)
                c[r] = _mm_packs_epi32(lo[r], hi[r]);
            SoftBlackLimit8(c);
            for (int r = 0; r < 3; r++)
                _mm_storeu_si128((__m128i*)(idx[r] + x), c[r]);
        } else {
            SoftBlackLimit4(lo);
            SoftBlackLimit4(hi);
            for (int r = 0; r < 3; r++)
                _mm_storeu_si128((__m128i*)(idx[r] + x), Low16(lo[r], hi[r]));
        }
    }
}

// Output-table values of n pixels, stored B, G, R.
template <class T>
void StoreOutput(const uint16_t idx[3][kChunk], int32_t n, const uint16_t* lut, T* out) {
    const uint16_t *i0 = idx[0], *i1 = idx[1], *i2 = idx[2];
    for (int32_t j = 0; j < n; j++, out += 3) {
        const uint16_t b = lut[i2[j]], g = lut[i1[j]], r = lut[i0[j]];
        out[0] = (T)b;
        out[1] = (T)g;
        out[2] = (T)r;
    }
}

// One row: tone, matrix, soft black limit and output table.
template <class T>
void ProcessRow(const int16_t* work, const int16_t* detail, int32_t w, int32_t k, const FToneLUTSet* tones,
                const int32_t M[9], const uint16_t* lut, T* out) {
    if (!MatrixFitsPairs(M)) {
        ProcessRowPlain(work, detail, w, k, tones, M, [=](int32_t x, uint16_t i0, uint16_t i1, uint16_t i2) {
            T* o = out + (intptr_t)x * 3;
            o[0] = (T)lut[i2];
            o[1] = (T)lut[i1];
            o[2] = (T)lut[i0];
        });
        return;
    }
    int16_t t[3][kChunk];
    uint16_t idx[3][kChunk];
    for (int32_t x0 = 0; x0 < w; x0 += kChunk) {
        const int32_t n = std::min(kChunk, w - x0);
        ToneLookups(work + (intptr_t)x0 * 3, detail + x0, n, k, tones, t);
        MatrixAndBlackLimit(t, (n + 7) & ~7, M, idx);
        StoreOutput(idx, n, lut, out + (intptr_t)x0 * 3);
    }
}

}  // namespace

void FPixelProc2::ProcessRowRGB24(const int16_t* work, const int16_t* detail, int32_t w, int32_t k,
                                  const FToneLUTSet* tones, const int32_t M[9], const uint16_t* lut,
                                  uint8_t* out) {
    ProcessRow(work, detail, w, k, tones, M, lut, out);
}

void FPixelProc2::ProcessRowRGB48(const int16_t* work, const int16_t* detail, int32_t w, int32_t k,
                                  const FToneLUTSet* tones, const int32_t M[9], const uint16_t* lut,
                                  uint16_t* out) {
    ProcessRow(work, detail, w, k, tones, M, lut, out);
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
