/*
 * Reads, checks and builds a raw-photo container made of a 12-byte header, one directory of typed
 * tag entries and the data blocks they point to. When reading, ParseRawFile pulls bytes through a
 * ByteSource, validates the directory, then checks the fields in an order where later tests rely
 * on earlier ones, and leaves the result in a RawFileInfo that UnpackMosaicRows needs to decode
 * samples. When writing, entries made in tag order go through BuildRawFile, which assigns offsets,
 * then emits the directory and the blocks. Numbers in both directions are little-endian. The only
 * shared state is constant CRC tables built on first use.
 */
#include "k7r_format.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

namespace k7r {

namespace {

// Assembling the value byte by byte gives the same result on any host byte order and allows
// unaligned addresses, which the packed 12-byte directory entries and variable-length names
// produce.
uint16_t Rd16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Rd32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
void Wr16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
void Wr32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back((uint8_t)(x >> (8 * i)));
}
// Overwrites four existing bytes, where Wr32 appends to a vector. EntryData uses it to turn an
// inline value back into file byte order.
void Put32(uint8_t* p, uint32_t x) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(x >> (8 * i));
}

// The constant false lets a check report and leave in one statement, as in return Fail(error,
// "..."). A null error pointer is allowed and drops the text.
bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

// Lookup tables for Crc32: t[s][i] is the CRC contribution of byte i when s more bytes follow it
// in the same eight-byte step.
struct CrcTable {
    uint32_t t[8][256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Each further table pushes one zero byte through the previous one, so t[0] must be
        // complete before this loop starts.
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};
// A function-local static is built once on first use, and C++ makes that initialisation
// thread-safe, so CRCs may be started on several threads at once.
const CrcTable& GetCrcTable() {
    static const CrcTable table;
    return table;
}

// Plain ASCII ranges keep the answer independent of the locale; isalnum could accept other bytes.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

}  // namespace

// Zero doubles as the "unknown type" answer, so a caller must test for it before dividing by the
// size, as ParseRawFile does when it bounds Count.
uint32_t FieldTypeSize(uint16_t type) {
    switch (type) {
    case TYPE_BYTE:
    case TYPE_ASCII:
    case TYPE_UNDEFINED: return 1;
    case TYPE_SHORT: return 2;
    case TYPE_LONG: return 4;
    case TYPE_RATIONAL:
    case TYPE_SRATIONAL: return 8;
    default: return 0;
    }
}

// Takes eight bytes per step through the eight tables, then finishes the last zero to seven bytes
// one at a time. With size 0 it returns crc unchanged, because the two inversions cancel.
uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
    const CrcTable& T = GetCrcTable();
    const uint8_t* p = (const uint8_t*)data;
    // Undoes the final inversion of an earlier call, which is what makes Crc32(B, n, Crc32(A, m))
    // equal to the CRC of A followed by B. For the default 0 it gives the usual all-ones start.
    crc = ~crc;
    while (size >= 8) {
        // The 32-bit running CRC overlaps only the first four bytes of the step. Byte 0 then uses
        // t[7] because seven bytes follow it, and byte 7 uses t[0].
        uint32_t a = crc ^ Rd32(p);
        uint32_t b = Rd32(p + 4);
        crc = T.t[7][a & 0xFF] ^ T.t[6][(a >> 8) & 0xFF] ^ T.t[5][(a >> 16) & 0xFF] ^ T.t[4][a >> 24] ^
              T.t[3][b & 0xFF] ^ T.t[2][(b >> 8) & 0xFF] ^ T.t[1][(b >> 16) & 0xFF] ^ T.t[0][b >> 24];
        p += 8;
        size -= 8;
    }
    while (size--) crc = T.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

// Polynomials modulo the CRC polynomial, in the reflected bit order of the
// CRC (bit 31 is x^0).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    // Shift-and-add multiplication: m walks the terms of a from x^0 upward while b is multiplied
    // by x at each step, and p sums the b values for the terms that are present.
    uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            // The loop ends only here, after the last set bit of a has been used, so a must not be
            // zero. The callers pass powers of x as a, and those never reduce to zero.
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return p;
}

// Repeated squaring fills the table: x^1, x^2, x^4 and so on, each entry being the square of the
// one before.
struct PowerTable {
    uint32_t x2n[32];  // x^(2^n) modulo the polynomial
    PowerTable() {
        uint32_t p = 1u << 30;  // x^1
        x2n[0] = p;
        for (int n = 1; n < 32; ++n) x2n[n] = p = MultiplyModP(p, p);
    }
};

