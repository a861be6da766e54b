// Finding and reading the print-matching block of a JPEG or TIFF file.
#pragma once
#include <stdint.h>
#include <stddef.h>

namespace pdpim {

// The correction parameters a block carries; the defaults are neutral.
struct PimParams {
    int infoType = 0;     // 0: the file has no block
    int gamma = 220;      // source gamma x 100
    int colorSpace = 0;   // 0 sRGB, 1 wide-gamut (Adobe RGB primaries)
    int contrast = 0;     // -100..100
    int brightness = 0;   // -100..100
    int saturation = 0;   // -100..100
    int sharpness = 0;    // 0..100
};

// Largest block accepted; real blocks are a few dozen bytes.
constexpr uint32_t kMaxBlockSize = 65536;
// How far into a JPEG its markers are walked looking for the Exif segment.
constexpr uint32_t kMaxJpegHeaderScan = 16u << 20;

// Parses one block. Returns 0 or a PIM_ERR_* status.
int ParseBlock(const uint8_t* data, size_t size, PimParams* out);

// Reads the file's block (a file without one gives infoType 0).
// Returns 0 or a PIM_ERR_* status.
int ReadFileParams(const char* path, PimParams* out);

}  // namespace pdpim
