/*
 * Serialises work on one file through a named auto-reset event: a successful wait takes the lock,
 * and setting the event passes it on. TakeFileLock adds a process-wide list of thread and name
 * pairs, which lets it refuse a thread that already holds the lock. CFileRenderLock wraps the same
 * steps around ProcessImageToOutput and keeps its events between calls. A lock obtained with
 * TakeFileLock must go back through GiveFileLock on the same thread, or its list entry remains.
 */
#include "RenderLock.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

const DWORD kWaitStepMs = 5;

// The locks held in this process: thread and lock name.
struct HeldLocks {
    std::mutex Lock;
    std::vector<std::pair<DWORD, std::string>> Entries;

    bool Holds(const std::string& name) {
        std::lock_guard<std::mutex> g(Lock);
        return std::find(Entries.begin(), Entries.end(), std::make_pair(GetCurrentThreadId(), name)) != Entries.end();
    }
    void Add(const std::string& name) {
        std::lock_guard<std::mutex> g(Lock);
        Entries.emplace_back(GetCurrentThreadId(), name);
    }
    void Remove(const std::string& name) {
        std::lock_guard<std::mutex> g(Lock);
        auto it = std::find(Entries.begin(), Entries.end(), std::make_pair(GetCurrentThreadId(), name));
        if (it != Entries.end()) Entries.erase(it);
    }
};

HeldLocks& Held() {
    static HeldLocks* held = new HeldLocks();   // lives as long as the process
    return *held;
}

}  // namespace

bool MakeFileLockName(const char* path, char* name, size_t size) {
    if (!name || size == 0) return false;
    name[0] = 0;
    if (!path || !path[0]) return false;
    const size_t n = strlen(path);
    // Equality is refused too, since the terminating zero needs a place.
    if (n >= size || n >= MAX_PATH) return false;
    // Windows reserves the backslash in object names for namespace prefixes. "C:\a\b" becomes
    // "C:/a/b".
    for (size_t i = 0; i < n; ++i) name[i] = path[i] == '\\' ? '/' : path[i];
    name[n] = 0;
    return true;
}

bool CreateFileLockEvents(const char* path, HANDLE* lockEvent, HANDLE* cancelEvent) {
    if (!lockEvent || !cancelEvent) return false;
    if (!*cancelEvent) *cancelEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!*lockEvent) {
        char name[MAX_PATH];
        // The signalled start counts only for whoever creates the event. Opening an existing one
        // leaves its state alone, so a held lock stays held.
        if (MakeFileLockName(path, name, sizeof name)) *lockEvent = CreateEventA(nullptr, FALSE, TRUE, name);
    }
    if (*lockEvent && *cancelEvent) return true;
    if (*cancelEvent) CloseHandle(*cancelEvent);
    *cancelEvent = nullptr;
    return false;
}

FileLockResult WaitForFileLock(HANDLE lockEvent, HANDLE cancelEvent, FileLockStopFn stop, void* user) {
    if (!lockEvent || !cancelEvent) return FILE_LOCK_FAILED;
    // Drops a cancel that was set before this wait began.
    ResetEvent(cancelEvent);
    // The cancel event first: when both are set, the wait ends without
    // taking the lock from whoever comes next.
    HANDLE handles[2] = {cancelEvent, lockEvent};
    for (;;) {
        // Messages sent from other threads (a worker's progress report to one
        // of this thread's windows) are handled at every step, so that their
        // senders can go on and release the lock. Posted messages stay queued.
        MSG msg;
        // Peeking delivers the pending sent messages, although none is removed from the queue.
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD r = MsgWaitForMultipleObjectsEx(2, handles, kWaitStepMs, QS_SENDMESSAGE, 0);
        // The event resets itself as it ends the wait, so only one waiter gets the lock.
        if (r == WAIT_OBJECT_0 + 1) return FILE_LOCK_TAKEN;
        if (r == WAIT_OBJECT_0) return FILE_LOCK_CANCELLED;
        if (r != WAIT_TIMEOUT && r != WAIT_OBJECT_0 + 2) return FILE_LOCK_FAILED;
        // Reached after a timeout or a message, so a lock that is free at once is taken without
        // asking.
        if (stop && stop(user)) return FILE_LOCK_CANCELLED;
    }
}

void ReleaseFileLock(HANDLE lockEvent) {
    if (lockEvent) SetEvent(lockEvent);
}

bool HoldsFileLock(const char* path) {
    char name[MAX_PATH];
    return MakeFileLockName(path, name, sizeof name) && Held().Holds(name);
}

FileLockResult TakeFileLock(const char* path, HANDLE lockEvent, HANDLE cancelEvent, FileLockStopFn stop, void* user) {
    char name[MAX_PATH];
    if (!MakeFileLockName(path, name, sizeof name) || Held().Holds(name)) return FILE_LOCK_FAILED;
    FileLockResult r = WaitForFileLock(lockEvent, cancelEvent, stop, user);
    if (r == FILE_LOCK_TAKEN) Held().Add(name);
    return r;
}

void GiveFileLock(const char* path, HANDLE lockEvent) {
    char name[MAX_PATH];
    // The entry goes before the event is set, so the list no longer names this thread when the
    // next waiter proceeds.
    if (MakeFileLockName(path, name, sizeof name)) Held().Remove(name);
    ReleaseFileLock(lockEvent);
}

bool DevelopProgressStop(void* developProgress) {
    return IsDevelopCancelled(static_cast<const DevelopProgress*>(developProgress));
}

bool ProgressRangeStop(void* progressRange) {
    const ProgressRange* p = static_cast<const ProgressRange*>(progressRange);
    return p && p->Cancel && p->Cancel(p->User) != 0;
}

// ---------------------------------------------------------------------------
// CFileRenderLock

CFileRenderLock::CFileRenderLock() : m_CancelEvent(nullptr), m_LockEvent(nullptr) {}

CFileRenderLock::~CFileRenderLock() { CloseHandles(); }

void CFileRenderLock::CloseHandles() {
    if (m_LockEvent) CloseHandle(m_LockEvent);
    if (m_CancelEvent) CloseHandle(m_CancelEvent);
    m_LockEvent = nullptr;
    m_CancelEvent = nullptr;
    m_Name.clear();
}

void CFileRenderLock::Cancel() {
    if (HANDLE e = m_CancelEvent) SetEvent(e);
}

KROOBJ CFileRenderLock::ProcessToOutputLocked(KROHBLK workImage, int32_t width, int32_t height, const char* path,
                                              ProcessSettings* settings, ProgressRange* progress) {
    char name[MAX_PATH];
    if (!MakeFileLockName(path, name, sizeof name)) return 0;
    // Only the lock event depends on the path; the unnamed cancel event is kept for the new file.
    if (m_LockEvent && m_Name != name) {
        // The lock of another file: this call needs that file's own event.
        CloseHandle(m_LockEvent);
        m_LockEvent = nullptr;
    }
    if (!CreateFileLockEvents(path, &m_LockEvent, &m_CancelEvent)) return 0;
    m_Name = name;
    if (TakeFileLock(path, m_LockEvent, m_CancelEvent, ProgressRangeStop, progress) != FILE_LOCK_TAKEN) return 0;
    // A null raster also passes through the release below, so failed processing does not keep the
    // file locked.
    KROOBJ raster = ProcessImageToOutput(workImage, width, height, settings, progress);
    GiveFileLock(path, m_LockEvent);
    return raster;
}
