// The preview's zoom arithmetic: steps, fit, zoom in and out, the minimum
// zoom, the spans of the view over the zoomed image, the ruler's ticks and
// the eyedropper's gains.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>

#include <utility>

#include "PreviewZoomModel.h"

using namespace PreviewZoom;

namespace {

struct StepCase {
    int step;
    int num, den;
};

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, RatioOfStep) {
    const StepCase& c = GetParam();
    const Ratio r = StepRatio(c.step);
    EXPECT_EQ(c.num, r.Num);
    EXPECT_EQ(c.den, r.Den);
}

INSTANTIATE_TEST_SUITE_P(Table, Steps,
                         ::testing::Values(StepCase{0, 1, 1}, StepCase{1, 2, 1}, StepCase{3, 4, 1},
                                           StepCase{15, 16, 1}, StepCase{-1, 1, 2}, StepCase{-2, 1, 3},
                                           StepCase{-16, 1, 17},
                                           // out of range values (from the settings file) clamp
                                           StepCase{99, 16, 1}, StepCase{-1000, 1, 17},
                                           StepCase{INT_MIN, 1, 17}, StepCase{INT_MAX, 16, 1}));

TEST(Steps, NeighbourIsOneStepFurtherFromOne) {
    EXPECT_EQ(2, NeighbourRatio(0).Num);
    EXPECT_EQ(1, NeighbourRatio(0).Den);
    EXPECT_EQ(1, NeighbourRatio(-1).Num);
    EXPECT_EQ(3, NeighbourRatio(-1).Den);
    EXPECT_EQ(17, NeighbourRatio(15).Num);
}

struct FitCase {
    int w, h, vw, vh;
    int num, den;
    int fw, fh;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, RatioAndSize) {
    const FitCase& c = GetParam();
    const Ratio r = FitRatio(c.w, c.h, c.vw, c.vh);
    EXPECT_EQ(c.num, r.Num);
    EXPECT_EQ(c.den, r.Den);
    const Size s = FitSize(c.w, c.h, r);
    EXPECT_EQ(c.fw, s.W);
    EXPECT_EQ(c.fh, s.H);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fit,
    ::testing::Values(
        // wide image in a squarer view: width decides; ceil(2000 x 600 / 3000) + 1
        FitCase{3000, 2000, 600, 500, 600, 3000, 601, 401},
        // tall image: height decides; ceil(2550 x 500 / 3000) = 425
        FitCase{2550, 3000, 600, 500, 500, 3000, 426, 501},
        // equal aspect: vw x h == w x vh takes the height
        FitCase{400, 300, 800, 600, 600, 300, 801, 601},
        // fractions round up: ceil(1 x 7 / 3) = 3
        FitCase{3, 1, 7, 100, 7, 3, 8, 4},
        // a 12,000 x 8,000 image in a 1600 x 1000 view: 8000 x 1000 would not overflow 32 bits, but
        // 12000 x 1000 compared with 1600 x 8000 must use the products: height decides
        FitCase{12000, 8000, 1600, 1000, 1000, 8000, 1501, 1001},
        // a 1 x 1 picture fills the view's shorter side
        FitCase{1, 1, 640, 480, 480, 1, 481, 481},
        // no view yet: ratio 0 over the side, size 1 x 1
        FitCase{100, 100, 0, 0, 0, 100, 1, 1}));

TEST(Fit, DenominatorZeroIsOne) {
    const Size s = FitSize(10, 20, Ratio{3, 0});
    EXPECT_EQ(31, s.W);
    EXPECT_EQ(61, s.H);
}

TEST(Fit, SixteenToOneOnAWideImageDoesNotOverflow) {
    // 12,000 x 16 = 192,000; with the render's denominator of 10,000 the product is 1.92e9 x 16.
    EXPECT_EQ(192000, ScaleDim(12000, Ratio{160000, 10000}));
    EXPECT_EQ(192000, ScaleDim(12000, StepRatio(15)));
    const Size s = FitSize(12000, 8000, Ratio{160000, 10000});
    EXPECT_EQ(192001, s.W);
    EXPECT_EQ(128001, s.H);
    // a centre of the visible part at 16:1 carried to 1:17 and back
    const int c = Rescale(191000, Ratio{160000, 10000}, StepRatio(-16));
    EXPECT_EQ(191000 * 10000LL / 160000 / 17, c);
    EXPECT_EQ(INT_MAX, ScaleDim(INT_MAX, Ratio{16, 1}));
}

