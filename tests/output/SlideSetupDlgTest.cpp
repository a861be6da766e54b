// The slide show settings dialog under Wine, driven through the automation
// interface: what it shows for the stored settings (also garbage ones), what
// OK, Enter, the cancel button and Esc leave in the settings file. The
// dialog's picture is kept in build/artifacts/slideshow/.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../app/TestTemp.h"
#include "AppGlobals.h"
#include "DialogTestSupport.h"
#include "Settings.h"
#include "SlideSetupDlg.h"

namespace {

// Runs the settings dialog and compares three views of the same values: its controls, the fields
// of the dialog object and the ini file named by g_SettingsFile. A test writes the ini first,
// because the dialog object reads it when constructed, and then calls Run with a driver that works
// the controls. The driver has to end the dialog itself, since the modal call returns only then.
// What it reads goes into locals that are checked after Run. The clamp functions are also tested
// alone, without a window.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

// The dialog's strings as the program's string table holds them.
const char kStrings[] =
    "wui 1\n"
    "string 54 \"Slide Show Settings\"\n"
    "string 61 \"Zoom\"\n"
    "string 62 \"Fade\"\n"
    "string 63 \"Roll\"\n"
    "string 64 \"Page Turn\"\n"
    "string 65 \"Diamond\"\n";

// Gives each test its own temporary ini path and a loaded string table. Members are destroyed in
// reverse order, so the folder outlives the dialog, the table and the strings file.
class SlideSetupTest : public ::testing::Test {
protected:
    // Only the path is set here and no ini is created, so a test that writes none sees the
    // dialog's defaults.
    void SetUp() override {
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        UseStrings(kStrings);
    }
    // The table goes before the file it was loaded from. The path is emptied so that later tests
    // do not use a folder that is about to disappear.
    void TearDown() override {
        strings_.reset();
        file_.reset();
        g_SettingsFile[0] = 0;
    }
    // Replaces the current string table, so a test can call it again after SetUp. A failed ASSERT
    // leaves only this function, not the calling test.
    void UseStrings(const std::string& text) {
        strings_.reset();
        file_.reset();   // before the new one: both have the same path
        file_.reset(new ScopedUiFile("SlideSetupStrings.wui", text));
        KROOBJ table = LoadUiFile("SlideSetupStrings.wui");
        ASSERT_NE(table, 0u) << GetUiLoadError();
        strings_.reset(new ScopedStringTable(table));
    }
    void WriteIni(const std::string& text) { TempFolder::WriteFile(g_SettingsFile, text); }
    std::string Ini() const { return TempFolder::ReadFile(g_SettingsFile); }
    // The default -99 lies outside what the dialog stores (0 to 4, 1 to 10, 0 or 1), so a missing
    // key cannot pass for a stored value.
    int Stored(const char* key) { return (int)GetPrivateProfileIntA("Slide Show", key, -99, g_SettingsFile); }

    // Runs the dialog with `driver`; the dialog object is kept for its fields.
    intptr_t Run(std::function<void(HWND)> driver, CSlideSetupDlg** keep = nullptr) {
        // The constructor reads the ini, so it must be written before this line. The previous
        // dialog is destroyed here, which ends the life of a pointer handed out through `keep` by
        // an earlier Run.
        dialog_.reset(new CSlideSetupDlg(nullptr));
        bool found = false;
        intptr_t r = RunDriven([&] { return (intptr_t)dialog_->RunModal(); }, "Reelshow.wui", driver, &found);
        EXPECT_TRUE(found);
        if (keep) *keep = dialog_.get();
        return r;
    }
    // Reads one row's text on the dialog's thread. The buffer is static because its address leaves
    // the lambda; the returned std::string copies it before the next call overwrites it. A row
    // that yields no text gives an empty string.
    static std::string Item(HWND d, const char* combo, int index) {
        KROOBJ c = KroAutoFindInWindow(d, combo);
        return (const char*)OnGuiThread(d, [&]() -> intptr_t {
            static char text[64];
            text[0] = 0;
            KroTextBuffer buf = {(int32_t)sizeof text, text};
            KroCall(c, KRO_LIST_GET_ITEM_TEXT, index, (intptr_t)&buf);
            return (intptr_t)text;
        });
    }
    static int Count(HWND d, const char* combo) {
        KROOBJ c = KroAutoFindInWindow(d, combo);
        return (int)OnGuiThread(d, [&]() -> intptr_t { return KroCall(c, KRO_LIST_COUNT); });
    }
    static int Selection(HWND d, const char* combo) { return KroAutoGetSelection(KroAutoFindInWindow(d, combo)); }
    static int Checked(HWND d) { return KroAutoGetCheck(KroAutoFindInWindow(d, "chck_1")); }

