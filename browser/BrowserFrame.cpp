#include "BrowserFrame.h"
#include "AppGlobals.h"
#include "Resources.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "KroUI.h"

#include <shlwapi.h>
#include <string.h>

KROOBJ g_BrowserTreeCtrl;
KROOBJ g_BrowserListCtrl;
HMENU g_MainMenu;

namespace {
const int kMinTrackWidth = 750;
const int kMinTrackHeight = 500;
}

CBrowserFrame::CBrowserFrame(const char* startFolder) : m_hWnd(nullptr), m_FormRoot(0) {
    m_PendingFile[0] = 0;
    m_CurrentFolder[0] = 0;
    Startup(startFolder);
}

CBrowserFrame::~CBrowserFrame() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
    if (g_MainWnd && g_MainWnd == m_hWnd) g_MainWnd = nullptr;
    m_hWnd = nullptr;
    Kro0Release(m_FormRoot);
    m_FormRoot = 0;
}

int CBrowserFrame::Startup(const char* startFolder) {
    char path[MAX_PATH] = "";
    ReadLastBrowsePath(path);
    if (startFolder && startFolder[0] && PathFileExistsA(startFolder)) lstrcpynA(path, startFolder, MAX_PATH);
    lstrcpynA(m_CurrentFolder, path, MAX_PATH);

    if (!CreateMainWindow()) return 0;
    if (!LoadMainForm()) {
        // A window without its form is of no use: it goes, and the program
        // ends instead of waiting on a window nobody can see.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
        if (g_MainWnd == m_hWnd) g_MainWnd = nullptr;
        m_hWnd = nullptr;
        return 0;
    }
    // The splash, the folder tree, the image cache and the preview-window
    // manager join the start-up here, in that order, as they come.
    RECT rect;
    int zoomed = 0;
    ReadMainWindowRect(&rect, &zoomed, 0);
    ShowWindow(m_hWnd, zoomed ? SW_MAXIMIZE : SW_SHOW);
    UpdateWindow(m_hWnd);
    return 1;
}

int CBrowserFrame::CreateMainWindow() {
    char name[MAX_PATH];
    lstrcpynA(name, GetResString(192), MAX_PATH);
    // The menu belongs to the window and goes with it: every window gets its own.
    if (!g_MainMenu || !IsMenu(g_MainMenu)) g_MainMenu = g_ResourceModule.LoadMenu(IDM_MAIN_MENU);

    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    WNDCLASSEXA wc;
    memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = 16;
    wc.hInstance = instance;
    wc.hIcon = g_ResourceModule.LoadIcon(IDI_LUMORA, GetSystemMetrics(SM_CXICON));
    wc.hIconSm = g_ResourceModule.LoadIcon(IDI_LUMORA, GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = MAKEINTRESOURCEA(IDM_MAIN_MENU);
    wc.lpszClassName = name;
    RegisterClassExA(&wc);

    RECT rect;
    ReadMainWindowRect(&rect, nullptr, 0);
    HWND hwnd = CreateWindowExA(0, name, name, WS_OVERLAPPEDWINDOW, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, g_MainMenu, instance, nullptr);
    if (!hwnd) return 0;
    m_hWnd = hwnd;
    g_MainWnd = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    return 1;
}

int CBrowserFrame::LoadMainForm() {
    KROOBJ root = CreateUiSurface(m_hWnd, "Main.wui", 0);
    if (!root) return 0;
    m_FormRoot = Kro0Retain(root);
    RECT client;
    GetClientRect(m_hWnd, &client);
    KroSize size = {client.right - client.left, client.bottom - client.top};
    KroCall(m_FormRoot, KRO_SET_SIZE, (intptr_t)&size);
    KroCall(m_FormRoot, KRO_RELAYOUT);
    KROOBJ folderView = (KROOBJ)KroCall(m_FormRoot, KRO_FIND_CHILD, 1, (intptr_t) "view_7");
    if (folderView && m_CurrentFolder[0]) KroCall(folderView, KRO_SET_TEXT, (intptr_t)m_CurrentFolder);
    return 1;
}

int CBrowserFrame::SaveSettings() {
    int ok = SaveMainWindowPlacement();
    ok &= WriteLastBrowsePath(m_CurrentFolder);
    return ok;
}

LRESULT CALLBACK CBrowserFrame::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CBrowserFrame* frame = (CBrowserFrame*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (msg == WM_NCDESTROY && frame) {
        frame->m_hWnd = nullptr;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        frame = nullptr;
    }
    if (frame && frame->m_hWnd == hwnd) return frame->OnMessage(msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CBrowserFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE:
        if (m_FormRoot) {
            KroSize size = {LOWORD(lParam), HIWORD(lParam)};
            KroCall(m_FormRoot, KRO_SET_SIZE, (intptr_t)&size);
        }
        return 0;
    case WM_ACTIVATE:
        if (HIWORD(wParam) == 0 && LOWORD(wParam) != WA_INACTIVE && g_BrowserFocus) {
            Kro0SetGValue(KRO_GVALUE_FOCUS, 0);
            Kro0SetGValue(KRO_GVALUE_FOCUS, g_BrowserFocus);
        }
        return 0;
    case WM_SETFOCUS:
        return 0;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = (MINMAXINFO*)lParam;
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_EXIT && IsWindowEnabled(m_hWnd)) SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        // The settings are saved while the window still has its placement;
        // then the window goes and the message loop ends.
        SaveSettings();
        DestroyWindow(m_hWnd);
        return 0;
    case WM_DESTROY:
        if (g_MainWnd == m_hWnd) g_MainWnd = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    KroWinMsg m = {m_hWnd, msg, wParam, lParam};
    KroEvent ev;
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}
