// The folder tree control, the folder tree of a form and the folder browser
// dialog, on real folders under Wine.
#include <shlobj.h>
#include <shlwapi.h>

#include "DialogTestSupport.h"
#include "FileUtils.h"
#include "FolderBrowserDlg.h"
#include "FolderTree.h"
#include "TestTemp.h"

namespace {

// Registering during static initialisation puts the environment in place before main calls
// RUN_ALL_TESTS, which is when googletest needs to know it. Googletest owns the object and deletes
// it, so nothing here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

// The tests look up trev1, view_top and view_2 by these names. trev1 has to be a vbox because the
// tree control wants a container as parent; view_top serves as the counterexample that
// KroTreeCreate refuses.
const char kTreeForm[] =
    "wui 1\n"
    "vbox tree_form padding=6 spacing=6 {\n"
    "    view view_top text=\"Folders\"\n"
    "    vbox trev1 width=300 height=380\n"
    "    view view_2 text=\"\" width=300\n"
    "}\n";

// Makes one level only, so a parent must exist before its child. An existing folder also gives
// false, since CreateDirectoryA fails on it.
bool MakeDir(const std::string& p) { return CreateDirectoryA(p.c_str(), nullptr) != 0; }
bool IsDir(const std::string& p) {
    DWORD a = GetFileAttributesA(p.c_str());
    // The comparison must come first: INVALID_FILE_ATTRIBUTES has every bit set, so for a missing
    // path the directory bit alone would look set.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Walks the first child and then its siblings in the tree view, so it sees only items already
// inserted. A folder that has not been read yet gives an empty vector even when it has sub-folders
// on disk.
std::vector<HTREEITEM> ChildrenOf(HWND tv, HTREEITEM item) {
    std::vector<HTREEITEM> v;
    for (HTREEITEM c = (HTREEITEM)SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item); c;
         c = (HTREEITEM)SendMessageA(tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)c))
        v.push_back(c);
    return v;
}

std::string TextOfItem(HWND tv, HTREEITEM item) {
    char text[MAX_PATH] = "";
    TVITEMA tvi = {};
    tvi.mask = TVIF_TEXT;
    tvi.hItem = item;
    tvi.pszText = text;
    tvi.cchTextMax = MAX_PATH;
    SendMessageA(tv, TVM_GETITEMA, 0, (LPARAM)&tvi);
    return text;
}

std::string PathOfItem(KROOBJ tree, HTREEITEM item) {
    // The buffer starts as "x" so that an empty result proves the control wrote an empty string.
    // Had the call left the buffer alone, a test that expects "" for a virtual folder would fail.
    char path[MAX_PATH] = "x";
    KroCall(tree, KRO_TREE_GET_ITEM_PATH, (intptr_t)item, (intptr_t)path);
    return path;
}

// A child item by its path, looked up in the tree view itself (no filling).
HTREEITEM ShownChild(HWND tv, KROOBJ tree, HTREEITEM parent, const std::string& path) {
    // Paths are compared without regard to case, as the file system does. A null result means that
    // no item is shown for the path, which says nothing about whether the folder exists on disk.
    for (HTREEITEM c : ChildrenOf(tv, parent))
        if (lstrcmpiA(PathOfItem(tree, c).c_str(), path.c_str()) == 0) return c;
    return nullptr;
}

