// KroTreeCtrl: the framework's folder tree control.
//
// A tree control shows the shell namespace (the desktop, its virtual folders
// and the file-system folders below them) in a real comctl32 tree view. It
// lives inside a container control of a form shown on a surface (the "host",
// for example a `vbox` or `panel` named "trev1"): the tree view window is a
// child of the surface window and always covers the host's rectangle; it
// follows the host's layout, visibility and enabled state.
//
// Folders are filled lazily: an item's sub-folders are read when it is first
// expanded (or searched through), and whether it has any is asked only when
// the item is drawn. Icons come from the system image list. Optionally the
// tree watches the folders it shows (shell change notices, and every shown
// and the selected folder with FindFirstChangeNotification) and reports
// changes to its callback as event KRO_EV_TREE_SHELL_CHANGE while it adds
// and removes the affected items itself.
//
// The control is a KroCore object of class KRO_CLASS_UI_TREE, derived from
// the engine's control class: every operation of KroUI.h's "any control"
// list works on it as well (event callback, timers, show, enable, size...).
// Its own operations are the KRO_TREE_* codes of groups 45 and 46 below.
// Like every UI object it belongs to the GUI thread.
//
// Start-up: KroTreeCtrlInit (ordinal 1) after the engine's Kro0InitEngine;
// shut-down: KroTreeCtrlUninit (ordinal 2).
#pragma once
#include <stdint.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include "KroCore.h"
#include "KroUI.h"

#ifdef KROTREE_BUILD
#define KROTREE_API
#else
#define KROTREE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KRO_CLASS_UI_TREE = 0x72747575   // "uutr": the folder tree control
};

// Items are the tree view's own item handles (HTREEITEM). Positions for
// KRO_TREE_INSERT_ROOT:
#define KRO_TREE_ROOT  ((uintptr_t)0xFFFF0000)   // TVI_ROOT: a top-level item
#define KRO_TREE_LAST  ((uintptr_t)0xFFFF0002)   // TVI_LAST: after the others

// Style bits (KRO_TREE_SET_STYLE / KRO_TREE_GET_STYLE). A new tree has none.
enum {
    KRO_TREE_STYLE_LINES          = 0x0001,  // lines between items, also at the top level
    KRO_TREE_STYLE_BUTTONS        = 0x0002,  // +/- buttons beside folders with sub-folders
    KRO_TREE_STYLE_HIDDEN         = 0x0004,  // hidden folders are shown too
    KRO_TREE_STYLE_HOT_TRACK      = 0x0008,  // the item under the pointer is underlined
    KRO_TREE_STYLE_SHOW_SELECTION = 0x0020,  // the selection stays visible without the focus
    KRO_TREE_STYLE_VIRTUAL        = 0x1000   // virtual folders (network, bin, ...) are shown;
                                             // without it only file-system folders and their
                                             // ancestors (the computer, drives)
};

// Options (KRO_TREE_OPTION_48 ... _64): a = the new value; result 1.
//   KRO_TREE_OPTION_48  icons: 1 shows the shell's small icons (default 0).
//   KRO_TREE_OPTION_49  tool tips: 1 shows an item's full name in a tool tip when the pane
//                       cuts it (default 0).
//   KRO_TREE_OPTION_55  watching: 1 watches the shown folders and the selected folder,
//                       follows folder changes in the tree and reports changes with
//                       KRO_EV_TREE_SHELL_CHANGE (default 0).
//   KRO_TREE_OPTION_64  the most folders watched at once, 1 to 1024 (default 64): the
//                       selected folder first, then the open folders above it, then
//                       the other open folders.

// Record of KRO_TREE_INSERT_ROOT: 13 32-bit fields, 52 bytes.
typedef struct KroTreeInsert {
    uintptr_t     Parent;       // KRO_TREE_ROOT (only top-level items can be inserted)
    uintptr_t     InsertAfter;  // KRO_TREE_LAST, or KRO_TREE_FIRST (0xFFFF0001)
    uint32_t      Mask;         // KRO_TREE_INSERT_* bits of the fields given; 0: the desktop
    const char*   Path;         // KRO_TREE_INSERT_PATH: this folder is the item
    LPCITEMIDLIST Pidl;         // KRO_TREE_INSERT_PIDL: an absolute identifier list (copied)
    const char*   Text;         // KRO_TREE_INSERT_TEXT: the shown name instead of the shell's
    int32_t       Reserved[7];  // 0
} KroTreeInsert;
#define KRO_TREE_FIRST ((uintptr_t)0xFFFF0001)
enum { KRO_TREE_INSERT_PATH = 1, KRO_TREE_INSERT_PIDL = 2, KRO_TREE_INSERT_TEXT = 4 };

// Record of KRO_TREE_SET_ROOTS: 16 bytes.
typedef struct KroTreeRoots {
    uintptr_t Shown;      // the top-level item scrolled to the top (0: none)
    uintptr_t Expanded;   // a top-level item opened now (0: none)
    int32_t   Reserved[2];
} KroTreeRoots;

// Item flags (KRO_TREE_GET_ITEM_FLAGS).
enum {
    KRO_TREE_FLAG_FILLED     = 0x01,  // its sub-folders have been read
    KRO_TREE_FLAG_CUT        = 0x02,  // marked by KRO_TREE_CUT
    KRO_TREE_FLAG_CAN_RENAME = 0x04,  // SFGAO_CANRENAME
    KRO_TREE_FLAG_CAN_DELETE = 0x08,  // SFGAO_CANDELETE
    KRO_TREE_FLAG_FOLDER     = 0x10,  // SFGAO_FOLDER
    KRO_TREE_FLAG_CAN_MOVE   = 0x20,  // SFGAO_CANMOVE
    KRO_TREE_FLAG_CAN_COPY   = 0x40,  // SFGAO_CANCOPY
    KRO_TREE_FLAG_FILESYSTEM = 0x80   // a file-system folder (it has a path)
};

