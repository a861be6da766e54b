// Private window messages of the preview windows. Senders and the receiver
// include this header only.
#pragma once
#include <windows.h>

enum PreviewMessage : UINT {
    WM_RENDER_DONE        = WM_USER + 1007,  // wParam image or 0, lParam failed flag
    WM_FULL_DECODE_DONE   = WM_USER + 1011,
    WM_SIZED_DECODE_DONE  = WM_USER + 1013,
    WM_SAVE_DONE          = WM_USER + 1015,
    WM_DESTROY_PREVIEW    = WM_USER + 1017,  // sent by the manager's close command
    WM_START_RERENDER     = WM_USER + 1018,  // wParam flag
    WM_SHOW_NEXT          = WM_USER + 1019,
    WM_SHOW_PREVIOUS      = WM_USER + 1020,
    WM_STOP_WORKERS       = WM_USER + 1021,  // sent by the manager before a rotate or white-balance command
};

static_assert(WM_DESTROY_PREVIEW == 2041 && WM_STOP_WORKERS == 2045 && WM_RENDER_DONE == 2031,
              "message numbers are shared with the main window and the dialogs");
