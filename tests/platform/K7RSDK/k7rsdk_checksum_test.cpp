// The SDK checks the stored CRC-32 of the mosaic and of the embedded JPEG
// where it reads those bytes: a damaged file still lists (sizes, properties),
// but a develop, a preview or the JPEG hand-out of it fails cleanly instead of
// delivering a wrong picture. Files without the checksums behave as before.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "K7RSDK.h"
#include "k7r_format.h"
#include "k7r_testutil.h"

namespace {

// Writes two good K7R files to a temporary folder, damages copies of their bytes and observes
// through the SDK's session functions what still works. Try is the probe: it opens one session,
// runs properties, develop, previews, auto exposure and JPEG hand-out in turn and records the
// answers in an Outcome. The kDamage table pairs each kind of damage with the check that has to
// refuse it. The fixture's byte vectors are shared by the tests, which alter copies and leave the
// vectors as they are.
const int W = 600, H = 400;  // 400 rows: the mosaic is checked in several bands

// Meant for bytes that parse. A failure is recorded but does not stop the caller, who then gets an
// info that may be incomplete.
k7r::RawFileInfo InfoOf(const std::vector<uint8_t>& f) {
    k7r::MemorySource src(f.data(), f.size());
    k7r::RawFileInfo info;
    EXPECT_TRUE(k7r::ParseRawFile(src, info, nullptr));
    return info;
}

using k7rtest::EntryPos;

// The file rebuilt without the entries of `drop`, every other block kept.
std::vector<uint8_t> WithoutTags(const std::vector<uint8_t>& f, std::vector<uint16_t> drop) {
    k7r::RawFileInfo info = InfoOf(f);
    std::vector<k7r::OutputEntry> entries;
    for (const k7r::IfdEntry& e : info.Entries) {
        bool skip = false;
        for (uint16_t t : drop) skip |= e.Tag == t;
        if (skip) continue;
        k7r::OutputEntry o{e.Tag, e.Type, e.Count, {}};
        // Short data sits in the entry's Value field, lowest byte first, and is taken apart again:
        // 0x01020100 becomes 00 01 02 01. Longer data is copied from the file, where Value is an
        // offset from its start.
        if (e.IsInline()) {
            for (uint32_t i = 0; i < e.DataSize(); ++i) o.Data.push_back((uint8_t)(e.Value >> (8 * i)));
        } else {
            o.Data.assign(f.begin() + e.Value, f.begin() + e.Value + e.DataSize());
        }
        entries.push_back(o);
    }
    std::vector<uint8_t> out;
    // The entries carry data but no positions, so the builder lays the blocks out afresh. Callers
    // must parse the result again and not reuse offsets of f.
    EXPECT_TRUE(k7r::BuildRawFile(entries, out, nullptr));
    return out;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What a session can do with a file.
struct Outcome {
    bool Properties = false, Develop = false, Develop2 = false, Preview = false, Thumbnail = false,
         Auto = false, Jpeg = false;
    std::string Maker;
    std::vector<uint8_t> Pixels;  // of the full develop
};

Outcome Try(const std::string& path, const std::string& jpegOut) {
    Outcome o;
    K7RSESSION s = K7RCreateSession(path.c_str());
    EXPECT_NE(0u, s);
    // The && chain asks for the size only after the properties have been read. The file must be W
    // x H, or Properties stays false.
    o.Properties = K7RGetImageProperties(s) && K7RImageWidth(s) == W && K7RImageHeight(s) == H;
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    if (K7RGetProperty(s, "CAMMANUF", text)) o.Maker = text;
    void* rows = nullptr;
    int32_t stride = 0;
    o.Develop = K7RProcessImage(s, nullptr, nullptr) != 0;
    // The rows are copied out while the session lives, since it is destroyed before Try returns. H
    // rows of stride bytes are taken.
    if (o.Develop && K7RGetDataBufferInfo(s, &rows, &stride))
        o.Pixels.assign((const uint8_t*)rows, (const uint8_t*)rows + (size_t)stride * H);
    // A failed develop leaves no result behind; a second try fails the same way.
    if (!o.Develop) {
        EXPECT_FALSE(K7RGetDataBufferInfo(s, &rows, &stride));
        EXPECT_FALSE(K7RProcessImage(s, nullptr, nullptr));
    }
    K7RRect r = {10, 10, 110, 90};
    o.Develop2 = K7RProcessImage2(s, nullptr, nullptr, &r, W / 2, H / 2) != 0;
    o.Preview = K7RProcessPreview(s, W / 4, H / 4) != 0;
    o.Thumbnail = K7RProcessPreview(s, 40, 30) != 0;
    // As after a failed develop, a failed preview must not leave an earlier result on offer.
    if (!o.Thumbnail) {
        EXPECT_FALSE(K7RGetDataBufferInfo(s, &rows, &stride));
    }
    double v = 0;
    o.Auto = K7RGetAutoExposureAdjust(s, &v) != 0;
    o.Jpeg = K7RGetJpgFromImage(s, jpegOut.c_str()) != 0;
    EXPECT_TRUE(K7RDestroySession(s));
    return o;
}

// Makes the two source files once per suite and keeps their bytes in static members. Write
// replaces a file of the same name, so a test must not rely on what another one left in the
// folder.
class K7RChecksum : public ::testing::Test {
protected:
    static std::string dir;
    static std::vector<uint8_t> packed, unpacked;

    static void SetUpTestSuite() {
        dir = k7rtest::TempFolder("k7rsdk_checksum_test");
        // ASSERT leaves the setup on failure, so the reads below are not reached when a file could
        // not be made.
        ASSERT_TRUE(k7rtest::MakeK7R(dir + "\\packed.k7r", W, H, "make=Testmaker\n"));
        // 14 bits in unpacked storage, so the checksum is also tried on a second mosaic layout.
        ASSERT_TRUE(k7rtest::MakeK7R(dir + "\\unpacked.k7r", W, H, "make=Testmaker\nbits=14\nstorage=unpacked\n"));
        packed = k7rtest::ReadAll(dir + "\\packed.k7r");
        unpacked = k7rtest::ReadAll(dir + "\\unpacked.k7r");
    }
    static void TearDownTestSuite() { k7rtest::RemoveFolder(dir); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string p = dir + "\\" + name;
        EXPECT_TRUE(k7rtest::WriteAll(p, bytes));
        return p;
    }
};
std::string K7RChecksum::dir;
std::vector<uint8_t> K7RChecksum::packed, K7RChecksum::unpacked;

}  // namespace

TEST_F(K7RChecksum, WrittenFilesCarryBothChecksumsAndDevelop) {
    for (const std::vector<uint8_t>* f : {&packed, &unpacked}) {
        k7r::RawFileInfo info = InfoOf(*f);
        ASSERT_TRUE(info.HasMosaicCrc);
        ASSERT_TRUE(info.HasJpegCrc);
        EXPECT_EQ(k7r::Crc32(f->data() + info.MosaicOffset, info.MosaicSize), info.MosaicCrc);
        EXPECT_EQ(k7r::Crc32(f->data() + info.JpegOffset, info.JpegSize), info.JpegCrc);
        std::string jpg = dir + "\\good.jpg";
        // Both rounds use the same name, so the JPEG of the first must not pass for that of the
        // second.
        DeleteFileA(jpg.c_str());
        Outcome o = Try(Write("good.k7r", *f), jpg);
        EXPECT_TRUE(o.Properties && o.Develop && o.Develop2 && o.Preview && o.Thumbnail && o.Auto && o.Jpeg);
        // The JPEG has to come out byte for byte as it is stored, not encoded again.
        EXPECT_EQ(std::vector<uint8_t>(f->begin() + info.JpegOffset, f->begin() + info.JpegOffset + info.JpegSize),
                  k7rtest::ReadAll(jpg));
    }
}

// ---- Damaged files ----

struct Damage {
    const char* Name;
    bool MosaicBad, JpegBad;  // which of the two checks must refuse the file
    // Gets the copy to damage and the info of the good file. Those offsets hold for the copy as
    // long as Apply changes bytes and neither inserts nor removes them.
    std::function<void(std::vector<uint8_t>&, const k7r::RawFileInfo&)> Apply;
};

// Overwrites the value field of an entry, which suits 4-byte data stored inline, such as the CRCs.
// ASSERT leaves only this function; the caller goes on, and its comparison with the good file then
// stops the test.
void PutLong(std::vector<uint8_t>& f, uint16_t tag, uint32_t v) {
    size_t at = EntryPos(f, tag);
    ASSERT_NE(0u, at) << tag;
    // Copies the host's byte order, which on Windows is little-endian like the file.
    memcpy(f.data() + at + 8, &v, 4);
}

// The single bits sit in the first row, the middle and the last byte, so a check that left out the
// first or last band would be noticed. The wrong-crc cases leave the data intact and alter the
// stored sum, which must be refused just the same.
const Damage kDamage[] = {
    {"mosaic-bit-first-row", true, false, [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) { f[i.MosaicOffset + 5] ^= 0x10; }},
    {"mosaic-bit-middle", true, false,
     [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) { f[i.MosaicOffset + i.MosaicSize / 2 + 3] ^= 0x01; }},
    {"mosaic-bit-last-byte", true, false,
     [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) { f[i.MosaicOffset + i.MosaicSize - 1] ^= 0x80; }},
    {"mosaic-zeroed-block", true, false,
     [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) {
         memset(&f[i.MosaicOffset + i.MosaicSize / 3], 0, 4096);
     }},
    {"mosaic-wrong-crc", true, false,
     [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) { PutLong(f, k7r::TAG_MOSAIC_CRC, i.MosaicCrc ^ 0x00400000u); }},
    {"jpeg-bit", false, true,
     [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) { f[i.JpegOffset + i.JpegSize / 2] ^= 0x04; }},
    {"jpeg-wrong-crc", false, true,
     [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) { PutLong(f, k7r::TAG_PREVIEW_JPEG_CRC, i.JpegCrc + 1); }},
    {"both-bits", true, true,
     [](std::vector<uint8_t>& f, const k7r::RawFileInfo& i) {
         // One bit in each block, so both checks have to refuse within the same session.
         f[i.MosaicOffset + 1000] ^= 0x02;
         f[i.JpegOffset + i.JpegSize - 3] ^= 0x20;
     }},
};

TEST_F(K7RChecksum, DamagedFilesListButDoNotDevelopOrHandOutTheirJpeg) {
    for (const std::vector<uint8_t>* good : {&packed, &unpacked}) {
        const k7r::RawFileInfo info = InfoOf(*good);
        const char* kind = good == &packed ? "packed" : "unpacked";
        for (const Damage& d : kDamage) {
            SCOPED_TRACE(std::string(kind) + " " + d.Name);
            std::vector<uint8_t> bad = *good;
            d.Apply(bad, info);
            // Guards the case itself: if the damage changed nothing, the expectations below would
            // be tried on a good file.
            ASSERT_NE(*good, bad);
            const std::string path = Write(std::string(d.Name) + ".k7r", bad);
            const std::string jpg = dir + "\\" + d.Name + ".jpg";
            DeleteFileA(jpg.c_str());
            Outcome o = Try(path, jpg);
            // Listing still works, with the shooting data.
            EXPECT_TRUE(o.Properties);
            EXPECT_EQ("Testmaker", o.Maker);
            // The mosaic check governs the five calls that need pixels, the JPEG check only the
            // hand-out. For jpeg-bit, Develop must be true and Jpeg false; for both-bits all six
            // must be false.
            EXPECT_EQ(!d.MosaicBad, o.Develop);
            EXPECT_EQ(!d.MosaicBad, o.Develop2);
            EXPECT_EQ(!d.MosaicBad, o.Preview);
            EXPECT_EQ(!d.MosaicBad, o.Thumbnail);
            EXPECT_EQ(!d.MosaicBad, o.Auto);
            EXPECT_EQ(!d.JpegBad, o.Jpeg);
            EXPECT_EQ(!d.JpegBad, Exists(jpg)) << "a refused JPEG must not be written";
            // A file that is in the way stays as it was.
            if (d.JpegBad) {
                // If the refusal came only after the target had been opened for writing, these
                // four bytes would be gone.
                const std::vector<uint8_t> keep = {'k', 'e', 'e', 'p'};
                ASSERT_TRUE(k7rtest::WriteAll(jpg, keep));
                K7RSESSION s = K7RCreateSession(path.c_str());
                ASSERT_TRUE(K7RGetImageProperties(s));
                EXPECT_FALSE(K7RGetJpgFromImage(s, jpg.c_str()));
                K7RDestroySession(s);
                EXPECT_EQ(keep, k7rtest::ReadAll(jpg));
            }
            DeleteFileA(jpg.c_str());
            EXPECT_EQ(bad, k7rtest::ReadAll(path)) << "reading changed the file";
        }
    }
}

// A property update has to carry the mosaic and its stored CRC over as they are. If it computed a
// new CRC from the damaged bytes, the file would verify from then on and the damage could no
// longer be seen.
TEST_F(K7RChecksum, PropertiesCanBeWrittenIntoADamagedFileAndTheDamageStaysVisible) {
    k7r::RawFileInfo info = InfoOf(packed);
    std::vector<uint8_t> bad = packed;
    bad[info.MosaicOffset + info.MosaicSize / 2] ^= 0x08;
    const std::string path = Write("damaged-write.k7r", bad);
    K7RSESSION s = K7RCreateSession(path.c_str());
    ASSERT_TRUE(K7RGetImageProperties(s));
    EXPECT_TRUE(K7RSetProperty(s, "MARKBITS", "3"));
    EXPECT_TRUE(K7RUpdateImageFileProps(s));
    // Reads the file again, so that the value compared below comes from the disk and not from the
    // earlier K7RSetProperty.
    EXPECT_TRUE(K7RGetImageProperties(s));
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    EXPECT_TRUE(K7RGetProperty(s, "MARKBITS", text));
    EXPECT_STREQ("3", text);
    EXPECT_FALSE(K7RProcessPreview(s, 60, 40));
    K7RDestroySession(s);
    std::vector<uint8_t> after = k7rtest::ReadAll(path);
    k7r::RawFileInfo a = InfoOf(after);
    // The stored sum is still that of the intact mosaic, and the next line shows that the bytes no
    // longer match it.
    EXPECT_EQ(info.MosaicCrc, a.MosaicCrc);
    EXPECT_NE(a.MosaicCrc, k7r::Crc32(after.data() + a.MosaicOffset, a.MosaicSize));
}

// ---- Files without the checksums ----

TEST_F(K7RChecksum, FilesWithoutTheChecksumsBehaveAsBefore) {
    std::vector<uint8_t> none = WithoutTags(packed, {k7r::TAG_MOSAIC_CRC, k7r::TAG_PREVIEW_JPEG_CRC});
    k7r::RawFileInfo info = InfoOf(none);
    ASSERT_FALSE(info.HasMosaicCrc);
    ASSERT_FALSE(info.HasJpegCrc);
    const std::string jpg = dir + "\\none.jpg";
    // Reference run on the same picture with its checksums; the pixels must equal those of the
    // file without them. Its JPEG is deleted next, so that Exists below can only find the new one.
    Outcome good = Try(Write("packed-again.k7r", packed), jpg);
    DeleteFileA(jpg.c_str());
    Outcome o = Try(Write("nocrc.k7r", none), jpg);
    EXPECT_TRUE(o.Properties && o.Develop && o.Develop2 && o.Preview && o.Thumbnail && o.Auto && o.Jpeg);
    EXPECT_EQ(good.Pixels, o.Pixels);
    EXPECT_TRUE(Exists(jpg));
    DeleteFileA(jpg.c_str());

    // Without a checksum, damage cannot be seen: the file develops as it did.
    std::vector<uint8_t> flipped = none;
    flipped[info.MosaicOffset + info.MosaicSize / 2] ^= 0x01;
    flipped[info.JpegOffset + info.JpegSize / 2] ^= 0x01;
    o = Try(Write("nocrc-flipped.k7r", flipped), jpg);
    EXPECT_TRUE(o.Properties && o.Develop && o.Preview && o.Jpeg);
    DeleteFileA(jpg.c_str());

    // Only one of the two present: that one is checked.
    std::vector<uint8_t> mosaicOnly = WithoutTags(packed, {k7r::TAG_PREVIEW_JPEG_CRC});
    // Rebuilding may have moved the blocks, so the offsets come from this file and not from info.
    k7r::RawFileInfo mi = InfoOf(mosaicOnly);
    mosaicOnly[mi.JpegOffset + mi.JpegSize / 2] ^= 0x01;
    o = Try(Write("mosaic-crc-only.k7r", mosaicOnly), jpg);
    EXPECT_TRUE(o.Develop && o.Jpeg);
    // The vector keeps its JPEG damage and gains a mosaic bit. Now the mosaic CRC stops the
    // develop, while the JPEG, which has no CRC, is still handed out.
    mosaicOnly[mi.MosaicOffset + 7] ^= 0x01;
    o = Try(Write("mosaic-crc-only.k7r", mosaicOnly), jpg);
    EXPECT_FALSE(o.Develop);
    EXPECT_TRUE(o.Jpeg);
    DeleteFileA(jpg.c_str());
}

// ---- Property writes and re-reading ----

TEST_F(K7RChecksum, AfterAPropertyWriteTheFileStillVerifiesAndDevelops) {
    const std::string path = Write("rewritten.k7r", packed);
    K7RSESSION s = K7RCreateSession(path.c_str());
    ASSERT_TRUE(K7RGetImageProperties(s));
    ASSERT_TRUE(K7RProcessImage(s, nullptr, nullptr));
    void* rows;
    int32_t stride;
    ASSERT_TRUE(K7RGetDataBufferInfo(s, &rows, &stride));
    // Copied now, because later calls on the session may replace the buffer.
    const std::vector<uint8_t> before((const uint8_t*)rows, (const uint8_t*)rows + (size_t)stride * H);
    EXPECT_TRUE(K7RSetProperty(s, "MARKBITS", "5"));
    // 200 characters stay under the limit of 255 but make the property block grow, so the blocks
    // around it may have to move.
    EXPECT_TRUE(K7RSetProperty(s, "Comment.Long", std::string(200, 'c').c_str()));
    ASSERT_TRUE(K7RUpdateImageFileProps(s));
    // The new file keeps both checksums, and they still match.
    std::vector<uint8_t> f = k7rtest::ReadAll(path);
    // Parsed anew, since the larger property block may have shifted the mosaic and the JPEG.
    k7r::RawFileInfo info = InfoOf(f);
    ASSERT_TRUE(info.HasMosaicCrc && info.HasJpegCrc);
    EXPECT_EQ(k7r::Crc32(f.data() + info.MosaicOffset, info.MosaicSize), info.MosaicCrc);
    EXPECT_EQ(k7r::Crc32(f.data() + info.JpegOffset, info.JpegSize), info.JpegCrc);
    // The same session reads the file again (and checks again), and develops.
    ASSERT_TRUE(K7RGetImageProperties(s));
    ASSERT_TRUE(K7RProcessImage(s, nullptr, nullptr));
    ASSERT_TRUE(K7RGetDataBufferInfo(s, &rows, &stride));
    // Writing properties must not touch the picture, so the pixels have to be equal byte for byte.
    EXPECT_EQ(before, std::vector<uint8_t>((const uint8_t*)rows, (const uint8_t*)rows + (size_t)stride * H));
    const std::string jpg = dir + "\\rewritten.jpg";
    EXPECT_TRUE(K7RGetJpgFromImage(s, jpg.c_str()));
    EXPECT_TRUE(Exists(jpg));
    DeleteFileA(jpg.c_str());
    K7RDestroySession(s);
    // So does a new session.
    Outcome o = Try(path, jpg);
    EXPECT_TRUE(o.Properties && o.Develop && o.Preview && o.Jpeg);
    EXPECT_EQ(before, o.Pixels);
    DeleteFileA(jpg.c_str());
}

// Pins down when the check runs: with the first unpacking after a read, then not again until
// K7RGetImageProperties reads the file once more.
TEST_F(K7RChecksum, TheMosaicIsCheckedOncePerReadOfTheFile) {
    const std::string path = Write("checked-once.k7r", packed);
    k7r::RawFileInfo info = InfoOf(packed);
    K7RSESSION s = K7RCreateSession(path.c_str());
    ASSERT_TRUE(K7RGetImageProperties(s));
    ASSERT_TRUE(K7RProcessPreview(s, 60, 40));
    // Damage the file under the session: the mosaic it unpacked (and checked)
    // stays in use, so later develops neither read nor check the file again.
    std::vector<uint8_t> bad = packed;
    // One flipped bit and the same size: directory and properties stay valid, so only the checksum
    // can reveal it.
    bad[info.MosaicOffset + 12345] ^= 0x40;
    ASSERT_TRUE(k7rtest::WriteAll(path, bad));
    // Had the session gone back to the disk for the mosaic, this would fail on the flipped bit.
    EXPECT_TRUE(K7RProcessImage(s, nullptr, nullptr));
    EXPECT_TRUE(K7RProcessPreview(s, 60, 40));
    // Reading the file again means checking it again.
    ASSERT_TRUE(K7RGetImageProperties(s));
    EXPECT_FALSE(K7RProcessPreview(s, 60, 40));
    EXPECT_FALSE(K7RProcessImage(s, nullptr, nullptr));
    // Mended on the disk, the same session develops once more.
    ASSERT_TRUE(k7rtest::WriteAll(path, packed));
    // The refusals above must not stick to the session; a new read starts over with the intact
    // bytes.
    ASSERT_TRUE(K7RGetImageProperties(s));
    EXPECT_TRUE(K7RProcessPreview(s, 60, 40));
    K7RDestroySession(s);
}
