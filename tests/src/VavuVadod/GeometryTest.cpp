// Crop, scale and rotate, the detail plane, and their exactness.
#include <math.h>
#include <string.h>
#include <memory>
#include <string>
#include <random>
#include "CropSizeRotate.h"
#include "FException.h"
#include "FGlobalLUTs.h"
#include "ProcTestUtil.h"

namespace {

// Checks the crop, scale and rotate stage, the single-pixel interpolation and the detail plane
// against slow references worked out from the same source pixels. RunWalk wraps plain vectors as
// images, runs the stage and hands back its colour and luma output. Expected linear samples go
// through the same forward table as the output, so most comparisons are exact. The references
// repeat the fixed-point steps and rounding of the real loops; a change to either side's
// arithmetic shows up as a mismatch.
const FLUT* Forward() { return FGlobalLUTsClass::Instance().GetForwardLUT(); }

struct Geometry {
    std::vector<int16_t> Work, Luma;
    int32_t W = 0, H = 0;
    double Answer = 0;
};

// Runs the sampling walk of the first stage over a whole scaled picture.
Geometry RunWalk(const std::vector<int16_t>& src, int32_t w, int32_t h, int32_t SW, int32_t SH,
                 int32_t rotation, FRect32 win = {0, 0, 0, 0}) {
    // A zero Right selects the whole scaled picture. SW and SH are sizes after the turn, so
    // callers swap them for 90 and 270 degrees.
    if (win.Right == 0) {
        win.Right = SW;
        win.Bottom = SH;
    }
    Geometry g;
    g.W = win.Right - win.Left;
    g.H = win.Bottom - win.Top;
    // Both buffers get their final size before the wrappers take their pointers; resizing them
    // later would leave those pointers dangling.
    g.Work.assign((size_t)g.W * g.H * 3, 0);
    g.Luma.assign((size_t)g.W * g.H, 0);
    FImageRGB16 in((void*)src.data(), w, h, w * 6);
    FImageRGB16 out(g.Work.data(), g.W, g.H, g.W * 6);
    FImageGray16 luma(g.Luma.data(), g.W, g.H, g.W * 2);
    // The rectangle leaves a border of two pixels, because the 4 x 4 taps reach one pixel before
    // and two pixels after the sampled one.
    FRect32 sr = {2, 2, w - 2, h - 2};
    g.Answer = CropSizeRotateMore(in, sr, w, h, SW, SH, win, rotation, Forward(), &out, &luma, nullptr);
    return g;
}

// The upper limit is inclusive. The distribution's values may differ between standard libraries,
// which does no harm here because the expected results are computed from the same image.
std::vector<int16_t> RandomImage(int32_t w, int32_t h, uint32_t seed, int lo = 0, int hi = 4096) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<int16_t> v((size_t)w * h * 3);
    for (int16_t& x : v)
        x = (int16_t)d(rng);
    return v;
}

// Works on linear samples, before the table is applied. The weights add up to 16383, not 16384,
// and 8192 rounds: three samples of 4096 give 67112960 >> 14 = 4096. Even samples of 61439 stay
// within 32 bits.
template <class T>
int16_t LumaOf(const T* p) {
    return Forward()->Signed((uint16_t)((9011 * p[1] + 5734 * p[0] + 1638 * p[2] + 8192) >> 14));
}

// The forward table's entry for a sample (its 16-bit pattern is the index).
int16_t Encoded(int32_t sample) { return Forward()->Signed((uint16_t)sample); }

TEST(GeometryTest, IdentityIsAStraightCopyOfTheSourceRectangle) {
    const int32_t w = 13, h = 9;
    // The range starts below zero so that negative samples, whose bit patterns index the upper end
    // of the table, are copied too.
    std::vector<int16_t> src = RandomImage(w, h, 1, -500, 20000);
    Geometry g = RunWalk(src, w, h, w - 4, h - 4, 0);
    EXPECT_EQ(1.0, g.Answer);
    for (int32_t y = 0; y < g.H; y++)
        for (int32_t x = 0; x < g.W; x++) {
            // The offsets of 2 lead from the output back to the source rectangle inside its
            // border.
            const int16_t* s = &src[((size_t)(y + 2) * w + x + 2) * 3];
            const int16_t* o = &g.Work[((size_t)y * g.W + x) * 3];
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(Forward()->Signed(s[c]), o[c]) << x << "," << y;
            ASSERT_EQ(LumaOf(s), g.Luma[(size_t)y * g.W + x]);
        }
}

