// The K7R container: writing, reading, validation, packing and a mutation
// fuzz run over the parser.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>

#include "k7r_color.h"
#include "k7r_format.h"
#include "k7r_testutil.h"

using namespace k7r;

namespace {

// Builds K7R files in memory from a synthetic scene, parses them back and compares fields,
// checksums, samples and properties with what was written. BuildFile turns metadata text into
// options and then into bytes; Parse wraps bytes in a MemorySource and fills a RawFileInfo. The
// refusal tests patch a valid file at known offsets, using Wr32 and EntryPos, and expect an error
// with a reason. The fuzz test joins both sides by unpacking whatever the parser accepts.
std::vector<uint8_t> BuildFile(int w, int h, const std::string& meta = "") {
    k7rw::Options o = k7rw::DefaultOptions();
    std::string err;
    EXPECT_TRUE(k7rw::ApplyMetadataText(meta, o, &err)) << err;
    o.JpegMaxSide = 64;
    std::vector<uint8_t> file;
    EXPECT_TRUE(k7rw::BuildK7R(k7rw::MakeSyntheticScene(w, h), o, file, &err)) << err;
    return file;
}

bool Parse(const std::vector<uint8_t>& f, RawFileInfo& info, std::string* err = nullptr) {
    MemorySource src(f.data(), f.size());
    return ParseRawFile(src, info, err);
}

// Little-endian read. The last byte is widened to uint32_t before the shift, since 0x80 or more
// shifted by 24 does not fit in an int. Bytes 10 02 00 00 (hex) give 0x210, or 528.
uint32_t Rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
// Inverse of Rd32, lowest byte first: 0x7FFFFFFF is stored as FF FF FF 7F. The caller must have
// four bytes of room at p.
void Wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

using k7rtest::EntryPos;

}  // namespace

TEST(K7RFormat, WrittenFileParsesWithEveryField) {
    std::vector<uint8_t> f = BuildFile(64, 48, "wb=Incandescent\nbits=14\ncfa=BGGR\nmake=Testmaker\nrotation=90");
    RawFileInfo info;
    std::string err;
    ASSERT_TRUE(Parse(f, info, &err)) << err;
    EXPECT_EQ(0, memcmp(f.data(), "PLXb", 4));
    EXPECT_EQ(64u, info.Width);
    EXPECT_EQ(48u, info.Height);
    EXPECT_EQ(14u, info.BitsPerSample);
    // The four cells run row by row, so BGGR has blue at index 0 and red in the opposite corner,
    // index 3.
    EXPECT_EQ(CFA_BLUE, info.Cfa[0]);
    EXPECT_EQ(CFA_GREEN, info.Cfa[1]);
    EXPECT_EQ(CFA_RED, info.Cfa[3]);
    EXPECT_EQ(256, info.Black[0]);
    // The largest value that 14 bits can hold: (1 << 14) - 1.
    EXPECT_EQ(16383, info.White);
    EXPECT_NEAR(1.0, info.BaselineExposure, 1e-9);
    for (const char* n : kWhiteBalanceNames) EXPECT_NE(nullptr, info.FindWhiteBalance(n)) << n;
    const WhiteBalanceEntry* inc = info.FindWhiteBalance("Incandescent");
    const WhiteBalanceEntry* sun = info.FindWhiteBalance("Sunlight");
    // Warm light: less red correction and more blue correction than daylight.
    EXPECT_LT(inc->Multipliers[0], sun->Multipliers[0]);
    EXPECT_GT(inc->Multipliers[2], sun->Multipliers[2]);
    // Original stands for the light the file was written with, here wb=Incandescent, so the two
    // red multipliers must agree.
    EXPECT_DOUBLE_EQ(inc->Multipliers[0], info.FindWhiteBalance("Original")->Multipliers[0]);
    ASSERT_TRUE(info.HasJpeg);
    // FF D8 is the start marker of a JPEG stream, so the offset must point at its very first byte.
    EXPECT_EQ(0xFF, f[info.JpegOffset]);
    EXPECT_EQ(0xD8, f[info.JpegOffset + 1]);
    EXPECT_EQ(Crc32(&f[info.JpegOffset], info.JpegSize), info.JpegCrc);
    ASSERT_TRUE(info.HasMosaicCrc);
    EXPECT_EQ(Crc32(&f[info.MosaicOffset], info.MosaicSize), info.MosaicCrc);
    ASSERT_NE(nullptr, info.Properties.Find("CAMMANUF"));
    EXPECT_EQ("Testmaker", *info.Properties.Find("CAMMANUF"));
    EXPECT_EQ("90", *info.Properties.Find("ROTATION"));
    EXPECT_EQ("Incandescent", *info.Properties.Find("WB_DESC_ORIG"));
    // The camera matrix maps camera white to D65.
    double w[3] = {0, 0, 0};
    // Summing a row equals multiplying the matrix by (1, 1, 1), the camera's white, so w receives
    // the XYZ value of white.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) w[r] += info.CameraToXyz[3 * r + c];
    EXPECT_NEAR(kD65.X, w[0], 2e-3);
    EXPECT_NEAR(kD65.Y, w[1], 2e-3);
    EXPECT_NEAR(kD65.Z, w[2], 2e-3);
}

