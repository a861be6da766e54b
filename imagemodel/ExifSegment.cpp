// Exif APP1 walking and rewriting for the lossless JPEG transformation.
//
// Every offset read from the data is checked in 64 bits against the segment
// before it is used, IFD links are followed at most once per IFD, and nothing
// is written into the payload before the whole structure has been checked.
#include "JpegTransform.h"

#include <cstring>
#include <utility>

namespace {

// Offsets stored in the Exif data count from the TIFF header that follows this prefix, so TIFF
// offset 100 is payload byte 106.
const size_t kExifPrefix = 6;          // "Exif" and two zero bytes
const size_t kMaxApp1Payload = 65533;  // 65535 minus the length field itself
// The IFD limit counts over the whole walk, the depth limit only nesting through sub-IFD entries.
// IFDs of the main chain are all at depth 0.
const int kMaxIfds = 32;
const int kMaxDepth = 4;

const uint16_t kTagThumbnailOffset = 513;
const uint16_t kTagThumbnailLength = 514;
const uint16_t kTagExifIfd = 34665;
const uint16_t kTagInteropIfd = 40965;
const uint16_t kTagPixelX = 40962;
const uint16_t kTagPixelY = 40963;

const uint16_t kTypeShort = 3;
const uint16_t kTypeLong = 4;
const uint16_t kTypeIfd = 13;

// Bytes per value of the TIFF field types 1..13; 0 for an unknown type.
uint32_t TypeSize(uint16_t type) {
  // Indexed by type, with a 0 in the unused first place. Ifd refuses an entry whose size comes
  // back as 0.
  static const uint8_t sizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < 14 ? sizes[type] : 0;
}

// A view of the TIFF block in its own byte order; it does not own the bytes. The accessors check
// no range, so callers compare offsets with len first. The Put methods are const because only the
// pointed-to bytes change.
struct TiffData {
  uint8_t* p;
  uint64_t len;
  bool big;

  uint16_t Get16(uint64_t off) const {
    return big ? uint16_t(p[off] << 8 | p[off + 1]) : uint16_t(p[off + 1] << 8 | p[off]);
  }
  uint32_t Get32(uint64_t off) const {
    const uint8_t* q = p + off;
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
    return big ? uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]
               : uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
  }
  void Put16(uint64_t off, uint16_t v) const {
    if (big) { p[off] = uint8_t(v >> 8); p[off + 1] = uint8_t(v); }
    else { p[off] = uint8_t(v); p[off + 1] = uint8_t(v >> 8); }
  }
  void Put32(uint64_t off, uint32_t v) const {
    for (int i = 0; i < 4; ++i)
      p[off + i] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
  }
  // A value field (the last 4 bytes of an entry) of a SHORT or LONG entry.
  uint32_t GetValue(uint64_t field, uint16_t type) const {
    // A SHORT fills the first two bytes of the field in either byte order. Big-endian 00 05 00 00
    // is 5, but read as a LONG it would give 0x00050000.
    return type == kTypeShort ? Get16(field) : Get32(field);
  }
  void PutValue(uint64_t field, uint16_t type, uint32_t v) const {
    if (type == kTypeShort) { Put16(field, uint16_t(v)); Put16(field + 2, 0); }
    else Put32(field, v);
  }
};

bool ReadTiffHeader(uint8_t* tiff, uint64_t len, TiffData* t) {
  if (len < 8) return false;
  if (tiff[0] == 'I' && tiff[1] == 'I') t->big = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M') t->big = true;
  else return false;
  // p and len must be set before the check for 42, since Get16 reads through p. After a false
  // return t may be partly filled.
  t->p = tiff;
  t->len = len;
  return t->Get16(2) == 42;
}

// A pending change: Ifd collects these and ParseExifHeader writes them once the whole walk has
// succeeded.
struct DimensionEntry {
  uint64_t entry;  // start of the 12-byte entry
  uint16_t type;
  uint32_t value;  // the value to write
};

