/*
 * Opens, develops, resizes, turns and saves image objects through framework calls and the
 * CImageObject functions. A save job runs DevelopImageForOutput first and SaveDevelopedImage
 * second; the first reports positions up to 90 and the second 91 to 100, so one DevelopProgress
 * record serves both. RotateImageFile either hands a JPEG to the lossless transform or chains
 * OpenImageFile, RotateImageObject and SaveImageInFormat. Functions that return a KROOBJ give the
 * caller a reference to release, and on failure they release what they built and return 0.
 */
#include "ImageFileOps.h"

#include "ImageProperties.h"
#include "JpegTransform.h"
#include "PropertyFormat.h"
#include "RawDevelop.h"

#include <stdio.h>
#include <string.h>

#include <string>

const char* const SettingsLabelTable[3] = {"K7R", "Auto", "Custom: "};

namespace {

// The path is converted into a fixed buffer of MAX_PATH characters, and the returned string owns
// its own copy of it. A null path becomes an empty string.
std::wstring Wide(const char* path) {
    wchar_t w[MAX_PATH];
    kroStrFromCStr(w, path ? path : "", MAX_PATH);
    return w;
}

// The folder part of a path (with its last separator), "." for a bare name.
std::string FolderOf(const char* path) {
    std::string p = path ? path : "";
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash + 1);
}

