// The main window: its window, form, start folder, placement, the view,
// filter and sort state kept in "Lumvex.ini", the menu state and the close
// path through the preview-window manager.
#include <gtest/gtest.h>
#include <string>

#include "BrowserFolderTree.h"
#include "BrowserFrame.h"
#include "FrameTestSupport.h"
#include "PreviewWindowManager.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "ThumbList.h"

namespace {

using namespace frametest;

// Initialising this variable is what registers the environment, during static initialisation and
// so before the tests run. Googletest takes ownership of the object and deletes it, so nothing
// here may delete it. The variable itself is not read.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// Points the global settings paths into a fresh temporary folder, so a test starts without stored
// settings and what one test writes does not reach the next. Googletest builds a new fixture
// object for each test. The settings paths are process-wide, so tests on this fixture must not run
// at the same time in one process.
class BrowserFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The titles and labels are compared with GetResString, so the string table has to be
        // loaded first. A fatal failure in SetUp skips the test body, while TearDown still runs.
        ASSERT_NE(g_StringTable, 0u);
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        lstrcpynA(g_CustomSettingsFile, temp_.File("Setting.xml").c_str(), MAX_PATH);
        // Despite its name this returns nothing: it hands the path just copied to the custom
        // settings store, so the copy has to come first.
        GetCustomSettingStoreFile();
        Pump();
    }
    void TearDown() override {
        // A frame local to the test body is already destroyed here, so this handles the messages
        // it left behind while the settings path still points into the temporary folder. The path
        // is cleared only afterwards.
        Pump();
        g_SettingsFile[0] = 0;
    }
    static void GetCustomSettingStoreFile();
    // The odd default makes a missing key visible: it matches no value the tests expect, so a key
    // that was not written cannot pass as a stored 0 or 1.
    int Ini(const char* section, const char* key) { return ReadProfileInt(section, key, -12345, g_SettingsFile); }
    // Closes the window as the user does and pumps until the quit command ran.
    static bool CloseAndWait(CBrowserFrame& frame, bool* quit) {
        // The handle is copied first because the frame sets m_hWnd to null when its window is
        // destroyed. WM_CLOSE only starts the close; the window goes later, while messages are
        // pumped. The result is false if the window still exists after 5000 ms, and quit is passed
        // on to PumpUntil.
        HWND hwnd = frame.m_hWnd;
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return PumpUntil([&] { return !IsWindow(hwnd); }, 5000, quit);
    }
    // Destroyed with the fixture object, that is after TearDown, so the folder is still there
    // while the last messages are handled.
    TempFolder temp_;
};

}  // namespace

#include "CustomSettings.h"

namespace {

// Defined down here because it uses the store accessor from CustomSettings.h, which is included
// after the class.
void BrowserFrameTest::GetCustomSettingStoreFile() { GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile); }

