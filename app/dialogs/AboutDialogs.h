// The splash window, the about dialog and the licence text dialog.
#pragma once
#include "DialogBase.h"

// Shows "v<major>.<minor> Release (<build>)" from the program's version
// resource in the form's "view" control; nothing when the program has no
// version information.
void ShowVersionText(KROOBJ formRoot);
// The same text for a module's version; 0 (and "") without version information.
int FormatVersionText(const char* modulePath, char* out, int size);

// The frameless splash ("splash.wui"): it closes after its period or on a
// press, never by a key.
class CSplashDlg : public CDialogBase {
public:
    explicit CSplashDlg(HWND parent, int periodMs = 80);
    ~CSplashDlg() override;
    int RunModal();

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;
    int    m_Period;

private:
    static int SplashEventProc(KROOBJ sender, int event, intptr_t data, void* context);
    void Close();
    KROOBJ m_Bound[8];
};

// The about dialog ("about.wui") with the version and the licence button.
class CAboutDlg : public CDialogBase {
public:
    explicit CAboutDlg(HWND parent);
    ~CAboutDlg() override;
    int RunModal();  // 1 OK, 2 Esc or close

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;

private:
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
};

// The licence text ("License.wui"): the program's licence and the notices
// of the libraries it ships, read from "License.txt" of the UI folder, in a
// scrolling view, with a button that copies the text to the clipboard.
class CLicenseTextDlg : public CDialogBase {
public:
    explicit CLicenseTextDlg(HWND parent);
    ~CLicenseTextDlg() override;
    int RunModal();  // 1 OK, 2 Esc or close

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

    // Puts the view's text on the clipboard; 1 on success.
    int CopyText();
    // The scroll position (the content's offset upwards) and its greatest value.
    int ScrollPosition() const { return m_Position; }
    int ScrollRange() const { return m_Range; }

    KROOBJ m_Holder;
    int    m_FirstLayout;
    int    m_Range;

private:
    void UpdateRange();
    void ScrollTo(int pos);
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
    static int ViewEventProc(KROOBJ sender, int event, intptr_t data, void* context);
    KROOBJ m_View;
    int    m_Position;
    int    m_TextHeight;
    int    m_VisibleHeight;
};

// The licence text file of the UI folder, in the ANSI code page ("" when missing).
int LoadLicenseText(char* out, int size);
