/*
 * Turns a colour-filter mosaic into finished pixels in two stages. The raw stage subtracts black,
 * balances, repairs clipped samples, demosaics or averages cells, applies the camera matrix and
 * fill light, and resamples into tiles of linear RGB; the output stage hands each tile to the
 * processing library for tone, sharpening, turning and encoding. LoadMosaic fills the Mosaic that
 * the other entry points read. Develop runs both stages on tiles through RunParallel, with one
 * RawStage that must be complete before the threads start and one Scratch per thread.
 * RenderLinearRegion stops after the raw stage, and ComputeAutoValues feeds a reduced raw-stage
 * picture to the library's automatic adjustment.
 */
#include "k7r_develop.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "FParallel.h"
#include "KroCore.h"
#include "VavuVadod.h"
#include "kroPltfm.h"

namespace k7r {

namespace {

// Zero or a negative number means that the hardware's own count is used.
std::atomic<int> g_Threads(0);

// hardware_concurrency may return 0 when the count is unknown, so the result is held to 1..32 and
// callers can divide by it.
int ThreadCount() {
    int n = g_Threads.load();
    if (n <= 0) n = (int)std::thread::hardware_concurrency();
    return std::max(1, std::min(n, 32));
}

inline int Clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Mirrors an index about the edge pixel without repeating that pixel: with n = 10, -1 becomes 1
// and 10 becomes 8. For an even n this keeps the parity of the index, and with it the colour of
// the sample. The clamp matters when n is so small that one reflection still lands outside.
inline int Reflect(int i, int n) {
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return Clampi(i, 0, n - 1);
}

// ---- Fill-light map: smoothed luminance on a coarse grid ----

struct FillMap {
    // Cell is the side of a map cell in source pixels; MW and MH count the cells, and L holds them
    // row by row.
    int Cell = 0, MW = 0, MH = 0;
    std::vector<float> L;
    // Bilinear lookup at a source position. Cell values belong to cell centres, hence the
    // half-cell shift: with Cell = 126, sx = 126 gives fx = 0.5, halfway between cells 0 and 1.
    // Beyond the outermost centres both clamped indexes coincide, so the map stays flat there.
    float At(float sx, float sy) const {
        float fx = sx / Cell - 0.5f, fy = sy / Cell - 0.5f;
        int x0 = (int)floorf(fx), y0 = (int)floorf(fy);
        float tx = fx - x0, ty = fy - y0;
        int xa = Clampi(x0, 0, MW - 1), xb = Clampi(x0 + 1, 0, MW - 1);
        int ya = Clampi(y0, 0, MH - 1), yb = Clampi(y0 + 1, 0, MH - 1);
        float a = L[ya * MW + xa] + (L[ya * MW + xb] - L[ya * MW + xa]) * tx;
        float b = L[yb * MW + xa] + (L[yb * MW + xb] - L[yb * MW + xa]) * tx;
        return a + (b - a) * ty;
    }
};

// Per-develop constants of the raw stage.
struct RawStage {
    // Borrowed, so the mosaic must outlive the stage and every tile made from it.
    const Mosaic* M = nullptr;
    int W = 0, H = 0;
    float Black[4];
    float Scale[4];     // per CFA position: black-subtracted sample -> balanced value
    float ClipPos[4];   // balanced clip level per CFA position
    float Clip[3];      // balanced clip level per colour
    float ClipMax = 0;  // the highest of them
    float Matrix[9];    // balanced camera RGB -> linear output RGB
    float Luma[3];      // linear output RGB -> luminance
    bool Mono = false;
    float Fill = 0;
    // Filled in when Fill is not zero. With an empty map Cell is 0 and At would divide by it, so
    // Finish tests Fill first.
    FillMap Map;

    // Indexes are not checked, so callers stay inside the mosaic. Only the upper end is limited: a
    // sample below black gives a negative value, which keeps noise around black from being
    // averaged upwards.
    inline float Sample(int x, int y) const {
        int p = (x & 1) + 2 * (y & 1);
        float v = ((float)M->Samples[(size_t)y * W + x] - Black[p]) * Scale[p];
        return v > ClipPos[p] ? ClipPos[p] : v;
    }

