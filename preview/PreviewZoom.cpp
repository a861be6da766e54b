// The preview window's zoom: fit and the zoom steps, the layout on resize,
// the scroll bars and scrolling, the synchronous render of a scrolled region,
// panning, the grey surround and the view kept centred through a rotation.
// The arithmetic is PreviewZoomModel's; this file applies it to the view.
#include "PreviewWindow.h"

#include <stdio.h>
#include <string.h>

#include "BrowserFrame.h"
#include "KroUI.h"
#include "PreviewZoomModel.h"
#include "ResourceIds.h"
#include "Viewpane.h"

using namespace PreviewZoom;

namespace {

// Applies zoom steps, fit, scrolling and rotation to the view by keeping a region of the zoomed
// picture, in zoomed pixels, and rendering just that part. A zoom step or a new fit size fills
// m_RequestedRegion and m_OutputSize and calls StartRerender; AfterRenderShown then turns the
// requested values into the current m_Region and m_DisplaySize. Scrolling and resizing outside fit
// mode move m_Region directly and go through RenderVisibleRect, which renders before it returns.
// ScrollViewTo records the view's centre in m_PictOrgX and m_PictOrgY and in the main window's
// shared placement, from where ApplyZoom can restore it.
const COLORREF kSurroundColour = RGB(89, 89, 89);

// GDI regions released on every path.
class RegionGuard {
public:
    // Takes ownership of the region; a null handle from a failed creation is accepted, so callers
    // check Get() before use.
    explicit RegionGuard(HRGN r) : m_Region(r) {}
    ~RegionGuard() {
        if (m_Region) DeleteObject(m_Region);
    }
    // A copy would delete the same GDI handle a second time, so copying is ruled out.
    RegionGuard(const RegionGuard&) = delete;
    RegionGuard& operator=(const RegionGuard&) = delete;
    HRGN Get() const { return m_Region; }

private:
    HRGN m_Region;
};

// Replaces each non-positive part by 1, so the result can be divided by safely before any picture
// has set the zoom: 0/0 reads as 1/1 and 5/0 as 5/1.
Ratio CurrentRatio(int num, int den) {
    return Ratio{num > 0 ? num : 1, den > 0 ? den : 1};
}

}  // namespace

// Leaves m_FitIn, m_ZoomStep and the picture origin untouched, as those are the user's placement
// and not the state of one picture.
void CPreviewWindow::InitZoomState() {
    m_ZoomNum = 1;
    m_ZoomDen = 1;
    m_ZoomRatio = 1.0;
    m_MinZoomRatio = 1.0;
    SetRectEmpty(&m_Region);
    SetRectEmpty(&m_RequestedRegion);
    m_DisplaySize.cx = m_DisplaySize.cy = 0;
    m_OutputSize.cx = m_OutputSize.cy = 0;
    m_RulersShown = 0;
    m_RulerThickness = 0;
    m_Capture = 0;
    m_EyedropperMode = 0;
    m_LastMouse.x = m_LastMouse.y = 0;
    // Zero is a valid coordinate, so the marker starts at -1 on both axes.
    m_Marker.x = m_Marker.y = -1;
    memset(m_Readout, 0, sizeof m_Readout);
}

void CPreviewWindow::SanitizeZoomPlacement(int* fitIn, int* zoomStep, int* orgX, int* orgY) {
    SanitizePlacement(fitIn, zoomStep, orgX, orgY);
}

// ---------------------------------------------------------------------------
// The view's size and bars
// ---------------------------------------------------------------------------

SIZE CPreviewWindow::ViewSize() const {
    SIZE s = {0, 0};
    // Without a view the size is 0 by 0, and negative sizes are raised to 0 below, so callers
    // never compute with a negative extent.
    if (!m_View) return s;
    KroSize k = {0, 0};
    KroCall(m_View, KRO_GET_SIZE, (intptr_t)&k);
    s.cx = k.Width > 0 ? k.Width : 0;
    s.cy = k.Height > 0 ? k.Height : 0;
    return s;
}

