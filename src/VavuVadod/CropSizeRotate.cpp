#include "CropSizeRotate.h"
#include <emmintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>
#include "FException.h"
#include "FGlobalLUTs.h"
#include "FParallel.h"

static const double kPi = 3.14159;

// ---- Kernel ----

static void NormaliseKernel(FResampleKernel* k, double w[16][16][4][4]) {
    k->MaxAbsWeight = 0;
    k->MaxPhaseAbsSum = 0;
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) {
            double sum = 0;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    sum += w[i][j][r][c];
            if (!(sum > 0) || !isfinite(sum))
                throw FExceptionPixelProc2("CreateResampleKernel: degenerate kernel");
            int64_t abssum = 0;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++) {
                    double v = 65536.0 * w[i][j][r][c] / sum + 0.5;
                    if (!(fabs(v) < 1e9))
                        throw FExceptionPixelProc2("CreateResampleKernel: degenerate kernel");
                    int32_t q = (int32_t)v;
                    k->Weight[i][j][r][c] = q;
                    int32_t a = q < 0 ? -q : q;
                    abssum += a;
                    if (a > k->MaxAbsWeight)
                        k->MaxAbsWeight = a;
                }
            if (abssum > k->MaxPhaseAbsSum)
                k->MaxPhaseAbsSum = (int32_t)std::min<int64_t>(abssum, 0x7FFFFFFF);
        }
}

void CreateRadialSincKernel(FResampleKernel* k, double sx, double sy) {
    double d = (sx + sy) / 2.0;
    double cut = std::min(std::min((d + 1.0) * 0.43, 0.88), 0.86 * d);
    double win = std::min(pow(d, 0.25), 0.88) * 0.25;
    double p = std::min(std::max(1.6 * d, 0.7), 1.6);
    std::unique_ptr<double[]> store(new double[16 * 16 * 16]);
    double(*wt)[16][4][4] = reinterpret_cast<double(*)[16][4][4]>(store.get());
    for (int i = 0; i < 16; i++) {
        double fy = (15.5 - i) / 16.0;
        for (int j = 0; j < 16; j++) {
            double fx = (15.5 - j) / 16.0;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++) {
                    double dy = r - 2 + fy, dx = c - 2 + fx;
                    double rho = kPi * sqrt(dx * dx + dy * dy);
                    double cw = cos(rho * win);
                    wt[i][j][r][c] = sin(rho * cut) / (rho * cut) * pow(cw > 0 ? cw : 0.0, p);
                }
        }
    }
    NormaliseKernel(k, wt);
}

static double SeparableTap(double t, double a) {
    double cut = std::min(0.94 * a, 1.0);
    double win = std::min(pow(a, 0.25), 0.9);
    double p = std::min(2.0 * a, 2.0);
    double x = kPi * t * cut;
    double cw = cos(kPi * t * win * 0.25);
    return sin(x) / x * pow(cw > 0 ? cw : 0.0, p);
}

void CreateSeparableSincKernel(FResampleKernel* k, double sx, double sy) {
    if (sx < sy) {
        sx = std::min(sx, 0.8);
        sy = std::min(sy, 1.1);
    } else {
        sy = std::min(sy, 0.8);
        sx = std::min(sx, 1.1);
    }
    std::unique_ptr<double[]> store(new double[16 * 16 * 16]);
    double(*wt)[16][4][4] = reinterpret_cast<double(*)[16][4][4]>(store.get());
    for (int i = 0; i < 16; i++) {
        double fy = (15.5 - i) / 16.0;
        for (int j = 0; j < 16; j++) {
            double fx = (15.5 - j) / 16.0;
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    wt[i][j][r][c] = SeparableTap(r - 2 + fy, sy) * SeparableTap(c - 2 + fx, sx);
        }
    }
    NormaliseKernel(k, wt);
}

FResampleKernel* CreateResampleKernel(double sx, double sy) {
    std::unique_ptr<FResampleKernel> k(new FResampleKernel);
    double ratio = sx / sy;
    if (ratio > 0.9 && ratio < 1.1)
        CreateRadialSincKernel(k.get(), sx, sy);
    else
        CreateSeparableSincKernel(k.get(), sx, sy);
    return k.release();
}

// Samples index the forward table by their 16-bit pattern, which covers
// -4096 .. -1 (0xF000 ..) and 0 .. 61439 (.. 0xEFFF): overshoot next to bright
// areas keeps its value up to 61439 and is held there; below -4096 the
// pattern would wrap into the bright half, so it is held at -4096.
static const int32_t kSampleMin = -4096, kSampleMax = 61439;
// Samples less this bias fill the signed 16-bit range exactly, so a saturating
// pack of the biased sums holds them to the table's range.
static const int32_t kSampleBias = 28672;
static_assert(kSampleMin - kSampleBias == -32768 && kSampleMax - kSampleBias == 32767, "bias of the sample range");

static inline int32_t HoldSample(int64_t v) {
    return (int32_t)(v > kSampleMax ? kSampleMax : v < kSampleMin ? kSampleMin : v);
}

void InterpolatePixel(const FImageRGB16& src, int32_t x16, int32_t y16, const FResampleKernel& kernel,
                      int32_t out[3]) {
    const int32_t* w = &kernel.Weight[y16 & 15][x16 & 15][0][0];
    int64_t r = 0, g = 0, b = 0;
    const int32_t x0 = (x16 >> 4) - 1, y0 = (y16 >> 4) - 1;
    for (int k = 0; k < 4; k++) {
        const int16_t* p = src.Pixel(x0, y0 + k);
        for (int m = 0; m < 4; m++, p += 3) {
            int64_t t = w[k * 4 + m];
            r += p[0] * t;
            g += p[1] * t;
            b += p[2] * t;
        }
    }
    out[0] = HoldSample(r >> 16);
    out[1] = HoldSample(g >> 16);
    out[2] = HoldSample(b >> 16);
}

