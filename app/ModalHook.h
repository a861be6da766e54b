// Process-wide modality: while a modal dialog runs, every other top-level
// window of the process is disabled, and afterwards exactly the windows that
// were disabled for that dialog are enabled again.
#pragma once
#include <windows.h>
#include <stdint.h>

// Disables every enabled top-level window of the process and remembers, under
// a window property named after `key`, which ones it disabled. Returns the
// number of windows disabled.
int  DisableProcessWindows(intptr_t key);
// Enables the windows that DisableProcessWindows(key) disabled and removes
// the properties, so a later restore under the same key changes nothing.
void RestoreProcessWindows(intptr_t key);

// A WH_CALLWNDPROC hook on the current thread that gives system dialogs
// (shell file operations, pickers) the same process-wide modality.
void InstallDialogModalHook();
void RemoveDialogModalHook();

extern HHOOK g_DialogHook;
