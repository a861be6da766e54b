#include "PreviewWindow.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "AppGlobals.h"
#include "BrowserFrame.h"
#include "ImageObject.h"
#include "PreviewMessages.h"
#include "PreviewWindowManager.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "Settings.h"

namespace {

const int kMinTrackWidth = 730;
const int kMinTrackHeight = 500;
const int kCascadeStep = 30;

class PaintGuard {
public:
    explicit PaintGuard(HWND hwnd) : m_Hwnd(hwnd) { m_Dc = BeginPaint(hwnd, &m_Ps); }
    ~PaintGuard() { EndPaint(m_Hwnd, &m_Ps); }
    PaintGuard(const PaintGuard&) = delete;
    PaintGuard& operator=(const PaintGuard&) = delete;
    HDC Dc() const { return m_Dc; }

private:
    HWND m_Hwnd;
    PAINTSTRUCT m_Ps;
    HDC m_Dc;
};

}  // namespace

CPreviewWindow::CPreviewWindow(CBrowserFrame* mainWindow, CPreviewWindowManager* manager, int raw,
                               CPreviewWindow* copyFrom)
    : m_MainWindow(mainWindow), m_Manager(manager), m_Raw(raw ? 1 : 0), m_hWnd(nullptr), m_Menu(nullptr),
      m_SourceImage(0), m_ListIndex(0), m_ListCount(1), m_AdjustMode(0), m_Rotation(0), m_Loading(1),
      m_FitIn(1), m_ZoomStep(0), m_PictOrgX(0), m_PictOrgY(0) {
    m_Path[0] = 0;
    m_Title[0] = 0;
    m_Custom = MakeNeutralAdjustSettings();
    m_Custom.Mode = ADJUST_CUSTOM;
    if (m_MainWindow) {
        int count = m_MainWindow->GetItemCount();
        m_ListCount = count > 0 ? count : 1;
    }

    RECT rect = {0, 0, 640, 480};
    int maximised = 0;
    if (copyFrom && copyFrom->m_hWnd) {
        WINDOWPLACEMENT wp;
        wp.length = sizeof wp;
        if (GetWindowPlacement(copyFrom->m_hWnd, &wp)) rect = wp.rcNormalPosition;
        int w = rect.right - rect.left, h = rect.bottom - rect.top;
        if (GetSystemMetrics(SM_CXSCREEN) - rect.left >= 60 && GetSystemMetrics(SM_CYSCREEN) - rect.top >= 60)
            OffsetRect(&rect, kCascadeStep, kCascadeStep);
        else
            SetRect(&rect, 0, 0, w, h);
        maximised = IsZoomed(copyFrom->m_hWnd) ? 1 : 0;
        m_FitIn = copyFrom->m_FitIn;
        m_ZoomStep = copyFrom->m_ZoomStep;
        m_PictOrgX = copyFrom->m_PictOrgX;
        m_PictOrgY = copyFrom->m_PictOrgY;
    } else {
        ReviewPlacement fromFile;
        memset(&fromFile, 0, sizeof fromFile);
        LoadReviewPlacement(&fromFile, 1, 0);
        rect = fromFile.Rect;
        if (m_MainWindow) {
            const ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
            maximised = shared.IsMaximal;
            m_FitIn = shared.FitInMode;
            m_ZoomStep = shared.ZoomValue;
            m_PictOrgX = shared.PictOrgX;
            m_PictOrgY = shared.PictOrgY;
        }
    }

    char className[MAX_PATH];
    lstrcpynA(className, GetResString(197), MAX_PATH);
    if (!className[0]) lstrcpyA(className, "LumoraPreview");   // a class needs a name even without the table
    char title[MAX_PATH];
    lstrcpynA(title, GetResString(196), MAX_PATH);
    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    RegisterProgramWindowClass(className, WindowProc, nullptr);

    m_Menu = g_ResourceModule.LoadMenu(IDM_PREVIEW_MENU);
    m_hWnd = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, nullptr, m_Menu, instance, nullptr);
    if (!m_hWnd) {
        if (m_Menu) DestroyMenu(m_Menu);
        m_Menu = nullptr;
        return;
    }
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, (LONG_PTR)this);
    if (m_Menu) {
        // Commands of the window that are not there yet stay greyed.
        int count = GetMenuItemCount(m_Menu);
        for (int i = 0; i < count; ++i) EnableMenuItem(m_Menu, i, MF_BYPOSITION | MF_GRAYED);
        DrawMenuBar(m_hWnd);
    }
    ShowWindow(m_hWnd, maximised ? SW_SHOWMAXIMIZED : SW_SHOW);
}

CPreviewWindow::~CPreviewWindow() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    Kro0Release(m_SourceImage);
    m_SourceImage = 0;
}

