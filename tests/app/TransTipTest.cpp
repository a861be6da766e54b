// The shaped tooltip under Wine: its window region holds exactly the pixels
// its drawing covers (checked against what the screen shows over a white
// window), clicks on its text reach the window below, and the run list is
// copied. The picture of a tip is kept in build/artifacts/transtip/.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ScreenPixels.h"
#include "TransTip.h"

namespace {

using lumoratest::GrabScreen;

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

TipTextRun TextRun(const char* text, COLORREF color) {
    TipTextRun r = {};
    lstrcpynA(r.Text, text, sizeof r.Text);
    r.Color = color;
    return r;
}

void Pump(int ms) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < (DWORD)ms);
}

bool PumpUntil(std::function<bool()> cond, int ms) {
    DWORD start = GetTickCount();
    while (!cond()) {
        if (GetTickCount() - start > (DWORD)ms) return false;
        Pump(10);
    }
    return true;
}

// A plain white top-level window that counts the clicks it gets.
int g_OwnerClicks = 0;
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) ++g_OwnerClicks;
    return DefWindowProcA(h, m, w, l);
}

HWND MakeOwner(const RECT& r) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
        wc.lpszClassName = "TransTipTestOwner";
        registered = RegisterClassA(&wc) != 0;
    }
    HWND w = CreateWindowExA(0, "TransTipTestOwner", "owner", WS_POPUP | WS_VISIBLE, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                             nullptr);
    SetForegroundWindow(w);
    return w;
}

// The window's region as a mask over its client area (window-relative).
std::vector<char> RegionMask(HWND w, int width, int height, int* count) {
    std::vector<char> mask((size_t)width * height, 0);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    int kind = GetWindowRgn(w, rgn);
    *count = 0;
    if (kind != ERROR) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (PtInRegion(rgn, x, y)) {
                    mask[(size_t)y * width + x] = 1;
                    ++*count;
                }
    }
    DeleteObject(rgn);
    return mask;
}

void SaveArtifact(const std::vector<uint32_t>& pixels, int w, int h, const char* name) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    s = s.substr(0, s.find_last_of('\\'));
    s = s.substr(0, s.find_last_of('\\')) + "\\artifacts";
    CreateDirectoryA(s.c_str(), nullptr);
    s += "\\transtip";
    CreateDirectoryA(s.c_str(), nullptr);
    lumoratest::WriteBmp32(s + "\\" + name + ".bmp", pixels, w, h);
}

// A tip over a white owner window, both on the screen.
class TransTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = MakeOwner(kOwnerRect);
        ASSERT_NE(owner_, nullptr);
        tip_.reset(new CTransTip);
        ASSERT_NE(tip_->Create(owner_, kTipRect, WS_POPUP), nullptr);
        ShowWindow(tip_->Window(), SW_SHOWNOACTIVATE);
        Pump(100);
    }
    void TearDown() override {
        tip_.reset();
        DestroyWindow(owner_);
        Pump(50);
    }
    void Show(std::vector<TipTextRun> runs) {
        tip_->SetRuns(POINT{kOriginX, kOriginY}, runs.data(), (int)runs.size());
        Pump(200);
    }
    int TipWidth() const { return kTipRect.right - kTipRect.left; }
    int TipHeight() const { return kTipRect.bottom - kTipRect.top; }

    const RECT kOwnerRect = {60, 60, 460, 260};
    const RECT kTipRect = {100, 100, 340, 130};
    static constexpr int kOriginX = 4, kOriginY = 5;
    HWND owner_ = nullptr;
    std::unique_ptr<CTransTip> tip_;
};

