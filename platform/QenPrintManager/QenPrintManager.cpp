/*
 * Keeps the page templates, the current template and the current printer with its device mode in
 * one QenState, and answers queries from it. LoadLabelSpec fills the template list, and lookups
 * then go by brand and shown name. Page metrics and frames are not cached: GetFrames asks the
 * device through GetPageMetrics and lays out the current template each time, so it needs both a
 * printer and a template. Calls that change the printer or paper prepare the device mode in a
 * local buffer and swap it in only once the driver has supplied or accepted it, so a failure keeps
 * the previous choice.
 */
#include "QenPrintManager.h"

#include <stdlib.h>
#include <algorithm>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "PageTemplate.h"
#include "PrintSetupDlg.h"
#include "PrinterAccess.h"

// What a manager holds; kept out of the exported class so that its size is fixed.
class QenState {
public:
    // Current is an index into this list, so whoever clears or reorders it must reset Current as
    // well.
    std::vector<CPageTemplate> Templates;
    std::string Folder, Report, FitName;
    // Either -1 for none or a valid index into Templates.
    int Current = -1;
    std::string Printer;
    // The raw DEVMODEA with the driver's private bytes behind it. It is set together with Printer,
    // so both are empty or both are filled.
    std::vector<char> DevMode;
    // In 1/10 mm and not negative, as SetMargin turns lower values into 0.
    int MarginH = 0, MarginV = 0, Spacing = 0;
    int Last = QPM_OK;

    // The name a template is listed under.
    std::string Shown(const CPageTemplate& t) const {
        // The replacement name applies only to fit-to-area templates of brand "Generic", and only
        // while FitName is set.
        if (t.FitArea && !FitName.empty() && lstrcmpiA(t.Brand.c_str(), "Generic") == 0) return FitName;
        return t.Name;
    }
    // Compares with the shown name, so a template displayed under FitName is not found by the name
    // in its file. The first match wins; -1 means none.
    int Find(const char* brand, const char* name) const {
        for (size_t i = 0; i < Templates.size(); ++i)
            if (lstrcmpiA(Templates[i].Brand.c_str(), brand) == 0 && lstrcmpiA(Shown(Templates[i]).c_str(), name) == 0)
                return (int)i;
        return -1;
    }
    // Records the code and hands it back, so a caller can fail in a single return statement.
    int Fail(int code) {
        Last = code;
        return code;
    }
};

namespace {

bool CopyName(const std::string& s, char* out) {
    if (!out) return false;
    // Cuts to 259 characters plus the terminator, so every caller must pass a buffer of
    // QPM_NAME_MAX characters.
    lstrcpynA(out, s.c_str(), QPM_NAME_MAX);
    return true;
}

// Accepts an empty string; callers that need a real name test for that themselves. 259 characters
// pass, 260 do not.
bool NameOk(const char* s) { return s && lstrlenA(s) < QPM_NAME_MAX; }

}  // namespace

CQenPrintManager::CQenPrintManager() : m_State(new QenState) {
    std::string name = qenprint::DefaultPrinterName();
    if (!name.empty()) SelectPrinter(name.c_str());
    // Having no usable printer at construction is not reported as a failure; calls that need one
    // report it later.
    m_State->Last = QPM_OK;
}

CQenPrintManager::~CQenPrintManager() { delete m_State; }

