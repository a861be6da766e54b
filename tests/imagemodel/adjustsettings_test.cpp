// The adjustment block and the progress record.
#include "AdjustSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stddef.h>
#include <string.h>
#include <vector>

namespace {

// Neutral means 0.0 for the first seven values but 1.0 for the three colour gains, so the loop
// stops at index 6 and the gains are checked by field. A loop over all ten indices would fail at
// index 7.
TEST(AdjustSettingsTest, NeutralBlock) {
    AdjustSettings b = MakeNeutralAdjustSettings();
    EXPECT_EQ(ADJUST_AS_SHOT, b.Mode);
    EXPECT_EQ(0u, b.ChangeMask);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(0.0, GetAdjustValue(b, i)) << i;
    EXPECT_EQ(1.0, b.ColorAdjustR);
    EXPECT_EQ(1.0, b.ColorAdjustG);
    EXPECT_EQ(1.0, b.ColorAdjustB);
    EXPECT_EQ(0.0, b.Rotation);
    EXPECT_EQ(2, b.ColorSpace);
    EXPECT_EQ(0, b.HighPrecision);
    EXPECT_EQ(0, b.WhiteBalance);

    AdjustSettings c;
    // Exposure is moved off neutral first, so a reset that did nothing would fail the comparison
    // below.
    c.Exposure = 5;
    ResetAdjustSettings(&c);
    EXPECT_TRUE(AdjustSettingsEqual(b, c));
    // Nothing is asserted here: the call only has to return, a null block being ignored.
    ResetAdjustSettings(nullptr);
}

// Only the relative order is pinned, apart from Mode at offset 0. A new field between two of these
// still passes, while swapping a compared pair fails. The order among Blackness, Contrast,
// Highlight, Saturation, Sharpness and FillLight is not checked here.
TEST(AdjustSettingsTest, FieldOrder) {
    EXPECT_EQ(0u, offsetof(AdjustSettings, Mode));
    EXPECT_LT(offsetof(AdjustSettings, Mode), offsetof(AdjustSettings, ChangeMask));
    EXPECT_LT(offsetof(AdjustSettings, ChangeMask), offsetof(AdjustSettings, Exposure));
    EXPECT_LT(offsetof(AdjustSettings, Exposure), offsetof(AdjustSettings, Blackness));
    EXPECT_LT(offsetof(AdjustSettings, FillLight), offsetof(AdjustSettings, ColorAdjustR));
    EXPECT_LT(offsetof(AdjustSettings, ColorAdjustB), offsetof(AdjustSettings, Rotation));
    EXPECT_LT(offsetof(AdjustSettings, Rotation), offsetof(AdjustSettings, ColorSpace));
    EXPECT_LT(offsetof(AdjustSettings, ColorSpace), offsetof(AdjustSettings, HighPrecision));
    EXPECT_LT(offsetof(AdjustSettings, HighPrecision), offsetof(AdjustSettings, WhiteBalance));
}

// Each value is written by index and then read both from the named field and by index. Reading by
// index alone would not notice two indices exchanged in both accessors.
TEST(AdjustSettingsTest, ValuesByIndex) {
    AdjustSettings b = MakeNeutralAdjustSettings();
    // The position in this table is the index the accessors must use: 0 is Exposure, 6 is
    // FillLight, and 7 to 9 are the red, green and blue gains.
    double* fields[10] = {&b.Exposure, &b.Blackness, &b.Contrast, &b.Highlight, &b.Saturation,
                          &b.Sharpness, &b.FillLight, &b.ColorAdjustR, &b.ColorAdjustG, &b.ColorAdjustB};
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) {
        SetAdjustValue(b, i, 10.0 + i);
        EXPECT_EQ(10.0 + i, *fields[i]) << i;
        EXPECT_EQ(10.0 + i, GetAdjustValue(b, i)) << i;
    }
    // The whole block is compared as bytes, so a stray write for index 10 or -1 is caught even
    // when it lands in a field outside the ten values, such as Rotation.
    AdjustSettings before = b;
    SetAdjustValue(b, 10, 99);
    SetAdjustValue(b, -1, 99);
    EXPECT_EQ(0, memcmp(&before, &b, sizeof b));
    // Reading an index outside 0 to 9 gives 0.0, which a caller cannot tell from a stored zero.
    EXPECT_EQ(0.0, GetAdjustValue(b, 10));
    EXPECT_EQ(0.0, GetAdjustValue(b, -1));
}

