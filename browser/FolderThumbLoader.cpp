#include "FolderThumbLoader.h"

#include "BrowserMessages.h"
#include "ImageObject.h"
#include "ThumbCacheIndex.h"
#include "ThumbCell.h"
#include "ThumbList.h"

#include <atomic>
#include <new>
#include <process.h>
#include <shlwapi.h>
#include <string.h>

// What the worker and the watcher share. Each thread holds its own reference,
// so a loader deleted while they finish leaves them nothing dangling.
struct CFolderThumbLoader::LoadJob {
    struct Item {
        std::string Source;   // the image file (the path the list knows)
        std::string Decode;   // the file to decode: the image or its cached thumbnail
        uint32_t    Flags;    // cell index | ENTRY_FROM_CACHE
    };

    std::vector<Item> Items;   // in list order
    int               DecodeSize = 120;
    HWND              Target = nullptr;
    std::atomic<int>  Busy{1};
    std::atomic<int>  Stopped{0};
    std::atomic<int>  Reporting{0};   // the watcher is handing WM_FOLDER_LOADED over
    HANDLE            StopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);   // manual reset
    HANDLE            RunEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);     // reset while paused
    HANDLE            Worker = nullptr;   // the watcher's own handle of the worker

    ~LoadJob() {
        if (StopEvent) CloseHandle(StopEvent);
        if (RunEvent) CloseHandle(RunEvent);
        if (Worker) CloseHandle(Worker);
    }
    bool Usable() const { return StopEvent && RunEvent; }
    // Waits while paused; false once the load is stopped.
    bool WaitRunning() const {
        if (Stopped) return false;
        HANDLE h[2] = {StopEvent, RunEvent};
        DWORD r = WaitForMultipleObjects(2, h, FALSE, INFINITE);
        return r == WAIT_OBJECT_0 + 1 && !Stopped;
    }
};

namespace {

using LoadJob = CFolderThumbLoader::LoadJob;

// Longest stretch of listing work between two answers to sent messages.
const LONGLONG kListingSliceMs = 4;

const char* const kSupportedExtensions[] = {".jpg", ".jpeg", ".k7r", ".tif", ".tiff"};

std::string Folded(const std::string& path) {
    std::string s = path;
    if (!s.empty()) CharLowerBuffA(&s[0], (DWORD)s.size());
    return s;
}

const char* Extension(const char* path) { return strrchr(path, '.'); }

bool HasExtension(const char* path, const char* ext) {
    const char* e = Extension(path);
    return e && _stricmp(e, ext) == 0;
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &w[0], n);
    w.resize((size_t)n - 1);
    return w;
}

// Releases an image object unless it was handed on.
class ImageGuard {
public:
    explicit ImageGuard(KROOBJ image) : m_Image(image) {}
    ~ImageGuard() { Kro0Release(m_Image); }
    ImageGuard(const ImageGuard&) = delete;
    ImageGuard& operator=(const ImageGuard&) = delete;
    KROOBJ Get() const { return m_Image; }
    KROOBJ Release() {
        KROOBJ i = m_Image;
        m_Image = 0;
        return i;
    }

private:
    KROOBJ m_Image;
};

// A raw file's thumbnail comes with the decode session that made it, and that
// session keeps the file's whole unpacked mosaic (48 MB for a 6000 x 4000
// picture). The list links a thumbnail to its item's own session and drops
// this one; dropped here, the worker frees that memory, not the GUI thread.
void DropDecodeSession(KROOBJ image) {
    RawDecodeSession* d = CImageObject::GetSessionData(image);
    if (!d || !d->Session) return;
    K7RSESSION session = d->Session;
    d->Session = 0;
    K7RSESSION named = 0;
    // The property goes with it, so that nothing takes the handle for a live one.
    if (CImageObject::GetRawSessionProperty(image, &named) && named == session) {
        PropertyRequest remove = {PROP_RAW_SESSION, nullptr, 0};
        KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&remove);
    }
    K7RDestroySession(session);
}

// The thread's reference to the job, handed over through the start parameter.
std::shared_ptr<LoadJob> TakeJob(void* param) {
    std::shared_ptr<LoadJob>* p = static_cast<std::shared_ptr<LoadJob>*>(param);
    std::shared_ptr<LoadJob> job = *p;
    delete p;
    return job;
}

