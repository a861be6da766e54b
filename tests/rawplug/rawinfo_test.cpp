// The plug-in's pure pieces: size rules, conversions of raw property texts,
// the item emitters, the fixed item list and the relay of the embedded
// JPEG's items.
#include <windows.h>

#include <gtest/gtest.h>
#include <math.h>
#include <wctype.h>

#include <map>
#include <string>
#include <vector>

#include "RawplugCore.h"
#include "rawplug_test_util.h"

using namespace rawplug;
using rptest::Items;
using rptest::Number;
using rptest::Text;

namespace {

::testing::Environment* const g_Temp = ::testing::AddGlobalTestEnvironment(new rptest::PrivateTemp);

// ---- Sizes ----

struct QuarterCase {
    int32_t W, H;
    // When Ok is false the results are not compared, so the zeros in those rows mean nothing.
    bool Ok;
    int32_t W4, H4;
};

TEST(RawplugSizes, QuarterSize) {
    // Each side is divided by 4 with the remainder dropped, then raised to at least 1: 7x5 gives
    // 1x1, and 3x2 would give 0x0 but also becomes 1x1. A side of zero or less is refused.
    const QuarterCase cases[] = {
        {2000, 1500, true, 500, 375}, {600, 400, true, 150, 100}, {8, 8, true, 2, 2},  {7, 5, true, 1, 1},
        {3, 2, true, 1, 1},           {1, 1, true, 1, 1},         {0, 10, false, 0, 0}, {10, -4, false, 0, 0},
        {32768, 2, true, 8192, 1},
    };
    for (const QuarterCase& c : cases) {
        // The start value -7 is no possible result, so an output that was not written cannot pass
        // by chance.
        int32_t w = -7, h = -7;
        EXPECT_EQ(c.Ok, QuarterSize(c.W, c.H, &w, &h)) << c.W << "x" << c.H;
        if (c.Ok) {
            EXPECT_EQ(c.W4, w) << c.W << "x" << c.H;
            EXPECT_EQ(c.H4, h) << c.W << "x" << c.H;
        }
    }
}

struct FitCase {
    // The source size and the box offered by the caller.
    int32_t W, H, MW, MH;
    bool Ok;
    int32_t BoxW, BoxH;  // the box as written back
    int32_t FW, FH;
};

TEST(RawplugSizes, FitSize) {
    // The box is first held between 0 and the source size, then the image is scaled into it with
    // its proportions kept. For 2000x1500 in 400x100 the height limits: 2000 * 100 / 1500 is 133.
    // For 1500x2000 in 160x160 it is again the height, and 1500 * 160 / 2000 gives 120.
    const FitCase cases[] = {
        {2000, 1500, 160, 160, true, 160, 160, 160, 120},
        {2000, 1500, 400, 100, true, 400, 100, 133, 100},
        {2000, 1500, 0, 0, true, 0, 0, 1, 1},
        {2000, 1500, 5000, 5000, true, 2000, 1500, 2000, 1500},   // never enlarged
        {2000, 1500, 2000, 100000, true, 2000, 1500, 2000, 1500},
        {1500, 2000, 160, 160, true, 160, 160, 120, 160},
        {3, 2, 100, 100, true, 3, 2, 3, 2},                       // a source under 4 pixels
        {1, 1000, 10, 10, true, 1, 10, 1, 10},                    // a side that rounds to 0 becomes 1
        {1000, 1, 10, 10, true, 10, 1, 10, 1},
        {2000, 1500, -5, -5, true, 0, 0, 1, 1},
        {32768, 32768, 32768, 1, true, 32768, 1, 1, 1},
        {0, 1500, 160, 160, false, 0, 0, 0, 0},
        {2000, 0, 160, 160, false, 0, 0, 0, 0},
    };
    for (const FitCase& c : cases) {
        // FitSize changes the box through its pointers, so it gets copies and the table of cases
        // stays as it is for the messages.
        int32_t mw = c.MW, mh = c.MH, w = -7, h = -7;
        EXPECT_EQ(c.Ok, FitSize(c.W, c.H, &mw, &mh, &w, &h)) << c.W << "x" << c.H << " in " << c.MW << "x" << c.MH;
        if (!c.Ok) continue;
        EXPECT_EQ(c.BoxW, mw) << c.W << "x" << c.H << " in " << c.MW << "x" << c.MH;
        EXPECT_EQ(c.BoxH, mh) << c.W << "x" << c.H << " in " << c.MW << "x" << c.MH;
        EXPECT_EQ(c.FW, w) << c.W << "x" << c.H << " in " << c.MW << "x" << c.MH;
        EXPECT_EQ(c.FH, h) << c.W << "x" << c.H << " in " << c.MW << "x" << c.MH;
    }
}

TEST(RawplugSizes, RowStride) {
    // Three bytes per pixel, rounded up to a multiple of four: 133 pixels are 399 bytes and become
    // 400, 150 are 450 and become 452, while 500 need exactly 1500.
    const int32_t cases[][2] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {133, 400}, {150, 452}, {500, 1500}, {8192, 24576}};
    for (const auto& c : cases) EXPECT_EQ(c[1], RowStride24(c[0])) << c[0];
}

// ---- Conversions ----

struct ShutterCase {
    const char* Text;
    // The exposure time that counts when Text is BULB; otherwise it has no effect.
    const char* Bulb;
    uint32_t Num, Den;
};

