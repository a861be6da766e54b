// Controls in a real window: child windows, layout on screen, events from the
// windows, timers, focus and the global values, the message hand-over.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string>

#include "KroUiTestUtil.h"

namespace {

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The form is detached before the same message is offered to the engine below, so a dying
    // window no longer has a form to dispatch to.
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    KroWinMsg m = {w, msg, wp, lp};
    KroEvent ev;
    // Dispatch runs only for a message the engine recognised; the event record is ended in both
    // cases.
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(w, msg, wp, lp);
}

HWND MakeHost(const char* title, bool show = true, int w = 420, int h = 640) {
    // The flag keeps the class registration to the first call; registering the same name again
    // would fail.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "KroUiTestHost";
        RegisterClassA(&wc);
        registered = true;
    }
    // a popup without caption: the display has no window manager to wait for
    HWND hwnd = CreateWindowExA(0, "KroUiTestHost", title, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 30, 30, w, h,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (show) {
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
    }
    return hwnd;
}

std::string ClassOf(HWND w) {
    char c[64] = {0};
    GetClassNameA(w, c, sizeof c);
    return c;
}

// One shown window for the whole suite: hiding or destroying a shown top-level
// window waits for a window manager the test display does not have.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartUi();
        shared_ = MakeHost("KroUI window test");
    }
    static void TearDownTestSuite() {
        if (shared_) DestroyWindow(shared_);
        shared_ = nullptr;
    }
    void SetUp() override {
        StartUi();
        // Tests work on host_, so one that needs to destroy its window can put its own here and
        // leave shared_ alone.
        host_ = shared_;
        ASSERT_NE(host_, nullptr);
        Attach();
    }
    // Also called by a test that changes host_. It overwrites loader_, so the old loader has to be
    // released before a second call.
    void Attach() {
        loader_ = NewLoader();
        std::string path = FormsFolder() + "controls.wui";
        tagSurParam param = {};
        param.Size = sizeof param;
        param.Path = path.c_str();
        param.Loader = loader_;
        param.Visible = 1;
        KROOBJ surface = CSurfaceManage::GetSurfaceManage()->CreateSurface(host_, &param);
        ASSERT_NE(surface, 0u) << LoaderError(loader_);
        surface_ = surface;
        root_ = param.FormRoot;
        ASSERT_NE(root_, 0u);
        EXPECT_EQ(KroCall(surface, KRO_GET_HWND), (intptr_t)host_);
        EXPECT_EQ(KroCall(surface, KRO_GET_DOCUMENT_ROOT), (intptr_t)root_);
        // The reference returned by CreateSurface is given up here. surface_ and root_ are plain
        // handles after that, valid until the surface is detached.
        Kro0Release(surface);
        Pump(30);
    }
    void TearDown() override {
        // The hook is global to the engine, so it is removed here, before detaching can change the
        // focus value.
        Kro0SetGValueProc(nullptr);
        // The shared window only loses its form. A test's own window is destroyed, and HostProc
        // detaches on the way; a host_ set to null is skipped.
        if (host_ == shared_) CSurfaceManage::DetachSurface(host_);
        else if (host_) DestroyWindow(host_);
        Kro0Release(loader_);
        Pump(10);
    }
    HWND HwndOf(const char* name) { return (HWND)KroCall(Child(root_, name), KRO_GET_HWND); }
    // A control's rectangle on its surface from the engine's positions.
    RECT EngineRect(KROOBJ c) {
        RECT r = {0, 0, 0, 0};
        KroSize s = SizeOf(c);
        // Positions are relative to the parent, so they are added up to the root. A control at 5,6
        // in a panel at 10,20 under a root at 0,0 starts at 15,26.
        for (KROOBJ k = c; k; k = (KROOBJ)KroCall(k, KRO_GET_PARENT)) {
            KroPoint p = PosOf(k);
            OffsetRect(&r, p.X, p.Y);
        }
        r.right = r.left + s.Width;
        r.bottom = r.top + s.Height;
        return r;
    }
    RECT WindowRectOnSurface(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        // The screen rectangle is mapped as two points into the parent's client area. For a
        // control directly on the surface window this gives the same coordinates as EngineRect.
        MapWindowPoints(HWND_DESKTOP, GetParent(w), (POINT*)&r, 2);
        return r;
    }
    static HWND shared_;
    HWND host_ = nullptr;
    KROOBJ loader_ = 0, root_ = 0, surface_ = 0;
};
HWND WindowTest::shared_ = nullptr;

TEST_F(WindowTest, ControlsAreRealChildWindowsAtTheirLayoutPlaces) {
    struct { const char* Name; const char* Class; } cases[] = {
        {"butn_1", "Button"}, {"sedt_1", "Edit"},     {"chck_1", "Button"},
        {"rado_1", "Button"}, {"hscrl_1", "msctls_trackbar32"}, {"scrl_1", "ScrollBar"},
        {"scrl_11", "msctls_progress32"}, {"comb_1", "ComboBox"}, {"comb_popup_list", "ListBox"},
    };
    HWND surfaceWnd = nullptr;
    for (auto& c : cases) {
        HWND w = HwndOf(c.Name);
        ASSERT_NE(w, nullptr) << c.Name;
        EXPECT_EQ(ClassOf(w), c.Class) << c.Name;
        EXPECT_TRUE(IsWindowVisible(w)) << c.Name;
        // The first control's parent becomes the reference, and the later ones must share it: the
        // surface window lies between the host and the controls.
        if (!surfaceWnd) surfaceWnd = GetParent(w);
        EXPECT_EQ(GetParent(w), surfaceWnd);
    }
    EXPECT_EQ(GetParent(surfaceWnd), host_);
    EXPECT_EQ(ClassOf(surfaceWnd), "KroSurface");
    // windowless controls have no window
    EXPECT_EQ(HwndOf("view_5"), nullptr);
    EXPECT_EQ(HwndOf("cdfa_111"), nullptr);
    // the combo's edit part is an "Edit" window too
    KROOBJ cedt = Child(Child(root_, "comb_1"), "cedt");
    ASSERT_NE(cedt, 0u);
    // The edit part has a window of its own, and its parent is the combo's window rather than the
    // surface.
    HWND ew = (HWND)KroCall(cedt, KRO_EDIT_GET_HWND);
    ASSERT_NE(ew, nullptr);
    EXPECT_EQ(ClassOf(ew), "Edit");
    EXPECT_EQ(GetParent(ew), HwndOf("comb_1"));
    // a non-editable combo has none
    EXPECT_EQ(Child(Child(root_, "comb_2"), "cedt"), 0u);

    // the root took the window's client size; the windows sit where the layout put them
    RECT cr;
    GetClientRect(host_, &cr);
    EXPECT_EQ(SizeOf(root_).Width, cr.right);
    EXPECT_EQ(SizeOf(root_).Height, cr.bottom);
    for (const char* n : {"butn_1", "butn_3", "sedt_2", "chck_1", "rado_3", "scrl_1"}) {
        RECT e = EngineRect(Child(root_, n));
        RECT w = WindowRectOnSurface(HwndOf(n));
        EXPECT_TRUE(EqualRect(&e, &w)) << n << ": " << e.left << "," << e.top << " vs " << w.left << "," << w.top;
    }
    EXPECT_EQ(EngineRect(Child(root_, "butn_1")).left, 8);
    // The form's inner edge at 8, the 80 of butn_1 and a gap of 6 put butn_2 at 94.
    EXPECT_EQ(EngineRect(Child(root_, "butn_2")).left, 8 + 80 + 6);
}