// x^(8 * bytes) modulo the polynomial: what appending `bytes` zero bytes does.
uint32_t ShiftOfBytes(uint64_t bytes) {
    static const PowerTable table;
    uint32_t p = 1u << 31;  // x^0
    // A byte is eight bits, so the lowest bit of bytes stands for x^8, which is x2n[3]. For 5
    // bytes (binary 101) the loop multiplies x2n[3] and x2n[5], giving x^8 * x^32 = x^40.
    unsigned k = 3;
    while (bytes) {
        // Masking the index is exact rather than a cut-off: modulo this polynomial x^(2^32) equals
        // x, so the table repeats after 32 entries.
        if (bytes & 1) p = MultiplyModP(table.x2n[k & 31], p);
        bytes >>= 1;
        ++k;
    }
    return p;
}

}  // namespace

// Advances crcA over sizeB zero bytes, then adds crcB by XOR. The shift must be the first
// argument, since MultiplyModP needs that one to be non-zero. An empty B has CRC 0 and shift x^0,
// so the result is crcA.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t sizeB) {
    return MultiplyModP(ShiftOfBytes(sizeB), crcA) ^ crcB;
}

// ---- PropertyList ----

const std::string* PropertyList::Find(const std::string& name) const {
    // The result points into the list, so a Set that appends or a Remove can leave it dangling.
    for (const auto& it : m_Items)
        if (it.first == name) return &it.second;
    return nullptr;
}

// Replacing keeps the pair at its place in the list, so the encoded order changes only through
// appends and removals. It also keeps names unique, which DecodePropertyBlock demands.
void PropertyList::Set(const std::string& name, const std::string& value) {
    for (auto& it : m_Items)
        if (it.first == name) {
            it.second = value;
            return;
        }
    m_Items.emplace_back(name, value);
}

bool PropertyList::Remove(const std::string& name) {
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i].first == name) {
            m_Items.erase(m_Items.begin() + i);
            return true;
        }
    return false;
}

bool IsValidPropertyName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

// An empty value is valid. Apart from NUL, bytes of any value pass, with no check of the text
// encoding.
bool IsValidPropertyValue(const std::string& value) {
    if (value.size() > kMaxValueLength) return false;
    for (char c : value)
        if (c == 0) return false;
    return true;
}

// Lengths and the count are narrowed to their field widths without a check, so names, values and
// the number of properties must already be within the limits that DecodePropertyBlock enforces.
std::vector<uint8_t> EncodePropertyBlock(const PropertyList& props) {
    std::vector<uint8_t> v;
    v.insert(v.end(), {'K', '7', 'R', 'P'});
    Wr16(v, 1);
    Wr16(v, (uint16_t)props.Size());
    for (const auto& it : props.Items()) {
        v.push_back((uint8_t)it.first.size());
        v.insert(v.end(), it.first.begin(), it.first.end());
        Wr16(v, (uint16_t)it.second.size());
        v.insert(v.end(), it.second.begin(), it.second.end());
    }
    // The checksum covers everything written so far, signature and count included, so it has to be
    // appended last.
    Wr32(v, Crc32(v.data(), v.size()));
    return v;
}

// Clears out first, then adds pairs as they are decoded, so after a failure out may hold the pairs
// before the bad one. The checksum is tested before count and lengths are used, but each length is
// still bounded on its own.
bool DecodePropertyBlock(const uint8_t* data, size_t size, PropertyList& out, std::string* error) {
    out = PropertyList();
    // The smallest block has no properties: 4 signature bytes, 2 version, 2 count and 4 checksum
    // make 12. This test also keeps size - 4 below from wrapping.
    if (size < 12) return Fail(error, "property block too short");
    if (memcmp(data, "K7RP", 4) != 0) return Fail(error, "property block signature");
    if (Rd16(data + 4) != 1) return Fail(error, "property block version");
    if (Crc32(data, size - 4) != Rd32(data + size - 4)) return Fail(error, "property block checksum");
    size_t count = Rd16(data + 6);
    if (count > kMaxProperties) return Fail(error, "too many properties");
    size_t pos = 8, end = size - 4;
    for (size_t i = 0; i < count; ++i) {
        if (pos + 1 > end) return Fail(error, "property block truncated");
        size_t nameLen = data[pos++];
        // The extra 2 reserves room for the value length after the name, so the Rd16 below stays
        // in front of the checksum.
        if (nameLen == 0 || nameLen > kMaxNameLength || pos + nameLen + 2 > end)
            return Fail(error, "bad property name length");
        std::string name((const char*)data + pos, nameLen);
        pos += nameLen;
        size_t valueLen = Rd16(data + pos);
        pos += 2;
        if (valueLen > kMaxValueLength) return Fail(error, "property value too long");
        if (pos + valueLen > end) return Fail(error, "property block truncated");
        std::string value((const char*)data + pos, valueLen);
        pos += valueLen;
        if (!IsValidPropertyName(name) || !IsValidPropertyValue(value))
            return Fail(error, "bad property name or value");
        // Set would silently replace the earlier value, so duplicates have to be caught before it
        // is called.
        if (out.Find(name)) return Fail(error, "duplicate property name");
        out.Set(name, value);
    }
    if (pos != end) return Fail(error, "property block has trailing bytes");
    return true;
}

