// Dragging the selected thumbnails out of the album: the files as a data
// object with a drop source.
#include "ThumbList.h"
#include "BrowserMessages.h"
#include "DropFileList.h"
#include "FileClipboard.h"
#include "FileDropSource.h"
#include "ImageObject.h"
#include "Resources.h"
#include "ThumbCell.h"
#include "WarningDlg.h"
#include <ole2.h>
#include <string.h>
#include <new>
#include <string>

int CThumbList::DragOut() {
    if (!LoadSelection()) return 1;
    // A drag out ends any cut on the clipboard as far as the list shows it.
    for (int i = 0; i < GetCount(); ++i)
        if (CThumbCell* cell = GetItem(i)) cell->SetCutMark(0);
    CDropFileList files;
    for (int cursor = 1; cursor;) {
        CThumbCell* cell = GetItem(NextSelected(cursor));
        char path[MAX_PATH];
        if (!cell || !cell->GetImage() || !CImageObject::GetFilePath(cell->GetImage(), path, sizeof path)) continue;
        if (!files.Add(path)) {
            // Never a list with one name cut short or left out.
            std::string text = std::string(GetResString(983)) + "\n" + path;
            CWarningDlg box(GetMainWindow(), 43, WARNING_LAYOUT_MESSAGE);
            box.SetMessage(1, text.c_str());
            box.RunModal();
            return 0;
        }
    }
    if (!files.Count()) return 1;
    HGLOBAL block = files.BuildHdrop();
    if (!block) return 0;
    CFileDataObject* data = new (std::nothrow) CFileDataObject();
    CFileDropSource* source = data ? new (std::nothrow) CFileDropSource() : nullptr;
    int ran = 0;
    if (data && source) {
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium;
        memset(&medium, 0, sizeof medium);
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = block;
        if (SUCCEEDED(data->SetData(&format, &medium, FALSE))) {  // the data object keeps its own copy
            DWORD effect = DROPEFFECT_NONE;
            HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
            ran = SUCCEEDED(hr) ? 1 : 0;
            // A target that moved the files tells the data object, which
            // tells the main window; one whose notice cannot arrive (another
            // process's SetData is refused on the way under Wine) or that
            // writes none still answered a move: the files that really left
            // go off the list the same way. Files still there stay.
            if (hr == DRAGDROP_S_DROP && (effect & DROPEFFECT_MOVE))
                SendMessageA(GetMainWindow(), WM_FILES_MOVED_OUT, (WPARAM)block, 0);
        }
    }
    GlobalFree(block);
    // A target may still hold a reference: both go through Release.
    if (source) source->Release();
    if (data) data->Release();
    return ran;
}
