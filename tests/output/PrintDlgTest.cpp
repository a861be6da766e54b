// The print dialog over the main window's thumbnails, driven through the UI
// engine's automation interface under Wine, printing to the test printer of
// the prefix; the PostScript jobs are checked natively with ghostscript
// (page count, each picture in its frame within 1 mm and in its colour).
// Screenshots of the dialog on each template, of the printer setup and the
// first page of a job go to build/artifacts/print/.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "KroPrintCtrl.h"
#include "PrintCommand.h"
#include "PrintDlg.h"
#include "BrowserMessages.h"
#include "ResourceIds.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "TestPrinter.h"
#include "ThumbCell.h"
#include "ThumbList.h"

namespace {

using namespace frametest;

// Adds the print control to the frame environment for the whole run. It starts after the frame
// environment and is shut down before it.
class PrintEnvironment : public FrameEnvironment {
public:
    void SetUp() override {
        FrameEnvironment::SetUp();
        PrintControlInit();
    }
    void TearDown() override {
        // The reverse of the start: the manager goes first, while the print control is still
        // initialised, and the frame environment goes last. The pointer is cleared so that nothing
        // can reach the deleted manager through the global.
        delete g_PrintManager;
        g_PrintManager = nullptr;
        PrintControlUninit();
        FrameEnvironment::TearDown();
    }
};
// The constant exists so that the registration runs during static initialisation, before the tests
// start. Googletest takes ownership of the environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrintEnvironment);

// Resolution at which job pages are rendered for checking. One millimetre is about two pixels,
// enough to tell 1.5 mm inside an edge from 1.5 mm outside it.
const double kDpi = 50.0;
int Mm(double mm) { return (int)(mm / 25.4 * kDpi + 0.5); }

struct Colour { const char* Name; uint8_t R, G, B; };
// The names and values repeat those in the convert commands of SetUp; a change on one side has to
// be made on the other.
const Colour kColours[] = {{"red.jpg", 230, 20, 20}, {"green.jpg", 20, 170, 40}, {"blue.jpg", 30, 40, 220}};

// Compares channel by channel, which leaves room for the small shifts of JPEG coding and page
// rendering. For red.jpg a red value from 206 to 254 passes, while white paper fails because its
// green and blue lie far above 44.
bool Near(const uint8_t* px, const Colour& c, int tolerance = 24) {
    return abs(px[0] - c.R) <= tolerance && abs(px[1] - c.G) <= tolerance && abs(px[2] - c.B) <= tolerance;
}
bool White(const uint8_t* px) { return px[0] > 240 && px[1] > 240 && px[2] > 240; }

// CreateDirectoryA makes one level per call, hence the two steps. If a folder exists already the
// call just fails, and its result is not looked at.
std::string ArtifactFolder() {
    std::string folder = BuildFolder() + "\\artifacts";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\print";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// The pause gives the window time to paint before it is captured. The callers ignore the result,
// so a screenshot that could not be saved does not fail a test.
bool Screenshot(HWND window, const std::string& name) {
    Sleep(300);
    return KroAutoSaveScreenshot(window, (ArtifactFolder() + "\\" + name + ".png").c_str()) == 1;
}

std::string Text(KROOBJ c) {
    // Starts out empty, so the result is an empty string if the call writes nothing into it.
    char buf[1024] = "";
    KroAutoGetText(c, buf, sizeof buf);
    return buf;
}

// Waits on the driver thread until the dialog's page text reads `pages`.
// Waits until the dialog's status line has a text (a print has ended).
std::string WaitStatus(HWND dlg, int ms = 30000) {
    // The subtraction is done in unsigned arithmetic, so the wait also works when the tick counter
    // wraps: from 0xFFFFFFF0 to 0x10 the difference is 32 ms. After a timeout the returned text is
    // empty, and the comparison in the test then fails.
    DWORD start = GetTickCount();
    std::string t;
    while ((t = Text(KroAutoFindInWindow(dlg, "view_status"))).empty() && GetTickCount() - start < (DWORD)ms) Sleep(50);
    return t;
}

// Polls every 50 ms and returns false when the time is up. In the print dialog view_21 holds the
// page text such as "1/2"; in the warning box a control of the same name holds the message, so the
// window passed to the lookup matters.
bool WaitPageText(HWND dlg, const std::string& pages, int ms = 8000) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < (DWORD)ms) {
        if (Text(KroAutoFindInWindow(dlg, "view_21")) == pages) return true;
        Sleep(50);
    }
    return false;
}

