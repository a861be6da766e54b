// Shared set-up of the preview window's tests: the framework started as the
// program starts it (with the tool buttons), the main window on a folder of
// pictures, and a preview opened on an item as the main window opens one.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "PreviewMessages.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "Toolpane.h"

class PreviewEnvironment : public FrameEnvironment {
public:
    void SetUp() override {
        FrameEnvironment::SetUp();
        ASSERT_EQ(ToolpaneInit(), 1);
    }
    void TearDown() override {
        ToolpaneUninit();
        FrameEnvironment::TearDown();
    }
};

namespace previewtest {

using namespace frametest;

// The main window on a folder; previews opened on its items.
class PreviewFixture : public ::testing::Test {
protected:
    void SetUp() override {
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
    std::string Folder() { return temp_.Path(); }
    std::string PathOf(const std::string& name) { return temp_.Path() + "\\" + name; }
    // The main window on the folder, every thumbnail decoded, sorted by name.
    void OpenFolder(int expected, int width = 900, int height = 700) {
        ASSERT_TRUE(WriteProfileInt("Limit", "MaxReviewWindows", 6, g_SettingsFile));
        ASSERT_TRUE(WriteProfileInt("thumbInfo", "Sort_Style", 0, g_SettingsFile));
        WriteProfileInt("ReviewSize", "ReviewLeft", 0, g_SettingsFile);
        WriteProfileInt("ReviewSize", "ReviewTop", 0, g_SettingsFile);
        WriteProfileInt("ReviewSize", "ReviewWidth", width, g_SettingsFile);
        WriteProfileInt("ReviewSize", "ReviewHeight", height, g_SettingsFile);
        frame_.reset(new CBrowserFrame(temp_.Path().c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        ASSERT_NE(frame_->GetManager(), nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            if (!frame_->IsFolderLoadComplete() || frame_->GetItemCount() != expected) return false;
            for (int i = 0; i < frame_->GetItemCount(); ++i)
                if (!frame_->GetItemImage(i)) return false;
            return true;
        }, 30000)) << frame_->GetItemCount();
    }
    CPreviewWindowManager* Manager() { return frame_->GetManager(); }
    int IndexOf(const std::string& name) { return frame_->FindItemByPath(PathOf(name).c_str()); }
    // Opens item index in a new preview window the way the main window does.
    CPreviewWindow* OpenPreview(int index) {
        CPreviewManagerLock lock(Manager());
        KROOBJ image = frame_->GetItemImage(index);
        if (!image) return nullptr;
        CPreviewWindow* w = Manager()->CreatePreviewWindow(CImageObject::IsRaw(image), nullptr);
        if (!w) return nullptr;
        Manager()->Activate(w);
        if (!w->SetImage(image, index)) return w;
        w->SetListPosition(index, frame_->GetItemCount());
        w->UpdateControls();
        w->StartLoad();
        w->ShowZoomPercent();
        return w;
    }
    // Pumps until the window's full result is in (view ready, not loading, no render running).
    static bool WaitReady(CPreviewWindow* w, int timeoutMs = 20000) {
        return PumpUntil([&] {
            return w->IsViewReady() && !w->IsLoading() && !w->GetRenderThreadHandle() && !w->GetLoadThread();
        }, timeoutMs);
    }
    // Like PumpUntil, but the condition is asked after every single message,
    // so a state that lasts one message is seen.
    static bool PumpEachUntil(std::function<bool()> cond, int timeoutMs) {
        DWORD start = GetTickCount();
        for (;;) {
            if (cond()) return true;
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message != WM_QUIT) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                continue;
            }
            if (GetTickCount() - start > (DWORD)timeoutMs) return cond();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
    }
    static std::string ImagePath(KROOBJ image) {
        char path[MAX_PATH] = "";
        if (image) CImageObject::GetFilePath(image, path, sizeof path);
        return path;
    }
    static KroSize ImageSize(KROOBJ image) {
        KroSize s = {0, 0};
        if (image) KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&s);
        return s;
    }
    static std::string Text(CPreviewWindow* w, const char* name) {
        char text[1024] = "";
        KroAutoGetText(KroAutoFind(w->GetForm(), name), text, sizeof text);
        return text;
    }
    static int Enabled(CPreviewWindow* w, const char* name) { return KroAutoIsEnabled(KroAutoFind(w->GetForm(), name)); }
    // A picture of the window in build/artifacts/preview/<name>.png.
    static bool KeepScreenshot(HWND window, const std::string& name) {
        return SaveScreenshotIn(window, "preview", name, 300);
    }
    // Closes the window through the manager's queue and waits until it is gone.
    bool ClosePreview(CPreviewWindow* w) {
        HWND hwnd = w->GetHwnd();
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return PumpUntil([&] { return !IsWindow(hwnd) && Manager()->GetWindowCount() == 0; }, 10000);
    }
    TempFolder temp_;
    std::unique_ptr<CBrowserFrame> frame_;
};

}  // namespace previewtest
