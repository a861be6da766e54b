/*
 * Spreads row work over short-lived threads, with the calling thread working too. FRunRows and
 * FRunRowBands both end in FRunRowBandsReporting, where threads claim bands from a shared counter
 * and the caller alone reports finished rows. FRunBands instead gives each thread one fixed share.
 * In both schemes the first exception is kept, all threads are joined, and then it is thrown again
 * on the calling thread.
 */
#include "FParallel.h"
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

static std::atomic<int32_t> g_Threads{0};

void FSetWorkerThreads(int32_t threads) { g_Threads = threads < 0 ? 0 : threads; }

int32_t FGetWorkerThreads() {
    int32_t n = g_Threads.load();
    // hardware_concurrency may answer 0 when the count is unknown; one thread is used then.
    if (n <= 0) {
        n = (int32_t)std::thread::hardware_concurrency();
        if (n <= 0)
            n = 1;
    }
    return n > 64 ? 64 : n;
}

int32_t ProgressPosition(const ProgressRange* p, int32_t i, int32_t n) {
    if (n <= 0)
        return p->From;
    // The product is taken in 64 bits so that long ranges cannot overflow. From 10 to 20, row 3 of
    // 4 gives 10 + 30 / 4 = 17; the last row stops short of To.
    return (int32_t)((int64_t)p->From + ((int64_t)p->To - p->From) * i / n);
}

bool ReportRowDone(ProgressRange* p, int32_t i, int32_t n) {
    if (!p)
        return true;
    if (i % 50 == 0 && p->Cancel && p->Cancel(p->User))
        return false;
    if (p->Progress)
        p->Progress(ProgressPosition(p, i, n), p->User);
    return true;
}

namespace {
// State shared by the threads of one call. It lives on the caller's stack and points to the
// caller's function, so every worker must be joined before the call returns.
struct RowJob {
    const std::function<void(int32_t, int32_t)>* Fn;
    int32_t Rows, BandRows, Bands;
    std::atomic<int32_t> Next{0};
    std::atomic<bool> Stop{false};
    std::unique_ptr<std::atomic<uint8_t>[]> Done;   // per band
    std::mutex Lock;
    std::condition_variable Changed;
    std::exception_ptr Error;

    // Claims and runs one band; false when nothing is left.
    bool RunOne() {
        if (Stop.load(std::memory_order_relaxed))
            return false;
        // Each band number is handed out once; the counter may run past Bands as threads find
        // nothing left.
        int32_t band = Next.fetch_add(1);
        if (band >= Bands)
            return false;
        int32_t first = band * BandRows;
        int32_t end = first + BandRows > Rows ? Rows : first + BandRows;
        try {
            (*Fn)(first, end);
        } catch (...) {
            std::lock_guard<std::mutex> g(Lock);
            if (!Error)
                Error = std::current_exception();
            // Stop is set before the band is marked done, so whoever sees the mark also sees the
            // failure.
            Stop = true;
        }
        Done[band].store(1, std::memory_order_release);
        {
            // Taking the lock for a moment closes a gap: without it the mark and the notice could
            // fall between the waiter's test and its sleep, and the wake-up would be lost.
            std::lock_guard<std::mutex> g(Lock);
        }
        Changed.notify_all();
        return true;
    }
    bool RowDone(int32_t row) const { return Done[row / BandRows].load(std::memory_order_acquire) != 0; }
};
}  // namespace

bool FRunRows(int32_t rows, ProgressRange* progress, const std::function<void(int32_t)>& fn) {
    return FRunRowBands(rows, 1, progress, [&fn](int32_t first, int32_t end) {
        for (int32_t i = first; i < end; i++)
            fn(i);
    });
}

bool FRunRowBands(int32_t rows, int32_t bandRows, ProgressRange* progress,
                  const std::function<void(int32_t, int32_t)>& fn) {
    return FRunRowBandsReporting(
        rows, bandRows, [progress, rows](int32_t i) { return ReportRowDone(progress, i, rows); }, fn);
}