int CQenPrintManager::LoadLabelSpec(const char* folder) {
    QenState& s = *m_State;
    if (!folder || !*folder || lstrlenA(folder) >= MAX_PATH) return s.Fail(QPM_ERR_BAD_ARGUMENT);
    std::string dir = folder;
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    // The current choice is copied as text because clearing the list destroys the template it
    // belongs to, and its index means nothing in the new list.
    std::string keepBrand, keepName;
    if (s.Current >= 0) {
        keepBrand = s.Templates[s.Current].Brand;
        keepName = s.Shown(s.Templates[s.Current]);
    }
    // Stored before the folder is checked, so ReloadGenericTemplate can try the same place again
    // even after this load fails.
    s.Folder = dir;
    s.Templates.clear();
    s.Current = -1;
    s.Report.clear();
    // The old templates are already gone at this point, so a missing folder leaves the manager
    // with none.
    DWORD attr = GetFileAttributesA(dir.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return s.Fail(QPM_ERR_NO_FOLDER);
    // Files in name order, so that each brand lists its templates the same way everywhere.
    std::vector<std::string> files;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*.qpt").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // A directory whose name happens to end in .qpt is skipped.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(fd.cFileName);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& f : files) {
        CPageTemplate t;
        std::string why;
        if (!t.Load(dir + f, &why)) {
            s.Report += why + "\n";
            continue;
        }
        // The first file in name order wins. The comparison uses the shown name, so with FitName
        // set, two fit-to-area templates of brand "Generic" clash even if their own names differ.
        if (s.Find(t.Brand.c_str(), s.Shown(t).c_str()) >= 0) {
            s.Report += f + ": brand \"" + t.Brand + "\" has a template \"" + t.Name + "\" already\n";
            continue;
        }
        s.Templates.push_back(t);
    }
    if (s.Templates.empty()) return s.Fail(QPM_ERR_NO_TEMPLATES);
    // An empty keepBrand means there was nothing to restore. If the former template is gone, Find
    // gives -1 and the fallback below takes over.
    if (!keepBrand.empty()) s.Current = s.Find(keepBrand.c_str(), keepName.c_str());
    if (s.Current < 0) {
        for (size_t i = 0; i < s.Templates.size() && s.Current < 0; ++i)
            if (lstrcmpiA(s.Templates[i].Brand.c_str(), "Generic") == 0) s.Current = (int)i;
        // The list is not empty here, so index 0 is valid even when no "Generic" brand exists.
        if (s.Current < 0) s.Current = 0;
    }
    s.Last = QPM_OK;
    return (int)s.Templates.size();
}

int CQenPrintManager::ReloadGenericTemplate(const char* folder) {
    if (folder) return LoadLabelSpec(folder);
    if (m_State->Folder.empty()) return m_State->Fail(QPM_ERR_NO_FOLDER);
    // Passing a copy keeps the argument from pointing into Folder, which LoadLabelSpec assigns.
    std::string last = m_State->Folder;
    return LoadLabelSpec(last.c_str());
}

int CQenPrintManager::GetLoadReport(char* buffer, int size) const {
    const std::string& r = m_State->Report;
    if (buffer && size > 0) lstrcpynA(buffer, r.c_str(), size);
    // The full length comes back even with a null buffer, so a caller can ask first and then
    // allocate that length plus one for the terminator.
    return (int)r.size();
}

int CQenPrintManager::GetPrinterCount() { return (int)qenprint::PrinterNames().size(); }

int CQenPrintManager::GetPrinterName(int index, char* name) {
    // The list is read afresh, so an index taken from an earlier GetPrinterCount may be out of
    // range by now and is checked against the current list.
    std::vector<std::string> names = qenprint::PrinterNames();
    if (!name || index < 0 || index >= (int)names.size()) return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    CopyName(names[index], name);
    return 1;
}

int CQenPrintManager::GetCurrentPrinterName(char* name) const {
    if (!name) return QPM_ERR_BAD_ARGUMENT;
    // The buffer is written even without a printer; it then receives "" along with the error code.
    CopyName(m_State->Printer, name);
    return m_State->Printer.empty() ? QPM_ERR_NO_PRINTER : 1;
}

int CQenPrintManager::SelectPrinter(const char* name) {
    if (!NameOk(name) || !*name) return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    std::vector<char> dm;
    // The device mode is fetched before anything changes, so if the printer cannot be opened the
    // previous one stays current. On success the former paper and driver settings are replaced by
    // the new printer's defaults.
    if (!qenprint::DefaultDevMode(name, &dm)) return m_State->Fail(QPM_ERR_PRINTER_GONE);
    m_State->Printer = name;
    m_State->DevMode.swap(dm);
    m_State->Last = QPM_OK;
    return 1;
}

// Takes effect at the next GetFrames, which passes these values to the template's layout.
void CQenPrintManager::SetMargin(int horizontal, int vertical, int spacing) {
    // Negative margins would push pictures out of their frames.
    m_State->MarginH = horizontal > 0 ? horizontal : 0;
    m_State->MarginV = vertical > 0 ? vertical : 0;
    m_State->Spacing = spacing > 0 ? spacing : 0;
}

void CQenPrintManager::SetFitAreaGenericName(const char* name) {
    // A null or overlong name clears the replacement, and the template appears under its own name
    // again.
    m_State->FitName = NameOk(name) ? name : "";
}

int CQenPrintManager::GetTemplateCountByBrandName(const char* brand) {
    if (!NameOk(brand)) return 0;
    int n = 0;
    for (const CPageTemplate& t : m_State->Templates)
        if (lstrcmpiA(t.Brand.c_str(), brand) == 0) ++n;
    return n;
}

