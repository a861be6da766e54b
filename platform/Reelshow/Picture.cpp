/*
 * Turns a device-independent bitmap in a global memory block into a picture of a fixed frame size,
 * scaled and placed over a background colour. PictureFromDib locks the block, has DibSource check
 * the header and sizes, and gets the target rectangle from PlaceIn. One of two scalers then fills
 * that rectangle: ScaleBox when either side shrinks, ScaleSample otherwise. Both read the source
 * through ReadRow, which hides bit depth and row order from them. An unusable bitmap or frame size
 * gives a null picture.
 */
#include "Picture.h"

#include <string.h>

#include <algorithm>

namespace REELSHOW {

namespace {

// Larger sides than this are refused: no screen shows them and their rows
// would overflow the size arithmetic.
const int kMaxSide = 65535;

// Holds a global memory block locked for the guard's lifetime. A null block or a failed lock gives
// null Data(), which DibSource::Open refuses, and the destructor unlocks only what was locked.
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    ~GlobalLockGuard() {
        if (data_) GlobalUnlock(block_);
    }
    const uint8_t* Data() const { return (const uint8_t*)data_; }

private:
    HGLOBAL block_;
    void* data_;
};

// Rows of a validated DIB as 0x00RRGGBB.
class DibSource {
public:
    // Checks everything ReadRow relies on before keeping a pointer to the pixels. The pixels are
    // not copied, so the data must stay locked and in place while this object is in use.
    bool Open(const uint8_t* data, size_t size) {
        if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
        BITMAPINFOHEADER h;
        // Copied out so that the header can be read whatever the alignment of the data.
        memcpy(&h, data, sizeof h);
        // Longer header variants are accepted as well; biSize then tells where the data after the
        // header begins.
        if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return false;
        if (h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
        if (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32) return false;
        if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide ||
            h.biHeight > kMaxSide)
            return false;
        width_ = h.biWidth;
        // A negative height marks rows stored from the top down. The range check above also makes
        // this negation free of overflow.
        height_ = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        bottomUp_ = h.biHeight > 0;
        bits_ = h.biBitCount;
        size_t offset = h.biSize;
        if (bits_ == 8) {
            // Zero colours used stands for the full 256-entry table in an 8-bit bitmap.
            uint32_t colours = h.biClrUsed ? h.biClrUsed : 256;
            if (colours > 256) return false;
            if (offset + (size_t)colours * 4 > size) return false;
            for (uint32_t i = 0; i < 256; ++i) {
                if (i < colours) {
                    const uint8_t* q = data + offset + i * 4;   // B G R reserved
                    palette_[i] = ((uint32_t)q[2] << 16) | ((uint32_t)q[1] << 8) | q[0];
                } else {
                    // Entries beyond the stored table become black, so every possible pixel byte
                    // has a defined colour.
                    palette_[i] = 0;
                }
            }
            offset += (size_t)colours * 4;
        }
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy
        // 16.
        stride_ = (((size_t)width_ * bits_ + 31) / 32) * 4;
        // Dividing the remaining bytes by the row size avoids a product that could overflow. The
        // offset test comes first because the unsigned subtraction would wrap.
        if (offset > size || (size - offset) / stride_ < (size_t)height_) return false;
        pixels_ = data + offset;
        return true;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Row y counted from the top.
    void ReadRow(int y, uint32_t* out) const {
        // In a bottom-up bitmap of 3 rows, y = 0 reads stored row 2.
        const uint8_t* row = pixels_ + (size_t)(bottomUp_ ? height_ - 1 - y : y) * stride_;
        if (bits_ == 24) {
            for (int x = 0; x < width_; ++x, row += 3)
                out[x] = ((uint32_t)row[2] << 16) | ((uint32_t)row[1] << 8) | row[0];
        } else if (bits_ == 32) {
            for (int x = 0; x < width_; ++x, row += 4)
                out[x] = ((uint32_t)row[2] << 16) | ((uint32_t)row[1] << 8) | row[0];
        } else {
            for (int x = 0; x < width_; ++x) out[x] = palette_[row[x]];
        }
    }

private:
    const uint8_t* pixels_ = nullptr;
    size_t stride_ = 0;
    int width_ = 0, height_ = 0, bits_ = 0;
    bool bottomUp_ = false;
    uint32_t palette_[256] = {};
};

// A target rectangle inside the frame; zero width and height mean there is no room to draw.
struct Rect {
    int X, Y, W, H;
};

// Where the picture goes in the frame.
Rect PlaceIn(const FitOptions& fit, int w, int h) {
    // A 4000 x 3000 picture in an 800 x 800 frame with margin 10 has 780 x 780 available. With the
    // aspect kept, the width decides: 780 wide and 780 * 3000 / 4000 = 585 high. Centred, it
    // starts at X = 10 and Y = 10 + 195 / 2 = 107.
    int aw = fit.Width - 2 * fit.Margin, ah = fit.Height - 2 * fit.Margin;
    Rect r = {0, 0, 0, 0};
    if (aw <= 0 || ah <= 0 || w <= 0 || h <= 0) return r;
    int64_t dw, dh;
    if (fit.KeepAspect) {
        // The larger of the two fits decides; 64-bit products, no division by zero above.
        if ((int64_t)aw * h <= (int64_t)ah * w) {
            dw = aw;
            dh = (int64_t)aw * h / w;
        } else {
            dh = ah;
            dw = (int64_t)ah * w / h;
        }
        if (!fit.UpScale && dw > w) {
            dw = w;
            dh = h;
        }
    } else {
        dw = fit.UpScale ? aw : std::min(aw, w);
        dh = fit.UpScale ? ah : std::min(ah, h);
    }
    // A very flat or narrow picture can round down to 0, which would read as no room, so each side
    // is at least 1 pixel.
    r.W = (int)std::max<int64_t>(1, dw);
    r.H = (int)std::max<int64_t>(1, dh);
    r.X = fit.Margin + (fit.Center ? (aw - r.W) / 2 : 0);
    r.Y = fit.Margin + (fit.Center ? (ah - r.H) / 2 : 0);
    return r;
}

inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f /* 0..256 */) {
    // Red and blue are mixed in one multiplication, as the gap between them leaves room for the 8
    // extra bits. The weights add up to 256, so the sum still fits in 32 bits.
    uint32_t rb = ((a & 0xFF00FF) * (256 - f) + (b & 0xFF00FF) * f) >> 8;
    uint32_t g = ((a & 0x00FF00) * (256 - f) + (b & 0x00FF00) * f) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// Area average: every source pixel counts once (pictures made smaller).
void ScaleBox(const DibSource& src, const Rect& r, Picture& out) {
    int w = src.Width(), h = src.Height();
    std::vector<uint32_t> row((size_t)w);
    std::vector<uint32_t> sums((size_t)r.W * 3);
    std::vector<int> x0((size_t)r.W + 1);
    // Column limits of each target pixel, with one extra entry for the end. For 10 source columns
    // and 4 targets they are 0, 2, 5, 7, 10, so neighbours meet without gap or overlap.
    for (int dx = 0; dx <= r.W; ++dx) x0[(size_t)dx] = (int)((int64_t)dx * w / r.W);
    for (int dy = 0; dy < r.H; ++dy) {
        int sy0 = (int)((int64_t)dy * h / r.H), sy1 = (int)((int64_t)(dy + 1) * h / r.H);
        // If only the width shrinks, several target rows can fall in one source row; each still
        // needs at least one row to average.
        if (sy1 <= sy0) sy1 = sy0 + 1;
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = sy0; sy < sy1; ++sy) {
            src.ReadRow(sy, row.data());
            for (int dx = 0; dx < r.W; ++dx) {
                int a = x0[(size_t)dx], b = std::max(x0[(size_t)dx + 1], a + 1);
                uint32_t s0 = 0, s1 = 0, s2 = 0;
                for (int sx = a; sx < b; ++sx) {
                    uint32_t p = row[(size_t)sx];
                    s0 += p >> 16;
                    s1 += (p >> 8) & 0xFF;
                    s2 += p & 0xFF;
                }
                sums[(size_t)dx * 3] += s0;
                sums[(size_t)dx * 3 + 1] += s1;
                sums[(size_t)dx * 3 + 2] += s2;
            }
        }
        uint32_t* dst = &out.Pixels[(size_t)(r.Y + dy) * out.Width + r.X];
        for (int dx = 0; dx < r.W; ++dx) {
            // The number of source pixels summed. It must use the same minimum of one column and
            // one row as the loops above, or the average is off.
            uint32_t n = (uint32_t)(sy1 - sy0) * (uint32_t)std::max(x0[(size_t)dx + 1] - x0[(size_t)dx], 1);
            uint32_t half = n / 2;
            // Adding half the divisor rounds to nearest: a sum of 11 over 4 pixels gives (11 + 2)
            // / 4 = 3, not 2.
            dst[dx] = (((sums[(size_t)dx * 3] + half) / n) << 16) | (((sums[(size_t)dx * 3 + 1] + half) / n) << 8) |
                      ((sums[(size_t)dx * 3 + 2] + half) / n);
        }
    }
}

// Bilinear (smooth) or nearest sampling, for pictures kept or made larger.
void ScaleSample(const DibSource& src, const Rect& r, bool smooth, Picture& out) {
    int w = src.Width(), h = src.Height();
    std::vector<uint32_t> rowA((size_t)w), rowB((size_t)w);
    // The source rows now held in rowA and rowB; -1 matches no row, so the first use loads them.
    int loaded[2] = {-1, -1};
    // Source positions in 1/256 pixel at the centres of the target pixels.
    std::vector<int> sx((size_t)r.W);
    for (int dx = 0; dx < r.W; ++dx) {
        // For 2 source columns and 4 targets this gives -64, 64, 192 and 320, limited below to 0,
        // 64, 192 and 256. The value 64 means pixel 0 with a quarter of pixel 1 mixed in.
        int64_t v = (((int64_t)dx * 2 + 1) * w * 128) / r.W - 128;
        sx[(size_t)dx] = (int)std::max<int64_t>(0, std::min<int64_t>(v, (int64_t)(w - 1) * 256));
    }
    for (int dy = 0; dy < r.H; ++dy) {
        int64_t v = (((int64_t)dy * 2 + 1) * h * 128) / r.H - 128;
        int sy = (int)std::max<int64_t>(0, std::min<int64_t>(v, (int64_t)(h - 1) * 256));
        int y0 = sy >> 8, y1 = std::min(y0 + 1, h - 1);
        uint32_t fy = smooth ? (uint32_t)(sy & 255) : 0;
        // Nearest sampling picks the closer row here and leaves fy at 0, so the second row is not
        // read at all.
        if (!smooth && (sy & 255) >= 128) y0 = y1;
        // When enlarging, neighbouring target rows often share a source row, which is then not
        // converted again.
        if (loaded[0] != y0) {
            src.ReadRow(y0, rowA.data());
            loaded[0] = y0;
        }
        if (fy && loaded[1] != y1) {
            src.ReadRow(y1, rowB.data());
            loaded[1] = y1;
        }
        uint32_t* dst = &out.Pixels[(size_t)(r.Y + dy) * out.Width + r.X];
        for (int dx = 0; dx < r.W; ++dx) {
            int x0 = sx[(size_t)dx] >> 8, x1 = std::min(x0 + 1, w - 1);
            uint32_t fx = (uint32_t)(sx[(size_t)dx] & 255);
            if (!smooth) {
                dst[dx] = rowA[(size_t)(fx >= 128 ? x1 : x0)];
                continue;
            }
            uint32_t top = Lerp(rowA[(size_t)x0], rowA[(size_t)x1], fx);
            // With fy at 0, rowB may hold an older row or nothing yet, so it must not be used.
            dst[dx] = fy ? Lerp(top, Lerp(rowB[(size_t)x0], rowB[(size_t)x1], fx), fy) : top;
        }
    }
}

}  // namespace