// The same sums with SSE2 in 32-bit lanes, for source areas whose values
// cannot make them overflow: rows are taken in pairs and interleaved, so that
// one multiply-add gives a tap pair of a channel. Weights are split into a
// low signed 16-bit part and a high part (w = hi x 65536 + lo); the lanes wrap
// modulo 2^32, and since the true sum fits in 32 bits the result is exact.
// High parts are needed where a tap carries more than half of the weight,
// which for these kernels happens at the four centre taps (rows and columns
// 1 and 2) alone: they are taken from rows 1 and 2 interleaved, pixels 1 and
// 2, in lanes R1 G1 B1 R2 and G2 B2. A kernel with high parts elsewhere has
// no usable lanes (Usable false) and is summed in 64 bits.
//
// Column form, for runs of output pixels of one phase a source pixel apart:
// each tap column's weights of rows (0, 1) and (2, 3) as pairs, and the high
// parts of rows (1, 2) of columns 1 and 2.
struct FKernelLanes {
    int16_t Lo[256][2][3][8];
    int16_t CentreHi[256][2][8];
    int16_t Column[256][4][2][8];
    int16_t ColumnHi[256][2][8];
    int HiMode;   // kNoHi or kCentreHi
    bool Usable;
};
enum { kNoHi, kCentreHi };
// Neither heap blocks nor thread stacks are taken to be 16-byte aligned here.
static inline __m128i LoadLanes(const int16_t* p) { return _mm_loadu_si128((const __m128i*)p); }

static void BuildKernelLanes(const FResampleKernel& k, FKernelLanes* lanes) {
    bool hasHi = false, outsideCentre = false;
    for (int ph = 0; ph < 256; ph++) {
        const int32_t(*w)[4] = k.Weight[ph >> 4][ph & 15];
        for (int q = 0; q < 2; q++) {
            // Tap (row, column) of each 16-bit lane, rows 2q and 2q + 1 alternating.
            static const int kColumn[3][4] = {{0, 0, 0, 1}, {1, 1, 2, 2}, {2, 3, 3, 3}};
            for (int v = 0; v < 3; v++) {
                int16_t* lo = lanes->Lo[ph][q][v];
                for (int lane = 0; lane < 4; lane++)
                    for (int r = 0; r < 2; r++)
                        lo[lane * 2 + r] = (int16_t)(uint16_t)(w[2 * q + r][kColumn[v][lane]] & 0xFFFF);
            }
        }
        auto high = [&](int r, int c) { return (int16_t)((w[r][c] - (int16_t)(uint16_t)(w[r][c] & 0xFFFF)) >> 16); };
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                if (high(r, c)) {
                    hasHi = true;
                    if (r == 0 || r == 3 || c == 0 || c == 3)
                        outsideCentre = true;
                }
            }
        auto low = [&](int r, int c) { return (int16_t)(uint16_t)(w[r][c] & 0xFFFF); };
        for (int c = 0; c < 4; c++)
            for (int lane = 0; lane < 4; lane++) {
                lanes->Column[ph][c][0][2 * lane] = low(0, c);
                lanes->Column[ph][c][0][2 * lane + 1] = low(1, c);
                lanes->Column[ph][c][1][2 * lane] = low(2, c);
                lanes->Column[ph][c][1][2 * lane + 1] = low(3, c);
                if (c == 1 || c == 2) {
                    lanes->ColumnHi[ph][c - 1][2 * lane] = high(1, c);
                    lanes->ColumnHi[ph][c - 1][2 * lane + 1] = high(2, c);
                }
            }
        int16_t* u = lanes->CentreHi[ph][0];
        int16_t* v = lanes->CentreHi[ph][1];
        for (int lane = 0; lane < 4; lane++) {
            const int c = lane < 3 ? 1 : 2;   // R1 G1 B1 R2
            u[2 * lane] = high(1, c);
            u[2 * lane + 1] = high(2, c);
            const bool used = lane < 2;        // G2 B2
            v[2 * lane] = used ? high(1, 2) : 0;
            v[2 * lane + 1] = used ? high(2, 2) : 0;
        }
    }
    lanes->HiMode = hasHi ? kCentreHi : kNoHi;
    lanes->Usable = !outsideCentre;
}