// ---- White-balance table ----

std::vector<uint8_t> EncodeWhiteBalanceTable(const std::vector<WhiteBalanceEntry>& table) {
    std::vector<uint8_t> v;
    Wr16(v, (uint16_t)table.size());
    for (const auto& e : table) {
        v.push_back((uint8_t)e.Name.size());
        v.insert(v.end(), e.Name.begin(), e.Name.end());
        // Multipliers are stored in millionths: 1.5 becomes 1500000, and DecodeWhiteBalanceTable
        // divides by the same factor.
        for (int c = 0; c < 3; ++c) Wr32(v, (uint32_t)lround(e.Multipliers[c] * 1000000.0));
    }
    return v;
}

// The table carries no checksum, so the checks on count, lengths, characters, ranges and the exact
// end are its only validation. On failure out may hold the entries decoded so far.
bool DecodeWhiteBalanceTable(const uint8_t* data, size_t size, std::vector<WhiteBalanceEntry>& out,
                             std::string* error) {
    out.clear();
    if (size < 2) return Fail(error, "white-balance table too short");
    size_t count = Rd16(data);
    if (count == 0 || count > kMaxWhiteBalanceEntries) return Fail(error, "white-balance table count");
    size_t pos = 2;
    for (size_t i = 0; i < count; ++i) {
        if (pos + 1 > size) return Fail(error, "white-balance table truncated");
        size_t n = data[pos++];
        // The 12 covers the three 32-bit multipliers, so the reads after this test need no bounds
        // checks of their own.
        if (n == 0 || n > kMaxNameLength || pos + n + 12 > size) return Fail(error, "white-balance entry");
        WhiteBalanceEntry e;
        e.Name.assign((const char*)data + pos, n);
        pos += n;
        for (char c : e.Name)
            if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7E) return Fail(error, "white-balance name");
        for (int c = 0; c < 3; ++c) {
            uint32_t m = Rd32(data + pos);
            pos += 4;
            // The limits are in millionths, so accepted multipliers run from 0.05 to 20.
            if (m < 50000 || m > 20000000) return Fail(error, "white-balance multiplier out of range");
            e.Multipliers[c] = m / 1000000.0;
        }
        for (const auto& o : out)
            if (o.Name == e.Name) return Fail(error, "duplicate white-balance name");
        out.push_back(e);
    }
    if (pos != size) return Fail(error, "white-balance table has trailing bytes");
    return true;
}

// ---- Sources ----

bool MemorySource::Read(uint64_t offset, void* dst, size_t size) {
    // Testing offset first keeps the subtraction from going below zero, and subtracting avoids
    // offset + size, which could wrap for large values.
    if (offset > m_Size || size > m_Size - offset) return false;
    if (size) memcpy(dst, m_Data + offset, size);
    return true;
}

#ifdef _WIN32
// The size is taken once here and bounds each later Read. If the handle or the size query fails,
// m_Valid stays false and Read refuses every request.
FileSource::FileSource(void* handle) : m_Handle(handle), m_Size(0), m_Valid(false) {
    LARGE_INTEGER sz;
    if (handle != INVALID_HANDLE_VALUE && GetFileSizeEx((HANDLE)handle, &sz)) {
        m_Size = (uint64_t)sz.QuadPart;
        m_Valid = true;
    }
}

