// Writing properties and adjustments into K7R files: only the changed names
// are merged, mosaic and JPEG bytes stay, concurrent writers both keep their
// change, read-only files stay read-only, failures leave the file intact.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>

#include "K7RSDK.h"
#include "k7r_format.h"
#include "k7r_testutil.h"

namespace {

// Holds copies of the bytes, not pointers into the file image, so a Parts taken before a write can
// still be compared after the file has been replaced.
struct Parts {
    std::vector<uint8_t> mosaic, jpeg;
    k7r::PropertyList props;
};

// Parses the raw bytes with the k7r parser directly, without a K7RSESSION, so the comparison does
// not rest on the session code under test. On a parse failure it returns false and leaves p
// untouched.
bool ReadParts(const std::string& path, Parts& p) {
    std::vector<uint8_t> f = k7rtest::ReadAll(path);
    k7r::MemorySource src(f.data(), f.size());
    k7r::RawFileInfo info;
    if (!k7r::ParseRawFile(src, info, nullptr)) return false;
    p.mosaic.assign(f.begin() + info.MosaicOffset, f.begin() + info.MosaicOffset + info.MosaicSize);
    p.jpeg.assign(f.begin() + info.JpegOffset, f.begin() + info.JpegOffset + info.JpegSize);
    p.props = info.Properties;
    return true;
}

// A failed lookup becomes a text that no test stores, so it shows up as an ordinary mismatch in
// EXPECT_EQ.
std::string Prop(K7RSESSION s, const char* name) {
    char v[256];
    return K7RGetProperty(s, name, v) ? std::string(v) : std::string("<missing>");
}

// One 320 x 240 file is made for the suite, and the tests change copies of it under different
// names, so none sees another's edits. The folder itself is shared: a leftover from one test is
// also counted by StrayFiles in a later one.
class K7RWrite : public ::testing::Test {
protected:
    static std::string dir, pristine;
    static void SetUpTestSuite() {
        dir = k7rtest::TempFolder("k7rsdk_write_test");
        pristine = dir + "\\pristine.k7r";
        ASSERT_TRUE(k7rtest::MakeK7R(pristine, 320, 240));
    }
    static void TearDownTestSuite() { k7rtest::RemoveFolder(dir); }

    std::string Fresh(const char* name) {
        std::string p = dir + "\\" + name;
        // CopyFileA cannot overwrite a read-only target, so the attribute is cleared first. If the
        // file does not exist yet the call just fails, which is why its result is ignored.
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(CopyFileA(pristine.c_str(), p.c_str(), FALSE));
        return p;
    }
    // The caller owns the returned session and must pass it to K7RDestroySession. A failed load is
    // recorded as a test failure, but the session is returned all the same.
    static K7RSESSION Open(const std::string& path) {
        K7RSESSION s = K7RCreateSession(path.c_str());
        EXPECT_TRUE(K7RGetImageProperties(s));
        return s;
    }
    // Files in the folder other than the test's own: leftovers of a write.
    static size_t StrayFiles() {
        size_t n = 0;
        // Names shorter than four characters count as stray before substr is reached; for them
        // size() - 4 would wrap around and substr would throw.
        for (const std::string& f : k7rtest::ListFolder(dir))
            if (f.size() < 4 || f.substr(f.size() - 4) != ".k7r") {
                printf("stray file: %s\n", f.c_str());
                ++n;
            }
        return n;
    }
};
std::string K7RWrite::dir, K7RWrite::pristine;

}  // namespace

