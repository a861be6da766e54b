// JPEG reading and writing through libjpeg.
//
// libjpeg reports fatal errors through longjmp. The functions that call it
// keep every object with a destructor in their callers' frames, so that a
// jump never skips a destructor.
#include "kio_internal.h"
#include <stdio.h>
#include <setjmp.h>
#include <stdlib.h>
#include <algorithm>
extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace kio {

namespace {

// The libjpeg part must stay the first member, because the callbacks cast cinfo->err back to
// ErrorMgr.
struct ErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf jump;
    int code;
};

void OnError(j_common_ptr cinfo) {
    ErrorMgr* e = (ErrorMgr*)cinfo->err;
    // A code that was set earlier wins over the generic one. libjpeg expects error_exit not to
    // return, hence the jump to the setjmp of the running function.
    if (!e->code) e->code = cinfo->err->msg_code == JERR_OUT_OF_MEMORY ? KRO_IO_ERR_MEMORY : KRO_IO_ERR_CORRUPT;
    longjmp(e->jump, 1);
}

// Damaged or cut data is a failure, not a grey picture.
void OnMessage(j_common_ptr cinfo, int level) {
    // Levels from 0 up are trace messages; warnings arrive as -1.
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
        ((ErrorMgr*)cinfo->err)->code = KRO_IO_ERR_CORRUPT;
        longjmp(((ErrorMgr*)cinfo->err)->jump, 1);
    // Warnings outside the list are counted and decoding goes on.
    default:
        cinfo->err->num_warnings++;
    }
}

// Keeps libjpeg from printing its messages to stderr.
void OnOutput(j_common_ptr) {}

void InitErrors(ErrorMgr& e) {
    // Fills in every default first; the three overrides must follow, or this call would undo them.
    jpeg_std_error(&e.pub);
    e.pub.error_exit = OnError;
    e.pub.emit_message = OnMessage;
    e.pub.output_message = OnOutput;
    e.code = 0;
}

// ---- source over a stream ----
struct Source {
    jpeg_source_mgr pub;
    IoStream* stream;
    JOCTET buf[65536];
    bool eof;
};

void SrcInit(j_decompress_ptr) {}

boolean SrcFill(j_decompress_ptr cinfo) {
    Source* s = (Source*)cinfo->src;
    int32_t n = s->eof ? 0 : s->stream->Read(s->stream, s->buf, sizeof s->buf);
    // A read error is handled like the end of the data, and eof stops further reads from the
    // stream.
    if (n <= 0) {
        s->eof = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);         // made fatal by OnMessage
        s->buf[0] = 0xFF;
        s->buf[1] = JPEG_EOI;
        n = 2;
    }
    s->pub.next_input_byte = s->buf;
    s->pub.bytes_in_buffer = (size_t)n;
    return TRUE;
}

void SrcSkip(j_decompress_ptr cinfo, long n) {
    Source* s = (Source*)cinfo->src;
    if (n <= 0) return;
    // Skips by reading on, not by seeking. With 1000 bytes buffered and n = 70000, two full
    // refills bring n to 69000 and then 3464, and the rest is a plain pointer move.
    while (n > (long)s->pub.bytes_in_buffer) {
        n -= (long)s->pub.bytes_in_buffer;
        SrcFill(cinfo);
    }
    s->pub.next_input_byte += n;
    s->pub.bytes_in_buffer -= (size_t)n;
}

void SrcTerm(j_decompress_ptr) {}

void AttachSource(j_decompress_ptr cinfo, Source* s, IoStream* stream) {
    s->stream = stream;
    s->eof = false;
    s->pub.init_source = SrcInit;
    s->pub.fill_input_buffer = SrcFill;
    s->pub.skip_input_data = SrcSkip;
    s->pub.resync_to_restart = jpeg_resync_to_restart;
    s->pub.term_source = SrcTerm;
    // An empty buffer makes libjpeg call SrcFill for the very first byte.
    s->pub.bytes_in_buffer = 0;
    s->pub.next_input_byte = nullptr;
    cinfo->src = &s->pub;
}

// ---- destination over a stream ----
struct Dest {
    jpeg_destination_mgr pub;
    IoStream* stream;
    bool failed;
    JOCTET buf[65536];
};

void DstInit(j_compress_ptr c) {
    Dest* d = (Dest*)c->dest;
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = sizeof d->buf;
}

