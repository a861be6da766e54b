// K7R file format: reading, validating and writing the container.
//
// Shared by the SDK (reading, rewriting the property block) and the k7rwrite
// tool (writing whole files). The layout is described in docs/k7r-format.md.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <string>
#include <utility>
#include <vector>

namespace k7r {

// ---- Constants of the container ----

constexpr uint16_t kVersion = 42;
constexpr uint32_t kHeaderSize = 12;        // "PLXb", "II", version, IFD offset
constexpr uint32_t kMaxEntries = 64;
constexpr uint32_t kMaxDimension = 32768;
constexpr uint64_t kMaxPixels = 120000000;  // keeps a develop inside a 32-bit process
constexpr size_t kMaxNameLength = 31;
constexpr size_t kMaxValueLength = 255;
constexpr size_t kMaxProperties = 512;
constexpr size_t kMaxWhiteBalanceEntries = 32;

enum Tag : uint16_t {
    TAG_SENSOR_WIDTH = 0x0100,
    TAG_SENSOR_HEIGHT = 0x0101,
    TAG_BITS_PER_SAMPLE = 0x0102,
    TAG_MOSAIC_STORAGE = 0x0103,
    TAG_CFA_PATTERN = 0x0110,
    TAG_BLACK_LEVEL = 0x0111,
    TAG_WHITE_LEVEL = 0x0112,
    TAG_MOSAIC = 0x0120,
    TAG_MOSAIC_CRC = 0x0121,
    TAG_CAMERA_TO_XYZ = 0x0130,
    TAG_BASELINE_EXPOSURE = 0x0131,
    TAG_WHITE_BALANCE_TABLE = 0x0132,
    TAG_PREVIEW_JPEG = 0x0140,
    TAG_PREVIEW_JPEG_CRC = 0x0141,
    TAG_PROPERTY_BLOCK = 0x0150,
};

enum FieldType : uint16_t {
    TYPE_BYTE = 1,
    TYPE_ASCII = 2,
    TYPE_SHORT = 3,
    TYPE_LONG = 4,
    TYPE_RATIONAL = 5,
    TYPE_UNDEFINED = 7,
    TYPE_SRATIONAL = 10,
};

enum MosaicStorage : uint16_t {
    STORAGE_UNPACKED16 = 1,  // one little-endian 16-bit word per sample
    STORAGE_PACKED = 2,      // samples packed most significant bit first, rows start on a byte
};

enum CfaColor : uint8_t { CFA_RED = 0, CFA_GREEN = 1, CFA_BLUE = 2 };

// Size in bytes of one value of a field type, 0 for an unknown type.
uint32_t FieldTypeSize(uint16_t type);

// CRC-32 (IEEE, reflected, as in zlib and PNG), slicing by eight; `crc` is
// the value of the bytes before these, so a block may be fed in parts.
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);
// The CRC-32 of A followed by B from the CRC-32 of A, that of B and B's
// length, so that parts of a block can be summed on different threads.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t sizeB);

// ---- Named properties ----

// Ordered list of name/value pairs as stored in the property block.
class PropertyList {
public:
    const std::string* Find(const std::string& name) const;
    // Replaces or appends; no validation here (see IsValidPropertyName/Value).
    void Set(const std::string& name, const std::string& value);
    bool Remove(const std::string& name);
    size_t Size() const { return m_Items.size(); }
    const std::vector<std::pair<std::string, std::string>>& Items() const { return m_Items; }
    bool operator==(const PropertyList& o) const { return m_Items == o.m_Items; }
    bool operator!=(const PropertyList& o) const { return !(*this == o); }

private:
    std::vector<std::pair<std::string, std::string>> m_Items;
};

bool IsValidPropertyName(const std::string& name);
bool IsValidPropertyValue(const std::string& value);

// Property block: "K7RP", u16 version 1, u16 count, entries, u32 CRC-32.
std::vector<uint8_t> EncodePropertyBlock(const PropertyList& props);
bool DecodePropertyBlock(const uint8_t* data, size_t size, PropertyList& out, std::string* error);

// ---- White-balance table ----

struct WhiteBalanceEntry {
    std::string Name;
    double Multipliers[3];  // R, G, B applied to the black-subtracted samples
};

std::vector<uint8_t> EncodeWhiteBalanceTable(const std::vector<WhiteBalanceEntry>& table);
bool DecodeWhiteBalanceTable(const uint8_t* data, size_t size, std::vector<WhiteBalanceEntry>& out,
                             std::string* error);

// ---- Byte sources ----

