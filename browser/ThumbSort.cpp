/*
 * Puts the thumbnail cells in order by a chosen key. Sort reads a plain key record from each cell,
 * has ThumbSortOrder sort positions into those records, and only then moves the cell pointers. The
 * new vector is swapped in under the list's lock, and RebuildAlbum must follow, since the album
 * keeps a display order of its own. Unreadable texts still give a key, so no cell drops out.
 */
#include "ThumbSort.h"

#include "ThumbCell.h"
#include "ThumbList.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Texts of a cell are read into buffers of these sizes.
const size_t kNameBytes = MAX_PATH;
const size_t kSizeBytes = 20;
const size_t kDateBytes = 30;

// The number after the first `sep` of text, or false when there is none.
bool NumberAfter(const char*& text, char sep, int* value) {
    const char* p = strchr(text, sep);
    if (!p) return false;
    // Moving text past the separator lets a second call find the next one: from "2004-7-15" the
    // first call gives 7 and leaves "7-15", the second gives 15.
    text = p + 1;
    *value = atoi(text);
    return true;
}

}  // namespace

time_t ThumbDateTimeKey(const char* dateText, const char* timeText) {
    if (!dateText || !timeText) return 0;
    struct tm t;
    memset(&t, 0, sizeof t);
    const char* d = dateText;
    int month = 0, day = 0, minute = 0, second = 0;
    t.tm_year = atoi(d) - 1900;
    if (!NumberAfter(d, '-', &month) || !NumberAfter(d, '-', &day)) return 0;
    const char* h = timeText;
    t.tm_hour = atoi(h);
    if (!NumberAfter(h, ':', &minute) || !NumberAfter(h, ':', &second)) return 0;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    // mktime carries fields outside their range instead of refusing them: day 32 of a 31-day month
    // becomes the 1st of the next.
    return mktime(&t);
}

ThumbSortKey MakeThumbSortKey(const char* name, int type, const char* sizeText, const char* dateText,
                              const char* timeText) {
    ThumbSortKey k;
    k.Name = name ? name : "";
    k.Type = type;
    k.Size = atof(sizeText ? sizeText : "");
    k.When = ThumbDateTimeKey(dateText ? dateText : "", timeText ? timeText : "");
    return k;
}

ThumbSortKey ThumbSortKeyOfCell(const CThumbCell* cell) {
    char name[kNameBytes] = "", size[kSizeBytes] = "", date[kDateBytes] = "", time[kDateBytes] = "";
    if (!cell) return MakeThumbSortKey("", 0, "", "", "");
    cell->GetName(name, sizeof name);
    cell->GetSizeText(size, sizeof size);
    cell->GetDateText(date, sizeof date);
    cell->GetTimeText(time, sizeof time);
    return MakeThumbSortKey(name, cell->GetFileType(), size, date, time);
}

bool ThumbSortLess(const ThumbSortKey& a, const ThumbSortKey& b, int style, bool ascending) {
    switch (style) {
    case THUMB_SORT_NAME: {
        int r = _stricmp(a.Name.c_str(), b.Name.c_str());
        // Both directions are strict, so names that differ only in case tie and keep their list
        // order, descending too.
        return ascending ? r < 0 : r > 0;
    }
    case THUMB_SORT_TYPE:
        return ascending ? a.Type < b.Type : b.Type < a.Type;
    case THUMB_SORT_SIZE:
        return ascending ? a.Size < b.Size : a.Size > b.Size;
    case THUMB_SORT_DATE:
        return ascending ? a.When < b.When : b.When < a.When;
    default:
        return false;
    }
}

std::vector<size_t> ThumbSortOrder(const std::vector<ThumbSortKey>& keys, int style, bool ascending) {
    const size_t n = keys.size();
    std::vector<size_t> order(n), tmp(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // Bottom-up merge sort: the left run wins ties, so equal keys keep their order.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both ends are clamped to n. With n = 5 and width 2, the run at lo = 4 gets mid = hi
            // = 5: its right half is empty and the leftover loop copies it.
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                tmp[k++] = ThumbSortLess(keys[order[j]], keys[order[i]], style, ascending) ? order[j++] : order[i++];
            while (i < mid) tmp[k++] = order[i++];
            while (j < hi) tmp[k++] = order[j++];
        }
        // The pass wrote all n positions of tmp, so it becomes the input of the next, wider pass.
        order.swap(tmp);
    }
    return order;
}

void CThumbList::Sort(int ascending, int style) {
    if (!GetAlbum()) return;
    std::vector<CThumbCell*>& cells = Cells();
    // Each cell's texts are read once, not at every comparison.
    std::vector<ThumbSortKey> keys;
    keys.reserve(cells.size());
    for (CThumbCell* c : cells) keys.push_back(ThumbSortKeyOfCell(c));
    std::vector<size_t> order = ThumbSortOrder(keys, style, ascending != 0);
    std::vector<CThumbCell*> sorted;
    sorted.reserve(cells.size());
    for (size_t i : order) sorted.push_back(cells[i]);
    {
        // The sorted vector holds the same pointers in another order, so the swap changes no
        // cell's ownership.
        CThumbListLock guard(this);
        cells.swap(sorted);
    }
    RebuildAlbum();
}