// Checks the state right after construction first, then pumps messages and checks what the
// start-up reaches by itself: the loader, the tree selection and the enabled state of the buttons.
TEST_F(BrowserFrameTest, WindowWithTitleMenuFormAndTree) {
    CBrowserFrame frame(temp_.Path().c_str());
    ASSERT_NE(frame.m_hWnd, nullptr) << GetUiLoadError();
    EXPECT_EQ(g_MainWnd, frame.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(frame.m_hWnd));
    char text[MAX_PATH];
    GetWindowTextA(frame.m_hWnd, text, MAX_PATH);
    // String 192 serves as both the window title and the window class name, so a change to it
    // changes both.
    EXPECT_STREQ(text, GetResString(192));
    GetClassNameA(frame.m_hWnd, text, MAX_PATH);
    EXPECT_STREQ(text, GetResString(192));
    HMENU menu = GetMenu(frame.m_hWnd);
    ASSERT_NE(menu, nullptr);
    // GetMenuState returns -1 for a command that is not in the menu, so this asks whether Exit
    // exists, not what state it is in.
    EXPECT_NE(GetMenuState(menu, ID_EXIT, MF_BYCOMMAND), (UINT)-1);
    ASSERT_NE(frame.m_FormRoot, 0u);
    EXPECT_NE(KroCall(frame.m_FormRoot, KRO_FIND_CHILD, 1, (intptr_t) "albm_1"), 0);
    EXPECT_EQ(KroAutoFindForm(frame.m_hWnd), frame.m_FormRoot);
    EXPECT_EQ(std::string(frame.m_CurrentFolder), temp_.Path());
    // Everything the start-up makes is there.
    EXPECT_NE(frame.GetThumbList(), nullptr);
    EXPECT_NE(frame.GetManager(), nullptr);
    EXPECT_NE(frame.GetImageCache(), nullptr);
    ASSERT_NE(frame.GetFolderTree(), nullptr);
    EXPECT_EQ(g_BrowserTreeCtrl, frame.GetFolderTree()->m_Tree);
    EXPECT_NE(g_BrowserListCtrl, 0u);
    // The tree selects the start folder, and the browser follows it.
    EXPECT_TRUE(PumpUntil([&] { return frame.GetLoader() != nullptr; }));
    char treePath[MAX_PATH] = "";
    frame.GetFolderTree()->GetCurrentPath(treePath, MAX_PATH);
    // Compared without regard to case, as Windows paths are; the frame's own folder below must
    // match exactly, so following the tree must not have respelled it.
    EXPECT_EQ(lstrcmpiA(treePath, temp_.Path().c_str()), 0) << treePath;
    EXPECT_EQ(std::string(frame.m_CurrentFolder), temp_.Path());
    // The status line names the filter: all picture types, no mark or lock filter.
    EXPECT_EQ(TextIn(frame.m_hWnd, "view_7"), GetResString(22));
    // With nothing listed, the buttons that act on files or the selection cannot be used.
    for (const char* name : {"Btn_SaveImageAs", "Btn_Print", "Btn_Reelshow", "Btn_RotateCW", "Btn_Mark", "Btn_Lock",
                             "Btn_Delete"})
        EXPECT_EQ(KroAutoIsEnabled(KroAutoFindInWindow(frame.m_hWnd, name)), 0) << name;
    // The information window can always be shown: it then says that nothing is selected.
    EXPECT_EQ(KroAutoIsEnabled(KroAutoFindInWindow(frame.m_hWnd, "Btn_Information")), 1);
    // An empty folder has nothing to preview.
    EXPECT_EQ(KroAutoIsEnabled(KroAutoFindInWindow(frame.m_hWnd, "Btn_Review")), 0);
}

TEST_F(BrowserFrameTest, CannotBeMadeSmallerThan750By500) {
    CBrowserFrame frame("");
    ASSERT_NE(frame.m_hWnd, nullptr) << GetUiLoadError();
    // SWP_NOMOVE makes the two zeros before the size meaningless. SetWindowPos applies the size
    // before it returns, so the rectangle can be read without pumping.
    SetWindowPos(frame.m_hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    RECT r;
    GetWindowRect(frame.m_hWnd, &r);
    EXPECT_GE(r.right - r.left, 750);
    EXPECT_GE(r.bottom - r.top, 500);
}

// Two cases share one settings file. A named folder that does not exist gives way to the stored
// one, while an existing named folder wins over it. Each frame has its own block, so the first is
// destroyed and its messages are pumped before the second starts.
TEST_F(BrowserFrameTest, StartFolderFromSettingsUnlessTheCommandLineNamesOne) {
    std::string last = temp_.File("last");
    // The stored folder is really created, so the first case is about the missing command-line
    // folder and not about a missing stored one.
    CreateDirectoryA(last.c_str(), nullptr);
    ASSERT_EQ(WriteLastBrowsePath(last.c_str()), 1);
    {
        CBrowserFrame frame(temp_.File("does not exist").c_str());
        EXPECT_EQ(std::string(frame.m_CurrentFolder), last);
    }
    Pump();
    {
        CBrowserFrame frame(temp_.Path().c_str());
        EXPECT_EQ(std::string(frame.m_CurrentFolder), temp_.Path());
    }
}

TEST_F(BrowserFrameTest, PlacementFromSettings) {
    // The placement is stored as left, top, width and height, not as four edges: 20 and 800 mean a
    // right edge at 820. The keys are written before the frame is built, because the start-up
    // places the window from them.
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexLeft", 20, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexTop", 30, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexWidth", 800, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexHeight", 600, g_SettingsFile));
    CBrowserFrame frame("");
    RECT r;
    GetWindowRect(frame.m_hWnd, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    EXPECT_FALSE(IsZoomed(frame.m_hWnd));

    // Added to the same file while the first window is still open. The second frame reads the same
    // four placement values plus this one, so the difference between the two windows comes from
    // this key.
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexZoomed", 1, g_SettingsFile));
    CBrowserFrame zoomed("");
    EXPECT_TRUE(IsZoomed(zoomed.m_hWnd));
}

