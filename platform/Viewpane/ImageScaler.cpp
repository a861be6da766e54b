// Area-averaging (and, for enlarging, linear) scaling of an image object.
#include "ImageScaler.h"

#include <string.h>
#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace {

// Weights are fixed point with 4096 = 1; a vertical and a horizontal weight
// together give 2^24, so the sums of 8-bit samples stay inside 32 bits.
constexpr int kWeightBits = 12;
constexpr int kWeightOne = 1 << kWeightBits;
// Source rows are read in bands of about this many bytes: small enough to be
// summed while the read has left them in the cache.
constexpr int kBandBytes = 384 << 10;

// Taps of one axis: for each output index the source indices it reads and
// their weights (summing to kWeightOne).
struct AxisTaps {
    std::vector<int32_t> First;
    std::vector<int32_t> Count;
    std::vector<int32_t> Offset;
    std::vector<uint16_t> Weight;
    int SourceLo = 0, SourceHi = 0;   // span of source indices read, hi exclusive
};

void AddTaps(AxisTaps& t, int first, std::vector<double>& w) {
    // Trim zero ends, round to fixed point, and give the rounding rest to the
    // largest weight so that every output pixel keeps the exact total.
    size_t lo = 0, hi = w.size();
    while (lo + 1 < hi && w[lo] <= 0) lo++;
    while (hi > lo + 1 && w[hi - 1] <= 0) hi--;
    int sum = 0;
    size_t largest = lo;
    t.First.push_back(first + (int)lo);
    t.Count.push_back((int)(hi - lo));
    t.Offset.push_back((int)t.Weight.size());
    for (size_t k = lo; k < hi; k++) {
        int q = (int)std::lround(w[k] * kWeightOne);
        q = std::max(0, std::min(kWeightOne, q));
        t.Weight.push_back((uint16_t)q);
        sum += q;
        if (w[k] > w[largest]) largest = k;
    }
    uint16_t& big = t.Weight[t.Offset.back() + (largest - lo)];
    big = (uint16_t)std::max(0, std::min(kWeightOne, big + (kWeightOne - sum)));
}

// Output indices [outLo, outHi) of an axis of `content` pixels showing
// `source` pixels.
void BuildTaps(AxisTaps& t, int source, int content, int outLo, int outHi) {
    std::vector<double> w;
    const double step = (double)source / content;   // source pixels per output pixel
    for (int i = outLo; i < outHi; i++) {
        w.clear();
        int first;
        if (content == source) {
            first = i;
            w.push_back(1.0);
        } else if (content < source) {
            // The footprint [a, b) in source pixels; each source pixel counts
            // with the part of it inside.
            double a = i * step, b = (i + 1) * step;
            first = std::max(0, (int)std::floor(a));
            int last = std::min(source - 1, (int)std::ceil(b) - 1);
            for (int j = first; j <= last; j++) {
                double cover = std::min(b, (double)j + 1) - std::max(a, (double)j);
                w.push_back(std::max(0.0, cover) / step);
            }
        } else {
            // Linear interpolation between the pixel centres around the
            // output pixel's centre.
            double c = (i + 0.5) * step - 0.5;
            first = (int)std::floor(c);
            double f = c - first;
            if (first < 0) { first = 0; f = 0; }
            if (first >= source - 1) { first = source - 1; f = 0; }
            w.push_back(1.0 - f);
            if (f > 0) w.push_back(f);
        }
        AddTaps(t, first, w);
    }
    if (t.First.empty()) return;
    t.SourceLo = t.First.front();
    t.SourceHi = 0;
    for (size_t k = 0; k < t.First.size(); k++) t.SourceHi = std::max(t.SourceHi, t.First[k] + t.Count[k]);
}

