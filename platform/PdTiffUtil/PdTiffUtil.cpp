/*
 * Reads 8-bit TIFFs that are not tiled through libtiff, one scanline at a time, and hands each
 * pixel on as 3 bytes. BeginTiffDecode checks the layout before it stores anything, so a non-null
 * g_decode.tif means a running decode and a held lock. GetTiffLine then walks g_decode.row upward,
 * and EndTiffDecode, called on the same thread as Begin, closes the file and gives up the lock.
 */
#include "PdTiffUtil.h"

#include <tiffio.h>
#include <windows.h>

#include <vector>

namespace {

constexpr uint64_t kMaxPixels = 120ull * 1000 * 1000;

// The one decode in progress, guarded by a lock held from Begin to End.
struct TiffDecode {
    TIFF* tif = nullptr;
    uint32_t width = 0, height = 0, row = 0;
    uint16_t samples = 0;
    std::vector<uint8_t> line;
};

CRITICAL_SECTION* Lock() {
    static CRITICAL_SECTION cs;
    static bool made = [] { InitializeCriticalSection(&cs); return true; }();
    (void)made;
    return &cs;
}

TiffDecode g_decode;

void Quiet(const char*, const char*, va_list) {}

void Reset() {
    if (g_decode.tif) TIFFClose(g_decode.tif);
    g_decode = TiffDecode();
}

}  // namespace

extern "C" {

int BeginTiffDecode(const char* path, int* width, int* height, int* colourKind, int* bottomUp) {
    if (!path || !width || !height || !colourKind || !bottomUp) return 1;
    EnterCriticalSection(Lock());
    if (g_decode.tif) { LeaveCriticalSection(Lock()); return 2; }
    // libtiff keeps these handlers for the whole process, so other users of the same library copy
    // fall silent too.
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif) { LeaveCriticalSection(Lock()); return 3; }
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 0, planar = PLANARCONFIG_CONTIG, photo = 0, orient = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Without this tag photo stays 0, which is PHOTOMETRIC_MINISWHITE, and the file is refused
    // below.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orient);
    int kind = -1;
    if (photo == PHOTOMETRIC_RGB && spp >= 3) kind = PDTIFF_KIND_RGB;
    else if (photo == PHOTOMETRIC_YCBCR && spp == 3) kind = PDTIFF_KIND_YCC;
    else if ((photo == PHOTOMETRIC_MINISBLACK) && spp == 1) kind = PDTIFF_KIND_GREY;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
    bool fits = w > 0 && h > 0 && w <= 0x7FFFFFFF / 4 && (uint64_t)w * h <= kMaxPixels;
    // The scanline size test also turns away subsampled YCbCr: 100 pixels at 2x2 take 150 bytes a
    // row, not 300.
    if (kind < 0 || bits != 8 || planar != PLANARCONFIG_CONTIG || !fits || TIFFIsTiled(tif) ||
        (uint64_t)TIFFScanlineSize(tif) != (uint64_t)w * spp) {
        TIFFClose(tif);
        LeaveCriticalSection(Lock());
        return 4;
    }
    g_decode.tif = tif;
    g_decode.width = w;
    g_decode.height = h;
    g_decode.samples = spp;
    g_decode.line.assign((size_t)w * spp, 0);
    *width = (int)w;
    *height = (int)h;
    *colourKind = kind;
    *bottomUp = orient == ORIENTATION_BOTLEFT ? 0 : 1;
    return 0;  // the lock stays held until EndTiffDecode
}

int GetTiffLine(uint8_t* row, int* more) {
    if (!row || !more || !g_decode.tif) return 1;
    *more = 0;
    if (g_decode.row >= g_decode.height) return 2;
    // A failed read leaves row where it is and the decode open, so EndTiffDecode is still due.
    if (TIFFReadScanline(g_decode.tif, g_decode.line.data(), g_decode.row, 0) < 0) return 3;
    const uint8_t* s = g_decode.line.data();
    // Steps by the stored sample count, so a fourth sample such as alpha is dropped. YCbCr samples
    // pass through unconverted.
    for (uint32_t x = 0; x < g_decode.width; ++x, s += g_decode.samples) {
        if (g_decode.samples == 1) {
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = s[0];
        } else {
            row[x * 3] = s[0]; row[x * 3 + 1] = s[1]; row[x * 3 + 2] = s[2];
        }
    }
    ++g_decode.row;
    *more = g_decode.row < g_decode.height ? 1 : 0;
    return 0;
}

void EndTiffDecode(void) {
    if (!g_decode.tif) return;
    Reset();
    LeaveCriticalSection(Lock());
}

}  // extern "C"
