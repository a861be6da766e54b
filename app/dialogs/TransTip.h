// A borderless popup that shows one line of coloured text runs and nothing
// else: its window region is cut to the pixels its own drawing covers, and
// mouse input passes through it to the window below.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

// One run of the tip's text; runs follow each other left to right.
struct TipTextRun {
    char     Text[260];   // NUL-terminated
    COLORREF Color;       // 0x00BBGGRR
};

// Stores the rectangle at the buffer's count, counts it, and widens the
// buffer's bounding rectangle. The caller guarantees room for it.
void AppendRegionRect(RGNDATA* buffer, int left, int top, int right, int bottom);

// The region of the pixels that are not black in what `draw` paints on a
// black bitmap the size of the window's client area (an empty region where
// it paints nothing). The caller owns it.
HRGN RegionFromDrawing(HWND window, const std::function<void(HDC dc, int width, int height)>& draw);

class CTransTip {
public:
    CTransTip();
    virtual ~CTransTip();

    // Draws the tip: a 3 x 3 grey square at (0, 0), then the runs from the
    // text origin, each with a grey shadow one pixel down and right.
    virtual void Paint(HDC dc);

    // A window of class "TransTip" owned by `parent` (the preview passes
    // WS_POPUP). Returns the window, or null.
    HWND Create(HWND parent, const RECT& rect, DWORD style);
    // Replaces the runs by copies of `count` records; with a window, cuts its
    // shape to the new drawing and redraws at once.
    void SetRuns(POINT origin, const TipTextRun* runs, int count);

    HWND Window() const { return m_Window; }

    HWND m_Window;
    int  m_OriginX;
    int  m_OriginY;
    std::vector<TipTextRun> m_Runs;

private:
    CTransTip(const CTransTip&) = delete;
    CTransTip& operator=(const CTransTip&) = delete;
    void RebuildShape();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};