// Gives each test a new folder with three single-coloured pictures, its own settings files and a
// test printer that is already selected. Tests open the main window on the folder, act on the
// dialog from a driver, and then compare the rendered job with order_, the file names in display
// order.
class PrintDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_StringTable, 0u);
        static int serial = 0;
        // The process id keeps test programs running side by side apart, the serial number the
        // tests within one process. The same folder is kept in two forms: unix_ for native shell
        // commands and folder_ for Windows calls.
        unix_ = "/tmp/lumora-printdlg-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
        folder_ = lumoratest::WindowsPathOfUnix(unix_);
        std::string out;
        // The commands are chained with &&, so "ok" is printed only if every picture was made. At
        // 600 x 400 the pictures have the 3:2 shape that CheckTwoFramePage counts on and the 0.24
        // MP expected by the preview test.
        ASSERT_TRUE(lumoratest::RunNative("rm -rf '" + unix_ + "' && mkdir -p '" + unix_ + "' && cd '" + unix_ +
                                              "' && convert -size 600x400 xc:'rgb(230,20,20)' red.jpg && "
                                              "convert -size 600x400 xc:'rgb(20,170,40)' green.jpg && "
                                              "convert -size 600x400 xc:'rgb(30,40,220)' blue.jpg && echo ok",
                                          &out));
        ASSERT_NE(out.find("ok"), std::string::npos) << out;
        // Both settings files point into the new, still empty folder, so no choice made in an
        // earlier test or by a user carries over.
        lstrcpynA(g_SettingsFile, (folder_ + "\\Lumvex.ini").c_str(), MAX_PATH);
        lstrcpynA(g_CustomSettingsFile, (folder_ + "\\Setting.xml").c_str(), MAX_PATH);
        ASSERT_TRUE(printer_.Add(true)) << printer_.Error();
        // A job file left from before would otherwise be taken for the output of this test.
        printer_.DeleteJob();
        ASSERT_EQ(1, EnsurePrintManager());
        // The printer must have been added before it can be selected, and selected before a dialog
        // opens and prints to it.
        ASSERT_EQ(1, g_PrintManager->SelectPrinter(printer_.Name().c_str()));
    }
    void TearDown() override {
        // Messages still waiting are handled while the folder and its pictures exist.
        Pump();
        lumoratest::RunNative("rm -rf '" + unix_ + "'");
    }

    // The main window on the folder, loaded, with `selected` display items selected.
    void OpenFrame(CBrowserFrame** frame, const std::vector<int>& selected) {
        *frame = new CBrowserFrame((folder_ + "\\").c_str());
        ASSERT_NE((*frame)->m_hWnd, nullptr);
        CThumbList* list = (*frame)->GetThumbList();
        // Both conditions are needed, since the list has to hold all three pictures and the folder
        // has to be finished. PumpUntil keeps the messages going meanwhile, as a plain wait would
        // block this thread's windows.
        ASSERT_TRUE(PumpUntil([&] { return (*frame)->IsFolderLoadComplete() && list->GetCount() == 3; }, 20000));
        // Clears whatever is selected, so that only the indexes passed in are selected afterwards.
        // Each of them is added as a range of one item.
        list->SelectAll(0);
        for (int i : selected) list->SetSelectionRange(i, i, 1);
        list->LoadSelection();
        // The tests make no assumption about how the list sorts. They take an index here, and
        // order_ tells which file, and through ColourOf which colour, stands at that place.
        order_.clear();
        for (int i = 0; i < list->GetCount(); ++i) {
            char path[MAX_PATH] = "";
            CImageObject::GetFilePath(list->GetItem(i)->GetImage(), path, sizeof path);
            std::string p = path;
            order_.push_back(p.substr(p.find_last_of('\\') + 1));
        }
    }
    const Colour& ColourOf(const std::string& name) {
        for (const Colour& c : kColours)
            if (name == c.Name) return c;
        // An unknown name yields black, which matches neither the pictures nor white paper. The
        // entry is static because a reference to it is returned.
        static const Colour none = {"", 0, 0, 0};
        return none;
    }
    // Checks a page of the job: the frames of the 2-frame template (15, 15,
    // 180 x 126 mm and 15, 156, 180 x 126 mm), each holding a 3:2 picture
    // fitted in (180 x 120 mm, centred: 3 mm above and below) or white.
    void CheckTwoFramePage(int page, const std::vector<std::string>& names) {
        lumoratest::PageRaster r;
        // Pages count from 1. If the page cannot be rendered, the assert returns from this helper
        // and the remaining checks of the page are left out.
        ASSERT_TRUE(printer_.RenderPage(page, (int)kDpi, &r)) << "page " << page;
        // The page must be A4: 413 x 585 pixels at 50 dpi, give or take 2.
        ASSERT_NEAR(r.Width, Mm(210), 2);
        ASSERT_NEAR(r.Height, Mm(297), 2);
        for (int f = 0; f < 2; ++f) {
            // For the first frame the picture runs from 18 to 138 mm with its middle at 78 mm, for
            // the second from 159 to 279 mm with its middle at 219 mm.
            const double top = (f == 0 ? 15 : 156) + 3, bottom = top + 120, left = 15, right = 195;
            const int cx = Mm((left + right) / 2), cy = Mm((top + bottom) / 2);
            // Fewer names than frames means that the remaining frames must have stayed white, so a
            // page with one name also proves that no second picture was printed on it.
            if (f >= (int)names.size()) {
                EXPECT_TRUE(White(r.At(cx, cy))) << "page " << page << " frame " << f << " should be empty";
                continue;
            }
            const Colour& c = ColourOf(names[f]);
            EXPECT_TRUE(Near(r.At(cx, cy), c)) << "page " << page << " frame " << f << " " << names[f];
            // The picture's edges within 1 mm: 1.5 mm inside is the colour, 1.5 mm outside white.
            EXPECT_TRUE(Near(r.At(Mm(left + 1.5), cy), c)) << names[f] << " left edge";
            // For the left edge at 15 mm, the white sample lies at 13.5 mm, pixel 27, and the
            // coloured one at 16.5 mm, pixel 32. A picture shifted or scaled by more than the
            // allowance turns one of such a pair wrong.
            EXPECT_TRUE(White(r.At(Mm(left - 1.5), cy))) << names[f] << " left edge";
            EXPECT_TRUE(Near(r.At(Mm(right - 1.5), cy), c)) << names[f] << " right edge";
            EXPECT_TRUE(White(r.At(Mm(right + 1.5), cy))) << names[f] << " right edge";
            EXPECT_TRUE(Near(r.At(cx, Mm(top + 1.5)), c)) << names[f] << " top edge";
            EXPECT_TRUE(White(r.At(cx, Mm(top - 1.5)))) << names[f] << " top edge";
            EXPECT_TRUE(Near(r.At(cx, Mm(bottom - 1.5)), c)) << names[f] << " bottom edge";
            EXPECT_TRUE(White(r.At(cx, Mm(bottom + 1.5)))) << names[f] << " bottom edge";
        }
    }

    // Runs the main window's Print command (40008) while driver acts on the dialog.
    bool RunDialog(CBrowserFrame* frame, std::function<void(HWND)> driver) {
        bool found = false;
        // SendMessageA returns only when the command is finished, so the dialog has to be served
        // from the driver at the same time. The driver must close the dialog before it ends, or
        // the command stays inside it.
        RunDriven([&] { SendMessageA(frame->m_hWnd, WM_COMMAND, ID_PRINT, 0); }, "Print_M.Wui", driver, &found);
        return found;
    }
    // The same from the main window's "Btn_Print" tool button.
    bool RunDialogFromButton(CBrowserFrame* frame, std::function<void(HWND)> driver) {
        bool found = false;
        // Set by the driver and read by the pumping thread, hence atomic.
        std::atomic<bool> done(false);
        RunDriven(
            [&] {
                // The click is only posted, so the command runs out of the message loop below and
                // not inside this call. That loop therefore has to keep running for as long as the
                // dialog lives.
                KroAutoPostClick(KroAutoFindInWindow(frame->m_hWnd, "Btn_Print"));
                // The time limit ends the loop if the dialog never appears and done is never set.
                PumpUntil([&] { return done.load(); }, 120000);
            },
            "Print_M.Wui",
            [&](HWND dlg) {
                driver(dlg);
                // Waits until the window is really gone before setting done; otherwise the pumping
                // could stop while the dialog is still closing.
                KroAutoWaitWindowGone(dlg, 10000);
                done = true;
            },
            &found);
        return found;
    }

    std::string unix_, folder_;
    std::vector<std::string> order_;
    lumoratest::TestPrinter printer_;
};

