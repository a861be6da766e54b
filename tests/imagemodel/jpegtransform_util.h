// Helpers of the lossless JPEG transformation tests: files and folders, an
// independent decoder and coefficient reader, a JPEG segment walker, and an
// Exif builder and reader written separately from the code under test.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jt {

using Bytes = std::vector<uint8_t>;

// The reference folder made by the fixture step, as a Windows path.
std::string FixtureDir();
std::string Fixture(const std::string& name);

bool ReadBytes(const std::string& path, Bytes* out);
Bytes ReadBytesOrEmpty(const std::string& path);
bool WriteBytes(const std::string& path, const Bytes& data);
bool FileExists(const std::string& path);
// Makes the folder (and its parents) and empties it.
bool ResetFolder(const std::string& dir);
// Names of the files in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& dir);

struct Picture {
  int width = 0;
  int height = 0;
  int components = 0;
  Bytes pixels;
};
// Decodes as djpeg does by default (RGB or greyscale output).
bool DecodeJpeg(const Bytes& jpeg, Picture* out, std::string* error = nullptr);
bool ReadPnm(const std::string& path, Picture* out);

struct ComponentCoefficients {
  int h = 0, v = 0;
  unsigned widthInBlocks = 0, heightInBlocks = 0;
  std::vector<int16_t> blocks;   // the real blocks only, row by row
  std::vector<uint16_t> quant;   // the component's quantisation table
};
struct Coefficients {
  int width = 0, height = 0;
  std::vector<ComponentCoefficients> comps;
};
bool ReadCoefficients(const Bytes& jpeg, Coefficients* out);

struct Segment {
  int marker = 0;   // 0xE0.. for APPn, 0xFE COM, ...
  Bytes payload;    // without the length field
};
// The segments between SOI and SOS.
std::vector<Segment> ReadSegments(const Bytes& jpeg);

// --- Exif -----------------------------------------------------------------

struct ExifRecipe {
  bool bigEndian = false;
  uint32_t ifd0Offset = 8;
  uint16_t pixelXType = 3;      // SHORT
  uint16_t pixelYType = 4;      // LONG
  uint32_t pixelX = 0, pixelY = 0;
  Bytes thumbnail;              // empty: no IFD1
  bool interop = true;
  size_t makerNoteBytes = 0;    // an UNDEFINED MakerNote in the Exif IFD
  std::string descriptionAfterThumbnail;  // an ImageDescription stored behind the thumbnail
};

struct ExifLayout {
  Bytes payload;                 // "Exif\0\0" + TIFF data
  std::map<uint16_t, uint32_t> entry;  // TIFF offset of each entry by tag
  uint32_t ifd0 = 0, exifIfd = 0, interopIfd = 0, ifd1 = 0, thumbnail = 0;
  uint32_t ifd0Next = 0, ifd1Next = 0;  // TIFF offsets of the link fields
  bool big = false;

  void Put16(uint32_t tiffOffset, uint16_t v);
  void Put32(uint32_t tiffOffset, uint32_t v);
};
ExifLayout BuildExif(const ExifRecipe& recipe);

struct ExifRead {
  bool ok = false;
  bool big = false;
  uint16_t pixelXType = 0, pixelYType = 0;
  uint32_t pixelX = 0, pixelY = 0;
  uint32_t thumbOffset = 0, thumbLength = 0;
  Bytes thumbnail;
  std::string description;
  std::string make;
};
ExifRead ReadExif(const Bytes& payload);

// A JPEG with the payload inserted as APP1 after SOI, or after the JFIF APP0
// when keepJfif is set (which is dropped otherwise).
Bytes InsertApp1(const Bytes& jpeg, const Bytes& payload, bool keepJfif);
// A JPEG with a segment inserted after its leading APPn and COM segments.
Bytes AppendSegment(const Bytes& jpeg, int marker, const Bytes& payload);

}  // namespace jt
