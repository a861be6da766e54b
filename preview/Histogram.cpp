#include "Histogram.h"

#include <windows.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "Dib24.h"

namespace {

using dib24::AllocDib;
using dib24::BlockLock;
using dib24::RowBytes;

// Colours (red, green, blue) of the coverage masks.
const uint8_t kMaskColors[16][3] = {
    {190, 190, 190}, {220, 40, 100}, {20, 180, 20},  {100, 90, 40},  {60, 90, 255}, {100, 40, 100},
    {40, 90, 100},   {60, 60, 60},   {100, 100, 100}, {110, 0, 50},  {0, 110, 0},   {50, 40, 0},
    {20, 40, 120},   {50, 0, 50},    {0, 40, 50},    {20, 20, 20},
};

// The warning bands' tints (blue, green, red bytes) and opacities.
const uint8_t kShadowTint[3] = {255, 120, 70};
const uint8_t kHighlightTint[3] = {100, 70, 255};

// Counts n pixels of Bpp bytes whose red, green and blue bytes lie at
// offsets R, G and B (24 bits: 2, 1, 0; 48 bits: the high bytes 5, 3, 1).
// Two sets of counts taken in turn keep a run of equal pixels from waiting
// on one counter.
template <int Bpp, int R, int G, int B>
void CountRow(const uint8_t* p, int n, uint32_t (*a)[256], uint32_t (*b)[256]) {
    int i = 0;
    for (; i + 1 < n; i += 2, p += 2 * Bpp) {
        a[0][p[R]]++;
        a[1][p[G]]++;
        a[2][p[B]]++;
        a[3][(77 * p[R] + 151 * p[G] + 28 * p[B]) >> 8]++;
        b[0][p[Bpp + R]]++;
        b[1][p[Bpp + G]]++;
        b[2][p[Bpp + B]]++;
        b[3][(77 * p[Bpp + R] + 151 * p[Bpp + G] + 28 * p[Bpp + B]) >> 8]++;
    }
    if (i < n) {
        a[0][p[R]]++;
        a[1][p[G]]++;
        a[2][p[B]]++;
        a[3][(77 * p[R] + 151 * p[G] + 28 * p[B]) >> 8]++;
    }
}

// Rows read from the layer per strip: about 64 KB of 24-bit pixels, which
// stays in the cache between the read and the count.
const int64_t kStripBytes = 1 << 16;

}  // namespace

CHistogram::CHistogram()
    : m_Base(0),
      m_Shown(0),
      m_Image(0),
      m_Shadow(0),
      m_Highlight(255),
      m_Counts{},
      m_Counted(0),
      m_ImagePixels(0),
      m_Width(0),
      m_Height(0) {
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            m_T1[a][v] = (uint8_t)((127 + a * v) / 255);
            m_T2[a][v] = (uint8_t)((127 + (255 - a) * v) / 255);
        }
}

CHistogram::~CHistogram() { Free(); }

void CHistogram::Free() {
    if (m_Base) kroHeapFree(0, m_Base);
    if (m_Shown) kroHeapFree(0, m_Shown);
    m_Base = m_Shown = 0;
    m_Image = 0;
    m_Width = m_Height = 0;
}

const uint32_t* CHistogram::GetCounts(int channel) const {
    return channel >= kRed && channel <= kLuminance ? m_Counts[channel] : nullptr;
}

int64_t CHistogram::GetCountedPixels() const { return m_Counted; }

int CHistogram::ColumnOfLevel(int level, int width) {
    if (width < 1) return 0;
    const int64_t c = (256 - (int64_t)width + (int64_t)level * (width - 2)) / 254;
    // Wide pictures put the lowest levels left of column 0: they are kept in the picture.
    return (int)std::min<int64_t>(std::max<int64_t>(c, 0), width - 1);
}

namespace {
double HeightCurve(double f) { return f * (f + 100.0) / (100.0 * f + 1.0); }
}  // namespace

int CHistogram::UpperRow(double fraction, int height) {
    return (int)(height - 1.2 * HeightCurve(fraction) * height);
}

int CHistogram::LowerRow(double fraction, int height) { return (int)(height - HeightCurve(fraction) * height + 2); }