TEST(K7RFormat, Crc32MatchesTheKnownValueAndCombinesParts) {
    // The well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(0xCBF43926u, Crc32("123456789", 9));
    EXPECT_EQ(0u, Crc32("", 0));
    // 100003 is not divisible by 8 or by a band count used below, so odd tails and bands of
    // unequal length are covered.
    std::vector<uint8_t> d(100003);
    uint32_t x = 12345;
    for (auto& b : d) b = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);
    const uint32_t whole = Crc32(d.data(), d.size());
    // The third argument is the CRC of the bytes before, so the sum carries on from byte 17 as if
    // it had not been interrupted.
    EXPECT_EQ(whole, Crc32(d.data() + 17, d.size() - 17, Crc32(d.data(), 17)));
    // Cuts at 0 and at d.size() leave one part empty; combining with the CRC of nothing must not
    // change the result.
    for (size_t cut : {(size_t)0, (size_t)1, (size_t)7, (size_t)8, (size_t)4096, (size_t)50001, d.size() - 1, d.size()}) {
        const uint32_t a = Crc32(d.data(), cut), b = Crc32(d.data() + cut, d.size() - cut);
        EXPECT_EQ(whole, Crc32Combine(a, b, d.size() - cut)) << cut;
    }
    // Many bands, as the mosaic check sums them.
    for (int bands : {2, 3, 6, 15, 32}) {
        uint32_t crc = 0;
        for (int t = 0; t < bands; ++t) {
            // Multiplying before dividing makes neighbouring bands meet without gap or overlap.
            // With 3 bands the limits are 0, 33334, 66668 and 100003, so the last band is one byte
            // longer.
            const size_t r0 = d.size() * t / bands, r1 = d.size() * (t + 1) / bands;
            // The first band starts at 0, so r1 is also its length. Later bands are summed on
            // their own and must be joined in file order.
            crc = t == 0 ? Crc32(d.data(), r1) : Crc32Combine(crc, Crc32(d.data() + r0, r1 - r0), r1 - r0);
        }
        EXPECT_EQ(whole, crc) << bands;
    }
}

