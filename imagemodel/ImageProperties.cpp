/*
 * Reads and writes the metadata properties of an image object, turns them into display text, and
 * builds raw-file annotations, pixel queries, thumbnails and saving on top of them. Property
 * access goes through ReadProperty and WriteProperty, which send one PropertyRequest to the
 * framework. Most values travel as payload, two zero bytes and a four-byte type code, and the
 * readers recognise a value by its length and that trailing code; a few are stored bare. Property
 * setters change the object only. The annotation writers can also update the raw file through the
 * object's session, with the read-only attribute lifted for that time, and saving goes through a
 * temporary file.
 */
#include "ImageProperties.h"

#include "ModelStrings.h"
#include "VavuVadod.h"

#include <cmath>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace CImageObject {

namespace {

const int kTextBufferBytes = 520;   // what text readers take: 259 characters and a terminator

// Answers how many bytes of buffer are usable: the framework's count is cut to capacity, and zero
// or a negative count becomes 0. A value longer than capacity loses its trailing type code, so
// callers that decode by type need room for the whole value.
int32_t ReadProperty(KROOBJ image, int32_t id, void* buffer, int32_t capacity) {
    PropertyRequest r = {id, buffer, capacity};
    intptr_t n = KroCall(image, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r);
    return n > 0 ? (int32_t)(n < capacity ? n : capacity) : 0;
}

// Size covers the whole stored value, any type code included. PropertyRequest serves reading as
// well and has a non-const buffer, hence the cast.
intptr_t WriteProperty(KROOBJ image, int32_t id, const void* data, int32_t size) {
    PropertyRequest r = {id, const_cast<void*>(data), size};
    return KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&r);
}

// Null data with size 0 is the removal request, which is why SetBareProperty refuses such input
// instead of passing it on.
void RemoveProperty(KROOBJ image, int32_t id) { WriteProperty(image, id, nullptr, 0); }

// Cuts the text to size - 1 bytes and terminates it. It reports nothing, so callers that must tell
// whether out was usable test out and size themselves. The text must not be null.
void PutText(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    size_t n = strlen(text);
    if (n >= size) n = size - 1;
    memcpy(out, text, n);
    out[n] = 0;
}

// The rational arrays of the colour-space tags are stored with eight zero
// bytes, not two, between the pairs and the type code.
intptr_t SetColorSpaceArray(KROOBJ image, int32_t id, const uint32_t* pairs, int n) {
    // Two pairs give 16 bytes of numbers, 8 zero bytes and 4 bytes of type code, 28 in all.
    // RationalType does not accept such a length and would answer its fallback type for it.
    const size_t bytes = (size_t)n * 8;
    std::vector<uint8_t> value(bytes + 8 + 4, 0);
    memcpy(value.data(), pairs, bytes);
    const int32_t type = PROP_TYPE_RATIONAL;
    memcpy(value.data() + bytes + 8, &type, 4);
    return WriteProperty(image, id, value.data(), (int32_t)value.size());
}

// The type code of a value of 2 + 8 n + 4 bytes (rationals), or `fallback`.
int32_t RationalType(const uint8_t* data, int32_t n, int32_t fallback) {
    // One rational takes 8 + 2 + 4 = 14 bytes and two take 22, so n - 6 is a multiple of 8. The
    // length alone proves little, therefore the last four bytes must also hold one of the two
    // rational codes.
    if (n >= 14 && (n - 6) % 8 == 0) {
        int32_t type;
        memcpy(&type, data + n - 4, 4);
        if (type == PROP_TYPE_RATIONAL || type == PROP_TYPE_SRATIONAL) return type;
    }
    return fallback;
}

// The first rational of a property as a number; signedness from its type
// code, else `fallbackType`. 0 when missing or the denominator is 0.
int GetRationalValue(KROOBJ image, int32_t id, int32_t fallbackType, double* out) {
    // Room for seven rationals with their suffix (62 bytes). A value cut off at 64 bytes no longer
    // fits the length test in RationalType and is read with fallbackType.
    uint8_t buf[64] = {0};
    int32_t n = ReadProperty(image, id, buf, sizeof buf);
    if (n < 8) return 0;
    int32_t type = RationalType(buf, n, fallbackType);
    uint32_t num, den;
    memcpy(&num, buf, 4);
    memcpy(&den, buf + 4, 4);
    if (den == 0) return 0;
    // The same bits differ widely by sign: a numerator of 0xFFFFFFFD over 10 is -0.3 as a signed
    // rational but about 429496729.3 as an unsigned one.
    if (type == PROP_TYPE_SRATIONAL)
        *out = (double)(int32_t)num / (double)(int32_t)den;
    else
        *out = (double)num / (double)den;
    return std::isfinite(*out) ? 1 : 0;
}

