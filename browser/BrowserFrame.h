// The program's main window: the folder tree on the left, the thumbnail
// album, the tool buttons and the status texts of "Main.wui", and the main
// menu. It owns the thumbnail list, the folder loader, the cache index, the
// tree pane, the shared image cache and the preview-window manager, and
// keeps the view, filter and sort state of "Lumvex.ini".
#pragma once
#include <windows.h>
#include "KroCore.h"
#include "Settings.h"
#include "DropTargetBase.h"
#include "FInfoDlgOwner.h"

class CThumbList;
class CThumbCacheIndex;
class CFolderThumbLoader;
class CBrowserFolderTree;
class CPreviewWindowManager;
class CImageCache;

// The browser's folder tree control and the thumbnail list's inner "table"
// control, kept for the application's focus hook (0 while they do not exist).
extern KROOBJ g_BrowserTreeCtrl;
extern KROOBJ g_BrowserListCtrl;
// The main menu (menu 101 of the resource library).
extern HMENU g_MainMenu;
// Set when the system is of the NT family (wide file lists on the clipboard).
extern int g_IsNT;
// The window last activated (the main window or one of its popups).
extern HWND g_LastActiveWnd;

class CBrowserFrame : public CDropTargetBase {
public:
    enum { VIEW_MODE_COUNT = 5, FILTER_FLAG_COUNT = 5, SORT_STYLE_COUNT = 5, TYPE_FILTER_COUNT = 4 };

    explicit CBrowserFrame(const char* startFolder);
    virtual ~CBrowserFrame();

    // Creates, fills and shows the window; 0 when the window or its form could
    // not be made.
    int Startup(const char* startFolder);
    // Writes the placement, the browsed folder, the view, filter and sort
    // state and the custom settings. 1 when everything was written.
    int SaveSettings();

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // ---- browsing ----
    void BrowseFolder(const char* path, int resetView);
    void OnFolderLoaded();
    void UpdateFolderStatus();
    void UpdateSelectionStatus();
    void UpdateToolbar();
    // The commands of the view, filter and sort menus (40025..40040).
    void SetViewMode(int mode);
    void ApplyFilterCommand(int id);
    void ApplyFilter(int id);
    void SortList();
    // Runs a main-window command; 1 when the id is one this window carries out.
    int OnCommand(int id);
    // Whether a command of the main menu can be chosen now.
    int IsCommandEnabled(int id);

    // The album's context menu at a point of the client area (WM_RBUTTONUP).
    void ShowContextMenu(POINT client);
    // The enable rules of the tool buttons and the Mark and Lock tooltips.
    void UpdateMarkTooltip();
    void UpdateLockTooltip();

    // ---- previews ----
    void OpenPreview(int newWindow);
    int OpenPendingFile(const char* path);

    // ---- mark, lock and rotate ----
    // 1 when the selection holds a raw item and every selected raw item is marked.
    int AllSelectedMarked();
    // 1 when the selection is not empty and every selected item is locked.
    int AllSelectedLocked();
    // The mark of displayed item index: written into the raw file first, the
    // cell and the previews follow only what the file now holds. 1 when written.
    int SetItemMark(int index, int mark);
    // The lock (the file's read-only attribute) of displayed item index. 1 when set.
    int SetItemLock(int index, int locked);
    // Every selected item; answers how many took the change.
    int MarkSelection(int mark);
    int LockSelection(int locked);
    // For the preview windows: every displayed item of the path.
    void SetMarkByPath(const char* path, int mark);
    void SetLockByPath(const char* path, int locked);
    // Turns the selected pictures: counter-clockwise (ccw 1) or clockwise.
    void RotateSelection(int ccw);
    // Turns the file of displayed item index by angle degrees (counter-
    // clockwise) and then its thumbnail; nothing changes unless the file was
    // turned. 1 when turned.
    int RotateItem(int index, int angle, int flag);

    // ---- tool buttons ----
    void OnMarkClicked();
    void OnLockClicked();
    void OnReelshowClicked();

    // ---- help ----
    void OpenWebPage();
    // 1 when the shell opened the manual.
    int OpenUserManual(HWND parent);
    void ShowAbout(HWND parent);

