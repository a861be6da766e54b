// Watching the shown folders: the shell's change notices and, because a
// shell may announce few changes, a change handle on every shown folder and
// on the selected one, compared with the folder's last listing. The folders
// are read by a worker thread of the tree: reading a busy folder of
// thousands of entries takes long enough to hold the window up; the window
// compares each listing the worker hands back with the one before.
#include "TreeInternal.h"

#include <string.h>
#include <algorithm>
#include <deque>

namespace krotree {

namespace {

const LONG kShellEvents = SHCNE_RENAMEITEM | SHCNE_CREATE | SHCNE_DELETE | SHCNE_MKDIR | SHCNE_RMDIR |
                          SHCNE_RENAMEFOLDER | SHCNE_UPDATEDIR;
const DWORD kRecentMs = 3000;

std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return std::string();
    if (slash == 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

typedef LPITEMIDLIST(WINAPI* SimplePidlFn)(LPCVOID);

// An identifier list for a path, also for one that no longer exists.
LPITEMIDLIST PidlForPath(const std::string& path) {
    if (path.empty()) return nullptr;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (LPITEMIDLIST p = ILCreateFromPathA(path.c_str())) return p;
    }
    static SimplePidlFn fn = (SimplePidlFn)GetProcAddress(GetModuleHandleA("shell32.dll"), "SHSimpleIDListFromPath");
    if (!fn) return nullptr;
    wchar_t w[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, w, MAX_PATH)) return nullptr;
    return fn(w);
}

// Lists a folder's sub-folders and (with files) its files, by lower-case name.
void ListFolder(const std::string& path, bool files, std::map<std::string, std::string>& dirs,
                std::map<std::string, std::string>& fileNames) {
    dirs.clear();
    fileNames.clear();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(Join(path, "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
        std::string name = fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) dirs[Lower(name)] = name;
        else if (files) fileNames[Lower(name)] = name;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

// The shell and the folder watch may both see one change: a change the
// other source reported a moment ago is taken as reported (once).
enum { FROM_WATCH = 1, FROM_SHELL = 2 };
bool SeenRecently(TreeData* d, int kind, const std::string& path, int source) {
    DWORD now = GetTickCount();
    auto& v = d->RecentChanges;
    v.erase(std::remove_if(v.begin(), v.end(), [now](const TreeData::Recent& r) { return now - r.Tick > kRecentMs; }),
            v.end());
    std::string key = Lower(path);
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].Kind == kind && v[i].Path == key && v[i].Source != source) {
            v.erase(v.begin() + (long)i);
            return true;
        }
    v.push_back({kind, key, now, source});
    return false;
}

// Tells the callback about a change; false when the tree went away meanwhile.
bool Report(TreeData* d, int kind, const std::string& path, const std::string& path2) {
    if (SeenRecently(d, kind, path, FROM_WATCH)) return true;
    LPITEMIDLIST a = PidlForPath(path);
    if (!a) return true;
    LPITEMIDLIST b = path2.empty() ? nullptr : PidlForPath(path2);
    KroTreeChange ch;
    ch.Kind = kind;
    ch.Pidls[0] = a;
    ch.Pidls[1] = b;
    bool alive = Deliver(d, KRO_EV_TREE_SHELL_CHANGE, (intptr_t)&ch);
    CoTaskMemFree(a);
    if (b) CoTaskMemFree(b);
    return alive;
}

Watch* FindWatchById(TreeData* d, unsigned id) {
    for (Watch* w : d->Watches)
        if (w->Id == id) return w;
    return nullptr;
}

// Brings the tree and the listing of a watched folder up to date with a new
// listing. With report, the differences go to the callback; false when the
// tree went away.
bool ApplyListing(TreeData* d, Watch* w, std::map<std::string, std::string>& dirs,
                  std::map<std::string, std::string>& files, bool report) {
    std::vector<std::string> madeDirs, goneDirs, madeFiles, goneFiles;
    for (auto& e : dirs)
        if (!w->DirNames.count(e.first)) madeDirs.push_back(Join(w->Path, e.second));
    for (auto& e : w->DirNames)
        if (!dirs.count(e.first)) goneDirs.push_back(Join(w->Path, e.second));
    if (w->Files) {
        for (auto& e : files)
            if (!w->FileNames.count(e.first)) madeFiles.push_back(Join(w->Path, e.second));
        for (auto& e : w->FileNames)
            if (!files.count(e.first)) goneFiles.push_back(Join(w->Path, e.second));
    }
    w->DirNames.swap(dirs);
    w->FileNames.swap(files);
    std::string folder = w->Path;  // w may go while the callback runs
    for (HTREEITEM item : FindItemsByPath(d, folder)) {
        for (const std::string& p : goneDirs) RemoveChildByPath(d, item, p);
        for (const std::string& p : madeDirs) {
            DWORD a = GetFileAttributesA(p.c_str());
            if ((a & FILE_ATTRIBUTE_HIDDEN) && !(d->Style & KRO_TREE_STYLE_HIDDEN)) continue;
            InsertChildForPath(d, item, p);
        }
    }
    if (!report) return true;
    for (const std::string& p : goneDirs)
        if (!Report(d, SHCNE_RMDIR, p, std::string())) return false;
    for (const std::string& p : madeDirs)
        if (!Report(d, SHCNE_MKDIR, p, std::string())) return false;
    for (const std::string& p : goneFiles)
        if (!Report(d, SHCNE_DELETE, p, std::string())) return false;
    for (const std::string& p : madeFiles)
        if (!Report(d, SHCNE_CREATE, p, std::string())) return false;
    return true;
}

}  // namespace

