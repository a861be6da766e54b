/*
 * Asks for the prefix and start number of a batch rename and previews the name each file would
 * get. OnInit loads the form, reads both fields and fills the list from the job's items, which the
 * job must have collected before the dialog runs. EventProc then passes edits and clicks on: an
 * edit stores the field's value with a validity flag and rewrites the new names. OnOk closes the
 * dialog with 1 only when both flags are set and the job accepts the names. Nothing is renamed
 * here; the job reads the prefix and number afterwards.
 */
#include "BatchRenameDlg.h"

#include <commctrl.h>
#include <shlwapi.h>
#include <string.h>

#include <string>

#include "BatchRenameJob.h"
#include "DialogUtil.h"
#include "Resources.h"
#include "WarningDlg.h"

namespace {

const int kTitle = 35;
const int kInvalidName = 53;
const int kPrefixLimit = 12;
const int kStartLimit = 5;

// One table shared by all instances. The callbacks stay empty until OnInit fills them in, because
// EventProc is a private member and cannot be named here.
HandlerEntry g_BatchRenameHandlers[] = {{"sedt_3", nullptr, nullptr},
                                        {"sedt_31", nullptr, nullptr},
                                        {"Btn_CopyCameraImages1", nullptr, nullptr},
                                        {"Btn_CopyCameraImages2", nullptr, nullptr}};
// Must equal the number of rows above, since Bind and Unbind go by this count.
const int kHandlerCount = 4;

// Compares without regard to case.
bool IsNamed(KROOBJ control, const char* name) {
    char n[64];
    dlgutil::NameOf(control, n, sizeof n);
    return lstrcmpiA(n, name) == 0;
}

// A control's rectangle in the form root's coordinates (the dialog's client
// area, which the form's surface fills).
RECT RectInForm(KROOBJ control) {
    RECT r = {0, 0, 0, 0};
    KroSize size = {0, 0};
    KroCall(control, KRO_GET_SIZE, (intptr_t)&size);
    int x = 0, y = 0;
    // Sums the positions up to, but not including, the root, which has no parent. A 200 x 100
    // control at (10, 5) in a panel at (20, 30) under the root gives left 30, top 35, right 230,
    // bottom 135.
    for (KROOBJ c = control; c && KroCall(c, KRO_GET_PARENT); c = (KROOBJ)KroCall(c, KRO_GET_PARENT)) {
        KroPoint p = {0, 0};
        KroCall(c, KRO_GET_POSITION, (intptr_t)&p);
        x += p.X;
        y += p.Y;
    }
    SetRect(&r, x, y, x + size.Width, y + size.Height);
    return r;
}

// Gives an empty string for a missing control or a failed read. The last byte is forced to zero,
// so at most 259 bytes come back.
std::string TextOf(KROOBJ edit) {
    char text[260] = "";
    if (!edit || KroCall(edit, KRO_GET_TEXT, sizeof text, (intptr_t)text) < 0) return std::string();
    text[sizeof text - 1] = 0;
    return text;
}

}  // namespace

// The job is borrowed: the dialog never frees it, so it must outlive the dialog. Clearing m_Prefix
// makes GetPrefix return a valid empty string even before OnInit.
CBatchRenameDlg::CBatchRenameDlg(HWND parent, CBatchRenameJob* job)
    : CDialogBase(1), m_Holder(0), m_Job(job), m_PrefixEdit(0), m_StartEdit(0), m_StartNumber(0), m_PrefixValid(1),
      m_StartValid(1) {
    m_hParent = parent;
    memset(m_Prefix, 0, sizeof m_Prefix);
}

CBatchRenameDlg::~CBatchRenameDlg() { dlgutil::Unbind(g_BatchRenameHandlers, kHandlerCount, &m_Holder); }

// Every result but 1 becomes 2, so closing the dialog in some other way counts as a cancel.
int CBatchRenameDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

