// Name tables and text formatters of the shooting data.
#include "PropertyFormat.h"
#include "model_test_strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string.h>
#include <string>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The string source is process-wide state that the formatters read their words from, so it is
// installed before each test and cleared after it. Clearing keeps one test's table from leaking
// into the next. The parameterised suites below derive from this class to get the same set-up for
// each value.
class FormatTest : public ::testing::Test {
protected:
    void SetUp() override { UseModelTestStrings(); }
    void TearDown() override { SetModelStringSource(nullptr); }
};

// ---- F-number ----

struct FNumberCase { double value; int ok; const char* text; };
class FNumberTest : public FormatTest, public ::testing::WithParamInterface<FNumberCase> {};

TEST_P(FNumberTest, Formats) {
    const FNumberCase& c = GetParam();
    char out[32];
    // The fill holds no terminator, so for a refused value the expected "" can only be met by a
    // formatter that writes the terminator itself.
    memset(out, 'x', sizeof out);
    EXPECT_EQ(c.ok, FormatFNumberText(c.value, out, sizeof out));
    EXPECT_STREQ(c.text, out);
}

// Text is built from the value rounded to tenths, and the decimal is dropped when the tenths come
// out whole: 22.04 gives 220 and prints F22, 3.94 gives 39 and prints F3.9. Zero, negative and
// non-finite values are refused, and so is 1e300, which is finite but far too large to be printed
// as a number of tenths.
INSTANTIATE_TEST_SUITE_P(Values, FNumberTest, ::testing::Values(
    FNumberCase{5.6, 1, "F5.6"}, FNumberCase{8.0, 1, "F8"}, FNumberCase{2.8, 1, "F2.8"},
    FNumberCase{11.0, 1, "F11"}, FNumberCase{1.0, 1, "F1"}, FNumberCase{22.04, 1, "F22"},
    FNumberCase{3.96, 1, "F4"},          // round(39.6) = 40: whole
    FNumberCase{3.94, 1, "F3.9"},
    FNumberCase{0.0, 0, ""}, FNumberCase{-2.0, 0, ""}, FNumberCase{kNaN, 0, ""},
    FNumberCase{kInf, 0, ""}, FNumberCase{1e300, 0, ""}));

// APEX aperture values convert as 2^(Av/2). Av 5 is the square root of 32, about 5.657, which
// rounds to 57 tenths; the text is therefore F5.7 and not the F5.6 engraved on lenses.
TEST_F(FormatTest, ApertureValueInApex) {
    char out[16];
    ASSERT_EQ(1, FormatFNumberText(ApexToFNumber(5.0), out, sizeof out));
    EXPECT_STREQ("F5.7", out);
    ASSERT_EQ(1, FormatFNumberText(ApexToFNumber(6.0), out, sizeof out));
    EXPECT_STREQ("F8", out);
    ASSERT_EQ(1, FormatFNumberText(ApexToFNumber(0.0), out, sizeof out));
    EXPECT_STREQ("F1", out);
}

// ---- Shutter speed ----

struct ShutterCase { double seconds; bool bulb; int ok; const char* text; };
class ShutterTest : public FormatTest, public ::testing::WithParamInterface<ShutterCase> {};

TEST_P(ShutterTest, Formats) {
    const ShutterCase& c = GetParam();
    char out[32];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(c.ok, FormatExposureTimeText(c.seconds, c.bulb, out, sizeof out));
    EXPECT_STREQ(c.text, out);
}

