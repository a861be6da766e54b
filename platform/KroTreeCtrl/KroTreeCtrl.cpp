// The tree control's class: creation, the operations, events and start-up.
#include "TreeInternal.h"

#include <string.h>
#include <algorithm>

namespace krotree {

namespace {

HINSTANCE g_Instance = nullptr;
bool g_Init = false;

void TreeInit(KROOBJ obj);
void TreeDestroy(KROOBJ obj);
int TreeCopy(KROOBJ, KROOBJ) { return 0; }  // a tree is not copied
intptr_t TreeDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);

KroClassDescriptor g_TreeDesc = {60, 0, KRO_CLASS_UI_CONTROL, KRO_CLASS_UI_TREE, sizeof(void*),
                                 TreeInit, TreeDestroy, TreeCopy, TreeDispatch,
                                 0, nullptr, {0, 0, 0, 0}};

intptr_t Base(KROOBJ obj, int code, intptr_t a = 0, intptr_t b = 0) {
    KroDispatchFn fn = g_TreeDesc.BaseDispatch;
    return fn ? fn(obj, KRO_OP_GROUP(code), KRO_OP_INDEX(code), a, b) : 0;
}

// The engine's callback of the control: layout keeps the tree view on the
// host; everything goes on to the user's callback.
int EngineEventProc(KROOBJ sender, int event, intptr_t data, void* context) {
    TreeData* d = DataOf(sender);
    if (!d || d != context) return 0;
    if (event == KRO_EV_LAYOUT) {
        EnsureWindow(d);
        Reposition(d);
    }
    Deliver(d, event, data);
    return 0;
}

void TreeInit(KROOBJ obj) {
    TreeData** slot = (TreeData**)Kro0GetObjDataC(&g_TreeDesc, obj);
    if (!slot || *slot) return;
    TreeData* d = new TreeData();
    d->Self = obj;
    if (FAILED(SHGetDesktopFolder(&d->Desktop))) d->Desktop = nullptr;
    *slot = d;
    Base(obj, KRO_SET_EVENT_CALLBACK, (intptr_t)EngineEventProc, (intptr_t)d);
}

void TreeDestroy(KROOBJ obj) {
    TreeData** slot = (TreeData**)Kro0GetObjDataC(&g_TreeDesc, obj);
    if (!slot || !*slot) return;
    TreeData* d = *slot;
    *slot = nullptr;
    Base(obj, KRO_SET_EVENT_CALLBACK, 0, 0);
    DestroyTreeWindow(d);
    FreeAllItems(d);
    CloseWatches(d);
    if (d->Desktop) d->Desktop->Release();
    delete d;
}

intptr_t TreeDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    TreeData* d = DataOf(obj);
    int code = KRO_OP(group, op);
    if (!d) return Base(obj, code, a, b);
    switch (code) {
    case KRO_SET_EVENT_CALLBACK:
        d->UserCallback = (KroEventCallback)a;
        d->UserContext = a ? (void*)b : nullptr;
        return 1;
    case KRO_GET_HWND:
    case KRO_TREE_GET_HWND:
        return (intptr_t)d->Tv;
    case KRO_SHOW:
    case KRO_ENABLE: {
        intptr_t r = Base(obj, code, a, b);
        Reposition(d);
        return r;
    }
    case KRO_TREE_SET_STYLE:
        d->Style = (uint32_t)a;
        ApplyStyle(d);
        return 1;
    case KRO_TREE_GET_STYLE:
        return (intptr_t)d->Style;
    case KRO_TREE_OPTION_48:
        d->Icons = a ? 1 : 0;
        ApplyIcons(d);
        return 1;
    case KRO_TREE_OPTION_49:
        d->Tooltips = a ? 1 : 0;
        ApplyStyle(d);
        return 1;
    case KRO_TREE_OPTION_55:
        d->WatchOn = a ? 1 : 0;
        if (d->WatchOn) StartShellNotify(d);
        else StopShellNotify(d);
        UpdateWatches(d);
        return 1;
    case KRO_TREE_OPTION_64:
        d->WatchLimit = (int)std::max<intptr_t>(1, std::min<intptr_t>(1024, a));
        UpdateWatches(d);
        return 1;
    case KRO_TREE_INSERT_ROOT:
        if (!a || !EnsureWindow(d)) return 0;
        return (intptr_t)InsertRoot(d, (const KroTreeInsert*)a);
    case KRO_TREE_SET_ROOTS: {
        const KroTreeRoots* r = (const KroTreeRoots*)a;
        if (!r || !d->Tv) return 0;
        if (r->Expanded && ItemOf(d, (HTREEITEM)r->Expanded)) {
            Fill(d, (HTREEITEM)r->Expanded);
            SendMessageA(d->Tv, TVM_EXPAND, TVE_EXPAND, (LPARAM)r->Expanded);
        }
        if (r->Shown && ItemOf(d, (HTREEITEM)r->Shown))
            SendMessageA(d->Tv, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, (LPARAM)r->Shown);
        UpdateWatches(d);
        return 1;
    }
    case KRO_TREE_GET_ITEM_PATH: {
        char* out = (char*)b;
        if (!out) return 0;
        out[0] = 0;
        ItemData* it = ItemOf(d, (HTREEITEM)a);
        if (!it || it->Path.empty() || it->Path.size() >= MAX_PATH) return 0;
        memcpy(out, it->Path.c_str(), it->Path.size() + 1);
        return (intptr_t)it->Path.size();
    }
    case KRO_TREE_SELECT_PATH:
        if (!b) return 0;
        return (intptr_t)SelectPath(d, (HTREEITEM)a, (const char*)b);
    case KRO_TREE_ENSURE_VISIBLE:
        if (!ItemOf(d, (HTREEITEM)a)) return 0;
        EnsureVisibleKeepLeft(d, (HTREEITEM)a);
        return 1;
    case KRO_TREE_EXPAND: {
        HTREEITEM item = (HTREEITEM)a;
        if (!ItemOf(d, item) || b < 1 || b > 3) return 0;
        if (b != TVE_COLLAPSE) Fill(d, item);
        SendMessageA(d->Tv, TVM_EXPAND, (WPARAM)b, (LPARAM)item);
        UpdateWatches(d);
        return 1;
    }
    case KRO_TREE_GET_ITEM_INFO: {
        TVITEMA* tvi = (TVITEMA*)a;
        if (!tvi || !ItemOf(d, tvi->hItem)) return 0;
        if (!SendMessageA(d->Tv, TVM_GETITEMA, 0, (LPARAM)tvi)) return 0;
        if (tvi->mask & TVIF_PARAM) tvi->lParam = (LPARAM)ItemOf(d, tvi->hItem)->Pidl;
        return 1;
    }
    case KRO_TREE_HIT_TEST: {
        if (!a || !d->Tv) return 0;
        TVHITTESTINFO hit;
        memset(&hit, 0, sizeof hit);
        hit.pt = *(const POINT*)a;
        HTREEITEM item = (HTREEITEM)SendMessageA(d->Tv, TVM_HITTEST, 0, (LPARAM)&hit);
        return item && (hit.flags & TVHT_ONITEM) ? (intptr_t)item : 0;
    }
    case KRO_TREE_SELECT_ITEM:
        if (!d->Tv || (a && !ItemOf(d, (HTREEITEM)a))) return 0;
        SendMessageA(d->Tv, TVM_SELECTITEM, TVGN_CARET, a);
        return 1;
    case KRO_TREE_FIND_CHILD:
        if (!b) return 0;
        return (intptr_t)FindChildByPath(d, (HTREEITEM)a, NormalPath((const char*)b), true);
    case KRO_TREE_GET_ITEM_FLAGS:
        return (intptr_t)ItemFlags(d, (HTREEITEM)a);
    case KRO_TREE_CREATE_FOLDER:
        if (!b) return 0;
        return (intptr_t)CreateFolder(d, (HTREEITEM)a, (char*)b);
    case KRO_TREE_DELETE_FOLDER:
        return DeleteFolder(d, (HTREEITEM)a, (int)b);
    case KRO_TREE_CUT:
    case KRO_TREE_COPY:
        return PutOnClipboard(d, (HTREEITEM)a, code == KRO_TREE_CUT);
    default:
        return Base(obj, code, a, b);
    }
}

}  // namespace

