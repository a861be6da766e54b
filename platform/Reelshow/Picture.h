// A picture prepared for the window: the clip's DIB fitted into the frame
// size on the background colour, as top-down 0x00RRGGBB pixels.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace REELSHOW {

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
};
typedef std::shared_ptr<const Picture> PicturePtr;

// How a picture is fitted into the frame (from the timeline's header).
struct FitOptions {
    int Width = 0, Height = 0;   // the frame
    int Margin = 0;
    int KeepAspect = 1, UpScale = 0, Center = 1, Smooth = 1;
    uint32_t Back = 0;           // 0x00RRGGBB
};

// A frame filled with the background colour (null for a frame without pixels).
PicturePtr MakeBackground(int width, int height, uint32_t back);

// The packed DIB of a global block fitted into the frame; null when the block
// is not a usable DIB (no pixels, a zero or absurd size, a block shorter than
// its header says, a compression or depth other than 8, 24 or 32 bits
// uncompressed). The block is only read.
PicturePtr PictureFromDib(HGLOBAL block, const FitOptions& fit);

}  // namespace REELSHOW