// The form depends on the length of the exposure. Short times print as a rounded reciprocal
// (1/0.27 is 3.7, so 1/4s), times from somewhere between 0.27 and 0.28 print with one decimal, and
// times from 4 up print as whole seconds. That is why 3.99 gives "4.0s" while 4.0 gives "4s".
// Positive values can be refused too: the reciprocal of 1e-300 and the value 1e30 are both beyond
// any integer type.
INSTANTIATE_TEST_SUITE_P(Values, ShutterTest, ::testing::Values(
    ShutterCase{1.0 / 250, true, 1, "1/250s"}, ShutterCase{0.3, true, 1, "0.3s"},
    ShutterCase{8.0, true, 1, "8s"}, ShutterCase{90.0, true, 1, "BULB"},
    ShutterCase{60.0, true, 1, "60s"},       // BULB only above 60
    ShutterCase{90.0, false, 1, "90s"},      // no BULB from APEX values
    ShutterCase{0.28, true, 1, "0.3s"}, ShutterCase{0.27, true, 1, "1/4s"},
    ShutterCase{3.99, true, 1, "4.0s"}, ShutterCase{4.0, true, 1, "4s"},
    ShutterCase{4.5, true, 1, "5s"},         // half away from zero
    ShutterCase{1.0 / 8000, true, 1, "1/8000s"}, ShutterCase{1.0 / 3, true, 1, "0.3s"},
    ShutterCase{0.0, true, 0, ""}, ShutterCase{-1.0, true, 0, ""}, ShutterCase{kNaN, true, 0, ""},
    ShutterCase{kInf, false, 0, ""}, ShutterCase{1e-300, true, 0, ""}, ShutterCase{1e30, false, 0, ""}));

// APEX time values convert as 2^-Tv, so 8 is exactly 1/256 and is not snapped to the customary
// 1/250, and -3 is 8 seconds. The bulb flag is false here, as for other times that come from APEX.
TEST_F(FormatTest, ShutterSpeedValueInApex) {
    char out[16];
    ASSERT_EQ(1, FormatExposureTimeText(ApexToExposureTime(8.0), false, out, sizeof out));
    EXPECT_STREQ("1/256s", out);
    ASSERT_EQ(1, FormatExposureTimeText(ApexToExposureTime(-3.0), false, out, sizeof out));
    EXPECT_STREQ("8s", out);
}

// ---- Exposure bias ----

struct BiasCase { double value; const char* text; };
class BiasTest : public FormatTest, public ::testing::WithParamInterface<BiasCase> {};

TEST_P(BiasTest, Formats) {
    char out[32];
    ASSERT_EQ(1, FormatExposureBiasText(GetParam().value, out, sizeof out));
    EXPECT_STREQ(GetParam().text, out);
}

// Positive values carry an explicit plus, zero has no sign, and whole values lose the decimal. The
// -0.3 case guards the sign: it is -3 tenths, whose integer part is 0, so a minus taken from the
// integer part alone would be lost.
INSTANTIATE_TEST_SUITE_P(Values, BiasTest, ::testing::Values(
    BiasCase{1.0, "+1"}, BiasCase{-0.3, "-0.3"}, BiasCase{0.0, "0"}, BiasCase{0.7, "+0.7"},
    BiasCase{-2.0, "-2"}, BiasCase{1.5, "+1.5"}, BiasCase{10.0, "+10"}, BiasCase{-1.7, "-1.7"}));

// The buffer starts with text to show that a refusal empties it and does not leave the previous
// value on display.
TEST_F(FormatTest, BiasThatIsNotANumberGivesNoText) {
    char out[8] = "keep";
    EXPECT_EQ(0, FormatExposureBiasText(kNaN, out, sizeof out));
    EXPECT_STREQ("", out);
}

TEST_F(FormatTest, IsoSpeed) {
    char out[8];
    ASSERT_EQ(1, FormatIsoSpeedText(400, out, sizeof out));
    EXPECT_STREQ("400", out);
    ASSERT_EQ(1, FormatIsoSpeedText(65535, out, sizeof out));
    EXPECT_STREQ("65535", out);
}

// ---- Lens range and focal length ----

struct LensCase { const char* text; bool ok; int first, second; };
class LensTest : public FormatTest, public ::testing::WithParamInterface<LensCase> {};

TEST_P(LensTest, Parses) {
    const LensCase& c = GetParam();
    // -1 is a marker that no case expects as a result, so the else branch can tell an untouched
    // output from one set to 0.
    int a = -1, b = -1;
    EXPECT_EQ(c.ok, ParseLensRange(c.text, &a, &b)) << (c.text ? c.text : "(null)");
    if (c.ok) {
        EXPECT_EQ(c.first, a);
        EXPECT_EQ(c.second, b);
    } else {
        EXPECT_EQ(-1, a);   // outputs untouched without a range
        EXPECT_EQ(-1, b);
    }
}