// Lifts a read-only attribute for a write into the file and puts the
// attributes back afterwards.
class WritableFile {
public:
    // An empty path, or a file whose attributes cannot be read, leaves Ok() false, and then
    // neither this constructor nor the destructor changes the file. The attributes are remembered
    // before the read-only bit is cleared.
    explicit WritableFile(const char* path) : m_Path(path ? path : "") {
        m_Attributes = m_Path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(m_Path.c_str());
        if (Ok() && (m_Attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesA(m_Path.c_str(), m_Attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    }
    // Compares all attributes, not just the read-only bit, so other attribute changes made while
    // the object lived are undone as well. The object must stay in scope until the write into the
    // file is finished.
    ~WritableFile() {
        if (Ok() && ::GetFileAttributesA(m_Path.c_str()) != m_Attributes)
            ::SetFileAttributesA(m_Path.c_str(), m_Attributes);
    }
    // Two copies would both restore the attributes, and the first one destroyed would bring the
    // read-only bit back while the other was still needed.
    WritableFile(const WritableFile&) = delete;
    WritableFile& operator=(const WritableFile&) = delete;
    bool Ok() const { return m_Attributes != INVALID_FILE_ATTRIBUTES; }

private:
    std::string m_Path;
    DWORD m_Attributes;
};

// A session of the object's file with its properties read: a fresh one for
// writes, so a write never works on a session another copy may be using.
K7RSESSION LoadedSession(KROOBJ image, bool fresh) {
    // Skipping the stored handle forces CreateRawSession, which drops the object's current session
    // and puts the new one in its place. A handle taken from GetRawSession earlier is then no
    // longer the object's. The result remains owned by the object, so callers do not release it.
    K7RSESSION s = fresh ? 0 : GetRawSession(image);
    if (!s) s = CreateRawSession(image);
    return s && K7RGetImageProperties(s) ? s : 0;
}

// A raw image without a stored value counts as unadjusted and answers 1 with 0.0. For other images
// a missing value answers 0 and leaves *out alone.
int StoredValue(KROOBJ image, int32_t id, double* out) {
    int32_t pair[2];
    if (GetRationalsProperty(image, id, pair, 1)) {
        // The denominator cannot be 0 here, because GetRationalsProperty has already refused such
        // a pair.
        if (out) *out = (double)pair[0] / (double)pair[1];
        return 1;
    }
    if (IsRaw(image)) {
        if (out) *out = 0.0;
        return 1;
    }
    return 0;
}

// The value is kept as a whole number of tenths over 10, so only one decimal survives. The pair
// {15, 10} comes back through StoredValue as 1.5.
intptr_t SetStoredValue(KROOBJ image, int32_t id, double value) {
    int32_t pair[2] = {ToTenths(value), 10};
    return SetRationalsProperty(image, id, pair, 1);
}

// Asks the framework for the size instead of reading the width and height properties. Success
// guarantees both are above 0, so callers may divide by them; on failure *w and *h keep their
// values.
bool ImageSize(KROOBJ image, int32_t* w, int32_t* h) {
    KroSize size = {0, 0};
    if (!KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size) || size.Width <= 0 || size.Height <= 0) return false;
    *w = size.Width;
    *h = size.Height;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Typed access

intptr_t SetTypedProperty(KROOBJ image, const void* payload, int32_t payloadSize, int32_t id, int32_t type) {
    // Negative sizes and missing data are refused, but an empty payload is valid and gives a value
    // of 6 bytes.
    if (payloadSize < 0 || (payloadSize > 0 && !payload)) return 0;
    std::vector<uint8_t> value((size_t)payloadSize + 6, 0);
    if (payloadSize) memcpy(value.data(), payload, (size_t)payloadSize);
    // The code sits behind two zero bytes: a 2-byte short becomes 8 bytes with the code at offset
    // 4, a 4-byte long becomes 10 with the code at offset 6. GetIntegerProperty and RationalType
    // depend on these lengths.
    memcpy(value.data() + payloadSize + 2, &type, 4);
    return WriteProperty(image, id, value.data(), (int32_t)value.size());
}

// Stores the bytes without a type code, as the width, height, mark and thumbnail properties are
// kept. Their readers take the first four bytes as the value.
intptr_t SetBareProperty(KROOBJ image, int32_t id, const void* data, int32_t size) {
    if (!data || size <= 0) return 0;
    return WriteProperty(image, id, data, size);
}

// Null text is stored as an empty text and does not remove the property. The closing zero is
// counted only on request: "Qual:5" gives 12 bytes of characters plus the 6-byte suffix, 18 in
// all, or 20 with the terminator.
intptr_t SetTextProperty(KROOBJ image, int32_t id, const char* text, bool withTerminator) {
    wchar_t wide[1024];
    int n = kroStrFromCStr(wide, text ? text : "", 1024);
    if (n < 0) n = 0;
    int chars = n + (withTerminator ? 1 : 0);
    wide[n] = 0;
    return SetTypedProperty(image, wide, chars * 2, id, PROP_TYPE_STRING);
}

intptr_t SetShortProperty(KROOBJ image, int32_t id, int16_t value) {
    return SetTypedProperty(image, &value, 2, id, PROP_TYPE_SHORT);
}

intptr_t SetLongProperty(KROOBJ image, int32_t id, int32_t value) {
    return SetTypedProperty(image, &value, 4, id, PROP_TYPE_LONG);
}

// The array holds n numerators, each followed by its denominator, thus 2 * n numbers. The limit of
// 1024 pairs keeps n * 8 far inside the int range.
intptr_t SetRationalsProperty(KROOBJ image, int32_t id, const int32_t* pairs, int n) {
    if (!pairs || n <= 0 || n > 1024) return 0;
    return SetTypedProperty(image, pairs, n * 8, id, PROP_TYPE_SRATIONAL);
}

intptr_t SetURationalsProperty(KROOBJ image, int32_t id, const uint32_t* pairs, int n) {
    if (!pairs || n <= 0 || n > 1024) return 0;
    return SetTypedProperty(image, pairs, n * 8, id, PROP_TYPE_RATIONAL);
}

// All or nothing: pairs is written only when n complete pairs are present and no denominator is 0,
// so callers may divide without a test. The type code is not looked at; the numbers are taken as
// signed.
int GetRationalsProperty(KROOBJ image, int32_t id, int32_t* pairs, int n) {
    if (!pairs || n <= 0 || n > 1024) return 0;
    // Two spare integers give room for the 6-byte suffix: one pair with its type code needs 14
    // bytes and the buffer has 16.
    std::vector<int32_t> buf((size_t)n * 2 + 2, 0);
    int32_t got = ReadProperty(image, id, buf.data(), (int32_t)(buf.size() * 4));
    if (got < n * 8) return 0;
    for (int i = 0; i < n; ++i)
        if (buf[(size_t)i * 2 + 1] == 0) return 0;
    memcpy(pairs, buf.data(), (size_t)n * 8);
    return 1;
}

// Hands out the stored bytes as they are, including the padding and type code of a typed value.
int32_t GetPropertyBytes(KROOBJ image, int32_t id, void* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return 0;
    return ReadProperty(image, id, buffer, capacity);
}

int GetTextProperty(KROOBJ image, int32_t id, char* out, size_t size) {
    if (!out || size == 0) return 0;
    wchar_t text[kTextBufferBytes / 2 + 1] = {0};   // one more: a cut text still ends
    // The two zero bytes that SetTypedProperty puts behind the characters end the text, so the
    // type code after them is not taken for text. A stored empty text still counts as present and
    // answers 1; a missing one answers 0 and leaves out unchanged.
    if (ReadProperty(image, id, text, kTextBufferBytes) <= 0) return 0;
    kroStrToCStr(out, text, (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    return 1;
}

// The width of the number follows from length and code: 10 bytes with the long code are a 32-bit
// value, 8 bytes a short, 4 bare bytes a 32-bit value and 2 bare bytes a short.
int GetIntegerProperty(KROOBJ image, int32_t id, int32_t* out) {
    uint8_t buf[32] = {0};
    int32_t n = ReadProperty(image, id, buf, sizeof buf);
    if (n < 2) return 0;
    int32_t type = -1;
    // The shortest typed number has 8 bytes (2 + 2 + 4). With fewer, the last four bytes would be
    // part of the value itself and must not be taken for a code.
    if (n >= 8) memcpy(&type, buf + n - 4, 4);
    int32_t v;
    if (type == PROP_TYPE_LONG && n >= 10) {
        memcpy(&v, buf, 4);
    } else if (type == PROP_TYPE_SHORT || n < 4 || n == 8) {
        // Shorts are sign-extended, so a stored 40000 arrives as -25536. Callers that need the
        // unsigned number cast the result to uint16_t.
        int16_t s;
        memcpy(&s, buf, 2);
        v = s;
    } else {
        memcpy(&v, buf, 4);   // four bare bytes
    }
    if (out) *out = v;
    return 1;
}

// ---------------------------------------------------------------------------
// Readers

int GetOrientation(KROOBJ image, int* degrees) {
    // A missing property and a code that OrientationToDegrees refuses both give 0 degrees and the
    // answer 0, so a caller that ignores the answer treats the image as not rotated.
    int32_t code = 0;
    int d = 0;
    int ok = GetIntegerProperty(image, PROP_ORIENTATION, &code) && OrientationToDegrees(code, &d);
    if (degrees) *degrees = ok ? d : 0;
    return ok;
}

// With oriented set, a quarter turn exchanges the two properties: for 6000 by 4000 pixels and 90
// degrees, the width is read from the height property and is 4000. An image without a usable
// orientation is measured as stored.
static int GetDimension(KROOBJ image, int32_t* out, int oriented, bool width) {
    int degrees = 0;
    if (oriented && GetOrientation(image, &degrees) && (degrees == 90 || degrees == 270)) width = !width;
    int32_t v = 0;
    if (ReadProperty(image, width ? PROP_IMAGE_WIDTH : PROP_IMAGE_HEIGHT, &v, 4) < 4) return 0;
    if (out) *out = v;
    return 1;
}

int GetWidth(KROOBJ image, int32_t* out, int oriented) { return GetDimension(image, out, oriented, true); }
int GetHeight(KROOBJ image, int32_t* out, int oriented) { return GetDimension(image, out, oriented, false); }

// The answer 0 can mean another file type, a missing property or a stored mark of 0; callers
// cannot tell these apart.
int32_t GetMark(KROOBJ image) {
    if (!IsRaw(image)) return 0;
    int32_t v = 0;
    return ReadProperty(image, PROP_MARK, &v, 4) >= 4 ? v : 0;
}

int GetExposureBias(KROOBJ image, double* out) {
    double v;
    if (!GetRationalValue(image, PROP_EXPOSURE_BIAS, PROP_TYPE_SRATIONAL, &v)) return 0;
    if (out) *out = v;
    return 1;
}

int GetStoredExposure(KROOBJ image, double* out) { return StoredValue(image, PROP_STORED_EXPOSURE, out); }
int GetStoredContrast(KROOBJ image, double* out) { return StoredValue(image, PROP_STORED_CONTRAST, out); }
int GetStoredBlackness(KROOBJ image, double* out) { return StoredValue(image, PROP_STORED_BLACKNESS, out); }
int GetStoredHighlight(KROOBJ image, double* out) { return StoredValue(image, PROP_STORED_HIGHLIGHT, out); }
int GetStoredSaturation(KROOBJ image, double* out) { return StoredValue(image, PROP_STORED_SATURATION, out); }
int GetStoredSharpness(KROOBJ image, double* out) { return StoredValue(image, PROP_STORED_SHARPNESS, out); }
int GetStoredFillLight(KROOBJ image, double* out) { return StoredValue(image, PROP_STORED_FILL_LIGHT, out); }

// The three pairs are stored in the order c, m, y, as SetStoredColorGains writes them. A raw image
// without them gets neutral gains of 1.0; another image answers 0 and leaves the outputs alone.
int GetStoredColorGains(KROOBJ image, double* r, double* g, double* b) {
    int32_t pairs[6];
    double gains[3] = {1.0, 1.0, 1.0};
    if (GetRationalsProperty(image, PROP_STORED_COLOR_ADJUST, pairs, 3)) {
        // These are integer divisions, so CcValuesToGains receives whole numbers. The setter
        // writes 15 as 150 over 10, which comes back as exactly 15; a pair of 155 and 10 would
        // give 15 too.
        CcValuesToGains(pairs[0] / pairs[1], pairs[2] / pairs[3], pairs[4] / pairs[5], &gains[0], &gains[1],
                        &gains[2]);
    } else if (!IsRaw(image)) {
        return 0;
    }
    if (r) *r = gains[0];
    if (g) *g = gains[1];
    if (b) *b = gains[2];
    return 1;
}

// Without fromFile the text comes from the object's property, which SetWhiteBalance changes. With
// it the session is asked for the original description; no session is created for this, so an
// object without one answers 0.
int GetWhiteBalanceText(KROOBJ image, char* out, size_t size, int fromFile) {
    if (!out || size == 0) return 0;
    if (!fromFile) return GetTextProperty(image, PROP_WB_DESCRIPTION, out, size);
    K7RSESSION s = GetRawSession(image);
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    if (!s || !K7RGetImageProperties(s) || !K7RGetProperty(s, "WB_DESC_ORIG", text)) return 0;
    text[sizeof text - 1] = 0;
    PutText(out, size, text);
    return 1;
}

// Answers 0 and leaves *index alone when the description is missing and also when it matches no
// known white balance name.
int GetWhiteBalanceIndex(KROOBJ image, int* index, int fromFile) {
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    if (!GetWhiteBalanceText(image, text, sizeof text, fromFile)) return 0;
    int i = FindWhiteBalanceIndex(text);
    if (i < 0) return 0;
    if (index) *index = i;
    return 1;
}

// Either part is enough; the missing one is handed on as an empty text.
int GetCameraName(KROOBJ image, char* out, size_t size) {
    char make[kTextBufferBytes] = "", model[kTextBufferBytes] = "";
    int hasMake = GetTextProperty(image, PROP_MAKE, make, sizeof make);
    int hasModel = GetTextProperty(image, PROP_MODEL, model, sizeof model);
    if (!hasMake && !hasModel) return 0;
    return MakeCameraName(make, model, out, size);
}

int GetColorSpaceName(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_COLOR_SPACE_NAME, out, size); }
int GetResolutionText(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_RESOLUTION, out, size); }
int GetDriveModeText(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_DRIVE_MODE, out, size); }
int GetAfModeText(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_AF_MODE, out, size); }
int GetCameraSerial(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_CAMERA_SERIAL, out, size); }
int GetFirmwareVersion(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_FIRMWARE_VERSION, out, size); }
int GetSettingsLabel(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_SETTINGS_LABEL, out, size); }
int GetSoftware(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_SOFTWARE, out, size); }
int GetUniqueId(KROOBJ image, char* out, size_t size) { return GetTextProperty(image, PROP_IMAGE_UNIQUE_ID, out, size); }

