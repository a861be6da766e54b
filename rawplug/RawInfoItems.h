// Information items that the raw plug-in emits for a K7R file. Their ids are
// the property ids of image objects (the one vocabulary in PropertyIds.h):
// kroFileIO hands the items on to the image model, which stores them as the
// image's properties under the same numbers.
//
// Every item but the three bare four-byte ones (full width, full height and
// the raw session) is in the property form: the payload, two zero bytes and
// a 32-bit type code; its size counts all three.
#pragma once
#include "PropertyIds.h"

enum RawInfoType {
    RAW_INFO_TYPE_BYTES = PROP_TYPE_BYTES,
    RAW_INFO_TYPE_SHORT = PROP_TYPE_SHORT,
    RAW_INFO_TYPE_LONG = PROP_TYPE_LONG,
    RAW_INFO_TYPE_STRING = PROP_TYPE_STRING,        // UTF-16, no terminator (the two zero bytes end it)
    RAW_INFO_TYPE_RATIONAL = PROP_TYPE_RATIONAL,    // u32 numerator, u32 denominator
    RAW_INFO_TYPE_SRATIONAL = PROP_TYPE_SRATIONAL   // i32 numerator, i32 denominator
};

// Item 10003: a kroPltfm block handle handed over for freeing (the image model
// keeps a thumbnail's descriptor block under the same id).
enum { PROP_THUMBNAIL_BLOCK = PROP_THUMBNAIL_DIB };
