// KroPrintCtrl: the framework's print preview control.
//
// A print preview shows the pages that a list of image files makes on the
// current page template of a print manager (QenPrintManager), turns them,
// and prints them all to the manager's printer through the spooler. It
// never reads image files: an image provider of the program delivers the
// pictures, outside the control's paint handler (the control asks for them
// from a posted message after each change, and while it prints).
//
// In a form the control is the kind `printpreview` (docs/print-preview-control.md).
// Its operations are the KRO_PREVIEW_* codes of group 53 (kro_ops.h), called
// with Kro0Inter(control, 53, op, a, b); the "any control" operations of
// KroUI.h work on it as well. It belongs to the GUI thread.
//
// Start-up: PrintControlInit after the engine (it starts the engine when it
// is not up); shut-down: PrintControlUninit. Both idempotent.
#pragma once
#include <stdint.h>
#include <windows.h>
#include "KroCore.h"
#include "KroUI.h"

#ifdef KROPRINT_BUILD
#define KROPRINT_API
#else
#define KROPRINT_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KROPRINT_WINDOW_CLASS "KroPrintPreview"
#define KROPRINT_KIND "printpreview"

// The record the control hands its provider: five 32-bit fields.
typedef struct PrintImageRequest {
    int32_t  Reserved;   // 0
    int32_t  Kind;       // KRO_PREVIEW_REQ_*
    const char* Name;    // 8-bit full path of the image
    int32_t* Size;       // {width, height}; for a batch begin {N, 0}
    KROOBJ*  Out;        // the provider writes a plain image object here (the control takes it) or 0
} PrintImageRequest;

enum {
    KRO_PREVIEW_REQ_SIZE        = 1,  // answer the image's own width and height into Size
    KRO_PREVIEW_REQ_IMAGE       = 2,  // deliver the image fitted into the box Size
    KRO_PREVIEW_REQ_BATCH_BEGIN = 3,  // Size[0] images of kind 2 follow
    KRO_PREVIEW_REQ_BATCH_END   = 4   // the batch is over
};

// The provider: 1 answered, 0 nothing done (that picture stays empty).
typedef int (*KroPrintProvider)(PrintImageRequest* request, void* context);

// KRO_PREVIEW_SET_FILES takes this list; the control copies it during the call.
typedef struct KroPathList {
    int32_t Count;
    const char* const* Paths;
} KroPathList;

// KRO_PREVIEW_PRINT: a = this 36-byte block, b = int32_t* status out.
typedef struct KroPrintJob {
    int32_t Flags;       // 0
    int32_t FirstPage;   // from 1; -1 (or 0) from the first page
    int32_t LastPage;    // -1 (or 0) to the last page
    int32_t Reserved[6];
} KroPrintJob;

// Status codes written by KRO_PREVIEW_PRINT (0 = the whole job was printed).
enum {
    KRO_PRINT_OK            = 0,
    KRO_PRINT_ERR_NO_MANAGER = -1,  // no print manager attached
    KRO_PRINT_ERR_NO_PRINTER = -2,  // no printer, or it cannot be opened
    KRO_PRINT_ERR_START_DOC = -3,   // the spooler refused the job
    KRO_PRINT_ERR_PAGE      = -4,   // a page failed (the job was aborted)
    KRO_PRINT_ERR_END_DOC   = -5,   // the spooler failed to finish the job
    KRO_PRINT_ERR_NOTHING   = -6,   // no files, no frames, or the range holds no page
    KRO_PRINT_ERR_BUSY      = -7,   // pictures are being fetched or a job runs
    KRO_PRINT_ERR_NO_TEMPLATE = -8  // the manager has no current template
};

// KRO_PREVIEW_TURN_PAGE arguments.
enum { KRO_PREVIEW_NEXT_PAGE = 21, KRO_PREVIEW_PREVIOUS_PAGE = 22 };

// Event raised on the control (its KRO_SET_EVENT_CALLBACK): the shown page
// changed; data = the new page, from 1.
enum { KRO_PREVIEW_EV_PAGE_CHANGED = 2114 };

// Properties (KRO_PREVIEW_SET_PROPERTY a = id, b = value).
enum {
    KRO_PREVIEW_PROP_AUTO_ROTATE = 0,    // 1: a picture whose orientation differs from its
                                         //    frame's is turned by 90 degrees (default 0)
    KRO_PREVIEW_PROP_4           = 4,    // kept; no effect
    KRO_PREVIEW_PROP_UNIT        = 5,    // 2 millimetres, 1 inches: the unit of the paper
                                         //    size line under the page (default 2)
    KRO_PREVIEW_PROP_11          = 11,   // 14, 25, 27, 28, 29: kept; no effect
    KRO_PREVIEW_PROP_NAMES       = 21,   // 1: file names are printed in the template's
                                         //    caption rooms (default 1)
    KRO_PREVIEW_PROP_WAIT_TEXT   = 207,  // b = text (copied): shown in a frame whose picture
                                         //    has not come yet
    KRO_PREVIEW_PROP_PREVIEW_MAX = 210,  // b = const int32_t[2]: largest picture box asked
                                         //    for the screen (default 400 x 400)
    KRO_PREVIEW_PROP_MAX_IMAGES  = 222   // b = const int32_t*: most files taken from a list
                                         //    (default 65530)
};

KROPRINT_API int  PrintControlInit(void);
KROPRINT_API void PrintControlUninit(void);

#ifdef __cplusplus
}
#endif