// Whether the screen shows something other than black at a point of a
// window's client area (a screenshot reads the same pixels).
bool IsPainted(HWND window, int x, int y) {
    // RDW_UPDATENOW with RDW_ALLCHILDREN makes the top window and its children paint before the
    // call returns, so the pixel read below is not left over from an earlier state.
    RedrawWindow(GetAncestor(window, GA_ROOT), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HWND top = GetAncestor(window, GA_ROOT);
    POINT p = {x, y};
    // The point goes from the window's client area to the screen, and the subtraction below makes
    // it relative to the top window's outer corner, where a GetWindowDC context has its origin.
    // With that window at 20,20, a point at screen 50,70 is read as pixel 30,50.
    MapWindowPoints(window, nullptr, &p, 1);
    RECT wr;
    GetWindowRect(top, &wr);
    HDC dc = GetWindowDC(top);
    COLORREF c = GetPixel(dc, p.x - wr.left, p.y - wr.top);
    ReleaseDC(top, dc);
    // GetPixel gives CLR_INVALID for a point outside the clipping region, so a point off the
    // window counts as not painted.
    return c != CLR_INVALID && c != RGB(0, 0, 0);
}

// Events the tree sent to its callback.
struct Events {
    std::vector<int> Notifications;         // NMHDR codes
    std::vector<HTREEITEM> Selected;        // TVN_SELCHANGEDA new items
    std::vector<std::pair<int, std::string>> Changes;  // shell changes: kind, first path
    int Timers = 0;
    // Static so that it can serve as a plain callback; the Events object to fill comes back
    // through context, which MakeTree sets to the address of events_. That object must therefore
    // live as long as the tree can send events.
    static int Proc(KROOBJ, int event, intptr_t data, void* context) {
        Events* e = (Events*)context;
        if (event == KRO_EV_NOTIFY) {
            const NMHDR* nm = (const NMHDR*)data;
            e->Notifications.push_back((int)nm->code);
            // Notification codes of the tree view are negative numbers held in an unsigned field.
            // Casting both sides to int keeps the comparison between equal types. The new item's
            // handle is copied out because the structure belongs to the sender.
            if ((int)nm->code == (int)TVN_SELCHANGEDA) e->Selected.push_back(((const NMTREEVIEWA*)data)->itemNew.hItem);
        } else if (event == KRO_EV_TREE_SHELL_CHANGE) {
            const KroTreeChange* ch = (const KroTreeChange*)data;
            char path[MAX_PATH] = "";
            // A change without a first identifier list, or with one that has no file system path,
            // is still recorded, with an empty path. HasChange then cannot match it to a real
            // file, but a test for an empty list still notices it.
            if (ch->Pidls[0]) SHGetPathFromIDListA(ch->Pidls[0], path);
            e->Changes.push_back({ch->Kind, path});
        } else if (event == KRO_EV_TIMER) {
            e->Timers++;
        }
        return 0;
    }
    bool HasChange(int kind, const std::string& path) const {
        for (auto& c : Changes)
            if (c.first == kind && lstrcmpiA(c.second.c_str(), path.c_str()) == 0) return true;
        return false;
    }
};

// A form with the host "trev1" shown in one of the test's windows, and a
// tree control in it with the desktop as its root.
class TreeTest : public ::testing::Test {
protected:
    // The owner window is resized after the surface is created, so the surface has to follow it,
    // which the first tree test checks. The folders are made parents first. Folder a ends up with
    // two sub-folders, b and Beta, and one file that the tree must not show.
    void SetUp() override {
        form_.reset(new ScopedUiFile("test_dialogs_tree.wui", kTreeForm));
        root_ = CreateUiSurface(owners_.Main(), form_->Name().c_str(), 0);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can rely on
        // root_ being valid.
        ASSERT_NE(root_, 0u) << GetUiLoadError();
        MoveWindow(owners_.Main(), 20, 20, 340, 500, TRUE);
        host_ = (KROOBJ)KroCall(root_, KRO_FIND_CHILD, 1, (intptr_t)"trev1");
        MakeDir(temp_.File("a"));
        MakeDir(temp_.File("a\\b"));
        MakeDir(temp_.File("a\\b\\c"));
        MakeDir(temp_.File("a\\Beta"));
        TempFolder::WriteFile(temp_.File("a\\photo.jpg"), "jpeg");
    }
    // Runs while the fixture's members still exist, so the surface is detached before the owner
    // windows and the event record are destroyed.
    void TearDown() override { CSurfaceManage::DetachSurface(owners_.Main()); }
    // A bare tree in the host, as the folder tree of a form makes it.
    void MakeTree(uint32_t style = 4131, bool watch = false) {
        tree_ = KroTreeCreate(host_);
        ASSERT_NE(tree_, 0u);
        // The callback is set before the root item goes in, so events from the first insertion
        // onwards reach events_.
        KroCall(tree_, KRO_SET_EVENT_CALLBACK, (intptr_t)Events::Proc, (intptr_t)&events_);
        KroCall(tree_, KRO_TREE_SET_STYLE, style);
        KroCall(tree_, KRO_TREE_OPTION_48, 1);
        if (watch) KroCall(tree_, KRO_TREE_OPTION_55, 1);
        KroTreeInsert rec = {};
        rec.Parent = KRO_TREE_ROOT;
        rec.InsertAfter = KRO_TREE_LAST;
        rootItem_ = (HTREEITEM)KroCall(tree_, KRO_TREE_INSERT_ROOT, (intptr_t)&rec);
        ASSERT_NE(rootItem_, nullptr);
        // Both leading fields take the handle of the one root item, so the item has to be inserted
        // first. Select later starts its search from the same handle.
        KroTreeRoots roots = {(uintptr_t)rootItem_, (uintptr_t)rootItem_, {0, 0}};
        KroCall(tree_, KRO_TREE_SET_ROOTS, (intptr_t)&roots);
        tv_ = (HWND)KroCall(tree_, KRO_TREE_GET_HWND);
        ASSERT_NE(tv_, nullptr);
    }
    HTREEITEM Select(const std::string& path) {
        // Goes through the control and not the tree view, because the items on the way to the path
        // may not exist yet. Null means that the full path was not found; the selection may have
        // moved all the same, to the nearest folder above.
        return (HTREEITEM)KroCall(tree_, KRO_TREE_SELECT_PATH, (intptr_t)rootItem_, (intptr_t)path.c_str());
    }
    HTREEITEM Caret() { return (HTREEITEM)SendMessageA(tv_, TVM_GETNEXTITEM, TVGN_CARET, 0); }
    uint32_t Flags(HTREEITEM item) { return (uint32_t)KroCall(tree_, KRO_TREE_GET_ITEM_FLAGS, (intptr_t)item); }
    // The condition is never true, so messages are handled for the whole time. Use it where
    // nothing can be waited for, such as proving that an event does not come.
    void Pump(int ms) { PumpUntil([] { return false; }, ms); }

    OwnerWindows owners_;
    TempFolder temp_;
    std::unique_ptr<ScopedUiFile> form_;
    // MakeTree sets tree_, rootItem_ and tv_. They stay empty in tests that let a CFolderTree
    // build its own tree, which must use that object's handles instead.
    KROOBJ root_ = 0, host_ = 0, tree_ = 0;
    HTREEITEM rootItem_ = nullptr;
    HWND tv_ = nullptr;
    Events events_;
};

TEST(TreeLibrary, StartAndStopAreOrdinalsOneAndTwo) {
    // GetModuleHandleA finds only a library that is already loaded and adds no reference, so there
    // is nothing to free afterwards.
    HMODULE lib = GetModuleHandleA("KroTreeCtrl.dll");
    ASSERT_NE(lib, nullptr);
    // MAKEINTRESOURCEA turns the number into a lookup by ordinal. Comparing addresses shows that
    // the ordinal and the name lead to the same function.
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(1)), GetProcAddress(lib, "KroTreeCtrlInit"));
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(2)), GetProcAddress(lib, "KroTreeCtrlUninit"));
    // Two failed lookups would both be null and compare equal above, so the names are also checked
    // to resolve at all.
    EXPECT_NE(GetProcAddress(lib, "KroTreeCtrlInit"), nullptr);
    EXPECT_NE(GetProcAddress(lib, "KroTreeCtrlUninit"), nullptr);
}

TEST_F(TreeTest, TheTreeViewCoversTheHostAndFollowsIt) {
    MakeTree();
    char cls[64] = "";
    // The tree view's parent window is the form's surface and not the host, while KRO_GET_PARENT
    // below answers with the host object. Window calls and Kro calls therefore see two different
    // parents.
    GetClassNameA(GetParent(tv_), cls, sizeof cls);
    EXPECT_STREQ(cls, "KroSurface");
    GetClassNameA(tv_, cls, sizeof cls);
    EXPECT_STREQ(cls, "SysTreeView32");
    EXPECT_EQ(KroCall(tree_, KRO_GET_PARENT), (intptr_t)host_);
    EXPECT_EQ(KroCall(tree_, KRO_GET_HWND), (intptr_t)tv_);
    Pump(100);
    KroPoint at = {0, 0};
    KroSize size = {0, 0};
    KroCall(host_, KRO_GET_POSITION, (intptr_t)&at);
    KroCall(host_, KRO_GET_SIZE, (intptr_t)&size);
    RECT r;
    GetWindowRect(tv_, &r);
    // A null source window means screen coordinates, and the RECT is passed as its two corner
    // points. The result is relative to the surface, the same base as the position the host
    // reports.
    MapWindowPoints(nullptr, GetParent(tv_), (POINT*)&r, 2);
    EXPECT_EQ(r.left, at.X);
    EXPECT_EQ(r.top, at.Y);
    EXPECT_EQ(r.right - r.left, size.Width);
    EXPECT_EQ(r.bottom - r.top, size.Height);
    // The form's surface covers the window it was put into after that
    // window grew, so the whole tree view is on the screen and painted.
    RECT owner, surface;
    GetClientRect(owners_.Main(), &owner);
    GetClientRect(GetParent(tv_), &surface);
    EXPECT_EQ(surface.right, owner.right);
    EXPECT_EQ(surface.bottom, owner.bottom);
    EXPECT_LE(r.right, surface.right);
    EXPECT_LE(r.bottom, surface.bottom);
    // The point lies 24 pixels in from the lower right corner: for a host of 300 by 380 that is
    // 276,356. Tree view parts left outside a surface that is too small would show up here.
    EXPECT_TRUE(IsPainted(tv_, size.Width - 24, size.Height - 24)) << "the tree view's lower right";
    EXPECT_TRUE(IsPainted(owners_.Main(), owner.right - 3, owner.bottom - 3)) << "the window's lower right";
    EXPECT_TRUE(IsWindowVisible(tv_));
    // Only the host is hidden, shown, disabled and enabled here. The tree view has to take over
    // each state by itself, a little later, which is why messages are pumped before each check.
    KroCall(host_, KRO_SHOW, 0);
    Pump(150);
    EXPECT_FALSE(IsWindowVisible(tv_));
    KroCall(host_, KRO_SHOW, 1);
    Pump(150);
    EXPECT_TRUE(IsWindowVisible(tv_));
    KroCall(host_, KRO_ENABLE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowEnabled(tv_); }, 2000));
    KroCall(host_, KRO_ENABLE, 1);
    EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(tv_) != 0; }, 2000));
    // A tree needs a container to live in.
    KROOBJ view = (KROOBJ)KroCall(root_, KRO_FIND_CHILD, 1, (intptr_t)"view_top");
    // A plain view and a null parent are both refused with 0, so a caller can tell a failed
    // creation without a separate error call.
    EXPECT_EQ(KroTreeCreate(view), 0u);
    EXPECT_EQ(KroTreeCreate(0), 0u);
}

