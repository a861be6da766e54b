// Surfaces: a form shown in a window through the engine's "KroSurface" child
// window, which draws the windowless controls, takes the notifications of the
// windowed ones and turns mouse input into control events.
#include "UiInternal.h"

#include <string.h>
#include <algorithm>
#include <unordered_map>

namespace kroui {

const char* const kCtlProp = "KroUI.Control";

namespace {

// The procedure below the engine's in a control window's chain. It stays on
// the window while the engine's procedure is in the chain, even after the
// control lets go of the window: another subclass above ours (the common
// controls' SetWindowSubclass, a program's own) keeps calling down into it.
const char* const kNextProcProp = "KroUI.NextProc";

WNDPROC NextProcOf(HWND w) {
    return (WNDPROC)GetPropA(w, kNextProcProp);
}

// The control of every hooked window, kept here besides the window's
// property: each message to a control's window looks its control up, and a
// window property is read through the window server (under Wine a round trip
// each; a page of album slots moved and painted sends hundreds).
SRWLOCK g_HookedLock = SRWLOCK_INIT;
std::unordered_map<HWND, KROOBJ>& Hooked() {
    static std::unordered_map<HWND, KROOBJ> map;
    return map;
}
KROOBJ HookedControl(HWND w) {
    AcquireSRWLockShared(&g_HookedLock);
    auto it = Hooked().find(w);
    KROOBJ h = it != Hooked().end() ? it->second : 0;
    ReleaseSRWLockShared(&g_HookedLock);
    return h;
}
void SetHooked(HWND w, KROOBJ h) {
    AcquireSRWLockExclusive(&g_HookedLock);
    if (h) Hooked()[w] = h;
    else Hooked().erase(w);
    ReleaseSRWLockExclusive(&g_HookedLock);
}

// Hands a mouse message to the surface's tool tip, which shows and hides the
// tips from it (the tools are not subclassed).
void RelayToTooltip(Surface* s, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (!s || !s->Tip) return;
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        break;
    default:
        return;
    }
    MSG m;
    memset(&m, 0, sizeof m);
    m.hwnd = w;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = (DWORD)GetMessageTime();
    DWORD pos = GetMessagePos();
    m.pt.x = (short)LOWORD(pos);
    m.pt.y = (short)HIWORD(pos);
    SendMessageA(s->Tip, TTM_RELAYEVENT, 0, (LPARAM)&m);
}

const char* const kSurfaceClass = "KroSurface";
const UINT WM_KROUI_LAYOUT = WM_APP + 0x4B1;
bool g_SurfaceClass = false;

CRITICAL_SECTION* MapLock() {
    static CRITICAL_SECTION* cs = [] {
        CRITICAL_SECTION* c = new CRITICAL_SECTION;
        InitializeCriticalSection(c);
        return c;
    }();
    return cs;
}
// host window -> surface object (one reference held by the map)
std::map<HWND, KROOBJ>& Surfaces() {
    static std::map<HWND, KROOBJ>* m = new std::map<HWND, KROOBJ>();
    return *m;
}

std::map<COLORREF, HBRUSH>& Brushes() {
    static std::map<COLORREF, HBRUSH>* m = new std::map<COLORREF, HBRUSH>();
    return *m;
}
HBRUSH BrushOf(COLORREF c) {
    auto& m = Brushes();
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    HBRUSH b = CreateSolidBrush(c);
    m[c] = b;
    return b;
}

KROOBJ SurfaceObjectOf(HWND host) {
    EnterCriticalSection(MapLock());
    auto it = Surfaces().find(host);
    KROOBJ s = it == Surfaces().end() ? 0 : it->second;
    LeaveCriticalSection(MapLock());
    return s;
}

POINT ClientPoint(LPARAM lp) {
    POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
    return p;
}

// The control that mouse input at p goes to: the capture control, else the hit one.
Control* MouseTarget(Surface* s, POINT p) {
    Control* cap = GetControl(Kro0GetGValue(KRO_GVALUE_CAPTURE));
    if (cap && cap->Surf == s) return cap;
    Control* root = GetControl(s->Root);
    return root ? HitTest(root, p) : nullptr;
}

intptr_t FireMouse(Control* c, int event, POINT p) {
    for (Control* t = c; t; t = t->Parent) {
        if (!t->Callback) continue;
        RECT r = t->SurfaceRect();
        KroPoint kp = {p.x - r.left, p.y - r.top};
        return Fire(t, event, (intptr_t)&kp);
    }
    return 0;
}

bool HasCallbackUp(Control* c) {
    for (Control* t = c; t; t = t->Parent)
        if (t->Callback) return true;
    return false;
}

void PaintSurface(Surface* s, HDC dc, const RECT& clip) {
    RECT cr;
    GetClientRect(s->Wnd, &cr);
    int w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    SetViewportOrgEx(mem, -clip.left, -clip.top, nullptr);
    Control* root = GetControl(s->Root);
    HBRUSH bg = CreateSolidBrush(root ? root->EffectiveBg() : GetSysColor(COLOR_BTNFACE));
    FillRect(mem, &clip, bg);
    DeleteObject(bg);
    if (root) PaintTree(root, mem, 0, 0, clip);
    SetViewportOrgEx(mem, 0, 0, nullptr);
    BitBlt(dc, clip.left, clip.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

}  // namespace

// The messages a control window sends its parent (the surface window, or the
// window of a control that hosts its descendants' windows): to the control.
bool RouteChildMessage(Surface* s, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out) {
    switch (msg) {
    case WM_COMMAND: {
        Control* c = ControlOfWindow((HWND)lp);
        if (c) {
            KROOBJ h = Kro0Retain(c->Self);
            c->OnCommand(HIWORD(wp));
            Kro0Release(h);
            out = 0;
            return true;
        }
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        Control* c = ControlOfWindow((HWND)lp);
        if (c) {
            KROOBJ h = Kro0Retain(c->Self);
            c->OnScroll(LOWORD(wp), (short)HIWORD(wp));
            Kro0Release(h);
            out = 0;
            return true;
        }
        break;
    }
    case WM_NOTIFY: {
        NMHDR* nm = (NMHDR*)lp;
        if (nm && nm->hwndFrom != s->Tip) {
            Control* c = ControlOfWindow(nm->hwndFrom);
            if (c) {
                KROOBJ h = Kro0Retain(c->Self);
                LRESULT r = c->OnNotify(nm);
                Kro0Release(h);
                out = r;
                return true;
            }
        }
        break;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* dis = (const DRAWITEMSTRUCT*)lp;
        Control* c = dis ? ControlOfWindow(dis->hwndItem) : nullptr;
        if (c && c->DrawItem(dis)) {
            out = TRUE;
            return true;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        Control* c = ControlOfWindow((HWND)lp);
        if (c && c->Kind && (c->Kind->ClassCode == KRO_CLASS_UI_CHECK || c->Kind->ClassCode == KRO_CLASS_UI_RADIO ||
                             c->Kind->ClassCode == KRO_CLASS_UI_BUTTON)) {
            COLORREF bg = c->Parent ? c->Parent->EffectiveBg() : GetSysColor(COLOR_BTNFACE);
            HDC dc = (HDC)wp;
            SetBkColor(dc, bg);
            if (c->Color >= 0) SetTextColor(dc, ToColorRef(c->Color));
            out = (LRESULT)BrushOf(bg);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

namespace {

LRESULT CALLBACK SurfaceProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        CREATESTRUCTA* cs = (CREATESTRUCTA*)lp;
        SetWindowLongPtrA(w, GWLP_USERDATA, (LONG_PTR)cs->lpCreateParams);
        return DefWindowProcA(w, msg, wp, lp);
    }
    Surface* s = (Surface*)GetWindowLongPtrA(w, GWLP_USERDATA);
    if (!s) return DefWindowProcA(w, msg, wp, lp);
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) RelayToTooltip(s, w, msg, wp, lp);
    switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        LRESULT r = 0;
        if (RouteChildMessage(s, msg, wp, lp, r)) return r;
        break;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        if (dc) PaintSurface(s, dc, ps.rcPaint);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT r;
        GetClientRect(w, &r);
        PaintSurface(s, (HDC)wp, r);
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT p = ClientPoint(lp);
        if (Control* c = MouseTarget(s, p)) FireMouse(c, KRO_EV_MOUSE_MOVE, p);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p = ClientPoint(lp);
        Control* c = MouseTarget(s, p);
        s->MouseDown = c ? c->Self : 0;
        if (c) {
            KROOBJ h = Kro0Retain(c->Self);
            FireMouse(c, KRO_EV_MOUSE_DOWN, p);
            if (msg == WM_LBUTTONDBLCLK && GetControl(h)) FireMouse(GetControl(h), KRO_EV_DBLCLICK, p);
            Kro0Release(h);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p = ClientPoint(lp);
        Control* c = MouseTarget(s, p);
        KROOBJ down = s->MouseDown;
        s->MouseDown = 0;
        if (c) {
            KROOBJ h = Kro0Retain(c->Self);
            FireMouse(c, KRO_EV_MOUSE_UP, p);
            Control* again = GetControl(h);
            if (again && h == down && again->EffectiveEnabled()) Fire(again, KRO_EV_CLICK, 0);
            Kro0Release(h);
        }
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        POINT p = ClientPoint(lp);
        if (Control* c = MouseTarget(s, p))
            FireMouse(c, msg == WM_RBUTTONDOWN ? KRO_EV_RBUTTON_DOWN : KRO_EV_RBUTTON_UP, p);
        if (msg == WM_RBUTTONUP) break;  // the context menu message follows
        return 0;
    }
    case WM_MOUSEWHEEL: {
        POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
        ScreenToClient(w, &p);
        int delta = (short)HIWORD(wp);
        Control* c = MouseTarget(s, p);
        if (c && HasCallbackUp(c)) {
            for (Control* t = c; t; t = t->Parent)
                if (t->Callback) { Fire(t, KRO_EV_WHEEL, delta); break; }
            return 0;
        }
        Control* f = GetControl(Kro0GetGValue(KRO_GVALUE_FOCUS));
        if (f && f->Surf == s && f->Callback) {
            Fire(f, KRO_EV_WHEEL, delta);
            return 0;
        }
        break;
    }
    case WM_KEYDOWN:
    case WM_CHAR: {
        Control* f = GetControl(Kro0GetGValue(KRO_GVALUE_FOCUS));
        if (f && f->Surf == s && !f->Wnd) {
            Fire(f, msg == WM_KEYDOWN ? KRO_EV_KEY_DOWN : KRO_EV_CHAR, (intptr_t)wp);
            return 0;
        }
        break;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KILLFOCUS:
        FocusLeftEngine((HWND)wp);
        return 0;
    case WM_CAPTURECHANGED:
        CaptureLost(w);
        return 0;
    case WM_KROUI_LAYOUT: {
        s->LayoutPosted = false;
        if (Control* root = GetControl(s->Root)) {
            KROOBJ h = Kro0Retain(root->Self);
            LayoutTree(root, true);
            Kro0Release(h);
        }
        return 0;
    }
    case WM_DESTROY:
        // The tool tip goes before the control windows do.
        s->Closing = true;
        DestroyTooltip(s);
        break;
    case WM_NCDESTROY: {
        // The host went away without detaching: forget the form here.
        SetWindowLongPtrA(w, GWLP_USERDATA, 0);
        s->Wnd = nullptr;
        HWND host = s->Host;
        if (!CSurfaceManage::DetachSurface(host)) DetachSurfaceObject(s);  // s may be gone now
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int RegisterSurfaceClasses() {
    if (g_SurfaceClass) return 1;
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = SurfaceProc;
    wc.hInstance = DllInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kSurfaceClass;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    g_SurfaceClass = true;
    return 1;
}

void UnregisterSurfaceClasses() {
    // Kept registered: windows of the class may still exist.
}

bool IsEngineWindow(HWND w) {
    if (!w) return false;
    if (HookedControl(w)) return true;
    char cls[32];
    return GetClassNameA(w, cls, sizeof cls) && strcmp(cls, kSurfaceClass) == 0 &&
           GetWindowLongPtrA(w, GWLP_USERDATA) != 0;
}

Surface* SurfaceOfWindow(HWND surfaceWnd) {
    if (!IsEngineWindow(surfaceWnd)) return nullptr;
    return (Surface*)GetWindowLongPtrA(surfaceWnd, GWLP_USERDATA);
}

Control* ControlOfWindow(HWND w) {
    if (!w) return nullptr;
    KROOBJ h = HookedControl(w);
    return h ? GetControl(h) : nullptr;
}

LRESULT CALLBACK ControlSubclassProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    Control* c = ControlOfWindow(w);
    WNDPROC old = c ? c->OldProc : nullptr;
    if (!c || !old) {
        // No control any more, but still in the chain under another subclass:
        // pass the message on to the procedure below ours. (Calling the
        // window's current procedure would be the subclass above us, which
        // calls down into us again.)
        WNDPROC next = NextProcOf(w);
        if (msg == WM_NCDESTROY) {
            RemovePropA(w, kNextProcProp);
            SetHooked(w, 0);  // the handle may come back for another window
        }
        if (next && next != ControlSubclassProc) return CallWindowProcA(next, w, msg, wp, lp);
        return DefWindowProcA(w, msg, wp, lp);
    }
    if (msg == WM_NCDESTROY) {
        UnhookControlWindow(c);
        c->Wnd = nullptr;
        RemovePropA(w, kNextProcProp);
        return CallWindowProcA(old, w, msg, wp, lp);
    }
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) RelayToTooltip(c->Surf, w, msg, wp, lp);
    KROOBJ h = Kro0Retain(c->Self);
    LRESULT r = CallWindowProcA(old, w, msg, wp, lp);
    Control* again = GetControl(h);
    if (again == c) {
        if (msg == WM_SETFOCUS) ControlGotFocus(c);
        else if (msg == WM_KILLFOCUS) FocusLeftEngine((HWND)wp);
        c->AfterMessage(msg, wp, lp);
    }
    Kro0Release(h);
    return r;
}

void HookControlWindow(Control* c, HWND w) {
    if (!c || !w) return;
    SetPropA(w, kCtlProp, (HANDLE)(uintptr_t)c->Self);
    SetHooked(w, c->Self);
    if (WNDPROC below = NextProcOf(w)) {
        // Our procedure is still in the window's chain from an earlier hook
        // (it could not come out from under another subclass): take it up
        // again rather than putting a second one on top.
        c->OldProc = below;
        return;
    }
    c->OldProc = (WNDPROC)SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)ControlSubclassProc);
    if (c->OldProc) SetPropA(w, kNextProcProp, (HANDLE)c->OldProc);
}

void UnhookControlWindow(Control* c) {
    if (!c || !c->Wnd) return;
    HWND w = c->Wnd;
    if (IsWindow(w)) {
        if (c->OldProc && (WNDPROC)GetWindowLongPtrA(w, GWLP_WNDPROC) == ControlSubclassProc) {
            SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)c->OldProc);
            RemovePropA(w, kNextProcProp);
        }
        // Otherwise another subclass sits above ours: ours stays in the chain
        // and passes everything on to the procedure below it.
        RemovePropA(w, kCtlProp);
    }
    SetHooked(w, 0);
    c->OldProc = nullptr;
}

Surface* SurfaceOfHost(HWND host) {
    return GetSurfaceData(SurfaceObjectOf(host));
}

// ---------------------------------------------------------------------------
// Tool tips
//
// One tool tip window per surface, created with the surface window as its
// parent (so owned by the top-level window). The tools are not subclassed
// (no TTF_SUBCLASS): the surface and the engine's control procedure relay the
// mouse messages with TTM_RELAYEVENT, so no foreign procedure is left in the
// chain of a window the engine subclasses or destroys.

void DestroyTooltip(Surface* s) {
    if (!s) return;
    HWND tip = s->Tip;
    s->Tip = nullptr;
    if (!tip || !IsWindow(tip)) return;  // an owned pop-up may have gone with its owner
    for (int guard = 0; guard < 10000; guard++) {
        TTTOOLINFOA ti;
        memset(&ti, 0, sizeof ti);
        ti.cbSize = TTTOOLINFOA_V2_SIZE;
        if (!SendMessageA(tip, TTM_ENUMTOOLSA, 0, (LPARAM)&ti)) break;
        int before = (int)SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0);
        SendMessageA(tip, TTM_DELTOOLA, 0, (LPARAM)&ti);
        if ((int)SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0) >= before) break;
    }
    DestroyWindow(tip);
}

