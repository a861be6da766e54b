// Items, property values, byte sources, pixel buffers, progress and the
// row shrinker of kroFileIO.
#include "kio_internal.h"
#include <windows.h>
#include <algorithm>
#include <limits.h>

namespace kio {

// ---------------------------------------------------------------- items

void AddTyped(ItemList& items, int32_t id, const void* payload, size_t size, int32_t type) {
    Item it;
    it.id = id;
    it.data.resize(size + 6);
    // The size test allows a null payload for an empty item, which then holds just the two zero
    // bytes and the type code.
    if (size) memcpy(it.data.data(), payload, size);
    it.data[size] = 0;
    it.data[size + 1] = 0;
    // Copied bytewise because the code lands on any offset: a 3-byte payload puts it at offset 5
    // of 9 bytes.
    memcpy(it.data.data() + size + 2, &type, 4);
    items.push_back(std::move(it));
}

void AddBare(ItemList& items, int32_t id, uint32_t value) {
    Item it;
    it.id = id;
    it.data.resize(4);
    memcpy(it.data.data(), &value, 4);
    items.push_back(std::move(it));
}

void AddIcc(ItemList& items, const void* profile, size_t size) {
    Item it;
    it.id = KRO_IO_ITEM_ICC_PROFILE;
    it.data.resize(size + 4);
    memcpy(it.data.data(), profile, size);
    int32_t t = KRO_IO_TYPE_ICC;
    memcpy(it.data.data() + size, &t, 4);
    items.push_back(std::move(it));
}

int32_t EmitItems(const ItemList& items, InfoCallback cb, void* user) {
    int32_t n = 0;
    if (!cb) return 0;
    for (const Item& it : items) {
        // Counted before the call, so the item at which the callback stops is included in the
        // result.
        ++n;
        if (!cb(it.id, (int32_t)it.data.size(), it.data.data(), user)) break;
    }
    return n;
}

bool SplitProperty(const uint8_t* data, size_t size, PropValue& out) {
    // Reset first, so a failed split leaves type -1 and an empty payload, not values of an earlier
    // call.
    out.type = -1;
    out.payload.clear();
    if (!data || size < 4) return false;
    int32_t type;
    memcpy(&type, data + size - 4, 4);
    size_t n = size - 4;
    // The two pad bytes of the usual form (also tolerated when absent).
    if (type != KRO_IO_TYPE_ICC && n >= 2 && data[n - 1] == 0 && data[n - 2] == 0) {
        // For LONG and the rationals the length tells padding from data. One padded LONG leaves n
        // = 6, and 6 % 4 = 2 drops two bytes; an unpadded zero LONG leaves n = 4 and stays whole.
        switch (type) {
        case KRO_IO_TYPE_SHORT: if (n % 2 == 0) n -= 2; break;
        case KRO_IO_TYPE_LONG: if (n % 4 == 2) n -= 2; break;
        case KRO_IO_TYPE_RATIONAL:
        case KRO_IO_TYPE_SRATIONAL: if (n % 8 == 2) n -= 2; break;
        default: n -= 2; break;
        }
    }
    out.type = type;
    out.payload.assign(data, data + n);
    return true;
}

bool PropertySource::Get(int32_t id, std::vector<uint8_t>& out) const {
    out.clear();
    if (!fn_) return false;
    int32_t cap = 4096;
    for (;;) {
        out.resize(cap);
        int32_t n = fn_(user_, id, out.data(), cap);
        if (n <= 0) { out.clear(); return false; }
        // A completely filled buffer may hold a cut value, so the query is repeated with four
        // times the room. From 4096 this reaches exactly 64 MiB after seven steps, where a full
        // buffer is accepted. The min keeps a callback that reports more than cap from enlarging
        // the result.
        if (n < cap || cap >= (64 << 20)) {
            out.resize(std::min(n, cap));
            return true;
        }
        cap *= 4;
    }
}

// ---------------------------------------------------------------- sources

bool MemSource::Read(uint64_t off, void* dst, uint32_t n) {
    // Compares with the bytes left instead of forming off + n, which could wrap; testing off first
    // keeps the subtraction from going below zero. With 100 bytes, off 96 and n 8 fail because
    // only 4 remain.
    if (off > n_ || n > n_ - off) return false;
    memcpy(dst, p_ + off, n);
    return true;
}

StreamSource::StreamSource(IoStream* s) : s_(s) {
    int64_t n = StreamSize(s);
    // An unknown size (-1) becomes 0, so Read then refuses every request for one byte or more.
    size_ = n > 0 ? (uint64_t)n : 0;
}

bool StreamSource::Read(uint64_t off, void* dst, uint32_t n) {
    if (off > size_ || n > size_ - off) return false;
    if (!StreamSeek(s_, (int64_t)off)) return false;
    // A short read is a failure, although dst may already be partly filled and the stream has
    // moved.
    return StreamReadAll(s_, dst, n) == (int64_t)n;
}

bool StreamSeek(IoStream* s, int64_t pos) {
    if (!s || pos < 0) return false;
    if (s->Seek64) {
        // Starts at -1, which no valid pos equals, so a seek that claims success without reporting
        // a position is rejected.
        int64_t np = -1;
        return s->Seek64(s, pos, 0, &np) && np == pos;
    }
    // The 32-bit slot cannot express larger positions; they are refused, not truncated.
    if (pos > INT32_MAX || !s->Seek) return false;
    return s->Seek(s, (int32_t)pos, 0) == (int32_t)pos;
}

int64_t StreamSize(IoStream* s) {
    if (!s) return -1;
    if (s->GetSize) return s->GetSize(s);
    if (!s->Seek) return -1;
    // The size is found by seeking to the end, so the current position is saved and then restored.
    // A failed end seek passes its -1 on as the result.
    int32_t cur = s->Seek(s, 0, 1);
    int32_t end = s->Seek(s, 0, 2);
    if (cur >= 0) s->Seek(s, cur, 0);
    return end;
}

int64_t StreamReadAll(IoStream* s, void* dst, int64_t n) {
    int64_t got = 0;
    uint8_t* p = (uint8_t*)dst;
    while (got < n) {
        // Requests are capped at 1 GiB to fit the 32-bit count. The loop goes on after partial
        // reads; end of data and errors both stop it, so callers must compare the returned count
        // with n.
        int32_t want = (int32_t)std::min<int64_t>(n - got, 1 << 30);
        int32_t r = s->Read(s, p + got, want);
        if (r <= 0) break;
        got += r;
    }
    return got;
}

bool StreamWriteAll(IoStream* s, const void* src, int64_t n) {
    if (!s || !s->Write) return false;
    const uint8_t* p = (const uint8_t*)src;
    while (n > 0) {
        int32_t want = (int32_t)std::min<int64_t>(n, 1 << 30);
        int32_t w = s->Write(s, p, want);
        // Zero bytes written must count as failure too, or the loop would never end.
        if (w <= 0) return false;
        p += w;
        n -= w;
    }
    return true;
}

// ---------------------------------------------------------------- text

std::wstring AsciiToWide(const uint8_t* p, size_t n) {
    // The text ends at the first zero byte or at n, then loses trailing spaces: "AB  " followed by
    // a zero gives length 2.
    size_t len = 0;
    while (len < n && p[len]) ++len;
    while (len > 0 && p[len - 1] == ' ') --len;
    std::wstring w;
    if (!len) return w;
    // MB_ERR_INVALID_CHARS makes this measuring call return 0 for malformed UTF-8, which selects
    // the bytewise fallback below. Without it bad bytes would be silently replaced.
    int m = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, (const char*)p, (int)len, nullptr, 0);
    if (m > 0) {
        w.resize(m);
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, (const char*)p, (int)len, &w[0], m);
        return w;
    }
    w.resize(len);                       // not UTF-8: Latin-1
    for (size_t i = 0; i < len; ++i) w[i] = (wchar_t)p[i];
    return w;
}

