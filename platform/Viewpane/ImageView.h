// One image view: its state, its operations and its window.
#pragma once
#include <stdint.h>
#include <windows.h>
#include "Viewpane.h"
#include "ViewCache.h"

class CImageView {
public:
    explicit CImageView(KROOBJ self);
    ~CImageView();
    CImageView(const CImageView&) = delete;
    CImageView& operator=(const CImageView&) = delete;

    // A KRO_VIEW_* operation; *handled is false for a code that is not the view's.
    intptr_t Op(int code, intptr_t a, intptr_t b, bool* handled);
    // Takes the settings, image and callback of another view (a copied control); no window.
    void CopyFrom(const CImageView& other);
    // The control's size changed while the view has no window.
    void SizeChanged() { if (!m_Window) Layout(); }

    // The window the engine made for the control while it is on a surface.
    void AttachWindow(HWND window);
    void DetachWindow();
    HWND Window() const { return m_Window; }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    struct Bar {
        int Min = 0, Max = 0, Page = 0, Pos = 0;
        bool Shown = false;
    };

    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
    void OnPaint();
    void Paint(HDC dc, const RECT& update);
    void OnScroll(int bar, int request);
    intptr_t Fire(int event, intptr_t data, intptr_t extra);
    intptr_t FireMouse(int event, LPARAM lp, WPARAM keys);

    // Content size, origin and bars from the image, the fit and the view size.
    void Layout();
    void ApplyBars();
    void ViewSize(int* width, int* height) const;
    void Invalidate(bool pixelsChanged);

    int SetImage(KROOBJ image);
    int ViewToImage(const KroPoint* in, KroPoint* out) const;
    int GetScrollInfoOf(int bar, KroViewScrollInfo* info) const;
    int SetScrollInfoOf(int bar, const KroViewScrollInfo* info);

    KROOBJ m_Self;                  // the control (sender of the callback's events)
    HWND m_Window = nullptr;
    KROOBJ m_Image = 0;             // held with one reference
    int m_ImageWidth = 0, m_ImageHeight = 0;
    bool m_Fit = false;
    int m_Scale = KRO_VIEW_SCALE_ONE;
    bool m_Passive = false;
    KroViewCallback m_Callback = nullptr;
    void* m_Context = nullptr;

    int m_ContentWidth = 0, m_ContentHeight = 0;
    int m_OriginX = 0, m_OriginY = 0;   // as set (SCROLL_TO, the bars)
    int m_ShownX = 0, m_ShownY = 0;     // as drawn
    bool m_ProgramBars = false;
    Bar m_Bars[2];
    Bar m_Applied[2];               // what the window's bars show now
    bool m_InLayout = false;
    bool m_Tracking = false;

    CViewCache m_Cache;
};
