/*
 * Turns requests about preview windows into work on one list, m_Windows, which this class owns.
 * File and settings events go straight to the listed windows, while closing, quitting, rotating
 * and setting white balance become queue records that a thread timer takes out one per tick.
 * DrainCommand pops a record under the list lock, releases the lock and hands the record to
 * CarryOut, which takes the lock again where it needs it. The timer callback carries no object
 * pointer, so it reaches the manager through a file-level pointer.
 */
#include "PreviewWindowManager.h"

#include <algorithm>

#include <new>
#include <string.h>

#include "BrowserFrame.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "PreviewMessages.h"
#include "PreviewWindow.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"

namespace {

// 10 ms is also the shortest period SetTimer accepts; a smaller value would be raised to it.
const UINT kTickMs = 10;
CPreviewWindowManager* g_TimerManager;   // the one manager the timer serves
unsigned char* g_QuitFlag;

// Zeroing the whole record leaves Path an empty string and Target null, so each queueing method
// fills in just the fields its command uses.
PreviewCommand MakeRecord(int command) {
    PreviewCommand record;
    memset(&record, 0, sizeof record);
    record.Command = command;
    return record;
}

// Leaves the manager's "carrying out" state however the command ends.
class DrainGuard {
public:
    // The flag is set to 1 and back to 0, not counted, so guards must not nest on one flag: the
    // inner one would clear it too early. DrainCommand tests the flag before it builds a guard.
    explicit DrainGuard(int* flag) : m_Flag(flag) { *m_Flag = 1; }
    ~DrainGuard() { *m_Flag = 0; }
    DrainGuard(const DrainGuard&) = delete;
    DrainGuard& operator=(const DrainGuard&) = delete;

private:
    int* m_Flag;
};

}  // namespace

// Keeps the pointer itself, so the byte must stay alive until the quit command has written to it.
// With null, quitting relies on PostQuitMessage alone.
void CPreviewWindowManager::SetQuitFlag(unsigned char* flag) { g_QuitFlag = flag; }

CPreviewWindowManager::CPreviewWindowManager(CBrowserFrame* mainWindow)
    : m_MainWindow(mainWindow), m_Active(nullptr), m_WindowLimit(6), m_InfoShown(0), m_AdjustShown(0),
      m_ExpandMask(-1), m_Timer(0), m_Draining(0) {
    m_InfoPos.x = m_InfoPos.y = 0;
    m_AdjustPos.x = m_AdjustPos.y = 0;
    g_TimerManager = this;
    InitializeCriticalSection(&m_ListLock);
    m_WindowLimit = ReadMaxReviewWindows();
    ReadInfoWindowState(&m_InfoShown, (int*)&m_InfoPos.x, (int*)&m_InfoPos.y);
    ReadAdjustWindowState(&m_AdjustShown, (int*)&m_AdjustPos.x, (int*)&m_AdjustPos.y, &m_ExpandMask);
    // Started last, when the lock and the stored state a tick may need are ready. Without a
    // window, SetTimer picks the id itself, so the returned value has to be kept for KillTimer.
    // Ticks arrive through the message loop of the thread that runs this constructor.
    m_Timer = SetTimer(nullptr, 0, kTickMs, PreviewManagerTimerProc);
}

CPreviewWindowManager::~CPreviewWindowManager() {
    m_Queue.Pause();
    DeleteCriticalSection(&m_ListLock);
    WriteAdjustWindowState(m_AdjustShown, m_AdjustPos.x, m_AdjustPos.y, m_ExpandMask);
    WriteInfoWindowState(m_InfoShown, m_InfoPos.x, m_InfoPos.y);
    if (m_Timer) KillTimer(nullptr, m_Timer);
    m_Timer = 0;
    // A manager built later has already put itself here; clearing the pointer regardless would
    // stop its ticks from doing work.
    if (g_TimerManager == this) g_TimerManager = nullptr;
    // Windows still open (the program ended without the quit command) go with the manager.
    std::vector<CPreviewWindow*> left;
    // The swap empties m_Windows before the first delete, so a lookup made while the windows go
    // finds no entry that is already deleted.
    left.swap(m_Windows);
    for (CPreviewWindow* w : left) delete w;
}

VOID CALLBACK CPreviewWindowManager::PreviewManagerTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (g_TimerManager) g_TimerManager->DrainCommand();
}

// ---- windows ----

CPreviewWindow* CPreviewWindowManager::CreatePreviewWindow(int raw, CPreviewWindow* copyFrom) {
    // The limit is the most windows open at once: at the limit nothing more opens.
    if ((unsigned)m_Windows.size() >= (unsigned)m_WindowLimit) return nullptr;
    CPreviewWindow* window = new (std::nothrow) CPreviewWindow(m_MainWindow, this, raw, copyFrom);
    if (!window) return nullptr;
    // A window object without a handle is dropped here and never enters the list, so callers see
    // the same null as at the limit.
    if (!window->GetHwnd()) {
        delete window;
        return nullptr;
    }
    m_Windows.push_back(window);
    return window;
}

