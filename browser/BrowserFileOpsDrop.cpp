// The main window as drop target, and cutting and copying the selection to
// the clipboard.
#include "BrowserFrame.h"
#include "BrowserFileOps.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <string.h>

#include "DropFileList.h"
#include "FileClipboard.h"
#include "ImageObject.h"
#include "Resources.h"
#include "ThumbCell.h"
#include "ThumbList.h"

using namespace fileops;

namespace {

// The CF_HDROP block of a data object in *medium (released by the caller
// with ReleaseStgMedium); false when it has none on global memory.
bool GetDropBlock(IDataObject* data, STGMEDIUM* medium) {
    memset(medium, 0, sizeof *medium);
    if (!data) return false;
    FORMATETC fmt = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (FAILED(data->GetData(&fmt, medium))) return false;
    if (medium->tymed != TYMED_HGLOBAL || !medium->hGlobal) {
        ReleaseStgMedium(medium);
        memset(medium, 0, sizeof *medium);
        return false;
    }
    return true;
}

// The effect keys ask for: Shift moves, Control copies, otherwise a move on
// the same drive and a copy from another; then limited to what the source
// allows (the other effect when only that one is offered).
DWORD ChooseEffect(DWORD keys, int sameDrive, DWORD allowed) {
    DWORD wanted = DROPEFFECT_COPY;
    if (keys & MK_SHIFT) wanted = DROPEFFECT_MOVE;
    if (sameDrive && !(keys & MK_CONTROL)) wanted = DROPEFFECT_MOVE;
    if (allowed & wanted) return wanted;
    if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
    if (allowed & DROPEFFECT_MOVE) return DROPEFFECT_MOVE;
    return DROPEFFECT_NONE;
}

}  // namespace

HRESULT CBrowserFrame::DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) {
    m_DropSameDrive = 0;
    m_DropAllowed = 0;
    if (!effect) return E_INVALIDARG;
    DWORD offered = *effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE);
    *effect = DROPEFFECT_NONE;
    STGMEDIUM medium;
    if (!GetDropBlock(data, &medium)) return E_INVALIDARG;
    std::vector<std::string> paths;
    std::string tooLong;
    bool read = ReadDropPaths(medium.hGlobal, &paths, &tooLong);
    ReleaseStgMedium(&medium);
    if (!read || paths.empty() || !tooLong.empty() || !m_CurrentFolder[0]) return E_INVALIDARG;
    std::string current = NormalFolder(m_CurrentFolder);
    int sameDrive = 0;
    for (const std::string& p : paths) {
        // Files of the browsed folder itself, or a folder holding it, cannot be dropped here.
        if (SamePath(NormalFolder(FolderOf(p).c_str()), current) || IsSameOrBelow(current, p))
            return E_INVALIDARG;
        if (PathIsSameRootA(p.c_str(), current.c_str())) sameDrive = 1;
    }
    m_DropSameDrive = sameDrive;
    m_DropAllowed = offered;
    *effect = ChooseEffect(keys, sameDrive, offered);
    return S_OK;
}

HRESULT CBrowserFrame::DragOver(DWORD keys, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    DWORD offered = *effect & m_DropAllowed;
    *effect = ChooseEffect(keys, m_DropSameDrive, offered);
    if (m_List && m_hWnd) {
        POINT p = {point.x, point.y};
        ScreenToClient(m_hWnd, &p);
        RECT album;
        GetAlbumClientRect(&album);
        if (!PtInRect(&album, p)) *effect = DROPEFFECT_NONE;
    }
    return S_OK;
}

HRESULT CBrowserFrame::Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    DWORD chosen = ChooseEffect(keys, m_DropSameDrive, *effect & m_DropAllowed);
    *effect = DROPEFFECT_NONE;
    m_DropAllowed = 0;
    if (chosen == DROPEFFECT_NONE) return S_OK;
    STGMEDIUM medium;
    if (!GetDropBlock(data, &medium)) return S_OK;
    // The source learns what happened: nothing when no file arrived.
    if (CopyOrMoveFiles(m_CurrentFolder, medium.hGlobal, chosen == DROPEFFECT_COPY) && m_LastArrived > 0)
        *effect = chosen;
    ReleaseStgMedium(&medium);
    return S_OK;
}

void CBrowserFrame::PutSelectionOnClipboard(int copy) {
    if (!m_List || !m_List->LoadSelection()) return;
    CDropFileList files;
    std::vector<CThumbCell*> chosen;
    for (int cursor = 1; cursor;) {
        CThumbCell* cell = m_List->GetItem(m_List->NextSelected(cursor));
        char path[MAX_PATH] = "";
        if (!cell || !cell->GetImage() || !CImageObject::GetFilePath(cell->GetImage(), path, sizeof path)) continue;
        if (!files.Add(path)) {
            ShowMessage(m_hWnd, GetResString(kStrPathTooLong), path);
            return;
        }
        chosen.push_back(cell);
    }
    if (chosen.empty()) return;
    HGLOBAL block = files.BuildHdrop();
    if (!block) return;
    CFileClipboard clipboard;
    int put = clipboard.PutFiles(m_hWnd, block, copy);
    GlobalFree(block);
    if (!put) return;
    for (int i = 0; i < m_List->GetCount(); ++i)
        if (CThumbCell* cell = m_List->GetItem(i)) cell->SetCutMark(0);
    for (CThumbCell* cell : chosen) cell->SetCutMark(copy ? 0 : 1);
}