// Source pixel (in the source rectangle) that a clockwise turn puts at (c, r).
void TurnedSource(int32_t rotation, int32_t RW, int32_t RH, int32_t c, int32_t r, int32_t* x, int32_t* y) {
    // Whole turns drop out, so 450 acts as 90. With RH = 4, a turn by 90 fills output (0, 0) from
    // source (0, 3), the bottom left corner.
    switch (rotation % 360) {
    case 0: *x = c; *y = r; break;
    case 90: *x = r; *y = RH - 1 - c; break;
    case 180: *x = RW - 1 - c; *y = RH - 1 - r; break;
    default: *x = RW - 1 - r; *y = c; break;
    }
}

TEST(GeometryTest, RotationOnTheIdentityPathTurnsTheRectangleClockwise) {
    const int32_t w = 11, h = 8, RW = w - 4, RH = h - 4;
    std::vector<int16_t> src = RandomImage(w, h, 2);
    for (int32_t rotation : {0, 90, 180, 270, 450, 720}) {
        // A quarter turn swaps the sides: the 7 x 4 rectangle comes out 4 wide and 7 high.
        const bool turned = (rotation % 180) != 0;
        Geometry g = RunWalk(src, w, h, turned ? RH : RW, turned ? RW : RH, rotation);
        ASSERT_EQ(1.0, g.Answer) << rotation;
        for (int32_t r = 0; r < g.H; r++)
            for (int32_t c = 0; c < g.W; c++) {
                int32_t x, y;
                TurnedSource(rotation, RW, RH, c, r, &x, &y);
                const int16_t* s = &src[((size_t)(y + 2) * w + x + 2) * 3];
                for (int ch = 0; ch < 3; ch++)
                    ASSERT_EQ(Forward()->Signed(s[ch]), g.Work[((size_t)r * g.W + c) * 3 + ch])
                        << "rotation " << rotation << " at " << c << "," << r;
            }
    }
}

TEST(GeometryTest, NinetyDegreesReadsTheLeftColumnFromTheBottomUp) {
    const int32_t w = 9, h = 7;
    std::vector<int16_t> src(w * h * 3);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            src[(y * w + x) * 3] = (int16_t)(100 * x + y);
    // Each first channel encodes its position as 100 * x + y. The top output row must therefore
    // read 204, 203, 202: column 2 of the source, from row 4 up to row 2.
    Geometry g = RunWalk(src, w, h, h - 4, w - 4, 90);
    for (int32_t c = 0; c < g.W; c++)
        EXPECT_EQ(Forward()->Signed(100 * 2 + (h - 3 - c)), g.Work[c * 3]) << c;
}

TEST(GeometryTest, BadRotationsThrow) {
    std::vector<int16_t> src(12 * 12 * 3, 100);
    struct Case { int32_t Rotation; const char* Message; };
    const Case cases[] = {
        {-90, "CropSizeRotateMore: rotation is not multiple of 90 degrees."},
        {45, "CropSizeRotateMore: rotation is not multiple of 90 degrees."},
        {-76, "CropSizeRotateMore: rotation not 0,90,180, or 270"},
    };
    for (const Case& c : cases) {
        try {
            RunWalk(src, 12, 12, 8, 8, c.Rotation);
            // Reached only when RunWalk returns normally; an exception of an unrelated type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << c.Rotation;
        } catch (const FExceptionPixelProc2& e) {
            EXPECT_STREQ(c.Message, e.GetMessage());
        }
    }
}

struct ScaleCase { int32_t W, H, SW, SH; };