template <int HiMode>
static inline __m128i InterpolateLanes(const int16_t* p, intptr_t strideElems, const FKernelLanes& L, int phase) {
    __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0;
    for (int q = 0; q < 2; q++) {
        const int16_t* r0 = p + 2 * q * strideElems;
        const int16_t* r1 = r0 + strideElems;
        __m128i x = _mm_loadu_si128((const __m128i*)r0), y = _mm_loadu_si128((const __m128i*)r1);
        __m128i v0 = _mm_unpacklo_epi16(x, y), v1 = _mm_unpackhi_epi16(x, y);
        __m128i v2 = _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)(r0 + 8)),
                                        _mm_loadl_epi64((const __m128i*)(r1 + 8)));
        a0 = _mm_add_epi32(a0, _mm_madd_epi16(v0, LoadLanes(L.Lo[phase][q][0])));
        a1 = _mm_add_epi32(a1, _mm_madd_epi16(v1, LoadLanes(L.Lo[phase][q][1])));
        a2 = _mm_add_epi32(a2, _mm_madd_epi16(v2, LoadLanes(L.Lo[phase][q][2])));
    }
    if (HiMode == kCentreHi) {
        // The lanes R1 G1 B1 R2 and G2 B2 fall on those of a0 and a1.
        const __m128i x = _mm_loadu_si128((const __m128i*)(p + strideElems + 3));
        const __m128i y = _mm_loadu_si128((const __m128i*)(p + 2 * strideElems + 3));
        a0 = _mm_add_epi32(a0, _mm_slli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), LoadLanes(L.CentreHi[phase][0])), 16));
        a1 = _mm_add_epi32(a1, _mm_slli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), LoadLanes(L.CentreHi[phase][1])), 16));
    }
    // a0 = [R0 G0 B0 R1], a1 = [G1 B1 R2 G2], a2 = [B2 R3 G3 B3]: gather the
    // four taps of each channel into lanes 0, 1, 2.
    __m128i y = _mm_or_si128(_mm_srli_si128(a0, 12), _mm_slli_si128(a1, 4));   // R1 G1 B1 R2
    __m128i z = _mm_or_si128(_mm_srli_si128(a1, 8), _mm_slli_si128(a2, 8));    // R2 G2 B2 R3
    __m128i w = _mm_srli_si128(a2, 4);                                          // R3 G3 B3 -
    __m128i sum = _mm_add_epi32(_mm_add_epi32(a0, y), _mm_add_epi32(z, w));
    const __m128i held = _mm_sub_epi32(_mm_srai_epi32(sum, 16), _mm_set1_epi32(kSampleBias));
    return _mm_packs_epi32(held, held);
}

// Longest run made in column form at once, and the shortest worth it.
static const int32_t kRunMax = 128, kRunMin = 8;

// Scratch of InterpolateRun.
struct FRunScratch {
    int32_t V[4][3 * kRunMax + 32];   // column sums per source element
    int16_t S[3 * kRunMax + 8];       // the run's samples, less kSampleBias
};

// The samples of L output pixels of one phase whose windows start at source
// pixels p, p + 1, ..., p + L - 1 (rows p, p + stride, ...), into S (3 L
// values). Each tap column is summed down the rows for every source element
// of the run, then the four columns are added with their shifts: the same
// sums modulo 2^32 as InterpolateLanes, in another order.
template <int HiMode>
static void InterpolateRun(const int16_t* p, intptr_t strideElems, const FKernelLanes& KL, int phase, int32_t L,
                           FRunScratch* scratch) {
    const int32_t need = 3 * (L + 3);                 // source elements the run reads
    const int32_t made = ((3 * L + 7) & ~7) + 16;     // column sums made; those past need are not used
    const int32_t direct = need & ~7;                 // elements read in place, eight at a time
    int16_t stage[4][32];                             // the rest, padded with zeros
    for (int k = 0; k < 4; k++) {
        const int16_t* row = p + k * strideElems;
        int32_t e = 0;
        for (; e < need - direct; e++)
            stage[k][e] = row[direct + e];
        for (; e < 32; e++)
            stage[k][e] = 0;
    }
    const int16_t(*col)[2][8] = KL.Column[phase];
    const int16_t(*colHi)[8] = KL.ColumnHi[phase];
    int32_t(*V)[3 * kRunMax + 32] = scratch->V;
    for (int32_t e = 0; e < made; e += 8) {
        __m128i r[4];
        for (int k = 0; k < 4; k++)
            r[k] = _mm_loadu_si128((const __m128i*)(e < direct ? p + k * strideElems + e : stage[k] + (e - direct)));
        for (int half = 0; half < 2; half++) {
            const __m128i u01 = half ? _mm_unpackhi_epi16(r[0], r[1]) : _mm_unpacklo_epi16(r[0], r[1]);
            const __m128i u23 = half ? _mm_unpackhi_epi16(r[2], r[3]) : _mm_unpacklo_epi16(r[2], r[3]);
            for (int c = 0; c < 4; c++) {
                __m128i v = _mm_add_epi32(_mm_madd_epi16(u01, LoadLanes(col[c][0])), _mm_madd_epi16(u23, LoadLanes(col[c][1])));
                if (HiMode == kCentreHi && (c == 1 || c == 2)) {
                    const __m128i u12 = half ? _mm_unpackhi_epi16(r[1], r[2]) : _mm_unpacklo_epi16(r[1], r[2]);
                    v = _mm_add_epi32(v, _mm_slli_epi32(_mm_madd_epi16(u12, LoadLanes(colHi[c - 1])), 16));
                }
                _mm_storeu_si128((__m128i*)(V[c] + e + 4 * half), v);
            }
        }
    }
    for (int32_t e = 0; e < 3 * L; e += 8) {
        __m128i sum[2];
        for (int half = 0; half < 2; half++) {
            const int32_t i = e + 4 * half;
            sum[half] = _mm_srai_epi32(
                _mm_add_epi32(_mm_add_epi32(_mm_loadu_si128((const __m128i*)(V[0] + i)), _mm_loadu_si128((const __m128i*)(V[1] + i + 3))),
                              _mm_add_epi32(_mm_loadu_si128((const __m128i*)(V[2] + i + 6)), _mm_loadu_si128((const __m128i*)(V[3] + i + 9)))),
                16);
            sum[half] = _mm_sub_epi32(sum[half], _mm_set1_epi32(kSampleBias));
        }
        _mm_storeu_si128((__m128i*)(scratch->S + e), _mm_packs_epi32(sum[0], sum[1]));
    }
}

// Luminance of held samples, itself within their range (the weights sum to
// less than 1), as the 16-bit pattern that indexes the forward table.
static inline int16_t LumaIndex(int32_t r, int32_t g, int32_t b) {
    return (int16_t)((9011 * g + 5734 * r + 1638 * b + 8192) >> 14);
}

