// The preview window's workers: taking a file, the load worker (a quick
// image sized to the view, then the full result), the render workers, their
// results, and waiting for them.
//
// A worker gets a job with everything it needs copied into it (paths, the
// open request, the settings, the region and output size, a retained source
// image, the window's working image, which the window gives back only after
// waiting for the worker) and touches nothing else of the window: it reads
// the job's cancel flag, writes the job's progress and posts its result with
// the job's generation. The window counts a generation per load and per
// render; a result of an older one is released and dropped.
//
// The full load of an ordinary file does all of its heavy work on the
// worker: the decode, the 16-bit working image (the image cache's tone
// table, which is only read) and the first, neutral rendering at the fitted
// size; the window then only hands the working image to the cache and
// borrows it back (no copy of its own). A large picture is shown developed
// at the fitted size before that, from a decode scaled down in the JPEG's
// own transform (a helper thread of the worker, beside the full decode): a
// fraction of the work, with the same neutral processing. Renders stay off
// until the full working image is in, so zooming, adjusting and saving
// always read the whole picture.
#include "PreviewWindow.h"

#include <new>
#include <string.h>
#include <stdio.h>

#include "BrowserFrame.h"
#include "FileUtils.h"
#include "ImageCache.h"
#include "ImageFileOps.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "K7RSDK.h"
#include "KroUI.h"
#include "PreviewMessages.h"
#include "PreviewWindowManager.h"
#include "RawDevelop.h"
#include "RenderLock.h"
#include "Resources.h"
#include "Settings.h"
#include "Viewpane.h"

namespace {

enum JobKind {
    JOB_SIZED_OPEN = 1,   // a decode fitted into the view's box
    JOB_FULL_OPEN,        // the whole ordinary image
    JOB_RAW_DEVELOP,      // a region of a raw image developed at an output size
    JOB_NORMAL_RENDER     // a region of an ordinary image processed from its working image
};

const UINT_PTR kProgressTimer = 1;
const UINT kProgressPeriod = 20;
const int kCancelledOpen = -30;
const int kStrDevelopFailed = 1020;
const int kStrRenderFailed = 1021;
// Mode 1 of the open request decodes every pixel at once with the request's
// progress and cancel (mode 3 leaves the pixels for their first use, with
// neither).
const int kDecodeAllMode = 1;
// Progress of an ordinary file's full load: the decode up to here, the
// working image up to kWorkProgressEnd, then the first rendering.
const int kDecodeProgressEnd = 60;
const int kWorkProgressEnd = 95;

// The result's lParam: bit 0 the failed (or cancelled-open) flag, the bits
// above it the generation of the request.
LPARAM MakeResultParam(int flag, uint32_t generation) {
    return (LPARAM)(((generation & 0x3FFFFFFu) << 1) | (flag ? 1u : 0u));
}
uint32_t ResultGeneration(LPARAM lParam) { return ((uint32_t)lParam >> 1) & 0x3FFFFFFu; }
int ResultFlag(LPARAM lParam) { return (int)(lParam & 1); }

}  // namespace

struct PreviewJob {
    int Kind;
    int Raw;
    HWND Window;
    UINT Message;
    uint32_t Generation;
    char Path[MAX_PATH];
    wchar_t PathW[MAX_PATH];
    ImageOpenRequest Request;
    KROOBJ Source;            // retained: the raw session's holder, the metadata of results
    AdjustSettings Settings;
    ProcessSettings Process;
    KroRect Region;           // in the image scaled to Output
    KroSize Output;           // the whole image at the requested zoom
    int32_t WorkWidth, WorkHeight;
    KROHBLK WorkImage;        // the window's, not freed while the job runs
    int32_t SetFullW, SetFullH;   // width and height properties of the result (0: leave)
    // An ordinary file's full load.
    const CImageCache* Cache;     // for its tone table; 0: no working image is made
    int FitFirst;                 // show a scaled decode developed at the fitted size first
    KroSize Fit;                  // the box of the scaled decode (covers the fitted size)
    KROHBLK Work;                 // the working image the worker made, the job's until taken
    KroRect WorkBounds;
    int Rendered;                 // the result is the neutral rendering of Process from Work
    int FitShown;                 // the window showed the scaled decode's rendering
    volatile LONG Cancel;
    volatile LONG Progress;
    HANDLE Thread;
};

namespace {

void JobProgress(int32_t value, void* user) {
    PreviewJob* job = (PreviewJob*)user;
    if (job) InterlockedExchange(&job->Progress, value < 0 ? 0 : value > 100 ? 100 : value);
}
int32_t JobCancel(void* user) {
    PreviewJob* job = (PreviewJob*)user;
    return job && job->Cancel ? 1 : 0;
}
uint8_t JobCancel8(void* user) { return JobCancel(user) ? 1 : 0; }
void JobOpenProgress(int32_t value, void* user) { JobProgress(value, user); }

// A new image of the region's size developed from the job's raw source.
KROOBJ DevelopRegion(PreviewJob* job, const DevelopProgress* progress) {
    KroSize regionSize = {job->Region.Right - job->Region.Left, job->Region.Bottom - job->Region.Top};
    if (regionSize.Width <= 0 || regionSize.Height <= 0 || job->Output.Width <= 0 || job->Output.Height <= 0)
        return 0;
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    if (!image) return 0;
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&regionSize);
    CImageObject::LinkSource(image, job->Source);
    KroCall(image, KRO_IMAGE_SET_SIZE, (intptr_t)&regionSize);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, 24);
    if (!CImageObject::DevelopRaw(image, &job->Settings, progress, &job->Region, job->Output)) {
        Kro0Release(image);
        return 0;
    }
    return image;
}

// The processing of an ordinary image's working image under the file's lock.
KROOBJ ProcessRegion(KROHBLK work, int32_t workW, int32_t workH, const char* path, KROOBJ source,
                     ProcessSettings settings, ProgressRange* progress, int32_t fullW, int32_t fullH) {
    if (!work || workW <= 0 || workH <= 0 || !path || !path[0]) return 0;
    CFileRenderLock lock;
    KROOBJ raster = lock.ProcessToOutputLocked(work, workW, workH, path, &settings, progress);
    lock.CloseHandles();
    if (!raster) return 0;
    KroRect b = {0, 0, 0, 0};
    KroCall(raster, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    KroSize size = {b.Right - b.Left, b.Bottom - b.Top};
    KROOBJ image = size.Width > 0 && size.Height > 0 ? Kro0CreateObj(KRO_CLASS_IMAGE) : 0;
    if (!image) {
        Kro0Release(raster);
        return 0;
    }
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    if (source) CImageObject::LinkSource(image, source);
    KroCall(image, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, 24);
    int ok = KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster) != 0;
    Kro0Release(raster);
    if (!ok) {
        Kro0Release(image);
        return 0;
    }
    if (fullW > 0 && fullH > 0) {
        CImageObject::SetWidth(image, fullW);
        CImageObject::SetHeight(image, fullH);
    }
    return image;
}

