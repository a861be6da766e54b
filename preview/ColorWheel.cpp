/*
 * Turns a position on a round colour wheel into three gains and back, and draws the part of the
 * wheel around the current point. Pointing and setting gains both end in SetFromCoordinates, which
 * takes the colour at (u, v), cuts it to whole densities and derives the gains from those, so
 * m_Gains and m_Densities change as a pair. The point m_X, m_Y is kept apart from them and decides
 * which part of the wheel a view shows. Rendering keeps one large wheel bitmap and copies a window
 * of it into each view. SetPointFromPixel and GetMarkerPixel convert with the size of the last
 * view, so a render has to come first.
 */
#include "ColorWheel.h"

#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "Dib24.h"

namespace {

// The hue constants of the wheel's colour (pi taken as 3.14159).
const double kDegreesPerRadian = 57.29582790879778;
const double kRadiansPerDegree = 0.017453277777777776;
const double kViewGamma = 0.6666666666666666;

// The frame around the round window of the view.
const uint8_t kFrameBlue = 100, kFrameGreen = 99, kFrameRed = 99;

// The marker: how much of each byte is kept (255 keeps all), row by row.
const uint8_t kMarker[5][5] = {
    {202, 106, 32, 106, 202},
    {106, 122, 225, 122, 106},
    {32, 226, 255, 226, 32},
    {106, 122, 225, 122, 106},
    {202, 106, 32, 106, 202},
};

// Reference dots: the wheel positions of these density triples (C, M, Y) are
// darkened to two thirds in the full wheel.
struct Triple {
    int C, M, Y;
};

using dib24::AllocDib;
using dib24::BlockLock;
using dib24::RowBytes;

// Cuts toward zero on both sides, 2.7 to 2 and -2.7 to -2, so offsets either side of the centre
// shrink alike.
int Trunc(double v) { return (int)v; }

// The bytes (blue, green, red) of the wheel's colour at (u, v) as the view shows it.
void ViewBytes(double u, double v, uint8_t* px) {
    double c[3];
    CColorWheel::ColorAt(u, v, &c[0], &c[1], &c[2]);
    // The 2/3 power lifts the mid tones of the displayed bytes: 0.5 becomes 0.63, byte 160 instead
    // of 127. Gains are taken from ColorAt directly and do not pass through this curve.
    if (fabs(c[0]) > 0.00001 && fabs(c[1]) > 0.00001 && fabs(c[2]) > 0.00001)
        for (double& x : c) x = pow(x, kViewGamma);
    for (int k = 0; k < 3; ++k) {
        // c runs red, green, blue while the pixel starts with blue, hence 2 - k.
        const int b = Trunc(255.0 * c[2 - k]);
        px[k] = (uint8_t)std::min(std::max(b, 0), 255);
    }
}

}  // namespace

// Gains of 1 and densities of 0 must start out as a matching pair, because SetFromCoordinates
// leaves the gains alone when the densities do not change.
CColorWheel::CColorWheel()
    : m_Diameter(kDiameter),
      m_X(0),
      m_Y(0),
      m_FullBitmap(0),
      m_ViewBitmap(0),
      m_ViewW(0),
      m_ViewH(0),
      m_FullForW(0),
      m_FullForH(0),
      m_Gains{1.0, 1.0, 1.0},
      m_Densities{0, 0, 0} {}

CColorWheel::~CColorWheel() {
    if (m_FullBitmap) kroHeapFree(0, m_FullBitmap);
    if (m_ViewBitmap) kroHeapFree(0, m_ViewBitmap);
}

// ---- arithmetic ----

void CColorWheel::DensitiesFromGains(double r, double g, double b, int* c, int* m, int* y) {
    const double gains[3] = {r, g, b};
    int out[3] = {0, 0, 0};
    // Only ratios to the largest gain count, so (2, 1, 2) and (1, 0.5, 1) give the same densities.
    // If the largest is 0, negative or infinite, all three results stay 0.
    const double top = std::max(r, std::max(g, b));
    if (top > 0 && std::isfinite(top)) {
        for (int k = 0; k < 3; ++k) {
            const double ratio = gains[k] / top;
            // A gain of 0 (or below, or not a number) is as dense as the grid goes.
            if (!(ratio > 0)) {
                out[k] = kMaxDensity;
                continue;
            }
            // The 0.3 absorbs rounding in the round trip: density 30 gives gain 0.501, whose
            // logarithm may come back as 29.9999 and would otherwise be cut to 29. The largest
            // gain has ratio 1 and yields 0.3, cut to 0, so at least one density is 0.
            const double d = 0.3 - 100.0 * log10(ratio);
            out[k] = d >= kMaxDensity ? kMaxDensity : d <= 0 ? 0 : Trunc(d);
        }
    }
    if (c) *c = out[0];
    if (m) *m = out[1];
    if (y) *y = out[2];
}

