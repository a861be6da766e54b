// Without any printer the print command and the printer setup of the menus
// warn with the no-printer message under the print title and print nothing.
// The warning side runs as a child of this program in a fresh Wine prefix
// (one without printers) on the tests' display.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "BrowserFrame.h"
#include "FrameTestSupport.h"
#include "KroPrintCtrl.h"
#include "PrintCommand.h"
#include "TestPrinter.h"

namespace {

using namespace frametest;

// Both tests sit in the same executable, and this variable decides which side runs. Unset, the
// call returns 0 and v stays empty, so a plain run is the parent.
bool ChildRun() {
    char v[8] = "";
    return GetEnvironmentVariableA("LUMORA_PRINT_CHILD", v, sizeof v) > 0 && v[0] == '1';
}

class PrintEnvironment : public FrameEnvironment {
public:
    // In the parent both hooks return at once, so that side needs no frame support or print
    // control set up. The child builds them up in this order, and TearDown undoes them in reverse.
    void SetUp() override {
        if (!ChildRun()) return;
        FrameEnvironment::SetUp();
        PrintControlInit();
    }
    void TearDown() override {
        if (!ChildRun()) return;
        // The print manager that EnsurePrintManager made goes before PrintControlUninit ends the
        // layer it was made on.
        delete g_PrintManager;
        g_PrintManager = nullptr;
        PrintControlUninit();
        FrameEnvironment::TearDown();
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrintEnvironment);

struct Box {
    std::string Title, Line;
    bool Seen = false;
};

// Reads the title and text first and clicks last, because the click answers the box and its
// controls go with it.
void ReadAndClose(HWND box, Box* out) {
    char title[260] = "";
    GetWindowTextA(box, title, sizeof title);
    out->Title = title;
    char line[520] = "";
    KroAutoGetText(KroAutoFindInWindow(box, "view_21"), line, sizeof line);
    out->Line = line;
    out->Seen = true;
    KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
}

TEST(PrintNoPrinter, ChildSide) {
    if (!ChildRun()) GTEST_SKIP();
    ASSERT_EQ(1, EnsurePrintManager());
    if (g_PrintManager->GetPrinterCount() > 0) {
        // The parent searches the child's output for this sentence and turns it into a skip, so
        // both texts must stay equal.
        printf("a CUPS scheduler gives this machine printers\n");
        return;
    }
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    CBrowserFrame frame(folder);
    ASSERT_NE(frame.m_hWnd, nullptr);
    Box print, setup;
    RunDriven([&] { CPrintCommand(&frame, nullptr).Run(); }, "warning.wui", [&](HWND b) { ReadAndClose(b, &print); });
    RunDriven([&] { RunPrinterSetup(frame.m_hWnd); }, "warning.wui", [&](HWND b) { ReadAndClose(b, &setup); });
    const std::string expect = GetResString(85);
    EXPECT_TRUE(print.Seen);
    EXPECT_EQ(print.Title, GetResString(68));
    EXPECT_EQ(print.Line, expect);
    EXPECT_TRUE(setup.Seen);
    EXPECT_EQ(setup.Line, expect);
    // No print dialog is left behind.
    EXPECT_EQ(KroAutoWaitWindow("Print_M.Wui", 0), nullptr);
    if (print.Seen && setup.Seen && print.Line == expect && setup.Line == expect) printf("child saw string 85 twice\n");
}

TEST(PrintNoPrinter, PrintAndSetupWarnWithoutAnyPrinter) {
    if (ChildRun()) GTEST_SKIP();
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string unixExe = exe;
    // Wine shows the Unix root as drive Z:, so dropping two characters and turning the slashes
    // gives the native path: Z:\t\a.exe becomes /t/a.exe.
    ASSERT_TRUE(unixExe.size() > 2 && (unixExe[0] == 'Z' || unixExe[0] == 'z')) << unixExe;
    unixExe = unixExe.substr(2);
    for (char& ch : unixExe)
        if (ch == '\\') ch = '/';
    std::string out;
    // The wineserver of the new prefix is stopped before the prefix is deleted, so that it does
    // not write there during the removal.
    ASSERT_TRUE(lumoratest::RunNative(
        "p=$(mktemp -d /tmp/lumora-noprinter.XXXXXX); cd \"$(dirname '" + unixExe + "')\"; "
        "WINEPREFIX=$p WINEARCH=win32 LUMORA_PRINT_CHILD=1 wine '" + unixExe +
            "' --gtest_filter=PrintNoPrinter.ChildSide 2>&1; WINEPREFIX=$p wineserver -k; rm -rf $p",
        &out, 240000));
    if (out.find("a CUPS scheduler gives this machine printers") != std::string::npos) GTEST_SKIP() << out;
    EXPECT_NE(std::string::npos, out.find("child saw string 85 twice")) << out;
    // A skipped child test would leave this count at 0, so the line also proves that ChildSide
    // really ran.
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test")) << out;
    EXPECT_EQ(std::string::npos, out.find("FAILED")) << out;
}

}  // namespace
