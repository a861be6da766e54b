#include "Transitions.h"

#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

namespace REELSHOW {

namespace {

inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t f /* 0..256 */) {
    uint32_t rb = ((a & 0xFF00FF) * (256 - f) + (b & 0xFF00FF) * f) >> 8;
    uint32_t g = ((a & 0x00FF00) * (256 - f) + (b & 0x00FF00) * f) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

void MixFrames(uint32_t* dst, const uint32_t* a, const uint32_t* b, size_t n, uint32_t f) {
    if (f == 0) {
        memcpy(dst, a, n * 4);
        return;
    }
    if (f >= 256) {
        memcpy(dst, b, n * 4);
        return;
    }
    for (size_t i = 0; i < n; ++i) dst[i] = Mix(a[i], b[i], f);
}

// Fade: parameter 0 blends A into B; any other value passes through the
// background (A to background in the first half, background to B in the second).
void Fade(const Frames& f, int param, double p) {
    size_t n = (size_t)f.Width * f.Height;
    if (param == 0) {
        MixFrames(f.Dst, f.A, f.B, n, (uint32_t)(p * 256.0 + 0.5));
    } else if (p < 0.5) {
        MixFrames(f.Dst, f.A, f.Back, n, (uint32_t)(p * 512.0 + 0.5));
    } else {
        MixFrames(f.Dst, f.Back, f.B, n, (uint32_t)((p - 0.5) * 512.0 + 0.5));
    }
}

// Zoom: B grows from the centre over A, from `param` percent of its size
// (0..99) to the whole frame.
void Zoom(const Frames& f, int param, double p) {
    int start = std::max(0, std::min(param, 99));
    double scale = (start + (100 - start) * p) / 100.0;
    int w = (int)(f.Width * scale + 0.5), h = (int)(f.Height * scale + 0.5);
    memcpy(f.Dst, f.A, (size_t)f.Width * f.Height * 4);
    if (w <= 0 || h <= 0) return;
    int x0 = (f.Width - w) / 2, y0 = (f.Height - h) / 2;
    std::vector<int> sx((size_t)w);
    for (int x = 0; x < w; ++x) sx[(size_t)x] = (int)(((int64_t)x * 2 + 1) * f.Width / (2 * (int64_t)w));
    for (int y = 0; y < h; ++y) {
        int syy = (int)(((int64_t)y * 2 + 1) * f.Height / (2 * (int64_t)h));
        const uint32_t* src = f.B + (size_t)syy * f.Width;
        uint32_t* dst = f.Dst + (size_t)(y0 + y) * f.Width + x0;
        for (int x = 0; x < w; ++x) dst[x] = src[sx[(size_t)x]];
    }
}

// Roll: B pushes A out of the frame. Parameter: the direction the pictures
// move, 0 up, 1 left, 2 down, 3 right.
void Roll(const Frames& f, int param, double p) {
    int W = f.Width, H = f.Height;
    int dir = ((param % 4) + 4) % 4;
    if (dir == 1 || dir == 3) {
        int off = (int)(p * W + 0.5);
        for (int y = 0; y < H; ++y) {
            uint32_t* d = f.Dst + (size_t)y * W;
            const uint32_t* a = f.A + (size_t)y * W;
            const uint32_t* b = f.B + (size_t)y * W;
            if (dir == 1) {
                memcpy(d, a + off, (size_t)(W - off) * 4);
                memcpy(d + (W - off), b, (size_t)off * 4);
            } else {
                memcpy(d, b + (W - off), (size_t)off * 4);
                memcpy(d + off, a, (size_t)(W - off) * 4);
            }
        }
    } else {
        int off = (int)(p * H + 0.5);
        size_t row = (size_t)W * 4;
        if (dir == 0) {
            memcpy(f.Dst, f.A + (size_t)off * W, (size_t)(H - off) * row);
            memcpy(f.Dst + (size_t)(H - off) * W, f.B, (size_t)off * row);
        } else {
            memcpy(f.Dst, f.B + (size_t)(H - off) * W, (size_t)off * row);
            memcpy(f.Dst + (size_t)off * W, f.A, (size_t)(H - off) * row);
        }
    }
}

// Page turn: A is turned over from the right edge to the left, showing B
// beneath. The turned part (its back, a pale mirror of A) is `param`
// twentieths of the width wide (1..20); B is shaded beside it.
void PageTurn(const Frames& f, int param, double p) {
    int W = f.Width, H = f.Height;
    int c = std::max(1, W * std::max(1, std::min(param, 20)) / 20);
    int e = (int)(W - p * (W + c) + 0.5);   // the fold: A left of it, the back of the page right of it
    int shade = std::max(1, c / 2);
    for (int y = 0; y < H; ++y) {
        uint32_t* d = f.Dst + (size_t)y * W;
        const uint32_t* a = f.A + (size_t)y * W;
        const uint32_t* b = f.B + (size_t)y * W;
        int aEnd = std::max(0, std::min(e, W));
        memcpy(d, a, (size_t)aEnd * 4);
        int curlEnd = std::max(0, std::min(e + c, W));
        for (int x = aEnd; x < curlEnd; ++x) {
            int m = e - 1 - (x - e);   // the mirror of x across the fold
            uint32_t back = m >= 0 && m < W ? a[m] : b[x];
            // Pale towards the fold, darker towards the page's edge.
            uint32_t toWhite = (uint32_t)(160 - 96 * (x - e) / c);
            d[x] = Mix(back, 0xFFFFFF, std::min<uint32_t>(toWhite, 256));
        }
        for (int x = curlEnd; x < W; ++x) {
            int dist = x - (e + c);
            uint32_t dark = dist < shade ? (uint32_t)(96 - 96 * dist / shade) : 0;
            d[x] = dark ? Mix(b[x], 0, dark) : b[x];
        }
    }
}

// Diamond: B shows through a grid of diamonds that grow until they meet.
// Parameter: diamonds across the width (1..200).
void Diamond(const Frames& f, int param, double p) {
    int W = f.Width, H = f.Height;
    int n = std::max(1, std::min(param, 200));
    int cell = std::max(1, W / n);
    // Doubled distances from the cell centre, so that halves stay integers.
    std::vector<int> adx((size_t)W);
    for (int x = 0; x < W; ++x) adx[(size_t)x] = std::abs(2 * (x % cell) + 1 - cell);
    int r2 = (int)(p * 2 * cell + 0.5);
    for (int y = 0; y < H; ++y) {
        int hw = r2 - std::abs(2 * (y % cell) + 1 - cell);
        uint32_t* d = f.Dst + (size_t)y * W;
        const uint32_t* a = f.A + (size_t)y * W;
        const uint32_t* b = f.B + (size_t)y * W;
        if (hw < 0) {
            memcpy(d, a, (size_t)W * 4);
            continue;
        }
        for (int x = 0; x < W; ++x) d[x] = adx[(size_t)x] <= hw ? b[x] : a[x];
    }
}

}  // namespace

EffectKind EffectFromName(const char* name) {
    static const struct {
        const char* Name;
        EffectKind Kind;
    } kEffects[] = {{"TSTZoom", EFFECT_ZOOM},
                    {"TSTFade", EFFECT_FADE},
                    {"TSTRoll", EFFECT_ROLL},
                    {"TSTPageTurn", EFFECT_PAGE_TURN},
                    {"TSTDiamond", EFFECT_DIAMOND}};
    if (!name) return EFFECT_CUT;
    for (const auto& e : kEffects)
        if (lstrcmpiA(e.Name, name) == 0) return e.Kind;
    return EFFECT_CUT;
}

void ComposeTransition(const Frames& f, EffectKind kind, int param, double p) {
    if (!f.Dst || !f.A || !f.B || f.Width <= 0 || f.Height <= 0) return;
    p = p < 0 ? 0 : (p > 1 ? 1 : p);
    switch (kind) {
    case EFFECT_ZOOM: Zoom(f, param, p); break;
    case EFFECT_FADE: Fade(f, param, p); break;
    case EFFECT_ROLL: Roll(f, param, p); break;
    case EFFECT_PAGE_TURN: PageTurn(f, param, p); break;
    case EFFECT_DIAMOND: Diamond(f, param, p); break;
    default: memcpy(f.Dst, p < 1 ? f.A : f.B, (size_t)f.Width * f.Height * 4); break;
    }
}

}  // namespace REELSHOW