    // ---- for the previews, the manager and the dialogs ----
    int GetItemCount() const;
    KROOBJ GetItemImage(int index) const;
    int FindItemByPath(const char* path) const;
    int GetRightClickedIndex() const { return m_RightClickedIndex; }
    // ---- file operations: deleting, renaming, copying, moving, pasting, dropping ----
    // Copies or moves the files on the clipboard into folder; a folder is not
    // put into itself or below itself. 1 when the shell did it.
    int PasteFiles(const char* folder);
    // Number of files on the clipboard (CF_HDROP).
    static int ClipboardFileCount();
    // Takes count paths of a packed list (NUL after each, a second NUL at the
    // end) off the list, the previews and the image cache; deleteFirst moves
    // them to the recycle bin first; onlyVanished takes off only the paths
    // that no longer exist (a file the shell could not delete stays listed).
    void RemoveFiles(const char* list, int deleteFirst, int count, int onlyVanished);
    // Copies (copy 1) or moves the files of a CF_HDROP block into destFolder,
    // after asking about files of the same name there; 0 when the block holds
    // no file, else 1. The block stays the caller's.
    int CopyOrMoveFiles(const char* destFolder, HGLOBAL hdrop, int copy);
    // The click on "Btn_Delete" and 40019: the selected unlocked files go to
    // the recycle bin after the confirmation.
    void DeleteSelection();
    // 40084: renames the right-clicked item, keeping its type's extension.
    void RenameRightClicked();
    // After a file of displayed item index was renamed on disk: the image
    // cache, the list item and the previews take the new path. 1 when the
    // list item took it.
    int OnItemRenamed(int displayIndex, const char* oldPath, const char* newPath);
    // 40081/40106 (copy 0) and 40082/40104 (copy 1): the selected files on the clipboard.
    void PutSelectionOnClipboard(int copy);
    // WM_FILES_MOVED_OUT: another program moved the block's files away.
    void OnFilesMovedOut(HGLOBAL hdrop);
    // Adds files of the browsed folder to the list (after a save or a
    // paste into it); files already listed and decoded are loaded afresh.
    void AddFiles(const std::vector<std::string>& paths);
    // Paths about to be added against the listed cells: a decoded cell of one
    // of them is taken off to be loaded afresh, a path whose cell still waits
    // for its decode is dropped from paths. merge 0 empties paths.
    void MergeDroppedPaths(std::vector<std::string>& paths, int merge);
    // The main window as drop target (IDropTarget).
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    // ---- end of file operations ----

    // ---- information window ----
    // (BrowserInfo*.cpp) The window for the selected thumbnail. With a list
    // and a manager, and only when the window exists or show is set: made
    // when missing, given the single selected item's image (none for another
    // count) and shown (activated when asked) or hidden with all others.
    void ShowInfoWindow(int show, int activate);
    // The information window shown again as the manager's flag says (after
    // a selection change, a folder change, an activation, a turn).
    void RefreshInfoWindow();
    // The command 40004 and the "Btn_Information" button: shown or hidden, the other way.
    void ToggleInfoWindow();
    // "Btn_Information" (event 1000): ToggleInfoWindow.
    static int InfoButtonHandler(KROOBJ sender, int event, intptr_t data, void* context);
    // The mark and lock icons after a mark or lock change of the selection.
    void UpdateInfoIcons();
    // WM_REFRESH_INFO_FOR_PATH: the information windows of the displayed
    // item with exactly that path take its image.
    void OnRefreshInfoForPath(const char* path);
    // The information window goes (before the manager does at shut-down).
    void DestroyInfoWindow();
    class CFInfoDlg* GetInfoDlg() const { return m_InfoDlg.Dlg; }

private:
    FInfoDlgOwner m_InfoDlg;

public:
    // ---- end of information window ----

