// The slide-show engine under Wine: timelines built as the program builds
// them, a read-file procedure that makes pictures in memory, the test's own
// clock stepped by hand, and the frames the player drew compared pixel by
// pixel. Mid-transition frames are kept in build/artifacts/slideshow/.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "KroUI.h"
#include "Reelshow.h"

using namespace REELSHOW;

namespace {

// Size shared by the popup, the default pictures, the frame copies and the index arithmetic y * kW
// + x. Several tests also spell out coordinates worked out for 320 x 240, so changing either
// number means recalculating those expectations.
const int kW = 320, kH = 240;

// ---- the test's clock ----
DWORD g_Now = 0;
// Hands back g_Now, which moves when a test assigns it or calls Player::At, so a frame depends on
// the chosen moment and not on how fast the machine runs.
DWORD TestClock(void*) { return g_Now; }

// ---- pictures made by the read-file procedure ----
// A path names its picture: "solid:RRGGBB", "pattern:N", or a bad one:
// "null", "zero-width", "zero-height", "truncated", "16bit". "slow:" before
// a name makes the procedure take 400 ms.
struct Call {
    // The path as the player passed it, still with its "slow:" prefix, so tests compare it with
    // the string they gave to BuildShow.
    std::string Path;
    DWORD Thread;
    // The test clock when the read began. Comparing it with the clip start times shows how early a
    // picture was asked for.
    DWORD Now;
};
// Guards g_Calls, because ReadFileProc appends from the player's worker when reading ahead while
// the test reads the list from its own thread.
std::mutex g_CallsMutex;
std::vector<Call> g_Calls;
// Size of the pictures ReadFileProc makes, except where a bad name forces a zero. ResetCalls puts
// back the frame size, so a test assigns its own size after that call and before the player starts
// reading.
int g_PictureW = kW, g_PictureH = kH;

// Two pictures that differ clearly in colour and vary across the frame, so a wrong offset, flip or
// scale shows up in a comparison. Any n other than 0 gives the checkerboard.
uint32_t PatternPixel(int n, int x, int y) {
    if (n == 0) {   // warm diagonal stripes
        bool s = ((x + y) / 20) % 2;
        // Blue climbs from 0 at x = 0 to 254 at x = 319 (319 * 255 / 320), so it stays within its
        // byte for x below kW.
        return s ? 0xE04010 : (uint32_t)(0xF0C000 | (x * 255 / kW));
    }
    // cool checkerboard with a gradient
    bool c = ((x / 32) + (y / 32)) % 2;
    // Green starts at 0x30 and gains at most 99 at y = 239, reaching 147, so nothing carries into
    // the red byte.
    return c ? (uint32_t)(0x1030A0 + ((y * 100 / kH) << 8)) : 0x20C0E0;
}

// Builds a DIB in one movable global block: the 40-byte header, then the rows. `cut` shortens the
// block while the header still claims the full size, which is how "truncated" is made. Pixels are
// written for complete 24-bit pictures; in other cases whatever follows the header stays zero. The
// block is returned unlocked and is not freed here.
HGLOBAL MakeDib(int w, int h, int bits, size_t cut, const std::function<uint32_t(int, int)>& pixel) {
    // DIB rows are padded to a multiple of four bytes. At 24 bits, 320 pixels give 7711 / 32 = 240
    // words, or 960 bytes, and a single pixel still takes 4. A width of 0 gives a stride of 0, so
    // the block is the header alone.
    int stride = ((w * (bits ? bits : 24) + 31) / 32) * 4;
    size_t size = 40 + (size_t)stride * (h < 0 ? -h : h);
    // For "truncated" at 320 x 240 the size is 40 + 960 * 240 = 230440 bytes, less 1000. If the
    // cut would swallow everything, 40 bytes remain so that the header copy below still fits.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size > cut ? size - cut : 40);
    uint8_t* p = (uint8_t*)GlobalLock(block);
    BITMAPINFOHEADER bh = {};
    bh.biSize = 40;
    bh.biWidth = w;
    bh.biHeight = h;   // bottom-up as the program writes them
    bh.biPlanes = 1;
    bh.biBitCount = (WORD)bits;
    bh.biCompression = BI_RGB;
    memcpy(p, &bh, 40);
    // A shortened block must not be filled: the top row of the picture lies last in memory and
    // would be written past the end.
    if (!cut && bits == 24)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t c = pixel(x, y);
                // A positive height means bottom-up rows, so y = 0 goes to the last row in memory.
                // With h = 240 and a stride of 960, the top-left pixel sits at 40 + 239 * 960.
                uint8_t* q = p + 40 + (size_t)(h - 1 - y) * stride + x * 3;
                // 24-bit DIB pixels are stored blue, green, red, so 0xD02020 becomes the bytes 20
                // 20 D0.
                q[0] = c & 0xFF;
                q[1] = (c >> 8) & 0xFF;
                q[2] = (c >> 16) & 0xFF;
            }
    GlobalUnlock(block);
    return block;
}