// The JPEG a raw file carries, opened fitted into the job's box through a
// temporary copy; the object keeps the raw file's path.
intptr_t OpenStoredJpeg(KROOBJ image, PreviewJob* job) {
    char folder[MAX_PATH], temp[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "~kr", 0, temp)) return -1;
    intptr_t r = -1;
    K7RSESSION session = K7RCreateSession(job->Path);
    if (session && K7RGetImageProperties(session) && K7RGetJpgFromImage(session, temp)) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, temp, -1, wide, MAX_PATH);
        wide[MAX_PATH - 1] = 0;
        r = CImageObject::Open(image, &job->Request, wide);
        if (r == 0) CImageObject::SetFilePath(image, job->Path);
    }
    if (session) K7RDestroySession(session);
    DeleteFileA(temp);
    return r;
}

// The picture at the fitted size from a decode scaled in the JPEG's own
// transform (the job's box; other formats are read whole and reduced),
// processed to the fitted size like the full load's first rendering,
// posted as the load's sized result. Nothing is posted when it fails or
// the load was cancelled: the full result follows in any case.
DWORD WINAPI FitFrameThread(void* param) {
    PreviewJob* job = (PreviewJob*)param;
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    ImageOpenRequest r = job->Request;
    r.Mode = IMAGE_OPEN_THUMBNAIL;
    r.BoxWidth = job->Fit.Width;
    r.BoxHeight = job->Fit.Height;
    r.From = r.To = 0;
    r.Progress = nullptr;   // the progress bar follows the full decode
    r.Cancel = JobCancel;
    r.User = job;
    KROOBJ result = 0;
    if (image && !job->Cancel && CImageObject::Open(image, &r, job->PathW) == 0) {
        KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
        KroRect b = {0, 0, 0, 0};
        KROHBLK work = layer && KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b) && !job->Cancel
                           ? job->Cache->MakeWorkImage(layer, nullptr)
                           : 0;
        if (work && !job->Cancel)
            result = ProcessRegion(work, b.Right - b.Left, b.Bottom - b.Top, job->Path, job->Source, job->Process,
                                   nullptr, job->SetFullW, job->SetFullH);
        if (work) kroHeapFree(0, work);
    }
    Kro0Release(image);
    if (!result) return 1;
    if (job->Cancel || !PostMessageA(job->Window, WM_SIZED_DECODE_DONE, (WPARAM)result,
                                     MakeResultParam(0, job->Generation)))
        Kro0Release(result);
    return 0;
}

// An ordinary file's full load: the whole decode, its working image and the
// neutral rendering of the job's region at its output size (the result;
// the decode itself when no working image can be made, as the window then
// shows it unadjustable). The scaled first frame is made beside it.
KROOBJ LoadOrdinary(PreviewJob* job, int* flag) {
    HANDLE helper = job->FitFirst ? CreateThread(nullptr, 0, FitFrameThread, job, 0, nullptr) : nullptr;
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    intptr_t r = image && !job->Cancel ? CImageObject::Open(image, &job->Request, job->PathW) : -1;
    KROOBJ layer = image && r == 0 ? (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1) : 0;
    if (!layer) {
        Kro0Release(image);
        image = 0;
        *flag = r == kCancelledOpen ? 1 : 0;
    } else if (job->Cache && !job->Cancel) {
        KroRect b = {0, 0, 0, 0};
        DevelopProgress progress = {kDecodeProgressEnd, kWorkProgressEnd, JobProgress, JobCancel, job};
        KROHBLK work = KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b) ? job->Cache->MakeWorkImage(layer, &progress) : 0;
        if (work) {
            job->Work = work;
            job->WorkBounds = b;
            KROOBJ shown = job->Cancel ? 0
                                       : ProcessRegion(work, b.Right - b.Left, b.Bottom - b.Top, job->Path, job->Source,
                                                       job->Process, nullptr, job->SetFullW, job->SetFullH);
            if (shown) {
                Kro0Release(image);
                image = shown;
                job->Rendered = 1;
            }
        }
    }
    // The first frame is posted before the full result or not at all.
    if (helper) {
        WaitForSingleObject(helper, INFINITE);
        CloseHandle(helper);
    }
    JobProgress(100, job);
    return image;
}

