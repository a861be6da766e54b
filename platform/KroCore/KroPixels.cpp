// Pixel format conversion between the raster formats.
//
// The common pairs have direct loops; every other pair goes through a row of
// 16-bit B, G, R, A values. 16-bit samples become 8-bit by their high byte,
// 8-bit samples become 16-bit by x 257; grey from colour is the luminance
// 0.299 R + 0.587 G + 0.114 B (weights 19595, 38470, 7471 over 65536).
#include "KroCoreInternal.h"

#include <string.h>
#include <vector>

namespace kro {
namespace {

// Converts one row of pixels between depths of 8, 16, 24, 32 and 48 bits. ConvertRow is the entry
// point: it copies rows of equal depth, runs a direct loop for the listed pairs, and otherwise has
// Decode fill a small stack buffer that Encode drains, piece by piece. Load16 and Store16 fix
// 16-bit samples as low byte first, and the direct loops rely on that when they take the odd byte
// as the high one. No state is kept between calls, so each row stands alone.
inline uint16_t Load16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
// The weights add up to 65536, so equal inputs come back unchanged and grey survives a pass
// through here. The largest sum, 65535 * 65536 + 32768, still fits in 32 unsigned bits; larger
// weights or a larger rounding term would wrap.
inline uint32_t Luma16(uint32_t b, uint32_t g, uint32_t r) {
    return (19595u * r + 38470u * g + 7471u * b + 32768u) >> 16;
}

// Source row to B, G, R, A 16-bit.
void Decode(const uint8_t* s, int bits, uint16_t* d, int n) {
    switch (bits) {
    case 8:
        for (int i = 0; i < n; i++, d += 4) {
            // Multiplying by 257 repeats the byte in both halves: 200 becomes 51400, or 0xC8C8.
            // Taking the high byte later gives 200 again, so 8-bit samples make the round trip
            // without loss.
            uint16_t v = (uint16_t)(s[i] * 257);
            d[0] = d[1] = d[2] = v;
            d[3] = 65535;
        }
        break;
    case 16:
        for (int i = 0; i < n; i++, d += 4) {
            uint16_t v = Load16(s + 2 * i);
            d[0] = d[1] = d[2] = v;
            d[3] = 65535;
        }
        break;
    case 24:
        for (int i = 0; i < n; i++, s += 3, d += 4) {
            d[0] = (uint16_t)(s[0] * 257);
            d[1] = (uint16_t)(s[1] * 257);
            d[2] = (uint16_t)(s[2] * 257);
            d[3] = 65535;
        }
        break;
    case 32:
        for (int i = 0; i < n; i++, s += 4, d += 4) {
            d[0] = (uint16_t)(s[0] * 257);
            d[1] = (uint16_t)(s[1] * 257);
            d[2] = (uint16_t)(s[2] * 257);
            d[3] = (uint16_t)(s[3] * 257);
        }
        break;
    case 48:
        for (int i = 0; i < n; i++, s += 6, d += 4) {
            d[0] = Load16(s);
            d[1] = Load16(s + 2);
            d[2] = Load16(s + 4);
            d[3] = 65535;
        }
        break;
    }
}

// Alpha is written only for 32 bits; the other depths drop it without blending it into the colour.
void Encode(const uint16_t* s, uint8_t* d, int bits, int n) {
    switch (bits) {
    case 8:
        // Luma is taken at 16-bit precision and cut to its high byte last, so the weighting itself
        // works on full samples.
        for (int i = 0; i < n; i++, s += 4) d[i] = (uint8_t)(Luma16(s[0], s[1], s[2]) >> 8);
        break;
    case 16:
        for (int i = 0; i < n; i++, s += 4) Store16(d + 2 * i, Luma16(s[0], s[1], s[2]));
        break;
    case 24:
        for (int i = 0; i < n; i++, s += 4, d += 3) {
            d[0] = (uint8_t)(s[0] >> 8);
            d[1] = (uint8_t)(s[1] >> 8);
            d[2] = (uint8_t)(s[2] >> 8);
        }
        break;
    case 32:
        for (int i = 0; i < n; i++, s += 4, d += 4) {
            d[0] = (uint8_t)(s[0] >> 8);
            d[1] = (uint8_t)(s[1] >> 8);
            d[2] = (uint8_t)(s[2] >> 8);
            d[3] = (uint8_t)(s[3] >> 8);
        }
        break;
    case 48:
        for (int i = 0; i < n; i++, s += 4, d += 6) {
            Store16(d, s[0]);
            Store16(d + 2, s[1]);
            Store16(d + 4, s[2]);
        }
        break;
    }
}

}  // namespace

// Both pointers address the first pixel of the row, and dst needs room for n pixels at its own
// depth. Only equal depths go through memmove and tolerate overlap; the other routes write while
// they still read, so src and dst must be separate there.
void ConvertRow(const uint8_t* src, int srcBits, uint8_t* dst, int dstBits, int n) {
    if (n <= 0) return;
    if (srcBits == dstBits) {
        memmove(dst, src, (size_t)n * BytesPerPixel(srcBits));
        return;
    }
    // The key is unique because depths stay below 100: 8 to 24 gives 824, while 24 to 8 gives
    // 2408, which is not listed and takes the general route. The listed loops give the same values
    // as that route.
    switch (srcBits * 100 + dstBits) {
    case 4824:  // the high byte of each sample
        for (int i = 0; i < n; i++, src += 6, dst += 3) {
            dst[0] = src[1];
            dst[1] = src[3];
            dst[2] = src[5];
        }
        return;
    case 2448:
        for (int i = 0; i < n; i++, src += 3, dst += 6) {
            dst[0] = dst[1] = src[0];
            dst[2] = dst[3] = src[1];
            dst[4] = dst[5] = src[2];
        }
        return;
    case 2432:
        for (int i = 0; i < n; i++, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
        return;
    case 3224:
        for (int i = 0; i < n; i++, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        return;
    case 824:
        for (int i = 0; i < n; i++, dst += 3) dst[0] = dst[1] = dst[2] = src[i];
        return;
    case 1608:
        for (int i = 0; i < n; i++) dst[i] = src[2 * i + 1];
        return;
    case 816:
        for (int i = 0; i < n; i++) dst[2 * i] = dst[2 * i + 1] = src[i];
        return;
    default:
        break;
    }
    // through 16-bit B, G, R, A in pieces, so that rows of any width fit
    uint16_t tmp[4 * 256];
    const int sb = BytesPerPixel(srcBits), db = BytesPerPixel(dstBits);
    for (int done = 0; done < n;) {
        // The last piece may be shorter: n = 600 runs as 256, 256 and 88 pixels.
        int k = n - done < 256 ? n - done : 256;
        Decode(src + (size_t)done * sb, srcBits, tmp, k);
        Encode(tmp, dst + (size_t)done * db, dstBits, k);
        done += k;
    }
}

}  // namespace kro
