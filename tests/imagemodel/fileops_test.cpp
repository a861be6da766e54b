// Image file operations: opening, saving in a format and as a save job's
// output (JPEG quality read back from the file's quantisation tables, 48-bit
// TIFF), building the output image of a raw file (sizes, labels, progress,
// writing the settings back), turning files and image objects, and that no
// user file is ever lost: cancelled saves, a full disk, damaged input and
// read-only files.
#include "develop_test_support.h"

#include "ImageFileOps.h"
#include "JpegTransform.h"

#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <algorithm>
#include <setjmp.h>

using namespace devtest;
using namespace CImageObject;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

// ---------------------------------------------------------------------------
// Helpers

struct JpegError {
    // Must stay the first member: libjpeg hands back only a pointer to its error manager, and the
    // handler casts that same address to JpegError to reach Jump.
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
};
// An error_exit handler may not return, and libjpeg's default one ends the process. Jumping back
// to the setjmp turns a bad file into an ordinary return value.
void OnJpegError(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->Jump, 1); }

// The IJG quality whose luminance table the file carries, -1 when none matches.
int JpegQualityOfFile(const std::string& path) {
    std::string data = ReadFileBytes(path);
    if (data.empty()) return -1;
    jpeg_decompress_struct d;
    JpegError err;
    d.err = jpeg_std_error(&err.Mgr);
    // Set after jpeg_std_error, which fills in the whole manager and would overwrite this handler.
    err.Mgr.error_exit = OnJpegError;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    jpeg_create_decompress(&d);
    // The decompressor reads straight from the string's buffer and takes no copy, so data has to
    // stay alive and unchanged until the header is read.
    jpeg_mem_src(&d, (const unsigned char*)data.data(), (unsigned long)data.size());
    jpeg_read_header(&d, TRUE);
    UINT16 table[DCTSIZE2];
    bool have = d.quant_tbl_ptrs[0] != nullptr;
    // Copied out because destroying the decompressor frees its tables. Reading the header is
    // enough, as the tables of the first scan come before its data.
    if (have) memcpy(table, d.quant_tbl_ptrs[0]->quantval, sizeof table);
    jpeg_destroy_decompress(&d);
    if (!have) return -1;
    // The table holds no quality number, so each quality is tried in turn and its table compared
    // as a whole. Single entries are not enough: the first one, 16 in the base table, scales to 1
    // both at quality 96 (8 percent) and at 99 (2 percent), while the largest, 121, gives 10 and
    // 2. The lowest matching quality is returned.
    for (int q = 1; q <= 100; ++q) {
        jpeg_compress_struct c;
        jpeg_error_mgr e;
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        // The input colour space has to be known before jpeg_set_defaults, which derives the
        // file's colour space and components from it. Nothing is compressed here; the object only
        // serves to build a table.
        c.in_color_space = JCS_RGB;
        c.input_components = 3;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, q, TRUE);
        bool same = memcmp(c.quant_tbl_ptrs[0]->quantval, table, sizeof table) == 0;
        jpeg_destroy_compress(&c);
        if (same) return q;
    }
    return -1;
}

// A file's pixels through the image I/O: its bit depth, size and rows (B, G, R).
struct FilePixels {
    bool Ok = false;
    int Width = 0, Height = 0, Bits = 0, Format = 0;
    std::vector<uint8_t> Rows;   // packed rows
    // Works on packed rows, so no stride enters: in a 48-bit picture 33 wide, pixel (2, 1) starts
    // at byte (33 + 2) * 6 = 210. The coordinates must lie inside a picture that was read with Ok
    // set.
    const uint8_t* At(int x, int y) const { return &Rows[((size_t)y * Width + x) * (Bits / 8)]; }
};
// On failure the result keeps its defaults, with Ok false and both sides 0. A test that goes
// straight to comparing a width therefore fails on 0 instead of passing by accident.
FilePixels ReadPixels(const std::string& path) {
    FilePixels f;
    std::wstring w = Wide(path);
    IoStream* s = kroIOCreateStdStream(w.c_str(), KRO_IO_READ);
    if (!s) return f;
    PlugImageInfo info;
    memset(&info, 0, sizeof info);
    info.Size = sizeof info;
    int32_t rc = 0;
    KroIOImage* image = kroIOOpenImage(0, s, &info, 0, &rc);
    KroIOPixels px = {};
    if (image && kroIOReadImage(image, 0, 0, nullptr, &px) == 0) {
        f.Width = px.Width;
        f.Height = px.Height;
        f.Bits = px.BitsPerPixel;
        f.Format = info.FormatId;
        const uint8_t* base = (const uint8_t*)kroHeapLock(0, px.Block, 0);
        const size_t row = (size_t)px.Width * (px.BitsPerPixel / 8);
        // Copies the used part of each row and drops what the stride adds. A row of 33 pixels at
        // 24 bits has 99 bytes, and any padding after them would spoil the comparisons with packed
        // layer pixels.
        for (int y = 0; y < px.Height; ++y) f.Rows.insert(f.Rows.end(), base + (size_t)y * px.Stride, base + (size_t)y * px.Stride + row);
        // The block belongs to the caller after a successful read: it is unlocked first and then
        // freed, once the rows have been copied out of it.
        kroHeapUnlock(0, px.Block, 0);
        kroHeapFree(0, px.Block);
        f.Ok = true;
    }
    // The image is closed before the stream it was opened on. It can be set even when reading its
    // pixels failed, so this stands outside the block above.
    if (image) kroIOCloseImage(image);
    kroIODestroyStdStream(s);
    return f;
}

// A w x h image object of 16-bit samples whose two bytes differ, with a path.
KROOBJ Make48BitImage(int w, int h, const std::string& path) {
    // Sample values depend on column, row and channel, so a shifted row, swapped channels or a
    // lost low byte shows in a comparison. Pixel (1, 1) in red gives 613 + 331 + 8198 + 17 = 9159,
    // or 0x23C7. Large pictures wrap at 16 bits, which does no harm.
    std::vector<uint16_t> px((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) px[((size_t)y * w + x) * 3 + c] = (uint16_t)(x * 613 + y * 331 + c * 4099 + 17);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect b = {0, 0, w, h};
    KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, 48);
    KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&b);
    // Describes the local buffer as three 16-bit samples per pixel with no row padding, hence a
    // stride of w * 6: 198 bytes for a width of 33.
    PixelBufferDesc d = {1, px.data(), 0, 0, w, h, 48, w * 6};
    KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, 48);
    KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    // Drops the reference from creation. The tests later read this layer through the image alone,
    // so from here on the image is what keeps it alive.
    Kro0Release(raster);
    std::wstring wide = Wide(path);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)wide.c_str());
    return image;
}

// A pattern image with a path of its own (never opened from it).
KROOBJ PatternAt(const std::string& path, int w = 40, int h = 30) {
    // SaveImageInFormat takes no file name and writes to the path stored in the object, so this
    // path chooses the target. The file need not exist yet.
    KROOBJ image = MakePatternImage(w, h);
    std::wstring wide = Wide(path);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)wide.c_str());
    return image;
}

