/*
 * Turns plain shooting values into short display texts, and some names and angles back into
 * indices and codes. The int-returning formatters write through PutText, which replaces a text
 * that does not fit by an empty one and answers 0. Fixed words come from the tables here,
 * localised ones from LoadModelString, mostly by way of PutString. Conversions from double to int
 * go through RoundToInt, so a value out of range ends as an empty text or a held limit. Nothing
 * here is kept between calls.
 */
#include "PropertyFormat.h"

#include "ModelStrings.h"

#include <cmath>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The position is the WhiteBalanceIndex and also the offset from string 123, so this table, the
// enum and the string table must keep the same order.
const char* const kWhiteBalanceNames[WHITE_BALANCE_COUNT] = {
    "Sunlight", "Shade", "Overcast", "Incandescent", "Fluorescent",
    "Flash", "Custom", "Auto", "Monochrome", "Original"};

const char* const kColorSpaceNames[COLOR_SPACE_COUNT] = {
    "", "", "sRGB", "AdobeRGB(1998)", "AppleRGB", "", "", "", "ColorMatch RGB", "", "", ""};

// snprintf that answers whether the whole text fitted; on failure the
// output is left empty.
bool PutText(char* out, size_t size, const char* format, ...) {
    if (!out || size == 0) return false;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs: "F2.8" in a 4-byte buffer gives 4, which
    // leaves no room for the terminator, so the cut text is dropped.
    if (n < 0 || (size_t)n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

// The text is passed through "%s", so a percent sign in a translation is printed, not read as a
// format. It is cut to 1023 bytes before PutText checks the room in out.
bool PutString(char* out, size_t size, int stringId) {
    char text[1024];
    LoadModelString(stringId, text, sizeof text);
    return PutText(out, size, "%s", text);
}

void Clear(char* out, size_t size) {
    if (out && size) out[0] = 0;
}

// Rounds half away from zero into an int; false when the value does not fit.
bool RoundToInt(double v, int* out) {
    // NaN would pass both range comparisons below, and converting it or an out-of-range double to
    // int is undefined, so both checks come before the cast.
    if (!std::isfinite(v)) return false;
    double r = std::round(v);
    if (r < (double)INT_MIN || r > (double)INT_MAX) return false;
    *out = (int)r;
    return true;
}

}  // namespace

// ---- White balance ----

const char* WhiteBalanceName(int index) {
    return index >= 0 && index < WHITE_BALANCE_COUNT ? kWhiteBalanceNames[index] : "";
}

int FindWhiteBalanceIndex(const char* text) {
    if (!text) return -1;
    for (int i = 0; i < WHITE_BALANCE_COUNT; ++i)
        if (strcmp(text, kWhiteBalanceNames[i]) == 0) return i;
    return -1;
}

const char* LocalWhiteBalanceName(int index, char* out, size_t size) {
    if (index < 0 || index >= WHITE_BALANCE_COUNT) {
        Clear(out, size);
        return out;
    }
    // Unlike PutString, this keeps a text that is too long, cut to size - 1 bytes.
    return LoadModelString(IDS_MODEL_WB_NAME_FIRST + index, out, size);
}

// ---- Colour spaces ----

const char* ColorSpaceName(int index) {
    return index >= 0 && index < COLOR_SPACE_COUNT ? kColorSpaceNames[index] : "";
}

int ColorSpaceIndexOfName(const char* name) {
    // The empty entries stand for no colour space: an empty name is not a
    // match for them but an unknown one, like any text outside the table.
    if (name && *name)
        for (int i = 0; i < COLOR_SPACE_COUNT; ++i)
            if (kColorSpaceNames[i][0] && strcmp(name, kColorSpaceNames[i]) == 0) return i;
    return COLOR_SPACE_SRGB;
}

// ---- Orientation ----

bool OrientationToDegrees(int code, int* degrees) {
    int d = 0;
    bool known = true;
    switch (code) {
    case 1: d = 0; break;
    case 6: d = 90; break;
    case 3: d = 180; break;
    case 8: d = 270; break;
    default: known = false; break;
    }
    // Code 1 and an unknown code both store 0 here; only the result tells them apart.
    if (degrees) *degrees = d;
    return known;
}

// Takes exact angles only: -90 or 360 gives 0, so such angles must pass through NormalizeDegrees
// first.
int DegreesToOrientation(int degrees) {
    switch (degrees) {
    case 0: return 1;
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 0;
    }
}

int NormalizeDegrees(int degrees) {
    // The remainder keeps the sign of the dividend: -450 gives -90, which the next line turns into
    // 270.
    int d = degrees % 360;
    return d < 0 ? d + 360 : d;
}

// ---- Exposure ----

double ApexToFNumber(double apertureValue) { return std::pow(2.0, apertureValue / 2.0); }
double ApexToExposureTime(double shutterValue) { return std::pow(0.5, shutterValue); }

int FormatFNumberText(double x, char* out, size_t size) {
    int tenths, whole;
    // !(x > 0) also catches NaN, which a test for x <= 0 would let through.
    if (!(x > 0) || !RoundToInt(10.0 * x, &tenths) || !RoundToInt(x, &whole)) {
        Clear(out, size);
        return 0;
    }
    // Choosing by the rounded tenths avoids "F8.0": 7.96 gives 80 tenths and shows as "F8", while
    // 2.8 gives 28 and shows as "F2.8".
    if (tenths % 10 != 0) return PutText(out, size, "F%.1f", x);
    return PutText(out, size, "F%d", whole);
}

// For example 0.004 gives "1/250s", 0.5 gives "0.5s", and 90 gives "BULB" or, without allowBulb,
// "90s". When RoundToInt fails, as for 1 / t of a tiny t, control falls through to the empty text
// at the end.
int FormatExposureTimeText(double t, bool allowBulb, char* out, size_t size) {
    int n = 0;
    bool ok = t > 0 && std::isfinite(t);
    if (ok && allowBulb && t > 60.0) return PutText(out, size, "%s", "BULB");
    if (ok && t >= 4.0) {
        if (RoundToInt(t, &n)) return PutText(out, size, "%ds", n);
    } else if (ok && t >= 0.28) {
        return PutText(out, size, "%.1fs", t);
    } else if (ok) {
        if (RoundToInt(1.0 / t, &n)) return PutText(out, size, "1/%ds", n);
    }
    Clear(out, size);
    return 0;
}

int FormatExposureBiasText(double v, char* out, size_t size) {
    if (!std::isfinite(v)) {
        Clear(out, size);
        return 0;
    }
    if (!PutText(out, size, v > 0 ? "+%.1f" : "%.1f", v)) return 0;
    // The test reads the finished text, not the value: 0.97 was printed as "+1.0" and becomes
    // "+1", while 0.33 stays "+0.3".
    if (strstr(out, ".0")) return PutText(out, size, v > 0 ? "+%.0f" : "%.0f", v);
    return 1;
}

int FormatIsoSpeedText(uint16_t iso, char* out, size_t size) {
    return PutText(out, size, "%d", (int)iso);
}

// ---- Lens ----

bool ParseLensRange(const char* text, int* first, int* second) {
    int found[2] = {0, 0};
    int count = 0;
    const char* p = text ? text : "";
    // A set of single characters, not the word "to": "24 to 70" splits into 24 and 70, while
    // "24-70" stays one token that strtol reads as 24.
    static const char kDelimiters[] = " ,to";
    while (*p && count < 2) {
        while (*p && strchr(kDelimiters, *p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !strchr(kDelimiters, *p)) ++p;
        char token[32];
        size_t n = (size_t)(p - start);
        if (n >= sizeof token) n = sizeof token - 1;
        memcpy(token, start, n);
        token[n] = 0;
        long v = strtol(token, nullptr, 10);   // atoi without its overflow
        // strtol stops at the limits of long, which can be wider than int, so the value is held
        // within int before the cast.
        if (v > INT_MAX) v = INT_MAX;
        if (v < INT_MIN) v = INT_MIN;
        // A token that does not start with a number reads as 0 and is skipped, so leading words do
        // not use up one of the two places.
        if (v != 0) found[count++] = (int)v;
    }
    // With fewer than two values the outputs keep their old contents.
    if (count < 2) return false;
    if (first) *first = found[0];
    if (second) *second = found[1];
    return true;
}

int FormatFocalLengthText(double f, const int* range, char* out, size_t size) {
    if (!std::isfinite(f) || std::fabs(f) > 1e9) {
        Clear(out, size);
        return 0;
    }
    // 50 shows as "50 mm"; 17.5 with the range 17, 55 shows as "17.5 mm (17-55)".
    bool integral = std::floor(f) == f;
    if (range)
        return PutText(out, size, integral ? "%.0f mm (%d-%d)" : "%.1f mm (%d-%d)", f, range[0], range[1]);
    return PutText(out, size, integral ? "%.0f mm" : "%.1f mm", f);
}

// ---- Flash, program, metering ----

int FormatFlashText(int flash, char* out, size_t size) {
    bool off = flash == 0 || flash == 16 || flash == 24;
    return PutString(out, size, off ? IDS_MODEL_FLASH_OFF : IDS_MODEL_FLASH_ON);
}

int FormatExposureProgramCode(int code, char* out, size_t size) {
    // Entry 0 only keeps the codes aligned with their letters; code 0 returns before the table is
    // read.
    static const char* const kLetters[] = {nullptr, "M", "P", "A", "S", "C", "X", "I"};
    if (code == 0) return PutString(out, size, IDS_MODEL_NOT_AVAILABLE);
    if (code > 0 && code < 8) return PutText(out, size, "%s", kLetters[code]);
    return out && size ? 1 : 0;   // a code without a letter leaves the text as it was
}

int FormatMeteringModeCode(int code, char* out, size_t size) {
    switch (code) {
    case 1: return PutText(out, size, "%s", "A");
    case 2: return PutText(out, size, "%s", "C");
    case 3: return PutString(out, size, IDS_MODEL_METERING_SPOT);
    case 4: return PutString(out, size, IDS_MODEL_METERING_MULTI);
    case 5: return PutText(out, size, "%s", "8");
    case 6: return PutString(out, size, IDS_MODEL_METERING_PARTIAL);
    default: return PutString(out, size, IDS_MODEL_METERING_OTHER);
    }
}

// ---- Dates ----

int FormatExifDateTime(const char* text, char* date, size_t dateSize, char* time, size_t timeSize) {
    // Emptied before parsing, so the early return leaves no old text in either buffer.
    Clear(date, dateSize);
    Clear(time, timeSize);
    int y, mo, d, h, mi, s;
    if (!text || sscanf(text, "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return 0;
    bool ok = true;
    if (date) ok = PutText(date, dateSize, "%d-%02d-%02d", y, mo, d) && ok;
    if (time) ok = PutText(time, timeSize, "%02d:%02d:%02d", h, mi, s) && ok;
    // If one text does not fit, both are emptied, so the caller never gets a date without its
    // time.
    if (!ok) {
        Clear(date, dateSize);
        Clear(time, timeSize);
        return 0;
    }
    return 1;
}

// ---- Colour compensation ----

void GainsToCcValues(double r, double g, double b, long* c, long* m, long* y) {
    const double kSmallest = 1e-6;   // a gain of 0 shows as 600, not as infinity
    double gains[3] = {r, g, b};
    double top = 0;
    for (double v : gains)
        if (std::isfinite(v) && v > top) top = v;
    long out[3] = {0, 0, 0};
    if (top > 0) {
        for (int i = 0; i < 3; ++i) {
            double ratio = std::isfinite(gains[i]) && gains[i] > 0 ? gains[i] / top : 0.0;
            if (ratio < kSmallest) ratio = kSmallest;
            // For gains 1, 0.5, 1 the middle value is 0.3 + 30.1 = 30.4, cut to 30, and the others
            // are 0.3, cut to 0. As the cast drops the fraction, the added 0.3 lifts a value to
            // the next integer only from a fraction of about 0.7.
            out[i] = (long)(0.3 - 100.0 * std::log10(ratio));
        }
    }
    if (c) *c = out[0];
    if (m) *m = out[1];
    if (y) *y = out[2];
}

// Undoes GainsToCcValues up to its rounding and relative to the largest gain: 30 gives about
// 0.501, 0 gives 1.
double CcValueToGain(double value) { return std::pow(10.0, -value * 0.01); }

void CcValuesToGains(double c, double m, double y, double* r, double* g, double* b) {
    if (r) *r = CcValueToGain(c);
    if (g) *g = CcValueToGain(m);
    if (b) *b = CcValueToGain(y);
}

int FormatCcFilterText(double r, double g, double b, char* out, size_t size) {
    long c, m, y;
    GainsToCcValues(r, g, b, &c, &m, &y);
    // The largest gain has the ratio 1 and so the value 0; at least one of c, m and y is therefore
    // 0, and the pairs and single values below cover every case.
    if (c && m) return PutText(out, size, "%ldC+%ldM", c, m);
    if (c && y) return PutText(out, size, "%ldC+%ldY", c, y);
    if (c) return PutText(out, size, "%ldC", c);
    if (m && y) return PutText(out, size, "%ldM+%ldY", m, y);
    if (m) return PutText(out, size, "%ldM", m);
    if (y) return PutText(out, size, "%ldY", y);
    return PutText(out, size, "%s", "");
}

// ---- Camera ----

int MakeCameraName(const char* make, const char* model, char* out, size_t size) {
    if (!make) make = "";
    if (!model) model = "";
    if (!*make && !*model) {
        Clear(out, size);
        return 0;
    }
    // Make "ABC" with model "ABC 10" gives "ABC 10", with model "X10" it gives "ABC X10". An empty
    // model cannot contain a non-empty make, so that case reaches the next line.
    if (strstr(model, make) || !*make) return PutText(out, size, "%s", model);
    if (!*model) return PutText(out, size, "%s", make);
    return PutText(out, size, "%s %s", make, model);
}

int32_t ToTenths(double value) {
    int n;
    if (RoundToInt(value * 10.0, &n)) return n;
    // RoundToInt has failed here, so value is NaN, infinite or too large: NaN becomes 0, the rest
    // the limit on their side. In range, 1.25 gives 13 and -1.25 gives -13.
    if (std::isnan(value)) return 0;
    return value > 0 ? INT_MAX : INT_MIN;
}