std::string WideToUtf8(const wchar_t* p, size_t n) {
    std::string s;
    size_t len = 0;
    while (len < n && p[len]) ++len;
    if (!len) return s;
    // The explicit length keeps a terminator out of the measured size and of the result; a failed
    // conversion gives an empty string.
    int m = WideCharToMultiByte(CP_UTF8, 0, p, (int)len, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return s;
    s.resize(m);
    WideCharToMultiByte(CP_UTF8, 0, p, (int)len, &s[0], m, nullptr, nullptr);
    return s;
}

// ---------------------------------------------------------------- pixels

PixelBuf::~PixelBuf() {
    if (blk_) kroHeapFree(0, blk_);
}

bool PixelBuf::Alloc(int32_t width, int32_t height, int32_t bits) {
    // The old block goes first, so after a failure the buffer holds no pixels. The dimensions are
    // updated only on success.
    if (blk_) { kroHeapFree(0, blk_); blk_ = 0; p_ = nullptr; }
    if (width <= 0 || height <= 0 || (bits != 24 && bits != 48)) return false;
    // Rows are rounded up to 4 bytes: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes instead of 15. The 64-bit arithmetic lets the limits be checked before
    // narrowing.
    uint64_t stride = (((uint64_t)width * bits + 31) / 32) * 4;
    uint64_t total = stride * (uint64_t)height;
    if (stride > 0x7FFFFFFF || total > 0x7FFF0000ull) return false;
    blk_ = kroHeapAlloc(0, (uint32_t)total, 0);
    if (!blk_) return false;
    p_ = (uint8_t*)kroHeapLock(0, blk_, 0);
    if (!p_) { kroHeapFree(0, blk_); blk_ = 0; return false; }
    w = width; h = height; bpp = bits; stride_ = (int32_t)stride;
    return true;
}

KROHBLK PixelBuf::Release() {
    KROHBLK b = blk_;
    // Ownership passes to the caller, unlocked. Clearing blk_ keeps the destructor from freeing
    // it, and row pointers taken earlier must no longer be used.
    if (b) kroHeapUnlock(0, b, 1);
    blk_ = 0;
    p_ = nullptr;
    return b;
}

bool ProgressTracker::Cancelled() {
    return p_ && p_->Cancel && p_->Cancel(p_->User);
}

bool ProgressTracker::Step(int64_t done, int64_t total) {
    if (!p_) return false;
    if (p_->Progress && total > 0) {
        // Maps done/total onto From..To: with 0..50, step 1 of 4 reports 12. Repeated values are
        // not sent again, but cancellation is still polled on every call.
        int32_t v = (int32_t)(p_->From + (int64_t)(p_->To - p_->From) * done / total);
        if (v != last_) { last_ = v; p_->Progress(v, p_->User); }
    }
    return Cancelled();
}

void FitSize(int32_t w, int32_t h, int32_t bw, int32_t bh, int32_t* ow, int32_t* oh) {
    int32_t rw = w, rh = h;
    if (w > 0 && h > 0 && bw > 0 && bh > 0 && (w > bw || h > bh)) {
        // Compares the proportions by cross-multiplying in 64 bits, without fractions. 1000 x 667
        // in a 100 x 100 box is bound by width, and the height is (133400 + 1000) / 2000 = 67,
        // rounded to nearest.
        if ((int64_t)w * bh >= (int64_t)h * bw) {      // the width binds
            rw = bw;
            rh = (int32_t)(((int64_t)h * bw * 2 + w) / (2 * (int64_t)w));
        } else {
            rh = bh;
            rw = (int32_t)(((int64_t)w * bh * 2 + h) / (2 * (int64_t)h));
        }
        // Extreme proportions can round to 0: 10000 x 1 in 100 x 100 would get height 0.
        if (rw < 1) rw = 1;
        if (rh < 1) rh = 1;
    }
    if (ow) *ow = rw;
    if (oh) *oh = rh;
}

// ---------------------------------------------------------------- shrinker

int32_t RowSink::Begin(int32_t sw, int32_t sh, int32_t bpp, int32_t dw, int32_t dh, PixelBuf* out) {
    out_ = out;
    sw_ = sw; sh_ = sh; dw_ = dw; dh_ = dh; bpp_ = bpp; ch_ = 3;
    y_ = 0;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || dw > sw || dh > sh) return KRO_IO_ERR_PARAM;
    if (!out->Alloc(dw, dh, bpp)) return KRO_IO_ERR_MEMORY;
    // At equal size Row hands out the output rows themselves, and Commit merely advances y_.
    direct_ = (dw == sw && dh == sh);
    if (!direct_) {
        try {
            row_.assign((size_t)sw * (bpp / 8), 0);
            acc_.assign((size_t)dw * ch_, 0);
            xStart_.resize(dw + 1);
        } catch (...) {
            return KRO_IO_ERR_MEMORY;
        }
        // Box x covers source columns xStart_[x] up to xStart_[x + 1]. For 10 columns to 4 the
        // bounds are 0, 2, 5, 7, 10. Since dw <= sw no box is empty, so Commit can divide by its
        // width.
        for (int32_t x = 0; x <= dw; ++x) xStart_[x] = (int32_t)((int64_t)x * sw / dw);
        dy_ = 0;
        dyEnd_ = (int32_t)((int64_t)1 * sh / dh);
        rowsIn_ = 0;
    }
    return KRO_IO_OK;
}

