// The exported functions of kroFileIO: streams, opening, enumerating,
// reading, saving.
#include "kio_internal.h"
#include <windows.h>
#include <algorithm>
#include <new>

using namespace kio;

// ======================================================================
// Streams
// ======================================================================

namespace {

const uint32_t kStdMagic = 0x6B696F66;   // "fiok"
const uint32_t kMemMagic = 0x6B696F6D;   // "miok"

// io must stay the first member, because the callbacks cast the IoStream pointer they receive to
// the whole record. magic must directly follow it in both stream types: kroIODestroyStdStream
// reads it before it knows which of the two it holds.
struct StdStream {
    IoStream io;
    uint32_t magic;
    HANDLE file;
    wchar_t name[MAX_PATH];
};

struct MemStream {
    IoStream io;
    uint32_t magic;
    // Borrowed, not copied: the caller's block must stay alive for as long as the stream is read.
    const uint8_t* data;
    uint32_t size;
    uint32_t pos;
};

// Returns the bytes read, 0 at the end of the file or for n <= 0, and -1 when the read fails. A
// short count is not an error.
int32_t StdRead(IoStream* s, void* buf, int32_t n) {
    StdStream* f = (StdStream*)s;
    if (n <= 0) return 0;
    DWORD got = 0;
    if (!ReadFile(f->file, buf, (DWORD)n, &got, nullptr)) return -1;
    return (int32_t)got;
}
int32_t StdWrite(IoStream* s, const void* buf, int32_t n) {
    StdStream* f = (StdStream*)s;
    if (n <= 0) return 0;
    DWORD put = 0;
    if (!WriteFile(f->file, buf, (DWORD)n, &put, nullptr)) return -1;
    return (int32_t)put;
}
int32_t StdSeek64(IoStream* s, int64_t pos, int32_t origin, int64_t* np) {
    StdStream* f = (StdStream*)s;
    // The origins 0, 1 and 2 equal FILE_BEGIN, FILE_CURRENT and FILE_END, so a checked value can
    // be handed to Windows as it is.
    if (origin < 0 || origin > 2) return 0;
    LARGE_INTEGER d, r;
    d.QuadPart = pos;
    if (!SetFilePointerEx(f->file, d, &r, (DWORD)origin)) return 0;
    if (np) *np = r.QuadPart;
    return 1;
}
int32_t StdSeek(IoStream* s, int32_t pos, int32_t origin) {
    int64_t np = -1;
    // A position above INT32_MAX does not fit the 32-bit result and is answered with -1; callers
    // with large files need StdSeek64.
    if (!StdSeek64(s, pos, origin, &np) || np > INT32_MAX) return -1;
    return (int32_t)np;
}
// The buffer must hold MAX_PATH characters, since no length is passed.
int32_t StdName(IoStream* s, wchar_t* name) {
    StdStream* f = (StdStream*)s;
    if (!name) return 0;
    lstrcpynW(name, f->name, MAX_PATH);
    return 1;
}
int64_t StdSize(IoStream* s) {
    StdStream* f = (StdStream*)s;
    LARGE_INTEGER n;
    return GetFileSizeEx(f->file, &n) ? n.QuadPart : -1;
}

int32_t MemRead(IoStream* s, void* buf, int32_t n) {
    MemStream* m = (MemStream*)s;
    if (n <= 0 || m->pos >= m->size) return 0;
    // Cuts the request to what is left: with size 10, pos 8 and n 5, k is 2 and pos becomes 10,
    // after which the next read returns 0.
    uint32_t k = std::min<uint32_t>((uint32_t)n, m->size - m->pos);
    memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return (int32_t)k;
}
int32_t MemSeek64(IoStream* s, int64_t pos, int32_t origin, int64_t* np) {
    MemStream* m = (MemStream*)s;
    // An unknown origin gives the base -1 and fails below. Origin 2 counts from the end: size 100
    // with pos -4 lands on 96.
    int64_t base = origin == 0 ? 0 : origin == 1 ? m->pos : origin == 2 ? m->size : -1;
    if (base < 0) return 0;
    int64_t p = base + pos;
    // Landing exactly on the end is allowed, and reads there return 0. Anything beyond is refused
    // and leaves pos unchanged, which keeps size - pos in MemRead from wrapping.
    if (p < 0 || p > (int64_t)m->size) return 0;
    m->pos = (uint32_t)p;
    if (np) *np = p;
    return 1;
}
int32_t MemSeek(IoStream* s, int32_t pos, int32_t origin) {
    int64_t np = -1;
    return MemSeek64(s, pos, origin, &np) ? (int32_t)np : -1;
}
int64_t MemSize(IoStream* s) { return ((MemStream*)s)->size; }

} // namespace

