// The Exif reader against damaged data: hand-made traps (loops, offsets that
// wrap, huge counts) and a deterministic mutation loop over real blocks.
#include "kio_test_util.h"
#include <chrono>

using namespace kiotest;

namespace {

// Every item must be well formed whatever the input was.
struct Checker {
    // Faults are counted here instead of asserted, so the callback can return normally and the
    // test reports them once the parse is over.
    int items = 0;
    int bad = 0;
    static int32_t Check(int32_t id, int32_t size, const void* data, void* user) {
        Checker* c = (Checker*)user;
        ++c->items;
        bool bare = id == KRO_IO_ITEM_WIDTH || id == KRO_IO_ITEM_HEIGHT;
        // A non-bare item ends in two zero bytes and a 4-byte type, so 6 is its smallest size even
        // with an empty payload.
        if (!data || size < (bare ? 4 : 6) || size > (1 << 21)) ++c->bad;
        if (!((id >= 11001 && id <= 11030) || (id >= 11501 && id <= 11558) || (id >= 11901 && id <= 11999))) ++c->bad;
        if (!bare) {
            const uint8_t* p = (const uint8_t*)data;
            int32_t t;
            // The type sits right after the payload, at no fixed alignment, hence memcpy rather
            // than a cast.
            memcpy(&t, p + size - 4, 4);
            if (t != 0 && t != 8 && t != 10 && t != 12 && t != 14 && t != 15) ++c->bad;
            if (p[size - 5] != 0 || p[size - 6] != 0) ++c->bad;
            // Types 14 and 15 need a payload of whole 8-byte units: an item of 14 bytes passes (14
            // - 6 = 8), one of 10 does not.
            if ((t == 14 || t == 15) && (size - 6) % 8) ++c->bad;
        }
        return 1;
    }
};

// Writes low byte first whatever the host order. Neither helper grows the vector or checks bounds,
// so the caller must leave room after `at`.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { v[at] = (uint8_t)x; v[at + 1] = (uint8_t)(x >> 8); }
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i)); }

// A little-endian block: IFD0 at 8 with Make and an Exif pointer, Exif IFD after it.
std::vector<uint8_t> SmallBlock() {
    // The sum is 64 bytes: header at 0, IFD0 count at 8, entries at 10 and 22, next pointer at 34,
    // text at 38, Exif IFD at 46 and its next pointer at 60. The trap table pokes these fixed
    // offsets, so moving anything here means changing it too.
    std::vector<uint8_t> v(8 + 2 + 24 + 4 + 8 + 2 + 12 + 4, 0);
    v[0] = 'I'; v[1] = 'I'; Put16(v, 2, 42); Put32(v, 4, 8);
    Put16(v, 8, 2);
    // Eight bytes do not fit the entry's 4-byte value field, so the field holds the offset 38
    // instead.
    Put16(v, 10, 271); Put16(v, 12, 2); Put32(v, 14, 8); Put32(v, 18, 38);     // Make at 38
    Put16(v, 22, 34665); Put16(v, 24, 4); Put32(v, 26, 1); Put32(v, 30, 46);  // Exif IFD at 46
    Put32(v, 34, 0);
    // Five letters, two written zeros and the literal's own terminator make up the 8 bytes
    // declared in the entry.
    memcpy(&v[38], "Maker\0\0", 8);
    Put16(v, 46, 1);
    // One 16-bit value fits in the entry, so 100 is stored in place at 56.
    Put16(v, 48, 34855); Put16(v, 50, 3); Put32(v, 52, 1); Put16(v, 56, 100);  // ISO 100
    Put32(v, 60, 0);
    return v;
}

// Gives the number of items, or a negative error code.
int Parse(const std::vector<uint8_t>& v, Checker& c) {
    return kroIOParseExif(v.data(), (uint32_t)v.size(), Checker::Check, &c);
}

TEST(ExifReader, ReadsTheSmallBlock) {
    std::vector<uint8_t> v = SmallBlock();
    Items it;
    ASSERT_EQ(2, kroIOParseExif(v.data(), (uint32_t)v.size(), Items::Add, &it));
    EXPECT_EQ("Maker", ItemText(it.Find(11007)));
    EXPECT_EQ("100", ItemNumber(it.Find(11505)));
}

TEST(ExifReader, NotExifAtAll) {
    const char junk[] = "JFIF....";
    Checker c;
    EXPECT_EQ(KRO_IO_ERR_FORMAT, kroIOParseExif(junk, 8, Checker::Check, &c));
    EXPECT_EQ(KRO_IO_ERR_PARAM, kroIOParseExif(nullptr, 8, Checker::Check, &c));
    std::vector<uint8_t> v = SmallBlock();
    // One byte less than the 8-byte header must be refused, although the block itself is good.
    EXPECT_EQ(KRO_IO_ERR_FORMAT, kroIOParseExif(v.data(), 7, Checker::Check, &c));
}