CPreviewWindow* CPreviewWindowManager::GetWindow(int index) const {
    if (index < 0 || index >= (int)m_Windows.size()) return nullptr;
    return m_Windows[index];
}

CPreviewWindow* CPreviewWindowManager::FindWindowOfHandle(HWND hwnd) const {
    // A listed window may have no handle; without this test a null argument would match it.
    if (!hwnd) return nullptr;
    for (CPreviewWindow* w : m_Windows)
        if (w->GetHwnd() == hwnd) return w;
    return nullptr;
}

void CPreviewWindowManager::Activate(CPreviewWindow* window) {
    if (window) {
        m_Active = window;
    } else {
        m_Active = nullptr;
        // Walks the top-level windows from the front of the z-order. With a minimised preview A in
        // front, a foreign window next and preview B behind, B becomes active. The :: is needed
        // because the member GetWindow(int) hides the Windows function.
        for (HWND hwnd = GetTopWindow(nullptr); hwnd && IsWindow(hwnd); hwnd = ::GetWindow(hwnd, GW_HWNDNEXT)) {
            if (IsIconic(hwnd)) continue;
            if (CPreviewWindow* w = FindWindowOfHandle(hwnd)) {
                m_Active = w;
                break;
            }
        }
    }
    // The active window's choices are the ones the next window starts with.
    if (m_Active) m_Active->SaveAdjustChoices();
    ShowActiveAdjustPanel();
}

// A pointer that is not in the list is neither deleted nor touched, but the active window is
// chosen anew in either case. After a match the caller's pointer is dangling.
void CPreviewWindowManager::RemoveWindow(CPreviewWindow* window) {
    CPreviewManagerLock guard(this);
    for (size_t i = 0; i < m_Windows.size(); ++i) {
        if (m_Windows[i] != window) continue;
        // Taken off the list before the delete, so code run by the destructor no longer finds the
        // window here.
        m_Windows.erase(m_Windows.begin() + i);
        delete window;
        break;
    }
    m_Active = nullptr;
    Activate(nullptr);
}

// A critical section can be entered again by the thread that holds it, so RemoveWindow may run
// under a caller's lock. Each Lock needs its own Unlock.
void CPreviewWindowManager::Lock() { EnterCriticalSection(&m_ListLock); }
void CPreviewWindowManager::Unlock() { LeaveCriticalSection(&m_ListLock); }

// Compares exactly, including letter case. A window that is listed counts itself, which is why
// SetImage looks for a count above 1 before it asks the cache for another window's working image.
int CPreviewWindowManager::CountWindowsOfPath(const char* path) {
    if (!path) return 0;
    int n = 0;
    for (CPreviewWindow* w : m_Windows)
        if (strcmp(w->GetPath(), path) == 0) ++n;
    return n;
}

// ---- list state ----

int CPreviewWindowManager::IsPathReady(const char* path) {
    if (!m_MainWindow || !m_MainWindow->IsFolderLoadComplete()) return 0;
    // A null path asks about the folder alone.
    if (!path) return 1;
    for (CPreviewWindow* w : m_Windows)
        if (strcmp(w->GetPath(), path) == 0 && w->IsLoading()) return 0;
    return 1;
}

// Each event walks a copy of the list: a window may close itself or show
// another file while it handles the event.
void CPreviewWindowManager::OnFileRemoved(const char* path) {
    if (!path || !path[0]) return;
    std::vector<CPreviewWindow*> windows = m_Windows;
    // The copy can hold pointers that are already deleted. If A's handler removes B, the copy
    // still lists B, but the search in m_Windows fails and B is skipped without being
    // dereferenced.
    for (CPreviewWindow* w : windows)
        if (std::find(m_Windows.begin(), m_Windows.end(), w) != m_Windows.end()) w->OnFileRemoved(path);
}

void CPreviewWindowManager::OnFileRenamed(const char* oldPath, const char* newPath) {
    if (!oldPath || !newPath) return;
    // This loop runs over m_Windows itself, as do those for marks and locks, so these handlers
    // must not add or remove windows: that would invalidate the iteration.
    for (CPreviewWindow* w : m_Windows) w->OnFileRenamed(oldPath, newPath);
}

void CPreviewWindowManager::OnFileMarked(const char* path, int mark) {
    if (!path) return;
    for (CPreviewWindow* w : m_Windows) w->OnFileMarked(path, mark);
}

void CPreviewWindowManager::OnFileLocked(const char* path, int locked) {
    if (!path) return;
    for (CPreviewWindow* w : m_Windows) w->OnFileLocked(path, locked);
}