// Accepts just texts that start with "Qual:", the form SetQuality writes, and returns the first
// word after it: "Qual: 12 x" gives "12". A prefix with nothing behind it answers 0.
int GetQualityText(KROOBJ image, char* out, size_t size) {
    char text[kTextBufferBytes] = "";
    if (!out || size == 0 || !GetTextProperty(image, PROP_QUALITY, text, sizeof text)) return 0;
    if (strncmp(text, "Qual:", 5) != 0) return 0;
    // As "Qual:%s" reads it: blanks skipped, then one word.
    const char* p = text + 5;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    size_t n = strcspn(p, " \t\r\n");
    if (n == 0) return 0;
    std::string word(p, n);
    PutText(out, size, word.c_str());
    return 1;
}

// ---------------------------------------------------------------------------
// Formatters

int FormatFNumber(KROOBJ image, char* out, size_t size) {
    double x;
    // A missing or non-positive f-number falls back to the aperture value. That one is in APEX
    // units, a logarithmic scale on which 4 means f/4 and 5 about f/5.6, and has to be converted
    // first.
    if (!GetRationalValue(image, PROP_F_NUMBER, PROP_TYPE_RATIONAL, &x) || x <= 0) {
        double apex;
        if (!GetRationalValue(image, PROP_APERTURE_VALUE, PROP_TYPE_RATIONAL, &apex)) return 0;
        x = ApexToFNumber(apex);
    }
    return FormatFNumberText(x, out, size);
}

