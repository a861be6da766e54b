// The folder tree of a form: the framework's tree control placed in a host
// control, with the current item and path, owner notices and shell
// attribute questions. The browser's folder pane and the folder browser
// dialog derive from it.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "KroCore.h"

class CFolderTree {
public:
    explicit CFolderTree(HWND owner);
    virtual ~CFolderTree();

    // Tells the owner about a newly selected folder: WM_BROWSE_FOLDER (WM_USER + 1000) with this
    // object and the path.
    virtual void NotifyOwner(const char* path);
    // Called after the base handling of every event of the tree; returns 0.
    virtual int OnTreeEvent(KROOBJ sender, int event, intptr_t data, void* context);
    // Stores the selected item.
    virtual void SetCurrentItem(HTREEITEM item);

    // Creates the tree in the form's host control `hostName`, with `style` bits
    // added to the tree's own, and selects the initial path (when it exists)
    // or else the user's pictures folder. 0 when the host or the tree cannot
    // be made.
    int Attach(KROOBJ formRoot, const char* hostName, const char* initialPath, uint32_t style);
    // Copies the current path into out (size bytes); its length, 0 for a null buffer.
    int GetCurrentPath(char* out, int size);
    // The item's file-system path into out (MAX_PATH bytes); "" for a virtual item.
    int GetItemPath(HTREEITEM item, char* out);
    // Whether the item (null: the current one) has the shell attribute bits of mask.
    int HasAttribute(uint32_t mask, HTREEITEM item);
    // Creates a sub-folder of the item ("name (1)" ... when the name is taken),
    // opens the item and selects the new child; the child or 0.
    HTREEITEM CreateSubfolder(HTREEITEM item, const char* name);

    HWND      m_hOwner;
    KROOBJ    m_Host;         // borrowed from the form
    KROOBJ    m_Tree;         // borrowed: the host holds it
    HTREEITEM m_RootItem;
    HTREEITEM m_CurrentItem;
    char      m_CurrentPath[260];

protected:
    static int TreeEventProc(KROOBJ sender, int event, intptr_t data, void* context);
    HWND TreeGrandParent();
};

// Shows `path` in a text control, shortened with "..." to the control's width.
void CompactPathToControl(KROOBJ control, const char* path);
// The shortened text itself, measured with `font` on the screen; the engine's
// default font (Tahoma 11) when font is null.
void CompactPathText(const char* path, int width, HFONT font, char* out, int size);
