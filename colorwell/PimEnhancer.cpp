/*
 * Turns an image file into a corrected 24-bit bitmap by passing its rows through the PIM library.
 * GetEnhanceDib runs the steps as one chain: open the library on the file, choose the mode, decode
 * the rows into decoded_, perhaps reduce them into reduced_, feed them in, collect the output in
 * dib_ and swap its colour bytes. The steps share their results through the members, so their
 * order is fixed, and a step that fails leaves its buffers for Release to free. CheckIsPIM needs
 * only the opening step and the type query.
 */
#include "PimEnhancer.h"
#include "PackedDib.h"

#include <PdExifUtil.h>
#include <PdTiffUtil.h>

#include <string.h>

#include <new>
#include <string>

namespace {

enum { kKindYcc = 1, kKindRgb = 2 };

// 0 and 1 to 7 let the work go on; everything else is a failure.
bool CheckStatus(int status) { return status >= 0 && status <= 7; }

// A file is read as TIFF when its name's extension starts with ".tif"; a dot
// in a folder name does not count.
bool IsTiffName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    // The last dot counts: ".tiff" matches too, while "a.tif.jpg" does not.
    const char* dot = strrchr(name, '.');
    return dot && _strnicmp(dot, ".tif", 4) == 0;
}

// Allocates the rows of a decoded picture, its size computed in 64 bits.
uint8_t* AllocRows(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    uint64_t bytes = (uint64_t)width * (uint64_t)height * 3;
    if (bytes > colorwell::kMaxPixelBytes) return nullptr;
    return new (std::nothrow) uint8_t[(size_t)bytes]();
}

struct BlockLock {
    KROHBLK block;
    uint8_t* p;
    explicit BlockLock(KROHBLK b) : block(b), p((uint8_t*)kroHeapLock(0, b, 0)) {}
    ~BlockLock() { if (p) kroHeapUnlock(0, block, 1); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
};

}  // namespace

int CPimEnhancer::CheckIsPIM(const char* path) {
    int type = 0;
    bool ok = OpenPim(path) && CheckStatus(PimGetInfoType(pim_, &type));
    Release(true);
    return ok && (type == 2 || type == 4 || type == 6) ? 1 : 0;
}

KROHBLK CPimEnhancer::GetEnhanceDib(const char* path, int fullSize) {
    fullSize_ = fullSize;
    // The chain stops at the first failure, so no step sees members that an earlier one did not
    // fill. The first PimSetInput must answer exactly 4, whereas SetInputColorSpace accepts any
    // value from 0 up.
    bool ok = OpenPim(path) && SelectPimMode() && PimSetInput(pim_, PIM_INPUT_YCC) == 4 &&
              DecodeSource(path) && SetInputColorSpace() && FitPreviewSize() && FeedRows() && ReceiveRows();
    if (!ok) {
        Release(true);
        return 0;
    }
    SwapRedBlue();
    KROHBLK dib = dib_;
    // Keeps the block but frees the rest; dib_ is then cleared by hand, or the destructor's
    // Release(true) would free a block the caller now owns.
    Release(false);
    dib_ = 0;
    return dib;
}

bool CPimEnhancer::OpenPim(const char* path) {
    if (!path) return false;
    std::string copy(path);
    int rc = PimOpen(copy.c_str(), &pim_);
    if (!CheckStatus(rc)) {
        if (pim_) PimClose(pim_);
        pim_ = nullptr;
        return false;
    }
    return pim_ != nullptr;
}

bool CPimEnhancer::SelectPimMode() {
    int type = 0;
    if (!CheckStatus(PimGetInfoType(pim_, &type))) return false;
    return CheckStatus(PimSetMode(pim_, type == 2 ? PIM_MODE_BASIC : PIM_MODE_FULL));
}

bool CPimEnhancer::DecodeSource(const char* path) {
    return IsTiffName(path) ? DecodeTiff(path) : DecodeExif(path);
}

bool CPimEnhancer::DecodeExif(const char* path) {
    int w = 0, h = 0;
    if (BeginYccDecode(path, &w, &h) != 0) return false;
    decoded_ = AllocRows(w, h);
    if (!decoded_) { EndYccDecode(); return false; }
    sourceWidth_ = w;
    sourceHeight_ = h;
    // Stored from the last row upward: the bitmap is bottom-up.
    const size_t stride = (size_t)w * 3;
    // With 3 rows the first decoded line lands in row 2 and the last in row 0. A failing line or a
    // zero in more ends the loop; rows not reached keep the zeros from AllocRows.
    for (int row = h - 1; row >= 0; --row) {
        int more = 0;
        if (GetYccLine(decoded_ + (size_t)row * stride, &more) != 0 || !more) break;
    }
    EndYccDecode();
    inputKind_ = kKindYcc;
    return true;
}

