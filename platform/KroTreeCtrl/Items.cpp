// The tree's items: the shell folders behind them, lazy filling, finding a
// path, creating and deleting folders, the clipboard.
#include "TreeInternal.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>

namespace krotree {

namespace {

const SFGAOF kAskedAttrs = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER |
                           SFGAO_STREAM | SFGAO_HIDDEN | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME |
                           SFGAO_CANDELETE | SFGAO_DROPTARGET;

std::wstring Wide(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), &w[0], n);
    return w;
}

bool IsEmptyPidl(LPCITEMIDLIST p) { return !p || p->mkid.cb == 0; }

// The folder object of an item (one reference for the caller), or null.
IShellFolder* BindFolder(TreeData* d, ItemData* it) {
    if (!d->Desktop || !it) return nullptr;
    if (IsEmptyPidl(it->Pidl)) {
        d->Desktop->AddRef();
        return d->Desktop;
    }
    IShellFolder* f = nullptr;
    if (FAILED(d->Desktop->BindToObject(it->Pidl, nullptr, IID_IShellFolder, (void**)&f))) return nullptr;
    return f;
}

std::string DisplayName(IShellFolder* parent, LPCITEMIDLIST child) {
    STRRET sr;
    memset(&sr, 0, sizeof sr);
    char name[MAX_PATH] = "";
    if (SUCCEEDED(parent->GetDisplayNameOf(child, SHGDN_INFOLDER, &sr))) StrRetToBufA(&sr, child, name, MAX_PATH);
    return name;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

bool PathStartsWith(const std::string& full, const std::string& folder) {
    if (folder.empty() || full.size() <= folder.size()) return false;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, full.c_str(), (int)folder.size(), folder.c_str(),
                       (int)folder.size()) != CSTR_EQUAL)
        return false;
    return folder.back() == '\\' || full[folder.size()] == '\\';
}

bool SamePath(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

ItemData* NewItem(TreeData* d, LPITEMIDLIST absPidl, const std::string& path, SFGAOF attrs) {
    ItemData* it = new ItemData();
    it->Pidl = absPidl;
    it->Path = path;
    it->Attrs = attrs;
    d->Items.insert(it);
    return it;
}

void DropItem(TreeData* d, ItemData* it) {
    if (!it) return;
    d->Items.erase(it);
    if (it->Pidl) CoTaskMemFree(it->Pidl);
    delete it;
}

HTREEITEM InsertItem(TreeData* d, HTREEITEM parent, HTREEITEM after, ItemData* it, const std::string& text) {
    TVINSERTSTRUCTA ins;
    memset(&ins, 0, sizeof ins);
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<char*>(text.c_str());
    ins.item.cChildren = I_CHILDRENCALLBACK;
    ins.item.iImage = I_IMAGECALLBACK;
    ins.item.iSelectedImage = I_IMAGECALLBACK;
    ins.item.lParam = (LPARAM)it;
    HTREEITEM h = (HTREEITEM)SendMessageA(d->Tv, TVM_INSERTITEMA, 0, (LPARAM)&ins);
    if (!h) {
        DropItem(d, it);
        return nullptr;
    }
    it->Item = h;
    return h;
}

std::vector<HTREEITEM> Children(TreeData* d, HTREEITEM parent) {
    std::vector<HTREEITEM> v;
    HTREEITEM c = (HTREEITEM)SendMessageA(d->Tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)parent);
    while (c) {
        v.push_back(c);
        c = (HTREEITEM)SendMessageA(d->Tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)c);
    }
    return v;
}

// The children whose sub-folders changed state are asked again when drawn.
void RefreshChildrenState(TreeData* d, HTREEITEM item) {
    TVITEMA tvi;
    memset(&tvi, 0, sizeof tvi);
    tvi.mask = TVIF_CHILDREN;
    tvi.hItem = item;
    tvi.cChildren = I_CHILDRENCALLBACK;
    SendMessageA(d->Tv, TVM_SETITEMA, 0, (LPARAM)&tvi);
    RECT r;
    memcpy(&r, &item, sizeof item);
    if (SendMessageA(d->Tv, TVM_GETITEMRECT, FALSE, (LPARAM)&r)) InvalidateRect(d->Tv, &r, TRUE);
}

