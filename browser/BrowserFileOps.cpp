// The main window's file operations on files it lists: deleting to the
// recycle bin, renaming, and taking off files other programs moved away.
#include "BrowserFrame.h"
#include "BrowserFileOps.h"

#include <mbstring.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>

#include "FileUtils.h"
#include "ImageCache.h"
#include "ImageObject.h"
#include "PreviewWindowManager.h"
#include "PropertyIds.h"
#include "Resources.h"
#include "SmallDialogs.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WarningDlg.h"

namespace fileops {

// Keeps m_Bytes ending in two NULs after each Add, the double-NUL form the shell's file operations
// expect. Adding "A" gives A,0,0; adding "B" then drops one NUL and gives A,0,B,0,0. strnlen stops
// at MAX_PATH, so an unterminated buffer is not read past 260 bytes: 259 is the longest path
// taken.
bool PackedList::Add(const char* path) {
    if (!path) return false;
    size_t n = strnlen(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    if (!m_Bytes.empty()) m_Bytes.pop_back();  // the list's final NUL
    m_Bytes.append(path, n);
    m_Bytes.push_back('\0');
    m_Bytes.push_back('\0');
    ++m_Count;
    return true;
}

const char* PackedList::Data() {
    // Without any path the list must still read as ended: a walk that stops at an empty string
    // then stops at once.
    if (m_Bytes.empty()) m_Bytes.assign(2, '\0');
    return m_Bytes.data();
}

bool ReadDropPaths(HGLOBAL hdrop, std::vector<std::string>* paths, std::string* tooLong) {
    if (paths) paths->clear();
    if (tooLong) tooLong->clear();
    // A block smaller than the DROPFILES header cannot hold a list, so it is turned down before
    // the shell parses it.
    if (!hdrop || GlobalSize(hdrop) < sizeof(DROPFILES)) return false;
    UINT n = DragQueryFileA((HDROP)hdrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        // The length first: a name that does not fit is reported, never cut.
        UINT length = DragQueryFileA((HDROP)hdrop, i, nullptr, 0);
        if (length == 0) continue;
        if (length >= MAX_PATH) {
            // Only the first long name is kept for the message; later ones are skipped just the
            // same.
            if (tooLong && tooLong->empty()) {
                std::string name(length + 1, '\0');
                DragQueryFileA((HDROP)hdrop, i, &name[0], length + 1);
                name.resize(length);
                *tooLong = name;
            }
            continue;
        }
        char path[MAX_PATH] = "";
        // The second call must give the length the first one announced; otherwise the entry is
        // dropped rather than used half read.
        if (DragQueryFileA((HDROP)hdrop, i, path, MAX_PATH) != length) continue;
        if (paths) paths->push_back(path);
    }
    // True means the block was readable, not that it held paths: callers test the vector and
    // tooLong themselves.
    return true;
}

std::string FolderOf(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p.back() == '\\') p.pop_back();
    // The multibyte search matters: in some double-byte code pages the second byte of a character
    // has the value of '\', and a plain strrchr would cut the path there. "D:\Pics\a.jpg" gives
    // "D:\Pics"; a path without '\' gives an empty string.
    const unsigned char* last = _mbsrchr((const unsigned char*)p.c_str(), '\\');
    if (!last) return std::string();
    return p.substr(0, (size_t)((const char*)last - p.c_str()));
}

std::string NameOf(const std::string& path) {
    const unsigned char* last = _mbsrchr((const unsigned char*)path.c_str(), '\\');
    return last ? std::string((const char*)last + 1) : path;
}

std::string NormalFolder(const char* path) {
    char full[MAX_PATH] = "";
    // Works on the text alone, so the folder need not exist: "D:\Pics\..\Raw\" becomes "D:\Raw"
    // once the trailing '\' is taken off. If the call fails or the result does not fit, the path
    // is used as given.
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) lstrcpynA(full, path, MAX_PATH);
    PathRemoveBackslashA(full);
    std::string s = full;
    if (s.size() == 2 && s[1] == ':') s.push_back('\\');
    return s;
}

bool SamePath(const std::string& a, const std::string& b) {
    // Compares text only: two spellings of one folder match only after both went through
    // NormalFolder, as the callers do with folders.
    return _mbsicmp((const unsigned char*)a.c_str(), (const unsigned char*)b.c_str()) == 0;
}

bool IsSameOrBelow(const std::string& folder, const std::string& source) {
    std::string f = NormalFolder(folder.c_str()), s = NormalFolder(source.c_str());
    if (!s.empty() && s.back() == '\\') s.pop_back();
    if (f.size() < s.size()) return false;
    if (_mbsnicmp((const unsigned char*)f.c_str(), (const unsigned char*)s.c_str(), s.size()) != 0) return false;
    // The equal start is not enough; it must end at a separator. With source "D:\Pics", folder
    // "D:\Pics\Raw" has '\' at index 7 and lies below it, while "D:\Pics2" has '2' there and does
    // not.
    return f.size() == s.size() || f[s.size()] == '\\';
}