// One line of output pixels on the fast path: positions X, X + dx, ... along
// one source row band (rowBase: its top row, null when it is outside the
// picture), each written at out + k * outStep and luma + k * lumaStep.
template <int HiMode>
static void SampleLine(const FKernelLanes& KL, const int16_t* rowBase, intptr_t strideElems, int phaseY,
                       int32_t X, int32_t dx, int32_t limX, int32_t n, const int16_t* F, int16_t* out,
                       intptr_t outStep, int16_t* luma, intptr_t lumaStep, FRunScratch* scratch) {
    // X moves one way, so the positions inside the picture are one run [c0, c1).
    auto inside = [&](int32_t c) {
        const int32_t x = X + c * dx;
        return x > 0x1FFFF && (x >> 12) < limX;
    };
    int32_t c0 = 0, c1 = 0;
    if (rowBase) {
        while (c0 < n && !inside(c0))
            c0++;
        c1 = n;
        while (c1 > c0 && !inside(c1 - 1))
            c1--;
    }
    // Positions outside sample as (8000, 0, 0).
    const int16_t o0 = F[8000], o1 = F[0], ol = F[(uint16_t)LumaIndex(8000, 0, 0)];
    auto outside = [&](int32_t from, int32_t to) {
        for (int32_t c = from; c < to; c++) {
            int16_t* o = out + c * outStep;
            o[0] = o0;
            o[1] = o[2] = o1;
            luma[c * lumaStep] = ol;
        }
    };
    outside(0, c0);
    auto emit = [&](int32_t r, int32_t g, int32_t b, int16_t* o, int16_t* l) {
        o[0] = F[(uint16_t)r];
        o[1] = F[(uint16_t)g];
        o[2] = F[(uint16_t)b];
        *l = F[(uint16_t)LumaIndex(r, g, b)];
    };
    // Steps of about one source pixel give runs of one phase, a pixel apart:
    // with x = (x16 << 12) + f, the run goes on while 0 <= f + k (dx - 16 x 4096) < 4096.
    const int32_t step16 = dx >= 0 ? 16 : -16;
    const int32_t drift = dx - step16 * 4096;
    const bool runs = drift > -4096 && drift < 4096;
    int16_t* o = out + c0 * outStep;
    int16_t* l = luma + c0 * lumaStep;
    int32_t x = X + c0 * dx;
    for (int32_t c = c0; c < c1;) {
        const int32_t x16 = x >> 12;
        int32_t L = 1;
        if (runs) {
            const int32_t f = x & 4095;
            const int32_t more = drift == 0 ? kRunMax : drift < 0 ? f / -drift : (4095 - f) / drift;
            L = std::min(std::min(more, kRunMax - 1) + 1, c1 - c);
        }
        if (L >= kRunMin) {
            // Source windows from the run's leftmost pixel on.
            const int32_t first = (dx >= 0 ? x16 : x16 + (L - 1) * step16) >> 4;
            InterpolateRun<HiMode>(rowBase + (first - 1) * 3, strideElems, KL, phaseY | (x16 & 15), L, scratch);
            for (int32_t k = 0; k < L; k++, o += outStep, l += lumaStep) {
                const int16_t* v = scratch->S + 3 * (dx >= 0 ? k : L - 1 - k);
                emit(v[0] + kSampleBias, v[1] + kSampleBias, v[2] + kSampleBias, o, l);
            }
        } else {
            for (int32_t k = 0; k < L; k++, o += outStep, l += lumaStep) {
                const int32_t xk16 = (x + k * dx) >> 12;
                const int16_t* pk = rowBase + ((xk16 >> 4) - 1) * 3;
                const __m128i v = InterpolateLanes<HiMode>(pk, strideElems, KL, phaseY | (xk16 & 15));
                emit((int16_t)_mm_extract_epi16(v, 0) + kSampleBias, (int16_t)_mm_extract_epi16(v, 1) + kSampleBias,
                     (int16_t)_mm_extract_epi16(v, 2) + kSampleBias, o, l);
            }
        }
        c += L;
        x += L * dx;
    }
    outside(c1, n);
}