TEST_F(K7RWrite, MarkRotateAndWhiteBalanceSurviveReopening) {
    std::string p = Fresh("annotate.k7r");
    Parts before;
    ASSERT_TRUE(ReadParts(p, before));
    K7RSESSION s = Open(p);
    ASSERT_TRUE(K7RSetProperty(s, "MARKBITS", "3"));
    ASSERT_TRUE(K7RSetProperty(s, "ROTATION", "90"));
    ASSERT_TRUE(K7RSetProperty(s, "WB_DESC", "Shade"));
    ASSERT_TRUE(K7RUpdateImageFileProps(s));
    K7RDestroySession(s);

    // A second session is needed so that the values come from the file and not from the first
    // session's memory.
    s = Open(p);
    EXPECT_EQ("3", Prop(s, "MARKBITS"));
    EXPECT_EQ("90", Prop(s, "ROTATION"));
    EXPECT_EQ("Shade", Prop(s, "WB_DESC"));
    // WB_DESC_ORIG was not set above: changing WB_DESC must leave the original setting alone.
    EXPECT_EQ("Sunlight", Prop(s, "WB_DESC_ORIG"));
    EXPECT_EQ("Vanto", Prop(s, "CAMMANUF"));
    // The rotation and the white balance are used: the develop is turned and
    // the daylight grey patch comes out warm under "Shade".
    ASSERT_TRUE(K7RProcessImage(s, nullptr, nullptr));
    void* rows;
    int32_t stride;
    ASSERT_TRUE(K7RGetDataBufferInfo(s, &rows, &stride));
    // The quarter turn makes 320 x 240 into 240 x 320, so a row holds at least 240 * 3 = 720
    // bytes; padding may make it longer.
    EXPECT_GE(stride, 240 * 3);
    const k7rw::Patch* g = k7rtest::FindPatch(k7rw::SyntheticPatches(320, 240), "grey18");
    ASSERT_NE(nullptr, g);
    // Sensor (x, y) is at (239 - y, x) in the turned picture.
    const int sx = (g->X0 + g->X1) / 2, sy = (g->Y0 + g->Y1) / 2;
    double warm = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            // Sensor x picks the row and sensor y, counted from 239 downwards, the column. For sx
            // = 100, sy = 60 and no offset the sample is in row 100, column 179, at byte 537 of
            // that row.
            const uint8_t* px = (const uint8_t*)rows + (size_t)(sx + dx) * stride + (239 - sy - dy) * 3;
            // Dividing each of the 7 x 7 = 49 differences by 49 makes the sum their mean. A
            // neutral grey would give about 0; a warm one has more in the first channel than in
            // the third.
            warm += (px[0] - px[2]) / 49.0;
        }
    EXPECT_GT(warm, 15);
    K7RDestroySession(s);

    Parts after;
    ASSERT_TRUE(ReadParts(p, after));
    EXPECT_TRUE(before.mosaic == after.mosaic);
    EXPECT_TRUE(before.jpeg == after.jpeg);
    // Everything else of the block is as it was.
    for (const auto& it : before.props.Items()) {
        if (it.first == "MARKBITS" || it.first == "ROTATION" || it.first == "WB_DESC") continue;
        ASSERT_NE(nullptr, after.props.Find(it.first)) << it.first;
        EXPECT_EQ(it.second, *after.props.Find(it.first)) << it.first;
    }
    // The loop finds lost or altered names, but an added one shows only in the count. Equal counts
    // also mean that the three changed names were already in the pristine block.
    EXPECT_EQ(before.props.Size(), after.props.Size());
    EXPECT_EQ(0u, StrayFiles());
}

TEST_F(K7RWrite, AdjustmentsAreStoredAndMadeCurrentAgain) {
    std::string p = Fresh("adjust.k7r");
    K7RSESSION s = Open(p);
    ASSERT_TRUE(K7RSetExposureAdjust(s, 1.0));
    ASSERT_TRUE(K7RSetContrastAdjust(s, -0.5));
    ASSERT_TRUE(K7RSetBlacknessAdjust(s, 0.3));
    ASSERT_TRUE(K7RSetHighlightAdjust(s, 0.7));
    ASSERT_TRUE(K7RSetSaturationAdjust(s, 0.4));
    ASSERT_TRUE(K7RSetSharpnessAdjust(s, -1.0));
    ASSERT_TRUE(K7RSetFillLightAdjust(s, 0.5));
    ASSERT_TRUE(K7RSetOutputColorspace(s, 3));
    ASSERT_TRUE(K7RSetHighPrecision(s, 1));
    ASSERT_TRUE(K7RSetColorGains(s, 1.0, 0.5, 1.0));
    ASSERT_TRUE(K7RProcessImage2(s, nullptr, nullptr, nullptr, 160, 120));
    std::vector<uint8_t> expect;
    void* rows;
    int32_t stride;
    ASSERT_TRUE(K7RGetDataBufferInfo(s, &rows, &stride));
    // The rows are copied because the buffer belongs to a session that is destroyed before the
    // comparison. stride * 120 takes in row padding as well, so that has to match too.
    expect.assign((uint8_t*)rows, (uint8_t*)rows + stride * 120);
    ASSERT_TRUE(K7RUpdateImageFileProps(s));
    K7RDestroySession(s);

    s = Open(p);
    // Values are compared as text, so number formatting is part of the check: 1.0 has to read "1"
    // and -1.0 "-1". The green gain 0.5 is a density of -log10(0.5) = 0.301, hence 30M, while
    // gains of 1 give 0C and 0Y.
    struct {
        const char* name;
        const char* value;
    } stored[] = {{"rpExposureCompensation", "1"}, {"rpContrast", "-0.5"}, {"rpShadow", "0.3"},
                  {"rpHighlight", "0.7"}, {"rpSaturation", "0.4"}, {"rpSharpness", "-1"},
                  {"rpFillFlash", "0.5"}, {"rpColorSpace", "3"}, {"rpHighPrecision", "1"},
                  {"rpColorAdjust", "0C30M0Y"}};
    for (const auto& e : stored) EXPECT_EQ(e.value, Prop(s, e.name)) << e.name;
    // A new session develops with the stored settings; after other values
    // were set, UseImageFileProps brings the stored ones back.
    ASSERT_TRUE(K7RSetExposureAdjust(s, -2.0));
    ASSERT_TRUE(K7RUseImageFileProps(s));
    // 30M read back is 10^-0.30 = 0.501, not 0.5. The exact gains are set again because the pixels
    // are compared byte for byte.
    ASSERT_TRUE(K7RSetColorGains(s, 1.0, 0.5, 1.0));  // the file keeps gains as whole colour-compensation steps
    ASSERT_TRUE(K7RProcessImage2(s, nullptr, nullptr, nullptr, 160, 120));
    ASSERT_TRUE(K7RGetDataBufferInfo(s, &rows, &stride));
    // High precision was not set in this session, so 48-bit pixels show that the flag came from
    // the file.
    EXPECT_EQ(K7R_PIXEL_RGB48, K7RGetImagePixelType(s));
    std::vector<uint8_t> got((uint8_t*)rows, (uint8_t*)rows + stride * 120);
    EXPECT_TRUE(got == expect);
    K7RDestroySession(s);
}

