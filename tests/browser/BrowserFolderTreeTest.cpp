// The main window's folder tree pane: browsing the chosen folder, and the
// context menu's new folder, delete and paste on real folders.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <stdlib.h>
#include <string>

#include "BrowserFolderTree.h"
#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "KroTreeCtrl.h"
#include "ResourceIds.h"
#include "Settings.h"

namespace {

using namespace frametest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

bool IsDir(const std::string& p) {
    DWORD a = GetFileAttributesA(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::string& p) {
    DWORD a = GetFileAttributesA(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

class TreePaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        lstrcpynA(g_CustomSettingsFile, temp_.File("Setting.xml").c_str(), MAX_PATH);
        GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile);
        root_ = temp_.File("root");
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
        Pump();
    }
    void TearDown() override {
        frame_.reset();
        Pump();
        g_SettingsFile[0] = 0;
    }
    void Open() {
        frame_.reset(new CBrowserFrame(root_.c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        tree_ = frame_->GetFolderTree();
        ASSERT_NE(tree_, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return tree_->m_CurrentItem && frame_->GetLoader(); }));
        char path[MAX_PATH] = "";
        tree_->GetItemPath(tree_->m_CurrentItem, path);
        ASSERT_EQ(lstrcmpiA(path, root_.c_str()), 0) << path;
    }
    HTREEITEM Child(HTREEITEM parent, const std::string& path) {
        return (HTREEITEM)KroCall(tree_->m_Tree, KRO_TREE_FIND_CHILD, (intptr_t)parent, (intptr_t)path.c_str());
    }
    // Runs a command of the menu; the box that comes up is answered with the button.
    bool RunAnswered(int id, HTREEITEM item, const char* button, std::string* question = nullptr) {
        bool found = false;
        RunDriven([&] { tree_->RunCommand(id, item); }, "warning.wui",
                  [&](HWND box) {
                      if (question) *question = TextIn(box, "view_21");
                      KroAutoClick(KroAutoFindInWindow(box, button));
                  },
                  &found);
        return found;
    }
    TempFolder temp_;
    std::string root_;
    std::unique_ptr<CBrowserFrame> frame_;
    CBrowserFolderTree* tree_ = nullptr;
};

struct NameCase {
    std::vector<std::string> Folders, Files;
    const char* Expected;
};

class NewFolderName : public TreePaneTest, public ::testing::WithParamInterface<NameCase> {};

// A name is taken by a folder or by a file alike.
TEST_P(NewFolderName, SkipsEveryTakenName) {
    const NameCase& c = GetParam();
    for (const std::string& d : c.Folders) ASSERT_TRUE(CreateDirectoryA((root_ + "\\" + d).c_str(), nullptr));
    for (const std::string& f : c.Files) TempFolder::WriteFile(root_ + "\\" + f, "x");
    char name[MAX_PATH];
    CBrowserFolderTree::ChooseNewFolderName(root_.c_str(), "New Folder", name);
    EXPECT_STREQ(name, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewFolderName,
    ::testing::Values(NameCase{{}, {}, "New Folder"}, NameCase{{"New Folder"}, {}, "New Folder (0)"},
                      NameCase{{"New Folder", "New Folder (0)"}, {}, "New Folder (1)"},
                      NameCase{{}, {"New Folder"}, "New Folder (0)"},
                      NameCase{{"New Folder"}, {"New Folder (0)"}, "New Folder (1)"},
                      NameCase{{"New Folder (0)"}, {}, "New Folder"}));

// The clipboard is shared by every program of the session: a test that
// starts from "nothing copied" empties it first.
void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

TEST_F(TreePaneTest, NewFolderBesideAFileOfTheSameName) {
    TempFolder::WriteFile(root_ + "\\New Folder", "a file");
    Open();
    ASSERT_EQ(tree_->CommandEnabled(ID_TREE_NEW_FOLDER, tree_->m_CurrentItem), 1);
    ASSERT_EQ(tree_->RunCommand(ID_TREE_NEW_FOLDER, tree_->m_CurrentItem), 1);
    EXPECT_TRUE(IsDir(root_ + "\\New Folder (0)"));
    EXPECT_TRUE(IsFile(root_ + "\\New Folder"));
    EXPECT_EQ(TempFolder::ReadFile(root_ + "\\New Folder"), "a file");
    // The new folder is selected and browsed.
    EXPECT_TRUE(PumpUntil([&] { return lstrcmpiA(frame_->m_CurrentFolder, (root_ + "\\New Folder (0)").c_str()) == 0; }))
        << frame_->m_CurrentFolder;
}

// Deleting asks first; No keeps the folder; Yes moves it to the recycle bin,
// also when it is the folder being browsed.
TEST_F(TreePaneTest, DeleteAsksFirstAndGoesToTheRecycleBin) {
    std::string victim = root_ + "\\victim " + std::to_string(GetTickCount());
    ASSERT_TRUE(CreateDirectoryA(victim.c_str(), nullptr));
    TempFolder::WriteFile(victim + "\\inside.txt", "kept in the bin");
    Open();
    HTREEITEM item = Child(tree_->m_CurrentItem, victim);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(tree_->CommandEnabled(ID_TREE_DELETE, item), 1);
    std::string question;
    EXPECT_TRUE(RunAnswered(ID_TREE_DELETE, item, "butn_No", &question));
    EXPECT_NE(question.find(victim.substr(victim.rfind('\\') + 1)), std::string::npos) << question;
    EXPECT_TRUE(IsDir(victim));
    // Browse it, then delete it: the current directory moves away first.
    frame_->BrowseFolder(victim.c_str(), 1);
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    ASSERT_EQ(lstrcmpiA(current, victim.c_str()), 0);
    item = Child(tree_->m_CurrentItem == item ? (HTREEITEM)SendMessageA((HWND)KroCall(tree_->m_Tree, KRO_TREE_GET_HWND),
                                                                        TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item)
                                              : tree_->m_CurrentItem,
                 victim);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(RunAnswered(ID_TREE_DELETE, item, "butn_Yes"));
    EXPECT_TRUE(PumpUntil([&] { return !IsDir(victim); }));
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_NE(lstrcmpiA(current, victim.c_str()), 0);
    // The shell's bin keeps it (Wine's bin is the desktop's trash folder).
    const char* home = getenv("HOME");
    if (home && home[0] == '/') {
        std::string trash = std::string("Z:") + home + "/.local/share/Trash/files/" + victim.substr(victim.rfind('\\') + 1);
        for (char& ch : trash)
            if (ch == '/') ch = '\\';
        EXPECT_TRUE(IsFile(trash + "\\inside.txt")) << trash;
    }
}

// A folder is never pasted into itself or below itself; elsewhere it is copied.
TEST_F(TreePaneTest, PasteIntoItselfOrItsSubtreeIsRefused) {
    EmptyTheClipboard();   // what earlier tests copied
    std::string src = root_ + "\\src", sub = src + "\\sub", dst = root_ + "\\dst";
    ASSERT_TRUE(CreateDirectoryA(src.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(dst.c_str(), nullptr));
    // A folder whose name only begins like the source's is not below it.
    std::string similar = root_ + "\\src2";
    ASSERT_TRUE(CreateDirectoryA(similar.c_str(), nullptr));
    TempFolder::WriteFile(src + "\\a.txt", "a");
    Open();
    HTREEITEM srcItem = Child(tree_->m_CurrentItem, src);
    HTREEITEM dstItem = Child(tree_->m_CurrentItem, dst);
    ASSERT_NE(srcItem, nullptr);
    ASSERT_NE(dstItem, nullptr);
    HTREEITEM subItem = Child(srcItem, sub);
    ASSERT_NE(subItem, nullptr);
    EXPECT_EQ(tree_->CommandEnabled(ID_TREE_PASTE, dstItem), 0);   // nothing on the clipboard yet
    ASSERT_EQ(tree_->CommandEnabled(ID_TREE_COPY, srcItem), 1);
    ASSERT_EQ(tree_->RunCommand(ID_TREE_COPY, srcItem), 1);
    ASSERT_EQ(CBrowserFrame::ClipboardFileCount(), 1);
    for (HTREEITEM into : {srcItem, subItem}) {
        std::string message;
        ASSERT_EQ(tree_->CommandEnabled(ID_TREE_PASTE, into), 1);
        EXPECT_TRUE(RunAnswered(ID_TREE_PASTE, into, "butn_Yes2", &message));
        EXPECT_EQ(message, GetResString(942));
    }
    EXPECT_FALSE(IsDir(src + "\\src"));
    EXPECT_FALSE(IsDir(sub + "\\src"));
    HTREEITEM similarItem = Child(tree_->m_CurrentItem, similar);
    ASSERT_NE(similarItem, nullptr);
    EXPECT_EQ(tree_->RunCommand(ID_TREE_PASTE, similarItem), 1);
    EXPECT_EQ(TempFolder::ReadFile(similar + "\\src\\a.txt"), "a");
    EXPECT_EQ(tree_->RunCommand(ID_TREE_PASTE, dstItem), 1);
    EXPECT_EQ(TempFolder::ReadFile(dst + "\\src\\a.txt"), "a");
    EXPECT_TRUE(IsDir(dst + "\\src\\sub"));
    EXPECT_EQ(TempFolder::ReadFile(src + "\\a.txt"), "a");   // copied, not moved
}

struct MenuSeen {
    bool Shown = false;
    std::map<int, UINT> States;
};

// Watches for the tree's popup menu while ShowContextMenu runs on this
// thread; reads its item states and closes it with Esc.
MenuSeen ShowMenuAt(CBrowserFolderTree* tree, POINT screen) {
    MenuSeen seen;
    SetCursorPos(screen.x, screen.y);
    std::atomic<bool> done(false);
    std::thread watcher([&] {
        for (int i = 0; i < 150 && !done; ++i) {
            HWND menu = FindWindowA("#32768", nullptr);
            if (menu && IsWindowVisible(menu)) {
                seen.Shown = true;
                HMENU h = (HMENU)SendMessageA(menu, MN_GETHMENU, 0, 0);
                for (int id = ID_TREE_NEW_FOLDER; id <= ID_TREE_DELETE; ++id)
                    seen.States[id] = GetMenuState(h, id, MF_BYCOMMAND);
                PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
                PostMessageA(menu, WM_KEYUP, VK_ESCAPE, 0);
                Sleep(100);
                continue;
            }
            Sleep(20);
        }
    });
    tree->ShowContextMenu();
    done = true;
    watcher.join();
    return seen;
}

// A right click on an item shows the menu with its states; on empty room no menu.
TEST_F(TreePaneTest, ContextMenuOnAnItemOnlyWithItsStates) {
    EmptyTheClipboard();
    Open();
    SetWindowPos(frame_->m_hWnd, HWND_TOPMOST, 0, 0, 900, 650, SWP_SHOWWINDOW);
    PumpFor(200);
    HWND tv = (HWND)KroCall(tree_->m_Tree, KRO_TREE_GET_HWND);
    ASSERT_NE(tv, nullptr);
    // Other tests add folders to the temporary folder while this one runs,
    // which can push the browsed folder out of view: bring it back first.
    SendMessageA(tv, TVM_ENSUREVISIBLE, 0, (LPARAM)tree_->m_CurrentItem);
    PumpFor(100);
    RECT item;
    *(HTREEITEM*)&item = tree_->m_CurrentItem;
    ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMRECT, TRUE, (LPARAM)&item));
    POINT on = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(tv, &on);
    MenuSeen menu = ShowMenuAt(tree_, on);
    EXPECT_TRUE(menu.Shown);
    EXPECT_EQ(tree_->m_RightClickedItem, tree_->m_CurrentItem);
    EXPECT_EQ(menu.States[ID_TREE_NEW_FOLDER] & MF_GRAYED, 0u);
    EXPECT_EQ(menu.States[ID_TREE_COPY] & MF_GRAYED, 0u);
    EXPECT_EQ(menu.States[ID_TREE_DELETE] & MF_GRAYED, 0u);
    EXPECT_NE(menu.States[ID_TREE_PASTE] & MF_GRAYED, 0u);   // nothing on the clipboard
    // Right of the item's label there is no item.
    RECT client;
    GetClientRect(tv, &client);
    POINT off = {client.right - 4, (item.top + item.bottom) / 2};
    ASSERT_GT(off.x, item.right + 4);
    ClientToScreen(tv, &off);
    menu = ShowMenuAt(tree_, off);
    EXPECT_FALSE(menu.Shown);
    EXPECT_EQ(tree_->m_RightClickedItem, nullptr);
    // A drive root cannot be copied.
    HTREEITEM drive = tree_->m_CurrentItem;
    for (;;) {
        char path[MAX_PATH] = "";
        tree_->GetItemPath(drive, path);
        if (lstrlenA(path) == 3) break;
        drive = (HTREEITEM)SendMessageA(tv, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)drive);
        ASSERT_NE(drive, nullptr);
    }
    EXPECT_EQ(tree_->CommandEnabled(ID_TREE_COPY, drive), 0);
    EXPECT_EQ(tree_->CommandEnabled(ID_TREE_NEW_FOLDER, drive), 1);
    SetWindowPos(frame_->m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The tree's chosen folder is browsed at once.
// A deep folder is shown the Explorer way: scrolled down to it, never sideways
// (the left edge with the tree's lines stays in view).
TEST_F(TreePaneTest, ADeepFolderKeepsTheLeftEdgeInView) {
    std::string deep = root_;
    for (int level = 0; level < 12; level++) {
        deep += "\\level " + std::to_string(level) + (level == 11 ? " folder with a long name" : "");
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr)) << deep;
    }
    Open();
    HWND tv = (HWND)KroCall(tree_->m_Tree, KRO_TREE_GET_HWND);
    ASSERT_NE(tv, nullptr);
    // Chosen in the shown tree: the control brings it into view.
    KroCall(tree_->m_Tree, KRO_TREE_SELECT_PATH, (intptr_t)tree_->m_RootItem, (intptr_t)deep.c_str());
    ASSERT_TRUE(PumpUntil([&] { return lstrcmpiA(frame_->m_CurrentFolder, deep.c_str()) == 0; }));
    PumpFor(200);
    // The selected item reaches past the pane's right edge: a sideways scroll was possible.
    RECT item, client;
    *(HTREEITEM*)&item = tree_->m_CurrentItem;
    ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMRECT, TRUE, (LPARAM)&item));
    GetClientRect(tv, &client);
    SCROLLINFO si = {sizeof si, SIF_ALL};
    GetScrollInfo(tv, SB_HORZ, &si);
    EXPECT_GT(item.right + si.nPos, client.right) << "the test folder is not deep enough";
    EXPECT_EQ(si.nPos, 0);
    EXPECT_GE(item.top, 0);
    EXPECT_LE(item.bottom, client.bottom);
}

TEST_F(TreePaneTest, ChoosingAFolderBrowsesIt) {
    std::string other = root_ + "\\other";
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\scene.jpg").c_str(), (other + "\\scene.jpg").c_str(), FALSE));
    Open();
    HTREEITEM item = Child(tree_->m_CurrentItem, other);
    ASSERT_NE(item, nullptr);
    KroCall(tree_->m_Tree, KRO_TREE_SELECT_ITEM, (intptr_t)item);
    EXPECT_TRUE(PumpUntil([&] { return lstrcmpiA(frame_->m_CurrentFolder, other.c_str()) == 0; }));
    EXPECT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == 1; }, 20000));
}

}  // namespace
