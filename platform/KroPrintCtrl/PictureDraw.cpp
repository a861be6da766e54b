/*
 * Turns a provider's image object into plain 24-bit rows and paints those rows, or a file's name,
 * into a rectangle of a screen or printer DC. ReadPicture copies the pixels out, so the image
 * object can be released before anything is drawn. DrawFitted then places the copy with FitInto,
 * which also places the page itself in the preview. Nothing is kept between calls.
 */
#include "PictureDraw.h"

#include <string.h>

namespace kroprint {

namespace {

// A GDI object selected into a DC for a scope.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
    ~SelectGuard() { SelectObject(dc_, old_); }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace

SIZE ImageSize(KROOBJ image) {
    KroSize s = {0, 0};
    // A failed query may leave anything in the record, so it is set back to 0 x 0.
    if (!image || !KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&s)) s = {0, 0};
    return {s.Width, s.Height};
}

bool ReadPicture(KROOBJ image, bool rotate, PictureBits* out) {
    *out = PictureBits();
    KROOBJ layer = image ? (KROOBJ)KroCall(image, KRO_IMAGE_ACQUIRE_LAYER, 1) : 0;
    if (!layer) return false;
    KROOBJ raster = layer;
    // The rotated raster is a new object, so the layer is released here. Without rotation raster
    // is the layer itself, and the single release at the end serves both cases.
    if (rotate) {
        KroRotateRequest r = {90, 0, 0, {0, 0, 0, 0, 0}};
        raster = (KROOBJ)KroCall(layer, KRO_RASTER_ROTATE, 0, (intptr_t)&r);
        Kro0Release(layer);
        if (!raster) return false;
    }
    KroRect b = {};
    bool ok = KroCall(raster, KRO_RASTER_GET_BOUNDS, (intptr_t)&b) != 0;
    int w = b.Right - b.Left, h = b.Bottom - b.Top;
    // Pictures come at most as large as a page's frame: 30000 pixels a side is far beyond that.
    if (ok && w > 0 && h > 0 && w <= 30000 && h <= 30000 && (int64_t)w * h <= 200000000) {
        // Rows are padded to a multiple of 4 bytes, as a DIB needs: 5 pixels take 15 bytes and (15
        // + 3) & ~3 gives 16.
        int stride = (w * 3 + 3) & ~3;
        out->Bgr.assign((size_t)stride * h, 0);
        PixelBufferDesc d = {1, out->Bgr.data(), b.Left, b.Top, b.Right, b.Bottom, 24, stride};
        ok = KroCall(raster, KRO_RASTER_READ, (intptr_t)&d) != 0;
        out->Width = w;
        out->Height = h;
    } else {
        ok = false;
    }
    Kro0Release(raster);
    // After a failed read the caller gets an empty record with width 0, which DrawFitted refuses.
    if (!ok) *out = PictureBits();
    return ok;
}

RECT FitInto(const RECT& box, int width, int height) {
    int bw = box.right - box.left, bh = box.bottom - box.top;
    if (width <= 0 || height <= 0 || bw <= 0 || bh <= 0) return {box.left, box.top, box.left, box.top};
    // Full width is tried first, then full height if that is too tall. In a 300 x 400 box an 800 x
    // 400 picture becomes 300 x 150, while 200 x 800 would be 1200 high and becomes 100 x 400. The
    // products are 64-bit because printer boxes times picture sides can pass the int range.
    int w = bw, h = (int)((int64_t)bw * height / width);
    if (h > bh) {
        h = bh;
        w = (int)((int64_t)bh * width / height);
    }
    // Very long pictures round down to nothing: 1000 x 1 in a box 100 wide gives height 0, raised
    // to 1.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    int x = box.left + (bw - w) / 2, y = box.top + (bh - h) / 2;
    return {x, y, x + w, y + h};
}

bool DrawFitted(HDC dc, const RECT& box, const PictureBits& p) {
    if (p.Width <= 0 || p.Height <= 0) return false;
    RECT r = FitInto(box, p.Width, p.Height);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = p.Width;
    bi.bmiHeader.biHeight = -p.Height;   // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    int oldMode = SetStretchBltMode(dc, HALFTONE);
    // GDI asks for the brush origin to be set again after HALFTONE is chosen, otherwise the dither
    // pattern can be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    int lines = StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, p.Width, p.Height,
                              p.Bgr.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    return lines > 0;
}

void DrawCaption(HDC dc, const RECT& room, const std::string& path) {
    int h = room.bottom - room.top;
    if (h <= 0 || room.right <= room.left) return;
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole string is the
    // name.
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    // A negative height asks for the character height without internal leading: a room 20 high
    // gives a font of 15.
    HFONT font = CreateFontA(-(h * 3 / 4), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
    {
        SelectGuard sel(dc, font);
        int oldBk = SetBkMode(dc, TRANSPARENT);
        COLORREF oldColor = SetTextColor(dc, RGB(0, 0, 0));
        RECT r = room;
        DrawTextA(dc, name.c_str(), (int)name.size(), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        SetTextColor(dc, oldColor);
        SetBkMode(dc, oldBk);
    }
    // The block above has ended, so the guard has already taken the font out of the DC; a selected
    // object must not be deleted.
    DeleteObject(font);
}

}  // namespace kroprint
