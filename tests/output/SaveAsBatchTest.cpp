// The batch save dialog over the main window's raw files, driven through the
// UI engine's automation interface under Wine: what lands in the folder
// (read back with libjpeg's quantisation tables, ImageMagick and the raw
// SDK), the overwrite questions, the list of the browsed folder, a full disk,
// damaged and vanished files and read-only targets. Screenshots of the
// dialog and of the progress window go to build/artifacts/saveas/.
#include <gtest/gtest.h>
#include <windows.h>

#include <setjmp.h>
#include <stdio.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "ImageFileOps.h"
#include "ProgressDlg.h"
#include "ResourceIds.h"
#include "SaveAsTestSupport.h"
#include "SaveImagesAsDlg.h"
#include "TestPrinter.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "k7r_format.h"
#include "k7rwrite_lib.h"
#include "model_test_support.h"

namespace {

using namespace frametest;
using namespace saveastest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// Size of each raw test picture. The sizes expected further down follow from it: "96 x 64" in the
// dialog, "16 96 64" for a TIFF and "48 32" at half size.
const int kW = 96, kH = 64;

std::string Win(const std::string& unixPath) { return lumoratest::WindowsPathOfUnix(unixPath); }

// The output goes through a local string, so callers that only need the success flag can leave out
// null.
bool Native(const std::string& command, std::string* out = nullptr) {
    std::string o;
    bool ok = lumoratest::RunNative(command, &o);
    if (out) *out = o;
    return ok;
}

// A K7R file of the synthetic scene.
bool WriteRaw(const std::string& path, uint64_t seed) {
    k7rw::Options o = k7rw::DefaultOptions();
    o.JpegMaxSide = 64;
    o.Seed = seed;
    std::string e;
    return k7rw::WriteK7RFile(path, k7rw::MakeSyntheticScene(kW, kH), o, &e);
}

// Garbles the stored mosaic: the file still opens (its container and
// preview are sound) but its development fails the mosaic's checksum.
bool DamageMosaic(const std::string& path) {
    // Parsing is only used to find where the mosaic lies. A file without a mosaic checksum is
    // refused, since the damage would then go unnoticed. XOR with a nonzero value changes every
    // byte it touches, here each seventh one.
    std::string bytes = modeltest::ReadFileBytes(path);
    k7r::MemorySource src(bytes.data(), bytes.size());
    k7r::RawFileInfo info;
    if (!k7r::ParseRawFile(src, info, nullptr) || !info.HasMosaicCrc) return false;
    for (uint32_t i = 0; i < info.MosaicSize; i += 7) bytes[info.MosaicOffset + i] ^= 0x5A;
    return modeltest::WriteFileBytes(path, bytes);
}

// The libjpeg quality whose luminance table the file carries, -1 when none does.
int JpegQualityOf(const std::string& path) {
    // Reads the header only, then builds the luminance table of each quality from 1 to 100 with
    // libjpeg itself and returns the first that is identical. An empty or unreadable file, a
    // missing table and a table of another encoder all give -1.
    std::string data = modeltest::ReadFileBytes(path);
    if (data.empty()) return -1;
    jpeg_decompress_struct d;
    JpegError err;
    d.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = OnJpegError;
    // libjpeg does not allow its error_exit handler to return, so a failure in the calls below
    // comes back here. The jump point must be set before the first of them.
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, (const unsigned char*)data.data(), (unsigned long)data.size());
    jpeg_read_header(&d, TRUE);
    UINT16 table[DCTSIZE2];
    const bool have = d.quant_tbl_ptrs[0] != nullptr;
    // The table belongs to the decompressor and is freed with it, so it is copied out before the
    // destroy call.
    if (have) memcpy(table, d.quant_tbl_ptrs[0]->quantval, sizeof table);
    jpeg_destroy_decompress(&d);
    if (!have) return -1;
    for (int q = 1; q <= 100; ++q) {
        jpeg_compress_struct c;
        jpeg_error_mgr e;
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        // jpeg_set_defaults picks the colour conversion from the input colour space, so this must
        // be set first. With RGB input the file is YCbCr and table 0 is the luminance one.
        c.in_color_space = JCS_RGB;
        c.input_components = 3;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, q, TRUE);
        const bool same = memcmp(c.quant_tbl_ptrs[0]->quantval, table, sizeof table) == 0;
        jpeg_destroy_compress(&c);
        if (same) return q;
    }
    return -1;
}

