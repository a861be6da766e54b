// Exif and TIFF tag structures: the bounded reader that turns them into
// information items, and the writer that builds Exif data from properties.
#include "kio_internal.h"
#include <algorithm>
#include <set>

namespace kio {

namespace {

// Value type codes as they stand in the 12-byte entries, used in both directions. The reader takes
// the type the file declares, sizes the value with TypeSize and re-encodes it in Emit. The writer
// takes the type from kTags for standard tags, or from the property's own type for maker-note
// entries.
enum { T_BYTE = 1, T_ASCII = 2, T_SHORT = 3, T_LONG = 4, T_RATIONAL = 5, T_SBYTE = 6,
       T_UNDEFINED = 7, T_SSHORT = 8, T_SLONG = 9, T_SRATIONAL = 10, T_FLOAT = 11, T_DOUBLE = 12 };

enum { IFD_MAIN = 0, IFD_EXIF = 1 };

// One row ties a tag in a given IFD to an item id. Reader and writer share the table, so a new row
// takes effect both ways. On reading, type only decides whether shorts are widened, and count
// trims surplus values. On writing, both are binding.
struct TagDef {
    uint16_t tag;
    int32_t  id;
    uint8_t  ifd;
    uint8_t  type;     // the type written
    uint16_t count;    // fixed count, 0 = any
};

// Tags of the first IFD and of the Exif IFD that become items, with the
// type and count the writer uses. Ids follow the tags' ascending order.
const TagDef kTags[] = {
    {270, 11006, IFD_MAIN, T_ASCII, 0},      // ImageDescription
    {271, 11007, IFD_MAIN, T_ASCII, 0},      // Make
    {272, 11008, IFD_MAIN, T_ASCII, 0},      // Model
    {274, 11010, IFD_MAIN, T_SHORT, 1},      // Orientation
    {282, 11014, IFD_MAIN, T_RATIONAL, 1},   // XResolution
    {283, 11015, IFD_MAIN, T_RATIONAL, 1},   // YResolution
    {296, 11017, IFD_MAIN, T_SHORT, 1},      // ResolutionUnit
    {305, 11019, IFD_MAIN, T_ASCII, 0},      // Software
    {306, 11020, IFD_MAIN, T_ASCII, 0},      // DateTime
    {315, 11021, IFD_MAIN, T_ASCII, 0},      // Artist
    {318, 11022, IFD_MAIN, T_RATIONAL, 2},   // WhitePoint
    {319, 11023, IFD_MAIN, T_RATIONAL, 6},   // PrimaryChromaticities
    {529, 11026, IFD_MAIN, T_RATIONAL, 3},   // YCbCrCoefficients
    {531, 11028, IFD_MAIN, T_SHORT, 1},      // YCbCrPositioning
    {532, 11029, IFD_MAIN, T_RATIONAL, 6},   // ReferenceBlackWhite
    {33432, 11030, IFD_MAIN, T_ASCII, 0},    // Copyright
    {33434, 11501, IFD_EXIF, T_RATIONAL, 1}, // ExposureTime
    {33437, 11502, IFD_EXIF, T_RATIONAL, 1}, // FNumber
    {34850, 11503, IFD_EXIF, T_SHORT, 1},    // ExposureProgram
    {34852, 11504, IFD_EXIF, T_ASCII, 0},    // SpectralSensitivity
    {34855, 11505, IFD_EXIF, T_SHORT, 1},    // ISOSpeedRatings
    {34856, 11506, IFD_EXIF, T_UNDEFINED, 0},// OECF
    {36864, 11507, IFD_EXIF, T_UNDEFINED, 4},// ExifVersion
    {36867, 11508, IFD_EXIF, T_ASCII, 0},    // DateTimeOriginal
    {36868, 11509, IFD_EXIF, T_ASCII, 0},    // DateTimeDigitized
    {37121, 11510, IFD_EXIF, T_UNDEFINED, 4},// ComponentsConfiguration
    {37122, 11511, IFD_EXIF, T_RATIONAL, 1}, // CompressedBitsPerPixel
    {37377, 11512, IFD_EXIF, T_SRATIONAL, 1},// ShutterSpeedValue
    {37378, 11513, IFD_EXIF, T_RATIONAL, 1}, // ApertureValue
    {37379, 11514, IFD_EXIF, T_SRATIONAL, 1},// BrightnessValue
    {37380, 11515, IFD_EXIF, T_SRATIONAL, 1},// ExposureBiasValue
    {37381, 11516, IFD_EXIF, T_RATIONAL, 1}, // MaxApertureValue
    {37382, 11517, IFD_EXIF, T_RATIONAL, 1}, // SubjectDistance
    {37383, 11518, IFD_EXIF, T_SHORT, 1},    // MeteringMode
    {37384, 11519, IFD_EXIF, T_SHORT, 1},    // LightSource
    {37385, 11520, IFD_EXIF, T_SHORT, 1},    // Flash
    {37386, 11521, IFD_EXIF, T_RATIONAL, 1}, // FocalLength
    {37510, 11523, IFD_EXIF, T_UNDEFINED, 0},// UserComment
    {37520, 11524, IFD_EXIF, T_ASCII, 0},    // SubSecTime
    {37521, 11525, IFD_EXIF, T_ASCII, 0},    // SubSecTimeOriginal
    {37522, 11526, IFD_EXIF, T_ASCII, 0},    // SubSecTimeDigitized
    {40960, 11527, IFD_EXIF, T_UNDEFINED, 4},// FlashpixVersion
    {40961, 11528, IFD_EXIF, T_SHORT, 1},    // ColorSpace
    {40962, 11529, IFD_EXIF, T_LONG, 1},     // PixelXDimension
    {40963, 11530, IFD_EXIF, T_LONG, 1},     // PixelYDimension
    {40964, 11531, IFD_EXIF, T_ASCII, 0},    // RelatedSoundFile
    {41483, 11533, IFD_EXIF, T_RATIONAL, 1}, // FlashEnergy
    {41484, 11534, IFD_EXIF, T_UNDEFINED, 0},// SpatialFrequencyResponse
    {41486, 11535, IFD_EXIF, T_RATIONAL, 1}, // FocalPlaneXResolution
    {41487, 11536, IFD_EXIF, T_RATIONAL, 1}, // FocalPlaneYResolution
    {41488, 11537, IFD_EXIF, T_SHORT, 1},    // FocalPlaneResolutionUnit
    {41492, 11538, IFD_EXIF, T_SHORT, 2},    // SubjectLocation
    {41493, 11539, IFD_EXIF, T_RATIONAL, 1}, // ExposureIndex
    {41495, 11540, IFD_EXIF, T_SHORT, 1},    // SensingMethod
    {41728, 11541, IFD_EXIF, T_UNDEFINED, 1},// FileSource
    {41729, 11542, IFD_EXIF, T_UNDEFINED, 1},// SceneType
    {41730, 11543, IFD_EXIF, T_UNDEFINED, 0},// CFAPattern
    {41985, 11545, IFD_EXIF, T_SHORT, 1},    // CustomRendered
    {41986, 11546, IFD_EXIF, T_SHORT, 1},    // ExposureMode
    {41987, 11547, IFD_EXIF, T_SHORT, 1},    // WhiteBalance
    {41988, 11548, IFD_EXIF, T_RATIONAL, 1}, // DigitalZoomRatio
    {41989, 11549, IFD_EXIF, T_SHORT, 1},    // FocalLengthIn35mmFilm
    {41990, 11550, IFD_EXIF, T_SHORT, 1},    // SceneCaptureType
    {41991, 11551, IFD_EXIF, T_SHORT, 1},    // GainControl
    {41992, 11552, IFD_EXIF, T_SHORT, 1},    // Contrast
    {41993, 11553, IFD_EXIF, T_SHORT, 1},    // Saturation
    {41994, 11554, IFD_EXIF, T_SHORT, 1},    // Sharpness
    {41995, 11555, IFD_EXIF, T_UNDEFINED, 0},// DeviceSettingDescription
    {41996, 11556, IFD_EXIF, T_SHORT, 1},    // SubjectDistanceRange
    {42016, 11557, IFD_EXIF, T_ASCII, 0},    // ImageUniqueID
    {42240, 11558, IFD_EXIF, T_RATIONAL, 1}, // Gamma
};

const uint16_t TAG_EXIF_IFD = 34665, TAG_MAKER_NOTE = 37500;
const uint16_t TAG_COMPRESSION = 259, TAG_JPEG_OFFSET = 513, TAG_JPEG_LENGTH = 514;

// The maker note this library writes: the signature, "II", 0, then an IFD at
// offset 12 whose offsets count from the signature. Tag n is item 11900 + n.
const char kMakerSig[8] = {'K', 'R', 'O', 'I', 'O', 'M', 'N', 0};
// Tag n in the maker note is id minus 11900, so this range allows tags 1 to 99. The reader drops
// tags outside it and the writer asks for no other ids.
const int32_t kMakerFirst = 11901, kMakerLast = 11999;

// These limits keep damaged counts from causing large allocations or long loops. With 1024 entries
// a table buffer stays at 12 * 1024 + 4 = 12292 bytes.
const uint32_t kMaxEntries = 1024;        // per IFD
const uint32_t kMaxValue = 1u << 20;      // bytes per value
const int kMaxIfds = 8;

// Bytes per single value of a type. 0 means the type is unknown, and the reader skips such
// entries, so a type added here must also get a case in Emit to yield an item.
int TypeSize(uint16_t t) {
    switch (t) {
    case T_BYTE: case T_ASCII: case T_SBYTE: case T_UNDEFINED: return 1;
    case T_SHORT: case T_SSHORT: return 2;
    case T_LONG: case T_SLONG: case T_FLOAT: return 4;
    case T_RATIONAL: case T_SRATIONAL: case T_DOUBLE: return 8;
    default: return 0;
    }
}

// The IFD is part of the key: a known tag found in the wrong directory gives nullptr, and the
// reader ignores it.
const TagDef* FindTag(uint16_t tag, int ifd) {
    for (const TagDef& d : kTags)
        if (d.tag == tag && d.ifd == ifd) return &d;
    return nullptr;
}


// State of one parse. Ifd reads a directory, fetches each value through Value and hands it to
// Emit, which appends to items. The maker note takes its own path through MakerNote but ends in
// the same Emit. src and items are held by reference and must outlive the walker.
struct Walker {
    ByteSource& src;
    ItemList& items;
    uint64_t base;        // where the TIFF header lies (offsets count from here)
    // Byte order used for the directory reads and by Emit. The caller sets it from the header
    // before the first Ifd call, and MakerNote changes it for a while.
    bool le = true;
    // Absolute offsets of the directories already visited. A pointer that leads back to one of
    // them makes Ifd return false.
    std::set<uint64_t> seen;
    int ifds = 0;
    int added = 0;

