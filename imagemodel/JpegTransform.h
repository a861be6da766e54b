// Lossless JPEG transformation: turning and mirroring JPEG files on disk
// without recompression, keeping every application marker and the Exif data
// consistent with the new picture (pixel dimensions, embedded thumbnail).
//
// Paths are 8-bit (ANSI) strings. A destination file is never written in
// place: the new file is written beside it under a temporary name and moved
// over the destination only once it is complete, so on every failure the
// destination (which may be the source itself) is left as it was and no
// temporary file remains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The eight transforms. Edges that do not fill a whole MCU are trimmed where
// the transform would otherwise have to move a partial MCU.
enum TransformCode : int {
  TRANSFORM_NONE = 0,        // coefficients copied unchanged
  TRANSFORM_FLIP_H = 1,      // mirror left-right
  TRANSFORM_FLIP_V = 2,      // mirror top-bottom
  TRANSFORM_TRANSPOSE = 3,   // across the top-left to bottom-right diagonal
  TRANSFORM_TRANSVERSE = 4,  // across the top-right to bottom-left diagonal
  TRANSFORM_ROT_90 = 5,      // 90 degrees clockwise
  TRANSFORM_ROT_180 = 6,
  TRANSFORM_ROT_270 = 7,     // 270 degrees clockwise
};

// Results of the operations below.
enum : int {
  JPEGX_OK = 0,
  JPEGX_ERR_JPEG = -1,    // libjpeg error, damaged data or Exif data that fails its checks
  JPEGX_ERR_ARG = -2,     // missing argument or unknown transform code
  JPEGX_ERR_FILE = -3,    // a file cannot be opened, holds no JPEG start, or cannot be replaced
  JPEGX_ERR_MEMORY = -4,  // out of memory
  JPEGX_ERR_EMPTY = -5,   // the transform leaves a width or height of 0
};

// Working record of the Exif rewrite of one transformation.
struct ExifInfo {
  uint32_t NewWidth = 0;              // size after the transform
  uint32_t NewHeight = 0;
  uint32_t App1Length = 0;            // length field of the APP1 segment (payload + 2)
  uint32_t ThumbnailLengthEntry = 0;  // offset of tag 514's value field in the TIFF data, 0 when absent
  uint32_t ThumbnailLength = 0;
  uint32_t ThumbnailOffsetEntry = 0;  // offset of tag 513's value field in the TIFF data, 0 when absent
  uint32_t ThumbnailOffset = 0;       // from the TIFF header
  int ByteOrder = 0;                  // 0 "II" little-endian, 1 "MM" big-endian
  uint16_t ThumbnailOffsetType = 0;   // SHORT (3) or LONG (4)
  uint16_t ThumbnailLengthType = 0;
  bool DataAfterThumbnail = false;    // an IFD or value lies behind the thumbnail
};

// Turns source into destination. With keepExif, an Exif APP1 gets its
// PixelXDimension/PixelYDimension set to the new size and its JPEG thumbnail
// turned the same way; Exif data that fails the structural checks is an
// error. Destination and source may be the same file.
int TransformJpegFile(const char* destPath, const char* srcPath, int code, int keepExif);

// Size of the picture after the transform. Width and height are 0 on failure.
int GetTransformedJpegSize(const char* path, int* width, int* height, int code);

// Turns source into destination, copying every marker; the Exif pixel
// dimensions follow a change of size, the thumbnail is left as it is.
int TransformJpegCoefficients(const char* destPath, const char* srcPath, int code);

// Exif building blocks (exposed for the transformation's tests).

// Checks an APP1 payload ("Exif", two zero bytes, TIFF data) as a whole:
// header, every IFD reached from IFD0 (the chain, the Exif and the
// interoperability IFDs), entry types and the bounds of every value. Rewrites
// PixelXDimension/PixelYDimension to info->NewWidth/NewHeight when they differ
// and fills the thumbnail fields of info. Returns JPEGX_OK, or JPEGX_ERR_JPEG
// (payload untouched) when any check fails.
int ParseExifHeader(uint8_t* payload, size_t length, ExifInfo* info);

// Builds the new APP1 payload from a payload that passed ParseExifHeader and
// the turned thumbnail (none when info describes no thumbnail). The thumbnail
// stays where it was and the payload ends with it, unless IFDs or values lie
// behind it; then the payload is kept whole and the thumbnail appended.
// JPEGX_ERR_JPEG when the segment would exceed 65535 bytes.
int BuildExifApp1(const uint8_t* payload, size_t length, const ExifInfo& info,
                  const uint8_t* thumbnail, size_t thumbnailLength, std::vector<uint8_t>* out);

// True when the payload starts like Exif data that ParseExifHeader would
// accept the header of ("Exif\0\0", a byte order mark and 42).
bool IsExifPayload(const uint8_t* payload, size_t length);

// Rewrites the PixelXDimension/PixelYDimension entries of the Exif IFD as
// LONG values; anything that does not fit leaves the data untouched. Returns
// the number of entries rewritten.
int AdjustExifDimensions(uint8_t* tiff, size_t length, uint32_t width, uint32_t height);
