// Preview window benchmark: the main window on a folder of camera-sized
// pictures (made by bench/preview_open.sh), a preview of 1600 x 1000 opened
// on a K7R file and on a JPEG. Prints, per file, the time from the open to
// the quick image, to the developed fit-size image in the view, and to the
// full result (renders allowed: the whole working image is in), the longest
// message the window thread handled meanwhile, one re-render after an
// adjustment at fit and one at 1:1 after a scroll, beside the processing
// library's own processing of the same size in the same run; then a walk
// through 20 files with next as fast as keys repeat, with the working set
// before and after and the number of images of another file ever shown.
#include <windows.h>
#include <ole2.h>
#include <psapi.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "AppGlobals.h"
#include "BenchSession.h"
#include "BrowserFrame.h"
#include "ImageCache.h"
#include "ImageObject.h"
#include "K7RSDK.h"
#include "KroTreeCtrl.h"
#include "KroUI.h"
#include "ModelStrings.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "RenderLock.h"
#include "Resources.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "Toolpane.h"
#include "Viewpane.h"
#include "kroFileIO.h"

namespace {

double Now() { return BenchNow(); }

// The longest single message handled by PumpUntil since it was last cleared.
double g_LongestMessageMs = 0;

template <class F>
bool PumpUntil(F cond, double timeoutMs) {
    double end = Now() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            const double t = Now();
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (Now() - t > g_LongestMessageMs) g_LongestMessageMs = Now() - t;
        }
        if (cond()) return true;
        if (Now() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

// One re-render as StartRerender runs it: the time until its result is in
// the view (the window's handling of it included), the view's first draw of
// it, and the whole until the window is idle again.
struct RerenderTimes {
    double Shown, Draw, Total;
};

bool Ready(CPreviewWindow* w);

RerenderTimes TimeRerender(CPreviewWindow* w) {
    RerenderTimes t = {-1, -1, -1};
    HWND view = w->GetView() ? (HWND)KroCall(w->GetView(), KRO_GET_HWND) : nullptr;
    const int before = w->GetShownResultCount();
    const double t0 = Now(), end = t0 + 60000;
    w->StartRerender(0);
    for (;;) {
        MSG msg;
        // One message at a time, so that the draw is timed apart from the handling.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (t.Shown < 0 && w->GetShownResultCount() > before) {
                t.Shown = Now() - t0;
                const double d0 = Now();
                if (view) UpdateWindow(view);
                t.Draw = Now() - d0;
            }
        }
        if (Ready(w)) break;
        if (Now() > end) return t;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    t.Total = Now() - t0;
    return t;
}

bool Ready(CPreviewWindow* w) {
    return w->IsViewReady() && !w->IsLoading() && !w->GetRenderThreadHandle() && !w->GetLoadThread();
}

double WorkingSetMb() {
    PROCESS_MEMORY_COUNTERS pm = {};
    pm.cb = sizeof pm;
    GetProcessMemoryInfo(GetCurrentProcess(), &pm, sizeof pm);
    return pm.WorkingSetSize / 1048576.0;
}

std::string PathOf(KROOBJ image) {
    char path[MAX_PATH] = "";
    if (image) CImageObject::GetFilePath(image, path, sizeof path);
    return path;
}

// The processing library alone: the window's working image processed at the
// given region and output size (what a re-render of an ordinary file costs
// without the window around it).
double ProcessingMs(CBrowserFrame* frame, const char* path, const RECT& region, SIZE output) {
    KroRect bounds = {0, 0, 0, 0};
    int32_t pending = 0;
    KROHBLK work = frame->GetImageCache()->GetWorkImage(path, &bounds, &pending);
    if (!work) return -1;
    ProcessSettings s = {};
    s.GainR = s.GainG = s.GainB = 1.0;
    s.Exposure = 0.5;
    s.OutLeft = region.left;
    s.OutTop = region.top;
    s.OutRight = region.right;
    s.OutBottom = region.bottom;
    s.ScaledRight = output.cx;
    s.ScaledBottom = output.cy;
    s.ColorSpace = 2;
    s.OutputBits = 24;
    CFileRenderLock lock;
    double t0 = Now();
    KROOBJ raster = lock.ProcessToOutputLocked(work, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top, path, &s, nullptr);
    double t = Now() - t0;
    Kro0Release(raster);
    return raster ? t : -1;
}

// The raw library alone: a new session (each develop of the window opens
// one) and the develop of the region at the output size with the file's own
// settings; the session's part is printed beside the whole.
double RawLibraryMs(const char* path, const RECT& region, SIZE output, double* sessionMs) {
    const double t0 = Now();
    K7RSESSION session = K7RCreateSession(path);
    int ok = session && K7RGetImageProperties(session) && K7RUseImageFileProps(session);
    *sessionMs = Now() - t0;
    const K7RRect r = {region.left, region.top, region.right, region.bottom};
    ok = ok && K7RProcessImage2(session, nullptr, nullptr, &r, output.cx, output.cy);
    const double t = Now() - t0;
    if (session) K7RDestroySession(session);
    return ok ? t : -1;
}

void Measure(CBrowserFrame* frame, const char* label, int index) {
    CPreviewWindowManager* manager = frame->GetManager();
    KROOBJ image = frame->GetItemImage(index);
    if (!image) {
        printf("%s: no item\n", label);
        return;
    }
    CPreviewWindow* w = nullptr;
    double t0 = 0;
    int first = 0;
    // Every measurement starts from fit (a closed window keeps its zoom for the next).
    frame->GetReviewPlacement().FitInMode = 1;
    {
        CPreviewManagerLock lock(manager);
        w = manager->CreatePreviewWindow(CImageObject::IsRaw(image), nullptr);
        if (!w) {
            printf("%s: no window\n", label);
            return;
        }
        PumpUntil([] { return false; }, 200);
        first = w->GetShownResultCount();
        t0 = Now();
        w->SetImage(image, index);
        w->SetListPosition(index, frame->GetItemCount());
        w->UpdateControls();
        w->StartLoad();
    }
    // The open's own part on the window thread (taking the file, starting the load).
    const double opening = Now() - t0;
    g_LongestMessageMs = 0;
    // Shown first: the quick image; second: the developed picture at the
    // fitted size (the full result, or a first frame of it).
    double quick = -1, developed = -1, full = -1;
    if (w->GetShownResultCount() > first) quick = Now() - t0;
    PumpUntil([&] {
        if (quick < 0 && w->GetShownResultCount() > first) quick = Now() - t0;
        if (developed < 0 && w->GetShownResultCount() > first + 1) developed = Now() - t0;
        if (w->IsRenderAllowed() && full < 0 && !w->IsLoading()) full = Now() - t0;
        return full >= 0;
    }, 60000);
    const double longest = g_LongestMessageMs;
    PumpUntil([&] { return Ready(w); }, 60000);
    SIZE display = w->GetDisplaySize();
    printf("%s_open_quick_ms %.1f\n%s_open_developed_ms %.1f\n%s_open_full_ms %.1f\n", label, quick, label, developed,
           label, full);
    printf("%s_open_window_thread_ms %.1f (taking the file and starting the load; then the longest message %.1f)\n",
           label, opening, longest);
    printf("%s_fit_size %ldx%ld\n", label, display.cx, display.cy);

    // One adjustment at fit.
    AdjustSettings block = MakeNeutralAdjustSettings();
    block.Exposure = 0.5;
    w->StoreAdjustSettings(&block, 1);
    RerenderTimes fit = TimeRerender(w);
    RECT region = w->GetRegion();
    printf("%s_rerender_fit_ms %.1f (shown %.1f, view's draw %.1f)\n", label, fit.Total, fit.Shown, fit.Draw);
    if (!w->IsRaw()) printf("%s_processing_fit_ms %.1f\n", label, ProcessingMs(frame, w->GetPath(), region, w->GetDisplaySize()));
    double session = 0;
    if (w->IsRaw())
        printf("%s_library_fit_ms %.1f (session %.1f)\n", label,
               RawLibraryMs(w->GetPath(), region, w->GetDisplaySize(), &session), session);

    // 1:1, a scroll, then one adjustment.
    while (w->GetZoomRatio() < 0.999) {
        double before = w->GetZoomRatio();
        w->OnZoomInClick();
        PumpUntil([&] { return Ready(w); }, 60000);
        if (w->GetZoomRatio() <= before) break;
    }
    if (KROOBJ view = w->GetView()) {
        HWND vw = (HWND)KroCall(view, KRO_GET_HWND);
        for (int i = 0; i < 3; ++i) SendMessageA(vw, WM_HSCROLL, SB_PAGERIGHT, 0);
        PumpUntil([&] { return Ready(w); }, 60000);
    }
    block.Exposure = 1.0;
    w->StoreAdjustSettings(&block, 1);
    RerenderTimes one = TimeRerender(w);
    region = w->GetRegion();
    printf("%s_rerender_1to1_ms %.1f (region %ldx%ld; shown %.1f, view's draw %.1f)\n", label, one.Total,
           region.right - region.left, region.bottom - region.top, one.Shown, one.Draw);
    if (!w->IsRaw()) printf("%s_processing_1to1_ms %.1f\n", label, ProcessingMs(frame, w->GetPath(), region, w->GetDisplaySize()));
    if (w->IsRaw())
        printf("%s_library_1to1_ms %.1f (session %.1f)\n", label,
               RawLibraryMs(w->GetPath(), region, w->GetDisplaySize(), &session), session);

    HWND hwnd = w->GetHwnd();
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !IsWindow(hwnd) && manager->GetWindowCount() == 0; }, 20000);
}

