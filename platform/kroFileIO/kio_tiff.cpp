// TIFF reading and writing through libtiff, over the library's streams.
#include "kio_internal.h"
#include <tiffio.h>
#include <stdarg.h>
#include <stdio.h>
#include <algorithm>
#include <memory>

namespace kio {

namespace {

// ---- client procedures over an IoStream ----
tmsize_t ProcRead(thandle_t h, void* buf, tmsize_t n) {
    // The handle passed to libtiff is the IoStream itself, so it must outlive the TIFF opened on
    // it.
    IoStream* s = (IoStream*)h;
    return (tmsize_t)StreamReadAll(s, buf, (int64_t)n);
}
tmsize_t ProcWrite(thandle_t h, void* buf, tmsize_t n) {
    IoStream* s = (IoStream*)h;
    return StreamWriteAll(s, buf, (int64_t)n) ? n : (tmsize_t)-1;
}
toff_t ProcSeek(thandle_t h, toff_t off, int whence) {
    IoStream* s = (IoStream*)h;
    int64_t np = -1;
    if (s->Seek64) {
        // libtiff's offset type is unsigned, so a backward relative seek arrives as a huge number.
        // The cast to int64_t restores its sign.
        if (!s->Seek64(s, (int64_t)off, whence, &np)) return (toff_t)-1;
        return (toff_t)np;
    }
    // Without Seek64 only 32-bit positions can be reached. An absolute offset of 3000000000 would
    // turn negative in the cast below, so it is refused.
    if ((int64_t)off > INT32_MAX && whence == SEEK_SET) return (toff_t)-1;
    int32_t r = s->Seek(s, (int32_t)(int64_t)off, whence);
    return r < 0 ? (toff_t)-1 : (toff_t)r;
}
// Closing the TIFF leaves the stream open, because it belongs to the caller. TiffReadHeader relies
// on this when it parses the same stream after closing its handle.
int ProcClose(thandle_t) { return 0; }
toff_t ProcSize(thandle_t h) {
    int64_t n = StreamSize((IoStream*)h);
    return n < 0 ? 0 : (toff_t)n;
}
// Returning 0 tells libtiff that mapping isn't available, so all data comes through ProcRead.
// ProcUnmap exists only because a full set of procedures is passed.
int ProcMap(thandle_t, void**, toff_t*) { return 0; }
void ProcUnmap(thandle_t, void*, toff_t) {}

// Counts errors in the int given to OpenStream. Returning 1 marks the message as handled, so
// libtiff doesn't go on to the process-wide handler.
int QuietError(TIFF*, void* user, const char*, const char*, va_list) {
    if (user) *(int*)user += 1;
    return 1;
}
int QuietWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { if (t) TIFFClose(t); }
};
typedef std::unique_ptr<TIFF, TiffCloser> TiffPtr;

// Opens a TIFF over the stream, returning null on failure; the caller owns the handle. The errors
// counter is written to for as long as the handle lives, closing included, so callers declare it
// before their TiffPtr.
TIFF* OpenStream(IoStream* s, const char* mode, int* errors) {
    // libtiff's process-wide handlers print to stderr; each handle reports
    // through its own quiet ones instead.
    static const bool quieted = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quieted;
    if (!StreamSeek(s, 0)) return nullptr;
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    if (!o) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(o, QuietError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(o, QuietWarning, nullptr);
    // Limits one allocation inside libtiff to 256 MiB (268435456 bytes), so a damaged size field
    // can't ask for more. Buffers allocated by this file's own code don't fall under it.
    TIFFOpenOptionsSetMaxSingleMemAlloc(o, (tmsize_t)256 << 20);
    TIFF* t = TIFFClientOpenExt("stream", mode, (thandle_t)s, ProcRead, ProcWrite, ProcSeek, ProcClose,
                                ProcSize, ProcMap, ProcUnmap, o);
    // libtiff has copied the settings into the handle by now, so the options can go whether or not
    // the open succeeded.
    TIFFOpenOptionsFree(o);
    return t;
}

struct Layout {
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 0, photo = 0, planar = PLANARCONFIG_CONTIG, fmt = SAMPLEFORMAT_UINT, orient = 1;
    // Chooses the decoding path in TiffDecode and, together with bits, whether the output is 48 or
    // 24 bits per pixel.
    bool direct = false;   // 8/16-bit RGB or grey: read samples; else the RGBA path
};

// Fails only on a missing or out-of-range size. The other tags fall back to defaults, and a layout
// the sample path can't handle just leaves direct false.
bool GetLayout(TIFF* t, Layout& l) {
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.h)) return false;
    // The limit of 1048576 per side keeps both sizes well inside int32_t, which the callers cast
    // them to.
    if (l.w == 0 || l.h == 0 || l.w > (1u << 20) || l.h > (1u << 20)) return false;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.fmt);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &l.orient);
    // A file without this tag is judged by its sample count: three or more are taken as RGB, fewer
    // as grey with 0 for black.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photo)) l.photo = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t comp = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &comp);
    bool jpegYcc = comp == COMPRESSION_JPEG || comp == COMPRESSION_OJPEG;
    // Extra samples don't rule out the direct path: 16-bit RGB with a fourth sample still
    // qualifies, and that sample is skipped later. An 8-bit palette image doesn't qualify, as its
    // samples are indexes.
    l.direct = (l.bits == 8 || l.bits == 16) && l.fmt == SAMPLEFORMAT_UINT && !jpegYcc &&
               ((l.photo == PHOTOMETRIC_RGB && l.spp >= 3) ||
                ((l.photo == PHOTOMETRIC_MINISBLACK || l.photo == PHOTOMETRIC_MINISWHITE) && l.spp >= 1));
    return true;
}

} // namespace

