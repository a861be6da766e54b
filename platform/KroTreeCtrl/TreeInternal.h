// Internal declarations of the folder tree control.
#pragma once
#include <stdint.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <set>
#include <string>
#include <vector>
#include <map>

#include "KroTreeCtrl.h"

namespace krotree {

// What the tree keeps for each of its items (the item's lParam).
struct ItemData {
    LPITEMIDLIST Pidl = nullptr;  // absolute, owned
    std::string  Path;            // file-system path ("" for a virtual folder)
    SFGAOF       Attrs = 0;       // the shell's attributes of the item in its parent
    bool         Filled = false;  // sub-folders read
    int          HasKids = -1;    // -1 not asked yet, 0 none, 1 some
    bool         Cut = false;
    int          Image = -1, OpenImage = -1;  // system image list indexes, -1 not asked yet
    HTREEITEM    Item = nullptr;
};

struct Lister;

// One watched folder.
struct Watch {
    HANDLE      Change = INVALID_HANDLE_VALUE;
    unsigned    Id = 0;                   // of this watch alone: a listing made for another is not ours
    std::string Path;
    bool        Files = false;            // the selected folder: files are compared too
    std::map<std::string, std::string> DirNames;   // lower case -> as found
    std::map<std::string, std::string> FileNames;  // lower case -> as found
};

struct TreeData {
    KROOBJ           Self = 0;
    KROOBJ           Host = 0;               // borrowed: the host holds us
    HWND             Tv = nullptr;           // the tree view
    HWND             SurfaceWnd = nullptr;   // its parent, subclassed while the tree view lives
    HFONT            Font = nullptr;
    KroEventCallback UserCallback = nullptr;
    void*            UserContext = nullptr;
    uint32_t         Style = 0;
    int              Icons = 0, Tooltips = 0, WatchOn = 0, WatchLimit = 64;
    std::set<ItemData*> Items;               // every item's data, owned
    IShellFolder*    Desktop = nullptr;
    ULONG            ShellNotify = 0;
    std::vector<Watch*> Watches;
    unsigned         NextWatchId = 1;
    // The worker that reads the watched folders (Watch.cpp), made on first use.
    Lister*          Listing = nullptr;
    HTREEITEM        CutItem = nullptr;
    // Recently reported changes, so that one seen by both the shell and the
    // folder watch is reported once.
    struct Recent { int Kind; std::string Path; DWORD Tick; int Source; };
    std::vector<Recent> RecentChanges;
};

TreeData* DataOf(KROOBJ obj);

// Tree view window (TreeView.cpp)
bool EnsureWindow(TreeData* d);
void Reposition(TreeData* d);
void DestroyTreeWindow(TreeData* d);
void ApplyStyle(TreeData* d);
void ApplyIcons(TreeData* d);
void FreeAllItems(TreeData* d);

// Items (Items.cpp)
ItemData* ItemOf(TreeData* d, HTREEITEM item);
HTREEITEM InsertRoot(TreeData* d, const KroTreeInsert* rec);
bool Fill(TreeData* d, HTREEITEM item);
HTREEITEM FindChildByPath(TreeData* d, HTREEITEM parent, const std::string& path, bool fill);
// Scrolls item into view vertically, keeping the left edge of the tree in view.
void EnsureVisibleKeepLeft(TreeData* d, HTREEITEM item);
HTREEITEM SelectPath(TreeData* d, HTREEITEM start, const char* path);
HTREEITEM InsertChildForPath(TreeData* d, HTREEITEM parent, const std::string& path);
void RemoveChildByPath(TreeData* d, HTREEITEM parent, const std::string& path);
int  HasSubfolders(TreeData* d, ItemData* it);
LRESULT OnTreeNotify(TreeData* d, NMHDR* nm, bool& handled);
uint32_t ItemFlags(TreeData* d, HTREEITEM item);
HTREEITEM CreateFolder(TreeData* d, HTREEITEM parent, char* name);
int  DeleteFolder(TreeData* d, HTREEITEM item, int noConfirm);
int  PutOnClipboard(TreeData* d, HTREEITEM item, bool cut);
std::vector<HTREEITEM> FindItemsByPath(TreeData* d, const std::string& path);
bool IsValidFolderName(const char* name);

// Change watching (Watch.cpp)
void UpdateWatches(TreeData* d);
void CloseWatches(TreeData* d);
void PollWatches(TreeData* d);
void OnShellNotify(TreeData* d, WPARAM wp, LPARAM lp);
// The worker's listings are ready (kListedMsg): they go into the watches.
void TakeListings(TreeData* d);
void StartShellNotify(TreeData* d);
void StopShellNotify(TreeData* d);

// Events to the user's callback. False when the tree went away during the call.
bool Deliver(TreeData* d, int event, intptr_t data);

// Helpers
std::string Lower(const std::string& s);
std::string PathOfPidl(LPCITEMIDLIST pidl);
std::string NormalPath(const char* path);   // full path, no trailing backslash but for a root
bool IsDirectory(const std::string& path);
HINSTANCE Instance();

const UINT kShellNotifyMsg = WM_APP + 0x5A1;
const UINT kListedMsg = WM_APP + 0x5A2;
const UINT_PTR kPollTimer = 0x4B54;
const UINT kPollPeriod = 200;

}  // namespace krotree
