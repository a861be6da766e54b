#include "SmallDialogs.h"

#include <mbstring.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "DialogUtil.h"
#include "FileUtils.h"
#include "FolderTree.h"
#include "Resources.h"
#include "WarningDlg.h"

namespace {

// The string shown when a new folder's name cannot be used.
const int kFolderNameErrorString = 300;

// Maps a failed or foreign RunModal result to cancel.
int OkOrCancel(INT_PTR r) { return r == 1 ? 1 : 2; }

HandlerEntry g_DelHandlers[] = {{"butn_1", nullptr, nullptr}, {"butn_2", nullptr, nullptr}};
HandlerEntry g_MonitorHandlers[] = {{"Btn_MonitoVerificaton", nullptr, nullptr}};
HandlerEntry g_RenameHandlers[] = {{"butn_1", nullptr, nullptr}, {"butn_2", nullptr, nullptr}};
HandlerEntry g_NewFolderHandlers[] = {
    {"sedt_1", nullptr, nullptr}, {"butn_1", nullptr, nullptr}, {"butn_2", nullptr, nullptr}};

template <size_t N>
void SetCallbacks(HandlerEntry (&table)[N], KroEventCallback cb) {
    for (size_t i = 0; i < N; ++i) table[i].Callback = cb;
}

bool IsNamed(KROOBJ control, const char* name) {
    char n[64];
    dlgutil::NameOf(control, n, sizeof n);
    return lstrcmpiA(n, name) == 0;
}

// Selects the whole text of an edit and shows `text` in a message box over
// `owner`; the edit has the focus again afterwards.
void NameErrorBox(HWND owner, KROOBJ edit, const char* text) {
    HWND editWnd = edit ? (HWND)KroCall(edit, KRO_EDIT_GET_HWND) : nullptr;
    if (editWnd) SendMessageA(editWnd, EM_SETSEL, 0, -1);
    CWarningDlg box(owner, 43, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, text);
    box.RunModal();
    if (edit) Kro0SetGValue(KRO_GVALUE_FOCUS, edit);
}

}  // namespace

int IsValidNewFolderName(const char* name) {
    if (!name || !name[0]) return 0;
    size_t n = strlen(name);
    if (n >= MAX_PATH || strstr(name, "..") || strcmp(name, ".") == 0) return 0;
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c < 32 || strchr("\\/:*?\"<>|", c)) return 0;
    }
    if (!IsValidFileNameChars(name)) return 0;
    return name[n - 1] != '.' && name[n - 1] != ' ';
}

// ---- CDelFilesDlg ----

CDelFilesDlg::CDelFilesDlg(HWND parent, int mode) : CDialogBase(1), m_Holder(0), m_Mode(mode) { m_hParent = parent; }

CDelFilesDlg::~CDelFilesDlg() { dlgutil::Unbind(g_DelHandlers, 2, &m_Holder); }

int CDelFilesDlg::RunModal() { return OkOrCancel(CDialogBase::RunModal()); }

void CDelFilesDlg::OnInit() {
    SetTitleFromString(27);
    if (!LoadForm("DelFiles.Wui")) return;
    SetCallbacks(g_DelHandlers, ButtonProc);
    dlgutil::Bind(m_FormRoot, g_DelHandlers, 2, this, &m_Holder);
    dlgutil::ShowSystemIcon(m_FormRoot, "view_icon", IDI_WARNING);
    if (m_Mode == 1 || m_Mode == 2) {
        dlgutil::SetText(m_FormRoot, "view_2", GetResString(m_Mode == 1 ? 29 : 28));
        dlgutil::Show(m_FormRoot, "view_2", 1);
        dlgutil::Show(m_FormRoot, "view_1", 0);
    }
    // Sized to the text the mode shows.
    SizeToContent();
}

void CDelFilesDlg::OnEnter() {
    // Without its form the dialog asked nothing: Enter does not delete.
    EndModal(m_FormRoot ? 1 : 2);
}

void CDelFilesDlg::OnEscape() { EndModal(2); }

int CDelFilesDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CDelFilesDlg* self = (CDelFilesDlg*)context;
    if (event == KRO_EV_CLICK && self) self->EndModal(IsNamed(sender, "butn_1") ? 1 : 2);
    return 0;
}

// ---- CMonitorNoticeDlg ----

CMonitorNoticeDlg::CMonitorNoticeDlg(HWND parent) : CDialogBase(1), m_Holder(0) { m_hParent = parent; }

