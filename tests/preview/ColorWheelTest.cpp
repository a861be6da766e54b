// The colour balance wheel without a window: gains to wheel position and
// back through integer densities, the readout, the drag's pull, and the
// magnifier view drawn into guarded buffers of many sizes.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ColorWheel.h"
#include "HistogramTestSupport.h"

using wheeltest::Dib;

namespace {

std::string Text(const CColorWheel& w) {
    char buffer[64];
    memset(buffer, 'x', sizeof buffer);
    w.GetDensityText(buffer, sizeof buffer);
    return buffer;
}

// The view's bytes (blue, green, red) of the wheel's colour at (u, v): the
// colour raised to 2/3, times 255, truncated.
void ExpectedBytes(double u, double v, uint8_t out[3]) {
    double c[3];
    CColorWheel::ColorAt(u, v, &c[0], &c[1], &c[2]);
    for (int k = 0; k < 3; ++k) out[k] = (uint8_t)(int)(255.0 * pow(c[2 - k], 0.6666666666666666));
}

bool IsFrame(const uint8_t* p) { return p[0] == 100 && p[1] == 99 && p[2] == 99; }

// A caller's buffer with guard bytes before, after and in every row's slack.
struct GuardedView {
    static const uint8_t kGuard = 0xA5;
    static const int kSlack = 7;
    static const int kMargin = 64;
    int W, H;
    intptr_t Stride;
    std::vector<uint8_t> Mem;
    GuardedView(int w, int h) : W(w), H(h), Stride((intptr_t)w * 3 + kSlack), Mem(2 * kMargin + Stride * h, kGuard) {}
    uint8_t* Top() { return Mem.data() + kMargin; }
    const uint8_t* At(int x, int y) const { return Mem.data() + kMargin + y * Stride + x * 3; }
    bool GuardsIntact() const {
        for (int i = 0; i < kMargin; ++i)
            if (Mem[i] != kGuard || Mem[Mem.size() - 1 - i] != kGuard) return false;
        for (int y = 0; y < H; ++y)
            for (int k = 0; k < kSlack; ++k)
                if (Mem[kMargin + y * Stride + W * 3 + k] != kGuard) return false;
        return true;
    }
};

// Every view pixel inside the round window shows the colour of its own wheel
// coordinates, except reference dots (two thirds of it, once or more) and
// the marker's 5 x 5 block. Returns the number of pixels that show neither.
int CountWrongPixels(const CColorWheel& wheel, const GuardedView& view) {
    int x, y, a, b;
    wheel.GetPoint(&x, &y);
    wheel.GetMarkerPixel(&a, &b);
    const int cx = (view.W - 1) / 2, cy = (view.H - 1) / 2;
    int wrong = 0;
    for (int i = 0; i < view.H; ++i)
        for (int j = 0; j < view.W; ++j) {
            const uint8_t* p = view.At(j, i);
            const double fx = (double)(j - cx) / view.W, fy = (double)(i - cy) / view.H;
            if (fx * fx + fy * fy >= 0.23) {
                if (!IsFrame(p)) ++wrong;
                continue;
            }
            if (abs(j - a) <= 2 && abs(i - b) <= 2) continue;
            uint8_t e[3];
            ExpectedBytes((j + x - cx) / 110.0, (i + y - cy) / 110.0, e);
            bool ok = false;
            // The colour itself, or darkened by one or more reference dots.
            for (int dots = 0; dots < 8 && !ok; ++dots) {
                ok = p[0] == e[0] && p[1] == e[1] && p[2] == e[2];
                for (uint8_t& c : e) c = (uint8_t)(((uint64_t)c * 715827883u) >> 30);
            }
            if (!ok) ++wrong;
        }
    return wrong;
}

}  // namespace

