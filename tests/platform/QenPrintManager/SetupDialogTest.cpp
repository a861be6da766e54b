// The printer setup dialog under Wine, driven through the automation
// interface from a second thread while the test's main thread runs it:
// choosing printer, paper, orientation and template and OK hands the choice
// to the manager; Cancel changes nothing; a printer removed while the
// dialog is open keeps the dialog up with a message and lists it no more.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string.h>

#include <string>
#include <thread>

#include "KroCore.h"
#include "KroUI.h"
#include "PrintTestSupport.h"
#include "QenPrintManager.h"
#include "TestPrinter.h"

namespace {

// Runs the modal dialog on the main thread while a second thread finds its controls by name and
// works them, then compares what the manager and the caller's name buffers hold. Each test starts
// with printer A and "2 per page" current, so a move to printer B or another template can be seen.
// Run() joins the driving thread before it returns, which is why results the lambdas store in
// locals can be read afterwards without a lock. The title finds the dialog and also tells it from
// the printer's own sheet.
const char kTitle[] = "Printer Setup";

// GoogleTest builds a new fixture object for each test, so printers, manager and name buffers
// start fresh, while the Kro0 initialisation runs once for the suite.
class SetupDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Kro0InitCore();
        Kro0InitEngine();
        Kro0InitCommon();
        Kro0InitCommonET();
        Kro0InitInter();
    }
    // A failed ASSERT here keeps the test body from running. Templates must be loaded before one
    // can be selected by name.
    void SetUp() override {
        ASSERT_TRUE(a_.Add(false)) << a_.Error();
        ASSERT_TRUE(b_.Add(false)) << b_.Error();
        ASSERT_GE(m_.LoadLabelSpec(printtest::TemplateFolder().c_str()), 4);
        ASSERT_EQ(1, m_.SelectPrinter(a_.Name().c_str()));
        ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "2 per page"));
    }
    // Runs the dialog on this thread while drive() acts on it from another.
    int Run(const std::function<void(HWND)>& drive) {
        // Capturing by reference is sound because the thread is joined before Run() returns. If no
        // dialog appears within 15 seconds, drive() is skipped and the test's own expectations
        // fail.
        std::thread t([&] {
            HWND w = KroAutoWaitWindow(kTitle, 15000);
            if (w) drive(w);
            // Whatever happened, the dialog must not stay up.
            if (HWND left = KroAutoWaitWindow(kTitle, 0)) PostMessageA(left, WM_COMMAND, IDCANCEL, 0);
        });
        // Blocks until the dialog closes, so the thread that closes it must already be running.
        int r = m_.DoPrintSetup2(nullptr, brand_, name_);
        // Destroying a std::thread that is still joinable ends the program, and the join also
        // makes the lambda's writes visible to the test.
        t.join();
        return r;
    }
    // The buffer starts empty, so a control whose text can't be read gives "" when nothing is
    // written.
    static std::string Text(HWND w, const char* control) {
        char buf[512] = "";
        KroAutoGetText(KroAutoFindInWindow(w, control), buf, sizeof buf);
        return buf;
    }
    static void Shot(HWND w, const char* name) {
        // Raised above other windows without moving or resizing it, so that they don't cover it in
        // the picture.
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        KroAutoSaveScreenshot(w, (printtest::ArtifactFolder() + name).c_str());
    }

    // Members are destroyed in reverse order, so the manager goes before the two printers it may
    // still refer to.
    lumoratest::TestPrinter a_{"Lumora Setup A " + std::to_string(GetCurrentProcessId())};
    lumoratest::TestPrinter b_{"Lumora Setup B " + std::to_string(GetCurrentProcessId())};
    CQenPrintManager m_;
    // In and out: they name the template selected in SetUp(), and OK overwrites them with the
    // chosen one.
    char brand_[QPM_NAME_MAX] = "Generic";
    char name_[QPM_NAME_MAX] = "2 per page";
};

