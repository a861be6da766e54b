// Event delivery, the global values (capture, focus), timers, the per-thread
// message window and the calls that run on another thread.
#include "UiInternal.h"

#include <string.h>

namespace kroui {

namespace {

// Capture and focus are kept as plain handles without a reference, so they do not keep a control
// alive. Readers go through GetControl, and ForgetControl clears them.
KROOBJ g_Capture = 0;
KROOBJ g_Focus = 0;
KroGValueProc g_Hook = nullptr;

const char* const kThreadClass = "KroUIThreadWindow";
bool g_ThreadClass = false;
UINT g_CallMsg = 0;

// One lock serves the maps below and the timer counter. Like the font lock it is created once and
// not deleted.
CRITICAL_SECTION* Lock() {
    static CRITICAL_SECTION* cs = [] {
        CRITICAL_SECTION* c = new CRITICAL_SECTION;
        InitializeCriticalSection(c);
        return c;
    }();
    return cs;
}
struct Guard {
    Guard() { EnterCriticalSection(Lock()); }
    ~Guard() { LeaveCriticalSection(Lock()); }
};

// Maps a thread id to its message window so that other threads can post to it; hold a Guard while
// using it.
std::map<DWORD, HWND>& ThreadWindows() {
    static std::map<DWORD, HWND>* m = new std::map<DWORD, HWND>();
    return *m;
}
std::map<KROOBJ, DWORD>& ControlThreads() {
    static std::map<KROOBJ, DWORD>* m = new std::map<KROOBJ, DWORD>();
    return *m;
}
struct FormEntry {
    std::string FormName;
    std::string RootName;
};
std::map<HWND, FormEntry>& Forms() {
    static std::map<HWND, FormEntry>* m = new std::map<HWND, FormEntry>();
    return *m;
}

thread_local HWND t_ThreadWnd = nullptr;
// Timer id to control handle for this thread's message window. The handles are not retained; the
// timer branch of ThreadWndProc copes with a control that is gone.
thread_local std::map<UINT_PTR, KROOBJ>* t_Timers = nullptr;
UINT_PTR g_NextTimer = 0x4B00;

struct NotifyRec {
    KROOBJ   Target;   // retained while queued
    int      Code;
    intptr_t Value;
};
// 0 until the class is registered. The procedure tests for that, since 0 is itself a message
// number, WM_NULL.
UINT g_NotifyMsg = 0;

// Async also decides ownership: an asynchronous record is on the heap and deleted by
// ThreadWndProc, a synchronous one lies on the caller's stack and carries Result back.
struct CallRec {
    intptr_t (*Fn)(void*);
    void* Arg;
    intptr_t Result;
    bool Async;
};

void CallHook(int index, KROOBJ value, int code) {
    // The pointer is copied so that the test and the call use the same hook even if it is replaced
    // in between.
    KroGValueProc h = g_Hook;
    if (h) h(index, value, code);
}

LRESULT CALLBACK ThreadWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        if (t_Timers) {
            auto it = t_Timers->find((UINT_PTR)wp);
            if (it != t_Timers->end()) {
                KROOBJ h = Kro0Retain(it->second);
                Control* c = GetControl(h);
                // The tick counts only if this id is still the control's current timer; otherwise
                // the timer is killed and its entry removed. The reference held around it lets the
                // callback release the control.
                if (c && c->TimerId == (UINT_PTR)wp) {
                    Fire(c, KRO_EV_TIMER, 0);
                } else {
                    KillTimer(w, wp);
                    t_Timers->erase((UINT_PTR)wp);
                }
                Kro0Release(h);
                return 0;
            }
        }
        // A tick that was already queued when StopTimer removed its id ends up here and is
        // dropped.
        KillTimer(w, wp);
        return 0;
    }
    if (g_NotifyMsg && msg == g_NotifyMsg && lp) {
        NotifyRec* n = (NotifyRec*)lp;
        // The control is looked up again because it may have gone while the message waited. The
        // reference and the record are released either way.
        if (Control* c = GetControl(n->Target)) c->OnNotification(n->Code, n->Value);
        Kro0Release(n->Target);
        delete n;
        return 1;
    }
    if (g_CallMsg && msg == g_CallMsg && lp) {
        CallRec* r = (CallRec*)lp;
        r->Result = r->Fn(r->Arg);
        if (r->Async) delete r;
        return 1;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

// ---------------------------------------------------------------------------
// Events

intptr_t Fire(Control* c, int event, intptr_t data) {
    if (!c || !c->Callback) return 0;
    KROOBJ h = Kro0Retain(c->Self);
    if (!h || GetControl(h) != c) return 0;
    // Callback and context are copied first because the callback may replace them. The control is
    // retained during the call but may be gone once Fire returns, so callers should look it up
    // again before using it.
    KroEventCallback cb = c->Callback;
    void* ctx = c->Context;
    intptr_t r = cb(h, event, data, ctx);
    Kro0Release(h);
    return r;
}

intptr_t FireBubbling(Control* c, int event, intptr_t data) {
    // The nearest control with a callback, starting at c, gets the event, and the climb ends there
    // whatever it returns.
    for (Control* t = c; t; t = t->Parent)
        if (t->Callback) return Fire(t, event, data);
    return 0;
}

// ---------------------------------------------------------------------------
// Global values

void ControlGotFocus(Control* c) {
    if (!c || g_Focus == c->Self) return;
    KROOBJ old = g_Focus;
    // The new focus is stored before the hook and the events run, so code they call already reads
    // the new value.
    g_Focus = c->Self;
    CallHook(KRO_GVALUE_FOCUS, g_Focus, 2);
    if (Control* o = GetControl(old)) Fire(o, KRO_EV_FOCUS, 0);
    if (GetControl(c->Self) == c) Fire(c, KRO_EV_FOCUS, 1);
}

void FocusLeftEngine(HWND newFocus) {
    // Focus moving to another engine window is not a loss; ControlGotFocus handles that change.
    if (IsEngineWindow(newFocus)) return;
    if (!g_Focus) return;
    KROOBJ old = g_Focus;
    g_Focus = 0;
    CallHook(KRO_GVALUE_FOCUS, 0, 2);
    if (Control* o = GetControl(old)) Fire(o, KRO_EV_FOCUS, 0);
}

void CaptureLost(HWND w) {
    Control* c = GetControl(g_Capture);
    if (!g_Capture) return;
    // Ignores the loss of capture by a window that neither is nor shows the capturing control.
    if (c && c->Surf && c->DrawWindow() != w && c->Wnd != w) return;
    g_Capture = 0;
    CallHook(KRO_GVALUE_CAPTURE, 0, 1);
}

void ForgetControl(Control* c) {
    if (!c) return;
    // The hook is told, but no focus event is fired at the control itself.
    if (g_Focus == c->Self) {
        g_Focus = 0;
        CallHook(KRO_GVALUE_FOCUS, 0, 2);
    }
    if (g_Capture == c->Self) {
        // Cleared before ReleaseCapture, so a CaptureLost call caused by it finds nothing left to
        // do and the hook is called once.
        g_Capture = 0;
        HWND cw = GetCapture();
        if (cw && IsEngineWindow(cw)) ReleaseCapture();
        CallHook(KRO_GVALUE_CAPTURE, 0, 1);
    }
    StopTimer(c);
}

// ---------------------------------------------------------------------------
// Threads

int RegisterThreadWindowClass() {
    if (g_ThreadClass) return 1;
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = ThreadWndProc;
    wc.hInstance = DllInstance();
    wc.lpszClassName = kThreadClass;
    // A class that is already registered counts as success.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    g_ThreadClass = true;
    if (!g_CallMsg) g_CallMsg = RegisterWindowMessageA("KroUI.ThreadCall");
    if (!g_NotifyMsg) g_NotifyMsg = RegisterWindowMessageA("KroUI.Notify");
    return 1;
}

void UnregisterThreadWindowClass() {
    // Kept: thread windows of other threads may still exist.
}

HWND ThreadWindow(bool create) {
    // The window may have been destroyed since it was stored, so the handle is checked before it
    // is reused.
    if (t_ThreadWnd && IsWindow(t_ThreadWnd)) return t_ThreadWnd;
    t_ThreadWnd = nullptr;
    if (!create || !RegisterThreadWindowClass()) return nullptr;
    // A message-only window is not shown and gets no broadcasts. Its thread must run a message
    // loop for posted calls, notifications and timers to arrive.
    HWND w = CreateWindowExA(0, kThreadClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, DllInstance(), nullptr);
    if (!w) return nullptr;
    t_ThreadWnd = w;
    Guard g;
    ThreadWindows()[GetCurrentThreadId()] = w;
    return w;
}

HWND ThreadWindowOf(DWORD thread) {
    Guard g;
    auto it = ThreadWindows().find(thread);
    return it == ThreadWindows().end() ? nullptr : it->second;
}

// Must run on the thread that is ending, since it uses the current thread id and clears
// thread-local data.
void ThreadEnded() {
    {
        Guard g;
        ThreadWindows().erase(GetCurrentThreadId());
    }
    t_ThreadWnd = nullptr;
    delete t_Timers;
    t_Timers = nullptr;
}

void RegisterControlThread(KROOBJ obj, DWORD thread) {
    Guard g;
    ControlThreads()[obj] = thread;
}

void UnregisterControlThread(KROOBJ obj) {
    Guard g;
    ControlThreads().erase(obj);
}

DWORD ControlThread(KROOBJ obj) {
    Guard g;
    auto it = ControlThreads().find(obj);
    // 0 means the thread is unknown, and RunOnThread refuses it.
    return it == ControlThreads().end() ? 0 : it->second;
}

intptr_t RunOnThread(DWORD thread, intptr_t (*fn)(void*), void* arg, bool async) {
    if (!thread || !fn) return 0;
    // A synchronous call to the own thread runs directly. An asynchronous one is posted even
    // there, so fn runs after the current message has been handled.
    if (thread == GetCurrentThreadId() && !async) return fn(arg);
    if (!InterUp()) return 0;
    HWND w = ThreadWindowOf(thread);
    if (!w || !IsWindow(w) || !g_CallMsg) return 0;
    if (async) {
        CallRec* r = new CallRec{fn, arg, 0, true};
        // If the post fails no one else will see the record, so it is deleted here.
        if (!PostMessageA(w, g_CallMsg, 0, (LPARAM)r)) {
            delete r;
            return 0;
        }
        return 1;
    }
    CallRec r = {fn, arg, 0, false};
    DWORD_PTR res = 0;
    if (!SendMessageTimeoutA(w, g_CallMsg, 0, (LPARAM)&r, SMTO_NORMAL, 60000, &res)) return 0;
    return r.Result;
}

bool PostNotification(Control* c, int code, intptr_t value) {
    if (!c || !c->Self || !g_NotifyMsg) return false;
    // A window belongs to the thread that creates it, so it can be made on demand for the current
    // thread alone; another thread must already have one.
    HWND w = c->Thread == GetCurrentThreadId() ? ThreadWindow(true) : ThreadWindowOf(c->Thread);
    if (!w) return false;
    NotifyRec* n = new NotifyRec{Kro0Retain(c->Self), code, value};
    if (!PostMessageA(w, g_NotifyMsg, 0, (LPARAM)n)) {
        Kro0Release(n->Target);
        delete n;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Timers

int StartTimer(Control* c, int period) {
    if (!c || period < 1) return 0;
    HWND w = ThreadWindow(true);
    if (!w) return 0;
    if (!t_Timers) t_Timers = new std::map<UINT_PTR, KROOBJ>();
    // A control has one timer at a time: starting again replaces the old one.
    StopTimer(c);
    UINT_PTR id;
    {
        Guard g;
        // Each start takes a fresh id, the first being 0x4B01, so a late tick of the old timer
        // cannot pass for the new one.
        id = ++g_NextTimer;
    }
    if (!SetTimer(w, id, (UINT)period, nullptr)) return 0;
    (*t_Timers)[id] = c->Self;
    c->TimerId = id;
    return 1;
}

int StopTimer(Control* c) {
    if (!c || !c->TimerId) return 0;
    UINT_PTR id = c->TimerId;
    c->TimerId = 0;
    // This works on the calling thread's window and map, so stop a timer on the thread that
    // started it.
    if (t_ThreadWnd) KillTimer(t_ThreadWnd, id);
    if (t_Timers) t_Timers->erase(id);
    return 1;
}

// ---------------------------------------------------------------------------
// Which window shows which form, readable from any thread.

void SurfaceRegistryAdd(HWND host, const std::string& formName, const std::string& rootName) {
    Guard g;
    FormEntry e;
    e.FormName = formName;
    e.RootName = rootName;
    Forms()[host] = e;
}

void SurfaceRegistryRemove(HWND host) {
    Guard g;
    Forms().erase(host);
}

bool SurfaceRegistryMatch(HWND host, const char* name) {
    if (!name) return false;
    Guard g;
    for (auto& e : Forms()) {
        // Matches if the form's window is host itself or lies anywhere inside it, so a top-level
        // window can be asked about a form it contains.
        if (e.first != host && !IsChild(host, e.first)) continue;
        if (EqualNoCase(e.second.FormName, name) || EqualNoCase(e.second.RootName, name)) return true;
    }
    return false;
}

}  // namespace kroui

using namespace kroui;

extern "C" {

KROOBJ Kro0GetGValue(int index) {
    // A handle whose control is gone reads as 0.
    if (index == KRO_GVALUE_CAPTURE) return GetControl(g_Capture) ? g_Capture : 0;
    if (index == KRO_GVALUE_FOCUS) return GetControl(g_Focus) ? g_Focus : 0;
    return 0;
}

int Kro0SetGValue(int index, KROOBJ value) {
    Control* c = value ? GetControl(value) : nullptr;
    if (value && !c) return 0;
    if (index == KRO_GVALUE_CAPTURE) {
        bool changed = g_Capture != value;
        g_Capture = value;
        if (c) {
            // A windowless control captures through the window it is drawn in.
            HWND w = c->Wnd ? c->Wnd : (c->Surf ? c->DrawWindow() : nullptr);
            if (w && GetCapture() != w) SetCapture(w);
        } else {
            HWND cw = GetCapture();
            if (cw && IsEngineWindow(cw)) ReleaseCapture();
        }
        if (changed) CallHook(KRO_GVALUE_CAPTURE, value, 1);
        return 1;
    }
    if (index == KRO_GVALUE_FOCUS) {
        KROOBJ old = g_Focus;
        bool changed = old != value;
        // Set before SetFocus is reached, so a ControlGotFocus call for the same control returns
        // at once and the events are not fired twice.
        g_Focus = value;
        if (changed) {
            CallHook(KRO_GVALUE_FOCUS, value, 2);
            if (Control* o = GetControl(old)) Fire(o, KRO_EV_FOCUS, 0);
            if (c && GetControl(value) == c) Fire(c, KRO_EV_FOCUS, 1);
        }
        // The callbacks above may have destroyed the control, so it is looked up again before its
        // window gets the focus.
        c = value ? GetControl(value) : nullptr;
        if (c) {
            HWND w = c->Wnd ? c->Wnd : (c->Surf ? c->DrawWindow() : nullptr);
            if (w && GetFocus() != w) SetFocus(w);
        }
        return 1;
    }
    return 0;
}

// Returns the previous hook so that the caller can chain to it or put it back.
KroGValueProc Kro0SetGValueProc(KroGValueProc hook) {
    KroGValueProc old = g_Hook;
    g_Hook = hook;
    return old;
}

int Kro0EventKind(const KroWinMsg* msg, KroEvent* event) {
    if (!event) return 0;
    memset(event, 0, sizeof *event);
    if (!msg) return 0;
    event->Msg = *msg;
    Surface* s = SurfaceOfHost(msg->Window);
    if (!s) return 0;
    Control* target = nullptr;
    int kind = 0;
    intptr_t data = 0;
    Control* focus = GetControl(Kro0GetGValue(KRO_GVALUE_FOCUS));
    switch (msg->Message) {
    case WM_MOUSEWHEEL: {
        // Wheel messages carry screen coordinates, which are negative on a monitor left of or
        // above the primary one: the cast turns 0xFFFB into -5.
        POINT p = {(short)LOWORD(msg->LParam), (short)HIWORD(msg->LParam)};
        if (s->Wnd) ScreenToClient(s->Wnd, &p);
        Control* root = GetControl(s->Root);
        for (Control* t = root ? HitTest(root, p) : nullptr; t; t = t->Parent)
            if (t->Callback) { target = t; break; }
        // With no callback under the pointer, the wheel goes to the focused control if it is on
        // this surface and has one.
        if (!target && focus && focus->Surf == s && focus->Callback) target = focus;
        kind = KRO_EV_WHEEL;
        data = (short)HIWORD(msg->WParam);
        break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A focused control with its own window gets its keys there, so just windowless ones are
        // targets here.
        if (focus && focus->Surf == s && !focus->Wnd) target = focus;
        kind = KRO_EV_KEY_DOWN;
        data = (intptr_t)msg->WParam;
        break;
    case WM_CHAR:
        if (focus && focus->Surf == s && !focus->Wnd) target = focus;
        kind = KRO_EV_CHAR;
        data = (intptr_t)msg->WParam;
        break;
    default:
        break;
    }
    if (!target) return 0;
    event->Kind = kind;
    // The event holds a reference until Kro0EndUseEvent releases it, so each successful call here
    // needs that one. It clears the target first, which makes a second call do nothing.
    event->Target = Kro0Retain(target->Self);
    event->Data = data;
    return 1;
}

int Kro0DispatchEvent(KroEvent* event) {
    if (!event || !event->Kind || !event->Target) return 0;
    Control* c = GetControl(event->Target);
    if (!c) return 0;
    event->Result = Fire(c, event->Kind, event->Data);
    return 1;
}

void Kro0EndUseEvent(KroEvent* event) {
    if (!event) return;
    KROOBJ t = event->Target;
    event->Target = 0;
    event->Kind = 0;
    if (t) Kro0Release(t);
}

intptr_t Kro0FireEvent(KROOBJ control, int event, intptr_t data) {
    Control* c = GetControl(control);
    if (!c) return 0;
    // The range test relies on the mouse event codes from KRO_EV_MOUSE_MOVE to KRO_EV_RBUTTON_UP
    // staying consecutive. Other events go to the control itself or nowhere.
    bool bubbles = (event >= KRO_EV_MOUSE_MOVE && event <= KRO_EV_RBUTTON_UP) || event == KRO_EV_WHEEL ||
                   event == KRO_EV_DBLCLICK || event == KRO_EV_PAINT;
    return bubbles ? FireBubbling(c, event, data) : Fire(c, event, data);
}

}  // extern "C"
