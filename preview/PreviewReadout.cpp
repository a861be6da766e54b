// The preview window's mouse on the view: the RGB readout and the grey-point
// eyedropper in eyedropper mode, panning otherwise, and the rulers' markers
// in both. The readout is a shaped tip beside the pointer.
#include "PreviewWindow.h"

#include <stdio.h>
#include <string.h>

#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewZoomModel.h"
#include "TransTip.h"
#include "Viewpane.h"

using namespace PreviewZoom;

namespace {

// Turns mouse events on the view into a colour readout, a grey-point balance or a pan. OnViewMouse
// chooses by m_EyedropperMode: in that mode a move updates the readout and, while the button is
// held, ApplyEyedropper takes new gains; otherwise a held button shifts m_Region and redraws. Both
// modes share m_LastMouse and m_Capture, and global value 1 names the view that holds the mouse.
// OnReadoutTimer and OnWindowMoved hide or re-place the tip without a mouse event on the view.
const COLORREF kReadoutRed = 0x0000FF;
// A COLORREF is laid out 0x00BBGGRR, so red is the low byte and blue the high one.
const COLORREF kReadoutGreen = 0x00FF00;
const COLORREF kReadoutBlue = 0xFF0000;

enum { kOffImage = -2, kSamePoint = -3, kHandled = -1 };

}  // namespace

const char* CPreviewWindow::GetReadoutText(int channel) const {
    return channel >= 0 && channel < 3 ? m_Readout[channel] : "";
}

int CPreviewWindow::IsReadoutVisible() const {
    HWND tip = m_ReadoutTip.Window();
    return tip && IsWindowVisible(tip) ? 1 : 0;
}

void CPreviewWindow::SetEyedropperMode(int flag) {
    m_EyedropperMode = flag ? 1 : 0;
    SaveAdjustChoices();
    if (!m_EyedropperMode) HideReadout();
}

void CPreviewWindow::HideReadout() {
    HWND tip = m_ReadoutTip.Window();
    if (tip && IsWindowVisible(tip)) ShowWindow(tip, SW_HIDE);
}

// Returns 0 and leaves imagePoint untouched when there is no view or the view cannot convert the
// point.
int CPreviewWindow::ViewToImagePoint(POINT viewPoint, POINT* imagePoint) {
    if (!m_View || !imagePoint) return 0;
    KroPoint v = {viewPoint.x, viewPoint.y}, out = {0, 0};
    if (!KroCall(m_View, KRO_VIEW_VIEW_TO_IMAGE, (intptr_t)&v, (intptr_t)&out)) return 0;
    imagePoint->x = out.X;
    imagePoint->y = out.Y;
    return 1;
}

