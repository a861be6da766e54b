/*
 * Finds the support library beside a printer's driver, binds its procedures and forwards calls to
 * it under one session handle. Init opens the printer, asks the spooler for the driver's path and
 * the port name, then loads and binds the library; Open passes both names on and receives the
 * session that later calls hand over. ReleaseAll gives up session, library and printer, in that
 * order. Binding is all or nothing, so a null procedure pointer means there is no usable library.
 */
#include "PDDI.h"
#include "DriverPath.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// dst must hold 260 bytes: at most 259 characters are copied and the zero goes after them. Longer
// text is cut, null gives an empty string.
void CopyName(char* dst, const char* src) {
    size_t n = src ? strnlen(src, 259) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

PDDI::PDDI(const char* printerName) {
    printer_ = nullptr;
    helperPath_[0] = 0;
    portName_[0] = 0;
    CopyName(printerName_, printerName);
    // ReleaseAll tests the session before it reads close_, so a zero here keeps it from calling a
    // pointer that is not set yet.
    session_ = 0;
    module_ = nullptr;
    // With no session, library or printer yet, this only clears the procedures.
    ReleaseAll();
}

PDDI::~PDDI() {
    ReleaseAll();
}

// Delegating first gives the handles empty values; the assignment starts with ReleaseAll, which
// must not see unset members.
PDDI::PDDI(const PDDI& other) : PDDI(other.printerName_) {
    *this = other;
}

PDDI& PDDI::operator=(const PDDI& other) {
    if (this == &other) return *this;
    ReleaseAll();
    memcpy(helperPath_, other.helperPath_, sizeof helperPath_);
    memcpy(printerName_, other.printerName_, sizeof printerName_);
    memcpy(portName_, other.portName_, sizeof portName_);
    // Handles are owned, so the copy takes references of its own.
    if (other.printer_ && !::OpenPrinterA(printerName_, &printer_, nullptr)) printer_ = nullptr;
    if (other.module_) {
        // Loading the same path again raises the library's reference count, so each object can
        // free its own.
        module_ = LoadLibraryA(helperPath_);
        if (module_ && !GetPDDIProcAddress()) {
            FreeLibrary(module_);
            module_ = nullptr;
        }
    }
    return *this;
}

void PDDI::ReleaseAll() {
    // The session goes first because close_ points into the library that FreeLibrary may unload.
    if (session_ && close_) close_(session_);
    session_ = 0;
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    open_ = nullptr;
    getDriverInfo_ = nullptr;
    close_ = nullptr;
    deleteDC_ = nullptr;
    resetDC_ = nullptr;
    setData_ = nullptr;
    createDC_ = nullptr;
    getRange_ = nullptr;
    getData_ = nullptr;
    getDevMode_ = nullptr;
    updateDevMode_ = nullptr;
    getCommandLevel_ = nullptr;
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
}

int PDDI::Init() {
    // The two queries below need the open printer handle. A step that fails returns at once; what
    // was opened by then is left for ReleaseAll.
    if (!OpenPrinterA()) return 0;
    if (!GetPDDIDLLPath()) return 0;
    if (!GetPortName()) return 0;
    if (module_) FreeLibrary(module_);
    module_ = LoadLibraryA(helperPath_);
    if (!module_) return 0;
    return GetPDDIProcAddress();
}

int PDDI::OpenPrinterA() {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    // The member has the API's name, so the :: is needed to reach the spooler function instead of
    // this method.
    if (!::OpenPrinterA(printerName_, &printer_, nullptr)) {
        printer_ = nullptr;
        return 0;
    }
    return 1;
}

int PDDI::GetPDDIDLLPath() {
    DWORD need = 0;
    GetPrinterDriverA(printer_, nullptr, 2, nullptr, 0, &need);
    if (need < sizeof(DRIVER_INFO_2A)) return 0;
    std::vector<BYTE> buf(need);
    if (!GetPrinterDriverA(printer_, nullptr, 2, buf.data(), need, &need)) return 0;
    // The strings of info lie inside buf, so buf must live until the path is built.
    const DRIVER_INFO_2A* info = reinterpret_cast<const DRIVER_INFO_2A*>(buf.data());
    // A driver kept by its file name alone lies in the spooler's driver folder
    // of its version. A library named without a full folder would be looked
    // for along the search path: refused.
    char folder[MAX_PATH + 16] = {};
    DWORD folderNeed = 0;
    // Only MAX_PATH of the buffer is offered, which keeps 16 bytes for the version suffix: a
    // backslash, up to 10 digits and the zero.
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, (BYTE*)folder, MAX_PATH, &folderNeed)) folder[0] = 0;
    if (folder[0] && info->cVersion > 0)
        snprintf(folder + strlen(folder), 16, "\\%lu", (unsigned long)info->cVersion);
    return colorwell::MakeHelperPath(info->pDriverPath, folder, helperPath_, sizeof helperPath_) ? 1 : 0;
}

