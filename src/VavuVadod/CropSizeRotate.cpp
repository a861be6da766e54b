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

KROHBLK AllocLockedBlock(uint64_t bytes, void** address) {
    *address = nullptr;
    if (bytes == 0 || bytes > 0x7FFFFFFFull)
        return 0;
    KROHBLK b = kroHeapAlloc(0, (uint32_t)bytes, 0);
    if (!b)
        return 0;
    void* p = kroHeapLock(0, b, 0);
    if (!p) {
        kroHeapFree(0, b);
        return 0;
    }
    *address = p;
    return b;
}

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

static inline int16_t Clamp16(int64_t v) {
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

void InterpolatePixel(const FImageRGB16& src, int32_t x16, int32_t y16, const FResampleKernel& kernel,
                      int16_t out[3]) {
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
    out[0] = Clamp16(r >> 16);
    out[1] = Clamp16(g >> 16);
    out[2] = Clamp16(b >> 16);
}

// The same sums with SSE2 in 32-bit lanes, for source areas whose values
// cannot make them overflow: rows are taken in pairs and interleaved, so that
// one multiply-add gives a tap pair of a channel. Weights are split into a
// low signed 16-bit part and a high part (w = hi x 65536 + lo); the lanes wrap
// modulo 2^32, and since the true sum fits in 32 bits the result is exact.
struct FKernelLanes {
    int16_t Lo[256][2][3][8];
    int16_t Hi[256][2][3][8];
    bool HasHi;
};
// Neither heap blocks nor thread stacks are taken to be 16-byte aligned here.
static inline __m128i LoadLanes(const int16_t* p) { return _mm_loadu_si128((const __m128i*)p); }

static void BuildKernelLanes(const FResampleKernel& k, FKernelLanes* lanes) {
    lanes->HasHi = false;
    for (int ph = 0; ph < 256; ph++) {
        const int32_t(*w)[4] = k.Weight[ph >> 4][ph & 15];
        for (int q = 0; q < 2; q++) {
            // Tap (row, column) of each 16-bit lane, rows 2q and 2q + 1 alternating.
            static const int kColumn[3][4] = {{0, 0, 0, 1}, {1, 1, 2, 2}, {2, 3, 3, 3}};
            for (int v = 0; v < 3; v++) {
                int16_t* lo = lanes->Lo[ph][q][v];
                int16_t* hi = lanes->Hi[ph][q][v];
                for (int lane = 0; lane < 4; lane++)
                    for (int r = 0; r < 2; r++) {
                        int32_t wt = w[2 * q + r][kColumn[v][lane]];
                        int16_t l = (int16_t)(uint16_t)(wt & 0xFFFF);
                        int16_t h = (int16_t)((wt - l) >> 16);
                        lo[lane * 2 + r] = l;
                        hi[lane * 2 + r] = h;
                        if (h)
                            lanes->HasHi = true;
                    }
            }
        }
    }
}

template <bool HasHi>
static inline __m128i InterpolateLanes(const int16_t* p, intptr_t strideElems, const FKernelLanes& L, int phase) {
    __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, h0 = a0, h1 = a0, h2 = a0;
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
        if (HasHi) {
            h0 = _mm_add_epi32(h0, _mm_madd_epi16(v0, LoadLanes(L.Hi[phase][q][0])));
            h1 = _mm_add_epi32(h1, _mm_madd_epi16(v1, LoadLanes(L.Hi[phase][q][1])));
            h2 = _mm_add_epi32(h2, _mm_madd_epi16(v2, LoadLanes(L.Hi[phase][q][2])));
        }
    }
    if (HasHi) {
        a0 = _mm_add_epi32(a0, _mm_slli_epi32(h0, 16));
        a1 = _mm_add_epi32(a1, _mm_slli_epi32(h1, 16));
        a2 = _mm_add_epi32(a2, _mm_slli_epi32(h2, 16));
    }
    // a0 = [R0 G0 B0 R1], a1 = [G1 B1 R2 G2], a2 = [B2 R3 G3 B3]: gather the
    // four taps of each channel into lanes 0, 1, 2.
    __m128i y = _mm_or_si128(_mm_srli_si128(a0, 12), _mm_slli_si128(a1, 4));   // R1 G1 B1 R2
    __m128i z = _mm_or_si128(_mm_srli_si128(a1, 8), _mm_slli_si128(a2, 8));    // R2 G2 B2 R3
    __m128i w = _mm_srli_si128(a2, 4);                                          // R3 G3 B3 -
    __m128i sum = _mm_add_epi32(_mm_add_epi32(a0, y), _mm_add_epi32(z, w));
    return _mm_packs_epi32(_mm_srai_epi32(sum, 16), sum);
}

