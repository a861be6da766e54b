#include "ViewCache.h"

#include <algorithm>

#include "ImageScaler.h"

namespace {

// Contents up to this many pixels (16 MB at 32 bits) are scaled whole.
constexpr long long kWholeContentPixels = 4LL << 20;

}  // namespace

CViewCache::~CViewCache() { Clear(); }

void CViewCache::Clear() {
    if (m_Dc) {
        SelectObject(m_Dc, m_OldBitmap);
        DeleteDC(m_Dc);
    }
    if (m_Bitmap) DeleteObject(m_Bitmap);
    m_Dc = nullptr;
    m_Bitmap = nullptr;
    m_OldBitmap = nullptr;
    m_Bits = nullptr;
    m_Rect = {0, 0, 0, 0};
    m_Image = 0;
    m_Stale = true;
}

bool CViewCache::Covers(const KroRect& r) const {
    return m_Bitmap && r.Left >= m_Rect.Left && r.Top >= m_Rect.Top && r.Right <= m_Rect.Right &&
           r.Bottom <= m_Rect.Bottom;
}

bool CViewCache::Prepare(KROOBJ image, int imageWidth, int imageHeight, int contentWidth, int contentHeight,
                         const KroRect& needed, uint32_t background) {
    KroRect want = {std::max(0, needed.Left), std::max(0, needed.Top), std::min(contentWidth, needed.Right),
                    std::min(contentHeight, needed.Bottom)};
    if (want.Right <= want.Left || want.Bottom <= want.Top) return true;   // nothing of it is visible
    if (!m_Stale && image == m_Image && imageWidth == m_ImageWidth && imageHeight == m_ImageHeight &&
        contentWidth == m_ContentWidth && contentHeight == m_ContentHeight && Covers(want))
        return true;

    KroRect r;
    if ((long long)contentWidth * contentHeight <= kWholeContentPixels) {
        r = {0, 0, contentWidth, contentHeight};
    } else {
        // A large content: the visible part and half of it again on every side.
        int mx = (want.Right - want.Left) / 2, my = (want.Bottom - want.Top) / 2;
        r = {std::max(0, want.Left - mx), std::max(0, want.Top - my), std::min(contentWidth, want.Right + mx),
             std::min(contentHeight, want.Bottom + my)};
    }
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    if (m_Bitmap && m_Rect.Right - m_Rect.Left == w && m_Rect.Bottom - m_Rect.Top == h) {
        // A picture of the same size (the next rendering of a preview):
        // its bitmap takes the new pixels, without a new one to make and fault in.
        m_Stale = true;
    } else {
        Clear();
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;   // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_Bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_Dc = m_Bitmap ? CreateCompatibleDC(nullptr) : nullptr;
        if (!m_Dc) {
            Clear();
            return false;
        }
        m_OldBitmap = SelectObject(m_Dc, m_Bitmap);
        m_Bits = static_cast<uint8_t*>(bits);
    }
    GdiFlush();
    if (!CImageScaler::Scale(image, imageWidth, imageHeight, contentWidth, contentHeight, r, m_Bits, w * 4,
                             background)) {
        Clear();
        return false;
    }
    Keep(image, r, imageWidth, imageHeight, contentWidth, contentHeight);
    return true;
}

void CViewCache::Keep(KROOBJ image, const KroRect& r, int imageWidth, int imageHeight, int contentWidth,
                      int contentHeight) {
    m_Rect = r;
    m_Image = image;
    m_ImageWidth = imageWidth;
    m_ImageHeight = imageHeight;
    m_ContentWidth = contentWidth;
    m_ContentHeight = contentHeight;
    m_Stale = false;
}

void CViewCache::Draw(HDC dc, int x, int y, const RECT& clip) const {
    if (!m_Dc) return;
    // The cached part in the target's coordinates, cut to the clip.
    RECT part = {x + m_Rect.Left, y + m_Rect.Top, x + m_Rect.Right, y + m_Rect.Bottom};
    RECT r;
    if (!IntersectRect(&r, &part, &clip)) return;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, m_Dc, r.left - part.left, r.top - part.top,
           SRCCOPY);
}
