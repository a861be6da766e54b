/*
 * Decodes and develops pictures for printing, on the calling thread through DecodePrintJob or on a
 * worker thread that runs in one of two modes. In batch mode the GUI thread hands over one job at
 * a time through Request, and a shared flag that drops back to zero tells it the job is over. In
 * read-ahead mode jobs wait in a queue guarded by a critical section, and Take hands them back by
 * path and box size. Both modes end through Stop, which waits for the thread.
 */
#include "PrintPageWorker.h"

#include <stdio.h>
#include <vector>

#include "ImageObject.h"
#include "ImageProperties.h"
#include "PrintDlg.h"
#include "ProgressDlg.h"
#include "ImageCache.h"
#include "RawDevelop.h"
#include "RenderLock.h"
#include "VavuVadod.h"

// The job owns one reference to each of its two objects, so code that keeps Result beyond the
// job's life has to retain it or clear the field first.
PrintDecodeJob::~PrintDecodeJob() {
    if (Result) Kro0Release(Result);
    if (Source) Kro0Release(Source);
}

namespace {

std::wstring Wide(const std::string& s) {
    // With length -1 the count includes the terminating null ("ab" gives 3), hence the trim to
    // wcslen below. A failed conversion yields an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(wcslen(w.c_str()));
    return w;
}

// The largest size of w x h's shape inside the box (at least 1 x 1).
KroSize FitInto(int w, int h, int boxW, int boxH) {
    if (w <= 0 || h <= 0) return KroSize{boxW, boxH};
    if (boxW <= 0 || boxH <= 0) return KroSize{w, h};
    // Fits the width first and falls back to the height: 6000 x 4000 in a 1000 x 500 box gives 667
    // high at full width, so the scale becomes 0.125 and the result 750 x 500.
    double s = (double)boxW / w;
    if (h * s > boxH) s = (double)boxH / h;
    KroSize out = {(int)(w * s + 0.5), (int)(h * s + 0.5)};
    if (out.Width < 1) out.Width = 1;
    if (out.Height < 1) out.Height = 1;
    return out;
}

KROOBJ DevelopRawJob(PrintDecodeJob* job, const DevelopProgress* progress) {
    int32_t w = 0, h = 0;
    if (!CImageObject::GetRawDevelopSize(job->Source, &w, &h)) return 0;
    const KroSize size = FitInto(w, h, job->BoxWidth, job->BoxHeight);
    KROOBJ developed = Kro0CreateObj(KRO_CLASS_IMAGE);
    if (!developed) return 0;
    KroSize one = {1, 1};
    KroCall(developed, KRO_IMAGE_SET_INFO, (intptr_t)&one);
    CImageObject::LinkSource(developed, job->Source);
    KroCall(developed, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
    KroCall(developed, KRO_IMAGE_SET_BIT_DEPTH, 24);
    KroRect whole = {0, 0, 0, 0};
    KROOBJ out = 0;
    if (CImageObject::DevelopRaw(developed, &job->Settings, progress, &whole, size)) {
        // The acquired layer is a reference of this function's own, released below whether or not
        // the output object could be created.
        KROOBJ layer = (KROOBJ)KroCall(developed, KRO_IMAGE_ACQUIRE_LAYER, 1);
        if (layer) {
            out = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
            if (out) {
                KroCall(out, KRO_IMAGE_SET_INFO, (intptr_t)&one);
                KroCall(out, KRO_IMAGE_LINK, (intptr_t)developed);
                KroCall(out, KRO_IMAGE_SET_INFO, (intptr_t)&size);
                KroCall(out, KRO_IMAGE_SET_LAYER, 1, (intptr_t)layer);
            }
            Kro0Release(layer);
        }
    }
    Kro0Release(developed);
    return out;
}

KROOBJ OpenOrdinaryJob(PrintDecodeJob* job, const DevelopProgress* progress) {
    int32_t w = 0, h = 0;
    CImageObject::GetWidth(job->Source, &w, 0);
    CImageObject::GetHeight(job->Source, &h, 0);
    KROOBJ image = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    if (!image) return 0;
    ImageOpenRequest r = {};
    r.Size = sizeof r;
    r.Reserved2 = 512;
    r.SourceKind = 1;
    r.Mode = 2;   // fitted into the box
    // A box side of zero or less falls back to the picture's own size on that side.
    r.BoxWidth = job->BoxWidth > 0 ? job->BoxWidth : w;
    r.BoxHeight = job->BoxHeight > 0 ? job->BoxHeight : h;
    r.Reserved8 = 1;
    if (progress) {
        r.From = progress->From;
        r.To = progress->To;
        r.Progress = progress->Progress;
        r.Cancel = progress->Cancel;
        r.User = progress->User;
    }
    std::wstring path = Wide(job->Path);
    // KRO_IMAGE_OPEN reports success as 0. An image that opens without a layer 1 counts as a
    // failure too.
    if (KroCall(image, KRO_IMAGE_OPEN, (intptr_t)&r, (intptr_t)path.c_str()) != 0 ||
        !KroCall(image, KRO_IMAGE_GET_LAYER, 1)) {
        Kro0Release(image);
        return 0;
    }
    return image;
}

// The picture opened fitted into the box (turned back first, so that the
// turned result fits), its working image processed with the job's values.
KROOBJ RenderOrdinaryJob(PrintDecodeJob* job, const DevelopProgress* progress) {
    if (!job->Lut || !job->Lut->IsLutValid()) return 0;
    // Brings the angle into 0..359, negative ones included: -90 becomes 270 and 450 becomes 90.
    const int turn = ((job->Rotation % 360) + 360) % 360;
    const bool across = turn == 90 || turn == 270;
    PrintDecodeJob open;
    open.Path = job->Path;
    open.Source = job->Source;
    // The temporary job releases its Source when it goes out of scope, so it needs a reference of
    // its own. Without this the caller's job would lose its one.
    Kro0Retain(open.Source);
    // For a quarter turn the box sides are swapped: a picture meant for 800 x 600 is opened within
    // 600 x 800 and fits once turned.
    open.BoxWidth = across ? job->BoxHeight : job->BoxWidth;
    open.BoxHeight = across ? job->BoxWidth : job->BoxHeight;
    KROOBJ fitted = OpenOrdinaryJob(&open, progress);
    if (!fitted) return 0;
    KROOBJ layer = (KROOBJ)KroCall(fitted, KRO_IMAGE_GET_LAYER, 1);
    KroRect b = {0, 0, 0, 0};
    KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
    // The layer is only borrowed from the fitted image, so the bounds and the working copy must be
    // taken before that image is released.
    KROHBLK work = layer ? job->Lut->MakeWorkImage(layer, nullptr) : 0;
    Kro0Release(fitted);
    if (!work || w <= 0 || h <= 0) {
        if (work) kroHeapFree(0, work);
        return 0;
    }
    const AdjustSettings& a = job->Settings;
    ProcessSettings ps = {};
    if (a.Mode == ADJUST_AS_SHOT) {
        // The structure starts zeroed, so the neutral gains must be set explicitly; the other
        // adjustments stay at zero.
        ps.GainR = ps.GainG = ps.GainB = 1.0;
    } else {
        ps.Exposure = a.Exposure;
        ps.Blackness = a.Blackness;
        ps.Contrast = a.Contrast;
        ps.Highlight = a.Highlight;
        ps.Saturation = a.Saturation;
        ps.Sharpness = a.Sharpness;
        ps.GainR = a.ColorAdjustR;
        ps.GainG = a.ColorAdjustG;
        ps.GainB = a.ColorAdjustB;
    }
    ps.Rotation = turn;
    const int32_t outW = across ? h : w, outH = across ? w : h;
    ps.OutRight = ps.ScaledRight = outW;
    ps.OutBottom = ps.ScaledBottom = outH;
    ps.ColorSpace = 2;
    ps.OutputBits = 24;
    CFileRenderLock lock;
    KROOBJ raster = lock.ProcessToOutputLocked(work, w, h, job->Path.c_str(), &ps, nullptr);
    lock.CloseHandles();
    kroHeapFree(0, work);
    if (!raster) return 0;
    KROOBJ out = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    if (out) {
        KroSize size = {outW, outH};
        KroCall(out, KRO_IMAGE_SET_INFO, (intptr_t)&size);
        KroCall(out, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    }
    Kro0Release(raster);
    return out;
}

}  // namespace

int DecodePrintJob(PrintDecodeJob* job, const DevelopProgress* progress) {
    if (!job || job->Path.empty() || !job->Source) return 0;
    const DWORD t0 = GetTickCount();
    // Drops an earlier result, so the same job can be decoded again without leaking it.
    if (job->Result) Kro0Release(job->Result);
    job->Result = 0;
    if (job->Raw) {
        // Raw files are developed only for a picture of a given size.
        if (job->Kind == 2) job->Result = DevelopRawJob(job, progress);
    } else if (job->Process) {
        job->Result = RenderOrdinaryJob(job, progress);
    } else {
        job->Result = OpenOrdinaryJob(job, progress);
    }
    job->Seconds = (GetTickCount() - t0) / 1000.0;
    return job->Result != 0;
}

// The stop event is manual-reset, so it stays signalled for every wait until the next Start. The
// other two are auto-reset and release one wait per signal.
CPrintPageWorker::CPrintPageWorker(HANDLE mutex)
    : m_Mutex(mutex), m_Thread(nullptr), m_Stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_Wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_JobDone(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_Notify(nullptr), m_Count(0), m_Progress(nullptr), m_Prefix(), m_RequestFlag(0), m_BusyMs(0),
      m_Request(nullptr), m_Running(nullptr) {
    InitializeCriticalSection(&m_Lock);
}

// The thread must end first, since it uses the queue, the lock and the events. Jobs nobody took
// are deleted here; a job passed to Request is not.
CPrintPageWorker::~CPrintPageWorker() {
    Stop();
    for (PrintDecodeJob* job : m_Queue) delete job;
    m_Queue.clear();
    DeleteCriticalSection(&m_Lock);
    if (m_Stop) CloseHandle(m_Stop);
    if (m_Wake) CloseHandle(m_Wake);
    if (m_JobDone) CloseHandle(m_JobDone);
}

// A count above zero selects batch mode, anything else read-ahead. Returns 0 if a thread is
// already running or an event could not be created. The fields are filled before the thread starts
// because it reads them at once.
int CPrintPageWorker::Start(HWND notify, int count, CProgressDlg* progress, const char* prefix) {
    if (m_Thread || !m_Stop || !m_Wake || !m_JobDone) return 0;
    m_Notify = notify;
    m_Count = count;
    m_Progress = progress;
    lstrcpynA(m_Prefix, prefix ? prefix : "", sizeof m_Prefix);
    ResetEvent(m_Stop);
    SetFlag(0);
    m_Thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_Thread != nullptr;
}

// A decode in progress is not interrupted, so this can block for as long as one picture takes.
// Don't call it while holding m_Mutex: a batch thread needs that mutex in SetFlag before it can
// end.
void CPrintPageWorker::Stop() {
    if (!m_Thread) return;
    SetEvent(m_Stop);
    WaitForSingleObject(m_Thread, INFINITE);
    CloseHandle(m_Thread);
    m_Thread = nullptr;
    SetFlag(0);
    m_Request = nullptr;
}

void CPrintPageWorker::SetFlag(int value) {
    if (m_Mutex) WaitForSingleObject(m_Mutex, INFINITE);
    m_RequestFlag.store(value);
    if (m_Mutex) ReleaseMutex(m_Mutex);
}

void CPrintPageWorker::Request(PrintDecodeJob* job) {
    // The job is stored before the flag is raised, because the worker reads it as soon as it sees
    // the flag. The caller keeps ownership and must leave the job alive until the flag is zero
    // again.
    m_Request = job;
    SetFlag(1);
    SetEvent(m_Wake);
}

// The queue owns the job from here until Take returns it or the worker object is destroyed.
void CPrintPageWorker::Queue(PrintDecodeJob* job) {
    EnterCriticalSection(&m_Lock);
    m_Queue.push_back(job);
    LeaveCriticalSection(&m_Lock);
    SetEvent(m_Wake);
}

// Decoded jobs still waiting to be taken count as queued too. Only path and box are compared, not
// the settings.
int CPrintPageWorker::IsQueued(const char* path, int boxWidth, int boxHeight) {
    EnterCriticalSection(&m_Lock);
    int found = 0;
    for (PrintDecodeJob* j : m_Queue)
        if (j->Path == path && j->BoxWidth == boxWidth && j->BoxHeight == boxHeight) found = 1;
    LeaveCriticalSection(&m_Lock);
    return found;
}

// Returns null when nothing matches; otherwise ownership passes to the caller. With no thread
// running, a job comes back even if undecoded, so check Done, and Result as well, since a failed
// decode is also marked done.
PrintDecodeJob* CPrintPageWorker::Take(const char* path, int boxWidth, int boxHeight) {
    for (;;) {
        EnterCriticalSection(&m_Lock);
        PrintDecodeJob* job = nullptr;
        size_t at = 0;
        for (size_t i = 0; i < m_Queue.size(); ++i) {
            PrintDecodeJob* j = m_Queue[i];
            if (j->Path == path && j->BoxWidth == boxWidth && j->BoxHeight == boxHeight) {
                job = j;
                at = i;
                break;
            }
        }
        if (!job) {
            LeaveCriticalSection(&m_Lock);
            return nullptr;
        }
        if (job->Done || !m_Thread) {
            m_Queue.erase(m_Queue.begin() + at);
            LeaveCriticalSection(&m_Lock);
            return job;
        }
        LeaveCriticalSection(&m_Lock);
        // Not decoded yet: wait for the worker (it takes the queue in order).
        HANDLE waits[2] = {m_JobDone, m_Thread};
        // The signal may belong to another job or be left over from an earlier one, so it proves
        // nothing by itself. The loop searches the queue again after each wake or after 50 ms.
        WaitForMultipleObjects(2, waits, FALSE, 50);
    }
}

DWORD WINAPI CPrintPageWorker::ThreadProc(void* self) {
    CPrintPageWorker* w = (CPrintPageWorker*)self;
    if (w->m_Count > 0) w->RunBatch();
    else w->RunReadAhead();
    return 0;
}

namespace {
void WorkerProgress(int32_t value, void* user) {
    if (CProgressDlg* p = (CProgressDlg*)user) p->SetPos(value);
}
int32_t WorkerNeverCancels(void*) { return 0; }
}  // namespace

// Serves exactly m_Count requests, failed ones included, then posts the done message. When stopped
// early it returns without posting.
void CPrintPageWorker::RunBatch() {
    for (int i = 1; i <= m_Count; ++i) {
        // Wait for the GUI thread's request, or the stop.
        while (m_RequestFlag.load() == 0) {
            HANDLE waits[2] = {m_Stop, m_Wake};
            // The stop event comes first in the array, so it wins if both are signalled. The 1 ms
            // timeout makes the flag the real condition and the wake event merely a shortcut.
            if (WaitForMultipleObjects(2, waits, FALSE, 1) == WAIT_OBJECT_0) return;
        }
        if (WaitForSingleObject(m_Stop, 0) == WAIT_OBJECT_0) return;
        if (m_Progress) {
            char text[300];
            snprintf(text, sizeof text, "%s%d/%d", m_Prefix, i, m_Count);
            m_Progress->SetText(text);
            m_Progress->SetPos(0);
        }
        DevelopProgress progress = {0, 100, WorkerProgress, WorkerNeverCancels, m_Progress};
        const DWORD t0 = GetTickCount();
        DecodePrintJob(m_Request, m_Progress ? &progress : nullptr);
        m_BusyMs += GetTickCount() - t0;
        // Must precede clearing the flag: once that is zero the GUI thread may store its next job,
        // which this line would then wipe out.
        m_Request = nullptr;
        // A failed decode still clears the flag: the GUI thread never waits forever.
        SetFlag(0);
    }
    if (m_Notify) PostMessageA(m_Notify, WM_PRINT_LOAD_DONE, 0, 0);
}

void CPrintPageWorker::RunReadAhead() {
    for (;;) {
        PrintDecodeJob* job = nullptr;
        EnterCriticalSection(&m_Lock);
        // The job stays in the queue while it is decoded outside the lock, so other threads can
        // still queue and search. The pointer remains valid because Take removes only finished
        // jobs while the thread runs.
        for (PrintDecodeJob* j : m_Queue)
            if (!j->Done) {
                job = j;
                break;
            }
        m_Running = job;
        LeaveCriticalSection(&m_Lock);
        if (!job) {
            HANDLE waits[2] = {m_Stop, m_Wake};
            // No timeout is needed: a wake set between the unlock and this wait stays signalled,
            // and the queue is then searched again.
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return;
            continue;
        }
        if (WaitForSingleObject(m_Stop, 0) == WAIT_OBJECT_0) return;
        const DWORD t0 = GetTickCount();
        DecodePrintJob(job, nullptr);
        m_BusyMs += GetTickCount() - t0;
        EnterCriticalSection(&m_Lock);
        // Set under the lock and only after decoding, so whoever sees Done in Take also sees the
        // finished Result.
        job->Done = 1;
        m_Running = nullptr;
        LeaveCriticalSection(&m_Lock);
        SetEvent(m_JobDone);
    }
}
