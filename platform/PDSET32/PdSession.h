// One driver session: an open printer with the session's device mode and
// colour mode.
#pragma once
#include "PDSET32.h"

#include <vector>

// Copying is off because the destructor closes printer_, and a second copy would close it again.
class CPdSession {
public:
    CPdSession() = default;
    ~CPdSession();
    CPdSession(const CPdSession&) = delete;
    CPdSession& operator=(const CPdSession&) = delete;

    int Open(const char* printer, const char* port, int mode, const DEVMODEA* devMode);
    int GetDriverInfo(tag_PDDM_DriverInfo* info) const;
    int GetCommandLevel(int escape) const;
    int GetData(int item, void* record) const;
    int SetData(int item, const void* record);
    int GetRange(int item, void* range) const;
    int GetDevMode(DEVMODEA* devMode) const;
    int UpdateDevMode();
    HDC CreateDC() const;
    HDC ResetDC(HDC dc) const;

private:
    // Usable once Open has sized devMode_. The cast drops const so that const methods can use it
    // too.
    DEVMODEA* Mode() const { return (DEVMODEA*)devMode_.data(); }

    HANDLE printer_ = nullptr;
    char name_[260] = {};
    char port_[260] = {};
    bool colorDevice_ = false;
    // Kept as bytes because a driver's device mode can run past the end of DEVMODEA.
    std::vector<uint8_t> devMode_;
    PDDM_ColorMode color_ = {};
};
