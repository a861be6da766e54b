// The adjustment panel's buttons that open the preview window's dialogs: the
// write-settings question and the save and delete custom-setting dialogs.
#include "PreviewWindow.h"

#include "AdjustPanel.h"
#include "CustomSettingDlg.h"
#include "SaveFileParamDlg.h"

namespace {
const int kStrWriteSettingsTitle = 59;
}  // namespace

// The panel's window is the dialogs' parent, so they come up over it.
static HWND PanelOrWindow(CAdjustPanel* panel, HWND window) {
    return panel && panel->GetWindow() && IsWindowVisible(panel->GetWindow()) ? panel->GetWindow() : window;
}

void CPreviewWindow::ConfirmWriteSettingsToFile() {
    if (!m_Raw) return;
    CSaveFileParamDlg dlg(PanelOrWindow(m_Panel, m_hWnd), kStrWriteSettingsTitle, "SaveFileParam.wui");
    dlg.SetPreview(this);
    dlg.RunModal();
}

void CPreviewWindow::OpenSaveCustomSettingDialog() {
    CSaveSettingDlg dlg(PanelOrWindow(m_Panel, m_hWnd));
    dlg.SetPreview(this);
    dlg.RunModal();
}

void CPreviewWindow::OpenDeleteCustomSettingDialog() {
    CDelSettingDlg dlg(PanelOrWindow(m_Panel, m_hWnd));
    dlg.SetPreview(this);
    dlg.RunModal();
}
