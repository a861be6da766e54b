#include "Application.h"
#include "AppGlobals.h"
#include "CommandLine.h"
#include "FileUtils.h"
#include "MessageLoop.h"
#include "Resources.h"
#include "ResourceIds.h"
#include "KroUI.h"
#include "browser/BrowserFrame.h"
#include "PreviewWindowManager.h"
#include "ImageObject.h"
#include "ModelStrings.h"
#include "kroFileIO.h"
#include "KroTreeCtrl.h"
#include "Viewpane.h"
#include "Toolpane.h"
#include "KroPrintCtrl.h"

#include <ole2.h>
#include <shlwapi.h>
#include <new>
#include <string.h>

#include <gdiplus.h>

CApplication* g_App;
HANDLE g_InstanceMutex;

namespace {
const char kShadowFileName[] = "~~Shadow.png";
}

int TrackBrowserFocusProc(int index, KROOBJ value, int code) {
    if (index == KRO_GVALUE_FOCUS && code == 2 && value &&
        (value == g_BrowserTreeCtrl || value == g_BrowserListCtrl))
        g_BrowserFocus = value;
    return 0;
}

CApplication::CApplication() : m_Quit(0), m_MainFrame(nullptr), m_Heap(nullptr), m_GdiplusToken(0) {
    m_ShadowPath[0] = 0;
}

CApplication::~CApplication() {}

int CApplication::InitInstance(HINSTANCE hInstance, const char* cmdLine, int show) {
    OleInitialize(NULL);
    InitShadowImage();
    InitFileNames();
    InitHeap();
    InitFramework();
    if (!LoadStringTable()) return 0;     // no texts, nothing can be shown
    LoadWhiteBalanceNames();
    if (IsAlreadyRunning()) {
        ActivateFirstInstance();
        return 0;
    }
    // Without a main window nothing could end the message loop.
    return CreateMainFrame(hInstance, cmdLine, show);
}

void CApplication::InitShadowImage() {
    Gdiplus::GdiplusStartupInput input;   // version 1, no debug callback, nothing suppressed
    if (Gdiplus::GdiplusStartup(&m_GdiplusToken, &input, nullptr) != Gdiplus::Ok) m_GdiplusToken = 0;
    if (g_ShadowImage) return;
    DWORD size = 0;
    const void* bytes = g_ResourceModule.FindResourceData(IDR_SHADOW_PNG, "PNG", &size);
    if (!bytes || size == 0) return;
    char folder[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) return;
    char path[MAX_PATH];
    lstrcpynA(path, folder, MAX_PATH);
    if (!PathAppendA(path, kShadowFileName)) return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    lstrcpynA(m_ShadowPath, path, MAX_PATH);
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    CloseHandle(file);
    if (!ok) return;                      // a cut picture is not loaded; the file goes at exit
    if (!m_GdiplusToken) return;
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, m_ShadowPath, -1, wide, MAX_PATH)) return;
    g_ShadowImage = new Gdiplus::Image(wide);   // GDI+ objects come from its own allocator
}

void CApplication::InitFileNames() {
    // A program folder too deep for a file name leaves the name empty: the
    // settings then read as defaults and writes report failure, instead of
    // landing in some other folder.
    lstrcpyA(g_SettingsFile, "Lumvex.ini");
    if (!MoveToExeDirectory(g_SettingsFile)) g_SettingsFile[0] = 0;
    lstrcpyA(g_CustomSettingsFile, "Setting.xml");
    if (!MoveToExeDirectory(g_CustomSettingsFile)) g_CustomSettingsFile[0] = 0;
    lstrcpyA(g_LutFile, "Lut.bin");
    if (!MoveToExeDirectory(g_LutFile)) g_LutFile[0] = 0;
}

void CApplication::InitHeap() { m_Heap = nullptr; }

