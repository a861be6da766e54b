// The print manager on real printers of the test's Wine prefix: the page of
// the test printer in device pixels (A4 at 300 dpi), every Generic template's
// frames on it, a printer removed under the manager, and a prefix without
// any printer (a child run of this program in a fresh prefix).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "PrintTestSupport.h"
#include "QenPrintManager.h"
#include "TestPrinter.h"

namespace {

// Checks a print manager against a printer registered for the test, first its page geometry in
// pixels, then the codes it gives once that printer is deleted. The case without a printer takes
// two processes: the parent starts this same program under wine in a throwaway prefix with
// LUMORA_PRINT_CHILD=1, and ChildRun() lets each test pick its side. The parent learns the outcome
// from the child's printed text, so the marker strings on both sides must stay equal.
LONG Px(double mm) { return (LONG)(mm * 300 / 25.4 + 0.5); }

// An unset variable gives length 0, so an ordinary run counts as the parent; a value must begin
// with '1' to mark the child.
bool ChildRun() {
    char v[8] = "";
    return GetEnvironmentVariableA("LUMORA_PRINT_CHILD", v, sizeof v) > 0 && v[0] == '1';
}

TEST(PrintManagerPrinter, PageAndFramesInDevicePixelsOfTheTestPrinter) {
    if (ChildRun()) GTEST_SKIP();
    lumoratest::TestPrinter printer;
    ASSERT_TRUE(printer.Add()) << printer.Error();
    CQenPrintManager m;
    EXPECT_GE(m.GetPrinterCount(), 1);
    ASSERT_EQ(1, m.SelectPrinter(printer.Name().c_str()));
    char name[QPM_NAME_MAX];
    ASSERT_EQ(1, m.GetCurrentPrinterName(name));
    EXPECT_EQ(printer.Name(), name);
    bool listed = false;
    // Other printers may be installed too, so the test's printer is looked for at each index
    // instead of a fixed one.
    for (int i = 0; i < m.GetPrinterCount(); ++i)
        if (m.GetPrinterName(i, name) == 1 && printer.Name() == name) listed = true;
    EXPECT_TRUE(listed);

    QenPageMetrics pm;
    ASSERT_EQ(1, m.GetPageMetrics(&pm));
    EXPECT_EQ(300, pm.DpiX);
    EXPECT_EQ(300, pm.DpiY);
    EXPECT_NEAR(2480, pm.PaperWidth, 2);    // 210 mm
    EXPECT_NEAR(3508, pm.PaperHeight, 2);   // 297 mm
    int a, b, c, d;
    ASSERT_EQ(1, m.GetPaperSize(&a, &b));
    ASSERT_EQ(1, m.GetPixel(&c, &d));
    // Pixels divided by pixels per inch give inches, here 2480 / 300 = 8.27 for 210 mm. The cast
    // keeps the fraction that integer division would drop.
    EXPECT_NEAR(210 / 25.4, (double)a / c, 0.01);
    EXPECT_NEAR(297 / 25.4, (double)b / d, 0.01);
    // The same as the printer DC says.
    HDC dc = m.CreatePrinterDC();
    ASSERT_NE(nullptr, dc);
    EXPECT_EQ(pm.PrintableWidth, GetDeviceCaps(dc, HORZRES));
    EXPECT_EQ(pm.OffsetX, GetDeviceCaps(dc, PHYSICALOFFSETX));
    DeleteDC(dc);

    ASSERT_GE(m.LoadLabelSpec(printtest::TemplateFolder().c_str()), 4);
    struct Expect { const char* Name; int Count; RECT First; };
    // A printer DC has its origin at the corner of the printable area, so positions measured from
    // the paper's edge lose the unprintable offset.
    const LONG ox = pm.OffsetX, oy = pm.OffsetY;
    // "Fit to page" is measured from the printable area and so takes no offset; the others are
    // measured from the paper. In "Index page" the picture ends 5 mm above the bottom of its 52.2
    // mm frame, which leaves room for the caption.
    const Expect table[] = {
        {"Fit to page", 1, {Px(10), Px(10), pm.PrintableWidth - Px(10), pm.PrintableHeight - Px(10)}},
        {"2 per page", 2, {Px(15) - ox, Px(15) - oy, Px(195) - ox, Px(141) - oy}},
        {"4 per page", 4, {Px(15) - ox, Px(15) - oy, Px(100) - ox, Px(143.5) - oy}},
        {"Index page", 20, {Px(10) - ox, Px(10) - oy, Px(10 + 44.5) - ox, Px(10 + 52.2 - 5) - oy}},
    };
    for (const Expect& e : table) {
        ASSERT_EQ(1, m.SelectTemplateByName("Generic", e.Name)) << e.Name;
        // Room for 32 is more than the largest expected count, 20, so a surplus frame would show
        // up in the returned count.
        QenFrame frames[32];
        ASSERT_EQ(e.Count, m.GetFrames(frames, 32)) << e.Name;
        EXPECT_NEAR(e.First.left, frames[0].Picture.left, 1) << e.Name;
        EXPECT_NEAR(e.First.top, frames[0].Picture.top, 1) << e.Name;
        EXPECT_NEAR(e.First.right, frames[0].Picture.right, 1) << e.Name;
        EXPECT_NEAR(e.First.bottom, frames[0].Picture.bottom, 1) << e.Name;
        EXPECT_EQ(std::string(e.Name) == "Index page", m.HasCaptions() == 1) << e.Name;
        for (int i = 0; i < e.Count; ++i) {
            EXPECT_GE(frames[i].Picture.left, 0);
            // A RECT's right and bottom edges are exclusive, so a frame may end exactly at the
            // printable width or height.
            EXPECT_LE(frames[i].Picture.right, pm.PrintableWidth);
            EXPECT_LE(frames[i].Picture.bottom, pm.PrintableHeight);
            EXPECT_LT(frames[i].Picture.left, frames[i].Picture.right);
        }
    }
    // The second frame of "2 per page" lies 141 mm lower.
    ASSERT_EQ(1, m.SelectTemplateByName("Generic", "2 per page"));
    QenFrame two[2];
    ASSERT_EQ(2, m.GetFrames(two, 2));
    // The second frame starts at 15 + 141 = 156 mm, which is 1843 pixels before the offset is
    // taken off.
    EXPECT_NEAR(Px(156) - oy, two[1].Picture.top, 1);

    // Landscape paper: the page turns and fit-to-area follows it.
    ASSERT_EQ(1, m.SetPaper(DMPAPER_A4, DMORIENT_LANDSCAPE));
    ASSERT_EQ(1, m.GetPageMetrics(&pm));
    EXPECT_NEAR(3508, pm.PaperWidth, 2);
    EXPECT_NEAR(2480, pm.PaperHeight, 2);
    short paper = 0, orient = 0;
    ASSERT_EQ(1, m.GetPaper(&paper, &orient));
    EXPECT_EQ(DMPAPER_A4, paper);
    EXPECT_EQ(DMORIENT_LANDSCAPE, orient);
}

TEST(PrintManagerPrinter, APrinterRemovedUnderTheManagerFailsCleanly) {
    if (ChildRun()) GTEST_SKIP();
    // The process id keeps the name apart from printers of another run going on at the same time.
    lumoratest::TestPrinter printer("Lumora Removed Printer " + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(printer.Add(false)) << printer.Error();
    CQenPrintManager m;
    ASSERT_EQ(1, m.SelectPrinter(printer.Name().c_str()));
    ASSERT_GE(m.LoadLabelSpec(printtest::TemplateFolder().c_str()), 4);
    ASSERT_EQ(1, m.SelectTemplateByName("Generic", "2 per page"));
    // A null buffer asks for the count alone. That this works before the removal shows that the
    // later errors come from the missing printer and not from the template.
    ASSERT_EQ(2, m.GetFrames(nullptr, 0));
    ASSERT_TRUE(printer.Remove());
    QenPageMetrics pm;
    EXPECT_EQ(QPM_ERR_PRINTER_GONE, m.GetPageMetrics(&pm));
    EXPECT_EQ(QPM_ERR_PRINTER_GONE, m.GetFrames(nullptr, 0));
    // Starting at -1 proves that the failing calls still write their outputs.
    int a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(0, m.GetPaperSize(&a, &b));
    EXPECT_EQ(0, m.GetPixel(&c, &d));
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(1, c);   // never 0: callers divide by it
    EXPECT_EQ(1, d);
    HDC dc = m.CreatePrinterDC();
    if (dc) {
        // Wine may still make a DC from its cached driver data; a job on it must fail.
        DOCINFOA di = {sizeof di, "gone"};
        int job = StartDocA(dc, &di);
        if (job > 0) {
            StartPage(dc);
            EndPage(dc);
            // EndDoc gives a positive value on success, so zero or less is the failure wanted
            // here. A refused StartDocA or a null DC is accepted as well.
            EXPECT_LE(EndDoc(dc), 0) << "a job on a deleted printer was reported as printed";
        }
        DeleteDC(dc);
    }
    EXPECT_EQ(QPM_ERR_PRINTER_GONE, m.SelectPrinter(printer.Name().c_str()));
    EXPECT_EQ(QPM_ERR_BAD_ARGUMENT, m.SelectPrinter(""));
}

// Run in a fresh prefix by the test below: there is no printer at all.
TEST(PrintManagerNoPrinter, ChildSide) {
    if (!ChildRun()) GTEST_SKIP();
    CQenPrintManager m;
    // Wine can list the host's CUPS printers even in a fresh prefix. The parent searches for this
    // skip text, so both places must change together.
    if (m.GetPrinterCount() > 0) GTEST_SKIP() << "a CUPS scheduler gives this machine printers";
    EXPECT_EQ(0, m.GetPrinterCount());
    char name[QPM_NAME_MAX] = "x", brand[QPM_NAME_MAX] = "Generic";
    EXPECT_EQ(QPM_ERR_NO_PRINTER, m.GetCurrentPrinterName(name));
    EXPECT_STREQ("", name);
    EXPECT_EQ(QPM_ERR_BAD_ARGUMENT, m.GetPrinterName(0, name));
    ASSERT_GE(m.LoadLabelSpec(printtest::TemplateFolder().c_str()), 4);
    lstrcpyA(name, "2 per page");
    // The setup call itself returns 0 and leaves the reason in GetLastResult().
    EXPECT_EQ(0, m.DoPrintSetup2(nullptr, brand, name));
    EXPECT_EQ(QPM_ERR_NO_PRINTER, m.GetLastResult());
    EXPECT_EQ(QPM_ERR_NO_PRINTER, m.GetFrames(nullptr, 0));
    EXPECT_EQ(nullptr, m.CreatePrinterDC());
    EXPECT_EQ(nullptr, m.CopyDevMode());
    int a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(0, m.GetPaperSize(&a, &b));
    EXPECT_EQ(0, m.GetPixel(&c, &d));
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, c);
    EXPECT_EQ(QPM_ERR_NO_PRINTER, m.SetPaper(DMPAPER_A4, DMORIENT_PORTRAIT));
    printf("child saw no printer\n");
}

TEST(PrintManagerNoPrinter, APrefixWithoutPrintersGivesNoPrinterEverywhere) {
    if (ChildRun()) GTEST_SKIP();
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string unixExe = exe;
    // The path is turned into a Unix one by dropping the drive, so "Z:\a\b.exe" becomes
    // "/a/b.exe"; that holds just for Z:, which Wine maps to the root.
    ASSERT_TRUE(unixExe.size() > 2 && (unixExe[0] == 'Z' || unixExe[0] == 'z')) << unixExe;
    unixExe = unixExe.substr(2);
    for (char& ch : unixExe)
        if (ch == '\\') ch = '/';
    std::string out;
    // Semicolons let the clean-up run even when the child fails, which also loses the child's exit
    // status. The server of the prefix is stopped before its folder is deleted.
    ASSERT_TRUE(lumoratest::RunNative(
        "p=$(mktemp -d /tmp/lumora-noprinter.XXXXXX); "
        // No display: the child shows no window and must not share the tests' display.
        "env -u DISPLAY WINEPREFIX=$p WINEARCH=win32 LUMORA_PRINT_CHILD=1 wine '" + unixExe +
            "' --gtest_filter=PrintManagerNoPrinter.ChildSide 2>&1; "
            "WINEPREFIX=$p wineserver -k; rm -rf $p",
        &out, 240000));
    if (out.find("a CUPS scheduler gives this machine printers") != std::string::npos) GTEST_SKIP() << out;
    EXPECT_NE(std::string::npos, out.find("child saw no printer")) << out;
    // The filter names one test, and a skipped one is not counted as passed, so this line proves
    // that the child's checks really ran.
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test")) << out;
    EXPECT_EQ(std::string::npos, out.find("FAILED")) << out;
}

}  // namespace
