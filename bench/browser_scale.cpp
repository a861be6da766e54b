// Scale benchmark of the thumbnail browser: the main window opened on a
// folder (of many small JPEGs, made by bench/browser_scale.sh), every
// thumbnail decoded, then the album scrolled a page at a time from top to
// bottom as clicks beside the scroll bar's thumb would, each page painted.
// Prints the load time, the time per page and the working set after loading,
// halfway and at the end: memory grows with the files listed, not with the
// files scrolled past.
//   browser_scale.exe <folder>
#include <windows.h>
#include <ole2.h>
#include <psapi.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "BenchSession.h"
#include "BrowserFrame.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

template <class F>
bool PumpUntil(F cond, double timeoutMs) {
    double start = BenchNow();
    for (;;) {
        Pump();
        if (cond()) return true;
        if (BenchNow() - start > timeoutMs) return false;
        Sleep(2);
    }
}

size_t WorkingSetKB() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.WorkingSetSize / 1024;
}

int Decoded(CThumbList* list) {
    int n = 0;
    for (int i = 0; i < list->GetCellCount(); ++i)
        if (list->GetCell(i)->GetValue(1) == 1) n++;
    return n;
}

// Every listed file has its thumbnail; says how far it got every 10 s.
bool AllDecoded(CThumbList* list) {
    static double lastNote = BenchNow();
    int n = Decoded(list);
    if (BenchNow() - lastNote > 10000) {
        lastNote = BenchNow();
        fprintf(stderr, "  ... %d listed, %d decoded\n", list->GetCellCount(), n);
        fflush(stderr);
    }
    return n == list->GetCellCount();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: browser_scale.exe <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    int rc = 0;
    {
        BenchSession session("browser_scale");
        WriteThumbShowMode(1);
        // A folder this large is shown after the user's OK to the warning
        // about its size: answered from here as the user would.
        std::atomic<bool> stop(false);
        std::thread answer([&] {
            while (!stop) {
                HWND box = KroAutoWaitWindow("warning.wui", 100);
                if (box) KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
            }
        });
        const size_t wsStart = WorkingSetKB();
        const double t0 = BenchNow();
        std::unique_ptr<CBrowserFrame> frame(new CBrowserFrame(folder.c_str()));
        CThumbList* list = frame->GetThumbList();
        if (!frame->m_hWnd || !list) {
            fprintf(stderr, "the main window did not open\n");
            rc = 1;
        } else if (!PumpUntil([&] { bool all = AllDecoded(list);
                       return frame->IsFolderLoadComplete() && frame->GetItemCount() > 0 && all; }, 900000) ||
                   !PumpUntil([&] { return AllDecoded(list); }, 600000)) {
            fprintf(stderr, "the folder did not load\n");
            rc = 1;
        } else {
            const double loadMs = BenchNow() - t0;
            const int items = list->GetCount();
            KROOBJ album = list->GetAlbum();
            HWND table = (HWND)KroCall((KROOBJ)KroCall(album, KRO_FIND_CHILD, 1, (intptr_t)"table"), KRO_GET_HWND);
            KroAutoAlbumScrollToItem(album, 0);
            RedrawWindow(frame->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Pump();
            const size_t wsLoaded = WorkingSetKB();
            const int32_t liveLoaded = Kro0LiveObjectCount();
            printf("files listed: %d (view mode 1, %d items in view)\n", items, KroAutoAlbumVisibleCount(album));
            printf("load to the last thumbnail: %.0f ms\n", loadMs);
            printf("working set before the window: %zu KB\n", wsStart);
            printf("working set after loading: %zu KB (objects %d)\n", wsLoaded, (int)liveLoaded);
            // Page by page: the scroll through the automation, then the
            // album's table painted before the next page.
            std::vector<double> pageMs;
            size_t wsHalf = 0;
            int32_t liveHalf = 0;
            int last = -1;
            while (true) {
                int first = KroAutoAlbumFirstVisible(album);
                int count = KroAutoAlbumVisibleCount(album);
                if (first < 0 || first + count >= items || first == last) break;
                last = first;
                const double p0 = BenchNow();
                if (!KroAutoAlbumScrollPages(album, 1)) break;
                if (table) UpdateWindow(table);
                Pump();
                pageMs.push_back(BenchNow() - p0);
                if (!wsHalf && KroAutoAlbumFirstVisible(album) >= items / 2) {
                    wsHalf = WorkingSetKB();
                    liveHalf = Kro0LiveObjectCount();
                }
            }
            const size_t wsEnd = WorkingSetKB();
            const int32_t liveEnd = Kro0LiveObjectCount();
            const int lastShown = KroAutoAlbumFirstVisible(album) + KroAutoAlbumVisibleCount(album) - 1;
            double total = 0, worst = 0;
            for (double ms : pageMs) {
                total += ms;
                worst = std::max(worst, ms);
            }
            std::vector<double> sorted = pageMs;
            std::sort(sorted.begin(), sorted.end());
            const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
            printf("pages scrolled: %zu (last item in view: %d of %d)\n", pageMs.size(), lastShown + 1, items);
            printf("time per page: mean %.1f ms, median %.1f ms, largest %.1f ms\n",
                   pageMs.empty() ? 0 : total / pageMs.size(), median, worst);
            printf("working set halfway: %zu KB (objects %d)\n", wsHalf, (int)liveHalf);
            printf("working set at the end: %zu KB (objects %d)\n", wsEnd, (int)liveEnd);
            printf("growth from loaded to the end: %+lld KB over %d files scrolled past (%.2f KB per file)\n",
                   (long long)wsEnd - (long long)wsLoaded, items,
                   items ? ((double)wsEnd - (double)wsLoaded) / items : 0.0);
            printf("memory per file listed: %.1f KB\n", items ? ((double)wsLoaded - (double)wsStart) / items : 0.0);
            if (lastShown != items - 1) rc = 1;
        }
        stop = true;
        answer.join();
        frame.reset();
        Pump();
    }
    return rc;
}