// The folder reader: jobs in, listings out, in order. A job waiting for a
// watch takes a later request for the same watch in (a busy folder changes
// faster than it is read).
struct Lister {
    struct Job {
        unsigned WatchId = 0;
        std::string Path;
        bool Files = false;
        bool First = false;   // the watch's first listing: nothing to compare with
        bool Report = false;  // the differences go to the callback
        std::map<std::string, std::string> Dirs, FileNames;
    };
    CRITICAL_SECTION Lock;
    HANDLE Wake = nullptr;    // auto-reset: jobs are waiting, or stop
    HANDLE Thread = nullptr;
    HWND Notify = nullptr;    // gets kListedMsg when listings are ready
    bool Stop = false;
    bool Posted = false;
    std::deque<Job*> Jobs;
    std::vector<Job*> Done;

    Lister() { InitializeCriticalSection(&Lock); }
    ~Lister() {
        for (Job* j : Jobs) delete j;
        for (Job* j : Done) delete j;
        if (Wake) CloseHandle(Wake);
        DeleteCriticalSection(&Lock);
    }
    static DWORD WINAPI Run(LPVOID arg) {
        Lister* l = (Lister*)arg;
        for (;;) {
            EnterCriticalSection(&l->Lock);
            while (!l->Stop && l->Jobs.empty()) {
                LeaveCriticalSection(&l->Lock);
                WaitForSingleObject(l->Wake, INFINITE);
                EnterCriticalSection(&l->Lock);
            }
            if (l->Stop) {
                LeaveCriticalSection(&l->Lock);
                return 0;
            }
            Job* j = l->Jobs.front();
            l->Jobs.pop_front();
            LeaveCriticalSection(&l->Lock);
            ListFolder(j->Path, j->Files, j->Dirs, j->FileNames);
            EnterCriticalSection(&l->Lock);
            l->Done.push_back(j);
            if (!l->Posted && l->Notify) l->Posted = PostMessageA(l->Notify, kListedMsg, 0, 0) != 0;
            LeaveCriticalSection(&l->Lock);
        }
    }
};

