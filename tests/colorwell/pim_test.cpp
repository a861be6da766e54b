// The print-matching functions of Colorwell.dll, called through its import
// library as the outside print path calls them: CheckIsPIM over JPEG and TIFF
// files with sound, missing and damaged print-matching blocks, the corrected
// bitmaps' sizes, row order and pixels against the documented correction, and
// SaveBackPIMFile.
#include <gtest/gtest.h>
#include <windows.h>

#include <Colorwell.h>
#include <PackedDib.h>
#include <TestFiles.h>
#include <kroPltfm.h>

#include <string>
#include <vector>

#include "PimFixture.h"
#include "PimReference.h"

using namespace cwtest;

namespace {

// The fixture folder as a Windows path (Linux paths are on drive Z: under Wine).
std::string Data(const std::string& name) {
    // The forward slashes of the configured path and of names such as "work/check.jpg" are both
    // turned here, so callers may write either kind. The result is a temporary: Data(...).c_str()
    // holds good until the end of the full expression, which is enough for a call argument.
    std::string p = std::string("Z:") + CW_TESTDATA + "/" + name;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}
// Tests write their files here and leave them, and a later case with the same name overwrites the
// earlier one. The plain fixtures stay untouched outside this folder.
std::string Work(const std::string& name) { return Data("work/" + name); }

// Builds a sound block description that the damage cases then edit. The record order matters to
// them: records[0] is gamma and records[2] is contrast.
PimBlockPlan Plan(int type, const PimValues& v) {
    PimBlockPlan s;
    s.infoType = type;
    s.records = {Value(1, v.gamma), Value(2, v.colorSpace), Value(3, v.contrast),
                 Value(4, v.brightness), Value(5, v.saturation), Value(6, v.sharpness)};
    return s;
}

// A picture read back from a DIB block: header fields and its rows as stored
// (bottom row first), packed RGB.
struct Dib {
    // The zero defaults and the empty rgb are what a caller sees when no pixels could be read. A
    // comparison with a reference picture then fails by size.
    int size = 0, width = 0, height = 0, planes = 0, bits = 0, xres = 0, blockSize = 0;
    std::vector<uint8_t> rgb;  // bottom-up, packed, R G B
    bool paddingZero = true;
};

// Returns false when the block can't be locked. A true result doesn't promise pixels: rgb stays
// empty when the header isn't 24-bit with a positive size that fits the block. The caller still
// owns the block and frees it.
bool ReadDib(KROHBLK block, Dib* d) {
    const uint8_t* p = (const uint8_t*)kroHeapLock(0, block, 0);
    if (!p) return false;
    // Copying the four bytes avoids a misaligned or type-punned read at these header offsets.
    auto u32 = [&](int at) { uint32_t v; memcpy(&v, p + at, 4); return (int)v; };
    d->size = u32(0);
    d->width = u32(4);
    d->height = u32(8);
    d->planes = p[12] | (p[13] << 8);
    d->bits = p[14] | (p[15] << 8);
    d->xres = u32(24);
    d->blockSize = kroHeapSize(0, block);
    // Rows are padded to a multiple of four bytes: 37 pixels take 111 bytes, and (111 + 3) & ~3
    // gives 112.
    int stride = (d->width * 3 + 3) & ~3;
    // Keeps the loops inside the block if the header claims more rows than were allocated. A
    // negative height, which would mean top-down rows, is left unread too, so the pixel checks
    // fail on it.
    if (d->bits == 24 && d->width > 0 && d->height > 0 && 40 + stride * d->height <= d->blockSize) {
        for (int y = 0; y < d->height; ++y) {
            const uint8_t* row = p + 40 + (size_t)y * stride;
            for (int x = 0; x < d->width; ++x) {
                // The bitmap stores blue, green, red; reading from offset 2 down to 0 gives the R
                // G B order of the reference files.
                d->rgb.push_back(row[x * 3 + 2]);
                d->rgb.push_back(row[x * 3 + 1]);
                d->rgb.push_back(row[x * 3]);
            }
            // One nonzero byte past the pixels of any row clears the flag for good.
            for (int k = d->width * 3; k < stride; ++k) d->paddingZero = d->paddingZero && row[k] == 0;
        }
    }
    kroHeapUnlock(0, block, 0);
    return true;
}

// Turns a top-down reference into the bottom-up order of a bitmap, or back, since flipping twice
// restores the input. The buffer must hold width * height * 3 bytes without row padding.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> out(rgb.size());
    size_t stride = (size_t)width * 3;
    for (int y = 0; y < height; ++y)
        memcpy(&out[(size_t)y * stride], &rgb[(size_t)(height - 1 - y) * stride], stride);
    return out;
}

