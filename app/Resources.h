// The resource library "Res_VANTO.dll", the UI folder, the string table and
// forms.
#pragma once
#include <windows.h>
#include "KroCore.h"

// The resource library beside the program. One global instance, loaded by a
// static initialiser before WinMain and freed at process exit.
class CResourceModule {
public:
    CResourceModule();
    virtual ~CResourceModule();

    // Loads the library and looks up its exports; see CheckExports.
    int Load();
    // 1 when the library and its first nine exports were found ("ResLogFont" is
    // optional); otherwise WM_CLOSE goes to the main window (when one exists) and 0.
    int CheckExports();
    void Free();

    HINSTANCE Instance() const { return m_hInstance; }
    HMENU LoadMenu(UINT id);
    HACCEL LoadAccelerators(UINT id);
    HICON LoadIcon(UINT id, int size);
    INT_PTR DialogBoxParam(UINT templateId, HWND parent, DLGPROC proc, LPARAM param);
    HWND CreateDialogParam(UINT templateId, HWND parent, DLGPROC proc, LPARAM param);
    // A resource's bytes (valid while the library is loaded) and size, or null.
    const void* FindResourceData(UINT id, const char* type, DWORD* size);

    HINSTANCE m_hInstance;
    FARPROC m_ResFontName;
    FARPROC m_ResUIFontName;
    FARPROC m_ResFontSize;
    FARPROC m_ResFontOffsetV;
    FARPROC m_ResFontSet;
    FARPROC m_ResFontHeigh;
    FARPROC m_ResNoFrameFontHeigh;
    FARPROC m_ResDragPhotoFontRatio;
    FARPROC m_ResGetConst;
    FARPROC m_ResLogFont;
};

extern CResourceModule g_ResourceModule;

// The loaded string table "Restring.wui" (a UI-file document), or 0.
extern KROOBJ g_StringTable;

// Drive and directory of the program file with the trailing backslash
// (out: MAX_PATH bytes); 0 on failure.
char* GetProgramFolder(char* out);
char* GetResourceDllPath(char* out);    // program folder + "Res_VANTO.dll"
char* GetTemplateFolder(char* out);     // program folder + "Template\"
// Folder of the program module + "UI\"; 0 when it does not fit in size bytes.
int GetUiFolder(char* out, int size);

// Loads a UI file of the UI folder; the caller owns the document (Kro0Release).
// 0 when it does not load; GetUiLoadError then says why.
KROOBJ LoadUiFile(const char* name);
// Shows a form of the UI folder in a window (form root returned, owned by the
// window's surface), or with a null window loads it and returns its retained
// root (the caller releases it). 0 on failure.
KROOBJ CreateUiSurface(HWND window, const char* name, int flag);
// Why the last LoadUiFile / CreateUiSurface on this thread failed ("" after a success).
const char* GetUiLoadError();

// String `id` of the string table with the escapes "\0", "\n" and "\t"
// decoded; "" for a missing id. The result is one 1024-byte buffer per
// thread that the next call on the same thread overwrites: copy the first
// text before a second call in the same expression.
const char* GetResString(int id);
// The decoding step on its own: src into dst (size bytes, always terminated).
void DecodeResEscapes(const char* src, char* dst, int size);

// Registers a top-level window class of the program (the main window, the
// preview windows): double clicks, redrawn on resizing, the program's icons,
// no background brush (their forms paint everything). menuName may be null.
void RegisterProgramWindowClass(const char* className, WNDPROC proc, const char* menuName);
