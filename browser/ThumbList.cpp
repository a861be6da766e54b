// The thumbnail list over the framework's album control.
#include "ThumbList.h"

#include "BrowserFrame.h"
#include "BrowserMessages.h"
#include "FileClipboard.h"
#include "FolderThumbLoader.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "Resources.h"
#include "ThumbCell.h"

#include <mbstring.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <shlobj.h>
#include <new>

namespace {

const char kTemplateForm[] = "ThumbnailsD.wui";

// Item sizes of the view modes 0..4 (width, height).
const int kItemSize[CThumbList::VIEW_MODE_COUNT][2] = {{60, 60}, {124, 124}, {254, 254}, {384, 384}, {223, 134}};

// The value is reduced to 1 or 0, so callers can pass on any nonzero answer, such as that of
// IsMarked or IsLocked, as it is.
intptr_t SetSelected(KROOBJ album, int index, int value) {
    KroAlbumEvent e = {index, value ? 1 : 0};
    return KroCall(album, KRO_ALBUM_SET_SELECTED, (intptr_t)&e);
}

// The album's set-up options, in the order the list issues them.
const intptr_t kAlbumOption8 = 1024;

// The main window object behind the album's window, or null: a dialog's
// album (the progress dialogs) has other data in its window.
CBrowserFrame* FrameOfWindow(HWND hwnd) {
    // The window procedure is compared before the user data is cast, because that comparison is
    // the only evidence of what the pointer refers to.
    if (!hwnd || (WNDPROC)GetWindowLongPtrA(hwnd, GWLP_WNDPROC) != &CBrowserFrame::WindowProc) return nullptr;
    return (CBrowserFrame*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
}

}  // namespace

// Either pointer may be null. A mode outside the table still fills in mode 0's size but answers 0:
// mode 4 gives 223 x 134 and 1, mode 7 gives 60 x 60 and 0.
int CThumbList::ItemSizeOfMode(int mode, int* width, int* height) {
    int ok = mode >= 0 && mode < VIEW_MODE_COUNT;
    int m = ok ? mode : 0;
    if (width) *width = kItemSize[m][0];
    if (height) *height = kItemSize[m][1];
    return ok;
}

// A mode outside the table becomes 0 here and is refused by SetViewMode, so m_ViewMode can index
// kItemSize without a further check.
CThumbList::CThumbList(int viewMode) : m_ViewMode(viewMode >= 0 && viewMode < VIEW_MODE_COUNT ? viewMode : 0) {
    InitializeCriticalSection(&m_Lock);
}

// The order matters. RemoveAll needs the lock and the album, so it runs before either is given up,
// and it also hands template copies back to m_Pool, which is why the pool is emptied last.
CThumbList::~CThumbList() {
    RemoveAll();
    ReleaseDisplays();
    if (m_Album) {
        // The album may outlive the list through references held elsewhere, and its callback
        // context is a bare pointer to this list, so the callback goes before the reference does.
        KroCall(m_Album, KRO_SET_EVENT_CALLBACK, 0, 0);
        Kro0Release(m_Album);
        m_Album = 0;
    }
    DeleteCriticalSection(&m_Lock);
    Kro0Release(m_Template);
    m_Template = 0;
    for (KROOBJ copy : m_Pool) Kro0Release(copy);
    m_Pool.clear();
}

// May be called again with another album. The template is loaded on the first call only, and a
// failed load is not tried again because the flag is set first. Cells already listed are not put
// into the new album here; RebuildAlbum hands over the admitted ones.
void CThumbList::Attach(KROOBJ album) {
    if (!m_TemplateLoaded) {
        m_TemplateLoaded = 1;
        m_Template = CreateUiSurface(nullptr, kTemplateForm, 0);
        if (m_Template) {
            // Copies made ahead let the first AddItem calls take one from the pool. If copying
            // stops early, TakeTemplateCopy makes further copies when they are asked for.
            m_Pool.reserve(POOL_LIMIT);
            for (int i = 0; i < POOL_LIMIT; i++) {
                KROOBJ copy = Kro0CopyObject(m_Template);
                if (!copy) break;
                m_Pool.push_back(copy);
            }
        }
    }
    // Made before the old album is touched, so a failure here leaves the list attached as it was.
    KROOBJ catalog = Kro0CreateObj(KRO_CLASS_ALBUM_CATALOG);
    if (!catalog) return;
    if (m_Album) {
        // The old album may live on; it must not call a list that left it,
        // nor keep the list's displays in its slots.
        for (CThumbCell* cell : m_Cells) cell->Unbind();
        ReleaseDisplays();
        KroCall(m_Album, KRO_SET_EVENT_CALLBACK, 0, 0);
        Kro0Release(m_Album);
    }
    m_Album = Kro0Retain(album);
    KroCall(m_Album, KRO_ALBUM_SET_CATALOG, (intptr_t)catalog);
    Kro0Release(catalog);
    KroCall(m_Album, KRO_ALBUM_OPTION_61, 1);
    KroCall(m_Album, KRO_ALBUM_SET_ITEM_WIDTH, kItemSize[m_ViewMode][0]);
    KroCall(m_Album, KRO_ALBUM_SET_ITEM_HEIGHT, kItemSize[m_ViewMode][1]);
    KroCall(m_Album, KRO_ALBUM_OPTION_10, 0);
    KroCall(m_Album, KRO_ALBUM_OPTION_39, 0);
    KroCall(m_Album, KRO_ALBUM_OPTION_8, kAlbumOption8);
    // Installed after the set-up calls, so events they might raise do not reach the list. The
    // context is not counted as a reference, hence the destructor and a later Attach both clear
    // it.
    KroCall(m_Album, KRO_SET_EVENT_CALLBACK, (intptr_t)&CThumbList::EventProc, (intptr_t)this);
}

// Answers what the loader's RedecodeLarge returns, or 0 for a bad mode or when no main window
// object or loader is found. The mode is stored first because the cells lay themselves out for
// their owner's mode.
int CThumbList::SetViewMode(int mode) {
    // A mode outside the table would size the items from beyond it.
    if (mode < 0 || mode >= VIEW_MODE_COUNT) return 0;
    m_ViewMode = mode;
    if (m_Album) {
        KroCall(m_Album, KRO_ALBUM_SET_ITEM_WIDTH, kItemSize[mode][0]);
        KroCall(m_Album, KRO_ALBUM_SET_ITEM_HEIGHT, kItemSize[mode][1]);
    }
    // This goes through m_Cells, not the album, so cells held back by the filter are also laid out
    // for the new mode.
    for (CThumbCell* cell : m_Cells) cell->ApplyViewMode();
    CBrowserFrame* frame = FrameOfWindow(GetMainWindow());
    CFolderThumbLoader* loader = frame ? frame->GetLoader() : nullptr;
    return loader ? loader->RedecodeLarge() : 0;
}

void CThumbList::GetItemSize(int* width, int* height) const { ItemSizeOfMode(m_ViewMode, width, height); }

// ---------------------------------------------------------------------------
// Items

KROOBJ CThumbList::TakeTemplateCopy() {
    // The pool's reference passes to the caller, so nothing is retained or released here. The
    // result is 0 when the pool is empty and there is no template to copy.
    if (!m_Pool.empty()) {
        KROOBJ copy = m_Pool.back();
        m_Pool.pop_back();
        return copy;
    }
    return m_Template ? Kro0CopyObject(m_Template) : 0;
}

// The album is given the bare cell pointer, and GetItem casts it back. A cell must therefore leave
// the album before it is deleted.
int CThumbList::AlbumInsert(CThumbCell* cell) {
    if (!m_Album) return 0;
    return KroCall(m_Album, KRO_ALBUM_INSERT, -1, (intptr_t)cell) ? 1 : 0;
}

// The image reference is used up on every path, including failure. The position counts in m_Cells,
// not in the album: with five cells, 1 inserts at 2, -1 inserts at the front and 99 is cut to 5,
// the end.
CThumbCell* CThumbList::AddItem(int afterCellIndex, KROOBJ image, int thumbnailReady) {
    CThumbListLock guard(this);
    CThumbCell* cell = new (std::nothrow) CThumbCell(TakeTemplateCopy());
    if (!cell) {
        Kro0Release(image);
        return nullptr;
    }
    cell->SetOwner(this);
    cell->SetImage(image, 1, 0);
    cell->ShowPlaceholder(thumbnailReady ? 0 : 1);
    // A cell the filter refuses is still kept in m_Cells, so a later RebuildAlbum can show it
    // without making it again.
    if (IsAdmitted(cell)) AlbumInsert(cell);
    // The sum is done in a wider type because adding 1 to the largest int would overflow.
    long long at = (long long)afterCellIndex + 1;
    if (at < 0) at = 0;
    if (at > (long long)m_Cells.size()) at = (long long)m_Cells.size();
    m_Cells.insert(m_Cells.begin() + (ptrdiff_t)at, cell);
    return cell;
}

void CThumbList::DetachCellControls(CThumbCell* cell) {
    if (cell) cell->Unbind();
}

// Prefers the list's own display already in the slot, then one without a parent, then a new one.
// Null means no display could be made or placed, and the caller then leaves the cell unbound.
CThumbCellDisplay* CThumbList::DisplayForSlot(KROOBJ slot) {
    CThumbCellDisplay* found = nullptr;
    intptr_t n = KroCall(slot, KRO_GET_CHILD_COUNT);
    // Counts down because taking a child out of the slot would shift the indexes of those after
    // it.
    for (intptr_t i = n - 1; i >= 0; i--) {
        KROOBJ child = (KROOBJ)KroCall(slot, KRO_GET_CHILD, i);
        CThumbCellDisplay* mine = nullptr;
        for (CThumbCellDisplay* d : m_Displays)
            if (d->Copy == child) mine = d;
        if (mine && !found) found = mine;
        // What another list (or a second display) left in the slot would
        // cover the cell's controls.
        else if (child) KroCall(child, KRO_SET_PARENT, 0, -1);
    }
    if (found) return found;
    // A display no slot holds, else a new one.
    for (CThumbCellDisplay* d : m_Displays)
        if (!KroCall(d->Copy, KRO_GET_PARENT)) found = d;
    // The new display takes over the copy's reference, so the copy is released here only when no
    // display was made.
    auto make = [this]() -> CThumbCellDisplay* {
        KROOBJ copy = m_Template ? Kro0CopyObject(m_Template) : 0;
        CThumbCellDisplay* d = copy ? new (std::nothrow) CThumbCellDisplay(copy) : nullptr;
        if (!d) {
            Kro0Release(copy);
            return nullptr;
        }
        m_Displays.push_back(d);
        return d;
    };
    if (!found) found = make();
    if (!found) return nullptr;
    // As many as the album can show at once are made (a view that starts
    // mid-row shows a row more than one at the top, and scrolling then makes
    // nothing), but a few with each slot: the album gives a screenful of
    // slots in slices of a message's time, so the copies (windows and all)
    // are made in those slices too, not all in the one call that happened to
    // show the first item.
    RECT r;
    GetAlbumRect(&r);
    int w = 0, h = 0;
    GetItemSize(&w, &h);
    // In mode 1 an 800 x 600 album gives 800 / 124 = 6 columns and 600 / 124 + 2 = 6 rows, so 36
    // displays at most. The inner limits prevent division by zero, and the outer one keeps at
    // least one column for an album narrower than an item.
    size_t most = (size_t)std::max(1, (int)(r.right - r.left) / std::max(1, w)) *
                  (size_t)((r.bottom - r.top) / std::max(1, h) + 2);
    // At most two spares are made per call, and a failed spare is no error because the display for
    // this slot is already in hand.
    for (int spare = 0; spare < 2 && m_Displays.size() < most; spare++)
        if (!make()) break;
    // The display may still be bound to the item shown before, which has to let go before the copy
    // is placed for another cell.
    if (found->Cell) found->Cell->Unbind();
    if (!KroCall(found->Copy, KRO_SET_PARENT, (intptr_t)slot, -1)) return nullptr;
    return found;
}

// The member vector is emptied first, so a call that comes back into the list meanwhile finds no
// display about to be deleted. Each cell is unbound before its display goes, or it would keep a
// dangling pointer, and the copy leaves its slot before the list drops it.
void CThumbList::ReleaseDisplays() {
    std::vector<CThumbCellDisplay*> all;
    all.swap(m_Displays);
    for (CThumbCellDisplay* d : all) {
        if (d->Cell) d->Cell->Unbind();
        if (KroCall(d->Copy, KRO_GET_PARENT)) KroCall(d->Copy, KRO_SET_PARENT, 0, -1);
        delete d;
    }
}

void CThumbList::DetachShownCells() {
    int n = GetCount();
    for (int i = 0; i < n; i++) DetachCellControls(GetItem(i));
}

// The caller must already have taken the cell out of the album and m_Cells, because it is deleted
// here. The image is dropped first, so a pooled copy does not carry the old cell's picture into
// the next one.
void CThumbList::RecycleCell(CThumbCell* cell, int hideHighlight) {
    if (!cell) return;
    DetachCellControls(cell);
    cell->SetImage(0, 0, 0);
    KROOBJ copy = cell->GetTemplateCopy();
    if (copy && m_Pool.size() < (size_t)POOL_LIMIT) {
        if (hideHighlight) cell->ShowHighlight(0);
        // The cell's destructor releases its own reference to the copy, so the pool needs one of
        // its own. When the pool is full, the copy is left to that release.
        m_Pool.push_back(Kro0Retain(copy));
    }
    delete cell;
}

// The index counts in m_Cells. The test for a negative index is needed because GetCell answers the
// first cell for -1. A displayed cell goes through RemoveDisplayed, so only cells outside the
// album are erased directly.
int CThumbList::RemoveItem(int cellIndex) {
    CThumbCell* cell = GetCell(cellIndex);
    if (!cell || cellIndex < 0) return 0;
    int shown = DisplayIndexOf(cell);
    if (shown >= 0) return RemoveDisplayed(shown);
    CThumbListLock guard(this);
    m_Cells.erase(m_Cells.begin() + cellIndex);
    RecycleCell(cell, 1);
    return 1;
}

int CThumbList::RemoveDisplayed(int displayIndex) {
    CThumbListLock guard(this);
    CThumbCell* cell = GetItem(displayIndex);
    if (!cell) return 0;
    // Done while the index still names this cell. After the removal the same index can belong to
    // the next item, and a slot event looks its cell up by index.
    DetachCellControls(cell);
    KroCall(m_Album, KRO_ALBUM_REMOVE, displayIndex);
    int at = CellIndexOf(cell);
    // A cell the vector does not hold is not the list's to delete.
    if (at < 0) return 1;
    m_Cells.erase(m_Cells.begin() + at);
    RecycleCell(cell, 1);
    return 1;
}

// Cells are unbound while the album can still list them, and the album is cleared before they are
// deleted because it holds bare pointers to them. The saved selection goes too, since its indexes
// no longer name anything.
void CThumbList::RemoveAll() {
    CThumbListLock guard(this);
    if (m_Album) {
        DetachShownCells();
        KroCall(m_Album, KRO_ALBUM_CLEAR);
    }
    std::vector<CThumbCell*> cells;
    cells.swap(m_Cells);
    for (CThumbCell* cell : cells) RecycleCell(cell, 1);
    m_Selection.clear();
}

// Takes a display index. The path goes to the image object first because RefreshInfo takes the
// cell's texts from there.
int CThumbList::SetItemPath(int displayIndex, const char* path) {
    CThumbCell* cell = GetItem(displayIndex);
    if (!cell || !cell->GetImage() || !path) return 0;
    CImageObject::SetFilePath(cell->GetImage(), path);
    cell->RefreshInfo();
    cell->ApplyViewMode();
    return 1;
}

// Uses up the image reference whatever the outcome. The index is only a hint, since the list may
// have changed since the image was requested: the file path decides which cell receives it.
// Answers 1 when a cell holds the image afterwards.
int CThumbList::ReplaceImage(int cellIndex, KROOBJ image) {
    if (!image) return 0;
    char path[MAX_PATH];
    if (!CImageObject::GetFilePath(image, path, sizeof path)) {
        Kro0Release(image);
        return 0;
    }
    auto matches = [&path](CThumbCell* cell) {
        char own[MAX_PATH];
        return cell && cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), own, sizeof own) &&
               _mbsicmp((const unsigned char*)own, (const unsigned char*)path) == 0;
    };
    CThumbCell* target = nullptr;
    // A negative hint is turned into the cell count, which GetCell answers with null; passed on as
    // -1 it would mean the first cell. The loop below then searches the whole list.
    CThumbCell* hinted = GetCell(cellIndex >= 0 ? cellIndex : (int)m_Cells.size());
    if (hinted && matches(hinted)) target = hinted;
    for (size_t i = 0; !target && i < m_Cells.size(); i++)
        if (m_Cells[i] != hinted && matches(m_Cells[i])) target = m_Cells[i];
    if (!target) {
        // The file left the list while its thumbnail was being made.
        Kro0Release(image);
        return 0;
    }
    if (target->GetImage() == image) {
        // The cell already holds this object: the message's reference is surplus.
        Kro0Release(image);
        return 1;
    }
    // The size is read before LinkSource and written back after it, so the new image keeps its own
    // size. The link needs the cell's present image and so must come before SetImage replaces it.
    KroSize size = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    CImageObject::LinkSource(image, target->GetImage());
    KroCall(image, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
    target->SetValue(1, 1);
    target->ShowPlaceholder(0);
    target->SetImage(image, 0, 0);
    target->ApplyViewMode();
    return 1;
}

