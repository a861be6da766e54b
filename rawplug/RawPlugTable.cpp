// The callback table of one opened K7R stream: the probe, the two opens,
// rendering the SDK's preview at the opened size, handing rows out, the
// information items and closing.
//
// Session ownership: the table holds one reference of the SDK session it
// created, dropped when the table is closed or opened again. Each time the
// session is handed over as the item PROP_RAW_SESSION the receiver gets a
// reference of its own, so a host that never enumerates leaks nothing and
// one that enumerates twice gets two references, each to be dropped once.
#include <windows.h>

#include <stddef.h>
#include <string.h>

#include "RawplugCore.h"
#include "kroPltfm.h"

namespace rawplug {

// The host works on a PlugStruct and the callbacks cast the same memory to RawPlugTable, so both
// layouts must agree byte for byte, and these checks stop the build when a field moves. Control
// runs from CreatePlugTable to one of the two opens, which create the SDK session and fix the
// output size, then to BeginRawRead, which renders, and to ReadRawLines until the rows run out.
// The information items need only a successful open. CloseRawPlug ends the table's life.
static_assert(sizeof(void*) == 4, "the table layout is that of 32-bit Windows");
static_assert(sizeof(RawPlugTable) == sizeof(PlugStruct), "RawPlugTable size");
static_assert(offsetof(RawPlugTable, Close) == offsetof(PlugStruct, Close), "Close slot");
static_assert(offsetof(RawPlugTable, Block) == offsetof(PlugStruct, Block), "Block");
static_assert(offsetof(RawPlugTable, Stream) == offsetof(PlugStruct, Stream), "Stream");
static_assert(offsetof(RawPlugTable, Info) == offsetof(PlugStruct, Info), "Info");
static_assert(offsetof(RawPlugTable, Stride) == 1168, "Stride");
static_assert(offsetof(RawPlugTable, Session) == 1176, "Session");
static_assert(offsetof(RawPlugTable, FullWidth) == 1188, "FullWidth");
static_assert(offsetof(RawPlugTable, RowsDelivered) == 1196, "RowsDelivered");
static_assert(offsetof(RawPlugTable, Rows) == 1204, "Rows");

namespace {

RawPlugTable* TableOf(PlugStruct* plug) { return reinterpret_cast<RawPlugTable*>(plug); }

PlugInfo MakeDescriptor() {
    PlugInfo d;
    memset(&d, 0, sizeof d);
    d.Size = sizeof d;
    d.Version = 1;
    d.FormatId = kFormatK7R;
    d.CanRead = 1;
    d.HasInfoItems = 1;
    const wchar_t description[] = L"Vanto Photo(*.K7R)";
    const wchar_t filter[] = L"*.K7R";
    // sizeof counts the terminating zero, so each text arrives complete.
    memcpy(d.Description, description, sizeof description);
    memcpy(d.Filter, filter, sizeof filter);
    return d;
}

// Rows points into memory of the session, so it is cleared together with the handle. Calling this
// without a session is harmless, which lets the failure paths call it unconditionally.
void DropSession(RawPlugTable* t) {
    if (t->Session) K7RDestroySession(t->Session);
    t->Session = 0;
    t->Rows = nullptr;
    t->RowsDelivered = 0;
}

// A stream may return fewer bytes than asked, so reading goes on until count is reached. Zero, a
// negative result or more than was asked for counts as failure.
bool ReadExactly(IoStream* s, void* buffer, int32_t count) {
    int32_t got = 0;
    while (got < count) {
        int32_t n = s->Read(s, (uint8_t*)buffer + got, count - got);
        if (n <= 0 || n > count - got) return false;
        got += n;
    }
    return true;
}

void FillImageInfo(RawPlugTable* t, int32_t width, int32_t height) {
    PlugImageInfo& i = t->Info;
    memset(&i, 0, sizeof i);
    i.Size = sizeof(PlugImageInfo);
    i.FormatId = kFormatK7R;
    i.Version = 1;
    i.ImageCount = 1;
    i.Reserved16 = 0;
    i.ColorModel = 2;
    i.BitsPerPixel = 24;
    i.TopDown = 1;
    i.Reserved32 = 0;
    i.Width = width;
    i.Height = height;
}

// Copies no more than the caller's record claims to hold, and no more than the table has. A size
// of zero or less copies nothing, yet the open still succeeds.
void CopyInfoOut(const RawPlugTable* t, PlugImageInfo* out) {
    int32_t n = out->Size;
    if (n > (int32_t)sizeof(PlugImageInfo)) n = sizeof(PlugImageInfo);
    if (n > 0) memcpy(out, &t->Info, (size_t)n);
}

// Creates the table's session on the stream's file; the full size, or false
// (with no session left).
bool OpenSession(RawPlugTable* t) {
    // A table can be opened again, so the earlier session is released before its handle is
    // overwritten.
    DropSession(t);
    IoStream* s = t->Stream;
    if (!s || !s->GetFileName) return false;
    wchar_t name[MAX_PATH + 1];
    memset(name, 0, sizeof name);
    if (!s->GetFileName(s, name)) return false;
    // Forces an end on the name, whatever the stream wrote into the last element.
    name[MAX_PATH] = 0;
    char path[2 * MAX_PATH];
    if (kroStrToCStr(path, name, sizeof path) <= 0) return false;
    K7RSESSION session = K7RCreateSession(path);
    if (!session) return false;
    // Stored before the size is checked, so that DropSession can release it if the size turns out
    // unusable.
    t->Session = session;
    int32_t w = 0, h = 0;
    if (K7RGetImageProperties(session)) {
        w = K7RImageWidth(session);
        h = K7RImageHeight(session);
    }
    // When the image properties can't be read both sides are still 0, so that failure ends here
    // too.
    if (w < 1 || h < 1) {
        DropSession(t);
        return false;
    }
    t->FullWidth = w;
    t->FullHeight = h;
    return true;
}

// What a successful open leaves in the table and hands to the caller.
int32_t FinishOpen(RawPlugTable* t, int32_t width, int32_t height, PlugImageInfo* out) {
    FillImageInfo(t, width, height);
    t->RowsDelivered = 0;
    t->RenderPreview = 1;
    t->Rows = nullptr;
    // Until BeginRawRead succeeds this is the stride of a padded 24-bit row; afterwards it is the
    // stride of the SDK's rows.
    t->Stride = RowStride24(width);
    CopyInfoOut(t, out);
    return 1;
}

// Types other than the two named ones count as three bytes, matching the last branch of
// ReadRawLines.
int32_t BytesPerPixel(int type) { return type == K7R_PIXEL_BGRX32 ? 4 : type == K7R_PIXEL_RGB48 ? 6 : 3; }

}  // namespace

const PlugInfo& Descriptor() {
    static const PlugInfo d = MakeDescriptor();
    return d;
}

// ---- Sizes ----

bool QuarterSize(int32_t W, int32_t H, int32_t* w, int32_t* h) {
    if (W < 1 || H < 1) return false;
    *w = W / 4 < 1 ? 1 : W / 4;
    *h = H / 4 < 1 ? 1 : H / 4;
    return true;
}

// Keeps the proportions by letting the tighter side of the box decide. For 6000 x 4000 in a box of
// 1500 x 800, 800 * 6000 is less than 1500 * 4000, so the height binds and the result is 1200 x
// 800. The products are 64-bit because two large sides would overflow 32 bits.
bool FitSize(int32_t W, int32_t H, int32_t* mwIo, int32_t* mhIo, int32_t* w, int32_t* h) {
    if (W < 1 || H < 1) return false;
    int32_t mw = *mwIo < 0 ? 0 : *mwIo, mh = *mhIo < 0 ? 0 : *mhIo;
    if (mw > W) mw = W;
    if (mh > H) mh = H;
    *mwIo = mw;
    *mhIo = mh;
    int64_t fw, fh;
    if ((int64_t)mh * W < (int64_t)mw * H) {  // the height limit binds
        fh = mh;
        fw = (int64_t)W * mh / H;
    } else {
        fw = mw;
        fh = (int64_t)mw * H / W;
    }
    *w = fw < 1 ? 1 : (int32_t)fw;
    *h = fh < 1 ? 1 : (int32_t)fh;
    return true;
}

// Rounds the bits up to whole 32-bit units: 101 pixels are 2424 bits or 303 bytes, and the result
// is 304.
int32_t RowStride24(int32_t width) { return (int32_t)((((int64_t)24 * width + 31) / 8) & ~(int64_t)3); }

// ---- The table ----

bool ProbeRawSignature(IoStream* s) {
    if (!s || !s->GetFileName || !s->Read || !s->Seek) return false;
    if (s->Seek(s, 0, 0) != 0) return false;
    uint8_t sig[4];
    // The position is left behind the signature; the opens use only the stream's file name, not
    // its position.
    return ReadExactly(s, sig, 4) && memcmp(sig, "PLXb", 4) == 0;
}

PlugStruct* CreatePlugTable(IoStream* stream, int32_t noProbe, int32_t formatId) {
    if (!stream || (formatId != 0 && formatId != kFormatK7R)) return nullptr;
    if (!noProbe && !ProbeRawSignature(stream)) return nullptr;
    KROHBLK block = kroHeapAlloc(0, sizeof(RawPlugTable), 0);
    if (!block) return nullptr;
    // The block stays locked for the table's whole life, as the host holds this address;
    // CloseRawPlug unlocks it.
    RawPlugTable* t = (RawPlugTable*)kroHeapLock(0, block, 0);
    if (!t) {
        kroHeapFree(0, block);
        return nullptr;
    }
    // Slots not filled below stay null, and Session 0 marks the table as not opened.
    memset(t, 0, sizeof *t);
    t->Open = OpenRawImage;
    t->OpenToFit = OpenRawImageToFit;
    t->EnumInfo = EnumRawImageInfo;
    t->BeginRead = BeginRawRead;
    t->BeginReadEx = BeginRawReadEx;
    t->ReadLines = ReadRawLines;
    t->Close = CloseRawPlug;
    t->Reject = RejectOperation;
    t->Block = block;
    t->Stream = stream;
    t->Info.Size = sizeof(PlugImageInfo);
    t->Info.FormatId = kFormatK7R;
    t->ProbeChecked = noProbe ? 0 : 1;
    return reinterpret_cast<PlugStruct*>(t);
}

int32_t OpenRawImage(PlugStruct* plug, PlugImageInfo* info) {
    if (!plug) return 0;
    RawPlugTable* t = TableOf(plug);
    t->Info.Size = sizeof(PlugImageInfo);
    int32_t w, h;
    // The order matters: QuarterSize needs the full size that OpenSession stores. Any failure, a
    // null info included, also drops a session left from an earlier open.
    if (!info || !OpenSession(t) || !QuarterSize(t->FullWidth, t->FullHeight, &w, &h)) {
        DropSession(t);
        return 0;
    }
    return FinishOpen(t, w, h, info);
}

int32_t OpenRawImageToFit(PlugStruct* plug, PlugImageInfo* info) {
    if (!plug) return 0;
    RawPlugTable* t = TableOf(plug);
    t->Info.Size = sizeof(PlugImageInfo);
    // The box sits at the end of the record: a shorter record carries none.
    const int32_t boxEnd = (int32_t)(offsetof(PlugImageInfo, Height) + sizeof(int32_t));
    int32_t w, h;
    // Width and Height carry the box in and the fitted size out, so the record's size is checked
    // before they are read. The limit of 65535 is there because BeginRawRead passes the sides on
    // as 16-bit numbers.
    if (!info || info->Size < boxEnd || !OpenSession(t) ||
        !FitSize(t->FullWidth, t->FullHeight, &info->Width, &info->Height, &w, &h) || w > 65535 || h > 65535) {
        DropSession(t);
        return 0;
    }
    return FinishOpen(t, w, h, info);
}

int32_t BeginRawRead(PlugStruct* plug, PlugReadDesc* d) {
    if (!plug || !d) return 0;
    RawPlugTable* t = TableOf(plug);
    if (!t->Session) return 0;
    const int32_t w = t->Info.Width, h = t->Info.Height;
    d->Size = sizeof(PlugReadDesc);
    d->Version = 1;
    d->Planes = 1;
    d->Reserved12 = 0;
    d->Reserved16 = 0;
    d->Reserved1052 = 0;
    d->Reserved1056 = 0;
    d->Width = w;
    d->Height = h;
    d->Stride = t->Stride;
    d->TopDown = 1;
    d->ChannelOrder = 1;
    d->MaxValue = 255;
    d->Reserved1084 = 0;
    // Cleared before rendering, so that after a failure ReadRawLines returns 0 instead of using
    // rows of an earlier rendering.
    t->Rows = nullptr;
    t->RowsDelivered = 0;
    // A side of 65536 would wrap to 0 in the 16-bit casts below.
    if (w < 1 || h < 1 || w > 65535 || h > 65535) return 0;
    if (!K7RProcessPreview(t->Session, (uint16_t)w, (uint16_t)h)) return 0;
    void* rows = nullptr;
    int32_t stride = 0;
    int32_t ok = K7RGetDataBufferInfo(t->Session, &rows, &stride);
    // A row must hold all its pixels, or ReadRawLines would read past it: 1500 pixels of BGRX32
    // need at least 6000 bytes. This also turns down a negative stride.
    if (!ok || !rows || stride < w * BytesPerPixel(K7RGetImagePixelType(t->Session))) return 0;
    t->Rows = (const uint8_t*)rows;
    t->Stride = stride;
    return ok;
}

int32_t BeginRawReadEx(PlugStruct* plug, PlugReadDesc* desc) { return BeginRawRead(plug, desc); }

// Delivers the next rows as 24-bit pixels in blue, green, red order and returns how many were
// written. Only the first pointer in rows is used; later rows lie step bytes apart, and a negative
// step fills the buffer upwards.
int32_t ReadRawLines(PlugStruct* plug, int32_t count, uint8_t** rows, int32_t step) {
    if (!plug) return 0;
    RawPlugTable* t = TableOf(plug);
    if (!t->Rows || !t->Session || !rows || !*rows || count <= 0) return 0;
    // The rendered rows belong to the session: when it has developed again
    // since (a receiver of the handed-over session), they are gone.
    void* current = nullptr;
    int32_t stride = 0;
    if (!K7RGetDataBufferInfo(t->Session, &current, &stride) || current != t->Rows || stride != t->Stride) {
        // Later calls fail as well until BeginRawRead has rendered again.
        t->Rows = nullptr;
        return 0;
    }
    // The last call may deliver fewer rows than asked: with 990 of 1000 delivered, a count of 16
    // gives 10, and the next call gives 0.
    const int32_t remain = t->Info.Height - t->RowsDelivered;
    const int32_t n = count < remain ? count : remain;
    if (n <= 0) return 0;
    const int type = K7RGetImagePixelType(t->Session);
    const int32_t bpp = BytesPerPixel(type);
    if (t->Stride < t->Info.Width * bpp) return 0;
    const int32_t w = t->Info.Width;
    for (int32_t r = 0; r < n; ++r) {
        const uint8_t* s = t->Rows + (size_t)(t->RowsDelivered + r) * (size_t)t->Stride;
        uint8_t* d = *rows + (ptrdiff_t)r * step;
        // Already in output order; the fourth byte is dropped.
        if (type == K7R_PIXEL_BGRX32) {
            for (int32_t x = 0; x < w; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        } else if (type == K7R_PIXEL_RGB48) {
            // Keeps the high byte of each little-endian 16-bit sample, so 0x1234 becomes 0x12, and
            // reverses the channel order.
            for (int32_t x = 0; x < w; ++x, s += 6, d += 3) {
                d[0] = s[5];
                d[1] = s[3];
                d[2] = s[1];
            }
        } else {
            for (int32_t x = 0; x < w; ++x, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    }
    t->RowsDelivered += n;
    return n;
}

int32_t CloseRawPlug(PlugStruct* plug) {
    if (!plug) return 0;
    RawPlugTable* t = TableOf(plug);
    DropSession(t);
    // The table lies inside this block, so the handle is read out before the block is unlocked and
    // freed. The stream is not closed here.
    KROHBLK block = t->Block;
    kroHeapUnlock(0, block, 1);
    kroHeapFree(0, block);
    return 1;
}

int32_t RejectOperation(PlugStruct*) { return KRO_IO_ERR_NOT_SUPPORTED; }

// ---- Information items ----

namespace {

// The context is the address of a session handle, not the handle itself, so that variable must
// outlive the enumeration.
int SessionProperty(void* context, const char* name, char* text) {
    return K7RGetProperty(*(const K7RSESSION*)context, name, text);
}

// The embedded JPEG's items, read from a temporary copy of it.
void RelayEmbeddedJpeg(K7RSESSION session, const char* tempFile, InfoCallback callback, void* user) {
    if (!K7RGetJpgFromImage(session, tempFile)) return;
    wchar_t wide[MAX_PATH + 1];
    if (kroStrFromCStr(wide, tempFile, MAX_PATH + 1) <= 0) return;
    // Sharing for deletion allows the file to be deleted while this stream is open, which
    // RelayJpegInfo may do on item 10002.
    IoStream* stream = kroIOCreateStdStream(wide, KRO_IO_READ | KRO_IO_SHARE_WRITE | KRO_IO_SHARE_DELETE);
    if (!stream) return;
    PlugImageInfo info;
    memset(&info, 0, sizeof info);
    info.Size = sizeof info;
    int32_t result = 0;
    KroIOImage* image = kroIOOpenImage(0, stream, &info, KRO_IO_OPEN_NO_PLUGINS, &result);
    if (image) {
        JpegRelay relay = {callback, user, wide};
        kroIOEnumImageInfo(image, RelayJpegInfo, &relay);
        // The image reads through the stream, so it is closed first.
        kroIOCloseImage(image);
    }
    kroIODestroyStdStream(stream);
}

}  // namespace

// Sends the sizes and the session first, then the embedded JPEG's items, then those from the raw
// properties. Without a session nothing is sent and the result is 0.
int32_t EnumRawImageInfo(PlugStruct* plug, InfoCallback callback, void* user) {
    if (!plug || !callback) return 0;
    RawPlugTable* t = TableOf(plug);
    K7RSESSION session = t->Session;
    if (!session) return 0;
    InfoEmitter out(callback, user);
    out.Bare32(PROP_IMAGE_WIDTH, (uint32_t)t->FullWidth);
    out.Bare32(PROP_IMAGE_HEIGHT, (uint32_t)t->FullHeight);
    // The receiver's own reference.
    out.Bare32(PROP_RAW_SESSION, K7RRetainSession(session) ? session : 0);

    char dir[MAX_PATH + 1], temp[MAX_PATH + 1];
    temp[0] = 0;
    DWORD n = GetTempPathA(sizeof dir, dir);
    // GetTempFileNameA needs room for the name it appends, hence the 14 characters kept free.
    // Without a temporary file only the JPEG's items are left out.
    bool haveTemp = n > 0 && n < MAX_PATH - 14 && GetTempFileNameA(dir, "~kr", 0, temp) != 0;
    if (haveTemp) RelayEmbeddedJpeg(session, temp, callback, user);
    EmitRawInfo(SessionProperty, &session, callback, user);
    // GetTempFileNameA has already created the file, so it is removed even when no JPEG was
    // extracted.
    if (haveTemp) kroFileDelete(temp);
    return 1;
}

}  // namespace rawplug
