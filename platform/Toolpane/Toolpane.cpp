// Start-up and shut-down of the tool button library: the window class and
// the control kind in forms.
#include "Toolpane.h"

#include "ToolButton.h"

namespace {

HINSTANCE g_Instance = nullptr;
bool g_ClassRegistered = false;
bool g_KindRegistered = false;

bool RegisterWindowClass() {
    if (g_ClassRegistered) return true;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    // CS_GLOBALCLASS: the engine creates the windows from its own module.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = toolpane::ToolButtonProc;
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = g_Instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;   // painted whole in WM_PAINT
    wc.lpszClassName = TOOLPANE_WINDOW_CLASS;
    g_ClassRegistered = RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_ClassRegistered;
}

// The kind's own KroCore class: a plain control (state lives in the window).
const uint32_t kToolButtonClass = 0x6e627474;   // "ttbn"

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_Instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" int ToolpaneInit(void) {
    Kro0InitCore();
    Kro0InitEngine();
    if (!RegisterWindowClass()) return 0;
    if (!g_KindRegistered) {
        KroControlKind kind = {sizeof(KroControlKind), TOOLPANE_KIND, kToolButtonClass, TOOLPANE_WINDOW_CLASS,
                               g_Instance, 0, 0, 28, 26};
        g_KindRegistered = KroUIRegisterControlKind(&kind) != 0;
    }
    return g_KindRegistered ? 1 : 0;
}

extern "C" void ToolpaneUninit(void) {
    if (g_KindRegistered) KroUIUnregisterControlKind(TOOLPANE_KIND);
    g_KindRegistered = false;
    // Buttons still alive keep the class; it goes with the last of them.
    if (g_ClassRegistered && UnregisterClassA(TOOLPANE_WINDOW_CLASS, g_Instance)) g_ClassRegistered = false;
}