// Searches the browser's list by path for each window. A file found at index 7 of 40 gives (7,
// 40); a file not in the list, or an empty list, gives (0, 1), so the count handed on is never 0.
void CPreviewWindowManager::SyncListPositions() {
    if (!m_MainWindow || m_Windows.empty()) return;
    CThumbList* list = m_MainWindow->GetThumbList();
    if (!list) return;
    int count = list->GetCount();
    for (CPreviewWindow* w : m_Windows) {
        if (count == 0) {
            w->SetListPosition(0, 1);
            continue;
        }
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i) {
            CThumbCell* cell = list->GetItem(i);
            char path[MAX_PATH] = "";
            // Cells without an image or a readable path are passed over but still count towards
            // the position.
            if (cell && cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), path, sizeof path) &&
                strcmp(path, w->GetPath()) == 0)
                found = i;
        }
        if (found >= 0) w->SetListPosition(found, count);
        else w->SetListPosition(0, 1);
    }
}

// ---- custom settings and stored settings ----

void CPreviewWindowManager::OnCustomSettingsChanged() {
    std::vector<CPreviewWindow*> windows = m_Windows;
    for (CPreviewWindow* w : windows)
        if (std::find(m_Windows.begin(), m_Windows.end(), w) != m_Windows.end()) w->OnCustomSettingsChanged();
}

void CPreviewWindowManager::OnCustomSettingDeleted() {
    std::vector<CPreviewWindow*> windows = m_Windows;
    for (CPreviewWindow* w : windows)
        if (std::find(m_Windows.begin(), m_Windows.end(), w) != m_Windows.end()) w->OnCustomSettingDeleted();
}

void CPreviewWindowManager::OnFileSettingsWritten(const char* path) {
    if (!path || !path[0]) return;
    std::vector<CPreviewWindow*> windows = m_Windows;
    for (CPreviewWindow* w : windows)
        if (std::find(m_Windows.begin(), m_Windows.end(), w) != m_Windows.end()) w->OnFileSettingsWritten(path);
}

void CPreviewWindowManager::ApplyStoredSettings(const char* path, const AdjustSettings* block) {
    if (!path || !path[0] || !block) return;
    for (CPreviewWindow* w : m_Windows) {
        // Letter case is ignored here, unlike in the strcmp lookups above.
        if (lstrcmpiA(w->GetPath(), path) != 0) continue;
        KROOBJ shown = w->GetCleanImage() ? w->GetCleanImage() : w->GetDisplayedImage();
        if (shown) CImageObject::StoreAdjustments(shown, block);
        // Clean and displayed image can be two objects, and both must carry the stored values.
        // When there is no clean image, shown already is the displayed one and is not written
        // twice.
        if (w->GetDisplayedImage() && w->GetDisplayedImage() != shown)
            CImageObject::StoreAdjustments(w->GetDisplayedImage(), block);
    }
}

int CPreviewWindowManager::GetAdjustPanelPosition(POINT* out) const {
    if (!out) return 0;
    *out = m_AdjustPos;
    return 1;
}

// ---- queue ----

void CPreviewWindowManager::PostClose(CPreviewWindow* window) {
    // Queued so that the window is not deleted inside its own message handler. CarryOut compares
    // Target with the list before using it, so the pointer may have gone stale by then.
    PreviewCommand record = MakeRecord(PREVIEW_CMD_CLOSE);
    record.Target = window;
    m_Queue.Push(record);
}

void CPreviewWindowManager::CloseAllAndQuit() {
    // Each window answers by queueing its own close; the quit stands behind them.
    std::vector<CPreviewWindow*> windows = m_Windows;
    // SendMessageA returns after the handler has run, so closes queued by the handlers are in
    // before the quit. Posted messages would let the quit get ahead of them.
    for (CPreviewWindow* w : windows)
        if (w->GetHwnd()) SendMessageA(w->GetHwnd(), WM_CLOSE, 0, 0);
    m_Queue.Push(MakeRecord(PREVIEW_CMD_QUIT));
}

void CPreviewWindowManager::QueueRotate(const char* path, int angle) {
    PreviewCommand record = MakeRecord(PREVIEW_CMD_ROTATE);
    // The path is copied, so the caller's buffer may go at once. At most MAX_PATH - 1 characters
    // fit, plus the terminator.
    if (path) lstrcpynA(record.Path, path, MAX_PATH);
    record.Angle = angle;
    m_Queue.Push(record);
}

void CPreviewWindowManager::QueueApplySetting(const char* path, int whiteBalance) {
    PreviewCommand record = MakeRecord(PREVIEW_CMD_SET_WHITE_BALANCE);
    if (path) lstrcpynA(record.Path, path, MAX_PATH);
    record.Arg = whiteBalance;
    m_Queue.Push(record);
}

