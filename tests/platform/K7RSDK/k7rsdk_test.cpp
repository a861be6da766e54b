// The raw SDK: sessions, properties, developing (colour, white balance,
// highlights, frames and sizes, progress and cancel), automatic values, grey
// balance, ICC profiles, the embedded JPEG and bad input.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "K7RSDK.h"
#include "k7r_color.h"
#include "k7r_format.h"
#include "k7r_testutil.h"

extern "C" {
#include <jpeglib.h>
}

using k7rtest::FindPatch;

namespace {

// These sizes fix both the synthetic files and the patch layout, and several tests rest on their
// arithmetic: halves and quarters come out whole (600 / 4 = 150), and W differs from H, so a
// turned picture cannot pass for an unturned one.
const int W = 600, H = 400;

// An own copy of a develop result, so an earlier picture can still be compared after the session
// has developed again. px holds h rows of stride bytes, padding included, and type tells whether a
// pixel takes 3 or 6 bytes.
struct Image {
    int w = 0, h = 0, stride = 0, type = 0;
    std::vector<uint8_t> px;
    // Channel c of pixel (x, y) scaled to 0..255.
    double At(int x, int y, int c) const {
        // Rows are stepped by stride, not by w times the pixel size, because they may end in
        // padding.
        const uint8_t* p = px.data() + (size_t)y * stride;
        if (type == K7R_PIXEL_RGB48) {
            // memcpy reads the 16-bit sample without asking for an aligned address.
            uint16_t v;
            memcpy(&v, p + x * 6 + 2 * c, 2);
            // 65535 / 257 is exactly 255, so both pixel types share one scale and can be compared
            // directly.
            return v / 257.0;
        }
        return p[x * 3 + c];
    }
    // Mean of each channel over the central half of a rectangle.
    void Mean(int x0, int y0, int x1, int y1, double m[3]) const {
        // ADD_FAILURE does not stop the calling test, so this impossible mean stays in m when the
        // rectangle is bad, and range checks made on it later fail as well.
        m[0] = m[1] = m[2] = -1000;
        // The rectangle is half open: x1 may equal w and y1 may equal h.
        if (x0 < 0 || y0 < 0 || x1 > w || y1 > h || px.empty()) {
            ADD_FAILURE() << "no pixels for " << x0 << "," << y0 << " - " << x1 << "," << y1;
            return;
        }
        // A quarter is cut from each side, which keeps clear of patch edges where demosaicing and
        // scaling mix in the neighbours. For x from 100 to 140, dx is 10 and columns 110 to 129
        // are read. Below 4 pixels the division gives 0 and nothing is cut.
        int dx = (x1 - x0) / 4, dy = (y1 - y0) / 4;
        m[0] = m[1] = m[2] = 0;
        int n = 0;
        for (int y = y0 + dy; y < y1 - dy; ++y)
            for (int x = x0 + dx; x < x1 - dx; ++x, ++n)
                for (int c = 0; c < 3; ++c) m[c] += At(x, y, c);
        // An empty rectangle leaves n at 0; max turns that into a mean of 0 instead of a division
        // by zero.
        for (int c = 0; c < 3; ++c) m[c] /= std::max(1, n);
    }
};

// Copies the session's result, `w` x `h` pixels as the caller knows them.
bool TakeResult(K7RSESSION s, int w, int h, Image& img) {
    void* rows = nullptr;
    int32_t stride = 0;
    // rows points into memory of the session, so the pixels are copied below before the caller
    // does anything else with it.
    if (!K7RGetDataBufferInfo(s, &rows, &stride)) return false;
    img.type = K7RGetImagePixelType(s);
    img.w = w;
    img.h = h;
    img.stride = stride;
    int bpp = img.type == K7R_PIXEL_RGB48 ? 6 : 3;
    // A longer stride is fine, a shorter one would make At read into the next row. The check also
    // stops a negative stride before it is cast to size_t.
    if (stride < w * bpp) return false;
    // The session reports no height here, so h must be the true number of rows; a larger one would
    // read past the result.
    img.px.assign((const uint8_t*)rows, (const uint8_t*)rows + (size_t)stride * h);
    return true;
}

// The four files are written once and shared by the tests. A test may therefore change properties
// within its own session, but altered bytes have to go to a file of another name, or later tests
// would see them.
class K7RSdk : public ::testing::Test {
protected:
    // Static, because GoogleTest builds a new fixture object for each test while the files last
    // for the whole suite.
    static std::string dir, base, incand, rot90, alt;

    static void SetUpTestSuite() {
        dir = k7rtest::TempFolder("k7rsdk_test");
        base = dir + "\\base.k7r";
        incand = dir + "\\incandescent.k7r";
        rot90 = dir + "\\rot90.k7r";
        alt = dir + "\\alt.k7r";
        ASSERT_TRUE(k7rtest::MakeK7R(base, W, H));
        // This file records Incandescent as its white balance, so its greys come out neutral only
        // when that balance is applied; the colour tests use it to notice a missing or wrong
        // balance.
        ASSERT_TRUE(k7rtest::MakeK7R(incand, W, H, "wb=Incandescent\n"));
        ASSERT_TRUE(k7rtest::MakeK7R(rot90, W, H, "rotation=90\n"));
        // Differs from base in bit depth, colour pattern, storage and seed, so the same colour
        // checks also run over another sample layout.
        ASSERT_TRUE(k7rtest::MakeK7R(alt, W, H, "bits=14\ncfa=GBRG\nstorage=unpacked\nseed=7\n"));
    }
    static void TearDownTestSuite() { k7rtest::RemoveFolder(dir); }

    static K7RSESSION Open(const std::string& path) {
        K7RSESSION s = K7RCreateSession(path.c_str());
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void.
        // The handle is handed back even after a failure, and the caller has to destroy it.
        EXPECT_NE(0u, s);
        EXPECT_TRUE(K7RGetImageProperties(s));
        return s;
    }
    static Image DevelopFull(K7RSESSION s) {
        Image img;
        EXPECT_TRUE(K7RProcessImage(s, nullptr, nullptr));
        // K7RGetProperty may fill up to 256 bytes, NUL included. The preset "0" stands if the
        // property cannot be read.
        char rot[256] = "0";
        K7RGetProperty(s, "ROTATION", rot);
        // Compares the plain number, so a ROTATION such as -90 or 450 would not swap the sides
        // here. The test that sets those values passes its sizes to K7RProcessImage2 instead.
        bool swap = atoi(rot) == 90 || atoi(rot) == 270;
        // The SDK reports the sensor's width and height even for a turned file, while the
        // developed picture is turned, so the sides change places for a quarter turn.
        int w = swap ? K7RImageHeight(s) : K7RImageWidth(s), h = swap ? K7RImageWidth(s) : K7RImageHeight(s);
        EXPECT_TRUE(TakeResult(s, w, h, img));
        return img;
    }
    // Patch rectangles in sensor coordinates at full size; tests on turned or scaled pictures have
    // to convert them first.
    const std::vector<k7rw::Patch> patches = k7rw::SyntheticPatches(W, H);
    // img must be a full-size, unturned develop, because the patch rectangle is used as it stands.
    void PatchMean(const Image& img, const char* name, double m[3]) {
        const k7rw::Patch* p = FindPatch(patches, name);
        ASSERT_NE(nullptr, p);
        img.Mean(p->X0, p->Y0, p->X1, p->Y1, m);
    }
};
std::string K7RSdk::dir, K7RSdk::base, K7RSdk::incand, K7RSdk::rot90, K7RSdk::alt;

}  // namespace

// ---- Sessions ----