int CPreviewWindow::SetImage(KROOBJ image, int listIndex) {
    char path[MAX_PATH] = "";
    if (!image || !CImageObject::GetFilePath(image, path, sizeof path) || !path[0]) return 0;
    Kro0Retain(image);
    Kro0Release(m_SourceImage);
    m_SourceImage = image;
    lstrcpynA(m_Path, path, MAX_PATH);
    m_Raw = CImageObject::IsRaw(image) ? 1 : 0;
    m_ListIndex = listIndex;
    m_Rotation = 0;
    // The frame shows the browser's image object at once: nothing is left to load.
    m_Loading = 0;
    UpdateTitle();
    return 1;
}

void CPreviewWindow::SetListPosition(int index, int count) {
    m_ListIndex = index;
    m_ListCount = count > 0 ? count : 1;
    UpdateTitle();
}

void CPreviewWindow::UpdateTitle() {
    const char* name = m_Path[0] ? PathFindFileNameA(m_Path) : "";
    lstrcpynA(m_Title, name, MAX_PATH);
    if (m_hWnd) {
        SetWindowTextA(m_hWnd, m_Title[0] ? m_Title : GetResString(196));
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

void CPreviewWindow::StoreAdjustSettings(const AdjustSettings* block, int flag) {
    if (!block) return;
    if (block->ChangeMask == ADJUST_CHANGE_WHITE_BALANCE) m_Custom.WhiteBalance = block->WhiteBalance;
    else m_Custom = *block;
    m_Custom.Mode = ADJUST_CUSTOM;
    if (flag) m_AdjustMode = ADJUST_CUSTOM;
}

int CPreviewWindow::RotateData(int angle, int notify) {
    if (!m_MainWindow || !m_Path[0]) return 0;
    int index = m_MainWindow->FindItemByPath(m_Path);
    if (index < 0) return 0;
    return m_MainWindow->RotateItem(index, angle, notify);
}

void CPreviewWindow::RotateAndRender(int angle, int flag) {
    m_Rotation = ((m_Rotation + angle) % 360 + 360) % 360;
    StartRerender(flag);
}

void CPreviewWindow::StartRerender(int) {
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPreviewWindow::KeepPlacement() {
    if (!m_MainWindow || !m_hWnd) return;
    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (!GetWindowPlacement(m_hWnd, &wp)) return;
    ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
    shared.Rect = wp.rcNormalPosition;
    shared.IsMaximal = IsZoomed(m_hWnd) ? 1 : 0;
}

void CPreviewWindow::Paint() {
    PaintGuard paint(m_hWnd);
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillRect(paint.Dc(), &client, (HBRUSH)GetStockObject(DKGRAY_BRUSH));
    SetBkMode(paint.Dc(), TRANSPARENT);
    SetTextColor(paint.Dc(), RGB(230, 230, 230));
    char line[MAX_PATH + 64];
    snprintf(line, sizeof line, "%s  (%d / %d)", m_Title, m_ListIndex + 1, m_ListCount);
    DrawTextA(paint.Dc(), line, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CPreviewWindow::Teardown() {
    // The manager deletes this object: nothing of it may be touched afterwards.
    if (m_Manager) m_Manager->RemoveWindow(this);
}

LRESULT CALLBACK CPreviewWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CPreviewWindow* self = (CPreviewWindow*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (msg == WM_NCDESTROY && self) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->m_hWnd = nullptr;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (self && self->m_hWnd == hwnd) return self->OnMessage(msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CPreviewWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        KeepPlacement();
        return 0;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = (MINMAXINFO*)lParam;
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
        return 0;
    }
    case WM_ACTIVATE:
        if (!m_Manager) return 0;
        if (HIWORD(wParam)) {
            m_Manager->Activate(nullptr);
            return 0;
        }
        if (LOWORD(wParam) == WA_INACTIVE) return 0;
        m_Manager->Activate(this);
        SetFocus(m_hWnd);
        return 0;
    case WM_CLOSE: {
        // The window is only asked to go here: the manager's queue takes it
        // down on a later tick, outside whatever handler sent the close.
        ReviewPlacement record;
        memset(&record, 0, sizeof record);
        if (m_MainWindow) record = m_MainWindow->GetReviewPlacement();
        record.FitInMode = m_FitIn;
        record.ZoomValue = m_ZoomStep;
        record.PictOrgX = m_PictOrgX;
        record.PictOrgY = m_PictOrgY;
        SaveReviewPlacement(m_hWnd, &record);
        if (m_MainWindow) {
            ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
            shared.FitInMode = m_FitIn;
            shared.ZoomValue = m_ZoomStep;
            shared.PictOrgX = m_PictOrgX;
            shared.PictOrgY = m_PictOrgY;
        }
        if (m_Manager) m_Manager->PostClose(this);
        else DestroyWindow(m_hWnd);
        return 0;
    }
    case WM_DESTROY_PREVIEW: {
        HWND hwnd = m_hWnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        DestroyWindow(hwnd);
        Teardown();
        return 0;
    }
    case WM_STOP_WORKERS:
        return 0;   // no worker runs in this window
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_PREVIEW_CLOSE) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}
