// The library's module handle: the setup dialog finds the UI folder beside it.
#include <windows.h>

HINSTANCE g_QenInstance = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_QenInstance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
