// The histogram without a window: counting 24-, 48- and 8-bit pictures, the
// overlapping picture of the four histograms, the warning bands, and bitmaps
// of every shape drawn inside their blocks.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "Histogram.h"
#include "HistogramTestSupport.h"

using wheeltest::Dib;
using wheeltest::MakeImage;

namespace {

const uint32_t kEmpty = 0xBEBEBE;   // mask 0
const uint32_t kAll = 0x141414;     // red, green, blue and luminance

class HistogramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Kro0InitImage(), 1); }
    void TearDown() override {
        for (KROOBJ i : images_) Kro0Release(i);
        Kro0UninitImage();
    }
    KROOBJ Keep(KROOBJ image) {
        images_.push_back(image);
        return image;
    }
    KROOBJ Grey24(int w, int h, uint8_t v) {
        return Keep(MakeImage(w, h, 24, [v](uint8_t* p, int, int) { p[0] = p[1] = p[2] = v; }));
    }
    static Dib Read(KROHBLK block) {
        Dib d;
        EXPECT_TRUE(wheeltest::ReadDib(block, &d));
        return d;
    }
    // The block holds exactly the header and the rows; the header is whole
    // and every row's padding is still zero (nothing drawn past a row).
    static void ExpectWellFormed(const Dib& d, int w, int h) {
        EXPECT_EQ(d.Header.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(d.W(), w);
        EXPECT_EQ(d.H(), h);
        EXPECT_EQ(d.Header.biPlanes, 1);
        EXPECT_EQ(d.Header.biBitCount, 24);
        EXPECT_EQ(d.Header.biCompression, (DWORD)BI_RGB);
        const int64_t stride = wheeltest::RowBytes(w);
        EXPECT_EQ((int64_t)d.Header.biSizeImage, stride * h);
        EXPECT_EQ(d.Header.biXPelsPerMeter, 0);
        EXPECT_EQ(d.Header.biYPelsPerMeter, 0);
        EXPECT_EQ(d.Header.biClrUsed, 0u);
        EXPECT_EQ(d.Header.biClrImportant, 0u);
        ASSERT_EQ((int64_t)d.BlockSize, (int64_t)sizeof(BITMAPINFOHEADER) + stride * h);
        for (int y = 0; y < h; ++y)
            for (int64_t k = (int64_t)w * 3; k < stride; ++k) ASSERT_EQ(d.Bits[(size_t)(y * stride + k)], 0) << y;
    }
    std::vector<KROOBJ> images_;
};

}  // namespace

// One grey level: every channel's counts in that one level, and its column
// covered by all four histograms over the full height; the rest is empty.
TEST_F(HistogramTest, UniformGreyFillsItsColumn) {
    CHistogram histogram;
    KROOBJ image = Grey24(64, 48, 128);
    KROHBLK block = histogram.GetBitmap(image, 0, 256, 256, 100);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(histogram.GetCountedPixels(), 64 * 48);
    for (int ch = 0; ch < 4; ++ch)
        for (int b = 0; b < 256; ++b) EXPECT_EQ(histogram.GetCounts(ch)[b], b == 128 ? 64u * 48u : 0u) << ch << " " << b;
    EXPECT_EQ(histogram.GetCounts(4), nullptr);
    Dib base = Read(histogram.GetBaseBitmap());
    ExpectWellFormed(base, 256, 100);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 100; ++y) ASSERT_EQ(base.Rgb(x, y), x == 128 ? kAll : kEmpty) << x << "," << y;
}

