// Image properties: typed access, readers and formatters on image objects,
// the writers of developed copies, and the pixel services.
#include "model_test_support.h"

#include <cmath>
#include <map>
#include <string.h>
#include <string>
#include <vector>

using namespace modeltest;
using namespace CImageObject;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

// Gives each test a fresh, empty image object, so no property set in one test reaches the next.
// Values go in through the typed setters, Raw shows the bytes as stored, and Run shows what a
// reader or formatter answers together with what it did to its output. The setter helpers return
// void because the ASSERT macros need that; a failed ASSERT leaves just the helper, and the test
// body goes on.
class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { m_Image = Kro0CreateObj(KRO_CLASS_IMAGE); }
    void TearDown() override { Kro0Release(m_Image); }

    // Stores one unsigned pair. A zero denominator goes in without complaint, which the formatter
    // tests rely on: it is the reading side that turns such a pair down.
    void Rational(int32_t id, uint32_t num, uint32_t den) {
        uint32_t p[2] = {num, den};
        ASSERT_TRUE(SetURationalsProperty(m_Image, id, p, 1));
    }
    void SRational(int32_t id, int32_t num, int32_t den) {
        int32_t p[2] = {num, den};
        ASSERT_TRUE(SetRationalsProperty(m_Image, id, p, 1));
    }
    void Text(int32_t id, const char* text) { ASSERT_TRUE(SetTextProperty(m_Image, id, text)); }
    void Short(int32_t id, int16_t v) { ASSERT_TRUE(SetShortProperty(m_Image, id, v)); }
    // A request with a null buffer and length 0 takes the property away. The answer is ignored
    // because the table loops also remove properties that have not been set yet.
    void Remove(int32_t id) {
        PropertyRequest r = {id, nullptr, 0};
        KroCall(m_Image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&r);
    }
    // Reads a property exactly as stored, padding and type included. An answer of zero or less
    // becomes an empty vector, so a missing property can be tested with empty().
    std::vector<uint8_t> Raw(int32_t id) {
        std::vector<uint8_t> v(65536);
        int32_t n = GetPropertyBytes(m_Image, id, v.data(), (int32_t)v.size());
        v.resize(n > 0 ? (size_t)n : 0);
        return v;
    }
    // Runs a formatter and gives its text, or "<0>" when it answered 0
    // (with "<kept>" appended when it left the output untouched).
    template <class F> std::string Run(F f) {
        // The marker text lets the tests tell two failures apart: "<0><kept>" means the output was
        // not touched, a bare "<0>" means the formatter emptied it before giving up.
        char out[128];
        strcpy(out, "old");
        int ok = f(m_Image, out, sizeof out);
        // On success the buffer is returned as it is, so a formatter that answers 1 without
        // writing shows up as plain "old". The exposure program test expects just that for unknown
        // codes.
        if (ok) return out;
        return strcmp(out, "old") == 0 ? "<0><kept>" : std::string("<0>") + out;
    }

    // Owned by the fixture. Tests release the further objects they create, but not this one, since
    // TearDown does it.
    KROOBJ m_Image = 0;
};

// ---- Stored form ----

TEST_F(PropertiesTest, ValueLayout) {
    // A typed value is the data, two zero bytes and a 32-bit type, low byte first. The short 6
    // takes 2 + 2 + 4 = 8 bytes with type 8.
    Short(PROP_ORIENTATION, 6);
    EXPECT_EQ((std::vector<uint8_t>{6, 0, 0, 0, 8, 0, 0, 0}), Raw(PROP_ORIENTATION));
    // Text is stored as 16-bit characters, so "Ab" takes 4 bytes, then 2 zero bytes and type 12,
    // 10 bytes in all.
    Text(PROP_MAKE, "Ab");
    EXPECT_EQ((std::vector<uint8_t>{'A', 0, 'b', 0, 0, 0, 12, 0, 0, 0}), Raw(PROP_MAKE));
    // The last argument selects the form with four zero bytes before the type instead of two,
    // which makes the same text 12 bytes long.
    ASSERT_TRUE(SetTextProperty(m_Image, PROP_WB_DESCRIPTION, "Ab", true));
    EXPECT_EQ((std::vector<uint8_t>{'A', 0, 'b', 0, 0, 0, 0, 0, 12, 0, 0, 0}), Raw(PROP_WB_DESCRIPTION));
    // One pair is 8 bytes, so with 2 bytes of padding the type starts at index 10 and the whole
    // value is 14 bytes. Signed rationals have type 15.
    SRational(PROP_EXPOSURE_BIAS, -3, 10);
    std::vector<uint8_t> r = Raw(PROP_EXPOSURE_BIAS);
    ASSERT_EQ(14u, r.size());
    EXPECT_EQ(15, r[10]);
    // The width is stored bare, as four bytes with no type behind them: 4000 is 0x0FA0, low byte
    // first.
    ASSERT_TRUE(SetWidth(m_Image, 4000));
    EXPECT_EQ((std::vector<uint8_t>{0xA0, 0x0F, 0, 0}), Raw(PROP_IMAGE_WIDTH));
}