bool FileSource::Read(uint64_t offset, void* dst, size_t size) {
    if (!m_Valid || offset > m_Size || size > m_Size - offset) return false;
    uint8_t* p = (uint8_t*)dst;
    while (size > 0) {
        // ReadFile takes a 32-bit length, so large requests are split into pieces of at most 16
        // MiB (1 << 24).
        DWORD chunk = (DWORD)std::min<size_t>(size, 1u << 24);
        // Passing the offset in OVERLAPPED makes each read independent of the handle's current
        // position, as ByteSource requires for parallel reads.
        OVERLAPPED ov = {};
        ov.Offset = (DWORD)offset;
        ov.OffsetHigh = (DWORD)(offset >> 32);
        DWORD got = 0;
        // A short read counts as failure, though dst may already be partly overwritten by then.
        if (!ReadFile((HANDLE)m_Handle, p, chunk, &got, &ov) || got != chunk) return false;
        p += chunk;
        offset += chunk;
        size -= chunk;
    }
    return true;
}
#endif

// ---- Parsing ----

uint32_t RawFileInfo::MosaicRowBytes() const {
    // Packed rows round up to whole bytes: 10 samples of 14 bits are 140 bits, and (140 + 7) / 8
    // gives 18 bytes.
    if (Storage == STORAGE_UNPACKED16) return Width * 2;
    return (uint32_t)(((uint64_t)Width * BitsPerSample + 7) / 8);
}

const WhiteBalanceEntry* RawFileInfo::FindWhiteBalance(const std::string& name) const {
    for (const auto& e : WhiteBalance)
        if (e.Name == name) return &e;
    return nullptr;
}

