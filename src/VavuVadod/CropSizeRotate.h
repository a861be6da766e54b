// First stage of processing: crop, scale and rotate the linear working image
// into the output window, encode it perceptually, and make the detail plane
// (perceptual luminance minus its blur) used for sharpening.
#pragma once
#include <stdint.h>
#include <atomic>
#include <memory>
#include "VavuVadod.h"
#include "FImage.h"

// 16 x 16 phases (vertical, horizontal) of 4 x 4 taps (row, column); each
// phase's weights sum to about 65536.
struct FResampleKernel {
    int32_t Weight[16][16][4][4];
    int32_t MaxAbsWeight;      // largest |weight|
    int32_t MaxPhaseAbsSum;    // largest sum of |weight| over one phase
};

FResampleKernel* CreateResampleKernel(double scaleX, double scaleY);
void CreateRadialSincKernel(FResampleKernel* kernel, double scaleX, double scaleY);
void CreateSeparableSincKernel(FResampleKernel* kernel, double scaleX, double scaleY);

// One channel triple from the 4 x 4 neighbourhood of the 1/16-pixel position
// (x16, y16); sums are exact (64-bit), results held to the forward table's
// range -4096 .. 61439 (their 16-bit patterns index it).
void InterpolatePixel(const FImageRGB16& src, int32_t x16, int32_t y16, const FResampleKernel& kernel,
                      int32_t out[3]);

struct FRect32 {
    int32_t Left, Top, Right, Bottom;
};

struct FKernelLanes;

// The sampling walk of the first stage: set up once for a source, a scaled
// size, a window and a rotation, then run over any rows of the window. Every
// output pixel depends on its position alone, so rows may be made in any
// order, in pieces, on any thread.
class FGeometryWalk {
public:
    // Throws FExceptionPixelProc2 for a bad rotation, a source smaller than the
    // kernel or (when nothing is scaled) a window outside the picture.
    FGeometryWalk(const FImageRGB16& src, const FRect32& srcRect, int32_t srcW, int32_t srcH, int32_t scaledW,
                  int32_t scaledH, const FRect32& outWindow, int32_t rotation, const FLUT* forward);
    ~FGeometryWalk();
    FGeometryWalk(const FGeometryWalk&) = delete;
    FGeometryWalk& operator=(const FGeometryWalk&) = delete;

    int32_t Width() const { return m_OutW; }
    int32_t Height() const { return m_OutH; }
    bool Turned() const { return m_Turned; }
    double DetailScale() const { return m_Answer; }   // scale factor for the detail plane

    // Window rows [first, end): row i's encoded pixels at work + (i - first) *
    // workStride and its perceptual luminance at luma + (i - first) * lumaStride
    // (strides in 16-bit elements).
    void MakeRows(int32_t first, int32_t end, int16_t* work, intptr_t workStride, int16_t* luma,
                  intptr_t lumaStride) const;

private:
    bool SafeFor32BitSums(int32_t first, int32_t end) const;
    void FindTileMaxima(int32_t ty) const;

    const FImageRGB16& m_Src;
    int32_t m_W, m_H, m_OutW, m_OutH;
    FRect32 m_Win;
    bool m_Turned, m_Copy;
    double m_Answer;
    int64_t m_X0, m_dXc, m_dXr, m_Y0, m_dYc, m_dYr;   // 16.16 source position of scaled pixel (0, 0) and its steps
    const int16_t* m_F;
    std::unique_ptr<FResampleKernel> m_Kernel;
    std::unique_ptr<FKernelLanes> m_Lanes;
    // Largest |value| of each tile of kTile x kTile source pixels, by rows of
    // tiles, each row found when a walk first reads it (by any thread: a row
    // found twice gets the same values).
    static const int32_t kTile = 32;
    int32_t m_TilesX, m_TilesY;
    mutable std::unique_ptr<std::atomic<int32_t>[]> m_TileMax;
    mutable std::unique_ptr<std::atomic<uint8_t>[]> m_TileRowFound;
};

// Scale factor for the detail plane, or 0.0 on cancel.
double CropSizeRotateMore(const FImageRGB16& src, const FRect32& srcRect, int32_t srcW, int32_t srcH,
                          int32_t scaledW, int32_t scaledH, const FRect32& outWindow, int32_t rotation,
                          const FLUT* forward, FImageRGB16* outWork, FImageGray16* outLuma,
                          ProgressRange* progress);

void MakeDetailPlane(FImageGray16* plane, double scale);

// The separable 5-tap blur of the detail plane for a scale factor.
struct FDetailTaps {
    int32_t C, D, E;   // outer, inner and centre taps (4096 = 1.0)
    explicit FDetailTaps(double scale);
};

// One row of the detail plane: rows[2] minus its blur, from the five rows
// y - 2 .. y + 2 (edge rows repeated by the caller). V is scratch for W + 4
// values; out may be rows[2] itself.
void MakeDetailRow(const int16_t* const rows[5], int32_t W, const FDetailTaps& taps, int16_t* V, int16_t* out);