// Spaces and commas separate tokens but a hyphen does not, so the "17-70" form that
// FormatFocalLengthText prints is not accepted here. Words such as "to" have no numeric value and
// are skipped like zeros. The first two numbers win, so 200 is ignored in "24 105 200", and a
// number too large for int is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(Values, LensTest, ::testing::Values(
    LensCase{"17-70", false, 0, 0},          // one token
    LensCase{"17 to 70", true, 17, 70}, LensCase{"17,70", true, 17, 70},
    LensCase{"0 18 to 55", true, 18, 55},    // tokens of value 0 do not count
    LensCase{"70 to 17", true, 70, 17},      // in the order found
    LensCase{"50", false, 0, 0}, LensCase{"", false, 0, 0}, LensCase{nullptr, false, 0, 0},
    LensCase{"tototo ,,, ", false, 0, 0},
    LensCase{"24 105 200", true, 24, 105},
    LensCase{"99999999999999999999 5", true, 2147483647, 5}));

TEST_F(FormatTest, LongLensRangeTokenIsCutNotOverrun) {
    std::string text(5000, '7');
    text += " 12";
    int a = 0, b = 0;
    EXPECT_TRUE(ParseLensRange(text.c_str(), &a, &b));
    // Only the second number is checked, because the first depends on where the token is cut.
    // Getting 12 shows that the rest of the long token is skipped; if it were read as a token of
    // its own, the second number would be made of sevens.
    EXPECT_EQ(12, b);
}

struct FocalCase { double f; bool range; int lo, hi; const char* text; };
class FocalTest : public FormatTest, public ::testing::WithParamInterface<FocalCase> {};

TEST_P(FocalTest, Formats) {
    const FocalCase& c = GetParam();
    int r[2] = {c.lo, c.hi};
    char out[64];
    // A null range means the lens range is unknown, and the bracketed part is then left out of the
    // text.
    ASSERT_EQ(1, FormatFocalLengthText(c.f, c.range ? r : nullptr, out, sizeof out));
    EXPECT_STREQ(c.text, out);
}

INSTANTIATE_TEST_SUITE_P(Values, FocalTest, ::testing::Values(
    FocalCase{50.0, false, 0, 0, "50 mm"}, FocalCase{24.5, false, 0, 0, "24.5 mm"},
    FocalCase{35.0, true, 17, 70, "35 mm (17-70)"}, FocalCase{18.5, true, 18, 55, "18.5 mm (18-55)"}));

TEST_F(FormatTest, FocalLengthNotANumber) {
    char out[16] = "keep";
    EXPECT_EQ(0, FormatFocalLengthText(kNaN, nullptr, out, sizeof out));
    EXPECT_STREQ("", out);
}

// ---- Flash, program, metering ----

struct CodeCase { int code; int ok; const char* text; };

class FlashTest : public FormatTest, public ::testing::WithParamInterface<CodeCase> {};
TEST_P(FlashTest, Formats) {
    char out[32];
    EXPECT_EQ(GetParam().ok, FormatFlashText(GetParam().code, out, sizeof out));
    EXPECT_STREQ(GetParam().text, out);
}
// Only bit 0 of the code decides. 16 and 24 have higher bits set but bit 0 clear, so they read
// Off; 9 and 65 have it set, and so does -1, where every bit is set.
INSTANTIATE_TEST_SUITE_P(Values, FlashTest, ::testing::Values(
    CodeCase{0, 1, "Off"}, CodeCase{16, 1, "Off"}, CodeCase{24, 1, "Off"}, CodeCase{1, 1, "On"},
    CodeCase{9, 1, "On"}, CodeCase{65, 1, "On"}, CodeCase{-1, 1, "On"}));