// The view's bars are its window's own: a shown bar takes its thickness from
// the other axis, so the visible part is computed with the bars the display needs.
SIZE CPreviewWindow::VisibleViewSize(SIZE control, int displayW, int displayH) const {
    const Size v = ClientWithBars(Size{(int)control.cx, (int)control.cy}, displayW, displayH,
                                  GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL));
    SIZE s = {v.W, v.H};
    return s;
}

POINT CPreviewWindow::ViewScrollOrigin() const {
    POINT p = {0, 0};
    KroPoint k = {0, 0};
    // A failed call leaves the origin at 0,0, which the centre calculations read as an unscrolled
    // view.
    if (m_View && KroCall(m_View, KRO_VIEW_GET_SCROLL_ORIGIN, (intptr_t)&k)) {
        p.x = k.X;
        p.y = k.Y;
    }
    return p;
}

// Hiding a bar sends an all-zero range, which BarHasRange reads as no range. For a shown bar,
// range is the whole zoomed picture on that axis, page the visible part and pos the first visible
// pixel, all in zoomed pixels.
void CPreviewWindow::SetBar(int bar, int shown, int range, int page, int pos) {
    if (!m_View) return;
    KroViewScrollInfo info = {sizeof info, KRO_VIEW_SIF_ALL, 0, 0, 0, 0};
    if (shown) {
        // Max is included: a display of `range` pixels runs 0 .. range - 1.
        info.Max = range > 0 ? range - 1 : 0;
        info.Page = page;
        info.Pos = pos;
    }
    KroCall(m_View, KRO_VIEW_SET_SCROLL_INFO, bar, (intptr_t)&info);
    // Bars of a framework scroll control take their steps there as well.
    const char* name = bar == KRO_VIEW_BAR_HORZ ? "Imgc_Internal_HoriScroll" : "Imgc_Internal_VertScroll";
    if (shown) {
        if (KROOBJ control = Control(name)) {
            KroCall(control, KRO_SCROLL_SET_PAGE, page);
            // A line step is a third of the page, so a page of 400 steps by 133. A page below 3
            // would divide to 0 and the arrows would not move, hence the minimum of 1.
            KroCall(control, KRO_SCROLL_SET_LINE, page / 3 > 0 ? page / 3 : 1);
        }
    }
}

void CPreviewWindow::HideScrollBars() {
    SetBar(KRO_VIEW_BAR_HORZ, 0, 0, 0, 0);
    SetBar(KRO_VIEW_BAR_VERT, 0, 0, 0, 0);
}

int CPreviewWindow::BarHasRange(int bar) const {
    if (!m_View) return 0;
    KroViewScrollInfo info = {sizeof info, KRO_VIEW_SIF_ALL, 0, 0, 0, 0};
    if (!KroCall(m_View, KRO_VIEW_GET_SCROLL_INFO, bar, (intptr_t)&info)) return 0;
    // The bar can move when its inclusive span is larger than the page: 0 to 999 with a page of
    // 400 gives 1000 > 400, while a page of 1000 gives no range. A page of 0 counts as 1, and the
    // 64-bit subtraction keeps extreme limits from overflowing.
    return info.Max > info.Min && (long long)info.Max - info.Min + 1 > (info.Page > 1 ? info.Page : 1);
}

// ---------------------------------------------------------------------------
// Zoom commands
// ---------------------------------------------------------------------------

int CPreviewWindow::ZoomInHandler(KROOBJ, int event, intptr_t, void* context) {
    // The context must be the window itself, since it is cast without a check of its type. Events
    // other than a click are answered with 1 as well and change nothing.
    CPreviewWindow* w = (CPreviewWindow*)context;
    if (w && event == KRO_EV_CLICK) w->OnZoomInClick();
    return 1;
}

int CPreviewWindow::ZoomOutHandler(KROOBJ, int event, intptr_t, void* context) {
    CPreviewWindow* w = (CPreviewWindow*)context;
    if (w && event == KRO_EV_CLICK) w->OnZoomOutClick();
    return 1;
}

