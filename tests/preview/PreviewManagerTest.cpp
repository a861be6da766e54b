// The preview-window manager with the main window on the sample pictures:
// opening windows up to the limit, reusing the current one, activation, the
// command queue's ticks, closing and quitting.
#include <gtest/gtest.h>
#include <string.h>
#include <memory>
#include <string>
#include <thread>

#include "BrowserFrame.h"
#include "BrowserMessages.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "PreviewMessages.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "PreviewTestSupport.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WarningDlg.h"

namespace {

using namespace frametest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

class PreviewManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopySamples(temp_.Path()));
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        lstrcpynA(g_CustomSettingsFile, temp_.File("Setting.xml").c_str(), MAX_PATH);
        GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile);
        Pump();
    }
    void TearDown() override {
        frame_.reset();
        Pump();
        g_SettingsFile[0] = 0;
    }
    // The main window on the samples, every thumbnail decoded.
    void Open(int limit) {
        ASSERT_TRUE(WriteProfileInt("Limit", "MaxReviewWindows", limit, g_SettingsFile));
        ASSERT_TRUE(WriteProfileInt("thumbInfo", "Sort_Style", 0, g_SettingsFile));
        frame_.reset(new CBrowserFrame(temp_.Path().c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        ASSERT_NE(frame_->GetManager(), nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            if (!frame_->IsFolderLoadComplete() || frame_->GetItemCount() != (int)SampleFiles().size()) return false;
            for (int i = 0; i < frame_->GetItemCount(); ++i)
                if (KroCall(frame_->GetItemImage(i), KRO_IMAGE_GET_LAYER_COUNT) <= 0) return false;
            return true;
        }, 30000)) << frame_->GetItemCount();
    }
    CPreviewWindowManager* Manager() { return frame_->GetManager(); }
    void Select(int index) {
        frame_->GetThumbList()->SelectAll(0);
        frame_->GetThumbList()->SetSelectionRange(index, index, 1);
    }
    std::string NameOf(int index) {
        char name[MAX_PATH] = "";
        frame_->GetThumbList()->GetItem(index)->GetName(name, sizeof name);
        return name;
    }
    // A preview's title: the program's preview title and the file name.
    static std::string TitleOf(const std::string& name) { return std::string(GetResString(196)) + " - " + name; }
    static std::string Title(CPreviewWindow* w) {
        char text[MAX_PATH] = "";
        GetWindowTextA(w->GetHwnd(), text, MAX_PATH);
        return text;
    }
    // Opens a new window (40002) for item index; answers whether the refusal box came.
    bool OpenNew(int index) {
        Select(index);
        bool refused = false;
        RunDriven([&] { SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_OPEN_PREVIEW_NEW, 0); }, "warning.wui",
                  [&](HWND box) { KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2")); }, &refused);
        return refused;
    }
    TempFolder temp_;
    std::unique_ptr<CBrowserFrame> frame_;
};

TEST_F(PreviewManagerTest, DoubleClickMessageOpensTheSelectionTitledWithItsName) {
    Open(6);
    Select(1);
    PostMessageA(frame_->m_hWnd, WM_OPEN_PREVIEW, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Manager()->GetWindowCount() == 1; }));
    CPreviewWindow* w = Manager()->GetWindow(0);
    EXPECT_EQ(Title(w), TitleOf(NameOf(1)));
    EXPECT_TRUE(IsWindowVisible(w->GetHwnd()));
    EXPECT_EQ(Manager()->GetActiveWindow(), w);
    EXPECT_EQ(w->GetListIndex(), 1);
    EXPECT_EQ(w->GetListCount(), (int)SampleFiles().size());
    char path[MAX_PATH];
    lstrcpynA(path, (temp_.Path() + "\\" + NameOf(1)).c_str(), MAX_PATH);
    EXPECT_STREQ(w->GetPath(), path);
    EXPECT_EQ(Manager()->CountWindowsOfPath(path), 1);
    EXPECT_TRUE(PumpUntil([&] { return Manager()->IsPathReady(path) == 1; }, 20000));
    SaveArtifact(w->GetHwnd(), "preview_window");
}