// ---------------------------------------------------------------------------
// Lookups

int CThumbList::GetCount() const {
    if (!m_Album) return 0;
    intptr_t n = KroCall(m_Album, KRO_ALBUM_COUNT);
    return n > 0 ? (int)n : 0;
}

// Display indexes count only what the album holds and differ from m_Cells indexes whenever the
// filter keeps cells out. The cell stays owned by the list.
CThumbCell* CThumbList::GetItem(int displayIndex) const {
    if (!m_Album || displayIndex < 0 || displayIndex >= GetCount()) return nullptr;
    return (CThumbCell*)KroCall(m_Album, KRO_ALBUM_GET_ITEM, displayIndex);
}

// Here -1 means the first cell, not "none", so callers that use -1 for "not found" must test for
// it themselves.
CThumbCell* CThumbList::GetCell(int cellIndex) const {
    if (m_Cells.empty()) return nullptr;
    if (cellIndex == -1) return m_Cells.front();
    if (cellIndex < 0 || (size_t)cellIndex >= m_Cells.size()) return nullptr;
    return m_Cells[(size_t)cellIndex];
}

int CThumbList::CellIndexOf(const CThumbCell* cell) const {
    if (!cell) return -1;
    for (size_t i = 0; i < m_Cells.size(); i++)
        if (m_Cells[i] == cell) return (int)i;
    return -1;
}