TEST_F(PrintDlgTest, ThreePicturesOnTwoFramesCopiesAndScreenshots) {
    CBrowserFrame* frame = nullptr;
    OpenFrame(&frame, {0, 1, 2});
    ASSERT_NE(frame, nullptr);
    std::string status1, status2, pages, radio;
    // Starts at -1, so that a state which was never read differs from both checked and unchecked.
    int selectedChecked = -1;
    // The driver only collects what it sees. The expectations follow after the dialog has closed,
    // so a mismatch does not leave the dialog open.
    bool found = RunDialog(frame, [&](HWND dlg) {
        radio = Text(KroAutoFindInWindow(dlg, "rado_1"));
        selectedChecked = KroAutoGetCheck(KroAutoFindInWindow(dlg, "rado_1"));
        KROOBJ templates = KroAutoFindInWindow(dlg, "comb_2");
        const char* names[] = {"Fit to page", "4 per page", "Index page", "2 per page"};
        // Page counts for three pictures: one on each page makes 3, four to a page and the index
        // page make 1, two to a page makes 2. "2 per page" comes last because it is the template
        // that both jobs are then printed with.
        const char* expect[] = {"1/3", "1/1", "1/1", "1/2"};
        for (int t = 0; t < 4; ++t) {
            KroAutoChooseItemText(templates, names[t]);
            WaitPageText(dlg, expect[t]);
            Sleep(1500);   // the pictures of the page arrive from the page worker
            std::string shot = std::string("print-dialog-") + names[t];
            for (char& ch : shot)
                if (ch == ' ') ch = '-';
            Screenshot(dlg, shot);
        }
        pages = Text(KroAutoFindInWindow(dlg, "view_21"));
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_11"));
        status1 = WaitStatus(dlg);
        // Together these two choices make the second job two collated copies, with the pages in
        // the order 1, 2, 1, 2 and not 1, 1, 2, 2.
        KroAutoSetCheck(KroAutoFindInWindow(dlg, "chck_3"), 1);
        KroAutoChooseItem(KroAutoFindInWindow(dlg, "comb_21"), 1);
        Sleep(400);   // timer 88
        // The first job's file is kept until the second one overwrites it: copy it.
        lumoratest::RunNative("cp '" + printer_.JobFileUnix() + "' '" + unix_ + "/first.ps'");
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_11"));
        status2 = WaitStatus(dlg);
        // Closes the dialog, which lets the blocked Print command return.
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(selectedChecked, 1);
    EXPECT_NE(radio.find("3 pictures"), std::string::npos) << radio;
    EXPECT_EQ(pages, "1/2");
    EXPECT_EQ(status1, "Pages printed: 2.");
    EXPECT_EQ(status2, "Pages printed: 4.");
    // Copies counted once: 2 pages x 2 copies, collated.
    EXPECT_EQ(printer_.JobPageCount(), 4);
    CheckTwoFramePage(1, {order_[0], order_[1]});
    // Three pictures on two frames leave the last frame of the second page empty, and passing a
    // single name has that checked.
    CheckTwoFramePage(2, {order_[2]});
    CheckTwoFramePage(3, {order_[0], order_[1]});
    CheckTwoFramePage(4, {order_[2]});
    // The first job: two pages, kept rendered as an artifact.
    lumoratest::TestPrinter first("unused", unix_ + "/first.ps");
    // This object only reads the copied job file. It is never added as a printer, so its name does
    // not matter.
    EXPECT_EQ(first.JobPageCount(), 2);
    std::string art = ArtifactFolder();
    // Cutting off the two characters of the drive and turning the backslashes gives the path for
    // the native renderer: Z:\\a\\b becomes /a/b. This holds for a drive that is mapped to the
    // Unix root.
    std::string unixArt = art.substr(2);
    for (char& ch : unixArt)
        if (ch == '\\') ch = '/';
    EXPECT_TRUE(first.RenderJob(unixArt + "/print-job-page", 40));
    delete frame;
}

TEST_F(PrintDlgTest, RangeSelectedPrintsOnlyTheSelection) {
    CBrowserFrame* frame = nullptr;
    OpenFrame(&frame, {1});
    ASSERT_NE(frame, nullptr);
    std::string radio, status;
    int allEnabled = -1, markedEnabled = -1;
    // Opens the dialog with the tool button and not with the menu command, so that both ways in
    // are covered.
    bool found = RunDialogFromButton(frame, [&](HWND dlg) {
        KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_2"), "2 per page");
        // Two frames are offered but only one picture is selected, so there is one page.
        WaitPageText(dlg, "1/1");
        radio = Text(KroAutoFindInWindow(dlg, "rado_1"));
        allEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "rado_3"));
        markedEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "rado_2"));
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_11"));
        status = WaitStatus(dlg);
        // The range radio shows what will be printed: all three now.
        KroAutoSetCheck(KroAutoFindInWindow(dlg, "rado_3"), 1);
        WaitPageText(dlg, "1/2");
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
    });
    ASSERT_TRUE(found);
    EXPECT_NE(radio.find("1 picture"), std::string::npos) << radio;
    EXPECT_EQ(allEnabled, 1);
    EXPECT_EQ(markedEnabled, 0);   // nothing marked
    EXPECT_EQ(status, "Pages printed: 1.");
    EXPECT_EQ(printer_.JobPageCount(), 1);
    // The printed picture must be the one selected in the list, and the second frame must stay
    // white.
    CheckTwoFramePage(1, {order_[1]});
    delete frame;
}

