/*
 * Builds print-matching blocks byte by byte and splices them into copies of JPEG and TIFF files
 * held whole in memory. MakeBlock turns a plan into bytes, JpegWithBlock and TiffWithBlock wrap
 * those bytes in a tag, and WriteAll puts each result on disk. Counts and sizes stated in the
 * plans replace the real ones without changing the data, which is how damaged input arises.
 * PatchStatedSize works on an existing file and overwrites it.
 */
#include "PimFixture.h"

#include <TestFiles.h>

#include <algorithm>

namespace cwtest {
namespace {

// Only the low 16 bits are kept, so a size of 65536 is written as 0.
void Le16(std::vector<uint8_t>& v, unsigned x) { v.push_back(x & 255); v.push_back((x >> 8) & 255); }
void Le32(std::vector<uint8_t>& v, uint32_t x) { Le16(v, x & 0xFFFF); Le16(v, x >> 16); }

// Reads and writes numbers in a TIFF structure's byte order.
struct Order {
    bool big = false;
    // Reads n bytes: 01 02 gives 0x0102 when big is set, otherwise 0x0201. The checked at() throws
    // on an offset past the end instead of reading stray memory.
    uint32_t Get(const std::vector<uint8_t>& v, size_t at, int n) const {
        uint32_t x = 0;
        for (int i = 0; i < n; ++i) x |= (uint32_t)v.at(at + i) << (8 * (big ? n - 1 - i : i));
        return x;
    }
    void Put(std::vector<uint8_t>& v, uint32_t x, int n) const {
        for (int i = 0; i < n; ++i) v.push_back((x >> (8 * (big ? n - 1 - i : i))) & 255);
    }
    void Set(std::vector<uint8_t>& v, size_t at, uint32_t x, int n) const {
        for (int i = 0; i < n; ++i) v.at(at + i) = (x >> (8 * (big ? n - 1 - i : i))) & 255;
    }
};

}  // namespace

// The value is stored low byte first in two's complement, so -5 becomes FB FF.
PimRecord Value(uint16_t id, int value) {
    PimRecord r;
    r.id = id;
    r.data = {(uint8_t)(value & 255), (uint8_t)((value >> 8) & 255)};
    return r;
}

// The header takes 10 bytes and each record 4 plus its data, so a single 16-bit value makes a
// block of 16 bytes. All records are written whatever countField says.
std::vector<uint8_t> MakeBlock(const PimBlockPlan& plan) {
    std::vector<uint8_t> b = {'P', 'I', 'M', 0};
    Le16(b, 0x0100);
    Le16(b, (unsigned)plan.infoType);
    Le16(b, plan.countField >= 0 ? (unsigned)plan.countField : (unsigned)plan.records.size());
    for (const PimRecord& r : plan.records) {
        Le16(b, r.id);
        Le16(b, r.sizeField >= 0 ? (unsigned)r.sizeField : (unsigned)r.data.size());
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    // Cutting only shortens; a cutTo at or beyond the block's size leaves it whole.
    if (plan.cutTo && plan.cutTo < b.size()) b.resize(plan.cutTo);
    return b;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return fclose(f) == 0 && ok;
}

bool JpegWithBlock(const std::string& source, const std::string& target, const std::vector<uint8_t>& block,
                   const TagPlan& tag) {
    std::vector<uint8_t> in = lumoratest::ReadAll(source);
    if (in.size() < 4 || in[0] != 0xFF || in[1] != 0xD8) return false;
    size_t at = 2;  // after SOI, and after an APP0 segment when there is one
    // The segment length counts its own two bytes but not the marker: a length of 16 puts the next
    // segment at 20.
    if (in[2] == 0xFF && in[3] == 0xE0) at = 4 + ((in[4] << 8) | in[5]);
    // Little-endian TIFF structure: header, IFD0 with the one tag, the block.
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0};
    // Offsets in this structure count from its first 'I', not from the start of the JPEG.
    Le32(tiff, 8);
    uint32_t ifd = 8;
    if (tag.inExifIfd) {  // IFD0 with only the pointer to the Exif IFD at 26
        Le16(tiff, 1);
        Le16(tiff, 0x8769);
        Le16(tiff, 4);
        Le32(tiff, 1);
        Le32(tiff, 26);
        Le32(tiff, 0);
        ifd = 26;
    }
    Le16(tiff, 1);
    Le16(tiff, 0xC4A5);
    Le16(tiff, tag.type);
    Le32(tiff, (uint32_t)(tag.countField >= 0 ? tag.countField : (int64_t)block.size()));
    // An IFD with one entry takes 2 + 12 + 4 = 18 bytes, so the block starts right behind it, at
    // 26 or, with the Exif IFD, at 44.
    Le32(tiff, ifd + 18);
    Le32(tiff, 0);
    tiff.insert(tiff.end(), block.begin(), block.end());
    std::vector<uint8_t> seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    // The marker is not part of the segment length, which must fit in two bytes.
    size_t len = seg.size() - 2;
    if (len > 65535) return false;
    seg[2] = (uint8_t)(len >> 8);
    seg[3] = (uint8_t)(len & 255);
    std::vector<uint8_t> out(in.begin(), in.begin() + at);
    out.insert(out.end(), seg.begin(), seg.end());
    out.insert(out.end(), in.begin() + at, in.end());
    return WriteAll(target, out);
}

bool TiffWithBlock(const std::string& source, const std::string& target, const std::vector<uint8_t>& block,
                   const TagPlan& tag) {
    std::vector<uint8_t> v = lumoratest::ReadAll(source);
    if (v.size() < 8) return false;
    Order o;
    if (v[0] == 'M') o.big = true;
    else if (v[0] != 'I') return false;
    uint32_t ifd = o.Get(v, 4, 4);
    uint32_t count = o.Get(v, ifd, 2);
    struct Entry { uint16_t tag; std::vector<uint8_t> raw; };
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = ifd + 2 + (size_t)i * 12;
        // The 12 bytes are copied unread. Their value offsets stay valid because nothing already
        // in the file moves.
        entries.push_back({(uint16_t)o.Get(v, e, 2), std::vector<uint8_t>(v.begin() + e, v.begin() + e + 12)});
    }
    // Keeping the link to the next IFD keeps later pages reachable.
    uint32_t next = o.Get(v, ifd + 2 + (size_t)count * 12, 4);
    // The block goes at the end of the file, then the new IFD0.
    if (v.size() & 1) v.push_back(0);
    uint32_t blockAt = (uint32_t)v.size();
    v.insert(v.end(), block.begin(), block.end());
    // An IFD has to begin on an even offset, so an odd block is padded.
    if (v.size() & 1) v.push_back(0);
    std::vector<uint8_t> raw;
    o.Put(raw, 0xC4A5, 2);
    o.Put(raw, tag.type, 2);
    o.Put(raw, (uint32_t)(tag.countField >= 0 ? tag.countField : (int64_t)block.size()), 4);
    // TIFF keeps values of up to four bytes in the entry itself. The real size decides here, not
    // the stated count.
    if (block.size() <= 4) {
        std::vector<uint8_t> inl(block);
        inl.resize(4, 0);
        raw.insert(raw.end(), inl.begin(), inl.end());
    } else {
        o.Put(raw, blockAt, 4);
    }
    entries.push_back({0xC4A5, raw});
    // TIFF wants entries in ascending tag order. The stable sort leaves a tag 0xC4A5 already
    // present ahead of the new one.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    uint32_t newIfd = (uint32_t)v.size();
    o.Put(v, (uint32_t)entries.size(), 2);
    for (const Entry& e : entries) v.insert(v.end(), e.raw.begin(), e.raw.end());
    o.Put(v, next, 4);
    o.Set(v, 4, newIfd, 4);
    return WriteAll(target, v);
}