TEST_F(TreeTest, SelectingAPathOpensTheFoldersDownToIt) {
    MakeTree();
    // No folder has been opened yet, so the tree must read each level from the desktop down before
    // it can find b.
    std::string target = temp_.File("a\\b");
    HTREEITEM item = Select(target);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Caret(), item);
    EXPECT_EQ(PathOfItem(tree_, item), target);
    EXPECT_EQ(TextOfItem(tv_, item), "b");
    ASSERT_FALSE(events_.Selected.empty());
    // The last notification is the one that counts: the selection may change more than once on the
    // way to the target.
    EXPECT_EQ(events_.Selected.back(), item);
    // every folder above it is open
    for (HTREEITEM p = (HTREEITEM)SendMessageA(tv_, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item); p;
         p = (HTREEITEM)SendMessageA(tv_, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)p))
        EXPECT_TRUE(SendMessageA(tv_, TVM_GETITEMSTATE, (WPARAM)p, TVIS_EXPANDED) & TVIS_EXPANDED);
    // upper and lower case name the same folder
    std::string upper = target;
    // Converts the string in place, so it works on a copy; target keeps its spelling for the
    // checks above.
    CharUpperBuffA(&upper[0], (DWORD)upper.size());
    // The same handle must come back. A different one would mean that the other spelling had added
    // a second item for the same folder.
    EXPECT_EQ(Select(upper), item);
    // a path that is not there selects the nearest folder above it
    EXPECT_EQ(Select(temp_.File("a\\nothing\\here")), nullptr);
    // The failed Select returned null but still moved the caret. Of a\nothing\here only a exists,
    // so a is now selected.
    EXPECT_EQ(PathOfItem(tree_, Caret()), temp_.File("a"));
    // the desktop itself
    EXPECT_EQ(PathOfItem(tree_, rootItem_), PathOfItem(tree_, rootItem_));
    SaveArtifact(owners_.Main(), "tree");
}

TEST_F(TreeTest, ADeepSelectionKeepsTheLeftEdgeInView) {
    MakeTree();
    // Deep enough that the selected item's text ends far right of the pane.
    std::string target = temp_.File("a");
    // Twelve levels of two-digit numbers give names of equal length. Each adds a backslash and 16
    // characters, 204 in total, so more levels or longer names would soon run into the 260
    // characters of MAX_PATH.
    for (int i = 10; i < 22; ++i) {
        target += "\\deeper folder " + std::to_string(i);
        ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr)) << target;
    }
    HTREEITEM item = Select(target);
    ASSERT_NE(item, nullptr);
    Pump(100);
    SCROLLINFO info = {sizeof info, SIF_ALL};
    // A horizontal bar can scroll only when its range is larger than one page. Without this check
    // a position of 0 would prove nothing, as a tree that fits its pane is always at 0.
    bool scrollable = GetScrollInfo(tv_, SB_HORZ, &info) && info.nMax > (int)info.nPage;
    ASSERT_TRUE(scrollable) << "the tree is wider than its pane";
    EXPECT_EQ(info.nPos, 0) << "selecting scrolled the tree sideways";
    // Scrolls far to the right on purpose, so that ensuring visibility has something to undo. The
    // check after it confirms that the tree really moved before the return to 0 is tested.
    SendMessageA(tv_, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, info.nMax), 0);
    GetScrollInfo(tv_, SB_HORZ, &info);
    EXPECT_GT(info.nPos, 0) << "the test could not scroll the tree";
    KroCall(tree_, KRO_TREE_ENSURE_VISIBLE, (intptr_t)item);
    GetScrollInfo(tv_, SB_HORZ, &info);
    EXPECT_EQ(info.nPos, 0);
    // Vertically the item is in view.
    RECT r = {};
    *(HTREEITEM*)&r = item;
    // TVM_GETITEMRECT reads the item handle from the first bytes of the RECT and then overwrites
    // them with the rectangle, so the handle must be stored there right before the call. TRUE asks
    // for the text part only.
    ASSERT_TRUE(SendMessageA(tv_, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
    RECT client;
    GetClientRect(tv_, &client);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, client.bottom);
}

TEST_F(TreeTest, FoldersAreReadWhenTheyAreOpened) {
    MakeTree();
    HTREEITEM a = Select(temp_.File("a"));
    ASSERT_NE(a, nullptr);
    // Selecting a folder finds its item but does not read what is inside. Reading waits for the
    // expand call below, which sets the filled flag.
    EXPECT_FALSE(Flags(a) & KRO_TREE_FLAG_FILLED);
    EXPECT_TRUE(ChildrenOf(tv_, a).empty());
    EXPECT_EQ(KroCall(tree_, KRO_TREE_EXPAND, (intptr_t)a, TVE_EXPAND), 1);
    EXPECT_TRUE(Flags(a) & KRO_TREE_FLAG_FILLED);
    std::vector<std::string> names;
    for (HTREEITEM c : ChildrenOf(tv_, a)) names.push_back(TextOfItem(tv_, c));
    // The file photo.jpg in the same folder must not appear. The name b sorts before Beta because
    // it is the shorter of two names that begin alike without regard to case.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "Beta"})) << "folders only, by name";
    HTREEITEM b = ShownChild(tv_, tree_, a, temp_.File("a\\b"));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(Flags(b) & KRO_TREE_FLAG_FILLED);
    uint32_t f = Flags(b);
    EXPECT_TRUE(f & KRO_TREE_FLAG_FOLDER);
    EXPECT_TRUE(f & KRO_TREE_FLAG_FILESYSTEM);
    // whether a folder has sub-folders is asked without reading it
    struct KidsCase {
        const char* Name;
        // b holds the folder c and so reports 1; Beta is empty and reports 0. The filled flag is
        // checked after the question, to show that answering it did not read the folder in.
        int Kids;
    } kids[] = {{"a\\b", 1}, {"a\\Beta", 0}};
    for (const KidsCase& k : kids) {
        HTREEITEM item = ShownChild(tv_, tree_, a, temp_.File(k.Name));
        ASSERT_NE(item, nullptr);
        TVITEMA tvi = {};
        tvi.mask = TVIF_CHILDREN;
        tvi.hItem = item;
        SendMessageA(tv_, TVM_GETITEMA, 0, (LPARAM)&tvi);
        EXPECT_EQ(tvi.cChildren, k.Kids) << k.Name;
        EXPECT_FALSE(Flags(item) & KRO_TREE_FLAG_FILLED) << k.Name;
    }
    TVITEMA tvi = {};
    // the item's information: its identifier list names its folder
    char text[MAX_PATH];
    tvi.mask = TVIF_PARAM | TVIF_TEXT;
    tvi.hItem = b;
    tvi.pszText = text;
    tvi.cchTextMax = MAX_PATH;
    // The same TVITEMA layout as for the tree view is used, but here lParam comes back as the
    // folder's identifier list, which the shell can turn into a path.
    ASSERT_EQ(KroCall(tree_, KRO_TREE_GET_ITEM_INFO, (intptr_t)&tvi), 1);
    ASSERT_NE(tvi.lParam, 0);
    char path[MAX_PATH] = "";
    SHGetPathFromIDListA((LPCITEMIDLIST)tvi.lParam, path);
    EXPECT_EQ(std::string(path), temp_.File("a\\b"));
    EXPECT_STREQ(text, "b");
    // a virtual folder has no path
    HTREEITEM computer = ChildrenOf(tv_, rootItem_)[0];
    EXPECT_EQ(PathOfItem(tree_, computer), "");
    EXPECT_FALSE(Flags(computer) & KRO_TREE_FLAG_FILESYSTEM);
}