bool FRunRowBandsReporting(int32_t rows, int32_t bandRows, const std::function<bool(int32_t)>& rowDone,
                           const std::function<void(int32_t, int32_t)>& fn) {
    if (rows <= 0)
        return true;
    if (bandRows < 1)
        bandRows = 1;
    // Rounds up: 100 rows in bands of 16 make 7 bands, the last holding rows 96 to 99.
    const int32_t bands = (int32_t)(((int64_t)rows + bandRows - 1) / bandRows);
    int32_t threads = FGetWorkerThreads();
    if (threads > bands)
        threads = bands;
    if (threads <= 1) {
        for (int32_t b = 0; b < bands; b++) {
            int32_t first = b * bandRows, end = first + bandRows > rows ? rows : first + bandRows;
            fn(first, end);
            for (int32_t i = first; i < end; i++)
                if (!rowDone(i))
                    return false;
        }
        return true;
    }

    RowJob job;
    job.Fn = &fn;
    job.Rows = rows;
    job.BandRows = bandRows;
    job.Bands = bands;
    job.Done.reset(new std::atomic<uint8_t>[bands]);
    for (int32_t i = 0; i < bands; i++)
        job.Done[i].store(0, std::memory_order_relaxed);

    std::vector<std::thread> workers;
    try {
        // Counting starts at 1 because the calling thread is the first worker.
        for (int32_t t = 1; t < threads; t++)
            workers.emplace_back([&job] { while (job.RunOne()) {} });
    } catch (...) {
        // Fewer threads than asked for: the ones there are do the work.
    }

    bool cancelled = false;
    int32_t frontier = 0;
    while (frontier < rows && !cancelled && !job.Stop.load()) {
        bool ran = job.RunOne();
        // Report every row finished so far, in order.
        while (frontier < rows && job.RowDone(frontier)) {
            // A failed band is marked done as well; this test keeps its rows from being reported.
            if (job.Stop.load())
                break;
            if (!rowDone(frontier)) {
                cancelled = true;
                job.Stop = true;
                break;
            }
            frontier++;
        }
        // The caller sleeps only when no band is left to claim and another thread still works on
        // the frontier row.
        if (!ran && !cancelled && frontier < rows && !job.Stop.load()) {
            std::unique_lock<std::mutex> g(job.Lock);
            job.Changed.wait(g, [&] { return job.Stop.load() || job.RowDone(frontier); });
        }
    }
    // Workers finish the band they are in and claim no more.
    job.Stop = true;
    for (std::thread& w : workers)
        w.join();
    if (job.Error)
        std::rethrow_exception(job.Error);
    return !cancelled;
}

void FRunBands(int32_t rows, int32_t minRows, const std::function<void(int32_t, int32_t)>& fn) {
    if (rows <= 0)
        return;
    if (minRows < 1)
        minRows = 1;
    int32_t bands = FGetWorkerThreads();
    // Keeps every band at minRows or more: 100 rows with a minimum of 30 give 3 bands, [0, 33),
    // [33, 66) and [66, 100).
    if (bands > rows / minRows)
        bands = rows / minRows;
    if (bands <= 1) {
        fn(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    std::exception_ptr error;
    std::mutex lock;
    auto band = [&](int32_t b) {
        int32_t first = (int32_t)((int64_t)rows * b / bands);
        int32_t end = (int32_t)((int64_t)rows * (b + 1) / bands);
        // An exception leaving a thread's function would end the process, so it is stored instead.
        try {
            fn(first, end);
        } catch (...) {
            std::lock_guard<std::mutex> g(lock);
            if (!error)
                error = std::current_exception();
        }
    };
    int32_t started = 1;
    try {
        // started grows only after a thread was made, so on failure it names the first band
        // without one.
        for (int32_t b = 1; b < bands; b++, started++)
            workers.emplace_back(band, b);
    } catch (...) {
    }
    band(0);
    for (int32_t b = started; b < bands; b++)
        band(b);   // bands whose thread could not be started
    for (std::thread& w : workers)
        w.join();
    if (error)
        std::rethrow_exception(error);
}
