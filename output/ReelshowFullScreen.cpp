// The full-screen slide show player.
#include "ReelshowFullScreen.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "BrowserFrame.h"
#include "FileUtils.h"
#include "ImageObject.h"
#include "ModalHook.h"
#include "ResourceIds.h"
#include "SlideLabelWnd.h"
#include "SlideSetupDlg.h"
#include "ThumbCell.h"
#include "ThumbList.h"

using namespace REELSHOW;

namespace {

// Shared by the registration, the creation of the child and the search for it in PopupProc; the
// three must agree.
const char kSlideClass[] = "SlideWindow";
const int kFadeStringId = 62;
// A fitted picture larger than this is not made (a 24-bit screen-sized DIB
// is a few megabytes).
const size_t kMaxDibBytes = 256u << 20;

// Process-wide while a show runs.
int g_ScreenW = 0, g_ScreenH = 0;
// The popup's window procedure from before it was subclassed. PopupProc passes on to it what it
// does not handle itself.
WNDPROC g_PrevPopupProc = nullptr;
// The show that is up, or null. StartShow refuses a second one while it is set, which is what
// allows the other globals here to exist once per process.
CReelshowFullSreen* g_Running = nullptr;
// The slides the read-file procedure may answer, copied for the engine's worker.
std::mutex g_SlidesMutex;
std::vector<CReelshowFullSreen::Slide> g_ShowSlides;
// Kept outside the object because the clock can be set before any show exists; Start hands it to
// the player.
REELSHOW_CLOCKPROC g_Clock = nullptr;
void* g_ClockContext = nullptr;

// The frame pointer lives in the main window's user data. The window is tested on each call, since
// it may have been destroyed while the show ran.
CBrowserFrame* BrowserOf(HWND mainWindow) {
    return mainWindow && IsWindow(mainWindow) ? (CBrowserFrame*)GetWindowLongPtrA(mainWindow, GWLP_USERDATA)
                                              : nullptr;
}

CThumbList* ListOf(HWND mainWindow) {
    CBrowserFrame* frame = BrowserOf(mainWindow);
    return frame ? frame->GetThumbList() : nullptr;
}

// The length of -1 makes the count include the terminator, so the string carries a null as its
// last character; callers should use c_str() and not size(). A failed conversion gives a string
// that reads as empty.
std::wstring Widen(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &w[0], n);
    return w;
}

// True when out holds a non-empty path. A null cell or a cell without an image gives false, so
// callers can pass the result of GetItem untested.
bool ItemPath(CThumbCell* cell, char* out, size_t size) {
    KROOBJ image = cell ? cell->GetImage() : 0;
    return image && CImageObject::GetFilePath(image, out, size) && out[0];
}

bool RegisterSlideClass(WNDPROC proc) {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    wc.cbWndExtra = 4;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kSlideClass;
    // A class that already exists counts as success. A real failure leaves the flag false, so the
    // next show tries again.
    registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

// Owns one reference to an image object and gives it back on scope exit, which covers the many
// early returns of SlideReadFileProc.
class ImageRef {
public:
    explicit ImageRef(KROOBJ image) : image_(image) {}
    ~ImageRef() {
        if (image_) Kro0Release(image_);
    }
    KROOBJ Get() const { return image_; }

private:
    KROOBJ image_;
};

}  // namespace

// ---- start-up from the main window ----

int CReelshowFullSreen::StartShow(HWND mainWindow, int effect, int seconds, int loop) {
    // The object changes owner on the way: until Create succeeds it belongs to this function,
    // afterwards to the child window, whose WM_NCDESTROY deletes it. That is why the pointer is
    // not touched again once Start has returned.
    if (g_Running) return 0;   // one show at a time
    CReelshowFullSreen* show = new (std::nothrow) CReelshowFullSreen(mainWindow);
    if (!show) return 0;
    if (!show->Create(effect, seconds, loop)) {
        delete show;   // no window owns it yet
        return 0;
    }
    return show->Start();   // on failure the object has gone with its window
}

// Takes effect with the next show, because Start reads these values once. A null clock leaves the
// player with its own.
void CReelshowFullSreen::SetPlayerClock(REELSHOW_CLOCKPROC clock, void* context) {
    g_Clock = clock;
    g_ClockContext = context;
}