unsigned __stdcall WorkerMain(void* param) {
    std::shared_ptr<LoadJob> job = TakeJob(param);
    for (const LoadJob::Item& item : job->Items) {
        if (!job->WaitRunning()) break;
        ImageGuard image(Kro0CreateObj(KRO_CLASS_IMAGE));
        if (!image.Get()) continue;
        int edge = HasExtension(item.Decode.c_str(), ".k7r") ? CFolderThumbLoader::RAW_DECODE_SIZE : job->DecodeSize;
        KroSize box = {edge, edge};
        std::wstring path = Widen(item.Decode);
        intptr_t rc;
        if (item.Flags & CFolderThumbLoader::ENTRY_FROM_CACHE) {
            rc = CImageObject::OpenThumbnailFromCache(image.Get(), &box, path.c_str());
            // The list finds a thumbnail's cell by the image's path: give it the source's.
            if (rc == 0) KroCall(image.Get(), KRO_IMAGE_SET_PATH, (intptr_t)Widen(item.Source).c_str());
        } else {
            rc = CImageObject::OpenThumbnail(image.Get(), &box, path.c_str());
        }
        if (rc != 0 || job->Stopped) continue;
        DropDecodeSession(image.Get());
        // The receiver owns a posted image; one that cannot be posted stays
        // ours to release (a null window would post to this thread itself).
        if (job->Target && PostMessageA(job->Target, WM_THUMBNAIL_READY, item.Flags & CFolderThumbLoader::ENTRY_CELL_MASK,
                         (LPARAM)image.Get()))
            image.Release();
    }
    return 0;
}

unsigned __stdcall WatcherMain(void* param) {
    std::shared_ptr<LoadJob> job = TakeJob(param);
    HANDLE h[2] = {job->StopEvent, job->Worker};
    DWORD r = WaitForMultipleObjects(2, h, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 + 1) {
        job->Reporting = 1;
        // The worker is done: a receiver of WM_FOLDER_LOADED finds the loader
        // idle (and may start the next load from its handler).
        job->Busy = 0;
        if (!job->Stopped) SendMessageA(job->Target, WM_FOLDER_LOADED, 0, 0);
    }
    job->Busy = 0;
    return 0;
}

HANDLE StartThread(unsigned(__stdcall* main)(void*), const std::shared_ptr<LoadJob>& job) {
    std::shared_ptr<LoadJob>* param = new std::shared_ptr<LoadJob>(job);
    HANDLE h = (HANDLE)_beginthreadex(nullptr, 0, main, param, 0, nullptr);
    if (!h) delete param;
    return h;
}

// Waits for a thread of ours in short slices, letting messages that other
// threads send to this one through (the watcher may be sending one).
void WaitForThread(HANDLE thread) {
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, 20, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

CFolderThumbLoader::CFolderThumbLoader(CThumbList* list, CThumbCacheIndex* cacheIndex)
    : m_List(list), m_CacheIndex(cacheIndex) {
    int mode = list ? list->GetViewMode() : 0;
    m_DecodeSize = mode == 3 ? 390 : mode == 2 ? 260 : 120;
}

CFolderThumbLoader::~CFolderThumbLoader() {
    Stop();
    ClearFiles();
}

void CFolderThumbLoader::DestroyLoader(CFolderThumbLoader* loader) {
    if (loader && loader->m_Listing) {
        loader->m_AbortListing = true;
        loader->m_DeleteAfterListing = true;
        return;
    }
    delete loader;
}

int CFolderThumbLoader::IsSupportedImageFile(const char* path) {
    if (!path) return 0;
    for (const char* ext : kSupportedExtensions)
        if (HasExtension(path, ext)) return 1;
    return 0;
}

int CFolderThumbLoader::IsBusy() const { return m_Job && m_Job->Busy ? 1 : 0; }

void CFolderThumbLoader::ClearFiles() {
    m_Files.clear();
    m_Queued.clear();
}

int CFolderThumbLoader::QueueFile(const char* path, int clearFirst) {
    if (m_Listing) return 0;   // Start is walking the queue
    if (clearFirst) ClearFiles();
    if (!path || !IsSupportedImageFile(path)) return 0;
    if (m_Queued.insert(Folded(path)).second) m_Files.push_back(path);
    return 1;
}

int CFolderThumbLoader::LoadFolder(const char* folder) {
    if (IsBusy() || m_Listing || !folder) return 0;
    ClearFiles();
    size_t n = strlen(folder);
    std::string pattern = folder;
    pattern += (n > 0 && folder[n - 1] == '\\') ? "*.*" : "\\*.*";
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern.c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || n >= MAX_PATH) continue;
        char joined[MAX_PATH];
        memcpy(joined, folder, n + 1);
        // A name that does not fit a path with the folder cannot be opened: it is left out.
        if (!PathAppendA(joined, fd.cFileName)) continue;
        QueueFile(joined, 0);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return Start();
}

