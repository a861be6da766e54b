// Start-up and shut-down of the print preview library: the control's class,
// its window class and its kind in forms.
#include "KroPrintCtrl.h"

#include "KroControlLibrary.h"
#include "PreviewControl.h"

namespace {

KroControlLibrary g_Library;

const KroControlLibrary::Setup kSetup = {
    KROPRINT_KIND, kroprint::KRO_CLASS_UI_PRINTPREVIEW, KROPRINT_WINDOW_CLASS, kroprint::PreviewWindowProc,
    0, 0, 300, 400, kroprint::RegisterPreviewClass, kroprint::UnregisterPreviewClass,
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_Library.SetInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" int PrintControlInit(void) {
    Kro0InitCore();
    Kro0InitImage();
    Kro0InitEngine();
    return g_Library.Start(kSetup);
}

extern "C" void PrintControlUninit(void) { g_Library.Stop(kSetup); }