TEST_F(PrintDlgTest, NoSelectionOpensOnAllAndARemovedPrinterIsReported) {
    CBrowserFrame* frame = nullptr;
    OpenFrame(&frame, {});
    ASSERT_NE(frame, nullptr);
    int selEnabled = -1, markEnabled = -1, allChecked = -1;
    std::string status, warning, pagesText;
    bool setupSeen = false, removed = false;
    // A second printer that stays installed; the process id keeps its name from clashing with
    // other runs.
    lumoratest::TestPrinter other("Lumora Test Printer B " + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(other.Add(false)) << other.Error();
    bool found = RunDialog(frame, [&](HWND dlg) {
        // The states are read before anything is touched, as they must show how the dialog opens:
        // with nothing selected or marked, only the range of all pictures is left.
        selEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "rado_1"));
        markEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "rado_2"));
        allChecked = KroAutoGetCheck(KroAutoFindInWindow(dlg, "rado_3"));
        KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_2"), "2 per page");
        WaitPageText(dlg, "1/2");
        pagesText = Text(KroAutoFindInWindow(dlg, "view_21"));
        // The printer setup dialog, as the user opens it from here.
        KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_1"));
        // If the window does not appear in time the whole step is left out, and setupSeen stays
        // false and fails the test later on.
        if (HWND setup = KroAutoWaitWindow("Printer Setup", 5000)) {
            setupSeen = true;
            Screenshot(setup, "printer-setup");
            KroAutoClick(KroAutoFindInWindow(setup, "butn_cancel"));
            KroAutoWaitWindowGone(setup, 3000);
        }
        // The printer goes away while the dialog is open (another one stays,
        // so the dialog still has printers but not the chosen one).
        printer_.DeleteJob();
        printer_.Remove();
        removed = true;
        KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_11"));
        if (HWND box = KroAutoWaitWindow("warning.wui", 8000)) {
            warning = Text(KroAutoFindInWindow(box, "view_21"));
            KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
            KroAutoWaitWindowGone(box, 3000);
        }
        // The failure has to be shown in two places, in the warning box and afterwards in the
        // dialog's status line.
        status = Text(KroAutoFindInWindow(dlg, "view_status"));
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(selEnabled, 0);
    EXPECT_EQ(markEnabled, 0);
    EXPECT_EQ(allChecked, 1);
    EXPECT_EQ(pagesText, "1/2");
    EXPECT_TRUE(setupSeen);
    EXPECT_TRUE(removed);
    EXPECT_NE(warning.find("could not be opened"), std::string::npos) << warning;
    EXPECT_NE(warning.find("were not printed"), std::string::npos) << warning;
    EXPECT_NE(status.find("were not printed"), std::string::npos) << status;
    EXPECT_EQ(status.find("Pages printed"), std::string::npos);
    // This value means that the file does not exist: nothing was printed to the removed printer.
    EXPECT_EQ(GetFileAttributesA(printer_.JobFile().c_str()), INVALID_FILE_ATTRIBUTES);
    delete frame;
}

