/*
 * Runs the two modal dialogs that delete and save named adjustment settings of a preview window.
 * Each loads its form in OnInit, binds a file-wide handler table with the dialog as context, and
 * fills its list from the preview window, so SetPreview has to come before RunModal. Control
 * events then arrive in a static callback that dispatches on the control's name. In the save
 * dialog, picking a list entry copies its name into the edit field, whose change event decides
 * whether the save button is enabled.
 */
#include "CustomSettingDlg.h"

#include <string.h>

#include "AdjustSettings.h"
#include "CustomSettings.h"
#include "DialogUtil.h"
#include "PreviewWindow.h"
#include "Resources.h"

namespace {

const int kStrSaveTitle = 56;
const int kStrDeleteTitle = 57;
const int kStrBuiltInFirst = 1;
const int kStrBuiltInSecond = 88;
const int kNameLimit = 25;

// The tables are shared by all dialogs of their class; OnInit fills in the callbacks before
// binding, and the destructors pass the same table and count to Unbind.
HandlerEntry g_DelHandlers[] = {
    {"butn_1", nullptr, nullptr}, {"butn_2", nullptr, nullptr}, {"comb_popup_list", nullptr, nullptr}};
HandlerEntry g_SaveHandlers[] = {{"butn_1", nullptr, nullptr},
                                 {"butn_2", nullptr, nullptr},
                                 {"comb_popup_list", nullptr, nullptr},
                                 {"sedt_11", nullptr, nullptr}};

// Entries 1 .. n-1 of the window's custom-setting list into the list control.
void FillNames(KROOBJ root, CPreviewWindow* preview) {
    KROOBJ list = dlgutil::Find(root, "comb_popup_list");
    if (!list) return;
    // The count is read once and item 0 deleted that many times, so the loop ends even if a delete
    // fails.
    for (int n = (int)KroCall(list, KRO_LIST_COUNT); n > 0; --n) KroCall(list, KRO_LIST_DELETE, 0);
    if (!preview) return;
    const int count = preview->GetCustomCount();
    for (int i = 1; i < count; ++i) {
        char name[CUSTOM_SETTING_NAME_CHARS + 1] = "";
        // The setting index is one lower than the entry number: a count of 4 asks for indexes 0, 1
        // and 2.
        if (preview->GetCustomSettingAt(name, sizeof name, nullptr, i - 1))
            KroCall(list, KRO_LIST_INSERT, -1, (intptr_t)name);
    }
}

int IsEnabled(KROOBJ root, const char* name) {
    KROOBJ c = dlgutil::Find(root, name);
    // A control that is not found counts as disabled, so Enter does nothing without its button.
    return c && KroCall(c, KRO_IS_ENABLED) ? 1 : 0;
}

}  // namespace

int IsValidCustomSettingName(const char* name) {
    if (!name || !name[0]) return 0;
    // The limit is in bytes, so a double-byte character uses up two of the 25.
    if (strlen(name) > (size_t)kNameLimit) return 0;
    // GetResString reuses one buffer, so each built-in name is compared before the next is
    // fetched. A spelling that differs only in case is accepted.
    if (strcmp(name, GetResString(kStrBuiltInFirst)) == 0) return 0;
    if (strcmp(name, GetResString(kStrBuiltInSecond)) == 0) return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Delete

CDelSettingDlg::CDelSettingDlg(HWND parent) : CDialogBase(1), m_Holder(0), m_TitleId(kStrDeleteTitle), m_Preview(nullptr) {
    m_hParent = parent;
    lstrcpynA(m_FormName, "DelSetting.wui", sizeof m_FormName);
}

CDelSettingDlg::~CDelSettingDlg() { dlgutil::Unbind(g_DelHandlers, 3, &m_Holder); }

// Every result of the base other than 1 is folded into 2, so callers have two outcomes to handle.
int CDelSettingDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

void CDelSettingDlg::OnInit() {
    SetTitleFromString(m_TitleId);
    // Without a form there is nothing to bind or fill.
    if (!LoadForm(m_FormName)) return;
    for (HandlerEntry& e : g_DelHandlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_DelHandlers, 3, this, &m_Holder);
    SizeToContent();
    FillNames(m_FormRoot, m_Preview);
    const int count = m_Preview ? m_Preview->GetCustomCount() : 0;
    // A count of 1 means just the working entry exists, so there is nothing to delete and the
    // button stays disabled.
    dlgutil::Enable(m_FormRoot, "butn_1", count > 1);
}

void CDelSettingDlg::DeleteChosen() {
    KROOBJ list = dlgutil::Find(m_FormRoot, "comb_popup_list");
    // A missing list gives -1, like a list without a selection, and the delete is skipped.
    const int selected = list ? (int)KroCall(list, KRO_LIST_GET_SELECTION) : -1;
    // The list shows entries from 1 on: its item s is combo item s.
    if (m_Preview && selected >= 0) m_Preview->DeleteCustomSetting(selected);
    EndModal(1);
}

void CDelSettingDlg::OnEnter() {
    // Enter goes by the button's state, so it cannot delete while the list has nothing to offer.
    if (IsEnabled(m_FormRoot, "butn_1")) DeleteChosen();
}

void CDelSettingDlg::OnEscape() { EndModal(2); }

int CDelSettingDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CDelSettingDlg* self = (CDelSettingDlg*)context;
    if (!self || event != KRO_EV_CLICK) return 0;
    char name[64];
    dlgutil::NameOf(sender, name, sizeof name);
    if (!lstrcmpiA(name, "butn_1")) self->DeleteChosen();
    else if (!lstrcmpiA(name, "butn_2")) self->EndModal(2);
    return 0;
}