void CColorWheel::GainsFromDensities(int c, int m, int y, double* r, double* g, double* b) {
    if (r) *r = pow(10.0, -c / 100.0);
    if (g) *g = pow(10.0, -m / 100.0);
    if (b) *b = pow(10.0, -y / 100.0);
}

void CColorWheel::ColorAt(double u, double v, double* r, double* g, double* b) {
    const double rho = sqrt(u * u + v * v);
    // Saturation grows faster than the radius: radius 1 gives s = 1. The cap of 1.5 is reached
    // near radius 1.3, beyond which the colour depends on the hue alone.
    const double s = std::min(rho * (rho + 1.0) / 2.0, 1.5);
    const double hue = atan2(v, -u) * kDegreesPerRadian + 180.0;
    const double q = 1.0 / (s + 1.0);
    double c[3] = {q * (1.0 + s * sin((hue - 240.0) * kRadiansPerDegree)), q * (1.0 + s * sin(hue * kRadiansPerDegree)),
                   q * (1.0 + s * sin((hue + 240.0) * kRadiansPerDegree))};
    // Once s exceeds 1 a component can go negative, down to -0.2 at the cap. The floor keeps the
    // later logarithm finite and limits densities taken from the wheel to 160.
    for (double& x : c) x = std::max(x, 0.025);
    const double scale = sqrt(1.0 / std::max(c[0], std::max(c[1], c[2])));
    if (r) *r = c[0] * scale;
    if (g) *g = c[1] * scale;
    if (b) *b = c[2] * scale;
}

int CColorWheel::CoordinatesOfGains(double r, double g, double b, double* u, double* v) {
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b) || r < 0 || g < 0 || b < 0) return 0;
    const double c = (r + g + b) * 0.3333333333333333;
    if (!(c > 0) || !std::isfinite(c)) return 0;
    // Inverts ColorAt: the three sines sum to 0, so the mean c stands for its q, and a and t are s
    // split along u and v. Any common scale of the gains cancels out.
    const double a = (r - b) / (sqrt(3.0) * c);
    const double t = 1.0 - g / c;
    const double theta = atan2(t, a);
    // Solves rho * (rho + 1) / 2 = s for rho; s = 1 gives sqrt(2.25) - 0.5 = 1.
    const double rho = sqrt(2.0 * sqrt(a * a + t * t) + 0.25) - 0.5;
    if (u) *u = rho * cos(theta);
    if (v) *v = rho * sin(theta);
    return 1;
}

// ---- the point and the gains ----

void CColorWheel::SetFromCoordinates(double u, double v) {
    double c[3];
    ColorAt(u, v, &c[0], &c[1], &c[2]);
    const double top = std::max(c[0], std::max(c[1], c[2]));
    int d[3];
    DensitiesFromGains(c[0] / top, c[1] / top, c[2] / top, &d[0], &d[1], &d[2]);
    // Positions that fall on the same density triple keep the present gains. The point is not
    // touched here; callers move it themselves.
    if (d[0] == m_Densities[0] && d[1] == m_Densities[1] && d[2] == m_Densities[2]) return;
    memcpy(m_Densities, d, sizeof d);
    GainsFromDensities(d[0], d[1], d[2], &m_Gains[0], &m_Gains[1], &m_Gains[2]);
}

void CColorWheel::SetGains(double r, double g, double b) {
    if (r == 0 && g == 0 && b == 0) return;
    double u, v;
    if (!CoordinatesOfGains(r, g, b, &u, &v)) return;
    // The point sits half way to the colour's own place: u = 1 puts it at 55 while the colour lies
    // 110 pixels out, so the marker moves away from the view's middle as the colour gets stronger.
    m_X = Trunc(m_Diameter * u * 0.5);
    m_Y = Trunc(m_Diameter * v * 0.5);
    SetFromCoordinates(u, v);
}

