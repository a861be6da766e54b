#include "DialogBase.h"
#include "ModalHook.h"
#include "Resources.h"
#include "KroUI.h"

CDialogBase::CDialogBase(int modal) : m_hWnd(nullptr), m_hParent(nullptr), m_FormRoot(0), m_Modal(modal) {}

CDialogBase::~CDialogBase() {
    if (m_hWnd && IsWindow(m_hWnd) && (CDialogBase*)GetWindowLongPtrA(m_hWnd, GWLP_USERDATA) == this)
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
}

SIZE CDialogBase::FitFormToWindowSize() {
    RECT window, client;
    GetWindowRect(m_hWnd, &window);
    GetClientRect(m_hWnd, &client);
    KroSize size = {client.right - client.left, client.bottom - client.top};
    if (m_FormRoot) {
        KroCall(m_FormRoot, KRO_GET_PREFERRED_SIZE, (intptr_t)&size);
        KroCall(m_FormRoot, KRO_SET_SIZE, (intptr_t)&size);
        KroCall(m_FormRoot, KRO_RELAYOUT);
    }
    SIZE out = {size.Width + (window.right - window.left) - (client.right - client.left),
                size.Height + (window.bottom - window.top) - (client.bottom - client.top)};
    return out;
}

POINT CDialogBase::CentredOnDesktop(SIZE window) {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    POINT p = {desktop.left + ((desktop.right - desktop.left) - window.cx) / 2,
               desktop.top + ((desktop.bottom - desktop.top) - window.cy) / 2};
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
    return p;
}

void CDialogBase::SizeToContent() {
    if (!m_hWnd) return;
    SIZE size = FitFormToWindowSize();
    POINT at = CentredOnDesktop(size);
    MoveWindow(m_hWnd, at.x, at.y, size.cx, size.cy, TRUE);
}

void CDialogBase::OnInit() {}

void CDialogBase::OnMessage(HWND, UINT, WPARAM, LPARAM) {}

int CDialogBase::OnCommand(HWND, int id, LPARAM) {
    if (id == IDOK) OnEnter();
    else if (id == IDCANCEL) OnEscape();
    return 1;
}

int CDialogBase::OnNotify(WPARAM, LPARAM) { return 0; }

void CDialogBase::OnActivate() {}

void CDialogBase::OnSize(int width, int height) {
    if (!m_FormRoot) return;
    KroSize size = {width, height};
    KroCall(m_FormRoot, KRO_SET_SIZE, (intptr_t)&size);
    KroCall(m_FormRoot, KRO_RELAYOUT);
}

void CDialogBase::OnEnter() { EndModal(1); }

void CDialogBase::OnEscape() { EndModal(2); }

void CDialogBase::EndModal(INT_PTR code) {
    if (m_Modal && m_hWnd) EndDialog(m_hWnd, code);
}

INT_PTR CDialogBase::RunModal() {
    if (!m_Modal) {
        HWND hwnd = g_ResourceModule.CreateDialogParam(DIALOG_TEMPLATE_ID, m_hParent, DialogProc, (LPARAM)this);
        if (!hwnd) return 0;
        m_hWnd = hwnd;
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        return 1;
    }
    const intptr_t key = (intptr_t)this;
    DisableProcessWindows(key);
    INT_PTR result = g_ResourceModule.DialogBoxParam(DIALOG_TEMPLATE_ID, m_hParent, DialogProc, (LPARAM)this);
    // The window normally restores the others when it is destroyed; this also
    // covers a dialog that could not be created at all. Restoring twice is
    // harmless: the first restore removes the marks.
    RestoreProcessWindows(key);
    if (m_hParent && IsWindow(m_hParent)) {
        HWND owner = GetAncestor(m_hParent, GA_ROOT);
        if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner) && GetActiveWindow() != owner)
            SetActiveWindow(owner);
    }
    return result;
}

int CDialogBase::LoadForm(const char* name) {
    m_FormRoot = CreateUiSurface(m_hWnd, name, 0);
    return m_FormRoot != 0;
}

void CDialogBase::SetTitleFromString(int id) {
    if (!m_hWnd || !g_StringTable) return;
    KROOBJ item = (KROOBJ)KroCall(g_StringTable, KRO_GET_RESOURCE, id);
    if (!item) return;
    char title[260] = "";
    KroCall(item, KRO_GET_TEXT, sizeof title, (intptr_t)title);
    SetWindowTextA(m_hWnd, title);
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        CDialogBase* dlg = (CDialogBase*)lParam;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)dlg);
        if (dlg) {
            dlg->m_hWnd = hwnd;
            dlg->OnInit();
        }
        return 0;
    }
    CDialogBase* dlg = (CDialogBase*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    switch (msg) {
    case WM_DESTROY:
        if (dlg) {
            RestoreProcessWindows((intptr_t)dlg);
            dlg->m_hWnd = nullptr;
        }
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        CSurfaceManage::DetachSurface(hwnd);
        return 1;
    case WM_SIZE:
        if (dlg) dlg->OnSize(LOWORD(lParam), HIWORD(lParam));
        return 1;
    case WM_ACTIVATE:
        if (dlg && LOWORD(wParam) == WA_ACTIVE) {
            SetFocus(hwnd);
            dlg->OnActivate();
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return 0;
    case WM_CLOSE:
        if (dlg) dlg->OnEscape();
        return 1;
    case WM_NOTIFY:
        return dlg ? dlg->OnNotify(wParam, lParam) : 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (dlg && !dlg->m_Modal) {
            if (wParam == VK_ESCAPE) dlg->OnCommand(hwnd, IDCANCEL, 0);
            else if (wParam == VK_RETURN) dlg->OnCommand(hwnd, IDOK, 0);
        }
        return 0;
    case WM_COMMAND:
        if (dlg) dlg->OnCommand(hwnd, LOWORD(wParam), lParam);
        return 0;
    default:
        break;
    }
    if (!dlg) return 0;
    dlg->OnMessage(hwnd, msg, wParam, lParam);
    KroWinMsg m = {hwnd, msg, wParam, lParam};
    KroEvent ev;
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    return taken ? 1 : 0;
}