void CPreviewWindowManager::DrainCommand() {
    // A message box inside a command runs a nested loop that dispatches this
    // timer too: the command in hand finishes first.
    if (m_Draining) return;
    // While the queue is paused its commands stay in it, and the tick ends without touching them.
    if (m_Queue.IsPaused() || m_Queue.IsEmpty()) return;
    DrainGuard draining(&m_Draining);
    PreviewCommand record;
    memset(&record, 0, sizeof record);
    {
        CPreviewManagerLock guard(this);
        if (!m_Queue.Pop(&record)) return;
    }
    // The lock taken for the pop has been released by now, so this call adds no second level
    // beneath the one CarryOut takes.
    CarryOut(record);
}

// The caller must hold the lock once: Unlock gives back a single level, and the lock is free
// during the send only if that was the last. It is held again on return.
void CPreviewWindowManager::StopWorkersOfPath(const char* path) {
    std::vector<CPreviewWindow*> windows = m_Windows;
    for (CPreviewWindow* w : windows) {
        if (strcmp(w->GetPath(), path) != 0 || !w->GetHwnd()) continue;
        Unlock();
        SendMessageA(w->GetHwnd(), WM_STOP_WORKERS, 0, 0);
        Lock();
    }
}

void CPreviewWindowManager::CarryOut(const PreviewCommand& record) {
    if (record.Command == PREVIEW_CMD_CLOSE) {
        // Only a window still listed is closed: a stale request changes nothing.
        CPreviewWindow* target = nullptr;
        {
            // Held for the lookup only; the message below runs the window's own handler and is
            // sent without this lock.
            CPreviewManagerLock guard(this);
            for (CPreviewWindow* w : m_Windows)
                if (w == record.Target) target = w;
        }
        // A window with a handle is taken down through its own message. One without a handle
        // cannot receive it and is removed directly.
        if (target && target->GetHwnd()) SendMessageA(target->GetHwnd(), WM_DESTROY_PREVIEW, 0, 0);
        else if (target) RemoveWindow(target);
        return;
    }
    if (record.Command == PREVIEW_CMD_QUIT) {
        if (m_MainWindow) {
            // Saved first, while the main window still exists.
            m_MainWindow->SaveSettings();
            if (m_MainWindow->m_hWnd) DestroyWindow(m_MainWindow->m_hWnd);
        }
        PostQuitMessage(0);
        if (g_QuitFlag) *g_QuitFlag = 1;
        return;
    }

    // Rotation and white balance wait for the folder and the windows of the file.
    CPreviewManagerLock guard(this);
    if (!IsPathReady(record.Path)) return;
    if (record.Command == PREVIEW_CMD_SET_WHITE_BALANCE) {
        StopWorkersOfPath(record.Path);
        AdjustSettings block;
        memset(&block, 0, sizeof block);
        block.Mode = ADJUST_CUSTOM;
        block.ChangeMask = ADJUST_CHANGE_WHITE_BALANCE;
        block.WhiteBalance = record.Arg;
        // The file takes the choice once; the other windows of it only follow.
        std::vector<CPreviewWindow*> windows = m_Windows;
        int written = 0;
        // With three windows on the file, StoreAdjustSettings gets 1, 0, 0 as its second argument.
        for (CPreviewWindow* w : windows) {
            if (strcmp(w->GetPath(), record.Path) != 0) continue;
            w->StoreAdjustSettings(&block, written ? 0 : 1);
            written = 1;
        }
        // A second pass, so that rendering starts once every window of the file has the new block.
        for (CPreviewWindow* w : windows)
            if (strcmp(w->GetPath(), record.Path) == 0) w->StartRerender(0);
    } else if (record.Command == PREVIEW_CMD_ROTATE) {
        // Workers stop first because RotateData turns or replaces the source image their jobs were
        // started from.
        StopWorkersOfPath(record.Path);
        std::vector<CPreviewWindow*> windows = m_Windows;
        CPreviewWindow* first = nullptr;
        int shown = 0;
        // RotateData runs for the first matching window only, since a raw file's stored rotation
        // is shared: with two windows, a turn of 90 would otherwise become 180. RotateAndRender
        // runs for each of them.
        for (CPreviewWindow* w : windows) {
            if (strcmp(w->GetPath(), record.Path) != 0) continue;
            if (!shown) w->RotateData(record.Angle, 1);
            w->RotateAndRender(record.Angle, 0);
            if (!shown) first = w;
            ++shown;
        }
        if (first) RefreshInfoWindows(first->GetSourceImage());
        // With no window on the file, the browser's item is turned directly; a path it does not
        // list changes nothing.
        if (!shown && m_MainWindow) {
            int index = m_MainWindow->FindItemByPath(record.Path);
            if (index >= 0) m_MainWindow->RotateItem(index, record.Angle, 1);
        }
    }
}