// Accepts both byte orders, "II" with the low byte first and "MM" with the high byte first.
// Version 42 is classic TIFF and 43 is BigTIFF.
bool IsTiffSignature(const uint8_t* p, size_t n) {
    if (n < 4) return false;
    return (p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43));
}

int32_t TiffReadHeader(IoStream* s, ImageHeader& hdr) {
    int errors = 0;
    TiffPtr t(OpenStream(s, "rm", &errors));
    if (!t) return KRO_IO_ERR_CORRUPT;
    Layout l;
    if (!GetLayout(t.get(), l)) return KRO_IO_ERR_CORRUPT;
    hdr.width = (int32_t)l.w;
    hdr.height = (int32_t)l.h;
    // Must stay the same rule as in TiffDecode, or the header would announce a depth the decoder
    // doesn't deliver.
    hdr.bpp = (l.direct && l.bits == 16) ? 48 : 24;
    hdr.colorModel = (l.photo == PHOTOMETRIC_MINISBLACK || l.photo == PHOTOMETRIC_MINISWHITE) ? 1 : 2;
    hdr.items.clear();
    AddBare(hdr.items, KRO_IO_ITEM_WIDTH, l.w);
    AddBare(hdr.items, KRO_IO_ITEM_HEIGHT, l.h);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    // The profile pointer returned by libtiff belongs to the handle and dies with t.reset(), so
    // the bytes are copied first.
    std::vector<uint8_t> iccCopy;
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize)
        iccCopy.assign((uint8_t*)icc, (uint8_t*)icc + iccSize);
    t.reset();
    StreamSource src(s);
    ParseTiffStructure(src, hdr.items, true);   // a BigTIFF file gives no tags here
    if (!iccCopy.empty()) AddIcc(hdr.items, iccCopy.data(), iccCopy.size());
    return KRO_IO_OK;
}

