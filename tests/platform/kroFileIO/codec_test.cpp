// Streams, JPEG and TIFF reading against ImageMagick's decoding, damaged
// files, and saving (checked back here and natively by the saved check).
#include "kio_test_util.h"
#include <algorithm>
#include <fstream>
#include <thread>
extern "C" {
#include <jpeglib.h>
}

using namespace kiotest;

namespace {

// ---------------------------------------------------------------- streams

TEST(Streams, MissingFileAndBadArgumentsGiveNoStream) {
    // A failed open is reported only by the null pointer, so callers have to test it. The destroy
    // call returns 0 for null, against 1 for a real stream in the tests below.
    EXPECT_EQ(nullptr, kroIOCreateStdStream(DataPath("no-such-file.jpg").c_str(), KRO_IO_READ));
    EXPECT_EQ(nullptr, kroIOCreateStdStream(nullptr, KRO_IO_READ));
    EXPECT_EQ(nullptr, kroIOCreateStdStream(L"", KRO_IO_READ));
    EXPECT_EQ(0, kroIODestroyStdStream(nullptr));
}

TEST(Streams, ReadSeekSizeAndName) {
    std::wstring path = DataPath("rgb.jpg");
    std::vector<uint8_t> file = ReadFileBytes(path);
    ASSERT_GT(file.size(), 100u);
    IoStream* s = kroIOCreateStdStream(path.c_str(), 0x45);   // read, share write and delete
    ASSERT_NE(nullptr, s);
    EXPECT_EQ((int64_t)file.size(), s->GetSize(s));
    uint8_t buf[16];
    // Seek returns the new absolute position, not the distance moved. Origin 0 counts from the
    // start and origin 2 from the end, which is why the seek by -4 below has to return the file
    // size minus 4.
    EXPECT_EQ(10, s->Seek(s, 10, 0));
    EXPECT_EQ(16, s->Read(s, buf, 16));
    EXPECT_EQ(0, memcmp(buf, file.data() + 10, 16));
    EXPECT_EQ((int32_t)file.size() - 4, s->Seek(s, -4, 2));
    // Four bytes remain, so a request for 16 returns 4, and the next one returns 0. A short read
    // or a zero at the end is a normal result and not an error code.
    EXPECT_EQ(4, s->Read(s, buf, 16));
    EXPECT_EQ(0, s->Read(s, buf, 16));
    wchar_t name[260] = L"";
    EXPECT_EQ(1, s->GetFileName(s, name));
    EXPECT_EQ(path, std::wstring(name));
    EXPECT_EQ(nullptr, s->Write);          // a reading stream cannot write
    EXPECT_EQ(1, kroIODestroyStdStream(s));
}

TEST(Streams, WritingStreamCreatesTheFile) {
    std::wstring path = DataPath("out/stream.bin");
    IoStream* s = kroIOCreateStdStream(path.c_str(), KRO_IO_WRITE);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(5, s->Write(s, "hello", 5));
    // A stream opened for writing can also seek and read, so the bytes are first checked through
    // the same stream.
    EXPECT_EQ(0, s->Seek(s, 0, 0));
    char back[5];
    EXPECT_EQ(5, s->Read(s, back, 5));
    // The stream is destroyed before the file is opened again by path, so that the second check
    // sees what really reached the disk and no open handle gets in the way of the delete.
    kroIODestroyStdStream(s);
    std::vector<uint8_t> v = ReadFileBytes(path);
    EXPECT_EQ(std::string("hello"), std::string(v.begin(), v.end()));
    DeleteFileW(path.c_str());
}

// Valid positions run from 0 up to the length. With 10 bytes, 11 and -1 are refused with -1, and a
// read of 20 bytes from position 8 stops after "89". The array also has a terminating zero, but
// the length passed leaves it out.
TEST(Streams, MemoryStreamBounds) {
    const char data[] = "0123456789";
    IoStream* s = kroIOCreateMemStream(data, 10);
    ASSERT_NE(nullptr, s);
    char b[20];
    EXPECT_EQ(-1, s->Seek(s, 11, 0));
    EXPECT_EQ(-1, s->Seek(s, -1, 0));
    EXPECT_EQ(8, s->Seek(s, 8, 0));
    EXPECT_EQ(2, s->Read(s, b, 20));
    EXPECT_EQ(0, memcmp(b, "89", 2));
    // This kind of stream has no file behind it and leaves the function pointer null, so code
    // taking an arbitrary stream must test the pointer before calling it.
    EXPECT_EQ(nullptr, s->GetFileName);
    EXPECT_EQ(1, kroIODestroyStdStream(s));
}

// ---------------------------------------------------------------- fit rule

struct FitCase { int w, h, bw, bh, ew, eh; };
class FitSizeTest : public ::testing::TestWithParam<FitCase> {};
// The smaller of the two ratios scales both sides, rounded to nearest, never enlarging and never
// going below 1. 2000x1500 in 400x100 uses 100/1500, so the width is 133.3 and becomes 133.
// 4000x3000 in 390x390 gives a height of 292.5, which becomes 293. 1x1000 in 10x10 would give a
// width of 0.01 and is held at 1. A box of 0x0 means no limit.
TEST_P(FitSizeTest, Fits) {
    FitCase c = GetParam();
    // Starting from -1 makes an output that is never written fail the comparison.
    int32_t w = -1, h = -1;
    kroIOFitSize(c.w, c.h, c.bw, c.bh, &w, &h);
    EXPECT_EQ(c.ew, w);
    EXPECT_EQ(c.eh, h);
}
INSTANTIATE_TEST_SUITE_P(Boxes, FitSizeTest, ::testing::Values(
    FitCase{2000, 1500, 160, 160, 160, 120}, FitCase{2000, 1500, 400, 100, 133, 100},
    FitCase{1500, 2000, 160, 160, 120, 160}, FitCase{100, 50, 200, 200, 100, 50},
    FitCase{97, 61, 40, 40, 40, 25}, FitCase{1, 1000, 10, 10, 1, 10}, FitCase{1000, 1, 10, 10, 10, 1},
    FitCase{640, 480, 0, 0, 640, 480}, FitCase{4000, 3000, 390, 390, 390, 293}));

// ---------------------------------------------------------------- JPEG

struct DecodeCase { const char* file; const char* dump; int format; int maxErr; double meanErr; };
class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Each case names a file, its reference dump, the expected format id and the allowed error.
// Several files share one dump, so planar, tiled or Exif-carrying variants must decode to the same
// picture as the plain one.
TEST_P(DecodeTest, MatchesImageMagick) {
    DecodeCase c = GetParam();
    Opened o(DataPath(c.file));
    ASSERT_NE(nullptr, o.image) << c.file << " rc " << o.rc;
    EXPECT_EQ(c.format, o.info.FormatId);
    EXPECT_EQ(97, o.info.Width);
    EXPECT_EQ(61, o.info.Height);
    EXPECT_EQ(1084, o.info.Size);
    PixelsHolder p;
    // A box of 0 by 0 asks for the full size, and the null pointer means no progress or cancel
    // callbacks.
    ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px));
    EXPECT_EQ(97, p.px.Width);
    EXPECT_EQ(61, p.px.Height);
    // Rows are padded to a multiple of four bytes: 97 pixels take 291 bytes at 24 bits and are
    // stored in 292. Code walking the rows must step by Stride and not by width times pixel size.
    EXPECT_EQ(0, p.px.Stride % 4);
    std::vector<uint8_t> ref = ReadFileBytes(DataPath(c.dump));
    if (p.px.BitsPerPixel == 48) {
        Diff d = CompareToRgb16Dump(p.px, ref);
        EXPECT_LE(d.max, c.maxErr) << c.file;
        EXPECT_LE(d.mean, c.meanErr) << c.file;
    } else {
        EXPECT_EQ(24, p.px.BitsPerPixel);
        Diff d = CompareToRgbDump(p.px, ref);
        EXPECT_LE(d.max, c.maxErr) << c.file;
        EXPECT_LE(d.mean, c.meanErr) << c.file;
    }
    // the same image decodes twice to the same pixels
    PixelsHolder q;
    ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &q.px));
    EXPECT_EQ(kroHeapSize(0, p.px.Block), kroHeapSize(0, q.px.Block));
    // The comparison covers the whole block, including the padding at the end of each row, so a
    // decoder that left those bytes unset could fail here even with equal pixels.
    EXPECT_EQ(0, memcmp(kroHeapLock(0, p.px.Block, 0), kroHeapLock(0, q.px.Block, 0), (size_t)kroHeapSize(0, p.px.Block)));
    kroHeapUnlock(0, p.px.Block, 0);
    kroHeapUnlock(0, q.px.Block, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeTest, ::testing::Values(
    DecodeCase{"rgb.jpg", "rgb.rgb", 1, 2, 0.3},
    DecodeCase{"grey.jpg", "grey.rgb", 1, 1, 0.1},
    DecodeCase{"cmyk.jpg", "cmyk.rgb", 1, 3, 0.6},
    DecodeCase{"exif.jpg", "rgb.rgb", 1, 2, 0.3},
    DecodeCase{"rgb8.tif", "rgb8.rgb", 3, 0, 0.0},
    DecodeCase{"planar8.tif", "rgb8.rgb", 3, 0, 0.0},
    DecodeCase{"grey8.tif", "grey8.rgb", 3, 0, 0.0},
    DecodeCase{"jpeg.tif", "jpeg_tif.rgb", 3, 3, 0.6},
    DecodeCase{"rgb16.tif", "rgb16.rgb", 3, 0, 0.0},
    DecodeCase{"tiled16.tif", "rgb16.rgb", 3, 0, 0.0},
    DecodeCase{"grey16.tif", "grey16.rgb", 3, 0, 0.0},
    DecodeCase{"headerfirst.tif", "src.rgb", 3, 0, 0.0}));

