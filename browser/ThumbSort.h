// The order of the browser's thumbnails: the keys of a cell, the comparator
// of each sort style and the stable merge sort that CThumbList::Sort runs.
// The keys are plain records, so the order can be worked out (and tested)
// apart from any cell.
#pragma once
#include <stddef.h>
#include <string>
#include <time.h>
#include <vector>

class CThumbCell;

enum ThumbSortStyle {
    THUMB_SORT_NAME = 0,
    THUMB_SORT_TYPE = 1,
    THUMB_SORT_SIZE = 2,
    THUMB_SORT_DATE = 3,
    THUMB_SORT_NONE = 4
};

// What a cell is sorted by.
struct ThumbSortKey {
    std::string Name;   // the file name text
    int         Type;   // file type code (1 JPEG, 3 TIFF, 15 raw)
    double      Size;   // the size text read as a number of bytes
    time_t      When;   // calendar time of the date and time texts, 0 when unreadable
};

// The calendar time of a date text "year-month-day" and a time text
// "hours:minutes:seconds" in the C library's local time (no daylight saving);
// 0 when a separator is missing or a text is null.
time_t ThumbDateTimeKey(const char* dateText, const char* timeText);

// Builds a key from a cell's texts (null texts count as empty).
ThumbSortKey MakeThumbSortKey(const char* name, int type, const char* sizeText, const char* dateText,
                              const char* timeText);
// The key of a cell, read from its controls.
ThumbSortKey ThumbSortKeyOfCell(const CThumbCell* cell);

// Strict "a before b" of a style in a direction; style 4 and unknown styles
// never order (the stable sort keeps the previous order).
bool ThumbSortLess(const ThumbSortKey& a, const ThumbSortKey& b, int style, bool ascending);

// The positions 0..n-1 of keys, stably merge-sorted: equal keys keep their
// previous relative order.
std::vector<size_t> ThumbSortOrder(const std::vector<ThumbSortKey>& keys, int style, bool ascending);