TEST_F(WindowTest, ShowHideAndRelayoutMoveTheWindows) {
    KROOBJ b1 = Child(root_, "butn_1");
    HWND w1 = HwndOf("butn_1");
    int x2 = EngineRect(Child(root_, "butn_2")).left;
    EXPECT_EQ(KroCall(b1, KRO_SHOW, 0), 1);
    // The window is hidden at once, but the neighbours move only when the posted layout runs,
    // hence the Pump below.
    EXPECT_FALSE(IsWindowVisible(w1));
    Pump(50);  // the posted layout runs
    EXPECT_EQ(EngineRect(Child(root_, "butn_2")).left, 8);
    EXPECT_EQ(WindowRectOnSurface(HwndOf("butn_2")).left, 8);
    KroCall(b1, KRO_SHOW, 1);
    // An explicit relayout works immediately, so the new place is checked without pumping.
    KroCall(root_, KRO_RELAYOUT);
    EXPECT_TRUE(IsWindowVisible(w1));
    EXPECT_EQ(WindowRectOnSurface(HwndOf("butn_2")).left, x2);

    // hiding a container hides the windows inside it and moves what follows
    int yLast = EngineRect(Child(root_, "view_last")).top;
    int hIn = SizeOf(Child(root_, "cata_5")).Height;
    int hButtons = SizeOf(Child(root_, "buttons")).Height;
    KroCall(Child(root_, "buttons"), KRO_SHOW, 0);
    EXPECT_FALSE(IsWindowVisible(HwndOf("butn_3")));
    // Only the container was hidden. The answer 0 for the button shows that visibility takes the
    // parents into account.
    EXPECT_EQ(KroCall(Child(root_, "butn_3"), KRO_IS_VISIBLE), 0);
    EXPECT_EQ(KroAutoIsVisible(Child(root_, "butn_3")), 0);
    KroCall(Child(root_, "cata_5"), KRO_SHOW, 0);
    KroCall(root_, KRO_RELAYOUT);
    // Each hidden container gives up its height and one gap of 4. If they were 60 and 40 high,
    // view_last would move up by 60 + 4 + 40 + 4 = 108.
    EXPECT_EQ(EngineRect(Child(root_, "view_last")).top, yLast - hButtons - 4 - hIn - 4);

    // disabling a container disables its windows
    KroCall(Child(root_, "buttons"), KRO_SHOW, 1);
    KroCall(Child(root_, "buttons"), KRO_ENABLE, 0);
    EXPECT_FALSE(IsWindowEnabled(HwndOf("butn_2")));
    // As with visibility, the button reports the state of its container though it was not disabled
    // itself.
    EXPECT_EQ(KroCall(Child(root_, "butn_2"), KRO_IS_ENABLED), 0);
    EXPECT_EQ(KroAutoIsEnabled(Child(root_, "butn_2")), 0);
    KroCall(Child(root_, "buttons"), KRO_ENABLE, 1);
    EXPECT_TRUE(IsWindowEnabled(HwndOf("butn_2")));

    // a new size for the root moves the surface window and lays out again
    SetSize(root_, 300, 500);
    Pump(50);
    RECT sr;
    GetWindowRect(GetParent(HwndOf("butn_1")), &sr);
    EXPECT_EQ(sr.right - sr.left, 300);
    // The container fills the new width less 8 on either side: 284.
    EXPECT_EQ(SizeOf(Child(root_, "buttons")).Width, 300 - 16);
}

struct Ctx {
    int Clicks = 0;
    KROOBJ Sender = 0;
};
int ClickProc(KROOBJ sender, int event, intptr_t, void* ctx) {
    if (event == KRO_EV_CLICK) {
        ((Ctx*)ctx)->Clicks++;
        ((Ctx*)ctx)->Sender = sender;
    }
    return 0;
}

TEST_F(WindowTest, BoundHandlersRunForRealAndAutomatedClicks) {
    Ctx c1, c2;
    // Each name gets its own context, so a click that reached the wrong handler would show up in
    // the other counter.
    HandlerEntry table[] = {{"butn_1", ClickProc, &c1}, {"butn_2", ClickProc, &c2}};
    ASSERT_EQ(KroCall(root_, KRO_SET_HANDLERS, 2, (intptr_t)table), 1);
    // the button window's own click
    SendMessageA(HwndOf("butn_1"), BM_CLICK, 0, 0);
    Pump(20);
    EXPECT_EQ(c1.Clicks, 1);
    EXPECT_EQ(c1.Sender, Child(root_, "butn_1"));
    EXPECT_EQ(KroAutoClick(Child(root_, "butn_2")), 1);
    EXPECT_EQ(c2.Clicks, 1);
    EXPECT_EQ(c1.Clicks, 1);
    // Binding the same names with a null procedure takes the handlers off; the counters stay at 1
    // after two more clicks.
    HandlerEntry twin[] = {{"butn_1", nullptr, &c1}, {"butn_2", nullptr, &c2}};
    KroCall(root_, KRO_SET_HANDLERS, 2, (intptr_t)twin);
    SendMessageA(HwndOf("butn_1"), BM_CLICK, 0, 0);
    KroAutoClick(Child(root_, "butn_2"));
    Pump(20);
    EXPECT_EQ(c1.Clicks, 1);
    EXPECT_EQ(c2.Clicks, 1);
    // found through the window
    EXPECT_EQ(KroAutoFindForm(host_), root_);
    EXPECT_EQ(KroAutoFindInWindow(host_, "butn_3"), Child(root_, "butn_3"));
    // The search includes the object it starts from.
    EXPECT_EQ(KroAutoFind(root_, "root"), root_);
}

TEST_F(WindowTest, EditTextRoundTripThroughTheEditWindow) {
    KROOBJ e = Child(root_, "sedt_1");
    HWND ew = HwndOf("sedt_1");
    EventLog log;
    KroCall(e, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    char buf[256];
    GetWindowTextA(ew, buf, sizeof buf);
    EXPECT_STREQ(buf, "start");
    KroCall(e, KRO_SET_TEXT, (intptr_t)"Hello world");
    GetWindowTextA(ew, buf, sizeof buf);
    EXPECT_STREQ(buf, "Hello world");
    // For an edit, a text set by the program is reported too, unlike the slider's SET_INFO further
    // down, which raises no event.
    EXPECT_EQ(log.Count(KRO_EV_EDIT_CHANGED), 1);
    // typing in the window (the window's own change notification)
    SendMessageA(ew, EM_SETSEL, 0, -1);
    // Replacing the whole selection makes the edit window send its own change notification, as
    // typing does.
    SendMessageA(ew, EM_REPLACESEL, TRUE, (LPARAM)"typed");
    EXPECT_EQ(TextOf(e), "typed");
    EXPECT_GE(log.Count(KRO_EV_EDIT_CHANGED), 2);
    // The event's data is the new text length: 5 for "typed".
    EXPECT_EQ(log.Last(KRO_EV_EDIT_CHANGED)->Data, 5);
    // limit
    EXPECT_EQ(KroCall(e, KRO_EDIT_SET_LIMIT, 4), 1);
    EXPECT_EQ(SendMessageA(ew, EM_GETLIMITTEXT, 0, 0), 4);
    // Selecting everything first frees all four places, so the edit keeps the first four of the
    // eight characters.
    SendMessageA(ew, EM_SETSEL, 0, -1);
    SendMessageA(ew, EM_REPLACESEL, TRUE, (LPARAM)"abcdefgh");
    EXPECT_EQ(TextOf(e), "abcd");
    EXPECT_EQ((HWND)KroCall(e, KRO_EDIT_GET_HWND), ew);
    // read-only
    KroCall(e, KRO_TEXT_OPTION_10, 1);
    EXPECT_TRUE(GetWindowLongA(ew, GWL_STYLE) & ES_READONLY);
    KroCall(e, KRO_TEXT_OPTION_10, 0);
    EXPECT_FALSE(GetWindowLongA(ew, GWL_STYLE) & ES_READONLY);
    // automation
    EXPECT_EQ(KroAutoSetEditText(e, "auto"), 1);
    char got[64];
    EXPECT_EQ(KroAutoGetText(e, got, sizeof got), 4);
    EXPECT_STREQ(got, "auto");
    // the string-table item as text
    KROOBJ doc = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD, 0, (intptr_t)"controls.wui");
    // The item belongs to the document, so the text is set and compared before the document is
    // released.
    KROOBJ item = (KROOBJ)KroCall(doc, KRO_GET_RESOURCE, 100);
    ASSERT_NE(item, 0u);
    KroCall(Child(root_, "view_5"), KRO_SET_TEXT_OBJECT, (intptr_t)item);
    EXPECT_EQ(TextOf(Child(root_, "view_5")), "From the table");
    Kro0Release(doc);
}

