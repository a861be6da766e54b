// The shaped, click-through tooltip, the region-rectangle collector and the
// region of a drawing.
#include "TransTip.h"

#include <algorithm>
#include <string.h>

namespace {

const char kClassName[] = "TransTip";
const COLORREF kGrey = 0x808080;

// Upper bound of the rectangles one region buffer holds: a large tip would
// otherwise ask for (width + 1) x (height + 1) rectangles at once; a full
// buffer is merged into the region anyway, so the shape is the same.
const int kMaxBufferRects = 8192;

// The class is registered once per process, and a name already taken counts as success. After a
// failure the flag stays false, so the next Create tries again.
bool RegisterTipClass(WNDPROC proc) {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.cbWndExtra = 16;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kClassName;
    registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

// Puts the previous object back when the scope ends. A GDI object should not be deleted while
// selected into a DC, so a guard's scope has to close before its object is deleted.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectGuard() { SelectObject(dc_, old_); }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A RGNDATA block with room for `capacity` rectangles, flushed into one
// region as it fills.
class RegionBuilder {
public:
    explicit RegionBuilder(int capacity) : capacity_(std::max(1, capacity)) {
        block_.resize(sizeof(RGNDATAHEADER) + sizeof(RECT) * (size_t)capacity_);
        Reset();
    }
    ~RegionBuilder() {
        if (region_) DeleteObject(region_);
    }
    // Flushing as soon as the buffer is full, not at the next rectangle, keeps a slot free on
    // entry, which AppendRegionRect needs.
    void Add(int left, int top, int right, int bottom) {
        AppendRegionRect(Data(), left, top, right, bottom);
        if ((int)Data()->rdh.nCount >= capacity_) Flush();
    }
    // The region built (the caller owns it); an empty one without rectangles.
    HRGN Take() {
        Flush();
        HRGN r = region_ ? region_ : CreateRectRgn(0, 0, 0, 0);
        region_ = nullptr;
        return r;
    }

private:
    RGNDATA* Data() { return (RGNDATA*)block_.data(); }
    void Reset() {
        RGNDATAHEADER& h = Data()->rdh;
        h.dwSize = sizeof(RGNDATAHEADER);
        h.iType = RDH_RECTANGLES;
        h.nCount = 0;
        h.nRgnSize = 0;
        // An inside-out bound that the first rectangle replaces: with capacity 8192, adding (5, 2,
        // 9, 3) turns (8192, 8192, 0, 0) into (5, 2, 9, 3).
        SetRect(&h.rcBound, capacity_, capacity_, 0, 0);
    }
    void Flush() {
        if (Data()->rdh.nCount == 0) return;
        DWORD size = (DWORD)(sizeof(RGNDATAHEADER) + sizeof(RECT) * Data()->rdh.nCount);
        HRGN part = ExtCreateRegion(nullptr, size, Data());
        if (part) {
            if (!region_) {
                region_ = part;
            } else {
                CombineRgn(region_, region_, part, RGN_OR);
                DeleteObject(part);
            }
        }
        Reset();
    }
    int capacity_;
    std::vector<unsigned char> block_;
    HRGN region_ = nullptr;
};

}  // namespace

void AppendRegionRect(RGNDATA* buffer, int left, int top, int right, int bottom) {
    RGNDATAHEADER& h = buffer->rdh;
    RECT* rects = (RECT*)buffer->Buffer;
    SetRect(&rects[h.nCount], left, top, right, bottom);
    ++h.nCount;
    h.rcBound.left = std::min<LONG>(h.rcBound.left, left);
    h.rcBound.top = std::min<LONG>(h.rcBound.top, top);
    h.rcBound.right = std::max<LONG>(h.rcBound.right, right);
    h.rcBound.bottom = std::max<LONG>(h.rcBound.bottom, bottom);
}

// Runs `draw` once on a memory bitmap, reads the pixels back and turns each horizontal run of
// non-black pixels into a rectangle one pixel high. Anything drawn in pure black is therefore left
// out of the shape. If the bitmap cannot be made or read back, the result is an empty region.
HRGN RegionFromDrawing(HWND window, const std::function<void(HDC dc, int width, int height)>& draw) {
    RECT client;
    GetClientRect(window, &client);
    int width = client.right, height = client.bottom;
    HRGN region = nullptr;
    if (width > 0 && height > 0) {
        HDC windowDc = GetDC(window);
        HDC memory = CreateCompatibleDC(windowDc);
        HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
        ReleaseDC(window, windowDc);
        if (memory && bitmap) {
            std::vector<DWORD> pixels((size_t)width * height);
            {
                // GetDIBits needs the bitmap out of any DC, so this scope deselects it before the
                // read.
                SelectGuard bitmapGuard(memory, bitmap);
                PatBlt(memory, 0, 0, width, height, BLACKNESS);
                draw(memory, width, height);
                GdiFlush();
            }
            // The drawing read back in one go: 32-bit top-down rows.
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = width;
            bi.bmiHeader.biHeight = -height;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            bi.bmiHeader.biCompression = BI_RGB;
            if (GetDIBits(memory, bitmap, 0, height, pixels.data(), &bi, DIB_RGB_COLORS) == height) {
                // One more than the pixels each way: 99 x 29 gives 100 x 30 = 3000 slots, while
                // 400 x 30 gives 12431, cut to 8192.
                long long n = (long long)(width + 1) * (height + 1);
                RegionBuilder builder((int)std::min<long long>(n, kMaxBufferRects));
                for (int y = 0; y < height; ++y) {
                    const DWORD* row = &pixels[(size_t)y * width];
                    int x = 0;
                    while (x < width) {
                        while (x < width && (row[x] & 0xFFFFFF) == 0) ++x;
                        if (x >= width) break;
                        int x0 = x;
                        while (x < width && (row[x] & 0xFFFFFF) != 0) ++x;
                        // x is one past the run, as a region's right edge is exclusive: in a row 0
                        // 0 7 7 0 7 the runs become (2, y, 4, y + 1) and (5, y, 6, y + 1).
                        builder.Add(x0, y, x, y + 1);
                    }
                }
                region = builder.Take();
            }
        }
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
    }
    return region ? region : CreateRectRgn(0, 0, 0, 0);
}

CTransTip::CTransTip() : m_Window(nullptr), m_OriginX(0), m_OriginY(0) {}

CTransTip::~CTransTip() {
    if (m_Window) {
        // The window must not reach this object once it is gone.
        SetWindowLongPtrA(m_Window, GWLP_USERDATA, 0);
        DestroyWindow(m_Window);
        m_Window = nullptr;
    }
}

HWND CTransTip::Create(HWND parent, const RECT& rect, DWORD style) {
    // A second call returns the existing window and ignores its arguments; a failed registration
    // returns null.
    if (m_Window || !RegisterTipClass(&CTransTip::WindowProc)) return m_Window;
    // The object goes into the user data at WM_NCCREATE, from the creation parameter.
    HWND w = CreateWindowExA(0, kClassName, "", style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, nullptr, GetModuleHandleA(nullptr), this);
    m_Window = w;
    return w;
}

void CTransTip::SetRuns(POINT origin, const TipTextRun* runs, int count) {
    m_OriginX = origin.x;
    m_OriginY = origin.y;
    m_Runs.clear();
    for (int i = 0; runs && i < count; ++i) {
        TipTextRun run = runs[i];
        // DrawTextA reads up to the NUL, so a record that fills its array is cut to 259
        // characters.
        run.Text[sizeof run.Text - 1] = 0;
        m_Runs.push_back(run);
    }
    // Without a window the runs are only stored. Create does not cut the shape, so that takes a
    // SetRuns call after it.
    if (!m_Window) return;
    RebuildShape();
    RedrawWindow(m_Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
}

// Serves two passes: on the memory bitmap its pixels define the window's shape, and at WM_PAINT it
// fills that shape. An override has to draw the same in both, or parts of it are clipped away.
void CTransTip::Paint(HDC dc) {
    HPEN pen = CreatePen(PS_SOLID, 1, kGrey);
    {
        SelectGuard penGuard(dc, pen);
        SelectGuard brushGuard(dc, GetStockObject(NULL_BRUSH));
        // With the null brush only the outline is drawn: the centre pixel (1, 1) stays black in
        // the bitmap and so falls outside the shape.
        Rectangle(dc, 0, 0, 3, 3);
    }
    DeleteObject(pen);

    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = GetTextColor(dc);
    SelectGuard fontGuard(dc, GetStockObject(DEFAULT_GUI_FONT));
    int x = m_OriginX;
    for (const TipTextRun& run : m_Runs) {
        // DT_CALCRECT draws nothing and only fits r to the text: from x = 10 a run 40 wide sets
        // r.right to 50, where the next one starts.
        RECT r = {x, m_OriginY, x, m_OriginY};
        DrawTextA(dc, run.Text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        RECT shadow = r;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, kGrey);
        DrawTextA(dc, run.Text, -1, &shadow, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        SetTextColor(dc, run.Color);
        DrawTextA(dc, run.Text, -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        x = r.right;
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

void CTransTip::RebuildShape() {
    HRGN region = RegionFromDrawing(m_Window, [this](HDC dc, int, int) { Paint(dc); });
    // On success the system owns the region, and it must not be deleted here.
    if (!SetWindowRgn(m_Window, region, TRUE)) DeleteObject(region);
}

LRESULT CALLBACK CTransTip::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lp)->lpCreateParams);
    // Null for messages that arrive before WM_NCCREATE and once the destructor has let go, hence
    // the checks on self.
    CTransTip* self = (CTransTip*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (self) self->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        return 0;   // the tip stays until its owner destroys it
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_NCDESTROY:
        // The window can go before the object, for example with its owner; the destructor then
        // finds nothing to destroy, and Create can make a new window.
        if (self) self->m_Window = nullptr;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
