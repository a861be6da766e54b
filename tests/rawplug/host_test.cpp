// K7R files through kroFileIO with Rawplug.fll loaded from the program
// folder: a file written by the k7rwrite tool opens as an image (and as an
// image object) with its shooting data, its preview and its development have
// the scene's colours, its items come in order with the embedded JPEG's
// first, the temporary JPEG is gone afterwards, and damaged files fail
// cleanly without writing anything.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "K7RSDK.h"
#include "KroCore.h"
#include "RawInfoItems.h"
#include "rawplug_test_util.h"

using rptest::Items;
using rptest::Number;
using rptest::Text;

namespace {

::testing::Environment* const g_Temp = ::testing::AddGlobalTestEnvironment(new rptest::PrivateTemp);

// SetUpTestSuite makes the scene with the literal size 600x400, so these two must change together
// with the tool's arguments there, and with the expected sizes written out in the tests.
const int W = 600, H = 400;

// Runs the k7rwrite tool of the program folder; its exit code, or -1.
int RunTool(const std::string& args) {
    // Only the tool's own path is quoted here. A caller quotes any path inside args itself, as
    // SetUpTestSuite does for s_Tool.
    std::string cmd = "\"" + rptest::ProgramFolder() + "\\k7rwrite.exe\" " + args;
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // CreateProcessA takes a non-const command line, so it gets a writable copy with its own
    // closing zero.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return -1;
    // This stays -1 if the tool has not ended after 240 seconds, so a hung tool fails the caller's
    // check against 0 just as a failed start does.
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(pi.hProcess, 240000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)code;
}

// Owns a stream and the image opened on it for the length of a scope. A copy would close both a
// second time, so objects of this type are only made in place.
struct Opened {
    IoStream* Stream = nullptr;
    KroIOImage* Image = nullptr;
    PlugImageInfo Info{};
    // Starts positive and keeps that value if no stream could be made. The damaged-file test asks
    // for a negative result, so a file that was never reached cannot pass there as one that was
    // refused.
    int32_t Result = 1;
    Opened(const std::string& path, int32_t flags = 0, int32_t boxW = 0, int32_t boxH = 0) {
        Stream = kroIOCreateStdStream(rptest::Wide(path).c_str(), KRO_IO_READ | KRO_IO_SHARE_WRITE);
        // Width and height carry the box in and the resulting size out: 160x160 goes in with
        // KRO_IO_OPEN_FIT and 160x106 is read back from the same fields.
        Info.Size = sizeof Info;
        Info.Width = boxW;
        Info.Height = boxH;
        if (Stream) Image = kroIOOpenImage(0, Stream, &Info, flags, &Result);
    }
    ~Opened() {
        // The image goes before the stream it was opened on. Both calls also run with null, after
        // a failed open or when a test has closed the image itself and cleared the pointer.
        kroIOCloseImage(Image);
        kroIODestroyStdStream(Stream);
    }
};

// A listing of a folder with sizes, to see that nothing was written.
std::vector<std::string> Snapshot(const std::string& dir) {
    std::vector<std::string> v;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    // A folder that cannot be listed gives an empty list, not a failure.
    if (h == INVALID_HANDLE_VALUE) return v;
    do {
        // An entry is name, low half of the size and low half of the write time, so a file
        // rewritten with the same length still shows as a change.
        v.push_back(std::string(fd.cFileName) + ":" + std::to_string(fd.nFileSizeLow) + ":" +
                    std::to_string(fd.ftLastWriteTime.dwLowDateTime));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // FindNextFile promises no order, and the lists are compared element by element.
    std::sort(v.begin(), v.end());
    return v;
}

// The tests share one file made by the tool, and they only read it. A test that needs other bytes
// puts them in a file of its own in s_Dir or below it.
class RawplugHost : public ::testing::Test {
protected:
    static std::string s_Dir, s_Tool;
    static void SetUpTestSuite() {
        Kro0InitImage();
        kroIOInit();
        s_Dir = rptest::FixtureFolder("rawplug_host");
        s_Tool = s_Dir + "\\tool.k7r";
        // ItemsOfTheToolFile finds these settings again: iso=400 as "400", exposure_bias=-0.3 as
        // "-3/10" and flash=ON as "9". Change them in both places.
        ASSERT_EQ(0, RunTool("--scene 600x400 --set iso=400 --set exposure_bias=-0.3 --set flash=ON \"" + s_Tool + "\""));
        ASSERT_TRUE(rptest::FileExists(s_Tool));
    }
    static void TearDownTestSuite() {
        // The inner folder goes first because it lies in s_Dir. It is there only if the
        // damaged-file test has run.
        rptest::RemoveFolder(s_Dir + "\\bad");
        rptest::RemoveFolder(s_Dir);
        kroIOUninit();
    }
    static std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        std::string p = s_Dir + "\\" + name;
        // An ASSERT can only stand in a function returning void, so a failed write is recorded
        // here and the path is returned all the same.
        EXPECT_TRUE(rptest::WriteAll(p, bytes)) << p;
        return p;
    }

    // Patch edges are in pixels of the full 600x400 scene. PatchMean scales them to the size of
    // the picture it is given.
    const std::vector<k7rw::Patch> m_Patches = k7rw::SyntheticPatches(W, H);

    // Mean colour of a patch of the scene in pixels of size w x h (the
    // whole scene scaled), a pixel in from the patch's scaled edges.
    void PatchMean(const uint8_t* rows, int32_t stride, int w, int h, const char* name, double m[3]) {
        const k7rw::Patch* p = nullptr;
        for (const auto& q : m_Patches)
            if (q.Name == name) p = &q;
        ASSERT_NE(nullptr, p) << name;
        // The left edge is rounded up and the right edge down, then each moves one pixel further
        // in, so blended border pixels stay out of the mean. In a picture 150 wide, a patch from
        // 10 to 90 scales to 2.5 and 22.5, is rounded to 3 and 22, and is measured from 4 to 21.
        int x0 = (p->X0 * w + W - 1) / W + 1, x1 = p->X1 * w / W - 1;
        int y0 = (p->Y0 * h + H - 1) / H + 1, y1 = p->Y1 * h / H - 1;
        // In a very small picture the inward steps leave nothing to measure. That fails here by
        // name instead of giving a mean of no pixels.
        ASSERT_LT(x0, x1) << name << " too small at " << w << "x" << h;
        ASSERT_LT(y0, y1) << name << " too small at " << w << "x" << h;
        rptest::MeanRgb(rows, stride, x0, y0, x1, y1, m);
    }

    // The scene's colours: grey18 neutral, red clearly red.
    void ExpectSceneColours(const uint8_t* rows, int32_t stride, int w, int h, const char* what) {
        double g[3], r[3];
        PatchMean(rows, stride, w, h, "grey18", g);
        PatchMean(rows, stride, w, h, "red", r);
        const double gm = (g[0] + g[1] + g[2]) / 3;
        // The channels may differ from their mean by 3 levels or 3 percent, whichever is more:
        // 3.54 at a mean of 118, but 3 at a mean of 90, where 3 percent would be only 2.7.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(gm, g[c], std::max(3.0, 0.03 * gm)) << what << " grey, channel " << c;
        EXPECT_NEAR(118, gm, 30) << what << " grey level";
        EXPECT_GT(r[0], 2.5 * r[1]) << what << " red";
        EXPECT_GT(r[0], 2.5 * r[2]) << what << " red";
        // The two ratios alone would accept a nearly black patch such as 6, 2, 2, so red must also
        // be bright.
        EXPECT_GT(r[0], 120) << what << " red";
    }

    void ExpectSceneColours(const KroIOPixels& px, const char* what) {
        // The rows are reached only between lock and unlock. A failed ASSERT in the helpers called
        // below returns from that helper alone, so the unlock still runs.
        const uint8_t* p = (const uint8_t*)kroHeapLock(0, px.Block, 0);
        ASSERT_NE(nullptr, p);
        ExpectSceneColours(p, px.Stride, px.Width, px.Height, what);
        kroHeapUnlock(0, px.Block, 0);
    }
};
std::string RawplugHost::s_Dir, RawplugHost::s_Tool;

// ---- The plug-in and the image ----

TEST_F(RawplugHost, PlugInIsLoadedFromTheProgramFolder) {
    // The loop goes through the whole list instead of stopping at the first match, so a plug-in
    // registered twice fails as well as one that is absent.
    int found = 0;
    for (int32_t i = 0; i < kroIOGetPlugInCount(); ++i) {
        PlugInfo info;
        memset(&info, 0, sizeof info);
        info.Size = sizeof info;
        ASSERT_EQ(1, kroIOGetPlugInInfo(i, &info));
        if (info.FormatId != 15) continue;
        ++found;
        EXPECT_EQ(std::wstring(L"Vanto Photo(*.K7R)"), std::wstring(info.Description));
        EXPECT_EQ(std::wstring(L"*.K7R"), std::wstring(info.Filter));
        EXPECT_EQ(1, info.HasInfoItems);
    }
    EXPECT_EQ(1, found);
}

TEST_F(RawplugHost, ToolFileOpensAtQuarterSizeWithTheScenesColours) {
    // Counted before anything is opened and compared after the inner scope has ended, when the
    // image, the stream and both pixel holders are gone. Moving the last check into that scope
    // would count blocks still in use.
    const int32_t blocks = kroHeapCount(0);
    {
        // Without KRO_IO_OPEN_FIT and without a box the picture comes at a quarter of each side:
        // 600x400 gives 150x100.
        Opened f(s_Tool);
        ASSERT_NE(nullptr, f.Image) << f.Result;
        EXPECT_EQ(KRO_IO_OK, f.Result);
        EXPECT_EQ(15, f.Info.FormatId);
        EXPECT_EQ(24, f.Info.BitsPerPixel);
        EXPECT_EQ(W / 4, f.Info.Width);
        EXPECT_EQ(H / 4, f.Info.Height);
        rptest::HeldPixels px;
        ASSERT_EQ(KRO_IO_OK, kroIOReadImage(f.Image, 0, 0, nullptr, &px.Px));
        EXPECT_EQ(W / 4, px.Px.Width);
        EXPECT_EQ(H / 4, px.Px.Height);
        EXPECT_EQ(24, px.Px.BitsPerPixel);
        ExpectSceneColours(px.Px, "quarter-size preview");
        // A second read opens the table afresh and gives the same rows.
        rptest::HeldPixels again;
        ASSERT_EQ(KRO_IO_OK, kroIOReadImage(f.Image, 0, 0, nullptr, &again.Px));
        // Equal strides come first because the comparison below uses one length for both blocks.
        // It covers whole strides, so any padding at the row ends has to match too.
        ASSERT_EQ(px.Px.Stride, again.Px.Stride);
        const uint8_t* a = (const uint8_t*)kroHeapLock(0, px.Px.Block, 0);
        const uint8_t* b = (const uint8_t*)kroHeapLock(0, again.Px.Block, 0);
        EXPECT_EQ(0, memcmp(a, b, (size_t)px.Px.Stride * px.Px.Height));
        kroHeapUnlock(0, px.Px.Block, 0);
        kroHeapUnlock(0, again.Px.Block, 0);
    }
    EXPECT_EQ(blocks, kroHeapCount(0)) << "a table or buffer was left behind";
}

TEST_F(RawplugHost, FitOpenDeliversTheFittedSize) {
    // The smaller of the two ratios decides, fractions are dropped and nothing is enlarged. For
    // 160x160 the ratios are 0.267 and 0.4, so the height is 400 * 160 / 600 = 106.7, cut to 106.
    // For 300x100 the height decides and gives 150x100. A box of 1000x1000 leaves 600x400.
    const struct {
        int32_t BoxW, BoxH, W, H;
    } cases[] = {{160, 160, 160, 106}, {300, 100, 150, 100}, {1000, 1000, 600, 400}};
    for (const auto& c : cases) {
        Opened f(s_Tool, KRO_IO_OPEN_FIT, c.BoxW, c.BoxH);
        ASSERT_NE(nullptr, f.Image) << f.Result;
        EXPECT_EQ(c.W, f.Info.Width) << c.BoxW << "x" << c.BoxH;
        EXPECT_EQ(c.H, f.Info.Height) << c.BoxW << "x" << c.BoxH;
        rptest::HeldPixels px;
        ASSERT_EQ(KRO_IO_OK, kroIOReadImage(f.Image, c.BoxW, c.BoxH, nullptr, &px.Px));
        EXPECT_EQ(c.W, px.Px.Width);
        EXPECT_EQ(c.H, px.Px.Height);
        ExpectSceneColours(px.Px, "fitted preview");
    }
}

TEST_F(RawplugHost, ZeroBoxGivesOnePixel) {
    // With the fit flag a zero box really is a box and is raised to one pixel a side. Without the
    // flag the same zeros give the quarter size.
    Opened f(s_Tool, KRO_IO_OPEN_FIT, 0, 0);
    ASSERT_NE(nullptr, f.Image) << f.Result;
    EXPECT_EQ(1, f.Info.Width);
    EXPECT_EQ(1, f.Info.Height);
    rptest::HeldPixels px;
    ASSERT_EQ(KRO_IO_OK, kroIOReadImage(f.Image, 0, 0, nullptr, &px.Px));
    EXPECT_EQ(1, px.Px.Width);
    EXPECT_EQ(1, px.Px.Height);
}

// ---- Items ----

struct Watch {
    // Collects items as Items does, and also lists the temporary JPEGs at the moment the Exif
    // block arrives. Only from inside the callback can a test see that file, since it is gone once
    // the enumeration returns.
    Items Got;
    std::vector<std::string> TempDuringExif;
    static int32_t Add(int32_t id, int32_t size, const void* data, void* user) {
        Watch* w = (Watch*)user;
        if (id == PROP_EXIF_BLOCK) w->TempDuringExif = rptest::TempJpegFiles();
        // The user pointer handed on is the inner list, because Items::Add expects its own type
        // there and not a Watch.
        return Items::Add(id, size, data, &w->Got);
    }
};

TEST_F(RawplugHost, ItemsOfTheToolFile) {
    Opened f(s_Tool);
    ASSERT_NE(nullptr, f.Image);
    Watch w;
    const int32_t n = kroIOEnumImageInfo(f.Image, Watch::Add, &w);
    const Items& it = w.Got;
    EXPECT_EQ((int32_t)it.List.size(), n);

    // Full size and session first, as bare four-byte values.
    ASSERT_GE(it.List.size(), 3u);
    EXPECT_EQ(PROP_IMAGE_WIDTH, it.List[0].Id);
    EXPECT_EQ(PROP_IMAGE_HEIGHT, it.List[1].Id);
    EXPECT_EQ(PROP_RAW_SESSION, it.List[2].Id);
    EXPECT_EQ((uint32_t)W, rptest::Bare32(&it.List[0].Data));
    EXPECT_EQ((uint32_t)H, rptest::Bare32(&it.List[1].Data));
    EXPECT_EQ(1, it.Count(PROP_IMAGE_WIDTH));  // the JPEG's own size is not relayed
    EXPECT_EQ(1, it.Count(PROP_IMAGE_HEIGHT));
    // The enumeration hands over a reference along with this handle, so the test has to give it
    // back with K7RDestroySession, as it does at the end.
    const K7RSESSION session = rptest::Bare32(it.Find(PROP_RAW_SESSION));

    // The embedded JPEG's Exif items come next (from its first IFD's Make
    // on, with its Exif block and what only the JPEG carries, the writing
    // software), then the raw items with the same ids again.
    EXPECT_EQ(PROP_MAKE, it.List[3].Id);
    EXPECT_EQ("Vanto", Text(&it.List[3].Data));
    const int exif = it.IndexOf(PROP_EXIF_BLOCK);
    ASSERT_GT(exif, 3);
    EXPECT_EQ("k7rwrite", Text(it.Find(11019)));
    // The search starts at 4 because item 3 is the JPEG's own make. The next one found opens the
    // raw part, and it must lie behind the whole Exif part.
    const int rawMake = it.IndexOf(PROP_MAKE, 4);
    ASSERT_GT(rawMake, exif);
    EXPECT_EQ(2, it.Count(PROP_MAKE));
    EXPECT_EQ(2, it.Count(PROP_MODEL));
    EXPECT_GT(it.IndexOf(11019), 3);
    EXPECT_LT(it.IndexOf(11019), rawMake);
    EXPECT_EQ(PROP_STORED_UNIQUE_ID, it.List.back().Id);
    for (const rptest::Item& i : it.List) {
        EXPECT_FALSE(i.Id == PROP_TEMP_FILE || i.Id == PROP_THUMBNAIL_BLOCK || i.Id == 14005) << i.Id;
        // Ids from 11300 to 11499 must not reach the receiver either.
        EXPECT_FALSE(i.Id > 11299 && i.Id < 11500) << i.Id;
    }

    // The shooting data as the raw file has it.
    EXPECT_EQ("Vanto", Text(it.Last(PROP_MAKE)));
    EXPECT_EQ("Vanto K7 Demo", Text(it.Last(PROP_MODEL)));
    EXPECT_EQ("1", Number(it.Last(PROP_ORIENTATION)));
    EXPECT_EQ("1/250", Number(it.Last(PROP_EXPOSURE_TIME)));
    EXPECT_EQ("56/10", Number(it.Last(PROP_F_NUMBER)));
    EXPECT_EQ("3", Number(it.Last(PROP_EXPOSURE_PROGRAM)));
    EXPECT_EQ("400", Number(it.Last(PROP_ISO_SPEED)));
    // This text comes with its closing zero, 20 bytes for 19 characters, and the comparison of
    // std::string counts that byte.
    EXPECT_EQ(std::string("2026:01:01 12:00:00") + '\0', Text(it.Last(PROP_DATE_TIME_ORIGINAL)));
    EXPECT_EQ("-3/10", Number(it.Last(PROP_EXPOSURE_BIAS)));
    EXPECT_EQ("5", Number(it.Last(PROP_METERING_MODE)));
    EXPECT_EQ("9", Number(it.Last(PROP_FLASH)));
    EXPECT_EQ("35/1", Number(it.Last(PROP_FOCAL_LENGTH)));
    EXPECT_EQ("52", Number(it.Last(PROP_FOCAL_LENGTH_35MM)));
    EXPECT_EQ("Vanto 17-70mm F2.8-4", Text(it.Last(PROP_LENS_MODEL)));
    EXPECT_EQ("K7D000123", Text(it.Last(PROP_CAMERA_SERIAL)));
    EXPECT_EQ("Sunlight", Text(it.Last(PROP_WB_DESCRIPTION)));
    EXPECT_EQ("Sunlight", Text(it.Last(PROP_WB_DESC_ORIG)));
    EXPECT_EQ("1", Text(it.Last(PROP_PROCESSABLE)));

    // The temporary JPEG was there while its items came and is gone now.
    ASSERT_EQ(1u, w.TempDuringExif.size());
    EXPECT_EQ(0, w.TempDuringExif[0].compare(0, 3, "~kr")) << w.TempDuringExif[0];
    EXPECT_TRUE(rptest::TempJpegFiles().empty());

    // The session is ours: one reference, alive after the image is closed.
    ASSERT_NE(0u, session);
    kroIOCloseImage(f.Image);
    // Cleared so that the destructor of Opened does not close the image a second time.
    f.Image = nullptr;
    EXPECT_EQ(W, K7RImageWidth(session));
    // Returns 1 for a reference given back and 0 for a handle that no longer exists. The width of
    // such a handle reads as 0, which is how the tests tell that a session has ended.
    EXPECT_EQ(1, K7RDestroySession(session));
    EXPECT_EQ(0, K7RImageWidth(session));
    EXPECT_EQ(0, K7RDestroySession(session));
}

TEST_F(RawplugHost, EnumeratingTwiceHandsOverTwoReferences) {
    Opened f(s_Tool);
    ASSERT_NE(nullptr, f.Image);
    Items a, b;
    ASSERT_GT(kroIOEnumImageInfo(f.Image, Items::Add, &a), 0);
    ASSERT_GT(kroIOEnumImageInfo(f.Image, Items::Add, &b), 0);
    // Both enumerations give the same handle, but each adds a reference. The first destroy below
    // therefore leaves the session working and only the second ends it.
    const K7RSESSION s = rptest::Bare32(a.Find(PROP_RAW_SESSION));
    EXPECT_EQ(s, rptest::Bare32(b.Find(PROP_RAW_SESSION)));
    EXPECT_EQ(a.List.size(), b.List.size());
    EXPECT_TRUE(rptest::TempJpegFiles().empty());
    kroIOCloseImage(f.Image);
    f.Image = nullptr;
    EXPECT_EQ(1, K7RDestroySession(s));
    EXPECT_EQ(W, K7RImageWidth(s));  // the second receiver's reference
    EXPECT_EQ(1, K7RDestroySession(s));
    EXPECT_EQ(0, K7RImageWidth(s));
}

// ---- Image objects ----

KroImageOpenRequest Request(int32_t mode, int32_t boxW, int32_t boxH) {
    KroImageOpenRequest r;
    // Fields not set below stay zero. In these tests mode 2 opens with a picture fitted to the
    // box, and mode 3 asks for the information alone.
    memset(&r, 0, sizeof r);
    r.Size = sizeof r;
    r.Reserved2 = 512;
    r.SourceKind = 1;
    r.Mode = mode;
    r.BoxWidth = boxW;
    r.BoxHeight = boxH;
    r.Reserved8 = 1;
    return r;
}

std::vector<uint8_t> Property(KROOBJ img, int32_t id) {
    KroPropertyRequest q = {id, nullptr, 0};
    // The first call passes no buffer and only learns the length; the second fills a buffer of
    // that size. A property that is absent, or a negative answer, gives an empty vector, which the
    // damaged-file test relies on.
    int32_t n = (int32_t)KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&q);
    std::vector<uint8_t> v((size_t)std::max(0, n));
    if (n > 0) {
        q.Data = v.data();
        q.Size = n;
        KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&q);
    }
    return v;
}