int CPreviewWindow::FitInHandler(KROOBJ, int event, intptr_t, void* context) {
    CPreviewWindow* w = (CPreviewWindow*)context;
    if (w && event == KRO_EV_CLICK) w->OnFitInClick();
    return 1;
}

void CPreviewWindow::OnZoomInClick() {
    if (!m_View || !m_ViewReady) return;
    KROOBJ button = Control("Btn_ZoomIn");
    // A disabled button refuses the step here too; when the form has no such control, the step
    // goes ahead.
    if (button && !KroCall(button, KRO_IS_ENABLED)) return;
    // The step is worked out in a local, so a refusal by ZoomInStep leaves both m_ZoomStep and fit
    // mode as they were.
    int step = m_ZoomStep;
    if (!ZoomInStep(CurrentRatio(m_ZoomNum, m_ZoomDen), &step)) return;
    m_FitIn = 0;
    m_ZoomStep = step;
    ApplyZoom(0);
}

void CPreviewWindow::OnZoomOutClick() {
    if (!m_View || !m_ViewReady) return;
    KROOBJ button = Control("Btn_ZoomOut");
    if (button && !KroCall(button, KRO_IS_ENABLED)) return;
    int step = m_ZoomStep;
    // The ratio on screen is passed with the stored step because in fit mode the two can differ:
    // the fit ratio need not be one of the steps.
    if (!ZoomOutStep(CurrentRatio(m_ZoomNum, m_ZoomDen), &step)) return;
    m_FitIn = 0;
    m_ZoomStep = step;
    ApplyZoom(0);
}

// Only switches the mode; OnClientSize computes the fit and renders if the fitted size differs
// from m_DisplaySize.
void CPreviewWindow::OnFitInClick() {
    if (!m_ViewReady) return;
    m_FitIn = 1;
    if (m_MainWindow) m_MainWindow->GetReviewPlacement().FitInMode = 1;
    RECT client;
    if (m_hWnd && GetClientRect(m_hWnd, &client)) OnClientSize(client.right, client.bottom);
}

// Sets the buttons from the step as soon as it is chosen; AfterRenderShown sets them again from
// the ratio. The lower limit depends on the picture's size, the upper one does not.
void CPreviewWindow::UpdateZoomButtons(int step) {
    EnableControl("Btn_ZoomIn", CanZoomIn(step));
    EnableControl("Btn_ZoomOut", CanZoomOut(step, m_FullWidth, m_FullHeight));
}

