// The folder tree's watch on a busy folder: the main window opened on a
// folder whose parent holds many files and changes all the time (another
// thread makes and deletes a file there every 30 ms), so the tree's watch of
// the parent reads it again and again. A second thread sends the main window
// a message every 20 ms; the largest and the mean round trip are printed.
//   browser_tree.exe <folder> <seconds>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSession.h"
#include "BrowserFrame.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: browser_tree.exe <folder> <seconds>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const double seconds = atof(argv[2]);
    std::string parent = folder.substr(0, folder.find_last_of('\\'));
    int rc = 0;
    {
        BenchSession session("browser_tree");
        std::unique_ptr<CBrowserFrame> frame(new CBrowserFrame(folder.c_str()));
        if (!frame->m_hWnd) {
            fprintf(stderr, "the main window did not open\n");
            return 1;
        }
        // Settled first: the folder listed, the tree's first listings read.
        double t0 = BenchNow();
        while (BenchNow() - t0 < 3000) {
            Pump();
            Sleep(5);
        }
        std::atomic<bool> stop(false);
        std::thread churn([&] {
            for (int i = 0; !stop; i++) {
                std::string f = parent + "\\churn_" + std::to_string(i % 4) + ".tmp";
                if (i % 2 == 0) {
                    HANDLE h = CreateFileA(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
                } else {
                    DeleteFileA(f.c_str());
                }
                Sleep(30);
            }
        });
        std::vector<double> trips;
        HWND main = frame->m_hWnd;
        std::thread ping([&] {
            while (!stop) {
                double s = BenchNow();
                DWORD_PTR r = 0;
                SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
                trips.push_back(BenchNow() - s);
                Sleep(20);
            }
        });
        t0 = BenchNow();
        while (BenchNow() - t0 < seconds * 1000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            Pump();
        }
        stop = true;
        while (ping.joinable()) {
            // the pinger may wait for this thread to answer
            Pump();
            if (!trips.empty()) {
                ping.join();
                break;
            }
        }
        churn.join();
        double worst = 0, total = 0;
        for (double t : trips) {
            worst = std::max(worst, t);
            total += t;
        }
        std::vector<double> sorted = trips;
        std::sort(sorted.begin(), sorted.end());
        printf("round trips: %zu, mean %.1f ms, median %.1f ms, largest %.1f ms\n", trips.size(),
               trips.empty() ? 0 : total / trips.size(), sorted.empty() ? 0 : sorted[sorted.size() / 2], worst);
        if (trips.empty()) rc = 1;
        frame.reset();
        Pump();
    }
    return rc;
}
