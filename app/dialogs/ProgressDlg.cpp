#include "ProgressDlg.h"

#include <string.h>

#include "DialogUtil.h"
#include "KroUI.h"
#include "ThumbList.h"

namespace {

// Messages a dialog posts to itself: a worker's end, and taking a window
// down outside the callback that asked for it.
const UINT WM_PROGRESS_END = WM_APP + 0x312;
const UINT WM_PROGRESS_DESTROY = WM_APP + 0x313;
// Positions and texts from workers are shown on this timer of the dialog:
// a worker only stores them, so it never waits for the GUI thread, and a
// fast worker cannot flood the dialog's queue (a dialog shows itself only
// once its queue has been empty).
const UINT_PTR kRefreshTimer = 0x5052;
const UINT kRefreshMs = 30;

HandlerEntry g_ProgressHandlers[] = {{"butn_cancel", nullptr, nullptr}, {"butn_Cancel", nullptr, nullptr}};
HandlerEntry g_BatchHandlers[] = {{"butn_Cancel", nullptr, nullptr}};

void SetRangeOf(KROOBJ bar, int minimum, int maximum) {
    if (!bar) return;
    KroScrollInfo info = {32, KRO_SIF_ALL, minimum, maximum - minimum + 1, 0, 1, 1, 1};
    KroCall(bar, KRO_SCROLL_SET_INFO, (intptr_t)&info);
}

// The album area shows the image being worked on in its only cell, in the
// browser's "Small" cells (thumbnail, badge and name). The pending image's
// reference passes to the list.
const int kAlbumViewMode = 1;

void ShowAlbumImage(CThumbList*& list, KROOBJ album, KROOBJ& pending) {
    if (!album) return;
    if (!list) {
        list = new CThumbList(kAlbumViewMode);
        list->Attach(album);
    }
    if (!pending) return;
    list->RemoveAll();
    list->AddItem(-1, pending, 1);
    pending = 0;
}

}  // namespace

// ---- CProgressDlg ----

CProgressDlg::CProgressDlg(HWND parent, int titleId, ProgressStartProc start, ProgressCancelProc cancel, void* user,
                           int showDetails, int, const char* statusText, int albumMode, const char* formName,
                           int disableClose)
    : CDialogBase(1), m_Holder(0), m_ProgressControl(0), m_TextControl(0), m_RangeMin(0), m_RangeMax(100),
      m_ShowDetails(showDetails), m_User(user), m_CancelProc(cancel), m_StartProc(start), m_TitleId(titleId),
      m_AlbumMode(albumMode), m_PendingImage(0), m_AlbumList(nullptr), m_AlbumControl(0),
      m_DisableClose(disableClose), m_JobRunning(false), m_Finished(false), m_InCallback(false), m_Result(0),
      m_PendingEnd(0), m_GuiThread(GetCurrentThreadId()), m_PostWnd(nullptr), m_PendingPos(0), m_HavePos(false),
      m_PosDirty(false), m_TextDirty(false) {
    m_hParent = parent;
    InitializeCriticalSection(&m_TextLock);
    memset(m_StatusText, 0, sizeof m_StatusText);
    memset(m_FormName, 0, sizeof m_FormName);
    lstrcpynA(m_StatusText, statusText ? statusText : "", sizeof m_StatusText);
    lstrcpynA(m_FormName, formName ? formName : "", sizeof m_FormName);
}

CProgressDlg::~CProgressDlg() {
    m_PostWnd = nullptr;
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);  // a modeless one still up
    dlgutil::Unbind(g_ProgressHandlers, 2, &m_Holder);
    delete m_AlbumList;
    Kro0Release(m_PendingImage);
    DeleteCriticalSection(&m_TextLock);
}

void CProgressDlg::SetRange(int minimum, int maximum) {
    m_RangeMin = minimum;
    m_RangeMax = maximum;
}

int CProgressDlg::RunModal() {
    m_GuiThread = GetCurrentThreadId();
    m_Finished = false;
    m_Result = 0;
    INT_PTR r = CDialogBase::RunModal();
    if (!m_Modal) return r ? 1 : 0;
    m_PostWnd = nullptr;
    return r == 1 ? 1 : 2;
}

bool CProgressDlg::OnGuiThread() const { return GetCurrentThreadId() == m_GuiThread; }