// A file named on the command line opens in a new preview window once its
// folder has loaded, and only once.
TEST_F(PreviewManagerTest, PendingFileOpensAfterTheFolderLoaded) {
    ASSERT_TRUE(WriteProfileInt("Limit", "MaxReviewWindows", 6, g_SettingsFile));
    frame_.reset(new CBrowserFrame(temp_.Path().c_str()));
    ASSERT_NE(frame_->m_hWnd, nullptr);
    std::string file = temp_.Path() + "\\sunlight.k7r";
    lstrcpynA(frame_->m_PendingFile, file.c_str(), MAX_PATH);
    EXPECT_EQ(Manager()->GetWindowCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Manager()->GetWindowCount() == 1; }, 30000));
    EXPECT_STREQ(Manager()->GetWindow(0)->GetPath(), file.c_str());
    EXPECT_EQ(Manager()->GetWindow(0)->IsRaw(), 1);
    EXPECT_EQ(frame_->m_PendingFile[0], 0);
    SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_REFRESH, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() != 0; }, 30000));
    PumpFor(100);
    EXPECT_EQ(Manager()->GetWindowCount(), 1);
}

// The limit is the most windows open at once: exactly that many open, the
// next is refused with the message, and the current window is reused.
TEST_F(PreviewManagerTest, OpensUpToTheLimitThenRefusesAndReuses) {
    Open(3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(OpenNew(i)) << i;
    EXPECT_EQ(Manager()->GetWindowCount(), 3);
    EXPECT_TRUE(OpenNew(3));
    EXPECT_EQ(Manager()->GetWindowCount(), 3);
    // 40001 at the limit shows the item in the current window.
    CPreviewWindow* current = Manager()->GetActiveWindow();
    ASSERT_NE(current, nullptr);
    Select(4);
    SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_OPEN_PREVIEW, 0);
    EXPECT_EQ(Manager()->GetWindowCount(), 3);
    EXPECT_EQ(Title(current), TitleOf(NameOf(4)));
    // A new window is placed 30 pixels below and right of the one it copies.
    CPreviewWindow* copy = Manager()->GetWindow(2);
    CPreviewWindow* next = nullptr;
    {
        CPreviewManagerLock lock(Manager());
        next = Manager()->CreatePreviewWindow(0, copy);
    }
    EXPECT_EQ(next, nullptr);   // still at the limit
}