TEST(RawplugConvert, ParseShutter) {
    // A fraction is taken over as written and not reduced, so 15/10 stays 15/10. A decimal becomes
    // tenths, 2.5 giving 25/10, and a whole number is put over 1. A bulb time is rounded to full
    // seconds, so 2.5 gives 3/1, and an empty one gives 0/1.
    const ShutterCase cases[] = {
        {"1/250", "", 1, 250}, {"2.5", "", 25, 10},   {"BULB", "30", 30, 1}, {"BULB", "2.5", 3, 1},
        {"BULB", "", 0, 1},    {"30", "", 30, 1},     {"0.3", "", 3, 10},    {"", "", 0, 1},
        {"1/0", "", 1, 0},     {"1/8000", "", 1, 8000}, {"15/10", "", 15, 10},
    };
    for (const ShutterCase& c : cases) {
        URational r = ParseShutter(c.Text, c.Bulb);
        EXPECT_EQ(c.Num, r.Num) << c.Text << " / " << c.Bulb;
        EXPECT_EQ(c.Den, r.Den) << c.Text << " / " << c.Bulb;
    }
}

TEST(RawplugConvert, TenthsSixthsAndFocalLength) {
    // The value times ten is rounded with halves going away from zero: 1.25 gives 12.5 and so 13,
    // and -1.25 gives -13. Text without a number counts as 0.
    const struct {
        const char* Text;
        int32_t Tenths;
    } tenths[] = {{"5.6", 56}, {"8", 80}, {"", 0}, {"1.25", 13}, {"-1.25", -13}, {"-0.7", -7}, {"abc", 0}};
    for (const auto& c : tenths) {
        SRational s = TenthsSigned(c.Text);
        EXPECT_EQ(c.Tenths, s.Num) << c.Text;
        EXPECT_EQ(10, s.Den) << c.Text;
        URational u = TenthsUnsigned(c.Text);
        // The unsigned form cannot hold a negative value and gives 0 for it instead of wrapping
        // round to a huge number.
        EXPECT_EQ(c.Tenths < 0 ? 0u : (uint32_t)c.Tenths, u.Num) << c.Text;
        EXPECT_EQ(10u, u.Den) << c.Text;
    }
    // Despite the name of the function the denominator is 10: 0.3 gives 3/10, 0.7 gives 7/10 and 1
    // gives 10/10.
    const struct {
        const char* Text;
        int32_t Num;
    } sixths[] = {{"-0.3", -3}, {"0", 0}, {"0.3", 3}, {"0.7", 7}, {"1", 10}, {"-1.7", -17}, {"0.5", 5}, {"", 0}};
    for (const auto& c : sixths) {
        SRational s = Sixths(c.Text);
        EXPECT_EQ(c.Num, s.Num) << c.Text;
        EXPECT_EQ(10, s.Den) << c.Text;
    }
    // A whole length is put over 1, even when written as 50.0. Others are cut to tenths and not
    // rounded, unlike the conversions above: 18.25 gives 182/10 and 7.09 gives 70/10.
    const struct {
        const char* Text;
        uint32_t Num, Den;
    } focal[] = {{"50", 50, 1}, {"24.5", 245, 10}, {"50.0", 50, 1}, {"18.25", 182, 10}, {"", 0, 1}, {"7.09", 70, 10}};
    for (const auto& c : focal) {
        URational r = FocalLength(c.Text);
        EXPECT_EQ(c.Num, r.Num) << c.Text;
        EXPECT_EQ(c.Den, r.Den) << c.Text;
    }
}

TEST(RawplugConvert, RoundingAndIntegersStayInRange) {
    // Halves move away from zero on both sides, so results are symmetric for positive and negative
    // values.
    EXPECT_EQ(3, RoundHalfAway(2.5));
    EXPECT_EQ(-3, RoundHalfAway(-2.5));
    EXPECT_EQ(2, RoundHalfAway(2.49));
    // Converting a double outside the range of the integer type is undefined in C++, so the value
    // has to be limited before the cast. NaN, which fits no limit, becomes 0.
    EXPECT_EQ(INT32_MAX, RoundHalfAway(1e300));
    EXPECT_EQ(INT32_MIN, RoundHalfAway(-1e300));
    EXPECT_EQ(0, RoundHalfAway(NAN));
    EXPECT_EQ(INT32_MAX, TextToInt("99999999999999"));
    EXPECT_EQ(INT32_MIN, TextToInt("-99999999999999"));
    // Reading stops at the first character that is not part of the number and keeps what came
    // before it.
    EXPECT_EQ(42, TextToInt("42abc"));
    EXPECT_EQ(0, TextToInt(""));
    EXPECT_EQ(0, TextToInt(nullptr));
    EXPECT_EQ(4294967295u, TextToSeconds("4294967295"));
    EXPECT_EQ(4294967295u, TextToSeconds("5000000000"));
    // A negative count is read as a signed number first and then taken as unsigned, so -1 becomes
    // the largest value. A text below the signed range is held at its lowest value before that
    // step, which gives 0x80000000.
    EXPECT_EQ(4294967295u, TextToSeconds("-1"));
    EXPECT_EQ(0x80000000u, TextToSeconds("-99999999999"));
    EXPECT_EQ(0u, TextToSeconds(nullptr));
    // Huge texts do not overflow any conversion.
    EXPECT_EQ(INT32_MAX, (int32_t)TenthsUnsigned("1e30").Num);
    // The focal length is held at the full unsigned range, while the tenths above stop at the
    // largest signed value.
    EXPECT_EQ(0xFFFFFFFFu, FocalLength("1e30").Num);
}

