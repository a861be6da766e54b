/*
 * Checks raster objects through KroCall operations: bounds, depth, pixel transfer and conversion,
 * resampling, rotation, walking and copying. Pixels move through a descriptor that places a
 * caller's buffer as a rectangle in raster coordinates, with its own depth and stride, and the
 * raster clips and converts on the way. Requests travel as addresses cast to integers, so the
 * structs must stay alive during the call. Operations that make a raster return a new handle that
 * the test releases, and the fixture compares object and pixel block counts to find leaks.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <atomic>
#include <thread>
#include <vector>

#include "KroCore.h"

namespace {

class Raster : public ::testing::Test {
protected:
    void SetUp() override {
        // Initialisation comes before the two baselines, so anything it allocates is not taken for
        // a leak of the test.
        ASSERT_EQ(Kro0InitImage(), 1);
        live_ = Kro0LiveObjectCount();
        blocks_ = kroHeapCount(0);
    }
    void TearDown() override {
        EXPECT_EQ(Kro0LiveObjectCount(), live_) << "objects leaked";
        EXPECT_EQ(kroHeapCount(0), blocks_) << "pixel blocks leaked";
    }
    int32_t live_ = 0, blocks_ = 0;
};

// Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns a handle.
KROOBJ MakeRaster(int l, int t, int r, int b, int bits) {
    KROOBJ o = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect rc = {l, t, r, b};
    EXPECT_EQ(KroCall(o, KRO_RASTER_SET_BOUNDS, (intptr_t)&rc), 1);
    EXPECT_EQ(KroCall(o, KRO_RASTER_SET_BIT_DEPTH, bits), 1);
    return o;
}

// Right and bottom are exclusive, so 10, 20, 14, 23 describes 4 x 3 pixels. Stride counts bytes
// from one row to the next and is negative for bottom-up buffers.
PixelBufferDesc Desc(int kind, void* p, int l, int t, int r, int b, int bits, int stride) {
    PixelBufferDesc d;
    d.Kind = kind;
    d.Pixels = p;
    d.Left = l;
    d.Top = t;
    d.Right = r;
    d.Bottom = b;
    d.BitsPerPixel = bits;
    d.Stride = stride;
    return d;
}

// A 24-bit pixel of a raster (any depth) read back as B, G, R.
void Pixel24(KROOBJ o, int x, int y, uint8_t out[3]) {
    // A window of one pixel in raster coordinates, not relative to the top left of the bounds. A
    // failed read leaves only this helper, so the caller goes on with an unset array.
    PixelBufferDesc d = Desc(1, out, x, y, x + 1, y + 1, 24, 3);
    ASSERT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&d), 1);
}

TEST_F(Raster, NewRasterDefaults) {
    KROOBJ o = Kro0CreateObj(KRO_CLASS_RASTER);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(KroCall(o, KRO_RASTER_GET_BIT_DEPTH), 24);
    // Starts with a width of 2, so a width of 0 afterwards shows that the call really filled the
    // rectangle.
    KroRect rc = {1, 2, 3, 4};
    EXPECT_EQ(KroCall(o, KRO_RASTER_GET_BOUNDS, (intptr_t)&rc), 1);
    EXPECT_EQ(rc.Right - rc.Left, 0);
    EXPECT_TRUE(Kro0IsKindOf(o, KRO_CLASS_OBJECT));
    for (int bad : {0, 1, 12, 64, -24}) EXPECT_EQ(KroCall(o, KRO_RASTER_SET_BIT_DEPTH, bad), 0) << bad;
    KroRect inverted = {10, 10, 5, 5};
    EXPECT_EQ(KroCall(o, KRO_RASTER_SET_BOUNDS, (intptr_t)&inverted), 0);
    // At 24 bits this would need 30,000,000,000 bytes, more than 32-bit arithmetic can hold, so
    // the size check must not wrap round to a small number.
    KroRect huge = {0, 0, 100000, 100000};
    EXPECT_EQ(KroCall(o, KRO_RASTER_SET_BOUNDS, (intptr_t)&huge), 0) << "far too large fails cleanly";
    EXPECT_EQ(KroCall(o, KRO_RASTER_SET_BOUNDS, 0), 0);
    Kro0Release(o);
}

TEST_F(Raster, RoundTripAtEveryDepth) {
    // Thirteen pixels give rows of 13, 26, 39, 52 and 78 bytes, so each depth except 32 needs
    // padding to reach a multiple of four.
    const int W = 13, H = 7;
    for (int bits : {8, 16, 24, 32, 48}) {
        const int bpp = bits / 8, row = W * bpp;
        KROOBJ o = MakeRaster(0, 0, W, H, bits);
        std::vector<uint8_t> src(row * H);
        // Steps of 7 modulo 256 repeat only after 256 bytes, so a shifted byte or a swapped row
        // shows up.
        for (size_t i = 0; i < src.size(); i++) src[i] = (uint8_t)(i * 7 + bits);
        PixelBufferDesc w = Desc(1, src.data(), 0, 0, W, H, bits, row);
        ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1) << bits;
        // Filled with a marker so that bytes the read never reached do not pass for data.
        std::vector<uint8_t> back(row * H, 0xEE);
        PixelBufferDesc r = Desc(1, back.data(), 0, 0, W, H, bits, row);
        ASSERT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&r), 1) << bits;
        EXPECT_EQ(back, src) << bits;

        // kind 2 bottom-up: padded rows, Pixels at the last row, negative stride
        const int padded = (row + 3) & ~3;
        std::vector<uint8_t> dib(padded * H, 0);
        // At 24 bits a row is 39 bytes, padded to 40, and the start is 40 * 6 = 240. Row 0 lands
        // there, and each further row lies 40 bytes lower until row 6 reaches offset 0.
        PixelBufferDesc r2 = Desc(2, dib.data() + padded * (H - 1), 0, 0, W, H, bits, -padded);
        ASSERT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&r2), 1) << bits;
        for (int y = 0; y < H; y++)
            ASSERT_EQ(memcmp(&dib[padded * (H - 1 - y)], &src[row * y], row), 0) << bits << " row " << y;
        // and written back the same way into a fresh raster
        KROOBJ o2 = MakeRaster(0, 0, W, H, bits);
        PixelBufferDesc w2 = Desc(2, dib.data() + padded * (H - 1), 0, 0, W, H, bits, -padded);
        ASSERT_EQ(KroCall(o2, KRO_RASTER_WRITE, (intptr_t)&w2), 1);
        // The descriptor r still points at this buffer, which holds the right answer from the
        // first read; without clearing it the next comparison could pass on old data.
        std::fill(back.begin(), back.end(), 0);
        ASSERT_EQ(KroCall(o2, KRO_RASTER_READ, (intptr_t)&r), 1);
        EXPECT_EQ(back, src) << bits;
        Kro0Release(o2);
        Kro0Release(o);
    }
}

TEST_F(Raster, BadTransfersAreRefused) {
    KROOBJ o = MakeRaster(0, 0, 4, 4, 24);
    uint8_t buf[64] = {0};
    // Each entry differs from a valid 2 x 2 transfer with stride 6 in one respect, so a refusal
    // can be traced to that field. A stride of 3 is too short for two pixels of 3 bytes.
    const PixelBufferDesc bad[] = {
        Desc(0, buf, 0, 0, 2, 2, 24, 6),    // unknown kind
        Desc(1, nullptr, 0, 0, 2, 2, 24, 6),
        Desc(1, buf, 0, 0, 2, 2, 12, 6),    // bit depth
        Desc(1, buf, 2, 0, 0, 2, 24, 6),    // inverted
        Desc(1, buf, 0, 0, 2, 2, 24, -6),   // kind 1 is top-down
        Desc(1, buf, 0, 0, 2, 2, 24, 3),    // rows overlap
    };
    for (const auto& d : bad) {
        EXPECT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&d), 0);
        EXPECT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&d), 0);
    }
    EXPECT_EQ(KroCall(o, KRO_RASTER_WRITE, 0), 0);
    // stride 0 means packed rows
    uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    PixelBufferDesc packed = Desc(1, px, 0, 0, 2, 2, 24, 0);
    EXPECT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&packed), 1);
    uint8_t p[3];
    // With packed rows of 6 bytes, pixel 1, 1 starts at byte 6 + 3 = 9, which holds 10.
    Pixel24(o, 1, 1, p);
    EXPECT_EQ(p[0], 10);
    Kro0Release(o);
}

TEST_F(Raster, TransfersAreClippedToTheBounds) {
    // raster at {10, 20, 14, 23}: 4 x 3, grey
    KROOBJ o = MakeRaster(10, 20, 14, 23, 8);
    // a 6 x 5 write starting left of and above the raster
    std::vector<uint8_t> src(6 * 5);
    // Every source pixel gets its own value, so an offset error in either direction is visible.
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 6; x++) src[y * 6 + x] = (uint8_t)(10 * y + x + 1);
    // The buffer starts 2 pixels left of the raster and 1 above it, so the first raster pixel
    // comes from src[1 * 6 + 2], which is 10 + 2 + 1 = 13.
    PixelBufferDesc w = Desc(1, src.data(), 8, 19, 14, 24, 8, 6);
    ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1);
    uint8_t all[12];
    PixelBufferDesc r = Desc(1, all, 10, 20, 14, 23, 8, 4);
    ASSERT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&r), 1);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(all[y * 4 + x], src[(y + 1) * 6 + (x + 2)]) << x << "," << y;
    // a read larger than the raster leaves the outside of the buffer alone
    std::vector<uint8_t> big(8 * 6, 0xAA);
    // The buffer covers 8 x 6 pixels but the raster only 4 x 3, so 12 bytes are written and the
    // other 36 keep their marker.
    PixelBufferDesc rb = Desc(1, big.data(), 8, 18, 16, 24, 8, 8);
    ASSERT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&rb), 1);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) {
            // Turns buffer positions into raster coordinates by adding the descriptor's left and
            // top.
            int rx = x + 8, ry = y + 18;
            bool inside = rx >= 10 && rx < 14 && ry >= 20 && ry < 23;
            uint8_t expect = inside ? all[(ry - 20) * 4 + (rx - 10)] : 0xAA;
            EXPECT_EQ(big[y * 8 + x], expect) << rx << "," << ry;
        }
    // wholly outside: nothing copied, not an error
    uint8_t untouched = 0x55;
    PixelBufferDesc out = Desc(1, &untouched, 0, 0, 1, 1, 8, 1);
    EXPECT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&out), 1);
    EXPECT_EQ(untouched, 0x55);
    // The same rectangle as a write must succeed as well and change nothing.
    EXPECT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&out), 1);
    Kro0Release(o);
}

// Bytes are stored as B, G, R, with a fourth byte at 32 bits and the low byte first in 16-bit
// channels.
struct ConvCase {
    int fromBits;
    std::vector<uint8_t> in;   // one pixel
    int toBits;
    std::vector<uint8_t> out;
};

TEST_F(Raster, DepthConversionValues) {
    // Narrowing keeps the high byte of each channel; widening repeats the byte, as 0x80 * 257 =
    // 0x8080. Going to 32 bits sets the fourth byte to 255, and leaving 32 bits drops it. Colour
    // turns to grey by weights: 0.299 * 255 = 76.2 gives 76 for red, and 0.114 * 255 = 29.1 gives
    // 29 for blue.
    const ConvCase cases[] = {
        {48, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, 24, {0x12, 0x56, 0x9A}},  // high bytes
        {16, {0xFF, 0xAB}, 8, {0xAB}},
        {24, {0x01, 0x80, 0xFF}, 48, {0x01, 0x01, 0x80, 0x80, 0xFF, 0xFF}},  // x 257
        {24, {10, 20, 30}, 32, {10, 20, 30, 255}},
        {32, {10, 20, 30, 40}, 24, {10, 20, 30}},
        {32, {10, 20, 30, 40}, 48, {10, 10, 20, 20, 30, 30}},
        {48, {0, 0x11, 0, 0x22, 0, 0x33}, 32, {0x11, 0x22, 0x33, 255}},
        {8, {77}, 24, {77, 77, 77}},
        {8, {77}, 48, {77, 77, 77, 77, 77, 77}},
        {16, {0x34, 0x12}, 48, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
        {24, {90, 90, 90}, 8, {90}},          // grey stays grey
        {24, {0, 0, 255}, 8, {76}},           // pure red: 0.299
        {24, {255, 0, 0}, 8, {29}},           // pure blue: 0.114
        {48, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 16, {0xFF, 0xFF}},
        {8, {200}, 16, {200, 200}},
    };
    for (const ConvCase& c : cases) {
        KROOBJ o = MakeRaster(0, 0, 1, 1, c.fromBits);
        // A copy, because the descriptor takes a non-const pointer and the table is const.
        std::vector<uint8_t> in = c.in;
        PixelBufferDesc w = Desc(1, in.data(), 0, 0, 1, 1, c.fromBits, (int)in.size());
        ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1);
        // reading into a buffer of another depth converts
        std::vector<uint8_t> got(c.out.size(), 0xEE);
        PixelBufferDesc r = Desc(1, got.data(), 0, 0, 1, 1, c.toBits, (int)got.size());
        ASSERT_EQ(KroCall(o, KRO_RASTER_READ, (intptr_t)&r), 1);
        EXPECT_EQ(got, c.out) << c.fromBits << " -> " << c.toBits;
        // so does writing from one, and converting the raster
        KROOBJ t = MakeRaster(0, 0, 1, 1, c.toBits);
        PixelBufferDesc w2 = Desc(1, in.data(), 0, 0, 1, 1, c.fromBits, (int)in.size());
        ASSERT_EQ(KroCall(t, KRO_RASTER_WRITE, (intptr_t)&w2), 1);
        std::vector<uint8_t> got2(c.out.size(), 0xEE);
        // Reads at the raster's own depth, so the conversion being checked is the one done by the
        // write.
        PixelBufferDesc r2 = Desc(1, got2.data(), 0, 0, 1, 1, c.toBits, (int)got2.size());
        ASSERT_EQ(KroCall(t, KRO_RASTER_READ, (intptr_t)&r2), 1);
        EXPECT_EQ(got2, c.out) << "write " << c.fromBits << " -> " << c.toBits;
        // The target depth is the second argument here; the first stays 0.
        KROOBJ conv = (KROOBJ)KroCall(o, KRO_RASTER_CONVERT, 0, c.toBits);
        ASSERT_NE(conv, 0u);
        EXPECT_EQ(KroCall(conv, KRO_RASTER_GET_BIT_DEPTH), c.toBits);
        std::vector<uint8_t> got3(c.out.size(), 0xEE);
        PixelBufferDesc r3 = Desc(1, got3.data(), 0, 0, 1, 1, c.toBits, (int)got3.size());
        ASSERT_EQ(KroCall(conv, KRO_RASTER_READ, (intptr_t)&r3), 1);
        EXPECT_EQ(got3, c.out) << "convert " << c.fromBits << " -> " << c.toBits;
        Kro0Release(conv);
        Kro0Release(t);
        Kro0Release(o);
    }
}

TEST_F(Raster, ConvertCodeFiveGivesTwentyFourBits) {
    // Bounds away from the origin show whether the converted raster keeps its position.
    KROOBJ o = MakeRaster(3, 4, 8, 6, 48);
    std::vector<uint8_t> src(5 * 2 * 6);
    for (size_t i = 0; i < src.size(); i++) src[i] = (uint8_t)(i * 5);
    PixelBufferDesc w = Desc(1, src.data(), 3, 4, 8, 6, 48, 30);
    ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1);
    // 5 is a code for the target rather than a number of bits, and yields the same depth as asking
    // for 24.
    KROOBJ c = (KROOBJ)KroCall(o, KRO_RASTER_CONVERT, 0, 5);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(KroCall(c, KRO_RASTER_GET_BIT_DEPTH), 24);
    KroRect b;
    KroCall(c, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    EXPECT_EQ(b.Left, 3);
    EXPECT_EQ(b.Top, 4);
    EXPECT_EQ(b.Right, 8);
    EXPECT_EQ(b.Bottom, 6);
    uint8_t p[3];
    Pixel24(c, 4, 5, p);  // pixel 6 of the source: bytes 36..41
    // Channels are stored low byte first, so the high bytes that survive are the odd ones: 37, 39
    // and 41.
    EXPECT_EQ(p[0], src[37]);
    EXPECT_EQ(p[1], src[39]);
    EXPECT_EQ(p[2], src[41]);
    EXPECT_EQ(KroCall(o, KRO_RASTER_GET_BIT_DEPTH), 48) << "the source is unchanged";
    EXPECT_EQ(KroCall(o, KRO_RASTER_CONVERT, 0, 3), 0) << "unknown target";
    Kro0Release(c);
    Kro0Release(o);
}

TEST_F(Raster, SettingBoundsOrDepthClearsThePixels) {
    KROOBJ o = MakeRaster(0, 0, 2, 2, 24);
    uint8_t px[12];
    // Any non-zero value will do, since the test looks for zeros after each change.
    memset(px, 9, sizeof px);
    PixelBufferDesc w = Desc(1, px, 0, 0, 2, 2, 24, 6);
    ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1);
    ASSERT_EQ(KroCall(o, KRO_RASTER_SET_BIT_DEPTH, 48), 1);
    uint8_t p[3];
    Pixel24(o, 1, 1, p);
    EXPECT_EQ(p[0], 0);
    // The first change already cleared the pixels, so they are written again; otherwise the check
    // after the new bounds would prove nothing. The 24-bit buffer is converted to 48 bits on the
    // way in.
    ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1);
    KroRect rc = {0, 0, 3, 3};
    ASSERT_EQ(KroCall(o, KRO_RASTER_SET_BOUNDS, (intptr_t)&rc), 1);
    // This pixel lies inside both the old and the new bounds, so a zero means it was cleared and
    // not just outside the earlier area.
    Pixel24(o, 1, 1, p);
    EXPECT_EQ(p[0], 0);
    Kro0Release(o);
}

// Fills a raster with one colour (bits 24 or 48, given as 8-bit B, G, R).
void Fill(KROOBJ o, int w, int h, int bits, uint8_t b, uint8_t g, uint8_t r) {
    // The buffer is 24-bit whatever the depth of the raster, which converts while writing. Its
    // rectangle starts at 0, 0, so a raster placed elsewhere receives only the part that overlaps.
    std::vector<uint8_t> px(w * h * 3);
    for (int i = 0; i < w * h; i++) {
        px[i * 3] = b;
        px[i * 3 + 1] = g;
        px[i * 3 + 2] = r;
    }
    PixelBufferDesc d = Desc(1, px.data(), 0, 0, w, h, 24, w * 3);
    ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&d), 1);
    (void)bits;
}

// Source size, the two scale factors, the method, and the size expected for the result.
struct ScaleCase { int w, h; double sx, sy; int method; int nw, nh; };

// Equal input pixels must give equal output pixels, so filter weights that do not add up to one,
// or samples taken from outside the image, show as a changed colour.
TEST_F(Raster, ResampleOfAConstantImageStaysConstant) {
    // Result sizes are rounded to the nearest pixel: 97 * 0.37 = 35.89 gives 36 and 33 * 2.7 =
    // 89.1 gives 89. They never fall below 1, as 5 * 0.01 = 0.05 shows.
    const ScaleCase cases[] = {
        {100, 80, 0.5, 0.5, 1, 50, 40},  {100, 80, 2.0, 2.0, 1, 200, 160}, {97, 61, 0.37, 0.37, 1, 36, 23},
        {33, 21, 2.7, 1.3, 1, 89, 27},   {40, 30, 0.5, 0.5, 0, 20, 15},    {5, 5, 0.01, 0.01, 1, 1, 1},
    };
    for (int bits : {24, 48, 8, 32}) {
        for (const ScaleCase& c : cases) {
            KROOBJ o = MakeRaster(0, 0, c.w, c.h, bits);
            Fill(o, c.w, c.h, bits, 10, 128, 251);
            KroResampleRequest req = {c.sx, c.sy, c.method};
            KROOBJ s = (KROOBJ)KroCall(o, KRO_RASTER_RESAMPLE, (intptr_t)&req, 0);
            ASSERT_NE(s, 0u);
            EXPECT_EQ(KroCall(s, KRO_RASTER_GET_BIT_DEPTH), bits);
            KroRect b;
            KroCall(s, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
            EXPECT_EQ(b.Right - b.Left, c.nw) << c.w << " x " << c.sx;
            EXPECT_EQ(b.Bottom - b.Top, c.nh) << c.h << " x " << c.sy;
            std::vector<uint8_t> got(c.nw * c.nh * 3);
            PixelBufferDesc d = Desc(1, got.data(), 0, 0, c.nw, c.nh, 24, c.nw * 3);
            ASSERT_EQ(KroCall(s, KRO_RASTER_READ, (intptr_t)&d), 1);
            // Taken from the source raster rather than fixed at 10, 128, 251, because an 8-bit
            // raster can only hold a grey of that colour.
            uint8_t expect[3];
            Pixel24(o, 0, 0, expect);  // the colour as this depth holds it
            // Mismatches are counted first, so a bad filter gives one message and not one for each
            // of up to 32,000 pixels.
            int wrong = 0;
            for (int i = 0; i < c.nw * c.nh; i++)
                if (memcmp(&got[i * 3], expect, 3) != 0) wrong++;
            EXPECT_EQ(wrong, 0) << bits << " bits, " << c.w << "x" << c.h << " by " << c.sx;
            Kro0Release(s);
            Kro0Release(o);
        }
    }
}

TEST_F(Raster, ResampleAveragesAndInterpolates) {
    // 4 x 1 grey row 0, 100, 200, 40 halved: area averages 50 and 120
    KROOBJ o = MakeRaster(0, 0, 4, 1, 8);
    uint8_t row[4] = {0, 100, 200, 40};
    PixelBufferDesc w = Desc(1, row, 0, 0, 4, 1, 8, 4);
    ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1);
    // Each result pixel covers two source pixels: (0 + 100) / 2 = 50 and (200 + 40) / 2 = 120.
    KroResampleRequest half = {0.5, 1.0, 1};
    KROOBJ h = (KROOBJ)KroCall(o, KRO_RASTER_RESAMPLE, (intptr_t)&half, 0);
    uint8_t got[2] = {0, 0};
    PixelBufferDesc r = Desc(1, got, 0, 0, 2, 1, 8, 2);
    ASSERT_EQ(KroCall(h, KRO_RASTER_READ, (intptr_t)&r), 1);
    EXPECT_EQ(got[0], 50);
    EXPECT_EQ(got[1], 120);
    // 2 x 1 row 0, 200 doubled: edges keep the end values, the inner two blend
    KROOBJ t = MakeRaster(0, 0, 2, 1, 8);
    uint8_t two[2] = {0, 200};
    PixelBufferDesc w2 = Desc(1, two, 0, 0, 2, 1, 8, 2);
    KroCall(t, KRO_RASTER_WRITE, (intptr_t)&w2);
    // Result pixel i has its centre at (i + 0.5) / 2 - 0.5 in the source: -0.25, 0.25, 0.75 and
    // 1.25. The outer two are held at the ends, giving 0 and 200, and the inner two give 0.25 *
    // 200 = 50 and 0.75 * 200 = 150.
    KroResampleRequest dbl = {2.0, 1.0, 1};
    KROOBJ d = (KROOBJ)KroCall(t, KRO_RASTER_RESAMPLE, (intptr_t)&dbl, 0);
    uint8_t four[4];
    PixelBufferDesc r4 = Desc(1, four, 0, 0, 4, 1, 8, 4);
    ASSERT_EQ(KroCall(d, KRO_RASTER_READ, (intptr_t)&r4), 1);
    EXPECT_EQ(four[0], 0);
    EXPECT_EQ(four[1], 50);
    EXPECT_EQ(four[2], 150);
    EXPECT_EQ(four[3], 200);
    // A factor of zero, a negative one and one that is too large must each be refused with 0
    // instead of a handle.
    KroResampleRequest bad[] = {{0, 1, 1}, {1, -2, 1}, {1000, 1, 1}};
    for (auto& b : bad) EXPECT_EQ(KroCall(o, KRO_RASTER_RESAMPLE, (intptr_t)&b, 0), 0);
    EXPECT_EQ(KroCall(o, KRO_RASTER_RESAMPLE, 0, 0), 0);
    Kro0Release(d);
    Kro0Release(t);
    Kro0Release(h);
    Kro0Release(o);
}

// Passed as the user pointer to both callbacks, so the cancel callback can decide from what the
// progress callback has recorded.
struct ProgressLog {
    std::vector<int32_t> Positions;
    int CancelAfter = -1;  // cancel once this many positions were reported
    int Asked = 0;
};
void OnProgress(int32_t pos, void* user) { static_cast<ProgressLog*>(user)->Positions.push_back(pos); }
// Non-zero asks for a stop. With CancelAfter at -1 the first condition is false and the work runs
// to its end.
int32_t OnCancel(void* user) {
    auto* p = static_cast<ProgressLog*>(user);
    p->Asked++;
    return p->CancelAfter >= 0 && (int)p->Positions.size() >= p->CancelAfter;
}

TEST_F(Raster, ResampleReportsProgressAndCanBeCancelled) {
    KROOBJ o = MakeRaster(0, 0, 64, 64, 24);
    KroResampleRequest req = {0.5, 0.5, 1};
    ProgressLog log;
    // The range 80 to 90 is a slice of a larger job: the resampling must map its own progress onto
    // it, starting and ending exactly at the limits.
    KroProgress pr = {80, 90, &log, OnProgress, OnCancel};
    KROOBJ s = (KROOBJ)KroCall(o, KRO_RASTER_RESAMPLE, (intptr_t)&req, (intptr_t)&pr);
    ASSERT_NE(s, 0u);
    ASSERT_FALSE(log.Positions.empty());
    EXPECT_EQ(log.Positions.front(), 80);
    EXPECT_EQ(log.Positions.back(), 90);
    // Positions may repeat but must not go back.
    for (size_t i = 1; i < log.Positions.size(); i++) EXPECT_GE(log.Positions[i], log.Positions[i - 1]);
    EXPECT_GT(log.Asked, 0);
    Kro0Release(s);
    ProgressLog stop;
    // The first report passes and the next question is answered with a stop, so the work ends
    // early with 0. The fixture then checks that the unfinished raster and its pixels were freed.
    stop.CancelAfter = 1;
    KroProgress pc = {0, 100, &stop, OnProgress, OnCancel};
    EXPECT_EQ(KroCall(o, KRO_RASTER_RESAMPLE, (intptr_t)&req, (intptr_t)&pc), 0);
    Kro0Release(o);
}

TEST_F(Raster, RotateTurnsClockwise) {
    // 3 x 2 grey raster:  1 2 3
    //                     4 5 6
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    struct Case { int angle; int w, h; std::vector<uint8_t> out; };
    // At 90 degrees the left column, read from the bottom up, becomes the top row: 4, 1. Negative
    // angles wrap round, so -270 equals 90 and -90 equals 270, and 360 gives an unchanged copy.
    const Case cases[] = {
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},
        {-270, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {270, 2, 3, {3, 6, 2, 5, 1, 4}},
        {-90, 2, 3, {3, 6, 2, 5, 1, 4}},
        {360, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (int bits : {8, 24, 48}) {
        KROOBJ o = MakeRaster(0, 0, 3, 2, bits);
        // Written and read as grey at each raster depth, which works because equal channels turn
        // back into the same grey.
        PixelBufferDesc w = Desc(1, (void*)src, 0, 0, 3, 2, 8, 3);
        ASSERT_EQ(KroCall(o, KRO_RASTER_WRITE, (intptr_t)&w), 1);
        for (const Case& c : cases) {
            // The two zeros after the angle mean no frame, so the result is placed at the origin.
            KroRotateRequest req = {c.angle, 0, 0, {0, 0, 0, 0, 0}};
            KROOBJ t = (KROOBJ)KroCall(o, KRO_RASTER_ROTATE, 0, (intptr_t)&req);
            ASSERT_NE(t, 0u) << c.angle;
            EXPECT_EQ(KroCall(t, KRO_RASTER_GET_BIT_DEPTH), bits);
            KroRect b;
            KroCall(t, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
            EXPECT_EQ(b.Left, 0);
            EXPECT_EQ(b.Top, 0);
            EXPECT_EQ(b.Right, c.w) << c.angle;
            EXPECT_EQ(b.Bottom, c.h) << c.angle;
            std::vector<uint8_t> got(6, 0);
            PixelBufferDesc r = Desc(1, got.data(), 0, 0, c.w, c.h, 8, c.w);
            ASSERT_EQ(KroCall(t, KRO_RASTER_READ, (intptr_t)&r), 1);
            EXPECT_EQ(got, c.out) << bits << " bits, " << c.angle;
            Kro0Release(t);
        }
        // Only multiples of 90 degrees are accepted.
        KroRotateRequest odd = {45, 0, 0, {0}};
        EXPECT_EQ(KroCall(o, KRO_RASTER_ROTATE, 0, (intptr_t)&odd), 0);
        EXPECT_EQ(KroCall(o, KRO_RASTER_ROTATE, 0, 0), 0);
        Kro0Release(o);
    }
}

TEST_F(Raster, RotateTurnsBoundsInsideTheFrame) {
    // a layer at {2, 1, 5, 3} in a 10 x 6 frame
    KROOBJ o = MakeRaster(2, 1, 5, 3, 24);
    struct Case { int angle; KroRect expect; };
    // At 90 degrees the frame becomes 6 x 10, the new left is 6 - 3 = 3 and the new right 6 - 1 =
    // 5, while top and bottom take the old left and right, 2 and 5. At 180 the left is 10 - 5 = 5
    // and the top 6 - 3 = 3. At 270 the top is 10 - 5 = 5 and the bottom 10 - 2 = 8.
    const Case cases[] = {
        {90, {3, 2, 5, 5}},
        {180, {5, 3, 8, 5}},
        {270, {1, 5, 3, 8}},
    };
    for (const Case& c : cases) {
        KroRotateRequest req = {c.angle, 10, 6, {0}};
        KROOBJ t = (KROOBJ)KroCall(o, KRO_RASTER_ROTATE, 0, (intptr_t)&req);
        ASSERT_NE(t, 0u);
        KroRect b;
        KroCall(t, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
        EXPECT_EQ(b.Left, c.expect.Left) << c.angle;
        EXPECT_EQ(b.Top, c.expect.Top) << c.angle;
        EXPECT_EQ(b.Right, c.expect.Right) << c.angle;
        EXPECT_EQ(b.Bottom, c.expect.Bottom) << c.angle;
        Kro0Release(t);
    }
    Kro0Release(o);
}

struct Walk {
    int64_t Sum = 0;
    int Count = 0;
    // The count is never negative, so -1 lets the walk run to the end.
    int StopAt = -1;
    int LastX = -1, LastY = -1;
};
// Returning 0 stops the walk. The pixel is counted before the comparison, so the one that stops it
// is included in the total.
int WalkPixel(void* user, const uint8_t* p, int32_t x, int32_t y) {
    auto* w = static_cast<Walk*>(user);
    w->Sum += p[0] + p[1] + p[2];
    w->Count++;
    w->LastX = x;
    w->LastY = y;
    return w->Count != w->StopAt;
}

TEST_F(Raster, ForEachPixelVisitsEveryPixelInOrder) {
    KROOBJ o = MakeRaster(5, 6, 9, 9, 24);  // 4 x 3
    Fill(o, 9, 9, 24, 1, 2, 3);           // a larger write, cut to the bounds
    Walk w;
    EXPECT_EQ(KroCall(o, KRO_RASTER_FOR_EACH_PIXEL, (intptr_t)&WalkPixel, (intptr_t)&w), 12);
    EXPECT_EQ(w.Count, 12);
    // Each of the 12 pixels adds 1 + 2 + 3 = 6.
    EXPECT_EQ(w.Sum, 12 * 6);
    // Positions are raster coordinates, so the last pixel is right - 1, bottom - 1.
    EXPECT_EQ(w.LastX, 8);
    EXPECT_EQ(w.LastY, 8);
    Walk stop;
    stop.StopAt = 5;
    EXPECT_EQ(KroCall(o, KRO_RASTER_FOR_EACH_PIXEL, (intptr_t)&WalkPixel, (intptr_t)&stop), 5);
    EXPECT_EQ(stop.LastX, 5) << "the fifth pixel is the first of the second row";
    EXPECT_EQ(stop.LastY, 7);
    EXPECT_EQ(KroCall(o, KRO_RASTER_FOR_EACH_PIXEL, 0, 0), 0);
    Kro0Release(o);
}

// Writes on either side must stay invisible to the other, whether the pixels are duplicated at
// once or shared until the first write.
TEST_F(Raster, CopiesHaveTheirOwnPixels) {
    KROOBJ o = MakeRaster(0, 0, 8, 8, 24);
    Fill(o, 8, 8, 24, 5, 5, 5);
    KROOBJ c = Kro0CopyObject(o);
    ASSERT_NE(c, 0u);
    uint8_t p[3];
    Pixel24(c, 7, 7, p);
    EXPECT_EQ(p[0], 5);
    Fill(c, 8, 8, 24, 9, 9, 9);
    Pixel24(o, 7, 7, p);
    EXPECT_EQ(p[0], 5) << "writing the copy leaves the source alone";
    // A second copy is needed because the first has been overwritten and could no longer show an
    // effect of writing the source.
    KROOBJ c2 = Kro0CopyObject(o);
    Fill(o, 8, 8, 24, 1, 1, 1);
    Pixel24(c2, 0, 0, p);
    EXPECT_EQ(p[0], 5) << "writing the source leaves the copy alone";
    Pixel24(c, 0, 0, p);
    EXPECT_EQ(p[0], 9);
    Kro0Release(o);
    Pixel24(c2, 3, 3, p);
    EXPECT_EQ(p[0], 5) << "the copy outlives the source";
    Kro0Release(c2);
    Kro0Release(c);
}

TEST_F(Raster, WorkersUseTheirOwnRasters) {
    // The workers only copy from this raster and never write to it, so its pixels must still be 7
    // at the end.
    KROOBJ shared = MakeRaster(0, 0, 64, 64, 24);
    Fill(shared, 64, 64, 24, 7, 7, 7);
    std::atomic<int> errors{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 6; t++)
        pool.emplace_back([&, t] {
            for (int i = 0; i < 40; i++) {
                KROOBJ mine = Kro0CopyObject(shared);
                // Each worker paints its own number into the blue channel, so pixels mixed up
                // between threads show as a different number.
                Fill(mine, 64, 64, 24, (uint8_t)t, 0, 0);
                KroResampleRequest req = {0.5, 0.5, 1};
                KROOBJ s = (KROOBJ)KroCall(mine, KRO_RASTER_RESAMPLE, (intptr_t)&req, 0);
                uint8_t p[3];
                PixelBufferDesc d = Desc(1, p, 3, 3, 4, 4, 24, 3);
                // Halving a raster of one colour keeps that colour, so the blue byte must equal
                // the worker's number. The handle is tested first, so a failed resampling counts
                // as one error.
                if (!s || KroCall(s, KRO_RASTER_READ, (intptr_t)&d) != 1 || p[0] != t) errors++;
                Kro0Release(s);
                Kro0Release(mine);
            }
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(errors.load(), 0);
    uint8_t p[3];
    Pixel24(shared, 10, 10, p);
    EXPECT_EQ(p[0], 7);
    Kro0Release(shared);
}

}  // namespace
