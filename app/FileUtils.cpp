#include "FileUtils.h"
#include "ModalHook.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <new>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Next character of a multibyte string (a lead byte takes its trail byte along).
const char* NextChar(const char* p) {
    if (!*p) return p;
    if (IsDBCSLeadByte((BYTE)*p) && p[1]) return p + 2;
    return p + 1;
}

bool FitsInPath(const char* path) { return path && strlen(path) < MAX_PATH; }

void CopyBounded(char* out, const char* src, size_t n, int size) {
    if (!out || size <= 0) return;
    if (n > (size_t)size - 1) n = (size_t)size - 1;
    memcpy(out, src, n);
    out[n] = 0;
}

// Copies at most len - 1 bytes without cutting a double-byte character.
void CopyText(char* out, const char* src, int len) {
    size_t n = 0;
    const char* p = src;
    while (*p) {
        const char* next = NextChar(p);
        size_t step = (size_t)(next - p);
        if (n + step > (size_t)len - 1) break;
        n += step;
        p = next;
    }
    memcpy(out, src, n);
    out[n] = 0;
}

struct Parts {
    char Drive[MAX_PATH], Dir[MAX_PATH], Name[MAX_PATH], Ext[MAX_PATH];
};

bool Split(const char* path, Parts* parts) {
    return SplitPathParts(path, parts->Drive, parts->Dir, parts->Name, parts->Ext) != 0;
}

bool Append(char* out, size_t* used, const char* text, size_t size) {
    size_t n = strlen(text);
    if (*used + n + 1 > size) return false;
    memcpy(out + *used, text, n + 1);
    *used += n;
    return true;
}

}  // namespace

// ---- path parts ----

int SplitPathParts(const char* path, char* drive, char* dir, char* name, char* ext) {
    if (drive) drive[0] = 0;
    if (dir) dir[0] = 0;
    if (name) name[0] = 0;
    if (ext) ext[0] = 0;
    if (!FitsInPath(path)) return 0;

    const char* p = path;
    if (p[0] == '\\' && p[1] == '\\') {            // network path: "\" and the rest from the second backslash
        if (drive) lstrcpyA(drive, "\\");
        p += 1;
    } else if (p[0] && !IsDBCSLeadByte((BYTE)p[0]) && p[1] == ':') {
        if (drive) { drive[0] = p[0]; drive[1] = ':'; drive[2] = 0; }
        p += 2;
    }
    const char* lastSep = nullptr;
    const char* lastDot = nullptr;
    for (const char* q = p; *q; q = NextChar(q)) {
        if (IsSeparator(*q)) { lastSep = q; lastDot = nullptr; }
        else if (*q == '.') lastDot = q;
    }
    const char* base = lastSep ? lastSep + 1 : p;
    const char* end = p + strlen(p);
    if (dir) CopyBounded(dir, p, (size_t)(base - p), MAX_PATH);
    const char* nameEnd = lastDot ? lastDot : end;
    if (name) CopyBounded(name, base, (size_t)(nameEnd - base), MAX_PATH);
    if (ext && lastDot) CopyBounded(ext, lastDot, (size_t)(end - lastDot), MAX_PATH);
    return 1;
}

int MakePathFromParts(char* out, const char* drive, const char* dir, const char* name,
                      const char* ext, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    size_t used = 0;
    bool ok = true;
    if (drive && drive[0]) {
        if (drive[0] == '\\') ok = Append(out, &used, "\\", size);
        else { char d[3] = {drive[0], ':', 0}; ok = Append(out, &used, d, size); }
    }
    if (ok && dir && dir[0]) {
        ok = Append(out, &used, dir, size);
        // A trailing separator is added unless the last character already is one.
        const char* last = dir;
        for (const char* q = dir; *q; q = NextChar(q)) last = q;
        if (ok && !IsSeparator(*last)) ok = Append(out, &used, "\\", size);
    }
    if (ok && name) ok = Append(out, &used, name, size);
    if (ok && ext && ext[0]) {
        if (ext[0] != '.') ok = Append(out, &used, ".", size);
        if (ok) ok = Append(out, &used, ext, size);
    }
    if (!ok) { out[0] = 0; return 0; }
    return 1;
}