// Returns the largest difference in a single channel, not an average, so one wrong pixel is enough
// to fail a test. The 999 for unequal sizes lies above any real difference (255 at most) and fails
// every upper bound. It would also pass a lower bound, which is why each EXPECT_GT on this value
// stands beside an EXPECT_LE on the same picture.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 999;
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs((int)a[i] - (int)b[i]));
    return m;
}

// Decodes and frees; fails the test when no bitmap comes.
Dib Enhance(const std::string& path, int fullSize) {
    // The checks below are EXPECT, since the ASSERT macros need a function returning void. After a
    // failure the caller goes on with an empty Dib, and its own checks report too.
    Dib d;
    KROHBLK b = GetEnhanceDibFromPIMFile(path.c_str(), fullSize);
    EXPECT_NE(b, 0u) << path;
    if (b) {
        EXPECT_TRUE(ReadDib(b, &d));
        kroHeapFree(0, b);
    }
    return d;
}

// Every parameter is set away from its neutral value, so a correction step that is left out shows
// in the pixels. Gamma is in hundredths: 180 means 1.8.
const PimValues kStrong = [] {
    PimValues v;
    v.gamma = 180; v.colorSpace = 1; v.contrast = 25; v.brightness = 10; v.saturation = 40; v.sharpness = 35;
    return v;
}();

}  // namespace

// ---- CheckIsPIM over sound and damaged files ----

struct CheckCase {
    // Printed with a failure, together with the kind of file, because all cases share one loop and
    // one pair of file names.
    const char* name;
    PimBlockPlan block;  // infoType < 0: no block at all
    TagPlan tag;
    // What CheckIsPIM must return, the same for the JPEG and the TIFF made from this case.
    int expected;
};

// Most cases start from a sound type 6 block and spoil one thing, so a refusal can be traced to
// that one defect.
std::vector<CheckCase> CheckCases() {
    PimValues neutral;
    std::vector<CheckCase> c;
    PimBlockPlan none; none.infoType = -1;
    c.push_back({"no block", none, {}, 0});
    // Types 0 and 3 have well-formed records and still give 0. Unlike the damaged blocks, they
    // don't stop the picture from being decoded, as the table test checks.
    c.push_back({"type 0", Plan(0, neutral), {}, 0});
    c.push_back({"type 2", Plan(2, kStrong), {}, 1});
    c.push_back({"type 4", Plan(4, kStrong), {}, 1});
    c.push_back({"type 6", Plan(6, kStrong), {}, 1});
    c.push_back({"type 3", Plan(3, kStrong), {}, 0});
    // A block that holds no records is still a valid one: the type alone decides the answer.
    PimBlockPlan empty; empty.infoType = 6;
    c.push_back({"type 6 without records", empty, {}, 1});
    // An id outside 1 to 6 with an odd length of five bytes: the reader has to pass over it and
    // not reject the block.
    PimBlockPlan unknown = Plan(6, kStrong); unknown.records.push_back({77, {1, 2, 3, 4, 5}});
    c.push_back({"unknown record skipped", unknown, {}, 1});
    PimBlockPlan cut = Plan(6, kStrong); cut.cutTo = 10 + 6 * 3;
    c.push_back({"block truncated inside a record", cut, {}, 0});
    PimBlockPlan head = Plan(6, kStrong); head.cutTo = 8;
    c.push_back({"block shorter than its header", head, {}, 0});
    // Six records are present while the header counts nine, so a reader that trusts the count
    // would run past the end.
    PimBlockPlan more = Plan(6, kStrong); more.countField = 9;
    c.push_back({"more records counted than present", more, {}, 0});
    // The size field says 300 while the contrast record keeps its few bytes of data.
    PimBlockPlan lie = Plan(6, kStrong); lie.records[2].sizeField = 300;
    c.push_back({"record size beyond the block", lie, {}, 0});
    // As a little-endian number these four bytes are 220, between the gammas 100 and 400 that
    // other tests use with success. So the length is at fault here, not the value.
    PimBlockPlan wide = Plan(6, kStrong); wide.records[0].data = {220, 0, 0, 0};
    c.push_back({"known record of the wrong size", wide, {}, 0});
    PimBlockPlan range = Plan(6, kStrong); range.records[2] = Value(3, 300);
    c.push_back({"value out of range", range, {}, 0});
    // The block itself stays sound in the next cases; what changes is the directory entry that
    // points to it. In TIFF terms type 7 is undefined bytes and type 2 is ASCII text.
    PimBlockPlan sig = Plan(6, kStrong);
    c.push_back({"tag count beyond the data", sig, {5000, 7}, 0});
    c.push_back({"tag of another type", sig, {-1, 2}, 0});
    TagPlan exif; exif.inExifIfd = true;
    c.push_back({"block in the Exif IFD", sig, exif, 1});
    return c;
}