uint8_t* RowSink::Row() {
    // Row does not advance; the caller fills the row, then calls Commit. When shrinking, the same
    // scratch row is returned each time.
    if (direct_) return y_ < sh_ ? out_->Row(y_) : nullptr;
    return row_.data();
}

void RowSink::Commit() {
    if (y_ >= sh_) return;
    if (!direct_) {
        // Horizontal box means of this row (24 bits: 8 fraction bits),
        // added into the accumulator; the vertical mean follows in FlushDest.
        if (bpp_ == 24) {
            const uint8_t* r = row_.data();
            // A box is then at most 65536 columns wide, and 65536 * 255 * 256 plus the rounding
            // term still fits in 32 bits.
            if (sw_ / dw_ < 65536) {     // 32-bit sums cannot overflow
                for (int32_t x = 0; x < dw_; ++x) {
                    uint32_t s0 = 0, s1 = 0, s2 = 0;
                    uint32_t bw = (uint32_t)(xStart_[x + 1] - xStart_[x]);
                    for (int32_t i = xStart_[x]; i < xStart_[x + 1]; ++i) {
                        s0 += r[3 * i]; s1 += r[3 * i + 1]; s2 += r[3 * i + 2];
                    }
                    // Scaling by 256 keeps fractions of the mean: samples 10 and 11 give (21 * 256
                    // + 1) / 2 = 2688, which is 10.5 * 256.
                    acc_[3 * x] += (s0 * 256 + bw / 2) / bw;
                    acc_[3 * x + 1] += (s1 * 256 + bw / 2) / bw;
                    acc_[3 * x + 2] += (s2 * 256 + bw / 2) / bw;
                }
            } else for (int32_t x = 0; x < dw_; ++x) {
                uint64_t s0 = 0, s1 = 0, s2 = 0;
                int32_t bw = xStart_[x + 1] - xStart_[x];
                for (int32_t i = xStart_[x]; i < xStart_[x + 1]; ++i) {
                    s0 += r[3 * i]; s1 += r[3 * i + 1]; s2 += r[3 * i + 2];
                }
                acc_[3 * x] += (s0 * 256 + bw / 2) / bw;
                acc_[3 * x + 1] += (s1 * 256 + bw / 2) / bw;
                acc_[3 * x + 2] += (s2 * 256 + bw / 2) / bw;
            }
        } else {
            const uint16_t* r = (const uint16_t*)row_.data();
            for (int32_t x = 0; x < dw_; ++x) {
                uint64_t s0 = 0, s1 = 0, s2 = 0;
                int32_t bw = xStart_[x + 1] - xStart_[x];
                for (int32_t i = xStart_[x]; i < xStart_[x + 1]; ++i) {
                    s0 += r[3 * i]; s1 += r[3 * i + 1]; s2 += r[3 * i + 2];
                }
                // 16-bit means are rounded to whole values with no fraction bits, so FlushDest
                // divides by the row count alone.
                acc_[3 * x] += (s0 + bw / 2) / bw;
                acc_[3 * x + 1] += (s1 + bw / 2) / bw;
                acc_[3 * x + 2] += (s2 + bw / 2) / bw;
            }
        }
        ++rowsIn_;
        // The band's last source row completes an output row. For 10 rows to 4 that happens after
        // rows 1, 4, 6 and 9, counted from 0.
        if (y_ + 1 == dyEnd_) FlushDest();
    }
    ++y_;
}

void RowSink::FlushDest() {
    if (dy_ >= dh_) return;
    uint8_t* d = out_->Row(dy_);
    uint64_t rows = rowsIn_ > 0 ? (uint64_t)rowsIn_ : 1;
    if (bpp_ == 24) {
        // One rounded division removes both the row count and the fraction bits: 2688 + 2816 over
        // two rows gives (5504 + 256) / 512 = 11.
        uint64_t n = rows * 256;
        for (int32_t x = 0; x < 3 * dw_; ++x) d[x] = (uint8_t)((acc_[x] + n / 2) / n);
    } else {
        uint16_t* d16 = (uint16_t*)d;
        for (int32_t x = 0; x < 3 * dw_; ++x) d16[x] = (uint16_t)((acc_[x] + rows / 2) / rows);
    }
    std::fill(acc_.begin(), acc_.end(), 0);
    rowsIn_ = 0;
    ++dy_;
    // Computed from the full ratio, not by adding a step, so no error builds up and the last band
    // ends exactly at sh_.
    dyEnd_ = (int32_t)((int64_t)(dy_ + 1) * sh_ / dh_);
}

} // namespace kio