// Moves the view to m_ZoomStep around a centre point: the saved picture origin when savedOrigin is
// set, otherwise the point now in the middle of the view. m_ZoomNum and m_ZoomDen keep the old
// ratio until AfterRenderShown, because the old centre must be read with the ratio it was shown
// at.
void CPreviewWindow::ApplyZoom(int savedOrigin) {
    if (!m_View) return;
    m_ZoomStep = ClampStep(m_ZoomStep);
    if (m_MainWindow) {
        ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
        shared.FitInMode = m_FitIn;
        shared.ZoomValue = m_ZoomStep;
    }
    const Ratio step = StepRatio(m_ZoomStep);
    const Ratio current = CurrentRatio(m_ZoomNum, m_ZoomDen);
    const SIZE control = ViewSize();
    const int e = ScaleDim(m_FullWidth, step), g = ScaleDim(m_FullHeight, step);
    const SIZE view = VisibleViewSize(control, e, g);

    // The centre of the new view in pixels of the newly zoomed image.
    int64_t cx, cy;
    if (savedOrigin) {
        // SanitizePlacement works on copies, so a correction made for this call does not overwrite
        // the kept origin or the mode.
        int ox = m_PictOrgX, oy = m_PictOrgY, fit = m_FitIn, n = m_ZoomStep;
        SanitizePlacement(&fit, &n, &ox, &oy);
        cx = ox < e ? ox : e;
        cy = oy < g ? oy : g;
    } else {
        const POINT scroll = ViewScrollOrigin();
        // The region's start, the scroll inside it and half the view add up to the centre in old
        // zoomed pixels. With left 200, scroll 0 and a view of 800 the centre is 600; going from
        // 1/2 to 1/1 moves it to 1200. This has to be read before the bars change below.
        cx = Rescale((int64_t)m_Region.left + scroll.x + view.cx / 2, current, step);
        cy = Rescale((int64_t)m_Region.top + scroll.y + view.cy / 2, current, step);
    }

    m_ZoomRatio = RatioValue(step);
    m_DisplaySize.cx = e;
    m_DisplaySize.cy = g;

    const Axis h = CentredAxis(cx, e, view.cx);
    const Axis v = CentredAxis(cy, g, view.cy);
    HideScrollBars();
    SetBar(KRO_VIEW_BAR_HORZ, h.Bar, e, view.cx, h.Pos);
    SetBar(KRO_VIEW_BAR_VERT, v.Bar, g, view.cy, v.Pos);
    // Only the requested region changes here; m_Region still describes the picture on screen until
    // the new render is shown.
    SetRect(&m_RequestedRegion, h.Lo, v.Lo, h.Hi, v.Hi);

    UpdateZoomButtons(m_ZoomStep);
    KroCall(m_View, KRO_VIEW_REDRAW);
    m_OutputSize.cx = e;
    m_OutputSize.cy = g;
    // The requested region, output size and ratio are all set by now, so the render starts from
    // one consistent set. Before the view is ready they are just stored.
    if (m_ViewReady) StartRerender(0);
}

void CPreviewWindow::ShowZoomPercent() {
    KROOBJ text = Control("view_2");
    if (!text || !m_DisplayedImage) return;
    char buffer[32];
    // A ratio of 3333/10000 is shown as 33.3%.
    snprintf(buffer, sizeof buffer, "%.1f%%", RatioValue(CurrentRatio(m_ZoomNum, m_ZoomDen)) * 100.0);
    KroCall(text, KRO_SET_TEXT, (intptr_t)buffer);
}

SIZE CPreviewWindow::GetFitSize(SIZE full) const {
    const SIZE view = ViewSize();
    const Ratio r = FitRatio((int)full.cx, (int)full.cy, (int)view.cx, (int)view.cy);
    const Size s = FitSize((int)full.cx, (int)full.cy, r);
    SIZE out = {s.W, s.H};
    return out;
}

// Puts the zoom state at the fit of the new picture, whatever m_FitIn says, and returns that size
// to the caller. ZoomAfterFullLoad applies the user's own step afterwards.
SIZE CPreviewWindow::ResetZoomForLoad() {
    SIZE full = {m_FullWidth, m_FullHeight};
    const SIZE fitted = GetFitSize(full);
    m_DisplaySize = fitted;
    m_OutputSize = fitted;
    SetRect(&m_Region, 0, 0, fitted.cx, fitted.cy);
    m_RequestedRegion = m_Region;
    // The ratio comes from the widths: a picture 4000 wide fitted to 1000 gives 1000/4000, or
    // 0.25. An empty picture falls back on 1 for either part.
    m_ZoomNum = fitted.cx > 0 ? fitted.cx : 1;
    m_ZoomDen = m_FullWidth > 0 ? m_FullWidth : 1;
    m_ZoomRatio = (double)m_ZoomNum / m_ZoomDen;
    m_MinZoomRatio = MinimumRatio(m_FullWidth, m_FullHeight);
    return fitted;
}