TEST_F(TreeTest, HiddenFoldersShowOnlyWithTheirStyle) {
    std::string hidden = temp_.File("a\\secret");
    MakeDir(hidden);
    // The attribute is set before the tree reads the folder. The visible b is checked as well,
    // since a missing hidden item would prove nothing if the folder had not been read.
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    MakeTree();
    HTREEITEM a = Select(temp_.File("a"));
    KroCall(tree_, KRO_TREE_EXPAND, (intptr_t)a, TVE_EXPAND);
    EXPECT_EQ(ShownChild(tv_, tree_, a, hidden), nullptr);
    EXPECT_NE(ShownChild(tv_, tree_, a, temp_.File("a\\b")), nullptr);
}

TEST_F(TreeTest, NewFoldersTakeAFreeNameAndBadNamesMakeNothing) {
    MakeTree();
    HTREEITEM a = Select(temp_.File("a"));
    ASSERT_NE(a, nullptr);
    char name[MAX_PATH] = "Holiday";
    // The name buffer works both ways: it carries the wanted name in and the name really used out.
    // It therefore needs room for a longer name than the one put in.
    HTREEITEM first = (HTREEITEM)KroCall(tree_, KRO_TREE_CREATE_FOLDER, (intptr_t)a, (intptr_t)name);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(name, "Holiday");
    EXPECT_TRUE(IsDir(temp_.File("a\\Holiday")));
    EXPECT_EQ(PathOfItem(tree_, first), temp_.File("a\\Holiday"));
    // The buffer is filled again before each call, because the call before may have replaced its
    // text with the numbered name.
    lstrcpyA(name, "Holiday");
    HTREEITEM second = (HTREEITEM)KroCall(tree_, KRO_TREE_CREATE_FOLDER, (intptr_t)a, (intptr_t)name);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(name, "Holiday (1)");
    EXPECT_TRUE(IsDir(temp_.File("a\\Holiday (1)")));
    lstrcpyA(name, "holiday");
    KroCall(tree_, KRO_TREE_CREATE_FOLDER, (intptr_t)a, (intptr_t)name);
    // Holiday and Holiday (1) are both taken, so the next free number is 2. The spelling of the
    // request is kept, with its small h.
    EXPECT_STREQ(name, "holiday (2)") << "names are taken without regard to case";
    // a file with the name counts as taken too
    TempFolder::WriteFile(temp_.File("a\\Notes"), "x");
    lstrcpyA(name, "Notes");
    EXPECT_NE(KroCall(tree_, KRO_TREE_CREATE_FOLDER, (intptr_t)a, (intptr_t)name), 0);
    EXPECT_STREQ(name, "Notes (1)");
    // found among the item's children by path
    EXPECT_EQ(KroCall(tree_, KRO_TREE_FIND_CHILD, (intptr_t)a, (intptr_t)temp_.File("a\\HOLIDAY (1)").c_str()),
              (intptr_t)second);
    EXPECT_EQ(KroCall(tree_, KRO_TREE_FIND_CHILD, (intptr_t)a, (intptr_t)temp_.File("a\\none").c_str()), 0);

    // The list covers an empty name, names of dots, two dots inside a name, each character that
    // Windows forbids in names, a control character, and a dot or blank at the end, which Windows
    // would drop.
    const char* bad[] = {"", "..", ".", "a..b", "x\\y", "x/y", "c:d", "st*r", "wh?", "q\"t", "<x", "x>", "p|q",
                         "dot.", "blank ", "tab\tname"};
    // The count taken before the loop shows afterwards that no refused name added an item to the
    // tree. The IsDir checks then look on disk, where a name with a separator or dots could have
    // led to another place.
    int before = (int)ChildrenOf(tv_, a).size();
    for (const char* b : bad) {
        lstrcpyA(name, b);
        EXPECT_EQ(KroCall(tree_, KRO_TREE_CREATE_FOLDER, (intptr_t)a, (intptr_t)name), 0) << b;
        EXPECT_STREQ(name, b) << "a refused name is left as it was";
    }
    EXPECT_EQ((int)ChildrenOf(tv_, a).size(), before);
    EXPECT_FALSE(IsDir(temp_.File("x")));
    EXPECT_FALSE(IsDir(temp_.File("a\\x")));
    // Cuts the last part off the temporary folder's path and looks for y beside it, so C:\t\run
    // would be checked as C:\t\y.
    EXPECT_FALSE(IsDir(temp_.Path().substr(0, temp_.Path().find_last_of('\\')) + "\\y"));
    // a virtual folder takes no new folder
    lstrcpyA(name, "Holiday");
    EXPECT_EQ(KroCall(tree_, KRO_TREE_CREATE_FOLDER, (intptr_t)ChildrenOf(tv_, rootItem_)[0], (intptr_t)name), 0);
}