FGeometryWalk::FGeometryWalk(const FImageRGB16& src, const FRect32& sr, int32_t w, int32_t h, int32_t SW,
                             int32_t SH, const FRect32& win, int32_t rotation, const FLUT* forward)
    : m_Src(src), m_W(w), m_H(h), m_OutW(win.Right - win.Left), m_OutH(win.Bottom - win.Top), m_Win(win),
      m_Turned(false), m_Copy(false), m_Answer(1.0), m_F(forward->GetSignedTable()), m_TilesX(0),
      m_TilesY(0) {
    if ((uint32_t)rotation % 90 != 0)
        throw FExceptionPixelProc2("CropSizeRotateMore: rotation is not multiple of 90 degrees.");
    const int32_t r = rotation % 360;
    if (r != 0 && r != 90 && r != 180 && r != 270)
        throw FExceptionPixelProc2("CropSizeRotateMore: rotation not 0,90,180, or 270");

    const int32_t RW = sr.Right - sr.Left, RH = sr.Bottom - sr.Top;
    const bool turned = (r == 90 || r == 270);
    const bool identity = turned ? (SH == RW && SW == RH) : (SW == RW && SH == RH);
    if (RW < 1 || RH < 1 || (!identity && (RW < 2 || RH < 2)))
        throw FExceptionPixelProc2("CropSizeRotateMore: source smaller than the kernel");
    double scaleX = 1.0, scaleY = 1.0, answer = 1.0;
    if (!identity) {
        if (turned) {
            scaleX = (double)SH / (RW - 1);
            scaleY = (double)SW / (RH - 1);
            answer = (double)SH / w;
        } else {
            scaleX = (double)SW / (RW - 1);
            scaleY = (double)SH / (RH - 1);
            answer = (double)SW / w;
        }
    }
    const int64_t stepX = (int64_t)(65536.0 / scaleX), stepY = (int64_t)(65536.0 / scaleY);
    const int64_t half = identity ? 0 : 0x8000;
    const int64_t L = sr.Left, T = sr.Top, R = sr.Right, B = sr.Bottom;
    int64_t X0, dXc, dXr, Y0, dYc, dYr;
    switch (r) {
    case 0:
        X0 = L * 65536 + half; dXc = stepX; dXr = 0;
        Y0 = T * 65536 + half; dYc = 0; dYr = stepY;
        break;
    case 90:
        X0 = L * 65536 + half; dXc = 0; dXr = stepX;
        Y0 = B * 65536 - half - 65536; dYc = -stepY; dYr = 0;
        break;
    case 180:
        X0 = R * 65536 - half - 65536; dXc = -stepX; dXr = 0;
        Y0 = B * 65536 - half - 65536; dYc = 0; dYr = -stepY;
        break;
    default:
        X0 = R * 65536 - half - 65536; dXc = 0; dXr = -stepX;
        Y0 = T * 65536 + half; dYc = stepY; dYr = 0;
        break;
    }
    m_Turned = turned;
    m_Copy = (scaleX == 1.0 && scaleY == 1.0);
    m_Answer = answer;
    m_X0 = X0; m_dXc = dXc; m_dXr = dXr;
    m_Y0 = Y0; m_dYc = dYc; m_dYr = dYr;

    if (m_Copy) {
        // Every position must be a pixel of the source; the walk is linear, so
        // the corners of the window decide.
        for (int cy = 0; cy < 2; cy++)
            for (int cx = 0; cx < 2; cx++) {
                int64_t c = cx ? win.Right - 1 : win.Left, rr = cy ? win.Bottom - 1 : win.Top;
                int64_t X = (X0 + c * dXc + rr * dXr) >> 16, Y = (Y0 + c * dYc + rr * dYr) >> 16;
                if (X < 0 || Y < 0 || X >= w || Y >= h)
                    throw FExceptionPixelProc2("CropSizeRotateMore: window outside the picture");
            }
    } else {
        m_Kernel.reset(CreateResampleKernel(scaleX, scaleY));
        m_Lanes.reset(new FKernelLanes);
        BuildKernelLanes(*m_Kernel, m_Lanes.get());
        m_TilesX = (w + kTile - 1) / kTile;
        m_TilesY = (h + kTile - 1) / kTile;
        m_TileMax.reset(new std::atomic<int32_t>[(size_t)m_TilesX * m_TilesY]);
        m_TileRowFound.reset(new std::atomic<uint8_t>[m_TilesY]);
        for (int32_t ty = 0; ty < m_TilesY; ty++)
            m_TileRowFound[ty].store(0, std::memory_order_relaxed);
    }
}

void FGeometryWalk::FindTileMaxima(int32_t ty) const {
    const int32_t n = m_W * 3;
    // Per tile: the smallest and largest values in eight lanes, and of the values after them.
    std::vector<int16_t> lo((size_t)m_TilesX * 8, 0), hi((size_t)m_TilesX * 8, 0);
    std::vector<int32_t> rest((size_t)m_TilesX * 2, 0);
    for (int32_t y = ty * kTile; y < std::min((ty + 1) * kTile, m_H); y++) {
        const int16_t* p = m_Src.Pixel(0, y);
        for (int32_t tx = 0; tx < m_TilesX; tx++) {
            const int32_t e1 = std::min((tx + 1) * kTile * 3, n);
            __m128i l = _mm_loadu_si128((const __m128i*)&lo[(size_t)tx * 8]);
            __m128i h = _mm_loadu_si128((const __m128i*)&hi[(size_t)tx * 8]);
            int32_t e = tx * kTile * 3;
            for (; e + 8 <= e1; e += 8) {
                const __m128i v = _mm_loadu_si128((const __m128i*)(p + e));
                l = _mm_min_epi16(l, v);
                h = _mm_max_epi16(h, v);
            }
            _mm_storeu_si128((__m128i*)&lo[(size_t)tx * 8], l);
            _mm_storeu_si128((__m128i*)&hi[(size_t)tx * 8], h);
            for (; e < e1; e++) {
                rest[2 * tx] = std::min<int32_t>(rest[2 * tx], p[e]);
                rest[2 * tx + 1] = std::max<int32_t>(rest[2 * tx + 1], p[e]);
            }
        }
    }
    for (int32_t tx = 0; tx < m_TilesX; tx++) {
        int32_t l = rest[2 * tx], h = rest[2 * tx + 1];
        for (int i = 0; i < 8; i++) {
            l = std::min<int32_t>(l, lo[(size_t)tx * 8 + i]);
            h = std::max<int32_t>(h, hi[(size_t)tx * 8 + i]);
        }
        m_TileMax[(size_t)ty * m_TilesX + tx].store(std::max(-l, h), std::memory_order_relaxed);
    }
    m_TileRowFound[ty].store(1, std::memory_order_release);
}

FGeometryWalk::~FGeometryWalk() {}