CReelshowFullSreen::CReelshowFullSreen(HWND mainWindow)
    : m_hWnd(nullptr), m_MainWnd(mainWindow), m_Effect(1), m_Seconds(5), m_Loop(0), m_Label(nullptr), m_Timer(0),
      m_CurrentIndex(-1), m_Count(0), m_SavedPriority(THREAD_PRIORITY_NORMAL), m_TimeLine(nullptr),
      m_Track(nullptr), m_Player(nullptr), m_SpaceHeld(0), m_Popup(nullptr), m_PriorityRaised(0),
      m_WindowsDisabled(0), m_Stopping(0) {}

// Runs from the child's WM_NCDESTROY or, when Create failed, from StartShow. After Stop, the
// player and the window state are already dealt with, and the calls here find nothing left to do.
CReelshowFullSreen::~CReelshowFullSreen() {
    if (g_Running == this) g_Running = nullptr;
    if (m_Timer && m_hWnd && IsWindow(m_hWnd)) KillTimer(m_hWnd, m_Timer);
    m_Timer = 0;
    ReleasePlayer();
    // A show ended by its window going (the main window closed) puts back
    // what it changed just as Stop does.
    RestoreWindows();
    delete m_Label;
    m_Label = nullptr;
}

// In milliseconds: the time a slide stands still, without its transition. 5 seconds give 5000.
int CReelshowFullSreen::SlideDuration() const { return ClampSlideSeconds(m_Seconds) * 1000; }

// In milliseconds. The fade is recognised by its string id rather than its place in the effect
// table, so reordering the table does no harm.
int CReelshowFullSreen::TransitionDuration() const {
    return g_SlideEffects[ClampSlideEffect(m_Effect)].StringId == kFadeStringId ? 500 : 2000;
}

// ---- windows ----

int CReelshowFullSreen::Create(int effect, int seconds, int loop) {
    if (m_hWnd) return 1;
    m_Effect = ClampSlideEffect(effect);
    m_Seconds = ClampSlideSeconds(seconds);
    m_Loop = ClampSlideLoop(loop);
    DisableProcessWindows((intptr_t)m_MainWnd);
    // Tells RestoreWindows that there is something to undo. Each failure path below calls it and
    // clears g_Running, or the program's windows would stay disabled and no further show could
    // start.
    m_WindowsDisabled = 1;
    g_Running = this;
    if (!RegisterSlideClass(&CReelshowFullSreen::SlideWindowProc)) {
        RestoreWindows();
        g_Running = nullptr;
        return 0;
    }
    HDC screen = GetDC(nullptr);
    g_ScreenW = screen ? GetDeviceCaps(screen, HORZRES) : 0;
    g_ScreenH = screen ? GetDeviceCaps(screen, VERTRES) : 0;
    if (screen) ReleaseDC(nullptr, screen);

    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Created without WS_VISIBLE: Start shows it once the player exists, so a show that fails to
    // build does not flash on the screen.
    m_Popup = CreateWindowExA(0, "static", "Slide Show", WS_POPUP, 0, 0, g_ScreenW, g_ScreenH, m_MainWnd, nullptr,
                              instance, nullptr);
    if (!m_Popup) {
        RestoreWindows();
        g_Running = nullptr;
        return 0;
    }
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_PROGRAM));
    if (icon) SendMessageA(m_Popup, WM_SETICON, ICON_BIG, (LPARAM)icon);
    g_PrevPopupProc = (WNDPROC)SetWindowLongPtrA(m_Popup, GWLP_WNDPROC, (LONG_PTR)&CReelshowFullSreen::PopupProc);

    RECT client;
    GetClientRect(m_Popup, &client);
    // The object travels as the creation parameter; WM_CREATE stores it in the window's extra
    // bytes, where later messages find it.
    HWND child = CreateWindowExA(0, kSlideClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                                 client.bottom, m_Popup, nullptr, instance, this);
    // m_hWnd is still null here, so a WM_NCDESTROY sent during the failed creation does not delete
    // the object. StartShow does that after the 0.
    if (!child) {
        HWND popup = m_Popup;
        m_Popup = nullptr;
        DestroyWindow(popup);
        RestoreWindows();
        g_Running = nullptr;
        return 0;
    }
    // From here on the window owns the object.
    m_hWnd = child;
    return 1;
}

