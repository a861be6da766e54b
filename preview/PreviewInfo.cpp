// A preview window's information window: made on first use, showing the
// window's source image, shown and hidden with the others through the manager.
#include "PreviewWindow.h"

#include <new>

#include "FInfoDlg.h"
#include "PreviewWindowManager.h"

void CPreviewWindow::ShowInfoWindow(int show, int activate) {
    if (!m_InfoDlg.Dlg && !show) return;
    if (!m_InfoDlg.Dlg) {
        if (!m_hWnd) return;
        m_InfoDlg.Dlg = new (std::nothrow) CFInfoDlg(m_hWnd, m_Manager);
        if (!m_InfoDlg.Dlg) return;
    }
    CFInfoDlg* dlg = m_InfoDlg.Dlg;
    dlg->SetImage(m_SourceImage, 1);
    dlg->Show(show);
    if (show && activate && dlg->GetHwnd()) SetActiveWindow(dlg->GetHwnd());
}

void CPreviewWindow::RefreshInfoWindow() { ShowInfoWindow(m_Manager ? m_Manager->IsInfoWindowShown() : 0, 0); }

void CPreviewWindow::ToggleInfoWindow() { ShowInfoWindow(m_Manager && m_Manager->IsInfoWindowShown() ? 0 : 1, 1); }

void CPreviewWindow::UpdateInfoMarkIcon() {
    if (m_InfoDlg.Dlg) m_InfoDlg.Dlg->UpdateMarkIcon();
}

void CPreviewWindow::UpdateInfoLockIcon() {
    if (m_InfoDlg.Dlg) m_InfoDlg.Dlg->UpdateLockIcon();
}

HWND CPreviewWindow::GetInfoWindowHandle() const { return m_InfoDlg.Dlg ? m_InfoDlg.Dlg->GetHwnd() : nullptr; }