void CColorWheel::Reset() { SetGains(1.0, 1.0, 1.0); }

void CColorWheel::GetGains(double* r, double* g, double* b) const {
    if (r) *r = m_Gains[0];
    if (g) *g = m_Gains[1];
    if (b) *b = m_Gains[2];
}

void CColorWheel::SetPointFromPixel(int j, int i) {
    const double D = m_Diameter;
    // The view is centred on the point, so the pixel's offset from the view's middle is added to
    // m_X. The gains are set from this before the point moves, since moving it changes what the
    // pixel stands for.
    const double u = (j + m_X - (m_ViewW - 1) * 0.5) / D;
    const double v = (i + m_Y - (m_ViewH - 1) * 0.5) / D;
    SetFromCoordinates(u, v);
    // The pull: the point follows the pointer only past a dead zone around
    // where it sits, inward at once, outward half way and never past the rim.
    const double x = m_X, y = m_Y;
    // The pull aims at 0.7 of the pointed position, less a dead zone of 0.05, which is 5.5 wheel
    // pixels. From point 0 in a view 121 wide, column 115 on the middle row gives u = 0.5, cu =
    // 0.35, d = 0.3 and tx = 23.1; the outward half step then moves m_X to 11.
    const double cu = 0.7 * u - x / D, cv = 0.7 * v - y / D;
    const double d = sqrt(cu * cu + cv * cv) - 0.05;
    if (!(d > 0)) return;
    const double L = D * d;
    double tx = x + 2.0 * L * cu, ty = y + 2.0 * L * cv;
    const double target = tx * tx + ty * ty;
    if (target < x * x + y * y) {
        m_X = Trunc(tx);
        m_Y = Trunc(ty);
        return;
    }
    // The rim lies at D / 2, 55 pixels from the centre; a target beyond it is scaled back along
    // its own direction before the step is halved.
    if (target > D * D / 4.0) {
        const double scale = sqrt(D * D * 0.25 / target);
        tx *= scale;
        ty *= scale;
    }
    m_X += Trunc((tx - x) / 2.0);
    m_Y += Trunc((ty - y) / 2.0);
}

void CColorWheel::GetMarkerPixel(int* column, int* row) const {
    double u = 0, v = 0;
    CoordinatesOfGains(m_Gains[0], m_Gains[1], m_Gains[2], &u, &v);
    const double D = m_Diameter;
    // Adding 0.49 before the cut rounds to the nearest pixel with halves going down: a neutral
    // wheel in a view 100 wide gives 49.99, column 49, the same middle column that DrawView uses.
    if (column) *column = Trunc(u * D - m_X + (m_ViewW - 1) * 0.5 + 0.49);
    if (row) *row = Trunc(v * D - m_Y + (m_ViewH - 1) * 0.5 + 0.49);
}

void CColorWheel::GetDensityText(char* buffer, int size) const {
    if (!buffer || size < 1) return;
    // At least one density is 0, so two terms are enough for each readout.
    const int c = m_Densities[0], m = m_Densities[1], y = m_Densities[2];
    if (c && m) snprintf(buffer, size, "%dC+%dM", c, m);
    else if (c && y) snprintf(buffer, size, "%dC+%dY", c, y);
    else if (c) snprintf(buffer, size, "%dC", c);
    else if (m && y) snprintf(buffer, size, "%dM+%dY", m, y);
    else if (m) snprintf(buffer, size, "%dM", m);
    else if (y) snprintf(buffer, size, "%dY", y);
    else snprintf(buffer, size, "0");
}

void CColorWheel::GetPoint(int* x, int* y) const {
    if (x) *x = m_X;
    if (y) *y = m_Y;
}

void CColorWheel::GetDensities(int* c, int* m, int* y) const {
    if (c) *c = m_Densities[0];
    if (m) *m = m_Densities[1];
    if (y) *y = m_Densities[2];
}

void CColorWheel::GetViewSize(int* w, int* h) const {
    if (w) *w = m_ViewW;
    if (h) *h = m_ViewH;
}