TEST_F(BrowserFrameTest, MaximisedStartIsLaidOutAtTheRealSizeBeforeTheFirstPaint) {
    // The restored size is set to the smallest allowed, so a form still laid out for 750 by 500
    // differs clearly from one laid out for the maximised client area.
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexWidth", 750, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexHeight", 500, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexZoomed", 1, g_SettingsFile));
    CBrowserFrame frame(temp_.Path().c_str());
    ASSERT_TRUE(IsZoomed(frame.m_hWnd));
    // No message has been pumped since the window was shown: the form must
    // already be laid out at the maximised client size.
    RECT client;
    GetClientRect(frame.m_hWnd, &client);
    KroSize size = {0, 0};
    // The call fills the structure through the pointer passed as an integer. It starts at 0 by 0,
    // so a call that writes nothing fails the comparison instead of passing by chance.
    KroCall(frame.m_FormRoot, KRO_GET_SIZE, (intptr_t)&size);
    EXPECT_EQ(size.Width, client.right);
    EXPECT_EQ(size.Height, client.bottom);
    RECT album = RectInForm(KroAutoFindInWindow(frame.m_hWnd, "albm_1"));
    // The controls must follow the form to its edges. With a client width of 1920 the list has to
    // end beyond 1910, and with a height of 1000 beyond 960, which leaves room below it for the
    // status line.
    EXPECT_GT(album.right, client.right - 10);
    EXPECT_GT(album.bottom, client.bottom - 40);
    RECT radio = RectInForm(KroAutoFindInWindow(frame.m_hWnd, "Radio_Detail"));
    EXPECT_GT(radio.right, client.right - 20);
}

