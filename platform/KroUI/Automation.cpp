// Test automation: find controls, act on them as a user would, read them back.
// Every call runs on the thread that owns the control or window.
#include "UiInternal.h"
#include "Album.h"

#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <functional>

namespace kroui {
bool UserChooseItem(Control* c, int index);
int ItemIndexOfText(Control* c, const char* text);
bool UserScroll(Control* c, bool drag, int value);
bool UserTrack(Control* c, int value, bool release);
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


// The window's picture as it is on the screen (24-bit, bottom-up rows).
bool CaptureWindow(HWND window, std::vector<unsigned char>& bgr, int& w, int& h) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    w = r.right - r.left;
    h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC wdc = GetWindowDC(window);
    if (!wdc) return false;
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
    bool ok = false;
    if (bmp && bits) {
        HDC mem = CreateCompatibleDC(wdc);
        HGDIOBJ old = SelectObject(mem, bmp);
        BOOL drawn = BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
        if (!drawn) drawn = PrintWindow(window, mem, 0);
        GdiFlush();
        SelectObject(mem, old);
        DeleteDC(mem);
        if (drawn) {
            size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
            bgr.assign((unsigned char*)bits, (unsigned char*)bits + stride * (size_t)h);
            ok = true;
        }
    }
    if (bmp) DeleteObject(bmp);
    ReleaseDC(window, wdc);
    return ok;
}

bool WriteAll(const std::string& path, const std::vector<unsigned char>& data) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    BOOL ok = WriteFile(f, data.data(), (DWORD)data.size(), &n, nullptr);
    CloseHandle(f);
    if (!ok || n != data.size()) {
        DeleteFileA(path.c_str());
        return false;
    }
    return true;
}

bool WriteBmp(const std::string& path, const std::vector<unsigned char>& bgr, int w, int h) {
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    memset(&fh, 0, sizeof fh);
    memset(&ih, 0, sizeof ih);
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = (DWORD)bgr.size();
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + (DWORD)bgr.size();
    std::vector<unsigned char> out((const unsigned char*)&fh, (const unsigned char*)&fh + sizeof fh);
    out.insert(out.end(), (const unsigned char*)&ih, (const unsigned char*)&ih + sizeof ih);
    out.insert(out.end(), bgr.begin(), bgr.end());
    return WriteAll(path, out);
}

