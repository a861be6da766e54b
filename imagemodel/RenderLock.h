// The per-file lock: raw development and the processing of an ordinary
// picture's working image into output are serialised, across threads and
// processes, by an auto-reset event named after the file's path with every
// "\" turned into "/". Whoever sets the event again hands the file on.
//
// A thread waiting for the lock polls every 5 ms and never times out, but it
// can always be stopped: by its own cancel event, or by the cancel function
// of the caller's progress record, which is asked at every step. While it
// waits it also handles messages sent to its windows by other threads, so a
// GUI thread that develops never deadlocks against a worker whose progress
// report sends a message to one of its windows.
#pragma once
#include "AdjustSettings.h"
#include "VavuVadod.h"

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <string>

// The lock's name for a path: every "\" turned into "/". False (and an empty
// name) for a null or empty path or one that does not fit.
bool MakeFileLockName(const char* path, char* name, size_t size);

// Creates the two events of a per-file lock when they are not there yet: the
// cancel event (unnamed, auto-reset, not signalled) and the lock event
// (auto-reset, created signalled, named after the path, so that every
// process and object working on the file shares it). False when the lock
// event cannot be had; the cancel event is then closed again.
bool CreateFileLockEvents(const char* path, HANDLE* lockEvent, HANDLE* cancelEvent);

// Asked between the 5 ms steps of a wait; true stops the wait.
typedef bool (*FileLockStopFn)(void* user);

enum FileLockResult {
    FILE_LOCK_FAILED    = -1,   // the wait itself failed (a closed handle)
    FILE_LOCK_CANCELLED = 0,    // the cancel event or the stop function ended it
    FILE_LOCK_TAKEN     = 1     // the caller holds the lock (ReleaseFileLock, or GiveFileLock after TakeFileLock)
};

// Resets the cancel event, then waits for the lock. A set cancel event wins
// over a free lock, and a cancelled wait does not take the lock.
FileLockResult WaitForFileLock(HANDLE lockEvent, HANDLE cancelEvent, FileLockStopFn stop, void* user);

// Sets the lock event again.
void ReleaseFileLock(HANDLE lockEvent);

// WaitForFileLock for the lock of path, kept in a list of the locks this
// thread holds: a thread that asks again for a lock it holds (a develop
// started from a message handled inside another develop's progress report)
// would wait for itself for ever, so it gets FILE_LOCK_FAILED at once.
// GiveFileLock releases and drops the lock from the list.
FileLockResult TakeFileLock(const char* path, HANDLE lockEvent, HANDLE cancelEvent, FileLockStopFn stop, void* user);
void GiveFileLock(const char* path, HANDLE lockEvent);
// True when this thread holds the lock of path.
bool HoldsFileLock(const char* path);

// Stop functions for the two progress records.
bool DevelopProgressStop(void* developProgress);   // a const DevelopProgress* or null
bool ProgressRangeStop(void* progressRange);       // a ProgressRange* or null

// Serialises the processing of an ordinary picture's working image with
// every other processing and development of the same file.
class CFileRenderLock {
public:
    CFileRenderLock();
    ~CFileRenderLock();
    CFileRenderLock(const CFileRenderLock&) = delete;
    CFileRenderLock& operator=(const CFileRenderLock&) = delete;

    // Waits for the file's lock, runs ProcessImageToOutput with the working
    // image and the records, and sets the lock again. The raster (release
    // it), or null when the events cannot be made, the wait is cancelled or
    // the processing fails. The events are made on first use and again when
    // the lock is asked for another file.
    KROOBJ ProcessToOutputLocked(KROHBLK workImage, int32_t width, int32_t height, const char* path,
                                 ProcessSettings* settings, ProgressRange* progress);

    // Stops a wait of ProcessToOutputLocked (from any thread); a call that
    // already holds the lock runs on, and the next call starts afresh.
    void Cancel();

    void CloseHandles();

    HANDLE LockEvent() const { return m_LockEvent; }
    HANDLE CancelEvent() const { return m_CancelEvent; }

private:
    HANDLE m_CancelEvent;
    HANDLE m_LockEvent;
    std::string m_Name;   // the lock the events belong to
};