bool Matches(ItemData* it, const std::string& full, LPCITEMIDLIST target) {
    if (!it) return false;
    if (!it->Path.empty()) return SamePath(it->Path, full);
    return target && !IsEmptyPidl(target) && ILIsEqual(it->Pidl, target);
}

bool Contains(ItemData* it, const std::string& full, LPCITEMIDLIST target) {
    if (!it) return false;
    if (!it->Path.empty()) return PathStartsWith(full, it->Path);
    return target && ILIsParent(it->Pidl, target, FALSE) && !ILIsEqual(it->Pidl, target);
}

struct Kid {
    LPITEMIDLIST Abs;
    std::string Name, Path;
    SFGAOF Attrs;
};

}  // namespace

ItemData* ItemOf(TreeData* d, HTREEITEM item) {
    if (!d || !d->Tv || !item) return nullptr;
    TVITEMA tvi;
    memset(&tvi, 0, sizeof tvi);
    tvi.mask = TVIF_PARAM;
    tvi.hItem = item;
    if (!SendMessageA(d->Tv, TVM_GETITEMA, 0, (LPARAM)&tvi)) return nullptr;
    ItemData* it = (ItemData*)tvi.lParam;
    return d->Items.count(it) ? it : nullptr;
}

HTREEITEM InsertRoot(TreeData* d, const KroTreeInsert* rec) {
    if (!d->Tv || !rec || rec->Parent != KRO_TREE_ROOT) return nullptr;
    LPITEMIDLIST pidl = nullptr;
    if ((rec->Mask & KRO_TREE_INSERT_PIDL) && rec->Pidl) {
        pidl = ILClone(rec->Pidl);
    } else if ((rec->Mask & KRO_TREE_INSERT_PATH) && rec->Path) {
        std::string full = NormalPath(rec->Path);
        if (!IsDirectory(full)) return nullptr;
        pidl = ILCreateFromPathA(full.c_str());
    } else {
        SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &pidl);
    }
    if (!pidl) return nullptr;
    SHFILEINFOA sfi;
    memset(&sfi, 0, sizeof sfi);
    sfi.dwAttributes = kAskedAttrs;
    SHGetFileInfoA((LPCSTR)pidl, 0, &sfi, sizeof sfi, SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED);
    SFGAOF attrs = sfi.dwAttributes | SFGAO_FOLDER;
    if (IsEmptyPidl(pidl)) attrs |= SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR;
    std::string path = PathOfPidl(pidl);
    std::string text = (rec->Mask & KRO_TREE_INSERT_TEXT) && rec->Text ? rec->Text : sfi.szDisplayName;
    if (text.empty()) text = path;
    ItemData* it = NewItem(d, pidl, path, attrs);
    HTREEITEM after = rec->InsertAfter == KRO_TREE_FIRST ? TVI_FIRST : TVI_LAST;
    return InsertItem(d, TVI_ROOT, after, it, text);
}

int HasSubfolders(TreeData* d, ItemData* it) {
    if (!it) return 0;
    if (it->HasKids >= 0) return it->HasKids;
    if (it->Filled) {
        it->HasKids = SendMessageA(d->Tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)it->Item) ? 1 : 0;
        return it->HasKids;
    }
    bool plainFolder = !it->Path.empty() && !IsEmptyPidl(it->Pidl) && (it->Attrs & SFGAO_FILESYSTEM);
    if (!plainFolder) {
        it->HasKids = (it->Attrs & SFGAO_HASSUBFOLDER) ? 1 : 0;
        return it->HasKids;
    }
    it->HasKids = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileExA(JoinPath(it->Path, "*").c_str(), FindExInfoStandard, &fd,
                                FindExSearchLimitToDirectories, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(d->Style & KRO_TREE_STYLE_HIDDEN)) continue;
        it->HasKids = 1;
        break;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return it->HasKids;
}

