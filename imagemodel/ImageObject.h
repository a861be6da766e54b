// The program's image class KRO_CLASS_IMAGE: framework image objects that
// also carry a raw decode session of the raw SDK. CImageObject is the
// program's name for such an object; it has no state beyond the class's
// private data, and its operations are plain functions on the object handle
// (this header: identity, opening, linking and the session; ImageProperties.h:
// the metadata properties).
#pragma once
#include "KroCore.h"
#include "K7RSDK.h"
#include "kroFileIO.h"
#include "PropertyIds.h"

#include <stddef.h>
#include <windows.h>

// Private data of each KRO_CLASS_IMAGE object (12 bytes).
struct RawDecodeSession {
    K7RSESSION Session;      // one reference owned by this object, 0 = none
    HANDLE     LockEvent;    // named per-file lock of the develop path, made on first develop
    HANDLE     CancelEvent;  // unnamed auto-reset event that aborts a waiting develop
};

typedef KroImageOpenRequest ImageOpenRequest;
typedef KroImageSaveRequest ImageSaveRequest;

// KRO_IMAGE_OPEN modes.
enum {
    IMAGE_OPEN_CACHED_THUMBNAIL = 1,
    IMAGE_OPEN_THUMBNAIL        = 2,
    IMAGE_OPEN_FULL             = 3
};

// The class descriptor handed to Kro0RegisterClass (15 words, 60 bytes). The
// framework writes the base dispatcher into it at registration.
extern KroClassDescriptor g_ImageClassDescriptor;

// Class hooks (run by the framework).
void     ImageClassInitHook(KROOBJ image);
void     ImageClassDestroyHook(KROOBJ image);
int      ImageClassCopyHook(KROOBJ source, KROOBJ copy);
intptr_t ImageClassDispatchHook(KROOBJ image, int group, int op, intptr_t a, intptr_t b);

// Start-up and shut-down: register once (after the framework's image classes)
// and remove the class again. RegisterImageClass answers Kro0RegisterClass's result.
int  RegisterImageClass();
void UnregisterImageClass();

namespace CImageObject {

// The private data, or null for an object of another class.
RawDecodeSession* GetSessionData(KROOBJ image);

// The file path in the 8-bit code page (at most size - 1 bytes); 0 (and an
// empty text) when the object has no path. CopyFilePath copies without the
// test and answers 1 whenever it could write into out.
int GetFilePath(KROOBJ image, char* out, size_t size = MAX_PATH);
int CopyFilePath(KROOBJ image, char* out, size_t size = MAX_PATH);

int GetFileType(KROOBJ image);   // KRO_IMAGE_GET_FILE_TYPE
int IsRaw(KROOBJ image);         // 1 for IMAGE_TYPE_K7R
int IsRawFormat(KROOBJ image);

// The session this object owns, 0 for none.
K7RSESSION GetRawSession(KROOBJ image);
// Sets *slot to 0, then reads the four bytes of PROP_RAW_SESSION into it. 1 or 0.
int GetRawSessionProperty(KROOBJ image, K7RSESSION* slot);
// Drops the current session and creates a fresh one on the object's file,
// stored in the private data and as PROP_RAW_SESSION; answers it (0 on failure).
K7RSESSION CreateRawSession(KROOBJ image);

// Opening a file into the object (framework result: 0 success, else its
// code). The current session is dropped first; after a successful open the
// object owns the session the raw plug-in handed over (none for other files).
intptr_t Open(KROOBJ image, const ImageOpenRequest* request, const wchar_t* path);
intptr_t OpenImageWithMode(KROOBJ image, const KroSize* box, const wchar_t* path, int mode);
intptr_t OpenThumbnail(KROOBJ image, const KroSize* box, const wchar_t* path);
intptr_t OpenThumbnailFromCache(KROOBJ image, const KroSize* box, const wchar_t* path);
intptr_t OpenFull(KROOBJ image, const wchar_t* path);

// The object takes the source's file, type, size and properties
// (KRO_IMAGE_LINK) and a reference of the source's session. For new objects.
intptr_t LinkSource(KROOBJ image, KROOBJ source);

// 1 when the image I/O can open the object's file; info (may be null) then
// receives the file's image information.
int CanOpenFile(KROOBJ image, PlugImageInfo* info);

}  // namespace CImageObject
