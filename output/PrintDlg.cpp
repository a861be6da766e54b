#include "PrintDlg.h"
#include "PrintCommand.h"
#include "ProgressDlg.h"
#include "Resources.h"
#include "WarningDlg.h"

CPrintDlg::CPrintDlg(CBrowserFrame* browser, CPreviewWindow* preview)
    : CDialogBase(1), m_Browser(browser), m_Preview(preview), Range(PRINT_RANGE_SELECTED), RawAdjustMode(2),
      TotalAll(0), TotalSelected(0), TotalMarked(0), CountSelected(0), CountMarked(0), CountAll(0), m_Timer{0, 0, 0, 0},
      AnyRaw(0), Printing(0), BatchCount(0), LoadedCount(0), m_Progress(nullptr), m_Options(nullptr),
      m_RadioAll(0), m_RadioSelected(0), m_RadioMarked(0), m_CurrentList(&m_Selected), m_PreviewCtrl(0), Copies(1),
      m_TemplateIndex(0), m_SettingIndex(0), m_CopiesIndex(0), m_CustomSettings(), m_CustomMissing(0),
      m_LastPrintStatus(KRO_PRINT_OK), m_LastPrintPages(0), m_Worker(nullptr), m_HandlerRoot(0), m_Mutex(nullptr) {
    m_hParent = nullptr;
    lstrcpynA(CustomName, GetResString(1), sizeof CustomName);
    ProgressPrefix[0] = 0;
    m_Mutex = CreateMutexA(nullptr, FALSE, nullptr);
}

CPrintDlg::~CPrintDlg() {
    if (m_Mutex) CloseHandle(m_Mutex);
    delete m_Options;
    delete m_Progress;
}

void CPrintDlg::OnInit() {
    SetTitleFromString(68);
    lstrcpynA(ProgressPrefix, GetResString(69), sizeof ProgressPrefix);
    if (!HavePrinter()) {
        ShowNoPrinter(1);
        return;
    }
    if (!LoadForm("Print_M.Wui")) return;
    SizeToContent();
}

void CPrintDlg::OnMessage(HWND, UINT, WPARAM, LPARAM) {}

void CPrintDlg::ShowNoPrinter(int endDialog) {
    CWarningDlg warning(m_hWnd, 68, WARNING_LAYOUT_MESSAGE);
    warning.SetMessage(1, GetResString(85));
    warning.RunModal();
    if (endDialog) EndModal(2);
}