// One overwrite of SmallBlock: `value` goes to byte `at` in 2 or 4 bytes, and `expectItems` is how
// many of the two good items must still come out.
struct Trap { const char* what; size_t at; int width; uint32_t value; int expectItems; };
class ExifTrapTest : public ::testing::TestWithParam<Trap> {};
TEST_P(ExifTrapTest, BoundedAndSkipped) {
    Trap t = GetParam();
    std::vector<uint8_t> v = SmallBlock();
    if (t.width == 2) Put16(v, t.at, (uint16_t)t.value);
    else Put32(v, t.at, t.value);
    Checker c;
    EXPECT_EQ(t.expectItems, Parse(v, c)) << t.what;
    EXPECT_EQ(0, c.bad) << t.what;
}
// Example: Make offset 0xFFFFFFFC plus its count of 8 wraps to 4 in 32 bits, which would look like
// a place inside the block. That entry must be dropped while ISO is still read, hence 1 item.
INSTANTIATE_TEST_SUITE_P(Traps, ExifTrapTest, ::testing::Values(
    Trap{"Exif IFD pointing at IFD0 (loop)", 30, 4, 8, 1},
    Trap{"Exif IFD next pointing at itself", 60, 4, 46, 2},
    Trap{"next IFD pointing back", 34, 4, 8, 2},
    Trap{"Make offset wrapping 32 bits", 18, 4, 0xFFFFFFFC, 1},
    Trap{"Make count huge", 14, 4, 0xFFFFFFFF, 1},
    Trap{"Make count past the end", 14, 4, 200, 1},
    Trap{"entry count huge", 8, 2, 0xFFFF, 0},
    Trap{"entry count past the end", 8, 2, 500, 2},
    Trap{"first IFD outside", 4, 4, 0x7FFFFFF0, 0},
    Trap{"first IFD at 0", 4, 4, 0, 0},
    Trap{"Exif IFD outside", 30, 4, 0xFFFFFFF0, 1},
    Trap{"unknown type", 12, 2, 99, 1},
    Trap{"ISO count zero", 52, 4, 0, 1}));

// Deterministic mutations: bit flips, cut ends, bad offsets and counts,
// IFD loops; thousands of runs must end in bounded time with sane items.
struct Rng {
    // Must not be zero: the shifts and xors would then give zero for ever.
    uint32_t s;
    uint32_t Next() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }
};

void Mutate(std::vector<uint8_t>& v, Rng& r) {
    // Keeps `size - 4` and `size - 8` below above zero; otherwise the modulo would divide by zero
    // or the subtraction would wrap.
    if (v.size() < 16) return;
    // The kind is drawn once per call, so the one to four changes are all of the same sort.
    int kind = (int)(r.Next() % 5);
    int n = 1 + (int)(r.Next() % 4);
    for (int i = 0; i < n; ++i) {
        // At most size - 5, so a 4-byte write stays inside the vector.
        size_t at = r.Next() % (v.size() - 4);
        switch (kind) {
        case 0: v[at] ^= (uint8_t)(1u << (r.Next() % 8)); break;                       // bit flip
        // Leaves 8 to size - 1 bytes and returns at once, because the shorter vector may no longer
        // meet the size check above.
        case 1: v.resize(8 + r.Next() % (v.size() - 8)); return;                        // cut
        case 2: Put32(v, at, r.Next()); break;                                          // bad offset/count
        case 3: Put32(v, at, (uint32_t)(r.Next() % v.size())); break;                   // plausible offset
        case 4: Put32(v, at, 8); break;                                                 // back to IFD0
        }
    }
}

TEST(ExifFuzz, MutationLoopStaysBoundedAndSane) {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(SmallBlock());
    seeds.push_back(ReadFileBytes(DataPath("exif.bin")));
    // and a block this library writes (with a thumbnail and a maker note)
    {
        // This file lies in the output folder and may be absent; the loop then runs on two seeds,
        // which also changes which seed a given run number uses.
        Opened o(DataPath("out/saved_q95.jpg"));
        if (o.image) {
            Items it = o.Enum();
            const std::vector<uint8_t>* b = it.Find(KRO_IO_ITEM_EXIF_BLOCK);
            // The last 6 bytes are the item's own trailer, not part of the Exif block.
            if (b && b->size() > 6) seeds.emplace_back(b->begin(), b->end() - 6);
        }
    }
    ASSERT_GE(seeds.size(), 2u);
    // ReadFileBytes returns an empty vector for a missing file, so this catches an absent fixture.
    ASSERT_GT(seeds[1].size(), 100u);
    Rng rng{0x2545F491u};
    const int kRuns = 6000;
    int totalItems = 0, parsed = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        std::vector<uint8_t> v = seeds[(size_t)i % seeds.size()];
        Mutate(v, rng);
        // A second pass can mix two kinds of damage, such as a cut followed by bad offsets.
        if (i % 3 == 0) Mutate(v, rng);
        Checker c;
        int32_t n = Parse(v, c);
        // Checked before the result code, so items handed out ahead of a failure must be well
        // formed too.
        ASSERT_EQ(0, c.bad) << "run " << i;
        if (n >= 0) {
            ++parsed;
            ASSERT_EQ(n, c.items) << "run " << i;
            ASSERT_LE(n, 2 * 1024) << "run " << i;
            totalItems += n;
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(secs, 20.0);
    // These two floors keep the test meaningful: a reader that refused every block would pass all
    // the checks above.
    EXPECT_GT(parsed, kRuns / 2);        // most mutants still have a header
    EXPECT_GT(totalItems, kRuns);        // and still give items
}

} // namespace