TEST_F(PropertiesTest, RationalsNeedEnoughPairsAndNoZeroDenominator) {
    int32_t pairs[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(SetRationalsProperty(m_Image, PROP_STORED_COLOR_ADJUST, pairs, 3));
    int32_t out[6] = {0};
    EXPECT_EQ(1, GetRationalsProperty(m_Image, PROP_STORED_COLOR_ADJUST, out, 3));
    EXPECT_EQ(0, memcmp(pairs, out, sizeof out));
    // Asking for fewer pairs than are stored is fine, while asking for four when three are stored
    // fails as a whole.
    EXPECT_EQ(1, GetRationalsProperty(m_Image, PROP_STORED_COLOR_ADJUST, out, 2));
    int32_t more[8];
    EXPECT_EQ(0, GetRationalsProperty(m_Image, PROP_STORED_COLOR_ADJUST, more, 4));
    // The setter takes the zero denominator, but the reader then refuses the whole array, even
    // though the second pair, 2/3, is usable.
    int32_t zero[4] = {1, 0, 2, 3};
    ASSERT_TRUE(SetRationalsProperty(m_Image, PROP_WHITE_POINT, zero, 2));
    EXPECT_EQ(0, GetRationalsProperty(m_Image, PROP_WHITE_POINT, out, 2));
    EXPECT_EQ(0, GetRationalsProperty(m_Image, 12345, out, 1));
    EXPECT_EQ(0, GetRationalsProperty(m_Image, PROP_WHITE_POINT, nullptr, 1));
    EXPECT_EQ(0, SetRationalsProperty(m_Image, PROP_WHITE_POINT, nullptr, 1));
}

// ---- Exposure formatters on properties ----

struct RationalCase { int32_t id; uint32_t num, den; const char* text; };

TEST_F(PropertiesTest, FNumber) {
    // An aperture value is a base-2 logarithm, with f-number = 2^(value/2): 5 gives 2^2.5 = 5.657,
    // shown as F5.7, and 6 gives 2^3 = 8. A whole result loses its decimal, so 80/10 reads F8.
    RationalCase table[] = {{PROP_F_NUMBER, 56, 10, "F5.6"}, {PROP_F_NUMBER, 8, 1, "F8"},
                            {PROP_F_NUMBER, 80, 10, "F8"}, {PROP_APERTURE_VALUE, 5, 1, "F5.7"},
                            {PROP_APERTURE_VALUE, 6, 1, "F8"}};
    for (auto& c : table) {
        // Both properties go before each row because the f-number wins over the aperture value;
        // one left from an earlier row would hide the value being tested.
        Remove(PROP_F_NUMBER);
        Remove(PROP_APERTURE_VALUE);
        Rational(c.id, c.num, c.den);
        EXPECT_EQ(c.text, Run(FormatFNumber)) << c.num << "/" << c.den;
    }
    // A zero denominator is no value: the aperture value is taken instead.
    Remove(PROP_APERTURE_VALUE);
    Rational(PROP_F_NUMBER, 56, 0);
    EXPECT_EQ("<0><kept>", Run(FormatFNumber));
    Rational(PROP_APERTURE_VALUE, 5, 1);
    EXPECT_EQ("F5.7", Run(FormatFNumber));
    // Now both sources are present and both have a zero denominator, so there is nothing left to
    // fall back on.
    Rational(PROP_APERTURE_VALUE, 5, 0);
    EXPECT_EQ("<0><kept>", Run(FormatFNumber));
    Rational(PROP_F_NUMBER, 0, 1);   // a zero f-number is no value either
    EXPECT_EQ("<0><kept>", Run(FormatFNumber));
}

TEST_F(PropertiesTest, ShutterSpeed) {
    // The time is worked out before it is shown, so 10/40 appears as 1/4s. Times that are no neat
    // fraction get one decimal, as 3/10 does, and 90 seconds reads BULB.
    RationalCase table[] = {{PROP_EXPOSURE_TIME, 1, 250, "1/250s"}, {PROP_EXPOSURE_TIME, 3, 10, "0.3s"},
                            {PROP_EXPOSURE_TIME, 8, 1, "8s"}, {PROP_EXPOSURE_TIME, 90, 1, "BULB"},
                            {PROP_EXPOSURE_TIME, 10, 40, "1/4s"}};
    for (auto& c : table) {
        Rational(c.id, c.num, c.den);
        EXPECT_EQ(c.text, Run(FormatShutterSpeed)) << c.num << "/" << c.den;
    }
    Remove(PROP_EXPOSURE_TIME);
    EXPECT_EQ("<0><kept>", Run(FormatShutterSpeed));
    // With the exposure time gone the APEX value is used, where time = 2^-value: 8 gives 1/256
    // second and -7 gives 128 seconds.
    SRational(PROP_SHUTTER_SPEED_VALUE, 8, 1);
    EXPECT_EQ("1/256s", Run(FormatShutterSpeed));
    SRational(PROP_SHUTTER_SPEED_VALUE, -7, 1);   // 128 seconds: no BULB from the APEX value
    EXPECT_EQ("128s", Run(FormatShutterSpeed));
    Rational(PROP_EXPOSURE_TIME, 1, 0);           // no time: the APEX value counts
    EXPECT_EQ("128s", Run(FormatShutterSpeed));
    // The APEX value now has a zero denominator and the exposure time is removed again, so neither
    // source can answer and the output stays untouched.
    SRational(PROP_SHUTTER_SPEED_VALUE, 1, 0);
    Remove(PROP_EXPOSURE_TIME);
    EXPECT_EQ("<0><kept>", Run(FormatShutterSpeed));
    // 2^-2000 is smaller than a double can hold and comes out as zero. The value itself is
    // readable, so this failure differs from a missing one: the output is emptied, not kept.
    SRational(PROP_SHUTTER_SPEED_VALUE, 2000, 1);  // far too short to show
    EXPECT_EQ("<0>", Run(FormatShutterSpeed));
}

TEST_F(PropertiesTest, ExposureBias) {
    // Positive values carry a plus sign, zero carries none, and whole steps lose the decimal. -2/6
    // is -0.333 and is shown as -0.3, the same text as -3/10.
    struct { int32_t num, den; const char* text; } table[] = {
        {10, 10, "+1"}, {-3, 10, "-0.3"}, {0, 1, "0"}, {-2, 6, "-0.3"}, {7, 10, "+0.7"}, {-20, 10, "-2"}};
    for (auto& c : table) {
        SRational(PROP_EXPOSURE_BIAS, c.num, c.den);
        EXPECT_EQ(c.text, Run(FormatExposureBias)) << c.num << "/" << c.den;
    }
    SRational(PROP_EXPOSURE_BIAS, 1, 0);
    EXPECT_EQ("<0><kept>", Run(FormatExposureBias));
    double v = 5;
    EXPECT_EQ(0, GetExposureBias(m_Image, &v));
    EXPECT_EQ(5.0, v);
}

TEST_F(PropertiesTest, IsoFlashProgramMetering) {
    Short(PROP_ISO_SPEED, 400);
    EXPECT_EQ("400", Run(FormatIsoSpeed));
    // As a signed short 51200 is -14336. The text must come from the unsigned reading of the same
    // 16 bits.
    Short(PROP_ISO_SPEED, (int16_t)51200);   // unsigned 16-bit
    EXPECT_EQ("51200", Run(FormatIsoSpeed));

    // Bit 0 decides. 16 and 24 have other bits set but an even value and read Off, while 9 (8 + 1)
    // and 65 (64 + 1) read On.
    struct { int16_t v; const char* text; } flash[] = {{0, "Off"}, {16, "Off"}, {24, "Off"}, {9, "On"}, {65, "On"}};
    for (auto& c : flash) {
        Short(PROP_FLASH, c.v);
        EXPECT_EQ(c.text, Run(FormatFlash)) << c.v;
    }

    // Codes 1 to 7 give one letter and 0 gives the "n/a" text. For 8 and -1 the function answers 1
    // but writes nothing, so Run returns its marker "old" without "<0>".
    struct { int16_t v; const char* text; } program[] = {
        {0, "n/a"}, {1, "M"}, {2, "P"}, {3, "A"}, {4, "S"}, {5, "C"}, {6, "X"}, {7, "I"}, {8, "old"}, {-1, "old"}};
    for (auto& c : program) {
        Short(PROP_EXPOSURE_PROGRAM, c.v);
        EXPECT_EQ(c.text, Run(GetExposureProgramText)) << c.v;
    }
    // The stored text goes before the code: the last row left code -1 behind, which has no text of
    // its own, yet "Av" is returned.
    Text(PROP_EXPOSURE_PROGRAM_TEXT, "Av");
    EXPECT_EQ("Av", Run(GetExposureProgramText));
    Text(PROP_EXPOSURE_PROGRAM_TEXT, "");   // an empty text says nothing: the code counts
    Short(PROP_EXPOSURE_PROGRAM, 2);
    EXPECT_EQ("P", Run(GetExposureProgramText));

    // Four of the codes take their text from the string table, and 0 and 255 both end as "Other".
    // The remaining ones, 1, 2 and 5, give a single character.
    struct { int16_t v; const char* text; } metering[] = {
        {1, "A"}, {2, "C"}, {3, "Spot"}, {4, "Multi-spot"}, {5, "8"}, {6, "Partial"}, {0, "Other"}, {255, "Other"}};
    for (auto& c : metering) {
        Short(PROP_METERING_MODE, c.v);
        EXPECT_EQ(c.text, Run(GetMeteringModeText)) << c.v;
    }
    // The code is still 255 from the last row, so getting this text instead of "Other" shows that
    // the text property wins.
    Text(PROP_METERING_TEXT, "8-segment");
    EXPECT_EQ("8-segment", Run(GetMeteringModeText));
}

// Nothing is set on the image here. A missing property must give 0 and leave the caller's buffer
// as it was, so callers can put in a default text first. The date formatters tested below behave
// differently and clear their outputs.
TEST_F(PropertiesTest, MissingPropertiesLeaveTheOutput) {
    EXPECT_EQ("<0><kept>", Run(FormatFNumber));
    EXPECT_EQ("<0><kept>", Run(FormatShutterSpeed));
    EXPECT_EQ("<0><kept>", Run(FormatExposureBias));
    EXPECT_EQ("<0><kept>", Run(FormatIsoSpeed));
    EXPECT_EQ("<0><kept>", Run(FormatFocalLength));
    EXPECT_EQ("<0><kept>", Run(FormatFlash));
    EXPECT_EQ("<0><kept>", Run(GetExposureProgramText));
    EXPECT_EQ("<0><kept>", Run(GetMeteringModeText));
    EXPECT_EQ("<0><kept>", Run(GetCameraName));
    EXPECT_EQ("<0><kept>", Run(GetQualityText));
    EXPECT_EQ("<0><kept>", Run(GetSoftware));
}

TEST_F(PropertiesTest, FocalLengthAndLensRange) {
    // The lens range is added in brackets when its two numbers are parted by " to " or a comma,
    // and it is then written with a hyphen. A range stored as "17-70" already, or an empty one,
    // adds nothing.
    struct { uint32_t num, den; const char* lens; const char* text; } table[] = {
        {50, 1, nullptr, "50 mm"}, {245, 10, nullptr, "24.5 mm"}, {35, 1, "17 to 70", "35 mm (17-70)"},
        {35, 1, "17-70", "35 mm"}, {185, 10, "18,55", "18.5 mm (18-55)"}, {35, 1, "", "35 mm"}};
    for (auto& c : table) {
        // Taken away first so that a row with a null lens is tested without a range, wherever it
        // stands in the table.
        Remove(PROP_LENS_RANGE);
        if (c.lens) Text(PROP_LENS_RANGE, c.lens);
        Rational(PROP_FOCAL_LENGTH, c.num, c.den);
        EXPECT_EQ(c.text, Run(FormatFocalLength)) << c.num << "/" << c.den << " " << (c.lens ? c.lens : "-");
    }
    Rational(PROP_FOCAL_LENGTH, 35, 0);
    EXPECT_EQ("<0><kept>", Run(FormatFocalLength));
}

// ---- Dates ----

TEST_F(PropertiesTest, Dates) {
    // A date counts only when the time is there too. When the text cannot be read the answer is 0
    // and both outputs are empty, so the "old" put in beforehand must be gone.
    struct { const char* text; int ok; const char* date; const char* time; } table[] = {
        {"2024:03:07 09:05:01", 1, "2024-03-07", "09:05:01"}, {"2024:03:07", 0, "", ""},
        {"nonsense", 0, "", ""}, {"", 0, "", ""}};
    for (auto& c : table) {
        // Both date properties get the same text, so the inner loop can run the two formatters
        // against one set of expected results.
        Text(PROP_DATE_TIME_ORIGINAL, c.text);
        Text(PROP_DATE_TIME, c.text);
        for (int which = 0; which < 2; ++which) {
            char date[32] = "old", time[32] = "old";
            int ok = which ? FormatDateTime(m_Image, date, sizeof date, time, sizeof time)
                           : FormatDateTimeOriginal(m_Image, date, sizeof date, time, sizeof time);
            EXPECT_EQ(c.ok, ok) << c.text;
            EXPECT_STREQ(c.date, date) << c.text;
            EXPECT_STREQ(c.time, time) << c.text;
        }
    }
    Remove(PROP_DATE_TIME_ORIGINAL);
    char date[32] = "old", time[32] = "old";
    EXPECT_EQ(0, FormatDateTimeOriginal(m_Image, date, sizeof date, time, sizeof time));
    EXPECT_STREQ("", date) << "a missing date empties both outputs";
    EXPECT_STREQ("", time);
}

TEST_F(PropertiesTest, StampDateTimeNowWritesTheFixedFormValue) {
    ASSERT_TRUE(StampDateTimeNow(m_Image));
    for (int32_t id : {(int32_t)PROP_DATE_TIME, (int32_t)PROP_DATE_TIME_DIGITIZED}) {
        std::vector<uint8_t> v = Raw(id);
        // The text "YYYY:MM:DD HH:MM:SS" has 19 characters, or 38 bytes. With four zero bytes and
        // the 4-byte type that makes 46, and the type 12 starts at index 42.
        ASSERT_EQ(46u, v.size()) << id;
        EXPECT_EQ(12, v[42]);
    }
    char date[32], time[32];
    ASSERT_EQ(1, FormatDateTime(m_Image, date, sizeof date, time, sizeof time));
    // The clock moves on between the stamp and this check, so only the year is compared, and the
    // time just by its length of eight characters, HH:MM:SS.
    SYSTEMTIME now;
    GetLocalTime(&now);
    char year[8];
    snprintf(year, sizeof year, "%d-", now.wYear);
    EXPECT_EQ(0, strncmp(date, year, strlen(year))) << date;
    EXPECT_EQ(8u, strlen(time));
}

// ---- Texts ----

TEST_F(PropertiesTest, TextReaders) {
    struct { int32_t id; int (*reader)(KROOBJ, char*, size_t); } table[] = {
        {PROP_COLOR_SPACE_NAME, GetColorSpaceName}, {PROP_RESOLUTION, GetResolutionText},
        {PROP_DRIVE_MODE, GetDriveModeText}, {PROP_AF_MODE, GetAfModeText}, {PROP_CAMERA_SERIAL, GetCameraSerial},
        {PROP_FIRMWARE_VERSION, GetFirmwareVersion}, {PROP_SETTINGS_LABEL, GetSettingsLabel},
        {PROP_SOFTWARE, GetSoftware}, {PROP_IMAGE_UNIQUE_ID, GetUniqueId}};
    for (auto& c : table) {
        // Each row uses another property, so this first call on an absent one also shows that the
        // reader does not pick up a text stored by an earlier row.
        EXPECT_EQ("<0><kept>", Run(c.reader)) << c.id;
        // The id is part of the text, so a reader that looked at the wrong property could not
        // return the expected string.
        std::string text = "value of " + std::to_string(c.id);
        Text(c.id, text.c_str());
        EXPECT_EQ(text, Run(c.reader)) << c.id;
    }
}

TEST_F(PropertiesTest, LongTextsAreCutSafely) {
    // 900 characters are more than the reader takes in. Its 520 bytes hold 260 characters of 16
    // bits, which is where the text is cut although the output has room for 1024.
    std::string longText(900, 'x');
    Text(PROP_SOFTWARE, longText.c_str());
    char out[1024];
    ASSERT_EQ(1, GetSoftware(m_Image, out, sizeof out));
    EXPECT_EQ(std::string(260, 'x'), out) << "read through a 520-byte buffer";
    char small[6];
    memset(small, '#', sizeof small);
    // The size passed is 4 while the array has 6 bytes: three characters and the terminator must
    // fit, and the byte at index 4 must still be the filler.
    ASSERT_EQ(1, GetSoftware(m_Image, small, 4));
    EXPECT_STREQ("xxx", small);
    EXPECT_EQ('#', small[4]);
}

TEST_F(PropertiesTest, CameraName) {
    // The make is put before the model unless the model already begins with it, so "Vanto K7" does
    // not become "Vanto Vanto K7". When one of the two is missing the other stands alone.
    struct { const char* make; const char* model; const char* text; } table[] = {
        {"Vanto", "Vanto K7", "Vanto K7"}, {"Vanto", "K7", "Vanto K7"}, {nullptr, "K7", "K7"}, {"Vanto", nullptr, "Vanto"}};
    for (auto& c : table) {
        Remove(PROP_MAKE);
        Remove(PROP_MODEL);
        if (c.make) Text(PROP_MAKE, c.make);
        if (c.model) Text(PROP_MODEL, c.model);
        EXPECT_EQ(c.text, Run(GetCameraName));
    }
}

TEST_F(PropertiesTest, QualityText) {
    // The setter and the reader must agree on the stored form. From a text of another origin the
    // number after "Qual:" is taken and the rest dropped, so "Qual:48 bit" gives 48. Without that
    // prefix, or with no number behind it, there is no answer.
    ASSERT_TRUE(SetQuality(m_Image, 96));
    EXPECT_EQ("96", Run(GetQualityText));
    Text(PROP_QUALITY, "Qual:48 bit");
    EXPECT_EQ("48", Run(GetQualityText));
    Text(PROP_QUALITY, "Quality 9");
    EXPECT_EQ("<0><kept>", Run(GetQualityText));
    Text(PROP_QUALITY, "Qual:");
    EXPECT_EQ("<0><kept>", Run(GetQualityText));
}

TEST_F(PropertiesTest, WhiteBalanceDescription) {
    int index = 42;
    EXPECT_EQ(0, GetWhiteBalanceIndex(m_Image, &index, 0));
    // Every known name is stored and must lead back to its own index. Two indexes sharing one name
    // would break this, as the text is all that is stored.
    for (int i = 0; i < WHITE_BALANCE_COUNT; ++i) {
        ASSERT_TRUE(SetTextProperty(m_Image, PROP_WB_DESCRIPTION, WhiteBalanceName(i), true));
        EXPECT_EQ(1, GetWhiteBalanceIndex(m_Image, &index, 0));
        EXPECT_EQ(i, index);
    }
    // This text is none of the known names, so there is no index and the variable keeps its 42.
    // The text itself can still be read, as the next lines show.
    Text(PROP_WB_DESCRIPTION, "Tungsten 3200K");
    index = 42;
    EXPECT_EQ(0, GetWhiteBalanceIndex(m_Image, &index, 0));
    EXPECT_EQ(42, index);
    char text[64];
    EXPECT_EQ(1, GetWhiteBalanceText(m_Image, text, sizeof text, 0));
    EXPECT_STREQ("Tungsten 3200K", text);
    EXPECT_EQ(0, GetWhiteBalanceText(m_Image, text, sizeof text, 1)) << "no session: no file text";
}

// ---- Size and orientation ----

TEST_F(PropertiesTest, OrientationAndOrientedSize) {
    SetWidth(m_Image, 4000);
    SetHeight(m_Image, 3000);
    // Quarter turns, codes 6 and 8, swap the oriented width and height; 180 degrees does not.
    // Codes 2 and 0 are answered with 0, but the angle is still set to 0, so the 77 put in below
    // must disappear in every row.
    struct { int code; int ok; int degrees; int32_t w, h; } table[] = {
        {1, 1, 0, 4000, 3000}, {6, 1, 90, 3000, 4000}, {3, 1, 180, 4000, 3000}, {8, 1, 270, 3000, 4000},
        {2, 0, 0, 4000, 3000}, {0, 0, 0, 4000, 3000}};
    for (auto& c : table) {
        Short(PROP_ORIENTATION, (int16_t)c.code);
        int d = 77;
        EXPECT_EQ(c.ok, GetOrientation(m_Image, &d)) << c.code;
        EXPECT_EQ(c.degrees, d) << c.code;
        int32_t w = 0, h = 0;
        EXPECT_EQ(1, GetWidth(m_Image, &w, 1));
        EXPECT_EQ(1, GetHeight(m_Image, &h, 1));
        EXPECT_EQ(c.w, w) << c.code;
        EXPECT_EQ(c.h, h) << c.code;
        // With 0 as the last argument the stored width comes back, whatever the orientation says.
        EXPECT_EQ(1, GetWidth(m_Image, &w, 0));
        EXPECT_EQ(4000, w);
    }
    // The last row left code 0, which is not accepted. After the reset the answer is 1 with 0
    // degrees, so a valid code has been stored.
    ASSERT_TRUE(ResetOrientation(m_Image));
    int d;
    EXPECT_EQ(1, GetOrientation(m_Image, &d));
    EXPECT_EQ(0, d);
    Remove(PROP_IMAGE_WIDTH);
    int32_t w = 5;
    EXPECT_EQ(0, GetWidth(m_Image, &w, 0));
    EXPECT_EQ(5, w);
}

// ---- Stored adjustments ----

TEST_F(PropertiesTest, StoredValuesInTenths) {
    struct { intptr_t (*set)(KROOBJ, double); int (*get)(KROOBJ, double*); int32_t id; } table[] = {
        {SetStoredExposure, GetStoredExposure, PROP_STORED_EXPOSURE},
        {SetStoredContrast, GetStoredContrast, PROP_STORED_CONTRAST},
        {SetStoredBlackness, GetStoredBlackness, PROP_STORED_BLACKNESS},
        {SetStoredHighlight, GetStoredHighlight, PROP_STORED_HIGHLIGHT},
        {SetStoredSaturation, GetStoredSaturation, PROP_STORED_SATURATION},
        {SetStoredSharpness, GetStoredSharpness, PROP_STORED_SHARPNESS},
        {SetStoredFillLight, GetStoredFillLight, PROP_STORED_FILL_LIGHT}};
    for (auto& c : table) {
        double v = 9;
        EXPECT_EQ(0, c.get(m_Image, &v)) << "not a raw image: missing is 0";
        EXPECT_EQ(9.0, v);
        // Values are kept as whole tenths over 10. 1.25 gives 12.5 and is stored as 13/10, so 1.3
        // is read back; -0.75 gives -7.5 and comes back as -0.8. Both inputs are exact in binary,
        // so they really test the halfway case.
        ASSERT_TRUE(c.set(m_Image, 1.25));
        int32_t pair[2];
        ASSERT_EQ(1, GetRationalsProperty(m_Image, c.id, pair, 1));
        EXPECT_EQ(13, pair[0]);   // half away from zero
        EXPECT_EQ(10, pair[1]);
        EXPECT_EQ(1, c.get(m_Image, &v));
        EXPECT_DOUBLE_EQ(1.3, v);
        ASSERT_TRUE(c.set(m_Image, -0.75));
        EXPECT_EQ(1, c.get(m_Image, &v));
        EXPECT_DOUBLE_EQ(-0.8, v);
    }
    // A raw image without the values reads neutral values.
    KROOBJ raw = Kro0CreateObj(KRO_CLASS_IMAGE);
    // The file type alone switches the readers to neutral defaults: 0 for the seven values and 1.0
    // for each colour gain. No file is opened for this object.
    Kro0SetImageFileType(raw, IMAGE_TYPE_K7R);
    for (auto& c : table) {
        double v = 9;
        EXPECT_EQ(1, c.get(raw, &v));
        EXPECT_EQ(0.0, v);
    }
    double r = 0, g = 0, b = 0;
    EXPECT_EQ(1, GetStoredColorGains(raw, &r, &g, &b));
    EXPECT_EQ(1.0, r);
    EXPECT_EQ(1.0, g);
    EXPECT_EQ(1.0, b);
    // The fixture image is no raw image and has had no gains stored, so the same call must fail
    // here.
    EXPECT_EQ(0, GetStoredColorGains(m_Image, &r, &g, &b));
    Kro0Release(raw);
}

TEST_F(PropertiesTest, StoredColorGainsAndTheirText) {
    // Red, green and blue gains become cyan, magenta and yellow filter values in tenths. A gain of
    // 1 gives 0, and each halving adds 30: 0.5 is stored as 300 and 0.25 as 600. Values of zero
    // are left out of the text, so three neutral gains give an empty one.
    struct { double r, g, b; int32_t c, m, y; const char* text; } table[] = {
        {1.0, 0.5, 1.0, 0, 300, 0, "30M"}, {0.5, 0.5, 1.0, 300, 300, 0, "30C+30M"},
        {1.0, 1.0, 1.0, 0, 0, 0, ""}, {1.0, 1.0, 0.25, 0, 0, 600, "60Y"}};
    for (auto& c : table) {
        ASSERT_TRUE(SetStoredColorGains(m_Image, c.r, c.g, c.b));
        // Three pairs of numerator and denominator, so the numerators looked at below are at the
        // even indexes.
        int32_t p[6];
        ASSERT_EQ(1, GetRationalsProperty(m_Image, PROP_STORED_COLOR_ADJUST, p, 3));
        EXPECT_EQ(c.c, p[0]);
        EXPECT_EQ(c.m, p[2]);
        EXPECT_EQ(c.y, p[4]);
        double r, g, b;
        ASSERT_EQ(1, GetStoredColorGains(m_Image, &r, &g, &b));
        char text[32];
        ASSERT_EQ(1, FormatCcFilterText(r, g, b, text, sizeof text));
        EXPECT_STREQ(c.text, text);
    }
    // The stored values are truncated to whole numbers before they become gains.
    int32_t p[6] = {0, 10, 305, 10, 0, 10};
    // The green value is 305/10 = 30.5. It is cut to 30 before the conversion, so the gain must
    // equal that of exactly 30.
    SetRationalsProperty(m_Image, PROP_STORED_COLOR_ADJUST, p, 3);
    double r, g, b;
    ASSERT_EQ(1, GetStoredColorGains(m_Image, &r, &g, &b));
    EXPECT_DOUBLE_EQ(CcValueToGain(30), g);
    // Only the green denominator is zero, yet no gain is returned at all, because the three pairs
    // are read as one array.
    p[3] = 0;   // a zero denominator: no value
    SetRationalsProperty(m_Image, PROP_STORED_COLOR_ADJUST, p, 3);
    EXPECT_EQ(0, GetStoredColorGains(m_Image, &r, &g, &b));
}

TEST_F(PropertiesTest, StoreAdjustmentsByChangeMask) {
    EXPECT_EQ(0, StoreAdjustments(m_Image, nullptr));
    AdjustSettings b = MakeNeutralAdjustSettings();
    // Contrast and colour space are changed as well but left out of the mask, so the checks below
    // must find nothing stored for them.
    b.Exposure = 0.5;
    b.Contrast = -1;
    b.ColorAdjustG = 0.5;
    b.ColorSpace = 3;
    b.ChangeMask = ADJUST_CHANGE_EXPOSURE | ADJUST_CHANGE_COLOR_GAINS;
    EXPECT_EQ(1, StoreAdjustments(m_Image, &b));
    double v;
    EXPECT_EQ(1, GetStoredExposure(m_Image, &v));
    EXPECT_DOUBLE_EQ(0.5, v);
    EXPECT_EQ(0, GetStoredContrast(m_Image, &v));
    EXPECT_EQ("<0><kept>", Run(GetColorSpaceName));
    double r, g, bl;
    EXPECT_EQ(1, GetStoredColorGains(m_Image, &r, &g, &bl));
    // The gain passes through a rounded filter value of 30, so it comes back close to 0.5 and not
    // equal to it.
    EXPECT_NEAR(0.5, g, 0.01);

    // The colour space has a flag of its own beside the one for all values. Colour space number 3
    // is stored under the name "AdobeRGB(1998)".
    b.ChangeMask = ADJUST_CHANGE_ALL_VALUES | ADJUST_CHANGE_COLOR_SPACE;
    EXPECT_EQ(1, StoreAdjustments(m_Image, &b));
    EXPECT_EQ(1, GetStoredContrast(m_Image, &v));
    EXPECT_DOUBLE_EQ(-1.0, v);
    EXPECT_EQ("AdobeRGB(1998)", Run(GetColorSpaceName));
    EXPECT_TRUE(Raw(PROP_COLOR_SPACE).empty()) << "no Exif tags from the stored adjustments";
}

// ---- Colour space ----

TEST_F(PropertiesTest, ColorSpaceForJpegAndTiff) {
    // The last argument decides which Exif tags go with the name. With 1 the colour space tag
    // becomes 0xFFFF and the white point, primaries, coefficients and gamma are written out. With
    // 3 the tag is 1 and no white point is stored, and with -1 there is no colour space tag.
    ASSERT_TRUE(SetColorSpace(m_Image, "AdobeRGB(1998)", 1));
    EXPECT_EQ("AdobeRGB(1998)", Run(GetColorSpaceName));
    int32_t cs = 0;
    ASSERT_EQ(1, GetIntegerProperty(m_Image, PROP_COLOR_SPACE, &cs));
    // Compared as 16 bits, since a stored short of 0xFFFF may come back as -1 or as 65535.
    EXPECT_EQ(0xFFFF, (uint16_t)cs);
    int32_t white[4];
    ASSERT_EQ(1, GetRationalsProperty(m_Image, PROP_WHITE_POINT, white, 2));
    EXPECT_EQ(313, white[0]);
    EXPECT_EQ(1000, white[1]);
    EXPECT_EQ(329, white[2]);
    int32_t prim[12];
    ASSERT_EQ(1, GetRationalsProperty(m_Image, PROP_PRIMARY_CHROMATICITIES, prim, 6));
    EXPECT_EQ(64, prim[0]);
    EXPECT_EQ(6, prim[10]);
    int32_t coeff[6];
    ASSERT_EQ(1, GetRationalsProperty(m_Image, PROP_YCBCR_COEFFICIENTS, coeff, 3));
    EXPECT_EQ(587, coeff[2]);
    int32_t gamma[2];
    ASSERT_EQ(1, GetRationalsProperty(m_Image, PROP_GAMMA, gamma, 1));
    EXPECT_EQ(22, gamma[0]);
    std::vector<uint8_t> icc = Raw(PROP_ICC_PROFILE);
    ASSERT_GT(icc.size(), 132u);
    // The type is read from the end because the length of the profile varies. Copying it out
    // avoids an unaligned read.
    int32_t type;
    memcpy(&type, icc.data() + icc.size() - 4, 4);
    EXPECT_EQ(5, type) << "the profile is followed directly by type 5";

    KROOBJ tiff = Kro0CreateObj(KRO_CLASS_IMAGE);
    ASSERT_TRUE(SetColorSpace(tiff, "AdobeRGB(1998)", 3));
    ASSERT_EQ(1, GetIntegerProperty(tiff, PROP_COLOR_SPACE, &cs));
    EXPECT_EQ(1, cs);
    int32_t none[4];
    EXPECT_EQ(0, GetRationalsProperty(tiff, PROP_WHITE_POINT, none, 2));
    Kro0Release(tiff);

    KROOBJ plain = Kro0CreateObj(KRO_CLASS_IMAGE);
    ASSERT_TRUE(SetColorSpace(plain, "sRGB", -1));
    EXPECT_EQ(0, GetIntegerProperty(plain, PROP_COLOR_SPACE, &cs)) << "exif mode -1: no Exif tag";
    ASSERT_TRUE(SetColorSpace(plain, "Unknown space", 1));   // stands for sRGB
    ASSERT_EQ(1, GetIntegerProperty(plain, PROP_COLOR_SPACE, &cs));
    EXPECT_EQ(1, cs);
    Kro0Release(plain);
}

TEST_F(PropertiesTest, ColorSpaceArraysCarryEightZeroBytesBeforeTheirType) {
    ASSERT_TRUE(SetColorSpace(m_Image, "AdobeRGB(1998)", 1));
    // The expected size is pairs * 8 + pad + 4. The white point takes 16 + 8 + 4 = 28 bytes, while
    // gamma with its short padding takes 8 + 2 + 4 = 14.
    struct { int32_t id; size_t pairs, pad; } arrays[] = {
        {PROP_WHITE_POINT, 2, 8}, {PROP_PRIMARY_CHROMATICITIES, 6, 8}, {PROP_YCBCR_COEFFICIENTS, 3, 8},
        {PROP_GAMMA, 1, 2}};   // gamma is one rational, in the usual form
    for (const auto& a : arrays) {
        std::vector<uint8_t> v = Raw(a.id);
        ASSERT_EQ(a.pairs * 8 + a.pad + 4, v.size()) << a.id;
        for (size_t i = a.pairs * 8; i < a.pairs * 8 + a.pad; ++i) EXPECT_EQ(0, v[i]) << a.id << " byte " << i;
        int32_t type;
        memcpy(&type, v.data() + v.size() - 4, 4);
        EXPECT_EQ(PROP_TYPE_RATIONAL, type) << a.id;
    }

    // The Exif data of a file written from these properties holds the values.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "model-cs-arrays.jpg";
    // The fixture image serves only as the source of the properties; the pixels are the test
    // pattern. Each property the writer asks for is fetched from the image through the callback in
    // WritePatternJpeg.
    ASSERT_TRUE(WritePatternJpeg(path, 16, 12, m_Image));
    IoStream* s = kroIOCreateStdStream(Wide(path).c_str(), KRO_IO_READ);
    ASSERT_NE(nullptr, s);
    int32_t rc = 0;
    KroIOImage* file = kroIOOpenImage(0, s, nullptr, 0, &rc);
    ASSERT_NE(nullptr, file);
    std::map<int32_t, std::vector<uint32_t>> found;
    // The lambda has to be free of captures to be passed as a plain callback, so the map travels
    // through the user pointer.
    kroIOEnumImageInfo(file, [](int32_t id, int32_t size, const void* data, void* user) -> int32_t {
        if (size >= 8) {
            std::vector<uint32_t>& n = (*static_cast<std::map<int32_t, std::vector<uint32_t>>*>(user))[id];
            // The last four bytes are taken off as the type and the rest is split into 32-bit
            // numbers. Padding can leave extra numbers at the end: 28 bytes give (28 - 4) / 4 = 6,
            // of which the white point uses four.
            n.resize((size_t)(size - 4) / 4);
            memcpy(n.data(), data, n.size() * 4);
        }
        return 1;
    }, &found);
    // The image was opened on the stream, so it is closed first, then the stream, and the file is
    // deleted after both.
    kroIOCloseImage(file);
    kroIODestroyStdStream(s);
    DeleteFileA(path.c_str());
    // In the same order as the table of arrays above, since one index is used for both.
    const std::vector<uint32_t> want[] = {{313, 1000, 329, 1000}, {64, 100, 33, 100, 21, 100, 71, 100, 15, 100, 6, 100},
                                          {299, 1000, 587, 1000, 114, 1000}, {22, 10}};
    for (size_t i = 0; i < 4; ++i) {
        const std::vector<uint32_t>& got = found[arrays[i].id];
        // Looking up an id that was not found adds an empty vector to the map. This check stops
        // there, before the range below would run past its end.
        ASSERT_GE(got.size(), want[i].size()) << arrays[i].id;
        EXPECT_EQ(want[i], std::vector<uint32_t>(got.begin(), got.begin() + want[i].size())) << arrays[i].id;
    }
}

TEST_F(PropertiesTest, SetFilePathAnswersForRawImagesOnly) {
    // An image that is not a raw file gets its path, and the answer 0 (there
    // is no raw session to follow it).
    EXPECT_EQ(0, SetFilePath(m_Image, "C:\\photos\\x.jpg"));
    // GetFilePath is not told how large the buffer is, so the caller has to provide room for a
    // full path.
    char path[MAX_PATH] = "";
    ASSERT_EQ(1, GetFilePath(m_Image, path));
    EXPECT_STREQ("C:\\photos\\x.jpg", path);
}

// ---- Exif defaults, labels, marks ----

TEST_F(PropertiesTest, ExifDefaults) {
    // The pixel dimensions must come from this second image, not from the one that receives the
    // defaults; the target has no size of its own here.
    KROOBJ source = Kro0CreateObj(KRO_CLASS_IMAGE);
    SetWidth(source, 2268);
    SetHeight(source, 1512);
    EXPECT_EQ(1, SetExifDefaults(m_Image, source));
    std::vector<uint8_t> comment = Raw(PROP_USER_COMMENT);
    // The user comment starts with an 8-byte character code, "ASCII" and three zeros, followed by
    // at least 36 zero bytes of empty text. The loop starts at 5 and so covers the zeros of the
    // code too.
    ASSERT_GE(comment.size(), 44u);
    EXPECT_EQ(0, memcmp(comment.data(), "ASCII\0\0\0", 8));
    for (size_t i = 5; i < 44; ++i) ASSERT_EQ(0, comment[i]);
    int32_t v;
    ASSERT_EQ(1, GetIntegerProperty(m_Image, PROP_PIXEL_X_DIMENSION, &v));
    EXPECT_EQ(2268, v);
    ASSERT_EQ(1, GetIntegerProperty(m_Image, PROP_PIXEL_Y_DIMENSION, &v));
    EXPECT_EQ(1512, v);
    ASSERT_EQ(1, GetIntegerProperty(m_Image, PROP_LIGHT_SOURCE, &v));
    EXPECT_EQ(0, v);
    ASSERT_EQ(1, GetIntegerProperty(m_Image, PROP_YCBCR_POSITIONING, &v));
    EXPECT_EQ(2, v);
    // These three are raw bytes of fixed length, so they are compared as four bytes with no
    // terminator expected.
    EXPECT_EQ(0, memcmp(Raw(PROP_COMPONENTS_CONFIGURATION).data(), "\1\2\3\0", 4));
    EXPECT_EQ(0, memcmp(Raw(PROP_EXIF_VERSION).data(), "0220", 4));
    EXPECT_EQ(0, memcmp(Raw(PROP_FLASHPIX_VERSION).data(), "0100", 4));
    Kro0Release(source);
}

TEST_F(PropertiesTest, LabelsAndSoftware) {
    ASSERT_TRUE(SetSettingsLabel(m_Image, "Custom: Portrait"));
    EXPECT_EQ("Custom: Portrait", Run(GetSettingsLabel));
    ASSERT_TRUE(SetSoftwareName(m_Image));
    // The name is the text that ModelTestString gives for number 86, so the two have to be changed
    // together.
    EXPECT_EQ("Lumora", Run(GetSoftware));
}

TEST_F(PropertiesTest, MarkOnlyForRawImages) {
    int32_t mark = 3;
    // The mark is stored as four bare bytes without a type. It is there, but GetMark must still
    // answer 0 as long as the image is not a raw one.
    SetBareProperty(m_Image, PROP_MARK, &mark, 4);
    EXPECT_EQ(0, GetMark(m_Image));
    EXPECT_EQ(0, SetMark(m_Image, 1, 0)) << "other files are left alone";
    Kro0SetImageFileType(m_Image, IMAGE_TYPE_K7R);
    // Reading 3 once the type has changed also proves that the refused SetMark above did not alter
    // the stored value.
    EXPECT_EQ(3, GetMark(m_Image));
    EXPECT_EQ(1, SetMark(m_Image, 7, 0));
    EXPECT_EQ(7, GetMark(m_Image));
    // The plug-in's form (a long with its type) reads the same.
    ASSERT_TRUE(SetLongProperty(m_Image, PROP_MARK, 2));
    EXPECT_EQ(2, GetMark(m_Image));
}

// ---- Pixel services ----

TEST_F(PropertiesTest, PixelColor) {
    KROOBJ image = MakePatternImage(20, 10);
    // The image is 20 x 10, so (19, 9) is the last pixel inside. A coordinate equal to the width
    // or the height, or below zero, is refused.
    struct { int x, y, ok; } table[] = {{0, 0, 1}, {19, 9, 1}, {7, 3, 1}, {20, 0, 0}, {0, 10, 0}, {-1, 0, 0}};
    for (auto& c : table) {
        uint8_t rgb[3] = {1, 2, 3};
        EXPECT_EQ(c.ok, GetPixelColor(image, POINT{c.x, c.y}, rgb)) << c.x << "," << c.y;
        if (c.ok) {
            // The pattern is given as blue, green, red while GetPixelColor answers red, green,
            // blue, so the comparison runs crosswise.
            uint8_t bgr[3];
            PatternPixel(c.x, c.y, bgr);
            EXPECT_EQ(bgr[2], rgb[0]);
            EXPECT_EQ(bgr[1], rgb[1]);
            EXPECT_EQ(bgr[0], rgb[2]);
        }
    }
    uint8_t rgb[3];
    EXPECT_EQ(0, GetPixelColor(m_Image, POINT{0, 0}, rgb)) << "no size, no pixels";
    Kro0Release(image);
}

TEST_F(PropertiesTest, ThumbnailCopyFitsTheBox) {
    // The smaller of the two scales is used, so the picture keeps its shape: 300 x 400 is held by
    // the height, 120 / 400 = 0.3, and becomes 90 x 120. A picture smaller than the box is
    // enlarged, 80 x 60 to 160 x 120.
    struct { int w, h, tw, th; } table[] = {{400, 300, 160, 120}, {300, 400, 90, 120}, {800, 200, 160, 40},
                                            {80, 60, 160, 120}};
    for (auto& c : table) {
        KROOBJ image = MakePatternImage(c.w, c.h);
        KROOBJ thumb = CreateThumbnailCopy(image, 160, 120);
        ASSERT_NE(0u, thumb);
        KroSize size = {0, 0};
        KroCall(thumb, KRO_IMAGE_GET_INFO, (intptr_t)&size);
        EXPECT_EQ(c.tw, size.Width) << c.w << "x" << c.h;
        EXPECT_EQ(c.th, size.Height) << c.w << "x" << c.h;
        KroSize original = {0, 0};
        KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&original);
        EXPECT_EQ(c.w, original.Width) << "the source stays as it was";
        Kro0Release(thumb);
        Kro0Release(image);
    }
    KROOBJ copy = CreateThumbnailCopy(m_Image, 160, 120);   // no pixels: a plain copy
    ASSERT_NE(0u, copy);
    EXPECT_EQ(0, KroCall(copy, KRO_IMAGE_GET_LAYER, 1));
    Kro0Release(copy);
}