namespace {

// Reads the data of an entry (inline or not); sizes are bounded by the caller.
bool EntryData(ByteSource& src, const IfdEntry& e, std::vector<uint8_t>& out) {
    uint32_t n = e.DataSize();
    out.resize(n);
    // Value was decoded as a little-endian number, so writing it back with Put32 restores the
    // bytes as they stood in the file. At most four are then copied.
    if (e.IsInline()) {
        uint8_t v[4];
        Put32(v, e.Value);
        memcpy(out.data(), v, n);
        return true;
    }
    return src.Read(e.Value, out.data(), n);
}

const IfdEntry* FindEntry(const std::vector<IfdEntry>& v, uint16_t tag) {
    for (const auto& e : v)
        if (e.Tag == tag) return &e;
    return nullptr;
}

// Accepts a 16-bit or 32-bit field holding exactly one value. A null e, meaning the tag was not
// found, gives false, and out is left alone on failure.
bool ScalarOf(ByteSource& src, const IfdEntry* e, uint32_t& out) {
    if (!e || e->Count != 1) return false;
    std::vector<uint8_t> d;
    if (e->Type == TYPE_SHORT) {
        if (!EntryData(src, *e, d)) return false;
        out = Rd16(d.data());
        return true;
    }
    if (e->Type == TYPE_LONG) {
        // One LONG fills the four value bytes exactly, so it is always inline and needs no read.
        out = e->Value;
        return true;
    }
    return false;
}

// Expands a row-major 3x3 matrix along its first row.
double Det3(const double* m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

// Resets info at the start and fills it as checks pass, so info is usable only when this returns
// true. Mosaic and JPEG checksums are recorded here but not compared with the data.
bool ParseRawFile(ByteSource& src, RawFileInfo& info, std::string* error) {
    info = RawFileInfo();
    info.FileSize = src.Size();
    if (info.FileSize == 0) return Fail(error, "empty file");
    // Directory offsets are 32 bits wide, so the limit keeps every position in the file
    // addressable. BuildRawFile applies the same one.
    if (info.FileSize > 0xFFFFFFF0ull) return Fail(error, "file too large");
    uint8_t hdr[kHeaderSize];
    if (!src.Read(0, hdr, sizeof hdr)) return Fail(error, "file too short for a header");
    if (memcmp(hdr, "PLXb", 4) != 0) return Fail(error, "not a K7R file (signature)");
    if (hdr[4] != 'I' || hdr[5] != 'I' || Rd16(hdr + 6) != kVersion) return Fail(error, "unknown K7R version");
    uint32_t ifd = Rd32(hdr + 8);
    if (ifd < kHeaderSize) return Fail(error, "IFD offset inside the header");
    uint8_t cnt[2];
    if (!src.Read(ifd, cnt, 2)) return Fail(error, "IFD offset outside the file");
    uint32_t n = Rd16(cnt);
    if (n == 0 || n > kMaxEntries) return Fail(error, "bad IFD entry count");
    // Each entry takes 12 bytes, and the last 4 are the offset of a next directory, which must be
    // zero. With at most 64 entries this is no more than 772 bytes.
    std::vector<uint8_t> raw(n * 12 + 4);
    if (!src.Read((uint64_t)ifd + 2, raw.data(), raw.size())) return Fail(error, "IFD truncated");
    if (Rd32(raw.data() + n * 12) != 0) return Fail(error, "unexpected second IFD");
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = raw.data() + i * 12;
        IfdEntry e{Rd16(p), Rd16(p + 2), Rd32(p + 4), Rd32(p + 8)};
        uint32_t ts = FieldTypeSize(e.Type);
        if (ts == 0) return Fail(error, "unknown field type");
        // Keeps Count times the type size below 2^31, so the 32-bit product in DataSize cannot
        // wrap. It has to come before IsInline and DataSize are used; for 8-byte types the highest
        // count is 268435455.
        if (e.Count == 0 || e.Count > 0x7FFFFFFFu / ts) return Fail(error, "bad field count");
        // Strictly rising tags also rule out duplicates, so FindEntry has at most one match for a
        // tag.
        if (!info.Entries.empty() && e.Tag <= info.Entries.back().Tag) return Fail(error, "tags out of order");
        if (!e.IsInline()) {
            uint64_t end = (uint64_t)e.Value + e.DataSize();
            if (e.Value < kHeaderSize || end > info.FileSize) return Fail(error, "field data outside the file");
        }
        info.Entries.push_back(e);
    }
    const auto& E = info.Entries;
    uint32_t v;
    if (!ScalarOf(src, FindEntry(E, TAG_SENSOR_WIDTH), v)) return Fail(error, "missing sensor width");
    info.Width = v;
    if (!ScalarOf(src, FindEntry(E, TAG_SENSOR_HEIGHT), v)) return Fail(error, "missing sensor height");
    info.Height = v;
    // Both sides must be even because the colour pattern repeats in 2x2 cells. The pixel cap
    // applies on top of the side limit: 32768 x 3662 is 119996416 and passes, while 32768 x 3664
    // is 120061952 and fails.
    if (info.Width < 8 || info.Height < 8 || info.Width > kMaxDimension || info.Height > kMaxDimension ||
        (info.Width & 1) || (info.Height & 1) || (uint64_t)info.Width * info.Height > kMaxPixels)
        return Fail(error, "bad sensor size");
    if (!ScalarOf(src, FindEntry(E, TAG_BITS_PER_SAMPLE), v) || v < 12 || v > 14)
        return Fail(error, "bad bits per sample");
    info.BitsPerSample = v;
    if (!ScalarOf(src, FindEntry(E, TAG_MOSAIC_STORAGE), v) || (v != STORAGE_UNPACKED16 && v != STORAGE_PACKED))
        return Fail(error, "bad mosaic storage");
    info.Storage = (uint16_t)v;

    std::vector<uint8_t> d;
    const IfdEntry* e = FindEntry(E, TAG_CFA_PATTERN);
    if (!e || e->Type != TYPE_BYTE || e->Count != 4 || !EntryData(src, *e, d)) return Fail(error, "missing CFA pattern");
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        if (d[i] > 2) return Fail(error, "bad CFA colour");
        info.Cfa[i] = d[i];
        counts[d[i]]++;
    }
    // One red, one blue and two greens on a diagonal of the cell (RGGB, BGGR,
    // GRBG, GBRG); greens side by side or one above the other would be
    // demosaiced into a wrong picture.
    const bool greensOnDiagonal = (info.Cfa[0] == CFA_GREEN && info.Cfa[3] == CFA_GREEN) ||
                                  (info.Cfa[1] == CFA_GREEN && info.Cfa[2] == CFA_GREEN);
    if (counts[0] != 1 || counts[1] != 2 || counts[2] != 1 || !greensOnDiagonal)
        return Fail(error, "CFA pattern is not a Bayer pattern");

    // The limit is the largest sample the bit depth can hold, 16383 for 14 bits, so BitsPerSample
    // must be set before this.
    if (!ScalarOf(src, FindEntry(E, TAG_WHITE_LEVEL), v) || v > ((1u << info.BitsPerSample) - 1))
        return Fail(error, "bad white level");
    info.White = (uint16_t)v;
    e = FindEntry(E, TAG_BLACK_LEVEL);
    if (!e || e->Type != TYPE_SHORT || e->Count != 4 || !EntryData(src, *e, d)) return Fail(error, "missing black level");
    for (int i = 0; i < 4; ++i) {
        info.Black[i] = Rd16(d.data() + 2 * i);
        // The signed difference also rejects a black level above white, where unsigned arithmetic
        // would wrap to a large number.
        if ((int)info.White - (int)info.Black[i] < 256) return Fail(error, "black level too close to white");
    }