TEST_F(RawplugHost, OpensAsAnImageObjectAndDevelopsWithTheScenesColours) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    ASSERT_NE(0u, img);
    KroImageOpenRequest r = Request(2, 300, 300);
    // Zero means success here, unlike KRO_RASTER_READ below. The temporary wide path lives until
    // the end of this full expression, long enough for the call.
    ASSERT_EQ(0, KroCall(img, KRO_IMAGE_OPEN, (intptr_t)&r, (intptr_t)rptest::Wide(s_Tool).c_str()));
    EXPECT_EQ(15, KroCall(img, KRO_IMAGE_GET_FILE_TYPE));
    KroSize size = {0, 0};
    KroCall(img, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    // The box of 300x300 halves the 600x400 scene, so the height becomes 200.
    EXPECT_EQ(300, size.Width);
    EXPECT_EQ(200, size.Height);

    // Shooting data as properties.
    std::vector<uint8_t> v = Property(img, PROP_MODEL);
    EXPECT_EQ("Vanto K7 Demo", Text(&v));
    v = Property(img, PROP_EXPOSURE_TIME);
    EXPECT_EQ("1/250", Number(&v));
    v = Property(img, PROP_ISO_SPEED);
    EXPECT_EQ("400", Number(&v));
    v = Property(img, PROP_IMAGE_WIDTH);
    EXPECT_EQ((uint32_t)W, rptest::Bare32(&v));
    v = Property(img, PROP_IMAGE_HEIGHT);
    EXPECT_EQ((uint32_t)H, rptest::Bare32(&v));
    v = Property(img, PROP_EXIF_BLOCK);
    EXPECT_GT(v.size(), 8u);

    // The fitted preview in layer 1.
    KROOBJ layer = (KROOBJ)KroCall(img, KRO_IMAGE_ACQUIRE_LAYER, 1);
    ASSERT_NE(0u, layer);
    std::vector<uint8_t> rows((size_t)300 * 3 * 200);
    // The rows are packed, 300 * 3 = 900 bytes each, and the buffer above holds exactly 200 of
    // them. Size, stride and buffer have to change together.
    PixelBufferDesc d = {1, rows.data(), 0, 0, 300, 200, 24, 300 * 3};
    ASSERT_NE(0, KroCall(layer, KRO_RASTER_READ, (intptr_t)&d));
    Kro0Release(layer);
    ExpectSceneColours(rows.data(), 300 * 3, 300, 200, "image object preview");

    // The session the object received develops the whole image "as shot".
    v = Property(img, PROP_RAW_SESSION);
    // Read while the object still exists, because after its release there is nothing left to ask
    // for the handle.
    const K7RSESSION s = rptest::Bare32(&v);
    ASSERT_NE(0u, s);
    EXPECT_TRUE(rptest::TempJpegFiles().empty());
    Kro0Release(img);  // the plain image class leaves the session to its owner
    ASSERT_EQ(W, K7RImageWidth(s));
    ASSERT_TRUE(K7RProcessImage(s, nullptr, nullptr));
    // The loop below takes three bytes for a pixel, so any other pixel type has to stop the test
    // first.
    ASSERT_EQ(K7R_PIXEL_RGB24, K7RGetImagePixelType(s));
    void* full;
    int32_t stride;
    ASSERT_TRUE(K7RGetDataBufferInfo(s, &full, &stride));
    // Developed rows are R, G, B: turned into B, G, R for the shared helper.
    std::vector<uint8_t> bgr((size_t)W * 3 * H);
    // Red, c = 0, goes to byte 2 of the pixel and blue, c = 2, to byte 0. The source steps by its
    // own stride, which may be padded, while the copy is packed at W * 3.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) bgr[((size_t)y * W + x) * 3 + 2 - c] = ((const uint8_t*)full)[(size_t)y * stride + 3 * x + c];
    ExpectSceneColours(bgr.data(), W * 3, W, H, "full development");
    // Exactly one reference was the object's.
    EXPECT_EQ(1, K7RDestroySession(s));
    EXPECT_EQ(0, K7RImageWidth(s));
}

