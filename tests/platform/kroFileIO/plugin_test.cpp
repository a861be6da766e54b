// The plug-in host with the test plug-in kroTestPlug.fll, which the test
// puts into the program folder (where the host looks) for its run.
#include "kio_test_util.h"
#include "KroCore.h"

using namespace kiotest;

namespace {

// A null module handle makes Windows return the path of the running program. The cut drops the
// separator too, so "C:\t\x.exe" gives "C:\t" and callers add their own backslash.
std::wstring ProgramFolder() {
    wchar_t p[MAX_PATH];
    GetModuleFileNameW(nullptr, p, MAX_PATH);
    std::wstring s(p);
    return s.substr(0, s.find_last_of(L"\\/"));
}

const int kFormat = 90;

// The environment is registered during static initialization, so its SetUp runs before the first
// test and the copied DLL is in place before a test asks the host for plug-ins.
class PlugEnv : public ::testing::Environment {
public:
    void SetUp() override {
        std::wstring dir = ProgramFolder();
        copied_ = dir + L"\\kroTestPlug.fll";
        // FALSE lets the copy overwrite an existing file, so a DLL left behind by an aborted run
        // does not fail the setup.
        ASSERT_TRUE(CopyFileW((dir + L"\\kroFileIO_plug\\kroTestPlug.fll").c_str(), copied_.c_str(), FALSE));
    }
    void TearDown() override {
        // Windows refuses to delete a DLL that is still loaded, so the host is shut down before
        // the file is deleted.
        kroIOUninit();
        DeleteFileW(copied_.c_str());
    }
private:
    std::wstring copied_;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PlugEnv);

// A test picture: pixel (x, y) = B x*5, G y*7, R x+y.
std::vector<uint8_t> Pixels(int w, int h) {
    // Rows are packed without padding. Channel values wrap at 256, but in the 40 x 30 pictures the
    // largest are 39*5 = 195 and 29*7 = 203, so none wrap there.
    std::vector<uint8_t> v((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &v[((size_t)y * w + x) * 3];
            p[0] = (uint8_t)(x * 5); p[1] = (uint8_t)(y * 7); p[2] = (uint8_t)(x + y);
        }
    return v;
}

// Builds the whole file in memory: a 16-byte header, the pixels and, with flag 8, the JPEG. A 40 x
// 30 picture without a JPEG takes 16 + 3600 = 3616 bytes. The flags only go into the header; the
// plug-in reads them back and changes its behaviour. A failed write is reported, yet the path is
// still returned.
std::wstring MakeFile(const char* name, int w, int h, uint32_t flags) {
    std::vector<uint8_t> f(16);
    memcpy(f.data(), "KTPL", 4);
    memcpy(&f[4], &w, 4);
    memcpy(&f[8], &h, 4);
    memcpy(&f[12], &flags, 4);
    std::vector<uint8_t> px = Pixels(w, h);
    f.insert(f.end(), px.begin(), px.end());
    if (flags & 8) {
        std::vector<uint8_t> jpg = ReadFileBytes(DataPath("exif.jpg"));
        uint32_t n = (uint32_t)jpg.size();
        // The size field follows the last pixel directly, at 16 + 12*10*3 = 376 for a 12 x 10
        // picture. EnumInfo in the plug-in computes the same offset, so both must change together.
        f.insert(f.end(), (uint8_t*)&n, (uint8_t*)&n + 4);
        f.insert(f.end(), jpg.begin(), jpg.end());
    }
    std::wstring path = DataPath(std::string("out/") + name);
    EXPECT_TRUE(WriteFileBytes(path, f.data(), f.size()));
    return path;
}

// GetTempPathW returns a path that ends in a backslash, so the pattern is appended as it is.
// FindFirstFileW already delivers the first match, which is why the loop counts before it asks for
// the next.
int CountTemp(const wchar_t* pattern) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((std::wstring(dir) + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n; while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

TEST(PlugHost, FindsThePlugInInTheProgramFolder) {
    int n = kroIOGetPlugInCount();
    ASSERT_GE(n, 1);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        PlugInfo info;
        memset(&info, 0, sizeof info);
        info.Size = sizeof info;
        ASSERT_EQ(1, kroIOGetPlugInInfo(i, &info));
        if (info.FormatId == kFormat) {
            found = true;
            EXPECT_EQ(std::wstring(L"Test Picture(*.KTP)"), std::wstring(info.Description));
            EXPECT_EQ(std::wstring(L"*.KTP"), std::wstring(info.Filter));
            // Pins the byte size of the structure that host and plug-ins exchange, so an
            // accidental layout change shows up here.
            EXPECT_EQ(1080, info.Size);
        }
    }
    EXPECT_TRUE(found);
    // n is one past the last valid index.
    EXPECT_EQ(0, kroIOGetPlugInInfo(n, nullptr));
    // the same plug-in from another folder is not taken twice
    EXPECT_EQ(0, kroIOLoadPlugIns((ProgramFolder() + L"\\kroFileIO_plug").c_str()));
    EXPECT_EQ(n, kroIOGetPlugInCount());
}

TEST(PlugHost, FullOpenAndRead) {
    std::wstring path = MakeFile("plain.ktp", 40, 30, 0);
    // The count is taken before the inner scope and compared after it, when o and the pixel
    // holders have been destroyed. Without those braces the open image would still count.
    int32_t before = kroHeapCount(0);
    {
        Opened o(path);
        ASSERT_NE(nullptr, o.image) << o.rc;
        EXPECT_EQ(kFormat, o.info.FormatId);
        EXPECT_EQ(40, o.info.Width);
        EXPECT_EQ(30, o.info.Height);
        EXPECT_EQ(24, o.info.BitsPerPixel);
        for (int pass = 0; pass < 2; ++pass) {          // a second read opens the table again
            PixelsHolder p;
            ASSERT_EQ(0, kroIOReadImage(o.image, 0, 0, nullptr, &p.px)) << pass;
            ASSERT_EQ(40, p.px.Width);
            std::vector<uint8_t> ref = Pixels(40, 30);
            const uint8_t* q = (const uint8_t*)kroHeapLock(0, p.px.Block, 0);
            int bad = 0;
            // Rows are compared one at a time because Stride may exceed the 40*3 = 120 bytes of
            // pixel data. Each differing row adds one to bad.
            for (int y = 0; y < 30; ++y) bad += memcmp(q + (size_t)y * p.px.Stride, &ref[(size_t)y * 120], 120) != 0;
            kroHeapUnlock(0, p.px.Block, 0);
            EXPECT_EQ(0, bad) << pass;
        }
    }
    EXPECT_EQ(before, kroHeapCount(0));     // every table the plug-in made was closed
}

// boxW and boxH are the requested limits, openW and openH the size reported after opening, readW
// and readH the size of the pixels delivered. The last two pairs differ when the fitting happens
// only at the read.
struct FitCase { const char* name; uint32_t flags; int boxW, boxH; int openW, openH; int readW, readH; };
class PlugFitTest : public ::testing::TestWithParam<FitCase> {};
TEST_P(PlugFitTest, FittedOpen) {
    FitCase c = GetParam();
    std::wstring path = MakeFile(c.name, 40, 30, c.flags);
    Opened o(path, KRO_IO_OPEN_FIT, c.boxW, c.boxH);
    ASSERT_NE(nullptr, o.image) << o.rc;
    EXPECT_EQ(c.openW, o.info.Width);
    EXPECT_EQ(c.openH, o.info.Height);
    PixelsHolder p;
    ASSERT_EQ(0, kroIOReadImage(o.image, c.boxW, c.boxH, nullptr, &p.px));
    EXPECT_EQ(c.readW, p.px.Width);
    EXPECT_EQ(c.readH, p.px.Height);
}
// For the 100 x 10 box the plug-in first cuts the width to 40. Height is then the tighter limit,
// so the result is 40*10/30 = 13 by 10.
INSTANTIATE_TEST_SUITE_P(Boxes, PlugFitTest, ::testing::Values(
    FitCase{"fit.ktp", 0, 20, 20, 20, 15, 20, 15},            // the plug-in fits
    FitCase{"fit2.ktp", 0, 100, 10, 13, 10, 13, 10},
    FitCase{"reject.ktp", 1, 20, 20, 40, 30, 20, 15},         // -60: the host scales
    FitCase{"noslot.ktp", 16, 20, 20, 40, 30, 20, 15}));      // no slot: the host scales

struct FailCase { const char* name; uint32_t flags; };
class PlugFailTest : public ::testing::TestWithParam<FailCase> {};
// The open must succeed and only the read may fail, with a negative code and no block handed out.
// The second attempt shows that a failed read leaves the image in a state where another read fails
// the same way.
TEST_P(PlugFailTest, ReadFailsCleanly) {
    FailCase c = GetParam();
    std::wstring path = MakeFile(c.name, 40, 30, c.flags);
    int32_t before = kroHeapCount(0);
    {
        Opened o(path);
        ASSERT_NE(nullptr, o.image);
        for (int i = 0; i < 2; ++i) {
            PixelsHolder p;
            EXPECT_LT(kroIOReadImage(o.image, 0, 0, nullptr, &p.px), 0);
            EXPECT_EQ(0u, p.px.Block);
        }
    }
    EXPECT_EQ(before, kroHeapCount(0));
}
// With 40 x 30 files, flag 2 fails before any row, flag 4 ends after 15 of 30 rows, and flag 32
// announces 41 columns where the open reported 40.
INSTANTIATE_TEST_SUITE_P(Kinds, PlugFailTest, ::testing::Values(FailCase{"nobegin.ktp", 2}, FailCase{"short.ktp", 4},
                                                             FailCase{"wider.ktp", 32}));

TEST(PlugHost, FormatSelectionAndNoPlugInsFlag) {
    std::wstring path = MakeFile("select.ktp", 8, 8, 0);
    Opened skip(path, KRO_IO_OPEN_NO_PLUGINS);
    EXPECT_EQ(nullptr, skip.image);
    EXPECT_EQ(KRO_IO_ERR_FORMAT, skip.rc);
    IoStream* s = kroIOCreateStdStream(path.c_str(), KRO_IO_READ);
    int32_t rc = 0;
    KroIOImage* jpegOnly = kroIOOpenImage(KRO_IO_FORMAT_JPEG, s, nullptr, 0, &rc);
    EXPECT_EQ(nullptr, jpegOnly);
    // The same stream serves a second open, so the refused JPEG open before it must leave the
    // stream usable.
    KroIOImage* byId = kroIOOpenImage(kFormat, s, nullptr, 0, &rc);
    EXPECT_NE(nullptr, byId);
    // The plug-in keeps the stream pointer in its PlugStruct, so the image is closed before the
    // stream is destroyed.
    kroIOCloseImage(byId);
    kroIODestroyStdStream(s);
    // a JPEG is not offered to the plug-in
    Opened jpg(DataPath("rgb.jpg"));
    EXPECT_EQ(KRO_IO_FORMAT_JPEG, jpg.info.FormatId);
}

TEST(PlugHost, ItemsIncludingANestedJpegOpen) {
    std::wstring path = MakeFile("items.ktp", 12, 10, 8);
    Opened o(path);
    ASSERT_NE(nullptr, o.image);
    Items it = o.Enum();
    ASSERT_NE(nullptr, it.Find(KRO_IO_ITEM_WIDTH));
    uint32_t w;
    memcpy(&w, it.Find(KRO_IO_ITEM_WIDTH)->data(), 4);
    EXPECT_EQ(12u, w);
    EXPECT_EQ(2, it.Count(11007));                               // the plug-in's, then the JPEG's
    EXPECT_EQ("TestPlug", ItemText(it.Find(11007)));
    int fromJpeg = 0;
    // Both 11007 items are visited because Find alone would not show that the second one carries
    // the JPEG's text.
    for (auto& p : it.list) fromJpeg += p.first == 11007 && ItemText(&p.second) == "TestMaker";
    EXPECT_EQ(1, fromJpeg);
    // The plug-in sends no 11501 of its own, so this value can only have come through the nested
    // JPEG.
    EXPECT_EQ("1/250", ItemNumber(it.Find(11501)));
    // the caller owns the relayed block and file of a raw enumeration
    const std::vector<uint8_t>* blk = it.Find(KRO_IO_ITEM_THUMBNAIL);
    ASSERT_NE(nullptr, blk);
    KROHBLK b;
    // The item's bytes are a block handle, not the thumbnail data, so the handle is copied out
    // before use.
    memcpy(&b, blk->data(), sizeof b);
    EXPECT_GT(kroHeapSize(0, b), 0);
    kroHeapFree(0, b);
    const std::vector<uint8_t>* tmp = it.Find(KRO_IO_ITEM_TEMP_FILE);
    ASSERT_NE(nullptr, tmp);
    // The plug-in counts the terminating zero in the item's size, which lets the bytes be read as
    // a plain wide string.
    std::wstring tmpName((const wchar_t*)tmp->data());
    EXPECT_TRUE(FileExists(tmpName));
    DeleteFileW(tmpName.c_str());
}

TEST(PlugHost, ImageObjectOpenTakesOverOwnedItems) {
    Kro0InitImage();
    kroIOInit();
    std::wstring path = MakeFile("object.ktp", 40, 30, 0);
    // The pattern matches the "ktp" prefix the plug-in gives its temporary files. Both baselines
    // are taken before the object exists.
    int tempBefore = CountTemp(L"ktp*.tmp");
    int32_t heapBefore = kroHeapCount(0);
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    ASSERT_NE(0u, img);
    KroImageOpenRequest req;
    memset(&req, 0, sizeof req);
    req.Size = 56;
    req.Reserved2 = 512;
    req.SourceKind = 1;
    req.Mode = 1;
    req.Reserved8 = 1;
    ASSERT_EQ(0, KroCall(img, KRO_IMAGE_OPEN, (intptr_t)&req, (intptr_t)path.c_str()));
    EXPECT_EQ(kFormat, KroCall(img, KRO_IMAGE_GET_FILE_TYPE));
    EXPECT_EQ(1, KroCall(img, KRO_IMAGE_GET_LAYER_COUNT));
    KroPropertyRequest pr = {KRO_IO_ITEM_THUMBNAIL, nullptr, 0};
    EXPECT_EQ(0, KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&pr));   // not stored
    pr.Id = KRO_IO_ITEM_TEMP_FILE;
    EXPECT_EQ(0, KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&pr));
    uint8_t buf[64];
    KroPropertyRequest make = {11007, buf, sizeof buf};
    // 22 bytes are 16 for the eight characters of "TestPlug", 2 for the terminator and 4 for the
    // type that follows.
    EXPECT_EQ(22, KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&make));
    EXPECT_EQ(tempBefore, CountTemp(L"ktp*.tmp"));                       // the file was deleted
    Kro0Release(img);
    EXPECT_EQ(heapBefore, kroHeapCount(0));                              // the block was freed
}

} // namespace