void CColorWheel::GetFullSize(int* w, int* h) const {
    // This size formula is repeated in EnsureFullWheel and DrawView and must stay the same in all
    // three, since DrawView derives the bitmap's row stride from it. The result is odd, which
    // leaves one exact centre pixel: a width of 101 gives 1 + 2 * 143 = 287.
    const int fw = m_FullBitmap ? 1 + 2 * Trunc(1.42 * m_FullForW) : 0;
    const int fh = m_FullBitmap ? 1 + 2 * Trunc(1.42 * m_FullForH) : 0;
    if (w) *w = fw;
    if (h) *h = fh;
}

// ---- rendering ----

// The full wheel is centred on the wheel's centre, whatever the point is when
// it is rendered, so that the view's window into it always shows the colours
// of the view's own coordinates.
void CColorWheel::RenderFullWheel(uint8_t* bits, int A, int B, int64_t stride) const {
    const double D = m_Diameter;
    for (int I = 0; I < B; ++I) {
        uint8_t* row = bits + (int64_t)(B - 1 - I) * stride;
        const double v = (I - (B - 1) * 0.5) / D;
        for (int J = 0; J < A; ++J) ViewBytes((J - (A - 1) * 0.5) / D, v, row + (int64_t)J * 3);
    }
    static const Triple kMixed[6] = {{5, 10, 0}, {0, 5, 10}, {10, 0, 5}, {0, 10, 5}, {5, 0, 10}, {10, 5, 0}};
    static const int kSteps[9] = {0, 5, 10, 10, 20, 30, 40, 50, 60};
    Triple dots[6 + 9 * 6];
    int n = 0;
    for (const Triple& t : kMixed) dots[n++] = t;
    // A triple that occurs twice is darkened twice. For k = 0 all six fall on the white centre
    // pixel, which goes from 255 through 170, 113, 75, 50 and 33 to 22.
    for (int k : kSteps) {
        const Triple six[6] = {{0, 0, k}, {0, k, 0}, {k, 0, 0}, {k, k, 0}, {0, k, k}, {k, 0, k}};
        for (const Triple& t : six) dots[n++] = t;
    }
    for (int k = 0; k < n; ++k) {
        double r, g, b, u, v;
        GainsFromDensities(dots[k].C, dots[k].M, dots[k].Y, &r, &g, &b);
        if (!CoordinatesOfGains(r, g, b, &u, &v)) continue;
        const int J = Trunc(u * D + (A - 1) * 0.5 + 0.49);
        const int I = Trunc(v * D + (B - 1) * 0.5 + 0.49);
        if (J < 0 || J >= A || I < 0 || I >= B) continue;
        uint8_t* px = bits + (int64_t)(B - 1 - I) * stride + (int64_t)J * 3;
        // Multiplies by 2/3 in fixed point; the product needs 64 bits, as 255 times the factor
        // exceeds 32.
        for (int c = 0; c < 3; ++c) px[c] = (uint8_t)(((uint64_t)px[c] * 715827883u) >> 30);
    }
}

// Makes sure the full wheel covers a view of w x h: it is sized from the
// largest view asked for so far and rendered again when a larger one asks.
int CColorWheel::EnsureFullWheel(int w, int h) {
    if (m_FullBitmap && w <= m_FullForW && h <= m_FullForH) return 1;
    // Taking the larger of old and new per side means the wheel never shrinks, so alternating wide
    // and tall views settle on one bitmap.
    const int forW = std::max(w, m_FullForW), forH = std::max(h, m_FullForH);
    const int A = 1 + 2 * Trunc(1.42 * forW), B = 1 + 2 * Trunc(1.42 * forH);
    KROHBLK block = AllocDib(A, B);
    if (!block) return 0;
    {
        BlockLock lock(block);
        if (!lock.Get()) {
            kroHeapFree(0, block);
            return 0;
        }
        RenderFullWheel(lock.Get() + sizeof(BITMAPINFOHEADER), A, B, RowBytes(A));
    }
    // The old wheel is freed only once the new one is complete, so a failed allocation leaves the
    // previous bitmap and its sizes usable.
    if (m_FullBitmap) kroHeapFree(0, m_FullBitmap);
    m_FullBitmap = block;
    m_FullForW = forW;
    m_FullForH = forH;
    return 1;
}

