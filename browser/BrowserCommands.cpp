// The main window's commands: the menu ids, the tool buttons, marking,
// locking and turning the selected files, and the help menu.
//
// Marks, locks and turns show what the file holds: the file is written
// first, under the per-file lock the render workers take, and the cell, the
// previews and the image cache follow only a write that succeeded.
#include "BrowserFrame.h"

#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "AboutDialogs.h"
#include "AppGlobals.h"
#include "BatchRenameJob.h"
#include "FileUtils.h"
#include "ImageCache.h"
#include "ImageFileOps.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewWindowManager.h"
#include "PrintCommand.h"
#include "ReelshowFullScreen.h"
#include "SaveImagesAsDlg.h"
#include "RenderLock.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "SlideSetupDlg.h"
#include "SmallDialogs.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WaitCursor.h"
#include "WarningDlg.h"

namespace {

// String ids for GetResString and the title of ShowMessage's box. kStrWebPage is no message: it is
// the address OpenWebPage falls back on.
enum { kStrTitleError = 38, kStrTitleLumora = 43, kStrManualFailed = 229, kStrWebPage = 950, kStrWriteFailed = 951 };
// RotateSelection leaves an item out when either side is below this: 100 x 100 is turned, 400 x 99
// is not.
const int kBigSide = 100;
// A file whose lock a develop holds longer than this is not written now.
const DWORD kFileLockWaitMs = 20000;

// Holds the per-file lock of a path for a scope.
class FileWriteLock {
public:
    // The constructor may come back without the lock: when the events cannot be made, or when
    // TakeFileLock ends with anything but FILE_LOCK_TAKEN. Ask Taken() before touching the file.
    explicit FileWriteLock(const char* path) : m_Path(path) {
        // Set before the wait begins, because Stop measures from it while TakeFileLock runs.
        m_Start = GetTickCount();
        if (CreateFileLockEvents(path, &m_Lock, &m_Cancel))
            m_Taken = TakeFileLock(path, m_Lock, m_Cancel, &FileWriteLock::Stop, this) == FILE_LOCK_TAKEN;
    }
    // The lock goes back only if it was taken, and before the handles close, since GiveFileLock
    // still needs m_Lock. The handles are closed in either case.
    ~FileWriteLock() {
        if (m_Taken) GiveFileLock(m_Path, m_Lock);
        if (m_Lock) CloseHandle(m_Lock);
        if (m_Cancel) CloseHandle(m_Cancel);
    }
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;
    bool Taken() const { return m_Taken; }

private:
    // The callback that ends the wait. The subtraction is unsigned, so it stays right when the
    // tick count wraps: a start of 0xFFFFFF00 and a reading of 0x100 give 512 ms.
    static bool Stop(void* user) { return GetTickCount() - ((FileWriteLock*)user)->m_Start > kFileLockWaitMs; }
    // Not a copy: the caller's buffer must outlive this object and stay unchanged, as the
    // destructor gives the lock back by this path.
    const char* m_Path;
    HANDLE m_Lock = nullptr;
    HANDLE m_Cancel = nullptr;
    DWORD m_Start = 0;
    bool m_Taken = false;
};

// Modal: returns only when the user has closed the box, so callers gather their failures and call
// it once.
void ShowMessage(HWND owner, int titleId, int textId) {
    CWarningDlg box(owner, titleId, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, GetResString(textId));
    box.RunModal();
}

// The selected display indices, read once: a change of one item must not
// move the cursor over the others.
std::vector<int> SelectedIndices(CThumbList* list) {
    std::vector<int> out;
    if (!list) return out;
    // A cursor of 0 means nothing is selected and gives an empty result. The loop ends only
    // because NextSelected moves the cursor on until it is 0.
    int cursor = list->LoadSelection();
    while (cursor) {
        int index = list->NextSelected(cursor);
        if (index >= 0) out.push_back(index);
    }
    return out;
}

}  // namespace


// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

