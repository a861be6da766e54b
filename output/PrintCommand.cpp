/*
 * Makes the program's print manager on first need and opens the print dialog or the printer setup
 * with it. Both ways in call EnsurePrintManager first, and the later steps reach the manager
 * through the global pointer.
 */
#include "PrintCommand.h"
#include <new>
#include "PrintDlg.h"
#include "ModalHook.h"
#include "Resources.h"
#include "WarningDlg.h"

CLumoraPrintManager* g_PrintManager = nullptr;

CLumoraPrintManager::~CLumoraPrintManager() {}

int EnsurePrintManager() {
    if (g_PrintManager) return 1;
    CLumoraPrintManager* manager = new (std::nothrow) CLumoraPrintManager();
    if (!manager) return 0;
    char folder[MAX_PATH];
    // Without a template folder the manager is still published and counts as made, only without
    // label specifications.
    if (GetTemplateFolder(folder)) manager->LoadLabelSpec(folder);
    g_PrintManager = manager;
    return 1;
}

int HavePrinter() {
    return g_PrintManager && g_PrintManager->GetPrinterCount() >= 1;
}

CPrintCommand::CPrintCommand(CBrowserFrame* browser, CPreviewWindow* preview)
    : m_Browser(browser), m_Preview(preview) {
    EnsurePrintManager();
}

int CPrintCommand::Run() {
    CPrintDlg dialog(m_Browser, m_Preview);
    dialog.RunModal();
    return 1;
}

void RunPrinterSetup(HWND owner) {
    EnsurePrintManager();
    // This also catches a failed allocation, so g_PrintManager is not null below.
    if (!HavePrinter()) {
        CWarningDlg warning(owner, 68, WARNING_LAYOUT_MESSAGE);
        warning.SetMessage(1, GetResString(85));
        warning.RunModal();
        return;
    }
    char brand[QPM_NAME_MAX] = "", name[QPM_NAME_MAX] = "";
    g_PrintManager->GetCurrentTemplateName(brand, name);
    // The same key goes to the disabling and the restoring call and pairs them.
    const intptr_t key = (intptr_t)&g_PrintManager;
    DisableProcessWindows(key);
    g_PrintManager->DoPrintSetup2(owner, brand, name);
    g_PrintManager->ReloadGenericTemplate(nullptr);
    RestoreProcessWindows(key);
}