class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `offset`; false when that is not possible.
    // May be called from several threads at once (LoadMosaic reads its bands
    // in parallel): a source keeps no position of its own.
    virtual bool Read(uint64_t offset, void* dst, size_t size) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size) : m_Data((const uint8_t*)data), m_Size(size) {}
    uint64_t Size() const override { return m_Size; }
    bool Read(uint64_t offset, void* dst, size_t size) override;

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

#ifdef _WIN32
// Reads through a Win32 file handle (not owned).
class FileSource : public ByteSource {
public:
    explicit FileSource(void* handle);
    uint64_t Size() const override { return m_Size; }
    bool Read(uint64_t offset, void* dst, size_t size) override;
    bool IsValid() const { return m_Valid; }

private:
    void* m_Handle;
    uint64_t m_Size;
    bool m_Valid;
};
#endif

// ---- The parsed file ----

struct IfdEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    uint32_t Value;  // inline value bytes (little-endian) or data offset
    uint32_t DataSize() const { return Count * FieldTypeSize(Type); }
    bool IsInline() const { return DataSize() <= 4; }
};

struct RawFileInfo {
    uint64_t FileSize = 0;
    uint32_t Width = 0, Height = 0;
    uint32_t BitsPerSample = 0;
    uint16_t Storage = 0;
    uint8_t Cfa[4] = {0, 1, 1, 2};     // colour at (x & 1) + 2 * (y & 1)
    uint16_t Black[4] = {0, 0, 0, 0};  // per CFA position
    uint16_t White = 0;
    uint32_t MosaicOffset = 0, MosaicSize = 0;
    bool HasMosaicCrc = false;
    uint32_t MosaicCrc = 0;
    double CameraToXyz[9] = {0};  // white-balanced camera RGB -> XYZ (D65)
    double BaselineExposure = 0;  // stops
    std::vector<WhiteBalanceEntry> WhiteBalance;
    bool HasJpeg = false;
    uint32_t JpegOffset = 0, JpegSize = 0;
    bool HasJpegCrc = false;
    uint32_t JpegCrc = 0;
    uint32_t PropertyOffset = 0, PropertySize = 0;
    PropertyList Properties;
    std::vector<IfdEntry> Entries;  // every entry as read, in tag order

    uint32_t MosaicRowBytes() const;
    const WhiteBalanceEntry* FindWhiteBalance(const std::string& name) const;
};

// Parses and validates everything except the mosaic and JPEG bytes (their
// ranges are checked). On failure `error` says why.
bool ParseRawFile(ByteSource& src, RawFileInfo& info, std::string* error);

// Unpacks `rows` rows of the mosaic starting at row `firstRow` from the stored
// bytes `stored` (which begin at that row) into 16-bit samples, `dstStride`
// samples apart. Samples above the white level are kept; the caller clamps.
void UnpackMosaicRows(const RawFileInfo& info, const uint8_t* stored, uint32_t rows, uint16_t* dst,
                      size_t dstStride);
// Packs 16-bit samples (row-major, width per row) into stored bytes.
std::vector<uint8_t> PackMosaic(const uint16_t* samples, uint32_t width, uint32_t height,
                                uint32_t bits, uint16_t storage);

// ---- Writing ----

// One entry with its data; inline entries keep their data in `Data` too
// (at most four bytes).
struct OutputEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    std::vector<uint8_t> Data;  // exactly Count * FieldTypeSize(Type) bytes
};

// Offsets of every out-of-line data block for a list of entries (sorted by
// tag), in the order the writer lays them out: header, IFD, then each block
// in tag order, each starting on a 16-byte boundary. Returns the file size.
uint64_t LayoutEntries(const std::vector<uint16_t>& tags, const std::vector<uint32_t>& dataSizes,
                       std::vector<uint32_t>& offsets);

// Serialises a complete file. Entries must be sorted by tag and unique.
bool BuildRawFile(const std::vector<OutputEntry>& entries, std::vector<uint8_t>& out,
                  std::string* error);

// Header and IFD bytes for entries placed at `offsets` (from LayoutEntries).
std::vector<uint8_t> BuildHeaderAndIfd(const std::vector<IfdEntry>& entries);

// Little helpers for building entries.
OutputEntry MakeLong(uint16_t tag, uint32_t v);
OutputEntry MakeShorts(uint16_t tag, const std::vector<uint16_t>& v);
OutputEntry MakeBytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& v);
OutputEntry MakeSRationals(uint16_t tag, const std::vector<double>& v, int32_t denominator);

}  // namespace k7r
