// Raw-file properties as information items: the conversions of the property
// texts, the emitting helpers, the fixed list of items and the relay of the
// embedded JPEG's items.
#include <windows.h>

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "RawplugCore.h"
#include "kroPltfm.h"

namespace rawplug {

namespace {

const int kTextMax = K7R_PROPERTY_TEXT_MAX;  // 255 characters and a NUL

uint32_t NonNegative(int32_t v) { return v < 0 ? 0u : (uint32_t)v; }

double TextToDouble(const char* text) {
    if (!text) return 0.0;
    double v = atof(text);
    return v == v ? v : 0.0;
}

}  // namespace

// ---- Conversions ----

int32_t RoundHalfAway(double v) {
    if (!(v == v)) return 0;
    v = v >= 0 ? v + 0.5 : v - 0.5;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)v;
}

uint32_t TextToSeconds(const char* text) {
    if (!text) return 0;
    long long v = strtoll(text, nullptr, 10);  // held at the 64-bit range on overflow
    if (v > (long long)UINT32_MAX) return UINT32_MAX;
    if (v < (long long)INT32_MIN) v = INT32_MIN;
    return (uint32_t)v;  // negative counts wrap as an unsigned 32-bit count does
}

int32_t TextToInt(const char* text) {
    if (!text) return 0;
    long v = strtol(text, nullptr, 10);  // held at LONG_MIN / LONG_MAX on overflow
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

URational ParseShutter(const char* text, const char* bulbSeconds) {
    if (!text) text = "";
    if (strstr(text, "BULB")) return {NonNegative(RoundHalfAway(TextToDouble(bulbSeconds))), 1};
    if (!strchr(text, '.')) {
        const char* slash = strchr(text, '/');
        if (slash) return {NonNegative(TextToInt(text)), NonNegative(TextToInt(slash + 1))};
        return {NonNegative(TextToInt(text)), 1};
    }
    return {NonNegative(RoundHalfAway(TextToDouble(text) * 10.0)), 10};
}

URational TenthsUnsigned(const char* text) { return {NonNegative(RoundHalfAway(TextToDouble(text) * 10.0)), 10}; }

SRational TenthsSigned(const char* text) { return {RoundHalfAway(TextToDouble(text) * 10.0), 10}; }

SRational Sixths(const char* text) {
    int32_t c = RoundHalfAway(6.0 * TextToDouble(text));
    return {RoundHalfAway((double)c / 6.0 * 10.0), 10};
}

URational FocalLength(const char* text) {
    double v = TextToDouble(text);
    if (v == floor(v) && fabs(v) < 2147483647.0) return {NonNegative((int32_t)v), 1};
    double t = v * 10.0;
    if (t >= 4294967295.0) return {0xFFFFFFFFu, 10};
    return {t <= 0 ? 0u : (uint32_t)t, 10};
}

int32_t MapRotationToOrientation(const char* text) {
    switch (TextToInt(text)) {
    case 0: return 1;
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 0;
    }
}

int32_t MapAeModeToMetering(const char* text) {
    switch (text ? text[0] : 0) {
    case '8': return 5;
    case 'A': return 1;
    case 'C': return 2;
    default: return 0;
    }
}

int32_t MapProgramMode(const char* text, bool* manual) {
    char c = text ? text[0] : 0;
    if (manual) *manual = c == 'M';
    switch (c) {
    case 'A': return 3;
    case 'C': return 5;
    case 'I': return 7;
    case 'M': return 1;
    case 'P': return 2;
    case 'S': return 4;
    case 'U': return 0;
    case 'X': return 6;
    default: return 0;
    }
}

int32_t MapFlash(const char* text) {
    if (!text) return 0;
    if (strcmp(text, "ON") == 0) return 9;
    if (strcmp(text, "REDEYE") == 0) return 65;
    return 0;
}

void ParseColorAdjust(const char* text, int32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (!text) return;
    int32_t num = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            num = num > 100000 ? 1000000 : num * 10 + (c - '0');  // long digit runs stay bounded
        } else if (c == 'C' || c == 'M' || c == 'Y') {
            out[c == 'C' ? 0 : c == 'M' ? 1 : 2] = num;
            num = 0;
        } else {
            num = 0;
        }
    }
}

