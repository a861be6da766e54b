/*
 * Shows a modal print setup dialog whose controls come from a KroUI form filling an otherwise
 * empty Win32 dialog. Run loads the form and starts the dialog, DialogProc passes window messages
 * to the form, and the form reports user choices to OnEvent. Choices collect in m_Printer,
 * m_DevMode and m_Template; OnOk alone hands them to the manager, so cancelling leaves the
 * manager's settings alone. m_Printer and m_DevMode belong together, as the settings are those of
 * that printer's driver, and they are replaced as a pair.
 */
#include "PrintSetupDlg.h"

#include <stdio.h>
#include <string.h>

#include "KroUI.h"
#include "PageTemplate.h"
#include "PrinterAccess.h"
#include "QenPrintManager.h"

// Names the module whose folder holds the UI folder, and serves as the instance for the dialog.
extern HINSTANCE g_QenInstance;

namespace {

KROOBJ Find(KROOBJ root, const char* name) { return (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name); }

std::string TextOf(KROOBJ document, int id) {
    KROOBJ item = (KROOBJ)KroCall(document, KRO_GET_RESOURCE, id);
    // Starts empty, so an id without a resource yields an empty string.
    char buf[512] = "";
    if (item) KroCall(item, KRO_GET_TEXT, sizeof buf, (intptr_t)buf);
    return buf;
}

std::string UiFolder() {
    char path[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(g_QenInstance, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, so it counts as a failure, and Run then
    // gives up with QPM_ERR_DIALOG.
    if (n == 0 || n >= MAX_PATH) return "";
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1) + "UI\\";
}

// An empty dialog template: the form fills the client area.
struct EmptyDialog {
    DLGTEMPLATE Head;
    // Windows expects these three words right after the header. Zeros mean no menu, the standard
    // dialog class and no title.
    WORD Menu, Class, Title;
};


}  // namespace

CPrintSetupDlg::CPrintSetupDlg(CQenPrintManager* manager) : m_Manager(manager) {}

CPrintSetupDlg::~CPrintSetupDlg() {
    // The form and the texts read by TextOf come from this document, so it is held as long as the
    // dialog object lives.
    if (m_Document) Kro0Release(m_Document);
}

// brand and name may be null; otherwise each must be a terminated string in a buffer of
// QPM_NAME_MAX characters, since OnInit reads them for the first selection and OnOk writes the
// chosen template back. The result is a setup error or the code given to EndDialog.
int CPrintSetupDlg::Run(HWND owner, char* brand, char* name) {
    if (!m_Manager) return QPM_ERR_BAD_ARGUMENT;
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitCommonET();
    std::string folder = UiFolder();
    KROOBJ loader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    if (!loader || folder.empty()) {
        if (loader) Kro0Release(loader);
        return QPM_ERR_DIALOG;
    }
    KroCall(loader, KRO_LOADER_SET_FOLDER, 0, (intptr_t)folder.c_str());
    m_Document = (KROOBJ)KroCall(loader, KRO_LOADER_LOAD, 0, (intptr_t)(folder + "PrintSetup.wui").c_str());
    Kro0Release(loader);
    m_Root = m_Document ? (KROOBJ)KroCall(m_Document, KRO_GET_DOCUMENT_ROOT) : 0;
    if (!m_Root) return QPM_ERR_DIALOG;
    m_Brand = brand;
    m_Name = name;
    EmptyDialog t = {};
    t.Head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    // A provisional size in dialog units; OnInit fits the window to the form.
    t.Head.cx = 200;
    t.Head.cy = 100;
    INT_PTR r = DialogBoxIndirectParamA(g_QenInstance, &t.Head, owner, DialogProc, (LPARAM)this);
    if (r == -1) return QPM_ERR_DIALOG;
    return (int)r;
}

INT_PTR CALLBACK CPrintSetupDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored it, and Windows sends some messages before that.
    CPrintSetupDlg* d = (CPrintSetupDlg*)GetWindowLongPtrA(hwnd, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        d = (CPrintSetupDlg*)lp;
        SetWindowLongPtrA(hwnd, DWLP_USER, (LONG_PTR)d);
        if (!d->OnInit(hwnd)) EndDialog(hwnd, QPM_ERR_DIALOG);
        return TRUE;
    case WM_SIZE:
        if (d && d->m_Root) {
            KroSize s = {LOWORD(lp), HIWORD(lp)};
            KroCall(d->m_Root, KRO_SET_SIZE, (intptr_t)&s);
            KroCall(d->m_Root, KRO_RELAYOUT);
        }
        return TRUE;
    case WM_COMMAND:
        // Enter does not confirm: OK is a button of the form. Esc cancels.
        if (LOWORD(wp) == IDCANCEL) EndDialog(hwnd, QPM_ERR_CANCELLED);
        return TRUE;
    case WM_DESTROY:
        CSurfaceManage::DetachSurface(hwnd);
        return TRUE;
    default:
        break;
    }
    if (!d) return FALSE;
    KroWinMsg m = {hwnd, msg, wp, lp};
    KroEvent ev;
    // A dialog procedure returns nonzero for a message it has handled; zero lets the dialog
    // manager do its default work.
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    return taken;
}