    Walker(ByteSource& s, ItemList& it, uint64_t b) : src(s), items(it), base(b) {}

    // Item from one entry's value (already in the file's byte order).
    void Emit(int32_t id, uint16_t type, uint32_t count, const uint8_t* v, bool forceLong) {
        // Numbers are re-encoded one by one into p, so the items hold little-endian values
        // whatever the file's order. Strings and byte values don't need this and return early.
        std::vector<uint8_t> p;
        int32_t ptype;
        switch (type) {
        case T_ASCII: {
            std::wstring w = AsciiToWide(v, count);
            // The size is given in bytes and counts two per wchar_t, the width on Windows.
            AddTyped(items, id, w.data(), w.size() * 2, KRO_IO_TYPE_STRING);
            ++added;
            return;
        }
        case T_BYTE: case T_SBYTE: case T_UNDEFINED:
            AddTyped(items, id, v, count, KRO_IO_TYPE_BYTES);
            ++added;
            return;
        case T_SHORT: case T_SSHORT:
            // Tags the table lists as LONG, such as PixelXDimension, may be stored as SHORT in a
            // file. Widening them here gives such an item the LONG type in both cases.
            if (forceLong) {
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t x = Get16(v + 2 * i, le);
                    // Get16 yields the bare 16 bits, so a signed value needs its sign extended
                    // before it becomes 32 bits wide: 0xFFFE turns into 0xFFFFFFFE, still -2.
                    if (type == T_SSHORT) x = (uint32_t)(int32_t)(int16_t)x;
                    Put32(p, x);
                }
                ptype = KRO_IO_TYPE_LONG;
            } else {
                for (uint32_t i = 0; i < count; ++i) Put16(p, Get16(v + 2 * i, le));
                ptype = KRO_IO_TYPE_SHORT;
            }
            break;
        case T_LONG: case T_SLONG:
            for (uint32_t i = 0; i < count; ++i) Put32(p, Get32(v + 4 * i, le));
            ptype = KRO_IO_TYPE_LONG;
            break;
        case T_RATIONAL: case T_SRATIONAL:
            // A rational is two 32-bit numbers, numerator then denominator, hence twice count. The
            // doubling can't overflow, because the callers have already limited the value to
            // kMaxValue bytes, at most 131072 rationals.
            for (uint32_t i = 0; i < 2 * count; ++i) Put32(p, Get32(v + 4 * i, le));
            ptype = type == T_RATIONAL ? KRO_IO_TYPE_RATIONAL : KRO_IO_TYPE_SRATIONAL;
            break;
        // FLOAT and DOUBLE have a size but no item form, so they end here without being counted in
        // added.
        default:
            return;
        }
        AddTyped(items, id, p.data(), p.size(), ptype);
        ++added;
    }

