// The preview window's two rulers ("cdfa_111" left of the view, "cdfa_112"
// above it, "cdfa_113" their corner): ticks and image coordinates at the
// current zoom and scroll, and the markers that follow the mouse.
//
// Positions along a ruler are counted from the corner's start, so the view's
// first pixel is at the ruler thickness t; a ruler control itself starts at t.
#include "PreviewWindow.h"

#include <stdio.h>

#include "KroUI.h"
#include "PreviewZoomModel.h"
#include "Viewpane.h"

using namespace PreviewZoom;

namespace {

// Selected GDI objects put back on every path.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ object) : m_Dc(dc), m_Old(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectGuard() {
        if (m_Old) SelectObject(m_Dc, m_Old);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC m_Dc;
    HGDIOBJ m_Old;
};

class FontHolder {
public:
    FontHolder() {
        m_Font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    }
    ~FontHolder() {
        if (m_Font) DeleteObject(m_Font);
    }
    FontHolder(const FontHolder&) = delete;
    FontHolder& operator=(const FontHolder&) = delete;
    HFONT Get() const { return m_Font; }

private:
    HFONT m_Font;
};

// A line across the ruler at position `along`, from depth a to depth b
// (depths run from the outer edge, 0, to the view's edge, t).
void Across(HDC dc, const RECT& r, int vertical, int along, int a, int b) {
    if (vertical) {
        MoveToEx(dc, r.left + a, r.top + along, nullptr);
        LineTo(dc, r.left + b, r.top + along);
    } else {
        MoveToEx(dc, r.left + along, r.top + a, nullptr);
        LineTo(dc, r.left + along, r.top + b);
    }
}

// A line along the ruler at depth d.
void Along(HDC dc, const RECT& r, int vertical, int d) {
    if (vertical) {
        MoveToEx(dc, r.left + d, r.top, nullptr);
        LineTo(dc, r.left + d, r.bottom);
    } else {
        MoveToEx(dc, r.left, r.top + d, nullptr);
        LineTo(dc, r.right, r.top + d);
    }
}

}  // namespace

int CPreviewWindow::VertRulerHandler(KROOBJ, int event, intptr_t data, void* context) {
    CPreviewWindow* w = (CPreviewWindow*)context;
    if (!w) return 0;
    if (event == KRO_EV_PAINT) {
        w->PaintRuler(1, data);
        return 1;
    }
    if (event == KRO_EV_MOUSE_MOVE && data) {
        const KroPoint* k = (const KroPoint*)data;
        POINT p = {k->X - w->m_RulerThickness, k->Y};   // into view coordinates
        w->DrawRulerMarkers(p);
        return 1;
    }
    return 0;
}

int CPreviewWindow::HorzRulerHandler(KROOBJ, int event, intptr_t data, void* context) {
    CPreviewWindow* w = (CPreviewWindow*)context;
    if (!w) return 0;
    if (event == KRO_EV_PAINT) {
        w->PaintRuler(0, data);
        return 1;
    }
    if (event == KRO_EV_MOUSE_MOVE && data) {
        const KroPoint* k = (const KroPoint*)data;
        POINT p = {k->X, k->Y - w->m_RulerThickness};
        w->DrawRulerMarkers(p);
        return 1;
    }
    return 0;
}