TEST(AppendRegionRect, CountsRectanglesAndWidensTheBounds) {
    std::vector<unsigned char> block(sizeof(RGNDATAHEADER) + 3 * sizeof(RECT));
    RGNDATA* data = (RGNDATA*)block.data();
    data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, 0, 0, {3, 3, 0, 0}};
    AppendRegionRect(data, 5, 1, 9, 2);
    AppendRegionRect(data, 2, 4, 4, 5);
    AppendRegionRect(data, 6, 7, 12, 8);
    ASSERT_EQ(data->rdh.nCount, 3u);
    RECT* r = (RECT*)data->Buffer;
    EXPECT_EQ(r[0].left, 5);
    EXPECT_EQ(r[1].top, 4);
    EXPECT_EQ(r[2].right, 12);
    EXPECT_EQ(data->rdh.rcBound.left, 2);
    EXPECT_EQ(data->rdh.rcBound.top, 1);
    EXPECT_EQ(data->rdh.rcBound.right, 12);
    EXPECT_EQ(data->rdh.rcBound.bottom, 8);
    HRGN rgn = ExtCreateRegion(nullptr, (DWORD)block.size(), data);
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(PtInRegion(rgn, 8, 1));
    EXPECT_FALSE(PtInRegion(rgn, 9, 1));
    EXPECT_TRUE(PtInRegion(rgn, 2, 4));
    EXPECT_FALSE(PtInRegion(rgn, 5, 5));
    DeleteObject(rgn);
}

// The region is the drawing: every pixel inside shows the tip's colours,
// every one outside shows the white window below, and the three coloured
// runs follow each other from the origin.
TEST_F(TransTipTest, RegionIsCutToTheDrawnText) {
    Show({TextRun("123 ", kRed), TextRun(" 45 ", kGreen), TextRun("  6 ", kBlue)});
    int w = TipWidth(), h = TipHeight(), inside = 0;
    std::vector<char> mask = RegionMask(tip_->Window(), w, h, &inside);
    ASSERT_GT(inside, 40);
    EXPECT_LT(inside, w * h / 2);
    // The 3 x 3 outline is in, its centre is not.
    EXPECT_TRUE(mask[0] && mask[2] && mask[2 * w] && mask[2 * w + 2]);
    EXPECT_FALSE(mask[w + 1]);

    std::vector<uint32_t> screen = GrabScreen(kTipRect);
    SaveArtifact(GrabScreen(kOwnerRect), kOwnerRect.right - kOwnerRect.left, kOwnerRect.bottom - kOwnerRect.top,
                 "tip_over_window");
    int firstX[3] = {w, w, w}, badInside = 0, badOutside = 0;
    const DWORD want[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            DWORD p = screen[(size_t)y * w + x];
            if (mask[(size_t)y * w + x]) {
                if (p == 0xFFFFFF) ++badInside;
                for (int i = 0; i < 3; ++i)
                    if (p == want[i] && x < firstX[i]) firstX[i] = x;
            } else if (p != 0xFFFFFF) {
                ++badOutside;
            }
        }
    EXPECT_EQ(badInside, 0) << "pixels of the region that show the window below";
    EXPECT_EQ(badOutside, 0) << "pixels outside the region that are not the window below";
    // Nothing drawn above or left of the text but the square.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask[(size_t)y * w + x] && (x >= 3 || y >= 3)) {
                EXPECT_GE(x, kOriginX) << y;
                EXPECT_GE(y, kOriginY) << x;
            }
    EXPECT_LT(firstX[0], firstX[1]);
    EXPECT_LT(firstX[1], firstX[2]);
    EXPECT_LT(firstX[2], w);
}