// State shared by the recursive Ifd calls of one parse. info must already hold NewWidth and
// NewHeight, because entries are compared with them during the walk.
struct Walk {
  TiffData t;
  ExifInfo* info;
  std::vector<std::pair<uint64_t, uint64_t>> spans;  // IFDs and values, [start, end)
  std::vector<uint64_t> visited;
  std::vector<DimensionEntry> dims;
  int ifds = 0;

  bool Visit(uint64_t off) {
    // Two different links to one IFD are refused as well, not just true loops.
    for (uint64_t v : visited)
      if (v == off) return false;  // a loop in the links
    if (++ifds > kMaxIfds) return false;
    visited.push_back(off);
    return true;
  }

  // One IFD; main is set along the IFD0 -> IFD1 chain. Answers the offset of
  // the next IFD of the chain (0 for none) through next.
  bool Ifd(uint64_t off, bool main, int depth, uint32_t* next) {
    // Visit comes last because it records the offset; the tests before it also make the two-byte
    // entry count readable.
    if (depth > kMaxDepth || off < 8 || off + 2 > t.len || !Visit(off)) return false;
    const uint64_t n = t.Get16(off);
    const uint64_t entries = off + 2;
    uint64_t end = entries + 12 * n;
    // With an IFD at 8 and two entries, the entries start at 10 and end at 34, and the link takes
    // it to 38. A sub-IFD may end without a link, and its link is not read.
    if (main) end += 4;  // the chain needs its link
    if (end > t.len) return false;
    spans.emplace_back(off, end);
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t e = entries + 12 * i;
      const uint16_t tag = t.Get16(e);
      const uint16_t type = t.Get16(e + 2);
      const uint64_t count = t.Get32(e + 4);
      const uint64_t field = e + 8;
      const uint32_t size = TypeSize(type);
      if (size == 0) return false;
      // A 32-bit count times at most 8 cannot overflow 64 bits.
      const uint64_t bytes = count * size;
      // Values of four bytes or fewer sit in the field itself, so there is no offset to check and
      // no further span to record.
      if (bytes > 4) {
        const uint64_t voff = t.Get32(field);
        if (voff < 8 || voff + bytes > t.len) return false;
        spans.emplace_back(voff, voff + bytes);
      }
      const bool scalar = count == 1 && (type == kTypeShort || type == kTypeLong);
      switch (tag) {
        case kTagExifIfd:
        case kTagInteropIfd: {
          if (count != 1 || (type != kTypeLong && type != kTypeIfd)) return false;
          uint32_t ignored = 0;
          if (!Ifd(t.Get32(field), false, depth + 1, &ignored)) return false;
          break;
        }
        case kTagThumbnailOffset:
          // The first matching entry wins. 0 can mean "not found yet" because a value field lies
          // at offset 18 or later.
          if (main && scalar && info->ThumbnailOffsetEntry == 0) {
            info->ThumbnailOffsetEntry = uint32_t(field);
            info->ThumbnailOffsetType = type;
            info->ThumbnailOffset = t.GetValue(field, type);
          }
          break;
        case kTagThumbnailLength:
          if (main && scalar && info->ThumbnailLengthEntry == 0) {
            info->ThumbnailLengthEntry = uint32_t(field);
            info->ThumbnailLengthType = type;
            info->ThumbnailLength = t.GetValue(field, type);
          }
          break;
        case kTagPixelX:
        case kTagPixelY:
          if (scalar) {
            const uint32_t want = tag == kTagPixelX ? info->NewWidth : info->NewHeight;
            if (t.GetValue(field, type) != want) {
              // A SHORT cannot hold more than 16 bits; such a value becomes a LONG.
              const uint16_t newType = (type == kTypeShort && want > 0xFFFF) ? kTypeLong : type;
              // Only noted here, since a later entry may still fail the parse. A width of 70000
              // turns a SHORT into a LONG; both fit the four-byte field, so nothing has to move.
              dims.push_back({e, newType, want});
            }
          }
          break;
        default:
          break;
      }
    }
    *next = main ? t.Get32(entries + 12 * n) : 0;
    return true;
  }
};

}  // namespace

