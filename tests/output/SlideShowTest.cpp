// The full-screen slide show over a real main window under Wine: pictures
// written as TIFF files, the engine's clock stepped by the test, the frames
// the player drew compared pixel by pixel; Esc, the end, a vanished or
// damaged file and Space on raw files, checked against what the main window,
// the thread and the files hold afterwards. Frames and the overlay are kept
// in build/artifacts/slideshow/.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BrowserFrame.h"
#include "FrameTestSupport.h"
#include "ImageFileOps.h"
#include "ImageProperties.h"
#include "ReelshowFullScreen.h"
#include "ResourceIds.h"
#include "ScreenPixels.h"
#include "Settings.h"
#include "SlideLabelWnd.h"
#include "SlideSetupDlg.h"
#include "ThumbCell.h"
#include "ThumbList.h"

using namespace REELSHOW;
using namespace frametest;
using lumoratest::GrabScreen;

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

DWORD g_Now = 0;
DWORD TestClock(void*) { return g_Now; }

const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// An uncompressed 8-bit RGB TIFF, one strip.
bool WriteTiff(const std::string& path, int w, int h, std::function<uint32_t(int, int)> pixel) {
    std::vector<uint8_t> f;
    auto u16 = [&](uint16_t v) { f.push_back(v & 0xFF); f.push_back(v >> 8); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back((v >> (8 * i)) & 0xFF); };
    const uint32_t data = 8, bytes = (uint32_t)w * h * 3, bps = data + bytes, ifd = bps + 6;
    f.push_back('I'); f.push_back('I'); u16(42); u32(ifd);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = pixel(x, y);
            f.push_back((c >> 16) & 0xFF); f.push_back((c >> 8) & 0xFF); f.push_back(c & 0xFF);
        }
    u16(8); u16(8); u16(8);
    struct Tag { uint16_t id, type; uint32_t count, value; };
    const Tag tags[] = {{256, 4, 1, (uint32_t)w}, {257, 4, 1, (uint32_t)h}, {258, 3, 3, bps}, {259, 3, 1, 1},
                        {262, 3, 1, 2}, {273, 4, 1, data}, {277, 3, 1, 3}, {278, 4, 1, (uint32_t)h},
                        {279, 4, 1, bytes}, {284, 3, 1, 1}};
    u16((uint16_t)(sizeof tags / sizeof tags[0]));
    for (const Tag& t : tags) {
        u16(t.id); u16(t.type); u32(t.count);
        if (t.type == 3 && t.count == 1) { u16((uint16_t)t.value); u16(0); } else u32(t.value);
    }
    u32(0);
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = fwrite(f.data(), 1, f.size(), out) == f.size();
    fclose(out);
    return ok;
}

bool Solid(const std::string& path, uint32_t colour, int w = 400, int h = 300) {
    return WriteTiff(path, w, h, [colour](int, int) { return colour; });
}

