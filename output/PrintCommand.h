// Printing from the main window and from the preview windows: the one print
// manager of the program and the print command that opens the print dialog.
#pragma once
#include "QenPrintManager.h"

class CBrowserFrame;
class CPreviewWindow;

// The program's print manager: the library's manager with nothing added but
// its destructor, so the program owns the one object it allocates.
class CLumoraPrintManager : public CQenPrintManager {
public:
    CLumoraPrintManager() = default;
    ~CLumoraPrintManager() override;
};

// Null until EnsurePrintManager makes it; the main window's destructor
// deletes it and sets it back to null.
extern CLumoraPrintManager* g_PrintManager;

// 1 when the print manager exists or was made now (its templates loaded from
// the program's "Template" folder); 0 when it cannot be allocated.
int EnsurePrintManager();

// 1 when the manager exists and the spooler lists at least one printer.
int HavePrinter();

// A print request of one window: the main window (browser, preview null) or
// a preview window (browser null).
class CPrintCommand {
public:
    CPrintCommand(CBrowserFrame* browser, CPreviewWindow* preview);   // also EnsurePrintManager
    ~CPrintCommand() {}
    // Runs the modal print dialog on the window's images; returns 1.
    int Run();

private:
    CBrowserFrame* m_Browser;
    CPreviewWindow* m_Preview;
};

// The printer setup of the menus (main window 40007, preview window 40050):
// with no printer the warning of string 85 (title 68); otherwise the
// manager's setup dialog with the program's other windows disabled, then
// the templates read again. owner: the window that asked.
void RunPrinterSetup(HWND owner);
