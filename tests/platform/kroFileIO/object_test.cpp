// KRO_IMAGE_OPEN and KRO_IMAGE_SAVE on image objects through the handlers
// that kroIOInit installs in KroCore.
#include "kio_test_util.h"
#include "KroCore.h"

using namespace kiotest;

namespace {

// Runs once around all tests of the program. GoogleTest owns the object and deletes it.
class ObjEnv : public ::testing::Environment {
public:
    void SetUp() override {
        // The image classes come first, since kroIOInit installs its handlers in them.
        Kro0InitImage();
        kroIOInit();
    }
    void TearDown() override { kroIOUninit(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ObjEnv);

struct Image {
    // Owns one reference, released in the destructor; copying an Image would release it twice.
    KROOBJ obj = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    ~Image() { Kro0Release(obj); }
    // Returns 0 or a negative error. With `custom` given, the mode and box arguments are ignored
    // and the request is passed as it stands.
    intptr_t Open(const std::wstring& path, int mode, int bw = 0, int bh = 0, KroImageOpenRequest* custom = nullptr) {
        KroImageOpenRequest r;
        memset(&r, 0, sizeof r);
        r.Size = 56; r.Reserved2 = 512; r.SourceKind = 1; r.Mode = mode; r.BoxWidth = bw; r.BoxHeight = bh; r.Reserved8 = 1;
        return KroCall(obj, KRO_IMAGE_OPEN, (intptr_t)(custom ? custom : &r), (intptr_t)path.c_str());
    }
    KroSize Size() const {
        // Starts at zero so that a call that writes nothing reads as 0 x 0.
        KroSize s = {0, 0};
        KroCall(obj, KRO_IMAGE_GET_INFO, (intptr_t)&s);
        return s;
    }
    std::vector<uint8_t> Prop(int32_t id) const {
        KroPropertyRequest r = {id, nullptr, 0};
        // With no buffer the call reports the length, and a second call fetches the bytes. A
        // missing property gives an empty vector, and typed items come with their 6-byte trailer.
        int32_t n = (int32_t)KroCall(obj, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r);
        std::vector<uint8_t> v(n > 0 ? n : 0);
        if (n > 0) {
            r.Data = v.data();
            r.Size = n;
            KroCall(obj, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r);
        }
        return v;
    }
    void SetProp(int32_t id, const std::vector<uint8_t>& v) {
        // Tests pass temporaries here and read the property later, so the object has to take the
        // bytes during the call.
        KroPropertyRequest r = {id, (void*)v.data(), (int32_t)v.size()};
        KroCall(obj, KRO_IMAGE_SET_PROPERTY, (intptr_t)&r);
    }
    std::wstring Path() const {
        wchar_t buf[260] = L"";
        KroCall(obj, KRO_IMAGE_GET_PATH, (intptr_t)buf, 260);
        return buf;
    }
    // Layer 1 read as B, G, R rows into a pixel holder-like record.
    bool Layer(KroIOPixels& px, int bits = 24) const {
        // Asking for a layer can make the object load its pixels first, after an open that read
        // just the header.
        KROOBJ l = (KROOBJ)KroCall(obj, KRO_IMAGE_GET_LAYER, 1);
        if (!l) return false;
        KroRect b;
        KroCall(l, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
        px.Width = b.Right - b.Left;
        px.Height = b.Bottom - b.Top;
        px.BitsPerPixel = bits;
        // Rounds each row up to a multiple of 4 bytes: at 97 pixels, 24 bits need 291 and give
        // 292, 48 bits need 582 and give 584.
        px.Stride = ((px.Width * bits / 8 + 3) / 4) * 4;
        // The block belongs to the caller even when the read fails. Pass a fresh `px`, normally
        // from a PixelsHolder, because an earlier Block would be overwritten and lost.
        px.Block = kroHeapAlloc(0, (uint32_t)(px.Stride * px.Height), 0);
        // The descriptor holds the locked address, so the unlock has to wait until the read is
        // done.
        PixelBufferDesc d = {1, kroHeapLock(0, px.Block, 0), b.Left, b.Top, b.Right, b.Bottom, bits, px.Stride};
        bool ok = KroCall(l, KRO_RASTER_READ, (intptr_t)&d) != 0;
        kroHeapUnlock(0, px.Block, 1);
        return ok;
    }
};

std::string Text(const std::vector<uint8_t>& v) { return ItemText(v.empty() ? nullptr : &v); }

// `bw` and `bh` are the box asked for, while `w` and `h` are the size the image must then report.
struct ModeCase { const char* file; int mode; int bw, bh; int w, h; int bits; int layers; };
class OpenModeTest : public ::testing::TestWithParam<ModeCase> {};
TEST_P(OpenModeTest, FillsTheImage) {
    ModeCase c = GetParam();
    Image img;
    std::wstring path = DataPath(c.file);
    ASSERT_EQ(0, img.Open(path, c.mode, c.bw, c.bh));
    EXPECT_EQ(c.w, img.Size().Width);
    EXPECT_EQ(c.h, img.Size().Height);
    EXPECT_EQ(c.bits, KroCall(img.obj, KRO_IMAGE_GET_BIT_DEPTH));
    // In mode 3 this query itself brings the layer in, so the table expects 1 there as well.
    EXPECT_EQ(c.layers, KroCall(img.obj, KRO_IMAGE_GET_LAYER_COUNT));
    EXPECT_EQ(path, img.Path());
    EXPECT_EQ(strstr(c.file, ".tif") ? 3 : 1, KroCall(img.obj, KRO_IMAGE_GET_FILE_TYPE));
    std::vector<uint8_t> w = img.Prop(KRO_IO_ITEM_WIDTH);
    // Width is a bare 4-byte value without the trailer that other items carry.
    ASSERT_EQ(4u, w.size());
    EXPECT_EQ(97u, *(uint32_t*)w.data());                         // the full size, also when fitted
    if (c.layers) {
        PixelsHolder p;
        ASSERT_TRUE(img.Layer(p.px, c.bits));
        EXPECT_EQ(c.w, p.px.Width);
        EXPECT_EQ(c.h, p.px.Height);
        // The dumps are full size, so fitted cases skip the pixel check. JPEG may differ by 2 per
        // channel, while the 48-bit TIFF below must match exactly.
        if (c.w == 97 && c.bits == 24) {
            EXPECT_LE(CompareToRgbDump(p.px, ReadFileBytes(DataPath("rgb.rgb"))).max, 2);
        }
        if (c.w == 97 && c.bits == 48) {
            EXPECT_EQ(0, CompareToRgb16Dump(p.px, ReadFileBytes(DataPath("rgb16.rgb"))).max);
        }
    }
}
// Fitting keeps the proportions: 97 x 61 in a 40 x 40 box gives 40 wide and 61 * 40 / 97 = 25.1,
// so 25 high; a box of 50 gives 50 x 31. Mode 2 with no box keeps the full size, and so does mode
// 1 with a box larger than the image.
INSTANTIATE_TEST_SUITE_P(Modes, OpenModeTest, ::testing::Values(
    ModeCase{"exif.jpg", 3, 0, 0, 97, 61, 24, 1},
    ModeCase{"exif.jpg", 1, 390, 390, 97, 61, 24, 1},
    ModeCase{"exif.jpg", 2, 40, 40, 40, 25, 24, 1},
    ModeCase{"exif.jpg", 2, 0, 0, 97, 61, 24, 1},
    ModeCase{"rgb16.tif", 3, 0, 0, 97, 61, 48, 1},
    ModeCase{"rgb16.tif", 1, 0, 0, 97, 61, 48, 1},
    ModeCase{"rgb16.tif", 2, 50, 50, 50, 31, 48, 1}));

TEST(ObjectOpen, ExifBecomesProperties) {
    Image img;
    ASSERT_EQ(0, img.Open(DataPath("exif.jpg"), 3));
    EXPECT_EQ("TestMaker", Text(img.Prop(11007)));
    EXPECT_EQ("Model X-1", Text(img.Prop(11008)));
    std::vector<uint8_t> o = img.Prop(11010);
    // Two payload bytes, two zero bytes and four type bytes.
    ASSERT_EQ(8u, o.size());
    EXPECT_EQ(6, *(uint16_t*)o.data());
    EXPECT_FALSE(img.Prop(KRO_IO_ITEM_EXIF_BLOCK).empty());
    // a second file replaces every property of the first
    ASSERT_EQ(0, img.Open(DataPath("rgb.jpg"), 3));
    EXPECT_TRUE(img.Prop(11007).empty());
    // Shows that the second open did bring its own properties and did not merely clear the old
    // ones.
    EXPECT_FALSE(img.Prop(KRO_IO_ITEM_WIDTH).empty());
}

// A `code` of 0 accepts any negative result, for damage where the exact error is not fixed.
struct FailCase { const char* file; intptr_t code; int mode; };
class ObjectOpenFailTest : public ::testing::TestWithParam<FailCase> {};
TEST_P(ObjectOpenFailTest, LeavesTheImageAsItWas) {
    FailCase c = GetParam();
    Image img;
    // A good open comes first, so that path, layer, properties and size all have known values to
    // survive the failure.
    ASSERT_EQ(0, img.Open(DataPath("exif.jpg"), 1));
    intptr_t rc = img.Open(DataPath(c.file), c.mode);
    if (c.code) EXPECT_EQ(c.code, rc) << c.file;
    else EXPECT_LT(rc, 0) << c.file;
    EXPECT_EQ(DataPath("exif.jpg"), img.Path()) << c.file;
    EXPECT_EQ(1, KroCall(img.obj, KRO_IMAGE_GET_LAYER_COUNT)) << c.file;
    EXPECT_EQ("TestMaker", Text(img.Prop(11007))) << c.file;
    EXPECT_EQ(97, img.Size().Width) << c.file;
}
// The last case uses a good file with mode 7, so there it is the request that fails and not the
// data.
INSTANTIATE_TEST_SUITE_P(Files, ObjectOpenFailTest, ::testing::Values(
    FailCase{"no-such.jpg", KRO_IO_ERR_OPEN, 1}, FailCase{"zero.jpg", KRO_IO_ERR_CORRUPT, 3},
    FailCase{"truncated.jpg", KRO_IO_ERR_CORRUPT, 1}, FailCase{"corrupt_scan.jpg", KRO_IO_ERR_CORRUPT, 2},
    FailCase{"corrupt_sof.jpg", 0, 3}, FailCase{"truncated.tif", KRO_IO_ERR_CORRUPT, 1},
    FailCase{"corrupt_ifd.tif", 0, 3}, FailCase{"src.rgb", KRO_IO_ERR_FORMAT, 3}, FailCase{"rgb.jpg", KRO_IO_ERR_PARAM, 7}));

// The default `cancelAt` is far beyond any expected number of reports, so such a run is not
// cancelled.
struct Prog { int calls = 0, last = -1; int cancelAt = 1 << 30; };
void OnProg(int32_t v, void* u) { ((Prog*)u)->calls++; ((Prog*)u)->last = v; }
// Depends on the count kept by OnProg: with `cancelAt` 1 it asks to stop once a first report has
// arrived.
int32_t OnCancel(void* u) { return ((Prog*)u)->calls >= ((Prog*)u)->cancelAt; }

TEST(ObjectOpen, ProgressAndCancel) {
    Image img;
    KroImageOpenRequest r;
    memset(&r, 0, sizeof r);
    // Reports are scaled to From..To, so a finished open must end on 100.
    r.Size = 56; r.Mode = 1; r.From = 0; r.To = 100; r.Progress = OnProg; r.Cancel = OnCancel;
    Prog ok;
    // Both callbacks get this pointer, which is how they share one Prog.
    r.User = &ok;
    ASSERT_EQ(0, img.Open(DataPath("rgb16.tif"), 1, 0, 0, &r));
    EXPECT_EQ(100, ok.last);
    Prog stop;
    stop.cancelAt = 1;
    r.User = &stop;
    EXPECT_EQ(KRO_IO_ERR_CANCELLED, img.Open(DataPath("rgb.jpg"), 1, 0, 0, &r));
    // The cancelled open must leave the earlier file in place.
    EXPECT_EQ(DataPath("rgb16.tif"), img.Path());
}

TEST(ObjectOpen, LayerOfAHeaderOnlyOpenIsLoadedOnRequest) {
    // Explicitly, through the library.
    {
        Image img;
        ASSERT_EQ(0, img.Open(DataPath("rgb.jpg"), 3));
        ASSERT_EQ(0, kroIOLoadImageLayer(img.obj, nullptr));
        PixelsHolder p;
        ASSERT_TRUE(img.Layer(p.px));
        EXPECT_LE(CompareToRgbDump(p.px, ReadFileBytes(DataPath("rgb.rgb"))).max, 2);
        // An object that never had a file has nothing to load from.
        Image empty;
        EXPECT_EQ(KRO_IO_ERR_PARAM, kroIOLoadImageLayer(empty.obj, nullptr));
    }
    // Implicitly, by the first call that needs the pixels: a render, or a copy's layer.
    {
        Image img;
        ASSERT_EQ(0, img.Open(DataPath("rgb.jpg"), 3));
        // Copied before any pixels are loaded, so the copy has to be able to load its own layer
        // later.
        KROOBJ copy = Kro0CopyObject(img.obj);
        ASSERT_NE(0u, copy);
        // Same row rounding as Image::Layer, so that the two buffers can be compared as one run of
        // bytes.
        const int w = img.Size().Width, h = img.Size().Height, stride = ((w * 3 + 3) / 4) * 4;
        std::vector<uint8_t> rendered((size_t)stride * h, 0);
        PixelBufferDesc d = {1, rendered.data(), 0, 0, w, h, 24, stride};
        // Must stay ahead of the layer queries: they would load the pixels themselves and the
        // render would no longer prove anything.
        ASSERT_NE(0, KroCall(img.obj, KRO_IMAGE_RENDER, (intptr_t)&d));
        EXPECT_EQ(1, KroCall(img.obj, KRO_IMAGE_GET_LAYER_COUNT));
        PixelsHolder p;
        ASSERT_TRUE(img.Layer(p.px));
        EXPECT_LE(CompareToRgbDump(p.px, ReadFileBytes(DataPath("rgb.rgb"))).max, 2);
        EXPECT_EQ(0, memcmp(rendered.data(), kroHeapLock(0, p.px.Block, 0), rendered.size()));
        // Pairs with the lock taken inside the comparison above.
        kroHeapUnlock(0, p.px.Block, 0);
        EXPECT_EQ(1, KroCall(copy, KRO_IMAGE_GET_LAYER_COUNT));
        Kro0Release(copy);
    }
    // A file that went away after the open gives no layer and no crash.
    {
        std::wstring tmp = DataPath("out/vanishing.jpg");
        // FALSE lets the copy replace a file left by an earlier run.
        ASSERT_TRUE(CopyFileW(DataPath("rgb.jpg").c_str(), tmp.c_str(), FALSE));
        Image img;
        ASSERT_EQ(0, img.Open(tmp, 3));
        // Windows refuses this while a handle without delete sharing is open, so the assertion
        // also shows that the open did not keep such a handle.
        ASSERT_TRUE(DeleteFileW(tmp.c_str()));
        EXPECT_EQ(0, KroCall(img.obj, KRO_IMAGE_GET_LAYER_COUNT));
        // Asked twice on purpose: the first failed load must not leave a state that changes the
        // second answer.
        EXPECT_EQ(0, KroCall(img.obj, KRO_IMAGE_GET_LAYER_COUNT));
    }
}

TEST(ObjectCopy, PropertiesAreCopiedNotShared) {
    Image img;
    ASSERT_EQ(0, img.Open(DataPath("exif.jpg"), 1));
    KROOBJ copy = Kro0CopyObject(img.obj);
    ASSERT_NE(0u, copy);
    KroPropertyRequest set = {11007, nullptr, 0};
    std::vector<uint8_t> v = TextItem(L"Other");
    set.Data = v.data();
    set.Size = (int32_t)v.size();
    // The copy is a plain handle without the Image wrapper, so the property is set by a direct
    // call and the handle is released by hand at the end.
    KroCall(copy, KRO_IMAGE_SET_PROPERTY, (intptr_t)&set);
    EXPECT_EQ("TestMaker", Text(img.Prop(11007)));
    Image linked;
    ASSERT_NE(0, KroCall(linked.obj, KRO_IMAGE_LINK, (intptr_t)img.obj));
    EXPECT_EQ("TestMaker", Text(linked.Prop(11007)));
    // Writing through a linked object must not reach the source either, although it showed the
    // source's value just before.
    linked.SetProp(11007, TextItem(L"Linked"));
    EXPECT_EQ("TestMaker", Text(img.Prop(11007)));
    Kro0Release(copy);
}

// `expectBits` is the depth of the written file, which can be lower than the source's: a 48-bit
// TIFF saved as JPEG comes back with 24.
struct SaveCase { const char* src; int type; int quality; const char* out; int expectBits; };
class ObjectSaveTest : public ::testing::TestWithParam<SaveCase> {};
TEST_P(ObjectSaveTest, WritesLayerOneWithProperties) {
    SaveCase c = GetParam();
    Image img;
    ASSERT_EQ(0, img.Open(DataPath(c.src), 1));
    // Set after the open, so it proves that edited properties are saved and not just those read
    // from the source file.
    img.SetProp(11019, TextItem(L"object save"));
    int32_t opts[2] = {0, c.quality};
    KroImageSaveRequest req;
    memset(&req, 0, sizeof req);
    req.Size = 40; req.FileType = c.type; req.Reserved2 = 1;
    // Quality is the second option and is passed for JPEG only; a TIFF save gets no options.
    req.JpegOptions = c.type == 1 ? opts : nullptr;
    std::wstring out = DataPath(std::string("out/") + c.out);
    ASSERT_EQ(0, KroCall(img.obj, KRO_IMAGE_SAVE, (intptr_t)&req, (intptr_t)out.c_str()));
    Image back;
    ASSERT_EQ(0, back.Open(out, 1));
    EXPECT_EQ(c.expectBits, KroCall(back.obj, KRO_IMAGE_GET_BIT_DEPTH));
    EXPECT_EQ("object save", Text(back.Prop(11019)));
    if (strcmp(c.src, "exif.jpg") == 0) {
        EXPECT_EQ("TestMaker", Text(back.Prop(11007)));
    }
    PixelsHolder a, b;
    // Both layers are read at the output depth, so a 48-bit source is brought to 24 bits before it
    // is compared with its JPEG.
    ASSERT_TRUE(img.Layer(a.px, c.expectBits));
    ASSERT_TRUE(back.Layer(b.px, c.expectBits));
    ASSERT_EQ(a.px.Width, b.px.Width);
    const uint8_t* pa = (const uint8_t*)kroHeapLock(0, a.px.Block, 0);
    const uint8_t* pb = (const uint8_t*)kroHeapLock(0, b.px.Block, 0);
    // Holds the largest difference of a single byte. At 48 bits this compares half samples, which
    // is enough because that case demands 0.
    int worst = 0;
    size_t n = (size_t)a.px.Stride * a.px.Height;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, abs((int)pa[i] - (int)pb[i]));
    kroHeapUnlock(0, a.px.Block, 0);
    kroHeapUnlock(0, b.px.Block, 0);
    // TIFF must come back bit for bit. JPEG is lossy, and both table entries, at quality 92 and
    // 90, fall under the limit of 40.
    if (c.type == 3) EXPECT_EQ(0, worst);
    else EXPECT_LE(worst, c.quality >= 90 ? 40 : 90);
}
INSTANTIATE_TEST_SUITE_P(Kinds, ObjectSaveTest, ::testing::Values(
    SaveCase{"exif.jpg", 1, 92, "object.jpg", 24},
    SaveCase{"exif.jpg", 3, 0, "object24.tif", 24},
    SaveCase{"rgb16.tif", 3, 0, "object48.tif", 48},
    SaveCase{"rgb16.tif", 1, 90, "object48.jpg", 24}));

TEST(ObjectSave, RefusedRequestsWriteNothing) {
    Image img;                                                 // no file, no layer
    KroImageSaveRequest req;
    memset(&req, 0, sizeof req);
    req.Size = 40; req.FileType = 1;
    std::wstring out = DataPath("out/refused_object.jpg");
    // Removes a leftover from an earlier run; otherwise the final check could fail although
    // nothing was written.
    DeleteFileW(out.c_str());
    EXPECT_EQ(KRO_IO_ERR_PARAM, KroCall(img.obj, KRO_IMAGE_SAVE, (intptr_t)&req, (intptr_t)out.c_str()));
    // With a layer present, the next two refusals must come from the request itself.
    ASSERT_EQ(0, img.Open(DataPath("rgb.jpg"), 1));
    req.FileType = 15;
    EXPECT_EQ(KRO_IO_ERR_NOT_SUPPORTED, KroCall(img.obj, KRO_IMAGE_SAVE, (intptr_t)&req, (intptr_t)out.c_str()));
    // Back to a valid type, so that the wrong Size is the sole reason for the refusal.
    req.FileType = 1;
    req.Size = 20;
    EXPECT_EQ(KRO_IO_ERR_PARAM, KroCall(img.obj, KRO_IMAGE_SAVE, (intptr_t)&req, (intptr_t)out.c_str()));
    EXPECT_FALSE(FileExists(out));
}

// A caller's thumbnail (ThumbnailDesc block, bottom-up 24-bit rows) goes
// into the Exif data; the native check reads it back with ImageMagick.
TEST(ObjectSave, CallersThumbnailIsWritten) {
    Image img;
    ASSERT_EQ(0, img.Open(DataPath("rgb.jpg"), 1));
    const int tw = 48, th = 30;
    // 48 pixels take 144 bytes, already a multiple of 4, so the rows need no padding.
    std::vector<uint8_t> dib((size_t)tw * th * 3);
    // Bytes run B, G, R, so every third one is the red channel.
    for (size_t i = 0; i < dib.size(); ++i) dib[i] = (uint8_t)(i % 3 == 2 ? 230 : 20);   // red
    // 24 bytes are five 32-bit fields and a 4-byte pointer, so this layout holds for 32-bit
    // builds.
    KROHBLK desc = kroHeapAlloc(0, 24, 0);
    int32_t* d = (int32_t*)kroHeapLock(0, desc, 0);
    d[0] = 2; d[1] = 24; d[2] = tw; d[3] = th; d[4] = tw * 3;
    const uint8_t* first = dib.data();
    // Just the address is stored, so `dib` has to stay alive and unresized until the save is done.
    memcpy(&d[5], &first, sizeof first);
    kroHeapUnlock(0, desc, 1);
    // The property value is the raw 4-byte handle, with no zero bytes or type behind it.
    std::vector<uint8_t> handle(4);
    memcpy(handle.data(), &desc, 4);
    img.SetProp(KRO_IO_ITEM_THUMBNAIL, handle);
    KroImageSaveRequest req;
    memset(&req, 0, sizeof req);
    req.Size = 40; req.FileType = 1;
    int32_t opts[2] = {0, 90};
    req.JpegOptions = opts;
    std::wstring out = DataPath("out/thumb48x30.jpg");
    EXPECT_EQ(0, KroCall(img.obj, KRO_IMAGE_SAVE, (intptr_t)&req, (intptr_t)out.c_str()));
    // The test owns the block and frees it after the save, which still needs the handle.
    kroHeapFree(0, desc);
    EXPECT_TRUE(FileExists(out));
}

} // namespace