    // Reads the value of an entry; false when it lies outside the data.
    bool Value(const uint8_t* e, uint16_t type, uint32_t count, std::vector<uint8_t>& v) {
        int ts = TypeSize(type);
        // The product is formed in 64 bits, as count comes from the file: 8 * 0x20000000 would
        // wrap to 0 in 32 bits and pass the size check.
        uint64_t n = (uint64_t)ts * count;
        if (!ts || n > kMaxValue) return false;
        v.resize((size_t)n);
        // Values of up to four bytes sit in the entry itself, in the field that otherwise holds
        // the offset. Two SHORTs are inline, while three take 6 bytes and lie elsewhere.
        if (n <= 4) { memcpy(v.data(), e + 8, (size_t)n); return true; }
        uint64_t off = base + Get32(e + 8, le);
        // The order of the tests matters. Once off is known to be within the source, Size() - off
        // can't go below zero, and comparing n with that remainder avoids an off + n that could
        // wrap.
        if (off < base || off > src.Size() || n > src.Size() - off) return false;
        return src.Read(off, v.data(), (uint32_t)n);
    }

    // Walks one IFD; answers its next-IFD offset (0 = none) through next.
    bool Ifd(uint64_t rel, int kind, uint64_t* next, uint64_t* exifIfd,
             uint64_t* thumbOff, uint64_t* thumbLen, bool tiffFile) {
        // Cleared before any early return, so the caller sees 0 when the directory can't be read.
        if (next) *next = 0;
        if (++ifds > kMaxIfds) return false;
        uint64_t off = base + rel;
        if (rel == 0 || off < base || !seen.insert(off).second) return false;   // loops end here
        uint8_t cnt[2];
        if (!src.Read(off, cnt, 2)) return false;
        uint32_t n = Get16(cnt, le);
        if (n == 0 || n > kMaxEntries) return false;
        // Room for n entries of 12 bytes plus the 4-byte next-IFD offset that follows them.
        std::vector<uint8_t> tab((size_t)n * 12 + 4);
        bool haveNext = src.Read(off + 2, tab.data(), n * 12 + 4);
        if (!haveNext) {
            // A cut table: take the entries that are there.
            uint64_t avail = src.Size() > off + 2 ? src.Size() - off - 2 : 0;
            // Only whole entries count: a table that claims 10 entries with 50 bytes left gives 50
            // / 12 = 4. If just the next-IFD offset is missing, n stays as it was, and next
            // remains 0 because haveNext is false.
            n = (uint32_t)std::min<uint64_t>(n, avail / 12);
            if (!n || !src.Read(off + 2, tab.data(), n * 12)) return false;
        }
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = tab.data() + 12 * i;
            uint16_t tag = Get16(e, le), type = Get16(e + 2, le);
            uint32_t count = Get32(e + 4, le);
            // An entry with an unknown type or no values is passed over without ending the walk,
            // so one odd entry doesn't cost the rest of the directory.
            if (!TypeSize(type) || count == 0) continue;
            if (kind == IFD_MAIN && tag == TAG_EXIF_IFD && exifIfd && (type == T_LONG || type == 13) && count == 1) {
                *exifIfd = Get32(e + 8, le);
                continue;
            }
            if (kind == 2) {                                    // thumbnail IFD
                if ((tag == TAG_JPEG_OFFSET || tag == TAG_JPEG_LENGTH) && count == 1 &&
                    (type == T_LONG || type == T_SHORT)) {
                    uint32_t x = type == T_LONG ? Get32(e + 8, le) : Get16(e + 8, le);
                    if (tag == TAG_JPEG_OFFSET && thumbOff) *thumbOff = x;
                    if (tag == TAG_JPEG_LENGTH && thumbLen) *thumbLen = x;
                }
                continue;
            }
            // Handled before the table lookup, since kTags has no row for this tag and the entry
            // would be dropped there.
            if (kind == IFD_EXIF && tag == TAG_MAKER_NOTE && (type == T_UNDEFINED || type == T_BYTE)) {
                MakerNote(e, count);
                continue;
            }
            const TagDef* d = FindTag(tag, kind);
            if (!d) continue;
            if (!Value(e, type, count, v)) continue;
            uint32_t use = count;
            // Surplus values are cut to the table's count, so an Orientation stored with 3 values
            // yields one. Fewer values than the table asks for pass unchanged. Text is exempt
            // because its count is a length in characters.
            if (d->count && type != T_ASCII) use = std::min<uint32_t>(count, d->count);
            Emit(d->id, type, use, v.data(), d->type == T_LONG);
        }
        (void)tiffFile;
        // n may have been lowered for a cut table, and then this position wouldn't hold the
        // offset. The haveNext test covers that.
        if (next && haveNext) *next = Get32(tab.data() + (size_t)n * 12, le);
        return true;
    }

