// The print dialog's image providers and the load batch: the print preview
// control asks for sizes and pictures through these (docs/print-preview-control.md).
#include <string.h>

#include "CustomSettings.h"
#include "ImageCache.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "ModalHook.h"
#include "PreviewWindow.h"
#include "PrintCommand.h"
#include "PrintDlg.h"
#include "PrintPageWorker.h"
#include "ProgressDlg.h"
#include "RawDevelop.h"

namespace {

// The progress dialog gets this as its start procedure, with the CPrintDlg as user. It reads
// m_Worker, m_Progress and BatchCount from the dialog, so these must be set before the progress
// dialog runs.
int StartPrintWorkerProc(void* user) {
    CPrintDlg* dlg = (CPrintDlg*)user;
    if (!dlg || !dlg->m_Worker) return 0;
    return dlg->m_Worker->Start(dlg->m_hWnd, dlg->BatchCount, dlg->m_Progress, dlg->ProgressPrefix);
}

// Pumps this thread's messages until the worker has served the request, the
// batch was ended (a message pumped here may end it) or the dialog closes.
void PumpUntilServed(CPrintDlg* dlg) {
    // m_Worker is read afresh on every pass: a dispatched message can reach EndLoadBatch, which
    // deletes the worker and sets the pointer to null.
    while (dlg->m_Worker && dlg->m_Worker->RequestPending() && !dlg->m_Closing) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (!dlg->m_Worker || dlg->m_Closing) return;
        }
        // The worker clears an atomic flag, which wakes no message wait, so the wait is cut to 1
        // ms and the flag polled. Input ends the wait sooner and keeps the dialog responsive.
        if (dlg->m_Worker && dlg->m_Worker->RequestPending())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

void PrintDlgNoteFailed(CPrintDlg* dlg, const char* path) {
    CPrintDlg::PrintFigures& f = dlg->m_Figures;
    // The count goes on for every failure, but the text stops growing. Failures 1 to 3 add their
    // file names, the fourth finds Failed at 4 after the increment and adds the dots, and the
    // fifth adds nothing.
    if (f.Failed++ < 3) {
        const char* name = strrchr(path, '\\');
        if (!f.FailedNames.empty()) f.FailedNames += ", ";
        f.FailedNames += name ? name + 1 : path;
    } else if (f.Failed == 4) {
        f.FailedNames += ", ...";
    }
}

// Both sizes are zeroed first, so a getter that writes nothing leaves 0 and not stack garbage.
void SizeOf(KROOBJ image, int32_t* w, int32_t* h) {
    *w = 0;
    *h = 0;
    CImageObject::GetWidth(image, w, 0);
    CImageObject::GetHeight(image, h, 0);
}

}  // namespace

// Gathers on the GUI thread all that decoding needs. The caller owns the returned job until it
// hands it to a worker queue; null means that the path has no image in the list.
PrintDecodeJob* CPrintDlg::PrepareJob(const char* path, int kind, const int32_t* box) {
    KROOBJ source = 0;
    if (!FindImageByPath(path, &source) || !source) return nullptr;
    PrintDecodeJob* job = new PrintDecodeJob();
    job->Path = path;
    job->Source = source;
    Kro0Retain(source);
    job->Raw = CImageObject::IsRaw(source);
    job->Kind = kind;
    if (box) {
        job->BoxWidth = box[0];
        job->BoxHeight = box[1];
    }
    int mode = RawAdjustMode;
    AdjustSettings block = MakeNeutralAdjustSettings();
    if (m_Preview) {
        // The window's own development: its mode and that mode's values.
        mode = m_Preview->GetAdjustMode();
        // When the window has no values for its mode, block stays neutral, yet the mode is still
        // recorded in it.
        AdjustSettings own = MakeNeutralAdjustSettings();
        if (m_Preview->GetAdjustSettings(mode, &own)) block = own;
        block.Mode = mode;
        job->Settings = block;
        if (!job->Raw) {
            // The window's angle is negated and brought into 0 to 359. An angle of 90 gives -90,
            // then 270; -90 gives 90; 0 stays 0. The added 360 is needed because % keeps the sign
            // in C++.
            job->Rotation = ((-m_Preview->GetRotation()) % 360 + 360) % 360;
            // An ordinary picture as shot and without a turn skips the processing library.
            job->Process = mode != ADJUST_AS_SHOT || job->Rotation != 0;
            if (job->Process) {
                if (!m_Lut) {
                    m_Lut = new CImageCache(nullptr);
                }
                job->Lut = m_Lut;
            }
        }
        return job;
    } else if (mode == ADJUST_CUSTOM) {
        block = m_CustomSettings;   // neutral when the name is missing (the dialog says so)
    }
    block.Mode = mode;
    // Mode goes into the block first, so the call for the raw file's own adjustments sees it.
    // Custom mode is left out to keep the dialog's values.
    if (job->Raw && mode != ADJUST_CUSTOM) CImageObject::GetRawAdjustments(source, &block);
    job->Settings = block;
    return job;
}

