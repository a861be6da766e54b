#include "SaveNormalFileDlg.h"

#include <string.h>

#include "DialogUtil.h"
#include "FolderTree.h"
#include "ImageObject.h"

namespace {

HandlerEntry g_SaveNormalHandlers[] = {{"butn_Yes", nullptr, nullptr}, {"butn_No", nullptr, nullptr}};
const int kHandlerCount = 2;

}  // namespace

CSaveNormalFileDlg::CSaveNormalFileDlg(HWND parent, int titleId, const char* formName, KROOBJ image)
    : CDialogBase(1), m_Holder(0), m_TitleId(titleId), m_Image(image ? Kro0Retain(image) : 0), m_Preview(nullptr) {
    m_hParent = parent;
    lstrcpynA(m_FormName, formName ? formName : "", sizeof m_FormName);
}

CSaveNormalFileDlg::~CSaveNormalFileDlg() {
    dlgutil::Unbind(g_SaveNormalHandlers, kHandlerCount, &m_Holder);
    Kro0Release(m_Image);
}

int CSaveNormalFileDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

void CSaveNormalFileDlg::OnInit() {
    SetTitleFromString(m_TitleId);
    if (!LoadForm(m_FormName)) return;
    for (HandlerEntry& e : g_SaveNormalHandlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_SaveNormalHandlers, kHandlerCount, this, &m_Holder);
    dlgutil::ShowSystemIcon(m_FormRoot, "view_icon", IDI_WARNING);
    SizeToContent();
    char path[MAX_PATH] = "";
    if (m_Image) CImageObject::GetFilePath(m_Image, path, sizeof path);
    if (KROOBJ view = dlgutil::Find(m_FormRoot, "view_22")) CompactPathToControl(view, path);
}

void CSaveNormalFileDlg::OnActivate() {}

// Enter does nothing: only the Yes button overwrites.
void CSaveNormalFileDlg::OnEnter() {}

void CSaveNormalFileDlg::OnEscape() { EndModal(2); }

int CSaveNormalFileDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CSaveNormalFileDlg* self = (CSaveNormalFileDlg*)context;
    if (event != KRO_EV_CLICK || !self) return 0;
    char name[64];
    dlgutil::NameOf(sender, name, sizeof name);
    self->EndModal(lstrcmpiA(name, "butn_Yes") == 0 ? 1 : 2);
    return 0;
}