    e = FindEntry(E, TAG_MOSAIC);
    // Inline data is refused because Value is used as a file offset below.
    if (!e || e->Type != TYPE_UNDEFINED || e->IsInline()) return Fail(error, "missing mosaic");
    info.MosaicOffset = e->Value;
    info.MosaicSize = e->Count;
    // The stored size must match exactly, with no spare bytes. Width, bit depth and storage mode
    // must already be set, since MosaicRowBytes uses all three.
    if ((uint64_t)info.MosaicRowBytes() * info.Height != info.MosaicSize) return Fail(error, "mosaic size mismatch");
    if ((e = FindEntry(E, TAG_MOSAIC_CRC))) {
        if (e->Type != TYPE_LONG || e->Count != 1) return Fail(error, "bad mosaic checksum field");
        info.HasMosaicCrc = true;
        info.MosaicCrc = e->Value;
    }

    e = FindEntry(E, TAG_CAMERA_TO_XYZ);
    if (!e || e->Type != TYPE_SRATIONAL || e->Count != 9 || !EntryData(src, *e, d)) return Fail(error, "missing colour matrix");
    for (int i = 0; i < 9; ++i) {
        int32_t num = (int32_t)Rd32(d.data() + 8 * i), den = (int32_t)Rd32(d.data() + 8 * i + 4);
        if (den <= 0) return Fail(error, "bad colour matrix denominator");
        info.CameraToXyz[i] = (double)num / den;
        if (fabs(info.CameraToXyz[i]) > 16) return Fail(error, "colour matrix out of range");
    }
    // A determinant this close to zero means the matrix has no usable inverse.
    if (fabs(Det3(info.CameraToXyz)) < 1e-4) return Fail(error, "colour matrix is singular");

    // This field is optional; without it the exposure keeps its default of 0 stops.
    if ((e = FindEntry(E, TAG_BASELINE_EXPOSURE))) {
        if (e->Type != TYPE_SRATIONAL || e->Count != 1 || !EntryData(src, *e, d)) return Fail(error, "bad baseline exposure");
        int32_t num = (int32_t)Rd32(d.data()), den = (int32_t)Rd32(d.data() + 4);
        if (den <= 0) return Fail(error, "bad baseline exposure");
        info.BaselineExposure = (double)num / den;
        if (fabs(info.BaselineExposure) > 8) return Fail(error, "baseline exposure out of range");
    }

    e = FindEntry(E, TAG_WHITE_BALANCE_TABLE);
    // The cap bounds the allocation in EntryData before anything is read. A full table of 32
    // entries with 31-character names takes 2 + 32 * 44 = 1410 bytes, well under it.
    if (!e || e->Type != TYPE_UNDEFINED || e->Count > 4096 || !EntryData(src, *e, d))
        return Fail(error, "missing white-balance table");
    if (!DecodeWhiteBalanceTable(d.data(), d.size(), info.WhiteBalance, error)) return false;