int FormatShutterSpeed(KROOBJ image, char* out, size_t size) {
    double t;
    if (GetRationalValue(image, PROP_EXPOSURE_TIME, PROP_TYPE_RATIONAL, &t) && t > 0)
        return FormatExposureTimeText(t, true, out, size);
    double apex;
    // The APEX shutter speed is read as signed because times above one second are negative on that
    // scale: 7 stands for 1/128 second and -2 for 4 seconds.
    if (!GetRationalValue(image, PROP_SHUTTER_SPEED_VALUE, PROP_TYPE_SRATIONAL, &apex)) return 0;
    return FormatExposureTimeText(ApexToExposureTime(apex), false, out, size);
}

int FormatExposureBias(KROOBJ image, char* out, size_t size) {
    double v;
    if (!GetExposureBias(image, &v)) return 0;
    return FormatExposureBiasText(v, out, size);
}

int FormatIsoSpeed(KROOBJ image, char* out, size_t size) {
    int32_t v;
    if (!GetIntegerProperty(image, PROP_ISO_SPEED, &v)) return 0;
    // The cast undoes the sign extension of GetIntegerProperty: a speed of 40000 stored as a short
    // arrives as -25536 and becomes 40000 again.
    return FormatIsoSpeedText((uint16_t)v, out, size);
}

int FormatFocalLength(KROOBJ image, char* out, size_t size) {
    double f;
    if (!GetRationalValue(image, PROP_FOCAL_LENGTH, PROP_TYPE_RATIONAL, &f)) return 0;
    char lens[kTextBufferBytes] = "";
    int range[2];
    // The lens range is optional. If its text is missing or cannot be parsed, the formatter gets
    // null and the focal length is still shown.
    bool hasRange = GetTextProperty(image, PROP_LENS_RANGE, lens, sizeof lens) &&
                    ParseLensRange(lens, &range[0], &range[1]);
    return FormatFocalLengthText(f, hasRange ? range : nullptr, out, size);
}

int FormatFlash(KROOBJ image, char* out, size_t size) {
    int32_t v;
    if (!GetIntegerProperty(image, PROP_FLASH, &v)) return 0;
    return FormatFlashText((int)(uint16_t)v, out, size);
}

int GetExposureProgramText(KROOBJ image, char* out, size_t size) {
    char text[kTextBufferBytes] = "";
    // A non-empty text property wins over the numeric code; an empty one is treated like a missing
    // one, so the code gets its chance.
    if (GetTextProperty(image, PROP_EXPOSURE_PROGRAM_TEXT, text, sizeof text) && text[0]) {
        PutText(out, size, text);
        // PutText skips an unusable buffer without a word, so the answer is taken from out and
        // size here.
        return out && size ? 1 : 0;
    }
    int32_t code;
    if (!GetIntegerProperty(image, PROP_EXPOSURE_PROGRAM, &code)) return 0;
    return FormatExposureProgramCode((int)(uint16_t)code, out, size);
}

int GetMeteringModeText(KROOBJ image, char* out, size_t size) {
    char text[kTextBufferBytes] = "";
    if (GetTextProperty(image, PROP_METERING_TEXT, text, sizeof text) && text[0]) {
        PutText(out, size, text);
        return out && size ? 1 : 0;
    }
    int32_t code;
    if (!GetIntegerProperty(image, PROP_METERING_MODE, &code)) return 0;
    return FormatMeteringModeCode((int)(uint16_t)code, out, size);
}

static int FormatDateProperty(KROOBJ image, int32_t id, char* date, size_t dateSize, char* time, size_t timeSize) {
    char text[kTextBufferBytes] = "";
    if (!GetTextProperty(image, id, text, sizeof text)) text[0] = 0;   // missing: both outputs emptied
    return FormatExifDateTime(text, date, dateSize, time, timeSize);
}

int FormatDateTimeOriginal(KROOBJ image, char* date, size_t dateSize, char* time, size_t timeSize) {
    return FormatDateProperty(image, PROP_DATE_TIME_ORIGINAL, date, dateSize, time, timeSize);
}

int FormatDateTime(KROOBJ image, char* date, size_t dateSize, char* time, size_t timeSize) {
    return FormatDateProperty(image, PROP_DATE_TIME, date, dateSize, time, timeSize);
}

// ---------------------------------------------------------------------------
// Writers