TEST_F(K7RSdk, SessionReferencesAndStaleHandles) {
    K7RSESSION s = K7RCreateSession(base.c_str());
    ASSERT_NE(0u, s);
    // Creating gave the first reference and this adds a second, so it takes two K7RDestroySession
    // calls to end the session.
    EXPECT_TRUE(K7RRetainSession(s));
    EXPECT_TRUE(K7RDestroySession(s));
    EXPECT_TRUE(K7RGetImageProperties(s));  // one reference is left
    EXPECT_EQ(W, K7RImageWidth(s));
    EXPECT_TRUE(K7RDestroySession(s));
    // Stale now: every call fails, nothing crashes.
    char text[256];
    double d;
    void* rows;
    int32_t stride;
    EXPECT_FALSE(K7RDestroySession(s));
    EXPECT_FALSE(K7RRetainSession(s));
    EXPECT_FALSE(K7RGetImageProperties(s));
    // The size getters have no separate failure result; 0 is how they report a bad handle.
    EXPECT_EQ(0, K7RImageWidth(s));
    EXPECT_FALSE(K7RGetProperty(s, "CAMMANUF", text));
    EXPECT_FALSE(K7RProcessImage(s, nullptr, nullptr));
    EXPECT_FALSE(K7RGetDataBufferInfo(s, &rows, &stride));
    EXPECT_FALSE(K7RGetAutoExposureAdjust(s, &d));
    EXPECT_FALSE(K7RCancelProcessImage(s));
    // A new session in the freed slot does not answer to the old handle.
    K7RSESSION t = K7RCreateSession(base.c_str());
    ASSERT_NE(0u, t);
    // Even if the slot is used again, the handle value has to change, or an old copy of s would
    // silently reach the new session.
    EXPECT_NE(s, t);
    EXPECT_FALSE(K7RGetImageProperties(s));
    EXPECT_TRUE(K7RGetImageProperties(t));
    EXPECT_TRUE(K7RDestroySession(t));

    // The last value differs by one bit from a handle that was once valid, so a near miss is tried
    // along with plain nonsense.
    const K7RSESSION garbage[] = {0, 1, 0xFFFFFFFFu, 0x12345678u, 0x00010000u, s ^ 0x00010000u};
    for (K7RSESSION g : garbage) {
        EXPECT_FALSE(K7RGetImageProperties(g)) << g;
        EXPECT_FALSE(K7RSetExposureAdjust(g, 1.0)) << g;
        EXPECT_FALSE(K7RDestroySession(g)) << g;
    }
    EXPECT_EQ(0u, K7RCreateSession(nullptr));
    EXPECT_EQ(0u, K7RCreateSession(""));
    // 400 characters is longer than the classic Windows path limit of 260.
    EXPECT_EQ(0u, K7RCreateSession(std::string(400, 'a').c_str()));
}