TEST(Jpeg, SixteenBitTiffsAreKeptAt48Bits) {
    for (const char* f : {"rgb16.tif", "tiled16.tif", "grey16.tif"}) {
        Opened o(DataPath(f));
        ASSERT_NE(nullptr, o.image) << f;
        EXPECT_EQ(48, o.info.BitsPerPixel) << f;
        PixelsHolder p;
        ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px));
        EXPECT_EQ(48, p.px.BitsPerPixel) << f;
        // 97 pixels of 6 bytes make 582, and rounding up to a multiple of four gives 584.
        EXPECT_EQ(((97 * 6 + 3) / 4) * 4, p.px.Stride);
    }
}

TEST(Jpeg, BoxDecodeFitsAndAveragesLikeABoxFilter) {
    Opened o(DataPath("rgb.jpg"));
    ASSERT_NE(nullptr, o.image);
    PixelsHolder p;
    // The width is the tighter limit here: 97 becomes 40, and 61 * 40 / 97 is 25.2, which rounds
    // to 25.
    ASSERT_EQ(0, kroIOReadImage(o.image, 40, 40, nullptr, &p.px));
    EXPECT_EQ(40, p.px.Width);
    EXPECT_EQ(25, p.px.Height);
    Diff d = CompareToRgbDump(p.px, ReadFileBytes(DataPath("rgb_40x25.rgb")));
    EXPECT_LE(d.mean, 6.0);        // ImageMagick's box filter weighs the edges differently
    EXPECT_LE(d.max, 48);
    // A box larger than the image gives the image unscaled.
    PixelsHolder q;
    // The same open image is read again with another box, so a read must not use up or alter the
    // image's state.
    ASSERT_EQ(0, kroIOReadImage(o.image, 500, 500, nullptr, &q.px));
    EXPECT_EQ(97, q.px.Width);
    EXPECT_EQ(61, q.px.Height);
}