struct ZoomCase {
    const char* what;
    Ratio from;
    int inOk, inStep;     // zoom in: done?, new step
    int outOk, outStep;   // zoom out
};

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, InAndOutFromRatio) {
    const ZoomCase& c = GetParam();
    int step = 12345;
    EXPECT_EQ(c.inOk, ZoomInStep(c.from, &step)) << c.what;
    if (c.inOk)
        EXPECT_EQ(c.inStep, step) << c.what;
    else
        EXPECT_EQ(12345, step) << c.what;
    step = 12345;
    EXPECT_EQ(c.outOk, ZoomOutStep(c.from, &step)) << c.what;
    if (c.outOk)
        EXPECT_EQ(c.outStep, step) << c.what;
    else
        EXPECT_EQ(12345, step) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Zoom,
    ::testing::Values(
        // fitted ratios go to the nearest step in each direction
        ZoomCase{"fit 0.4: in 1:2, out 1:3", Ratio{4000, 10000}, 1, -1, 1, -2},
        ZoomCase{"fit 2.5: in 3:1, out 2:1", Ratio{25000, 10000}, 1, 2, 1, 1},
        ZoomCase{"fit 0.4 as w'/w", Ratio{600, 1500}, 1, -1, 1, -2},
        // steps go one step on
        ZoomCase{"1:1: in 2:1, out 1:2", Ratio{10000, 10000}, 1, 1, 1, -1},
        ZoomCase{"1:1 held as 1/1", Ratio{1, 1}, 1, 1, 1, -1},
        ZoomCase{"2:1: out 1:1", Ratio{20000, 10000}, 1, 2, 1, 0},
        ZoomCase{"1:2: in 1:1, out 1:3", Ratio{5000, 10000}, 1, 0, 1, -2},
        ZoomCase{"1:3 held truncated", Ratio{3333, 10000}, 1, -1, 1, -3},
        ZoomCase{"1:3 exactly", Ratio{1, 3}, 1, -1, 1, -3},
        ZoomCase{"15:1: in 16:1", Ratio{150000, 10000}, 1, 15, 1, 13},
        // limits: nothing happens
        ZoomCase{"16:1: no in", Ratio{160000, 10000}, 0, 0, 1, 14},
        ZoomCase{"1:16: in 1:15, out stops at 0.0625", Ratio{625, 10000}, 1, -14, 0, 0},
        ZoomCase{"1:15: out 1:16", Ratio{666, 10000}, 1, -13, 1, -15},
        ZoomCase{"1:17: no out", Ratio{588, 10000}, 1, -15, 0, 0}));

TEST(Zoom, ButtonsAtTheEnds) {
    EXPECT_FALSE(CanZoomIn(15));
    EXPECT_TRUE(CanZoomIn(14));
    EXPECT_FALSE(CanZoomOut(-16, 100000, 100000));
    EXPECT_TRUE(CanZoomOut(-15, 100000, 100000));
    // at and above 1:1 the test takes the next step up: 150 x 150 at 1:1 is tested at 2:1 and offered
    // (the shown result then refuses it: the ratio is not above the minimum of 1)
    EXPECT_TRUE(CanZoomOut(0, 150, 150));
    EXPECT_TRUE(CanZoomOut(1, 150, 150));
    // below 1:1 the next step down: 150 x 150 at 1:2 is tested at 1:3 (50 pixels)
    EXPECT_FALSE(CanZoomOut(-1, 150, 150));
    EXPECT_TRUE(CanZoomOut(-1, 300, 300));
    // 1500 x 1000: from 1:9 the step out to 1:10 gives 100 pixels high and is offered, from 1:10 (1:11, 90) not
    EXPECT_TRUE(CanZoomOut(-8, 1500, 1000));
    EXPECT_FALSE(CanZoomOut(-9, 1500, 1000));
}

TEST(Zoom, NewFileRaisesTheStepUntilBothSidesShow100) {
    EXPECT_EQ(0, RaiseStepToShow(-3, 150, 150));
    EXPECT_EQ(-1, RaiseStepToShow(-16, 200, 400));
    EXPECT_EQ(-15, RaiseStepToShow(-16, 6000, 1600));
    EXPECT_EQ(5, RaiseStepToShow(5, 150, 150));
    EXPECT_EQ(15, RaiseStepToShow(-16, 1, 1));   // never reaches 100: stops at 16:1
}

struct MinCase {
    int w, h;
    int k;   // minimum ratio 1 / k
};

class Minimum : public ::testing::TestWithParam<MinCase> {};

TEST_P(Minimum, RatioOfFullSize) {
    const MinCase& c = GetParam();
    EXPECT_DOUBLE_EQ(1.0 / c.k, MinimumRatio(c.w, c.h)) << c.w << " x " << c.h;
}