void ShowMessage(HWND owner, const char* line1, const char* line2) {
    // The plain message layout shows one line: a second one goes below it.
    std::string text = line1 ? line1 : "";
    if (line2) text += std::string("\n") + line2;
    CWarningDlg box(owner, kStrTitle, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, text.c_str());
    box.RunModal();
}

}  // namespace fileops

using namespace fileops;

namespace {

// The path of a cell's image ("" without one).
std::string CellPath(const CThumbCell* cell) {
    char path[MAX_PATH] = "";
    // No cell, no image and a failed path query all give "", which callers take as a cell to pass
    // over.
    if (!cell || !cell->GetImage() || !CImageObject::GetFilePath(cell->GetImage(), path, sizeof path)) return "";
    return path;
}

}  // namespace

// Collects the unlocked selected cells, asks once, then packs their paths for RemoveFiles. Locked
// cells are left out without a message of their own; if all are locked, nothing is asked.
void CBrowserFrame::DeleteSelection() {
    if (!m_List || !m_List->GetCount()) return;
    int selected = m_List->LoadSelection() ? m_List->GetSelectedCount() : 0;
    if (selected <= 0) return;
    std::vector<int> unlocked;
    // The cursor starts at 1 and NextSelected moves it on; 0 ends the loop, after the index
    // returned with it has still been handled.
    for (int cursor = 1; cursor;) {
        int index = m_List->NextSelected(cursor);
        CThumbCell* cell = m_List->GetItem(index);
        if (cell && cell->GetImage() && !cell->IsLocked()) unlocked.push_back(index);
    }
    int n = (int)unlocked.size();
    if (n == 0) return;
    // Tells the dialog which case it has: 1 for a single file, 2 when the whole selection can go,
    // 0 when part of it is locked. With 5 selected and 2 locked, n is 3 and the mode is 0.
    int mode = selected == 1 ? 1 : (n == selected ? 2 : 0);
    {
        CDelFilesDlg confirm(m_hWnd, mode);
        if (confirm.RunModal() != 1) return;
    }
    PackedList list;
    for (int i = n - 1; i >= 0; --i) {
        std::string path = CellPath(m_List->GetItem(unlocked[i]));
        // A cell without a path is skipped, but a path that Add refuses ends the whole operation,
        // before any file has been touched.
        if (!list.Add(path.c_str()) && !path.empty()) {
            ShowMessage(m_hWnd, GetResString(kStrPathTooLong), path.c_str());
            return;
        }
    }
    // Only the files that really left the disk leave the list: a file the
    // shell could not delete (open elsewhere, read-only medium) stays.
    RemoveFiles(list.Data(), 1, list.Count(), 1);
    if (m_BtnDelete) KroCall(m_BtnDelete, KRO_ENABLE, 0);
    int kept = 0;
    for (const char* p = list.Data(); *p; p += strlen(p) + 1)
        if (PathExists(p)) ++kept;
    if (kept) ShowMessage(m_hWnd, GetResString(kStrNotDeleted));
}

// Takes each path of a packed list out of the thumbnail list, the previews and the image cache,
// after deleting the files first if asked. With onlyVanished set, a path still on disk keeps its
// place everywhere, so a delete that partly failed leaves the list true to the disk.
void CBrowserFrame::RemoveFiles(const char* list, int deleteFirst, int count, int onlyVanished) {
    if (!list || count <= 0) return;
    if (deleteFirst) DeleteToRecycleBin(list, count < 2);
    const char* p = list;
    // Each step passes one path and its NUL: 9 bytes for "C:\a.jpg". Both the count and the empty
    // string at the end stop the walk.
    for (int i = 0; i < count && *p; ++i, p += strlen(p) + 1) {
        if (onlyVanished && PathExists(p)) continue;
        if (m_List) {
            for (int c = 0; c < m_List->GetCellCount(); ++c) {
                std::string path = CellPath(m_List->GetCell(c));
                // Cells are found by path, not by an index noted earlier, because each RemoveItem
                // changes the positions behind it.
                if (!path.empty() && SamePath(path, p)) {
                    m_List->RemoveItem(c);
                    break;
                }
            }
        }
        // After the list: a preview of the file moves on to the item that took its place.
        if (m_Manager) {
            CPreviewManagerLock lock(m_Manager);
            m_Manager->OnFileRemoved(p);
        }
        if (m_ImageCache) m_ImageCache->RemoveUser(p, nullptr);
    }
    if (m_Manager) m_Manager->SyncListPositions();
    UpdateSelectionStatus();
    UpdateFolderStatus();
}