TEST(K7RFormat, PackingRoundTripsEveryDepthAndWidth) {
    struct Case {
        uint32_t w, h, bits;
        uint16_t storage;
    } cases[] = {{8, 2, 12, STORAGE_PACKED},  {9, 3, 12, STORAGE_PACKED},  {10, 2, 13, STORAGE_PACKED},
                 {11, 3, 14, STORAGE_PACKED}, {16, 2, 14, STORAGE_PACKED}, {7, 2, 12, STORAGE_UNPACKED16}};
    // Some widths end a row inside a byte: 9 samples of 12 bits are 108 bits, or 13.5 bytes.
    // Others fill it exactly, such as 8 samples of 12 bits in 12 bytes.
    for (const Case& c : cases) {
        std::vector<uint16_t> s(c.w * c.h);
        // The multiplier scatters the values and the mask keeps them within the depth. At 12 bits,
        // sample 1 is 2654435761 & 0xFFF = 2481.
        for (size_t i = 0; i < s.size(); ++i) s[i] = (uint16_t)((i * 2654435761u) & ((1u << c.bits) - 1));
        std::vector<uint8_t> packed = PackMosaic(s.data(), c.w, c.h, c.bits, c.storage);
        RawFileInfo info;
        info.Width = c.w;
        info.Height = c.h;
        info.BitsPerSample = c.bits;
        info.Storage = c.storage;
        EXPECT_EQ((size_t)info.MosaicRowBytes() * c.h, packed.size());
        // 0xFFFF cannot occur at these depths (14 bits stop at 16383), so a sample the unpacker
        // skips shows up in the comparison.
        std::vector<uint16_t> back(c.w * c.h, 0xFFFF);
        UnpackMosaicRows(info, packed.data(), c.h, back.data(), c.w);
        EXPECT_EQ(s, back) << c.w << "x" << c.h << " " << c.bits << " bits";
    }
}