// Answers -1 for a cell the filter keeps out. It walks the album item by item, so calling it for
// every cell of a long list is costly.
int CThumbList::DisplayIndexOf(const CThumbCell* cell) const {
    if (!cell) return -1;
    int n = GetCount();
    for (int i = 0; i < n; i++)
        if (GetItem(i) == cell) return i;
    return -1;
}

int CThumbList::CellIndexOfDisplayed(int displayIndex) const { return CellIndexOf(GetItem(displayIndex)); }
int CThumbList::DisplayIndexOfCell(int cellIndex) const {
    return cellIndex < 0 ? -1 : DisplayIndexOf(GetCell(cellIndex));
}

// The path must match exactly, including case, unlike in ReplaceImage. The returned image carries
// no added reference.
KROOBJ CThumbList::FindImageByPath(const char* path) const {
    if (!path) return 0;
    for (CThumbCell* cell : m_Cells) {
        char own[MAX_PATH];
        if (cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), own, sizeof own) && strcmp(own, path) == 0)
            return cell->GetImage();
    }
    return 0;
}

int CThumbList::IndexAtPoint(POINT point) const {
    if (!m_Album) return -1;
    KroPoint p = {point.x, point.y};
    intptr_t i = KroCall(m_Album, KRO_ALBUM_INDEX_OF, (intptr_t)&p);
    return i >= 0 && i < GetCount() ? (int)i : -1;
}

