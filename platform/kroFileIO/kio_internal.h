// Internal pieces of kroFileIO shared by its source files.
#pragma once
#include "kroFileIO.h"
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

namespace kio {

// ---- information items ----
struct Item {
    int32_t id;
    std::vector<uint8_t> data;   // exactly the bytes handed to callbacks
};
typedef std::vector<Item> ItemList;

// Appends an item in the property form: payload, two zero bytes, type code.
void AddTyped(ItemList& items, int32_t id, const void* payload, size_t size, int32_t type);
// Four bare bytes.
void AddBare(ItemList& items, int32_t id, uint32_t value);
// The ICC form: the profile directly followed by the type code 5.
void AddIcc(ItemList& items, const void* profile, size_t size);
int32_t EmitItems(const ItemList& items, InfoCallback cb, void* user);

// A property value split into its parts.
struct PropValue {
    int32_t type = -1;
    std::vector<uint8_t> payload;   // without the two pad bytes and the type code
};
// Reads the property form (accepts payload + type and payload + 2 zero bytes + type).
bool SplitProperty(const uint8_t* data, size_t size, PropValue& out);

// ---- property access for writers ----
class PropertySource {
public:
    PropertySource(KroIOGetPropertyFn fn, void* user) : fn_(fn), user_(user) {}
    // The raw value of a property; false when missing.
    bool Get(int32_t id, std::vector<uint8_t>& out) const;
    bool Has() const { return fn_ != nullptr; }
private:
    KroIOGetPropertyFn fn_;
    void* user_;
};

// ---- random access over bytes (for the TIFF structure walker) ----
class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at off; false when any byte lies outside.
    virtual bool Read(uint64_t off, void* dst, uint32_t n) = 0;
};
class MemSource : public ByteSource {
public:
    MemSource(const void* p, uint64_t n) : p_((const uint8_t*)p), n_(n) {}
    uint64_t Size() const override { return n_; }
    bool Read(uint64_t off, void* dst, uint32_t n) override;
private:
    const uint8_t* p_;
    uint64_t n_;
};
class StreamSource : public ByteSource {
public:
    explicit StreamSource(IoStream* s);
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t off, void* dst, uint32_t n) override;
private:
    IoStream* s_;
    uint64_t size_;
};

// ---- stream helpers ----
bool StreamSeek(IoStream* s, int64_t pos);
int64_t StreamSize(IoStream* s);
// Reads up to n bytes (looping over short reads); returns the bytes read.
int64_t StreamReadAll(IoStream* s, void* dst, int64_t n);
bool StreamWriteAll(IoStream* s, const void* src, int64_t n);

// ---- Exif / TIFF structures ----
// Walks a TIFF structure (Exif data, or a whole TIFF file) into items.
// tiffFile: the first IFD describes the image (no thumbnail IFD is read).
// Returns the number of items added, or -1 when there is no TIFF header.
int32_t ParseTiffStructure(ByteSource& src, ItemList& items, bool tiffFile);

// Builds Exif data (from the TIFF header on) from the properties.
// thumbJpeg may be empty. Returns false when nothing fits.
bool BuildExif(const PropertySource& props, int32_t width, int32_t height,
               const std::vector<uint8_t>& thumbJpeg, size_t maxSize, std::vector<uint8_t>& out);

// Text helpers: Exif ASCII (UTF-8 tolerated) <-> UTF-16.
std::wstring AsciiToWide(const uint8_t* p, size_t n);
std::string WideToUtf8(const wchar_t* p, size_t n);

// ---- pixels ----
class PixelBuf {
public:
    PixelBuf() {}
    ~PixelBuf();
    PixelBuf(const PixelBuf&) = delete;
    PixelBuf& operator=(const PixelBuf&) = delete;
    // bpp 24 or 48; rows padded to 4 bytes. False when too large or out of memory.
    bool Alloc(int32_t w, int32_t h, int32_t bpp);
    uint8_t* Row(int32_t y) { return p_ + (size_t)y * stride_; }
    int32_t w = 0, h = 0, bpp = 0;
    int32_t Stride() const { return stride_; }
    // Hands the block over (unlocked) and forgets it.
    KROHBLK Release();
private:
    KROHBLK blk_ = 0;
    uint8_t* p_ = nullptr;
    int32_t stride_ = 0;
};