    // Highlight recovery, camera matrix, monochrome and fill light for one
    // demosaiced pixel at source position (sx, sy).
    inline void Finish(const float in[3], float sx, float sy, float out[3]) const {
        float v[3];
        int clipped = 0;
        bool cl[3];
        float least = 1e9f;
        for (int c = 0; c < 3; ++c) {
            // Interpolation can overshoot the highest level a sample can have, so the excess is
            // cut before the clip tests.
            v[c] = in[c] > ClipMax ? ClipMax : in[c];
            // One percent of tolerance lets channels count as clipped when interpolation or noise
            // leaves them just under their level.
            cl[c] = v[c] >= 0.99f * Clip[c];
            clipped += cl[c];
            // The least of the channel-to-clip ratios is taken here, before the rebuild below
            // changes the values, so it tells how close all three channels are to clipping.
            float f = v[c] / Clip[c];
            if (f < least) least = f;
        }
        // With all three clipped there is no channel left to average and k would stay 0. Example
        // with clip levels 2.0, 1.0 and 1.5: the pixel 1.8, 1.0, 1.2 has only green clipped, and
        // the mean of the others, 1.5, replaces it.
        if (clipped > 0 && clipped < 3) {
            // A clipped channel is at least as bright as the channels that
            // still hold their value: rebuild it from them.
            float mean = 0;
            int k = 0;
            for (int c = 0; c < 3; ++c)
                if (!cl[c]) {
                    mean += v[c];
                    ++k;
                }
            mean /= k;
            for (int c = 0; c < 3; ++c)
                if (cl[c] && v[c] < mean) v[c] = mean;
        }
        if (least > 0.85f) {
            // Towards the point where every channel is clipped, blend into a
            // neutral highlight so that clipping never shows as a colour cast.
            float t = std::min(1.0f, (least - 0.85f) / 0.14f);
            // Smoothstep: the blend starts at 0.85 without a visible edge and is complete at 0.99,
            // the same share at which a channel counts as clipped. A least ratio of 0.92 gives t =
            // 0.5.
            t = t * t * (3 - 2 * t);
            float mx = std::max(v[0], std::max(v[1], v[2]));
            for (int c = 0; c < 3; ++c) v[c] += (mx - v[c]) * t;
        }
        const float* m = Matrix;
        // The results are not limited: colours outside the output space keep negative components,
        // and highlights may exceed 1.
        out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
        out[1] = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
        out[2] = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
        if (Mono) {
            float y = Luma[0] * out[0] + Luma[1] * out[1] + Luma[2] * out[2];
            out[0] = out[1] = out[2] = y;
        }
        if (Fill != 0) {
            // The gain depends on the smoothed luminance around the pixel, not on the pixel
            // itself, so local contrast survives the lift.
            float L = Map.At(sx, sy);
            float r = L / 0.08f;
            // The weight falls from 1 in black to 0.5 at a luminance of 0.08 and 0.2 at 0.16, so
            // bright areas hardly change.
            float w = 1.0f / (1.0f + r * r);
            // With Fill = 1 the gain is 2^0.8, about 1.74, in black and 2^0.4, about 1.32, at
            // 0.08. A negative Fill darkens the shadows instead. One gain for all channels
            // preserves their ratios.
            float g = exp2f(Fill * 0.8f * w);
            out[0] *= g;
            out[1] *= g;
            out[2] *= g;
        }
    }
};

// Averages the luminance of 2 x 2 sample groups into cells, then blurs the cells. It reads through
// Sample, so the levels and scales of the stage must be set beforehand.
bool BuildFillMap(RawStage& rs) {
    const int W = rs.W, H = rs.H;
    // About 48 cells along the longer side, with the cell side rounded up to an even number so
    // that no 2 x 2 group straddles two cells. A 6000 x 4000 mosaic gives 125, then 126, and a map
    // of 48 x 32 cells.
    int cell = (std::max(W, H) + 47) / 48;
    cell = std::max(2, (cell + 1) & ~1);
    FillMap& fm = rs.Map;
    fm.Cell = cell;
    fm.MW = (W + cell - 1) / cell;
    fm.MH = (H + cell - 1) / cell;
    fm.L.assign((size_t)fm.MW * fm.MH, 0.0f);
    // The second row of the camera matrix yields Y, so the map does not depend on the chosen
    // output colour space.
    const double* cx = rs.M->CameraToXyz;
    const float ly[3] = {(float)cx[3], (float)cx[4], (float)cx[5]};
    auto rows = [&](int r0, int r1) {
        for (int my = r0; my < r1; ++my) {
            std::vector<double> sum(fm.MW, 0.0);
            std::vector<int> cnt(fm.MW, 0);
            int ya = my * cell, yb = std::min(H, ya + cell);
            // Groups start on even rows and columns; the last row or column of an odd-sized mosaic
            // has no partner and is left out.
            for (int y = ya; y < yb && y + 1 < H; y += 2) {
                for (int x = 0; x + 1 < W; x += 2) {
                    float rgb[3] = {0, 0, 0};
                    float g2 = 0;
                    for (int k = 0; k < 4; ++k) {
                        int sx = x + (k & 1), sy = y + (k >> 1);
                        int c = rs.M->ColorAt(sx, sy);
                        float v = rs.Sample(sx, sy);
                        // Two of the four samples are green, so each counts half.
                        if (c == 1) g2 += v * 0.5f;
                        else rgb[c] = v;
                    }
                    rgb[1] = g2;
                    float L = ly[0] * rgb[0] + ly[1] * rgb[1] + ly[2] * rgb[2];
                    int mx = x / cell;
                    sum[mx] += L;
                    cnt[mx]++;
                }
            }
            // A last cell that holds nothing but an unpaired row or column has no groups; the test
            // avoids a division by zero.
            for (int mx = 0; mx < fm.MW; ++mx) fm.L[my * fm.MW + mx] = cnt[mx] ? (float)(sum[mx] / cnt[mx]) : 0.0f;
        }
    };
    // Each thread owns a band of map rows and writes nowhere else, so no lock is needed. The
    // calling thread takes band 0, and all are joined before the blur reads across bands.
    int T = std::min(ThreadCount(), fm.MH);
    std::vector<std::thread> th;
    for (int t = 1; t < T; ++t) th.emplace_back(rows, fm.MH * t / T, fm.MH * (t + 1) / T);
    rows(0, fm.MH / T);
    for (auto& t : th) t.join();
    // Two passes of a 5-tap binomial blur.
    std::vector<float> tmp(fm.L.size());
    // The weights add up to 1, so a uniform area keeps its luminance.
    const float k5[5] = {1 / 16.f, 4 / 16.f, 6 / 16.f, 4 / 16.f, 1 / 16.f};
    for (int pass = 0; pass < 2; ++pass) {
        // Horizontal pass into tmp, then vertical back into L; blurring in place would mix already
        // blurred neighbours into the sums. Edge cells are repeated outwards.
        for (int y = 0; y < fm.MH; ++y)
            for (int x = 0; x < fm.MW; ++x) {
                float s = 0;
                for (int k = -2; k <= 2; ++k) s += k5[k + 2] * fm.L[y * fm.MW + Clampi(x + k, 0, fm.MW - 1)];
                tmp[y * fm.MW + x] = s;
            }
        for (int y = 0; y < fm.MH; ++y)
            for (int x = 0; x < fm.MW; ++x) {
                float s = 0;
                for (int k = -2; k <= 2; ++k) s += k5[k + 2] * tmp[Clampi(y + k, 0, fm.MH - 1) * fm.MW + x];
                fm.L[y * fm.MW + x] = s;
            }
    }
    return true;
}

// Derives the constants of the raw stage from the mosaic and the settings. `m` is kept by pointer.
void SetupRawStage(const Mosaic& m, const DevelopSettings& s, RawStage& rs, bool withFill) {
    rs.M = &m;
    rs.W = (int)m.Width;
    rs.H = (int)m.Height;
    // The baseline exposure is in stops: +1 doubles every balanced value and clip level.
    const double base = pow(2.0, m.BaselineExposure);
    for (int p = 0; p < 4; ++p) {
        int c = m.Cfa[p];
        double range = (double)m.White - m.Black[p];
        rs.Black[p] = m.Black[p];
        // Maps black to 0 and White to the colour's balance factor times the base. With black
        // 1000, White 17000, factor 2 and base 1, a sample of 9000 becomes 1.0 and one of 17000
        // becomes 2.0, which equals ClipPos. White must lie above each black level.
        rs.Scale[p] = (float)(s.WhiteBalance[c] * base / range);
        rs.ClipPos[p] = (float)(s.WhiteBalance[c] * base);
    }
    for (int c = 0; c < 3; ++c) rs.Clip[c] = (float)(s.WhiteBalance[c] * base);
    rs.ClipMax = std::max(rs.Clip[0], std::max(rs.Clip[1], rs.Clip[2]));
    // Matrices apply from right to left: camera RGB to XYZ first, then XYZ to the linear output
    // space.
    Mat3 toOut = XyzD65ToColorSpace(s.ColorSpace) * Mat3::FromArray(m.CameraToXyz);
    for (int i = 0; i < 9; ++i) rs.Matrix[i] = (float)toOut.m[i];
    // Luminance of the output space: the Y row of its RGB -> XYZ matrix.
    Mat3 outToXyz = XyzD65ToColorSpace(s.ColorSpace).Inverse();
    for (int c = 0; c < 3; ++c) rs.Luma[c] = (float)outToXyz.m[3 + c];
    rs.Mono = s.Monochrome;
    rs.Fill = withFill ? (float)std::max(-2.0, std::min(2.0, s.FillLight)) : 0.0f;
    // This comes last because the map is computed from the black levels, scales and clip levels
    // set above.
    if (rs.Fill != 0) BuildFillMap(rs);
}

// ---- Resampling taps ----

struct Taps {
    // First holds absolute grid indexes; readers subtract GridMin to address a buffer that starts
    // there.
    std::vector<int> First, Count;
    std::vector<float> W;  // MaxCount per output index
    int MaxCount = 0;
    int GridMin = 0, GridMax = 0;  // grid range touched, [min, max)
    bool Identity = false;
};

// Output indexes [o0, o1) of an axis of `outN` pixels over a grid of `gridN`.
void BuildTaps(int o0, int o1, int outN, int gridN, Taps& t) {
    // Computes which grid pixels feed each output pixel and with what weights. Equal sizes copy,
    // reduction averages by covered area, and enlargement interpolates linearly. The weights of
    // one output pixel add up to 1.
    const int n = o1 - o0;
    t.Identity = (outN == gridN);
    const double k = (double)outN / gridN;  // output pixels per grid pixel
    // When reducing, a pixel covers 1/k grid pixels and can touch one more than that rounded up;
    // the second extra slot is slack for rounding. For 1000 grid pixels to 400, 1/k is 2.5 and
    // MaxCount is 5.
    t.MaxCount = t.Identity ? 1 : (k < 1 ? (int)ceil(1.0 / k) + 2 : 2);
    t.First.assign(n, 0);
    t.Count.assign(n, 0);
    t.W.assign((size_t)n * t.MaxCount, 0.0f);
    t.GridMin = gridN;
    t.GridMax = 0;
    for (int i = 0; i < n; ++i) {
        int u = o0 + i;
        float* w = &t.W[(size_t)i * t.MaxCount];
        int first, count = 0;
        if (t.Identity) {
            first = u;
            w[0] = 1;
            count = 1;
        } else if (k < 1) {
            // The output pixel's span in grid units. With k = 0.4, pixel 1 covers 2.5 to 5, so
            // grid pixels 2, 3 and 4 overlap it by 0.5, 1 and 1 and get the weights 0.2, 0.4 and
            // 0.4.
            double a = u / k, b = (u + 1) / k;
            int ia = (int)floor(a), ib = std::min(gridN, (int)ceil(b));
            ia = std::max(0, ia);
            first = ia;
            double total = 0;
            for (int g = ia; g < ib && count < t.MaxCount; ++g) {
                double lo = std::max(a, (double)g), hi = std::min(b, (double)g + 1);
                double ov = hi - lo;
                if (ov < 0) ov = 0;
                w[count++] = (float)ov;
                total += ov;
            }
            // A span that rounding pushes past the grid would leave no weights and a total of 0;
            // the nearest grid pixel stands in.
            if (count == 0) {
                first = Clampi(ia, 0, gridN - 1);
                w[0] = 1;
                count = 1;
                total = 1;
            }
            for (int c = 0; c < count; ++c) w[c] = (float)(w[c] / total);
        } else {
            // Pixel centres are aligned, not corners. At k = 2, output pixel 1 falls at 0.25 and
            // takes 0.75 of grid pixel 0 and 0.25 of pixel 1; output pixel 0 falls at -0.25 and is
            // held to pixel 0.
            double pos = (u + 0.5) / k - 0.5;
            int g0 = (int)floor(pos);
            float f = (float)(pos - g0);
            if (g0 < 0) {
                g0 = 0;
                f = 0;
            }
            // The last grid pixel has no right-hand neighbour, so it is taken alone.
            if (g0 >= gridN - 1) {
                g0 = gridN - 1;
                f = 0;
            }
            first = g0;
            w[0] = 1 - f;
            count = 1;
            // A zero second weight is dropped, which also keeps GridMax from reaching past the
            // pixels really needed.
            if (f > 0) {
                w[1] = f;
                count = 2;
            }
        }
        t.First[i] = first;
        t.Count[i] = count;
        // The range over all outputs tells GenerateTile how much of the grid to compute for the
        // tile.
        t.GridMin = std::min(t.GridMin, first);
        t.GridMax = std::max(t.GridMax, first + count);
    }
}

// ---- One tile of the raw stage ----

struct Scratch {
    // Buffers of one thread, kept between tiles so that later tiles can reuse their memory. Two
    // threads must never share a Scratch.
    std::vector<float> Raw, Grid, Horiz, Tile, Rgb;
    std::vector<int> Cols, Rows;
    std::vector<uint8_t> Clipped, Full, NearTmp, FullNear;
    std::vector<std::pair<size_t, float>> Fixes;
    Taps Tx, Ty;
    std::vector<uint8_t> Out;
    // The working image handed to the processing library, one locked block
    // per thread for the whole develop.
    KROHBLK Block = 0;
    uint32_t BlockBytes = 0;
    int16_t* Work = nullptr;
    Scratch() = default;
    // Copying is forbidden because the destructor frees Block: two owners would free it twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        if (Block) kroHeapFree(0, Block);
    }
    // Makes Work at least `bytes` long. Growing replaces the block without keeping its contents,
    // and pointers taken from Work earlier become invalid. After a failure the handle, pointer and
    // size are all zero, so a later call starts afresh.
    bool EnsureWork(uint32_t bytes) {
        if (Block && BlockBytes >= bytes) return true;
        if (Block) kroHeapFree(0, Block);
        Block = kroHeapAlloc(0, bytes, 0);
        Work = Block ? (int16_t*)kroHeapLock(0, Block, 0) : nullptr;
        BlockBytes = Work ? bytes : 0;
        if (!Work && Block) {
            kroHeapFree(0, Block);
            Block = 0;
        }
        return Work != nullptr;
    }
};

// Grid kinds: the full-resolution demosaic; 2 x 2 superpixels for pictures
// at half size and below; for pictures at an eighth and below (thumbnails),
// cells of 4 x 4 pixels made from two of their four superpixels.
enum GridKind { GRID_FULL, GRID_HALF, GRID_SPARSE };

// Integer division drops a partial cell at the right or bottom edge, so cells never read outside
// the mosaic: a width of 6001 gives 3000 half-size cells.
int GridWidth(const RawStage& rs, GridKind k) { return k == GRID_FULL ? rs.W : k == GRID_HALF ? rs.W / 2 : rs.W / 4; }
int GridHeight(const RawStage& rs, GridKind k) { return k == GRID_FULL ? rs.H : k == GRID_HALF ? rs.H / 2 : rs.H / 4; }

// Clipped samples before the demosaic. The colours clip at different
// balanced levels, so a clipped sample is made consistent with what its
// neighbours of the other colours say: when all of them are clipped too, the
// light is at least as bright as the highest clip level, which the sample
// then takes (and is marked as lying in a fully clipped area); otherwise it
// is raised to the mean of those that still hold their value, when that is
// higher. A clipped sample among darker neighbours (a saturated colour)
// keeps its value.
void RecoverClippedSamples(const RawStage& rs, Scratch& sc, int bw, int bh) {
    const uint8_t* cfa = rs.M->Cfa;
    sc.Fixes.clear();
    // The outermost samples of the buffer are skipped because they lack neighbours; they keep
    // their value, and the caller's margin allows for that.
    for (int j = 1; j + 1 < bh; ++j) {
        // Colours follow from the source coordinates in Rows and Cols, not from the buffer index,
        // which may start on an odd pixel or lie in the mirrored margin.
        const int py = 2 * (sc.Rows[j] & 1);
        for (int i = 1; i + 1 < bw; ++i) {
            const size_t k = (size_t)j * bw + i;
            if (!sc.Clipped[k]) continue;
            const int c = cfa[py + (sc.Cols[i] & 1)];
            const float v = sc.Raw[k];
            float sum = 0;
            int others = 0, clippedOthers = 0;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    if (!di && !dj) continue;
                    // The signed cast keeps a negative dj from being turned into a huge unsigned
                    // offset before the multiplication.
                    const size_t n = k + (ptrdiff_t)dj * bw + di;
                    const int c2 = cfa[2 * (sc.Rows[j + dj] & 1) + (sc.Cols[i + di] & 1)];
                    if (c2 == c) continue;
                    ++others;
                    if (sc.Clipped[n]) ++clippedOthers;
                    else sum += sc.Raw[n];
                }
            if (clippedOthers == others) {
                sc.Fixes.emplace_back(k, rs.ClipMax);
                sc.Full[k] = 1;
            } else {
                // At least one neighbour of another colour is unclipped here, so the divisor is
                // not 0.
                const float mean = sum / (others - clippedOthers);
                if (mean > v) sc.Fixes.emplace_back(k, mean);
            }
        }
    }
    // The repairs are applied after the scan, so each one is computed from the original neighbours
    // and the scan order has no influence.
    for (const auto& f : sc.Fixes) sc.Raw[f.first] = f.second;
}

