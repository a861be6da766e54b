// The program's slide show on the real clock at full screen: the main window
// opened on a folder of camera-sized JPEGs (made by bench/reelshow_show.sh),
// then one show per transition started as the Slide Show button does. For
// each it prints the frames per second during the transitions, the largest
// gap between two frames in a transition and over the whole show, and the
// clips that could not be read; before that, the time the program's
// read-file procedure takes for each file (a decode fitted to the screen),
// printed beside the transition times: the read-ahead must keep it off them.
//   reelshow_show.exe <folder> [seconds per picture]
#include <windows.h>
#include <ole2.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BenchSession.h"
#include "BrowserFrame.h"
#include "ReelshowFullScreen.h"
#include "Settings.h"
#include "SlideSetupDlg.h"
#include "ThumbCell.h"
#include "ThumbList.h"

using namespace REELSHOW;

namespace {

// The slowest message handled on this thread since the last reset: what
// holds up the frames when a gap is long.
struct SlowMessage {
    double Ms = 0;
    UINT Message = 0;
    char Class[64] = "";
} g_Slowest;

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        double t0 = BenchNow();
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        double ms = BenchNow() - t0;
        if (ms > g_Slowest.Ms) {
            g_Slowest.Ms = ms;
            g_Slowest.Message = msg.message;
            g_Slowest.Class[0] = 0;
            if (msg.hwnd) GetClassNameA(msg.hwnd, g_Slowest.Class, sizeof g_Slowest.Class);
        }
    }
}

template <class F>
bool PumpUntil(F cond, double timeoutMs) {
    double start = BenchNow();
    for (;;) {
        Pump();
        if (cond()) return true;
        if (BenchNow() - start > timeoutMs) return false;
        Sleep(1);
    }
}

CReelshowFullSreen* RunningShow() {
    HWND w = FindWindowExA(nullptr, nullptr, "static", "Slide Show");
    HWND child = w ? FindWindowExA(w, nullptr, "SlideWindow", nullptr) : nullptr;
    return child ? (CReelshowFullSreen*)GetWindowLongPtrA(child, 0) : nullptr;
}

int Run(CBrowserFrame* frame, int seconds) {
    HWND main = frame->m_hWnd;
    CThumbList* list = frame->GetThumbList();
    // The read-file procedure answers only the files of a running show.
    if (!CReelshowFullSreen::StartShow(main, 1, seconds, 0)) {
        fprintf(stderr, "the show did not start\n");
        return 1;
    }
    printf("files: %d; screen %d x %d\n", list->GetCount(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    printf("%-28s %12s %12s %14s\n", "file", "size", "decode ms", "DIB");
    for (int i = 0; i < list->GetCount(); ++i) {
        CThumbCell* cell = list->GetItem(i);
        char path[MAX_PATH] = "";
        if (!cell || !CImageObject::GetFilePath(cell->GetImage(), path, sizeof path)) continue;
        double t0 = BenchNow();
        HGLOBAL dib = CReelshowFullSreen::SlideReadFileProc(path);
        double ms = BenchNow() - t0;
        int w = 0, h = 0;
        if (dib) {
            BITMAPINFOHEADER* bh = (BITMAPINFOHEADER*)GlobalLock(dib);
            w = bh->biWidth;
            h = bh->biHeight;
            GlobalUnlock(dib);
            GlobalFree(dib);
        }
        char size[32], fitted[32];
        snprintf(size, sizeof size, "%d x %d", cell->GetImageWidth(), cell->GetImageHeight());
        snprintf(fitted, sizeof fitted, dib ? "%d x %d" : "none", w, h);
        printf("%-28s %12s %12.0f %14s\n", strrchr(path, '\\') ? strrchr(path, '\\') + 1 : path, size, ms, fitted);
        Pump();
    }
    if (CReelshowFullSreen* show = RunningShow()) SendMessageA(show->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1);
    PumpUntil([] { return RunningShow() == nullptr; }, 5000);

    printf("\n%-12s %6s %8s %12s %12s %8s %8s %8s   %s\n", "effect", "T ms", "fps in T", "gap in T ms", "gap all ms",
           "frames", "failed", "show s", "slowest message");
    for (int effect = 0; effect < SLIDE_EFFECT_COUNT; ++effect) {
        double t0 = BenchNow();
        if (!CReelshowFullSreen::StartShow(main, effect, seconds, 0)) {
            printf("%-12s did not start\n", g_SlideEffects[effect].Name);
            continue;
        }
        ReelshowStats stats = {};
        g_Slowest = SlowMessage();
        // The player goes with the show: its figures are read while it plays.
        PumpUntil([&] {
            CReelshowFullSreen* show = RunningShow();
            if (!show) return true;
            if (show->m_Player) show->m_Player->GetStats(&stats);
            return false;
        }, 600000);
        double fps = stats.TransitionMs ? stats.TransitionFrames * 1000.0 / stats.TransitionMs : 0;
        printf("%-12s %6d %8.1f %12lu %12lu %8d %8d %8.1f   %.0f ms, 0x%04x to %s\n", g_SlideEffects[effect].Name,
               g_SlideEffects[effect].StringId == 62 ? 500 : 2000, fps, stats.TransitionGapMs, stats.LargestGapMs,
               stats.Frames, stats.FailedClips, (BenchNow() - t0) / 1000.0, g_Slowest.Ms, g_Slowest.Message,
               g_Slowest.Class[0] ? g_Slowest.Class : "(thread)");
        PumpUntil([&] { return IsWindowEnabled(main) != 0; }, 2000);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: reelshow_show.exe <folder> [seconds per picture]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int seconds = argc > 2 ? std::max(1, std::min(10, atoi(argv[2]))) : 3;
    int rc = 0;
    {
        BenchSession session("reelshow_show");
        std::unique_ptr<CBrowserFrame> frame(new CBrowserFrame(folder.c_str()));
        if (!frame->m_hWnd || !frame->GetThumbList()) {
            fprintf(stderr, "the main window did not open\n");
            rc = 1;
        } else if (!PumpUntil([&] { return frame->IsFolderLoadComplete() && frame->GetItemCount() > 0; }, 600000)) {
            fprintf(stderr, "the folder did not load\n");
            rc = 1;
        } else {
            PumpUntil([] { return false; }, 1000);
            rc = Run(frame.get(), seconds);
        }
        frame.reset();
        Pump();
    }
    return rc;
}