int CQenPrintManager::GetTemplateNameByBrandName(const char* brand, int index, char* name) {
    if (!NameOk(brand) || !name) return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    int n = 0;
    for (const CPageTemplate& t : m_State->Templates)
        if (lstrcmpiA(t.Brand.c_str(), brand) == 0 && n++ == index) return CopyName(m_State->Shown(t), name) ? 1 : 0;
    *name = 0;
    return m_State->Fail(QPM_ERR_NO_TEMPLATE);
}

// Brands differing only in case count once, so "Generic" and "GENERIC" give 1. GetBrandName
// repeats this same walk, and the two must stay alike for its indexes to fit this count.
int CQenPrintManager::GetBrandCount() const {
    std::vector<std::string> seen;
    for (const CPageTemplate& t : m_State->Templates) {
        bool known = false;
        for (const std::string& b : seen) known = known || lstrcmpiA(b.c_str(), t.Brand.c_str()) == 0;
        if (!known) seen.push_back(t.Brand);
    }
    return (int)seen.size();
}

int CQenPrintManager::GetBrandName(int index, char* brand) const {
    std::vector<std::string> seen;
    for (const CPageTemplate& t : m_State->Templates) {
        bool known = false;
        for (const std::string& b : seen) known = known || lstrcmpiA(b.c_str(), t.Brand.c_str()) == 0;
        if (!known) seen.push_back(t.Brand);
    }
    if (!brand || index < 0 || index >= (int)seen.size()) return QPM_ERR_BAD_ARGUMENT;
    // The brand is returned in the spelling of the first template that carries it.
    CopyName(seen[index], brand);
    return 1;
}

int CQenPrintManager::SelectTemplateByName(const char* brand, const char* name) {
    if (!NameOk(brand) || !NameOk(name)) return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    int i = m_State->Find(brand, name);
    // An unknown name leaves the current template as it was.
    if (i < 0) return m_State->Fail(QPM_ERR_NO_TEMPLATE);
    m_State->Current = i;
    m_State->Last = QPM_OK;
    return 1;
}

int CQenPrintManager::GetCurrentTemplateName(char* brand, char* name) {
    if (!brand || !name) return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    *brand = *name = 0;
    if (m_State->Current < 0) return m_State->Fail(QPM_ERR_NO_TEMPLATE);
    const CPageTemplate& t = m_State->Templates[m_State->Current];
    CopyName(t.Brand, brand);
    CopyName(m_State->Shown(t), name);
    return 1;
}

int CQenPrintManager::DoPrintSetup2(HWND owner, char* brand, char* name) {
    if (GetPrinterCount() < 1) {
        m_State->Fail(QPM_ERR_NO_PRINTER);
        return 0;
    }
    CPrintSetupDlg dlg(this);
    int r = dlg.Run(owner, brand, name);
    // Set after Run, so the dialog's outcome replaces whatever calls made during the dialog left
    // there. Cancel and failure both return 0, and this code tells them apart.
    m_State->Last = r;
    return r == QPM_OK ? 1 : 0;
}

int CQenPrintManager::GetPageMetrics(QenPageMetrics* metrics) {
    if (!metrics) return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    // Cleared before the printer check, so without a printer the caller reads zeros, not leftover
    // values.
    memset(metrics, 0, sizeof *metrics);
    if (m_State->Printer.empty()) return m_State->Fail(QPM_ERR_NO_PRINTER);
    const DEVMODEA* dm = m_State->DevMode.empty() ? nullptr : (const DEVMODEA*)m_State->DevMode.data();
    int r = qenprint::DeviceMetrics(m_State->Printer.c_str(), dm, metrics);
    if (r != QPM_OK) return m_State->Fail(r);
    m_State->Last = QPM_OK;
    return 1;
}

int CQenPrintManager::GetPaperSize(int* width, int* height) {
    QenPageMetrics m;
    // Compared with 1 because failures are negative codes, which a plain truth test would take for
    // success.
    int ok = GetPageMetrics(&m) == 1;
    if (width) *width = ok ? m.PaperWidth : 0;
    if (height) *height = ok ? m.PaperHeight : 0;
    return ok ? 1 : 0;
}

int CQenPrintManager::GetPixel(int* dpiX, int* dpiY) {
    // Never 0: callers divide by these.
    QenPageMetrics m;
    int ok = GetPageMetrics(&m) == 1;
    if (dpiX) *dpiX = ok ? m.DpiX : 1;
    if (dpiY) *dpiY = ok ? m.DpiY : 1;
    return ok ? 1 : 0;
}

