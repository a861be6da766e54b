#include "AppGlobals.h"

namespace Gdiplus {
class Image;
}

char g_SettingsFile[MAX_PATH];
char g_CustomSettingsFile[MAX_PATH];
char g_LutFile[MAX_PATH];
HINSTANCE g_hInstance;
HWND g_MainWnd;
KROOBJ g_BrowserFocus;
// Loaded at start-up (Application.cpp); drawn and read by the windows.
Gdiplus::Image* g_ShadowImage;
char g_WhiteBalanceNames[10][1024];
