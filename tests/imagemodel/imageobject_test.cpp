// The program's image class: descriptor, hooks, raw decode sessions, opening,
// linking and the file checks.
#include "model_test_support.h"
#include "k7rwrite_lib.h"

#include <atomic>
#include <string.h>
#include <thread>
#include <vector>

using namespace modeltest;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

// The fixture files are written once for the suite and shared by the tests, so a test must not
// change them. The tests check session ownership by counting: they hold one reference of their
// own, let the objects go and then look at how many references are left.
class ImageObjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Folder = new ScratchFolder;
        s_Raw = (*s_Folder)("shot.k7r");
        s_Raw2 = (*s_Folder)("second.k7r");
        s_Jpeg = (*s_Folder)("photo.jpg");
        std::string error;
        // The two raw files have swapped sides, 96 x 64 and 64 x 96, so the width tells which file
        // a session belongs to.
        k7rw::Options o = k7rw::DefaultOptions();
        o.JpegMaxSide = 64;
        ASSERT_TRUE(k7rw::WriteK7RFile(s_Raw, k7rw::MakeSyntheticScene(96, 64), o, &error)) << error;
        ASSERT_TRUE(k7rw::WriteK7RFile(s_Raw2, k7rw::MakeSyntheticScene(64, 96), o, &error)) << error;
        ASSERT_TRUE(WritePatternJpeg(s_Jpeg, 40, 30));
    }
    static void TearDownTestSuite() {
        delete s_Folder;
        s_Folder = nullptr;
    }

    // An image of the raw file with a session of its own; the test keeps one
    // more reference of that session in `extra` to see how many the objects drop.
    KROOBJ RawImageWithSession(K7RSESSION* session, const std::string& path = s_Raw) {
        // On return the session has two references: the one the object got from CreateRawSession
        // and the one retained here for the test. Without the second, the session would end with
        // the object and its count could no longer be checked.
        KROOBJ image = ImageForFile(path, IMAGE_TYPE_K7R);
        *session = CImageObject::CreateRawSession(image);
        EXPECT_NE(0u, *session);
        EXPECT_TRUE(K7RRetainSession(*session));
        return image;
    }

    // The test's own reference is the last one: it ends the session.
    static void ExpectOnlyOurReferenceLeft(K7RSESSION s) {
        // K7RDestroySession gives 1 while it still finds the session and 0 once it is gone. With
        // one reference left the results are 1, then 0. One drop too many makes the first call
        // return 0, and a leaked reference makes the second return 1.
        EXPECT_EQ(1, K7RDestroySession(s)) << "the objects dropped more references than they held";
        EXPECT_EQ(0, K7RDestroySession(s)) << "the objects kept a reference";
    }

    // A pointer rather than an object, so that the folder is created and deleted with the suite
    // and not at program start and exit.
    static ScratchFolder* s_Folder;
    static std::string s_Raw, s_Raw2, s_Jpeg;
};
ScratchFolder* ImageObjectTest::s_Folder = nullptr;
std::string ImageObjectTest::s_Raw, ImageObjectTest::s_Raw2, ImageObjectTest::s_Jpeg;

TEST_F(ImageObjectTest, DescriptorIsTheSixtyByteRecord) {
    // The record is read as fifteen 32-bit words, 15 x 4 = 60 bytes. The comparisons with the hook
    // addresses below work only where a pointer fills exactly one word, so this test belongs to a
    // 32-bit build.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&g_ImageClassDescriptor);
    ASSERT_EQ(60u, sizeof(KroClassDescriptor));
    EXPECT_EQ(60u, words[0]);
    EXPECT_EQ(0u, words[1]);
    EXPECT_EQ(0x63636970u, words[2]);
    EXPECT_EQ(0x70736369u, words[3]);
    EXPECT_EQ(12u, words[4]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ImageClassInitHook), words[5]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ImageClassDestroyHook), words[6]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ImageClassCopyHook), words[7]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ImageClassDispatchHook), words[8]);
    EXPECT_EQ(0u, words[9]);
    // This word is filled by registration, and the RegisterImageClass call at the end of the test
    // comes too late for it. The class must therefore be registered before the test starts.
    EXPECT_NE(0u, words[10]) << "the framework writes the base dispatcher at registration";
    for (int i = 11; i < 15; ++i) EXPECT_EQ(0u, words[i]) << i;
    EXPECT_EQ(12u, sizeof(RawDecodeSession));
    EXPECT_EQ(1, RegisterImageClass()) << "registering the same descriptor again is harmless";
}

