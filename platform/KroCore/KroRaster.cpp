// The raster class KRO_CLASS_RASTER: one pixel layer with bounds and a bit
// depth, its pixels in a kroPltfm heap block (rows padded to 4 bytes).
//
// Copies share the pixel block until one of them is written (the block's
// holder counts its users atomically), so copying an image is cheap.
#include "KroCore.h"
#include "KroCoreInternal.h"

#include <math.h>
#include <string.h>
#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace kro {
namespace {

// A pixel block shared by a raster and its copies.
struct PixelStore {
    // The number of rasters that point at this store. It starts at 1 in NewStore, rises in
    // RasterCopy and falls in DropStore.
    std::atomic<int32_t> Users;
    KROHBLK Block;
    // Kept so that MakeUnique can allocate and copy a block of the same length without working it
    // out from bounds and depth.
    uint32_t Size;
};

struct RasterData {
    KroRect     Bounds;
    int32_t     Bits;     // 0 until first set: 24
    // Bytes from one row to the next, including padding; 0 when Store is null.
    int32_t     Stride;
    PixelStore* Store;    // null when there are no pixels
};

intptr_t RasterClassDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);
void RasterInit(KROOBJ obj);
void RasterDestroy(KROOBJ obj);
int RasterCopy(KROOBJ src, KROOBJ dst);

// The descriptor serves twice: registration hands it over with the hooks and the size of
// RasterData, and Data uses its address to find an object's RasterData. The hooks are declared
// above because their addresses are needed here.
KroClassDescriptor g_RasterDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_RASTER, sizeof(RasterData),
                                   &RasterInit, &RasterDestroy, &RasterCopy, &RasterClassDispatch,
                                   0, nullptr, {0, 0, 0, 0}};

// Callers in the class hooks check the result for null before using it.
inline RasterData* Data(KROOBJ obj) {
    return static_cast<RasterData*>(Kro0GetObjDataC(&g_RasterDesc, obj));
}

inline int32_t Width(const RasterData* r) { return r->Bounds.Right - r->Bounds.Left; }
inline int32_t Height(const RasterData* r) { return r->Bounds.Bottom - r->Bounds.Top; }

// fetch_sub returns the count before the subtraction, so 1 means this was the last user. Exactly
// one caller sees that value, even when several threads drop copies at once, and it alone frees
// the block and the holder.
void DropStore(PixelStore* s) {
    if (s && s->Users.fetch_sub(1) == 1) {
        kroHeapFree(0, s->Block);  // a block already gone at shut-down is refused harmlessly
        delete s;
    }
}

// The caller receives the first use and must give it back through DropStore. Failure of either
// allocation leaves nothing behind and returns null.
PixelStore* NewStore(uint32_t size) {
    PixelStore* s = new (std::nothrow) PixelStore();
    if (!s) return nullptr;
    s->Block = kroHeapAlloc(0, size, 0);
    if (!s->Block) {
        delete s;
        return nullptr;
    }
    s->Users.store(1);
    s->Size = size;
    return s;
}

// New zeroed pixels for the raster's bounds and depth; false when they cannot be had.
bool Reallocate(RasterData* r, const KroRect& bounds, int bits) {
    // The differences are taken in 64 bits because Right minus Left can exceed the int32 range
    // when the two have opposite signs.
    int64_t w = (int64_t)bounds.Right - bounds.Left, h = (int64_t)bounds.Bottom - bounds.Top;
    if (w < 0 || h < 0) return false;
    PixelStore* store = nullptr;
    // Rounds the row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 units, so 16 bytes for 15 bytes of pixels.
    int64_t stride = ((w * bits + 31) / 32) * 4;
    // An empty area is valid: bounds and depth are recorded, but there is no store and the stride
    // is 0.
    if (w > 0 && h > 0) {
        int64_t size = stride * h;
        if (size > 0x7FFFFFF0LL) return false;
        store = NewStore((uint32_t)size);
        if (!store) return false;
    }
    // The old store is dropped only once the new one exists, so a failed call leaves the raster as
    // it was. Copies that share the old store keep it; this raster's former pixels are not carried
    // over.
    DropStore(r->Store);
    r->Store = store;
    r->Bounds = bounds;
    r->Bits = bits;
    r->Stride = store ? (int32_t)stride : 0;
    return true;
}

