// The hourglass cursor for the length of a scope, the previous one back after.
#pragma once
#include <windows.h>

class WaitCursor {
public:
    WaitCursor() : m_Old(SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_Old); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_Old;
};
