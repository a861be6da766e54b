/*
 * Finds the print-matching block in a JPEG or TIFF file and turns it into range-checked
 * parameters. ReadFileParams chooses the path by the first two bytes: a JPEG has its markers
 * walked to the Exif segment, which is then read as a TIFF structure in memory, while anything
 * else is read as TIFF from disk. Both paths use TiffReader, whose Header must run before
 * FindBlock because it sets the byte order. The bytes found go to ParseBlock; an empty block with
 * PIM_OK means there is none, and the defaults stand.
 */
#include "PimBlock.h"
#include "PDPIM2.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace pdpim {
namespace {

constexpr uint16_t kPimTag = 0xC4A5;
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr size_t kHeaderSize = 10;  // "PIM\0", version, type, count

// Fields inside the block are read as little-endian, whatever the byte order of the TIFF structure
// around it.
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Closes a FILE* on every way out.
struct FileGuard {
    FILE* f;
    explicit FileGuard(FILE* file) : f(file) {}
    ~FileGuard() { if (f) fclose(f); }
    // A copy would close the same FILE* a second time.
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
};

// A TIFF structure held in memory (the Exif segment of a JPEG) or read from a
// file on demand (a TIFF file), with the byte order of its header.
class TiffReader {
public:
    TiffReader(const uint8_t* mem, size_t size) : mem_(mem), size_(size) {}
    TiffReader(FILE* f, size_t size) : file_(f), size_(size) {}

    // The bounds check for both sources. Testing offset first and then comparing n with what is
    // left avoids the overflow offset + n could have: with size_ 100, offset 98 and n 4, only 2
    // bytes are left and the read fails.
    bool Read(uint64_t offset, void* dst, size_t n) const {
        if (offset > size_ || n > size_ - offset) return false;
        if (mem_) { memcpy(dst, mem_ + offset, n); return true; }
        if (fseek(file_, (long)offset, SEEK_SET) != 0) return false;
        return fread(dst, 1, n, file_) == n;
    }
    bool U16(uint64_t offset, uint16_t* v) const {
        uint8_t b[2];
        if (!Read(offset, b, 2)) return false;
        *v = big_ ? (uint16_t)((b[0] << 8) | b[1]) : (uint16_t)(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint64_t offset, uint32_t* v) const {
        uint8_t b[4];
        if (!Read(offset, b, 4)) return false;
        *v = big_ ? ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3]
                  : ((uint32_t)b[3] << 24) | ((uint32_t)b[2] << 16) | ((uint32_t)b[1] << 8) | b[0];
        return true;
    }
    // Checks the header; gives the offset of IFD0.
    bool Header(uint32_t* ifd0) {
        uint8_t b[4];
        if (!Read(0, b, 4)) return false;
        if (b[0] == 'I' && b[1] == 'I') big_ = false;
        else if (b[0] == 'M' && b[1] == 'M') big_ = true;
        else return false;
        // big_ has to be set by now, since U16 depends on it: 42 is stored as 2A 00 after "II" and
        // as 00 2A after "MM".
        uint16_t magic;
        return U16(2, &magic) && magic == 42 && U32(4, ifd0);
    }

    // Looks for the block in IFD0 and in the Exif IFD. Returns 0 with an empty
    // block when there is none, or a failure status.
    int FindBlock(uint32_t ifd0, std::vector<uint8_t>* block) const {
        uint32_t exifIfd = 0;
        int rc = Scan(ifd0, block, &exifIfd);
        // IFD0 takes precedence. The second Scan gets null for exifIfd, so a pointer inside the
        // Exif IFD is not followed and the search ends after two scans at most.
        if (rc != PIM_OK || !block->empty() || exifIfd == 0) return rc;
        return Scan(exifIfd, block, nullptr);
    }

private:
    int Scan(uint32_t ifd, std::vector<uint8_t>* block, uint32_t* exifIfd) const {
        uint16_t count;
        if (!U16(ifd, &count)) return PIM_ERR_FORMAT;
        // The whole entry table must fit, 12 bytes an entry after the 2-byte count: 10 entries at
        // offset 8 need 8 + 2 + 120 = 130 bytes.
        if ((uint64_t)ifd + 2 + (uint64_t)count * 12 > size_) return PIM_ERR_FORMAT;
        for (uint16_t i = 0; i < count; ++i) {
            uint64_t e = (uint64_t)ifd + 2 + (uint64_t)i * 12;
            uint16_t tag, type;
            uint32_t n, value;
            if (!U16(e, &tag) || !U16(e + 2, &type) || !U32(e + 4, &n) || !U32(e + 8, &value))
                return PIM_ERR_FORMAT;
            // Types 4 (LONG) and 13 (IFD) with a count of 1 keep the offset in the value field
            // itself.
            if (tag == kExifIfdTag && exifIfd && (type == 4 || type == 13) && n == 1) *exifIfd = value;
            if (tag != kPimTag) continue;
            // UNDEFINED or BYTE data; its count is its size in bytes.
            if (type != 7 && type != 1) return PIM_ERR_BLOCK;
            // Checked before the resize, so a wild count in the file cannot ask for a huge
            // allocation.
            if (n < kHeaderSize || n > kMaxBlockSize) return PIM_ERR_BLOCK;
            uint64_t at = n <= 4 ? e + 8 : value;
            if (at > size_ || n > size_ - at) return PIM_ERR_BLOCK;
            block->resize(n);
            if (!Read(at, block->data(), n)) return PIM_ERR_BLOCK;
            return PIM_OK;
        }
        return PIM_OK;
    }