TEST_F(K7RWrite, TwoSessionsWritingDifferentNamesBothKeepTheirChange) {
    std::string p = Fresh("two.k7r");
    // Both sessions load the file before either writes. When b updates, the properties it loaded
    // lack a's change, so writing them back whole would lose MARKBITS.
    K7RSESSION a = Open(p), b = Open(p);
    ASSERT_TRUE(K7RSetProperty(a, "MARKBITS", "1"));
    ASSERT_TRUE(K7RSetProperty(b, "ROTATION", "270"));
    ASSERT_TRUE(K7RUpdateImageFileProps(a));
    ASSERT_TRUE(K7RUpdateImageFileProps(b));
    EXPECT_EQ("1", Prop(b, "MARKBITS"));  // b now sees a's change too
    K7RDestroySession(a);
    K7RDestroySession(b);
    K7RSESSION c = Open(p);
    EXPECT_EQ("1", Prop(c, "MARKBITS"));
    EXPECT_EQ("270", Prop(c, "ROTATION"));
    K7RDestroySession(c);

    // The same from many threads at once, each with its own name.
    std::string q = Fresh("many.k7r");
    const int n = 6;
    // The elements are int and not bool because each thread writes its own one at the same time;
    // neighbours in a vector<bool> may share a byte and would race.
    std::vector<int> ok(n, 0);
    std::vector<std::thread> t;
    // The lambda copies i, which changes while the threads run. The rest is taken by reference,
    // which holds because the threads are joined before those variables go out of scope.
    for (int i = 0; i < n; ++i)
        t.emplace_back([&, i]() {
            K7RSESSION s = K7RCreateSession(q.c_str());
            if (K7RGetImageProperties(s)) {
                std::string name = "WRITER" + std::to_string(i);
                ok[i] = K7RSetProperty(s, name.c_str(), std::to_string(i * 11).c_str()) &&
                        K7RUpdateImageFileProps(s);
            }
            K7RDestroySession(s);
        });
    for (auto& x : t) x.join();
    K7RSESSION d = Open(q);
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(ok[i]) << i;
        // Each writer has its own value, so writer 4 must read back "44" and a mix-up between
        // names would show.
        EXPECT_EQ(std::to_string(i * 11), Prop(d, ("WRITER" + std::to_string(i)).c_str())) << i;
    }
    K7RDestroySession(d);
    EXPECT_EQ(0u, StrayFiles());
}

TEST_F(K7RWrite, AWriteWaitsForAReaderThatHoldsTheFileBriefly) {
    std::string p = Fresh("held.k7r");
    K7RSESSION s = Open(p);
    ASSERT_TRUE(K7RSetProperty(s, "MARKBITS", "1"));
    // A reader as the thumbnail loader opens files: sharing everything.
    HANDLE reader = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    // The handle is closed from a second thread because this one is busy inside the update while
    // the 300 ms pass.
    std::thread release([reader]() {
        Sleep(300);
        CloseHandle(reader);
    });
    // EXPECT and not ASSERT: leaving the test here with the thread still joinable would end the
    // program through std::terminate.
    EXPECT_TRUE(K7RUpdateImageFileProps(s));
    release.join();
    K7RDestroySession(s);
    K7RSESSION c = Open(p);
    EXPECT_EQ("1", Prop(c, "MARKBITS"));
    K7RDestroySession(c);
    EXPECT_EQ(0u, StrayFiles());
}