INSTANTIATE_TEST_SUITE_P(Table, Minimum,
                         ::testing::Values(
                             // r = 100 / 2000 = 0.05 is raised to 0.0625: t = 16, whole, k = 15
                             MinCase{3000, 2000, 15}, MinCase{2550, 3000, 15}, MinCase{12000, 8000, 15},
                             // t = 1.5: floor 1
                             MinCase{150, 150, 1},
                             // t = 2, whole: k = 1; t = 4: k = 3; t = 2.5: k = 2
                             MinCase{200, 300, 1}, MinCase{400, 400, 3}, MinCase{250, 900, 2},
                             // t = 10: 9
                             MinCase{1000, 1200, 9},
                             // below 100 pixels r > 1: t < 1, k = 1; nothing or negative: 1
                             MinCase{50, 50, 1}, MinCase{1, 1, 1}, MinCase{0, 500, 1}, MinCase{-5, -5, 1}));

TEST(Axes, CentredSpanStaysInsideTheDisplay) {
    struct {
        int64_t centre;
        int display, view;
        Axis expected;
    } cases[] = {
        {500, 2000, 400, {1, 300, 300, 700}},
        {10, 2000, 400, {1, 0, 0, 400}},          // before the start: clamped to 0
        {1990, 2000, 400, {1, 1600, 1600, 2000}}, // past the end: ends at the display's edge
        {-5000000000LL, 2000, 400, {1, 0, 0, 400}},
        {5000000000LL, 2000, 400, {1, 1600, 1600, 2000}},
        {300, 400, 400, {0, 0, 0, 400}},          // fits: no bar, whole display
        {300, 250, 400, {0, 0, 0, 250}},
        {96000, 192000, 1000, {1, 95500, 95500, 96500}},   // 12,000 pixels at 16:1
    };
    for (auto& c : cases) {
        const Axis a = CentredAxis(c.centre, c.display, c.view);
        EXPECT_EQ(c.expected.Bar, a.Bar) << c.centre;
        EXPECT_EQ(c.expected.Pos, a.Pos) << c.centre;
        EXPECT_EQ(c.expected.Lo, a.Lo) << c.centre;
        EXPECT_EQ(c.expected.Hi, a.Hi) << c.centre;
        EXPECT_GE(a.Lo, 0);
        EXPECT_LE(a.Hi, c.display);
    }
}

TEST(Axes, KeptSpanMovesBackAtTheEdge) {
    struct {
        int lo, display, view;
        Axis expected;
    } cases[] = {
        {300, 2000, 400, {1, 300, 300, 700}},
        {1800, 2000, 400, {1, 1600, 1600, 2000}},   // a wider view would pass the end
        {-20, 2000, 400, {1, 0, 0, 400}},
        {300, 2000, 2000, {0, 0, 0, 2000}},
        {300, 2000, 2400, {0, 0, 0, 2000}},
    };
    for (auto& c : cases) {
        const Axis a = KeptAxis(c.lo, c.display, c.view);
        EXPECT_EQ(c.expected.Bar, a.Bar) << c.lo;
        EXPECT_EQ(c.expected.Lo, a.Lo) << c.lo;
        EXPECT_EQ(c.expected.Hi, a.Hi) << c.lo;
    }
}

TEST(Axes, ScrollKeepsTheSizeAndReportsChange) {
    int lo = 100, hi = 500;
    EXPECT_EQ(0, ScrollAxis(&lo, &hi, 100));
    EXPECT_EQ(1, ScrollAxis(&lo, &hi, 250));
    EXPECT_EQ(250, lo);
    EXPECT_EQ(650, hi);
}

TEST(Axes, PanStopsAtTheEdges) {
    struct {
        int lo, hi, display, view, delta, applied;
    } cases[] = {
        {300, 700, 2000, 400, 50, 50},       // drag right: region back by 50
        {30, 430, 2000, 400, 50, 30},        // only as far as the start
        {0, 400, 2000, 400, 50, 0},
        {1500, 1900, 2000, 400, -200, -100}, // drag left: until the end
        {1600, 2000, 2000, 400, -10, 0},
        {0, 300, 300, 400, 50, 0},           // fits the view: nothing
        {0, 400, 400, 400, -50, 0},
    };
    for (auto& c : cases) EXPECT_EQ(c.applied, PanAxis(c.lo, c.hi, c.display, c.view, c.delta)) << c.lo << " " << c.delta;
}