DWORD WINAPI PreviewJobThread(void* param) {
    PreviewJob* job = (PreviewJob*)param;
    KROOBJ result = 0;
    int flag = 0;
    switch (job->Kind) {
    case JOB_SIZED_OPEN:
    case JOB_FULL_OPEN: {
        if (job->Kind == JOB_FULL_OPEN && !job->Raw) {
            result = LoadOrdinary(job, &flag);
            break;
        }
        KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
        intptr_t r = -1;
        // A raw file's quick image is the picture the camera stored in it: a
        // JPEG decode, quicker than a develop, and there even when the
        // mosaic cannot be read. Without one the plug-in develops it.
        if (image && job->Kind == JOB_SIZED_OPEN && job->Raw) r = OpenStoredJpeg(image, job);
        if (image && r != 0 && !job->Cancel) r = CImageObject::Open(image, &job->Request, job->PathW);
        if (image && r == 0 && KroCall(image, KRO_IMAGE_GET_LAYER_COUNT) > 0) {
            result = image;
        } else {
            Kro0Release(image);
            flag = r == kCancelledOpen ? 1 : 0;
        }
        break;
    }
    case JOB_RAW_DEVELOP: {
        DevelopProgress progress = {0, 100, JobProgress, JobCancel, job};
        result = DevelopRegion(job, &progress);
        if (!result) flag = 1;
        else if (job->SetFullW > 0) {
            CImageObject::SetWidth(result, job->SetFullW);
            CImageObject::SetHeight(result, job->SetFullH);
        }
        break;
    }
    case JOB_NORMAL_RENDER: {
        ProgressRange range = {0, 100, job, JobProgress, JobCancel8};
        result = ProcessRegion(job->WorkImage, job->WorkWidth, job->WorkHeight, job->Path, job->Source,
                               job->Process, &range, job->SetFullW, job->SetFullH);
        if (!result) flag = 1;
        break;
    }
    default:
        break;
    }
    // A cancelled job posts nothing: whoever cancelled it waits for it and
    // has moved on.
    if (job->Cancel) {
        Kro0Release(result);
        return 1;
    }
    if (!PostMessageA(job->Window, job->Message, (WPARAM)result, MakeResultParam(flag, job->Generation)))
        Kro0Release(result);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Jobs

PreviewJob* CPreviewWindow::NewJob(int kind) {
    PreviewJob* job = new (std::nothrow) PreviewJob();
    if (!job) return nullptr;
    memset(job, 0, sizeof *job);
    job->Kind = kind;
    job->Raw = m_Raw;
    job->Window = m_hWnd;
    lstrcpynA(job->Path, m_Path, MAX_PATH);
    MultiByteToWideChar(CP_ACP, 0, m_Path, -1, job->PathW, MAX_PATH);
    job->PathW[MAX_PATH - 1] = 0;
    return job;
}

void CPreviewWindow::StartJob(PreviewJob* job, PreviewJob** slot) {
    if (!job) return;
    DWORD id = 0;
    job->Thread = CreateThread(nullptr, 0, PreviewJobThread, job, 0, &id);
    if (!job->Thread) {
        Kro0Release(job->Source);
        delete job;
        return;
    }
    *slot = job;
    if (slot == &m_RenderJob) m_RenderThread = job->Thread;
}

// Waits for the job's thread (in short slices, taking this window's queued
// results off meanwhile), then frees the job.
void CPreviewWindow::FinishJob(PreviewJob** slot, int cancel) {
    PreviewJob* job = *slot;
    if (!job) return;
    if (cancel) {
        InterlockedExchange(&job->Cancel, 1);
        if (job->Source && job->Kind == JOB_RAW_DEVELOP) CImageObject::CancelWaitingDevelop(job->Source);
    }
    // A full load's first frame comes as a sized result.
    const UINT first = job->FitFirst ? WM_SIZED_DECODE_DONE : job->Message;
    while (WaitForSingleObject(job->Thread, 2) == WAIT_TIMEOUT) {
        if (cancel) DropQueuedResults(job->Message, job->Message);
        if (cancel && first != job->Message) DropQueuedResults(first, first);
    }
    if (cancel) DropQueuedResults(job->Message, job->Message);
    if (cancel && first != job->Message) DropQueuedResults(first, first);
    CloseHandle(job->Thread);
    Kro0Release(job->Source);
    if (job->Work) kroHeapFree(0, job->Work);   // made, never taken
    if (slot == &m_RenderJob) m_RenderThread = nullptr;
    *slot = nullptr;
    delete job;
}

void CPreviewWindow::DropQueuedResults(UINT first, UINT last) {
    if (!m_hWnd) return;
    MSG msg;
    while (PeekMessageA(&msg, m_hWnd, first, last, PM_REMOVE)) {
        if (msg.message == WM_RENDER_DONE || msg.message == WM_FULL_DECODE_DONE || msg.message == WM_SIZED_DECODE_DONE) {
            Kro0Release((KROOBJ)msg.wParam);
            ++m_StaleResults;
        }
    }
}

void CPreviewWindow::WaitForWorkers() { StopWorkers(0); }

void CPreviewWindow::StopWorkers(int keepBar) {
    FinishRelease();
    if (m_LoadJob) FinishJob(&m_LoadJob, 1);
    if (m_RenderJob) FinishJob(&m_RenderJob, 1);
    DropQueuedResults(WM_RENDER_DONE, WM_SIZED_DECODE_DONE);
    if (m_ProgressTimer && m_hWnd) KillTimer(m_hWnd, kProgressTimer);
    if (m_ProgressTimer && !keepBar) {
        // What the stopped job (or a render shown before its timer's last
        // tick) left on the bar goes.
        InterlockedExchange(&m_ProgressPos, 0);
        SetProgressBarPos(0);
    }
    m_ProgressTimer = 0;
}

HANDLE CPreviewWindow::GetLoadThread() const { return m_LoadJob ? m_LoadJob->Thread : nullptr; }

namespace {

DWORD WINAPI ReleaseImageThread(void* param) {
    Kro0Release((KROOBJ)(uintptr_t)param);
    return 0;
}

}  // namespace

void CPreviewWindow::RetireImage(KROOBJ image) {
    if (!image) return;
    FinishRelease();
    // A raw develop's result holds the raw SDK's session with the file's
    // data: letting it go frees tens of megabytes, about 10 ms the window
    // thread need not wait for. Nothing else holds the image any more.
    if (m_Raw) {
        m_ReleaseThread = CreateThread(nullptr, 0, ReleaseImageThread, (void*)(uintptr_t)image, 0, nullptr);
        if (m_ReleaseThread) return;
    }
    Kro0Release(image);
}

void CPreviewWindow::FinishRelease() {
    if (!m_ReleaseThread) return;
    WaitForSingleObject(m_ReleaseThread, INFINITE);
    CloseHandle(m_ReleaseThread);
    m_ReleaseThread = nullptr;
}

// ---------------------------------------------------------------------------
// Taking a file

int CPreviewWindow::IsImageUsable(KROOBJ image) const {
    if (!image) return 0;
    if (m_FullWidth <= 99 || m_FullHeight <= 99) return 0;
    return m_Raw || m_WorkImage ? 1 : 0;
}

void CPreviewWindow::ReleaseImages() {
    Kro0Release(m_DisplayedImage);
    m_DisplayedImage = 0;
    Kro0Release(m_CleanImage);
    m_CleanImage = 0;
    Kro0Release(m_SourceImage);
    m_SourceImage = 0;
}

void CPreviewWindow::FreeWorkImage() {
    // Borrowed from the image cache, which frees it once nobody uses it.
    if (m_WorkImage) CImageCache::ReturnWorkImage(m_WorkImage);
    m_WorkImage = 0;
    m_WorkWidth = m_WorkHeight = 0;
}

namespace {

// The file's data read from its header alone, with the pixels of the main
// window's thumbnail of it (already decoded, smaller than the picture)
// instead of a decode of the whole file: the quick image is there at once.
// 1, 0 when the listed image holds no such thumbnail (nothing read), -1
// when the file cannot be opened.
int OpenWithListedPixels(KROOBJ source, KROOBJ listed, const wchar_t* path) {
    KroSize thumb = {0, 0};
    KroCall(listed, KRO_IMAGE_GET_INFO, (intptr_t)&thumb);
    if (thumb.Width <= 0 || thumb.Height <= 0) return 0;
    ImageOpenRequest request;
    memset(&request, 0, sizeof request);
    request.Size = sizeof request;
    request.Reserved2 = 512;
    request.SourceKind = 2;
    request.Mode = IMAGE_OPEN_FULL;   // the header only: the pixels wait for their first use
    request.Reserved8 = 1;
    if (CImageObject::Open(source, &request, path) != 0) return -1;
    // Nothing decodes the whole file behind the window's back.
    Kro0SetImageLayerPending(source, 0);
    int32_t w = 0, h = 0;
    CImageObject::GetWidth(source, &w, 0);
    CImageObject::GetHeight(source, &h, 0);
    // A listed image as large as the picture is its information only, its
    // pixels not decoded yet.
    if (thumb.Width >= w && thumb.Height >= h) return 0;
    KROOBJ layer = (KROOBJ)KroCall(listed, KRO_IMAGE_GET_LAYER, 1);
    KroRect b = {0, 0, 0, 0};
    if (!layer || !KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b) || b.Right - b.Left != thumb.Width ||
        b.Bottom - b.Top != thumb.Height)
        return 0;
    KROOBJ pixels = Kro0CopyObject(layer);
    const int ok = pixels && KroCall(source, KRO_IMAGE_SET_LAYER, 1, (intptr_t)pixels) != 0;
    Kro0Release(pixels);
    if (!ok) return 0;
    KroCall(source, KRO_IMAGE_SET_INFO, (intptr_t)&thumb);
    KroCall(source, KRO_IMAGE_SET_BIT_DEPTH, KroCall(layer, KRO_RASTER_GET_BIT_DEPTH));
    return 1;
}

}  // namespace

