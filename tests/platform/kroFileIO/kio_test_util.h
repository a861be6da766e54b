// Helpers shared by the kroFileIO tests.
#pragma once
#include "kroFileIO.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <map>
#include <string>
#include <vector>

namespace kiotest {

// The fixture folder as a Windows path (Linux paths are on drive Z: under Wine).
inline std::wstring DataPath(const std::string& name) {
    // The folder must be an absolute path with a leading slash, so that "Z:" plus the path is a
    // full drive path.
    std::string p = std::string("Z:") + KIO_TESTDATA + "/" + name;
    for (char& c : p)
        if (c == '/') c = '\\';
    // Widens byte by byte, which is right for ASCII names but not for multi-byte ones.
    return std::wstring(p.begin(), p.end());
}

// A file that cannot be opened gives an empty vector, just like an empty file; callers that care
// must check the size.
inline std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> v;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return v;
    LARGE_INTEGER n;
    GetFileSizeEx(h, &n);
    v.resize((size_t)n.QuadPart);
    DWORD got = 0;
    if (!v.empty()) ReadFile(h, v.data(), (DWORD)v.size(), &got, nullptr);
    // Cuts the buffer to what was really read; `got` stays 0 when nothing was.
    v.resize(got);
    CloseHandle(h);
    return v;
}

// Replaces an existing file. With n = 0 it leaves an empty file and succeeds without a write; a
// short write counts as failure.
inline bool WriteFileBytes(const std::wstring& path, const void* data, size_t n) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = n ? WriteFile(h, data, (DWORD)n, &put, nullptr) : TRUE;
    CloseHandle(h);
    return ok && put == n;
}

// True for a folder as well, since only the absence of attributes is tested.
inline bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Items gathered from an enumeration.
struct Items {
    // Keeps arrival order and duplicates, which a map would lose; Find returns the first match and
    // Count shows repeats.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> list;
    static int32_t Add(int32_t id, int32_t size, const void* data, void* user) {
        Items* it = (Items*)user;
        // Copies the bytes, so the list does not depend on the caller's buffer after the callback
        // returns.
        it->list.emplace_back(id, std::vector<uint8_t>((const uint8_t*)data, (const uint8_t*)data + size));
        return 1;
    }
    // The pointer leads into `list`, so a later Add may invalidate it. Null means no such item,
    // which ItemText and ItemNumber accept.
    const std::vector<uint8_t>* Find(int32_t id) const {
        for (auto& p : list)
            if (p.first == id) return &p.second;
        return nullptr;
    }
    int Count(int32_t id) const {
        int n = 0;
        for (auto& p : list) n += p.first == id;
        return n;
    }
};

// Reads the last 4 bytes; -1 marks data too short to hold a type.
inline int32_t TypeOf(const std::vector<uint8_t>& v) {
    int32_t t = -1;
    if (v.size() >= 4) memcpy(&t, v.data() + v.size() - 4, 4);
    return t;
}

// Text of a string item (payload, two zero bytes, type 12).
inline std::string ItemText(const std::vector<uint8_t>* v) {
    if (!v || v->size() < 6 || TypeOf(*v) != KRO_IO_TYPE_STRING) return "<none>";
    std::string s;
    // The bound amounts to i < size - 6, the payload length. It takes the low byte of each 16-bit
    // character: "Other" is 10 payload bytes, so i runs 0, 2, 4, 6, 8. Characters above 255 would
    // come out wrong.
    for (size_t i = 0; i + 1 < v->size() - 6 + 1; i += 2) s += (char)(*v)[i];
    return s;
}

// Numbers of an item as ImageMagick prints them: "n/d" for rationals.
inline std::string ItemNumber(const std::vector<uint8_t>* v) {
    if (!v || v->size() < 6) return "<none>";
    int32_t t = TypeOf(*v);
    // Only the first value is printed, even when the item holds several.
    const uint8_t* p = v->data();
    char buf[64];
    switch (t) {
    case KRO_IO_TYPE_SHORT: { uint16_t x; memcpy(&x, p, 2); snprintf(buf, sizeof buf, "%u", x); return buf; }
    case KRO_IO_TYPE_LONG: { uint32_t x; memcpy(&x, p, 4); snprintf(buf, sizeof buf, "%u", x); return buf; }
    case KRO_IO_TYPE_RATIONAL: { uint32_t n, d; memcpy(&n, p, 4); memcpy(&d, p + 4, 4); snprintf(buf, sizeof buf, "%u/%u", n, d); return buf; }
    case KRO_IO_TYPE_SRATIONAL: { int32_t n, d; memcpy(&n, p, 4); memcpy(&d, p + 4, 4); snprintf(buf, sizeof buf, "%d/%d", n, d); return buf; }
    }
    // Names the unexpected type in the text, so a failed comparison shows what arrived.
    return "<type " + std::to_string(t) + ">";
}

