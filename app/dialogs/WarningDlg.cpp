/*
 * Shows a message or question built from "warning.wui" and turns a button click, Enter or Esc into
 * a WarningResult. The caller constructs the box, sets its lines with SetMessage and then calls
 * RunModal. OnInit loads the form, binds the buttons, shows the parts of the layout and copies the
 * lines in, so a line set after that does not reach the form. The handler table is shared by all
 * boxes and refilled before it is used.
 */
#include "WarningDlg.h"

#include <string.h>

#include "DialogUtil.h"
#include "KroUI.h"
#include "AppGlobals.h"

namespace {

// The five buttons of the form and what each answers.
struct ButtonResult {
    const char* Name;
    int Result;
};
// Drives both the binding and the lookup in ButtonProc, so a button's name and answer are kept in
// one row. Two of the names answer WARNING_CANCEL.
const ButtonResult kButtons[] = {
    {"butn_Yes", WARNING_YES}, {"butn_Yes1", WARNING_YES_TO_ALL}, {"butn_No", WARNING_NO},
    {"butn_No1", WARNING_CANCEL}, {"butn_Yes2", WARNING_CANCEL},
};
const int kButtonCount = (int)(sizeof kButtons / sizeof kButtons[0]);

HandlerEntry g_Handlers[kButtonCount];

void FillHandlers(KroEventCallback cb) {
    for (int i = 0; i < kButtonCount; ++i) g_Handlers[i] = {kButtons[i].Name, cb, nullptr};
}

}  // namespace

CWarningDlg::CWarningDlg(HWND parent, int titleId, int layout)
    : CDialogBase(1), m_Holder(0), m_Layout(layout), m_TitleId(titleId) {
    m_hParent = parent;
    memset(m_Line1, 0, sizeof m_Line1);
    memset(m_Line2, 0, sizeof m_Line2);
}

CWarningDlg::~CWarningDlg() {
    FillHandlers(nullptr);
    dlgutil::Unbind(g_Handlers, kButtonCount, &m_Holder);
}

void CWarningDlg::SetMessage(int line, const char* text) {
    char* dst = line == 1 ? m_Line1 : m_Line2;
    // Both line buffers have the same size, so the size of m_Line1 serves for either.
    lstrcpynA(dst, text ? text : "", sizeof m_Line1);
}

int CWarningDlg::RunModal() {
    INT_PTR r = CDialogBase::RunModal();
    // Anything outside 0 to 3 becomes a cancel: 2 stays 2, while -1 answers 0. This relies on the
    // enum having no gaps.
    return r >= WARNING_CANCEL && r <= WARNING_NO ? (int)r : WARNING_CANCEL;
}

void CWarningDlg::OnInit() {
    SetTitleFromString(m_TitleId);
    if (!LoadForm("warning.wui")) return;
    FillHandlers(ButtonProc);
    dlgutil::Bind(m_FormRoot, g_Handlers, kButtonCount, this, &m_Holder);
    // Every part is shown or hidden as the layout wants it, whatever the form's
    // own state: the button groups start hidden in "warning.wui". The box is
    // sized afterwards, to the lines and buttons it shows.
    bool oneLine = m_Layout == WARNING_LAYOUT_SECOND_LINE || m_Layout == WARNING_LAYOUT_MESSAGE;
    // For layout 2, for example, view_21 and cata_s show while view_22, cata_5 and cata_51 are
    // hidden.
    dlgutil::Show(m_FormRoot, "view_21", m_Layout != WARNING_LAYOUT_SECOND_LINE);
    dlgutil::Show(m_FormRoot, "view_22", m_Layout != WARNING_LAYOUT_MESSAGE);
    dlgutil::Show(m_FormRoot, "cata_5", !oneLine);
    dlgutil::Show(m_FormRoot, "cata_51", m_Layout == WARNING_LAYOUT_ALL);
    dlgutil::Show(m_FormRoot, "cata_s", oneLine);
    LPCSTR icon = IDI_WARNING;
    if (m_Layout == WARNING_LAYOUT_QUESTION || m_Layout == WARNING_LAYOUT_ALL) icon = IDI_QUESTION;
    else if (m_TitleId == 38) icon = IDI_ERROR;
    dlgutil::ShowSystemIcon(m_FormRoot, "view_icon", icon);
    dlgutil::SetText(m_FormRoot, "view_21", m_Line1);
    dlgutil::SetText(m_FormRoot, "view_22", m_Line2);
    SizeToContent();
}

void CWarningDlg::OnEnter() {
    // A box whose form did not load showed no question: Enter must not
    // answer it with yes.
    EndModal(m_FormRoot ? WARNING_YES : WARNING_CANCEL);
}

void CWarningDlg::OnEscape() { EndModal(WARNING_CANCEL); }

int CWarningDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CWarningDlg* self = (CWarningDlg*)context;
    if (event != KRO_EV_CLICK || !self) return 0;
    char name[64];
    dlgutil::NameOf(sender, name, sizeof name);
    for (const ButtonResult& b : kButtons)
        if (lstrcmpiA(name, b.Name) == 0) {
            self->EndModal(b.Result);
            break;
        }
    return 0;
}

int ShowLastError() {
    // Read first, before another call can change it.
    DWORD code = GetLastError();
    char* text = nullptr;
    // The system allocates the buffer and stores its address in text, which stays null on failure.
    // Inserts are ignored because no arguments are passed for them.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&text, 0, nullptr);
    CWarningDlg box(g_MainWnd, 38, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, text ? text : "");
    // SetMessage has copied the text, so it can be freed before the box runs.
    if (text) LocalFree(text);
    return box.RunModal();
}