TEST_F(ImageObjectTest, NewObjectHasEmptyPrivateData) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    ASSERT_NE(0u, image);
    EXPECT_EQ((uint32_t)KRO_CLASS_IMAGE, Kro0GetClass(image));
    EXPECT_TRUE(Kro0IsKindOf(image, KRO_CLASS_BASE_IMAGE));
    // GetSessionData hands out the object's own private record, not a copy, and gives null for an
    // object of another class. The plain base image below shows that GetRawSession turns that null
    // into session 0 instead of reading through it.
    RawDecodeSession* d = CImageObject::GetSessionData(image);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0u, d->Session);
    EXPECT_EQ(nullptr, d->LockEvent);
    EXPECT_EQ(nullptr, d->CancelEvent);
    EXPECT_EQ(0u, CImageObject::GetRawSession(image));
    Kro0Release(image);

    KROOBJ plain = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    EXPECT_EQ(nullptr, CImageObject::GetSessionData(plain));
    EXPECT_EQ(0u, CImageObject::GetRawSession(plain));
    Kro0Release(plain);
}

TEST_F(ImageObjectTest, DispatchAnswersTheSessionAndPassesTheRestOn) {
    K7RSESSION s;
    KROOBJ image = RawImageWithSession(&s);
    // The framework call and the static method must give the same handle, since callers may ask
    // either way.
    EXPECT_EQ((intptr_t)s, KroCall(image, KRO_IMAGE_GET_RAW_SESSION));
    EXPECT_EQ(s, CImageObject::GetRawSession(image));
    // Other operations reach the framework's image class.
    KroSize size = {123, 45}, back = {0, 0};
    // 123 x 45 is deliberately not the size of the raw file, so reading it back proves that the
    // value went through the framework's storage.
    EXPECT_EQ(1, KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size));
    EXPECT_EQ(1, KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&back));
    EXPECT_EQ(123, back.Width);
    EXPECT_EQ(45, back.Height);
    EXPECT_EQ(IMAGE_TYPE_K7R, KroCall(image, KRO_IMAGE_GET_FILE_TYPE));
    char path[MAX_PATH];
    EXPECT_EQ(1, CImageObject::GetFilePath(image, path));
    EXPECT_STREQ(s_Raw.c_str(), path);
    Kro0Release(image);
    ExpectOnlyOurReferenceLeft(s);

    // The raw-session call on a plain framework image is not answered by this class.
    KROOBJ plain = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    // Zero is also the answer of an image of this class that has no session, so a caller can send
    // the call to either kind of image and test the result alone.
    EXPECT_EQ(0, KroCall(plain, KRO_IMAGE_GET_RAW_SESSION));
    Kro0Release(plain);
}

TEST_F(ImageObjectTest, CreateRawSessionStoresTheSessionAsProperty) {
    K7RSESSION s;
    KROOBJ image = RawImageWithSession(&s);
    // The variable starts with a value that is no expected answer, so a call that leaves it
    // untouched cannot pass.
    K7RSESSION prop = 99;
    ASSERT_EQ(1, CImageObject::GetRawSessionProperty(image, &prop));
    EXPECT_EQ(s, prop);
    EXPECT_TRUE(SessionAlive(s));
    // A second call replaces the object's reference by a fresh session.
    K7RSESSION s2 = CImageObject::CreateRawSession(image);
    EXPECT_NE(0u, s2);
    // The test still holds s, so both sessions exist at this moment and their handles have to
    // differ.
    EXPECT_NE(s, s2);
    ASSERT_EQ(1, CImageObject::GetRawSessionProperty(image, &prop));
    EXPECT_EQ(s2, prop);
    ExpectOnlyOurReferenceLeft(s);
    Kro0Release(image);
    // No extra reference was taken of s2. Releasing the image has already ended it, and this call
    // finds nothing to destroy.
    EXPECT_EQ(0, K7RDestroySession(s2)) << "the object's last session ends with it";
}