bool Fill(TreeData* d, HTREEITEM item) {
    ItemData* it = ItemOf(d, item);
    if (!it) return false;
    if (it->Filled) return true;
    it->Filled = true;
    std::vector<Kid> kids;
    IShellFolder* folder = BindFolder(d, it);
    if (folder) {
        IEnumIDList* en = nullptr;
        SHCONTF flags = SHCONTF_FOLDERS;
        if (d->Style & KRO_TREE_STYLE_HIDDEN) flags |= SHCONTF_INCLUDEHIDDEN;
        if (folder->EnumObjects(nullptr, flags, &en) == S_OK && en) {
            LPITEMIDLIST child = nullptr;
            ULONG fetched = 0;
            while (en->Next(1, &child, &fetched) == S_OK && child) {
                SFGAOF a = kAskedAttrs;
                LPCITEMIDLIST one = child;
                if (FAILED(folder->GetAttributesOf(1, &one, &a))) a = 0;
                bool keep = (a & SFGAO_FOLDER) && !(a & SFGAO_STREAM);
                if (keep && !(d->Style & KRO_TREE_STYLE_VIRTUAL) && !(a & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
                    keep = false;
                if (keep && (a & SFGAO_HIDDEN) && !(d->Style & KRO_TREE_STYLE_HIDDEN)) keep = false;
                if (keep) {
                    Kid k;
                    k.Abs = ILCombine(it->Pidl, child);
                    k.Name = DisplayName(folder, child);
                    k.Path = (a & SFGAO_FILESYSTEM) ? PathOfPidl(k.Abs) : std::string();
                    k.Attrs = a;
                    if (k.Abs) kids.push_back(k);
                }
                CoTaskMemFree(child);
                child = nullptr;
            }
            en->Release();
        }
        folder->Release();
    }
    // Ordinary folders list their sub-folders by name; virtual folders (the
    // desktop, the computer) keep the shell's order.
    bool byName = !it->Path.empty() && !IsEmptyPidl(it->Pidl) && (it->Attrs & SFGAO_FILESYSTEM);
    if (byName)
        std::stable_sort(kids.begin(), kids.end(), [](const Kid& a, const Kid& b) {
            return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.Name.c_str(), -1, b.Name.c_str(), -1) ==
                   CSTR_LESS_THAN;
        });
    for (const Kid& k : kids) {
        ItemData* c = NewItem(d, k.Abs, k.Path, k.Attrs);
        InsertItem(d, item, TVI_LAST, c, k.Name.empty() ? k.Path : k.Name);
    }
    it->HasKids = kids.empty() ? 0 : 1;
    RefreshChildrenState(d, item);
    return true;
}

HTREEITEM FindChildByPath(TreeData* d, HTREEITEM parent, const std::string& path, bool fill) {
    if (!ItemOf(d, parent) || path.empty()) return nullptr;
    if (fill) Fill(d, parent);
    for (HTREEITEM c : Children(d, parent)) {
        ItemData* ci = ItemOf(d, c);
        if (ci && SamePath(ci->Path, path)) return c;
    }
    return nullptr;
}

std::vector<HTREEITEM> FindItemsByPath(TreeData* d, const std::string& path) {
    std::vector<HTREEITEM> v;
    for (ItemData* it : d->Items)
        if (it->Item && SamePath(it->Path, path)) v.push_back(it->Item);
    return v;
}

HTREEITEM SelectPath(TreeData* d, HTREEITEM start, const char* path) {
    if (!d->Tv) return nullptr;
    if (!start) start = (HTREEITEM)SendMessageA(d->Tv, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    if (!ItemOf(d, start)) return nullptr;
    std::string full = NormalPath(path);
    if (full.empty()) return nullptr;
    LPITEMIDLIST target = nullptr;
    if (d->Desktop) {
        std::wstring w = Wide(full);
        ULONG eaten = 0;
        if (FAILED(d->Desktop->ParseDisplayName(nullptr, nullptr, &w[0], &eaten, &target, nullptr))) target = nullptr;
    }
    HTREEITEM cur = start, found = nullptr;
    for (int depth = 0; depth < 256 && !found; depth++) {
        ItemData* it = ItemOf(d, cur);
        if (Matches(it, full, target)) {
            found = cur;
            break;
        }
        Fill(d, cur);
        std::vector<HTREEITEM> kids = Children(d, cur);
        HTREEITEM next = nullptr;
        for (HTREEITEM c : kids)
            if (Matches(ItemOf(d, c), full, target)) {
                found = c;
                break;
            }
        if (found) break;
        for (HTREEITEM c : kids)
            if (Contains(ItemOf(d, c), full, target)) {
                next = c;
                break;
            }
        if (!next) {
            // A virtual folder whose identifier does not show it (the computer,
            // for instance): look one level into it.
            for (HTREEITEM c : kids) {
                ItemData* ci = ItemOf(d, c);
                if (!ci || !ci->Path.empty() || !(ci->Attrs & SFGAO_FILESYSANCESTOR)) continue;
                Fill(d, c);
                for (HTREEITEM g : Children(d, c)) {
                    ItemData* gi = ItemOf(d, g);
                    if (Matches(gi, full, target) || Contains(gi, full, target)) {
                        next = c;
                        break;
                    }
                }
                if (next) break;
            }
        }
        if (!next) break;
        cur = next;
    }
    if (target) CoTaskMemFree(target);
    HTREEITEM sel = found ? found : cur;
    SendMessageA(d->Tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)sel);
    EnsureVisibleKeepLeft(d, sel);
    UpdateWatches(d);
    return found;
}

// Scrolls the item into view vertically only: the tree view also scrolls
// sideways to a deep item, and a folder pane should keep its left edge (the
// drives and the top folders) in view as Explorer's does.
void EnsureVisibleKeepLeft(TreeData* d, HTREEITEM item) {
    SendMessageA(d->Tv, TVM_ENSUREVISIBLE, 0, (LPARAM)item);
    SendMessageA(d->Tv, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
}

HTREEITEM InsertChildForPath(TreeData* d, HTREEITEM parent, const std::string& path) {
    ItemData* p = ItemOf(d, parent);
    if (!p || path.empty()) return nullptr;
    if (!p->Filled) {
        p->HasKids = 1;
        RefreshChildrenState(d, parent);
        return nullptr;
    }
    if (HTREEITEM existing = FindChildByPath(d, parent, path, false)) return existing;
    IShellFolder* folder = BindFolder(d, p);
    if (!folder) return nullptr;
    const char* slash = strrchr(path.c_str(), '\\');
    std::wstring name = Wide(slash ? slash + 1 : path.c_str());
    LPITEMIDLIST child = nullptr;
    ULONG eaten = 0;
    HTREEITEM h = nullptr;
    if (!name.empty() && SUCCEEDED(folder->ParseDisplayName(nullptr, nullptr, &name[0], &eaten, &child, nullptr)) && child) {
        SFGAOF a = kAskedAttrs;
        LPCITEMIDLIST one = child;
        if (FAILED(folder->GetAttributesOf(1, &one, &a))) a = SFGAO_FOLDER | SFGAO_FILESYSTEM;
        std::string text = DisplayName(folder, child);
        LPITEMIDLIST abs = ILCombine(p->Pidl, child);
        if (abs) {
            // keep the name order of the siblings
            HTREEITEM after = TVI_FIRST;
            for (HTREEITEM c : Children(d, parent)) {
                char buf[MAX_PATH] = "";
                TVITEMA tvi;
                memset(&tvi, 0, sizeof tvi);
                tvi.mask = TVIF_TEXT;
                tvi.hItem = c;
                tvi.pszText = buf;
                tvi.cchTextMax = MAX_PATH;
                SendMessageA(d->Tv, TVM_GETITEMA, 0, (LPARAM)&tvi);
                if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, buf, -1, text.c_str(), -1) == CSTR_GREATER_THAN)
                    break;
                after = c;
            }
            ItemData* it = NewItem(d, abs, PathOfPidl(abs), a);
            if (it->Path.empty()) it->Path = NormalPath(path.c_str());
            h = InsertItem(d, parent, after, it, text.empty() ? path : text);
        }
        CoTaskMemFree(child);
    }
    folder->Release();
    p->HasKids = 1;
    RefreshChildrenState(d, parent);
    return h;
}