// Each of the ten values, moved by a step, on both sides of the tolerance.
struct EqualCase { int index; double step; bool equal; };
// The fixture holds no state; it only carries the parameter, so each EqualCase runs and is
// reported as a test of its own.
class AdjustEqualTest : public ::testing::TestWithParam<EqualCase> {};

TEST_P(AdjustEqualTest, Tolerance) {
    const EqualCase& c = GetParam();
    AdjustSettings a = MakeNeutralAdjustSettings();
    // Index 0 gets -1.0, index 4 gets 0.0 and index 9 gets 1.25, so the tolerance is tried around
    // negative, zero and positive values.
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) SetAdjustValue(a, i, 0.25 * i - 1.0);
    AdjustSettings b = a;
    SetAdjustValue(b, c.index, GetAdjustValue(b, c.index) + c.step);
    EXPECT_EQ(c.equal, AdjustSettingsEqual(a, b)) << "value " << c.index << " step " << c.step;
    EXPECT_EQ(c.equal, AdjustSettingsEqual(b, a));
}

// The steps place the tolerance between 0.0009 and 0.0011 in both directions. A step of exactly
// 0.001 is not in the list, because rounding in the sum could put the difference on either side.
// Ten values with five steps make 50 cases.
std::vector<EqualCase> EqualCases() {
    std::vector<EqualCase> v;
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) {
        v.push_back({i, 0.0009, true});
        v.push_back({i, -0.0009, true});
        v.push_back({i, 0.0011, false});
        v.push_back({i, -0.0011, false});
        v.push_back({i, 1.0, false});
    }
    return v;
}
INSTANTIATE_TEST_SUITE_P(EveryValue, AdjustEqualTest, ::testing::ValuesIn(EqualCases()));

// Equality covers the ten values alone. Code that must notice a change of mode, colour space,
// precision, white balance or rotation has to compare those fields itself.
TEST(AdjustSettingsTest, FieldsOutsideTheTenAreNotCompared) {
    AdjustSettings a = MakeNeutralAdjustSettings();
    AdjustSettings b = a;
    b.Mode = ADJUST_CUSTOM;
    // 0x3FF is 0xFF | 0x100 | 0x200, which sets all the change bits that the ChangeBits test
    // checks.
    b.ChangeMask = 0x3FF;
    b.Rotation = 90;
    b.ColorSpace = 3;
    b.HighPrecision = 1;
    b.WhiteBalance = 7;
    EXPECT_TRUE(AdjustSettingsEqual(a, b));
}

// A comparison with NaN is false, so the equality has to ask whether the difference is within the
// tolerance. Asking whether it is larger would call NaN equal. For the same reason a block holding
// NaN does not even equal itself.
TEST(AdjustSettingsTest, NotANumberIsNeverEqual) {
    AdjustSettings a = MakeNeutralAdjustSettings();
    AdjustSettings b = a;
    b.Contrast = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(AdjustSettingsEqual(a, b));
    EXPECT_FALSE(AdjustSettingsEqual(b, b));
}

// Two null pointers count as equal, and one null against a block as unequal in either order.
TEST(AdjustSettingsTest, NullBlocks) {
    AdjustSettings a = MakeNeutralAdjustSettings();
    EXPECT_TRUE(AdjustSettingsEqual(nullptr, nullptr));
    EXPECT_FALSE(AdjustSettingsEqual(&a, nullptr));
    EXPECT_FALSE(AdjustSettingsEqual(nullptr, &a));
}

