// Raw development: the three modes against the raw SDK's own develops, the
// result copy at 24 and 48 bits, rectangles and sizes, progress and cancel,
// the block of a raw file, writing a block into the file, and the per-file
// lock between threads, with the GUI thread and with another process.
#include "develop_test_support.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace devtest;
using namespace CImageObject;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

// The sides differ on purpose: a picture turned by 90 degrees is 64 x 96 and cannot be mistaken
// for an unturned one. 48 x 32, used further down, is exactly half.
const int kW = 96, kH = 64;

// The four raw files are written once and shared by the whole suite, so a test that changes a file
// makes its own (written.k7r, busy.k7r). Expected pictures come from driving the SDK directly
// through SdkDevelop and comparing its pixels with the layer that DevelopRaw filled.
class RawDevelopTest : public ::testing::Test {
protected:
    // The folder comes first because the four paths are formed from it. The files differ in their
    // stored properties and share one size, so a difference between two develops comes from the
    // settings.
    static void SetUpTestSuite() {
        s_Folder = new ScratchFolder;
        s_Plain = (*s_Folder)("plain.k7r");
        s_Stored = (*s_Folder)("stored.k7r");
        s_Precise = (*s_Folder)("precise.k7r");
        s_Turned = (*s_Folder)("turned.k7r");
        std::string e;
        // No adjustment is stored here, nor the high-precision flag; the 48-bit test later reads
        // that flag back as missing to show that a develop leaves the file alone.
        ASSERT_TRUE(WriteRawFixture(s_Plain, kW, kH, {{"WB_DESC", "Sunlight"}, {"WB_DESC_ORIG", "Sunlight"}}, &e)) << e;
        // Stored adjustments, an Adobe RGB colour space and "Shade" as the current white balance.
        ASSERT_TRUE(WriteRawFixture(s_Stored, kW, kH,
                                    {{"rpExposureCompensation", "0.7"}, {"rpContrast", "0.4"}, {"rpShadow", "-0.3"},
                                     {"rpHighlight", "0.2"}, {"rpSaturation", "0.5"}, {"rpSharpness", "1"},
                                     {"rpFillFlash", "0.6"}, {"rpColorAdjust", "10C0M20Y"}, {"rpColorSpace", "3"},
                                     {"WB_DESC", "Shade"}, {"WB_DESC_ORIG", "Overcast"}},
                                    &e))
            << e;
        // With this flag in the file the SDK delivers 48-bit pixels without being asked, which the
        // 24-bit conversion test needs.
        ASSERT_TRUE(WriteRawFixture(s_Precise, kW, kH, {{"rpHighPrecision", "1"}}, &e)) << e;
        ASSERT_TRUE(WriteRawFixture(s_Turned, kW, kH, {{"ROTATION", "90"}}, &e)) << e;
    }
    static void TearDownTestSuite() {
        delete s_Folder;
        s_Folder = nullptr;
    }
    // Releases what went through Keep. An object taken straight from RawImage is released by the
    // code that made it and must not be kept as well, or it would be released twice.
    void TearDown() override {
        for (KROOBJ o : m_Objects) Kro0Release(o);
    }
    // Hands the object back so that it can be wrapped around a creating call inside an argument
    // list. The vector has no lock, so the worker threads below call RawImage and Kro0Release
    // themselves instead.
    KROOBJ Keep(KROOBJ o) {
        m_Objects.push_back(o);
        return o;
    }
    // w and h size the object's own layer, not the picture in the file. The corner and refusal
    // tests pass sizes that differ from the file's.
    KROOBJ Raw(const std::string& path, int bits = 24, int w = kW, int h = kH) {
        return Keep(RawImage(path, w, h, bits));
    }

    // The image's 24-bit pixels equal the SDK's 8-bit result, channel order turned.
    static void Expect24Equals(KROOBJ image, const SdkResult& sdk) {
        // A failed ASSERT leaves this helper only; the calling test carries on with its next line.
        ASSERT_TRUE(sdk.Ok);
        ASSERT_EQ(K7R_PIXEL_RGB24, sdk.Type);
        int w = 0, h = 0;
        std::vector<uint8_t> px = LayerPixels(image, 24, &w, &h);
        ASSERT_FALSE(px.empty());
        // The layer may be smaller than the SDK's picture, and then only the top-left part is
        // compared: a 20 x 10 layer against a 96 x 64 result checks 200 pixels. A larger layer
        // fails here, before Row(y) could be read past its end.
        ASSERT_LE(w, sdk.Width);
        ASSERT_LE(h, sdk.Height);
        // Differences are counted and checked once, so a wrong picture gives one message with a
        // number and not thousands of them.
        int diff = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Layer rows follow each other without padding, hence the index from the layer's
                // own w. The SDK side goes through Row(y), since its rows can be longer than the
                // layer's.
                const uint8_t* p = &px[((size_t)y * w + x) * 3];
                const uint8_t* s = sdk.Row(y) + x * 3;
                if (p[0] != s[2] || p[1] != s[1] || p[2] != s[0]) ++diff;
            }
        EXPECT_EQ(0, diff) << "pixels that differ from the SDK's develop";
    }
    // Averages the bytes of all three channels into one level from 0 to 255. An empty layer gives
    // 0 and avoids a division by zero.
    static double MeanLevel(KROOBJ image) {
        std::vector<uint8_t> px = LayerPixels(image, 24);
        double sum = 0;
        for (uint8_t v : px) sum += v;
        return px.empty() ? 0 : sum / px.size();
    }

    // Static because SetUpTestSuite fills them before the first test object exists; m_Objects
    // belongs to a single test.
    static ScratchFolder* s_Folder;
    static std::string s_Plain, s_Stored, s_Precise, s_Turned;
    std::vector<KROOBJ> m_Objects;
};
ScratchFolder* RawDevelopTest::s_Folder = nullptr;
std::string RawDevelopTest::s_Plain, RawDevelopTest::s_Stored, RawDevelopTest::s_Precise, RawDevelopTest::s_Turned;

// Passed where no scaling is wanted; the tests then expect the SDK's picture at full size, after
// any stored rotation.
const KroSize kNoSize = {0, 0};

// ---------------------------------------------------------------------------
// Modes

