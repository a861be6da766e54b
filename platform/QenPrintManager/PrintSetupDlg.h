// The printer setup dialog of the print manager: a modal window showing the
// form "PrintSetup.wui" (the UI folder beside this library). It works on a
// copy of the manager's printer, device mode and template and hands the
// choice to the manager only with OK.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "KroCore.h"

class CQenPrintManager;

class CPrintSetupDlg {
public:
    explicit CPrintSetupDlg(CQenPrintManager* manager);
    ~CPrintSetupDlg();
    CPrintSetupDlg(const CPrintSetupDlg&) = delete;
    CPrintSetupDlg& operator=(const CPrintSetupDlg&) = delete;

    // brand / name (QPM_NAME_MAX buffers): the template shown first; with OK
    // they receive the chosen one. QPM_OK, QPM_ERR_CANCELLED or QPM_ERR_*.
    int Run(HWND owner, char* brand, char* name);

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    struct TemplateRef { std::string Brand, Name; };

    bool OnInit(HWND hwnd);
    void FillPrinters();
    void FillPapers();
    void ShowOrientation();
    bool TakePrinter(const std::string& name);
    void PrinterGone(std::string name);   // by value: callers pass m_Printer
    void Status(int id, const std::string& arg = "");
    void OnOk();
    static int OnEvent(KROOBJ sender, int event, intptr_t data, void* context);

    CQenPrintManager* m_Manager;
    HWND m_Wnd = nullptr;
    KROOBJ m_Document = 0;
    KROOBJ m_Root = 0;
    std::string m_Printer;
    std::vector<char> m_DevMode;
    std::vector<TemplateRef> m_Templates;
    std::vector<short> m_PaperIds;
    int m_Template = -1;
    char* m_Brand = nullptr;
    char* m_Name = nullptr;
};