// The source and the target differ in ColorSpace (8 against 3) and other fields outside the ten,
// so a copy of the whole structure would fail the checks after the call.
TEST(AdjustSettingsTest, CopyAdjustValuesKeepsTheRest) {
    AdjustSettings from = MakeNeutralAdjustSettings();
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) SetAdjustValue(from, i, i + 0.5);
    from.Mode = 1;
    from.ColorSpace = 8;
    AdjustSettings to = MakeNeutralAdjustSettings();
    to.Mode = ADJUST_CUSTOM;
    to.ChangeMask = 0x200;
    to.Rotation = 180;
    to.ColorSpace = 3;
    to.HighPrecision = 1;
    to.WhiteBalance = 4;
    CopyAdjustValues(&to, &from);
    EXPECT_TRUE(AdjustSettingsEqual(to, from));
    EXPECT_EQ(ADJUST_CUSTOM, to.Mode);
    EXPECT_EQ(0x200u, to.ChangeMask);
    EXPECT_EQ(180.0, to.Rotation);
    EXPECT_EQ(3, to.ColorSpace);
    EXPECT_EQ(1, to.HighPrecision);
    EXPECT_EQ(4, to.WhiteBalance);
    // With either side null the call only has to return; the target is not read again afterwards.
    CopyAdjustValues(nullptr, &from);
    CopyAdjustValues(&to, nullptr);
}

// Eight flags fill the low byte although there are ten values, because the three gains share one
// flag. White balance and colour space have bits above that byte, so the mask for all values
// leaves them out.
TEST(AdjustSettingsTest, ChangeBits) {
    EXPECT_EQ(0xFFu, (uint32_t)(ADJUST_CHANGE_EXPOSURE | ADJUST_CHANGE_CONTRAST | ADJUST_CHANGE_BLACKNESS |
                                ADJUST_CHANGE_HIGHLIGHT | ADJUST_CHANGE_SATURATION | ADJUST_CHANGE_SHARPNESS |
                                ADJUST_CHANGE_FILL_LIGHT | ADJUST_CHANGE_COLOR_GAINS));
    EXPECT_EQ(0xFFu, (uint32_t)ADJUST_CHANGE_ALL_VALUES);
    EXPECT_EQ(0x100u, (uint32_t)ADJUST_CHANGE_WHITE_BALANCE);
    EXPECT_EQ(0x200u, (uint32_t)ADJUST_CHANGE_COLOR_SPACE);
}

// The record both callbacks get as their user pointer. cancelAfter is the number of reports after
// which cancelling is asked for; the default -1 means never.
struct ProgressLog {
    std::vector<int> values;
    int cancelAfter = -1;
};

void LogProgress(int32_t value, void* user) { static_cast<ProgressLog*>(user)->values.push_back(value); }
// With cancelAfter 2 the answer is 0 after one report and 1 from the second on. A value of 0 would
// cancel before the first report.
int32_t CancelAfter(void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    return log->cancelAfter >= 0 && (int)log->values.size() >= log->cancelAfter;
}

// Exact offsets: two 4-byte integers, then three pointers with no gap. In a 64-bit build the
// pointers lie at 8, 16 and 24, in a 32-bit build at 8, 12 and 16.
TEST(DevelopProgressTest, MemberOrder) {
    EXPECT_EQ(0u, offsetof(DevelopProgress, From));
    EXPECT_EQ(4u, offsetof(DevelopProgress, To));
    EXPECT_EQ(8u, offsetof(DevelopProgress, Progress));
    EXPECT_EQ(8u + sizeof(void*), offsetof(DevelopProgress, Cancel));
    EXPECT_EQ(8u + 2 * sizeof(void*), offsetof(DevelopProgress, User));
}

// The record runs from 0 to 90, yet -3 reaches the callback as it is: reporting neither clamps nor
// scales. The cancel state is asked from the callback each time, so it changes between the two
// reports.
TEST(DevelopProgressTest, ReportAndCancel) {
    ProgressLog log;
    log.cancelAfter = 2;
    DevelopProgress p{0, 90, LogProgress, CancelAfter, &log};
    ReportDevelopProgress(&p, 5);
    EXPECT_FALSE(IsDevelopCancelled(&p));
    ReportDevelopProgress(&p, -3);   // values pass unchanged
    EXPECT_TRUE(IsDevelopCancelled(&p));
    EXPECT_EQ((std::vector<int>{5, -3}), log.values);

    // Both callbacks are optional, and so is the record itself: a report then goes nowhere and the
    // work counts as not cancelled.
    DevelopProgress none{0, 100, nullptr, nullptr, nullptr};
    ReportDevelopProgress(&none, 1);
    ReportDevelopProgress(nullptr, 1);
    EXPECT_FALSE(IsDevelopCancelled(&none));
    EXPECT_FALSE(IsDevelopCancelled(nullptr));
}

}  // namespace
