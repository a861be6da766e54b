// Print benchmark: the main window on a folder of large pictures, all of
// them printed through the print dialog on the "4 per page" template at
// 300 dpi to a printer on a file port (PostScript), as the user prints them.
// Prints the seconds per page, the shares of decoding/developing and of
// drawing and spooling on the GUI thread, and how much decoding the page
// worker did ahead while the pages spooled. bench/print_pages.sh makes the
// folders and runs this program under Wine.
//   print_pages.exe <folder> <label>
#include <windows.h>
#include <ole2.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>

#include "AppGlobals.h"
#include "BrowserFrame.h"
#include "ImageObject.h"
#include "KroPrintCtrl.h"
#include "KroTreeCtrl.h"
#include "KroUI.h"
#include "ModelStrings.h"
#include "PrintCommand.h"
#include "PrintDlg.h"
#include "Resources.h"
#include "TestPrinter.h"
#include "ThumbList.h"
#include "Viewpane.h"
#include "kroFileIO.h"

namespace {

// Drains the queue and returns as soon as it is empty, so the caller must call it again and again.
// The frame belongs to this thread and loads only while main keeps pumping.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The buffer starts as an empty string, so text that was never filled in reads as "". The driver
// thread below relies on this: an empty status means that no result is there yet.
std::string Text(HWND w, const char* name) {
    char buf[512] = "";
    KroAutoGetText(KroAutoFindInWindow(w, name), buf, sizeof buf);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: print_pages <folder> <label>\n");
        return 2;
    }
    const std::string folder = argv[1], label = argv[2];
    OleInitialize(nullptr);
    Kro0InitCore();
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitCommonET();
    Kro0InitImage();
    kroIOInit();
    Kro0InitInter();
    ViewpaneInit();
    KroTreeCtrlInit();
    Kro0RegisterClass(&g_ImageClassDescriptor, 0);
    PrintControlInit();
    g_StringTable = LoadUiFile("Restring.wui");
    if (!g_StringTable) {
        fprintf(stderr, "print_pages: no string table: %s\n", GetUiLoadError());
        return 1;
    }
    SetModelStringSource(GetResString);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its path with a backslash, so the file name follows directly. Both paths
    // are set before the frame exists, so settings go through files of the benchmark's own.
    snprintf(g_SettingsFile, MAX_PATH, "%sprint_pages.ini", temp);
    snprintf(g_CustomSettingsFile, MAX_PATH, "%sprint_pages.xml", temp);

    // The process id in the name keeps two runs at the same time from using one printer name.
    lumoratest::TestPrinter printer("Lumora Bench Printer " + std::to_string(GetCurrentProcessId()));
    if (!printer.Add(true)) {
        fprintf(stderr, "print_pages: %s\n", printer.Error().c_str());
        return 1;
    }
    int status = 1;
    {
        // The enclosing block destroys the dialog and the frame before the print manager is
        // deleted and the printer removed.
        CBrowserFrame frame((folder + "\\").c_str());
        CThumbList* list = frame.GetThumbList();
        const DWORD load0 = GetTickCount();
        // Waits at most five minutes for a loaded folder with at least one picture. The unsigned
        // tick difference stays right when the counter wraps.
        while (!(frame.IsFolderLoadComplete() && list && list->GetCount() > 0) && GetTickCount() - load0 < 300000) {
            Pump();
            Sleep(5);
        }
        const int count = list ? list->GetCount() : 0;
        list->SelectAll(1);
        list->LoadSelection();
        EnsurePrintManager();
        g_PrintManager->SelectPrinter(printer.Name().c_str());
        // 300 dpi on A4.
        if (DEVMODEA* dm = g_PrintManager->CopyDevMode()) {
            // A driver reads only the members flagged in dmFields. A positive dmPrintQuality is a
            // resolution in dpi, here the horizontal one.
            dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
            dm->dmPrintQuality = 300;
            dm->dmYResolution = 300;
            // The driver's private data follows the public structure, so the size passed is the
            // sum of both parts.
            g_PrintManager->SetPrinterSettings(printer.Name().c_str(), dm, dm->dmSize + dm->dmDriverExtra);
            free(dm);
        }
        int dpiX = 0, dpiY = 0;
        // Reads the resolution back after the change, so the report shows what the manager holds
        // and not what was asked for.
        g_PrintManager->GetPixel(&dpiX, &dpiY);

        CPrintDlg dlg(&frame, nullptr);
        std::string result, pages;
        // RunModal keeps this thread busy until the dialog closes, so a second thread plays the
        // user. It has to start first and waits up to a minute for the window.
        std::thread driver([&] {
            HWND w = KroAutoWaitWindow("Print_M.Wui", 60000);
            if (!w) return;
            KroAutoChooseItemText(KroAutoFindInWindow(w, "comb_2"), "4 per page");
            Sleep(3000);   // the shown page's pictures
            pages = Text(w, "view_21");
            KroAutoClick(KroAutoFindInWindow(w, "butn_11"));
            // Polls the status text for up to ten minutes. The closing click follows on a timeout
            // too, and the result then stays empty.
            const DWORD t0 = GetTickCount();
            while ((result = Text(w, "view_status")).empty() && GetTickCount() - t0 < 600000) Sleep(50);
            KroAutoClick(KroAutoFindInWindow(w, "butn_12"));
        });
        dlg.RunModal();
        // The driver writes result and pages without a lock, so they may be read only after this
        // join.
        driver.join();
        const CPrintDlg::PrintFigures& f = dlg.m_Figures;
        const int printed = dlg.m_LastPrintPages;
        std::string job = printer.ReadJob();
        printf("%s: %d pictures, %d dpi, pages shown %s, result \"%s\", PostScript %.1f MB\n", label.c_str(), count, dpiX,
               pages.c_str(), result.c_str(), job.size() / 1048576.0);
        if (printed > 0) {
            // Drawing and spooling is what remains: of 40 s with 10 s decoding and 6 s waiting, 24
            // s are left, which prints as 40% and 60%.
            const double spool = f.Seconds - f.GuiDecodeSeconds - f.WaitSeconds;
            printf("  %d pages in %.2f s: %.2f s per page\n", printed, f.Seconds, f.Seconds / printed);
            printf("  decoding/developing: %.2f s on the GUI thread + %.2f s waiting for the page worker = %.0f%% of the time\n",
                   f.GuiDecodeSeconds, f.WaitSeconds, 100.0 * (f.GuiDecodeSeconds + f.WaitSeconds) / f.Seconds);
            printf("  drawing and spooling: %.2f s = %.0f%%\n", spool, 100.0 * spool / f.Seconds);
            printf("  page worker: %d of %d pictures read ahead, %.2f s decoding, of it %.2f s while pages were drawn "
                   "and spooled (overlap)\n",
                   f.ReadAhead, f.Pictures, f.AheadSeconds, f.AheadSeconds - f.WaitSeconds > 0 ? f.AheadSeconds - f.WaitSeconds : 0.0);
            status = 0;
        }
    }
    // The pointer is cleared at once, so that the shutdown calls below cannot meet a deleted
    // manager.
    delete g_PrintManager;
    g_PrintManager = nullptr;
    printer.Remove();
    PrintControlUninit();
    return status;
}