TEST_F(K7RSdk, MissingAndBrokenFilesFailCleanly) {
    std::string missing = dir + "\\missing.k7r";
    K7RSESSION s = K7RCreateSession(missing.c_str());
    // Creating a session succeeds for a file that does not exist; the failure shows up when the
    // properties are read.
    ASSERT_NE(0u, s);
    EXPECT_FALSE(K7RGetImageProperties(s));
    EXPECT_FALSE(K7RProcessImage(s, nullptr, nullptr));
    EXPECT_FALSE(K7RProcessPreview(s, 100, 100));
    EXPECT_EQ(0, K7RImageWidth(s));
    K7RDestroySession(s);

    std::vector<uint8_t> good = k7rtest::ReadAll(base);
    // Colour patterns whose greens are not on a diagonal of the cell.
    auto withCfa = [&](std::vector<uint8_t> f, std::initializer_list<uint8_t> cfa) {
        // The file is taken by value, so good stays intact for the other cases. An answer of 0
        // means the tag was not found, and nothing is patched.
        const size_t at = k7rtest::EntryPos(f, k7r::TAG_CFA_PATTERN);
        EXPECT_NE(0u, at);
        // A directory entry starts with a 2-byte tag, a 2-byte type and a 4-byte count, so its
        // value begins 8 bytes in. The four pattern bytes fit into that field.
        if (at) std::copy(cfa.begin(), cfa.end(), f.begin() + at + 8);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty.k7r", {}},
                 {"short.k7r", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
                 {"half.k7r", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
                 {"text.k7r", std::vector<uint8_t>(200, 'A')},
                 {"cfa0121.k7r", withCfa(good, {0, 1, 2, 1})},
                 {"cfa0211.k7r", withCfa(good, {0, 2, 1, 1})}};
    for (const Case& c : cases) {
        std::string p = dir + "\\" + c.name;
        // For an empty vector the answer of WriteAll does not matter, because the block below
        // creates the empty file itself.
        ASSERT_TRUE(k7rtest::WriteAll(p, c.bytes) || c.bytes.empty());
        if (c.bytes.empty()) {
            FILE* f = fopen(p.c_str(), "wb");
            fclose(f);
        }
        K7RSESSION b = K7RCreateSession(p.c_str());
        EXPECT_FALSE(K7RGetImageProperties(b)) << c.name;
        EXPECT_FALSE(K7RProcessPreview(b, 64, 64)) << c.name;
        EXPECT_FALSE(K7RSetProperty(b, "MARKBITS", "1")) << c.name;
        EXPECT_FALSE(K7RUpdateImageFileProps(b)) << c.name;
        EXPECT_FALSE(K7RGetJpgFromImage(b, (dir + "\\out.jpg").c_str())) << c.name;
        K7RDestroySession(b);
        // Compared after the session is gone, so a write made by any of the refused calls, or by
        // closing the session, would be noticed.
        EXPECT_EQ(c.bytes, k7rtest::ReadAll(p)) << c.name << " was written to";
    }
}

// ---- Properties ----

TEST_F(K7RSdk, PropertiesAreReadAndBounded) {
    // Open is not used here, because it would read the properties and hide the state before that.
    K7RSESSION s = K7RCreateSession(base.c_str());
    // 44 bytes larger than the 256 the SDK may fill; the surplus serves as a guard area further
    // down.
    char text[300];
    EXPECT_FALSE(K7RGetProperty(s, "CAMMANUF", text));  // not read yet
    ASSERT_TRUE(K7RGetImageProperties(s));
    struct {
        const char* name;
        const char* value;
    } expected[] = {{"CAMMANUF", "Vanto"}, {"SH_DESC", "1/250"}, {"AP_DESC", "5.6"}, {"ISO", "100"},
                    {"WB_DESC", "Sunlight"}, {"WB_DESC_ORIG", "Sunlight"}, {"ROTATION", "0"}, {"MARKBITS", "0"},
                    {"LENSFRANGE", "17 to 70"}};
    for (const auto& e : expected) {
        ASSERT_TRUE(K7RGetProperty(s, e.name, text)) << e.name;
        EXPECT_STREQ(e.value, text) << e.name;
    }
    EXPECT_FALSE(K7RGetProperty(s, "NOSUCHNAME", text));
    EXPECT_FALSE(K7RGetProperty(s, nullptr, text));
    EXPECT_FALSE(K7RGetProperty(s, "CAMMANUF", nullptr));

    // 255 characters fit with their NUL; nothing beyond byte 256 is touched.
    memset(text, 0x5A, sizeof text);
    // 255 characters plus the NUL make exactly 256 bytes, the largest value that fits.
    std::string v255(255, 'q');
    ASSERT_TRUE(K7RSetProperty(s, "LONGTEXT", v255.c_str()));
    ASSERT_TRUE(K7RGetProperty(s, "LONGTEXT", text));
    EXPECT_EQ(v255, std::string(text));
    // ASSERT stops at the first overwritten byte instead of reporting up to 44 of them.
    for (int i = 256; i < (int)sizeof text; ++i) ASSERT_EQ(0x5A, (uint8_t)text[i]);
    // Longer values and bad names are refused and change nothing.
    EXPECT_FALSE(K7RSetProperty(s, "LONGTEXT", std::string(256, 'r').c_str()));
    // Reading the value again shows that the refused call neither cut the text to fit nor cleared
    // the old one.
    ASSERT_TRUE(K7RGetProperty(s, "LONGTEXT", text));
    EXPECT_EQ(v255, std::string(text));
    EXPECT_FALSE(K7RSetProperty(s, "BAD NAME", "1"));
    EXPECT_FALSE(K7RSetProperty(s, std::string(40, 'N').c_str(), "1"));
    EXPECT_FALSE(K7RSetProperty(s, "", "1"));
    K7RDestroySession(s);
}

// ---- Developing ----

TEST_F(K7RSdk, AsShotDevelopKeepsTheSceneColours) {
    // One set of limits serves three files that differ in white balance and sample layout, since
    // the same scene colours should come out of each.
    const std::string files[] = {base, incand, alt};
    for (const std::string& f : files) {
        K7RSESSION s = Open(f);
        EXPECT_EQ(K7R_PIXEL_RGB24, K7RGetImagePixelType(s));
        Image img = DevelopFull(s);
        ASSERT_EQ(W, img.w);
        double g[3], r[3], wh[3], bl[3];
        PatchMean(img, "grey18", g);
        PatchMean(img, "red", r);
        PatchMean(img, "white", wh);
        PatchMean(img, "black", bl);
        // Grey is neutral within 2% and near its sRGB value (118 for 18%).
        double gm = (g[0] + g[1] + g[2]) / 3;
        // The limit scales with the brightness: at a mean of 118 a channel may be off by about
        // 2.4.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(gm, g[c], 0.02 * gm) << f << " channel " << c;
        // The sRGB curve turns 0.18 into 1.055 * 0.18^(1/2.4) - 0.055 = 0.461, and 0.461 * 255 is
        // about 118. The limit admits 93 to 143.
        EXPECT_NEAR(118, gm, 25) << f;
        // Red is red.
        EXPECT_GT(r[0], 2.5 * r[1]) << f;
        EXPECT_GT(r[0], 2.5 * r[2]) << f;
        EXPECT_GT(r[0], 120) << f;
        // The grey scale is ordered and its ends are neutral too.
        EXPECT_GT(wh[1], gm + 60) << f;
        EXPECT_LT(bl[1], gm - 50) << f;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(wh[1], wh[c], 6) << f;
        K7RDestroySession(s);
    }
}

// The scene was recorded as Incandescent. Developing it with a daylight balance takes out too
// little of the warm light, so grey turns reddish; the file's own balance, asked for by name or as
// "Original", leaves it neutral.
TEST_F(K7RSdk, WhiteBalanceNamesChangeTheColour) {
    struct Case {
        const char* wb;
        int warm;  // +1: red above blue on grey, -1: below, 0: neutral
    } cases[] = {{"Incandescent", 0}, {"Original", 0}, {"Sunlight", +1}, {"Shade", +1}};
    for (const Case& c : cases) {
        K7RSESSION s = Open(incand);
        ASSERT_TRUE(K7RSetWhitebalanceOverride(s, c.wb));
        Image img = DevelopFull(s);
        double g[3];
        PatchMean(img, "grey18", g);
        double d = g[0] - g[2];
        if (c.warm == 0) {
            EXPECT_NEAR(0, d, 4) << c.wb;
        } else {
            // Multiplying by the sign lets one comparison check the direction and the size of the
            // cast: with warm at +1, red must exceed blue by more than 30.
            EXPECT_GT(d * c.warm, 30) << c.wb;
        }
        K7RDestroySession(s);
    }
    K7RSESSION s = Open(base);
    EXPECT_FALSE(K7RSetWhitebalanceOverride(s, "Moonlight"));
    EXPECT_FALSE(K7RSetWhitebalanceOverride(s, nullptr));
    // The two refused overrides above must not keep a valid one from taking effect on the same
    // session.
    ASSERT_TRUE(K7RSetWhitebalanceOverride(s, "Monochrome"));
    Image img = DevelopFull(s);
    double r[3];
    PatchMean(img, "red", r);
    // The red patch is measured because a grey one would have equal channels even in a colour
    // develop.
    EXPECT_NEAR(r[0], r[1], 1.5);
    EXPECT_NEAR(r[0], r[2], 1.5);
    K7RDestroySession(s);
}

// Sensor channels clip at a common level, so multiplying clipped values by different white balance
// gains would tint blown areas. Nearly equal channels close to white show that this tint does not
// reach the result.
TEST_F(K7RSdk, ClippedHighlightsStayNeutral) {
    K7RSESSION s = Open(base);
    Image img = DevelopFull(s);
    const char* names[] = {"bright", "specular"};
    for (const char* n : names) {
        double m[3];
        PatchMean(img, n, m);
        EXPECT_GT(m[1], 235) << n;
        EXPECT_NEAR(m[1], m[0], 5) << n;
        EXPECT_NEAR(m[1], m[2], 5) << n;
    }
    K7RDestroySession(s);
}

TEST_F(K7RSdk, FramesSizesAndRectangles) {
    K7RSESSION r = Open(rot90);
    EXPECT_EQ(W, K7RImageWidth(r));  // the sensor size, not turned
    EXPECT_EQ(H, K7RImageHeight(r));
    Image turned = DevelopFull(r);
    K7RSESSION b = Open(base);
    Image flat = DevelopFull(b);
    // Turned clockwise: sensor (x, y) lands at (H - 1 - y, x).
    const k7rw::Patch* red = FindPatch(patches, "red");
    double m[3], n[3];
    flat.Mean(red->X0, red->Y0, red->X1, red->Y1, m);
    // Sensor rows become columns in reverse order, so the half-open range Y0 to Y1 turns into H -
    // Y1 to H - Y0. Rows 100 to 149 land in columns 299 down to 250, which is the range 250 to
    // 300.
    turned.Mean(H - red->Y1, red->X0, H - red->Y0, red->X1, n);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[c], n[c], 3) << c;

    // A rectangle of a scaled develop equals that part of the whole develop.
    const int sw = 300, sh = 450;  // the turned picture at half size
    // The turned frame measures 400 x 600, so 300 x 450 keeps its proportions at a scale of 0.75.
    ASSERT_TRUE(K7RProcessImage2(r, nullptr, nullptr, nullptr, sw, sh));
    Image whole;
    ASSERT_TRUE(TakeResult(r, sw, sh, whole));
    // The order is left, top, right, bottom, in coordinates of the scaled and turned picture. The
    // result is 214 x 232 pixels, and its pixel (0, 0) is pixel (37, 101) of the whole.
    K7RRect rect = {37, 101, 251, 333};
    ASSERT_TRUE(K7RProcessImage2(r, nullptr, nullptr, &rect, sw, sh));
    Image part;
    ASSERT_TRUE(TakeResult(r, rect.Right - rect.Left, rect.Bottom - rect.Top, part));
    int worst = 0;
    for (int y = 0; y < part.h; ++y)
        for (int x = 0; x < part.w; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, (int)fabs(part.At(x, y, c) - whole.At(x + rect.Left, y + rect.Top, c)));
    // Working out only a part may round differently, so one level of difference is accepted.
    EXPECT_LE(worst, 1);
    // A rectangle reaching out of the picture is cut; one wholly outside fails.
    K7RRect out = {250, 400, 400, 600};
    // The picture ends at 300 x 450, so 250 to 400 keeps 50 columns and 400 to 600 keeps 50 rows.
    ASSERT_TRUE(K7RProcessImage2(r, nullptr, nullptr, &out, sw, sh));
    Image cut;
    ASSERT_TRUE(TakeResult(r, 50, 50, cut));
    K7RRect none = {400, 0, 500, 10};
    EXPECT_FALSE(K7RProcessImage2(r, nullptr, nullptr, &none, sw, sh));
    EXPECT_FALSE(K7RProcessImage2(r, nullptr, nullptr, nullptr, 0, 10));
    void* rows;
    int32_t stride;
    EXPECT_FALSE(K7RGetDataBufferInfo(r, &rows, &stride));  // a failed develop leaves no result

    // Previews have exactly the size asked, in the sensor frame.
    const int sizes[][2] = {{150, 100}, {160, 120}, {1, 1}, {600, 400}, {1200, 50}};
    for (const auto& sz : sizes) {
        // The sizes include ratios other than the sensor's 3:2, a single pixel and a width beyond
        // the sensor's, and each must still give exactly the size asked.
        ASSERT_TRUE(K7RProcessPreview(r, (uint16_t)sz[0], (uint16_t)sz[1])) << sz[0];
        Image pv;
        ASSERT_TRUE(TakeResult(r, sz[0], sz[1], pv));
        EXPECT_EQ(K7R_PIXEL_RGB24, pv.type);
        EXPECT_GE(pv.stride, sz[0] * 3);
        // Rows are padded to a multiple of 4 bytes: 150 pixels need 450 bytes, so the stride is at
        // least 452.
        EXPECT_EQ(0, pv.stride % 4);
    }
    ASSERT_TRUE(K7RProcessPreview(r, 150, 100));
    Image pv;
    ASSERT_TRUE(TakeResult(r, 150, 100, pv));
    // 600 / 150 is 4, so sensor coordinates are divided by 4. No turn is applied to them, although
    // the file says 90 degrees.
    pv.Mean(red->X0 / 4, red->Y0 / 4, red->X1 / 4, red->Y1 / 4, n);
    EXPECT_GT(n[0], 2.5 * n[1]);  // the red patch sits where the sensor has it
    EXPECT_FALSE(K7RProcessPreview(r, 0, 10));
    K7RDestroySession(r);
    K7RDestroySession(b);
}

TEST_F(K7RSdk, EveryTurnPlacesThePictureAndItsRectangles) {
    const k7rw::Patch* red = FindPatch(patches, "red");
    const int cx = (red->X0 + red->X1) / 2, cy = (red->Y0 + red->Y1) / 2;
    // Angles outside 0 to 359 are brought into that range: -90 + 360 = 270 and 450 - 360 = 90. A
    // value that is no quarter turn, such as 45, counts as no turn.
    struct Case {
        const char* rotation;
        int turned;  // the angle the develop uses
    } cases[] = {{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}, {"-90", 270}, {"450", 90}, {"45", 0}};
    for (const Case& c : cases) {
        K7RSESSION s = Open(base);
        // The rotation is changed in this session alone and not written back, so base stays
        // unturned for the other cases and tests.
        ASSERT_TRUE(K7RSetProperty(s, "ROTATION", c.rotation));
        const bool swap = c.turned == 90 || c.turned == 270;
        const int sw = (swap ? H : W) / 2, sh = (swap ? W : H) / 2;
        ASSERT_TRUE(K7RProcessImage2(s, nullptr, nullptr, nullptr, sw, sh)) << c.rotation;
        Image whole;
        ASSERT_TRUE(TakeResult(s, sw, sh, whole));
        // Where the red patch's centre goes when the sensor frame is turned clockwise.
        int tx = cx, ty = cy;
        // The -1 is needed because pixels count from 0. Sensor corner (0, 0) goes to (399, 0) for
        // 90 degrees, to (599, 399) for 180 and to (0, 599) for 270.
        if (c.turned == 90) { tx = H - 1 - cy; ty = cx; }
        if (c.turned == 180) { tx = W - 1 - cx; ty = H - 1 - cy; }
        if (c.turned == 270) { tx = cy; ty = W - 1 - cx; }
        double m[3];
        // The develop has half the size, so the centre is halved too. Mean trims the 8 x 8 box to
        // the 4 x 4 pixels in its middle.
        whole.Mean(tx / 2 - 4, ty / 2 - 4, tx / 2 + 4, ty / 2 + 4, m);
        EXPECT_GT(m[0], 2.5 * m[1]) << c.rotation;
        EXPECT_GT(m[0], 2.5 * m[2]) << c.rotation;
        // Any rectangle equals that part of the whole.
        const K7RRect rects[] = {{0, 0, 17, 9}, {sw / 3, sh / 4, sw / 3 + 101, sh / 4 + 77}, {sw - 30, sh - 20, sw, sh}};
        // The rectangles touch the first corner, lie inside, and end flush with the last corner,
        // so an offset by one in the turned mapping would show at an edge. Unturned, the middle
        // one is 100, 50 to 201, 127.
        for (const K7RRect& r : rects) {
            ASSERT_TRUE(K7RProcessImage2(s, nullptr, nullptr, &r, sw, sh));
            Image part;
            ASSERT_TRUE(TakeResult(s, r.Right - r.Left, r.Bottom - r.Top, part));
            int worst = 0;
            for (int y = 0; y < part.h; ++y)
                for (int x = 0; x < part.w; ++x)
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, (int)fabs(part.At(x, y, k) - whole.At(x + r.Left, y + r.Top, k)));
            EXPECT_LE(worst, 1) << c.rotation << " rect " << r.Left << "," << r.Top;
        }
        K7RDestroySession(s);
    }
}