// Gains to densities and the readout; the gains always come back on the grid.
TEST(ColorWheelTest, GainsGiveDensitiesAndReadout) {
    struct Case {
        double R, G, B;
        int C, M, Y;
        const char* Text;
    };
    const Case cases[] = {
        {1.0, 1.0, 1.0, 0, 0, 0, "0"},
        {1.0, 0.5, 1.0, 0, 30, 0, "30M"},
        {0.5, 1.0, 1.0, 30, 0, 0, "30C"},
        {1.0, 1.0, 0.5, 0, 0, 30, "30Y"},
        {0.5, 0.5, 1.0, 30, 30, 0, "30C+30M"},
        {0.5, 1.0, 0.5, 30, 0, 30, "30C+30Y"},
        {1.0, 0.5, 0.5, 0, 30, 30, "30M+30Y"},
        {2.0, 2.0, 2.0, 0, 0, 0, "0"},   // only the ratios count
    };
    for (const Case& c : cases) {
        CColorWheel wheel;
        wheel.SetGains(c.R, c.G, c.B);
        int d[3];
        wheel.GetDensities(&d[0], &d[1], &d[2]);
        EXPECT_EQ(d[0], c.C) << c.Text;
        EXPECT_EQ(d[1], c.M) << c.Text;
        EXPECT_EQ(d[2], c.Y) << c.Text;
        EXPECT_EQ(Text(wheel), c.Text);
        double g[3], e[3];
        wheel.GetGains(&g[0], &g[1], &g[2]);
        CColorWheel::GainsFromDensities(d[0], d[1], d[2], &e[0], &e[1], &e[2]);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(g[k], e[k]) << c.Text;
    }
    CColorWheel neutral;
    int x = 1, y = 1;
    neutral.SetGains(1.0, 1.0, 1.0);
    neutral.GetPoint(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // (1, 0.5, 1): M = trunc(0.3 + 100 log10 2) = 30, point half way to v = sqrt(1.05) - 0.5.
    CColorWheel magenta;
    magenta.SetGains(1.0, 0.5, 1.0);
    magenta.GetPoint(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, (int)(110 * (sqrt(1.05) - 0.5) * 0.5));
    double r, g, b;
    magenta.GetGains(&r, &g, &b);
    EXPECT_DOUBLE_EQ(g, pow(10.0, -0.3));
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(b, 1.0);
}

// Grid gains round-trip to within one density step; the readout never runs
// past its buffer.
TEST(ColorWheelTest, GridGainsComeBackWithinOneStep) {
    for (int c = 0; c <= 60; c += 6)
        for (int m = 0; m <= 60; m += 6) {
            const int lowest = std::min(c, m);
            const int d[3] = {c - lowest, m - lowest, 0};   // one density is always 0
            double g[3];
            CColorWheel::GainsFromDensities(d[0], d[1], d[2], &g[0], &g[1], &g[2]);
            CColorWheel wheel;
            wheel.SetGains(g[0], g[1], g[2]);
            int got[3];
            wheel.GetDensities(&got[0], &got[1], &got[2]);
            for (int k = 0; k < 3; ++k) EXPECT_LE(abs(got[k] - d[k]), 1) << c << " " << m;
        }
    CColorWheel wheel;
    wheel.SetGains(0.5, 0.5, 1.0);
    char small[4];
    memset(small, 'x', sizeof small);
    wheel.GetDensityText(small, sizeof small);
    EXPECT_STREQ(small, "30C");
}

// Gains without a place on the wheel leave it as it was; a gain of 0 has one.
TEST(ColorWheelTest, UnusableGainsChangeNothing) {
    const double nan = std::nan(""), inf = INFINITY;
    const double bad[][3] = {{0, 0, 0}, {-1, 1, 1}, {1, nan, 1}, {inf, 1, 1}, {1, 1, -inf}};
    for (const auto& g : bad) {
        CColorWheel wheel;
        wheel.SetGains(1.0, 0.5, 1.0);
        int x0, y0;
        wheel.GetPoint(&x0, &y0);
        wheel.SetGains(g[0], g[1], g[2]);
        int x, y;
        wheel.GetPoint(&x, &y);
        EXPECT_EQ(x, x0);
        EXPECT_EQ(y, y0);
        EXPECT_EQ(Text(wheel), "30M");
    }
    CColorWheel wheel;
    wheel.SetGains(1.0, 0.0, 1.0);
    int d[3];
    wheel.GetDensities(&d[0], &d[1], &d[2]);
    EXPECT_GT(d[1], 30);
    EXPECT_LE(d[1], 161);   // the wheel's colours keep every component at 0.025 of the largest or more
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[2], 0);
    int c, m, y;
    CColorWheel::DensitiesFromGains(1.0, 0.0, 1.0, &c, &m, &y);
    EXPECT_EQ(m, CColorWheel::kMaxDensity);
    CColorWheel::DensitiesFromGains(0, 0, 0, &c, &m, &y);
    EXPECT_EQ(c + m + y, 0);
}