// Pixels held by this raster alone, ready to be written; false when a private
// copy cannot be made.
bool MakeUnique(RasterData* r) {
    PixelStore* s = r->Store;
    // A raster without pixels counts as unique, so callers must still check for a null store or
    // lock.
    if (!s || s->Users.load() == 1) return true;
    PixelStore* mine = NewStore(s->Size);
    if (!mine) return false;
    void* from = kroHeapLock(0, s->Block, 0);
    void* to = kroHeapLock(0, mine->Block, 0);
    bool ok = from && to;
    if (ok) memcpy(to, from, s->Size);
    if (from) kroHeapUnlock(0, s->Block, 0);
    if (to) kroHeapUnlock(0, mine->Block, 1);
    if (!ok) {
        DropStore(mine);
        return false;
    }
    // Our use of the old store ends only after the copy, since that use keeps it alive while it is
    // read. It goes through DropStore because the other users may have left meanwhile, making this
    // the last one.
    DropStore(s);
    r->Store = mine;
    return true;
}

// The locked pixels of a raster for the length of one operation.
struct Pixels {
    KROHBLK Block = 0;
    uint8_t* P = nullptr;
    bool Wrote = false;
    // The block handle is remembered here, so anything that can replace the raster's store, such
    // as MakeUnique, must run first. P stays null when there are no pixels or the lock fails, and
    // users check it before calling Row. Copying a Pixels would unlock the block twice, so it is
    // passed by reference.
    explicit Pixels(const RasterData* r) {
        if (r && r->Store) {
            Block = r->Store->Block;
            P = static_cast<uint8_t*>(kroHeapLock(0, Block, 0));
        }
    }
    ~Pixels() {
        if (P) kroHeapUnlock(0, Block, Wrote ? 1 : 0);
    }
    // y is in raster coordinates, from Bounds.Top up to but not including Bounds.Bottom. With Top
    // = -10, row -8 starts two strides into the block.
    uint8_t* Row(const RasterData* r, int32_t y) const {
        return P + (size_t)(y - r->Bounds.Top) * (size_t)r->Stride;
    }
};

// The rest of the code reads the depth through this function, so a Bits of 0 behaves as 24.
int32_t EffectiveBits(const RasterData* r) { return r->Bits ? r->Bits : 24; }

// A new raster of the given bounds and depth, with its data; 0 on failure.
KROOBJ NewRaster(const KroRect& bounds, int bits, RasterData** out) {
    // On success the caller holds the new object and must release it or hand it on. If the pixels
    // cannot be had, the object is released here and out is left untouched.
    KROOBJ obj = Kro0CreateObj(KRO_CLASS_RASTER);
    RasterData* r = obj ? Data(obj) : nullptr;
    if (!r || !Reallocate(r, bounds, bits)) {
        Kro0Release(obj);
        return 0;
    }
    *out = r;
    return obj;
}

// ---- transfer between a pixel buffer and the raster ----

struct Transfer {
    int32_t Left, Top, Right, Bottom;  // cut to the bounds
    uint8_t* First;                    // buffer address of (Left, Top) after the cut
    int32_t Stride;
    int32_t Bits;
};

// Checks and cuts a transfer; 0 refused, 1 ok, 2 nothing to copy.
int Prepare(const RasterData* r, const PixelBufferDesc* d, Transfer* t) {
    if (!d || !d->Pixels || (d->Kind != 1 && d->Kind != 2)) return 0;
    if (!ValidBits(d->BitsPerPixel)) return 0;
    if (d->Right < d->Left || d->Bottom < d->Top) return 0;
    int64_t bpp = BytesPerPixel(d->BitsPerPixel);
    int64_t rowBytes = ((int64_t)d->Right - d->Left) * bpp;
    int64_t stride = d->Stride;
    // Kind 1 takes only rows that go forward in memory; kind 2 may also have a negative stride.
    if (d->Kind == 1 && stride < 0) return 0;
    // A stride of 0 stands for tightly packed rows: 10 pixels at 24 bits give 30 bytes.
    if (stride == 0) stride = rowBytes;
    // Rows must not overlap, whichever way they run. A single row is exempt because its stride is
    // never stepped over.
    if ((stride < 0 ? -stride : stride) < rowBytes && d->Bottom - d->Top > 1) return 0;
    t->Left = std::max(d->Left, r->Bounds.Left);
    t->Top = std::max(d->Top, r->Bounds.Top);
    t->Right = std::min(d->Right, r->Bounds.Right);
    t->Bottom = std::min(d->Bottom, r->Bounds.Bottom);
    t->Bits = d->BitsPerPixel;
    t->Stride = (int32_t)stride;
    if (t->Right <= t->Left || t->Bottom <= t->Top || !r->Store) return 2;
    // Pixels addresses (d->Left, d->Top), so the cut moves it by whole rows and pixels. With a
    // buffer starting at (0, 0), bounds starting at (2, 3), 24 bits and a stride of 32, First lies
    // 3 * 32 + 2 * 3 = 102 bytes in. A negative stride moves it backwards.
    t->First = static_cast<uint8_t*>(d->Pixels) + (int64_t)(t->Top - d->Top) * stride +
               (int64_t)(t->Left - d->Left) * bpp;
    return 1;
}

