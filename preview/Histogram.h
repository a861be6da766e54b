// The histogram of a preview window's displayed image: the red, green, blue
// and luminance levels counted once per image and drawn into a small 24-bit
// bitmap as one overlapping picture (each pixel's colour says which of the
// four histograms cover it); the shadow and highlight warning thresholds are
// marked as tinted column bands over a copy of it.
//
// Counting and drawing the base picture happen once per image (and again
// only for a new size); a threshold move only re-blends the base through two
// lookup tables. Both bitmaps are packed 24-bit bottom-up DIBs (header, then
// rows padded to 4 bytes, bytes blue, green, red) in heap blocks the
// histogram owns.
#pragma once
#include <stdint.h>

#include "KroCore.h"

class CHistogram {
public:
    enum { kRed = 0, kGreen = 1, kBlue = 2, kLuminance = 3 };
    // The largest bitmap side drawn.
    static constexpr int kMaxSide = 4096;

    CHistogram();
    ~CHistogram();
    CHistogram(const CHistogram&) = delete;
    CHistogram& operator=(const CHistogram&) = delete;

    // The histogram of image (not retained) as width x height with the bands
    // of the two thresholds (0..256 each): the histogram's own block, valid
    // until the next call, Free or destruction. The image is counted when no
    // base picture exists or the image is another one; 0 for a null image, a
    // size out of range or when memory runs out.
    KROHBLK GetBitmap(KROOBJ image, int shadow, int highlight, int width, int height);
    // Frees both bitmaps: the next request counts again (a new picture shown).
    void Free();

    // The counts of the last count (channel kRed .. kLuminance, 256 levels).
    const uint32_t* GetCounts(int channel) const;
    // Pixels counted by the last count (0: nothing could be counted, the
    // picture is then the empty one).
    int64_t GetCountedPixels() const;
    // The base picture without bands, or 0.
    KROHBLK GetBaseBitmap() const { return m_Base; }

    // ---- The drawing's arithmetic ----
    // The column of level b (0..255) in a picture `width` wide, within 0..width - 1.
    static int ColumnOfLevel(int level, int width);
    // The rows from the top where a level holding `fraction` of the pixels
    // starts (upper) and ends (lower) in a picture `height` high; they may
    // lie outside 0..height - 1.
    static int UpperRow(double fraction, int height);
    static int LowerRow(double fraction, int height);
    // The picture's colour of a coverage mask (bit 0 red, 1 green, 2 blue,
    // 3 luminance) as 0xRRGGBB.
    static uint32_t MaskColor(int mask);

private:
    int Count(KROOBJ image);
    int DrawBase(int width, int height);
    int DrawBands(int shadow, int highlight);

    KROHBLK m_Base;
    KROHBLK m_Shown;
    KROOBJ m_Image;
    int m_Shadow;
    int m_Highlight;
    uint32_t m_Counts[4][256];
    int64_t m_Counted;
    int64_t m_ImagePixels;
    int m_Width;
    int m_Height;
    // Blending colour c over byte v with opacity a is m_T2[a][v] + m_T1[a][c].
    uint8_t m_T1[256][256];
    uint8_t m_T2[256][256];
};