// A pointer within 0.05 of the pull's neutral position changes the gains
// but not the point; farther out the point follows.
TEST(ColorWheelTest, PullHasADeadZone) {
    CColorWheel wheel;
    GuardedView view(99, 99);
    ASSERT_EQ(wheel.RenderView(99, 99, view.Top(), view.Stride), 1);
    // (49, 56): u = 0, v = 7 / 110 = 0.0636, 0.7 v = 0.0445 is inside the dead zone.
    wheel.SetPointFromPixel(49, 56);
    int x, y;
    wheel.GetPoint(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    int d[3];
    wheel.GetDensities(&d[0], &d[1], &d[2]);
    EXPECT_GT(d[1], 0) << "the gains follow the colour under the pointer";
    // (49, 57): 0.7 x 8 / 110 = 0.0509, just past it: a small outward move.
    wheel.SetPointFromPixel(49, 57);
    wheel.GetPoint(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0) << "2 L cv = 0.0009 x 110 x 2 x 0.0509 rounds to no move";
    wheel.SetPointFromPixel(49, 98);
    wheel.GetPoint(&x, &y);
    EXPECT_EQ(x, 0);
    // v = 49 / 110, cv = 0.3118, L = 110 (0.3118 - 0.05), target 2 L cv = 17.97: half way is 8.
    EXPECT_EQ(y, 8);
}

// A target beyond the rim stops on it; the point goes half the way per event
// and never leaves the circle of radius 55. Inward moves go all the way.
TEST(ColorWheelTest, PullStopsAtTheRim) {
    CColorWheel wheel;
    GuardedView view(99, 99);
    ASSERT_EQ(wheel.RenderView(99, 99, view.Top(), view.Stride), 1);
    // Half way to the rim point (0, 55) per event, truncated; the rim point
    // is the target scaled by a square root and may come out a hair short of 55.
    int last = 0;
    for (int n = 0; n < 8; ++n) {
        wheel.SetPointFromPixel(49, 400);
        int x, y;
        wheel.GetPoint(&x, &y);
        EXPECT_EQ(x, 0);
        const int half = last + (55 - last) / 2;
        EXPECT_TRUE(y == half || y == half - 1) << n << ": " << y;
        EXPECT_LE(y, 55);
        last = y;
    }
    EXPECT_GE(last, 53);
    {
        // The first event from the centre: exactly half of 55.
        CColorWheel fresh;
        GuardedView v(99, 99);
        ASSERT_EQ(fresh.RenderView(99, 99, v.Top(), v.Stride), 1);
        fresh.SetPointFromPixel(49, 400);
        int x, y;
        fresh.GetPoint(&x, &y);
        EXPECT_EQ(y, 27);
    }
    // Any direction, many events: inside the rim (up to one pixel of rounding).
    for (int k = 0; k < 16; ++k) {
        const double angle = k * 0.3927;
        for (int n = 0; n < 12; ++n) wheel.SetPointFromPixel(49 + (int)(900 * cos(angle)), 49 + (int)(900 * sin(angle)));
        int x, y;
        wheel.GetPoint(&x, &y);
        EXPECT_LE(x * x + y * y, 56 * 56) << k;
        EXPECT_GE(x * x + y * y, 52 * 52) << k;
    }
    // Back towards the centre: the point jumps to the (inner) target at once.
    wheel.SetGains(1.0, 1.0, 1.0);
    for (int n = 0; n < 8; ++n) wheel.SetPointFromPixel(49, 400);
    int x0, y0;
    wheel.GetPoint(&x0, &y0);
    ASSERT_EQ(x0, 0);
    ASSERT_GE(y0, 53);
    wheel.SetPointFromPixel(49, 0);
    int x, y;
    wheel.GetPoint(&x, &y);
    EXPECT_EQ(x, 0);
    // v = (y0 - 49) / 110, cv = 0.7 v - y0 / 110, L = 110 (|cv| - 0.05): the
    // point jumps to y0 + 2 L cv (about 12.7 from 54), truncated.
    const double v = (y0 - 49) / 110.0, cv = 0.7 * v - y0 / 110.0;
    EXPECT_EQ(y, (int)(y0 + 2 * 110 * (fabs(cv) - 0.05) * cv));
    EXPECT_LT(y, y0 / 2);
}

// The view is a window of the wheel centred on the point, framed, with the
// marker at the gains; drawing stays inside the caller's buffer for every
// size, and a larger view makes the full wheel grow.
TEST(ColorWheelTest, ViewShowsTheWheelAroundThePoint) {
    CColorWheel wheel;
    // Gains first: the full wheel is then rendered while the point is off-centre.
    wheel.SetGains(1.0, 0.5, 1.0);
    int fw, fh;
    wheel.GetFullSize(&fw, &fh);
    EXPECT_EQ(fw, 0);
    struct Size {
        int W, H;
    };
    const Size sizes[] = {{99, 99}, {40, 40}, {1, 1}, {3, 2}, {2, 3}, {200, 120}, {98, 98}, {7, 300}, {300, 7}};
    int lastFullW = 0, lastFullH = 0;
    for (const Size& s : sizes) {
        GuardedView view(s.W, s.H);
        ASSERT_EQ(wheel.RenderView(s.W, s.H, view.Top(), view.Stride), 1);
        EXPECT_TRUE(view.GuardsIntact()) << s.W << "x" << s.H;
        EXPECT_EQ(CountWrongPixels(wheel, view), 0) << s.W << "x" << s.H;
        wheel.GetFullSize(&fw, &fh);
        EXPECT_GE(fw, 1 + 2 * (int)(1.42 * s.W));
        EXPECT_GE(fh, 1 + 2 * (int)(1.42 * s.H));
        EXPECT_GE(fw, lastFullW);
        EXPECT_GE(fh, lastFullH);
        lastFullW = fw;
        lastFullH = fh;
    }
    EXPECT_EQ(lastFullW, 1 + 2 * (int)(1.42 * 300));
    EXPECT_EQ(lastFullH, 1 + 2 * (int)(1.42 * 300));
    // Gains far outside the rim put the point past the pre-rendered wheel of a small view.
    CColorWheel outside;
    outside.SetGains(1.0, 1e-6, 1e-6);
    int x, y;
    outside.GetPoint(&x, &y);
    EXPECT_GT(x * x + y * y, 55 * 55);
    for (const Size& s : {Size{9, 9}, Size{60, 20}, Size{99, 99}}) {
        GuardedView view(s.W, s.H);
        ASSERT_EQ(outside.RenderView(s.W, s.H, view.Top(), view.Stride), 1);
        EXPECT_TRUE(view.GuardsIntact());
        EXPECT_EQ(CountWrongPixels(outside, view), 0) << s.W << "x" << s.H;
    }
    // Sizes out of range draw nothing.
    GuardedView view(4, 4);
    EXPECT_EQ(wheel.RenderView(0, 4, view.Top(), view.Stride), 0);
    EXPECT_EQ(wheel.RenderView(4, -1, view.Top(), view.Stride), 0);
    EXPECT_EQ(wheel.RenderView(4, 4, view.Top(), 5), 0);   // a stride shorter than a row
    EXPECT_EQ(wheel.RenderView(CColorWheel::kMaxViewSide + 1, 4, view.Top(), view.Stride), 0);
    EXPECT_EQ(wheel.RenderView(0, 0), 0u);
    EXPECT_TRUE(view.GuardsIntact());
}

// The marker sits at the gains' pixel and darkens the 5 x 5 pixels around it
// by its table; its centre shows the reference dot of (0, 30, 0).
TEST(ColorWheelTest, MarkerAndReferenceDot) {
    CColorWheel wheel;
    wheel.SetGains(1.0, 0.5, 1.0);
    GuardedView view(99, 99);
    ASSERT_EQ(wheel.RenderView(99, 99, view.Top(), view.Stride), 1);
    int a, b, x, y;
    wheel.GetMarkerPixel(&a, &b);
    wheel.GetPoint(&x, &y);
    const double v = sqrt(1.05) - 0.5;
    EXPECT_EQ(a, 49);
    EXPECT_EQ(b, (int)(v * 110 - y + 49 + 0.49));
    const int keep[5][5] = {{202, 106, 32, 106, 202},
                            {106, 122, 225, 122, 106},
                            {32, 226, 255, 226, 32},
                            {106, 122, 225, 122, 106},
                            {202, 106, 32, 106, 202}};
    for (int mi = 0; mi < 5; ++mi)
        for (int mj = 0; mj < 5; ++mj) {
            const int j = a - 2 + mj, i = b - 2 + mi;
            uint8_t e[3];
            ExpectedBytes((j + x - 49) / 110.0, (i + y - 49) / 110.0, e);
            if (mi == 2 && mj == 2)
                for (uint8_t& c : e) c = (uint8_t)(((uint64_t)c * 715827883u) >> 30);
            const uint8_t* p = view.At(j, i);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], e[k] - e[k] * (255 - keep[mi][mj]) / 255) << mi << "," << mj;
        }
    // The frame's colour at the corners.
    EXPECT_TRUE(IsFrame(view.At(0, 0)));
    EXPECT_TRUE(IsFrame(view.At(98, 98)));
}

