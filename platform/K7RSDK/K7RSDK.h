/* K7RSDK: reading and developing K7R camera-raw files.
 *
 * A session follows one K7R file. Every function but K7RGetICCProfile2 takes
 * the session handle first and answers non-zero on success, 0 on failure; a
 * stale or invented handle fails cleanly. One thread at a time may use a
 * session; different sessions may be used on different threads at once.
 *
 * Frames and sizes:
 * - K7RImageWidth / K7RImageHeight are the sensor size, not turned.
 * - K7RProcessImage and K7RProcessImage2 work in the frame turned clockwise
 *   by the "ROTATION" property (0, 90, 180, 270; anything else counts as 0).
 *   K7RProcessImage delivers the whole turned image at full size.
 *   K7RProcessImage2(rect, w, h) scales the whole turned image to w x h and
 *   delivers the part `rect` of that scaled picture (right and bottom
 *   exclusive, cut to {0, 0, w, h}; a null rect means all of it), so the
 *   result is (rect width) x (rect height) pixels.
 * - K7RProcessPreview(w, h) delivers exactly w x h pixels of the sensor frame
 *   (not turned), the whole image scaled to that size.
 * - The result stays in the session until its next develop or its end;
 *   K7RGetDataBufferInfo gives the first row and the stride (rows top-down,
 *   each padded to 4 bytes). A caller copies at most the smaller of its own
 *   size and the size given above.
 * - K7RGetImagePixelType: 1 = R, G, B bytes; 3 = R, G, B 16-bit little-endian.
 *   Developed images are type 3 when high precision is on, type 1 otherwise;
 *   previews are always type 1.
 *
 * Damaged files: when a file carries the CRC-32 of its mosaic, the mosaic is
 * checked the first time a session unpacks it (develop, preview, thumbnail,
 * automatic values, grey balance) and again after the session reads the file
 * again; a mismatch makes those calls fail. K7RGetJpgFromImage checks the
 * embedded JPEG against its CRC-32 and writes nothing on a mismatch.
 * K7RGetImageProperties and the properties work on such files as usual.
 *
 * Progress is reported from 0 to 100 on the calling thread; calling
 * K7RCancelProcessImage (from the progress function or another thread) makes
 * the running develop fail.
 */
#ifndef K7RSDK_H
#define K7RSDK_H

#include <stdint.h>

#ifdef K7RSDK_BUILD
#define K7RSDK_API __declspec(dllexport)
#else
#define K7RSDK_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t K7RSESSION; /* 0 is none */

typedef struct K7RRect {
    int32_t Left, Top, Right, Bottom;
} K7RRect;

typedef struct K7RPoint {
    int32_t x, y;
} K7RPoint;

/* Progress function: (context, position 0..100). */
typedef void (*K7RProgressProc)(void* context, int16_t value);

#define K7R_PIXEL_RGB24 1
#define K7R_PIXEL_BGRX32 2
#define K7R_PIXEL_RGB48 3
#define K7R_PROPERTY_TEXT_MAX 256 /* buffer size for K7RGetProperty: 255 characters and a NUL */
#define K7R_ICC_PROFILE_MAX 10240

/* Sessions */
K7RSDK_API K7RSESSION K7RCreateSession(const char* path);
K7RSDK_API int K7RRetainSession(K7RSESSION session);
K7RSDK_API int K7RDestroySession(K7RSESSION session);
K7RSDK_API int K7RSetFileName(K7RSESSION session, const char* path);
K7RSDK_API int K7RGetImageProperties(K7RSESSION session);

/* Sizes and pixel type */
K7RSDK_API int K7RImageWidth(K7RSESSION session);
K7RSDK_API int K7RImageHeight(K7RSESSION session);
K7RSDK_API int K7RGetImagePixelType(K7RSESSION session);

/* Named properties; `text` receives at most 255 characters and a NUL. */
K7RSDK_API int K7RGetProperty(K7RSESSION session, const char* name, char* text);
K7RSDK_API int K7RSetProperty(K7RSESSION session, const char* name, const char* text);
K7RSDK_API int K7RUpdateImageFileProps(K7RSESSION session);
K7RSDK_API int K7RUseImageFileProps(K7RSESSION session);

/* Adjustments (the values of the adjustment settings, -2.0 .. +2.0; gains 1.0 neutral) */
K7RSDK_API int K7RSetExposureAdjust(K7RSESSION session, double value);
K7RSDK_API int K7RSetContrastAdjust(K7RSESSION session, double value);
K7RSDK_API int K7RSetBlacknessAdjust(K7RSESSION session, double value);
K7RSDK_API int K7RSetHighlightAdjust(K7RSESSION session, double value);
K7RSDK_API int K7RSetSaturationAdjust(K7RSESSION session, double value);
K7RSDK_API int K7RSetSharpnessAdjust(K7RSESSION session, double value);
K7RSDK_API int K7RSetFillLightAdjust(K7RSESSION session, double value);
K7RSDK_API int K7RSetColorGains(K7RSESSION session, double r, double g, double b);
K7RSDK_API int K7RSetWhitebalanceOverride(K7RSESSION session, const char* name);
K7RSDK_API int K7RSetOutputColorspace(K7RSESSION session, int colorSpace);
K7RSDK_API int K7RSetHighPrecision(K7RSESSION session, int flag);

/* Automatic adjustments */
K7RSDK_API int K7REnableAutoProcessing(K7RSESSION session);
K7RSDK_API int K7RGetAutoExposureAdjust(K7RSESSION session, double* value);
K7RSDK_API int K7RGetAutoBlacknessAdjust(K7RSESSION session, double* value);
K7RSDK_API int K7RGetAutoContrastAdjust(K7RSESSION session, double* value);
K7RSDK_API int K7RGetAutoHighlightAdjust(K7RSESSION session, double* value);
K7RSDK_API int K7RGetAutoSaturationAdjust(K7RSESSION session, double* value);
K7RSDK_API int K7RGetAutoFillLightAdjust(K7RSESSION session, double* value);
K7RSDK_API int K7RGetAutoSharpnessAdjust(K7RSESSION session, double* value);
K7RSDK_API int K7RGetAutoColorGains(K7RSESSION session, double* r, double* g, double* b);

/* Developing */
K7RSDK_API int K7RProcessImage(K7RSESSION session, K7RProgressProc progress, void* context);
K7RSDK_API int K7RProcessImage2(K7RSESSION session, K7RProgressProc progress, void* context,
                                const K7RRect* rect, int width, int height);
K7RSDK_API int K7RProcessPreview(K7RSESSION session, uint16_t width, uint16_t height);
K7RSDK_API int K7RCancelProcessImage(K7RSESSION session);
K7RSDK_API int K7RGetDataBufferInfo(K7RSESSION session, void** rows, int32_t* stride);

/* Colour */
K7RSDK_API int K7RGetICCProfile2(int colorSpace, void* buffer, int bufferSize, int* size);
/* Gains that make the 8 x 8 pixels around `point` (full size, turned frame) grey. */
K7RSDK_API int K7RCompleteGrayBalance(K7RSESSION session, K7RPoint point, double* r, double* g,
                                      double* b);

/* Embedded JPEG */
K7RSDK_API int K7RGetJpgFromImage(K7RSESSION session, const char* path);

#ifdef __cplusplus
}
#endif

#endif /* K7RSDK_H */