// Decodes the first image and passes its rows in stored order to a RowSink, which is given both
// the source size and the size fitted to the box. Samples come either from libtiff's RGBA
// conversion or directly from strips and tiles. Pixels are written as blue, green, red.
int32_t TiffDecode(IoStream* s, int32_t boxW, int32_t boxH, ProgressTracker& pr, PixelBuf& out) {
    int errors = 0;
    TiffPtr tp(OpenStream(s, "rm", &errors));
    if (!tp) return KRO_IO_ERR_CORRUPT;
    TIFF* t = tp.get();
    Layout l;
    if (!GetLayout(t, l)) return KRO_IO_ERR_CORRUPT;
    int32_t W = (int32_t)l.w, H = (int32_t)l.h, fw, fh;
    FitSize(W, H, boxW, boxH, &fw, &fh);
    int32_t bpp = (l.direct && l.bits == 16) ? 48 : 24;
    RowSink sink;
    int32_t rc = sink.Begin(W, H, bpp, fw, fh, &out);
    if (rc) return rc;

    if (!l.direct) {
        // Everything else libtiff can turn into 8-bit RGBA (palette, YCbCr,
        // CMYK, 1..4-bit, JPEG-compressed ...).
        char emsg[1024] = "";
        if (!TIFFRGBAImageOK(t, emsg)) return KRO_IO_ERR_FORMAT;
        std::vector<uint32_t> strip;
        TIFFRGBAImage img;
        // The 0 tells libtiff to carry on after a read error, so TIFFRGBAImageGet can succeed on
        // damaged data. That is why the loop also tests errors.
        if (!TIFFRGBAImageBegin(&img, t, 0, emsg)) return KRO_IO_ERR_CORRUPT;
        // Asking for the file's own orientation keeps the stored row order,
        // as the sample path does; the orientation travels as an item.
        img.req_orientation = (l.orient >= 1 && l.orient <= 8) ? l.orient : ORIENTATION_TOPLEFT;
        // Converting 64 rows at a time bounds the memory: a width of 4000 needs 1024000 bytes,
        // whatever the height. With 150 rows the bands are 64, 64 and 22.
        const uint32_t band = 64;
        // img has no destructor to clean it up, so every way out from here on has to call
        // TIFFRGBAImageEnd, a failed allocation included.
        try {
            strip.resize((size_t)W * band);
        } catch (...) {
            TIFFRGBAImageEnd(&img);
            return KRO_IO_ERR_MEMORY;
        }
        for (uint32_t y0 = 0; y0 < l.h; y0 += band) {
            uint32_t n = std::min(band, l.h - y0);
            img.row_offset = (int)y0;
            img.col_offset = 0;
            if (!TIFFRGBAImageGet(&img, strip.data(), l.w, n) || errors) {
                TIFFRGBAImageEnd(&img);
                return KRO_IO_ERR_CORRUPT;
            }
            for (uint32_t r = 0; r < n; ++r) {
                const uint32_t* px = strip.data() + (size_t)r * l.w;
                uint8_t* d = sink.Row();
                for (uint32_t x = 0; x < l.w; ++x) {
                    uint32_t p = px[x];
                    // The fourth byte, alpha, is dropped.
                    d[3 * x] = (uint8_t)TIFFGetB(p);
                    d[3 * x + 1] = (uint8_t)TIFFGetG(p);
                    d[3 * x + 2] = (uint8_t)TIFFGetR(p);
                }
                sink.Commit();
            }
            if (pr.Step(y0 + n, l.h)) {
                TIFFRGBAImageEnd(&img);
                return KRO_IO_ERR_CANCELLED;
            }
        }
        TIFFRGBAImageEnd(&img);
        return KRO_IO_OK;
    }

    // 8- or 16-bit RGB or grey samples.
    const int bytes = l.bits / 8;
    const bool grey = l.photo != PHOTOMETRIC_RGB;
    const bool invert = l.photo == PHOTOMETRIC_MINISWHITE;
    // With a single sample per pixel, separate planes and interleaved samples are laid out alike,
    // so that case takes the simpler interleaved route.
    const bool sep = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    // The number of samples taken from each pixel. Any beyond that, such as alpha, are never
    // converted.
    const int used = grey ? 1 : 3;
    const bool tiled = TIFFIsTiled(t) != 0;
    uint32_t tw = l.w, th = 1;
    if (tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
        if (!tw || !th || tw > 65536 || th > 65536) return KRO_IO_ERR_CORRUPT;
    } else if (!sep) {
        th = 1;                      // row by row: no band as large as a strip
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &th);
        // The tag's default is the largest 32-bit value, meaning one strip for the whole image.
        // Clamping to the height keeps the band size real.
        if (th == 0 || th > l.h) th = l.h;
    }
    // One band of th rows holds every sample of the image's width.
    const int planes = sep ? used : 1;
    const int perPix = sep ? 1 : l.spp;
    std::vector<uint8_t> band, chunk;
    tmsize_t chunkSize = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    if (chunkSize <= 0) return KRO_IO_ERR_CORRUPT;
    if (!tiled) chunkSize = 0;       // strips are read straight into the band
    // Bytes in one row of one plane. A 16-bit RGB image 1000 wide needs 6000 when interleaved, or
    // 2000 in each of three planes.
    size_t bandRow = (size_t)l.w * perPix * bytes;
    try {
        band.resize(bandRow * th * planes);
        chunk.resize((size_t)chunkSize);
    } catch (...) {
        return KRO_IO_ERR_MEMORY;
    }
    for (uint32_t y0 = 0; y0 < l.h; y0 += th) {
        uint32_t rows = std::min(th, l.h - y0);
        for (int pl = 0; pl < planes; ++pl) {
            // Planes are spaced by th, not by rows, so the offsets stay the same in a shorter last
            // band. The conversion loop below uses the same spacing.
            uint8_t* bp = band.data() + bandRow * th * pl;
            if (!tiled && !sep) {
                // Here th is 1, so y0 visits each row in ascending order. Compressed strips need
                // that, since libtiff decodes them sequentially.
                if (TIFFReadScanline(t, bp, y0, 0) < 0 || errors) return KRO_IO_ERR_CORRUPT;
            } else if (!tiled) {
                tstrip_t st = TIFFComputeStrip(t, y0, (uint16_t)pl);
                // y0 is a multiple of th, so it is the first row of its strip. The last strip may
                // hold fewer rows, and want shrinks with it; less data than that counts as
                // corrupt.
                tmsize_t want = (tmsize_t)(bandRow * rows);
                tmsize_t got = TIFFReadEncodedStrip(t, st, bp, want);
                if (got < want || errors) return KRO_IO_ERR_CORRUPT;
            } else {
                size_t tileRow = (size_t)tw * perPix * bytes;
                for (uint32_t x0 = 0; x0 < l.w; x0 += tw) {
                    ttile_t ti = TIFFComputeTile(t, x0, y0, 0, (uint16_t)pl);
                    if (TIFFReadEncodedTile(t, ti, chunk.data(), chunkSize) < 0 || errors) return KRO_IO_ERR_CORRUPT;
                    // Edge tiles are stored at full size, and only the part inside the image is
                    // copied. At width 1000 with 256-wide tiles, the last one starts at 768 and
                    // gives 232 columns.
                    uint32_t cols = std::min(tw, l.w - x0);
                    for (uint32_t r = 0; r < rows; ++r)
                        memcpy(bp + bandRow * r + (size_t)x0 * perPix * bytes, chunk.data() + tileRow * r,
                               (size_t)cols * perPix * bytes);
                }
            }
        }
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* d = sink.Row();
            if (bytes == 1) {
                for (uint32_t x = 0; x < l.w; ++x) {
                    uint8_t v[3];
                    for (int c = 0; c < used; ++c) {
                        // With separate planes sample c lies in plane c at column x. When
                        // interleaved, it is the c-th of the spp samples of pixel x.
                        const uint8_t* sp = sep ? band.data() + bandRow * th * c + bandRow * r + x
                                                : band.data() + bandRow * r + (size_t)x * l.spp + c;
                        // In a min-is-white image 0 means white, so the value is mirrored: 0
                        // becomes 255 and 200 becomes 55.
                        v[c] = invert ? (uint8_t)(255 - *sp) : *sp;
                    }
                    if (grey) v[1] = v[2] = v[0];
                    d[3 * x] = v[2]; d[3 * x + 1] = v[1]; d[3 * x + 2] = v[0];
                }
            } else {
                uint16_t* d16 = (uint16_t*)d;
                for (uint32_t x = 0; x < l.w; ++x) {
                    uint16_t v[3];
                    for (int c = 0; c < used; ++c) {
                        // libtiff has already swapped the samples to the machine's byte order, so
                        // they can be read as plain 16-bit values.
                        const uint16_t* sp = sep
                            ? (const uint16_t*)(band.data() + bandRow * th * c + bandRow * r) + x
                            : (const uint16_t*)(band.data() + bandRow * r) + (size_t)x * l.spp + c;
                        v[c] = invert ? (uint16_t)(65535 - *sp) : *sp;
                    }
                    if (grey) v[1] = v[2] = v[0];
                    d16[3 * x] = v[2]; d16[3 * x + 1] = v[1]; d16[3 * x + 2] = v[0];
                }
            }
            sink.Commit();
        }
        // Strips and tiles report once per band. Row-by-row reading reports at every 16th row and
        // at the last one, so Step isn't called for each row.
        if (th > 1 || ((y0 + rows) & 15) == 0 || y0 + rows == l.h)
            if (pr.Step(y0 + rows, l.h)) return KRO_IO_ERR_CANCELLED;
    }
    return KRO_IO_OK;
}