int GetFileExtension(const char* path, char* out, int len) {
    if (!out || len < 1) return 0;
    out[0] = 0;
    Parts parts;
    if (!path || !Split(path, &parts)) return 0;
    CopyText(out, parts.Ext[0] == '.' ? parts.Ext + 1 : parts.Ext, len);
    return 1;
}

int RemoveFileExtension(const char* path, char* out, int len) {
    return ReplaceFileExtension(path, nullptr, out, len);
}

int ReplaceFileExtension(const char* path, const char* ext, char* out, int len) {
    if (!out || len < 1) return 0;
    out[0] = 0;
    Parts parts;
    if (!path || !Split(path, &parts)) return 0;
    char joined[MAX_PATH * 2];
    if (!MakePathFromParts(joined, parts.Drive, parts.Dir, parts.Name, ext, sizeof joined)) return 0;
    CopyText(out, joined, len);
    return 1;
}

int GetFileNameWithExtension(const char* path, char* out, int len) {
    if (!out || len < 1) return 0;
    out[0] = 0;
    Parts parts;
    if (!path || !Split(path, &parts)) return 0;
    char joined[MAX_PATH * 2];
    lstrcpyA(joined, parts.Name);
    lstrcatA(joined, parts.Ext);
    CopyText(out, joined, len);
    return 1;
}

int GetFileDirectory(const char* path, char* out, int len) {
    if (!out || len < 1) return 0;
    out[0] = 0;
    Parts parts;
    if (!path || !Split(path, &parts)) return 0;
    char joined[MAX_PATH * 2];
    if (!MakePathFromParts(joined, parts.Drive, parts.Dir, nullptr, nullptr, sizeof joined)) return 0;
    CopyText(out, joined, len);
    return 1;
}

// ---- program folder ----

void GetExeDirectory(char* out) {
    if (!out) return;
    out[0] = 0;
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    Parts parts;
    if (!Split(module, &parts)) return;
    char joined[MAX_PATH];
    if (!MakePathFromParts(joined, parts.Drive, parts.Dir, nullptr, nullptr)) return;
    size_t len = strlen(joined);
    if (len > 0 && IsSeparator(joined[len - 1])) joined[len - 1] = 0;
    lstrcpyA(out, joined);
}

int QueryExeDirectory(char* out) {
    if (!out) return 0;
    GetExeDirectory(out);
    return out[0] != 0;
}

int MoveToExeDirectory(char* path) {
    if (!path) return 0;
    Parts parts;
    if (!Split(path, &parts)) return 0;
    char folder[MAX_PATH];
    GetExeDirectory(folder);
    if (!folder[0]) return 0;
    char result[MAX_PATH * 3];
    int n = snprintf(result, sizeof result, "%s\\%s%s", folder, parts.Name, parts.Ext);
    if (n < 0 || n >= MAX_PATH) return 0;
    lstrcpyA(path, result);
    return 1;
}

// ---- files ----

int FileExists(const char* path) {
    if (!path || !path[0]) return 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    FindClose(h);
    return 1;
}