// Works in any state of the batch, even with none: each pointer is tested and then cleared. The
// batch begin relies on this to clear away an earlier batch.
void CPrintDlg::EndLoadBatch() {
    if (m_Progress) {
        if (m_Progress->m_Modal) {
            m_Progress->End(1);
        } else {
            // The other windows are enabled before the progress window goes; otherwise Windows
            // would find none of them to activate and could bring another program to the front.
            RestoreProcessWindows((intptr_t)m_Progress);
            if (m_Progress->m_hWnd) DestroyWindow(m_Progress->m_hWnd);
        }
    }
    // The worker ends by its stop event, also while it waits for a request.
    if (m_Worker) {
        // The worker was given the m_Progress pointer, so its thread has to end before the
        // progress dialog is deleted below.
        m_Worker->Stop();
        delete m_Worker;
        m_Worker = nullptr;
    }
    delete m_Progress;
    m_Progress = nullptr;
    LoadedCount = 0;
}

void CPrintDlg::StartReadAhead() {
    StopReadAhead();
    m_ReadAhead = new CPrintPageWorker(m_Mutex);
    // Count 0 selects read-ahead. If the thread does not start, m_ReadAhead stays null and each
    // printed picture is decoded on the GUI thread instead.
    if (!m_ReadAhead->Start(nullptr, 0, nullptr, nullptr)) {
        delete m_ReadAhead;
        m_ReadAhead = nullptr;
    }
    m_PrintCursor = 0;
}

void CPrintDlg::StopReadAhead() {
    if (!m_ReadAhead) return;
    m_ReadAhead->Stop();
    delete m_ReadAhead;   // drops the pictures no page took
    m_ReadAhead = nullptr;
}

// The control prints the list in order, page by page, copy after copy: the
// pictures after this one (one page's worth, wrapping for the next copy)
// are decoded while this one is drawn and its page spools.
void CPrintDlg::QueueReadAhead(const char* path, int boxWidth, int boxHeight) {
    const std::vector<std::string>& list = *m_CurrentList;
    if (!m_ReadAhead || list.empty()) return;
    const size_t n = list.size();
    size_t at = n;
    // The search starts at the cursor and wraps, so a file listed twice is met at its next place.
    // For A, B, A the second request for A matches index 2, not 0.
    for (size_t k = 0; k < n; ++k) {
        size_t i = (m_PrintCursor + k) % n;
        if (list[i] == path) {
            at = i;
            break;
        }
    }
    if (at == n) return;
    m_PrintCursor = (at + 1) % n;
    int frames = g_PrintManager ? g_PrintManager->GetFrames(nullptr, 0) : 1;
    if (frames < 1) frames = 1;
    if (frames > 16) frames = 16;
    // Never reaches round to the current entry: 4 frames and 10 pictures give 4, 4 frames and 3
    // pictures give 2, and a single picture gives 0.
    const int ahead = (int)((size_t)frames < n ? (size_t)frames : n - 1);
    const int32_t box[2] = {boxWidth, boxHeight};
    for (int k = 1; k <= ahead; ++k) {
        const std::string& next = list[(at + k) % n];
        if (next == path && Copies <= 1) continue;
        // The ranges of successive calls overlap; without this test the same picture would be
        // queued again for each of them.
        if (m_ReadAhead->IsQueued(next.c_str(), boxWidth, boxHeight)) continue;
        if (PrintDecodeJob* job = PrepareJob(next.c_str(), 2, box)) m_ReadAhead->Queue(job);
    }
}

namespace {
int BrowserImageProviderIn(CPrintDlg* dlg, PrintImageRequest* request);
// Counts the provider calls on the stack. The destructor lowers the count on every return path,
// and the count stays raised while PumpUntilServed dispatches messages.
struct ProviderScope {
    explicit ProviderScope(CPrintDlg* d) : dlg(d) { dlg->m_InProvider++; }
    ~ProviderScope() { dlg->m_InProvider--; }
    CPrintDlg* dlg;
};
}  // namespace

int BrowserImageProvider(PrintImageRequest* request, void* context) {
    CPrintDlg* dlg = (CPrintDlg*)context;
    if (!request || !dlg) return 0;
    ProviderScope scope(dlg);
    return BrowserImageProviderIn(dlg, request);
}