// Kept at half size when `half` (full-screen frames).
void SaveBmp(const std::vector<uint32_t>& full, int fullW, int fullH, const std::string& name, bool half = false) {
    int w = half ? fullW / 2 : fullW, h = half ? fullH / 2 : fullH;
    std::vector<uint32_t> pixels((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[(size_t)y * w + x] = full[(size_t)(half ? 2 * y : y) * fullW + (half ? 2 * x : x)];
    std::string folder = BuildFolder() + "\\artifacts";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\slideshow";
    CreateDirectoryA(folder.c_str(), nullptr);
    lumoratest::WriteBmp32(folder + "\\" + name + ".bmp", pixels, w, h);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8)
        if (abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

// Share of pixels (0..1) where the frames differ by more than a little.
double DifferentShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!Near(a[i], b[i], 24)) ++n;
    return a.empty() ? 0 : (double)n / a.size();
}

class SlideShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        WriteProfileInt("PositionSize", "LumvexLeft", 0, g_SettingsFile);
        WriteProfileInt("PositionSize", "LumvexTop", 0, g_SettingsFile);
        WriteProfileInt("PositionSize", "LumvexWidth", 900, g_SettingsFile);
        WriteProfileInt("PositionSize", "LumvexHeight", 650, g_SettingsFile);
        folder_ = temp_.Path() + "\\pictures";
        CreateDirectoryA(folder_.c_str(), nullptr);
        CReelshowFullSreen::SetPlayerClock(TestClock, nullptr);
        g_Now = 0;
        HDC screen = GetDC(nullptr);
        screenW_ = GetDeviceCaps(screen, HORZRES);
        screenH_ = GetDeviceCaps(screen, VERTRES);
        ReleaseDC(nullptr, screen);
    }
    void TearDown() override {
        if (Show()) SendMessageA(Show()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
        Pump();
        frame_.reset();
        Pump();
        CReelshowFullSreen::SetPlayerClock(nullptr, nullptr);
        g_SettingsFile[0] = 0;
    }
    std::string File(const char* name) const { return folder_ + "\\" + name; }
    void Open(int expected) {
        frame_.reset(new CBrowserFrame(folder_.c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == expected; },
                              30000));
        PumpFor(200);
        main_ = frame_->m_hWnd;
        SetForegroundWindow(main_);
        PumpFor(100);
    }
    // The running show, found through its window; null when none runs.
    static CReelshowFullSreen* Show() {
        HWND w = FindWindowExA(nullptr, nullptr, "static", "Slide Show");
        HWND child = w ? FindWindowExA(w, nullptr, "SlideWindow", nullptr) : nullptr;
        return child ? (CReelshowFullSreen*)GetWindowLongPtrA(child, 0) : nullptr;
    }
    void Begin(int effect, int seconds, int loop) {
        priorityBefore_ = GetThreadPriority(GetCurrentThread());
        ASSERT_EQ(CReelshowFullSreen::StartShow(main_, effect, seconds, loop), 1);
        ASSERT_NE(Show(), nullptr);
        EXPECT_FALSE(IsWindowEnabled(main_));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
        ASSERT_TRUE(PumpUntil([] { return Show() && Show()->m_Player->m_nPlayState == RS_STATE_PLAYING; }, 15000));
    }
    // The frame drawn at time t (the engine's timer and the show's 100 ms timer run meanwhile).
    std::vector<uint32_t> FrameAt(DWORD t) {
        std::vector<uint32_t> pixels((size_t)screenW_ * screenH_, 0);
        CReelshowFullSreen* show = Show();
        if (!show) return {};
        show->m_Player->WaitForReadAhead(10000);
        Pump();
        g_Now = t;
        ReelshowStats before;
        show->m_Player->GetStats(&before);
        PumpUntil([&] {
            if (!Show()) return true;
            ReelshowStats now;
            Show()->m_Player->GetStats(&now);
            return now.Frames > before.Frames + 1;
        }, 5000);
        PumpFor(150);   // one tick of the show's own timer
        if (!Show() || !Show()->m_Player->CopyFrame(pixels.data(), screenW_, screenH_)) return {};
        return pixels;
    }
    uint32_t Centre(const std::vector<uint32_t>& f) const {
        return f.empty() ? 0xDEADBEEF : f[(size_t)(screenH_ / 2) * screenW_ + screenW_ / 2];
    }
    // After the show: no show window, the main window enabled and in front, the priority back.
    void ExpectRestored() {
        EXPECT_TRUE(PumpUntil([] { return Show() == nullptr; }, 3000));
        EXPECT_EQ(FindWindowExA(nullptr, nullptr, "static", "Slide Show"), nullptr);
        EXPECT_TRUE(IsWindowEnabled(main_));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), priorityBefore_);
        EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main_; }, 3000));
    }
    int FileMark(const std::string& path) {
        KROOBJ image = OpenImageFile(path.c_str());
        int mark = image ? CImageObject::GetMark(image) : -1;
        Kro0Release(image);
        return mark;
    }

    TempFolder temp_;
    std::string folder_;
    std::unique_ptr<CBrowserFrame> frame_;
    HWND main_ = nullptr;
    int screenW_ = 0, screenH_ = 0;
    int priorityBefore_ = 0;
};