TEST_F(PropertiesTest, ThumbnailDibIsBottomUp) {
    KROOBJ thumb = MakePatternImage(16, 8);
    KROHBLK dib = 0, desc = 0;
    ASSERT_EQ(1, StoreThumbnailDib(m_Image, thumb, &dib, &desc));
    KROHBLK named = 0;
    // The property holds the four-byte handle of the descriptor block, not the descriptor itself,
    // so it has to equal the handle handed back to the caller.
    ASSERT_EQ(4, GetPropertyBytes(m_Image, PROP_THUMBNAIL_DIB, &named, 4));
    EXPECT_EQ(desc, named);
    const ThumbnailDesc* td = (const ThumbnailDesc*)kroHeapLock(0, desc, 0);
    ASSERT_NE(nullptr, td);
    EXPECT_EQ(2, td->Version);
    EXPECT_EQ(24, td->BitsPerPixel);
    EXPECT_EQ(16, td->Width);
    EXPECT_EQ(8, td->Height);
    EXPECT_EQ(48, td->Stride);
    const uint8_t* base = (const uint8_t*)kroHeapLock(0, dib, 0);
    const BITMAPINFOHEADER* bih = (const BITMAPINFOHEADER*)base;
    EXPECT_EQ(40u, bih->biSize);
    EXPECT_EQ(16, bih->biWidth);
    EXPECT_EQ(8, bih->biHeight);
    EXPECT_EQ(1, bih->biPlanes);
    EXPECT_EQ(24, bih->biBitCount);
    EXPECT_EQ(1270, bih->biXPelsPerMeter);
    EXPECT_EQ(1270, bih->biYPelsPerMeter);
    // The pixels follow the 40-byte header directly in the same block, so the pointer in the
    // descriptor leads into the bitmap block and depends on it.
    EXPECT_EQ(base + 40, td->Pixels);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t bgr[3];
            PatternPixel(x, y, bgr);
            // Rows are stored upside down at 16 * 3 = 48 bytes each. For y = 0 the offset is 7 *
            // 48 = 336, the start of the last row.
            const uint8_t* p = td->Pixels + (size_t)(7 - y) * 48 + x * 3;   // the top row lies last
            ASSERT_EQ(0, memcmp(bgr, p, 3)) << x << "," << y;
        }
    // The test frees both handles it was given. The pointers taken from the locks are not used
    // after this.
    kroHeapUnlock(0, dib, 0);
    kroHeapUnlock(0, desc, 0);
    kroHeapFree(0, dib);
    kroHeapFree(0, desc);
    Kro0Release(thumb);
}

