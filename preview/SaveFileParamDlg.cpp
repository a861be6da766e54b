#include "SaveFileParamDlg.h"

#include "DialogUtil.h"
#include "PreviewWindow.h"

namespace {

HandlerEntry g_SaveFileParamHandlers[] = {{"butn_Yes", nullptr, nullptr}, {"butn_No", nullptr, nullptr}};
const int kHandlerCount = 2;

}  // namespace

CSaveFileParamDlg::CSaveFileParamDlg(HWND parent, int titleId, const char* formName)
    : CDialogBase(1), m_Holder(0), m_TitleId(titleId), m_Preview(nullptr) {
    m_hParent = parent;
    lstrcpynA(m_FormName, formName ? formName : "", sizeof m_FormName);
}

CSaveFileParamDlg::~CSaveFileParamDlg() { dlgutil::Unbind(g_SaveFileParamHandlers, kHandlerCount, &m_Holder); }

int CSaveFileParamDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

void CSaveFileParamDlg::OnInit() {
    SetTitleFromString(m_TitleId);
    if (!LoadForm(m_FormName)) return;
    for (HandlerEntry& e : g_SaveFileParamHandlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_SaveFileParamHandlers, kHandlerCount, this, &m_Holder);
    dlgutil::ShowSystemIcon(m_FormRoot, "view_icon", IDI_QUESTION);
    SizeToContent();
}

void CSaveFileParamDlg::OnActivate() {}

void CSaveFileParamDlg::OnEnter() {}

void CSaveFileParamDlg::OnEscape() { EndModal(2); }

int CSaveFileParamDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CSaveFileParamDlg* self = (CSaveFileParamDlg*)context;
    if (event != KRO_EV_CLICK || !self) return 0;
    char name[64];
    dlgutil::NameOf(sender, name, sizeof name);
    if (lstrcmpiA(name, "butn_Yes") == 0) {
        // The write happens while the question is still up, so that a message
        // about it has the question's owner to sit on.
        if (self->m_Preview) self->m_Preview->WriteSettingsToRawFile();
        self->EndModal(1);
    } else {
        self->EndModal(2);
    }
    return 0;
}