intptr_t SetStoredExposure(KROOBJ image, double v) { return SetStoredValue(image, PROP_STORED_EXPOSURE, v); }
intptr_t SetStoredContrast(KROOBJ image, double v) { return SetStoredValue(image, PROP_STORED_CONTRAST, v); }
intptr_t SetStoredBlackness(KROOBJ image, double v) { return SetStoredValue(image, PROP_STORED_BLACKNESS, v); }
intptr_t SetStoredHighlight(KROOBJ image, double v) { return SetStoredValue(image, PROP_STORED_HIGHLIGHT, v); }
intptr_t SetStoredSaturation(KROOBJ image, double v) { return SetStoredValue(image, PROP_STORED_SATURATION, v); }
intptr_t SetStoredSharpness(KROOBJ image, double v) { return SetStoredValue(image, PROP_STORED_SHARPNESS, v); }
intptr_t SetStoredFillLight(KROOBJ image, double v) { return SetStoredValue(image, PROP_STORED_FILL_LIGHT, v); }

intptr_t SetStoredColorGains(KROOBJ image, double r, double g, double b) {
    long c, m, y;
    GainsToCcValues(r, g, b, &c, &m, &y);
    // Each value is stored times ten over 10, the same tenths form as the other adjustments, so 15
    // becomes 150 over 10.
    int32_t pairs[6] = {(int32_t)(c * 10), 10, (int32_t)(m * 10), 10, (int32_t)(y * 10), 10};
    return SetRationalsProperty(image, PROP_STORED_COLOR_ADJUST, pairs, 3);
}

// Only the fields marked in ChangeMask are written; the other stored values stay as they are, and
// an empty mask answers 1.
int StoreAdjustments(KROOBJ image, const AdjustSettings* block) {
    if (!block) return 0;
    const uint32_t mask = block->ChangeMask;
    bool ok = true;
    // The call stands before "&& ok" on these lines, so an earlier failure does not keep the later
    // adjustments from being written. The mode -1 stores the name and profile but leaves the Exif
    // colour tags alone.
    if (mask & ADJUST_CHANGE_COLOR_SPACE) ok = SetColorSpace(image, ColorSpaceName(block->ColorSpace), -1) && ok;
    if (mask & ADJUST_CHANGE_EXPOSURE) ok = SetStoredExposure(image, block->Exposure) && ok;
    if (mask & ADJUST_CHANGE_CONTRAST) ok = SetStoredContrast(image, block->Contrast) && ok;
    if (mask & ADJUST_CHANGE_BLACKNESS) ok = SetStoredBlackness(image, block->Blackness) && ok;
    if (mask & ADJUST_CHANGE_HIGHLIGHT) ok = SetStoredHighlight(image, block->Highlight) && ok;
    if (mask & ADJUST_CHANGE_SATURATION) ok = SetStoredSaturation(image, block->Saturation) && ok;
    if (mask & ADJUST_CHANGE_SHARPNESS) ok = SetStoredSharpness(image, block->Sharpness) && ok;
    if (mask & ADJUST_CHANGE_FILL_LIGHT) ok = SetStoredFillLight(image, block->FillLight) && ok;
    if (mask & ADJUST_CHANGE_COLOR_GAINS)
        ok = SetStoredColorGains(image, block->ColorAdjustR, block->ColorAdjustG, block->ColorAdjustB) && ok;
    return ok ? 1 : 0;
}

// Works in three stages: name, ICC profile, Exif tags. A failure to store the name or profile ends
// the work before the tags. If no profile can be had for the name, that stage is passed over and
// the tags may still be written.
intptr_t SetColorSpace(KROOBJ image, const char* name, int exifMode) {
    if (!name) name = "";
    intptr_t result = SetTextProperty(image, PROP_COLOR_SPACE_NAME, name);
    if (!result) return result;
    const int index = ColorSpaceIndexOfName(name);
    // Four bytes beyond the largest profile make room for the type code, which here follows the
    // data directly, without the two zero bytes of SetTypedProperty.
    std::vector<uint8_t> profile(K7R_ICC_PROFILE_MAX + 4);
    int size = 0;
    if (K7RGetICCProfile2(index, profile.data(), K7R_ICC_PROFILE_MAX, &size) && size > 0 &&
        size <= K7R_ICC_PROFILE_MAX) {
        int32_t type = PROP_TYPE_ICC;
        memcpy(profile.data() + size, &type, 4);
        result = WriteProperty(image, PROP_ICC_PROFILE, profile.data(), size + 4);
    }
    if (!result || exifMode == -1) return result;
    if (index == COLOR_SPACE_ADOBE_RGB && exifMode == 1) {
        // 0xFFFF is the Exif code for an uncalibrated colour space, so the tags below have to
        // describe Adobe RGB in numbers: a white point of 0.313 and 0.329, the primaries, the
        // luminance weights and a gamma of 22/10 = 2.2.
        result = SetShortProperty(image, PROP_COLOR_SPACE, (int16_t)0xFFFF);
        static const uint32_t white[] = {313, 1000, 329, 1000};
        static const uint32_t primaries[] = {64, 100, 33, 100, 21, 100, 71, 100, 15, 100, 6, 100};
        static const uint32_t coefficients[] = {299, 1000, 587, 1000, 114, 1000};
        static const uint32_t gamma[] = {22, 10};
        result = SetColorSpaceArray(image, PROP_WHITE_POINT, white, 2) && result;
        result = SetColorSpaceArray(image, PROP_PRIMARY_CHROMATICITIES, primaries, 6) && result;
        result = SetColorSpaceArray(image, PROP_YCBCR_COEFFICIENTS, coefficients, 3) && result;
        result = SetURationalsProperty(image, PROP_GAMMA, gamma, 1) && result;
        return result;
    }
    // 1 is the Exif code for sRGB. This line is reached for the other colour spaces, and for Adobe
    // RGB when exifMode is neither -1 nor 1.
    return SetShortProperty(image, PROP_COLOR_SPACE, 1);
}

intptr_t SetQuality(KROOBJ image, int quality) {
    char text[32];
    snprintf(text, sizeof text, "Qual:%d", quality);
    return SetTextProperty(image, PROP_QUALITY, text);
}

intptr_t SetSettingsLabel(KROOBJ image, const char* text) {
    return SetTextProperty(image, PROP_SETTINGS_LABEL, text ? text : "");
}

intptr_t SetSoftwareName(KROOBJ image) {
    char name[1024];
    LoadModelString(IDS_MODEL_SOFTWARE_NAME, name, sizeof name);
    return SetTextProperty(image, PROP_SOFTWARE, name);
}

