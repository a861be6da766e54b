// The main window's information window: it shows the single selected
// thumbnail's file, or why nothing is shown, and is shown, hidden and placed
// with the preview windows' ones through the manager.
#include "BrowserFrame.h"

#include <string.h>

#include <new>

#include "FInfoDlg.h"
#include "ImageObject.h"
#include "KroUI.h"
#include "PreviewWindowManager.h"
#include "ThumbCell.h"
#include "ThumbList.h"

void CBrowserFrame::ShowInfoWindow(int show, int activate) {
    if (!m_List || !m_Manager) return;
    if (!m_InfoDlg.Dlg && !show) return;
    if (!m_InfoDlg.Dlg) {
        if (!m_hWnd) return;
        m_InfoDlg.Dlg = new (std::nothrow) CFInfoDlg(m_hWnd, m_Manager);
        if (!m_InfoDlg.Dlg) return;
    }
    int count = 0;
    KROOBJ single = 0;
    int cursor = m_List->LoadSelection();
    while (cursor) {
        CThumbCell* cell = m_List->GetItem(m_List->NextSelected(cursor));
        if (!cell) continue;
        ++count;
        single = cell->GetImage();
    }
    CFInfoDlg* dlg = m_InfoDlg.Dlg;
    dlg->SetImage(count == 1 ? single : 0, count);
    dlg->Show(show);
    if (show && activate && dlg->GetHwnd()) SetActiveWindow(dlg->GetHwnd());
}

void CBrowserFrame::RefreshInfoWindow() {
    if (m_Manager) ShowInfoWindow(m_Manager->IsInfoWindowShown(), 0);
}

void CBrowserFrame::ToggleInfoWindow() {
    if (m_Manager) ShowInfoWindow(m_Manager->IsInfoWindowShown() ? 0 : 1, 1);
}

void CBrowserFrame::UpdateInfoIcons() {
    if (!m_InfoDlg.Dlg) return;
    m_InfoDlg.Dlg->UpdateMarkIcon();
    m_InfoDlg.Dlg->UpdateLockIcon();
}

void CBrowserFrame::OnRefreshInfoForPath(const char* path) {
    if (!path || !path[0] || !m_Manager) return;
    int index = FindItemByPath(path);
    if (index < 0) return;
    if (KROOBJ image = GetItemImage(index)) m_Manager->RefreshInfoWindows(image);
}

void CBrowserFrame::DestroyInfoWindow() {
    delete m_InfoDlg.Dlg;
    m_InfoDlg.Dlg = nullptr;
}

int CBrowserFrame::InfoButtonHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (self && event == KRO_EV_CLICK) self->ToggleInfoWindow();
    return 0;
}