namespace {

void StopLister(TreeData* d) {
    Lister* l = d->Listing;
    if (!l) return;
    d->Listing = nullptr;
    if (l->Thread) {
        EnterCriticalSection(&l->Lock);
        l->Stop = true;
        LeaveCriticalSection(&l->Lock);
        SetEvent(l->Wake);
        WaitForSingleObject(l->Thread, INFINITE);
        CloseHandle(l->Thread);
    }
    delete l;
}

// Asks the worker for a listing of the watch's folder.
void QueueListing(TreeData* d, Watch* w, bool first, bool report) {
    if (!d->Tv) return;
    if (!d->Listing) {
        Lister* l = new Lister();
        l->Notify = d->Tv;
        l->Wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        l->Thread = l->Wake ? CreateThread(nullptr, 0, &Lister::Run, l, 0, nullptr) : nullptr;
        if (!l->Thread) {
            delete l;
            return;
        }
        d->Listing = l;
    }
    Lister* l = d->Listing;
    EnterCriticalSection(&l->Lock);
    Lister::Job* waiting = nullptr;
    for (Lister::Job* j : l->Jobs)
        if (j->WatchId == w->Id && !j->First) waiting = j;
    if (waiting && !first) {
        waiting->Report = waiting->Report || report;
    } else {
        Lister::Job* j = new Lister::Job();
        j->WatchId = w->Id;
        j->Path = w->Path;
        j->Files = w->Files;
        j->First = first;
        j->Report = report;
        l->Jobs.push_back(j);
    }
    LeaveCriticalSection(&l->Lock);
    SetEvent(l->Wake);
}

void OpenWatch(TreeData* d, Watch* w) {
    DWORD filter = FILE_NOTIFY_CHANGE_DIR_NAME | (w->Files ? FILE_NOTIFY_CHANGE_FILE_NAME : 0);
    w->Id = d->NextWatchId++;
    w->Change = FindFirstChangeNotificationA(w->Path.c_str(), FALSE, filter);
    QueueListing(d, w, true, false);
}

void CloseWatch(Watch* w) {
    if (w->Change != INVALID_HANDLE_VALUE && w->Change) FindCloseChangeNotification(w->Change);
    w->Change = INVALID_HANDLE_VALUE;
}

// The watched folder changed: its listing is read again; with report, the
// differences go to the callback once it is back.
void Rescan(TreeData* d, Watch* w, bool report) { QueueListing(d, w, false, report); }

Watch* FindWatch(TreeData* d, const std::string& path) {
    for (Watch* w : d->Watches)
        if (lstrcmpiA(w->Path.c_str(), path.c_str()) == 0) return w;
    return nullptr;
}

}  // namespace

void UpdateWatches(TreeData* d) {
    if (!d) return;
    if (!d->WatchOn || !d->Tv) {
        CloseWatches(d);
        return;
    }
    // The selected folder first (with its files), then its ancestors, then
    // the other open folders.
    std::vector<std::pair<std::string, bool>> want;
    auto add = [&](const std::string& path, bool files) {
        if (path.empty() || !IsDirectory(path)) return;
        for (auto& e : want)
            if (lstrcmpiA(e.first.c_str(), path.c_str()) == 0) {
                e.second = e.second || files;
                return;
            }
        want.push_back({path, files});
    };
    HTREEITEM sel = (HTREEITEM)SendMessageA(d->Tv, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (ItemData* si = ItemOf(d, sel)) add(si->Path, true);
    for (HTREEITEM p = sel; p; p = (HTREEITEM)SendMessageA(d->Tv, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)p))
        if (ItemData* pi = ItemOf(d, p))
            if (pi->Filled) add(pi->Path, false);
    for (ItemData* it : d->Items) {
        if (!it->Filled || it->Path.empty() || !it->Item) continue;
        UINT state = (UINT)SendMessageA(d->Tv, TVM_GETITEMSTATE, (WPARAM)it->Item, TVIS_EXPANDED);
        if (state & TVIS_EXPANDED) add(it->Path, false);
    }
    if ((int)want.size() > d->WatchLimit) want.resize((size_t)d->WatchLimit);
    std::vector<Watch*> keep;
    for (Watch* w : d->Watches) {
        bool wanted = false;
        for (auto& e : want)
            if (lstrcmpiA(e.first.c_str(), w->Path.c_str()) == 0 && e.second == w->Files) wanted = true;
        if (wanted) {
            keep.push_back(w);
        } else {
            CloseWatch(w);
            delete w;
        }
    }
    d->Watches.swap(keep);
    for (auto& e : want) {
        if (FindWatch(d, e.first)) continue;
        Watch* w = new Watch();
        w->Path = e.first;
        w->Files = e.second;
        OpenWatch(d, w);
        d->Watches.push_back(w);
    }
}