// The clock is read once, so both properties get the same moment. The text has 19 characters, and
// the terminator is stored with it to make the 20 that Exif counts for a date. The second write is
// tried even if the first fails.
intptr_t StampDateTimeNow(KROOBJ image) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[64];
    snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    intptr_t a = SetTextProperty(image, PROP_DATE_TIME, text, true);
    intptr_t b = SetTextProperty(image, PROP_DATE_TIME_DIGITIZED, text, true);
    return a && b;
}

// "major.minor.build.revision" of the program file, or false.
static bool ProgramVersionText(char* out, size_t size) {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, and a shortened path must not be used to
    // look up the version.
    if (n == 0 || n >= MAX_PATH) return false;
    DWORD handle = 0;
    DWORD bytes = GetFileVersionInfoSizeA(exe, &handle);
    if (!bytes) return false;
    std::vector<uint8_t> info(bytes);
    // Will point into info, so it may be used only while that buffer exists.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (!GetFileVersionInfoA(exe, 0, bytes, info.data()) ||
        !VerQueryValueA(info.data(), "\\", (void**)&fixed, &len) || !fixed || len < sizeof *fixed)
        return false;
    // Each 32-bit half packs two numbers: 0x00020005 in dwFileVersionMS gives "2.5".
    snprintf(out, size, "%u.%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
             (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
             (unsigned)LOWORD(fixed->dwFileVersionLS));
    return true;
}

// The tags are written to image while the pixel dimensions come from source. All writes are
// attempted, and the answer is 1 only if none of them failed.
int SetExifDefaults(KROOBJ image, KROOBJ source) {
    bool ok = true;
    // An Exif user comment begins with an 8-byte character code, "ASCII" padded with zeros. The
    // other 36 bytes stay zero, which makes the comment itself empty.
    uint8_t comment[44] = {'A', 'S', 'C', 'I', 'I'};
    ok = SetTypedProperty(image, comment, sizeof comment, PROP_USER_COMMENT, PROP_TYPE_BYTES) && ok;
    ok = SetShortProperty(image, PROP_LIGHT_SOURCE, 0) && ok;
    int32_t w = 0, h = 0;
    // The stored, unrotated dimensions are preferred; when either is missing, both are taken from
    // the framework's size instead.
    if (!GetWidth(source, &w, 0) || !GetHeight(source, &h, 0)) ImageSize(source, &w, &h);
    ok = SetLongProperty(image, PROP_PIXEL_X_DIMENSION, w) && ok;
    ok = SetLongProperty(image, PROP_PIXEL_Y_DIMENSION, h) && ok;
    char version[64];
    // A program file without version information is no failure; the tag is left out.
    if (ProgramVersionText(version, sizeof version))
        ok = SetTextProperty(image, PROP_SOFTWARE_VERSION, version) && ok;
    // In Exif the bytes 1, 2, 3, 0 name the components Y, Cb, Cr and none. The version tags below
    // are four characters without a terminator, hence the explicit size 4.
    const uint8_t components[4] = {1, 2, 3, 0};
    ok = SetTypedProperty(image, components, 4, PROP_COMPONENTS_CONFIGURATION, PROP_TYPE_BYTES) && ok;
    ok = SetTypedProperty(image, "0220", 4, PROP_EXIF_VERSION, PROP_TYPE_BYTES) && ok;
    ok = SetShortProperty(image, PROP_YCBCR_POSITIONING, 2) && ok;
    ok = SetTypedProperty(image, "0100", 4, PROP_FLASHPIX_VERSION, PROP_TYPE_BYTES) && ok;
    return ok ? 1 : 0;
}

intptr_t SetWidth(KROOBJ image, int32_t width) { return SetBareProperty(image, PROP_IMAGE_WIDTH, &width, 4); }
intptr_t SetHeight(KROOBJ image, int32_t height) { return SetBareProperty(image, PROP_IMAGE_HEIGHT, &height, 4); }
intptr_t ResetOrientation(KROOBJ image) { return SetShortProperty(image, PROP_ORIENTATION, 1); }

// The answer 0 does not prove that the path was refused: it is also given after a successful
// change when the image is not raw or has no session.
int SetFilePath(KROOBJ image, const char* path) {
    wchar_t wide[MAX_PATH];
    kroStrFromCStr(wide, path ? path : "", MAX_PATH);
    if (!KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)wide)) return 0;
    if (!IsRaw(image)) return 0;   // the answer is the raw session's
    K7RSESSION s = GetRawSession(image);
    // A raw image's session follows the file under its new name.
    return s ? K7RSetFileName(s, path) : 0;
}

// ---------------------------------------------------------------------------
// Raw-file annotations

DWORD GetFileAttributes(KROOBJ image) {
    char path[MAX_PATH];
    if (!GetFilePath(image, path, sizeof path)) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesA(path);
}

int SetFileAttributes(KROOBJ image, DWORD attributes) {
    char path[MAX_PATH];
    if (!GetFilePath(image, path, sizeof path)) return 0;
    return ::SetFileAttributesA(path, attributes) ? 1 : 0;
}

int IsReadOnly(KROOBJ image) {
    DWORD a = GetFileAttributes(image);
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass for read-only, so it has to be ruled
    // out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
}

// Changes only the read-only bit and keeps the other attributes. If the bit already has the wanted
// state, nothing is written and the answer is 1.
int SetReadOnly(KROOBJ image, int flag) {
    DWORD a = GetFileAttributes(image);
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    DWORD wanted = flag ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    if (wanted == a) return 1;
    return SetFileAttributes(image, wanted);
}

// The property is changed first and stays changed if the file cannot be written. With write set,
// the answer speaks for the file alone, not for the property.
int SetMark(KROOBJ image, int32_t value, int write) {
    if (!IsRaw(image)) return 0;
    int result = SetBareProperty(image, PROP_MARK, &value, 4) ? 1 : 0;
    if (!write) return result;
    char path[MAX_PATH];
    if (!GetFilePath(image, path, sizeof path)) return 0;
    // Must outlive K7RUpdateImageFileProps, which writes into the file; the destructor brings the
    // attributes back on return.
    WritableFile file(path);
    if (!file.Ok()) return 0;
    K7RSESSION s = LoadedSession(image, true);
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    return s && K7RSetProperty(s, "MARKBITS", text) && K7RUpdateImageFileProps(s) ? 1 : 0;
}