// Gives the last write time, or a zero time when the file cannot be opened. A missing file
// therefore never compares equal to one dated by PlaceOldFile.
FILETIME WriteTime(const std::string& path) {
    FILETIME t = {0, 0};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        GetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
    }
    return t;
}
bool SameTime(FILETIME a, FILETIME b) { return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime; }

// An old file (contents and a time in 2020) standing where a save will go.
void PlaceOldFile(const std::string& path, const std::string& contents) {
    // Clears a read-only attribute left on an existing file, which would make the write below
    // fail. On a path that does not exist yet the call just fails, and its result is not looked
    // at.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(modeltest::WriteFileBytes(path, contents));
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The third field is the day of the week and the fourth the day, so this is 1 January 2020,
    // 12:00 UTC. Each old file gets the same time, so one reading can stand for several files.
    SYSTEMTIME st = {2020, 1, 3, 1, 12, 0, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

struct Box {
    std::string Line1, Line2;
};

// Files left behind by a save (its temporary files) in folder.
std::vector<std::string> Leftovers(const std::string& folder) {
    // The size test keeps the compare offset from wrapping below zero for short names. A file
    // called just ".tmp" is not counted.
    std::vector<std::string> v;
    for (const std::string& f : FileNamesIn(folder))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".tmp") == 0) v.push_back(f);
    return v;
}