TEST(RawplugConvert, CodeTables) {
    // Only the four exact quarter turns have a code. Others, including -90 and 360, give 0,
    // whereas an empty text reads as 0 degrees and gives 1.
    const struct {
        const char* Text;
        int32_t Code;
    } rotation[] = {{"0", 1}, {"90", 6}, {"180", 3}, {"270", 8}, {"45", 0}, {"-90", 0}, {"360", 0}, {"", 1}};
    for (const auto& c : rotation) EXPECT_EQ(c.Code, MapRotationToOrientation(c.Text)) << c.Text;

    // The first character decides, so 8-SEGMENT counts like 8. Case matters: a small a is unknown
    // and gives 0.
    const struct {
        const char* Text;
        int32_t Code;
    } metering[] = {{"8", 5}, {"8-SEGMENT", 5}, {"A", 1}, {"Average", 1}, {"C", 2}, {"S", 0}, {"", 0}, {"a", 0}};
    for (const auto& c : metering) EXPECT_EQ(c.Code, MapAeModeToMetering(c.Text)) << c.Text;

    // Again the first character alone decides, and in upper case only. The flag is true just for
    // M, which a caller could not tell from a code of 0.
    const struct {
        const char* Text;
        int32_t Code;
        bool Manual;
    } program[] = {{"A", 3, false}, {"C", 5, false}, {"I", 7, false}, {"M", 1, true},  {"Manual", 1, true},
                   {"P", 2, false}, {"S", 4, false}, {"U", 0, false}, {"X", 6, false}, {"Z", 0, false},
                   {"", 0, false},  {"m", 0, false}};
    for (const auto& c : program) {
        // The flag starts as the opposite of the expected value, so the test fails if
        // MapProgramMode leaves it unwritten.
        bool manual = !c.Manual;
        EXPECT_EQ(c.Code, MapProgramMode(c.Text, &manual)) << c.Text;
        EXPECT_EQ(c.Manual, manual) << c.Text;
    }

    // Here the whole text must match, so ONX does not count as ON.
    const struct {
        const char* Text;
        int32_t Code;
    } flash[] = {{"ON", 9}, {"REDEYE", 65}, {"OFF", 0}, {"on", 0}, {"ONX", 0}, {"", 0}};
    for (const auto& c : flash) EXPECT_EQ(c.Code, MapFlash(c.Text)) << c.Text;
}

TEST(RawplugConvert, ColorAdjust) {
    // Digits build up a number and the next letter stores it. A number with no letter after it is
    // dropped, as the last 7 in 7C7, a repeated letter overwrites, so 10C20C gives 20, and a blank
    // starts the number again, so 1 2C gives 2. Long digit runs are held at 1000000.
    const struct {
        const char* Text;
        int32_t C, M, Y;
    } cases[] = {
        {"5C0M12Y", 5, 0, 12}, {"", 0, 0, 0},        {"12Y", 0, 0, 12},     {"3M", 0, 3, 0},
        {"7C7", 7, 0, 0},      {"10C20C", 20, 0, 0}, {"1 2C", 2, 0, 0},     {"99999999999C", 1000000, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that all three values are set, even for an empty text.
        int32_t v[3] = {-1, -1, -1};
        ParseColorAdjust(c.Text, v);
        EXPECT_EQ(c.C, v[0]) << c.Text;
        EXPECT_EQ(c.M, v[1]) << c.Text;
        EXPECT_EQ(c.Y, v[2]) << c.Text;
    }
}

TEST(RawplugConvert, SecondsToDate) {
    // Dates come out in UTC. 946728000 is 10957 days of 86400 seconds plus 43200, which is noon on
    // the first day of 2000. The 68 years from 1970 hold 24837 days, or 2145916800 seconds;
    // 2146003201 is 86401 more, hence one second into the second day of 2038.
    const struct {
        const char* Text;
        const char* Date;
    } cases[] = {
        {"0", "1970:01:01 00:00:00"},
        {"946728000", "2000:01:01 12:00:00"},
        {"951782400", "2000:02:29 00:00:00"},
        {"1234567890", "2009:02:13 23:31:30"},
        {"1767268800", "2026:01:01 12:00:00"},
        {"2146003200", "2038:01:02 00:00:00"},
        {"2146003201", "2038:01:02 00:00:01"},   // the first value counted in 68-year steps
        {"2147483648", "2038:01:19 03:14:08"},   // past the signed 32-bit range
        {"4294967295", "2106:02:06 06:28:15"},
        {"99999999999", "2106:02:06 06:28:15"},  // held at the largest count
        {"-1", "2106:02:06 06:28:15"},           // read as unsigned
        {"", "1970:01:01 00:00:00"},
        {"abc", "1970:01:01 00:00:00"},
    };
    for (const auto& c : cases) {
        // The finished text has 19 characters and a terminator, so 32 bytes leave room to spare.
        char out[32];
        FormatRawTime(c.Text, out, sizeof out);
        EXPECT_STREQ(c.Date, out) << c.Text;
    }
    struct tm t;
    ConvertSecondsToTm(1767268800u, &t);
    // The structure counts years from 1900 and months from 0, so 2026 is 126 and January is 0.
    EXPECT_EQ(126, t.tm_year);
    EXPECT_EQ(0, t.tm_mon);
    EXPECT_EQ(4, t.tm_wday);  // a Thursday
}

// ---- Emitters ----

TEST(RawplugEmit, ValueLayouts) {
    Items it;
    // Each call on the emitter reaches Items::Add as one item, so the ids 1 to 12 only serve to
    // find the items again.
    InfoEmitter out(Items::Add, &it);
    out.String(1, "Vanto");
    out.String(2, "");
    // The fixed form writes exactly the given number of characters: ab is filled up to four with
    // zeros, and abcdef is cut to three.
    out.FixedString(3, "ab", 4);
    out.FixedString(4, "abcdef", 3);
    out.Short(5, -1);
    out.Short(6, 70000);
    out.Long(7, -5);
    out.Rational(8, URational{180, 1});
    const SRational three[3] = {{5, 1}, {-2, 1}, {0, 1}};
    out.SRationals(9, three, 3);
    out.Bytes(10, "0220", 4);
    out.Bare32(11, 0x12345678u);
    const int16_t two[2] = {640, 480};
    out.Shorts(12, two, 2);
    ASSERT_EQ(12u, it.List.size());

    // Values end in six extra bytes: two zeros and a 32-bit type, which is 12 for texts. Vanto
    // therefore takes 5 * 2 + 6, or 16 bytes, and an empty text consists of the six bytes alone.
    const std::vector<uint8_t> vanto = {'V', 0, 'a', 0, 'n', 0, 't', 0, 'o', 0, 0, 0, 12, 0, 0, 0};
    EXPECT_EQ(vanto, *it.Find(1));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 12, 0, 0, 0}), *it.Find(2));
    EXPECT_EQ((std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0}), *it.Find(3));
    EXPECT_EQ("abc", Text(it.Find(4)));
    EXPECT_EQ(12u, it.Find(4)->size());
    // A short is stored in two bytes with type 8. -1 keeps its bit pattern and so reads as 65535,
    // the same bytes as the limited 70000.
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 8, 0, 0, 0}), *it.Find(5));
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 8, 0, 0, 0}), *it.Find(6));  // held at 65535
    EXPECT_EQ("-5", Number(it.Find(7)));
    EXPECT_EQ(10u, it.Find(7)->size());
    EXPECT_EQ("180/1", Number(it.Find(8)));
    // Two 32-bit numbers and the six extra bytes make 14, which happens to equal the type number
    // of an unsigned fraction.
    EXPECT_EQ(14u, it.Find(8)->size());
    EXPECT_EQ(rptest::TypeOf(*it.Find(8)), 14);
    EXPECT_EQ("5/1,-2/1,0/1", Number(it.Find(9)));
    // Three signed fractions take 3 * 8 bytes plus 6. The extra bytes come once for the whole
    // array, not once for each element.
    EXPECT_EQ(30u, it.Find(9)->size());
    EXPECT_EQ(15, rptest::TypeOf(*it.Find(9)));
    // Raw bytes carry type 0, so their last six bytes are all zero.
    EXPECT_EQ((std::vector<uint8_t>{'0', '2', '2', '0', 0, 0, 0, 0, 0, 0}), *it.Find(10));
    EXPECT_EQ(0x12345678u, rptest::Bare32(it.Find(11)));
    EXPECT_EQ("640,480", Number(it.Find(12)));
    EXPECT_EQ(10u, it.Find(12)->size());
}