TEST_F(PropertiesTest, GrayBalanceOfOrdinaryImagesUsesTheWorkingImage) {
    // Working image 40 x 20: the left half grey, the right half reddish.
    const int W = 40, H = 20;
    // Three 16-bit channels make 6 bytes per pixel, so the block is 40 * 20 * 6 = 4800 bytes.
    KROHBLK work = kroHeapAlloc(0, W * H * 6, 0);
    int16_t* px = (int16_t*)kroHeapLock(0, work, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int16_t* p = px + ((size_t)y * W + x) * 3;
            p[0] = x < W / 2 ? 1600 : 3200;
            p[1] = 1600;
            p[2] = 1600;
        }
    kroHeapUnlock(0, work, 1);
    // The image gets the same size as the working image, so the points in the table mean the same
    // pixel in both as long as nothing is turned.
    SetWidth(m_Image, W);
    SetHeight(m_Image, H);
    // A half turn maps x = 35 to 40 - 1 - 35 = 4, from the reddish half into the grey one, and x =
    // 5 the other way. -180 must act like 180, and 360 like no turn.
    struct { int x, y, rotation; bool grey; } table[] = {
        {5, 10, 0, true}, {35, 10, 0, false}, {35, 10, 180, true}, {5, 10, 180, false}, {5, 10, -180, false},
        {5, 10, 360, true}};
    for (auto& c : table) {
        double gains[3] = {0, 0, 0};
        ASSERT_EQ(1, GrayBalanceAtPoint(m_Image, POINT{c.x, c.y}, gains, work, c.rotation))
            << c.x << "," << c.y << " at " << c.rotation;
        // Grey needs no correction, so the red and green gains are about equal. On the reddish
        // half red is twice as strong as green and its gain must be clearly lower.
        if (c.grey)
            EXPECT_NEAR(gains[0], gains[1], 0.02) << c.x << "," << c.y << " at " << c.rotation;
        else
            EXPECT_LT(gains[0], gains[1] * 0.8) << c.x << "," << c.y << " at " << c.rotation;
    }
    double gains[3];
    EXPECT_EQ(0, GrayBalanceAtPoint(m_Image, POINT{1, 1}, gains, 0, 0)) << "no working image";
    kroHeapFree(0, work);
}

