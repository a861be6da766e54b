#include "MessageLoop.h"

#include <mbstring.h>
#include <string.h>

int TranslateProgramAccelerator(HACCEL table, MSG* msg) {
    if (!table || !msg) return 0;
    char cls[MAX_PATH] = "";
    GetClassNameA(msg->hwnd, cls, MAX_PATH);
    if (_mbsicmp((const unsigned char*)cls, (const unsigned char*)"Edit") == 0) return 0;
    return TranslateAcceleratorA(GetActiveWindow(), table, msg) ? 1 : 0;
}

int RunMessageLoop(HACCEL table, const volatile unsigned char* quitFlag) {
    MSG msg;
    memset(&msg, 0, sizeof msg);
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (quitFlag && *quitFlag) break;
        if (TranslateProgramAccelerator(table, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
