// The numbered metadata properties of image objects: ids, value types and
// the request record of KRO_IMAGE_GET_PROPERTY / KRO_IMAGE_SET_PROPERTY. The
// raw plug-in emits the same ids as information items.
//
// Stored form (PropertyValue): the payload, two zero bytes, then the 32-bit
// type code; the size counts all three. PROP_MARK, PROP_IMAGE_WIDTH,
// PROP_IMAGE_HEIGHT, PROP_RAW_SESSION and PROP_THUMBNAIL_DIB are four bare
// bytes without type; PROP_ICC_PROFILE is the profile followed directly by
// type 5. Texts are UTF-16 without terminator (the two zero bytes end them).
#pragma once
#include "KroCore.h"

typedef KroPropertyRequest PropertyRequest;

enum PropertyType {
    PROP_TYPE_BYTES     = 0,
    PROP_TYPE_ICC       = 5,
    PROP_TYPE_SHORT     = 8,
    PROP_TYPE_LONG      = 10,
    PROP_TYPE_STRING    = 12,
    PROP_TYPE_RATIONAL  = 14,   // u32 numerator, u32 denominator pairs
    PROP_TYPE_SRATIONAL = 15    // i32 pairs
};

enum PropertyId {
    PROP_THUMBNAIL_DIB            = 10003,
    PROP_MAKE                     = 11007,
    PROP_MODEL                    = 11008,
    PROP_ORIENTATION              = 11010,
    PROP_SOFTWARE                 = 11019,
    PROP_DATE_TIME                = 11020,
    PROP_WHITE_POINT              = 11022,
    PROP_PRIMARY_CHROMATICITIES   = 11023,
    PROP_YCBCR_COEFFICIENTS       = 11026,
    PROP_YCBCR_POSITIONING        = 11028,
    PROP_EXPOSURE_TIME            = 11501,
    PROP_F_NUMBER                 = 11502,
    PROP_EXPOSURE_PROGRAM         = 11503,
    PROP_ISO_SPEED                = 11505,
    PROP_EXIF_VERSION             = 11507,
    PROP_DATE_TIME_ORIGINAL       = 11508,
    PROP_DATE_TIME_DIGITIZED      = 11509,
    PROP_COMPONENTS_CONFIGURATION = 11510,
    PROP_SHUTTER_SPEED_VALUE      = 11512,
    PROP_APERTURE_VALUE           = 11513,
    PROP_EXPOSURE_BIAS            = 11515,
    PROP_METERING_MODE            = 11518,
    PROP_LIGHT_SOURCE             = 11519,
    PROP_FLASH                    = 11520,
    PROP_FOCAL_LENGTH             = 11521,
    PROP_USER_COMMENT             = 11523,
    PROP_FLASHPIX_VERSION         = 11527,
    PROP_COLOR_SPACE              = 11528,
    PROP_PIXEL_X_DIMENSION        = 11529,
    PROP_PIXEL_Y_DIMENSION        = 11530,
    PROP_IMAGE_UNIQUE_ID          = 11557,
    PROP_GAMMA                    = 11558,
    PROP_CAMERA_SERIAL            = 11901,
    PROP_DRIVE_MODE               = 11902,
    PROP_RESOLUTION               = 11903,
    PROP_AF_MODE                  = 11904,
    PROP_WB_DESCRIPTION           = 11906,
    PROP_EXPOSURE_PROGRAM_TEXT    = 11907,
    PROP_METERING_TEXT            = 11908,
    PROP_LENS_RANGE               = 11909,
    PROP_COLOR_SPACE_NAME         = 11910,
    PROP_STORED_EXPOSURE          = 11911,
    PROP_STORED_CONTRAST          = 11912,
    PROP_STORED_BLACKNESS         = 11913,
    PROP_STORED_HIGHLIGHT         = 11914,
    PROP_STORED_SATURATION        = 11915,
    PROP_STORED_SHARPNESS         = 11916,
    PROP_STORED_FILL_LIGHT        = 11917,
    PROP_STORED_COLOR_ADJUST      = 11918,
    PROP_SETTINGS_LABEL           = 11919,
    PROP_QUALITY                  = 11920,
    PROP_SOFTWARE_VERSION         = 11922,
    PROP_MARK                     = 11945,
    PROP_FIRMWARE_VERSION         = 11957,
    PROP_IMAGE_WIDTH              = 14003,
    PROP_IMAGE_HEIGHT             = 14004,
    PROP_ICC_PROFILE              = 14005,
    PROP_RAW_SESSION              = 21140,
    // Further items of the raw plug-in.
    PROP_EXIF_BLOCK               = 10000,
    PROP_TEMP_FILE                = 10002, // a temporary file's UTF-16 name, handed over for deletion
    PROP_X_RESOLUTION             = 11014,
    PROP_Y_RESOLUTION             = 11015,
    PROP_RESOLUTION_UNIT          = 11017,
    PROP_SENSING_METHOD           = 11540,
    PROP_FILE_SOURCE              = 11541,
    PROP_CUSTOM_RENDERED          = 11545,
    PROP_EXPOSURE_MODE            = 11546,
    PROP_WHITE_BALANCE            = 11547,
    PROP_FOCAL_LENGTH_35MM        = 11549,
    PROP_SCENE_CAPTURE_TYPE       = 11550,
    PROP_FOCUS                    = 11905,
    PROP_FIRMWARE_TEXT            = 11921,
    PROP_BRACKET                  = 11923,
    PROP_MAKER_FIXED_SIZE         = 11926,
    PROP_MAKER_VERSION            = 11927,
    PROP_MAKER_RESERVED_SHORT     = 11928,
    PROP_MAKER_RESERVED_TEXT1     = 11929,
    PROP_LENS_MODEL               = 11933,
    PROP_MAKER_RESERVED_TEXT2     = 11934,
    PROP_MAKER_RESERVED_TEXT3     = 11935,
    PROP_MAKER_RESERVED_LONG1     = 11936,
    PROP_MAKER_RESERVED_LONG9     = 11944,
    PROP_LENS_APERTURE_RANGE      = 11946,
    PROP_APERTURE_TEXT            = 11947,
    PROP_SHUTTER_TEXT             = 11948,
    PROP_EXPOSURE_TIME_TEXT       = 11949,
    PROP_BURST                    = 11950,
    PROP_EXPOSURE_NET             = 11951,
    PROP_CAMERA_NAME              = 11952,
    PROP_IMAGE_BOARD_ID           = 11953,
    PROP_SENSOR_ID                = 11954,
    PROP_IMAGER_TEMPERATURE       = 11955,
    PROP_MAKER_RESERVED_RATIONAL  = 11956,
    PROP_WB_DESCRIPTION_COPY      = 11958, // Size of the full raw image, four bare bytes each.
    PROP_WB_DESC_ORIG             = 21101,
    PROP_PROCESSABLE              = 21114,
    PROP_STORED_UNIQUE_ID         = 21138,
};

// File type codes of KRO_IMAGE_GET_FILE_TYPE.
enum {
    IMAGE_TYPE_JPEG = 1,
    IMAGE_TYPE_TIFF = 3,
    IMAGE_TYPE_K7R  = 15
};

// ThumbnailDesc: the heap block PROP_THUMBNAIL_DIB names. Rows of width x 3
// bytes without padding lie bottom-up from Pixels on.
struct ThumbnailDesc {
    int32_t  Version;       // 2
    int32_t  BitsPerPixel;  // 24
    int32_t  Width;
    int32_t  Height;
    int32_t  Stride;        // Width x 3
    uint8_t* Pixels;        // first byte of the bottom row
};