    // Reads the maker note in the layout WriteIfd produces for it. The whole note is copied first,
    // so its offsets are checked against count alone and don't depend on where the note lies in
    // the file. Notes with another signature are left alone without an error.
    void MakerNote(const uint8_t* e, uint32_t count) {
        // The smallest size with room for the 12-byte head, the 2-byte entry count and the 4-byte
        // next offset: 12 + 2 + 4 = 18. Testing it first makes the fixed-position reads below stay
        // inside mn.
        if (count < 18 || count > kMaxValue) return;
        uint64_t off = base + Get32(e + 8, le);
        if (off < base || off > src.Size() || count > src.Size() - off) return;
        std::vector<uint8_t> mn(count);
        if (!src.Read(off, mn.data(), count)) return;
        if (memcmp(mn.data(), kMakerSig, 8) != 0 || mn[8] != 'I' || mn[9] != 'I') return;
        uint32_t n = Get16(mn.data() + 12, true);
        // The entries start at 14, so one entry needs at least 26 bytes. The sum is made in 64
        // bits, and the next-IFD offset behind the table isn't required.
        if (n == 0 || n > kMaxEntries || 14 + (uint64_t)n * 12 > count) return;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* m = mn.data() + 14 + 12 * i;
            uint16_t tag = Get16(m, true), type = Get16(m + 2, true);
            uint32_t cnt = Get32(m + 4, true);
            int ts = TypeSize(type);
            int32_t id = 11900 + tag;
            if (!ts || !cnt || id < kMakerFirst || id > kMakerLast) continue;
            uint64_t bytes = (uint64_t)ts * cnt;
            const uint8_t* v;
            if (bytes <= 4) v = m + 8;
            else {
                uint64_t vo = Get32(m + 8, true);
                if (vo > count || bytes > count - vo) continue;
                v = mn.data() + vo;
            }
            // The note is little-endian even inside an "MM" file, and Emit decodes with the member
            // le. Without restoring it, the remaining entries of the surrounding Exif IFD would be
            // read in the wrong order.
            bool savedLe = le;
            le = true;
            Emit(id, type, cnt, v, false);
            le = savedLe;
        }
    }
};

} // namespace