// Gives each test its own tree with src for the raw files and out for the saves, plus its own
// settings files. A test calls OpenFrame first, as Run hands frame_ to the dialog, and then checks
// the returned boxes, saved_ and the files on disk.
class SaveAsBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter separates the tests of one process and the process id separates runs. Ids
        // can come round again, which is why the tree is removed before it is made.
        static int serial = 0;
        unix_ = "/tmp/lumora-saveas-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
        ASSERT_TRUE(Native("rm -rf '" + unix_ + "' && mkdir -p '" + unix_ + "/src' '" + unix_ + "/out'"));
        folder_ = Win(unix_ + "/src");
        out_ = Win(unix_ + "/out");
        // The settings paths are program-wide globals, so they are pointed into the test's tree
        // before OpenFrame creates the window. Otherwise one test would see what another one
        // saved. The position entries then give the window a known place and size.
        lstrcpynA(g_SettingsFile, Win(unix_ + "/Lumvex.ini").c_str(), MAX_PATH);
        lstrcpynA(g_CustomSettingsFile, Win(unix_ + "/Setting.xml").c_str(), MAX_PATH);
        GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile);
        WriteProfileInt("PositionSize", "LumvexLeft", 0, g_SettingsFile);
        WriteProfileInt("PositionSize", "LumvexTop", 0, g_SettingsFile);
        WriteProfileInt("PositionSize", "LumvexWidth", 900, g_SettingsFile);
        WriteProfileInt("PositionSize", "LumvexHeight", 600, g_SettingsFile);
    }
    void TearDown() override {
        // The window goes first, while its folder still exists, and the messages it leaves behind
        // are pumped before the tree is deleted.
        delete frame_;
        frame_ = nullptr;
        Pump();
        // Write permission is restored first, since a test may leave read-only files or folders
        // that rm could not empty.
        Native("chmod -R u+w '" + unix_ + "' 2>/dev/null; rm -rf '" + unix_ + "'");
    }

    // count raw files r1.k7r.. (and a JPEG, which the dialog leaves out) in
    // the source folder, the main window on it with every item selected.
    void OpenFrame(int count, int others = 0) {
        for (int i = 1; i <= count; ++i) ASSERT_TRUE(WriteRaw(Src("r" + std::to_string(i) + ".k7r"), (uint64_t)i));
        ASSERT_TRUE(Native("convert -size 60x40 xc:'rgb(200,100,50)' '" + unix_ + "/src/plain.jpg'"));
        frame_ = new CBrowserFrame((folder_ + "\\").c_str());
        ASSERT_NE(frame_->m_hWnd, nullptr);
        // The item count must be the raw files, the one JPEG and any others: OpenFrame(3) waits
        // for 4. Each item must also have at least one image layer, so no test starts on a
        // half-loaded list.
        ASSERT_TRUE(PumpUntil([&] {
            if (!frame_->IsFolderLoadComplete() || frame_->GetItemCount() != count + 1 + others) return false;
            for (int i = 0; i < frame_->GetItemCount(); ++i)
                if (KroCall(frame_->GetItemImage(i), KRO_IMAGE_GET_LAYER_COUNT) <= 0) return false;
            return true;
        }, 30000));
        // This selects the JPEG too, which lets the tests show that the dialog leaves it out of
        // its picture count.
        frame_->GetThumbList()->SelectAll(1);
        frame_->GetThumbList()->LoadSelection();
    }
    std::string Src(const std::string& name) const { return folder_ + "\\" + name; }
    std::string Out(const std::string& name) const { return out_ + "\\" + name; }

    // Runs the dialog here; from a driver thread `setup` fills its form (the
    // folder edit gets `folder` first), OK is clicked, and every message box
    // that comes is recorded and answered with the button `answer` names.
    std::vector<Box> Run(const std::string& folder, std::function<void(HWND)> setup,
                         std::function<std::string(int, const Box&)> answer,
                         std::function<void(HWND box, int index)> onBox = nullptr, int* result = nullptr) {
        // RunModal blocks this thread, so a second thread plays the user. Only the driver writes
        // to boxes, and the vector is read after the join, so it needs no lock; only the done flag
        // is shared while both run.
        std::vector<Box> boxes;
        std::atomic<bool> done(false);
        std::thread driver([&] {
            HWND dlg = KroAutoWaitWindow("Save_Image_As_M.wui", 15000);
            if (!dlg) return;
            KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_1"), folder.c_str());
            if (setup) setup(dlg);
            KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_1"));
            int n = 0;
            while (!done) {
                // The wait is short so that the loop soon looks at done again once the dialog has
                // returned.
                HWND box = KroAutoWaitWindow("warning.wui", 50);
                if (!box) continue;
                Sleep(100);
                Box b{TextIn(box, "view_21"), TextIn(box, "view_22")};
                boxes.push_back(b);
                if (onBox) onBox(box, n);
                // Without an answer function each box gets butn_Yes2, the button of a plain
                // message. Tests that expect overwrite questions must name the button themselves.
                const std::string button = answer ? answer(n, b) : "butn_Yes2";
                ++n;
                KroAutoPostClick(KroAutoFindInWindow(box, button.c_str()));
                // Waiting until this box has gone keeps the next round from finding it again and
                // recording it twice.
                KroAutoWaitWindowGone(box, 5000);
            }
        });
        CSaveImagesAsDlg dialog(frame_);
        const int r = (int)dialog.RunModal();
        if (result) *result = r;
        // Replaces the list of the run before, so after several runs saved_ describes the last one
        // only.
        saved_ = dialog.SavedPaths();
        done = true;
        driver.join();
        return boxes;
    }

    std::string unix_, folder_, out_;
    CBrowserFrame* frame_ = nullptr;
    std::vector<std::string> saved_;
};

// ---------------------------------------------------------------------------

TEST(SaveAsNames, PlainNamesAndPathLengths) {
    using namespace saveas;
    // Refused are separators, a drive colon, wildcards and other characters Windows forbids, the
    // empty name, and two dots in a row anywhere, even inside "a..b.jpg". Single dots may repeat,
    // as in "x.png.jpg" below.
    for (const char* bad : {"", "a\\b.jpg", "a/b.jpg", "c:x.jpg", "*.jpg", "a?.jpg", "..", "..\\x.jpg", "a..b.jpg",
                            "<x>.jpg", "...", "a|b.jpg"})
        EXPECT_EQ(0, IsPlainFileName(bad)) << bad;
    for (const char* good : {"photo.jpg", "a b.tif", "x.png.jpg", "IMG_0001.JPG"}) EXPECT_EQ(1, IsPlainFileName(good)) << good;
    char out[MAX_PATH];
    // "C:\" and 240 letters make 243 characters. MAX_PATH is 260 with the terminating zero, so a
    // joined path may have at most 259.
    const std::string folder = "C:\\" + std::string(240, 'f');
    EXPECT_EQ(1, JoinTarget(folder.c_str(), "0123456789.jpg", out)) << "243 + 1 + 14 = 258 fits";
    EXPECT_EQ(folder + "\\0123456789.jpg", out);
    EXPECT_EQ(0, JoinTarget(folder.c_str(), "0123456789012.jpg", out)) << "243 + 1 + 17 = 261 does not";
    // Here the folder is short and the name is the long part: 4 + 1 + 255 = 260 characters, one
    // more than fits beside the terminating zero.
    EXPECT_EQ(0, JoinTarget("C:\\x", std::string(255, 'n').c_str(), out)) << "a name of 255 characters";
    EXPECT_EQ(1, JoinTarget("C:\\x\\", "a.jpg", out));
    EXPECT_STREQ("C:\\x\\a.jpg", out) << "no second separator";
    EXPECT_EQ(0, JoinTarget("", "a.jpg", out));
}

