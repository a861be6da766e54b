// The pixel processor and the entry operation that renders a working image.
#include <math.h>
#include <memory>
#include <random>
#include "FException.h"
#include "FGlobalLUTs.h"
#include "FParallel.h"
#include "PixelProc.h"
#include "ProcTestUtil.h"

namespace {

// The expected 6 comes from a chain of tables: working value 819 is linear black, the neutral tone
// entry there is 3, the unit matrix (8192 stands for 1.0) and the soft black limit leave 3 as it
// is, and entry 3 of the 8-bit sRGB table is 6.
TEST(PixelProcTest, LinearBlackGivesCodeSixInSrgb) {
    ProcessSettings s = NeutralSettings(1, 1);
    std::unique_ptr<FToneLUTSet> tones(CreateToneLUTs(&s));
    std::unique_ptr<FLUT> out(CreateOutputLUT(2, 8));
    const int32_t M[9] = {8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
    const int16_t work[3] = {819, 819, 819}, detail[1] = {0};
    uint8_t px[3] = {0, 0, 0};
    FPixelProc2::ProcessRowRGB24(work, detail, 1, FPixelProc2::SharpnessToFixed(0), tones.get(), M,
                                 out->GetTable(), px);
    EXPECT_EQ(6, px[0]);
    EXPECT_EQ(6, px[1]);
    EXPECT_EQ(6, px[2]);
}

// The expected numbers follow from the largest channel m: o = max(32, 512 - (m >> 1)) and the knee
// lies at 512 - o. Below the knee a channel x becomes ((x + 512 + o)^2 >> 11) - o, with the sum
// held at 0 before squaring. For m = 3000 and x = 0 that is (544^2 >> 11) - 32 = 112, so dark
// channels are lifted towards the knee.
TEST(PixelProcTest, SoftBlackLimit) {
    struct Case { int32_t In[3]; int32_t Out[3]; };
    // m = 100 gives o = 462, knee at 50; m = 3000 gives o = 32, knee at 480.
    const Case cases[] = {
        {{100, 60, 50}, {100, 60, 50}},
        {{100, 49, -5000}, {100, 49, -462}},          // (1023^2 >> 11) - 462 = 49; far below is held at -o
        {{3000, 479, -600}, {3000, 479, ((-600 + 544) < 0 ? -32 : 0)}},
        {{3000, 0, 100}, {3000, (544 * 544 >> 11) - 32, (644 * 644 >> 11) - 32}},
        {{3, 3, 3}, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        int32_t v[3] = {c.In[0], c.In[1], c.In[2]};
        FPixelProc2::SoftBlackLimit(v);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(c.Out[i], v[i]) << c.In[0] << "," << c.In[1] << "," << c.In[2] << " ch " << i;
    }
    // The curve meets the identity at the knee and never goes below -o.
    for (int32_t m = -2000; m < 4000; m += 37)
        for (int32_t x = -3000; x <= m; x += 11) {
            // x runs no higher than m, so m stays the largest channel and alone decides o; the
            // other two channels carry the value under test.
            int32_t v[3] = {m, x, x};
            FPixelProc2::SoftBlackLimit(v);
            int32_t o = std::max(32, 512 - (m >> 1));
            ASSERT_GE(v[1], -o);
            ASSERT_GE(v[1], x) << m << " " << x;
            // A lifted channel may not pass the knee, or it would overtake channels just above it
            // that are left unchanged.
            ASSERT_LE(v[1], std::max(x, 512 - o)) << m << " " << x;
        }
}

// The fixed-point factor is 0 at sharpness -1, so the detail row must have no effect at all: real
// detail and an all-zero row have to give the same bytes.
TEST(PixelProcTest, SharpnessMinusOneIgnoresTheDetail) {
    ProcessSettings s = NeutralSettings(1, 1);
    std::unique_ptr<FToneLUTSet> tones(CreateToneLUTs(&s));
    std::unique_ptr<FLUT> out(CreateOutputLUT(2, 8));
    const int32_t M[9] = {8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(9);
    std::vector<int16_t> work(300), detail(100), zero(100, 0);
    for (int16_t& v : work) v = (int16_t)(rng() % 6000);
    for (int16_t& v : detail) v = (int16_t)((int)(rng() % 2000) - 1000);
    std::vector<uint8_t> a(300), b(300);
    EXPECT_EQ(0, FPixelProc2::SharpnessToFixed(-1.0));
    FPixelProc2::ProcessRowRGB24(work.data(), detail.data(), 100, 0, tones.get(), M, out->GetTable(), a.data());
    FPixelProc2::ProcessRowRGB24(work.data(), zero.data(), 100, 0, tones.get(), M, out->GetTable(), b.data());
    EXPECT_EQ(a, b);
    // Sharpness 1 must change the output for the same rows. Without this check the equality above
    // would also hold if the detail were never read.
    FPixelProc2::ProcessRowRGB24(work.data(), detail.data(), 100, FPixelProc2::SharpnessToFixed(1.0), tones.get(),
                                 M, out->GetTable(), a.data());
    EXPECT_NE(a, b);
}

// Tone-table index of a working value plus its detail term: held to the
// signed 16-bit range (the tables' upper half stands for values below black).
uint16_t ToneIndex(int64_t a) { return (uint16_t)(int16_t)std::max<int64_t>(-32768, std::min<int64_t>(32767, a)); }

// A highlight sharpened past 32767 stays the brightest value instead of
// wrapping into the half of the tone tables that stands for values below
// black; likewise a shadow pushed below -32768 stays black. Rows long enough
// for the eight-pixel form and single pixels, matrices of both forms, 8 and
// 16 bits.
TEST(PixelProcTest, SharpenedValuesAreHeldNotWrapped) {
    ProcessSettings s = NeutralSettings(1, 1);
    std::unique_ptr<FToneLUTSet> tones(CreateToneLUTs(&s));
    std::unique_ptr<FLUT> out8(CreateOutputLUT(2, 8)), out16(CreateOutputLUT(2, 16));
    // Each row of both matrices sums to 8192 (20000 - 5000 - 6808 = 8192), so equal channels stay
    // equal and the same cases serve both forms.
    const int32_t matrices[][9] = {
        {8192, 0, 0, 0, 8192, 0, 0, 0, 8192},
        {20000, -5000, -6808, 0, 8192, 0, 0, 0, 8192},   // entries beyond the pairs: the plain form
    };
    struct Case {
        const char* Name;
        int16_t Work, Detail;
        // Detail factor with 14 fraction bits: 16384 is 1, 32768 is 2 and 49152 is 3, which is
        // sharpness plus one.
        int32_t K;
        int16_t SameAs;      // a working value that, without detail, must give the same output
    };
    // The sums pass the 16-bit limits by different amounts: 10102 + 7600 * 3 = 32902 is only 135
    // too high. In the last case the product is -32768 * 2^21 = -2^36, which needs more than 32
    // bits before the shift by 14.
    const Case cases[] = {
        {"bright pixel, sharpness 2", 10000, 9000, 49152, 32767},       // 10000 + 27000
        {"bright pixel, sharpness 1", 9000, 14000, 32768, 32767},       // 9000 + 28000
        {"white overshoot at sharpness 2", 10102, 7600, 49152, 32767},  // 10102 + 22800
        {"dark pixel, sharpness 2", -20000, -9000, 49152, -32768},      // -20000 - 27000
        {"extreme detail and sharpening", 100, -32768, 1 << 21, -32768},
    };
    // Width 1 has no group of eight, 8 is exactly one group, and 19 is two groups with three
    // single pixels left over.
    for (const int32_t* M : matrices)
        for (int32_t w : {1, 8, 19}) {
            for (const Case& c : cases) {
                // The working row holds three samples per pixel, the detail row one, hence the
                // different lengths.
                std::vector<int16_t> work((size_t)3 * w, c.Work), same((size_t)3 * w, c.SameAs), detail(w, c.Detail),
                    none(w, 0);
                std::vector<uint8_t> got8((size_t)3 * w), want8((size_t)3 * w);
                std::vector<uint16_t> got16((size_t)3 * w), want16((size_t)3 * w);
                FPixelProc2::ProcessRowRGB24(work.data(), detail.data(), w, c.K, tones.get(), M, out8->GetTable(), got8.data());
                // The expected row comes from the same function with zero detail, so K drops out
                // and the held value is looked up directly.
                FPixelProc2::ProcessRowRGB24(same.data(), none.data(), w, c.K, tones.get(), M, out8->GetTable(), want8.data());
                FPixelProc2::ProcessRowRGB48(work.data(), detail.data(), w, c.K, tones.get(), M, out16->GetTable(), got16.data());
                FPixelProc2::ProcessRowRGB48(same.data(), none.data(), w, c.K, tones.get(), M, out16->GetTable(), want16.data());
                EXPECT_EQ(want8, got8) << c.Name << ", width " << w << ", M[0] " << M[0];
                EXPECT_EQ(want16, got16) << c.Name << ", width " << w << ", M[0] " << M[0];
            }
        }
    // The brightest value is white in sRGB, not the black of a wrapped index.
    const int16_t work[3] = {10000, 10000, 10000}, detail[1] = {9000};
    uint8_t px[3] = {0, 0, 0};
    // 10000 + 9000 * 3 = 37000. Cut to 16 bits that would be -28536, whose neutral tone entry is
    // 0, and the pixel would come out as code 4 rather than 255.
    FPixelProc2::ProcessRowRGB24(work, detail, 1, 49152, tones.get(), matrices[0], out8->GetTable(), px);
    EXPECT_EQ(255, px[0]);
    EXPECT_EQ(255, px[1]);
    EXPECT_EQ(255, px[2]);
}

// The row loops against the per-pixel formula (tone, matrix, soft black
// limit, output table), for matrices that take each of their paths, widths
// around their groups of eight and chunks, and the whole range of inputs.
TEST(PixelProcTest, RowsMatchThePerPixelFormula) {
    ProcessSettings s = NeutralSettings(1, 1);
    // Settings away from neutral give the tone tables a real curve, so that a wrong index is more
    // likely to show in the output.
    s.Exposure = 0.7;
    s.Contrast = 0.4;
    s.Blackness = -0.3;
    std::unique_ptr<FToneLUTSet> tones(CreateToneLUTs(&s));
    std::unique_ptr<FLUT> out8(CreateOutputLUT(2, 8)), out16(CreateOutputLUT(2, 16));
    const int32_t matrices[][9] = {
        {8192, 0, 0, 0, 8192, 0, 0, 0, 8192},
        {9284, -546, -546, -546, 9284, -546, -546, -546, 9284},
        {16384, -16384, 16384, -16000, 16384, 300, 16384, 16384, 16384},   // channels beyond 16 bits
        {-16384, 0, 0, 0, -200, 0, 0, 0, 12000},
        {20000, -5000, 0, 0, 8192, 0, 0, 0, 8192},                         // entries beyond the pairs
    };
    std::mt19937 rng(31);
    // 7, 8 and 9 lie around one group of eight, 255 to 257 lie around 256, and 600 is 2 * 256 +
    // 88, so a row is also split more than once.
    const int32_t widths[] = {1, 7, 8, 9, 255, 256, 257, 600};
    // The factors stand for 0, 1, about 1.8, 3, -1 and the smallest positive step. With factor 1
    // the shift alone decides: detail 5 adds 0 but detail -5 adds -1.
    const int32_t ks[] = {0, 16384, 29491, 49152, -16384, 1};
    for (const int32_t* M : matrices)
        for (int32_t w : widths)
            for (int32_t k : ks) {
                std::vector<int16_t> work((size_t)3 * w), detail(w);
                // About a third of the samples span all 16 bits, to reach the clamps and the
                // negative half; the rest stay below 9000, where the tone tables still vary.
                for (int16_t& v : work) v = (int16_t)(rng() % 3 == 0 ? rng() : rng() % 9000);
                for (int16_t& v : detail) v = (int16_t)(rng() % 4 == 0 ? rng() : (int)(rng() % 3000) - 1500);
                std::vector<uint8_t> got8((size_t)3 * w), want8((size_t)3 * w);
                std::vector<uint16_t> got16((size_t)3 * w), want16((size_t)3 * w);
                for (int32_t x = 0; x < w; x++) {
                    // The shift rounds down, also for negative products, so the row loops must do
                    // the same: a product of -1 gives -1, not 0. The product is formed in 64 bits
                    // because detail and factor together can need more than 32.
                    const int64_t d = ((int64_t)detail[x] * k) >> 14;
                    int32_t t[3], c[3];
                    for (int ch = 0; ch < 3; ch++)
                        t[ch] = tones->Table(ch)[ToneIndex(work[3 * x + ch] + d)];
                    // The order is fixed: tone tables first, then the matrix, then the black
                    // limit, which needs all three mixed channels to find the largest.
                    FPixelProc2::ApplyMatrix(M, t, c);
                    FPixelProc2::SoftBlackLimit(c);
                    for (int ch = 0; ch < 3; ch++) {
                        // Index 2 - ch turns red, green, blue into the blue, green, red order of
                        // the output. The cast keeps the low 16 bits, so a negative channel reads
                        // the upper half of the table.
                        want8[3 * x + ch] = (uint8_t)(*out8)[(uint16_t)c[2 - ch]];
                        want16[3 * x + ch] = (*out16)[(uint16_t)c[2 - ch]];
                    }
                }
                FPixelProc2::ProcessRowRGB24(work.data(), detail.data(), w, k, tones.get(), M, out8->GetTable(), got8.data());
                FPixelProc2::ProcessRowRGB48(work.data(), detail.data(), w, k, tones.get(), M, out16->GetTable(), got16.data());
                // ASSERT ends the test at the first differing row; the message names the width,
                // factor and matrix needed to repeat it.
                ASSERT_EQ(want8, got8) << "width " << w << " k " << k << " M[0] " << M[0];
                ASSERT_EQ(want16, got16) << "width " << w << " k " << k << " M[0] " << M[0];
            }
}

TEST(PixelProcTest, UnknownOutputTypeAndBadGainTable) {
    std::vector<int16_t> work(12, 819), detail(4, 0);
    // The last arguments match the bytes of one row: 2 pixels * 3 channels * 2 bytes = 12, 4 for
    // the 16-bit grey image and 6 for the 24-bit one.
    FImageRGB16 w(work.data(), 2, 2, 12);
    FImageGray16 d(detail.data(), 2, 2, 4);
    FImageGray16 wrongOut(detail.data(), 2, 2, 4);
    ProcessSettings s = NeutralSettings(2, 2);
    std::unique_ptr<FToneLUTSet> tones(CreateToneLUTs(&s));
    std::unique_ptr<FLUT> out(CreateOutputLUT(2, 8));
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    try {
        // A 16-bit grey image is not a supported output, so the call has to throw. ADD_FAILURE is
        // reached only if it returns.
        FPixelProc2::ProcessToOutput(w, d, 0, tones.get(), m, out.get(), &wrongOut, nullptr);
        ADD_FAILURE();
    } catch (const FExceptionPixelProc2& e) {
        EXPECT_STREQ("FPixelProc2::ProcessToOutput: unknown output pixel type.", e.GetMessage());
    }
    std::vector<uint8_t> px(12);
    FImageRGB24 rgb(px.data(), 2, 2, 6);
    struct Case { const FToneLUTSet* Tables; const char* Text; };
    FToneLUTSet small(4096);
    // The expected texts include the line numbers 862 and 863, so the messages of the two
    // assertions must keep these numbers wherever the code moves. The null check has to come
    // first, because the size check reads through the pointer.
    const Case cases[] = {{nullptr, "\tLine:  862\n\tTest:  pGainLUT != NULL\n"},
                          {&small, "\tLine:  863\n\tTest:  pGainLUT->GetSize() == 0x10000\n"}};
    for (const Case& c : cases) {
        try {
            FPixelProc2::ProcessToOutput(w, d, 0, c.Tables, m, out.get(), &rgb, nullptr);
            ADD_FAILURE() << c.Text;
        } catch (const FException& e) {
            // Only parts of the message are compared, so its remaining text may change without
            // breaking the test.
            EXPECT_NE(nullptr, strstr(e.GetMessage(), c.Text)) << e.GetMessage();
            EXPECT_NE(nullptr, strstr(e.GetMessage(), "Retinex"));
        }
    }
}

// ---- Whole renders ----

KROOBJ Render(const WorkImage& img, ProcessSettings s, ProgressRange* p = nullptr) {
    // The settings arrive by value, so changes that the render makes to the window stay in the
    // copy. The progress range is a pointer and its changes do reach the caller.
    return ProcessImageToOutput(img.Block, img.Width, img.Height, &s, p);
}

// The image holds linear 0, which the forward table turns into 819. A flat picture has no detail
// to sharpen, so every sample must be entry 3 of the output table.
TEST(ProcessTest, NeutralBlackImageGivesSixEverywhere) {
    WorkImage img(20, 16, [](int32_t, int32_t, int16_t* p) { p[0] = p[1] = p[2] = 0; });
    for (int32_t bits : {24, 48}) {
        KROOBJ r = Render(img, NeutralSettings(20, 16, bits));
        ASSERT_TRUE(r);
        RasterPixels px = TakeRaster(r);
        EXPECT_EQ(20, px.Width);
        EXPECT_EQ(16, px.Height);
        EXPECT_EQ(bits, px.Bits);
        std::unique_ptr<FLUT> lut(CreateOutputLUT(2, bits == 48 ? 16 : 8));
        for (int32_t y = 0; y < 16; y++)
            for (int32_t x = 0; x < 20; x++)
                for (int c = 0; c < 3; c++) {
                    int v = bits == 24 ? px.Pixel(x, y)[c] : px.Value16(x, y, c);
                    ASSERT_EQ((*lut)[3], v) << bits << " at " << x << "," << y;
                }
        // The literal 6 is an 8-bit code; at 48 bits the comparison with the table entry has to
        // do.
        if (bits == 24) {
            EXPECT_EQ(6, px.Pixel(0, 0)[0]);
        }
    }
}

// Red is brightest and blue is darkest in the source, so a swapped channel order would reverse
// both comparisons.
TEST(ProcessTest, OutputIsBlueGreenRed) {
    WorkImage img(24, 24, [](int32_t, int32_t, int16_t* p) { p[0] = 4096; p[1] = 1000; p[2] = 0; });
    for (int32_t bits : {24, 48}) {
        ProcessSettings s = NeutralSettings(24, 24, bits);
        KROOBJ r = Render(img, s);
        ASSERT_TRUE(r);
        RasterPixels px = TakeRaster(r);
        int v[3];
        for (int c = 0; c < 3; c++)
            v[c] = bits == 24 ? px.Pixel(10, 10)[c] : px.Value16(10, 10, c);
        EXPECT_LT(v[0], v[1]) << bits;   // blue
        EXPECT_LT(v[1], v[2]) << bits;   // red
        // Red is linear white, 4096. The lower bounds keep a picture that is far too dark from
        // passing on channel order alone.
        EXPECT_GT(v[2], bits == 24 ? 200 : 50000);
    }
}

TEST(ProcessTest, RotationTurnsTheOutputClockwise) {
    // The unrotated output is 11 by 7. Unequal sides make a swap of width and height visible.
    const int32_t w = 15, h = 11, RW = w - 4, RH = h - 4;
    // Random pixels leave the picture without symmetry, so a turn in the wrong direction cannot
    // match by chance.
    std::mt19937 rng(11);
    WorkImage img(w, h, [&](int32_t, int32_t, int16_t* p) {
        for (int c = 0; c < 3; c++) p[c] = (int16_t)(rng() % 5000);
    });
    ProcessSettings s0 = NeutralSettings(RW, RH);
    s0.Sharpness = -1.0;   // the blur's rounding is not symmetric under turns
    KROOBJ r0 = Render(img, s0);
    ASSERT_TRUE(r0);
    RasterPixels base = TakeRaster(r0);
    for (int32_t rotation : {90, 180, 270}) {
        const bool turned = rotation != 180;
        // The scaled size and window describe the picture after the turn: at 90 and 270 degrees
        // the 11 by 7 picture is requested as 7 by 11.
        ProcessSettings s = NeutralSettings(turned ? RH : RW, turned ? RW : RH);
        s.Sharpness = -1.0;
        s.Rotation = rotation;
        KROOBJ r = Render(img, s);
        ASSERT_TRUE(r) << rotation;
        RasterPixels px = TakeRaster(r);
        ASSERT_EQ(turned ? RH : RW, px.Width);
        for (int32_t y = 0; y < px.Height; y++)
            for (int32_t x = 0; x < px.Width; x++) {
                // Finds the unrotated pixel that must appear at (x, y). At 90 degrees output (0,
                // 0) comes from (0, 6), the bottom left corner, as a clockwise turn requires; at
                // 270 degrees it comes from (10, 0), the top right one.
                int32_t sx, sy;
                switch (rotation) {
                case 90: sx = y; sy = RH - 1 - x; break;
                case 180: sx = RW - 1 - x; sy = RH - 1 - y; break;
                default: sx = RW - 1 - y; sy = x; break;
                }
                ASSERT_EQ(0, memcmp(base.Pixel(sx, sy), px.Pixel(x, y), 3)) << rotation << " at " << x << "," << y;
            }
    }
}

// The window reaches past the 26 by 16 picture on two sides. Right is cut from 1000 to 26 and
// bottom from 17 to 16, which leaves 26 - 10 = 16 columns and 16 rows.
TEST(ProcessTest, WindowIsCutToTheScaledPicture) {
    WorkImage img(30, 20, [](int32_t x, int32_t y, int16_t* p) { p[0] = p[1] = p[2] = (int16_t)(x * 100 + y); });
    ProcessSettings s = NeutralSettings(26, 16);
    s.OutLeft = 10;
    s.OutRight = 1000;
    s.OutBottom = 17;
    // Called directly because the cut edges are written back into s; Render would change only its
    // own copy.
    KROOBJ r = ProcessImageToOutput(img.Block, 30, 20, &s, nullptr);
    EXPECT_EQ(26, s.OutRight);
    EXPECT_EQ(16, s.OutBottom);
    ASSERT_TRUE(r);
    RasterPixels px = TakeRaster(r);
    EXPECT_EQ(16, px.Width);
    EXPECT_EQ(16, px.Height);
}

TEST(ProcessTest, OutOfRangeValuesAreHeldToTheSliderRange) {
    std::mt19937 rng(12);
    WorkImage img(40, 30, [&](int32_t, int32_t, int16_t* p) {
        for (int c = 0; c < 3; c++) p[c] = (int16_t)(rng() % 8000);
    });
    // Each value in big lies beyond the end of the range that edge holds for it, -2 or 2. Exposure
    // works as a power of two, so 1e9 would give an infinite gain if it were not held first.
    ProcessSettings big = NeutralSettings(50, 38), edge = NeutralSettings(50, 38);
    big.Exposure = 1e9; big.Contrast = -1e300; big.Highlight = 55; big.Blackness = -3;
    big.Saturation = 1e20; big.Sharpness = 1e12;
    edge.Exposure = 2; edge.Contrast = -2; edge.Highlight = 2; edge.Blackness = -2;
    edge.Saturation = 2; edge.Sharpness = 2;
    KROOBJ a = Render(img, big), b = Render(img, edge);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(TakeRaster(a).Bytes, TakeRaster(b).Bytes);
}

TEST(ProcessTest, UnusableInputFailsCleanly) {
    WorkImage img(32, 24, [](int32_t x, int32_t, int16_t* p) { p[0] = p[1] = p[2] = (int16_t)(x * 50); });
    WorkImage tiny(3, 3, [](int32_t, int32_t, int16_t* p) { p[0] = p[1] = p[2] = 100; });
    // W and H are the sizes passed to the call, which need not match the block; Edit spoils one
    // aspect of otherwise valid settings.
    struct Case { const char* Name; std::function<void(ProcessSettings&)> Edit; int32_t W, H; bool UseTiny; };
    // NaN compares false with both ends of a range, so clamping by comparison does not reliably
    // remove it; it has to be refused.
    const double nan = std::nan("");
    // The block holds 32 * 24 * 6 = 4608 bytes, so a claimed width of 64 would need 9216. The
    // large outputs probe the size arithmetic: 40000 * 30000 * 3 is 3,600,000,000 bytes, beyond a
    // signed 32-bit number.
    const Case cases[] = {
        {"negative window", [](ProcessSettings& s) { s.OutLeft = -1; }, 32, 24, false},
        {"empty window", [](ProcessSettings& s) { s.OutRight = s.OutLeft = 5; }, 32, 24, false},
        {"inverted window", [](ProcessSettings& s) { s.OutTop = 10; s.OutBottom = 4; }, 32, 24, false},
        {"scaled width 0", [](ProcessSettings& s) { s.ScaledRight = 0; }, 32, 24, false},
        {"scaled height negative", [](ProcessSettings& s) { s.ScaledBottom = -5; }, 32, 24, false},
        {"source under the kernel", [](ProcessSettings&) {}, 3, 3, true},
        {"zero width", [](ProcessSettings&) {}, 0, 24, false},
        {"block too small", [](ProcessSettings&) {}, 64, 24, false},
        {"NaN exposure", [nan](ProcessSettings& s) { s.Exposure = nan; }, 32, 24, false},
        {"NaN sharpness", [nan](ProcessSettings& s) { s.Sharpness = nan; }, 32, 24, false},
        {"zero gain", [](ProcessSettings& s) { s.GainG = 0; }, 32, 24, false},
        {"negative gain", [](ProcessSettings& s) { s.GainB = -1; }, 32, 24, false},
        {"infinite gain", [](ProcessSettings& s) { s.GainR = INFINITY; }, 32, 24, false},
        {"32 bits", [](ProcessSettings& s) { s.OutputBits = 32; }, 32, 24, false},
        {"colour space 12", [](ProcessSettings& s) { s.ColorSpace = 12; }, 32, 24, false},
        {"rotation -90", [](ProcessSettings& s) { s.Rotation = -90; }, 32, 24, false},
        {"rotation 45", [](ProcessSettings& s) { s.Rotation = 45; }, 32, 24, false},
        {"huge output", [](ProcessSettings& s) { s.ScaledRight = s.OutRight = 40000; s.ScaledBottom = s.OutBottom = 30000; }, 32, 24, false},
        {"refused allocation", [](ProcessSettings& s) { s.ScaledRight = s.OutRight = 20000; s.ScaledBottom = s.OutBottom = 15000; }, 32, 24, false},
        {"output over 4 GiB", [](ProcessSettings& s) { s.ScaledRight = s.OutRight = 0x7FFFFFFF; s.ScaledBottom = s.OutBottom = 0x7FFFFFFF; }, 32, 24, false},
    };
    for (const Case& c : cases) {
        ProcessSettings s = NeutralSettings(c.UseTiny ? 20 : 28, c.UseTiny ? 20 : 20);
        c.Edit(s);
        const WorkImage& src = c.UseTiny ? tiny : img;
        // Counted after the settings are made and right before the call, so a difference
        // afterwards belongs to the call.
        LiveCounts before;
        KROOBJ r = ProcessImageToOutput(src.Block, c.W, c.H, &s, nullptr);
        EXPECT_EQ(0u, r) << c.Name;
        // If a raster does come back against expectation, releasing it keeps the leak check from
        // reporting the same failure a second time.
        Kro0Release(r);
        before.ExpectSame(c.Name);
    }
    ProcessSettings s = NeutralSettings(28, 20);
    // A zero block handle and null settings must also give 0. Each case edited its own settings,
    // so s here is neutral again.
    EXPECT_EQ(0u, ProcessImageToOutput(0, 32, 24, &s, nullptr));
    EXPECT_EQ(0u, ProcessImageToOutput(img.Block, 32, 24, nullptr, nullptr));
    // The image is still usable after all of that.
    KROOBJ ok = ProcessImageToOutput(img.Block, 32, 24, &s, nullptr);
    EXPECT_TRUE(ok);
    Kro0Release(ok);
}

TEST(ProcessTest, NoRasterClassIsAFailure) {
    WorkImage img(16, 16, [](int32_t, int32_t, int16_t* p) { p[0] = p[1] = p[2] = 500; });
    // The image framework is started once for all tests, so it must be started again at the end.
    // Only EXPECT checks stand in between: an ASSERT would leave early and later tests would run
    // without the raster class.
    Kro0UninitImage();
    // Taken after the shutdown, so that its own effect on the counts is left out.
    LiveCounts before;
    ProcessSettings s = NeutralSettings(12, 12);
    EXPECT_EQ(0u, ProcessImageToOutput(img.Block, 16, 16, &s, nullptr));
    before.ExpectSame("no raster class");
    ASSERT_EQ(1, Kro0InitImage());
}

// ---- Progress and cancel ----

struct Recorder {
    std::vector<int32_t> Positions;
    int CancelCalls = 0;
    int CancelAt = -1;        // answer non-zero on this call (0-based), -1 never
    // Nothing is locked here, so the renderer must not report from two threads at once. The tests
    // also compare the order of the reports.
    static void Progress(int32_t pos, void* u) { ((Recorder*)u)->Positions.push_back(pos); }
    static uint8_t Cancel(void* u) {
        Recorder* r = (Recorder*)u;
        // The counter is compared before it grows, so CancelAt 1 answers the second call. It
        // starts at 0 and never equals -1 in these tests.
        return r->CancelCalls++ == r->CancelAt ? 1 : 0;
    }
};

// Each of the two stages reports every row once, in order and whatever the thread count. The range
// may also be negative or run backwards, as from 100 to 0.
TEST(ProgressTest, HalvesOfTheRangeRowByRow) {
    const int32_t rows = 120;
    WorkImage img(44, 124, [](int32_t x, int32_t y, int16_t* p) { p[0] = p[1] = p[2] = (int16_t)(x * y); });
    struct Case { int32_t From, To, Threads; };
    const Case cases[] = {{0, 100, 1}, {0, 100, 8}, {10, 11, 4}, {-50, 1000000, 8}, {100, 0, 2}};
    for (const Case& c : cases) {
        ThreadCount tc(c.Threads);
        Recorder rec;
        ProgressRange p = {c.From, c.To, &rec, Recorder::Progress, Recorder::Cancel};
        KROOBJ r = Render(img, NeutralSettings(40, rows), &p);
        ASSERT_TRUE(r);
        Kro0Release(r);
        // The middle is cut to a whole number: 10 to 11 gives 10.5 and so 10, and every report of
        // that case is 10.
        const int32_t mid = (int32_t)(c.From + (c.To - (double)c.From) / 2);
        // The call moves From to the middle, so afterwards the range describes the second half
        // only.
        EXPECT_EQ(mid, p.From);
        EXPECT_EQ(c.To, p.To);
        std::vector<int32_t> expected;
        // Row i reports the position before its work, so To itself is not reached: with 0 to 100
        // the last value is 50 + 50 * 119 / 120 = 99.
        for (int32_t i = 0; i < rows; i++)
            expected.push_back((int32_t)(c.From + (int64_t)(mid - c.From) * i / rows));
        for (int32_t i = 0; i < rows; i++)
            expected.push_back((int32_t)(mid + (int64_t)(c.To - mid) * i / rows));
        EXPECT_EQ(expected, rec.Positions) << c.From << ".." << c.To << " threads " << c.Threads;
        EXPECT_EQ(6, rec.CancelCalls) << "rows 0, 50 and 100 of each stage";
    }
    // From 0 to 100: 0..49 from the first stage, 50..99 from the second.
    Recorder rec;
    // Cancel may be null; the render then runs to its end.
    ProgressRange p = {0, 100, &rec, Recorder::Progress, nullptr};
    Kro0Release(Render(img, NeutralSettings(40, 100), &p));
    ASSERT_EQ(200u, rec.Positions.size());
    EXPECT_EQ(0, rec.Positions.front());
    EXPECT_EQ(49, rec.Positions[99]);
    EXPECT_EQ(50, rec.Positions[100]);
    EXPECT_EQ(99, rec.Positions.back());
}

TEST(ProgressTest, CancelGivesNullAndLeaksNothing) {
    WorkImage img(60, 124, [](int32_t x, int32_t y, int16_t* p) { p[0] = p[1] = p[2] = (int16_t)(x + y); });
    // Reports is the number of rows announced before the cancel. The poll at row 50 comes before
    // that row's own report, which leaves rows 0 to 49, or 50 reports; poll 4 is row 50 of the
    // second stage, so 120 + 50 = 170.
    struct Case { int CancelAt; size_t Reports; int Threads; };
    // Cancel polls come at rows 0, 50, 100 of each stage (3 per stage here).
    const Case cases[] = {{0, 0, 1}, {0, 0, 8}, {1, 50, 1}, {1, 50, 8}, {3, 120, 4}, {4, 170, 8}};
    for (const Case& c : cases) {
        ThreadCount tc(c.Threads);
        LiveCounts before;
        Recorder rec;
        rec.CancelAt = c.CancelAt;
        ProgressRange p = {0, 1000, &rec, Recorder::Progress, Recorder::Cancel};
        EXPECT_EQ(0u, Render(img, NeutralSettings(56, 120), &p)) << c.CancelAt;
        // No further poll may follow the one that answered yes, with several threads too.
        EXPECT_EQ(c.CancelAt + 1, rec.CancelCalls);
        EXPECT_EQ(c.Reports, rec.Positions.size()) << c.CancelAt;
        before.ExpectSame("cancel");
    }
}

// ---- Threads ----

TEST(ThreadsTest, OutputBytesDoNotDependOnTheThreadCount) {
    std::mt19937 rng(21);
    const int32_t w = 203, h = 157;
    WorkImage img(w, h, [&](int32_t x, int32_t y, int16_t* p) {
        // Cells of 17 by 13 pixels alternate between dark and bright with noise on top, giving
        // strong edges for the resampling and sharpening to work on.
        int base = ((x / 17 + y / 13) & 1) ? 3500 : 300;
        for (int c = 0; c < 3; c++) p[c] = (int16_t)(base + (int)(rng() % 400) + c * 100);
    });
    struct Case { int32_t SW, SH, Rotation, Bits; };
    const Case cases[] = {{w, h, 0, 24}, {h, w, 90, 24}, {w - 4, h - 4, 180, 48}, {150, 99, 270, 48}, {57, 41, 0, 24}};
    for (const Case& c : cases) {
        ProcessSettings s = NeutralSettings(c.SW, c.SH, c.Bits);
        s.Rotation = c.Rotation;
        // No slider is left at neutral, so every adjustment takes part in the comparison.
        s.Exposure = 0.3; s.Contrast = 0.5; s.Highlight = -0.4; s.Blackness = 0.2;
        s.Saturation = 0.7; s.Sharpness = 1.0; s.GainR = 1.1; s.GainB = 0.9;
        std::vector<uint8_t> reference;
        // One thread has to come first, because its output is the reference for the others.
        for (int32_t threads : {1, 2, 5, 15}) {
            ThreadCount tc(threads);
            KROOBJ r = Render(img, s);
            ASSERT_TRUE(r);
            RasterPixels px = TakeRaster(r);
            if (threads == 1)
                reference = px.Bytes;
            else
                EXPECT_EQ(reference, px.Bytes) << "threads " << threads << " rotation " << c.Rotation;
        }
    }
}

}  // namespace
