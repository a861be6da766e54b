// Saving from the preview window: the main window on a folder holding one
// camera-sized JPEG (made by bench/preview_save.sh), a 1600 x 1000 preview on
// it with an exposure adjustment, then, in the same run:
//   - the window's save as the save-as dialog calls it (SaveImage, through
//     its modal progress dialog), to a new file;
//   - the window's save without the dialog (SaveWithAdjustments), split
//     into the processing of the working image and the writing;
//   - the image model's own decode of the file and save of that decode.
// Each is run three times; every time is printed.
#include <windows.h>
#include <stdio.h>

#include <string>

#include "BenchSession.h"
#include "BrowserFrame.h"
#include "ImageFileOps.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "Toolpane.h"

namespace {

// Runs the calling thread's message loop until cond holds, and returns false on timeout. cond is
// tested after the queue is drained and before the deadline, so a condition met just at the end
// still counts. WM_QUIT is dropped, so a posted quit can't cut a measurement short. The wait at
// the bottom lasts 1 ms or until input arrives, which also lets conditions that change without a
// message be noticed.
template <class F>
bool PumpUntil(F cond, double timeoutMs) {
    const double end = BenchNow() + timeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (cond()) return true;
        if (BenchNow() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

// True when the view is ready and neither a load nor a render is running. Timings start from this
// state so that background work of the window doesn't add to them.
bool Ready(CPreviewWindow* w) {
    return w->IsViewReady() && !w->IsLoading() && !w->GetRenderThreadHandle() && !w->GetLoadThread();
}

// When the save's progress passed its middle: the processing is done then.
struct Split {
    // Start is a clock reading, Middle the milliseconds elapsed since it. Middle stays -1 if the
    // progress never gets to 50.
    double Start = 0, Middle = -1;
};
// Keeps the first report at or above 50 and ignores later ones: with reports of 20, 60 and 90 the
// time is taken at 60. Start must be set before the save begins.
void SplitProgress(int32_t value, void* user) {
    Split* s = (Split*)user;
    if (s->Middle < 0 && value >= 50) s->Middle = BenchNow() - s->Start;
}
int32_t NeverCancel(void*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: preview_save <folder> <jpeg name> <output folder>\n");
        return 2;
    }
    BenchSession session("preview_save");
    ToolpaneInit();
    WritePreviewBenchSettings();
    const std::string folder = argv[1], out = argv[3];
    const std::string path = folder + "\\" + argv[2];
    int status = 0;
    {
        // The frame lives in an inner scope so that its destructor has run before ToolpaneUninit
        // is called.
        CBrowserFrame frame(folder.c_str());
        if (!frame.m_hWnd) {
            fprintf(stderr, "no main window\n");
            return 1;
        }
        // The result isn't checked here. If the file never appears, the lookup below yields no
        // image, no window is created, and the program ends with the load error.
        PumpUntil([&] { return frame.IsFolderLoadComplete() && frame.GetItemCount() > 0 && frame.GetItemImage(0); },
                  600000);
        const int index = frame.FindItemByPath(path.c_str());
        CPreviewWindowManager* manager = frame.GetManager();
        CPreviewWindow* w = nullptr;
        {
            // Held from creating the window until its load has started, and released at the
            // closing brace, before the wait for the load.
            CPreviewManagerLock lock(manager);
            KROOBJ image = index >= 0 ? frame.GetItemImage(index) : 0;
            // The first argument is the raw flag, 0 because the file is a JPEG.
            w = image ? manager->CreatePreviewWindow(0, nullptr) : nullptr;
            if (w) {
                w->SetImage(image, index);
                w->SetListPosition(index, frame.GetItemCount());
                w->UpdateControls();
                w->StartLoad();
            }
        }
        if (!w || !PumpUntil([&] { return Ready(w); }, 120000)) {
            fprintf(stderr, "the preview did not load %s\n", path.c_str());
            return 1;
        }
        printf("picture %dx%d\n", w->GetFullWidth(), w->GetFullHeight());
        // Starts from the window's own custom settings, so fields not set here keep their values.
        AdjustSettings block = w->GetCustomSettings();
        block.Mode = ADJUST_CUSTOM;
        block.Exposure = 0.7;
        block.Contrast = 0.2;
        w->StoreAdjustSettings(&block, 1);
        if (w->GetAdjustMode() != ADJUST_CUSTOM) w->OnCommand(ID_MODE_CUSTOM, 0);
        // Lets the re-render caused by the new settings finish, so that it doesn't run alongside
        // the first timed save.
        PumpUntil([&] { return Ready(w); }, 60000);
        // Checked after the wait, since saves made in another mode would not measure the
        // adjustment announced below.
        if (w->GetAdjustMode() != ADJUST_CUSTOM) {
            fprintf(stderr, "the window is not in custom mode\n");
            return 1;
        }
        printf("adjustment: custom, exposure %.1f, contrast %.1f\n", block.Exposure, block.Contrast);

        for (int run = 1; run <= 3; ++run) {
            char target[MAX_PATH];
            // The run number is part of the name, so the three runs write separate files instead
            // of replacing each other's.
            snprintf(target, sizeof target, "%s\\window_dialog_%d.jpg", out.c_str(), run);
            double t0 = BenchNow();
            int ok = w->SaveImage(SAVE_OPTION_JPEG, OUTPUT_RESIZE_NONE, 0, target, 8, 0, 0);
            const double dialogMs = BenchNow() - t0;
            // The window may have work left after the dialog save. It is brought to rest before
            // the direct save is timed.
            PumpUntil([&] { return Ready(w); }, 60000);

            snprintf(target, sizeof target, "%s\\window_direct_%d.jpg", out.c_str(), run);
            Split split;
            // With 0 and 100 given here, 50 is the halfway mark SplitProgress tests for. A change
            // to this range needs a change there.
            DevelopProgress progress = {0, 100, SplitProgress, NeverCancel, &split};
            split.Start = BenchNow();
            // The call stands before "&& ok" on purpose: the other way round, a failed dialog save
            // would skip this one and leave its time meaningless.
            ok = w->SaveWithAdjustments(w->GetDisplayedImage(), target, SAVE_OPTION_JPEG, OUTPUT_RESIZE_NONE, 0, 8,
                                        &progress) && ok;
            const double directMs = BenchNow() - split.Start;

            snprintf(target, sizeof target, "%s\\model_%d.jpg", out.c_str(), run);
            t0 = BenchNow();
            KROOBJ decoded = OpenImageFile(path.c_str());
            const double decodeMs = BenchNow() - t0;
            t0 = BenchNow();
            // A failed decode counts as code -1, which the check below reports like a failed save,
            // 0 being success.
            const int code = decoded ? SaveDevelopedImage(decoded, SAVE_OPTION_JPEG, 8, target, nullptr) : -1;
            const double writeMs = BenchNow() - t0;
            Kro0Release(decoded);

            printf("run %d: window_save_with_dialog_ms %.0f\n", run, dialogMs);
            // Writing is what remains after the halfway mark: 900 ms in all with Middle at 600
            // prints 300. Without a mark both parts print as -1.
            printf("run %d: window_save_direct_ms %.0f (processing %.0f, writing %.0f)\n", run, directMs,
                   split.Middle, split.Middle >= 0 ? directMs - split.Middle : -1.0);
            printf("run %d: model_decode_and_save_ms %.0f (decode %.0f, save %.0f)\n", run, decodeMs + writeMs,
                   decodeMs, writeMs);
            // ok covers both window saves. A failure makes the exit code 1, but the remaining runs
            // still go ahead.
            if (!ok || code != 0) {
                printf("run %d: a save failed (window %d, error %d; model %d)\n", run, ok, w->GetLastSaveError(), code);
                status = 1;
            }
        }
        // The handle is copied first because w may no longer be valid once the window has closed;
        // the wait below uses just the handle and the manager.
        HWND hwnd = w->GetHwnd();
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        // The preview has up to 20 seconds to disappear and leave the manager's count before the
        // main window is destroyed.
        PumpUntil([&] { return !IsWindow(hwnd) && manager->GetWindowCount() == 0; }, 20000);
        DestroyWindow(frame.m_hWnd);
    }
    ToolpaneUninit();
    return status;
}