TEST_F(RawplugHost, InformationOnlyOpenOfAnImageObject) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroImageOpenRequest r = Request(3, 0, 0);
    ASSERT_EQ(0, KroCall(img, KRO_IMAGE_OPEN, (intptr_t)&r, (intptr_t)rptest::Wide(s_Tool).c_str()));
    EXPECT_EQ(15, KroCall(img, KRO_IMAGE_GET_FILE_TYPE));
    std::vector<uint8_t> v = Property(img, PROP_MAKE);
    EXPECT_EQ("Vanto", Text(&v));
    v = Property(img, PROP_RAW_SESSION);
    // Even an open for information alone hands over a session reference, so it has to be destroyed
    // here as well.
    const K7RSESSION s = rptest::Bare32(&v);
    Kro0Release(img);
    EXPECT_EQ(H, K7RImageHeight(s));
    EXPECT_EQ(1, K7RDestroySession(s));
    EXPECT_EQ(0, K7RImageHeight(s));
    EXPECT_TRUE(rptest::TempJpegFiles().empty());
}

// ---- Files without a usable embedded JPEG ----

TEST_F(RawplugHost, WithoutAnEmbeddedJpegEveryRawItemStillComes) {
    std::vector<uint8_t> good = rptest::MakeK7RBytes(64, 48);
    // The preview and its checksum go together, so no checksum is left behind for a JPEG that is
    // not there.
    std::vector<uint8_t> noJpeg = rptest::WithoutTags(good, {k7r::TAG_PREVIEW_JPEG, k7r::TAG_PREVIEW_JPEG_CRC});
    // A JPEG that starts right but is garbage after its first marker.
    std::vector<uint8_t> badJpeg = good;
    {
        k7r::MemorySource src(good.data(), good.size());
        k7r::RawFileInfo info;
        ASSERT_TRUE(k7r::ParseRawFile(src, info, nullptr));
        // The bytes are overwritten in place from the third on. The two-byte start marker stays,
        // and the file keeps its length, so the offsets parsed from the good file hold for this
        // copy too.
        for (uint32_t i = 2; i < info.JpegSize; ++i) badJpeg[info.JpegOffset + i] = (uint8_t)(i * 37);
    }
    Items reference;
    {
        std::string p = Write("good.k7r", good);
        Opened f(p);
        ASSERT_NE(nullptr, f.Image);
        kroIOEnumImageInfo(f.Image, Items::Add, &reference);
        K7RDestroySession(rptest::Bare32(reference.Find(PROP_RAW_SESSION)));
    }
    ASSERT_NE(-1, reference.IndexOf(PROP_EXIF_BLOCK));
    // The second make is the first raw item, as the first one belongs to the JPEG. A result of -1
    // is caught by the check below, before the subtraction makes a count of it.
    const int firstRaw = reference.IndexOf(PROP_MAKE, reference.IndexOf(PROP_MAKE) + 1);
    ASSERT_GT(firstRaw, 0);
    const size_t rawCount = reference.List.size() - (size_t)firstRaw;

    for (const auto& c : {std::make_pair("nojpeg.k7r", noJpeg), std::make_pair("badjpeg.k7r", badJpeg)}) {
        std::string p = Write(c.first, c.second);
        Opened f(p);
        ASSERT_NE(nullptr, f.Image) << c.first;
        Items it;
        kroIOEnumImageInfo(f.Image, Items::Add, &it);
        EXPECT_EQ(-1, it.IndexOf(PROP_EXIF_BLOCK)) << c.first;
        EXPECT_EQ(-1, it.IndexOf(11019)) << c.first;
        // Only width, height and session stand before the raw items now. Raw item i is therefore
        // at 3 + i here and at firstRaw + i in the reference.
        ASSERT_EQ(3 + rawCount, it.List.size()) << c.first;
        for (size_t i = 0; i < rawCount; ++i) {
            EXPECT_EQ(reference.List[firstRaw + i].Id, it.List[3 + i].Id) << c.first;
            EXPECT_EQ(reference.List[firstRaw + i].Data, it.List[3 + i].Data) << c.first << " item " << it.List[3 + i].Id;
        }
        EXPECT_TRUE(rptest::TempJpegFiles().empty()) << c.first;
        // Gives back the enumeration's reference only. The read below still has to succeed, so the
        // open image must not depend on it.
        K7RDestroySession(rptest::Bare32(it.Find(PROP_RAW_SESSION)));
        // The pixels come from the raw data, not from the JPEG.
        rptest::HeldPixels px;
        EXPECT_EQ(KRO_IO_OK, kroIOReadImage(f.Image, 0, 0, nullptr, &px.Px)) << c.first;
        EXPECT_EQ(16, px.Px.Width);
    }
}