// Source rows in bands read with KRO_IMAGE_RENDER (24-bit).
class RowBand {
public:
    RowBand(KROOBJ image, int left, int right, int height, uint32_t background, bool covered)
        : m_Image(image), m_Left(left), m_Width(right - left), m_Height(height), m_Covered(covered) {
        m_Stride = m_Width * 3;
        m_Rows = std::max(8, std::min(256, kBandBytes / std::max(1, m_Stride)));
        m_Rows = std::min(m_Rows, height);
        m_Pixels.resize((size_t)m_Stride * m_Rows);
        m_Fill[0] = (uint8_t)(background & 0xFF);
        m_Fill[1] = (uint8_t)((background >> 8) & 0xFF);
        m_Fill[2] = (uint8_t)((background >> 16) & 0xFF);
    }
    // Row y of the image (columns left..right), or null when it cannot be read.
    const uint8_t* Row(int y) {
        if (y < m_Top || y >= m_Top + m_Count) {
            if (!Load(y)) return nullptr;
        }
        return m_Pixels.data() + (size_t)(y - m_Top) * m_Stride;
    }

private:
    bool Load(int y) {
        // Start one row early: enlarging reads each row with the one above.
        int top = std::max(0, std::min(y - 1, m_Height - m_Rows));
        int count = std::min(m_Rows, m_Height - top);
        // Pixels no layer covers keep what the buffer holds: the background.
        uint8_t* p = m_Pixels.data();
        size_t n = (size_t)m_Width * count;
        if (!m_Covered) {
            if (m_Fill[0] == m_Fill[1] && m_Fill[1] == m_Fill[2]) memset(p, m_Fill[0], n * 3);
            else for (size_t i = 0; i < n; i++, p += 3) memcpy(p, m_Fill, 3);
        }
        PixelBufferDesc desc = {1, m_Pixels.data(), m_Left, top, m_Left + m_Width, top + count, 24, m_Stride};
        if (!KroCall(m_Image, KRO_IMAGE_RENDER, (intptr_t)&desc)) return false;
        m_Top = top;
        m_Count = count;
        return true;
    }

    KROOBJ m_Image;
    int m_Left, m_Width, m_Height, m_Stride = 0, m_Rows = 0;
    int m_Top = 0, m_Count = 0;
    bool m_Covered;
    uint8_t m_Fill[3];
    std::vector<uint8_t> m_Pixels;
};

// acc (=|+=) wa * a + wb * b over n bytes, in 32-bit sums. Two rows per pass
// halve the traffic through the sums; SSE2 multiplies and adds pairs at once.
void Accumulate2(uint32_t* __restrict acc, const uint8_t* a, const uint8_t* b, int wa, int wb, int n, bool first) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi32((int)(((uint32_t)wb << 16) | (uint32_t)wa));
    for (; i + 16 <= n; i += 16) {
        __m128i va = _mm_loadu_si128((const __m128i*)(a + i));
        __m128i vb = _mm_loadu_si128((const __m128i*)(b + i));
        __m128i alo = _mm_unpacklo_epi8(va, zero), ahi = _mm_unpackhi_epi8(va, zero);
        __m128i blo = _mm_unpacklo_epi8(vb, zero), bhi = _mm_unpackhi_epi8(vb, zero);
        __m128i s0 = _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w);
        __m128i s1 = _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w);
        __m128i s2 = _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w);
        __m128i s3 = _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w);
        __m128i* d = (__m128i*)(acc + i);
        if (!first) {
            s0 = _mm_add_epi32(s0, _mm_loadu_si128(d));
            s1 = _mm_add_epi32(s1, _mm_loadu_si128(d + 1));
            s2 = _mm_add_epi32(s2, _mm_loadu_si128(d + 2));
            s3 = _mm_add_epi32(s3, _mm_loadu_si128(d + 3));
        }
        _mm_storeu_si128(d, s0);
        _mm_storeu_si128(d + 1, s1);
        _mm_storeu_si128(d + 2, s2);
        _mm_storeu_si128(d + 3, s3);
    }
    for (; i < n; i++) {
        uint32_t v = (uint32_t)wa * a[i] + (uint32_t)wb * b[i];
        acc[i] = first ? v : acc[i] + v;
    }
}

// True when the image's only layer covers it whole, so that no background shows.
bool CoveredByOneLayer(KROOBJ image, int width, int height) {
    if (KroCall(image, KRO_IMAGE_GET_LAYER_COUNT) != 1) return false;
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    KroRect b = {0, 0, 0, 0};
    if (!layer || !KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b)) return false;
    return b.Left <= 0 && b.Top <= 0 && b.Right >= width && b.Bottom >= height;
}

}  // namespace