TEST_F(SaveAsBatchTest, SelectedRawFilesSavedIntoTheBrowsedFolderAppearInTheList) {
    OpenFrame(3);
    WriteProfileInt("USER", "File quality", 8, g_SettingsFile);
    std::string radioText, mp;
    // The target is the source folder itself, the one the main window shows. The new files must
    // therefore turn up in its list without the test browsing again.
    auto boxes = Run(folder_, [&](HWND dlg) {
        radioText = TextIn(dlg, "rado_1");
        mp = TextIn(dlg, "view_52");
        Shot(dlg, "batch_dialog");
    }, nullptr);
    // gtest evaluates the streamed message only when the check fails, so boxes[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].Line1;
    EXPECT_NE(radioText.find("(3 pictures"), std::string::npos) << radioText << ": the JPEG is not counted";
    EXPECT_NE(mp.find("(96 x 64 x 3)"), std::string::npos) << mp;
    ASSERT_EQ(3u, saved_.size());
    for (int i = 1; i <= 3; ++i) {
        const std::string path = Src("r" + std::to_string(i) + ".jpg");
        EXPECT_EQ(85, JpegQualityOf(path)) << path << ": index 8 is quality 85";
    }
    // The four source files and three new JPEGs in the order of the list. The comparison covers
    // order as well as content, so a duplicate or misplaced entry fails it.
    std::vector<std::string> expected = {"plain.jpg", "r1.jpg", "r1.k7r", "r2.jpg", "r2.k7r", "r3.jpg", "r3.k7r"};
    EXPECT_TRUE(PumpUntil([&] { return ListedNames(frame_) == expected; }, 20000));
    EXPECT_EQ(expected, ListedNames(frame_));
    EXPECT_EQ("8", std::to_string(ReadProfileInt("USER", "File quality", -1, g_SettingsFile)));
    char path[MAX_PATH] = "";
    GetPrivateProfileStringA("USER", "SavePath", "", path, MAX_PATH, g_SettingsFile);
    EXPECT_STREQ(folder_.c_str(), path);
    SaveScreenshotIn(frame_->m_hWnd, "saveas", "batch_list_after", 300);
}

TEST_F(SaveAsBatchTest, StopSkipAndYesToAllOverExistingFiles) {
    OpenFrame(3);
    for (int i = 1; i <= 3; ++i) PlaceOldFile(Out("r" + std::to_string(i) + ".jpg"), "old " + std::to_string(i));
    auto unchanged = [&](int i) {
        const std::string p = Out("r" + std::to_string(i) + ".jpg");
        return modeltest::ReadFileBytes(p) == "old " + std::to_string(i);
    };
    // PlaceOldFile dates all three files alike, so this one time also serves for the checks of r2
    // and r3 below.
    FILETIME old = WriteTime(Out("r1.jpg"));

    // Stop at the first question: nothing is written.
    auto boxes = Run(out_, nullptr, [](int, const Box&) { return "butn_No1"; });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(boxes[0].Line2.find("r1.jpg"), std::string::npos) << boxes[0].Line2;
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(unchanged(i)) << i;
    EXPECT_TRUE(SameTime(old, WriteTime(Out("r1.jpg"))));

    // Skip, overwrite, skip; the progress window shows in album mode.
    bool shot = false;
    // The index counts from 0, so only the second question, the one for r2, is answered with yes.
    boxes = Run(out_, nullptr, [](int n, const Box&) { return n == 1 ? "butn_Yes" : "butn_No"; },
                [&](HWND, int n) {
                    // At the third question r2 has already been saved, so the progress window is
                    // looked at in the middle of a run that has a finished picture.
                    if (n != 2) return;
                    if (HWND progress = KroAutoWaitWindow("progress.wui", 2000)) {
                        shot = KroAutoIsVisible(KroAutoFindInWindow(progress, "albm_1")) == 1;
                        Shot(progress, "batch_progress_album");
                    }
                });
    ASSERT_EQ(3u, boxes.size());
    EXPECT_TRUE(shot) << "the album area of the progress window is shown";
    EXPECT_TRUE(unchanged(1));
    EXPECT_FALSE(unchanged(2));
    EXPECT_EQ(85, JpegQualityOf(Out("r2.jpg")));
    EXPECT_FALSE(SameTime(old, WriteTime(Out("r2.jpg"))));
    EXPECT_TRUE(unchanged(3));
    EXPECT_TRUE(SameTime(old, WriteTime(Out("r3.jpg"))));

    // Yes to all: one question, every file replaced.
    boxes = Run(out_, nullptr, [](int, const Box&) { return "butn_Yes1"; });
    EXPECT_EQ(1u, boxes.size());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(unchanged(i)) << i;
        EXPECT_EQ(85, JpegQualityOf(Out("r" + std::to_string(i) + ".jpg"))) << i;
    }
    EXPECT_TRUE(Leftovers(out_).empty());
}