// Demosaics the full-resolution pixels [x0, x1) x [y0, y1) into `out`
// (RGB floats, row-major), through Malvar-He-Cutler gradient-corrected
// interpolation, then finishes each pixel.
void DemosaicFull(const RawStage& rs, int x0, int y0, int x1, int y1, Scratch& sc, float* out) {
    const int M = 4;  // 2 for the 5 x 5 kernels, 1 for the clip recovery, 1 more for its rim
    const int bw = x1 - x0 + 2 * M, bh = y1 - y0 + 2 * M;
    sc.Raw.resize((size_t)bw * bh);
    sc.Clipped.resize((size_t)bw * bh);
    sc.Cols.resize(bw);
    sc.Rows.resize(bh);
    // Columns and rows outside the mosaic are mirrored up front. At x0 = 0 the margin reads
    // columns 4, 3, 2, 1, whose parity matches the positions they fill, so the kernels still meet
    // the colours they expect.
    for (int i = 0; i < bw; ++i) sc.Cols[i] = Reflect(x0 - M + i, rs.W);
    for (int j = 0; j < bh; ++j) sc.Rows[j] = Reflect(y0 - M + j, rs.H);
    const uint16_t* S = rs.M->Samples.data();
    bool anyClipped = false;
    for (int j = 0; j < bh; ++j) {
        int sy = sc.Rows[j];
        const uint16_t* row = S + (size_t)sy * rs.W;
        float* o = &sc.Raw[(size_t)j * bw];
        uint8_t* cm = &sc.Clipped[(size_t)j * bw];
        int py = 2 * (sy & 1);
        for (int i = 0; i < bw; ++i) {
            int sx = sc.Cols[i];
            int p = py + (sx & 1);
            // The same conversion as RawStage::Sample, written out so that the row pointer and row
            // offset are computed once per row.
            float v = ((float)row[sx] - rs.Black[p]) * rs.Scale[p];
            bool clip = v >= 0.99f * rs.ClipPos[p];
            o[i] = v > rs.ClipPos[p] ? rs.ClipPos[p] : v;
            cm[i] = clip;
            anyClipped |= clip;
        }
    }
    const uint8_t* nearFull = nullptr;
    // Tiles without a clipped sample, the common case, skip the repair and its extra buffers.
    if (anyClipped) {
        sc.Full.assign((size_t)bw * bh, 0);
        RecoverClippedSamples(rs, sc, bw, bh);
        // Pixels within three of a fully clipped area are its rim: their
        // colours come from samples clipped at different levels, so they
        // are taken as neutral.
        auto dilate = [&](const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int r) {
            // Widening along rows and then along columns marks the full square around a flagged
            // sample, 7 x 7 for r = 3, at the cost of two one-dimensional scans.
            sc.NearTmp.assign((size_t)bw * bh, 0);
            dst.assign((size_t)bw * bh, 0);
            for (int j = 0; j < bh; ++j)
                for (int i = 0; i < bw; ++i) {
                    uint8_t m = 0;
                    for (int d = std::max(0, i - r); d <= std::min(bw - 1, i + r); ++d) m |= src[(size_t)j * bw + d];
                    sc.NearTmp[(size_t)j * bw + i] = m;
                }
            for (int j = 0; j < bh; ++j)
                for (int i = 0; i < bw; ++i) {
                    uint8_t m = 0;
                    for (int d = std::max(0, j - r); d <= std::min(bh - 1, j + r); ++d) m |= sc.NearTmp[(size_t)d * bw + i];
                    dst[(size_t)j * bw + i] = m;
                }
        };
        bool anyFull = false;
        // Recovery may raise samples without finding a fully clipped one; then there is no rim and
        // nearFull stays null.
        for (uint8_t f : sc.Full) anyFull |= f != 0;
        if (anyFull) {
            dilate(sc.Full, sc.FullNear, 3);
            nearFull = sc.FullNear.data();
        }
    }
    const uint8_t* cfa = rs.M->Cfa;
    const int w = x1 - x0;
    for (int y = y0; y < y1; ++y) {
        // Starts past the margin, so reads of two rows or columns to each side stay within the
        // buffer.
        const float* r = &sc.Raw[(size_t)(y - y0 + M) * bw + M];
        const uint8_t* nf = nearFull ? nearFull + (size_t)(y - y0 + M) * bw + M : nullptr;
        float* o = out + (size_t)(y - y0) * w * 3;
        for (int x = x0; x < x1; ++x, ++r, o += 3) {
            const int i = 0;
            const float C = r[i];
            const float N = r[i - bw], S2 = r[i + bw], E = r[i + 1], Wv = r[i - 1];
            const float NN = r[i - 2 * bw], SS = r[i + 2 * bw], EE = r[i + 2], WW = r[i - 2];
            const float NE = r[i - bw + 1], NW = r[i - bw - 1], SE = r[i + bw + 1], SW = r[i + bw - 1];
            const int c = cfa[(x & 1) + 2 * (y & 1)];
            float px[3];
            if (c == CFA_GREEN) {
                // On a green pixel the horizontal neighbours are all red or all blue and the
                // vertical ones are the other colour. Red is 0 and blue 2, so 2 - hc gives the
                // other.
                const int hc = cfa[((x + 1) & 1) + 2 * (y & 1)];
                const int vc = 2 - hc;
                const float diag = NE + NW + SE + SW;
                // The interpolated mean of the neighbours is corrected by the curvature of the
                // known colour. The weights add up to 8 (5 - 4 - 2 + 1 + 8), so with the factor
                // 0.125 a flat area comes out unchanged; the three other kernels are balanced in
                // the same way.
                float hval = (5 * C - diag - (WW + EE) + 0.5f * (NN + SS) + 4 * (Wv + E)) * 0.125f;
                float vval = (5 * C - diag - (NN + SS) + 0.5f * (WW + EE) + 4 * (N + S2)) * 0.125f;
                px[1] = C;
                px[hc] = hval;
                px[vc] = vval;
            } else {
                const float cross2 = NN + SS + EE + WW;
                float g = (4 * C + 2 * (N + S2 + E + Wv) - cross2) * 0.125f;
                float other = (6 * C + 2 * (NE + NW + SE + SW) - 1.5f * cross2) * 0.125f;
                px[c] = C;
                px[1] = g;
                px[2 - c] = other;
            }
            // Neutralising happens before Finish, so that the camera matrix does not amplify the
            // differences between clip levels.
            if (nf && nf[x - x0]) px[0] = px[1] = px[2] = (px[0] + px[1] + px[2]) * (1.0f / 3);
            rs.Finish(px, (float)x, (float)y, o);
        }
    }
}