// ---------------------------------------------------------------------------
// Save

CSaveSettingDlg::CSaveSettingDlg(HWND parent) : CDialogBase(1), m_Holder(0), m_TitleId(kStrSaveTitle), m_Preview(nullptr) {
    m_hParent = parent;
    lstrcpynA(m_FormName, "Save Setting.wui", sizeof m_FormName);
}

CSaveSettingDlg::~CSaveSettingDlg() { dlgutil::Unbind(g_SaveHandlers, 4, &m_Holder); }

int CSaveSettingDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

void CSaveSettingDlg::OnInit() {
    SetTitleFromString(m_TitleId);
    if (!LoadForm(m_FormName)) return;
    for (HandlerEntry& e : g_SaveHandlers) e.Callback = ControlProc;
    dlgutil::Bind(m_FormRoot, g_SaveHandlers, 4, this, &m_Holder);
    SizeToContent();
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_11")) {
        // The edit field gets the same limit that IsValidCustomSettingName checks, so typing stops
        // where the name would become invalid.
        KroCall(edit, KRO_EDIT_SET_LIMIT, kNameLimit);
        KroCall(edit, KRO_SET_TEXT, (intptr_t)"");
    }
    // The field starts empty, which is no valid name; the button is enabled later by Validate.
    dlgutil::Enable(m_FormRoot, "butn_1", 0);
    FillNames(m_FormRoot, m_Preview);
}

void CSaveSettingDlg::OnActivate() {
    // The focus goes to the native window inside the edit control, so the user can type at once.
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_11"))
        if (HWND h = (HWND)KroCall(edit, KRO_EDIT_GET_HWND)) SetFocus(h);
}

void CSaveSettingDlg::Validate() {
    char name[261] = "";
    // If the edit field is missing the name stays empty and the button is disabled.
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_11")) KroCall(edit, KRO_GET_TEXT, sizeof name, (intptr_t)name);
    dlgutil::Enable(m_FormRoot, "butn_1", IsValidCustomSettingName(name));
}

void CSaveSettingDlg::TakeListName() {
    KROOBJ list = dlgutil::Find(m_FormRoot, "comb_popup_list");
    const int selected = list ? (int)KroCall(list, KRO_LIST_GET_SELECTION) : -1;
    char name[CUSTOM_SETTING_NAME_CHARS + 1] = "";
    // Without a usable selection the text already typed is left as it is.
    if (!m_Preview || selected < 0 || !m_Preview->GetCustomSettingAt(name, sizeof name, nullptr, selected)) return;
    // Setting the text raises the change event, which validates the name.
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_11")) KroCall(edit, KRO_SET_TEXT, (intptr_t)name);
}

void CSaveSettingDlg::SaveNamed() {
    char name[261] = "";
    if (KROOBJ edit = dlgutil::Find(m_FormRoot, "sedt_11")) KroCall(edit, KRO_GET_TEXT, sizeof name, (intptr_t)name);
    // The text is read again and checked here, independently of the button's state; a refused name
    // leaves the dialog open.
    if (!IsValidCustomSettingName(name)) return;
    if (m_Preview) {
        AdjustSettings block;
        // The settings of the window's current mode are saved, with its custom settings as the
        // fallback. The mode is then overwritten, so values taken from another mode are also
        // stored as a custom setting.
        if (!m_Preview->GetAdjustSettings(m_Preview->GetAdjustMode(), &block)) block = m_Preview->GetCustomSettings();
        block.Mode = ADJUST_CUSTOM;
        m_Preview->SaveCustomSetting(name, &block);
    }
    EndModal(1);
}

void CSaveSettingDlg::OnEnter() {
    if (IsEnabled(m_FormRoot, "butn_1")) SaveNamed();
}

void CSaveSettingDlg::OnEscape() { EndModal(2); }

int CSaveSettingDlg::ControlProc(KROOBJ sender, int event, intptr_t, void* context) {
    CSaveSettingDlg* self = (CSaveSettingDlg*)context;
    if (!self) return 0;
    char name[64];
    dlgutil::NameOf(sender, name, sizeof name);
    // Name and event are checked together, because the buttons, the list and the edit field share
    // this callback.
    if (event == KRO_EV_CLICK && !lstrcmpiA(name, "butn_1")) self->SaveNamed();
    else if (event == KRO_EV_CLICK && !lstrcmpiA(name, "butn_2")) self->EndModal(2);
    else if (event == KRO_EV_LIST_SELCHANGE && !lstrcmpiA(name, "comb_popup_list")) self->TakeListName();
    else if (event == KRO_EV_EDIT_CHANGED && !lstrcmpiA(name, "sedt_11")) self->Validate();
    return 0;
}