TEST_F(RawDevelopTest, AsShotDevelopsWithTheFilesStoredSettings) {
    // Modes other than 1 and 2 develop like as shot.
    for (int mode : {(int)ADJUST_AS_SHOT, 7, -1}) {
        // A fresh object for each mode, so a picture left by the previous round cannot make a
        // later one pass.
        KROOBJ image = Raw(s_Stored);
        AdjustSettings a = Block(mode);
        a.Exposure = -2.0;   // never used: the file's own values count
        ASSERT_EQ(1, DevelopRaw(image, &a, nullptr, nullptr, kNoSize)) << mode;
        Expect24Equals(image, SdkDevelop(s_Stored, [](K7RSESSION s) { K7RUseImageFileProps(s); }));
    }
    // The stored values make a difference.
    KROOBJ plain = Raw(s_Stored);
    AdjustSettings custom = Block(ADJUST_CUSTOM);
    ASSERT_EQ(1, DevelopRaw(plain, &custom, nullptr, nullptr, kNoSize));
    KROOBJ shot = Raw(s_Stored);
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    ASSERT_EQ(1, DevelopRaw(shot, &a, nullptr, nullptr, kNoSize));
    // Guards the comparison above: if the stored settings changed nothing in this scene, a develop
    // that ignored them would pass there too.
    EXPECT_NE(LayerPixels(plain, 24), LayerPixels(shot, 24));
}

TEST_F(RawDevelopTest, CustomSetsAllTenValuesWhateverTheMask) {
    // The mask is 0, yet seven adjustments and three gains must all arrive. Each of the seven
    // differs from the value stored in the file, so one that was skipped would show in the pixels.
    AdjustSettings a = Block(ADJUST_CUSTOM, 0);
    a.Exposure = 1.0;
    a.Contrast = 0.5;
    a.Blackness = 0.25;
    a.Highlight = -0.5;
    a.Saturation = 0.8;
    a.Sharpness = -1.0;
    a.FillLight = 0.4;
    // Three different gains, so that swapped channels cannot go unnoticed.
    a.ColorAdjustR = 1.0;
    a.ColorAdjustG = 0.9;
    a.ColorAdjustB = 0.8;
    KROOBJ image = Raw(s_Stored);
    ASSERT_EQ(1, DevelopRaw(image, &a, nullptr, nullptr, kNoSize));
    Expect24Equals(image, SdkDevelop(s_Stored, [&](K7RSESSION s) {
                       K7RSetExposureAdjust(s, 1.0);
                       K7RSetContrastAdjust(s, 0.5);
                       K7RSetBlacknessAdjust(s, 0.25);
                       K7RSetHighlightAdjust(s, -0.5);
                       K7RSetSaturationAdjust(s, 0.8);
                       K7RSetSharpnessAdjust(s, -1.0);
                       K7RSetFillLightAdjust(s, 0.4);
                       K7RSetColorGains(s, 1.0, 0.9, 0.8);
                   }));
}

TEST_F(RawDevelopTest, CustomExposureOneStopBrightens) {
    KROOBJ shot = Raw(s_Plain), bright = Raw(s_Plain);
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    ASSERT_EQ(1, DevelopRaw(shot, &a, nullptr, nullptr, kNoSize));
    AdjustSettings c = Block(ADJUST_CUSTOM);
    c.Exposure = 1.0;
    ASSERT_EQ(1, DevelopRaw(bright, &c, nullptr, nullptr, kNoSize));
    // The margin of 20 levels out of 255 keeps a tiny rounding difference from counting as
    // brighter.
    EXPECT_GT(MeanLevel(bright), MeanLevel(shot) + 20);
}

TEST_F(RawDevelopTest, AutoDevelopsWithTheSdksAutomaticValues) {
    // The file with stored adjustments is used so that automatic values have something to win
    // over.
    KROOBJ image = Raw(s_Stored);
    AdjustSettings a = Block(ADJUST_AUTO);
    ASSERT_EQ(1, DevelopRaw(image, &a, nullptr, nullptr, kNoSize));
    Expect24Equals(image, SdkDevelop(s_Stored, [](K7RSESSION s) { K7REnableAutoProcessing(s); }));
}

TEST_F(RawDevelopTest, ColorSpaceOnlyWithItsBit) {
    // The stored file says Adobe RGB; without the bit that stays.
    AdjustSettings keep = Block(ADJUST_CUSTOM, 0);
    keep.ColorSpace = COLOR_SPACE_SRGB;
    KROOBJ a = Raw(s_Stored);
    ASSERT_EQ(1, DevelopRaw(a, &keep, nullptr, nullptr, kNoSize));
    // What a custom block with untouched values must amount to: every adjustment 0 and every gain
    // 1. The lambda is used for both pictures, so they differ in the colour space alone.
    auto neutral = [](K7RSESSION s) {
        K7RSetExposureAdjust(s, 0); K7RSetContrastAdjust(s, 0); K7RSetBlacknessAdjust(s, 0);
        K7RSetHighlightAdjust(s, 0); K7RSetSaturationAdjust(s, 0); K7RSetSharpnessAdjust(s, 0);
        K7RSetFillLightAdjust(s, 0); K7RSetColorGains(s, 1, 1, 1);
    };
    // The SDK session gets no colour space call here, so the file's stored value 3 applies to the
    // expected picture, although the block asked for sRGB.
    Expect24Equals(a, SdkDevelop(s_Stored, neutral));

    // A copy of the first block: the mask is the only field that changes, so a changed picture can
    // only come from the bit.
    AdjustSettings set = keep;
    set.ChangeMask = ADJUST_CHANGE_COLOR_SPACE;
    KROOBJ b = Raw(s_Stored);
    ASSERT_EQ(1, DevelopRaw(b, &set, nullptr, nullptr, kNoSize));
    Expect24Equals(b, SdkDevelop(s_Stored, [&](K7RSESSION s) {
                       K7RSetOutputColorspace(s, COLOR_SPACE_SRGB);
                       neutral(s);
                   }));
    EXPECT_NE(LayerPixels(a, 24), LayerPixels(b, 24));
}

TEST_F(RawDevelopTest, WhiteBalanceBitOverridesWithoutWritingTheFile) {
    // The bit is combined with as shot, which takes its other settings from the file. The override
    // therefore has to work without custom mode.
    AdjustSettings a = Block(ADJUST_AS_SHOT, ADJUST_CHANGE_WHITE_BALANCE);
    a.WhiteBalance = WB_INCANDESCENT;
    KROOBJ image = Raw(s_Plain);
    ASSERT_EQ(1, DevelopRaw(image, &a, nullptr, nullptr, kNoSize));
    Expect24Equals(image, SdkDevelop(s_Plain, [](K7RSESSION s) {
                       K7RSetWhitebalanceOverride(s, "Incandescent");
                       K7RUseImageFileProps(s);
                   }));
    // After the develop the object reports the white balance that was used, while the file, read
    // just below, still has its old text.
    char text[64] = "";
    ASSERT_EQ(1, GetWhiteBalanceText(image, text, sizeof text, 0));
    EXPECT_STREQ("Incandescent", text);
    EXPECT_EQ("Sunlight", RawFileProperty(s_Plain, "WB_DESC")) << "a develop does not write the file";

    // "Original" stands for the file's own description.
    AdjustSettings o = Block(ADJUST_AS_SHOT, ADJUST_CHANGE_WHITE_BALANCE);
    o.WhiteBalance = WB_ORIGINAL;
    KROOBJ orig = Raw(s_Stored);
    ASSERT_EQ(1, DevelopRaw(orig, &o, nullptr, nullptr, kNoSize));
    // The stored file holds "Shade" as its current description and "Overcast" as its original one.
    // The object must get the latter, neither the word "Original" nor the current text.
    ASSERT_EQ(1, GetWhiteBalanceText(orig, text, sizeof text, 0));
    EXPECT_STREQ("Overcast", text);
    Expect24Equals(orig, SdkDevelop(s_Stored, [](K7RSESSION s) {
                       K7RSetWhitebalanceOverride(s, "Original");
                       K7RUseImageFileProps(s);
                   }));
}