TEST_F(SaveAsBatchTest, SixteenBitTiffAndHalfSize) {
    OpenFrame(1);
    // Item 2 of the type list is the 16-bit TIFF. The index itself is what the dialog stores under
    // File Type, as checked below.
    auto boxes = Run(out_, [](HWND dlg) { KroAutoChooseItem(KroAutoFindInWindow(dlg, "comb_4"), 2); }, nullptr);
    EXPECT_TRUE(boxes.empty());
    std::string info;
    ASSERT_TRUE(Native("identify -format '%z %w %h %[channels]' '" + unix_ + "/out/r1.tif'", &info));
    // A find result of 0 means the output begins with this text: 16 bits, 96 wide, 64 high. The
    // channel names after it are left open.
    EXPECT_EQ(0u, info.find("16 96 64")) << info;
    EXPECT_EQ(2, ReadProfileInt("USER", "File Type", -1, g_SettingsFile));

    boxes = Run(out_, [](HWND dlg) {
        // The run before stored TIFF as the file type, so JPEG has to be chosen again here. Item 1
        // of comb_2 then halves both sides: 96 x 64 becomes 48 x 32.
        KroAutoChooseItem(KroAutoFindInWindow(dlg, "comb_4"), 0);
        KroAutoChooseItem(KroAutoFindInWindow(dlg, "comb_2"), 1);
    }, nullptr);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(Native("identify -format '%w %h' '" + unix_ + "/out/r1.jpg'", &info));
    EXPECT_EQ("48 32", info.substr(0, 5)) << "both sides halved";
}

TEST_F(SaveAsBatchTest, ADiskFullOnTheThirdOfFiveKeepsTheFirstTwo) {
    const std::string tinyUnix = std::string(SAVEAS_TESTDATA) + "/tiny";
    std::string mounted;
    // The test relies on a small file system that is already mounted there. Without the mount the
    // folder would have the space of the whole disk and would never fill, so the test is skipped.
    Native("mountpoint -q '" + tinyUnix + "' && echo yes", &mounted);
    if (mounted.find("yes") == std::string::npos) GTEST_SKIP() << "no small disk at " << tinyUnix;
    // Files left by an earlier run would take up space and move the point where the disk fills.
    Native("rm -rf '" + tinyUnix + "'/*");
    OpenFrame(5);
    const std::string tiny = Win(tinyUnix);
    auto boxes = Run(tiny, [](HWND dlg) { KroAutoChooseItem(KroAutoFindInWindow(dlg, "comb_4"), 2); }, nullptr);
    // One box for five files: the full disk ends the run, so the fourth and fifth picture bring no
    // message of their own.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_NE(boxes[0].Line1.find("disk is full"), std::string::npos) << boxes[0].Line1;
    EXPECT_EQ(2u, saved_.size());
    EXPECT_EQ((std::vector<std::string>{"r1.tif", "r2.tif"}), FileNamesIn(tiny)) << "no third and no temporary file";
    for (const char* name : {"r1.tif", "r2.tif"}) {
        std::string info;
        ASSERT_TRUE(Native("identify -format '%z %w %h' '" + tinyUnix + "/" + name + "'", &info));
        EXPECT_EQ(0u, info.find("16 96 64")) << name << ": " << info;
    }
    Native("rm -rf '" + tinyUnix + "'/*");
}