void CPreviewWindow::ZoomAfterFullLoad() {
    // The layout may render and scroll the new picture at its load size, which
    // moves the picture origin: the one kept from before is put back after it.
    const int keptX = m_PictOrgX, keptY = m_PictOrgY;
    RECT client;
    if (m_hWnd && GetClientRect(m_hWnd, &client)) OnClientSize(client.right, client.bottom);
    m_PictOrgX = keptX;
    m_PictOrgY = keptY;
    if (m_FitIn) {
        // The layout renders anew when the fitted size changed; otherwise the
        // load's result is the fit rendering unless the settings, the region
        // or the turn changed meanwhile.
        if (m_RenderJob) return;
        if (LoadResultIsCurrent()) {
            m_LoadRenderKnown = 0;
            // No new render is started on this path, so the step that makes the requested region
            // and size current is called directly.
            AfterRenderShown(1);
            if (m_hWnd && GetClientRect(m_hWnd, &client)) OnClientSize(client.right, client.bottom, 0);
            return;
        }
        StartRerender(0);
        return;
    }
    // The stored step may come from another picture, so it is raised where needed before use.
    // ApplyZoom(1) then centres on the origin put back above.
    m_ZoomStep = RaiseStepToShow(m_ZoomStep, m_FullWidth, m_FullHeight);
    ApplyZoom(1);
}