// ---------------------------------------------------------------------------
// The result copy

TEST_F(RawDevelopTest, FortyEightBitsKeepTheSdksFullSamples) {
    KROOBJ image = Raw(s_Plain, 48);
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    ASSERT_EQ(1, DevelopRaw(image, &a, nullptr, nullptr, kNoSize));
    // The plain file does not ask for high precision, so the SDK session is told explicitly;
    // DevelopRaw has to do the equivalent by itself when the layer has 48 bits.
    SdkResult sdk = SdkDevelop(s_Plain, [](K7RSESSION s) { K7RSetHighPrecision(s, 1); });
    ASSERT_TRUE(sdk.Ok);
    ASSERT_EQ(K7R_PIXEL_RGB48, sdk.Type);
    int w = 0, h = 0;
    std::vector<uint8_t> px = LayerPixels(image, 48, &w, &h);
    ASSERT_EQ(kW, w);
    ASSERT_EQ(kH, h);
    int diff = 0, unequalBytes = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                uint16_t got, want;
                // memcpy reads the 16-bit samples from byte buffers without assuming alignment. A
                // pixel takes 6 bytes and the channel order is turned: c = 0 reads layer bytes 0
                // and 1 and compares them with SDK bytes 4 and 5.
                memcpy(&got, &px[((size_t)y * w + x) * 6 + c * 2], 2);
                memcpy(&want, sdk.Row(y) + x * 6 + (2 - c) * 2, 2);
                if (got != want) ++diff;
                // An 8-bit sample widened by repeating its byte has equal halves, such as 0xABAB.
                // Real 16-bit samples mostly do not.
                if ((got & 0xFF) != (got >> 8)) ++unequalBytes;
            }
    EXPECT_EQ(0, diff);
    // The limit is half of all samples: 96 * 64 * 3 / 2 = 9216 of 18432.
    EXPECT_GT(unequalBytes, w * h * 3 / 2) << "16-bit samples, not 8-bit ones widened";
    EXPECT_EQ("<missing>", RawFileProperty(s_Plain, "rpHighPrecision")) << "the file is not written";
}

TEST_F(RawDevelopTest, TwentyFourBitsFromSixteenBitOutputTakeTheHighBytes) {
    KROOBJ image = Raw(s_Precise, 24);
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    ASSERT_EQ(1, DevelopRaw(image, &a, nullptr, nullptr, kNoSize));
    // No setup function is passed: the 48-bit type checked next has to come from the file's own
    // flag.
    SdkResult sdk = SdkDevelop(s_Precise, nullptr);
    ASSERT_EQ(K7R_PIXEL_RGB48, sdk.Type) << "the file asks for high precision";
    std::vector<uint8_t> px = LayerPixels(image, 24);
    ASSERT_EQ((size_t)kW * kH * 3, px.size());
    // Each 16-bit sample is little-endian, so its high byte sits at offset + 1: for x = 1 and c =
    // 0 that is 6 + 4 + 1 = byte 11 of the SDK row. The low byte is dropped without rounding, so
    // 0x12FF becomes 0x12.
    int diff = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c)
                if (px[((size_t)y * kW + x) * 3 + c] != sdk.Row(y)[x * 6 + (2 - c) * 2 + 1]) ++diff;
    EXPECT_EQ(0, diff);
}

TEST_F(RawDevelopTest, RectanglesAndSizes) {
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    // A part of the picture scaled to 48 x 32.
    KroRect part = {10, 6, 40, 26};
    // The layer has the rectangle's own size, 40 - 10 = 30 by 26 - 6 = 20, while the result is
    // scaled to 48 x 32. The comparison therefore covers the top-left 30 x 20 of the scaled
    // picture.
    KROOBJ image = Raw(s_Plain, 24, 30, 20);
    ASSERT_EQ(1, DevelopRaw(image, &a, nullptr, &part, KroSize{48, 32}));
    K7RRect r = {10, 6, 40, 26};
    Expect24Equals(image, SdkDevelop(s_Plain, nullptr, &r, 48, 32));
    // An empty rectangle: the whole picture at that size.
    KroRect empty = {0, 0, 0, 0};
    KROOBJ small = Raw(s_Plain, 24, 48, 32);
    ASSERT_EQ(1, DevelopRaw(small, &a, nullptr, &empty, KroSize{48, 32}));
    Expect24Equals(small, SdkDevelop(s_Plain, nullptr, nullptr, 48, 32));
    // An image smaller than the result gets its top-left part.
    KROOBJ corner = Raw(s_Plain, 24, 20, 10);
    ASSERT_EQ(1, DevelopRaw(corner, &a, nullptr, nullptr, kNoSize));
    Expect24Equals(corner, SdkDevelop(s_Plain, nullptr));
    // The stored rotation turns the full-size result.
    KROOBJ turned = Raw(s_Turned, 24, kH, kW);
    ASSERT_EQ(1, DevelopRaw(turned, &a, nullptr, nullptr, kNoSize));
    Expect24Equals(turned, SdkDevelop(s_Turned, nullptr));
    // The size reported after the develop is that of the turned picture as well, 64 x 96, and not
    // the 96 x 64 the file was written with.
    int32_t w = 0, h = 0;
    ASSERT_EQ(1, GetRawDevelopSize(turned, &w, &h));
    EXPECT_EQ(kH, w);
    EXPECT_EQ(kW, h);
}