TEST_F(SetupDialog, OkHandsPrinterPaperOrientationAndTemplateToTheManager) {
    std::string shownPrinter, shownTemplate;
    // Counts the actions that succeeded: printer, paper, orientation, template and OK make 5. A
    // missing control then shows up here and not just as a wrong result later.
    std::atomic<int> steps{0};
    int r = Run([&](HWND w) {
        // Read before anything is chosen, to see what the dialog opened with.
        shownPrinter = Text(w, "comb_printer");
        shownTemplate = Text(w, "comb_template");
        if (KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_printer"), b_.Name().c_str())) ++steps;
        if (KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_paper"), "US Letter")) ++steps;
        if (KroAutoSetCheck(KroAutoFindInWindow(w, "rado_landscape"), 1)) ++steps;
        if (KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_template"), "Generic - 4 per page")) ++steps;
        Shot(w, "setup_dialog.png");
        if (KroAutoClick(KroAutoFindInWindow(w, "butn_ok"))) ++steps;
        // Without this wait Run() could find the dialog still closing and post a Cancel to it.
        KroAutoWaitWindowGone(w, 5000);
    });
    EXPECT_EQ(a_.Name(), shownPrinter);
    EXPECT_EQ("Generic - 2 per page", shownTemplate);
    EXPECT_EQ(5, steps.load());
    ASSERT_EQ(1, r);
    EXPECT_STREQ("Generic", brand_);
    EXPECT_STREQ("4 per page", name_);
    char name[QPM_NAME_MAX], brand[QPM_NAME_MAX];
    ASSERT_EQ(1, m_.GetCurrentPrinterName(name));
    EXPECT_EQ(b_.Name(), name);
    ASSERT_EQ(1, m_.GetCurrentTemplateName(brand, name));
    EXPECT_STREQ("4 per page", name);
    short paper = 0, orient = 0;
    ASSERT_EQ(1, m_.GetPaper(&paper, &orient));
    EXPECT_EQ(DMPAPER_LETTER, paper);
    EXPECT_EQ(DMORIENT_LANDSCAPE, orient);
    // The printer's page follows: US Letter across, 11 x 8.5 inches.
    int pw, ph, dx, dy;
    ASSERT_EQ(1, m_.GetPaperSize(&pw, &ph));
    ASSERT_EQ(1, m_.GetPixel(&dx, &dy));
    // Landscape Letter has its long side across, so the width in pixels over the dots per inch
    // must give 11 and the height 8.5.
    EXPECT_NEAR(11.0, (double)pw / dx, 0.02);
    EXPECT_NEAR(8.5, (double)ph / dy, 0.02);
    // A DC of the manager prints on that paper.
    HDC dc = m_.CreatePrinterDC();
    ASSERT_NE(nullptr, dc);
    EXPECT_GT(GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT));
    DeleteDC(dc);
}

TEST_F(SetupDialog, CancelAndEscapeChangeNothing) {
    // Both rounds use the same fixture, so the second one also starts from whatever the first left
    // behind.
    for (bool escape : {false, true}) {
        int r = Run([&](HWND w) {
            KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_printer"), b_.Name().c_str());
            KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_template"), "Generic - Index page");
            // Windows dialogs turn the Escape key into this command, so posting it takes the same
            // path without keyboard focus.
            if (escape) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            else KroAutoClick(KroAutoFindInWindow(w, "butn_cancel"));
            KroAutoWaitWindowGone(w, 5000);
        });
        EXPECT_EQ(0, r) << escape;
        // Separates a cancelled dialog from a setup that failed, since both return 0.
        EXPECT_EQ(QPM_ERR_CANCELLED, m_.GetLastResult());
        EXPECT_STREQ("2 per page", name_);
        char name[QPM_NAME_MAX], brand[QPM_NAME_MAX];
        m_.GetCurrentPrinterName(name);
        EXPECT_EQ(a_.Name(), name);
        m_.GetCurrentTemplateName(brand, name);
        EXPECT_STREQ("2 per page", name);
    }
}

TEST_F(SetupDialog, APrinterRemovedWhileTheDialogIsOpenIsNotTaken) {
    std::string status, printerAfter;
    bool stayed = false, stillListed = true;
    int r = Run([&](HWND w) {
        KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_printer"), b_.Name().c_str());
        // The removal falls between choosing B and pressing OK, so the dialog's list still names a
        // printer that no longer exists.
        b_.Remove();
        KroAutoClick(KroAutoFindInWindow(w, "butn_ok"));
        // A wait that runs out after one second means that the dialog refused to close.
        stayed = !KroAutoWaitWindowGone(w, 1000);
        status = Text(w, "view_status");
        printerAfter = Text(w, "comb_printer");
        // Trying to choose B again doubles as a test of the list: the choice succeeds only if the
        // entry is still there.
        stillListed = KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_printer"), b_.Name().c_str()) == 1;
        Shot(w, "setup_dialog_printer_gone.png");
        KroAutoClick(KroAutoFindInWindow(w, "butn_cancel"));
        KroAutoWaitWindowGone(w, 5000);
    });
    EXPECT_TRUE(stayed);
    EXPECT_NE(std::string::npos, status.find(b_.Name())) << status;
    EXPECT_NE(std::string::npos, status.find("no longer available")) << status;
    // The box must have moved to some other printer instead of keeping B or going blank.
    EXPECT_NE(b_.Name(), printerAfter);
    EXPECT_FALSE(printerAfter.empty());
    EXPECT_FALSE(stillListed);
    EXPECT_EQ(0, r);
    char name[QPM_NAME_MAX];
    m_.GetCurrentPrinterName(name);
    EXPECT_EQ(a_.Name(), name);
}

// EnumWindows callback that stores through lp the first visible window of this process whose title
// isn't the setup dialog's. FALSE ends the search; with no match the caller's handle stays null
// and it tries again.
BOOL CALLBACK CollectSheet(HWND w, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char title[256] = "";
    GetWindowTextA(w, title, sizeof title);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && strcmp(title, kTitle) != 0) {
        *(HWND*)lp = w;
        return FALSE;
    }
    return TRUE;
}

// EnumChildWindows also visits nested children, so a button on a page inside the sheet is reached.
// The match is a case-sensitive part of the text: "&Landscape" is found, "L&andscape" would not
// be.
BOOL CALLBACK FindLandscape(HWND w, LPARAM lp) {
    char text[64] = "";
    GetWindowTextA(w, text, sizeof text);
    if (strstr(text, "Landscape")) {
        *(HWND*)lp = w;
        return FALSE;
    }
    return TRUE;
}

TEST_F(SetupDialog, PropertiesOpenThePrintersOwnDialogAndKeepWhatItSays) {
    bool sheetSeen = false, backInSetup = false;
    int landscapeShown = -1;
    int r = Run([&](HWND w) {
        // Posted, because a click that waited for its handler would hold this thread until the
        // modal sheet closed, and nobody would be left to work the sheet.
        KroAutoPostClick(KroAutoFindInWindow(w, "butn_props"));
        HWND sheet = nullptr;
        // Polls up to 100 times at 50 ms, about 5 seconds, for the sheet to appear.
        for (int i = 0; i < 100 && !sheet; ++i) {
            Sleep(50);
            EnumWindows(CollectSheet, (LPARAM)&sheet);
        }
        sheetSeen = sheet != nullptr;
        if (sheet) {
            Sleep(300);
            SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            KroAutoSaveScreenshot(sheet, (printtest::ArtifactFolder() + "setup_printer_properties.png").c_str());
            // Landscape in the driver's own page, then its OK.
            HWND landscape = nullptr;
            EnumChildWindows(sheet, FindLandscape, (LPARAM)&landscape);
            if (landscape) SendMessageA(landscape, BM_CLICK, 0, 0);
            PostMessageA(sheet, WM_COMMAND, IDOK, 0);
            for (int i = 0; i < 100 && IsWindow(sheet) && IsWindowVisible(sheet); ++i) Sleep(50);
        }
        // The same handle must come back, which shows that the setup dialog stayed open underneath
        // instead of being made anew.
        backInSetup = KroAutoWaitWindow(kTitle, 1000) == w;
        // Read before OK, so it shows that the driver's choice reached the dialog's own radio
        // button.
        landscapeShown = KroAutoGetCheck(KroAutoFindInWindow(w, "rado_landscape"));
        KroAutoClick(KroAutoFindInWindow(w, "butn_ok"));
        KroAutoWaitWindowGone(w, 5000);
    });
    EXPECT_TRUE(sheetSeen);
    EXPECT_TRUE(backInSetup);
    EXPECT_EQ(1, landscapeShown);
    EXPECT_EQ(1, r);
    char name[QPM_NAME_MAX];
    m_.GetCurrentPrinterName(name);
    EXPECT_EQ(a_.Name(), name);
    short paper = 0, orient = 0;
    ASSERT_EQ(1, m_.GetPaper(&paper, &orient));
    // Just the orientation was changed in the sheet, so the paper must still be A4.
    EXPECT_EQ(DMPAPER_A4, paper);
    EXPECT_EQ(DMORIENT_LANDSCAPE, orient);
}

}  // namespace