int PathExists(const char* path) {
    if (!path) return 0;
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int HasWildcards(const char* path) {
    if (!path) return 0;
    for (const char* p = path; *p; p = NextChar(p))
        if (*p == '*' || *p == '?') return 1;
    return 0;
}

int IsUsableDirectory(const char* path) {
    if (!path || !path[0] || strstr(path, "...")) return 0;
    DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

int IsValidFileNameChars(const char* name) {
    if (!name) return 0;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
        UINT type = PathGetCharTypeA(*p);
        if (type == GCT_INVALID || (type & (GCT_WILD | GCT_SEPARATOR))) return 0;
    }
    return 1;
}

int GetCheckedFullPath(const char* path, char* out) {
    if (!path || !out || !path[0] || strncmp(path, "...", 3) == 0) return 0;
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return 0;
    lstrcpyA(out, full);
    return 1;
}

uint64_t FileSizeOf64(const char* path) {
    if (!path || !path[0] || HasWildcards(path)) return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

unsigned FileSizeOf(const char* path) {
    const uint64_t size = FileSizeOf64(path);
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (unsigned)size;
}

int IsFileWritable(const char* path) {
    if (!path || !path[0]) return 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    return SetFileAttributesA(path, data.dwFileAttributes) ? 1 : 0;
}

int IsBrowsableFolder(const char* path) {
    if (!path || !path[0]) return 0;
    DWORD attr = GetFileAttributesA(path);
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    if (PathIsRootA(path)) return 1;
    const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (attr & hiddenSystem) != hiddenSystem;
}

int DeleteToRecycleBin(const char* paths, int single) {
    if (!paths || !paths[0]) return 0;
    static const size_t kMaxList = 1 << 20;
    char one[MAX_PATH + 1];
    const char* list = paths;
    if (single) {
        if (!FitsInPath(paths) || !FileExists(paths)) return 0;
        size_t n = strlen(paths);
        memcpy(one, paths, n + 1);
        one[n + 1] = 0;
        list = one;
    }
    // Every entry must name exactly one file by its full path: a wildcard would
    // let the shell delete whatever matches, a relative path depends on the
    // current folder.
    size_t total = 0;
    for (const char* p = list; *p; p += strlen(p) + 1) {
        if (!FitsInPath(p) || HasWildcards(p) || PathIsRelativeA(p)) return 0;
        total += strlen(p) + 1;
        if (total > kMaxList) return 0;
    }
    SHFILEOPSTRUCTA op;
    memset(&op, 0, sizeof op);
    op.hwnd = GetActiveWindow();
    op.wFunc = FO_DELETE;
    op.pFrom = list;
    op.pTo = nullptr;
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
    InstallDialogModalHook();
    int rc = SHFileOperationA(&op);
    RemoveDialogModalHook();
    return (rc == 0 && !op.fAnyOperationsAborted) ? 1 : 0;
}

int GetModuleFileVersion(const char* modulePath, char* out, int size) {
    if (!out || size <= 0) return 0;
    memset(out, 0, (size_t)size);
    if (!modulePath || !modulePath[0]) return 0;
    DWORD handle = 0;
    DWORD infoSize = GetFileVersionInfoSizeA(modulePath, &handle);
    if (infoSize == 0) return 0;
    char* info = new (std::nothrow) char[infoSize];
    if (!info) return 0;
    int length = 0;
    if (GetFileVersionInfoA(modulePath, 0, infoSize, info)) {
        WORD* translation = nullptr;
        UINT translationSize = 0;
        if (VerQueryValueA(info, "\\VarFileInfo\\Translation", (void**)&translation, &translationSize) &&
            translation && translationSize >= 4) {
            char key[64];
            snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FILEVERSION", translation[0],
                     translation[1]);
            char* value = nullptr;
            UINT valueSize = 0;
            if (VerQueryValueA(info, key, (void**)&value, &valueSize) && value && valueSize > 0) {
                CopyText(out, value, size);
                length = (int)strlen(out);
            }
        }
    }
    delete[] info;
    return length;
}

int CreateDirectoryPath(const char* path) {
    if (!path) return -1;
    size_t len = strlen(path);
    if (len < 3 || len >= MAX_PATH || HasWildcards(path)) return -1;
    size_t start = 3;
    if (path[0] == '\\' && path[1] == '\\') {
        // A network path: the server and share cannot be created, start below them.
        const char* server = path + 2;
        const char* share = strpbrk(server, "\\/");
        const char* below = share ? strpbrk(share + 1, "\\/") : nullptr;
        if (!below) return PathExists(path) ? 0 : -2;
        start = (size_t)(below - path) + 1;
    }
    char prefix[MAX_PATH];
    const char* p = path;
    while (*p && (size_t)(p - path) < start) p = NextChar(p);
    for (;; p = NextChar(p)) {
        if (*p && !IsSeparator(*p)) continue;
        size_t n = (size_t)(p - path);
        if (n > 0 && !IsSeparator(path[n - 1])) {      // skip empty components
            memcpy(prefix, path, n);
            prefix[n] = 0;
            DWORD attr = GetFileAttributesA(prefix);
            if (attr == INVALID_FILE_ATTRIBUTES) {
                if (!CreateDirectoryA(prefix, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return -2;
            } else if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
                return -2;
            }
        }
        if (!*p) break;
    }
    return 0;
}

// ---- special folders ----

int GetSpecialFolder(char* out, int csidl, int create) {
    if (!out) return -1;
    out[0] = 0;
    typedef BOOL(WINAPI * SpecialFolderPathFn)(HWND, LPSTR, int, BOOL);
    typedef HRESULT(WINAPI * FolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);
    HMODULE shell = LoadLibraryA("Shell32.dll");
    SpecialFolderPathFn specialPath =
        shell ? (SpecialFolderPathFn)(void*)GetProcAddress(shell, "SHGetSpecialFolderPathA") : nullptr;
    HMODULE shfolder = nullptr;
    FolderPathFn folderPath = nullptr;
    if (!specialPath) {
        shfolder = LoadLibraryA("shfolder.dll");
        folderPath = shfolder ? (FolderPathFn)(void*)GetProcAddress(shfolder, "SHGetFolderPathA") : nullptr;
    }
    auto ask = [&](int id) {
        out[0] = 0;
        if (specialPath) {
            if (!specialPath(NULL, out, id, create ? TRUE : FALSE)) out[0] = 0;
        } else if (folderPath) {
            if (FAILED(folderPath(NULL, id | (create ? CSIDL_FLAG_CREATE : 0), NULL, 0, out))) out[0] = 0;
        }
    };
    int result = 0;
    if (specialPath || folderPath) {
        ask(csidl);
        if (csidl == CSIDL_COMMON_APPDATA && !out[0]) ask(CSIDL_APPDATA);
        if (!out[0]) {
            if (csidl == CSIDL_APPDATA || csidl == CSIDL_LOCAL_APPDATA || csidl == CSIDL_COMMON_APPDATA) {
                char windows[MAX_PATH];
                UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
                if (n > 0 && n < MAX_PATH) snprintf(out, MAX_PATH, "%s\\Application Data", windows);
                result = 0;
            } else if (csidl == CSIDL_PROGRAM_FILES) {
                lstrcpyA(out, "c:\\Program Files");
                result = 0;
            } else if (csidl == CSIDL_MYPICTURES) {
                if (create) {
                    char documents[MAX_PATH];
                    GetSpecialFolder(documents, CSIDL_PERSONAL, 1);
                    if (documents[0] && strlen(documents) + 12 < MAX_PATH) {
                        snprintf(out, MAX_PATH, "%s\\My Pictures", documents);
                        CreateDirectoryPath(out);
                    }
                    result = 1;
                } else {
                    result = 3;
                }
            } else {
                result = -1;
            }
        }
    } else {
        if (csidl == CSIDL_PERSONAL || csidl == CSIDL_MYPICTURES) {
            lstrcpyA(out, csidl == CSIDL_PERSONAL ? "C:\\My Documents" : "C:\\My Documents\\My Pictures");
            if (create) { CreateDirectoryPath(out); result = 1; }
            else result = 3;
        } else if (csidl == CSIDL_APPDATA || csidl == CSIDL_LOCAL_APPDATA || csidl == CSIDL_COMMON_APPDATA) {
            GetExeDirectory(out);
            result = 2;
        } else {
            result = -1;
        }
    }
    if (shfolder) FreeLibrary(shfolder);
    if (shell) FreeLibrary(shell);
    return result;
}

int GetMyPicturesFolder(char* out, int create) {
    if (!out) return 0;
    out[0] = 0;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                        0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        char value[MAX_PATH] = {0};
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        if (RegQueryValueExA(key, "My Pictures", nullptr, &type, (BYTE*)value, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ)) {
            value[sizeof value - 1] = 0;
            if (value[0]) lstrcpyA(out, value);
        }
        RegCloseKey(key);
    }
    if (out[0]) return 1;
    int result = GetSpecialFolder(out, CSIDL_MYPICTURES, create);
    return ((result == 0 || result == 1) && out[0]) ? 1 : 0;
}