// Largest |value| over the source pixels [x0, x1) x [y0, y1).
static int32_t MaxAbsSample(const FImageRGB16& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    __m128i lo = _mm_setzero_si128(), hi = lo;
    int32_t slo = 0, shi = 0;
    const int32_t n = (x1 - x0) * 3;
    for (int32_t y = y0; y < y1; y++) {
        const int16_t* p = src.Pixel(x0, y);
        int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            __m128i v = _mm_loadu_si128((const __m128i*)(p + i));
            lo = _mm_min_epi16(lo, v);
            hi = _mm_max_epi16(hi, v);
        }
        for (; i < n; i++) {
            slo = std::min<int32_t>(slo, p[i]);
            shi = std::max<int32_t>(shi, p[i]);
        }
    }
    int16_t l[8], h[8];
    _mm_storeu_si128((__m128i*)l, lo);
    _mm_storeu_si128((__m128i*)h, hi);
    for (int i = 0; i < 8; i++) {
        slo = std::min<int32_t>(slo, l[i]);
        shi = std::max<int32_t>(shi, h[i]);
    }
    return std::max(-slo, shi);
}

static inline int16_t LumaIndex(int32_t r, int32_t g, int32_t b) {
    return (int16_t)((9011 * g + 5734 * r + 1638 * b + 8192) >> 14);
}