void CProgressDlg::OnInit() {
    m_GuiThread = GetCurrentThreadId();
    SetTitleFromString(m_TitleId);
    const char* form = m_FormName[0] ? m_FormName : (m_AlbumMode ? "progress.wui" : "Progressdlg.wui");
    // Without its form no job starts; Esc and the close box end the dialog.
    if (!LoadForm(form)) return;
    if (m_DisableClose) EnableMenuItem(GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (m_AlbumMode) m_AlbumControl = dlgutil::Find(m_FormRoot, "albm_1");
    ShowAlbumImage(m_AlbumList, m_AlbumControl, m_PendingImage);
    for (HandlerEntry& e : g_ProgressHandlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_ProgressHandlers, 2, this, &m_Holder);
    dlgutil::Show(m_FormRoot, "cata_view", m_ShowDetails);
    m_ProgressControl = dlgutil::Find(m_FormRoot, "scrl_11");
    m_TextControl = dlgutil::Find(m_FormRoot, "view_5");
    SetRangeOf(m_ProgressControl, m_RangeMin, m_RangeMax);
    ApplyText();
    // Sized (and laid out) for the parts shown: without details the box has
    // no empty band below its buttons.
    SizeToContent();
    if (m_HavePos) ApplyPos();
    SetTimer(m_hWnd, kRefreshTimer, kRefreshMs, nullptr);
    m_PostWnd = m_hWnd;
    if (m_PendingEnd) {
        Finish(m_PendingEnd);
        return;
    }
    if (m_StartProc) {
        m_JobRunning = true;
        if (!m_StartProc(m_User) && !m_Finished) Finish(2);  // the job did not start: nothing to wait for
    }
}

void CProgressDlg::OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_TIMER && wParam == kRefreshTimer) {
        if (m_PosDirty.exchange(false)) ApplyPos();
        if (m_TextDirty.exchange(false)) ApplyText();
    } else if (msg == WM_PROGRESS_END) {
        Finish((int)wParam);
    } else if (msg == WM_PROGRESS_DESTROY) {
        if (m_hWnd) DestroyWindow(m_hWnd);
    }
}

void CProgressDlg::ApplyPos() {
    m_PosDirty = false;
    if (m_ProgressControl) KroCall(m_ProgressControl, KRO_SCROLL_SET_POS, m_PendingPos.load());
    if (m_hWnd) UpdateWindow(m_hWnd);
}

void CProgressDlg::ApplyText() {
    m_TextDirty = false;
    char text[260];
    EnterCriticalSection(&m_TextLock);
    lstrcpynA(text, m_StatusText, sizeof text);
    LeaveCriticalSection(&m_TextLock);
    if (m_TextControl) KroCall(m_TextControl, KRO_SET_TEXT, (intptr_t)text);
}

void CProgressDlg::SetPos(int pos) {
    m_PendingPos = pos;
    m_HavePos = true;
    if (OnGuiThread() && m_hWnd) ApplyPos();
    else m_PosDirty = true;
}

void CProgressDlg::SetText(const char* text) {
    EnterCriticalSection(&m_TextLock);
    lstrcpynA(m_StatusText, text ? text : "", sizeof m_StatusText);
    LeaveCriticalSection(&m_TextLock);
    if (OnGuiThread() && m_hWnd) ApplyText();
    else m_TextDirty = true;
}

void CProgressDlg::End(int ok) {
    int code = ok ? 1 : 2;
    if (!OnGuiThread()) {
        HWND w = m_PostWnd.load();
        if (w) PostMessageA(w, WM_PROGRESS_END, (WPARAM)code, 0);
        else m_PendingEnd = code;
        return;
    }
    if (!m_hWnd) {
        m_PendingEnd = code;
        return;
    }
    Finish(code);
}

void CProgressDlg::Finish(int code) {
    if (m_Finished) return;
    m_Finished = true;
    m_JobRunning = false;
    m_Result = code;
    m_PendingEnd = 0;
    if (!m_hWnd) return;
    KillTimer(m_hWnd, kRefreshTimer);
    if (m_Modal) {
        EndDialog(m_hWnd, code);
    } else {
        m_PostWnd = nullptr;
        ShowWindow(m_hWnd, SW_HIDE);
        // Inside one of the dialog's own callbacks the window goes a moment later.
        if (m_InCallback) PostMessageA(m_hWnd, WM_PROGRESS_DESTROY, 0, 0);
        else DestroyWindow(m_hWnd);
    }
}

void CProgressDlg::CancelAction() {
    if (m_Finished) return;
    if (m_StartProc && m_JobRunning) {
        // The job ends the dialog when it has stopped.
        if (m_CancelProc) m_CancelProc(m_User);
        return;
    }
    Finish(2);
}

// Enter and Esc both cancel: Enter never confirms a running job.
void CProgressDlg::OnEnter() {
    m_InCallback = true;
    CancelAction();
    m_InCallback = false;
}

void CProgressDlg::OnEscape() { OnEnter(); }