    // When mem_ is set it is the source and must outlive the reader; otherwise file_ is, and the
    // reader does not close it.
    const uint8_t* mem_ = nullptr;
    FILE* file_ = nullptr;
    size_t size_ = 0;
    bool big_ = false;
};

// Walks the markers of a JPEG up to the start of scan for an Exif APP1 segment.
int FindJpegBlock(FILE* f, std::vector<uint8_t>* block) {
    uint8_t m[4];
    // Skips the start-of-image marker, which ReadFileParams has already matched. From here pos
    // moves forward on each turn, so the walk comes to an end.
    long pos = 2;
    while (pos < (long)kMaxJpegHeaderScan) {
        if (fseek(f, pos, SEEK_SET) != 0 || fread(m, 1, 2, f) != 2) return PIM_ERR_FORMAT;
        if (m[0] != 0xFF) return PIM_ERR_FORMAT;
        if (m[1] == 0xFF) { ++pos; continue; }                   // fill byte
        // These markers have no length field, so just their two bytes are skipped.
        if (m[1] == 0xD8 || (m[1] >= 0xD0 && m[1] <= 0xD7)) { pos += 2; continue; }
        if (m[1] == 0xDA || m[1] == 0xD9) return PIM_OK;         // no Exif block before the scan
        if (fread(m + 2, 1, 2, f) != 2) return PIM_ERR_FORMAT;
        // The length includes its own two bytes but not the marker: 16 means 14 bytes of data and
        // the next marker at pos + 18.
        size_t len = (size_t)((m[2] << 8) | m[3]);
        if (len < 2) return PIM_ERR_FORMAT;
        // APP1 also carries other data, such as XMP, so the signature decides and other segments
        // are stepped over. A length of 8 leaves just the six bytes the comparison reads.
        if (m[1] == 0xE1 && len >= 8) {
            std::vector<uint8_t> seg(len - 2);
            if (fread(seg.data(), 1, seg.size(), f) != seg.size()) return PIM_ERR_FORMAT;
            if (memcmp(seg.data(), "Exif\0\0", 6) == 0) {
                // Offsets in the TIFF structure count from the byte after the signature.
                TiffReader tiff(seg.data() + 6, seg.size() - 6);
                uint32_t ifd0;
                if (!tiff.Header(&ifd0)) return PIM_ERR_FORMAT;
                return tiff.FindBlock(ifd0, block);
            }
        }
        pos += 2 + (long)len;
    }
    return PIM_ERR_FORMAT;
}

}  // namespace

// Values collect in a local copy that reaches *out only after the last record passes, so a failure
// leaves the caller's parameters alone. Settings without a record keep their defaults, and a
// repeated id takes its last value.
int ParseBlock(const uint8_t* data, size_t size, PimParams* out) {
    PimParams p;
    if (size < kHeaderSize || size > kMaxBlockSize || memcmp(data, "PIM\0", 4) != 0) return PIM_ERR_BLOCK;
    if (Le16(data + 4) != 0x0100) return PIM_ERR_BLOCK;
    p.infoType = Le16(data + 6);
    unsigned count = Le16(data + 8);
    size_t at = kHeaderSize;
    for (unsigned i = 0; i < count; ++i) {
        // at never passes size, so this subtraction cannot wrap.
        if (size - at < 4) return PIM_ERR_BLOCK;              // record header beyond the block
        unsigned id = Le16(data + at), len = Le16(data + at + 2);
        at += 4;
        if (len > size - at) return PIM_ERR_BLOCK;             // record data beyond the block
        const uint8_t* v = data + at;
        // Moving on before the id is examined lets an unknown record be skipped by its own length.
        at += len;
        if (id < 1 || id > 6) continue;                        // records of later versions
        if (len != 2) return PIM_ERR_BLOCK;
        // The cast restores the sign: bytes 9C FF read as 0xFF9C, which becomes -100.
        int value = (int16_t)Le16(v);
        switch (id) {
        case 1: if (value < 10 || value > 1000) return PIM_ERR_BLOCK; p.gamma = value; break;
        case 2: if (value != 0 && value != 1) return PIM_ERR_BLOCK; p.colorSpace = value; break;
        case 3: if (value < -100 || value > 100) return PIM_ERR_BLOCK; p.contrast = value; break;
        case 4: if (value < -100 || value > 100) return PIM_ERR_BLOCK; p.brightness = value; break;
        case 5: if (value < -100 || value > 100) return PIM_ERR_BLOCK; p.saturation = value; break;
        case 6: if (value < 0 || value > 100) return PIM_ERR_BLOCK; p.sharpness = value; break;
        }
    }
    *out = p;
    return PIM_OK;
}

int ReadFileParams(const char* path, PimParams* out) {
    FileGuard f(fopen(path, "rb"));
    if (!f.f) return PIM_ERR_OPEN;
    if (fseek(f.f, 0, SEEK_END) != 0) return PIM_ERR_OPEN;
    long fileSize = ftell(f.f);
    if (fileSize < 8) return PIM_ERR_FORMAT;
    uint8_t head[4];
    if (fseek(f.f, 0, SEEK_SET) != 0 || fread(head, 1, 4, f.f) != 4) return PIM_ERR_OPEN;

    std::vector<uint8_t> block;
    int rc;
    if (head[0] == 0xFF && head[1] == 0xD8) {
        rc = FindJpegBlock(f.f, &block);
    } else {
        TiffReader tiff(f.f, (size_t)fileSize);
        uint32_t ifd0;
        if (!tiff.Header(&ifd0)) return PIM_ERR_FORMAT;
        rc = tiff.FindBlock(ifd0, &block);
    }
    if (rc != PIM_OK) return rc;
    PimParams p;
    if (!block.empty()) {
        rc = ParseBlock(block.data(), block.size(), &p);
        if (rc != PIM_OK) return rc;
    }
    *out = p;
    return PIM_OK;
}

}  // namespace pdpim