TEST_F(WindowTest, SliderAndScrollBarReportUserMoves) {
    KROOBJ s = Child(root_, "hscrl_1");
    HWND sw = HwndOf("hscrl_1");
    EventLog log;
    KroCall(s, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    // Range counts positions and the page takes its share, so the last position is -20 + 41 - 1 =
    // 20, which the trackbar reports as its maximum.
    KroScrollInfo info = {32, 63, -20, 41, 7, 1, 1, 1};
    ASSERT_EQ(KroCall(s, KRO_SCROLL_SET_INFO, (intptr_t)&info), 1);
    EXPECT_EQ(SendMessageA(sw, TBM_GETRANGEMIN, 0, 0), -20);
    EXPECT_EQ(SendMessageA(sw, TBM_GETRANGEMAX, 0, 0), 20);
    EXPECT_EQ(SendMessageA(sw, TBM_GETPOS, 0, 0), 7);
    EXPECT_EQ(log.Entries.size(), 0u);  // set by the program: no event

    EXPECT_EQ(KroAutoScrollTo(s, -13), 1);
    // One automated move counts as a whole drag: a track event and then the release.
    ASSERT_EQ(log.Count(KRO_EV_SCROLL_TRACK), 1);
    ASSERT_EQ(log.Count(KRO_EV_SCROLL_END), 1);
    EXPECT_EQ(log.Last(KRO_EV_SCROLL_END)->Data, -13);
    EXPECT_EQ(SendMessageA(sw, TBM_GETPOS, 0, 0), -13);
    EXPECT_EQ(KroAutoGetScrollPos(s), -13);
    // past the end: clamped
    KroAutoScrollTo(s, 99);
    EXPECT_EQ(log.Last(KRO_EV_SCROLL_END)->Data, 20);
    // the trackbar's own notification of a key step
    SendMessageA(sw, TBM_SETPOS, TRUE, 15);
    SendMessageA(GetParent(sw), WM_HSCROLL, MAKEWPARAM(TB_LINEDOWN, 0), (LPARAM)sw);
    ASSERT_NE(log.Last(KRO_EV_SCROLL_STEP), nullptr);
    EXPECT_EQ(log.Last(KRO_EV_SCROLL_STEP)->Data, 15);
    EXPECT_EQ(KroCall(s, KRO_SCROLL_GET_POS), 15);
    // while the thumb is dragged, at most one track event per wait time; the release always reports
    EXPECT_EQ(KroCall(s, KRO_SCROLL_SET_WAIT, 10000), 1);
    int tracks = log.Count(KRO_EV_SCROLL_TRACK), ends = log.Count(KRO_EV_SCROLL_END);
    for (int p : {1, 2, 3}) {
        SendMessageA(sw, TBM_SETPOS, TRUE, p);
        SendMessageA(GetParent(sw), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, p), (LPARAM)sw);
    }
    SendMessageA(GetParent(sw), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 3), (LPARAM)sw);
    EXPECT_EQ(log.Count(KRO_EV_SCROLL_TRACK), tracks + 1);
    EXPECT_EQ(log.Last(KRO_EV_SCROLL_TRACK)->Data, 1);
    EXPECT_EQ(log.Count(KRO_EV_SCROLL_END), ends + 1);
    EXPECT_EQ(log.Last(KRO_EV_SCROLL_END)->Data, 3);
    // The wait is taken off again so that it cannot hold back later track events.
    KroCall(s, KRO_SCROLL_SET_WAIT, 0);
    // the value text inside the slider is a control of its own
    KROOBJ thumb = Child(s, "thumb");
    ASSERT_NE(thumb, 0u);
    KroCall(thumb, KRO_SET_TEXT, (intptr_t)"1.5");
    EXPECT_EQ(TextOf(thumb), "1.5");

    // scroll bar: line steps from the bar's arrows
    KROOBJ bar = Child(root_, "scrl_1");
    HWND bw = HwndOf("scrl_1");
    EventLog blog;
    KroCall(bar, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&blog);
    SendMessageA(GetParent(bw), WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), (LPARAM)bw);
    ASSERT_EQ(blog.Count(KRO_EV_SCROLL_STEP), 1);
    // The bar's line is 3, so one step down from 0 reports 3 and the window's thumb follows.
    EXPECT_EQ(blog.Last(KRO_EV_SCROLL_STEP)->Data, 3);
    EXPECT_EQ(GetScrollPos(bw, SB_CTL), 3);
    SendMessageA(GetParent(bw), WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), (LPARAM)bw);
    EXPECT_EQ(blog.Last(KRO_EV_SCROLL_STEP)->Data, 90);  // range 100, page 10
    EXPECT_EQ(KroAutoScrollStep(bar, -2), 1);
    // Two lines of 3 back from 90 make 84.
    EXPECT_EQ(blog.Last(KRO_EV_SCROLL_STEP)->Data, 84);

    // progress: position into the window
    KROOBJ prog = Child(root_, "scrl_11");
    KroScrollInfo pi = {32, 63, 0, 101, 0, 1, 1, 1};
    KroCall(prog, KRO_SCROLL_SET_INFO, (intptr_t)&pi);
    KroCall(prog, KRO_SCROLL_SET_POS, 42);
    EXPECT_EQ(SendMessageA(HwndOf("scrl_11"), PBM_GETPOS, 0, 0), 42);
    // Range 101 from 0 gives 100 as the highest position, by the same rule as the slider.
    EXPECT_EQ(SendMessageA(HwndOf("scrl_11"), PBM_GETRANGE, FALSE, 0), 100);
}

