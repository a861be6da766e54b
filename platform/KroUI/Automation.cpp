// Test automation: find controls, act on them as a user would, read them back.
// Every call runs on the thread that owns the control or window.
#include "UiInternal.h"

#include <stdio.h>
#include <string.h>
#include <functional>

namespace kroui {
bool UserChooseItem(Control* c, int index);
int ItemIndexOfText(Control* c, const char* text);
bool UserScroll(Control* c, bool drag, int value);
int ScrollPosOf(Control* c, bool& ok);
}  // namespace kroui

using namespace kroui;

namespace {

struct Job {
    std::function<intptr_t()> Fn;
};

intptr_t RunJob(void* p) {
    Job* j = (Job*)p;
    return j->Fn();
}

intptr_t RunJobAndDelete(void* p) {
    Job* j = (Job*)p;
    intptr_t r = j->Fn();
    delete j;
    return r;
}

// Runs f on the control's thread; fail when the control is unknown.
intptr_t OnControlThread(KROOBJ obj, intptr_t fail, std::function<intptr_t(Control*)> f) {
    DWORD t = ControlThread(obj);
    if (!t) return fail;
    Job j;
    j.Fn = [obj, fail, &f]() -> intptr_t {
        Control* c = GetControl(obj);
        return c ? f(c) : fail;
    };
    if (t == GetCurrentThreadId()) return RunJob(&j);
    // a 0 result of the call itself means it did not run
    Job wrapped;
    intptr_t result = fail;
    bool ran = false;
    wrapped.Fn = [&]() -> intptr_t {
        result = j.Fn();
        ran = true;
        return 1;
    };
    RunOnThread(t, RunJob, &wrapped, false);
    return ran ? result : fail;
}

intptr_t OnWindowThread(HWND w, intptr_t fail, std::function<intptr_t()> f) {
    if (!w || !IsWindow(w)) return fail;
    DWORD t = GetWindowThreadProcessId(w, nullptr);
    if (t == GetCurrentThreadId()) return f();
    Job j;
    intptr_t result = fail;
    bool ran = false;
    j.Fn = [&]() -> intptr_t {
        result = f();
        ran = true;
        return 1;
    };
    RunOnThread(t, RunJob, &j, false);
    return ran ? result : fail;
}

bool IsKind(Control* c, uint32_t code) { return c && c->Kind && c->Kind->ClassCode == code; }

bool Clickable(Control* c) { return c->EffectiveVisible() && c->EffectiveEnabled(); }

BOOL CALLBACK CollectForms(HWND child, LPARAM lp) {
    KROOBJ root = CSurfaceManage::GetSurfaceManage()->GetFormRoot(child);
    if (root) ((std::vector<KROOBJ>*)lp)->push_back(root);
    return TRUE;
}

// Every form shown in w or its descendants, w's own first.
void FormsOfWindow(HWND w, std::vector<KROOBJ>& out) {
    if (KROOBJ r = CSurfaceManage::GetSurfaceManage()->GetFormRoot(w)) out.push_back(r);
    EnumChildWindows(w, CollectForms, (LPARAM)&out);
}

KROOBJ FormOfWindow(HWND w) {
    std::vector<KROOBJ> forms;
    FormsOfWindow(w, forms);
    return forms.empty() ? 0 : forms[0];
}

struct FindWin {
    const char* Name;
    HWND Found;
};

BOOL CALLBACK FindTopLevel(HWND w, LPARAM lp) {
    FindWin* f = (FindWin*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
    wchar_t title[512];
    int n = InternalGetWindowText(w, title, 512);
    if (n > 0) {
        char a[1024];
        WideCharToMultiByte(CP_ACP, 0, title, -1, a, sizeof a, nullptr, nullptr);
        if (strcmp(a, f->Name) == 0) {
            f->Found = w;
            return FALSE;
        }
    }
    if (SurfaceRegistryMatch(w, f->Name)) {
        f->Found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

extern "C" {

HWND KroAutoWaitWindow(const char* titleOrForm, int timeoutMs) {
    if (!titleOrForm) return nullptr;
    DWORD start = GetTickCount();
    for (;;) {
        FindWin f = {titleOrForm, nullptr};
        EnumWindows(FindTopLevel, (LPARAM)&f);
        if (f.Found) return f.Found;
        if ((int)(GetTickCount() - start) >= timeoutMs) return nullptr;
        Sleep(15);
    }
}

int KroAutoWaitWindowGone(HWND window, int timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (!IsWindow(window) || !IsWindowVisible(window)) return 1;
        if ((int)(GetTickCount() - start) >= timeoutMs) return 0;
        Sleep(15);
    }
}

KROOBJ KroAutoFindForm(HWND window) {
    return (KROOBJ)OnWindowThread(window, 0, [window]() -> intptr_t { return (intptr_t)FormOfWindow(window); });
}

KROOBJ KroAutoFind(KROOBJ root, const char* name) {
    if (!name) return 0;
    std::string n = name;
    return (KROOBJ)OnControlThread(root, 0, [n](Control* c) -> intptr_t {
        if (EqualNoCase(c->Name, n.c_str())) return (intptr_t)c->Self;
        Control* k = c->FindDescendant(n.c_str(), true);
        return k ? (intptr_t)k->Self : 0;
    });
}

KROOBJ KroAutoFindInWindow(HWND window, const char* name) {
    if (!name) return 0;
    std::string n = name;
    return (KROOBJ)OnWindowThread(window, 0, [window, n]() -> intptr_t {
        std::vector<KROOBJ> forms;
        FormsOfWindow(window, forms);
        for (KROOBJ r : forms) {
            Control* c = GetControl(r);
            if (!c) continue;
            if (EqualNoCase(c->Name, n.c_str())) return (intptr_t)r;
            if (Control* k = c->FindDescendant(n.c_str(), true)) return (intptr_t)k->Self;
        }
        return 0;
    });
}

int KroAutoClick(KROOBJ control) {
    return (int)OnControlThread(control, 0, [](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        c->UserClick();
        return 1;
    });
}

int KroAutoPostClick(KROOBJ control) {
    DWORD t = ControlThread(control);
    if (!t) return 0;
    Job* j = new Job;
    j->Fn = [control]() -> intptr_t {
        Control* c = GetControl(control);
        if (!c || !Clickable(c)) return 0;
        c->UserClick();
        return 1;
    };
    if (RunOnThread(t, RunJobAndDelete, j, true)) return 1;
    delete j;
    return 0;
}

int KroAutoGetText(KROOBJ control, char* buf, int size) {
    if (buf && size > 0) buf[0] = 0;
    std::string out;
    int r = (int)OnControlThread(control, -1, [&out](Control* c) -> intptr_t {
        out = c->GetText();
        return 1;
    });
    if (r < 0) return -1;
    return CopyOut(out, buf, size);
}

int KroAutoIsVisible(KROOBJ control) {
    return (int)OnControlThread(control, -1, [](Control* c) -> intptr_t { return c->EffectiveVisible() ? 1 : 0; });
}

int KroAutoIsEnabled(KROOBJ control) {
    return (int)OnControlThread(control, -1, [](Control* c) -> intptr_t { return c->EffectiveEnabled() ? 1 : 0; });
}

int KroAutoSetEditText(KROOBJ control, const char* text) {
    std::string t = text ? text : "";
    return (int)OnControlThread(control, 0, [t](Control* c) -> intptr_t {
        if (IsKind(c, KRO_CLASS_UI_COMBO)) c = c->FindDescendant("cedt", false);
        if (!IsKind(c, KRO_CLASS_UI_EDIT) || !Clickable(c)) return 0;
        if (c->Wnd && (GetWindowLongA(c->Wnd, GWL_STYLE) & ES_READONLY)) return 0;  // no typing there
        c->SetText(t);
        return 1;
    });
}

int KroAutoChooseItem(KROOBJ control, int index) {
    return (int)OnControlThread(control, 0, [index](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return UserChooseItem(c, index) ? 1 : 0;
    });
}

int KroAutoChooseItemText(KROOBJ control, const char* text) {
    if (!text) return 0;
    std::string t = text;
    return (int)OnControlThread(control, 0, [t](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        int i = ItemIndexOfText(c, t.c_str());
        return i >= 0 && UserChooseItem(c, i) ? 1 : 0;
    });
}

int KroAutoSetCheck(KROOBJ control, int checked) {
    return (int)OnControlThread(control, 0, [checked](Control* c) -> intptr_t {
        bool radio = IsKind(c, KRO_CLASS_UI_RADIO);
        if (!radio && !IsKind(c, KRO_CLASS_UI_CHECK)) return 0;
        if (radio && !checked) return 0;
        if (!Clickable(c)) return 0;
        bool cur = c->Op(KRO_OP_GROUP(KRO_GET_CHECK), KRO_OP_INDEX(KRO_GET_CHECK), 0, 0) != 0;
        if (cur != (checked != 0)) c->UserClick();
        return 1;
    });
}

int KroAutoGetCheck(KROOBJ control) {
    return (int)OnControlThread(control, -1, [](Control* c) -> intptr_t {
        if (!IsKind(c, KRO_CLASS_UI_RADIO) && !IsKind(c, KRO_CLASS_UI_CHECK)) return -1;
        return c->Op(KRO_OP_GROUP(KRO_GET_CHECK), KRO_OP_INDEX(KRO_GET_CHECK), 0, 0) ? 1 : 0;
    });
}

int KroAutoScrollTo(KROOBJ control, int pos) {
    return (int)OnControlThread(control, 0, [pos](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return UserScroll(c, true, pos) ? 1 : 0;
    });
}

int KroAutoScrollStep(KROOBJ control, int lines) {
    return (int)OnControlThread(control, 0, [lines](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return UserScroll(c, false, lines) ? 1 : 0;
    });
}

int KroAutoGetScrollPos(KROOBJ control) {
    return (int)OnControlThread(control, INT32_MIN, [](Control* c) -> intptr_t {
        bool ok;
        int p = ScrollPosOf(c, ok);
        return ok ? p : INT32_MIN;
    });
}

int KroAutoGetSelection(KROOBJ control) {
    return (int)OnControlThread(control, -2, [](Control* c) -> intptr_t {
        if (!IsKind(c, KRO_CLASS_UI_LIST) && !IsKind(c, KRO_CLASS_UI_COMBO)) return -2;
        return c->Op(KRO_OP_GROUP(KRO_LIST_GET_SELECTION), KRO_OP_INDEX(KRO_LIST_GET_SELECTION), 0, 0);
    });
}

int KroAutoFocus(KROOBJ control) {
    return (int)OnControlThread(control, 0, [](Control* c) -> intptr_t {
        return Kro0SetGValue(KRO_GVALUE_FOCUS, c->Self);
    });
}

intptr_t KroAutoRunOnWindowThread(HWND window, intptr_t (*fn)(void*), void* arg) {
    if (!fn) return 0;
    return OnWindowThread(window, 0, [fn, arg]() -> intptr_t { return fn(arg); });
}

int KroAutoSaveScreenshot(HWND window, const char* bmpPath) {
    if (!window || !IsWindow(window) || !bmpPath) return 0;
    RECT r;
    if (!GetWindowRect(window, &r)) return 0;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return 0;
    HDC wdc = GetWindowDC(window);
    if (!wdc) return 0;
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    int ok = 0;
    if (bmp && bits) {
        HDC mem = CreateCompatibleDC(wdc);
        HGDIOBJ old = SelectObject(mem, bmp);
        BOOL drawn = BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
        if (!drawn) drawn = PrintWindow(window, mem, 0);
        GdiFlush();
        SelectObject(mem, old);
        DeleteDC(mem);
        if (drawn) {
            DWORD stride = ((DWORD)w * 3 + 3) & ~3u;
            DWORD imageBytes = stride * (DWORD)h;
            BITMAPFILEHEADER fh;
            memset(&fh, 0, sizeof fh);
            fh.bfType = 0x4D42;
            fh.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
            fh.bfSize = fh.bfOffBits + imageBytes;
            bi.bmiHeader.biSizeImage = imageBytes;
            HANDLE f = CreateFileA(bmpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (f != INVALID_HANDLE_VALUE) {
                DWORD n1 = 0, n2 = 0, n3 = 0;
                BOOL w1 = WriteFile(f, &fh, sizeof fh, &n1, nullptr);
                BOOL w2 = WriteFile(f, &bi.bmiHeader, sizeof(BITMAPINFOHEADER), &n2, nullptr);
                BOOL w3 = WriteFile(f, bits, imageBytes, &n3, nullptr);
                CloseHandle(f);
                ok = w1 && w2 && w3 && n3 == imageBytes ? 1 : 0;
                if (!ok) DeleteFileA(bmpPath);
            }
        }
    }
    if (bmp) DeleteObject(bmp);
    ReleaseDC(window, wdc);
    return ok;
}

}  // extern "C"