TEST(Tiff, BoxDecodeOf16BitStaysAt48Bits) {
    Opened o(DataPath("rgb16.tif"));
    ASSERT_NE(nullptr, o.image);
    PixelsHolder p;
    ASSERT_EQ(0, kroIOReadImage(o.image, 30, 30, nullptr, &p.px));
    EXPECT_EQ(30, p.px.Width);
    // 61 * 30 / 97 is 18.9 and rounds up to 19, where cutting off the fraction would give 18.
    EXPECT_EQ(19, p.px.Height);
    EXPECT_EQ(48, p.px.BitsPerPixel);
}

// CMYK and YCCK files written here with libjpeg, with and without the
// Adobe marker (whose files store inverted values).
std::vector<uint8_t> WriteCmykJpeg(J_COLOR_SPACE target, bool adobe, const std::vector<uint8_t>& cmyk, int w, int h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so this helper has no
    // failure return.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Given a null buffer and size 0, libjpeg allocates the output itself and grows it as needed.
    // The final pointer and size are set by jpeg_finish_compress.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    // jpeg_set_defaults picks a file colour space from in_color_space, so the wanted one must be
    // set after it or it would be overwritten.
    jpeg_set_colorspace(&c, target);
    jpeg_set_quality(&c, 100, TRUE);
    // For YCCK libjpeg subsamples the two chroma components by default. Full sampling for all
    // components keeps neighbouring pixels from being averaged, which would swamp the small error
    // the test allows.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    // jpeg_set_colorspace sets this flag itself and turns it on for CMYK and YCCK, so the choice
    // has to be made after that call.
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = (JSAMPROW)&cmyk[(size_t)y * w * 4];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied out before the buffer is freed. jpeg_destroy_compress does not release
    // a buffer that jpeg_mem_dest allocated, so that is left to the caller.
    std::vector<uint8_t> v(mem, mem + size);
    free(mem);
    return v;
}

struct CmykCase { J_COLOR_SPACE space; bool adobe; };
class CmykTest : public ::testing::TestWithParam<CmykCase> {};
// The picture is defined as ink amounts and stored inverted when the Adobe marker is written, so
// every case must decode to the same light values. A reader that ignored the marker would give a
// negative in one kind of file.
TEST_P(CmykTest, InkBecomesLight) {
    CmykCase k = GetParam();
    const int w = 16, h = 8;
    std::vector<uint8_t> stored((size_t)w * h * 4);
    std::vector<uint8_t> ink(stored.size());
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c) {
            // The factors give the channels different values in a pixel, so swapped channels show
            // up. Pixel 1 has 37 for C and (37 + 183) % 200 = 20 for K. With the marker these are
            // stored as 218 and 235.
            ink[4 * i + c] = (uint8_t)((i * 37 + c * 61) % 200);    // amount of ink
            stored[4 * i + c] = k.adobe ? (uint8_t)(255 - ink[4 * i + c]) : ink[4 * i + c];
        }
    std::vector<uint8_t> file = WriteCmykJpeg(k.space, k.adobe, stored, w, h);
    IoStream* s = kroIOCreateMemStream(file.data(), (uint32_t)file.size());
    int32_t rc = -1;
    KroIOImage* img = kroIOOpenImage(0, s, nullptr, 0, &rc);
    ASSERT_NE(nullptr, img) << rc;
    PixelsHolder p;
    ASSERT_EQ(0, kroIOReadImage(img, 0, 0, nullptr, &p.px));
    const uint8_t* px = (const uint8_t*)kroHeapLock(0, p.px.Block, 0);
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* in = &ink[((size_t)y * w + x) * 4];
            for (int c = 0; c < 3; ++c) {       // R from C, G from M, B from Y
                // Each colour is the light left by its ink, dimmed by the light left by black. For
                // pixel 1, red is 218 * 235 / 255 = 200.
                int expect = (255 - in[c]) * (255 - in[3]) / 255;
                // Pixels lie in memory as B, G, R, so 2 - c turns the channel number counted from
                // red into its byte offset.
                int got = px[(size_t)y * p.px.Stride + 3 * x + (2 - c)];
                worst = std::max(worst, abs(expect - got));
            }
        }
    EXPECT_LE(worst, 4);
    kroHeapUnlock(0, p.px.Block, 0);
    // The image was opened on this stream, so it is closed while the stream still exists.
    kroIOCloseImage(img);
    kroIODestroyStdStream(s);
}
// YCCK without the marker is not a case, because libjpeg takes a four-component file without it to
// be CMYK and nothing in the file would say otherwise.
INSTANTIATE_TEST_SUITE_P(Kinds, CmykTest, ::testing::Values(
    CmykCase{JCS_CMYK, true}, CmykCase{JCS_YCCK, true}, CmykCase{JCS_CMYK, false}));

// ---------------------------------------------------------------- Exif, ICC

std::map<std::string, std::string> ReadExpected() {
    std::map<std::string, std::string> m;
    std::vector<uint8_t> v = ReadFileBytes(DataPath("exif_expected.txt"));
    std::string s(v.begin(), v.end()), line;
    size_t pos = 0;
    // Each line is cut at its first '=', so a value may itself contain that character. Lines
    // without one are skipped, and a last line without a newline is still read because its end is
    // set to the end of the text.
    while (pos < s.size()) {
        size_t e = s.find('\n', pos);
        if (e == std::string::npos) e = s.size();
        line = s.substr(pos, e - pos);
        size_t eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
        pos = e + 1;
    }
    return m;
}

