// The image-object side of kroFileIO: the handlers that KroCore calls for
// KRO_IMAGE_OPEN and KRO_IMAGE_SAVE on image objects.
#include "kio_internal.h"
#include "KroCore.h"
#include <windows.h>
#include <algorithm>
#include <memory>

namespace kio {

namespace {

struct StreamCloser {
    void operator()(IoStream* s) const { kroIODestroyStdStream(s); }
};
struct ImageCloser {
    void operator()(KroIOImage* i) const { kroIOCloseImage(i); }
};
// Guards a heap block on every exit path; b stays 0 until a block is really owned, and then the
// destructor skips the free.
struct BlockFree {
    KROHBLK b = 0;
    ~BlockFree() { if (b) kroHeapFree(0, b); }
};
struct ObjRelease {
    KROOBJ o = 0;
    ~ObjRelease() { Kro0Release(o); }
};

// Items kept for the image; the two ids that hand over ownership are
// honoured here and not stored.
int32_t CollectItem(int32_t id, int32_t size, const void* data, void* user) {
    ItemList* items = (ItemList*)user;
    // The size is in bytes and a wide character takes two, so 12 bytes holding "a.tmp" and its
    // terminator give 6 characters, cut to 5 at the first zero. An empty name or one with a
    // wildcard is not deleted.
    if (id == KRO_IO_ITEM_TEMP_FILE) {
        if (size >= 2 && data) {
            std::wstring name((const wchar_t*)data, (size_t)size / 2);
            name.resize(wcsnlen(name.c_str(), name.size()));
            if (!name.empty() && name.find_first_of(L"*?") == std::wstring::npos) DeleteFileW(name.c_str());
        }
        return 1;
    }
    if (id == KRO_IO_ITEM_THUMBNAIL) {
        if (size >= (int32_t)sizeof(KROHBLK) && data) {
            // The bytes are the block handle itself, copied with memcpy because the data need not
            // be aligned. This handler has no use for the thumbnail, so the block is freed here.
            KROHBLK b;
            memcpy(&b, data, sizeof b);
            if (b && kroHeapSize(0, b) > 0) kroHeapFree(0, b);
        }
        return 1;
    }
    if (size <= 0 || !data) return 1;
    Item it;
    it.id = id;
    // A copy is taken because the items are applied to the object after the enumeration has ended.
    it.data.assign((const uint8_t*)data, (const uint8_t*)data + size);
    items->push_back(std::move(it));
    return 1;
}

// Gathers the ids into a vector first, so that OpenHandler deletes properties after the
// enumeration and not during it.
int ListPropertyId(void* user, int32_t id, const void*, int32_t) {
    ((std::vector<int32_t>*)user)->push_back(id);
    return 1;
}

void RemoveLayers(KROOBJ image) {
    // Setting layer 1 to 0 is the removal step. The count is asked again each round, and the loop
    // ends when it reaches zero, when a call is refused, or after 4096 rounds if the count never
    // falls.
    for (int guard = 0; guard < 4096 && KroCall(image, KRO_IMAGE_GET_LAYER_COUNT) > 0; ++guard)
        if (!KroCall(image, KRO_IMAGE_SET_LAYER, 1, 0)) break;
}

// A raster holding the decoded pixels, or 0.
KROOBJ MakeRaster(const KroIOPixels& px) {
    KROOBJ r = Kro0CreateObj(KRO_CLASS_RASTER);
    if (!r) return 0;
    KroRect bounds = {0, 0, px.Width, px.Height};
    // The block still belongs to the caller. It is locked just for the copy into the raster and
    // unlocked below whether or not that copy worked.
    uint8_t* p = (uint8_t*)kroHeapLock(0, px.Block, 0);
    // Depth and bounds go in before the write, and the chain stops at the first refusal, so
    // KRO_RASTER_WRITE never runs on a raster without its format.
    bool ok = p && KroCall(r, KRO_RASTER_SET_BIT_DEPTH, px.BitsPerPixel) &&
              KroCall(r, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds);
    if (ok) {
        PixelBufferDesc d = {1, p, 0, 0, px.Width, px.Height, px.BitsPerPixel, px.Stride};
        ok = KroCall(r, KRO_RASTER_WRITE, (intptr_t)&d) != 0;
    }
    if (p) kroHeapUnlock(0, px.Block, 0);
    if (!ok) { Kro0Release(r); return 0; }
    return r;
}

// The member order matters: members are destroyed in reverse, so the image is closed while the
// stream it was opened on still exists.
struct OpenedFile {
    std::unique_ptr<IoStream, StreamCloser> stream;
    std::unique_ptr<KroIOImage, ImageCloser> image;
    PlugImageInfo info{};
};

int32_t OpenFile(const wchar_t* path, int32_t flags, int32_t boxW, int32_t boxH, OpenedFile& f) {
    f.stream.reset(kroIOCreateStdStream(path, KRO_IO_READ | KRO_IO_SHARE_WRITE));
    if (!f.stream) return KRO_IO_ERR_OPEN;
    memset(&f.info, 0, sizeof f.info);
    // The info structure works in both directions. It carries its own size and the box in, and
    // callers read the width, height, depth and format from it afterwards.
    f.info.Size = sizeof f.info;
    f.info.Width = boxW;
    f.info.Height = boxH;
    // Preset so that an open that yields no image and leaves rc alone still returns an error.
    int32_t rc = KRO_IO_ERR_FAILED;
    f.image.reset(kroIOOpenImage(0, f.stream.get(), &f.info, flags, &rc));
    return f.image ? KRO_IO_OK : rc;
}

intptr_t OpenHandler(KROOBJ image, const KroImageOpenRequest* req, const wchar_t* path) {
    if (!image || !path || !path[0]) return KRO_IO_ERR_PARAM;
    // Without a request the open is mode 3, information only. Modes 1 and 2 decode pixels, and
    // mode 2 can also shrink them to the box.
    int32_t mode = 3, boxW = 0, boxH = 0;
    KroIOProgress prog = {0, 0, nullptr, nullptr, nullptr};
    if (req) {
        // A structure smaller than this one is refused before its other fields are read.
        if (req->Size < (int32_t)sizeof(KroImageOpenRequest)) return KRO_IO_ERR_PARAM;
        mode = req->Mode;
        boxW = req->BoxWidth;
        boxH = req->BoxHeight;
        prog.From = req->From;
        prog.To = req->To;
        prog.Progress = req->Progress;
        prog.Cancel = req->Cancel;
        prog.User = req->User;
    }
    if (mode < 1 || mode > 3 || boxW < 0 || boxH < 0) return KRO_IO_ERR_PARAM;
    // Fitting needs both box sides. Mode 2 with a box of 800 x 0 clears the box and decodes at
    // full size, just like mode 1.
    bool fit = mode == 2 && boxW > 0 && boxH > 0;
    if (!fit) boxW = boxH = 0;
    try {
        OpenedFile f;
        int32_t rc = OpenFile(path, fit ? KRO_IO_OPEN_FIT : 0, boxW, boxH, f);
        if (rc) return rc;
        // Pixels first: a file that cannot be decoded leaves the object as it was.
        KroIOPixels px = {};
        BlockFree pxBlock;
        if (mode != 3) {
            rc = kroIOReadImage(f.image.get(), boxW, boxH, &prog, &px);
            if (rc) return rc;
            // The guard takes the block after a successful read, so the pixels are freed on every
            // later return, including the normal one.
            pxBlock.b = px.Block;
        }
        ItemList items;
        rc = kroIOEnumImageInfo(f.image.get(), CollectItem, &items);
        // A format without item enumeration is accepted with an empty list. Other negative results
        // end the open while the object is still untouched.
        if (rc < 0 && rc != KRO_IO_ERR_NOT_SUPPORTED) return rc;
        ObjRelease raster;
        if (mode != 3) {
            // The raster is built before the first change to the object, so running out of memory
            // here also leaves the old contents in place.
            raster.o = MakeRaster(px);
            if (!raster.o) return KRO_IO_ERR_MEMORY;
        }

        // The object now describes this file only.
        std::vector<int32_t> old;
        Kro0EnumImageProperties(image, ListPropertyId, &old);
        for (int32_t id : old) {
            // A request with no data and size 0 deletes the property.
            KroPropertyRequest del = {id, nullptr, 0};
            KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&del);
        }
        RemoveLayers(image);
        // With pixels, the size is that of the decoded picture, which may be the fitted one; in
        // mode 3 it comes from the file information.
        KroSize size = {mode != 3 ? px.Width : f.info.Width, mode != 3 ? px.Height : f.info.Height};
        KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
        KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, mode != 3 ? px.BitsPerPixel : f.info.BitsPerPixel);
        KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)path);
        Kro0SetImageFileType(image, f.info.FormatId);
        for (Item& it : items) {
            KroPropertyRequest pr = {it.id, it.data.data(), (int32_t)it.data.size()};
            KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&pr);
        }
        if (raster.o && !KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster.o)) return KRO_IO_ERR_MEMORY;
        // An information-only open decodes its pixels when they are first asked for.
        Kro0SetImageLayerPending(image, mode == 3);
        return KRO_IO_OK;
    } catch (const std::bad_alloc&) {
        return KRO_IO_ERR_MEMORY;
    } catch (...) {
        return KRO_IO_ERR_FAILED;
    }
}