TEST(GeometryTest, ConstantImageStaysConstantAfterScaling) {
    const ScaleCase cases[] = {{40, 30, 15, 11}, {40, 30, 70, 52}, {40, 30, 20, 40}, {40, 30, 37, 26},
                               {64, 48, 64, 48}, {30, 40, 9, 90}, {12, 12, 100, 100}};
    for (int16_t v : {0, 1000, 2048, 4096}) {
        for (const ScaleCase& c : cases) {
            std::vector<int16_t> src((size_t)c.W * c.H * 3);
            // The three channels differ, so a mix-up between them cannot pass unnoticed.
            for (size_t i = 0; i < src.size(); i += 3) {
                src[i] = v;
                src[i + 1] = (int16_t)(v / 2);
                src[i + 2] = (int16_t)(v / 3);
            }
            Geometry g = RunWalk(src, c.W, c.H, c.SW, c.SH, 0);
            // The answer is the horizontal ratio over the full source width, not the rectangle's:
            // 15 / 40 = 0.375. The height has no part in it.
            EXPECT_NEAR((double)c.SW / c.W, g.Answer, 1e-12);
            for (size_t i = 0; i < g.Work.size(); i += 3) {
                const int16_t want[3] = {v, (int16_t)(v / 2), (int16_t)(v / 3)};
                for (int ch = 0; ch < 3; ch++) {
                    int16_t o = g.Work[i + ch];
                    // One linear step of tolerance either way, since weights that add up to 65535
                    // turn 4096 into 4095. The bounds rely on the table not falling between
                    // neighbouring samples.
                    ASSERT_GE(o, Forward()->Signed(want[ch] - 1)) << v << " " << c.SW << "x" << c.SH;
                    ASSERT_LE(o, Forward()->Signed(want[ch] + 1)) << v << " " << c.SW << "x" << c.SH;
                }
            }
        }
    }
}

// The range of samples whose 16-bit patterns the forward table covers.
const int32_t kLowest = -4096, kHighest = 61439;

// Reference of one scaled output pixel: the 4 x 4 sums in 64 bits (unheld).
void ReferenceSum(const std::vector<int16_t>& src, int32_t w, int32_t h, const FResampleKernel& k, int64_t X,
                  int64_t Y, int64_t out[3]) {
    // Positions have 16 fraction bits; the shift keeps sixteenths of a pixel. 2.5 pixels is
    // 163840, which gives 40: pixel 40 >> 4 = 2 and phase 40 & 15 = 8.
    const int64_t x16 = X >> 12, y16 = Y >> 12;
    // Only pixels 2 to w - 3 are sampled, so the taps read columns 1 to w - 1 at most, and rows
    // likewise. Any other position yields the fixed 8000, 0, 0 without touching the source.
    if (!(X > 0x1FFFF && Y > 0x1FFFF && x16 < 16 * w - 32 && y16 < 16 * h - 32)) {
        out[0] = 8000; out[1] = 0; out[2] = 0;
        return;
    }
    for (int c = 0; c < 3; c++) {
        // One product of 32767 and 65536 barely fits 32 bits, and sixteen are added, hence the
        // wide sum. The shift afterwards rounds down, also for negative sums.
        int64_t sum = 0;
        for (int r = 0; r < 4; r++)
            for (int m = 0; m < 4; m++)
                sum += (int64_t)src[(((y16 >> 4) - 1 + r) * w + (x16 >> 4) - 1 + m) * 3 + c] *
                       k.Weight[y16 & 15][x16 & 15][r][m];
        out[c] = sum >> 16;
    }
}

// The same held to the forward table's range.
void ReferenceSample(const std::vector<int16_t>& src, int32_t w, int32_t h, const FResampleKernel& k, int64_t X,
                     int64_t Y, int32_t out[3]) {
    // The limits are neighbours as bit patterns: 61439 is 0xEFFF and -4096 is 0xF000. A sum past
    // either end would otherwise wrap from the brightest entries to the darkest or back.
    int64_t sum[3];
    ReferenceSum(src, w, h, k, X, Y, sum);
    for (int c = 0; c < 3; c++)
        out[c] = (int32_t)std::max<int64_t>(kLowest, std::min<int64_t>(kHighest, sum[c]));
}

