/*
 * Shows an image object in a control, fitted or at a scale, with scroll bars and a callback for
 * the program. Requests come in through Op and window messages through WindowProc; both change a
 * few settings and then call Layout, which derives the content size, the bars and the drawing
 * offset from them. Invalidate then asks for a paint, and Paint draws from those derived values
 * and the cache of scaled pixels. Anything that alters the image, scale, origin or size must
 * therefore run Layout before the next paint. The view works without a window too, measuring the
 * control instead.
 */
#include "ImageView.h"

#include <windowsx.h>
#include <algorithm>

#include "BackBuffer.h"

namespace {

// Window property that holds the view's pointer. AttachWindow sets it, WindowProc finds the view
// by it, and DetachWindow removes it.
const char kViewProp[] = "KroImageView";

// Keeps the control alive while its window handles one message: a callback
// may release the last reference to it.
class SelfGuard {
public:
    explicit SelfGuard(KROOBJ obj) : m_Obj(obj) { Kro0Retain(m_Obj); }
    ~SelfGuard() { Kro0Release(m_Obj); }
    SelfGuard(const SelfGuard&) = delete;
    SelfGuard& operator=(const SelfGuard&) = delete;
private:
    KROOBJ m_Obj;
};

// Restores the own DC's state a drawing caller may have changed.
void ResetDc(HDC dc) {
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
}

// Rounds to the nearest whole for a num of zero or more, halves upward: 7 / 2 gives (7 + 1) / 2 =
// 4. A zero divisor gives 0.
int RoundDiv(long long num, long long den) {
    return den ? (int)((num + den / 2) / den) : 0;
}

// C++ division cuts toward zero, which would map points just left of the picture to pixel 0. Here
// -1 / 4 gives -1, so they stay outside.
long long FloorDiv(long long num, long long den) {
    long long q = num / den;
    return (num % den != 0 && ((num < 0) != (den < 0))) ? q - 1 : q;
}

uint32_t BackgroundColor() {
    // A COLORREF has red in its low byte; the scaler and the cache take 0x00RRGGBB, so red and
    // blue change places.
    COLORREF c = GetSysColor(COLOR_BTNFACE);
    return (uint32_t)((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
}

}  // namespace

CImageView::CImageView(KROOBJ self) : m_Self(self) {}

CImageView::~CImageView() {
    // The engine takes the window down with the control; from here on it is a plain window.
    DetachWindow();
    KROOBJ image = m_Image;
    m_Image = 0;
    Kro0Release(image);
}

void CImageView::CopyFrom(const CImageView& o) {
    // Retained before the release, since both views may hold the same image and this one's
    // reference could be the last.
    Kro0Retain(o.m_Image);
    Kro0Release(m_Image);
    m_Image = o.m_Image;
    m_Fit = o.m_Fit;
    m_Scale = o.m_Scale;
    m_Passive = o.m_Passive;
    m_Callback = o.m_Callback;
    m_Context = o.m_Context;
    m_OriginX = o.m_OriginX;
    m_OriginY = o.m_OriginY;
    m_ProgramBars = o.m_ProgramBars;
    // Only bars set by the program are state of their own; otherwise Layout works them out again
    // from the image and the size.
    if (m_ProgramBars) {
        m_Bars[0] = o.m_Bars[0];
        m_Bars[1] = o.m_Bars[1];
    }
    m_Cache.Clear();
    Layout();
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

intptr_t CImageView::Op(int code, intptr_t a, intptr_t b, bool* handled) {
    *handled = true;
    // Without a window no WM_SIZE tells the view that the layout gave the
    // control another size: the readings lay out first.
    if (!m_Window && (code == KRO_VIEW_GET_SCROLL_ORIGIN || code == KRO_VIEW_GET_CONTENT_SIZE ||
                      code == KRO_VIEW_GET_SCROLL_INFO || code == KRO_VIEW_VIEW_TO_IMAGE))
        Layout();
    switch (code) {
    case KRO_VIEW_SET_IMAGE:
        return SetImage((KROOBJ)a);
    case KRO_VIEW_SET_FIT:
        m_Fit = a != 0;
        // The scale is taken only when fitting goes off. Zero or less means the image's own size,
        // and anything above 100 times is cut to that.
        if (!m_Fit) m_Scale = b > 0 ? (int)std::min<intptr_t>(b, 100 * KRO_VIEW_SCALE_ONE) : KRO_VIEW_SCALE_ONE;
        Layout();
        Invalidate(false);
        return 1;
    case KRO_VIEW_OPTION_4:
        // A passive view shows no bars, uses the origin as given and lets mouse hits through to
        // what lies beneath (WM_NCHITTEST).
        m_Passive = a != 0;
        Layout();
        Invalidate(false);
        return 1;
    case KRO_VIEW_SCROLL_TO:
        // Stored as given; Layout decides what becomes of it. It is held inside the content while
        // the view runs its own bars, used unchanged for program bars or a passive view, and has
        // no effect while fitting.
        m_OriginX = (int)a;
        m_OriginY = (int)b;
        Layout();
        Invalidate(false);
        return 1;
    case KRO_VIEW_GET_SCROLL_ORIGIN: {
        KroPoint* p = (KroPoint*)a;
        if (!p) return 0;
        // The offset really drawn, not the one asked for. It is negative when a fitted picture is
        // centred with space before it.
        p->X = m_ShownX;
        p->Y = m_ShownY;
        return 1;
    }
    case KRO_VIEW_REDRAW:
        Layout();   // the image's size may have changed with its pixels
        Invalidate(true);
        return 1;
    case KRO_VIEW_SET_CALLBACK:
        m_Callback = (KroViewCallback)a;
        m_Context = a ? (void*)b : nullptr;
        return 1;
    case KRO_VIEW_GET_CONTENT_SIZE: {
        KroSize* s = (KroSize*)a;
        if (!s) return 0;
        s->Width = m_ContentWidth;
        s->Height = m_ContentHeight;
        return 1;
    }
    case KRO_VIEW_SET_SCROLL_INFO:
        return SetScrollInfoOf((int)a, (const KroViewScrollInfo*)b);
    case KRO_VIEW_GET_SCROLL_INFO:
        return GetScrollInfoOf((int)a, (KroViewScrollInfo*)b);
    case KRO_VIEW_GET_DC:
        return m_Window ? (intptr_t)GetDC(m_Window) : 0;   // CS_OWNDC: nothing to release
    case KRO_VIEW_VIEW_TO_IMAGE: {
        const KroPoint* in = (const KroPoint*)a;
        return ViewToImage(in, b ? (KroPoint*)b : (KroPoint*)a);
    }
    default:
        *handled = false;
        return 0;
    }
}

int CImageView::SetImage(KROOBJ image) {
    // Zero is accepted and takes the image away; an object of another class is refused with
    // nothing changed.
    if (image && !Kro0IsKindOf(image, KRO_CLASS_BASE_IMAGE)) return 0;
    // Setting the same image again keeps the scroll position, but still reads its size anew and
    // marks the scaled pixels stale.
    if (image != m_Image) {
        Kro0Retain(image);
        KROOBJ old = m_Image;
        m_Image = image;
        Kro0Release(old);
        m_OriginX = m_OriginY = 0;
        // Another image keeps the cache's bitmap for its pixels; none lets it go.
        if (image) m_Cache.MarkStale();
        else m_Cache.Clear();
    }
    Layout();
    Invalidate(true);
    return 1;
}

// Returns 1 only for a point on the content, yet also writes the position for one outside it. With
// a 400 pixel wide image shown 200 wide at offset -30, view x 80 is content x 50 and image x 100;
// view x 10 is content x -20 and gives -40 with result 0.
int CImageView::ViewToImage(const KroPoint* in, KroPoint* out) const {
    if (!in || !out || !m_Image || m_ContentWidth <= 0 || m_ContentHeight <= 0) return 0;
    // Both coordinates are read before out is written, because Op passes one point as input and
    // output when the caller gives no second.
    const long long cx = (long long)in->X + m_ShownX, cy = (long long)in->Y + m_ShownY;
    // The image pixel whose footprint holds the content pixel.
    out->X = (int32_t)FloorDiv(cx * m_ImageWidth, m_ContentWidth);
    out->Y = (int32_t)FloorDiv(cy * m_ImageHeight, m_ContentHeight);
    return cx >= 0 && cy >= 0 && cx < m_ContentWidth && cy < m_ContentHeight;
}

int CImageView::GetScrollInfoOf(int bar, KroViewScrollInfo* info) const {
    // The caller must fill in Size beforehand; a smaller structure is refused. Only the fields
    // named in Mask are written.
    if (bar < 0 || bar > 1 || !info || info->Size < (int32_t)sizeof(KroViewScrollInfo)) return 0;
    const Bar& s = m_Bars[bar];
    if (info->Mask & KRO_VIEW_SIF_RANGE) {
        info->Min = s.Min;
        info->Max = s.Max;
    }
    if (info->Mask & KRO_VIEW_SIF_PAGE) info->Page = s.Page;
    if (info->Mask & KRO_VIEW_SIF_POS) info->Pos = s.Pos;
    return 1;
}

int CImageView::SetScrollInfoOf(int bar, const KroViewScrollInfo* info) {
    if (bar < 0 || bar > 1 || !info || info->Size < (int32_t)sizeof(KroViewScrollInfo)) return 0;
    // From here on Layout leaves range, page and position alone and only decides whether each bar
    // shows.
    if (!m_ProgramBars) {
        // The program takes the bars over from the state they show now.
        m_ProgramBars = true;
    }
    Bar& s = m_Bars[bar];
    if (info->Mask & KRO_VIEW_SIF_RANGE) {
        s.Min = info->Min;
        s.Max = info->Max;
    }
    if (info->Mask & KRO_VIEW_SIF_PAGE) s.Page = std::max(0, info->Page);
    if (info->Mask & KRO_VIEW_SIF_POS) s.Pos = info->Pos;
    Layout();
    Invalidate(false);
    return 1;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

void CImageView::ViewSize(int* width, int* height) const {
    if (m_Window) {
        RECT r;
        GetClientRect(m_Window, &r);
        *width = r.right;
        *height = r.bottom;
        return;
    }
    KroSize s = {0, 0};
    KroCall(m_Self, KRO_GET_SIZE, (intptr_t)&s);
    *width = std::max(0, s.Width);
    *height = std::max(0, s.Height);
}

void CImageView::Layout() {
    // ApplyBars can resize the client area, which sends WM_SIZE and so calls Layout again before
    // the first call is done. The flag turns that inner call away. It is cleared on the last line,
    // so a return added in between would block every later layout.
    if (m_InLayout) return;
    m_InLayout = true;
    // An image that is missing or cannot give its size leaves zeros here; the content is then
    // empty, and Paint and ViewToImage skip the picture.
    m_ImageWidth = m_ImageHeight = 0;
    if (m_Image) {
        KroSize s = {0, 0};
        if (KroCall(m_Image, KRO_IMAGE_GET_INFO, (intptr_t)&s) && s.Width > 0 && s.Height > 0) {
            m_ImageWidth = s.Width;
            m_ImageHeight = s.Height;
        }
    }
    // The whole area the view has, scroll bars included.
    int outerW = 0, outerH = 0;
    // The window rectangle stays the same when bars come and go. The client rectangle would shrink
    // with each bar, and the choice of bars would depend on its own result.
    if (m_Window) {
        RECT r;
        GetWindowRect(m_Window, &r);
        outerW = r.right - r.left;
        outerH = r.bottom - r.top;
    } else {
        ViewSize(&outerW, &outerH);
    }
    const int barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
    // 64-bit, because products such as 60000 x 60000 do not fit an int.
    const long long W = m_ImageWidth, H = m_ImageHeight;

    m_ContentWidth = m_ContentHeight = 0;
    if (W > 0 && H > 0) {
        if (m_Fit) {
            if (outerW > 0 && outerH > 0) {
                int cw, ch;
                // Compares the two aspect ratios without dividing. An 800 x 400 image in a 300 x
                // 300 view has 240000 >= 120000, so the width fills the view and the height
                // becomes 400 * 300 / 800 = 150.
                if (W * outerH >= H * outerW) {
                    cw = outerW;
                    ch = RoundDiv(H * outerW, W);
                } else {
                    ch = outerH;
                    cw = RoundDiv(W * outerH, H);
                }
                // A side a pixel short of the view's comes from rounding, not from the aspect.
                if (outerW - cw <= 1) cw = outerW;
                if (outerH - ch <= 1) ch = outerH;
                // An image at the view's size but for the pixel a caller's fitted size
                // rounds up to is shown as it is: scaling it by that pixel would take a
                // whole pass over it and blur it.
                if (W - cw >= 0 && W - cw <= 1 && H - ch >= 0 && H - ch <= 1) {
                    // A 301 x 200 image in a 300 x 200 view first gets 300 x 199, then 300 x 200
                    // from the rounding step, and ends here at 301 x 200, with one column cut off
                    // rather than all of them rescaled.
                    cw = (int)W;
                    ch = (int)H;
                }
                // A very flat image can round to nothing: 10000 x 1 in a 100 x 100 view gives
                // height 0, which is raised to 1.
                m_ContentWidth = std::max(1, cw);
                m_ContentHeight = std::max(1, ch);
            }
        } else {
            m_ContentWidth = std::max(1, RoundDiv(W * m_Scale, KRO_VIEW_SCALE_ONE));
            m_ContentHeight = std::max(1, RoundDiv(H * m_Scale, KRO_VIEW_SCALE_ONE));
        }
    }

    // Which bars show, and the view's size inside them.
    bool showH = false, showV = false;
    // Both bars stay hidden, even when the program has set ranges.
    if (m_Passive) {
    } else if (m_ProgramBars) {
        for (int i = 0; i < 2; i++) {
            const Bar& s = m_Bars[i];
            // A bar shows only when its range holds more than one page: 0 to 99 with page 50
            // shows, with page 100 it does not. The count is 64-bit so that extreme ranges cannot
            // overflow.
            bool shown = s.Max > s.Min && (long long)s.Max - s.Min + 1 > std::max(1, s.Page);
            (i == 0 ? showH : showV) = shown;
        }
    } else if (!m_Fit && m_ContentWidth > 0) {
        // Each bar takes room from the other direction, so a second pass is needed. For 290 x 400
        // content in a 300 x 300 view with 17 pixel bars, the first pass finds only the vertical
        // bar; the second has 283 pixels of width left and adds the horizontal one.
        for (int pass = 0; pass < 2; pass++) {
            showH = m_ContentWidth > outerW - (showV ? barW : 0);
            showV = m_ContentHeight > outerH - (showH ? barH : 0);
        }
    }
    const int vw = std::max(0, outerW - (showV ? barW : 0));
    const int vh = std::max(0, outerH - (showH ? barH : 0));

    // Where the content is drawn.
    if (m_Fit) {
        // The offset is the content coordinate at the view's top-left corner, so centring makes it
        // negative: content 150 high in a view of 300 gives -75 and starts 75 pixels down.
        m_ShownX = -((vw - m_ContentWidth) / 2);
        m_ShownY = -((vh - m_ContentHeight) / 2);
    } else if (m_ProgramBars || m_Passive) {
        m_ShownX = m_OriginX;
        m_ShownY = m_OriginY;
    } else {
        // The view's own bars keep a larger content inside the view.
        if (m_ContentWidth > vw) m_OriginX = std::max(0, std::min(m_OriginX, m_ContentWidth - vw));
        // The last position is content less view: 400 in a view of 283 stops at 117.
        if (m_ContentHeight > vh) m_OriginY = std::max(0, std::min(m_OriginY, m_ContentHeight - vh));
        m_ShownX = m_OriginX;
        m_ShownY = m_OriginY;
    }

    if (!m_ProgramBars) {
        m_Bars[0] = Bar();
        m_Bars[1] = Bar();
        // Max is inclusive and the page is the visible size, so the bar's last position, Max -
        // Page + 1, equals the limit of the origin above.
        if (showH) m_Bars[0] = {0, m_ContentWidth - 1, vw, m_OriginX, true};
        if (showV) m_Bars[1] = {0, m_ContentHeight - 1, vh, m_OriginY, true};
    } else {
        m_Bars[0].Shown = showH;
        m_Bars[1].Shown = showV;
    }
    ApplyBars();
    m_InLayout = false;
}

void CImageView::ApplyBars() {
    if (!m_Window) return;
    for (int i = 0; i < 2; i++) {
        const Bar& s = m_Bars[i];
        Bar& done = m_Applied[i];
        // Showing or hiding a bar resizes the client area: only on a change.
        if (s.Shown == done.Shown && (!s.Shown || (s.Min == done.Min && s.Max == done.Max &&
                                                   s.Page == done.Page && s.Pos == done.Pos)))
            continue;
        const int which = i == 0 ? SB_HORZ : SB_VERT;
        if (s.Shown) {
            // The values go in before the bar is shown, so it never appears with an old range.
            SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, s.Min, s.Max, (UINT)s.Page, s.Pos, 0};
            SetScrollInfo(m_Window, which, &si, FALSE);
        }
        if (s.Shown != done.Shown) ShowScrollBar(m_Window, which, s.Shown ? TRUE : FALSE);
        done = s;
    }
}

// A new scale or origin passes false: the image's pixels are the same, and Paint hands the cache
// the new size and area anyway. The mark is set without a window too.
void CImageView::Invalidate(bool pixelsChanged) {
    if (pixelsChanged) m_Cache.MarkStale();
    if (m_Window) InvalidateRect(m_Window, nullptr, FALSE);
}

// ---------------------------------------------------------------------------
// Window
// ---------------------------------------------------------------------------

void CImageView::AttachWindow(HWND window) {
    if (m_Window == window) return;
    if (m_Window) DetachWindow();
    m_Window = window;
    // Nothing has been applied to the new window yet, so the record of the last window's bars must
    // not suppress the first update.
    m_Applied[0] = m_Applied[1] = Bar();
    // Set before Layout, whose bar changes send messages that WindowProc has to route to this
    // view.
    SetPropA(window, kViewProp, (HANDLE)this);
    Layout();
    Invalidate(false);
}

void CImageView::DetachWindow() {
    if (!m_Window) return;
    // Another view may have attached to the window since; its entry is left in place.
    if (GetPropA(m_Window, kViewProp) == (HANDLE)this) RemovePropA(m_Window, kViewProp);
    // ReleaseCapture sends WM_CAPTURECHANGED at once. With this view's property already removed,
    // the message no longer reaches it.
    if (GetCapture() == m_Window) ReleaseCapture();
    m_Window = nullptr;
    m_Tracking = false;
    // A view without a window draws nothing: its scaled copy would only hold memory.
    m_Cache.Clear();
}

LRESULT CALLBACK CImageView::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CImageView* v = (CImageView*)GetPropA(hwnd, kViewProp);
    // Messages before a view is attached, or after it has let go of the window, get the default
    // handling.
    if (!v) {
        if (msg == WM_ERASEBKGND) return 1;
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    // The guard's release may destroy the control, so nothing may use v once OnMessage has
    // returned.
    SelfGuard guard(v->m_Self);
    return v->OnMessage(msg, wp, lp);
}

// The pointers passed as data mostly refer to the caller's locals and hold only during the call.
// Without a callback the result is 0, the same as an event not handled.
intptr_t CImageView::Fire(int event, intptr_t data, intptr_t extra) {
    if (!m_Callback) return 0;
    return m_Callback(m_Self, event, data, extra, m_Context);
}

intptr_t CImageView::FireMouse(int event, LPARAM lp, WPARAM keys) {
    // The signed macros matter while the mouse is captured: a point left of the window has x = -1,
    // which LOWORD would turn into 65535.
    KroPoint p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    return Fire(event, (intptr_t)&p, (intptr_t)keys);
}

LRESULT CImageView::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // Kept in a local because a handler or callback may detach the view and clear m_Window while
    // the handle is still needed.
    HWND hwnd = m_Window;
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;   // the paint covers every pixel
    case WM_PAINT:
        OnPaint();
        return 0;
    // The sender supplies the DC, so there is no BeginPaint and the whole client area counts as
    // the update.
    case WM_PRINTCLIENT: {
        RECT r;
        GetClientRect(hwnd, &r);
        Paint((HDC)wp, r);
        return 0;
    }
    case WM_SIZE:
        Layout();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_NCHITTEST:
        if (m_Passive) return HTTRANSPARENT;
        break;
    case WM_HSCROLL:
        OnScroll(0, LOWORD(wp));
        return 0;
    case WM_VSCROLL:
        OnScroll(1, LOWORD(wp));
        return 0;
    case WM_LBUTTONDOWN:
        // With the capture, moves and the release arrive even when the mouse leaves the window.
        SetCapture(hwnd);
        m_Tracking = true;
        FireMouse(KRO_VIEW_EV_MOUSE_DOWN, lp, wp);
        return 0;
    case WM_MOUSEMOVE:
        FireMouse(KRO_VIEW_EV_MOUSE_MOVE, lp, wp);
        return 0;
    case WM_LBUTTONUP: {
        // Read before ReleaseCapture, which sends WM_CAPTURECHANGED and so clears the member. The
        // event is fired only if the press began here and the capture was not lost meanwhile.
        bool tracking = m_Tracking;
        m_Tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (tracking) FireMouse(KRO_VIEW_EV_MOUSE_UP, lp, wp);
        return 0;
    }
    case WM_CAPTURECHANGED:
        m_Tracking = false;
        return 0;
    case WM_SETCURSOR:
        // The message carries no position, so it is asked of the system. A callback result of 1
        // means the cursor is set, and TRUE keeps the default handling from replacing it.
        if (LOWORD(lp) == HTCLIENT && m_Callback) {
            POINT pt;
            GetCursorPos(&pt);
            ScreenToClient(hwnd, &pt);
            KroPoint p = {pt.x, pt.y};
            if (Fire(KRO_VIEW_EV_CURSOR, (intptr_t)&p, 0) == 1) return TRUE;
        }
        break;
    case WM_NCDESTROY:
        DetachWindow();
        return DefWindowProcA(hwnd, msg, wp, lp);
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void CImageView::OnScroll(int bar, int request) {
    Bar& s = m_Bars[bar];
    if (!s.Shown) return;
    const int page = std::max(1, s.Page);
    const int line = std::max(1, page / 10);
    // The last position that still fills a page: range 0 to 399 with page 283 gives 117. A page
    // larger than the range leaves Min.
    const int top = std::max(s.Min, s.Max - page + 1);
    int pos = s.Pos;
    switch (request) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = s.Min; break;
    case SB_BOTTOM: pos = top; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The message itself has only 16 bits for the thumb's position; nTrackPos gives all 32. If
        // the query fails, the position stays and nothing is fired.
        SCROLLINFO si = {sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (GetScrollInfo(m_Window, bar == 0 ? SB_HORZ : SB_VERT, &si)) pos = si.nTrackPos;
        break;
    }
    default:
        return;   // SB_ENDSCROLL
    }
    pos = std::max(s.Min, std::min(pos, top));
    if (pos == s.Pos) return;
    s.Pos = pos;
    // Recorded as applied along with the call below, so the next Layout does not set the same
    // position again.
    m_Applied[bar].Pos = pos;
    SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(m_Window, bar == 0 ? SB_HORZ : SB_VERT, &si, TRUE);
    // With program bars only the bar moves here; the program hears of it through the event and
    // scrolls the content itself.
    if (!m_ProgramBars) {
        // The view's own bars move the content with them.
        (bar == 0 ? m_OriginX : m_OriginY) = pos;
        Layout();
        InvalidateRect(m_Window, nullptr, FALSE);
    }
    Fire(bar == 0 ? KRO_VIEW_EV_HSCROLL : KRO_VIEW_EV_VSCROLL, pos, request);
}

void CImageView::OnPaint() {
    // EndPaint needs the handle even if the callback took the view off its window during Paint.
    HWND hwnd = m_Window;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    Paint(dc, ps.rcPaint);
    EndPaint(hwnd, &ps);
}

void CImageView::Paint(HDC dc, const RECT& update) {
    // One off-screen picture serves every view of the GUI thread; a paint
    // nested inside a callback's drawing goes straight to its window.
    static CBackBuffer back;
    static bool backBusy = false;
    HWND hwnd = m_Window;
    ResetDc(dc);
    RECT client;
    GetClientRect(hwnd, &client);
    const uint32_t bg = BackgroundColor();
    // Where the scaled picture lies it is copied straight from the cache to
    // the window; only the surround is drawn off-screen first. No pixel is
    // drawn twice, so nothing flickers, and the picture is copied once.
    RECT picture = {0, 0, 0, 0};
    bool havePicture = false;
    // Remembers which image the cache was prepared for, to compare after the callback has run.
    const KROOBJ prepared = m_Image;
    if (m_Image && m_ContentWidth > 0 && m_ContentHeight > 0) {
        // The client area in content coordinates, while content below is the content in client
        // coordinates. With offset -75, content height 150 and a client height of 300, needed runs
        // from -75 to 225 and content from 75 to 225.
        const KroRect needed = {m_ShownX, m_ShownY, m_ShownX + client.right, m_ShownY + client.bottom};
        const RECT content = {-m_ShownX, -m_ShownY, m_ContentWidth - m_ShownX, m_ContentHeight - m_ShownY};
        havePicture = m_Cache.Prepare(m_Image, m_ImageWidth, m_ImageHeight, m_ContentWidth, m_ContentHeight, needed,
                                      bg) &&
                      IntersectRect(&picture, &content, &client);
    }
    // Without the buffer, because it is in use or could not be made, the surround is drawn
    // directly on the given DC.
    HDC mem = backBusy ? nullptr : back.Begin(dc, client.right, client.bottom);
    HDC target = mem ? mem : dc;
    // Set before the callback runs, since a paint started from there would otherwise draw over
    // this one's buffer.
    if (mem) backBusy = true;
    const int savedTarget = SaveDC(target);
    // Neither the fill nor the callback can draw where the picture goes. The outer save and
    // restore lifts this clip again, which the shared buffer needs for its next use.
    if (havePicture) ExcludeClipRect(target, picture.left, picture.top, picture.right, picture.bottom);
    HBRUSH brush = CreateSolidBrush(RGB((bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF));
    FillRect(target, &client, brush);
    DeleteObject(brush);
    if (m_Callback) {
        KroRect r = {0, 0, client.right, client.bottom};
        // Undoes whatever the callback selects, clips or shifts, before the outer state is
        // restored.
        int saved = SaveDC(target);
        Fire(KRO_VIEW_EV_BACKGROUND, (intptr_t)target, (intptr_t)&r);
        RestoreDC(target, saved);
    }
    RestoreDC(target, savedTarget);
    if (mem) {
        const int saved = SaveDC(dc);
        // The buffer holds no picture in this area, so copying it would put leftover pixels on the
        // window.
        if (havePicture) ExcludeClipRect(dc, picture.left, picture.top, picture.right, picture.bottom);
        BitBlt(dc, update.left, update.top, update.right - update.left, update.bottom - update.top, mem,
               update.left, update.top, SRCCOPY);
        RestoreDC(dc, saved);
        backBusy = false;
    }
    // The callback may have taken the view off its window or given it
    // another image (which paints again).
    RECT part;
    // The picture comes last and is limited to the part that needs painting.
    if (havePicture && m_Window == hwnd && m_Image == prepared && IntersectRect(&part, &picture, &update))
        m_Cache.Draw(dc, -m_ShownX, -m_ShownY, part);
}