    CThumbList* GetThumbList() const { return m_List; }
    CFolderThumbLoader* GetLoader() const { return m_Loader; }
    CPreviewWindowManager* GetManager() const { return m_Manager; }
    CBrowserFolderTree* GetFolderTree() const { return m_Tree; }
    CImageCache* GetImageCache() const { return m_ImageCache; }
    int IsFolderLoadComplete() const { return m_LoadComplete; }
    ReviewPlacement& GetReviewPlacement() { return m_ReviewPlacement; }
    int GetShowMode() const { return m_ShowMode; }
    int GetShowFlag() const { return m_ShowFlag; }
    int GetSortStyle() const { return m_SortStyle; }
    int GetSortInvert() const { return m_SortInvert; }
    int GetShowOnlyK7R() const { return m_ShowOnlyK7R; }
    // The filter word of a type filter and a mark/lock filter.
    static unsigned FilterWord(int onlyK7R, int flag);
    // The string id of the filter label.
    static int FilterLabelId(int onlyK7R, int flag);

    KROOBJ m_FormRoot;                 // retained
    HWND   m_hWnd;
    char   m_PendingFile[MAX_PATH];    // the file named on the command line
    char   m_CurrentFolder[MAX_PATH];

private:
    int CreateMainWindow();
    int LoadMainForm();
    void ReadViewState();
    void LayoutForm(int width, int height);
    void StopLoader();
    void InitMenu(HMENU menu);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    KROOBJ Control(const char* name) const;
    void SetStatusSize(char* out, size_t size, double bytes) const;
    static int ReviewHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int ViewModeHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int LockHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int MarkHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int DeleteHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int RotateCcwHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int RotateCwHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int ReelshowHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int PrintHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int SaveImageAsHandler(KROOBJ sender, int event, intptr_t data, void* context);
    void BindHandlers(int bind);
    // The album's rectangle in client coordinates (empty without an album).
    void GetAlbumClientRect(RECT* rect) const;
    // Whether the control is enabled now (0 for a missing control).
    static int IsControlEnabled(KROOBJ control);
    void RefreshCell(int index);
    // RotateItem's work: 1 turned, 0 no such item, -1 the file could not be turned.
    int TurnItemFile(int index, int angle, int flag);
    // 1 when the message's pointer was handed out by this thread's own call.
    static int IsOwnPointerMessage();
    // Drops posted messages whose parameters would be taken as pointers.
    static LRESULT CALLBACK PostedPointerFilter(int code, WPARAM wParam, LPARAM lParam);
    int RunBatchRename();

    ReviewPlacement        m_ReviewPlacement;
    CThumbList*            m_List;
    CThumbCacheIndex*      m_CacheIndex;
    CFolderThumbLoader*    m_Loader;
    CBrowserFolderTree*    m_Tree;
    CPreviewWindowManager* m_Manager;
    CImageCache*           m_ImageCache;

    KROOBJ m_ViewItemInfo;     // "view_5"
    KROOBJ m_ViewFolderSizes;  // "view_allfilesizes"
    KROOBJ m_ViewSelection;    // "view_6"
    KROOBJ m_ViewFilter;       // "view_7"
    KROOBJ m_BtnDelete, m_BtnMark, m_BtnSaveImageAs, m_BtnReview, m_RotateGroup, m_BtnReelshow, m_BtnPrint,
        m_BtnLock;

    int m_ShowMode;
    int m_ShowFlag;
    int m_SortStyle;
    int m_ShowOnlyK7R;
    int m_SortInvert;
    int m_GreyReserved;        // keeps 40021..40023 greyed
    int m_RightClickedIndex;
    int m_LoadComplete;
    int m_MaxFilesOneFolder;
    char m_LastCheckedFolder[MAX_PATH];
    int m_FilterCounted = 0;   // this window counts in the posted-pointer filter
    int m_TurningSelection = 0;  // RotateSelection reports failed turns once, itself

    // ---- file operations' state ----
    int m_DropSameDrive = 0;  // set by DragEnter: the dragged files lie on the browsed folder's drive
    DWORD m_DropAllowed = 0;  // set by DragEnter: the effects the drag source offers (0: the drop is refused)
    int m_LastArrived = 0;    // files that reached the target in the last CopyOrMoveFiles
    // ---- end of file operations' state ----
};