    if ((e = FindEntry(E, TAG_PREVIEW_JPEG))) {
        if (e->Type != TYPE_UNDEFINED || e->IsInline()) return Fail(error, "bad preview JPEG field");
        info.HasJpeg = true;
        info.JpegOffset = e->Value;
        info.JpegSize = e->Count;
        uint8_t soi[2];
        // An out-of-line field has at least five bytes and was range-checked above, so these two
        // bytes belong to the JPEG data.
        if (!src.Read(info.JpegOffset, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
            return Fail(error, "preview JPEG does not start with SOI");
    }
    if ((e = FindEntry(E, TAG_PREVIEW_JPEG_CRC))) {
        if (e->Type != TYPE_LONG || e->Count != 1) return Fail(error, "bad JPEG checksum field");
        info.HasJpegCrc = true;
        info.JpegCrc = e->Value;
    }

    e = FindEntry(E, TAG_PROPERTY_BLOCK);
    // Bounds the allocation as well: 512 properties of the greatest length need 12 + 512 * 289 =
    // 147980 bytes, which fits.
    if (!e || e->Type != TYPE_UNDEFINED || e->IsInline() || e->Count > 262144)
        return Fail(error, "missing property block");
    info.PropertyOffset = e->Value;
    info.PropertySize = e->Count;
    if (!EntryData(src, *e, d)) return Fail(error, "property block outside the file");
    if (!DecodePropertyBlock(d.data(), d.size(), info.Properties, error)) return false;
    return true;
}

// Every row is decoded from its own start, so bands of rows can be unpacked separately if stored
// points at the first row of the band. dstStride counts samples, not bytes, and must be at least
// Width.
void UnpackMosaicRows(const RawFileInfo& info, const uint8_t* stored, uint32_t rows, uint16_t* dst,
                      size_t dstStride) {
    const uint32_t w = info.Width;
    const uint32_t rowBytes = info.MosaicRowBytes();
    const uint32_t bits = info.BitsPerSample;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* s = stored + (size_t)r * rowBytes;
        uint16_t* o = dst + (size_t)r * dstStride;
        if (info.Storage == STORAGE_UNPACKED16) {
            for (uint32_t x = 0; x < w; ++x) o[x] = (uint16_t)(s[2 * x] | (s[2 * x + 1] << 8));
            continue;
        }
        if (bits == 12) {
            uint32_t x = 0;
            // Two 12-bit samples share three bytes: AB CD EF (hex) becomes ABC and DEF.
            for (; x + 1 < w; x += 2, s += 3) {
                o[x] = (uint16_t)((s[0] << 4) | (s[1] >> 4));
                o[x + 1] = (uint16_t)(((s[1] & 15) << 8) | s[2]);
            }
            if (x < w) o[x] = (uint16_t)((s[0] << 4) | (s[1] >> 4));
            continue;
        }
        // General path for the other depths: bytes enter acc at the low end and samples leave from
        // the top of the have unread bits. At 14 bits the first sample loads 16 bits and leaves 2,
        // so the second needs two more bytes and leaves 4.
        uint64_t acc = 0;
        uint32_t have = 0;
        const uint32_t mask = (1u << bits) - 1;
        const uint8_t* end = stored + (size_t)(r + 1) * rowBytes;
        for (uint32_t x = 0; x < w; ++x) {
            while (have < bits) {
                acc = (acc << 8) | (s < end ? *s : 0);
                ++s;
                have += 8;
            }
            // Bits already consumed stay in acc above the unread ones, and the mask removes them.
            o[x] = (uint16_t)((acc >> (have - bits)) & mask);
            have -= bits;
        }
    }
}

// Inverse of UnpackMosaicRows for tightly packed rows; samples must hold width * height values. In
// packed mode, bits above the sample depth are dropped.
std::vector<uint8_t> PackMosaic(const uint16_t* samples, uint32_t width, uint32_t height, uint32_t bits,
                                uint16_t storage) {
    std::vector<uint8_t> out;
    if (storage == STORAGE_UNPACKED16) {
        out.resize((size_t)width * height * 2);
        for (size_t i = 0; i < (size_t)width * height; ++i) {
            out[2 * i] = (uint8_t)samples[i];
            out[2 * i + 1] = (uint8_t)(samples[i] >> 8);
        }
        return out;
    }
    size_t rowBytes = ((size_t)width * bits + 7) / 8;
    out.assign(rowBytes * height, 0);
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* d = out.data() + y * rowBytes;
        uint64_t acc = 0;
        uint32_t have = 0;
        const uint16_t* s = samples + (size_t)y * width;
        for (uint32_t x = 0; x < width; ++x) {
            acc = (acc << bits) | (s[x] & mask);
            have += bits;
            // Emits whole bytes from the top of the pending bits. After one 14-bit sample this
            // writes 8 bits and carries 6 into the next.
            while (have >= 8) {
                *d++ = (uint8_t)(acc >> (have - 8));
                have -= 8;
            }
        }
        // Pads the last byte of a row with zero bits at its low end, so the next row starts on a
        // byte boundary.
        if (have) *d++ = (uint8_t)(acc << (8 - have));
    }
    return out;
}

// ---- Writing ----

uint64_t LayoutEntries(const std::vector<uint16_t>& tags, const std::vector<uint32_t>& dataSizes,
                       std::vector<uint32_t>& offsets) {
    offsets.assign(tags.size(), 0);
    // Data starts after the header, the 2-byte count, 12 bytes per entry and the 4-byte zero that
    // ends the directory, the same length BuildHeaderAndIfd produces. With 15 entries that is 198,
    // so the first block goes to 208.
    uint64_t pos = kHeaderSize + 2 + 12 * (uint64_t)tags.size() + 4;
    for (size_t i = 0; i < tags.size(); ++i) {
        // Data of up to four bytes lives in the entry itself, so it takes no room here and its
        // offset stays 0.
        if (dataSizes[i] <= 4) continue;
        pos = (pos + 15) & ~(uint64_t)15;
        // The cast can lose high bits, so a caller must check the returned size before using the
        // offsets, as BuildRawFile does.
        offsets[i] = (uint32_t)pos;
        pos += dataSizes[i];
    }
    return pos;
}