boolean DstEmpty(j_compress_ptr c) {
    Dest* d = (Dest*)c->dest;
    // libjpeg calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says.
    if (!StreamWriteAll(d->stream, d->buf, sizeof d->buf)) {
        d->failed = true;
        ((ErrorMgr*)c->err)->code = KRO_IO_ERR_WRITE;
        // The code is stored before the jump, so EncodeRaw returns the write error and not its
        // general failure.
        longjmp(((ErrorMgr*)c->err)->jump, 1);
    }
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = sizeof d->buf;
    return TRUE;
}

void DstTerm(j_compress_ptr c) {
    Dest* d = (Dest*)c->dest;
    // Writes what is left in the last, partly filled buffer: with 60000 bytes free, 5536 go out.
    // jpeg_finish_compress calls this, so a cancelled save does not reach it.
    size_t n = sizeof d->buf - d->pub.free_in_buffer;
    if (n && !StreamWriteAll(d->stream, d->buf, (int64_t)n)) {
        d->failed = true;
        ((ErrorMgr*)c->err)->code = KRO_IO_ERR_WRITE;
        longjmp(((ErrorMgr*)c->err)->jump, 1);
    }
}

// ---- header ----
struct HeaderCtx {
    ErrorMgr err;
    jpeg_decompress_struct cinfo;
    Source* src;
    int32_t width, height, components;
    int colorSpace;
    // copies handed out of the setjmp frame (malloc'ed, freed by the caller)
    uint8_t* exif;
    uint32_t exifSize;
    JOCTET* icc;
    unsigned int iccSize;
};

int32_t ReadHeaderRaw(HeaderCtx* h, IoStream* stream) {
    InitErrors(h->err);
    h->cinfo.err = &h->err.pub;
    // Must come before the first libjpeg call, since even creating the decompressor can fail.
    // Destroying is fine at that point because the zeroed structure has no memory manager yet.
    if (setjmp(h->err.jump)) {
        jpeg_destroy_decompress(&h->cinfo);
        return h->err.code ? h->err.code : KRO_IO_ERR_CORRUPT;
    }
    jpeg_create_decompress(&h->cinfo);
    AttachSource(&h->cinfo, h->src, stream);
    // libjpeg drops these markers unless asked before the header is read. APP1 carries Exif and
    // APP2 the ICC profile; 0xFFFF keeps whole segments.
    jpeg_save_markers(&h->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&h->cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&h->cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&h->cinfo);
        return KRO_IO_ERR_CORRUPT;
    }
    h->width = (int32_t)h->cinfo.image_width;
    h->height = (int32_t)h->cinfo.image_height;
    h->components = h->cinfo.num_components;
    h->colorSpace = h->cinfo.jpeg_color_space;
    for (jpeg_saved_marker_ptr m = h->cinfo.marker_list; m; m = m->next) {
        // APP1 is also used for other data such as XMP, so the prefix is checked, and the first
        // Exif segment wins.
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && memcmp(m->data, "Exif\0\0", 6) == 0 && !h->exif) {
            // The six prefix bytes are left out, so the copy starts at the TIFF header: a segment
            // of 106 bytes gives 100.
            h->exifSize = m->data_length - 6;
            h->exif = (uint8_t*)malloc(h->exifSize);
            if (h->exif) memcpy(h->exif, m->data + 6, h->exifSize);
        }
    }
    // Joins a profile spread over several APP2 markers into one malloc'ed block. Having no usable
    // profile is not an error.
    if (!jpeg_read_icc_profile(&h->cinfo, &h->icc, &h->iccSize)) {
        h->icc = nullptr;
        h->iccSize = 0;
    }
    // The saved markers go away with the decompressor, which is why Exif was copied out above.
    jpeg_destroy_decompress(&h->cinfo);
    return KRO_IO_OK;
}

// ---- decoding ----
struct DecodeCtx {
    ErrorMgr err;
    jpeg_decompress_struct cinfo;
    Source* src;
    int32_t boxW, boxH;
    ProgressTracker* pr;
    PixelBuf* out;
    RowSink* sink;
};

// A rounded a * b / 255 without a division: 255 * 255 gives 255, and 128 * 255 gives 128.
inline uint8_t Mul255(unsigned a, unsigned b) { unsigned t = a * b + 128; return (uint8_t)((t + (t >> 8)) >> 8); }

