// Slider drag benchmark: the main window on a folder with a 6000 x 4000 K7R
// and JPEG (made by bench/adjust_drag.sh), a 1600 x 1000 preview at fit on
// each, its adjustment panel shown, and 30 successive exposure values
// dragged on the panel's slider at the pace a mouse posts them (one every
// 16 ms), then the release. Prints per file the frames rendered during and
// after the drag, the results dropped, the time from the last value to its
// frame on the screen, and the histogram's cost per frame (counted afresh
// for a new picture, and the bands alone for a threshold move).
#include <windows.h>
#include <ole2.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "AdjustPanel.h"
#include "AppGlobals.h"
#include "BenchSession.h"
#include "BrowserFrame.h"
#include "ImageObject.h"
#include "KroTreeCtrl.h"
#include "KroUI.h"
#include "ModelStrings.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "Resources.h"
#include "Settings.h"
#include "Toolpane.h"
#include "Viewpane.h"
#include "kroFileIO.h"

namespace {

double Now() { return BenchNow(); }

// Pumps for up to timeoutMs; after each message the hook sees the window.
template <class F>
bool PumpUntil(F cond, double timeoutMs) {
    double end = Now() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (cond()) return true;
        }
        if (cond()) return true;
        if (Now() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

bool Ready(CPreviewWindow* w) {
    return w->IsViewReady() && !w->IsLoading() && !w->GetRenderThreadHandle() && !w->GetLoadThread();
}

void Measure(CBrowserFrame* frame, const char* label, int index) {
    CPreviewWindowManager* manager = frame->GetManager();
    KROOBJ image = frame->GetItemImage(index);
    if (!image) {
        printf("%s: no item\n", label);
        return;
    }
    frame->GetReviewPlacement().FitInMode = 1;
    CPreviewWindow* w = nullptr;
    {
        CPreviewManagerLock lock(manager);
        w = manager->CreatePreviewWindow(CImageObject::IsRaw(image), nullptr);
        if (!w) {
            printf("%s: no window\n", label);
            return;
        }
        manager->Activate(w);
        w->SetImage(image, index);
        w->SetListPosition(index, frame->GetItemCount());
        w->UpdateControls();
        w->StartLoad();
    }
    PumpUntil([&] { return Ready(w); }, 120000);
    w->ShowAdjustPanel(1, 0);
    CAdjustPanel* panel = w->GetAdjustPanel();
    KROOBJ slider = panel ? KroAutoFind(panel->GetForm(), "hscrl_51") : 0;
    if (!slider) {
        printf("%s: no panel\n", label);
        return;
    }
    PumpUntil([] { return false; }, 300);
    HWND view = w->GetView() ? (HWND)KroCall(w->GetView(), KRO_GET_HWND) : nullptr;
    const SIZE display = w->GetDisplaySize();

    const int shown0 = w->GetShownResultCount(), stale0 = w->GetStaleResultCount(), stores0 = panel->GetStoreCount();
    const int kValues = 30;
    double lastValueAt = 0, lastFrameAt = -1;
    int lastShown = shown0;
    // A frame counts as on the screen once the view has drawn it.
    auto watch = [&]() {
        if (w->GetShownResultCount() != lastShown) {
            lastShown = w->GetShownResultCount();
            if (view) UpdateWindow(view);
            lastFrameAt = Now();
        }
        return false;
    };
    const double t0 = Now();
    for (int i = 0; i < kValues; ++i) {
        // -1.0 to +1.9 in tenths, one value per mouse move.
        KroAutoScrollTrack(slider, -10 + i, 0);
        lastValueAt = Now();
        PumpUntil(watch, 16);
    }
    KroAutoScrollTrack(slider, 0, 1);
    const int shownAtRelease = w->GetShownResultCount();
    PumpUntil([&] {
        watch();
        return Ready(w);
    }, 120000);
    watch();
    const double total = Now() - t0;
    const double exposure = w->GetCustomSettings().Exposure;
    printf("%s_display %ldx%ld\n", label, display.cx, display.cy);
    printf("%s_values_sent %d (stores %d)\n", label, kValues, panel->GetStoreCount() - stores0);
    printf("%s_frames_rendered %d (during the drag %d, after it %d)\n", label, w->GetShownResultCount() - shown0,
           shownAtRelease - shown0, w->GetShownResultCount() - shownAtRelease);
    printf("%s_results_dropped %d\n", label, w->GetStaleResultCount() - stale0);
    printf("%s_last_value_to_screen_ms %.1f\n", label, lastFrameAt >= 0 ? lastFrameAt - lastValueAt : -1.0);
    printf("%s_drag_total_ms %.1f (last value %.1f, shown with exposure %.1f)\n", label, total, (-10 + kValues - 1) * 0.1,
           exposure);

    // One render alone at the same size: the floor of the last value's time.
    const int before = w->GetShownResultCount();
    double r0 = Now();
    w->StartRerender(0);
    double single = -1;
    PumpUntil([&] {
        if (single < 0 && w->GetShownResultCount() > before) {
            if (view) UpdateWindow(view);
            single = Now() - r0;
        }
        return single >= 0 && Ready(w);
    }, 120000);
    printf("%s_one_render_to_screen_ms %.1f\n", label, single);

    // The histogram of the panel's area: a new picture counts and draws it,
    // a threshold move only lays the bands over it again.
    KROOBJ area = KroAutoFind(panel->GetForm(), "cdfa_111");
    KroSize s = {0, 0};
    if (area) KroCall(area, KRO_GET_SIZE, (intptr_t)&s);
    const int kRounds = 20;
    double fresh = 0, bands = 0;
    for (int i = 0; i < kRounds; ++i) {
        w->FreeHistogramTables();
        double a = Now();
        KROHBLK b = w->BuildHistogram(s.Width, s.Height);
        fresh += Now() - a;
        a = Now();
        w->BuildHistogram(s.Width, s.Height);
        bands += Now() - a;
        if (!b) {
            fresh = bands = -kRounds;
            break;
        }
    }
    printf("%s_histogram_%dx%d_new_picture_ms %.2f\n%s_histogram_bands_only_ms %.2f\n", label, s.Width, s.Height,
           fresh / kRounds, label, bands / kRounds);

    HWND hwnd = w->GetHwnd();
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !IsWindow(hwnd) && manager->GetWindowCount() == 0; }, 20000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: adjust_drag <folder> <k7r name> <jpeg name>\n");
        return 2;
    }
    BenchSession session("adjust_drag");
    ToolpaneInit();
    WritePreviewBenchSettings();

    CBrowserFrame* frame = new CBrowserFrame(argv[1]);
    if (!frame->m_hWnd) {
        fprintf(stderr, "no main window\n");
        return 1;
    }
    PumpUntil([&] {
        if (!frame->IsFolderLoadComplete()) return false;
        for (int i = 0; i < frame->GetItemCount(); ++i)
            if (!frame->GetItemImage(i)) return false;
        return frame->GetItemCount() > 0;
    }, 600000);
    std::string folder = argv[1];
    Measure(frame, "k7r", frame->FindItemByPath((folder + "\\" + argv[2]).c_str()));
    Measure(frame, "jpeg", frame->FindItemByPath((folder + "\\" + argv[3]).c_str()));
    DestroyWindow(frame->m_hWnd);
    delete frame;
    return 0;
}