// The block form: a packed bottom-up DIB of the view, the same pixels as the
// caller's buffer, replaced on every render and freed with the wheel.
TEST(ColorWheelTest, ViewBlockIsAPackedDib) {
    const int before = kroHeapCount(0);
    {
        CColorWheel wheel;
        wheel.SetGains(0.8, 1.0, 0.9);
        KROHBLK first = wheel.RenderView(98, 98);
        ASSERT_NE(first, 0u);
        wheel.SetPointFromPixel(20, 70);
        KROHBLK block = wheel.RenderView(98, 98);
        ASSERT_NE(block, 0u);
        EXPECT_LE(kroHeapSize(0, first), 0) << "the previous view is freed";
        Dib dib;
        ASSERT_TRUE(wheeltest::ReadDib(block, &dib));
        EXPECT_EQ(dib.Header.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(dib.W(), 98);
        EXPECT_EQ(dib.H(), 98);
        EXPECT_EQ(dib.Header.biBitCount, 24);
        EXPECT_EQ(dib.BlockSize, (int32_t)(sizeof(BITMAPINFOHEADER) + wheeltest::RowBytes(98) * 98));
        GuardedView view(98, 98);
        ASSERT_EQ(wheel.RenderView(98, 98, view.Top(), view.Stride), 1);
        for (int i = 0; i < 98; ++i)
            for (int j = 0; j < 98; ++j) ASSERT_EQ(memcmp(dib.At(j, i), view.At(j, i), 3), 0) << j << "," << i;
        char text[32];
        wheel.GetDensityText(text, sizeof text);
        // The panel's view, kept to look at (enlarged four times).
        EXPECT_TRUE(wheeltest::WritePng(wheeltest::ArtifactPath("wheel_view"), dib, 4)) << text;
    }
    EXPECT_EQ(kroHeapCount(0), before);
}