TEST_F(RawDevelopTest, RefusedRequests) {
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    struct Case {
        const char* what;
        std::string path;
        int bits, w, h;
        bool rect;
    } cases[] = {
        {"image wider than the result", s_Plain, 24, kW + 1, kH, false},
        {"image taller than the result", s_Plain, 24, kW, kH + 1, false},
        {"turned file at the unturned size", s_Turned, 24, kW, kH, false},
        {"image larger than the rectangle", s_Plain, 24, 31, 20, true},
        {"32 bits", s_Plain, 32, kW, kH, false},
        {"16 bits", s_Plain, 16, kW, kH, false},
        {"no such file", (*s_Folder)("missing.k7r"), 24, kW, kH, false},
    };
    // The rectangle is 30 x 20, so the 31 x 20 layer is one column too wide even though the
    // requested size is 48 x 32. The what text names the failing row.
    for (const Case& c : cases) {
        KROOBJ image = Raw(c.path, c.bits, c.w, c.h);
        KroRect part = {10, 6, 40, 26};
        EXPECT_EQ(0, DevelopRaw(image, &a, nullptr, c.rect ? &part : nullptr, KroSize{48, 32})) << c.what;
    }
    // No block, no raw object, a JPEG file, an object without a path.
    EXPECT_EQ(0, DevelopRaw(Raw(s_Plain), nullptr, nullptr, nullptr, kNoSize));
    // A base image object has no raw part at all, whereas the last object below is of the image
    // class but was never given a path.
    KROOBJ plainImage = Keep(Kro0CreateObj(KRO_CLASS_BASE_IMAGE));
    EXPECT_EQ(0, DevelopRaw(plainImage, &a, nullptr, nullptr, kNoSize));
    // The JPEG is really written, so this refusal is about the kind of file and not about a
    // missing one.
    std::string jpeg = (*s_Folder)("photo.jpg");
    ASSERT_TRUE(WritePatternJpeg(jpeg, 40, 30));
    EXPECT_EQ(0, DevelopRaw(Keep(RawImage(jpeg, 40, 30, 24)), &a, nullptr, nullptr, kNoSize));
    EXPECT_EQ(0, DevelopRaw(Keep(Kro0CreateObj(KRO_CLASS_IMAGE)), &a, nullptr, nullptr, kNoSize));
}

// ---------------------------------------------------------------------------
// Progress and cancel

TEST_F(RawDevelopTest, ProgressRunsOverTheRecordsRange) {
    // The last range begins above 0, so a develop that scaled its positions without shifting them
    // would fail. 0 to 80 checks that the end is the record's own and not a fixed 100.
    struct { int32_t from, to; } ranges[] = {{0, 100}, {0, 80}, {20, 60}};
    for (auto r : ranges) {
        ProgressLog log;
        DevelopProgress p = log.Record(r.from, r.to);
        AdjustSettings a = Block(ADJUST_AS_SHOT);
        ASSERT_EQ(1, DevelopRaw(Raw(s_Plain), &a, &p, nullptr, kNoSize));
        std::vector<int32_t> seen = log.Seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(r.from, seen.front());
        EXPECT_EQ(r.to, seen.back());
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << "positions never go back";
        // More questions than reports are allowed, because the cancel function is also asked while
        // a develop waits for the lock.
        EXPECT_GE(log.CancelAsked.load(), (int)seen.size()) << "cancel is asked after each report";
    }
}

TEST_F(RawDevelopTest, CancelAtTheFirstReportFails) {
    ProgressLog log;
    // The log answers the first question after a report with cancel, so the develop stops at its
    // earliest possible point.
    log.CancelAfter = 1;
    DevelopProgress p = log.Record();
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    KROOBJ image = Raw(s_Plain);
    EXPECT_EQ(0, DevelopRaw(image, &a, &p, nullptr, kNoSize));
    // Exactly one report: nothing more may be reported once cancel was answered.
    EXPECT_EQ(1u, log.Seen().size());
    // The lock was given back: the next develop runs.
    ProgressLog again;
    // A new log is needed, since the old one would cancel this develop too.
    DevelopProgress q = again.Record();
    EXPECT_EQ(1, DevelopRaw(Raw(s_Plain), &a, &q, nullptr, kNoSize));
}

// ---------------------------------------------------------------------------
// The block of a raw file