TEST(GeometryTest, ScaledSamplesAreExactEvenForExtremeValues) {
    // Hard edges between extreme values overshoot past 16 bits; the samples
    // are held at the ends of the forward table's range, never wrapped.
    const int32_t w = 37, h = 29, SW = 55, SH = 40;
    struct Case { int Lo, Hi; uint32_t Seed; };
    const Case cases[] = {{0, 4096, 3}, {-32768, 32767, 4}, {30000, 32767, 5}};
    for (const Case& cs : cases) {
        std::vector<int16_t> src = RandomImage(w, h, cs.Seed, cs.Lo, cs.Hi);
        // i / 3 counts pixels through the whole image. As the width of 37 is odd, each row starts
        // on the other value, so neighbours differ vertically as well.
        if (cs.Seed == 4)
            for (size_t i = 0; i < src.size(); i++)
                src[i] = ((i / 3) % 2) ? 32767 : -32768;   // alternating columns
        Geometry g = RunWalk(src, w, h, SW, SH, 0);
        // The divisor is one less than the rectangle's width of 33: 55 / 32 gives a step of 38130
        // after truncation. The last column then lies at about 33.9, still below the limit of w -
        // 2 = 35.
        const double sx = (double)SW / (w - 5), sy = (double)SH / (h - 5);
        std::unique_ptr<FResampleKernel> k(CreateResampleKernel(sx, sy));
        const int64_t stepX = (int64_t)(65536.0 / sx), stepY = (int64_t)(65536.0 / sy);
        for (int32_t r = 0; r < SH; r++)
            for (int32_t c = 0; c < SW; c++) {
                int32_t s[3];
                ReferenceSample(src, w, h, *k, 2 * 65536 + 0x8000 + c * stepX, 2 * 65536 + 0x8000 + r * stepY, s);
                for (int ch = 0; ch < 3; ch++)
                    ASSERT_EQ(Encoded(s[ch]), g.Work[((size_t)r * SW + c) * 3 + ch])
                        << "seed " << cs.Seed << " at " << c << "," << r;
                // Luma comes from the held linear samples, not from the encoded output.
                ASSERT_EQ(LumaOf(s), g.Luma[(size_t)r * SW + c]);
            }
    }
}

// Overshoot at sharp edges keeps its value wherever the forward table has an
// entry for it: up to 61439 above (past the signed 16-bit range), down to
// -4096 below, and is held at those ends beyond them. Upright and turned
// walks, the 32-bit fast sums (moderate values) and the exact wide sums
// (values near the ends of 16 bits), on one thread and on several.
TEST(GeometryTest, OvershootKeepsItsValueWithinTheForwardTable) {
    const int32_t w = 41, h = 33, SW = 97, SH = 75;
    struct Case {
        const char* Name;
        int16_t Dark, Bright;   // the two sides of every edge
        bool Above, Below;      // samples beyond 32767 / below -4096 expected
    };
    const Case cases[] = {
        {"near-white blocks on black", 0, 32000, true, true},   // ringing below black too
        {"near-white blocks on deep negatives", -32768, 32767, true, true},
        {"negative blocks on grey (fast sums)", -9000, 3000, false, true},
    };
    for (const Case& cs : cases) {
        // Blocks of 3 x 2 pixels: edges in both directions, every phase crossing them.
        std::vector<int16_t> src((size_t)w * h * 3);
        // Adding c flips the pattern for the middle channel, so bright and dark edges occur at the
        // same place in different channels.
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                for (int c = 0; c < 3; c++)
                    src[((size_t)y * w + x) * 3 + c] = (((x / 3) + (y / 2) + c) & 1) ? cs.Bright : cs.Dark;
        // The scales belong to the source axes and stay the same for the turned walk; only the
        // output size passed to RunWalk is swapped.
        const double sx = (double)SW / (w - 5), sy = (double)SH / (h - 5);
        std::unique_ptr<FResampleKernel> k(CreateResampleKernel(sx, sy));
        const int64_t stepX = (int64_t)(65536.0 / sx), stepY = (int64_t)(65536.0 / sy);
        for (int32_t threads : {1, 4})
            for (int32_t rotation : {0, 90}) {
                ThreadCount tc(threads);
                const bool turned = rotation == 90;
                Geometry g = RunWalk(src, w, h, turned ? SH : SW, turned ? SW : SH, rotation);
                // Counted anew for each thread count and rotation, so that a run without any
                // overshoot cannot pass for a case that expects it.
                int above = 0, below = 0;
                for (int32_t r = 0; r < g.H; r++)
                    for (int32_t c = 0; c < g.W; c++) {
                        // Source position of output pixel (c, r): upright, or turned clockwise.
                        const int64_t X = 2 * 65536 + 0x8000 + (turned ? r : c) * stepX;
                        // The turned walk starts at height 29.5 and moves up by 24466 per column.
                        // The last column, 74, lands at 122828, below 0x20000, so there
                        // ReferenceSum gives its fixed 8000, 0, 0.
                        const int64_t Y = turned ? (int64_t)(h - 2) * 65536 - 0x8000 - 65536 - c * stepY
                                                 : 2 * 65536 + 0x8000 + r * stepY;
                        const int16_t* o = &g.Work[((size_t)r * g.W + c) * 3];
                        int64_t sum[3];
                        // The unheld sum tells whether this sample overshoots; the held one below
                        // gives the value to expect.
                        ReferenceSum(src, w, h, *k, X, Y, sum);
                        int32_t s[3];
                        ReferenceSample(src, w, h, *k, X, Y, s);
                        const std::string at = std::string(cs.Name) + ", rotation " + std::to_string(rotation) +
                                               ", threads " + std::to_string(threads) + " at " + std::to_string(c) +
                                               "," + std::to_string(r);
                        for (int ch = 0; ch < 3; ch++) {
                            if (sum[ch] > 32767) {
                                above++;
                                // Brighter than a sample held at 32767 would be.
                                ASSERT_GT(o[ch], Encoded(32767)) << at;
                            }
                            if (sum[ch] < kLowest) {
                                below++;
                                ASSERT_EQ(0, o[ch]) << at;   // the table's lowest entry, not a wrapped bright one
                            }
                            ASSERT_EQ(Encoded(s[ch]), o[ch]) << at;
                        }
                        ASSERT_EQ(LumaOf(s), g.Luma[(size_t)r * g.W + c]) << at;
                    }
                EXPECT_EQ(cs.Above, above > 0) << cs.Name;
                EXPECT_EQ(cs.Below, below > 0) << cs.Name;
            }
    }
}

