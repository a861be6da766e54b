// Drawing a provider's picture into a frame: the same for the screen and the printer.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "KroCore.h"

namespace kroprint {

// 24-bit rows, top row first, each padded to 4 bytes (a top-down DIB).
struct PictureBits {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Bgr;
};

// The pixels of an image's layer 1, turned 90 degrees clockwise when rotate. False without pixels.
bool ReadPicture(KROOBJ image, bool rotate, PictureBits* out);
// The largest rectangle of the picture's aspect inside box, centred.
RECT FitInto(const RECT& box, int width, int height);
// Stretches the picture into FitInto(box). False when GDI refused.
bool DrawFitted(HDC dc, const RECT& box, const PictureBits& picture);
// A file name (without its folder) centred in the room, in a font that fits its height.
void DrawCaption(HDC dc, const RECT& room, const std::string& path);
// The image's width and height (KRO_IMAGE_GET_INFO), 0 x 0 for none.
SIZE ImageSize(KROOBJ image);

}  // namespace kroprint
