#include "Resources.h"
#include "AppGlobals.h"
#include "FileUtils.h"
#include "KroUI.h"
#include "ResourceIds.h"

#include <stdio.h>
#include <string.h>

CResourceModule g_ResourceModule;
KROOBJ g_StringTable;

namespace {

thread_local char t_ResStringBuffer[1024];
thread_local char t_UiLoadError[512];

void SetLoadError(const char* text) { lstrcpynA(t_UiLoadError, text ? text : "", sizeof t_UiLoadError); }

// Folder of a module with the trailing backslash; false when it does not fit.
bool ModuleFolder(HMODULE module, char* out, size_t size) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    char drive[MAX_PATH], dir[MAX_PATH];
    if (!SplitPathParts(path, drive, dir, nullptr, nullptr)) return false;
    return MakePathFromParts(out, drive, dir, nullptr, nullptr, (int)size) != 0;
}

bool JoinFolder(char* out, size_t size, const char* folder, const char* name) {
    int n = snprintf(out, size, "%s%s", folder, name);
    return n >= 0 && (size_t)n < size;
}

// A loader whose base folder is the UI folder, and the full path of `name` in it.
KROOBJ MakeLoader(const char* name, char* fullPath) {
    char folder[MAX_PATH];
    if (!name || !name[0]) {
        SetLoadError("no UI file name");
        return 0;
    }
    if (!GetUiFolder(folder, sizeof folder) || !JoinFolder(fullPath, MAX_PATH, folder, name)) {
        SetLoadError("the UI file's path is too long");
        return 0;
    }
    KROOBJ loader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    if (!loader) {
        SetLoadError("the UI engine is not initialised");
        return 0;
    }
    KroCall(loader, KRO_LOADER_SET_FOLDER, 0, (intptr_t)folder);
    return loader;
}

void KeepLoaderError(KROOBJ loader, const char* fallback) {
    char text[512] = "";
    KroCall(loader, KRO_LOADER_GET_ERROR, sizeof text, (intptr_t)text);
    SetLoadError(text[0] ? text : fallback);
}

}  // namespace

// ---- CResourceModule ----

CResourceModule::CResourceModule()
    : m_hInstance(nullptr), m_ResFontName(nullptr), m_ResUIFontName(nullptr), m_ResFontSize(nullptr),
      m_ResFontOffsetV(nullptr), m_ResFontSet(nullptr), m_ResFontHeigh(nullptr), m_ResNoFrameFontHeigh(nullptr),
      m_ResDragPhotoFontRatio(nullptr), m_ResGetConst(nullptr), m_ResLogFont(nullptr) {
    Load();
}

CResourceModule::~CResourceModule() { Free(); }

int CResourceModule::Load() {
    if (!m_hInstance) {
        char path[MAX_PATH];
        if (GetResourceDllPath(path)) m_hInstance = LoadLibraryA(path);
    }
    if (m_hInstance) {
        m_ResFontName = GetProcAddress(m_hInstance, "ResFontName");
        m_ResUIFontName = GetProcAddress(m_hInstance, "ResUIFontName");
        m_ResFontSize = GetProcAddress(m_hInstance, "ResFontSize");
        m_ResFontOffsetV = GetProcAddress(m_hInstance, "ResFontOffsetV");
        m_ResFontSet = GetProcAddress(m_hInstance, "ResFontSet");
        m_ResFontHeigh = GetProcAddress(m_hInstance, "ResFontHeigh");
        m_ResNoFrameFontHeigh = GetProcAddress(m_hInstance, "ResNoFrameFontHeigh");
        m_ResDragPhotoFontRatio = GetProcAddress(m_hInstance, "ResDragPhotoFontRatio");
        m_ResGetConst = GetProcAddress(m_hInstance, "ResGetConst");
        m_ResLogFont = GetProcAddress(m_hInstance, "ResLogFont");
    }
    return CheckExports();
}

int CResourceModule::CheckExports() {
    if (m_hInstance && m_ResFontName && m_ResUIFontName && m_ResFontSize && m_ResFontOffsetV && m_ResFontSet &&
        m_ResFontHeigh && m_ResNoFrameFontHeigh && m_ResDragPhotoFontRatio && m_ResGetConst)
        return 1;
    if (g_MainWnd) SendMessageA(g_MainWnd, WM_CLOSE, 0, 0);
    return 0;
}

void CResourceModule::Free() {
    if (m_hInstance) FreeLibrary(m_hInstance);
    m_hInstance = nullptr;
    m_ResFontName = m_ResUIFontName = m_ResFontSize = m_ResFontOffsetV = m_ResFontSet = nullptr;
    m_ResFontHeigh = m_ResNoFrameFontHeigh = m_ResDragPhotoFontRatio = m_ResGetConst = m_ResLogFont = nullptr;
}

HMENU CResourceModule::LoadMenu(UINT id) {
    return m_hInstance ? ::LoadMenuA(m_hInstance, MAKEINTRESOURCEA(id)) : nullptr;
}

HACCEL CResourceModule::LoadAccelerators(UINT id) {
    return m_hInstance ? ::LoadAcceleratorsA(m_hInstance, MAKEINTRESOURCEA(id)) : nullptr;
}

HICON CResourceModule::LoadIcon(UINT id, int size) {
    if (!m_hInstance) return nullptr;
    return (HICON)::LoadImageA(m_hInstance, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0);
}