TEST(K7RFormat, PropertyBlockRefusesWhatItCannotHold) {
    PropertyList p;
    p.Set("CAMMANUF", "Vanto");
    p.Set("MARKBITS", "1");
    std::vector<uint8_t> b = EncodePropertyBlock(p);
    PropertyList back;
    ASSERT_TRUE(DecodePropertyBlock(b.data(), b.size(), back, nullptr));
    EXPECT_EQ(p, back);

    struct Bad {
        const char* what;
        std::string name, value;
    } bad[] = {{"value of 256 characters", "LONG", std::string(256, 'x')},
               {"blank in the name", "BAD NAME", "1"},
               {"name of 32 characters", std::string(32, 'N'), "1"},
               {"empty name", "", "1"}};
    for (const Bad& c : bad) {
        PropertyList q;
        q.Set(c.name, c.value);
        std::vector<uint8_t> e = EncodePropertyBlock(q);
        EXPECT_FALSE(DecodePropertyBlock(e.data(), e.size(), back, nullptr)) << c.what;
    }
    // 255 characters is the longest value allowed, which is why 256 is the case tried above.
    EXPECT_TRUE(IsValidPropertyValue(std::string(255, 'x')));
    EXPECT_FALSE(IsValidPropertyValue(std::string(256, 'x')));

    // A damaged byte is caught by the checksum; a cut block by its length.
    std::vector<uint8_t> d = b;
    // Entries begin at byte 8, so byte 10 lies in the first one, while the checksum at the end
    // stays as it was.
    d[10] ^= 1;
    EXPECT_FALSE(DecodePropertyBlock(d.data(), d.size(), back, nullptr));
    for (size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(DecodePropertyBlock(b.data(), n, back, nullptr)) << n;
    // Duplicate names.
    PropertyList dup;
    dup.Set("A", "1");
    std::vector<uint8_t> one = EncodePropertyBlock(dup);
    // A block is an 8-byte header, the entries and a 4-byte CRC. The CRC is dropped so that a
    // second entry can follow the first.
    std::vector<uint8_t> two(one.begin(), one.end() - 4);
    // Byte 6 holds the entry count, which has to agree with the two entries the block will
    // contain.
    two[6] = 2;
    // Everything between header and CRC is the single entry, so this repeats the name A.
    two.insert(two.end(), one.begin() + 8, one.end() - 4);
    // The checksum is made anew; with the old one the block would be refused for that, and the
    // duplicate name would go untested.
    uint32_t crc = Crc32(two.data(), two.size());
    for (int i = 0; i < 4; ++i) two.push_back((uint8_t)(crc >> (8 * i)));
    EXPECT_FALSE(DecodePropertyBlock(two.data(), two.size(), back, nullptr));
}

TEST(K7RFormat, BadFilesAreRefused) {
    const std::vector<uint8_t> good = BuildFile(32, 24);
    RawFileInfo info;
    ASSERT_TRUE(Parse(good, info));
    // Positions of the directory entries, not of their data. Within an entry the count stands at
    // +4 and the value or file offset at +8.
    const size_t mosaicPos = EntryPos(good, TAG_MOSAIC), propPos = EntryPos(good, TAG_PROPERTY_BLOCK);
    // EntryPos answers 0 for a missing tag, and the patches below would then hit the start of the
    // file.
    ASSERT_NE(0u, mosaicPos);
    ASSERT_NE(0u, propPos);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error = nullptr;   // the reason when it must be this one
    };
    std::vector<Case> cases;
    cases.push_back({"zero length", {}});
    cases.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 4)});
    // The first 12 bytes end with the IFD offset, so the header is whole but the directory it
    // points to is gone.
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    cases.push_back({"cut in the IFD", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    cases.push_back({"cut in the mosaic", std::vector<uint8_t>(good.begin(), good.begin() + info.MosaicOffset + 10)});
    cases.push_back({"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> b = good;
    b[0] = 'X';
    cases.push_back({"wrong signature", b});
    b = good;
    Wr32(&b[8], (uint32_t)good.size() + 100);
    cases.push_back({"IFD offset outside", b});
    b = good;
    // The offset itself lies inside the file, but the last 16 bytes cannot hold 32 x 24 samples,
    // so offset and size have to be checked together.
    Wr32(&b[mosaicPos + 8], (uint32_t)good.size() - 16);
    cases.push_back({"mosaic offset outside", b});
    b = good;
    Wr32(&b[mosaicPos + 4], 0x7FFFFFFF);
    cases.push_back({"mosaic count huge", b});
    b = good;
    // In 32-bit arithmetic this offset plus a size of 0x20 gives 0x10, which would look like a
    // valid end.
    Wr32(&b[propPos + 8], 0xFFFFFFF0u);
    cases.push_back({"property offset wraps", b});
    b = good;
    // A single small number is stored in the entry itself, so the byte at +8 is the value and not
    // an offset.
    b[EntryPos(good, TAG_BITS_PER_SAMPLE) + 8] = 20;
    cases.push_back({"20 bits per sample", b});
    b = good;
    b[info.PropertyOffset + 9] ^= 0x40;
    cases.push_back({"damaged property block", b});
    // Patterns with the right colours whose greens are not on a diagonal.
    const struct {
        const char* what;
        uint8_t cfa[4];
    } notBayer[] = {{"three greens", {1, 1, 1, 2}},
                    {"greens one above the other (0,1,2,1)", {0, 1, 2, 1}},
                    {"greens side by side (0,2,1,1)", {0, 2, 1, 1}},
                    {"greens side by side (1,1,0,2)", {1, 1, 0, 2}},
                    {"greens one above the other (1,0,1,2)", {1, 0, 1, 2}}};
    // The last four have one red, two greens and one blue, so counting colours would accept them.
    // The expected message proves that the pattern check did the refusing.
    for (const auto& p : notBayer) {
        b = good;
        memcpy(&b[EntryPos(good, TAG_CFA_PATTERN) + 8], p.cfa, 4);
        cases.push_back({p.what, b, "CFA pattern is not a Bayer pattern"});
    }

    // A property value of 300 characters, with a valid checksum.
    {
        PropertyList p = info.Properties;
        std::vector<uint8_t> blk = EncodePropertyBlock(p);
        PropertyList q;
        q.Set("LONGVALUE", std::string(300, 'v'));
        std::vector<uint8_t> over = EncodePropertyBlock(q);
        // Keeps the bytes before the property block and puts the over-long block at the same
        // offset, so in the directory only the count has to follow the new size.
        std::vector<uint8_t> f(good.begin(), good.begin() + info.PropertyOffset);
        f.insert(f.end(), over.begin(), over.end());
        Wr32(&f[propPos + 4], (uint32_t)over.size());
        cases.push_back({"over-long property value", f});
    }
    for (const Case& c : cases) {
        RawFileInfo out;
        std::string err;
        EXPECT_FALSE(Parse(c.bytes, out, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        if (c.error) {
            EXPECT_EQ(c.error, err) << c.what;
        }
    }
}

TEST(K7RFormat, TheFourBayerArrangementsAreRead) {
    const std::vector<uint8_t> good = BuildFile(32, 24);
    const size_t at = EntryPos(good, TAG_CFA_PATTERN) + 8;
    const struct {
        const char* name;
        uint8_t cfa[4];
    } cases[] = {{"RGGB", {0, 1, 1, 2}}, {"BGGR", {2, 1, 1, 0}}, {"GRBG", {1, 0, 2, 1}}, {"GBRG", {1, 2, 0, 1}}};
    // The greens sit on a diagonal in each pattern: cells 1 and 2, or cells 0 and 3.
    for (const auto& c : cases) {
        std::vector<uint8_t> f = good;
        memcpy(&f[at], c.cfa, 4);
        RawFileInfo info;
        std::string err;
        ASSERT_TRUE(Parse(f, info, &err)) << c.name << ": " << err;
        EXPECT_EQ(0, memcmp(c.cfa, info.Cfa, 4)) << c.name;
    }
}

// Deterministic mutations of a valid file: bit flips, truncations, offset
// and count corruption. The parser must answer without crashing, and what it
// accepts must be safe to unpack.
TEST(K7RFormat, FuzzedFilesNeverCrashTheParser) {
    const std::vector<uint8_t> good = BuildFile(32, 24);
    RawFileInfo ref;
    ASSERT_TRUE(Parse(good, ref));
    const uint32_t ifd = Rd32(&good[8]);
    const uint16_t nEntries = good[ifd] | (good[ifd + 1] << 8);
    uint64_t state = 12345;
    // Linear congruential generator with 64-bit wrap-around. The shift by 33 drops the weak low
    // bits and leaves values below 2^31, the same on each run.
    auto rnd = [&]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(state >> 33);
    };
    auto start = std::chrono::steady_clock::now();
    int accepted = 0, refused = 0;
    std::vector<uint16_t> samples;
    const int iterations = 40000;
    for (int it = 0; it < iterations; ++it) {
        std::vector<uint8_t> f = good;
        switch (it % 5) {
        case 0: {  // bit flips anywhere
            int n = 1 + rnd() % 8;
            // Two flips can hit the same bit and cancel out, so the file may end up unchanged.
            for (int k = 0; k < n; ++k) f[rnd() % f.size()] ^= (uint8_t)(1u << (rnd() % 8));
            break;
        }
        case 1:  // truncation
            // The remainder is below the size, so at least one byte goes and the file may even
            // become empty.
            f.resize(rnd() % f.size());
            break;
        case 2: {  // offset or count of an entry
            // Steps over the 2-byte entry count, picks one 12-byte entry and then its value at +8
            // or its count at +4.
            size_t p = ifd + 2 + 12 * (rnd() % nEntries) + ((rnd() & 1) ? 8 : 4);
            uint32_t v = Rd32(&f[p]);
            switch (rnd() % 4) {
            case 0: v = rnd(); break;
            case 1: v = (uint32_t)f.size() - (rnd() % 64); break;
            // Moves the value by -32 to +31. The unsigned arithmetic wraps, so a small value may
            // turn into a huge one.
            case 2: v += (rnd() % 64) - 32; break;
            // Gives 0xFFFFFFF0 to 0xFFFFFFFF, where adding 16 or more overflows 32 bits.
            default: v = 0xFFFFFFFFu - (rnd() % 16); break;
            }
            Wr32(&f[p], v);
            break;
        }
        case 3: {  // flips inside the header and IFD
            size_t span = ifd + 2 + 12 * nEntries + 4;
            int n = 1 + rnd() % 4;
            for (int k = 0; k < n; ++k) f[rnd() % span] ^= (uint8_t)(1u << (rnd() % 8));
            break;
        }
        default: {  // random bytes over a run of the small data blocks
            size_t p = ref.PropertyOffset + rnd() % ref.PropertySize;
            size_t n = 1 + rnd() % 16;
            // The run may go past the property block but stops at the end of the file.
            for (size_t k = 0; k < n && p + k < f.size(); ++k) f[p + k] = (uint8_t)rnd();
            if (rnd() & 1) {  // and sometimes the white-balance table
                const size_t wb = EntryPos(good, TAG_WHITE_BALANCE_TABLE);
                uint32_t off = Rd32(&good[wb + 8]);
                f[off + rnd() % 32] = (uint8_t)rnd();
            }
            break;
        }
        }
        RawFileInfo info;
        MemorySource src(f.data(), f.size());
        if (!ParseRawFile(src, info, nullptr)) {
            ++refused;
            continue;
        }
        ++accepted;
        // Whatever parses has a mosaic inside the file of the declared size.
        ASSERT_LE((uint64_t)info.MosaicOffset + info.MosaicSize, f.size());
        // The rows unpacked below must add up to the stored size; with a smaller mosaic the
        // unpacker would run past its end.
        ASSERT_EQ((uint64_t)info.MosaicRowBytes() * info.Height, info.MosaicSize);
        samples.resize((size_t)info.Width * info.Height);
        UnpackMosaicRows(info, &f[info.MosaicOffset], info.Height, samples.data(), info.Width);
        for (const auto& it2 : info.Properties.Items()) ASSERT_LE(it2.second.size(), kMaxValueLength);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // More than 10000 of the 40000 rounds must be refused. Truncation alone has 8000 rounds, so
    // other kinds have to contribute.
    EXPECT_GT(refused, iterations / 4);
    // Without one accepted file the unpacking above would not have been exercised.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(secs, 20.0);
    printf("fuzz: %d iterations, %d accepted, %d refused, %.2f s\n", iterations, accepted, refused, secs);
}

TEST(K7RFormat, MetadataDescriptionMapsToProperties) {
    k7rw::Options o = k7rw::DefaultOptions();
    std::string err;
    const char* text =
        "# shooting data\n"
        "make = Testmaker\n"
        "lens=Zoom 24-105\n"
        "shutter=1/500\n"
        "aperture=8\n"
        "iso=400\n"
        "date=2025:07:14 09:30:05\n"
        "wb=Shade\n"
        "flash=ON\n"
        "prop.CUSTOMNAME=abc\n";
    ASSERT_TRUE(k7rw::ApplyMetadataText(text, o, &err)) << err;
    EXPECT_EQ("Testmaker", *o.Props.Find("CAMMANUF"));
    EXPECT_EQ("Zoom 24-105", *o.Props.Find("LENSMODEL"));
    EXPECT_EQ("1/500", *o.Props.Find("SH_DESC"));
    EXPECT_EQ("8", *o.Props.Find("AP_DESC"));
    EXPECT_EQ("400", *o.Props.Find("ISO"));
    // The date is taken as UTC: 20283 days of 86400 seconds plus 34205 seconds for 09:30:05.
    EXPECT_EQ("1752485405", *o.Props.Find("TIME"));
    // One wb line fills both properties, the current white balance and the original one.
    EXPECT_EQ("Shade", *o.Props.Find("WB_DESC"));
    EXPECT_EQ("Shade", *o.Props.Find("WB_DESC_ORIG"));
    EXPECT_EQ("ON", *o.Props.Find("FLASH"));
    // The "prop." prefix is cut off and the rest is used as the property name, which must still be
    // a valid one: see "BAD NAME" below.
    EXPECT_EQ("abc", *o.Props.Find("CUSTOMNAME"));
    // The speed is kept twice, as property text and as a number in the options.
    EXPECT_EQ(400, o.Iso);

    const char* bad[] = {"novalue\n", "wb=Moonlight\n", "bits=16\n", "date=yesterday\n", "unknown_key=1\n",
                         "prop.BAD NAME=1\n"};
    for (const char* b : bad) {
        k7rw::Options q = k7rw::DefaultOptions();
        EXPECT_FALSE(k7rw::ApplyMetadataText(b, q, &err)) << b;
    }
}
