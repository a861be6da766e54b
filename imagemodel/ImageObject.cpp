/*
 * Implements the KRO_CLASS_IMAGE object class on top of the framework's base image class, adding a
 * private record with a raw decode session and two events. The hooks set up, copy and tear down
 * that record and answer the session request; other requests go to the base dispatcher. The
 * CImageObject functions open, link and query images through KroCall. The rule that ties them
 * together is ownership: an object holds one reference to the session in its record, taken over in
 * Open, created in CreateRawSession or retained in LinkSource and the copy hook.
 */
#include "ImageObject.h"

#include <string.h>

// Must stay a single object with static lifetime: registration writes the base dispatcher into it,
// and Data finds an object's private record through its address.
KroClassDescriptor g_ImageClassDescriptor = {
    60,                      // record size
    0,
    KRO_CLASS_BASE_IMAGE,    // base class
    KRO_CLASS_IMAGE,         // own class
    sizeof(RawDecodeSession),
    ImageClassInitHook,
    ImageClassDestroyHook,
    ImageClassCopyHook,
    ImageClassDispatchHook,
    0,
    nullptr,                 // base dispatcher, written at registration
    {0, 0, 0, 0}};

// Both layouts are checked on 32-bit builds only; with any other pointer size the first half of
// the condition is already true.
static_assert(sizeof(void*) != 4 || sizeof(KroClassDescriptor) == 60, "class descriptor of 60 bytes");
static_assert(sizeof(void*) != 4 || sizeof(RawDecodeSession) == 12, "12 bytes of private data");

namespace {

// The record can be missing, in which case the result is null; callers test it before use.
RawDecodeSession* Data(KROOBJ image) {
    return static_cast<RawDecodeSession*>(Kro0GetObjDataC(&g_ImageClassDescriptor, image));
}

// The property carries the bare handle and no reference is retained for it, so it is valid only as
// long as the record's own reference.
void StoreSessionProperty(KROOBJ image, K7RSESSION session) {
    PropertyRequest r = {PROP_RAW_SESSION, &session, (int32_t)sizeof session};
    KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&r);
}

// Drops the object's reference. The property that names the same session is
// removed as well, so that nothing later takes the handle for a live one.
void DropSession(KROOBJ image, RawDecodeSession* d) {
    // Accepts a null record, so callers can pass the result of Data unchecked.
    if (!d || !d->Session) return;
    K7RSESSION old = d->Session;
    // Cleared before the framework calls below, so that nothing reached through them can pick up a
    // handle about to be destroyed.
    d->Session = 0;
    K7RSESSION prop = 0;
    // A property naming a different session is left in place, since it does not refer to the
    // handle being dropped.
    if (CImageObject::GetRawSessionProperty(image, &prop) && prop == old) {
        // A null value of size 0 is the request to delete the property.
        PropertyRequest del = {PROP_RAW_SESSION, nullptr, 0};
        KroCall(image, KRO_IMAGE_SET_PROPERTY, (intptr_t)&del);
    }
    K7RDestroySession(old);
}

