// Shared set-up of the common dialogs' tests: the framework, the tree
// control and OLE started once per program with the program's own string
// table; dialogs run on the test's main thread while a driver thread acts
// on them through the automation interface; screenshots kept in
// build/artifacts/dialogs/.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../UiTestSupport.h"
#include "KroTreeCtrl.h"
#include "Resources.h"

class DialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        OleInitialize(nullptr);
        StartFramework();
        KroTreeCtrlInit();
        g_StringTable = LoadUiFile("Restring.wui");
        ASSERT_NE(g_StringTable, 0u) << GetUiLoadError();
    }
    void TearDown() override {
        Kro0Release(g_StringTable);
        g_StringTable = 0;
        KroTreeCtrlUninit();
        StopFramework();
        OleUninitialize();
    }
};

// The program folder's parent: the build folder.
inline std::string BuildFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    s = s.substr(0, s.find_last_of('\\'));   // bin
    return s.substr(0, s.find_last_of('\\'));
}

// Writes a picture of the window into build/artifacts/dialogs/<name>.bmp.
inline bool SaveArtifact(HWND window, const std::string& name) {
    std::string folder = BuildFolder() + "\\artifacts";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\dialogs";
    CreateDirectoryA(folder.c_str(), nullptr);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(150);
    return KroAutoSaveScreenshot(window, (folder + "\\" + name + ".bmp").c_str()) == 1;
}

inline BOOL CALLBACK CollectDialogsProc(HWND w, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && strcmp(cls, "#32770") == 0)
        ((std::vector<HWND>*)lp)->push_back(w);
    return TRUE;
}
// Closes the dialogs of the process still up that can be closed (the
// innermost of nested ones: the others are disabled under it).
inline void CloseStrayDialogs() {
    std::vector<HWND> dialogs;
    EnumWindows(CollectDialogsProc, (LPARAM)&dialogs);
    for (HWND w : dialogs)
        if (IsWindowEnabled(w)) PostMessageA(w, WM_CLOSE, 0, 0);
}

// Runs `run` (which shows a dialog modally) on this thread while `driver`
// acts on the dialog from another thread once a window showing `form` is up.
// A dialog the driver leaves open is closed. Returns run's result; *found
// tells whether the dialog appeared.
inline intptr_t RunDriven(std::function<intptr_t()> run, const char* form, std::function<void(HWND)> driver,
                          bool* found = nullptr) {
    std::atomic<bool> seen(false);
    std::thread thread([&] {
        HWND dialog = KroAutoWaitWindow(form, 10000);
        seen = dialog != nullptr;
        if (dialog) driver(dialog);
        for (int i = 0; i < 400 && dialog && IsWindow(dialog) && IsWindowVisible(dialog); ++i) {
            if (i > 40 && i % 4 == 0) CloseStrayDialogs();
            Sleep(25);
        }
    });
    intptr_t result = run();
    thread.join();
    if (found) *found = seen;
    return result;
}

// Waits until cond() holds (polling); false after timeoutMs.
inline bool WaitFor(std::function<bool()> cond, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (cond()) return true;
        Sleep(20);
    }
    return cond();
}

// The same on the GUI thread itself: pumps messages while waiting.
inline bool PumpUntil(std::function<bool()> cond, int timeoutMs = 5000) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (cond()) return true;
        if (GetTickCount() - start > (DWORD)timeoutMs) return false;
        Sleep(10);
    }
}

inline std::string TextOf(HWND dialog, const char* name) {
    std::vector<char> buf(65536, '\0');
    KROOBJ c = KroAutoFindInWindow(dialog, name);
    if (!c || KroAutoGetText(c, buf.data(), (int)buf.size()) < 0) return "<none>";
    return buf.data();
}

inline int VisibleIn(HWND dialog, const char* name) {
    KROOBJ c = KroAutoFindInWindow(dialog, name);
    return c ? KroAutoIsVisible(c) : -1;
}

// Whether the user sees the control: its own window is on the screen
// (windowed controls), or the engine shows it (windowless ones).
inline int SeenIn(HWND dialog, const char* name) {
    KROOBJ c = KroAutoFindInWindow(dialog, name);
    if (!c) return -1;
    HWND w = (HWND)KroAutoRunOnWindowThread(
        dialog, [](void* p) -> intptr_t { return KroCall((KROOBJ)p, KRO_GET_HWND); }, (void*)c);
    if (w) return IsWindowVisible(w) ? 1 : 0;
    return KroAutoIsVisible(c);
}