// Attaches the form and its handlers first, then settles printer and settings, and only then fills
// the controls, which read those members. The window is sized last. A false return makes
// DialogProc end the dialog.
bool CPrintSetupDlg::OnInit(HWND hwnd) {
    m_Wnd = hwnd;
    SetWindowTextA(hwnd, TextOf(m_Document, 1).c_str());
    tagSurParam param = {};
    param.Size = sizeof param;
    param.FormRoot = m_Root;
    param.Visible = 1;
    KROOBJ surface = CSurfaceManage::GetSurfaceManage()->CreateSurface(hwnd, &param);
    if (!surface) return false;
    Kro0Release(surface);
    static const char* names[] = {"comb_printer", "comb_paper", "radg_orient", "comb_template",
                                  "butn_props", "butn_ok", "butn_cancel"};
    HandlerEntry table[7];
    // Each entry carries this object as context, which OnEvent casts back.
    for (int i = 0; i < 7; ++i) table[i] = {names[i], OnEvent, this};
    KroCall(m_Root, KRO_SET_HANDLERS, 7, (intptr_t)table);

    // Working copies: nothing reaches the manager before OK.
    char current[QPM_NAME_MAX] = "";
    m_Manager->GetCurrentPrinterName(current);
    m_Printer = current;
    if (DEVMODEA* dm = m_Manager->CopyDevMode()) {
        // The driver's private data follows the public structure, so both sizes count. The block
        // is ours to free.
        m_DevMode.assign((char*)dm, (char*)dm + dm->dmSize + dm->dmDriverExtra);
        free(dm);
    }
    if (m_Printer.empty() || m_DevMode.empty()) TakePrinter(qenprint::DefaultPrinterName());
    FillPrinters();
    FillPapers();
    ShowOrientation();

    KROOBJ combo = Find(m_Root, "comb_template");
    char brand[QPM_NAME_MAX], name[QPM_NAME_MAX];
    for (int b = 0, nb = m_Manager->GetBrandCount(); b < nb; ++b) {
        if (m_Manager->GetBrandName(b, brand) != 1) continue;
        for (int i = 0, n = m_Manager->GetTemplateCountByBrandName(brand); i < n; ++i) {
            if (m_Manager->GetTemplateNameByBrandName(brand, i, name) != 1) continue;
            // List and combo grow together, also when a failed lookup is skipped, so the combo's
            // index serves as an index into m_Templates.
            m_Templates.push_back({brand, name});
            std::string shown = std::string(brand) + " - " + name;
            KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)shown.c_str());
        }
    }
    std::string wantBrand = m_Brand ? m_Brand : "", wantName = m_Name ? m_Name : "";
    // The caller's names come first; the manager's current template is used only when no brand was
    // passed in.
    if (wantBrand.empty() && m_Manager->GetCurrentTemplateName(brand, name) == 1) {
        wantBrand = brand;
        wantName = name;
    }
    // The loop runs to the end, so of several equal entries the last is selected. With no match
    // the first template is taken, and with no templates the selection stays -1.
    for (size_t i = 0; i < m_Templates.size(); ++i)
        if (lstrcmpiA(m_Templates[i].Brand.c_str(), wantBrand.c_str()) == 0 &&
            lstrcmpiA(m_Templates[i].Name.c_str(), wantName.c_str()) == 0)
            m_Template = (int)i;
    if (m_Template < 0 && !m_Templates.empty()) m_Template = 0;
    KroCall(combo, KRO_LIST_SET_SELECTION, m_Template);
    KroCall(Find(m_Root, "butn_ok"), KRO_ENABLE, !m_Printer.empty());

    KroSize pref = {};
    KroCall(m_Root, KRO_GET_PREFERRED_SIZE, (intptr_t)&pref);
    RECT wr, cr;
    GetWindowRect(hwnd, &wr);
    GetClientRect(hwnd, &cr);
    // Adds the window's border and caption to the form's size: a preferred width of 400 in a
    // window 216 wide with a client area of 200 gives 416.
    int w = pref.Width + (wr.right - wr.left - cr.right), h = pref.Height + (wr.bottom - wr.top - cr.bottom);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    RECT around;
    // Without a usable owner the dialog is centred in the work area of the screen.
    if (!owner || !GetWindowRect(owner, &around)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &around, 0);
    SetWindowPos(hwnd, nullptr, around.left + (around.right - around.left - w) / 2,
                 around.top + (around.bottom - around.top - h) / 2, w, h, SWP_NOZORDER);
    return true;
}