TEST(Exif, ItemsAgreeWithImageMagick) {
    Opened o(DataPath("exif.jpg"));
    ASSERT_NE(nullptr, o.image);
    Items it = o.Enum();
    std::map<std::string, std::string> ex = ReadExpected();
    // The count matches the 13 rows of the table below. Looking up a name with ex[...] would
    // silently create an empty entry, so a short or misread file is caught here first.
    ASSERT_EQ(13u, ex.size());
    struct { const char* name; int32_t id; bool text; } map[] = {
        {"Make", 11007, true}, {"Model", 11008, true}, {"Orientation", 11010, false},
        {"XResolution", 11014, false}, {"DateTime", 11020, true}, {"ExposureTime", 11501, false},
        {"FNumber", 11502, false}, {"PhotographicSensitivity", 11505, false}, {"DateTimeOriginal", 11508, true},
        {"ExposureBiasValue", 11515, false}, {"FocalLength", 11521, false}, {"ColorSpace", 11528, false},
        {"PixelXDimension", 11529, false}};
    for (auto& m : map) {
        const std::vector<uint8_t>* v = it.Find(m.id);
        ASSERT_NE(nullptr, v) << m.name;
        // Values are compared as text, so rationals have to keep the numerator and denominator of
        // the file instead of being reduced.
        EXPECT_EQ(ex[m.name], m.text ? ItemText(v) : ItemNumber(v)) << m.name;
    }
    // types of the image model's vocabulary
    EXPECT_EQ(KRO_IO_TYPE_SHORT, TypeOf(*it.Find(11010)));
    EXPECT_EQ(KRO_IO_TYPE_SRATIONAL, TypeOf(*it.Find(11515)));
    EXPECT_EQ(KRO_IO_TYPE_LONG, TypeOf(*it.Find(11529)));       // stored as a short in the file
    // The four-byte value is followed by six more bytes. The white point in the save test shows
    // the same overhead, with 16 bytes of values in an item of 22.
    EXPECT_EQ(10u, it.Find(11529)->size());
    const std::vector<uint8_t>* ver = it.Find(11507);
    ASSERT_NE(nullptr, ver);
    // Only the first four bytes are the version. The item goes on after them, so comparing it
    // whole would fail.
    EXPECT_EQ(std::string("0230"), std::string(ver->begin(), ver->begin() + 4));
    EXPECT_EQ(KRO_IO_TYPE_BYTES, TypeOf(*ver));
    // sizes: bare four bytes; the Exif block as bytes
    ASSERT_NE(nullptr, it.Find(KRO_IO_ITEM_WIDTH));
    EXPECT_EQ(4u, it.Find(KRO_IO_ITEM_WIDTH)->size());
    uint32_t w;
    memcpy(&w, it.Find(KRO_IO_ITEM_WIDTH)->data(), 4);
    EXPECT_EQ(97u, w);
    std::vector<uint8_t> exifBin = ReadFileBytes(DataPath("exif.bin"));
    ASSERT_NE(nullptr, it.Find(KRO_IO_ITEM_EXIF_BLOCK));
    EXPECT_EQ(exifBin.size() + 6, it.Find(KRO_IO_ITEM_EXIF_BLOCK)->size());
    // a file without Exif data has none of these
    Opened plain(DataPath("rgb.jpg"));
    Items pi = plain.Enum();
    EXPECT_EQ(nullptr, pi.Find(11007));
    EXPECT_EQ(nullptr, pi.Find(KRO_IO_ITEM_EXIF_BLOCK));
    EXPECT_NE(nullptr, pi.Find(KRO_IO_ITEM_HEIGHT));
}

// Takes off the four type bytes that end the item and returns the bare profile. A missing or too
// short item gives an empty vector, so the caller's comparison fails without reading out of
// bounds.
std::vector<uint8_t> IccOf(const Items& it) {
    const std::vector<uint8_t>* v = it.Find(KRO_IO_ITEM_ICC_PROFILE);
    if (!v || v->size() < 4) return {};
    EXPECT_EQ(KRO_IO_TYPE_ICC, TypeOf(*v));
    return std::vector<uint8_t>(v->begin(), v->end() - 4);
}

TEST(Icc, MultiSegmentJpegProfileAndTiffProfileAreWhole) {
    std::vector<uint8_t> ref = ReadFileBytes(DataPath("big.icc"));
    // A JPEG marker segment holds less than 64 KB, so a profile of 70000 bytes must be split over
    // at least two. The size check makes sure the test really covers joining them.
    ASSERT_EQ(70000u, ref.size());
    for (const char* f : {"icc.jpg", "meta.tif"}) {
        Opened o(DataPath(f));
        ASSERT_NE(nullptr, o.image) << f;
        EXPECT_EQ(ref, IccOf(o.Enum())) << f;
    }
    Opened none(DataPath("rgb.jpg"));
    EXPECT_EQ(nullptr, none.Enum().Find(KRO_IO_ITEM_ICC_PROFILE));
}

TEST(Tiff, DescriptiveTagsBecomeItems) {
    Opened o(DataPath("meta.tif"));
    ASSERT_NE(nullptr, o.image);
    Items it = o.Enum();
    EXPECT_EQ("TiffMaker", ItemText(it.Find(11007)));
    EXPECT_EQ("TM-2", ItemText(it.Find(11008)));
    EXPECT_EQ("8", ItemNumber(it.Find(11010)));
    EXPECT_EQ(nullptr, it.Find(11001));      // structure tags are not items
}

// ---------------------------------------------------------------- damaged input

