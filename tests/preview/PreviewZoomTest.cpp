// The preview window's zoom, scrolling, rulers and readout on a picture made
// here with known colours: red is the image column, green the image row, so a
// colour on the screen or in the readout says which image pixel it is.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "KroUI.h"
#include "PreviewTestSupport.h"
#include "ResourceIds.h"
#include "Viewpane.h"

namespace {

using namespace previewtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

const int kWidth = 256;    // red = x
const int kHeight = 200;   // green = y
const int kBlue = 100;
const COLORREF kSurround = RGB(89, 89, 89);

// An uncompressed 8-bit RGB TIFF, one strip.
bool WriteGradientTiff(const std::string& path) {
    std::vector<unsigned char> f;
    auto u16 = [&](unsigned v) {
        f.push_back(v & 255);
        f.push_back((v >> 8) & 255);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const unsigned pixels = kWidth * kHeight * 3;
    const unsigned ifdAt = 8 + pixels;
    const int entries = 10;
    const unsigned bitsAt = ifdAt + 2 + entries * 12 + 4;
    f.insert(f.end(), {'I', 'I', 42, 0});
    u32(ifdAt);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            f.push_back((unsigned char)x);
            f.push_back((unsigned char)y);
            f.push_back((unsigned char)kBlue);
        }
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 3, 1, kWidth);
    entry(257, 3, 1, kHeight);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);        // no compression
    entry(262, 3, 1, 2);        // RGB
    entry(273, 4, 1, 8);        // the strip right after the header
    entry(277, 3, 1, 3);
    entry(278, 3, 1, kHeight);
    entry(279, 4, 1, pixels);
    entry(284, 3, 1, 1);        // interleaved
    u32(0);
    u16(8);
    u16(8);
    u16(8);
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)f.data(), (std::streamsize)f.size());
    return (bool)out;
}

// PNG of a screen rectangle (stored deflate blocks: no compressor needed).
uint32_t Crc(const unsigned char* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}

bool SaveScreenPng(const RECT& r, const std::string& path) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;   // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    std::vector<unsigned char> raw;
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(mem, bmp);
        ok = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(mem, old);
        const unsigned char* px = (const unsigned char*)bits;
        for (int y = 0; y < h; ++y) {
            raw.push_back(0);
            for (int x = 0; x < w; ++x) {
                const unsigned char* q = px + ((size_t)y * w + x) * 4;
                raw.push_back(q[2]);
                raw.push_back(q[1]);
                raw.push_back(q[0]);
            }
        }
    }
    if (bmp) DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (!ok) return false;
    std::vector<unsigned char> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(n & 255);
        z.push_back(n >> 8);
        z.push_back(~n & 255);
        z.push_back((~n >> 8) & 255);
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    }
    const uint32_t adler = (b << 16) | a;
    for (int i = 3; i >= 0; --i) z.push_back((adler >> (8 * i)) & 255);
    std::ofstream out(path, std::ios::binary);
    auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
        unsigned char len[4] = {(unsigned char)(data.size() >> 24), (unsigned char)(data.size() >> 16),
                                (unsigned char)(data.size() >> 8), (unsigned char)data.size()};
        out.write((const char*)len, 4);
        std::vector<unsigned char> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.write((const char*)body.data(), (std::streamsize)body.size());
        const uint32_t crc = ~Crc(body.data(), body.size());
        unsigned char c[4] = {(unsigned char)(crc >> 24), (unsigned char)(crc >> 16), (unsigned char)(crc >> 8),
                              (unsigned char)crc};
        out.write((const char*)c, 4);
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<unsigned char> ihdr = {(unsigned char)(w >> 24), (unsigned char)(w >> 16), (unsigned char)(w >> 8),
                                       (unsigned char)w, (unsigned char)(h >> 24), (unsigned char)(h >> 16),
                                       (unsigned char)(h >> 8), (unsigned char)h, 8, 2, 0, 0, 0};
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return (bool)out;
}