int CPreviewWindow::RulerCornerHandler(KROOBJ, int event, intptr_t data, void*) {
    if (event != KRO_EV_PAINT) return 0;
    // The corner is the rulers' ground: the same light grey, nothing on it.
    KroPaintEvent* paint = (KroPaintEvent*)data;
    if (paint && paint->Dc) {
        RECT r = {paint->Rect.Left, paint->Rect.Top, paint->Rect.Right, paint->Rect.Bottom};
        FillRect(paint->Dc, &r, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
        paint->Result = 1;
    }
    return 1;
}

void CPreviewWindow::ToggleRulers() {
    m_RulersShown = !m_RulersShown;
    if (KROOBJ row = Control("cata_116")) KroCall(row, KRO_SHOW, m_RulersShown);
    if (KROOBJ ruler = Control("cdfa_111")) KroCall(ruler, KRO_SHOW, m_RulersShown);
    m_RulerThickness = m_RulersShown ? GetSystemMetrics(SM_CYHSCROLL) + 3 : 0;
    m_Marker.x = m_Marker.y = -1;
    RECT client;
    if (m_hWnd && GetClientRect(m_hWnd, &client)) OnClientSize(client.right, client.bottom);
}

int CPreviewWindow::RulerLength(int vertical) const {
    KROOBJ ruler = Control(vertical ? "cdfa_111" : "cdfa_112");
    KroSize s = {0, 0};
    if (ruler) KroCall(ruler, KRO_GET_SIZE, (intptr_t)&s);
    return vertical ? s.Height : s.Width;
}

void CPreviewWindow::PaintRuler(int vertical, intptr_t paintEvent) {
    KroPaintEvent* paint = (KroPaintEvent*)paintEvent;
    if (!paint || !paint->Dc) return;
    paint->Result = 1;
    HDC dc = paint->Dc;
    const RECT r = {paint->Rect.Left, paint->Rect.Top, paint->Rect.Right, paint->Rect.Bottom};
    const int t = m_RulerThickness > 0 ? m_RulerThickness : (vertical ? r.right - r.left : r.bottom - r.top);
    const int extent = vertical ? r.bottom - r.top : r.right - r.left;
    const int length = extent + t;   // counted from the corner's start
    const int m = 2 * t / 3;

    FillRect(dc, &r, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    FontHolder font;
    SelectGuard pen(dc, GetStockObject(BLACK_PEN));
    SelectGuard fontSel(dc, font.Get());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));

    Along(dc, r, vertical, t - 1);
    Along(dc, r, vertical, m);

    std::vector<Tick> ticks;
    if (m_DisplayedImage) {
        const POINT scroll = ViewScrollOrigin();
        const int origin = vertical ? m_Region.top + scroll.y : m_Region.left + scroll.x;
        ticks = RulerTicks(Ratio{m_ZoomNum, m_ZoomDen}, t, origin, length);
    }
    const int shortLen = 2 * t / 5 + 1;
    for (const Tick& k : ticks) {
        const int at = k.Pos - t;   // in the ruler control
        if (k.Long) {
            Across(dc, r, vertical, at, m, 2 - 1);
            char label[16];
            snprintf(label, sizeof label, "%d", k.Label);
            if (vertical)
                TextOutA(dc, r.left + 10, r.top + at + 3, label, lstrlenA(label));
            else
                TextOutA(dc, r.left + at + 2, r.top, label, lstrlenA(label));
        } else {
            Across(dc, r, vertical, at, m, m - shortLen);
        }
    }

    // The white highlight beside the base line and every tick gives a raised look.
    {
        SelectGuard white(dc, GetStockObject(WHITE_PEN));
        Along(dc, r, vertical, m + 1);
        for (const Tick& k : ticks) {
            const int at = k.Pos - t + 1;
            if (k.Long)
                Across(dc, r, vertical, at, 2, 2 + 3);
            else
                Across(dc, r, vertical, at, m, m - shortLen);
        }
    }

    // The marker of the mouse's position, tip towards the base line.
    const int markAt = vertical ? m_Marker.y : m_Marker.x;
    if (markAt >= 0 && MarkerShown(markAt + t, t, length)) {
        for (int i = 0; i < 3; ++i) {
            const int half = i + 1;   // lines of 3, 5 and 7 pixels
            const int depth = m + 2 + i;
            if (vertical) {
                MoveToEx(dc, r.left + depth, r.top + markAt - half, nullptr);
                LineTo(dc, r.left + depth, r.top + markAt + half + 1);
            } else {
                MoveToEx(dc, r.left + markAt - half, r.top + depth, nullptr);
                LineTo(dc, r.left + markAt + half + 1, r.top + depth);
            }
        }
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

void CPreviewWindow::DrawRulerMarkers(POINT viewPoint) {
    if (!m_RulersShown) return;
    const int t = m_RulerThickness;
    // A position is drawn only where it lies well inside its ruler.
    const int x = MarkerShown(viewPoint.x + t, t, RulerLength(0) + t) ? viewPoint.x : -1;
    const int y = MarkerShown(viewPoint.y + t, t, RulerLength(1) + t) ? viewPoint.y : -1;
    if (x == m_Marker.x && y == m_Marker.y) return;
    m_Marker.x = x;
    m_Marker.y = y;
    if (KROOBJ v = Control("cdfa_111")) KroCall(v, KRO_INVALIDATE);
    if (KROOBJ h = Control("cdfa_112")) KroCall(h, KRO_INVALIDATE);
}
