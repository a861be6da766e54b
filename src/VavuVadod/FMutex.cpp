/*
 * Wraps a Windows mutex in a lock that refuses re-entry. Windows lets the owning thread acquire
 * its mutex again, so a flag, touched only while the mutex is held, tells a first hold from a
 * repeated one.
 */
#include <windows.h>
#include "FMutex.h"
#include "FException.h"

static void* const kNoHandle = (void*)(intptr_t)-1;

FSyncObject::FSyncObject() : m_Handle(new void*(kNoHandle)) {}

FSyncObject::~FSyncObject() {
    if (*m_Handle != kNoHandle && *m_Handle)
        CloseHandle((HANDLE)*m_Handle);
    delete m_Handle;
}

bool FSyncObject::Wait(uint32_t milliseconds) {
    if (*m_Handle == kNoHandle)
        return false;
    DWORD r = WaitForSingleObject((HANDLE)*m_Handle, milliseconds);
    // A failed wait is not an acquisition.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

FMutex::FMutex() : m_Held(nullptr) {
    HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
    // The handle cell still holds -1 here, so the base destructor closes nothing.
    if (!h)
        throw FExceptionSyncObject("Can't create handle for FMutex");
    *m_Handle = h;
    m_Held = new uint8_t(0);
}

FMutex::~FMutex() { delete m_Held; }

bool FMutex::Lock(uint32_t timeoutMs) {
    if (!Wait(timeoutMs))
        return false;
    if (*m_Held) {
        // Obtained again by the thread that holds it: give the extra hold back.
        ReleaseMutex((HANDLE)*m_Handle);
        return false;
    }
    *m_Held = 1;
    return true;
}

// The flag is cleared before the release; afterwards another thread may already have set it.
bool FMutex::Unlock() {
    *m_Held = 0;
    return ReleaseMutex((HANDLE)*m_Handle) != 0;
}
