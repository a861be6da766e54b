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
// The same while the ping is unanswered, 0 once answered.
std::atomic<double> g_PingPending{0};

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

// The pinging thread, for the stall samples: a ping may wait before it is even queued.
std::atomic<HANDLE> g_PingerThread{nullptr};
std::atomic<int> g_Sampling{0};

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
        if (g_Sampling) {
            HANDLE self = nullptr;
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                            THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0);
            g_PingerThread = self;
        }
        while (!stop) {
            int at = phase;
            double t0 = Now();
            g_PingSent = t0;
            g_PingPending = t0;
            SendMessageA(target, WM_PING, 0, 0);
            g_PingPending = 0;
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
// round trip (a busy machine), beside the window's own share. A second one
// waits 20 ms on an event that never comes: under Wine that wait goes
// through the server, which also carries every sent message, so its
// oversleep is the server's delay (a plain Sleep does not ask the server).
struct Sleeper {
    std::atomic<int> stop{0};
    std::atomic<int> counting{0};
    bool viaServer = false;
    double maxLate = 0, maxLateAt = 0;
    void Run() {
        HANDLE never = viaServer ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
        while (!stop) {
            double t0 = Now();
            if (never) WaitForSingleObject(never, 20);
            else Sleep(20);
            double late = Now() - t0 - 20.0;
            if (counting && late > maxLate) maxLate = late, maxLateAt = t0 - g_LoadStart;
        }
        if (never) CloseHandle(never);
    }
};

// Where the window's thread is while a ping has waited long for it: the
// thread is stopped for a moment and its instruction pointer and the words on
// its stack that point into loaded code are kept (fixed arrays: nothing is
// allocated while it is stopped, it may hold the heap's lock). Names are
// looked up after the load.
struct StallSampler {
    static const int kMaxSamples = 24, kMaxFrames = 16;
    struct Sample {
        const char* Who = "";
        double At = 0, Waited = 0;
        uintptr_t Ip = 0;
        uintptr_t Frames[kMaxFrames] = {};
        int FrameCount = 0;
    };
    HANDLE thread = nullptr;   // the window's thread
    std::atomic<int> stop{0};
    double thresholdMs = 100;
    Sample samples[kMaxSamples];
    int count = 0;
    uintptr_t codeLo = 0, codeHi = 0;   // the address range that counts as code

    void Run() {
        double lastSample = 0;
        while (!stop) {
            Sleep(10);
            double sent = g_PingPending.load();
            if (!g_Loading || sent == 0 || count >= kMaxSamples) continue;
            double now = Now();
            if (now - sent < thresholdMs || now - lastSample < 15) continue;
            lastSample = now;
            Take(thread, "window", now - sent, now - g_LoadStart);
            if (HANDLE h = g_PingerThread.load()) Take(h, "pinger", now - sent, now - g_LoadStart);
        }
    }
    void Take(HANDLE thread, const char* who, double waited, double at) {
        if (count >= kMaxSamples || SuspendThread(thread) == (DWORD)-1) return;
        CONTEXT c = {};
        c.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
        Sample& s = samples[count];
        if (GetThreadContext(thread, &c)) {
            s.Who = who;
            s.At = at;
            s.Waited = waited;
            s.Ip = c.Eip;
            const uintptr_t* sp = (const uintptr_t*)c.Esp;
            MEMORY_BASIC_INFORMATION mbi;
            if (VirtualQuery(sp, &mbi, sizeof mbi)) {
                const uintptr_t* end = (const uintptr_t*)((const char*)mbi.BaseAddress + mbi.RegionSize);
                for (int i = 0; sp + i < end && i < 8192 && s.FrameCount < kMaxFrames; ++i) {
                    uintptr_t v = sp[i];
                    if (v >= codeLo && v < codeHi) s.Frames[s.FrameCount++] = v;
                }
            }
            ++count;
        }
        ResumeThread(thread);
    }
    static void Name(uintptr_t a, char* out, size_t n) {
        HMODULE m = nullptr;
        char file[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               (LPCSTR)a, &m) && m) {
            GetModuleFileNameA(m, file, sizeof file);
            const char* base = strrchr(file, '\\');
            snprintf(out, n, "%s+0x%lx", base ? base + 1 : file, (unsigned long)(a - (uintptr_t)m));
        } else {
            snprintf(out, n, "0x%lx", (unsigned long)a);
        }
    }
    void Print() const {
        for (int i = 0; i < count; ++i) {
            const Sample& s = samples[i];
            char name[MAX_PATH + 32];
            Name(s.Ip, name, sizeof name);
            printf("stall_sample %s at %.0f ms waited %.0f ms ip %s stack", s.Who, s.At, s.Waited, name);
            for (int f = 0; f < s.FrameCount; ++f) {
                Name(s.Frames[f], name, sizeof name);
                printf(" %s", name);
            }
            printf("\n");
        }
    }
};
StallSampler* g_Sampler = nullptr;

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

    // Stall samples only when asked for (BROWSER_LOAD_SAMPLE_MS: the wait that counts).
    StallSampler sampler;
    std::thread sampling;
    if (const char* ms = getenv("BROWSER_LOAD_SAMPLE_MS")) {
        sampler.thresholdMs = atof(ms) > 0 ? atof(ms) : 100;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &sampler.thread,
                        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0);
        // Every image in the process: the program's, its libraries' and the system's.
        sampler.codeLo = 0x00400000;
        sampler.codeHi = 0x80000000;
        g_Sampler = &sampler;
        g_Sampling = 1;
        sampling = std::thread([&] { sampler.Run(); });
    }

    Pinger pinger;
    pinger.target = hwnd;
    std::thread ping([&] { pinger.Run(); });
    Sleeper sleeper, waiter;
    waiter.viaServer = true;
    std::thread sleepy([&] { sleeper.Run(); });
    std::thread waiting([&] { waiter.Run(); });
    // Idle for a moment, answering the pinger, before the folder changes.
    for (double until = Now() + 100; Now() < until;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    CFolderThumbLoader* loader = new CFolderThumbLoader(&list, nullptr);
    double t0 = Now();
    g_LoadStart = t0;
    sleeper.counting = 1;
    waiter.counting = 1;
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
    waiter.counting = 0;
    g_Loading = 0;
    for (double until = Now() + 60; Now() < until;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    pinger.stop = 1;
    sleeper.stop = 1;
    waiter.stop = 1;
    sleepy.join();
    waiting.join();
    // The pinger may be waiting on this thread for its last answer.
    while (!pinger.done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    ping.join();
    if (g_Sampler) {
        sampler.stop = 1;
        sampling.join();
        g_Sampler = nullptr;
        CloseHandle(sampler.thread);
        if (HANDLE h = g_PingerThread.exchange(nullptr)) CloseHandle(h);
    }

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
    printf("largest_server_wait_delay_ms %.1f at %.1f ms\n", waiter.maxLate, waiter.maxLateAt);
    sampler.Print();
    printf("max_roundtrip_ms %.1f\n", pinger.maxListing > pinger.maxDecoding ? pinger.maxListing : pinger.maxDecoding);
    fflush(stdout);

    CFolderThumbLoader::DestroyLoader(loader);
    list.RemoveAll();
    DestroyWindow(hwnd);
    return started ? 0 : 1;
}
