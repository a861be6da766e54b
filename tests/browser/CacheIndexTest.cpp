// The thumbnail cache index over good and broken "VntCache.xml" files: which
// entries it keeps, the seconds form of file times with its month offset,
// revalidation by time and size, and that it never writes.
#include "ThumbCacheIndex.h"
#include "TestTemp.h"

#include <gtest/gtest.h>
#include <ole2.h>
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

FILETIME Utc(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME st = {};
    st.wYear = (WORD)y;
    st.wMonth = (WORD)mo;
    st.wDay = (WORD)d;
    st.wHour = (WORD)h;
    st.wMinute = (WORD)mi;
    st.wSecond = (WORD)s;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

void SetWriteTime(const std::string& path, const FILETIME& ft) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

// Fixture files: sources with known times and sizes, and their cache files.
class CacheIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        tz_.reset(new TzScope("UTC0"));
        srcA = dir.File("a.jpg");
        srcB = dir.File("b.K7R");
        cacheA = dir.File("a.thumb.jpg");
        cacheB = dir.File("b.thumb.jpg");
        TempFolder::WriteFile(srcA, std::string(1000, 'a'));
        TempFolder::WriteFile(srcB, std::string(2345, 'b'));
        TempFolder::WriteFile(cacheA, "x");
        TempFolder::WriteFile(cacheB, "y");
        SetWriteTime(srcA, Utc(2024, 3, 15, 10, 20, 30));
        SetWriteTime(srcB, Utc(2023, 12, 31, 23, 59, 59));
    }
    void TearDown() override {
        tz_.reset();
        OleUninitialize();
    }

    static std::string Element(const std::string& src, const std::string& che, const std::string& time,
                               const std::string& size) {
        return "<CacheFile srcfile=\"" + src + "\" chefile=\"" + che + "\" filetime=\"" + time + "\" filesize=\"" +
               size + "\"/>";
    }
    std::string GoodA() const { return Element(srcA, cacheA, kTimeA, "1000"); }
    std::string GoodB() const { return Element(srcB, cacheB, kTimeB, "2345"); }
    std::string WriteIndex(const std::string& body) {
        std::string path = dir.File("VntCache.xml");
        TempFolder::WriteFile(path, body);
        return path;
    }

    // The seconds form under UTC: one calendar month after the true time
    // (2024-03-15 10:20:30 is stored as 2024-04-15 10:20:30; December rolls
    // into January of the next year).
    static constexpr const char* kTimeA = "1713176430";
    static constexpr const char* kTimeB = "1706745599";
    static constexpr const char* kTrueTimeA = "1710498030";

    TempFolder dir;
    std::string srcA, srcB, cacheA, cacheB;
    std::unique_ptr<TzScope> tz_;
};

