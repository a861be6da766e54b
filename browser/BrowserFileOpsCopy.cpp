// Copying and moving a CF_HDROP block's files into a folder through the
// shell, and bringing the files that arrived in the browsed folder into the
// list.
#include "BrowserFrame.h"
#include "BrowserFileOps.h"

#include <mbstring.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>

#include <set>

#include "FileUtils.h"
#include "FolderThumbLoader.h"
#include "ImageCache.h"
#include "ImageObject.h"
#include "ModalHook.h"
#include "Resources.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WarningDlg.h"

using namespace fileops;

namespace {

class DialogHookGuard {
public:
    DialogHookGuard() { InstallDialogModalHook(); }
    ~DialogHookGuard() { RemoveDialogModalHook(); }
    DialogHookGuard(const DialogHookGuard&) = delete;
    DialogHookGuard& operator=(const DialogHookGuard&) = delete;
};

std::string Folded(const std::string& s) {
    std::string f = s;
    _mbslwr((unsigned char*)&f[0]);
    return f;
}

// One file of the operation.
struct Transfer {
    std::string Source, Target;
    bool Replaces;        // a file of that name was there and the user chose to replace it
    uint64_t SourceSize;
    bool IsFolder;
};

// Asks whether target, which exists, is to be replaced.
int AskReplace(HWND owner, const std::string& target) {
    char line[600];
    _snprintf(line, sizeof line, GetResString(kStrExistsLine), NameOf(target).c_str());
    line[sizeof line - 1] = 0;
    CWarningDlg box(owner, kStrTitle, WARNING_LAYOUT_ALL);
    box.SetMessage(1, line);
    box.SetMessage(2, GetResString(kStrReplaceQuestion));
    return box.RunModal();
}

}  // namespace