TEST_F(K7RWrite, ReadOnlyFileIsWrittenAndStaysReadOnly) {
    std::string p = Fresh("readonly.k7r");
    ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    K7RSESSION s = Open(p);
    ASSERT_TRUE(K7RSetProperty(s, "MARKBITS", "5"));
    ASSERT_TRUE(K7RUpdateImageFileProps(s));
    K7RDestroySession(s);
    DWORD attrs = GetFileAttributesA(p.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attrs);
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_READONLY);
    s = Open(p);
    EXPECT_EQ("5", Prop(s, "MARKBITS"));
    K7RDestroySession(s);
    // Windows refuses to delete a read-only file, so the attribute is cleared before the suite
    // removes its folder.
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(K7RWrite, FailedWritesLeaveTheFileIntact) {
    // The file is held open by someone who allows neither writing nor
    // deleting: the swap cannot happen.
    std::string p = Fresh("locked.k7r");
    std::vector<uint8_t> before = k7rtest::ReadAll(p);
    K7RSESSION s = Open(p);
    ASSERT_TRUE(K7RSetProperty(s, "MARKBITS", "7"));
    // With FILE_SHARE_READ alone, opening the file for writing or deleting fails with a sharing
    // violation until this handle is closed.
    HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_FALSE(K7RUpdateImageFileProps(s));
    CloseHandle(h);
    EXPECT_TRUE(before == k7rtest::ReadAll(p));
    EXPECT_EQ(0u, StrayFiles());
    // Once free, the same session's change goes in.
    EXPECT_TRUE(K7RUpdateImageFileProps(s));
    K7RDestroySession(s);

    // The file went bad after it was read: nothing is written.
    std::string q = Fresh("spoiled.k7r");
    s = Open(q);
    ASSERT_TRUE(K7RSetProperty(s, "MARKBITS", "9"));
    std::vector<uint8_t> bytes = k7rtest::ReadAll(q);
    // Half the length keeps the beginning and loses the tail. The session loaded the whole file
    // earlier, so the damage has to be noticed at the time of writing.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(k7rtest::WriteAll(q, bytes));
    EXPECT_FALSE(K7RUpdateImageFileProps(s));
    EXPECT_TRUE(bytes == k7rtest::ReadAll(q));
    K7RDestroySession(s);

    // The file was removed: the write fails and creates nothing.
    std::string r = Fresh("removed.k7r");
    s = Open(r);
    ASSERT_TRUE(K7RSetProperty(s, "MARKBITS", "2"));
    ASSERT_TRUE(DeleteFileA(r.c_str()));
    EXPECT_FALSE(K7RUpdateImageFileProps(s));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(r.c_str()));
    K7RDestroySession(s);

    // Over-long values never reach the file.
    std::string t = Fresh("overlong.k7r");
    before = k7rtest::ReadAll(t);
    s = Open(t);
    // The setter refuses the 300 characters, so no change is pending; the update that follows
    // counts having nothing to write as success.
    EXPECT_FALSE(K7RSetProperty(s, "MARKBITS", std::string(300, '1').c_str()));
    EXPECT_TRUE(K7RUpdateImageFileProps(s));  // nothing changed: nothing is written
    K7RDestroySession(s);
    EXPECT_TRUE(before == k7rtest::ReadAll(t));
    EXPECT_EQ(0u, StrayFiles());
}

TEST_F(K7RWrite, RenamedFileIsFollowed) {
    std::string p = Fresh("oldname.k7r"), q = dir + "\\newname.k7r";
    // MoveFileA fails if the target exists, so a file left by an earlier run is removed first.
    DeleteFileA(q.c_str());
    K7RSESSION s = Open(p);
    ASSERT_TRUE(MoveFileA(p.c_str(), q.c_str()));
    // The session was created with the old path. Without the new name the update would look for a
    // file that is gone and fail, as in the removed-file case above.
    ASSERT_TRUE(K7RSetFileName(s, q.c_str()));
    ASSERT_TRUE(K7RSetProperty(s, "MARKBITS", "4"));
    ASSERT_TRUE(K7RUpdateImageFileProps(s));
    K7RDestroySession(s);
    s = Open(q);
    EXPECT_EQ("4", Prop(s, "MARKBITS"));
    EXPECT_FALSE(K7RSetFileName(s, ""));
    EXPECT_FALSE(K7RSetFileName(s, nullptr));
    K7RDestroySession(s);
}
