// Start-up and shut-down of the image view library: the control's class, its
// window class and its kind in forms.
#include "Viewpane.h"

#include "KroControlLibrary.h"
#include "ViewControl.h"

namespace {

KroControlLibrary g_Library;

const KroControlLibrary::Setup kSetup = {
    VIEWPANE_KIND, viewpane::KRO_CLASS_UI_IMAGEVIEW, VIEWPANE_WINDOW_CLASS, viewpane::ViewWindowProc,
    CS_OWNDC,   // KRO_VIEW_GET_DC hands out the window's own DC, which needs no release
    0, 0, 0, viewpane::RegisterViewClass, viewpane::UnregisterViewClass,
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_Library.SetInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" int ViewpaneInit(void) {
    Kro0InitCore();
    Kro0InitImage();
    Kro0InitEngine();
    return g_Library.Start(kSetup);
}

extern "C" void ViewpaneUninit(void) { g_Library.Stop(kSetup); }
