// The plain image class KRO_CLASS_BASE_IMAGE ("picc"): size, bit depth, file
// path and type, numbered properties and raster layers. Opening and saving
// files is the image I/O library's, reached through the handlers it installs.
#include "KroCore.h"
#include "KroCoreInternal.h"

#include <windows.h>
#include <wchar.h>
#include <atomic>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace kro {
namespace {

const int kMaxPath = 260;

struct ImageState {
    int32_t Width = 0, Height = 0;
    int32_t Bits = 24;
    int32_t FileType = 0;         // set by the image I/O; 0: from the extension
    std::wstring Path;
    std::vector<KROOBJ> Layers;   // one reference each
    bool LayerPending = false;    // pixels not decoded yet (see Kro0SetImageLayerPending)
    std::map<int32_t, std::vector<uint8_t>> Props;
};

struct ImageData {
    ImageState* S;
};

intptr_t ImageDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);
void ImageInit(KROOBJ obj);
void ImageDestroy(KROOBJ obj);
int ImageCopy(KROOBJ src, KROOBJ dst);

KroClassDescriptor g_ImageDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_BASE_IMAGE, sizeof(ImageData),
                                  &ImageInit, &ImageDestroy, &ImageCopy, &ImageDispatch,
                                  0, nullptr, {0, 0, 0, 0}};

std::atomic<KroImageOpenFn> g_Open{nullptr};
std::atomic<KroImageSaveFn> g_Save{nullptr};
std::atomic<KroImageLayerFn> g_LoadLayer{nullptr};

// Decodes the pixels of a pending image before the first use that needs them.
void EnsureLayers(KROOBJ obj, ImageState* s) {
    if (!s->LayerPending || !s->Layers.empty()) return;
    s->LayerPending = false;
    KroImageLayerFn fn = g_LoadLayer.load();
    if (fn) fn(obj);
}

// The image state of an object of this class (or a derived one), made on demand.
ImageState* StateOf(KROOBJ obj) {
    ImageData* d = static_cast<ImageData*>(Kro0GetObjDataC(&g_ImageDesc, obj));
    if (!d) return nullptr;
    if (!d->S) d->S = new (std::nothrow) ImageState();
    return d->S;
}

void ReleaseLayers(std::vector<KROOBJ>& layers) {
    std::vector<KROOBJ> old;
    old.swap(layers);
    for (KROOBJ l : old) Kro0Release(l);
}

int TypeOfPath(const std::wstring& path) {
    size_t dot = path.find_last_of(L'.');
    size_t sep = path.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return 0;
    std::wstring ext = path.substr(dot + 1);
    for (auto& c : ext) c = (wchar_t)towlower(c);
    if (ext == L"jpg" || ext == L"jpeg" || ext == L"jpe") return KRO_FILE_TYPE_JPEG;
    if (ext == L"tif" || ext == L"tiff") return KRO_FILE_TYPE_TIFF;
    if (ext == L"k7r") return KRO_FILE_TYPE_K7R;
    return 0;
}

bool IsPointer(intptr_t v) { return (uintptr_t)v >= 0x10000; }

intptr_t GetPath(ImageState* s, intptr_t a, intptr_t b) {
    wchar_t* buf;
    intptr_t cap;
    if (!IsPointer(a) && IsPointer(b)) {  // (size, buffer), as KRO_GET_TEXT takes them
        buf = reinterpret_cast<wchar_t*>(b);
        cap = a;
    } else {
        buf = reinterpret_cast<wchar_t*>(a);
        cap = b;
    }
    if (!buf) return 0;
    if (cap <= 0) cap = kMaxPath;
    buf[0] = 0;
    if (s->Path.empty()) return 0;
    return kroStrCopyW(buf, s->Path.c_str(), (int)cap);
}

intptr_t SetProperty(ImageState* s, const KroPropertyRequest* req) {
    if (!req) return 0;
    try {
        if (!req->Data || req->Size <= 0) {
            s->Props.erase(req->Id);
            return 1;
        }
        const uint8_t* p = static_cast<const uint8_t*>(req->Data);
        s->Props[req->Id].assign(p, p + req->Size);
    } catch (...) {
        return 0;
    }
    return 1;
}

intptr_t GetProperty(ImageState* s, KroPropertyRequest* req) {
    if (!req) return 0;
    auto it = s->Props.find(req->Id);
    if (it == s->Props.end()) return 0;
    const int32_t stored = (int32_t)it->second.size();
    if (!req->Data) return stored;
    if (req->Size <= 0) return 0;
    int32_t n = req->Size < stored ? req->Size : stored;
    memcpy(req->Data, it->second.data(), (size_t)n);
    return n;
}

