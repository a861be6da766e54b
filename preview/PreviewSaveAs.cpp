// The preview window's save-as: its dialog chooses name, folder, type, size
// and colour space, and saves an ordinary picture back through SaveImage.
#include "PreviewWindow.h"

#include "KroUI.h"
#include "SaveAsDlg.h"

void CPreviewWindow::OnSaveImageAsClick() {
    if (!m_DisplayedImage || !m_SourceImage || IsSaving()) return;
    CSaveAsDlg dialog(this, m_Raw);
    dialog.RunModal();
}

int CPreviewWindow::SaveImageAsHandler(KROOBJ, int event, intptr_t, void* context) {
    CPreviewWindow* self = (CPreviewWindow*)context;
    if (!self || event != KRO_EV_CLICK) return 0;
    self->OnSaveImageAsClick();
    return 1;
}