uint32_t CHistogram::MaskColor(int mask) {
    const uint8_t* c = kMaskColors[mask & 15];
    return (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
}

// Counts layer 1 of the image when the image has 24 or 48 bits: the layer is
// read in strips, 48-bit layers as they are (the high byte of each sample is
// counted), any other as 24-bit rows, and every pixel counted. Other image
// depths count nothing.
int CHistogram::Count(KROOBJ image) {
    memset(m_Counts, 0, sizeof m_Counts);
    m_Counted = 0;
    m_ImagePixels = 0;
    const int bits = (int)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH);
    if (bits != 24 && bits != 48) return 0;
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    KroRect bounds = {0, 0, 0, 0};
    if (!layer || !KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&bounds)) return 0;
    const int readBits = KroCall(layer, KRO_RASTER_GET_BIT_DEPTH) == 48 ? 48 : 24;
    const int64_t w = (int64_t)bounds.Right - bounds.Left, h = (int64_t)bounds.Bottom - bounds.Top;
    const int64_t rowBytes = w * (readBits / 8);
    if (w <= 0 || h <= 0 || rowBytes > 0x7FFFFFFF) return 0;
    const int64_t rows = std::max<int64_t>(1, std::min<int64_t>(h, kStripBytes / rowBytes));
    std::vector<uint8_t> strip;
    std::vector<uint32_t> second(4 * 256, 0);
    try {
        strip.resize((size_t)(rowBytes * rows));
    } catch (...) {
        return 0;
    }
    uint32_t (*other)[256] = reinterpret_cast<uint32_t (*)[256]>(second.data());
    for (int64_t top = bounds.Top; top < bounds.Bottom; top += rows) {
        const int64_t bottom = std::min<int64_t>(top + rows, bounds.Bottom);
        PixelBufferDesc d = {1, strip.data(), bounds.Left, (int32_t)top, bounds.Right, (int32_t)bottom, readBits,
                             (int32_t)rowBytes};
        if (!KroCall(layer, KRO_RASTER_READ, (intptr_t)&d)) {
            memset(m_Counts, 0, sizeof m_Counts);
            return 0;
        }
        for (int64_t y = 0; y < bottom - top; ++y) {
            const uint8_t* row = strip.data() + y * rowBytes;
            if (readBits == 48) CountRow<6, 5, 3, 1>(row, (int)w, m_Counts, other);
            else CountRow<3, 2, 1, 0>(row, (int)w, m_Counts, other);
        }
    }
    for (int ch = 0; ch < 4; ++ch)
        for (int b = 0; b < 256; ++b) m_Counts[ch][b] += other[ch][b];
    m_Counted = w * h;
    KroSize size = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    m_ImagePixels = (int64_t)size.Width * size.Height;
    // An image without a size of its own is measured by its layer.
    if (m_ImagePixels <= 0) m_ImagePixels = m_Counted;
    return 1;
}