namespace {

// The payload is 16-bit wide text, hence the division by 2. An empty text also returns false, so
// the caller writes no tag for it.
bool GetText(const PropertySource& props, int32_t id, std::string& out) {
    std::vector<uint8_t> raw;
    PropValue pv;
    out.clear();
    if (!props.Get(id, raw) || !SplitProperty(raw.data(), raw.size(), pv) || pv.type != KRO_IO_TYPE_STRING)
        return false;
    out = WideToUtf8((const wchar_t*)pv.payload.data(), pv.payload.size() / 2);
    return !out.empty();
}

// Leaves out untouched whenever it returns false. TiffEncode depends on this to keep the defaults
// it sets beforehand.
bool GetNumber(const PropertySource& props, int32_t id, double& out) {
    std::vector<uint8_t> raw;
    PropValue pv;
    if (!props.Get(id, raw) || !SplitProperty(raw.data(), raw.size(), pv)) return false;
    const std::vector<uint8_t>& p = pv.payload;
    switch (pv.type) {
    case KRO_IO_TYPE_SHORT: if (p.size() < 2) return false; out = Get16(p.data(), true); return true;
    case KRO_IO_TYPE_LONG: if (p.size() < 4) return false; out = Get32(p.data(), true); return true;
    case KRO_IO_TYPE_RATIONAL: case KRO_IO_TYPE_SRATIONAL: {
        if (p.size() < 8) return false;
        uint32_t n = Get32(p.data(), true), d = Get32(p.data() + 4, true);
        if (!d) return false;
        // The same 32 bits are read as signed for SRATIONAL: a numerator of 0xFFFFFFFF over 2
        // gives -0.5, while RATIONAL would give about 2147483647.5.
        out = pv.type == KRO_IO_TYPE_RATIONAL ? (double)n / d : (double)(int32_t)n / (int32_t)d;
        return true;
    }
    }
    return false;
}

} // namespace