// The timeline as the show builds it, without a window: the header's
// values, one clip per slide starting T before the previous one ends, each
// with its transition over its last T; 2,000 slides as well.
TEST(SlideShowTimeline, ClipsAndTransitionsAsBuilt) {
    struct Case {
        int Effect, Seconds, Loop, Slides;
        DWORD D, T;
    } cases[] = {{1, 5, 0, 3, 5000, 500}, {0, 1, 1, 4, 1000, 2000}, {4, 10, 0, 2000, 10000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Slides);
        CReelshowFullSreen show(nullptr);
        show.m_Effect = c.Effect;
        show.m_Seconds = c.Seconds;
        show.m_Loop = c.Loop;
        for (int i = 0; i < c.Slides; ++i)
            show.m_Slides.push_back({i + 1, "C:\\pictures\\" + std::to_string(i) + ".jpg", 640, 480});
        ASSERT_EQ(show.BuildTimeline(), 1);
        ASSERT_EQ(show.BuildTrack(), 1);
        ASSERT_EQ(show.m_TimeLine->AddVideoTrack(show.m_Track), 1);
        const CRLWTimeLine* tl = show.m_TimeLine;
        EXPECT_EQ(tl->GetVersion(), 0x1000000u);
        const CRLWTLHeader* h = tl->GetHeader();
        EXPECT_EQ(h->GetbLoop(), c.Loop);
        EXPECT_EQ(h->GetnMargin(), 0);
        EXPECT_EQ(h->GetbUpScale(), 0);
        EXPECT_EQ(h->GetbSmooth(), 1);
        EXPECT_EQ(h->GetbCenter(), 1);
        EXPECT_EQ(h->GetbKeepAspect(), 1);
        EXPECT_EQ(h->GetnFrameRate(), 0);
        const CRLWTLVideoTrack* track = tl->GetVideoTrack();
        ASSERT_EQ(track->GetClipCount(), c.Slides);
        DWORD start = 0;
        for (int i = 0; i < c.Slides; ++i) {
            const CRLWTLVideoClip* clip = track->GetClip(i);
            DWORD L = i == 0 ? c.D + c.T : c.D + 2 * c.T;
            ASSERT_EQ(clip->GetdwStartTime(), start) << i;
            ASSERT_EQ(clip->GetdwEndTime(), start + L) << i;
            ASSERT_EQ(clip->GetdwEndPos(), L) << i;
            ASSERT_EQ(clip->GetwSpeed(), 1);
            ASSERT_EQ(clip->GetwVolume(), 100);
            ASSERT_STREQ(clip->GetszVideoFile(), show.m_Slides[i].Path.c_str());
            const CRLWTLEffectClip* fx = clip->GetpTransition();
            ASSERT_NE(fx, nullptr);
            ASSERT_EQ(fx->GetdwStartTime(), L - c.T);
            ASSERT_EQ(fx->GetdwEndTime(), L);
            ASSERT_STREQ(fx->GetEffectName(), g_SlideEffects[c.Effect].Name);
            ASSERT_EQ(fx->GetParam(), g_SlideEffects[c.Effect].Parameter);
            start += L - c.T;
        }
        if (c.Slides == 3) {   // the clips of 5 s slides with the fade
            EXPECT_EQ(track->GetClip(1)->GetdwStartTime(), 5000u);
            EXPECT_EQ(track->GetClip(2)->GetdwEndTime(), 16500u);
        }
    }
}