inline int EnabledIn(HWND dialog, const char* name) {
    KROOBJ c = KroAutoFindInWindow(dialog, name);
    return c ? KroAutoIsEnabled(c) : -1;
}

inline int ClickIn(HWND dialog, const char* name) {
    KROOBJ c = KroAutoFindInWindow(dialog, name);
    return c ? KroAutoClick(c) : 0;
}

inline int PostClickIn(HWND dialog, const char* name) {
    KROOBJ c = KroAutoFindInWindow(dialog, name);
    return c ? KroAutoPostClick(c) : 0;
}

// Runs fn on the window's thread.
inline intptr_t OnGuiThread(HWND window, std::function<intptr_t()> fn) {
    struct Box {
        std::function<intptr_t()>* F;
    } box = {&fn};
    return KroAutoRunOnWindowThread(
        window, [](void* p) -> intptr_t { return (*((Box*)p)->F)(); }, &box);
}

// A control's rectangle in the form's surface (the dialog's client area), or
// an empty one at -1 when the form has no such control. GUI thread.
inline RECT SurfaceRectOf(KROOBJ c) {
    RECT r = {-1, -1, -1, -1};
    if (!c) return r;
    KroSize size = {0, 0};
    KroCall(c, KRO_GET_SIZE, (intptr_t)&size);
    r.left = r.top = 0;
    for (KROOBJ p = c; p; p = (KROOBJ)KroCall(p, KRO_GET_PARENT)) {
        KroPoint at = {0, 0};
        KroCall(p, KRO_GET_POSITION, (intptr_t)&at);
        r.left += at.X;
        r.top += at.Y;
    }
    r.right = r.left + size.Width;
    r.bottom = r.top + size.Height;
    return r;
}

// How a dialog fits what its form shows: its client area against the form's
// preferred size for the controls shown, the room below the lowest control
// `last` (the buttons), and the room between the lowest of the shown controls
// `above` and the top of `last`.
struct FormFit {
    int ClientW = -1, ClientH = -1;
    int FormW = -1, FormH = -1;
    int Below = -1;
    int Gap = -1;
};
inline std::ostream& operator<<(std::ostream& os, const FormFit& f) {
    return os << "client " << f.ClientW << "x" << f.ClientH << ", form " << f.FormW << "x" << f.FormH << ", below "
              << f.Below << ", gap " << f.Gap;
}
inline FormFit FitOf(HWND dialog, const char* last, std::vector<const char*> above = {}) {
    FormFit fit;
    OnGuiThread(dialog, [&]() -> intptr_t {
        RECT client;
        GetClientRect(dialog, &client);
        fit.ClientW = client.right;
        fit.ClientH = client.bottom;
        KROOBJ root = CSurfaceManage::GetSurfaceManage()->GetFormRoot(dialog);
        if (!root) return 0;
        KroSize pref = {0, 0};
        KroCall(root, KRO_GET_PREFERRED_SIZE, (intptr_t)&pref);
        fit.FormW = pref.Width;
        fit.FormH = pref.Height;
        RECT lowest = SurfaceRectOf(KroAutoFindInWindow(dialog, last));
        if (lowest.bottom < 0) return 0;
        fit.Below = client.bottom - lowest.bottom;
        int bottom = -1;
        for (const char* name : above) {
            KROOBJ c = KroAutoFindInWindow(dialog, name);
            if (!c || !KroCall(c, KRO_IS_VISIBLE)) continue;
            bottom = std::max(bottom, (int)SurfaceRectOf(c).bottom);
        }
        if (bottom >= 0) fit.Gap = lowest.top - bottom;
        return 0;
    });
    return fit;
}
// The margins of the program's forms, the room between a dialog's text and
// its buttons included, are at most this many pixels.
const int kFormMargin = 16;
// A dialog sized to its content: nothing laid out beyond what the form shows,
// and no empty band below the buttons or between the text and the buttons.
inline void ExpectSnug(const FormFit& fit, const std::string& what) {
    EXPECT_EQ(fit.ClientW, fit.FormW) << what << ": " << fit;
    EXPECT_EQ(fit.ClientH, fit.FormH) << what << ": " << fit;
    EXPECT_GE(fit.Below, 8) << what << ": " << fit;
    EXPECT_LE(fit.Below, kFormMargin) << what << ": " << fit;
    if (fit.Gap != -1) {
        EXPECT_GE(fit.Gap, 4) << what << ": " << fit;
        EXPECT_LE(fit.Gap, kFormMargin) << what << ": " << fit;
    }
}

