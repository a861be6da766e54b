// Automatic adjustment analysis and the grey-point balance.
#include <math.h>
#include <memory>
#include "CalculateAutoAdjustSettings.h"
#include "FException.h"
#include "FGlobalLUTs.h"
#include "ProcTestUtil.h"

namespace {

bool OnTenthGrid(double v) { return fabs(v * 10 - floor(v * 10 + 0.5)) < 1e-9; }

ProcessSettings Sentinel() {
    ProcessSettings s;
    memset(&s, 0, sizeof s);
    s.Exposure = s.Contrast = s.Blackness = s.Highlight = s.Saturation = 99;
    s.GainR = s.GainG = s.GainB = 99;
    s.Sharpness = 7.5;
    s.FillLight = 3.25;
    s.OutRight = 123;
    s.Rotation = 90;
    s.ColorSpace = 5;
    s.OutputBits = 48;
    return s;
}

void ExpectInRanges(const ProcessSettings& s) {
    for (double v : {s.Exposure, s.Contrast, s.Blackness, s.Highlight}) {
        EXPECT_GE(v, -1.5 - 1e-12);
        EXPECT_LE(v, 1.5 + 1e-12);
        EXPECT_TRUE(OnTenthGrid(v)) << v;
    }
    EXPECT_GE(s.Saturation, -1 - 1e-12);
    EXPECT_LE(s.Saturation, 1 + 1e-12);
    EXPECT_TRUE(OnTenthGrid(s.Saturation)) << s.Saturation;
    // Untouched fields.
    EXPECT_EQ(7.5, s.Sharpness);
    EXPECT_EQ(3.25, s.FillLight);
    EXPECT_EQ(123, s.OutRight);
    EXPECT_EQ(90, s.Rotation);
    EXPECT_EQ(5, s.ColorSpace);
    EXPECT_EQ(48, s.OutputBits);
}

TEST(AutoAdjustTest, UniformGrey) {
    for (int16_t grey : {400, 900, 2000}) {
        WorkImage img(200, 150, [grey](int32_t, int32_t, int16_t* p) { p[0] = p[1] = p[2] = grey; });
        ProcessSettings s = Sentinel();
        ASSERT_EQ(1, AutoAdjustImage(img.Block, 200, 150, &s));
        ExpectInRanges(s);
        EXPECT_EQ(1.0, s.GainR) << grey;
        EXPECT_DOUBLE_EQ(pow(10.0, -0.01), s.GainG) << grey;
        EXPECT_DOUBLE_EQ(pow(10.0, -0.02), s.GainB) << grey;
    }
}

TEST(AutoAdjustTest, BlackImage) {
    WorkImage img(120, 90, [](int32_t, int32_t, int16_t* p) { p[0] = p[1] = p[2] = 0; });
    ProcessSettings s = Sentinel();
    ASSERT_EQ(1, AutoAdjustImage(img.Block, 120, 90, &s));
    ExpectInRanges(s);
    EXPECT_EQ(-1.5, s.Exposure) << "no measured light gives the lowest exposure";
    EXPECT_EQ(1.0, s.GainR);
}

TEST(AutoAdjustTest, ColourRamp) {
    // Red rises across the picture, green less, blue stays low: a warm cast.
    WorkImage img(256, 200, [](int32_t x, int32_t, int16_t* p) {
        p[0] = (int16_t)(x * 16);
        p[1] = (int16_t)(x * 9);
        p[2] = (int16_t)(x * 3);
    });
    ProcessSettings s = Sentinel();
    ASSERT_EQ(1, AutoAdjustImage(img.Block, 256, 200, &s));
    ExpectInRanges(s);
    // The weakest channel keeps gain 1; the stronger ones are lowered.
    EXPECT_EQ(1.0, s.GainB);
    EXPECT_LT(s.GainR, s.GainG);
    EXPECT_LT(s.GainG, 1.0);
    for (double g : {s.GainR, s.GainG, s.GainB}) {
        double cc = -100 * log10(g);
        EXPECT_NEAR(cc, floor(cc + 0.5), 1e-9) << "gains sit on whole densities";
    }
    // Same analysis through the inner function with a contrast bias.
    const FLUT* f = FGlobalLUTsClass::Instance().GetForwardLUT();
    const FLUT* inv = FGlobalLUTsClass::Instance().GetInverseLUT();
    void* px = kroHeapLock(0, img.Block, 0);
    FImageRGB16 image(px, 256, 200, 256 * 6);
    double e, c, b, h, sat, g[3];
    CalculateAutoAdjustSettings(image, f, inv, 0.0, &e, &c, &b, &h, &sat, g);
    EXPECT_EQ(s.Exposure, e);
    EXPECT_EQ(s.Contrast, c);
    double e2, c2, b2, h2, sat2, g2[3];
    CalculateAutoAdjustSettings(image, f, inv, 1.0, &e2, &c2, &b2, &h2, &sat2, g2);
    kroHeapUnlock(0, img.Block, 0);
    EXPECT_EQ(e, e2);
    EXPECT_EQ(b, b2);
    EXPECT_NEAR(std::min(1.5, c + 0.5), c2, 0.1 + 1e-9);
}

TEST(AutoAdjustTest, TooSmallOrMissingFails) {
    struct Case { int32_t W, H; };
    const Case cases[] = {{31, 100}, {100, 39}, {0, 50}, {-5, 50}};
    WorkImage img(100, 100, [](int32_t, int32_t, int16_t* p) { p[0] = p[1] = p[2] = 1000; });
    for (const Case& c : cases) {
        ProcessSettings s = Sentinel();
        LiveCounts before;
        EXPECT_EQ(0, AutoAdjustImage(img.Block, c.W, c.H, &s)) << c.W << "x" << c.H;
        EXPECT_EQ(99, s.Exposure);
        before.ExpectSame("auto adjust");
    }
    ProcessSettings s = Sentinel();
    EXPECT_EQ(1, AutoAdjustImage(img.Block, 32, 40, &s));
    EXPECT_EQ(0, AutoAdjustImage(img.Block, 200, 100, &s)) << "block too small for the size";
    EXPECT_EQ(0, AutoAdjustImage(0, 100, 100, &s));
    EXPECT_EQ(0, AutoAdjustImage(img.Block, 100, 100, nullptr));
}

TEST(AutoAdjustTest, Helpers) {
    struct Round { double X, Lo, Hi, Out; };
    const Round rounds[] = {{0.04, -1.5, 1.5, 0.0}, {0.05, -1.5, 1.5, 0.1}, {-0.06, -1.5, 1.5, -0.1},
                            {7, -1.5, 1.5, 1.5}, {-INFINITY, -1.5, 1.5, -1.5}, {0.96, -1, 1, 1.0}};
    for (const Round& r : rounds)
        EXPECT_NEAR(r.Out, RoundAdjustValue(r.X, r.Lo, r.Hi), 1e-12) << r.X;
    EXPECT_DOUBLE_EQ(0.3 * 10 + 0.5 * 20 + 0.2 * 30, AutoAdjustLuma(10, 20, 30));
    const double gains[3] = {1.0, 0.5, 0.98};
    int32_t cc[3];
    ChannelRatiosToCc(gains, cc);
    EXPECT_EQ(0, cc[0]);
    EXPECT_EQ(30, cc[1]);
    EXPECT_EQ(1, cc[2]);
    double back[3];
    CcToChannelRatios(cc, back);
    EXPECT_EQ(1.0, back[0]);
    EXPECT_DOUBLE_EQ(pow(10.0, -0.3), back[1]);
    std::vector<double> idx = {-1.5, 0.5, 2.4, 65536.0 + 3};
    std::vector<double> out = MapThroughLUT(idx, FGlobalLUTsClass::Instance().GetForwardLUT());
    const FLUT* f = FGlobalLUTsClass::Instance().GetForwardLUT();
    EXPECT_EQ(f->Signed(-2), out[0]);
    EXPECT_EQ(f->Signed(1), out[1]);
    EXPECT_EQ(f->Signed(2), out[2]);
    EXPECT_EQ(f->Signed(3), out[3]);
    EXPECT_THROW(CheckAutoAdjustAlloc(nullptr), FExceptionPixelProc2);
}

TEST(AutoAdjustTest, ReducedImageSampling) {
    // Value = column, so each reduced pixel is the mean of four columns from 13.
    const int32_t w = 61, h = 60;
    std::vector<int16_t> px((size_t)w * h * 3);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            px[(y * w + x) * 3] = (int16_t)x;
            px[(y * w + x) * 3 + 1] = (int16_t)y;
            px[(y * w + x) * 3 + 2] = (int16_t)-x;
        }
    FImageRGB16 image(px.data(), w, h, w * 6);
    FReducedImage r;
    int32_t maxima[3];
    BuildReducedImage(image, &r, maxima);
    EXPECT_EQ((w - 28) / 4, r.Width);
    EXPECT_EQ(2, r.Height);   // rows 19 and 35 (51 is not below 40)
    EXPECT_EQ((13 + 14 + 15 + 16) / 4, r.Pixel(0, 0)[0]);
    EXPECT_EQ(35, r.Pixel(1, 1)[1]);
    EXPECT_EQ(-(13 + 14 + 15 + 16) / 4, r.Pixel(0, 0)[2]);
    EXPECT_EQ((13 + 4 * 7 + 13 + 4 * 7 + 3) * 2 / 4, r.Pixel(7, 0)[0]);
    EXPECT_EQ(1, maxima[2]) << "maxima start at 1";
    EXPECT_EQ(35, maxima[1]);
}