int PDDI::GetPortName() {
    DWORD need = 0;
    GetPrinterA(printer_, 2, nullptr, 0, &need);
    if (need < sizeof(PRINTER_INFO_2A)) return 0;
    std::vector<BYTE> buf(need);
    if (!GetPrinterA(printer_, 2, buf.data(), need, &need)) return 0;
    const PRINTER_INFO_2A* info = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    CopyName(portName_, info->pPortName);
    return 1;
}

int PDDI::GetPDDIProcAddress() {
    struct Binding {
        const char* name;
        FARPROC* slot;
    };
    const Binding bindings[] = {
        {"PDDM_Open", reinterpret_cast<FARPROC*>(&open_)},
        {"PDDM_GetDriverInfo", reinterpret_cast<FARPROC*>(&getDriverInfo_)},
        {"PDDM_GetCommandLevel", reinterpret_cast<FARPROC*>(&getCommandLevel_)},
        {"PDDM_Close", reinterpret_cast<FARPROC*>(&close_)},
        {"PDDM_GetData", reinterpret_cast<FARPROC*>(&getData_)},
        {"PDDM_SetData", reinterpret_cast<FARPROC*>(&setData_)},
        {"PDDM_GetDevMode", reinterpret_cast<FARPROC*>(&getDevMode_)},
        {"PDDM_DeleteDC", reinterpret_cast<FARPROC*>(&deleteDC_)},
        {"PDDM_ResetDC", reinterpret_cast<FARPROC*>(&resetDC_)},
        {"PDDM_CreateDC", reinterpret_cast<FARPROC*>(&createDC_)},
        {"PDDM_GetRange", reinterpret_cast<FARPROC*>(&getRange_)},
        {"PDDM_UpdateDevMode", reinterpret_cast<FARPROC*>(&updateDevMode_)},
    };
    if (!module_) return 0;
    for (const Binding& b : bindings) {
        *b.slot = GetProcAddress(module_, b.name);
        if (!*b.slot) {
            // A library without every procedure is not used at all.
            for (const Binding& c : bindings) *c.slot = nullptr;
            return 0;
        }
    }
    return 1;
}

// Without a bound library the forwarders fail instead of calling through null.
int PDDI::Open(int mode, DEVMODEA* devMode) {
    if (!open_) return -1;
    if (session_ && close_) close_(session_);
    // Zeroed first, so that an open that fails without writing a handle leaves no stale session to
    // be closed twice.
    session_ = 0;
    return open_(printerName_, portName_, mode, devMode, &session_);
}

int PDDI::Close() {
    if (!close_ || !session_) return -1;
    int rc = close_(session_);
    // Cleared whatever the library answered, so the destructor does not close the same session
    // again.
    session_ = 0;
    return rc;
}

int PDDI::GetDriverInfo(tag_PDDM_DriverInfo* info) {
    return getDriverInfo_ ? getDriverInfo_(session_, info) : -1;
}

int PDDI::GetCommandLevel(int n) {
    return getCommandLevel_ ? getCommandLevel_(session_, n) : -1;
}

int PDDI::GetData(int id, void* record) {
    return getData_ ? getData_(session_, id, record) : -1;
}

int PDDI::SetData(int id, void* record) {
    return setData_ ? setData_(session_, id, record) : -1;
}

int PDDI::GetRange(int id, void* record) {
    return getRange_ ? getRange_(session_, id, record) : -1;
}

int PDDI::GetDevMode(DEVMODEA* devMode) {
    // Fails with 0, not the -1 of the other int forwarders: PDDI_PIM::GetDevMode takes 0 as
    // failure both when it asks for the size and when it fills the buffer.
    return getDevMode_ ? getDevMode_(session_, devMode) : 0;
}

int PDDI::UpdateDevMode() {
    return updateDevMode_ ? updateDevMode_(session_) : -1;
}

HDC PDDI::CreateDCA() {
    return createDC_ ? createDC_(session_) : nullptr;
}

HDC PDDI::ResetDCA(HDC dc) {
    return resetDC_ ? resetDC_(session_, dc) : nullptr;
}

int PDDI::DeleteDC(HDC dc) {
    return deleteDC_ ? deleteDC_(session_, dc) : -1;
}
