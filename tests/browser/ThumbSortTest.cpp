// Thumbnail order on plain key records: each key in both directions, the
// stability of the merge sort, and the date key in the C library's local
// time under two time zones.
#include "ThumbSort.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

class TzScope {
public:
    explicit TzScope(const char* tz) {
        std::string s = std::string("TZ=") + tz;
        _putenv(s.c_str());
        _tzset();
    }
    ~TzScope() {
        _putenv("TZ=");
        _tzset();
    }
};

struct Rec {
    const char* tag;   // identifies the record in the expected order
    const char* name;
    int type;
    const char* size;
    const char* date;
    const char* time;
};

// Ties on purpose: same type, size and date for several records.
const std::vector<Rec> kRecords = {
    {"r0", "b.jpg", 1, "812.00 B", "2024-07-01", "12:00:00"},
    {"r1", "A.jpg", 15, "1572864.00 B", "2023-01-05", "08:30:00"},
    {"r2", "c.tif", 3, "9000.00 B", "2024-07-01", "12:00:00"},
    {"r3", "B2.K7R", 15, "812.00 B", "", ""},
    {"r4", "a.JPG", 1, "100000.00 B", "2024-07-01", "11:59:59"},
    {"r5", "d.tiff", 3, "9000.00 B", "2025-02-28", "23:59:59"},
};

std::string Ordered(int style, bool ascending) {
    std::vector<ThumbSortKey> keys;
    for (const Rec& r : kRecords) keys.push_back(MakeThumbSortKey(r.name, r.type, r.size, r.date, r.time));
    std::string out;
    for (size_t i : ThumbSortOrder(keys, style, ascending)) {
        if (!out.empty()) out += ' ';
        out += kRecords[i].tag;
    }
    return out;
}

TEST(ThumbSort, EveryKeyInBothDirectionsIsStable) {
    TzScope tz("UTC0");
    struct Case {
        int style;
        bool ascending;
        const char* order;
    };
    const Case cases[] = {
        // Names ignore case: "a.JPG" < "A.jpg"? equal up to case -> load order r1 before r4.
        {THUMB_SORT_NAME, true, "r1 r4 r0 r3 r2 r5"},
        {THUMB_SORT_NAME, false, "r5 r2 r3 r0 r1 r4"},
        // Equal types keep their load order in both directions.
        {THUMB_SORT_TYPE, true, "r0 r4 r2 r5 r1 r3"},
        {THUMB_SORT_TYPE, false, "r1 r3 r2 r5 r0 r4"},
        // Sizes compare as numbers, not as texts.
        {THUMB_SORT_SIZE, true, "r0 r3 r2 r5 r4 r1"},
        {THUMB_SORT_SIZE, false, "r1 r4 r2 r5 r0 r3"},
        // No date sorts as the oldest; r0 and r2 share date and time.
        {THUMB_SORT_DATE, true, "r3 r1 r4 r0 r2 r5"},
        {THUMB_SORT_DATE, false, "r5 r0 r2 r4 r1 r3"},
        // None keeps the load order whichever the direction.
        {THUMB_SORT_NONE, true, "r0 r1 r2 r3 r4 r5"},
        {THUMB_SORT_NONE, false, "r0 r1 r2 r3 r4 r5"},
        {17, true, "r0 r1 r2 r3 r4 r5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << (c.ascending ? " up" : " down"));
        EXPECT_EQ(Ordered(c.style, c.ascending), c.order);
    }
}

TEST(ThumbSort, CaseIsIgnoredInNames) {
    ThumbSortKey a = MakeThumbSortKey("A.jpg", 1, "", "", "");
    ThumbSortKey b = MakeThumbSortKey("b.jpg", 1, "", "", "");
    EXPECT_TRUE(ThumbSortLess(a, b, THUMB_SORT_NAME, true));
    EXPECT_FALSE(ThumbSortLess(b, a, THUMB_SORT_NAME, true));
    EXPECT_TRUE(ThumbSortLess(b, a, THUMB_SORT_NAME, false));
    // Strict: equal keys are never less, in either direction.
    for (int style = 0; style <= 4; ++style) {
        EXPECT_FALSE(ThumbSortLess(a, a, style, true));
        EXPECT_FALSE(ThumbSortLess(a, a, style, false));
    }
}

TEST(ThumbSort, StabilityOnManyEqualKeys) {
    // 1000 records with 7 distinct sizes: within each size the load order stays.
    std::vector<ThumbSortKey> keys;
    for (int i = 0; i < 1000; ++i) {
        char size[20];
        snprintf(size, sizeof size, "%d.00 B", (i * 37) % 7);
        keys.push_back(MakeThumbSortKey("x", 1, size, "", ""));
    }
    for (bool up : {true, false}) {
        std::vector<size_t> order = ThumbSortOrder(keys, THUMB_SORT_SIZE, up);
        ASSERT_EQ(order.size(), keys.size());
        std::vector<bool> seen(keys.size());
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_FALSE(seen[order[i]]);
            seen[order[i]] = true;
            if (i == 0) continue;
            double a = keys[order[i - 1]].Size, b = keys[order[i]].Size;
            if (a == b) EXPECT_LT(order[i - 1], order[i]);
            else EXPECT_TRUE(up ? a < b : a > b);
        }
    }
    EXPECT_TRUE(ThumbSortOrder({}, THUMB_SORT_NAME, true).empty());
}

TEST(ThumbSort, DateKeyUsesLocalTimeWithoutDaylightSaving) {
    time_t utc, east;
    {
        TzScope tz("UTC0");
        utc = ThumbDateTimeKey("2024-07-01", "12:00:00");
        EXPECT_EQ((long long)utc, 1719835200LL);
        EXPECT_EQ((long long)ThumbDateTimeKey("2024-7-1", "12:0:0"), 1719835200LL);
    }
    {
        TzScope tz("JST-9");
        east = ThumbDateTimeKey("2024-07-01", "12:00:00");
        // The same order under another zone.
        EXPECT_EQ(Ordered(THUMB_SORT_DATE, true), "r3 r1 r4 r0 r2 r5");
    }
    EXPECT_EQ((long long)(utc - east), 9LL * 3600);
    {
        // Daylight saving is never assumed: a summer time in a zone with it
        // counts as standard time (12:00 EST = 17:00 UTC).
        TzScope tz("EST5EDT");
        EXPECT_EQ((long long)ThumbDateTimeKey("2024-07-01", "12:00:00"), 1719835200LL + 5 * 3600);
    }
    // Unreadable texts give 0.
    EXPECT_EQ(ThumbDateTimeKey("2024/07/01", "12:00:00"), 0);
    EXPECT_EQ(ThumbDateTimeKey("2024-07", "12:00:00"), 0);
    EXPECT_EQ(ThumbDateTimeKey("2024-07-01", "12:00"), 0);
    EXPECT_EQ(ThumbDateTimeKey("", ""), 0);
    EXPECT_EQ(ThumbDateTimeKey(nullptr, "12:00:00"), 0);
}

}  // namespace
