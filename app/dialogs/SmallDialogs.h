// The small modal dialogs: delete confirmation, monitor notice, rename and
// new folder. Each answers 1 (confirmed) or 2 (cancelled) from RunModal; a
// dialog that could not be shown answers 2.
#pragma once
#include "DialogBase.h"

// The delete confirmation ("DelFiles.Wui").
class CDelFilesDlg : public CDialogBase {
public:
    // mode 0 keeps the form's own text; 1 one file (string 29), 2 several files (string 28).
    CDelFilesDlg(HWND parent, int mode);
    ~CDelFilesDlg() override;
    int RunModal();  // 1 delete, 2 cancel

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;
    int    m_Mode;

private:
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
};

// The monitor notice ("Monitor.wui"): one button.
class CMonitorNoticeDlg : public CDialogBase {
public:
    explicit CMonitorNoticeDlg(HWND parent);
    ~CMonitorNoticeDlg() override;
    int RunModal();

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;

private:
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
};

// Renaming a file ("NewFolder.Wui"): the caller sets the current name; the
// dialog edits its name part and keeps its extension. The parent window is
// asked with WM_QUERY_NAME_EXISTS (WM_USER + 1024) whether a new name is already used.
class CRenameFileDlg : public CDialogBase {
public:
    explicit CRenameFileDlg(HWND parent);
    ~CRenameFileDlg() override;
    void SetMaxLength(int n);                 // most characters of the name part (-1: no limit)
    void SetCurrentName(const char* name);
    int RunModal();                           // 1 OK (m_NewName holds the name), 2 cancelled

    void OnInit() override;
    void OnActivate() override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;
    char   m_CurrentName[260];
    char   m_NewName[260];
    int    m_MaxLength;
    HWND   m_QueryWnd;
    char   m_NamePart[260];
    char   m_ExtPart[260];

private:
    void OnOk();
    void ShowNameError();
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
};

// Naming a new folder ("NewFolder.Wui"). The folder itself is created by the
// caller; the dialog accepts only a name that can be a folder's name.
class CNewFolderDlg : public CDialogBase {
public:
    CNewFolderDlg(HWND parent, const char* parentFolder);
    ~CNewFolderDlg() override;
    // 1 OK (m_FolderPath is the new folder's path, "" when that path would be
    // too long), 2 cancel.
    int RunModal();
    // Copies the typed name (out: 260 bytes); returns its length + 1 (0 for a null buffer).
    int GetFolderName(char* out);

    void OnInit() override;
    void OnActivate() override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;
    char   m_FolderPath[260];
    char   m_Name[260];
    KROOBJ m_OkButton;

private:
    void OnOk();
    void UpdateOk();
    static int EventProc(KROOBJ sender, int event, intptr_t data, void* context);
};

// A name a folder may have: not empty, none of \ / : * ? " < > | or control
// characters, no "..", not "." and not ending in a dot or a blank.
int IsValidNewFolderName(const char* name);
