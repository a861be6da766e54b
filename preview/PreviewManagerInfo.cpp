// The preview-window manager's share of the information windows: the main
// window's and each preview window's window sit at one position, are hidden
// together and follow a file's new image together.
#include "PreviewWindowManager.h"

#include <string.h>

#include <vector>

#include "BrowserFrame.h"
#include "FInfoDlg.h"
#include "ImageObject.h"
#include "PreviewWindow.h"

namespace {

// Leaves the "moving" state however the move ends.
class FlagScope {
public:
    explicit FlagScope(int* flag) : m_Flag(flag) { *m_Flag = 1; }
    ~FlagScope() { *m_Flag = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    int* m_Flag;
};

}  // namespace

// Every information window object: the main window's first, then the preview windows' in list order.
static std::vector<CFInfoDlg*> InfoWindowsOf(CBrowserFrame* mainWindow, const std::vector<CPreviewWindow*>& windows) {
    std::vector<CFInfoDlg*> all;
    if (mainWindow && mainWindow->GetInfoDlg()) all.push_back(mainWindow->GetInfoDlg());
    for (CPreviewWindow* w : windows)
        if (w && w->GetInfoDlg()) all.push_back(w->GetInfoDlg());
    return all;
}

int CPreviewWindowManager::GetInfoWindowPosition(POINT* out, const CFInfoDlg* asking) const {
    if (out) *out = m_InfoPos;
    for (CFInfoDlg* dlg : InfoWindowsOf(m_MainWindow, m_Windows))
        if (dlg != asking && dlg->GetHwnd()) return 1;
    return m_InfoPos.x != 0 || m_InfoPos.y != 0 ? 1 : 0;
}

void CPreviewWindowManager::MoveInfoWindows(POINT position) {
    if (m_MovingInfo) return;
    FlagScope moving(&m_MovingInfo);
    m_InfoPos = position;
    for (CFInfoDlg* dlg : InfoWindowsOf(m_MainWindow, m_Windows)) {
        HWND hwnd = dlg->GetHwnd();
        RECT r;
        if (!hwnd || !GetWindowRect(hwnd, &r)) continue;
        if (r.left == position.x && r.top == position.y) continue;
        SetWindowPos(hwnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

void CPreviewWindowManager::HideInfoWindows() {
    for (CFInfoDlg* dlg : InfoWindowsOf(m_MainWindow, m_Windows))
        if (dlg->GetHwnd()) ShowWindow(dlg->GetHwnd(), SW_HIDE);
    m_InfoShown = 0;
}

void CPreviewWindowManager::RefreshInfoWindows(KROOBJ image) {
    char path[MAX_PATH] = "";
    if (!image || !CImageObject::GetFilePath(image, path, sizeof path) || !path[0]) return;
    const int shown = m_InfoShown;
    for (CFInfoDlg* dlg : InfoWindowsOf(m_MainWindow, m_Windows)) {
        if (strcmp(dlg->GetPath(), path) != 0) continue;
        dlg->SetImage(image, 1);
        dlg->Show(shown);
    }
}