CMonitorNoticeDlg::~CMonitorNoticeDlg() { dlgutil::Unbind(g_MonitorHandlers, 1, &m_Holder); }

int CMonitorNoticeDlg::RunModal() { return OkOrCancel(CDialogBase::RunModal()); }

void CMonitorNoticeDlg::OnInit() {
    SetTitleFromString(58);
    if (!LoadForm("Monitor.wui")) return;
    SetCallbacks(g_MonitorHandlers, ButtonProc);
    dlgutil::Bind(m_FormRoot, g_MonitorHandlers, 1, this, &m_Holder);
    SizeToContent();
    dlgutil::ShowSystemIcon(m_FormRoot, "view_icon", IDI_INFORMATION);
}

void CMonitorNoticeDlg::OnEnter() { EndModal(m_FormRoot ? 1 : 2); }

void CMonitorNoticeDlg::OnEscape() { EndModal(2); }

int CMonitorNoticeDlg::ButtonProc(KROOBJ, int event, intptr_t, void* context) {
    CMonitorNoticeDlg* self = (CMonitorNoticeDlg*)context;
    if (event == KRO_EV_CLICK && self) self->EndModal(1);
    return 0;
}

// ---- CRenameFileDlg ----

CRenameFileDlg::CRenameFileDlg(HWND parent) : CDialogBase(1), m_Holder(0), m_MaxLength(-1), m_QueryWnd(parent) {
    m_hParent = parent;
    memset(m_CurrentName, 0, sizeof m_CurrentName);
    memset(m_NewName, 0, sizeof m_NewName);
    memset(m_NamePart, 0, sizeof m_NamePart);
    memset(m_ExtPart, 0, sizeof m_ExtPart);
}

CRenameFileDlg::~CRenameFileDlg() { dlgutil::Unbind(g_RenameHandlers, 2, &m_Holder); }

void CRenameFileDlg::SetMaxLength(int n) { m_MaxLength = n; }

void CRenameFileDlg::SetCurrentName(const char* name) {
    lstrcpynA(m_CurrentName, name ? name : "", sizeof m_CurrentName);
}

int CRenameFileDlg::RunModal() { return OkOrCancel(CDialogBase::RunModal()); }

void CRenameFileDlg::OnInit() {
    SetTitleFromString(76);
    if (!LoadForm("NewFolder.Wui")) return;
    SetCallbacks(g_RenameHandlers, ButtonProc);
    dlgutil::Bind(m_FormRoot, g_RenameHandlers, 2, this, &m_Holder);
    KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_1");
    if (m_MaxLength > 0 && edit) KroCall(edit, KRO_EDIT_SET_LIMIT, m_MaxLength);
    if (m_CurrentName[0]) {
        _splitpath(m_CurrentName, nullptr, nullptr, m_NamePart, m_ExtPart);
        if (edit) KroCall(edit, KRO_SET_TEXT, (intptr_t)m_NamePart);
    }
    dlgutil::Show(m_FormRoot, "view_1", 0);
    dlgutil::SetText(m_FormRoot, "view_3", m_CurrentName);
    dlgutil::Enable(m_FormRoot, "butn_1", 1);
    // Sized without the new-folder line the form also has.
    SizeToContent();
}

void CRenameFileDlg::OnActivate() {
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_1")) Kro0SetGValue(KRO_GVALUE_FOCUS, edit);
}

void CRenameFileDlg::OnEnter() {
    KROOBJ ok = dlgutil::Find(m_FormRoot, "butn_1");
    if (ok && KroCall(ok, KRO_IS_ENABLED)) OnOk();
}

void CRenameFileDlg::OnEscape() { EndModal(2); }

void CRenameFileDlg::OnOk() {
    KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_1");
    char text[260] = "";
    if (edit) KroCall(edit, KRO_GET_TEXT, sizeof text, (intptr_t)text);
    int n = snprintf(m_NewName, sizeof m_NewName, "%s%s", text, m_ExtPart);
    bool fits = n >= 0 && (size_t)n < sizeof m_NewName;
    if (fits && _mbscmp((const unsigned char*)m_NewName, (const unsigned char*)m_CurrentName) == 0) {
        EndModal(1);
        return;
    }
    bool bad = !fits || !text[0] || !IsValidFileNameChars(text) || text[0] == '.';
    bool taken = false;
    // A change of letter case only names the same file: nothing else can use it.
    if (!bad && _mbsicmp((const unsigned char*)m_NewName, (const unsigned char*)m_CurrentName) != 0)
        taken = m_QueryWnd && SendMessageA(m_QueryWnd, dlgutil::kMsgQueryNameExists, (WPARAM)m_NewName, 0) != 0;
    if (bad || taken) {
        ShowNameError();
        return;
    }
    EndModal(1);
}