TEST_F(ImageObjectTest, CreateRawSessionWithoutPath) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    char path[MAX_PATH] = "old";
    // Failure still writes to the buffer: the old text is replaced by an empty string, so a caller
    // that ignores the result does not go on with a stale path.
    EXPECT_EQ(0, CImageObject::GetFilePath(image, path));
    EXPECT_STREQ("", path);
    EXPECT_EQ(0u, CImageObject::CreateRawSession(image));
    EXPECT_EQ(0u, CImageObject::GetRawSession(image));
    K7RSESSION prop = 5;
    // A creation that fails still stores the property, with the value 0, so the read succeeds and
    // prop goes from 5 to 0. In the JPEG test, where no session is created, the same read returns
    // 0.
    EXPECT_EQ(1, CImageObject::GetRawSessionProperty(image, &prop));
    EXPECT_EQ(0u, prop);
    Kro0Release(image);
}

TEST_F(ImageObjectTest, CopySharesTheSessionAndEachDropsItsOwn) {
    K7RSESSION s;
    KROOBJ image = RawImageWithSession(&s);
    RawDecodeSession* d = CImageObject::GetSessionData(image);
    // Real events are put on the source because the null checks on the copy would prove nothing if
    // the source had none either.
    d->LockEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    d->CancelEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);

    KROOBJ copy = Kro0CopyObject(image);
    ASSERT_NE(0u, copy);
    EXPECT_EQ(s, CImageObject::GetRawSession(copy));
    RawDecodeSession* c = CImageObject::GetSessionData(copy);
    EXPECT_EQ(nullptr, c->LockEvent) << "events are not copied";
    EXPECT_EQ(nullptr, c->CancelEvent);

    Kro0Release(image);   // the first goes: the copy's session stays usable
    EXPECT_TRUE(SessionAlive(CImageObject::GetRawSession(copy)));
    // 96 is the width of the first raw file. A real query on the session shows more than the
    // handle value, which would stay the same after the session had ended.
    EXPECT_EQ(96, K7RImageWidth(s));
    Kro0Release(copy);
    ExpectOnlyOurReferenceLeft(s);
}

// A copy of an image whose session is 0 must succeed without trying to retain anything.
TEST_F(ImageObjectTest, CopyWithoutSession) {
    KROOBJ image = MakePatternImage(8, 8);
    KROOBJ copy = Kro0CopyObject(image);
    ASSERT_NE(0u, copy);
    EXPECT_EQ(0u, CImageObject::GetRawSession(copy));
    Kro0Release(image);
    Kro0Release(copy);
}

TEST_F(ImageObjectTest, ReleasingCopiesOnManyThreadsKeepsTheCountRight) {
    K7RSESSION s;
    KROOBJ image = RawImageWithSession(&s);
    // The workers only count their failures and the main thread checks the total, so a broken run
    // gives one message instead of hundreds.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Eight threads make 200 rounds of two copies, 3200 in total, and the second is a
                // copy of a copy whose parent goes first. A single lost increment or decrement
                // shows in the final count.
                KROOBJ copy = Kro0CopyObject(image);
                if (!copy || CImageObject::GetRawSession(copy) != s) failures++;
                KROOBJ second = Kro0CopyObject(copy);
                Kro0Release(copy);
                Kro0Release(second);
            }
        });
    // The image is the source of the copies, so it may be released only after the last thread has
    // ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, failures.load());
    Kro0Release(image);
    ExpectOnlyOurReferenceLeft(s);
}

TEST_F(ImageObjectTest, DestroyDropsAHandedOverSessionThatWasNotTaken) {
    K7RSESSION s;
    KROOBJ image = RawImageWithSession(&s);
    // As if the image I/O had put another plug-in session on the object.
    K7RSESSION other = K7RCreateSession(s_Raw2.c_str());
    ASSERT_NE(0u, other);
    ASSERT_TRUE(K7RRetainSession(other));
    PropertyRequest r = {PROP_RAW_SESSION, &other, 4};
    KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&r);
    Kro0Release(image);
    ExpectOnlyOurReferenceLeft(s);
    ExpectOnlyOurReferenceLeft(other);
}

