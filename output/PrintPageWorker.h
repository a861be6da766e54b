// The page worker of the print dialog: decodes and develops the pictures of
// the pages on its own thread. The GUI thread resolves everything a job
// needs (the list's image object, the development settings) before it hands
// the job over, so the worker reads no window, control or list.
//
// Two uses: a batch of N pictures for the page preview (the GUI thread hands
// one job at a time and pumps messages until the worker has served it; after
// N jobs the worker posts WM_PRINT_LOAD_DONE), and read-ahead while printing
// (the next pictures are decoded while the current page is drawn and spooled).
// A stop event ends the thread at any moment, also while it waits.
#pragma once
#include <windows.h>
#include <atomic>
#include <deque>
#include <string>
#include "AdjustSettings.h"
#include "KroCore.h"

class CProgressDlg;
class CImageCache;

// One picture to make: the result is a plain image object (layer 1 = the
// raster) fitted into Box, or 0.
struct PrintDecodeJob {
    std::string Path;
    KROOBJ Source = 0;          // the list's image object, retained by the job
    int    Raw = 0;
    int    Kind = 2;            // the request kind: raw files give an image only for kind 2
    int    BoxWidth = 0, BoxHeight = 0;   // 0: the picture's own size
    AdjustSettings Settings{};  // for raw files
    // Ordinary pictures of a preview window: rendered by the processing
    // library with the window's values (Settings, mode 0: neutral) and its
    // turn (clockwise degrees, a multiple of 90); Lut makes the working image.
    int    Process = 0;
    int    Rotation = 0;
    const CImageCache* Lut = nullptr;
    KROOBJ Result = 0;          // owned by the job until taken
    int    Done = 0;
    double Seconds = 0;         // decoding time
    ~PrintDecodeJob();
};

// Decodes one job on the calling thread; progress may be null. 1 when an image was made.
int DecodePrintJob(PrintDecodeJob* job, const DevelopProgress* progress);

class CPrintPageWorker {
public:
    // mutex: the dialog's unnamed mutex, taken around the request flag.
    explicit CPrintPageWorker(HANDLE mutex);
    ~CPrintPageWorker();   // Stop
    CPrintPageWorker(const CPrintPageWorker&) = delete;
    CPrintPageWorker& operator=(const CPrintPageWorker&) = delete;

    // Batch: serves count jobs, then posts WM_PRINT_LOAD_DONE to notify.
    // progress (may be null): its text and position follow the work (its
    // setters are safe from any thread). count 0: read-ahead until stopped.
    int Start(HWND notify, int count, CProgressDlg* progress, const char* prefix);
    // Stops the thread (the stop event), waits for it and closes its handle;
    // jobs not served are dropped. Safe to call twice.
    void Stop();
    int IsRunning() const { return m_Thread != nullptr; }

    // Batch hand-off (GUI thread): the job becomes the request and the
    // request flag is set under the mutex. Wait until RequestPending is 0.
    void Request(PrintDecodeJob* job);
    int RequestPending() const { return m_RequestFlag.load(); }

    // Read-ahead (GUI thread): queued jobs are decoded in order.
    void Queue(PrintDecodeJob* job);
    // The queued or finished job for path and box, taken out of the worker
    // (waiting while it is being decoded); null when there is none.
    PrintDecodeJob* Take(const char* path, int boxWidth, int boxHeight);
    int IsQueued(const char* path, int boxWidth, int boxHeight);
    // Seconds the worker spent decoding.
    double BusySeconds() const { return m_BusyMs.load() / 1000.0; }

private:
    static DWORD WINAPI ThreadProc(void* self);
    void RunBatch();
    void RunReadAhead();
    void SetFlag(int value);

    HANDLE m_Mutex;
    HANDLE m_Thread;
    HANDLE m_Stop;
    HANDLE m_Wake;              // a job was queued or requested
    HANDLE m_JobDone;           // a read-ahead job finished
    HWND   m_Notify;
    int    m_Count;
    CProgressDlg* m_Progress;
    char   m_Prefix[260];
    std::atomic<int> m_RequestFlag;
    std::atomic<long long> m_BusyMs;
    PrintDecodeJob* m_Request;
    CRITICAL_SECTION m_Lock;    // the read-ahead queue
    std::deque<PrintDecodeJob*> m_Queue;     // waiting and finished, in order
    PrintDecodeJob* m_Running;
};