// Whether the source area that window rows [first, end) read keeps every
// 32-bit sum exact.
bool FGeometryWalk::SafeFor32BitSums(int32_t first, int32_t end) const {
    int64_t xs[4], ys[4];
    const int64_t cs[2] = {m_Win.Left, m_Win.Right - 1};
    const int64_t rs[2] = {(int64_t)m_Win.Top + first, (int64_t)m_Win.Top + end - 1};
    for (int k = 0; k < 4; k++) {
        xs[k] = (m_X0 + cs[k & 1] * m_dXc + rs[k >> 1] * m_dXr) >> 16;
        ys[k] = (m_Y0 + cs[k & 1] * m_dYc + rs[k >> 1] * m_dYr) >> 16;
    }
    int64_t xa = std::max<int64_t>(*std::min_element(xs, xs + 4) - 1, 0);
    int64_t xb = std::min<int64_t>(*std::max_element(xs, xs + 4) + 3, m_W);
    int64_t ya = std::max<int64_t>(*std::min_element(ys, ys + 4) - 1, 0);
    int64_t yb = std::min<int64_t>(*std::max_element(ys, ys + 4) + 3, m_H);
    // The tiles the area touches bound its values.
    int32_t vmax = 0;
    if (xa < xb && ya < yb)
        for (int32_t ty = (int32_t)(ya / kTile); ty <= (int32_t)((yb - 1) / kTile); ty++) {
            if (!m_TileRowFound[ty].load(std::memory_order_acquire))
                FindTileMaxima(ty);
            const std::atomic<int32_t>* row = &m_TileMax[(size_t)ty * m_TilesX];
            for (int64_t tx = xa / kTile; tx <= (xb - 1) / kTile; tx++)
                vmax = std::max(vmax, row[tx].load(std::memory_order_relaxed));
        }
    return (int64_t)vmax * m_Kernel->MaxPhaseAbsSum < 0x7FFFFFFFll;
}

void FGeometryWalk::MakeRows(int32_t first, int32_t end, int16_t* work, intptr_t workStride, int16_t* luma,
                             intptr_t lumaStride) const {
    if (first >= end)
        return;
    const FImageRGB16& src = m_Src;
    const int16_t* F = m_F;
    const bool copy = m_Copy;
    const int32_t outW = m_OutW;
    const int64_t lim16x = 16ll * m_W - 32, lim16y = 16ll * m_H - 32;
    const intptr_t strideElems = src.GetStride() / 2;
    const FResampleKernel* K = m_Kernel.get();
    const FKernelLanes* KL = m_Lanes.get();
    const int64_t X0 = m_X0, dXc = m_dXc, dXr = m_dXr, Y0 = m_Y0, dYc = m_dYc, dYr = m_dYr;
    const bool fast32 = !copy && KL->Usable && SafeFor32BitSums(first, end);

    if (fast32 && m_W < 32000 && m_H < 32000) {
        // Positions fit in 32 bits; each line of the walk keeps one source
        // row band: an output row when upright, an output column when turned
        // (so that the source is still read along its rows).
        const int32_t limX = (int32_t)lim16x;
        std::unique_ptr<FRunScratch> scratch(new FRunScratch);
        auto line = [&](int64_t X, int64_t Y, int32_t dx, int32_t n, int16_t* out, intptr_t outStep,
                        int16_t* lu, intptr_t luStep) {
            const int64_t y16 = Y >> 12;
            const bool rowInside = Y > 0x1FFFF && y16 < lim16y;
            const int16_t* rowBase = rowInside ? src.Pixel(0, (int32_t)(y16 >> 4) - 1) : nullptr;
            const int phaseY = (int)((y16 & 15) << 4);
            if (KL->HiMode == kNoHi)
                SampleLine<kNoHi>(*KL, rowBase, strideElems, phaseY, (int32_t)X, dx, limX, n, F, out, outStep, lu, luStep,
                                  scratch.get());
            else
                SampleLine<kCentreHi>(*KL, rowBase, strideElems, phaseY, (int32_t)X, dx, limX, n, F, out, outStep, lu,
                                      luStep, scratch.get());
        };
        if (!m_Turned) {
            for (int32_t i = first; i < end; i++) {
                const int64_t ro = (int64_t)m_Win.Top + i;
                line(X0 + (int64_t)m_Win.Left * dXc + ro * dXr, Y0 + (int64_t)m_Win.Left * dYc + ro * dYr,
                     (int32_t)dXc, outW, work + (i - first) * workStride, 3, luma + (i - first) * lumaStride, 1);
            }
        } else {
            const int64_t ro = (int64_t)m_Win.Top + first;
            const int32_t n = end - first;
            // Each column reads a short run of four source rows, a row on from
            // the last column's: fetch the row that a column ahead adds.
            const int64_t xa = std::min(X0 + ro * dXr, X0 + (ro + n - 1) * dXr) >> 16;
            const int64_t xb = std::max(X0 + ro * dXr, X0 + (ro + n - 1) * dXr) >> 16;
            const int32_t pa = (int32_t)std::max<int64_t>(xa - 1, 0), pb = (int32_t)std::min<int64_t>(xb + 3, m_W);
            const int32_t ahead = 4, added = dYc < 0 ? 0 : 3;
            for (int32_t c = 0; c < outW; c++) {
                const int64_t co = (int64_t)m_Win.Left + c;
                const int64_t yf = ((Y0 + (co + ahead) * dYc) >> 16) - 1 + added;
                if (yf >= 0 && yf < m_H && pa < pb) {
                    const char* p0 = (const char*)src.Pixel(pa, (int32_t)yf);
                    const char* p1 = (const char*)src.Pixel(pb, (int32_t)yf);
                    for (; p0 < p1; p0 += 64)
                        _mm_prefetch(p0, _MM_HINT_T0);
                    _mm_prefetch(p1 - 1, _MM_HINT_T0);
                }
                line(X0 + co * dXc + ro * dXr, Y0 + co * dYc + ro * dYr, (int32_t)dXr, n, work + c * 3,
                     workStride, luma + c, lumaStride);
            }
        }
        return;
    }

    // One output pixel at source position (X, Y) in 16.16.
    auto pixel = [&](int64_t X, int64_t Y, int16_t* out, int16_t* lu) {
        int32_t s[3];
        if (copy) {
            const int16_t* p = src.Pixel((int32_t)(X >> 16), (int32_t)(Y >> 16));
            for (int c = 0; c < 3; c++)
                s[c] = HoldSample(p[c]);
        } else {
            const int64_t x16 = X >> 12, y16 = Y >> 12;
            if (X > 0x1FFFF && Y > 0x1FFFF && x16 < lim16x && y16 < lim16y) {
                const int phase = (int)(((y16 & 15) << 4) | (x16 & 15));
                if (fast32) {
                    const int16_t* p = src.Pixel((int32_t)(x16 >> 4) - 1, (int32_t)(y16 >> 4) - 1);
                    __m128i v = KL->HiMode == kNoHi ? InterpolateLanes<kNoHi>(p, strideElems, *KL, phase)
                                                    : InterpolateLanes<kCentreHi>(p, strideElems, *KL, phase);
                    s[0] = (int16_t)_mm_extract_epi16(v, 0) + kSampleBias;
                    s[1] = (int16_t)_mm_extract_epi16(v, 1) + kSampleBias;
                    s[2] = (int16_t)_mm_extract_epi16(v, 2) + kSampleBias;
                } else {
                    InterpolatePixel(src, (int32_t)x16, (int32_t)y16, *K, s);
                }
            } else {
                s[0] = 8000; s[1] = 0; s[2] = 0;
            }
        }
        out[0] = F[(uint16_t)s[0]];
        out[1] = F[(uint16_t)s[1]];
        out[2] = F[(uint16_t)s[2]];
        *lu = F[(uint16_t)LumaIndex(s[0], s[1], s[2])];
    };
    if (!m_Turned) {
        for (int32_t i = first; i < end; i++) {
            const int64_t ro = (int64_t)m_Win.Top + i;
            int64_t X = X0 + (int64_t)m_Win.Left * dXc + ro * dXr;
            int64_t Y = Y0 + (int64_t)m_Win.Left * dYc + ro * dYr;
            int16_t* out = work + (i - first) * workStride;
            int16_t* lu = luma + (i - first) * lumaStride;
            for (int32_t c = 0; c < outW; c++, X += dXc, Y += dYc, out += 3)
                pixel(X, Y, out, lu + c);
        }
    } else {
        for (int32_t c = 0; c < outW; c++) {
            const int64_t co = (int64_t)m_Win.Left + c;
            int64_t X = X0 + co * dXc + ((int64_t)m_Win.Top + first) * dXr;
            int64_t Y = Y0 + co * dYc + ((int64_t)m_Win.Top + first) * dYr;
            for (int32_t i = first; i < end; i++, X += dXr, Y += dYr)
                pixel(X, Y, work + (i - first) * workStride + c * 3, luma + (i - first) * lumaStride + c);
        }
    }
}