bool CPimEnhancer::DecodeTiff(const char* path) {
    int w = 0, h = 0, kind = -1, bottomUp = 0;
    if (BeginTiffDecode(path, &w, &h, &kind, &bottomUp) != 0) return false;
    decoded_ = AllocRows(w, h);
    if (!decoded_) { EndTiffDecode(); return false; }
    sourceWidth_ = w;
    sourceHeight_ = h;
    const size_t stride = (size_t)w * 3;
    for (int i = 0; i < h; ++i) {
        int row = bottomUp == 1 ? h - 1 - i : i;
        int more = 0;
        if (GetTiffLine(decoded_ + (size_t)row * stride, &more) != 0 || !more) break;
    }
    EndTiffDecode();
    // Tested after EndTiffDecode, so the decoder is closed for a refused kind too; decoded_ is
    // left to Release.
    if (kind != 0) return false;
    inputKind_ = kKindRgb;
    return true;
}

bool CPimEnhancer::SetInputColorSpace() {
    int code = inputKind_ == kKindYcc ? PIM_INPUT_YCC : inputKind_ == kKindRgb ? PIM_INPUT_RGB : 0;
    return code != 0 && PimSetInput(pim_, code) >= 0;
}

// Sets the size and stride that the later steps use. Only a preview larger than 640 by 480 is
// reduced, by the greater ratio so that both sides fit: 3000 x 2000 gives ratios 4.69 and 4.17,
// hence 640 x 426.
bool CPimEnhancer::FitPreviewSize() {
    dim_.height = sourceHeight_;
    dim_.width = sourceWidth_;
    dim_.stride = sourceWidth_ * 3;
    feed_ = decoded_;
    if (fullSize_ || (sourceWidth_ <= 640 && sourceHeight_ <= 480)) return true;
    double rx = sourceWidth_ / 640.0, ry = sourceHeight_ / 480.0;
    if (rx > ry) {
        dim_.width = 640;
        dim_.height = (int)(sourceHeight_ / rx);
    } else {
        dim_.width = (int)(sourceWidth_ / ry);
        dim_.height = 480;
    }
    // A very thin picture keeps at least one pixel across.
    if (dim_.width < 1) dim_.width = 1;
    if (dim_.height < 1) dim_.height = 1;
    dim_.stride = (int)colorwell::AlignedStride24(dim_.width);
    reduced_ = colorwell::ResizeRgb24(sourceWidth_, sourceHeight_, dim_.width, dim_.height, decoded_,
                                      sourceWidth_ * 3);
    // feed_ borrows either decoded_ or reduced_ and is not freed itself. Unreduced rows carry no
    // padding and reduced ones do, which is why its readers step by dim_.stride.
    feed_ = reduced_;
    return reduced_ != nullptr;
}

bool CPimEnhancer::FeedRows() {
    const int quality = fullSize_ ? 200 : 100;
    if (!CheckStatus(PimBeginInput(pim_, &dim_, quality))) return false;
    for (int r = 0; r < dim_.height; ++r)
        if (!CheckStatus(PimPutRow(pim_, feed_ + (size_t)r * dim_.stride))) return false;
    return CheckStatus(PimEndInput(pim_));
}

bool CPimEnhancer::ReceiveRows() {
    const int quality = fullSize_ ? 200 : 100;
    if (!CheckStatus(PimBeginOutput(pim_, &dim_, quality))) return false;
    dib_ = colorwell::CreatePackedDib(dim_.width, dim_.height, 24, 720, 0);
    if (!dib_) return false;
    bool ok = true;
    {
        BlockLock lock(dib_);
        if (!lock.p) return false;
        uint8_t* pixels = lock.p + 40;
        const size_t dibStride = (size_t)colorwell::AlignedStride24(dim_.width);
        int out = 0;
        for (int r = 0; ok && r < dim_.height; ++r) {
            // The number of rows ready may differ from call to call, so out counts them across the
            // calls. The bound is checked before writing: with 480 rows and out at 470, an answer
            // of 11 is refused.
            int n = PimRowsReady(pim_, feed_ + (size_t)r * dim_.stride);
            // A negative answer is a status; more rows than the bitmap holds is a fault.
            if (n < 0 || n > dim_.height - out) { ok = false; break; }
            for (int k = 0; k < n; ++k, ++out) {
                if (PimGetRow(pim_, pixels + (size_t)out * dibStride) < 0) { ok = false; break; }
            }
        }
    }
    return ok && CheckStatus(PimEndOutput(pim_));
}

// A DIB stores blue first. The swap works in place, right behind the 40-byte header because 24-bit
// bitmaps have no palette, and leaves row padding alone.
void CPimEnhancer::SwapRedBlue() {
    BlockLock lock(dib_);
    if (!lock.p) return;
    uint8_t* pixels = lock.p + 40;
    const size_t stride = (size_t)colorwell::AlignedStride24(dim_.width);
    for (int y = 0; y < dim_.height; ++y) {
        uint8_t* px = pixels + (size_t)y * stride;
        for (int x = 0; x < dim_.width; ++x, px += 3) {
            uint8_t t = px[0];
            px[0] = px[2];
            px[2] = t;
        }
    }
}

// Can run repeatedly, since pointers are nulled once freed; GetEnhanceDib calls it and the
// destructor calls it again.
void CPimEnhancer::Release(bool freeDib) {
    if (pim_) PimClose(pim_);
    pim_ = nullptr;
    if (freeDib && dib_) kroHeapFree(0, dib_);
    if (freeDib) dib_ = 0;
    delete[] decoded_;
    decoded_ = nullptr;
    delete[] reduced_;
    reduced_ = nullptr;
    feed_ = nullptr;
}
