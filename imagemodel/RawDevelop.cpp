/*
 * Develops a raw image through the SDK session into layer 1 of its image object, and moves
 * adjustment values between the block, the object and the raw file. DevelopRaw copies the caller's
 * block, takes the file's lock, and lets DevelopSession configure the session, run the SDK and
 * pass the result to CopyResultToImage, which converts it band by band. SaveRawAdjustments takes
 * the same lock, because it rewrites the file that a develop reads. The lock and cancel events
 * live in the object's session data, so CancelWaitingDevelop can reach a wait started by another
 * call. Reading the adjustments or the develop size takes no lock here.
 */
#include "RawDevelop.h"

#include "ImageProperties.h"
#include "PropertyFormat.h"
#include "RenderLock.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace CImageObject {

namespace {

// Bounds the conversion buffer: a 6000-pixel row at 24 bits takes 18000 bytes, so a band takes
// 1152000 bytes however tall the picture is.
const int32_t kBandRows = 64;

// Lies on DevelopSession's stack, so it is valid only while the SDK's process call runs. The
// session is carried along because cancelling needs it as well as the progress record.
struct DevelopContext {
    const DevelopProgress* Progress;
    K7RSESSION Session;
};

// Spreads the SDK's position over the caller's range: with From 20 and To 80, a position of 50
// becomes 20 + 60 * 50 / 100 = 50.
void __cdecl DevelopCallback(void* context, int16_t value) {
    const DevelopContext* c = static_cast<const DevelopContext*>(context);
    if (!c || !c->Progress) return;
    int32_t v = value;
    const DevelopProgress* p = c->Progress;
    if (p->To > p->From) {
        // Clamped on both sides, so that the scaled value cannot leave From..To. Values passed on
        // unscaled are not clamped.
        const int32_t sdk = v < 0 ? 0 : v > 100 ? 100 : v;
        // The product is formed in 64 bits, since a wide range times 100 could overflow 32 bits.
        v = p->From + (int32_t)((int64_t)(p->To - p->From) * sdk / 100);
    }
    ReportDevelopProgress(p, v);
    // Asked after the report, so a cancel requested while the report is handled takes effect in
    // this same callback.
    if (IsDevelopCancelled(p)) K7RCancelProcessImage(c->Session);
}

// The stored rotation of the session's file: 0, 90, 180 or 270.
int SessionRotation(K7RSESSION s) {
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    if (!K7RGetProperty(s, "ROTATION", text)) return 0;
    int r = atoi(text);
    // The remainder of a negative number is negative in C++, hence the added turn: -90 gives -90,
    // then 270, while 450 gives 90 at once. An angle such as 45 passes this step and is turned
    // into 0 by the next.
    r = ((r % 360) + 360) % 360;
    return (r == 90 || r == 180 || r == 270) ? r : 0;
}

// What a develop on the loaded session delivers: the turned full size, or
// the (cut) rectangle of the picture scaled to size.
bool ResultSize(K7RSESSION s, const KroRect* rect, KroSize size, int32_t* w, int32_t* h) {
    // The size must agree with what the SDK is asked for, because CopyResultToImage uses it as the
    // limit for reading the SDK's rows.
    if (!rect) {
        const int32_t W = K7RImageWidth(s), H = K7RImageHeight(s);
        const int r = SessionRotation(s);
        const bool swap = r == 90 || r == 270;
        *w = swap ? H : W;
        *h = swap ? W : H;
    } else if (rect->Right <= rect->Left || rect->Bottom <= rect->Top) {
        *w = size.Width;
        *h = size.Height;
    } else {
        *w = std::min(size.Width, rect->Right) - std::max(0, rect->Left);
        *h = std::min(size.Height, rect->Bottom) - std::max(0, rect->Top);
    }
    // A rectangle wholly outside the scaled picture ends here. With size 800 x 600, the rectangle
    // {700, 500, 900, 700} gives 100 x 100, but a Left of 900 gives 800 - 900 = -100 and fails.
    return *w > 0 && *h > 0;
}

// Layer 1 of the image (borrowed), made as a raster of the image's size and
// depth when there is none.
KROOBJ TargetLayer(KROOBJ image, int32_t w, int32_t h, int32_t bits) {
    if (KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1)) return layer;
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    if (!raster) return 0;
    KroRect bounds = {0, 0, w, h};
    // Bounds and depth are set before the raster becomes a layer, and the first call that fails
    // skips the rest.
    bool ok = KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds) &&
              KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, bits) && KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    // Gives up this function's own reference on success and failure alike. The layer is then
    // fetched from the image again, so the caller gets the image's layer and must not release it.
    Kro0Release(raster);
    return ok ? (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1) : 0;
}

