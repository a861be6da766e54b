// The preview window itself: construction and placement, the form and its
// handler table, the window procedure with the private messages, keyboard,
// cursors, activation and teardown. The workers are in PreviewWorkers.cpp,
// the commands in PreviewCommands.cpp, zoom and scrolling in PreviewZoom*.cpp.
#include "PreviewWindow.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "AppGlobals.h"
#include "BrowserFrame.h"
#include "AdjustPanel.h"
#include "ImageCache.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewMessages.h"
#include "PreviewWindowManager.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "Settings.h"
#include "Viewpane.h"
#include "WarningDlg.h"

namespace {

// These two are handed to Windows in WM_GETMINMAXINFO. During CreateWindowExA the object is not
// yet attached to the window, so they do not apply to the creation itself.
const int kMinTrackWidth = 730;
const int kMinTrackHeight = 500;
const int kCascadeStep = 30;
// OnMessage tells timers apart by id alone, and id 1 is the progress timer, so this one has to
// differ from it.
const UINT_PTR kReadoutTimer = 2;
const UINT kReadoutPeriod = 100;
const int kStrTitle = 43;
const int kStrOpenFailed = 47;
const int kStrPreviewTitle = 196;
const int kStrPreviewClass = 197;

// A rectangle that lies on no monitor is moved onto the nearest one (its
// size kept, cut to that monitor's work area).
void KeepOnAMonitor(RECT* rect) {
    // With MONITOR_DEFAULTTONULL the call returns null only when the rectangle touches no monitor.
    // A window that overlaps one by just a strip therefore keeps its position and size.
    if (MonitorFromRect(rect, MONITOR_DEFAULTTONULL)) return;
    HMONITOR monitor = MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return;
    const RECT& work = info.rcWork;
    LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w > work.right - work.left) w = work.right - work.left;
    if (h > work.bottom - work.top) h = work.bottom - work.top;
    if (w < 1) w = 640;
    if (h < 1) h = 480;
    // On a work area of 0,0 to 1920,1040, a 1000 by 700 window at 5000,100 ends at 920,100. The
    // left and top limits come first; as the size was already cut to the work area, pulling in the
    // right and bottom edges cannot push the window past them again.
    LONG x = rect->left, y = rect->top;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    if (x + w > work.right) x = work.right - w;
    if (y + h > work.bottom) y = work.bottom - h;
    SetRect(rect, x, y, x + w, y + h);
}

}  // namespace