TEST(CheckIsPIM, TableOverJpegAndTiff) {
    for (const CheckCase& c : CheckCases()) {
        for (int tiff = 0; tiff < 2; ++tiff) {
            std::string src = Data(tiff ? "plain.tif" : "plain.jpg");
            std::string dst = Work(std::string("check.") + (tiff ? "tif" : "jpg"));
            if (c.block.infoType < 0) {
                // The plain file is copied over the shared name, or the block written by an
                // earlier case or run would still be there.
                ASSERT_TRUE(WriteAll(dst, lumoratest::ReadAll(src)));
            } else {
                auto block = MakeBlock(c.block);
                ASSERT_TRUE(tiff ? TiffWithBlock(src, dst, block, c.tag) : JpegWithBlock(src, dst, block, c.tag));
            }
            // Taken after the file is prepared and compared once the bitmap is freed, so a handle
            // left behind by either call shows, also on the paths that refuse the file.
            int before = kroHeapCount(0);
            EXPECT_EQ(CheckIsPIM(dst.c_str()), c.expected) << c.name << (tiff ? " (TIFF)" : " (JPEG)");
            // A file refused for its block gives no bitmap either, and leaves nothing behind.
            KROHBLK b = GetEnhanceDibFromPIMFile(dst.c_str(), 1);
            // Separates a damaged block from one that merely doesn't apply; both make CheckIsPIM
            // return 0. "value out of range" has type 6 and expects 0, so it is broken and no
            // bitmap may come. Type 3 also expects 0 but isn't broken, so a bitmap must come, as
            // it must for a file with no block.
            bool broken = c.block.infoType >= 0 && c.expected == 0 && c.block.infoType != 0 && c.block.infoType != 3;
            if (broken) EXPECT_EQ(b, 0u) << c.name << (tiff ? " (TIFF)" : " (JPEG)");
            else EXPECT_NE(b, 0u) << c.name << (tiff ? " (TIFF)" : " (JPEG)");
            if (b) kroHeapFree(0, b);
            EXPECT_EQ(kroHeapCount(0), before) << c.name;
        }
    }
}

TEST(CheckIsPIM, BadFilesGiveZero) {
    auto block = MakeBlock(Plan(6, kStrong));
    // A JPEG cut inside its Exif segment, one cut in its pixels, a TIFF cut in its IFD.
    std::string whole = Work("whole.jpg");
    ASSERT_TRUE(JpegWithBlock(Data("plain.jpg"), whole, block));
    auto bytes = lumoratest::ReadAll(whole);
    ASSERT_TRUE(WriteAll(Work("cut-exif.jpg"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)));
    EXPECT_EQ(CheckIsPIM(Work("cut-exif.jpg").c_str()), 0);
    EXPECT_EQ(GetEnhanceDibFromPIMFile(Work("cut-exif.jpg").c_str(), 1), 0u);
    std::string tiff = Work("whole.tif");
    ASSERT_TRUE(TiffWithBlock(Data("plain.tif"), tiff, block));
    auto tb = lumoratest::ReadAll(tiff);
    // Taking 20 bytes off the end reaches the IFD because the helper leaves it last in the file.
    // If that layout changes, this cut would damage something else.
    ASSERT_TRUE(WriteAll(Work("cut-ifd.tif"), std::vector<uint8_t>(tb.begin(), tb.end() - 20)));
    EXPECT_EQ(CheckIsPIM(Work("cut-ifd.tif").c_str()), 0);
    EXPECT_EQ(GetEnhanceDibFromPIMFile(Work("cut-ifd.tif").c_str(), 1), 0u);
    // A block larger than any accepted, with all its bytes present.
    PimBlockPlan big = Plan(6, kStrong);
    // The two records add 67000 bytes of data, beyond 65535. The case is built as TIFF alone,
    // since a JPEG segment has a 16-bit length and couldn't hold such a block.
    big.records.push_back({90, std::vector<uint8_t>(65000, 7)});
    big.records.push_back({91, std::vector<uint8_t>(2000, 7)});
    ASSERT_TRUE(TiffWithBlock(Data("plain.tif"), Work("oversized.tif"), MakeBlock(big)));
    EXPECT_EQ(CheckIsPIM(Work("oversized.tif").c_str()), 0);
    EXPECT_EQ(GetEnhanceDibFromPIMFile(Work("oversized.tif").c_str(), 1), 0u);
    // Missing file, no path, not a picture.
    EXPECT_EQ(CheckIsPIM(Work("missing.jpg").c_str()), 0);
    EXPECT_EQ(CheckIsPIM(nullptr), 0);
    EXPECT_EQ(GetEnhanceDibFromPIMFile(nullptr, 0), 0u);
    EXPECT_EQ(GetEnhanceDibFromPIMFile(Work("missing.tif").c_str(), 0), 0u);
    ASSERT_TRUE(WriteAll(Work("text.jpg"), std::vector<uint8_t>(100, 'a')));
    EXPECT_EQ(CheckIsPIM(Work("text.jpg").c_str()), 0);
    // A grey TIFF is not taken by the colour path.
    ASSERT_TRUE(TiffWithBlock(Data("grey.tif"), Work("grey.tif"), block));
    // The two functions differ here on purpose of the check: the block is found whatever the
    // picture's colours are, while decoding needs a colour picture.
    EXPECT_EQ(CheckIsPIM(Work("grey.tif").c_str()), 1);
    EXPECT_EQ(GetEnhanceDibFromPIMFile(Work("grey.tif").c_str(), 1), 0u);
}