TEST_F(SaveAsBatchTest, WriteBackStoresTheCustomSettingInEveryRawFile) {
    OpenFrame(3);
    AdjustSettings bright = MakeNeutralAdjustSettings();
    bright.Mode = ADJUST_CUSTOM;
    bright.Exposure = 1.0;
    bright.Saturation = 0.5;
    // Stored before the dialog opens, because the driver picks the setting by this name from the
    // dialog's list.
    ASSERT_GE(GetCustomSettingStore().Set("Brighter", &bright), 1);
    // Checks that no raw file has the value beforehand; otherwise the same comparison after the
    // run would prove nothing.
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE("1", modeltest::RawFileProperty(Src("r" + std::to_string(i) + ".k7r"), "rpExposureCompensation"));
    bool enabledBefore = true, checkedRadio = false;
    auto boxes = Run(out_, [&](HWND dlg) {
        // The order matters: the write-back box is read while "as shot" is still chosen, and can
        // only be ticked after a custom setting has been picked, which enables it.
        enabledBefore = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "chck_1")) == 1;
        KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_1"), "Brighter");
        checkedRadio = KroAutoGetCheck(KroAutoFindInWindow(dlg, "rado_6")) == 1;
        KroAutoSetCheck(KroAutoFindInWindow(dlg, "chck_1"), 1);
    }, nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(enabledBefore) << "as shot has nothing to write back";
    EXPECT_TRUE(checkedRadio) << "choosing a custom setting chooses its mode";
    for (int i = 1; i <= 3; ++i) {
        const std::string raw = Src("r" + std::to_string(i) + ".k7r");
        EXPECT_EQ("1", modeltest::RawFileProperty(raw, "rpExposureCompensation")) << raw;
        EXPECT_EQ("0.5", modeltest::RawFileProperty(raw, "rpSaturation")) << raw;
        EXPECT_EQ(85, JpegQualityOf(Out("r" + std::to_string(i) + ".jpg")));
    }
    char name[300] = "";
    GetPrivateProfileStringA("Save As", "Save Custom File", "", name, sizeof name, g_SettingsFile);
    EXPECT_STREQ("Brighter", name);
    EXPECT_EQ(2, ReadProfileInt("USER", "Save Adjust Mode", -1, g_SettingsFile));
    EXPECT_EQ(1, ReadProfileInt("USER", "Save Setting", -1, g_SettingsFile));
}