// The file is taken apart into its entries and built again without the preview, which keeps the
// rest of its data and makes the new offsets consistent.
TEST_F(K7RSdk, FileWithoutEmbeddedJpegStillDevelops) {
    std::vector<uint8_t> f = k7rtest::ReadAll(base);
    k7r::MemorySource src(f.data(), f.size());
    k7r::RawFileInfo info;
    ASSERT_TRUE(k7r::ParseRawFile(src, info, nullptr));
    std::vector<k7r::OutputEntry> entries;
    for (const k7r::IfdEntry& e : info.Entries) {
        // The checksum goes together with the JPEG, so no entry is left that refers to missing
        // data.
        if (e.Tag == k7r::TAG_PREVIEW_JPEG || e.Tag == k7r::TAG_PREVIEW_JPEG_CRC) continue;
        k7r::OutputEntry o{e.Tag, e.Type, e.Count, {}};
        if (e.IsInline()) {
            // Small values sit in the entry's value field itself, lowest byte first: a 2-byte
            // value of 6 is put out as 6, 0.
            for (uint32_t i = 0; i < e.DataSize(); ++i) o.Data.push_back((uint8_t)(e.Value >> (8 * i)));
        } else {
            // For larger data the value field holds an offset from the start of the file.
            o.Data.assign(f.begin() + e.Value, f.begin() + e.Value + e.DataSize());
        }
        entries.push_back(o);
    }
    std::vector<uint8_t> nojpeg;
    ASSERT_TRUE(k7r::BuildRawFile(entries, nojpeg, nullptr));
    std::string p = dir + "\\nojpeg.k7r", out = dir + "\\nojpeg.jpg";
    ASSERT_TRUE(k7rtest::WriteAll(p, nojpeg));
    K7RSESSION s = Open(p);
    EXPECT_FALSE(K7RGetJpgFromImage(s, out.c_str()));
    // Developing works from the sensor data, so it must succeed although the JPEG call has just
    // failed.
    Image img = DevelopFull(s);
    double g[3];
    PatchMean(img, "grey18", g);
    EXPECT_NEAR(g[1], g[0], 3);
    K7RDestroySession(s);
}

