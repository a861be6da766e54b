// The program's main window: the folder tree on the left, the thumbnail
// album, the tool buttons and the status texts of "Main.wui", and the main
// menu. It owns the thumbnail list, the folder loader, the cache index, the
// tree pane, the shared image cache and the preview-window manager, and
// keeps the view, filter and sort state of "Lumvex.ini".
#pragma once
#include <windows.h>
#include "KroCore.h"
#include "Settings.h"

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

class CBrowserFrame {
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

    // ---- previews ----
    void OpenPreview(int newWindow);
    int OpenPendingFile(const char* path);

    // ---- for the previews, the manager and the dialogs ----
    int GetItemCount() const;
    KROOBJ GetItemImage(int index) const;
    int FindItemByPath(const char* path) const;
    // Turns the file of displayed item index by angle degrees and its thumbnail.
    int RotateItem(int index, int angle, int flag);
    // ---- file operations: deleting, renaming, copying, moving, pasting, dropping ----
    // Copies or moves the files on the clipboard into folder; a folder is not
    // put into itself or below itself. 1 when the shell did it.
    int PasteFiles(const char* folder);
    // Number of files on the clipboard (CF_HDROP).
    static int ClipboardFileCount();
    // ---- end of file operations ----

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

    int    m_RefCount;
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
    void BindHandlers(int bind);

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

    // ---- file operations' state ----
    // ---- end of file operations' state ----
};