int CFolderThumbLoader::Start() {
    if (m_Files.empty()) {
        if (m_List) SendMessageA(m_List->GetMainWindow(), WM_FOLDER_LOADED, 0, 0);
        return 0;
    }
    if (!m_List || m_Listing) return 0;
    EndLoad(false);
    HWND target = m_List->GetMainWindow();

    // Files the list shows already keep their cells (a file added while a
    // folder loads is queued again with the others, and listed once).
    std::unordered_set<std::string> listed;
    for (int i = 0; i < m_List->GetCellCount(); ++i) {
        CThumbCell* cell = m_List->GetCell(i);
        char path[MAX_PATH];
        if (cell && cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), path, sizeof path))
            listed.insert(Folded(path));
    }
    // Opening every file and making its cell takes a while on this thread:
    // messages that other threads send meanwhile are answered between files.
    // A few milliseconds between answers keep a waiting sender's delay near
    // one file's cost (the tick count is too coarse on Windows for that).
    m_Listing = true;
    m_AbortListing = false;
    LARGE_INTEGER frequency, answered, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&answered);
    const LONGLONG slice = frequency.QuadPart * kListingSliceMs / 1000;
    for (size_t i = 0; i < m_Files.size() && !m_AbortListing;) {
        QueryPerformanceCounter(&now);
        if (now.QuadPart - answered.QuadPart >= slice) {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            QueryPerformanceCounter(&answered);
            continue;
        }
        if (listed.count(Folded(m_Files[i]))) {
            ++i;
            continue;
        }
        bool added = false;
        KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
        try {
            if (image && CImageObject::OpenFull(image, Widen(m_Files[i]).c_str()) == 0) {
                KROOBJ item = image;
                image = 0;
                CThumbCell* cell = m_List->AddItem(-1, item, 0);   // the image passes to the list
                if (cell) {
                    cell->SetValue(0, (int)i);
                    cell->SetValue(1, 0);
                    added = true;
                }
            }
        } catch (const std::bad_alloc&) {
            // Out of memory: the files listed so far are loaded, the rest are left out.
            Kro0Release(image);
            m_Files.resize(i);
            break;
        }
        Kro0Release(image);
        if (added) {
            ++i;
        } else {
            m_Queued.erase(Folded(m_Files[i]));
            m_Files.erase(m_Files.begin() + (ptrdiff_t)i);
        }
    }
    m_Listing = false;
    if (m_DeleteAfterListing) {
        delete this;
        return 0;
    }
    if (m_AbortListing) {
        m_AbortListing = false;
        return 0;
    }
    SendMessageA(target, WM_ITEMS_ADDED, 0, 0);   // the receiver sorts the list
    return StartThreads(true);
}