int CBrowserFrame::OnCommand(int id) {
    // Greyed items do nothing, whoever sends the command. The button states
    // some of them follow are brought up to date first.
    UpdateToolbar();
    // 0 stands for a disabled command as well as an unknown id. The 1 from the cases below says
    // that the id was handled, not that the action succeeded.
    if (!IsCommandEnabled(id)) return 0;
    switch (id) {
    case ID_OPEN_PREVIEW: OpenPreview(0); return 1;
    case ID_OPEN_PREVIEW_NEW: OpenPreview(1); return 1;
    case ID_EXIT: SendMessageA(m_hWnd, WM_CLOSE, 0, 0); return 1;
    case ID_BATCH_RENAME: RunBatchRename(); return 1;
    case ID_PRINT_SETUP: RunPrinterSetup(m_hWnd); return 1;
    case ID_PRINT: {
        CPrintCommand print(this, nullptr);
        print.Run();
        return 1;
    }
    case ID_SLIDE_SHOW: OnReelshowClicked(); return 1;
    case ID_FILE_INFO: ToggleInfoWindow(); return 1;
    case ID_SAVE_AS: {
        // Checked apart from IsCommandEnabled; with the button disabled the command still counts
        // as handled and no dialog opens.
        if (!IsControlEnabled(m_BtnSaveImageAs)) return 1;
        CSaveImagesAsDlg dialog(this);
        dialog.RunModal();
        return 1;
    }
    case ID_DELETE: DeleteSelection(); return 1;
    case ID_RENAME: RenameRightClicked(); return 1;
    case ID_CUT:
    // The argument tells copy from cut: 0 for cut, 1 for copy. Both ids of a pair lead to the same
    // call.
    case ID_EDIT_CUT: PutSelectionOnClipboard(0); return 1;
    case ID_COPY:
    case ID_EDIT_COPY: PutSelectionOnClipboard(1); return 1;
    case ID_PASTE:
    case ID_EDIT_PASTE: PasteFiles(m_CurrentFolder); return 1;
    // The selection commands act on the list directly, so the status has to be brought up to date
    // here after each of them.
    case ID_SELECT_ALL: m_List->SelectAll(1); UpdateSelectionStatus(); return 1;
    case ID_SELECT_MARKED: m_List->SelectMarked(); UpdateSelectionStatus(); return 1;
    case ID_SELECT_LOCKED: m_List->SelectLocked(); UpdateSelectionStatus(); return 1;
    case ID_SELECT_NONE: m_List->SelectAll(0); UpdateSelectionStatus(); return 1;
    case ID_INVERT_SELECTION: m_List->InvertSelection(); UpdateSelectionStatus(); return 1;
    // The argument is RotateSelection's ccw, hence 0 for clockwise.
    case ID_ROTATE_CW: RotateSelection(0); return 1;
    case ID_ROTATE_CCW: RotateSelection(1); return 1;
    case ID_MARK: OnMarkClicked(); return 1;
    case ID_LOCK: OnLockClicked(); return 1;
    case ID_VIEW_SMALLEST: SetViewMode(0); return 1;
    case ID_VIEW_SMALL: SetViewMode(1); return 1;
    case ID_VIEW_MEDIUM: SetViewMode(2); return 1;
    case ID_VIEW_LARGE: SetViewMode(3); return 1;
    case ID_VIEW_DETAIL: SetViewMode(4); return 1;
    case ID_SHOW_RAW_ONLY:
        // The three type commands share one value: 0 raw, 1 JPEG, 2 TIFF, and 3 once the active
        // one is chosen again. From 1, the TIFF command gives 2, and the same command again gives
        // 3. The value must be set before ApplyFilterCommand runs.
        m_ShowOnlyK7R = m_ShowOnlyK7R == 0 ? 3 : 0;
        ApplyFilterCommand(id);
        return 1;
    case ID_SHOW_JPEG_ONLY:
        m_ShowOnlyK7R = m_ShowOnlyK7R == 1 ? 3 : 1;
        ApplyFilterCommand(id);
        return 1;
    case ID_SHOW_TIFF_ONLY:
        m_ShowOnlyK7R = m_ShowOnlyK7R == 2 ? 3 : 2;
        ApplyFilterCommand(id);
        return 1;
    case ID_SHOW_ALL:
    case ID_SHOW_MARKED:
    case ID_SHOW_UNMARKED:
    case ID_SHOW_LOCKED:
    case ID_SHOW_UNLOCKED:
        ApplyFilterCommand(id);
        return 1;
    case ID_SORT_NAME:
    case ID_SORT_TYPE:
    case ID_SORT_SIZE:
    case ID_SORT_DATE:
    case ID_SORT_NONE:
        // The style is the id's distance from ID_SORT_NAME, so the order of the sort ids in the
        // resources fixes the style numbers. By name is 0, which RunBatchRename relies on.
        m_SortStyle = id - ID_SORT_NAME;
        SortList();
        // After the sort, as the display positions the manager is to follow exist only then. There
        // may be no manager.
        if (m_Manager) m_Manager->SyncListPositions();
        return 1;
    case ID_SORT_REVERSE:
    case ID_SORT_REVERSE_2:
        m_SortInvert = m_SortInvert ? 0 : 1;
        SortList();
        if (m_Manager) m_Manager->SyncListPositions();
        return 1;
    case ID_REFRESH: BrowseFolder(m_CurrentFolder, 0); return 1;
    case ID_MONITOR_CHECK: {
        CMonitorNoticeDlg monitor(m_hWnd);
        monitor.RunModal();
        return 1;
    }
    case ID_USER_MANUAL: OpenUserManual(nullptr); return 1;
    case ID_ABOUT: ShowAbout(nullptr); return 1;
    case ID_WEB_PAGE: OpenWebPage(); return 1;
    default:
        return 0;
    }
}

