// Private window messages of the main window, its thumbnail list and its
// folder loader. One table for the whole family: senders and the receiver
// include this header only.
#pragma once
#include <windows.h>

enum BrowserMessage : UINT {
    WM_BROWSE_FOLDER         = WM_USER + 1000,  // lParam the folder path
    WM_OPEN_PREVIEW          = WM_USER + 1002,  // the list on a double click
    WM_THUMBNAIL_READY       = WM_USER + 1003,  // wParam the path's request, lParam a new image (receiver owns it)
    WM_SELECTION_CHANGED     = WM_USER + 1004,
    WM_FOLDER_LOADED         = WM_USER + 1005,  // sent by the loader's watcher
    WM_FILES_MOVED_OUT       = WM_USER + 1006,  // wParam the file list
    WM_REFRESH_INFO_FOR_PATH = WM_USER + 1009,  // wParam the path
    WM_ITEMS_ADDED           = WM_USER + 1010,  // the loader made list items
    WM_FOLDER_CHANGED        = WM_USER + 1016,  // the folder tree's callback
    WM_QUERY_NAME_EXISTS     = WM_USER + 1024,  // wParam a file name; 1 when already listed
    WM_OPEN_PENDING_FILE     = WM_USER + 1025,
    WM_RELOAD_FOLDER         = WM_USER + 1026,
    WM_LOAD_STARTED          = WM_USER + 2001,
};

static_assert(WM_BROWSE_FOLDER == 2024 && WM_THUMBNAIL_READY == 2027 && WM_FOLDER_LOADED == 2029 &&
              WM_ITEMS_ADDED == 2034 && WM_FOLDER_CHANGED == 2040 && WM_QUERY_NAME_EXISTS == 2048 &&
              WM_RELOAD_FOLDER == 2050 && WM_LOAD_STARTED == 3025,
              "message numbers are shared with the dialogs and the preview windows");
