/*
 * Wraps the Windows spooler calls that the print manager needs: listing printers, fetching and
 * changing device modes, reading page metrics and listing papers. No state is kept between calls,
 * so a function that needs a printer opens it by name and closes it before returning. Device modes
 * travel as byte vectors because a driver may append private data of its own length to DEVMODEA.
 * The three functions that produce a device mode ask the driver for the size, fill a fresh buffer
 * and swap it into the caller's vector only on success, so a failure leaves the caller's settings
 * as they were.
 */
#include "PrinterAccess.h"

#include <winspool.h>
#include <string.h>

namespace qenprint {

namespace {

// An opened printer, closed on scope exit.
class PrinterHandle {
public:
    explicit PrinterHandle(const char* name) {
        // A null name would make OpenPrinterA open the local print server instead of a printer, so
        // null and empty names are refused first.
        if (!name || !*name || !OpenPrinterA(const_cast<char*>(name), &h_, nullptr)) h_ = nullptr;
    }
    ~PrinterHandle() {
        if (h_) ClosePrinter(h_);
    }
    // A copy would close the same handle twice.
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    HANDLE Get() const { return h_; }

private:
    HANDLE h_ = nullptr;
};

// A device context deleted on scope exit.
class DcGuard {
public:
    explicit DcGuard(HDC dc) : dc_(dc) {}
    ~DcGuard() {
        if (dc_) DeleteDC(dc_);
    }
    DcGuard(const DcGuard&) = delete;
    DcGuard& operator=(const DcGuard&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

}  // namespace

std::vector<std::string> PrinterNames() {
    std::vector<std::string> names;
    DWORD need = 0, count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // With no buffer this call only reports the bytes needed; zero means there is nothing to list.
    EnumPrintersA(flags, nullptr, 4, nullptr, 0, &need, &count);
    if (need == 0) return names;
    std::vector<BYTE> buf(need);
    if (!EnumPrintersA(flags, nullptr, 4, buf.data(), need, &need, &count)) return names;
    // The name pointers lead into buf, so the names are copied into strings before it goes away.
    const PRINTER_INFO_4A* info = (const PRINTER_INFO_4A*)buf.data();
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pPrinterName && *info[i].pPrinterName) names.push_back(info[i].pPrinterName);
    return names;
}

std::string DefaultPrinterName() {
    char name[QPM_NAME_MAX] = {0};
    DWORD size = sizeof name;
    std::vector<std::string> all = PrinterNames();
    // The default counts only if it is also in the enumerated list, and the list's spelling is
    // returned, so the result matches an entry of PrinterNames.
    if (GetDefaultPrinterA(name, &size) && *name) {
        for (const std::string& n : all)
            if (lstrcmpiA(n.c_str(), name) == 0) return n;
    }
    return all.empty() ? std::string() : all[0];
}

bool DefaultDevMode(const char* printer, std::vector<char>* devmode) {
    PrinterHandle h(printer);
    if (!h.Get()) return false;
    LONG size = DocumentPropertiesA(nullptr, h.Get(), const_cast<char*>(printer), nullptr, nullptr, 0);
    // The size must reach through the 4-byte dmFields. The cast keeps the comparison signed, so a
    // negative error result is refused here too.
    if (size < (LONG)offsetof(DEVMODEA, dmFields) + 4) return false;
    std::vector<char> dm(size);
    if (DocumentPropertiesA(nullptr, h.Get(), const_cast<char*>(printer), (DEVMODEA*)dm.data(), nullptr,
                            DM_OUT_BUFFER) != IDOK)
        return false;
    devmode->swap(dm);
    return true;
}

bool MergeDevMode(const char* printer, std::vector<char>* devmode) {
    PrinterHandle h(printer);
    if (!h.Get() || devmode->empty()) return false;
    // The output is sized by this printer's driver and may differ in length from the device mode
    // passed in.
    LONG size = DocumentPropertiesA(nullptr, h.Get(), const_cast<char*>(printer), nullptr, nullptr, 0);
    if (size <= 0) return false;
    std::vector<char> out(size);
    if (DocumentPropertiesA(nullptr, h.Get(), const_cast<char*>(printer), (DEVMODEA*)out.data(),
                            (DEVMODEA*)devmode->data(), DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
        return false;
    devmode->swap(out);
    return true;
}

int EditDevMode(HWND owner, const char* printer, std::vector<char>* devmode) {
    PrinterHandle h(printer);
    if (!h.Get()) return QPM_ERR_PRINTER_GONE;
    LONG size = DocumentPropertiesA(owner, h.Get(), const_cast<char*>(printer), nullptr, nullptr, 0);
    if (size <= 0) return QPM_ERR_PRINTER_GONE;
    std::vector<char> out(size);
    LONG r = DocumentPropertiesA(owner, h.Get(), const_cast<char*>(printer), (DEVMODEA*)out.data(),
                                 devmode->empty() ? nullptr : (DEVMODEA*)devmode->data(),
                                 DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT);
    // Cancel and a driver error both end here as 0, with the device mode unchanged.
    if (r != IDOK) return 0;
    devmode->swap(out);
    return 1;
}

int DeviceMetrics(const char* printer, const DEVMODEA* devmode, QenPageMetrics* out) {
    memset(out, 0, sizeof *out);
    {
        // A printer removed from the spooler may still give an information context from
        // Wine's cached driver data: opening it tells whether it is still installed.
        PrinterHandle h(printer);
        if (!h.Get()) return QPM_ERR_PRINTER_GONE;
    }
    // An information context answers metric queries without starting a print job.
    DcGuard ic(CreateICA("WINSPOOL", printer, nullptr, devmode));
    if (!ic.Get()) return QPM_ERR_DEVICE;
    out->PaperWidth = GetDeviceCaps(ic.Get(), PHYSICALWIDTH);
    out->PaperHeight = GetDeviceCaps(ic.Get(), PHYSICALHEIGHT);
    out->PrintableWidth = GetDeviceCaps(ic.Get(), HORZRES);
    out->PrintableHeight = GetDeviceCaps(ic.Get(), VERTRES);
    out->OffsetX = GetDeviceCaps(ic.Get(), PHYSICALOFFSETX);
    out->OffsetY = GetDeviceCaps(ic.Get(), PHYSICALOFFSETY);
    out->DpiX = GetDeviceCaps(ic.Get(), LOGPIXELSX);
    out->DpiY = GetDeviceCaps(ic.Get(), LOGPIXELSY);
    // Callers divide by the resolution, so a zero there counts as a device failure. The metrics
    // may be partly filled in that case.
    if (out->DpiX <= 0 || out->DpiY <= 0 || out->PaperWidth <= 0 || out->PaperHeight <= 0) return QPM_ERR_DEVICE;
    return QPM_OK;
}

std::vector<PaperChoice> Papers(const char* printer) {
    std::vector<PaperChoice> list;
    char port[QPM_NAME_MAX] = {0};
    {
        PrinterHandle h(printer);
        if (!h.Get()) return list;
        DWORD need = 0;
        GetPrinterA(h.Get(), 2, nullptr, 0, &need);
        if (need) {
            std::vector<BYTE> buf(need);
            // pPortName points into buf, so it is copied to port while buf still exists. If it
            // cannot be read, port stays empty and the paper queries run with that.
            if (GetPrinterA(h.Get(), 2, buf.data(), need, &need) && ((PRINTER_INFO_2A*)buf.data())->pPortName)
                lstrcpynA(port, ((PRINTER_INFO_2A*)buf.data())->pPortName, sizeof port);
        }
    }
    int n = DeviceCapabilitiesA(printer, port, DC_PAPERS, nullptr, nullptr);
    int m = DeviceCapabilitiesA(printer, port, DC_PAPERNAMES, nullptr, nullptr);
    // Ids and names are paired by index, so differing counts make the lists unusable. The limit of
    // 1000 also bounds the name buffer at 64000 bytes.
    if (n <= 0 || n != m || n > 1000) return list;
    std::vector<WORD> ids(n);
    std::vector<char> names((size_t)n * 64);
    DeviceCapabilitiesA(printer, port, DC_PAPERS, (char*)ids.data(), nullptr);
    DeviceCapabilitiesA(printer, port, DC_PAPERNAMES, names.data(), nullptr);
    for (int i = 0; i < n; ++i) {
        // Each name has a fixed 64-character slot, and one that fills it has no terminator, hence
        // the bounded length.
        std::string name(&names[(size_t)i * 64], strnlen(&names[(size_t)i * 64], 64));
        if (!name.empty()) list.push_back({(short)ids[i], name});
    }
    return list;
}

}  // namespace qenprint