// Stands in for file reading and logs each request before doing any work. With read-ahead it runs
// on the player's worker, without it on the window's thread. Names it does not know, "null" among
// them, give nullptr, the sign of a picture that could not be read.
HGLOBAL ReadFileProc(const char* path) {
    {
        // The lock covers just the log entry. Held through the sleep below, it would block a test
        // calling Calls() while a slow read is under way.
        std::lock_guard<std::mutex> lock(g_CallsMutex);
        g_Calls.push_back({path, GetCurrentThreadId(), g_Now});
    }
    std::string p = path;
    if (p.compare(0, 5, "slow:") == 0) {
        Sleep(400);
        // The prefix is removed after logging, so the rest can be any other name:
        // "slow:solid:2040E0" sleeps and then makes the plain blue picture.
        p = p.substr(5);
    }
    int w = g_PictureW, h = g_PictureH;
    if (p.compare(0, 6, "solid:") == 0) {
        uint32_t c = (uint32_t)strtoul(p.c_str() + 6, nullptr, 16);
        return MakeDib(w, h, 24, 0, [c](int, int) { return c; });
    }
    if (p.compare(0, 8, "pattern:") == 0) {
        int n = atoi(p.c_str() + 8);
        return MakeDib(w, h, 24, 0, [n](int x, int y) { return PatternPixel(n, x, y); });
    }
    if (p == "zero-width") return MakeDib(0, h, 24, 0, [](int, int) { return 0xFFFFFFu; });
    if (p == "zero-height") return MakeDib(w, 0, 24, 0, [](int, int) { return 0xFFFFFFu; });
    if (p == "truncated") return MakeDib(w, h, 24, 1000, [](int, int) { return 0xFFFFFFu; });
    if (p == "palette" || p == "topdown") {
        // 8 bits with a two-colour palette, or 24 bits top-down: left half red, right half blue.
        bool pal = p == "palette";
        // Either format pads rows to four bytes: a width of 640 gives 640 bytes with the palette
        // and 1920 without it.
        int stride = pal ? ((w + 3) / 4) * 4 : ((w * 24 + 31) / 32) * 4;
        // The two palette entries of four bytes each sit between header and pixels, so indexed
        // pixels start at byte 48 and direct ones at byte 40.
        size_t head = 40 + (pal ? 8 : 0);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, head + (size_t)stride * h);
        uint8_t* q = (uint8_t*)GlobalLock(block);
        BITMAPINFOHEADER bh = {};
        bh.biSize = 40;
        bh.biWidth = w;
        // A negative height marks the rows as stored top first.
        bh.biHeight = pal ? h : -h;
        bh.biPlanes = 1;
        bh.biBitCount = pal ? 8 : 24;
        // Declares two palette entries. Left at 0, an 8-bit DIB would mean 256 entries and the
        // pixels would be looked for 1024 bytes after the header instead of 8.
        bh.biClrUsed = pal ? 2 : 0;
        memcpy(q, &bh, 40);
        if (pal) {
            // Entry 0 is kRed and entry 1 is kBlue, the same colours the top-down branch writes
            // directly, so both pictures can share one set of expectations.
            const uint8_t colours[8] = {0x20, 0x20, 0xD0, 0, 0xE0, 0x40, 0x20, 0};   // B G R x
            memcpy(q + 40, colours, 8);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are filled in memory order for both formats. That needs no flip for the
                // bottom-up palette picture, because the colour depends on x alone.
                uint8_t* px = q + head + (size_t)y * stride + (pal ? x : x * 3);
                bool right = x >= w / 2;
                if (pal) *px = right ? 1 : 0;
                else {
                    px[0] = right ? 0xE0 : 0x20;
                    px[1] = right ? 0x40 : 0x20;
                    px[2] = right ? 0x20 : 0xD0;
                }
            }
        GlobalUnlock(block);
        return block;
    }
    if (p == "16bit") return MakeDib(w, h, 16, 0, [](int, int) { return 0xFFFFFFu; });
    return nullptr;
}

// Returns a copy taken under the lock, so a test can walk it while the worker goes on appending to
// the original.
std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(g_CallsMutex);
    return g_Calls;
}

// ---- the timeline, built as the program builds it ----

typedef void(__attribute__((thiscall)) * HeaderSetter)(void* header, int value);

// Calls a virtual setter by its slot, counted from 0, in the table that the object's first pointer
// leads to. The tests thereby check the order of the virtual methods and not just their names. The
// slot must hold a method taking one int: a thiscall callee removes its own stack arguments, so
// another signature would unbalance the stack.
void CallHeaderSetter(CRLWTLHeader* header, int position, int value) {
    HeaderSetter* table = *(HeaderSetter**)header;
    table[position](header, value);
}

// Carries a plain pointer and has no destructor. Whoever receives a Show deletes the timeline: the
// Player wrapper does, and tests that skip the wrapper do it themselves.
struct Show {
    CRLWTimeLine* TimeLine = nullptr;
    int D = 0, T = 0;
};

// Clips of D + T (the first) and D + 2T ms, each starting T before the
// previous one ends, each with the transition over its last T ms.
// `extra`: header setters (position, value) called after the program's.
Show BuildShow(const std::vector<std::string>& paths, int D, int T, const char* effect, int param, int loop,
               const std::vector<std::pair<int, int>>& extra = {}) {
    // Parameter slots are static so that the address put into desc.pParams stays valid after
    // BuildShow returns. They are reused in a ring: the 65th show takes the slot of the first, so
    // no more than 64 shows may depend on their parameter at once.
    static int s_params[64];
    static int s_next = 0;
    int* paramSlot = &s_params[s_next++ % 64];
    *paramSlot = param;
    Show show;
    show.D = D;
    show.T = T;
    // Allocation and construction are separate steps here: a raw block of the stated size, then
    // the constructor on it. The size constant must be no smaller than the class. Tracks, clips
    // and effects below are made the same way.
    show.TimeLine = new (operator new(RLW_TIMELINE_SIZE)) CRLWTimeLine();
    show.TimeLine->PutVersion(0x1000000);
    CRLWTLHeader* header = show.TimeLine->GetHeader();
    // Slots and values pair up by index: slot 1 gets `loop`, slots 11, 9 and 5 get 1, the others
    // 0. Slot 13, the background colour, is left as the constructor set it.
    const int positions[] = {1, 3, 7, 11, 9, 5, 15, 19, 21, 23, 25, 17};
    const int values[] = {loop, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) CallHeaderSetter(header, positions[i], values[i]);
    // Runs after the defaults, so an entry for the same slot wins: {9, 0} turns off the centring
    // that the loop above turned on.
    for (const auto& e : extra) CallHeaderSetter(header, e.first, e.second);
    CRLWTLVideoTrack* track = new (operator new(RLW_VIDEO_TRACK_SIZE)) CRLWTLVideoTrack();
    QENEFFECT::tag_EffectDesc desc = {};
    // Copies at most the size of the field and always ends it with a zero, so a long effect name
    // is cut and cannot overrun.
    lstrcpynA(desc.szName, effect, sizeof desc.szName);
    desc.nParamCount = 1;
    desc.pParams = paramSlot;
    // Start of the clip being built, in timeline milliseconds.
    DWORD S = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Later clips are longer by T because they also cover the fade into them. With D = 1000
        // and T = 500 the first lasts 1500 and the others 2000.
        DWORD L = i == 0 ? D + T : D + 2 * T;
        CRLWTLVideoClip* clip = new (operator new(RLW_VIDEO_CLIP_SIZE)) CRLWTLVideoClip();
        clip->PutszVideoFile(paths[i].c_str());
        clip->PutdwStartTime(S);
        clip->PutdwEndTime(S + L);
        clip->PutdwStartPos(0);
        clip->PutdwEndPos(L);
        clip->PutwSpeed(1);
        clip->PutwVolume(100);
        EXPECT_EQ(track->AddVideoClip(clip), 1);
        CRLWTLEffectClip* fx = new (operator new(RLW_EFFECT_CLIP_SIZE)) CRLWTLEffectClip();
        // Transition times count from the start of their clip, not of the timeline. For the second
        // clip of a 1000/500 show they are 1500 to 2000, which is 2500 to 3000 on the timeline.
        fx->PutdwStartTime(L - T);
        fx->PutdwEndTime(L);
        fx->SetEffectDesc(&desc);
        clip->PutpTransition(fx);
        // Steps back by T so that the next clip overlaps this one's transition: 0, then 0 + 1500 -
        // 500 = 1000, then 1000 + 2000 - 500 = 2500.
        S = S + L - T;
    }
    EXPECT_EQ(show.TimeLine->AddVideoTrack(track), 1);
    return show;
}

