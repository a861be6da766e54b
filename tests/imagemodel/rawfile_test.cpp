// Writes into users' files: the annotations kept in raw files (mark,
// rotation, white balance) and saving an image over a file.
#include "model_test_support.h"
#include "k7rwrite_lib.h"

#include <string.h>
#include <string>
#include <vector>

using namespace modeltest;
using namespace CImageObject;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

// Each test starts from its own freshly written raw file and one image with an open session on it.
// Most tests change m_Image and then read the property back through FileProperty, so the state in
// memory and the state on disk are checked apart.
class RawFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Path = m_Folder("shot.k7r");
        k7rw::Options o = k7rw::DefaultOptions();
        o.JpegMaxSide = 64;
        // The two descriptions differ, so a later "Overcast" in WB_DESC can only have come from
        // WB_DESC_ORIG and not from the value the file started with.
        o.Props.Set("WB_DESC", "Sunlight");
        o.Props.Set("WB_DESC_ORIG", "Overcast");
        std::string error;
        ASSERT_TRUE(k7rw::WriteK7RFile(m_Path, k7rw::MakeSyntheticScene(64, 48), o, &error)) << error;
        m_Image = ImageForFile(m_Path, IMAGE_TYPE_K7R);
        // The session has to exist before GetRawSession can hand it on for reading the properties.
        // If one of these asserts fails, gtest leaves out the test body but still runs TearDown.
        ASSERT_NE(0u, CreateRawSession(m_Image));
        ASSERT_TRUE(K7RGetImageProperties(GetRawSession(m_Image)));
    }
    void TearDown() override { Kro0Release(m_Image); }

    // The image as a new session of the reopened file sees it.
    std::string FileProperty(const char* name) { return RawFileProperty(m_Path, name); }
    // Gives the image a known starting value. An ASSERT in a helper returns from the helper only,
    // so after a failure here the calling test still goes on, already marked as failed.
    void Short(int32_t id, int16_t v) { ASSERT_TRUE(SetShortProperty(m_Image, id, v)); }
    void MakeReadOnly() { ASSERT_TRUE(SetFileAttributesA(m_Path.c_str(), FILE_ATTRIBUTE_READONLY)); }
    bool IsFileReadOnly() { return (GetFileAttributesA(m_Path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0; }

    ScratchFolder m_Folder;
    std::string m_Path;
    KROOBJ m_Image = 0;
};

TEST_F(RawFileTest, MarkSurvivesReopening) {
    // A new file holds mark 0, so the "5" read below must come from the write.
    ASSERT_EQ("0", FileProperty("MARKBITS"));
    EXPECT_EQ(1, SetMark(m_Image, 5, 1));
    EXPECT_EQ(5, GetMark(m_Image));
    EXPECT_EQ("5", FileProperty("MARKBITS"));
    // Without the write flag only the image changes.
    EXPECT_EQ(1, SetMark(m_Image, 2, 0));
    EXPECT_EQ(2, GetMark(m_Image));
    // The file still holds the 5 from the first call while the image already holds 2.
    EXPECT_EQ("5", FileProperty("MARKBITS"));
}

TEST_F(RawFileTest, WritesKeepTheReadOnlyAttribute) {
    // The attribute is set before the first write and checked again after each of the three
    // writers, since each must get its value into a read-only file and leave the attribute set.
    // The stored value is compared too, because a write that was silently refused would also keep
    // the attribute.
    MakeReadOnly();
    EXPECT_EQ(1, SetMark(m_Image, 3, 1));
    EXPECT_TRUE(IsFileReadOnly());
    EXPECT_EQ("3", FileProperty("MARKBITS"));

    // Orientation 1 stands for 0 degrees, so a turn by 90 must store exactly "90".
    Short(PROP_ORIENTATION, 1);
    EXPECT_EQ(1, RotateOrientation(m_Image, 90, 1));
    EXPECT_TRUE(IsFileReadOnly());
    EXPECT_EQ("90", FileProperty("ROTATION"));

    EXPECT_EQ(1, SetWhiteBalance(m_Image, WB_SHADE, 1));
    EXPECT_TRUE(IsFileReadOnly());
    EXPECT_EQ("Shade", FileProperty("WB_DESC"));
    EXPECT_EQ(1, CImageObject::IsReadOnly(m_Image));
}

TEST_F(RawFileTest, RotationSurvivesReopening) {
    // Codes 1, 6, 3 and 8 go with the stored angles 0, 90, 180 and 270. The stored angle is the
    // starting angle plus the turn, brought into 0..359: code 8 is 270, plus 90 makes 360, stored
    // as "0" with code 1; 450 becomes 90 and -270 becomes 90. In the last row the angle 45 is
    // stored although the code stays 0.
    struct { int start, degrees, code; const char* stored; } table[] = {
        {8, 90, 1, "0"}, {1, -90, 8, "270"}, {1, 90, 6, "90"}, {6, 90, 3, "180"}, {3, 180, 1, "0"},
        {1, 450, 6, "90"}, {1, -270, 6, "90"}, {0, 45, 0, "45"}};
    for (auto& c : table) {
        // Every row sets its own start, so no row builds on the turn made by the row before it.
        Short(PROP_ORIENTATION, (int16_t)c.start);
        ASSERT_EQ(1, RotateOrientation(m_Image, c.degrees, 1)) << c.start << " by " << c.degrees;
        // Starting at -1, which no row expects, makes a getter that leaves the value untouched
        // show up as a failure.
        int32_t code = -1;
        ASSERT_EQ(1, GetIntegerProperty(m_Image, PROP_ORIENTATION, &code));
        EXPECT_EQ(c.code, code) << c.start << " by " << c.degrees;
        EXPECT_EQ(c.stored, FileProperty("ROTATION")) << c.start << " by " << c.degrees;
    }
    Short(PROP_ORIENTATION, 1);
    EXPECT_EQ(1, RotateOrientation(m_Image, 90, 0));
    // The 45 is what the last table row wrote, so a row added after it changes the value expected
    // here.
    EXPECT_EQ("45", FileProperty("ROTATION")) << "without the write flag the file stays";
}

TEST_F(RawFileTest, WhiteBalanceSurvivesReopening) {
    // Indexes 0 to 8 each have a fixed name that must reach the file; WB_ORIGINAL has none of its
    // own and is tested after the loop.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(1, SetWhiteBalance(m_Image, i, 1)) << i;
        EXPECT_EQ(WhiteBalanceName(i), FileProperty("WB_DESC")) << i;
        int index = -1;
        // With 0 as last argument the getters answer for the image's current description. It
        // follows a set that is not written to the file as well, as "Flash" shows further down.
        EXPECT_EQ(1, GetWhiteBalanceIndex(m_Image, &index, 0));
        EXPECT_EQ(i, index);
    }
    // "Original" stands for the file's own description.
    EXPECT_EQ(1, SetWhiteBalance(m_Image, WB_ORIGINAL, 1));
    EXPECT_EQ("Overcast", FileProperty("WB_DESC"));
    char text[64];
    ASSERT_EQ(1, GetWhiteBalanceText(m_Image, text, sizeof text, 0));
    EXPECT_STREQ("Overcast", text);
    ASSERT_EQ(1, GetWhiteBalanceText(m_Image, text, sizeof text, 1));
    EXPECT_STREQ("Overcast", text);
    int index = -1;
    EXPECT_EQ(1, GetWhiteBalanceIndex(m_Image, &index, 1));
    EXPECT_EQ(WB_OVERCAST, index);

    // Without the write flag: the image's description only, result 0.
    EXPECT_EQ(0, SetWhiteBalance(m_Image, WB_FLASH, 0));
    ASSERT_EQ(1, GetWhiteBalanceText(m_Image, text, sizeof text, 0));
    EXPECT_STREQ("Flash", text);
    EXPECT_EQ("Overcast", FileProperty("WB_DESC"));

    // Indexes outside 0..9 change nothing.
    for (int bad : {-1, 10, 1000}) {
        // The result 0 alone proves little, because a set without the write flag returns 0 too and
        // still changes the image. So both sides are compared: the file must keep "Overcast" and
        // the image "Flash".
        EXPECT_EQ(0, SetWhiteBalance(m_Image, bad, 1)) << bad;
        EXPECT_EQ("Overcast", FileProperty("WB_DESC"));
        ASSERT_EQ(1, GetWhiteBalanceText(m_Image, text, sizeof text, 0));
        EXPECT_STREQ("Flash", text);
    }
}

