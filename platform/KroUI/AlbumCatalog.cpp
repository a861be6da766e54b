// The album catalog (class "cata"): the items of an album and their
// selection, kept apart from the album that shows them.
#include "Album.h"

namespace kroui {

namespace {

void CatalogInit(KROOBJ obj);
void CatalogDestroy(KROOBJ obj);
int CatalogCopy(KROOBJ src, KROOBJ dst);

KroClassDescriptor g_CatalogDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_ALBUM_CATALOG, sizeof(void*),
                                    CatalogInit, CatalogDestroy, CatalogCopy, nullptr,
                                    0, nullptr, {0, 0, 0, 0}};
bool g_CatalogUp = false;

AlbumCatalog** CatalogSlot(KROOBJ obj) {
    return obj ? (AlbumCatalog**)Kro0GetObjDataC(&g_CatalogDesc, obj) : nullptr;
}

void CatalogInit(KROOBJ obj) {
    if (AlbumCatalog** s = CatalogSlot(obj)) *s = new AlbumCatalog();
}

void CatalogDestroy(KROOBJ obj) {
    if (AlbumCatalog** s = CatalogSlot(obj)) {
        delete *s;
        *s = nullptr;
    }
}

int CatalogCopy(KROOBJ src, KROOBJ dst) {
    AlbumCatalog** s = CatalogSlot(src);
    AlbumCatalog** d = CatalogSlot(dst);
    if (!s || !d) return 0;
    *d = *s ? new AlbumCatalog(**s) : new AlbumCatalog();
    return 1;
}

}  // namespace

void AlbumCatalog::Insert(size_t index, intptr_t value) {
    if (index > Items.size()) index = Items.size();
    AlbumEntry e = {value, false};
    Items.insert(Items.begin() + (ptrdiff_t)index, e);
}

void AlbumCatalog::Remove(size_t index) {
    if (index >= Items.size()) return;
    if (Items[index].Selected) Selected--;
    Items.erase(Items.begin() + (ptrdiff_t)index);
}

void AlbumCatalog::Clear() {
    Items.clear();
    Selected = 0;
}

bool AlbumCatalog::SetSelected(size_t index, bool on) {
    if (index >= Items.size() || Items[index].Selected == on) return false;
    Items[index].Selected = on;
    Selected += on ? 1 : -1;
    return true;
}

AlbumCatalog* CatalogOf(KROOBJ obj) {
    AlbumCatalog** s = CatalogSlot(obj);
    return s ? *s : nullptr;
}

int RegisterCatalogClass() {
    if (g_CatalogUp) return 1;
    if (!Kro0RegisterClass(&g_CatalogDesc, 0)) return 0;
    g_CatalogUp = true;
    return 1;
}

void UnregisterCatalogClass() {
    if (!g_CatalogUp) return;
    Kro0UnregisterClass(KRO_CLASS_ALBUM_CATALOG);
    g_CatalogUp = false;
}

}  // namespace kroui
