/*
 * Checks the image class of KroCore through its public calls: objects come from Kro0CreateObj,
 * work is requested with KroCall and an operation code, and parameters travel as numbers or as
 * pointers cast to intptr_t. Pixels are followed from a raster into an image layer and on into a
 * rendered buffer, properties through setting, copying, linking and destruction. Handles are
 * reference counted, so a test gives back what it creates, and the fixture compares object and
 * pixel-block counts around its tests. The shut-down test stands outside the fixture and last,
 * since it takes down the heap manager and the framework the others rely on.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <wchar.h>
#include <string>
#include <vector>

#include "KroCore.h"

namespace {

// Leaks are found by comparing counts from before and after a test, so objects that exist already
// once the library is initialised do no harm. A new test has to release its handles, borrowed ones
// excepted, or TearDown fails it.
class Image : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test with no matching uninit in TearDown, so repeated initialisation
        // has to succeed as well.
        ASSERT_EQ(Kro0InitImage(), 1);
        live_ = Kro0LiveObjectCount();
        blocks_ = kroHeapCount(0);
    }
    void TearDown() override {
        // The handlers are not tied to an object and would outlive the test. Clearing them here
        // also works when an assertion has ended the test early.
        Kro0SetImageIOHandler(nullptr, nullptr);
        EXPECT_EQ(Kro0LiveObjectCount(), live_) << "objects leaked";
        EXPECT_EQ(kroHeapCount(0), blocks_) << "pixel blocks leaked";
    }
    int32_t live_ = 0, blocks_ = 0;
};

intptr_t SetProp(KROOBJ img, int32_t id, const void* data, int32_t size) {
    // Get and set share this request struct, whose data pointer is not const, hence the cast.
    KroPropertyRequest r = {id, const_cast<void*>(data), size};
    return KroCall(img, KRO_IMAGE_SET_PROPERTY, (intptr_t)&r);
}

// Builds the string from the returned length and not up to the first zero byte, so binary values
// compare whole. A result of zero or less gives an empty string, which is how a missing property
// reads in these tests.
std::string GetProp(KROOBJ img, int32_t id, int32_t cap = 64) {
    std::vector<char> buf(cap > 0 ? cap : 1, 0);
    KroPropertyRequest r = {id, buf.data(), cap};
    intptr_t n = KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r);
    return std::string(buf.data(), (size_t)(n > 0 ? n : 0));
}

// A raster of w x h at 24 bits whose pixel (x, y) is B = x, G = y, R = tag.
KROOBJ PatternRaster(int w, int h, uint8_t tag, int bits = 24) {
    // The new raster starts with one reference, which passes to the caller.
    KROOBJ r = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect rc = {0, 0, w, h};
    KroCall(r, KRO_RASTER_SET_BIT_DEPTH, bits);
    KroCall(r, KRO_RASTER_SET_BOUNDS, (intptr_t)&rc);
    // Rows are packed without padding: in a raster 4 wide, pixel (2, 1) starts at (1 * 4 + 2) * 3
    // = 18. The coordinates are stored in a byte each, so the pattern repeats beyond 255.
    std::vector<uint8_t> px(w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            px[(y * w + x) * 3] = (uint8_t)x;
            px[(y * w + x) * 3 + 1] = (uint8_t)y;
            px[(y * w + x) * 3 + 2] = tag;
        }
    // The source is described as 24 bits whatever depth the raster has; with bits = 48 the write
    // has to convert. Right and bottom are exclusive, so 0, 0, w, h covers the whole raster.
    PixelBufferDesc d = {1, px.data(), 0, 0, w, h, 24, w * 3};
    EXPECT_EQ(KroCall(r, KRO_RASTER_WRITE, (intptr_t)&d), 1);
    return r;
}

// Reads a rectangle of one pixel, whose third byte is red. The buffer starts as zeros, so a read
// that delivers nothing gives 0 and not a stray value.
uint8_t RedAt(KROOBJ raster, int x, int y) {
    uint8_t p[3] = {0, 0, 0};
    PixelBufferDesc d = {1, p, x, y, x + 1, y + 1, 24, 3};
    KroCall(raster, KRO_RASTER_READ, (intptr_t)&d);
    return p[2];
}

TEST_F(Image, InfoSizeAndDepth) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    ASSERT_NE(img, 0u);
    EXPECT_TRUE(Kro0IsKindOf(img, KRO_CLASS_OBJECT));
    // Starts at -1 so that the zeros expected below must have been written by the call.
    KroSize s = {-1, -1};
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_INFO, (intptr_t)&s), 1);
    EXPECT_EQ(s.Width, 0);
    EXPECT_EQ(s.Height, 0);
    KroSize one = {1, 1};
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_INFO, (intptr_t)&one), 1);
    KroCall(img, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    EXPECT_EQ(s.Width, 1);
    // SET_SIZE and SET_INFO change the same size: both are read back through GET_INFO.
    KroSize big = {6000, 4000};
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_SIZE, (intptr_t)&big), 1);
    KroCall(img, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    EXPECT_EQ(s.Width, 6000);
    EXPECT_EQ(s.Height, 4000);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_INFO, 0), 0);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_BIT_DEPTH), 24);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_BIT_DEPTH, 48), 1);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_BIT_DEPTH), 48);
    // An unsupported depth is refused and the 48 set before stays in force.
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_BIT_DEPTH, 7), 0);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_BIT_DEPTH), 48);
    EXPECT_EQ(KroCall(img, KRO_RASTER_GET_BIT_DEPTH), 0) << "an image is no raster";
    Kro0Release(img);
}

TEST_F(Image, PropertiesAreStoredAsCopies) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    // The value has zeros inside, so its length is always given: 6 letters, 2 zeros, the 0x0c byte
    // and 3 zeros make 12 bytes.
    char value[] = "Lumora\0\0\x0c\0\0\0";
    EXPECT_EQ(SetProp(img, 11019, value, 12), 1);
    value[0] = 'X';  // the caller's buffer is not kept
    EXPECT_EQ(GetProp(img, 11019), std::string("Lumora\0\0\x0c\0\0\0", 12));
    EXPECT_EQ(GetProp(img, 11020), "") << "missing";
    EXPECT_EQ(GetProp(img, 11019, 3), "Lum") << "at most the capacity";
    KroPropertyRequest q = {11019, nullptr, 0};
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&q), 12) << "no buffer: the size";
    uint32_t session = 0xCAFE;
    EXPECT_EQ(SetProp(img, 21140, &session, 4), 1);
    uint32_t back = 0;
    KroPropertyRequest r = {21140, &back, 4};
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r), 4);
    EXPECT_EQ(back, 0xCAFEu);
    EXPECT_EQ(SetProp(img, 11019, "ab", 2), 1) << "a new value replaces the old";
    EXPECT_EQ(GetProp(img, 11019), "ab");
    EXPECT_EQ(SetProp(img, 11019, nullptr, 0), 1) << "and none removes it";
    EXPECT_EQ(GetProp(img, 11019), "");
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_PROPERTY, 0), 0);
    Kro0Release(img);
}

// A nonzero result asks for the next property. The third id makes the comparison false, and the
// returned 0 stops the enumeration.
int CollectIds(void* user, int32_t id, const void* data, int32_t size) {
    auto* ids = static_cast<std::vector<int32_t>*>(user);
    ids->push_back(id);
    (void)data;
    (void)size;
    return ids->size() < 3;
}

TEST_F(Image, PropertiesCanBeEnumerated) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    // The ids are stored out of order and must come back ascending. There are four, but the
    // callback stops at the third, so 14004 is not reached; the returned 3 includes the call that
    // stopped it.
    for (int32_t id : {14004, 11007, 11508, 14003}) SetProp(img, id, &id, 4);
    std::vector<int32_t> ids;
    EXPECT_EQ(Kro0EnumImageProperties(img, CollectIds, &ids), 3);
    EXPECT_EQ(ids, (std::vector<int32_t>{11007, 11508, 14003}));
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    EXPECT_EQ(Kro0EnumImageProperties(raster, CollectIds, &ids), 0);
    Kro0Release(raster);
    Kro0Release(img);
}

TEST_F(Image, PathAndFileType) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    wchar_t buf[260];
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_PATH, (intptr_t)buf, 260), 0) << "no path yet";
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_FILE_TYPE), 0);
    struct Case { const wchar_t* path; int type; };
    // The type comes from the extension, whatever its case. A dot counts only in the last part of
    // the path: in D:\raw.k7r\noext it belongs to the folder, so the type is 0.
    const Case cases[] = {
        {L"C:\\Photos\\IMG_0001.JPG", 1}, {L"C:\\a\\b.jpeg", 1}, {L"Z:\\x\\scan.tif", 3},
        {L"Z:\\x\\scan.TIFF", 3},         {L"D:\\raw\\DSC01.K7R", 15}, {L"D:\\raw.k7r\\noext", 0},
        {L"D:\\notes.txt", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(KroCall(img, KRO_IMAGE_SET_PATH, (intptr_t)c.path), 1);
        EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_FILE_TYPE), c.type);
        EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_PATH, (intptr_t)buf, 260), (intptr_t)wcslen(c.path));
        EXPECT_STREQ(buf, c.path);
    }
    // the other argument order, and a short buffer
    wchar_t alt[260];
    EXPECT_GT(KroCall(img, KRO_IMAGE_GET_PATH, 260, (intptr_t)alt), 0);
    EXPECT_STREQ(alt, L"D:\\notes.txt");
    // Five characters of room include the terminator, so four are copied: D, the colon, the
    // backslash and n. The result counts them without the terminator.
    wchar_t small[5];
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_PATH, (intptr_t)small, 5), 4);
    EXPECT_STREQ(small, L"D:\\n");
    // what the image I/O says wins over the extension
    EXPECT_EQ(Kro0SetImageFileType(img, 15), 1);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_FILE_TYPE), 15);
    // an over-long path is cut to 259 characters
    std::wstring longPath(400, L'a');
    KroCall(img, KRO_IMAGE_SET_PATH, (intptr_t)longPath.c_str());
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_PATH, (intptr_t)buf, 260), 259);
    // A null path clears the stored one, and the length read back is 0 again.
    KroCall(img, KRO_IMAGE_SET_PATH, 0);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_PATH, (intptr_t)buf, 260), 0);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    EXPECT_EQ(Kro0SetImageFileType(raster, 1), 0);
    Kro0Release(raster);
    Kro0Release(img);
}

TEST_F(Image, LayersAreRetainedByTheImage) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_LAYER_COUNT), 0);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_LAYER, 1), 0);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_ACQUIRE_LAYER, 1), 0);
    KROOBJ r1 = PatternRaster(4, 4, 1), r2 = PatternRaster(4, 4, 2);
    // Layers are numbered from 1, and a new one may only be added directly after the last. With
    // none present, number 2 is refused and r1 gains no reference.
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_LAYER, 2, (intptr_t)r1), 0) << "no gaps";
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)r1), 1);
    // One reference is held by this test and one by the image.
    EXPECT_EQ(Kro0RefCount(r1), 2);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_LAYER, 2, (intptr_t)r2), 1);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_LAYER_COUNT), 2);
    EXPECT_EQ((KROOBJ)KroCall(img, KRO_IMAGE_GET_LAYER, 1), r1);
    EXPECT_EQ(Kro0RefCount(r1), 2) << "GET_LAYER lends";
    KROOBJ acquired = (KROOBJ)KroCall(img, KRO_IMAGE_ACQUIRE_LAYER, 2);
    EXPECT_EQ(acquired, r2);
    EXPECT_EQ(Kro0RefCount(r2), 3) << "ACQUIRE_LAYER gives a reference";
    Kro0Release(acquired);
    KROOBJ notRaster = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    // The object must be a raster; a base image is turned down although the number 3 would be the
    // next free one.
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_LAYER, 3, (intptr_t)notRaster), 0);
    Kro0Release(notRaster);
    // replacing layer 1 releases the old one
    KROOBJ r3 = PatternRaster(2, 2, 3);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)r3), 1);
    EXPECT_EQ(Kro0RefCount(r1), 1);
    // removing layer 1 moves layer 2 down
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_LAYER, 1, 0), 1);
    EXPECT_EQ(Kro0RefCount(r3), 1);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_LAYER_COUNT), 1);
    EXPECT_EQ((KROOBJ)KroCall(img, KRO_IMAGE_GET_LAYER, 1), r2);
    Kro0Release(r1);
    Kro0Release(r3);
    Kro0Release(r2);
    EXPECT_EQ(Kro0RefCount(r2), 1) << "the image keeps its layer";
    Kro0Release(img);
    // The handle may still be asked for its count after the object is gone; it then reports 0.
    EXPECT_EQ(Kro0RefCount(r2), 0) << "and releases it with itself";
}

TEST_F(Image, CopyIsIndependentOfTheSource) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {8, 6};
    KroCall(img, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(img, KRO_IMAGE_SET_BIT_DEPTH, 48);
    KroCall(img, KRO_IMAGE_SET_PATH, (intptr_t)L"C:\\a.tif");
    SetProp(img, 11007, "Make", 4);
    KROOBJ layer = PatternRaster(8, 6, 40);
    KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)layer);
    // The test gives up its own reference at once; from here on the image alone keeps the layer
    // alive.
    Kro0Release(layer);

    KROOBJ copy = Kro0CopyObject(img);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(Kro0GetClass(copy), (uint32_t)KRO_CLASS_BASE_IMAGE);
    KroSize s;
    KroCall(copy, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    EXPECT_EQ(s.Width, 8);
    EXPECT_EQ(s.Height, 6);
    EXPECT_EQ(KroCall(copy, KRO_IMAGE_GET_BIT_DEPTH), 48);
    // Type 3 was not set directly: it follows from the .tif path, which the copy has taken over.
    EXPECT_EQ(KroCall(copy, KRO_IMAGE_GET_FILE_TYPE), 3);
    EXPECT_EQ(GetProp(copy, 11007), "Make");
    ASSERT_EQ(KroCall(copy, KRO_IMAGE_GET_LAYER_COUNT), 1);
    KROOBJ copyLayer = (KROOBJ)KroCall(copy, KRO_IMAGE_GET_LAYER, 1);
    KROOBJ srcLayer = (KROOBJ)KroCall(img, KRO_IMAGE_GET_LAYER, 1);
    EXPECT_NE(copyLayer, srcLayer) << "the layer is copied, not shared";
    // (7, 5) is the last pixel of the 8 x 6 layer, so the copy has to reach the far corner.
    EXPECT_EQ(RedAt(copyLayer, 7, 5), 40);

    // changes on either side stay there
    SetProp(copy, 11007, "Other", 5);
    EXPECT_EQ(GetProp(img, 11007), "Make");
    SetProp(img, 11008, "Model", 5);
    EXPECT_EQ(GetProp(copy, 11008), "");
    KROOBJ painted = PatternRaster(8, 6, 99);
    uint8_t px[8 * 6 * 3];
    // One descriptor serves twice: it first receives the pixels tagged 99 and then supplies them
    // for the write into the copy's layer. If the layers shared a pixel block, the source would
    // turn 99 as well.
    PixelBufferDesc rd = {1, px, 0, 0, 8, 6, 24, 24};
    KroCall(painted, KRO_RASTER_READ, (intptr_t)&rd);
    KroCall(copyLayer, KRO_RASTER_WRITE, (intptr_t)&rd);
    Kro0Release(painted);
    EXPECT_EQ(RedAt(srcLayer, 7, 5), 40);
    EXPECT_EQ(RedAt(copyLayer, 7, 5), 99);
    KroCall(img, KRO_IMAGE_SET_PATH, (intptr_t)L"C:\\b.jpg");
    wchar_t path[260];
    KroCall(copy, KRO_IMAGE_GET_PATH, (intptr_t)path, 260);
    EXPECT_STREQ(path, L"C:\\a.tif");

    Kro0Release(img);
    EXPECT_EQ(RedAt((KROOBJ)KroCall(copy, KRO_IMAGE_GET_LAYER, 1), 0, 0), 99) << "the copy outlives the source";
    Kro0Release(copy);
}

TEST_F(Image, LinkTakesFileTypeAndPropertiesNotLayers) {
    KROOBJ src = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {3000, 2000};
    KroCall(src, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(src, KRO_IMAGE_SET_PATH, (intptr_t)L"D:\\DSC01.K7R");
    Kro0SetImageFileType(src, 15);
    SetProp(src, 21140, "\x01\x02\x03\x04", 4);
    KROOBJ layer = PatternRaster(4, 4, 1);
    KroCall(src, KRO_IMAGE_SET_LAYER, 1, (intptr_t)layer);
    Kro0Release(layer);

    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    // Size and property start out different from those of src, so what is read after the link must
    // have come from there.
    KroSize one = {1, 1};
    KroCall(img, KRO_IMAGE_SET_INFO, (intptr_t)&one);
    SetProp(img, 11019, "old", 3);
    ASSERT_EQ(KroCall(img, KRO_IMAGE_LINK, (intptr_t)src), 1);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_FILE_TYPE), 15);
    wchar_t path[260];
    KroCall(img, KRO_IMAGE_GET_PATH, (intptr_t)path, 260);
    EXPECT_STREQ(path, L"D:\\DSC01.K7R");
    // The four bytes contain no zero, so the plain literal compares at full length.
    EXPECT_EQ(GetProp(img, 21140), "\x01\x02\x03\x04");
    EXPECT_EQ(GetProp(img, 11019), "") << "its own properties are replaced";
    KroSize s;
    KroCall(img, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    EXPECT_EQ(s.Width, 3000);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_LAYER_COUNT), 0);
    // the properties are copies
    SetProp(img, 21140, "zzzz", 4);
    EXPECT_EQ(GetProp(src, 21140), "\x01\x02\x03\x04");
    EXPECT_EQ(KroCall(img, KRO_IMAGE_LINK, 0), 0);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_LINK, (intptr_t)raster), 0);
    Kro0Release(raster);
    Kro0Release(src);
    // Read after src is released: the linked image does not depend on its source staying alive.
    EXPECT_EQ(GetProp(img, 21140), "zzzz");
    Kro0Release(img);
}

TEST_F(Image, RenderBottomUpInto24Bits) {
    const int W = 5, H = 3;
    // A 48-bit layer must render to the same bytes as a 24-bit one, so widening on write and
    // narrowing on render may not shift a value.
    for (int layerBits : {24, 48}) {
        KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
        KroSize size = {W, H};
        KroCall(img, KRO_IMAGE_SET_INFO, (intptr_t)&size);
        KROOBJ layer = PatternRaster(W, H, 200, layerBits);
        KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)layer);
        Kro0Release(layer);
        // Rows are rounded up to four bytes: 5 * 24 = 120 bits, (120 + 31) / 32 = 4 words, so 16
        // bytes, of which 15 are pixels and 1 is padding.
        const int stride = ((W * 24 + 31) / 32) * 4;  // 16
        std::vector<uint8_t> dib(stride * H, 0x77);
        // The pointer addresses the top row, which lies last in memory, and the negative stride
        // walks back from there: y = 0 is at byte 32, y = 1 at 16 and y = 2 at 0.
        PixelBufferDesc d = {2, dib.data() + stride * (H - 1), 0, 0, W, H, 24, -stride};
        ASSERT_EQ(KroCall(img, KRO_IMAGE_RENDER, (intptr_t)&d), 1);
        for (int y = 0; y < H; y++) {
            const uint8_t* row = &dib[stride * (H - 1 - y)];  // bottom-up
            for (int x = 0; x < W; x++) {
                EXPECT_EQ(row[x * 3], x) << layerBits << ": " << x << "," << y;
                EXPECT_EQ(row[x * 3 + 1], y);
                EXPECT_EQ(row[x * 3 + 2], 200);
            }
            EXPECT_EQ(row[W * 3], 0x77) << "the padding is left alone";
        }
        Kro0Release(img);
    }
}

TEST_F(Image, RenderDrawsLayersInOrderAndLeavesUncoveredPixels) {
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    uint8_t buf[4 * 3];
    PixelBufferDesc d = {1, buf, 0, 0, 4, 1, 24, 12};
    EXPECT_EQ(KroCall(img, KRO_IMAGE_RENDER, (intptr_t)&d), 0) << "nothing to draw";
    KROOBJ a = PatternRaster(3, 1, 10);
    KROOBJ b = Kro0CreateObj(KRO_CLASS_RASTER);  // one pixel at x = 1, red 20
    // A raster need not start at the origin. Its bounds place it within the image, and the write
    // below uses the same coordinates, so x = 1 is its first column.
    KroRect rb = {1, 0, 2, 1};
    KroCall(b, KRO_RASTER_SET_BOUNDS, (intptr_t)&rb);
    uint8_t red[3] = {0, 0, 20};
    PixelBufferDesc wb = {1, red, 1, 0, 2, 1, 24, 3};
    KroCall(b, KRO_RASTER_WRITE, (intptr_t)&wb);
    KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)a);
    KroCall(img, KRO_IMAGE_SET_LAYER, 2, (intptr_t)b);
    Kro0Release(a);
    Kro0Release(b);
    // Filled after the refused call, so a byte that still reads 0x33 was not touched by the second
    // render.
    memset(buf, 0x33, sizeof buf);
    ASSERT_EQ(KroCall(img, KRO_IMAGE_RENDER, (intptr_t)&d), 1);
    // Bytes 2, 5, 8 and 11 are the red values of x = 0 to 3.
    EXPECT_EQ(buf[2], 10);
    EXPECT_EQ(buf[5], 20) << "layer 2 lies over layer 1";
    EXPECT_EQ(buf[8], 10);
    EXPECT_EQ(buf[11], 0x33) << "no layer covers x = 3";
    Kro0Release(img);
}

// Keeps what the latest handler call received, while Calls adds up over both handlers. It lives in
// a global because the handlers are plain functions with no user pointer.
struct IoCall {
    KROOBJ Image = 0;
    const void* Request = nullptr;
    std::wstring Path;
    int Calls = 0;
};
IoCall g_Io;
intptr_t FakeOpen(KROOBJ image, const KroImageOpenRequest* req, const wchar_t* path) {
    g_Io.Image = image;
    g_Io.Request = req;
    g_Io.Path = path ? path : L"";
    g_Io.Calls++;
    // fill the image the way the image I/O does
    KroSize s = {req->BoxWidth, req->BoxHeight};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&s);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)path);
    Kro0SetImageFileType(image, KRO_FILE_TYPE_JPEG);
    // Mode 9 is this fake's switch for failing, used to check that an error code returns unchanged
    // to the caller of KRO_IMAGE_OPEN.
    return req->Mode == 9 ? -30 : 0;
}
intptr_t FakeSave(KROOBJ image, const KroImageSaveRequest* req, const wchar_t* path) {
    g_Io.Image = image;
    g_Io.Request = req;
    g_Io.Path = path;
    g_Io.Calls++;
    return 0;
}

TEST_F(Image, OpenAndSaveGoToTheInstalledHandlers) {
    // The layouts are checked at compile time, so a build in which a field or pointer has another
    // size stops here.
    static_assert(sizeof(KroImageOpenRequest) == 56, "56-byte open request");
    static_assert(sizeof(KroImageSaveRequest) == 40, "40-byte save request");
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroImageOpenRequest open = {56, 0, 512, 2, 0, 2, 160, 120, 1, 0, 0, nullptr, nullptr, nullptr};
    // With no handler installed, opening and saving both return the same negative error.
    EXPECT_EQ(KroCall(img, KRO_IMAGE_OPEN, (intptr_t)&open, (intptr_t)L"C:\\x.jpg"), KRO_ERR_NO_IMAGE_IO);
    KroImageSaveRequest save = {40, 1, 1, 0, 91, 100, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SAVE, (intptr_t)&save, (intptr_t)L"C:\\y.jpg"), KRO_ERR_NO_IMAGE_IO);
    EXPECT_LT(KRO_ERR_NO_IMAGE_IO, 0);

    Kro0SetImageIOHandler(FakeOpen, FakeSave);
    g_Io = IoCall();
    EXPECT_EQ(KroCall(img, KRO_IMAGE_OPEN, (intptr_t)&open, (intptr_t)L"C:\\x.jpg"), 0);
    EXPECT_EQ(g_Io.Image, img);
    // The handler receives the caller's own struct, not a copy, so the pointers must be equal.
    EXPECT_EQ(g_Io.Request, &open);
    EXPECT_EQ(g_Io.Path, L"C:\\x.jpg");
    KroSize s;
    KroCall(img, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    EXPECT_EQ(s.Width, 160);
    open.Mode = 9;
    EXPECT_EQ(KroCall(img, KRO_IMAGE_OPEN, (intptr_t)&open, (intptr_t)L"C:\\x.jpg"), -30) << "passed through";
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SAVE, (intptr_t)&save, (intptr_t)L"C:\\y.jpg"), 0);
    EXPECT_EQ(g_Io.Request, &save);
    EXPECT_EQ(g_Io.Path, L"C:\\y.jpg");
    // Two opens, the failing one included, and one save. The attempts made before the handlers
    // were installed are not among them.
    EXPECT_EQ(g_Io.Calls, 3);
    Kro0Release(img);
}

// A class derived from the plain image class, as the program registers its own.
struct SessionData { uint32_t Session; uint32_t Spare[2]; };
// Declared ahead of its definition because the callbacks need its address, while its initialiser
// needs the callbacks.
extern KroClassDescriptor g_Derived;
std::vector<uint32_t> g_SeenAtDestroy;
void DerivedInit(KROOBJ o) {
    auto* d = static_cast<SessionData*>(Kro0GetObjDataC(&g_Derived, o));
    if (d) d->Session = 0;
}
// Destruction has to run from the derived class to the base. If the base part went first, its
// properties would be gone and v would be recorded as 0.
void DerivedDestroy(KROOBJ o) {
    // reads its own property through the base while being destroyed
    uint32_t v = 0;
    KroPropertyRequest r = {21140, &v, 4};
    KroCall(o, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r);
    g_SeenAtDestroy.push_back(v);
}
// Adds 1000 so that a copy made through this callback differs from a plain copy of the bytes: 7
// becomes 1007. Returning 0 reports that the copy failed.
int DerivedCopy(KROOBJ s, KROOBJ d) {
    auto* sd = static_cast<SessionData*>(Kro0GetObjDataC(&g_Derived, s));
    auto* dd = static_cast<SessionData*>(Kro0GetObjDataC(&g_Derived, d));
    if (!sd || !dd) return 0;
    dd->Session = sd->Session + 1000;
    return 1;
}
// Answers one operation itself, the one the test sends as KRO_IMAGE_GET_RAW_SESSION, and hands the
// rest to the base class. BaseDispatch is null in the initialiser and filled in by registration,
// so the class must be registered before one of its objects is created.
intptr_t DerivedDispatch(KROOBJ o, int group, int op, intptr_t a, intptr_t b) {
    auto* d = static_cast<SessionData*>(Kro0GetObjDataC(&g_Derived, o));
    if (!d) return 0;
    if (group == 113 && op == 0) return d->Session;
    return g_Derived.BaseDispatch(o, group, op, a, b);
}
// The 12 matches the size of SessionData, three 32-bit values; if the struct grows, this number
// has to follow.
KroClassDescriptor g_Derived = {60, 0, KRO_CLASS_BASE_IMAGE, KRO_CLASS_IMAGE, 12, DerivedInit, DerivedDestroy,
                                DerivedCopy, DerivedDispatch, 0, nullptr, {0, 0, 0, 0}};

TEST_F(Image, DerivedImageClassForwardsToTheBase) {
    ASSERT_EQ(Kro0RegisterClass(&g_Derived, 0), 1);
    ASSERT_NE(g_Derived.BaseDispatch, nullptr);
    KROOBJ img = Kro0CreateObj(KRO_CLASS_IMAGE);
    ASSERT_NE(img, 0u);
    EXPECT_TRUE(Kro0IsKindOf(img, KRO_CLASS_BASE_IMAGE));
    static_cast<SessionData*>(Kro0GetObjDataC(&g_Derived, img))->Session = 7;
    EXPECT_EQ(KroCall(img, KRO_IMAGE_GET_RAW_SESSION), 7);
    uint32_t prop = 0xBEEF;
    EXPECT_EQ(SetProp(img, 21140, &prop, 4), 1) << "forwarded to the plain image class";
    KROOBJ layer = PatternRaster(2, 2, 5);
    EXPECT_EQ(KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)layer), 1);
    Kro0Release(layer);
    KROOBJ copy = Kro0CopyObject(img);
    // Copying keeps the derived class, and the layer held by its base part comes along too.
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(Kro0GetClass(copy), (uint32_t)KRO_CLASS_IMAGE);
    EXPECT_EQ(KroCall(copy, KRO_IMAGE_GET_RAW_SESSION), 1007);
    EXPECT_EQ(KroCall(copy, KRO_IMAGE_GET_LAYER_COUNT), 1);
    // a plain image linked to it sees the derived image's properties
    KROOBJ plain = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    EXPECT_EQ(KroCall(plain, KRO_IMAGE_LINK, (intptr_t)img), 1);
    // 0xBEEF as a little-endian 32-bit value is the bytes EF BE 00 00; the length 4 is given
    // because of the zeros.
    EXPECT_EQ(GetProp(plain, 21140), std::string("\xEF\xBE\0\0", 4));
    Kro0Release(plain);
    g_SeenAtDestroy.clear();
    Kro0Release(img);
    Kro0Release(copy);
    // One entry each for img and its copy, which carries the property too. The plain image leaves
    // none, as its class does not run DerivedDestroy.
    EXPECT_EQ(g_SeenAtDestroy, (std::vector<uint32_t>{0xBEEF, 0xBEEF}));
    // Done once the last derived object is gone, and it leaves no descriptor with these callbacks
    // registered for later tests.
    EXPECT_EQ(Kro0UnregisterClass(KRO_CLASS_IMAGE), 1);
}

TEST_F(Image, ThumbnailCopyTheWayTheImageModelMakesIt) {
    // copy, acquire layer 1, resample it, set the new layer and size
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {64, 48};
    KroCall(img, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KROOBJ layer = PatternRaster(64, 48, 77);
    KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)layer);
    Kro0Release(layer);
    KROOBJ copy = Kro0CopyObject(img);
    // The acquired reference belongs to this test and is released below once the resampling is
    // done. A layer obtained with GET_LAYER would be borrowed and must not be released.
    KROOBJ l1 = (KROOBJ)KroCall(copy, KRO_IMAGE_ACQUIRE_LAYER, 1);
    ASSERT_NE(l1, 0u);
    KroResampleRequest req = {0.25, 0.25, 1};
    KROOBJ small = (KROOBJ)KroCall(l1, KRO_RASTER_RESAMPLE, (intptr_t)&req, 0);
    ASSERT_NE(small, 0u);
    Kro0Release(l1);
    KroRect b;
    KroCall(small, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    // Right and bottom are exclusive, so the differences are the size: 64 * 0.25 = 16 and 48 *
    // 0.25 = 12.
    KroSize ns = {b.Right - b.Left, b.Bottom - b.Top};
    EXPECT_EQ(ns.Width, 16);
    EXPECT_EQ(ns.Height, 12);
    // Size and layers are set separately, so the new size is passed along with the smaller layer.
    KroCall(copy, KRO_IMAGE_SET_SIZE, (intptr_t)&ns);
    KroCall(copy, KRO_IMAGE_SET_LAYER, 1, (intptr_t)small);
    Kro0Release(small);
    // (15, 11) is the last pixel of the 16 x 12 layer. Red is the same all over the source, so
    // resampling must give 77 at the edge too.
    EXPECT_EQ(RedAt((KROOBJ)KroCall(copy, KRO_IMAGE_GET_LAYER, 1), 15, 11), 77);
    KroSize orig;
    KroCall(img, KRO_IMAGE_GET_INFO, (intptr_t)&orig);
    EXPECT_EQ(orig.Width, 64) << "the source keeps its size";
    Kro0Release(copy);
    Kro0Release(img);
}

// Shut-down order of the program: the heap manager goes before the framework,
// so objects released afterwards find their pixel blocks already freed.
TEST(ShutDown, ObjectsReleasedAfterTheHeapManagerAreHarmless) {
    // Does without the fixture, whose TearDown would ask for counts from the heap and framework
    // that this test shuts down.
    ASSERT_EQ(Kro0InitImage(), 1);
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KROOBJ layer = PatternRaster(16, 16, 3);
    KroCall(img, KRO_IMAGE_SET_LAYER, 1, (intptr_t)layer);
    // The copy has pixels of its own, so the checks below cover two rasters that lose their
    // blocks.
    KROOBJ copy = Kro0CopyObject(layer);
    // Takes the pixel blocks away while the image and both rasters still exist and hold on to
    // them.
    kroHeapVmmUninit();
    uint8_t p[3];
    PixelBufferDesc d = {1, p, 0, 0, 1, 1, 24, 3};
    EXPECT_EQ(KroCall(layer, KRO_RASTER_READ, (intptr_t)&d), 0) << "no pixels any more, no crash";
    EXPECT_EQ(KroCall(copy, KRO_RASTER_WRITE, (intptr_t)&d), 0);
    KroResampleRequest req = {0.5, 0.5, 1};
    // No raster is returned, so there is no result to release.
    EXPECT_EQ(KroCall(layer, KRO_RASTER_RESAMPLE, (intptr_t)&req, 0), 0);
    // From here on the releases meet blocks that are already gone and must not free them a second
    // time.
    Kro0Release(copy);
    Kro0Release(layer);
    Kro0Release(img);
    Kro0UninitImage();
    Kro0UninitCore();
    // Even with the core shut down this call has to return normally, reporting 0 for a class that
    // is not registered.
    EXPECT_EQ(Kro0UnregisterClass(KRO_CLASS_IMAGE), 0);
}

}  // namespace