// A 16-bit TIFF or a JPEG of w x h with a red 8 x 8 mark at the top-left corner.
bool WriteMarked(const std::string& path, int w, int h, bool tiff16) {
    KroIOSaveDesc d;
    memset(&d, 0, sizeof d);
    d.Size = sizeof d;
    d.FileType = tiff16 ? KRO_IO_FORMAT_TIFF : KRO_IO_FORMAT_JPEG;
    d.Width = w;
    d.Height = h;
    d.Quality = 95;
    // Both buffers are filled from the same 16-bit values, so the TIFF and the JPEG show the same
    // picture: pixel (10, 0) has blue 30370 in one and 30370 >> 8 = 118 in the other.
    std::vector<uint16_t> px16((size_t)w * h * 3);
    std::vector<uint8_t> px8((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The background keeps red at 30000 and the mark has red 65535 with blue 0, so the two
            // cannot be confused. At 640 x 480 the green ramp wraps past 65535 near the bottom,
            // which does not matter because MarkCorner looks at red and blue only.
            bool mark = x < 8 && y < 8;
            uint16_t v[3] = {(uint16_t)(mark ? 0 : 30000 + x * 37), (uint16_t)(mark ? 0 : 30000 + y * 91),
                             (uint16_t)(mark ? 65535 : 30000)};
            for (int c = 0; c < 3; ++c) {
                px16[((size_t)y * w + x) * 3 + c] = v[c];
                px8[((size_t)y * w + x) * 3 + c] = (uint8_t)(v[c] >> 8);
            }
        }
    d.BitsPerPixel = tiff16 ? 48 : 24;
    d.Stride = w * d.BitsPerPixel / 8;
    d.Pixels = tiff16 ? (const void*)px16.data() : (const void*)px8.data();
    d.OutputBits = tiff16 ? 48 : 0;
    return kroIOSaveImage(Wide(path).c_str(), &d) == 0;
}

// Where the red mark lies in a file: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, -1 nowhere.
int MarkCorner(const FilePixels& f) {
    // Samples are stored blue first, which puts red at byte 4 of a 48-bit pixel and byte 2 of a
    // 24-bit one. memcpy avoids reading a uint16_t from a byte address of unknown alignment. The
    // limits leave room for JPEG loss around the written 0 and 255.
    auto red = [&](int x, int y) {
        const uint8_t* p = f.At(x, y);
        if (f.Bits == 48) {
            uint16_t b, r;
            memcpy(&b, p, 2);
            memcpy(&r, p + 4, 2);
            return r > 60000 && b < 5000;
        }
        return p[2] > 220 && p[0] < 40;
    };
    // Each point lies three pixels in from its corner, well within the 8 x 8 mark. For 64 x 48 the
    // last one is (60, 44), and a mark turned into that corner covers 56..63 by 40..47.
    const int pts[4][2] = {{3, 3}, {f.Width - 4, 3}, {3, f.Height - 4}, {f.Width - 4, f.Height - 4}};
    for (int i = 0; i < 4; ++i)
        if (red(pts[i][0], pts[i][1])) return i;
    return -1;
}

// Temporary files any of the writers might leave: in the folder and in the temporary folder.
std::vector<std::string> Leftovers(const std::string& folder) {
    // Returned as full paths, so a failing check can tell which folder holds the file. An empty
    // list means that no file with one of these prefixes was found.
    std::vector<std::string> v;
    for (const char* p : {"Save", "EXF", "Exif", "kio"})
        for (const std::string& f : FilesStartingWith(folder, p)) v.push_back(folder + f);
    // Outside the picture's own folder only the EXF prefix is looked for.
    for (const std::string& f : FilesStartingWith(TempFolder(), "EXF")) v.push_back(TempFolder() + f);
    return v;
}

// The raw fixtures are written once and shared by the tests of the suite, so a test that may write
// to one works on a copy in its own folder. Output files and kept objects belong to a single test.
class FileOpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Folder = new ScratchFolder;
        s_Raw = (*s_Folder)("shot.k7r");
        s_Turned = (*s_Folder)("turned.k7r");
        std::string e;
        // The current white balance text and the original one differ on purpose, which lets a test
        // tell from the pixels which balance a develop used.
        ASSERT_TRUE(WriteRawFixture(s_Raw, 96, 64, {{"WB_DESC", "Shade"}, {"WB_DESC_ORIG", "Sunlight"}}, &e)) << e;
        ASSERT_TRUE(WriteRawFixture(s_Turned, 96, 64, {{"ROTATION", "90"}}, &e)) << e;
    }
    static void TearDownTestSuite() {
        delete s_Folder;
        s_Folder = nullptr;
    }
    // Runs before the fixture's members are destroyed, so the objects are released while the
    // folder with their files still exists.
    void TearDown() override {
        for (KROOBJ o : m_Objects) Kro0Release(o);
    }
    // Hands the reference to TearDown, which releases it even when an ASSERT leaves the test
    // early. Returning the object lets the call wrap the expression that creates it.
    KROOBJ Keep(KROOBJ o) {
        m_Objects.push_back(o);
        return o;
    }
    KROOBJ OpenRaw(const std::string& path) {
        KROOBJ image = OpenImageFile(path.c_str());
        EXPECT_NE(0u, image) << "the raw plug-in opens " << path;
        return Keep(image);
    }
    std::string Out(const char* name) { return m_Folder(name); }

    static ScratchFolder* s_Folder;
    static std::string s_Raw, s_Turned;
    // GoogleTest builds a new fixture object for each test, so every test gets its own folder and
    // the same file name can be used in several tests.
    ScratchFolder m_Folder;
    std::vector<KROOBJ> m_Objects;
};
ScratchFolder* FileOpsTest::s_Folder = nullptr;
std::string FileOpsTest::s_Raw, FileOpsTest::s_Turned;

// ---------------------------------------------------------------------------
// Tables

