// Viewpane: the framework's image view control.
//
// An image view shows a framework image object (KRO_CLASS_BASE_IMAGE or a
// class derived from it, such as the program's image class) in a real child
// window of the form's surface: fitted into the view, or at a scale with
// scroll bars when it is larger than the view. Shrinking averages the source
// pixels under each shown pixel (a box filter over the exact footprint);
// enlarging interpolates linearly. The scaled picture is kept per image and
// size and drawn double-buffered, so repaints and scrolling do not scale
// again.
//
// In a form the control is the kind `imageview` (docs/viewpane.md). It is a
// control of the engine like any other: the operations of KroUI.h's "any
// control" list work on it (size, position, show, find by name...). Its own
// operations are the KRO_VIEW_* codes of group 100 (kro_ops.h), listed below.
// Like every UI object it belongs to the GUI thread.
//
// Start-up: ViewpaneInit after the engine (it starts the engine when it is
// not up); shut-down: ViewpaneUninit. Both idempotent.
#pragma once
#include <stdint.h>
#include <windows.h>
#include "KroCore.h"
#include "KroUI.h"

#ifdef VIEWPANE_BUILD
#define VIEWPANE_API
#else
#define VIEWPANE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The window class of an image view (registered by ViewpaneInit).
#define VIEWPANE_WINDOW_CLASS "KroImageView"
// The control kind's name in ".wui" files.
#define VIEWPANE_KIND "imageview"

// Callback of KRO_VIEW_SET_CALLBACK: view is the control the event is about,
// context the pointer given with the callback. The answer matters only where
// an event says so.
typedef intptr_t (*KroViewCallback)(KROOBJ view, int event, intptr_t data, intptr_t extra, void* context);

// Events of the view's callback.
enum KroViewEvent {
    KRO_VIEW_EV_VSCROLL     = 8192,  // the user moved the vertical bar; data = new position,
                                     // extra = the SB_* request. Sent after the bar moved
                                     // (and, with bars of the view's own, the content).
    KRO_VIEW_EV_HSCROLL     = 8193,  // the same for the horizontal bar
    KRO_VIEW_EV_BACKGROUND  = 8195,  // paint: data = HDC of the off-screen picture, extra =
                                     // const KroRect* the view's client rectangle. Sent before
                                     // the image is drawn over it; the view has filled the
                                     // picture with its background colour already.
    KRO_VIEW_EV_MOUSE_DOWN  = 8197,  // left button down; data = const KroPoint* in view pixels,
    KRO_VIEW_EV_MOUSE_MOVE  = 8198,  // extra = the MK_* key state. The view holds the mouse
    KRO_VIEW_EV_MOUSE_UP    = 8199,  // capture from down to up.
    KRO_VIEW_EV_CURSOR      = 8272   // cursor query over the view's client area; data = const
                                     // KroPoint*. Answer 1 when the callback set the cursor;
                                     // any other answer lets the parent window and then the
                                     // class cursor (arrow) decide.
};

// Record of KRO_VIEW_SET_SCROLL_INFO / KRO_VIEW_GET_SCROLL_INFO: 24 bytes.
typedef struct KroViewScrollInfo {
    int32_t Size;    // 24
    int32_t Mask;    // KRO_VIEW_SIF_* bits of the fields to set / read
    int32_t Min;     // range, both ends included (as a Win32 scroll bar)
    int32_t Max;
    int32_t Page;    // the visible length; the position runs Min .. Max - Page + 1
    int32_t Pos;
} KroViewScrollInfo;
enum { KRO_VIEW_SIF_RANGE = 1, KRO_VIEW_SIF_PAGE = 2, KRO_VIEW_SIF_POS = 4, KRO_VIEW_SIF_ALL = 7 };
enum { KRO_VIEW_BAR_HORZ = 0, KRO_VIEW_BAR_VERT = 1 };   // the bar of the scroll-info operations

// Scale unit of KRO_VIEW_SET_FIT: 10000 = 1:1.
enum { KRO_VIEW_SCALE_ONE = 10000 };

