// CPimEnhancer: one reading of an image file through the PIM library, either
// asking for its print-matching type or making the corrected 24-bit bitmap.
#pragma once
#include <stdint.h>

#include <PDPIM2.h>
#include <kroPltfm.h>

class CPimEnhancer {
public:
    CPimEnhancer() = default;
    ~CPimEnhancer() { Release(true); }
    CPimEnhancer(const CPimEnhancer&) = delete;
    CPimEnhancer& operator=(const CPimEnhancer&) = delete;

    // 1 when the file carries print-matching data of type 2, 4 or 6.
    int CheckIsPIM(const char* path);
    // The corrected bitmap (the caller owns the block), or 0.
    KROHBLK GetEnhanceDib(const char* path, int fullSize);

private:
    bool OpenPim(const char* path);
    bool SelectPimMode();
    bool DecodeSource(const char* path);
    bool DecodeExif(const char* path);
    bool DecodeTiff(const char* path);
    bool SetInputColorSpace();
    bool FitPreviewSize();
    bool FeedRows();
    bool ReceiveRows();
    void SwapRedBlue();
    void Release(bool freeDib);

    int fullSize_ = 0;
    int sourceHeight_ = 0;
    int sourceWidth_ = 0;
    uint8_t* decoded_ = nullptr;
    PIMHANDLE pim_ = nullptr;
    KROHBLK dib_ = 0;
    const uint8_t* feed_ = nullptr;
    PimDimension dim_ = {0, 0, 0};  // output height, output width, stride
    int inputKind_ = 0;             // 1 YCC, 2 RGB
    uint8_t* reduced_ = nullptr;
};