void CRenameFileDlg::ShowNameError() {
    char text[1024];
    lstrcpynA(text, GetResString(53), sizeof text);
    NameErrorBox(m_hWnd, dlgutil::Find(m_FormRoot, "sedt_1"), text);
}

int CRenameFileDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CRenameFileDlg* self = (CRenameFileDlg*)context;
    if (event != KRO_EV_CLICK || !self) return 0;
    if (IsNamed(sender, "butn_1")) self->OnOk();
    else self->EndModal(2);
    return 0;
}

// ---- CNewFolderDlg ----

CNewFolderDlg::CNewFolderDlg(HWND parent, const char* parentFolder) : CDialogBase(1), m_Holder(0), m_OkButton(0) {
    m_hParent = parent;
    memset(m_FolderPath, 0, sizeof m_FolderPath);
    memset(m_Name, 0, sizeof m_Name);
    lstrcpynA(m_FolderPath, parentFolder ? parentFolder : "", sizeof m_FolderPath);
}

CNewFolderDlg::~CNewFolderDlg() { dlgutil::Unbind(g_NewFolderHandlers, 3, &m_Holder); }

int CNewFolderDlg::RunModal() { return OkOrCancel(CDialogBase::RunModal()); }

int CNewFolderDlg::GetFolderName(char* out) {
    if (!out) return 0;
    lstrcpynA(out, m_Name, sizeof m_Name);
    return (int)strlen(out) + 1;
}

void CNewFolderDlg::OnInit() {
    SetWindowTextA(m_hWnd, GetResString(202));
    if (!LoadForm("NewFolder.Wui")) return;
    SetCallbacks(g_NewFolderHandlers, EventProc);
    dlgutil::Bind(m_FormRoot, g_NewFolderHandlers, 3, this, &m_Holder);
    SizeToContent();
    m_OkButton = dlgutil::Find(m_FormRoot, "butn_1");
    if (KROOBJ view = dlgutil::Find(m_FormRoot, "view_3")) CompactPathToControl(view, m_FolderPath);
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_1")) KroCall(edit, KRO_EDIT_SET_LIMIT, 25);
    UpdateOk();
}

void CNewFolderDlg::OnActivate() {
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_1")) Kro0SetGValue(KRO_GVALUE_FOCUS, edit);
}

void CNewFolderDlg::OnEnter() {
    if (m_OkButton && KroCall(m_OkButton, KRO_IS_ENABLED)) OnOk();
}

void CNewFolderDlg::OnEscape() { EndModal(2); }

void CNewFolderDlg::UpdateOk() {
    KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_1");
    char text[260] = "";
    if (edit) KroCall(edit, KRO_GET_TEXT, sizeof text, (intptr_t)text);
    if (m_OkButton) KroCall(m_OkButton, KRO_ENABLE, text[0] ? 1 : 0);
}

void CNewFolderDlg::OnOk() {
    KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_1");
    char name[260] = "";
    if (edit) KroCall(edit, KRO_GET_TEXT, sizeof name, (intptr_t)name);
    // The name is checked before the path is joined: "..", a separator or a
    // drive would make the path name another folder.
    if (!IsValidNewFolderName(name)) {
        char text[1024];
        lstrcpynA(text, GetResString(kFolderNameErrorString), sizeof text);
        NameErrorBox(m_hWnd, edit, text);
        return;
    }
    char path[MAX_PATH];
    lstrcpynA(path, m_FolderPath, sizeof path);
    lstrcpynA(m_Name, name, sizeof m_Name);
    // A path too long for the name names no folder: the caller finds an empty
    // path and cannot create the folder anywhere else.
    if (PathAppendA(path, name)) lstrcpynA(m_FolderPath, path, sizeof m_FolderPath);
    else m_FolderPath[0] = 0;
    EndModal(1);
}

int CNewFolderDlg::EventProc(KROOBJ sender, int event, intptr_t, void* context) {
    CNewFolderDlg* self = (CNewFolderDlg*)context;
    if (!self) return 0;
    if (event == KRO_EV_EDIT_CHANGED) {
        self->UpdateOk();
    } else if (event == KRO_EV_CLICK) {
        if (IsNamed(sender, "butn_1")) self->OnOk();
        else if (IsNamed(sender, "butn_2")) self->EndModal(2);
    }
    return 0;
}
