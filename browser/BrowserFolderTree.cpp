/*
 * Adds a right-click menu to the browser window's folder tree, for creating, cutting, copying,
 * pasting into and deleting folders. A right click reaches OnTreeEvent, ShowContextMenu finds the
 * item under the mouse and enables entries through CommandEnabled, and RunCommand carries out the
 * choice. Cut, copy and delete go to the tree control, while pasting goes to the frame, which also
 * receives the paths to browse through NotifyOwner. The frame pointer may be null, and both uses
 * test for that.
 */
#include "BrowserFolderTree.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "BrowserFrame.h"
#include "FileUtils.h"
#include "KroTreeCtrl.h"
#include "KroUI.h"
#include "ModalHook.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "WarningDlg.h"

namespace {

// Bounds the search in ChooseNewFolderName, so a parent full of taken names cannot keep it looping
// forever.
const int kMaxNameAttempts = 90000;
const int kStringNewFolderBase = 30;
const int kStringDeleteFolderTitle = 941;
const int kStringDeleteFolderQuestion = 940;

// Keeps the program's other windows disabled while the shell may ask.
class DialogHookGuard {
public:
    DialogHookGuard() { InstallDialogModalHook(); }
    ~DialogHookGuard() { RemoveDialogModalHook(); }
    // A copy would remove the hook a second time.
    DialogHookGuard(const DialogHookGuard&) = delete;
    DialogHookGuard& operator=(const DialogHookGuard&) = delete;
};

class MenuGuard {
public:
    // Takes over the menu, null included. DestroyMenu frees submenus too, so a popup taken from
    // the menu is valid only while the guard lives.
    explicit MenuGuard(HMENU menu) : m_Menu(menu) {}
    ~MenuGuard() {
        if (m_Menu) DestroyMenu(m_Menu);
    }
    MenuGuard(const MenuGuard&) = delete;
    MenuGuard& operator=(const MenuGuard&) = delete;

private:
    HMENU m_Menu;
};

// The length limit keeps this to roots such as "D:\"; PathIsRootA alone would also accept a share
// root like "\\server\share".
bool IsDriveRoot(const char* path) { return path && lstrlenA(path) <= 3 && PathIsRootA(path); }

// Brings a path into one form for comparing; out must hold MAX_PATH bytes.
void Pretty(const char* in, char* out) {
    lstrcpynA(out, in, MAX_PATH);
    PathRemoveBackslashA(out);
    PathMakePrettyA(out);
}

}  // namespace

CBrowserFolderTree::CBrowserFolderTree(HWND ownerWindow, CBrowserFrame* frame)
    : CFolderTree(ownerWindow), m_RightClickedItem(nullptr), m_Frame(frame) {}

CBrowserFolderTree::~CBrowserFolderTree() {}

void CBrowserFolderTree::NotifyOwner(const char* path) {
    if (m_Frame) m_Frame->BrowseFolder(path, 1);
}

int CBrowserFolderTree::OnTreeEvent(KROOBJ, int event, intptr_t data, void*) {
    // data is read as an NMHDR only for a notify event with a non-zero value, so the order of the
    // tests matters.
    if (event == KRO_EV_NOTIFY && data && ((const NMHDR*)data)->code == (UINT)NM_RCLICK) ShowContextMenu();
    return 0;
}

void CBrowserFolderTree::ShowContextMenu() {
    if (!m_Tree) return;
    POINT screen;
    GetCursorPos(&screen);
    HWND treeWindow = (HWND)KroCall(m_Tree, KRO_TREE_GET_HWND);
    if (!treeWindow) return;
    POINT client = screen;
    // The hit test needs client coordinates, the popup menu screen ones, so both points are kept.
    ScreenToClient(treeWindow, &client);
    m_RightClickedItem = (HTREEITEM)KroCall(m_Tree, KRO_TREE_HIT_TEST, (intptr_t)&client);
    if (!m_RightClickedItem) return;
    HMENU menu = g_ResourceModule.LoadMenu(IDM_TREE_CONTEXT);
    MenuGuard guard(menu);
    HMENU popup = menu ? GetSubMenu(menu, 0) : nullptr;
    if (!popup) return;
    const int ids[] = {ID_TREE_NEW_FOLDER, ID_TREE_CUT, ID_TREE_COPY, ID_TREE_PASTE, ID_TREE_DELETE};
    for (int id : ids)
        EnableMenuItem(popup, id, MF_BYCOMMAND | (CommandEnabled(id, m_RightClickedItem) ? MF_ENABLED : 3));
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a WM_COMMAND; 0 means
    // the menu was dismissed.
    int chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, treeWindow, nullptr);
    if (chosen) RunCommand(chosen, m_RightClickedItem);
}