// Without an album the rectangle is empty, and position and size start at zero in case a call
// writes nothing. DisplayForSlot then still arrives at 1 x 2 displays.
void CThumbList::GetAlbumRect(RECT* rect) const {
    if (!rect) return;
    SetRectEmpty(rect);
    if (!m_Album) return;
    KroPoint p = {0, 0};
    KroSize s = {0, 0};
    KroCall(m_Album, KRO_GET_POSITION, (intptr_t)&p);
    KroCall(m_Album, KRO_GET_SIZE, (intptr_t)&s);
    SetRect(rect, p.X, p.Y, p.X + s.Width, p.Y + s.Height);
}

// Goes from the album to its host, the host's surface and that surface's window, and answers null
// as soon as one of them is missing.
HWND CThumbList::GetMainWindow() const {
    if (!m_Album) return nullptr;
    KROOBJ host = (KROOBJ)KroCall(m_Album, KRO_GET_HOST);
    KROOBJ surface = host ? (KROOBJ)KroCall(host, KRO_GET_SURFACE) : 0;
    return surface ? (HWND)KroCall(surface, KRO_GET_HWND) : nullptr;
}

// ---------------------------------------------------------------------------
// Selection

int CThumbList::GetSelectedCount() const {
    if (!m_Album) return 0;
    intptr_t n = KroCall(m_Album, KRO_ALBUM_SELECTED_COUNT);
    return n > 0 ? (int)n : 0;
}