TEST_F(RawFileTest, OriginalWithoutOwnDescriptionTakesTheDefaultText) {
    k7rw::Options o = k7rw::DefaultOptions();
    o.JpegMaxSide = 64;
    o.Props.Remove("WB_DESC_ORIG");
    std::string path = m_Folder("plain.k7r"), error;
    ASSERT_TRUE(k7rw::WriteK7RFile(path, k7rw::MakeSyntheticScene(32, 32), o, &error)) << error;
    // The test creates no raw session for this image, unlike SetUp; SetWhiteBalance has to reach
    // the file from the image alone.
    KROOBJ image = ImageForFile(path, IMAGE_TYPE_K7R);
    EXPECT_EQ(1, SetWhiteBalance(image, WB_ORIGINAL, 1));
    EXPECT_EQ("Auto", RawFileProperty(path, "WB_DESC"));   // string 51 of the test strings
    Kro0Release(image);
}

TEST_F(RawFileTest, FileThatCannotBeReachedIsNotWritten) {
    // The image object carries a path at which no file was ever written. All three writers must
    // answer 0, and the Exists check below shows that they open a file and do not create one.
    KROOBJ gone = ImageForFile(m_Folder("missing.k7r"), IMAGE_TYPE_K7R);
    EXPECT_EQ(0, SetMark(gone, 1, 1));
    EXPECT_EQ(0, RotateOrientation(gone, 90, 1));
    EXPECT_EQ(0, SetWhiteBalance(gone, 1, 1));
    EXPECT_FALSE(Exists(m_Folder("missing.k7r")));
    Kro0Release(gone);
}