class ProgressTracker {
public:
    explicit ProgressTracker(const KroIOProgress* p) : p_(p) {}
    // Reports done / total and answers true when the caller asked to cancel.
    bool Step(int64_t done, int64_t total);
    bool Cancelled();
private:
    const KroIOProgress* p_;
    int32_t last_ = INT32_MIN;
};

// Receives decoded rows in the final pixel form (24 or 48 bits B, G, R) and
// either stores them or shrinks them into the output on the fly.
class RowSink {
public:
    RowSink() {}
    ~RowSink() {}
    // Source size and depth; out is filled at dw x dh (equal sizes: a copy).
    int32_t Begin(int32_t sw, int32_t sh, int32_t bpp, int32_t dw, int32_t dh, PixelBuf* out);
    uint8_t* Row();          // where the next source row goes
    void Commit();           // the row is complete
    int32_t RowsDone() const { return y_; }
    bool Direct() const { return direct_; }
private:
    void FlushDest();
    PixelBuf* out_ = nullptr;
    int32_t sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0, bpp_ = 0, ch_ = 0;
    bool direct_ = true;
    int32_t y_ = 0, dy_ = 0, dyEnd_ = 0, rowsIn_ = 0;
    std::vector<uint8_t> row_;
    std::vector<uint64_t> acc_;
    std::vector<int32_t> xStart_;
};

// Fit rule of kroIOFitSize.
void FitSize(int32_t w, int32_t h, int32_t bw, int32_t bh, int32_t* ow, int32_t* oh);

// ---- codecs ----
struct ImageHeader {
    int32_t width = 0, height = 0, bpp = 24, colorModel = 2;
    ItemList items;
};
int32_t JpegReadHeader(IoStream* s, ImageHeader& hdr);
int32_t JpegDecode(IoStream* s, int32_t boxW, int32_t boxH, ProgressTracker& pr, PixelBuf& out);
int32_t JpegEncode(IoStream* s, const KroIOSaveDesc& d, const PropertySource& props, ProgressTracker& pr);
// Compresses 24-bit B, G, R rows into memory (thumbnails).
bool JpegEncodeMemory(const uint8_t* pixels, int32_t w, int32_t h, int32_t stride, int32_t quality,
                      std::vector<uint8_t>& out);

int32_t TiffReadHeader(IoStream* s, ImageHeader& hdr);
int32_t TiffDecode(IoStream* s, int32_t boxW, int32_t boxH, ProgressTracker& pr, PixelBuf& out);
int32_t TiffEncode(IoStream* s, const KroIOSaveDesc& d, const PropertySource& props, ProgressTracker& pr);

bool IsJpegSignature(const uint8_t* p, size_t n);
bool IsTiffSignature(const uint8_t* p, size_t n);

// ---- plug-in host ----
struct PlugEntry;
int32_t PlugCount();
const PlugEntry* PlugAt(int32_t i);
int32_t PlugFormat(const PlugEntry* e);
GetPlugStructFn PlugGetStruct(const PlugEntry* e);
void PlugEnsureLoaded();

// ---- the image-object handler (KroCore) ----
void GlueInstall();
void GlueRemove();

inline uint16_t Get16(const uint8_t* p, bool le) { return le ? (uint16_t)(p[0] | p[1] << 8) : (uint16_t)(p[0] << 8 | p[1]); }
inline uint32_t Get32(const uint8_t* p, bool le) {
    return le ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24
              : (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back((uint8_t)x); v.push_back((uint8_t)(x >> 8)); }
inline void Put32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back((uint8_t)(x >> (8 * i))); }

} // namespace kio