TEST_F(RawplugHost, LongestPropertyValueComesWhole) {
    std::vector<uint8_t> good = rptest::MakeK7RBytes(64, 48);
    k7r::PropertyList props = rptest::PropertiesOf(good);
    // 255 characters is the longest value accepted; BadFiles has one of 256 that must be refused.
    // The model comes whole, while the unique id item is cut to its first 33 characters.
    const std::string longest(255, 'L');
    props.Set("CAMMODEL", longest);
    props.Set("UNIQUEID", longest);
    std::string p = Write("longest.k7r", rptest::WithProperties(good, props));
    Opened f(p);
    ASSERT_NE(nullptr, f.Image) << f.Result;
    Items it;
    kroIOEnumImageInfo(f.Image, Items::Add, &it);
    EXPECT_EQ(longest, Text(it.Last(PROP_MODEL)));
    EXPECT_EQ(std::string(33, 'L'), Text(it.Last(PROP_IMAGE_UNIQUE_ID)));
    K7RDestroySession(rptest::Bare32(it.Find(PROP_RAW_SESSION)));
}

// ---- Damaged files ----

struct BadFile {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool MayOpen;  // damage the container cannot see (the mosaic's bytes)
};

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    // A position too near the end changes nothing, so a patch can never write beyond the copy.
    if (at + 4 <= v.size()) memcpy(v.data() + at, &x, 4);
}