inline std::vector<uint8_t> TextItem(const wchar_t* s) {
    size_t n = wcslen(s) * 2;
    // Zero-filled, which supplies the two zero bytes between text and type. "Other" gives 10 + 6 =
    // 16 bytes, with the type at 12.
    std::vector<uint8_t> v(n + 6, 0);
    memcpy(v.data(), s, n);
    int32_t t = KRO_IO_TYPE_STRING;
    memcpy(v.data() + n + 2, &t, 4);
    return v;
}

// Builds the same trailer as TextItem for any payload; n counts bytes, not values.
inline std::vector<uint8_t> TypedItem(const void* p, size_t n, int32_t type) {
    std::vector<uint8_t> v(n + 6, 0);
    memcpy(v.data(), p, n);
    memcpy(v.data() + n + 2, &type, 4);
    return v;
}

// Pixel comparison of decoded B, G, R rows against an R, G, B dump.
struct Diff {
    int max = 0;
    double mean = 0;
};

inline Diff CompareToRgbDump(const KroIOPixels& px, const std::vector<uint8_t>& rgb) {
    Diff d;
    const uint8_t* p = (const uint8_t*)kroHeapLock(0, px.Block, 0);
    // The dump is packed without row padding, so its size must match exactly: 97 x 61 needs 17751
    // bytes.
    if (!p || rgb.size() != (size_t)px.Width * px.Height * 3) {
        if (p) kroHeapUnlock(0, px.Block, 0);
        // Larger than any 8-bit difference, so a failed comparison cannot pass a tolerance on
        // `max`. `mean` stays 0 and must not be trusted alone.
        d.max = 9999;
        return d;
    }
    double sum = 0;
    for (int y = 0; y < px.Height; ++y)
        for (int x = 0; x < px.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                // 2 - c swaps the channel order. Decoded rows advance by Stride, which may include
                // padding, while the dump advances by Width.
                int ours = p[(size_t)y * px.Stride + 3 * x + (2 - c)];
                int ref = rgb[((size_t)y * px.Width + x) * 3 + c];
                int e = abs(ours - ref);
                if (e > d.max) d.max = e;
                sum += e;
            }
    d.mean = sum / ((double)px.Width * px.Height * 3);
    kroHeapUnlock(0, px.Block, 0);
    return d;
}

inline Diff CompareToRgb16Dump(const KroIOPixels& px, const std::vector<uint8_t>& rgb) {
    Diff d;
    const uint8_t* p = (const uint8_t*)kroHeapLock(0, px.Block, 0);
    if (!p || px.BitsPerPixel != 48 || rgb.size() != (size_t)px.Width * px.Height * 6) {
        if (p) kroHeapUnlock(0, px.Block, 0);
        // 9999 could be a real 16-bit difference, so the marker lies above 65535.
        d.max = 99999;
        return d;
    }
    // Takes the dump as 16-bit words in host byte order.
    const uint16_t* ref = (const uint16_t*)rgb.data();
    double sum = 0;
    for (int y = 0; y < px.Height; ++y) {
        const uint16_t* row = (const uint16_t*)(p + (size_t)y * px.Stride);
        for (int x = 0; x < px.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                int e = abs((int)row[3 * x + (2 - c)] - (int)ref[((size_t)y * px.Width + x) * 3 + c]);
                if (e > d.max) d.max = e;
                sum += e;
            }
    }
    d.mean = sum / ((double)px.Width * px.Height * 3);
    kroHeapUnlock(0, px.Block, 0);
    return d;
}

// An opened file: stream + image, closed at the end of the scope.
struct Opened {
    // Both pointers are released by the destructor, so an Opened must not be copied.
    IoStream* stream = nullptr;
    KroIOImage* image = nullptr;
    PlugImageInfo info{};
    // Stays 1 when the stream could not be made, as the open call that sets it is then skipped.
    int32_t rc = 1;
    explicit Opened(const std::wstring& path, int32_t flags = 0, int32_t boxW = 0, int32_t boxH = 0) {
        stream = kroIOCreateStdStream(path.c_str(), KRO_IO_READ);
        // Size and box go in before the call, because the same record carries the request in and
        // is passed on by address.
        info.Size = sizeof info;
        info.Width = boxW;
        info.Height = boxH;
        if (stream) image = kroIOOpenImage(0, stream, &info, flags, &rc);
    }
    ~Opened() {
        // The image was opened on the stream, so it is closed first.
        kroIOCloseImage(image);
        kroIODestroyStdStream(stream);
    }
    // An image that failed to open gives an empty list rather than an error.
    Items Enum() const {
        Items it;
        if (image) kroIOEnumImageInfo(image, Items::Add, &it);
        return it;
    }
};

struct PixelsHolder {
    KroIOPixels px{};
    // A zero Block means nothing was allocated, which is why `px` starts zeroed. Frees the block
    // also when a test stops early at an ASSERT.
    ~PixelsHolder() { if (px.Block) kroHeapFree(0, px.Block); }
};

} // namespace kiotest