// Makes the requested region and size current once their picture is on screen; every later scroll
// and zoom calculation starts from them. With centre set and outside fit mode, it also scrolls the
// view within the rendered picture.
void CPreviewWindow::AfterRenderShown(int centre) {
    m_Region = m_RequestedRegion;
    m_DisplaySize = m_OutputSize;
    // The ratio is kept in ten-thousandths from here on; the zoom steps read it so.
    const double scaled = m_ZoomRatio * 10000.0;
    // The cast truncates, so 0.33339 becomes 3333. The limits are tested before the cast because
    // converting an out-of-range double to int is undefined; anything below one ten-thousandth is
    // kept as 1.
    m_ZoomNum = scaled >= 1 ? (scaled < 2147483647.0 ? (int)scaled : 2147483647) : 1;
    m_ZoomDen = 10000;
    EnableControl("Btn_ZoomIn", m_ZoomRatio < kMaxRatio);
    // The small tolerance keeps a ratio that equals the minimum, apart from rounding in the
    // doubles, from enabling zoom out.
    EnableControl("Btn_ZoomOut", m_ZoomRatio >= kMinRatio && m_ZoomRatio > m_MinZoomRatio + 1e-12);
    if (centre && !m_FitIn && m_DisplayedImage) {
        KroSize s = {0, 0};
        KroCall(m_DisplayedImage, KRO_IMAGE_GET_INFO, (intptr_t)&s);
        const SIZE view = VisibleViewSize(ViewSize(), m_DisplaySize.cx, m_DisplaySize.cy);
        ScrollViewTo(CentreOffset(s.Width, view.cx, BarHasRange(KRO_VIEW_BAR_HORZ)),
                     CentreOffset(s.Height, view.cy, BarHasRange(KRO_VIEW_BAR_VERT)));
    }
    ShowZoomPercent();
    // A readout on screen shows the new pixels under the pointer.
    if (IsReadoutVisible()) ShowReadout(m_LastMouse);
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

void CPreviewWindow::OnClientSize(int width, int height, int relayoutForm) {
    if (!m_Form) return;
    // After a render only the view's part needs doing unless the window's
    // size changed meanwhile: laying the whole form out again repaints every
    // control (shown and hidden controls and grown texts lay out by themselves).
    if (relayoutForm || width != m_FormWidth || height != m_FormHeight) {
        KroSize size = {width, height};
        KroCall(m_Form, KRO_SET_SIZE, (intptr_t)&size);
        KroCall(m_Form, KRO_RELAYOUT);
        // Remembered so that a later call with relayoutForm 0 and the same size skips the form.
        m_FormWidth = width;
        m_FormHeight = height;
    }
    if (!m_DisplayedImage || !m_View) {
        ShowZoomPercent();
        return;
    }
    const SIZE control = ViewSize();
    if (m_FitIn) {
        const Ratio r = FitRatio(m_FullWidth, m_FullHeight, (int)control.cx, (int)control.cy);
        m_ZoomNum = r.Num > 0 ? r.Num : 1;
        m_ZoomDen = r.Den > 0 ? r.Den : 1;
        // The ratio follows the numerator and denominator, so the render's
        // ten-thousandths are taken from this fit and not from the load's.
        m_ZoomRatio = RatioValue(CurrentRatio(m_ZoomNum, m_ZoomDen));
        const Size fitted = FitSize(m_FullWidth, m_FullHeight, r);
        // An unchanged fitted size starts no render, which is why ZoomAfterFullLoad checks for a
        // running job and the load's result itself.
        if (fitted.W != m_DisplaySize.cx || fitted.H != m_DisplaySize.cy) {
            HideScrollBars();
            m_DisplaySize.cx = fitted.W;
            m_DisplaySize.cy = fitted.H;
            SetRect(&m_Region, 0, 0, fitted.W, fitted.H);
            if (m_ViewReady) {
                m_RequestedRegion = m_Region;
                m_OutputSize = m_DisplaySize;
                StartRerender(0);
            }
        }
    } else {
        UpdateScrollRegion(control);
    }
    KroCall(m_View, KRO_VIEW_SET_FIT, m_FitIn ? 1 : 0, 0);
    ShowZoomPercent();
    if (m_RulersShown) {
        if (KROOBJ r = Control("cdfa_111")) KroCall(r, KRO_INVALIDATE);
        if (KROOBJ r = Control("cdfa_112")) KroCall(r, KRO_INVALIDATE);
    }
}

// Keeps the region's left and top edge where the new view size allows it, instead of centring. The
// bars are updated first, even if the region turns out the same and nothing is rendered.
void CPreviewWindow::UpdateScrollRegion(SIZE control) {
    const int e = (int)m_DisplaySize.cx, g = (int)m_DisplaySize.cy;
    const SIZE view = VisibleViewSize(control, e, g);
    const Axis h = KeptAxis(m_Region.left, e, view.cx);
    const Axis v = KeptAxis(m_Region.top, g, view.cy);
    SetBar(KRO_VIEW_BAR_HORZ, h.Bar, e, view.cx, h.Pos);
    SetBar(KRO_VIEW_BAR_VERT, v.Bar, g, view.cy, v.Pos);
    RECT region;
    SetRect(&region, h.Lo, v.Lo, h.Hi, v.Hi);
    if (EqualRect(&region, &m_Region)) return;
    m_Region = region;
    if (m_ViewReady) RenderVisibleRect();
}

// ---------------------------------------------------------------------------
// Scrolling and the synchronous render
// ---------------------------------------------------------------------------

void CPreviewWindow::RenderVisibleRect() {
    WaitForWorkers();
    int l = m_Region.left, r = m_Region.right, t = m_Region.top, b = m_Region.bottom;
    // Callers may have moved the region past the picture's edge; it is brought back inside the
    // display size here, before it is copied to the requested region.
    KeepInside(&l, &r, (int)m_DisplaySize.cx);
    KeepInside(&t, &b, (int)m_DisplaySize.cy);
    SetRect(&m_Region, l, t, r, b);
    m_RequestedRegion = m_Region;
    m_OutputSize = m_DisplaySize;
    if (m_Region.right > m_Region.left && m_Region.bottom > m_Region.top) {
        // An empty region is not rendered, and a null result leaves the displayed image in place.
        if (KROOBJ image = RenderRegionNow(m_Region, m_OutputSize)) {
            ReplaceDisplayedImage(image);
            KroSize s = {0, 0};
            KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&s);
            const SIZE view = VisibleViewSize(ViewSize(), m_DisplaySize.cx, m_DisplaySize.cy);
            ScrollViewTo(CentreOffset(s.Width, view.cx, BarHasRange(KRO_VIEW_BAR_HORZ)),
                         CentreOffset(s.Height, view.cy, BarHasRange(KRO_VIEW_BAR_VERT)));
        }
    }
    // The progress returns to 0 on every path, also when nothing was rendered.
    InterlockedExchange(&m_ProgressPos, 0);
    if (m_RulersShown) {
        if (KROOBJ c = Control("cdfa_111")) KroCall(c, KRO_INVALIDATE);
        if (KROOBJ c = Control("cdfa_112")) KroCall(c, KRO_INVALIDATE);
    }
}