TEST_F(K7RSdk, ThumbnailsKeepTheColours) {
    // Sizes that take each way of making small pictures: full demosaic,
    // 2 x 2 cells, sparse 4 x 4 cells.
    const int sizes[][2] = {{450, 300}, {300, 200}, {150, 100}, {75, 50}, {60, 40}};
    // With this file grey is neutral only if the white balance gains are applied, so each way of
    // making a small picture has to apply them.
    K7RSESSION s = Open(incand);
    for (const auto& sz : sizes) {
        ASSERT_TRUE(K7RProcessPreview(s, (uint16_t)sz[0], (uint16_t)sz[1]));
        Image pv;
        ASSERT_TRUE(TakeResult(s, sz[0], sz[1], pv));
        const double f = sz[0] / (double)W;
        const k7rw::Patch* g = FindPatch(patches, "grey18");
        const k7rw::Patch* r = FindPatch(patches, "red");
        double gm[3], rm[3];
        // Scaled edges may fall inside a pixel, so the box is drawn in by one on each side. At a
        // scale of 0.1 an edge at 155 falls on 15.5: as a left edge it becomes 16, as a right edge
        // 14, and both stay inside the patch.
        pv.Mean((int)(g->X0 * f) + 1, (int)(g->Y0 * f) + 1, (int)(g->X1 * f) - 1, (int)(g->Y1 * f) - 1, gm);
        pv.Mean((int)(r->X0 * f) + 1, (int)(r->Y0 * f) + 1, (int)(r->X1 * f) - 1, (int)(r->Y1 * f) - 1, rm);
        EXPECT_NEAR(gm[1], gm[0], 4) << sz[0];
        EXPECT_NEAR(gm[1], gm[2], 4) << sz[0];
        EXPECT_NEAR(118, gm[1], 25) << sz[0];
        EXPECT_GT(rm[0], 2.5 * rm[1]) << sz[0];
    }
    K7RDestroySession(s);
}

TEST_F(K7RSdk, HighPrecisionGivesSixteenBitRows) {
    K7RSESSION s = Open(base);
    Image low = DevelopFull(s);
    EXPECT_EQ(K7R_PIXEL_RGB24, K7RGetImagePixelType(s));
    ASSERT_TRUE(K7RSetHighPrecision(s, 1));
    Image high = DevelopFull(s);
    EXPECT_EQ(K7R_PIXEL_RGB48, K7RGetImagePixelType(s));
    EXPECT_EQ(K7R_PIXEL_RGB48, high.type);
    EXPECT_GE(high.stride, W * 6);
    double worst = 0;
    // Odd steps reach even and odd rows and columns alike, so all four positions of the 2 x 2
    // colour cell are sampled without visiting each pixel.
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 5)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, fabs(high.At(x, y, c) - low.At(x, y, c)));
    // Both pictures are on the 0 to 255 scale here, so this allows two 8-bit levels.
    EXPECT_LE(worst, 2.0);
    K7RDestroySession(s);
}

namespace {
// Context of LogProgress. cancelAt is the number of reports to let pass before cancelling, and a
// negative value means not to cancel; session has to be set only when cancelling.
struct ProgressLog {
    std::vector<int> values;
    K7RSESSION session = 0;
    int cancelAt = -1;
};
void LogProgress(void* ctx, int16_t v) {
    ProgressLog* p = (ProgressLog*)ctx;
    p->values.push_back(v);
    // The value is stored before the test, so cancelAt 0 cancels during the first report and 2
    // during the third. Later reports, should any come, ask again.
    if (p->cancelAt >= 0 && (int)p->values.size() > p->cancelAt) K7RCancelProcessImage(p->session);
}
}  // namespace

TEST_F(K7RSdk, ProgressRunsToOneHundredAndCancelFails) {
    K7RSESSION s = Open(base);
    ProgressLog log;
    ASSERT_TRUE(K7RProcessImage(s, LogProgress, &log));
    // ASSERT, because front and back on an empty vector are undefined.
    ASSERT_FALSE(log.values.empty());
    EXPECT_EQ(0, log.values.front());
    EXPECT_EQ(100, log.values.back());
    // Progress may repeat a value but must not go back.
    for (size_t i = 1; i < log.values.size(); ++i) EXPECT_LE(log.values[i - 1], log.values[i]);

    const int at[] = {0, 1, 2};
    for (int a : at) {
        ProgressLog c;
        c.session = s;
        c.cancelAt = a;
        EXPECT_FALSE(K7RProcessImage(s, LogProgress, &c)) << a;
        void* rows;
        int32_t stride;
        // The finished develop above had left a result; a cancelled one must not leave that older
        // picture to be taken for its own.
        EXPECT_FALSE(K7RGetDataBufferInfo(s, &rows, &stride));
    }
    // The next develop runs again.
    EXPECT_TRUE(K7RProcessImage(s, nullptr, nullptr));
    K7RDestroySession(s);
}

namespace {
// Context of DropOnFirstReport, which gives up the session's last reference from inside its own
// develop.
struct DropDuringDevelop {
    K7RSESSION session = 0;
    bool dropped = false;
    bool staleInside = false;
};
void DropOnFirstReport(void* ctx, int16_t) {
    DropDuringDevelop* d = (DropDuringDevelop*)ctx;
    // Later reports must not come this far: a second destroy would fail on the dead handle and set
    // dropped back to false.
    if (d->dropped) return;
    d->dropped = K7RDestroySession(d->session) != 0;
    // The handle is dead at once, although the develop still runs on it.
    char v[256];
    d->staleInside = !K7RGetProperty(d->session, "CAMMANUF", v);
}
}  // namespace

TEST_F(K7RSdk, LastReferenceDroppedDuringADevelop) {
    K7RSESSION s = Open(base);
    DropDuringDevelop d;
    d.session = s;
    // The return value is left open on purpose; what counts is that the call comes back and that
    // the handle is dead afterwards.
    K7RProcessImage2(s, DropOnFirstReport, &d, nullptr, 300, 200);
    EXPECT_TRUE(d.dropped);
    EXPECT_TRUE(d.staleInside);
    EXPECT_FALSE(K7RGetImageProperties(s));
    EXPECT_FALSE(K7RDestroySession(s));
    // Another thread dropping the last reference while this one develops.
    for (int k = 0; k < 3; ++k) {
        // The delay aims the drop at the middle of the develop, but the timing is not certain. No
        // check depends on it: the handle has to be dead after the join, whichever side was first.
        K7RSESSION t = Open(base);
        std::thread other([t]() {
            Sleep(5);
            K7RDestroySession(t);
        });
        K7RProcessImage(t, nullptr, nullptr);
        // Joining first makes sure that the drop has happened before the handle is tested.
        other.join();
        EXPECT_FALSE(K7RGetImageProperties(t));
    }
}

TEST_F(K7RSdk, AdjustmentsMoveTheResult) {
    K7RSESSION s = Open(base);
    Image ref = DevelopFull(s);
    double g0[3], g1[3];
    PatchMean(ref, "grey18", g0);
    ASSERT_TRUE(K7RSetExposureAdjust(s, 1.0));
    Image brighter = DevelopFull(s);
    PatchMean(brighter, "grey18", g1);
    EXPECT_GT(g1[1], g0[1] + 20);
    // Set back to neutral, so the next adjustment is measured against ref by itself. The colour
    // gains are reset below for the same reason.
    ASSERT_TRUE(K7RSetExposureAdjust(s, 0.0));
    ASSERT_TRUE(K7RSetColorGains(s, 1.3, 1.0, 0.8));
    Image warm = DevelopFull(s);
    PatchMean(warm, "grey18", g1);
    EXPECT_GT(g1[0] - g1[2], 20);
    ASSERT_TRUE(K7RSetColorGains(s, 1, 1, 1));
    ASSERT_TRUE(K7RSetFillLightAdjust(s, 1.5));
    Image filled = DevelopFull(s);
    double b0[3], b1[3];
    PatchMean(ref, "black", b0);
    PatchMean(filled, "black", b1);
    // Fill light is meant for the shadows, so the black patch is measured rather than the grey
    // one.
    EXPECT_GT(b1[1], b0[1] + 5);
    EXPECT_FALSE(K7RSetColorGains(s, 0, 1, 1));
    EXPECT_FALSE(K7RSetColorGains(s, -1, 1, 1));
    // Comparisons with NaN are false, so a plain test for too small or too large would let it
    // through.
    EXPECT_FALSE(K7RSetExposureAdjust(s, NAN));
    EXPECT_FALSE(K7RSetOutputColorspace(s, 12));
    EXPECT_FALSE(K7RSetOutputColorspace(s, -1));
    K7RDestroySession(s);
}