// ---- windows ----

LRESULT CALLBACK ChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Claims the background is erased, so Windows does not paint over what the player has drawn.
    if (m == WM_ERASEBKGND) return 1;
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        // The empty BeginPaint and EndPaint pair marks the window as painted. Without it WM_PAINT
        // would keep coming back and the loop in Pump would not end.
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// A topmost popup with the child window the player draws in. Tests declare it before their Player,
// so the player is destroyed first, while its window still exists.
class Windows {
public:
    // The size applies to the child alone; the popup is always kW x kH. A test can therefore start
    // with a 0 x 0 child and enlarge it later.
    Windows(int w = kW, int h = kH) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ChildProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ReelshowTestChild";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // From the second object on, registration fails because the class already exists. The
        // result is ignored, since the existing class is the one wanted.
        RegisterClassA(&wc);
        popup = CreateWindowExA(WS_EX_TOPMOST, "static", "Reelshow test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kW, kH,
                                nullptr, nullptr, wc.hInstance, nullptr);
        child = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h, popup,
                                nullptr, wc.hInstance, nullptr);
        Pump();
    }
    // Destroying the popup destroys its child as well.
    ~Windows() { DestroyWindow(popup); }
    // Handles what is queued and returns without waiting for more.
    static void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    HWND popup = nullptr, child = nullptr;
};

// A player of the show with the test's clock; the timeline is deleted with it.
class Player {
public:
    // If no player could be made, `player` stays null and the timeline is still deleted at the
    // end. The read procedure and the clock are both set here, before a test can call Play.
    Player(HWND window, Show show, bool readAhead = true) : timeline_(show.TimeLine) {
        void* handle = API_CReelshow_TimeLine(window, timeline_, -1, -1, nullptr, nullptr, readAhead);
        if (handle) {
            EXPECT_EQ(API_SetReadFileProc(handle, ReadFileProc), 1);
            player = API_GetCReelshow(handle);
        }
        if (player) player->SetClock(TestClock, nullptr);
    }
    ~Player() {
        delete player;   // the player first: it may still be reading a picture
        delete timeline_;
    }
    // Steps the clock to t and draws, with the pictures asked for ready.
    void At(DWORD t) {
        // The first Tick makes the player notice the new time and ask for pictures, the wait lets
        // the worker deliver them, and the second Tick draws with them at the same time. With one
        // Tick the frame could miss a picture that was still being read. A failed ASSERT leaves At
        // but not the calling test.
        g_Now = t;
        player->Tick();
        ASSERT_EQ(player->WaitForReadAhead(5000), 1);
        player->Tick();
    }
    // Copies the frame as 0x00RRGGBB values, top row first, the layout that PatternFrame and the
    // pixel checks use.
    std::vector<uint32_t> Frame() const {
        std::vector<uint32_t> f((size_t)kW * kH);
        EXPECT_EQ(player->CopyFrame(f.data(), kW, kH), 1);
        return f;
    }
    CReelshow* player = nullptr;

private:
    CRLWTimeLine* timeline_;
};

// Returns the shared state to its defaults. Call it before creating a player: one still running
// would keep adding to the list, and a picture size set earlier would be lost.
void ResetCalls() {
    std::lock_guard<std::mutex> lock(g_CallsMutex);
    g_Calls.clear();
    g_PictureW = kW;
    g_PictureH = kH;
    g_Now = 0;
}

std::string Hex(uint32_t c) {
    char b[16];
    snprintf(b, sizeof b, "%06X", c);
    return b;
}

// Every pixel of the frame is `colour` (each channel within `tolerance`).
::testing::AssertionResult AllPixels(const std::vector<uint32_t>& f, uint32_t colour, int tolerance = 0) {
    // Stops at the first pixel that differs and reports its x and y. The top byte is not compared.
    for (size_t i = 0; i < f.size(); ++i) {
        for (int s = 0; s <= 16; s += 8) {
            int a = (f[i] >> s) & 0xFF, b = (colour >> s) & 0xFF;
            if (abs(a - b) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << i % kW << "," << i / kW << " is " << Hex(f[i])
                                                     << ", expected " << Hex(colour);
        }
    }
    return ::testing::AssertionSuccess();
}

// a + (b - a) * f / 256 per channel.
uint32_t Mix(uint32_t a, uint32_t b, int f) {
    // Example: Mix(kRed, kGreen, 64) takes red from 208 to 208 - 44 = 164, green from 32 to 68 and
    // blue from 32 to 40, giving 0xA44428.
    uint32_t r = 0;
    for (int s = 0; s <= 16; s += 8) {
        int x = (a >> s) & 0xFF, y = (b >> s) & 0xFF;
        r |= (uint32_t)(x + (y - x) * f / 256) << s;
    }
    return r;
}

// The halfway colour, rounded down per channel: kRed and kGreen give 0x786830. Blending with 0
// halves each channel, the look of a picture half faded to black.
uint32_t Blend(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int s = 0; s <= 16; s += 8) r |= ((((a >> s) & 0xFF) + ((b >> s) & 0xFF)) / 2) << s;
    return r;
}

