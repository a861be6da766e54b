#include "FolderTree.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "DialogUtil.h"
#include "FileUtils.h"
#include "KroTreeCtrl.h"
#include "KroUI.h"

namespace {

int TextWidth(HDC dc, const std::string& s) {
    SIZE sz = {0, 0};
    if (!s.empty()) GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
    return sz.cx;
}

// Path without its last component ("C:\a\b" -> "C:\a", "C:\a" -> "C:\").
std::string FolderOf(const char* path) {
    std::string s = path ? path : "";
    size_t slash = s.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    if (slash == 2 && s.size() > 1 && s[1] == ':') return s.substr(0, 3);
    return s.substr(0, slash);
}

bool SameFolder(const std::string& a, const char* b) {
    if (a.empty() || !b || !b[0]) return false;
    std::string x = a, y = b;
    while (x.size() > 3 && x.back() == '\\') x.pop_back();
    while (y.size() > 3 && y.back() == '\\') y.pop_back();
    return lstrcmpiA(x.c_str(), y.c_str()) == 0;
}

}  // namespace

CFolderTree::CFolderTree(HWND owner)
    : m_hOwner(owner), m_Host(0), m_Tree(0), m_RootItem(nullptr), m_CurrentItem(nullptr) {
    memset(m_CurrentPath, 0, sizeof m_CurrentPath);
}

CFolderTree::~CFolderTree() {
    if (m_Tree) {
        KroCall(m_Tree, KRO_TIMER_STOP);
        KroCall(m_Tree, KRO_SET_EVENT_CALLBACK, 0, 0);
    }
}

void CFolderTree::NotifyOwner(const char* path) {
    if (m_hOwner) SendMessageA(m_hOwner, dlgutil::kMsgBrowseFolder, (WPARAM)this, (LPARAM)path);
}

int CFolderTree::OnTreeEvent(KROOBJ, int, intptr_t, void*) { return 0; }

void CFolderTree::SetCurrentItem(HTREEITEM item) { m_CurrentItem = item; }

int CFolderTree::Attach(KROOBJ formRoot, const char* hostName, const char* initialPath, uint32_t style) {
    m_Host = dlgutil::Find(formRoot, hostName);
    if (!m_Host) return 0;
    KROOBJ tree = (KROOBJ)KroCall(m_Host, KRO_CREATE_TREE);
    if (!tree) tree = KroTreeCreate(m_Host);  // while the engine does not answer (45, 0) itself
    if (!tree) return 0;
    m_Tree = tree;
    KroCall(m_Tree, KRO_SET_EVENT_CALLBACK, (intptr_t)TreeEventProc, (intptr_t)this);
    uint32_t bits = (uint32_t)KroCall(m_Tree, KRO_TREE_GET_STYLE) | style;
    KroCall(m_Tree, KRO_TREE_SET_STYLE, (intptr_t)bits);
    KroCall(m_Tree, KRO_TREE_OPTION_48, 1);
    KroCall(m_Tree, KRO_TREE_OPTION_49, 1);
    KroCall(m_Tree, KRO_TREE_OPTION_55, 1);
    KroCall(m_Tree, KRO_TREE_OPTION_64, 254);

    KroTreeInsert rec;
    memset(&rec, 0, sizeof rec);
    rec.Parent = KRO_TREE_ROOT;
    rec.InsertAfter = KRO_TREE_LAST;
    m_RootItem = (HTREEITEM)KroCall(m_Tree, KRO_TREE_INSERT_ROOT, (intptr_t)&rec);
    KroTreeRoots roots = {(uintptr_t)m_RootItem, (uintptr_t)m_RootItem, {0, 0}};
    KroCall(m_Tree, KRO_TREE_SET_ROOTS, (intptr_t)&roots);

    char start[MAX_PATH] = "";
    GetMyPicturesFolder(start, 1);
    char full[MAX_PATH];
    if (initialPath && initialPath[0] && GetCheckedFullPath(initialPath, full) && PathFileExistsA(full))
        lstrcpynA(start, full, sizeof start);
    KroCall(m_Tree, KRO_TREE_SELECT_PATH, (intptr_t)m_RootItem, (intptr_t)start);
    lstrcpynA(m_CurrentPath, start, sizeof m_CurrentPath);
    return 1;
}