double CropSizeRotateMore(const FImageRGB16& src, const FRect32& sr, int32_t w, int32_t h,
                          int32_t SW, int32_t SH, const FRect32& win, int32_t rotation,
                          const FLUT* forward, FImageRGB16* outWork, FImageGray16* outLuma,
                          ProgressRange* progress) {
    FGeometryWalk walk(src, sr, w, h, SW, SH, win, rotation, forward);
    // Bands of output rows; turned pictures walk a band column by column.
    const int32_t bandRows = walk.Turned() ? 32 : 8;
    const intptr_t workStride = outWork->GetStride() / 2, lumaStride = outLuma->GetStride() / 2;
    auto band = [&](int32_t first, int32_t end) {
        walk.MakeRows(first, end, outWork->Pixel(0, first), workStride, outLuma->Line(first), lumaStride);
    };
    if (!FRunRowBands(walk.Height(), bandRows, progress, band))
        return 0.0;
    return walk.DetailScale();
}

FDetailTaps::FDetailTaps(double s) {
    const double b = std::min(s / 4.0, 0.5);
    C = (int32_t)(4096.0 * b * b + 0.5);
    D = (int32_t)(8192.0 * (b - 2.0 * b * b) + 0.5);
    E = 2 * (2048 - D - C);
}

// The two passes in plain form; V holds W + 4 values.
template <class T>
static void MakeDetailRowPlain(const int16_t* const rows[5], int32_t W, const FDetailTaps& t, T* V, int16_t* out) {
    const int32_t c = t.C, d = t.D, e = t.E;
    const int16_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4];
    for (int32_t x = 0; x < W; x++)
        V[x + 2] = (T)((d * (r1[x] + r3[x]) + c * (r0[x] + r4[x]) + e * r2[x] + 2048) >> 12);
    V[0] = V[1] = V[2];
    V[W + 2] = V[W + 3] = V[W + 1];
    for (int32_t x = 0; x < W; x++) {
        const T* v = &V[x + 2];
        int32_t blur = (d * (v[-1] + v[1]) + c * (v[-2] + v[2]) + e * v[0] + 2048) >> 12;
        out[x] = (int16_t)(r2[x] - blur);
    }
}

// Five taps of 16-bit values as three _mm_madd_epi16 pairs: (a, e) and
// (b, d) weighted by the outer and inner taps, (m, 1) by (centre, 2048).
static inline __m128i DetailTaps8(__m128i a, __m128i b, __m128i m, __m128i d, __m128i e, __m128i wo, __m128i wi,
                                  __m128i wm, __m128i one) {
    const __m128i lo = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, e), wo), _mm_madd_epi16(_mm_unpacklo_epi16(b, d), wi)),
        _mm_madd_epi16(_mm_unpacklo_epi16(m, one), wm));
    const __m128i hi = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, e), wo), _mm_madd_epi16(_mm_unpackhi_epi16(b, d), wi)),
        _mm_madd_epi16(_mm_unpackhi_epi16(m, one), wm));
    return _mm_packs_epi32(_mm_srai_epi32(lo, 12), _mm_srai_epi32(hi, 12));
}