double CropSizeRotateMore(const FImageRGB16& src, const FRect32& sr, int32_t w, int32_t h,
                          int32_t SW, int32_t SH, const FRect32& win, int32_t rotation,
                          const FLUT* forward, FImageRGB16* outWork, FImageGray16* outLuma,
                          ProgressRange* progress) {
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

    const int32_t outW = win.Right - win.Left, outH = win.Bottom - win.Top;
    const bool copy = (scaleX == 1.0 && scaleY == 1.0);

    if (copy) {
        // Every position must be a pixel of the source; the walk is linear, so
        // the corners of the window decide.
        for (int cy = 0; cy < 2; cy++)
            for (int cx = 0; cx < 2; cx++) {
                int64_t c = cx ? win.Right - 1 : win.Left, rr = cy ? win.Bottom - 1 : win.Top;
                int64_t X = (X0 + c * dXc + rr * dXr) >> 16, Y = (Y0 + c * dYc + rr * dYr) >> 16;
                if (X < 0 || Y < 0 || X >= w || Y >= h)
                    throw FExceptionPixelProc2("CropSizeRotateMore: window outside the picture");
            }
    }

    std::unique_ptr<FResampleKernel> kernel;
    std::unique_ptr<FKernelLanes> lanes;
    if (!copy) {
        kernel.reset(CreateResampleKernel(scaleX, scaleY));
        lanes.reset(new FKernelLanes);
        BuildKernelLanes(*kernel, lanes.get());
    }
    const int16_t* F = forward->GetSignedTable();
    const int64_t lim16x = 16ll * w - 32, lim16y = 16ll * h - 32;
    const intptr_t strideElems = src.GetStride() / 2;
    const FResampleKernel* K = kernel.get();
    const FKernelLanes* KL = lanes.get();

    // One output pixel at source position (X, Y) in 16.16.
    auto pixel = [&](int64_t X, int64_t Y, bool fast32, int16_t* out, int16_t* luma) {
        int16_t s[8];
        if (copy) {
            const int16_t* p = src.Pixel((int32_t)(X >> 16), (int32_t)(Y >> 16));
            s[0] = p[0]; s[1] = p[1]; s[2] = p[2];
        } else {
            const int64_t x16 = X >> 12, y16 = Y >> 12;
            if (X > 0x1FFFF && Y > 0x1FFFF && x16 < lim16x && y16 < lim16y) {
                const int phase = (int)(((y16 & 15) << 4) | (x16 & 15));
                if (fast32) {
                    const int16_t* p = src.Pixel((int32_t)(x16 >> 4) - 1, (int32_t)(y16 >> 4) - 1);
                    __m128i v = KL->HasHi ? InterpolateLanes<true>(p, strideElems, *KL, phase)
                                          : InterpolateLanes<false>(p, strideElems, *KL, phase);
                    _mm_storeu_si128((__m128i*)s, v);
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
        *luma = F[(uint16_t)LumaIndex(s[0], s[1], s[2])];
    };

    // Bands of output rows; turned pictures walk a band column by column, so
    // that the source is read along its rows.
    const int32_t bandRows = turned ? 32 : 8;
    auto band = [&](int32_t first, int32_t end) {
        bool fast32 = false;
        if (!copy) {
            // The source area the band reads decides whether 32-bit sums are safe.
            int64_t xs[4], ys[4];
            const int64_t cs[2] = {win.Left, win.Right - 1}, rs[2] = {(int64_t)win.Top + first, (int64_t)win.Top + end - 1};
            for (int k = 0; k < 4; k++) {
                xs[k] = (X0 + cs[k & 1] * dXc + rs[k >> 1] * dXr) >> 16;
                ys[k] = (Y0 + cs[k & 1] * dYc + rs[k >> 1] * dYr) >> 16;
            }
            int64_t xa = std::max<int64_t>(*std::min_element(xs, xs + 4) - 1, 0);
            int64_t xb = std::min<int64_t>(*std::max_element(xs, xs + 4) + 3, w);
            int64_t ya = std::max<int64_t>(*std::min_element(ys, ys + 4) - 1, 0);
            int64_t yb = std::min<int64_t>(*std::max_element(ys, ys + 4) + 3, h);
            int32_t vmax = (xa < xb && ya < yb) ? MaxAbsSample(src, (int32_t)xa, (int32_t)ya, (int32_t)xb, (int32_t)yb) : 0;
            fast32 = (int64_t)vmax * K->MaxPhaseAbsSum < 0x7FFFFFFFll;
        }
        if (!turned && !copy && fast32 && w < 32000 && h < 32000) {
            // Upright and scaled: one source row band per output row and
            // positions that fit in 32 bits.
            for (int32_t i = first; i < end; i++) {
                const int64_t ro = (int64_t)win.Top + i;
                const int64_t Y = Y0 + (int64_t)win.Left * dYc + ro * dYr;
                int32_t X = (int32_t)(X0 + (int64_t)win.Left * dXc + ro * dXr);
                const int32_t dx = (int32_t)dXc;
                const int64_t y16 = Y >> 12;
                const bool rowInside = Y > 0x1FFFF && y16 < lim16y;
                const int16_t* rowBase = rowInside ? src.Pixel(0, (int32_t)(y16 >> 4) - 1) : nullptr;
                const int phaseY = (int)((y16 & 15) << 4);
                const int32_t limX = (int32_t)lim16x;
                int16_t* out = outWork->Pixel(0, i);
                int16_t* luma = outLuma->Line(i);
                for (int32_t c = 0; c < outW; c++, X += dx, out += 3) {
                    int16_t s[8];
                    const int32_t x16 = X >> 12;
                    if (rowInside && X > 0x1FFFF && x16 < limX) {
                        const int16_t* p = rowBase + ((x16 >> 4) - 1) * 3;
                        const int phase = phaseY | (x16 & 15);
                        __m128i v = KL->HasHi ? InterpolateLanes<true>(p, strideElems, *KL, phase)
                                              : InterpolateLanes<false>(p, strideElems, *KL, phase);
                        _mm_storeu_si128((__m128i*)s, v);
                    } else {
                        s[0] = 8000; s[1] = 0; s[2] = 0;
                    }
                    out[0] = F[(uint16_t)s[0]];
                    out[1] = F[(uint16_t)s[1]];
                    out[2] = F[(uint16_t)s[2]];
                    luma[c] = F[(uint16_t)LumaIndex(s[0], s[1], s[2])];
                }
            }
        } else if (!turned) {
            for (int32_t i = first; i < end; i++) {
                const int64_t ro = (int64_t)win.Top + i;
                int64_t X = X0 + (int64_t)win.Left * dXc + ro * dXr;
                int64_t Y = Y0 + (int64_t)win.Left * dYc + ro * dYr;
                int16_t* out = outWork->Pixel(0, i);
                int16_t* luma = outLuma->Line(i);
                for (int32_t c = 0; c < outW; c++, X += dXc, Y += dYc, out += 3)
                    pixel(X, Y, fast32, out, luma + c);
            }
        } else {
            for (int32_t c = 0; c < outW; c++) {
                const int64_t co = (int64_t)win.Left + c;
                int64_t X = X0 + co * dXc + ((int64_t)win.Top + first) * dXr;
                int64_t Y = Y0 + co * dYc + ((int64_t)win.Top + first) * dYr;
                for (int32_t i = first; i < end; i++, X += dXr, Y += dYr)
                    pixel(X, Y, fast32, outWork->Pixel(c, i), outLuma->Line(i) + c);
            }
        }
    };
    if (!FRunRowBands(outH, bandRows, progress, band))
        return 0.0;
    return answer;
}

void MakeDetailPlane(FImageGray16* plane, double s) {
    const double b = std::min(s / 4.0, 0.5);
    const int32_t c = (int32_t)(4096.0 * b * b + 0.5);
    const int32_t d = (int32_t)(8192.0 * (b - 2.0 * b * b) + 0.5);
    const int32_t e = 2 * (2048 - d - c);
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
            std::vector<int16_t> saved((size_t)2 * W);   // original values of the two rows above
            std::vector<int32_t> V((size_t)W + 4);
            for (int32_t y = bd.First; y < bd.End; y++) {
                const int16_t* rowp[5];
                for (int q = -2; q <= 2; q++) {
                    int32_t yy = std::min(std::max(y + q, 0), H - 1);
                    const int16_t* p;
                    if (yy < bd.First)
                        p = &bd.Halo[(size_t)(yy - (bd.First - 2)) * W];   // rows of the band above
                    else if (yy < y)
                        p = &saved[(size_t)(yy & 1) * W];                  // already filtered here
                    else if (yy >= bd.End)
                        p = &bd.Halo[(size_t)(2 + yy - bd.End) * W];       // rows of the band below
                    else
                        p = plane->Line(yy);
                    rowp[q + 2] = p;
                }
                for (int32_t x = 0; x < W; x++)
                    V[x + 2] = (d * (rowp[1][x] + rowp[3][x]) + c * (rowp[0][x] + rowp[4][x]) + e * rowp[2][x] + 2048) >> 12;
                V[0] = V[1] = V[2];
                V[W + 2] = V[W + 3] = V[W + 1];
                int16_t* P = plane->Line(y);
                memcpy(&saved[(size_t)(y & 1) * W], P, sizeof(int16_t) * W);
                for (int32_t x = 0; x < W; x++) {
                    const int32_t* v = &V[x + 2];
                    int32_t blur = (d * (v[-1] + v[1]) + c * (v[-2] + v[2]) + e * v[0] + 2048) >> 12;
                    P[x] = (int16_t)(P[x] - blur);
                }
            }
        }
    };
    FRunBands(bands, 1, work);
}

int RunGeometryStage(const FImageRGB16& src, const ProcessSettings* s,
                     FBlockImage<FImageRGB16>* outWork, FBlockImage<FImageGray16>* outPlane,
                     ProgressRange* progress) {
    const int32_t outW = s->OutRight - s->OutLeft, outH = s->OutBottom - s->OutTop;
    if (outW <= 0 || outH <= 0)
        return 0;
    const FLUT* forward = FGlobalLUTsClass::Instance().GetForwardLUT();
    FBlockImage<FImageRGB16> work;
    FBlockImage<FImageGray16> plane;
    void* p = nullptr;
    work.Block = AllocLockedBlock((uint64_t)outW * outH * 6, &p);
    if (!work.Block)
        return 0;
    work.Image = new FImageRGB16(p, outW, outH, outW * 6);
    plane.Block = AllocLockedBlock((uint64_t)outW * outH * 2, &p);
    if (!plane.Block) {
        FreeBlockImage(&work);
        return 0;
    }
    plane.Image = new FImageGray16(p, outW, outH, outW * 2);
    try {
        FRect32 sr = {2, 2, src.GetWidth() - 2, src.GetHeight() - 2};
        FRect32 win = {s->OutLeft, s->OutTop, s->OutRight, s->OutBottom};
        double scale = CropSizeRotateMore(src, sr, src.GetWidth(), src.GetHeight(),
                                          s->ScaledRight - s->ScaledLeft, s->ScaledBottom - s->ScaledTop,
                                          win, s->Rotation, forward, work.Image, plane.Image, progress);
        if (scale == 0.0) {
            FreeBlockImage(&work);
            FreeBlockImage(&plane);
            return 0;
        }
        MakeDetailPlane(plane.Image, scale);
    } catch (...) {
        FreeBlockImage(&work);
        FreeBlockImage(&plane);
        throw;
    }
    *outWork = work;
    *outPlane = plane;
    return 1;
}
