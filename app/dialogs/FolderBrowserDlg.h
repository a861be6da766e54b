// The folder browser dialog ("Browser_F.wui"): picks a destination folder.
#pragma once
#include "DialogBase.h"
#include "FolderTree.h"

class CFolderBrowserDlg;

// The dialog's tree: selections go to the dialog, which allows OK only on
// file-system folders.
class CFolderTreeHooks : public CFolderTree {
public:
    CFolderTreeHooks(HWND owner, CFolderBrowserDlg* dialog);
    void NotifyOwner(const char* path) override;
    void SetCurrentItem(HTREEITEM item) override;

    CFolderBrowserDlg* m_Dialog;
};

class CFolderBrowserDlg : public CDialogBase {
public:
    // initialPath: where the tree starts (a missing folder starts at the user's pictures).
    CFolderBrowserDlg(HWND parent, const char* initialPath);
    ~CFolderBrowserDlg() override;
    int RunModal();  // 1 chosen (m_FolderPath), 2 cancelled

    void OnInit() override;
    void OnActivate() override;
    void OnEnter() override;
    void OnEscape() override;
    void OnFolderSelected(const char* path);

    KROOBJ            m_Holder;
    char              m_FolderPath[260];
    CFolderTreeHooks* m_Tree;

private:
    void ShowPath();
    void OnOk();
    void OnNewFolder();
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
};