uint32_t Crc32(const unsigned char* p, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBE(std::vector<unsigned char>& v, uint32_t x) {
    v.push_back((unsigned char)(x >> 24));
    v.push_back((unsigned char)(x >> 16));
    v.push_back((unsigned char)(x >> 8));
    v.push_back((unsigned char)x);
}

void PngChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    PutBE(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBE(out, Crc32(out.data() + start, out.size() - start));
}

// An RGB PNG; the image data is a zlib stream of stored (uncompressed) blocks.
bool WritePng(const std::string& path, const std::vector<unsigned char>& bgr, int w, int h) {
    size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    std::vector<unsigned char> raw;
    raw.reserve(((size_t)w * 3 + 1) * (size_t)h);
    for (int y = 0; y < h; y++) {
        const unsigned char* row = bgr.data() + stride * (size_t)(h - 1 - y);
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; x++) {
            raw.push_back(row[x * 3 + 2]);
            raw.push_back(row[x * 3 + 1]);
            raw.push_back(row[x * 3 + 0]);
        }
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back((unsigned char)(n & 0xFF));
        z.push_back((unsigned char)(n >> 8));
        z.push_back((unsigned char)(~n & 0xFF));
        z.push_back((unsigned char)((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + (ptrdiff_t)pos, raw.begin() + (ptrdiff_t)(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t s1 = 1, s2 = 0;  // Adler-32
    for (unsigned char c : raw) {
        s1 = (s1 + c) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    PutBE(z, (s2 << 16) | s1);
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<unsigned char> ihdr;
    PutBE(ihdr, (uint32_t)w);
    PutBE(ihdr, (uint32_t)h);
    ihdr.push_back(8);  // bits per sample
    ihdr.push_back(2);  // RGB
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    PngChunk(out, "IHDR", ihdr);
    PngChunk(out, "IDAT", z);
    PngChunk(out, "IEND", std::vector<unsigned char>());
    return WriteAll(path, out);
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

int KroAutoScrollTrack(KROOBJ control, int pos, int release) {
    return (int)OnControlThread(control, 0, [pos, release](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return UserTrack(c, pos, release != 0) ? 1 : 0;
    });
}

int KroAutoGetControlPicture(KROOBJ control, unsigned char* rgb, int size, int* width, int* height) {
    std::vector<unsigned char> bgr;  // bottom-up rows, 4-byte aligned
    int w = 0, h = 0;
    int got = (int)OnControlThread(control, 0, [&](Control* c) -> intptr_t {
        if (!c->EffectiveVisible()) return 0;
        HWND wnd = c->Wnd ? c->Wnd : c->DrawWindow();
        if (!wnd || !IsWindowVisible(wnd)) return 0;
        RECT r;
        if (c->Wnd) GetClientRect(wnd, &r);
        else r = c->SurfaceRect();
        // Everything pending is painted first, as the user would see it.
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        GdiFlush();
        w = r.right - r.left;
        h = r.bottom - r.top;
        if (w <= 0 || h <= 0) return 0;
        HDC wdc = GetDC(wnd);
        if (!wdc) return 0;
        BITMAPINFO bi;
        memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool ok = false;
        if (bmp && bits) {
            HDC mem = CreateCompatibleDC(wdc);
            HGDIOBJ old = SelectObject(mem, bmp);
            ok = BitBlt(mem, 0, 0, w, h, wdc, r.left, r.top, SRCCOPY) != 0;
            GdiFlush();
            SelectObject(mem, old);
            DeleteDC(mem);
            if (ok) {
                size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
                bgr.assign((unsigned char*)bits, (unsigned char*)bits + stride * (size_t)h);
            }
        }
        if (bmp) DeleteObject(bmp);
        ReleaseDC(wnd, wdc);
        return ok ? 1 : 0;
    });
    if (!got) return 0;
    if (width) *width = w;
    if (height) *height = h;
    if (!rgb) return 1;
    if (size < w * h * 3) return 0;
    size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    for (int y = 0; y < h; y++) {
        const unsigned char* row = bgr.data() + stride * (size_t)(h - 1 - y);
        unsigned char* out = rgb + (size_t)y * (size_t)w * 3;
        for (int x = 0; x < w; x++) {
            out[x * 3 + 0] = row[x * 3 + 2];
            out[x * 3 + 1] = row[x * 3 + 1];
            out[x * 3 + 2] = row[x * 3 + 0];
        }
    }
    return 1;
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

int KroAutoSaveScreenshot(HWND window, const char* path) {
    if (!window || !IsWindow(window) || !path) return 0;
    std::string file = path;
    std::vector<unsigned char> bgr;  // bottom-up rows, 4-byte aligned
    int w = 0, h = 0;
    // Drawn on the window's own thread, after everything pending was painted.
    int got = (int)OnWindowThread(window, 0, [&]() -> intptr_t {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        GdiFlush();
        return CaptureWindow(window, bgr, w, h) ? 1 : 0;
    });
    if (!got) return 0;
    bool png = file.size() > 4 && lstrcmpiA(file.c_str() + file.size() - 4, ".png") == 0;
    return (png ? WritePng(file, bgr, w, h) : WriteBmp(file, bgr, w, h)) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Album

int KroAutoAlbumCount(KROOBJ album) {
    return (int)OnControlThread(album, -1, [](Control* c) -> intptr_t { return AlbumAccess::Count(c); });
}

int KroAutoAlbumFirstVisible(KROOBJ album) {
    return (int)OnControlThread(album, -1, [](Control* c) -> intptr_t {
        return AlbumAccess::IsAlbum(c) ? AlbumAccess::FirstVisible(c) : -1;
    });
}

int KroAutoAlbumVisibleCount(KROOBJ album) {
    return (int)OnControlThread(album, -1, [](Control* c) -> intptr_t { return AlbumAccess::VisibleCount(c); });
}

int KroAutoAlbumScrollPos(KROOBJ album) {
    return (int)OnControlThread(album, -1, [](Control* c) -> intptr_t { return AlbumAccess::ScrollPos(c); });
}

int KroAutoAlbumScrollToItem(KROOBJ album, int index) {
    return (int)OnControlThread(album, 0, [index](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return AlbumAccess::ScrollToIndex(c, index) ? 1 : 0;
    });
}

int KroAutoAlbumScrollPages(KROOBJ album, int pages) {
    return (int)OnControlThread(album, 0, [pages](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return AlbumAccess::ScrollPages(c, pages) ? 1 : 0;
    });
}

int KroAutoAlbumGetSelection(KROOBJ album, int* out, int max) {
    std::vector<int> sel;
    int r = (int)OnControlThread(album, -1, [&sel](Control* c) -> intptr_t {
        if (!AlbumAccess::IsAlbum(c)) return -1;
        sel = AlbumAccess::Selection(c);
        return 1;
    });
    if (r < 0) return -1;
    for (int i = 0; out && i < max && i < (int)sel.size(); i++) out[i] = sel[(size_t)i];
    return (int)sel.size();
}

namespace {
Control* SlotControl(Control* album, int index, const std::string& name) {
    Control* slot = AlbumAccess::SlotOf(album, index);
    if (!slot) return nullptr;
    return slot->FindDescendant(name.c_str(), true);
}
}  // namespace

int KroAutoAlbumItemText(KROOBJ album, int index, const char* name, char* buf, int size) {
    if (buf && size > 0) buf[0] = 0;
    if (!name) return -1;
    std::string n = name, out;
    int r = (int)OnControlThread(album, -1, [&](Control* c) -> intptr_t {
        Control* k = SlotControl(c, index, n);
        if (!k) return -1;
        out = k->GetText();
        return 1;
    });
    if (r < 0) return -1;
    return CopyOut(out, buf, size);
}

int KroAutoAlbumItemShown(KROOBJ album, int index, const char* name) {
    if (!name) return -1;
    std::string n = name;
    return (int)OnControlThread(album, -1, [&](Control* c) -> intptr_t {
        Control* k = SlotControl(c, index, n);
        return k ? (k->EffectiveVisible() ? 1 : 0) : -1;
    });
}

int KroAutoAlbumDescribe(KROOBJ album, const char* names, char* buf, int size) {
    if (buf && size > 0) buf[0] = 0;
    std::vector<std::string> list;
    for (const char* p = names ? names : ""; *p;) {
        const char* bar = strchr(p, '|');
        std::string one = bar ? std::string(p, (size_t)(bar - p)) : std::string(p);
        if (!one.empty()) list.push_back(one);
        if (!bar) break;
        p = bar + 1;
    }
    std::string out;
    int r = (int)OnControlThread(album, -1, [&](Control* c) -> intptr_t {
        if (!AlbumAccess::IsAlbum(c)) return -1;
        std::vector<int> sel = AlbumAccess::Selection(c);
        int first = AlbumAccess::FirstVisible(c);
        int n = AlbumAccess::Count(c);
        for (int i = first < 0 ? n : first; i < n; i++) {
            Control* slot = AlbumAccess::SlotOf(c, i);
            if (!slot) break;  // the items with slots are one run
            char head[32];
            snprintf(head, sizeof head, "%d\t%d", i,
                     std::binary_search(sel.begin(), sel.end(), i) ? 1 : 0);
            out += head;
            for (const std::string& name : list) {
                Control* k = slot->FindDescendant(name.c_str(), true);
                out += '\t';
                if (!k) out += "<none>";
                else if (!k->EffectiveVisible()) out += "<hidden>";
                else out += k->GetText();
            }
            out += '\n';
        }
        return 1;
    });
    if (r < 0) return -1;
    return CopyOut(out, buf, size);
}

int KroAutoAlbumClickItem(KROOBJ album, int index, int keys) {
    return (int)OnControlThread(album, 0, [index, keys](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return AlbumAccess::Click(c, index, keys, false) ? 1 : 0;
    });
}

int KroAutoAlbumDoubleClickItem(KROOBJ album, int index) {
    return (int)OnControlThread(album, 0, [index](Control* c) -> intptr_t {
        if (!Clickable(c) || index < 0) return 0;
        return AlbumAccess::Click(c, index, 0, true) ? 1 : 0;
    });
}

int KroAutoAlbumKey(KROOBJ album, int vk, int keys) {
    return (int)OnControlThread(album, 0, [vk, keys](Control* c) -> intptr_t {
        if (!Clickable(c)) return 0;
        return AlbumAccess::Key(c, vk, keys) ? 1 : 0;
    });
}

int KroAutoAlbumItemRect(KROOBJ album, int index, RECT* screen) {
    if (!screen) return 0;
    RECT r = {0, 0, 0, 0};
    int ok = (int)OnControlThread(album, 0, [index, &r](Control* c) -> intptr_t {
        Control* slot = AlbumAccess::SlotOf(c, index);
        Control* t = AlbumAccess::Table(c);
        if (!slot || !t || !t->Wnd) return 0;
        r = slot->SurfaceRect();
        MapWindowPoints(t->Wnd, HWND_DESKTOP, (POINT*)&r, 2);
        return 1;
    });
    if (ok) *screen = r;
    return ok;
}

}  // extern "C"