int RotateOrientation(KROOBJ image, int degrees, int write) {
    if (!IsRaw(image)) return 0;
    int current = 0;
    // The answer is ignored on purpose of the sum below: without a stored orientation, current
    // stays 0 and the turn starts from there.
    GetOrientation(image, &current);
    // The turn is relative to the current orientation: 270 degrees turned by another 180 make 450,
    // which normalises to 90.
    const int turned = NormalizeDegrees(current + NormalizeDegrees(degrees));
    int result = SetShortProperty(image, PROP_ORIENTATION, (int16_t)DegreesToOrientation(turned)) ? 1 : 0;
    if (!write) return result;
    char path[MAX_PATH];
    if (!GetFilePath(image, path, sizeof path)) return 0;
    // Replaces the session before the file is opened for writing, so that LoadedSession below,
    // called without fresh, picks up this new one.
    CreateRawSession(image);
    WritableFile file(path);
    if (!file.Ok()) return 0;
    K7RSESSION s = LoadedSession(image, false);
    char text[16];
    // The file receives plain degrees, such as "90", while the property above holds the Exif
    // orientation code.
    snprintf(text, sizeof text, "%d", turned);
    return s && K7RSetProperty(s, "ROTATION", text) && K7RUpdateImageFileProps(s) ? 1 : 0;
}