// The exact sums are held to the table's range at both ends and kept inside it.
TEST(GeometryTest, InterpolatePixelHoldsItsSumsToTheForwardTable) {
    const int32_t w = 8, h = 8;
    std::vector<int16_t> src((size_t)w * h * 3, 0);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int16_t* p = &src[((size_t)y * w + x) * 3];
            p[0] = 32767;
            p[1] = 30000;
            p[2] = -3000;
        }
    FImageRGB16 img(src.data(), w, h, w * 6);
    struct Case {
        int32_t Weight;          // on one tap of phase (0, 0), 65536 = 1.0
        int32_t Want[3];
    };
    // Every pixel is the same, so one tap simply scales it. Weight 98304 makes 32767 into 49150.5,
    // cut to 49150, and -3000 into -4500, held at -4096.
    const Case cases[] = {
        {65536, {32767, 30000, -3000}},
        {98304, {49150, 45000, -4096}},          // 1.5: kept past 16 bits, held below -4096
        {131072, {61439, 60000, -4096}},         // 2.0: held at 61439 above
        {-65536, {-4096, -4096, 3000}},          // negative sums held at -4096
    };
    for (const Case& c : cases) {
        std::unique_ptr<FResampleKernel> k(new FResampleKernel());
        // All other taps must be zero, or they would add to the sum under test.
        memset(k.get(), 0, sizeof *k);
        // Taps start one row and one column before the pixel, so [1][1] is the pixel itself.
        k->Weight[0][0][1][1] = c.Weight;
        int32_t out[3] = {0, 0, 0};
        // Positions are in sixteenths: 16 * 3 is pixel 3 at phase 0, far enough inside for all 4 x
        // 4 taps.
        InterpolatePixel(img, 16 * 3, 16 * 3, *k, out);
        for (int ch = 0; ch < 3; ch++)
            EXPECT_EQ(c.Want[ch], out[ch]) << "weight " << c.Weight << " channel " << ch;
    }
}