// Adapts the property callback of the save description to KroCore: user carries the image object
// that SaveHandler put in PropertyUser.
int32_t GetImageProperty(void* user, int32_t id, void* buffer, int32_t capacity) {
    KroPropertyRequest r = {id, buffer, capacity};
    return (int32_t)KroCall((KROOBJ)user, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r);
}

intptr_t SaveHandler(KROOBJ image, const KroImageSaveRequest* req, const wchar_t* path) {
    if (!image || !req || !path || !path[0] || req->Size < (int32_t)sizeof(KroImageSaveRequest))
        return KRO_IO_ERR_PARAM;
    if (req->FileType != KRO_IO_FORMAT_JPEG && req->FileType != KRO_IO_FORMAT_TIFF) return KRO_IO_ERR_NOT_SUPPORTED;
    try {
        ObjRelease layer;
        // The acquired layer is held through the guard and released on every return below.
        layer.o = (KROOBJ)KroCall(image, KRO_IMAGE_ACQUIRE_LAYER, 1);
        if (!layer.o) return KRO_IO_ERR_PARAM;
        KroRect b = {0, 0, 0, 0};
        if (!KroCall(layer.o, KRO_RASTER_GET_BOUNDS, (intptr_t)&b) || b.Right <= b.Left || b.Bottom <= b.Top)
            return KRO_IO_ERR_PARAM;
        int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
        int32_t rbits = (int32_t)KroCall(layer.o, KRO_RASTER_GET_BIT_DEPTH);
        int32_t ibits = (int32_t)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH);
        // Depths 16 and 48 are read as 48 bits so that no precision is lost; every other depth is
        // read as 24.
        int32_t bits = (rbits == 48 || rbits == 16) ? 48 : 24;
        PixelBuf buf;
        if (!buf.Alloc(w, h, bits)) return KRO_IO_ERR_MEMORY;
        // The rectangle is in layer coordinates, which need not start at zero. A layer from Left
        // 10 to Right 110 fills a buffer 100 pixels wide.
        PixelBufferDesc d = {1, buf.Row(0), b.Left, b.Top, b.Right, b.Bottom, bits, buf.Stride()};
        if (!KroCall(layer.o, KRO_RASTER_READ, (intptr_t)&d)) return KRO_IO_ERR_FAILED;
        KroIOSaveDesc sd;
        memset(&sd, 0, sizeof sd);
        sd.Size = sizeof sd;
        sd.FileType = req->FileType;
        sd.Width = w;
        sd.Height = h;
        sd.BitsPerPixel = bits;
        sd.Stride = buf.Stride();
        sd.Pixels = buf.Row(0);
        sd.Quality = 90;
        // The quality is the second 32-bit value of the options; without options, or for TIFF, it
        // stays at 90.
        if (req->FileType == KRO_IO_FORMAT_JPEG && req->JpegOptions) sd.Quality = ((const int32_t*)req->JpegOptions)[1];
        // The depth written follows the image, not the layer: a 48-bit layer in a 24-bit image is
        // saved as 24 bits, and JPEG output is 24 bits in any case.
        sd.OutputBits = req->FileType == KRO_IO_FORMAT_TIFF ? (ibits == 48 ? 48 : 24) : 24;
        sd.GetProperty = GetImageProperty;
        sd.PropertyUser = (void*)image;
        sd.Progress.From = req->ProgressFrom;
        sd.Progress.To = req->ProgressTo;
        sd.Progress.Progress = req->Progress;
        sd.Progress.Cancel = req->Cancel;
        sd.Progress.User = req->User;
        // The description only borrows the pixels, so buf has to live until this call returns.
        return kroIOSaveImage(path, &sd);
    } catch (const std::bad_alloc&) {
        return KRO_IO_ERR_MEMORY;
    } catch (...) {
        return KRO_IO_ERR_FAILED;
    }
}

} // namespace