// ---- Grey point ----

TEST(GrayPointTest, GainsOfTheWindow) {
    const int32_t w = 40, h = 30;
    WorkImage img(w, h, [](int32_t x, int32_t y, int16_t* p) {
        if (x < 4 && y < 4) { p[0] = 2000; p[1] = 1000; p[2] = 500; }
        else if (x >= 20) { p[0] = p[1] = p[2] = 1500; }
        else if (x >= 10) { p[0] = p[1] = p[2] = 0; }
        else { p[0] = 100; p[1] = 9000; p[2] = 100; }
    });
    struct Case { FPoint P; double Gains[3]; };
    const double L = 0.3 * 2000 + 0.55 * 1000 + 0.15 * 500;
    const Case cases[] = {
        {{30, 15}, {1, 1, 1}},                                // grey
        {{14, 15}, {1, 1, 1}},                                // black
        {{0, 0}, {L / 2000, L / 1000, L / 500}},              // corner: only the 4 x 4 inside
        {{500, -300}, {1, 1, 1}},                             // nothing inside
    };
    for (const Case& c : cases) {
        double g[3] = {0, 0, 0};
        ASSERT_EQ(1, GrayPointWhiteBalance(img.Block, w, h, c.P, g));
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(c.Gains[i], g[i], 1e-12) << c.P.x << "," << c.P.y << " ch " << i;
    }
    double g[3];
    EXPECT_EQ(0, GrayPointWhiteBalance(0, w, h, {5, 5}, g));
    EXPECT_EQ(0, GrayPointWhiteBalance(img.Block, w * 2, h, {5, 5}, g));
}

TEST(GrayPointTest, ChannelAgainstTheOthersGivesNoBalance) {
    WorkImage img(16, 16, [](int32_t, int32_t, int16_t* p) { p[0] = -300; p[1] = 2000; p[2] = 1000; });
    double g[3];
    ASSERT_EQ(1, GrayPointWhiteBalance(img.Block, 16, 16, {8, 8}, g));
    EXPECT_EQ(1.0, g[0]);
    EXPECT_GT(g[1], 0);
    EXPECT_GT(g[2], 0);
}

}  // namespace