TEST(Axes, KeepInsideMovesBack) {
    int lo = 1800, hi = 2200;
    KeepInside(&lo, &hi, 2000);
    EXPECT_EQ(1600, lo);
    EXPECT_EQ(2000, hi);
    lo = 100;
    hi = 500;
    KeepInside(&lo, &hi, 2000);
    EXPECT_EQ(100, lo);
    EXPECT_EQ(500, hi);
    lo = 0;
    hi = 500;
    KeepInside(&lo, &hi, 300);   // larger than the display: cut to it
    EXPECT_EQ(0, lo);
    EXPECT_EQ(300, hi);
}

TEST(Axes, CentreOffsetOnlyWithoutRange) {
    EXPECT_EQ(-100, CentreOffset(300, 500, 0));
    EXPECT_EQ(0, CentreOffset(300, 500, 1));
    EXPECT_EQ(0, CentreOffset(500, 500, 0));
}

TEST(Placement, ValuesFromTheSettingsFileAreClamped) {
    struct {
        int fit, step, x, y;
        int efit, estep, ex, ey;
    } cases[] = {
        {1, 0, 0, 0, 1, 0, 0, 0},
        {7, 40, -5, 99, 1, 15, 0, 99},
        {0, -2147483647 - 1, 2147483647, -2147483647 - 1, 0, -16, kMaxOrigin, 0},
        {-1, -16, 123456, 654321, 1, -16, 123456, 654321},
    };
    for (auto& c : cases) {
        int fit = c.fit, step = c.step, x = c.x, y = c.y;
        SanitizePlacement(&fit, &step, &x, &y);
        EXPECT_EQ(c.efit, fit);
        EXPECT_EQ(c.estep, step);
        EXPECT_EQ(c.ex, x);
        EXPECT_EQ(c.ey, y);
    }
    // the clamped origin at 16:1 carried through the rescale stays in range
    EXPECT_GT(Rescale(kMaxOrigin, StepRatio(-16), StepRatio(15)), 0);
}

struct RulerCase {
    const char* what;
    Ratio r;
    double spacing;
    int increment;
};

class Ruler : public ::testing::TestWithParam<RulerCase> {};

TEST_P(Ruler, SpacingAndIncrement) {
    const RulerCase& c = GetParam();
    const RulerScale s = RulerScaleFor(c.r);
    EXPECT_NEAR(c.spacing, s.Spacing, 1e-9) << c.what;
    EXPECT_EQ(c.increment, s.Increment) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, Ruler,
                         ::testing::Values(RulerCase{"1:1 as 1/1", Ratio{1, 1}, 10, 10},
                                           RulerCase{"1:1 after a render", Ratio{10000, 10000}, 10, 10},
                                           RulerCase{"2:1", Ratio{2, 1}, 20, 10},
                                           RulerCase{"4:1", Ratio{4, 1}, 20, 5},
                                           RulerCase{"4:1 after a render", Ratio{40000, 10000}, 20, 5},
                                           RulerCase{"8:1", Ratio{8, 1}, 16, 2},
                                           RulerCase{"16:1", Ratio{16, 1}, 16, 1},
                                           RulerCase{"1:3", Ratio{1, 3}, 10, 30},
                                           RulerCase{"1:2 after a render", Ratio{5000, 10000}, 10, 20},
                                           RulerCase{"1:3 after a render", Ratio{3333, 10000}, 13.332, 40},
                                           RulerCase{"fit 0.3", Ratio{300, 1000}, 12, 40}));

TEST(Ruler, OneToOneLabelsEvery50) {
    const int t = 20;
    const std::vector<Tick> ticks = RulerTicks(Ratio{10000, 10000}, t, 0, 520);
    ASSERT_FALSE(ticks.empty());
    int longs = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(t + 10 * (int)i, ticks[i].Pos);
        EXPECT_EQ(10 * (int)i, ticks[i].Label);
        EXPECT_EQ(i % 5 == 0, ticks[i].Long != 0);
        if (ticks[i].Long) {
            EXPECT_EQ(50 * longs, ticks[i].Label);
            ++longs;
        }
        EXPECT_GE(ticks[i].Pos, t);
        EXPECT_LT(ticks[i].Pos, 520 - 1);
    }
    EXPECT_EQ(50, (int)ticks.size());   // 20, 30, ... 510
}

TEST(Ruler, FourToOneTicks20ApartLabelled25) {
    const int t = 20;
    // scrolled 30 display pixels in: the first tick is coordinate 10 (display 40) at 20 - 30 + 40 = 30
    const std::vector<Tick> ticks = RulerTicks(Ratio{4, 1}, t, 30, 300);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(30, ticks[0].Pos);
    EXPECT_EQ(10, ticks[0].Label);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(20, ticks[i].Pos - ticks[i - 1].Pos);
    std::vector<int> labels;
    for (const Tick& k : ticks)
        if (k.Long) labels.push_back(k.Label);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(25, labels[0]);
    EXPECT_EQ(50, labels[1]);
}

