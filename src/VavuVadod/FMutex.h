// Waitable-handle wrapper and the library's mutex with a time-limited lock.
#pragma once
#include <stdint.h>

class FSyncObject {
public:
    FSyncObject();
    virtual ~FSyncObject();          // closes the handle unless there is none
    virtual bool Wait(uint32_t milliseconds);   // true when the object was obtained

protected:
    void** m_Handle;                 // cell holding the handle, or -1 for none
};

class FMutex : public FSyncObject {
public:
    FMutex();                        // throws FExceptionSyncObject when no mutex can be made
    ~FMutex() override;

    // False on time-out, on a failed wait, or when this thread holds it already.
    bool Lock(uint32_t timeoutMs);
    bool Unlock();

private:
    uint8_t* m_Held;
};