// Events to the tree's callback, besides the engine's (timer, layout, focus):
//   KRO_EV_NOTIFY (10001)    every notification of the tree view (data = NMHDR*, ANSI codes:
//                            TVN_SELCHANGEDA -402, TVN_ITEMEXPANDEDA -406, NM_RCLICK -5,
//                            NM_DBLCLK -3, ...), after the tree's own handling; a result
//                            the notification needs (TVN_ITEMEXPANDING...) is the tree's.
//   KRO_EV_TREE_SHELL_CHANGE a change in a watched folder (option 55); data = const
//                            KroTreeChange*, valid during the call.
enum { KRO_EV_TREE_SHELL_CHANGE = 10005 };

typedef struct KroTreeChange {
    int32_t       Kind;      // SHCNE_* code: SHCNE_RENAMEITEM 1, SHCNE_CREATE 2, SHCNE_DELETE 4
                             // (files); SHCNE_MKDIR 8, SHCNE_RMDIR 0x10, SHCNE_RENAMEFOLDER
                             // 0x20000 (folders); SHCNE_UPDATEDIR 0x1000 (a folder changed
                             // in a way the tree could not tell apart)
    LPCITEMIDLIST Pidls[2];  // absolute identifier lists; the second one is the new name of a
                             // rename, else 0
} KroTreeChange;

// ---------------------------------------------------------------------------
// Operations (Kro0Inter; names in kro_ops.h). Results 0 for failure.
// ---------------------------------------------------------------------------
//   KRO_CREATE_TREE (45, 0)         on a host container: a new tree control inside it
//                                   (borrowed: the host holds it). The engine does not
//                                   answer this on its own controls yet; KroTreeCreate
//                                   below does the same.
//   KRO_TREE_SET_STYLE (46, 0)      a = style bits (they replace the old ones). 1.
//   KRO_TREE_GET_STYLE (46, 1)      the style bits.
//   KRO_TREE_SET_ROOTS (46, 2)      a = const KroTreeRoots*. 1.
//   KRO_TREE_GET_ITEM_PATH (46, 3)  a = item, b = char[MAX_PATH] out: the item's file-system
//                                   path (no trailing backslash but for a drive root);
//                                   returns its length, 0 (and "") for a virtual item.
//   KRO_TREE_SELECT_PATH (46, 4)    a = item to search under, b = path: opens the folders down
//                                   to the path and selects its item (the tree view reports
//                                   TVN_SELCHANGEDA). Returns the item; when the path cannot be
//                                   reached the nearest shown ancestor is selected and 0 given.
//   KRO_TREE_ENSURE_VISIBLE (46, 7) a = item: scrolls and opens its parents. 1.
//   KRO_TREE_EXPAND (46, 10)        a = item, b = 1 close, 2 open, 3 toggle (the sub-folders
//                                   are read first). 1.
//   KRO_TREE_GET_ITEM_INFO (46, 18) a = TVITEMA* with mask and hItem set: as TVM_GETITEMA; the
//                                   TVIF_PARAM value is the item's absolute identifier list
//                                   (borrowed; never 0 for an item of the tree). 1.
//   KRO_TREE_HIT_TEST (46, 29)      a = const POINT* in the tree window's client coordinates:
//                                   the item whose label or icon is there, or 0.
//   KRO_TREE_INSERT_ROOT (46, 30)   a = const KroTreeInsert*: a new top-level item, or 0.
//   KRO_TREE_SELECT_ITEM (46, 31)   a = item (0 clears the selection). 1.
//   KRO_TREE_GET_HWND (46, 52)      the tree view window (also KRO_GET_HWND); 0 until the host
//                                   is shown on a surface.
//   KRO_TREE_FIND_CHILD (46, 58)    a = parent item, b = path: the direct child with that path
//                                   (without regard to case), reading the parent's
//                                   sub-folders first; or 0.
//   KRO_TREE_GET_ITEM_FLAGS (46, 65) a = item: KRO_TREE_FLAG_* bits (0 for a bad item).
//   KRO_TREE_CREATE_FOLDER (46, 66) a = parent item, b = char[MAX_PATH] name in and out: creates
//                                   the folder in the parent's folder, as "name (1)", "name (2)"
//                                   ... when the name is taken, and writes the name used back.
//                                   A name that is empty, holds \ / : * ? " < > |, a control
//                                   character or "..", is "." or ends in a dot or a blank is
//                                   refused before anything is created. Returns the new child
//                                   item (the parent is filled when it was not), or 0.
//   KRO_TREE_DELETE_FOLDER (46, 67) a = item, b = 1 without the shell's confirmation, 0 with:
//                                   the folder goes to the recycle bin and its item away. 1.
//   KRO_TREE_CUT (46, 69), KRO_TREE_COPY (46, 70)
//                                   a = item: the folder goes on the clipboard (CF_HDROP and
//                                   "Preferred DropEffect" 2 for cut, 1 for copy); a cut item
//                                   is shown dimmed until the next cut or copy. 1.

// Start-up and shut-down (ordinals 1 and 2). Idempotent. Init needs the
// engine (it starts it when it is not up); 1 / 0.
KROTREE_API int  KroTreeCtrlInit(void);
KROTREE_API void KroTreeCtrlUninit(void);
// A new tree control in a host container control (the same as KRO_CREATE_TREE on
// the host); borrowed (the host holds it), 0 when the host is no container or the
// library is not initialised.
KROTREE_API KROOBJ KroTreeCreate(KROOBJ host);

#ifdef __cplusplus
}
#endif