TEST_F(RawDevelopTest, GetRawAdjustmentsByMode) {
    KROOBJ image = Raw(s_Stored);
    AdjustSettings shot = Block(ADJUST_AS_SHOT);
    // The develop comes first because GetRawAdjustments needs the session it leaves on the object;
    // an object that was never developed gets 0 at the end of this test.
    ASSERT_EQ(1, DevelopRaw(image, &shot, nullptr, nullptr, kNoSize));
    // As shot: the stored-adjustment properties of the object.
    ASSERT_EQ(1, SetStoredExposure(image, 0.7));
    ASSERT_EQ(1, SetStoredContrast(image, 0.4));
    ASSERT_EQ(1, SetStoredBlackness(image, -0.3));
    ASSERT_EQ(1, SetStoredHighlight(image, 0.2));
    ASSERT_EQ(1, SetStoredSaturation(image, 0.5));
    ASSERT_EQ(1, SetStoredSharpness(image, 1.0));
    ASSERT_EQ(1, SetStoredFillLight(image, 0.6));
    ASSERT_EQ(1, SetStoredColorGains(image, 1.0, 0.5, 0.25));
    // The object says "Flash" while the file says "Shade", so WB_FLASH further down proves that
    // the object's property was read.
    ASSERT_TRUE(SetTextProperty(image, PROP_WB_DESCRIPTION, "Flash", true));
    // Unusual values in the mask, the colour space and the precision flag serve as markers: an as
    // shot query fills the ten values and the white balance and must hand these three back as they
    // were.
    AdjustSettings b = Block(ADJUST_AS_SHOT, 0x12345);
    b.ColorSpace = 7;
    b.HighPrecision = 1;
    ASSERT_EQ(1, GetRawAdjustments(image, &b));
    EXPECT_NEAR(0.7, b.Exposure, 1e-9);
    EXPECT_NEAR(0.4, b.Contrast, 1e-9);
    EXPECT_NEAR(-0.3, b.Blackness, 1e-9);
    EXPECT_NEAR(0.2, b.Highlight, 1e-9);
    EXPECT_NEAR(0.5, b.Saturation, 1e-9);
    EXPECT_NEAR(1.0, b.Sharpness, 1e-9);
    EXPECT_NEAR(0.6, b.FillLight, 1e-9);
    double r, g, bl;
    // The gains are compared with what the object's own getter returns, so the test does not
    // depend on how the object stores them.
    ASSERT_EQ(1, GetStoredColorGains(image, &r, &g, &bl));
    EXPECT_EQ(r, b.ColorAdjustR);
    EXPECT_EQ(g, b.ColorAdjustG);
    EXPECT_EQ(bl, b.ColorAdjustB);
    EXPECT_EQ(WB_FLASH, b.WhiteBalance);
    EXPECT_EQ(0x12345u, b.ChangeMask);
    EXPECT_EQ(7, b.ColorSpace);
    EXPECT_EQ(1, b.HighPrecision);

    // Auto: the SDK's automatic values of the session.
    AdjustSettings au = Block(ADJUST_AUTO);
    ASSERT_EQ(1, GetRawAdjustments(image, &au));
    // A second session on the same file, independent of the object's, supplies the expected
    // numbers. Both sides come from the same SDK calculation, so the doubles are compared exactly.
    K7RSESSION s = K7RCreateSession(s_Stored.c_str());
    ASSERT_TRUE(K7RGetImageProperties(s));
    double v;
    ASSERT_TRUE(K7RGetAutoExposureAdjust(s, &v));
    EXPECT_EQ(v, au.Exposure);
    ASSERT_TRUE(K7RGetAutoContrastAdjust(s, &v));
    EXPECT_EQ(v, au.Contrast);
    ASSERT_TRUE(K7RGetAutoBlacknessAdjust(s, &v));
    EXPECT_EQ(v, au.Blackness);
    ASSERT_TRUE(K7RGetAutoHighlightAdjust(s, &v));
    EXPECT_EQ(v, au.Highlight);
    ASSERT_TRUE(K7RGetAutoSaturationAdjust(s, &v));
    EXPECT_EQ(v, au.Saturation);
    ASSERT_TRUE(K7RGetAutoFillLightAdjust(s, &v));
    EXPECT_EQ(v, au.FillLight);
    ASSERT_TRUE(K7RGetAutoSharpnessAdjust(s, &v));
    EXPECT_EQ(v, au.Sharpness);
    ASSERT_TRUE(K7RGetAutoColorGains(s, &r, &g, &bl));
    EXPECT_EQ(r, au.ColorAdjustR);
    EXPECT_EQ(g, au.ColorAdjustG);
    EXPECT_EQ(bl, au.ColorAdjustB);
    K7RDestroySession(s);
    // If the automatic values equalled the block's starting values, a call that wrote nothing
    // would have passed all the checks above.
    EXPECT_FALSE(AdjustSettingsEqual(au, Block(ADJUST_AUTO))) << "the scene gives automatic values of its own";

    // Custom: untouched.
    AdjustSettings c = Block(ADJUST_CUSTOM);
    c.Exposure = 1.25;
    // The copy is taken after Exposure is set, so the comparison also covers a value that differs
    // from the defaults.
    AdjustSettings before = c;
    ASSERT_EQ(1, GetRawAdjustments(image, &c));
    EXPECT_EQ(0, memcmp(&before, &c, sizeof c));

    // Without a session: 0.
    KROOBJ none = Raw(s_Stored);
    AdjustSettings n = Block(ADJUST_AUTO);
    EXPECT_EQ(0, GetRawAdjustments(none, &n));
    EXPECT_EQ(0, GetRawAdjustments(image, nullptr));
}

