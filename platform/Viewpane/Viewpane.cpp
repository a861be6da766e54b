// Start-up and shut-down of the image view library: the control's class, its
// window class and its kind in forms.
#include "Viewpane.h"

#include "ViewControl.h"

namespace {

HINSTANCE g_Instance = nullptr;
bool g_ClassRegistered = false;
bool g_KindRegistered = false;

bool RegisterWindowClass() {
    if (g_ClassRegistered) return true;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    // CS_OWNDC: KRO_VIEW_GET_DC hands out the window's own DC, which needs no release.
    // CS_GLOBALCLASS: the engine creates the windows from its own module.
    wc.style = CS_OWNDC | CS_GLOBALCLASS;
    wc.lpfnWndProc = viewpane::ViewWindowProc;
    wc.hInstance = g_Instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;   // painted double-buffered, never erased
    wc.lpszClassName = VIEWPANE_WINDOW_CLASS;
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

extern "C" int ViewpaneInit(void) {
    Kro0InitCore();
    Kro0InitImage();
    Kro0InitEngine();
    if (!RegisterWindowClass()) return 0;
    // The class first: the engine then makes the kind's controls of it.
    if (!viewpane::RegisterViewClass()) return 0;
    if (!g_KindRegistered) {
        KroControlKind kind = {sizeof(KroControlKind), VIEWPANE_KIND, viewpane::KRO_CLASS_UI_IMAGEVIEW,
                               VIEWPANE_WINDOW_CLASS, g_Instance, 0, 0, 0, 0};
        g_KindRegistered = KroUIRegisterControlKind(&kind) != 0;
    }
    return g_KindRegistered ? 1 : 0;
}

extern "C" void ViewpaneUninit(void) {
    if (g_KindRegistered) KroUIUnregisterControlKind(VIEWPANE_KIND);
    g_KindRegistered = false;
    viewpane::UnregisterViewClass();
    // Windows of views still alive keep the class; it goes with the last of them.
    if (g_ClassRegistered && UnregisterClassA(VIEWPANE_WINDOW_CLASS, g_Instance)) g_ClassRegistered = false;
}
