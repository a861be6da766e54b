// The tree view window: made on the host's surface, kept on the host's
// rectangle, its notifications taken from the surface window.
#include "TreeInternal.h"

#include <string.h>

namespace krotree {

namespace {

const UINT_PTR kSurfaceSubclassId = 0x4B545245;  // per tree: the id is the tree's data
const UINT_PTR kTreeSubclassId = 0x4B545256;

DWORD TreeViewStyle(const TreeData* d) {
    DWORD s = 0;
    if (d->Style & KRO_TREE_STYLE_LINES) s |= TVS_HASLINES | TVS_LINESATROOT;
    if (d->Style & KRO_TREE_STYLE_BUTTONS) s |= TVS_HASBUTTONS;
    if (d->Style & KRO_TREE_STYLE_HOT_TRACK) s |= TVS_TRACKSELECT;
    if (d->Style & KRO_TREE_STYLE_SHOW_SELECTION) s |= TVS_SHOWSELALWAYS;
    if (!d->Tooltips) s |= TVS_NOTOOLTIPS;
    return s;
}
const DWORD kTreeViewStyleMask =
    TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_TRACKSELECT | TVS_SHOWSELALWAYS | TVS_NOTOOLTIPS;

// Rectangle of a control in its surface's coordinates.
bool SurfaceRectOf(KROOBJ control, RECT& r) {
    KroSize size = {0, 0};
    if (!KroCall(control, KRO_GET_SIZE, (intptr_t)&size)) return false;
    int x = 0, y = 0;
    for (KROOBJ c = control; c; c = (KROOBJ)KroCall(c, KRO_GET_PARENT)) {
        KroPoint p = {0, 0};
        KroCall(c, KRO_GET_POSITION, (intptr_t)&p);
        x += p.X;
        y += p.Y;
    }
    SetRect(&r, x, y, x + size.Width, y + size.Height);
    return true;
}

LRESULT CALLBACK SurfaceSubclassProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
    TreeData* d = (TreeData*)ref;
    switch (msg) {
    case WM_NOTIFY: {
        NMHDR* nm = (NMHDR*)lp;
        if (d && nm && d->Tv && nm->hwndFrom == d->Tv) {
            bool handled = false;
            LRESULT r = OnTreeNotify(d, nm, handled);
            return r;
        }
        break;
    }
    case WM_NOTIFYFORMAT:
        if (d && (HWND)wp == d->Tv && lp == NF_QUERY) return NFR_ANSI;
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(w, SurfaceSubclassProc, id);
        if (d && d->SurfaceWnd == w) d->SurfaceWnd = nullptr;
        break;
    default:
        break;
    }
    return DefSubclassProc(w, msg, wp, lp);
}

LRESULT CALLBACK TreeSubclassProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
    TreeData* d = (TreeData*)ref;
    switch (msg) {
    case WM_TIMER:
        if (wp == kPollTimer) {
            if (d) {
                // The engine tells a control's layout, not its ancestors' enabled state.
                Reposition(d);
                PollWatches(d);
            }
            return 0;
        }
        break;
    case WM_NCDESTROY: {
        RemoveWindowSubclass(w, TreeSubclassProc, id);
        LRESULT r = DefSubclassProc(w, msg, wp, lp);
        if (d && d->Tv == w) {
            StopShellNotify(d);
            CloseWatches(d);
            d->Tv = nullptr;
            FreeAllItems(d);
            if (d->SurfaceWnd) {
                RemoveWindowSubclass(d->SurfaceWnd, SurfaceSubclassProc, (UINT_PTR)d);
                d->SurfaceWnd = nullptr;
            }
        }
        return r;
    }
    default:
        if (msg == kShellNotifyMsg) {
            if (d) OnShellNotify(d, wp, lp);
            return 0;
        }
        if (msg == kListedMsg) {
            if (d) TakeListings(d);
            return 0;
        }
        break;
    }
    return DefSubclassProc(w, msg, wp, lp);
}

}  // namespace