TEST_F(RawDevelopTest, SaveRawAdjustmentsWritesTheFileAndTheObject) {
    // A file of its own, because the test rewrites its properties and the shared files must stay
    // as they are for the other tests.
    std::string path = (*s_Folder)("written.k7r");
    ASSERT_TRUE(WriteRawFixture(path, kW, kH, {{"WB_DESC", "Sunlight"}, {"WB_DESC_ORIG", "Overcast"}}));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    KROOBJ image = Raw(path);
    AdjustSettings a = Block(ADJUST_AUTO, ADJUST_CHANGE_WHITE_BALANCE);   // any mode writes its values
    a.Exposure = 1.5;
    a.Contrast = -0.5;
    a.Blackness = 0.3;
    a.Highlight = 0.2;
    a.Saturation = -1;
    a.Sharpness = 0.8;
    a.FillLight = 0.7;
    // The gains end up in the file as colour densities: with red and blue at 1 and green halved to
    // 0.5, the text expected below is "0C30M0Y".
    a.ColorAdjustR = 1.0;
    a.ColorAdjustG = 0.5;
    a.ColorAdjustB = 1.0;
    a.ColorSpace = 3;
    a.HighPrecision = 1;
    a.WhiteBalance = WB_SHADE;
    ASSERT_EQ(1, SaveRawAdjustments(image, &a));
    EXPECT_TRUE(ReadOnly(path)) << "a read-only file is written and stays read-only";
    // The names are the file's own properties. WB_DESC_ORIG is listed to show that writing a new
    // white balance leaves the original description alone.
    struct { const char* name; const char* value; } want[] = {
        {"rpExposureCompensation", "1.5"}, {"rpContrast", "-0.5"}, {"rpShadow", "0.3"}, {"rpHighlight", "0.2"},
        {"rpSaturation", "-1"}, {"rpSharpness", "0.8"}, {"rpFillFlash", "0.7"}, {"rpColorAdjust", "0C30M0Y"},
        {"rpColorSpace", "3"}, {"rpHighPrecision", "1"}, {"WB_DESC", "Shade"}, {"WB_DESC_ORIG", "Overcast"}};
    for (auto& w : want) EXPECT_EQ(w.value, RawFileProperty(path, w.name)) << w.name;
    // The call also changes the caller's block: it came in with only the white balance bit and
    // goes back with the bits of all values added.
    EXPECT_EQ(ADJUST_CHANGE_ALL_VALUES | ADJUST_CHANGE_WHITE_BALANCE, a.ChangeMask);
    // The object is brought up to date by the write itself; no develop has run on it at this
    // point.
    double v = 0;
    ASSERT_EQ(1, GetStoredExposure(image, &v));
    EXPECT_NEAR(1.5, v, 1e-9);
    ASSERT_EQ(1, GetStoredFillLight(image, &v));
    EXPECT_NEAR(0.7, v, 1e-9);
    char text[64];
    ASSERT_EQ(1, GetWhiteBalanceText(image, text, sizeof text, 0));
    EXPECT_STREQ("Shade", text);

    // The file's own description for "Original"; without the bit the description stays.
    AdjustSettings o = Block(ADJUST_AS_SHOT, ADJUST_CHANGE_WHITE_BALANCE);
    // "Original" is resolved before writing: the file gets the text "Overcast" from WB_DESC_ORIG,
    // not the word.
    o.WhiteBalance = WB_ORIGINAL;
    ASSERT_EQ(1, SaveRawAdjustments(image, &o));
    EXPECT_EQ("Overcast", RawFileProperty(path, "WB_DESC"));
    AdjustSettings k = Block(ADJUST_AS_SHOT, 0);
    k.WhiteBalance = WB_FLASH;
    ASSERT_EQ(1, SaveRawAdjustments(image, &k));
    EXPECT_EQ("Overcast", RawFileProperty(path, "WB_DESC"));
    // The mask holds back only the white balance. The exposure of the untouched block is still
    // written and replaces the earlier 1.5 with 0.
    EXPECT_EQ("0", RawFileProperty(path, "rpExposureCompensation"));
    EXPECT_TRUE(ReadOnly(path));

    // A develop as shot now uses what was written.
    AdjustSettings w = Block(ADJUST_CUSTOM);
    w.Exposure = 1.0;
    ASSERT_EQ(1, SaveRawAdjustments(image, &w));
    // Both pictures use new objects, so the as shot develop can know the exposure only from the
    // file.
    KROOBJ shot = Raw(path);
    AdjustSettings as = Block(ADJUST_AS_SHOT);
    ASSERT_EQ(1, DevelopRaw(shot, &as, nullptr, nullptr, kNoSize));
    KROOBJ custom = Raw(path);
    ASSERT_EQ(1, DevelopRaw(custom, &w, nullptr, nullptr, kNoSize));
    EXPECT_EQ(LayerPixels(custom, 24), LayerPixels(shot, 24));

    // Files that cannot take it.
    AdjustSettings x = Block(ADJUST_CUSTOM);
    EXPECT_EQ(0, SaveRawAdjustments(Raw((*s_Folder)("missing.k7r")), &x));
    EXPECT_EQ(0, SaveRawAdjustments(image, nullptr));
    // Windows refuses to delete a read-only file, so the attribute is cleared before the scratch
    // folder goes.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---------------------------------------------------------------------------
// The per-file lock

// A develop on its own thread whose first progress report holds the lock
// until released.
class HeldDevelop {
public:
    // Starts the thread last, when both events exist and the callback is set; from then on the
    // thread uses these members. The object must stay alive until the thread has ended, which the
    // destructor sees to.
    HeldDevelop(const std::string& path) : m_Image(RawImage(path, kW, kH, 24)) {
        // Both events are manual-reset: once set they stay set, so Release may come before the
        // thread waits, and may come twice.
        m_Started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_Release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_Log.OnProgress = [this](int32_t v) {
            // exchange lets just the first report through; later reports pass without stopping.
            // The 20 second limit ends the develop even when a failed test never releases it.
            if (!m_Held.exchange(true)) {
                SetEvent(m_Started);
                WaitForSingleObject(m_Release, 20000);
            }
            // The final report draws the next number from the shared counter, marking when this
            // develop was done. 0 in m_LastSeq means that it never got there.
            if (v == 100) m_LastSeq = ++s_Seq;
        };
        m_Thread = std::thread([this]() {
            DevelopProgress p = m_Log.Record();
            AdjustSettings a = Block(ADJUST_AS_SHOT);
            m_Result = DevelopRaw(m_Image, &a, &p, nullptr, KroSize{0, 0});
        });
    }
    // Release comes before the join, otherwise the join could last until the 20 second limit. The
    // handles and the image go only after the thread has ended, because it uses them. After Join
    // there is no thread left to join.
    ~HeldDevelop() {
        Release();
        if (m_Thread.joinable()) m_Thread.join();
        CloseHandle(m_Started);
        CloseHandle(m_Release);
        Kro0Release(m_Image);
    }
    bool WaitStarted() { return WaitForSingleObject(m_Started, 20000) == WAIT_OBJECT_0; }
    void Release() { SetEvent(m_Release); }
    // May be called once: joining a std::thread a second time throws.
    int Join() {
        Release();
        m_Thread.join();
        return m_Result;
    }
    int LastSeq() const { return m_LastSeq; }
    // Shared by all instances and never reset, so tests compare numbers with each other and not
    // with fixed values.
    static std::atomic<int> s_Seq;

private:
    KROOBJ m_Image;
    HANDLE m_Started, m_Release;
    ProgressLog m_Log;
    std::atomic<bool> m_Held{false};
    std::atomic<int> m_LastSeq{0};
    // -1 stands for a develop that has not returned yet; DevelopRaw's own results here are 0 and
    // 1.
    std::atomic<int> m_Result{-1};
    std::thread m_Thread;
};
std::atomic<int> HeldDevelop::s_Seq{0};

// EXPECT is used because ASSERT would need a function that returns void.
std::string LockName(const std::string& path) {
    char name[MAX_PATH];
    EXPECT_TRUE(MakeFileLockName(path.c_str(), name, sizeof name));
    return name;
}

// True while someone holds the named lock (the event exists and is not set).
bool LockHeld(const std::string& path) {
    // Opens the event and does not create it: when nobody has made one, the lock counts as free,
    // and the check leaves no new event behind.
    HANDLE e = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, LockName(path).c_str());
    if (!e) return false;
    // A wait of 0 ms only looks: a timeout means the event is not set, so somebody holds the lock.
    bool held = WaitForSingleObject(e, 0) == WAIT_TIMEOUT;
    if (!held) SetEvent(e);   // it was free: hand it back
    CloseHandle(e);
    return held;
}

TEST(FileLockName, BackslashesBecomeSlashes) {
    struct { const char* path; const char* name; bool ok; } table[] = {
        {"C:\\Photos\\IMG_0001.K7R", "C:/Photos/IMG_0001.K7R", true},
        {"\\\\server\\share\\a.k7r", "//server/share/a.k7r", true},
        {"Z:/already/slashed.k7r", "Z:/already/slashed.k7r", true},
        {"", "", false},
    };
    for (auto& c : table) {
        // The buffer starts as "x", so the row with the empty path also proves that a refusal
        // leaves an empty string and not the old content.
        char name[MAX_PATH] = "x";
        EXPECT_EQ(c.ok, MakeFileLockName(c.path, name, sizeof name)) << c.path;
        EXPECT_STREQ(c.name, name);
    }
    // The path has 10 characters and needs 11 bytes with its end, more than the 8 given.
    char small[8];
    EXPECT_FALSE(MakeFileLockName("C:\\toolong", small, sizeof small));
    // 265 characters would fit into this buffer of 520 bytes, so the refusal comes from the length
    // of the path itself.
    std::string huge(MAX_PATH + 5, 'a');
    char name[MAX_PATH * 2];
    EXPECT_FALSE(MakeFileLockName(huge.c_str(), name, sizeof name));
    EXPECT_FALSE(MakeFileLockName(nullptr, name, sizeof name));
}