// Every control of the tool row and the status line lies inside the window
// and gets at least the room it asks for, from the smallest size up.
TEST_F(BrowserFrameTest, EveryControlVisibleAndUnclippedFrom750By500ToFullScreen) {
    CBrowserFrame frame(temp_.Path().c_str());
    ASSERT_NE(frame.m_hWnd, nullptr);
    // The order matters: the fifteen buttons and radios come first and the tree, list and status
    // text last. The overlap check below uses an index into the collected tool rectangles as an
    // index into this array, so a new tool has to be added before "trev1".
    const char* const names[] = {"Btn_Review", "Btn_SaveImageAs", "Btn_Print", "Btn_Reelshow", "Btn_RotateCCW",
                                 "Btn_RotateCW", "Btn_Mark", "Btn_Lock", "Btn_Delete", "Btn_Information",
                                 "Radio_SmallThumb1", "Radio_SmallThumb", "Radio_MediumThumb", "Radio_LargeThumb",
                                 "Radio_Detail", "trev1", "albm_1", "view_7"};
    // The smallest size, a middle one and the whole screen, visited in one window so that the
    // layout also has to adapt from one size to the next.
    const SIZE sizes[] = {{750, 500}, {1000, 700}, {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
    for (const SIZE& s : sizes) {
        SetWindowPos(frame.m_hWnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER);
        // Gives the resized window time to handle its messages before the control rectangles are
        // read.
        PumpFor(100);
        RECT client;
        GetClientRect(frame.m_hWnd, &client);
        std::vector<RECT> tools;
        for (const char* name : names) {
            KROOBJ c = KroAutoFindInWindow(frame.m_hWnd, name);
            ASSERT_NE(c, 0u) << name;
            EXPECT_EQ(KroAutoIsVisible(c), 1) << name << " at " << s.cx;
            RECT r = RectInForm(c);
            KroSize pref = {0, 0};
            // The size a control asks for is the measure of clipping: a rectangle smaller than
            // this in either direction would cut its text or icon.
            KroCall(c, KRO_GET_PREFERRED_SIZE, (intptr_t)&pref);
            EXPECT_GE(r.left, 0) << name << " at " << s.cx;
            EXPECT_LE(r.right, client.right) << name << " at " << s.cx;
            EXPECT_LE(r.bottom, client.bottom) << name << " at " << s.cx;
            EXPECT_GE(r.right - r.left, pref.Width) << name << " is cut at " << s.cx;
            EXPECT_GE(r.bottom - r.top, pref.Height) << name << " is cut at " << s.cx;
            // Only the tool row goes into the pairwise check. The list starts empty for each
            // window size, so rectangles of different sizes are not mixed.
            if (strncmp(name, "Btn_", 4) == 0 || strncmp(name, "Radio_", 6) == 0) tools.push_back(r);
        }
        // Each pair is tested once, since j starts after i: fifteen tools give 105 pairs.
        // IntersectRect reports no overlap for rectangles that merely share an edge, so tools may
        // touch.
        for (size_t i = 0; i < tools.size(); ++i)
            for (size_t j = i + 1; j < tools.size(); ++j) {
                RECT both;
                EXPECT_FALSE(IntersectRect(&both, &tools[i], &tools[j])) << names[i] << " overlaps " << names[j]
                                                                         << " at " << s.cx;
            }
        SaveArtifact(frame.m_hWnd, "main_empty_" + std::to_string(s.cx) + "x" + std::to_string(s.cy));
    }
}

TEST_F(BrowserFrameTest, ToolButtonsHaveTooltips) {
    CBrowserFrame frame("");
    // The form's own text; the buttons show icons only.
    std::string text = TempFolder::ReadFile(UiFolder() + "Main.wui");
    for (const char* name : {"Btn_Review", "Btn_SaveImageAs", "Btn_Print", "Btn_Reelshow", "Btn_RotateCCW",
                             "Btn_RotateCW", "Btn_Mark", "Btn_Lock", "Btn_Delete", "Btn_Information"}) {
        // The space after the name keeps a button from matching a longer name that begins the same
        // way.
        size_t at = text.find(std::string("button ") + name + " ");
        ASSERT_NE(at, std::string::npos) << name;
        // Cuts out the one line that declares the button, so an icon or tooltip of a neighbour
        // cannot satisfy the checks. On a last line without a line break the count becomes very
        // large, and substr stops at the end of the text.
        std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(line.find("icon=\"tool_"), std::string::npos) << line;
        EXPECT_NE(line.find("tooltip=\""), std::string::npos) << line;
        // Skips the six characters of icon=" so the text starts with the file name; the next
        // statement cuts it at the closing quote. The name is relative to the form folder, and the
        // file has to exist there.
        std::string icon = line.substr(line.find("icon=\"") + 6);
        icon = icon.substr(0, icon.find('"'));
        EXPECT_NE(GetFileAttributesA((UiFolder() + icon).c_str()), INVALID_FILE_ATTRIBUTES) << icon;
    }
}

TEST_F(BrowserFrameTest, CloseGoesThroughTheManagerSavesSettingsAndEndsTheLoop) {
    CBrowserFrame frame(temp_.Path().c_str());
    HWND hwnd = frame.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    // The window is given a position and size of its own, so the values read back after closing
    // can only match if the close stored them. The file check that follows shows that starting and
    // moving have not written the settings yet.
    SetWindowPos(hwnd, nullptr, 60, 70, 820, 640, SWP_NOZORDER);
    EXPECT_EQ(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    // The quit command waits for the manager's next tick.
    EXPECT_TRUE(IsWindow(hwnd));
    bool quit = false;
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 5000, &quit));
    EXPECT_EQ(frame.m_hWnd, nullptr);
    EXPECT_EQ(g_MainWnd, nullptr);
    EXPECT_TRUE(quit);
    EXPECT_EQ(frame.GetLoader(), nullptr);
    RECT r;
    // Starts at a value that is neither zoomed nor normal, so an output that was not filled in
    // fails the check for 0.
    int zoomed = -1;
    ReadMainWindowRect(&r, &zoomed, 0);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(r.right - r.left, 820);
    EXPECT_EQ(r.bottom - r.top, 640);
    EXPECT_EQ(zoomed, 0);
    char path[MAX_PATH] = "";
    ReadLastBrowsePath(path);
    EXPECT_EQ(std::string(path), temp_.Path());
    // Closing writes two files: the placement and folder above went to the first, and this is the
    // second, set as the store's default file in SetUp.
    EXPECT_NE(GetFileAttributesA(g_CustomSettingsFile), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BrowserFrameTest, ExitCommandCloses) {
    CBrowserFrame frame("");
    HWND hwnd = frame.m_hWnd;
    // Exit from the menu takes the same delayed way as WM_CLOSE, so the test waits for the window
    // to go and then expects the settings file to have been written.
    SendMessageA(hwnd, WM_COMMAND, ID_EXIT, 0);
    bool quit = false;
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 5000, &quit));
    EXPECT_TRUE(quit);
    EXPECT_NE(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BrowserFrameTest, ViewFilterAndSortWrittenOnCloseAndRestored) {
    {
        CBrowserFrame frame(temp_.Path().c_str());
        HWND hwnd = frame.m_hWnd;
        // Each command sets one of the stored values: view mode 3, filter flag 3, JPEG only as
        // file type 1, sort key 2. The last one is a toggle, so it turns the reverse order from 0
        // to 1. None of these equals its start value, which makes the restore below meaningful.
        for (int id : {ID_VIEW_LARGE, ID_SHOW_LOCKED, ID_SHOW_JPEG_ONLY, ID_SORT_SIZE, ID_SORT_REVERSE})
            SendMessageA(hwnd, WM_COMMAND, id, 0);
        EXPECT_EQ(KroAutoGetCheck(KroAutoFindInWindow(hwnd, "Radio_LargeThumb")), 1);
        EXPECT_EQ(frame.GetThumbList()->GetViewMode(), 3);
        EXPECT_EQ(TextIn(hwnd, "view_7"), GetResString(71));
        bool quit = false;
        // Fatal on failure, because the values read next are written by the close.
        ASSERT_TRUE(CloseAndWait(frame, &quit));
    }
    EXPECT_EQ(Ini("thumbInfo", "ShowMode"), 3);
    EXPECT_EQ(Ini("thumbInfo", "Show_Flag"), 3);
    EXPECT_EQ(Ini("thumbInfo", "Show_OnlyK7R"), 1);
    EXPECT_EQ(Ini("thumbInfo", "Sort_Style"), 2);
    EXPECT_EQ(Ini("thumbInfo", "Sort_Invert"), 1);
    Pump();
    CBrowserFrame again(temp_.Path().c_str());
    EXPECT_EQ(again.GetShowMode(), 3);
    EXPECT_EQ(again.GetShowFlag(), 3);
    EXPECT_EQ(again.GetShowOnlyK7R(), 1);
    EXPECT_EQ(again.GetSortStyle(), 2);
    EXPECT_EQ(again.GetSortInvert(), 1);
    EXPECT_EQ(again.GetThumbList()->GetViewMode(), 3);
    EXPECT_EQ(KroAutoGetCheck(KroAutoFindInWindow(again.m_hWnd, "Radio_LargeThumb")), 1);
    // Type and flag end up in one word: JPEG only supplies the type bit and flag 3 the lock bit.
    // The label checked next, 71, belongs to the same pair.
    EXPECT_EQ(again.GetThumbList()->GetFilter(), CThumbList::FILTER_ONLY_JPEG | CThumbList::FILTER_LOCKED);
    EXPECT_EQ(TextIn(again.m_hWnd, "view_7"), GetResString(71));
}

// The first five fields are written to the settings file as they stand; Radio and the last five
// are what the frame must make of them. Both groups run in the same order: view mode, filter flag,
// sort key, file type, reverse. Keep them aligned when adding a field.
struct StoredState {
    int ShowMode, ShowFlag, SortStyle, OnlyK7R, Invert;
    const char* Radio;
    int Mode, Flag, Style, Only, Inv;
};

class StoredViewState : public BrowserFrameTest, public ::testing::WithParamInterface<StoredState> {};

// Values edited into the file that name no mode, filter or key are taken as
// the defaults; a view mode outside the table keeps the smallest radio.
TEST_P(StoredViewState, IsRangeCheckedBeforeItChoosesACommand) {
    const StoredState& s = GetParam();
    // All five keys have to be in the file before the frame is built, since it reads and checks
    // them while starting.
    ASSERT_TRUE(WriteProfileInt("thumbInfo", "ShowMode", s.ShowMode, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("thumbInfo", "Show_Flag", s.ShowFlag, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("thumbInfo", "Sort_Style", s.SortStyle, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("thumbInfo", "Show_OnlyK7R", s.OnlyK7R, g_SettingsFile));
    ASSERT_TRUE(WriteProfileInt("thumbInfo", "Sort_Invert", s.Invert, g_SettingsFile));
    CBrowserFrame frame(temp_.Path().c_str());
    ASSERT_NE(frame.m_hWnd, nullptr);
    EXPECT_EQ(KroAutoGetCheck(KroAutoFindInWindow(frame.m_hWnd, s.Radio)), 1);
    EXPECT_EQ(frame.GetShowMode(), s.Mode);
    EXPECT_EQ(frame.GetShowFlag(), s.Flag);
    EXPECT_EQ(frame.GetSortStyle(), s.Style);
    EXPECT_EQ(frame.GetShowOnlyK7R(), s.Only);
    EXPECT_EQ(frame.GetSortInvert(), s.Inv);
    EXPECT_EQ(frame.GetThumbList()->GetViewMode(), s.Mode);
    // Computed from the expected values after the range check, so this shows that the list got the
    // corrected pair. The words themselves are checked in the FilterWordsAndLabels table.
    EXPECT_EQ(frame.GetThumbList()->GetFilter(), CBrowserFrame::FilterWord(s.Only, s.Flag));
    // The menu marks exactly one filter and one key, both inside their ranges.
    SendMessageA(frame.m_hWnd, WM_INITMENU, (WPARAM)GetMenu(frame.m_hWnd), 0);
    HMENU menu = GetMenu(frame.m_hWnd);
    for (int id = ID_SHOW_ALL; id <= ID_SORT_NONE; ++id) {
        // An id missing from the menu gives -1, which has the checked bit set and so fails as an
        // unexpected mark. Each id in this range therefore has to be a real menu item.
        bool checked = (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
        // The menu ids run in the order of the stored values. For the first row, flag 4 and key 3,
        // the marks belong at ID_SHOW_ALL + 4 and ID_SORT_NAME + 3 and nowhere else in the range.
        bool expected = id == ID_SHOW_ALL + s.Flag || id == ID_SORT_NAME + s.Style;
        EXPECT_EQ(checked, expected) << id;
    }
    bool quit = false;
    ASSERT_TRUE(CloseAndWait(frame, &quit));
    // The corrected values are written back on closing. A stored view mode of 99, for example, is
    // 0 in the file afterwards.
    EXPECT_EQ(Ini("thumbInfo", "ShowMode"), s.Mode);
    EXPECT_EQ(Ini("thumbInfo", "Show_Flag"), s.Flag);
    EXPECT_EQ(Ini("thumbInfo", "Sort_Style"), s.Style);
    EXPECT_EQ(Ini("thumbInfo", "Show_OnlyK7R"), s.Only);
}

// The first row is valid throughout and must come back unchanged. The others step outside the
// ranges above and below: view mode, flag and key fall back to 0 and the file type to 3, all
// types, while any nonzero reverse value, here 5, becomes 1. View mode 4 and flag 4 are still
// accepted, and 5 is not.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredViewState,
    ::testing::Values(StoredState{2, 4, 3, 0, 1, "Radio_MediumThumb", 2, 4, 3, 0, 1},
                      StoredState{7, 0, 0, 3, 0, "Radio_SmallThumb1", 0, 0, 0, 3, 0},
                      StoredState{-1, 9, 12, 8, 5, "Radio_SmallThumb1", 0, 0, 0, 3, 1},
                      StoredState{4, -3, -1, -2, 0, "Radio_Detail", 4, 0, 0, 3, 0},
                      StoredState{99, 5, 5, 4, 0, "Radio_SmallThumb1", 0, 0, 0, 3, 0}));

// The folder is empty, so commands that need a file or a selection are greyed, while the view,
// filter and sort commands stay usable. The rest follows which filters exclude each other.
TEST_F(BrowserFrameTest, MenuGreysWhatIsNotThereOrNotPossible) {
    CBrowserFrame frame(temp_.Path().c_str());
    HMENU menu = GetMenu(frame.m_hWnd);
    SendMessageA(frame.m_hWnd, WM_INITMENU, (WPARAM)menu, 0);
    // Reads the state left by the last WM_INITMENU, so that message has to be sent again after
    // each command before this is asked.
    auto greyed = [&](int id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    for (int id : {ID_RESERVED_1, ID_RESERVED_2, ID_RESERVED_3, ID_SAVE_AS, ID_PRINT, ID_SLIDE_SHOW, ID_MARK, ID_LOCK,
                   ID_DELETE, ID_ROTATE_CW, ID_OPEN_PREVIEW, ID_SELECT_NONE})
        EXPECT_TRUE(greyed(id)) << id;
    for (int id : {ID_EXIT, ID_VIEW_DETAIL, ID_SHOW_ALL, ID_SORT_DATE, ID_SORT_REVERSE, ID_SHOW_MARKED})
        EXPECT_FALSE(greyed(id)) << id;
    // A greyed command does nothing even when it arrives.
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_JPEG_ONLY, 0);
    SendMessageA(frame.m_hWnd, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_TRUE(greyed(ID_SHOW_MARKED));
    EXPECT_TRUE(greyed(ID_SHOW_UNMARKED));
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_MARKED, 0);
    EXPECT_EQ(frame.GetShowFlag(), 0);
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_JPEG_ONLY, 0);   // back to all types
    EXPECT_EQ(frame.GetShowOnlyK7R(), 3);
    // The exclusion holds from the other side too: JPEG only greyed the mark filters above, and
    // now a mark filter greys JPEG only and TIFF only.
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_UNMARKED, 0);
    SendMessageA(frame.m_hWnd, WM_INITMENU, (WPARAM)menu, 0);
    EXPECT_TRUE(greyed(ID_SHOW_JPEG_ONLY));
    EXPECT_TRUE(greyed(ID_SHOW_TIFF_ONLY));
    // Raw only toggles with all types; from JPEG only it goes to raw only.
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_ALL, 0);
    // ID_SHOW_ALL has cleared the unmarked filter, so JPEG only is possible again. The type then
    // goes from 1 to 0 with raw only, and the second raw only takes it from 0 back to 3.
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_JPEG_ONLY, 0);
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_RAW_ONLY, 0);
    EXPECT_EQ(frame.GetShowOnlyK7R(), 0);
    SendMessageA(frame.m_hWnd, WM_COMMAND, ID_SHOW_RAW_ONLY, 0);
    EXPECT_EQ(frame.GetShowOnlyK7R(), 3);
}