// One row of SDK pixels as the image's B, G, R pixels. One loop per pixel
// type: a full-size result is some 24 million pixels.
void ConvertRow(const uint8_t* src, int pixelType, int32_t w, int32_t bits, uint8_t* out) {
    // The 8-bit target. RGB sources have their first and third samples swapped, while BGRX already
    // has the target's order and only loses its fourth byte.
    if (bits == 24) {
        switch (pixelType) {
        case K7R_PIXEL_RGB24:
            for (int32_t x = 0; x < w; ++x, out += 3, src += 3) {
                out[0] = src[2]; out[1] = src[1]; out[2] = src[0];
            }
            break;
        case K7R_PIXEL_BGRX32:
            for (int32_t x = 0; x < w; ++x, out += 3, src += 4) {
                out[0] = src[0]; out[1] = src[1]; out[2] = src[2];
            }
            break;
        // A sample 0x1234 is stored as the bytes 34 12, so the odd offsets 1, 3 and 5 hold the
        // high bytes of R, G and B.
        default:   // 16-bit R, G, B, little-endian: the high bytes
            for (int32_t x = 0; x < w; ++x, out += 3, src += 6) {
                out[0] = src[5]; out[1] = src[3]; out[2] = src[1];
            }
            break;
        }
        return;
    }
    // Rows of the 48-bit band start at multiples of 6 bytes, so the 16-bit writes stay aligned.
    uint16_t* o = reinterpret_cast<uint16_t*>(out);
    switch (pixelType) {
    case K7R_PIXEL_RGB48:
        // The SDK's full samples.
        for (int32_t x = 0; x < w; ++x, o += 3, src += 6) {
            // Read through memcpy because nothing here guarantees that the SDK's rows are aligned
            // for 16-bit access.
            uint16_t r, g, b;
            memcpy(&r, src, 2);
            memcpy(&g, src + 2, 2);
            memcpy(&b, src + 4, 2);
            o[0] = b; o[1] = g; o[2] = r;
        }
        break;
    case K7R_PIXEL_BGRX32:
        // Multiplying by 257 repeats the byte in both halves, so the full range is kept: 0 stays
        // 0, 128 becomes 32896 (0x8080) and 255 becomes 65535.
        for (int32_t x = 0; x < w; ++x, o += 3, src += 4) {
            o[0] = (uint16_t)(src[0] * 257); o[1] = (uint16_t)(src[1] * 257); o[2] = (uint16_t)(src[2] * 257);
        }
        break;
    default:   // 8-bit R, G, B widened
        for (int32_t x = 0; x < w; ++x, o += 3, src += 3) {
            o[0] = (uint16_t)(src[2] * 257); o[1] = (uint16_t)(src[1] * 257); o[2] = (uint16_t)(src[0] * 257);
        }
        break;
    }
}

// Copies the session's result into layer 1 of the image, in bands of 64 rows.
int CopyResultToImage(KROOBJ image, K7RSESSION s, int32_t resultW, int32_t resultH) {
    const int pixelType = K7RGetImagePixelType(s);
    // ConvertRow's default branches take whatever type is left over, so they depend on other types
    // being refused here.
    if (pixelType != K7R_PIXEL_RGB24 && pixelType != K7R_PIXEL_BGRX32 && pixelType != K7R_PIXEL_RGB48) return 0;
    if (K7RImageWidth(s) <= 0 || K7RImageHeight(s) <= 0) return 0;
    KroSize size = {0, 0};
    if (!KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size) || size.Width < 1 || size.Height < 1) return 0;
    // More than the result holds would be read past its rows.
    if (size.Width > resultW || size.Height > resultH) return 0;
    const int32_t bits = (int32_t)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH);
    if (bits != 24 && bits != 48) return 0;
    void* rows = nullptr;
    int32_t stride = 0;
    if (!K7RGetDataBufferInfo(s, &rows, &stride) || !rows) return 0;
    const int32_t srcBytes = pixelType == K7R_PIXEL_RGB48 ? 6 : pixelType == K7R_PIXEL_BGRX32 ? 4 : 3;
    // Each source row must hold the whole result width. The product is 64-bit so that it cannot
    // wrap, and a negative stride fails the test too.
    if (stride < (int64_t)resultW * srcBytes) return 0;
    KROOBJ layer = TargetLayer(image, size.Width, size.Height, bits);
    if (!layer) return 0;

    // Band rows are packed without padding: 5 pixels at 24 bits take 15 bytes, not 16.
    const int32_t rowBytes = bits / 8 * size.Width;
    std::vector<uint8_t> band((size_t)rowBytes * kBandRows);
    const uint8_t* base = static_cast<const uint8_t*>(rows);
    for (int32_t top = 0; top < size.Height; top += kBandRows) {
        // The last band may be shorter: 100 rows are written as 64 and then 36.
        const int32_t n = std::min(kBandRows, size.Height - top);
        for (int32_t i = 0; i < n; ++i)
            ConvertRow(base + (size_t)(top + i) * stride, pixelType, size.Width, bits, &band[(size_t)i * rowBytes]);
        PixelBufferDesc d = {1, band.data(), 0, top, size.Width, top + n, bits, rowBytes};
        // A failed write ends the copy at once, and the bands already written stay in the layer.
        if (!KroCall(layer, KRO_RASTER_WRITE, (intptr_t)&d)) return 0;
    }
    return 1;
}

