// The whole render of ProcessImageToOutput, band by band: each band of output
// rows is sampled from the source (with the two rows above and below that the
// detail plane needs), given its detail, tone and colour, and written into
// the raster while it is still in the cache. No picture-sized intermediate is
// made; the bytes are those of the two stages run one after the other.
#pragma once
#include <stdint.h>
#include "VavuVadod.h"
#include "FImage.h"

// Renders the settings' window of the source into the raster, whose bounds
// and depth must already be the window's size and the settings' bits.
// Progress: `geometry` and `tone` (both null, or both set) get the reports of
// the first and second stage, row by row in order, paced by the rows done.
// False when cancelled; throws FExceptionPixelProc2 (and the library's other
// exceptions) on failure.
bool RenderBands(const FImageRGB16& src, const ProcessSettings* settings, KROOBJ raster, ProgressRange* geometry,
                 ProgressRange* tone);
