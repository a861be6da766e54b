// Packed 24-bit bottom-up DIBs in heap blocks, as the adjustment panel's
// histogram and colour wheel hand them to their views: the header, then rows
// of blue, green, red bytes padded to 4 bytes.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string.h>

#include "kroPltfm.h"

namespace dib24 {

// The bytes of one row of w pixels, padded to 4.
inline int64_t RowBytes(int w) { return ((int64_t)w * 3 + 3) & ~(int64_t)3; }

// A lock on a heap block for the guard's lifetime.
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
inline KROHBLK AllocDib(int w, int h) {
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
    header.biHeight = h;   // bottom-up
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = (DWORD)(RowBytes(w) * h);
    memcpy(lock.Get(), &header, sizeof header);
    return block;
}

}  // namespace dib24
