// First stage of processing: crop, scale and rotate the linear working image
// into the output window, encode it perceptually, and make the detail plane
// (perceptual luminance minus its blur) used for sharpening.
#pragma once
#include <stdint.h>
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
// (x16, y16); sums are exact (64-bit), results held to the 16-bit range.
void InterpolatePixel(const FImageRGB16& src, int32_t x16, int32_t y16, const FResampleKernel& kernel,
                      int16_t out[3]);

// A kroPltfm block with its wrapper; the block stays locked while wrapped.
template <class T>
struct FBlockImage {
    KROHBLK Block = 0;
    T* Image = nullptr;
};

struct FRect32 {
    int32_t Left, Top, Right, Bottom;
};

// Scale factor for the detail plane, or 0.0 on cancel.
double CropSizeRotateMore(const FImageRGB16& src, const FRect32& srcRect, int32_t srcW, int32_t srcH,
                          int32_t scaledW, int32_t scaledH, const FRect32& outWindow, int32_t rotation,
                          const FLUT* forward, FImageRGB16* outWork, FImageGray16* outLuma,
                          ProgressRange* progress);

void MakeDetailPlane(FImageGray16* plane, double scale);

// 1 or 0; on 1 the caller owns both blocks (see FreeBlockImage).
int RunGeometryStage(const FImageRGB16& src, const ProcessSettings* settings,
                     FBlockImage<FImageRGB16>* outWork, FBlockImage<FImageGray16>* outPlane,
                     ProgressRange* progress);

// Allocates and locks a block of exactly `bytes` bytes; 0 when too large or refused.
KROHBLK AllocLockedBlock(uint64_t bytes, void** address);
template <class T>
void FreeBlockImage(FBlockImage<T>* b) {
    delete b->Image;
    b->Image = nullptr;
    if (b->Block) {
        kroHeapUnlock(0, b->Block, 0);
        kroHeapFree(0, b->Block);
        b->Block = 0;
    }
}