int CFolderTree::GetCurrentPath(char* out, int size) {
    if (!out || size <= 0) return 0;
    lstrcpynA(out, m_CurrentPath, size);
    return (int)strlen(out);
}

int CFolderTree::GetItemPath(HTREEITEM item, char* out) {
    if (!out) return 0;
    out[0] = 0;
    if (!m_Tree || !item) return 0;
    return (int)KroCall(m_Tree, KRO_TREE_GET_ITEM_PATH, (intptr_t)item, (intptr_t)out);
}

int CFolderTree::HasAttribute(uint32_t mask, HTREEITEM item) {
    if (!item) item = m_CurrentItem;
    if (!item || !m_Tree) return 0;
    if (item == m_RootItem) return (mask == SFGAO_DROPTARGET || mask == SFGAO_FOLDER) ? 1 : 0;
    char path[MAX_PATH];
    if (!GetItemPath(item, path) || !path[0]) return 0;
    SHFILEINFOA sfi;
    memset(&sfi, 0, sizeof sfi);
    if (!SHGetFileInfoA(path, 0, &sfi, sizeof sfi, SHGFI_ATTRIBUTES)) sfi.dwAttributes = 0;
    int result = (mask & sfi.dwAttributes) != 0;
    char documents[MAX_PATH] = "";
    if (SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE) && documents[0]) {
        char prettyPath[MAX_PATH], prettyDocs[MAX_PATH];
        lstrcpynA(prettyPath, path, sizeof prettyPath);
        lstrcpynA(prettyDocs, documents, sizeof prettyDocs);
        PathMakePrettyA(prettyPath);
        PathMakePrettyA(prettyDocs);
        if (lstrcmpiA(prettyPath, prettyDocs) == 0) {
            // The shell answers for the Documents folder's shortcut, not the folder: the
            // tree knows the folder itself.
            uint32_t flags = (uint32_t)KroCall(m_Tree, KRO_TREE_GET_ITEM_FLAGS, (intptr_t)item);
            switch (mask) {
            case SFGAO_CANCOPY: result = (flags & KRO_TREE_FLAG_CAN_COPY) != 0; break;
            case SFGAO_CANMOVE: result = (flags & KRO_TREE_FLAG_CAN_MOVE) != 0; break;
            case SFGAO_CANRENAME: result = (flags & KRO_TREE_FLAG_CAN_RENAME) != 0; break;
            case SFGAO_CANDELETE: result = (flags & KRO_TREE_FLAG_CAN_DELETE) != 0; break;
            case SFGAO_FOLDER: result = (flags & KRO_TREE_FLAG_FOLDER) != 0; break;
            default: break;
            }
        }
    }
    return result;
}

HTREEITEM CFolderTree::CreateSubfolder(HTREEITEM item, const char* name) {
    if (!m_Tree || !item || !name) return nullptr;
    char used[MAX_PATH];
    lstrcpynA(used, name, sizeof used);
    if (!KroCall(m_Tree, KRO_TREE_CREATE_FOLDER, (intptr_t)item, (intptr_t)used)) return nullptr;
    char path[MAX_PATH];
    if (!GetItemPath(item, path) || !PathAppendA(path, used)) return nullptr;
    HTREEITEM child = (HTREEITEM)KroCall(m_Tree, KRO_TREE_FIND_CHILD, (intptr_t)item, (intptr_t)path);
    if (!child) return nullptr;
    KroCall(m_Tree, KRO_TREE_EXPAND, (intptr_t)item, TVE_EXPAND);
    KroCall(m_Tree, KRO_TREE_SELECT_ITEM, (intptr_t)child);
    KroCall(m_Tree, KRO_TREE_ENSURE_VISIBLE, (intptr_t)child);
    return child;
}

HWND CFolderTree::TreeGrandParent() {
    HWND tv = m_Tree ? (HWND)KroCall(m_Tree, KRO_TREE_GET_HWND) : nullptr;
    HWND parent = tv ? GetParent(tv) : nullptr;
    return parent ? GetParent(parent) : nullptr;
}