std::vector<uint32_t> PatternFrame(int n) {
    std::vector<uint32_t> f((size_t)kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) f[(size_t)y * kW + x] = PatternPixel(n, x, y);
    return f;
}

// Drops the program's file name and then its folder, so build\tests\x.exe leads to
// build\artifacts\slideshow. CreateDirectoryA makes one level at a time, hence the parent first; a
// folder that already exists makes the call fail harmlessly.
std::string ArtifactFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    s = s.substr(0, s.find_last_of('\\'));
    s = s.substr(0, s.find_last_of('\\')) + "\\artifacts";
    CreateDirectoryA(s.c_str(), nullptr);
    s += "\\slideshow";
    CreateDirectoryA(s.c_str(), nullptr);
    return s;
}

// The same values appear as text in the "solid:" paths and as bytes in the palette and top-down
// pictures. Change them together.
const uint32_t kRed = 0xD02020, kGreen = 0x20B040, kBlue = 0x2040E0;

}  // namespace

TEST(ReelshowTimeline, SizesAndHeaderSettersByPosition) {
    EXPECT_EQ(sizeof(CRLWTimeLine), 64u);
    EXPECT_EQ(sizeof(CRLWTLVideoTrack), 344u);
    EXPECT_EQ(sizeof(CRLWTLVideoClip), 336u);
    EXPECT_EQ(sizeof(CRLWTLEffectClip), 68u);
    EXPECT_EQ(sizeof(QENEFFECT::tag_EffectDesc), 56u);
    // Running with both loop values shows that GetbLoop follows slot 1 while the other getters
    // keep their values.
    for (int loop = 0; loop <= 1; ++loop) {
        Show show = BuildShow({"solid:FF0000"}, 1000, 500, "TSTFade", 0, loop);
        const CRLWTLHeader* h = show.TimeLine->GetHeader();
        EXPECT_EQ(h->GetbLoop(), loop);
        EXPECT_EQ(h->GetnMargin(), 0);          // 3
        EXPECT_EQ(h->GetbUpScale(), 0);         // 7
        EXPECT_EQ(h->GetbSmooth(), 1);          // 11
        EXPECT_EQ(h->GetbCenter(), 1);          // 9
        EXPECT_EQ(h->GetbKeepAspect(), 1);      // 5
        EXPECT_EQ(h->GetbHoldLastFrame(), 0);   // 15
        EXPECT_EQ(h->GetnReadAhead(), 0);       // 19
        EXPECT_EQ(h->GetbStopOnFailedClip(), 0);
        EXPECT_EQ(h->GetbFailedAsBlank(), 0);
        EXPECT_EQ(h->GetbCutAtEnd(), 0);
        EXPECT_EQ(h->GetnFrameRate(), 0);       // 17
        // The setters really are at those places: one set alone changes only its value.
        CallHeaderSetter(show.TimeLine->GetHeader(), 13, 0x123456);
        EXPECT_EQ(h->GetdwBackColor(), 0x123456);
        EXPECT_EQ(h->GetbLoop(), loop);
        const CRLWTLVideoClip* clip = show.TimeLine->GetVideoTrack()->GetClip(0);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetszVideoFile(), "solid:FF0000");
        EXPECT_EQ(clip->GetdwEndTime(), 1500u);
        EXPECT_EQ(clip->GetpTransition()->GetdwStartTime(), 1000u);
        EXPECT_STREQ(clip->GetpTransition()->GetEffectName(), "TSTFade");
        // One video track only.
        CRLWTLVideoTrack* second = new CRLWTLVideoTrack();
        // The refused track still belongs to the test, which is why it is deleted on the next
        // line.
        EXPECT_EQ(show.TimeLine->AddVideoTrack(second), 0);
        delete second;
        delete show.TimeLine;
    }
}

TEST(ReelshowPlayer, ThreeSolidPicturesWithTheFade) {
    ResetCalls();
    Windows w;
    Player p(w.child, BuildShow({"solid:D02020", "solid:20B040", "solid:2040E0"}, 1000, 500, "TSTFade", 0, 0));
    ASSERT_NE(p.player, nullptr);
    ASSERT_EQ(p.player->Play(0), 1);
    p.At(0);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_PLAYING);
    // Clips [0, 1500], [1000, 3000], [2500, 4500]; transitions over their last 500 ms.
    const struct {
        DWORD T;
        uint32_t Colour;
        const char* What;
    } cases[] = {
        {500, kRed, "mid first slide"},
        {1125, Mix(kRed, kGreen, 64), "a quarter into the first fade"},
        {1250, Blend(kRed, kGreen), "mid first fade"},
        {2000, kGreen, "mid second slide"},
        {2750, Blend(kGreen, kBlue), "mid second fade"},
        {3500, kBlue, "mid third slide"},
        {4250, Blend(kBlue, 0), "the last picture fades out"},
    };
    // A quarter into the first fade: three parts red, one part green.
    for (const auto& c : cases) {
        // Fade progress is the time since the fade began over 500 ms: at 1125 it is 125 / 500, a
        // quarter or 64 / 256; at 1250 a half; at 4250 it is 250 ms into the last fade, which
        // starts at 4000.
        p.At(c.T);
        EXPECT_EQ(p.player->GetCurrentPlayTime(), c.T) << c.What;
        EXPECT_EQ(p.player->m_nPlayState, RS_STATE_PLAYING) << c.What;
        // One step per channel is allowed, as the player may round a blend differently from Mix
        // and Blend.
        EXPECT_TRUE(AllPixels(p.Frame(), c.Colour, 1)) << c.What;
        // What the window shows is the frame.
        HDC dc = GetDC(w.child);
        COLORREF shown = GetPixel(dc, kW / 2, kH / 2);
        ReleaseDC(w.child, dc);
        // GetPixel returns red in the lowest byte, the reverse of the frame's order, so the
        // expected colour is rebuilt with RGB. This comparison has no tolerance.
        EXPECT_EQ(shown, RGB(c.Colour >> 16, (c.Colour >> 8) & 0xFF, c.Colour & 0xFF)) << c.What;
    }
    // The end: finished, the position stays at the end, the frame is the background.
    p.At(4600);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_FINISHED);
    EXPECT_EQ(p.player->GetCurrentPlayTime(), 4500u);
    EXPECT_TRUE(AllPixels(p.Frame(), 0));
    // Each picture was asked for once, on another thread.
    std::vector<Call> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const Call& c : calls) EXPECT_NE(c.Thread, GetCurrentThreadId()) << c.Path;
}