TEST(EnhanceDib, HeadersStatingHugeSizesAreRefused) {
    auto block = MakeBlock(Plan(6, kStrong));
    struct Huge { const char* src; const char* name; uint32_t w, h; };
    // The second case guards a different limit from the wrapping ones: 65000 x 3000 x 3 is
    // 585,000,000 bytes, which fits in 32 bits and must still be refused.
    const Huge cases[] = {
        {"plain.jpg", "huge.jpg", 65000, 65000},      // 4.2 gigapixels: wraps in 32 bits
        {"plain.jpg", "wide-huge.jpg", 65000, 3000},
        {"plain.tif", "huge.tif", 0x40000000, 4},     // x 3 bytes wraps to a small number
        {"plain.tif", "huge2.tif", 100000, 100000},
    };
    for (const Huge& c : cases) {
        std::string path = Work(c.name);
        ASSERT_TRUE(std::string(c.name).find(".tif") != std::string::npos ? TiffWithBlock(Data(c.src), path, block)
                                                                          : JpegWithBlock(Data(c.src), path, block));
        // Comes after the block is written, as it alters the finished file. The pixel data remains
        // that of the small fixture.
        ASSERT_TRUE(PatchStatedSize(path, c.w, c.h)) << c.name;
        int before = kroHeapCount(0);
        // Fitted mode must refuse as well, though the bitmap it would return is small: the stated
        // size counts, not the size of the result.
        EXPECT_EQ(GetEnhanceDibFromPIMFile(path.c_str(), 0), 0u) << c.name;
        EXPECT_EQ(GetEnhanceDibFromPIMFile(path.c_str(), 1), 0u) << c.name;
        EXPECT_EQ(kroHeapCount(0), before) << c.name;
    }
}

TEST(EnhanceDib, JpegCutInItsPixelsStillGivesWholeRows) {
    std::string whole = Work("scan-whole.jpg");
    ASSERT_TRUE(JpegWithBlock(Data("big.jpg"), whole, MakeBlock(Plan(6, kStrong))));
    auto bytes = lumoratest::ReadAll(whole);
    std::string cut = Work("scan-cut.jpg");
    // The first third of the file still contains the whole block, which lies ahead of the pixel
    // data, so CheckIsPIM gives 1 on the cut file.
    ASSERT_TRUE(WriteAll(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 3)));
    EXPECT_EQ(CheckIsPIM(cut.c_str()), 1);
    int before = kroHeapCount(0);
    // The decoder fills what is missing: a bitmap of the stated size, or a clean refusal.
    KROHBLK b = GetEnhanceDibFromPIMFile(cut.c_str(), 0);
    // Either outcome passes, but a bitmap that does come must have the full fitted size, not one
    // shortened to the rows that were present.
    if (b) {
        Dib d;
        ASSERT_TRUE(ReadDib(b, &d));
        EXPECT_EQ(d.width, 640);
        EXPECT_EQ(d.height, 426);
        kroHeapFree(0, b);
    }
    EXPECT_EQ(kroHeapCount(0), before);
}

// ---- corrected bitmaps ----