TEST_F(RawDevelopTest, TwoThreadsDevelopOneFileInTurn) {
    HeldDevelop first(s_Plain);
    ASSERT_TRUE(first.WaitStarted());
    EXPECT_TRUE(LockHeld(s_Plain)) << "the named event is taken while the first develop runs";

    // Notes the shared counter at the second develop's first report; -1 means no report yet, and
    // later reports leave the number alone.
    std::atomic<int> firstSeqAtStart{-1};
    ProgressLog second;
    second.OnProgress = [&](int32_t) {
        if (firstSeqAtStart < 0) firstSeqAtStart = HeldDevelop::s_Seq.load();
    };
    std::atomic<int> result{-1};
    std::thread t([&]() {
        KROOBJ image = RawImage(s_Plain, kW, kH, 24);
        DevelopProgress p = second.Record();
        AdjustSettings a = Block(ADJUST_CUSTOM);
        result = DevelopRaw(image, &a, &p, nullptr, KroSize{0, 0});
        Kro0Release(image);
    });
    // Long enough for the second thread to reach the lock. At least 10 questions in 300 ms means
    // that it asks about every 30 ms or faster.
    Sleep(300);
    EXPECT_TRUE(second.Seen().empty()) << "the second develop waits for the lock";
    EXPECT_GE(second.CancelAsked.load(), 10) << "and keeps asking its cancel function while it waits";
    EXPECT_EQ(1, first.Join());
    t.join();
    EXPECT_EQ(1, result.load());
    // Without this check a first develop that never reached 100 would leave 0, and the comparison
    // below would pass for nothing. With the counter at 0 before, the first takes 1 and the second
    // must see at least 1.
    ASSERT_GT(first.LastSeq(), 0);
    EXPECT_GE(firstSeqAtStart.load(), first.LastSeq()) << "the second started after the first had finished";
    EXPECT_FALSE(LockHeld(s_Plain));
}

TEST_F(RawDevelopTest, AWaitingDevelopCanBeCancelled) {
    HeldDevelop holder(s_Plain);
    ASSERT_TRUE(holder.WaitStarted());

    // Through the cancel function of its progress record.
    ProgressLog log;
    std::atomic<int> result{-1};
    std::thread t([&]() {
        KROOBJ image = RawImage(s_Plain, kW, kH, 24);
        DevelopProgress p = log.Record();
        AdjustSettings a = Block(ADJUST_AS_SHOT);
        result = DevelopRaw(image, &a, &p, nullptr, KroSize{0, 0});
        Kro0Release(image);
    });
    // Lets the thread get to the lock, so that the cancel meets a develop that is waiting.
    Sleep(100);
    EXPECT_EQ(-1, result.load());
    auto t0 = std::chrono::steady_clock::now();
    log.CancelNow = true;
    t.join();
    EXPECT_EQ(0, result.load());
    // Two seconds is well below the holder's 20 second limit, so the return came from the cancel
    // and not from a lock that became free.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(log.Seen().empty());

    // Through the object's cancel event, from another thread; no progress record at all.
    KROOBJ waiting = RawImage(s_Plain, kW, kH, 24);
    std::atomic<int> r2{-1};
    std::thread t2([&]() {
        AdjustSettings a = Block(ADJUST_AS_SHOT);
        r2 = DevelopRaw(waiting, &a, nullptr, nullptr, KroSize{0, 0});
    });
    // The cancel is repeated because the thread may not be waiting yet when the first one comes.
    // 500 rounds of 10 ms give up after about 5 seconds, while the holder still has the lock.
    for (int i = 0; i < 500 && r2.load() == -1; ++i) {
        Sleep(10);
        CancelWaitingDevelop(waiting);
    }
    t2.join();
    EXPECT_EQ(0, r2.load());
    Kro0Release(waiting);

    EXPECT_TRUE(LockHeld(s_Plain)) << "the cancelled waits did not take the lock";
    EXPECT_EQ(1, holder.Join());
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    EXPECT_EQ(1, DevelopRaw(Raw(s_Plain), &a, nullptr, nullptr, kNoSize)) << "the lock is free again";
}

TEST_F(RawDevelopTest, SavingAdjustmentsWaitsForADevelop) {
    std::string path = (*s_Folder)("busy.k7r");
    ASSERT_TRUE(WriteRawFixture(path, kW, kH));
    // The holder has the lock before the writer starts, so the order of the two is fixed.
    HeldDevelop holder(path);
    ASSERT_TRUE(holder.WaitStarted());
    std::atomic<int> result{-1};
    KROOBJ image = RawImage(path, kW, kH, 24);
    std::thread t([&]() {
        AdjustSettings a = Block(ADJUST_CUSTOM);
        a.Exposure = 0.5;
        result = SaveRawAdjustments(image, &a);
    });
    Sleep(200);
    EXPECT_EQ(-1, result.load()) << "the write waits while the file is developed";
    // The file is looked at too, so that a write done early with a late return would not pass.
    EXPECT_EQ("<missing>", RawFileProperty(path, "rpExposureCompensation"));
    EXPECT_EQ(1, holder.Join());
    t.join();
    EXPECT_EQ(1, result.load());
    EXPECT_EQ("0.5", RawFileProperty(path, "rpExposureCompensation"));
    Kro0Release(image);
}

TEST_F(RawDevelopTest, ADevelopInsideADevelopOfTheSameFileFailsAtOnce) {
    // A progress report that handles a message which develops the same file
    // on the same thread: that thread would wait for itself.
    std::atomic<int> inner{-1}, innerWrite{-1};
    // Plain variables are enough: the progress callback runs on this thread, inside the outer
    // DevelopRaw call.
    DWORD innerMs = 0;
    bool innerHeld = false;
    ProgressLog giveUp;   // without the guard the inner wait would only end here, after 3 s
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Limits the damage if the inner develop does wait: after 3 seconds it is cancelled and the
    // test fails instead of hanging. Setting stop ends the timer early.
    std::thread timer([&]() {
        if (WaitForSingleObject(stop, 3000) == WAIT_TIMEOUT) giveUp.CancelNow = true;
    });
    ProgressLog outer;
    outer.OnProgress = [&](int32_t) {
        // Runs the inner part at the first report only; inner is no longer -1 afterwards. The
        // inner develop reports to giveUp, so this callback is not entered again through it.
        if (inner.load() != -1) return;
        innerHeld = HoldsFileLock(s_Plain.c_str());
        DWORD t0 = GetTickCount();
        DevelopProgress p = giveUp.Record();
        AdjustSettings a = Block(ADJUST_AS_SHOT);
        KROOBJ image = RawImage(s_Plain, kW, kH, 24);
        inner = DevelopRaw(image, &a, &p, nullptr, KroSize{0, 0});
        innerMs = GetTickCount() - t0;
        Kro0Release(image);
        // The same for a write of the file's settings.
        KROOBJ write = RawImage(s_Plain, kW, kH, 24);
        AdjustSettings b = Block(ADJUST_AS_SHOT);
        innerWrite = SaveRawAdjustments(write, &b);
        Kro0Release(write);
    };
    DevelopProgress p = outer.Record();
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    EXPECT_EQ(1, DevelopRaw(Raw(s_Plain), &a, &p, nullptr, kNoSize)) << "the outer develop goes on";
    // The timer thread uses stop and giveUp, so it is joined before the handle is closed.
    SetEvent(stop);
    timer.join();
    CloseHandle(stop);
    EXPECT_TRUE(innerHeld);
    EXPECT_EQ(0, inner.load());
    EXPECT_EQ(0, innerWrite.load());
    // One second lies clearly below the timer's three, so a failure caused by the timer's cancel
    // would not pass.
    EXPECT_LT(innerMs, 1000u) << "the inner develop failed at once instead of waiting";
    EXPECT_FALSE(HoldsFileLock(s_Plain.c_str()));
    EXPECT_FALSE(LockHeld(s_Plain));
}

