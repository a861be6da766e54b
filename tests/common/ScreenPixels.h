// The screen's pixels read back, and 32-bit pictures kept as BMP files, for
// the tests that compare what a window showed.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace lumoratest {

// The screen's pixels of a rectangle, 0x00RRGGBB, rows top-down.
inline std::vector<uint32_t> GrabScreen(const RECT& r) {
    int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint32_t> out((size_t)w * h, 0);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    memcpy(out.data(), bits, out.size() * 4);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

// Writes w x h pixels (0x00RRGGBB, rows top-down) as a 32-bit BMP file.
inline void WriteBmp32(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
    BITMAPINFOHEADER bh = {sizeof bh, w, -h, 1, 32, BI_RGB};
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bh;
    fh.bfSize = fh.bfOffBits + (DWORD)pixels.size() * 4;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(&fh, sizeof fh, 1, f);
    fwrite(&bh, sizeof bh, 1, f);
    fwrite(pixels.data(), 4, pixels.size(), f);
    fclose(f);
}

}  // namespace lumoratest