int CFolderThumbLoader::StartThreads(bool announce) {
    std::shared_ptr<LoadJob> job = std::make_shared<LoadJob>();
    if (!job->Usable()) return 0;
    job->DecodeSize = m_DecodeSize;
    job->Target = m_List->GetMainWindow();

    // Decode order is list order: every cell not decoded yet, after the sort.
    std::vector<std::string> files;
    for (int i = 0; i < m_List->GetCellCount(); ++i) {
        CThumbCell* cell = m_List->GetCell(i);
        char path[MAX_PATH];
        if (!cell || cell->GetValue(0) == -1 || !cell->GetImage() ||
            !CImageObject::GetFilePath(cell->GetImage(), path, sizeof path))
            continue;
        files.push_back(path);
        if (cell->GetValue(1) != 0) continue;
        LoadJob::Item item;
        item.Source = path;
        item.Flags = (uint32_t)i & ENTRY_CELL_MASK;
        char cached[MAX_PATH] = "";
        if (m_CacheIndex && m_CacheIndex->Lookup(path, cached)) {
            item.Decode = cached;
            item.Flags |= ENTRY_FROM_CACHE;
        } else {
            item.Decode = path;
        }
        cell->SetValue(0, (int)job->Items.size());
        job->Items.push_back(std::move(item));
    }
    m_Files.swap(files);
    m_Queued.clear();
    for (const std::string& f : m_Files) m_Queued.insert(Folded(f));

    HANDLE worker = StartThread(WorkerMain, job);
    if (!worker) return 0;
    if (!DuplicateHandle(GetCurrentProcess(), worker, GetCurrentProcess(), &job->Worker, SYNCHRONIZE, FALSE, 0)) {
        job->Stopped = 1;
        SetEvent(job->StopEvent);
        WaitForThread(worker);
        CloseHandle(worker);
        PurgeThumbnails(job->Target);
        return 0;
    }
    m_Job = job;
    m_Worker = worker;
    if (announce) SendMessageA(job->Target, WM_LOAD_STARTED, 0, 0);
    m_Watcher = StartThread(WatcherMain, job);
    if (!m_Watcher) job->Busy = 0;   // nobody will report the end: the load is not busy
    return 1;
}

int CFolderThumbLoader::Stop() {
    if (m_Listing) m_AbortListing = true;
    EndLoad(true);
    return 1;
}

void CFolderThumbLoader::EndLoad(bool purgeFinished) {
    std::shared_ptr<LoadJob> job = m_Job;
    // Thumbnails of a load whose worker got through every file are still
    // good for the list when a new load follows at once.
    bool finished = m_Worker && WaitForSingleObject(m_Worker, 0) == WAIT_OBJECT_0;
    if (job) {
        job->Stopped = 1;
        SetEvent(job->StopEvent);
    }
    if (m_Watcher) {
        // Inside the watcher's own WM_FOLDER_LOADED it cannot end before we
        // return; it touches nothing of ours, so it is left to finish.
        if (!(job && job->Reporting && InSendMessage())) WaitForThread(m_Watcher);
        CloseHandle(m_Watcher);
        m_Watcher = nullptr;
    }
    if (m_Worker) {
        WaitForThread(m_Worker);
        CloseHandle(m_Worker);
        m_Worker = nullptr;
    }
    if (job) {
        job->Busy = 0;
        if (purgeFinished || !finished) PurgeThumbnails(job->Target);
    }
    m_Job.reset();
}

void CFolderThumbLoader::PurgeThumbnails(HWND target) {
    if (!target) return;
    MSG msg;
    while (PeekMessageA(&msg, target, WM_THUMBNAIL_READY, WM_THUMBNAIL_READY, PM_REMOVE | PM_NOYIELD))
        Kro0Release((KROOBJ)msg.lParam);
}

int CFolderThumbLoader::SuspendWorkers(int suspend) {
    if (!m_Job || !m_Worker || WaitForSingleObject(m_Worker, 0) != WAIT_TIMEOUT) return 0;
    // Cooperative: the worker finishes the file it is decoding and waits before the next.
    return (suspend ? ResetEvent(m_Job->RunEvent) : SetEvent(m_Job->RunEvent)) ? 1 : 0;
}

int CFolderThumbLoader::RedecodeLarge() {
    if (!m_List || m_Listing || m_DecodeSize == RAW_DECODE_SIZE) return 0;
    int mode = m_List->GetViewMode();
    if ((mode != 2 && mode != 3) || m_List->GetCellCount() == 0) return 0;
    EndLoad(false);
    for (int i = 0; i < m_List->GetCellCount(); ++i)
        if (CThumbCell* cell = m_List->GetCell(i)) cell->SetValue(1, 0);
    m_DecodeSize = RAW_DECODE_SIZE;
    return StartThreads(false);
}