// Each flag is cleared once its change has been undone, so Stop and the destructor can both call
// this and the windows are restored a single time.
void CReelshowFullSreen::RestoreWindows() {
    if (m_PriorityRaised) {
        SetThreadPriority(GetCurrentThread(), m_SavedPriority);
        m_PriorityRaised = 0;
    }
    if (m_WindowsDisabled) {
        RestoreProcessWindows((intptr_t)m_MainWnd);
        m_WindowsDisabled = 0;
    }
}

LRESULT CALLBACK CReelshowFullSreen::PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC previous = g_PrevPopupProc;
    switch (msg) {
    case WM_DESTROY:
        // The original procedure is put back before the window goes; the local copy still receives
        // this WM_DESTROY below.
        if (previous) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)previous);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE) {
            // Key handling sits in the child, so the popup passes the focus on whenever it is
            // activated. Otherwise Escape and Space would go to the popup and do nothing.
            HWND child = FindWindowExA(hwnd, nullptr, kSlideClass, nullptr);
            if (child) SetFocus(child);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Swallows Alt+F4 and Ctrl+Esc. The low four bits of the command are used by the system
        // itself and must be masked off before comparing.
        if ((wp & 0xFFF0) == SC_CLOSE || (wp & 0xFFF0) == SC_TASKLIST) return 0;
        break;
    }
    return previous ? CallWindowProcA(previous, hwnd, msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK CReelshowFullSreen::SlideWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) SetWindowLongPtrA(hwnd, 0, 0);
    // Null for messages that come before WM_CREATE and after WM_NCDESTROY, which is why the cases
    // below test it.
    CReelshowFullSreen* self = (CReelshowFullSreen*)GetWindowLongPtrA(hwnd, 0);
    switch (msg) {
    case WM_CREATE: {
        self = (CReelshowFullSreen*)((CREATESTRUCTA*)lp)->lpCreateParams;
        SetWindowLongPtrA(hwnd, 0, (LONG_PTR)self);
        if (self) {
            RECT client;
            GetClientRect(hwnd, &client);
            int left = (client.right - LABEL_WIDTH) / 2;
            RECT r = {left, 0, left + LABEL_WIDTH, LABEL_HEIGHT};
            self->m_Label = new (std::nothrow) CSlideLabelWnd;
            // The label sits at the top centre. It is optional: without memory for it the show
            // runs on, and users of m_Label test the pointer.
            if (self->m_Label) self->m_Label->Create(hwnd, r);
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, (HBRUSH)GetStockObject(BLACK_BRUSH));
        EndPaint(hwnd, &ps);
        OutputDebugStringA("slide paint\n");
        return 0;
    }
    case WM_KEYDOWN: {
        char text[96];
        snprintf(text, sizeof text, "CReelshowFullSreen::MsgProc:KeyDown...%d\n", (int)(lp & 0xFFFF));
        OutputDebugStringA(text);
        if (self) self->OnKeyDown((int)wp);   // may delete the object: nothing after it
        return 0;
    }
    case WM_KEYUP:
        // Ends the hold that OnKeyDown set, so the next press of Space counts again.
        if (self && wp == VK_SPACE) self->m_SpaceHeld = 0;
        return 0;
    case WM_TIMER:
        if (self) self->OnTimer(wp);   // may delete the object: nothing after it
        return 0;
    case WM_NCDESTROY:
        // Cleared before the object is deleted, so that no later message can find a dangling
        // pointer.
        SetWindowLongPtrA(hwnd, 0, 0);
        // Only a window that finished its creation owns the object.
        if (self && self->m_hWnd == hwnd) delete self;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// ---- the show ----

int CReelshowFullSreen::Start() {
    // Each failure after this line goes through Stop, which destroys the windows and with them
    // this object. The code must therefore return straight after Stop without touching a member.
    if (!m_hWnd || m_Player) return 0;
    // Saved first, so that whatever ends the show puts back the same value.
    m_SavedPriority = GetThreadPriority(GetCurrentThread());
    // Set well before the priority is really raised at the end. If the show stops in between,
    // RestoreWindows merely sets the priority the thread already has.
    m_PriorityRaised = 1;

    // The slides: the displayed items that have an image file, in display
    // order. The clips, the timer's index and the read-file procedure all
    // use this one list.
    CThumbList* list = ListOf(m_MainWnd);
    m_Slides.clear();
    for (int i = 0, n = list ? list->GetCount() : 0; i < n; ++i) {
        CThumbCell* cell = list->GetItem(i);
        char path[MAX_PATH] = "";
        if (!ItemPath(cell, path, sizeof path)) continue;
        // A slide's number can differ from its display index. If the second of three items has no
        // file, the slides are 0 and 1 with display indexes 0 and 2.
        m_Slides.push_back({i, path, cell->GetImageWidth(), cell->GetImageHeight()});
    }
    m_Count = (int)m_Slides.size();
    if (m_Count == 0 || !BuildTimeline() || !BuildTrack()) {
        Stop();
        return 0;
    }
    // Until this succeeds the track belongs to the show; ReleasePlayer asks the timeline which of
    // the two cases holds.
    if (!m_TimeLine->AddVideoTrack(m_Track)) {
        Stop();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_SlidesMutex);
        // Filled before the engine is created, because SlideReadFileProc refuses any path that is
        // not in this copy.
        g_ShowSlides = m_Slides;
    }
    void* handle = API_CReelshow_TimeLine(m_hWnd, m_TimeLine, -1, -1, nullptr, nullptr, true);
    if (handle) {
        API_SetReadFileProc(handle, &CReelshowFullSreen::SlideReadFileProc);
        m_Player = API_GetCReelshow(handle);
    }
    if (!m_Player) {
        Stop();
        return 0;
    }
    // The clock has to be in place before Play starts to count time.
    if (g_Clock) m_Player->SetClock(g_Clock, g_ClockContext);
    ShowWindow(m_Popup, SW_SHOWNORMAL);
    BringWindowToTop(m_Popup);
    SetFocus(m_hWnd);
    m_CurrentIndex = -1;
    // The timer can be set before Play, as its messages arrive through the message loop and so not
    // before this function returns.
    m_Timer = SetTimer(m_hWnd, TIMER_ID, TIMER_MS, nullptr);
    if (!m_Timer || !m_Player->Play(0)) {
        Stop();
        return 0;
    }
    if (m_Label && m_Label->m_hWnd) ShowWindow(m_Label->m_hWnd, SW_HIDE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
    // Raised last, when nothing can fail any more.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    return 1;
}

// Sets up the timeline that BuildTrack's clips are played from. A failure returns 0 with nothing
// allocated, and Start then stops the show.
int CReelshowFullSreen::BuildTimeline() {
    // The memory comes from the global operator new, so ReleasePlayer can free the object with a
    // plain delete.
    void* memory = operator new(RLW_TIMELINE_SIZE, std::nothrow);
    if (!memory) return 0;
    m_TimeLine = new (memory) CRLWTimeLine();
    m_TimeLine->PutVersion(RLW_VERSION);
    CRLWTLHeader* header = m_TimeLine->GetHeader();
    header->PutbLoop(m_Loop ? 1 : 0);      // 1
    header->PutnMargin(0);                 // 3
    header->PutbUpScale(0);                // 7
    header->PutbSmooth(1);                 // 11
    header->PutbCenter(1);                 // 9
    header->PutbKeepAspect(1);             // 5
    header->PutbHoldLastFrame(0);          // 15
    header->PutnReadAhead(0);              // 19
    header->PutbStopOnFailedClip(0);       // 21
    header->PutbFailedAsBlank(0);          // 23
    header->PutbCutAtEnd(0);               // 25
    header->PutnFrameRate(0);              // 17
    return 1;
}

// Lays the clips out so that neighbours overlap by one transition. With D = 5000 and T = 2000 the
// first clip runs from 0 to 7000, the second from 5000 to 14000, the third from 12000 to 21000. N
// slides thus take N * (D + T) in all, the figure OnTimer counts with.
int CReelshowFullSreen::BuildTrack() {
    void* memory = operator new(RLW_VIDEO_TRACK_SIZE, std::nothrow);
    if (!memory) return 0;
    m_Track = new (memory) CRLWTLVideoTrack();
    const SlideEffect& effect = g_SlideEffects[ClampSlideEffect(m_Effect)];
    static int s_Parameter;   // the engine copies it: one slot serves every clip
    s_Parameter = effect.Parameter;
    QENEFFECT::tag_EffectDesc desc = {};
    lstrcpynA(desc.szName, effect.Name, sizeof desc.szName);
    desc.nParamCount = 1;
    desc.pParams = &s_Parameter;
    const DWORD D = (DWORD)SlideDuration(), T = (DWORD)TransitionDuration();
    DWORD S = 0;
    for (size_t i = 0; i < m_Slides.size(); ++i) {
        // A later clip is on screen during the transition into it, while it stands, and during the
        // transition out of it: 2000 + 5000 + 2000. The first has none leading in.
        DWORD L = i == 0 ? D + T : D + 2 * T;
        void* clipMemory = operator new(RLW_VIDEO_CLIP_SIZE, std::nothrow);
        void* fxMemory = operator new(RLW_EFFECT_CLIP_SIZE, std::nothrow);
        if (!clipMemory || !fxMemory) {
            // One of the two allocations may have succeeded; operator delete accepts null for the
            // other.
            operator delete(clipMemory);
            operator delete(fxMemory);
            return 0;
        }
        CRLWTLVideoClip* clip = new (clipMemory) CRLWTLVideoClip();
        clip->PutszVideoFile(m_Slides[i].Path.c_str());
        clip->PutdwStartTime(S);
        clip->PutdwEndTime(S + L);
        clip->PutdwStartPos(0);
        clip->PutdwEndPos(L);
        clip->PutwSpeed(1);
        clip->PutwVolume(100);
        CRLWTLEffectClip* fx = new (fxMemory) CRLWTLEffectClip();
        // Times of the transition count from the start of its clip: 5000 to 7000 in the first
        // clip, 7000 to 9000 in the later ones.
        fx->PutdwStartTime(L - T);
        fx->PutdwEndTime(L);
        fx->SetEffectDesc(&desc);
        clip->PutpTransition(fx);
        if (!m_Track->AddVideoClip(clip)) {
            // A clip the track refused is still owned here. Those added before stay with the track
            // and go when ReleasePlayer deletes it.
            delete clip;
            return 0;
        }
        // The next clip begins where this one's transition begins, which makes the overlap.
        S += L - T;
    }
    return 1;
}

// Can be called repeatedly, since every pointer is null afterwards. Stop calls it, and the
// destructor calls it again.
void CReelshowFullSreen::ReleasePlayer() {
    // The player first: it may still read pictures of the timeline's clips.
    if (m_Player) {
        m_Player->Stop();
        delete m_Player;
        m_Player = nullptr;
    }
    if (m_TimeLine) {
        // Must be asked before the timeline is deleted. A track the timeline holds goes with it,
        // and deleting m_Track as well would free it twice.
        bool owned = m_TimeLine->GetVideoTrack() == m_Track;
        delete m_TimeLine;
        m_TimeLine = nullptr;
        if (owned) m_Track = nullptr;
    }
    delete m_Track;   // a track the timeline did not take
    m_Track = nullptr;
    std::lock_guard<std::mutex> lock(g_SlidesMutex);
    // From here on a read request finds no slide and gets null.
    g_ShowSlides.clear();
}

// Ends the show and, through the windows, deletes this object; callers must not use a member
// afterwards. The m_Stopping flag turns away a second call that arrives while the first is still
// tearing down.
void CReelshowFullSreen::Stop() {
    if (m_Stopping) return;
    m_Stopping = 1;
    if (m_Timer && m_hWnd) KillTimer(m_hWnd, m_Timer);
    m_Timer = 0;
    ReleasePlayer();
    // The main window has to be enabled again before the popup goes, so that it can take over the
    // activation.
    RestoreWindows();
    // Copied to locals because the members are gone after DestroyWindow, while the main window is
    // still needed.
    HWND popup = m_Popup, main = m_MainWnd;
    if (popup && IsWindow(popup)) {
        DestroyWindow(popup);   // the child's WM_NCDESTROY deletes this object
        if (main && IsWindow(main)) SetForegroundWindow(main);
    }
}

// Gives the current slide's present place in the list, or -1 when there is no slide, no list or no
// such file in it. The index remembered at the start is tried first, which spares the search while
// the list is unchanged.
int CReelshowFullSreen::CurrentDisplayIndex() const {
    if (m_CurrentIndex < 0 || m_CurrentIndex >= (int)m_Slides.size()) return -1;
    CThumbList* list = ListOf(m_MainWnd);
    if (!list) return -1;
    const Slide& slide = m_Slides[m_CurrentIndex];
    char path[MAX_PATH] = "";
    // The list may have changed since the show started: the item is found by its file.
    if (ItemPath(list->GetItem(slide.DisplayIndex), path, sizeof path) && lstrcmpiA(path, slide.Path.c_str()) == 0)
        return slide.DisplayIndex;
    for (int i = 0, n = list->GetCount(); i < n; ++i)
        if (ItemPath(list->GetItem(i), path, sizeof path) && lstrcmpiA(path, slide.Path.c_str()) == 0) return i;
    return -1;
}

void CReelshowFullSreen::ShowCellState(int displayIndex) {
    CThumbList* list = ListOf(m_MainWnd);
    CThumbCell* cell = list && displayIndex >= 0 ? list->GetItem(displayIndex) : nullptr;
    // An item that is no longer in the list shows as neither locked nor marked.
    if (m_Label) m_Label->SetState(cell ? cell->IsLocked() : 0, cell ? cell->IsMarked() : 0, 1);
}

// Follows the player and updates the label when the slide changes. A return of 0 tells the caller
// that the show is over and the object may be deleted.
int CReelshowFullSreen::OnTimer(UINT_PTR id) {
    if (id != TIMER_ID) return 1;
    if (!m_Player) return 0;
    LONG state = m_Player->m_nPlayState;
    if (state == RS_STATE_FINISHED) {
        Stop();
        return 0;
    }
    if (state != RS_STATE_PLAYING) return 1;
    const uint64_t P = (uint64_t)SlideDuration() + (uint64_t)TransitionDuration();
    // Also keeps the modulo below from dividing by zero.
    if (m_Count <= 0 || m_Count != (int)m_Slides.size()) {
        Stop();
        return 0;
    }
    // With P = 7000 and three slides, a play time of 15000 gives slide 2. In a looping show 23500
    // wraps at 21000 to 2500, slide 0. The number changes when the transition into a slide has
    // finished, not when it begins.
    int index = (int)(((uint64_t)m_Player->GetCurrentPlayTime() % (P * (uint64_t)m_Count)) / P);
    // Most ticks end here, so the file test and the list lookup run once per slide change.
    if (index == m_CurrentIndex) return 1;
    if (index < 0 || index >= m_Count) return 1;
    m_CurrentIndex = index;
    // A slide whose file has gone ends the whole show rather than being skipped.
    if (FileExists(m_Slides[index].Path.c_str())) {
        ShowCellState(CurrentDisplayIndex());
        return 1;
    }
    Stop();
    return 0;
}

void CReelshowFullSreen::OnKeyDown(int key) {
    if (key == VK_ESCAPE) {
        Stop();
        return;
    }
    if (key != VK_SPACE || m_SpaceHeld) return;
    // Holding the key down sends WM_KEYDOWN repeatedly; without this flag the mark would flip with
    // each repeat.
    m_SpaceHeld = 1;
    // Brings m_CurrentIndex up to the present play time first. The last tick may lie before a
    // slide change, and the mark would then go to the previous picture.
    if (!OnTimer(TIMER_ID)) return;   // the show ended: the object is gone
    if (!m_Player || m_CurrentIndex < 0 || m_CurrentIndex >= (int)m_Slides.size()) return;
    CBrowserFrame* frame = BrowserOf(m_MainWnd);
    int displayIndex = CurrentDisplayIndex();
    CThumbCell* cell = frame && frame->GetThumbList() && displayIndex >= 0 ? frame->GetThumbList()->GetItem(displayIndex)
                                                                           : nullptr;
    if (!cell || !cell->IsRaw()) return;
    // Only a raw file that may be written: not read-only, attributes writable.
    const char* path = m_Slides[m_CurrentIndex].Path.c_str();
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) || !IsFileWritable(path))
        return;
    frame->SetItemMark(displayIndex, cell->IsMarked() ? 0 : 1);
    // The cell follows what the file holds after the write.
    ShowCellState(displayIndex);
}

