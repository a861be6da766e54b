/*
 * Runs real dialogs and a message box and checks which other windows of the process are disabled
 * meanwhile, which are given back afterwards, and what result each way of closing yields. A modal
 * call blocks the thread that makes it, so a second thread finds the dialog, inspects it and
 * clicks or posts messages; the test joins that thread before it reads what was recorded. Three
 * plain windows are shared by the fixture's tests and put back to two enabled and one disabled
 * before each of them. The UI framework has to be running before the first dialog is made.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "DialogBase.h"
#include "ModalHook.h"
#include "UiTestSupport.h"

namespace {

class DialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartFramework(); }
    void TearDown() override { StopFramework(); }
};
// Google Test takes ownership of the environment and deletes it. Registering it while static
// objects are initialized puts it ahead of RUN_ALL_TESTS, so the framework starts before the first
// test of the program.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

const char kOuterForm[] =
    "wui 1\n"
    "vbox test_outer padding=8 spacing=6 {\n"
    "    view view_1 text=\"Outer dialog\"\n"
    "    button butn_nested text=\"Nested\"\n"
    "    button butn_ok text=\"OK\"\n"
    "}\n";
const char kInnerForm[] =
    "wui 1\n"
    "vbox test_inner padding=8 {\n"
    "    button butn_ok text=\"Inner OK\"\n"
    "}\n";
const char kBigForm[] = "wui 1\nvbox test_big width=4000 height=3000\n";
const char kSmallForm[] = "wui 1\nvbox test_small width=300 height=200\n";

// A modal or modeless dialog on a test form: "butn_ok" ends it with 1,
// "butn_nested" runs a second modal dialog over it.
class TestDialog : public CDialogBase {
public:
    TestDialog(HWND parent, const char* form, int modal = 1) : CDialogBase(modal), form_(form) { m_hParent = parent; }
    // The handlers carry a raw pointer to this object. They are cleared before the object goes
    // away, so that a form still held elsewhere cannot call into a destroyed dialog. The reference
    // taken in OnInit keeps the form valid for this call.
    ~TestDialog() override {
        if (holder_) {
            HandlerEntry none[] = {{"butn_ok", nullptr, nullptr}, {"butn_nested", nullptr, nullptr}};
            KroCall(holder_, KRO_SET_HANDLERS, 2, (intptr_t)none);
            Kro0Release(holder_);
        }
    }
    // Handlers are set only if the form has loaded, since they are attached to its root.
    // SizeToContent runs in both cases, so it must also cope with a dialog that has no form.
    void OnInit() override {
        ++inits;
        formLoaded = LoadForm(form_);
        if (formLoaded) {
            HandlerEntry entries[] = {{"butn_ok", OkProc, this}, {"butn_nested", NestedProc, this}};
            KroCall(m_FormRoot, KRO_SET_HANDLERS, 2, (intptr_t)entries);
            // This reference belongs to the test class and is released in the destructor; without
            // it the form might be gone by the time the handlers are cleared.
            holder_ = Kro0Retain(m_FormRoot);
        }
        SizeToContent();
    }
    void OnEnter() override {
        ++enters;
        CDialogBase::OnEnter();
    }
    void OnEscape() override {
        ++escapes;
        CDialogBase::OnEscape();
    }

    std::function<void(TestDialog*)> onNested;
    int inits = 0, enters = 0, escapes = 0, formLoaded = 0;

private:
    // Goes through the virtual OnEnter, so a click on the button is counted in enters just like
    // the Enter key and ends a modal dialog through the base class.
    static int OkProc(KROOBJ, int event, intptr_t, void* context) {
        if (event == KRO_EV_CLICK && context) ((TestDialog*)context)->OnEnter();
        return 0;
    }
    // Calls onNested inside the click handler, on the dialog's own thread. A modal dialog started
    // there keeps this handler from returning until it closes.
    static int NestedProc(KROOBJ, int event, intptr_t, void* context) {
        TestDialog* self = (TestDialog*)context;
        if (event == KRO_EV_CLICK && self && self->onNested) self->onNested(self);
        return 0;
    }
    // Only the pointer is kept, so the text must stay valid until OnInit has loaded the form.
    const char* form_;
    KROOBJ holder_ = 0;
};

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Three top-level windows of the process: two enabled, one disabled beforehand.
class ModalTest : public ::testing::Test {
protected:
    // The windows are made once: showing and removing top-level windows is slow under Wine.
    static void SetUpTestSuite() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LumoraModalTestWindow";
        RegisterClassA(&wc);
        for (int i = 0; i < 3; ++i) {
            char title[32];
            snprintf(title, sizeof title, "modal test %d", i);
            windows_[i] = CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                          50 + 60 * i, 50 + 40 * i, 300, 200, nullptr, nullptr, wc.hInstance,
                                          nullptr);
        }
    }
    static void TearDownTestSuite() {
        for (HWND& w : windows_) {
            if (w) DestroyWindow(w);
            w = nullptr;
        }
    }
    void SetUp() override {
        for (HWND w : windows_) ASSERT_NE(w, nullptr);
        EnableWindow(windows_[0], TRUE);
        EnableWindow(windows_[1], TRUE);
        // The third window is disabled in advance to show that closing a dialog does not enable a
        // window which the dialog had not disabled itself.
        EnableWindow(windows_[2], FALSE);
        outer_.reset(new ScopedUiFile("test_app_outer.wui", kOuterForm));
        inner_.reset(new ScopedUiFile("test_app_inner.wui", kInnerForm));
    }
    void TearDown() override {
        outer_.reset();
        inner_.reset();
    }
    bool Enabled(int i) const { return IsWindowEnabled(windows_[i]) != 0; }
    void ExpectStartState(const char* when) {
        EXPECT_TRUE(Enabled(0)) << when;
        EXPECT_TRUE(Enabled(1)) << when;
        EXPECT_FALSE(Enabled(2)) << when;
    }

    // Runs the dialog on this thread while `driver` acts on it from another,
    // as a user would. Should the driver leave the dialog open, it is closed.
    INT_PTR RunDriven(CDialogBase& dlg, const char* form, std::function<void(HWND)> driver) {
        std::atomic<bool> done(false);
        std::thread thread([&] {
            // Waits up to 10 seconds. If no window appears the driver is not run and found_
            // becomes false, which the tests check before they trust the recorded values.
            HWND dialog = KroAutoWaitWindow(form, 10000);
            found_ = dialog != nullptr;
            if (dialog) driver(dialog);
            done = true;
            // The dialog first gets 21 rounds of 50 ms, about one second, to close by itself. From
            // then on WM_CLOSE is posted every 50 ms until the window is gone or 100 rounds, about
            // five seconds, are over. A driver that failed to click therefore does not leave
            // RunModal blocked.
            for (int i = 0; i < 100 && dialog && IsWindow(dialog); ++i) {
                if (i > 20) PostMessageA(dialog, WM_CLOSE, 0, 0);
                Sleep(50);
            }
        });
        // The dialog runs on the test's thread, which also made the three windows. After the join
        // the driver has finished, so the caller can read the variables it captured without a
        // lock.
        INT_PTR result = dlg.RunModal();
        thread.join();
        return result;
    }

    static HWND windows_[3];
    bool found_ = false;
    std::unique_ptr<ScopedUiFile> outer_, inner_;
};

HWND ModalTest::windows_[3];

TEST_F(ModalTest, OtherWindowsDisabledWhileOpenAndRestoredAfter) {
    TestDialog dlg(windows_[0], outer_->Name().c_str());
    // The first two flags start as true and dialogEnabled as false, the values that the checks
    // below reject, so they pass only if the driver has really read the windows.
    bool during[3] = {true, true, false};
    bool dialogEnabled = false;
    int clicked = 0;
    INT_PTR result = RunDriven(dlg, outer_->Name().c_str(), [&](HWND dialog) {
        for (int i = 0; i < 3; ++i) during[i] = IsWindowEnabled(windows_[i]) != 0;
        dialogEnabled = IsWindowEnabled(dialog) != 0;
        clicked = KroAutoClick(KroAutoFindInWindow(dialog, "butn_ok"));
    });
    ASSERT_TRUE(found_);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.formLoaded, 1);
    EXPECT_FALSE(during[0]);
    EXPECT_FALSE(during[1]);
    EXPECT_FALSE(during[2]);
    EXPECT_TRUE(dialogEnabled);
    ExpectStartState("after the dialog");
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    // The owner is active again.
    EXPECT_EQ(GetActiveWindow(), windows_[0]);
}

TEST_F(ModalTest, NestedDialogsRestoreOnlyTheirOwnWindows) {
    TestDialog outer(windows_[1], outer_->Name().c_str());
    // The three window flags start as true and innerEnabled as false, so if the driver returns
    // early because the inner dialog did not appear, the checks on inInner fail.
    struct Seen {
        bool outerEnabled = false, first = true, second = true, third = true, innerEnabled = false;
    } inInner, afterInner;
    INT_PTR innerResult = -5;
    // The outer dialog is the parent of the inner one, which runs inside the outer one's button
    // handler; two modal loops are thus nested on the same thread.
    outer.onNested = [&](TestDialog* self) {
        TestDialog inner(self->m_hWnd, inner_->Name().c_str());
        innerResult = inner.RunModal();
    };
    INT_PTR result = RunDriven(outer, outer_->Name().c_str(), [&](HWND outerWnd) {
        // The handler of this button returns only after the inner dialog has closed, so this click
        // must not be waited for: the same driver still has to close that dialog.
        KroAutoPostClick(KroAutoFindInWindow(outerWnd, "butn_nested"));
        HWND innerWnd = KroAutoWaitWindow(inner_->Name().c_str(), 10000);
        if (!innerWnd) return;
        inInner.outerEnabled = IsWindowEnabled(outerWnd) != 0;
        inInner.innerEnabled = IsWindowEnabled(innerWnd) != 0;
        inInner.first = Enabled(0);
        inInner.second = Enabled(1);
        inInner.third = Enabled(2);
        KroAutoClick(KroAutoFindInWindow(innerWnd, "butn_ok"));
        KroAutoWaitWindowGone(innerWnd, 10000);
        // The inner window may vanish before or after the outer one is enabled again; the order is
        // not assumed. The loop allows up to 100 times 20 ms, two seconds, for it.
        for (int i = 0; i < 100 && !IsWindowEnabled(outerWnd); ++i) Sleep(20);
        afterInner.outerEnabled = IsWindowEnabled(outerWnd) != 0;
        afterInner.first = Enabled(0);
        afterInner.second = Enabled(1);
        afterInner.third = Enabled(2);
        KroAutoClick(KroAutoFindInWindow(outerWnd, "butn_ok"));
    });
    ASSERT_TRUE(found_);
    EXPECT_EQ(innerResult, 1);
    EXPECT_EQ(result, 1);
    // While the inner one runs, the outer dialog is disabled too.
    EXPECT_FALSE(inInner.outerEnabled);
    EXPECT_TRUE(inInner.innerEnabled);
    EXPECT_FALSE(inInner.first);
    EXPECT_FALSE(inInner.second);
    EXPECT_FALSE(inInner.third);
    // Closing the inner one gives back only what it disabled: the outer dialog.
    EXPECT_TRUE(afterInner.outerEnabled);
    EXPECT_FALSE(afterInner.first);
    EXPECT_FALSE(afterInner.second);
    EXPECT_FALSE(afterInner.third);
    ExpectStartState("after both dialogs");
}

TEST_F(ModalTest, DialogThatCannotBeCreatedEnablesWindowsAgain) {
    // The parent is a window that no longer exists.
    HWND gone = CreateWindowExA(0, "LumoraModalTestWindow", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    DestroyWindow(gone);
    TestDialog orphan(gone, outer_->Name().c_str());
    INT_PTR result = orphan.RunModal();
    EXPECT_LE(result, 0);
    // OnInit must not have run. The point of the test is that windows disabled ahead of a failed
    // creation are enabled again even though no dialog ever existed to do so on closing.
    EXPECT_EQ(orphan.inits, 0);
    ExpectStartState("after a parent that is gone");

    // Without the resource library there is no dialog template.
    g_ResourceModule.Free();
    TestDialog noTemplate(windows_[0], outer_->Name().c_str());
    result = noTemplate.RunModal();
    // Loaded again before anything is checked, because later dialogs need the template from this
    // library.
    g_ResourceModule.Load();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(noTemplate.inits, 0);
    ExpectStartState("after a missing template");
}

TEST_F(ModalTest, EscapeAndCloseEndWithTwo) {
    TestDialog dlg(windows_[0], outer_->Name().c_str());
    INT_PTR result = RunDriven(dlg, outer_->Name().c_str(), [&](HWND dialog) {
        // The system turns Esc into command 2 in a modal dialog.
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    ASSERT_TRUE(found_);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(dlg.escapes, 1);

    // WM_CLOSE is expected to take the same way through OnEscape as the Esc key, so it counts one
    // escape too and also yields 2.
    TestDialog closed(windows_[0], outer_->Name().c_str());
    result = RunDriven(closed, outer_->Name().c_str(), [&](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(closed.escapes, 1);
    ExpectStartState("after Esc and close");
}

TEST_F(ModalTest, MissingFormLeavesAClosableDialog) {
    TestDialog dlg(windows_[0], "test_app_no_such_form.wui");
    // The other tests find the dialog by its form name, which does not help when no form is
    // loaded. This thread watches m_hWnd instead, up to 200 times 50 ms, ten seconds, and waits
    // for the window to be visible before closing it.
    std::thread thread([&] {
        HWND dialog = nullptr;
        for (int i = 0; i < 200 && !dialog; ++i) {
            Sleep(50);
            if (dlg.m_hWnd && IsWindowVisible(dlg.m_hWnd)) dialog = dlg.m_hWnd;
        }
        if (dialog) PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    INT_PTR result = dlg.RunModal();
    thread.join();
    EXPECT_EQ(dlg.formLoaded, 0);
    EXPECT_EQ(result, 2);
    ExpectStartState("after a dialog without form");
}

TEST_F(ModalTest, SizeToContentCentresAndKeepsOnScreen) {
    ScopedUiFile big("test_app_big.wui", kBigForm);
    ScopedUiFile small("test_app_small.wui", kSmallForm);
    RECT bigRect = {}, smallRect = {}, smallClient = {};
    TestDialog bigDlg(windows_[0], big.Name().c_str());
    RunDriven(bigDlg, big.Name().c_str(), [&](HWND dialog) {
        GetWindowRect(dialog, &bigRect);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    // Plain centring would put a form larger than the screen at a negative position: on a desktop
    // 1920 wide, (1920 - 4000) / 2 = -1040. The corner is expected at 0 instead, so the title bar
    // stays reachable. The window is not shrunk; with its frame it is wider than the 4000 of the
    // form.
    EXPECT_EQ(bigRect.left, 0);
    EXPECT_EQ(bigRect.top, 0);
    EXPECT_GT(bigRect.right - bigRect.left, 4000);

    TestDialog smallDlg(windows_[0], small.Name().c_str());
    RunDriven(smallDlg, small.Name().c_str(), [&](HWND dialog) {
        GetWindowRect(dialog, &smallRect);
        GetClientRect(dialog, &smallClient);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    // The form size becomes the client area and the frame is added around it. Centring uses the
    // whole window: if 300 plus the frame made 306, a desktop 1920 wide would give a left edge of
    // (1920 - 306) / 2 = 807.
    EXPECT_EQ(smallClient.right, 300);
    EXPECT_EQ(smallClient.bottom, 200);
    int width = smallRect.right - smallRect.left, height = smallRect.bottom - smallRect.top;
    EXPECT_EQ(smallRect.left, (desktop.right - width) / 2);
    EXPECT_EQ(smallRect.top, (desktop.bottom - height) / 2);
}

TEST_F(ModalTest, ModelessDialogTakesEnterAndEscAsCommands) {
    // With 0 as the mode, RunModal shows the window and returns 1 at once without waiting for it
    // to close. No second thread is needed, and SendMessageA returns after the key has been
    // handled, so the counters can be checked straight away.
    TestDialog dlg(windows_[0], outer_->Name().c_str(), 0);
    EXPECT_EQ(dlg.RunModal(), 1);
    ASSERT_NE(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
    // A modeless dialog leaves the other windows alone.
    ExpectStartState("with a modeless dialog");
    SendMessageA(dlg.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(dlg.escapes, 1);
    SendMessageA(dlg.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(dlg.enters, 1);
    HWND hwnd = dlg.m_hWnd;
    EXPECT_TRUE(IsWindow(hwnd));   // OnEnter and OnEscape do not end a modeless dialog
    DestroyWindow(hwnd);
    // The object must notice that its window was destroyed from outside and drop the handle.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    ExpectStartState("after the modeless dialog");
}

TEST_F(ModalTest, RestoreUnderAKeyChangesOnlyWhatThatKeyDisabled) {
    // Only a lower bound is checked, because the process may own enabled top-level windows besides
    // the two of the fixture.
    EXPECT_GE(DisableProcessWindows(1111), 2);
    EXPECT_FALSE(Enabled(0));
    EXPECT_FALSE(Enabled(1));
    EXPECT_GE(DisableProcessWindows(2222), 0);
    RestoreProcessWindows(2222);    // the inner key found everything disabled
    EXPECT_FALSE(Enabled(0));
    EXPECT_FALSE(Enabled(1));
    RestoreProcessWindows(1111);
    ExpectStartState("after both keys");
    // A window disabled later by someone else stays so when an old key is restored again.
    EnableWindow(windows_[1], FALSE);
    RestoreProcessWindows(1111);
    EXPECT_FALSE(Enabled(1));
    EnableWindow(windows_[1], TRUE);
    // Negative keys work as well.
    DisableProcessWindows(-42);
    EXPECT_FALSE(Enabled(0));
    RestoreProcessWindows(-42);
    ExpectStartState("after a negative key");
}

TEST_F(ModalTest, HookGivesSystemDialogsTheSameModality) {
    // MessageBoxA does not pass through CDialogBase, and with no owner the system disables no
    // other window for it. What the thread sees disabled is therefore the work of the hook.
    InstallDialogModalHook();
    ASSERT_NE(g_DialogHook, nullptr);
    bool during[3] = {true, true, false};
    bool boxEnabled = false, boxFound = false;
    std::thread thread([&] {
        HWND box = nullptr;
        for (int i = 0; i < 200 && !box; ++i) {
            Sleep(50);
            box = FindWindowA(nullptr, "Lumora hooked box");
            if (box && !IsWindowVisible(box)) box = nullptr;
        }
        boxFound = box != nullptr;
        if (!box) return;
        // The box can be visible a moment before the disabling is complete, so the state is read a
        // little later.
        Sleep(100);
        for (int i = 0; i < 3; ++i) during[i] = IsWindowEnabled(windows_[i]) != 0;
        boxEnabled = IsWindowEnabled(box) != 0;
        // This is the command that the OK button itself would send, so MessageBoxA returns IDOK.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    int answer = MessageBoxA(nullptr, "A system dialog", "Lumora hooked box", MB_OK);
    thread.join();
    // Removed ahead of the ASSERT on boxFound, which leaves the test on failure and would keep the
    // hook in place for the tests that follow.
    RemoveDialogModalHook();
    EXPECT_EQ(g_DialogHook, nullptr);
    ASSERT_TRUE(boxFound);
    EXPECT_EQ(answer, IDOK);
    EXPECT_FALSE(during[0]);
    EXPECT_FALSE(during[1]);
    EXPECT_FALSE(during[2]);
    EXPECT_TRUE(boxEnabled);
    ExpectStartState("after the system dialog");
}

}  // namespace