TEST_F(PreviewManagerTest, LimitZeroOpensNothing) {
    Open(0);
    EXPECT_TRUE(OpenNew(0));
    EXPECT_EQ(Manager()->GetWindowCount(), 0);
    Select(0);
    bool refused = false;
    RunDriven([&] { SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_OPEN_PREVIEW, 0); }, "warning.wui",
              [&](HWND box) { KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2")); }, &refused);
    EXPECT_TRUE(refused);
    EXPECT_EQ(Manager()->GetWindowCount(), 0);
}

TEST_F(PreviewManagerTest, CascadedCopyAndActivationOfTheTopmost) {
    Open(6);
    CPreviewWindow* a = nullptr;
    CPreviewWindow* b = nullptr;
    {
        CPreviewManagerLock lock(Manager());
        a = Manager()->CreatePreviewWindow(0, nullptr);
        ASSERT_NE(a, nullptr);
        SetWindowPos(a->GetHwnd(), nullptr, 100, 120, 760, 540, SWP_NOZORDER);
        b = Manager()->CreatePreviewWindow(0, a);
        ASSERT_NE(b, nullptr);
    }
    RECT ra, rb;
    GetWindowRect(a->GetHwnd(), &ra);
    GetWindowRect(b->GetHwnd(), &rb);
    EXPECT_EQ(rb.left, ra.left + 30);
    EXPECT_EQ(rb.top, ra.top + 30);
    EXPECT_EQ(rb.right - rb.left, ra.right - ra.left);
    // Removing the active window activates the topmost other one.
    SetWindowPos(a->GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Manager()->Activate(b);
    Manager()->PostClose(b);
    Manager()->DrainCommand();
    EXPECT_EQ(Manager()->GetWindowCount(), 1);
    EXPECT_EQ(Manager()->GetActiveWindow(), a);
    Manager()->PostClose(a);
    Manager()->DrainCommand();
    EXPECT_EQ(Manager()->GetWindowCount(), 0);
    EXPECT_EQ(Manager()->GetActiveWindow(), nullptr);
}

// Quitting with three windows takes four ticks: three closes, then the quit,
// which saves both settings files and destroys the main window.
TEST_F(PreviewManagerTest, QuitClosesOneWindowPerTickThenSavesAndEnds) {
    Open(6);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(OpenNew(i));
    ASSERT_EQ(Manager()->GetWindowCount(), 3);
    DeleteFileA(g_CustomSettingsFile);
    SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_SORT_DATE, 0);
    HWND main = frame_->m_hWnd;
    // No message is pumped here: every tick is called by hand.
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(Manager()->Queue().GetCount(), 4);
    for (int tick = 1; tick <= 3; ++tick) {
        Manager()->DrainCommand();
        EXPECT_EQ(Manager()->GetWindowCount(), 3 - tick) << tick;
        EXPECT_TRUE(IsWindow(main)) << tick;
    }
    EXPECT_EQ(GetFileAttributesA(g_CustomSettingsFile), INVALID_FILE_ATTRIBUTES);
    Manager()->DrainCommand();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_NE(GetFileAttributesA(g_CustomSettingsFile), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadProfileInt("thumbInfo", "Sort_Style", -1, g_SettingsFile), 3);
    EXPECT_NE(ReadProfileInt("ReviewSize", "ReviewWidth", -1, g_SettingsFile), -1);
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) quit = true;
    EXPECT_TRUE(quit);
}

// Closing and quitting are never held back by a folder that is still loading.
TEST_F(PreviewManagerTest, CloseAndQuitRunWhileTheFolderLoads) {
    Open(6);
    EXPECT_FALSE(OpenNew(0));
    ASSERT_EQ(Manager()->GetWindowCount(), 1);
    SendMessageA(frame_->m_hWnd, WM_LOAD_STARTED, 0, 0);
    ASSERT_EQ(frame_->IsFolderLoadComplete(), 0);
    EXPECT_EQ(Manager()->IsPathReady(""), 0);
    HWND main = frame_->m_hWnd;
    SendMessageA(main, WM_CLOSE, 0, 0);
    Manager()->DrainCommand();
    EXPECT_EQ(Manager()->GetWindowCount(), 0);
    Manager()->DrainCommand();
    EXPECT_FALSE(IsWindow(main));
}

// Rotation waits for the folder; a rotation for a file shown in no window
// rotates the browser's item, once, by the merged angle.
TEST_F(PreviewManagerTest, RotationWaitsForTheFolderAndReachesTheItem) {
    Open(6);
    int index = frame_->FindItemByPath((temp_.Path() + "\\scene.tif").c_str());
    ASSERT_GE(index, 0);
    int w = frame_->GetThumbList()->GetItem(index)->GetImageWidth();
    int h = frame_->GetThumbList()->GetItem(index)->GetImageHeight();
    ASSERT_NE(w, h);
    std::string path = temp_.Path() + "\\scene.tif";
    SendMessageA(frame_->m_hWnd, WM_LOAD_STARTED, 0, 0);
    Manager()->QueueRotate(path.c_str(), 90);
    Manager()->DrainCommand();   // dropped: the folder is loading
    EXPECT_TRUE(Manager()->Queue().IsEmpty());
    EXPECT_EQ(frame_->GetThumbList()->GetItem(index)->GetImageWidth(), w);
    SendMessageA(frame_->m_hWnd, WM_FOLDER_LOADED, 0, 0);
    Manager()->QueueRotate(path.c_str(), 90);
    Manager()->QueueRotate(path.c_str(), 180);
    Manager()->DrainCommand();
    EXPECT_TRUE(Manager()->Queue().IsEmpty());
    index = frame_->FindItemByPath(path.c_str());
    EXPECT_EQ(frame_->GetThumbList()->GetItem(index)->GetImageWidth(), h);
    EXPECT_EQ(frame_->GetThumbList()->GetItem(index)->GetImageHeight(), w);
}