void RemoveChildByPath(TreeData* d, HTREEITEM parent, const std::string& path) {
    HTREEITEM c = FindChildByPath(d, parent, path, false);
    if (!c) return;
    SendMessageA(d->Tv, TVM_DELETEITEM, 0, (LPARAM)c);
    ItemData* p = ItemOf(d, parent);
    if (p) {
        p->HasKids = -1;
        RefreshChildrenState(d, parent);
    }
}

LRESULT OnTreeNotify(TreeData* d, NMHDR* nm, bool& handled) {
    handled = true;
    LRESULT result = 0;
    switch (nm->code) {
    case TVN_GETDISPINFOA: {
        NMTVDISPINFOA* di = (NMTVDISPINFOA*)nm;
        ItemData* it = (ItemData*)di->item.lParam;
        if (!d->Items.count(it)) return 0;
        if (di->item.mask & TVIF_CHILDREN) di->item.cChildren = HasSubfolders(d, it);
        if (di->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
            if (it->Image < 0) {
                SHFILEINFOA sfi;
                memset(&sfi, 0, sizeof sfi);
                if (SHGetFileInfoA((LPCSTR)it->Pidl, 0, &sfi, sizeof sfi, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
                    it->Image = sfi.iIcon;
                else
                    it->Image = 0;
                memset(&sfi, 0, sizeof sfi);
                if (SHGetFileInfoA((LPCSTR)it->Pidl, 0, &sfi, sizeof sfi,
                                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON))
                    it->OpenImage = sfi.iIcon;
                else
                    it->OpenImage = it->Image;
            }
            if (di->item.mask & TVIF_IMAGE) di->item.iImage = it->Image;
            if (di->item.mask & TVIF_SELECTEDIMAGE) di->item.iSelectedImage = it->OpenImage;
        }
        return 0;  // answered by the tree alone
    }
    case TVN_ITEMEXPANDINGA: {
        NMTREEVIEWA* tv = (NMTREEVIEWA*)nm;
        if (tv->action & TVE_EXPAND) Fill(d, tv->itemNew.hItem);
        result = FALSE;
        break;
    }
    case TVN_ITEMEXPANDEDA:
    case TVN_SELCHANGEDA:
        UpdateWatches(d);
        break;
    case TVN_DELETEITEMA: {
        NMTREEVIEWA* tv = (NMTREEVIEWA*)nm;
        ItemData* it = (ItemData*)tv->itemOld.lParam;
        if (d->CutItem == tv->itemOld.hItem) d->CutItem = nullptr;
        if (d->Items.count(it)) DropItem(d, it);
        return 0;  // items go away with their windows too: nothing to tell
    }
    default:
        break;
    }
    Deliver(d, KRO_EV_NOTIFY, (intptr_t)nm);
    return result;
}

uint32_t ItemFlags(TreeData* d, HTREEITEM item) {
    ItemData* it = ItemOf(d, item);
    if (!it) return 0;
    uint32_t f = 0;
    SFGAOF a = it->Attrs;
    if (it->Filled) f |= KRO_TREE_FLAG_FILLED;
    if (it->Cut) f |= KRO_TREE_FLAG_CUT;
    if (a & SFGAO_CANRENAME) f |= KRO_TREE_FLAG_CAN_RENAME;
    if (a & SFGAO_CANDELETE) f |= KRO_TREE_FLAG_CAN_DELETE;
    if (a & SFGAO_FOLDER) f |= KRO_TREE_FLAG_FOLDER;
    if (a & SFGAO_CANMOVE) f |= KRO_TREE_FLAG_CAN_MOVE;
    if (a & SFGAO_CANCOPY) f |= KRO_TREE_FLAG_CAN_COPY;
    if (!it->Path.empty()) f |= KRO_TREE_FLAG_FILESYSTEM;
    return f;
}

bool IsValidFolderName(const char* name) {
    if (!name || !name[0]) return false;
    size_t n = strlen(name);
    if (n >= MAX_PATH) return false;
    if (strstr(name, "..") || strcmp(name, ".") == 0) return false;
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c < 32 || strchr("\\/:*?\"<>|", c)) return false;
    }
    char last = name[n - 1];
    return last != '.' && last != ' ';
}