// The balanced colour of the 2 x 2 cell at (x, y) (both even), with the clip
// recovery of the full demosaic applied within the cell.
inline void QuadColor(const RawStage& rs, int x, int y, float px[3]) {
    const uint8_t* cfa = rs.M->Cfa;
    float v[4];
    bool cl[4], any = false;
    for (int k = 0; k < 4; ++k) {
        // With x and y even, k is also the CFA position, which is why ClipPos and cfa can be
        // indexed with it directly.
        v[k] = rs.Sample(x + (k & 1), y + (k >> 1));
        cl[k] = v[k] >= 0.99f * rs.ClipPos[k];
        any |= cl[k];
    }
    if (any) {
        // Repairs go into a copy so that every sample is judged by the original values of the
        // others.
        float fixed[4];
        bool full = false;
        for (int k = 0; k < 4; ++k) {
            fixed[k] = v[k];
            if (!cl[k]) continue;
            float sum = 0;
            int others = 0, clippedOthers = 0;
            for (int n = 0; n < 4; ++n) {
                if (cfa[n] == cfa[k]) continue;
                ++others;
                if (cl[n]) ++clippedOthers;
                else sum += v[n];
            }
            if (clippedOthers == others) {
                fixed[k] = rs.ClipMax;
                full = true;
            } else {
                // Some sample of another colour still holds its value here, so the division is by
                // at least 1.
                fixed[k] = std::max(v[k], sum / (others - clippedOthers));
            }
        }
        memcpy(v, fixed, sizeof v);
        if (full) {
            // A fully clipped sample in the cell: neutral, as in the full demosaic.
            float mean = 0.25f * (v[0] + v[1] + v[2] + v[3]);
            v[0] = v[1] = v[2] = v[3] = mean;
        }
    }
    px[0] = px[1] = px[2] = 0;
    for (int k = 0; k < 4; ++k) {
        int c = cfa[k];
        // Red and blue occur once in the cell and green twice, so halving each green gives their
        // average.
        px[c] += c == CFA_GREEN ? 0.5f * v[k] : v[k];
    }
}

