// Driving modal dialogs from another thread with the automation interface:
// the test's main thread sits in DialogBoxParam while a driver thread finds
// the dialog, types, checks states and clicks.
#include <gtest/gtest.h>
#include <process.h>
#include <string>

#include "KroUiTestUtil.h"

namespace {

// Runs modal dialogs on the test's thread while a second thread operates them through the KroAuto
// calls, then compares what both sides saw. RunDialog hands a Dlg to DialogProc, which loads
// modal.wui into the dialog and binds three handlers that carry the same Dlg. The handlers end the
// dialog with 1 or 2, which becomes RunDialog's result. The driver thread writes its findings to
// g_Drive, and the test reads them after it has waited on the driver's thread handle.
struct Dlg {
    const char* Title;
    HWND Wnd = nullptr;
    KROOBJ Root = 0;
    std::string Typed;
    DWORD CallbackThread = 0;
    int InnerResult = -1;
    std::string InnerTyped;
    bool OpensInner = false;
};

INT_PTR RunDialog(Dlg* d);

int OnEdit(KROOBJ sender, int event, intptr_t, void* ctx) {
    Dlg* d = (Dlg*)ctx;
    if (event != KRO_EV_EDIT_CHANGED) return 0;
    char buf[64] = {0};
    KroCall(sender, KRO_GET_TEXT, sizeof buf, (intptr_t)buf);
    // The first character alone decides: "Holiday 2024" starts with 'H' and enables the button, an
    // emptied edit leaves buf[0] at 0 and disables it.
    KroCall(Child(d->Root, "butn_1"), KRO_ENABLE, buf[0] != 0);
    return 0;
}

int OnOk(KROOBJ, int event, intptr_t, void* ctx) {
    Dlg* d = (Dlg*)ctx;
    if (event != KRO_EV_CLICK) return 0;
    d->CallbackThread = GetCurrentThreadId();
    // The text is copied while the form is still attached. WM_DESTROY detaches the surface before
    // RunDialog returns, so the test reads Typed and not the control.
    d->Typed = TextOf(Child(d->Root, "sedt_1"));
    EndDialog(d->Wnd, 1);
    return 0;
}

int OnOther(KROOBJ, int event, intptr_t, void* ctx) {
    Dlg* d = (Dlg*)ctx;
    if (event != KRO_EV_CLICK) return 0;
    if (d->OpensInner) {
        Dlg inner;
        inner.Title = "Inner dialog";
        // The inner modal loop runs inside this click handler, which stays on the stack until the
        // inner dialog ends. The inner Dlg keeps OpensInner false, so nesting stops at one level.
        d->InnerResult = (int)RunDialog(&inner);
        d->InnerTyped = inner.Typed;
        return 0;
    }
    EndDialog(d->Wnd, 2);
    return 0;
}

INT_PTR CALLBACK DialogProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    Dlg* d = (Dlg*)GetWindowLongPtrA(w, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG: {
        d = (Dlg*)lp;
        SetWindowLongPtrA(w, DWLP_USER, (LONG_PTR)d);
        d->Wnd = w;
        SetWindowTextA(w, d->Title);
        std::string path = FormsFolder() + "modal.wui";
        tagSurParam param = {};
        param.Size = sizeof param;
        param.Path = path.c_str();
        param.Visible = 1;
        KROOBJ s = CSurfaceManage::GetSurfaceManage()->CreateSurface(w, &param);
        Kro0Release(s);
        // Root must be set before MoveWindow below, whose WM_SIZE lays out the form only if Root
        // is non-zero.
        d->Root = param.FormRoot;
        HandlerEntry table[] = {{"sedt_1", OnEdit, d}, {"butn_1", OnOk, d}, {"butn_2", OnOther, d}};
        KroCall(d->Root, KRO_SET_HANDLERS, 3, (intptr_t)table);
        KroSize pref = PreferredOf(d->Root);
        RECT wr, cr;
        GetWindowRect(w, &wr);
        GetClientRect(w, &cr);
        // The frame's share is window size minus client size. With a window 120 wide and a client
        // area 114 wide, 6 is added to the preferred width, so the client area fits the form.
        MoveWindow(w, 100, 100, pref.Width + (wr.right - wr.left - cr.right),
                   pref.Height + (wr.bottom - wr.top - cr.bottom), TRUE);
        return TRUE;
    }
    case WM_SIZE:
        if (d && d->Root) {
            SetSize(d->Root, LOWORD(lp), HIWORD(lp));
            KroCall(d->Root, KRO_RELAYOUT);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL) EndDialog(w, 2);
        return TRUE;
    case WM_DESTROY:
        CSurfaceManage::DetachSurface(w);
        return TRUE;
    default:
        break;
    }
    // Messages that arrive before WM_INITDIALOG find no Dlg in DWLP_USER and get the default
    // handling.
    if (!d) return FALSE;
    KroWinMsg m = {w, msg, wp, lp};
    KroEvent ev;
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    return taken;
}

INT_PTR RunDialog(Dlg* d) {
    // The owner is null, so an inner dialog does not disable the outer one while it is open.
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(103), nullptr, DialogProc, (LPARAM)d);
}

// The driver's findings, checked by the main thread afterwards.
struct Drive {
    bool Found = false;
    bool FoundByForm = false;
    int OkEnabledBefore = -1;
    int OkEnabledAfter = -1;
    int Visible = -1;
    std::string Read;
    int Clicked = 0;
    bool Gone = false;
    bool Nested = false;
    bool InnerGone = false;
};

Drive g_Drive;