// Plain two-pass reference of the detail plane.
std::vector<int16_t> ReferenceDetail(const std::vector<int16_t>& P, int32_t W, int32_t H, double s) {
    // A scale of 1 gives b = 0.25, c = 256, d = 1024 and e = 1536. Taking e as the remainder keeps
    // 2 * c + 2 * d + e at 4096, so flat areas cancel to zero. From scale 2 upwards b stays at 0.5
    // and d is 0.
    double b = std::min(s / 4, 0.5);
    int c = (int)(4096 * b * b + 0.5), d = (int)(8192 * (b - 2 * b * b) + 0.5), e = 2 * (2048 - d - c);
    // Coordinates are clamped, which repeats the edge pixels and lets planes smaller than the five
    // taps work, down to 1 x 1.
    auto at = [&](int x, int y) { return (int)P[(size_t)std::min(std::max(y, 0), H - 1) * W + std::min(std::max(x, 0), W - 1)]; };
    std::vector<int> V((size_t)W * H);
    // Each pass rounds to whole numbers on its own, so the vertical pass has to come first for the
    // results to match exactly.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            V[(size_t)y * W + x] = (d * (at(x, y - 1) + at(x, y + 1)) + c * (at(x, y - 2) + at(x, y + 2)) + e * at(x, y) + 2048) >> 12;
    auto v = [&](int x, int y) { return V[(size_t)y * W + std::min(std::max(x, 0), W - 1)]; };
    // The result goes to a copy, so P remains the unfiltered input throughout.
    std::vector<int16_t> out(P);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            out[(size_t)y * W + x] = (int16_t)(P[(size_t)y * W + x] -
                ((d * (v(x - 1, y) + v(x + 1, y)) + c * (v(x - 2, y) + v(x + 2, y)) + e * v(x, y) + 2048) >> 12));
    return out;
}

TEST(DetailPlaneTest, MatchesTheTwoPassFilterForAnySizeAndThreadCount) {
    struct Case { int32_t W, H; double Scale; };
    const Case cases[] = {{1, 1, 1.0}, {1, 7, 1.0}, {2, 3, 0.5}, {3, 2, 2.0}, {5, 5, 1.0}, {64, 97, 1.0},
                          {33, 300, 0.25}, {300, 65, 4.0}, {17, 1000, 1.3},
                          {45, 20, -1.0}};   // a negative inner tap: the wide form of the rows
    for (int32_t threads : {1, 3, 8}) {
        ThreadCount tc(threads);
        for (const Case& k : cases) {
            std::vector<int16_t> P = RandomImage(k.W, k.H, k.W * 7 + k.H, 0, 10000);
            // RandomImage makes three samples per pixel; a single plane needs only the first
            // third.
            P.resize((size_t)k.W * k.H);
            // Computed before MakeDetailPlane runs, because that call overwrites P in place.
            std::vector<int16_t> expected = ReferenceDetail(P, k.W, k.H, k.Scale);
            FImageGray16 plane(P.data(), k.W, k.H, k.W * 2);
            MakeDetailPlane(&plane, k.Scale);
            ASSERT_EQ(expected, P) << k.W << "x" << k.H << " threads " << threads;
        }
    }
}

TEST(DetailPlaneTest, TapsOfScaleOne) {
    // An impulse shows the five taps 256, 1024, 1536, 1024, 256 (sum 4096) in each direction.
    std::vector<int16_t> P(9 * 9, 0);
    // An impulse of 4096 cancels the shift by 12, so the vertical pass yields the taps themselves.
    // At the centre the blur is 1536 * 1536 >> 12 = 576, which leaves 3520; at (2, 2) the result
    // is -16.
    P[4 * 9 + 4] = 4096;
    FImageGray16 plane(P.data(), 9, 9, 18);
    MakeDetailPlane(&plane, 1.0);
    const int taps[5] = {256, 1024, 1536, 1024, 256};
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++) {
            // The taps cover 2 to 6 in both directions, clear of the border, so edge clamping has
            // no influence here.
            int ty = (y >= 2 && y <= 6) ? taps[y - 2] : 0, tx = (x >= 2 && x <= 6) ? taps[x - 2] : 0;
            int V = (ty * 4096 + 2048) >> 12;   // vertical pass of the impulse column
            int blur = (tx * V + 2048) >> 12;
            EXPECT_EQ((x == 4 && y == 4 ? 4096 : 0) - blur, P[y * 9 + x]) << x << "," << y;
        }
}

}  // namespace