// Cells [gx0, gx1) x [gy0, gy1) of the half-size or the sparse grid.
void CellGrid(const RawStage& rs, GridKind kind, int gx0, int gy0, int gx1, int gy1, float* out) {
    const int w = gx1 - gx0;
    for (int gy = gy0; gy < gy1; ++gy) {
        float* o = out + (size_t)(gy - gy0) * w * 3;
        for (int gx = gx0; gx < gx1; ++gx, o += 3) {
            float px[3];
            if (kind == GRID_HALF) {
                QuadColor(rs, 2 * gx, 2 * gy, px);
                // The centre of the cell in source pixels, which is what the fill-light map
                // expects.
                rs.Finish(px, (float)(2 * gx + 1), (float)(2 * gy + 1), o);
            } else {
                float a[3], b[3];
                // The two superpixels lie on the diagonal of the 4 x 4 cell, so both of its halves
                // contribute in each direction while only 8 of its 16 samples are read.
                QuadColor(rs, 4 * gx, 4 * gy, a);
                QuadColor(rs, 4 * gx + 2, 4 * gy + 2, b);
                for (int c = 0; c < 3; ++c) px[c] = 0.5f * (a[c] + b[c]);
                rs.Finish(px, (float)(4 * gx + 2), (float)(4 * gy + 2), o);
            }
        }
    }
}

// The working format stores 1.0 as 4096, which leaves room for highlights up to almost 8 and for
// negative values. Half a unit is added away from zero because the cast truncates, and limits are
// applied before the cast because converting an out-of-range float is undefined.
inline int16_t ToWork(float v) {
    float s = v * 4096.0f;
    s += s >= 0 ? 0.5f : -0.5f;
    if (s > 32767.0f) return 32767;
    if (s < -32768.0f) return -32768;
    return (int16_t)s;
}

inline void Store(float* o, const float* s) {
    o[0] = s[0];
    o[1] = s[1];
    o[2] = s[2];
}
// The overload on the destination type lets GenerateTile write floats for RenderLinearRegion and
// ComputeAutoValues and working integers for Develop.
inline void Store(int16_t* o, const float* s) {
    o[0] = ToWork(s[0]);
    o[1] = ToWork(s[1]);
    o[2] = ToWork(s[2]);
}

// Renders the rectangle [u0, u1) x [v0, v1) of the unrotated picture scaled to WU x HU into `dst`,
// which holds (u1 - u0) * 3 values per row without padding. The rectangle may reach past the
// picture; edge pixels are repeated there. It must overlap the picture horizontally.
template <class Out>
void GenerateTile(const RawStage& rs, GridKind kind, int WU, int HU, int u0, int v0, int u1, int v1,
                  Scratch& sc, Out* dst) {
    const int gridW = GridWidth(rs, kind), gridH = GridHeight(rs, kind);
    // The part of the rectangle inside the picture; the margins outside it are filled when the
    // rows are stored.
    const int ua = Clampi(u0, 0, WU - 1), ub = Clampi(u1 - 1, 0, WU - 1) + 1;
    const int va = Clampi(v0, 0, HU - 1), vb = Clampi(v1 - 1, 0, HU - 1) + 1;
    BuildTaps(ua, ub, WU, gridW, sc.Tx);
    BuildTaps(va, vb, HU, gridH, sc.Ty);
    const int gx0 = sc.Tx.GridMin, gx1 = sc.Tx.GridMax, gy0 = sc.Ty.GridMin, gy1 = sc.Ty.GridMax;
    const int gw = gx1 - gx0, gh = gy1 - gy0;
    sc.Grid.resize((size_t)gw * gh * 3);
    if (kind == GRID_FULL)
        DemosaicFull(rs, gx0, gy0, gx1, gy1, sc, sc.Grid.data());
    else
        CellGrid(rs, kind, gx0, gy0, gx1, gy1, sc.Grid.data());

    const int tw = ub - ua, th = vb - va;
    const float* T;
    // At full scale the grid is already the tile, so both resampling passes are skipped.
    if (sc.Tx.Identity && sc.Ty.Identity) {
        T = sc.Grid.data();  // gw == tw, gh == th
    } else {
        // Resampling is separable: columns first over every grid row that is needed, then rows.
        // Both passes work on linear values, so averaging does not darken fine bright detail.
        sc.Horiz.resize((size_t)tw * gh * 3);
        for (int gy = 0; gy < gh; ++gy) {
            const float* g = &sc.Grid[(size_t)gy * gw * 3];
            float* h = &sc.Horiz[(size_t)gy * tw * 3];
            for (int i = 0; i < tw; ++i, h += 3) {
                const float* w = &sc.Tx.W[(size_t)i * sc.Tx.MaxCount];
                const float* s = g + (size_t)(sc.Tx.First[i] - gx0) * 3;
                float a = 0, b = 0, c = 0;
                for (int k = 0; k < sc.Tx.Count[i]; ++k, s += 3) {
                    a += w[k] * s[0];
                    b += w[k] * s[1];
                    c += w[k] * s[2];
                }
                h[0] = a;
                h[1] = b;
                h[2] = c;
            }
        }
        sc.Tile.resize((size_t)tw * th * 3);
        for (int j = 0; j < th; ++j) {
            const float* w = &sc.Ty.W[(size_t)j * sc.Ty.MaxCount];
            float* o = &sc.Tile[(size_t)j * tw * 3];
            // The taps hold absolute grid rows, while Horiz starts at gy0.
            const int first = sc.Ty.First[j] - gy0;
            for (int i = 0; i < tw * 3; ++i) o[i] = 0;
            for (int k = 0; k < sc.Ty.Count[j]; ++k) {
                const float* h = &sc.Horiz[(size_t)(first + k) * tw * 3];
                const float wk = w[k];
                for (int i = 0; i < tw * 3; ++i) o[i] += wk * h[i];
            }
        }
        T = sc.Tile.data();
    }
    const int ow = u1 - u0;
    for (int v = v0; v < v1; ++v) {
        // Rows above or below the picture repeat its first or last row.
        const float* src = T + (size_t)(Clampi(v, 0, HU - 1) - va) * tw * 3;
        Out* o = dst + (size_t)(v - v0) * ow * 3;
        int u = u0;
        // A negative u implies ua = 0, so src points at the picture's first column.
        for (; u < 0; ++u, o += 3) Store(o, src);
        const float* s = src + (size_t)(u - ua) * 3;
        const int inner = std::min(u1, WU);
        for (; u < inner; ++u, o += 3, s += 3) Store(o, s);
        // Used when u1 exceeds WU; then ub equals WU and the last column is part of the tile.
        const float* last = src + (size_t)(WU - 1 - ua) * 3;
        for (; u < u1; ++u, o += 3) Store(o, last);
    }
}

// Maps a rectangle of the turned frame (T x T', turned size tw x th) to the
// unrotated frame of size WU x HU.
void TurnedToUnrotated(int rot, int WU, int HU, int x0, int y0, int x1, int y1, int& u0, int& v0, int& u1,
                       int& v1) {
    // For 90, the bottom left corner of the unrotated frame becomes the top left one of the turned
    // frame. With WU = 600 and HU = 400, the turned rectangle x 0..100, y 0..50 comes from u
    // 0..50, v 300..400. Coordinates outside the frame stay outside, so tile margins can be mapped
    // too.
    switch (rot) {
    case 90: u0 = y0; u1 = y1; v0 = HU - x1; v1 = HU - x0; break;
    case 180: u0 = WU - x1; u1 = WU - x0; v0 = HU - y1; v1 = HU - y0; break;
    case 270: u0 = WU - y1; u1 = WU - y0; v0 = x0; v1 = x1; break;
    default: u0 = x0; u1 = x1; v0 = y0; v1 = y1; break;
    }
}