TEST_F(PrintDlgTest, APictureThatFailsDuringTheJobIsReported) {
    CBrowserFrame* frame = nullptr;
    OpenFrame(&frame, {0, 1, 2});
    ASSERT_NE(frame, nullptr);
    std::string status, warning;
    bool found = RunDialog(frame, [&](HWND dlg) {
        KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_2"), "2 per page");
        WaitPageText(dlg, "1/2");
        // Leaves the dialog time to load the pictures of the page while the file is still intact.
        // The failure then arises when the job reads the file and not when the dialog opens.
        Sleep(1000);
        // The second picture of the list stops being a picture before the print.
        TempFolder::WriteFile(folder_ + "\\" + order_[1], "not a picture any more");
        KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_11"));
        if (HWND box = KroAutoWaitWindow("warning.wui", 30000)) {
            warning = Text(KroAutoFindInWindow(box, "view_21"));
            KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
            KroAutoWaitWindowGone(box, 3000);
        }
        status = WaitStatus(dlg);
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
    });
    ASSERT_TRUE(found);
    EXPECT_NE(warning.find("could not be read"), std::string::npos) << warning;
    EXPECT_NE(warning.find(order_[1]), std::string::npos) << warning;
    // The status line repeats the warning word for word and does not report a number of printed
    // pages.
    EXPECT_EQ(status, warning);
    EXPECT_EQ(status.find("Pages printed"), std::string::npos);
    // The failed picture leaves its frame empty and the others keep their places. Page 1 holds the
    // first picture and a white frame, page 2 the third picture; had it moved up, there would be
    // only one page.
    EXPECT_EQ(printer_.JobPageCount(), 2);
    CheckTwoFramePage(1, {order_[0]});
    CheckTwoFramePage(2, {order_[2]});
    delete frame;
}

