/*
 * Builds, takes apart and checks JPEG data for image tests on Windows, through plain Win32 file
 * calls and libjpeg. File helpers move whole files in and out of byte vectors, and the decoding
 * helpers turn those bytes into pixels or raw DCT coefficients. BuildExif lays out an Exif payload
 * from a recipe and records where its parts went; InsertApp1 or AppendSegment can then splice such
 * a payload into a JPEG. ReadSegments and ReadExif go the other way, so a result can be compared
 * with what was put in. No state is shared between calls, and failures come back as false, an
 * empty result or a cleared ok flag.
 */
#include "jpegtransform_util.h"

#include <windows.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace jt {

std::string FixtureDir() {
  std::string p = JPEGTRANSFORM_FIXTURES;
  // An absolute Unix path gets drive Z:, which Wine maps to the root by default: "/src/fix"
  // becomes "Z:\src\fix" once the slashes are turned.
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

std::string Fixture(const std::string& name) { return FixtureDir() + "\\" + name; }

bool ReadBytes(const std::string& path, Bytes* out) {
  out->clear();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(h, &size) != 0;
  if (ok) {
    out->resize(size_t(size.QuadPart));
    DWORD got = 0;
    // An empty file counts as success without a read, while a short read counts as failure.
    ok = out->empty() || (ReadFile(h, out->data(), DWORD(out->size()), &got, nullptr) && got == out->size());
  }
  CloseHandle(h);
  return ok;
}

// A file that can't be opened gives the same result as an empty one; call ReadBytes where the
// difference matters.
Bytes ReadBytesOrEmpty(const std::string& path) {
  Bytes b;
  ReadBytes(path, &b);
  return b;
}

// Replaces an existing file. Empty data still creates the file, with no write call.
bool WriteBytes(const std::string& path, const Bytes& data) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = data.empty() || (WriteFile(h, data.data(), DWORD(data.size()), &put, nullptr) && put == data.size());
  CloseHandle(h);
  return ok;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

static bool MakeFolders(const std::string& dir) {
  if (GetFileAttributesA(dir.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const size_t cut = dir.find_last_of('\\');
  // Parents are made first, because CreateDirectoryA makes one level. The test cut > 2 stops at
  // the drive root: for "C:\a" the last backslash is at index 2, so "C:" itself is not tried.
  if (cut != std::string::npos && cut > 2 && !MakeFolders(dir.substr(0, cut))) return false;
  return CreateDirectoryA(dir.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Deletes the contents but keeps the folder itself. Failed deletions go unreported here;
// ResetFolder notices them by listing the folder afterwards.
static void EmptyFolder(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = fd.cFileName;
    // In a do-while, continue jumps to the condition, so FindNextFileA still advances. Without
    // this skip the recursion would enter the folder itself and its parent.
    if (name == "." || name == "..") continue;
    const std::string full = dir + "\\" + name;
    // Windows refuses to delete a read-only file, so the attribute is cleared first.
    SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // RemoveDirectoryA works on empty folders only, hence the recursion before it.
      EmptyFolder(full);
      RemoveDirectoryA(full.c_str());
    } else {
      DeleteFileA(full.c_str());
    }
  } while (FindNextFileA(f, &fd));
  FindClose(f);
}

bool ResetFolder(const std::string& dir) {
  if (!MakeFolders(dir)) return false;
  EmptyFolder(dir);
  return ListFolder(dir).empty();
}

std::vector<std::string> ListFolder(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = fd.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(f, &fd));
  FindClose(f);
  // Sorted, so that callers don't depend on the order in which the file system returns names.
  std::sort(names.begin(), names.end());
  return names;
}

// --- libjpeg --------------------------------------------------------------

namespace {

// pub must stay the first member: libjpeg hands back a pointer to it, and ErrExit casts that to
// the whole struct.
struct Err {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted first, then control
// jumps to the setjmp in the calling function, which must have been set by then.
void ErrExit(j_common_ptr c) {
  Err* e = reinterpret_cast<Err*>(c->err);
  (*c->err->format_message)(c, e->text);
  longjmp(e->jump, 1);
}

// Keeps messages off stderr. Warnings are still counted in num_warnings, which DecodeJpeg looks
// at.
void Silent(j_common_ptr) {}

struct Decoder {
  Err err;
  jpeg_decompress_struct d;
  Decoder() {
    // jpeg_std_error fills in all the hooks, so the overrides have to follow it, and d.err must be
    // set before jpeg_create_decompress, which may already report errors.
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrExit;
    err.pub.output_message = Silent;
    err.text[0] = '\0';
    jpeg_create_decompress(&d);
  }
  ~Decoder() { jpeg_destroy_decompress(&d); }
};

}  // namespace

bool DecodeJpeg(const Bytes& jpeg, Picture* out, std::string* error) {
  // Declared before setjmp, so that the object still exists after a jump and its destructor
  // releases the libjpeg memory on return.
  Decoder dec;
  if (setjmp(dec.err.jump)) {
    if (error) *error = dec.err.text;
    return false;
  }
  // The source manager reads from the caller's buffer without copying it, so jpeg must stay alive
  // until decoding ends.
  jpeg_mem_src(&dec.d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&dec.d, TRUE);
  jpeg_start_decompress(&dec.d);
  out->width = int(dec.d.output_width);
  out->height = int(dec.d.output_height);
  out->components = dec.d.output_components;
  // Rows are packed without padding: a picture 5 wide with 3 components has a stride of 15, and
  // row 2 starts at byte 30.
  const size_t stride = size_t(out->width) * size_t(out->components);
  out->pixels.assign(stride * size_t(out->height), 0);
  while (dec.d.output_scanline < dec.d.output_height) {
    JSAMPROW row = out->pixels.data() + stride * dec.d.output_scanline;
    jpeg_read_scanlines(&dec.d, &row, 1);
  }
  jpeg_finish_decompress(&dec.d);
  // Recoverable damage, such as truncated data, only raises the warning count. The picture is
  // filled then, but the result is false and error is left untouched.
  return dec.err.pub.num_warnings == 0;
}

// Reads binary PGM (P5) and PPM (P6) with 8-bit samples. The header numbers are width, height and
// maximum value: "P6 2 1 255" needs 2 * 1 * 3 = 6 sample bytes. Extra bytes after the samples are
// ignored.
bool ReadPnm(const std::string& path, Picture* out) {
  Bytes b;
  if (!ReadBytes(path, &b) || b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return false;
  out->components = b[1] == '6' ? 3 : 1;
  size_t pos = 2;
  int values[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    // White space and comments may alternate before a number. A comment is skipped up to its
    // newline, which the next round takes as white space.
    while (pos < b.size() && (isspace(b[pos]) || b[pos] == '#')) {
      if (b[pos] == '#')
        while (pos < b.size() && b[pos] != '\n') ++pos;
      else
        ++pos;
    }
    while (pos < b.size() && isdigit(b[pos])) values[k] = values[k] * 10 + (b[pos++] - '0');
  }
  ++pos;  // the single white space before the samples
  if (values[2] != 255) return false;
  out->width = values[0];
  out->height = values[1];
  const size_t n = size_t(out->width) * size_t(out->height) * size_t(out->components);
  if (pos + n > b.size()) return false;
  out->pixels.assign(b.begin() + long(pos), b.begin() + long(pos + n));
  return true;
}

// Fetches the quantised coefficients straight from the entropy decoder, with no inverse DCT, so a
// lossless transform can be checked exactly. Unlike in DecodeJpeg, warnings do not make the result
// false.
bool ReadCoefficients(const Bytes& jpeg, Coefficients* out) {
  Decoder dec;
  if (setjmp(dec.err.jump)) return false;
  jpeg_mem_src(&dec.d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&dec.d, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&dec.d);
  out->width = int(dec.d.image_width);
  out->height = int(dec.d.image_height);
  out->comps.clear();
  for (int ci = 0; ci < dec.d.num_components; ++ci) {
    jpeg_component_info* c = &dec.d.comp_info[ci];
    ComponentCoefficients cc;
    cc.h = c->h_samp_factor;
    cc.v = c->v_samp_factor;
    cc.widthInBlocks = c->width_in_blocks;
    cc.heightInBlocks = c->height_in_blocks;
    // libjpeg attaches the quantisation table to a component while it reads the scans, so this
    // must come after jpeg_read_coefficients.
    cc.quant.assign(c->quant_table->quantval, c->quant_table->quantval + DCTSIZE2);
    for (JDIMENSION y = 0; y < c->height_in_blocks; ++y) {
      // One block row is requested at a time, read-only. The pointer holds only until the next
      // access, so the values are copied at once. Blocks end up row by row, 64 values each: with 3
      // blocks per row, block x=1, y=2 starts at (2 * 3 + 1) * 64 = 448.
      JBLOCKARRAY row = (*dec.d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&dec.d), arrays[ci], y, 1, FALSE);
      for (JDIMENSION x = 0; x < c->width_in_blocks; ++x)
        cc.blocks.insert(cc.blocks.end(), row[0][x], row[0][x] + DCTSIZE2);
    }
    out->comps.push_back(std::move(cc));
  }
  jpeg_finish_decompress(&dec.d);
  return true;
}

// Collects the header segments up to the scan data or end marker. Malformed input ends the walk,
// and the segments found so far are returned.
std::vector<Segment> ReadSegments(const Bytes& jpeg) {
  std::vector<Segment> segs;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return segs;
  size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    if (jpeg[pos] != 0xFF) break;
    const int marker = jpeg[pos + 1];
    // Extra 0xFF bytes are legal fill before a marker, so step by one and look again.
    if (marker == 0xFF) { ++pos; continue; }
    if (marker == 0xDA || marker == 0xD9) break;
    // The length counts its own two bytes but not the marker. With length 8 the payload is the 6
    // bytes from pos + 4, and the next marker is at pos + 10.
    const size_t len = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (len < 2 || pos + 2 + len > jpeg.size()) break;
    Segment s;
    s.marker = marker;
    s.payload.assign(jpeg.begin() + long(pos + 4), jpeg.begin() + long(pos + 2 + len));
    segs.push_back(std::move(s));
    pos += 2 + len;
  }
  return segs;
}

// --- Exif -----------------------------------------------------------------

namespace {

const uint16_t ASCII = 2, SHORT = 3, LONG = 4, UNDEFINED = 7;

// One 12-byte directory entry to be written by writeIfd in BuildExif. Inline SHORT and LONG values
// come from inlineValue, so that byte order can be applied; other inline types copy value as it
// is, at most 4 bytes.
struct EntryRecipe {
  uint16_t tag, type;
  uint32_t count;
  Bytes value;       // out-of-line bytes (more than 4), or the inline field
  uint32_t inlineValue = 0;  // for SHORT/LONG inline values
  bool isInline = true;
  uint32_t at = 0;           // where an out-of-line value goes; 0: the IFD's value area
};

}  // namespace

// Offsets count from the TIFF header, which follows the 6-byte Exif signature, hence the + 6. The
// payload must already have its full size.
void ExifLayout::Put16(uint32_t off, uint16_t v) {
  uint8_t* p = payload.data() + 6 + off;
  if (big) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
  else { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
}

void ExifLayout::Put32(uint32_t off, uint32_t v) {
  uint8_t* p = payload.data() + 6 + off;
  // For 0x12345678 the first byte is 0x12 in big-endian order (shift 24) and 0x78 in little-endian
  // order (shift 0).
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// Works in two passes: first all offsets are fixed, then the bytes are written, because earlier
// directories point to later ones. The order is IFD0, make text, Exif IFD, maker note, interop
// IFD, IFD1, thumbnail, description, with the optional parts left out when the recipe lacks them.
ExifLayout BuildExif(const ExifRecipe& recipe) {
  ExifLayout L;
  L.big = recipe.bigEndian;
  const bool thumb = !recipe.thumbnail.empty();
  const bool desc = !recipe.descriptionAfterThumbnail.empty();
  const std::string make = "Lumora test";
  // The terminating NUL is included, since an ASCII entry's count covers it.
  const Bytes makeBytes(make.c_str(), make.c_str() + make.size() + 1);
  const Bytes descBytes(recipe.descriptionAfterThumbnail.c_str(),
                        recipe.descriptionAfterThumbnail.c_str() + recipe.descriptionAfterThumbnail.size() + 1);

  // An entry count of 2 bytes, 12 bytes per entry and a 4-byte link to the next directory. With
  // IFD0 at 8 and 3 entries this is 42, so its values start at 50; the 12-byte make text ends at
  // 62, where the Exif IFD begins.
  auto ifdSize = [](size_t n) { return uint32_t(2 + 12 * n + 4); };
  auto even = [](uint32_t v) { return (v + 1) & ~1u; };
  // These counts must match the entries pushed below. A new entry without a change here would
  // overwrite whatever follows the directory.
  const size_t n0 = desc ? 4 : 3;
  const size_t nExif = 3 + (recipe.makerNoteBytes ? 1 : 0) + (recipe.interop ? 1 : 0);

  L.ifd0 = recipe.ifd0Offset;
  const uint32_t ifd0Values = L.ifd0 + ifdSize(n0);
  L.exifIfd = even(ifd0Values + uint32_t(makeBytes.size()));
  const uint32_t exifValues = L.exifIfd + ifdSize(nExif);
  uint32_t next = exifValues + uint32_t(recipe.makerNoteBytes);  // any length, no padding
  if (recipe.interop) {
    L.interopIfd = next;
    next += ifdSize(1);
  }
  if (thumb) {
    L.ifd1 = next;
    next += ifdSize(3);
    L.thumbnail = next;
    next += uint32_t(recipe.thumbnail.size());
  }
  const uint32_t descOffset = next;
  if (desc) next += uint32_t(descBytes.size());
  const uint32_t tiffSize = next;

  // Zero filling matters: an inline SHORT sets just 2 of its 4 value bytes, and the padding byte
  // is never written.
  L.payload.assign(6 + tiffSize, 0);
  memcpy(L.payload.data(), "Exif\0\0", 6);
  L.payload[6] = L.payload[7] = recipe.bigEndian ? 'M' : 'I';
  L.Put16(2, 42);
  L.Put32(4, recipe.ifd0Offset);

  // Writes one directory and returns the position of its next-directory link. Out-of-line values
  // go to e.at if set, otherwise to *valuesAt, which moves on by their size.
  auto writeIfd = [&](uint32_t at, const std::vector<EntryRecipe>& entries, uint32_t nextIfd, uint32_t* valuesAt) {
    L.Put16(at, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      const EntryRecipe& e = entries[i];
      const uint32_t p = at + 2 + uint32_t(12 * i);
      // The tags used across the directories are all different, so the tag alone finds an entry.
      L.entry[e.tag] = p;
      L.Put16(p, e.tag);
      L.Put16(p + 2, e.type);
      L.Put32(p + 4, e.count);
      if (!e.isInline) {
        uint32_t where = e.at;
        if (where == 0) {
          where = *valuesAt;
          *valuesAt += uint32_t(e.value.size());
        }
        L.Put32(p + 8, where);
        memcpy(L.payload.data() + 6 + where, e.value.data(), e.value.size());
      } else if (e.type == SHORT) {
        // A short value sits in the first two bytes of the field in either byte order, so it can't
        // be written with Put32.
        L.Put16(p + 8, uint16_t(e.inlineValue));
      } else if (e.type == LONG) {
        L.Put32(p + 8, e.inlineValue);
      } else {
        memcpy(L.payload.data() + 6 + p + 8, e.value.data(), e.value.size());
      }
    }
    L.Put32(at + 2 + uint32_t(12 * entries.size()), nextIfd);
    return at + 2 + uint32_t(12 * entries.size());
  };

  // IFD0
  std::vector<EntryRecipe> e0;
  // Entries are pushed in ascending tag order, as TIFF demands, so a new one has to go in its
  // sorted place.
  if (desc) {
    EntryRecipe d{270, ASCII, uint32_t(descBytes.size()), descBytes};
    d.isInline = false;
    d.at = descOffset;  // behind the thumbnail
    e0.push_back(d);
  }
  EntryRecipe m{271, ASCII, uint32_t(makeBytes.size()), makeBytes};
  m.isInline = false;
  e0.push_back(m);
  EntryRecipe o{274, SHORT, 1, {}};
  o.inlineValue = 1;
  e0.push_back(o);
  EntryRecipe ex{34665, LONG, 1, {}};
  ex.inlineValue = L.exifIfd;
  e0.push_back(ex);
  uint32_t values = ifd0Values;
  L.ifd0Next = writeIfd(L.ifd0, e0, thumb ? L.ifd1 : 0, &values);

  // Exif IFD
  std::vector<EntryRecipe> e1;
  e1.push_back(EntryRecipe{36864, UNDEFINED, 4, Bytes{'0', '2', '3', '0'}});
  if (recipe.makerNoteBytes) {
    Bytes note(recipe.makerNoteBytes);
    // A repeatable pattern (3, 10, 17, ...) that lets a test notice moved or altered bytes.
    for (size_t i = 0; i < note.size(); ++i) note[i] = uint8_t(i * 7 + 3);
    EntryRecipe n{37500, UNDEFINED, uint32_t(note.size()), note};
    n.isInline = false;
    e1.push_back(n);
  }
  EntryRecipe px{40962, recipe.pixelXType, 1, {}};
  px.inlineValue = recipe.pixelX;
  e1.push_back(px);
  EntryRecipe py{40963, recipe.pixelYType, 1, {}};
  py.inlineValue = recipe.pixelY;
  e1.push_back(py);
  if (recipe.interop) {
    EntryRecipe io{40965, LONG, 1, {}};
    io.inlineValue = L.interopIfd;
    e1.push_back(io);
  }
  // The maker note is the one out-of-line value here, so it lands exactly at exifValues, in the
  // space reserved above.
  values = exifValues;
  writeIfd(L.exifIfd, e1, 0, &values);

  if (recipe.interop) {
    std::vector<EntryRecipe> e2{EntryRecipe{1, ASCII, 4, Bytes{'R', '9', '8', 0}}};
    writeIfd(L.interopIfd, e2, 0, &values);
  }
  if (thumb) {
    std::vector<EntryRecipe> e3;
    EntryRecipe c{259, SHORT, 1, {}};
    c.inlineValue = 6;
    e3.push_back(c);
    EntryRecipe to{513, LONG, 1, {}};
    to.inlineValue = L.thumbnail;
    e3.push_back(to);
    EntryRecipe tl{514, LONG, 1, {}};
    tl.inlineValue = uint32_t(recipe.thumbnail.size());
    e3.push_back(tl);
    L.ifd1Next = writeIfd(L.ifd1, e3, 0, &values);
    memcpy(L.payload.data() + 6 + L.thumbnail, recipe.thumbnail.data(), recipe.thumbnail.size());
  }
  return L;
}

// Reads back the fields BuildExif can write, following the offsets in the payload. ok becomes true
// only at the end; after a failure, fields read earlier keep their values.
ExifRead ReadExif(const Bytes& payload) {
  ExifRead r;
  if (payload.size() < 14 || memcmp(payload.data(), "Exif\0\0", 6) != 0) return r;
  const uint8_t* t = payload.data() + 6;
  const size_t n = payload.size() - 6;
  r.big = t[0] == 'M';
  auto g16 = [&](size_t o) -> uint32_t {
    // Each read is checked against the TIFF size; the throw leaves the nested lambdas and loops
    // for the catch below.
    if (o + 2 > n) throw 1;
    return r.big ? uint32_t(t[o] << 8 | t[o + 1]) : uint32_t(t[o + 1] << 8 | t[o]);
  };
  auto g32 = [&](size_t o) -> uint32_t {
    if (o + 4 > n) throw 1;
    return r.big ? uint32_t(t[o]) << 24 | uint32_t(t[o + 1]) << 16 | uint32_t(t[o + 2]) << 8 | t[o + 3]
                 : uint32_t(t[o + 3]) << 24 | uint32_t(t[o + 2]) << 16 | uint32_t(t[o + 1]) << 8 | t[o];
  };
  auto value = [&](size_t e) { return g16(e + 2) == SHORT ? g16(e + 8) : g32(e + 8); };
  auto text = [&](size_t e) {
    const uint32_t count = g32(e + 4);
    // Up to 4 bytes of text are stored in the entry itself; longer text is reached through an
    // offset. strnlen then cuts at the first NUL or at count.
    const size_t at = count > 4 ? g32(e + 8) : e + 8;
    if (at + count > n) throw 1;
    return std::string(reinterpret_cast<const char*>(t + at), strnlen(reinterpret_cast<const char*>(t + at), count));
  };
  try {
    const uint32_t ifd0 = g32(4);
    uint32_t exif = 0;
    for (uint32_t i = 0, c = g16(ifd0); i < c; ++i) {
      const size_t e = ifd0 + 2 + 12 * i;
      if (g16(e) == 34665) exif = g32(e + 8);
      if (g16(e) == 270) r.description = text(e);
      if (g16(e) == 271) r.make = text(e);
    }
    if (exif != 0) {
      for (uint32_t i = 0, c = g16(exif); i < c; ++i) {
        const size_t e = exif + 2 + 12 * i;
        if (g16(e) == 40962) { r.pixelXType = uint16_t(g16(e + 2)); r.pixelX = value(e); }
        if (g16(e) == 40963) { r.pixelYType = uint16_t(g16(e + 2)); r.pixelY = value(e); }
      }
    }
    // The link to IFD1 follows the last IFD0 entry; zero means there is no thumbnail directory,
    // which is not an error.
    const uint32_t ifd1 = g32(ifd0 + 2 + 12 * g16(ifd0));
    if (ifd1 != 0) {
      for (uint32_t i = 0, c = g16(ifd1); i < c; ++i) {
        const size_t e = ifd1 + 2 + 12 * i;
        if (g16(e) == 513) r.thumbOffset = value(e);
        if (g16(e) == 514) r.thumbLength = value(e);
      }
      // A thumbnail reaching past the payload returns before ok is set, with its offset and length
      // still reported.
      if (r.thumbOffset + size_t(r.thumbLength) > n) return r;
      r.thumbnail.assign(t + r.thumbOffset, t + r.thumbOffset + r.thumbLength);
    }
    r.ok = true;
  } catch (int) {
    r.ok = false;
  }
  return r;
}

static Bytes SegmentBytes(int marker, const Bytes& payload) {
  // The big-endian length includes its own two bytes: a 10-byte payload gives 00 0C. Sixteen bits
  // limit the payload to 65533 bytes.
  Bytes s{0xFF, uint8_t(marker), uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

// Puts the payload in an APP1 segment at the front of the file. An APP0 directly after the start
// marker is kept ahead of it or dropped, depending on keepJfif. The input must hold at least the
// 2-byte start marker.
Bytes InsertApp1(const Bytes& jpeg, const Bytes& payload, bool keepJfif) {
  size_t pos = 2;
  size_t jfifEnd = 0;
  // The length field is at byte 4 and counts itself, so a length of 16 makes the segment end at
  // 20. Zero means no APP0 was found.
  if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) jfifEnd = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  if (jfifEnd != 0) {
    if (keepJfif) out.insert(out.end(), jpeg.begin() + 2, jpeg.begin() + long(jfifEnd));
    pos = jfifEnd;
  }
  const Bytes seg = SegmentBytes(0xE1, payload);
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + long(pos), jpeg.end());
  return out;
}

// Inserts the segment behind the leading run of APPn and comment segments, before the first other
// marker, so existing metadata keeps its order and stays in front.
Bytes AppendSegment(const Bytes& jpeg, int marker, const Bytes& payload) {
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF &&
         ((jpeg[pos + 1] >= 0xE0 && jpeg[pos + 1] <= 0xEF) || jpeg[pos + 1] == 0xFE))
    pos += 2 + (size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
  Bytes out(jpeg.begin(), jpeg.begin() + long(pos));
  const Bytes seg = SegmentBytes(marker, payload);
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + long(pos), jpeg.end());
  return out;
}

}  // namespace jt