TEST(EnhanceDib, TiffFullModeMatchesTheDocumentedCorrection) {
    const int w = 37, h = 23;
    auto ref = lumoratest::ReadAll(Data("tif.rgb"));
    // 37 * 23 * 3 is 2553 bytes. A wrong reference file must stop the test here, before the
    // helpers index into it.
    ASSERT_EQ(ref.size(), (size_t)w * h * 3);
    ASSERT_TRUE(TiffWithBlock(Data("plain.tif"), Work("strong.tif"), MakeBlock(Plan(6, kStrong))));
    Dib d = Enhance(Work("strong.tif"), 1);
    EXPECT_EQ(d.size, 40);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);  // positive: bottom-up rows
    EXPECT_EQ(d.planes, 1);
    EXPECT_EQ(d.bits, 24);
    EXPECT_EQ(d.xres, 720);
    // 37 pixels make a padded row of 112 bytes, so the block is 40 + 112 * 23 = 2616 bytes with no
    // palette.
    EXPECT_EQ(d.blockSize, 40 + 112 * h);
    EXPECT_TRUE(d.paddingZero);
    // The correction is computed on the top-down reference and the rows are turned afterwards. The
    // last argument switches saturation and sharpness on, as type 6 requires.
    auto expected = FlipRows(ExpectedCorrection(ref, w, h, kStrong, true), w, h);
    EXPECT_LE(MaxDifference(d.rgb, expected), 1);
    // The correction is real: far from the source pixels.
    EXPECT_GT(MaxDifference(d.rgb, FlipRows(ref, w, h)), 40);
}

TEST(EnhanceDib, TypeTwoLeavesOutSaturationAndSharpness) {
    const int w = 37, h = 23;
    auto ref = lumoratest::ReadAll(Data("tif.rgb"));
    // The block still carries saturation 40 and sharpness 35; type 2 has to ignore them.
    ASSERT_TRUE(TiffWithBlock(Data("plain.tif"), Work("basic.tif"), MakeBlock(Plan(2, kStrong))));
    Dib d = Enhance(Work("basic.tif"), 1);
    auto basic = FlipRows(ExpectedCorrection(ref, w, h, kStrong, false), w, h);
    auto full = FlipRows(ExpectedCorrection(ref, w, h, kStrong, true), w, h);
    EXPECT_LE(MaxDifference(d.rgb, basic), 1);
    // Without this lower bound the test would prove nothing if both corrections happened to give
    // nearly the same picture.
    EXPECT_GT(MaxDifference(d.rgb, full), 10);
}

TEST(EnhanceDib, EachParameterAlone) {
    const int w = 37, h = 23;
    auto ref = lumoratest::ReadAll(Data("tif.rgb"));
    struct One { const char* name; PimValues v; };
    std::vector<One> cases;
    PimValues v;
    // Each case starts again from neutral values; otherwise the settings of the earlier cases
    // would add up.
    v = PimValues(); v.gamma = 100; cases.push_back({"gamma 1.0", v});
    v = PimValues(); v.gamma = 400; cases.push_back({"gamma 4.0", v});
    v = PimValues(); v.colorSpace = 1; cases.push_back({"wide gamut", v});
    v = PimValues(); v.contrast = -60; cases.push_back({"contrast -60", v});
    v = PimValues(); v.brightness = -50; cases.push_back({"brightness -50", v});
    v = PimValues(); v.saturation = -100; cases.push_back({"saturation -100 (grey)", v});
    v = PimValues(); v.sharpness = 100; cases.push_back({"sharpness 100", v});
    for (const One& c : cases) {
        ASSERT_TRUE(TiffWithBlock(Data("plain.tif"), Work("one.tif"), MakeBlock(Plan(6, c.v))));
        Dib d = Enhance(Work("one.tif"), 1);
        auto expected = FlipRows(ExpectedCorrection(ref, w, h, c.v, true), w, h);
        EXPECT_LE(MaxDifference(d.rgb, expected), 1) << c.name;
        // The bound is lower than for the strong set, as a single parameter moves the pixels less.
        // It still catches a parameter that is ignored.
        EXPECT_GT(MaxDifference(d.rgb, FlipRows(ref, w, h)), 5) << c.name;
    }
}

TEST(EnhanceDib, FileWithoutBlockComesOutUnchanged) {
    const int w = 37, h = 23;
    Dib t = Enhance(Data("plain.tif"), 1);
    // TIFF pixels must come back exactly. The JPEG below is allowed a difference of 2, because
    // decoders may round differently.
    EXPECT_EQ(MaxDifference(t.rgb, FlipRows(lumoratest::ReadAll(Data("tif.rgb")), w, h)), 0);
    Dib j = Enhance(Data("plain.jpg"), 1);
    EXPECT_LE(MaxDifference(j.rgb, FlipRows(lumoratest::ReadAll(Data("jpg.rgb")), w, h)), 2);
}

