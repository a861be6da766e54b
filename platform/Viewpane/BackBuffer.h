// The off-screen picture an image view paints into before one copy to the
// window, so that a repaint never shows a half-drawn state.
#pragma once
#include <windows.h>

class CBackBuffer {
public:
    CBackBuffer() = default;
    ~CBackBuffer();
    CBackBuffer(const CBackBuffer&) = delete;
    CBackBuffer& operator=(const CBackBuffer&) = delete;

    // A memory DC of at least width x height compatible with `like`, or null.
    HDC Begin(HDC like, int width, int height);
    void Release();

private:
    HDC m_Dc = nullptr;
    HBITMAP m_Bitmap = nullptr;
    HGDIOBJ m_Old = nullptr;
    int m_Width = 0, m_Height = 0;
};