void CPreviewWindow::ShowReadout(POINT viewPoint) {
    HWND tip = m_ReadoutTip.Window();
    // The clean image is preferred; the displayed one stands in when there is none.
    KROOBJ image = m_CleanImage ? m_CleanImage : m_DisplayedImage;
    if (!tip || !image || !m_View) return;
    POINT at;
    if (!ViewToImagePoint(viewPoint, &at)) return;
    uint8_t rgb[3] = {0, 0, 0};
    if (!CImageObject::GetPixelColor(image, at, rgb)) return;
    TipTextRun runs[3];
    const COLORREF colours[3] = {kReadoutRed, kReadoutGreen, kReadoutBlue};
    for (int c = 0; c < 3; ++c) {
        // Padded to three places so the columns keep their width: 7 becomes "  7 " and 255 becomes
        // "255 ".
        snprintf(m_Readout[c], sizeof m_Readout[c], "%3d ", rgb[c]);
        memset(&runs[c], 0, sizeof runs[c]);
        lstrcpynA(runs[c].Text, m_Readout[c], sizeof runs[c].Text);
        runs[c].Color = colours[c];
    }
    POINT origin = {3, 3};
    m_ReadoutTip.SetRuns(origin, runs, 3);
    POINT screen = viewPoint;
    HWND viewWindow = (HWND)KroCall(m_View, KRO_GET_HWND);
    if (!viewWindow || !ClientToScreen(viewWindow, &screen)) return;
    // One pixel up and left of the pointer, which puts the pointer over the tip itself;
    // OnReadoutTimer therefore counts the tip as part of this window.
    SetWindowPos(tip, nullptr, screen.x - 1, screen.y - 1, 0, 0,
                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CPreviewWindow::OnReadoutTimer() {
    if (!m_EyedropperMode || !IsReadoutVisible()) return;
    POINT cursor;
    if (!GetCursorPos(&cursor)) return;
    HWND under = WindowFromPoint(cursor);
    HWND viewWindow = m_View ? (HWND)KroCall(m_View, KRO_GET_HWND) : nullptr;
    POINT inView = cursor;
    const int onImage = viewWindow && ScreenToClient(viewWindow, &inView) && IsPointOnImage(inView);
    // The tip itself sits on the pointer: over it the pointer is still ours.
    const int ours = under && (under == m_hWnd || under == m_ReadoutTip.Window() || GetAncestor(under, GA_ROOT) == m_hWnd);
    if (!onImage || !ours) HideReadout();
}

void CPreviewWindow::OnWindowMoved() {
    // m_LastMouse is in view coordinates, so showing the readout again works out its new screen
    // position.
    if (IsReadoutVisible()) ShowReadout(m_LastMouse);
}

void CPreviewWindow::OnCaptureLost() {
    if (!m_Capture) return;
    // Cleared only if it still names this view, so another view's capture is left alone.
    if (m_View && Kro0GetGValue(1) == m_View) Kro0SetGValue(1, 0);
    m_Capture = 0;
}

void CPreviewWindow::ApplyEyedropper(POINT viewPoint) {
    POINT at;
    if (!ViewToImagePoint(viewPoint, &at)) return;
    const int num = m_ZoomNum > 0 ? m_ZoomNum : 1, den = m_ZoomDen > 0 ? m_ZoomDen : 1;
    // From the visible region to full-size pixels: add the region's offset, then undo the zoom. At
    // zoom 1/2 with m_Region.left 100, at.x 20 gives 120 * 2 / 1 = 240.
    POINT full = {MulDiv(at.x + m_Region.left, den, num), MulDiv(at.y + m_Region.top, den, num)};
    if (!m_Raw && !m_WorkImage) return;   // an ordinary image balances from its working image only
    double gains[3] = {1.0, 1.0, 1.0};
    if (!CImageObject::GrayBalanceAtPoint(m_SourceImage, full, gains, m_Raw ? 0 : m_WorkImage,
                                          m_Raw ? 0 : m_Rotation))
        return;
    // A grey point on black or on a clipped channel has no balance to give.
    if (!GainsUsable(gains)) return;
    AdjustSettings block = m_Custom;
    block.ColorAdjustR = gains[0];
    block.ColorAdjustG = gains[1];
    block.ColorAdjustB = gains[2];
    block.ChangeMask |= ADJUST_CHANGE_COLOR_GAINS;
    block.Mode = ADJUST_CUSTOM;
    // With a panel the gains go through it, and the block filled above is not stored from here.
    if (GetAdjustPanel()) {
        // The panel applies the gains as its custom colour balance.
        SetPanelColorGains(gains[0], gains[1], gains[2]);
        return;
    }
    StoreAdjustSettings(&block, 0);
    // The grey point is a custom colour balance: the window shows it in custom mode.
    SetAdjustMode(ADJUST_CUSTOM, 1);
    UpdateModeControls();
    StartRerender(0);
}

intptr_t CPreviewWindow::OnViewMouse(int event, POINT p) {
    if (event == KRO_VIEW_EV_MOUSE_MOVE) DrawRulerMarkers(p);
    // Handled before the image check below, so the capture is released even if the image has
    // become unusable during a drag.
    if (event == KRO_VIEW_EV_MOUSE_UP) {
        m_Capture = 0;
        if (m_View && Kro0GetGValue(1) == m_View) Kro0SetGValue(1, 0);
        return kHandled;
    }
    if (!m_ViewReady || !IsImageUsable(m_DisplayedImage)) return kHandled;

    if (m_EyedropperMode) {
        if (event == KRO_VIEW_EV_MOUSE_DOWN && IsPointOnImage(p)) {
            m_LastMouse = p;
            m_Capture = 1;
            Kro0SetGValue(1, m_View);
        }
        if (!IsPointOnImage(p)) return kOffImage;
        // Only a repeated move is dropped; a press on the same point goes on and applies the grey
        // point.
        if (event == KRO_VIEW_EV_MOUSE_MOVE && p.x == m_LastMouse.x && p.y == m_LastMouse.y) return kSamePoint;
        m_LastMouse = p;
        ShowReadout(p);
        if (!m_Capture) return kHandled;
        ApplyEyedropper(p);
        return kHandled;
    }

    // Panning.
    if (event == KRO_VIEW_EV_MOUSE_DOWN) {
        if (IsPointOnImage(p)) {
            m_Capture = 1;
            m_LastMouse = p;
            Kro0SetGValue(1, m_View);
        }
        return kHandled;
    }
    if (!m_Capture) return kHandled;
    // A zero wait that times out means the render thread is still running. m_LastMouse stays as it
    // was, so the skipped distance is included in the next move that gets through.
    if (m_RenderThread && WaitForSingleObject(m_RenderThread, 0) == WAIT_TIMEOUT) return kHandled;
    const SIZE view = VisibleViewSize(ViewSize(), m_DisplaySize.cx, m_DisplaySize.cy);
    const int dx = PanAxis(m_Region.left, m_Region.right, (int)m_DisplaySize.cx, (int)view.cx, p.x - m_LastMouse.x);
    const int dy = PanAxis(m_Region.top, m_Region.bottom, (int)m_DisplaySize.cy, (int)view.cy, p.y - m_LastMouse.y);
    if (!dx && !dy) return kHandled;
    m_LastMouse = p;
    // The region moves against the drag so the image follows the pointer: with dx 10,
    // m_Region.left goes from 50 to 40.
    OffsetRect(&m_Region, -dx, -dy);
    if (dx) SetBar(KRO_VIEW_BAR_HORZ, 1, (int)m_DisplaySize.cx, (int)view.cx, m_Region.left);
    if (dy) SetBar(KRO_VIEW_BAR_VERT, 1, (int)m_DisplaySize.cy, (int)view.cy, m_Region.top);
    RenderVisibleRect();
    return kHandled;
}
