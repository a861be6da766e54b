// The question before the preview window's adjustment is written into the raw
// file itself. Yes has the window write it, then answers 1; No, Esc and the
// close box answer 2; Enter does nothing, so that a key press never writes.
#pragma once
#include "DialogBase.h"

class CPreviewWindow;

class CSaveFileParamDlg : public CDialogBase {
public:
    CSaveFileParamDlg(HWND parent, int titleId, const char* formName);
    ~CSaveFileParamDlg() override;
    CSaveFileParamDlg(const CSaveFileParamDlg&) = delete;
    CSaveFileParamDlg& operator=(const CSaveFileParamDlg&) = delete;

    void SetPreview(CPreviewWindow* preview) { m_Preview = preview; }
    // 1 after yes (the write's own outcome is the window's to tell), 2 for no.
    int RunModal();

    void OnInit() override;
    void OnActivate() override;
    void OnEnter() override;
    void OnEscape() override;

private:
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);

    KROOBJ m_Holder;
    int m_TitleId;
    char m_FormName[MAX_PATH];
    CPreviewWindow* m_Preview;
};
