// The batch rename dialog ("BatchRename.Wui"): the prefix and the start
// number, and the old and new names of the job's files side by side.
#pragma once
#include "DialogBase.h"
#include "SkinListView.h"

class CBatchRenameJob;

class CBatchRenameDlg : public CDialogBase {
public:
    CBatchRenameDlg(HWND parent, CBatchRenameJob* job);
    ~CBatchRenameDlg() override;

    // 1 when confirmed with a valid prefix and start number, 2 otherwise.
    int RunModal();

    void OnInit() override;
    int  OnNotify(WPARAM wParam, LPARAM lParam) override;
    void OnActivate() override;
    void OnEnter() override;
    void OnEscape() override;

    const char* GetPrefix() const { return m_Prefix; }
    int GetStartNumber() const { return m_StartNumber; }
    CSkinListView& GetListView() { return m_ListView; }

    // Whether every character of the prefix can stand in a file name.
    static int IsValidPrefix(const char* prefix);
    // The start number's text: 1 and *value for digits only (empty: 0), 0 otherwise.
    static int ParseStartNumber(const char* text, int* value);

    KROOBJ m_Holder;
    CBatchRenameJob* m_Job;
    CSkinListView m_ListView;
    KROOBJ m_PrefixEdit;   // "sedt_3"
    KROOBJ m_StartEdit;    // "sedt_31"
    char m_Prefix[260];
    int m_StartNumber;
    int m_PrefixValid;
    int m_StartValid;

private:
    void FillList();
    void RefreshPreview();
    void OnPrefixChanged();
    void OnStartChanged();
    void OnOk();
    void ShowError(const char* text, KROOBJ focus);
    static int EventProc(KROOBJ sender, int event, intptr_t data, void* context);
};