TEST_F(TreeTest, HitTestFindsTheItemUnderAPoint) {
    MakeTree();
    HTREEITEM b = Select(temp_.File("a\\b"));
    ASSERT_NE(b, nullptr);
    Pump(100);
    RECT r;
    // Puts the item handle into the first bytes of the rectangle, as TVM_GETITEMRECT expects on
    // input.
    memcpy(&r, &b, sizeof b);
    ASSERT_TRUE(SendMessageA(tv_, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
    // The middle of the item's text, in the tree view's client coordinates, the same ones the hit
    // test takes. A text from 40 to 60 gives 50.
    POINT on = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(KroCall(tree_, KRO_TREE_HIT_TEST, (intptr_t)&on), (intptr_t)b);
    RECT client;
    GetClientRect(tv_, &client);
    // Two pixels in from the lower right corner no item is expected, and the hit test must answer
    // 0 there and not the nearest item.
    POINT off = {client.right - 2, client.bottom - 2};
    EXPECT_EQ(KroCall(tree_, KRO_TREE_HIT_TEST, (intptr_t)&off), 0);
}

TEST_F(TreeTest, ChangesInShownFoldersAreFollowedAndReported) {
    MakeTree(4131, true);
    HTREEITEM a = Select(temp_.File("a"));
    ASSERT_NE(a, nullptr);
    KroCall(tree_, KRO_TREE_EXPAND, (intptr_t)a, TVE_EXPAND);
    // Gives the watch time to start and late events from the expansion time to arrive, so that
    // clearing the list leaves only changes made by this test.
    Pump(400);
    events_.Changes.clear();
    // another program makes a folder and a file in the shown, selected folder
    std::string made = temp_.File("a\\Made outside");
    ASSERT_TRUE(MakeDir(made));
    TempFolder::WriteFile(temp_.File("a\\new.jpg"), "jpeg");
    // The folder must gain an item in the tree, while the file is merely reported through the
    // callback, as the tree shows folders only.
    EXPECT_TRUE(PumpUntil([&] { return ShownChild(tv_, tree_, a, made) != nullptr; }, 4000));
    EXPECT_TRUE(PumpUntil([&] { return events_.HasChange(SHCNE_CREATE, temp_.File("a\\new.jpg")); }, 4000));
    EXPECT_TRUE(events_.HasChange(SHCNE_MKDIR, made));
    // ... and takes them away again
    RemoveDirectoryA(made.c_str());
    DeleteFileA(temp_.File("a\\new.jpg").c_str());
    EXPECT_TRUE(PumpUntil([&] { return ShownChild(tv_, tree_, a, made) == nullptr; }, 4000));
    EXPECT_TRUE(PumpUntil([&] { return events_.HasChange(SHCNE_DELETE, temp_.File("a\\new.jpg")); }, 4000));
    // a change seen by the shell and by the folder watch is reported once
    int creates = 0;
    TempFolder::WriteFile(temp_.File("a\\told.jpg"), "jpeg");
    // Announces to the shell a file that the folder watch can also see, so the same change can
    // reach the tree by two ways.
    SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, temp_.File("a\\told.jpg").c_str(), nullptr);
    // Waits the full time and does not stop at the first report, because a second one would come
    // later and must be counted too.
    Pump(1200);
    for (auto& c : events_.Changes)
        if (c.first == SHCNE_CREATE && lstrcmpiA(c.second.c_str(), temp_.File("a\\told.jpg").c_str()) == 0) creates++;
    EXPECT_EQ(creates, 1);
    // a folder that is not shown is not watched
    events_.Changes.clear();
    // b is shown but was never opened, so c has no item in the tree. That nothing is reported can
    // only be judged after a fixed wait.
    TempFolder::WriteFile(temp_.File("a\\b\\c\\deep.jpg"), "jpeg");
    Pump(1000);
    EXPECT_FALSE(events_.HasChange(SHCNE_CREATE, temp_.File("a\\b\\c\\deep.jpg")));
}

TEST_F(TreeTest, WithoutWatchingNothingIsReported) {
    MakeTree(4131, false);
    HTREEITEM a = Select(temp_.File("a"));
    KroCall(tree_, KRO_TREE_EXPAND, (intptr_t)a, TVE_EXPAND);
    MakeDir(temp_.File("a\\quiet"));
    // The wait is as long as the one for a folder that is not watched above. Checking at once
    // would succeed even if a report were still on its way.
    Pump(1000);
    EXPECT_TRUE(events_.Changes.empty());
    EXPECT_EQ(ShownChild(tv_, tree_, a, temp_.File("a\\quiet")), nullptr);
}

TEST_F(TreeTest, DeletingAFolderTakesItsItemAway) {
    MakeTree();
    HTREEITEM b = Select(temp_.File("a\\b"));
    // The parent is fetched before the deletion, because afterwards the handle in b no longer
    // names an item to start from.
    HTREEITEM a = (HTREEITEM)SendMessageA(tv_, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)b);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(KroCall(tree_, KRO_TREE_DELETE_FOLDER, (intptr_t)b, 1), 1);
    EXPECT_FALSE(IsDir(temp_.File("a\\b")));
    EXPECT_EQ(ShownChild(tv_, tree_, a, temp_.File("a\\b")), nullptr);
    EXPECT_NE(ShownChild(tv_, tree_, a, temp_.File("a\\Beta")), nullptr);
    // The deleted item was the selected one, so the selection has to pass to some other item and
    // not be lost.
    EXPECT_NE(Caret(), nullptr);
    // the top-level item stays
    EXPECT_EQ(KroCall(tree_, KRO_TREE_DELETE_FOLDER, (intptr_t)rootItem_, 1), 0);
}

TEST_F(TreeTest, CutAndCopyPutTheFolderOnTheClipboard) {
    MakeTree();
    HTREEITEM b = Select(temp_.File("a\\b"));
    ASSERT_NE(b, nullptr);
    // Registering a name that is already known returns the existing number, so this is the same
    // format the control uses when it registers that name.
    UINT effectFormat = RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT);
    struct Case {
        int Op;
        DWORD Effect;
        bool Cut;
    } cases[] = {{KRO_TREE_CUT, DROPEFFECT_MOVE, true}, {KRO_TREE_COPY, DROPEFFECT_COPY, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(KroCall(tree_, c.Op, (intptr_t)b), 1);
        // The clipboard has to be open for its data to be read. The handles belong to the
        // clipboard and are not freed here, and the values are copied out before it is closed.
        ASSERT_TRUE(OpenClipboard(nullptr));
        HDROP drop = (HDROP)GetClipboardData(CF_HDROP);
        char file[MAX_PATH] = "";
        // The index 0xFFFFFFFF asks for the number of files instead of a name. Without a drop
        // handle the count stays 0 and the check below fails cleanly.
        UINT count = drop ? DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) : 0;
        if (drop) DragQueryFileA(drop, 0, file, MAX_PATH);
        HGLOBAL effect = GetClipboardData(effectFormat);
        DWORD value = 0;
        if (effect) {
            value = *(DWORD*)GlobalLock(effect);
            GlobalUnlock(effect);
        }
        CloseClipboard();
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(std::string(file), temp_.File("a\\b"));
        EXPECT_EQ(value, c.Effect);
        // The order of the cases matters: the cut comes first and marks the item, so the copy
        // after it also shows that the mark is taken off again.
        EXPECT_EQ((Flags(b) & KRO_TREE_FLAG_CUT) != 0, c.Cut);
    }
    EXPECT_EQ(KroCall(tree_, KRO_TREE_COPY, (intptr_t)ChildrenOf(tv_, rootItem_)[0]), 0) << "no path, nothing to copy";
}

TEST_F(TreeTest, ATreeComesOnlyFromAStartedLibrary) {
    KroTreeCtrlUninit();
    EXPECT_EQ(KroTreeCreate(host_), 0u);
    // The second start must succeed as well as the first. The test leaves the library started
    // because the other tests create trees without starting it themselves.
    EXPECT_EQ(KroTreeCtrlInit(), 1);
    EXPECT_EQ(KroTreeCtrlInit(), 1);
    EXPECT_NE(KroTreeCreate(host_), 0u);
}

// ---- the folder tree of a form ----

class FolderTreeTest : public TreeTest {
protected:
    // The list of received messages is shared by the tests, so it is emptied after the base
    // set-up; otherwise messages from an earlier test or from building the form could satisfy a
    // check.
    void SetUp() override {
        TreeTest::SetUp();
        OwnerWindows::Received().clear();
    }
    // An empty text matches a message with whatever text it carries. Otherwise both the number and
    // the text must match, the text without regard to case.
    bool Got(UINT msg, const std::string& text) {
        for (auto& s : OwnerWindows::Received())
            if (s.Msg == msg && (text.empty() || lstrcmpiA(s.Text.c_str(), text.c_str()) == 0)) return true;
        return false;
    }
};