// Scrolls inside the rendered picture and records the resulting centre. The offsets count from the
// start of m_Region, not from the start of the whole picture.
void CPreviewWindow::ScrollViewTo(int offsetX, int offsetY) {
    if (!m_View) return;
    const SIZE view = VisibleViewSize(ViewSize(), m_DisplaySize.cx, m_DisplaySize.cy);
    const Ratio step = StepRatio(m_ZoomStep);
    const Ratio current = CurrentRatio(m_ZoomNum, m_ZoomDen);
    // The origin is kept in pixels at the step's ratio, the form ApplyZoom(1) reads back. With
    // left 300, a view of 800 and an offset of 20 the centre is 720; at 2500/10000 with a step of
    // 1/4 it stays 720.
    m_PictOrgX = Rescale((int64_t)m_Region.left + view.cx / 2 + offsetX, current, step);
    m_PictOrgY = Rescale((int64_t)m_Region.top + view.cy / 2 + offsetY, current, step);
    SanitizePlacement(nullptr, nullptr, &m_PictOrgX, &m_PictOrgY);
    if (m_MainWindow) {
        ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
        shared.PictOrgX = m_PictOrgX;
        shared.PictOrgY = m_PictOrgY;
    }
    KroCall(m_View, KRO_VIEW_SCROLL_TO, offsetX, offsetY);
}

// ---------------------------------------------------------------------------
// The grey surround
// ---------------------------------------------------------------------------

void CPreviewWindow::PaintBackground(HDC dc, const KroRect* client) {
    if (!dc || !client || !m_View) return;
    KroSize content = {0, 0};
    KroCall(m_View, KRO_VIEW_GET_CONTENT_SIZE, (intptr_t)&content);
    const POINT origin = ViewScrollOrigin();
    RECT view = {client->Left, client->Top, client->Right, client->Bottom};
    // The picture in view coordinates: scrolled by 40 with a width of 1000, it spans -40 to 960.
    RECT image = {-origin.x, -origin.y, -origin.x + content.Width, -origin.y + content.Height};
    RECT covered;
    // When the picture covers the whole client area there is no surround to paint and no region is
    // created.
    if (IntersectRect(&covered, &view, &image) && EqualRect(&covered, &view)) return;
    RegionGuard all(CreateRectRgnIndirect(&view));
    RegionGuard picture(CreateRectRgnIndirect(&image));
    // CombineRgn needs an existing region as its destination, so an empty one is created for the
    // result.
    RegionGuard outside(CreateRectRgn(0, 0, 0, 0));
    if (!all.Get() || !picture.Get() || !outside.Get()) return;
    if (CombineRgn(outside.Get(), all.Get(), picture.Get(), RGN_DIFF) == ERROR) return;
    HBRUSH brush = CreateSolidBrush(kSurroundColour);
    if (!brush) return;
    // Fills only what lies outside the picture, so the picture is not painted over with grey and
    // does not flicker.
    FillRgn(dc, outside.Get(), brush);
    DeleteObject(brush);
}

// ---------------------------------------------------------------------------
// The view's events
// ---------------------------------------------------------------------------