// Returns -1 when the data has no valid TIFF header, otherwise the number of items added, which
// may be 0. Offsets count from the start of src, so the source has to begin at the header itself.
int32_t ParseTiffStructure(ByteSource& src, ItemList& items, bool tiffFile) {
    uint8_t h[8];
    if (!src.Read(0, h, 8)) return -1;
    bool le;
    if (h[0] == 'I' && h[1] == 'I') le = true;
    else if (h[0] == 'M' && h[1] == 'M') le = false;
    else return -1;
    if (Get16(h + 2, le) != 42) return -1;
    Walker w(src, items, 0);
    w.le = le;
    uint64_t next = 0, exif = 0;
    if (!w.Ifd(Get32(h + 4, le), IFD_MAIN, &next, &exif, nullptr, nullptr, tiffFile))
        return w.added;
    // The Exif directory can only be read second, because its offset is found among the main IFD's
    // entries. 0 means no pointer was seen. A failure here doesn't matter to the items already
    // added.
    if (exif) w.Ifd(exif, IFD_EXIF, nullptr, nullptr, nullptr, nullptr, tiffFile);
    (void)next;   // the thumbnail IFD of Exif data is not turned into items
    return w.added;
}

// ======================================================================
// Writer
// ======================================================================

namespace {

// An entry waiting to be written. Its data holds the complete value, and WriteIfd alone decides
// whether that goes inline or behind the table. count is in units of type, not in bytes.
struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> data;   // little-endian value bytes
};