void CloseEvents(RawDecodeSession* d) {
    if (d->LockEvent) CloseHandle(d->LockEvent);
    if (d->CancelEvent) CloseHandle(d->CancelEvent);
    // Clearing the handles keeps a second call from closing them again.
    d->LockEvent = nullptr;
    d->CancelEvent = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class hooks

void ImageClassInitHook(KROOBJ image) {
    // Zero means "none" for all three fields. The destroy hook and DropSession rely on it for
    // objects that never opened a file.
    if (RawDecodeSession* d = Data(image)) {
        d->Session = 0;
        d->LockEvent = nullptr;
        d->CancelEvent = nullptr;
    }
}

void ImageClassDestroyHook(KROOBJ image) {
    RawDecodeSession* d = Data(image);
    if (!d) return;
    if (d->Session) {
        // A session handed over as the property but never taken into the
        // private data belongs to the object as well.
        K7RSESSION prop = 0;
        if (CImageObject::GetRawSessionProperty(image, &prop) && prop && prop != d->Session)
            K7RDestroySession(prop);
        K7RDestroySession(d->Session);
        d->Session = 0;
    }
    // The events are closed whether or not the object had a session.
    CloseEvents(d);
}

int ImageClassCopyHook(KROOBJ source, KROOBJ copy) {
    RawDecodeSession* s = Data(source);
    RawDecodeSession* c = Data(copy);
    if (!s || !c) return 0;
    // The copy owns a reference of its own; the events belong to the source.
    c->Session = s->Session;
    // If the reference cannot be retained, the copy goes without a session instead of sharing one
    // it would later release wrongly. The copy as a whole still succeeds.
    if (c->Session && !K7RRetainSession(c->Session)) c->Session = 0;
    c->LockEvent = nullptr;
    c->CancelEvent = nullptr;
    return 1;
}

// Only the raw session request is answered here, with a borrowed handle that the caller must not
// destroy. Everything else goes to the base class, or answers 0 while no base dispatcher has been
// written.
intptr_t ImageClassDispatchHook(KROOBJ image, int group, int op, intptr_t a, intptr_t b) {
    RawDecodeSession* d = Data(image);
    if (!d) return 0;
    if (group == KRO_OP_GROUP(KRO_IMAGE_GET_RAW_SESSION) && op == KRO_OP_INDEX(KRO_IMAGE_GET_RAW_SESSION))
        return (intptr_t)d->Session;
    KroDispatchFn base = g_ImageClassDescriptor.BaseDispatch;
    return base ? base(image, group, op, a, b) : 0;
}

// Has to run before the first image object is created, because it also fills in the dispatcher
// that the dispatch hook forwards to.
int RegisterImageClass() { return Kro0RegisterClass(&g_ImageClassDescriptor, 0); }

void UnregisterImageClass() { Kro0UnregisterClass(KRO_CLASS_IMAGE); }

// ---------------------------------------------------------------------------
// Object operations

namespace CImageObject {

// Hands out the live record, not a copy; changes to it affect the object, which remains its owner.
RawDecodeSession* GetSessionData(KROOBJ image) { return Data(image); }

// Answers 1 for any usable buffer, even when the image has no path and the text is empty. Callers
// that need to know whether a path exists use GetFilePath.
int CopyFilePath(KROOBJ image, char* out, size_t size) {
    if (!out || size == 0) return 0;
    wchar_t path[MAX_PATH + 1] = {0};
    KroCall(image, KRO_IMAGE_GET_PATH, (intptr_t)path, MAX_PATH);
    path[MAX_PATH] = 0;
    // The converter takes an int, so larger buffer sizes are capped at the greatest int value.
    kroStrToCStr(out, path, (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    return 1;
}

int GetFilePath(KROOBJ image, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    wchar_t path[MAX_PATH + 1] = {0};
    if (KroCall(image, KRO_IMAGE_GET_PATH, (intptr_t)path, MAX_PATH) <= 0 || !path[0]) return 0;
    path[MAX_PATH] = 0;
    kroStrToCStr(out, path, (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    // A path whose conversion yields no text also counts as no path.
    return out[0] != 0;
}

int GetFileType(KROOBJ image) { return (int)KroCall(image, KRO_IMAGE_GET_FILE_TYPE); }

int IsRaw(KROOBJ image) { return GetFileType(image) == IMAGE_TYPE_K7R; }

int IsRawFormat(KROOBJ image) { return IsRaw(image); }

// The handle is borrowed: it stays valid only while the image keeps this session.
K7RSESSION GetRawSession(KROOBJ image) {
    RawDecodeSession* d = Data(image);
    return d ? d->Session : 0;
}

int GetRawSessionProperty(KROOBJ image, K7RSESSION* slot) {
    if (!slot) return 0;
    *slot = 0;
    K7RSESSION value = 0;
    PropertyRequest r = {PROP_RAW_SESSION, &value, (int32_t)sizeof value};
    // A value shorter than a handle is treated as absent. A stored handle of 0 still answers 1, so
    // callers also have to test the value itself.
    if (KroCall(image, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r) < (intptr_t)sizeof value) return 0;
    *slot = value;
    return 1;
}

K7RSESSION CreateRawSession(KROOBJ image) {
    RawDecodeSession* d = Data(image);
    if (!d) return 0;
    // The old session goes first, together with its property, before a new one takes its place.
    DropSession(image, d);
    char path[MAX_PATH];
    GetFilePath(image, path, sizeof path);   // empty without a path: the SDK refuses it
    d->Session = K7RCreateSession(path);
    // Stored even when creation failed and the handle is 0, so that property and private record
    // agree.
    StoreSessionProperty(image, d->Session);
    return d->Session;
}

intptr_t Open(KROOBJ image, const ImageOpenRequest* request, const wchar_t* path) {
    RawDecodeSession* d = Data(image);
    // Happens before the open, so after a failed open the object has no session left, not the one
    // of the earlier file.
    DropSession(image, d);
    intptr_t result = KroCall(image, KRO_IMAGE_OPEN, (intptr_t)request, (intptr_t)path);
    if (result == 0 && d) {
        // The plug-in's reference passes to the object.
        K7RSESSION session = 0;
        // No retain here, unlike LinkSource, because the reference changes hands. For files
        // without a raw session the property is absent and the record gets 0.
        GetRawSessionProperty(image, &session);
        d->Session = session;
    }
    return result;
}

// A null box is sent as 0 x 0, which is how OpenFull asks without a size limit of its own.
intptr_t OpenImageWithMode(KROOBJ image, const KroSize* box, const wchar_t* path, int mode) {
    ImageOpenRequest r;
    memset(&r, 0, sizeof r);
    r.Size = sizeof r;
    r.Reserved2 = 512;
    r.SourceKind = 1;
    r.Mode = mode;
    r.BoxWidth = box ? box->Width : 0;
    r.BoxHeight = box ? box->Height : 0;
    r.Reserved8 = 1;
    return Open(image, &r, path);
}

intptr_t OpenThumbnail(KROOBJ image, const KroSize* box, const wchar_t* path) {
    return OpenImageWithMode(image, box, path, IMAGE_OPEN_THUMBNAIL);
}

intptr_t OpenThumbnailFromCache(KROOBJ image, const KroSize* box, const wchar_t* path) {
    return OpenImageWithMode(image, box, path, IMAGE_OPEN_CACHED_THUMBNAIL);
}

intptr_t OpenFull(KROOBJ image, const wchar_t* path) {
    return OpenImageWithMode(image, nullptr, path, IMAGE_OPEN_FULL);
}

intptr_t LinkSource(KROOBJ image, KROOBJ source) {
    RawDecodeSession* d = Data(image);
    DropSession(image, d);   // meant for new objects; an old session would leak
    intptr_t result = KroCall(image, KRO_IMAGE_LINK, (intptr_t)source);
    if (d) {
        K7RSESSION session = 0;
        GetRawSessionProperty(image, &session);
        // The source goes on owning its reference, so the linked image needs a second one. Without
        // it, releasing both objects would destroy the same reference twice.
        d->Session = session && K7RRetainSession(session) ? session : 0;
    }
    return result;
}

// Tests by actually opening the image's file with the image I/O and closing it again; the image
// object itself is not changed.
int CanOpenFile(KROOBJ image, PlugImageInfo* info) {
    wchar_t path[MAX_PATH + 1] = {0};
    if (KroCall(image, KRO_IMAGE_GET_PATH, (intptr_t)path, MAX_PATH) <= 0 || !path[0]) return 0;
    IoStream* stream = kroIOCreateStdStream(path, KRO_IO_READ);
    if (!stream) return 0;
    PlugImageInfo found;
    memset(&found, 0, sizeof found);
    found.Size = sizeof found;
    int32_t scratch = 0;
    KroIOImage* opened = kroIOOpenImage(0, stream, &found, 0, &scratch);
    // The opened image reads from the stream, so it is closed before the stream is destroyed.
    if (opened) kroIOCloseImage(opened);
    kroIODestroyStdStream(stream);
    // The caller's record is written only on success and otherwise keeps its contents.
    if (opened && info) *info = found;
    return opened ? 1 : 0;
}

}  // namespace CImageObject