// Decodes row by row into the sink. libjpeg does the coarse shrinking during the DCT step, and the
// sink brings the rows down to the exact fitted size.
int32_t DecodeRaw(DecodeCtx* d, IoStream* stream) {
    InitErrors(d->err);
    d->cinfo.err = &d->err.pub;
    if (setjmp(d->err.jump)) {
        jpeg_destroy_decompress(&d->cinfo);
        return d->err.code ? d->err.code : KRO_IO_ERR_CORRUPT;
    }
    jpeg_create_decompress(&d->cinfo);
    AttachSource(&d->cinfo, d->src, stream);
    if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d->cinfo);
        return KRO_IO_ERR_CORRUPT;
    }
    jpeg_decompress_struct& c = d->cinfo;
    int32_t W = (int32_t)c.image_width, H = (int32_t)c.image_height;
    int32_t fw = W, fh = H;
    FitSize(W, H, d->boxW, d->boxH, &fw, &fh);
    // The smallest DCT scale that still covers the fitted size.
    c.scale_num = 8;
    c.scale_denom = 8;
    if (fw < W || fh < H) {
        // For 4000 x 3000 and a fitted size of 900 x 675, n = 1 gives 500 x 375, too small, and n
        // = 2 gives 1000 x 750, which the sink then reduces.
        for (unsigned n = 1; n <= 8; ++n) {
            c.scale_num = n;
            jpeg_calc_output_dimensions(&c);
            if ((int32_t)c.output_width >= fw && (int32_t)c.output_height >= fh) break;
        }
    }
    jpeg_calc_output_dimensions(&c);
    // The product is formed in 64 bits so it cannot wrap. For example, 30000 x 30000 at 3 bytes is
    // 2.7 billion and is refused.
    if ((uint64_t)c.output_width * c.output_height * 3 > 0x7FFF0000ull) {   // before libjpeg allocates for it
        jpeg_destroy_decompress(&c);
        return KRO_IO_ERR_MEMORY;
    }
    bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    bool grey = c.jpeg_color_space == JCS_GRAYSCALE;
    // Files with an Adobe marker store CMYK inverted, with 255 meaning no ink.
    bool inverted = cmyk && c.saw_Adobe_marker;
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so that last step is done by hand below.
    // These settings have to be made before jpeg_start_decompress.
    c.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    c.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&c);
    int32_t ow = (int32_t)c.output_width, oh = (int32_t)c.output_height;
    // The sink copies or shrinks but does not enlarge, so the target is held to the decoded size.
    if (fw > ow) fw = ow;
    if (fh > oh) fh = oh;
    int32_t rc = d->sink->Begin(ow, oh, 24, fw, fh, d->out);
    if (rc) {
        jpeg_destroy_decompress(&c);
        return rc;
    }
    JSAMPARRAY tmp = nullptr;
    // Grey and CMYK rows have a different layout and need a row of their own. It comes from
    // libjpeg's image pool and is freed with the decompressor; B, G, R rows go straight into the
    // sink.
    if (cmyk || grey)
        tmp = (*c.mem->alloc_sarray)((j_common_ptr)&c, JPOOL_IMAGE, (JDIMENSION)ow * c.output_components, 1);
    while (c.output_scanline < c.output_height) {
        // Asked for again on each pass, as the place for the next row can move after Commit.
        uint8_t* dst = d->sink->Row();
        JSAMPROW row = tmp ? tmp[0] : dst;
        if (jpeg_read_scanlines(&c, &row, 1) != 1) {
            jpeg_destroy_decompress(&c);
            return KRO_IO_ERR_CORRUPT;
        }
        if (grey) {
            for (int32_t x = 0; x < ow; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = row[x];
        } else if (cmyk) {
            for (int32_t x = 0; x < ow; ++x) {
                unsigned cc = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
                // Brings both conventions to the inverted form. Without the marker, no ink is 0
                // and becomes 255, so C = K = 0 gives Mul255(255, 255) = 255, full red.
                if (!inverted) { cc = 255 - cc; m = 255 - m; y = 255 - y; k = 255 - k; }
                // values are now "amount of light": R = (1 - C)(1 - K)
                dst[3 * x] = Mul255(y, k);
                dst[3 * x + 1] = Mul255(m, k);
                dst[3 * x + 2] = Mul255(cc, k);
            }
        }
        d->sink->Commit();
        // Progress and cancelling are checked every 16 rows to keep the callback cheap.
        if ((c.output_scanline & 15) == 0 && d->pr->Step(c.output_scanline, c.output_height)) {
            jpeg_destroy_decompress(&c);
            return KRO_IO_ERR_CANCELLED;
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    // Reports completion; the answer is ignored because the picture is already finished.
    d->pr->Step(1, 1);
    return KRO_IO_OK;
}

// ---- encoding ----
struct EncodeCtx {
    ErrorMgr err;
    jpeg_compress_struct cinfo;
    Dest* dest;                       // stream output, or null for memory
    unsigned char* memBuf;            // memory output (malloc'ed by libjpeg)
    unsigned long memSize;
    const KroIOSaveDesc* d;
    const uint8_t* exif;              // APP1 payload with "Exif\0\0"
    uint32_t exifSize;
    const uint8_t* icc;
    uint32_t iccSize;
    uint8_t* rowBuf;                  // for 48-bit input
    ProgressTracker* pr;
    // memory thumbnails
    const uint8_t* pixels;
    int32_t w, h, stride, quality;
};

int32_t EncodeRaw(EncodeCtx* e, IoStream* stream) {
    InitErrors(e->err);
    e->cinfo.err = &e->err.pub;
    if (setjmp(e->err.jump)) {
        jpeg_destroy_compress(&e->cinfo);
        return e->err.code ? e->err.code : KRO_IO_ERR_FAILED;
    }
    jpeg_create_compress(&e->cinfo);
    jpeg_compress_struct& c = e->cinfo;
    if (stream) {
        e->dest->stream = stream;
        e->dest->failed = false;
        e->dest->pub.init_destination = DstInit;
        e->dest->pub.empty_output_buffer = DstEmpty;
        e->dest->pub.term_destination = DstTerm;
        c.dest = &e->dest->pub;
    } else {
        // memBuf starts as null, so libjpeg allocates the buffer and stores its address and size
        // through these pointers.
        jpeg_mem_dest(&c, &e->memBuf, &e->memSize);
    }
    c.image_width = (JDIMENSION)e->w;
    c.image_height = (JDIMENSION)e->h;
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    // The defaults depend on the input colour space set just above, and they would overwrite
    // quality and sampling if called later.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, std::min(100, std::max(1, e->quality)), TRUE);
    c.dct_method = JDCT_ISLOW;
    if (e->quality >= 90) {                      // no chroma subsampling at high quality
        // The default gives luma a factor of 2 and chroma 1. Setting luma to 1 as well keeps
        // chroma at full resolution.
        c.comp_info[0].h_samp_factor = 1;
        c.comp_info[0].v_samp_factor = 1;
    }
    // Exif and JFIF both ask to be the first segment, so the JFIF header is left out when Exif is
    // written.
    if (e->exif) c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only after jpeg_start_compress and before the first row.
    if (e->exif) jpeg_write_marker(&c, JPEG_APP0 + 1, e->exif, e->exifSize);
    if (e->icc) jpeg_write_icc_profile(&c, e->icc, e->iccSize);
    // Thumbnails come without a save description and are 24-bit.
    int bpp = e->d ? e->d->BitsPerPixel : 24;
    while (c.next_scanline < c.image_height) {
        const uint8_t* src = e->pixels + (size_t)c.next_scanline * e->stride;
        JSAMPROW row;
        if (bpp == 48) {
            const uint16_t* s16 = (const uint16_t*)src;
            // Rounds 16 bits to 8: 65535 gives 255 and 32768 gives 128. The largest product still
            // fits in 32 bits.
            for (int32_t i = 0; i < 3 * e->w; ++i) e->rowBuf[i] = (uint8_t)((s16[i] * 255u + 32767u) / 65535u);
            row = e->rowBuf;
        } else {
            row = (JSAMPROW)src;
        }
        // This advances next_scanline, which drives both the loop and the progress test below.
        jpeg_write_scanlines(&c, &row, 1);
        if (e->pr && (c.next_scanline & 15) == 0 && e->pr->Step(c.next_scanline, c.image_height)) {
            jpeg_destroy_compress(&c);
            return KRO_IO_ERR_CANCELLED;
        }
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return KRO_IO_OK;
}

} // namespace

bool IsJpegSignature(const uint8_t* p, size_t n) {
    return n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
}

int32_t JpegReadHeader(IoStream* s, ImageHeader& hdr) {
    // The stream may already have been read from, so parsing starts again at the beginning.
    if (!StreamSeek(s, 0)) return KRO_IO_ERR_FAILED;
    std::vector<uint8_t> srcMem(sizeof(Source));
    // The vectors zero their memory, which ReadHeaderRaw relies on, and they sit in this frame so
    // that a longjmp does not skip their destructors.
    std::vector<uint8_t> ctxMem(sizeof(HeaderCtx));
    HeaderCtx* h = (HeaderCtx*)ctxMem.data();
    h->src = (Source*)srcMem.data();
    int32_t rc = ReadHeaderRaw(h, s);
    std::vector<uint8_t> exif;
    // Both copies are taken over and freed before rc is looked at, because a late failure can
    // leave them allocated.
    if (h->exif) { exif.assign(h->exif, h->exif + h->exifSize); free(h->exif); }
    std::vector<uint8_t> icc;
    if (h->icc) { icc.assign(h->icc, h->icc + h->iccSize); free(h->icc); }
    if (rc) return rc;
    if (h->width <= 0 || h->height <= 0) return KRO_IO_ERR_CORRUPT;
    hdr.width = h->width;
    hdr.height = h->height;
    hdr.bpp = 24;
    // Reports grey as model 1 and everything else as 2, while bpp stays 24 because DecodeRaw
    // expands grey to B, G, R.
    hdr.colorModel = h->colorSpace == JCS_GRAYSCALE ? 1 : 2;
    hdr.items.clear();
    AddBare(hdr.items, KRO_IO_ITEM_WIDTH, (uint32_t)h->width);
    AddBare(hdr.items, KRO_IO_ITEM_HEIGHT, (uint32_t)h->height);
    if (!exif.empty()) {
        MemSource ms(exif.data(), exif.size());
        // The raw block is added when a TIFF header was found, even if it gave no items; -1 means
        // there was none.
        if (ParseTiffStructure(ms, hdr.items, false) >= 0)
            AddTyped(hdr.items, KRO_IO_ITEM_EXIF_BLOCK, exif.data(), exif.size(), KRO_IO_TYPE_BYTES);
    }
    if (!icc.empty()) AddIcc(hdr.items, icc.data(), icc.size());
    return KRO_IO_OK;
}

int32_t JpegDecode(IoStream* s, int32_t boxW, int32_t boxH, ProgressTracker& pr, PixelBuf& out) {
    if (!StreamSeek(s, 0)) return KRO_IO_ERR_FAILED;
    std::vector<uint8_t> srcMem(sizeof(Source));
    std::vector<uint8_t> ctxMem(sizeof(DecodeCtx));
    RowSink sink;
    DecodeCtx* d = (DecodeCtx*)ctxMem.data();
    d->src = (Source*)srcMem.data();
    d->boxW = boxW;
    d->boxH = boxH;
    d->pr = &pr;
    d->out = &out;
    d->sink = &sink;
    int32_t rc = DecodeRaw(d, s);
    // In direct mode one source row makes one output row, so the counts must match. When
    // shrinking, more rows go in than come out and the comparison would mean nothing.
    if (rc == KRO_IO_OK && sink.RowsDone() != out.h && sink.Direct()) rc = KRO_IO_ERR_CORRUPT;
    return rc;
}

int32_t JpegEncode(IoStream* s, const KroIOSaveDesc& d, const PropertySource& props, ProgressTracker& pr) {
    std::vector<uint8_t> app1, icc, thumb;
    // Without a property callback the file gets no Exif, no thumbnail and no profile.
    if (props.Has()) {
        // Thumbnail: the caller's ThumbnailDesc, else made from the pixels.
        std::vector<uint8_t> raw;
        std::vector<uint8_t> small;
        int32_t tw = 0, th = 0, ts = 0;
        if (props.Get(KRO_IO_ITEM_THUMBNAIL, raw) && raw.size() >= 4) {
            KROHBLK h;
            memcpy(&h, raw.data(), sizeof h);
            if (h && kroHeapSize(0, h) >= 24) {
                const int32_t* t = (const int32_t*)kroHeapLock(0, h, 0);
                // The header must announce kind 2 with 24 bits and sides from 1 to 1024; otherwise
                // small stays empty and the thumbnail is made from the pixels.
                if (t && t[0] == 2 && t[1] == 24 && t[2] > 0 && t[3] > 0 && t[2] <= 1024 && t[3] <= 1024) {
                    const uint8_t* px = *(const uint8_t* const*)(t + 5);
                    // A stride too short for a row is replaced by the packed row length, so 0 with
                    // a width of 100 becomes 300.
                    int32_t stride = t[4] >= t[2] * 3 ? t[4] : t[2] * 3;
                    if (px) {
                        tw = t[2]; th = t[3]; ts = tw * 3;
                        small.resize((size_t)ts * th);
                        for (int32_t y = 0; y < th; ++y)      // bottom-up to top-down
                            memcpy(&small[(size_t)y * ts], px + (size_t)(th - 1 - y) * stride, (size_t)ts);
                    }
                }
                if (t) kroHeapUnlock(0, h, 0);
            }
        }
        if (small.empty()) {
            FitSize(d.Width, d.Height, 160, 120, &tw, &th);
            ts = tw * 3;
            small.resize((size_t)ts * th);
            // nearest-area sampling is good enough for an index picture
            for (int32_t y = 0; y < th; ++y) {
                // Picks the source row under the middle of the thumbnail row. For 1200 rows down
                // to 120, y = 0 gives 5 and y = 119 gives 1195, so the result stays inside the
                // picture.
                int32_t sy = (int32_t)(((int64_t)y * 2 + 1) * d.Height / (2 * th));
                const uint8_t* srow = (const uint8_t*)d.Pixels + (size_t)sy * d.Stride;
                for (int32_t x = 0; x < tw; ++x) {
                    int32_t sx = (int32_t)(((int64_t)x * 2 + 1) * d.Width / (2 * tw));
                    for (int c = 0; c < 3; ++c)
                        small[(size_t)y * ts + 3 * x + c] = d.BitsPerPixel == 48
                            ? (uint8_t)(((const uint16_t*)srow)[3 * sx + c] >> 8) : srow[3 * sx + c];
                }
            }
        }
        // The result is not checked: on failure thumb stays empty, which BuildExif accepts, and
        // the save goes on.
        if (!small.empty()) JpegEncodeMemory(small.data(), tw, th, ts, 75, thumb);

        std::vector<uint8_t> exif;
        // A marker segment holds at most 65533 bytes after its length field, and the "Exif" prefix
        // takes 6 of them.
        if (BuildExif(props, d.Width, d.Height, thumb, 65533 - 6, exif)) {
            app1.assign((const uint8_t*)"Exif\0\0", (const uint8_t*)"Exif\0\0" + 6);
            app1.insert(app1.end(), exif.begin(), exif.end());
        }
        if (props.Get(KRO_IO_ITEM_ICC_PROFILE, raw) && raw.size() > 132) {
            // An ICC profile starts with its own size in big-endian order.
            uint32_t declared = Get32(raw.data(), false);
            size_t n = raw.size();
            // The declared size cuts off the type code behind the profile: 564 bytes declaring 560
            // give 560. If that size is not plausible, a trailing type code is removed instead.
            if (declared >= 128 && declared <= n) n = declared;
            else if (n >= 4 && Get32(raw.data() + n - 4, true) == KRO_IO_TYPE_ICC) n -= 4;
            icc.assign(raw.begin(), raw.begin() + n);
        }
    }
    std::vector<uint8_t> destMem(sizeof(Dest));
    std::vector<uint8_t> ctxMem(sizeof(EncodeCtx));
    std::vector<uint8_t> rowBuf((size_t)d.Width * 3 + 16);
    EncodeCtx* e = (EncodeCtx*)ctxMem.data();
    e->dest = (Dest*)destMem.data();
    e->d = &d;
    // The context only borrows these buffers, so the vectors must outlive the EncodeRaw call at
    // the end.
    e->exif = app1.empty() ? nullptr : app1.data();
    e->exifSize = (uint32_t)app1.size();
    e->icc = icc.empty() ? nullptr : icc.data();
    e->iccSize = (uint32_t)icc.size();
    e->rowBuf = rowBuf.data();
    e->pr = &pr;
    e->pixels = (const uint8_t*)d.Pixels;
    e->w = d.Width;
    e->h = d.Height;
    e->stride = d.Stride;
    e->quality = d.Quality;
    return EncodeRaw(e, s);
}

bool JpegEncodeMemory(const uint8_t* pixels, int32_t w, int32_t h, int32_t stride, int32_t quality,
                      std::vector<uint8_t>& out) {
    std::vector<uint8_t> ctxMem(sizeof(EncodeCtx));
    EncodeCtx* e = (EncodeCtx*)ctxMem.data();
    e->pixels = pixels;
    e->w = w;
    e->h = h;
    e->stride = stride;
    e->quality = quality;
    // A null stream selects memory output; dest, rowBuf and pr stay null and are not needed for
    // 24-bit rows.
    int32_t rc = EncodeRaw(e, nullptr);
    // libjpeg allocated memBuf with malloc, so it is copied into the vector and then released with
    // free.
    if (rc == KRO_IO_OK && e->memBuf) out.assign(e->memBuf, e->memBuf + e->memSize);
    if (e->memBuf) free(e->memBuf);
    return rc == KRO_IO_OK && !out.empty();
}

} // namespace kio