// ---- pictures for the engine (worker thread) ----

HGLOBAL CReelshowFullSreen::SlideReadFileProc(const char* path) {
    // Makes one slide as a 24-bit DIB, header and pixels in a single movable block, or returns
    // null. It reads the global copies instead of the show object, which belongs to the GUI
    // thread.
    if (!path || !path[0]) return nullptr;
    int w = 0, h = 0, W = 0, H = 0;
    bool found = false;
    {
        // Held for the lookup alone. Decoding under the lock would make the GUI thread wait in
        // Start or ReleasePlayer.
        std::lock_guard<std::mutex> lock(g_SlidesMutex);
        for (const Slide& s : g_ShowSlides)
            if (lstrcmpiA(s.Path.c_str(), path) == 0) {
                w = s.Width;
                h = s.Height;
                found = true;
                break;
            }
        W = g_ScreenW;
        H = g_ScreenH;
    }
    if (!found || W <= 0 || H <= 0) return nullptr;
    // The box: the screen fitted to the picture's proportions; an unknown
    // size lets the decoder fit the picture into the whole screen.
    int64_t boxW = W, boxH = H;
    if (w > 0 && h > 0) {
        // Compares proportions by cross-multiplying, in 64 bits because large pictures could
        // overflow an int. On a 1920 x 1080 screen a 3000 x 2000 picture is limited by the height
        // and gets 1620 x 1080; one of 4000 x 2000 is limited by the width and gets 1920 x 960.
        if ((int64_t)H * w < (int64_t)W * h) {
            boxW = (int64_t)H * w / h;
            boxH = H;
        } else {
            boxW = W;
            boxH = (int64_t)W * h / w;
        }
    }
    // The division can round an extreme strip down to 0; the box keeps at least one pixel each
    // way.
    boxW = std::max<int64_t>(1, boxW);
    boxH = std::max<int64_t>(1, boxH);

    ImageRef image(Kro0CreateObj(KRO_CLASS_IMAGE));
    if (!image.Get()) return nullptr;
    ImageOpenRequest request = {};
    request.Size = sizeof request;
    request.Reserved2 = 512;
    request.SourceKind = 2;
    request.Mode = IMAGE_OPEN_THUMBNAIL;
    request.BoxWidth = (int32_t)boxW;
    request.BoxHeight = (int32_t)boxH;
    std::wstring wide = Widen(path);
    // Open reports success as 0, unlike most calls here.
    if (CImageObject::Open(image.Get(), &request, wide.c_str()) != 0) return nullptr;
    if (KroCall(image.Get(), KRO_IMAGE_GET_LAYER_COUNT) <= 0) return nullptr;
    // The block is sized from the picture actually made, which need not fill the requested box
    // exactly.
    KroSize size = {0, 0};
    KroCall(image.Get(), KRO_IMAGE_GET_INFO, (intptr_t)&size);
    if (size.Width <= 0 || size.Height <= 0) return nullptr;
    // DIB rows are padded to a multiple of 4 bytes: 1001 pixels need 3003 bytes and take 3004.
    const size_t stride = (((size_t)size.Width * 24 + 31) / 32) * 4;
    if (stride * (size_t)size.Height > kMaxDibBytes) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + stride * (size_t)size.Height);
    if (!block) return nullptr;
    uint8_t* bytes = (uint8_t*)GlobalLock(block);
    if (!bytes) {
        GlobalFree(block);
        return nullptr;
    }
    BITMAPINFOHEADER* header = (BITMAPINFOHEADER*)bytes;
    header->biSize = 40;
    header->biWidth = size.Width;
    header->biHeight = size.Height;   // bottom-up
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    header->biXPelsPerMeter = 1270;
    header->biYPelsPerMeter = 1270;
    uint8_t* pixels = bytes + 40;
    PixelBufferDesc desc = {};
    desc.Kind = 2;
    // The renderer starts at the top row and the negative stride leads it backwards through
    // memory. With three rows they land at offsets 2, 1 and 0 strides, the bottom-up order that a
    // positive biHeight declares.
    desc.Pixels = pixels + stride * (size_t)(size.Height - 1);   // the top row is the last in memory
    desc.Left = 0;
    desc.Top = 0;
    desc.Right = size.Width;
    desc.Bottom = size.Height;
    desc.BitsPerPixel = 24;
    desc.Stride = -(int32_t)stride;
    intptr_t rendered = KroCall(image.Get(), KRO_IMAGE_RENDER, (intptr_t)&desc);
    // Unlocked on both outcomes, before the block is freed or handed over.
    GlobalUnlock(block);
    if (!rendered) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}
