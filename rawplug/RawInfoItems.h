// Information-item ids that the raw plug-in emits for a K7R file, and the
// type codes of their values. The ids are the property ids of image objects:
// kroFileIO hands the items on to the image model, which stores them as the
// image's properties under the same numbers.
//
// Every item but the three bare four-byte ones (full width, full height and
// the raw session) is in the property form: the payload, two zero bytes and
// a 32-bit type code; its size counts all three.
#pragma once

enum RawInfoType {
    RAW_INFO_TYPE_BYTES = 0,
    RAW_INFO_TYPE_SHORT = 8,
    RAW_INFO_TYPE_LONG = 10,
    RAW_INFO_TYPE_STRING = 12,     // UTF-16, no terminator (the two zero bytes end it)
    RAW_INFO_TYPE_RATIONAL = 14,   // u32 numerator, u32 denominator
    RAW_INFO_TYPE_SRATIONAL = 15   // i32 numerator, i32 denominator
};

enum RawInfoId {
    // Items of the embedded JPEG that the plug-in relays or honours.
    PROP_EXIF_BLOCK = 10000,
    PROP_TEMP_FILE = 10002,        // a temporary file's UTF-16 name, handed over for deletion
    PROP_THUMBNAIL_BLOCK = 10003,  // a kroPltfm block handle, handed over for freeing

    // First IFD.
    PROP_MAKE = 11007,
    PROP_MODEL = 11008,
    PROP_ORIENTATION = 11010,
    PROP_X_RESOLUTION = 11014,
    PROP_Y_RESOLUTION = 11015,
    PROP_RESOLUTION_UNIT = 11017,
    PROP_YCBCR_POSITIONING = 11028,

    // Exif IFD.
    PROP_EXPOSURE_TIME = 11501,
    PROP_F_NUMBER = 11502,
    PROP_EXPOSURE_PROGRAM = 11503,
    PROP_ISO_SPEED = 11505,
    PROP_EXIF_VERSION = 11507,
    PROP_DATE_TIME_ORIGINAL = 11508,
    PROP_COMPONENTS_CONFIGURATION = 11510,
    PROP_EXPOSURE_BIAS = 11515,
    PROP_METERING_MODE = 11518,
    PROP_LIGHT_SOURCE = 11519,
    PROP_FLASH = 11520,
    PROP_FOCAL_LENGTH = 11521,
    PROP_FLASHPIX_VERSION = 11527,
    PROP_SENSING_METHOD = 11540,
    PROP_FILE_SOURCE = 11541,
    PROP_CUSTOM_RENDERED = 11545,
    PROP_EXPOSURE_MODE = 11546,
    PROP_WHITE_BALANCE = 11547,
    PROP_FOCAL_LENGTH_35MM = 11549,
    PROP_SCENE_CAPTURE_TYPE = 11550,
    PROP_IMAGE_UNIQUE_ID = 11557,

    // Maker items (id - 11900 is the maker-note tag).
    PROP_CAMERA_SERIAL = 11901,
    PROP_DRIVE_MODE = 11902,
    PROP_RESOLUTION = 11903,
    PROP_AF_MODE = 11904,
    PROP_FOCUS = 11905,
    PROP_WB_DESCRIPTION = 11906,
    PROP_EXPOSURE_PROGRAM_TEXT = 11907,
    PROP_METERING_TEXT = 11908,
    PROP_LENS_RANGE = 11909,
    PROP_STORED_EXPOSURE = 11911,
    PROP_STORED_CONTRAST = 11912,
    PROP_STORED_BLACKNESS = 11913,
    PROP_STORED_HIGHLIGHT = 11914,
    PROP_STORED_SATURATION = 11915,
    PROP_STORED_SHARPNESS = 11916,
    PROP_STORED_FILL_LIGHT = 11917,
    PROP_STORED_COLOR_ADJUST = 11918,
    PROP_FIRMWARE_TEXT = 11921,
    PROP_BRACKET = 11923,
    PROP_MAKER_FIXED_SIZE = 11926,
    PROP_MAKER_VERSION = 11927,
    PROP_MAKER_RESERVED_SHORT = 11928,
    PROP_MAKER_RESERVED_TEXT1 = 11929,
    PROP_LENS_MODEL = 11933,
    PROP_MAKER_RESERVED_TEXT2 = 11934,
    PROP_MAKER_RESERVED_TEXT3 = 11935,
    PROP_MAKER_RESERVED_LONG1 = 11936,
    PROP_MAKER_RESERVED_LONG9 = 11944,
    PROP_MARK = 11945,
    PROP_LENS_APERTURE_RANGE = 11946,
    PROP_APERTURE_TEXT = 11947,
    PROP_SHUTTER_TEXT = 11948,
    PROP_EXPOSURE_TIME_TEXT = 11949,
    PROP_BURST = 11950,
    PROP_EXPOSURE_NET = 11951,
    PROP_CAMERA_NAME = 11952,
    PROP_IMAGE_BOARD_ID = 11953,
    PROP_SENSOR_ID = 11954,
    PROP_IMAGER_TEMPERATURE = 11955,
    PROP_MAKER_RESERVED_RATIONAL = 11956,
    PROP_FIRMWARE_VERSION = 11957,
    PROP_WB_DESCRIPTION_COPY = 11958,

    // Size of the full raw image, four bare bytes each.
    PROP_IMAGE_WIDTH = 14003,
    PROP_IMAGE_HEIGHT = 14004,

    // Raw-file items.
    PROP_WB_DESC_ORIG = 21101,
    PROP_PROCESSABLE = 21114,
    PROP_STORED_UNIQUE_ID = 21138,
    PROP_RAW_SESSION = 21140       // four bare bytes: a raw SDK session handle; the receiver owns one reference
};