int CPreviewWindow::SetImage(KROOBJ image, int listIndex) {
    if (!image) return 0;
    m_ListIndex = listIndex;
    if (m_MainWindow) {
        int count = m_MainWindow->GetItemCount();
        m_ListCount = count > 0 ? count : 1;
    }
    char path[MAX_PATH] = "";
    if (!CImageObject::GetFilePath(image, path, sizeof path) || !path[0]) return 0;
    const int raw = CImageObject::IsRaw(image) ? 1 : 0;

    // Another file: nothing of the old one stays, not even in the view.
    WaitForWorkers();
    KROOBJ source = 0;
    if (raw) {
        source = Kro0Retain(image);
    } else {
        // An ordinary file gets an object of its own, a small decode that
        // carries the file's data (or its header with the main window's
        // thumbnail of it); its pixels come with the load.
        source = Kro0CreateObj(KRO_CLASS_IMAGE);
        ImageOpenRequest request;
        memset(&request, 0, sizeof request);
        request.Size = sizeof request;
        request.Reserved2 = 512;
        request.SourceKind = 2;
        request.Mode = IMAGE_OPEN_THUMBNAIL;
        request.BoxWidth = 100;
        request.BoxHeight = 100;
        request.Reserved8 = 1;
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
        wide[MAX_PATH - 1] = 0;
        const int listed = m_MainWindow && listIndex >= 0 && m_MainWindow->GetItemImage(listIndex) == image;
        const int fromList = source && listed ? OpenWithListedPixels(source, image, wide) : 0;
        if (!source || fromList < 0 || (fromList == 0 && CImageObject::Open(source, &request, wide) != 0)) {
            Kro0Release(source);
            lstrcpynA(m_Path, path, MAX_PATH);
            ShowOpenFailure();
            return 0;
        }
    }
    if (m_InCache && m_MainWindow && m_MainWindow->GetImageCache())
        m_MainWindow->GetImageCache()->RemoveUser(m_CachePath, this);
    m_InCache = 0;
    FreeWorkImage();
    if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
    ReleaseImages();
    m_SourceImage = source;
    lstrcpynA(m_Path, path, MAX_PATH);
    m_Raw = raw;
    m_Rotation = 0;
    m_PendingRotation = 0;
    m_ViewReady = 0;
    m_RenderAllowed = 0;

    int32_t w = 0, h = 0;
    CImageObject::GetWidth(source, &w, raw);
    CImageObject::GetHeight(source, &h, raw);
    if (!raw && m_Manager && m_Manager->CountWindowsOfPath(m_Path) > 1 && m_MainWindow && m_MainWindow->GetImageCache()) {
        KroRect bounds = {0, 0, 0, 0};
        int32_t pending = 0;
        if (m_MainWindow->GetImageCache()->GetWorkImage(m_Path, &bounds, &pending)) {
            w = bounds.Right - bounds.Left;
            h = bounds.Bottom - bounds.Top;
        }
    }
    m_FullWidth = w > 0 ? w : 0;
    m_FullHeight = h > 0 ? h : 0;

    if (raw) {
        m_FullLoad = 0;
        m_AdjustMode = ReadRawAdjustMode();
    } else {
        // Room for the 16-bit working image (6 bytes a pixel), counted in 64 bits.
        const uint64_t bytes = (uint64_t)(uint32_t)m_FullWidth * (uint32_t)m_FullHeight * 6u;
        m_FullLoad = 0;
        if (bytes > 0 && bytes < (uint64_t)0x7FFFFFFF) {
            void* room = VirtualAlloc(nullptr, (SIZE_T)bytes, MEM_RESERVE, PAGE_NOACCESS);
            if (room) {
                VirtualFree(room, 0, MEM_RELEASE);
                m_FullLoad = 1;
            }
        }
        m_AdjustMode = ReadNormalAdjustMode();
    }
    if (m_AdjustMode < ADJUST_AS_SHOT || m_AdjustMode > ADJUST_CUSTOM) m_AdjustMode = ADJUST_AS_SHOT;
    UpdateTitleAndInfo();
    m_TitleCached = 0;
    return 1;
}