HTREEITEM CreateFolder(TreeData* d, HTREEITEM parent, char* name) {
    ItemData* p = ItemOf(d, parent);
    if (!p || !name || p->Path.empty() || !IsDirectory(p->Path)) return nullptr;
    if (!IsValidFolderName(name)) return nullptr;
    std::string base = name, used = name, full;
    bool made = false;
    for (int i = 1; i <= 9999 && !made; i++) {
        full = JoinPath(p->Path, used);
        if (full.size() >= MAX_PATH) return nullptr;
        if (GetFileAttributesA(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (CreateDirectoryA(full.c_str(), nullptr)) {
                made = true;
                break;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
        }
        char next[MAX_PATH];
        snprintf(next, sizeof next, "%s (%d)", base.c_str(), i);
        used = next;
    }
    if (!made) return nullptr;
    lstrcpynA(name, used.c_str(), MAX_PATH);
    SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHA | SHCNF_FLUSHNOWAIT, full.c_str(), nullptr);
    HTREEITEM item = nullptr;
    if (!p->Filled) {
        Fill(d, parent);  // reads the new folder with the others
        item = FindChildByPath(d, parent, full, false);
    } else {
        item = InsertChildForPath(d, parent, full);
    }
    UpdateWatches(d);
    return item;
}

int DeleteFolder(TreeData* d, HTREEITEM item, int noConfirm) {
    ItemData* it = ItemOf(d, item);
    if (!it || it->Path.empty() || !IsDirectory(it->Path)) return 0;
    HTREEITEM parent = (HTREEITEM)SendMessageA(d->Tv, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item);
    if (!parent) return 0;  // a top-level item stays
    std::string path = it->Path;
    std::string from = path;
    from.push_back('\0');
    SHFILEOPSTRUCTA op;
    memset(&op, 0, sizeof op);
    op.hwnd = GetAncestor(d->Tv, GA_ROOT);
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | (noConfirm ? FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI : 0);
    int r = SHFileOperationA(&op);
    if (r != 0 || op.fAnyOperationsAborted || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
    HTREEITEM again = FindChildByPath(d, parent, path, false);
    if (again) SendMessageA(d->Tv, TVM_DELETEITEM, 0, (LPARAM)again);
    if (ItemData* pi = ItemOf(d, parent)) {
        pi->HasKids = -1;
        RefreshChildrenState(d, parent);
    }
    UpdateWatches(d);
    return 1;
}

int PutOnClipboard(TreeData* d, HTREEITEM item, bool cut) {
    ItemData* it = ItemOf(d, item);
    if (!it || it->Path.empty()) return 0;
    std::wstring w = Wide(it->Path);
    SIZE_T size = sizeof(DROPFILES) + (w.size() + 2) * sizeof(wchar_t);
    HGLOBAL files = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    HGLOBAL effect = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
    if (!files || !effect) {
        if (files) GlobalFree(files);
        if (effect) GlobalFree(effect);
        return 0;
    }
    DROPFILES* df = (DROPFILES*)GlobalLock(files);
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    memcpy((char*)df + sizeof(DROPFILES), w.c_str(), w.size() * sizeof(wchar_t));
    GlobalUnlock(files);
    *(DWORD*)GlobalLock(effect) = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    GlobalUnlock(effect);
    bool ok = false;
    for (int i = 0; i < 10 && !ok; i++) {
        if (OpenClipboard(d->Tv)) {
            ok = true;
        } else {
            Sleep(20);
        }
    }
    if (!ok) {
        GlobalFree(files);
        GlobalFree(effect);
        return 0;
    }
    EmptyClipboard();
    bool set = SetClipboardData(CF_HDROP, files) != nullptr;
    if (!set) GlobalFree(files);
    UINT fmt = RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT);
    if (!SetClipboardData(fmt, effect)) GlobalFree(effect);
    CloseClipboard();
    if (!set) return 0;
    if (d->CutItem) {
        if (ItemData* old = ItemOf(d, d->CutItem)) old->Cut = false;
        TVITEMA tvi;
        memset(&tvi, 0, sizeof tvi);
        tvi.mask = TVIF_STATE;
        tvi.hItem = d->CutItem;
        tvi.stateMask = TVIS_CUT;
        SendMessageA(d->Tv, TVM_SETITEMA, 0, (LPARAM)&tvi);
        d->CutItem = nullptr;
    }
    if (cut) {
        it->Cut = true;
        d->CutItem = item;
        TVITEMA tvi;
        memset(&tvi, 0, sizeof tvi);
        tvi.mask = TVIF_STATE;
        tvi.hItem = item;
        tvi.state = TVIS_CUT;
        tvi.stateMask = TVIS_CUT;
        SendMessageA(d->Tv, TVM_SETITEMA, 0, (LPARAM)&tvi);
    }
    return 1;
}

}  // namespace krotree