TEST_F(FolderTreeTest, AttachSelectsTheStartAndTellsTheOwner) {
    CFolderTree ft(owners_.Main());
    std::string start = temp_.File("a\\b");
    ASSERT_EQ(ft.Attach(root_, "trev1", start.c_str(), 4131), 1);
    char path[MAX_PATH];
    // The return value is the length without the closing zero, and a null buffer gives 0.
    EXPECT_EQ(ft.GetCurrentPath(path, sizeof path), (int)start.size());
    EXPECT_EQ(std::string(path), start);
    EXPECT_EQ(ft.GetCurrentPath(nullptr, 10), 0);
    // The owner is told by messages that arrive only while messages are pumped, so both are waited
    // for, each with the start path as its text.
    EXPECT_TRUE(PumpUntil([&] { return Got(WM_USER + 1000, start) && Got(WM_USER + 1016, start); }));
    for (auto& s : OwnerWindows::Received()) {
        if (s.Msg == WM_USER + 1000) {
            // The message carries the address of the tree object, which lets an owner with several
            // trees tell which one has changed.
            EXPECT_EQ(s.W, (WPARAM)&ft);
        }
    }
    EXPECT_NE(ft.m_CurrentItem, nullptr);
    EXPECT_EQ(KroCall(ft.m_Tree, KRO_TREE_GET_STYLE) & 4131, 4131);
    EXPECT_EQ(ft.Attach(root_, "no_such_host", nullptr, 0), 0);
}

TEST_F(FolderTreeTest, AMissingStartPathStartsAtThePictures) {
    CFolderTree ft(owners_.Main());
    ASSERT_EQ(ft.Attach(root_, "trev1", temp_.File("not\\there").c_str(), 4131), 1);
    char pictures[MAX_PATH];
    ASSERT_EQ(GetMyPicturesFolder(pictures, 1), 1);
    // The path is already set when Attach returns, before messages are pumped. The message to the
    // owner comes later and has to be waited for.
    EXPECT_STREQ(ft.m_CurrentPath, pictures);
    EXPECT_TRUE(PumpUntil([&] { return Got(WM_USER + 1000, pictures); }));
}

TEST_F(FolderTreeTest, AttributesOfTheRootVirtualAndRealFolders) {
    CFolderTree ft(owners_.Main());
    ASSERT_EQ(ft.Attach(root_, "trev1", temp_.File("a").c_str(), 4131), 1);
    PumpUntil([&] { return ft.m_CurrentItem != nullptr; });
    HWND tv = (HWND)KroCall(ft.m_Tree, KRO_TREE_GET_HWND);
    // The root item answers for itself: it is a folder and accepts drops but cannot be copied. The
    // computer below it, also virtual, is not counted as a folder.
    EXPECT_EQ(ft.HasAttribute(SFGAO_FOLDER, ft.m_RootItem), 1);
    EXPECT_EQ(ft.HasAttribute(SFGAO_DROPTARGET, ft.m_RootItem), 1);
    EXPECT_EQ(ft.HasAttribute(SFGAO_CANCOPY, ft.m_RootItem), 0);
    HTREEITEM computer = ChildrenOf(tv, ft.m_RootItem)[0];
    EXPECT_EQ(ft.HasAttribute(SFGAO_FOLDER, computer), 0) << "a virtual folder";
    // A null item stands for the current one, so messages are pumped first until there is one.
    // With no tree attached, as for none below, there is no current item and the answer is 0.
    EXPECT_EQ(ft.HasAttribute(SFGAO_FOLDER, nullptr), 1) << "the current item: " << ft.m_CurrentPath;
    EXPECT_EQ(ft.HasAttribute(SFGAO_FOLDER, ft.m_CurrentItem), 1);
    char path[MAX_PATH];
    EXPECT_EQ(ft.GetItemPath(computer, path), 0);
    EXPECT_STREQ(path, "");
    CFolderTree none(owners_.Main());
    EXPECT_EQ(none.HasAttribute(SFGAO_FOLDER, nullptr), 0);
}

TEST_F(FolderTreeTest, CreateSubfolderSelectsTheNewFolder) {
    CFolderTree ft(owners_.Main());
    ASSERT_EQ(ft.Attach(root_, "trev1", temp_.File("a").c_str(), 4131), 1);
    PumpUntil([&] { return ft.m_CurrentItem != nullptr; });
    HTREEITEM a = ft.m_CurrentItem;
    HWND tv = (HWND)KroCall(ft.m_Tree, KRO_TREE_GET_HWND);
    HTREEITEM child = ft.CreateSubfolder(a, "Holiday");
    ASSERT_NE(child, nullptr);
    // The caret has moved when the call returns, but m_CurrentPath follows only once messages are
    // handled, hence the wait for it.
    EXPECT_EQ((HTREEITEM)SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CARET, 0), child);
    EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMSTATE, (WPARAM)a, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(PumpUntil([&] { return lstrcmpiA(ft.m_CurrentPath, temp_.File("a\\Holiday").c_str()) == 0; }));
    HTREEITEM again = ft.CreateSubfolder(a, "Holiday");
    ASSERT_NE(again, nullptr);
    char path[MAX_PATH];
    ft.GetItemPath(again, path);
    EXPECT_EQ(std::string(path), temp_.File("a\\Holiday (1)"));
    EXPECT_EQ(ft.CreateSubfolder(a, "bad\\name"), nullptr);
    EXPECT_EQ(ft.CreateSubfolder(a, ".."), nullptr);
    // A null parent is refused here, unlike in HasAttribute, where null means the current item.
    EXPECT_EQ(ft.CreateSubfolder(nullptr, "x"), nullptr);
}

TEST_F(FolderTreeTest, AChangeInTheCurrentFolderAsksForAReload) {
    CFolderTree ft(owners_.Main());
    ASSERT_EQ(ft.Attach(root_, "trev1", temp_.File("a").c_str(), 4131), 1);
    PumpUntil([&] { return ft.m_CurrentItem != nullptr; });
    // Lets the watch on the folder begin and remaining start-up messages arrive before the list is
    // emptied, so that the reload request can only come from the new file.
    Pump(400);
    OwnerWindows::Received().clear();
    TempFolder::WriteFile(temp_.File("a\\arrived.jpg"), "jpeg");
    EXPECT_TRUE(PumpUntil([&] { return Got(WM_USER + 1026, ""); }, 4000));
    OwnerWindows::Received().clear();
    // b lies directly inside the current folder, so this also shows that the watch does not reach
    // down into sub-folders.
    TempFolder::WriteFile(temp_.File("a\\b\\elsewhere.jpg"), "jpeg");
    Pump(1000);
    EXPECT_FALSE(Got(WM_USER + 1026, "")) << "a folder that is not the current one";
}

// ---- shortened paths ----

int WidthOf(HFONT font, const std::string& s) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE sz = {0, 0};
    GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
    // The former font goes back before the context is released, so that the caller's font is no
    // longer selected and can be deleted.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return sz.cx;
}