INT_PTR CResourceModule::DialogBoxParam(UINT templateId, HWND parent, DLGPROC proc, LPARAM param) {
    if (!m_hInstance) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return -1;
    }
    return ::DialogBoxParamA(m_hInstance, MAKEINTRESOURCEA(templateId), parent, proc, param);
}

HWND CResourceModule::CreateDialogParam(UINT templateId, HWND parent, DLGPROC proc, LPARAM param) {
    if (!m_hInstance) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return ::CreateDialogParamA(m_hInstance, MAKEINTRESOURCEA(templateId), parent, proc, param);
}

const void* CResourceModule::FindResourceData(UINT id, const char* type, DWORD* size) {
    if (size) *size = 0;
    if (!m_hInstance) return nullptr;
    HRSRC res = FindResourceA(m_hInstance, MAKEINTRESOURCEA(id), type);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(m_hInstance, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (bytes && size) *size = SizeofResource(m_hInstance, res);
    return bytes;
}

// ---- folders ----

char* GetProgramFolder(char* out) {
    if (!out) return nullptr;
    out[0] = 0;
    return ModuleFolder(nullptr, out, MAX_PATH) ? out : nullptr;
}

char* GetResourceDllPath(char* out) {
    char folder[MAX_PATH];
    if (!out || !GetProgramFolder(folder)) return nullptr;
    out[0] = 0;
    return JoinFolder(out, MAX_PATH, folder, "Res_VANTO.dll") ? out : nullptr;
}

char* GetTemplateFolder(char* out) {
    char folder[MAX_PATH];
    if (!out || !GetProgramFolder(folder)) return nullptr;
    out[0] = 0;
    return JoinFolder(out, MAX_PATH, folder, "Template\\") ? out : nullptr;
}

int GetUiFolder(char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    char folder[MAX_PATH];
    if (!ModuleFolder(g_hInstance, folder, sizeof folder)) return 0;
    if (!JoinFolder(out, (size_t)size, folder, "UI\\")) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// ---- UI files ----

KROOBJ LoadUiFile(const char* name) {
    char fullPath[MAX_PATH];
    KROOBJ loader = MakeLoader(name, fullPath);
    if (!loader) return 0;
    KROOBJ document = (KROOBJ)KroCall(loader, KRO_LOADER_LOAD, 0, (intptr_t)fullPath);
    if (document) SetLoadError("");
    else KeepLoaderError(loader, "the UI file did not load");
    Kro0Release(loader);
    return document;
}

KROOBJ CreateUiSurface(HWND window, const char* name, int flag) {
    if (!name) return 0;
    char fullPath[MAX_PATH];
    KROOBJ loader = MakeLoader(name, fullPath);
    if (!loader) return 0;
    KROOBJ root = 0;
    if (!window) {
        KROOBJ document = (KROOBJ)KroCall(loader, KRO_LOADER_LOAD, 0, (intptr_t)fullPath);
        if (document) {
            root = (KROOBJ)KroCall(document, KRO_GET_DOCUMENT_ROOT);
            if (root) {
                Kro0Retain(root);
                SetLoadError("");
            } else {
                SetLoadError("the UI file holds no form");
            }
            Kro0Release(document);
        } else {
            KeepLoaderError(loader, "the UI file did not load");
        }
    } else {
        tagSurParam param;
        memset(&param, 0, sizeof param);
        param.Size = sizeof param;
        param.Flags = flag;
        param.Path = fullPath;
        param.Loader = loader;
        param.Visible = 1;
        KROOBJ surface = CSurfaceManage::GetSurfaceManage()->CreateSurface(window, &param);
        if (surface) {
            root = param.FormRoot;
            SetLoadError("");
        } else {
            KeepLoaderError(loader, "the form could not be shown");
        }
        Kro0Release(surface);
    }
    Kro0Release(loader);
    return root;
}

const char* GetUiLoadError() { return t_UiLoadError; }

// ---- strings ----

void DecodeResEscapes(const char* src, char* dst, int size) {
    if (!dst || size <= 0) return;
    int n = 0;
    for (const char* p = src ? src : ""; *p && n < size - 1; ++p) {
        if (*p == '\\' && p[1]) {
            char next = p[1];
            if (next == '0') break;                       // the visible text ends here
            if (next == 'n' || next == 't') {
                dst[n++] = next == 'n' ? '\n' : '\t';
                ++p;
                continue;
            }
        }
        dst[n++] = *p;
    }
    dst[n] = 0;
}

const char* GetResString(int id) {
    char work[1024];
    memset(t_ResStringBuffer, 0, sizeof t_ResStringBuffer);
    memset(work, 0, sizeof work);
    KROOBJ item = g_StringTable ? (KROOBJ)KroCall(g_StringTable, KRO_GET_RESOURCE, id) : 0;
    if (item) KroCall(item, KRO_GET_TEXT, sizeof work, (intptr_t)work);
    DecodeResEscapes(work, t_ResStringBuffer, sizeof t_ResStringBuffer);
    return t_ResStringBuffer;
}

void RegisterProgramWindowClass(const char* className, WNDPROC proc, const char* menuName) {
    WNDCLASSEXA wc;
    memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = 16;
    wc.hInstance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    wc.hIcon = g_ResourceModule.LoadIcon(IDI_LUMORA, GetSystemMetrics(SM_CXICON));
    wc.hIconSm = g_ResourceModule.LoadIcon(IDI_LUMORA, GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.lpszMenuName = menuName;
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
}