// ---- The output stage ----

struct OutputJob {
    const DevelopSettings* S;
    int Rotation;
    int OutputBits;
    std::atomic<bool>* Cancel;
};

// Raster objects need the framework's image classes.
bool EnsurePlatform() {
    // The first caller initialises while others wait; the outcome is remembered, so a failed
    // initialisation is not tried again.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, []() { ok = Kro0InitImage() != 0; });
    return ok;
}

// A plain function because the library takes a C-style callback; `user` is the atomic flag, and a
// null one means that nothing can cancel.
uint8_t LibraryCancel(void* user) {
    std::atomic<bool>* c = (std::atomic<bool>*)user;
    return c && c->load() ? 1 : 0;
}

// Tone, colour, sharpening, turning and encoding of one working tile (wu x hu,
// unrotated, 2-pixel border) through the processing library. Writes the
// turned output (without the border) into `out` (B, G, R order as the library
// delivers it), `outStride` bytes per row.
bool RunOutputStage(const OutputJob& job, KROHBLK block, int wu, int hu, std::vector<uint8_t>& out,
                    int& outW, int& outH, int& outStride) {
    const DevelopSettings& s = *job.S;
    ProcessSettings ps;
    // Zeroes every field, including those not assigned below.
    memset(&ps, 0, sizeof ps);
    ps.Exposure = s.Exposure;
    ps.Blackness = s.Blackness;
    ps.Contrast = s.Contrast;
    ps.Highlight = s.Highlight;
    // Finish has already applied the fill light; passing it on would lift the shadows twice.
    ps.FillLight = 0;
    ps.Sharpness = s.Sharpness;
    ps.Saturation = s.Saturation;
    ps.GainR = s.Gains[0];
    ps.GainG = s.Gains[1];
    ps.GainB = s.Gains[2];
    const bool swap = job.Rotation == 90 || job.Rotation == 270;
    // The output loses the 2-pixel border on each side and is given in turned orientation. An
    // unrotated tile of 200 x 520 turned by 90 gives 516 x 196.
    const int SW = swap ? hu - 4 : wu - 4, SH = swap ? wu - 4 : hu - 4;
    // The output window and the scaled picture are the same rectangle: the library neither crops
    // nor resizes, because the raw stage has done both.
    ps.OutLeft = 0;
    ps.OutTop = 0;
    ps.OutRight = SW;
    ps.OutBottom = SH;
    ps.Rotation = job.Rotation;
    ps.ScaledLeft = 0;
    ps.ScaledTop = 0;
    ps.ScaledRight = SW;
    ps.ScaledBottom = SH;
    ps.ColorSpace = s.ColorSpace;
    ps.OutputBits = job.OutputBits;
    ProgressRange pr = {0, 100, job.Cancel, nullptr, LibraryCancel};
    KROOBJ raster = ProcessImageToOutput(block, wu, hu, &ps, &pr);
    if (!raster) return false;
    const int bpp = job.OutputBits / 8;
    outW = SW;
    outH = SH;
    outStride = SW * bpp;
    out.resize((size_t)outStride * SH);
    PixelBufferDesc desc = {1, out.data(), 0, 0, SW, SH, job.OutputBits, outStride};
    bool ok = KroCall(raster, KRO_RASTER_READ, (intptr_t)&desc, 0) != 0;
    // Released whether or not the read succeeded.
    Kro0Release(raster);
    return ok;
}

// ---- Running tasks on every processor ----

bool RunParallel(int n, const std::function<bool(int, int)>& fn, DevelopProgressSink* prog, int from, int to,
                 std::atomic<bool>& failed) {
    // Runs fn(i, t) for the tasks 0..n-1, where t < T names the thread. No two threads share a t,
    // so fn may use per-thread buffers without locks. n must be at least 1.
    const int T = std::min(ThreadCount(), n);
    std::atomic<int> next(0), done(0), running(0);
    // One failed task makes the other threads stop before their next one; tasks already running
    // finish.
    auto cancelled = [&]() { return failed.load() || (prog && prog->Cancelled()); };
    auto step = [&](int t) -> bool {
        if (cancelled()) return false;
        // The atomic increment hands each index to exactly one thread, so quick threads take more
        // tasks.
        int i = next++;
        if (i >= n) return false;
        bool ok = false;
        try {
            ok = fn(i, t);
        } catch (...) {
            // An exception leaving a std::thread would end the process, so it is turned into a
            // failed task.
            ok = false;
        }
        if (!ok) failed = true;
        done++;
        return ok;
    };
    int last = -1;
    // Called by the calling thread alone, so Report needs no locking of its own, and only when the
    // position has changed.
    auto report = [&]() {
        if (!prog || !prog->Report) return;
        // From 5 to 100 with 4 of 19 tasks done gives 5 + 95 * 4 / 19 = 25. The 64-bit product
        // cannot overflow for large task counts.
        int pos = from + (int)((int64_t)(to - from) * done.load() / n);
        if (pos != last) {
            last = pos;
            prog->Report(pos);
        }
    };
    std::vector<std::thread> threads;
    // Set before any thread starts, so that a thread finishing early cannot decrement it below the
    // real number.
    running = T - 1;
    for (int t = 1; t < T; ++t)
        threads.emplace_back([&, t]() {
            while (step(t)) {
            }
            running--;
        });
    while (step(0)) report();
    // The caller has run out of tasks but keeps reporting while the other threads complete theirs.
    while (running.load() > 0) {
#ifdef _WIN32
        Sleep(2);
#else
        std::this_thread::yield();
#endif
        report();
    }
    for (auto& t : threads) t.join();
    report();
    // A cancellation noticed after the last task still counts as a failure, so the caller discards
    // the result.
    return !cancelled() && done.load() == n;
}

bool ValidRotation(int r) { return r == 0 || r == 90 || r == 180 || r == 270; }

}  // namespace

// Takes effect the next time a thread count is taken; 0 goes back to the hardware's count.
void SetDevelopThreads(int threads) { g_Threads = threads; }