int CFolderTree::TreeEventProc(KROOBJ sender, int event, intptr_t data, void* context) {
    CFolderTree* self = (CFolderTree*)context;
    if (!self) return 0;
    if (event == KRO_EV_NOTIFY && data) {
        const NMHDR* nm = (const NMHDR*)data;
        if ((int)nm->code == (int)TVN_SELCHANGEDA) {
            const NMTREEVIEWA* tv = (const NMTREEVIEWA*)data;
            self->SetCurrentItem(tv->itemNew.hItem);
            KroCall(self->m_Tree, KRO_TIMER_START, 1);
        }
    } else if (event == KRO_EV_TIMER) {
        KroCall(self->m_Tree, KRO_TIMER_STOP);
        if (self->m_CurrentItem) {
            char path[MAX_PATH];
            self->GetItemPath(self->m_CurrentItem, path);
            lstrcpynA(self->m_CurrentPath, path, sizeof self->m_CurrentPath);
            self->NotifyOwner(self->m_CurrentPath);
            if (HWND gp = self->TreeGrandParent())
                SendMessageA(gp, dlgutil::kMsgFolderChanged, 0, (LPARAM)self->m_CurrentPath);
        }
    } else if (event == KRO_EV_TREE_SHELL_CHANGE && data) {
        const KroTreeChange* ch = (const KroTreeChange*)data;
        if (ch->Kind == SHCNE_RENAMEITEM || ch->Kind == SHCNE_CREATE || ch->Kind == SHCNE_DELETE) {
            for (LPCITEMIDLIST pidl : ch->Pidls) {
                char path[MAX_PATH];
                if (!pidl || !SHGetPathFromIDListA(pidl, path)) continue;
                if (SameFolder(FolderOf(path), self->m_CurrentPath))
                    if (HWND gp = self->TreeGrandParent()) PostMessageA(gp, dlgutil::kMsgReloadFolder, 0, 0);
            }
        }
    }
    return self->OnTreeEvent(sender, event, data, context);
}

// ---- shortened paths ----

void CompactPathText(const char* path, int width, HFONT font, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!path) return;
    HDC dc = GetDC(nullptr);
    HFONT own = nullptr;
    if (!font) {
        own = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
        font = own;
    }
    HGDIOBJ old = SelectObject(dc, font);
    std::string text = path;
    if (TextWidth(dc, text) > width) {
        size_t first = text.find('\\'), last = text.rfind('\\');
        if (first != std::string::npos) {
            std::string s = text.substr(0, first + 1);
            if (last != first) s += "...\\";
            s += text.substr(last + 1);
            int limit = width - TextWidth(dc, "...");
            if (TextWidth(dc, s) > limit) {
                while (!s.empty() && TextWidth(dc, s) >= limit) s.pop_back();
                s += "...";
            }
            text = s;
        }
    }
    SelectObject(dc, old);
    if (own) DeleteObject(own);
    ReleaseDC(nullptr, dc);
    lstrcpynA(out, text.c_str(), size);
}

void CompactPathToControl(KROOBJ control, const char* path) {
    if (!control) return;
    KroSize pref = {0, 0};
    KroCall(control, KRO_GET_PREFERRED_SIZE, (intptr_t)&pref);
    KroFontInfo f;
    memset(&f, 0, sizeof f);
    HFONT font;
    if (KroCall(control, KRO_GET_FONT, (intptr_t)&f) && f.Height > 0)
        font = CreateFontA(-f.Height, 0, 0, 0, f.Bold ? 700 : 400, 0, 0, 0, (BYTE)f.CharSet, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                           f.FaceName[0] ? f.FaceName : "Tahoma");
    else
        font = CreateFontA(-11, 0, 0, 0, 400, 0, 0, 0, 1, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, "Tahoma");
    char text[MAX_PATH * 2];
    CompactPathText(path ? path : "", pref.Width, font, text, sizeof text);
    KroCall(control, KRO_SET_TEXT, (intptr_t)text);
    if (font) DeleteObject(font);
}