TEST_F(ImageObjectTest, JpegOpensWithoutSession) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    ASSERT_EQ(0, CImageObject::OpenFull(image, Wide(s_Jpeg).c_str()));
    EXPECT_EQ(0u, CImageObject::GetRawSession(image));
    EXPECT_EQ(0, KroCall(image, KRO_IMAGE_GET_RAW_SESSION));
    K7RSESSION prop = 7;
    EXPECT_EQ(0, CImageObject::GetRawSessionProperty(image, &prop));
    EXPECT_EQ(0u, prop);
    EXPECT_EQ(IMAGE_TYPE_JPEG, CImageObject::GetFileType(image));
    EXPECT_EQ(0, CImageObject::IsRaw(image));
    EXPECT_EQ(0, CImageObject::IsRawFormat(image));
    char path[MAX_PATH];
    EXPECT_EQ(1, CImageObject::GetFilePath(image, path));
    EXPECT_STREQ(s_Jpeg.c_str(), path);
    int32_t w = 0, h = 0;
    EXPECT_EQ(1, CImageObject::GetWidth(image, &w, 0));
    EXPECT_EQ(1, CImageObject::GetHeight(image, &h, 0));
    EXPECT_EQ(40, w);
    EXPECT_EQ(30, h);
    Kro0Release(image);
}

TEST_F(ImageObjectTest, ThumbnailModesFitTheBox) {
    // The 40 x 30 picture in a 20 x 20 box is scaled by the smaller ratio, 20/40, which gives 20 x
    // 15. A box of 0 x 0 sets no limit and the size stays 40 x 30.
    struct { int mode; KroSize box; int w, h; } table[] = {
        {IMAGE_OPEN_THUMBNAIL, {20, 20}, 20, 15}, {IMAGE_OPEN_CACHED_THUMBNAIL, {0, 0}, 40, 30},
        {IMAGE_OPEN_FULL, {0, 0}, 40, 30}};
    for (auto& t : table) {
        KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
        ASSERT_EQ(0, CImageObject::OpenImageWithMode(image, &t.box, Wide(s_Jpeg).c_str(), t.mode)) << t.mode;
        KroSize size = {0, 0};
        KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
        EXPECT_EQ(t.w, size.Width) << t.mode;
        EXPECT_EQ(t.h, size.Height) << t.mode;
        Kro0Release(image);
    }
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    KroSize box = {10, 10};
    ASSERT_EQ(0, CImageObject::OpenThumbnail(image, &box, Wide(s_Jpeg).c_str()));
    EXPECT_NE(0, KroCall(image, KRO_IMAGE_GET_LAYER, 1));
    // The same object is opened a second time, now without a box: a null pointer is accepted for
    // the cached thumbnail.
    ASSERT_EQ(0, CImageObject::OpenThumbnailFromCache(image, nullptr, Wide(s_Jpeg).c_str()));
    Kro0Release(image);
}

TEST_F(ImageObjectTest, OpeningAnotherFileFirstDropsTheSession) {
    K7RSESSION s;
    KROOBJ image = RawImageWithSession(&s);
    ASSERT_EQ(0, CImageObject::OpenFull(image, Wide(s_Jpeg).c_str()));
    EXPECT_EQ(0u, CImageObject::GetRawSession(image));
    // The count is checked while the image still lives, which proves that opening dropped the
    // session and not the later release.
    ExpectOnlyOurReferenceLeft(s);
    Kro0Release(image);
}

TEST_F(ImageObjectTest, FailedOpenLeavesNoSession) {
    K7RSESSION s;
    KROOBJ image = RawImageWithSession(&s);
    std::string missing = (*s_Folder)("missing.jpg");
    intptr_t rc = CImageObject::OpenFull(image, Wide(missing).c_str());
    EXPECT_NE(0, rc);
    EXPECT_EQ(0u, CImageObject::GetRawSession(image));
    // The result of the read is ignored, because a missing property and one with value 0 are both
    // fine here. Only s itself is wrong: destroying the image also drops a session found in the
    // property, so s would be dropped twice.
    K7RSESSION prop = 0;
    CImageObject::GetRawSessionProperty(image, &prop);
    EXPECT_NE(s, prop) << "the dropped session must not stay behind as the property";
    ExpectOnlyOurReferenceLeft(s);
    Kro0Release(image);
}

