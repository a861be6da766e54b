/*
 * Checks the settings module against real ini files in a temporary folder. The fixture points the
 * global g_SettingsFile at a file that does not exist yet, and the named readers and writers find
 * their file through it. Tests write through the module or put raw text in the file, read values
 * back, and often search the file's text too. One helper with a table of defaults serves the
 * missing, unnamed and garbage files. The last part covers a full disk, changes made by others and
 * two writing threads.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "Settings.h"
#include "TestTemp.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Only names the file; it is not created, which the missing-file test depends on.
    void SetUp() override { UseFile(temp_.File("Lumvex.ini")); }
    // Empties the shared path so later code cannot write into a folder that belonged to this test.
    void TearDown() override { g_SettingsFile[0] = 0; }
    void UseFile(const std::string& path) { lstrcpynA(g_SettingsFile, path.c_str(), MAX_PATH); }
    std::string Content() const { return TempFolder::ReadFile(g_SettingsFile); }
    TempFolder temp_;
};

// One key with its default. read reduces functions with several outputs to the one int being
// checked.
struct IntDefault {
    const char* name;
    std::function<int()> read;
    int expected;
};

int ScreenW() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenH() { return GetSystemMetrics(SM_CYSCREEN); }

// Several outputs start at values other than the default, such as -9, 77 or 5, so a reader that
// leaves one untouched is noticed: with ZoomValue preset to 77, only a real write of 0 passes. The
// arguments 1, 0 of LoadReviewPlacement ask for the rectangle from the file, without clamping; its
// result is the maximized flag.
std::vector<IntDefault> IntDefaults() {
    return {
        {"ShowMode", [] { return ReadThumbShowMode(); }, 1},
        {"Show_OnlyK7R", [] { int a = -9, b = -9; ReadThumbFilter(&a, &b); return a; }, 3},
        {"Show_Flag", [] { int a = -9, b = -9; ReadThumbFilter(&a, &b); return b; }, 0},
        {"Sort_Style", [] { int a = -9, b = -9; ReadThumbSort(&a, &b); return a; }, 0},
        {"Sort_Invert", [] { int a = -9, b = -9; ReadThumbSort(&a, &b); return b; }, 0},
        {"Color space", [] { return ReadSaveColorSpace(); }, 2},
        {"File Type", [] { return ReadSaveFileType(); }, 0},
        {"File quality", [] { return ReadSaveFileQuality(); }, 8},
        {"Image Size", [] { return ReadSaveImageSize(); }, 0},
        {"K7R Adjust Mode", [] { return ReadRawAdjustMode(); }, 0},
        {"Normal Adjust Mode", [] { return ReadNormalAdjustMode(); }, 0},
        {"Save Adjust Mode", [] { return ReadSaveAdjustMode(); }, 0},
        {"Save Setting", [] { return ReadSaveSettingFlag(); }, 0},
        {"Show Warning", [] { int s, a, b; ReadClippingWarning(&s, &a, &b); return s; }, 0},
        {"Shadow Warning Value", [] { int s, a, b; ReadClippingWarning(&s, &a, &b); return a; }, 10},
        {"Highlight Warning Value", [] { int s, a, b; ReadClippingWarning(&s, &a, &b); return b; }, 250},
        {"Eyedropper Check", [] { return ReadEyedropperCheck(); }, 0},
        {"Adjust Window Show", [] { int s, l, t, m; ReadAdjustWindowState(&s, &l, &t, &m); return s; }, 0},
        {"Adjust Window Left", [] { int s, l, t, m; ReadAdjustWindowState(&s, &l, &t, &m); return l; }, 0},
        {"Adjust Window Top", [] { int s, l, t, m; ReadAdjustWindowState(&s, &l, &t, &m); return t; }, 0},
        {"ExpandMask", [] { int s, l, t, m; ReadAdjustWindowState(&s, &l, &t, &m); return m; }, -1},
        {"Info Show", [] { int s, l, t; ReadInfoWindowState(&s, &l, &t); return s; }, 0},
        {"Info Left", [] { int s, l, t; ReadInfoWindowState(&s, &l, &t); return l; }, 0},
        {"Info Top", [] { int s, l, t; ReadInfoWindowState(&s, &l, &t); return t; }, 0},
        {"MaxReviewWindows", [] { return ReadMaxReviewWindows(); }, 6},
        {"MaxFilesOneFolder", [] { return ReadMaxFilesOneFolder(); }, 300},
        {"AdjustScrollWaitTime", [] { return ReadAdjustScrollWaitTime(); }, 1},
        {"Effect", [] { int e, d, l; ReadSlideSettings(&e, &d, &l); return e; }, 1},
        {"Duration", [] { int e, d, l; ReadSlideSettings(&e, &d, &l); return d; }, 5},
        {"Loop", [] { int e, d, l; ReadSlideSettings(&e, &d, &l); return l; }, 0},
        {"ReviewIsMaximal", [] { ReviewPlacement r{}; return LoadReviewPlacement(&r, 1, 0); }, 0},
        {"FitInMode", [] { ReviewPlacement r{}; LoadReviewPlacement(&r, 1, 0); return r.FitInMode; }, 1},
        {"ZoomValue", [] { ReviewPlacement r{}; r.ZoomValue = 77; LoadReviewPlacement(&r, 1, 0); return r.ZoomValue; }, 0},
        {"PictOrgX", [] { ReviewPlacement r{}; r.PictOrgX = 77; LoadReviewPlacement(&r, 1, 0); return r.PictOrgX; }, 0},
        {"PictOrgY", [] { ReviewPlacement r{}; r.PictOrgY = 77; LoadReviewPlacement(&r, 1, 0); return r.PictOrgY; }, 0},
        {"LumvexZoomed", [] { RECT r; int z = 5; ReadMainWindowRect(&r, &z, 0); return z; }, 0},
    };
}

// Expects the full set of defaults whatever the reason for having no usable value. context names
// the situation in failure messages, as three tests share this helper.
void ExpectAllDefaults(const char* context) {
    for (const auto& d : IntDefaults()) EXPECT_EQ(d.read(), d.expected) << context << ": " << d.name;
    RECT r;
    ReadMainWindowRect(&r, nullptr, 0);
    EXPECT_EQ(r.left, 0) << context;
    EXPECT_EQ(r.top, 0) << context;
    EXPECT_EQ(r.right, ScreenW()) << context;
    EXPECT_EQ(r.bottom, ScreenH()) << context;
    ReviewPlacement rp{};
    LoadReviewPlacement(&rp, 1, 0);
    EXPECT_EQ(rp.Rect.left, 0) << context;
    EXPECT_EQ(rp.Rect.top, 0) << context;
    EXPECT_EQ(rp.Rect.right, 640) << context;
    EXPECT_EQ(rp.Rect.bottom, 480) << context;
    // ReadLastBrowsePath leaves the buffer alone when nothing is stored, so callers keep a preset
    // folder. The two string readers after it overwrite junk with an empty string instead.
    char path[MAX_PATH] = "C:\\kept";
    ReadLastBrowsePath(path);
    EXPECT_STREQ(path, "C:\\kept") << context;
    char save[MAX_PATH] = "junk";
    ReadSavePath(save, sizeof save);
    EXPECT_STREQ(save, "") << context;
    char custom[MAX_PATH] = "junk";
    ReadSaveCustomSetting(custom, sizeof custom);
    EXPECT_STREQ(custom, "") << context;
}

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
    ASSERT_EQ(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES);
    ExpectAllDefaults("missing file");
    // Reading never creates the file.
    EXPECT_EQ(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES);
}

// An empty path means no settings file at all: readers fall back to defaults and writers report 0.
TEST_F(SettingsTest, EmptySettingsPathReadsDefaultsAndRefusesWrites) {
    g_SettingsFile[0] = 0;
    ExpectAllDefaults("no settings path");
    EXPECT_EQ(WriteThumbShowMode(2), 0);
    EXPECT_EQ(WriteSavePath("C:\\x"), 0);
}

// Input rectangle, screen size W by H, and the expected results in the fields with an e prefix.
struct ClampCase {
    const char* name;
    int left, top, width, height;
    int W, H;
    int eLeft, eTop, eWidth, eHeight;
};

// Sizes are settled first, then positions. Width is at least 640 and is not capped; height is
// raised to 480, then cut to H - 25. A rectangle past the right or bottom edge moves back, and a
// negative position ends at 0. Tiny screen: height 100 becomes 480, then 400 - 25 = 375, so the
// cap wins over the minimum. Huge values: height becomes 1175, top 1200 - 1175 = 25, and left 1600
// - INT_MAX is negative, so 0.
TEST(SettingsClamp, ClampPlacementRectTable) {
    const ClampCase cases[] = {
        {"inside stays", 100, 50, 800, 600, 1600, 1200, 100, 50, 800, 600},
        {"narrow width grows to 640", 10, 10, 300, 500, 1600, 1200, 10, 10, 640, 500},
        {"low height grows to 480", 10, 10, 700, 100, 1600, 1200, 10, 10, 700, 480},
        {"tall height is screen minus 25", 0, 0, 800, 5000, 1600, 1200, 0, 0, 800, 1175},
        {"off the right edge moves left", 1200, 10, 800, 600, 1600, 1200, 800, 10, 800, 600},
        {"ending exactly at the edge moves too", 800, 10, 800, 600, 1600, 1200, 800, 10, 800, 600},
        {"off the bottom edge moves up", 10, 900, 800, 600, 1600, 1200, 10, 600, 800, 600},
        {"wider than the screen never goes negative", 50, 10, 2000, 600, 1600, 1200, 0, 10, 2000, 600},
        {"negative position comes to 0", -300, -40, 800, 600, 1600, 1200, 0, 0, 800, 600},
        {"huge values do not overflow", INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1600, 1200, 0, 25, INT_MAX, 1175},
        {"most negative values", INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1600, 1200, 0, 0, 640, 480},
        {"tiny screen", 0, 0, 100, 100, 600, 400, 0, 0, 640, 375},
    };
    for (const auto& c : cases) {
        int l = c.left, t = c.top, w = c.width, h = c.height;
        ClampPlacementRect(&l, &t, &w, &h, c.W, c.H);
        EXPECT_EQ(l, c.eLeft) << c.name;
        EXPECT_EQ(t, c.eTop) << c.name;
        EXPECT_EQ(w, c.eWidth) << c.name;
        EXPECT_EQ(h, c.eHeight) << c.name;
    }
}

// The file stores position and size, but the record holds edges: left 10 with width 300 grown to
// 640 gives right 650. The figures need a screen at least 800 wide and 625 high, since 600 must
// stay within H - 25.
TEST_F(SettingsTest, ReviewPlacementClampedFromFile) {
    const int W = ScreenW(), H = ScreenH();
    struct Case {
        const char* name;
        int left, top, width, height;
        RECT expected;
    };
    const Case cases[] = {
        {"width 300 comes back as 640", 10, 20, 300, 480, {10, 20, 650, 500}},
        {"height above the screen", 0, 0, 700, H + 500, {0, 0, 700, H - 25}},
        {"partly off the right edge", W - 100, 0, 800, 600, {W - 800, 0, W, 600}},
        {"wider than the screen", W - 100, 0, W + 300, 600, {0, 0, W + 300, 600}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteProfileInt("ReviewSize", "ReviewLeft", c.left, g_SettingsFile));
        ASSERT_TRUE(WriteProfileInt("ReviewSize", "ReviewTop", c.top, g_SettingsFile));
        ASSERT_TRUE(WriteProfileInt("ReviewSize", "ReviewWidth", c.width, g_SettingsFile));
        ASSERT_TRUE(WriteProfileInt("ReviewSize", "ReviewHeight", c.height, g_SettingsFile));
        ReviewPlacement r{};
        // Second argument 1 takes the rectangle from the file, third argument 1 clamps it.
        LoadReviewPlacement(&r, 1, 1);
        EXPECT_EQ(r.Rect.left, c.expected.left) << c.name;
        EXPECT_EQ(r.Rect.top, c.expected.top) << c.name;
        EXPECT_EQ(r.Rect.right, c.expected.right) << c.name;
        EXPECT_EQ(r.Rect.bottom, c.expected.bottom) << c.name;
        // Unclamped the stored values come back as they are.
        LoadReviewPlacement(&r, 1, 0);
        EXPECT_EQ(r.Rect.right - r.Rect.left, c.width) << c.name;
    }
}

// With second argument 0 the rectangle already in the record is kept and only clamped, here from
// 300 by 100 to 640 by 480, while zoom and the maximized flag still come from the file. The
// returned value is that flag.
TEST_F(SettingsTest, ReviewPlacementFromRecordKeepsRectAndReadsTheRest) {
    ASSERT_TRUE(WriteProfileInt("ReviewSize", "ZoomValue", 4, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("ReviewSize", "ReviewIsMaximal", 1, g_SettingsFile));
    ReviewPlacement r{};
    SetRect(&r.Rect, 5, 6, 5 + 300, 6 + 100);
    EXPECT_EQ(LoadReviewPlacement(&r, 0, 1), 1);
    EXPECT_EQ(r.Rect.left, 5);
    EXPECT_EQ(r.Rect.right - r.Rect.left, 640);
    EXPECT_EQ(r.Rect.bottom - r.Rect.top, 480);
    EXPECT_EQ(r.ZoomValue, 4);
    EXPECT_EQ(r.IsMaximal, 1);
}

// Unclamped, the edges follow from the stored numbers: right is -50 + 200 = 150 and bottom 30 +
// 300 = 330. Clamped, left becomes 0 and the size 640 by 480; top 30 stays.
TEST_F(SettingsTest, MainWindowRectClampOnRequestOnly) {
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexLeft", -50, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexTop", 30, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexWidth", 200, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexHeight", 300, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexZoomed", 1, g_SettingsFile));
    RECT r;
    int zoomed = 0;
    ReadMainWindowRect(&r, &zoomed, 0);
    EXPECT_EQ(zoomed, 1);
    EXPECT_EQ(r.left, -50);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 330);
    ReadMainWindowRect(&r, nullptr, 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 30 + 480);
}

// One writer and its reader. line is looked for in the file itself, because a write and a read
// sharing a misspelt key would still round-trip.
struct RoundTrip {
    const char* name;
    std::function<int()> write;
    std::function<int()> read;
    int expected;
    const char* line;   // text expected in the file
};

TEST_F(SettingsTest, WritesRoundTripWithTheirKeys) {
    // Readers with several outputs are packed into one number so that a swapped or lost value
    // changes it. Save options 2, 5, 1, 11 give 2000 + 500 + 10 + 11 = 2521. The adjust window's
    // left is shifted by 100 to stay positive: -20 becomes 80, and the whole 1800305.
    const RoundTrip cases[] = {
        {"ShowMode", [] { return WriteThumbShowMode(3); }, [] { return ReadThumbShowMode(); }, 3, "ShowMode=3"},
        {"Show_OnlyK7R", [] { return WriteThumbFilter(1, 4); }, [] { int a, b; ReadThumbFilter(&a, &b); return a * 10 + b; }, 14, "Show_OnlyK7R=1"},
        {"Sort", [] { return WriteThumbSort(3, 1); }, [] { int a, b; ReadThumbSort(&a, &b); return a * 10 + b; }, 31, "Sort_Invert=1"},
        {"Save options", [] { return WriteSaveOptions(2, 5, 1, 11); },
         [] { return ReadSaveImageSize() * 1000 + ReadSaveColorSpace() * 100 + ReadSaveFileType() * 10 + ReadSaveFileQuality(); },
         2000 + 500 + 10 + 11, "File quality=11"},
        {"K7R Adjust Mode", [] { return WriteRawAdjustMode(2); }, [] { return ReadRawAdjustMode(); }, 2, "K7R Adjust Mode=2"},
        {"Normal Adjust Mode", [] { return WriteNormalAdjustMode(1); }, [] { return ReadNormalAdjustMode(); }, 1, "Normal Adjust Mode=1"},
        {"Save Adjust Mode", [] { return WriteSaveAdjustMode(2); }, [] { return ReadSaveAdjustMode(); }, 2, "Save Adjust Mode=2"},
        {"Save Setting", [] { return WriteSaveSettingFlag(1); }, [] { return ReadSaveSettingFlag(); }, 1, "Save Setting=1"},
        {"Clipping", [] { return WriteClippingWarning(1, 3, 240); },
         [] { int s, a, b; ReadClippingWarning(&s, &a, &b); return s * 100000 + a * 1000 + b; }, 100000 + 3000 + 240,
         "Highlight Warning Value=240"},
        {"Eyedropper", [] { return WriteEyedropperCheck(1); }, [] { return ReadEyedropperCheck(); }, 1, "Eyedropper Check=1"},
        {"Adjust Window", [] { return WriteAdjustWindowState(1, -20, 30, 5); },
         [] { int s, l, t, m; ReadAdjustWindowState(&s, &l, &t, &m); return s * 1000000 + (l + 100) * 10000 + t * 10 + m; },
         1000000 + 80 * 10000 + 300 + 5, "ExpandMask=5"},
        {"Info Window", [] { return WriteInfoWindowState(1, 7, 8); },
         [] { int s, l, t; ReadInfoWindowState(&s, &l, &t); return s * 100 + l * 10 + t; }, 178, "[File Information Window]"},
        {"Slide Show", [] { return WriteSlideSettings(3, 9, 1); },
         [] { int e, d, l; ReadSlideSettings(&e, &d, &l); return e * 100 + d * 10 + l; }, 391, "Duration=9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.write(), 1) << c.name;
        EXPECT_EQ(c.read(), c.expected) << c.name;
        EXPECT_NE(Content().find(c.line), std::string::npos) << c.name << "\n" << Content();
    }
}

TEST_F(SettingsTest, StringKeysRoundTrip) {
    EXPECT_EQ(WriteLastBrowsePath("C:\\Photos\\2024"), 1);
    char path[MAX_PATH] = "";
    ReadLastBrowsePath(path);
    EXPECT_STREQ(path, "C:\\Photos\\2024");

    EXPECT_EQ(WriteSavePath("D:\\Out"), 1);
    char save[MAX_PATH];
    ReadSavePath(save, sizeof save);
    EXPECT_STREQ(save, "D:\\Out");
    // A short buffer gets a cut, terminated value.
    char tiny[4];
    // Four bytes hold three characters and the terminator, so D:\Out is cut to D:\.
    ReadSavePath(tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "D:\\");
    // A null path is ignored and changes nothing.
    EXPECT_EQ(WriteSavePath(nullptr), 0);
    ReadSavePath(save, sizeof save);
    EXPECT_STREQ(save, "D:\\Out");
    ReadSavePath(nullptr, 10);   // does nothing, no crash

    EXPECT_EQ(WriteSaveCustomSetting("Portrait"), 1);
    char custom[64];
    ReadSaveCustomSetting(custom, sizeof custom);
    EXPECT_STREQ(custom, "Portrait");
    EXPECT_NE(Content().find("[Save As]"), std::string::npos);
}

TEST_F(SettingsTest, KeysAreCaseInsensitive) {
    EXPECT_EQ(WriteCurrentCustomSetting("Landscape"), 1);
    // Written as "Current Custom File"; read back through "Current custom File".
    char text[64];
    GetPrivateProfileStringA("Adjust Custom", "Current custom File", "", text, sizeof text, g_SettingsFile);
    EXPECT_STREQ(text, "Landscape");
    ReadCurrentCustomSetting(text, sizeof text);
    EXPECT_STREQ(text, "Landscape");
    // A second write replaces the value instead of adding a key.
    EXPECT_EQ(WriteCurrentCustomSetting("Night"), 1);
    ReadCurrentCustomSetting(text, sizeof text);
    EXPECT_STREQ(text, "Night");
    std::string content = Content();
    // The old value must be gone from the text itself; a duplicate key could hide behind a reader
    // that takes just one of the two.
    EXPECT_EQ(content.find("Landscape"), std::string::npos) << content;

    // Keys and sections typed in another case by hand are the same keys.
    TempFolder::WriteFile(g_SettingsFile, "[positionsize]\r\nlumvexwidth=900\r\nLUMVEXHEIGHT=700\r\n"
                                          "[LIMIT]\r\nmaxreviewwindows=2\r\n");
    RECT r;
    ReadMainWindowRect(&r, nullptr, 0);
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.bottom, 700);
    EXPECT_EQ(ReadMaxReviewWindows(), 2);
}

// Number parsing as the expectations show it: text without digits (abc, empty, a lone minus) and a
// number far beyond int give the default; spaces around a number, a plus sign and trailing letters
// are tolerated, so 7x reads as 7. No range is applied to MaxFilesOneFolder, which comes back as
// -20.
TEST_F(SettingsTest, GarbageValuesGiveDefaults) {
    TempFolder::WriteFile(g_SettingsFile,
                          "[thumbInfo]\r\nShowMode=abc\r\nShow_OnlyK7R=\r\nSort_Style=99999999999999999999\r\n"
                          "Sort_Invert=-\r\n[USER]\r\nFile quality=  12 \r\nColor space=7x\r\n"
                          "[Limit]\r\nMaxFilesOneFolder=-20\r\n[Slide Show]\r\nDuration=+4\r\n");
    EXPECT_EQ(ReadThumbShowMode(), 1);
    int a, b;
    ReadThumbFilter(&a, &b);
    EXPECT_EQ(a, 3);
    ReadThumbSort(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ReadSaveFileQuality(), 12);
    EXPECT_EQ(ReadSaveColorSpace(), 7);
    EXPECT_EQ(ReadMaxFilesOneFolder(), -20);
    int e, d, l;
    ReadSlideSettings(&e, &d, &l);
    EXPECT_EQ(d, 4);
}

TEST_F(SettingsTest, GarbageFilesNeverCrashAndGiveDefaults) {
    std::string binary;
    // 7919 is odd, so the byte values repeat only after 256 steps and all of them occur, zero and
    // line breaks included.
    for (int i = 0; i < 20000; ++i) binary += (char)((i * 7919 + 13) % 256);
    std::string noNewlines(100000, 'x');
    std::string brackets = "[[[[[\r\n]]]]=\r\n=====\r\n[\r\n[PositionSize\r\nLumvexWidth\r\n";
    // The length is given because construction from a plain C string would stop at the first zero.
    // 32 is 14 + 1 + 13 + 3 characters and the literal's own terminator.
    std::string nuls("[PositionSize]\0LumvexWidth=5\0\0\0", 32);
    std::string utf16 = std::string("\xff\xfe", 2) + std::string("[\0x\0]\0", 6);
    for (const std::string& garbage : {binary, noNewlines, brackets, nuls, utf16}) {
        TempFolder::WriteFile(g_SettingsFile, garbage);
        ExpectAllDefaults("garbage file");
    }
}

// A line break inside a value would end its line and let the rest pass as new sections and keys,
// here a MaxReviewWindows of 99. The write is refused whole: the limit stays at its default 6 and
// no path is stored.
TEST_F(SettingsTest, LineBreakInValueIsRefused) {
    EXPECT_EQ(WriteLastBrowsePath("C:\\a\r\n[Limit]\r\nMaxReviewWindows=99"), 0);
    EXPECT_EQ(ReadMaxReviewWindows(), 6);
    char path[MAX_PATH] = "";
    ReadLastBrowsePath(path);
    EXPECT_STREQ(path, "");
}

// A folder at the settings path exists but cannot be opened as a file, so the writers tried here
// have to report 0, and the reader falls back to its default.
TEST_F(SettingsTest, WriteFailureIsReportedWhenThePathIsAFolder) {
    std::string folder = temp_.File("Lumvex.ini");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    UseFile(folder);
    EXPECT_EQ(WriteThumbShowMode(2), 0);
    EXPECT_EQ(WriteSaveOptions(1, 2, 3, 4), 0);
    EXPECT_EQ(WriteLastBrowsePath("C:\\x"), 0);
    EXPECT_EQ(WriteSlideSettings(1, 2, 3), 0);
    EXPECT_EQ(ReadThumbShowMode(), 1);
}

TEST_F(SettingsTest, WriteFailureIsReportedWhenTheFileIsLocked) {
    ASSERT_EQ(WriteThumbShowMode(2), 1);
    const std::string before = Content();
    // Share mode 0 makes further opens fail until the handle is closed, as if another program were
    // holding the file.
    HANDLE h = CreateFileA(g_SettingsFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteThumbShowMode(4), 0);
    EXPECT_EQ(WriteCurrentCustomSetting("Other"), 0);
    // Closed before comparing, as the lock would keep the checks from reading too.
    CloseHandle(h);
    EXPECT_EQ(Content(), before);
    EXPECT_EQ(ReadThumbShowMode(), 2);
}

TEST_F(SettingsTest, MainWindowPlacementIsSaved) {
    // Without a main window there is no placement to save, so nothing may be written, not even an
    // empty file.
    g_MainWnd = nullptr;
    EXPECT_EQ(SaveMainWindowPlacement(), 0);
    EXPECT_EQ(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES);

    HWND hwnd = CreateWindowExA(0, "STATIC", "placement", WS_OVERLAPPEDWINDOW, 40, 50, 700, 520, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    g_MainWnd = hwnd;
    EXPECT_EQ(SaveMainWindowPlacement(), 1);
    RECT r;
    int zoomed = -1;
    ReadMainWindowRect(&r, &zoomed, 0);
    EXPECT_EQ(zoomed, 0);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 700);
    EXPECT_EQ(r.bottom - r.top, 520);
    // LumvexZoomed comes first in its section.
    std::string content = Content();
    EXPECT_LT(content.find("LumvexZoomed"), content.find("LumvexLeft")) << content;
    // Cleared before the window goes, since the global outlives this test and would hold a dead
    // handle.
    g_MainWnd = nullptr;
    DestroyWindow(hwnd);
}

TEST_F(SettingsTest, ReviewPlacementIsSaved) {
    HWND hwnd = CreateWindowExA(0, "STATIC", "review", WS_OVERLAPPEDWINDOW, 15, 25, 660, 490, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    ReviewPlacement r{};
    r.FitInMode = 0;
    r.ZoomValue = 3;
    r.PictOrgX = -12;
    r.PictOrgY = 34;
    EXPECT_EQ(SaveReviewPlacement(hwnd, &r), 1);
    ReviewPlacement back{};
    // 0 here is the maximized flag of a normal window, not a failure.
    EXPECT_EQ(LoadReviewPlacement(&back, 1, 0), 0);
    EXPECT_EQ(back.Rect.left, 15);
    EXPECT_EQ(back.Rect.top, 25);
    EXPECT_EQ(back.Rect.right, 15 + 660);
    EXPECT_EQ(back.Rect.bottom, 25 + 490);
    EXPECT_EQ(back.FitInMode, 0);
    EXPECT_EQ(back.ZoomValue, 3);
    EXPECT_EQ(back.PictOrgX, -12);
    EXPECT_EQ(back.PictOrgY, 34);
    DestroyWindow(hwnd);
    EXPECT_EQ(SaveReviewPlacement(hwnd, &r), 0);   // a window that is gone writes nothing
}

// ---- A full disk ----

// The small disk: a 192 KB tmpfs that the test's fixture step mounts (as
// root) under the build's test data, reached through Wine's Z: drive.
std::string TinyDisk() {
    // Names are appended straight to this path, so it ends with a backslash; the loop turns the
    // build path's slashes into backslashes as well.
    std::string p = std::string("Z:") + APP_TESTDATA + "/tiny\\";
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Names of the plain files in a folder, subfolders left out. folder must end with a separator
// because the pattern is appended directly; a missing or empty folder gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> v;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) v.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// Fills the small disk, then keeps adding keys until one write is refused. Up to and after that
// point the earlier keys have to be in the file complete, which a writer that truncates the file
// before writing would not manage without free space.
TEST_F(SettingsTest, AFullDiskNeverCutsTheFile) {
    const std::string disk = TinyDisk();
    // The marker file tells the mounted disk from an ordinary folder at the same place; filling
    // the latter would use up a real disk.
    if (GetFileAttributesA((disk + "mounted.txt").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no small disk at " << disk << " (its fixture step mounts one as root)";
    for (const std::string& f : FilesIn(disk))
        if (f != "mounted.txt") DeleteFileA((disk + f).c_str());
    UseFile(disk + "Lumvex.ini");
    const std::string value(120, 'v');
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(WriteProfileText("Kept", ("Key" + std::to_string(i)).c_str(), value.c_str(), g_SettingsFile), 1);
    ASSERT_EQ(WriteThumbShowMode(2), 1);

    // Fill the disk to the last byte.
    HANDLE f = CreateFileA((disk + "filler.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::vector<char> chunk(512, 'x');
    DWORD n = 0;
    while (WriteFile(f, chunk.data(), (DWORD)chunk.size(), &n, nullptr) && n == chunk.size()) {
    }
    CloseHandle(f);

    // Every write either lands whole or is reported and leaves the file as it was.
    int refused = 0;
    std::vector<std::string> written;
    // A few writes may still succeed on the full disk, so up to 64 tries are made and the first
    // refusal ends the loop.
    for (int i = 0; i < 64 && !refused; ++i) {
        const std::string before = Content();
        const std::string key = "Extra" + std::to_string(i), extra(200, (char)('a' + i % 26));
        if (WriteProfileText("More", key.c_str(), extra.c_str(), g_SettingsFile) == 1) {
            written.push_back(key + "=" + extra);
        } else {
            ++refused;
            EXPECT_EQ(Content(), before) << "a refused write leaves the file as it was";
        }
        const std::string content = Content();
        for (int k = 0; k < 40; ++k)
            EXPECT_NE(content.find("Key" + std::to_string(k) + "=" + value), std::string::npos)
                << "key " << k << " lost after write " << i << "; the file has " << content.size() << " bytes";
        for (const std::string& w : written) EXPECT_NE(content.find(w), std::string::npos) << w;
        EXPECT_NE(content.find("ShowMode=2"), std::string::npos);
        if (HasFailure()) break;
    }
    // Zero refusals in 64 tries would mean the full disk was never met and the test proved
    // nothing.
    EXPECT_EQ(refused, 1) << "the full disk is reported";
    EXPECT_EQ(ReadThumbShowMode(), 2);
    EXPECT_EQ(FilesIn(disk), (std::vector<std::string>{"Lumvex.ini", "filler.bin", "mounted.txt"}))
        << "no temporary file stays";

    // With room again writes land, and what they wrote reads back.
    DeleteFileA((disk + "filler.bin").c_str());
    EXPECT_EQ(WriteThumbShowMode(3), 1);
    EXPECT_EQ(ReadThumbShowMode(), 3);
    EXPECT_EQ(FilesIn(disk), (std::vector<std::string>{"Lumvex.ini", "mounted.txt"}));
    DeleteFileA(g_SettingsFile);
}

TEST_F(SettingsTest, AWriteSeesTheFileAsItIsOnTheDisk) {
    // Another program (or the user) changed the file since the last write.
    ASSERT_EQ(WriteThumbShowMode(2), 1);
    TempFolder::WriteFile(g_SettingsFile, "[thumbInfo]\r\nShowMode=2\r\n[Limit]\r\nMaxReviewWindows=9\r\n");
    // The writer has to start from the file's present content; one working from a remembered copy
    // would drop the MaxReviewWindows line put in meanwhile.
    ASSERT_EQ(WriteThumbSort(1, 1), 1);
    EXPECT_EQ(ReadMaxReviewWindows(), 9);
    int style = 0, invert = 0;
    ReadThumbSort(&style, &invert);
    EXPECT_EQ(style, 1);
    EXPECT_EQ(invert, 1);
    EXPECT_NE(Content().find("MaxReviewWindows=9"), std::string::npos) << Content();
    EXPECT_EQ(FilesIn(temp_.Path() + "\\"), (std::vector<std::string>{"Lumvex.ini"})) << "no temporary file stays";
}

// Both threads change the same file in different sections. Where a write reads the file, changes
// it and writes it back, two overlapping rounds would lose a key unless they take turns.
TEST_F(SettingsTest, WritesFromTwoThreadsKeepEveryKey) {
    // The results are not checked in the threads; a failed write shows up below as -1 in place of
    // i * 7, such as 21 for K3.
    auto writeKeys = [](const char* section) {
        for (int i = 0; i < 25; ++i)
            WriteProfileText(section, ("K" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str(), g_SettingsFile);
    };
    std::thread a(writeKeys, "One"), b(writeKeys, "Two");
    // Both must be done before reading, or keys not yet written would count as lost.
    a.join();
    b.join();
    for (const char* section : {"One", "Two"})
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(ReadProfileInt(section, ("K" + std::to_string(i)).c_str(), -1, g_SettingsFile), i * 7)
                << section << " K" << i;
}

}  // namespace
