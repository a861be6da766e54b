// Start-up and shut-down of the print preview library: the control's class,
// its window class and its kind in forms.
#include "KroPrintCtrl.h"

#include "PreviewControl.h"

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
    wc.lpfnWndProc = kroprint::PreviewWindowProc;
    wc.hInstance = g_Instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;   // painted double-buffered, never erased
    wc.lpszClassName = KROPRINT_WINDOW_CLASS;
    g_ClassRegistered = RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_ClassRegistered;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_Instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" int PrintControlInit(void) {
    Kro0InitCore();
    Kro0InitImage();
    Kro0InitEngine();
    if (!RegisterWindowClass()) return 0;
    // The class first: the engine then makes the kind's controls of it.
    if (!kroprint::RegisterPreviewClass()) return 0;
    if (!g_KindRegistered) {
        KroControlKind kind = {sizeof(KroControlKind), KROPRINT_KIND, kroprint::KRO_CLASS_UI_PRINTPREVIEW,
                               KROPRINT_WINDOW_CLASS, g_Instance, 0, 0, 300, 400};
        g_KindRegistered = KroUIRegisterControlKind(&kind) != 0;
    }
    return g_KindRegistered ? 1 : 0;
}

extern "C" void PrintControlUninit(void) {
    if (g_KindRegistered) KroUIUnregisterControlKind(KROPRINT_KIND);
    g_KindRegistered = false;
    kroprint::UnregisterPreviewClass();
    if (g_ClassRegistered && UnregisterClassA(KROPRINT_WINDOW_CLASS, g_Instance)) g_ClassRegistered = false;
}
