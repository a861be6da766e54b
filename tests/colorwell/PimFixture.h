// Writes print-matching blocks (Exif tag 0xC4A5) into JPEG and TIFF files,
// sound ones and damaged ones, for the tests.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace cwtest {

struct PimRecord {
    uint16_t id;
    std::vector<uint8_t> data;
    int sizeField = -1;  // the size written in the record header; -1: the data's size
};

// A record holding one 16-bit value.
PimRecord Value(uint16_t id, int value);

struct PimBlockPlan {
    int infoType = 6;
    std::vector<PimRecord> records;
    int countField = -1;   // record count in the header; -1: the records' number
    size_t cutTo = 0;      // non-zero: the block is cut to this many bytes
};

std::vector<uint8_t> MakeBlock(const PimBlockPlan& plan);

// How the tag itself is written.
struct TagPlan {
    int64_t countField = -1;  // the tag's count; -1: the block's size
    uint16_t type = 7;
    bool inExifIfd = false;   // JPEG: the tag in the Exif IFD instead of IFD0
};

// Copies of a JPEG (an Exif APP1 segment after SOI/APP0) and of a TIFF (a new
// IFD0 with the old entries and the tag, the block appended) with the block.
bool JpegWithBlock(const std::string& source, const std::string& target, const std::vector<uint8_t>& block,
                   const TagPlan& tag = TagPlan());
bool TiffWithBlock(const std::string& source, const std::string& target, const std::vector<uint8_t>& block,
                   const TagPlan& tag = TagPlan());

// Changes the picture size a header states: IFD0's width and length of a
// TIFF, the frame header of a JPEG.
bool PatchStatedSize(const std::string& path, uint32_t width, uint32_t height);

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace cwtest