// An open handler that behaves like the image I/O opening a raw file through
// its plug-in: the plug-in's session arrives as PROP_RAW_SESSION.
K7RSESSION g_HandedOver = 0;
// The handler is a free function and cannot reach the protected fixture path, so the test passes
// it through this variable.
std::string g_HandlerRaw;
// The path argument is ignored. The handler creates the session with one reference and gives that
// reference away through the property, keeping only the number for the test to compare.
intptr_t RawLikeOpenHandler(KROOBJ image, const KroImageOpenRequest*, const wchar_t*) {
    g_HandedOver = K7RCreateSession(g_HandlerRaw.c_str());
    PropertyRequest r = {PROP_RAW_SESSION, &g_HandedOver, 4};
    KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&r);
    Kro0SetImageFileType(image, IMAGE_TYPE_K7R);
    return 0;
}

TEST_F(ImageObjectTest, OpenTakesOverTheHandedOverSession) {
    g_HandlerRaw = s_Raw;
    // The framework's own image I/O is taken out before the handler goes in and is put back before
    // the first ASSERT. An ASSERT leaves the function at once, and the following tests would
    // otherwise run without image I/O.
    kroIOUninit();
    Kro0SetImageIOHandler(RawLikeOpenHandler, nullptr);
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    intptr_t rc = CImageObject::OpenFull(image, L"any.k7r");
    Kro0SetImageIOHandler(nullptr, nullptr);
    kroIOInit();
    ASSERT_EQ(0, rc);
    ASSERT_NE(0u, g_HandedOver);
    EXPECT_EQ(g_HandedOver, CImageObject::GetRawSession(image));
    EXPECT_EQ((intptr_t)g_HandedOver, KroCall(image, KRO_IMAGE_GET_RAW_SESSION));
    // The session was born inside the open call and the image owns its only reference, so the test
    // must take its own before the release below.
    ASSERT_TRUE(K7RRetainSession(g_HandedOver));
    Kro0Release(image);
    ExpectOnlyOurReferenceLeft(g_HandedOver);
}

TEST_F(ImageObjectTest, OpenWithTheCallersRequest) {
    ImageOpenRequest r;
    memset(&r, 0, sizeof r);
    // Size has to match the structure. Setting it to 12 further down, with the rest unchanged, is
    // enough to have the request refused.
    r.Size = sizeof r;
    r.Reserved2 = 512;
    r.SourceKind = 2;
    r.Mode = IMAGE_OPEN_CACHED_THUMBNAIL;
    r.Reserved8 = 1;
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    EXPECT_EQ(0, CImageObject::Open(image, &r, Wide(s_Jpeg).c_str()));
    r.Size = 12;   // a damaged request is the framework's to refuse
    EXPECT_NE(0, CImageObject::Open(image, &r, Wide(s_Jpeg).c_str()));
    Kro0Release(image);
}