TEST_F(PrintDlgTest, ClosedWhileItsPicturesAreBeingDeveloped) {
    for (const char* f : {"sunlight.k7r", "shade-14bit.k7r", "incandescent-portrait.k7r"})
        ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\" + f).c_str(), (folder_ + "\\" + f).c_str(), FALSE));
    // The window is opened here without OpenFrame, which waits for exactly three items. This
    // folder has six, the three JPEG files and the three raw files.
    CBrowserFrame* frame = new CBrowserFrame((folder_ + "\\").c_str());
    CThumbList* list = frame->GetThumbList();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsFolderLoadComplete() && list->GetCount() == 6; }, 20000));
    list->SelectAll(1);
    list->LoadSelection();
    bool progressSeen = false, gone = false;
    DWORD took = 0;
    bool found = RunDialog(frame, [&](HWND dlg) {
        // The progress of the first batch (the pictures of page 1), then the
        // dialog is closed under it.
        HWND progress = KroAutoWaitWindow("Progressing.wui", 10000);
        // Noted here and checked later, because the dialog has to be closed in any case.
        progressSeen = progress != nullptr;
        DWORD t0 = GetTickCount();
        // Posted and not sent, so the driver does not hang if the dialog is busy, and the time
        // until it closes can be measured.
        PostMessageA(dlg, WM_CLOSE, 0, 0);
        // The wait allows 20 seconds but the test accepts less than 15. A slow close is thus
        // reported with its duration, and a dialog that never closes as not gone.
        gone = KroAutoWaitWindowGone(dlg, 20000) == 1;
        took = GetTickCount() - t0;
        // The progress window must disappear along with the dialog. If it was never seen there is
        // nothing to wait for, and progressSeen already fails the test.
        if (progress) gone = gone && KroAutoWaitWindowGone(progress, 5000) == 1;
    });
    ASSERT_TRUE(found);
    EXPECT_TRUE(progressSeen);
    EXPECT_TRUE(gone);
    EXPECT_LT(took, 15000u);
    // The main window is usable again: no window stays disabled by the batch.
    EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd));
    delete frame;
}