// Answers the number of renames tried, which is not the number that succeeded.
int CBrowserFrame::RunBatchRename() {
    int tried;
    {
        // The inner block ends the job before the list is sorted and the status texts are renewed.
        CBatchRenameJob job(this);
        tried = job.Run();
    }
    // New names can only upset an order by name (style 0); the other orders are left as they are.
    // One try is enough to sort again, even if it failed.
    if (tried && m_SortStyle == 0) SortList();
    UpdateFolderStatus();
    UpdateSelectionStatus();
    return tried;
}

// ---------------------------------------------------------------------------
// Tool buttons
// ---------------------------------------------------------------------------

int CBrowserFrame::LockHandler(KROOBJ, int event, intptr_t, void* context) {
    // The handlers are static, so the frame comes in as the context pointer registered with the
    // button. Events other than a click are ignored.
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (self && event == KRO_EV_CLICK) self->OnLockClicked();
    return 0;
}

int CBrowserFrame::MarkHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (self && event == KRO_EV_CLICK) self->OnMarkClicked();
    return 0;
}

int CBrowserFrame::DeleteHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    // Goes through OnCommand, so the toolbar update and the enabled check come first. Print and
    // Save As do the same; Mark, Lock and the slide show call their methods directly.
    if (self && event == KRO_EV_CLICK) self->OnCommand(ID_DELETE);
    return 0;
}

int CBrowserFrame::RotateCcwHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    // This path does not pass OnCommand's enabled check, so it tests for itself that there are
    // items and a selection.
    if (self && event == KRO_EV_CLICK && self->GetItemCount() > 0 && self->m_List->GetSelectedCount() > 0)
        self->RotateSelection(1);
    return 0;
}

int CBrowserFrame::RotateCwHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (self && event == KRO_EV_CLICK && self->GetItemCount() > 0 && self->m_List->GetSelectedCount() > 0)
        self->RotateSelection(0);
    return 0;
}

int CBrowserFrame::ReelshowHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (self && event == KRO_EV_CLICK) self->OnReelshowClicked();
    return 0;
}

int CBrowserFrame::PrintHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (self && event == KRO_EV_CLICK) self->OnCommand(ID_PRINT);
    return 0;
}

int CBrowserFrame::SaveImageAsHandler(KROOBJ, int event, intptr_t, void* context) {
    CBrowserFrame* self = (CBrowserFrame*)context;
    if (self && event == KRO_EV_CLICK) self->OnCommand(ID_SAVE_AS);
    return 0;
}