intptr_t Write(RasterData* r, const PixelBufferDesc* d) {
    Transfer t;
    int k = Prepare(r, d, &t);
    if (k != 1) return k ? 1 : 0;
    // This must come before the lock below: it may swap in a new store, and Pixels would otherwise
    // hold the shared block and change every copy of the raster.
    if (!MakeUnique(r)) return 0;
    Pixels px(r);
    if (!px.P) return 0;
    // Set before the first row, so that the destructor unlocks the block as written.
    px.Wrote = true;
    const int rb = BytesPerPixel(EffectiveBits(r));
    const int n = t.Right - t.Left;
    for (int32_t y = t.Top; y < t.Bottom; y++) {
        const uint8_t* src = t.First + (int64_t)(y - t.Top) * t.Stride;
        uint8_t* dst = px.Row(r, y) + (size_t)(t.Left - r->Bounds.Left) * rb;
        // Only the columns inside the cut are touched; the rest of the raster row and its padding
        // keep their bytes.
        ConvertRow(src, t.Bits, dst, EffectiveBits(r), n);
    }
    return 1;
}

// The mirror of Write, but without MakeUnique, since reading a shared block disturbs nobody. Parts
// of the buffer outside the raster's bounds are left as the caller had them.
intptr_t Read(const RasterData* r, const PixelBufferDesc* d) {
    Transfer t;
    int k = Prepare(r, d, &t);
    if (k != 1) return k ? 1 : 0;
    Pixels px(r);
    if (!px.P) return 0;
    const int rb = BytesPerPixel(EffectiveBits(r));
    const int n = t.Right - t.Left;
    for (int32_t y = t.Top; y < t.Bottom; y++) {
        const uint8_t* src = px.Row(r, y) + (size_t)(t.Left - r->Bounds.Left) * rb;
        uint8_t* dst = t.First + (int64_t)(y - t.Top) * t.Stride;
        ConvertRow(src, EffectiveBits(r), dst, t.Bits, n);
    }
    return 1;
}

// Visits pixels row by row, left to right, passing raster coordinates and a pointer to the samples
// at the raster's own depth. The block stays locked throughout, and the pointer is meant only for
// the length of the callback.
intptr_t ForEachPixel(const RasterData* r, KroPixelFn fn, void* user) {
    if (!fn || !r->Store) return 0;
    Pixels px(r);
    if (!px.P) return 0;
    const int bpp = BytesPerPixel(EffectiveBits(r));
    intptr_t visited = 0;
    for (int32_t y = r->Bounds.Top; y < r->Bounds.Bottom; y++) {
        const uint8_t* p = px.Row(r, y);
        for (int32_t x = r->Bounds.Left; x < r->Bounds.Right; x++, p += bpp) {
            visited++;
            // The count already includes the pixel that stopped the walk: a callback refusing the
            // first pixel gives 1, not 0.
            if (!fn(user, p, x, y)) return visited;
        }
    }
    return visited;
}

// ---- resampling ----

struct Taps {
    // Output i reads the Count[i] neighbouring inputs from Start[i] on.
    std::vector<int32_t> Start, Count;
    std::vector<float> Weights;  // Count[i] weights for output i, in order
    // Position in Weights of output i's first weight. It is needed because the number of weights
    // can differ from one output to the next.
    std::vector<int32_t> Offset;
};

