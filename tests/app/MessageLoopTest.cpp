/*
 * Drives TranslateProgramAccelerator and RunMessageLoop against real windows: a frame with an edit
 * and a button inside. Two window procedures record into globals the commands that reach the frame
 * and the key-downs that reach the edit. Tests hand a made-up message to the translator, or post
 * messages first and then run the loop, and compare the records.
 */
#include <gtest/gtest.h>
#include <vector>

#include "MessageLoop.h"
#include "ResourceIds.h"

namespace {

std::vector<UINT> g_commands;
std::vector<WPARAM> g_keys;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // An accelerator's WM_COMMAND has 1 in the high word, so only the low word equals the command
    // ID.
    if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Procedure the edit had before SetUp put EditSpy in its place; passing messages on to it keeps
// the control working.
WNDPROC g_editProc;
LRESULT CALLBACK EditSpy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN) g_keys.push_back(wParam);
    return CallWindowProcA(g_editProc, hwnd, msg, wParam, lParam);
}

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_commands.clear();
        g_keys.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LumoraLoopTestWindow";
        // Within one process the class outlives a test, so a repeated registration fails and the
        // first one serves.
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, wc.lpszClassName, "loop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(frame_, nullptr);
        edit_ = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 5, 5, 200, 24, frame_, nullptr, wc.hInstance,
                                nullptr);
        button_ = CreateWindowExA(0, "Button", "b", WS_CHILD | WS_VISIBLE, 5, 40, 80, 24, frame_, nullptr,
                                  wc.hInstance, nullptr);
        ASSERT_NE(edit_, nullptr);
        g_editProc = (WNDPROC)SetWindowLongPtrA(edit_, GWLP_WNDPROC, (LONG_PTR)EditSpy);
        SetForegroundWindow(frame_);
        SetActiveWindow(frame_);
        ACCEL accel[] = {{FVIRTKEY, VK_DELETE, ID_DELETE}, {FVIRTKEY, VK_F5, ID_REFRESH}};
        table_ = CreateAcceleratorTableA(accel, 2);
        ASSERT_NE(table_, nullptr);
    }
    void TearDown() override {
        DestroyAcceleratorTable(table_);
        DestroyWindow(frame_);
    }
    MSG Key(HWND target, WPARAM key) {
        MSG msg = {};
        msg.hwnd = target;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = 1;
        return msg;
    }
    HWND frame_ = nullptr, edit_ = nullptr, button_ = nullptr;
    HACCEL table_ = nullptr;
};

TEST_F(MessageLoopTest, AcceleratorsSkipEditControls) {
    ASSERT_EQ(GetActiveWindow(), frame_);
    MSG inEdit = Key(edit_, VK_DELETE);
    EXPECT_EQ(TranslateProgramAccelerator(table_, &inEdit), 0);
    EXPECT_TRUE(g_commands.empty());

    // Elsewhere the key runs the command, sent to the active top-level window.
    MSG onButton = Key(button_, VK_DELETE);
    EXPECT_EQ(TranslateProgramAccelerator(table_, &onButton), 1);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0], (UINT)ID_DELETE);

    // 'Q' has no table entry, so the result 0 leaves the message to the caller.
    MSG other = Key(button_, 'Q');
    EXPECT_EQ(TranslateProgramAccelerator(table_, &other), 0);
    MSG noTable = Key(button_, VK_DELETE);
    EXPECT_EQ(TranslateProgramAccelerator(nullptr, &noTable), 0);
    EXPECT_EQ(g_commands.size(), 1u);
}

TEST_F(MessageLoopTest, LoopDeliversKeysToEditsAndReturnsTheQuitCode) {
    PostMessageA(edit_, WM_KEYDOWN, VK_DELETE, 1);
    PostMessageA(button_, WM_KEYDOWN, VK_F5, 1);
    // WM_QUIT is handed out only once the posted queue is empty, so both keys are handled before
    // the loop returns 7.
    PostQuitMessage(7);
    EXPECT_EQ(RunMessageLoop(table_, nullptr), 7);
    // The edit control got its key; the other key became the command.
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0], (WPARAM)VK_DELETE);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0], (UINT)ID_REFRESH);
}

// A set flag stops the loop after it has taken a message: the result 123 is that message's wParam,
// and RecordingProc never sees it.
TEST_F(MessageLoopTest, QuitFlagEndsTheLoopAndDropsTheMessage) {
    volatile unsigned char quit = 1;
    PostMessageA(frame_, WM_COMMAND, 123, 0);
    EXPECT_EQ(RunMessageLoop(table_, &quit), 123);
    EXPECT_TRUE(g_commands.empty());   // taken, but not dispatched
    // Empties the thread's queue so nothing carries over into the next test.
    MSG left;
    while (PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&left);
}

}  // namespace
