// The plug-in host: loads the "*.fll" format plug-ins of the program folder.
#include "kio_internal.h"
#include <windows.h>
#include <vector>
#include <algorithm>

namespace kio {

// One kept plug-in. The entry owns one reference on module, and getInfo and getStruct point into
// that module's code, so both become invalid when PlugUnloadAll frees it.
struct PlugEntry {
    HMODULE module;
    GetPlugInfoFn getInfo;
    GetPlugStructFn getStruct;
    PlugInfo info;
    std::wstring path;
};

namespace {

// Entries are never moved once added (pointers to them are handed out), so
// they live in a fixed array; a program has a handful of plug-ins.
const int kMaxPlugs = 64;
PlugEntry* g_plugs[kMaxPlugs];
// Changed only under g_lock, but PlugCount and PlugAt read it without the lock, so a slot must be
// filled before the count covers it.
volatile LONG g_count = 0;
CRITICAL_SECTION g_lock;
INIT_ONCE g_lockOnce = INIT_ONCE_STATIC_INIT;
INIT_ONCE g_loadOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&g_lock);
    return TRUE;
}
void Lock() {
    InitOnceExecuteOnce(&g_lockOnce, InitLock, nullptr, nullptr);
    EnterCriticalSection(&g_lock);
}
void Unlock() { LeaveCriticalSection(&g_lock); }

// JPEG and TIFF count as taken even with no plug-in loaded, so a plug-in can't replace the
// built-in formats. Among plug-ins, the first one loaded for an id keeps it.
bool FormatTaken(int32_t id) {
    for (LONG i = 0; i < g_count; ++i)
        if (g_plugs[i]->info.FormatId == id) return true;
    return id == KRO_IO_FORMAT_JPEG || id == KRO_IO_FORMAT_TIFF;
}

// Loads one candidate; true when it was kept.
bool LoadOne(const std::wstring& path) {
    for (LONG i = 0; i < g_count; ++i)
        if (lstrcmpiW(g_plugs[i]->path.c_str(), path.c_str()) == 0) return false;
    if (g_count >= kMaxPlugs) return false;
    // Keeps Windows from showing an error box when a candidate or one of its dependencies can't be
    // loaded. The mode is process-wide, so it is put back straight after the load.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    if (!m) return false;
    GetPlugInfoFn gi = (GetPlugInfoFn)(void*)GetProcAddress(m, "GetPlugInfo");
    GetPlugStructFn gs = (GetPlugStructFn)(void*)GetProcAddress(m, "GetPlugStruct");
    if (!gi || !gs) { FreeLibrary(m); return false; }
    // The vector is zero-filled, so a field the plug-in leaves unset reads as 0 and fails the
    // checks below where a value is required.
    std::vector<uint8_t> mem(sizeof(PlugInfo));
    PlugInfo* info = (PlugInfo*)mem.data();
    info->Size = sizeof(PlugInfo);
    // An id of 0 is refused because PlugFormat returns 0 for "no entry". Each refusal from here on
    // must release the module, since no entry owns it yet.
    if (!gi(info) || info->Version != 1 || info->FormatId == 0 || info->CanRead != 1 || FormatTaken(info->FormatId)) {
        FreeLibrary(m);
        return false;
    }
    info->Description[259] = 0;
    info->Filter[259] = 0;
    PlugEntry* e = new PlugEntry{m, gi, gs, *info, path};
    g_plugs[g_count] = e;
    // The slot has to be visible to other threads before the raised count is, because PlugAt
    // trusts any index below g_count.
    MemoryBarrier();
    InterlockedIncrement(&g_count);
    return true;
}

int32_t LoadFolder(const std::wstring& folder) {
    std::wstring dir = folder;
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*.fll").c_str(), &fd);
    // A missing folder and a folder without plug-ins both end here and count as 0 loaded.
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::wstring> names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // A fixed order (by name) makes the choice between plug-ins repeatable.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return lstrcmpiW(a.c_str(), b.c_str()) < 0;
    });
    int32_t n = 0;
    for (const std::wstring& name : names)
        if (LoadOne(dir + name)) ++n;
    return n;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, so it is treated like a failure and no
    // folder is searched.
    if (!n || n >= MAX_PATH) return std::wstring();
    std::wstring p(path, n);
    size_t cut = p.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : p.substr(0, cut);
}

BOOL CALLBACK LoadProgramFolder(PINIT_ONCE, PVOID, PVOID*) {
    std::wstring dir = ProgramFolder();
    if (!dir.empty()) {
        Lock();
        LoadFolder(dir);
        Unlock();
    }
    // Reports success even when no folder was found, so the search isn't repeated on each call.
    return TRUE;
}

} // namespace

void PlugEnsureLoaded() {
    InitOnceExecuteOnce(&g_loadOnce, LoadProgramFolder, nullptr, nullptr);
}

int32_t PlugCount() { return (int32_t)g_count; }
const PlugEntry* PlugAt(int32_t i) { return (i >= 0 && i < g_count) ? g_plugs[i] : nullptr; }
int32_t PlugFormat(const PlugEntry* e) { return e ? e->info.FormatId : 0; }
GetPlugStructFn PlugGetStruct(const PlugEntry* e) { return e ? e->getStruct : nullptr; }

void PlugUnloadAll() {
    Lock();
    LONG n = g_count;
    // Zeroed before the entries are deleted, so a new PlugAt call gets null. Pointers handed out
    // earlier die here, and callers must be done with them.
    g_count = 0;
    for (LONG i = 0; i < n; ++i) {
        FreeLibrary(g_plugs[i]->module);
        delete g_plugs[i];
        g_plugs[i] = nullptr;
    }
    // the next use loads the program folder again
    INIT_ONCE fresh = INIT_ONCE_STATIC_INIT;
    g_loadOnce = fresh;
    Unlock();
}

} // namespace kio

using namespace kio;

extern "C" KROFILEIO_API int32_t kroIOLoadPlugIns(const wchar_t* folder) {
    if (!folder || !folder[0]) return 0;
    // Runs before Lock because the load callback takes the same lock: waiting for it while holding
    // the lock could deadlock with another thread. It also gives the program folder's plug-ins
    // first claim on a format.
    PlugEnsureLoaded();
    Lock();
    int32_t n = LoadFolder(folder);
    Unlock();
    return n;
}

extern "C" KROFILEIO_API int32_t kroIOGetPlugInCount(void) {
    PlugEnsureLoaded();
    return PlugCount();
}

extern "C" KROFILEIO_API int32_t kroIOGetPlugInInfo(int32_t index, PlugInfo* info) {
    PlugEnsureLoaded();
    const PlugEntry* e = PlugAt(index);
    if (!e || !info || info->Size < 4) return 0;
    // Copies no more than the caller's declared size, so a caller with a shorter structure gets
    // just its leading part. Size then tells how many bytes were filled.
    int32_t n = info->Size > (int32_t)sizeof(PlugInfo) ? (int32_t)sizeof(PlugInfo) : info->Size;
    memcpy(info, &e->info, (size_t)n);
    info->Size = n;
    return 1;
}

extern "C" KROFILEIO_API int32_t kroIOInit(void) {
    PlugEnsureLoaded();
    GlueInstall();
    return 1;
}

extern "C" KROFILEIO_API void kroIOUninit(void) {
    GlueRemove();
    PlugUnloadAll();
}