TreeData* DataOf(KROOBJ obj) {
    if (!obj) return nullptr;
    TreeData** slot = (TreeData**)Kro0GetObjDataC(&g_TreeDesc, obj);
    return slot ? *slot : nullptr;
}

HINSTANCE Instance() { return g_Instance; }

bool Deliver(TreeData* d, int event, intptr_t data) {
    if (!d || !d->UserCallback) return true;
    KROOBJ self = Kro0Retain(d->Self);
    if (!self) return false;
    KroEventCallback cb = d->UserCallback;
    void* ctx = d->UserContext;
    cb(self, event, data, ctx);
    bool alive = Kro0RefCount(self) > 1 && DataOf(self) == d;
    Kro0Release(self);
    return alive;
}

std::string Lower(const std::string& s) {
    std::string r = s;
    if (!r.empty()) CharLowerBuffA(&r[0], (DWORD)r.size());
    return r;
}

std::string PathOfPidl(LPCITEMIDLIST pidl) {
    char path[MAX_PATH] = "";
    if (!pidl || !SHGetPathFromIDListA(pidl, path)) return std::string();
    return NormalPath(path);
}

std::string NormalPath(const char* path) {
    if (!path || !path[0]) return std::string();
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    std::string s = n && n < MAX_PATH ? std::string(full, n) : std::string(path);
    for (char& c : s)
        if (c == '/') c = '\\';
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    if (s.size() == 2 && s[1] == ':') s += '\\';
    return s;
}

bool IsDirectory(const std::string& path) {
    if (path.empty()) return false;
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace krotree

using namespace krotree;

extern "C" {

int KroTreeCtrlInit(void) {
    if (g_Init) return 1;
    if (!Kro0InitEngine()) return 0;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    if (!Kro0RegisterClass(&g_TreeDesc, 0)) return 0;
    g_Init = true;
    return 1;
}

void KroTreeCtrlUninit(void) {
    if (!g_Init) return;
    Kro0UnregisterClass(KRO_CLASS_UI_TREE);
    g_Init = false;
}

KROOBJ KroTreeCreate(KROOBJ host) {
    if (!g_Init || !host || !Kro0IsKindOf(host, KRO_CLASS_UI_CONTROL)) return 0;
    KROOBJ tree = Kro0CreateObj(KRO_CLASS_UI_TREE);
    TreeData* d = DataOf(tree);
    if (!d) {
        Kro0Release(tree);
        return 0;
    }
    if (!KroCall(tree, KRO_SET_PARENT, (intptr_t)host, -1)) {
        Kro0Release(tree);
        return 0;
    }
    Kro0Release(tree);  // the host keeps it
    d->Host = host;
    EnsureWindow(d);
    Reposition(d);
    return tree;
}

BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_Instance = inst;
    return TRUE;
}

}  // extern "C"