// Writes one uncompressed, interleaved RGB image from blue-green-red source rows. The tags are set
// before the first scanline, because libtiff fixes the layout once writing begins.
int32_t TiffEncode(IoStream* s, const KroIOSaveDesc& d, const PropertySource& props, ProgressTracker& pr) {
    int errors = 0;
    TiffPtr tp(OpenStream(s, "w", &errors));
    if (!tp) return KRO_IO_ERR_WRITE;
    TIFF* t = tp.get();
    // OutputBits of 0 follows the source depth, 48 forces 16-bit samples, and any other value
    // gives 8-bit samples.
    int outBits = d.OutputBits == 48 || (d.OutputBits == 0 && d.BitsPerPixel == 48) ? 48 : 24;
    uint16_t bits = outBits == 48 ? 16 : 8;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, (uint32_t)d.Width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, (uint32_t)d.Height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, (uint16_t)PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, (uint16_t)PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, (uint16_t)COMPRESSION_NONE);
    uint32_t rowBytes = (uint32_t)d.Width * 3 * (bits / 8);
    // Aims at strips of up to 64 KiB. A 3000-byte row gives 21 rows per strip; a 90000-byte row
    // would give 0, which is raised to 1.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, (1u << 16) / std::max<uint32_t>(rowBytes, 1)));
    double v;
    uint16_t orient = 1;
    if (GetNumber(props, 11010, v) && v >= 1 && v <= 8) orient = (uint16_t)v;
    TIFFSetField(t, TIFFTAG_ORIENTATION, orient);
    double xr = 72, yr = 72, unit = 2;
    // The results can be ignored because a missing or unreadable property leaves the default in
    // place. Zero or negative resolutions are replaced afterwards.
    GetNumber(props, 11014, xr);
    GetNumber(props, 11015, yr);
    GetNumber(props, 11017, unit);
    if (xr <= 0) xr = 72;
    if (yr <= 0) yr = 72;
    TIFFSetField(t, TIFFTAG_XRESOLUTION, (float)xr);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, (float)yr);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, (uint16_t)(unit >= 1 && unit <= 3 ? unit : 2));
    struct { int32_t id; uint32_t tag; } texts[] = {
        {11006, TIFFTAG_IMAGEDESCRIPTION}, {11007, TIFFTAG_MAKE}, {11008, TIFFTAG_MODEL},
        {11019, TIFFTAG_SOFTWARE}, {11020, TIFFTAG_DATETIME}, {11021, TIFFTAG_ARTIST},
        {11030, TIFFTAG_COPYRIGHT}};
    std::string txt;
    for (auto& x : texts)
        if (GetText(props, x.id, txt)) {
            // A 10-character text gets nine spaces added, and a longer one is cut at 19.
            if (x.tag == TIFFTAG_DATETIME) txt.resize(19, ' ');   // the tag has a fixed length
            TIFFSetField(t, x.tag, txt.c_str());
        }
    std::vector<uint8_t> raw;
    // The minimum size guarantees that both the leading size field and the last four bytes exist,
    // and that dropping four bytes still leaves a full 128-byte ICC header.
    if (props.Get(KRO_IO_ITEM_ICC_PROFILE, raw) && raw.size() > 132) {
        uint32_t declared = Get32(raw.data(), false);
        size_t n = raw.size();
        // An ICC profile starts with its own length, stored high byte first. If that is plausible,
        // bytes after it are dropped: 3148 bytes declaring 3144 are written as 3144. Otherwise
        // only a trailing type marker is removed.
        if (declared >= 128 && declared <= n) n = declared;
        else if (Get32(raw.data() + n - 4, true) == KRO_IO_TYPE_ICC) n -= 4;
        TIFFSetField(t, TIFFTAG_ICCPROFILE, (uint32_t)n, raw.data());
    }
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < d.Height; ++y) {
        const uint8_t* src = (const uint8_t*)d.Pixels + (size_t)y * d.Stride;
        if (bits == 8) {
            uint8_t* o = row.data();
            if (d.BitsPerPixel == 48) {
                const uint16_t* s16 = (const uint16_t*)src;
                // Scales 16 to 8 bits with rounding: 65535 gives 255 and 32768 gives 128. The
                // index 2 - c turns blue-green-red into the file's red-green-blue.
                for (int32_t x = 0; x < d.Width; ++x)
                    for (int c = 0; c < 3; ++c) o[3 * x + c] = (uint8_t)((s16[3 * x + 2 - c] * 255u + 32767u) / 65535u);
            } else {
                for (int32_t x = 0; x < d.Width; ++x)
                    for (int c = 0; c < 3; ++c) o[3 * x + c] = src[3 * x + 2 - c];
            }
        } else {
            uint16_t* o = (uint16_t*)row.data();
            if (d.BitsPerPixel == 48) {
                const uint16_t* s16 = (const uint16_t*)src;
                for (int32_t x = 0; x < d.Width; ++x)
                    for (int c = 0; c < 3; ++c) o[3 * x + c] = s16[3 * x + 2 - c];
            } else {
                // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535
                // and 128 becomes 32896. A shift by 8 would leave white at 65280.
                for (int32_t x = 0; x < d.Width; ++x)
                    for (int c = 0; c < 3; ++c) o[3 * x + c] = (uint16_t)(src[3 * x + 2 - c] * 257u);
            }
        }
        if (TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) < 0 || errors) return KRO_IO_ERR_WRITE;
        // Cancelling still closes the handle through TiffPtr, and whatever has been written so far
        // stays in the stream.
        if ((y & 15) == 15 && pr.Step(y + 1, d.Height)) return KRO_IO_ERR_CANCELLED;
    }
    if (!TIFFWriteDirectory(t) || errors) return KRO_IO_ERR_WRITE;
    tp.reset();   // TIFFClose flushes
    // TIFFClose returns nothing, so a failure in its final writes shows up only in this counter.
    // It has to be read after the reset.
    return errors ? KRO_IO_ERR_WRITE : KRO_IO_OK;
}

} // namespace kio