void CColorWheel::DrawView(int w, int h, uint8_t* topRow, intptr_t stride) const {
    BlockLock lock(m_FullBitmap);
    const uint8_t* full = lock.Get() ? lock.Get() + sizeof(BITMAPINFOHEADER) : nullptr;
    const int A = 1 + 2 * Trunc(1.42 * m_FullForW), B = 1 + 2 * Trunc(1.42 * m_FullForH);
    const int64_t fullStride = RowBytes(A);
    const double D = m_Diameter;
    const int cx = (w - 1) / 2, cy = (h - 1) / 2;
    for (int i = 0; i < h; ++i) {
        uint8_t* row = topRow + (intptr_t)i * stride;
        // The view's middle row maps to the wheel's centre row plus m_Y.
        const int64_t I = (int64_t)(B / 2) + m_Y - cy + i;
        const double fy = (double)(i - cy) / h;
        for (int j = 0; j < w; ++j) {
            uint8_t* px = row + (intptr_t)j * 3;
            const double fx = (double)(j - cx) / w;
            // The round window reaches about 0.48 of each side from the middle, so a view that is
            // not square shows an ellipse.
            if (fx * fx + fy * fy >= 0.23) {
                px[0] = kFrameBlue;
                px[1] = kFrameGreen;
                px[2] = kFrameRed;
                continue;
            }
            const int64_t J = (int64_t)(A / 2) + m_X - cx + j;
            if (full && J >= 0 && J < A && I >= 0 && I < B) {
                memcpy(px, full + (B - 1 - I) * fullStride + J * 3, 3);
            } else {
                // A point set far outside the rim looks past the pre-rendered
                // wheel: those few pixels are computed on the spot.
                ViewBytes((J - (A - 1) * 0.5) / D, (I - (B - 1) * 0.5) / D, px);
            }
        }
    }
    int a, b;
    GetMarkerPixel(&a, &b);
    // The marker is left out when its centre is half the view's width or more from the middle;
    // near the edges its pixels are clipped one by one.
    const int64_t dy = (int64_t)b - h / 2, dx = (int64_t)a - w / 2, r = w / 2;
    if (dy * dy + dx * dx >= r * r) return;
    for (int mi = 0; mi < 5; ++mi) {
        const int i = b - 2 + mi;
        if (i < 0 || i >= h) continue;
        for (int mj = 0; mj < 5; ++mj) {
            const int j = a - 2 + mj;
            if (j < 0 || j >= w) continue;
            uint8_t* px = topRow + (intptr_t)i * stride + (intptr_t)j * 3;
            const int m = kMarker[mi][mj];
            // A kept share of 32 turns byte 200 into 26, while the 255 in the middle leaves the
            // current colour visible.
            for (int c = 0; c < 3; ++c) px[c] = (uint8_t)(px[c] - px[c] * (255 - m) / 255);
        }
    }
}

int CColorWheel::RenderView(int w, int h, uint8_t* topRow, intptr_t stride) {
    if (!topRow || w < 1 || h < 1 || w > kMaxViewSide || h > kMaxViewSide) return 0;
    if ((stride < 0 ? -(int64_t)stride : (int64_t)stride) < (int64_t)w * 3) return 0;
    if (!EnsureFullWheel(w, h)) return 0;
    // The size has to be stored before DrawView, which places the marker through m_ViewW and
    // m_ViewH.
    m_ViewW = w;
    m_ViewH = h;
    DrawView(w, h, topRow, stride);
    return 1;
}

KROHBLK CColorWheel::RenderView(int w, int h) {
    if (w < 1 || h < 1 || w > kMaxViewSide || h > kMaxViewSide) return 0;
    KROHBLK block = AllocDib(w, h);
    if (!block) return 0;
    int ok = 0;
    {
        BlockLock lock(block);
        if (lock.Get()) {
            const int64_t stride = RowBytes(w);
            uint8_t* bits = lock.Get() + sizeof(BITMAPINFOHEADER);
            // Starting at the last stored row with a negative stride makes the top-down drawing
            // fill a bottom-up DIB.
            ok = RenderView(w, h, bits + (h - 1) * stride, -(intptr_t)stride);
        }
    }
    if (!ok) {
        kroHeapFree(0, block);
        return 0;
    }
    // The previous view's block is given up only after success, so a failed render leaves the
    // handle returned earlier valid.
    if (m_ViewBitmap) kroHeapFree(0, m_ViewBitmap);
    m_ViewBitmap = block;
    return block;
}