int CBrowserFrame::CopyOrMoveFiles(const char* destFolder, HGLOBAL hdrop, int copy) {
    m_LastArrived = 0;
    if (!destFolder || !destFolder[0] || !hdrop) return 0;
    std::vector<std::string> sources;
    std::string tooLong;
    if (!ReadDropPaths(hdrop, &sources, &tooLong)) return 0;
    if (sources.empty() && tooLong.empty()) return 0;
    if (!tooLong.empty()) {
        // Nothing is done: a list with one file left out is not what was asked for.
        ShowMessage(m_hWnd, GetResString(kStrPathTooLong), tooLong.c_str());
        return 1;
    }
    std::string target = NormalFolder(destFolder);
    if (!IsUsableDirectory(target.c_str())) {
        ShowMessage(m_hWnd, GetResString(kStrNotAllDone), target.c_str());
        return 1;
    }

    // What the shell would do silently or wrongly is settled here first:
    // files already in the target folder, a folder into itself, and names
    // that already exist there.
    std::vector<Transfer> transfers;
    std::set<std::string> targets;
    bool replaceAll = false;
    for (const std::string& source : sources) {
        DWORD attributes = GetFileAttributesA(source.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;   // gone since it was listed
        bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (SamePath(NormalFolder(FolderOf(source).c_str()), target)) {
            ShowMessage(m_hWnd, GetResString(kStrSameFolder));
            return 1;
        }
        if (isFolder && IsSameOrBelow(target, source)) {
            ShowMessage(m_hWnd, GetResString(kStrIntoItself));
            return 1;
        }
        Transfer t;
        t.Source = source;
        t.Target = target;
        if (t.Target.back() != '\\') t.Target.push_back('\\');
        t.Target += NameOf(source);
        if (t.Target.size() >= MAX_PATH) {
            ShowMessage(m_hWnd, GetResString(kStrPathTooLong), t.Target.c_str());
            return 1;
        }
        t.IsFolder = isFolder;
        t.SourceSize = isFolder ? 0 : FileSizeOf64(source.c_str());
        // Two sources of one name would land on one file: the second is a conflict too.
        bool taken = !targets.insert(Folded(t.Target)).second;
        t.Replaces = PathExists(t.Target.c_str()) || taken;
        if (t.Replaces && !replaceAll) {
            int answer = AskReplace(m_hWnd, t.Target);
            if (answer == WARNING_CANCEL) return 1;
            if (answer == WARNING_NO) continue;
            if (answer == WARNING_YES_TO_ALL) replaceAll = true;
        }
        transfers.push_back(t);
    }
    if (transfers.empty()) return 1;

    PackedList from;
    for (const Transfer& t : transfers) from.Add(t.Source.c_str());
    std::string to = target;
    to.push_back('\0');

    std::string current = NormalFolder(m_CurrentFolder);
    const bool toCurrent = m_CurrentFolder[0] && SamePath(target, current);
    CFolderThumbLoader* loader = m_Loader;
    const bool busy = loader && loader->SuspendWorkers(1);

    SHFILEOPSTRUCTA op;
    memset(&op, 0, sizeof op);
    op.hwnd = m_hWnd;
    op.wFunc = copy ? FO_COPY : FO_MOVE;
    op.pFrom = from.Data();
    op.pTo = to.c_str();
    // The user has answered every conflict above: the shell asks nothing more.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    op.lpszProgressTitle = GetResString(kStrProgressTitle);
    int result;
    {
        DialogHookGuard hook;
        result = SHFileOperationA(&op);
    }
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, target.c_str(), nullptr);

    // The outcome is read from the disk, file by file: the shell's result
    // and its aborted flag say only that something went wrong.
    std::vector<std::string> arrived;
    PackedList movedFromCurrent;
    // The shell's aborted flag is also set when a file failed (a full
    // disk), so a failure is told even after a cancel.
    const bool shellFailed = result != 0 || op.fAnyOperationsAborted;
    int failed = 0;
    for (const Transfer& t : transfers) {
        bool there = PathExists(t.Target.c_str()) != 0;
        bool sourceLeft = PathExists(t.Source.c_str()) != 0;
        bool complete = there && (t.IsFolder || FileSizeOf64(t.Target.c_str()) == t.SourceSize || !sourceLeft);
        bool ok = copy ? complete : (complete && !sourceLeft);
        if (!ok) {
            ++failed;
            // A file cut short (a full disk) is not left looking like a copy;
            // its source is still there.
            if (there && !t.Replaces && !t.IsFolder && sourceLeft &&
                FileSizeOf64(t.Target.c_str()) != t.SourceSize)
                DeleteFileA(t.Target.c_str());
            continue;
        }
        ++m_LastArrived;
        // A replaced file's working image in the cache is of the old picture.
        if (t.Replaces && m_ImageCache) m_ImageCache->RemoveUser(t.Target.c_str(), nullptr);
        if (!t.IsFolder && CFolderThumbLoader::IsSupportedImageFile(t.Target.c_str())) arrived.push_back(t.Target);
        if (!copy && SamePath(NormalFolder(FolderOf(t.Source).c_str()), current)) movedFromCurrent.Add(t.Source.c_str());
    }
    if (!toCurrent) arrived.clear();

    if (loader) {
        if (busy) {
            MergeDroppedPaths(arrived, toCurrent);
            loader->SuspendWorkers(0);
            if (!arrived.empty()) {
                // The running load takes the new files with the ones it still has to do.
                loader->Stop();
                for (const std::string& p : arrived) loader->QueueFile(p.c_str(), 0);
                loader->Start();
            }
        } else {
            MergeDroppedPaths(arrived, toCurrent);
            if (!arrived.empty()) {
                for (size_t i = 0; i < arrived.size(); ++i) loader->QueueFile(arrived[i].c_str(), i == 0);
                loader->Start();
            }
        }
    }
    // Files moved out of the browsed folder leave the list here as well as
    // through the clipboard's notice (removing twice finds nothing the second time).
    if (movedFromCurrent.Count()) RemoveFiles(movedFromCurrent.Data(), 0, movedFromCurrent.Count(), 1);
    if (failed || (shellFailed && m_LastArrived < (int)transfers.size())) ShowMessage(m_hWnd, GetResString(kStrNotAllDone));
    return 1;
}

void CBrowserFrame::AddFiles(const std::vector<std::string>& paths) {
    if (paths.empty() || !m_Loader) return;
    std::vector<std::string> files = paths;
    if (m_Loader->SuspendWorkers(1)) {
        // A load is running: it is stopped and started again with the new
        // files queued behind the ones it still had to do.
        m_Loader->SuspendWorkers(0);
        m_Loader->Stop();
        MergeDroppedPaths(files, 1);
        for (const std::string& p : files) m_Loader->QueueFile(p.c_str(), 0);
        m_Loader->Start();
        return;
    }
    MergeDroppedPaths(files, 1);
    if (files.empty()) return;
    for (size_t i = 0; i < files.size(); ++i) m_Loader->QueueFile(files[i].c_str(), i == 0);
    m_Loader->Start();
}

void CBrowserFrame::MergeDroppedPaths(std::vector<std::string>& paths, int merge) {
    CThumbList* list = m_List;
    if (paths.empty() || !list || list->GetCellCount() == 0) return;
    if (!merge) {
        paths.clear();
        return;
    }
    for (int c = list->GetCellCount() - 1; c >= 0; --c) {
        CThumbCell* cell = list->GetCell(c);
        char path[MAX_PATH] = "";
        if (!cell || !cell->GetImage() || !CImageObject::GetFilePath(cell->GetImage(), path, sizeof path)) continue;
        for (size_t i = 0; i < paths.size(); ++i) {
            if (!SamePath(paths[i], path)) continue;
            if (cell->GetValue(1) == 1) list->RemoveItem(c);
            else paths.erase(paths.begin() + (ptrdiff_t)i);
            break;
        }
    }
}