namespace {
int BrowserImageProviderIn(CPrintDlg* dlg, PrintImageRequest* request) {
    if (request->Out) *request->Out = 0;
    if (request->Kind == KRO_PREVIEW_REQ_BATCH_BEGIN) {
        const int n = request->Size ? request->Size[0] : 0;
        if (n <= 0 || dlg->m_Closing) return 0;
        dlg->EndLoadBatch();
        dlg->BatchCount = n;
        dlg->LoadedCount = 0;
        dlg->m_Worker = new CPrintPageWorker(dlg->Mutex());
        // Built after the worker and BatchCount, because StartPrintWorkerProc uses both.
        dlg->m_Progress = new CProgressDlg(dlg->m_hWnd, 68, StartPrintWorkerProc, nullptr, dlg, 1, 0,
                                           dlg->ProgressPrefix, 0, "Progressing.wui", 1);
        dlg->m_Progress->SetRange(0, 100);
        dlg->m_Progress->SetModeless();
        DisableProcessWindows((intptr_t)dlg->m_Progress);
        // A progress window that opened is not enough: without a running thread, every later
        // request would fail, so the batch is undone.
        if (!dlg->m_Progress->RunModal() || !dlg->m_Worker->IsRunning()) {
            dlg->EndLoadBatch();
            return 0;
        }
        return 1;
    }
    if (request->Kind == KRO_PREVIEW_REQ_BATCH_END) {
        dlg->LoadedCount = 0;
        if (!dlg->m_Progress) return 0;
        dlg->EndLoadBatch();
        return 1;
    }
    if (!request->Name || !request->Name[0]) return 0;
    KROOBJ source = 0;
    if (!dlg->FindImageByPath(request->Name, &source)) return 0;
    if (request->Kind == KRO_PREVIEW_REQ_SIZE) {
        if (!request->Size) return 0;
        SizeOf(source, &request->Size[0], &request->Size[1]);
        return 1;
    }
    if (!dlg->Printing) {
        dlg->LoadedCount++;
        if (!dlg->m_Progress || !dlg->m_Worker || !dlg->m_Worker->IsRunning() || dlg->m_Closing) return 0;
        PrintDecodeJob* job = dlg->PrepareJob(request->Name, request->Kind, request->Size);
        if (!job) return 0;
        dlg->m_Worker->Request(job);
        PumpUntilServed(dlg);
        // Closed meanwhile with the request unserved: the worker is stopped
        // (its stop event) before the job goes; a stopped worker no longer
        // touches the job.
        if (dlg->m_Worker && dlg->m_Worker->RequestPending()) dlg->EndLoadBatch();
        // Ownership moves to the caller. Result is zeroed so that deleting the job does not take
        // the image along.
        if (request->Out && job->Result) {
            *request->Out = job->Result;
            job->Result = 0;
        }
        delete job;
        return 1;
    }
    // Printing: the picture read ahead, else decoded here on the GUI thread.
    const int w = request->Size ? request->Size[0] : 0, h = request->Size ? request->Size[1] : 0;
    const DWORD t0 = GetTickCount();
    PrintDecodeJob* job = dlg->m_ReadAhead ? dlg->m_ReadAhead->Take(request->Name, w, h) : nullptr;
    // A job taken from the queue before its turn has no picture yet; it is dropped and decoded
    // below.
    if (job && !job->Done) {
        delete job;
        job = nullptr;
    }
    dlg->m_Figures.Pictures++;
    if (job) {
        dlg->m_Figures.ReadAhead++;
        dlg->m_Figures.WaitSeconds += (GetTickCount() - t0) / 1000.0;
    } else {
        job = dlg->PrepareJob(request->Name, request->Kind, request->Size);
        if (job) DecodePrintJob(job, nullptr);
        // Includes the time spent in Take, since t0 was read before it.
        dlg->m_Figures.GuiDecodeSeconds += (GetTickCount() - t0) / 1000.0;
    }
    if (!job || !job->Result) {
        // The page still prints with this frame empty; the dialog tells the user afterwards.
        PrintDlgNoteFailed(dlg, request->Name);
    } else if (request->Out) {
        *request->Out = job->Result;
        job->Result = 0;
    }
    delete job;
    dlg->QueueReadAhead(request->Name, w, h);
    return 1;
}
}  // namespace

int PreviewImageProvider(PrintImageRequest* request, void* context) {
    CPrintDlg* dlg = (CPrintDlg*)context;
    if (!request || !dlg || !request->Name || !request->Name[0] || (!request->Size && !request->Out)) return 0;
    ProviderScope scope(dlg);
    if (request->Out) *request->Out = 0;
    KROOBJ source = 0;
    if (!dlg->FindImageByPath(request->Name, &source)) return 0;
    if (request->Kind == KRO_PREVIEW_REQ_SIZE) {
        if (!request->Size) return 0;
        SizeOf(source, &request->Size[0], &request->Size[1]);
        return 1;
    }
    int32_t own[2];
    SizeOf(source, &own[0], &own[1]);
    // Kind 2 is passed whatever was asked, since raw files give no image for other kinds. The
    // requested box counts for kind 2 alone; other kinds get the picture's own size.
    PrintDecodeJob* job = dlg->PrepareJob(request->Name, 2, request->Kind == 2 && request->Size ? request->Size : own);
    if (!job) return 0;
    DecodePrintJob(job, nullptr);
    if (request->Out) {
        *request->Out = job->Result;
        job->Result = 0;
    }
    delete job;
    return 1;
}
