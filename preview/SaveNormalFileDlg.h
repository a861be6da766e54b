// The question before an ordinary (JPEG or TIFF) picture is saved over its
// own file, showing the file's path. Yes answers 1; No, Esc and the close
// box answer 2; Enter does nothing, so that a key press never overwrites.
#pragma once
#include "DialogBase.h"

class CPreviewWindow;

class CSaveNormalFileDlg : public CDialogBase {
public:
    // image: the picture whose file is meant (retained while the dialog lives).
    CSaveNormalFileDlg(HWND parent, int titleId, const char* formName, KROOBJ image);
    ~CSaveNormalFileDlg() override;
    CSaveNormalFileDlg(const CSaveNormalFileDlg&) = delete;
    CSaveNormalFileDlg& operator=(const CSaveNormalFileDlg&) = delete;

    void SetPreview(CPreviewWindow* preview) { m_Preview = preview; }
    // 1 overwrite, 2 not (also when the dialog or its form could not be shown).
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
    KROOBJ m_Image;
    CPreviewWindow* m_Preview;
};