// The white balance of the block as the SDK's override and the image's
// description. The file itself is not written by a develop.
void ApplyWhiteBalance(KROOBJ image, K7RSESSION s, int index) {
    const char* name = WhiteBalanceName(index);
    // An index without a name, or a name the SDK refuses, leaves the image's description as it
    // was.
    if (!name[0] || !K7RSetWhitebalanceOverride(s, name)) return;
    char text[K7R_PROPERTY_TEXT_MAX];
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by
    // hand.
    strncpy(text, name, sizeof text - 1);
    text[sizeof text - 1] = 0;
    // For the original white balance the description becomes the file's own text. If the file has
    // none, the general name copied above stays.
    if (index == WB_ORIGINAL) {
        char own[K7R_PROPERTY_TEXT_MAX] = "";
        if (K7RGetProperty(s, "WB_DESC_ORIG", own) && own[0]) {
            strncpy(text, own, sizeof text - 1);
            text[sizeof text - 1] = 0;
        }
    }
    SetTextProperty(image, PROP_WB_DESCRIPTION, text, true);
}

// Expects the file's lock to be held by the caller. The file's properties are read first, then the
// overrides and adjustments are set, and only then does the SDK process the picture.
int DevelopSession(KROOBJ image, K7RSESSION s, const AdjustSettings& a, const DevelopProgress* progress,
                   const KroRect* rect, KroSize size) {
    if (!s || !K7RGetImageProperties(s)) return 0;
    if (a.ChangeMask & ADJUST_CHANGE_WHITE_BALANCE) ApplyWhiteBalance(image, s, a.WhiteBalance);
    if (a.ChangeMask & ADJUST_CHANGE_COLOR_SPACE) K7RSetOutputColorspace(s, a.ColorSpace);
    switch (a.Mode) {
    case ADJUST_CUSTOM:
        // Every value, whatever the change bits say.
        K7RSetExposureAdjust(s, a.Exposure);
        K7RSetContrastAdjust(s, a.Contrast);
        K7RSetBlacknessAdjust(s, a.Blackness);
        K7RSetHighlightAdjust(s, a.Highlight);
        K7RSetSaturationAdjust(s, a.Saturation);
        K7RSetSharpnessAdjust(s, a.Sharpness);
        K7RSetFillLightAdjust(s, a.FillLight);
        K7RSetColorGains(s, a.ColorAdjustR, a.ColorAdjustG, a.ColorAdjustB);
        break;
    // Automatic mode takes none of the block's adjustment values; white balance and colour space
    // from the change bits still apply.
    case ADJUST_AUTO:
        K7REnableAutoProcessing(s);
        break;
    // Any other mode develops with the values stored in the file, and fails when the SDK cannot
    // use them.
    default:
        if (!K7RUseImageFileProps(s)) return 0;
        break;
    }
    const int32_t bits = (int32_t)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH);
    // Tested before the costly process call, so an unsuitable depth fails early.
    if (bits != 24 && bits != 48) return 0;
    // A 48-bit image is made from the SDK's 16-bit output.
    if (bits == 48 && !K7RSetHighPrecision(s, 1)) return 0;

    int32_t resultW = 0, resultH = 0;
    if (!ResultSize(s, rect, size, &resultW, &resultH)) return 0;
    DevelopContext context = {progress, s};
    // Without a progress record there is no callback, and so nothing here that could cancel a
    // running develop.
    K7RProgressProc callback = progress ? DevelopCallback : nullptr;
    int ok;
    if (!rect) {
        ok = K7RProcessImage(s, callback, &context);
    } else {
        // An empty rectangle stands for the whole scaled picture and reaches the SDK as null,
        // matching the full size that ResultSize returned for it.
        const bool whole = rect->Right <= rect->Left || rect->Bottom <= rect->Top;
        const K7RRect r = {rect->Left, rect->Top, rect->Right, rect->Bottom};
        ok = K7RProcessImage2(s, callback, &context, whole ? nullptr : &r, size.Width, size.Height);
    }
    if (!ok) return 0;
    return CopyResultToImage(image, s, resultW, resultH);
}

