// A small format plug-in for the host tests. Its files:
//   "KTPL", u32 width, u32 height, u32 flags, width x height B, G, R pixels,
//   then (flag 8) u32 size and an embedded JPEG of that size.
// Flags: 1 the fit-open slot answers -60; 2 BeginRead fails; 4 ReadLines
// stops after half the rows; 8 an embedded JPEG whose items are relayed
// (through a nested kroIOOpenImage); 16 no OpenToFit slot at all; 32
// BeginRead reports rows wider than the open did.
#include "kroFileIO.h"
#include <windows.h>
#include <string.h>
#include <stdio.h>
#include <vector>

namespace {

const int32_t kFormat = 90;

// GetPlugStruct allocates it and Close deletes it. The opened size is set by Open or OpenToFit and
// used by the read calls; delivered is the next output row, and began keeps ReadLines from running
// before BeginRead.
struct State {                 // in PlugData: a pointer to the plug-in's own state
    uint32_t w, h, flags;      // file size
    int32_t ow, oh;            // opened size
    int32_t delivered;
    bool began;
};

State* StateOf(PlugStruct* p) {
    State* s;
    memcpy(&s, p->PlugData, sizeof s);
    return s;
}

// Read may return fewer bytes than asked for, so the loop continues until n are there. A zero or
// negative result gives false and can leave buf partly filled.
bool ReadAt(IoStream* s, int32_t pos, void* buf, int32_t n) {
    if (s->Seek(s, pos, 0) != pos) return false;
    int32_t got = 0;
    while (got < n) {
        int32_t r = s->Read(s, (uint8_t*)buf + got, n - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

bool ReadHeader(IoStream* s, State* st) {
    uint8_t h[16];
    if (!ReadAt(s, 0, h, 16) || memcmp(h, "KTPL", 4) != 0) return false;
    memcpy(&st->w, h + 4, 4);
    memcpy(&st->h, h + 8, 4);
    memcpy(&st->flags, h + 12, 4);
    // The upper limit also keeps later offsets within 32 bits: 9999 * 9999 * 3 is 299,940,003.
    return st->w > 0 && st->h > 0 && st->w < 10000 && st->h < 10000;
}

void FillInfo(PlugStruct* p, PlugImageInfo* info) {
    State* st = StateOf(p);
    PlugImageInfo& i = p->Info;
    i.Size = sizeof(PlugImageInfo);
    i.FormatId = kFormat;
    i.Version = 1;
    i.ImageCount = 1;
    i.ColorModel = 2;
    i.BitsPerPixel = 24;
    i.TopDown = 1;
    i.Width = st->ow;
    i.Height = st->oh;
    // The caller's Size is read before the copy overwrites it. A caller with a shorter structure
    // gets only its leading bytes.
    int32_t n = info->Size < (int32_t)sizeof(PlugImageInfo) ? info->Size : (int32_t)sizeof(PlugImageInfo);
    memcpy(info, &i, (size_t)n);
}

int32_t Open(PlugStruct* p, PlugImageInfo* info) {
    State* st = StateOf(p);
    // The header is read here even after a probe, because GetPlugStruct can be told to skip the
    // probe and then leaves the state empty.
    if (!ReadHeader(p->Stream, st)) return 0;
    st->ow = (int32_t)st->w;
    st->oh = (int32_t)st->h;
    FillInfo(p, info);
    return 1;
}

int32_t OpenToFit(PlugStruct* p, PlugImageInfo* info) {
    State* st = StateOf(p);
    if (!ReadHeader(p->Stream, st)) return 0;
    if (st->flags & 1) return -60;
    // On entry info carries the box in Width and Height; FillInfo later replaces it with the
    // result, so the box is saved first. Cutting it to the file size means a picture is not
    // enlarged.
    int32_t mw = info->Width, mh = info->Height, W = (int32_t)st->w, H = (int32_t)st->h;
    if (mw > W) mw = W;
    if (mh > H) mh = H;
    // Compares mh/H with mw/W by cross-multiplying, in 64 bits and without rounding. For 40 x 30
    // in a 20 x 20 box, 800 < 600 is false, so width decides and the height becomes 20*30/40 = 15.
    if ((int64_t)mh * W < (int64_t)mw * H) { st->oh = mh; st->ow = W * mh / H; }
    else { st->ow = mw; st->oh = mw * H / W; }
    // Integer division can reach zero: 1000 x 1 in a 10 x 10 box gives a height of 10*1/1000 = 0,
    // raised to 1 here.
    if (st->ow < 1) st->ow = 1;
    if (st->oh < 1) st->oh = 1;
    FillInfo(p, info);
    return 1;
}

int32_t BeginRead(PlugStruct* p, PlugReadDesc* d) {
    State* st = StateOf(p);
    if (st->flags & 2) return 0;
    d->Size = sizeof(PlugReadDesc);
    d->Version = 1;
    d->Planes = 1;
    d->Width = st->ow + ((st->flags & 32) ? 1 : 0);
    d->Height = st->oh;
    d->Stride = st->ow * 3;
    d->TopDown = 1;
    d->ChannelOrder = 1;
    d->MaxValue = 255;
    st->began = true;
    // Starting again at row 0 is what allows the same open image to be read more than once.
    st->delivered = 0;
    return 1;
}

// Delivers up to count rows and continues where the previous call stopped. The result may be
// smaller than count, and is 0 once the limit is reached.
int32_t ReadLines(PlugStruct* p, int32_t count, uint8_t** rows, int32_t step) {
    State* st = StateOf(p);
    if (!st->began || !rows || !*rows) return 0;
    int32_t limit = (st->flags & 4) ? st->oh / 2 : st->oh;
    int32_t n = 0;
    // Holds one row at file width, since the columns are picked from it even when the opened
    // picture is narrower.
    std::vector<uint8_t> src(st->w * 3);
    while (n < count && st->delivered < limit) {
        int32_t y = st->delivered;
        // With 30 file rows and 15 opened rows, y = 14 takes row 28. As y stays below oh, the
        // result stays below h.
        int32_t sy = (int32_t)((int64_t)y * st->h / st->oh);          // nearest row and column
        if (!ReadAt(p->Stream, 16 + sy * (int32_t)st->w * 3, src.data(), (int32_t)st->w * 3)) break;
        // n counts the rows of this call and delivered those of the whole read, so every call
        // writes from the start of the caller's buffer.
        uint8_t* d = *rows + (size_t)n * step;
        for (int32_t x = 0; x < st->ow; ++x) {
            int32_t sx = (int32_t)((int64_t)x * st->w / st->ow);
            memcpy(d + 3 * x, &src[3 * sx], 3);
        }
        ++n;
        ++st->delivered;
    }
    return n;
}

// The nested enumeration passes on a single user pointer, so this bundles the outer callback with
// its own.
struct RelayCtx { InfoCallback cb; void* user; };

// Dropping other ids keeps the JPEG's own width and height from appearing next to those of the
// outer picture. Id 12100 itself is excluded.
int32_t Relay(int32_t id, int32_t size, const void* data, void* u) {
    RelayCtx* r = (RelayCtx*)u;
    if (id >= 11000 && id < 12100) r->cb(id, size, data, r->user);   // Exif items only
    return 1;
}

int32_t EnumInfo(PlugStruct* p, InfoCallback cb, void* user) {
    if (!p || !cb) return 0;
    State* st = StateOf(p);
    cb(KRO_IO_ITEM_WIDTH, 4, &st->w, user);
    cb(KRO_IO_ITEM_HEIGHT, 4, &st->h, user);
    // a text item in the property form
    const wchar_t name[] = L"TestPlug";
    // The 22 bytes hold 16 of text, a zero terminator that comes from the initializer, and the
    // 4-byte type at offset 18.
    uint8_t v[sizeof name - 2 + 6] = {0};
    memcpy(v, name, sizeof name - 2);
    int32_t type = 12;
    memcpy(v + sizeof name - 2 + 2, &type, 4);
    cb(11007, (int32_t)sizeof v, v, user);
    // a heap block and a temporary file the receiver owns
    KROHBLK b = kroHeapAlloc(0, 64, 0);
    cb(KRO_IO_ITEM_THUMBNAIL, sizeof b, &b, user);
    wchar_t dir[MAX_PATH], tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // With 0 as its third argument GetTempFileNameW also creates the file, so the receiver gets a
    // real file to delete. The size is in bytes and includes the terminator.
    if (GetTempFileNameW(dir, L"ktp", 0, tmp)) cb(KRO_IO_ITEM_TEMP_FILE, (int32_t)(wcslen(tmp) * 2 + 2), tmp, user);
    if (st->flags & 8) {
        int32_t pos = 16 + (int32_t)(st->w * st->h * 3);
        uint32_t size = 0;
        // The size comes from the file, so it is bounded before the vector allocates that much.
        if (ReadAt(p->Stream, pos, &size, 4) && size > 0 && size < (64u << 20)) {
            std::vector<uint8_t> jpg(size);
            if (ReadAt(p->Stream, pos + 4, jpg.data(), (int32_t)size)) {
                IoStream* ms = kroIOCreateMemStream(jpg.data(), size);
                PlugImageInfo info;
                memset(&info, 0, sizeof info);
                info.Size = sizeof info;
                int32_t rc = 0;
                // Opening without plug-ins keeps the nested open from coming back into this
                // plug-in.
                KroIOImage* img = ms ? kroIOOpenImage(0, ms, &info, KRO_IO_OPEN_NO_PLUGINS, &rc) : nullptr;
                RelayCtx r = {cb, user};
                if (img) kroIOEnumImageInfo(img, Relay, &r);
                kroIOCloseImage(img);
                kroIODestroyStdStream(ms);
            }
        }
    }
    return 1;
}

int32_t Close(PlugStruct* p) {
    State* st = StateOf(p);
    delete st;
    // p lies inside the block it names, so the handle is copied out before unlocking and freeing
    // make p invalid.
    KROHBLK b = p->Block;
    kroHeapUnlock(0, b, 1);
    kroHeapFree(0, b);
    return 1;
}

int32_t Reject(PlugStruct*) { return -60; }

} // namespace

extern "C" __declspec(dllexport) int32_t GetPlugInfo(PlugInfo* info) {
    if (!info) return 0;
    PlugInfo d;
    memset(&d, 0, sizeof d);
    d.Size = sizeof d;
    d.Version = 1;
    d.FormatId = kFormat;
    d.CanRead = 1;
    d.HasInfoItems = 1;
    wcscpy(d.Description, L"Test Picture(*.KTP)");
    wcscpy(d.Filter, L"*.KTP");
    int32_t n = info->Size < (int32_t)sizeof d ? info->Size : (int32_t)sizeof d;
    // A zero or negative size is refused before the cast, which would turn a negative value into a
    // huge length.
    if (n <= 0) return 0;
    memcpy(info, &d, (size_t)n);
    return 1;
}

extern "C" __declspec(dllexport) PlugStruct* GetPlugStruct(IoStream* stream, int32_t noProbe, int32_t formatId) {
    // Format id 0 accepts any format; otherwise the id must be this plug-in's own.
    if (!stream || (formatId != 0 && formatId != kFormat)) return nullptr;
    State probe = {};
    if (!noProbe && !ReadHeader(stream, &probe)) return nullptr;
    KROHBLK b = kroHeapAlloc(0, sizeof(PlugStruct), 0);
    if (!b) return nullptr;
    // The block stays locked after the return because the caller works through this pointer. Close
    // undoes both the lock and the allocation.
    PlugStruct* p = (PlugStruct*)kroHeapLock(0, b, 0);
    memset(p, 0, sizeof *p);
    p->Open = Open;
    // Without a probe the flags are still 0, so the slot is filled whatever the file says.
    p->OpenToFit = (probe.flags & 16) ? nullptr : OpenToFit;
    p->EnumInfo = EnumInfo;
    p->BeginRead = BeginRead;
    p->ReadLines = ReadLines;
    p->Close = Close;
    p->Reject = Reject;
    p->Block = b;
    p->Stream = stream;
    p->Info.Size = sizeof(PlugImageInfo);
    p->Info.FormatId = kFormat;
    State* st = new State();
    *st = probe;
    memcpy(p->PlugData, &st, sizeof st);
    return p;
}