bool CImageScaler::Scale(KROOBJ image, int srcWidth, int srcHeight, int contentWidth, int contentHeight,
                         const KroRect& part, uint8_t* dst, int stride, uint32_t background) {
    if (!image || !dst || srcWidth <= 0 || srcHeight <= 0 || contentWidth <= 0 || contentHeight <= 0) return false;
    KroRect p = {std::max(0, part.Left), std::max(0, part.Top), std::min(contentWidth, part.Right),
                 std::min(contentHeight, part.Bottom)};
    if (p.Right <= p.Left || p.Bottom <= p.Top) return true;
    if (KroCall(image, KRO_IMAGE_GET_LAYER_COUNT) <= 0) return false;

    AxisTaps h, v;
    try {
        BuildTaps(h, srcWidth, contentWidth, p.Left, p.Right);
        BuildTaps(v, srcHeight, contentHeight, p.Top, p.Bottom);
        RowBand band(image, h.SourceLo, h.SourceHi, srcHeight, background,
                     CoveredByOneLayer(image, srcWidth, srcHeight));
        const int span = h.SourceHi - h.SourceLo;
        const int outWidth0 = p.Right - p.Left;
        if (contentWidth == srcWidth && contentHeight == srcHeight) {
            // 1:1 (a preview shows the part it rendered at its size): the rows as they are.
            for (int y = 0; y < p.Bottom - p.Top; y++) {
                const uint8_t* row = band.Row(p.Top + y);
                if (!row) return false;
                uint8_t* out = dst + (size_t)y * stride;
                // Four bytes read per pixel (the next one's blue dropped), but
                // for the row's last pixel, which may end the band.
                int x = 0;
                for (; x + 1 < outWidth0; x++, row += 3, out += 4) {
                    uint32_t v;
                    memcpy(&v, row, 4);
                    v &= 0x00FFFFFFu;
                    memcpy(out, &v, 4);
                }
                for (; x < outWidth0; x++, row += 3, out += 4) {
                    out[0] = row[0];
                    out[1] = row[1];
                    out[2] = row[2];
                    out[3] = 0;
                }
            }
            return true;
        }
        // One value beyond the row: the horizontal pass reads four lanes at the last pixel.
        std::vector<uint32_t> acc((size_t)span * 3 + 1);
        const int outWidth = p.Right - p.Left;
        // Horizontal weights as floats that also undo both fixed-point scales.
        std::vector<float> hwf(h.Weight.size());
        for (size_t i = 0; i < hwf.size(); i++) hwf[i] = h.Weight[i] * (1.0f / (1 << (2 * kWeightBits)));
        for (int y = 0; y < p.Bottom - p.Top; y++) {
            const int first = v.First[y], count = v.Count[y];
            const uint16_t* vw = &v.Weight[v.Offset[y]];
            for (int k = 0; k < count; k += 2) {
                // The band may move between the two rows: copy the first one's pointer
                // only after the second is fetched when both are inside it.
                const uint8_t* a = band.Row(first + k);
                if (!a) return false;
                const uint8_t* b = a;
                int wb = 0;
                if (k + 1 < count) {
                    b = band.Row(first + k + 1);
                    if (!b) return false;
                    a = band.Row(first + k);   // still in the band: it loads one row early
                    if (!a) return false;
                    wb = vw[k + 1];
                }
                Accumulate2(acc.data(), a, b, vw[k], wb, span * 3, k == 0);
            }
            uint8_t* out = dst + (size_t)y * stride;
            for (int x = 0; x < outWidth; x++, out += 4) {
                // Blue, green and red (and the next pixel's blue, dropped) in four lanes per tap.
                const float* wf = &hwf[h.Offset[x]];
                const uint32_t* src = acc.data() + (size_t)(h.First[x] - h.SourceLo) * 3;
                __m128 sum = _mm_setzero_ps();
                for (int k = 0, n = h.Count[x]; k < n; k++, src += 3) {
                    __m128 v = _mm_cvtepi32_ps(_mm_loadu_si128((const __m128i*)src));
                    sum = _mm_add_ps(sum, _mm_mul_ps(v, _mm_set1_ps(wf[k])));
                }
                __m128i q = _mm_cvtps_epi32(sum);
                q = _mm_packs_epi32(q, q);
                q = _mm_packus_epi16(q, q);
                uint32_t bgr = (uint32_t)_mm_cvtsi128_si32(q) & 0x00FFFFFFu;
                memcpy(out, &bgr, 4);
            }
        }
    } catch (...) {
        return false;   // out of memory for the band
    }
    return true;
}