std::vector<BadFile> BadFiles() {
    using namespace k7r;
    std::vector<uint8_t> good = rptest::MakeK7RBytes(64, 48);
    std::vector<BadFile> v;
    // The bytes are taken by value, so b can be reset to the good file and damaged again for the
    // next case.
    auto add = [&](const char* name, std::vector<uint8_t> b, bool mayOpen = false) { v.push_back({name, b, mayOpen}); };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + std::min(n, good.size())); };
    add("zero-length", {});
    add("truncated-3", cut(3));
    add("truncated-header", cut(11));
    add("truncated-ifd", cut(40));
    add("truncated-half", cut(good.size() / 2));
    add("truncated-last-byte", cut(good.size() - 1));
    std::vector<uint8_t> b = good;
    b[3] = 'c';
    add("bad-signature", b);
    b = good;
    b[6] = 43;
    add("bad-version", b);
    b = good;
    b[12] = 0xFF;
    b[13] = 0xFF;
    add("bad-entry-count", b);
    b = good;
    Put32(b, 8, (uint32_t)good.size() + 100);
    add("ifd-outside", b);
    for (uint16_t tag : {TAG_MOSAIC, TAG_PREVIEW_JPEG, TAG_PROPERTY_BLOCK, TAG_WHITE_BALANCE_TABLE, TAG_CAMERA_TO_XYZ}) {
        size_t at = rptest::EntryPosition(good, tag);
        // Position 0 means that the file has no such entry. The case is then skipped, and the
        // test's lower limit on the number of files notices if too many are.
        if (!at) continue;
        b = good;
        // An entry holds its count at +4 and its offset at +8. This offset starts 16 bytes past
        // the end of the file.
        Put32(b, at + 8, (uint32_t)good.size() + 16);
        v.push_back({"offset-outside", b, false});
        b = good;
        // Adding a size of 16 or more to this offset passes 32 bits: 0xFFFFFFF0 + 16 is 0. A range
        // check on a plain 32-bit sum would let it through.
        Put32(b, at + 8, 0xFFFFFFF0u);
        v.push_back({"offset-wraps", b, false});
        b = good;
        Put32(b, at + 4, 0x7FFFFFF0u);
        v.push_back({"count-too-large", b, false});
    }
    {
        k7r::MemorySource src(good.data(), good.size());
        k7r::RawFileInfo info;
        k7r::ParseRawFile(src, info, nullptr);
        b = good;
        // One changed byte inside the property block, with the stored checksum left as it was, so
        // the two no longer agree.
        b[info.PropertyOffset + 10] ^= 0x55;
        add("property-checksum", b);
        b = good;
        // The mosaic keeps its place and length and only its content changes, beginning 7, 138,
        // 13. The structure stays valid, hence the true for MayOpen.
        for (uint32_t i = 0; i < info.MosaicSize; ++i) b[info.MosaicOffset + i] = (uint8_t)(i * 131 + 7);
        add("mosaic-garbage", b, true);
    }
    k7r::PropertyList props = rptest::PropertiesOf(good);
    props.Set("CAMMODEL", std::string(300, 'x'));
    add("overlong-property", rptest::WithProperties(good, props));
    props = rptest::PropertiesOf(good);
    props.Set("WB_DESC", std::string(256, 'w'));
    add("overlong-property-256", rptest::WithProperties(good, props));
    return v;
}

