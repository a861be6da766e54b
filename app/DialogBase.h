// The base of every dialog: a window made from the resource library's one
// dialog template whose client area shows a form. Modal dialogs are modal for
// the whole process: the other top-level windows are disabled while they run
// and exactly those are enabled again afterwards.
#pragma once
#include <windows.h>
#include "KroCore.h"

class CDialogBase {
public:
    explicit CDialogBase(int modal);

    virtual void SizeToContent();
    virtual void OnInit();
    virtual void OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int  OnCommand(HWND hwnd, int id, LPARAM lParam);
    virtual int  OnNotify(WPARAM wParam, LPARAM lParam);
    virtual void OnActivate();
    virtual void OnSize(int width, int height);
    virtual void OnEnter();
    virtual void OnEscape();
    virtual ~CDialogBase();

    // Modal: runs the dialog and returns the code given to EndDialog (-1 when
    // the window could not be created). Modeless: creates and shows the
    // window and returns 1 (0 when it could not be created).
    INT_PTR RunModal();
    // Shows the form `name` of the UI folder in the dialog; nonzero on success.
    int LoadForm(const char* name);
    // The window title from string-table item `id` (escapes not decoded).
    void SetTitleFromString(int id);

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND   m_hWnd;      // set at WM_INITDIALOG, cleared when the window is destroyed
    HWND   m_hParent;   // set by the derived constructor
    KROOBJ m_FormRoot;  // from LoadForm; owned by the window's surface
    int    m_Modal;

protected:
    // Lays the form out at its preferred size; the window size that gives
    // it that client size (the current size without a form).
    SIZE FitFormToWindowSize();
    // The top-left corner of a window of that size centred on the desktop,
    // never left of or above its origin.
    static POINT CentredOnDesktop(SIZE window);
    // Ends a modal dialog with `code` (nothing for a modeless one).
    void EndModal(INT_PTR code);
};

// The dialog template every dialog is made from.
enum { DIALOG_TEMPLATE_ID = 103 };