// Writes each Value as given, so offsets and inline values must already be filled in.
std::vector<uint8_t> BuildHeaderAndIfd(const std::vector<IfdEntry>& entries) {
    std::vector<uint8_t> v;
    v.insert(v.end(), {'P', 'L', 'X', 'b', 'I', 'I'});
    Wr16(v, kVersion);
    Wr32(v, kHeaderSize);
    Wr16(v, (uint16_t)entries.size());
    for (const auto& e : entries) {
        Wr16(v, e.Tag);
        Wr16(v, e.Type);
        Wr32(v, e.Count);
        Wr32(v, e.Value);
    }
    // Marks the end of the directory; ParseRawFile rejects any other value here.
    Wr32(v, 0);
    return v;
}

// Works in two passes, because a directory entry needs its data offset and the offsets depend on
// the sizes of all entries before it. Field contents are not checked here, and out is untouched on
// failure.
bool BuildRawFile(const std::vector<OutputEntry>& entries, std::vector<uint8_t>& out, std::string* error) {
    std::vector<uint16_t> tags;
    std::vector<uint32_t> sizes, offsets;
    for (size_t i = 0; i < entries.size(); ++i) {
        const OutputEntry& e = entries[i];
        if (i && e.Tag <= entries[i - 1].Tag) return Fail(error, "entries not sorted");
        if (FieldTypeSize(e.Type) == 0 || e.Data.size() != (size_t)e.Count * FieldTypeSize(e.Type))
            return Fail(error, "entry data size");
        tags.push_back(e.Tag);
        sizes.push_back((uint32_t)e.Data.size());
    }
    uint64_t total = LayoutEntries(tags, sizes, offsets);
    if (total > 0xFFFFFFF0ull) return Fail(error, "file too large");
    std::vector<IfdEntry> ifd;
    for (size_t i = 0; i < entries.size(); ++i) {
        IfdEntry e{entries[i].Tag, entries[i].Type, entries[i].Count, offsets[i]};
        if (sizes[i] <= 4) {
            // Short data sits in the first bytes with zeros after it, so a SHORT of 0x1234 is
            // stored as 34 12 00 00.
            uint8_t b[4] = {0, 0, 0, 0};
            memcpy(b, entries[i].Data.data(), sizes[i]);
            e.Value = Rd32(b);
        }
        ifd.push_back(e);
    }
    out = BuildHeaderAndIfd(ifd);
    // The zero fill also supplies the padding between aligned blocks.
    out.resize((size_t)total, 0);
    for (size_t i = 0; i < entries.size(); ++i)
        if (sizes[i] > 4) memcpy(out.data() + offsets[i], entries[i].Data.data(), sizes[i]);
    return true;
}

OutputEntry MakeLong(uint16_t tag, uint32_t v) {
    OutputEntry e{tag, TYPE_LONG, 1, {}};
    Wr32(e.Data, v);
    return e;
}

OutputEntry MakeShorts(uint16_t tag, const std::vector<uint16_t>& v) {
    OutputEntry e{tag, TYPE_SHORT, (uint32_t)v.size(), {}};
    for (uint16_t x : v) Wr16(e.Data, x);
    return e;
}

// Count is set to the number of bytes, so type must be one whose values are one byte long;
// BuildRawFile rejects non-empty data of a wider type.
OutputEntry MakeBytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& v) {
    return OutputEntry{tag, type, (uint32_t)v.size(), v};
}

// Rounds each value to the nearest multiple of 1 / denominator: 0.5 with denominator 10000 is
// stored as 5000 / 10000. The denominator must be positive for ParseRawFile to accept the field,
// and x * denominator must fit in 32 signed bits.
OutputEntry MakeSRationals(uint16_t tag, const std::vector<double>& v, int32_t denominator) {
    OutputEntry e{tag, TYPE_SRATIONAL, (uint32_t)v.size(), {}};
    for (double x : v) {
        Wr32(e.Data, (uint32_t)(int32_t)lround(x * denominator));
        Wr32(e.Data, (uint32_t)denominator);
    }
    return e;
}

}  // namespace k7r