TEST_F(RawFileTest, OtherFilesAreLeftAlone) {
    std::string jpeg = m_Folder("photo.jpg");
    ASSERT_TRUE(WritePatternJpeg(jpeg, 16, 16));
    // The whole content is compared afterwards, so a writer that changed the file and still
    // returned 0 would be caught.
    std::string before = ReadFileBytes(jpeg);
    KROOBJ image = ImageForFile(jpeg, IMAGE_TYPE_JPEG);
    EXPECT_EQ(0, SetMark(image, 1, 1));
    EXPECT_EQ(0, RotateOrientation(image, 90, 1));
    EXPECT_EQ(0, SetWhiteBalance(image, 1, 1));
    EXPECT_EQ(before, ReadFileBytes(jpeg));
    char text[16];
    EXPECT_EQ(0, GetWhiteBalanceText(image, text, sizeof text, 0));
    Kro0Release(image);
}

TEST_F(RawFileTest, FilePathFollowsARename) {
    std::string renamed = m_Folder("renamed.k7r");
    // Windows refuses to rename a file that is held open without delete sharing, so this also
    // requires that the live session keeps no such handle.
    ASSERT_TRUE(MoveFileA(m_Path.c_str(), renamed.c_str()));
    EXPECT_EQ(1, SetFilePath(m_Image, renamed.c_str()));
    char path[MAX_PATH];
    ASSERT_EQ(1, GetFilePath(m_Image, path));
    EXPECT_STREQ(renamed.c_str(), path);
    K7RSESSION s = GetRawSession(m_Image);
    EXPECT_TRUE(K7RGetImageProperties(s)) << "the session reads the file under its new name";
    m_Path = renamed;

    // The answer is the raw session's: 0 for an image that is not a raw file.
    KROOBJ jpeg = Kro0CreateObj(KRO_CLASS_IMAGE);
    EXPECT_EQ(0, SetFilePath(jpeg, "C:\\x.jpg"));
    Kro0Release(jpeg);
}

// ---- Saving over files ----

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override { m_Image = MakePatternImage(64, 48); }
    void TearDown() override { Kro0Release(m_Image); }

    // Saves m_Image with a minimal request and returns the result of SaveToFile, 0 on success.
    // Only a JPEG save passes options; any other type gets a null pointer there.
    int Save(const std::string& path, int fileType = IMAGE_TYPE_JPEG) {
        int32_t jpeg[2] = {0, 90};
        ImageSaveRequest r;
        // Clearing the request first leaves the fields not set below at zero, the Cancel callback
        // among them.
        memset(&r, 0, sizeof r);
        r.Size = sizeof r;
        r.FileType = fileType;
        r.Reserved2 = 1;
        r.JpegOptions = fileType == IMAGE_TYPE_JPEG ? jpeg : nullptr;
        return SaveToFile(m_Image, &r, Wide(path).c_str());
    }
    // Lists files left over from a save: names that start with "Save" or contain ".tmp". Names of
    // target files in these tests must match neither pattern, or they would be counted as
    // leftovers.
    std::vector<std::string> TempFiles() {
        std::vector<std::string> v;
        for (const std::string& f : m_Folder.Files())
            if (f.compare(0, 4, "Save") == 0 || f.find(".tmp") != std::string::npos) v.push_back(f);
        return v;
    }

    ScratchFolder m_Folder;
    KROOBJ m_Image = 0;
};