void CApplication::InitFramework() {
    Kro0InitCore();
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitCommonET();
    Kro0InitImage();
    kroIOInit();                          // image file I/O and its format plug-ins
    Kro0InitInter();
    Kro0SetGValueProc(TrackBrowserFocusProc);
    ViewpaneInit();                       // the image view control (thumbnails, previews)
    ToolpaneInit();                       // the tool buttons of the preview windows' tool bar
    KroTreeCtrlInit();                    // KroTreeCtrl ordinal 1
    Kro0RegisterClass(&g_ImageClassDescriptor, 0);
    PrintControlInit();                   // the print dialog's page preview control
}

int CApplication::LoadStringTable() {
    g_StringTable = LoadUiFile("Restring.wui");
    if (!g_StringTable) return 0;
    // The image model keeps copies of the texts it formats with, so workers never
    // touch the string table.
    SetModelStringSource(GetResString);
    return 1;
}

void CApplication::LoadWhiteBalanceNames() {
    for (int i = 0; i < 10; ++i) lstrcpynA(g_WhiteBalanceNames[i], GetResString(123 + i), 1024);
}

int CApplication::IsAlreadyRunning() {
    g_InstanceMutex = CreateMutexA(nullptr, TRUE, LUMORA_INSTANCE_MUTEX);
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

void CApplication::ActivateFirstInstance() {
    char title[MAX_PATH];
    lstrcpynA(title, GetResString(192), MAX_PATH);
    for (HWND hwnd = GetWindow(GetDesktopWindow(), GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
        char text[MAX_PATH] = "";
        GetWindowTextA(hwnd, text, MAX_PATH);
        if (lstrcmpA(text, title) == 0) {
            if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
            SetForegroundWindow(hwnd);
            break;
        }
    }
}

int CApplication::CreateMainFrame(HINSTANCE hInstance, const char* cmdLine, int show) {
    g_hInstance = hInstance;
    StartPaths paths;
    ParseCommandLine(cmdLine, &paths);
    // The quit command of the preview-window manager ends this loop.
    CPreviewWindowManager::SetQuitFlag(&m_Quit);
    m_MainFrame = new (std::nothrow) CBrowserFrame(paths.StartFolder);
    if (m_MainFrame && paths.LongPath[0]) lstrcpynA(m_MainFrame->m_PendingFile, paths.LongPath, MAX_PATH);
    return (m_MainFrame && m_MainFrame->m_hWnd) ? 1 : 0;
}

int CApplication::Run() {
    HACCEL table = g_ResourceModule.LoadAccelerators(IDA_MAIN);   // none: no accelerators
    return RunMessageLoop(table, &m_Quit);
}

void CApplication::FreeShadowImage() {
    delete g_ShadowImage;
    g_ShadowImage = nullptr;
    if (m_ShadowPath[0]) DeleteFileA(m_ShadowPath);
    m_ShadowPath[0] = 0;
    if (m_GdiplusToken) Gdiplus::GdiplusShutdown(m_GdiplusToken);
    m_GdiplusToken = 0;
}

void CApplication::ReleaseStringTable() {
    Kro0Release(g_StringTable);
    g_StringTable = 0;
}

void CApplication::DestroyHeap() {
    if (m_Heap) kroHeapDestroy(m_Heap);
    m_Heap = nullptr;
    kroHeapVmmUninit();
}

void CApplication::UninitFramework() {
    Kro0UninitInter();
    kroIOUninit();
    Kro0UninitImage();
    Kro0UninitCommonET();
    Kro0UninitCommon();
    Kro0UninitEngine();
    Kro0UninitCore();
    ToolpaneUninit();
    KroTreeCtrlUninit();                  // KroTreeCtrl ordinal 2
    Kro0UnregisterClass(KRO_CLASS_IMAGE);
    PrintControlUninit();
}

void CApplication::ExitInstance() {
    FreeShadowImage();
    delete m_MainFrame;
    m_MainFrame = nullptr;
    OleUninitialize();
    ReleaseStringTable();
    DestroyHeap();
    UninitFramework();
}