void Walk(CBrowserFrame* frame, int steps) {
    CPreviewWindowManager* manager = frame->GetManager();
    CPreviewWindow* w = nullptr;
    {
        CPreviewManagerLock lock(manager);
        w = manager->CreatePreviewWindow(CImageObject::IsRaw(frame->GetItemImage(0)), nullptr);
        if (!w) return;
        w->SetImage(frame->GetItemImage(0), 0);
        w->SetListPosition(0, frame->GetItemCount());
        w->UpdateControls();
        w->StartLoad();
    }
    PumpUntil([&] { return Ready(w); }, 60000);
    double before = WorkingSetMb();
    int wrong = 0;
    double t0 = Now();
    for (int i = 0; i < steps && w->GetListIndex() + 1 < frame->GetItemCount(); ++i) {
        // A key repeat every 33 ms.
        SendMessageA(w->GetHwnd(), WM_KEYDOWN, VK_RIGHT, 0);
        std::string expected = PathOf(frame->GetItemImage(w->GetListIndex()));
        PumpUntil([&] {
            std::string shown = PathOf(w->GetDisplayedImage());
            if (!shown.empty() && shown != expected) ++wrong;
            return false;
        }, 33);
    }
    PumpUntil([&] { return Ready(w); }, 60000);
    double walkMs = Now() - t0;
    // Back to the first file and along again: the memory of a second walk.
    double middle = WorkingSetMb();
    printf("walk_steps %d\nwalk_ms %.1f\nwalk_working_set_before_mb %.1f\nwalk_working_set_after_mb %.1f\n", steps,
           walkMs, before, middle);
    printf("walk_stale_images_shown %d\nwalk_stale_results_dropped %d\n", wrong, w->GetStaleResultCount());
    HWND hwnd = w->GetHwnd();
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PumpUntil([&] { return !IsWindow(hwnd) && manager->GetWindowCount() == 0; }, 20000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: preview_open <folder> <k7r name> <jpeg name>\n");
        return 2;
    }
    BenchSession session("preview_open");
    ToolpaneInit();
    WritePreviewBenchSettings();
    WriteProfileInt("thumbInfo", "Sort_Style", 0, g_SettingsFile);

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
    printf("files %d\n", frame->GetItemCount());
    std::string folder = argv[1];
    Measure(frame, "k7r", frame->FindItemByPath((folder + "\\" + argv[2]).c_str()));
    Measure(frame, "jpeg", frame->FindItemByPath((folder + "\\" + argv[3]).c_str()));
    Walk(frame, 20);
    DestroyWindow(frame->m_hWnd);
    delete frame;
    return 0;
}