class PreviewZoomTest : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        ASSERT_TRUE(WriteGradientTiff(PathOf("gradient.tif")));
        BeforeOpen();
        OpenFolder(1);
        w_ = OpenPreview(0);
        ASSERT_NE(w_, nullptr);
        ASSERT_TRUE(WaitReady(w_));
        ASSERT_EQ(w_->GetFullWidth(), kWidth);
        ASSERT_EQ(w_->GetFullHeight(), kHeight);
        // On top, so the screen shows what the window draws.
        SetWindowPos(w_->GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        Settle();
    }
    void TearDown() override {
        if (w_ && IsWindow(w_->GetHwnd()))
            SetWindowPos(w_->GetHwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PreviewFixture::TearDown();
    }
    // Settings the main window reads at its start.
    virtual void BeforeOpen() {}
    HWND ViewWindow() { return (HWND)KroCall(w_->GetView(), KRO_GET_HWND); }
    SIZE ViewClient() {
        RECT r = {0, 0, 0, 0};
        GetClientRect(ViewWindow(), &r);
        SIZE s = {r.right, r.bottom};
        return s;
    }
    void Settle() {
        ASSERT_TRUE(WaitReady(w_));
        RedrawWindow(w_->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpFor(150);
    }
    COLORREF ScreenPixel(HWND window, int x, int y) {
        POINT p = {x, y};
        ClientToScreen(window, &p);
        HDC dc = GetDC(nullptr);
        COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(nullptr, dc);
        return c;
    }
    void Click(const char* button) {
        ASSERT_EQ(Enabled(w_, button), 1) << button;
        ASSERT_TRUE(KroAutoClick(KroAutoFind(w_->GetForm(), button))) << button;
        Settle();
    }
    void Scroll(int bar, int request) {
        SendMessageA(ViewWindow(), bar == 0 ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(request, 0), 0);
        Settle();
    }
    // The pointer goes there too: the readout's upkeep looks where it is.
    void MouseMove(int x, int y, WPARAM keys = 0) {
        POINT p = {x, y};
        ClientToScreen(ViewWindow(), &p);
        SetCursorPos(p.x, p.y);
        SendMessageA(ViewWindow(), WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
        PumpFor(30);
    }
    // What the window shows must be the region it asked for, inside the zoomed image.
    void ExpectConsistentView(const char* where) {
        const RECT r = w_->GetRegion();
        const SIZE d = w_->GetDisplaySize();
        const double ratio = w_->GetZoomRatio();
        EXPECT_GE(r.left, 0) << where;
        EXPECT_GE(r.top, 0) << where;
        EXPECT_LE(r.right, d.cx) << where;
        EXPECT_LE(r.bottom, d.cy) << where;
        EXPECT_GT(r.right, r.left) << where;
        EXPECT_GT(r.bottom, r.top) << where;
        if (!w_->IsFitIn()) {
            EXPECT_EQ(d.cx, (LONG)(kWidth * ratio + 1e-9)) << where;
            EXPECT_EQ(d.cy, (LONG)(kHeight * ratio + 1e-9)) << where;
            // The region is the visible part: the view's client, or the whole display when it fits.
            const SIZE v = ViewClient();
            EXPECT_EQ(r.right - r.left, d.cx < v.cx ? d.cx : v.cx) << where;
            EXPECT_EQ(r.bottom - r.top, d.cy < v.cy ? d.cy : v.cy) << where;
        }
        const KroSize s = ImageSize(w_->GetDisplayedImage());
        EXPECT_EQ(s.Width, r.right - r.left) << where;
        EXPECT_EQ(s.Height, r.bottom - r.top) << where;
    }
    // Zooms out from the fit to 1:1 (each click one step: the integer ratios on the way).
    void ZoomToOneToOne() {
        double last = w_->GetZoomRatio();
        for (int i = 0; i < 4 && w_->GetZoomRatio() != 1.0; ++i) {
            Click("Btn_ZoomOut");
            EXPECT_LT(w_->GetZoomRatio(), last);
            EXPECT_EQ(w_->GetZoomRatio(), (double)(int)w_->GetZoomRatio());
            last = w_->GetZoomRatio();
        }
        ASSERT_EQ(w_->GetZoomRatio(), 1.0);
        ASSERT_EQ(w_->GetZoomStep(), 0);
    }
    // The whole screen with the window in front (the readout tip is a window of its own).
    void KeepScreen(const std::string& name) {
        RedrawWindow(w_->GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpFor(200);
        std::string folder = BuildFolder() + "\\artifacts";
        CreateDirectoryA(folder.c_str(), nullptr);
        folder += "\\preview";
        CreateDirectoryA(folder.c_str(), nullptr);
        RECT r;
        GetWindowRect(w_->GetHwnd(), &r);
        EXPECT_TRUE(SaveScreenPng(r, folder + "\\" + name + ".png"));
    }
    static int Near(int a, int b, int tolerance = 3) { return abs(a - b) <= tolerance; }
    CPreviewWindow* w_ = nullptr;
};

// Fit, then the steps: out to 1:1, in to 4:1; 16:1 is the last step in.
TEST_F(PreviewZoomTest, ZoomStepsFromFitTo16To1) {
    EXPECT_EQ(w_->IsFitIn(), 1);
    const SIZE control = ViewClient();
    const double fit = w_->GetZoomRatio();
    const double expected = (double)control.cx * kHeight < (double)kWidth * control.cy ? (double)control.cx / kWidth
                                                                                       : (double)control.cy / kHeight;
    EXPECT_NEAR(fit, expected, 0.001);
    EXPECT_NEAR(w_->GetMinimumZoomRatio(), 1.0, 1e-9);   // t = 2 is whole: k = 1
    ExpectConsistentView("fit");
    char percent[32];
    snprintf(percent, sizeof percent, "%.1f%%", (double)w_->GetZoomNumerator() / w_->GetZoomDenominator() * 100);
    EXPECT_EQ(Text(w_, "view_2"), percent);

    ZoomToOneToOne();
    ExpectConsistentView("1:1");
    EXPECT_EQ(Text(w_, "view_2"), "100.0%");
    // 200 pixels high at the minimum ratio 1: no further out.
    EXPECT_EQ(Enabled(w_, "Btn_ZoomOut"), 0);
    for (int n = 2; n <= 4; ++n) {
        Click("Btn_ZoomIn");
        EXPECT_EQ(w_->GetZoomRatio(), (double)n);
        EXPECT_EQ(w_->GetZoomStep(), n - 1);
        ExpectConsistentView("in");
    }
    EXPECT_EQ(Enabled(w_, "Btn_ZoomOut"), 1);
    // On to 16:1, where zoom in stops.
    for (int n = 5; n <= 16; ++n) Click("Btn_ZoomIn");
    EXPECT_EQ(w_->GetZoomRatio(), 16.0);
    EXPECT_EQ(Enabled(w_, "Btn_ZoomIn"), 0);
    ExpectConsistentView("16:1");
    // The '+' key and the command do nothing there.
    SendMessageA(w_->GetHwnd(), WM_CHAR, '+', 0);
    Settle();
    EXPECT_EQ(w_->GetZoomRatio(), 16.0);
    // Fit again.
    Click("Btn_Fitin");
    EXPECT_EQ(w_->IsFitIn(), 1);
    EXPECT_NEAR(w_->GetZoomRatio(), expected, 0.001);
    ExpectConsistentView("fit again");
}

// The scroll bars and dragging move the region over the zoomed image and
// never out of it; what shows at the far edge is the image's last column.
TEST_F(PreviewZoomTest, ScrollingKeepsTheViewInsideThePicture) {
    ZoomToOneToOne();
    for (int n = 2; n <= 4; ++n) Click("Btn_ZoomIn");
    const SIZE d = w_->GetDisplaySize();
    ASSERT_EQ(d.cx, 4 * kWidth);
    ASSERT_EQ(d.cy, 4 * kHeight);
    const SIZE v = ViewClient();
    ASSERT_LT(v.cx, d.cx) << "the view must be smaller than the image at 4:1";
    ASSERT_LT(v.cy, d.cy);

    Scroll(0, SB_LEFT);
    Scroll(1, SB_TOP);
    EXPECT_EQ(w_->GetRegion().left, 0);
    EXPECT_EQ(w_->GetRegion().top, 0);
    ExpectConsistentView("top left");
    for (int i = 0; i < 6; ++i) {
        Scroll(0, SB_PAGERIGHT);
        Scroll(1, SB_PAGEDOWN);
        ExpectConsistentView("paging");
    }
    EXPECT_EQ(w_->GetRegion().right, d.cx);
    EXPECT_EQ(w_->GetRegion().bottom, d.cy);
    // The screen at the view's right and bottom edge shows the image's last column and row.
    const COLORREF corner = ScreenPixel(ViewWindow(), v.cx - 1, v.cy - 1);
    EXPECT_TRUE(Near(GetRValue(corner), kWidth - 1)) << (int)GetRValue(corner);
    EXPECT_TRUE(Near(GetGValue(corner), kHeight - 1)) << (int)GetGValue(corner);

    // A scroll to a position past the end (as a bar of another range could ask) is kept inside.
    EXPECT_EQ(w_->OnViewEvent(KRO_VIEW_EV_HSCROLL, 100000, SB_THUMBPOSITION), -1);
    Settle();
    EXPECT_EQ(w_->GetRegion().right, d.cx);
    ExpectConsistentView("past the end");
    // The same position again changes nothing.
    const int left = w_->GetRegion().left;
    EXPECT_EQ(w_->OnViewEvent(KRO_VIEW_EV_HSCROLL, left, SB_THUMBPOSITION), -2);

    // Dragging right moves the view towards the image's start, and stops there.
    SendMessageA(ViewWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    for (int i = 1; i <= 8; ++i) {
        MouseMove(100 + i * 150, 100 + i * 120, MK_LBUTTON);
        Settle();
        ExpectConsistentView("drag");
    }
    SendMessageA(ViewWindow(), WM_LBUTTONUP, 0, MAKELPARAM(100 + 8 * 150, 100 + 8 * 120));
    Settle();
    EXPECT_EQ(w_->GetRegion().left, 0);
    EXPECT_EQ(w_->GetRegion().top, 0);
    // The first image pixel: the darkest red and green the picture has.
    const COLORREF first = ScreenPixel(ViewWindow(), 1, 1), next = ScreenPixel(ViewWindow(), 4 * 40, 4 * 40);
    EXPECT_LT(GetRValue(first), GetRValue(next));
    EXPECT_LT(GetGValue(first), GetGValue(next));
    EXPECT_LT(GetRValue(first), 40) << (int)GetRValue(first);

    // At 1:1 the picture fits: dragging does nothing.
    Click("Btn_ZoomOut");
    Click("Btn_ZoomOut");
    Click("Btn_ZoomOut");
    ASSERT_EQ(w_->GetZoomRatio(), 1.0);
    const RECT before = w_->GetRegion();
    SendMessageA(ViewWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v.cx / 2, v.cy / 2));
    MouseMove(v.cx / 2 + 40, v.cy / 2 + 30, MK_LBUTTON);
    SendMessageA(ViewWindow(), WM_LBUTTONUP, 0, MAKELPARAM(v.cx / 2 + 40, v.cy / 2 + 30));
    Settle();
    const RECT after = w_->GetRegion();
    EXPECT_TRUE(EqualRect(&before, &after));
}

// The rulers' markers follow the mouse over the view, on the rulers' pixels.
TEST_F(PreviewZoomTest, RulerMarkersFollowTheMouse) {
    ZoomToOneToOne();
    Click("Btn_ZoomIn");   // 2:1: the image is larger than the view
    SendMessageA(w_->GetHwnd(), WM_COMMAND, ID_RULERS, 0);
    Settle();
    ASSERT_EQ(w_->AreRulersShown(), 1);
    const int t = GetSystemMetrics(SM_CYHSCROLL) + 3;
    EXPECT_EQ(w_->GetRulerThickness(), t);
    EXPECT_EQ(KroAutoIsVisible(KroAutoFind(w_->GetForm(), "cdfa_111")), 1);
    EXPECT_EQ(KroAutoIsVisible(KroAutoFind(w_->GetForm(), "cdfa_112")), 1);
    ExpectConsistentView("rulers on");
    const int m = 2 * t / 3;
    HWND view = ViewWindow();
    // Depth m + 4 of a ruler holds only the 7-pixel line of a marker. The
    // horizontal ruler ends at the view's top, the vertical one at its left.
    KroSize hs = {0, 0}, vs = {0, 0};
    KroCall(KroAutoFind(w_->GetForm(), "cdfa_112"), KRO_GET_SIZE, (intptr_t)&hs);
    KroCall(KroAutoFind(w_->GetForm(), "cdfa_111"), KRO_GET_SIZE, (intptr_t)&vs);
    ASSERT_GT(hs.Height, m + 4);
    ASSERT_GT(vs.Width, m + 4);
    auto black = [&](int x, int y) { return ScreenPixel(view, x, y) == RGB(0, 0, 0); };
    const int hDepth = -hs.Height + m + 4;   // in view coordinates
    const int vDepth = -vs.Width + m + 4;
    struct {
        int x, y;
    } points[] = {{200, 150}, {320, 90}, {57, 260}};
    int lastX = -1, lastY = -1;
    for (auto& p : points) {
        MouseMove(p.x, p.y);
        PumpFor(150);
        const POINT marker = w_->GetRulerMarkers();
        EXPECT_EQ(marker.x, p.x);
        EXPECT_EQ(marker.y, p.y);
        EXPECT_TRUE(black(p.x, hDepth)) << p.x;
        EXPECT_TRUE(black(p.x - 3, hDepth)) << p.x;
        EXPECT_TRUE(black(p.x + 3, hDepth)) << p.x;
        EXPECT_TRUE(black(vDepth, p.y)) << p.y;
        EXPECT_TRUE(black(vDepth, p.y + 3)) << p.y;
        if (lastX >= 0) {
            EXPECT_FALSE(black(lastX, hDepth)) << "old marker at " << lastX;
            EXPECT_FALSE(black(vDepth, lastY)) << "old marker at " << lastY;
        }
        lastX = p.x;
        lastY = p.y;
    }
    // Near a ruler's start no marker is drawn.
    MouseMove(2, 2);
    PumpFor(150);
    EXPECT_EQ(w_->GetRulerMarkers().x, -1);
    EXPECT_EQ(w_->GetRulerMarkers().y, -1);
    EXPECT_FALSE(black(lastX, hDepth));
    // Off again: the view has the room back.
    SendMessageA(w_->GetHwnd(), WM_COMMAND, ID_RULERS, 0);
    Settle();
    EXPECT_EQ(w_->AreRulersShown(), 0);
    EXPECT_EQ(w_->GetRulerThickness(), 0);
    ExpectConsistentView("rulers off");
}

// In eyedropper mode the readout shows the colour of the pixel under the
// mouse: the one the screen shows there, and the image pixel the zoom puts
// there (red = column, green = row).
TEST_F(PreviewZoomTest, ReadoutShowsThePixelUnderTheMouse) {
    w_->SetEyedropperMode(1);
    ZoomToOneToOne();
    HWND view = ViewWindow();
    const SIZE v = ViewClient();
    // The picture's left edge on the screen: the first pixel of the middle row that is not the surround.
    const int row = v.cy / 2;
    int left = -1;
    for (int x = 0; x < v.cx && left < 0; ++x)
        if (ScreenPixel(view, x, row) != kSurround) left = x;
    ASSERT_GT(left, 0) << "a picture smaller than the view has the grey surround";
    EXPECT_EQ(ScreenPixel(view, left - 1, row), kSurround);
    int top = -1;
    for (int y = 0; y < v.cy && top < 0; ++y)
        if (ScreenPixel(view, left + 10, y) != kSurround) top = y;
    ASSERT_GT(top, 0);

    // The processing's tone curve lifts the shadows: below the middle grey a
    // colour is not its column, so those columns are told apart by order.
    struct Probe {
        int x, y;          // view
        int column, row;   // image
        COLORREF screen;
    };
    std::vector<Probe> probes;
    for (int c : {0, 17, 100, 160, 255})
        for (int r : {0, 64, 199}) probes.push_back({left + c, top + r, c, r, 0});
    // Read the screen before the first readout: its tip sits on the pointer.
    for (Probe& p : probes) p.screen = ScreenPixel(view, p.x, p.y);
    std::vector<int> reds, greens;
    for (const Probe& p : probes) {
        MouseMove(p.x, p.y);
        ASSERT_EQ(w_->IsReadoutVisible(), 1);
        const int R = atoi(w_->GetReadoutText(0)), G = atoi(w_->GetReadoutText(1)), B = atoi(w_->GetReadoutText(2));
        EXPECT_EQ(strlen(w_->GetReadoutText(0)), 4u) << "\"%3d \"";
        // What the screen shows under the pointer.
        EXPECT_EQ(R, GetRValue(p.screen)) << p.column << "," << p.row;
        EXPECT_EQ(G, GetGValue(p.screen)) << p.column << "," << p.row;
        EXPECT_EQ(B, GetBValue(p.screen)) << p.column << "," << p.row;
        // The image pixel there: bright columns and rows keep their value.
        if (p.column >= 150) EXPECT_TRUE(Near(R, p.column)) << R << " at column " << p.column;
        if (p.row >= 150) EXPECT_TRUE(Near(G, p.row)) << G << " at row " << p.row;
        reds.push_back(R);
        greens.push_back(G);
    }
    // The processing mixes the channels a little, but along a row the red grows and down a column
    // the green grows.
    std::map<std::pair<int, int>, COLORREF> colourAt;
    for (size_t i = 0; i < probes.size(); ++i)
        colourAt[{probes[i].column, probes[i].row}] = RGB(reds[i], greens[i], GetBValue(probes[i].screen));
    for (auto& a : colourAt)
        for (auto& b : colourAt) {
            if (a.first.second == b.first.second && a.first.first < b.first.first)
                EXPECT_LT(GetRValue(a.second), GetRValue(b.second)) << a.first.first << " " << b.first.first;
            if (a.first.first == b.first.first && a.first.second < b.first.second)
                EXPECT_LT(GetGValue(a.second), GetGValue(b.second)) << a.first.second << " " << b.first.second;
        }
    // The tip stands beside the pointer.
    RECT tip;
    GetWindowRect(w_->ReadoutTipWindow(), &tip);
    POINT at = {probes.back().x, probes.back().y};
    ClientToScreen(view, &at);
    EXPECT_EQ(tip.left, at.x - 1);
    EXPECT_EQ(tip.top, at.y - 1);
    // Off the picture the readout keeps its last value (the timer hides the tip).
    const std::string lastRed = w_->GetReadoutText(0);
    const KroPoint off = {left - 5, row};
    EXPECT_EQ(w_->OnViewEvent(KRO_VIEW_EV_MOUSE_MOVE, (intptr_t)&off, 0), -2);
    EXPECT_EQ(lastRed, w_->GetReadoutText(0));
    // The same point twice answers "unchanged".
    const KroPoint on = {left + 30, top + 30};
    EXPECT_EQ(w_->OnViewEvent(KRO_VIEW_EV_MOUSE_MOVE, (intptr_t)&on, 0), -1);
    EXPECT_EQ(w_->OnViewEvent(KRO_VIEW_EV_MOUSE_MOVE, (intptr_t)&on, 0), -3);

    // At 4:1 four view pixels make one image pixel: the same colours at four times the distance.
    for (int n = 2; n <= 4; ++n) Click("Btn_ZoomIn");
    Scroll(0, SB_LEFT);
    Scroll(1, SB_TOP);
    for (int c : {0, 17, 100, 160})
        for (int r : {0, 64}) {
            const COLORREF want = colourAt[{c, r}];
            for (int dx : {0, 3}) {
                const int x = 4 * c + dx, y = 4 * r + (3 - dx);
                if (x >= v.cx || y >= v.cy) continue;
                MouseMove(x, y);
                EXPECT_TRUE(Near(atoi(w_->GetReadoutText(0)), GetRValue(want))) << "column " << c << " +" << dx;
                EXPECT_TRUE(Near(atoi(w_->GetReadoutText(1)), GetGValue(want))) << "row " << r << " +" << dx;
            }
        }
    // Scrolled to the far end, the last column of the top row.
    Scroll(0, SB_RIGHT);
    MouseMove(ViewClient().cx - 2, 1);
    const COLORREF last = colourAt[std::make_pair(255, 0)];
    EXPECT_TRUE(Near(atoi(w_->GetReadoutText(0)), GetRValue(last))) << w_->GetReadoutText(0);
    EXPECT_TRUE(Near(atoi(w_->GetReadoutText(1)), GetGValue(last))) << w_->GetReadoutText(1);

    // Eyedropper off: the readout goes.
    w_->SetEyedropperMode(0);
    EXPECT_EQ(w_->IsReadoutVisible(), 0);
    EXPECT_EQ(ReadEyedropperCheck(), 0);
}

// Pictures of the window at fit, 1:1 and 4:1 with the rulers and the readout.
TEST_F(PreviewZoomTest, ScreenshotsAtFitOneToOneAndFourToOne) {
    SendMessageA(w_->GetHwnd(), WM_COMMAND, ID_RULERS, 0);
    w_->SetEyedropperMode(1);
    Settle();
    const SIZE v = ViewClient();
    MouseMove(v.cx / 2, v.cy / 2);
    PumpFor(100);
    EXPECT_EQ(w_->IsReadoutVisible(), 1);
    KeepScreen("zoom_fit_rulers_readout");
    ZoomToOneToOne();
    MouseMove(v.cx / 2 + 20, v.cy / 2 + 10);
    KeepScreen("zoom_1to1_rulers_readout");
    for (int n = 2; n <= 4; ++n) Click("Btn_ZoomIn");
    MouseMove(v.cx / 3, v.cy / 3);
    KeepScreen("zoom_4to1_rulers_readout");
    w_->SetEyedropperMode(0);
}

// The eyedropper: a press on the picture makes its pixel grey through the
// custom colour gains, which are never zero or negative, even on a pixel
// without red.
TEST_F(PreviewZoomTest, EyedropperGainsArePositive) {
    w_->SetEyedropperMode(1);
    EXPECT_EQ(ReadEyedropperCheck(), 1);
    ZoomToOneToOne();
    HWND view = ViewWindow();
    const SIZE v = ViewClient();
    int left = -1, top = -1;
    for (int x = 0; x < v.cx && left < 0; ++x)
        if (ScreenPixel(view, x, v.cy / 2) != kSurround) left = x;
    for (int y = 0; y < v.cy && top < 0; ++y)
        if (ScreenPixel(view, left + 10, y) != kSurround) top = y;
    ASSERT_GT(left, 0);
    ASSERT_GT(top, 0);
    struct {
        int column, row;
    } points[] = {{200, 150}, {0, 0}, {3, 190}, {250, 2}};
    for (auto& p : points) {
        const int x = left + p.column, y = top + p.row;
        SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Settle();
        const AdjustSettings& c = w_->GetCustomSettings();
        EXPECT_EQ(w_->GetAdjustMode(), ADJUST_CUSTOM) << p.column << "," << p.row;
        EXPECT_GT(c.ColorAdjustR, 0) << p.column << "," << p.row;
        EXPECT_GT(c.ColorAdjustG, 0) << p.column << "," << p.row;
        EXPECT_GT(c.ColorAdjustB, 0) << p.column << "," << p.row;
        EXPECT_LT(c.ColorAdjustR, 1e6);
        EXPECT_LT(c.ColorAdjustB, 1e6);
        if (p.column == 200) {
            // Red 200 over blue 100 at row 150: the red is lowered against the blue.
            EXPECT_LT(c.ColorAdjustR, c.ColorAdjustB);
        }
    }
    w_->SetEyedropperMode(0);
}

// Zoom values kept in "Lumvex.ini" far out of range are clamped: the window
// opens at 16:1 with its view inside the picture.
class PreviewZoomSettingsTest : public PreviewZoomTest {
protected:
    void BeforeOpen() override {
        WriteProfileInt("ReviewSize", "FitInMode", 0, g_SettingsFile);
        WriteProfileInt("ReviewSize", "ZoomValue", 1000, g_SettingsFile);
        WriteProfileInt("ReviewSize", "PictOrgX", 2147483647, g_SettingsFile);
        WriteProfileInt("ReviewSize", "PictOrgY", -2147483647 - 1, g_SettingsFile);
    }
};

TEST_F(PreviewZoomSettingsTest, OutOfRangeZoomAndOriginAreClamped) {
    EXPECT_EQ(w_->IsFitIn(), 0);
    EXPECT_EQ(w_->GetZoomStep(), 15);
    EXPECT_EQ(w_->GetZoomRatio(), 16.0);
    ExpectConsistentView("16:1 from the settings");
    // The origin far right and above: the view shows the top right corner.
    const SIZE d = w_->GetDisplaySize();
    EXPECT_EQ(w_->GetRegion().right, d.cx);
    EXPECT_EQ(w_->GetRegion().top, 0);
    Click("Btn_ZoomOut");
    EXPECT_EQ(w_->GetZoomRatio(), 15.0);
    ExpectConsistentView("15:1");
}

// In fit-in mode a resize renders again only when the fitted size changes:
// the picture is held by the view's height here, so a wider window keeps it.
TEST_F(PreviewZoomTest, FitRendersAgainOnlyWhenTheFittedSizeChanges) {
    ASSERT_EQ(w_->IsFitIn(), 1);
    const SIZE v = ViewClient();
    ASSERT_LT((double)v.cy / kHeight, (double)v.cx / kWidth) << "the height must hold the picture";
    RECT r;
    GetWindowRect(w_->GetHwnd(), &r);
    const SIZE before = w_->GetDisplaySize();
    const int shown = w_->GetShownResultCount();
    SetWindowPos(w_->GetHwnd(), nullptr, 0, 0, r.right - r.left + 40, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    Settle();
    EXPECT_EQ(w_->GetShownResultCount(), shown);
    EXPECT_EQ(w_->GetDisplaySize().cx, before.cx);
    ExpectConsistentView("wider");
    SetWindowPos(w_->GetHwnd(), nullptr, 0, 0, r.right - r.left + 40, r.bottom - r.top + 60,
                 SWP_NOMOVE | SWP_NOZORDER);
    Settle();
    EXPECT_GT(w_->GetShownResultCount(), shown);
    EXPECT_GT(w_->GetDisplaySize().cy, before.cy);
    EXPECT_NEAR(w_->GetZoomRatio(), (double)ViewClient().cy / kHeight, 0.001);
    ExpectConsistentView("higher");
}

}  // namespace