void CBrowserFrame::OnMarkClicked() {
    if (!m_List || GetItemCount() <= 0 || m_List->GetSelectedCount() <= 0) return;
    // One click brings the whole selection to the same state: with two of five files unmarked all
    // are to be marked, and only when all are marked does a click take the marks away.
    MarkSelection(!AllSelectedMarked());
    UpdateMarkTooltip();
}

void CBrowserFrame::OnLockClicked() {
    if (!m_List || GetItemCount() <= 0 || m_List->GetSelectedCount() <= 0) return;
    // Same rule as for marks: a mixed selection becomes locked first, and a fully locked one is
    // unlocked.
    LockSelection(AllSelectedLocked() ? 0 : 1);
    // The Delete button follows what the files now are.
    UpdateToolbar();
    UpdateLockTooltip();
}

void CBrowserFrame::OnReelshowClicked() {
    if (GetItemCount() <= 0) return;
    CSlideSetupDlg dialog(m_hWnd);
    // Any answer but 1 leaves without a show. The settings are read from the dialog object
    // afterwards, so it must live until StartShow has been called.
    if (dialog.RunModal() != 1) return;
    WaitCursor wait;
    // The show deletes itself when its window goes.
    CReelshowFullSreen::StartShow(m_hWnd, dialog.Effect, dialog.Seconds, dialog.Loop);
}

// ---------------------------------------------------------------------------
// Mark, lock, rotate
// ---------------------------------------------------------------------------

void CBrowserFrame::RefreshCell(int index) {
    CThumbCell* cell = m_List ? m_List->GetItem(index) : nullptr;
    if (!cell) return;
    cell->RefreshInfo();
    cell->ApplyViewMode();
}

// 1 only when the mark was written to the file. Without an image or a path, for a file that is not
// raw, when the lock is not had in time or when the write fails, the answer is 0.
int CBrowserFrame::SetItemMark(int index, int mark) {
    CThumbCell* cell = m_List ? m_List->GetItem(index) : nullptr;
    KROOBJ image = cell ? cell->GetImage() : 0;
    char path[MAX_PATH] = "";
    if (!image || !cell->IsRaw() || !CImageObject::GetFilePath(image, path, sizeof path)) return 0;
    int written = 0;
    {
        FileWriteLock lock(path);
        if (lock.Taken()) {
            // Read before the write and under the lock, so that the old mark is at hand if the
            // write fails.
            int32_t before = CImageObject::GetMark(image);
            written = CImageObject::SetMark(image, mark ? 1 : 0, 1);
            // The image shows the file's mark: a failed write puts the old one back.
            if (!written) CImageObject::SetMark(image, before, 0);
        }
    }
    // Runs after a failure too, so the cell shows the mark that was put back. The file lock has
    // been released by the end of the block above.
    RefreshCell(index);
    // The previews follow only what the file now holds.
    if (written && m_Manager) m_Manager->OnFileMarked(path, mark ? 1 : 0);
    return written;
}

// Unlike marks, locks apply to every file type, so there is no raw test here.
int CBrowserFrame::SetItemLock(int index, int locked) {
    CThumbCell* cell = m_List ? m_List->GetItem(index) : nullptr;
    KROOBJ image = cell ? cell->GetImage() : 0;
    char path[MAX_PATH] = "";
    if (!image || !CImageObject::GetFilePath(image, path, sizeof path)) return 0;
    // A reported success is not enough: the state is read back and must match. If SetReadOnly
    // succeeds for locked = 1 but IsReadOnly still answers 0, the item counts as failed and the
    // previews are not told.
    int done = CImageObject::SetReadOnly(image, locked) && CImageObject::IsReadOnly(image) == (locked ? 1 : 0);
    RefreshCell(index);
    if (done && m_Manager) m_Manager->OnFileLocked(path, locked ? 1 : 0);
    return done;
}