// Needs no fixture and no window, since both functions are static and depend only on the two
// numbers passed in.
TEST(BrowserFrameTables, FilterWordsAndLabels) {
    struct Row { int only, flag; unsigned word; int label; };
    // Types 0, 1 and 2 add the raw, JPEG or TIFF bit, and type 3 adds none. Flags 1 and 3 give the
    // mark bit 2 and the lock bit 1; flags 2 and 4 give their 16-bit complements, 0xFFFD and
    // 0xFFFE. Type 1 with flag 3 is thus the JPEG bit plus 1, label 71. Numbers outside the ranges
    // add nothing to the word. Pairs without a label of their own, such as 1 with 1 or 9 with 0,
    // use label 17.
    const Row rows[] = {
        {0, 0, CThumbList::FILTER_ONLY_K7R, 17}, {0, 1, CThumbList::FILTER_ONLY_K7R | 2, 18},
        {0, 2, CThumbList::FILTER_ONLY_K7R | 0xFFFD, 19}, {0, 3, CThumbList::FILTER_ONLY_K7R | 1, 20},
        {0, 4, CThumbList::FILTER_ONLY_K7R | 0xFFFE, 21}, {3, 0, 0, 22}, {3, 1, 2, 23}, {3, 2, 0xFFFD, 24},
        {3, 3, 1, 25}, {3, 4, 0xFFFE, 26}, {1, 0, CThumbList::FILTER_ONLY_JPEG, 70},
        {1, 1, CThumbList::FILTER_ONLY_JPEG | 2, 17}, {1, 3, CThumbList::FILTER_ONLY_JPEG | 1, 71},
        {1, 4, CThumbList::FILTER_ONLY_JPEG | 0xFFFE, 72}, {2, 0, CThumbList::FILTER_ONLY_TIFF, 73},
        {2, 2, CThumbList::FILTER_ONLY_TIFF | 0xFFFD, 17}, {2, 3, CThumbList::FILTER_ONLY_TIFF | 1, 74},
        {2, 4, CThumbList::FILTER_ONLY_TIFF | 0xFFFE, 75}, {9, 0, 0, 17}, {0, 9, CThumbList::FILTER_ONLY_K7R, 17}};
    for (const Row& r : rows) {
        EXPECT_EQ(CBrowserFrame::FilterWord(r.only, r.flag), r.word) << r.only << "," << r.flag;
        EXPECT_EQ(CBrowserFrame::FilterLabelId(r.only, r.flag), r.label) << r.only << "," << r.flag;
    }
}

}  // namespace
