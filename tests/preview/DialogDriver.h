// Helpers of the preview tests that answer the program's dialogs: the steps
// run on a helper thread against the first window of a form while the test
// thread pumps messages, and a whole file read back for comparison.
#pragma once
#include <windows.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "FrameTestSupport.h"
#include "KroUI.h"

namespace previewtest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs steps on a helper thread against the first window of the form,
// keeping the text of its first line ("view_21").
class DialogDriver {
public:
    DialogDriver(const char* form, std::function<void(HWND)> steps)
        : m_Thread([this, form, steps] {
              HWND box = KroAutoWaitWindow(form, 15000);
              if (!box) return;
              char text[1024] = "";
              KroAutoGetText(KroAutoFindInWindow(box, "view_21"), text, sizeof text);
              m_Text = text;
              steps(box);
              m_Done = true;
          }) {}
    ~DialogDriver() {
        if (m_Thread.joinable()) m_Thread.join();
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;
    bool Wait() {
        frametest::PumpUntil([&] { return m_Done.load(); }, 15000);
        if (m_Thread.joinable()) m_Thread.join();
        return m_Done;
    }
    std::string Text() const { return m_Text; }

private:
    std::atomic<bool> m_Done{false};
    std::string m_Text;
    std::thread m_Thread;
};

}  // namespace previewtest