TEST(ReelshowPlayer, LoopPassesTheLastPictureIntoTheFirst) {
    ResetCalls();
    Windows w;
    Player p(w.child, BuildShow({"solid:D02020", "solid:20B040", "solid:2040E0"}, 1000, 500, "TSTFade", 0, 1));
    ASSERT_NE(p.player, nullptr);
    ASSERT_EQ(p.player->Play(0), 1);
    p.At(0);
    p.At(3500);
    // Halfway through the last fade, which blends into the first picture where a show without loop
    // fades to black.
    p.At(4250);
    EXPECT_TRUE(AllPixels(p.Frame(), Blend(kBlue, kRed), 1));
    p.At(5000);   // the second round
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_PLAYING);
    EXPECT_EQ(p.player->GetCurrentPlayTime(), 5000u);
    EXPECT_TRUE(AllPixels(p.Frame(), kRed));
    // A round lasts 4500 ms, so 11000 is two full rounds plus 2000, where the second picture
    // stands alone. The play time itself is not wrapped, as the 5000 above shows.
    p.At(9000 + 2000);
    EXPECT_TRUE(AllPixels(p.Frame(), kGreen));
}

TEST(ReelshowPlayer, EachEffectAtMidTransition) {
    const struct {
        const char* Name;
        int Param;
    } effects[] = {{"TSTZoom", 17}, {"TSTFade", 0}, {"TSTRoll", 1}, {"TSTPageTurn", 5}, {"TSTDiamond", 17}};
    std::vector<uint32_t> a = PatternFrame(0), b = PatternFrame(1);
    std::string folder = ArtifactFolder();
    for (const auto& e : effects) {
        SCOPED_TRACE(e.Name);
        ResetCalls();
        Windows w;
        int T = strcmp(e.Name, "TSTFade") == 0 ? 500 : 2000;   // as the program times them
        Player p(w.child, BuildShow({"pattern:0", "pattern:1"}, 1000, T, e.Name, e.Param, 0));
        ASSERT_NE(p.player, nullptr);
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        p.At(500);
        // Exact equality is possible because the pattern pictures have the size of the frame and
        // need no scaling.
        EXPECT_EQ(p.Frame(), a) << "before the transition";
        // Half the transition: 1250 for the 500 ms fade, 2000 for the 2000 ms effects.
        p.At(1000 + T / 2);
        std::vector<uint32_t> mid = p.Frame();
        size_t likeA = 0, likeB = 0;
        for (size_t i = 0; i < mid.size(); ++i) {
            // Counts the pixels each picture would explain alone. Fewer than 69120 of the 76800
            // may match either one, so the effect must have visibly started and not yet finished,
            // without fixing its exact shape.
            likeA += mid[i] == a[i];
            likeB += mid[i] == b[i];
        }
        EXPECT_LT(likeA, mid.size() * 9 / 10) << "mid-transition is not the first picture";
        EXPECT_LT(likeB, mid.size() * 9 / 10) << "mid-transition is not the second picture";
        // Repaints the popup at once, then Tick lets the player draw over it before the
        // screenshot. The clock has not moved, so the moment is still mid-transition.
        RedrawWindow(w.popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        p.player->Tick();
        EXPECT_EQ(KroAutoSaveScreenshot(w.popup, (folder + "\\" + e.Name + "-mid.png").c_str()), 1);
        // 500 ms after the transition ends. The second clip's own transition begins at 2000 + T,
        // another 500 ms later, so the picture stands alone here.
        p.At(1000 + T + 500);
        EXPECT_EQ(p.Frame(), b) << "after the transition";
    }
}

TEST(ReelshowPlayer, ReadsOneClipAheadOnTheWorker) {
    ResetCalls();
    Windows w;
    // Clips start at 0, 1000, 2500, 4000.
    Player p(w.child, BuildShow({"solid:D02020", "solid:20B040", "slow:solid:2040E0", "solid:FFFFFF"}, 1000, 500,
                                "TSTFade", 0, 0));
    ASSERT_NE(p.player, nullptr);
    ASSERT_EQ(p.player->Play(0), 1);
    p.At(0);
    auto paths = [] {
        std::vector<std::string> v;
        for (const Call& c : Calls()) v.push_back(c.Path);
        return v;
    };
    EXPECT_EQ(paths(), (std::vector<std::string>{"solid:D02020", "solid:20B040"}));
    p.At(900);
    EXPECT_EQ(paths().size(), 2u) << "nothing further while the first picture shows alone";
    // The second clip starts: the third is asked for; the slow read does not hold the frame.
    g_Now = 1100;
    // Measured with the system's clock, since the test's clock stands still. Tick is called
    // directly because At would wait for the slow picture. The read takes 400 ms, so staying under
    // 200 shows that the drawing thread did not wait for it.
    DWORD before = GetTickCount();
    p.player->Tick();
    DWORD took = GetTickCount() - before;
    EXPECT_LT(took, 200u) << "the window's thread waited for a picture";
    ASSERT_EQ(p.player->WaitForReadAhead(5000), 1);
    EXPECT_EQ(paths().size(), 3u);
    // The third clip began at 2500, which brings the request for the fourth.
    p.At(2600);
    EXPECT_EQ(paths().size(), 4u);
    for (const Call& c : Calls()) EXPECT_NE(c.Thread, GetCurrentThreadId()) << c.Path;
    // Each was asked for after the clip before it had started and before its own start.
    const DWORD starts[] = {0, 1000, 2500, 4000};
    std::vector<Call> calls = Calls();
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_LT(calls[i].Now, starts[i]) << calls[i].Path;
        // The second clip is exempt: it is asked for together with the first at time 0, before any
        // clip has gone by. The third, asked for at 1100, must lie from 1000 up to 2500.
        if (i >= 2) EXPECT_GE(calls[i].Now, starts[i - 1]) << calls[i].Path;
    }
    // The transitions had both pictures.
    p.At(2750);
    EXPECT_TRUE(AllPixels(p.Frame(), Blend(kGreen, kBlue), 1));
}