// Takes a snapshot of the selected display indexes for NextSelected; it does not follow later
// changes.
int CThumbList::LoadSelection() {
    m_Selection.clear();
    int n = GetSelectedCount();
    if (n <= 0) return 0;
    // Entries start as -1 so that places the album did not fill can be told apart and removed.
    // With four announced and three written, the list is cut to three; with none written, all four
    // are removed and the answer is 0.
    m_Selection.assign((size_t)n, -1);
    intptr_t got = KroCall(m_Album, KRO_ALBUM_GET_SELECTED, n, (intptr_t)m_Selection.data());
    // Only what the album wrote counts.
    if (got > 0 && got < n) m_Selection.resize((size_t)got);
    m_Selection.erase(std::remove(m_Selection.begin(), m_Selection.end(), -1), m_Selection.end());
    return m_Selection.empty() ? 0 : 1;
}

// The cursor is a position counted from 1, and 0 ends the walk. For a selection of 4 and 7, cursor
// 1 gives 4 and becomes 2, then gives 7 and becomes 0. A cursor outside the selection gives -1,
// for which GetItem answers null.
int CThumbList::NextSelected(int& cursor) {
    if (cursor < 1 || (size_t)cursor > m_Selection.size()) {
        cursor = 0;
        return -1;
    }
    int index = m_Selection[(size_t)cursor - 1];
    cursor = (size_t)cursor < m_Selection.size() ? cursor + 1 : 0;
    return index;
}