TEST_F(PropertiesTest, ReadOnlyLock) {
    ScratchFolder folder;
    std::string path = folder("lock.jpg");
    // One byte is enough, because only the attributes of the file are looked at. It is not a real
    // JPEG.
    ASSERT_TRUE(WriteFileBytes(path, "x"));
    KROOBJ image = ImageForFile(path, IMAGE_TYPE_JPEG);
    EXPECT_EQ(0, IsReadOnly(image));
    EXPECT_EQ(1, SetReadOnly(image, 1));
    EXPECT_EQ(1, IsReadOnly(image));
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    // Setting a state the file is in already also counts as success.
    EXPECT_EQ(1, SetReadOnly(image, 1));
    EXPECT_EQ(1, SetReadOnly(image, 0));
    EXPECT_EQ(0, IsReadOnly(image));
    // The qualified name stands for the function that takes an image object, as opposed to the
    // Win32 one that takes a path.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, CImageObject::GetFileAttributes(image));
    Kro0Release(image);
    KROOBJ missing = ImageForFile(folder("missing.jpg"), IMAGE_TYPE_JPEG);
    // For a missing file Windows answers INVALID_FILE_ATTRIBUTES, which has all bits set, the
    // read-only bit among them. The failure has to be recognised before that bit is tested, or the
    // file would seem locked.
    EXPECT_EQ(0, IsReadOnly(missing));
    EXPECT_EQ(0, SetReadOnly(missing, 1));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, CImageObject::GetFileAttributes(missing));
    Kro0Release(missing);
}

