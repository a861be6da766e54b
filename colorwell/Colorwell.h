// Colorwell.dll: the print-matching library. The classes PDDI and PDDI_PIM
// reach the printer driver's support library; the functions below test image
// files for print-image-matching (PIM) data and make PIM-corrected bitmaps.
#pragma once
#include <kroPltfm.h>

#include "ColorwellApi.h"
#include "PDDI.h"
#include "PDDI_PIM.h"

extern "C" {

// 1 when the file carries print-matching data (type 2, 4 or 6), else 0.
COLORWELL_API int CheckIsPIM(const char* path);
// The corrected picture as a packed 24-bit DIB in a kroPltfm heap block that
// the caller frees; with fullSize 0 reduced to fit 640 x 480. 0 on failure.
COLORWELL_API KROHBLK GetEnhanceDibFromPIMFile(const char* path, int fullSize);
// Writing corrected pictures back into files is not done: reports success and
// leaves the file as it is.
COLORWELL_API int SaveBackPIMFile(const char* path, KROHBLK dib);

}