int CThumbList::IsSelected(int displayIndex) const {
    if (!m_Album || displayIndex < 0 || displayIndex >= GetCount()) return 0;
    KroAlbumRange r = {displayIndex, displayIndex};
    return KroCall(m_Album, KRO_ALBUM_IS_SELECTED, (intptr_t)&r) ? 1 : 0;
}

// Answers how many items were set after cutting the range to what is shown: with ten items, 7 to
// 20 becomes 7 to 9 and gives 3. The main window is not told, so a caller can make several changes
// and notify once.
int CThumbList::SetSelectionRange(int first, int last, int value) {
    if (m_Cells.empty() || !m_Album) return 0;
    if (first < 0) first = 0;
    int shown = GetCount();
    if (first >= (int)m_Cells.size() || first >= shown || last < first) return 0;
    if (last >= shown) last = shown - 1;
    for (int i = first; i <= last; i++) SetSelected(m_Album, i, value);
    return last - first + 1;
}

void CThumbList::SelectAll(int value) {
    int n = GetCount();
    if (n > 0) SetSelectionRange(0, n - 1, value);
    NotifySelectionChanged();
}

// The function is asked once per displayed item, and the main window hears of the result in one
// message after the last. Nothing is sent for an empty album.
int CThumbList::SelectEach(int (*choose)(CThumbList*, int, CThumbCell*)) {
    int n = GetCount();
    if (n <= 0) return 0;
    for (int i = 0; i < n; i++) SetSelected(m_Album, i, choose(this, i, GetItem(i)));
    NotifySelectionChanged();
    return n;
}