// Lifts a read-only attribute for a save and puts the attributes back.
class WritableTarget {
public:
    // The attributes are read once, before the save, and kept for the destructor. A missing file
    // or an empty path leaves INVALID_FILE_ATTRIBUTES, which turns both the lifting here and the
    // restoring later into no-ops.
    explicit WritableTarget(const char* path) : m_Path(path ? path : "") {
        m_Attributes = m_Path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(m_Path.c_str());
        if (Existed() && (m_Attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesA(m_Path.c_str(), m_Attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    }
    // Comparing with the current attributes also covers a save that replaced the file by a new
    // one: the new file gets the old attributes, not just the read-only bit. The object therefore
    // has to stay in scope until the save has finished.
    ~WritableTarget() {
        if (Existed() && ::GetFileAttributesA(m_Path.c_str()) != m_Attributes)
            ::SetFileAttributesA(m_Path.c_str(), m_Attributes);
    }
    // A copy would put the attributes back a second time, and possibly while the save is still
    // running.
    WritableTarget(const WritableTarget&) = delete;
    WritableTarget& operator=(const WritableTarget&) = delete;
    bool Existed() const { return m_Attributes != INVALID_FILE_ATTRIBUTES; }

private:
    std::string m_Path;
    DWORD m_Attributes;
};

// Builds the request that both save functions pass to SaveToFile. The request holds the jpeg
// pointer itself, not a copy of the options, so the caller's JpegSaveOptions must live until the
// save returns.
ImageSaveRequest MakeSaveRequest(int fileType, int32_t from, int32_t to, const DevelopProgress* progress,
                                 JpegSaveOptions* jpeg) {
    ImageSaveRequest r;
    memset(&r, 0, sizeof r);
    r.Size = sizeof r;
    // Types other than JPEG and TIFF go out as 0.
    r.FileType = fileType == IMAGE_TYPE_JPEG || fileType == IMAGE_TYPE_TIFF ? fileType : 0;
    r.Reserved2 = 1;
    r.ProgressFrom = from;
    r.ProgressTo = to;
    if (progress) {
        r.Progress = progress->Progress;
        r.Cancel = progress->Cancel;
        r.User = progress->User;
    }
    // TIFF saves get no JPEG options, even though the callers fill in a record every time.
    r.JpegOptions = r.FileType == IMAGE_TYPE_JPEG ? jpeg : nullptr;
    return r;
}

// A 24-bit copy of a 48-bit image for a JPEG save: the same information,
// linked to the image, layer 1 converted. 0 on failure.
KROOBJ Make24BitCopy(KROOBJ image) {
    KROOBJ copy = Kro0CreateObj(KRO_CLASS_IMAGE);
    if (!copy) return 0;
    KroSize size = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    KroCall(copy, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    CImageObject::LinkSource(copy, image);
    KroCall(copy, KRO_IMAGE_SET_BIT_DEPTH, 24);
    // KRO_IMAGE_GET_LAYER results are not released in this code, in contrast to the converted
    // raster below, which is a new object that must be given back whether or not the copy took it.
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    KROOBJ converted = layer ? (KROOBJ)KroCall(layer, KRO_RASTER_CONVERT, 0, KRO_FORMAT_BGR24) : 0;
    bool ok = converted && KroCall(copy, KRO_IMAGE_SET_LAYER, 1, (intptr_t)converted);
    Kro0Release(converted);
    if (!ok) {
        Kro0Release(copy);
        return 0;
    }
    return copy;
}

// Bytes the image's pixels take uncompressed: what a save needs at most, give or take its headers.
uint64_t PixelBytes(KROOBJ image) {
    KroSize size = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    const int32_t bits = (int32_t)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH);
    if (size.Width <= 0 || size.Height <= 0) return 0;
    // The width is widened to 64 bits before multiplying, so large pictures do not overflow. 6000
    // x 4000 at 24 bits gives 72,000,000 bytes, at 48 bits 144,000,000. A depth of 0 or less is
    // counted as 3 bytes per pixel.
    return (uint64_t)size.Width * (uint64_t)size.Height * (uint64_t)(bits > 0 ? bits / 8 : 3);
}

// A failed save counts as disk full when the system says so, or when writing
// failed and the target's volume has less room than the picture's pixels.
bool IsDiskFull(int result, const char* path, uint64_t needed) {
    if (result == ERROR_DISK_FULL || result == ERROR_HANDLE_DISK_FULL) return true;
    // Other codes, a cancelled save for instance, keep their own meaning even if the volume
    // happens to be nearly full.
    if (result != KRO_IO_ERR_WRITE && result != KRO_IO_ERR_OPEN && result != ERROR_WRITE_FAULT) return false;
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExA(FolderOf(path).c_str(), &avail, nullptr, nullptr)) return false;
    // 64 KB are added for headers and the like: with 72,000,000 bytes of pixels, less than
    // 72,065,536 free bytes counts as full. If the free space cannot be read, the answer is false
    // and the caller keeps the original code.
    return avail.QuadPart < needed + 65536;
}

// Adapter for the resample call, whose user pointer is the whole DevelopProgress record. It
// unwraps the record and calls the caller's function with the caller's own User pointer; a record
// without a Progress function is allowed.
void ForwardProgress(int32_t value, void* user) {
    const DevelopProgress* p = static_cast<const DevelopProgress*>(user);
    if (p && p->Progress) p->Progress(value, p->User);
}

int32_t ForwardCancel(void* user) {
    const DevelopProgress* p = static_cast<const DevelopProgress*>(user);
    return p && p->Cancel ? p->Cancel(p->User) : 0;
}

}  // namespace

void ProgressToDialog(int32_t value, void* dialog) {
    // Positions are clamped to the range the sink promises to its window: -5 arrives as 0 and 130
    // as 100.
    if (dialog) static_cast<BatchProgressSink*>(dialog)->MoveTo(value < 0 ? 0 : value > 100 ? 100 : value);
}

int32_t IsDialogCancelled(void* dialog) {
    return dialog && static_cast<BatchProgressSink*>(dialog)->IsCancelled() ? 1 : 0;
}

// The record only points at the sink, so the sink must outlive every operation that uses the
// record. A null sink is fine, because both functions test for it.
DevelopProgress DialogProgress(BatchProgressSink* sink) {
    DevelopProgress p = {0, 100, ProgressToDialog, IsDialogCancelled, sink};
    return p;
}

int SaveFileKindOfOption(int option) {
    return option == SAVE_OPTION_TIFF8 || option == SAVE_OPTION_TIFF16 ? IMAGE_TYPE_TIFF : IMAGE_TYPE_JPEG;
}

const char* DefaultSaveExtension(char* text, size_t size, int tiff) {
    if (!text || size == 0) return text;
    // snprintf cuts the text to the buffer and still terminates it; a buffer of 3 bytes receives
    // "jp" or "ti".
    snprintf(text, size, "%s", tiff ? "tif" : "jpg");
    return text;
}

KROOBJ OpenImageFile(const char* path) {
    if (!path || !path[0]) return 0;
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    if (!image) return 0;
    ImageOpenRequest r;
    memset(&r, 0, sizeof r);
    r.Size = sizeof r;
    r.Reserved2 = 512;
    r.SourceKind = 2;
    r.Mode = IMAGE_OPEN_CACHED_THUMBNAIL;
    r.Reserved8 = 1;
    std::wstring wide = Wide(path);
    // Open answers 0 for success, the reverse of the 1 or 0 that the functions here return. A
    // failed open leaves an object of no use to the caller, so it is released.
    if (CImageObject::Open(image, &r, wide.c_str()) != 0) {
        Kro0Release(image);
        return 0;
    }
    return image;
}

int SaveImageInFormat(KROOBJ image, int fileType, int qualityIndex, const DevelopProgress* progress) {
    char path[MAX_PATH];
    if (!image || !CImageObject::GetFilePath(image, path, sizeof path)) return 0;
    // Only what the image I/O writes may go over the file: anything else
    // would replace a raw file by something it is not.
    if (fileType != IMAGE_TYPE_JPEG && fileType != IMAGE_TYPE_TIFF) return 0;
    if (qualityIndex < 0) qualityIndex = JPEG_QUALITY_INDEX_DEFAULT;
    // Declared after the type check, so a refused type leaves the file's attributes alone, and
    // before the save, so that every return below restores them.
    WritableTarget target(path);
    JpegSaveOptions jpeg = {0, JpegQualityOfIndex(qualityIndex)};
    // Without a progress record the range is 0 to 0 and no callbacks are set.
    ImageSaveRequest r = MakeSaveRequest(fileType, progress ? progress->From : 0, progress ? progress->To : 0,
                                         progress, &jpeg);
    KROOBJ toSave = image;
    KROOBJ copy = 0;
    // Only the file gets the reduced depth. The caller's image keeps its 48 bits, and the copy is
    // released after the save.
    if (fileType == IMAGE_TYPE_JPEG && KroCall(image, KRO_IMAGE_GET_BIT_DEPTH) == 48) {
        copy = Make24BitCopy(image);
        if (!copy) return 0;
        toSave = copy;
    }
    std::wstring wide = Wide(path);
    const int result = CImageObject::SaveToFile(toSave, &r, wide.c_str());
    Kro0Release(copy);
    return result == 0 ? 1 : 0;
}

int SaveDevelopedImage(KROOBJ image, int option, int qualityIndex, const char* path, const DevelopProgress* progress) {
    if (!image || !path || !path[0]) return SAVE_ERROR_ARGUMENT;
    const int fileType = SaveFileKindOfOption(option);
    // The index is corrected for JPEG only; for TIFF the options built from it are not attached to
    // the request.
    if (fileType == IMAGE_TYPE_JPEG && (qualityIndex < 0 || qualityIndex >= JPEG_QUALITY_COUNT))
        qualityIndex = JPEG_QUALITY_INDEX_BEST;
    JpegSaveOptions jpeg = {0, JpegQualityOfIndex(qualityIndex)};
    ImageSaveRequest r = MakeSaveRequest(fileType, 91, 100, progress, &jpeg);
    // Has to be asked before the save: afterwards a half-written new file could not be told from
    // one that was there already, and the cleanup below could delete a user's file.
    const bool existed = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    std::wstring wide = Wide(path);
    int result = CImageObject::SaveToFile(image, &r, wide.c_str());
    if (result != 0) {
        // The save never touches an existing target; a new one is not left half written.
        if (!existed && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path);
        // Runs after the cleanup, so the space of a deleted partial file is counted as free again.
        if (IsDiskFull(result, path, PixelBytes(image))) result = SAVE_ERROR_DISK_FULL;
    }
    return result;
}

KROOBJ DevelopImageForOutput(KROOBJ source, const AdjustSettings* settings, int resize, int option,
                             const char* customName, const DevelopProgress* progress, int writeBack, int jpegQuality) {
    using namespace CImageObject;
    if (!source || !settings) return 0;
    KROOBJ out = Kro0CreateObj(KRO_CLASS_IMAGE);
    if (!out) return 0;
    // All changes below go into this copy; the caller's settings stay as they were.
    AdjustSettings block = *settings;

    // Size: the full size; a raw file develops turned as it is stored.
    const bool raw = IsRaw(source) != 0;
    int32_t w = 0, h = 0;
    if (raw) {
        if (!GetRawDevelopSize(source, &w, &h)) {
            Kro0Release(out);
            return 0;
        }
    } else {
        GetWidth(source, &w, 0);
        GetHeight(source, &h, 0);
    }
    KroSize size = {w, h};
    KroCall(out, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    // Besides linking the pictures, this gives the output its own reference to the source's raw
    // session, so either object can be released first.
    LinkSource(out, source);

    SetColorSpace(out, ColorSpaceName(block.ColorSpace), option == SAVE_OPTION_JPEG ? 1 : 3);
    SetExifDefaults(out, source);
    ResetOrientation(out);
    KroCall(out, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
    // Only the 16-bit TIFF option keeps 48 bits per pixel; JPEG and 8-bit TIFF are built at 24.
    KroCall(out, KRO_IMAGE_SET_BIT_DEPTH, option == SAVE_OPTION_TIFF16 ? 48 : 24);
    if (w > 0 && h > 0) {
        SetWidth(out, w);
        SetHeight(out, h);
    }

    char wb[K7R_PROPERTY_TEXT_MAX] = "";
    // A description that names no known balance must not force balance 0
    // ("Sunlight") on the picture: the block then keeps what it says.
    if (GetWhiteBalanceText(source, wb, sizeof wb, 0)) {
        const int index = FindWhiteBalanceIndex(wb);
        if (index >= 0) {
            block.ChangeMask |= ADJUST_CHANGE_WHITE_BALANCE;
            block.WhiteBalance = index;
        }
    }

    const bool resizing = resize != OUTPUT_RESIZE_NONE;
    // The develop step ends at 80 when a resize will fill 80 to 90, otherwise at 90. The caller's
    // From and To are ignored. The caller's User is passed directly, so no forwarding function is
    // needed here.
    DevelopProgress developProgress = {0, resizing ? 80 : 90, progress ? progress->Progress : nullptr,
                                       progress ? progress->Cancel : nullptr, progress ? progress->User : nullptr};
    if (raw && !DevelopRaw(out, &block, &developProgress, nullptr, size)) {
        Kro0Release(out);
        return 0;
    }

    GetRawAdjustments(out, &block);
    // The source object takes the values only if writing them into the raw file succeeded, so that
    // it does not claim settings the file lacks. This comes before the all-values bits are added
    // below, which are meant for the output alone.
    if (writeBack && SaveRawAdjustments(out, &block)) StoreAdjustments(source, &block);

    block.ChangeMask |= ADJUST_CHANGE_ALL_VALUES;
    StoreAdjustments(out, &block);
    StampDateTimeNow(out);
    SetSoftwareName(out);
    SetQuality(out, option == SAVE_OPTION_JPEG ? jpegQuality : option == SAVE_OPTION_TIFF8 ? 24 : 48);
    // Keeps the index inside the three-entry label table: a mode of 7 is treated as 0 and labelled
    // "K7R". A custom name counts only in custom mode, where "Portrait" gives "Custom: Portrait".
    const int mode = block.Mode >= 0 && block.Mode <= 2 ? block.Mode : 0;
    std::string label = SettingsLabelTable[mode];
    if (mode == ADJUST_CUSTOM && customName) label += customName;
    SetSettingsLabel(out, label.c_str());

    if (!resizing) return out;
    // An acquired layer is a reference to give back, hence the release right after the resample.
    // If there is no layer 1, the image is returned at full size and not treated as a failure.
    KROOBJ layer = (KROOBJ)KroCall(out, KRO_IMAGE_ACQUIRE_LAYER, 1);
    if (!layer) return out;
    const double scale = resize == OUTPUT_RESIZE_HALF ? 0.5 : 2.0;
    KroResampleRequest request = {scale, scale, 1};
    // The whole record travels as the user pointer and the two Forward functions unwrap it. They
    // only read it, so casting away const does no harm.
    KroProgress resample = {80, 90, const_cast<DevelopProgress*>(progress), progress ? ForwardProgress : nullptr,
                            progress ? ForwardCancel : nullptr};
    KROOBJ scaled = (KROOBJ)KroCall(layer, KRO_RASTER_RESAMPLE, (intptr_t)&request, (intptr_t)&resample);
    Kro0Release(layer);
    KroRect b = {0, 0, 0, 0};
    // A resize that fails or is cancelled discards the whole output, so a caller never mistakes a
    // full-size picture for a resized one.
    if (!scaled || !KroCall(scaled, KRO_RASTER_GET_BOUNDS, (intptr_t)&b) ||
        !KroCall(out, KRO_IMAGE_SET_LAYER, 1, (intptr_t)scaled)) {
        Kro0Release(scaled);
        Kro0Release(out);
        return 0;
    }
    Kro0Release(scaled);
    // The size comes from the raster's real bounds, not from multiplying by the scale, so rounding
    // cannot make the stored size disagree with the pixels. Info, size and the width and height
    // properties must all be updated together.
    KroSize scaledSize = {b.Right - b.Left, b.Bottom - b.Top};
    KroCall(out, KRO_IMAGE_SET_INFO, (intptr_t)&scaledSize);
    KroCall(out, KRO_IMAGE_SET_SIZE, (intptr_t)&scaledSize);
    SetWidth(out, scaledSize.Width);
    SetHeight(out, scaledSize.Height);
    return out;
}

KROOBJ RotateImageObject(KROOBJ image, int degrees, int flags) {
    if (!image) return 0;
    if (degrees == 0) return Kro0CopyObject(image);
    int d = degrees % 360;
    // In C++ the remainder keeps the sign of the angle, so -90 stays -90 and becomes 270 here.
    if (d < 0) d += 360;
    KroSize size = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    KROOBJ out = Kro0CreateObj(KRO_CLASS_IMAGE);
    if (!out) return 0;
    KroCall(out, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    CImageObject::LinkSource(out, image);
    // The framework turns clockwise; the program's angles are counter-clockwise.
    KroRotateRequest request;
    memset(&request, 0, sizeof request);
    // A turn of 90 to the left becomes 270 clockwise, and -90, held as 270, becomes 90. The outer
    // modulo turns 360 back into 0 for whole turns.
    request.Angle = (360 - d) % 360;
    request.Width = size.Width;
    request.Height = size.Height;
    const int count = (int)KroCall(image, KRO_IMAGE_GET_LAYER_COUNT);
    KroRect all = {0, 0, 0, 0};
    // Layers are numbered from 1 and each keeps its number in the output. One layer that cannot be
    // turned fails the whole call, as a picture with mixed orientations would be useless.
    for (int i = 1; i <= count; ++i) {
        KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, i);
        KROOBJ turned = layer ? (KROOBJ)KroCall(layer, KRO_RASTER_ROTATE, flags, (intptr_t)&request) : 0;
        KroRect b = {0, 0, 0, 0};
        bool ok = turned && KroCall(turned, KRO_RASTER_GET_BOUNDS, (intptr_t)&b) &&
                  KroCall(out, KRO_IMAGE_SET_LAYER, i, (intptr_t)turned);
        Kro0Release(turned);
        if (!ok) {
            Kro0Release(out);
            return 0;
        }
        if (i == 1) {
            // The first layer sets the rectangle and later ones widen it, so the result encloses
            // every turned layer.
            all = b;
        } else {
            if (b.Left < all.Left) all.Left = b.Left;
            if (b.Top < all.Top) all.Top = b.Top;
            if (b.Right > all.Right) all.Right = b.Right;
            if (b.Bottom > all.Bottom) all.Bottom = b.Bottom;
        }
    }
    const bool quarter = d == 90 || d == 270;
    // With no layers to measure, the size is worked out from the angle: 6000 x 4000 becomes 4000 x
    // 6000 for a quarter turn and stays as it is otherwise.
    KroSize turnedSize = count > 0 ? KroSize{all.Right - all.Left, all.Bottom - all.Top}
                                   : (quarter ? KroSize{size.Height, size.Width} : size);
    KroCall(out, KRO_IMAGE_SET_INFO, (intptr_t)&turnedSize);
    int32_t fw = 0, fh = 0;
    // The full-size properties can differ from the size of the pixels held, so they are exchanged
    // separately, and only when both are present.
    if (CImageObject::GetWidth(image, &fw, 0) && CImageObject::GetHeight(image, &fh, 0)) {
        CImageObject::SetWidth(out, quarter ? fh : fw);
        CImageObject::SetHeight(out, quarter ? fw : fh);
    }
    return out;
}

int RotationTransformCode(int degrees) {
    if (degrees % 90 != 0) return -1;
    if (degrees == 360) return TRANSFORM_NONE;   // a whole turn: rewritten as it is
    int d = degrees % 360;
    if (d < 0) d += 360;
    // The angle counts to the left while the transform names count clockwise, so 90 and 270 change
    // places.
    switch (d) {
    case 90: return TRANSFORM_ROT_270;
    case 180: return TRANSFORM_ROT_180;
    case 270: return TRANSFORM_ROT_90;
    default: return TRANSFORM_NONE;
    }
}

int RotateJpegFileLossless(const char* source, int degrees, const char* destination) {
    if (!source || !source[0]) return 0;
    const int code = RotationTransformCode(degrees);
    // Stops a crooked angle before any file is touched. A whole turn has code 0 and still goes
    // through the transform.
    if (code < 0) return 0;
    const char* target = destination && destination[0] ? destination : source;
    // The transformation writes beside the target and replaces it only when
    // the new file is complete, read-only attribute kept.
    return TransformJpegFile(target, source, code, 1) == JPEGX_OK ? 1 : 0;
}

int RotateImageFile(const char* path, int degrees, int lossless) {
    if (!path || !path[0] || degrees % 90 != 0) return 0;
    if (lossless) return RotateJpegFileLossless(path, degrees < 0 ? degrees + 360 : degrees, "");
    KROOBJ image = OpenImageFile(path);
    if (!image) return 0;
    KROOBJ turned = RotateImageObject(image, degrees, 0);
    int result = 0;
    // Type and path come from the turned image, which is linked to the opened one. A raw file is
    // thus refused by SaveImageInFormat and stays unchanged. The -1 selects the default JPEG
    // quality.
    if (turned) result = SaveImageInFormat(turned, CImageObject::GetFileType(turned), -1, nullptr);
    Kro0Release(turned);
    Kro0Release(image);
    return result;
}
