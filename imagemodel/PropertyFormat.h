// Name tables and text formatters of the shooting data: the pure part of the
// image properties, working on plain values. The image-object accessors read
// the properties and hand their values to these functions.
//
// Every formatter writes into an 8-bit buffer of the given size, always
// terminated, and answers 1, or 0 (with an empty text) when the value cannot
// be shown (zero denominator, not a number, out of range, no room).
#pragma once
#include <stddef.h>
#include <stdint.h>

// ---- White balance ----
// English names by WhiteBalanceIndex, as the raw SDK and the raw file use them:
// "Sunlight", "Shade", "Overcast", "Incandescent", "Fluorescent", "Flash",
// "Custom", "Auto", "Monochrome", "Original". Index 9 stands for the file's
// own description. The localised names are strings 123..132 in this order.
enum WhiteBalanceIndex {
    WB_SUNLIGHT = 0, WB_SHADE, WB_OVERCAST, WB_INCANDESCENT, WB_FLUORESCENT,
    WB_FLASH, WB_CUSTOM, WB_AUTO, WB_MONOCHROME, WB_ORIGINAL,
    WHITE_BALANCE_COUNT
};
// The English name of an index; "" for an index outside 0..9 (never null).
const char* WhiteBalanceName(int index);
// The index whose English name equals text exactly; -1 when none does.
int FindWhiteBalanceIndex(const char* text);
// The localised name (string 123 + index) into out; "" outside 0..9.
const char* LocalWhiteBalanceName(int index, char* out, size_t size);

// ---- Colour spaces ----
// Names by ColorSpaceIndex 0..11: 2 "sRGB", 3 "AdobeRGB(1998)", 4 "AppleRGB",
// 8 "ColorMatch RGB"; the other eight are empty texts.
enum { COLOR_SPACE_COUNT = 12, COLOR_SPACE_SRGB = 2, COLOR_SPACE_ADOBE_RGB = 3,
       COLOR_SPACE_APPLE_RGB = 4, COLOR_SPACE_COLORMATCH_RGB = 8 };
// The name of an index; "" outside 0..11 (never null).
const char* ColorSpaceName(int index);
// The index of a (non-empty) name of the table; 2 for any other text.
int ColorSpaceIndexOfName(const char* name);

// ---- Orientation and rotation ----
// Orientation codes 1, 6, 3, 8 stand for 0, 90, 180, 270 degrees.
// Degrees of a code; false (and 0 degrees) for any other code.
bool OrientationToDegrees(int code, int* degrees);
// Code of 0, 90, 180 or 270 degrees; 0 for any other angle.
int DegreesToOrientation(int degrees);
// An angle brought into 0..359.
int NormalizeDegrees(int degrees);

// ---- Exposure ----
double ApexToFNumber(double apertureValue);      // 2 ^ (APEX / 2)
double ApexToExposureTime(double shutterValue);  // 0.5 ^ APEX, seconds
// "F%.1f" when round(10 x) is not a multiple of 10, else "F%d" of round(x).
int FormatFNumberText(double fNumber, char* out, size_t size);
// t > 60 (only with allowBulb): "BULB"; 0.28 <= t < 4: "%.1fs"; t >= 4:
// "%ds" of round(t); t < 0.28: "1/%ds" of round(1 / t). 0 for t <= 0.
int FormatExposureTimeText(double seconds, bool allowBulb, char* out, size_t size);
// "+%.1f" above 0, else "%.1f"; redone with "+%.0f" / "%.0f" when the text
// holds ".0".
int FormatExposureBiasText(double bias, char* out, size_t size);
int FormatIsoSpeedText(uint16_t iso, char* out, size_t size);   // "%d"

// ---- Lens and focal length ----
// The first two tokens (cut at blank, comma, 't' and 'o') whose integer value
// is not 0, in the order found. false with fewer than two.
bool ParseLensRange(const char* text, int* first, int* second);
// "%.1f mm" when the focal length is not integral, else "%.0f mm"; with a
// range (two values, or null for none) " (%d-%d)" follows.
int FormatFocalLengthText(double focalLength, const int* range, char* out, size_t size);

// ---- Flash, exposure program, metering (localised pieces through the string table) ----
// String 117 for flash values 0, 16 and 24, string 118 otherwise.
int FormatFlashText(int flash, char* out, size_t size);
// 0: string 116; 1..7: "M", "P", "A", "S", "C", "X", "I". Other codes leave the text as it
// was and answer 1.
int FormatExposureProgramCode(int code, char* out, size_t size);
// 1 "A", 2 "C", 3 string 120, 4 string 121, 5 "8", 6 string 122, others string 119.
int FormatMeteringModeCode(int code, char* out, size_t size);

// ---- Dates ----
// Parses "year:month:day hour:minute:second" (six numbers) and writes
// "%d-%02d-%02d" and "%02d:%02d:%02d". Either output may be null. On failure
// both outputs are emptied and 0 answered.
int FormatExifDateTime(const char* text, char* date, size_t dateSize, char* time, size_t timeSize);

// ---- Colour compensation ----
// m = the largest gain; each value = integer part of 0.3 - 100 x log10(gain / m)
// (C from r, M from g, Y from b). Gains that are not positive numbers count as
// very small (at most 600); no positive gain at all gives 0, 0, 0.
void GainsToCcValues(double r, double g, double b, long* c, long* m, long* y);
double CcValueToGain(double value);              // 10 ^ (-value x 0.01)
void CcValuesToGains(double c, double m, double y, double* r, double* g, double* b);
// The compensation values of the gains as "%ldC+%ldM", "%ldC+%ldY", "%ldC",
// "%ldM+%ldY", "%ldM", "%ldY", or "" when all are 0 (result 1 in every case
// that fits).
int FormatCcFilterText(double r, double g, double b, char* out, size_t size);

// ---- Camera ----
// The model alone when it contains the make, else make, a blank and model.
// A null make or model counts as empty; both empty gives 0.
int MakeCameraName(const char* make, const char* model, char* out, size_t size);

// ---- Stored adjustments ----
// Tenths: round(value x 10), the numerator over 10 (rounded half away from zero,
// held within the 32-bit range).
int32_t ToTenths(double value);