// Reads, checks and unpacks the stored mosaic. On every failure `out` is left empty, and `error`,
// which may be null, receives the reason.
bool LoadMosaic(ByteSource& src, const RawFileInfo& info, Mosaic& out, std::string* error) {
    out = Mosaic();
    // The sum is made in 64 bits, so a large offset and size cannot wrap round and pass the test.
    if ((uint64_t)info.MosaicOffset + info.MosaicSize > src.Size()) {
        if (error) *error = "mosaic outside the file";
        return false;
    }
    if (!out.Samples.Allocate((size_t)info.Width * info.Height)) {
        if (error) *error = "out of memory for the mosaic";
        out = Mosaic();
        return false;
    }
    out.Width = info.Width;
    out.Height = info.Height;
    memcpy(out.Cfa, info.Cfa, 4);
    memcpy(out.Black, info.Black, sizeof out.Black);
    out.White = info.White;
    memcpy(out.CameraToXyz, info.CameraToXyz, sizeof out.CameraToXyz);
    out.BaselineExposure = info.BaselineExposure;
    const uint32_t rowBytes = info.MosaicRowBytes();
    // A band has at least 64 rows when there is more than one: 1000 rows use at most 15 threads,
    // and fewer than 128 rows use one.
    const int T = std::max(1, std::min<int>(ThreadCount(), (int)info.Height / 64));
    // Each thread reads its band of the stored bytes a few rows at a time
    // into a small buffer of its own, sums their CRC-32 and unpacks them while
    // they are still in the cache; the band sums are combined afterwards. No
    // copy of the whole stored mosaic is made (36 MB for a 6000 x 4000 file,
    // allocated and freed again for every file read).
    const bool check = info.HasMosaicCrc;
    // About 256 KB per read: rows of 9000 bytes are read 29 at a time. A row longer than that is
    // still read whole, and the inner maximum avoids dividing by 0.
    const uint32_t step = std::max<uint32_t>(1, (256u << 10) / std::max<uint32_t>(1, rowBytes));
    std::vector<uint32_t> crcs((size_t)T, 0);
    std::atomic<int> failure(0);   // 1 out of memory, 2 a read failed
    auto unpack = [&](int band) {
        // The end of one band is the start of the next, so the bands cover every row once. The
        // product is 64-bit because height times band may not fit in 32.
        const uint32_t r0 = (uint32_t)((uint64_t)info.Height * band / T);
        const uint32_t r1 = (uint32_t)((uint64_t)info.Height * (band + 1) / T);
        RawBuffer<uint8_t> chunk;
        if (r1 > r0 && !chunk.Allocate((size_t)std::min(step, r1 - r0) * rowBytes)) {
            failure = 1;
            return;
        }
        uint32_t crc = 0;
        const uint16_t white = info.White;
        // The failure flag is tested before each chunk, so one failing band soon stops the others.
        for (uint32_t a = r0; a < r1 && !failure; a += step) {
            const uint32_t b = std::min(r1, a + step);
            const size_t bytes = (size_t)(b - a) * rowBytes;
            if (!src.Read(info.MosaicOffset + (uint64_t)a * rowBytes, chunk.data(), bytes)) {
                failure = 2;
                return;
            }
            // The sum covers the stored bytes, not the unpacked samples, and continues from the
            // previous chunk.
            if (check) crc = Crc32(chunk.data(), bytes, crc);
            UnpackMosaicRows(info, chunk.data(), b - a, out.Samples.data() + (size_t)a * info.Width, info.Width);
            // Samples above White would exceed the clip level, so they are brought down to it.
            for (size_t i = (size_t)a * info.Width; i < (size_t)b * info.Width; ++i)
                if (out.Samples[i] > white) out.Samples[i] = white;
        }
        crcs[(size_t)band] = crc;
    };
    std::vector<std::thread> th;
    for (int t = 1; t < T; ++t) th.emplace_back(unpack, t);
    unpack(0);
    for (auto& t : th) t.join();
    if (failure) {
        if (error) *error = failure == 1 ? "out of memory for the mosaic" : "mosaic outside the file";
        out = Mosaic();
        return false;
    }
    if (check) {
        uint32_t crc = crcs[0];
        // Bands are joined in file order, because a CRC depends on it. Crc32Combine needs the byte
        // length of the appended band, so the band limits are computed again exactly as in unpack.
        for (int t = 1; t < T; ++t) {
            const uint32_t r0 = (uint32_t)((uint64_t)info.Height * t / T);
            const uint32_t r1 = (uint32_t)((uint64_t)info.Height * (t + 1) / T);
            crc = Crc32Combine(crc, crcs[(size_t)t], (uint64_t)(r1 - r0) * rowBytes);
        }
        if (crc != info.MosaicCrc) {
            // Damaged on the way to or on the disk: a picture made from these
            // bytes would be wrong without anyone noticing.
            if (error) *error = "mosaic checksum mismatch";
            out = Mosaic();
            return false;
        }
    }
    return true;
}

// Renders the requested window of the turned and scaled picture. On every false return `result` is
// empty, so no partial picture can be used.
bool Develop(const Mosaic& m, const DevelopSettings& s, const DevelopRequest& req, DevelopResult& result,
             DevelopProgressSink* progress) {
    result = DevelopResult();
    if (m.Empty() || !ValidRotation(req.Rotation)) return false;
    if (req.ScaledWidth < 1 || req.ScaledHeight < 1 || req.ScaledWidth > 65536 || req.ScaledHeight > 65536 ||
        (uint64_t)req.ScaledWidth * req.ScaledHeight > kMaxPixels)
        return false;
    if (req.OutputBits != 24 && req.OutputBits != 48) return false;
    // The window is cut to the picture; one that misses it entirely is refused.
    const int L = std::max(0, req.Left), T = std::max(0, req.Top);
    const int R = std::min(req.ScaledWidth, req.Right), B = std::min(req.ScaledHeight, req.Bottom);
    if (R <= L || B <= T) return false;

    const bool swap = req.Rotation == 90 || req.Rotation == 270;
    // The scaled size before turning: the raw stage works in the mosaic's own orientation.
    const int WU = swap ? req.ScaledHeight : req.ScaledWidth;
    const int HU = swap ? req.ScaledWidth : req.ScaledHeight;
    const double kx = (double)WU / m.Width, ky = (double)HU / m.Height;
    // Picks the cheapest grid that is not smaller than the picture, where one exists. For a 6000 x
    // 4000 mosaic, 1500 x 1000 uses the 3000 x 2000 half grid and 600 x 400 the 1500 x 1000 sparse
    // one; anything above half size is demosaiced in full.
    const GridKind kind = (kx <= 0.125 && ky <= 0.125 && m.Width >= 32 && m.Height >= 32) ? GRID_SPARSE
                          : (kx <= 0.5 && ky <= 0.5)                                     ? GRID_HALF
                                                                                         : GRID_FULL;

    const int bpp = req.OutputBits / 8;
    result.Width = R - L;
    result.Height = B - T;
    // Rows are padded to a multiple of 4 bytes: 101 pixels of 24 bits take 303 bytes and get a
    // stride of 304.
    result.Stride = (result.Width * bpp + 3) & ~3;
    result.PixelType = req.OutputBits == 48 ? 3 : 1;
    if (!result.Pixels.Allocate((size_t)result.Stride * result.Height)) {
        result = DevelopResult();
        return false;
    }
    // Row padding is never written by the tiles.
    if (result.Stride > result.Width * bpp)
        for (int y = 0; y < result.Height; ++y)
            memset(result.Pixels.data() + (size_t)y * result.Stride + result.Width * bpp, 0,
                   result.Stride - result.Width * bpp);
    if (progress && progress->Report) progress->Report(0);

    RawStage rs;
    // Done once for the whole mosaic, not per tile, so neighbouring tiles share the same
    // fill-light map and meet without seams.
    SetupRawStage(m, s, rs, true);
    if (progress && progress->Cancelled()) {
        result = DevelopResult();
        return false;
    }
    if (progress && progress->Report) progress->Report(5);

    if (!EnsurePlatform()) {
        result = DevelopResult();
        return false;
    }
    // The tiles already keep every processor busy.
    FSetWorkerThreads(1);

    // Tiles of the turned window; each is made with a margin of 4 pixels: 2
    // for the library's border and 2 so that sharpening sees real neighbours.
    // Tiles hold about the same amount of source work each: a small picture
    // of a large mosaic is still spread over every processor.
    const double cellWork = kind == GRID_FULL ? 1.0 : kind == GRID_HALF ? 4.0 : 8.0;  // samples per cell
    // Grid cells computed per output pixel. From 6000 x 4000 to 600 x 400 it is 12.5, so a 512 x
    // 192 tile would cost about 1.2 million cells; one halving to 256 x 96 brings it to 307200.
    const double gridPerOut = (double)m.Width * m.Height / cellWork / ((double)WU * HU);
    int tileW = 512, tileH = 192;
    while (tileW > 48 && (double)tileW * tileH * gridPerOut > 400000.0) {
        tileW = std::max(48, tileW / 2);
        tileH = std::max(48, tileH / 2);
    }
    const int nx = (result.Width + tileW - 1) / tileW, ny = (result.Height + tileH - 1) / tileH;
    const int n = nx * ny;
    const int threads = std::min(ThreadCount(), n);
    std::vector<Scratch> scratch(threads);
    std::atomic<bool> failed(false);
    OutputJob job{&s, req.Rotation, req.OutputBits, progress ? progress->Cancel : nullptr};

    auto tile = [&](int i, int t) -> bool {
        Scratch& sc = scratch[t];
        // Tiles are numbered row by row from the window's top left corner.
        const int tx0 = L + (i % nx) * tileW, ty0 = T + (i / nx) * tileH;
        const int tx1 = std::min(R, tx0 + tileW), ty1 = std::min(B, ty0 + tileH);
        const int M = 4;
        int u0, v0, u1, v1;
        TurnedToUnrotated(req.Rotation, WU, HU, tx0 - M, ty0 - M, tx1 + M, ty1 + M, u0, v0, u1, v1);
        const int wu = u1 - u0, hu = v1 - v0;
        // Sized for a full tile, at three 16-bit values per pixel, so that a thread starting with
        // a small edge tile does not have to reallocate later.
        const uint32_t largest = (uint32_t)((tileW + 2 * M) * (tileH + 2 * M) * 6);
        if (!sc.EnsureWork(std::max(largest, (uint32_t)(wu * hu * 6)))) return false;
        GenerateTile(rs, kind, WU, HU, u0, v0, u1, v1, sc, sc.Work);
        int ow = 0, oh = 0, ostride = 0;
        bool ok = RunOutputStage(job, sc.Block, wu, hu, sc.Out, ow, oh, ostride);
        if (!ok) return false;
        // Keep the tile without its 2-pixel sharpening margin; B, G, R -> R, G, B.
        const int mg = 2;
        for (int y = ty0; y < ty1; ++y) {
            // The library has removed 2 of the 4 margin pixels, so mg skips the remaining 2. Tiles
            // write separate rectangles of the result, so the threads need no lock.
            const uint8_t* srow = sc.Out.data() + (size_t)(y - ty0 + mg) * ostride;
            uint8_t* drow = result.Pixels.data() + (size_t)(y - T) * result.Stride;
            if (bpp == 3) {
                const uint8_t* sp = srow + (size_t)mg * 3;
                uint8_t* dp = drow + (size_t)(tx0 - L) * 3;
                for (int x = tx0; x < tx1; ++x, sp += 3, dp += 3) {
                    dp[0] = sp[2];
                    dp[1] = sp[1];
                    dp[2] = sp[0];
                }
            } else {
                const uint16_t* sp = (const uint16_t*)(srow) + (size_t)mg * 3;
                uint8_t* dp = drow + (size_t)(tx0 - L) * 6;
                for (int x = tx0; x < tx1; ++x, sp += 3, dp += 6) {
                    // The channels are swapped in 16-bit units, then copied as bytes into the byte
                    // buffer.
                    uint16_t q[3] = {sp[2], sp[1], sp[0]};
                    memcpy(dp, q, 6);
                }
            }
        }
        return true;
    };
    // Starts at 5 because the setup above has already reported that much.
    bool ok = RunParallel(n, tile, progress, 5, 100, failed);
    if (!ok) {
        result = DevelopResult();
        return false;
    }
    return true;
}