int32_t LoadLayerHandler(KROOBJ image) { return kroIOLoadImageLayer(image, nullptr); }

void GlueInstall() {
    Kro0SetImageIOHandler(OpenHandler, SaveHandler);
    Kro0SetImageLayerHandler(LoadLayerHandler);
}
// Takes the handlers out in the reverse order of GlueInstall.
void GlueRemove() {
    Kro0SetImageLayerHandler(nullptr);
    Kro0SetImageIOHandler(nullptr, nullptr);
}

} // namespace kio

extern "C" KROFILEIO_API int32_t kroIOLoadImageLayer(uintptr_t image, const KroIOProgress* progress) {
    using namespace kio;
    KROOBJ obj = (KROOBJ)image;
    if (!obj) return KRO_IO_ERR_PARAM;
    // An image that already has a layer is left alone, so a repeated call costs no second decode.
    if (KroCall(obj, KRO_IMAGE_GET_LAYER_COUNT) > 0) return KRO_IO_OK;
    wchar_t path[MAX_PATH] = L"";
    if (!KroCall(obj, KRO_IMAGE_GET_PATH, (intptr_t)path, MAX_PATH)) return KRO_IO_ERR_PARAM;
    try {
        OpenedFile f;
        // No fit flag and no box: the layer is decoded at full size, from the path that
        // OpenHandler stored in the object.
        int32_t rc = OpenFile(path, 0, 0, 0, f);
        if (rc) return rc;
        KroIOPixels px = {};
        rc = kroIOReadImage(f.image.get(), 0, 0, progress, &px);
        if (rc) return rc;
        BlockFree blk;
        blk.b = px.Block;
        ObjRelease raster;
        raster.o = MakeRaster(px);
        // The layer is set before size and depth, so a failure here leaves those two as they were.
        if (!raster.o || !KroCall(obj, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster.o)) return KRO_IO_ERR_MEMORY;
        KroSize size = {px.Width, px.Height};
        KroCall(obj, KRO_IMAGE_SET_INFO, (intptr_t)&size);
        KroCall(obj, KRO_IMAGE_SET_BIT_DEPTH, px.BitsPerPixel);
        return KRO_IO_OK;
    } catch (...) {
        return KRO_IO_ERR_MEMORY;
    }
}
