// The two small dialogs of the adjustment panel's custom-setting buttons:
// CSaveSettingDlg keeps the preview window's current adjustment under a name
// (a new custom setting, or one of the same name replaced), CDelSettingDlg
// deletes one. Both list the entries 1 .. n-1 of the window's custom-setting
// list; entry 0 (the unnamed working entry) is never offered.
#pragma once
#include "DialogBase.h"

class CPreviewWindow;

// A name the save dialog accepts: 1 to 25 characters, and neither of the two
// built-in names (strings 1 and 88), compared byte for byte.
int IsValidCustomSettingName(const char* name);

class CDelSettingDlg : public CDialogBase {
public:
    explicit CDelSettingDlg(HWND parent);
    ~CDelSettingDlg() override;
    CDelSettingDlg(const CDelSettingDlg&) = delete;
    CDelSettingDlg& operator=(const CDelSettingDlg&) = delete;

    void SetPreview(CPreviewWindow* preview) { m_Preview = preview; }
    // 1 after a delete, 2 when cancelled (also when it could not be shown).
    int RunModal();

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

private:
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
    void DeleteChosen();

    KROOBJ m_Holder;
    int m_TitleId;
    char m_FormName[64];
    CPreviewWindow* m_Preview;
};

class CSaveSettingDlg : public CDialogBase {
public:
    explicit CSaveSettingDlg(HWND parent);
    ~CSaveSettingDlg() override;
    CSaveSettingDlg(const CSaveSettingDlg&) = delete;
    CSaveSettingDlg& operator=(const CSaveSettingDlg&) = delete;

    void SetPreview(CPreviewWindow* preview) { m_Preview = preview; }
    // 1 after a save, 2 when cancelled (also when it could not be shown).
    int RunModal();

    void OnInit() override;
    void OnActivate() override;
    void OnEnter() override;
    void OnEscape() override;

private:
    static int ControlProc(KROOBJ sender, int event, intptr_t data, void* context);
    void Validate();
    void SaveNamed();
    void TakeListName();

    KROOBJ m_Holder;
    int m_TitleId;
    char m_FormName[64];
    CPreviewWindow* m_Preview;
};