// Sets every plain member first, then settles placement and view state, and only then creates the
// window, its form and the readout tip. If the window cannot be created the constructor returns
// early with m_hWnd null. m_Loading starts at 1, which makes SaveImage refuse until a load has
// cleared it.
CPreviewWindow::CPreviewWindow(CBrowserFrame* mainWindow, CPreviewWindowManager* manager, int raw,
                               CPreviewWindow* copyFrom)
    : m_MainWindow(mainWindow), m_Manager(manager), m_Raw(raw ? 1 : 0), m_FullLoad(0), m_hWnd(nullptr),
      m_Menu(nullptr), m_Form(0), m_View(0), m_ProgressBar(0), m_DisplayedImage(0), m_SourceImage(0),
      m_CleanImage(0), m_TitleCached(0), m_ListIndex(0), m_ListCount(1), m_AdjustMode(0), m_SettingsEqual(1),
      m_ClipWarning(0), m_ClipShadow(0), m_ClipHighlight(255), m_ProgressPos(0), m_FullWidth(0), m_FullHeight(0),
      m_Loading(1), m_ViewReady(0), m_RenderAllowed(0), m_RerenderPending(0), m_FitIn(1), m_ZoomStep(0),
      m_PictOrgX(0), m_PictOrgY(0), m_Rotation(0), m_PendingRotation(0), m_WorkImage(0), m_WorkWidth(0),
      m_WorkHeight(0), m_InCache(0), m_RenderThread(nullptr), m_LoadJob(nullptr), m_RenderJob(nullptr),
      m_LoadGeneration(0), m_RenderGeneration(0), m_StaleResults(0), m_ShownResults(0), m_ProgressTimer(0),
      m_ProgressShown(0), m_ReleaseThread(nullptr), m_Destroying(0) {
    InitZoomState();
    m_Histogram = nullptr;
    m_AutoWorkImage = 0;
    m_CustomSetupFor[0] = 0;
    // String 88 is only the first choice: "Default" replaces it when the table has no text, and
    // the name of the copied window or of the current custom setting replaces either one below.
    lstrcpynA(m_CustomName, GetResString(88), sizeof m_CustomName);
    if (!m_CustomName[0]) lstrcpyA(m_CustomName, "Default");
    m_Path[0] = 0;
    m_Title[0] = 0;
    m_Info[0] = 0;
    m_CachePath[0] = 0;
    m_LoadRenderKnown = 0;
    m_FormWidth = m_FormHeight = -1;
    m_LoadSettings = MakeNeutralAdjustSettings();
    SetRectEmpty(&m_LoadRegion);
    m_LoadOutput.cx = m_LoadOutput.cy = 0;
    m_LoadRotation = 0;
    m_Custom = MakeNeutralAdjustSettings();
    m_Custom.Mode = ADJUST_CUSTOM;
    m_Auto = MakeNeutralAdjustSettings();
    m_Auto.Mode = ADJUST_AUTO;
    m_AsShot = MakeNeutralAdjustSettings();
    m_AsShot.Mode = ADJUST_AS_SHOT;
    if (m_MainWindow) {
        int count = m_MainWindow->GetItemCount();
        m_ListCount = count > 0 ? count : 1;
    }

    RECT rect = {0, 0, 640, 480};
    int maximised = 0;
    if (copyFrom && copyFrom->m_hWnd) {
        m_ClipWarning = copyFrom->m_ClipWarning;
        m_ClipShadow = copyFrom->m_ClipShadow;
        m_ClipHighlight = copyFrom->m_ClipHighlight;
        // rcNormalPosition is the restored rectangle even while the source window is maximised, so
        // the copy has a sensible size to go back to. The maximised state is carried over
        // separately.
        WINDOWPLACEMENT wp;
        wp.length = sizeof wp;
        if (GetWindowPlacement(copyFrom->m_hWnd, &wp)) rect = wp.rcNormalPosition;
        int w = rect.right - rect.left, h = rect.bottom - rect.top;
        // The copy steps 30 pixels right and down while the source's corner is at least 60 pixels
        // from the right and bottom of the primary screen. On a 1920 wide screen a source at left
        // 1850 leaves 70 and gives 1880; a copy of that one has only 40 left and starts again at
        // 0,0 with the same size.
        if (GetSystemMetrics(SM_CXSCREEN) - rect.left >= 60 && GetSystemMetrics(SM_CYSCREEN) - rect.top >= 60)
            OffsetRect(&rect, kCascadeStep, kCascadeStep);
        else
            SetRect(&rect, 0, 0, w, h);
        maximised = IsZoomed(copyFrom->m_hWnd) ? 1 : 0;
        m_FitIn = copyFrom->m_FitIn;
        m_ZoomStep = copyFrom->m_ZoomStep;
        m_PictOrgX = copyFrom->m_PictOrgX;
        m_PictOrgY = copyFrom->m_PictOrgY;
        // The custom values travel together with their name and the active mode, so the copy shows
        // the same adjustment under the same label. The rotation is not copied and starts at 0.
        lstrcpynA(m_CustomName, copyFrom->m_CustomName, sizeof m_CustomName);
        m_Custom = copyFrom->m_Custom;
        m_AdjustMode = copyFrom->m_AdjustMode;
    } else {
        ReadClippingWarning(&m_ClipWarning, &m_ClipShadow, &m_ClipHighlight);
        char name[sizeof m_CustomName] = "";
        ReadCurrentCustomSetting(name, sizeof name);
        if (name[0]) lstrcpynA(m_CustomName, name, sizeof m_CustomName);
        ReviewPlacement fromFile;
        // Zeroed first, so a load that fills in nothing leaves an empty rectangle, which becomes
        // 640 by 480 below. Only the rectangle is taken from this record: the maximised state, fit
        // mode, zoom step and picture origin come from the browser's shared record, or keep their
        // initial values when there is no browser.
        memset(&fromFile, 0, sizeof fromFile);
        LoadReviewPlacement(&fromFile, 1, 0);
        rect = fromFile.Rect;
        if (m_MainWindow) {
            const ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
            maximised = shared.IsMaximal ? 1 : 0;
            m_FitIn = shared.FitInMode;
            m_ZoomStep = shared.ZoomValue;
            m_PictOrgX = shared.PictOrgX;
            m_PictOrgY = shared.PictOrgY;
        }
    }
    // Thresholds from the settings file are kept inside 0..255, shadow below highlight.
    SetClippingWarning(m_ClipWarning, m_ClipShadow, m_ClipHighlight);
    // Equal thresholds count as crossed too. Shadow 200 with highlight 100 becomes 10 and 250:
    // both are replaced, since changing one alone could leave the pair crossed or nearly touching.
    if (m_ClipShadow >= m_ClipHighlight) {
        m_ClipShadow = 10;
        m_ClipHighlight = 250;
    }
    SanitizeZoomPlacement(&m_FitIn, &m_ZoomStep, &m_PictOrgX, &m_PictOrgY);
    // This has to come before KeepOnAMonitor, so that the monitor test is made with the size the
    // window will really get.
    if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1) SetRect(&rect, rect.left, rect.top, rect.left + 640, rect.top + 480);
    KeepOnAMonitor(&rect);

    char className[MAX_PATH];
    lstrcpynA(className, GetResString(kStrPreviewClass), MAX_PATH);
    if (!className[0]) lstrcpyA(className, "LumoraPreview");   // a class needs a name even without the table
    char title[MAX_PATH];
    lstrcpynA(title, GetResString(kStrPreviewTitle), MAX_PATH);
    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    RegisterProgramWindowClass(className, WindowProc, nullptr);

    m_Menu = g_ResourceModule.LoadMenu(IDM_PREVIEW_MENU);
    m_hWnd = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, nullptr, m_Menu, instance, nullptr);
    // A menu that belongs to a window is destroyed with it. Without a window it still belongs to
    // this object, so it is freed here.
    if (!m_hWnd) {
        if (m_Menu) DestroyMenu(m_Menu);
        m_Menu = nullptr;
        return;
    }
    // From here on WindowProc passes messages to OnMessage; those sent during creation went to the
    // default procedure. It needs m_hWnd set as well, because WindowProc compares the two handles
    // before it uses the object.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, (LONG_PTR)this);
    // Without its form the window still shows its title; everything that
    // needs the form or the view checks for it.
    if (LoadForm()) {
        // The form at the window's client size, laid out at once.
        RECT client;
        GetClientRect(m_hWnd, &client);
        // A client rectangle starts at 0,0, so its right and bottom are the width and height.
        KroSize size = {client.right, client.bottom};
        KroCall(m_Form, KRO_SET_SIZE, (intptr_t)&size);
        KroCall(m_Form, KRO_RELAYOUT);
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }

    if (m_View) KroCall(m_View, KRO_VIEW_SET_FIT, 1);
    // Showing the window sends WM_SIZE and WM_ACTIVATE straight into OnMessage, so KeepPlacement,
    // OnClientSize and OnActivate can run while the constructor is still on the stack. Members
    // they read must be set above this line.
    ShowWindow(m_hWnd, maximised ? SW_SHOWMAXIMIZED : SW_SHOW);
    RefreshInfoWindow();
    RECT tip = {0, 0, 80, 24};
    m_ReadoutTip.Create(m_hWnd, tip, WS_POPUP);
    SetTimer(m_hWnd, kReadoutTimer, kReadoutPeriod, nullptr);
}

