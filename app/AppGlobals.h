// Process-wide values of the application foundation.
#pragma once
#include <windows.h>

// Full paths of the program's data files, fixed at start-up beside the program.
extern char g_SettingsFile[MAX_PATH];        // "Lumvex.ini"
extern char g_CustomSettingsFile[MAX_PATH];  // "Setting.xml"
extern char g_LutFile[MAX_PATH];             // "Lut.bin"

// The program's instance, stored when the main window is created.
extern HINSTANCE g_hInstance;

// The main window's handle; set by the main window when it is created and
// cleared when it is destroyed (read here to save its placement and to close it).
extern HWND g_MainWnd;

// The browser control (folder tree or thumbnail list) that last took the
// keyboard focus; the main window gives the focus back to it on activation.
#include "KroCore.h"
extern KROOBJ g_BrowserFocus;
