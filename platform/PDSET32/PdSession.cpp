/*
 * Talks to the Windows spooler for one printer and keeps a device mode and a colour mode between
 * calls. Open has to succeed first: it gets the printer handle, fills the device mode and derives
 * the colour mode from it. SetData changes the colour mode alone. UpdateDevMode then carries the
 * colour choice into the device mode through the driver, and contexts created or reset afterwards
 * use the result; without that call they keep the earlier setting.
 */
#include "PdSession.h"

#include <string.h>

namespace {

// Cuts text longer than size - 1 bytes and terminates the result; a null source gives an empty
// string. size must be at least 1.
void CopyText(char* dst, const char* src, size_t size) {
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

CPdSession::~CPdSession() {
    if (printer_) ClosePrinter(printer_);
}

int CPdSession::Open(const char* printer, const char* port, int mode, const DEVMODEA* devMode) {
    if (!printer || !port || (mode != PDDM_OPEN_DEFAULT && mode != PDDM_OPEN_MERGE)) return PDDM_ERR_PARAM;
    if (mode == PDDM_OPEN_MERGE && !devMode) return PDDM_ERR_PARAM;
    CopyText(name_, printer, sizeof name_);
    CopyText(port_, port, sizeof port_);
    if (!OpenPrinterA(name_, &printer_, nullptr)) { printer_ = nullptr; return PDDM_ERR_PRINTER; }
    // With no flags this returns the bytes needed, which include the driver's private data behind
    // the public structure, so the size has to be asked for.
    LONG size = DocumentPropertiesA(nullptr, printer_, name_, nullptr, nullptr, 0);
    if (size < (LONG)sizeof(DEVMODEA) - 64) return PDDM_ERR_PRINTER;
    devMode_.assign((size_t)size, 0);
    DWORD flags = DM_OUT_BUFFER | (mode == PDDM_OPEN_MERGE ? DM_IN_BUFFER : 0);
    if (DocumentPropertiesA(nullptr, printer_, name_, Mode(), (DEVMODEA*)devMode, flags) != IDOK)
        return PDDM_ERR_PRINTER;
    colorDevice_ = DeviceCapabilitiesA(name_, port_, DC_COLORDEVICE, nullptr, Mode()) == 1;
    // dmColor counts only when DM_COLOR is set in dmFields; without it a colour printer is taken
    // as printing colour.
    bool color = colorDevice_ && (!(Mode()->dmFields & DM_COLOR) || Mode()->dmColor == DMCOLOR_COLOR);
    color_.color = color ? 1 : 0;
    color_.bitsPerPixel = color ? 24 : 8;
    color_.icmMethod = (Mode()->dmFields & DM_ICMMETHOD) ? (int16_t)Mode()->dmICMMethod : 0;
    color_.adjust = color ? PDDM_ADJUST_AUTO : PDDM_ADJUST_MANUAL;
    return PDDM_OK;
}

int CPdSession::GetDriverInfo(tag_PDDM_DriverInfo* info) const {
    if (!info || info->size != sizeof(tag_PDDM_DriverInfo)) return PDDM_ERR_PARAM;
    DWORD need = 0;
    // The first call only asks for the size. The strings d points to lie inside buf, so they are
    // copied out before it is freed.
    GetPrinterDriverA(printer_, nullptr, 2, nullptr, 0, &need);
    if (need == 0) return PDDM_ERR_PRINTER;
    std::vector<uint8_t> buf(need);
    if (!GetPrinterDriverA(printer_, nullptr, 2, buf.data(), need, &need)) return PDDM_ERR_PRINTER;
    const DRIVER_INFO_2A* d = (const DRIVER_INFO_2A*)buf.data();
    CopyText(info->driverName, d->pName, sizeof info->driverName);
    CopyText(info->printerName, name_, sizeof info->printerName);
    CopyText(info->portName, port_, sizeof info->portName);
    info->driverVersion = d->cVersion;
    info->colorDevice = colorDevice_ ? 1 : 0;
    return PDDM_OK;
}

int CPdSession::GetCommandLevel(int escape) const {
    // An information context is enough for a query, and it is deleted before returning.
    HDC ic = CreateICA(nullptr, name_, nullptr, Mode());
    if (!ic) return 0;
    int query = escape;
    int supported = ExtEscape(ic, QUERYESCSUPPORT, sizeof query, (LPCSTR)&query, 0, nullptr) > 0 ? 1 : 0;
    ::DeleteDC(ic);
    return supported;
}

int CPdSession::GetData(int item, void* record) const {
    if (!record) return PDDM_ERR_PARAM;
    if (item != PDDM_ITEM_COLORMODE) return PDDM_ERR_ITEM;
    memcpy(record, &color_, sizeof color_);
    return PDDM_OK;
}

int CPdSession::SetData(int item, const void* record) {
    if (!record) return PDDM_ERR_PARAM;
    if (item != PDDM_ITEM_COLORMODE) return PDDM_ERR_ITEM;
    // Checked in a local copy, so a refused record leaves color_ unchanged.
    PDDM_ColorMode c;
    memcpy(&c, record, sizeof c);
    if (c.color != 0 && c.color != 1) return PDDM_ERR_PARAM;
    if (c.color == 1 && !colorDevice_) return PDDM_ERR_PARAM;
    if (c.adjust != PDDM_ADJUST_MANUAL && c.adjust != PDDM_ADJUST_AUTO && c.adjust != PDDM_ADJUST_PIM)
        return PDDM_ERR_PARAM;
    // The caller's depth is overwritten to keep it in step with color.
    c.bitsPerPixel = c.color ? 24 : 8;
    color_ = c;
    return PDDM_OK;
}

int CPdSession::GetRange(int item, void* range) const {
    if (!range) return PDDM_ERR_PARAM;
    if (item != PDDM_RANGE_ADJUSTMODES) return PDDM_ERR_ITEM;
    uint16_t modes[3] = {PDDM_ADJUST_MANUAL, PDDM_ADJUST_AUTO, PDDM_ADJUST_PIM};
    // A monochrome printer offers just the first entry, manual.
    uint16_t n = colorDevice_ ? 3 : 1;
    PDDM_List* list = (PDDM_List*)range;
    if (!list->elements) {
        list->count = n;
        list->elementSize = sizeof(uint16_t);
        return PDDM_OK;
    }
    // Callers ask with null elements first, then come back with a buffer. On a colour printer a
    // count of 2 is refused and the list stays untouched.
    if (list->count < n) return PDDM_ERR_SPACE;
    memcpy(list->elements, modes, n * sizeof(uint16_t));
    list->count = n;
    list->elementSize = sizeof(uint16_t);
    return PDDM_OK;
}

int CPdSession::GetDevMode(DEVMODEA* devMode) const {
    // The buffer must hold the full size that a null call returns, which can exceed
    // sizeof(DEVMODEA).
    if (devMode) memcpy(devMode, devMode_.data(), devMode_.size());
    return (int)devMode_.size();
}

int CPdSession::UpdateDevMode() {
    DEVMODEA* dm = Mode();
    dm->dmFields |= DM_COLOR;
    dm->dmColor = color_.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    // The same buffer is input and output, so the driver merges the new colour setting and can
    // adjust its private data to match.
    if (DocumentPropertiesA(nullptr, printer_, name_, dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
        return PDDM_ERR_PRINTER;
    return PDDM_OK;
}

HDC CPdSession::CreateDC() const {
    return ::CreateDCA(nullptr, name_, nullptr, Mode());
}

HDC CPdSession::ResetDC(HDC dc) const {
    return dc ? ::ResetDCA(dc, Mode()) : nullptr;
}