// A window of the test's own thread that a worker sends messages to.
LRESULT CALLBACK CountingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The window's user data holds the address of the test's counter. The answer 42 differs from
    // the 0 that DefWindowProc gives for an unknown message, so the sender can tell that this code
    // handled it.
    if (msg == WM_APP + 7) {
        InterlockedIncrement((LONG*)GetWindowLongPtrA(w, GWLP_USERDATA));
        return 42;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

TEST_F(RawDevelopTest, TheGuiThreadNeverDeadlocksAgainstAWorker) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DevelopLockTestWindow";
    RegisterClassA(&wc);
    // A message-only window belongs to the thread that creates it. A message sent from another
    // thread is handled only when this thread looks at its messages, which is what makes a
    // deadlock possible here.
    HWND wnd = CreateWindowA("DevelopLockTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(wnd != nullptr);
    volatile LONG received = 0;
    SetWindowLongPtrA(wnd, GWLP_USERDATA, (LONG_PTR)&received);

    // The worker holds the lock and, from its progress report, sends to the window.
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> sendOk{-1};
    std::atomic<int> workerResult{-1};
    ProgressLog log;
    log.OnProgress = [&](int32_t) {
        // Only the first report sends, which is why the counter must be exactly 1 at the end.
        if (sendOk.load() != -1) return;
        SetEvent(started);
        DWORD_PTR answer = 0;
        // The worker blocks here, holding the lock, until the window's thread answers. The limit
        // of 8 seconds turns a deadlock into sendOk 0 instead of a hang.
        LRESULT r = SendMessageTimeoutA(wnd, WM_APP + 7, 0, 0, SMTO_NORMAL, 8000, &answer);
        sendOk = r != 0 && answer == 42 ? 1 : 0;
    };
    std::thread worker([&]() {
        KROOBJ image = RawImage(s_Plain, kW, kH, 24);
        DevelopProgress p = log.Record();
        AdjustSettings a = Block(ADJUST_AS_SHOT);
        workerResult = DevelopRaw(image, &a, &p, nullptr, KroSize{0, 0});
        Kro0Release(image);
    });
    // Makes sure that the worker has the lock first. The message it sends may already be pending;
    // it gets its answer while the call below waits for the lock.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started, 20000));
    // This thread owns the window and now waits for the same file's lock.
    AdjustSettings a = Block(ADJUST_AS_SHOT);
    EXPECT_EQ(1, DevelopRaw(Raw(s_Plain), &a, nullptr, nullptr, kNoSize));
    worker.join();
    EXPECT_EQ(1, sendOk.load()) << "the waiting GUI thread handled the worker's message";
    EXPECT_EQ(1, workerResult.load());
    EXPECT_EQ(1, received);
    // The window goes before received does, since its procedure writes through the stored address.
    DestroyWindow(wnd);
    CloseHandle(started);
}

// The helper program develops a file in another process and holds the lock
// from its first progress report until told to go on.
TEST_F(RawDevelopTest, TwoProcessesDevelopOneFileInTurn) {
    std::string helper = ProgramFolder() + "develop_lock_helper.exe";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(helper.c_str())) << helper;
    char names[3][64];
    const char* roles[3] = {"started", "release", "finished"};
    HANDLE events[3];
    for (int i = 0; i < 3; ++i) {
        // The process id keeps the event names of two test runs at the same time apart.
        snprintf(names[i], sizeof names[i], "lumora-develop-test-%lu-%s", GetCurrentProcessId(), roles[i]);
        // Created before the helper starts, so the names already exist when it looks for them.
        // Manual-reset lets "finished" be tested later without using it up.
        events[i] = CreateEventA(nullptr, TRUE, FALSE, names[i]);
        ASSERT_TRUE(events[i] != nullptr);
    }
    // The two paths are quoted because they may contain spaces; the event names contain none.
    std::string cmd = "\"" + helper + "\" \"" + s_Plain + "\" " + names[0] + " " + names[1] + " " + names[2];
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcess takes a writable command line, so the text is copied into a buffer of its own
    // with a closing zero.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    ASSERT_TRUE(CreateProcessA(helper.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(events[0], 20000)) << "the helper started its develop";
    EXPECT_TRUE(LockHeld(s_Plain)) << "this process sees the other's named event taken";

    std::atomic<int> finishedAtStart{-1};
    ProgressLog log;
    log.OnProgress = [&](int32_t) {
        // Looks at "finished" without waiting, at the first report only: 1 if the helper was done
        // by then, 0 if both were developing at once.
        if (finishedAtStart < 0) finishedAtStart = WaitForSingleObject(events[2], 0) == WAIT_OBJECT_0 ? 1 : 0;
    };
    std::atomic<int> result{-1};
    std::thread t([&]() {
        KROOBJ image = RawImage(s_Plain, kW, kH, 24);
        DevelopProgress p = log.Record();
        AdjustSettings a = Block(ADJUST_AS_SHOT);
        result = DevelopRaw(image, &a, &p, nullptr, KroSize{0, 0});
        Kro0Release(image);
    });
    Sleep(300);
    EXPECT_TRUE(log.Seen().empty()) << "this develop waits for the other process";
    SetEvent(events[1]);
    t.join();
    EXPECT_EQ(1, result.load());
    EXPECT_EQ(1, finishedAtStart.load()) << "it started only after the other process had finished";
    // The exit code is meaningful only after the process has ended. Starting from 99 keeps a
    // failed query from looking like the success code 0.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 20000));
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(0u, code) << "the helper's develop succeeded";
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    for (HANDLE e : events) CloseHandle(e);
}

}  // namespace