// The leftmost column of the dialog's client area, inside the control
// `name`, where the control's text is drawn (a pixel much darker than the
// form's background); -1 when nothing is drawn there.
inline int InkLeftIn(HWND dialog, const char* name) {
    return (int)OnGuiThread(dialog, [&]() -> intptr_t {
        RECT r = SurfaceRectOf(KroAutoFindInWindow(dialog, name));
        HWND surface = FindWindowExA(dialog, nullptr, "KroSurface", nullptr);
        if (r.left < 0 || !surface) return -1;
        RedrawWindow(surface, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        HDC dc = GetDC(surface);
        int found = -1;
        for (int x = r.left; x < r.right && found < 0; ++x)
            for (int y = r.top; y < r.bottom; ++y) {
                COLORREF c = GetPixel(dc, x, y);
                if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 110) {
                    found = x;
                    break;
                }
            }
        ReleaseDC(surface, dc);
        return found;
    });
}

// Hides a form of the UI folder for the life of the object.
class HiddenForm {
public:
    explicit HiddenForm(const char* name) : path_(UiFolder() + name) {
        moved_ = MoveFileA(path_.c_str(), (path_ + ".hidden").c_str()) != 0;
    }
    ~HiddenForm() {
        if (moved_) MoveFileA((path_ + ".hidden").c_str(), path_.c_str());
    }
    bool Moved() const { return moved_; }

private:
    std::string path_;
    bool moved_;
};

// Top-level windows of the test: two enabled and one disabled, to see that
// a dialog disables them and gives back exactly their states.
class OwnerWindows {
public:
    OwnerWindows() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LumoraDialogsTestOwner";
        RegisterClassA(&wc);
        for (int i = 0; i < 3; ++i) {
            char title[32];
            snprintf(title, sizeof title, "dialogs test owner %d", i);
            w[i] = CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40 + 50 * i,
                                   40 + 30 * i, 320, 200, nullptr, nullptr, wc.hInstance, nullptr);
        }
        EnableWindow(w[2], FALSE);
    }
    ~OwnerWindows() {
        for (HWND h : w)
            if (h) DestroyWindow(h);
    }
    // States as at the start: 0 and 1 enabled, 2 disabled.
    bool AsAtStart() const {
        return IsWindowEnabled(w[0]) && IsWindowEnabled(w[1]) && !IsWindowEnabled(w[2]);
    }
    bool AllDisabled() const { return !IsWindowEnabled(w[0]) && !IsWindowEnabled(w[1]) && !IsWindowEnabled(w[2]); }
    HWND Main() const { return w[0]; }

    // Names the owner reports as used (WM_QUERY_NAME_EXISTS), and the names it was asked.
    static std::vector<std::string>& Taken() {
        static std::vector<std::string> v;
        return v;
    }
    static std::vector<std::string>& Asked() {
        static std::vector<std::string> v;
        return v;
    }
    // Messages the owner received (message, wParam, lParam text).
    struct Seen {
        UINT Msg;
        WPARAM W;
        std::string Text;
    };
    static std::vector<Seen>& Received() {
        static std::vector<Seen> v;
        return v;
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_USER + 1024) {
            std::string name = wp ? (const char*)wp : "";
            Asked().push_back(name);
            for (const std::string& t : Taken())
                if (lstrcmpiA(t.c_str(), name.c_str()) == 0) return 1;
            return 0;
        }
        if (m == WM_SIZE) {
            // A window showing a form lays it out at its new size, as the
            // program's windows do (the dialogs in CDialogBase::OnSize).
            if (KROOBJ root = CSurfaceManage::GetSurfaceManage()->GetFormRoot(h)) {
                KroSize size = {LOWORD(lp), HIWORD(lp)};
                KroCall(root, KRO_SET_SIZE, (intptr_t)&size);
                KroCall(root, KRO_RELAYOUT);
            }
            return 0;
        }
        if (m == WM_USER + 1000 || m == WM_USER + 1016 || m == WM_USER + 1026) {
            const char* text = m == WM_USER + 1000 ? (const char*)lp : m == WM_USER + 1016 ? (const char*)lp : "";
            Received().push_back({m, wp, text ? text : ""});
            return 0;
        }
        return DefWindowProcA(h, m, wp, lp);
    }
    HWND w[3] = {};
};