// Runs either after Teardown, with the window gone and the cache entry given up, or on an object
// deleted directly. The steps shared with Teardown are therefore guarded by m_InCache and m_hWnd.
// Workers end first because they use the images and the working image released below.
CPreviewWindow::~CPreviewWindow() {
    m_Destroying = 1;
    WaitForWorkers();
    if (m_InCache && m_MainWindow && m_MainWindow->GetImageCache())
        m_MainWindow->GetImageCache()->RemoveUser(m_CachePath, this);
    m_InCache = 0;
    FreeWorkImage();
    // The view lets go of its image before ReleaseImages drops this object's references.
    if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
    ReleaseImages();
    DestroyHistogram();
    // A window deleted without its teardown still takes its panel along
    // (the panel's window is owned by this one).
    DestroyAdjustPanel();
    if (m_hWnd && IsWindow(m_hWnd)) {
        // Detached before DestroyWindow, so that the messages sent during destruction go to the
        // default procedure and not to a half-destroyed object.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    if (m_Form) {
        // The form's handlers carry this object as their context, so they are cleared before the
        // reference is dropped, in case the form outlives it.
        BindHandlers(0);
        Kro0Release(m_Form);
        m_Form = 0;
    }
}

// ---------------------------------------------------------------------------
// Form

KROOBJ CPreviewWindow::Control(const char* name) const {
    // Gives 0 without a form, so callers test the result before sending anything to it.
    return m_Form ? (KROOBJ)KroCall(m_Form, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

void CPreviewWindow::EnableControl(const char* name, int on) {
    if (KROOBJ c = Control(name)) KroCall(c, KRO_ENABLE, on ? 1 : 0);
}

// Returns 0 with nothing bound when the surface cannot be built. The reference taken on the root
// is released in the destructor; m_View and m_ProgressBar are plain lookups without a reference of
// their own, used while m_Form is held.
int CPreviewWindow::LoadForm() {
    KROOBJ root = CreateUiSurface(m_hWnd, "Preview.wui", 0);
    if (!root) return 0;
    m_Form = Kro0Retain(root);
    BindHandlers(1);
    m_View = Control("imgc_1");
    m_ProgressBar = Control("scrl_11");
    if (m_View) KroCall(m_View, KRO_VIEW_SET_CALLBACK, (intptr_t)PreviewViewEventProc, (intptr_t)this);
    ResetProgressBar();
    return 1;
}

// One handler for the tool buttons of this window (the sender tells which);
// zoom and the rulers have their own.
int CPreviewWindow::ToolHandler(KROOBJ sender, int event, intptr_t data, void* context) {
    // Finds the command by comparing the sender with each named control, then goes through
    // OnCommand, so a button and its menu entry run the same code. A control bound to this handler
    // in BindHandlers needs a row here too, otherwise its click returns 0 and does nothing. The -1
    // row marks the one button that has no command id.
    CPreviewWindow* self = (CPreviewWindow*)context;
    if (!self || event != KRO_EV_CLICK || !self->m_Form) return 0;
    struct { const char* Name; int Command; } const map[] = {
        {"Btn_Previous", ID_PREVIOUS_FILE}, {"Btn_Next", ID_NEXT_FILE},   {"Btn_RotateCCW", ID_ROTATE_CCW},
        {"Btn_RotateCW", ID_ROTATE_CW},     {"Btn_Mark", ID_MARK},        {"Btn_Lock", ID_LOCK},
        {"Btn_Delete", ID_DELETE},          {"Btn_Print", ID_PREVIEW_PRINT}, {"Btn_Information", -1},
        {"butn_savesettimg", ID_WRITE_SETTINGS_TO_FILE},
    };
    for (const auto& m : map) {
        if (sender != self->Control(m.Name)) continue;
        if (m.Command == -1) {
            self->ToggleInfoWindow();
            return 1;
        }
        self->OnCommand(m.Command, 0);
        return 1;
    }
    return 0;
}

// One table serves both directions: with bind 0 the same names are sent with null callbacks and a
// null context, so a control added here is also unbound at the end.
void CPreviewWindow::BindHandlers(int bind) {
    if (!m_Form) return;
    void* owner = bind ? this : nullptr;
    KroEventCallback tool = bind ? ToolHandler : nullptr;
    const HandlerEntry table[] = {
        {"radg_adjustmode", bind ? AdjustModeHandler : nullptr, owner},
        {"comb_custom", bind ? CustomComboHandler : nullptr, owner},
        {"butn_savesettimg", tool, owner},
        {"Btn_SaveFile", bind ? SaveFileHandler : nullptr, owner},
        {"Btn_SaveImageAs", bind ? SaveImageAsHandler : nullptr, owner},
        {"Btn_AdjustmentControls", bind ? AdjustPanelHandler : nullptr, owner},
        {"Btn_ZoomIn", bind ? ZoomInHandler : nullptr, owner},
        {"Btn_ZoomOut", bind ? ZoomOutHandler : nullptr, owner},
        {"Btn_Previous", tool, owner},
        {"Btn_Next", tool, owner},
        {"Btn_Information", tool, owner},
        {"Btn_RotateCCW", tool, owner},
        {"Btn_RotateCW", tool, owner},
        {"Btn_Print", tool, owner},
        {"Btn_Mark", tool, owner},
        {"Btn_Lock", tool, owner},
        {"Btn_Delete", tool, owner},
        {"Btn_Fitin", bind ? FitInHandler : nullptr, owner},
        {"cdfa_111", bind ? VertRulerHandler : nullptr, owner},
        {"cdfa_112", bind ? HorzRulerHandler : nullptr, owner},
        {"cdfa_113", bind ? RulerCornerHandler : nullptr, owner},
    };
    KroCall(m_Form, KRO_SET_HANDLERS, (intptr_t)(sizeof table / sizeof table[0]), (intptr_t)table);
}

intptr_t CPreviewWindow::PreviewViewEventProc(KROOBJ view, int event, intptr_t data, intptr_t extra, void* context) {
    CPreviewWindow* self = (CPreviewWindow*)context;
    if (!self) return 0;
    // Event 2007 brings a position for the progress bar, and 2008 is answered with 1 while a
    // render job exists. Everything else goes to OnViewEvent, whose result is returned to the
    // view.
    switch (event) {
    case 2007:
        self->SetProgressBarPos((int)data);
        return 0;
    case 2008:
        return self->m_RenderJob ? 1 : 0;
    default:
        return self->OnViewEvent(event, data, extra);
    }
}

// ---------------------------------------------------------------------------
// Placement, activation, keyboard and cursor

void CPreviewWindow::KeepPlacement() {
    if (!m_MainWindow || !m_hWnd) return;
    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (!GetWindowPlacement(m_hWnd, &wp)) return;
    ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
    // The restored rectangle is kept, not the current one, so a maximised window does not record
    // the full screen as its normal size.
    shared.Rect = wp.rcNormalPosition;
    shared.IsMaximal = IsZoomed(m_hWnd) ? 1 : 0;
}

void CPreviewWindow::WritePlacementAndClose() {
    ReviewPlacement record;
    memset(&record, 0, sizeof record);
    // Starting from the shared record carries over the fields that are not set below, such as the
    // rectangle last stored by KeepPlacement.
    if (m_MainWindow) record = m_MainWindow->GetReviewPlacement();
    record.IsMaximal = IsZoomed(m_hWnd) ? 1 : 0;
    record.FitInMode = m_FitIn;
    record.ZoomValue = m_ZoomStep;
    record.PictOrgX = m_PictOrgX;
    record.PictOrgY = m_PictOrgY;
    SaveReviewPlacement(m_hWnd, &record);
    if (m_MainWindow) {
        // The next preview opened without a window to copy reads its fit mode, zoom step and
        // origin from here.
        ReviewPlacement& shared = m_MainWindow->GetReviewPlacement();
        shared.FitInMode = m_FitIn;
        shared.ZoomValue = m_ZoomStep;
        shared.PictOrgX = m_PictOrgX;
        shared.PictOrgY = m_PictOrgY;
    }
    // The window is only asked to go here: the manager's queue takes it down
    // on a later tick, outside whatever handler sent the close.
    if (m_Manager) m_Manager->PostClose(this);
    else DestroyWindow(m_hWnd);
}

void CPreviewWindow::OnActivate(WPARAM wParam, LPARAM lParam) {
    if (!m_Manager) return;
    // A nonzero high word means the window is minimised, and the manager is then told that no
    // preview is active. A plain deactivation is ignored below, so the manager keeps its last
    // active window while another program or a dialog has the focus.
    if (HIWORD(wParam)) {
        m_Manager->Activate(nullptr);
        return;
    }
    if (LOWORD(wParam) == WA_INACTIVE) return;
    // A click into this window's own satellites keeps the activation where it is.
    if (lParam && (HWND)lParam == GetInfoWindowHandle()) return;
    if (lParam && GetAdjustPanel() && (HWND)lParam == GetAdjustPanel()->GetWindow()) return;
    m_Manager->Activate(this);
    SetFocus(m_hWnd);
    RefreshInfoWindow();
}

// A result of 1 means the cursor has been set, and WM_SETCURSOR then returns TRUE so that default
// handling does not replace it. The eyedropper is tested before the hand and wins when both would
// apply.
int CPreviewWindow::OnSetCursor(LPARAM lParam) {
    if (LOWORD(lParam) != HTCLIENT || !m_View || !m_DisplayedImage) return 0;
    HWND viewWnd = (HWND)KroCall(m_View, KRO_GET_HWND);
    if (!viewWnd) return 0;
    POINT p;
    GetCursorPos(&p);
    // IsPointOnImage and ShowReadout are given the point in the view's client coordinates, not in
    // this window's.
    ScreenToClient(viewWnd, &p);
    if (!IsPointOnImage(p)) return 0;
    if (GetEyedropperMode() && IsImageUsable(m_DisplayedImage)) {
        HCURSOR c = LoadCursorA(g_ResourceModule.Instance(), MAKEINTRESOURCEA(IDCUR_EYEDROPPER));
        if (c) SetCursor(c);
        if (m_ReadoutTip.Window() && IsWindowEnabled(m_hWnd) && !IsWindowVisible(m_ReadoutTip.Window())) ShowReadout(p);
        return c ? 1 : 0;
    }
    KroViewScrollInfo h = {sizeof h, KRO_VIEW_SIF_ALL}, v = {sizeof v, KRO_VIEW_SIF_ALL};
    KroCall(m_View, KRO_VIEW_GET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&h);
    KroCall(m_View, KRO_VIEW_GET_SCROLL_INFO, KRO_VIEW_BAR_VERT, (intptr_t)&v);
    // A bar whose Min equals its Max has nothing to scroll; the hand appears as soon as one
    // direction can move.
    if (h.Min != h.Max || v.Min != v.Max) {
        HCURSOR c = LoadCursorA(g_ResourceModule.Instance(), MAKEINTRESOURCEA(IDCUR_HAND));
        if (c) {
            SetCursor(c);
            return 1;
        }
    }
    return 0;
}

int CPreviewWindow::OnKey(UINT msg, WPARAM wParam) {
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        // The arrow keys count as handled even when the button is disabled, so they never reach
        // the form. The button's enabled state decides whether there is a previous or next picture
        // to show.
        if (wParam == VK_LEFT) {
            KROOBJ b = Control("Btn_Previous");
            if (b && KroCall(b, KRO_IS_ENABLED)) ShowPrevious();
            return 1;
        }
        if (wParam == VK_RIGHT) {
            KROOBJ b = Control("Btn_Next");
            if (b && KroCall(b, KRO_IS_ENABLED)) ShowNext();
            return 1;
        }
        return 0;
    }
    // Only character messages get this far. While the window is disabled, as under a modal dialog,
    // they are swallowed by reporting them as handled.
    if (!IsWindowEnabled(m_hWnd)) return 1;
    const bool ctrl = GetAsyncKeyState(VK_CONTROL) < 0;
    if (ctrl && (wParam == 221 || wParam == 29)) {
        KROOBJ b = Control("Btn_RotateCW");
        if (b && KroCall(b, KRO_IS_ENABLED)) Rotate(0);
        return 1;
    }
    if (ctrl && (wParam == 219 || wParam == 27)) {
        KROOBJ b = Control("Btn_RotateCCW");
        if (b && KroCall(b, KRO_IS_ENABLED)) Rotate(1);
        return 1;
    }
    if (wParam == '+') {
        OnCommand(ID_ZOOM_IN, 0);
        return 1;
    }
    return 0;
}

void CPreviewWindow::ShowOpenFailure() {
    if (m_Destroying || !m_hWnd) return;
    CWarningDlg box(m_hWnd, kStrTitle, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, GetResString(kStrOpenFailed));
    box.RunModal();
    // Messages run while the box is open and WM_NCDESTROY clears m_hWnd, hence the second test.
    // The close is posted, so it is handled after the caller has returned.
    if (m_hWnd) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

void CPreviewWindow::SetStatusText(const char* text) {
    if (KROOBJ c = Control("view_imginfo")) KroCall(c, KRO_SET_TEXT, (intptr_t)(text ? text : ""));
}

// ---------------------------------------------------------------------------
// Teardown

void CPreviewWindow::Teardown() {
    KillTimer(m_hWnd, kReadoutTimer);
    WaitForWorkers();
    // The choices are stored before the panel is destroyed and before this object is deleted at
    // the end.
    SaveAdjustChoices();
    DestroyAdjustPanel();
    if (m_InCache && m_MainWindow && m_MainWindow->GetImageCache())
        m_MainWindow->GetImageCache()->RemoveUser(m_CachePath, this);
    // Cleared so that the destructor, which runs next, does not remove this user from the cache a
    // second time.
    m_InCache = 0;
    FreeWorkImage();
    // The manager deletes this object: nothing of it may be touched afterwards.
    if (m_Manager) m_Manager->RemoveWindow(this);
    else delete this;
}

LRESULT CALLBACK CPreviewWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CPreviewWindow* self = (CPreviewWindow*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    // WM_NCDESTROY is the last message a window gets. Clearing both the stored pointer and m_hWnd
    // here is what lets Teardown and the destructor see that the window is already gone.
    if (msg == WM_NCDESTROY && self) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->m_hWnd = nullptr;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (self && self->m_hWnd == hwnd) return self->OnMessage(msg, wParam, lParam);
    // A result that reaches a window whose object is gone still carries an image.
    if (msg == WM_RENDER_DONE || msg == WM_FULL_DECODE_DONE || msg == WM_SIZED_DECODE_DONE) {
        // The image reference travels in wParam and belongs to whoever receives the message, so it
        // is released here when no object is left to take it.
        Kro0Release((KROOBJ)wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A case that returns ends the message; one that breaks falls through to the form's event dispatch
// and then to the default procedure. WM_SIZE returns, so the form learns its new size from
// OnClientSize and not through the dispatch.
LRESULT CPreviewWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY:
        KillTimer(m_hWnd, kReadoutTimer);
        if (m_ProgressTimer) KillTimer(m_hWnd, 1);
        m_ProgressTimer = 0;
        break;
    case WM_MOVE:
        OnWindowMoved();
        break;
    case WM_SIZE:
        KeepPlacement();
        // A minimised window has no client area to lay out, so the form keeps its last layout.
        if (wParam != SIZE_MINIMIZED) OnClientSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ACTIVATE:
        OnActivate(wParam, lParam);
        return DefWindowProcA(m_hWnd, msg, wParam, lParam);
    case WM_CLOSE:
        WritePlacementAndClose();
        // Returning 0 keeps the message from DefWindowProcA, which would destroy the window at
        // once and bypass the manager's queue.
        return 0;
    case WM_SETCURSOR:
        if (OnSetCursor(lParam)) return TRUE;
        break;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = (MINMAXINFO*)lParam;
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
        if (OnKey(msg, wParam)) return 0;
        break;
    case WM_COMMAND:
        // While a modal dialog has the window disabled, commands are dropped and reported as
        // handled.
        if (IsWindowEnabled(m_hWnd)) return OnCommand(LOWORD(wParam), lParam);
        return 1;
    case WM_TIMER:
        if (wParam == 1) OnProgressTimer();
        else if (wParam == kReadoutTimer) OnReadoutTimer();
        return 0;
    case WM_INITMENU:
        OnInitMenu((HMENU)wParam);
        return 0;
    case WM_CAPTURECHANGED:
        if ((HWND)lParam != m_hWnd) OnCaptureLost();
        break;
    case WM_RENDER_DONE:
        OnRenderDone((KROOBJ)wParam, lParam);
        // A request that arrived during the render only set m_RerenderPending; it is started now
        // that the finished result has been taken over.
        if (m_RerenderPending && m_hWnd) StartRerender(1);
        return 0;
    case WM_FULL_DECODE_DONE:
        OnFullDecodeDone((KROOBJ)wParam, lParam);
        return 0;
    case WM_SIZED_DECODE_DONE:
        OnSizedDecodeDone((KROOBJ)wParam, lParam);
        return 0;
    case WM_SAVE_DONE:
        OnSaveDone(wParam, lParam);
        return 0;
    case WM_DESTROY_PREVIEW: {
        // A save thread works on this window until it reports: the close waits
        // for it (the queue asks again on a later tick).
        if (IsSaving()) {
            if (m_Manager) m_Manager->PostClose(this);
            return 0;
        }
        HWND hwnd = m_hWnd;
        // Set before the wait, so that a load failure handled from now on opens no message box on
        // a closing window.
        m_Destroying = 1;
        // The workers end before the window goes, so that no result is posted
        // to a window that no longer exists.
        WaitForWorkers();
        // DestroyWindow sends WM_DESTROY and WM_NCDESTROY into this object before it returns, so
        // the object must still exist here. Teardown then deletes it, and no member may be touched
        // between that call and the return.
        DestroyWindow(hwnd);
        Teardown();
        return 0;
    }
    case WM_START_RERENDER:
        StartRerender((int)wParam);
        return 0;
    case WM_SHOW_NEXT:
        return ShowNext();
    case WM_SHOW_PREVIOUS:
        return ShowPrevious();
    case WM_STOP_WORKERS:
        WaitForWorkers();
        return 0;
    default:
        break;
    }
    KroWinMsg m = {m_hWnd, msg, wParam, lParam};
    KroEvent ev;
    // The event is dispatched only when Kro0EventKind accepts the message, but Kro0EndUseEvent is
    // called in either case. A message the form takes returns 1 and gets no default handling.
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}