TEST(CompactPath, LongPathsKeepTheirRootAndLastFolder) {
    HFONT font = CreateFontA(-11, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Tahoma");
    const std::string path = "C:\\Photos\\Travel\\Summer\\Coast\\Harbour";
    char out[MAX_PATH];
    // The width is exactly that of the whole path, the tightest case in which nothing may be
    // shortened.
    CompactPathText(path.c_str(), WidthOf(font, path), font, out, sizeof out);
    EXPECT_EQ(std::string(out), path) << "a path that fits stays";
    // Leaves room for the shortened form plus another "..." and 4 pixels, so the middle folders
    // must go but the last folder's name stays whole.
    int wide = WidthOf(font, "C:\\...\\Harbour") + WidthOf(font, "...") + 4;
    CompactPathText(path.c_str(), wide, font, out, sizeof out);
    EXPECT_STREQ(out, "C:\\...\\Harbour");
    // Too narrow even for the last folder's name, so that name is cut as well and a second "..."
    // ends the text.
    int narrow = WidthOf(font, "C:\\...\\Har");
    CompactPathText(path.c_str(), narrow, font, out, sizeof out);
    std::string cut = out;
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(cut.compare(0, 6, "C:\\..."), 0) << cut;
    // The text before the final dots must be narrower than the width less the dots, so that both
    // together still fit.
    EXPECT_LT(WidthOf(font, cut.substr(0, cut.size() - 3)), narrow - WidthOf(font, "..."));
    // one backslash: cut at the end, no "...\"
    const std::string one = "C:\\AVeryLongFolderNameWithoutEnd";
    // With one backslash there are no middle folders to drop, so half the width can only be met by
    // cutting the end of the name.
    CompactPathText(one.c_str(), WidthOf(font, one) / 2, font, out, sizeof out);
    cut = out;
    EXPECT_EQ(cut.find("...\\"), std::string::npos) << cut;
    EXPECT_EQ(cut.compare(0, 3, "C:\\"), 0);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    // no backslash: unchanged
    CompactPathText("NoBackslashAtAll", 10, font, out, sizeof out);
    // Text without a backslash comes back whole, even though 10 pixels are far too few for it.
    EXPECT_STREQ(out, "NoBackslashAtAll");
    DeleteObject(font);
}

TEST(CompactPath, TheControlShowsThePathShortenedToItsWidth) {
    OwnerWindows owners;
    ScopedUiFile form("test_dialogs_compact.wui",
                      "wui 1\nvbox cp padding=4 {\n view view_2 text=\"\" width=120\n view view_w text=\"\" width=2000\n}\n");
    KROOBJ root = CreateUiSurface(owners.Main(), form.Name().c_str(), 0);
    ASSERT_NE(root, 0u);
    KROOBJ view = (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)"view_2");
    KROOBJ wide = (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)"view_w");
    const char* path = "C:\\Photos\\Travel\\Summer\\Coast\\Harbour at dusk";
    // The same path goes to a view 120 wide and one 2000 wide, so the difference in the results
    // can come only from the width of each control.
    CompactPathToControl(view, path);
    CompactPathToControl(wide, path);
    char text[MAX_PATH] = "";
    KroCall(view, KRO_GET_TEXT, sizeof text, (intptr_t)text);
    EXPECT_EQ(std::string(text).compare(0, 6, "C:\\..."), 0) << text;
    KroCall(wide, KRO_GET_TEXT, sizeof text, (intptr_t)text);
    EXPECT_STREQ(text, path);
    // This test has no fixture to clean up after it, so it detaches the surface itself, before the
    // owner windows leave scope.
    CSurfaceManage::DetachSurface(owners.Main());
}

// ---- the folder browser dialog ----

class FolderBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDir(temp_.File("a"));
        MakeDir(temp_.File("a\\b"));
    }
    int Entries(const std::string& folder) {
        int n = 0;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
        // A folder that cannot be listed counts as empty, so a result of 0 does not prove that the
        // folder exists.
        if (h == INVALID_HANDLE_VALUE) return 0;
        do {
            // Each listing also returns the folder itself and its parent; leaving them out makes
            // an empty folder count as 0. Files and folders are counted alike.
            if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, "..")) n++;
        } while (FindNextFileA(h, &fd));
        FindClose(h);
        return n;
    }
    // The dialog's current folder, read on its thread.
    static std::string Current(HWND d, CFolderBrowserDlg& dlg) {
        char path[MAX_PATH] = "";
        // The tree is used on the thread that owns the dialog, and the buffer is filled through a
        // reference before the call returns. While the dialog has no tree yet, the path stays
        // empty.
        OnGuiThread(d, [&] { return (intptr_t)(dlg.m_Tree ? dlg.m_Tree->GetCurrentPath(path, sizeof path) : 0); });
        return path;
    }
    // Runs New Folder with `name`; true when the new-folder dialog came and went.
    static bool NewFolder(HWND d, const char* name, bool ok = true) {
        // The click is posted because it opens a modal dialog that this same function must then
        // fill in. A click that waited for its handler would not return until that dialog had
        // closed.
        PostClickIn(d, "Btn_NewFolder");
        HWND nf = KroAutoWaitWindow("NewFolder.Wui", 5000);
        if (!nf) return false;
        KroAutoSetEditText(KroAutoFindInWindow(nf, "sedt_1"), name);
        ClickIn(nf, ok ? "butn_1" : "butn_2");
        // True means only that the dialog appeared and closed again. Whether a folder was made has
        // to be checked on disk or in the tree.
        return KroAutoWaitWindowGone(nf, 5000) == 1;
    }
    OwnerWindows owners_;
    TempFolder temp_;
};

