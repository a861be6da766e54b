// The program's message loop.
#pragma once
#include <windows.h>

// Translates a key message with the accelerator table for the active
// top-level window, except while the message's window is an "Edit" control:
// keys typed into an edit field keep their meaning. Nonzero when handled.
int TranslateProgramAccelerator(HACCEL table, MSG* msg);

// Runs GetMessage / translate / dispatch until WM_QUIT (or a GetMessage
// failure), or until *quitFlag is set; the message taken then is dropped.
// Returns the wParam of the last message taken.
int RunMessageLoop(HACCEL table, const volatile unsigned char* quitFlag);