TEST(RawplugEmit, LongestTextsFitWhole) {
    Items it;
    InfoEmitter out(Items::Add, &it);
    // The differing last character reveals a text that lost its end by one position.
    std::string longest(255, 'x');
    longest[254] = 'z';
    out.String(1, longest.c_str());
    out.FixedString(2, longest.c_str(), 33);
    std::string tooLong(600, 'y');  // cut at the property limit, never past the buffer
    out.String(3, tooLong.c_str());
    ASSERT_EQ(3u, it.List.size());
    EXPECT_EQ(longest, Text(it.Find(1)));
    // 255 characters of two bytes and the six extra bytes make 516.
    EXPECT_EQ(255u * 2 + 6, it.Find(1)->size());
    EXPECT_EQ(std::string(33, 'x'), Text(it.Find(2)));
    EXPECT_EQ(std::string(255, 'y'), Text(it.Find(3)));
}

// ---- The fixed item list ----

typedef std::map<std::string, std::string> PropMap;

// Plays the part of the SDK's property reader, with the map as its context. An absent name returns
// 0 and leaves the buffer alone, while a present but empty value returns 1; the exposure mode
// depends on that difference. The buffer must hold K7R_PROPERTY_TEXT_MAX characters.
int MapProperty(void* context, const char* name, char* text) {
    const PropMap* m = (const PropMap*)context;
    auto i = m->find(name);
    if (i == m->end()) return 0;
    kroStrCopy(text, i->second.c_str(), K7R_PROPERTY_TEXT_MAX);
    return 1;
}

// The full list in the order of output, which is not sorted: 11957 comes between 11921 and 11923.
// Its length also gives the number of items expected, so a new item has to be added here at its
// proper position.
const int32_t kRawItemOrder[] = {
    11007, 11008, 11010, 11014, 11015, 11017, 11028, 11501, 11502, 11503, 11505, 11507, 11508, 11510, 11515, 11518,
    11519, 11520, 11521,
    // maker items
    11901, 11902, 11903, 11904, 11905, 11906, 11907, 11908, 11909, 11911, 11912, 11913, 11914, 11915, 11916, 11917,
    11918, 11921, 11957, 11923, 11926, 11927, 11928, 11929, 11933, 11934, 11935, 11936, 11937, 11938, 11939, 11940,
    11941, 11942, 11943, 11944, 11945, 11946, 11947, 11948, 11949, 11950, 11951, 11952, 11953, 11954, 11955, 11956,
    11958,
    // after them
    11527, 11540, 11541, 11545, 11546, 11547, 11549, 11550, 11557, 21101, 21114, 21138};

