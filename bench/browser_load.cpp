// Folder load benchmark: the thumbnail loader fills a list bound to the main
// form's album in a window of its own and decodes every file's thumbnail;
// meanwhile a second thread sends a message to that window every 20 ms and
// times each round trip. bench/browser_load.sh makes the folders and times
// djpeg over the same JPEGs natively.
//   browser_load.exe <folder> [view mode]
// Prints one "key value" pair per line.
#include "BrowserMessages.h"
#include "FolderThumbLoader.h"
#include "ImageObject.h"
#include "Resources.h"
#include "ThumbList.h"
#include "KroCore.h"
#include "KroUI.h"
#include "kroFileIO.h"

#include <ole2.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const UINT WM_PING = WM_APP + 77;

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

struct State {
    CThumbList* list = nullptr;
    int thumbs = 0;
    int loaded = 0;
    double lastThumb = 0;
    double loadedAt = 0;
};
State g;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PING:
        return 1;
    case WM_ITEMS_ADDED:
        g.list->Sort(1, 0);   // as the main window does: by name
        return 0;
    case WM_LOAD_STARTED:
        return 0;
    case WM_FOLDER_LOADED:
        g.loaded = 1;
        g.loadedAt = Now();
        return 0;
    case WM_THUMBNAIL_READY:
        g.list->ReplaceImage((int)wParam, (KROOBJ)lParam);
        ++g.thumbs;
        g.lastThumb = Now();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Sends WM_PING every 20 ms until told to stop; keeps the largest round trip
// of the listing phase and of the decoding phase.
struct Pinger {
    HWND target;
    std::atomic<int> stop{0};
    std::atomic<int> listing{1};
    double maxListing = 0, maxDecoding = 0;
    int pings = 0;
    void Run() {
        while (!stop) {
            bool phase = listing != 0;
            double t0 = Now();
            SendMessageA(target, WM_PING, 0, 0);
            double rt = Now() - t0;
            double& m = phase ? maxListing : maxDecoding;
            if (rt > m) m = rt;
            ++pings;
            double rest = 20.0 - (Now() - t0);
            if (rest > 0) Sleep((DWORD)rest);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: browser_load <folder> [view mode]\n");
        return 2;
    }
    int mode = argc > 2 ? atoi(argv[2]) : 0;
    OleInitialize(nullptr);
    Kro0InitCore();
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitCommonET();
    Kro0InitImage();
    kroIOInit();
    Kro0InitInter();
    RegisterImageClass();
    g_StringTable = LoadUiFile("Restring.wui");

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
    Sleep(100);

    CFolderThumbLoader* loader = new CFolderThumbLoader(&list, nullptr);
    double t0 = Now();
    int started = loader->LoadFolder(argv[1]);
    double listed = Now();
    pinger.listing = 0;
    while (started && !g.loaded) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // The last thumbnails may still be queued behind the sent WM_FOLDER_LOADED.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(60);
    pinger.stop = 1;
    ping.join();

    int cells = list.GetCellCount();
    printf("files %d\n", cells);
    printf("thumbnails %d\n", g.thumbs);
    printf("listed_ms %.1f\n", listed - t0);
    printf("last_thumbnail_ms %.1f\n", g.lastThumb > 0 ? g.lastThumb - t0 : 0.0);
    printf("folder_loaded_ms %.1f\n", g.loadedAt > 0 ? g.loadedAt - t0 : 0.0);
    printf("pings %d\n", pinger.pings);
    printf("max_roundtrip_listing_ms %.1f\n", pinger.maxListing);
    printf("max_roundtrip_decoding_ms %.1f\n", pinger.maxDecoding);
    printf("max_roundtrip_ms %.1f\n", pinger.maxListing > pinger.maxDecoding ? pinger.maxListing : pinger.maxDecoding);
    fflush(stdout);

    CFolderThumbLoader::DestroyLoader(loader);
    list.RemoveAll();
    DestroyWindow(hwnd);
    return started ? 0 : 1;
}