void ConvertSecondsToTm(uint32_t n, struct tm* out) {
    const uint32_t kLimit = 2146003201u;
    const uint32_t kStep = 2145916800u;  // 68 years of 365.25 days
    int32_t extraYears = 0;
    if (n >= kLimit) {
        uint32_t k = (n - 86401u) / kStep;
        n -= k * kStep;
        extraYears = 68 * (int32_t)k;
    }
    // Days to a civil date (proleptic Gregorian, UTC).
    uint32_t days = n / 86400u, secs = n % 86400u;
    int64_t z = (int64_t)days + 719468;
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    memset(out, 0, sizeof *out);
    out->tm_year = (int)(y - 1900) + extraYears;
    out->tm_mon = (int)m - 1;
    out->tm_mday = (int)d;
    out->tm_hour = (int)(secs / 3600);
    out->tm_min = (int)(secs / 60 % 60);
    out->tm_sec = (int)(secs % 60);
    out->tm_wday = (int)((days + 4) % 7);  // 1970-01-01 was a Thursday
}

void FormatRawTime(const char* text, char* out, size_t size) {
    struct tm t;
    ConvertSecondsToTm(TextToSeconds(text), &t);
    snprintf(out, size, "%4d:%02d:%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
}

// ---- Emitting ----

void InfoEmitter::Emit(int32_t id, const void* payload, int32_t size, int32_t type) {
    if (!m_Callback || size < 0) return;
    uint8_t buffer[2 * kTextMax + 64];
    if (size > (int32_t)sizeof buffer - 6) return;
    if (size) memcpy(buffer, payload, (size_t)size);
    buffer[size] = 0;
    buffer[size + 1] = 0;
    memcpy(buffer + size + 2, &type, 4);
    m_Callback(id, size + 6, buffer, m_User);
}

void InfoEmitter::Bare32(int32_t id, uint32_t value) {
    if (m_Callback) m_Callback(id, 4, &value, m_User);
}

void InfoEmitter::String(int32_t id, const char* text) {
    wchar_t wide[kTextMax];
    kroStrFromCStr(wide, text ? text : "", kTextMax);  // 255 characters at most, as the property
    Emit(id, wide, kroStrSize(wide), RAW_INFO_TYPE_STRING);
}

void InfoEmitter::FixedString(int32_t id, const char* text, int32_t chars) {
    if (chars < 0 || chars > kTextMax - 1) return;
    wchar_t wide[kTextMax];
    kroStrFromCStr(wide, text ? text : "", kTextMax);
    wchar_t fixed[kTextMax];
    memset(fixed, 0, sizeof fixed);
    size_t len = wcslen(wide);
    memcpy(fixed, wide, sizeof(wchar_t) * (len < (size_t)chars ? len : (size_t)chars));
    Emit(id, fixed, chars * 2, RAW_INFO_TYPE_STRING);
}

void InfoEmitter::Short(int32_t id, int32_t value) {
    if (value > 65535) value = 65535;
    if (value < -32768) value = -32768;
    uint16_t v = (uint16_t)value;
    Emit(id, &v, 2, RAW_INFO_TYPE_SHORT);
}

void InfoEmitter::Shorts(int32_t id, const int16_t* values, int32_t count) {
    Emit(id, values, 2 * count, RAW_INFO_TYPE_SHORT);
}

void InfoEmitter::Long(int32_t id, int32_t value) { Emit(id, &value, 4, RAW_INFO_TYPE_LONG); }

void InfoEmitter::Rational(int32_t id, URational value) {
    uint32_t v[2] = {value.Num, value.Den};
    Emit(id, v, 8, RAW_INFO_TYPE_RATIONAL);
}

void InfoEmitter::SRationals(int32_t id, const SRational* values, int32_t count) {
    int32_t v[6];
    if (count < 1 || count > 3) return;
    for (int32_t i = 0; i < count; ++i) {
        v[2 * i] = values[i].Num;
        v[2 * i + 1] = values[i].Den;
    }
    Emit(id, v, 8 * count, RAW_INFO_TYPE_SRATIONAL);
}

void InfoEmitter::Bytes(int32_t id, const void* data, int32_t count) { Emit(id, data, count, RAW_INFO_TYPE_BYTES); }

bool GetRawPropertyOr(RawPropertyFn get, void* context, const char* name, char* text, const char* fallback) {
    text[0] = 0;
    if (get && get(context, name, text)) {
        text[kTextMax - 1] = 0;
        return true;
    }
    kroStrCopy(text, fallback ? fallback : "", kTextMax);
    return false;
}

namespace {

// One property text, read on demand.
class Prop {
public:
    Prop(RawPropertyFn get, void* context, const char* name) {
        m_Present = GetRawPropertyOr(get, context, name, m_Text, "");
    }
    const char* Text() const { return m_Text; }
    bool Present() const { return m_Present; }

private:
    char m_Text[kTextMax];
    bool m_Present;
};

}  // namespace

void EmitMakerInfo(RawPropertyFn get, void* ctx, InfoEmitter& out) {
    auto text = [&](int32_t id, const char* name) { out.String(id, Prop(get, ctx, name).Text()); };
    text(PROP_CAMERA_SERIAL, "CAMSERIAL");
    text(PROP_DRIVE_MODE, "DRIVE");
    text(PROP_RESOLUTION, "RESOLUTION");
    text(PROP_AF_MODE, "AFMODE");
    text(PROP_FOCUS, "FOCUS");
    text(PROP_WB_DESCRIPTION, "WB_DESC");
    text(PROP_EXPOSURE_PROGRAM_TEXT, "PMODE");
    text(PROP_METERING_TEXT, "AEMODE");
    text(PROP_LENS_RANGE, "LENSFRANGE");
    static const char* const kStored[7] = {"rpExposureCompensation", "rpContrast", "rpShadow", "rpHighlight",
                                           "rpSaturation", "rpSharpness", "rpFillFlash"};
    for (int i = 0; i < 7; ++i) out.SRational1(PROP_STORED_EXPOSURE + i, TenthsSigned(Prop(get, ctx, kStored[i]).Text()));
    int32_t cmy[3];
    ParseColorAdjust(Prop(get, ctx, "rpColorAdjust").Text(), cmy);
    const SRational adjust[3] = {{cmy[0], 1}, {cmy[1], 1}, {cmy[2], 1}};
    out.SRationals(PROP_STORED_COLOR_ADJUST, adjust, 3);
    text(PROP_FIRMWARE_TEXT, "FIRMVERS");
    text(PROP_FIRMWARE_VERSION, "FIRMVERS");
    text(PROP_BRACKET, "BRACKET");
    const int16_t fixedSize[2] = {640, 480};
    out.Shorts(PROP_MAKER_FIXED_SIZE, fixedSize, 2);
    out.Bytes(PROP_MAKER_VERSION, "0100", 4);
    out.Short(PROP_MAKER_RESERVED_SHORT, 0);
    out.FixedString(PROP_MAKER_RESERVED_TEXT1, " ", 1);
    text(PROP_LENS_MODEL, "LENSMODEL");
    out.FixedString(PROP_MAKER_RESERVED_TEXT2, " ", 1);
    out.FixedString(PROP_MAKER_RESERVED_TEXT3, " ", 1);
    for (int32_t id = PROP_MAKER_RESERVED_LONG1; id <= PROP_MAKER_RESERVED_LONG9; ++id) out.Long(id, 0);
    out.Long(PROP_MARK, TextToInt(Prop(get, ctx, "MARKBITS").Text()));
    text(PROP_LENS_APERTURE_RANGE, "LENSARANGE");
    out.Rational(PROP_APERTURE_TEXT, TenthsUnsigned(Prop(get, ctx, "AP_DESC").Text()));
    out.Rational(PROP_SHUTTER_TEXT, ParseShutter(Prop(get, ctx, "SH_DESC").Text(), Prop(get, ctx, "SHUTTER").Text()));
    text(PROP_EXPOSURE_TIME_TEXT, "EXPTIME");
    out.Long(PROP_BURST, TextToInt(Prop(get, ctx, "BURST").Text()));
    out.SRational1(PROP_EXPOSURE_NET, Sixths(Prop(get, ctx, "EXPNET").Text()));
    text(PROP_CAMERA_NAME, "CAMNAME");
    text(PROP_IMAGE_BOARD_ID, "IMAGEBOARDID");
    text(PROP_SENSOR_ID, "SENSORID");
    text(PROP_IMAGER_TEMPERATURE, "IMAGERTEMP");
    out.SRational1(PROP_MAKER_RESERVED_RATIONAL, SRational{0, 10});
    text(PROP_WB_DESCRIPTION_COPY, "WB_DESC");
}

void EmitRawInfo(RawPropertyFn get, void* ctx, InfoCallback callback, void* user) {
    InfoEmitter out(callback, user);
    auto text = [&](int32_t id, const char* name) { out.String(id, Prop(get, ctx, name).Text()); };
    text(PROP_MAKE, "CAMMANUF");
    text(PROP_MODEL, "CAMMODEL");
    out.Short(PROP_ORIENTATION, MapRotationToOrientation(Prop(get, ctx, "ROTATION").Text()));
    out.Rational(PROP_X_RESOLUTION, URational{180, 1});
    out.Rational(PROP_Y_RESOLUTION, URational{180, 1});
    out.Short(PROP_RESOLUTION_UNIT, 2);
    out.Short(PROP_YCBCR_POSITIONING, 2);
    out.Rational(PROP_EXPOSURE_TIME, ParseShutter(Prop(get, ctx, "SH_DESC").Text(), Prop(get, ctx, "SHUTTER").Text()));
    out.Rational(PROP_F_NUMBER, TenthsUnsigned(Prop(get, ctx, "AP_DESC").Text()));
    bool manual = false;
    out.Short(PROP_EXPOSURE_PROGRAM, MapProgramMode(Prop(get, ctx, "PMODE").Text(), &manual));
    out.Short(PROP_ISO_SPEED, TextToInt(Prop(get, ctx, "ISO").Text()));
    out.Bytes(PROP_EXIF_VERSION, "0220", 4);
    char date[32];
    FormatRawTime(Prop(get, ctx, "TIME").Text(), date, sizeof date);
    out.FixedString(PROP_DATE_TIME_ORIGINAL, date, 20);
    const uint8_t components[4] = {1, 2, 3, 0};
    out.Bytes(PROP_COMPONENTS_CONFIGURATION, components, 4);
    out.SRational1(PROP_EXPOSURE_BIAS, Sixths(Prop(get, ctx, "EXPNET").Text()));
    out.Short(PROP_METERING_MODE, MapAeModeToMetering(Prop(get, ctx, "AEMODE").Text()));
    out.Short(PROP_LIGHT_SOURCE, 0);
    out.Short(PROP_FLASH, MapFlash(Prop(get, ctx, "FLASH").Text()));
    out.Rational(PROP_FOCAL_LENGTH, FocalLength(Prop(get, ctx, "FLENGTH").Text()));
    EmitMakerInfo(get, ctx, out);
    out.Bytes(PROP_FLASHPIX_VERSION, "0100", 4);
    out.Short(PROP_SENSING_METHOD, 2);
    const uint8_t fileSource = 3;
    out.Bytes(PROP_FILE_SOURCE, &fileSource, 1);
    out.Short(PROP_CUSTOM_RENDERED, 1);
    out.Short(PROP_EXPOSURE_MODE, Prop(get, ctx, "BRACKET").Present() ? 2 : manual ? 1 : 0);
    out.Short(PROP_WHITE_BALANCE, strcmp(Prop(get, ctx, "WB_DESC").Text(), "Auto") == 0 ? 0 : 1);
    out.Short(PROP_FOCAL_LENGTH_35MM, TextToInt(Prop(get, ctx, "FLEQ35MM").Text()));
    out.Short(PROP_SCENE_CAPTURE_TYPE, 0);
    out.FixedString(PROP_IMAGE_UNIQUE_ID, Prop(get, ctx, "UNIQUEID").Text(), 33);
    text(PROP_WB_DESC_ORIG, "WB_DESC_ORIG");
    text(PROP_PROCESSABLE, "PROCESSABLE");
    text(PROP_STORED_UNIQUE_ID, "rpUniqueID");
}

// ---- The embedded JPEG's items ----

int32_t RelayJpegInfo(int32_t id, int32_t size, const void* data, void* context) {
    const JpegRelay* relay = (const JpegRelay*)context;
    if (!relay || size < 0 || (size > 0 && !data)) return 1;
    if (id == PROP_TEMP_FILE) {
        // Only the file this plug-in wrote may go; a name of any other file
        // is refused, whoever sent it.
        if (relay->OwnFile && relay->OwnFile[0] && size >= 2) {
            wchar_t name[MAX_PATH + 1];
            size_t chars = (size_t)size / 2;
            if (chars > MAX_PATH) chars = MAX_PATH;
            memcpy(name, data, chars * 2);
            name[chars] = 0;
            if (lstrcmpiW(name, relay->OwnFile) == 0) DeleteFileW(relay->OwnFile);
        }
        return 1;
    }
    if (id == PROP_THUMBNAIL_BLOCK) {
        if (size >= (int32_t)sizeof(KROHBLK)) {
            KROHBLK block;
            memcpy(&block, data, sizeof block);
            if (block && kroHeapSize(0, block) > 0) kroHeapFree(0, block);
        }
        return 1;
    }
    bool forward = id == PROP_EXIF_BLOCK || (id >= 11000 && id <= 11299) || (id >= 11500 && id <= 12099);
    if (forward && relay->Callback) relay->Callback(id, size, data, relay->User);
    return 1;
}

}  // namespace rawplug