// Counted levels of a coloured picture: red, green and blue each where their
// byte says, luminance at (77 R + 151 G + 28 B) >> 8; 48-bit pictures count
// the high bytes and draw the same picture.
TEST_F(HistogramTest, ChannelsAndDepths) {
    auto fill24 = [](uint8_t* p, int x, int) {
        p[0] = 30;                      // blue
        p[1] = 200;                     // green
        p[2] = (uint8_t)(x < 10 ? 10 : 250);   // red
    };
    auto fill48 = [](uint8_t* p, int x, int) {
        const uint16_t s[3] = {30 << 8 | 0xFF, 200 << 8 | 0x01, (uint16_t)((x < 10 ? 10 : 250) << 8 | 0x80)};
        memcpy(p, s, sizeof s);
    };
    KROOBJ i24 = Keep(MakeImage(40, 5, 24, fill24));
    KROOBJ i48 = Keep(MakeImage(40, 5, 48, fill48));
    CHistogram h24, h48;
    ASSERT_NE(h24.GetBitmap(i24, 10, 250, 130, 60), 0u);
    ASSERT_NE(h48.GetBitmap(i48, 10, 250, 130, 60), 0u);
    for (CHistogram* h : {&h24, &h48}) {
        EXPECT_EQ(h->GetCountedPixels(), 200);
        EXPECT_EQ(h->GetCounts(CHistogram::kRed)[10], 50u);
        EXPECT_EQ(h->GetCounts(CHistogram::kRed)[250], 150u);
        EXPECT_EQ(h->GetCounts(CHistogram::kGreen)[200], 200u);
        EXPECT_EQ(h->GetCounts(CHistogram::kBlue)[30], 200u);
        EXPECT_EQ(h->GetCounts(CHistogram::kLuminance)[(77 * 10 + 151 * 200 + 28 * 30) >> 8], 50u);
        EXPECT_EQ(h->GetCounts(CHistogram::kLuminance)[(77 * 250 + 151 * 200 + 28 * 30) >> 8], 150u);
    }
    Dib a = Read(h24.GetBaseBitmap()), b = Read(h48.GetBaseBitmap());
    ExpectWellFormed(a, 130, 60);
    EXPECT_EQ(a.Bits, b.Bits);
    // The green level's column: green alone over most of the height.
    const int gc = CHistogram::ColumnOfLevel(200, 130);
    EXPECT_EQ(a.Rgb(gc, 59), CHistogram::MaskColor(2));
    EXPECT_EQ(a.Rgb(gc, 0), CHistogram::MaskColor(2));
}

// An image whose declared depth differs from its layer's is read as its
// layer holds it: never past the pixels, the same counts either way.
TEST_F(HistogramTest, LayerDepthDecidesTheReading) {
    KROOBJ says24 = Keep(MakeImage(30, 3, 48, [](uint8_t* p, int, int) {
        const uint16_t s[3] = {0x1234, 0x5678, 0x9ABC};
        memcpy(p, s, sizeof s);
    }));
    KroCall(says24, KRO_IMAGE_SET_BIT_DEPTH, 24);
    KROOBJ says48 = Keep(MakeImage(30, 3, 24, [](uint8_t* p, int, int) { p[0] = 0x12, p[1] = 0x56, p[2] = 0x9A; }));
    KroCall(says48, KRO_IMAGE_SET_BIT_DEPTH, 48);
    for (KROOBJ image : {says24, says48}) {
        CHistogram histogram;
        ASSERT_NE(histogram.GetBitmap(image, 0, 255, 100, 40), 0u);
        EXPECT_EQ(histogram.GetCountedPixels(), 90);
        EXPECT_EQ(histogram.GetCounts(CHistogram::kRed)[0x9A], 90u);
        EXPECT_EQ(histogram.GetCounts(CHistogram::kGreen)[0x56], 90u);
        EXPECT_EQ(histogram.GetCounts(CHistogram::kBlue)[0x12], 90u);
    }
}