// Three solid pictures at 1 s with the fade: each mid-slide frame shows its
// picture in the list's order, mid-transition the two blend half and half,
// and the end of the show puts everything back.
TEST_F(SlideShowTest, FadeThroughThreeSolidPictures) {
    ASSERT_TRUE(Solid(File("a_red.tif"), kRed));
    ASSERT_TRUE(Solid(File("b_green.tif"), kGreen));
    ASSERT_TRUE(Solid(File("c_blue.tif"), kBlue));
    ASSERT_NO_FATAL_FAILURE(Open(3));
    ASSERT_NO_FATAL_FAILURE(Begin(1, 1, 0));
    const DWORD D = 1000, T = 500, P = D + T;
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
        std::vector<uint32_t> f = FrameAt(i * P + D / 2);
        ASSERT_FALSE(f.empty()) << i;
        EXPECT_TRUE(Near(Centre(f), colours[i], 2)) << i << ": " << std::hex << Centre(f);
        ASSERT_NE(Show(), nullptr);
        EXPECT_EQ(Show()->m_CurrentIndex, i);
        if (i == 2) break;
        std::vector<uint32_t> m = FrameAt(i * P + D + T / 2);
        ASSERT_FALSE(m.empty()) << i;
        uint32_t blend = ((colours[i] >> 1) & 0x7F7F7F) + ((colours[i + 1] >> 1) & 0x7F7F7F);
        EXPECT_TRUE(Near(Centre(m), blend, 4)) << i << ": " << std::hex << Centre(m) << " for " << blend;
        if (i == 0) SaveBmp(m, screenW_, screenH_, "fade_mid_transition", true);
    }
    // Past the last clip's end the show ends by itself.
    g_Now = 3 * P + 2000;
    ExpectRestored();
}

// Each effect's mid-transition frame differs from the picture before and
// from the one after; the frames are kept.
TEST_F(SlideShowTest, EachEffectAtMidTransition) {
    // Screen-sized pictures, as a camera's are once fitted to the screen.
    const int w = screenW_, h = screenH_;
    ASSERT_TRUE(WriteTiff(File("a.tif"), w, h, [](int x, int y) { return ((x / 100 + y / 100) % 2) ? 0xE04010u : 0xF0C000u; }));
    ASSERT_TRUE(WriteTiff(File("b.tif"), w, h, [w](int x, int) { return x < w / 2 ? 0x1030A0u : 0x20C0E0u; }));
    ASSERT_NO_FATAL_FAILURE(Open(2));
    for (int effect = 0; effect < SLIDE_EFFECT_COUNT; ++effect) {
        SCOPED_TRACE(g_SlideEffects[effect].Name);
        g_Now = 0;
        ASSERT_NO_FATAL_FAILURE(Begin(effect, 1, 0));
        const DWORD D = 1000, T = effect == 1 ? 500 : 2000;
        std::vector<uint32_t> a = FrameAt(D / 2);
        std::vector<uint32_t> m = FrameAt(D + T / 2);
        std::vector<uint32_t> b = FrameAt(D + T + D / 2);
        ASSERT_FALSE(a.empty() || m.empty() || b.empty());
        EXPECT_GT(DifferentShare(a, b), 0.05);
        EXPECT_GT(DifferentShare(m, a), 0.01);
        EXPECT_GT(DifferentShare(m, b), 0.01);
        SaveBmp(m, screenW_, screenH_, std::string("mid_transition_") + g_SlideEffects[effect].Name, true);
        SendMessageA(Show()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
        ExpectRestored();
    }
}

// Esc in the middle of the first transition ends the show at once.
TEST_F(SlideShowTest, EscapeDuringTheFirstTransition) {
    ASSERT_TRUE(Solid(File("a.tif"), kRed));
    ASSERT_TRUE(Solid(File("b.tif"), kGreen));
    ASSERT_NO_FATAL_FAILURE(Open(2));
    ASSERT_NO_FATAL_FAILURE(Begin(0, 2, 1));
    ASSERT_FALSE(FrameAt(2000 + 500).empty());
    HWND child = Show()->m_hWnd;
    SendMessageA(child, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(IsWindow(child));
    ExpectRestored();
}

// The main window closing under the show: the show goes with it and puts
// the thread's priority back.
TEST_F(SlideShowTest, MainWindowClosedDuringTheShow) {
    ASSERT_TRUE(Solid(File("a.tif"), kRed));
    ASSERT_TRUE(Solid(File("b.tif"), kGreen));
    ASSERT_NO_FATAL_FAILURE(Open(2));
    ASSERT_NO_FATAL_FAILURE(Begin(1, 1, 1));
    ASSERT_FALSE(FrameAt(1250).empty());
    frame_.reset();
    Pump();
    EXPECT_EQ(Show(), nullptr);
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "static", "Slide Show"), nullptr);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), priorityBefore_);
    // A new show can start afterwards.
    ASSERT_NO_FATAL_FAILURE(Open(2));
    ASSERT_NO_FATAL_FAILURE(Begin(1, 1, 0));
    SendMessageA(Show()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    ExpectRestored();
}