bool IsExifPayload(const uint8_t* payload, size_t length) {
  if (payload == nullptr || length < kExifPrefix + 8) return false;
  if (memcmp(payload, "Exif\0\0", kExifPrefix) != 0) return false;
  TiffData t;
  // The cast is harmless to the caller's data, as ReadTiffHeader only reads through the pointer.
  return ReadTiffHeader(const_cast<uint8_t*>(payload) + kExifPrefix, length - kExifPrefix, &t);
}

// NewWidth and NewHeight in info are inputs. On failure both the payload and *info stay as they
// were, because results gather in a copy and the entries are written last.
int ParseExifHeader(uint8_t* payload, size_t length, ExifInfo* info) {
  if (info == nullptr || !IsExifPayload(payload, length)) return JPEGX_ERR_JPEG;
  Walk w;
  ReadTiffHeader(payload + kExifPrefix, length - kExifPrefix, &w.t);
  ExifInfo found = *info;
  found.ByteOrder = w.t.big ? 1 : 0;
  found.App1Length = uint32_t(length + 2);
  found.ThumbnailOffsetEntry = found.ThumbnailLengthEntry = 0;
  found.ThumbnailOffset = found.ThumbnailLength = 0;
  found.ThumbnailOffsetType = found.ThumbnailLengthType = 0;
  found.DataAfterThumbnail = false;
  w.info = &found;

  // IFD0 lies where the header says; the links of the chain follow.
  uint64_t off = w.t.Get32(4);
  // Ends even on damaged links, as Visit refuses a repeated offset and too many IFDs.
  while (off != 0) {
    uint32_t next = 0;
    if (!w.Ifd(off, true, 0, &next)) return JPEGX_ERR_JPEG;
    off = next;
  }

  if (found.ThumbnailOffset != 0 && found.ThumbnailLength != 0) {
    const uint64_t start = found.ThumbnailOffset;
    const uint64_t end = start + found.ThumbnailLength;
    if (end > w.t.len) return JPEGX_ERR_JPEG;
    for (const auto& s : w.spans) {
      // Ranges are half-open. For a thumbnail at 200 to 300, a span ending at 200 is accepted, one
      // starting at 299 is refused, and one starting at 300 marks data that must be kept.
      if (s.first < end && s.second > start) return JPEGX_ERR_JPEG;  // overlaps the thumbnail
      if (s.first >= end) found.DataAfterThumbnail = true;
    }
  } else {
    found.ThumbnailOffset = found.ThumbnailLength = 0;
  }

  for (const DimensionEntry& d : w.dims) {
    w.t.Put16(d.entry + 2, d.type);
    w.t.Put32(d.entry + 4, 1);
    w.t.PutValue(d.entry + 8, d.type, d.value);
  }
  *info = found;
  return JPEGX_OK;
}

