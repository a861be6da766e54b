#include "AppGlobals.h"

char g_SettingsFile[MAX_PATH];
char g_CustomSettingsFile[MAX_PATH];
char g_LutFile[MAX_PATH];
HINSTANCE g_hInstance;
HWND g_MainWnd;
KROOBJ g_BrowserFocus;
