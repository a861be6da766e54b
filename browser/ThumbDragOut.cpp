// Dragging the selected thumbnails out of the album: the files as a data
// object with a drop source.
#include "ThumbList.h"
#include "FileClipboard.h"
#include "ImageObject.h"
#include "ThumbCell.h"
#include <shlobj.h>
#include <string.h>
#include <new>
#include <string>

int CThumbList::DragOut() {
    if (!LoadSelection()) return 1;
    // The selected files as a CF_HDROP block: DROPFILES, then the 8-bit
    // paths, each ended by a NUL, and a second NUL after the last.
    std::string paths;
    for (int cursor = 1; cursor;) {
        CThumbCell* cell = GetItem(NextSelected(cursor));
        char path[MAX_PATH];
        if (cell && cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), path, sizeof path)) {
            paths.append(path);
            paths.push_back('\0');
        }
    }
    if (paths.empty()) return 1;
    paths.push_back('\0');
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + paths.size());
    if (!block) return 0;
    if (DROPFILES* drop = (DROPFILES*)GlobalLock(block)) {
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = FALSE;
        memcpy((char*)drop + sizeof(DROPFILES), paths.data(), paths.size());
        GlobalUnlock(block);
    }
    CFileDataObject* data = new (std::nothrow) CFileDataObject();
    if (data) {
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium;
        memset(&medium, 0, sizeof medium);
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = block;
        data->SetData(&format, &medium, FALSE);  // the data object keeps its own copy
    }
    GlobalFree(block);
    if (data) data->Release();
    // The drop source of the file operations is not in this build, so no
    // drag can start: nothing is changed (the cut marks stay) and the caller
    // learns that no drag ran.
    return 0;
}