// Through the system's spooler where a CUPS scheduler with the PDF printer
// runs (tools/start.sh sets it up): one page lands as a PDF in ~/PDF.
TEST_F(PrintDlgTest, OnePageToTheCupsPdfPrinter) {
    bool havePdf = false;
    for (int i = 0, n = g_PrintManager->GetPrinterCount(); i < n; ++i) {
        char name[QPM_NAME_MAX] = "";
        if (g_PrintManager->GetPrinterName(i, name) == 1 && lstrcmpiA(name, "PDF") == 0) havePdf = true;
    }
    // GTEST_SKIP returns from the test here, so nothing below runs without that printer.
    if (!havePdf) GTEST_SKIP() << "no CUPS scheduler with the PDF printer";
    std::string home;
    ASSERT_TRUE(lumoratest::RunNative("echo -n $HOME", &home));
    const std::string pdfDir = home + "/PDF";
    std::string before;
    // The listing is kept to tell later whether the folder has changed; PDFs of earlier runs may
    // still be in it.
    lumoratest::RunNative("ls -1 '" + pdfDir + "' 2>/dev/null | sort", &before);
    // Replaces the test printer selected in SetUp, and so has to come before the dialog opens.
    ASSERT_EQ(1, g_PrintManager->SelectPrinter("PDF"));
    CBrowserFrame* frame = nullptr;
    OpenFrame(&frame, {2});
    ASSERT_NE(frame, nullptr);
    std::string status;
    bool found = RunDialog(frame, [&](HWND dlg) {
        KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_2"), "Fit to page");
        WaitPageText(dlg, "1/1");
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_11"));
        status = WaitStatus(dlg);
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(status, "Pages printed: 1.");
    // The new file, once CUPS has written it.
    std::string pdf;
    // Looks up to 60 times with half a second in between, about 30 seconds in all.
    for (int i = 0; i < 60 && pdf.empty(); ++i) {
        std::string after;
        lumoratest::RunNative("ls -1 '" + pdfDir + "' 2>/dev/null | sort", &after);
        std::string added;
        // Sorted by time, the newest file first. It counts only if the listing differs from the
        // one before the print; otherwise it is an old PDF and the wait goes on.
        lumoratest::RunNative("cd '" + pdfDir + "' && ls -1t *.pdf 2>/dev/null | head -1", &added);
        while (!added.empty() && (added.back() == '\n' || added.back() == '\r')) added.pop_back();
        if (after != before && !added.empty()) pdf = pdfDir + "/" + added;
        else Sleep(500);
    }
    ASSERT_FALSE(pdf.empty()) << "no new PDF in " << pdfDir;
    Sleep(1000);   // written whole
    std::string info;
    lumoratest::RunNative("pdfinfo '" + pdf + "' | grep -E '^(Pages|Page size):'", &info);
    int pdfPages = -1;
    const size_t at = info.find("Pages:");
    // 6 is the length of "Pages:", and atoi skips the blanks before the number. If the line is
    // missing the count stays -1 and the check fails.
    if (at != std::string::npos) pdfPages = atoi(info.c_str() + at + 6);
    EXPECT_EQ(pdfPages, 1) << info;
    EXPECT_NE(info.find("595"), std::string::npos) << info;   // A4: 595 x 842 pt
    std::string rgb;
    // Renders the page at low resolution, cuts 4 x 4 pixels out of its middle and averages them
    // into one. Its three channels come back as numbers from 0 to 255.
    lumoratest::RunNative("pdftoppm -r 20 -singlefile '" + pdf + "' /tmp/lumora-pdfpage-" +
                              std::to_string(GetCurrentProcessId()) + " && convert /tmp/lumora-pdfpage-" +
                              std::to_string(GetCurrentProcessId()) + ".ppm -gravity center -crop 4x4+0+0 -resize 1x1! "
                              "-format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:",
                          &rgb);
    // If nothing can be parsed, the -1 values become 255 in the casts below. That is white, which
    // matches none of the picture colours.
    int r = -1, g = -1, b = -1;
    sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b);
    EXPECT_TRUE(Near(std::vector<uint8_t>{(uint8_t)r, (uint8_t)g, (uint8_t)b}.data(), ColourOf(order_[2]))) << rgb;
    delete frame;
}

// The print command of a preview window: its one picture, the range radios
// off, developed as the window shows it.
TEST_F(PrintDlgTest, PreviewWindowPrintsItsPicture) {
    CBrowserFrame* frame = nullptr;
    OpenFrame(&frame, {2});
    ASSERT_NE(frame, nullptr);
    // The message is only posted; the window comes into being while PumpUntil below handles
    // messages.
    PostMessageA(frame->m_hWnd, WM_OPEN_PREVIEW, 0, 0);
    CPreviewWindowManager* manager = frame->GetManager();
    // The count is tested first because only then is there a window 0 to ask whether it is still
    // loading.
    ASSERT_TRUE(PumpUntil([&] { return manager->GetWindowCount() == 1 && !manager->GetWindow(0)->IsLoading(); }, 20000));
    CPreviewWindow* preview = manager->GetWindow(0);
    PumpFor(500);
    std::string mp, status;
    int rangeEnabled = -1, rawEnabled = -1;
    bool found = false;
    // The command gets no main window, only the preview. It runs on this thread until the dialog
    // closes, while the driver acts on the dialog.
    RunDriven([&] { CPrintCommand(nullptr, preview).Run(); }, "Print_M.Wui",
              [&](HWND dlg) {
                  rangeEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "rado_3"));
                  rawEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "rado_4"));
                  mp = Text(KroAutoFindInWindow(dlg, "view_5"));
                  KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_2"), "2 per page");
                  WaitPageText(dlg, "1/1");
                  Sleep(1000);
                  Screenshot(dlg, "print-dialog-from-preview");
                  KroAutoClick(KroAutoFindInWindow(dlg, "butn_11"));
                  status = WaitStatus(dlg);
                  KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
              },
              &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(rangeEnabled, 0);
    EXPECT_EQ(rawEnabled, 0);
    // 600 x 400 are 240,000 pixels, or 0.24 megapixels.
    EXPECT_NE(mp.find("0.24 MP (600 x 400)"), std::string::npos) << mp;
    EXPECT_EQ(status, "Pages printed: 1.");
    CheckTwoFramePage(1, {order_[2]});
    lumoratest::PageRaster plain;
    // Rendered now because the second print writes over the same job file.
    ASSERT_TRUE(printer_.RenderPage(1, (int)kDpi, &plain));

    // The window's own development (custom, one stop brighter) reaches the paper.
    AdjustSettings brighter = MakeNeutralAdjustSettings();
    brighter.Exposure = 1.0;
    brighter.Mode = ADJUST_CUSTOM;
    // The settings are stored before the mode is switched, so the custom mode has the brighter
    // values when it comes into force.
    preview->StoreAdjustSettings(&brighter, 0);
    preview->SetAdjustMode(ADJUST_CUSTOM, 1);
    ASSERT_EQ(preview->GetAdjustMode(), ADJUST_CUSTOM);
    found = false;
    RunDriven([&] { CPrintCommand(nullptr, preview).Run(); }, "Print_M.Wui",
              [&](HWND dlg) {
                  KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_2"), "2 per page");
                  WaitPageText(dlg, "1/1");
                  KroAutoClick(KroAutoFindInWindow(dlg, "butn_11"));
                  status = WaitStatus(dlg);
                  KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
              },
              &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(status, "Pages printed: 1.");
    lumoratest::PageRaster bright;
    ASSERT_TRUE(printer_.RenderPage(1, (int)kDpi, &bright));
    // The middle of the first frame's picture: halfway between 15 and 195 mm across, and between
    // 18 and 138 mm down.
    const int cx = Mm(105), cy = Mm(78);
    const uint8_t* a = plain.At(cx, cy);
    const uint8_t* b = bright.At(cx, cy);
    // The sum of the channels is compared, because a single channel that is already close to 255
    // has hardly any room to rise.
    EXPECT_GT(b[0] + b[1] + b[2], a[0] + a[1] + a[2] + 30)
        << "plain " << (int)a[0] << "," << (int)a[1] << "," << (int)a[2] << " brighter " << (int)b[0] << ","
        << (int)b[1] << "," << (int)b[2];
    // A frame left empty would pass the brightness comparison as well, so the pixel must not be
    // white.
    EXPECT_FALSE(White(b));
    delete frame;
}