TEST_F(PropertiesTest, FormattersNeverOverrunSmallBuffers) {
    // Every property the formatters below need is set, so each has a text to write. Many of these
    // texts are longer than the sizes tried, such as "Aperture priority" with 17 characters.
    Rational(PROP_F_NUMBER, 56, 10);
    Rational(PROP_EXPOSURE_TIME, 1, 250);
    SRational(PROP_EXPOSURE_BIAS, -3, 10);
    Short(PROP_ISO_SPEED, 12800);
    Rational(PROP_FOCAL_LENGTH, 245, 10);
    Text(PROP_LENS_RANGE, "17 to 70");
    Short(PROP_FLASH, 1);
    Short(PROP_METERING_MODE, 4);
    Text(PROP_EXPOSURE_PROGRAM_TEXT, "Aperture priority");
    Text(PROP_MAKE, "Vanto");
    Text(PROP_MODEL, "K7 with a long model name");
    SetQuality(m_Image, 96);
    int (*formatters[])(KROOBJ, char*, size_t) = {FormatFNumber, FormatShutterSpeed, FormatExposureBias,
                                                  FormatIsoSpeed, FormatFocalLength, FormatFlash,
                                                  GetExposureProgramText, GetMeteringModeText, GetCameraName,
                                                  GetQualityText};
    for (auto f : formatters)
        for (size_t size = 1; size < 8; ++size) {
            // The buffer is larger than any size passed, and its filler shows each byte written
            // past the limit. A length below the size proves that the terminator fits as well; at
            // size 1 that leaves room for an empty text only.
            char buf[16];
            memset(buf, '#', sizeof buf);
            f(m_Image, buf, size);
            EXPECT_LT(strlen(buf), size);
            for (size_t i = size; i < sizeof buf; ++i) ASSERT_EQ('#', buf[i]);
        }
}

}  // namespace