// Turns a property into an entry of the tag's type; false when it does not fit.
bool MakeEntry(const TagDef& d, const PropValue& pv, Entry& e) {
    // The fields are filled as the conversion goes along, so after a false return e may be half
    // built and has to be thrown away, as BuildExif does.
    e.tag = d.tag;
    e.type = d.type;
    e.data.clear();
    const std::vector<uint8_t>& p = pv.payload;
    // Splits the payload into 16-bit or 32-bit numbers, reading little-endian. Shorts are
    // sign-extended. A remainder too small for a whole number is ignored.
    auto numbers = [&](int size) -> std::vector<uint32_t> {
        std::vector<uint32_t> n;
        for (size_t i = 0; i + size <= p.size(); i += size) {
            if (size == 2) n.push_back((uint32_t)(int32_t)(int16_t)Get16(&p[i], true));
            else n.push_back(Get32(&p[i], true));
        }
        return n;
    };
    switch (d.type) {
    case T_ASCII: {
        if (pv.type != KRO_IO_TYPE_STRING) return false;
        std::string s = WideToUtf8((const wchar_t*)p.data(), p.size() / 2);
        if (s.empty() || s.size() > 65000) return false;
        e.data.assign(s.begin(), s.end());
        // The terminating NUL is part of the value and its count: "abc" gives 4 bytes, which still
        // fit inline.
        e.data.push_back(0);
        e.count = (uint32_t)e.data.size();
        return true;
    }
    case T_UNDEFINED: {
        if (pv.type != KRO_IO_TYPE_BYTES || p.empty()) return false;
        // A fixed count must be met in full, but longer data is cut to it. A FileSource of 3 bytes
        // is written as 1, while an ExifVersion of 3 bytes is refused.
        size_t n = d.count ? d.count : p.size();
        if (p.size() < n || n > 65000) return false;
        e.data.assign(p.begin(), p.begin() + n);
        e.count = (uint32_t)n;
        return true;
    }
    case T_SHORT: case T_LONG: {
        std::vector<uint32_t> n;
        if (pv.type == KRO_IO_TYPE_SHORT) n = numbers(2);
        else if (pv.type == KRO_IO_TYPE_LONG) n = numbers(4);
        else return false;
        if (n.empty()) return false;
        size_t c = d.count ? d.count : n.size();
        if (n.size() < c) return false;
        for (size_t i = 0; i < c; ++i) {
            if (d.type == T_SHORT) {
                // Refused rather than truncated: a LONG property of 65536 would otherwise be
                // written as 0.
                if (n[i] > 0xFFFF) return false;
                Put16(e.data, (uint16_t)n[i]);
            } else Put32(e.data, n[i]);
        }
        e.count = (uint32_t)c;
        return true;
    }
    case T_RATIONAL: case T_SRATIONAL: {
        if (pv.type != KRO_IO_TYPE_RATIONAL && pv.type != KRO_IO_TYPE_SRATIONAL) return false;
        std::vector<uint32_t> n = numbers(4);
        size_t pairs = n.size() / 2;
        size_t c = d.count ? d.count : pairs;
        if (!c || pairs < c) return false;
        for (size_t i = 0; i < c; ++i) {
            uint32_t num = n[2 * i], den = n[2 * i + 1];
            // A signed value given for an unsigned tag (or the reverse) is
            // taken when it has the same meaning.
            if (d.type == T_RATIONAL && pv.type == KRO_IO_TYPE_SRATIONAL) {
                int32_t sn = (int32_t)num, sd = (int32_t)den;
                // A negative fraction has no unsigned form and is refused. A zero numerator passes
                // with either sign of denominator. When both parts are negative the signs cancel,
                // so -1/-2 is written as 1/2.
                if ((sn < 0) != (sd < 0) && sn != 0) return false;
                if (sd < 0) { sn = -sn; sd = -sd; }
                num = (uint32_t)sn; den = (uint32_t)sd;
            } else if (d.type == T_SRATIONAL && pv.type == KRO_IO_TYPE_RATIONAL) {
                // A part above 0x7FFFFFFF would turn negative when read back as signed, so the
                // whole entry is refused.
                if (num > 0x7FFFFFFF || den > 0x7FFFFFFF) return false;
            }
            Put32(e.data, num);
            Put32(e.data, den);
        }
        e.count = (uint32_t)c;
        return true;
    }
    }
    return false;
}