void CPrintSetupDlg::FillPrinters() {
    KROOBJ combo = Find(m_Root, "comb_printer");
    KroCall(combo, KRO_LIST_CLEAR);
    // Stays -1, meaning no selection, when m_Printer is not in the list.
    int selected = -1, i = 0;
    for (const std::string& n : qenprint::PrinterNames()) {
        KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)n.c_str());
        if (lstrcmpiA(n.c_str(), m_Printer.c_str()) == 0) selected = i;
        ++i;
    }
    KroCall(combo, KRO_LIST_SET_SELECTION, selected);
}

// Call this after m_Printer or m_DevMode changes. m_PaperIds is rebuilt in the combo's order,
// because OnEvent turns a chosen index back into a paper id through it.
void CPrintSetupDlg::FillPapers() {
    KROOBJ combo = Find(m_Root, "comb_paper");
    KroCall(combo, KRO_LIST_CLEAR);
    m_PaperIds.clear();
    short current = m_DevMode.empty() ? 0 : ((const DEVMODEA*)m_DevMode.data())->dmPaperSize;
    int selected = -1;
    for (const qenprint::PaperChoice& p : qenprint::Papers(m_Printer.c_str())) {
        if (p.Id == current) selected = (int)m_PaperIds.size();
        m_PaperIds.push_back(p.Id);
        KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)p.Name.c_str());
    }
    KroCall(combo, KRO_LIST_SET_SELECTION, selected);
}

void CPrintSetupDlg::ShowOrientation() {
    // Empty settings show as portrait.
    bool landscape = !m_DevMode.empty() && ((const DEVMODEA*)m_DevMode.data())->dmOrientation == DMORIENT_LANDSCAPE;
    KroCall(Find(m_Root, landscape ? "rado_landscape" : "rado_portrait"), KRO_CHECK_RADIO, 1);
}

// Fetches the settings into a local buffer first, so on failure the old printer and its settings
// both stay in place.
bool CPrintSetupDlg::TakePrinter(const std::string& name) {
    std::vector<char> dm;
    if (name.empty() || !qenprint::DefaultDevMode(name.c_str(), &dm)) return false;
    m_Printer = name;
    m_DevMode.swap(dm);
    return true;
}

// Id 0 clears the line. Otherwise arg replaces the first %s of the text, if there is one.
void CPrintSetupDlg::Status(int id, const std::string& arg) {
    std::string text = id ? TextOf(m_Document, id) : "";
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    KroCall(Find(m_Root, "view_status"), KRO_SET_TEXT, (intptr_t)text.c_str());
}

// Takes name by value because callers pass m_Printer itself, which is cleared below before the
// status line needs the old name.
void CPrintSetupDlg::PrinterGone(std::string name) {
    // The list is asked anew; the first printer still there takes the place.
    std::vector<std::string> names = qenprint::PrinterNames();
    m_Printer.clear();
    m_DevMode.clear();
    for (const std::string& n : names)
        if (TakePrinter(n)) break;
    FillPrinters();
    FillPapers();
    ShowOrientation();
    KroCall(Find(m_Root, "butn_ok"), KRO_ENABLE, !m_Printer.empty());
    // Text 2 is for a replacement found, text 3 for no printer left; in the latter case OK is
    // disabled as well.
    Status(m_Printer.empty() ? 3 : 2, name);
}