// ---------------------------------------------------------------------------
// Operations (Kro0Inter; names in kro_ops.h). Results 1 / 0 unless said
// otherwise. "Content" is the image as shown: its size in view pixels.
// ---------------------------------------------------------------------------
//   KRO_VIEW_SET_IMAGE (100, 8)      a = image object or 0 (clears). The view keeps a
//                                    reference of its own and lets go of the old image; the
//                                    scroll origin goes back to 0, 0. 0 (nothing changed)
//                                    for an object that is no image.
//   KRO_VIEW_SET_FIT (100, 2)        a = 1: the image is fitted into the view keeping its
//                                    aspect (shrunk or enlarged), centred, without scroll
//                                    bars; a side within a pixel of the view's takes the
//                                    view's; an image no more than a pixel larger than its
//                                    fitted size on either side is shown at its own size
//                                    (centred, that pixel cut off). a = 0: shown at the
//                                    scale b in 1/10000 (0 means 1:1), scroll bars where it
//                                    is larger than the view.
//   KRO_VIEW_OPTION_4 (100, 4)       a = 1: a passive picture: the view takes no mouse input
//                                    (clicks, moves and the wheel go to the control beneath
//                                    it, as if the view were not there) and never shows
//                                    scroll bars. a = 0 (the default): the view takes the
//                                    mouse and reports it to its callback.
//   KRO_VIEW_SCROLL_TO (100, 10)     a = x, b = y: the content pixel shown at the view's
//                                    top-left corner (negative values leave room left of and
//                                    above the content). With the view's own bars it is kept
//                                    inside 0 .. content - view on an axis where the content
//                                    is larger than the view. Kept while fitted and used when
//                                    the fit is switched off.
//   KRO_VIEW_GET_SCROLL_ORIGIN (100, 11) a = KroPoint* out: the content pixel at the view's
//                                    top-left corner, as drawn (negative while a fitted or
//                                    smaller content is centred): the content lies at
//                                    (-x, -y) in view pixels.
//   KRO_VIEW_REDRAW (100, 15)        the image's pixels are read again and the view repainted
//                                    soon (after the program changed the image or drew into
//                                    the view's device context).
//   KRO_VIEW_SET_CALLBACK (100, 16)  a = KroViewCallback, b = context; (0, 0) removes.
//   KRO_VIEW_GET_CONTENT_SIZE (100, 25) a = KroSize* out: the content's size in view
//                                    pixels (0 x 0 without image).
//   KRO_VIEW_SET_SCROLL_INFO (100, 27) a = KRO_VIEW_BAR_*, b = const KroViewScrollInfo*:
//                                    sets the fields of the mask. From the first call on,
//                                    the view's bars belong to the program: the view no
//                                    longer sets them from the content, a user's scroll only
//                                    moves the bar and tells the callback, and a bar is shown
//                                    while its range (Max - Min + 1) is larger than its page
//                                    (an empty range, Max <= Min, hides it).
//   KRO_VIEW_GET_SCROLL_INFO (100, 28) a = KRO_VIEW_BAR_*, b = KroViewScrollInfo* (Size and
//                                    Mask set by the caller) out. A hidden bar of the view's
//                                    own reads Min = Max = Pos = 0.
//   KRO_VIEW_GET_DC (100, 34)        the view window's own device context (the class has
//                                    CS_OWNDC: it needs no release and lives as long as the
//                                    window), or 0 while the view has no window. What is
//                                    drawn there stays until the view next paints; painting
//                                    that should last belongs in KRO_VIEW_EV_BACKGROUND.
//   KRO_VIEW_VIEW_TO_IMAGE (100, 38) a = const KroPoint* view point, b = KroPoint* out (0:
//                                    written back into a): the image pixel shown there.
//                                    1 when the point lies on the content, 0 when it lies
//                                    off it (the pixel is still written, outside the image)
//                                    or there is no image (nothing written).

VIEWPANE_API int  ViewpaneInit(void);
VIEWPANE_API void ViewpaneUninit(void);

#ifdef __cplusplus
}
#endif
