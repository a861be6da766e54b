// Internal declarations of the album control (Album.cpp) and its catalog
// (AlbumCatalog.cpp), shared with the automation functions.
#pragma once
#include "UiInternal.h"

namespace kroui {

struct AlbumEntry {
    intptr_t Value;
    bool     Selected;
};

// The items of an album in display order, with their selection.
struct AlbumCatalog {
    std::vector<AlbumEntry> Items;
    size_t Selected = 0;   // how many are selected

    void Insert(size_t index, intptr_t value);
    void Remove(size_t index);
    void Clear();
    // True when the state changed.
    bool SetSelected(size_t index, bool on);
};

AlbumCatalog* CatalogOf(KROOBJ obj);   // null for anything but a catalog
int  RegisterCatalogClass();
void UnregisterCatalogClass();

Control* NewAlbum();
Control* NewAlbumTable();
Control* NewAlbumSlot();
int RegisterAlbumWindowClass();

// What the automation functions need of an album (GUI thread only).
struct AlbumAccess {
    static bool IsAlbum(Control* c);
    static int  Count(Control* album);
    static int  FirstVisible(Control* album);       // -1 when nothing is shown
    static int  VisibleCount(Control* album);       // items with a slot now
    static Control* SlotOf(Control* album, int index);
    static bool ScrollToIndex(Control* album, int index);
    static bool ScrollPages(Control* album, int pages);
    static int  ScrollPos(Control* album);
    // A user's click on an item (keys: MK_CONTROL | MK_SHIFT), double click, key.
    static bool Click(Control* album, int index, int keys, bool doubleClick);
    static bool Key(Control* album, int vk, int keys);
    static Control* Table(Control* album);
    static std::vector<int> Selection(Control* album);
};

}  // namespace kroui