// Stored values outside the table and the range are brought into them.
TEST_F(SlideShowTest, SettingsOutOfRangeAreClamped) {
    ASSERT_TRUE(Solid(File("a.tif"), kRed));
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ASSERT_NO_FATAL_FAILURE(Begin(99, 0, 7));
    EXPECT_EQ(Show()->m_Effect, SLIDE_EFFECT_COUNT - 1);
    EXPECT_EQ(Show()->m_Seconds, 1);
    EXPECT_EQ(Show()->m_Loop, 1);
    SendMessageA(Show()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    ExpectRestored();
    ASSERT_NO_FATAL_FAILURE(Begin(-5, 40, 0));
    EXPECT_EQ(Show()->m_Effect, 0);
    EXPECT_EQ(Show()->m_Seconds, 10);
    SendMessageA(Show()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    ExpectRestored();
}

// Nothing to show (an empty folder, or every item filtered out): no show
// starts and the main window stays usable.
TEST_F(SlideShowTest, NothingToShow) {
    ASSERT_NO_FATAL_FAILURE(Open(0));
    priorityBefore_ = GetThreadPriority(GetCurrentThread());
    EXPECT_EQ(CReelshowFullSreen::StartShow(main_, 1, 5, 0), 0);
    ExpectRestored();
    frame_.reset();
    ASSERT_TRUE(Solid(File("a.tif"), kRed));
    ASSERT_TRUE(Solid(File("b.tif"), kGreen));
    ASSERT_NO_FATAL_FAILURE(Open(2));
    PostMessageA(main_, WM_COMMAND, ID_SHOW_RAW_ONLY, 0);
    ASSERT_TRUE(PumpUntil([&] { return frame_->GetItemCount() == 0; }, 5000));
    EXPECT_EQ(CReelshowFullSreen::StartShow(main_, 1, 5, 0), 0);
    ExpectRestored();
}

// A file that vanished before its slide ends the show at the slide change;
// the clips and the slides are the listed files only.
TEST_F(SlideShowTest, VanishedFileEndsTheShow) {
    ASSERT_TRUE(Solid(File("a.tif"), kRed));
    ASSERT_TRUE(Solid(File("b.tif"), kGreen));
    ASSERT_TRUE(Solid(File("c.tif"), kBlue));
    ASSERT_NO_FATAL_FAILURE(Open(3));
    ASSERT_NO_FATAL_FAILURE(Begin(1, 1, 0));
    ASSERT_EQ(Show()->m_Count, 3);
    ASSERT_EQ(Show()->m_TimeLine->GetVideoTrack()->GetClipCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Show()->m_Slides[i].DisplayIndex, i);
        EXPECT_STREQ(Show()->m_TimeLine->GetVideoTrack()->GetClip(i)->GetszVideoFile(), Show()->m_Slides[i].Path.c_str());
    }
    ASSERT_FALSE(FrameAt(500).empty());
    ASSERT_TRUE(DeleteFileA(Show()->m_Slides[1].Path.c_str()));
    g_Now = 1500 + 500;
    ExpectRestored();
}

// A damaged file and a 1 x 1 picture: the damaged one is skipped (the
// picture before it stays), the tiny one shows, the show ends at its end.
TEST_F(SlideShowTest, DamagedAndTinyPictures) {
    ASSERT_TRUE(Solid(File("a.tif"), kRed));
    ASSERT_TRUE(Solid(File("b.tif"), kGreen));
    ASSERT_TRUE(Solid(File("c.tif"), kBlue, 1, 1));
    ASSERT_NO_FATAL_FAILURE(Open(3));
    // Damaged after it was listed: its decode fails during the show.
    TempFolder::WriteFile(File("b.tif"), std::string("II*\0garbage that is not a TIFF", 30));
    ASSERT_NO_FATAL_FAILURE(Begin(1, 1, 0));
    ASSERT_EQ(Show()->m_Count, 3);
    // The read-file procedure itself: the damaged file gives nothing, the tiny one a 1 x 1 DIB,
    // a path outside the show nothing.
    EXPECT_EQ(CReelshowFullSreen::SlideReadFileProc(File("b.tif").c_str()), nullptr);
    EXPECT_EQ(CReelshowFullSreen::SlideReadFileProc(File("none.tif").c_str()), nullptr);
    EXPECT_EQ(CReelshowFullSreen::SlideReadFileProc(nullptr), nullptr);
    HGLOBAL tiny = CReelshowFullSreen::SlideReadFileProc(File("c.tif").c_str());
    ASSERT_NE(tiny, nullptr);
    BITMAPINFOHEADER* bh = (BITMAPINFOHEADER*)GlobalLock(tiny);
    EXPECT_GE(bh->biWidth, 1);
    EXPECT_GE(bh->biHeight, 1);
    EXPECT_EQ(bh->biBitCount, 24);
    GlobalUnlock(tiny);
    GlobalFree(tiny);
    const DWORD P = 1500;
    EXPECT_TRUE(Near(Centre(FrameAt(500)), kRed, 2));
    EXPECT_TRUE(Near(Centre(FrameAt(P + 500)), kRed, 2)) << "the picture before the damaged one stays";
    // The 1 x 1 picture is shown at its size in the middle of the black screen.
    std::vector<uint32_t> tinyFrame = FrameAt(2 * P + 500);
    int blue = 0, other = 0;
    for (uint32_t p : tinyFrame) {
        if (Near(p, kBlue, 2)) ++blue;
        else if (p != 0) ++other;
    }
    EXPECT_GE(blue, 1);
    EXPECT_LE(blue, 4);
    EXPECT_EQ(other, 0);
    g_Now = 3 * P + 2000;
    ExpectRestored();
}

// A portrait picture on a landscape screen is decoded to the screen's height.
TEST_F(SlideShowTest, PortraitFitsTheScreenHeight) {
    ASSERT_TRUE(Solid(File("tall.tif"), kGreen, 300, 3000));
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ASSERT_NO_FATAL_FAILURE(Begin(1, 5, 0));
    HGLOBAL dib = CReelshowFullSreen::SlideReadFileProc(File("tall.tif").c_str());
    ASSERT_NE(dib, nullptr);
    BITMAPINFOHEADER* bh = (BITMAPINFOHEADER*)GlobalLock(dib);
    EXPECT_EQ(bh->biHeight, screenH_);
    EXPECT_EQ(bh->biWidth, screenH_ * 300 / 3000);
    GlobalUnlock(dib);
    GlobalFree(dib);
    SendMessageA(Show()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    ExpectRestored();
}

// The overlay's pixels on the screen: whether the icons' colours show.
struct OverlayColours {
    int Gold = 0, Red = 0, Green = 0;
};
OverlayColours OverlayOnScreen(CSlideLabelWnd* label) {
    OverlayColours c;
    RECT r;
    GetWindowRect(label->m_hWnd, &r);
    if (!IsWindowVisible(label->m_hWnd)) return c;
    for (uint32_t p : GrabScreen(r)) {
        if (Near(p, 0xE8B01E, 6)) ++c.Gold;     // the padlock
        if (Near(p, 0xDC3428, 6)) ++c.Red;      // the flag
        if (Near(p, 0x3CB45A, 6)) ++c.Green;    // playing
    }
    return c;
}

// The overlay with a margin of the show around it, inside the screen.
RECT OverlayArea(CSlideLabelWnd* label) {
    RECT r;
    GetWindowRect(label->m_hWnd, &r);
    r.left = std::max<LONG>(0, r.left - 20);
    r.right += 20;
    r.bottom += 16;
    return r;
}

// Space toggles the raw file's mark once per press, also when held; the
// overlay shows the file's state. A read-only raw file and a JPEG stay
// as they are.
TEST_F(SlideShowTest, SpaceTogglesTheMarkOfRawFiles) {
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\sunlight.k7r").c_str(), File("a.k7r").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\shade-14bit.k7r").c_str(), File("b.k7r").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\scene.jpg").c_str(), File("c.jpg").c_str(), FALSE));
    ASSERT_NO_FATAL_FAILURE(Open(3));
    ASSERT_NO_FATAL_FAILURE(Begin(1, 3, 0));
    const DWORD P = 3500;
    ASSERT_FALSE(FrameAt(1000).empty());
    CReelshowFullSreen* show = Show();
    ASSERT_EQ(show->m_CurrentIndex, 0);
    std::string path = show->m_Slides[0].Path;
    int before = FileMark(path);
    ASSERT_GE(before, 0);
    EXPECT_EQ(show->m_Label->m_Marked, before ? 1 : 0);
    EXPECT_EQ(show->m_Label->m_Third, 1);
    HWND child = show->m_hWnd;
    // Held down: the second message is a repeat.
    SendMessageA(child, WM_KEYDOWN, VK_SPACE, 1);
    SendMessageA(child, WM_KEYDOWN, VK_SPACE, 1 | (1 << 30));
    PumpFor(150);
    int after = FileMark(path);
    EXPECT_EQ(after, before ? 0 : 1);
    EXPECT_EQ(show->m_Label->m_Marked, after);
    EXPECT_EQ(frame_->GetThumbList()->GetItem(show->m_Slides[0].DisplayIndex)->IsMarked(), after);
    OverlayColours shown = OverlayOnScreen(show->m_Label);
    EXPECT_EQ(shown.Red > 20, after == 1);
    EXPECT_GT(shown.Green, 20);
    {
        RECT r = OverlayArea(show->m_Label);
        SaveBmp(GrabScreen(r), r.right - r.left, r.bottom - r.top, after ? "overlay_marked" : "overlay_unmarked");
    }
    // Released and pressed again: back as it was.
    SendMessageA(child, WM_KEYUP, VK_SPACE, 1);
    SendMessageA(child, WM_KEYDOWN, VK_SPACE, 1);
    SendMessageA(child, WM_KEYUP, VK_SPACE, 1);
    PumpFor(150);
    EXPECT_EQ(FileMark(path), before);
    EXPECT_EQ(show->m_Label->m_Marked, before ? 1 : 0);
    // A file another program holds open cannot take the write: the overlay
    // keeps showing what the file holds.
    {
        HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        SendMessageA(child, WM_KEYDOWN, VK_SPACE, 1);
        SendMessageA(child, WM_KEYUP, VK_SPACE, 1);
        EXPECT_EQ(show->m_Label->m_Marked, before ? 1 : 0);
        CloseHandle(held);
    }
    EXPECT_EQ(FileMark(path), before);

    // The second raw file read-only: Space leaves it, the overlay shows the lock.
    std::string second = show->m_Slides[1].Path;
    ASSERT_TRUE(SetFileAttributesA(second.c_str(), FILE_ATTRIBUTE_READONLY));
    int secondBefore = FileMark(second);
    ASSERT_FALSE(FrameAt(P + 1000).empty());
    ASSERT_EQ(show->m_CurrentIndex, 1);
    EXPECT_EQ(show->m_Label->m_Locked, 1);
    SendMessageA(child, WM_KEYDOWN, VK_SPACE, 1);
    SendMessageA(child, WM_KEYUP, VK_SPACE, 1);
    PumpFor(150);
    EXPECT_EQ(FileMark(second), secondBefore);
    EXPECT_GT(OverlayOnScreen(show->m_Label).Gold, 20);
    {
        RECT r = OverlayArea(show->m_Label);
        SaveBmp(GrabScreen(r), r.right - r.left, r.bottom - r.top, "overlay_locked");
    }
    SetFileAttributesA(second.c_str(), FILE_ATTRIBUTE_NORMAL);

    // The JPEG: nothing to mark.
    ASSERT_FALSE(FrameAt(2 * P + 1000).empty());
    ASSERT_EQ(show->m_CurrentIndex, 2);
    std::string jpeg = show->m_Slides[2].Path;
    SendMessageA(child, WM_KEYDOWN, VK_SPACE, 1);
    SendMessageA(child, WM_KEYUP, VK_SPACE, 1);
    EXPECT_EQ(show->m_Label->m_Marked, 0);
    SendMessageA(child, WM_KEYDOWN, VK_ESCAPE, 1);
    ExpectRestored();
    EXPECT_EQ(FileMark(path), before);
}

}  // namespace

