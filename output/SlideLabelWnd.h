// The slide show's state overlay: a small click-through child window at the
// top of the show that shows the icons of the picture's set flags (locked,
// marked, playing) and nothing else: its region is cut to the icons' pixels.
#pragma once
#include <windows.h>

class CSlideLabelWnd {
public:
    CSlideLabelWnd();
    virtual ~CSlideLabelWnd();   // destroys the window and the icons

    // A hidden child window of class "SlideWindowLabel" at rect; null on failure.
    HWND Create(HWND parent, const RECT& rect);
    // Shows the icons of the set flags (hidden when none is set); nothing
    // happens when the state is the one shown.
    void SetState(int locked, int marked, int third);

    HWND  m_hWnd;
    int   m_Locked;
    int   m_Marked;
    int   m_Third;
    HICON m_Icons[3];   // icons 111, 113 and 114 of the resource library

private:
    CSlideLabelWnd(const CSlideLabelWnd&) = delete;
    CSlideLabelWnd& operator=(const CSlideLabelWnd&) = delete;
    void Draw(HDC dc, int width, int height) const;
    void BuildRegion();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};
