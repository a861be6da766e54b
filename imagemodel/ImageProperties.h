// Image properties: typed access to the numbered metadata of image objects,
// the readers and text formatters that the browser, preview, information
// window and print pages show, the writers that prepare a developed copy for
// saving, the annotations written into raw files (mark, rotation, white
// balance, lock), and small pixel services.
//
// Readers answer 1, or 0 when the property is missing (the output is then
// left as it was; the date formatters empty theirs). Text outputs are 8-bit
// buffers of the given size, always terminated.
#pragma once
#include "AdjustSettings.h"
#include "ImageObject.h"
#include "PropertyFormat.h"

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

namespace CImageObject {

// ---- Typed access ----
// Writes payload, two zero bytes and the type code (Size = payload + 6).
intptr_t SetTypedProperty(KROOBJ image, const void* payload, int32_t payloadSize, int32_t id, int32_t type);
// Four (or n) bare bytes without type.
intptr_t SetBareProperty(KROOBJ image, int32_t id, const void* data, int32_t size);
// Text as UTF-16 (type 12), without or with its terminator in the payload.
intptr_t SetTextProperty(KROOBJ image, int32_t id, const char* text, bool withTerminator = false);
intptr_t SetShortProperty(KROOBJ image, int32_t id, int16_t value);
intptr_t SetLongProperty(KROOBJ image, int32_t id, int32_t value);
// n signed pairs {numerator, denominator} as type 15.
intptr_t SetRationalsProperty(KROOBJ image, int32_t id, const int32_t* pairs, int n);
// n unsigned pairs as type 14.
intptr_t SetURationalsProperty(KROOBJ image, int32_t id, const uint32_t* pairs, int n);
// 1 when at least n pairs were read and no denominator is 0.
int GetRationalsProperty(KROOBJ image, int32_t id, int32_t* pairs, int n);
// Bytes copied (at most capacity), 0 when missing.
int32_t GetPropertyBytes(KROOBJ image, int32_t id, void* buffer, int32_t capacity);
// A text property (read through a 520-byte buffer) in the 8-bit code page.
int GetTextProperty(KROOBJ image, int32_t id, char* out, size_t size);
// A 16- or 32-bit integer property.
int GetIntegerProperty(KROOBJ image, int32_t id, int32_t* out);

// ---- Readers ----
// Full size; with `oriented` and an orientation of 90 or 270 degrees each
// answers the other dimension.
int GetWidth(KROOBJ image, int32_t* out, int oriented);
int GetHeight(KROOBJ image, int32_t* out, int oriented);
// 1 -> 0, 3 -> 180, 6 -> 90, 8 -> 270 degrees; other values: 0 degrees and 0.
int GetOrientation(KROOBJ image, int* degrees);
// The mark of a K7R image, else 0.
int32_t GetMark(KROOBJ image);
int GetExposureBias(KROOBJ image, double* out);
// Stored adjustments: numerator / denominator; a K7R image without the value
// gives 0.0 and 1, another image 0.
int GetStoredExposure(KROOBJ image, double* out);
int GetStoredContrast(KROOBJ image, double* out);
int GetStoredBlackness(KROOBJ image, double* out);
int GetStoredHighlight(KROOBJ image, double* out);
int GetStoredSaturation(KROOBJ image, double* out);
int GetStoredSharpness(KROOBJ image, double* out);
int GetStoredFillLight(KROOBJ image, double* out);
// The stored colour compensation as gains; a K7R image without it gives 1.0, 1.0, 1.0.
int GetStoredColorGains(KROOBJ image, double* r, double* g, double* b);
// fromFile 1: the raw file's own description ("WB_DESC_ORIG") through the
// session; 0: the image's current description (PROP_WB_DESCRIPTION).
int GetWhiteBalanceText(KROOBJ image, char* out, size_t size, int fromFile);
// The index whose English name the text equals; output unchanged and 0 when none.
int GetWhiteBalanceIndex(KROOBJ image, int* index, int fromFile);
int GetCameraName(KROOBJ image, char* out, size_t size);
int GetColorSpaceName(KROOBJ image, char* out, size_t size);
int GetResolutionText(KROOBJ image, char* out, size_t size);
int GetDriveModeText(KROOBJ image, char* out, size_t size);
int GetAfModeText(KROOBJ image, char* out, size_t size);
int GetCameraSerial(KROOBJ image, char* out, size_t size);
int GetFirmwareVersion(KROOBJ image, char* out, size_t size);
int GetSettingsLabel(KROOBJ image, char* out, size_t size);
int GetSoftware(KROOBJ image, char* out, size_t size);
int GetUniqueId(KROOBJ image, char* out, size_t size);
// The text after "Qual:" of PROP_QUALITY.
int GetQualityText(KROOBJ image, char* out, size_t size);

// ---- Text formatters ----
int FormatFNumber(KROOBJ image, char* out, size_t size);
int FormatShutterSpeed(KROOBJ image, char* out, size_t size);
int FormatExposureBias(KROOBJ image, char* out, size_t size);
int FormatIsoSpeed(KROOBJ image, char* out, size_t size);
int FormatFocalLength(KROOBJ image, char* out, size_t size);
int FormatFlash(KROOBJ image, char* out, size_t size);
int GetExposureProgramText(KROOBJ image, char* out, size_t size);
int GetMeteringModeText(KROOBJ image, char* out, size_t size);
int FormatDateTimeOriginal(KROOBJ image, char* date, size_t dateSize, char* time, size_t timeSize);
int FormatDateTime(KROOBJ image, char* date, size_t dateSize, char* time, size_t timeSize);

// ---- Writers ----
intptr_t SetStoredExposure(KROOBJ image, double value);
intptr_t SetStoredContrast(KROOBJ image, double value);
intptr_t SetStoredBlackness(KROOBJ image, double value);
intptr_t SetStoredHighlight(KROOBJ image, double value);
intptr_t SetStoredSaturation(KROOBJ image, double value);
intptr_t SetStoredSharpness(KROOBJ image, double value);
intptr_t SetStoredFillLight(KROOBJ image, double value);
intptr_t SetStoredColorGains(KROOBJ image, double r, double g, double b);
// The values the block's ChangeMask names as stored-adjustment properties;
// 0 for a null block, else 1 when every write succeeded.
int StoreAdjustments(KROOBJ image, const AdjustSettings* block);
// The colour-space name, its ICC profile and (exifMode not -1) the Exif
// colour-space tags: uncalibrated with the AdobeRGB(1998) chromaticities
// for index 3 and exifMode 1, else sRGB. Result of the last write.
intptr_t SetColorSpace(KROOBJ image, const char* name, int exifMode);
intptr_t SetQuality(KROOBJ image, int quality);                // "Qual:%d"
intptr_t SetSettingsLabel(KROOBJ image, const char* text);
intptr_t SetSoftwareName(KROOBJ image);                       // string 86
intptr_t StampDateTimeNow(KROOBJ image);                      // DateTime, DateTimeDigitized
int SetExifDefaults(KROOBJ image, KROOBJ source);             // 1 when every write succeeded
intptr_t SetWidth(KROOBJ image, int32_t width);
intptr_t SetHeight(KROOBJ image, int32_t height);
intptr_t ResetOrientation(KROOBJ image);
// The object's path and, for K7R images with a session, the session's file name:
// K7RSetFileName's answer, 0 for other images (their path is set all the same).
int SetFilePath(KROOBJ image, const char* path);

// ---- Raw-file annotations (K7R images only; other files are left alone) ----
// Every write into the file lifts a read-only attribute and puts it back.
int SetMark(KROOBJ image, int32_t value, int write);
int RotateOrientation(KROOBJ image, int degrees, int write);
int SetWhiteBalance(KROOBJ image, int index, int write);
// The browser's lock: the read-only bit of the file.
int IsReadOnly(KROOBJ image);
int SetReadOnly(KROOBJ image, int flag);
// Attributes of the object's file (-1 = INVALID_FILE_ATTRIBUTES on failure).
DWORD GetFileAttributes(KROOBJ image);
int SetFileAttributes(KROOBJ image, DWORD attributes);

// ---- Pixel services ----
// The colour at a point of the image; 0 outside {0, 0, width, height}.
int GetPixelColor(KROOBJ image, POINT point, uint8_t rgb[3]);
// Colour gains that make the point grey: through the raw SDK for K7R images,
// else from the 16-bit working image with the view rotation undone.
int GrayBalanceAtPoint(KROOBJ image, POINT point, double gains[3], KROHBLK workImage, int viewRotation);
// A copy scaled to fit into w x h (a plain copy without pixels), or 0.
KROOBJ CreateThumbnailCopy(KROOBJ image, int32_t w, int32_t h);
// A bottom-up 24-bit DIB of the thumbnail in a heap block (left locked, for
// the descriptor's pixel address), a ThumbnailDesc block for it, and
// PROP_THUMBNAIL_DIB on the image. The caller frees both blocks after saving.
int StoreThumbnailDib(KROOBJ image, KROOBJ thumbnail, KROHBLK* dib, KROHBLK* descriptor);
// Saves the image to target: a 160 x 120 thumbnail goes with it; the file is
// written under a temporary name (prefix "Save") in the target's folder and
// put in place of the target only when complete, so a failed save leaves an
// existing target as it was. 0, the framework's code, or a system error code.
int SaveToFile(KROOBJ image, const ImageSaveRequest* request, const wchar_t* target);

}  // namespace CImageObject