int CPreviewWindow::AdoptImage(KROOBJ image, int listIndex) {
    m_ListIndex = listIndex;
    if (m_MainWindow) {
        int count = m_MainWindow->GetItemCount();
        m_ListCount = count > 0 ? count : 1;
    }
    if (!image || !CImageObject::IsRaw(image)) return 0;
    char path[MAX_PATH] = "";
    if (!CImageObject::GetFilePath(image, path, sizeof path) || !path[0]) return 0;
    Kro0Retain(image);
    Kro0Release(m_SourceImage);
    m_SourceImage = image;
    lstrcpynA(m_Path, path, MAX_PATH);
    m_Raw = 1;
    int32_t w = 0, h = 0;
    if (CImageObject::GetWidth(image, &w, 1) && CImageObject::GetHeight(image, &h, 1) && w > 0 && h > 0) {
        m_FullWidth = w;
        m_FullHeight = h;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Loading

void CPreviewWindow::ResetProgressBar() {
    InterlockedExchange(&m_ProgressPos, 0);
    if (!m_ProgressBar) return;
    KroScrollInfo info = {sizeof info, KRO_SIF_ALL, 0, 101, 0, 0, 0, 0};
    KroCall(m_ProgressBar, KRO_SCROLL_SET_INFO, (intptr_t)&info);
    m_ProgressShown = 0;
}

void CPreviewWindow::SetProgressBarPos(int position) {
    if (!m_ProgressBar || position == m_ProgressShown) return;
    KroCall(m_ProgressBar, KRO_SCROLL_SET_POS, position);
    m_ProgressShown = position;
}

void CPreviewWindow::OnProgressTimer() {
    PreviewJob* job = m_LoadJob ? m_LoadJob : m_RenderJob;
    if (job) InterlockedExchange(&m_ProgressPos, job->Progress);
    SetProgressBarPos(m_ProgressPos);
    // A render shown before this tick: the bar is back at 0 and the timer ends.
    if (!job && m_hWnd) {
        KillTimer(m_hWnd, kProgressTimer);
        m_ProgressTimer = 0;
    }
}

void CPreviewWindow::ClearLoadState() {
    InterlockedExchange(&m_ProgressPos, 0);
    ResetProgressBar();
    if (m_ProgressTimer && m_hWnd) KillTimer(m_hWnd, kProgressTimer);
    m_ProgressTimer = 0;
    m_Loading = 0;
}

SIZE CPreviewWindow::FitSizeOf(int width, int height) {
    SIZE full = {width, height};
    return GetFitSize(full);
}

int CPreviewWindow::StartLoad() {
    WaitForWorkers();
    if (!m_Path[0] || !FileExists(m_Path)) {
        ShowOpenFailure();
        return 1;
    }
    m_Loading = 1;
    m_ViewReady = 0;
    m_RawAutoKnown = 0;
    m_LoadRenderKnown = 0;
    // Nothing renders until this file's full result is in: a render asked for
    // meanwhile would draw what the view still holds.
    m_RenderAllowed = 0;
    ++m_LoadGeneration;
    EnableControl("Btn_ZoomIn", 0);
    EnableControl("Btn_ZoomOut", 0);
    EnableControl("Btn_SaveFile", 0);
    if (m_View) {
        KroViewScrollInfo empty = {sizeof empty, KRO_VIEW_SIF_RANGE | KRO_VIEW_SIF_POS, 0, 0, 0, 0};
        KroCall(m_View, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&empty);
        KroCall(m_View, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_VERT, (intptr_t)&empty);
    }
    if (m_FullLoad) ResetProgressBar();
    SIZE fitted = ResetZoomForLoad();

    const int kind = !m_FullLoad ? JOB_SIZED_OPEN : m_Raw ? JOB_RAW_DEVELOP : JOB_FULL_OPEN;
    PreviewJob* job = NewJob(kind);
    if (!job) return 1;
    job->Generation = m_LoadGeneration;
    job->Message = kind == JOB_SIZED_OPEN ? WM_SIZED_DECODE_DONE : WM_FULL_DECODE_DONE;
    ImageOpenRequest& r = job->Request;
    r.Size = sizeof r;
    r.Reserved2 = m_Raw ? 512 : 2048;
    r.SourceKind = 2;
    r.Mode = kind == JOB_SIZED_OPEN ? IMAGE_OPEN_THUMBNAIL : IMAGE_OPEN_FULL;
    r.Reserved8 = 1;
    if (kind == JOB_SIZED_OPEN) {
        r.BoxWidth = fitted.cx > 0 ? fitted.cx : 1;
        r.BoxHeight = fitted.cy > 0 ? fitted.cy : 1;
    } else {
        r.From = 0;
        r.To = 100;
        r.Progress = JobOpenProgress;
        r.Cancel = JobCancel;
        r.User = job;
    }
    if (kind == JOB_FULL_OPEN) {
        // The whole load runs on the worker (LoadOrdinary): the decode with
        // progress and cancel, the working image and the first rendering,
        // neutral, over the region at the fitted size.
        r.Mode = kDecodeAllMode;
        r.To = kDecodeProgressEnd;
        CImageCache* cache = m_MainWindow ? m_MainWindow->GetImageCache() : nullptr;
        job->Cache = cache && cache->IsLutValid() ? cache : nullptr;
        job->Source = Kro0Retain(m_SourceImage);
        job->SetFullW = m_FullWidth;
        job->SetFullH = m_FullHeight;
        BuildProcessSettings(MakeNeutralAdjustSettings(), 0, m_Region, m_DisplaySize, &job->Process);
        // The JPEG's transform decodes at n/8 of the picture: the smallest n
        // that covers the fitted size, asked for at the size it gives, so the
        // decode needs no reduction of its own and the processing scales it
        // to the fitted size as it scales the whole picture. Worth it from
        // half the size down.
        const int64_t fullW = m_FullWidth, fullH = m_FullHeight;
        int n = 1;
        while (n < 8 && ((fullW * n + 7) / 8 < fitted.cx || (fullH * n + 7) / 8 < fitted.cy)) ++n;
        job->Fit = {(int32_t)((fullW * n + 7) / 8), (int32_t)((fullH * n + 7) / 8)};
        job->FitFirst = job->Cache && fitted.cx > 0 && fitted.cy > 0 && n <= 4;
    }
    if (kind == JOB_RAW_DEVELOP) {
        job->Source = Kro0Retain(m_SourceImage);
        GetAdjustSettings(m_AdjustMode, &job->Settings);
        job->Region = {0, 0, (int32_t)fitted.cx, (int32_t)fitted.cy};
        job->Output = {(int32_t)fitted.cx, (int32_t)fitted.cy};
    }
    // An ordinary file shows its small decode at once while the full one loads.
    if (!m_Raw && !m_DisplayedImage && m_SourceImage && m_View) {
        KroCall(m_View, KRO_VIEW_SET_IMAGE, (intptr_t)m_SourceImage);
        KroCall(m_View, KRO_VIEW_SET_FIT, 1);
        KroCall(m_View, KRO_VIEW_REDRAW);
        ++m_ShownResults;
    }
    StartJob(job, &m_LoadJob);
    if (m_FullLoad && m_hWnd) {
        SetTimer(m_hWnd, kProgressTimer, kProgressPeriod, nullptr);
        m_ProgressTimer = 1;
    }
    UpdateControls();
    return 1;
}

void CPreviewWindow::OnSizedDecodeDone(KROOBJ image, LPARAM lParam) {
    if (ResultGeneration(lParam) != (m_LoadGeneration & 0x3FFFFFFu) || !m_LoadJob) {
        Kro0Release(image);
        ++m_StaleResults;
        return;
    }
    if (m_LoadJob->Kind == JOB_FULL_OPEN) {
        // The full load's first frame: the developed picture at the fitted
        // size while the full working image is still being made. The load
        // goes on; renders stay off until its result is in.
        if (!image) return;
        if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
        Kro0Release(m_DisplayedImage);
        m_DisplayedImage = image;
        SetViewImage(image, 1);
        m_LoadJob->FitShown = 1;
        ++m_ShownResults;
        return;
    }
    FinishJob(&m_LoadJob, 0);
    if (!image) {
        ClearLoadState();
        if (!ResultFlag(lParam)) ShowOpenFailure();
        return;
    }
    if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(m_DisplayedImage);
    m_DisplayedImage = image;
    SetViewImage(image, 1);
    CImageCache* cache = m_MainWindow ? m_MainWindow->GetImageCache() : nullptr;
    // A raw file's entry holds no working image: it joins with the raw object.
    if (cache && !m_InCache && cache->AddUser(m_Path, m_Raw ? m_SourceImage : image, this)) {
        m_InCache = 1;
        lstrcpynA(m_CachePath, m_Path, MAX_PATH);
    }
    ++m_ShownResults;
    UpdateControls();
    ClearLoadState();
    m_FullLoad = 1;
    if (m_Raw) {
        StartLoad();
    } else {
        // Too large for a working image: shown as it is, not adjustable.
        m_ViewReady = 1;
        EnableAdjustControls(0);
    }
}

void CPreviewWindow::OnFullDecodeDone(KROOBJ image, LPARAM lParam) {
    if (ResultGeneration(lParam) != (m_LoadGeneration & 0x3FFFFFFu) || !m_LoadJob) {
        Kro0Release(image);
        ++m_StaleResults;
        return;
    }
    if (m_Raw && image && m_LoadJob->Kind == JOB_RAW_DEVELOP) {
        m_LoadSettings = m_LoadJob->Settings;
        SetRect(&m_LoadRegion, m_LoadJob->Region.Left, m_LoadJob->Region.Top, m_LoadJob->Region.Right,
                m_LoadJob->Region.Bottom);
        m_LoadOutput.cx = m_LoadJob->Output.Width;
        m_LoadOutput.cy = m_LoadJob->Output.Height;
        m_LoadRotation = 0;
        m_LoadRenderKnown = 1;
    }
    // What the worker made for an ordinary file: the working image (taken
    // over here) and whether the result is its neutral rendering.
    KROHBLK made = 0;
    KroRect madeBounds = {0, 0, 0, 0};
    int rendered = 0;
    RECT renderedRegion = {0, 0, 0, 0};
    SIZE renderedOutput = {0, 0};
    if (!m_Raw && m_LoadJob->Kind == JOB_FULL_OPEN) {
        made = m_LoadJob->Work;
        madeBounds = m_LoadJob->WorkBounds;
        m_LoadJob->Work = 0;
        rendered = image && made && m_LoadJob->Rendered;
        SetRect(&renderedRegion, m_LoadJob->Process.OutLeft, m_LoadJob->Process.OutTop, m_LoadJob->Process.OutRight,
                m_LoadJob->Process.OutBottom);
        renderedOutput.cx = m_LoadJob->Process.ScaledRight;
        renderedOutput.cy = m_LoadJob->Process.ScaledBottom;
    }
    FinishJob(&m_LoadJob, 0);
    ClearLoadState();
    if (!image && made) kroHeapFree(0, made);
    if (!image) {
        if (ResultFlag(lParam) && !m_Raw) return;   // a cancelled open ends quietly
        if (m_Raw && m_DisplayedImage) {
            // The quick image stays; the window says that the develop failed.
            m_ViewReady = 1;
            EnableAdjustControls(0);
            SetStatusText(GetResString(kStrDevelopFailed));
            return;
        }
        ShowOpenFailure();
        return;
    }

    CImageCache* cache = m_MainWindow ? m_MainWindow->GetImageCache() : nullptr;
    if (!m_Raw) {
        FreeWorkImage();
        if (cache) {
            if (m_InCache) cache->RemoveUser(m_CachePath, this);
            m_InCache = 0;
            // The cache keeps the worker's working image (or the one another
            // window of the file made first) and lends it to the window.
            const int joined = made ? cache->AddUserWithWorkImage(m_Path, made, madeBounds, this)
                                    : cache->AddUser(m_Path, image, this);
            if (joined) {
                m_InCache = 1;
                lstrcpynA(m_CachePath, m_Path, MAX_PATH);
                KroRect bounds = {0, 0, 0, 0};
                int32_t pending = 0;
                m_WorkImage = cache->BorrowWorkImage(m_Path, &bounds, &pending);
                if (m_WorkImage) {
                    m_WorkWidth = bounds.Right - bounds.Left;
                    m_WorkHeight = bounds.Bottom - bounds.Top;
                    m_Rotation = ((pending % 360) + 360) % 360;
                    const bool turned = m_Rotation == 90 || m_Rotation == 270;
                    m_FullWidth = turned ? m_WorkHeight : m_WorkWidth;
                    m_FullHeight = turned ? m_WorkWidth : m_WorkHeight;
                }
            }
        }
    } else if (cache && !m_InCache && cache->AddUser(m_Path, m_SourceImage, this)) {
        m_InCache = 1;
        lstrcpynA(m_CachePath, m_Path, MAX_PATH);
    }

    if (IsImageUsable(image) && !m_Raw && rendered && m_WorkImage == made && m_Rotation == 0) {
        // The worker's neutral rendering from this very working image is the first rendering.
        m_LoadSettings = MakeNeutralAdjustSettings();
        m_LoadRegion = renderedRegion;
        m_LoadOutput = renderedOutput;
        m_LoadRotation = 0;
        m_LoadRenderKnown = 1;
    } else if (IsImageUsable(image) && !m_Raw) {
        // The decode becomes the first rendering: neutral, at the display size.
        AdjustSettings neutral = MakeNeutralAdjustSettings();
        ProcessSettings s;
        BuildProcessSettings(neutral, m_Rotation, m_Region, m_DisplaySize, &s);
        KROOBJ shown = ProcessRegion(m_WorkImage, m_WorkWidth, m_WorkHeight, m_Path, m_SourceImage, s, nullptr,
                                     m_FullWidth, m_FullHeight);
        if (shown) {
            Kro0Release(image);
            image = shown;
            m_LoadSettings = neutral;
            m_LoadRegion = m_Region;
            m_LoadOutput = m_DisplaySize;
            m_LoadRotation = m_Rotation;
            m_LoadRenderKnown = 1;
        }
    }
    m_RenderAllowed = 1;
    if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(m_DisplayedImage);
    m_DisplayedImage = image;
    SetViewImage(image, m_Raw ? 0 : 1);
    ++m_ShownResults;
    m_ViewReady = 1;
    if (!IsImageUsable(image)) {
        EnableAdjustControls(0);
        UpdateControls();
        return;
    }
    EnableAdjustControls(1);
    OnPanelImageLoaded();
    UpdateControls();
    ZoomAfterFullLoad();
}

// ---------------------------------------------------------------------------
// Rendering

void CPreviewWindow::BuildProcessSettings(const AdjustSettings& b, int rotation, const RECT& region, SIZE output,
                                          ProcessSettings* s) const {
    memset(s, 0, sizeof *s);
    s->Exposure = b.Exposure;
    s->Blackness = b.Blackness;
    s->Contrast = b.Contrast;
    s->Highlight = b.Highlight;
    s->Sharpness = b.Sharpness;
    s->Saturation = b.Saturation;
    s->GainR = b.ColorAdjustR;
    s->GainG = b.ColorAdjustG;
    s->GainB = b.ColorAdjustB;
    s->FillLight = 0;
    s->OutLeft = region.left;
    s->OutTop = region.top;
    s->OutRight = region.right;
    s->OutBottom = region.bottom;
    s->Rotation = ((-rotation) % 360 + 360) % 360;
    s->ScaledLeft = 0;
    s->ScaledTop = 0;
    s->ScaledRight = output.cx;
    s->ScaledBottom = output.cy;
    s->ColorSpace = 2;
    s->OutputBits = 24;
}

void CPreviewWindow::FillRenderSettings(PreviewJob* job) {
    GetAdjustSettings(m_AdjustMode, &job->Settings);
    job->Settings.Rotation = m_Raw ? 0 : m_Rotation;
    job->Region = {m_RequestedRegion.left, m_RequestedRegion.top, m_RequestedRegion.right, m_RequestedRegion.bottom};
    job->Output = {(int32_t)m_OutputSize.cx, (int32_t)m_OutputSize.cy};
    job->Source = Kro0Retain(m_SourceImage);
    if (!m_Raw) {
        job->WorkImage = m_WorkImage;
        job->WorkWidth = m_WorkWidth;
        job->WorkHeight = m_WorkHeight;
        job->SetFullW = m_FullWidth;
        job->SetFullH = m_FullHeight;
        BuildProcessSettings(job->Settings, m_Rotation, m_RequestedRegion, m_OutputSize, &job->Process);
    }
}

int CPreviewWindow::LoadResultIsCurrent() const {
    if (!m_LoadRenderKnown || m_PendingRotation || m_RenderJob) return 0;
    if (!EqualRect(&m_LoadRegion, &m_RequestedRegion) || m_LoadOutput.cx != m_OutputSize.cx ||
        m_LoadOutput.cy != m_OutputSize.cy || m_LoadRotation != (m_Raw ? 0 : m_Rotation))
        return 0;
    AdjustSettings now;
    if (!GetAdjustSettings(m_AdjustMode, &now)) return 0;
    // Exactly the same values and choices: within a tolerance is not enough
    // for the same pixels.
    const AdjustSettings& was = m_LoadSettings;
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i)
        if (GetAdjustValue(now, i) != GetAdjustValue(was, i)) return 0;
    return now.Mode == was.Mode && now.ChangeMask == was.ChangeMask && now.ColorSpace == was.ColorSpace &&
           now.HighPrecision == was.HighPrecision && now.WhiteBalance == was.WhiteBalance;
}

HANDLE CPreviewWindow::StartRerender(int) {
    if (!m_RenderAllowed || !m_hWnd || m_Destroying) return nullptr;
    if (m_RenderJob) {
        // Running, or ended with its result still queued (a render job always
        // posts unless whoever cancelled it cleared the slot): the next render
        // starts once that result is shown, so a quick run of changes is at
        // most one frame behind and the last one always renders.
        m_RerenderPending = 1;
        return nullptr;
    }
    m_RerenderPending = 0;
    // The bar is the new render's to move (and back at 0 when none starts).
    StopWorkers(1);
    HANDLE started = StartRenderJob();
    if (!started) {
        InterlockedExchange(&m_ProgressPos, 0);
        SetProgressBarPos(0);
    }
    return started;
}

HANDLE CPreviewWindow::StartRenderJob() {
    if (!IsImageUsable(m_DisplayedImage)) return nullptr;
    // What is about to render may no longer be what the file holds (a
    // slider moved): the save buttons follow before the render starts.
    UpdateSettingsEqual();
    if (m_OutputSize.cx <= 0 || m_OutputSize.cy <= 0 || m_RequestedRegion.right <= m_RequestedRegion.left ||
        m_RequestedRegion.bottom <= m_RequestedRegion.top)
        return nullptr;
    PreviewJob* job = NewJob(m_Raw ? JOB_RAW_DEVELOP : JOB_NORMAL_RENDER);
    if (!job) return nullptr;
    job->Message = WM_RENDER_DONE;
    job->Generation = ++m_RenderGeneration;
    FillRenderSettings(job);
    StartJob(job, &m_RenderJob);
    if (m_RenderJob) {
        SetTimer(m_hWnd, kProgressTimer, kProgressPeriod, nullptr);
        m_ProgressTimer = 1;
    }
    return m_RenderThread;
}

void CPreviewWindow::OnRenderDone(KROOBJ image, LPARAM lParam) {
    if (ResultGeneration(lParam) != (m_RenderGeneration & 0x3FFFFFFu) || !m_RenderJob) {
        Kro0Release(image);
        ++m_StaleResults;
        return;
    }
    FinishJob(&m_RenderJob, 0);
    // The bar goes back to 0 at the progress timer's next tick, after the
    // picture is on the screen, unless the next render's progress comes first.
    InterlockedExchange(&m_ProgressPos, 0);
    if (!m_ProgressTimer) SetProgressBarPos(0);
    if (!image) {
        // The picture shown stays; the window says what went wrong.
        if (m_DisplayedImage) SetStatusText(GetResString(kStrRenderFailed));
        else ShowOpenFailure();
        return;
    }
    // The new picture takes the old one's place in the view (which keeps its
    // bitmap for it) when SetViewImage sets it; the old one goes after that.
    KROOBJ old = m_DisplayedImage;
    m_DisplayedImage = image;
    SetViewImage(image, 0);
    RetireImage(old);
    ++m_ShownResults;
    m_PendingRotation = 0;
    AfterRenderShown(1);
    OnPanelRenderShown();
    RECT client;
    GetClientRect(m_hWnd, &client);
    OnClientSize(client.right, client.bottom, 0);
}

KROOBJ CPreviewWindow::RenderRegionNow(const RECT& region, SIZE output) {
    if (!IsImageUsable(m_DisplayedImage) || output.cx <= 0 || output.cy <= 0) return 0;
    if (m_Raw) {
        PreviewJob job;
        memset(&job, 0, sizeof job);
        job.Source = m_SourceImage;
        GetAdjustSettings(m_AdjustMode, &job.Settings);
        job.Region = {region.left, region.top, region.right, region.bottom};
        job.Output = {(int32_t)output.cx, (int32_t)output.cy};
        DevelopProgress progress = {0, 100, nullptr, nullptr, nullptr};
        return DevelopRegion(&job, &progress);
    }
    AdjustSettings block;
    GetAdjustSettings(m_AdjustMode, &block);
    ProcessSettings s;
    BuildProcessSettings(block, m_Rotation, region, output, &s);
    return ProcessRegion(m_WorkImage, m_WorkWidth, m_WorkHeight, m_Path, m_SourceImage, s, nullptr, m_FullWidth,
                         m_FullHeight);
}

void CPreviewWindow::ReplaceDisplayedImage(KROOBJ image) {
    if (!image) return;
    KROOBJ old = m_DisplayedImage;
    m_DisplayedImage = image;
    SetViewImage(image, 0);
    RetireImage(old);
    ++m_ShownResults;
}

// ---------------------------------------------------------------------------
// Rotation

void CPreviewWindow::RotateAndRender(int angle, int) {
    m_PendingRotation += angle;
    WaitForWorkers();
    EnableControl("Btn_ZoomIn", 0);
    EnableControl("Btn_ZoomOut", 0);
    if (!IsImageUsable(m_DisplayedImage) || !m_RenderAllowed) return;
    if (m_View) {
        KroViewScrollInfo empty = {sizeof empty, KRO_VIEW_SIF_RANGE | KRO_VIEW_SIF_POS, 0, 0, 0, 0};
        KroCall(m_View, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&empty);
        KroCall(m_View, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_VERT, (intptr_t)&empty);
    }
    // The rotated full size: a raw file from its stored rotation, an
    // ordinary one from the window's rotation.
    if (m_Raw) {
        int32_t w = 0, h = 0;
        if (CImageObject::GetWidth(m_SourceImage, &w, 1) && CImageObject::GetHeight(m_SourceImage, &h, 1) && w > 0 &&
            h > 0) {
            m_FullWidth = w;
            m_FullHeight = h;
        }
    } else if (m_WorkImage) {
        const bool turned = m_Rotation == 90 || m_Rotation == 270;
        m_FullWidth = turned ? m_WorkHeight : m_WorkWidth;
        m_FullHeight = turned ? m_WorkWidth : m_WorkHeight;
    }
    SIZE rotated = {m_FullWidth, m_FullHeight};
    int b = m_ZoomNum, c = m_ZoomDen;
    if (m_FitIn) {
        SIZE fitted = GetFitSize(rotated);
        // The fit ratio as the fitted width over the full width (less the
        // pixel the fitted size adds).
        b = fitted.cx > 1 ? (int)fitted.cx - 1 : 1;
        c = m_FullWidth > 0 ? m_FullWidth : 1;
        if ((int64_t)m_FullHeight * b / c > fitted.cy) {
            b = fitted.cy > 1 ? (int)fitted.cy - 1 : 1;
            c = m_FullHeight > 0 ? m_FullHeight : 1;
        }
    }
    if (c <= 0) c = 1;
    RECT region = {0, 0, 0, 0};
    ComputeRotatedView(&region, rotated, b, c, angle);
    m_ZoomNum = b;
    m_ZoomDen = c;
    m_ZoomRatio = (double)b / c;
    m_RequestedRegion = region;
    m_OutputSize.cx = (LONG)((int64_t)rotated.cx * b / c);
    m_OutputSize.cy = (LONG)((int64_t)rotated.cy * b / c);
    if (m_OutputSize.cx < 1) m_OutputSize.cx = 1;
    if (m_OutputSize.cy < 1) m_OutputSize.cy = 1;
    m_DisplaySize = m_OutputSize;
    m_RerenderPending = 0;
    PreviewJob* job = NewJob(m_Raw ? JOB_RAW_DEVELOP : JOB_NORMAL_RENDER);
    if (!job) return;
    job->Message = WM_RENDER_DONE;
    job->Generation = ++m_RenderGeneration;
    FillRenderSettings(job);
    job->SetFullW = m_FullWidth;
    job->SetFullH = m_FullHeight;
    StartJob(job, &m_RenderJob);
    if (m_RenderJob) {
        SetTimer(m_hWnd, kProgressTimer, kProgressPeriod, nullptr);
        m_ProgressTimer = 1;
    }
}

int CPreviewWindow::RotateData(int angle, int notify) {
    if (!m_SourceImage || !m_Path[0]) return 0;
    if (m_Raw) {
        // The browser turns the file's stored rotation, its cell and the
        // cache; the source object is the cell's, so it turns with it.
        int index = m_MainWindow ? m_MainWindow->FindItemByPath(m_Path) : -1;
        if (index >= 0) return m_MainWindow->RotateItem(index, angle, notify);
        return CImageObject::RotateOrientation(m_SourceImage, -angle, notify);
    }
    KROOBJ turned = RotateImageObject(m_SourceImage, angle, 0);
    if (!turned) return 0;
    Kro0Release(m_SourceImage);
    m_SourceImage = turned;
    return 1;
}