int CQenPrintManager::GetFrames(QenFrame* frames, int max) {
    if (m_State->Current < 0) return m_State->Fail(QPM_ERR_NO_TEMPLATE);
    QenPageMetrics m;
    int r = GetPageMetrics(&m);
    if (r != 1) return r;
    std::vector<QenFrame> all =
        m_State->Templates[m_State->Current].Layout(m, m_State->MarginH, m_State->MarginV, m_State->Spacing);
    // Writes as many frames as fit but returns the full count: with 24 frames and max 10, ten are
    // written and 24 is returned. Null frames ask for the count alone.
    for (int i = 0; frames && i < max && i < (int)all.size(); ++i) frames[i] = all[i];
    return (int)all.size();
}

int CQenPrintManager::HasCaptions() const {
    // The index test must come first, since Current is -1 without a template.
    return m_State->Current >= 0 && m_State->Templates[m_State->Current].CaptionMm > 0 ? 1 : 0;
}

HDC CQenPrintManager::CreatePrinterDC() {
    if (m_State->Printer.empty()) {
        m_State->Fail(QPM_ERR_NO_PRINTER);
        return nullptr;
    }
    HDC dc = CreateDCA("WINSPOOL", m_State->Printer.c_str(), nullptr,
                       m_State->DevMode.empty() ? nullptr : (const DEVMODEA*)m_State->DevMode.data());
    // Any failure to create the context is recorded as a printer that is gone; the system's own
    // error is not kept.
    m_State->Last = dc ? QPM_OK : QPM_ERR_PRINTER_GONE;
    return dc;
}

DEVMODEA* CQenPrintManager::CopyDevMode() const {
    if (m_State->DevMode.empty()) return nullptr;
    // The whole stored length is copied, since sizeof(DEVMODEA) would cut off the driver's private
    // bytes. Null means no device mode or no memory.
    DEVMODEA* dm = (DEVMODEA*)malloc(m_State->DevMode.size());
    if (dm) memcpy(dm, m_State->DevMode.data(), m_State->DevMode.size());
    return dm;
}

int CQenPrintManager::GetPaper(short* paper, short* orientation) const {
    if (m_State->DevMode.empty()) return QPM_ERR_NO_PRINTER;
    const DEVMODEA* dm = (const DEVMODEA*)m_State->DevMode.data();
    if (paper) *paper = dm->dmPaperSize;
    if (orientation) *orientation = dm->dmOrientation;
    return 1;
}

int CQenPrintManager::SetPaper(short paper, short orientation) {
    if (m_State->DevMode.empty()) return m_State->Fail(QPM_ERR_NO_PRINTER);
    if (orientation != DMORIENT_PORTRAIT && orientation != DMORIENT_LANDSCAPE) return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    // The edit is made on a copy, so a refusal by the driver leaves the current settings
    // untouched.
    std::vector<char> dm = m_State->DevMode;
    DEVMODEA* d = (DEVMODEA*)dm.data();
    d->dmPaperSize = paper;
    d->dmOrientation = orientation;
    d->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
    // A custom length or width takes precedence over dmPaperSize, so their flags are cleared to
    // let the chosen paper count.
    d->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    // The driver checks and completes the choice.
    if (!qenprint::MergeDevMode(m_State->Printer.c_str(), &dm)) return m_State->Fail(QPM_ERR_PRINTER_GONE);
    m_State->DevMode.swap(dm);
    m_State->Last = QPM_OK;
    return 1;
}

int CQenPrintManager::SetPrinterSettings(const char* printer, const DEVMODEA* devmode, int size) {
    // The order of tests matters: size must reach through dmFields before dmSize and
    // dmDriverExtra, which lie ahead of it, may be read. With a dmSize of 156 and 100 extra bytes,
    // size must then be at least 256.
    if (!NameOk(printer) || !*printer || !devmode || size < (int)offsetof(DEVMODEA, dmFields) + 4 ||
        size < devmode->dmSize + devmode->dmDriverExtra)
        return m_State->Fail(QPM_ERR_BAD_ARGUMENT);
    // The driver's result replaces this copy; the caller's device mode is only read.
    std::vector<char> dm((const char*)devmode, (const char*)devmode + size);
    if (!qenprint::MergeDevMode(printer, &dm)) return m_State->Fail(QPM_ERR_PRINTER_GONE);
    m_State->Printer = printer;
    m_State->DevMode.swap(dm);
    m_State->Last = QPM_OK;
    return 1;
}

int CQenPrintManager::GetLastResult() const { return m_State->Last; }
