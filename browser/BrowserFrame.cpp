/*
 * Builds the browser's main window and runs its messages: Startup reads the saved state, makes the
 * window, loads the form into it and then adds the tree, the image cache and the preview manager.
 * A folder change passes through BrowseFolder, which stops the old loader, empties the list and
 * starts a new loader; that work ends in OnFolderLoaded, which brings the status texts and the
 * previews up to date. WindowProc finds the frame through the window's user data and hands the
 * message to OnMessage, which treats it itself or offers it to the UI toolkit. List, loader, tree
 * and manager can be null when their creation failed or has not happened yet, so code that uses
 * them tests first. Teardown keeps a strict order, since the loader fills the list and the cache
 * index and the form holds pointers to this object.
 */
#include "BrowserFrame.h"

#include <mbstring.h>
#include <new>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "AboutDialogs.h"
#include "AppGlobals.h"
#include "BrowserFolderTree.h"
#include "BrowserMessages.h"
#include "CustomSettings.h"
#include "FileUtils.h"
#include "FolderThumbLoader.h"
#include "ImageCache.h"
#include "ImageFileOps.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "PropertyIds.h"
#include "KroUI.h"
#include "ModalHook.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "SettingsLoadNotice.h"
#include "ThumbCacheIndex.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "PrintCommand.h"
#include "WaitCursor.h"
#include "WarningDlg.h"

KROOBJ g_BrowserTreeCtrl;
KROOBJ g_BrowserListCtrl;
HMENU g_MainMenu;
int g_IsNT;
HWND g_LastActiveWnd;