// A white-balance choice reaches every window of the file, and only those.
TEST_F(PreviewManagerTest, WhiteBalanceReachesTheWindowsOfTheFile) {
    Open(6);
    EXPECT_FALSE(OpenNew(0));
    EXPECT_FALSE(OpenNew(0));
    EXPECT_FALSE(OpenNew(2));
    ASSERT_EQ(Manager()->GetWindowCount(), 3);
    std::string path = Manager()->GetWindow(0)->GetPath();
    // Commands for a file whose windows are still loading are dropped: wait for them.
    ASSERT_TRUE(PumpUntil([&] { return Manager()->IsPathReady(path.c_str()) == 1 &&
                                       Manager()->IsPathReady(Manager()->GetWindow(2)->GetPath()) == 1; }, 20000));
    Manager()->QueueApplySetting(path.c_str(), 4);
    Manager()->QueueApplySetting(path.c_str(), 6);
    Manager()->DrainCommand();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Manager()->GetWindow(i)->GetCustomSettings().WhiteBalance, 6) << i;
        // The choice is a custom block of the white balance alone; the window keeps its mode.
        EXPECT_EQ(Manager()->GetWindow(i)->GetCustomSettings().Mode, ADJUST_CUSTOM) << i;
        EXPECT_EQ(Manager()->GetWindow(i)->GetCustomSettings().ChangeMask, (uint32_t)ADJUST_CHANGE_WHITE_BALANCE) << i;
    }
    EXPECT_EQ(Manager()->GetWindow(2)->GetCustomSettings().WhiteBalance, 0);
}

// A message box inside a command runs a loop that dispatches the 10 ms timer:
// the command in hand ends before the next one starts.
TEST_F(PreviewManagerTest, TickDoesNotReenterFromAModalLoopInsideACommand) {
    Open(6);
    EXPECT_FALSE(OpenNew(0));
    EXPECT_FALSE(OpenNew(1));
    ASSERT_EQ(Manager()->GetWindowCount(), 2);
    CPreviewWindow* first = Manager()->GetWindow(0);
    CPreviewWindow* second = Manager()->GetWindow(1);
    static WNDPROC original;
    static int secondCountDuringBox;
    static CPreviewWindowManager* manager;
    static bool boxShown;
    manager = Manager();
    secondCountDuringBox = -1;
    boxShown = false;
    // The first window asks something while it is being closed.
    original = (WNDPROC)SetWindowLongPtrA(first->GetHwnd(), GWLP_WNDPROC, (LONG_PTR)+[](HWND h, UINT m, WPARAM w,
                                                                                           LPARAM l) -> LRESULT {
        if (m == WM_DESTROY_PREVIEW) {
            std::thread closer([] {
                HWND box = KroAutoWaitWindow("warning.wui", 10000);
                boxShown = box != nullptr;
                Sleep(300);   // some thirty ticks
                if (box) KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
            });
            CWarningDlg box(h, 43, WARNING_LAYOUT_MESSAGE);
            box.SetMessage(1, "closing");
            box.RunModal();
            closer.join();
            secondCountDuringBox = manager->GetWindowCount();
        }
        return CallWindowProcA(original, h, m, w, l);
    });
    Manager()->PostClose(first);
    Manager()->PostClose(second);
    ASSERT_TRUE(PumpUntil([&] { return Manager()->GetWindowCount() == 0; }, 10000));
    EXPECT_TRUE(boxShown);
    // While the box was up the second close waited.
    EXPECT_EQ(secondCountDuringBox, 2);
}

}  // namespace