bool EnsureWindow(TreeData* d) {
    if (!d) return false;
    if (d->Tv && IsWindow(d->Tv)) return true;
    d->Tv = nullptr;
    KROOBJ surface = (KROOBJ)KroCall(d->Self, KRO_GET_SURFACE);
    if (!surface || !d->Host) return false;
    HWND host = (HWND)KroCall(surface, KRO_GET_HWND);
    HWND surfaceWnd = host ? FindWindowExA(host, nullptr, "KroSurface", nullptr) : nullptr;
    if (!surfaceWnd) return false;
    if (!SetWindowSubclass(surfaceWnd, SurfaceSubclassProc, (UINT_PTR)d, (DWORD_PTR)d)) return false;
    d->SurfaceWnd = surfaceWnd;
    RECT r;
    if (!SurfaceRectOf(d->Host, r)) SetRectEmpty(&r);
    DWORD style = WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | TreeViewStyle(d);
    d->Tv = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "", style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, surfaceWnd, nullptr, Instance(), nullptr);
    if (!d->Tv) {
        RemoveWindowSubclass(surfaceWnd, SurfaceSubclassProc, (UINT_PTR)d);
        d->SurfaceWnd = nullptr;
        return false;
    }
    SetWindowSubclass(d->Tv, TreeSubclassProc, kTreeSubclassId, (DWORD_PTR)d);
    SendMessageA(d->Tv, TVM_SETUNICODEFORMAT, FALSE, 0);
    KroFontInfo f;
    memset(&f, 0, sizeof f);
    if (KroCall(d->Host, KRO_GET_FONT, (intptr_t)&f) && f.Height > 0) {
        d->Font = CreateFontA(-f.Height, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, (BYTE)f.CharSet,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                              f.FaceName[0] ? f.FaceName : "Tahoma");
        if (d->Font) SendMessageA(d->Tv, WM_SETFONT, (WPARAM)d->Font, FALSE);
    }
    ApplyIcons(d);
    SetTimer(d->Tv, kPollTimer, kPollPeriod, nullptr);
    if (d->WatchOn) StartShellNotify(d);
    Reposition(d);
    return true;
}

void Reposition(TreeData* d) {
    if (!d || !d->Tv || !d->Host) return;
    RECT r;
    if (!SurfaceRectOf(d->Host, r)) return;
    // Moved only when the host moved: this runs on every poll tick, and a
    // window move is a round trip to the display server.
    RECT now;
    GetWindowRect(d->Tv, &now);
    MapWindowPoints(nullptr, GetParent(d->Tv), (POINT*)&now, 2);
    if (!EqualRect(&now, &r))
        SetWindowPos(d->Tv, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    bool visible = KroCall(d->Self, KRO_IS_VISIBLE) != 0;
    bool enabled = KroCall(d->Self, KRO_IS_ENABLED) != 0;
    // The window's own style bit: IsWindowVisible is false in a window not shown yet.
    bool shown = (GetWindowLongPtrA(d->Tv, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != visible) ShowWindow(d->Tv, visible ? SW_SHOWNA : SW_HIDE);
    if ((IsWindowEnabled(d->Tv) != 0) != enabled) EnableWindow(d->Tv, enabled);
}

void DestroyTreeWindow(TreeData* d) {
    if (!d) return;
    if (d->Tv && IsWindow(d->Tv)) DestroyWindow(d->Tv);  // the subclass cleans up
    d->Tv = nullptr;
    if (d->SurfaceWnd && IsWindow(d->SurfaceWnd))
        RemoveWindowSubclass(d->SurfaceWnd, SurfaceSubclassProc, (UINT_PTR)d);
    d->SurfaceWnd = nullptr;
    if (d->Font) DeleteObject(d->Font);
    d->Font = nullptr;
}

void ApplyStyle(TreeData* d) {
    if (!d || !d->Tv) return;
    LONG_PTR s = GetWindowLongPtrA(d->Tv, GWL_STYLE);
    LONG_PTR ns = (s & ~(LONG_PTR)kTreeViewStyleMask) | TreeViewStyle(d);
    if (ns != s) {
        SetWindowLongPtrA(d->Tv, GWL_STYLE, ns);
        SetWindowPos(d->Tv, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        InvalidateRect(d->Tv, nullptr, TRUE);
    }
}

void ApplyIcons(TreeData* d) {
    if (!d || !d->Tv) return;
    HIMAGELIST list = nullptr;
    if (d->Icons) {
        SHFILEINFOA sfi;
        memset(&sfi, 0, sizeof sfi);
        list = (HIMAGELIST)SHGetFileInfoA("C:\\", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    }
    SendMessageA(d->Tv, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)list);  // the system's list: never freed
}

void FreeAllItems(TreeData* d) {
    if (!d) return;
    for (ItemData* it : d->Items) {
        if (it->Pidl) CoTaskMemFree(it->Pidl);
        delete it;
    }
    d->Items.clear();
    d->CutItem = nullptr;
}

}  // namespace krotree