TEST(EnhanceDib, JpegCorrectedAgainstDjpegPixels) {
    const int w = 37, h = 23;
    auto ref = lumoratest::ReadAll(Data("jpg.rgb"));
    ASSERT_EQ(ref.size(), (size_t)w * h * 3);
    PimValues v = kStrong;
    v.sharpness = 0;  // decoders may differ by one; sharpening would multiply that
    ASSERT_TRUE(JpegWithBlock(Data("plain.jpg"), Work("strong.jpg"), MakeBlock(Plan(6, v))));
    EXPECT_EQ(CheckIsPIM(Work("strong.jpg").c_str()), 1);
    Dib d = Enhance(Work("strong.jpg"), 1);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    // Wider than the 1 allowed for TIFF: a small decoder difference in the input can grow as it
    // passes through the correction.
    EXPECT_LE(MaxDifference(d.rgb, FlipRows(ExpectedCorrection(ref, w, h, v, true), w, h)), 3);
}

TEST(EnhanceDib, BottomLeftTiffKeepsItsStoredOrder) {
    Dib d = Enhance(Data("botleft.tif"), 1);
    // The file's first stored row is the picture's bottom: it is the bitmap's first row.
    EXPECT_EQ(MaxDifference(d.rgb, lumoratest::ReadAll(Data("tif.rgb"))), 0);
}

// The expected width and height are those of the returned bitmap, not of the file.
struct SizeCase {
    const char* file;
    int fullSize, width, height;
};

// Fitted mode keeps the proportions within 640 x 480, drops fractions, never goes below one pixel
// and doesn't enlarge. For big.jpg, 2000 * 640 / 3000 is 426.67, giving 426. For thin.tif, the
// width 1 * 480 / 1000 would be 0 and is held at 1. The 37 x 23 picture keeps its size.
TEST(EnhanceDib, SizesFittedAndFull) {
    const SizeCase cases[] = {
        {"big.jpg", 0, 640, 426}, {"big.jpg", 1, 3000, 2000}, {"mid.jpg", 0, 600, 400},
        {"mid.jpg", 1, 600, 400}, {"fit.tif", 0, 640, 400},   {"thin.tif", 0, 1, 480},
        {"thin.tif", 1, 1, 1000}, {"wide.tif", 0, 640, 1},    {"plain.tif", 0, 37, 23},
    };
    for (const SizeCase& c : cases) {
        ASSERT_TRUE(std::string(c.file).find(".tif") != std::string::npos
                        ? TiffWithBlock(Data(c.file), Work(std::string("size-") + c.file), MakeBlock(Plan(6, kStrong)))
                        : JpegWithBlock(Data(c.file), Work(std::string("size-") + c.file), MakeBlock(Plan(6, kStrong))));
        Dib d = Enhance(Work(std::string("size-") + c.file), c.fullSize);
        EXPECT_EQ(d.width, c.width) << c.file << " full " << c.fullSize;
        EXPECT_EQ(d.height, c.height) << c.file << " full " << c.fullSize;
        // A one-pixel row takes 3 bytes padded to 4, so the fitted thin.tif needs 40 + 4 * 480 =
        // 1960 bytes.
        EXPECT_EQ(d.blockSize, 40 + ((c.width * 3 + 3) & ~3) * c.height) << c.file;
    }
}

TEST(EnhanceDib, FittedPixelsFollowTheReductionThenTheCorrection) {
    // w and h are the file's size, tw and th the fitted size that the reduction must reach.
    struct Fit { const char* file; const char* ref; int w, h, tw, th; };
    const Fit fits[] = {{"fit.tif", "fit.rgb", 800, 500, 640, 400},
                        {"thin.tif", "thin.rgb", 1, 1000, 1, 480},
                        {"wide.tif", "wide.rgb", 2000, 1, 640, 1}};
    for (const Fit& f : fits) {
        auto ref = lumoratest::ReadAll(Data(f.ref));
        ASSERT_EQ(ref.size(), (size_t)f.w * f.h * 3) << f.file;
        ASSERT_TRUE(TiffWithBlock(Data(f.file), Work(std::string("fit-") + f.file), MakeBlock(Plan(6, kStrong))));
        Dib d = Enhance(Work(std::string("fit-") + f.file), 0);
        // The decoded rows are bottom-up; the reduction works on them as they are.
        auto reduced = ExpectedReduction(FlipRows(ref, f.w, f.h), f.w, f.h, f.tw, f.th);
        // Nothing is flipped here, since the reduced rows are already bottom-up. Reduction has to
        // come first: gamma and sharpening aren't linear, so correcting before reducing would give
        // other pixels.
        EXPECT_LE(MaxDifference(d.rgb, ExpectedCorrection(reduced, f.tw, f.th, kStrong, true)), 1) << f.file;
    }
}