// Writes a read-only file with its attribute lifted; the attributes are put back.
class AttributeGuard {
public:
    // Keeps the caller's pointer, not a copy, so the path must outlive the guard. Only the
    // read-only bit is lifted.
    explicit AttributeGuard(const char* path) : m_Path(path), m_Attributes(::GetFileAttributesA(path)) {
        if (Ok() && (m_Attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesA(m_Path, m_Attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    }
    ~AttributeGuard() {
        // Compares with the attributes as they are now, so the file is touched only when they
        // differ from the saved ones.
        if (Ok() && ::GetFileAttributesA(m_Path) != m_Attributes) ::SetFileAttributesA(m_Path, m_Attributes);
    }
    AttributeGuard(const AttributeGuard&) = delete;
    AttributeGuard& operator=(const AttributeGuard&) = delete;
    bool Ok() const { return m_Attributes != INVALID_FILE_ATTRIBUTES; }

private:
    const char* m_Path;
    DWORD m_Attributes;
};

// Takes the image's per-file lock; the events are made on first use.
bool LockFile(RawDecodeSession* d, const char* path, const DevelopProgress* progress) {
    // The events stay in the session data after the call and serve the object's next develop or
    // save.
    if (!CreateFileLockEvents(path, &d->LockEvent, &d->CancelEvent)) return false;
    return TakeFileLock(path, d->LockEvent, d->CancelEvent, DevelopProgressStop,
                        const_cast<DevelopProgress*>(progress)) == FILE_LOCK_TAKEN;
}

}  // namespace

int DevelopRaw(KROOBJ image, const AdjustSettings* settings, const DevelopProgress* progress, const KroRect* rect,
               KroSize size) {
    RawDecodeSession* d = GetSessionData(image);
    if (!d || !settings) return 0;
    // Waiting for the lock handles messages from other threads, so the caller's block could change
    // meanwhile. The develop works from this copy.
    const AdjustSettings block = *settings;
    K7RSESSION s = CreateRawSession(image);
    char path[MAX_PATH];
    if (!s || !GetFilePath(image, path, sizeof path)) return 0;
    if (!LockFile(d, path, progress)) return 0;
    const int result = DevelopSession(image, s, block, progress, rect, size);
    // DevelopSession reports failure and cancel by its return value, so the lock is handed on in
    // those cases as well.
    GiveFileLock(path, d->LockEvent);
    return result;
}

int GetRawAdjustments(KROOBJ image, AdjustSettings* block) {
    if (!block) return 0;
    // The session must exist even for the as-shot values, although those are read from the
    // object's properties.
    K7RSESSION s = (K7RSESSION)KroCall(image, KRO_IMAGE_GET_RAW_SESSION);
    if (!s) return 0;
    if (block->Mode == ADJUST_AUTO) {
        // Seeded with the block's gains, so they are kept if the SDK supplies nothing.
        double r = block->ColorAdjustR, g = block->ColorAdjustG, b = block->ColorAdjustB;
        // A session that has not read its file yet does so first.
        if (!K7RGetAutoColorGains(s, &r, &g, &b) && K7RGetImageProperties(s)) K7RGetAutoColorGains(s, &r, &g, &b);
        block->ColorAdjustR = r;
        block->ColorAdjustG = g;
        block->ColorAdjustB = b;
        K7RGetAutoExposureAdjust(s, &block->Exposure);
        K7RGetAutoBlacknessAdjust(s, &block->Blackness);
        K7RGetAutoContrastAdjust(s, &block->Contrast);
        K7RGetAutoHighlightAdjust(s, &block->Highlight);
        K7RGetAutoSaturationAdjust(s, &block->Saturation);
        K7RGetAutoFillLightAdjust(s, &block->FillLight);
        K7RGetAutoSharpnessAdjust(s, &block->Sharpness);
    } else if (block->Mode == ADJUST_AS_SHOT) {
        GetStoredExposure(image, &block->Exposure);
        GetStoredBlackness(image, &block->Blackness);
        GetStoredContrast(image, &block->Contrast);
        GetStoredFillLight(image, &block->FillLight);
        GetStoredHighlight(image, &block->Highlight);
        GetStoredSharpness(image, &block->Sharpness);
        GetStoredSaturation(image, &block->Saturation);
        GetStoredColorGains(image, &block->ColorAdjustR, &block->ColorAdjustG, &block->ColorAdjustB);
        GetWhiteBalanceIndex(image, &block->WhiteBalance, 0);
    }
    // Says that the object has a session, not that every single value was found, since the
    // individual results are not checked.
    return 1;
}

int SaveRawAdjustments(KROOBJ image, AdjustSettings* block) {
    RawDecodeSession* d = GetSessionData(image);
    char path[MAX_PATH];
    if (!d || !block || !GetFilePath(image, path, sizeof path)) return 0;
    // There is no progress record here; CancelWaitingDevelop ends this wait through the cancel
    // event.
    if (!LockFile(d, path, nullptr)) return 0;
    int result = 0;
    K7RSESSION s = CreateRawSession(image);
    if (s && K7RGetImageProperties(s)) {
        K7RSetExposureAdjust(s, block->Exposure);
        K7RSetContrastAdjust(s, block->Contrast);
        K7RSetBlacknessAdjust(s, block->Blackness);
        K7RSetHighlightAdjust(s, block->Highlight);
        K7RSetSaturationAdjust(s, block->Saturation);
        K7RSetSharpnessAdjust(s, block->Sharpness);
        K7RSetFillLightAdjust(s, block->FillLight);
        K7RSetOutputColorspace(s, block->ColorSpace);
        K7RSetHighPrecision(s, block->HighPrecision);
        K7RSetColorGains(s, block->ColorAdjustR, block->ColorAdjustG, block->ColorAdjustB);
        // An empty text means that no white balance was set, and the description is then left
        // alone. The zeroed buffer also keeps the copy below terminated.
        char wb[K7R_PROPERTY_TEXT_MAX] = "";
        if (block->ChangeMask & ADJUST_CHANGE_WHITE_BALANCE) {
            const char* name = WhiteBalanceName(block->WhiteBalance);
            if (block->WhiteBalance == WB_ORIGINAL) K7RGetProperty(s, "WB_DESC_ORIG", wb);
            else if (name[0]) strncpy(wb, name, sizeof wb - 1);
            // Emptied when the SDK refuses the text, so that the object does not describe a white
            // balance the file never received.
            if (wb[0] && !K7RSetProperty(s, "WB_DESC", wb)) wb[0] = 0;
        }
        // The guard's scope ends before the lock is given back, so the attributes are restored
        // while the file is still held.
        AttributeGuard file(path);
        if (file.Ok() && K7RUpdateImageFileProps(s)) {
            result = 1;
            if (wb[0]) SetTextProperty(image, PROP_WB_DESCRIPTION, wb, true);
        }
    }
    GiveFileLock(path, d->LockEvent);
    // After a failed write the block's ChangeMask and the stored adjustments stay unchanged.
    if (!result) return 0;
    block->ChangeMask |= ADJUST_CHANGE_ALL_VALUES;
    StoreAdjustments(image, block);
    return 1;
}

void CancelWaitingDevelop(KROOBJ image) {
    // Before the first develop or save there is no event, and the call does nothing. A signal set
    // while nobody waits is dropped when the next wait begins.
    RawDecodeSession* d = GetSessionData(image);
    if (d && d->CancelEvent) SetEvent(d->CancelEvent);
}

int GetRawDevelopSize(KROOBJ image, int32_t* width, int32_t* height) {
    char path[MAX_PATH];
    if (!width || !height || !GetFilePath(image, path, sizeof path)) return 0;
    // Uses a session of its own, so the settings of the object's session are not disturbed; it is
    // destroyed before returning.
    K7RSESSION s = K7RCreateSession(path);
    int ok = 0;
    if (s && K7RGetImageProperties(s)) ok = ResultSize(s, nullptr, KroSize{0, 0}, width, height) ? 1 : 0;
    K7RDestroySession(s);
    return ok;
}

}  // namespace CImageObject
