#include <gtest/gtest.h>
#include <string>

#include "AppGlobals.h"
#include "BrowserFrame.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "TestTemp.h"
#include "UiTestSupport.h"

namespace {

class FrameEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        StartFramework();
        g_StringTable = LoadUiFile("Restring.wui");
    }
    void TearDown() override {
        Kro0Release(g_StringTable);
        g_StringTable = 0;
        StopFramework();
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

class BrowserFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_StringTable, 0u);
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        DrainQuit();
    }
    void TearDown() override {
        g_SettingsFile[0] = 0;
        DrainQuit();
    }
    static bool DrainQuit() {
        bool quit = false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) quit = true;
            else DispatchMessageA(&msg);
        }
        return quit;
    }
    TempFolder temp_;
};

TEST_F(BrowserFrameTest, WindowWithTitleMenuAndForm) {
    CBrowserFrame frame(temp_.Path().c_str());
    ASSERT_NE(frame.m_hWnd, nullptr);
    EXPECT_EQ(g_MainWnd, frame.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(frame.m_hWnd));
    char text[MAX_PATH];
    GetWindowTextA(frame.m_hWnd, text, MAX_PATH);
    EXPECT_STREQ(text, GetResString(192));
    GetClassNameA(frame.m_hWnd, text, MAX_PATH);
    EXPECT_STREQ(text, GetResString(192));
    HMENU menu = GetMenu(frame.m_hWnd);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(GetMenuState(menu, ID_EXIT, MF_BYCOMMAND), (UINT)-1);
    ASSERT_NE(frame.m_FormRoot, 0u);
    EXPECT_NE(KroCall(frame.m_FormRoot, KRO_FIND_CHILD, 1, (intptr_t) "albm_1"), 0);
    EXPECT_EQ(KroAutoFindForm(frame.m_hWnd), frame.m_FormRoot);
    EXPECT_EQ(std::string(frame.m_CurrentFolder), temp_.Path());
    // The folder being browsed shows in the status line.
    char status[MAX_PATH] = "";
    KroAutoGetText(KroAutoFindInWindow(frame.m_hWnd, "view_7"), status, sizeof status);
    EXPECT_EQ(std::string(status), temp_.Path());
}

TEST_F(BrowserFrameTest, CannotBeMadeSmallerThan750By500) {
    CBrowserFrame frame("");
    ASSERT_NE(frame.m_hWnd, nullptr) << GetUiLoadError();
    SetWindowPos(frame.m_hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    RECT r;
    GetWindowRect(frame.m_hWnd, &r);
    EXPECT_GE(r.right - r.left, 750);
    EXPECT_GE(r.bottom - r.top, 500);
}

TEST_F(BrowserFrameTest, StartFolderFromSettingsUnlessTheCommandLineNamesOne) {
    std::string last = temp_.File("last");
    CreateDirectoryA(last.c_str(), nullptr);
    ASSERT_EQ(WriteLastBrowsePath(last.c_str()), 1);
    {
        CBrowserFrame frame(temp_.File("does not exist").c_str());
        EXPECT_EQ(std::string(frame.m_CurrentFolder), last);
    }
    DrainQuit();
    {
        CBrowserFrame frame(temp_.Path().c_str());
        EXPECT_EQ(std::string(frame.m_CurrentFolder), temp_.Path());
    }
}

TEST_F(BrowserFrameTest, PlacementFromSettings) {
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

    ASSERT_TRUE(WriteProfileInt("PositionSize", "LumvexZoomed", 1, g_SettingsFile));
    CBrowserFrame zoomed("");
    EXPECT_TRUE(IsZoomed(zoomed.m_hWnd));
}

TEST_F(BrowserFrameTest, CloseSavesSettingsAndEndsTheLoop) {
    CBrowserFrame frame(temp_.Path().c_str());
    HWND hwnd = frame.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    SetWindowPos(hwnd, nullptr, 60, 70, 820, 640, SWP_NOZORDER);
    EXPECT_EQ(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(frame.m_hWnd, nullptr);
    EXPECT_EQ(g_MainWnd, nullptr);
    EXPECT_TRUE(DrainQuit());   // WM_QUIT is waiting for the message loop
    RECT r;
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
}

TEST_F(BrowserFrameTest, ExitCommandCloses) {
    CBrowserFrame frame("");
    HWND hwnd = frame.m_hWnd;
    SendMessageA(hwnd, WM_COMMAND, ID_EXIT, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(DrainQuit());
    EXPECT_NE(GetFileAttributesA(g_SettingsFile), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