TEST_F(SaveAsBatchTest, DamagedSourcesReadOnlyTargetsAndBadSettingsAreReported) {
    OpenFrame(3);
    // A quality index of 99 in the settings file is taken as the best the bar has.
    WriteProfileInt("USER", "File quality", 99, g_SettingsFile);
    // The three values lie outside their lists, two above and one below zero. The dialog is
    // expected to show Full size, sRGB and JPEG instead of failing or showing an empty choice.
    WriteProfileInt("USER", "Image Size", 7, g_SettingsFile);
    WriteProfileInt("USER", "Color space", 5, g_SettingsFile);
    WriteProfileInt("USER", "File Type", -3, g_SettingsFile);
    ASSERT_TRUE(DamageMosaic(Src("r2.k7r")));
    // The attribute must be set after this call, as PlaceOldFile clears it and then writes the
    // file.
    PlaceOldFile(Out("r3.jpg"), "old 3");
    ASSERT_TRUE(SetFileAttributesA(Out("r3.jpg").c_str(), FILE_ATTRIBUTE_READONLY));
    std::string thumb, type, size, space;
    int pos = -1;
    auto boxes = Run(out_, [&](HWND dlg) {
        thumb = TextIn(dlg, "thumb");
        pos = KroAutoGetScrollPos(KroAutoFindInWindow(dlg, "hscrl_5"));
        size = TextIn(dlg, "comb_2");
        space = TextIn(dlg, "comb_3");
        type = TextIn(dlg, "comb_4");
    }, [](int n, const Box&) { return n < 2 ? "butn_Yes" : "butn_Yes2"; });
    EXPECT_EQ("13", thumb);
    EXPECT_EQ(13, pos);
    EXPECT_EQ("Full size", size);
    EXPECT_EQ("sRGB", space);
    EXPECT_EQ("JPEG", type);
    // r2: the develop fails and the run asks to go on; r3: the overwrite
    // question, then the read-only target is reported (the last file: no
    // question after it).
    ASSERT_EQ(3u, boxes.size());
    EXPECT_NE(boxes[0].Line1.find("r2.jpg"), std::string::npos) << boxes[0].Line1;
    EXPECT_NE(boxes[0].Line1.find("could not be developed"), std::string::npos) << boxes[0].Line1;
    EXPECT_NE(boxes[1].Line2.find("r3.jpg"), std::string::npos) << boxes[1].Line2;
    EXPECT_NE(boxes[2].Line1.find("read-only"), std::string::npos) << boxes[2].Line1;
    // This 99 is a JPEG quality and not the index 99 written above: the index was cut to 13, the
    // last position of the bar, and that position stands for quality 99.
    EXPECT_EQ(99, JpegQualityOf(Out("r1.jpg")));
    EXPECT_EQ("old 3", modeltest::ReadFileBytes(Out("r3.jpg")));
    SetFileAttributesA(Out("r3.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
    // r2.jpg is missing, so a failed development leaves neither an empty nor a partial file
    // behind.
    EXPECT_EQ((std::vector<std::string>{"r1.jpg", "r3.jpg"}), FileNamesIn(out_));
    EXPECT_EQ(13, ReadProfileInt("USER", "File quality", -1, g_SettingsFile)) << "written back as used";
}

TEST_F(SaveAsBatchTest, AFolderThatVanishesDuringTheRunIsReported) {
    OpenFrame(3);
    PlaceOldFile(Out("r2.jpg"), "old 2");
    const std::string moved = unix_ + "/moved";
    // r1 has no old file and is saved without a question, so box 0 is the overwrite question for
    // r2. Box 1 then reports the lost folder, and the no keeps r3 from being tried and bringing a
    // third box.
    auto boxes = Run(out_, nullptr, [&](int n, const Box&) {
        if (n == 0) {
            // While the question for r2 is up, another program moves the folder away.
            Native("mv '" + unix_ + "/out' '" + moved + "'");
            return "butn_Yes";
        }
        return "butn_No";   // do not go on
    });
    ASSERT_EQ(2u, boxes.size());
    EXPECT_NE(boxes[1].Line1.find("no longer exists"), std::string::npos) << boxes[1].Line1;
    EXPECT_EQ(1u, saved_.size());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out_.c_str())) << "the folder is not made again";
    // The moved folder is the old one under a new name. It holds r1 as saved and r2 with its old
    // text, so the yes to overwriting did not destroy the file when its folder went away.
    EXPECT_EQ((std::vector<std::string>{"r1.jpg", "r2.jpg"}), FileNamesIn(Win(moved)));
    EXPECT_EQ(85, JpegQualityOf(Win(moved) + "\\r1.jpg")) << "the file saved before is kept";
    EXPECT_EQ("old 2", modeltest::ReadFileBytes(Win(moved) + "\\r2.jpg"));
}

TEST_F(SaveAsBatchTest, TheToolButtonAndTheSaveAsCommandOpenTheDialog) {
    OpenFrame(2);
    KROOBJ button = KroAutoFindInWindow(frame_->m_hWnd, "Btn_SaveImageAs");
    ASSERT_NE(0u, button);
    EXPECT_EQ(1, KroAutoIsEnabled(button)) << "the folder shows raw files";
    // The first round goes through the tool button and the second sends the menu command to the
    // window. Both must open the same dialog with the same two raw files in range.
    for (int how = 0; how < 2; ++how) {
        bool opened = false;
        std::string range;
        RunDriven([&] {
            if (how == 0) KroAutoClick(button);
            else SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_SAVE_AS, 0);
        }, "Save_Image_As_M.wui", [&](HWND dlg) {
            opened = true;
            range = TextIn(dlg, "rado_1");
            // Leaves the dialog by its other button, so nothing is saved. The empty out folder is
            // checked after both rounds.
            KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_2"));
            KroAutoWaitWindowGone(dlg, 5000);
        });
        EXPECT_TRUE(opened) << (how == 0 ? "tool button" : "command 40003");
        EXPECT_NE(range.find("(2 pictures"), std::string::npos) << range;
    }
    EXPECT_TRUE(FileNamesIn(out_).empty());
    // A folder of ordinary pictures only: nothing to save as.
    ASSERT_TRUE(Native("mkdir -p '" + unix_ + "/plain' && cp '" + unix_ + "/src/plain.jpg' '" + unix_ + "/plain/'"));
    frame_->BrowseFolder((Win(unix_ + "/plain") + "\\").c_str(), 1);
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == 1; }, 20000));
    // The button was enabled for the folder before, so the window gets some time to update it once
    // the new list is complete.
    PumpFor(300);
    EXPECT_EQ(0, KroAutoIsEnabled(button));
}