void CThumbList::SelectMarked() {
    SelectEach([](CThumbList*, int, CThumbCell* c) { return c ? c->IsMarked() : 0; });
}

void CThumbList::SelectLocked() {
    SelectEach([](CThumbList*, int, CThumbCell* c) { return c ? c->IsLocked() : 0; });
}

void CThumbList::InvertSelection() {
    // The current states are read first: selecting one item may not change another's.
    int n = GetCount();
    if (n <= 0) return;
    std::vector<char> was((size_t)n);
    for (int i = 0; i < n; i++) was[(size_t)i] = (char)IsSelected(i);
    for (int i = 0; i < n; i++) SetSelected(m_Album, i, was[(size_t)i] ? 0 : 1);
    NotifySelectionChanged();
}

// SendMessage returns only after the main window has handled the message, so its handler runs in
// the middle of the caller.
void CThumbList::NotifySelectionChanged() {
    HWND main = GetMainWindow();
    if (main) SendMessageA(main, WM_SELECTION_CHANGED, 0, 0);
}

void CThumbList::SetAlbumOption65(int value) {
    CThumbListLock guard(this);
    if (m_Album) KroCall(m_Album, KRO_ALBUM_OP_65, value);
}

// ---------------------------------------------------------------------------
// Filter

int CThumbList::IsAdmitted(const CThumbCell* cell) const {
    // The type flags are tested one by one, so two different ones together admit nothing. The low
    // 16 bits are then compared as a single value: 0 sets no further condition, and a value that
    // is none of the four states admits nothing.
    if (!cell) return 0;
    if (m_FilterWord == 0) return 1;
    int type = cell->GetFileType();
    if ((m_FilterWord & FILTER_ONLY_K7R) && type != IMAGE_TYPE_K7R) return 0;
    if ((m_FilterWord & FILTER_ONLY_JPEG) && type != IMAGE_TYPE_JPEG) return 0;
    if ((m_FilterWord & FILTER_ONLY_TIFF) && type != IMAGE_TYPE_TIFF) return 0;
    switch (m_FilterWord & 0xFFFF) {
    case 0: return 1;
    case FILTER_LOCKED: return cell->IsLocked();
    case FILTER_UNLOCKED: return !cell->IsLocked();
    case FILTER_MARKED: return cell->IsMarked();
    case FILTER_UNMARKED: return !cell->IsMarked();
    default: return 0;
    }
}

