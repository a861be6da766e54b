#include "FolderBrowserDlg.h"

#include <shlobj.h>
#include <string.h>

#include "DialogUtil.h"
#include "FileUtils.h"
#include "Resources.h"
#include "SmallDialogs.h"
#include "WarningDlg.h"

namespace {

HandlerEntry g_Handlers[] = {
    {"Btn_NewFolder", nullptr, nullptr}, {"Btn_Ok", nullptr, nullptr}, {"Btn_Cancel", nullptr, nullptr}};
const int kHandlerCount = 3;

// The first selection notice of the program's run leaves the dialog's path
// as it was given.
bool g_FirstSelection = true;

const uint32_t kTreeStyle = 4131;

}  // namespace

// ---- CFolderTreeHooks ----

CFolderTreeHooks::CFolderTreeHooks(HWND owner, CFolderBrowserDlg* dialog) : CFolderTree(owner), m_Dialog(dialog) {}

void CFolderTreeHooks::NotifyOwner(const char* path) {
    if (m_Dialog) m_Dialog->OnFolderSelected(path);
}

void CFolderTreeHooks::SetCurrentItem(HTREEITEM item) {
    m_CurrentItem = item;
    if (m_Dialog) dlgutil::Enable(m_Dialog->m_FormRoot, "Btn_Ok", HasAttribute(SFGAO_FOLDER, item));
}

// ---- CFolderBrowserDlg ----

CFolderBrowserDlg::CFolderBrowserDlg(HWND parent, const char* initialPath)
    : CDialogBase(1), m_Holder(0), m_Tree(nullptr) {
    m_hParent = parent;
    memset(m_FolderPath, 0, sizeof m_FolderPath);
    lstrcpynA(m_FolderPath, initialPath ? initialPath : "", sizeof m_FolderPath);
}

CFolderBrowserDlg::~CFolderBrowserDlg() {
    delete m_Tree;  // takes its callback off the tree first
    dlgutil::Unbind(g_Handlers, kHandlerCount, &m_Holder);
}

int CFolderBrowserDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

void CFolderBrowserDlg::OnInit() {
    SetWindowTextA(m_hWnd, GetResString(201));
    if (!LoadForm("Browser_F.wui")) return;
    for (HandlerEntry& e : g_Handlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_Handlers, kHandlerCount, this, &m_Holder);
    SizeToContent();
    m_Tree = new CFolderTreeHooks(m_hWnd, this);
    m_Tree->Attach(m_FormRoot, "trev1", m_FolderPath, kTreeStyle);
    m_Tree->GetCurrentPath(m_FolderPath, sizeof m_FolderPath);
    ShowPath();
}

void CFolderBrowserDlg::OnActivate() {
    // The tree takes the keys: the arrows move through the folders at once.
    HWND tv = m_Tree && m_Tree->m_Tree ? (HWND)KroCall(m_Tree->m_Tree, KRO_TREE_GET_HWND) : nullptr;
    if (tv && IsWindowVisible(tv)) SetFocus(tv);
}

void CFolderBrowserDlg::ShowPath() {
    if (KROOBJ view = dlgutil::Find(m_FormRoot, "view_2")) CompactPathToControl(view, m_FolderPath);
}

void CFolderBrowserDlg::OnFolderSelected(const char* path) {
    if (g_FirstSelection) g_FirstSelection = false;
    else lstrcpynA(m_FolderPath, path ? path : "", sizeof m_FolderPath);
    ShowPath();
    char current[MAX_PATH] = "";
    if (m_Tree) m_Tree->GetCurrentPath(current, sizeof current);
    dlgutil::Enable(m_FormRoot, "Btn_NewFolder", current[0] && IsBrowsableFolder(current));
}

void CFolderBrowserDlg::OnEnter() {
    KROOBJ ok = dlgutil::Find(m_FormRoot, "Btn_Ok");
    if (ok && KroCall(ok, KRO_IS_ENABLED)) OnOk();
}

void CFolderBrowserDlg::OnEscape() { EndModal(2); }

void CFolderBrowserDlg::OnOk() {
    if (m_Tree) m_Tree->GetCurrentPath(m_FolderPath, sizeof m_FolderPath);
    EndModal(1);
}

void CFolderBrowserDlg::OnNewFolder() {
    if (!m_Tree) return;
    m_Tree->GetCurrentPath(m_FolderPath, sizeof m_FolderPath);
    CNewFolderDlg dlg(m_hWnd, m_FolderPath);
    if (dlg.RunModal() != 1) return;
    char name[260];
    dlg.GetFolderName(name);
    if (!m_Tree->CreateSubfolder(m_Tree->m_CurrentItem, name)) {
        CWarningDlg box(m_hWnd, 43, WARNING_LAYOUT_MESSAGE);
        box.SetMessage(1, GetResString(45));
        box.RunModal();
    }
}

int CFolderBrowserDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CFolderBrowserDlg* self = (CFolderBrowserDlg*)context;
    if (event != KRO_EV_CLICK || !self) return 0;
    char name[64];
    dlgutil::NameOf(sender, name, sizeof name);
    if (lstrcmpiA(name, "Btn_Ok") == 0) self->OnOk();
    else if (lstrcmpiA(name, "Btn_NewFolder") == 0) self->OnNewFolder();
    else self->EndModal(2);
    return 0;
}