TEST_F(TransTipTest, EmptyTextsLeaveOnlyTheSquare) {
    Show({TextRun("", kRed), TextRun("", kGreen)});
    int inside = 0;
    std::vector<char> mask = RegionMask(tip_->Window(), TipWidth(), TipHeight(), &inside);
    EXPECT_EQ(inside, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(mask[(size_t)y * TipWidth() + x], (x == 1 && y == 1) ? 0 : 1);
    // No runs at all: the same.
    tip_->SetRuns(POINT{kOriginX, kOriginY}, nullptr, 0);
    RegionMask(tip_->Window(), TipWidth(), TipHeight(), &inside);
    EXPECT_EQ(inside, 8);
}

// A black run keeps only its grey shadow: the screen shows grey or nothing
// of the tip where its text is.
TEST_F(TransTipTest, BlackRunKeepsOnlyItsShadow) {
    Show({TextRun("888", RGB(0, 0, 0))});
    int w = TipWidth(), h = TipHeight(), inside = 0;
    std::vector<char> mask = RegionMask(tip_->Window(), w, h, &inside);
    ASSERT_GT(inside, 8);
    std::vector<uint32_t> screen = GrabScreen(kTipRect);
    int grey = 0, other = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 3; x < w; ++x)
            if (mask[(size_t)y * w + x]) (screen[(size_t)y * w + x] == 0x808080 ? grey : other)++;
    EXPECT_GT(grey, 10);
    EXPECT_EQ(other, 0);
    // The same text in white adds the white pixels beside the shadow.
    int whiteInside = 0;
    Show({TextRun("888", RGB(255, 255, 254))});
    RegionMask(tip_->Window(), w, h, &whiteInside);
    EXPECT_GT(whiteInside, inside);
}

// Mouse input over the visible text goes to the window below, and closing
// the tip by message leaves it up.
TEST_F(TransTipTest, ClicksPassThroughAndCloseIsIgnored) {
    Show({TextRun("XXXXXXXX", kRed)});
    int w = TipWidth(), h = TipHeight(), inside = 0;
    std::vector<char> mask = RegionMask(tip_->Window(), w, h, &inside);
    POINT hit = {-1, -1};
    for (int y = kOriginY; y < h && hit.x < 0; ++y)
        for (int x = kOriginX; x < w; ++x)
            if (mask[(size_t)y * w + x]) {
                hit = {kTipRect.left + x, kTipRect.top + y};
                break;
            }
    ASSERT_GE(hit.x, 0);
    EXPECT_EQ(SendMessageA(tip_->Window(), WM_NCHITTEST, 0, MAKELPARAM(hit.x, hit.y)), HTTRANSPARENT);
    EXPECT_EQ(WindowFromPoint(hit), owner_);

    g_OwnerClicks = 0;
    SetCursorPos(hit.x, hit.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    EXPECT_TRUE(PumpUntil([] { return g_OwnerClicks > 0; }, 3000));

    SendMessageA(tip_->Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(tip_->Window()));
}

// The runs are copies: changing the caller's array later changes nothing,
// and an unterminated text is cut at its last character.
TEST_F(TransTipTest, RunsAreCopied) {
    std::vector<TipTextRun> runs = {TextRun("12", kRed), TextRun("34", kGreen)};
    memset(runs[1].Text, 'W', sizeof runs[1].Text);
    tip_->SetRuns(POINT{7, 2}, runs.data(), 2);
    lstrcpyA(runs[0].Text, "changed");
    ASSERT_EQ(tip_->m_Runs.size(), 2u);
    EXPECT_STREQ(tip_->m_Runs[0].Text, "12");
    EXPECT_EQ(strlen(tip_->m_Runs[1].Text), sizeof runs[1].Text - 1);
    EXPECT_EQ(tip_->m_Runs[1].Color, kGreen);
    EXPECT_EQ(tip_->m_OriginX, 7);
    EXPECT_EQ(tip_->m_OriginY, 2);
    tip_->SetRuns(POINT{0, 0}, runs.data(), 1);
    EXPECT_EQ(tip_->m_Runs.size(), 1u);
}

// A tip whose window was destroyed by others forgets it; one without a
// window keeps its runs for later.
TEST(TransTipLife, WindowGoneAndNoWindow) {
    CTransTip tip;
    TipTextRun r = TextRun("1", kBlue);
    tip.SetRuns(POINT{0, 0}, &r, 1);
    EXPECT_EQ(tip.m_Runs.size(), 1u);
    RECT rect = {0, 0, 50, 20};
    HWND w = tip.Create(nullptr, rect, WS_POPUP);
    ASSERT_NE(w, nullptr);
    DestroyWindow(w);
    EXPECT_EQ(tip.Window(), nullptr);
    tip.SetRuns(POINT{0, 0}, &r, 1);
}

}  // namespace
