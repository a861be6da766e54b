// Start-up and shut-down of the tool button library: the window class and
// the control kind in forms.
#include "Toolpane.h"

#include "KroControlLibrary.h"
#include "ToolButton.h"

namespace {

// The kind's own KroCore class: a plain control (state lives in the window).
const uint32_t kToolButtonClass = 0x6e627474;   // "ttbn"

KroControlLibrary g_Library;

const KroControlLibrary::Setup kSetup = {
    TOOLPANE_KIND, kToolButtonClass, TOOLPANE_WINDOW_CLASS, toolpane::ToolButtonProc,
    0, sizeof(void*), 28, 26, nullptr, nullptr,
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_Library.SetInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" int ToolpaneInit(void) {
    Kro0InitCore();
    Kro0InitEngine();
    return g_Library.Start(kSetup);
}

extern "C" void ToolpaneUninit(void) { g_Library.Stop(kSetup); }
