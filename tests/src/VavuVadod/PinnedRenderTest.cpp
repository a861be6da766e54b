// Fixed renders whose exact output bytes are pinned: any change to the pixel
// loops (faster code paths included) must leave every byte as it was. The
// expected checksums were taken from the library before its loops were
// optimised; they are the one place where a hard-coded result is right.
// The two renders of extreme values were taken again when samples below
// -4096 came to be held there instead of wrapping into the bright half of
// the forward table; no other render has samples outside -4096 .. 32767.
#include <stdint.h>
#include "ProcTestUtil.h"

namespace {

// Deterministic 300 x 200 picture: gradients, noise, hard-edged blocks and
// blown highlights, linear light (4096 = 1.0).
void FillPicture(int32_t x, int32_t y, int16_t* p, uint32_t* s) {
    *s ^= *s << 13; *s ^= *s >> 17; *s ^= *s << 5;
    const int noise = (int)(*s & 255) - 128;
    const int gx = x * 3000 / 300, gy = y * 2500 / 200;
    const bool block = ((x / 23) + (y / 17)) & 1;
    const int edge = block ? 1300 : 0;
    const int hl = ((x / 40) % 4 == 2 && (y / 30) % 3 == 1) ? 6000 : 0;
    p[0] = (int16_t)(gx + edge + noise + hl);
    p[1] = (int16_t)((gx + gy) / 2 + edge + noise / 2 + hl);
    p[2] = (int16_t)(gy + (block ? 400 : 900) + noise + hl);
}

// The same picture with extreme values in one corner, so that the 32-bit
// fast sums are refused there and the exact wide sums are used.
void FillExtreme(int32_t x, int32_t y, int16_t* p, uint32_t* s) {
    FillPicture(x, y, p, s);
    if (x < 60 && y < 50)
        for (int c = 0; c < 3; c++)
            p[c] = ((x + y + c) & 1) ? 32767 : -32768;
}

// FNV-1a over the bytes, 64 bits.
uint64_t Checksum(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : bytes) {
        h ^= v;
        h *= 1099511628211ull;
    }
    return h;
}

struct PinCase {
    const char* Name;
    int Picture;                         // 0 plain, 1 extreme values, 2 wide (600 x 120)
    int32_t SW, SH;                      // scaled size
    int32_t Left, Top, Right, Bottom;    // output window (Right 0: the whole scaled picture)
    int32_t Rotation, Bits;
    uint64_t Expected;
};

ProcessSettings PinSettings(const PinCase& c) {
    ProcessSettings s = NeutralSettings(c.SW, c.SH, c.Bits);
    s.Exposure = 0.4;
    s.Blackness = 0.3;
    s.Contrast = 0.5;
    s.Highlight = -0.6;
    s.Saturation = 0.4;
    s.Sharpness = 0.8;
    s.GainR = 1.08;
    s.GainG = 1.0;
    s.GainB = 0.93;
    s.Rotation = c.Rotation;
    if (c.Right) {
        s.OutLeft = c.Left;
        s.OutTop = c.Top;
        s.OutRight = c.Right;
        s.OutBottom = c.Bottom;
    }
    return s;
}

TEST(PinnedRenderTest, FixedRendersKeepTheirExactBytes) {
    uint32_t seed = 0x2468ACE1u;
    WorkImage plain(300, 200, [&](int32_t x, int32_t y, int16_t* p) { FillPicture(x, y, p, &seed); });
    seed = 0x2468ACE1u;
    WorkImage extreme(300, 200, [&](int32_t x, int32_t y, int16_t* p) { FillExtreme(x, y, p, &seed); });
    // Scaled by less than 1 % (like a full-size render): long runs of output
    // pixels share a phase of the kernel.
    seed = 0x13579BDFu;
    WorkImage wide(600, 120, [&](int32_t x, int32_t y, int16_t* p) { FillPicture(x / 2, y, p, &seed); });
    const PinCase cases[] = {
        {"full size, rotation 0, 24 bits", 0, 300, 200, 0, 0, 0, 0, 0, 24, 0xbbe5e66d4f2c0a89ull},
        {"full size, rotation 90, 24 bits", 0, 200, 300, 0, 0, 0, 0, 90, 24, 0xad3ef9a051b7dd30ull},
        {"full size, rotation 0, 48 bits", 0, 300, 200, 0, 0, 0, 0, 0, 48, 0xf52e482f6fa7447eull},
        {"full size, rotation 90, 48 bits", 0, 200, 300, 0, 0, 0, 0, 90, 48, 0x7b067268a06b60f7ull},
        {"full size, rotation 180, 24 bits", 0, 300, 200, 0, 0, 0, 0, 180, 24, 0xee46f13c0775db47ull},
        {"full size, rotation 270, 48 bits", 0, 200, 300, 0, 0, 0, 0, 270, 48, 0x93caa85fc8a78960ull},
        {"straight copy, rotation 0", 0, 296, 196, 0, 0, 0, 0, 0, 24, 0xbef4a18be6ea597aull},
        {"straight copy, rotation 90", 0, 196, 296, 0, 0, 0, 0, 90, 48, 0x55e5bf61e3ed516ull},
        {"preview, rotation 0", 0, 75, 50, 0, 0, 0, 0, 0, 24, 0xf53f0851853f8088ull},
        {"preview, rotation 270", 0, 50, 75, 0, 0, 0, 0, 270, 24, 0x9c1e120a0b136b7eull},
        {"enlarged window, rotation 0", 0, 700, 460, 130, 90, 430, 290, 0, 48, 0x2b9426f0929570bfull},
        {"enlarged window, rotation 90", 0, 460, 700, 90, 130, 290, 430, 90, 24, 0xf6fc75206fde48d7ull},
        {"extreme values, rotation 0", 1, 300, 200, 0, 0, 0, 0, 0, 24, 0xc40f383bc7fdd3ddull},
        {"extreme values, rotation 90", 1, 200, 300, 0, 0, 0, 0, 90, 48, 0xbbc7f71ecd4e08a2ull},
        {"nearly full size, rotation 0", 2, 598, 117, 0, 0, 0, 0, 0, 24, 0xf39f8dc936775830ull},
        {"nearly full size, rotation 90", 2, 117, 598, 0, 0, 0, 0, 90, 24, 0x76fa7918a2f9d784ull},
        {"nearly full size, rotation 180", 2, 598, 117, 0, 0, 0, 0, 180, 48, 0xc538c45d19080552ull},
        {"nearly full size, rotation 270", 2, 117, 598, 0, 0, 0, 0, 270, 48, 0x2064e50291f94ce0ull},
    };
    for (int32_t threads : {1, 4}) {
        ThreadCount tc(threads);
        for (const PinCase& c : cases) {
            const WorkImage& img = c.Picture == 0 ? plain : c.Picture == 1 ? extreme : wide;
            ProcessSettings s = PinSettings(c);
            KROOBJ r = ProcessImageToOutput(img.Block, img.Width, img.Height, &s, nullptr);
            ASSERT_TRUE(r) << c.Name;
            RasterPixels px = TakeRaster(r);
            const uint64_t sum = Checksum(px.Bytes);
            EXPECT_EQ(c.Expected, sum) << c.Name << ", threads " << threads << ": got 0x" << std::hex << sum
                                       << "ull";
        }
    }
}

}  // namespace