TEST(Ruler, TicksOfACentredSmallImageStartAtItsEdge) {
    // an image 100 pixels narrower than the view, centred: origin -50
    const std::vector<Tick> ticks = RulerTicks(Ratio{1, 1}, 20, -50, 400);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(70, ticks[0].Pos);
    EXPECT_EQ(0, ticks[0].Label);
}

TEST(Ruler, FarIntoA16To1ImageTheLabelsAreImageCoordinates) {
    const std::vector<Tick> ticks = RulerTicks(StepRatio(15), 20, 191000, 1020);
    ASSERT_FALSE(ticks.empty());
    for (const Tick& k : ticks) {
        // display position of the tick, back to image pixels
        const long long display = 191000LL + k.Pos - 20;
        EXPECT_EQ(k.Label, display / 16);
    }
}

TEST(Ruler, MarkerInsideOnly) {
    EXPECT_FALSE(MarkerShown(23, 20, 500));
    EXPECT_TRUE(MarkerShown(24, 20, 500));
    EXPECT_TRUE(MarkerShown(496, 20, 500));
    EXPECT_FALSE(MarkerShown(497, 20, 500));
}

TEST(Eyedropper, GainsMustBePositiveAndFinite) {
    const double ok[3] = {1.2, 1.0, 0.8};
    const double zero[3] = {1.0, 0.0, 1.0};
    const double negative[3] = {-0.5, 1.0, 1.0};
    const double inf[3] = {1.0, 1.0, INFINITY};
    const double nan[3] = {1.0, NAN, 1.0};
    EXPECT_TRUE(GainsUsable(ok));
    EXPECT_FALSE(GainsUsable(zero));
    EXPECT_FALSE(GainsUsable(negative));
    EXPECT_FALSE(GainsUsable(inf));
    EXPECT_FALSE(GainsUsable(nan));
    EXPECT_FALSE(GainsUsable(nullptr));
}

}  // namespace

namespace {

TEST(Axes, BarsTakeTheirThicknessFromTheOtherAxis) {
    struct {
        Size control;
        int e, g;
        Size expected;
    } cases[] = {
        {{600, 400}, 500, 300, {600, 400}},    // fits: no bars
        {{600, 400}, 1000, 300, {600, 384}},   // wider: the horizontal bar takes 16 from the height
        {{600, 400}, 500, 390, {600, 400}},
        {{600, 400}, 1000, 390, {584, 384}},   // wider, and then 390 no longer fits the 384 left
        {{600, 400}, 590, 1000, {584, 384}},   // higher, and 590 passes the 584 left
        {{600, 400}, 2000, 2000, {584, 384}},
        {{10, 10}, 2000, 2000, {0, 0}},
    };
    for (auto& c : cases) {
        const Size s = ClientWithBars(c.control, c.e, c.g, 16, 16);
        EXPECT_EQ(c.expected.W, s.W) << c.e << " x " << c.g;
        EXPECT_EQ(c.expected.H, s.H) << c.e << " x " << c.g;
    }
}

}  // namespace

namespace {

TEST(Rotation, TheCentreTurnsWithTheImage) {
    // 600 x 400 turned counter-clockwise is 400 x 600: the point near the right
    // edge in the middle row comes to the top, in the middle column.
    int64_t x = 590, y = 200;
    TurnPoint(&x, &y, 400, 600, 90);
    EXPECT_EQ(200, x);
    EXPECT_EQ(10, y);
    // Clockwise back is where it was.
    TurnPoint(&x, &y, 600, 400, 270);
    EXPECT_EQ(590, x);
    EXPECT_EQ(200, y);
    // Half a turn mirrors both; a whole turn changes nothing.
    TurnPoint(&x, &y, 600, 400, 180);
    EXPECT_EQ(10, x);
    EXPECT_EQ(200, y);
    TurnPoint(&x, &y, 600, 400, -360);
    EXPECT_EQ(10, x);
    // Four quarter turns of a 12,000 x 8,000 image at 16:1 come back.
    int64_t px = 191000, py = 3000;
    int64_t w = 192000, h = 128000;
    for (int i = 0; i < 4; ++i) {
        TurnPoint(&px, &py, h, w, 90);
        std::swap(w, h);
    }
    EXPECT_EQ(191000, px);
    EXPECT_EQ(3000, py);
}

}  // namespace