class ProgramTest : public FormatTest, public ::testing::WithParamInterface<CodeCase> {};
TEST_P(ProgramTest, Formats) {
    // The initial text matters here: for codes outside 0 to 7 the function returns 1 and leaves
    // the buffer as it was. A caller must therefore put a valid string in the buffer first, since
    // the result does not tell the two outcomes apart.
    char out[32] = "keep";
    EXPECT_EQ(GetParam().ok, FormatExposureProgramCode(GetParam().code, out, sizeof out));
    EXPECT_STREQ(GetParam().text, out);
}
INSTANTIATE_TEST_SUITE_P(Values, ProgramTest, ::testing::Values(
    CodeCase{0, 1, "n/a"}, CodeCase{1, 1, "M"}, CodeCase{2, 1, "P"}, CodeCase{3, 1, "A"},
    CodeCase{4, 1, "S"}, CodeCase{5, 1, "C"}, CodeCase{6, 1, "X"}, CodeCase{7, 1, "I"},
    CodeCase{8, 1, "keep"}, CodeCase{-1, 1, "keep"}, CodeCase{65535, 1, "keep"}));

class MeteringTest : public FormatTest, public ::testing::WithParamInterface<CodeCase> {};
TEST_P(MeteringTest, Formats) {
    char out[32];
    EXPECT_EQ(GetParam().ok, FormatMeteringModeCode(GetParam().code, out, sizeof out));
    EXPECT_STREQ(GetParam().text, out);
}
// Unlisted codes, negative ones included, give a text of their own and overwrite the buffer,
// unlike the exposure program above.
INSTANTIATE_TEST_SUITE_P(Values, MeteringTest, ::testing::Values(
    CodeCase{1, 1, "A"}, CodeCase{2, 1, "C"}, CodeCase{3, 1, "Spot"}, CodeCase{4, 1, "Multi-spot"},
    CodeCase{5, 1, "8"}, CodeCase{6, 1, "Partial"}, CodeCase{0, 1, "Other"}, CodeCase{255, 1, "Other"},
    CodeCase{-7, 1, "Other"}));

// ---- Dates ----

struct DateCase { const char* text; int ok; const char* date; const char* time; };
class DateTest : public FormatTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateTest, Formats) {
    const DateCase& c = GetParam();
    // Both buffers start with old text so that a failed parse has to clear the two of them.
    char date[32] = "old", time[32] = "old";
    EXPECT_EQ(c.ok, FormatExifDateTime(c.text, date, sizeof date, time, sizeof time));
    EXPECT_STREQ(c.date, date);
    EXPECT_STREQ(c.time, time);
}

// Fields may come without leading zeros and are padded to two digits on output. A date without a
// time is refused as a whole, with no date text given. The last case is the blank-filled form that
// Exif uses for an unknown date; it holds no digits and fails like any other unreadable text.
INSTANTIATE_TEST_SUITE_P(Values, DateTest, ::testing::Values(
    DateCase{"2024:03:07 09:05:01", 1, "2024-03-07", "09:05:01"},
    DateCase{"2001:1:2 3:4:5", 1, "2001-01-02", "03:04:05"},
    DateCase{"1999:12:31 23:59:59", 1, "1999-12-31", "23:59:59"},
    DateCase{"2024:03:07", 0, "", ""},       // five fields missing
    DateCase{"garbage", 0, "", ""}, DateCase{"", 0, "", ""}, DateCase{nullptr, 0, "", ""},
    DateCase{"    :  :     :  :  ", 0, "", ""}));

// The date text would need 35 characters. A cut date could be read as a different date, so the
// call fails instead, and the time is emptied as well although 01:02:03 would fit its buffer.
TEST_F(FormatTest, DateThatDoesNotFitIsNotCut) {
    char date[8] = "old", time[32];
    EXPECT_EQ(0, FormatExifDateTime("-2147483647:-2147483647:-2147483647 1:2:3", date, sizeof date, time,
                                    sizeof time));
    EXPECT_STREQ("", date);
    EXPECT_STREQ("", time);
}