intptr_t SetLayer(ImageState* s, intptr_t index, KROOBJ raster) {
    const intptr_t count = (intptr_t)s->Layers.size();
    if (index < 1 || index > count + 1) return 0;
    if (!raster) {
        if (index > count) return 0;
        KROOBJ old = s->Layers[index - 1];
        s->Layers.erase(s->Layers.begin() + (index - 1));
        Kro0Release(old);
        return 1;
    }
    if (!Kro0IsKindOf(raster, KRO_CLASS_RASTER)) return 0;
    if (index <= count) {
        KROOBJ old = s->Layers[index - 1];
        if (old == raster) return 1;
        s->Layers[index - 1] = Kro0Retain(raster);
        Kro0Release(old);
        return 1;
    }
    try {
        s->Layers.push_back(raster);
    } catch (...) {
        return 0;
    }
    Kro0Retain(raster);
    return 1;
}

intptr_t Link(KROOBJ self, ImageState* s, KROOBJ source) {
    if (source == self) return 1;
    ImageState* src = Kro0IsKindOf(source, KRO_CLASS_BASE_IMAGE) ? StateOf(source) : nullptr;
    if (!src) return 0;
    try {
        std::map<int32_t, std::vector<uint8_t>> props = src->Props;  // copied, never shared
        std::wstring path = src->Path;
        s->Props.swap(props);
        s->Path.swap(path);
    } catch (...) {
        return 0;
    }
    s->FileType = src->FileType;
    s->Width = src->Width;
    s->Height = src->Height;
    s->Bits = src->Bits;
    return 1;
}

intptr_t Render(ImageState* s, PixelBufferDesc* d) {
    if (!d || s->Layers.empty()) return 0;
    intptr_t ok = 1;
    for (KROOBJ layer : s->Layers)
        if (!Kro0Inter(layer, 105, KRO_OP_INDEX(KRO_RASTER_READ), (intptr_t)d, 0)) ok = 0;
    return ok;
}

intptr_t ImageDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    if (group != 104) return g_ImageDesc.BaseDispatch ? g_ImageDesc.BaseDispatch(obj, group, op, a, b) : 0;
    ImageState* s = StateOf(obj);
    if (!s) return 0;
    switch (op) {
    case KRO_OP_INDEX(KRO_IMAGE_SET_INFO):
    case KRO_OP_INDEX(KRO_IMAGE_SET_SIZE): {
        const KroSize* sz = reinterpret_cast<const KroSize*>(a);
        if (!sz || sz->Width < 0 || sz->Height < 0) return 0;
        s->Width = sz->Width;
        s->Height = sz->Height;
        return 1;
    }
    case KRO_OP_INDEX(KRO_IMAGE_GET_INFO): {
        KroSize* sz = reinterpret_cast<KroSize*>(a);
        if (!sz) return 0;
        sz->Width = s->Width;
        sz->Height = s->Height;
        return 1;
    }
    case KRO_OP_INDEX(KRO_IMAGE_SET_BIT_DEPTH):
        if (!ValidBits((int)a)) return 0;
        s->Bits = (int32_t)a;
        return 1;
    case KRO_OP_INDEX(KRO_IMAGE_GET_BIT_DEPTH):
        return s->Bits;
    case KRO_OP_INDEX(KRO_IMAGE_GET_LAYER_COUNT):
        EnsureLayers(obj, s);
        return (intptr_t)s->Layers.size();
    case KRO_OP_INDEX(KRO_IMAGE_GET_LAYER):
        EnsureLayers(obj, s);
        if (a < 1 || a > (intptr_t)s->Layers.size()) return 0;
        return (intptr_t)s->Layers[a - 1];
    case KRO_OP_INDEX(KRO_IMAGE_ACQUIRE_LAYER):
        EnsureLayers(obj, s);
        if (a < 1 || a > (intptr_t)s->Layers.size()) return 0;
        return (intptr_t)Kro0Retain(s->Layers[a - 1]);
    case KRO_OP_INDEX(KRO_IMAGE_SET_LAYER):
        return SetLayer(s, a, (KROOBJ)b);
    case KRO_OP_INDEX(KRO_IMAGE_SET_PROPERTY):
        return SetProperty(s, reinterpret_cast<const KroPropertyRequest*>(a));
    case KRO_OP_INDEX(KRO_IMAGE_GET_PROPERTY):
        return GetProperty(s, reinterpret_cast<KroPropertyRequest*>(a));
    case KRO_OP_INDEX(KRO_IMAGE_SET_PATH): {
        const wchar_t* p = reinterpret_cast<const wchar_t*>(a);
        try {
            if (!p) s->Path.clear();
            else s->Path.assign(p, wcsnlen(p, kMaxPath - 1));
        } catch (...) {
            return 0;
        }
        return 1;
    }
    case KRO_OP_INDEX(KRO_IMAGE_GET_PATH):
        return GetPath(s, a, b);
    case KRO_OP_INDEX(KRO_IMAGE_GET_FILE_TYPE):
        return s->FileType ? s->FileType : TypeOfPath(s->Path);
    case KRO_OP_INDEX(KRO_IMAGE_LINK):
        return Link(obj, s, (KROOBJ)a);
    case KRO_OP_INDEX(KRO_IMAGE_RENDER):
        EnsureLayers(obj, s);
        return Render(s, reinterpret_cast<PixelBufferDesc*>(a));
    case KRO_OP_INDEX(KRO_IMAGE_OPEN): {
        KroImageOpenFn fn = g_Open.load();
        if (!fn) return KRO_ERR_NO_IMAGE_IO;
        return fn(obj, reinterpret_cast<const KroImageOpenRequest*>(a), reinterpret_cast<const wchar_t*>(b));
    }
    case KRO_OP_INDEX(KRO_IMAGE_SAVE): {
        KroImageSaveFn fn = g_Save.load();
        if (!fn) return KRO_ERR_NO_IMAGE_IO;
        return fn(obj, reinterpret_cast<const KroImageSaveRequest*>(a), reinterpret_cast<const wchar_t*>(b));
    }
    default:
        return 0;
    }
}

