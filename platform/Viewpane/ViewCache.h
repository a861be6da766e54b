// The scaled picture of an image view: the part of the content it last
// needed, kept until the image, its pixels, the content size or the part
// change.
#pragma once
#include <stdint.h>
#include <windows.h>
#include "KroCore.h"

class CViewCache {
public:
    CViewCache() = default;
    ~CViewCache();
    CViewCache(const CViewCache&) = delete;
    CViewCache& operator=(const CViewCache&) = delete;

    // Makes sure the cache holds `needed` (content coordinates) of the image
    // shown at contentWidth x contentHeight; scales again only when it does
    // not. Small contents are kept whole, so that scrolling them costs nothing.
    // False when the image could not be read (the cache is then empty).
    bool Prepare(KROOBJ image, int imageWidth, int imageHeight, int contentWidth, int contentHeight,
                 const KroRect& needed, uint32_t background);
    // The pixels must be read again at the next Prepare (into the same
    // bitmap when the part held has the same size).
    void MarkStale() { m_Stale = true; }
    void Clear();

    // Draws the cached content into dc with content pixel (0, 0) at (x, y), clipped to clip.
    void Draw(HDC dc, int x, int y, const RECT& clip) const;

private:
    bool Covers(const KroRect& r) const;
    // What the cache now holds.
    void Keep(KROOBJ image, const KroRect& r, int imageWidth, int imageHeight, int contentWidth, int contentHeight);

    HBITMAP m_Bitmap = nullptr;
    HDC m_Dc = nullptr;
    HGDIOBJ m_OldBitmap = nullptr;
    uint8_t* m_Bits = nullptr;
    KroRect m_Rect = {0, 0, 0, 0};     // content part held
    KROOBJ m_Image = 0;                // not retained: the view holds it
    int m_ImageWidth = 0, m_ImageHeight = 0, m_ContentWidth = 0, m_ContentHeight = 0;
    bool m_Stale = true;
};