extern "C" KROFILEIO_API IoStream* kroIOCreateStdStream(const wchar_t* path, uint32_t mode) {
    // The path must fit the name field with its terminator, so that StdName can give it back
    // uncut.
    if (!path || !path[0] || wcslen(path) >= MAX_PATH) return nullptr;
    DWORD share = FILE_SHARE_READ;
    if (mode & KRO_IO_SHARE_WRITE) share |= FILE_SHARE_WRITE;
    if (mode & KRO_IO_SHARE_DELETE) share |= FILE_SHARE_DELETE;
    bool write = (mode & KRO_IO_WRITE) != 0;
    // Writing empties an existing file or creates a new one, and also asks for read access,
    // because Read is set in both modes. Reading needs the file to exist.
    HANDLE h = CreateFileW(path, write ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ, share, nullptr,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    StdStream* f = new (std::nothrow) StdStream();
    if (!f) { CloseHandle(h); return nullptr; }
    f->io.Read = StdRead;
    // A null Write marks a stream opened for reading only.
    f->io.Write = write ? StdWrite : nullptr;
    f->io.Seek = StdSeek;
    f->io.GetFileName = StdName;
    f->io.Seek64 = StdSeek64;
    f->io.GetSize = StdSize;
    f->magic = kStdMagic;
    f->file = h;
    lstrcpynW(f->name, path, MAX_PATH);
    return &f->io;
}

extern "C" KROFILEIO_API IoStream* kroIOCreateMemStream(const void* data, uint32_t size) {
    // A null block is accepted only together with size 0, which makes an empty stream.
    if (!data && size) return nullptr;
    // The parentheses zero the record: pos starts at 0, and Write and GetFileName stay null
    // because a memory stream offers neither.
    MemStream* m = new (std::nothrow) MemStream();
    if (!m) return nullptr;
    m->io.Read = MemRead;
    m->io.Seek = MemSeek;
    m->io.Seek64 = MemSeek64;
    m->io.GetSize = MemSize;
    m->magic = kMemMagic;
    m->data = (const uint8_t*)data;
    m->size = size;
    return &m->io;
}

extern "C" KROFILEIO_API int32_t kroIODestroyStdStream(IoStream* s) {
    if (!s) return 0;
    // Tells the two stream types apart. A stream with another magic, such as one a caller
    // implemented itself, is left untouched and answered with 0.
    uint32_t magic = ((StdStream*)s)->magic;
    if (magic == kStdMagic) {
        StdStream* f = (StdStream*)s;
        f->magic = 0;
        CloseHandle(f->file);
        delete f;
        return 1;
    }
    if (magic == kMemMagic) {
        MemStream* m = (MemStream*)s;
        m->magic = 0;
        delete m;
        return 1;
    }
    return 0;
}

// ======================================================================
// Images
// ======================================================================

struct KroIOImage {
    int32_t format = 0;
    // Not owned: closing the image leaves the stream open. Pixels are read through it later, so it
    // must outlive the image.
    IoStream* stream = nullptr;
    PlugImageInfo info{};
    ImageHeader header;              // built-in formats
    // plug-in formats
    const PlugEntry* plug = nullptr;
    // Null between a close and the next OpenWithPlug; plug stays set, so that the image can be
    // opened again.
    PlugStruct* table = nullptr;
    bool fitOpen = false;
    int32_t fitW = 0, fitH = 0;
    bool rowsTaken = false;          // the table has delivered its rows
};

namespace {

void FillInfo(PlugImageInfo& info, int32_t format, int32_t w, int32_t h, int32_t bpp, int32_t model) {
    memset(&info, 0, sizeof info);
    info.Size = sizeof(PlugImageInfo);
    info.FormatId = format;
    info.Version = 1;
    info.ImageCount = 1;
    info.ColorModel = model;
    info.BitsPerPixel = bpp;
    info.TopDown = 1;
    info.Width = w;
    info.Height = h;
}

void CopyInfoOut(const PlugImageInfo& src, PlugImageInfo* dst) {
    if (!dst) return;
    // The caller's Size limits the copy, so a shorter record receives just its leading fields.
    // Size is written again afterwards because the copy overwrites it; a larger record learns how
    // many bytes were filled.
    int32_t n = dst->Size;
    if (n < 4) return;
    if (n > (int32_t)sizeof(PlugImageInfo)) n = sizeof(PlugImageInfo);
    memcpy(dst, &src, (size_t)n);
    dst->Size = n;
}

void ClosePlugTable(KroIOImage* img) {
    if (img->table) {
        PlugStruct* t = img->table;
        // Cleared before Close is called, so a second call does nothing. The failure path of
        // kroIOOpenImage relies on this after OpenWithPlug has already closed the table.
        img->table = nullptr;
        if (t->Close) t->Close(t);
    }
}

// Opens the image through one plug-in; KRO_IO_OK or a code.
int32_t OpenWithPlug(KroIOImage* img, const PlugEntry* e, bool fit, int32_t boxW, int32_t boxH) {
    GetPlugStructFn gps = PlugGetStruct(e);
    // KRO_IO_ERR_FORMAT is returned only up to the point where the plug-in hands out a table.
    // kroIOOpenImage takes it as leave to try the next plug-in; any later failure ends the search.
    if (!gps || !StreamSeek(img->stream, 0)) return KRO_IO_ERR_FORMAT;
    PlugStruct* t = gps(img->stream, 0, PlugFormat(e));
    if (!t) return KRO_IO_ERR_FORMAT;
    img->table = t;
    PlugImageInfo pi;
    memset(&pi, 0, sizeof pi);
    pi.Size = sizeof pi;
    int32_t r = KRO_IO_ERR_NOT_SUPPORTED;
    img->fitOpen = false;
    if (fit && t->OpenToFit) {
        pi.Width = boxW;
        pi.Height = boxH;
        r = t->OpenToFit(t, &pi);
        if (r == 1) img->fitOpen = true;
    }
    // Reached without a fit request, without OpenToFit, or when OpenToFit declined. The record is
    // cleared again because it may still carry the box size.
    if (r == KRO_IO_ERR_NOT_SUPPORTED) {
        if (!t->Open) { ClosePlugTable(img); return KRO_IO_ERR_NOT_SUPPORTED; }
        memset(&pi, 0, sizeof pi);
        pi.Size = sizeof pi;
        r = t->Open(t, &pi);
    }
    if (r != 1) { ClosePlugTable(img); return KRO_IO_ERR_CORRUPT; }
    // Rows are handled as 24-bit from here on. The limit of 1048576 per side keeps the row length
    // W * 3 at 3145728 or less, well within 32 bits.
    if (pi.Width < 1 || pi.Height < 1 || pi.Width > (1 << 20) || pi.Height > (1 << 20) || pi.BitsPerPixel != 24) {
        ClosePlugTable(img);
        return KRO_IO_ERR_CORRUPT;
    }
    pi.Size = sizeof pi;
    if (!pi.FormatId) pi.FormatId = PlugFormat(e);
    img->info = pi;
    img->format = pi.FormatId;
    img->plug = e;
    img->rowsTaken = false;
    return KRO_IO_OK;
}

int32_t ReadPlugPixels(KroIOImage* img, int32_t boxW, int32_t boxH, ProgressTracker& pr, PixelBuf& out) {
    // The reopening repeats the way the first open succeeded: fitOpen is true only if OpenToFit
    // did the work, so a plain Open is followed by a plain Open.
    if (img->rowsTaken || !img->table) {
        // A table delivers its rows once: open the stream again for another read.
        ClosePlugTable(img);
        int32_t r = OpenWithPlug(img, img->plug, img->fitOpen, img->fitW, img->fitH);
        if (r) return r;
    }
    PlugStruct* t = img->table;
    PlugBeginReadFn begin = t->BeginRead ? t->BeginRead : t->BeginReadEx;
    if (!begin || !t->ReadLines) return KRO_IO_ERR_NOT_SUPPORTED;
    // The vector zeroes the record. A Width or Height the plug-in leaves at 0 is therefore
    // recognised as not given, and the size check below passes it.
    std::vector<uint8_t> descMem(sizeof(PlugReadDesc));
    PlugReadDesc* rd = (PlugReadDesc*)descMem.data();
    rd->Size = sizeof(PlugReadDesc);
    // Set before the read begins, so that even a failed or cancelled attempt makes the next one
    // start from a fresh table.
    img->rowsTaken = true;
    int32_t br = begin(t, rd);
    if (br == 0 || br == KRO_IO_ERR_NOT_SUPPORTED) return br ? KRO_IO_ERR_NOT_SUPPORTED : KRO_IO_ERR_CORRUPT;
    int32_t W = img->info.Width, H = img->info.Height, fw, fh;
    // Rows of another size than the open said would not fit the destination.
    if ((rd->Width && rd->Width != W) || (rd->Height && rd->Height != H)) return KRO_IO_ERR_CORRUPT;
    FitSize(W, H, boxW, boxH, &fw, &fh);
    RowSink sink;
    int32_t rc = sink.Begin(W, H, 24, fw, fh, &out);
    if (rc) return rc;
    int32_t y = 0;
    while (y < H) {
        // Direct rows go straight into the output, up to 16 at a time: H = 40 asks for 16, 16 and
        // 8. Otherwise the sink takes one source row per call.
        int32_t want = sink.Direct() ? std::min(16, H - y) : 1;
        uint8_t* row = sink.Row();
        int32_t step = sink.Direct() ? out.Stride() : W * 3;
        int32_t got = t->ReadLines(t, want, &row, step);
        // No progress would loop forever, and more rows than asked for would break the count, so
        // both end the read.
        if (got <= 0 || got > want) return KRO_IO_ERR_CORRUPT;
        for (int32_t i = 0; i < got; ++i) sink.Commit();
        y += got;
        if (pr.Step(y, H)) return KRO_IO_ERR_CANCELLED;
    }
    return KRO_IO_OK;
}

} // namespace

extern "C" KROFILEIO_API KroIOImage* kroIOOpenImage(int32_t formatId, IoStream* stream, PlugImageInfo* info,
                                                    int32_t flags, int32_t* result) {
    int32_t dummy;
    if (!result) result = &dummy;
    *result = KRO_IO_ERR_PARAM;
    if (!stream || !stream->Read || (!stream->Seek && !stream->Seek64)) return nullptr;
    // Size 0 is allowed and means that no information is written back; 1 to 3 and negative sizes
    // are refused.
    if (info && info->Size != 0 && info->Size < 4) return nullptr;
    KroIOImage* img = new (std::nothrow) KroIOImage();
    if (!img) { *result = KRO_IO_ERR_MEMORY; return nullptr; }
    img->stream = stream;
    uint8_t sig[16] = {0};
    int32_t got = StreamSeek(stream, 0) ? (int32_t)StreamReadAll(stream, sig, sizeof sig) : -1;
    if (got <= 0) {
        delete img;
        *result = got == 0 ? KRO_IO_ERR_CORRUPT : KRO_IO_ERR_FAILED;   // an empty file is no image
        return nullptr;
    }
    int32_t rc = KRO_IO_ERR_FORMAT;
    try {
        // A matching signature settles the format: if the header then fails to read, plug-ins are
        // not tried. The number of bytes read is passed along because a file may be shorter than
        // 16 bytes.
        if ((formatId == 0 || formatId == KRO_IO_FORMAT_JPEG) && IsJpegSignature(sig, (size_t)got)) {
            rc = JpegReadHeader(stream, img->header);
            if (rc == KRO_IO_OK) img->format = KRO_IO_FORMAT_JPEG;
        } else if ((formatId == 0 || formatId == KRO_IO_FORMAT_TIFF) && IsTiffSignature(sig, (size_t)got)) {
            rc = TiffReadHeader(stream, img->header);
            if (rc == KRO_IO_OK) img->format = KRO_IO_FORMAT_TIFF;
        } else if (!(flags & KRO_IO_OPEN_NO_PLUGINS) && formatId != KRO_IO_FORMAT_JPEG &&
                   formatId != KRO_IO_FORMAT_TIFF) {
            PlugEnsureLoaded();
            // The box is taken from info's Width and Height, so fitting needs the full record and
            // not a shortened one.
            bool fit = (flags & KRO_IO_OPEN_FIT) && info && info->Size >= (int32_t)sizeof(PlugImageInfo);
            int32_t bw = fit ? info->Width : 0, bh = fit ? info->Height : 0;
            img->fitW = bw;
            img->fitH = bh;
            for (int32_t i = 0; i < PlugCount() && rc != KRO_IO_OK; ++i) {
                const PlugEntry* e = PlugAt(i);
                if (formatId && PlugFormat(e) != formatId) continue;
                int32_t r = OpenWithPlug(img, e, fit, bw, bh);
                if (r == KRO_IO_OK || r != KRO_IO_ERR_FORMAT) rc = r;   // a plug-in that took the stream decides
                if (r != KRO_IO_ERR_FORMAT) break;
            }
        }
    } catch (const std::bad_alloc&) {
        rc = KRO_IO_ERR_MEMORY;
    } catch (...) {
        rc = KRO_IO_ERR_FAILED;
    }
    if (rc != KRO_IO_OK) {
        // Needed for an exception thrown while a plug-in's table was already open; in other cases
        // there is nothing left to close.
        ClosePlugTable(img);
        delete img;
        *result = rc;
        return nullptr;
    }
    if (!img->plug)
        FillInfo(img->info, img->format, img->header.width, img->header.height, img->header.bpp,
                 img->header.colorModel);
    CopyInfoOut(img->info, info);
    *result = KRO_IO_OK;
    return img;
}

extern "C" KROFILEIO_API int32_t kroIOEnumImageInfo(KroIOImage* img, InfoCallback cb, void* user) {
    if (!img || !cb) return KRO_IO_ERR_PARAM;
    if (!img->plug) return EmitItems(img->header.items, cb, user);
    if (!img->table) {
        int32_t r = OpenWithPlug(img, img->plug, img->fitOpen, img->fitW, img->fitH);
        if (r) return r;
    }
    if (!img->table->EnumInfo) return KRO_IO_ERR_NOT_SUPPORTED;
    struct Relay {
        InfoCallback cb;
        void* user;
        int32_t n;
        static int32_t Call(int32_t id, int32_t size, const void* data, void* u) {
            Relay* r = (Relay*)u;
            // A malformed item is skipped without being counted or shown to the callback.
            if (size < 0 || (size > 0 && !data)) return 1;
            ++r->n;
            return r->cb(id, size, data, r->user);
        }
    } relay{cb, user, 0};
    int32_t r = img->table->EnumInfo(img->table, Relay::Call, &relay);
    if (r == KRO_IO_ERR_NOT_SUPPORTED) return r;
    // The result is the number of items passed on, not the plug-in's own answer.
    return relay.n;
}

extern "C" KROFILEIO_API int32_t kroIOCloseImage(KroIOImage* img) {
    if (!img) return 0;
    ClosePlugTable(img);
    delete img;
    return 1;
}

extern "C" KROFILEIO_API int32_t kroIOReadImage(KroIOImage* img, int32_t boxW, int32_t boxH,
                                                const KroIOProgress* progress, KroIOPixels* out) {
    // Cleared before the parameter checks, so on failure the caller finds a null Block and zero
    // sizes.
    if (out) memset(out, 0, sizeof *out);
    if (!img || !out || boxW < 0 || boxH < 0) return KRO_IO_ERR_PARAM;
    ProgressTracker pr(progress);
    PixelBuf buf;
    int32_t rc;
    try {
        // The format alone does not decide, because a plug-in may report one of the built-in
        // format ids for its image; such an image must still be read through its table.
        if (img->format == KRO_IO_FORMAT_JPEG && !img->plug) rc = JpegDecode(img->stream, boxW, boxH, pr, buf);
        else if (img->format == KRO_IO_FORMAT_TIFF && !img->plug) rc = TiffDecode(img->stream, boxW, boxH, pr, buf);
        else rc = ReadPlugPixels(img, boxW, boxH, pr, buf);
    } catch (const std::bad_alloc&) {
        rc = KRO_IO_ERR_MEMORY;
    } catch (...) {
        rc = KRO_IO_ERR_FAILED;
    }
    if (rc != KRO_IO_OK) return rc;
    out->Width = buf.w;
    out->Height = buf.h;
    out->BitsPerPixel = buf.bpp;
    out->Stride = buf.Stride();
    // Release gives the block up to the caller; without it buf would still own the pixels when it
    // goes out of scope.
    out->Block = buf.Release();
    return KRO_IO_OK;
}

extern "C" KROFILEIO_API void kroIOFitSize(int32_t w, int32_t h, int32_t bw, int32_t bh, int32_t* ow, int32_t* oh) {
    FitSize(w, h, bw, bh, ow, oh);
}

extern "C" KROFILEIO_API int32_t kroIOParseExif(const void* data, uint32_t size, InfoCallback cb, void* user) {
    if (!data || !size) return KRO_IO_ERR_PARAM;
    try {
        MemSource src(data, size);
        ItemList items;
        if (ParseTiffStructure(src, items, false) < 0) return KRO_IO_ERR_FORMAT;
        return EmitItems(items, cb, user);
    } catch (...) {
        return KRO_IO_ERR_MEMORY;
    }
}

// ======================================================================
// Saving
// ======================================================================

extern "C" KROFILEIO_API int32_t kroIOSaveImage(const wchar_t* path, const KroIOSaveDesc* d) {
    if (!path || !path[0] || !d || d->Size < (int32_t)sizeof(KroIOSaveDesc) || !d->Pixels) return KRO_IO_ERR_PARAM;
    if (d->FileType != KRO_IO_FORMAT_JPEG && d->FileType != KRO_IO_FORMAT_TIFF) return KRO_IO_ERR_NOT_SUPPORTED;
    if (d->Width <= 0 || d->Height <= 0 || d->Width > 65500 || d->Height > 65500) return KRO_IO_ERR_PARAM;
    if (d->BitsPerPixel != 24 && d->BitsPerPixel != 48) return KRO_IO_ERR_PARAM;
    // With sides limited to 65500 the longest row is 65500 * 6 = 393000 bytes, so this product
    // cannot overflow.
    if (d->Stride < d->Width * (d->BitsPerPixel / 8)) return KRO_IO_ERR_PARAM;
    if (d->FileType == KRO_IO_FORMAT_JPEG && d->OutputBits != 0 && d->OutputBits != 24) return KRO_IO_ERR_NOT_SUPPORTED;
    if (d->FileType == KRO_IO_FORMAT_TIFF && d->OutputBits != 0 && d->OutputBits != 24 && d->OutputBits != 48)
        return KRO_IO_ERR_NOT_SUPPORTED;
    size_t len = wcslen(path);
    if (len >= MAX_PATH - 8) return KRO_IO_ERR_PARAM;

    // The temporary file lies beside the target, so that the final move
    // stays on one volume.
    wchar_t dir[MAX_PATH], tmp[MAX_PATH];
    lstrcpynW(dir, path, MAX_PATH);
    wchar_t* slash = nullptr;
    for (wchar_t* p = dir; *p; ++p)
        if (*p == L'\\' || *p == L'/') slash = p;
    // Keeps the separator: "C:\pics\a.jpg" gives "C:\pics\", while a bare "a.jpg" gives the
    // current directory.
    if (slash) slash[1] = 0;
    else lstrcpyW(dir, L".");
    // With 0 as the number, Windows picks a free name and creates the empty file, so each failure
    // from here on has to delete it.
    if (!GetTempFileNameW(dir, L"kio", 0, tmp)) return KRO_IO_ERR_OPEN;
    IoStream* s = kroIOCreateStdStream(tmp, KRO_IO_WRITE);
    if (!s) { DeleteFileW(tmp); return KRO_IO_ERR_OPEN; }
    ProgressTracker pr(&d->Progress);
    PropertySource props(d->GetProperty, d->PropertyUser);
    int32_t rc;
    try {
        rc = d->FileType == KRO_IO_FORMAT_JPEG ? JpegEncode(s, *d, props, pr) : TiffEncode(s, *d, props, pr);
    } catch (const std::bad_alloc&) {
        rc = KRO_IO_ERR_MEMORY;
    } catch (...) {
        rc = KRO_IO_ERR_FAILED;
    }
    // Must come before the move: the stream's handle does not share deletion, so Windows would
    // refuse to rename the file while it is open.
    kroIODestroyStdStream(s);
    if (rc == KRO_IO_OK) {
        pr.Step(1, 1);
        // The target is replaced only after a complete encode. An error or a cancellation before
        // this leaves an existing file as it was.
        if (!MoveFileExW(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) rc = KRO_IO_ERR_WRITE;
    }
    if (rc != KRO_IO_OK) DeleteFileW(tmp);
    return rc;
}