namespace {

// The smallest size the user can drag the window to, given in the answer to WM_GETMINMAXINFO.
const int kMinTrackWidth = 750;
const int kMinTrackHeight = 500;
const uint32_t kTreeStyle = 4139;
const char kCacheIndexFile[] = "VntCache.xml";

// String ids of the main window's texts.
enum { kStrTitleLumora = 43, kStrOpenRefused = 233 };

// The radio of each view mode, in mode order.
const char* const kViewRadios[CBrowserFrame::VIEW_MODE_COUNT] = {
    "Radio_SmallThumb1", "Radio_SmallThumb", "Radio_MediumThumb", "Radio_LargeThumb", "Radio_Detail"};

// The filter of posted messages that would carry pointers, while a main window exists.
HHOOK s_PointerFilter;
// Number of frames that share the hook: the step from 0 to 1 installs it, the step back to 0
// removes it.
int s_FilteredWindows;

// The private messages whose parameters the window takes as addresses.
bool CarriesPointer(UINT msg) {
    // This list and the IsOwnPointerMessage tests in OnMessage belong together: a new message that
    // carries an address needs both.
    return msg == WM_BROWSE_FOLDER || msg == WM_FILES_MOVED_OUT || msg == WM_REFRESH_INFO_FOR_PATH ||
           msg == WM_QUERY_NAME_EXISTS;
}

// Valid values run from 0 to count - 1: InRange(4, 5, 0) gives 4, while 5 or -1 gives the fallback
// 0.
int InRange(int value, int count, int fallback) { return (value >= 0 && value < count) ? value : fallback; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and teardown
// ---------------------------------------------------------------------------

CBrowserFrame::CBrowserFrame(const char* startFolder)
    : m_FormRoot(0), m_hWnd(nullptr), m_List(nullptr), m_CacheIndex(nullptr), m_Loader(nullptr),
      m_Tree(nullptr), m_Manager(nullptr), m_ImageCache(nullptr), m_ViewItemInfo(0), m_ViewFolderSizes(0),
      m_ViewSelection(0), m_ViewFilter(0), m_BtnDelete(0), m_BtnMark(0), m_BtnSaveImageAs(0), m_BtnReview(0),
      m_RotateGroup(0), m_BtnReelshow(0), m_BtnPrint(0), m_BtnLock(0), m_ShowMode(1), m_ShowFlag(0),
      m_SortStyle(0), m_ShowOnlyK7R(3), m_SortInvert(0), m_GreyReserved(1), m_RightClickedIndex(-1),
      m_LoadComplete(0), m_MaxFilesOneFolder(300) {
    memset(&m_ReviewPlacement, 0, sizeof m_ReviewPlacement);
    m_PendingFile[0] = 0;
    m_CurrentFolder[0] = 0;
    m_LastCheckedFolder[0] = 0;
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    // GetVersionExA fails unless the size field is filled in first; on a failure g_IsNT becomes 0.
    version.dwOSVersionInfoSize = sizeof version;
    g_IsNT = (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) ? 1 : 0;
    // The result is not passed on: after a failed start the object still exists and m_hWnd is
    // null, which is how a caller can tell.
    Startup(startFolder);
    EnsurePrintManager();
    LoadReviewPlacement(&m_ReviewPlacement, 1, 0);
}

CBrowserFrame::~CBrowserFrame() {
    delete g_PrintManager;
    g_PrintManager = nullptr;
    // The workers go before the list and the cache index they fill.
    StopLoader();
    delete m_Tree;
    m_Tree = nullptr;
    g_BrowserTreeCtrl = 0;
    // The information window keeps the manager's pointer: it goes first.
    DestroyInfoWindow();
    delete m_Manager;
    m_Manager = nullptr;
    delete m_ImageCache;
    m_ImageCache = nullptr;
    // The window is still there only if it was not closed before; WM_NCDESTROY sets m_hWnd to
    // null. The user data is cleared first, so the messages sent during DestroyWindow go to
    // DefWindowProcA and not into a half-dismantled object.
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
    // A frame that never got a window never raised the count, and m_FilterCounted keeps it from
    // lowering it. The hook goes with the last counted frame.
    if (m_FilterCounted && --s_FilteredWindows == 0 && s_PointerFilter) {
        UnhookWindowsHookEx(s_PointerFilter);
        s_PointerFilter = nullptr;
    }
    if (g_MainWnd && g_MainWnd == m_hWnd) g_MainWnd = nullptr;
    m_hWnd = nullptr;
    delete m_List;
    m_List = nullptr;
    g_BrowserListCtrl = 0;
    if (g_BrowserFocus) g_BrowserFocus = 0;
    delete m_CacheIndex;
    m_CacheIndex = nullptr;
    // The handlers lose their pointer to this object before the release: the form may live on if
    // something else retains it.
    BindHandlers(0);
    Kro0Release(m_FormRoot);
    m_FormRoot = 0;
}

void CBrowserFrame::StopLoader() {
    // Also runs when there is no loader, for instance before the first folder, and then passes
    // null on. BrowseFolder, WM_DESTROY and the destructor all come through here.
    CFolderThumbLoader* loader = m_Loader;
    m_Loader = nullptr;   // cleared first: the loader is deleted once, whoever comes second
    CFolderThumbLoader::DestroyLoader(loader);
}

void CBrowserFrame::ReadViewState() {
    // Values edited into the file that name no mode, filter or key fall back
    // to the defaults, so that no menu id or table index comes from outside
    // its range. A view mode outside the table keeps the smallest radio.
    m_ShowMode = ReadThumbShowMode();
    int onlyK7R = 3, flag = 0;
    ReadThumbFilter(&onlyK7R, &flag);
    // 3 is the entry without a type restriction: FilterWord has the word 0 there.
    m_ShowOnlyK7R = InRange(onlyK7R, TYPE_FILTER_COUNT, 3);
    m_ShowFlag = InRange(flag, FILTER_FLAG_COUNT, 0);
    int style = 0, invert = 0;
    ReadThumbSort(&style, &invert);
    m_SortStyle = InRange(style, SORT_STYLE_COUNT, 0);
    // Any non-zero value from the file becomes 1, so the flag is stored and compared as 0 or 1.
    m_SortInvert = invert ? 1 : 0;
}

// The order matters: the view state is read before the form is loaded, because LoadMainForm builds
// the list with m_ShowMode and applies the saved filter and sort. The tree comes after the form,
// as it attaches to a control of it.
int CBrowserFrame::Startup(const char* startFolder) {
    char path[MAX_PATH] = "";
    ReadLastBrowsePath(path);
    // A start path given by the caller wins over the remembered one when it exists; otherwise the
    // remembered path stays.
    if (startFolder && startFolder[0] && PathFileExistsA(startFolder)) lstrcpynA(path, startFolder, MAX_PATH);
    lstrcpynA(m_CurrentFolder, path, MAX_PATH);

    ReadViewState();
    GetCustomSettingStore().Load("");
    m_MaxFilesOneFolder = ReadMaxFilesOneFolder();

    if (!CreateMainWindow()) return 0;
    if (!LoadMainForm()) {
        // A window without its form is of no use: it goes, and the program
        // ends instead of waiting on a window nobody can see.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        // The user data is already cleared, so OnMessage sees nothing of this destruction. The
        // filter count taken in CreateMainWindow stays and is given back by the destructor.
        DestroyWindow(m_hWnd);
        if (g_MainWnd == m_hWnd) g_MainWnd = nullptr;
        m_hWnd = nullptr;
        return 0;
    }

    {
        // The main window was created without WS_VISIBLE and is still hidden while the splash
        // runs; RunModal must return before the start goes on.
        CSplashDlg splash(m_hWnd);
        splash.RunModal();
    }

    m_Tree = new (std::nothrow) CBrowserFolderTree(m_hWnd, this);
    if (m_Tree) {
        // The global is set only after a successful attach, so the focus code finds either a
        // working tree control or 0.
        if (m_Tree->Attach(m_FormRoot, "trev1", path, kTreeStyle)) g_BrowserTreeCtrl = m_Tree->m_Tree;
    }

    RECT rect;
    int zoomed = 0;
    // The position was already used when the window was created; this second read is for the
    // maximized flag.
    ReadMainWindowRect(&rect, &zoomed, 0);
    ShowWindow(m_hWnd, zoomed ? SW_MAXIMIZE : SW_SHOW);
    UpdateWindow(m_hWnd);
    // Custom settings the store could not keep are told about once, over the shown window.
    ShowSettingsLoadNotice(m_hWnd);

    // Messages have been arriving since the window was made, and up to here cache and manager are
    // null. This is one reason why the message code tests m_Manager.
    m_ImageCache = new (std::nothrow) CImageCache(this);
    m_Manager = new (std::nothrow) CPreviewWindowManager(this);
    // Nothing is selected yet: the window says so until the folder is in.
    if (m_Manager && m_Manager->IsInfoWindowShown()) ShowInfoWindow(1, 0);
    return 1;
}

// Makes the hidden window and ties it to this object. 1 on success; on 0 neither m_hWnd nor
// g_MainWnd has been changed.
int CBrowserFrame::CreateMainWindow() {
    char name[MAX_PATH];
    lstrcpynA(name, GetResString(192), MAX_PATH);
    // The menu belongs to the window and goes with it: every window gets its own.
    if (!g_MainMenu || !IsMenu(g_MainMenu)) g_MainMenu = g_ResourceModule.LoadMenu(IDM_MAIN_MENU);

    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    // The text of string 192 serves as class name and as window title.
    RegisterProgramWindowClass(name, WindowProc, MAKEINTRESOURCEA(IDM_MAIN_MENU));

    RECT rect;
    ReadMainWindowRect(&rect, nullptr, 0);
    // During this call the user data is still empty, so WM_CREATE and the first size messages go
    // to DefWindowProcA. LoadMainForm therefore lays out the form once by itself.
    HWND hwnd = CreateWindowExA(0, name, name, WS_OVERLAPPEDWINDOW, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, g_MainMenu, instance, nullptr);
    if (!hwnd) return 0;
    m_hWnd = hwnd;
    g_MainWnd = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    // Needs OLE initialized on this thread. The registration is taken back in WM_DESTROY.
    RegisterDragDrop(hwnd, this);
    m_FilterCounted = 1;
    // The hook watches the queue of this thread alone, which is where the messages posted to the
    // window arrive.
    if (s_FilteredWindows++ == 0)
        s_PointerFilter = SetWindowsHookExA(WH_GETMESSAGE, PostedPointerFilter, nullptr, GetCurrentThreadId());
    return 1;
}

// Finds a control of the form by its name; 0 before the form is loaded or when the name is
// missing. The fields filled from it are not released here, so they are good only as long as the
// form is held.
KROOBJ CBrowserFrame::Control(const char* name) const {
    return m_FormRoot ? (KROOBJ)KroCall(m_FormRoot, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

// With bind 0 the same names are registered again with null handlers and a null owner, which
// detaches the form from this object. Without a form nothing happens.
void CBrowserFrame::BindHandlers(int bind) {
    if (!m_FormRoot) return;
    // The owner comes back to the static handlers as their context, and they cast it to
    // CBrowserFrame.
    void* owner = bind ? this : nullptr;
    const HandlerEntry table[] = {
        {"Btn_Review", bind ? ReviewHandler : nullptr, owner},
        {"radg_1", bind ? ViewModeHandler : nullptr, owner},
        {"Btn_Lock", bind ? LockHandler : nullptr, owner},
        {"Btn_Mark", bind ? MarkHandler : nullptr, owner},
        {"Btn_Delete", bind ? DeleteHandler : nullptr, owner},
        {"Btn_RotateCCW", bind ? RotateCcwHandler : nullptr, owner},
        {"Btn_RotateCW", bind ? RotateCwHandler : nullptr, owner},
        {"Btn_Print", bind ? PrintHandler : nullptr, owner},
        {"Btn_SaveImageAs", bind ? SaveImageAsHandler : nullptr, owner},
        {"Btn_Reelshow", bind ? ReelshowHandler : nullptr, owner},
        {"Btn_Information", bind ? InfoButtonHandler : nullptr, owner},
    };
    // The number of entries is worked out from the table, so a new button needs just a new row.
    KroCall(m_FormRoot, KRO_SET_HANDLERS, (intptr_t)(sizeof table / sizeof table[0]), (intptr_t)table);
}

void CBrowserFrame::LayoutForm(int width, int height) {
    if (!m_FormRoot) return;
    KroSize size = {width, height};
    KroCall(m_FormRoot, KRO_SET_SIZE, (intptr_t)&size);
    // At once, not posted: the next paint shows the form at the window's size.
    KroCall(m_FormRoot, KRO_RELAYOUT);
}

int CBrowserFrame::LoadMainForm() {
    KROOBJ root = CreateUiSurface(m_hWnd, "Main.wui", 0);
    if (!root) return 0;
    // Control searches below m_FormRoot, so the root has to be stored before the handlers are
    // bound and the fields filled.
    m_FormRoot = Kro0Retain(root);
    BindHandlers(1);
    m_ViewItemInfo = Control("view_5");
    m_ViewFolderSizes = Control("view_allfilesizes");
    m_ViewSelection = Control("view_6");
    m_ViewFilter = Control("view_7");
    m_BtnDelete = Control("Btn_Delete");
    m_BtnMark = Control("Btn_Mark");
    m_BtnSaveImageAs = Control("Btn_SaveImageAs");
    m_BtnReview = Control("Btn_Review");
    m_RotateGroup = Control("cata_10");
    m_BtnReelshow = Control("Btn_Reelshow");
    m_BtnPrint = Control("Btn_Print");
    m_BtnLock = Control("Btn_Lock");
    if (KROOBJ c = Control("cata_2")) KroCall(c, KRO_SHOW, 0);
    if (KROOBJ c = Control("splt_1")) KroCall(c, KRO_SHOW, 0);

    // Modes 1 to 4 stay as they are; 0 and everything outside the table become 0. A saved 7 thus
    // selects "Radio_SmallThumb1".
    int radio = (m_ShowMode >= 1 && m_ShowMode <= 4) ? m_ShowMode : 0;
    if (KROOBJ c = Control(kViewRadios[radio])) KroCall(c, KRO_CHECK_RADIO, 1);
    // The list takes no mode outside its table: the one the radio shows.
    m_ShowMode = radio;

    if (m_ViewItemInfo) KroCall(m_ViewItemInfo, KRO_SHOW, 0);
    if (m_ViewFolderSizes) KroCall(m_ViewFolderSizes, KRO_SHOW, 0);
    if (m_ViewSelection) KroCall(m_ViewSelection, KRO_SHOW, 0);
    // Nothing is listed yet: saving images as waits for a raw file
    // (UpdateToolbar); the other buttons follow the selection.
    if (KROOBJ c = Control("Btn_SaveImageAs")) KroCall(c, KRO_ENABLE, 0);

    // Without the album there is no list and m_List stays null; the window still opens.
    if (KROOBJ album = Control("albm_1")) {
        m_List = new (std::nothrow) CThumbList(m_ShowMode);
        if (m_List) {
            m_List->Attach(album);
            g_BrowserListCtrl = (KROOBJ)KroCall(album, KRO_FIND_CHILD, 1, (intptr_t) "table");
        }
    }
    m_CacheIndex = new (std::nothrow) CThumbCacheIndex();
    if (m_CacheIndex) {
        // The index lies under a fixed name that MoveToExeDirectory completes; WM_DESTROY builds
        // the path in the same way when it saves, so both must name the same file.
        char path[MAX_PATH];
        lstrcpyA(path, kCacheIndexFile);
        if (MoveToExeDirectory(path)) m_CacheIndex->Load(path);
    }

    // The size messages sent during creation came before the form existed, so the first layout is
    // done here.
    RECT client;
    GetClientRect(m_hWnd, &client);
    LayoutForm(client.right - client.left, client.bottom - client.top);

    // The saved flag is turned into its menu id, and ApplyFilter turns it back. One call thus sets
    // the filter, the sort order, the label and the state of the review button.
    ApplyFilter(ID_SHOW_ALL + m_ShowFlag);
    return 1;
}

// With &= each part is written even when an earlier one failed. The combination is bitwise, so the
// writers must answer 0 or 1: 1 & 2 would give 0 and look like a failure.
int CBrowserFrame::SaveSettings() {
    int ok = SaveMainWindowPlacement();
    ok &= WriteLastBrowsePath(m_CurrentFolder);
    ok &= WriteThumbShowMode(m_ShowMode);
    ok &= WriteThumbFilter(m_ShowOnlyK7R, m_ShowFlag);
    ok &= WriteThumbSort(m_SortStyle, m_SortInvert);
    ok &= GetCustomSettingStore().Save("");
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Browsing and status
// ---------------------------------------------------------------------------

void CBrowserFrame::BrowseFolder(const char* path, int resetView) {
    // Shows another folder: the old load is stopped, the list emptied and a new load started. The
    // call returns without waiting for OnFolderLoaded, so m_LoadComplete stays 0 for now.
    if (!path) return;
    WaitCursor wait;
    char folder[MAX_PATH];
    lstrcpynA(folder, path, MAX_PATH);   // path may be this object's own buffer
    lstrcpynA(m_CurrentFolder, folder, MAX_PATH);
    // The current directory belongs to the whole process: relative file names resolve against this
    // folder from now on.
    SetCurrentDirectoryA(folder);
    // Must come before RemoveAll: a loader still at work would put pictures of the old folder into
    // the emptied list.
    StopLoader();
    if (!m_List) return;
    m_List->RemoveAll();
    // A newly chosen folder (WM_BROWSE_FOLDER) passes 1, reloading the same folder passes 0 and
    // leaves this option alone.
    if (resetView) m_List->SetAlbumOption65(1);
    if (m_BtnSaveImageAs) KroCall(m_BtnSaveImageAs, KRO_ENABLE, 0);
    m_LoadComplete = 0;
    m_Loader = new (std::nothrow) CFolderThumbLoader(m_List, m_CacheIndex);
    if (m_Loader) m_Loader->LoadFolder(folder);
    if (m_ViewItemInfo) KroCall(m_ViewItemInfo, KRO_SHOW, 0);
    if (m_ViewSelection) KroCall(m_ViewSelection, KRO_SHOW, 0);
    UpdateToolbar();
    // The information window says "nothing selected" while the new folder loads.
    if (m_Manager) RefreshInfoWindow();
}

void CBrowserFrame::OnFolderLoaded() {
    // Runs on WM_FOLDER_LOADED, when the loader has finished. List positions are synchronized
    // before the selection status is written.
    m_LoadComplete = 1;
    UpdateFolderStatus();
    if (m_List)
        for (int i = 0; i < m_List->GetCellCount(); ++i)
            if (CThumbCell* cell = m_List->GetCell(i)) cell->SetValue(1, 1);
    if (m_Manager) {
        m_Manager->SyncListPositions();
        UpdateSelectionStatus();
    }
    // Posted, not called, so that this message is finished before a preview opens. The path is
    // cleared on arrival, so a later folder does not open the file again.
    if (m_PendingFile[0]) PostMessageA(m_hWnd, WM_OPEN_PENDING_FILE, 0, 0);
}

// Joins one type bit with one mark or lock bit. FilterWord(1, 2) gives FILTER_ONLY_JPEG |
// FILTER_UNMARKED, FilterWord(3, 0) gives 0 and lets everything through. The tables must keep the
// order of the stored indexes.
unsigned CBrowserFrame::FilterWord(int onlyK7R, int flag) {
    static const unsigned kType[TYPE_FILTER_COUNT] = {CThumbList::FILTER_ONLY_K7R, CThumbList::FILTER_ONLY_JPEG,
                                                      CThumbList::FILTER_ONLY_TIFF, 0};
    static const unsigned kFlag[FILTER_FLAG_COUNT] = {0, CThumbList::FILTER_MARKED, CThumbList::FILTER_UNMARKED,
                                                      CThumbList::FILTER_LOCKED, CThumbList::FILTER_UNLOCKED};
    return kType[InRange(onlyK7R, TYPE_FILTER_COUNT, 3)] | kFlag[InRange(flag, FILTER_FLAG_COUNT, 0)];
}

// Rows are type filters, columns are mark and lock filters. A 0 marks a pair without a text of its
// own and falls back to 17: (2, 3) gives 74, (1, 1) gives 17.
int CBrowserFrame::FilterLabelId(int onlyK7R, int flag) {
    static const int kLabels[TYPE_FILTER_COUNT][FILTER_FLAG_COUNT] = {
        {17, 18, 19, 20, 21}, {70, 0, 0, 71, 72}, {73, 0, 0, 74, 75}, {22, 23, 24, 25, 26}};
    if (onlyK7R < 0 || onlyK7R >= TYPE_FILTER_COUNT || flag < 0 || flag >= FILTER_FLAG_COUNT) return 17;
    int id = kLabels[onlyK7R][flag];
    return id ? id : 17;
}

void CBrowserFrame::ApplyFilterCommand(int id) {
    // The menu command needs more than ApplyFilter: another filter changes which items are
    // displayed and at which position, so the toolbar and the open previews have to follow.
    ApplyFilter(id);
    UpdateToolbar();
    if (m_Manager) m_Manager->SyncListPositions();
}

void CBrowserFrame::ApplyFilter(int id) {
    // ID_SHOW_ALL + 3 sets the flag 3, locked files. Another id leaves the flag as it is, and the
    // current filter is applied afresh. The ids must stay consecutive and in the order of the
    // table in FilterWord.
    if (id >= ID_SHOW_ALL && id <= ID_SHOW_UNLOCKED) m_ShowFlag = id - ID_SHOW_ALL;
    if (m_List) {
        m_List->SetFilter(FilterWord(m_ShowOnlyK7R, m_ShowFlag));
        SortList();
    }
    if (m_ViewFilter && g_StringTable) {
        KROOBJ item = (KROOBJ)KroCall(g_StringTable, KRO_GET_RESOURCE, FilterLabelId(m_ShowOnlyK7R, m_ShowFlag));
        if (item) KroCall(m_ViewFilter, KRO_SET_TEXT_OBJECT, (intptr_t)item);
    }
    // Counted after the filter was set: a filter that leaves no item also greys the review button.
    if (m_BtnReview && m_List) KroCall(m_BtnReview, KRO_ENABLE, m_List->GetCount() > 0 ? 1 : 0);
    UpdateSelectionStatus();
}

void CBrowserFrame::SortList() {
    // The first argument is the opposite of m_SortInvert: 0, the normal order, is passed as 1.
    if (m_List) m_List->Sort(m_SortInvert == 0 ? 1 : 0, m_SortStyle);
}

void CBrowserFrame::SetViewMode(int mode) {
    // Accepts 0 to 4; another value changes neither radio nor list, which also keeps the index
    // into kViewRadios in range.
    if (mode < 0 || mode >= VIEW_MODE_COUNT) return;
    if (KROOBJ c = Control(kViewRadios[mode])) KroCall(c, KRO_CHECK_RADIO, 1);
    m_ShowMode = mode;
    if (m_List) m_List->SetViewMode(mode);
}

// ---------------------------------------------------------------------------
// Previews
// ---------------------------------------------------------------------------

void CBrowserFrame::OpenPreview(int newWindow) {
    // Opens the first selected item, or item 0 when nothing is selected. An existing preview is
    // reused, first the active one, then window 0; a new one is made if there is none or newWindow
    // is set.
    if (!m_List || !m_Manager) return;
    CPreviewManagerLock lock(m_Manager);
    int index = 0;
    int cursor = m_List->LoadSelection();
    if (cursor) index = m_List->NextSelected(cursor);
    if (index < 0) index = 0;
    KROOBJ image = GetItemImage(index);
    // An image without layers has nothing to show, so no window is made for it.
    if (!image || KroCall(image, KRO_IMAGE_GET_LAYER_COUNT) <= 0) return;
    CPreviewWindow* window = m_Manager->GetActiveWindow();
    if (!window) window = m_Manager->GetWindow(0);
    if (!window || newWindow) {
        window = m_Manager->CreatePreviewWindow(CImageObject::IsRaw(image), nullptr);
        if (!window) {
            CWarningDlg box(m_hWnd, kStrTitleLumora, WARNING_LAYOUT_MESSAGE);
            box.SetMessage(1, GetResString(kStrOpenRefused));
            box.RunModal();
            return;
        }
        m_Manager->Activate(window);
    }
    // The window needs its image before position, controls and loading can follow; if it refuses
    // the image, the rest is skipped.
    if (!window->SetImage(image, index)) return;
    window->SetListPosition(index, GetItemCount());
    window->UpdateControls();
    window->StartLoad();
    window->ShowZoomPercent();
    if (IsIconic(window->GetHwnd())) SendMessageA(window->GetHwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(window->GetHwnd());
    SetActiveWindow(window->GetHwnd());
}

int CBrowserFrame::OpenPendingFile(const char* path) {
    // Answers 0 when opened, 1 without a list, 2 when the path is unknown, 3 when the item has no
    // image, 4 without a manager or window, 5 when the window refuses the image. Unlike
    // OpenPreview it makes a new window each time.
    if (!m_List) return 1;
    CPreviewManagerLock lock(m_Manager);
    int index = FindItemByPath(path);
    KROOBJ image = 0;
    if (index < 0) {
        // The file is not among the displayed items, so the list is asked for its image directly.
        // It then has no display position and is shown as number 0 of 1.
        image = m_List->FindImageByPath(path);
        if (!image) return 2;
    } else {
        image = GetItemImage(index);
        if (!image) return 3;
    }
    if (!m_Manager) return 4;
    CPreviewWindow* window = m_Manager->CreatePreviewWindow(CImageObject::IsRaw(image), nullptr);
    if (!window) {
        CWarningDlg box(m_hWnd, kStrTitleLumora, WARNING_LAYOUT_MESSAGE);
        box.SetMessage(1, GetResString(kStrOpenRefused));
        box.RunModal();
        return 4;
    }
    m_Manager->Activate(window);
    if (!window->SetImage(image, index < 0 ? 0 : index)) return 5;
    if (index < 0) window->SetListPosition(0, 1);
    else window->SetListPosition(index, GetItemCount());
    window->UpdateControls();
    window->StartLoad();
    window->ShowZoomPercent();
    if (IsIconic(window->GetHwnd())) SendMessageA(window->GetHwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(window->GetHwnd());
    return 0;
}

int CBrowserFrame::GetItemCount() const {
    // Asks the album control itself; 0 while list or album is missing.
    if (!m_List || !m_List->GetAlbum()) return 0;
    return (int)KroCall(m_List->GetAlbum(), KRO_ALBUM_COUNT);
}

KROOBJ CBrowserFrame::GetItemImage(int index) const {
    if (!m_List) return 0;
    CThumbCell* cell = m_List->GetItem(index);
    return cell ? cell->GetImage() : 0;
}

// The index counts displayed items. The comparison is exact, including case: "C:\A.jpg" does not
// match "C:\a.jpg". -1 when not found.
int CBrowserFrame::FindItemByPath(const char* path) const {
    if (!m_List || !path) return -1;
    int n = m_List->GetCount();
    for (int i = 0; i < n; ++i) {
        CThumbCell* cell = m_List->GetItem(i);
        if (!cell || !cell->GetImage()) return -1;
        char itemPath[MAX_PATH] = "";
        if (CImageObject::GetFilePath(cell->GetImage(), itemPath, sizeof itemPath) && strcmp(itemPath, path) == 0) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Handlers and the window procedure
// ---------------------------------------------------------------------------

int CBrowserFrame::ReviewHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    // The context is null once BindHandlers(0) has run; other events than the click are ignored.
    if (!self || event != KRO_EV_CLICK) return 0;
    self->OpenPreview(0);
    return 0;
}

int CBrowserFrame::ViewModeHandler(KROOBJ, int event, intptr_t data, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (!self) return 0;
    if (event == KRO_EV_RADIO_CHOSEN && data) {
        const char* name = (const char*)data;
        // Starts at the last mode, so the loop compares just the first four names:
        // "Radio_LargeThumb" gives 3, and a name that matches none gives 4, the detail view.
        int mode = VIEW_MODE_COUNT - 1;
        for (int m = 0; m < VIEW_MODE_COUNT - 1; ++m)
            if (lstrcmpiA(name, kViewRadios[m]) == 0) mode = m;
        self->SetViewMode(mode);
    }
    return 1;
}

// Pointers are only good in the process and the thread that made them: the
// window takes the messages that carry them only as calls of this thread
// (SendMessage from the GUI thread). A message posted into the queue, or
// sent from another thread or process, never reaches the handlers.
LRESULT CALLBACK CBrowserFrame::PostedPointerFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && lParam) {
        // A hook of this kind cannot take a message out of the queue but may change it: as WM_NULL
        // it arrives without effect. The window procedure is compared so that other windows of the
        // thread that use the same message number are left alone.
        MSG* m = (MSG*)lParam;
        if (m->hwnd && CarriesPointer(m->message) &&
            (WNDPROC)GetWindowLongPtrA(m->hwnd, GWLP_WNDPROC) == &CBrowserFrame::WindowProc)
            m->message = WM_NULL;
    }
    return CallNextHookEx(s_PointerFilter, code, wParam, lParam);
}

// InSendMessageEx reports on sent messages, so a posted one gives 1 here as well.
// PostedPointerFilter has to have dropped those before.
int CBrowserFrame::IsOwnPointerMessage() { return (InSendMessageEx(nullptr) & ISMEX_SEND) == 0 ? 1 : 0; }

LRESULT CALLBACK CBrowserFrame::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until CreateMainWindow has stored the object, and again after it was detached; such
    // messages get the default treatment.
    CBrowserFrame* frame = (CBrowserFrame*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (msg == WM_CREATE || msg == WM_NCACTIVATE) g_LastActiveWnd = hwnd;
    // The last message a window gets. The object forgets the handle here, so the destructor does
    // not destroy the window a second time.
    if (msg == WM_NCDESTROY && frame) {
        frame->m_hWnd = nullptr;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        frame = nullptr;
    }
    if (frame && frame->m_hWnd == hwnd) return frame->OnMessage(msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CBrowserFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE:
        // A minimized window reports a size of 0 by 0, which would squeeze the form; the last
        // layout is kept instead.
        if (wParam != SIZE_MINIMIZED) LayoutForm(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ACTIVATE:
        // The high word is non-zero while the window is minimized; the focus is given back only
        // when it is really activated.
        if (HIWORD(wParam) == 0 && LOWORD(wParam) != WA_INACTIVE && g_BrowserFocus) {
            Kro0SetGValue(KRO_GVALUE_FOCUS, 0);
            Kro0SetGValue(KRO_GVALUE_FOCUS, g_BrowserFocus);
        }
        // Coming back from a preview, the information window shows the
        // selection again; from one of the main window's own tool windows it
        // stays as it is.
        if (HIWORD(wParam) == 0 && LOWORD(wParam) != WA_INACTIVE && m_Manager &&
            !(lParam && GetWindow((HWND)lParam, GW_OWNER) == m_hWnd))
            RefreshInfoWindow();
        return 0;
    case WM_SETFOCUS:
        return 0;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = (MINMAXINFO*)lParam;
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = kMinTrackHeight;
        return 0;
    }
    case WM_INITMENU:
        // The window menu (Alt+Space) comes here too and keeps its own states.
        if ((HMENU)wParam == GetMenu(m_hWnd)) InitMenu((HMENU)wParam);
        return 0;
    case WM_RBUTTONUP: {
        // The coordinates are signed 16-bit values: 0xFFF6 means -10, not 65526.
        POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        ShowContextMenu(p);
        return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
        // Ctrl+] turns clockwise, Ctrl+[ counter-clockwise.
        if (IsWindowEnabled(m_hWnd) && IsControlEnabled(m_RotateGroup) && (GetKeyState(VK_CONTROL) & 0x8000)) {
            // 0x1D and 0x1B are the control characters of these two keys. Esc gives 0x1B as well,
            // which is why Ctrl must be down.
            if (wParam == 0x1D || wParam == 0xDD) RotateSelection(0);
            else if (wParam == 0x1B || wParam == 0xDB) RotateSelection(1);
        }
        return 0;
    case WM_COMMAND:
        // While a modal box has disabled the window, commands that still arrive are ignored.
        if (IsWindowEnabled(m_hWnd)) OnCommand(LOWORD(wParam));
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // The selection is checked here because OpenPreview would otherwise fall back to item 0.
        // The key still goes on to the toolkit below.
        if (wParam == VK_RETURN && m_List && m_List->GetSelectedCount() > 0) OpenPreview(0);
        break;
    case WM_CLOSE:
        // Returning 0 keeps DefWindowProcA from destroying the window; with a manager the end of
        // the program is left to it.
        if (m_Manager) {
            m_Manager->CloseAllAndQuit();
        } else {
            // Without a manager nothing queues the quit: it happens here.
            SaveSettings();
            // Comes after SaveSettings, because WM_DESTROY, sent inside this call, already clears
            // g_MainWnd.
            DestroyWindow(m_hWnd);
            PostQuitMessage(0);
        }
        return 0;
    case WM_DESTROY: {
        RevokeDragDrop(m_hWnd);
        // The loader fills the cache index, so it must have stopped before the index is saved.
        StopLoader();
        if (m_CacheIndex) {
            char path[MAX_PATH];
            lstrcpyA(path, kCacheIndexFile);
            if (MoveToExeDirectory(path)) m_CacheIndex->Save(path);
        }
        if (g_MainWnd == m_hWnd) g_MainWnd = nullptr;
        return 0;
    }
    case WM_BROWSE_FOLDER:
        if (lParam && IsOwnPointerMessage()) BrowseFolder((const char*)lParam, 1);
        return 0;
    case WM_OPEN_PREVIEW:
        OpenPreview(0);
        return 0;
    case WM_THUMBNAIL_READY:
        // The message brings a reference to the image with it. If there is no list to take it, it
        // has to be released here or it would leak.
        if (m_List) m_List->ReplaceImage((int)wParam, (KROOBJ)lParam);
        else Kro0Release((KROOBJ)lParam);
        return 0;
    case WM_SELECTION_CHANGED:
        UpdateSelectionStatus();
        return 0;
    case WM_FOLDER_LOADED:
        OnFolderLoaded();
        return 0;
    case WM_FILES_MOVED_OUT:
        if (wParam && IsOwnPointerMessage()) OnFilesMovedOut((HGLOBAL)wParam);
        return 0;
    case WM_REFRESH_INFO_FOR_PATH:
        if (wParam && IsOwnPointerMessage()) OnRefreshInfoForPath((const char*)wParam);
        return 0;
    case WM_ITEMS_ADDED:
        SortList();
        return 0;
    case WM_FOLDER_CHANGED:
        UpdateFolderStatus();
        if (m_Manager) {
            m_Manager->SyncListPositions();
            UpdateSelectionStatus();
        }
        return 0;
    case WM_QUERY_NAME_EXISTS: {
        if (!IsOwnPointerMessage()) return 0;
        const char* name = (const char*)wParam;
        char joined[MAX_PATH];
        lstrcpynA(joined, m_CurrentFolder, MAX_PATH);
        // PathAppendA fails when the joined path would not fit into MAX_PATH; the answer is then
        // 0, as for a name that is not there.
        if (!name || !m_List || !PathAppendA(joined, name)) return 0;
        for (int i = 0; i < m_List->GetCellCount(); ++i) {
            CThumbCell* cell = m_List->GetCell(i);
            char path[MAX_PATH] = "";
            // Case is ignored, as in the file system. The multibyte comparison is needed because
            // the second byte of a double-byte character can look like a letter.
            if (cell && cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), path, sizeof path) &&
                _mbsicmp((const unsigned char*)path, (const unsigned char*)joined) == 0)
                return 1;
        }
        return 0;
    }
    case WM_OPEN_PENDING_FILE:
        if (m_PendingFile[0]) {
            char path[MAX_PATH];
            lstrcpynA(path, m_PendingFile, MAX_PATH);
            // Cleared before opening: OpenPendingFile may show a modal box, and a further message
            // arriving in its loop must not open the file again.
            m_PendingFile[0] = 0;
            OpenPendingFile(path);
        }
        return 0;
    case WM_RELOAD_FOLDER:
        // Passes the object's own buffer, which is why BrowseFolder copies the path before it
        // writes to m_CurrentFolder.
        BrowseFolder(m_CurrentFolder, 0);
        return 0;
    case WM_LOAD_STARTED:
        m_LoadComplete = 0;
        return 0;
    default:
        break;
    }
    // Messages not answered above, and key presses, are offered to the toolkit. If it takes one,
    // the answer is 1 and DefWindowProcA does not see it; Kro0EndUseEvent runs in either case.
    KroWinMsg m = {m_hWnd, msg, wParam, lParam};
    KroEvent ev;
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}