TEST(ReelshowPlayer, PicturesThatCannotBeReadAreSkipped) {
    const char* bad[] = {"null", "zero-width", "zero-height", "truncated", "16bit"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        ResetCalls();
        Windows w;
        Player p(w.child, BuildShow({"solid:D02020", b, "solid:2040E0"}, 1000, 500, "TSTFade", 0, 0));
        ASSERT_NE(p.player, nullptr);
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        p.At(500);
        EXPECT_TRUE(AllPixels(p.Frame(), kRed));
        // With a readable second picture this would be halfway through the first fade.
        p.At(1250);
        EXPECT_TRUE(AllPixels(p.Frame(), kRed)) << "no transition into a picture that is not there";
        p.At(2000);
        EXPECT_TRUE(AllPixels(p.Frame(), kRed)) << "the picture before stays";
        // The bad clip's own transition runs from 2500 to 3000, and the picture that stayed on
        // screen takes its place as the source of the blend.
        p.At(2750);
        EXPECT_TRUE(AllPixels(p.Frame(), Blend(kRed, kBlue), 1));
        p.At(3500);
        EXPECT_TRUE(AllPixels(p.Frame(), kBlue));
        p.At(5000);
        EXPECT_EQ(p.player->m_nPlayState, RS_STATE_FINISHED);
        ReelshowStats stats;
        p.player->GetStats(&stats);
        EXPECT_EQ(stats.FailedClips, 1);
        int asked = 0;
        // Counts by path, so repeated attempts at the bad clip would show up even though the other
        // clips are read as usual.
        for (const Call& c : Calls()) asked += c.Path == b;
        EXPECT_EQ(asked, 1) << "a failed picture is not asked for again";
    }
    // The first picture failing: the show plays from the background.
    ResetCalls();
    Windows w;
    Player p(w.child, BuildShow({"null", "solid:2040E0"}, 1000, 500, "TSTFade", 0, 0));
    ASSERT_EQ(p.player->Play(0), 1);
    p.At(0);
    p.At(500);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_PLAYING);
    EXPECT_TRUE(AllPixels(p.Frame(), 0));
    p.At(2000);
    EXPECT_TRUE(AllPixels(p.Frame(), kBlue));
}

TEST(ReelshowPlayer, SmallPicturesAndAnEmptyWindow) {
    // A 1 x 1 picture is shown as it is, centred on black.
    ResetCalls();
    {
        Windows w;
        // Set after ResetCalls, which would otherwise put back the frame size.
        g_PictureW = g_PictureH = 1;
        Player p(w.child, BuildShow({"solid:FFFFFF"}, 1000, 500, "TSTFade", 0, 0));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        p.At(500);
        std::vector<uint32_t> f = p.Frame();
        size_t white = 0;
        for (uint32_t c : f) white += c == 0xFFFFFF;
        EXPECT_EQ(white, 1u);
        // With an even frame size the centre rounds down: row 239 / 2 = 119, column 319 / 2 = 159.
        EXPECT_EQ(f[(size_t)(kH - 1) / 2 * kW + (kW - 1) / 2], 0xFFFFFFu);
    }
    // A window without area: nothing is asked for or drawn until it has one.
    ResetCalls();
    Windows w(0, 0);
    Player p(w.child, BuildShow({"solid:D02020", "solid:2040E0"}, 1000, 500, "TSTFade", 0, 0));
    ASSERT_EQ(p.player->Play(0), 1);
    // Waiting with nothing asked for must succeed too, or At would fail here.
    p.At(0);
    p.At(100);
    EXPECT_EQ(Calls().size(), 0u);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_LOADING);
    // Giving the child an area is enough: the player notices it on a following Tick and leaves the
    // loading state without a new call to Play.
    MoveWindow(w.child, 0, 0, kW, kH, TRUE);
    p.At(200);
    p.At(500);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_PLAYING);
    EXPECT_TRUE(AllPixels(p.Frame(), kRed));
}