void RemoveTooltip(Control* c) {
    if (!c || !c->Surf || !c->Surf->Tip) return;
    TTTOOLINFOA ti;
    memset(&ti, 0, sizeof ti);
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = c->Wnd ? c->Surf->Wnd : c->DrawWindow();
    ti.uId = c->Wnd ? (UINT_PTR)c->Wnd : (UINT_PTR)c->Self;
    if (c->Wnd) ti.uFlags = TTF_IDISHWND;
    SendMessageA(c->Surf->Tip, TTM_DELTOOLA, 0, (LPARAM)&ti);
}

void UpdateTooltip(Control* c) {
    if (!c || !c->Surf || !c->Surf->Wnd || c->Surf->Closing) return;
    Surface* s = c->Surf;
    if (!s->Tip && !c->Tooltip.empty()) {
        s->Tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, s->Wnd, nullptr,
                                 DllInstance(), nullptr);
    }
    if (!s->Tip) return;
    RemoveTooltip(c);
    if (c->Tooltip.empty()) return;
    TTTOOLINFOA ti;
    memset(&ti, 0, sizeof ti);
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = s->Wnd;
    ti.hinst = DllInstance();
    ti.lpszText = (LPSTR)c->Tooltip.c_str();
    if (c->Wnd) {
        ti.uFlags = TTF_IDISHWND;
        ti.uId = (UINT_PTR)c->Wnd;
    } else {
        ti.hwnd = c->DrawWindow();
        ti.uFlags = 0;
        ti.uId = (UINT_PTR)c->Self;
        ti.rect = c->SurfaceRect();
    }
    SendMessageA(s->Tip, TTM_ADDTOOLA, 0, (LPARAM)&ti);
}