struct BadCase { const char* file; bool opens; };   // opens: the header is intact
class BadInputTest : public ::testing::TestWithParam<BadCase> {};
TEST_P(BadInputTest, FailsCleanly) {
    BadCase c = GetParam();
    // The count is taken before anything is opened and compared after the inner block has ended,
    // when the helpers have released what they held. A block left behind by a failing path shows
    // as a difference.
    int32_t heapBefore = kroHeapCount(0);
    {
        Opened o(DataPath(c.file));
        ASSERT_NE(nullptr, o.stream) << c.file;
        if (!c.opens) {
            EXPECT_EQ(nullptr, o.image) << c.file;
            EXPECT_LT(o.rc, 0) << c.file;
        } else {
            ASSERT_NE(nullptr, o.image) << c.file;
            PixelsHolder p;
            // libjpeg by itself only warns about data that ends early and fills in the rest, so a
            // truncated JPEG fails here only because the reader treats such damage as an error.
            EXPECT_LT(kroIOReadImage(o.image, 0, 0, nullptr, &p.px), 0) << c.file;
            // After a failed read the block handle is 0, so there is no half-filled picture for
            // the caller to use or free.
            EXPECT_EQ(0u, p.px.Block);
            PixelsHolder q;
            // The scaled read must fail too, and it runs on an image whose previous read has
            // already failed.
            EXPECT_LT(kroIOReadImage(o.image, 20, 20, nullptr, &q.px), 0) << c.file;
        }
    }
    EXPECT_EQ(heapBefore, kroHeapCount(0)) << c.file;
}
INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, ::testing::Values(
    BadCase{"zero.jpg", false}, BadCase{"zero.tif", false}, BadCase{"corrupt_sof.jpg", false},
    BadCase{"corrupt_ifd.tif", false}, BadCase{"truncated.jpg", true}, BadCase{"corrupt_scan.jpg", true},
    BadCase{"truncated.tif", false}, BadCase{"cut_data.tif", true}));

// The two codes differ on purpose for callers: an empty file counts as damaged, while a file with
// content that matches no known signature counts as an unknown format.
TEST(BadInput, ZeroLengthIsReportedAsDamaged) {
    Opened o(DataPath("zero.jpg"));
    EXPECT_EQ(nullptr, o.image);
    EXPECT_EQ(KRO_IO_ERR_CORRUPT, o.rc);
    Opened t(DataPath("src.rgb"));      // no known signature
    EXPECT_EQ(nullptr, t.image);
    EXPECT_EQ(KRO_IO_ERR_FORMAT, t.rc);
}

// ---------------------------------------------------------------- saving

struct Props {
    std::map<int32_t, std::vector<uint8_t>> m;
    // The callback handed to the saver, with the Props object arriving as the user pointer. It
    // returns the number of bytes copied, or 0 for an item that is not there. A larger item is cut
    // to cap, and the return value alone does not show that.
    static int32_t Get(void* u, int32_t id, void* buf, int32_t cap) {
        Props* p = (Props*)u;
        auto it = p->m.find(id);
        if (it == p->m.end()) return 0;
        int32_t n = std::min<int32_t>(cap, (int32_t)it->second.size());
        memcpy(buf, it->second.data(), (size_t)n);
        return n;
    }
};

// The source picture as B, G, R rows (24 bits) or B, G, R 16-bit rows.
struct Picture {
    int w = 97, h = 61, stride = 0, bpp = 24;
    std::vector<uint8_t> px;
};
// Turns a packed R, G, B dump into the padded B, G, R rows the saver takes. Rows are 292 bytes at
// 24 bits and 584 at 48.
Picture LoadSource(int bpp) {
    Picture p;
    p.bpp = bpp;
    std::vector<uint8_t> rgb = ReadFileBytes(DataPath(bpp == 48 ? "rgb16.rgb" : "src.rgb"));
    int bytes = bpp / 8;
    p.stride = ((p.w * bytes + 3) / 4) * 4;
    // Filling with zeros gives the padding bytes a fixed value, since the copy below writes only
    // pixels.
    p.px.assign((size_t)p.stride * p.h, 0);
    int cs = bytes / 3;
    // A missing dump or one of the wrong size gives a Picture with empty pixels, which callers can
    // test for before they save.
    if (rgb.size() != (size_t)p.w * p.h * bytes) return Picture();
    // At 24 bits, red of pixel x = 1, y = 1 is read from (97 + 1) * 3 = 294 and written to 292 + 3
    // + 2 = 297. At 48 bits cs is 2 and both bytes of a component move together, so their order is
    // kept.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 3; ++c)
                memcpy(&p.px[(size_t)y * p.stride + (3 * x + (2 - c)) * cs], &rgb[((size_t)y * p.w + x) * bytes + c * cs],
                       (size_t)cs);
    return p;
}

Props SampleProps() {
    Props p;
    p.m[11007] = TextItem(L"SaveMaker");
    p.m[11008] = TextItem(L"Saver 9");
    p.m[11019] = TextItem(L"kroFileIO test");
    p.m[11020] = TextItem(L"2024:02:29 23:59:58");
    uint16_t orient = 1;
    p.m[11010] = TypedItem(&orient, 2, KRO_IO_TYPE_SHORT);
    uint32_t et[2] = {1, 125}, fn[2] = {80, 10};
    p.m[11501] = TypedItem(et, 8, KRO_IO_TYPE_RATIONAL);
    p.m[11502] = TypedItem(fn, 8, KRO_IO_TYPE_RATIONAL);
    int32_t bias[2] = {-7, 10};
    p.m[11515] = TypedItem(bias, 8, KRO_IO_TYPE_SRATIONAL);
    uint16_t iso = 200;
    p.m[11505] = TypedItem(&iso, 2, KRO_IO_TYPE_SHORT);
    p.m[11507] = TypedItem("0220", 4, KRO_IO_TYPE_BYTES);
    uint32_t wp[4] = {313, 1000, 329, 1000};
    // the colour-space arrays carry eight zero bytes before the type
    std::vector<uint8_t> wpv(16 + 8 + 4, 0);
    memcpy(wpv.data(), wp, 16);
    int32_t t15 = KRO_IO_TYPE_SRATIONAL;
    memcpy(wpv.data() + 24, &t15, 4);
    p.m[11022] = wpv;
    uint32_t pxd = 12345;                                      // replaced by the real size
    p.m[11529] = TypedItem(&pxd, 4, KRO_IO_TYPE_LONG);
    p.m[11906] = TextItem(L"Sunlight");                       // kept in the maker note
    int32_t stored[2] = {-15, 10};
    p.m[11911] = TypedItem(stored, 8, KRO_IO_TYPE_SRATIONAL);
    std::vector<uint8_t> icc = ReadFileBytes(DataPath("big.icc"));
    int32_t t5 = KRO_IO_TYPE_ICC;
    // The profile item ends with its type like the others. IccOf takes these four bytes off again
    // when the saved file is read back.
    icc.insert(icc.end(), (uint8_t*)&t5, (uint8_t*)&t5 + 4);
    p.m[KRO_IO_ITEM_ICC_PROFILE] = icc;
    return p;
}