TEST_F(K7RSdk, AutomaticValuesAreDeterministicAndUsedByTheAutoDevelop) {
    // Fills v in a fixed order: exposure, contrast, blackness, highlight, saturation, sharpness,
    // fill light, then the red, green and blue gains. The range checks and the setters below rely
    // on these positions.
    auto autos = [](K7RSESSION s, double v[10]) {
        EXPECT_TRUE(K7RGetAutoExposureAdjust(s, &v[0]));
        EXPECT_TRUE(K7RGetAutoContrastAdjust(s, &v[1]));
        EXPECT_TRUE(K7RGetAutoBlacknessAdjust(s, &v[2]));
        EXPECT_TRUE(K7RGetAutoHighlightAdjust(s, &v[3]));
        EXPECT_TRUE(K7RGetAutoSaturationAdjust(s, &v[4]));
        EXPECT_TRUE(K7RGetAutoSharpnessAdjust(s, &v[5]));
        EXPECT_TRUE(K7RGetAutoFillLightAdjust(s, &v[6]));
        EXPECT_TRUE(K7RGetAutoColorGains(s, &v[7], &v[8], &v[9]));
    };
    K7RSESSION a = Open(incand), b = Open(incand);
    double va[10], vb[10];
    autos(a, va);
    autos(b, vb);
    // Compared without a tolerance: two sessions on the same file must give identical values.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(va[i], vb[i]) << i;
    for (int i = 0; i < 7; ++i) {
        EXPECT_GE(va[i], -2.0) << i;
        EXPECT_LE(va[i], 2.0) << i;
    }
    for (int i = 7; i < 10; ++i) EXPECT_GT(va[i], 0.0) << i;

    // Session a develops with automatic processing, while b is given the same ten values by hand.
    // Equal pictures prove that the getters report what the automatic develop really uses.
    ASSERT_TRUE(K7REnableAutoProcessing(a));
    Image automatic = DevelopFull(a);
    K7RSetExposureAdjust(b, va[0]);
    K7RSetContrastAdjust(b, va[1]);
    K7RSetBlacknessAdjust(b, va[2]);
    K7RSetHighlightAdjust(b, va[3]);
    K7RSetSaturationAdjust(b, va[4]);
    K7RSetSharpnessAdjust(b, va[5]);
    K7RSetFillLightAdjust(b, va[6]);
    K7RSetColorGains(b, va[7], va[8], va[9]);
    Image custom = DevelopFull(b);
    // This compares the stored rows byte for byte, over the full stride.
    EXPECT_EQ(automatic.px, custom.px);
    // The values follow the white balance they are computed under.
    ASSERT_TRUE(K7RSetWhitebalanceOverride(a, "Sunlight"));
    double vs[10];
    autos(a, vs);
    // The ratio of red to blue gain describes the colour cast apart from any common scaling of the
    // gains.
    EXPECT_NE(vs[7] / vs[9], va[7] / va[9]);
    K7RDestroySession(a);
    K7RDestroySession(b);
}

TEST_F(K7RSdk, GreyBalanceGainsMakeThePointGrey) {
    K7RSESSION s = Open(incand);
    ASSERT_TRUE(K7RSetWhitebalanceOverride(s, "Sunlight"));  // a strong cast to take out
    const k7rw::Patch* g = FindPatch(patches, "grey36");
    K7RPoint pt = {(g->X0 + g->X1) / 2, (g->Y0 + g->Y1) / 2};
    double r, gg, b;
    ASSERT_TRUE(K7RCompleteGrayBalance(s, pt, &r, &gg, &b));
    // Under the Sunlight balance this scene looks too warm, so blue has to be raised more than
    // red.
    EXPECT_GT(b, r);
    double r2, g2, b2;
    // Asking again must give the same gains. Had the first call applied its own, the point would
    // already be near grey and the second answer would differ.
    ASSERT_TRUE(K7RCompleteGrayBalance(s, pt, &r2, &g2, &b2));
    EXPECT_EQ(r, r2);
    EXPECT_EQ(b, b2);
    ASSERT_TRUE(K7RSetColorGains(s, r, gg, b));
    Image img = DevelopFull(s);
    double m[3];
    // The gains come from the grey36 patch but are checked on grey18, which shows that they remove
    // the cast in general and not just at the chosen point.
    PatchMean(img, "grey18", m);
    EXPECT_NEAR(m[1], m[0], 3);
    EXPECT_NEAR(m[1], m[2], 3);
    // Pixels count from 0, so x = W and y = H are the first positions outside.
    K7RPoint outside[] = {{-1, 5}, {W, 5}, {5, H}};
    for (K7RPoint o : outside) EXPECT_FALSE(K7RCompleteGrayBalance(s, o, &r, &gg, &b));
    K7RDestroySession(s);
}

TEST_F(K7RSdk, ColourSpacesChangeTheEncoding) {
    K7RSESSION s = Open(base);
    double red[4][3];
    // red[i] belongs to spaces[i]. By the profile names tested further down, 2 is sRGB and 3 is
    // AdobeRGB, so the last check compares red[1] with red[0] for these two.
    const int spaces[] = {2, 3, 4, 8};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(K7RSetOutputColorspace(s, spaces[i]));
        Image img = DevelopFull(s);
        PatchMean(img, "red", red[i]);
        double g[3];
        PatchMean(img, "grey18", g);
        EXPECT_NEAR(g[0], g[1], 3) << spaces[i];
        EXPECT_NEAR(g[2], g[1], 3) << spaces[i];
    }
    // A wider gamut holds the same red with less of its red channel.
    EXPECT_LT(red[1][0], red[0][0] - 10);
    K7RDestroySession(s);
}

// ---- ICC profiles ----

namespace {
// ICC data is big-endian. The first byte is widened to unsigned before the shift, since moving a
// set top bit into the sign of an int is a trap.
uint32_t Be32(const uint8_t* p) { return ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
// Reads a signed 16.16 fixed-point number: 0x0000F6D6 is 63190, and 63190 / 65536 is 0.9642.
double S15(const uint8_t* p) { return (int32_t)Be32(p) / 65536.0; }
// The tag count follows the 128-byte header, and then come 12-byte entries of signature, offset
// and size. Answers null when the tag is absent or its data would reach past the end. The profile
// passed in must contain its whole tag table.
const uint8_t* FindTag(const std::vector<uint8_t>& icc, const char* sig, uint32_t* size) {
    uint32_t n = Be32(&icc[128]);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* t = &icc[132 + 12 * i];
        if (memcmp(t, sig, 4) == 0) {
            uint32_t off = Be32(t + 4);
            *size = Be32(t + 8);
            if (off + *size > icc.size()) return nullptr;
            return &icc[off];
        }
    }
    return nullptr;
}
}  // namespace

