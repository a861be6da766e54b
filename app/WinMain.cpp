// The program's entry.
#include "Application.h"

#include <new>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR cmdLine, int show) {
    g_App = new (std::nothrow) CApplication;
    if (!g_App) return 0;
    int result = 0;
    if (g_App->InitInstance(hInstance, cmdLine, show)) result = g_App->Run();
    // Runs even when InitInstance fails, so it must cope with a partly started program; the result
    // then stays 0.
    g_App->ExitInstance();
    delete g_App;
    g_App = nullptr;
    return result;
}