// A null buffer of size 0 means that this half is not wanted, which does not count as a failure.
TEST_F(FormatTest, DateWithOnlyOneOutput) {
    char time[16];
    EXPECT_EQ(1, FormatExifDateTime("2020:02:29 12:00:00", nullptr, 0, time, sizeof time));
    EXPECT_STREQ("12:00:00", time);
}

// ---- Colour compensation ----

struct CcCase { double r, g, b; long c, m, y; const char* text; };
class CcTest : public FormatTest, public ::testing::WithParamInterface<CcCase> {};

TEST_P(CcTest, ValuesAndText) {
    const CcCase& k = GetParam();
    long c = -1, m = -1, y = -1;
    // Each value is -100 * log10(gain / largest gain), rounded: a gain of 0.5 gives 30.1, so 30,
    // and 0.25 gives 60.2, so 60. The largest gain itself always comes out as 0.
    GainsToCcValues(k.r, k.g, k.b, &c, &m, &y);
    EXPECT_EQ(k.c, c);
    EXPECT_EQ(k.m, m);
    EXPECT_EQ(k.y, y);
    char out[64] = "old";
    // Equal gains need no filter: that is a success with an empty text, so callers must not take
    // "" for an error.
    EXPECT_EQ(1, FormatCcFilterText(k.r, k.g, k.b, out, sizeof out));
    EXPECT_STREQ(k.text, out);
}

// The logarithm of 0 is unbounded, so small gains stop at 600, which corresponds to a ratio of one
// millionth. NaN is treated like a gain of 0. When no gain is positive there is nothing to scale
// by, and all three values are 0.
INSTANTIATE_TEST_SUITE_P(Values, CcTest, ::testing::Values(
    CcCase{1.0, 0.5, 1.0, 0, 30, 0, "30M"}, CcCase{0.5, 0.5, 1.0, 30, 30, 0, "30C+30M"},
    CcCase{1.0, 1.0, 1.0, 0, 0, 0, ""}, CcCase{0.5, 1.0, 0.5, 30, 0, 30, "30C+30Y"},
    CcCase{0.5, 1.0, 1.0, 30, 0, 0, "30C"}, CcCase{1.0, 0.5, 0.5, 0, 30, 30, "30M+30Y"},
    CcCase{1.0, 1.0, 0.25, 0, 0, 60, "60Y"},
    CcCase{2.0, 2.0, 2.0, 0, 0, 0, ""},      // relative to the largest gain
    CcCase{0.0, 1.0, 1.0, 600, 0, 0, "600C"},   // a gain of 0 is bounded
    CcCase{kNaN, 1.0, 1.0, 600, 0, 0, "600C"},
    CcCase{0.0, 0.0, 0.0, 0, 0, 0, ""}, CcCase{-1.0, -1.0, -1.0, 0, 0, 0, ""}));

// The way back is 10^(-value / 100), so 30 gives 0.501187 and not the 0.5 that also maps to 30.
// Values survive the round trip, while gains are only recovered to the nearest whole value.
TEST_F(FormatTest, CcValuesAndGainsRoundTrip) {
    double r, g, b;
    CcValuesToGains(0, 30, 0, &r, &g, &b);
    EXPECT_DOUBLE_EQ(1.0, r);
    EXPECT_NEAR(0.501187, g, 1e-6);
    EXPECT_DOUBLE_EQ(1.0, b);
    long c, m, y;
    GainsToCcValues(r, g, b, &c, &m, &y);
    EXPECT_EQ(0, c);
    EXPECT_EQ(30, m);
    EXPECT_EQ(0, y);
    EXPECT_DOUBLE_EQ(0.1, CcValueToGain(100));
}

// ---- Names ----