// Empty levels draw nothing inside the bitmap; between two counted levels
// the picture is the empty colour.
TEST_F(HistogramTest, EmptyLevelsStayEmpty) {
    KROOBJ image = Keep(MakeImage(100, 10, 24, [](uint8_t* p, int x, int) { p[0] = p[1] = p[2] = x < 50 ? 50 : 200; }));
    CHistogram histogram;
    ASSERT_NE(histogram.GetBitmap(image, 0, 256, 256, 80), 0u);
    Dib d = Read(histogram.GetBaseBitmap());
    for (int x = 0; x < 256; ++x) {
        const bool counted = x == 50 || x == 200;
        for (int y = 0; y < 80; ++y) ASSERT_EQ(d.Rgb(x, y), counted ? kAll : kEmpty) << x << "," << y;
    }
    // Rows of the height curve: H and H + 2 for an empty level, g(0.01) about 0.5, the whole picture 1.
    struct Row {
        double F;
        int H, Upper, Lower;
    };
    const Row rows[] = {{0.0, 100, 100, 102}, {0.01, 100, 39, 51}, {1.0, 100, -20, 2}, {0.5, 80, -14, 3}, {0.0, 1, 1, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(CHistogram::UpperRow(r.F, r.H), r.Upper) << r.F;
        EXPECT_EQ(CHistogram::LowerRow(r.F, r.H), r.Lower) << r.F;
    }
}

// Pictures that cannot be counted draw the empty picture: 8-bit grey, a
// depth without colour, an image without pixels.
TEST_F(HistogramTest, UncountablePicturesAreEmpty) {
    KROOBJ grey = Keep(MakeImage(30, 20, 8, [](uint8_t* p, int x, int) { *p = (uint8_t)(x * 8); }));
    KROOBJ grey16 = Keep(MakeImage(30, 20, 16, [](uint8_t* p, int x, int) { p[0] = 0, p[1] = (uint8_t)(x * 8); }));
    KROOBJ none = Keep(Kro0CreateObj(KRO_CLASS_BASE_IMAGE));
    KroSize size = {30, 20};
    KroCall(none, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    for (KROOBJ image : {grey, grey16, none}) {
        CHistogram histogram;
        ASSERT_NE(histogram.GetBitmap(image, 100, 150, 120, 50), 0u);
        EXPECT_EQ(histogram.GetCountedPixels(), 0);
        for (int ch = 0; ch < 4; ++ch)
            for (int b = 0; b < 256; ++b) ASSERT_EQ(histogram.GetCounts(ch)[b], 0u);
        Dib d = Read(histogram.GetBaseBitmap());
        ExpectWellFormed(d, 120, 50);
        for (int x = 0; x < 120; ++x)
            for (int y = 0; y < 50; ++y) ASSERT_EQ(d.Rgb(x, y), kEmpty);
    }
    CHistogram histogram;
    EXPECT_EQ(histogram.GetBitmap(0, 0, 255, 100, 50), 0u);
}

// The bands: blue left of the shadow threshold (stronger at it), red right
// of the highlight threshold (stronger at it); 0 and 255 still tint the
// first and last columns.
TEST_F(HistogramTest, ThresholdBands) {
    KROOBJ grey = Keep(MakeImage(8, 8, 8, [](uint8_t* p, int, int) { *p = 0; }));   // the empty picture
    // Blending c over v at opacity a: (127 + (255 - a) v) / 255 + (127 + a c) / 255.
    auto blend = [](int v, int c, int a) { return (127 + (255 - a) * v) / 255 + (127 + a * c) / 255; };
    auto tinted = [&](int shade, int a) -> uint32_t {
        const int blue[3] = {70, 120, 255}, red[3] = {255, 70, 100};
        const int* c = shade ? red : blue;
        return (uint32_t)blend(190, c[0], a) << 16 | (uint32_t)blend(190, c[1], a) << 8 | (uint32_t)blend(190, c[2], a);
    };
    struct Band {
        int Shadow, Highlight;
        int Width;
        // Columns [0, a) blue 60, [a, b] blue 90, [c, d] red 80, (d, W) red 50.
        int A, B, C, D;
    };
    const Band bands[] = {
        {0, 255, 256, 0, 1, 255, 256},
        {10, 250, 256, 10, 11, 250, 251},
        {128, 129, 256, 128, 129, 129, 130},
        {0, 256, 256, 0, 1, 256, 257},
        {0, 255, 130, 0, 1, 129, 129},
    };
    CHistogram histogram;
    for (const Band& b : bands) {
        KROHBLK block = histogram.GetBitmap(grey, b.Shadow, b.Highlight, b.Width, 20);
        ASSERT_NE(block, 0u);
        Dib d = Read(block);
        ExpectWellFormed(d, b.Width, 20);
        for (int x = 0; x < b.Width; ++x) {
            uint32_t e = kEmpty;
            if (x < b.A) e = tinted(0, 60);
            else if (x <= b.B) e = tinted(0, 90);
            else if (x > b.D) e = tinted(1, 50);
            else if (x >= b.C) e = tinted(1, 80);
            for (int y = 0; y < 20; ++y) ASSERT_EQ(d.Rgb(x, y), e) << b.Shadow << "/" << b.Highlight << " column " << x;
        }
    }
}

// A threshold move re-blends the same base; a new size redraws it from the
// same counts; a freed histogram or another picture counts again.
TEST_F(HistogramTest, BaseIsKeptAcrossThresholdMoves) {
    CHistogram histogram;
    KROOBJ a = Grey24(20, 20, 90);
    KROOBJ b = Grey24(20, 20, 160);
    ASSERT_NE(histogram.GetBitmap(a, 0, 255, 128, 40), 0u);
    const KROHBLK base = histogram.GetBaseBitmap();
    const std::vector<uint8_t> before = Read(base).Bits;
    KROHBLK shown = histogram.GetBitmap(a, 40, 200, 128, 40);
    ASSERT_NE(shown, 0u);
    EXPECT_EQ(histogram.GetBaseBitmap(), base);
    EXPECT_EQ(Read(base).Bits, before);
    EXPECT_NE(Read(shown).Bits, before);
    ASSERT_NE(histogram.GetBitmap(a, 40, 200, 64, 30), 0u);
    ExpectWellFormed(Read(histogram.GetBaseBitmap()), 64, 30);
    EXPECT_EQ(histogram.GetCounts(0)[90], 400u);
    ASSERT_NE(histogram.GetBitmap(b, 40, 200, 64, 30), 0u);
    EXPECT_EQ(histogram.GetCounts(0)[90], 0u);
    EXPECT_EQ(histogram.GetCounts(0)[160], 400u);
    const int live = kroHeapCount(0);
    histogram.Free();
    EXPECT_EQ(histogram.GetBaseBitmap(), 0u);
    EXPECT_EQ(kroHeapCount(0), live - 2);
    ASSERT_NE(histogram.GetBitmap(b, 40, 200, 64, 30), 0u);
    EXPECT_EQ(kroHeapCount(0), live);
}

// Columns of the levels, within the bitmap at every width: bin 0 in column 0
// and bin 255 in the last, also where the plain division would fall left of it.
TEST_F(HistogramTest, ColumnsOfLevels) {
    struct Col {
        int Level, Width, Column;
    };
    const Col cols[] = {{0, 256, 0},  {255, 256, 255}, {128, 256, 128}, {0, 130, 0},   {255, 130, 129},
                        {100, 130, 50}, {0, 1000, 0},  {255, 1000, 999}, {0, 1, 0},    {255, 1, 0},
                        {0, 2, 1},    {255, 2, 1},     {0, 3, 0},       {255, 3, 2}};
    for (const Col& c : cols) EXPECT_EQ(CHistogram::ColumnOfLevel(c.Level, c.Width), c.Column) << c.Level << "/" << c.Width;
    EXPECT_EQ(CHistogram::MaskColor(0), kEmpty);
    EXPECT_EQ(CHistogram::MaskColor(15), kAll);
    EXPECT_EQ(CHistogram::MaskColor(4), 0x3C5AFFu);
}

// Pictures of one pixel and of extreme shapes, bitmaps from 1 x 1 to wider
// than 256 levels: every one counts every pixel and draws inside its block.
TEST_F(HistogramTest, ExtremeShapesStayInside) {
    KROOBJ one = Keep(MakeImage(1, 1, 24, [](uint8_t* p, int, int) { p[0] = 30, p[1] = 200, p[2] = 10; }));
    KROOBJ wide = Keep(MakeImage(20000, 1, 24, [](uint8_t* p, int x, int) { p[0] = p[1] = p[2] = (uint8_t)x; }));
    KROOBJ tall = Keep(MakeImage(1, 20000, 48, [](uint8_t* p, int, int y) {
        const uint16_t s[3] = {(uint16_t)(y * 3), (uint16_t)(y * 5), (uint16_t)(y * 7)};
        memcpy(p, s, sizeof s);
    }));
    struct Shape {
        int W, H;
    };
    const Shape shapes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {255, 1}, {1, 300}, {509, 10}, {510, 10}, {1000, 7},
                            {CHistogram::kMaxSide, 2}};
    for (KROOBJ image : {one, wide, tall}) {
        KroSize size;
        KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
        for (const Shape& s : shapes) {
            CHistogram histogram;
            KROHBLK block = histogram.GetBitmap(image, 0, 255, s.W, s.H);
            ASSERT_NE(block, 0u) << s.W << "x" << s.H;
            EXPECT_EQ(histogram.GetCountedPixels(), (int64_t)size.Width * size.Height);
            ExpectWellFormed(Read(block), s.W, s.H);
            ExpectWellFormed(Read(histogram.GetBaseBitmap()), s.W, s.H);
        }
    }
    // Every level of the wide picture holds pixels: the first and the last
    // column show bands also where the plain division puts level 0 left of
    // the bitmap.
    for (int w : {509, 510, 1000}) {
        CHistogram histogram;
        ASSERT_NE(histogram.GetBitmap(wide, 0, 256, w, 60), 0u);
        Dib d = Read(histogram.GetBaseBitmap());
        for (int x : {0, w - 1}) {
            int covered = 0;
            for (int y = 0; y < 60; ++y) covered += d.Rgb(x, y) != kEmpty;
            EXPECT_GT(covered, 0) << w << " column " << x;
        }
    }
    // The one pixel: each channel's level runs the full height of its column.
    CHistogram histogram;
    ASSERT_NE(histogram.GetBitmap(one, 0, 256, 256, 50), 0u);
    Dib d = Read(histogram.GetBaseBitmap());
    const int lum = (77 * 10 + 151 * 200 + 28 * 30) >> 8;
    for (int y = 0; y < 50; ++y) {
        EXPECT_EQ(d.Rgb(10, y), CHistogram::MaskColor(1));
        EXPECT_EQ(d.Rgb(200, y), CHistogram::MaskColor(2));
        EXPECT_EQ(d.Rgb(30, y), CHistogram::MaskColor(4));
        EXPECT_EQ(d.Rgb(lum, y), CHistogram::MaskColor(8));
        EXPECT_EQ(d.Rgb(100, y), kEmpty);
    }
    const int live = kroHeapCount(0);
    EXPECT_EQ(histogram.GetBitmap(one, 0, 255, 0, 10), 0u);
    EXPECT_EQ(histogram.GetBitmap(one, 0, 255, 10, -1), 0u);
    EXPECT_EQ(histogram.GetBitmap(one, 0, 255, CHistogram::kMaxSide + 1, 10), 0u);
    EXPECT_EQ(kroHeapCount(0), live);
}

// A photo-like picture with its warning bands, kept to look at.
TEST_F(HistogramTest, KeepsAPictureWithBands) {
    KROOBJ photo = Keep(MakeImage(400, 300, 24, [](uint8_t* p, int x, int y) {
        const int n = (x * 7919 + y * 104729) % 61 - 30;
        auto clamp = [](int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
        p[2] = clamp(40 + x * 180 / 400 + n);          // red rises to the right
        p[1] = clamp(60 + y * 120 / 300 + n / 2);      // green downward
        p[0] = clamp(x < 60 ? 8 : 150 - y / 4 + n);    // a dark blue strip
    }));
    CHistogram histogram;
    KROHBLK block = histogram.GetBitmap(photo, 30, 220, 256, 100);
    ASSERT_NE(block, 0u);
    Dib d = Read(block);
    ExpectWellFormed(d, 256, 100);
    EXPECT_TRUE(wheeltest::WritePng(wheeltest::ArtifactPath("histogram_bands"), d, 2));
}