TEST_F(WindowTest, RadioGroupIsExclusive) {
    EventLog group, radio;
    KroCall(Child(root_, "radg_1"), KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&group);
    KroCall(Child(root_, "rado_2"), KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&radio);
    const char* names[] = {"rado_1", "rado_2", "rado_3"};
    // Returns one digit per radio, so "010" means the second is chosen, and checks on the way that
    // the engine and the button window agree on each.
    auto checks = [&]() {
        std::string s;
        for (const char* n : names) {
            int eng = (int)KroCall(Child(root_, n), KRO_GET_CHECK);
            int win = SendMessageA(HwndOf(n), BM_GETCHECK, 0, 0) == BST_CHECKED;
            EXPECT_EQ(eng, win) << n;
            s += eng ? '1' : '0';
        }
        return s;
    };
    EXPECT_EQ(checks(), "100");
    SendMessageA(HwndOf("rado_2"), BM_CLICK, 0, 0);
    Pump(20);
    EXPECT_EQ(checks(), "010");
    ASSERT_EQ(group.Count(KRO_EV_RADIO_CHOSEN), 1);
    // The group reports the name of the chosen radio as text, while the radio itself reports the
    // click.
    EXPECT_EQ(group.Last(KRO_EV_RADIO_CHOSEN)->Text, "rado_2");
    EXPECT_EQ(radio.Count(KRO_EV_CLICK), 1);
    EXPECT_EQ(KroAutoSetCheck(Child(root_, "rado_3"), 1), 1);
    EXPECT_EQ(checks(), "001");
    EXPECT_EQ(group.Last(KRO_EV_RADIO_CHOSEN)->Text, "rado_3");
    EXPECT_EQ(KroAutoSetCheck(Child(root_, "rado_3"), 0), 0);  // a radio cannot be unticked
    // the program's check: exclusive, no event
    KroCall(Child(root_, "rado_1"), KRO_CHECK_RADIO, 1);
    EXPECT_EQ(checks(), "100");
    // The count stays at 2, one for the real click on rado_2 and one for the automated choice of
    // rado_3; the program's own check adds none.
    EXPECT_EQ(group.Count(KRO_EV_RADIO_CHOSEN), 2);

    // check box: 1000 with the new state, then 1003
    EventLog chk;
    KROOBJ c = Child(root_, "chck_1");
    KroCall(c, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&chk);
    SendMessageA(HwndOf("chck_1"), BM_CLICK, 0, 0);
    Pump(20);
    std::vector<EventLog::Entry> got;  // the button also took the focus (KRO_EV_FOCUS)
    for (auto& e : chk.Entries)
        if (e.Event != KRO_EV_FOCUS) got.push_back(e);
    // The order matters to handlers: the click comes first, then the change with the new state.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Event, KRO_EV_CLICK);
    EXPECT_EQ(got[1].Event, KRO_EV_CHECK_CHANGED);
    EXPECT_EQ(got[1].Data, 1);
    EXPECT_EQ(SendMessageA(HwndOf("chck_1"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(KroAutoGetCheck(c), 1);
}

TEST_F(WindowTest, CombosAndListsChooseItems) {
    KROOBJ cb = Child(root_, "comb_1");
    EventLog log;
    KroCall(cb, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    HWND cw = HwndOf("comb_1");
    EXPECT_EQ(SendMessageA(cw, CB_GETCOUNT, 0, 0), 3);
    // The 1 means success and not the place: three items were there, so the appended one has index
    // 3.
    EXPECT_EQ(KroCall(cb, KRO_LIST_INSERT, -1, (intptr_t)"Flash"), 1);
    EXPECT_EQ(KroCall(cb, KRO_LIST_COUNT), 4);
    EXPECT_EQ(SendMessageA(cw, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(KroCall(cb, KRO_COMBO_FIND, -1, (intptr_t)"shade"), 1);
    // The search starts after the given index and does not wrap round to the beginning, so the
    // item at 1 is not found from 1. The lower-case search above shows that case is ignored.
    EXPECT_EQ(KroCall(cb, KRO_COMBO_FIND, 1, (intptr_t)"Shade"), -1);
    EXPECT_EQ(KroCall(cb, KRO_COMBO_FIND, -1, (intptr_t)"Nothing"), -1);
    EXPECT_EQ(KroAutoChooseItem(cb, 2), 1);
    // One choice by the automation raises the same three events in a fixed order: selection
    // changed, item chosen, list closed.
    ASSERT_EQ(log.Entries.size(), 3u);
    EXPECT_EQ(log.Entries[0].Event, KRO_EV_COMBO_SELCHANGE);
    EXPECT_EQ(log.Entries[1].Event, KRO_EV_COMBO_CHOSEN);
    EXPECT_EQ(log.Entries[2].Event, KRO_EV_COMBO_CLOSEUP);
    EXPECT_EQ(log.Entries[1].Data, 2);
    EXPECT_EQ(KroCall(cb, KRO_LIST_GET_SELECTION), 2);
    EXPECT_EQ(SendMessageA(cw, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(TextOf(cb), "Overcast");
    // Four items end at index 3, so 9 is refused.
    EXPECT_EQ(KroAutoChooseItem(cb, 9), 0);
    EXPECT_EQ(KroAutoChooseItemText(cb, "FLASH"), 1);
    EXPECT_EQ(KroAutoGetSelection(cb), 3);
    // the typed text of the edit part
    KroCall(cb, KRO_SET_TEXT, (intptr_t)"Custom text");
    char buf[64];
    GetWindowTextA(cw, buf, sizeof buf);
    EXPECT_STREQ(buf, "Custom text");
    EXPECT_EQ(TextOf(cb), "Custom text");
    KroCall(cb, KRO_LIST_DELETE, 0);
    // The selection follows its item: "Flash" was at 3 and moves to 2 when item 0 goes. The custom
    // text set before did not clear it.
    EXPECT_EQ(KroCall(cb, KRO_LIST_GET_SELECTION), 2);  // "Flash" moved up
    KroCall(cb, KRO_LIST_CLEAR);
    EXPECT_EQ(SendMessageA(cw, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(KroCall(cb, KRO_LIST_GET_SELECTION), -1);

    KROOBJ fixed = Child(root_, "comb_2");
    KroCall(fixed, KRO_LIST_SET_SELECTION, 1);
    EXPECT_EQ(TextOf(fixed), "Large");

    KROOBJ list = Child(root_, "comb_popup_list");
    EventLog llog;
    KroCall(list, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&llog);
    while (KroCall(list, KRO_LIST_COUNT) > 0) KroCall(list, KRO_LIST_DELETE, 0);
    EXPECT_EQ(SendMessageA(HwndOf("comb_popup_list"), LB_GETCOUNT, 0, 0), 0);
    KroCall(list, KRO_LIST_INSERT, -1, (intptr_t)"one");
    KroCall(list, KRO_LIST_INSERT, -1, (intptr_t)"two");
    KroCall(list, KRO_LIST_INSERT, 0, (intptr_t)"zero");
    // After the insert at 0 the order is zero, one, two, so index 2 is "two".
    EXPECT_EQ(KroAutoChooseItem(list, 2), 1);
    ASSERT_EQ(llog.Count(KRO_EV_LIST_SELCHANGE), 1);
    EXPECT_EQ(llog.Last(KRO_EV_LIST_SELCHANGE)->Data, 2);
    char item[16];
    SendMessageA(HwndOf("comb_popup_list"), LB_GETTEXT, 2, (LPARAM)item);
    EXPECT_STREQ(item, "two");
    EXPECT_EQ(KroCall(list, KRO_LIST_GET_SELECTION), 2);
}

int g_Ticks = 0;
int TickProc(KROOBJ sender, int event, intptr_t, void*) {
    if (event == KRO_EV_TIMER) g_Ticks++;
    return 0;
}

TEST_F(WindowTest, TimersTickAndStop) {
    KROOBJ v = Child(root_, "view_5");
    KroCall(v, KRO_SET_EVENT_CALLBACK, (intptr_t)TickProc, 0);
    g_Ticks = 0;
    EXPECT_EQ(KroCall(v, KRO_TIMER_START, 20), 1);
    Pump(300);
    // Fifteen ticks would fit into 300 ms; asking for three leaves room for a slow machine.
    EXPECT_GE(g_Ticks, 3);
    EXPECT_EQ(KroCall(v, KRO_TIMER_STOP), 1);
    // The second stop finds no timer and says so with 0.
    EXPECT_EQ(KroCall(v, KRO_TIMER_STOP), 0);
    int after = g_Ticks;
    Pump(150);
    EXPECT_EQ(g_Ticks, after);
    EXPECT_EQ(KroCall(v, KRO_TIMER_START, 0), 0);  // no period
    // a released control's timer goes with it
    KroCall(root_, KRO_TIMER_START, 10);
    KroCall(root_, KRO_SET_EVENT_CALLBACK, (intptr_t)TickProc, 0);
    // The extra reference keeps the root alive past the detach. Its timer goes on without any
    // surface, and the last release ends it.
    KROOBJ keep = Kro0Retain(root_);
    CSurfaceManage::DetachSurface(host_);
    Pump(60);
    int n = g_Ticks;
    EXPECT_GT(n, after);  // still ticking: the root lives
    Kro0Release(keep);
    Pump(60);
    // The handle is dead now, so an unchanged count shows that the timer went with the object.
    EXPECT_EQ(g_Ticks, n);
}

struct HookCall {
    int Index;
    KROOBJ Value;
    int Code;
};
std::vector<HookCall> g_Hooks;
int Hook(int index, KROOBJ value, int code) {
    g_Hooks.push_back({index, value, code});
    return 0;
}

TEST_F(WindowTest, FocusGlobalValueAndHook) {
    SetForegroundWindow(host_);
    SetActiveWindow(host_);
    g_Hooks.clear();
    Kro0SetGValueProc(Hook);
    KROOBJ e1 = Child(root_, "sedt_1"), e2 = Child(root_, "sedt_2");
    ASSERT_EQ(Kro0SetGValue(KRO_GVALUE_FOCUS, e1), 1);
    EXPECT_EQ(Kro0GetGValue(KRO_GVALUE_FOCUS), e1);
    // Setting the engine's value moves the real window focus as well.
    EXPECT_EQ(GetFocus(), HwndOf("sedt_1"));
    ASSERT_FALSE(g_Hooks.empty());
    EXPECT_EQ(g_Hooks.back().Index, 2);
    EXPECT_EQ(g_Hooks.back().Value, e1);
    EXPECT_EQ(g_Hooks.back().Code, 2);
    // the user moves the focus: the engine sets the value itself
    size_t n = g_Hooks.size();
    SetFocus(HwndOf("sedt_2"));
    EXPECT_EQ(Kro0GetGValue(KRO_GVALUE_FOCUS), e2);
    // A focus change from outside the engine calls the hook exactly once.
    ASSERT_EQ(g_Hooks.size(), n + 1);
    EXPECT_EQ(g_Hooks.back().Value, e2);
    EXPECT_EQ(g_Hooks.back().Code, 2);
    // the same value again: no change, no call
    Kro0SetGValue(KRO_GVALUE_FOCUS, e2);
    EXPECT_EQ(g_Hooks.size(), n + 1);
    // the focus leaves the engine's windows
    SetFocus(host_);
    // The host holds no control of the engine, so the value falls back to 0 and the hook is told.
    EXPECT_EQ(Kro0GetGValue(KRO_GVALUE_FOCUS), 0u);
    EXPECT_EQ(g_Hooks.back().Value, 0u);
    // a windowless control takes the focus through the surface window; keys reach it
    EventLog log;
    KROOBJ area = Child(root_, "cdfa_111");
    KroCall(area, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    Kro0SetGValue(KRO_GVALUE_FOCUS, area);
    // The area has no window, so the surface window takes the focus for it and passes the keys on.
    EXPECT_EQ(GetFocus(), GetParent(HwndOf("sedt_1")));
    EXPECT_EQ(log.Count(KRO_EV_FOCUS), 1);
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_LEFT, 0);
    ASSERT_EQ(log.Count(KRO_EV_KEY_DOWN), 1);
    EXPECT_EQ(log.Last(KRO_EV_KEY_DOWN)->Data, VK_LEFT);
    // bad values
    EXPECT_EQ(Kro0SetGValue(KRO_GVALUE_FOCUS, (KROOBJ)12345), 0);
    EXPECT_EQ(Kro0SetGValue(7, e1), 0);
    EXPECT_EQ(Kro0GetGValue(7), 0u);
    // capture
    g_Hooks.clear();
    EXPECT_EQ(Kro0SetGValue(KRO_GVALUE_CAPTURE, area), 1);
    EXPECT_EQ(Kro0GetGValue(KRO_GVALUE_CAPTURE), area);
    ASSERT_EQ(g_Hooks.size(), 1u);
    EXPECT_EQ(g_Hooks[0].Index, 1);
    EXPECT_EQ(g_Hooks[0].Code, 1);
    // As with the focus, the surface window holds the real capture for a windowless control;
    // setting 0 gives it back.
    EXPECT_EQ(GetCapture(), GetParent(HwndOf("sedt_1")));
    Kro0SetGValue(KRO_GVALUE_CAPTURE, 0);
    EXPECT_EQ(Kro0GetGValue(KRO_GVALUE_CAPTURE), 0u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, WindowlessMouseWheelAndPaint) {
    KROOBJ area = Child(root_, "cdfa_111");
    EventLog log;
    KroCall(area, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    HWND sw = GetParent(HwndOf("sedt_1"));
    RECT r = EngineRect(area);
    // The surface window's client coordinates are the ones EngineRect uses, so the point lies 5 to
    // the right of and 7 below the area's corner.
    LPARAM at = MAKELPARAM(r.left + 5, r.top + 7);
    SendMessageA(sw, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(sw, WM_LBUTTONUP, 0, at);
    ASSERT_EQ(log.Count(KRO_EV_MOUSE_DOWN), 1);
    ASSERT_EQ(log.Count(KRO_EV_MOUSE_UP), 1);
    ASSERT_EQ(log.Count(KRO_EV_CLICK), 1);
    // a press elsewhere is not a click on the area
    SendMessageA(sw, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 5, r.top - 30));
    SendMessageA(sw, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(log.Count(KRO_EV_CLICK), 1);

    // the wheel handed over by the host window
    POINT sp = {r.left + 10, r.top + 10};
    // Wheel messages carry screen coordinates, while the button messages above carry client
    // coordinates.
    ClientToScreen(sw, &sp);
    // The wheel delta is signed in the high word, so -240 goes through short to WORD to keep its
    // bits; it stands for two notches towards the user.
    KroWinMsg m = {host_, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-240), MAKELPARAM(sp.x, sp.y)};
    KroEvent ev;
    ASSERT_EQ(Kro0EventKind(&m, &ev), 1);
    EXPECT_EQ(ev.Kind, KRO_EV_WHEEL);
    EXPECT_EQ(ev.Target, area);
    EXPECT_EQ(Kro0DispatchEvent(&ev), 1);
    Kro0EndUseEvent(&ev);
    Kro0EndUseEvent(&ev);  // twice is harmless
    ASSERT_EQ(log.Count(KRO_EV_WHEEL), 1);
    EXPECT_EQ(log.Last(KRO_EV_WHEEL)->Data, -240);
    // messages the engine does not take
    KroWinMsg other = {host_, WM_USER + 5, 0, 0};
    // An unknown message leaves Kind at 0, and ending such an event is still allowed.
    EXPECT_EQ(Kro0EventKind(&other, &ev), 0);
    EXPECT_EQ(ev.Kind, 0);
    Kro0EndUseEvent(&ev);
    // The desktop window has no surface, so even a wheel message is turned down there.
    KroWinMsg foreign = {GetDesktopWindow(), WM_MOUSEWHEEL, 0, 0};
    EXPECT_EQ(Kro0EventKind(&foreign, &ev), 0);
    Kro0EndUseEvent(&ev);

    // paint: the area's callback draws
    log.Entries.clear();
    InvalidateRect(sw, nullptr, FALSE);
    // UpdateWindow delivers the paint message directly, so the log can be checked without pumping.
    UpdateWindow(sw);
    ASSERT_GE(log.Count(KRO_EV_PAINT), 1);
}

int PaintRed(KROOBJ, int event, intptr_t data, void*) {
    if (event != KRO_EV_PAINT) return 0;
    KroPaintEvent* pe = (KroPaintEvent*)data;
    RECT r = {pe->Rect.Left, pe->Rect.Top, pe->Rect.Right, pe->Rect.Bottom};
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(pe->Dc, &r, b);
    DeleteObject(b);
    // Result reports that the area was painted. The handler returns 0 and the red still shows.
    pe->Result = 1;
    return 0;
}

TEST_F(WindowTest, ScreenshotShowsWhatTheAreaDrew) {
    KROOBJ area = Child(root_, "cdfa_111");
    KroCall(area, KRO_SET_EVENT_CALLBACK, (intptr_t)PaintRed, 0);
    HWND sw = GetParent(HwndOf("sedt_1"));
    // The window is put above all others so that nothing covers the area while the picture is
    // taken.
    SetWindowPos(host_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    InvalidateRect(sw, nullptr, FALSE);
    UpdateWindow(sw);
    Pump(100);
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "kroui_shot.bmp";
    ASSERT_EQ(KroAutoSaveScreenshot(host_, path.c_str()), 1);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    ASSERT_EQ(fread(&fh, sizeof fh, 1, f), 1u);
    ASSERT_EQ(fread(&ih, sizeof ih, 1, f), 1u);
    EXPECT_EQ(fh.bfType, 0x4D42);
    EXPECT_EQ(ih.biBitCount, 24);
    RECT wr;
    GetWindowRect(host_, &wr);
    // The picture covers the whole window with its border, not just the client area.
    EXPECT_EQ(ih.biWidth, wr.right - wr.left);
    EXPECT_EQ(ih.biHeight, wr.bottom - wr.top);
    // the pixel in the middle of the area is red
    RECT r = EngineRect(area);
    POINT mid = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(sw, &mid);
    // The middle is known in screen coordinates; less the window's corner it becomes a place in
    // the picture.
    int x = mid.x - wr.left, y = mid.y - wr.top;
    // Bitmap rows are filled up to a multiple of four bytes: 420 pixels make 1260 and need
    // nothing, 421 make 1263 and are rounded up to 1264.
    int stride = ((ih.biWidth * 3) + 3) & ~3;
    // Rows are stored from the bottom up, so the top line of a picture 640 high is row 639 in the
    // file.
    fseek(f, fh.bfOffBits + (ih.biHeight - 1 - y) * stride + x * 3, SEEK_SET);
    unsigned char bgr[3] = {0, 0, 0};
    ASSERT_EQ(fread(bgr, 3, 1, f), 1u);
    fclose(f);
    // Pixels are stored as blue, green, red, so the red value is the third byte.
    EXPECT_EQ(bgr[2], 255);
    EXPECT_EQ(bgr[1], 0);
    EXPECT_EQ(bgr[0], 0);
    DeleteFileA(path.c_str());
    EXPECT_EQ(KroAutoSaveScreenshot(nullptr, path.c_str()), 0);
}

TEST_F(WindowTest, InsertedFormGetsWindowsAndDetachRemovesThem) {
    // this test destroys its window: a window of its own
    CSurfaceManage::DetachSurface(host_);
    // Attach makes a new loader, so the one from SetUp is released here.
    Kro0Release(loader_);
    host_ = MakeHost("KroUI window test 2");
    Attach();
    KROOBJ doc = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD, 0, (intptr_t)"inner.wui");
    ASSERT_NE(doc, 0u);
    KROOBJ inner = (KROOBJ)KroCall(doc, KRO_GET_DOCUMENT_ROOT);
    // A loaded form is only objects; its windows come when it is placed on a surface.
    EXPECT_EQ(KroCall(Child(inner, "butn_inner"), KRO_GET_HWND), 0);  // not shown yet
    // Putting the form into a container that is already shown creates its windows at once, without
    // another CreateSurface.
    ASSERT_EQ(KroCall(inner, KRO_SET_PARENT, (intptr_t)Child(root_, "cata_5"), -1), 1);
    Kro0Release(doc);  // the container holds the form now
    HWND bw = (HWND)KroCall(Child(root_, "butn_inner"), KRO_GET_HWND);
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(ClassOf(bw), "Button");
    EXPECT_EQ(KroCall(Child(root_, "butn_inner"), KRO_GET_SURFACE) != 0, true);
    // The host of an inserted control is the outer form's root, not the root of inner.wui.
    EXPECT_EQ(KroCall(Child(root_, "butn_inner"), KRO_GET_HOST), (intptr_t)root_);

    HWND b1 = HwndOf("butn_1");
    // Without this reference the detach would end the form, and there would be nothing left to ask
    // below.
    KROOBJ keep = Kro0Retain(root_);
    EXPECT_EQ(CSurfaceManage::DetachSurface(host_), 1);
    // The second detach finds no surface and returns 0.
    EXPECT_EQ(CSurfaceManage::DetachSurface(host_), 0);
    EXPECT_FALSE(IsWindow(b1));
    EXPECT_FALSE(IsWindow(bw));
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->GetFormRoot(host_), 0u);
    EXPECT_EQ(NameOf(Child(keep, "butn_inner")), "butn_inner");
    EXPECT_EQ(KroCall(Child(keep, "butn_1"), KRO_GET_HWND), 0);
    EXPECT_EQ(KroCall(Child(keep, "butn_1"), KRO_GET_SURFACE), 0);
    // the edit keeps its text without its window
    EXPECT_EQ(TextOf(Child(keep, "sedt_1")), "start");
    // and the kept form can be shown again
    tagSurParam param = {};
    param.Size = sizeof param;
    // With no Path, FormRoot is an input and names an existing form to show; when loading from a
    // file it comes back as a result.
    param.FormRoot = keep;
    param.Visible = 1;
    KROOBJ s = CSurfaceManage::GetSurfaceManage()->CreateSurface(host_, &param);
    ASSERT_NE(s, 0u);
    Kro0Release(s);
    EXPECT_NE(KroCall(Child(keep, "butn_1"), KRO_GET_HWND), 0);
    EXPECT_EQ(TextOf(Child(keep, "sedt_1")), "start");
    // The new surface holds the form now, so giving up this reference does not end it.
    Kro0Release(keep);
    // destroying the window takes the form down with it
    int before = CSurfaceManage::GetSurfaceManage()->SurfaceCount();
    DestroyWindow(host_);
    // TearDown must not destroy the window a second time.
    host_ = nullptr;
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->SurfaceCount(), before - 1);
    // keep is used as a number here: its class is 0, so the form died with the window.
    EXPECT_EQ(Kro0GetClass(keep), 0u);
}

TEST_F(WindowTest, FailingSurfaceLeavesTheWindowAlone) {
    HWND other = MakeHost("second", false);
    tagSurParam param = {};
    param.Size = sizeof param;
    std::string missing = FormsFolder() + "missing.wui";
    param.Path = missing.c_str();
    param.Loader = loader_;
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->CreateSurface(other, &param), 0u);
    EXPECT_NE(LoaderError(loader_).find("cannot open"), std::string::npos);
    // A failed load leaves FormRoot at 0, so a caller does not get a half-built form.
    EXPECT_EQ(param.FormRoot, 0u);
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->GetSurface(other), 0u);
    // a root already shown elsewhere is refused
    param.Path = nullptr;
    // root_ is still shown in the shared window, and a form can be on one surface at a time.
    param.FormRoot = root_;
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->CreateSurface(other, &param), 0u);
    param.Size = 20;  // a short record
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->CreateSurface(other, &param), 0u);
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->CreateSurface(other, nullptr), 0u);
    DestroyWindow(other);
}

}  // namespace

namespace {

// Search state for EnumThreadWindows: the caller sets Owner to the surface window, and FindTip
// fills Tip. Tip stays null if no tool tip matches.
struct TipFind {
    HWND Owner;
    HWND Tip;
};
BOOL CALLBACK FindTip(HWND w, LPARAM lp) {
    TipFind* f = (TipFind*)lp;
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    // A pop-up created with a child window as its parent is owned by that
    // child's top-level window.
    HWND owner = GetWindow(w, GW_OWNER);
    if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0 && (owner == f->Owner || owner == GetAncestor(f->Owner, GA_ROOT))) {
        f->Tip = w;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

TEST_F(WindowTest, TooltipsAreToolsOfTheSurface) {
    HWND sw = GetParent(HwndOf("butn_1"));
    EXPECT_EQ(KroCall(Child(root_, "butn_1"), KRO_SET_TOOLTIP, (intptr_t)"Mark the selection"), 1);
    EXPECT_EQ(KroCall(Child(root_, "view_5"), KRO_SET_TOOLTIP, (intptr_t)"Status line"), 1);
    TipFind f = {sw, nullptr};
    // A tool tip is a top-level pop-up, so it is searched among the thread's windows and not among
    // the surface's children.
    EnumThreadWindows(GetCurrentThreadId(), FindTip, (LPARAM)&f);
    ASSERT_NE(f.Tip, nullptr);
    EXPECT_EQ(SendMessageA(f.Tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    // a new text replaces the old one; none removes the tool
    KroCall(Child(root_, "butn_1"), KRO_SET_TOOLTIP, (intptr_t)"Unmark");
    EXPECT_EQ(SendMessageA(f.Tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    char text[80] = {0};
    TTTOOLINFOA ti = {};
    // This size leaves out the structure's last field, which older common-control libraries do not
    // accept.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = sw;
    ti.uFlags = TTF_IDISHWND;
    // The tool of a windowed control is identified by its window handle, as the flag above says.
    ti.uId = (UINT_PTR)HwndOf("butn_1");
    ti.lpszText = text;
    SendMessageA(f.Tip, TTM_GETTEXTA, sizeof text, (LPARAM)&ti);
    EXPECT_STREQ(text, "Unmark");
    KroCall(Child(root_, "view_5"), KRO_SET_TOOLTIP, 0);
    // A null text takes the tool of view_5 away and leaves the button's.
    EXPECT_EQ(SendMessageA(f.Tip, TTM_GETTOOLCOUNT, 0, 0), 1);
}

// The tool tip shows from the mouse moves the engine relays to it, over a
// windowed control and over a windowless one.
TEST_F(WindowTest, TooltipsShowOverWindowedAndWindowlessControls) {
    HWND bw = HwndOf("butn_1");
    HWND sw = GetParent(bw);
    KROOBJ view = Child(root_, "view_5");
    ASSERT_EQ(KroCall(Child(root_, "butn_1"), KRO_SET_TOOLTIP, (intptr_t)"Mark the selection"), 1);
    ASSERT_EQ(KroCall(view, KRO_SET_TOOLTIP, (intptr_t)"Status line"), 1);
    TipFind f = {sw, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindTip, (LPARAM)&f);
    ASSERT_NE(f.Tip, nullptr);
    // The short delay keeps the test from waiting for the usual hover time.
    SendMessageA(f.Tip, TTM_SETDELAYTIME, TTDT_INITIAL, 10);

    // Tells whether the tool tip has a current tool and, if asked, hands out that tool's id.
    auto currentTool = [&](UINT_PTR* id) {
        TTTOOLINFOA ti = {};
        ti.cbSize = TTTOOLINFOA_V2_SIZE;
        LRESULT r = SendMessageA(f.Tip, TTM_GETCURRENTTOOLA, 0, (LPARAM)&ti);
        if (id) *id = ti.uId;
        return r != 0;
    };
    auto hover = [&](HWND target, POINT client) {
        POINT screen = client;
        ClientToScreen(target, &screen);
        SetCursorPos(screen.x, screen.y);
        Pump(20);
        SendMessageA(target, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
        // Waits in steps of 20 ms, about a second at most, and stops as soon as a tool is current.
        for (int i = 0; i < 50 && !currentTool(nullptr); i++) Pump(20);
    };

    RECT br;
    GetClientRect(bw, &br);
    hover(bw, POINT{br.right / 2, br.bottom / 2});
    UINT_PTR id = 0;
    EXPECT_TRUE(currentTool(&id));
    EXPECT_EQ(id, (UINT_PTR)bw);

    // then over the windowless view, on the surface window
    SendMessageA(f.Tip, TTM_POP, 0, 0);
    RECT vr = EngineRect(view);
    hover(sw, POINT{(vr.left + vr.right) / 2, (vr.top + vr.bottom) / 2});
    EXPECT_TRUE(currentTool(&id));
    // A windowless control has no window handle, so its tool carries the control's own handle as
    // id.
    EXPECT_EQ(id, (UINT_PTR)view);
    EXPECT_TRUE(IsWindowVisible(f.Tip));
    // a button press hides it
    SendMessageA(sw, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((vr.left + vr.right) / 2, (vr.top + vr.bottom) / 2));
    SendMessageA(sw, WM_LBUTTONUP, 0, MAKELPARAM((vr.left + vr.right) / 2, (vr.top + vr.bottom) / 2));
    Pump(20);
    EXPECT_FALSE(IsWindowVisible(f.Tip));
    // The cursor is parked in the corner so that it does not rest over this form in later tests.
    SetCursorPos(0, 0);
    Pump(20);
}

TEST_F(WindowTest, EventsFiredByTheProgramBubbleLikeMouseInput) {
    EventLog outer;
    KroCall(Child(root_, "cata_5"), KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&outer);
    KROOBJ inside = Child(root_, "view_in");
    KroPoint p = {1, 2};
    EXPECT_EQ(Kro0FireEvent(inside, KRO_EV_MOUSE_DOWN, (intptr_t)&p), 0);
    ASSERT_EQ(outer.Count(KRO_EV_MOUSE_DOWN), 1);
    // The container sees itself as the sender, not the inner control where the event started.
    EXPECT_EQ(outer.Last(KRO_EV_MOUSE_DOWN)->Sender, Child(root_, "cata_5"));
    Kro0FireEvent(inside, KRO_EV_CLICK, 0);  // not a mouse event: only the control itself
    EXPECT_EQ(outer.Count(KRO_EV_CLICK), 0);
    // Firing at a number that is no live object does nothing and returns 0.
    EXPECT_EQ(Kro0FireEvent((KROOBJ)77, KRO_EV_CLICK, 0), 0);
    // a read-only edit takes no typing from the automation
    KroCall(Child(root_, "sedt_2"), KRO_TEXT_OPTION_10, 1);
    EXPECT_EQ(KroAutoSetEditText(Child(root_, "sedt_2"), "x"), 0);
    KroCall(Child(root_, "sedt_2"), KRO_TEXT_OPTION_10, 0);
    EXPECT_EQ(KroAutoSetEditText(Child(root_, "sedt_2"), "x"), 1);
}

TEST(WindowLifetime, DestroyedWindowWithoutDetachLetsGoOfItsForm) {
    StartUi();
    // a plain window that knows nothing of the engine (never shown: no wait on the display)
    HWND w = CreateWindowExA(0, "STATIC", "plain", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    KROOBJ loader = NewLoader();
    std::string path = FormsFolder() + "inner.wui";
    tagSurParam param = {};
    param.Size = sizeof param;
    param.Path = path.c_str();
    param.Loader = loader;
    KROOBJ s = CSurfaceManage::GetSurfaceManage()->CreateSurface(w, &param);
    ASSERT_NE(s, 0u);
    KROOBJ root = param.FormRoot;
    HWND button = (HWND)KroCall(Child(root, "butn_inner"), KRO_GET_HWND);
    // Visible was left at 0, and the child windows are created all the same.
    EXPECT_NE(button, nullptr);
    Kro0Release(s);
    // Both counts are taken after the surface reference was released, so what changes below is the
    // work of DestroyWindow.
    int before = CSurfaceManage::GetSurfaceManage()->SurfaceCount();
    int objects = Kro0LiveObjectCount();
    DestroyWindow(w);
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->SurfaceCount(), before - 1);
    // The STATIC window procedure does not call DetachSurface, so the engine has to notice the
    // destruction itself and let go of the form.
    EXPECT_EQ(Kro0GetClass(root), 0u);
    EXPECT_LT(Kro0LiveObjectCount(), objects);
    EXPECT_FALSE(IsWindow(button));
    Kro0Release(loader);
}

}  // namespace

namespace {

// Context of DetachOnClick: the window whose form is taken down, and how often the handler ran.
struct Teardown {
    HWND Host;
    int Calls = 0;
};
int DetachOnClick(KROOBJ, int event, intptr_t, void* ctx) {
    if (event != KRO_EV_CLICK) return 0;
    Teardown* t = (Teardown*)ctx;
    t->Calls++;
    CSurfaceManage::DetachSurface(t->Host);  // the form goes while its button reports the click
    return 0;
}

TEST(WindowLifetime, HandlerThatTakesTheFormDownDuringItsOwnClick) {
    StartUi();
    HWND w = CreateWindowExA(0, "STATIC", "plain", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    KROOBJ loader = NewLoader();
    std::string path = FormsFolder() + "controls.wui";
    tagSurParam param = {};
    param.Size = sizeof param;
    param.Path = path.c_str();
    param.Loader = loader;
    KROOBJ s = CSurfaceManage::GetSurfaceManage()->CreateSurface(w, &param);
    ASSERT_NE(s, 0u);
    Kro0Release(s);
    Teardown t = {w};
    // One table serves both rounds. The bindings go with the first form, so the table is set again
    // on the second.
    HandlerEntry table[] = {{"butn_1", DetachOnClick, &t}, {"chck_1", DetachOnClick, &t}};
    KroCall(param.FormRoot, KRO_SET_HANDLERS, 2, (intptr_t)table);
    KROOBJ button = Child(param.FormRoot, "butn_1");
    HWND bw = (HWND)KroCall(button, KRO_GET_HWND);
    SendMessageA(bw, BM_CLICK, 0, 0);
    Pump(20);
    EXPECT_EQ(t.Calls, 1);
    EXPECT_FALSE(IsWindow(bw));
    // The button's object is gone although its own click was being reported when the form was
    // detached.
    EXPECT_EQ(Kro0GetClass(button), 0u);
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->GetSurface(w), 0u);
    // again through the automation, on a check box (two events after the click)
    s = CSurfaceManage::GetSurfaceManage()->CreateSurface(w, &param);
    ASSERT_NE(s, 0u);
    Kro0Release(s);
    KroCall(param.FormRoot, KRO_SET_HANDLERS, 2, (intptr_t)table);
    KROOBJ check = Child(param.FormRoot, "chck_1");
    // The click counts as done even though the handler removed the check box before its change
    // event was due.
    EXPECT_EQ(KroAutoClick(check), 1);
    EXPECT_EQ(t.Calls, 2);
    EXPECT_EQ(Kro0GetClass(check), 0u);
    DestroyWindow(w);
    Kro0Release(loader);
}

}  // namespace

namespace {

// Tool tips on windowed and windowless controls of a form in a top-level
// window: taking the window down takes the tool tip with it.
struct TipForm {
    // What a tool tip test needs to watch. The caller releases Loader; the other handles are
    // borrowed and are expected to die with the window or the detach.
    HWND Host = nullptr;
    KROOBJ Loader = 0, Root = 0;
    HWND Button = nullptr, Surface = nullptr, Tip = nullptr;
};

// Checks here use EXPECT, because ASSERT cannot leave a function that returns a value. On a failed
// surface Tip stays null, and the callers' own ASSERT stops the test.
TipForm MakeTipForm(HWND host) {
    TipForm t;
    t.Host = host;
    t.Loader = NewLoader();
    std::string path = FormsFolder() + "controls.wui";
    tagSurParam param = {};
    param.Size = sizeof param;
    param.Path = path.c_str();
    param.Loader = t.Loader;
    param.Visible = 1;
    KROOBJ s = CSurfaceManage::GetSurfaceManage()->CreateSurface(host, &param);
    EXPECT_NE(s, 0u);
    if (!s) return t;
    Kro0Release(s);
    t.Root = param.FormRoot;
    t.Button = (HWND)KroCall(Child(t.Root, "butn_1"), KRO_GET_HWND);
    // The surface window is reached as the parent of a windowed control.
    t.Surface = GetParent(t.Button);
    EXPECT_EQ(KroCall(Child(t.Root, "butn_1"), KRO_SET_TOOLTIP, (intptr_t)"Windowed"), 1);
    EXPECT_EQ(KroCall(Child(t.Root, "sedt_1"), KRO_SET_TOOLTIP, (intptr_t)"Edit"), 1);
    EXPECT_EQ(KroCall(Child(t.Root, "view_5"), KRO_SET_TOOLTIP, (intptr_t)"Windowless"), 1);
    TipFind f = {t.Surface, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindTip, (LPARAM)&f);
    t.Tip = f.Tip;
    EXPECT_NE(t.Tip, nullptr);
    if (t.Tip) {
        // Three tools, one for each text set above, on two windowed controls and one windowless.
        EXPECT_EQ(SendMessageA(t.Tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    }
    // mouse moves over both kinds reach the tool tip
    SendMessageA(t.Button, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    SendMessageA(t.Surface, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    Pump(20);
    return t;
}

TEST(WindowLifetime, TooltipsGoWithTheWindowThatDetachesWhenDestroyed) {
    StartUi();
    HWND host = MakeHost("tool tips, detach on destroy");
    ASSERT_NE(host, nullptr);
    TipForm t = MakeTipForm(host);
    ASSERT_NE(t.Tip, nullptr);
    int surfaces = CSurfaceManage::GetSurfaceManage()->SurfaceCount();
    // HostProc detaches the form in WM_DESTROY, while the child windows still exist.
    DestroyWindow(host);
    Pump(20);
    EXPECT_FALSE(IsWindow(host));
    EXPECT_FALSE(IsWindow(t.Button));
    EXPECT_FALSE(IsWindow(t.Surface));
    // The tool tip is a pop-up and not a child of the surface, so its end is checked separately
    // from the child windows.
    EXPECT_FALSE(IsWindow(t.Tip));
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->SurfaceCount(), surfaces - 1);
    Kro0Release(t.Loader);
}

TEST(WindowLifetime, TooltipsGoWithAPlainWindowThatNeverDetaches) {
    StartUi();
    HWND w = CreateWindowExA(0, "STATIC", "plain", WS_POPUP, 0, 0, 420, 640, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    TipForm t = MakeTipForm(w);
    ASSERT_NE(t.Tip, nullptr);
    int surfaces = CSurfaceManage::GetSurfaceManage()->SurfaceCount();
    // Nothing in this window's procedure calls the engine, yet the result must be the same as with
    // a detaching host.
    DestroyWindow(w);
    Pump(20);
    EXPECT_FALSE(IsWindow(t.Button));
    EXPECT_FALSE(IsWindow(t.Surface));
    EXPECT_FALSE(IsWindow(t.Tip));
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->SurfaceCount(), surfaces - 1);
    Kro0Release(t.Loader);
}

TEST(WindowLifetime, TooltipsGoWhenTheSurfaceIsDetachedFirst) {
    StartUi();
    HWND host = MakeHost("tool tips, detached first");
    ASSERT_NE(host, nullptr);
    TipForm t = MakeTipForm(host);
    ASSERT_NE(t.Tip, nullptr);
    EXPECT_EQ(CSurfaceManage::DetachSurface(host), 1);
    // No window was destroyed by the test yet, so the detach alone has to remove the tool tip.
    EXPECT_FALSE(IsWindow(t.Tip));
    EXPECT_FALSE(IsWindow(t.Button));
    EXPECT_FALSE(IsWindow(t.Surface));
    // Detaching removes the engine's windows and leaves the program's window usable, which the
    // second form below makes use of.
    EXPECT_TRUE(IsWindow(host));
    // and a new form with tool tips in the same window, then the window goes
    TipForm again = MakeTipForm(host);
    ASSERT_NE(again.Tip, nullptr);
    DestroyWindow(host);
    Pump(20);
    EXPECT_FALSE(IsWindow(again.Tip));
    EXPECT_FALSE(IsWindow(again.Button));
    // Each MakeTipForm call made its own loader, so two are released.
    Kro0Release(again.Loader);
    Kro0Release(t.Loader);
}

// A subclass a program puts on a control's window above the engine's stays
// working while the engine lets go of the window and destroys it.
int g_ForeignCalls = 0;
bool g_ForeignDestroyed = false;
LRESULT CALLBACK ForeignSubclass(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    g_ForeignCalls++;
    if (msg == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets, so the flag proves that the subclass
        // stayed in the chain to the end.
        g_ForeignDestroyed = true;
        // A subclass must be taken off before its window is gone. The message is still passed on
        // below, so the procedures underneath see it too.
        RemoveWindowSubclass(w, ForeignSubclass, id);
    }
    return DefSubclassProc(w, msg, wp, lp);
}

TEST(WindowLifetime, ForeignSubclassAboveTheEngineSurvivesTheTeardown) {
    StartUi();
    HWND w = CreateWindowExA(0, "STATIC", "plain", WS_POPUP, 0, 0, 420, 640, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    TipForm t = MakeTipForm(w);
    ASSERT_NE(t.Button, nullptr);
    g_ForeignCalls = 0;
    g_ForeignDestroyed = false;
    // Installed last, this subclass is called first and hands messages down to the engine's.
    ASSERT_TRUE(SetWindowSubclass(t.Button, ForeignSubclass, 1, 0));
    char text[32] = {0};
    // Reading the text sends the button a message, which must pass through the foreign subclass
    // and still bring back the right text.
    GetWindowTextA(t.Button, text, sizeof text);
    EXPECT_STREQ(text, "One");
    EXPECT_GT(g_ForeignCalls, 0);
    // the engine's handlers still run under the foreign subclass
    EventLog log;
    KroCall(Child(t.Root, "butn_1"), KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    SendMessageA(t.Button, BM_CLICK, 0, 0);
    Pump(20);
    EXPECT_EQ(log.Count(KRO_EV_CLICK), 1);
    // The engine destroys the button while the foreign subclass still sits above its own, the case
    // this test is about.
    EXPECT_EQ(CSurfaceManage::DetachSurface(w), 1);
    EXPECT_FALSE(IsWindow(t.Button));
    EXPECT_TRUE(g_ForeignDestroyed);
    EXPECT_FALSE(IsWindow(t.Tip));
    DestroyWindow(w);
    Kro0Release(t.Loader);
}

}  // namespace