// ---------------------------------------------------------------------------

void PostLayout(Surface* s) {
    if (!s || !s->Wnd || s->LayoutPosted) return;
    if (PostMessageA(s->Wnd, WM_KROUI_LAYOUT, 0, 0)) s->LayoutPosted = true;
}

void DetachSurfaceObject(Surface* s) {
    if (!s) return;
    // The tool tip first, then the controls' windows, then the surface's.
    s->Closing = true;
    DestroyTooltip(s);
    if (Control* root = GetControl(s->Root)) UnrealizeTree(root);
    if (s->Wnd && IsWindow(s->Wnd)) {
        SetWindowLongPtrA(s->Wnd, GWLP_USERDATA, 0);
        DestroyWindow(s->Wnd);
    }
    s->Wnd = nullptr;
    KROOBJ root = s->Root, doc = s->Doc;
    s->Root = 0;
    s->Doc = 0;
    if (s->Host) SurfaceRegistryRemove(s->Host);
    Kro0Release(root);
    Kro0Release(doc);
}

}  // namespace kroui

using namespace kroui;

CSurfaceManage* CSurfaceManage::GetSurfaceManage() {
    static CSurfaceManage* m = new CSurfaceManage();
    return m;
}

KROOBJ CSurfaceManage::CreateSurface(HWND window, tagSurParam* param) {
    if (!EngineUp() || !param || param->Size < sizeof(tagSurParam) || !IsWindow(window)) return 0;
    KROOBJ root = 0, doc = 0, tmpLoader = 0;
    std::string formName;
    if (param->Path) {
        KROOBJ loader = param->Loader;
        if (!loader) loader = tmpLoader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
        doc = (KROOBJ)Kro0Inter(loader, KRO_OP_GROUP(KRO_LOADER_LOAD), KRO_OP_INDEX(KRO_LOADER_LOAD), 0,
                                (intptr_t)param->Path);
        Kro0Release(tmpLoader);
        if (!doc) return 0;
        root = (KROOBJ)Kro0Inter(doc, KRO_OP_GROUP(KRO_GET_DOCUMENT_ROOT), KRO_OP_INDEX(KRO_GET_DOCUMENT_ROOT), 0, 0);
        const char* p = param->Path;
        const char* slash = nullptr;
        for (const char* q = p; *q; q++)
            if (*q == '\\' || *q == '/') slash = q;
        formName = slash ? slash + 1 : p;
    } else {
        root = param->FormRoot;
    }
    Control* rc = GetControl(root);
    if (!rc || rc->Parent || rc->Surf) {
        Kro0Release(doc);
        return 0;
    }
    if (formName.empty()) formName = rc->Name;
    DetachSurface(window);

    KROOBJ so = Kro0CreateObj(KRO_CLASS_UI_SURFACE);
    Surface* s = GetSurfaceData(so);
    if (!s) {
        Kro0Release(so);
        Kro0Release(doc);
        return 0;
    }
    s->Host = window;
    s->Root = Kro0Retain(root);
    s->Doc = doc;
    s->FormName = formName;
    s->Thread = GetCurrentThreadId();
    ThreadWindow(true);

    int w, h;
    if (param->Flags & KRO_SURF_KEEP_SIZE) {
        KroSize p = rc->Preferred();
        w = p.Width;
        h = p.Height;
    } else {
        RECT cr;
        GetClientRect(window, &cr);
        w = cr.right - cr.left;
        h = cr.bottom - cr.top;
    }
    rc->X = rc->Y = 0;
    rc->W = w;
    rc->H = h;
    s->Wnd = CreateWindowExA(WS_EX_CONTROLPARENT, "KroSurface", "",
                             WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (param->Visible ? WS_VISIBLE : 0),
                             0, 0, w, h, window, nullptr, DllInstance(), s);
    if (!s->Wnd) {
        Kro0Release(so);  // the destroy hook lets go of root and document
        return 0;
    }
    SetWindowPos(s->Wnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    rc->LayoutChildren();
    RealizeTree(rc, s);
    LayoutTree(rc, true);

    EnterCriticalSection(MapLock());
    Surfaces()[window] = Kro0Retain(so);
    LeaveCriticalSection(MapLock());
    SurfaceRegistryAdd(window, formName, rc->Name);
    param->FormRoot = root;
    return so;
}

int CSurfaceManage::DetachSurface(HWND window) {
    EnterCriticalSection(MapLock());
    auto it = Surfaces().find(window);
    KROOBJ so = 0;
    if (it != Surfaces().end()) {
        so = it->second;
        Surfaces().erase(it);
    }
    LeaveCriticalSection(MapLock());
    if (!so) return 0;
    if (Surface* s = GetSurfaceData(so)) DetachSurfaceObject(s);
    Kro0Release(so);
    return 1;
}

KROOBJ CSurfaceManage::GetSurface(HWND window) {
    return SurfaceObjectOf(window);
}

KROOBJ CSurfaceManage::GetFormRoot(HWND window) {
    Surface* s = GetSurfaceData(SurfaceObjectOf(window));
    return s ? s->Root : 0;
}

int CSurfaceManage::SurfaceCount() {
    EnterCriticalSection(MapLock());
    int n = (int)Surfaces().size();
    LeaveCriticalSection(MapLock());
    return n;
}