// Maker-note entries: every 119xx property in its own type.
bool MakeMakerEntry(int32_t id, const PropValue& pv, Entry& e) {
    e.tag = (uint16_t)(id - 11900);
    e.data.clear();
    const std::vector<uint8_t>& p = pv.payload;
    switch (pv.type) {
    case KRO_IO_TYPE_STRING: {
        std::string s = WideToUtf8((const wchar_t*)p.data(), p.size() / 2);
        e.type = T_ASCII;
        e.data.assign(s.begin(), s.end());
        e.data.push_back(0);
        break;
    }
    case KRO_IO_TYPE_BYTES: e.type = T_UNDEFINED; e.data = p; break;
    // Here and in the cases below, the size is rounded down to whole values: 7 bytes of shorts
    // give 6, so count * TypeSize matches the data exactly.
    case KRO_IO_TYPE_SHORT: e.type = T_SHORT; e.data.assign(p.begin(), p.begin() + p.size() / 2 * 2); break;
    case KRO_IO_TYPE_LONG: e.type = T_LONG; e.data.assign(p.begin(), p.begin() + p.size() / 4 * 4); break;
    case KRO_IO_TYPE_RATIONAL: e.type = T_RATIONAL; e.data.assign(p.begin(), p.begin() + p.size() / 8 * 8); break;
    case KRO_IO_TYPE_SRATIONAL: e.type = T_SRATIONAL; e.data.assign(p.begin(), p.begin() + p.size() / 8 * 8); break;
    default: return false;
    }
    if (e.data.empty() || e.data.size() > 4096) return false;
    e.count = (uint32_t)(e.data.size() / TypeSize(e.type));
    return true;
}

// Must agree byte for byte with what WriteIfd appends, since BuildExif fixes its offsets from this
// size before anything is written. Entries with 2 and 5 bytes of data give 2 + 24 + 4 + 6 = 36:
// the first is inline, the second is padded to 6.
size_t IfdSize(const std::vector<Entry>& es) {
    size_t n = 2 + 12 * es.size() + 4;
    for (const Entry& e : es)
        if (e.data.size() > 4) n += (e.data.size() + 1) & ~(size_t)1;
    return n;
}

// Writes an IFD at out.size(); offsets are counted from base. Sub-IFD
// pointers must already be in the entries.
void WriteIfd(std::vector<uint8_t>& out, size_t base, std::vector<Entry>& es, uint32_t next) {
    // TIFF requires ascending tags within a directory. The caller's vector is reordered, so
    // entries may be added in any order beforehand.
    std::sort(es.begin(), es.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    size_t start = out.size();
    // Long values are gathered in data and appended after the next-IFD offset. With out at 8 bytes
    // and a single rational, the table ends at 8 + 2 + 12 + 4 = 26, and 26 is the offset stored
    // for it.
    size_t dataOff = start + 2 + 12 * es.size() + 4;
    Put16(out, (uint16_t)es.size());
    std::vector<uint8_t> data;
    for (const Entry& e : es) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.data.size() <= 4) {
            std::vector<uint8_t> v = e.data;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        } else {
            Put32(out, (uint32_t)(dataOff + data.size() - base));
            data.insert(data.end(), e.data.begin(), e.data.end());
            // Each long value is padded to even length so the next one starts on an even offset.
            // The entry's count doesn't include the pad byte.
            if (data.size() & 1) data.push_back(0);
        }
    }
    Put32(out, next);
    out.insert(out.end(), data.begin(), data.end());
}

// The value is exactly four bytes and therefore inline, which lets BuildExif add a pointer with
// value 0 and set it later without changing the IFD's size.
Entry LongEntry(uint16_t tag, uint32_t v) {
    Entry e;
    e.tag = tag; e.type = T_LONG; e.count = 1;
    Put32(e.data, v);
    return e;
}
Entry ShortEntry(uint16_t tag, uint16_t v) {
    Entry e;
    e.tag = tag; e.type = T_SHORT; e.count = 1;
    Put16(e.data, v);
    return e;
}
Entry RationalEntry(uint16_t tag, uint32_t n, uint32_t d) {
    Entry e;
    e.tag = tag; e.type = T_RATIONAL; e.count = 1;
    Put32(e.data, n);
    Put32(e.data, d);
    return e;
}

} // namespace