TEST_F(CacheIndexTest, SecondsFormCarriesTheMonthOffsetInLocalTime) {
    EXPECT_EQ(CThumbCacheIndex::FileTimeToSeconds(Utc(2024, 3, 15, 10, 20, 30)), atoi(kTimeA));
    EXPECT_EQ(CThumbCacheIndex::FileTimeToSeconds(Utc(2023, 12, 31, 23, 59, 59)), atoi(kTimeB));
    int32_t utc = CThumbCacheIndex::FileTimeToSeconds(Utc(2024, 3, 15, 10, 20, 30));
    {
        // The fields are taken as local time: nine hours east gives nine hours less.
        TzScope east("JST-9");
        EXPECT_EQ(CThumbCacheIndex::FileTimeToSeconds(Utc(2024, 3, 15, 10, 20, 30)), utc - 9 * 3600);
    }
    FILETIME bad = {0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(CThumbCacheIndex::FileTimeToSeconds(bad), 0);
}

struct LoadCase {
    const char* name;
    int result;                       // of Load
    std::vector<std::string> kept;    // sources served afterwards ("a" / "b")
};

TEST_F(CacheIndexTest, LoadKeepsOnlyValidEntries) {
    std::string junk(1 << 20, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = (char)("<>&\"'=/ xyz\x01\xff"[(i * 7919) % 14]);
    struct Row {
        LoadCase c;
        std::string body;
    };
    const std::vector<Row> rows = {
        {{"both good", 1, {"a", "b"}}, "<VntCache>" + GoodA() + GoodB() + "</VntCache>"},
        {{"any root name", 1, {"a", "b"}}, "<Something>" + GoodA() + GoodB() + "</Something>"},
        {{"cache file gone", 1, {"b"}},
         "<C>" + Element(srcA, dir.File("gone.jpg"), kTimeA, "1000") + GoodB() + "</C>"},
        {{"true time without the month offset", 1, {"b"}},
         "<C>" + Element(srcA, cacheA, kTrueTimeA, "1000") + GoodB() + "</C>"},
        {{"size differs", 1, {"a"}}, "<C>" + GoodA() + Element(srcB, cacheB, kTimeB, "2346") + "</C>"},
        {{"source missing", 1, {"a"}},
         "<C>" + GoodA() + Element(dir.File("none.jpg"), cacheB, kTimeB, "2345") + "</C>"},
        {{"other elements, comments and text skipped", 1, {"a", "b"}},
         "<C>text<Other srcfile=\"x\"/><!-- c -->" + GoodA() + "<cachefile srcfile=\"" + srcB +
             "\"/>more<![CDATA[ d ]]>" + GoodB() + "</C>"},
        {{"nested elements are not the root's children", 1, {"b"}},
         "<C><Group>" + GoodA() + "</Group>" + GoodB() + "</C>"},
        {{"root itself named CacheFile is no entry", 1, {}},
         "<CacheFile srcfile=\"" + srcA + "\" chefile=\"" + cacheA + "\" filetime=\"" + kTimeA +
             "\" filesize=\"1000\"/>"},
        {{"missing attribute ends the walk, earlier entries stay", 0, {"a"}},
         "<C>" + GoodA() + "<CacheFile srcfile=\"" + srcB + "\" chefile=\"" + cacheB + "\" filesize=\"2345\"/>" +
             GoodB() + "</C>"},
        {{"time that is no number", 0, {}},
         "<C>" + Element(srcA, cacheA, "soon", "1000") + GoodB() + "</C>"},
        {{"size out of range", 0, {}}, "<C>" + Element(srcA, cacheA, kTimeA, "99999999999999") + "</C>"},
        {{"not well formed", 0, {}}, "<C>" + GoodA() + "<C>"},
        {{"empty file", 0, {}}, ""},
        {{"1 MB of nonsense", 0, {}}, junk},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c.name);
        std::string path = WriteIndex(r.body);
        CThumbCacheIndex index;
        index.Insert("left over", {cacheA, 0, 0});
        EXPECT_EQ(index.Load(path.c_str()), r.c.result);
        EXPECT_EQ(index.Lookup("left over", nullptr), 0) << "Load empties the map first";
        char out[MAX_PATH];
        bool wantA = false, wantB = false;
        for (const std::string& k : r.c.kept) (k == "a" ? wantA : wantB) = true;
        EXPECT_EQ(index.Lookup(srcA.c_str(), out), wantA ? 1 : 0);
        if (wantA) EXPECT_EQ(std::string(out), cacheA);
        EXPECT_EQ(index.Lookup(srcB.c_str(), out), wantB ? 1 : 0);
        if (wantB) EXPECT_EQ(std::string(out), cacheB);
        EXPECT_EQ(index.GetCount(), r.c.kept.size());
    }
    CThumbCacheIndex index;
    EXPECT_EQ(index.Load(dir.File("no such index.xml").c_str()), 0);
    EXPECT_EQ(index.Load(nullptr), 0);
    EXPECT_EQ(index.GetCount(), 0u);
}

TEST_F(CacheIndexTest, LaterDuplicateWins) {
    std::string other = dir.File("a.other.jpg");
    TempFolder::WriteFile(other, "z");
    std::string path = WriteIndex("<C>" + GoodA() + Element(srcA, other, kTimeA, "1000") + "</C>");
    CThumbCacheIndex index;
    ASSERT_EQ(index.Load(path.c_str()), 1);
    char out[MAX_PATH];
    ASSERT_EQ(index.Lookup(srcA.c_str(), out), 1);
    EXPECT_EQ(std::string(out), other);
    EXPECT_EQ(index.GetCount(), 1u);
}

TEST_F(CacheIndexTest, LookupRevalidatesTheSource) {
    std::string path = WriteIndex("<C>" + GoodA() + GoodB() + "</C>");
    CThumbCacheIndex index;
    ASSERT_EQ(index.Load(path.c_str()), 1);
    char out[MAX_PATH];
    EXPECT_EQ(index.Lookup(srcA.c_str(), nullptr), 1);
    EXPECT_EQ(index.Lookup("elsewhere.jpg", out), 0);
    // Paths are keys byte for byte.
    std::string upper = srcA;
    for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
    EXPECT_EQ(index.Lookup(upper.c_str(), out), 0);

    // Touched after the load: refused.
    SetWriteTime(srcA, Utc(2024, 3, 15, 10, 20, 31));
    EXPECT_EQ(index.Lookup(srcA.c_str(), out), 0);
    SetWriteTime(srcA, Utc(2024, 3, 15, 10, 20, 30));
    EXPECT_EQ(index.Lookup(srcA.c_str(), out), 1);
    // Same time, other size: refused.
    TempFolder::WriteFile(srcA, std::string(1001, 'a'));
    SetWriteTime(srcA, Utc(2024, 3, 15, 10, 20, 30));
    EXPECT_EQ(index.Lookup(srcA.c_str(), out), 0);
    // A source deleted after the load is still served from its cache file.
    ASSERT_TRUE(DeleteFileA(srcB.c_str()));
    ASSERT_EQ(index.Lookup(srcB.c_str(), out), 1);
    EXPECT_EQ(std::string(out), cacheB);
}

TEST_F(CacheIndexTest, InsertReplacesAndNothingIsWritten) {
    CThumbCacheIndex index;
    index.Insert(srcA.c_str(), {cacheA, atoi(kTimeA), 1000});
    index.Insert(srcA.c_str(), {cacheB, atoi(kTimeA), 1000});
    char out[MAX_PATH];
    ASSERT_EQ(index.Lookup(srcA.c_str(), out), 1);
    EXPECT_EQ(std::string(out), cacheB);
    index.Insert(srcB.c_str(), {std::string(MAX_PATH, 'p'), atoi(kTimeB), 2345});
    EXPECT_EQ(index.Lookup(srcB.c_str(), out), 0) << "a cache path longer than the caller's buffer";

    std::string body = "<C>" + GoodA() + "</C>";
    std::string path = WriteIndex(body);
    FILETIME before = Utc(2020, 1, 1, 0, 0, 0);
    SetWriteTime(path, before);
    ASSERT_EQ(index.Load(path.c_str()), 1);
    EXPECT_EQ(index.Save(path.c_str()), 0);
    std::string fresh = dir.File("fresh.xml");
    EXPECT_EQ(index.Save(fresh.c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(fresh.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(TempFolder::ReadFile(path), body);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &before), 0);
    EXPECT_EQ(TempFolder::ReadFile(srcA), std::string(1000, 'a'));
}

TEST_F(CacheIndexTest, FileExists) {
    EXPECT_EQ(CThumbCacheIndex::FileExists(cacheA.c_str()), 1);
    EXPECT_EQ(CThumbCacheIndex::FileExists(dir.Path().c_str()), 1);
    EXPECT_EQ(CThumbCacheIndex::FileExists(dir.File("missing").c_str()), 0);
    EXPECT_EQ(CThumbCacheIndex::FileExists(""), 0);
    EXPECT_EQ(CThumbCacheIndex::FileExists(nullptr), 0);
}

}  // namespace