TEST(ReelshowPlayer, PlayStateAndStop) {
    ResetCalls();
    Windows w;
    // What cannot be played gives no player.
    Show one = BuildShow({"solid:FFFFFF"}, 1000, 500, "TSTFade", 0, 0);
    EXPECT_EQ(API_CReelshow_TimeLine(nullptr, one.TimeLine, -1, -1, nullptr, nullptr, true), nullptr);
    delete one.TimeLine;
    EXPECT_EQ(API_CReelshow_TimeLine(w.child, nullptr, -1, -1, nullptr, nullptr, true), nullptr);
    // Has an accepted version but no video track.
    CRLWTimeLine empty;
    empty.PutVersion(0x1000000);
    EXPECT_EQ(API_CReelshow_TimeLine(w.child, &empty, -1, -1, nullptr, nullptr, true), nullptr);
    Show old = BuildShow({"solid:FFFFFF"}, 1000, 500, "TSTFade", 0, 0);
    old.TimeLine->PutVersion(0x2000000);
    EXPECT_EQ(API_CReelshow_TimeLine(w.child, old.TimeLine, -1, -1, nullptr, nullptr, true), nullptr);
    delete old.TimeLine;
    int notAPlayer = 0;
    // The address of a plain int must be turned down by both calls, not treated as a player.
    EXPECT_EQ(API_GetCReelshow(&notAPlayer), nullptr);
    EXPECT_EQ(API_SetReadFileProc(&notAPlayer, ReadFileProc), 0);

    Player p(w.child, BuildShow({"solid:D02020", "solid:20B040", "solid:2040E0"}, 1000, 500, "TSTFade", 0, 0));
    ASSERT_NE(p.player, nullptr);
    // The states follow one another: idle after creation, loading after Play, playing once the
    // first picture is there, finished after Stop or the end.
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_IDLE);
    ASSERT_EQ(p.player->Play(0), 1);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_LOADING);
    p.At(0);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_PLAYING);
    p.At(1250);
    // Stopped in the middle of a fade, so a later draw would change the frame and be noticed
    // below.
    p.player->Stop();
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_FINISHED);
    EXPECT_EQ(p.player->GetCurrentPlayTime(), 1250u);
    std::vector<uint32_t> last = p.Frame();
    size_t asked = Calls().size();
    g_Now = 3000;
    // A direct Tick and any queued messages both get a chance to move the show on; neither may.
    p.player->Tick();
    Windows::Pump();
    EXPECT_EQ(p.player->GetCurrentPlayTime(), 1250u) << "the position stays where it stopped";
    EXPECT_EQ(p.Frame(), last) << "nothing drawn after Stop";
    EXPECT_EQ(Calls().size(), asked) << "nothing asked for after Stop";

    // A player deleted while its worker reads a picture waits for it; the
    // timeline may go first.
    ResetCalls();
    Show slow = BuildShow({"slow:solid:D02020", "slow:solid:20B040"}, 1000, 500, "TSTFade", 0, 0);
    // Made without the Player wrapper, because the timeline has to be deleted before the player.
    void* handle = API_CReelshow_TimeLine(w.child, slow.TimeLine, -1, -1, nullptr, nullptr, true);
    ASSERT_NE(handle, nullptr);
    API_SetReadFileProc(handle, ReadFileProc);
    CReelshow* player = API_GetCReelshow(handle);
    player->SetClock(TestClock, nullptr);
    delete slow.TimeLine;
    ASSERT_EQ(player->Play(0), 1);
    g_Now = 0;
    player->Tick();   // asks for the first two pictures
    // Gives the worker time to begin the first 400 ms read, so the delete below falls in the
    // middle of it.
    Sleep(50);
    delete player;
    EXPECT_EQ(API_GetCReelshow(handle), nullptr);
    // A call is logged when its read begins, so a second entry would mean that the worker went on
    // to the waiting picture.
    EXPECT_EQ(Calls().size(), 1u) << "the read under way ends, the next is not begun";
}

TEST(ReelshowPlayer, PlaysOnTheRealClock) {
    ResetCalls();
    Windows w;
    Show show = BuildShow({"solid:D02020", "solid:20B040", "solid:2040E0"}, 1000, 500, "TSTFade", 0, 0);
    // Static so that the pointer given as context outlives the function even if an ASSERT leaves
    // it early with the player still alive. Cleared in case the test is run again in the same
    // process.
    static std::vector<int> states;
    states.clear();
    void* handle = API_CReelshow_TimeLine(
        w.child, show.TimeLine, -1, -1, [](void* context, int state) { ((std::vector<int>*)context)->push_back(state); },
        &states, true);
    ASSERT_NE(handle, nullptr);
    API_SetReadFileProc(handle, ReadFileProc);
    CReelshow* player = API_GetCReelshow(handle);
    DWORD start = GetTickCount();
    ASSERT_EQ(player->Play(0), 1);
    // Nothing here calls Tick: the show advances through the messages dispatched in this loop. The
    // 10 s limit keeps a stuck show from hanging the run.
    while (player->m_nPlayState != RS_STATE_FINISHED && GetTickCount() - start < 10000) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&m);
        }
        Sleep(1);
    }
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(player->m_nPlayState, RS_STATE_FINISHED);
    // The show is 4500 ms long; 100 ms are allowed below that, and much more above it.
    EXPECT_GE(took, 4400u);
    EXPECT_LT(took, 8000u);
    Windows::Pump();
    // Each state is reported once and in order, with no repeats.
    EXPECT_EQ(states, (std::vector<int>{RS_STATE_LOADING, RS_STATE_PLAYING, RS_STATE_FINISHED}));
    ReelshowStats stats;
    player->GetStats(&stats);
    // Three half-second transitions at 30 frames a second or more, with some slack for a busy machine.
    EXPECT_GE(stats.TransitionFrames, 25) << "frames " << stats.Frames << ", largest gap " << stats.LargestGapMs;
    delete player;
    delete show.TimeLine;
}