// The result holds plain pointers into pic and props, so both must outlive the save call. Fields
// not set here stay zero, including OutputBits and the progress callbacks, and tests that need
// them fill them in afterwards.
KroIOSaveDesc Desc(const Picture& pic, int type, int quality, Props* props) {
    KroIOSaveDesc d;
    memset(&d, 0, sizeof d);
    d.Size = sizeof d;
    d.FileType = type;
    d.Width = pic.w;
    d.Height = pic.h;
    d.BitsPerPixel = pic.bpp;
    d.Stride = pic.stride;
    d.Pixels = pic.px.data();
    d.Quality = quality;
    d.GetProperty = props ? Props::Get : nullptr;
    d.PropertyUser = props;
    return d;
}

// Counts every matching file in the folder, so one left by an earlier run or another process is
// counted as well. The tests use it to show that a save, whether it succeeds or fails, leaves no
// temporary file.
int CountTempFiles() {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(DataPath("out/kio*.tmp").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    // FindFirstFileW has already delivered the first match, so it is counted before the next one
    // is asked for.
    do ++n; while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

TEST(Save, JpegKeepsPixelsPropertiesAndProfile) {
    Picture pic = LoadSource(24);
    ASSERT_FALSE(pic.px.empty());
    Props props = SampleProps();
    std::wstring path = DataPath("out/saved_q95.jpg");
    KroIOSaveDesc d = Desc(pic, KRO_IO_FORMAT_JPEG, 95, &props);
    ASSERT_EQ(0, kroIOSaveImage(path.c_str(), &d));
    EXPECT_EQ(0, CountTempFiles());

    Opened o(path);
    ASSERT_NE(nullptr, o.image);
    EXPECT_EQ(97, o.info.Width);
    PixelsHolder p;
    ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px));
    Diff diff = CompareToRgbDump(p.px, ReadFileBytes(DataPath("src.rgb")));
    EXPECT_LE(diff.mean, 3.6);     // ImageMagick at quality 95, 4:4:4: 3.2 on this picture
    EXPECT_LE(diff.max, 48);
    Items it = o.Enum();
    EXPECT_EQ("SaveMaker", ItemText(it.Find(11007)));
    EXPECT_EQ("Saver 9", ItemText(it.Find(11008)));
    EXPECT_EQ("2024:02:29 23:59:58", ItemText(it.Find(11020)));
    EXPECT_EQ("1/125", ItemNumber(it.Find(11501)));
    EXPECT_EQ("80/10", ItemNumber(it.Find(11502)));
    EXPECT_EQ("-7/10", ItemNumber(it.Find(11515)));
    EXPECT_EQ("200", ItemNumber(it.Find(11505)));
    EXPECT_EQ("1", ItemNumber(it.Find(11010)));
    // The width item went in as 12345 and the height item was not supplied at all, so both numbers
    // must come from the picture being saved.
    EXPECT_EQ("97", ItemNumber(it.Find(11529)));
    EXPECT_EQ("61", ItemNumber(it.Find(11530)));
    const std::vector<uint8_t>* wp = it.Find(11022);
    ASSERT_NE(nullptr, wp);
    // The item went in with 28 bytes and comes back with 22, so the padding used on input is not
    // part of what the reader returns.
    EXPECT_EQ(16u + 6u, wp->size());                          // two rationals
    EXPECT_EQ("Sunlight", ItemText(it.Find(11906)));
    EXPECT_EQ("-15/10", ItemNumber(it.Find(11911)));
    std::vector<uint8_t> icc = ReadFileBytes(DataPath("big.icc"));
    EXPECT_EQ(icc, IccOf(it));
}

TEST(Save, QualityIsHonoured) {
    Picture pic = LoadSource(24);
    std::vector<std::pair<int, double>> results;
    for (int q : {20, 60, 95}) {
        std::wstring path = DataPath("out/quality_q" + std::to_string(q) + ".jpg");
        // No properties are passed, so the file sizes compared below are not dominated by the
        // 70000-byte profile.
        KroIOSaveDesc d = Desc(pic, KRO_IO_FORMAT_JPEG, q, nullptr);
        ASSERT_EQ(0, kroIOSaveImage(path.c_str(), &d));
        Opened o(path);
        ASSERT_NE(nullptr, o.image);
        PixelsHolder p;
        ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px));
        results.emplace_back((int)ReadFileBytes(path).size(), CompareToRgbDump(p.px, ReadFileBytes(DataPath("src.rgb"))).mean);
    }
    EXPECT_LT(results[0].first, results[1].first);
    EXPECT_LT(results[1].first, results[2].first);
    // Only the lowest and highest quality are compared for error, while the file size has to grow
    // at both steps.
    EXPECT_GT(results[0].second, results[2].second);
}

