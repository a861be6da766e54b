// Folder load benchmark: the thumbnail loader fills a list bound to the main
// form's album in a window of its own and decodes every file's thumbnail;
// meanwhile a second thread sends a message to that window every 20 ms and
// times each round trip. bench/browser_load.sh makes the folders and times
// djpeg over the same JPEGs natively.
//   browser_load.exe <folder> [view mode]
//   browser_load.exe --decode <folder> [box]   the image model's open and
//                                               thumbnail decode alone, per file
// Prints one "key value" pair per line.
#include "BrowserMessages.h"
#include "FolderThumbLoader.h"
#include "ImageObject.h"
#include "Resources.h"
#include "ThumbList.h"
#include "KroCore.h"
#include "KroUI.h"
#include "Viewpane.h"
#include "kroFileIO.h"

#include <ole2.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const UINT WM_PING = WM_APP + 77;

// When the pinger sent its current message (QueryPerformanceCounter ms), so
// the window can tell how long it waited before its thread took it.
std::atomic<double> g_PingSent{0};

double Now() {
    static LARGE_INTEGER f = [] {
        LARGE_INTEGER v;
        QueryPerformanceFrequency(&v);
        return v;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

// What the window's thread spends on the thumbnails of one kind of file.
struct ThumbCost {
    double Max = 0, Total = 0;
    int Count = 0;
};

struct State {
    CThumbList* list = nullptr;
    int thumbs = 0;
    int loaded = 0;
    double lastThumb = 0;
    double loadedAt = 0;
    double sortMs = 0;
    ThumbCost rawThumb, otherThumb;
};
State g;

// The longest time one message kept the window's thread busy while loading.
struct Slowest {
    UINT Message = 0;
    double Ms = 0;
} g_Slowest;

// The longest a ping waited for the window's thread, and when (ms after the
// folder change; negative before it).
struct Waited {
    double Ms = 0;
    double At = 0;
} g_Waited;
double g_LoadStart = 0;
std::atomic<int> g_Loading{0};   // between the folder change and the end of the load

void DispatchTimed(const MSG& msg) {
    double t0 = Now();
    DispatchMessageA(&msg);
    double d = Now() - t0;
    if (d > g_Slowest.Ms) g_Slowest = {msg.message, d};
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PING: {
        // The wait before the window's thread answered: the part of a round
        // trip that the thread's own work causes.
        double waited = Now() - g_PingSent.load();
        if (g_Loading && waited > g_Waited.Ms) g_Waited = {waited, Now() - g_LoadStart};
        return 1;
    }
    case WM_ITEMS_ADDED: {
        double t0 = Now();
        g.list->Sort(1, 0);   // as the main window does: by name
        g.sortMs = Now() - t0;
        return 0;
    }
    case WM_LOAD_STARTED:
        return 0;
    case WM_FOLDER_LOADED:
        g.loaded = 1;
        g.loadedAt = Now();
        return 0;
    case WM_THUMBNAIL_READY: {
        char path[MAX_PATH] = "";
        CImageObject::GetFilePath((KROOBJ)lParam, path, sizeof path);
        const char* ext = strrchr(path, '.');
        bool raw = ext && _stricmp(ext, ".k7r") == 0;
        double t0 = Now();
        g.list->ReplaceImage((int)wParam, (KROOBJ)lParam);
        double d = Now() - t0;
        ThumbCost& c = raw ? g.rawThumb : g.otherThumb;
        c.Total += d;
        ++c.Count;
        if (d > c.Max) c.Max = d;
        ++g.thumbs;
        g.lastThumb = Now();
        return 0;
    }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Sends WM_PING every 20 ms until told to stop; keeps the largest round trip
// of the listing phase and of the decoding phase.
struct Pinger {
    HWND target;
    std::atomic<int> stop{0};
    std::atomic<int> phase{0};   // 0 before the folder change, 1 listing, 2 decoding
    std::atomic<int> done{0};
    double maxListing = 0, maxDecoding = 0;
    double maxAll = 0, maxAt = 0;   // the largest round trip and when it was sent
    int pings = 0;
    void Run() {
        while (!stop) {
            int at = phase;
            double t0 = Now();
            g_PingSent = t0;
            SendMessageA(target, WM_PING, 0, 0);
            double rt = Now() - t0;
            if (at) {
                double& m = at == 1 ? maxListing : maxDecoding;
                if (rt > m) {
                    m = rt;
                    if (rt > maxAll) maxAll = rt, maxAt = t0 - g_LoadStart;
                }
                ++pings;
            }
            double rest = 20.0 - (Now() - t0);
            if (rest > 0) Sleep((DWORD)rest);
        }
        done = 1;
    }
};

// A thread that only sleeps 20 ms at a time while the folder loads: how much
// longer than asked it slept at worst is what the machine itself adds to any
// round trip (a busy machine, Wine's server), beside the window's own share.
struct Sleeper {
    std::atomic<int> stop{0};
    std::atomic<int> counting{0};
    double maxLate = 0;
    void Run() {
        while (!stop) {
            double t0 = Now();
            Sleep(20);
            double late = Now() - t0 - 20.0;
            if (counting && late > maxLate) maxLate = late;
        }
    }
};

// Times the two image-model steps of a load on this thread, without a list:
// the information-only open and the thumbnail decode.
int DecodeOnly(const char* folder, int box) {
    std::string pattern = std::string(folder) + "\\*.*";
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern.c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return 1;
    int n = 0, failed = 0;
    double open = 0, thumb = 0;
    do {
        std::string path = std::string(folder) + "\\" + fd.cFileName;
        if (!CFolderThumbLoader::IsSupportedImageFile(path.c_str())) continue;
        std::wstring w(path.begin(), path.end());
        int edge = strstr(fd.cFileName, ".K7R") || strstr(fd.cFileName, ".k7r") ? 390 : box;
        KroSize size = {edge, edge};
        double t0 = Now();
        KROOBJ full = Kro0CreateObj(KRO_CLASS_IMAGE);
        if (CImageObject::OpenFull(full, w.c_str()) != 0) ++failed;
        double t1 = Now();
        KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
        if (CImageObject::OpenThumbnail(image, &size, w.c_str()) != 0) ++failed;
        double t2 = Now();
        Kro0Release(image);
        Kro0Release(full);
        open += t1 - t0;
        thumb += t2 - t1;
        ++n;
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    printf("files %d\nfailed %d\nopen_full_ms_per_file %.2f\nthumbnail_ms_per_file %.2f\n", n, failed,
           n ? open / n : 0.0, n ? thumb / n : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: browser_load <folder> [view mode]\n");
        return 2;
    }
    bool decodeOnly = strcmp(argv[1], "--decode") == 0;
    if (decodeOnly && argc < 3) return 2;
    int mode = argc > 2 ? atoi(argv[2]) : 0;
    OleInitialize(nullptr);
    Kro0InitCore();
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitCommonET();
    Kro0InitImage();
    ViewpaneInit();
    kroIOInit();
    Kro0InitInter();
    RegisterImageClass();
    g_StringTable = LoadUiFile("Restring.wui");
    if (decodeOnly) return DecodeOnly(argv[2], argc > 3 ? atoi(argv[3]) : 120);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BrowserLoadBench";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 700, nullptr, nullptr,
                                wc.hInstance, nullptr);
    KROOBJ form = CreateUiSurface(hwnd, "Main.wui", 0);
    KROOBJ album = form ? (KROOBJ)KroCall(form, KRO_FIND_CHILD, 1, (intptr_t)"albm_1") : 0;
    CThumbList list(mode);
    g.list = &list;
    if (album) list.Attach(album);
    if (list.GetMainWindow() != hwnd) {
        fprintf(stderr, "the list is not bound to the window's album\n");
        return 1;
    }

    // Let the window settle before timing.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    Pinger pinger;
    pinger.target = hwnd;
    std::thread ping([&] { pinger.Run(); });
    Sleeper sleeper;
    std::thread sleepy([&] { sleeper.Run(); });
    // Idle for a moment, answering the pinger, before the folder changes.
    for (double until = Now() + 100; Now() < until;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    CFolderThumbLoader* loader = new CFolderThumbLoader(&list, nullptr);
    double t0 = Now();
    g_LoadStart = t0;
    sleeper.counting = 1;
    g_Loading = 1;
    pinger.phase = 1;
    int started = loader->LoadFolder(argv[1]);
    double listed = Now();
    pinger.phase = 2;
    while (started && !g.loaded) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchTimed(msg);
    }
    // The last thumbnails may still be queued behind the sent WM_FOLDER_LOADED.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchTimed(msg);
    // The load is over: what follows is not counted, and the window keeps
    // answering (a sleep here would show as a round trip of its own length).
    pinger.phase = 0;
    sleeper.counting = 0;
    g_Loading = 0;
    for (double until = Now() + 60; Now() < until;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    pinger.stop = 1;
    sleeper.stop = 1;
    sleepy.join();
    // The pinger may be waiting on this thread for its last answer.
    while (!pinger.done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    ping.join();

    int cells = list.GetCellCount();
    printf("files %d\n", cells);
    printf("thumbnails %d\n", g.thumbs);
    printf("listed_ms %.1f\n", listed - t0);
    printf("sort_ms %.1f\n", g.sortMs);
    printf("last_thumbnail_ms %.1f\n", g.lastThumb > 0 ? g.lastThumb - t0 : 0.0);
    printf("folder_loaded_ms %.1f\n", g.loadedAt > 0 ? g.loadedAt - t0 : 0.0);
    printf("pings %d\n", pinger.pings);
    PROCESS_MEMORY_COUNTERS pm = {};
    pm.cb = sizeof pm;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pm, sizeof pm))
        printf("private_mb %.1f\nworking_set_mb %.1f\n", pm.PagefileUsage / 1048576.0, pm.WorkingSetSize / 1048576.0);
    printf("max_roundtrip_listing_ms %.1f\n", pinger.maxListing);
    printf("max_roundtrip_decoding_ms %.1f\n", pinger.maxDecoding);
    printf("slowest_posted_message 0x%X %.1f ms\n", g_Slowest.Message, g_Slowest.Ms);
    printf("largest_roundtrip_sent_at_ms %.1f\n", pinger.maxAll > 0 ? pinger.maxAt : 0.0);
    printf("longest_wait_for_window_ms %.1f at %.1f ms\n", g_Waited.Ms, g_Waited.At);
    for (int raw = 0; raw < 2; ++raw) {
        const ThumbCost& c = raw ? g.rawThumb : g.otherThumb;
        printf("thumbnail_message_%s_ms max %.1f mean %.2f count %d\n", raw ? "k7r" : "other", c.Max,
               c.Count ? c.Total / c.Count : 0.0, c.Count);
    }
    printf("largest_idle_thread_delay_ms %.1f\n", sleeper.maxLate);
    printf("max_roundtrip_ms %.1f\n", pinger.maxListing > pinger.maxDecoding ? pinger.maxListing : pinger.maxDecoding);
    fflush(stdout);

    CFolderThumbLoader::DestroyLoader(loader);
    list.RemoveAll();
    DestroyWindow(hwnd);
    return started ? 0 : 1;
}