// info must come from ParseExifHeader for this same payload, since its entry positions are used
// for writing. payload and thumbnail must not point into *out, which is resized before they are
// copied.
int BuildExifApp1(const uint8_t* payload, size_t length, const ExifInfo& info,
                  const uint8_t* thumbnail, size_t thumbnailLength, std::vector<uint8_t>* out) {
  if (payload == nullptr || out == nullptr || length < kExifPrefix + 8) return JPEGX_ERR_JPEG;
  const bool hasThumb = info.ThumbnailOffset != 0 && info.ThumbnailLength != 0;
  if (!hasThumb) {
    if (length > kMaxApp1Payload) return JPEGX_ERR_JPEG;
    // Without a thumbnail in the source there are no entries to point at a new one, so the
    // thumbnail argument is ignored.
    out->assign(payload, payload + length);
    return JPEGX_OK;
  }
  if (thumbnail == nullptr || uint64_t(kExifPrefix) + info.ThumbnailOffset > length)
    return JPEGX_ERR_JPEG;
  // Where the thumbnail goes, and how much of the old payload is kept.
  const uint64_t keep = info.DataAfterThumbnail ? length : kExifPrefix + uint64_t(info.ThumbnailOffset);
  const uint64_t total = keep + thumbnailLength;
  if (total > kMaxApp1Payload) return JPEGX_ERR_JPEG;
  // With a 5000-byte payload and the thumbnail at 1000, keep is 1006 and the offset stays 1000. If
  // data follows the thumbnail, keep is 5000, the new offset is 4994, and the old thumbnail bytes
  // remain unreferenced.
  const uint64_t newOffset = keep - kExifPrefix;
  if (info.ThumbnailLengthType == kTypeShort && thumbnailLength > 0xFFFF) return JPEGX_ERR_JPEG;
  if (info.ThumbnailOffsetType == kTypeShort && newOffset > 0xFFFF) return JPEGX_ERR_JPEG;

  out->resize(size_t(total));
  memcpy(out->data(), payload, size_t(keep));
  memcpy(out->data() + keep, thumbnail, thumbnailLength);
  TiffData t;
  if (!ReadTiffHeader(out->data() + kExifPrefix, total - kExifPrefix, &t)) return JPEGX_ERR_JPEG;
  // Both value fields must lie in the kept part, or the two writes below would land in the new
  // thumbnail. A failure here leaves *out already filled.
  if (uint64_t(info.ThumbnailLengthEntry) + 4 > keep - kExifPrefix ||
      uint64_t(info.ThumbnailOffsetEntry) + 4 > keep - kExifPrefix)
    return JPEGX_ERR_JPEG;
  t.PutValue(info.ThumbnailLengthEntry, info.ThumbnailLengthType, uint32_t(thumbnailLength));
  t.PutValue(info.ThumbnailOffsetEntry, info.ThumbnailOffsetType, uint32_t(newOffset));
  return JPEGX_OK;
}

// Takes the TIFF header itself, without the Exif prefix, and edits in place. Answers the number of
// entries rewritten, 0 when the Exif IFD cannot be reached.
int AdjustExifDimensions(uint8_t* tiff, size_t length, uint32_t width, uint32_t height) {
  TiffData t;
  if (tiff == nullptr || length < 12 || !ReadTiffHeader(tiff, length, &t)) return 0;
  const uint64_t ifd0 = t.Get32(4);
  // An APP1 segment is shorter than 65536 bytes, so no valid offset in it reaches that.
  if (ifd0 >= 65536 || ifd0 + 2 > t.len) return 0;
  uint64_t exif = 0;
  const uint64_t n0 = t.Get16(ifd0);
  for (uint64_t i = 0; i < n0; ++i) {
    const uint64_t e = ifd0 + 2 + 12 * i;
    if (e + 12 > t.len) return 0;
    if (t.Get16(e) == kTagExifIfd) {
      exif = t.Get32(e + 8);
      break;
    }
  }
  if (exif == 0 || exif >= 65536 || exif + 2 > t.len) return 0;
  const uint64_t n = t.Get16(exif);
  if (n < 2) return 0;
  int rewritten = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t e = exif + 2 + 12 * i;
    // Stops instead of answering 0, so entries already rewritten are still counted.
    if (e + 12 > t.len) break;
    const uint16_t tag = t.Get16(e);
    if (tag != kTagPixelX && tag != kTagPixelY) continue;
    // The old type is not consulted, so type, count and value are set together to keep the entry
    // consistent.
    t.Put16(e + 2, kTypeLong);
    t.Put32(e + 4, 1);
    t.Put32(e + 8, (tag == kTagPixelX ? width : height) & 0xFFFF);
    ++rewritten;
  }
  return rewritten;
}