TEST(K7RIcc, ProfilesOfTheNamedSpaces) {
    struct Case {
        int index;
        const char* name;
        double red[3];  // red colorant, D50
    } cases[] = {{2, "sRGB", {0.4361, 0.2225, 0.0139}},
                 {3, "AdobeRGB(1998)", {0.6097, 0.3111, 0.0195}},
                 {4, "AppleRGB", {0.4755, 0.2552, 0.0183}},
                 {8, "ColorMatch RGB", {0.5094, 0.2749, 0.0243}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> icc(K7R_ICC_PROFILE_MAX);
        int size = 0;
        ASSERT_TRUE(K7RGetICCProfile2(c.index, icc.data(), (int)icc.size(), &size)) << c.name;
        ASSERT_GT(size, 128);
        EXPECT_LT(size, K7R_ICC_PROFILE_MAX);
        // Cut to the reported size, so FindTag measures against the end of the profile and not of
        // the buffer.
        icc.resize(size);
        EXPECT_EQ((uint32_t)size, Be32(&icc[0]));
        // The version field: major version 2, minor version 1.
        EXPECT_EQ(0x02100000u, Be32(&icc[8]));
        // Three fields of four characters in a row: the device class, the colour space and the
        // connection space.
        EXPECT_EQ(0, memcmp(&icc[12], "mntrRGB XYZ ", 12));
        EXPECT_EQ(0, memcmp(&icc[36], "acsp", 4));
        // The X value of the D50 white point that the header must name.
        EXPECT_NEAR(0.9642, S15(&icc[68]), 1e-3);
        uint32_t ts;
        const uint8_t* desc = FindTag(icc, "desc", &ts);
        ASSERT_NE(nullptr, desc);
        EXPECT_EQ(0, memcmp(desc, "desc", 4));
        // In a version 2 description the text follows a 4-byte type, 4 reserved bytes and a 4-byte
        // length, so it starts at 12.
        EXPECT_STREQ(c.name, (const char*)desc + 12);
        double sum[3] = {0, 0, 0};
        const char* colorants[] = {"rXYZ", "gXYZ", "bXYZ"};
        for (int k = 0; k < 3; ++k) {
            const uint8_t* t = FindTag(icc, colorants[k], &ts);
            ASSERT_NE(nullptr, t) << colorants[k];
            // An XYZ tag has 8 bytes of type and reserved space and three 4-byte numbers, 20 in
            // total.
            ASSERT_EQ(20u, ts);
            for (int j = 0; j < 3; ++j) sum[j] += S15(t + 8 + 4 * j);
            for (int j = 0; j < 3 && k == 0; ++j) EXPECT_NEAR(c.red[j], S15(t + 8 + 4 * j), 2e-3) << c.name << j;
        }
        // Full red, green and blue together make white, so the three colorants must add up to D50.
        // This also covers green and blue, which are not compared one by one.
        EXPECT_NEAR(0.9642, sum[0], 2e-3) << c.name;
        EXPECT_NEAR(1.0000, sum[1], 2e-3) << c.name;
        EXPECT_NEAR(0.8249, sum[2], 2e-3) << c.name;
        const char* curves[] = {"rTRC", "gTRC", "bTRC"};
        for (const char* cv : curves) {
            const uint8_t* t = FindTag(icc, cv, &ts);
            ASSERT_NE(nullptr, t) << cv;
            EXPECT_EQ(0, memcmp(t, "curv", 4));
            uint32_t n = Be32(t + 8);
            // A curve has a 12-byte head, ending in the entry count, and 2 bytes for each entry.
            EXPECT_EQ(12 + 2 * n, ts);
            if (c.index == 2) {
                EXPECT_EQ(1024u, n);
            }
            if (c.index == 4) {
                // The gamma is stored with 8 fraction bits: 0x01CD is 461, and 461 / 256 is about
                // 1.80.
                EXPECT_EQ(0x01CD, (t[12] << 8) | t[13]);  // gamma 1.8
            }
        }
    }
    // Unnamed spaces have no profile; a small buffer gets the size and fails.
    const int unnamed[] = {0, 1, 5, 6, 7, 9, 10, 11, 12, -1};
    std::vector<uint8_t> buf(K7R_ICC_PROFILE_MAX);
    int size = 0;
    for (int u : unnamed) EXPECT_FALSE(K7RGetICCProfile2(u, buf.data(), (int)buf.size(), &size)) << u;
    EXPECT_FALSE(K7RGetICCProfile2(2, buf.data(), 100, &size));
    EXPECT_GT(size, 100);
}

// ---- Embedded JPEG ----

TEST_F(K7RSdk, EmbeddedJpegIsWrittenWithItsExif) {
    K7RSESSION s = Open(rot90);
    std::string out = dir + "\\embedded.jpg";
    ASSERT_TRUE(K7RGetJpgFromImage(s, out.c_str()));
    std::vector<uint8_t> j = k7rtest::ReadAll(out);
    // ASSERT, because the bytes at fixed positions are indexed below.
    ASSERT_GT(j.size(), 1000u);
    EXPECT_EQ(0xFF, j[0]);
    EXPECT_EQ(0xD8, j[1]);
    EXPECT_EQ(0xFF, j[2]);
    EXPECT_EQ(0xE1, j[3]);
    // Six bytes come first: the start marker, the APP1 marker and its length, two bytes each. "II"
    // says that the numbers which follow are little-endian.
    EXPECT_EQ(0, memcmp(&j[6], "Exif\0\0II", 8));
    // Orientation 6 (turn 90 degrees clockwise) in IFD0.
    const uint8_t* tiff = &j[12];
    // Offsets inside the Exif data count from the TIFF header, which begins at byte 12 of the
    // JPEG.
    const size_t tiffSize = j.size() - 12;
    // Reads beyond the end give 0, so a bad offset or count fails the checks below instead of
    // reading outside the buffer.
    auto rd16 = [&](size_t at) { return at + 2 <= tiffSize ? (uint32_t)(tiff[at] | (tiff[at + 1] << 8)) : 0u; };
    auto rd32 = [&](size_t at) { return at + 4 <= tiffSize ? rd16(at) | (rd16(at + 2) << 16) : 0u; };
    // IFD0 is expected directly after the 8-byte TIFF header. Its 2-byte count puts entry i at 10
    // + 12 * i, with the value 8 bytes into the entry.
    uint32_t n = rd16(8);
    int orientation = 0, exifPointers = 0;
    uint32_t exifIfd = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = 10 + 12 * (size_t)i;
        if (rd16(e) == 0x0112) orientation = (int)rd16(e + 8);
        if (rd16(e) == 0x8769) {
            exifPointers++;
            exifIfd = rd32(e + 8);
        }
    }
    EXPECT_EQ(6, orientation);
    // Exactly one pointer to the Exif directory, and it leads to the shooting data.
    EXPECT_EQ(1, exifPointers);
    ASSERT_GT(exifIfd, 8u);
    uint32_t m = rd16(exifIfd);
    bool exposureTime = false;
    for (uint32_t i = 0; i < m; ++i)
        if (rd16(exifIfd + 2 + 12 * (size_t)i) == 0x829A) exposureTime = true;
    EXPECT_TRUE(exposureTime);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, j.data(), (unsigned long)j.size());
    ASSERT_EQ(JPEG_HEADER_OK, jpeg_read_header(&cinfo, TRUE));
    // The embedded picture keeps the unturned sensor shape; the turn is expressed by the
    // orientation tag alone.
    EXPECT_EQ((JDIMENSION)W, cinfo.image_width);
    EXPECT_EQ((JDIMENSION)H, cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    EXPECT_FALSE(K7RGetJpgFromImage(s, ""));
    EXPECT_FALSE(K7RGetJpgFromImage(s, nullptr));
    K7RDestroySession(s);
}

// ---- Threads ----

TEST_F(K7RSdk, SessionsDevelopOnManyThreadsAtOnce) {
    // The expected picture is made on one thread first, so the threads are compared with a result
    // that had no competition.
    K7RSESSION ref = Open(incand);
    ASSERT_TRUE(K7RProcessPreview(ref, 300, 200));
    Image expect;
    ASSERT_TRUE(TakeResult(ref, 300, 200, expect));
    K7RDestroySession(ref);
    const int threads = 4;
    // Sized before the threads start, and each thread writes just its own element, so no lock is
    // needed.
    std::vector<int> same(threads, 0);
    std::vector<std::thread> t;
    for (int i = 0; i < threads; ++i)
        t.emplace_back([&, i]() {
            K7RSESSION s = K7RCreateSession(incand.c_str());
            // Leaving early keeps same[i] at 0, which the final check reports as a failure of that
            // thread.
            if (!K7RGetImageProperties(s)) return;
            for (int k = 0; k < 3; ++k) {
                Image img;
                if (K7RProcessPreview(s, 300, 200) && TakeResult(s, 300, 200, img) && img.px == expect.px) same[i]++;
            }
            K7RDestroySession(s);
        });
    // The counters may be read only after the joins.
    for (auto& x : t) x.join();
    for (int i = 0; i < threads; ++i) EXPECT_EQ(3, same[i]) << i;
}

