// The slide show's state overlay.
#include "SlideLabelWnd.h"

#include "ResourceIds.h"
#include "Resources.h"
#include "TransTip.h"

namespace {

const char kClassName[] = "SlideWindowLabel";
// The order matches the flags array in Draw, locked, marked, third, because both are walked with
// the same index.
const UINT kIconIds[3] = {IDI_LOCKED, IDI_SLIDE_MARKED, IDI_SLIDE_PLAYING};
// One step is the 32 pixel icon plus a 30 pixel gap.
const int kIconStep = 62, kIconSize = 32;

// A class that already exists counts as success, and after a success later calls return at once. A
// failure is not remembered, so the next Create tries again.
bool RegisterLabelClass(WNDPROC proc) {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_OWNDC;
    wc.cbWndExtra = 4;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kClassName;
    registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

}  // namespace

CSlideLabelWnd::CSlideLabelWnd() : m_hWnd(nullptr), m_Locked(0), m_Marked(0), m_Third(0), m_Icons{} {}

CSlideLabelWnd::~CSlideLabelWnd() {
    if (m_hWnd) {
        // Detaching the object first means the messages sent during DestroyWindow find no object
        // and cannot touch one that is being destroyed.
        SetWindowLongPtrA(m_hWnd, 0, 0);
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    for (HICON& icon : m_Icons)
        if (icon) {
            DestroyIcon(icon);
            icon = nullptr;
        }
}

HWND CSlideLabelWnd::Create(HWND parent, const RECT& rect) {
    // A second call returns the existing window unchanged.
    if (m_hWnd || !RegisterLabelClass(&CSlideLabelWnd::WindowProc)) return m_hWnd;
    m_hWnd = CreateWindowExA(0, kClassName, "", WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, nullptr, GetModuleHandleA(nullptr), this);
    return m_hWnd;
}

void CSlideLabelWnd::SetState(int locked, int marked, int third) {
    locked = locked ? 1 : 0;
    marked = marked ? 1 : 0;
    third = third ? 1 : 0;
    // The flags were reduced to 0 or 1 above so that this comparison works for differing non-zero
    // values and Draw can sum them as a count.
    if (locked == m_Locked && marked == m_Marked && third == m_Third) return;
    m_Locked = locked;
    m_Marked = marked;
    m_Third = third;
    if (!m_hWnd) return;
    if (locked || marked || third) {
        // The region is cut before the window is shown, so the icons of the previous state do not
        // flash up.
        BuildRegion();
        ShowWindow(m_hWnd, SW_SHOWNA);
    } else {
        ShowWindow(m_hWnd, SW_HIDE);
    }
}

void CSlideLabelWnd::Draw(HDC dc, int width, int height) const {
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    const int flags[3] = {m_Locked, m_Marked, m_Third};
    int n = flags[0] + flags[1] + flags[2];
    // The row of n icons is 62 * n - 30 wide, as the last one has no gap after it. With width 200
    // and two icons x is (200 - 124 + 30) / 2 = 53, so they start at 53 and 115 and end at 147,
    // leaving 53 on both sides.
    int x = (width - kIconStep * n + 30) / 2, y = (height - kIconSize) / 2;
    for (int i = 0; i < 3; ++i) {
        if (!flags[i]) continue;
        if (m_Icons[i]) DrawIconEx(dc, x, y, m_Icons[i], 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
        x += kIconStep;
    }
}

void CSlideLabelWnd::BuildRegion() {
    // Painting uses the same Draw, so the window's shape and its picture agree.
    HRGN region = RegionFromDrawing(m_hWnd, [this](HDC dc, int width, int height) { Draw(dc, width, height); });
    // After a successful call the system owns the region; it may be deleted here only on failure.
    if (!SetWindowRgn(m_hWnd, region, FALSE)) DeleteObject(region);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
}

LRESULT CALLBACK CSlideLabelWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages that arrive before this one find a null pointer and get default handling.
    if (msg == WM_NCCREATE) SetWindowLongPtrA(hwnd, 0, (LONG_PTR)((CREATESTRUCTA*)lp)->lpCreateParams);
    CSlideLabelWnd* self = (CSlideLabelWnd*)GetWindowLongPtrA(hwnd, 0);
    switch (msg) {
    case WM_CREATE:
        if (self) {
            for (int i = 0; i < 3; ++i)
                if (!self->m_Icons[i]) self->m_Icons[i] = g_ResourceModule.LoadIcon(kIconIds[i], 0);
            // CreateWindowExA has not returned yet, but BuildRegion already needs the handle.
            self->m_hWnd = hwnd;
            self->BuildRegion();
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        if (self) self->Draw(dc, client.right, client.bottom);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Draw fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    // The parent may destroy this child first; clearing the handle keeps the destructor from
    // destroying it again.
    case WM_NCDESTROY:
        if (self) self->m_hWnd = nullptr;
        SetWindowLongPtrA(hwnd, 0, 0);
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