TEST(ReelshowPlayer, HeaderValuesShapeTheShow) {
    const uint32_t kBack = 0x3070A0;   // as 0x00RRGGBB; the header takes 0x00BBGGRR
    // RGB puts red lowest, so the setter receives 0xA07030 for the colour that frames show as
    // 0x3070A0.
    const int backRef = (int)RGB(0x30, 0x70, 0xA0);
    auto at = [](const std::vector<uint32_t>& f, int x, int y) { return f[(size_t)y * kW + x]; };
    // Pictures of 160 x 120 in the 320 x 240 frame.
    {
        SCOPED_TRACE("centred at its size on the background colour");
        ResetCalls();
        g_PictureW = 160;
        g_PictureH = 120;
        Windows w;
        // The free space is split evenly: (320 - 160) / 2 = 80 and (240 - 120) / 2 = 60. The
        // picture covers x 80 to 239 and y 60 to 179, and the checks sit on both sides of its
        // corners.
        Player p(w.child, BuildShow({"solid:D02020"}, 1000, 500, "TSTFade", 0, 0, {{13, backRef}}));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        p.At(500);
        std::vector<uint32_t> f = p.Frame();
        EXPECT_EQ(at(f, 0, 0), kBack);
        EXPECT_EQ(at(f, 79, 59), kBack);
        EXPECT_EQ(at(f, 80, 60), kRed);
        EXPECT_EQ(at(f, 239, 179), kRed);
        EXPECT_EQ(at(f, 240, 180), kBack);
    }
    {
        SCOPED_TRACE("enlarged inside a margin, at the top-left corner");
        ResetCalls();
        g_PictureW = 160;
        g_PictureH = 120;
        Windows w;
        // Slot 7 allows enlarging, slot 3 sets a margin of 10, slot 9 turns centring off. The
        // margin leaves 300 x 220; height is the tighter limit at 220 / 120, which makes the width
        // 160 * 220 / 120 = 293.
        Player p(w.child, BuildShow({"solid:D02020"}, 1000, 500, "TSTFade", 0, 0, {{7, 1}, {3, 10}, {9, 0}}));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        p.At(500);
        std::vector<uint32_t> f = p.Frame();
        EXPECT_EQ(at(f, 9, 9), 0u);
        EXPECT_EQ(at(f, 10, 10), kRed);
        EXPECT_EQ(at(f, 302, 229), kRed);   // 293 x 220 from 10, 10
        EXPECT_EQ(at(f, 303, 100), 0u);
        EXPECT_EQ(at(f, 100, 230), 0u);
    }
    {
        SCOPED_TRACE("a larger picture averaged down; 8-bit palette and top-down rows");
        for (const char* name : {"palette", "topdown"}) {
            ResetCalls();
            g_PictureW = 640;
            g_PictureH = 480;
            Windows w;
            Player p(w.child, BuildShow({name}, 1000, 500, "TSTFade", 0, 0));
            ASSERT_EQ(p.player->Play(0), 1);
            p.At(0);
            p.At(500);
            std::vector<uint32_t> f = p.Frame();
            EXPECT_EQ(at(f, 10, 10), kRed) << name;
            EXPECT_EQ(at(f, 310, 230), kBlue) << name;
            // At exactly half size each frame pixel averages a 2 x 2 block, and the colour border
            // at x = 320 falls between blocks. Columns 159 and 160 must therefore be pure, with no
            // mixed column.
            EXPECT_EQ(at(f, 159, 120), kRed) << name;
            EXPECT_EQ(at(f, 160, 120), kBlue) << name;
        }
    }
    const std::vector<std::string> bad = {"solid:D02020", "null", "solid:2040E0"};
    {
        SCOPED_TRACE("a clip without picture shows the background");
        ResetCalls();
        Windows w;
        // Slot 23 replaces the default of keeping the picture before: the failed second clip now
        // shows black.
        Player p(w.child, BuildShow(bad, 1000, 500, "TSTFade", 0, 0, {{23, 1}}));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        p.At(1000);
        p.At(2000);
        EXPECT_TRUE(AllPixels(p.Frame(), 0));
    }
    {
        SCOPED_TRACE("a clip without picture ends the show");
        ResetCalls();
        Windows w;
        Player p(w.child, BuildShow(bad, 1000, 500, "TSTFade", 0, 0, {{21, 1}}));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        // The failed clip starts at 1000, and with slot 21 set the show ends there and not at
        // 4500.
        p.At(1100);
        EXPECT_EQ(p.player->m_nPlayState, RS_STATE_FINISHED);
    }
    const std::vector<std::string> three = {"solid:D02020", "solid:20B040", "solid:2040E0"};
    {
        SCOPED_TRACE("the last clip ends with a cut");
        ResetCalls();
        Windows w;
        Player p(w.child, BuildShow(three, 1000, 500, "TSTFade", 0, 0, {{25, 1}}));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        // Without slot 25 this would be a half-faded blue; with it the picture stays whole until
        // the end at 4500.
        p.At(4250);
        EXPECT_TRUE(AllPixels(p.Frame(), kBlue));
        p.At(4600);
        EXPECT_EQ(p.player->m_nPlayState, RS_STATE_FINISHED);
    }
    {
        SCOPED_TRACE("the last picture stays and the show keeps playing");
        ResetCalls();
        Windows w;
        Player p(w.child, BuildShow(three, 1000, 500, "TSTFade", 0, 0, {{15, 1}}));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        // Twice the length of the show: slot 15 keeps it playing on its last picture.
        p.At(9000);
        EXPECT_EQ(p.player->m_nPlayState, RS_STATE_PLAYING);
        EXPECT_TRUE(AllPixels(p.Frame(), kBlue));
    }
    {
        SCOPED_TRACE("two clips read ahead");
        ResetCalls();
        Windows w;
        Player p(w.child, BuildShow({"solid:D02020", "solid:20B040", "solid:2040E0", "solid:FFFFFF"}, 1000, 500,
                                    "TSTFade", 0, 0, {{19, 1}}));
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        // The value in slot 19 adds to the one clip that is read ahead anyway: 0 gives two reads
        // at the start, 1 gives three.
        EXPECT_EQ(Calls().size(), 3u);
    }
    {
        SCOPED_TRACE("without read-ahead each picture is read on the window's thread when it is needed");
        ResetCalls();
        Windows w;
        Player p(w.child, BuildShow(three, 1000, 500, "TSTFade", 0, 0), false);
        ASSERT_EQ(p.player->Play(0), 1);
        p.At(0);
        p.At(500);
        EXPECT_TRUE(AllPixels(p.Frame(), kRed));
        std::vector<Call> calls = Calls();
        // One read after 500 ms, where the default would already have made two.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Thread, GetCurrentThreadId());
        p.At(1250);
        EXPECT_TRUE(AllPixels(p.Frame(), Blend(kRed, kGreen), 1));
    }
}

TEST(ReelshowPlayer, TwoThousandClips) {
    ResetCalls();
    Windows w;
    std::vector<std::string> paths;
    for (int i = 0; i < 2000; ++i) {
        char p[32];
        // A step of 37 gives each clip its own colour, so a picture off by one clip fails the
        // exact comparison. The largest value, 0x1130FB, still fits six digits.
        snprintf(p, sizeof p, "solid:%06X", 0x101010 + i * 37);
        paths.push_back(p);
    }
    Player p(w.child, BuildShow(paths, 1000, 500, "TSTFade", 0, 0));
    ASSERT_NE(p.player, nullptr);
    ASSERT_EQ(p.player->Play(0), 1);
    p.At(0);
    // Picture i shows alone from i x 1500 for 1000 ms.
    for (int i : {1000, 1001, 1999}) {
        // Jumps far ahead without passing through the clips between. For i = 1000 the time is
        // 1500500, the middle of that picture's time alone.
        p.At((DWORD)i * 1500 + 500);
        EXPECT_TRUE(AllPixels(p.Frame(), 0x101010 + (uint32_t)i * 37)) << i;
    }
    // Only what was shown and the clip after it were read.
    EXPECT_LE(Calls().size(), 2u + 3u * 2u);
    // The last picture stands alone until 2999500 and fades out by 3000000, so this is 10 ms past
    // the end.
    p.At(2000u * 1500u + 10);
    EXPECT_EQ(p.player->m_nPlayState, RS_STATE_FINISHED);
}