intptr_t CPreviewWindow::OnViewEvent(int event, intptr_t data, intptr_t extra) {
    switch (event) {
    case KRO_VIEW_EV_VSCROLL:
    case KRO_VIEW_EV_HSCROLL: {
        if (!m_ViewReady) return -2;
        int lo, hi, changed;
        if (event == KRO_VIEW_EV_HSCROLL) {
            lo = m_Region.left;
            hi = m_Region.right;
            // ScrollAxis moves both ends in place and reports whether they changed. It is not
            // given the display size, so the far edge is checked later in RenderVisibleRect.
            changed = ScrollAxis(&lo, &hi, (int)data);
            m_Region.left = lo;
            m_Region.right = hi;
        } else {
            lo = m_Region.top;
            hi = m_Region.bottom;
            changed = ScrollAxis(&lo, &hi, (int)data);
            m_Region.top = lo;
            m_Region.bottom = hi;
        }
        if (!changed) return -2;
        m_RequestedRegion = m_Region;
        RenderVisibleRect();
        return -1;
    }
    case KRO_VIEW_EV_BACKGROUND:
        PaintBackground((HDC)data, (const KroRect*)extra);
        return 0;
    case KRO_VIEW_EV_MOUSE_DOWN:
    case KRO_VIEW_EV_MOUSE_MOVE:
    case KRO_VIEW_EV_MOUSE_UP: {
        const KroPoint* k = (const KroPoint*)data;
        if (!k) return -1;
        POINT p = {k->X, k->Y};
        return OnViewMouse(event, p);
    }
    case 8272:
        return -1;
    default:
        return 0;
    }
}

int CPreviewWindow::IsPointOnImage(POINT viewPoint) {
    if (!m_View || !m_DisplayedImage) return 0;
    KroSize content = {0, 0};
    if (!KroCall(m_View, KRO_VIEW_GET_CONTENT_SIZE, (intptr_t)&content)) return 0;
    const POINT origin = ViewScrollOrigin();
    RECT image = {-origin.x, -origin.y, -origin.x + content.Width, -origin.y + content.Height};
    // PtInRect leaves out the right and bottom edges: unscrolled and 500 wide, x = 499 is on the
    // picture and x = 500 is not.
    return PtInRect(&image, viewPoint) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Rotation keeps the view's centre
// ---------------------------------------------------------------------------

void CPreviewWindow::ComputeRotatedView(RECT* region, SIZE rotated, int b, int c, int angle) {
    if (!region) return;
    const Ratio ratio = CurrentRatio(b, c);
    const int e = ScaleDim(rotated.cx, ratio), g = ScaleDim(rotated.cy, ratio);
    if (m_FitIn) {
        // In fit mode the whole turned picture is visible, so there is no centre to carry over.
        HideScrollBars();
        SetRect(region, 0, 0, e, g);
        return;
    }
    // The image point at the view's centre before the turn, in full-size pixels
    // of the unturned image (its size is the rotated size swapped for a quarter turn).
    const Ratio current = CurrentRatio(m_ZoomNum, m_ZoomDen);
    const SIZE control = ViewSize();
    const SIZE before = VisibleViewSize(control, (int)m_DisplaySize.cx, (int)m_DisplaySize.cy);
    const POINT scroll = ViewScrollOrigin();
    const Ratio one = {1, 1};
    // Converts the centre to full-size pixels: left 0, scroll 100 and a view of 800 give 500,
    // which at 1/2 is pixel 1000. Scroll and region must be read before the bars are reset below.
    int64_t x = Rescale((int64_t)m_Region.left + scroll.x + before.cx / 2, current, one);
    int64_t y = Rescale((int64_t)m_Region.top + scroll.y + before.cy / 2, current, one);
    int64_t nx = x, ny = y;
    TurnPoint(&nx, &ny, rotated.cx, rotated.cy, angle);
    // Computed again with the turned size, because a quarter turn swaps the sides and may call for
    // a bar on the other axis.
    const SIZE view = VisibleViewSize(control, e, g);
    // The turned point is scaled from full size to the new ratio before the view is centred on it.
    const Axis h = CentredAxis(Rescale(nx, one, ratio), e, view.cx);
    const Axis v = CentredAxis(Rescale(ny, one, ratio), g, view.cy);
    HideScrollBars();
    SetBar(KRO_VIEW_BAR_HORZ, h.Bar, e, view.cx, h.Pos);
    SetBar(KRO_VIEW_BAR_VERT, v.Bar, g, view.cy, v.Pos);
    SetRect(region, h.Lo, v.Lo, h.Hi, v.Hi);
}