void ImageInit(KROOBJ obj) {
    StateOf(obj);
}

void ImageDestroy(KROOBJ obj) {
    ImageData* d = static_cast<ImageData*>(Kro0GetObjDataC(&g_ImageDesc, obj));
    if (!d || !d->S) return;
    ImageState* s = d->S;
    d->S = nullptr;
    ReleaseLayers(s->Layers);
    delete s;
}

int ImageCopy(KROOBJ src, KROOBJ dst) {
    ImageData* sd = static_cast<ImageData*>(Kro0GetObjDataC(&g_ImageDesc, src));
    ImageData* dd = static_cast<ImageData*>(Kro0GetObjDataC(&g_ImageDesc, dst));
    if (!sd || !dd) return 0;
    dd->S = nullptr;  // the byte copy points at the source's state
    if (!sd->S) return 1;
    ImageState* s = new (std::nothrow) ImageState();
    if (!s) return 0;
    try {
        s->Width = sd->S->Width;
        s->Height = sd->S->Height;
        s->Bits = sd->S->Bits;
        s->FileType = sd->S->FileType;
        s->LayerPending = sd->S->LayerPending;
        s->Path = sd->S->Path;
        s->Props = sd->S->Props;
        s->Layers.reserve(sd->S->Layers.size());
    } catch (...) {
        delete s;
        return 0;
    }
    for (KROOBJ layer : sd->S->Layers) {
        KROOBJ copy = Kro0CopyObject(layer);
        if (!copy) {
            ReleaseLayers(s->Layers);
            delete s;
            return 0;
        }
        s->Layers.push_back(copy);
    }
    dd->S = s;
    return 1;
}

}  // namespace

int RegisterImageClass() { return Kro0RegisterClass(&g_ImageDesc, 0); }
void UnregisterImageClass() { Kro0UnregisterClass(KRO_CLASS_BASE_IMAGE); }

}  // namespace kro

extern "C" {

void Kro0SetImageIOHandler(KroImageOpenFn open, KroImageSaveFn save) {
    kro::g_Open.store(open);
    kro::g_Save.store(save);
}

void Kro0SetImageLayerHandler(KroImageLayerFn fn) {
    kro::g_LoadLayer.store(fn);
}

int Kro0SetImageLayerPending(KROOBJ image, int pending) {
    if (!Kro0IsKindOf(image, KRO_CLASS_BASE_IMAGE)) return 0;
    kro::ImageState* s = kro::StateOf(image);
    if (!s) return 0;
    s->LayerPending = pending != 0;
    return 1;
}

int Kro0SetImageFileType(KROOBJ image, int32_t fileType) {
    if (!Kro0IsKindOf(image, KRO_CLASS_BASE_IMAGE)) return 0;
    kro::ImageState* s = kro::StateOf(image);
    if (!s) return 0;
    s->FileType = fileType;
    return 1;
}

int32_t Kro0EnumImageProperties(KROOBJ image, KroPropertyEnumFn fn, void* user) {
    if (!fn || !Kro0IsKindOf(image, KRO_CLASS_BASE_IMAGE)) return 0;
    kro::ImageState* s = kro::StateOf(image);
    if (!s) return 0;
    int32_t n = 0;
    for (const auto& p : s->Props) {
        n++;
        if (!fn(user, p.first, p.second.data(), (int32_t)p.second.size())) break;
    }
    return n;
}

static std::atomic<int> g_ImageInit{0};

int Kro0InitImage(void) {
    Kro0InitCore();
    if (g_ImageInit.exchange(1)) return 1;
    int ok = kro::RegisterRasterClass() & kro::RegisterImageClass();
    if (!ok) g_ImageInit.store(0);
    return ok;
}

void Kro0UninitImage(void) {
    if (!g_ImageInit.exchange(0)) return;
    kro::UnregisterImageClass();
    kro::UnregisterRasterClass();
}

}  // extern "C"
