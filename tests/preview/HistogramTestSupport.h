// Shared by the wheel and histogram tests: reading pixels out of a packed
// 24-bit DIB in a heap block, pictures of test images, and keeping a bitmap
// as a PNG under build/artifacts/preview/.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KroCore.h"
#include "kroPltfm.h"

namespace wheeltest {

inline int64_t RowBytes(int w) { return ((int64_t)w * 3 + 3) & ~(int64_t)3; }

// A packed DIB copied out of its block: the header and the bytes after it.
struct Dib {
    BITMAPINFOHEADER Header = {};
    std::vector<uint8_t> Bits;
    int32_t BlockSize = 0;
    int W() const { return Header.biWidth; }
    int H() const { return Header.biHeight; }
    // Blue, green, red of column x, row y counted from the top.
    const uint8_t* At(int x, int y) const {
        return &Bits[(size_t)((int64_t)(H() - 1 - y) * RowBytes(W()) + (int64_t)x * 3)];
    }
    uint32_t Rgb(int x, int y) const {
        const uint8_t* p = At(x, y);
        return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
};

inline bool ReadDib(KROHBLK block, Dib* out) {
    out->BlockSize = kroHeapSize(0, block);
    if (out->BlockSize < (int32_t)sizeof(BITMAPINFOHEADER)) return false;
    const uint8_t* p = (const uint8_t*)kroHeapLock(0, block, 0);
    if (!p) return false;
    memcpy(&out->Header, p, sizeof out->Header);
    out->Bits.assign(p + sizeof(BITMAPINFOHEADER), p + out->BlockSize);
    kroHeapUnlock(0, block, 0);
    return true;
}

// An image of w x h at the given depth (24 or 48 BGR, 8 grey) whose pixel
// (x, y) the function fills (bytes in the raster's layout).
template <class Fill>
KROOBJ MakeImage(int w, int h, int bits, Fill fill) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, bits);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect bounds = {0, 0, w, h};
    KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, bits);
    KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds);
    const int bpp = bits / 8;
    std::vector<uint8_t> row((size_t)w * bpp);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) fill(&row[(size_t)x * bpp], x, y);
        PixelBufferDesc d = {1, row.data(), 0, y, w, y + 1, bits, w * bpp};
        KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
    }
    KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    Kro0Release(raster);
    return image;
}

inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void PutBe32(std::vector<uint8_t>* v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v->push_back((uint8_t)(x >> s));
}

inline void PutChunk(std::vector<uint8_t>* file, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(file, (uint32_t)data.size());
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file->insert(file->end(), body.begin(), body.end());
    PutBe32(file, Crc32(body.data(), body.size()));
}

// The DIB as an RGB PNG (stored, uncompressed deflate blocks), each pixel
// repeated scale x scale times so small bitmaps can be looked at.
inline bool WritePng(const std::string& path, const Dib& dib, int scale = 1) {
    const int w = dib.W() * scale, h = dib.H() * scale;
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = dib.At(x / scale, y / scale);
            raw.push_back(p[2]);
            raw.push_back(p[1]);
            raw.push_back(p[0]);
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back((uint8_t)n);
        z.push_back((uint8_t)(n >> 8));
        z.push_back((uint8_t)~n);
        z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    PutBe32(&z, b << 16 | a);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(&ihdr, (uint32_t)w);
    PutBe32(&ihdr, (uint32_t)h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PutChunk(&file, "IHDR", ihdr);
    PutChunk(&file, "IDAT", z);
    PutChunk(&file, "IEND", {});
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
    return fclose(f) == 0 && ok;
}

// build/artifacts/preview/<name>.png (the program folder's parent is the build folder).
inline std::string ArtifactPath(const std::string& name) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    s = s.substr(0, s.find_last_of('\\'));
    s = s.substr(0, s.find_last_of('\\')) + "\\artifacts";
    CreateDirectoryA(s.c_str(), nullptr);
    s += "\\preview";
    CreateDirectoryA(s.c_str(), nullptr);
    return s + "\\" + name + ".png";
}

}  // namespace wheeltest