int CBrowserFrame::MarkSelection(int mark) {
    if (!m_List) return 0;
    // Held over the whole loop. In this and the other methods that need both, the manager's lock
    // is taken before a file's lock; keep that order in new code.
    CPreviewManagerLock lock(m_Manager);
    int done = 0, failed = 0;
    for (int index : SelectedIndices(m_List)) {
        CThumbCell* cell = m_List->GetItem(index);
        // Skipped here because SetItemMark answers 0 for such files, which would count as a
        // failure. With three raw files and two JPEGs selected and one raw write failing, the
        // result is 2 and one message.
        if (!cell || !cell->IsRaw()) continue;
        if (SetItemMark(index, mark)) ++done;
        else ++failed;
    }
    if (failed) ShowMessage(m_hWnd, kStrTitleLumora, kStrWriteFailed);
    UpdateInfoIcons();
    return done;
}

int CBrowserFrame::LockSelection(int locked) {
    if (!m_List) return 0;
    CPreviewManagerLock lock(m_Manager);
    int done = 0, failed = 0;
    for (int index : SelectedIndices(m_List)) {
        // Every 0 counts as a failure, including an item without an image or a path.
        if (SetItemLock(index, locked)) ++done;
        else ++failed;
    }
    if (failed) ShowMessage(m_hWnd, kStrTitleLumora, kStrWriteFailed);
    UpdateInfoIcons();
    return done;
}

// Marks every cell that shows this path; the loop does not stop at the first match. Paths are
// compared byte for byte, so a difference in case is no match. A failed write is not reported
// here.
void CBrowserFrame::SetMarkByPath(const char* path, int mark) {
    if (!m_List || !path) return;
    CPreviewManagerLock lock(m_Manager);
    for (int i = 0; i < m_List->GetCount(); ++i) {
        char itemPath[MAX_PATH] = "";
        KROOBJ image = GetItemImage(i);
        if (image && CImageObject::GetFilePath(image, itemPath, sizeof itemPath) && strcmp(itemPath, path) == 0)
            SetItemMark(i, mark);
    }
    UpdateMarkTooltip();
}

void CBrowserFrame::SetLockByPath(const char* path, int locked) {
    if (!m_List || !path) return;
    CPreviewManagerLock lock(m_Manager);
    for (int i = 0; i < m_List->GetCount(); ++i) {
        char itemPath[MAX_PATH] = "";
        KROOBJ image = GetItemImage(i);
        if (image && CImageObject::GetFilePath(image, itemPath, sizeof itemPath) && strcmp(itemPath, path) == 0)
            SetItemLock(i, locked);
    }
    // The lock state decides whether Delete is available, so the buttons follow even if no cell
    // matched.
    UpdateToolbar();
    UpdateLockTooltip();
}

void CBrowserFrame::RotateSelection(int ccw) {
    if (!m_List) return;
    WaitCursor wait;
    // Positive angles turn counterclockwise: 90 for ccw, -90 for clockwise.
    int angle = ccw ? 90 : -90;
    int failed = 0;
    {
        CPreviewManagerLock lock(m_Manager);
        // While this is set, RotateItem shows no message of its own; failures are counted here and
        // reported once after the loop.
        m_TurningSelection = 1;
        for (int index : SelectedIndices(m_List)) {
            CThumbCell* cell = m_List->GetItem(index);
            char path[MAX_PATH] = "";
            if (!cell || !cell->GetImage() || !CImageObject::GetFilePath(cell->GetImage(), path, sizeof path))
                continue;
            if (cell->GetImageWidth() < kBigSide || cell->GetImageHeight() < kBigSide) continue;
            // With a manager each path is asked for on its own; without one the whole list must
            // have finished loading. Items that are not ready are passed over without counting as
            // failed.
            if (m_Manager ? !m_Manager->IsPathReady(path) : !m_LoadComplete) continue;
            // A raw file may be shown in a preview, which turns with it: the
            // manager carries the turn out when the previews are ready.
            if (cell->IsRaw() && m_Manager) m_Manager->QueueRotate(path, angle);
            else if (!RotateItem(index, angle, 1)) ++failed;
        }
        m_TurningSelection = 0;
    }
    UpdateSelectionStatus();
    UpdateFolderStatus();
    RefreshInfoWindow();
    if (failed) ShowMessage(m_hWnd, kStrTitleLumora, kStrWriteFailed);
}