PropMap ShootingData() {
    // BRACKET and SHUTTER are not in this set. The bracket text is therefore expected to be empty,
    // and the program mode A alone leads to an exposure mode of 0.
    return PropMap{{"CAMMANUF", "Vanto"},     {"CAMMODEL", "Vanto K7 Demo"}, {"ROTATION", "90"},
                   {"SH_DESC", "1/250"},      {"AP_DESC", "5.6"},            {"PMODE", "A"},
                   {"ISO", "400"},            {"TIME", "1767268800"},        {"EXPNET", "-0.3"},
                   {"AEMODE", "8"},           {"FLASH", "REDEYE"},           {"FLENGTH", "24.5"},
                   {"CAMSERIAL", "K7D000123"}, {"DRIVE", "SINGLE"},          {"RESOLUTION", "FULL"},
                   {"AFMODE", "AF-S"},        {"FOCUS", "CENTER"},           {"WB_DESC", "Sunlight"},
                   {"LENSFRANGE", "17 to 70"}, {"rpExposureCompensation", "0.5"}, {"rpContrast", "-1"},
                   {"rpShadow", "0.25"},      {"rpHighlight", "-0.33"},      {"rpSaturation", "2"},
                   {"rpSharpness", "0"},      {"rpFillFlash", "1.5"},        {"rpColorAdjust", "5C0M12Y"},
                   {"FIRMVERS", "1.00"},      {"LENSMODEL", "Vanto 17-70mm"}, {"MARKBITS", "3"},
                   {"LENSARANGE", "2.8 to 4"}, {"EXPTIME", "1/250"},         {"BURST", "2"},
                   {"CAMNAME", "K7 Demo"},    {"IMAGEBOARDID", "B1"},        {"SENSORID", "S2"},
                   {"IMAGERTEMP", "31"},      {"FLEQ35MM", "52"},            {"UNIQUEID", "0123456789abcdef0123456789abcdef"},
                   {"WB_DESC_ORIG", "Shade"}, {"PROCESSABLE", "1"},          {"rpUniqueID", "stored-id"}};
}

TEST(RawplugItems, OrderSizesAndTypes) {
    PropMap props = ShootingData();
    Items it;
    EmitRawInfo(MapProperty, &props, Items::Add, &it);
    // The count has to stop the test when it is wrong, since the loop uses the index of an item to
    // look into the order list.
    ASSERT_EQ(sizeof kRawItemOrder / sizeof kRawItemOrder[0], it.List.size());
    for (size_t i = 0; i < it.List.size(); ++i) {
        EXPECT_EQ(kRawItemOrder[i], it.List[i].Id) << "item " << i;
        // Checks the closing bytes of each item, which a wrong length would shift.
        EXPECT_TRUE(rptest::TrailerOk(it.List[i].Data)) << it.List[i].Id;
    }
}