// CharNextA steps over whole characters, so the second byte of a double-byte character is not
// mistaken for a backslash. An empty prefix is valid and gives names such as "7.jpg"; a null one
// is not.
int CBatchRenameDlg::IsValidPrefix(const char* prefix) {
    if (!prefix) return 0;
    for (const char* p = prefix; *p; p = CharNextA(p)) {
        UINT type = PathGetCharTypeA((unsigned char)*p);
        if (type == GCT_INVALID || type == GCT_SEPARATOR || type == GCT_WILD) return 0;
    }
    return 1;
}

// *value is set to 0 first, so it is 0 after a failure too. "007" gives 7, dropping the zeros;
// "12a" returns 0.
int CBatchRenameDlg::ParseStartNumber(const char* text, int* value) {
    long long number = 0;
    if (value) *value = 0;
    if (!text) return 1;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        number = number * 10 + (*p - '0');
        // The field holds five digits; a longer number typed past it is no
        // number a file is given.
        if (number > 99999999) return 0;
    }
    if (value) *value = (int)number;
    return 1;
}

void CBatchRenameDlg::OnInit() {
    SetTitleFromString(kTitle);
    if (!LoadForm("BatchRename.Wui")) return;
    // Must come before Bind, which is handed this table.
    for (HandlerEntry& e : g_BatchRenameHandlers) e.Callback = EventProc;
    dlgutil::Bind(m_FormRoot, g_BatchRenameHandlers, kHandlerCount, this, &m_Holder);
    SizeToContent();

    m_PrefixEdit = dlgutil::Find(m_FormRoot, "sedt_3");
    m_StartEdit = dlgutil::Find(m_FormRoot, "sedt_31");
    if (m_PrefixEdit) KroCall(m_PrefixEdit, KRO_EDIT_SET_LIMIT, kPrefixLimit);
    if (m_StartEdit) KroCall(m_StartEdit, KRO_EDIT_SET_LIMIT, kStartLimit);
    // The form's initial texts go through the same checks as typed ones, so the flags are right
    // even if the user edits nothing. FillList below needs both values.
    lstrcpynA(m_Prefix, TextOf(m_PrefixEdit).c_str(), sizeof m_Prefix);
    m_PrefixValid = IsValidPrefix(m_Prefix);
    m_StartValid = ParseStartNumber(TextOf(m_StartEdit).c_str(), &m_StartNumber);

    if (KROOBJ area = dlgutil::Find(m_FormRoot, "cata_20")) {
        RECT r = RectInForm(area);
        if (m_ListView.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, r, m_hWnd)) {
            m_ListView.AttachScrollBars(dlgutil::Find(m_FormRoot, "TreeView_HScrollBar"),
                                        dlgutil::Find(m_FormRoot, "TreeView_VScrollBar"), m_ListView.GetHwnd());
            // Over the form's surface, which leaves the list's rectangle to it.
            SetWindowPos(m_ListView.GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    FillList();
    m_ListView.SyncScrollBars();
}

void CBatchRenameDlg::FillList() {
    m_ListView.DeleteAllRows();
    if (!m_Job) return;
    // The rows are the files the run renames, so the new names shown are the
    // names they get.
    const std::vector<CBatchRenameJob::Item>& items = m_Job->GetItems();
    // Numbers follow the position in the job's items, as in CheckNames and Rename. Prefix "Trip"
    // and start 8 give Trip8.jpg, Trip9.jpg, Trip10.jpg.
    for (size_t n = 0; n < items.size(); ++n)
        m_ListView.AddRow(items[n].OldName.c_str(),
                          CBatchRenameJob::MakeNewName(m_Prefix, m_StartNumber + (int)n, items[n].Extension).c_str());
}

// Rewrites only the second column and leaves the rows in place. The extension is what follows the
// last dot of the old name, so "a.b.JPG" keeps "JPG".
void CBatchRenameDlg::RefreshPreview() {
    int rows = m_ListView.GetRowCount();
    for (int i = 0; i < rows; ++i) {
        char oldName[260];
        char ext[260];
        m_ListView.GetText(i, 0, oldName, sizeof oldName);
        const char* dot = strrchr(oldName, '.');
        if (!dot || !dot[1]) break;
        lstrcpynA(ext, dot + 1, sizeof ext);
        m_ListView.SetText(i, 1, CBatchRenameJob::MakeNewName(m_Prefix, m_StartNumber + i, ext).c_str());
    }
}

// An invalid prefix is stored and previewed as well; it is OnOk that refuses it.
void CBatchRenameDlg::OnPrefixChanged() {
    std::string text = TextOf(m_PrefixEdit);
    lstrcpynA(m_Prefix, text.c_str(), sizeof m_Prefix);
    m_PrefixValid = IsValidPrefix(m_Prefix);
    RefreshPreview();
}

// A failed parse leaves the start number at 0, so after "1x" the preview counts from 0 until the
// text is corrected.
void CBatchRenameDlg::OnStartChanged() {
    m_StartValid = ParseStartNumber(TextOf(m_StartEdit).c_str(), &m_StartNumber);
    RefreshPreview();
}

// The focus moves once the message box has closed, putting the user back in the field to correct.
void CBatchRenameDlg::ShowError(const char* text, KROOBJ focus) {
    CWarningDlg box(m_hWnd, 43, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, text);
    box.RunModal();
    if (focus) Kro0SetGValue(KRO_GVALUE_FOCUS, focus);
}

void CBatchRenameDlg::OnOk() {
    if (!m_PrefixValid || !m_StartValid) {
        char text[1024];
        lstrcpynA(text, GetResString(kInvalidName), sizeof text);
        // When both fields are invalid, the prefix gets the focus first.
        ShowError(text, m_PrefixValid ? m_StartEdit : m_PrefixEdit);
        return;
    }
    // A name already taken is found now, while the user can still choose
    // another prefix or start number.
    std::string message;
    if (m_Job && !m_Job->CheckNames(m_Prefix, m_StartNumber, &message)) {
        ShowError(message.c_str(), m_PrefixEdit);
        return;
    }
    EndModal(1);
}

void CBatchRenameDlg::OnActivate() {}

void CBatchRenameDlg::OnEnter() { OnOk(); }

void CBatchRenameDlg::OnEscape() { EndModal(2); }

// The list's custom-draw notice serves as the signal that it is being drawn, so the skinned scroll
// bars follow it. A dialog procedure hands back its result through DWLP_MSGRESULT; CDRF_DODEFAULT
// leaves the drawing to the control.
int CBatchRenameDlg::OnNotify(WPARAM, LPARAM lParam) {
    const NMHDR* nm = (const NMHDR*)lParam;
    if (!nm || !m_ListView.GetHwnd() || nm->hwndFrom != m_ListView.GetHwnd()) return 0;
    if (nm->code == (UINT)NM_CUSTOMDRAW) {
        m_ListView.SyncScrollBars();
        SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, CDRF_DODEFAULT);
        return 1;
    }
    return 0;
}

// context is the dialog pointer OnInit gave to Bind. Events and controls not named here are
// ignored.
int CBatchRenameDlg::EventProc(KROOBJ sender, int event, intptr_t, void* context) {
    CBatchRenameDlg* self = (CBatchRenameDlg*)context;
    if (!self) return 0;
    if (event == KRO_EV_EDIT_CHANGED) {
        if (IsNamed(sender, "sedt_3")) self->OnPrefixChanged();
        else if (IsNamed(sender, "sedt_31")) self->OnStartChanged();
    } else if (event == KRO_EV_CLICK) {
        if (IsNamed(sender, "Btn_CopyCameraImages1")) self->OnOk();
        else if (IsNamed(sender, "Btn_CopyCameraImages2")) self->EndModal(2);
    }
    return 0;
}