PicturePtr MakeBackground(int width, int height, uint32_t back) {
    if (width <= 0 || height <= 0) return nullptr;
    auto p = std::make_shared<Picture>();
    p->Width = width;
    p->Height = height;
    // The top byte of the colour is dropped to keep pixels in the 0x00RRGGBB form.
    p->Pixels.assign((size_t)width * height, back & 0xFFFFFF);
    return p;
}

PicturePtr PictureFromDib(HGLOBAL block, const FitOptions& fit) {
    if (!block || fit.Width <= 0 || fit.Height <= 0) return nullptr;
    // Must outlive src, which keeps pointing into the locked memory while the scalers run. The
    // block itself is not freed here.
    GlobalLockGuard lock(block);
    DibSource src;
    if (!src.Open(lock.Data(), GlobalSize(block))) return nullptr;
    auto p = std::make_shared<Picture>();
    p->Width = fit.Width;
    p->Height = fit.Height;
    p->Pixels.assign((size_t)fit.Width * fit.Height, fit.Back & 0xFFFFFF);
    Rect r = PlaceIn(fit, src.Width(), src.Height());
    // When the margins leave no room, the plain background is returned, not null.
    if (r.W > 0 && r.H > 0) {
        // One shrinking side is enough to choose averaging, since ScaleBox copes with the other
        // side growing by repeating source pixels.
        if (r.W < src.Width() || r.H < src.Height())
            ScaleBox(src, r, *p);
        else
            ScaleSample(src, r, fit.Smooth != 0, *p);
    }
    return p;
}

}  // namespace REELSHOW