TEST_F(PrintDlgTest, RawFilesAndAMissingCustomSetting) {
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\sunlight.k7r").c_str(), (folder_ + "\\sunlight.k7r").c_str(), FALSE));
    CBrowserFrame* frame = new CBrowserFrame((folder_ + "\\").c_str());
    CThumbList* list = frame->GetThumbList();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsFolderLoadComplete() && list->GetCount() == 4; }, 20000));
    int rawIndex = -1;
    // The raw file's place in the list is searched for, as it depends on the sorting.
    for (int i = 0; i < list->GetCount(); ++i)
        if (CImageObject::IsRaw(list->GetItem(i)->GetImage())) rawIndex = i;
    ASSERT_GE(rawIndex, 0);
    list->SelectAll(0);
    list->SetSelectionRange(rawIndex, rawIndex, 1);
    list->LoadSelection();
    // The store does not hold the dialog's first custom setting name.
    CCustomSettingStore& store = GetCustomSettingStore();
    // Always takes the first name, because the remaining ones move up after each deletion. The
    // loop ends once the store is empty.
    while (store.GetCount() > 0) {
        char name[300];
        store.GetName(0, name, sizeof name);
        store.Delete(name);
    }
    std::string missing, afterAsShot, custom, status, mp;
    int rawGroup = -1, comboEnabled = -1, comboAfter = -1;
    bool found = false;
    RunDriven([&] { CPrintCommand(frame, nullptr).Run(); }, "Print_M.Wui", [&](HWND dlg) {
        // The raw choices are enabled for this file, whereas the preview test finds the same radio
        // button disabled for a JPEG.
        rawGroup = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "rado_4"));
        comboEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "comb_1"));
        missing = Text(KroAutoFindInWindow(dlg, "view_custom"));
        mp = Text(KroAutoFindInWindow(dlg, "view_5"));
        KroAutoChooseItemText(KroAutoFindInWindow(dlg, "comb_2"), "Fit to page");
        WaitPageText(dlg, "1/1");
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_11"));
        // The print is started while the note about the missing setting is showing. It must still
        // give one page, so the missing setting does not stop a job.
        status = WaitStatus(dlg);
        KroAutoSetCheck(KroAutoFindInWindow(dlg, "rado_4"), 1);
        // Choosing rado_4 switches off the list of custom settings, and the note about the missing
        // one has to go with it.
        comboAfter = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "comb_1"));
        afterAsShot = Text(KroAutoFindInWindow(dlg, "view_custom"));
        Sleep(1500);
        Screenshot(dlg, "print-dialog-raw");
        KroAutoClick(KroAutoFindInWindow(dlg, "butn_12"));
    }, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(rawGroup, 1);
    EXPECT_EQ(comboEnabled, 1);
    EXPECT_NE(missing.find("does not exist any more"), std::string::npos) << missing;
    EXPECT_NE(mp.find("x 3)"), std::string::npos) << mp;   // three-layer size of a raw file
    EXPECT_EQ(comboAfter, 0);
    EXPECT_EQ(afterAsShot, "");
    EXPECT_EQ(status, "Pages printed: 1.");
    // The developed raw picture is on the page: its middle is not white paper.
    lumoratest::PageRaster r;
    ASSERT_TRUE(printer_.RenderPage(1, (int)kDpi, &r));
    int painted = 0;
    // Samples every fourth pixel in the middle third of the page, about 35 columns by 49 rows or
    // some 1,700 points. More than 100 of them must not be white, which leaves room for bright
    // parts in the picture but not for an empty page.
    for (int y = r.Height / 3; y < 2 * r.Height / 3; y += 4)
        for (int x = r.Width / 3; x < 2 * r.Width / 3; x += 4) painted += !White(r.At(x, y));
    EXPECT_GT(painted, 100);
    delete frame;
}

}  // namespace
