/*
 * Keeps one memory DC with its bitmap selected and hands the same pair out again while the asked
 * size fits. A request larger in either direction frees both and makes a new pair of just that
 * size.
 */
#include "BackBuffer.h"

CBackBuffer::~CBackBuffer() { Release(); }

void CBackBuffer::Release() {
    if (m_Dc) {
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(m_Dc, m_Old);
        DeleteDC(m_Dc);
    }
    if (m_Bitmap) DeleteObject(m_Bitmap);
    m_Dc = nullptr;
    m_Bitmap = nullptr;
    m_Old = nullptr;
    m_Width = m_Height = 0;
}

HDC CBackBuffer::Begin(HDC like, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    if (m_Dc && width <= m_Width && height <= m_Height) {
        // A callback may have left its own state behind in the last paint.
        SetViewportOrgEx(m_Dc, 0, 0, nullptr);
        SelectClipRgn(m_Dc, nullptr);
        return m_Dc;
    }
    Release();
    m_Dc = CreateCompatibleDC(like);
    m_Bitmap = m_Dc ? CreateCompatibleBitmap(like, width, height) : nullptr;
    if (!m_Bitmap) {
        Release();
        return nullptr;
    }
    m_Old = SelectObject(m_Dc, m_Bitmap);
    m_Width = width;
    m_Height = height;
    return m_Dc;
}