TEST(FileOpsTables, OptionsNamesAndTransformCodes) {
    // Besides the options 0 to 3 the table tries values outside that range: -1 and 15 are both
    // expected to fall back to JPEG.
    struct { int option, type; } kinds[] = {{0, IMAGE_TYPE_JPEG}, {1, IMAGE_TYPE_TIFF}, {2, IMAGE_TYPE_TIFF},
                                            {3, IMAGE_TYPE_JPEG}, {-1, IMAGE_TYPE_JPEG}, {15, IMAGE_TYPE_JPEG}};
    for (auto& k : kinds) EXPECT_EQ(k.type, SaveFileKindOfOption(k.option)) << k.option;
    char ext[8];
    EXPECT_STREQ("tif", DefaultSaveExtension(ext, sizeof ext, 1));
    EXPECT_STREQ("jpg", DefaultSaveExtension(ext, sizeof ext, 0));
    EXPECT_STREQ("K7R", SettingsLabelTable[0]);
    EXPECT_STREQ("Auto", SettingsLabelTable[1]);
    EXPECT_STREQ("Custom: ", SettingsLabelTable[2]);
    // The later tests take their expected qualities from this table: index 11 stands for 96 and
    // index 12 for 99.
    const int32_t quality[13] = {10, 20, 30, 45, 60, 70, 78, 79, 85, 90, 93, 96, 99};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(quality[i], JpegQualityTable[i]);
    // This lookup clamps to the ends of the table, so -5 gives the first entry. SaveImageInFormat
    // and SaveDevelopedImage treat a negative index differently, as 11 and 12, so they cannot
    // simply pass it on to here.
    EXPECT_EQ(10, JpegQualityOfIndex(-5));
    EXPECT_EQ(99, JpegQualityOfIndex(40));
    // Degrees count counter-clockwise while the transform codes count clockwise, which is why 90
    // maps to ROT_270. Whole turns are taken off first, so 450 counts as 90 and -270 as 90 too.
    // Angles that are not a multiple of 90 give -1.
    struct { int degrees, code; } codes[] = {{90, TRANSFORM_ROT_270}, {180, TRANSFORM_ROT_180}, {270, TRANSFORM_ROT_90},
                                             {0, TRANSFORM_NONE},     {360, TRANSFORM_NONE},    {-90, TRANSFORM_ROT_90},
                                             {450, TRANSFORM_ROT_270}, {-270, TRANSFORM_ROT_270}, {720, TRANSFORM_NONE},
                                             {45, -1},                {-30, -1}};
    for (auto& c : codes) EXPECT_EQ(c.code, RotationTransformCode(c.degrees)) << c.degrees;
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(FileOpsTest, JpegQualityAsTheFileCarriesIt) {
    // Over the image's own file: a negative index means 11.
    struct { int index, quality; } own[] = {{-1, 96}, {20, 99}, {0, 10}, {3, 45}, {7, 79}, {11, 96}, {12, 99}};
    // The rounds write the same file, and neighbouring entries expect different qualities. A round
    // that reported success without writing would thus be caught by the quality left from the
    // round before.
    for (auto& c : own) {
        std::string path = Out("own.jpg");
        KROOBJ image = Keep(PatternAt(path));
        // The two save calls report in opposite ways: SaveImageInFormat returns 1 for success and
        // 0 for failure, SaveDevelopedImage returns 0 for success and an error code otherwise.
        ASSERT_EQ(1, SaveImageInFormat(image, IMAGE_TYPE_JPEG, c.index, nullptr)) << c.index;
        EXPECT_EQ(c.quality, JpegQualityOfFile(path)) << "index " << c.index;
    }
    // As a save job's output: an index out of range means 12.
    struct { int index, quality; } job[] = {{-1, 99}, {20, 99}, {13, 99}, {5, 70}, {0, 10}, {9, 90}};
    for (auto& c : job) {
        std::string path = Out("job.jpg");
        KROOBJ image = Keep(MakePatternImage(40, 30));
        ASSERT_EQ(0, SaveDevelopedImage(image, SAVE_OPTION_JPEG, c.index, path.c_str(), nullptr)) << c.index;
        EXPECT_EQ(c.quality, JpegQualityOfFile(path)) << "index " << c.index;
    }
}

TEST_F(FileOpsTest, FortyEightBitImagesAsJpegAndAsTiff) {
    std::string path = Out("deep.tif");
    // An odd width gives rows of 198 bytes in 16 bits and 99 bytes in 8 bits, neither a multiple
    // of four, so a mistake in handling row padding would shift the pixels.
    KROOBJ image = Keep(Make48BitImage(33, 21, path));
    // Taken before the first save, so it stays an independent reference for both TIFF files and
    // for the JPEG.
    std::vector<uint8_t> want = LayerPixels(image, 48);
    // TIFF keeps every 16-bit sample.
    ASSERT_EQ(1, SaveImageInFormat(image, IMAGE_TYPE_TIFF, -1, nullptr));
    FilePixels tif = ReadPixels(path);
    ASSERT_TRUE(tif.Ok);
    EXPECT_EQ(48, tif.Bits);
    EXPECT_EQ(want, tif.Rows);
    std::string job = Out("job16.tif");
    ASSERT_EQ(0, SaveDevelopedImage(image, SAVE_OPTION_TIFF16, 0, job.c_str(), nullptr));
    FilePixels tif2 = ReadPixels(job);
    EXPECT_EQ(48, tif2.Bits);
    EXPECT_EQ(want, tif2.Rows) << "a 16-bit TIFF save keeps 16 bits";
    // JPEG goes through a 24-bit copy: the high bytes, within the quality's error.
    std::string jpg = Out("deep.jpg");
    std::wstring w = Wide(jpg);
    // Points the same object at another file, since the path in the object is what
    // SaveImageInFormat writes to. The TIFF saved before stays untouched.
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)w.c_str());
    ASSERT_EQ(1, SaveImageInFormat(image, IMAGE_TYPE_JPEG, 12, nullptr));
    FilePixels j = ReadPixels(jpg);
    ASSERT_TRUE(j.Ok);
    EXPECT_EQ(24, j.Bits);
    EXPECT_EQ(33, j.Width);
    double err = 0;
    for (size_t i = 0; i < j.Rows.size(); ++i) {
        uint16_t v;
        // Both buffers are packed in the same channel order, so 8-bit sample i matches the 16-bit
        // sample at byte 2 * i. For i = 5, red of the second pixel, the value is 8828 and its high
        // byte 34.
        memcpy(&v, &want[i * 2], 2);
        err += abs((int)j.Rows[i] - (v >> 8));
    }
    // The mean over the samples is tested because single JPEG samples may be further off. An
    // average below 3 of 255 levels still rules out swapped channels or the low bytes being taken.
    EXPECT_LT(err / j.Rows.size(), 3.0);
    EXPECT_EQ(48, (int)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH)) << "the image itself stays as it was";
}

TEST_F(FileOpsTest, SavingOverAReadOnlyFileKeepsItReadOnly) {
    std::string path = Out("locked.jpg");
    ASSERT_TRUE(WritePatternJpeg(path, 20, 10));
    // Windows refuses to open a read-only file for writing, so the save has to deal with the
    // attribute and bring it back afterwards.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    KROOBJ image = Keep(PatternAt(path, 40, 30));
    ASSERT_EQ(1, SaveImageInFormat(image, IMAGE_TYPE_JPEG, 5, nullptr));
    EXPECT_TRUE(ReadOnly(path));
    // The attribute alone would also be right if nothing had been written. The old picture was 20
    // wide and the new one is 40, so the width shows that the content was replaced.
    EXPECT_EQ(40, ReadPixels(path).Width) << "the file was written";
    // The target keeps its jpg name while a TIFF is asked for: the option decides the format, not
    // the extension.
    ASSERT_EQ(0, SaveDevelopedImage(image, SAVE_OPTION_TIFF8, 0, path.c_str(), nullptr));
    EXPECT_TRUE(ReadOnly(path));
    EXPECT_EQ(IMAGE_TYPE_TIFF, ReadPixels(path).Format);
    EXPECT_TRUE(Leftovers(m_Folder.Path()).empty());
    // Cleared because Windows does not delete read-only files, which would keep the scratch folder
    // from being removed.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileOpsTest, ACancelledSaveLeavesEveryFileAsItWas) {
    std::string existing = Out("keep.jpg");
    ASSERT_TRUE(WritePatternJpeg(existing, 50, 40));
    // The bytes are compared rather than the decoded picture, so even a rewrite with the same
    // pixels would be noticed.
    const std::string before = ReadFileBytes(existing);
    KROOBJ image = Keep(Make48BitImage(300, 200, existing));
    // Covers the JPEG writer and both TIFF depths over the same target, each of which has to leave
    // the old bytes alone when stopped.
    for (int option : {SAVE_OPTION_JPEG, SAVE_OPTION_TIFF8, SAVE_OPTION_TIFF16}) {
        ProgressLog log;
        log.CancelAfter = 2;
        DevelopProgress p = log.Record();
        int r = SaveDevelopedImage(image, option, 3, existing.c_str(), &p);
        EXPECT_NE(0, r) << option;
        EXPECT_EQ(before, ReadFileBytes(existing)) << "option " << option << ": the old file is byte for byte there";
        for (int32_t v : log.Seen()) {
            // A save owns the positions from 91 to 100 of a job's progress; those up to 90 belong
            // to developing and resizing. A save that started again at 0 would make the bar jump
            // back.
            EXPECT_GE(v, 91);
            EXPECT_LE(v, 100);
        }
    }
    // Over its own file.
    ProgressLog log;
    log.CancelAfter = 1;
    DevelopProgress p = log.Record(0, 100);
    EXPECT_EQ(0, SaveImageInFormat(image, IMAGE_TYPE_TIFF, -1, &p));
    EXPECT_EQ(before, ReadFileBytes(existing));
    // A new target is not left behind.
    std::string fresh = Out("new.tif");
    ProgressLog stop;
    stop.CancelAfter = 1;
    DevelopProgress q = stop.Record();
    // With no earlier file at the target there is nothing to keep, so a cancelled save must leave
    // neither a partial file under the final name nor a temporary one.
    EXPECT_NE(0, SaveDevelopedImage(image, SAVE_OPTION_TIFF16, 0, fresh.c_str(), &q));
    EXPECT_FALSE(Exists(fresh));
    EXPECT_TRUE(Leftovers(m_Folder.Path()).empty());
    // Arguments.
    EXPECT_EQ(SAVE_ERROR_ARGUMENT, SaveDevelopedImage(0, 0, 0, fresh.c_str(), nullptr));
    // An empty path, a null path and a zero image are told apart from write failures by an error
    // code of their own.
    EXPECT_EQ(SAVE_ERROR_ARGUMENT, SaveDevelopedImage(image, 0, 0, "", nullptr));
    EXPECT_EQ(SAVE_ERROR_ARGUMENT, SaveDevelopedImage(image, 0, 0, nullptr, nullptr));
}