TEST_F(SaveTest, NewFile) {
    // Counted before the save and compared at the very end. The reopened image must be released
    // before that, as its own blocks would otherwise be counted as left behind.
    int32_t blocks = kroHeapCount(0);
    std::string path = m_Folder("new.jpg");
    ASSERT_EQ(0, Save(path));
    KROOBJ back = Kro0CreateObj(KRO_CLASS_IMAGE);
    ASSERT_EQ(0, OpenFull(back, Wide(path).c_str()));
    KroSize size = {0, 0};
    KroCall(back, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    EXPECT_EQ(64, size.Width);
    EXPECT_EQ(48, size.Height);
    Kro0Release(back);
    EXPECT_TRUE(TempFiles().empty());
    KROHBLK left = 0;
    EXPECT_EQ(0, GetPropertyBytes(m_Image, PROP_THUMBNAIL_DIB, &left, 4)) << "no thumbnail left on the image";
    EXPECT_EQ(blocks, kroHeapCount(0)) << "the thumbnail blocks are freed";
}

TEST_F(SaveTest, TiffFile) {
    std::string path = m_Folder("new.tif");
    ASSERT_EQ(0, Save(path, IMAGE_TYPE_TIFF));
    std::string bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    // These four bytes open a little-endian TIFF file. The signature ends in a zero byte, so it is
    // compared by length and not as a C string.
    EXPECT_EQ(0, memcmp(bytes.data(), "II*\0", 4));
}

TEST_F(SaveTest, OverAnExistingFileReplacesItAndKeepsItsAttributes) {
    std::string path = m_Folder("old.jpg");
    // The old content is no JPEG, so the bytes FF D8 found at the start afterwards can only come
    // from the new file.
    ASSERT_TRUE(WriteFileBytes(path, "old content"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(0, Save(path));
    std::string bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // Written as char literals because std::string holds char, which may be signed; compared with
    // the integer 0xFF, the byte would then be -1 and never match.
    EXPECT_EQ('\xFF', bytes[0]);
    EXPECT_EQ('\xD8', bytes[1]);
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SaveTest, FailedSaveLeavesTheOriginalAsItWas) {
    std::string path = m_Folder("keep.jpg");
    ASSERT_TRUE(WritePatternJpeg(path, 10, 10));
    std::string before = ReadFileBytes(path);
    // The image I/O refuses a file type it does not write.
    EXPECT_EQ(KRO_IO_ERR_NOT_SUPPORTED, Save(path, 7));
    EXPECT_EQ(before, ReadFileBytes(path));
    EXPECT_TRUE(TempFiles().empty());
    // An image without pixels cannot be saved either.
    KROOBJ empty = Kro0CreateObj(KRO_CLASS_IMAGE);
    // Save works on m_Image, so the empty image takes its place for one call. It is swapped back
    // before the release, so that the empty image is freed here and TearDown frees the pattern
    // image.
    std::swap(empty, m_Image);
    EXPECT_NE(0, Save(path));
    std::swap(empty, m_Image);
    Kro0Release(empty);
    EXPECT_EQ(before, ReadFileBytes(path));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SaveTest, CancelledSaveLeavesTheOriginal) {
    std::string path = m_Folder("cancel.jpg");
    ASSERT_TRUE(WriteFileBytes(path, "precious"));
    int32_t jpeg[2] = {0, 90};
    ImageSaveRequest r;
    memset(&r, 0, sizeof r);
    r.Size = sizeof r;
    r.FileType = IMAGE_TYPE_JPEG;
    r.Reserved2 = 1;
    r.ProgressFrom = 0;
    r.ProgressTo = 100;
    // Answers 1 whenever it is asked, so the save is called off the first time it checks. A lambda
    // without captures converts to the plain function pointer needed here.
    r.Cancel = [](void*) -> int32_t { return 1; };
    r.JpegOptions = jpeg;
    EXPECT_NE(0, SaveToFile(m_Image, &r, Wide(path).c_str()));
    EXPECT_EQ("precious", ReadFileBytes(path));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SaveTest, TargetInAFolderThatDoesNotExist) {
    std::string path = m_Folder.Path() + "no such folder\\x.jpg";
    EXPECT_NE(0, Save(path));
    EXPECT_FALSE(Exists(path));
    // A null request must come back as a parameter error and not be read.
    EXPECT_EQ(KRO_IO_ERR_PARAM, SaveToFile(m_Image, nullptr, L""));
}

TEST_F(SaveTest, TargetThatIsAFolderStays) {
    std::string path = m_Folder("folder.jpg");
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_NE(0, Save(path));
    // The step that puts the new file in the target's place must not delete or move a folder of
    // that name.
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(TempFiles().empty());
    RemoveDirectoryA(path.c_str());
}

}  // namespace