// Contributions of input samples to each output sample along one axis.
bool MakeTaps(int32_t in, int32_t out, int method, Taps* t) {
    // Growing the vectors can throw; the catch below turns that into a plain false, so no
    // exception leaves the class.
    try {
        t->Start.resize(out);
        t->Count.resize(out);
        t->Offset.resize(out);
        t->Weights.clear();
        // Both in and out must be at least 1. Resample ensures this by refusing rasters without a
        // store and raising small results to 1.
        const double scale = (double)out / in;
        for (int32_t i = 0; i < out; i++) {
            t->Offset[i] = (int32_t)t->Weights.size();
            if (method == 0) {
                // Method 0 takes the input pixel under the output pixel's centre. From 4 pixels to
                // 2, the centres fall at 1.0 and 3.0, so inputs 1 and 3 are picked.
                int32_t j = (int32_t)floor((i + 0.5) / scale);
                j = std::min(std::max(j, 0), in - 1);
                t->Start[i] = j;
                t->Count[i] = 1;
                t->Weights.push_back(1.0f);
            } else if (scale < 1.0) {
                // the area of input pixels the output pixel covers
                double lo = i / scale, hi = (i + 1) / scale;
                int32_t j0 = (int32_t)floor(lo), j1 = (int32_t)ceil(hi);
                j0 = std::max(j0, 0);
                j1 = std::min(j1, in);
                double total = 0;
                int32_t first = -1, n = 0;
                for (int32_t j = j0; j < j1; j++) {
                    // The overlap of input pixel j with the span lo to hi. From 3 pixels to 2,
                    // output 0 covers 0 to 1.5, so inputs 0 and 1 weigh 1 and 0.5, or about 0.667
                    // and 0.333 after division by the total.
                    double w = std::min(hi, (double)j + 1) - std::max(lo, (double)j);
                    // Slivers left by rounding at the edges of the span are skipped, so they add
                    // no tap.
                    if (w <= 1e-9) continue;
                    if (first < 0) first = j;
                    // keep the list contiguous: zero weights inside are impossible here
                    t->Weights.push_back((float)w);
                    total += w;
                    n++;
                }
                // Guarantees at least one tap, which ResampleRows counts on when it takes the
                // address of the first weight.
                if (n == 0) {
                    first = std::min(std::max(j0, 0), in - 1);
                    t->Weights.push_back(1.0f);
                    n = 1;
                    total = 1;
                }
                // Dividing by the total makes the weights add up to about 1, so a flat area keeps
                // its brightness.
                for (int32_t k = 0; k < n; k++) t->Weights[t->Offset[i] + k] /= (float)total;
                t->Start[i] = first;
                t->Count[i] = n;
            } else {
                // bilinear between the two nearest input pixel centres
                double x = (i + 0.5) / scale - 0.5;
                int32_t j0 = (int32_t)floor(x);
                double f = x - j0;
                // Outputs beyond the first or last input centre repeat the edge pixel. The second
                // test also ensures that a two-tap output never reads input j0 + 1 past the end.
                if (j0 < 0) { j0 = 0; f = 0; }
                if (j0 >= in - 1) { j0 = in - 1; f = 0; }
                t->Start[i] = j0;
                if (f > 0) {
                    t->Count[i] = 2;
                    t->Weights.push_back((float)(1 - f));
                    t->Weights.push_back((float)f);
                } else {
                    t->Count[i] = 1;
                    t->Weights.push_back(1.0f);
                }
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}

// A missing progress record or callback means the work is never cancelled. Only the low byte of
// the callback's answer counts.
bool Cancelled(const KroProgress* p) {
    return p && p->Cancel && (uint8_t)p->Cancel(p->User) != 0;
}

// Works in two passes per output row: the input rows named by ty are blended into one float row of
// input width, then tx blends across that row. T must match the sample size and ch the samples per
// pixel. Every channel, alpha included, is filtered alone. False means cancelled or out of memory,
// with the output only partly filled.
template <typename T>
bool ResampleRows(const RasterData* src, const Pixels& sp, RasterData* dst, Pixels& dp, int ch,
                  const Taps& tx, const Taps& ty, const KroProgress* progress) {
    const int32_t inW = Width(src), outW = Width(dst), outH = Height(dst);
    // The complement of zero is cast back to T to undo the promotion to int, giving 255 or 65535.
    const float maxV = (float)(T)~T(0);
    std::vector<float> acc;
    try {
        acc.resize((size_t)inW * ch);
    } catch (...) {
        return false;
    }
    for (int32_t oy = 0; oy < outH; oy++) {
        // Polled every 16 output rows, starting with row 0, so a request already cancelled stops
        // before any row is made.
        if ((oy & 15) == 0) {
            if (Cancelled(progress)) return false;
            if (progress && progress->Progress)
                progress->Progress(progress->From + (int32_t)((int64_t)(progress->To - progress->From) * oy / outH),
                                   progress->User);
        }
        // The sums start afresh for each output row; leftovers from the previous one would add up.
        std::fill(acc.begin(), acc.end(), 0.0f);
        const int32_t n = ty.Count[oy];
        for (int32_t k = 0; k < n; k++) {
            const float w = ty.Weights[ty.Offset[oy] + k];
            const T* row = reinterpret_cast<const T*>(sp.Row(src, src->Bounds.Top + ty.Start[oy] + k));
            float* a = acc.data();
            const size_t m = (size_t)inW * ch;
            for (size_t i = 0; i < m; i++) a[i] += w * (float)row[i];
        }
        T* out = reinterpret_cast<T*>(dp.Row(dst, dst->Bounds.Top + oy));
        for (int32_t ox = 0; ox < outW; ox++) {
            const int32_t cnt = tx.Count[ox];
            const float* ws = &tx.Weights[tx.Offset[ox]];
            const float* a = acc.data() + (size_t)tx.Start[ox] * ch;
            for (int c = 0; c < ch; c++) {
                float v = 0;
                // Samples of one channel lie ch floats apart, so k steps by whole pixels and c
                // picks the channel.
                for (int32_t k = 0; k < cnt; k++) v += ws[k] * a[(size_t)k * ch + c];
                // The cast to T cuts off the fraction, so adding one half rounds to nearest. The
                // limits must come before the cast: a full 255 has become 255.5 here and is
                // brought back to 255.
                v += 0.5f;
                if (v < 0) v = 0;
                if (v > maxV) v = maxV;
                out[(size_t)ox * ch + c] = (T)v;
            }
        }
    }
    if (progress && progress->Progress) progress->Progress(progress->To, progress->User);
    return true;
}

intptr_t Resample(const RasterData* r, const KroResampleRequest* req, const KroProgress* progress) {
    if (!req || !r->Store) return 0;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (!(req->ScaleX > 0) || !(req->ScaleY > 0) || req->ScaleX > 64 || req->ScaleY > 64) return 0;
    const int32_t w = Width(r), h = Height(r);
    int64_t nw = (int64_t)floor(w * req->ScaleX + 0.5), nh = (int64_t)floor(h * req->ScaleY + 0.5);
    // A strong reduction still leaves one pixel each way: 3 pixels at 0.1 round to 0 and become 1.
    if (nw < 1) nw = 1;
    if (nh < 1) nh = 1;
    if (nw > 0x100000 || nh > 0x100000) return 0;
    KroRect nb;
    nb.Left = (int32_t)floor(r->Bounds.Left * req->ScaleX + 0.5);
    nb.Top = (int32_t)floor(r->Bounds.Top * req->ScaleY + 0.5);
    // The right edge follows from the left edge and the size rather than being rounded itself, so
    // the raster is exactly as wide as the taps made for it.
    nb.Right = nb.Left + (int32_t)nw;
    nb.Bottom = nb.Top + (int32_t)nh;
    Taps tx, ty;
    if (!MakeTaps(w, (int32_t)nw, req->Method, &tx) || !MakeTaps(h, (int32_t)nh, req->Method, &ty)) return 0;
    RasterData* d = nullptr;
    const int bits = EffectiveBits(r);
    KROOBJ out = NewRaster(nb, bits, &d);
    if (!out) return 0;
    bool ok;
    {
        // The locks live in their own block, so both are given up before the result is released or
        // returned.
        Pixels sp(r), dp(d);
        ok = sp.P && dp.P;
        if (ok) {
            dp.Wrote = true;
            // 16 and 48 bits hold one or three 16-bit samples; 8, 24 and 32 bits hold one, three
            // or four bytes.
            if (bits == 16 || bits == 48)
                ok = ResampleRows<uint16_t>(r, sp, d, dp, bits / 16, tx, ty, progress);
            else
                ok = ResampleRows<uint8_t>(r, sp, d, dp, bits / 8, tx, ty, progress);
        }
    }
    if (!ok) {
        Kro0Release(out);
        return 0;
    }
    return (intptr_t)out;
}

// ---- turning and conversion ----

intptr_t Rotate(const RasterData* r, const KroRotateRequest* req) {
    if (!req) return 0;
    // The remainder keeps the sign of the angle, so -450 gives -90 and then 270. Anything that is
    // not a quarter turn is refused.
    int angle = req->Angle % 360;
    if (angle < 0) angle += 360;
    if (angle % 90) return 0;
    // Width and Height describe the area within which the bounds turn; 0 falls back to the
    // raster's right or bottom edge.
    const int32_t W = req->Width ? req->Width : r->Bounds.Right;
    const int32_t H = req->Height ? req->Height : r->Bounds.Bottom;
    const KroRect& b = r->Bounds;
    KroRect nb;
    switch (angle) {
    case 0: nb = b; break;
    // With H = 200, bounds of left 10, top 20, right 30, bottom 60 become left 140, top 10, right
    // 180, bottom 30: 20 by 40 turns into 40 by 20.
    case 90: nb = {H - b.Bottom, b.Left, H - b.Top, b.Right}; break;
    case 180: nb = {W - b.Right, H - b.Bottom, W - b.Left, H - b.Top}; break;
    default: nb = {b.Top, W - b.Right, b.Bottom, W - b.Left}; break;
    }
    RasterData* d = nullptr;
    const int bits = EffectiveBits(r);
    KROOBJ out = NewRaster(nb, bits, &d);
    if (!out) return 0;
    // A raster without pixels still gives a result: an empty one with the turned bounds.
    if (!r->Store) return (intptr_t)out;
    Pixels sp(r), dp(d);
    if (!sp.P || !dp.P) {
        Kro0Release(out);
        return 0;
    }
    dp.Wrote = true;
    const int bpp = BytesPerPixel(bits);
    const int32_t w = Width(r), h = Height(r);
    const int32_t T = 64;  // blocks keep both sides in the cache
    for (int32_t by = 0; by < h; by += T) {
        for (int32_t bx = 0; bx < w; bx += T) {
            const int32_t ey = std::min(by + T, h), ex = std::min(bx + T, w);
            for (int32_t y = by; y < ey; y++) {
                const uint8_t* s = sp.P + (size_t)y * r->Stride + (size_t)bx * bpp;
                for (int32_t x = bx; x < ex; x++, s += bpp) {
                    int32_t dx, dy;  // destination pixel, relative to the new bounds
                    // Quarter turns go clockwise. In a raster 3 wide and 2 high, the top right
                    // pixel (2, 0) lands at (1, 2), the bottom right of the 2 by 3 result.
                    switch (angle) {
                    case 0: dx = x; dy = y; break;
                    case 90: dx = h - 1 - y; dy = x; break;
                    case 180: dx = w - 1 - x; dy = h - 1 - y; break;
                    default: dx = y; dy = w - 1 - x; break;
                    }
                    uint8_t* t = dp.P + (size_t)dy * d->Stride + (size_t)dx * bpp;
                    // Constant sizes allow each copy to be a short inline move; the default is the
                    // 6 bytes of 48-bit pixels.
                    switch (bpp) {
                    case 1: t[0] = s[0]; break;
                    case 2: memcpy(t, s, 2); break;
                    case 3: memcpy(t, s, 3); break;
                    case 4: memcpy(t, s, 4); break;
                    default: memcpy(t, s, 6); break;
                    }
                }
            }
        }
    }
    return (intptr_t)out;
}

// Accepts either a format code or a bare depth; 0 means neither matched.
int TargetBits(intptr_t code) {
    switch (code) {
    case KRO_FORMAT_GREY8: return 8;
    case KRO_FORMAT_GREY16: return 16;
    case KRO_FORMAT_BGR24: return 24;
    case KRO_FORMAT_BGRA32: return 32;
    case KRO_FORMAT_BGR48: return 48;
    default: return ValidBits((int)code) ? (int)code : 0;
    }
}

// Keeps the bounds and leaves the source untouched. A target equal to the present depth still
// gives a raster with pixels of its own, not a shared store.
intptr_t Convert(const RasterData* r, intptr_t target) {
    const int bits = TargetBits(target);
    if (!bits) return 0;
    RasterData* d = nullptr;
    KROOBJ out = NewRaster(r->Bounds, bits, &d);
    if (!out) return 0;
    if (!r->Store) return (intptr_t)out;
    Pixels sp(r), dp(d);
    if (!sp.P || !dp.P) {
        Kro0Release(out);
        return 0;
    }
    dp.Wrote = true;
    for (int32_t y = r->Bounds.Top; y < r->Bounds.Bottom; y++)
        ConvertRow(sp.Row(r, y), EffectiveBits(r), dp.Row(d, y), bits, Width(r));
    return (intptr_t)out;
}

// ---- class hooks ----

void RasterInit(KROOBJ obj) {
    RasterData* r = Data(obj);
    if (r) r->Bits = 24;
}

void RasterDestroy(KROOBJ obj) {
    RasterData* r = Data(obj);
    if (!r) return;
    DropStore(r->Store);
    // Cleared so that a second call finds nothing to drop.
    r->Store = nullptr;
}

int RasterCopy(KROOBJ src, KROOBJ dst) {
    RasterData* s = Data(src);
    RasterData* d = Data(dst);
    if (!s || !d) return 0;
    *d = *s;
    // The assignment above copied the store pointer, so the count must rise to match it. dst must
    // not own a store beforehand, because its old pointer is overwritten without being dropped.
    if (d->Store) d->Store->Users.fetch_add(1);
    return 1;
}

// Group 105 holds the raster operations; other groups go to the base class if it has a dispatcher.
// The meaning of a and b depends on the operation: rotate and convert take their argument from b
// and ignore a. Resample, rotate and convert return a new raster that the caller must release, or
// 0.
intptr_t RasterClassDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    if (group != 105) return g_RasterDesc.BaseDispatch ? g_RasterDesc.BaseDispatch(obj, group, op, a, b) : 0;
    RasterData* r = Data(obj);
    if (!r) return 0;
    switch (op) {
    case KRO_OP_INDEX(KRO_RASTER_SET_BOUNDS): {
        const KroRect* rc = reinterpret_cast<const KroRect*>(a);
        if (!rc) return 0;
        // Setting bounds replaces the pixels even when the new bounds equal the old ones. The
        // depth is kept.
        return Reallocate(r, *rc, EffectiveBits(r)) ? 1 : 0;
    }
    case KRO_OP_INDEX(KRO_RASTER_GET_BOUNDS): {
        KroRect* rc = reinterpret_cast<KroRect*>(a);
        if (!rc) return 0;
        *rc = r->Bounds;
        return 1;
    }
    case KRO_OP_INDEX(KRO_RASTER_SET_BIT_DEPTH):
        if (!ValidBits((int)a)) return 0;
        // The raster's own bounds are passed by reference, which works because Reallocate reads
        // them before storing them back. Existing pixels are not converted; KRO_RASTER_CONVERT
        // does that into a new raster.
        return Reallocate(r, r->Bounds, (int)a) ? 1 : 0;
    case KRO_OP_INDEX(KRO_RASTER_GET_BIT_DEPTH):
        return EffectiveBits(r);
    case KRO_OP_INDEX(KRO_RASTER_WRITE):
        return Write(r, reinterpret_cast<const PixelBufferDesc*>(a));
    case KRO_OP_INDEX(KRO_RASTER_READ):
        return Read(r, reinterpret_cast<const PixelBufferDesc*>(a));
    case KRO_OP_INDEX(KRO_RASTER_FOR_EACH_PIXEL):
        return ForEachPixel(r, reinterpret_cast<KroPixelFn>(a), reinterpret_cast<void*>(b));
    case KRO_OP_INDEX(KRO_RASTER_RESAMPLE):
        return Resample(r, reinterpret_cast<const KroResampleRequest*>(a),
                        reinterpret_cast<const KroProgress*>(b));
    case KRO_OP_INDEX(KRO_RASTER_ROTATE):
        return Rotate(r, reinterpret_cast<const KroRotateRequest*>(b));
    case KRO_OP_INDEX(KRO_RASTER_CONVERT):
        return Convert(r, b);
    default:
        return 0;
    }
}

}  // namespace

// Has to succeed before NewRaster can work, since that creates its objects by class id.
int RegisterRasterClass() { return Kro0RegisterClass(&g_RasterDesc, 0); }
void UnregisterRasterClass() { Kro0UnregisterClass(KRO_CLASS_RASTER); }

}  // namespace kro
