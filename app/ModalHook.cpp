#include "ModalHook.h"

#include <stdio.h>

HHOOK g_DialogHook;

namespace {

const char kPropPrefix[] = "IsWindowEnableBeforDisable";
const char kOldProcProp[] = "LumoraModalOldProc";

void PropName(char* out, size_t size, intptr_t key) {
    snprintf(out, size, "%s%d", kPropPrefix, (int)key);
}

struct DisableContext {
    const char* Name;
    int Count;
};

BOOL CALLBACK DisableProc(HWND hwnd, LPARAM lParam) {
    DisableContext* ctx = (DisableContext*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    if (IsWindowEnabled(hwnd)) {
        SetPropA(hwnd, ctx->Name, (HANDLE)1);
        EnableWindow(hwnd, FALSE);
        ++ctx->Count;
    } else {
        SetPropA(hwnd, ctx->Name, (HANDLE)0);
    }
    return TRUE;
}

BOOL CALLBACK RestoreProc(HWND hwnd, LPARAM lParam) {
    const char* name = (const char*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    HANDLE wasEnabled = RemovePropA(hwnd, name);
    if (wasEnabled) EnableWindow(hwnd, TRUE);
    return TRUE;
}

LRESULT CALLBACK ModalDialogSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC old = (WNDPROC)GetPropA(hwnd, kOldProcProp);
    if (msg == WM_DESTROY) {
        RestoreProcessWindows((intptr_t)hwnd);
    } else if (msg == WM_NCDESTROY) {
        // Put the window's own procedure back before its last message.
        if (old) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)old);
        RemovePropA(hwnd, kOldProcProp);
    }
    if (!old) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return CallWindowProcA(old, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK DialogModalHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPSTRUCT* cwp = (const CWPSTRUCT*)lParam;
        if (cwp && cwp->message == WM_INITDIALOG && IsWindow(cwp->hwnd) &&
            !GetPropA(cwp->hwnd, kOldProcProp)) {
            // The previous procedure is kept with the window itself, so several
            // hooked dialogs never share (and overwrite) one saved procedure.
            LONG_PTR old = GetWindowLongPtrA(cwp->hwnd, GWLP_WNDPROC);
            if (old && old != (LONG_PTR)ModalDialogSubclassProc) {
                SetPropA(cwp->hwnd, kOldProcProp, (HANDLE)old);
                SetWindowLongPtrA(cwp->hwnd, GWLP_WNDPROC, (LONG_PTR)ModalDialogSubclassProc);
                DisableProcessWindows((intptr_t)cwp->hwnd);
                EnableWindow(cwp->hwnd, TRUE);   // the system dialog itself stays usable
            }
        }
    }
    return CallNextHookEx(g_DialogHook, code, wParam, lParam);
}

}  // namespace

int DisableProcessWindows(intptr_t key) {
    char name[64];
    PropName(name, sizeof name, key);
    DisableContext ctx = {name, 0};
    EnumWindows(DisableProc, (LPARAM)&ctx);
    return ctx.Count;
}

void RestoreProcessWindows(intptr_t key) {
    char name[64];
    PropName(name, sizeof name, key);
    EnumWindows(RestoreProc, (LPARAM)name);
}

void InstallDialogModalHook() {
    RemoveDialogModalHook();
    g_DialogHook = SetWindowsHookExA(WH_CALLWNDPROC, DialogModalHookProc, NULL, GetCurrentThreadId());
}

void RemoveDialogModalHook() {
    if (g_DialogHook) {
        UnhookWindowsHookEx(g_DialogHook);
        g_DialogHook = NULL;
    }
}