int CHistogram::DrawBase(int W, int H) {
    KROHBLK block = AllocDib(W, H);
    if (!block) return 0;
    {
        BlockLock lock(block);
        if (!lock.Get()) {
            kroHeapFree(0, block);
            return 0;
        }
        uint8_t* bits = lock.Get() + sizeof(BITMAPINFOHEADER);
        const int64_t stride = RowBytes(W);
        // Per column: the rows [start, end) each of red, green and blue
        // covers, and the top of the luminance bar (H: none).
        std::vector<int> start(3 * (size_t)W, H), end(3 * (size_t)W, 0), lumTop(W, H);
        const bool counted = m_Counted > 0 && m_ImagePixels > 0;
        if (counted) {
            const double total = (double)m_ImagePixels;
            for (int ch = 0; ch < 3; ++ch) {
                int* s = &start[(size_t)ch * W];
                int* e = &end[(size_t)ch * W];
                int remStart = UpperRow(m_Counts[ch][1] / total, H), remEnd = H;
                for (int b = 0; b < 256; ++b) {
                    const int c = ColumnOfLevel(b, W);
                    const double f = m_Counts[ch][b] / total;
                    s[c] = std::min(s[c], UpperRow(f, H));
                    e[c] = std::max(e[c], LowerRow(f, H));
                    // Joined to the band before, so the steps are drawn vertical.
                    e[c] = std::max(e[c], remStart);
                    s[c] = std::min(s[c], remEnd);
                    remStart = s[c];
                    remEnd = e[c];
                }
            }
            for (int b = 0; b < 256; ++b) lumTop[ColumnOfLevel(b, W)] = UpperRow(m_Counts[3][b] / total, H);
        }
        for (int y = 0; y < H; ++y) {
            uint8_t* row = bits + (int64_t)(H - 1 - y) * stride;
            for (int c = 0; c < W; ++c) {
                int mask = 0;
                if (counted) {
                    for (int ch = 0; ch < 3; ++ch)
                        if (start[(size_t)ch * W + c] <= y && y < end[(size_t)ch * W + c]) mask |= 1 << ch;
                    if (lumTop[c] <= y) mask |= 8;
                }
                const uint8_t* color = kMaskColors[mask];
                row[c * 3] = color[2];
                row[c * 3 + 1] = color[1];
                row[c * 3 + 2] = color[0];
            }
        }
    }
    if (m_Base) kroHeapFree(0, m_Base);
    m_Base = block;
    m_Width = W;
    m_Height = H;
    return 1;
}

int CHistogram::DrawBands(int shadow, int highlight) {
    const int W = m_Width, H = m_Height;
    KROHBLK block = AllocDib(W, H);
    if (!block) return 0;
    {
        BlockLock out(block);
        BlockLock in(m_Base);
        if (!out.Get() || !in.Get()) {
            kroHeapFree(0, block);
            return 0;
        }
        const int64_t w = W - 2, s = shadow, t = highlight;
        const int64_t S0 = (w * (s - 1) + 254) / 254, S1 = (w * s + 254) / 254;
        const int64_t H0 = (w * (t - 1) + 254) / 254, H1 = (w * t + 254) / 254;
        // Per column: the tint (0 none) and its opacity.
        std::vector<const uint8_t*> tint(W, nullptr);
        std::vector<int> alpha(W, 0);
        for (int i = 0; i < W; ++i) {
            if (i < S0) tint[i] = kShadowTint, alpha[i] = 60;
            else if (i <= S1) tint[i] = kShadowTint, alpha[i] = 90;
            else if (i > H1) tint[i] = kHighlightTint, alpha[i] = 50;
            else if (i >= H0) tint[i] = kHighlightTint, alpha[i] = 80;
        }
        const int64_t stride = RowBytes(W);
        const uint8_t* src = in.Get() + sizeof(BITMAPINFOHEADER);
        uint8_t* dst = out.Get() + sizeof(BITMAPINFOHEADER);
        for (int y = 0; y < H; ++y) {
            const uint8_t* a = src + y * stride;
            uint8_t* b = dst + y * stride;
            for (int i = 0; i < W; ++i) {
                const uint8_t* c = tint[i];
                if (!c) {
                    memcpy(b + i * 3, a + i * 3, 3);
                    continue;
                }
                const uint8_t* t1 = m_T1[alpha[i]];
                const uint8_t* t2 = m_T2[alpha[i]];
                for (int k = 0; k < 3; ++k) b[i * 3 + k] = (uint8_t)(t2[a[i * 3 + k]] + t1[c[k]]);
            }
        }
    }
    if (m_Shown) kroHeapFree(0, m_Shown);
    m_Shown = block;
    m_Shadow = shadow;
    m_Highlight = highlight;
    return 1;
}

KROHBLK CHistogram::GetBitmap(KROOBJ image, int shadow, int highlight, int width, int height) {
    if (!image || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return 0;
    if (!m_Base || image != m_Image) {
        Free();
        Count(image);
        m_Image = image;
        if (!DrawBase(width, height)) return 0;
    } else if (width != m_Width || height != m_Height) {
        // Another size draws the same counts again.
        if (!DrawBase(width, height)) return 0;
    }
    if (!DrawBands(shadow, highlight)) return 0;
    return m_Shown;
}