TEST_F(RawplugHost, DamagedFilesFailCleanlyAndWriteNothing) {
    std::vector<BadFile> files = BadFiles();
    // There are 14 fixed cases and three for each tag found, 29 if all five are there. Reaching 20
    // takes at least two tags, so a good file without its entries cannot pass unnoticed.
    ASSERT_GE(files.size(), 20u);
    const std::string dir = s_Dir + "\\bad";
    CreateDirectoryA(dir.c_str(), nullptr);
    int i = 0;
    for (const BadFile& b : files) {
        // The running number keeps the paths apart, because names such as offset-outside come once
        // for each tag.
        const std::string path = dir + "\\" + std::to_string(i++) + "-" + b.Name + ".k7r";
        ASSERT_TRUE(rptest::WriteAll(path, b.Bytes));
        // Taken after the damaged file itself is written, so that any later difference comes from
        // opening it.
        const std::vector<std::string> before = Snapshot(dir);
        const int32_t blocks = kroHeapCount(0);
        {
            Opened f(path);
            if (!b.MayOpen) {
                EXPECT_EQ(nullptr, f.Image) << b.Name;
                EXPECT_LT(f.Result, 0) << b.Name;
            }
            if (f.Image) {
                rptest::HeldPixels px;
                int32_t rc = kroIOReadImage(f.Image, 0, 0, nullptr, &px.Px);
                // Garbage in the mosaic may fail to decode or may give a picture. Only a read that
                // succeeds is held to the expected width, 64 / 4 = 16.
                if (rc == KRO_IO_OK) {
                    EXPECT_EQ(16, px.Px.Width) << b.Name;
                }
                Items it;
                kroIOEnumImageInfo(f.Image, Items::Add, &it);
                if (const std::vector<uint8_t>* s = it.Find(PROP_RAW_SESSION)) K7RDestroySession(rptest::Bare32(s));
            }
        }
        // Through an image object: a failure that leaves the object as it was.
        KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
        const char keep[] = "keep";
        // A marker put on the object before the open. After a refused file it must still have its
        // 5 bytes, closing zero included, with no layer and no session added.
        KroPropertyRequest set = {777, (void*)keep, sizeof keep};
        KroCall(img, KRO_IMAGE_SET_PROPERTY, (intptr_t)&set);
        KroImageOpenRequest r = Request(2, 50, 50);
        intptr_t rc = KroCall(img, KRO_IMAGE_OPEN, (intptr_t)&r, (intptr_t)rptest::Wide(path).c_str());
        if (!b.MayOpen) {
            EXPECT_NE(0, rc) << b.Name;
            EXPECT_EQ(0, KroCall(img, KRO_IMAGE_GET_LAYER_COUNT)) << b.Name;
            EXPECT_EQ(sizeof keep, Property(img, 777).size()) << b.Name;
            EXPECT_TRUE(Property(img, PROP_RAW_SESSION).empty()) << b.Name;
        } else if (rc == 0) {
            // If the open worked, the object received a session reference. It is fetched and given
            // back before the object is released.
            std::vector<uint8_t> s = Property(img, PROP_RAW_SESSION);
            K7RDestroySession(rptest::Bare32(&s));
        }
        // Released before the block count is compared below, since the object's own blocks would
        // be counted otherwise.
        Kro0Release(img);

        EXPECT_EQ(b.Bytes, rptest::ReadAll(path)) << b.Name << ": the file changed";
        EXPECT_EQ(before, Snapshot(dir)) << b.Name << ": something was written beside it";
        EXPECT_TRUE(rptest::TempJpegFiles().empty()) << b.Name;
        EXPECT_EQ(blocks, kroHeapCount(0)) << b.Name;
    }
}

