/*
 * Asks the driver, through the calls inherited from PDDI, whether print image matching can be
 * used, and keeps a private copy of a device mode. A driver call that fails counts as a no. The
 * kept device mode comes from the spooler or from the driver; replacing it frees the old one, so a
 * pointer from DevMode() lasts only until then.
 */
#include "PDDI_PIM.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// Item 70 of the driver: the colour-mode record.
constexpr int kItemColorMode = 70;
// Range 201 of the driver: the colour adjustment modes; 6 is print image matching.
constexpr int kRangeAdjustModes = 201;
constexpr uint16_t kAdjustPim = 6;

struct ColorModeRecord {
    int16_t value[4];
};

struct ListRecord {
    uint16_t count;
    uint16_t elementSize;
    void* elements;
};

size_t DevModeBytes(const DEVMODEA* dm) {
    // The driver's private bytes follow the public part: sizes of 156 and 500 give 656.
    return (size_t)dm->dmSize + dm->dmDriverExtra;
}

}  // namespace

PDDI_PIM::PDDI_PIM(const char* printerName) : PDDI(printerName), devMode_(nullptr) {}

PDDI_PIM::~PDDI_PIM() {
    free(devMode_);
}

PDDI_PIM::PDDI_PIM(const PDDI_PIM& other) : PDDI(other), devMode_(nullptr) {
    SetDevMode(other.devMode_);
}

PDDI_PIM& PDDI_PIM::operator=(const PDDI_PIM& other) {
    if (this == &other) return *this;
    PDDI::operator=(other);
    SetDevMode(other.devMode_);
    return *this;
}

// The old copy is freed before source is read, so source must not be devMode_ itself. A null
// source or a failed allocation leaves none.
void PDDI_PIM::SetDevMode(const DEVMODEA* source) {
    free(devMode_);
    devMode_ = nullptr;
    if (!source) return;
    size_t n = DevModeBytes(source);
    devMode_ = (DEVMODEA*)malloc(n);
    if (devMode_) memcpy(devMode_, source, n);
}

int PDDI_PIM::Is_AutoColor() {
    ColorModeRecord r = {};
    if (GetData(kItemColorMode, &r) != 0) return 0;
    return r.value[0] == 1 && r.value[3] == 2 ? 1 : 0;
}

int PDDI_PIM::Is_ExistPIM() {
    ListRecord list = {0, 0, nullptr};
    // Asked without a buffer, the driver gives the count and element size; the second call fills
    // the buffer made from them.
    if (GetRange(kRangeAdjustModes, &list) != 0) return 0;
    // The elements are read as 16-bit values: a smaller element is refused.
    if (list.count == 0 || list.elementSize < sizeof(uint16_t)) return 0;
    uint16_t count = list.count, size = list.elementSize;
    std::vector<uint8_t> buf((size_t)count * size);
    list.elements = buf.data();
    if (GetRange(kRangeAdjustModes, &list) != 0) return 0;
    if (list.count > count || list.elementSize != size) return 0;
    for (uint16_t i = 0; i < list.count; ++i) {
        uint16_t v;
        // Elements may be wider than 16 bits: with size 4, element 2 starts at byte 8 and its
        // first two bytes are compared.
        memcpy(&v, buf.data() + (size_t)i * size, sizeof v);
        if (v == kAdjustPim) return 1;
    }
    return 0;
}

int PDDI_PIM::Is_AvailablePIM() {
    int autoColor = Is_AutoColor();
    int exist = Is_ExistPIM();
    return autoColor == 1 && exist == 1 ? 1 : 0;
}

int PDDI_PIM::GetDefaultDevMode() {
    HANDLE printer = Printer();
    if (!printer) return 0;
    DWORD need = 0;
    GetPrinterA(printer, 2, nullptr, 0, &need);
    if (need < sizeof(PRINTER_INFO_2A)) return 0;
    std::vector<BYTE> buf(need);
    if (!GetPrinterA(printer, 2, buf.data(), need, &need)) return 0;
    const PRINTER_INFO_2A* info = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    if (!info->pDevMode) return 0;
    // info->pDevMode points into buf, which ends with this method, hence the copy.
    SetDevMode(info->pDevMode);
    return devMode_ ? 1 : 0;
}

int PDDI_PIM::GetDevMode() {
    free(devMode_);
    devMode_ = nullptr;
    int size = PDDI::GetDevMode(nullptr);
    if (size <= 0) return 0;
    // The driver must give at least a whole public part of a device mode.
    if ((size_t)size < offsetof(DEVMODEA, dmFields) + sizeof(DWORD)) return 0;
    devMode_ = (DEVMODEA*)calloc(1, (size_t)size);
    if (!devMode_) return 0;
    int rc = PDDI::GetDevMode(devMode_);
    // A device mode that claims more bytes than were allocated is dropped, since SetDevMode would
    // trust that claim and read past the block.
    if (rc == 0 || DevModeBytes(devMode_) > (size_t)size) {
        free(devMode_);
        devMode_ = nullptr;
        return 0;
    }
    return 1;
}
