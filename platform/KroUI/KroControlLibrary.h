// Start and stop of a library that brings one control kind to forms: its
// window class, the kind's own framework class (when the library has one)
// and the kind itself. Each such library keeps one of these at namespace
// scope, gives it its module in DllMain and calls Start and Stop from its
// init and uninit exports. Header only: every library links it on its own.
#pragma once
#include <windows.h>

#include "KroUI.h"

class KroControlLibrary {
public:
    struct Setup {
        const char* Kind;           // the word in .wui files
        uint32_t ClassCode;         // KroCore class of the controls
        const char* WindowClass;
        WNDPROC WindowProc;
        UINT ClassStyle;            // CS_GLOBALCLASS is always added: the engine creates the windows
        int WindowExtra;            // cbWndExtra
        int Width, Height;          // preferred size when a form gives none
        int (*RegisterClass)();     // the kind's framework class, or null
        void (*UnregisterClass)();
    };

    void SetInstance(HINSTANCE instance) { m_Instance = instance; }

    // 1 when the window class and the kind are registered (again a no-op).
    int Start(const Setup& setup) {
        if (!m_ClassRegistered) {
            WNDCLASSEXA wc = {};
            wc.cbSize = sizeof wc;
            wc.style = setup.ClassStyle | CS_GLOBALCLASS;
            wc.lpfnWndProc = setup.WindowProc;
            wc.cbWndExtra = setup.WindowExtra;
            wc.hInstance = m_Instance;
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.hbrBackground = nullptr;   // the controls paint themselves whole
            wc.lpszClassName = setup.WindowClass;
            m_ClassRegistered = RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
            if (!m_ClassRegistered) return 0;
        }
        // The framework class first: the engine then makes the kind's controls of it.
        if (setup.RegisterClass && !setup.RegisterClass()) return 0;
        if (!m_KindRegistered) {
            KroControlKind kind = {sizeof(KroControlKind), setup.Kind, setup.ClassCode, setup.WindowClass,
                                   m_Instance, 0, 0, setup.Width, setup.Height};
            m_KindRegistered = KroUIRegisterControlKind(&kind) != 0;
        }
        return m_KindRegistered ? 1 : 0;
    }

    void Stop(const Setup& setup) {
        if (m_KindRegistered) KroUIUnregisterControlKind(setup.Kind);
        m_KindRegistered = false;
        if (setup.UnregisterClass) setup.UnregisterClass();
        // Windows still alive keep the class; it goes with the last of them.
        if (m_ClassRegistered && UnregisterClassA(setup.WindowClass, m_Instance)) m_ClassRegistered = false;
    }

private:
    HINSTANCE m_Instance = nullptr;
    bool m_ClassRegistered = false;
    bool m_KindRegistered = false;
};