// Carries a new path into the cache, the list and the previews. The file must already have its new
// name on disk; nothing is renamed here. Returns the list's answer, 0 without a list.
int CBrowserFrame::OnItemRenamed(int displayIndex, const char* oldPath, const char* newPath) {
    if (!oldPath || !newPath) return 0;
    if (m_ImageCache) m_ImageCache->RenamePath(oldPath, newPath);
    int ok = m_List ? m_List->SetItemPath(displayIndex, newPath) : 0;
    if (m_Manager) {
        CPreviewManagerLock lock(m_Manager);
        m_Manager->OnFileRenamed(oldPath, newPath);
    }
    UpdateSelectionStatus();
    return ok;
}

void CBrowserFrame::RenameRightClicked() {
    if (!m_List || m_RightClickedIndex < 0) return;
    int index = m_RightClickedIndex;
    CThumbCell* cell = m_List->GetItem(index);
    std::string oldPath = CellPath(cell);
    if (oldPath.empty()) return;
    char name[MAX_PATH] = "";
    if (!cell->GetName(name, sizeof name)) lstrcpynA(name, NameOf(oldPath).c_str(), sizeof name);
    std::string newName;
    {
        CRenameFileDlg dialog(m_hWnd);
        dialog.SetCurrentName(name);
        // Leaves room for the separator, an added extension and the NUL. With a folder of 20 bytes
        // the limit is 234: 20 + 1 + 234 + 4 for ".K7R" is 259, which just fits in MAX_PATH.
        dialog.SetMaxLength(254 - (int)strlen(m_CurrentFolder));
        if (dialog.RunModal() != 1) return;
        newName = dialog.m_NewName;
    }
    char newPath[MAX_PATH];
    lstrcpynA(newPath, m_CurrentFolder, sizeof newPath);
    if (newName.empty() || newName.size() >= MAX_PATH || !PathAppendA(newPath, newName.c_str())) {
        ShowMessage(m_hWnd, GetResString(kStrRenameFailed));
        return;
    }
    // The extension follows the file's type; any other gets the type's own
    // appended, so a raw file never turns into something that looks like a JPEG.
    int type = CImageObject::GetFileType(cell->GetImage());
    const char* accepted[2];
    const char* appended;
    if (type == IMAGE_TYPE_K7R) {
        accepted[0] = "K7R"; accepted[1] = nullptr; appended = ".K7R";
    } else if (type == IMAGE_TYPE_JPEG) {
        accepted[0] = "JPG"; accepted[1] = "JPEG"; appended = ".JPG";
    } else {
        accepted[0] = "TIF"; accepted[1] = "TIFF"; appended = ".TIF";
    }
    const unsigned char* dot = _mbsrchr((const unsigned char*)newPath, '.');
    const unsigned char* slash = _mbsrchr((const unsigned char*)newPath, '\\');
    bool keep = false;
    // A dot counts only after the last '\': in "D:\Raw.2\img" it belongs to the folder, and the
    // name has no extension.
    if (dot && (!slash || dot > slash)) {
        for (const char* ext : accepted)
            if (ext && _mbsicmp(dot + 1, (const unsigned char*)ext) == 0) keep = true;
    }
    // For a K7R file, "shot.k7r" stays as typed and "shot.jpg" becomes "shot.jpg.K7R". The length
    // is tested before strcat because newPath holds MAX_PATH bytes with the NUL.
    if (!keep) {
        if (strlen(newPath) + strlen(appended) >= MAX_PATH) {
            ShowMessage(m_hWnd, GetResString(kStrRenameFailed));
            return;
        }
        strcat(newPath, appended);
    }
    // A name already used (by another file, or by this one in another case
    // that the dialog did not catch) is never overwritten: MoveFileA refuses
    // an existing target, and a change of case only is a rename of the file itself.
    if (!MoveFileA(oldPath.c_str(), newPath)) {
        ShowMessage(m_hWnd, GetResString(kStrRenameFailed));
        return;
    }
    OnItemRenamed(index, oldPath.c_str(), newPath);
}

// Drops from the list the files another program moved out of the browsed folder. Paths from other
// folders are ignored, and a file still on disk keeps its cell.
void CBrowserFrame::OnFilesMovedOut(HGLOBAL hdrop) {
    std::vector<std::string> paths;
    if (!ReadDropPaths(hdrop, &paths, nullptr) || paths.empty()) return;
    std::string current = NormalFolder(m_CurrentFolder);
    PackedList gone;
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
    // without wrapping.
    for (size_t i = paths.size(); i-- > 0;) {
        if (!SamePath(NormalFolder(FolderOf(paths[i]).c_str()), current)) continue;
        if (!g_IsNT) {
            // The other program's move may still be running.
            for (int wait = 0; wait < 11 && PathExists(paths[i].c_str()); ++wait) Sleep(200);
        }
        if (!PathExists(paths[i].c_str())) gone.Add(paths[i].c_str());
    }
    RemoveFiles(gone.Data(), 0, gone.Count(), 1);
}