int CBrowserFolderTree::CommandEnabled(int id, HTREEITEM item) {
    if (!item || !m_Tree) return 0;
    // New folder, copy and paste need a path, so an item that yields none has them disabled. Cut
    // and delete rest on the shell's attributes for the item alone.
    char path[MAX_PATH] = "";
    GetItemPath(item, path);
    switch (id) {
    case ID_TREE_NEW_FOLDER:
        return path[0] && IsBrowsableFolder(path);
    case ID_TREE_CUT:
        return HasAttribute(SFGAO_CANMOVE, item);
    case ID_TREE_COPY: {
        if (!path[0] || IsDriveRoot(path)) return 0;
        return HasAttribute(SFGAO_CANCOPY, item);
    }
    case ID_TREE_PASTE:
        // The clipboard is looked at last, only once the folder itself can take files.
        return path[0] && IsBrowsableFolder(path) && CBrowserFrame::ClipboardFileCount() > 0;
    case ID_TREE_DELETE:
        return HasAttribute(SFGAO_CANDELETE, item);
    default:
        return 0;
    }
}

int CBrowserFolderTree::RunCommand(int id, HTREEITEM item) {
    // Asked again although the menu already did: the clipboard or the folder may have changed
    // while the menu was open.
    if (!item || !m_Tree || !CommandEnabled(id, item)) return 0;
    switch (id) {
    case ID_TREE_NEW_FOLDER:
        return NewFolder(item) ? 1 : 0;
    case ID_TREE_CUT:
        return (int)KroCall(m_Tree, KRO_TREE_CUT, (intptr_t)item);
    case ID_TREE_COPY:
        return (int)KroCall(m_Tree, KRO_TREE_COPY, (intptr_t)item);
    case ID_TREE_PASTE: {
        char path[MAX_PATH] = "";
        KroCall(m_Tree, KRO_TREE_GET_ITEM_PATH, (intptr_t)item, (intptr_t)path);
        if (!path[0] || !m_Frame) return 0;
        // Whether this copies or moves is decided by what the clipboard says; the result is 1 only
        // when at least one file arrived.
        return m_Frame->PasteFiles(path);
    }
    case ID_TREE_DELETE:
        return DeleteFolder(item);
    default:
        return 0;
    }
}

void CBrowserFolderTree::ChooseNewFolderName(const char* parent, const char* base, char* out) {
    lstrcpynA(out, base, MAX_PATH);
    char candidate[MAX_PATH];
    // A file of the name blocks a folder as much as a folder does.
    for (int i = 0; i < kMaxNameAttempts; ++i) {
        // Also stops when the combined path does not fit, since a numbered name would only be
        // longer. The first pass tests the base name itself; if "New" is taken, the next names
        // tried are "New (0)" and "New (1)".
        if (!PathCombineA(candidate, parent, out) || !PathExists(candidate)) return;
        char numbered[MAX_PATH];
        snprintf(numbered, sizeof numbered, "%s (%d)", base, i);
        lstrcpynA(out, numbered, MAX_PATH);
    }
}

HTREEITEM CBrowserFolderTree::NewFolder(HTREEITEM item) {
    TVITEMA info;
    memset(&info, 0, sizeof info);
    info.mask = TVIF_PARAM;
    info.hItem = item;
    // An item without attached data cannot be a parent here, so nothing is created.
    if (!KroCall(m_Tree, KRO_TREE_GET_ITEM_INFO, (intptr_t)&info) || !info.lParam) return nullptr;
    char base[MAX_PATH];
    lstrcpynA(base, GetResString(kStringNewFolderBase), MAX_PATH);
    if (!base[0]) return nullptr;
    char parent[MAX_PATH] = "";
    if (!GetItemPath(item, parent)) return nullptr;
    char name[MAX_PATH];
    ChooseNewFolderName(parent, base, name);
    return CreateSubfolder(item, name);
}

int CBrowserFolderTree::DeleteFolder(HTREEITEM item) {
    char path[MAX_PATH] = "";
    if (!GetItemPath(item, path) || !path[0]) return 0;
    {
        char question[1024];
        // The resource text serves as the format and receives only the folder's last name, not its
        // full path.
        snprintf(question, sizeof question, GetResString(kStringDeleteFolderQuestion), PathFindFileNameA(path));
        CWarningDlg ask(m_hOwner, kStringDeleteFolderTitle, WARNING_LAYOUT_QUESTION);
        ask.SetMessage(1, question);
        if (ask.RunModal() != WARNING_YES) return 0;
    }
    DialogHookGuard hook;
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    char a[MAX_PATH], b[MAX_PATH];
    // Both paths get the same form first, so a trailing '\' on one side does not hide a match.
    Pretty(path, a);
    Pretty(current, b);
    bool moved = false;
    if (lstrcmpiA(a, b) == 0) {
        // A folder that is the current directory cannot go.
        char system[MAX_PATH];
        // moved is set only if the change succeeded, so the step back below runs only when there
        // is something to undo.
        if (GetSystemDirectoryA(system, MAX_PATH)) moved = SetCurrentDirectoryA(system) != 0;
    }
    // The question was asked above: the shell does not ask again; the
    // folder goes to the recycle bin.
    int ok = (int)KroCall(m_Tree, KRO_TREE_DELETE_FOLDER, (intptr_t)item, 1);
    // After a failed delete the folder is still there and becomes the current directory again.
    // After a successful one the process stays in the system directory, as the old one is gone.
    if (!ok && moved) SetCurrentDirectoryA(current);
    return ok;
}