TEST_F(FormatTest, WhiteBalanceNames) {
    // The position in this list is the index, so the order is part of the contract: both lookups
    // must agree on it in each direction.
    const char* names[] = {"Sunlight", "Shade", "Overcast", "Incandescent", "Fluorescent",
                           "Flash", "Custom", "Auto", "Monochrome", "Original"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(names[i], WhiteBalanceName(i));
        EXPECT_EQ(i, FindWhiteBalanceIndex(names[i]));
    }
    EXPECT_STREQ("", WhiteBalanceName(10));
    EXPECT_STREQ("", WhiteBalanceName(-1));
    EXPECT_STREQ("", WhiteBalanceName(0x7FFFFFFF));
    EXPECT_EQ(-1, FindWhiteBalanceIndex("auto"));   // exact comparison
    EXPECT_EQ(-1, FindWhiteBalanceIndex("Auto "));
    // Indexes out of range give "", but "" is not a name and must not find an index in return.
    EXPECT_EQ(-1, FindWhiteBalanceIndex(""));
    EXPECT_EQ(-1, FindWhiteBalanceIndex(nullptr));
}

// These texts come from the string table and can differ from the fixed names: index 0 is
// "Daylight" here and "Sunlight" in WhiteBalanceName. They are for display and cannot be relied on
// as input to FindWhiteBalanceIndex.
TEST_F(FormatTest, LocalisedWhiteBalanceNames) {
    char out[64];
    EXPECT_STREQ("Daylight", LocalWhiteBalanceName(0, out, sizeof out));
    EXPECT_STREQ("As shot", LocalWhiteBalanceName(9, out, sizeof out));
    EXPECT_STREQ("", LocalWhiteBalanceName(10, out, sizeof out));
    EXPECT_STREQ("", LocalWhiteBalanceName(-3, out, sizeof out));
    char small[4];
    EXPECT_STREQ("Day", LocalWhiteBalanceName(0, small, sizeof small));   // cut, terminated
}

TEST_F(FormatTest, ColorSpaceNames) {
    // The table has gaps: an index inside the range may still have no name, so an empty result
    // does not mean that the index is out of range.
    const char* expected[12] = {"", "", "sRGB", "AdobeRGB(1998)", "AppleRGB", "", "", "",
                                "ColorMatch RGB", "", "", ""};
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(expected[i], ColorSpaceName(i)) << i;
    EXPECT_STREQ("", ColorSpaceName(12));
    EXPECT_STREQ("", ColorSpaceName(-1));
    EXPECT_EQ(2, ColorSpaceIndexOfName("sRGB"));
    EXPECT_EQ(3, ColorSpaceIndexOfName("AdobeRGB(1998)"));
    EXPECT_EQ(4, ColorSpaceIndexOfName("AppleRGB"));
    EXPECT_EQ(8, ColorSpaceIndexOfName("ColorMatch RGB"));
    // Unknown names fall back to 2, the sRGB index, where the white balance lookup gives -1. A
    // caller cannot tell the fallback from a real match. The empty name must also land here and
    // not on one of the unnamed entries.
    EXPECT_EQ(2, ColorSpaceIndexOfName("Adobe RGB"));
    EXPECT_EQ(2, ColorSpaceIndexOfName(""));
    EXPECT_EQ(2, ColorSpaceIndexOfName(nullptr));
}

TEST_F(FormatTest, Orientation) {
    struct { int code, degrees; bool known; } table[] = {
        {1, 0, true}, {6, 90, true}, {3, 180, true}, {8, 270, true},
        {0, 0, false}, {2, 0, false}, {9, 0, false}, {-1, 0, false}};
    for (auto& t : table) {
        // The odd start value shows that the output is written even for an unknown code, which
        // gives 0 degrees and false.
        int d = 123;
        EXPECT_EQ(t.known, OrientationToDegrees(t.code, &d)) << t.code;
        EXPECT_EQ(t.degrees, d) << t.code;
        // Unknown codes are left out of the reverse check because they share 0 degrees with code
        // 1, which is what 0 maps back to.
        if (t.known) {
            EXPECT_EQ(t.code, DegreesToOrientation(t.degrees));
        }
    }
    EXPECT_EQ(0, DegreesToOrientation(45));
    // Only 0, 90, 180 and 270 have a code, so an angle such as 360 has to pass through
    // NormalizeDegrees first.
    EXPECT_EQ(0, DegreesToOrientation(360));
    // Results lie in 0 to 359 and are not snapped to quarter turns, so 300 stays 300. The negative
    // inputs matter because % in C++ keeps the sign of the dividend: -90 % 360 is -90 and needs
    // 360 added, whereas -360 must give 0 and not 360.
    struct { int in, out; } angles[] = {{360, 0}, {-90, 270}, {450, 90}, {-360, 0}, {359, 359},
                                        {300, 300}, {-1, 359}, {720, 0}, {0, 0}};
    for (auto& a : angles) EXPECT_EQ(a.out, NormalizeDegrees(a.in)) << a.in;
}

