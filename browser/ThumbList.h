// The thumbnail list: turns the framework's album control (a virtual grid of
// item slots) into the program's list of images. It owns one CThumbCell per
// listed image in its own ordered vector, decides which of them the album
// shows (the filter word), mirrors the album's selection, recycles the cells'
// UI objects through a pool of template copies and starts a drag of the
// selected files. GUI thread only; the folder loader fills it. The cells in
// view are shown by displays, template copies that stay in the album's slots
// and take the state of each cell that comes into view.
//
// Two orders exist: the cell vector (list order, every cell) and the album's
// display order (only the admitted cells). "Display index" is always the
// album's index, "cell index" the vector's. Every conversion between the two
// is checked: an index outside its range answers -1 or null.
#pragma once
#include <stdint.h>
#include <vector>
#include <windows.h>
#include "KroCore.h"

class CThumbCell;
struct CThumbCellDisplay;

class CThumbList {
public:
    // Filter word bits (SetFilter). At most one type bit is set; the low 16
    // bits choose by lock and mark.
    enum : uint32_t {
        FILTER_ONLY_K7R      = 0x80000000u,
        FILTER_ONLY_JPEG     = 0x40000000u,
        FILTER_ONLY_TIFF     = 0x20000000u,
        FILTER_LOCKED        = 0x0001,
        FILTER_UNLOCKED      = 0xFFFE,
        FILTER_MARKED        = 0x0002,
        FILTER_UNMARKED      = 0xFFFD
    };
    enum { POOL_LIMIT = 150, VIEW_MODE_COUNT = 5 };

    // A view mode outside 0..4 is taken as 0.
    explicit CThumbList(int viewMode);
    ~CThumbList();
    CThumbList(const CThumbList&) = delete;
    CThumbList& operator=(const CThumbList&) = delete;

    // Binds the album control (retained). The first call loads the cell
    // template and fills the pool.
    void Attach(KROOBJ album);
    KROOBJ GetAlbum() const { return m_Album; }
    // Stores the mode, sizes the album's items, lays every cell out again and
    // asks the main window's folder loader for larger thumbnails; answers the
    // loader's result (0 without one). A mode outside 0..4 changes nothing.
    int SetViewMode(int mode);
    int GetViewMode() const { return m_ViewMode; }
    // Item size of the current view mode; of any mode (0 outside 0..4).
    void GetItemSize(int* width, int* height) const;
    static int ItemSizeOfMode(int mode, int* width, int* height);

    // ---- Items ----
    // Makes a cell for the image (its reference passes to the list) and puts
    // it into the vector at afterCellIndex + 1 (-1: first; past the end: last);
    // the album shows it at the end when the filter admits it. Answers the new
    // cell, or null when no cell could be made (the image is then released).
    CThumbCell* AddItem(int afterCellIndex, KROOBJ image, int thumbnailReady);
    // Removes the cell at a cell index; 0 for an index outside the vector.
    int RemoveItem(int cellIndex);
    // Removes the cell shown at a display index; 0 for an index outside the album.
    int RemoveDisplayed(int displayIndex);
    void RemoveAll();
    // Gives the shown item a new path (after a rename); 0 for a bad index or no image.
    int SetItemPath(int displayIndex, const char* path);
    // A decoded thumbnail (WM_THUMBNAIL_READY): the image passes to the list.
    // It goes to the cell whose image has the same path (the cell at cellIndex
    // first); with no such cell it is released. 1 placed, 0 released.
    int ReplaceImage(int cellIndex, KROOBJ image);

    // ---- Lookups ----
    int GetCount() const;                       // shown items
    CThumbCell* GetItem(int displayIndex) const;  // null outside the album
    int GetCellCount() const { return (int)m_Cells.size(); }
    CThumbCell* GetCell(int cellIndex) const;     // -1 gives the first; null outside
    // Conversions, -1 when the index (or cell) is not there.
    int CellIndexOf(const CThumbCell* cell) const;
    int DisplayIndexOf(const CThumbCell* cell) const;
    int CellIndexOfDisplayed(int displayIndex) const;
    int DisplayIndexOfCell(int cellIndex) const;
    // The image of the first cell whose path equals path byte for byte, or 0.
    KROOBJ FindImageByPath(const char* path) const;
    // Display index under a point given relative to the album, or -1.
    int IndexAtPoint(POINT point) const;
    void GetAlbumRect(RECT* rect) const;
    // The window the album is shown in; 0 without an album.
    HWND GetMainWindow() const;