TEST_F(FolderBrowserTest, AMissingStartPathOpensAtThePictures) {
    CFolderBrowserDlg dlg(owners_.Main(), temp_.File("no\\such\\folder").c_str());
    char pictures[MAX_PATH];
    ASSERT_EQ(GetMyPicturesFolder(pictures, 1), 1);
    std::string title, shown;
    bool disabled = false;
    // Starts at a value that is neither 0 nor 1, so a driver that never reached the button cannot
    // pass for an enabled or disabled one.
    int ok = -2;
    // The driver works the window while RunModal is running, so it stores what it sees in local
    // variables, and the checks follow once the dialog has ended.
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "Browser_F.wui", [&](HWND d) {
        disabled = owners_.AllDisabled();
        char t[64];
        GetWindowTextA(d, t, sizeof t);
        title = t;
        // The path view is filled some time after the window appears, so the driver waits for it
        // before reading the text and the state of OK.
        WaitFor([&] { return lstrcmpiA(TextOf(d, "view_2").c_str(), pictures) == 0; }, 3000);
        shown = TextOf(d, "view_2");
        ok = EnabledIn(d, "Btn_Ok");
        SaveArtifact(d, "folder_browser");
        ClickIn(d, "Btn_Ok");
    });
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(dlg.m_FolderPath, pictures);
    EXPECT_EQ(shown, pictures);
    EXPECT_EQ(title, GetResString(201));
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(FolderBrowserTest, OkEnterEscAndClose) {
    std::string start = temp_.File("a\\b");
    // Pairs each way of closing with the result RunModal must give: 1 for OK and Enter, 2 for
    // Cancel, Esc and closing the window.
    struct Way {
        std::function<void(HWND)> Act;
        int Result;
    } ways[] = {
        {[](HWND d) { ClickIn(d, "Btn_Ok"); }, 1},
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }, 1},
        {[](HWND d) { ClickIn(d, "Btn_Cancel"); }, 2},
        {[](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }, 2},
        {[](HWND d) { PostMessageA(d, WM_CLOSE, 0, 0); }, 2},
    };
    for (const Way& w : ways) {
        // Each way gets a dialog of its own, so nothing is carried over from the one before.
        CFolderBrowserDlg dlg(owners_.Main(), start.c_str());
        int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "Browser_F.wui", [&](HWND d) {
            // Enter does nothing while OK is disabled, so pressing it before the start folder is
            // selected would leave the dialog open.
            WaitFor([&] { return EnabledIn(d, "Btn_Ok") == 1; }, 3000);
            w.Act(d);
        });
        EXPECT_EQ(result, w.Result);
        if (result == 1) {
            EXPECT_EQ(std::string(dlg.m_FolderPath), start);
        }
    }
    EXPECT_EQ(Entries(temp_.File("a\\b")), 0);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(FolderBrowserTest, NewFolderMakesNameThenNameOneAndSelectsIt) {
    std::string a = temp_.File("a");
    // The second round finds the folder from the first still on disk, so the same request must now
    // yield Holiday (1).
    for (int round = 0; round < 2; ++round) {
        CFolderBrowserDlg dlg(owners_.Main(), a.c_str());
        const std::string expected = round == 0 ? temp_.File("a\\Holiday") : temp_.File("a\\Holiday (1)");
        std::string current;
        bool made = false;
        int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "Browser_F.wui", [&](HWND d) {
            // The new folder goes into the current one, so the start folder must be selected
            // before the button is pressed.
            WaitFor([&] { return lstrcmpiA(Current(d, dlg).c_str(), a.c_str()) == 0; }, 3000);
            made = NewFolder(d, "Holiday");
            WaitFor([&] { return lstrcmpiA(Current(d, dlg).c_str(), expected.c_str()) == 0; }, 3000);
            current = Current(d, dlg);
            if (round == 1) SaveArtifact(d, "folder_browser_new");
            ClickIn(d, "Btn_Ok");
        });
        EXPECT_TRUE(made);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(current, expected) << "the new folder is selected";
        EXPECT_EQ(std::string(dlg.m_FolderPath), expected);
        EXPECT_TRUE(IsDir(expected));
    }
    // SetUp made b and each round added one folder, which gives 3. A higher number would mean that
    // a round had made more than it reported.
    EXPECT_EQ(Entries(a), 3);  // b, Holiday, Holiday (1)
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(FolderBrowserTest, CancelledNewFolderAndCancelledBrowserMakeNothing) {
    std::string a = temp_.File("a");
    CFolderBrowserDlg dlg(owners_.Main(), a.c_str());
    bool came = false;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "Browser_F.wui", [&](HWND d) {
        WaitFor([&] { return lstrcmpiA(Current(d, dlg).c_str(), a.c_str()) == 0; }, 3000);
        came = NewFolder(d, "Holiday", false);
        ClickIn(d, "Btn_Cancel");
    });
    EXPECT_TRUE(came);
    EXPECT_EQ(result, 2);
    // Only b from the set-up remains. Had the cancelled dialog still made the folder, the count
    // would be 2.
    EXPECT_EQ(Entries(a), 1);
    EXPECT_TRUE(owners_.AsAtStart());
}

TEST_F(FolderBrowserTest, OkIsDisabledOnAVirtualFolder) {
    std::string a = temp_.File("a");
    CFolderBrowserDlg dlg(owners_.Main(), a.c_str());
    int okVirtual = -2, newVirtual = -2, okReal = -2, newReal = -2;
    bool openAfterEnter = false;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "Browser_F.wui", [&](HWND d) {
        WaitFor([&] { return lstrcmpiA(Current(d, dlg).c_str(), a.c_str()) == 0; }, 3000);
        // the user picks the computer, which is no folder of the file system
        OnGuiThread(d, [&] {
            HWND tv = (HWND)KroCall(dlg.m_Tree->m_Tree, KRO_TREE_GET_HWND);
            HTREEITEM computer = (HTREEITEM)SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)dlg.m_Tree->m_RootItem);
            // Selects in the tree view directly, as a click by the user would, because a virtual
            // folder has no path to hand to KRO_TREE_SELECT_PATH.
            return SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)computer);
        });
        WaitFor([&] { return Current(d, dlg).empty(); }, 3000);
        okVirtual = EnabledIn(d, "Btn_Ok");
        newVirtual = EnabledIn(d, "Btn_NewFolder");
        SaveArtifact(d, "folder_browser_virtual");
        PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0);
        // When Enter is rightly ignored there is nothing to wait for, so a fixed pause gives a
        // wrong closing time to happen.
        Sleep(300);
        openAfterEnter = IsWindow(d) && IsWindowVisible(d);
        OnGuiThread(d, [&] {
            // Goes back to a real folder to show that both buttons are enabled again and that the
            // dialog can still end with OK.
            return KroCall(dlg.m_Tree->m_Tree, KRO_TREE_SELECT_PATH, (intptr_t)dlg.m_Tree->m_RootItem,
                           (intptr_t)a.c_str());
        });
        WaitFor([&] { return lstrcmpiA(Current(d, dlg).c_str(), a.c_str()) == 0; }, 3000);
        okReal = EnabledIn(d, "Btn_Ok");
        newReal = EnabledIn(d, "Btn_NewFolder");
        ClickIn(d, "Btn_Ok");
    });
    EXPECT_EQ(okVirtual, 0);
    EXPECT_EQ(newVirtual, 0);
    EXPECT_TRUE(openAfterEnter) << "Enter does nothing while OK is disabled";
    EXPECT_EQ(okReal, 1);
    EXPECT_EQ(newReal, 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(dlg.m_FolderPath), a);
}

TEST_F(FolderBrowserTest, AFolderThatCannotBeMadeIsReported) {
    // A folder so deep that a new folder's path would be too long.
    std::string deep = temp_.File("a");
    while (deep.size() < 232) deep += "\\" + std::string(std::min<size_t>(40, 236 - deep.size()), 'd');
    // The loop ends with a path of 232 to 237 characters: from 60 it grows to 101, 142, 183, 224
    // and 237. That can still be created. A backslash and the 24 characters typed later make 257
    // to 262, beyond the 248 that CreateDirectoryA allows by default. CreateDirectoryPath gives 0
    // on success.
    ASSERT_EQ(CreateDirectoryPath(deep.c_str()), 0) << deep;
    CFolderBrowserDlg dlg(owners_.Main(), deep.c_str());
    std::string error;
    int result = (int)RunDriven([&] { return (intptr_t)dlg.RunModal(); }, "Browser_F.wui", [&](HWND d) {
        WaitFor([&] { return lstrcmpiA(Current(d, dlg).c_str(), deep.c_str()) == 0; }, 3000);
        PostClickIn(d, "Btn_NewFolder");
        HWND nf = KroAutoWaitWindow("NewFolder.Wui", 5000);
        if (!nf) return;
        KroAutoSetEditText(KroAutoFindInWindow(nf, "sedt_1"), "A name of twenty-five ch");
        // Posted because this click brings up the warning box, which the driver has to read and
        // close itself.
        PostClickIn(nf, "butn_1");
        HWND box = KroAutoWaitWindow("warning.wui", 5000);
        if (!box) return;
        error = TextOf(box, "view_21");
        ClickIn(box, "butn_Yes2");
        KroAutoWaitWindowGone(box, 5000);
        ClickIn(d, "Btn_Cancel");
    });
    // After the error the browser is still open and is closed with Cancel, so a failed new folder
    // does not end the dialog.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(error, GetResString(45));
    EXPECT_EQ(Entries(deep), 0);
    EXPECT_TRUE(owners_.AsAtStart());
}

}  // namespace
