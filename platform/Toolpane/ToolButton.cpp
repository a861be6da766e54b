// A tool button's window: icon or caption on a flat face, a raised edge while
// the mouse is over it, a sunken one while pressed, greyed while disabled; a
// left click that ends over the button raises the click event on its control.
#include "ToolButton.h"

#include <shlwapi.h>
#include <string.h>
#include <new>

#include "KroUI.h"

namespace toolpane {

namespace {

struct ButtonState {
    HICON Icon;          // from an ".ico" file
    HBITMAP Bitmap;      // from a ".bmp" file (top-left colour left out)
    int IconW, IconH;
    bool Hover;
    bool Pressed;        // the left button went down here and is held
    char Caption[260];   // shown when there is no picture
};

ButtonState* StateOf(HWND hwnd) { return (ButtonState*)GetWindowLongPtrA(hwnd, 0); }

bool EndsWith(const char* text, const char* tail) {
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && lstrcmpiA(text + n - m, tail) == 0;
}

void FreePicture(ButtonState* s) {
    if (s->Icon) DestroyIcon(s->Icon);
    if (s->Bitmap) DeleteObject(s->Bitmap);
    s->Icon = nullptr;
    s->Bitmap = nullptr;
    s->IconW = s->IconH = 0;
}

// The caption names a picture file or is the caption itself.
void TakeText(ButtonState* s, const char* text) {
    FreePicture(s);
    s->Caption[0] = 0;
    if (!text) return;
    bool ico = EndsWith(text, ".ico"), bmp = EndsWith(text, ".bmp");
    if (!ico && !bmp) {
        lstrcpynA(s->Caption, text, sizeof s->Caption);
        return;
    }
    char path[MAX_PATH];
    if (PathIsRelativeA(text)) {
        IconFolder(path, sizeof path);
        if (!PathAppendA(path, text)) path[0] = 0;
    } else {
        lstrcpynA(path, text, MAX_PATH);
    }
    if (ico) {
        s->Icon = (HICON)LoadImageA(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
        if (s->Icon) {
            ICONINFO info;
            if (GetIconInfo(s->Icon, &info)) {
                BITMAP bm;
                if (GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm)) {
                    s->IconW = bm.bmWidth;
                    s->IconH = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
                }
                if (info.hbmColor) DeleteObject(info.hbmColor);
                if (info.hbmMask) DeleteObject(info.hbmMask);
            }
        }
    } else {
        s->Bitmap = (HBITMAP)LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
        BITMAP bm;
        if (s->Bitmap && GetObjectA(s->Bitmap, sizeof bm, &bm)) {
            s->IconW = bm.bmWidth;
            s->IconH = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
        }
    }
    // A file that cannot be read leaves a caption button with the file's name.
    if (!s->Icon && !s->Bitmap) lstrcpynA(s->Caption, PathFindFileNameA(text), sizeof s->Caption);
}

void DrawPicture(HDC dc, ButtonState* s, int x, int y, bool enabled) {
    if (s->Icon) {
        DrawStateA(dc, nullptr, nullptr, (LPARAM)s->Icon, 0, x, y, s->IconW, s->IconH,
                   DST_ICON | (enabled ? DSS_NORMAL : DSS_DISABLED));
        return;
    }
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, s->Bitmap);
    COLORREF key = GetPixel(src, 0, 0);
    if (enabled) {
        TransparentBlt(dc, x, y, s->IconW, s->IconH, src, 0, 0, s->IconW, s->IconH, key);
    } else {
        // Greyed: the picture's pixels that are not the key, in the shadow colour.
        COLORREF shadow = GetSysColor(COLOR_GRAYTEXT);
        for (int j = 0; j < s->IconH; ++j)
            for (int i = 0; i < s->IconW; ++i)
                if (GetPixel(src, i, j) != key) SetPixel(dc, x + i, y + j, shadow);
    }
    SelectObject(src, old);
    DeleteDC(src);
}

void Paint(HWND hwnd, ButtonState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    bool enabled = IsWindowEnabled(hwnd) != 0;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    int shift = 0;
    if (enabled && s->Pressed && s->Hover) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        shift = 1;
    } else if (enabled && s->Hover) {
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
    if (s->Icon || s->Bitmap) {
        int x = (r.right - s->IconW) / 2 + shift, y = (r.bottom - s->IconH) / 2 + shift;
        DrawPicture(dc, s, x, y, enabled);
    } else if (s->Caption[0]) {
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        OffsetRect(&r, shift, shift);
        DrawTextA(dc, s->Caption, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        SelectObject(dc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    return PtInRect(&r, p) != 0;
}

}  // namespace

void IconFolder(char* out, size_t size) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    PathRemoveFileSpecA(path);
    PathAppendA(path, "UI");
    lstrcpynA(out, path, (int)size);
}

LRESULT CALLBACK ToolButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ButtonState* s = StateOf(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        s = new (std::nothrow) ButtonState();
        if (!s) return FALSE;
        SetWindowLongPtrA(hwnd, 0, (LONG_PTR)s);
        const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lParam;
        TakeText(s, cs->lpszName);
        break;
    }
    case WM_NCDESTROY:
        if (s) {
            FreePicture(s);
            delete s;
            SetWindowLongPtrA(hwnd, 0, 0);
        }
        break;
    case WM_SETTEXT:
        if (s) {
            TakeText(s, (const char*)lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (s) {
            Paint(hwnd, s);
            return 0;
        }
        break;
    case WM_ENABLE:
        if (s && !wParam) s->Pressed = s->Hover = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (s) {
            bool inside = Inside(hwnd, lParam);
            if (!s->Hover && inside) {
                TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, hwnd, 0};
                TrackMouseEvent(&t);
            }
            if (inside != s->Hover) {
                s->Hover = inside;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    case WM_MOUSELEAVE:
        if (s && s->Hover && !s->Pressed) {
            s->Hover = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (s && IsWindowEnabled(hwnd)) {
            s->Pressed = true;
            s->Hover = true;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s && s->Pressed) {
            bool inside = Inside(hwnd, lParam);
            s->Pressed = false;
            s->Hover = inside;
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            // The handler may close the form: nothing of the window is used after it.
            if (inside) {
                KROOBJ control = KroUIControlOfWindow(hwnd);
                if (control) Kro0FireEvent(control, KRO_EV_CLICK, 0);
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (s && s->Pressed && (HWND)lParam != hwnd) {
            s->Pressed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace toolpane