TEST(RawplugItems, ValuesFromTheProperties) {
    PropMap props = ShootingData();
    Items it;
    EmitRawInfo(MapProperty, &props, Items::Add, &it);
    // Each row fills either Text or Number and leaves the other null, which chooses the comparison
    // below. The stored settings are rounded to tenths: rpShadow 0.25 gives 3/10, rpHighlight
    // -0.33 gives -3/10, and rpContrast -1 gives -10/10.
    const struct {
        int32_t Id;
        const char* Text;    // string items
        const char* Number;  // other items
    } expect[] = {
        {PROP_MAKE, "Vanto", nullptr},
        {PROP_MODEL, "Vanto K7 Demo", nullptr},
        {PROP_ORIENTATION, nullptr, "6"},
        {PROP_X_RESOLUTION, nullptr, "180/1"},
        {PROP_Y_RESOLUTION, nullptr, "180/1"},
        {PROP_RESOLUTION_UNIT, nullptr, "2"},
        {PROP_YCBCR_POSITIONING, nullptr, "2"},
        {PROP_EXPOSURE_TIME, nullptr, "1/250"},
        {PROP_F_NUMBER, nullptr, "56/10"},
        {PROP_EXPOSURE_PROGRAM, nullptr, "3"},
        {PROP_ISO_SPEED, nullptr, "400"},
        {PROP_EXIF_VERSION, nullptr, "48,50,50,48"},
        {PROP_DATE_TIME_ORIGINAL, "2026:01:01 12:00:00\x01", nullptr},  // 20 characters, the last a zero
        {PROP_COMPONENTS_CONFIGURATION, nullptr, "1,2,3,0"},
        {PROP_EXPOSURE_BIAS, nullptr, "-3/10"},
        {PROP_METERING_MODE, nullptr, "5"},
        {PROP_LIGHT_SOURCE, nullptr, "0"},
        {PROP_FLASH, nullptr, "65"},
        {PROP_FOCAL_LENGTH, nullptr, "245/10"},
        {PROP_CAMERA_SERIAL, "K7D000123", nullptr},
        {PROP_DRIVE_MODE, "SINGLE", nullptr},
        {PROP_RESOLUTION, "FULL", nullptr},
        {PROP_AF_MODE, "AF-S", nullptr},
        {PROP_FOCUS, "CENTER", nullptr},
        {PROP_WB_DESCRIPTION, "Sunlight", nullptr},
        {PROP_EXPOSURE_PROGRAM_TEXT, "A", nullptr},
        {PROP_METERING_TEXT, "8", nullptr},
        {PROP_LENS_RANGE, "17 to 70", nullptr},
        {PROP_STORED_EXPOSURE, nullptr, "5/10"},
        {PROP_STORED_CONTRAST, nullptr, "-10/10"},
        {PROP_STORED_BLACKNESS, nullptr, "3/10"},
        {PROP_STORED_HIGHLIGHT, nullptr, "-3/10"},
        {PROP_STORED_SATURATION, nullptr, "20/10"},
        {PROP_STORED_SHARPNESS, nullptr, "0/10"},
        {PROP_STORED_FILL_LIGHT, nullptr, "15/10"},
        {PROP_STORED_COLOR_ADJUST, nullptr, "5/1,0/1,12/1"},
        {PROP_FIRMWARE_TEXT, "1.00", nullptr},
        {PROP_FIRMWARE_VERSION, "1.00", nullptr},
        {PROP_BRACKET, "", nullptr},
        {PROP_MAKER_FIXED_SIZE, nullptr, "640,480"},
        {PROP_MAKER_VERSION, nullptr, "48,49,48,48"},
        {PROP_MAKER_RESERVED_SHORT, nullptr, "0"},
        {PROP_MAKER_RESERVED_TEXT1, " ", nullptr},
        {PROP_LENS_MODEL, "Vanto 17-70mm", nullptr},
        {PROP_MAKER_RESERVED_TEXT2, " ", nullptr},
        {PROP_MAKER_RESERVED_TEXT3, " ", nullptr},
        {PROP_MAKER_RESERVED_LONG1, nullptr, "0"},
        {PROP_MAKER_RESERVED_LONG9, nullptr, "0"},
        {PROP_MARK, nullptr, "3"},
        {PROP_LENS_APERTURE_RANGE, "2.8 to 4", nullptr},
        {PROP_APERTURE_TEXT, nullptr, "56/10"},
        {PROP_SHUTTER_TEXT, nullptr, "1/250"},
        {PROP_EXPOSURE_TIME_TEXT, "1/250", nullptr},
        {PROP_BURST, nullptr, "2"},
        {PROP_EXPOSURE_NET, nullptr, "-3/10"},
        {PROP_CAMERA_NAME, "K7 Demo", nullptr},
        {PROP_IMAGE_BOARD_ID, "B1", nullptr},
        {PROP_SENSOR_ID, "S2", nullptr},
        {PROP_IMAGER_TEMPERATURE, "31", nullptr},
        {PROP_MAKER_RESERVED_RATIONAL, nullptr, "0/10"},
        {PROP_WB_DESCRIPTION_COPY, "Sunlight", nullptr},
        {PROP_FLASHPIX_VERSION, nullptr, "48,49,48,48"},
        {PROP_SENSING_METHOD, nullptr, "2"},
        {PROP_FILE_SOURCE, nullptr, "3"},
        {PROP_CUSTOM_RENDERED, nullptr, "1"},
        {PROP_EXPOSURE_MODE, nullptr, "0"},
        {PROP_WHITE_BALANCE, nullptr, "1"},
        {PROP_FOCAL_LENGTH_35MM, nullptr, "52"},
        {PROP_SCENE_CAPTURE_TYPE, nullptr, "0"},
        {PROP_IMAGE_UNIQUE_ID, "0123456789abcdef0123456789abcdef\x01", nullptr},  // 33 characters
        {PROP_WB_DESC_ORIG, "Shade", nullptr},
        {PROP_PROCESSABLE, "1", nullptr},
        {PROP_STORED_UNIQUE_ID, "stored-id", nullptr},
    };
    for (const auto& e : expect) {
        const std::vector<uint8_t>* v = it.Find(e.Id);
        // Stops here for an absent item, before its value is decoded through a null pointer.
        ASSERT_NE(nullptr, v) << e.Id;
        if (e.Text) {
            std::string want = e.Text;
            // A zero at the end of a C string would be lost when it is copied into std::string, so
            // the table writes \x01 in its place and this line turns it back. That makes 19 + 1
            // characters for the date and 32 + 1 for the unique id.
            if (!want.empty() && want.back() == '\x01') want.back() = '\0';  // a trailing zero character
            EXPECT_EQ(want, Text(v)) << e.Id;
        } else {
            EXPECT_EQ(e.Number, Number(v)) << e.Id;
        }
    }
}

TEST(RawplugItems, MissingPropertiesGiveEmptyTextsAndZeros) {
    PropMap none;
    Items it;
    EmitRawInfo(MapProperty, &none, Items::Add, &it);
    // No item is left out when its property is absent, so the host gets the same list in the same
    // order for any file.
    ASSERT_EQ(sizeof kRawItemOrder / sizeof kRawItemOrder[0], it.List.size());
    EXPECT_EQ("", Text(it.Find(PROP_MAKE)));
    EXPECT_EQ("", Text(it.Find(PROP_STORED_UNIQUE_ID)));
    EXPECT_EQ("1", Number(it.Find(PROP_ORIENTATION)));  // atoi("") is 0 degrees
    // The empty shutter text is put over 1, while the aperture and the exposure bias go through
    // the tenths and keep 10 below the line.
    EXPECT_EQ("0/1", Number(it.Find(PROP_EXPOSURE_TIME)));
    EXPECT_EQ("0/10", Number(it.Find(PROP_F_NUMBER)));
    EXPECT_EQ("0", Number(it.Find(PROP_ISO_SPEED)));
    // Compares the 19 visible characters only, without the zero character that follows them.
    EXPECT_EQ("1970:01:01 00:00:00", Text(it.Find(PROP_DATE_TIME_ORIGINAL)).substr(0, 19));
    EXPECT_EQ("0/10", Number(it.Find(PROP_EXPOSURE_BIAS)));
    EXPECT_EQ("0/1,0/1,0/1", Number(it.Find(PROP_STORED_COLOR_ADJUST)));
    EXPECT_EQ("0", Number(it.Find(PROP_EXPOSURE_MODE)));
    // Only the description Auto gives 0, so a picture without any description counts as manually
    // balanced.
    EXPECT_EQ("1", Number(it.Find(PROP_WHITE_BALANCE)));
    // The field keeps its fixed length of 33 characters, 72 bytes in all, even when it is filled
    // with zeros alone.
    EXPECT_EQ(33u * 2 + 6, it.Find(PROP_IMAGE_UNIQUE_ID)->size());
    EXPECT_EQ(std::string(33, '\0'), Text(it.Find(PROP_IMAGE_UNIQUE_ID)));
}