// Gives the raw stage's linear values at full size, with fill light but without the library's tone
// settings. The region is in turned coordinates, yet the floats are stored in unrotated
// orientation, (u1 - u0) values wide, so a caller with a rotation of 90 or 270 must allow for
// swapped sides.
bool RenderLinearRegion(const Mosaic& m, const DevelopSettings& s, int rotation, int x0, int y0, int x1, int y1,
                        std::vector<float>& rgb) {
    if (m.Empty() || !ValidRotation(rotation) || x1 <= x0 || y1 <= y0) return false;
    const bool swap = rotation == 90 || rotation == 270;
    const int WU = (int)m.Width, HU = (int)m.Height;
    const int TW = swap ? HU : WU, TH = swap ? WU : HU;
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(TW, x1);
    y1 = std::min(TH, y1);
    if (x1 <= x0 || y1 <= y0) return false;
    RawStage rs;
    SetupRawStage(m, s, rs, true);
    int u0, v0, u1, v1;
    TurnedToUnrotated(rotation, WU, HU, x0, y0, x1, y1, u0, v0, u1, v1);
    Scratch sc;
    rgb.assign((size_t)(u1 - u0) * (v1 - v0) * 3, 0.0f);
    // The target size equals the full grid, so the pixels are copied without resampling.
    GenerateTile(rs, GRID_FULL, WU, HU, u0, v0, u1, v1, sc, rgb.data());
    return true;
}

// Proposes settings from the picture itself. `out` is complete only when true is returned.
bool ComputeAutoValues(const Mosaic& m, const DevelopSettings& s, AutoValues& out) {
    out = AutoValues();
    if (m.Empty()) return false;
    // A reduced picture of the whole image with the develop's white balance
    // and no adjustments, about 1024 pixels on its long side.
    const double k = std::min(1.0, 1024.0 / std::max(m.Width, m.Height));
    const int WU = std::max(32, (int)lround(m.Width * k)), HU = std::max(40, (int)lround(m.Height * k));
    DevelopSettings neutral = s;
    neutral.FillLight = 0;
    neutral.ColorSpace = 2;
    RawStage rs;
    SetupRawStage(m, neutral, rs, false);
    const GridKind kind = ((double)WU / m.Width <= 0.5 && (double)HU / m.Height <= 0.5) ? GRID_HALF : GRID_FULL;
    std::vector<float> rgb((size_t)WU * HU * 3);
    const int bands = std::min(ThreadCount(), HU);
    std::vector<Scratch> scratch(bands);
    std::atomic<bool> failed(false);
    RunParallel(
        bands,
        [&](int i, int t) {
            // Bands need no margin, because resampling reads whatever grid rows it needs straight
            // from the mosaic. Each band writes its own rows of rgb.
            int v0 = HU * i / bands, v1 = HU * (i + 1) / bands;
            GenerateTile(rs, kind, WU, HU, 0, v0, WU, v1, scratch[t], rgb.data() + (size_t)v0 * WU * 3);
            return true;
        },
        nullptr, 0, 0, failed);

    // Shadow share decides the fill light: the part of the picture darker
    // than about 3% grey.
    size_t dark = 0, total = (size_t)WU * HU;
    for (size_t i = 0; i < total; ++i) {
        const float* p = &rgb[i * 3];
        float y = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
        if (y < 0.03f) ++dark;
    }
    double share = (double)dark / total;
    // Up to 5% of dark pixels asks for no fill light, 30% for 1.0, and from 42.5% on the value
    // stays at 1.5.
    double fill = std::max(0.0, std::min(1.5, (share - 0.05) * 4.0));
    // Rounded to tenths, so a share of 20% gives 0.6.
    out.FillLight = floor(10 * fill + 0.5) * 0.1;
    out.Sharpness = 0;

    KROHBLK block = kroHeapAlloc(0, (uint32_t)(total * 6), 0);
    if (!block) return false;
    int16_t* work = (int16_t*)kroHeapLock(0, block, 0);
    if (!work) {
        kroHeapFree(0, block);
        return false;
    }
    // The same fixed-point format as the tiles of Develop.
    for (size_t i = 0; i < total * 3; ++i) work[i] = ToWork(rgb[i]);
    kroHeapUnlock(0, block, 1);
    ProcessSettings ps;
    memset(&ps, 0, sizeof ps);
    // Gains are factors, so neutral is 1, not the 0 left by memset.
    ps.GainR = ps.GainG = ps.GainB = 1.0;
    int ok = AutoAdjustImage(block, WU, HU, &ps);
    // Freed before the result is tested, so both outcomes release it.
    kroHeapFree(0, block);
    if (!ok) return false;
    out.Exposure = ps.Exposure;
    out.Contrast = ps.Contrast;
    out.Blackness = ps.Blackness;
    out.Highlight = ps.Highlight;
    out.Saturation = ps.Saturation;
    out.Gains[0] = ps.GainR;
    out.Gains[1] = ps.GainG;
    out.Gains[2] = ps.GainB;
    return true;
}

}  // namespace k7r