TEST_F(SaveAsBatchTest, TwoFilesOfOneNameInARunAreAskedAbout) {
    // a.K7R and a.k7r of two folders of one selection would both be a.jpg;
    // yes to all for the files that were there does not cover the second.
    ASSERT_TRUE(Native("mkdir -p '" + unix_ + "/src/one' '" + unix_ + "/src/two'"));
    ASSERT_TRUE(WriteRaw(folder_ + "\\one\\a.K7R", 3));
    ASSERT_TRUE(WriteRaw(folder_ + "\\two\\a.k7r", 4));
    ASSERT_TRUE(WriteRaw(folder_ + "\\two\\b.k7r", 5));
    PlaceOldFile(Out("b.jpg"), "old b");
    std::vector<KROOBJ> images = {OpenImageFile((folder_ + "\\one\\a.K7R").c_str()),
                                  OpenImageFile((folder_ + "\\two\\a.k7r").c_str()),
                                  OpenImageFile((folder_ + "\\two\\b.k7r").c_str())};
    for (KROOBJ image : images) ASSERT_NE(0u, image);
    // The items are built by hand and given to the save loop directly, without the dialog or a
    // main window, since the two files named a come from different folders.
    std::vector<saveas::SaveItem> items(3);
    const char* names[3] = {"a.jpg", "a.jpg", "b.jpg"};
    for (int i = 0; i < 3; ++i) {
        items[i].Image = images[i];
        items[i].Name = names[i];
        items[i].Settings.ColorSpace = 2;
        // The mask names the field that is set on purpose, here the colour space, so the other
        // settings keep their defaults.
        items[i].Settings.ChangeMask = ADJUST_CHANGE_COLOR_SPACE;
    }
    std::vector<Box> boxes;
    std::vector<std::string> saved;
    RunDriven([&] {
        CBatchProgressDlg progress(nullptr, 1);
        saveas::SaveRunOptions options;
        saveas::RunSaveLoop(nullptr, &progress, items, out_.c_str(), options, nullptr, &saved);
    }, "warning.wui", [&](HWND box) {
        // The first question: the second a.jpg; then the existing b.jpg.
        for (int n = 0; n < 2 && box; ++n) {
            Sleep(100);
            boxes.push_back({TextIn(box, "view_21"), TextIn(box, "view_22")});
            // The no skips the second a.jpg and keeps the one just saved; the yes replaces the old
            // b.jpg. That is why the saved list below holds a.jpg once.
            KroAutoPostClick(KroAutoFindInWindow(box, n == 0 ? "butn_No" : "butn_Yes"));
            KroAutoWaitWindowGone(box, 5000);
            if (n == 0) box = KroAutoWaitWindow("warning.wui", 10000);
        }
    });
    // Released before the assertions, since a failing ASSERT leaves the test at once and would
    // skip the release.
    for (KROOBJ image : images) Kro0Release(image);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_NE(boxes[0].Line1.find("earlier in this run"), std::string::npos) << boxes[0].Line1;
    EXPECT_NE(boxes[0].Line2.find("a.jpg"), std::string::npos) << boxes[0].Line2;
    EXPECT_NE(boxes[1].Line1.find("already exists"), std::string::npos) << boxes[1].Line1;
    EXPECT_EQ((std::vector<std::string>{Out("a.jpg"), Out("b.jpg")}), saved);
    EXPECT_EQ((std::vector<std::string>{"a.jpg", "b.jpg"}), FileNamesIn(out_));
    EXPECT_NE("old b", modeltest::ReadFileBytes(Out("b.jpg")));
}

}  // namespace
