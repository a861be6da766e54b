// Pasting the files on the clipboard into a folder.
#include "BrowserFrame.h"

#include <shellapi.h>

#include "FileClipboard.h"

int CBrowserFrame::PasteFiles(const char* folder) {
    if (!folder || !folder[0]) return 0;
    CFileClipboard clipboard;
    HGLOBAL files = nullptr;
    int copy = 1;
    if (!clipboard.GetFiles(m_hWnd, &files, &copy)) return 0;
    int done = CopyOrMoveFiles(folder, files, copy);
    int arrived = m_LastArrived;
    GlobalFree(files);
    // The program that cut the files hears of the move only when files
    // really moved; a refused or cancelled paste leaves its list alone.
    if (done && !copy && arrived > 0) clipboard.NotifyMovedPaste();
    return done && arrived > 0 ? 1 : 0;
}

int CBrowserFrame::ClipboardFileCount() {
    CFileClipboard clipboard;
    HGLOBAL files = nullptr;
    int copy = 1;
    if (!clipboard.GetFiles(nullptr, &files, &copy)) return 0;
    UINT n = DragQueryFileA((HDROP)files, 0xFFFFFFFF, nullptr, 0);
    GlobalFree(files);
    return (int)n;
}