void CancelIfStuck(const char* title) {
    // With a timeout of 0 this takes the dialog only if it is still there. Without it, a driver
    // step that failed would leave the main thread sitting in the modal loop.
    if (HWND w = KroAutoWaitWindow(title, 0)) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
}

unsigned __stdcall SimpleDriver(void*) {
    Drive& r = g_Drive;
    HWND w = KroAutoWaitWindow("Modal test", 10000);
    r.Found = w != nullptr;
    if (w) {
        r.FoundByForm = KroAutoWaitWindow("modal.wui", 1000) == w;
        KROOBJ ok = KroAutoFindInWindow(w, "butn_1");
        KROOBJ edit = KroAutoFindInWindow(w, "sedt_1");
        r.OkEnabledBefore = KroAutoIsEnabled(ok);
        r.Clicked = KroAutoClick(ok);  // disabled: refused
        KroAutoSetEditText(edit, "Holiday 2024");
        r.OkEnabledAfter = KroAutoIsEnabled(ok);
        r.Visible = KroAutoIsVisible(ok);
        char buf[64];
        KroAutoGetText(edit, buf, sizeof buf);
        r.Read = buf;
        // The refused click adds 0 and this one 1, so a total of 1 shows that the disabled button
        // did not react.
        r.Clicked += KroAutoClick(ok);
        r.Gone = KroAutoWaitWindowGone(w, 5000) != 0;
    }
    CancelIfStuck("Modal test");
    return 0;
}

unsigned __stdcall NestedDriver(void*) {
    Drive& r = g_Drive;
    HWND outer = KroAutoWaitWindow("Modal test", 10000);
    r.Found = outer != nullptr;
    if (outer) {
        // the click opens another modal dialog: queue it, do not wait for it
        KroAutoPostClick(KroAutoFindInWindow(outer, "butn_2"));
        HWND inner = KroAutoWaitWindow("Inner dialog", 10000);
        r.Nested = inner != nullptr && inner != outer;
        if (inner) {
            KroAutoSetEditText(KroAutoFindInWindow(inner, "sedt_1"), "inside");
            KroAutoClick(KroAutoFindInWindow(inner, "butn_1"));
            r.InnerGone = KroAutoWaitWindowGone(inner, 5000) != 0;
        }
        // The inner dialog must go first, because the outer click handler cannot return while the
        // inner loop runs.
        CancelIfStuck("Inner dialog");
        KroAutoSetEditText(KroAutoFindInWindow(outer, "sedt_1"), "outside");
        r.Clicked = KroAutoClick(KroAutoFindInWindow(outer, "butn_1"));
        r.Gone = KroAutoWaitWindowGone(outer, 5000) != 0;
    }
    CancelIfStuck("Modal test");
    return 0;
}

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartUi();
        g_Drive = Drive();
    }
};

TEST_F(ModalTest, DriverThreadTypesAndClicksInAModalDialog) {
    HANDLE t = (HANDLE)_beginthreadex(nullptr, 0, SimpleDriver, nullptr, 0, nullptr);
    // Without a driver nobody would close the dialog, so the test stops before opening it.
    ASSERT_NE(t, nullptr);
    Dlg d;
    d.Title = "Modal test";
    INT_PTR result = RunDialog(&d);
    // The driver still has work after the dialog closes: it records Gone and looks for a stuck
    // window.
    WaitForSingleObject(t, 20000);
    CloseHandle(t);
    ASSERT_TRUE(g_Drive.Found);
    EXPECT_TRUE(g_Drive.FoundByForm);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_Drive.OkEnabledBefore, 0);
    EXPECT_EQ(g_Drive.OkEnabledAfter, 1);
    EXPECT_EQ(g_Drive.Visible, 1);
    EXPECT_EQ(g_Drive.Read, "Holiday 2024");
    EXPECT_EQ(g_Drive.Clicked, 1);  // the click on the disabled button did nothing
    EXPECT_TRUE(g_Drive.Gone);
    EXPECT_EQ(d.Typed, "Holiday 2024");
    // the callbacks ran on the dialog's own thread
    EXPECT_EQ(d.CallbackThread, GetCurrentThreadId());
}

TEST_F(ModalTest, ClickThatOpensANestedModalDialog) {
    HANDLE t = (HANDLE)_beginthreadex(nullptr, 0, NestedDriver, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    Dlg d;
    d.Title = "Modal test";
    d.OpensInner = true;
    INT_PTR result = RunDialog(&d);
    WaitForSingleObject(t, 30000);
    CloseHandle(t);
    ASSERT_TRUE(g_Drive.Found);
    EXPECT_TRUE(g_Drive.Nested);
    EXPECT_TRUE(g_Drive.InnerGone);
    EXPECT_EQ(d.InnerResult, 1);
    EXPECT_EQ(d.InnerTyped, "inside");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(d.Typed, "outside");
    EXPECT_TRUE(g_Drive.Gone);
}

TEST_F(ModalTest, WaitingForAWindowThatNeverComesTimesOut) {
    DWORD start = GetTickCount();
    EXPECT_EQ(KroAutoWaitWindow("No such window title", 200), nullptr);
    DWORD took = GetTickCount() - start;
    // The lower bound is under 200 because GetTickCount advances in steps of several milliseconds.
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(KroAutoWaitWindow(nullptr, 10), nullptr);
    // calls on unknown controls fail softly
    EXPECT_EQ(KroAutoClick((KROOBJ)0x1234), 0);
    EXPECT_EQ(KroAutoIsVisible(0), -1);
    char buf[8] = "x";
    EXPECT_EQ(KroAutoGetText(0, buf, sizeof buf), -1);
    // A failed read empties the buffer, so the earlier "x" is gone.
    EXPECT_STREQ(buf, "");
}

}  // namespace