// The make is put in front only when the model does not already start with it, which avoids "Vanto
// Vanto K7". Null counts as empty, and the call fails only when both parts are empty.
TEST_F(FormatTest, CameraName) {
    struct { const char* make; const char* model; int ok; const char* text; } table[] = {
        {"Vanto", "Vanto K7", 1, "Vanto K7"}, {"Vanto", "K7", 1, "Vanto K7"},
        {"", "K7", 1, "K7"}, {nullptr, "K7", 1, "K7"}, {"Vanto", "", 1, "Vanto"},
        {"", "", 0, ""}, {nullptr, nullptr, 0, ""}};
    for (auto& t : table) {
        char out[64] = "old";
        EXPECT_EQ(t.ok, MakeCameraName(t.make, t.model, out, sizeof out));
        EXPECT_STREQ(t.text, out);
    }
}

TEST_F(FormatTest, Tenths) {
    EXPECT_EQ(15, ToTenths(1.5));
    EXPECT_EQ(-3, ToTenths(-0.3));
    EXPECT_EQ(-5, ToTenths(-0.45));   // half away from zero
    EXPECT_EQ(5, ToTenths(0.45));
    // NaN becomes 0 and huge values are clamped to the int limits, so the result alone cannot show
    // bad input. Formatters have to test for NaN themselves, or it would print as a plain zero.
    EXPECT_EQ(0, ToTenths(kNaN));
    EXPECT_EQ(2147483647, ToTenths(1e300));
    EXPECT_EQ(-2147483647 - 1, ToTenths(-1e300));
}

// Every formatter must keep to the buffer it is given, however small.
TEST_F(FormatTest, SmallBuffersAreNeverOverrun) {
    for (size_t size = 0; size < 12; ++size) {
        char buf[32];
        memset(buf, '#', sizeof buf);
        // Size 0 is paired with a null pointer, so nothing at all may be written in that round.
        char* out = size ? buf : nullptr;
        FormatFNumberText(5.6, out, size);
        FormatExposureTimeText(1.0 / 250, true, out, size);
        FormatExposureBiasText(-0.3, out, size);
        FormatIsoSpeedText(12800, out, size);
        FormatFocalLengthText(24.5, nullptr, out, size);
        FormatFlashText(1, out, size);
        FormatMeteringModeCode(4, out, size);
        FormatCcFilterText(0.5, 0.5, 1.0, out, size);
        MakeCameraName("Vanto", "K7", out, size);
        // Date and time share one buffer on purpose here; the content is irrelevant, since only
        // the bounds are being checked.
        FormatExifDateTime("2024:03:07 09:05:01", out, size, out, size);
        // Bytes from size onwards must still hold the fill, which reveals a write past the end by
        // any of the calls above.
        for (size_t i = size; i < sizeof buf; ++i) ASSERT_EQ('#', buf[i]) << "size " << size;
        if (size) {
            // The fill has no terminator, so a length below size proves that one was written
            // inside the allowed part.
            EXPECT_LT(strlen(buf), size);
        }
    }
}

TEST_F(FormatTest, WithoutStringTableTextsAreEmpty) {
    // This undoes the fixture's set-up. The flash code is still recognised, so the result stays 1
    // and only the text is empty: the result reports on the code, not on whether there is text to
    // show.
    SetModelStringSource(nullptr);
    char out[16] = "old";
    EXPECT_EQ(1, FormatFlashText(0, out, sizeof out));
    EXPECT_STREQ("", out);
}

}  // namespace