namespace {

// The Slide Show button as the user works it: the settings dialog (1 s
// chosen and confirmed), then the show full screen; the Esc key on the
// keyboard ends it.
TEST_F(SlideShowTest, ButtonRunsTheSettingsThenTheShow) {
    ASSERT_TRUE(Solid(File("a.tif"), kRed));
    ASSERT_TRUE(Solid(File("b.tif"), kGreen));
    ASSERT_NO_FATAL_FAILURE(Open(2));
    priorityBefore_ = GetThreadPriority(GetCurrentThread());
    KROOBJ button = KroAutoFindInWindow(main_, "Btn_Reelshow");
    ASSERT_NE(button, 0u);
    ASSERT_EQ(KroAutoIsEnabled(button), 1);
    bool found = false;
    RunDriven([&] { KroAutoClick(button); }, "Reelshow.wui",
              [](HWND dialog) {
                  KroAutoChooseItem(KroAutoFindInWindow(dialog, "comb_11"), 0);
                  KroAutoClick(KroAutoFindInWindow(dialog, "Btn_CopyCameraImages1"));
              },
              &found);
    ASSERT_TRUE(found);
    EXPECT_EQ((int)GetPrivateProfileIntA("Slide Show", "Duration", -1, g_SettingsFile), 1);
    ASSERT_NE(Show(), nullptr);
    EXPECT_EQ(Show()->m_Seconds, 1);
    EXPECT_EQ(Show()->m_Effect, 1);
    EXPECT_FALSE(IsWindowEnabled(main_));
    ASSERT_TRUE(PumpUntil([] { return Show() && Show()->m_Player->m_nPlayState == RS_STATE_PLAYING; }, 15000));
    EXPECT_TRUE(Near(Centre(FrameAt(500)), kRed, 2));
    HWND popup = FindWindowExA(nullptr, nullptr, "static", "Slide Show");
    RECT r;
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.right - r.left, screenW_);
    EXPECT_EQ(r.bottom - r.top, screenH_);
    EXPECT_EQ(GetFocus(), Show()->m_hWnd);
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    ExpectRestored();
}

}  // namespace