TEST(RawplugItems, ExposureModeWhiteBalanceAndBulb) {
    // BRACKET is looked at before the program mode: with both set the result is 2, not the 1 that
    // M alone would give. White balance is 0 for Auto in exactly this spelling, so auto gives 1.
    // The bulb time comes from SHUTTER, and 30 becomes 30/1.
    const struct {
        PropMap Props;
        const char* Mode;
        const char* Wb;
        const char* Shutter;
    } cases[] = {
        {{{"PMODE", "M"}}, "1", "1", "0/1"},
        {{{"PMODE", "M"}, {"BRACKET", "3"}}, "2", "1", "0/1"},
        {{{"BRACKET", ""}}, "2", "1", "0/1"},  // present, even when empty
        {{{"PMODE", "P"}, {"WB_DESC", "Auto"}}, "0", "0", "0/1"},
        {{{"WB_DESC", "auto"}, {"SH_DESC", "BULB"}, {"SHUTTER", "30"}}, "0", "1", "30/1"},
        {{{"SH_DESC", "2.5"}}, "0", "1", "25/10"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        Items it;
        // The callback context is a pointer to non-const data, so the constant case is copied
        // first.
        PropMap p = cases[i].Props;
        EmitRawInfo(MapProperty, &p, Items::Add, &it);
        EXPECT_EQ(cases[i].Mode, Number(it.Find(PROP_EXPOSURE_MODE))) << "case " << i;
        EXPECT_EQ(cases[i].Wb, Number(it.Find(PROP_WHITE_BALANCE))) << "case " << i;
        EXPECT_EQ(cases[i].Shutter, Number(it.Find(PROP_EXPOSURE_TIME))) << "case " << i;
        // The maker item repeats the exposure time as a fraction and must agree with it in each
        // case.
        EXPECT_EQ(cases[i].Shutter, Number(it.Find(PROP_SHUTTER_TEXT))) << "case " << i;
    }
}

TEST(RawplugItems, GetRawPropertyOr) {
    PropMap p{{"A", "x"}};
    char text[K7R_PROPERTY_TEXT_MAX];
    // The result tells whether the property was found; the text is filled in either way, from the
    // property or from the default.
    EXPECT_TRUE(GetRawPropertyOr(MapProperty, &p, "A", text, "d"));
    EXPECT_STREQ("x", text);
    EXPECT_FALSE(GetRawPropertyOr(MapProperty, &p, "B", text, "d"));
    EXPECT_STREQ("d", text);
    // Without a reader function the property counts as not found, and the default is still
    // delivered.
    EXPECT_FALSE(GetRawPropertyOr(nullptr, nullptr, "B", text, ""));
    EXPECT_STREQ("", text);
}

// ---- Relay of the embedded JPEG's items ----

TEST(RawplugRelay, ForwardsExifItemsOnly) {
    // The ids sit on both sides of the borders: 10000 alone, 11000 to 11299 and 11500 to 12099
    // pass, while their neighbours 10001, 11300, 11499 and 12100 do not.
    const struct {
        int32_t Id;
        bool Forwarded;
    } cases[] = {{10000, true},  {10001, false}, {10999, false}, {11000, true},  {11007, true},
                 {11299, true},  {11300, false}, {11499, false}, {11500, true},  {11901, true},
                 {12099, true},  {12100, false}, {14003, false}, {14004, false}, {14005, false},
                 {21140, false}, {-1, false},    {9999, false}};
    for (const auto& c : cases) {
        Items it;
        JpegRelay relay = {Items::Add, &it, L"C:\\nothing-here.tmp"};
        // The relay does not interpret the bytes, so they only need to arrive unchanged and in
        // full length.
        const uint8_t data[7] = {1, 2, 3, 0, 0, 12, 0};
        // The answer is 1 for forwarded and withheld items alike, so it does not say whether an
        // item was passed on.
        EXPECT_EQ(1, RelayJpegInfo(c.Id, sizeof data, data, &relay)) << c.Id;
        ASSERT_EQ(c.Forwarded ? 1u : 0u, it.List.size()) << c.Id;
        if (c.Forwarded) {
            EXPECT_EQ(c.Id, it.List[0].Id);
            EXPECT_EQ(std::vector<uint8_t>(data, data + sizeof data), it.List[0].Data);
        }
    }
}

// Writes a small file to be deleted or kept. EXPECT is needed since the function returns a value.
std::wstring MakeFile(const std::string& dir, const char* name) {
    std::string path = dir + "\\" + name;
    EXPECT_TRUE(rptest::WriteAll(path, {1, 2, 3}));
    return rptest::Wide(path);
}

// Builds a file name as the relay receives it, in two-byte characters. The vector starts out as
// zeros, so the optional terminator is already there and only the name is copied in.
std::vector<uint8_t> NameItem(const std::wstring& name, bool terminated) {
    std::vector<uint8_t> v((name.size() + (terminated ? 1 : 0)) * 2, 0);
    memcpy(v.data(), name.data(), name.size() * 2);
    return v;
}

TEST(RawplugRelay, TemporaryFileItemDeletesOnlyOurOwnFile) {
    const std::string dir = rptest::PrivateTemp::Dir();
    // Both files lie in the same folder, so a comparison of folders alone could not tell them
    // apart.
    const std::wstring own = MakeFile(dir, "~kr1.tmp");
    const std::wstring foreign = MakeFile(dir, "user-photo.jpg");
    Items it;
    // The relay keeps a pointer into own, so that string must neither change nor go away while
    // relay is in use.
    JpegRelay relay = {Items::Add, &it, own.c_str()};

    // A foreign file, named with or without a terminator, also by a path
    // that only starts like ours: kept.
    for (bool term : {true, false}) {
        std::vector<uint8_t> v = NameItem(foreign, term);
        EXPECT_EQ(1, RelayJpegInfo(PROP_TEMP_FILE, (int32_t)v.size(), v.data(), &relay));
    }
    // The path lacks its last character and so is a mere beginning of our own name. A comparison
    // limited to the shorter length would wrongly accept it.
    std::vector<uint8_t> prefix = NameItem(own.substr(0, own.size() - 1), true);
    EXPECT_EQ(1, RelayJpegInfo(PROP_TEMP_FILE, (int32_t)prefix.size(), prefix.data(), &relay));
    EXPECT_EQ(1, RelayJpegInfo(PROP_TEMP_FILE, 0, nullptr, &relay));
    // One byte is less than a single character, so no name can be read from it.
    EXPECT_EQ(1, RelayJpegInfo(PROP_TEMP_FILE, 1, "x", &relay));
    // Cutting five characters from ~kr1.tmp and adding a star gives ~kr*, a pattern that would
    // match our file. Names are compared as plain text, so nothing is deleted.
    std::wstring wild = own.substr(0, own.size() - 5) + L"*";
    std::vector<uint8_t> w = NameItem(wild, true);
    EXPECT_EQ(1, RelayJpegInfo(PROP_TEMP_FILE, (int32_t)w.size(), w.data(), &relay));
    EXPECT_TRUE(rptest::FileExists(dir + "\\user-photo.jpg"));
    EXPECT_TRUE(rptest::FileExists(dir + "\\~kr1.tmp"));
    EXPECT_TRUE(it.List.empty());  // never forwarded

    // Without a file of our own nothing is deleted at all.
    JpegRelay none = {Items::Add, &it, nullptr};
    std::vector<uint8_t> v = NameItem(own, true);
    EXPECT_EQ(1, RelayJpegInfo(PROP_TEMP_FILE, (int32_t)v.size(), v.data(), &none));
    EXPECT_TRUE(rptest::FileExists(dir + "\\~kr1.tmp"));

    // Our own file goes, however its name is cased.
    std::wstring upper = own;
    // Works on a copy of the name, because the relay still points at the original.
    for (wchar_t& c : upper) c = (wchar_t)towupper(c);
    // Without a terminator the length has to come from the size of the item, so the relay may not
    // read on in search of a zero.
    v = NameItem(upper, false);
    EXPECT_EQ(1, RelayJpegInfo(PROP_TEMP_FILE, (int32_t)v.size(), v.data(), &relay));
    EXPECT_FALSE(rptest::FileExists(dir + "\\~kr1.tmp"));
    EXPECT_TRUE(rptest::FileExists(dir + "\\user-photo.jpg"));
    EXPECT_TRUE(it.List.empty());
    DeleteFileW(foreign.c_str());
}

TEST(RawplugRelay, BlockItemFreesValidBlocksOnly) {
    Items it;
    JpegRelay relay = {Items::Add, &it, nullptr};
    KROHBLK b = kroHeapAlloc(0, 64, 0);
    ASSERT_NE(0u, b);
    // Counted with the block already allocated, so a proper release shows as one less.
    const int32_t before = kroHeapCount(0);
    // Two bytes are too few for a handle. The block must survive, which its positive size
    // confirms.
    EXPECT_EQ(1, RelayJpegInfo(PROP_THUMBNAIL_BLOCK, 2, &b, &relay));  // too short: ignored
    EXPECT_GT(kroHeapSize(0, b), 0);
    EXPECT_EQ(1, RelayJpegInfo(PROP_THUMBNAIL_BLOCK, sizeof b, &b, &relay));
    // For a handle that is no longer valid the size is not positive, which tells a freed block
    // from a live one.
    EXPECT_LE(kroHeapSize(0, b), 0);
    EXPECT_EQ(before - 1, kroHeapCount(0));
    // A stale or invented handle is harmless.
    EXPECT_EQ(1, RelayJpegInfo(PROP_THUMBNAIL_BLOCK, sizeof b, &b, &relay));
    KROHBLK invented = 0x5A5A5A5A;
    EXPECT_EQ(1, RelayJpegInfo(PROP_THUMBNAIL_BLOCK, sizeof invented, &invented, &relay));
    // Neither the second release of the same handle nor the made-up one may take away a block that
    // belongs to someone else.
    EXPECT_EQ(before - 1, kroHeapCount(0));
    EXPECT_TRUE(it.List.empty());
}

TEST(RawplugRelay, BadArgumentsAreHarmless) {
    // The id 10000 would normally be forwarded, so in these calls only the bad argument keeps the
    // item back.
    EXPECT_EQ(1, RelayJpegInfo(10000, 4, "abcd", nullptr));
    Items it;
    JpegRelay relay = {Items::Add, &it, nullptr};
    // The data pointer is valid here and only the size is negative; the next call reverses this
    // with four bytes announced at a null address.
    EXPECT_EQ(1, RelayJpegInfo(10000, -1, "abcd", &relay));
    EXPECT_EQ(1, RelayJpegInfo(10000, 4, nullptr, &relay));
    JpegRelay noCallback = {nullptr, nullptr, nullptr};
    EXPECT_EQ(1, RelayJpegInfo(10000, 4, "abcd", &noCallback));
    EXPECT_TRUE(it.List.empty());
}

}  // namespace
