// The program's main window. For now the window itself with its menu and its
// form "Main.wui": it reads and saves its placement and the browsed folder,
// and closing it ends the program.
#pragma once
#include <windows.h>
#include "KroCore.h"

// The browser's folder tree control and the thumbnail list's inner "table"
// control, kept for the application's focus hook (0 while they do not exist).
extern KROOBJ g_BrowserTreeCtrl;
extern KROOBJ g_BrowserListCtrl;
// The main menu (menu 101 of the resource library).
extern HMENU g_MainMenu;

class CBrowserFrame {
public:
    explicit CBrowserFrame(const char* startFolder);
    virtual ~CBrowserFrame();

    // Creates, fills and shows the window; 0 when the window or its form could
    // not be made.
    int Startup(const char* startFolder);
    // Writes the window placement and the browsed folder to the settings file.
    // 1 when everything was written.
    int SaveSettings();

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND   m_hWnd;
    KROOBJ m_FormRoot;                 // retained
    char   m_PendingFile[MAX_PATH];    // the file named on the command line
    char   m_CurrentFolder[MAX_PATH];

private:
    int CreateMainWindow();
    int LoadMainForm();
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
};
