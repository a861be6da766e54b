// Shared set-up of the main window's tests: the framework started as the
// program starts it, the sample pictures copied into a fresh folder, message
// pumping, modal boxes answered from a driver thread, and screenshots kept in
// build/artifacts/browser/.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppGlobals.h"
#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "ImageObject.h"
#include "KroTreeCtrl.h"
#include "ModelStrings.h"
#include "Resources.h"
#include "Settings.h"
#include "TestTemp.h"
#include "UiTestSupport.h"
#include "Viewpane.h"
#include "kroFileIO.h"

class FrameEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        OleInitialize(nullptr);
        StartFramework();
        kroIOInit();
        ViewpaneInit();
        KroTreeCtrlInit();
        Kro0RegisterClass(&g_ImageClassDescriptor, 0);
        g_StringTable = LoadUiFile("Restring.wui");
        ASSERT_NE(g_StringTable, 0u) << GetUiLoadError();
        SetModelStringSource(GetResString);
    }
    void TearDown() override {
        Kro0Release(g_StringTable);
        g_StringTable = 0;
        KroTreeCtrlUninit();
        Kro0UnregisterClass(KRO_CLASS_IMAGE);
        kroIOUninit();
        StopFramework();
        OleUninitialize();
    }
};

namespace frametest {

// The sample pictures of the source tree.
inline std::string SamplesFolder() {
    std::string s = std::string("Z:") + LUMORA_SOURCE_DIR + "/samples";
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}
inline const std::vector<std::string>& SampleFiles() {
    static const std::vector<std::string> files = {"incandescent-portrait.k7r", "scene.jpg", "scene.tif",
                                                    "shade-14bit.k7r", "sunlight.k7r"};
    return files;
}
// Copies the samples into folder; false when one could not be copied.
inline bool CopySamples(const std::string& folder) {
    for (const std::string& f : SampleFiles())
        if (!CopyFileA((SamplesFolder() + "\\" + f).c_str(), (folder + "\\" + f).c_str(), FALSE)) return false;
    return true;
}

inline std::string Lower(std::string s) {
    CharLowerA(&s[0]);
    return s;
}

// The sample file names, lower case, sorted.
inline std::vector<std::string> SampleNames() {
    std::vector<std::string> s;
    for (const std::string& f : SampleFiles()) s.push_back(Lower(f));
    std::sort(s.begin(), s.end());
    return s;
}

// The names of the files (not folders) in folder, lower case, sorted.
inline std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Lower(fd.cFileName));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// Lower-case names of the files the main window's list shows, sorted.
inline std::vector<std::string> ListedNames(CBrowserFrame* frame) {
    std::vector<std::string> names;
    for (int i = 0; i < frame->GetItemCount(); ++i) {
        char path[MAX_PATH] = "";
        KROOBJ image = frame->GetItemImage(i);
        if (image && CImageObject::GetFilePath(image, path, sizeof path)) {
            std::string p = path;
            names.push_back(Lower(p.substr(p.find_last_of('\\') + 1)));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps messages until cond() holds; false after timeoutMs. WM_QUIT is noted in *quit.
inline bool PumpUntil(std::function<bool()> cond, int timeoutMs = 10000, bool* quit = nullptr) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                if (quit) *quit = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (cond()) return true;
        if (GetTickCount() - start > (DWORD)timeoutMs) return cond();
        Sleep(5);
    }
}

// Pumps for a while.
inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Runs `run` (which shows a modal box) here while `driver` acts on the window
// showing `form` from another thread. *found tells whether it came up.
inline void RunDriven(std::function<void()> run, const char* form, std::function<void(HWND)> driver,
                      bool* found = nullptr) {
    std::atomic<bool> seen(false), done(false);
    std::thread thread([&] {
        // Until the box comes, or run ended without one.
        for (int i = 0; i < 200 && !done; ++i) {
            HWND box = KroAutoWaitWindow(form, 50);
            if (!box) continue;
            seen = true;
            driver(box);
            break;
        }
    });
    run();
    done = true;
    thread.join();
    if (found) *found = seen;
}

inline std::string TextIn(HWND window, const char* name) {
    char text[1024] = "";
    KroAutoGetText(KroAutoFindInWindow(window, name), text, sizeof text);
    return text;
}

// The build folder (the program folder's parent).
inline std::string BuildFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    s = s.substr(0, s.find_last_of('\\'));
    return s.substr(0, s.find_last_of('\\'));
}

// A picture of the window in build/artifacts/<area>/<name>.png, taken after
// settleMs of redrawing (the screen is copied: the window goes on top for it).
inline bool SaveScreenshotIn(HWND window, const std::string& area, const std::string& name, int settleMs) {
    std::string folder = BuildFolder() + "\\artifacts";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\" + area;
    CreateDirectoryA(folder.c_str(), nullptr);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(settleMs);
    bool ok = KroAutoSaveScreenshot(window, (folder + "\\" + name + ".png").c_str()) == 1;
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return ok;
}

// A picture of the window in build/artifacts/browser/<name>.png.
inline bool SaveArtifact(HWND window, const std::string& name) {
    return SaveScreenshotIn(window, "browser", name, 200);
}

// Points the settings files into folder and places the main window at the
// screen's corner, 1000 x 700.
inline void UseSettingsIn(const TempFolder& folder) {
    lstrcpynA(g_SettingsFile, folder.File("Lumvex.ini").c_str(), MAX_PATH);
    lstrcpynA(g_CustomSettingsFile, folder.File("Setting.xml").c_str(), MAX_PATH);
    GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile);
    WriteProfileInt("PositionSize", "LumvexLeft", 0, g_SettingsFile);
    WriteProfileInt("PositionSize", "LumvexTop", 0, g_SettingsFile);
    WriteProfileInt("PositionSize", "LumvexWidth", 1000, g_SettingsFile);
    WriteProfileInt("PositionSize", "LumvexHeight", 700, g_SettingsFile);
}

// Pumps until the window lists every sample with its layers read; false
// after timeoutMs.
inline bool PumpUntilSamplesLoaded(CBrowserFrame* frame, int timeoutMs = 30000) {
    return PumpUntil([&] {
        if (!frame->IsFolderLoadComplete() || frame->GetItemCount() != (int)SampleFiles().size()) return false;
        for (int i = 0; i < frame->GetItemCount(); ++i)
            if (KroCall(frame->GetItemImage(i), KRO_IMAGE_GET_LAYER_COUNT) <= 0) return false;
        return true;
    }, timeoutMs);
}

// A control's rectangle in its form root's coordinates.
inline RECT RectInForm(KROOBJ control) {
    RECT r = {0, 0, 0, 0};
    KroSize size = {0, 0};
    KroCall(control, KRO_GET_SIZE, (intptr_t)&size);
    int x = 0, y = 0;
    for (KROOBJ c = control; c; c = (KROOBJ)KroCall(c, KRO_GET_PARENT)) {
        if (!KroCall(c, KRO_GET_PARENT)) break;
        KroPoint p = {0, 0};
        KroCall(c, KRO_GET_POSITION, (intptr_t)&p);
        x += p.X;
        y += p.Y;
    }
    SetRect(&r, x, y, x + size.Width, y + size.Height);
    return r;
}

}  // namespace frametest