// SetFilter calls this with the lock already held; a critical section lets the thread that owns it
// enter again.
void CThumbList::RebuildAlbum() {
    CThumbListLock guard(this);
    if (!m_Album) return;
    // The album takes the admitted cells in their new order at once: a cell
    // keeps its selection, and one that stays in view keeps its controls in
    // their slot, so the work is that of the cells coming into view, not of
    // every cell listed.
    std::vector<intptr_t> order;
    order.reserve(m_Cells.size());
    for (CThumbCell* cell : m_Cells) {
        if (IsAdmitted(cell)) order.push_back((intptr_t)cell);
        else cell->ShowHighlight(0);
    }
    if (!KroCall(m_Album, KRO_ALBUM_SET_ORDER, (intptr_t)order.size(), (intptr_t)order.data())) return;
    // An admitted cell can still carry a highlight that does not match the album's selection, so
    // the highlight is cleared wherever the album reports the item as unselected.
    int n = GetCount();
    for (int i = 0; i < n; i++)
        if (!IsSelected(i))
            if (CThumbCell* cell = GetItem(i)) cell->ShowHighlight(0);
}

void CThumbList::SetFilter(uint32_t word) {
    {
        // The inner block releases the lock before the notification. SendMessage waits for the
        // main window's thread, and if that thread wanted this lock while it was held here,
        // neither could go on. The notification is sent even when the filter word is unchanged.
        CThumbListLock guard(this);
        if (word != m_FilterWord) {
            m_FilterWord = word;
            RebuildAlbum();
        }
    }
    NotifySelectionChanged();
}

// ---------------------------------------------------------------------------
// Album events

int CThumbList::EventProc(KROOBJ, int event, intptr_t data, void* context) {
    // The context is the list pointer given in Attach. The album gets 0 for every event, whatever
    // OnAlbumEvent returns.
    CThumbList* list = (CThumbList*)context;
    if (list) list->OnAlbumEvent(event, data);
    return 0;
}

int CThumbList::OnAlbumEvent(int event, intptr_t data) {
    switch (event) {
    case KRO_EV_ALBUM_DBLCLICK: {
        if (!data) return 0;
        int index = *(const int*)data;
        HWND main = GetMainWindow();
        if (main && index >= 0 && index < GetCount()) SendMessageA(main, WM_OPEN_PREVIEW, (WPARAM)index, 0);
        return 0;
    }
    // DragOut returns only when the drag is over. Its result is not looked at, so the album's drag
    // state is ended even when nothing was dragged.
    case KRO_EV_ALBUM_DRAG:
        DragOut();
        KroCall(m_Album, KRO_ALBUM_END_DRAG);
        return 0;
    // A nonzero value means the item has come into view and needs a display; 0 means it has left
    // and its display can serve another item.
    case KRO_EV_ALBUM_SLOT: {
        if (!data) return 0;
        const KroAlbumEvent* e = (const KroAlbumEvent*)data;
        CThumbCell* cell = GetItem(e->Index);
        if (!cell || !cell->GetTemplateCopy()) return 0;
        if (e->Value) {
            // The slot's display (left there by the item before) gets this
            // cell's state: no controls are made or moved.
            KROOBJ slot = (KROOBJ)KroCall(m_Album, KRO_ALBUM_GET_SLOT, e->Index);
            if (!slot) return 0;
            if (CThumbCellDisplay* display = DisplayForSlot(slot)) cell->Bind(display);
        } else {
            cell->Unbind();
        }
        return 0;
    }
    case KRO_EV_ALBUM_HIGHLIGHT: {
        if (!data) return 0;
        const KroAlbumEvent* e = (const KroAlbumEvent*)data;
        if (CThumbCell* cell = GetItem(e->Index)) cell->ShowHighlight(e->Value);
        return 0;
    }
    case KRO_EV_ALBUM_SELCHANGE:
        NotifySelectionChanged();
        return 0;
    default:
        return 0;
    }
}