void CloseWatches(TreeData* d) {
    if (!d) return;
    StopLister(d);
    for (Watch* w : d->Watches) {
        CloseWatch(w);
        delete w;
    }
    d->Watches.clear();
}

void PollWatches(TreeData* d) {
    if (!d || !d->WatchOn) return;
    for (Watch* w : d->Watches) {
        if (w->Change == INVALID_HANDLE_VALUE || !w->Change) continue;
        if (WaitForSingleObject(w->Change, 0) == WAIT_OBJECT_0) {
            FindNextChangeNotification(w->Change);
            Rescan(d, w, true);
        }
    }
}

void TakeListings(TreeData* d) {
    Lister* l = d ? d->Listing : nullptr;
    if (!l) return;
    std::vector<Lister::Job*> done;
    EnterCriticalSection(&l->Lock);
    done.swap(l->Done);
    l->Posted = false;
    LeaveCriticalSection(&l->Lock);
    bool alive = true, changed = false;
    for (Lister::Job* j : done) {
        // a watch closed meanwhile (or the tree gone) takes nothing
        Watch* w = alive ? FindWatchById(d, j->WatchId) : nullptr;
        if (w && j->First) {
            w->DirNames.swap(j->Dirs);
            w->FileNames.swap(j->FileNames);
        } else if (w) {
            changed = changed || j->Report;
            alive = ApplyListing(d, w, j->Dirs, j->FileNames, j->Report);
        }
        delete j;
    }
    // A change may open or close folders: the watches follow.
    if (alive && changed) UpdateWatches(d);
}

void StartShellNotify(TreeData* d) {
    if (!d || !d->Tv || d->ShellNotify) return;
    LPITEMIDLIST desktop = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return;
    SHChangeNotifyEntry e;
    e.pidl = desktop;
    e.fRecursive = TRUE;
    d->ShellNotify = SHChangeNotifyRegister(d->Tv, SHCNRF_ShellLevel | SHCNRF_InterruptLevel, kShellEvents,
                                            kShellNotifyMsg, 1, &e);
    CoTaskMemFree(desktop);
}

void StopShellNotify(TreeData* d) {
    if (!d || !d->ShellNotify) return;
    SHChangeNotifyDeregister(d->ShellNotify);
    d->ShellNotify = 0;
}

void OnShellNotify(TreeData* d, WPARAM wp, LPARAM lp) {
    if (!d || !wp || !d->WatchOn) return;
    const LPCITEMIDLIST* pidls = (const LPCITEMIDLIST*)wp;
    LONG ev = (LONG)lp;
    std::string p0 = PathOfPidl(pidls[0]);
    std::string p1 = pidls[1] ? PathOfPidl(pidls[1]) : std::string();
    // The tree follows folder changes at once.
    if (ev & (SHCNE_MKDIR | SHCNE_RENAMEFOLDER)) {
        const std::string& made = (ev & SHCNE_RENAMEFOLDER) ? p1 : p0;
        if (!made.empty())
            for (HTREEITEM item : FindItemsByPath(d, ParentOf(made))) InsertChildForPath(d, item, made);
    }
    if (ev & (SHCNE_RMDIR | SHCNE_RENAMEFOLDER)) {
        if (!p0.empty())
            for (HTREEITEM item : FindItemsByPath(d, ParentOf(p0))) RemoveChildByPath(d, item, p0);
    }
    // The watched listings take the change in without reporting it twice.
    for (const std::string& p : {p0, p1}) {
        if (p.empty()) continue;
        if (Watch* w = FindWatch(d, ParentOf(p))) Rescan(d, w, false);
        if (ev & SHCNE_UPDATEDIR)
            if (Watch* w = FindWatch(d, p)) Rescan(d, w, false);
    }
    if (p0.empty() || SeenRecently(d, (int)ev, p0, FROM_SHELL)) return;
    KroTreeChange ch;
    ch.Kind = (int32_t)ev;
    ch.Pidls[0] = pidls[0];
    ch.Pidls[1] = pidls[1];
    Deliver(d, KRO_EV_TREE_SHELL_CHANGE, (intptr_t)&ch);
}

}  // namespace krotree