TEST(EnhanceDib, TiffIsTheFileNamesExtension) {
    auto block = MakeBlock(Plan(6, kStrong));
    // A folder whose own name ends in .tif. The result is ignored because the folder may remain
    // from an earlier run.
    CreateDirectoryA(Work("album.tif").c_str(), nullptr);
    struct NameCase { std::string name; bool tiffData; };
    // The extension is sought after the last backslash and without regard to case:
    // "album.tif\picture" has none and counts as JPEG, while UPPER.TIF and long.tiff count as
    // TIFF.
    const NameCase names[] = {
        {Work("UPPER.TIF"), true}, {Work("long.tiff"), true}, {Work("album.tif\\picture"), false},
        {Work("album.tif\\picture.jpg"), false}, {Work("noext"), false},
    };
    for (const NameCase& n : names) {
        bool ok = n.tiffData ? TiffWithBlock(Data("plain.tif"), n.name, block)
                             : JpegWithBlock(Data("plain.jpg"), n.name, block);
        ASSERT_TRUE(ok) << n.name;
        KROHBLK b = GetEnhanceDibFromPIMFile(n.name.c_str(), 1);
        EXPECT_NE(b, 0u) << n.name;
        if (b) kroHeapFree(0, b);
    }
    // TIFF data under a JPEG name is decoded as JPEG and refused.
    ASSERT_TRUE(TiffWithBlock(Data("plain.tif"), Work("tiffdata"), block));
    // CheckIsPIM finds the block by the file's contents, so it succeeds under a name that sends
    // the decoder the wrong way.
    EXPECT_EQ(CheckIsPIM(Work("tiffdata").c_str()), 1);
    EXPECT_EQ(GetEnhanceDibFromPIMFile(Work("tiffdata").c_str(), 1), 0u);
}

TEST(SaveBackPIMFile, RoundTripLeavesTheFileAndItsBlock) {
    std::string path = Work("roundtrip.jpg");
    ASSERT_TRUE(JpegWithBlock(Data("plain.jpg"), path, MakeBlock(Plan(4, kStrong))));
    // Read before any library call on this file, so the comparison below covers the decoding as
    // well as the save.
    auto before = lumoratest::ReadAll(path);
    KROHBLK b = GetEnhanceDibFromPIMFile(path.c_str(), 0);
    ASSERT_NE(b, 0u);
    Dib first;
    ASSERT_TRUE(ReadDib(b, &first));
    EXPECT_EQ(SaveBackPIMFile(path.c_str(), b), 1);
    EXPECT_EQ(lumoratest::ReadAll(path), before);
    EXPECT_EQ(CheckIsPIM(path.c_str()), 1);
    Dib again = Enhance(path, 0);
    // Equal pixels show that saving didn't store the corrected picture, which a second decoding
    // would correct again.
    EXPECT_EQ(again.rgb, first.rgb);
    // The block stays the caller's.
    EXPECT_GT(kroHeapSize(0, b), 0);
    kroHeapFree(0, b);
    // The return value is 1 even with no path and no block, so it tells a caller nothing about the
    // arguments.
    EXPECT_EQ(SaveBackPIMFile(nullptr, 0), 1);
}

// ---- the bitmap helpers ----