struct TiffSaveCase { int srcBits, outBits; const char* name; };
class TiffSaveTest : public ::testing::TestWithParam<TiffSaveCase> {};
// Covers all four pairs of source and output depth. Equal depths must come back unchanged, and the
// mixed ones are checked against the conversion they need.
TEST_P(TiffSaveTest, ReadsBackExactly) {
    TiffSaveCase c = GetParam();
    Picture pic = LoadSource(c.srcBits);
    ASSERT_FALSE(pic.px.empty());
    Props props = SampleProps();
    std::wstring path = DataPath(std::string("out/") + c.name);
    KroIOSaveDesc d = Desc(pic, KRO_IO_FORMAT_TIFF, 0, &props);
    d.OutputBits = c.outBits;
    ASSERT_EQ(0, kroIOSaveImage(path.c_str(), &d));
    Opened o(path);
    ASSERT_NE(nullptr, o.image);
    EXPECT_EQ(c.outBits, o.info.BitsPerPixel);
    PixelsHolder p;
    ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px));
    if (c.outBits == 48 && c.srcBits == 48) {
        EXPECT_EQ(0, CompareToRgb16Dump(p.px, ReadFileBytes(DataPath("rgb16.rgb"))).max);
    } else if (c.outBits == 24) {
        Diff df = CompareToRgbDump(p.px, ReadFileBytes(DataPath(c.srcBits == 48 ? "rgb8.rgb" : "src.rgb")));
        // Going from 16 to 8 bits may round differently from the reference by one step. 24 bits to
        // 24 bits must be exact.
        EXPECT_LE(df.max, c.srcBits == 48 ? 1 : 0);
    } else {
        // 8-bit values widened by 257
        const uint8_t* q = (const uint8_t*)kroHeapLock(0, p.px.Block, 0);
        // The factor 257 maps 0 to 0 and 255 to 65535, the full range. Index 0 is blue of the
        // first pixel and index 5 is red of the second, so the component order is checked too.
        EXPECT_EQ(pic.px[0] * 257, *(const uint16_t*)q);
        EXPECT_EQ(pic.px[5] * 257, ((const uint16_t*)q)[5]);
        kroHeapUnlock(0, p.px.Block, 0);
    }
    Items it = o.Enum();
    EXPECT_EQ("SaveMaker", ItemText(it.Find(11007)));
    EXPECT_EQ(ReadFileBytes(DataPath("big.icc")), IccOf(it));
}
INSTANTIATE_TEST_SUITE_P(Depths, TiffSaveTest, ::testing::Values(
    TiffSaveCase{24, 24, "saved24.tif"}, TiffSaveCase{48, 48, "saved48.tif"},
    TiffSaveCase{24, 48, "saved24as48.tif"}, TiffSaveCase{48, 24, "saved48as24.tif"}));

TEST(Save, FortyEightBitPixelsSaveAsJpeg) {
    Picture pic = LoadSource(48);
    // OutputBits stays 0, which lets the saver reduce the pixels to 8 bits. Asking for 48 output
    // bits in a JPEG is refused, as the "jpeg48" case below shows.
    KroIOSaveDesc d = Desc(pic, KRO_IO_FORMAT_JPEG, 95, nullptr);
    std::wstring path = DataPath("out/saved48.jpg");
    ASSERT_EQ(0, kroIOSaveImage(path.c_str(), &d));
    Opened o(path);
    ASSERT_NE(nullptr, o.image);
    PixelsHolder p;
    ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px));
    EXPECT_LE(CompareToRgbDump(p.px, ReadFileBytes(DataPath("rgb8.rgb"))).mean, 3.6);
}

struct BadSave { const char* what; int field; int value; int32_t expect; };
class BadSaveTest : public ::testing::TestWithParam<BadSave> {};
TEST_P(BadSaveTest, RefusedAndNothingWritten) {
    BadSave c = GetParam();
    Picture pic = LoadSource(24);
    std::wstring path = DataPath("out/refused.jpg");
    // A file left by an earlier run would make the FileExists check fail for the wrong reason.
    DeleteFileW(path.c_str());
    // The descriptor is valid except for the one field changed below, so the error code can be
    // traced to that field.
    KroIOSaveDesc d = Desc(pic, KRO_IO_FORMAT_JPEG, 90, nullptr);
    switch (c.field) {
    case 0: d.FileType = c.value; break;
    case 1: d.Width = c.value; break;
    case 2: d.BitsPerPixel = c.value; break;
    case 3: d.Stride = c.value; break;
    case 4: d.Size = c.value; break;
    case 5: d.OutputBits = c.value; break;
    }
    EXPECT_EQ(c.expect, kroIOSaveImage(path.c_str(), &d)) << c.what;
    EXPECT_FALSE(FileExists(path)) << c.what;
    EXPECT_EQ(0, CountTempFiles());
}
// The second number selects the field in the switch above and the third is the value put there. A
// stride of 10 is refused because a row of 97 pixels needs at least 291 bytes.
INSTANTIATE_TEST_SUITE_P(Fields, BadSaveTest, ::testing::Values(
    BadSave{"type", 0, 15, KRO_IO_ERR_NOT_SUPPORTED}, BadSave{"width", 1, 0, KRO_IO_ERR_PARAM},
    BadSave{"bits", 2, 32, KRO_IO_ERR_PARAM}, BadSave{"stride", 3, 10, KRO_IO_ERR_PARAM},
    BadSave{"size", 4, 8, KRO_IO_ERR_PARAM}, BadSave{"jpeg48", 5, 48, KRO_IO_ERR_NOT_SUPPORTED}));

// Shared by the two callbacks below. last starts at -1 so that a first report of 0 counts as
// rising, and the default cancelAt is too high to be reached, so nothing is cancelled unless a
// test lowers it.
struct CancelCtx { int calls = 0; int last = -1; bool monotonic = true; int cancelAt = 1 << 30; };
void OnProgress(int32_t v, void* u) {
    CancelCtx* c = (CancelCtx*)u;
    // Repeating the same value is allowed. Only a step backwards clears the flag.
    if (v < c->last) c->monotonic = false;
    c->last = v;
    ++c->calls;
}
// Cancelling depends on how many reports have come in, so with cancelAt = 1 the first check after
// the first report stops the work, when it has already begun.
int32_t OnCancel(void* u) { return ((CancelCtx*)u)->calls >= ((CancelCtx*)u)->cancelAt; }