// Gathers the entries once, then lays them out in up to four ever smaller versions until one fits
// maxSize. If none fits, it returns false and leaves out untouched.
bool BuildExif(const PropertySource& props, int32_t width, int32_t height,
               const std::vector<uint8_t>& thumbJpeg, size_t maxSize, std::vector<uint8_t>& out) {
    std::vector<Entry> main, exif;
    std::vector<uint8_t> raw;
    PropValue pv;
    bool haveXRes = false;
    for (const TagDef& d : kTags) {
        if (d.tag == 40962 || d.tag == 40963) continue;     // the real size is written below
        // A property that is absent, can't be split or doesn't suit its tag is left out, and the
        // build goes on with the others.
        if (!props.Get(d.id, raw) || !SplitProperty(raw.data(), raw.size(), pv)) continue;
        Entry e;
        if (!MakeEntry(d, pv, e)) continue;
        if (d.tag == 282) haveXRes = true;
        (d.ifd == IFD_MAIN ? main : exif).push_back(std::move(e));
    }
    if (!haveXRes) {
        main.push_back(RationalEntry(282, 72, 1));
        main.push_back(RationalEntry(283, 72, 1));
        main.push_back(ShortEntry(296, 2));
    }
    exif.push_back(LongEntry(40962, (uint32_t)width));
    exif.push_back(LongEntry(40963, (uint32_t)height));

    // The maker note with the items of this library's own range.
    Entry maker;
    {
        std::vector<Entry> mes;
        for (int32_t id = kMakerFirst; id <= kMakerLast; ++id) {
            if (!props.Get(id, raw) || !SplitProperty(raw.data(), raw.size(), pv)) continue;
            Entry e;
            if (MakeMakerEntry(id, pv, e)) mes.push_back(std::move(e));
        }
        if (!mes.empty()) {
            std::vector<uint8_t> mn(kMakerSig, kMakerSig + 8);
            mn.push_back('I'); mn.push_back('I'); mn.push_back(0); mn.push_back(0);
            // Base 0 is the start of mn, so the stored offsets count from the signature. The
            // finished block can thus be placed anywhere in the Exif data without being adjusted.
            WriteIfd(mn, 0, mes, 0);
            maker.tag = TAG_MAKER_NOTE;
            maker.type = T_UNDEFINED;
            maker.count = (uint32_t)mn.size();
            maker.data = std::move(mn);
        }
    }

    // Tries the full set first, then without the thumbnail, the maker note
    // and the user comment, until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool withThumb = attempt == 0 && !thumbJpeg.empty();
        // Each attempt works on copies, because entries are added, removed and sorted while main
        // and exif must stay whole for the next one.
        std::vector<Entry> m = main, x = exif;
        if (attempt <= 1 && !maker.data.empty()) x.push_back(maker);
        if (attempt >= 3)
            x.erase(std::remove_if(x.begin(), x.end(), [](const Entry& e) { return e.tag == 37510; }), x.end());
        // Added before the sizes are taken, as the pointer's own 12 bytes belong to the main IFD.
        m.push_back(LongEntry(TAG_EXIF_IFD, 0));
        // The layout is the 8-byte header, main IFD, Exif IFD, thumbnail IFD and thumbnail bytes,
        // each part starting where the one before ends. The writes below have to follow this same
        // order.
        size_t ifd0 = 8, exifPos = ifd0 + IfdSize(m), ifd1 = exifPos + IfdSize(x);
        std::vector<Entry> t;
        if (withThumb) {
            t.push_back(ShortEntry(TAG_COMPRESSION, 6));
            t.push_back(RationalEntry(282, 72, 1));
            t.push_back(RationalEntry(283, 72, 1));
            t.push_back(ShortEntry(296, 2));
            t.push_back(LongEntry(TAG_JPEG_OFFSET, 0));
            t.push_back(LongEntry(TAG_JPEG_LENGTH, (uint32_t)thumbJpeg.size()));
        }
        size_t thumbPos = ifd1 + (withThumb ? IfdSize(t) : 0);
        size_t total = thumbPos + (withThumb ? thumbJpeg.size() : 0);
        // Checked before out is cleared, so a version that is too large costs no writing.
        if (total > maxSize) continue;
        // Both pointers can be filled in now that the positions are known. Replacing four bytes
        // with four keeps the sizes computed above valid.
        for (Entry& e : m)
            if (e.tag == TAG_EXIF_IFD) { e.data.clear(); Put32(e.data, (uint32_t)exifPos); }
        for (Entry& e : t)
            if (e.tag == TAG_JPEG_OFFSET) { e.data.clear(); Put32(e.data, (uint32_t)thumbPos); }
        out.clear();
        out.reserve(total);
        out.push_back('I'); out.push_back('I');
        Put16(out, 42);
        Put32(out, (uint32_t)ifd0);
        // The main IFD's next offset is what links the thumbnail IFD. It is 0 when no thumbnail is
        // written.
        WriteIfd(out, 0, m, withThumb ? (uint32_t)ifd1 : 0);
        WriteIfd(out, 0, x, 0);
        if (withThumb) {
            WriteIfd(out, 0, t, 0);
            out.insert(out.end(), thumbJpeg.begin(), thumbJpeg.end());
        }
        // Confirms that IfdSize and WriteIfd agreed. If they didn't, the stored offsets would
        // point to the wrong places, and the build is reported as failed.
        return out.size() == total;
    }
    return false;
}

} // namespace kio