    // ---- Selection ----
    int GetSelectedCount() const;
    // Reads the selected display indices (ascending); answers the start value
    // of the NextSelected cursor: 1, or 0 when nothing is selected.
    int LoadSelection();
    // selection[cursor - 1], and the cursor advances (0 after the last one).
    // -1 for a cursor outside the loaded selection (the cursor becomes 0).
    int NextSelected(int& cursor);
    int IsSelected(int displayIndex) const;
    // Selects (value 1) or clears items first..last of the album; answers how
    // many were set, 0 for an empty list or a bad range.
    int SetSelectionRange(int first, int last, int value);
    void SelectAll(int value);
    void SelectMarked();
    void SelectLocked();
    void InvertSelection();
    void NotifySelectionChanged();
    void SetAlbumOption65(int value);

    // ---- Filter ----
    void SetFilter(uint32_t word);
    uint32_t GetFilter() const { return m_FilterWord; }
    int IsAdmitted(const CThumbCell* cell) const;

    // ---- Sorting (ThumbSort.cpp) ----
    // Re-orders every cell stably by a key (0 name, 1 type, 2 size, 3 date and
    // time, 4 none) and rebuilds the album with the admitted cells, keeping
    // the selection.
    void Sort(int ascending, int style);

    // ---- Drag ----
    // Starts a drag of the selected files out of the program. 1 when nothing
    // is selected or the drag ran; 0 when no drag could be started.
    int DragOut();

    // ---- For the sort and the tests ----
    // The cell vector in list order (sorting reorders it, then calls RebuildAlbum).
    std::vector<CThumbCell*>& Cells() { return m_Cells; }
    // Takes every shown cell out of the album and shows the admitted cells of
    // the vector again in order; a cell selected before is selected again.
    // Under the lock.
    void RebuildAlbum();
    int GetPoolSize() const { return (int)m_Pool.size(); }
    KROOBJ GetTemplate() const { return m_Template; }
    CRITICAL_SECTION* GetLock() { return &m_Lock; }

private:
    static int EventProc(KROOBJ sender, int event, intptr_t data, void* context);
    int OnAlbumEvent(int event, intptr_t data);
    KROOBJ TakeTemplateCopy();
    void RecycleCell(CThumbCell* cell, int hideHighlight);
    void DetachCellControls(CThumbCell* cell);
    void DetachShownCells();
    // The display in an album slot (a slot keeps its display while its item
    // is out of view), or a new one put into it; null when none can be made.
    CThumbCellDisplay* DisplayForSlot(KROOBJ slot);
    void ReleaseDisplays();
    int AlbumInsert(CThumbCell* cell);
    int SelectEach(int (*choose)(CThumbList*, int, CThumbCell*));

    KROOBJ m_Album = 0;
    KROOBJ m_Template = 0;
    int m_ViewMode = 0;
    CRITICAL_SECTION m_Lock;
    std::vector<int> m_Selection;
    std::vector<CThumbCell*> m_Cells;
    uint32_t m_FilterWord = 0;
    std::vector<KROOBJ> m_Pool;
    int m_TemplateLoaded = 0;
    // The template copies that stay in the album's slots and show the cells
    // in view, one per slot the album has made (owned).
    std::vector<CThumbCellDisplay*> m_Displays;
};

// Holds the list's lock for a scope.
class CThumbListLock {
public:
    explicit CThumbListLock(CThumbList* list) : m_Lock(list->GetLock()) { EnterCriticalSection(m_Lock); }
    ~CThumbListLock() { LeaveCriticalSection(m_Lock); }
    CThumbListLock(const CThumbListLock&) = delete;
    CThumbListLock& operator=(const CThumbListLock&) = delete;
private:
    CRITICAL_SECTION* m_Lock;
};