void CProgressDlg::SetAlbumImage(KROOBJ image) {
    Kro0Retain(image);
    Kro0Release(m_PendingImage);
    m_PendingImage = image;
    if (m_hWnd) ShowAlbumImage(m_AlbumList, m_AlbumControl, m_PendingImage);
}

int CProgressDlg::ButtonProc(KROOBJ, int event, intptr_t, void* context) {
    CProgressDlg* self = (CProgressDlg*)context;
    if (event == KRO_EV_CLICK && self) self->OnEnter();
    return 0;
}

// ---- CBatchProgressDlg ----

CBatchProgressDlg::CBatchProgressDlg(HWND parent, int albumMode)
    : CDialogBase(0), m_Holder(0), m_ProgressControl(0), m_TextControl(0), m_AlbumControl(0), m_AlbumMode(albumMode),
      m_Count(0), m_Position(0), m_Cancelled(0), m_AlbumList(nullptr), m_PendingImage(0), m_Closing(nullptr) {
    m_hParent = parent;
    memset(m_StatusText, 0, sizeof m_StatusText);
}

CBatchProgressDlg::~CBatchProgressDlg() {
    HWND w = m_hWnd ? m_hWnd : m_Closing;
    if (w && IsWindow(w)) DestroyWindow(w);
    dlgutil::Unbind(g_BatchHandlers, 1, &m_Holder);
    delete m_AlbumList;
    Kro0Release(m_PendingImage);
}

int CBatchProgressDlg::Start(int count, int, const char* text) {
    m_Cancelled = 0;
    m_Position = 0;
    m_Count = count;
    lstrcpynA(m_StatusText, text ? text : "", sizeof m_StatusText);
    if (m_hWnd) return 1;
    return RunModal() ? 1 : 0;
}

void CBatchProgressDlg::OnInit() {
    SetTitleFromString(39);
    if (!LoadForm("progress.wui")) return;
    for (HandlerEntry& e : g_BatchHandlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_BatchHandlers, 1, this, &m_Holder);
    m_ProgressControl = dlgutil::Find(m_FormRoot, "scrl_11");
    m_TextControl = dlgutil::Find(m_FormRoot, "view_5");
    dlgutil::Show(m_FormRoot, "cata_111", m_AlbumMode);
    SetRangeOf(m_ProgressControl, 0, m_Count);
    if (m_AlbumMode) m_AlbumControl = dlgutil::Find(m_FormRoot, "albm_1");
    ShowAlbumImage(m_AlbumList, m_AlbumControl, m_PendingImage);
    if (m_TextControl) KroCall(m_TextControl, KRO_SET_TEXT, (intptr_t)m_StatusText);
    // Sized (and laid out) with or without the album area.
    SizeToContent();
}

void CBatchProgressDlg::Step(const char* text, int pos) {
    m_Position = pos >= 0 ? pos : m_Position + 1;
    if (!m_hWnd) return;
    if (text) {
        lstrcpynA(m_StatusText, text, sizeof m_StatusText);
        if (m_TextControl) KroCall(m_TextControl, KRO_SET_TEXT, (intptr_t)m_StatusText);
    }
    if (m_ProgressControl) KroCall(m_ProgressControl, KRO_SCROLL_SET_POS, m_Position);
    UpdateWindow(m_hWnd);
    MSG msg;
    while (m_hWnd && PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CBatchProgressDlg::SetAlbumImage(KROOBJ image) {
    Kro0Retain(image);
    Kro0Release(m_PendingImage);
    m_PendingImage = image;
    if (m_hWnd) ShowAlbumImage(m_AlbumList, m_AlbumControl, m_PendingImage);
}

void CBatchProgressDlg::Cancel() {
    m_Cancelled = 1;
    HWND w = m_hWnd;
    if (!w) return;
    // The window disappears at once and is destroyed outside the callback
    // that cancelled.
    ShowWindow(w, SW_HIDE);
    m_Closing = w;
    m_hWnd = nullptr;
    PostMessageA(w, WM_PROGRESS_DESTROY, 0, 0);
}

void CBatchProgressDlg::OnMessage(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_PROGRESS_DESTROY) {
        if (m_Closing == hwnd) m_Closing = nullptr;
        DestroyWindow(hwnd);
    }
}

void CBatchProgressDlg::OnEnter() {}

void CBatchProgressDlg::OnEscape() { Cancel(); }

int CBatchProgressDlg::ButtonProc(KROOBJ, int event, intptr_t, void* context) {
    CBatchProgressDlg* self = (CBatchProgressDlg*)context;
    if (event == KRO_EV_CLICK && self) self->Cancel();
    return 0;
}
