// PDDI_PIM: a PDDI that tells whether the printer does print image matching
// and keeps a device-mode buffer of its own.
#pragma once
#include "PDDI.h"

class COLORWELL_API PDDI_PIM : public PDDI {
public:
    explicit PDDI_PIM(const char* printerName);
    ~PDDI_PIM();
    PDDI_PIM(const PDDI_PIM& other);
    PDDI_PIM& operator=(const PDDI_PIM& other);

    int Is_AutoColor();
    int Is_ExistPIM();
    int Is_AvailablePIM();
    int GetDefaultDevMode();
    int GetDevMode();
    // The kept device mode, null when none.
    const DEVMODEA* DevMode() const { return devMode_; }

private:
    void SetDevMode(const DEVMODEA* source);

    DEVMODEA* devMode_;
};