bool PatchStatedSize(const std::string& path, uint32_t width, uint32_t height) {
    std::vector<uint8_t> v = lumoratest::ReadAll(path);
    if (v.size() < 8) return false;
    if (v[0] == 0xFF && v[1] == 0xD8) {
        for (size_t at = 2; at + 9 < v.size();) {
            if (v[at] != 0xFF) return false;
            uint8_t m = v[at + 1];
            // These markers are the baseline, extended and progressive frame headers; height comes
            // before width, each high byte first.
            if (m >= 0xC0 && m <= 0xC2) {
                v[at + 5] = (uint8_t)(height >> 8); v[at + 6] = (uint8_t)height;
                v[at + 7] = (uint8_t)(width >> 8); v[at + 8] = (uint8_t)width;
                return WriteAll(path, v);
            }
            at += 2 + ((v[at + 2] << 8) | v[at + 3]);
        }
        return false;
    }
    Order o;
    o.big = v[0] == 'M';
    uint32_t ifd = o.Get(v, 4, 4), count = o.Get(v, ifd, 2);
    int patched = 0;
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = ifd + 2 + (size_t)i * 12;
        uint32_t t = o.Get(v, e, 2);
        if (t != 256 && t != 257) continue;
        // As a single LONG the entry can state sizes above 65535, which a SHORT could not hold.
        o.Set(v, e + 2, 4, 2);  // LONG
        o.Set(v, e + 4, 1, 4);
        o.Set(v, e + 8, t == 256 ? width : height, 4);
        ++patched;
    }
    // The file is written only when both entries were patched.
    return patched == 2 && WriteAll(path, v);
}

}  // namespace cwtest