// Reduces TurnItemFile's three answers to 1 or 0. Only a negative one, a file that could not be
// turned, brings up the message; an item without an image or a path gives 0 silently.
int CBrowserFrame::RotateItem(int index, int angle, int flag) {
    int turned = TurnItemFile(index, angle, flag);
    // A turn the manager carried out has no one else to report it.
    if (turned < 0 && !m_TurningSelection) ShowMessage(m_hWnd, kStrTitleLumora, kStrWriteFailed);
    return turned > 0 ? 1 : 0;
}

// Turns the file first and the shown image after it. Answers 1 when the file was turned, 0 when
// there is nothing to turn, and -1 when the lock or the write failed; on -1 the cell keeps its
// image.
int CBrowserFrame::TurnItemFile(int index, int angle, int flag) {
    if (!m_List) return 0;
    // RotateSelection already holds this lock when it gets here through RotateItem, so the lock
    // must allow being taken again by the same thread.
    CPreviewManagerLock managerLock(m_Manager);
    CThumbCell* cell = m_List->GetItem(index);
    KROOBJ image = cell ? cell->GetImage() : 0;
    char path[MAX_PATH] = "";
    if (!image || !CImageObject::GetFilePath(image, path, sizeof path)) return 0;
    {
        FileWriteLock lock(path);
        if (!lock.Taken()) return -1;
        if (cell->IsRaw()) {
            // The stored orientation counts the other way round: a turn of 90 is passed as -90,
            // and undone with +90 and flag 0 so that nothing is written again.
            if (!CImageObject::RotateOrientation(image, -angle, flag)) {
                // The stored turn was not written: the image keeps the file's.
                CImageObject::RotateOrientation(image, angle, 0);
                return -1;
            }
        } else {
            // Other formats have their file itself turned, with the last argument telling JPEG
            // from the rest. Returning here on failure keeps the cache from noting a turn the file
            // does not have.
            if (!RotateImageFile(path, angle, CImageObject::GetFileType(image) == IMAGE_TYPE_JPEG ? 1 : 0)) return -1;
            // Only a file that was turned has a turn its working image lacks.
            if (m_ImageCache) m_ImageCache->AddPendingRotation(path, angle);
        }
    }
    // The file's lock is free again from here on, while the manager's is still held for the cell
    // and the info windows.
    KROOBJ turned = RotateImageObject(image, angle, 0);
    if (turned) {
        cell->SetImage(turned, 1, 0);
        cell->ApplyViewMode();
        if (m_Manager) m_Manager->RefreshInfoWindows(turned);
    }
    // Also reached when no turned image could be made: the file has been turned, and that is what
    // the answer reports.
    return 1;
}

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------

void CBrowserFrame::OpenWebPage() {
    // The address is a setting, so that it can follow the maker's site.
    char address[1024] = "";
    // A missing entry gives the built-in address from the resources. An entry that is there but
    // empty gives an empty string, and then nothing is opened.
    GetPrivateProfileStringA("USER", "Web Page", GetResString(kStrWebPage), address, sizeof address, g_SettingsFile);
    if (address[0]) ShellExecuteA(m_hWnd, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

int CBrowserFrame::OpenUserManual(HWND parent) {
    char path[MAX_PATH];
    // Only the bare file name; MoveToExeDirectory works on this buffer in place, which is why it
    // has MAX_PATH bytes.
    lstrcpyA(path, "User Manual.pdf");
    HINSTANCE result = (HINSTANCE)0;
    if (MoveToExeDirectory(path))
        result = ShellExecuteA(parent ? parent : m_hWnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32. The result starts at 0, so a path that
    // could not be made ends in the same message as, say, a 2 for a file not found.
    if ((INT_PTR)result <= 32) {
        ShowMessage(m_hWnd, kStrTitleError, kStrManualFailed);
        return 0;
    }
    return 1;
}

void CBrowserFrame::ShowAbout(HWND parent) {
    // Without a parent the main window owns the dialog, as for the menu command.
    CAboutDlg about(parent ? parent : m_hWnd);
    about.RunModal();
}