// Settles the printer before the template, so a printer that fails leaves the template untouched.
// On failure the dialog stays open with a replacement printer, and the user has to press OK again.
void CPrintSetupDlg::OnOk() {
    std::vector<char> dm = m_DevMode;
    if (m_Printer.empty() || dm.empty() || !qenprint::MergeDevMode(m_Printer.c_str(), &dm)) {
        PrinterGone(m_Printer);
        return;
    }
    if (m_Manager->SetPrinterSettings(m_Printer.c_str(), (const DEVMODEA*)dm.data(), (int)dm.size()) != 1) {
        PrinterGone(m_Printer);
        return;
    }
    if (m_Template >= 0 && m_Template < (int)m_Templates.size()) {
        const TemplateRef& t = m_Templates[m_Template];
        m_Manager->SelectTemplateByName(t.Brand.c_str(), t.Name.c_str());
        // lstrcpynA writes at most QPM_NAME_MAX characters including the terminator.
        if (m_Brand) lstrcpynA(m_Brand, t.Brand.c_str(), QPM_NAME_MAX);
        if (m_Name) lstrcpynA(m_Name, t.Name.c_str(), QPM_NAME_MAX);
    }
    EndDialog(m_Wnd, QPM_OK);
}

// One handler serves all the named controls. For the combos data is the chosen index, for the
// radio group it points to the name of the chosen button.
int CPrintSetupDlg::OnEvent(KROOBJ sender, int event, intptr_t data, void* context) {
    CPrintSetupDlg* d = (CPrintSetupDlg*)context;
    char name[64] = "";
    KroCall(sender, KRO_GET_NAME, sizeof name, (intptr_t)name);
    std::string n = name;
    if (n == "comb_printer" && event == KRO_EV_COMBO_CHOSEN) {
        KroTextBuffer tb;
        char text[QPM_NAME_MAX] = "";
        tb.Size = sizeof text;
        tb.Text = text;
        KroCall(sender, KRO_LIST_GET_ITEM_TEXT, data, (intptr_t)&tb);
        // PrinterGone has already refreshed the controls and set the status, so the steps below
        // are skipped.
        if (!d->TakePrinter(text)) {
            d->PrinterGone(text);
            return 0;
        }
        d->Status(0);
        d->FillPapers();
        d->ShowOrientation();
        KroCall(Find(d->m_Root, "butn_ok"), KRO_ENABLE, 1);
    } else if (n == "comb_paper" && event == KRO_EV_COMBO_CHOSEN) {
        if (data >= 0 && data < (intptr_t)d->m_PaperIds.size() && !d->m_DevMode.empty()) {
            DEVMODEA* dm = (DEVMODEA*)d->m_DevMode.data();
            dm->dmPaperSize = d->m_PaperIds[data];
            // An explicit length or width would take precedence over dmPaperSize, so their flags
            // are cleared when the size is chosen by id.
            dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        }
    } else if (n == "radg_orient" && event == KRO_EV_RADIO_CHOSEN) {
        if (!d->m_DevMode.empty()) {
            DEVMODEA* dm = (DEVMODEA*)d->m_DevMode.data();
            dm->dmOrientation = lstrcmpiA((const char*)data, "rado_landscape") == 0 ? DMORIENT_LANDSCAPE
                                                                                       : DMORIENT_PORTRAIT;
            dm->dmFields |= DM_ORIENTATION;
        }
    } else if (n == "comb_template" && event == KRO_EV_COMBO_CHOSEN) {
        if (data >= 0 && data < (intptr_t)d->m_Templates.size()) d->m_Template = (int)data;
    } else if (n == "butn_props" && event == KRO_EV_CLICK) {
        // The driver's own dialog may change paper and orientation, so both controls are read
        // again from m_DevMode when the result is 1.
        int r = qenprint::EditDevMode(d->m_Wnd, d->m_Printer.c_str(), &d->m_DevMode);
        if (r == QPM_ERR_PRINTER_GONE) {
            d->PrinterGone(d->m_Printer);
        } else if (r == 1) {
            d->FillPapers();
            d->ShowOrientation();
        }
    } else if (n == "butn_ok" && event == KRO_EV_CLICK) {
        d->OnOk();
    } else if (n == "butn_cancel" && event == KRO_EV_CLICK) {
        EndDialog(d->m_Wnd, QPM_ERR_CANCELLED);
    }
    return 0;
}
