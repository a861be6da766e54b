#include "Histogram.h"

#include <windows.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

int64_t RowBytes(int w) { return ((int64_t)w * 3 + 3) & ~(int64_t)3; }

class BlockLock {
public:
    explicit BlockLock(KROHBLK block) : m_Block(block), m_P((uint8_t*)kroHeapLock(0, block, 0)) {}
    ~BlockLock() {
        if (m_P) kroHeapUnlock(0, m_Block, 1);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    uint8_t* Get() const { return m_P; }

private:
    KROHBLK m_Block;
    uint8_t* m_P;
};

// A zeroed packed 24-bit bottom-up DIB of w x h with its header written, or 0.
KROHBLK AllocDib(int w, int h) {
    const int64_t size = (int64_t)sizeof(BITMAPINFOHEADER) + RowBytes(w) * h;
    if (w < 1 || h < 1 || size > 0x7FFFFFFF) return 0;
    KROHBLK block = kroHeapAlloc(0, (uint32_t)size, 0);
    if (!block) return 0;
    BlockLock lock(block);
    if (!lock.Get()) {
        kroHeapFree(0, block);
        return 0;
    }
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = (DWORD)(RowBytes(w) * h);
    memcpy(lock.Get(), &header, sizeof header);
    return block;
}

// Colours (red, green, blue) of the coverage masks.
const uint8_t kMaskColors[16][3] = {
    {190, 190, 190}, {220, 40, 100}, {20, 180, 20},  {100, 90, 40},  {60, 90, 255}, {100, 40, 100},
    {40, 90, 100},   {60, 60, 60},   {100, 100, 100}, {110, 0, 50},  {0, 110, 0},   {50, 40, 0},
    {20, 40, 120},   {50, 0, 50},    {0, 40, 50},    {20, 20, 20},
};

// The warning bands' tints (blue, green, red bytes) and opacities.
const uint8_t kShadowTint[3] = {255, 120, 70};
const uint8_t kHighlightTint[3] = {100, 70, 255};

struct CountWalk {
    uint32_t (*Counts)[256];
};

void CountOne(uint32_t (*counts)[256], unsigned r, unsigned g, unsigned b) {
    counts[0][r]++;
    counts[1][g]++;
    counts[2][b]++;
    counts[3][(77 * r + 151 * g + 28 * b) >> 8]++;
}

int CountPixel24(void* user, const uint8_t* p, int32_t, int32_t) {
    CountOne(static_cast<CountWalk*>(user)->Counts, p[2], p[1], p[0]);
    return 1;
}

// Three little-endian 16-bit samples (blue, green, red): their high bytes.
int CountPixel48(void* user, const uint8_t* p, int32_t, int32_t) {
    CountOne(static_cast<CountWalk*>(user)->Counts, p[5], p[3], p[1]);
    return 1;
}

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

// Counts layer 1 of the image by its bit depth: 24 and 48 bits are counted,
// anything else counts nothing. The pixel bytes are read in the layout of
// the layer itself, so an image whose declared depth differs from its
// layer's is never read past its pixels.
int CHistogram::Count(KROOBJ image) {
    memset(m_Counts, 0, sizeof m_Counts);
    m_Counted = 0;
    m_ImagePixels = 0;
    const int bits = (int)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH);
    if (bits != 24 && bits != 48) return 0;
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    if (!layer) return 0;
    const int layerBits = (int)KroCall(layer, KRO_RASTER_GET_BIT_DEPTH);
    KroPixelFn fn = layerBits == 24 ? CountPixel24 : layerBits == 48 ? CountPixel48 : nullptr;
    if (!fn) return 0;
    CountWalk walk = {m_Counts};
    m_Counted = (int64_t)KroCall(layer, KRO_RASTER_FOR_EACH_PIXEL, (intptr_t)fn, (intptr_t)&walk);
    KroSize size = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    m_ImagePixels = (int64_t)size.Width * size.Height;
    // An image without a size of its own is measured by the pixels walked.
    if (m_ImagePixels <= 0) m_ImagePixels = m_Counted;
    return m_Counted > 0;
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