TEST_F(FileOpsTest, OnlyJpegAndTiffGoOverAFile) {
    // A raw file opened and saved "in its own format" is never replaced.
    std::string raw = Out("own.k7r");
    ASSERT_TRUE(CopyFileA(s_Raw.c_str(), raw.c_str(), FALSE));
    const std::string before = ReadFileBytes(raw);
    KROOBJ image = Keep(OpenRaw(raw));
    ASSERT_NE(0u, image);
    // Only the JPEG and TIFF types can be written, so the raw type and the unknown type 0 are both
    // refused with 0. The byte comparison below makes sure that the refusal comes before the file
    // is touched.
    EXPECT_EQ(0, SaveImageInFormat(image, IMAGE_TYPE_K7R, -1, nullptr));
    EXPECT_EQ(0, SaveImageInFormat(image, 0, -1, nullptr));
    EXPECT_EQ(before, ReadFileBytes(raw));
    EXPECT_EQ(0, RotateImageFile(raw.c_str(), 90, 0));
    EXPECT_EQ(before, ReadFileBytes(raw)) << "turning a raw file by saving it would replace it";
    // Without a path nothing is saved.
    EXPECT_EQ(0, SaveImageInFormat(Keep(MakePatternImage(8, 8)), IMAGE_TYPE_JPEG, -1, nullptr));
    EXPECT_EQ(0, SaveImageInFormat(0, IMAGE_TYPE_JPEG, -1, nullptr));
}

// The tiny disk: a small tmpfs mounted by the test's fixture step (as root).
std::string TinyDisk() { return WinePath(std::string(DEVELOP_TESTDATA) + "/tiny"); }
// The marker file tells the mounted disk from a plain folder at the same place. Without that check
// the test would run on a disk with plenty of room, where none of the expected failures happens.
bool TinyDiskMounted() { return Exists(TinyDisk() + "mounted.txt"); }