TEST_F(ImageObjectTest, LinkSourceTakesAReferenceOfTheSession) {
    K7RSESSION s;
    KROOBJ source = RawImageWithSession(&s);
    KroSize size = {96, 64};
    KroCall(source, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KROOBJ linked = Kro0CreateObj(KRO_CLASS_IMAGE);
    EXPECT_EQ(1, CImageObject::LinkSource(linked, source));
    EXPECT_EQ(s, CImageObject::GetRawSession(linked));
    EXPECT_EQ(IMAGE_TYPE_K7R, CImageObject::GetFileType(linked));
    char path[MAX_PATH];
    ASSERT_EQ(1, CImageObject::GetFilePath(linked, path));
    EXPECT_STREQ(s_Raw.c_str(), path);
    // The source goes first, so the session can stay alive only through the linked image's own
    // reference.
    Kro0Release(source);
    EXPECT_TRUE(SessionAlive(s));
    Kro0Release(linked);
    ExpectOnlyOurReferenceLeft(s);

    // A source without a session gives none.
    KROOBJ jpeg = MakePatternImage(4, 4);
    KROOBJ other = Kro0CreateObj(KRO_CLASS_IMAGE);
    EXPECT_EQ(1, CImageObject::LinkSource(other, jpeg));
    EXPECT_EQ(0u, CImageObject::GetRawSession(other));
    Kro0Release(jpeg);
    Kro0Release(other);
}

TEST_F(ImageObjectTest, LinkingAnObjectThatHoldsASessionDropsItFirst) {
    K7RSESSION mine, theirs;
    KROOBJ image = RawImageWithSession(&mine);
    KROOBJ source = RawImageWithSession(&theirs, s_Raw2);
    EXPECT_EQ(1, CImageObject::LinkSource(image, source));
    EXPECT_EQ(theirs, CImageObject::GetRawSession(image));
    // The old session is checked before the images are released, so the link itself must have
    // dropped it. The other session has three references at this point: source, image and test.
    ExpectOnlyOurReferenceLeft(mine);
    Kro0Release(image);
    Kro0Release(source);
    ExpectOnlyOurReferenceLeft(theirs);
}

TEST_F(ImageObjectTest, CanOpenFile) {
    KROOBJ image = ImageForFile(s_Jpeg, IMAGE_TYPE_JPEG);
    PlugImageInfo info;
    // The record is filled with a pattern so that the fields checked below, Size included, must
    // have been written by the call.
    memset(&info, 0x55, sizeof info);
    EXPECT_EQ(1, CImageObject::CanOpenFile(image, &info));
    EXPECT_EQ(1084, info.Size);
    EXPECT_EQ(KRO_IO_FORMAT_JPEG, info.FormatId);
    EXPECT_EQ(40, info.Width);
    EXPECT_EQ(30, info.Height);
    EXPECT_EQ(1, CImageObject::CanOpenFile(image, nullptr));
    Kro0Release(image);

    std::string garbage = (*s_Folder)("garbage.jpg");
    ASSERT_TRUE(WriteFileBytes(garbage, "this is not a picture"));
    // One file exists but holds no picture and the other does not exist. Both give plain 0, as
    // does an object without a path.
    struct { std::string path; } bad[] = {{garbage}, {(*s_Folder)("missing.jpg")}};
    for (auto& b : bad) {
        KROOBJ i = ImageForFile(b.path, IMAGE_TYPE_JPEG);
        EXPECT_EQ(0, CImageObject::CanOpenFile(i, &info)) << b.path;
        Kro0Release(i);
    }
    KROOBJ noPath = Kro0CreateObj(KRO_CLASS_IMAGE);
    EXPECT_EQ(0, CImageObject::CanOpenFile(noPath, &info));
    Kro0Release(noPath);
}

TEST_F(ImageObjectTest, FilePathIsBounded) {
    KROOBJ image = ImageForFile(s_Raw, IMAGE_TYPE_K7R);
    char small[8];
    memset(small, '#', sizeof small);
    // A size of 5 leaves room for four characters and the terminator in small[0] to small[4]. The
    // '#' in small[5] must survive.
    EXPECT_EQ(1, CImageObject::GetFilePath(image, small, 5));
    EXPECT_EQ(4u, strlen(small));
    EXPECT_EQ('#', small[5]);
    char copy[MAX_PATH];
    EXPECT_EQ(1, CImageObject::CopyFilePath(image, copy));
    EXPECT_STREQ(s_Raw.c_str(), copy);
    KROOBJ none = Kro0CreateObj(KRO_CLASS_IMAGE);
    // An object without a path counts as success here and gives an empty string, while GetFilePath
    // returns 0 for it.
    EXPECT_EQ(1, CImageObject::CopyFilePath(none, copy));
    EXPECT_STREQ("", copy);
    EXPECT_EQ(0, CImageObject::GetFilePath(none, nullptr, 0));
    Kro0Release(none);
    Kro0Release(image);
}

TEST_F(ImageObjectTest, NoObjectsLeftBehind) {
    // Only the difference is compared, since objects may be alive for other reasons when the test
    // starts.
    int32_t before = Kro0LiveObjectCount();
    {
        K7RSESSION s;
        KROOBJ image = RawImageWithSession(&s);
        KROOBJ copy = Kro0CopyObject(image);
        KROOBJ linked = Kro0CreateObj(KRO_CLASS_IMAGE);
        CImageObject::LinkSource(linked, image);
        // The copy gives up its share by opening another file, while the image and the linked
        // object give up theirs on release. The three ways of holding the session meet in one
        // scenario.
        CImageObject::OpenFull(copy, Wide(s_Jpeg).c_str());
        Kro0Release(image);
        Kro0Release(copy);
        Kro0Release(linked);
        ExpectOnlyOurReferenceLeft(s);
    }
    EXPECT_EQ(before, Kro0LiveObjectCount());
}

}  // namespace