void MakeDetailRow(const int16_t* const rows[5], int32_t W, const FDetailTaps& t, int16_t* V, int16_t* out) {
    if (t.C < 0 || t.D < 0 || t.E < 0) {
        std::vector<int32_t> wide((size_t)W + 4);
        MakeDetailRowPlain(rows, W, t, wide.data(), out);
        return;
    }
    // Taps that are not negative (they always sum to 4096) keep both passes' values in
    // 16 bits, so the passes run eight values at a time.
    const __m128i wo = _mm_set1_epi32((t.C << 16) | t.C), wi = _mm_set1_epi32((t.D << 16) | t.D);
    const __m128i wm = _mm_set1_epi32((2048 << 16) | t.E), one = _mm_set1_epi16(1);
    const int16_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4];
    int32_t x = 0;
    for (; x + 8 <= W; x += 8) {
        const __m128i v = DetailTaps8(_mm_loadu_si128((const __m128i*)(r0 + x)), _mm_loadu_si128((const __m128i*)(r1 + x)),
                                      _mm_loadu_si128((const __m128i*)(r2 + x)), _mm_loadu_si128((const __m128i*)(r3 + x)),
                                      _mm_loadu_si128((const __m128i*)(r4 + x)), wo, wi, wm, one);
        _mm_storeu_si128((__m128i*)(V + x + 2), v);
    }
    for (; x < W; x++)
        V[x + 2] = (int16_t)((t.D * (r1[x] + r3[x]) + t.C * (r0[x] + r4[x]) + t.E * r2[x] + 2048) >> 12);
    V[0] = V[1] = V[2];
    V[W + 2] = V[W + 3] = V[W + 1];
    for (x = 0; x + 8 <= W; x += 8) {
        const int16_t* v = V + x + 2;
        const __m128i blur = DetailTaps8(_mm_loadu_si128((const __m128i*)(v - 2)), _mm_loadu_si128((const __m128i*)(v - 1)),
                                         _mm_loadu_si128((const __m128i*)v), _mm_loadu_si128((const __m128i*)(v + 1)),
                                         _mm_loadu_si128((const __m128i*)(v + 2)), wo, wi, wm, one);
        const __m128i p = _mm_loadu_si128((const __m128i*)(r2 + x));
        _mm_storeu_si128((__m128i*)(out + x), _mm_sub_epi16(p, blur));
    }
    for (; x < W; x++) {
        const int16_t* v = V + x + 2;
        int32_t blur = (t.D * (v[-1] + v[1]) + t.C * (v[-2] + v[2]) + t.E * v[0] + 2048) >> 12;
        out[x] = (int16_t)(r2[x] - blur);
    }
}

void MakeDetailPlane(FImageGray16* plane, double s) {
    const FDetailTaps taps(s);
    const int32_t W = plane->GetWidth(), H = plane->GetHeight();
    if (W <= 0 || H <= 0)
        return;

    // Rows are filtered in place in bands; each band keeps the original values
    // of the rows around it, which its neighbours overwrite.
    struct Band { int32_t First, End; std::vector<int16_t> Halo; };
    int32_t threads = FGetWorkerThreads();
    int32_t bands = std::max<int32_t>(1, std::min<int32_t>(threads, H / 32));
    std::vector<Band> list(bands);
    for (int32_t k = 0; k < bands; k++) {
        Band& bd = list[k];
        bd.First = (int32_t)((int64_t)H * k / bands);
        bd.End = (int32_t)((int64_t)H * (k + 1) / bands);
        bd.Halo.resize((size_t)4 * W);
        const int32_t rows[4] = {bd.First - 2, bd.First - 1, bd.End, bd.End + 1};
        for (int q = 0; q < 4; q++) {
            int32_t y = std::min(std::max(rows[q], 0), H - 1);
            memcpy(&bd.Halo[(size_t)q * W], plane->Line(y), sizeof(int16_t) * W);
        }
    }
    std::atomic<int32_t> next{0};
    auto work = [&](int32_t, int32_t) {
        for (;;) {
            int32_t k = next.fetch_add(1);
            if (k >= bands)
                return;
            Band& bd = list[k];
            std::vector<int16_t> saved((size_t)3 * W);   // original values of this row and the two above
            std::vector<int16_t> V((size_t)W + 4);
            for (int32_t y = bd.First; y < bd.End; y++) {
                const int16_t* rowp[5];
                for (int q = -2; q <= 2; q++) {
                    int32_t yy = std::min(std::max(y + q, 0), H - 1);
                    const int16_t* p;
                    if (yy < bd.First)
                        p = &bd.Halo[(size_t)(yy - (bd.First - 2)) * W];   // rows of the band above
                    else if (yy < y)
                        p = &saved[(size_t)(yy % 3) * W];                  // already filtered here
                    else if (yy >= bd.End)
                        p = &bd.Halo[(size_t)(2 + yy - bd.End) * W];       // rows of the band below
                    else
                        p = plane->Line(yy);
                    rowp[q + 2] = p;
                }
                int16_t* P = plane->Line(y);
                // The row's original values stay needed by the next two rows.
                memcpy(&saved[(size_t)(y % 3) * W], P, sizeof(int16_t) * W);
                MakeDetailRow(rowp, W, taps, V.data(), P);
            }
        }
    };
    FRunBands(bands, 1, work);
}