TEST_F(FileOpsTest, AFullDiskLeavesTheOriginalIntact) {
    if (!TinyDiskMounted())
        GTEST_SKIP() << "no small disk at " << TinyDisk() << " (its fixture step mounts one as root)";
    const std::string disk = TinyDisk();
    // The empty prefix lists the whole disk. Files left by an interrupted run would take up part
    // of the little room and change which step fails, so everything but the marker goes.
    for (const std::string& f : FilesStartingWith(disk, "")) {
        if (f == "mounted.txt") continue;
        // The attribute is reset first because DeleteFile fails on a read-only file.
        SetFileAttributesA((disk + f).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((disk + f).c_str());
    }
    // A save of 360 KB of pixels over a small file on a 192 KB disk.
    std::string original = disk + "photo.tif";
    ASSERT_TRUE(WritePatternJpeg(Out("src.jpg"), 40, 30));
    // The bytes are those of a JPEG in spite of the tif name. That does not matter here, as the
    // file is only compared byte for byte.
    ASSERT_TRUE(CopyFileA(Out("src.jpg").c_str(), original.c_str(), FALSE));
    const std::string before = ReadFileBytes(original);
    KROOBJ image = Keep(Make48BitImage(300, 200, original));
    // SaveDevelopedImage names the reason with its own code, while SaveImageInFormat below can
    // only report 0 for the same full disk.
    EXPECT_EQ(SAVE_ERROR_DISK_FULL, SaveDevelopedImage(image, SAVE_OPTION_TIFF16, 0, original.c_str(), nullptr));
    EXPECT_EQ(before, ReadFileBytes(original));
    EXPECT_EQ(0, SaveImageInFormat(image, IMAGE_TYPE_TIFF, -1, nullptr));
    EXPECT_EQ(before, ReadFileBytes(original));
    std::string fresh = disk + "new.tif";
    EXPECT_EQ(SAVE_ERROR_DISK_FULL, SaveDevelopedImage(image, SAVE_OPTION_TIFF16, 0, fresh.c_str(), nullptr));
    EXPECT_FALSE(Exists(fresh));
    EXPECT_TRUE(Leftovers(disk).empty()) << "no temporary file stays on the full disk";

    // A lossless turn that finds no room for its new file.
    std::string jpeg = disk + "turn.jpg";
    ASSERT_TRUE(WriteMarked(Out("big.jpg"), 640, 480, false));
    ASSERT_TRUE(CopyFileA(Out("big.jpg").c_str(), jpeg.c_str(), FALSE));
    const std::string jpegBefore = ReadFileBytes(jpeg);
    ULARGE_INTEGER avail;
    // Asked after the picture has been copied, so the number already excludes the picture's own
    // space.
    ASSERT_TRUE(GetDiskFreeSpaceExA(disk.c_str(), &avail, nullptr, nullptr));
    // Fill the disk until less room is left than the picture needs.
    std::string filler = disk + "filler.bin";
    // Leaves about half the picture's size free, too little for a second copy. With 150000 bytes
    // free and a picture of 20000, the filler may grow to 140000. The comparison keeps the
    // unsigned subtraction from wrapping when less than half is free already; then nothing is
    // filled.
    uint64_t fill = avail.QuadPart > jpegBefore.size() / 2 ? avail.QuadPart - jpegBefore.size() / 2 : 0;
    HANDLE f = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    std::vector<char> chunk(4096, 'x');
    // Writes whole chunks without passing the goal, so up to 4095 bytes more than half the picture
    // may stay free. For 140000 that is 34 chunks, or 139264 bytes.
    for (uint64_t done = 0; done + chunk.size() <= fill;) {
        DWORD n = 0;
        // A failed write or one that moves nothing ends the filling; otherwise done would stop
        // growing and the loop would never finish.
        if (!WriteFile(f, chunk.data(), (DWORD)chunk.size(), &n, nullptr) || n == 0) break;
        done += n;
    }
    // The file was opened without sharing, so it has to be closed before it can be deleted at the
    // end of the test.
    CloseHandle(f);
    EXPECT_EQ(0, RotateJpegFileLossless(jpeg.c_str(), 90, ""));
    EXPECT_EQ(jpegBefore, ReadFileBytes(jpeg));
    // Same full disk, but with the lossless flag off, so the turn that decodes and saves again has
    // to keep the original too.
    EXPECT_EQ(0, RotateImageFile(jpeg.c_str(), 90, 0));
    EXPECT_EQ(jpegBefore, ReadFileBytes(jpeg));
    EXPECT_TRUE(Leftovers(disk).empty());
    DeleteFileA(filler.c_str());
    DeleteFileA(jpeg.c_str());
    DeleteFileA(original.c_str());
}

// ---------------------------------------------------------------------------
// Output images of save jobs

TEST_F(FileOpsTest, DevelopImageForOutputAtFullSize) {
    KROOBJ source = OpenRaw(s_Raw);
    // A session exists only for a picture opened as a raw file; an ordinary JPEG gives 0. Without
    // one the develop below would produce no pixels.
    ASSERT_NE(0u, GetRawSession(source));
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    KROOBJ out = Keep(DevelopImageForOutput(source, &a, OUTPUT_RESIZE_NONE, SAVE_OPTION_JPEG, nullptr, nullptr, 0, 85));
    ASSERT_NE(0u, out);
    KroSize size = {0, 0};
    KroCall(out, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    EXPECT_EQ(96, size.Width);
    EXPECT_EQ(64, size.Height);
    EXPECT_EQ(24, (int)KroCall(out, KRO_IMAGE_GET_BIT_DEPTH));
    char text[256];
    ASSERT_EQ(1, GetSettingsLabel(out, text, sizeof text));
    EXPECT_STREQ("K7R", text);
    ASSERT_EQ(1, GetQualityText(out, text, sizeof text));
    EXPECT_STREQ("85", text);
    ASSERT_EQ(1, GetSoftware(out, text, sizeof text));
    EXPECT_STREQ("Lumora", text);
    ASSERT_EQ(1, GetColorSpaceName(out, text, sizeof text));
    EXPECT_STREQ("sRGB", text);
    // The header of an ICC profile alone takes 128 bytes, so a count above 100 tells an embedded
    // profile from an empty property.
    EXPECT_GT(GetPropertyBytes(out, PROP_ICC_PROFILE, text, sizeof text), 100);
    // Starts at a value the check does not accept, so the call really has to store the 0.
    int degrees = -1;
    EXPECT_EQ(1, GetOrientation(out, &degrees));
    EXPECT_EQ(0, degrees);
    int32_t v = 0;
    ASSERT_EQ(1, GetWidth(out, &v, 0));
    EXPECT_EQ(96, v);
    ASSERT_EQ(1, GetIntegerProperty(out, PROP_PIXEL_X_DIMENSION, &v));
    EXPECT_EQ(96, v);
    ASSERT_EQ(1, GetTextProperty(out, PROP_DATE_TIME, text, sizeof text));
    // The EXIF form of a date and time, with four year digits and colons between the parts, is 19
    // characters long. The value changes from run to run, so only its length is checked.
    EXPECT_EQ(19u, strlen(text));

    // The source's white balance ("Shade") rode along.
    AdjustSettings wb = Block(ADJUST_AS_SHOT, ADJUST_CHANGE_WHITE_BALANCE);
    wb.WhiteBalance = WB_SHADE;
    // A second image of the same raw file is developed directly with the shade balance. Equal
    // pixels show that the output job took the balance from the source although its own block did
    // not ask for a change.
    KROOBJ same = Keep(RawImage(s_Raw, 96, 64, 24));
    ASSERT_EQ(1, DevelopRaw(same, &wb, nullptr, nullptr, KroSize{0, 0}));
    EXPECT_EQ(LayerPixels(same, 24), LayerPixels(out, 24));

    // A file turned as it is stored develops at its turned size.
    KROOBJ turned = OpenRaw(s_Turned);
    KROOBJ t = Keep(DevelopImageForOutput(turned, &a, OUTPUT_RESIZE_NONE, SAVE_OPTION_JPEG, nullptr, nullptr, 0, 90));
    ASSERT_NE(0u, t);
    KroCall(t, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    // The fixture is stored as 96 x 64 with a rotation of 90, so the sides come out swapped.
    EXPECT_EQ(64, size.Width);
    EXPECT_EQ(96, size.Height);
}

TEST_F(FileOpsTest, LabelsQualityAndDepthByModeAndOption) {
    KROOBJ source = OpenRaw(s_Raw);
    // The name only shows in the label of custom settings and is left out for the other modes. The
    // quality text is the bit depth for a TIFF, 24 or 48, and the number passed by the caller for
    // a JPEG, here 7.
    struct {
        int mode, option;
        const char* name;
        const char* label;
        const char* quality;
        int bits;
    } cases[] = {
        {ADJUST_AS_SHOT, SAVE_OPTION_TIFF8, "ignored", "K7R", "24", 24},
        {ADJUST_AUTO, SAVE_OPTION_TIFF16, nullptr, "Auto", "48", 48},
        {ADJUST_CUSTOM, SAVE_OPTION_JPEG, "Evening", "Custom: Evening", "7", 24},
        {ADJUST_CUSTOM, SAVE_OPTION_JPEG, nullptr, "Custom: ", "7", 24},
    };
    for (auto& c : cases) {
        AdjustSettings a = Block(c.mode);
        // Set for every mode, so the as-shot case can show that its stored exposure is 0 and not
        // the 0.5 in the block.
        a.Exposure = 0.5;
        KROOBJ out = Keep(DevelopImageForOutput(source, &a, OUTPUT_RESIZE_NONE, c.option, c.name, nullptr, 0, 7));
        ASSERT_NE(0u, out) << c.label;
        char text[256];
        ASSERT_EQ(1, GetSettingsLabel(out, text, sizeof text));
        EXPECT_STREQ(c.label, text);
        ASSERT_EQ(1, GetQualityText(out, text, sizeof text));
        EXPECT_STREQ(c.quality, text);
        EXPECT_EQ(c.bits, (int)KroCall(out, KRO_IMAGE_GET_BIT_DEPTH));
        // Reads the layer at the expected depth as well, because the depth reported by the image
        // alone does not prove that there are pixels.
        EXPECT_EQ(c.bits, LayerPixels(out, c.bits).empty() ? 0 : c.bits);
        // The block's values as the output's stored adjustments.
        double e = -9;
        ASSERT_EQ(1, GetStoredExposure(out, &e));
        // For the automatic mode only the presence of a value is checked above, since the amount
        // depends on the picture.
        if (c.mode == ADJUST_CUSTOM) {
            EXPECT_NEAR(0.5, e, 1e-9);
        } else if (c.mode == ADJUST_AS_SHOT) {
            EXPECT_NEAR(0.0, e, 1e-9);
        }
    }
    // The cases ran with the write-back argument 0, so the exposure must not have reached the
    // shared raw file.
    EXPECT_EQ("<missing>", RawFileProperty(s_Raw, "rpExposureCompensation")) << "nothing written back";
}

TEST_F(FileOpsTest, HalfAndDoubleSizeWithProgressThatNeverGoesBack) {
    KROOBJ source = OpenRaw(s_Raw);
    struct { int resize, w, h; } cases[] = {{OUTPUT_RESIZE_HALF, 48, 32}, {OUTPUT_RESIZE_DOUBLE, 192, 128}};
    for (auto& c : cases) {
        ProgressLog log;
        // The same progress object goes to the develop and to the save below, so the log holds one
        // continuous run from 0 to 100.
        DevelopProgress p = log.Record();
        AdjustSettings a = Block(ADJUST_CUSTOM);
        KROOBJ out = Keep(DevelopImageForOutput(source, &a, c.resize, SAVE_OPTION_JPEG, "x", &p, 0, 90));
        ASSERT_NE(0u, out);
        KroSize size = {0, 0};
        KroCall(out, KRO_IMAGE_GET_INFO, (intptr_t)&size);
        EXPECT_EQ(c.w, size.Width) << "both sides";
        EXPECT_EQ(c.h, size.Height);
        int lw = 0, lh = 0;
        // The size is kept in three places: the image's info, the layer and the width property.
        // Each is checked, as a resize could update one and miss another.
        LayerPixels(out, 24, &lw, &lh);
        EXPECT_EQ(c.w, lw);
        EXPECT_EQ(c.h, lh);
        int32_t pw = 0;
        ASSERT_EQ(1, GetWidth(out, &pw, 0));
        EXPECT_EQ(c.w, pw);
        std::string path = Out("half.jpg");
        ASSERT_EQ(0, SaveDevelopedImage(out, SAVE_OPTION_JPEG, 9, path.c_str(), &p));
        FilePixels f = ReadPixels(path);
        EXPECT_EQ(c.w, f.Width);
        EXPECT_EQ(c.h, f.Height);
        std::vector<int32_t> seen = log.Seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(0, seen.front());
        EXPECT_EQ(100, seen.back());
        // One flag for each stage of the bar: the develop ends at 80, the resize uses 81 to 90 and
        // the save 91 to 100. Checking only the order would not notice a stage that reported
        // nothing.
        bool develop80 = false, resample = false, save = false;
        for (size_t i = 0; i < seen.size(); ++i) {
            if (i) {
                // Equal neighbours are allowed, so a stage may report the same position twice;
                // only a step back fails.
                EXPECT_LE(seen[i - 1], seen[i]) << "position " << i;
            }
            if (seen[i] == 80) develop80 = true;
            if (seen[i] > 80 && seen[i] <= 90) resample = true;
            if (seen[i] >= 91) save = true;
        }
        EXPECT_TRUE(develop80 && resample && save);
    }
}

TEST_F(FileOpsTest, WriteBackStoresTheSettingsInTheFileAndOnTheSource) {
    std::string path = Out("back.k7r");
    // Works on a copy because this develop changes the file, and the shared fixture has to stay as
    // it is for the other tests.
    ASSERT_TRUE(CopyFileA(s_Raw.c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    KROOBJ source = OpenRaw(path);
    AdjustSettings a = Block(ADJUST_CUSTOM);
    a.Exposure = 1.0;
    a.Saturation = 0.5;
    KROOBJ out = Keep(DevelopImageForOutput(source, &a, OUTPUT_RESIZE_NONE, SAVE_OPTION_JPEG, "Warm", nullptr, 1, 90));
    ASSERT_NE(0u, out);
    // Values are stored as short text without trailing zeros, so 1.0 reads back as "1". The white
    // balance text, which the block did not change, keeps its value.
    EXPECT_EQ("1", RawFileProperty(path, "rpExposureCompensation"));
    EXPECT_EQ("0.5", RawFileProperty(path, "rpSaturation"));
    EXPECT_EQ("Shade", RawFileProperty(path, "WB_DESC"));
    EXPECT_TRUE(ReadOnly(path));
    double e = 0;
    // The open object has to take the new values as well as the file, or a later develop from the
    // same object would still use the old ones.
    ASSERT_EQ(1, GetStoredExposure(source, &e));
    EXPECT_NEAR(1.0, e, 1e-9);
    EXPECT_EQ(1.0, a.Exposure) << "the caller's block is its own";
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileOpsTest, AFailedOrCancelledDevelopGivesNoImage) {
    KROOBJ source = OpenRaw(s_Raw);
    // Counted after the source is open, so the difference at the check below comes only from what
    // the cancelled develop created.
    const int32_t live = Kro0LiveObjectCount();
    ProgressLog log;
    log.CancelAfter = 1;
    DevelopProgress p = log.Record();
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    EXPECT_EQ(0u, DevelopImageForOutput(source, &a, OUTPUT_RESIZE_HALF, SAVE_OPTION_JPEG, nullptr, &p, 0, 90));
    EXPECT_EQ(live, Kro0LiveObjectCount()) << "the output was released";
    EXPECT_EQ(0u, DevelopImageForOutput(source, nullptr, 0, 0, nullptr, nullptr, 0, 90));
    EXPECT_EQ(0u, DevelopImageForOutput(0, &a, 0, 0, nullptr, nullptr, 0, 90));
    // An ordinary picture is not developed here: its output has no pixels yet.
    std::string jpeg = Out("photo.jpg");
    ASSERT_TRUE(WritePatternJpeg(jpeg, 40, 30));
    KROOBJ photo = Keep(OpenImageFile(jpeg.c_str()));
    ASSERT_NE(0u, photo);
    KROOBJ out = Keep(DevelopImageForOutput(photo, &a, OUTPUT_RESIZE_HALF, SAVE_OPTION_TIFF8, nullptr, nullptr, 0, 90));
    ASSERT_NE(0u, out);
    EXPECT_EQ(0, (int)KroCall(out, KRO_IMAGE_GET_LAYER_COUNT));
    char text[64];
    // The label follows the mode in the settings block and not the kind of source, so an as-shot
    // output of a JPEG carries the raw label too.
    ASSERT_EQ(1, GetSettingsLabel(out, text, sizeof text));
    EXPECT_STREQ("K7R", text);
}

// A batch progress window as the saves see it: the positions it was moved
// to, and a cancel that comes after a number of moves.
class RecordingSink : public BatchProgressSink {
public:
    void MoveTo(int position) override { Seen.push_back(position); }
    // Counts the moves made so far: with 1 the job runs until its first move and is cancelled from
    // then on, with 0 it is cancelled before it starts. The default -1 never cancels.
    int IsCancelled() override { return CancelAfter >= 0 && (int)Seen.size() >= CancelAfter; }
    std::vector<int> Seen;
    int CancelAfter = -1;
};

TEST_F(FileOpsTest, TheDialogFormMovesTheBarForwardAndItsCancelStopsWithNoFile) {
    KROOBJ source = OpenRaw(s_Raw);
    for (int resize : {OUTPUT_RESIZE_NONE, OUTPUT_RESIZE_HALF}) {
        RecordingSink sink;
        DevelopProgress p = DialogProgress(&sink);
        AdjustSettings a = Block(ADJUST_CUSTOM);
        KROOBJ out = Keep(DevelopImageForOutput(source, &a, resize, SAVE_OPTION_JPEG, "x", &p, 0, 85));
        ASSERT_NE(0u, out);
        // Remembers where the develop's moves end, so that the check for 80 below does not look at
        // moves of the save.
        const size_t developed = sink.Seen.size();
        ASSERT_GT(developed, 0u);
        // The develop ends where the resize (or the write) takes over.
        EXPECT_EQ(90, sink.Seen.back()) << "resize " << resize;
        // With a resize the develop stops at 80 and the resize takes 80..90.
        bool at80 = false;
        for (size_t i = 0; i < developed; ++i) at80 |= sink.Seen[i] == 80;
        if (resize != OUTPUT_RESIZE_NONE) EXPECT_TRUE(at80);
        std::string path = Out("sink.jpg");
        ASSERT_EQ(0, SaveDevelopedImage(out, SAVE_OPTION_JPEG, 8, path.c_str(), &p));
        EXPECT_EQ(100, sink.Seen.back());
        for (size_t i = 1; i < sink.Seen.size(); ++i) EXPECT_LE(sink.Seen[i - 1], sink.Seen[i]) << "move " << i;
        // Removed so that the next round creates the file again instead of replacing it.
        DeleteFileA(path.c_str());
    }
    // A null sink neither moves nor cancels.
    ProgressToDialog(50, nullptr);
    EXPECT_EQ(0, IsDialogCancelled(nullptr));

    // Cancelled while developing: no image; while writing: no file, and an
    // existing target keeps its bytes.
    RecordingSink early;
    early.CancelAfter = 1;
    DevelopProgress pe = DialogProgress(&early);
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    EXPECT_EQ(0u, DevelopImageForOutput(source, &a, OUTPUT_RESIZE_NONE, SAVE_OPTION_JPEG, nullptr, &pe, 0, 85));
    // Developed without progress, so nothing can cancel it, and then used for both targets: a
    // cancelled save must leave the image fit to be saved again.
    KROOBJ out = Keep(DevelopImageForOutput(source, &a, OUTPUT_RESIZE_NONE, SAVE_OPTION_TIFF16, nullptr, nullptr, 0, 85));
    ASSERT_NE(0u, out);
    const std::string fresh = Out("cancelled.tif"), kept = Out("kept.tif");
    // JPEG bytes under a tif name serve as the old content, as only their survival is tested.
    ASSERT_TRUE(WritePatternJpeg(kept, 30, 20));
    const std::string before = ReadFileBytes(kept);
    for (const std::string& target : {fresh, kept}) {
        RecordingSink late;
        late.CancelAfter = 1;
        DevelopProgress pl = DialogProgress(&late);
        EXPECT_NE(0, SaveDevelopedImage(out, SAVE_OPTION_TIFF16, 8, target.c_str(), &pl)) << target;
    }
    EXPECT_FALSE(Exists(fresh));
    EXPECT_EQ(before, ReadFileBytes(kept));
    EXPECT_TRUE(Leftovers(m_Folder.Path()).empty());
}

TEST_F(FileOpsTest, AnUnknownWhiteBalanceTextKeepsTheFilesOwnBalance) {
    // The sample's own balance is "Shade"; its description is replaced on the
    // object by a text that names no balance.
    KROOBJ source = OpenRaw(s_Raw);
    // Changes the text on the open object only. The file keeps its own, which the reference image
    // below is developed from.
    ASSERT_NE(0, (int)SetTextProperty(source, PROP_WB_DESCRIPTION, "Moonlight", true));
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    KROOBJ out = Keep(DevelopImageForOutput(source, &a, OUTPUT_RESIZE_NONE, SAVE_OPTION_JPEG, nullptr, nullptr, 0, 85));
    ASSERT_NE(0u, out);
    KROOBJ own = Keep(RawImage(s_Raw, 96, 64, 24));
    AdjustSettings shot = Block(ADJUST_AS_SHOT);
    ASSERT_EQ(1, DevelopRaw(own, &shot, nullptr, nullptr, KroSize{0, 0}));
    EXPECT_EQ(LayerPixels(own, 24), LayerPixels(out, 24)) << "developed with the file's balance";
    KROOBJ sun = Keep(RawImage(s_Raw, 96, 64, 24));
    AdjustSettings sunlight = Block(ADJUST_AS_SHOT, ADJUST_CHANGE_WHITE_BALANCE);
    sunlight.WhiteBalance = WB_SUNLIGHT;
    ASSERT_EQ(1, DevelopRaw(sun, &sunlight, nullptr, nullptr, KroSize{0, 0}));
    // The counter-check: the sunlight balance gives other pixels, so the match above is not simply
    // due to the balance having no effect on this picture.
    EXPECT_NE(LayerPixels(sun, 24), LayerPixels(out, 24)) << "not forced to balance 0";
}

// ---------------------------------------------------------------------------
// Opening and turning

TEST_F(FileOpsTest, OpenImageFile) {
    std::string jpeg = Out("open.jpg");
    ASSERT_TRUE(WritePatternJpeg(jpeg, 40, 30));
    // Taken before the first open, so the count must come back to it after the release and after
    // the failed open. A leak in either path would show.
    const int32_t live = Kro0LiveObjectCount();
    KROOBJ image = OpenImageFile(jpeg.c_str());
    ASSERT_NE(0u, image);
    EXPECT_EQ((uint32_t)KRO_CLASS_IMAGE, Kro0GetClass(image));
    // A picture that is not a raw file has no session, which is how the other tests tell the two
    // kinds apart.
    EXPECT_EQ(0u, GetRawSession(image));
    EXPECT_EQ(IMAGE_TYPE_JPEG, GetFileType(image));
    EXPECT_EQ(1, (int)KroCall(image, KRO_IMAGE_GET_LAYER_COUNT)) << "the whole picture is decoded";
    Kro0Release(image);
    EXPECT_EQ(live, Kro0LiveObjectCount());
    EXPECT_EQ(0u, OpenImageFile(Out("none.jpg").c_str()));
    EXPECT_EQ(live, Kro0LiveObjectCount()) << "a failed open releases its object";
    EXPECT_EQ(0u, OpenImageFile(""));
    EXPECT_EQ(0u, OpenImageFile(nullptr));
}

TEST_F(FileOpsTest, RotateImageObjectTurnsCounterClockwise) {
    // The sides are short, odd and unequal, so swapped sides or an index that is off by one cannot
    // go unnoticed.
    KROOBJ image = Keep(MakePatternImage(5, 3));
    // The size properties are set by hand so that the turned copies have something to swap; they
    // are checked apart from the real layer size.
    ASSERT_TRUE(SetWidth(image, 5));
    ASSERT_TRUE(SetHeight(image, 3));
    KROOBJ same = Keep(RotateImageObject(image, 0, 0));
    ASSERT_NE(0u, same);
    // Even a turn by 0 gives a new object, so the caller always has a result of its own to
    // release.
    EXPECT_NE(image, same);
    EXPECT_EQ(LayerPixels(image, 24), LayerPixels(same, 24));
    std::vector<uint8_t> src = LayerPixels(image, 24);
    auto old = [&](int x, int y) { return &src[((size_t)y * 5 + x) * 3]; };
    struct { int degrees; int w, h; } cases[] = {{90, 3, 5}, {-270, 3, 5}, {180, 5, 3}, {270, 3, 5}, {-90, 3, 5}, {360, 5, 3}};
    for (auto& c : cases) {
        KROOBJ t = Keep(RotateImageObject(image, c.degrees, 0));
        ASSERT_NE(0u, t) << c.degrees;
        KroSize size = {0, 0};
        KroCall(t, KRO_IMAGE_GET_INFO, (intptr_t)&size);
        EXPECT_EQ(c.w, size.Width) << c.degrees;
        EXPECT_EQ(c.h, size.Height);
        int32_t pw = 0, ph = 0;
        ASSERT_EQ(1, GetWidth(t, &pw, 0));
        ASSERT_EQ(1, GetHeight(t, &ph, 0));
        EXPECT_EQ(c.w, pw);
        EXPECT_EQ(c.h, ph);
        int w = 0, h = 0;
        std::vector<uint8_t> px = LayerPixels(t, 24, &w, &h);
        // The width is asserted before the loop because the index into px is built from it.
        ASSERT_EQ(c.w, w);
        // The remainder keeps the sign in C++, so 360 is added before the second one: -270 becomes
        // 90 and 360 becomes 0. For 90, the new pixel (0, 0) comes from the old (4, 0), the
        // top-right corner.
        int d = ((c.degrees % 360) + 360) % 360;
        // Counted and checked once per angle, so a wrong mapping gives one message instead of one
        // for each pixel.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Counter-clockwise: new (x, y) comes from old (W-1-y, x) for 90, and so on.
                const uint8_t* o = d == 90 ? old(4 - y, x) : d == 180 ? old(4 - x, 2 - y) : d == 270 ? old(y, 2 - x) : old(x, y);
                if (memcmp(o, &px[((size_t)y * w + x) * 3], 3)) ++wrong;
            }
        EXPECT_EQ(0, wrong) << c.degrees;
    }
    EXPECT_EQ(0u, RotateImageObject(image, 45, 0));
    EXPECT_EQ(0u, RotateImageObject(0, 90, 0));
}

TEST_F(FileOpsTest, LosslessTurnsInPlaceAndIntoADestination) {
    std::string path = Out("turn.jpg");
    // Both sides are multiples of 16, so they hold whole JPEG blocks even with subsampled colour.
    // A lossless turn then has no partial blocks at the edges to deal with.
    ASSERT_TRUE(WriteMarked(path, 64, 48, false));
    const std::string original = ReadFileBytes(path);
    // What the transformation itself makes of the file, for comparison.
    std::string expected = Out("expected.jpg");
    // ROT_270 is the clockwise code for a left turn by 90. The bytes must match this file exactly,
    // which also shows that nothing was encoded again.
    ASSERT_EQ(JPEGX_OK, TransformJpegFile(expected.c_str(), path.c_str(), TRANSFORM_ROT_270, 1));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // An empty destination means the source itself is replaced, here while it is read-only.
    ASSERT_EQ(1, RotateJpegFileLossless(path.c_str(), 90, ""));
    EXPECT_EQ(ReadFileBytes(expected), ReadFileBytes(path));
    EXPECT_TRUE(ReadOnly(path));
    FilePixels f = ReadPixels(path);
    EXPECT_EQ(48, f.Width);
    EXPECT_EQ(64, f.Height);
    EXPECT_EQ(2, MarkCorner(f)) << "turned left: the top-left mark is at the bottom left";
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Into a destination: the source stays.
    ASSERT_TRUE(WriteFileBytes(path, original));
    std::string dest = Out("dest.jpg");
    ASSERT_EQ(1, RotateJpegFileLossless(path.c_str(), 180, dest.c_str()));
    EXPECT_EQ(original, ReadFileBytes(path));
    // Half a turn takes the top-left mark to the bottom right, corner 3.
    EXPECT_EQ(3, MarkCorner(ReadPixels(dest)));
    // Through RotateImageFile: -90 turns right, a whole turn rewrites the file unturned.
    ASSERT_EQ(1, RotateImageFile(path.c_str(), -90, 1));
    EXPECT_EQ(1, MarkCorner(ReadPixels(path)));
    // Brings back the unturned file, or the next turn would add to the previous one and the
    // expected corner would be wrong.
    ASSERT_TRUE(WriteFileBytes(path, original));
    ASSERT_EQ(1, RotateImageFile(path.c_str(), 360, 1));
    EXPECT_EQ(0, MarkCorner(ReadPixels(path)));
    EXPECT_EQ(0, RotateImageFile(path.c_str(), 45, 1));
    EXPECT_TRUE(Leftovers(m_Folder.Path()).empty()) << "no temporary file beside the picture or in the temporary folder";
}

TEST_F(FileOpsTest, ADamagedJpegIsLeftAsItWas) {
    std::string path = Out("broken.jpg");
    ASSERT_TRUE(WriteMarked(path, 64, 48, false));
    std::string data = ReadFileBytes(path);
    // The header stays whole, so the file still opens. libjpeg only warns when data ends early and
    // fills in the rest, so a turn that ignored warnings would succeed and replace the file with a
    // partly empty picture.
    data.resize(data.size() / 2);   // cut in the middle of the scan
    ASSERT_TRUE(WriteFileBytes(path, data));
    EXPECT_EQ(0, RotateJpegFileLossless(path.c_str(), 90, ""));
    EXPECT_EQ(data, ReadFileBytes(path));
    std::string notJpeg = Out("text.jpg");
    ASSERT_TRUE(WriteFileBytes(notJpeg, "not a picture at all"));
    // Tried with and without the lossless flag, as the two ways of turning detect a file that is
    // no picture in different code.
    EXPECT_EQ(0, RotateImageFile(notJpeg.c_str(), 90, 1));
    EXPECT_EQ(0, RotateImageFile(notJpeg.c_str(), 90, 0));
    EXPECT_EQ("not a picture at all", ReadFileBytes(notJpeg));
    EXPECT_EQ(0, RotateJpegFileLossless(Out("none.jpg").c_str(), 90, ""));
    EXPECT_TRUE(Leftovers(m_Folder.Path()).empty());
}

TEST_F(FileOpsTest, OtherFilesTurnTheSameWayAndKeepTheirDepth) {
    std::string tif = Out("turn.tif"), jpg = Out("turn2.jpg");
    ASSERT_TRUE(WriteMarked(tif, 64, 48, true));
    ASSERT_TRUE(WriteMarked(jpg, 64, 48, false));
    ASSERT_TRUE(SetFileAttributesA(tif.c_str(), FILE_ATTRIBUTE_READONLY));
    // The lossless flag is off, so this file is decoded, turned and saved again, while the JPEG
    // below is turned without decoding its pixels.
    ASSERT_EQ(1, RotateImageFile(tif.c_str(), 90, 0));
    ASSERT_EQ(1, RotateImageFile(jpg.c_str(), 90, 1));
    FilePixels t = ReadPixels(tif), j = ReadPixels(jpg);
    ASSERT_TRUE(t.Ok && j.Ok);
    EXPECT_EQ(48, t.Width);
    EXPECT_EQ(64, t.Height);
    EXPECT_EQ(48, t.Bits) << "a 16-bit TIFF stays 16-bit";
    EXPECT_EQ(IMAGE_TYPE_TIFF, t.Format);
    EXPECT_TRUE(ReadOnly(tif));
    // Both files started with the mark in the same corner, so a decoded turn in the opposite
    // direction would show as a difference here. The next check settles the corner itself.
    EXPECT_EQ(MarkCorner(j), MarkCorner(t)) << "decoded and lossless turns agree";
    EXPECT_EQ(2, MarkCorner(t));
    // A non-lossless turn of a JPEG file re-encodes it at quality 96.
    ASSERT_EQ(1, RotateImageFile(jpg.c_str(), 180, 0));
    // This is entry 11 of the quality table, the same value a negative index gives in
    // SaveImageInFormat.
    EXPECT_EQ(96, JpegQualityOfFile(jpg));
    // The first turn left the mark at the bottom left, so half a turn more takes it to the top
    // right, corner 1.
    EXPECT_EQ(1, MarkCorner(ReadPixels(jpg)));
    EXPECT_TRUE(Leftovers(m_Folder.Path()).empty());
    // Windows does not delete read-only files, so the attribute goes before the folder is cleaned
    // up.
    SetFileAttributesA(tif.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(0, RotateImageFile(Out("none.tif").c_str(), 90, 0));
}

}  // namespace