// ---- Tables on several threads ----

TEST_F(RawplugHost, TablesOnSeveralThreadsAtOnce) {
    // The workers only count their failures, and the one check on the total is made on the main
    // thread after all of them have been joined.
    std::atomic<int> failures(0);
    auto work = [&](int k) {
        for (int round = 0; round < 3; ++round) {
            // Odd workers open fitted and even ones without the flag, so both ways run side by
            // side. Worker 1 has a box of 101x101, which gives 101x67.
            Opened f(s_Tool, k % 2 ? KRO_IO_OPEN_FIT : 0, 100 + k, 100 + k);
            if (!f.Image) {
                ++failures;
                continue;
            }
            rptest::HeldPixels px;
            // A read with a zero box must give the size that the open reported, whichever way the
            // image was opened.
            if (kroIOReadImage(f.Image, 0, 0, nullptr, &px.Px) != KRO_IO_OK || px.Px.Width != f.Info.Width) ++failures;
            Items it;
            kroIOEnumImageInfo(f.Image, Items::Add, &it);
            const std::vector<uint8_t>* s = it.Find(PROP_RAW_SESSION);
            if (!s || Text(it.Last(PROP_MAKE)) != "Vanto" || !it.Find(PROP_EXIF_BLOCK)) ++failures;
            if (s) K7RDestroySession(rptest::Bare32(s));
        }
    };
    std::vector<std::thread> threads;
    // Each thread gets its own copy of k, while the lambda refers to failures on this stack. The
    // joins below must therefore come before the test returns.
    for (int k = 0; k < 4; ++k) threads.emplace_back(work, k);
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, failures.load());
    // Checked only after the joins: while other workers are still running, their temporary JPEGs
    // may rightly be there.
    EXPECT_TRUE(rptest::TempJpegFiles().empty());
}

}  // namespace