TEST(PackedDib, HeaderPaletteAndFill) {
    // entries is the palette length, stride the padded row length in bytes, and first to third the
    // leading bytes of the pixel data. second and third are compared for 24 bits alone.
    struct DibCase { int w, h, bits; uint32_t colour; int entries; int stride; uint8_t first, second, third; };
    // The colour has red in its low byte, so 0x00102030 is stored as 0x10, 0x20, 0x30. At 8 bits
    // it becomes a weighted grey: (3648 + 4800 + 464) / 255 = 34. Strides round up to four bytes:
    // 15 to 16 at 24 bits, 5 to 8 at 8 bits, and 9 one-bit pixels need 2 bytes, padded to 4.
    const DibCase cases[] = {
        {5, 3, 24, 0x00102030, 0, 16, 0x10, 0x20, 0x30},   // blue, green, red
        {5, 3, 24, 0x00404040, 0, 16, 0x40, 0x40, 0x40},
        {5, 3, 8, 0x00102030, 256, 8, (76 * 0x30 + 150 * 0x20 + 29 * 0x10) / 255, 0, 0},
        {9, 2, 1, 0x00000001, 2, 4, 0xFF, 0xFF, 0xFF},
        {9, 2, 1, 0, 2, 4, 0, 0, 0},
    };
    for (const DibCase& c : cases) {
        KROHBLK b = colorwell::CreatePackedDib(c.w, c.h, c.bits, 300, c.colour);
        ASSERT_NE(b, 0u);
        EXPECT_EQ(kroHeapSize(0, b), 40 + 4 * c.entries + c.stride * c.h);
        const uint8_t* p = (const uint8_t*)kroHeapLock(0, b, 0);
        uint32_t v;
        // These offsets are the header's colour count (32), image size (20) and vertical
        // resolution (28). The resolution is stored as passed, without conversion.
        memcpy(&v, p + 32, 4); EXPECT_EQ((int)v, c.entries);
        memcpy(&v, p + 20, 4); EXPECT_EQ((int)v, c.stride * c.h);
        memcpy(&v, p + 28, 4); EXPECT_EQ(v, 300u);
        // The palette lies between header and pixels at four bytes an entry, so 8-bit pixels begin
        // at 40 + 1024 = 1064.
        const uint8_t* px = p + 40 + 4 * c.entries;
        EXPECT_EQ(px[0], c.first) << c.bits;
        if (c.bits == 24) { EXPECT_EQ(px[1], c.second); EXPECT_EQ(px[2], c.third); }
        // The 8-bit palette is a grey ramp in which entry i has the value i, checked at entry 200;
        // the fourth byte of an entry is reserved and zero.
        if (c.bits == 8) { EXPECT_EQ(p[40 + 4 * 200], 200); EXPECT_EQ(p[40 + 4 * 200 + 3], 0); }
        // Entry 0 is black and entry 1 white, so a fill of 0xFF bytes paints white.
        if (c.bits == 1) { EXPECT_EQ(p[40 + 4], 255); EXPECT_EQ(p[40], 0); }
        kroHeapUnlock(0, b, 0);
        kroHeapFree(0, b);
    }
    // A zero or negative side and a depth of 16 bits give no block.
    EXPECT_EQ(colorwell::CreatePackedDib(0, 5, 24, 72, 0), 0u);
    EXPECT_EQ(colorwell::CreatePackedDib(5, -1, 24, 72, 0), 0u);
    EXPECT_EQ(colorwell::CreatePackedDib(5, 5, 16, 72, 0), 0u);
    // Sizes whose product wraps in 32 bits are refused, not allocated short.
    EXPECT_EQ(colorwell::CreatePackedDib(70000, 70000, 24, 72, 0), 0u);
    EXPECT_EQ(colorwell::CreatePackedDib(0x40000000, 16, 24, 72, 0), 0u);
}

TEST(PackedDib, ReduceOnePixelWideAndTall) {
    // 1 x 5 to 1 x 2 and 5 x 1 to 2 x 1: the step toward the centre stays inside.
    std::vector<uint8_t> col = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    // The last argument is the source row length. It is 3 here, so source rows may be packed,
    // while the result's rows are padded to four bytes.
    uint8_t* r = colorwell::ResizeRgb24(1, 5, 1, 2, col.data(), 3);
    ASSERT_NE(r, nullptr);
    auto e = ExpectedReduction(col, 1, 5, 1, 2);
    EXPECT_EQ(r[0], e[0]);
    EXPECT_EQ(r[4], e[3]);  // rows 4 bytes apart
    delete[] r;
    // The same 15 bytes are now read as a single row of five pixels.
    uint8_t* s = colorwell::ResizeRgb24(5, 1, 2, 1, col.data(), 15);
    ASSERT_NE(s, nullptr);
    auto f = ExpectedReduction(col, 5, 1, 2, 1);
    // Just the six pixel bytes are compared; the two that pad the row to eight are left out.
    EXPECT_EQ(std::vector<uint8_t>(s, s + 6), f);
    // The caller owns the returned array and must release it with delete[], not through the kro
    // heap.
    delete[] s;
    uint8_t* one = colorwell::ResizeRgb24(1, 1, 1, 1, col.data(), 3);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 1);
    delete[] one;
    // An empty target gives null, not a zero-length array.
    EXPECT_EQ(colorwell::ResizeRgb24(1, 1, 0, 1, col.data(), 3), nullptr);
}
