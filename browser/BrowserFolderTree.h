// The folder tree on the left of the main window: the chosen folder is
// browsed at once, and a context menu creates, cuts, copies, pastes and
// deletes folders.
#pragma once
#include "FolderTree.h"

class CBrowserFrame;

class CBrowserFolderTree : public CFolderTree {
public:
    CBrowserFolderTree(HWND ownerWindow, CBrowserFrame* frame);
    ~CBrowserFolderTree() override;

    void NotifyOwner(const char* path) override;
    int OnTreeEvent(KROOBJ sender, int event, intptr_t data, void* context) override;

    // The context menu of the item under the cursor (none: no menu).
    void ShowContextMenu();
    // The commands of the menu on an item; 1 when carried out.
    int CommandEnabled(int id, HTREEITEM item);
    int RunCommand(int id, HTREEITEM item);
    // A sub-folder named after string 30 ("name (0)", "name (1)" ... when a
    // folder or file of that name is there). The new item or 0.
    HTREEITEM NewFolder(HTREEITEM item);
    // Asks, then moves the item's folder to the recycle bin. 1 when deleted.
    int DeleteFolder(HTREEITEM item);
    // The folder name a new folder under parent gets (MAX_PATH bytes).
    static void ChooseNewFolderName(const char* parent, const char* base, char* out);

    HTREEITEM m_RightClickedItem;

private:
    CBrowserFrame* m_Frame;
};