    TempFolder temp_;
    std::unique_ptr<ScopedUiFile> file_;
    std::unique_ptr<ScopedStringTable> strings_;
    std::unique_ptr<CSlideSetupDlg> dialog_;
};

TEST_F(SlideSetupTest, WithoutTheSectionShowsFadeFiveSecondsNoLoop) {
    std::string title, effects[5], seconds[10];
    int effectCount = 0, secondsCount = 0, effect = -1, second = -1, loop = -1;
    bool centred = false;
    // The locals start at values the checks below reject, apart from loop, so a driver that never
    // ran shows up as a failure.
    intptr_t r = Run([&](HWND d) {
        char t[128] = "";
        GetWindowTextA(d, t, sizeof t);
        title = t;
        effectCount = Count(d, "comb_1");
        for (int i = 0; i < 5; ++i) effects[i] = Item(d, "comb_1", i);
        secondsCount = Count(d, "comb_11");
        for (int i = 0; i < 10; ++i) seconds[i] = Item(d, "comb_11", i);
        effect = Selection(d, "comb_1");
        second = Selection(d, "comb_11");
        loop = Checked(d);
        RECT wr;
        GetWindowRect(d, &wr);
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // One pixel of slack, because the halves are integer divisions: edges 100 and 301 give
        // 200, not 200.5.
        centred = abs((wr.left + wr.right) / 2 - sw / 2) <= 1 && abs((wr.top + wr.bottom) / 2 - sh / 2) <= 1;
        ExpectSnug(FitOf(d, "Btn_CopyCameraImages1", {"chck_1"}), "slide show settings");
        std::string folder = BuildFolder() + "\\artifacts";
        // CreateDirectoryA makes one level at a time, so the parent comes first. It fails when the
        // folder exists, and that result is ignored.
        CreateDirectoryA(folder.c_str(), nullptr);
        folder += "\\slideshow";
        CreateDirectoryA(folder.c_str(), nullptr);
        EXPECT_EQ(KroAutoSaveScreenshot(d, (folder + "\\settings.png").c_str()), 1);
        PostClickIn(d, "Btn_CopyCameraImages2");
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(title, "Slide Show Settings");
    EXPECT_EQ(effectCount, 5);
    const char* names[] = {"Zoom", "Fade", "Roll", "Page Turn", "Diamond"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(effects[i], names[i]);
    EXPECT_EQ(secondsCount, 10);
    // Row i stands for i + 1 seconds, so the default of 5 seconds is row 4 below.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seconds[i], std::to_string(i + 1));
    EXPECT_EQ(effect, 1);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(loop, 0);
    EXPECT_TRUE(centred);
    EXPECT_EQ(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES) << "cancel wrote the settings";
}

// Every ending gets the same three changes, so only the way the dialog is closed decides between
// result 1 with a write and result 2 without.
TEST_F(SlideSetupTest, OkAndEnterWriteTheSectionCancelAndEscWriteNothing) {
    const struct {
        const char* What;
        std::function<void(HWND)> End;
        intptr_t Result;
        bool Writes;
    } endings[] = {
        {"OK button", [](HWND d) { PostClickIn(d, "Btn_CopyCameraImages1"); }, 1, true},
        {"Enter", [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }, 1, true},
        {"cancel button", [](HWND d) { PostClickIn(d, "Btn_CopyCameraImages2"); }, 2, false},
        {"Esc", [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }, 2, false},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.What);
        const std::string before = "[Slide Show]\r\nEffect=0\r\nDuration=2\r\nLoop=0\r\n";
        // Written anew for each ending, since the OK and Enter rounds change the file. All three
        // values differ from those chosen below.
        WriteIni(before);
        CSlideSetupDlg* dlg = nullptr;
        intptr_t r = Run(
            [&](HWND d) {
                EXPECT_EQ(KroAutoChooseItem(KroAutoFindInWindow(d, "comb_1"), 3), 1);
                // Row 9 is 10 seconds, hence the stored Duration of 10.
                EXPECT_EQ(KroAutoChooseItem(KroAutoFindInWindow(d, "comb_11"), 9), 1);
                EXPECT_EQ(KroAutoSetCheck(KroAutoFindInWindow(d, "chck_1"), 1), 1);
                e.End(d);
            },
            &dlg);
        EXPECT_EQ(r, e.Result);
        if (e.Writes) {
            EXPECT_EQ(Stored("Effect"), 3);
            EXPECT_EQ(Stored("Duration"), 10);
            EXPECT_EQ(Stored("Loop"), 1);
            EXPECT_EQ(dlg->Effect, 3);
            EXPECT_EQ(dlg->Seconds, 10);
            EXPECT_EQ(dlg->Loop, 1);
        } else {
            // Compares the whole text, so even a rewrite with equal values but another layout
            // would fail.
            EXPECT_EQ(Ini(), before);
        }
    }
}

// Numbers out of range go to the nearest limit: 99 becomes effect 4 and 50 becomes 10 seconds.
// Text without a number gives the defaults, 1 and 5, rather than a clamped 0. A loop value other
// than 0 counts as 1, and an empty one as 0.
TEST_F(SlideSetupTest, StoredValuesAreBroughtIntoRange) {
    const struct {
        const char* Effect;
        const char* Duration;
        const char* Loop;
        int WantEffect, WantSeconds, WantLoop;
    } cases[] = {
        {"-3", "0", "0", 0, 1, 0},
        {"99", "50", "1", 4, 10, 1},
        {"2147483647", "-2147483648", "7", 4, 1, 1},
        {"abc", "five", "-1", 1, 5, 1},
        {"4", "10", "", 4, 10, 0},
        {"0", "1", "0", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Effect) + " / " + c.Duration + " / " + c.Loop);
        WriteIni(std::string("[Slide Show]\r\nEffect=") + c.Effect + "\r\nDuration=" + c.Duration + "\r\nLoop=" + c.Loop +
                 "\r\n");
        // Checks the fields straight after construction, before a window or a control could alter
        // them.
        CSlideSetupDlg read(nullptr);
        EXPECT_EQ(read.Effect, c.WantEffect);
        EXPECT_EQ(read.Seconds, c.WantSeconds);
        EXPECT_EQ(read.Loop, c.WantLoop);
        int effect = -2, second = -2, loop = -2;
        intptr_t r = Run([&](HWND d) {
            effect = Selection(d, "comb_1");
            second = Selection(d, "comb_11");
            loop = Checked(d);
            PostClickIn(d, "Btn_CopyCameraImages1");
        });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(effect, c.WantEffect);
        EXPECT_EQ(second, c.WantSeconds - 1);
        EXPECT_EQ(loop, c.WantLoop);
        // OK stores the corrected values, so Effect=99 in the file has become 4 although the
        // driver changed nothing.
        EXPECT_EQ(Stored("Effect"), c.WantEffect);
        EXPECT_EQ(Stored("Duration"), c.WantSeconds);
        EXPECT_EQ(Stored("Loop"), c.WantLoop);
    }
}

// Without string 61 the list has four rows, and row and effect index part: effect 2 (Roll) is row
// 1, and Diamond in row 3 must be stored as 4. Storing the row number would give 3.
TEST_F(SlideSetupTest, AnEffectWithoutNameIsLeftOutAndTheOthersKeepTheirIndex) {
    UseStrings("wui 1\nstring 54 \"Slide Show Settings\"\nstring 62 \"Fade\"\nstring 63 \"Roll\"\n"
               "string 64 \"Page Turn\"\nstring 65 \"Diamond\"\n");
    WriteIni("[Slide Show]\r\nEffect=2\r\n");
    int count = 0, selected = -2;
    std::string first;
    intptr_t r = Run([&](HWND d) {
        count = Count(d, "comb_1");
        first = Item(d, "comb_1", 0);
        selected = Selection(d, "comb_1");
        // Chosen by text, so the test does not depend on the row it is looking for.
        EXPECT_EQ(KroAutoChooseItemText(KroAutoFindInWindow(d, "comb_1"), "Diamond"), 1);
        PostClickIn(d, "Btn_CopyCameraImages1");
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(first, "Fade");
    EXPECT_EQ(selected, 1) << "Roll, the table's third entry, is the list's second";
    EXPECT_EQ(Stored("Effect"), 4);
}

// Tries both sides of each limit and the int extremes, where arithmetic on the value could
// overflow.
TEST(SlideSetupClamps, Functions) {
    const int effects[][2] = {{-100, 0}, {-1, 0}, {0, 0}, {3, 3}, {4, 4}, {5, 4}, {INT_MAX, 4}, {INT_MIN, 0}};
    for (const auto& e : effects) EXPECT_EQ(ClampSlideEffect(e[0]), e[1]) << e[0];
    const int seconds[][2] = {{INT_MIN, 1}, {0, 1}, {1, 1}, {7, 7}, {10, 10}, {11, 10}, {INT_MAX, 10}};
    for (const auto& s : seconds) EXPECT_EQ(ClampSlideSeconds(s[0]), s[1]) << s[0];
    EXPECT_EQ(ClampSlideLoop(0), 0);
    EXPECT_EQ(ClampSlideLoop(2), 1);
    EXPECT_EQ(ClampSlideLoop(-1), 1);
    // The table's name for an effect is not its label: entry 1 is TSTFade, while its string 62
    // reads Fade in the list.
    EXPECT_STREQ(g_SlideEffects[1].Name, "TSTFade");
    EXPECT_EQ(g_SlideEffects[1].StringId, 62);
    EXPECT_EQ(g_SlideEffects[4].Parameter, 17);
}

}  // namespace