int SetWhiteBalance(KROOBJ image, int index, int write) {
    if (!IsRaw(image) || index < 0 || index >= WHITE_BALANCE_COUNT) return 0;
    char path[MAX_PATH];
    if (!GetFilePath(image, path, sizeof path) || ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
    // A session is needed even when nothing is written to the file, since the original description
    // comes from it. A fresh one is made only for writing.
    K7RSESSION s = LoadedSession(image, write != 0);
    if (!s) return 0;
    char text[K7R_PROPERTY_TEXT_MAX];
    LoadModelString(IDS_MODEL_WB_DEFAULT, text, sizeof text);
    if (index == WB_ORIGINAL) {
        char own[K7R_PROPERTY_TEXT_MAX] = "";
        // If the file has no description of its own, the default text loaded above remains in use.
        if (K7RGetProperty(s, "WB_DESC_ORIG", own) && own[0]) PutText(text, sizeof text, own);
    } else {
        PutText(text, sizeof text, WhiteBalanceName(index));
    }
    int result = 0;
    if (write) {
        // The inner block ends the lifetime of file straight after the update, so its attributes
        // are back before the property is set.
        WritableFile file(path);
        result = file.Ok() && K7RSetProperty(s, "WB_DESC", text) && K7RUpdateImageFileProps(s) ? 1 : 0;
    }
    // The property follows the choice even when the file write failed. The result reports the file
    // write alone and is therefore 0 whenever write is 0.
    SetTextProperty(image, PROP_WB_DESCRIPTION, text, true);
    return result;
}

// ---------------------------------------------------------------------------
// Pixel services

int GetPixelColor(KROOBJ image, POINT point, uint8_t rgb[3]) {
    int32_t w, h;
    if (!rgb || !ImageSize(image, &w, &h)) return 0;
    // Valid points run from 0 to w - 1 and h - 1; a point equal to the width or height is already
    // outside.
    if (point.x < 0 || point.y < 0 || point.x >= w || point.y >= h) return 0;
    // Only the one pixel is rendered: the same colour as rendering all of it.
    uint8_t pixel[4] = {0, 0, 0, 0};
    // The rectangle excludes its right and bottom edges, so x to x + 1 is one pixel. Its 3 bytes
    // lie in a row of 4.
    PixelBufferDesc d = {1, pixel, (int32_t)point.x, (int32_t)point.y, (int32_t)point.x + 1,
                         (int32_t)point.y + 1, 24, 4};
    if (!KroCall(image, KRO_IMAGE_RENDER, (intptr_t)&d)) return 0;
    // A 24-bit pixel is laid out blue, green, red, so the first and last bytes change places.
    rgb[0] = pixel[2];
    rgb[1] = pixel[1];
    rgb[2] = pixel[0];
    return 1;
}

// For a raw image the session computes the gains from the point as given, and workImage and
// viewRotation are not used. Other images need workImage, which is taken to be turned by
// viewRotation, while the point is in unrotated image coordinates.
int GrayBalanceAtPoint(KROOBJ image, POINT point, double gains[3], KROHBLK workImage, int viewRotation) {
    if (!gains) return 0;
    if (IsRaw(image)) {
        K7RSESSION s = GetRawSession(image);
        K7RPoint p = {(int32_t)point.x, (int32_t)point.y};
        return s && K7RCompleteGrayBalance(s, p, &gains[0], &gains[1], &gains[2]) ? 1 : 0;
    }
    if (!workImage) return 0;
    int32_t W = 0, H = 0;
    if (!GetWidth(image, &W, 0) || !GetHeight(image, &H, 0)) ImageSize(image, &W, &H);
    if (W <= 0 || H <= 0) return 0;
    int32_t x = (int32_t)point.x, y = (int32_t)point.y, width = W, height = H;
    switch (NormalizeDegrees(viewRotation)) {
    // Turns the point along with the view. In an image of 600 by 400, the point (100, 50) becomes
    // (350, 100) at 90 degrees and (50, 500) at 270, within a view of 400 by 600.
    case 90: x = H - (int32_t)point.y; y = (int32_t)point.x; width = H; height = W; break;
    case 180: x = W - (int32_t)point.x; y = H - (int32_t)point.y; break;
    case 270: x = (int32_t)point.y; y = W - (int32_t)point.x; width = H; height = W; break;
    default: break;
    }
    FPoint p = {x, y};
    return GrayPointWhiteBalance(workImage, width, height, p, gains);
}

// The caller owns the returned object and must release it. Without a layer or a usable size, the
// copy comes back unscaled; a failed resample or layer change gives 0.
KROOBJ CreateThumbnailCopy(KROOBJ image, int32_t w, int32_t h) {
    KROOBJ copy = Kro0CopyObject(image);
    if (!copy) return 0;
    KROOBJ layer = (KROOBJ)KroCall(copy, KRO_IMAGE_ACQUIRE_LAYER, 1);
    if (!layer) return copy;
    int32_t W = 0, H = 0;
    if (!ImageSize(copy, &W, &H)) {
        KroRect b = {0, 0, 0, 0};
        KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
        W = b.Right - b.Left;
        H = b.Bottom - b.Top;
    }
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) {
        Kro0Release(layer);
        return copy;
    }
    // Picks the smaller ratio, so the whole image fits the box. For 6000 by 4000 into 160 by 120,
    // 640000 < 720000 selects 160 / 6000, giving about 160 by 107. The 64-bit products avoid
    // overflow. Images smaller than the box are enlarged.
    const double scale = (int64_t)w * H < (int64_t)h * W ? (double)w / W : (double)h / H;
    KroResampleRequest request = {scale, scale, 1};
    KROOBJ scaled = (KROOBJ)KroCall(layer, KRO_RASTER_RESAMPLE, (intptr_t)&request, 0);
    Kro0Release(layer);
    if (!scaled) {
        Kro0Release(copy);
        return 0;
    }
    // The size is taken from the scaled layer, not from the factor, so that the copy's recorded
    // size matches its pixels after rounding.
    KroRect b = {0, 0, 0, 0};
    KroCall(scaled, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    KroSize size = {b.Right - b.Left, b.Bottom - b.Top};
    KroCall(copy, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    intptr_t set = KroCall(copy, KRO_IMAGE_SET_LAYER, 1, (intptr_t)scaled);
    Kro0Release(scaled);
    if (!set) {
        Kro0Release(copy);
        return 0;
    }
    return copy;
}

// On success both blocks belong to the caller, who must remove the property before freeing them.
// On failure both outputs are 0 and nothing is left allocated.
int StoreThumbnailDib(KROOBJ image, KROOBJ thumbnail, KROHBLK* dibOut, KROHBLK* descOut) {
    if (dibOut) *dibOut = 0;
    if (descOut) *descOut = 0;
    int32_t w, h;
    // The limit of 4096 on each side keeps the pixel block at 4096 * 3 * 4096 = 50331648 bytes or
    // less, well within the 32-bit size fields.
    if (!dibOut || !descOut || !ImageSize(thumbnail, &w, &h) || w > 4096 || h > 4096) return 0;
    const int32_t rowBytes = w * 3;
    KROHBLK dib = kroHeapAlloc(0, (uint32_t)(sizeof(BITMAPINFOHEADER) + (size_t)rowBytes * h), 0);
    KROHBLK desc = kroHeapAlloc(0, sizeof(ThumbnailDesc), 0);
    uint8_t* base = dib ? (uint8_t*)kroHeapLock(0, dib, 0) : nullptr;
    ThumbnailDesc* td = desc ? (ThumbnailDesc*)kroHeapLock(0, desc, 0) : nullptr;
    if (!base || !td) {
        if (dib) kroHeapFree(0, dib);
        if (desc) kroHeapFree(0, desc);
        return 0;
    }
    BITMAPINFOHEADER* bih = (BITMAPINFOHEADER*)base;
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = w;
    bih->biHeight = h;
    bih->biPlanes = 1;
    bih->biBitCount = 24;
    bih->biCompression = BI_RGB;
    bih->biSizeImage = (DWORD)rowBytes * h;
    bih->biXPelsPerMeter = 1270;
    bih->biYPelsPerMeter = 1270;
    uint8_t* pixels = base + sizeof(BITMAPINFOHEADER);
    // Bottom-up: the top row lands in the last row of the block.
    PixelBufferDesc d = {2, pixels + (size_t)(h - 1) * rowBytes, 0, 0, w, h, 24, -rowBytes};
    KroCall(thumbnail, KRO_IMAGE_RENDER, (intptr_t)&d);
    td->Version = 2;
    td->BitsPerPixel = 24;
    td->Width = w;
    td->Height = h;
    td->Stride = rowBytes;
    td->Pixels = pixels;   // the DIB block stays locked while the address is in use
    kroHeapUnlock(0, desc, 1);
    // The property holds the handle of the descriptor block, not the pixels. The descriptor in
    // turn points into the DIB block, so both must exist as long as the property does.
    if (!SetBareProperty(image, PROP_THUMBNAIL_DIB, &desc, (int32_t)sizeof desc)) {
        kroHeapFree(0, dib);
        kroHeapFree(0, desc);
        return 0;
    }
    *dibOut = dib;
    *descOut = desc;
    return 1;
}

// Answers 0 for success, otherwise an error code of the framework or of Windows. The target is not
// touched until the image has been saved completely to the temporary file.
int SaveToFile(KROOBJ image, const ImageSaveRequest* request, const wchar_t* target) {
    if (!image || !target || !target[0]) return KRO_IO_ERR_PARAM;
    wchar_t full[MAX_PATH];
    wchar_t* namePart = nullptr;
    DWORD n = GetFullPathNameW(target, MAX_PATH, full, &namePart);
    // A path ending in a backslash has no file name part, which leaves namePart null. The folder
    // taken below is everything before the name, its backslash included.
    if (n == 0 || n >= MAX_PATH || !namePart || namePart == full) return ERROR_INVALID_NAME;
    std::wstring folder(full, (size_t)(namePart - full));

    // The thumbnail is attached as a property just for the time of the save. If it cannot be made,
    // the save goes on without it.
    KROOBJ thumbnail = CreateThumbnailCopy(image, 160, 120);
    KROHBLK dib = 0, desc = 0;
    if (thumbnail) StoreThumbnailDib(image, thumbnail, &dib, &desc);

    int result;
    wchar_t temp[MAX_PATH];
    // The temporary file is created in the target's own folder, so the later move stays on one
    // volume; MoveFileExW is not given the flag that would allow copying to another.
    if (!GetTempFileNameW(folder.c_str(), L"Save", 0, temp)) {
        result = (int)GetLastError();
        // Keeps a failure from being reported as 0, which would mean success.
        if (!result) result = ERROR_PATH_NOT_FOUND;
    } else {
        result = (int)KroCall(image, KRO_IMAGE_SAVE, (intptr_t)request, (intptr_t)temp);
        if (result == 0) {
            // The new file takes the place of the target only now that it is complete.
            DWORD old = GetFileAttributesW(full);
            bool existed = old != INVALID_FILE_ATTRIBUTES;
            // MoveFileExW cannot replace a read-only file, so the bit is cleared first. The old
            // attributes go onto the new file after the move, or back onto the old one if it
            // fails.
            if (existed && (old & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(full, old & ~(DWORD)FILE_ATTRIBUTE_READONLY);
            if (MoveFileExW(temp, full, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                if (existed) SetFileAttributesW(full, old);
            } else {
                result = (int)GetLastError();
                if (!result) result = ERROR_WRITE_FAULT;
                if (existed) SetFileAttributesW(full, old);
            }
        }
        DeleteFileW(temp);   // gone already after a successful move
    }

    if (desc) {
        RemoveProperty(image, PROP_THUMBNAIL_DIB);   // its pixels go with the DIB block
        kroHeapFree(0, desc);
    }
    if (dib) kroHeapFree(0, dib);
    Kro0Release(thumbnail);
    return result;
}

}  // namespace CImageObject