// ---- The tool itself ----

namespace {
// Runs k7rwrite (beside the test) and answers its exit code.
DWORD RunTool(const std::string& args) {
    // No folder is given, so Windows looks first in the one the running test was loaded from.
    std::string cmd = "k7rwrite.exe " + args;
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi;
    // CreateProcessA takes its command line as a writable buffer, so the text is copied and given
    // its own NUL.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFF;
    WaitForSingleObject(pi.hProcess, 60000);
    // The two fallback codes tell a tool that did not start (0xFFFF) from one whose exit code
    // could not be read (0xFFFE). After a timeout the code is STILL_ACTIVE, 259, which matches no
    // code a test expects.
    DWORD code = 0xFFFE;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}
}  // namespace

TEST_F(K7RSdk, ToolRefusesBadArguments) {
    const std::string out = dir + "\\refused.k7r";
    // Bad options, values and metadata paths end with code 2, while a TIFF that cannot be read
    // ends with 1.
    struct Case {
        std::string args;
        DWORD code;
    } cases[] = {{"", 2},
                 {"--scene 7x7 \"" + out + "\"", 2},
                 {"--meta \"" + dir + "\\nometa.txt\" \"" + out + "\"", 2},
                 {"--set wb=Moonlight \"" + out + "\"", 2},
                 {"--tiff \"" + dir + "\\notiff.tif\" \"" + out + "\"", 1},
                 {"--bogus \"" + out + "\"", 2}};
    for (const Case& c : cases) {
        // Removes a leftover of an earlier case, so a file found after the run must come from this
        // one.
        DeleteFileA(out.c_str());
        EXPECT_EQ(c.code, RunTool(c.args)) << c.args;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str())) << c.args;
    }
    const std::string ok = dir + "\\small.k7r", jpg = dir + "\\small.jpg";
    ASSERT_EQ(0u, RunTool("--scene 64x48 --set seed=9 --export-jpeg \"" + jpg + "\" \"" + ok + "\""));
    K7RSESSION s = Open(ok);
    EXPECT_EQ(64, K7RImageWidth(s));
    EXPECT_EQ(48, K7RImageHeight(s));
    K7RDestroySession(s);
    std::vector<uint8_t> j = k7rtest::ReadAll(jpg);
    ASSERT_GT(j.size(), 4u);
    EXPECT_EQ(0xD8, j[1]);
}

TEST_F(K7RSdk, ToolWritesAFileFromATiffAndAMetadataFile) {
    std::string tif = dir + "\\scene.tif", meta = dir + "\\meta.txt", out = dir + "\\fromtiff.k7r";
    // The scene has the size that the patch layout was made for, so the patches can be used on the
    // result.
    k7rw::Scene scene = k7rw::MakeSyntheticScene(W, H);
    std::string err;
    ASSERT_TRUE(k7rw::SaveTiffScene(tif, scene, &err)) << err;
    const char* text = "make=Tiffmaker\nmodel=Tiffmaker T1\nshutter=1/60\naperture=4\niso=800\nwb=Shade\n"
                       "date=2024:02:29 23:59:58\nrotation=180\nbits=13\n";
    ASSERT_TRUE(k7rtest::WriteAll(meta, std::vector<uint8_t>(text, text + strlen(text))));
    ASSERT_EQ(0u, RunTool("--tiff \"" + tif + "\" --meta \"" + meta + "\" \"" + out + "\""));

    K7RSESSION s = Open(out);
    char v[256];
    // The text values must come back as the metadata file gave them. TIME is its date line as Unix
    // seconds, read as UTC, so the local time zone must have no influence.
    struct {
        const char* name;
        const char* value;
    } expect[] = {{"CAMMANUF", "Tiffmaker"}, {"CAMMODEL", "Tiffmaker T1"}, {"SH_DESC", "1/60"}, {"AP_DESC", "4"},
                  {"ISO", "800"}, {"WB_DESC", "Shade"}, {"WB_DESC_ORIG", "Shade"}, {"TIME", "1709251198"},
                  {"ROTATION", "180"}};
    for (const auto& e : expect) {
        ASSERT_TRUE(K7RGetProperty(s, e.name, v)) << e.name;
        EXPECT_STREQ(e.value, v) << e.name;
    }
    Image img = DevelopFull(s);
    ASSERT_EQ(W, img.w);
    // Turned by 180 degrees: the grey patch is neutral where the turn puts it.
    const k7rw::Patch* g = FindPatch(patches, "grey18");
    double m[3];
    // A half turn reverses both axes, so the range X0 to X1 becomes W - X1 to W - X0, and the rows
    // likewise with H.
    img.Mean(W - g->X1, H - g->Y1, W - g->X0, H - g->Y0, m);
    EXPECT_NEAR(m[1], m[0], 3);
    EXPECT_NEAR(m[1], m[2], 3);
    EXPECT_NEAR(118, m[1], 25);
    K7RDestroySession(s);
}

// ---- Fuzzed files through the SDK ----

TEST_F(K7RSdk, FuzzedFilesNeverCrashTheSdk) {
    k7rw::Options o = k7rw::DefaultOptions();
    // A small preview and a 48 x 32 scene keep a thousand rounds of writing and developing short.
    o.JpegMaxSide = 32;
    std::vector<uint8_t> good;
    std::string err;
    ASSERT_TRUE(k7rw::BuildK7R(k7rw::MakeSyntheticScene(48, 32), o, good, &err));
    std::string p = dir + "\\fuzz.k7r";
    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    uint64_t st = 99;
    auto rnd = [&]() {
        st = st * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are used because the low bits of such a generator repeat after short
        // periods.
        return (uint32_t)(st >> 33);
    };
    int opened = 0;
    auto start = std::chrono::steady_clock::now();
    for (int it = 0; it < 1000; ++it) {
        std::vector<uint8_t> f = good;
        // Every third file is cut at a random length, which may be 0. The loop below checks for
        // that, as taking a remainder by an empty size would divide by zero.
        if (it % 3 == 0) f.resize(rnd() % f.size());
        int n = 1 + rnd() % 6;
        for (int k = 0; k < n && !f.empty(); ++k) {
            // Odd rounds hit the first 256 bytes, where a flipped bit is more likely to upset the
            // file's structure than among the pixels; even rounds hit any position.
            size_t pos = (it % 2) ? rnd() % std::min<size_t>(f.size(), 256) : rnd() % f.size();
            f[pos] ^= (uint8_t)(1u << (rnd() % 8));
        }
        ASSERT_TRUE(k7rtest::WriteAll(p, f) || f.empty());
        K7RSESSION s = K7RCreateSession(p.c_str());
        // A damaged file may still open. The answers of the calls inside are ignored, since
        // returning at all is what is tested.
        if (K7RGetImageProperties(s)) {
            ++opened;
            char v[256];
            K7RGetProperty(s, "CAMMANUF", v);
            K7RProcessPreview(s, 24, 16);
            K7RProcessImage(s, nullptr, nullptr);
            K7RGetJpgFromImage(s, (dir + "\\fuzz.jpg").c_str());
        }
        K7RDestroySession(s);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // If no file opened, the develop calls above would not have run and the test would prove
    // little.
    EXPECT_GT(opened, 0);
    printf("sdk fuzz: 1000 files, %d opened, %.2f s\n", opened, secs);
}