TEST(Save, CancelledSaveLeavesTheOldFile) {
    Picture pic = LoadSource(24);
    std::wstring path = DataPath("out/keep.tif");
    ASSERT_TRUE(WriteFileBytes(path, "old", 3));
    KroIOSaveDesc d = Desc(pic, KRO_IO_FORMAT_TIFF, 0, nullptr);
    CancelCtx ctx;
    ctx.cancelAt = 1;
    d.Progress = {91, 100, OnProgress, OnCancel, &ctx};
    // The old three bytes must survive, so the target may be replaced only once the new file is
    // complete.
    EXPECT_EQ(KRO_IO_ERR_CANCELLED, kroIOSaveImage(path.c_str(), &d));
    std::vector<uint8_t> v = ReadFileBytes(path);
    EXPECT_EQ(std::string("old"), std::string(v.begin(), v.end()));
    EXPECT_EQ(0, CountTempFiles());
    // without cancelling the progress runs from 91 to 100 and the file is replaced
    CancelCtx ok;
    d.Progress = {91, 100, OnProgress, OnCancel, &ok};
    EXPECT_EQ(0, kroIOSaveImage(path.c_str(), &d));
    EXPECT_TRUE(ok.monotonic);
    EXPECT_EQ(100, ok.last);
    EXPECT_GT(ReadFileBytes(path).size(), 1000u);
    DeleteFileW(path.c_str());
}

TEST(Read, ProgressAndCancel) {
    Opened o(DataPath("rgb16.tif"));
    ASSERT_NE(nullptr, o.image);
    CancelCtx ctx;
    KroIOProgress pr = {0, 100, OnProgress, OnCancel, &ctx};
    PixelsHolder p;
    ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, &pr, &p.px));
    EXPECT_TRUE(ctx.monotonic);
    EXPECT_EQ(100, ctx.last);
    CancelCtx stop;
    stop.cancelAt = 1;
    // Only the user pointer changes. The range and callbacks are reused, and the image has to be
    // readable again after a complete read.
    pr.User = &stop;
    PixelsHolder q;
    EXPECT_EQ(KRO_IO_ERR_CANCELLED, kroIOReadImage(o.image, 0, 0, &pr, &q.px));
    EXPECT_EQ(0u, q.px.Block);
}

// ---------------------------------------------------------------- calls

TEST(Open, ArgumentsAreChecked) {
    int32_t rc = 0;
    EXPECT_EQ(nullptr, kroIOOpenImage(0, nullptr, nullptr, 0, &rc));
    EXPECT_EQ(KRO_IO_ERR_PARAM, rc);
    IoStream* s = kroIOCreateStdStream(DataPath("rgb.jpg").c_str(), KRO_IO_READ);
    PlugImageInfo info;
    memset(&info, 0, sizeof info);
    info.Size = 2;
    // A record too small to be filled is refused, and the failed call must leave the stream
    // usable, because the next open goes through the same one.
    EXPECT_EQ(nullptr, kroIOOpenImage(0, s, &info, 0, &rc));
    info.Size = 12;                           // a short record gets its first bytes only
    KroIOImage* img = kroIOOpenImage(0, s, &info, 0, &rc);
    ASSERT_NE(nullptr, img);
    EXPECT_EQ(KRO_IO_FORMAT_JPEG, info.FormatId);
    // Width lies beyond the 12 bytes announced and so keeps the zero from the memset. Writing the
    // full record would run past the end of a caller's shorter structure.
    EXPECT_EQ(0, info.Width);
    EXPECT_EQ(KRO_IO_ERR_PARAM, kroIOEnumImageInfo(img, nullptr, nullptr));
    KroIOPixels px;
    EXPECT_EQ(KRO_IO_ERR_PARAM, kroIOReadImage(img, -1, 10, nullptr, &px));
    EXPECT_EQ(KRO_IO_ERR_PARAM, kroIOReadImage(nullptr, 0, 0, nullptr, &px));
    EXPECT_EQ(1, kroIOCloseImage(img));
    EXPECT_EQ(0, kroIOCloseImage(nullptr));
    kroIODestroyStdStream(s);
}

// Worker threads decode at the same time (the browser and the previews do).
TEST(Open, ThreadsDecodeAtTheSameTime) {
    const char* files[] = {"rgb.jpg", "rgb16.tif", "cmyk.jpg", "planar8.tif"};
    // Reference blocks decoded one at a time. The threads only read this vector, so it needs no
    // lock.
    std::vector<std::vector<uint8_t>> single;
    for (const char* f : files) {
        Opened o(DataPath(f));
        PixelsHolder p;
        EXPECT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px));
        const uint8_t* q = (const uint8_t*)kroHeapLock(0, p.px.Block, 0);
        single.emplace_back(q, q + kroHeapSize(0, p.px.Block));
        kroHeapUnlock(0, p.px.Block, 0);
    }
    // Each thread counts failures in its own element, so no lock is needed, and the results are
    // checked on the main thread after joining.
    std::vector<int> bad(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                // Each thread starts at a different point of the list, with t and t + 4 on the
                // same file, so both different formats and the same file can be decoded at once.
                // Thread 1 goes through 1, 2, 3, 0, 1, 2.
                int i = (t + round) % 4;
                Opened o(DataPath(files[i]));
                PixelsHolder p;
                if (!o.image || kroIOReadImage(o.image, 0, 0, nullptr, &p.px) != 0) { ++bad[t]; continue; }
                const uint8_t* q = (const uint8_t*)kroHeapLock(0, p.px.Block, 0);
                // The size is compared first, so memcmp never runs over blocks of different
                // length.
                if ((size_t)kroHeapSize(0, p.px.Block) != single[i].size() || memcmp(q, single[i].data(), single[i].size()))
                    ++bad[t];
                kroHeapUnlock(0, p.px.Block, 0);
            }
        });
    // The threads use local variables by reference, so they must all have ended before the counts
    // are read and those variables go away.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, bad[t]) << "thread " << t;
}

} // namespace
