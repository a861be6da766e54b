// KroUI: the framework's UI engine.
//
// Forms are described in ".wui" text files (docs/wui-format.md). A UI-file
// loader (KroCore class 120) reads such a file into a document object that
// holds the form's control tree and its string items. A form is shown in a
// window through a surface (CSurfaceManage): the engine puts one child window
// of its own ("KroSurface") into the window's client area; windowed controls
// (buttons, "Edit" fields, combos, lists, scroll bars, sliders, progress bars)
// are real Win32 child windows of it, the rest (boxes, text and picture views,
// custom-draw areas) are drawn by the surface with GDI. The album's "table" is
// a window of its own that draws (and parents the windows of) the controls in
// its slots. Other libraries add control kinds with their own window classes
// (KroUIRegisterControlKind).
//
// Every control is a KroCore object. Controls, surfaces, documents and their
// items belong to the thread that made them (the GUI thread) and are used
// only there, through Kro0Inter (object, group, op, a, b); the op names are in
// kro_ops.h and the operations the engine answers are listed below. The test
// automation functions (KroAuto*) are the one exception: they may be called
// from any thread and run on the control's own thread.
//
// Results follow the framework's rule: nonzero for success, 0 for failure or
// absence, unless an operation says otherwise.
#pragma once
#include <stdint.h>
#include <windows.h>
#include "KroCore.h"

#ifdef KROUI_BUILD
#define KROUI_API __declspec(dllexport)
#else
#define KROUI_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Class codes (four bytes as they lie in memory)
// ---------------------------------------------------------------------------
enum {
    // KRO_CLASS_UI_LOADER (120, KroCore.h): the UI-file loader.
    KRO_CLASS_UI_DOCUMENT   = 0x64697575, // "uuid": a loaded UI file
    KRO_CLASS_UI_STRING     = 0x73697575, // "uuis": a string item of a UI file
    KRO_CLASS_UI_SURFACE    = 0x66697575, // "uuif": a form shown in a window
    KRO_CLASS_UI_CONTROL    = 0x63697575, // "uuic": base class of every control kind
    // Control kinds; each is registered with base KRO_CLASS_UI_CONTROL.
    KRO_CLASS_UI_VBOX       = 0x62767575, // "uuvb" vbox: children top to bottom
    KRO_CLASS_UI_HBOX       = 0x62687575, // "uuhb" hbox: children left to right
    KRO_CLASS_UI_PANEL      = 0x6E707575, // "uupn" panel: children at their own positions
    KRO_CLASS_UI_RADIOGROUP = 0x67727575, // "uurg" radiogroup: a vbox/hbox whose radios exclude each other
    KRO_CLASS_UI_VIEW       = 0x77767575, // "uuvw" view: text
    KRO_CLASS_UI_PICTURE    = 0x63707575, // "uupc" picture: a bitmap file
    KRO_CLASS_UI_AREA       = 0x61637575, // "uuca" area: custom-drawn (event 1011)
    KRO_CLASS_UI_BUTTON     = 0x6E627575, // "uubn" button: push button ("Button")
    KRO_CLASS_UI_CHECK      = 0x6B637575, // "uuck" check: check box ("Button")
    KRO_CLASS_UI_RADIO      = 0x64727575, // "uurd" radio: radio button ("Button")
    KRO_CLASS_UI_EDIT       = 0x64657575, // "uued" edit: text field ("Edit")
    KRO_CLASS_UI_COMBO      = 0x6F637575, // "uuco" combo: combo box ("ComboBox") with child edit "cedt"
    KRO_CLASS_UI_LIST       = 0x736C7575, // "uuls" list: list box ("ListBox")
    KRO_CLASS_UI_SCROLLBAR  = 0x62737575, // "uusb" scrollbar: "ScrollBar"
    KRO_CLASS_UI_SLIDER     = 0x6C737575, // "uusl" slider: trackbar ("msctls_trackbar32")
    KRO_CLASS_UI_PROGRESS   = 0x72707575, // "uupr" progress: progress bar ("msctls_progress32")
    KRO_CLASS_UI_ALBUM      = 0x6C617575, // "uual" album: virtual grid of item slots (see below)
    KRO_CLASS_UI_ALBUM_TABLE = 0x74617575, // "uuat" the album's "table": its window ("KroAlbumTable")
    KRO_CLASS_UI_ALBUM_SLOT = 0x73617575  // "uuas" a slot: the host of one shown item's controls
    // The album's items live in a catalog, KroCore class KRO_CLASS_ALBUM_CATALOG ("cata").
};

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------
// Event callback of a control: sender is the control the event is about,
// context the pointer bound with the callback. The result is ignored (events
// that carry a result field in their data record say so).
typedef int (*KroEventCallback)(KROOBJ sender, int event, intptr_t data, void* context);

// One entry of a handler table (KRO_SET_HANDLERS).
struct HandlerEntry { const char* Name; KroEventCallback Callback; void* Context; };
#ifndef __cplusplus
typedef struct HandlerEntry HandlerEntry;
#endif

// Event codes delivered to control callbacks. "data" is given with each.
enum KroEventCode {
    KRO_EV_TIMER          = 16,     // timer tick (KRO_TIMER_START); data 0
    KRO_EV_LAYOUT         = 17,     // the control was just laid out (KRO_RELAYOUT); data 0
    KRO_EV_CLICK          = 1000,   // button, check box or radio clicked, or any control
                                    // pressed and released with the left button; data 0.
                                    // A check box has its new state already.
    KRO_EV_DBLCLICK       = 1001,   // left double click on a windowless control; data 0
    KRO_EV_RADIO_CHOSEN   = 1002,   // to the radio group: a radio was chosen by the user;
                                    // data = (const char*) the radio's name
    KRO_EV_CHECK_CHANGED  = 1003,   // check box toggled by the user (after 1000); data = new state 0/1
    KRO_EV_SCROLL_STEP    = 1005,   // scroll bar / slider moved by a line or page step or a key;
                                    // data = new position
    KRO_EV_SCROLL_TRACK   = 1006,   // thumb being dragged; data = new position (at most one
                                    // event per KRO_SCROLL_SET_WAIT milliseconds)
    KRO_EV_PAINT          = 1011,   // area or view about to be drawn; data = (KroPaintEvent*)
    KRO_EV_SCROLL_END     = 1021,   // thumb released / position set by the user; data = position
    KRO_EV_LIST_SELCHANGE = 2001,   // list selection changed by the user; data = index (-1 none)
    KRO_EV_LIST_DBLCLICK  = 2002,   // list item double-clicked; data = index
    KRO_EV_COMBO_CHOSEN   = 2031,   // combo: an item was chosen from the list; data = index
    KRO_EV_COMBO_CLOSEUP  = 2032,   // combo: its list closed; data = current selection (-1 none)
    KRO_EV_COMBO_RESTORE  = 2033,   // combo: the list closed without a choice, or the typed text
                                    // was left; data = current selection (-1 none)
    KRO_EV_COMBO_SELCHANGE= 2035,   // combo: selection changed by the user; data = index
    KRO_EV_EDIT_CHANGED   = 2091,   // edit text changed (typing, or KRO_SET_TEXT); data = length
    KRO_EV_NOTIFY         = 10001,  // WM_NOTIFY from a windowed control; data = (NMHDR*)
    // Album (to the album control's callback; see "Album" below):
    KRO_EV_ALBUM_DBLCLICK = 4,      // item double-clicked; data = (const int32_t*) its display index
    KRO_EV_ALBUM_DRAG     = 1022,   // a press on a selected item moved past the system's drag
                                    // rectangle; data = (const int32_t*) that item's index
    KRO_EV_ALBUM_SLOT     = 2053,   // data = (const KroAlbumEvent*) {index, 1 attached / 0 detached}
    KRO_EV_ALBUM_HIGHLIGHT= 2054,   // data = (const KroAlbumEvent*) {index, 1 selected / 0 not}
    KRO_EV_ALBUM_SELCHANGE= 2060,   // the user changed the selection; data 0
    KRO_EV_MOUSE_MOVE     = 0x40000001, // data = (const KroPoint*) in the control's coordinates
    KRO_EV_MOUSE_DOWN     = 0x40000002, // left button down; data = (const KroPoint*)
    KRO_EV_MOUSE_UP       = 0x40000003, // left button up; data = (const KroPoint*)
    KRO_EV_RBUTTON_DOWN   = 0x40000005, // data = (const KroPoint*)
    KRO_EV_RBUTTON_UP     = 0x40000006, // data = (const KroPoint*)
    KRO_EV_KEY_DOWN       = 0x40000011, // key on the focus control (windowless); data = virtual key
    KRO_EV_CHAR           = 0x40000012, // character on the focus control (windowless); data = char
    KRO_EV_FOCUS          = 0x40000013, // the control gained (data 1) or lost (data 0) the focus
    KRO_EV_WHEEL          = 0x40000021  // mouse wheel over the control or on the focus control;
                                        // data = wheel delta (120 per notch, + away from the user)
};
// Mouse, wheel, double-click and paint events go to the control under the
// pointer (the capture control while one is set, Kro0SetGValue(1)); when that
// control has no callback they go up to the nearest ancestor that has one.
// Every other event goes only to the control it is about.

typedef struct KroPoint { int32_t X, Y; } KroPoint;

// Data of KRO_EV_PAINT. The callback draws into Dc inside Rect (the control's
// rectangle in Dc's coordinates) and sets Result to 1 when it drew; with
// Result 0 the engine draws the control's own content (background, text).
typedef struct KroPaintEvent { HDC Dc; KroRect Rect; int32_t Result; } KroPaintEvent;

// ---------------------------------------------------------------------------
// Window messages of a window that shows a form
// ---------------------------------------------------------------------------
// A window with a surface hands the messages it does not handle to the engine:
//     KroWinMsg m = { hwnd, msg, wParam, lParam }; KroEvent ev;
//     int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
//     Kro0EndUseEvent(&ev);
//     if (taken) return 1;   // else the window's own default
// The engine takes: WM_MOUSEWHEEL (to the control under the pointer, or the
// focus control, that has a callback), WM_KEYDOWN / WM_SYSKEYDOWN / WM_CHAR
// while the engine's focus control is a windowless control of this window's
// form. Messages of the controls themselves (clicks, edit changes, scrolling,
// painting, mouse input on the form) never need the hand-over: the surface
// window handles them.
typedef struct KroWinMsg { HWND Window; UINT Message; WPARAM WParam; LPARAM LParam; } KroWinMsg;

typedef struct KroEvent {
    KroWinMsg Msg;
    int32_t   Kind;       // engine event code (KRO_EV_*), 0 when the engine does not take it
    KROOBJ    Target;     // receiving control, retained until Kro0EndUseEvent
    intptr_t  Data;       // the event's data
    intptr_t  Result;     // set by Kro0DispatchEvent
    uint32_t  Reserved[4];
} KroEvent;

// Fills *event for the message (always, also when it returns 0). Nonzero when
// the engine takes the message.
KROUI_API int  Kro0EventKind(const KroWinMsg* msg, KroEvent* event);
// Delivers an event filled by Kro0EventKind. 1 when it was delivered.
KROUI_API int  Kro0DispatchEvent(KroEvent* event);
// Releases what Kro0EventKind took; harmless on an empty or already ended event.
KROUI_API void Kro0EndUseEvent(KroEvent* event);

// Delivers one event to a control as the engine would (its callback, or for
// mouse events the nearest ancestor's). Returns the callback's result, 0
// without callback. GUI thread only.
KROUI_API intptr_t Kro0FireEvent(KROOBJ control, int event, intptr_t data);

// ---------------------------------------------------------------------------
// Global values
// ---------------------------------------------------------------------------
enum {
    KRO_GVALUE_CAPTURE = 1,  // control with the mouse capture (0 none)
    KRO_GVALUE_FOCUS   = 2   // control with the keyboard focus (0 none)
};
// Hook called after a global value changed: index, new value, code (1 the
// capture changed, 2 the focus changed). The result is ignored.
typedef int (*KroGValueProc)(int index, KROOBJ value, int code);

KROUI_API KROOBJ        Kro0GetGValue(int index);
// Sets a global value: index 1 captures the mouse for the control's surface
// (0 releases it); index 2 gives the control the keyboard focus (its own
// window, or the surface window for a windowless control; 0 clears the value
// only). The hook runs when the value changed. The engine also sets index 2
// itself whenever one of its controls takes the keyboard focus, and sets it
// to 0 when the focus goes to a window that is not one of its controls.
// Returns 1, or 0 for a bad index or a value that is not a control.
KROUI_API int           Kro0SetGValue(int index, KROOBJ value);
// Installs the hook (0 removes it); returns the previous one.
KROUI_API KroGValueProc Kro0SetGValueProc(KroGValueProc hook);

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------
// Each call is idempotent and may come in any order; an Init call first does
// what it depends on. After an Uninit call, the functions and objects of what
// it removed fail softly (0) until the matching Init runs again.
//   Engine:   the loader (class 120), documents, string items, surfaces, the
//             control base class, layout, timers, events, global values.
//   Common:   boxes, panel, radio group, view, picture, area, button, check,
//             radio, edit.
//   CommonET: the common-control kinds: combo, list, scroll bar, slider,
//             progress (InitCommonControlsEx).
//   Inter:    the cross-thread call machinery of the automation interface.
KROUI_API int  Kro0InitEngine(void);
KROUI_API void Kro0UninitEngine(void);
KROUI_API int  Kro0InitCommon(void);
KROUI_API void Kro0UninitCommon(void);
KROUI_API int  Kro0InitCommonET(void);
KROUI_API void Kro0UninitCommonET(void);
KROUI_API int  Kro0InitInter(void);
KROUI_API void Kro0UninitInter(void);

// ---------------------------------------------------------------------------
// Control kinds of other libraries
// ---------------------------------------------------------------------------
// A library (an image view, a print preview, ...) puts its own window class
// into forms by registering a control kind: the kind's word then names such a
// control in ".wui" files (`imageview view_1 width=80 height=60`), and
// Kro0CreateObj(ClassCode) makes one in code. The engine treats it as a
// windowed control: while the control is shown on a surface, a child window
// of WindowClass covers the control's rectangle (created with the control's
// text as its title and the control's handle as lpCreateParams; it follows
// layout, showing, hiding and enabling like any control window, and goes
// when the control leaves the surface). Every operation of the "any control"
// list below works on it. Any other operation is handed to the window, if it
// has one now:
//     SendMessage(window, KroUIControlOpMessage(), KRO_OP(group, op), (LPARAM)&KroControlOp)
// and the window procedure's result is the operation's result (0 without a window).
//
// A library that keeps state while the control has no window (before it is
// shown, after it was taken off a surface, in a copy made by
// Kro0CopyObject) registers its own KroCore class for ClassCode BEFORE
// calling KroUIRegisterControlKind: BaseClass KRO_CLASS_UI_CONTROL, its data,
// init, destroy and copy hooks, and a Dispatch that answers its own group and
// passes everything else to desc->BaseDispatch. Without such a class the
// engine registers a plain one for ClassCode, and all state lives in the window.
// The library raises events on the control with Kro0FireEvent.
typedef struct KroControlKind {
    uint32_t    Size;         // sizeof(KroControlKind)
    const char* KindName;     // the word in .wui files: letters, digits, _; not a kind's already
    uint32_t    ClassCode;    // KroCore class of the controls (see above), not 0
    const char* WindowClass;  // the library's registered window class
    HINSTANCE   Instance;     // the module that registered it (0 for a process-wide class)
    uint32_t    Style;        // window styles added to WS_CHILD | WS_CLIPSIBLINGS (e.g. WS_TABSTOP)
    uint32_t    ExStyle;      // extended window styles
    int32_t     Width;        // preferred size when the form gives none
    int32_t     Height;
} KroControlKind;

// Argument record of the forwarded operation message.
typedef struct KroControlOp {
    KROOBJ   Control;         // the control the operation was called on
    intptr_t A, B;            // its two arguments
} KroControlOp;

// Registers the kind (after Kro0InitEngine). 1, or 0 for a bad record or a taken word.
KROUI_API int    KroUIRegisterControlKind(const KroControlKind* kind);
// Forms no longer know the word; controls made before keep working. 1 when it was registered.
KROUI_API int    KroUIUnregisterControlKind(const char* kindName);
// The registered message of forwarded operations (the same in every module).
KROUI_API UINT   KroUIControlOpMessage(void);
// The control whose window this is (borrowed), or 0.
KROUI_API KROOBJ KroUIControlOfWindow(HWND window);

// ---------------------------------------------------------------------------
// Records of the operations
// ---------------------------------------------------------------------------
// Scroll bars, sliders and progress bars (KRO_SCROLL_GET_INFO / _SET_INFO).
// Positions run from Min to Min + Range - max(Page, 1); so a bar of Page 1
// has Range positions. A progress bar from a to b takes {32, 63, a, b - a + 1, ...}.
typedef struct KroScrollInfo {
    int32_t Size;     // 32
    int32_t Mask;     // KRO_SIF_* bits of the fields to set / read
    int32_t Min;
    int32_t Range;
    int32_t Pos;
    int32_t Page;     // page step and thumb size (scroll bar); 0 counts as 1
    int32_t Line;     // line step (arrows, wheel)
    int32_t Extent;   // visible extent of what the bar scrolls; kept and reported
} KroScrollInfo;
enum {
    KRO_SIF_RANGE = 1, KRO_SIF_PAGE = 2, KRO_SIF_POS = 4, KRO_SIF_LINE = 8,
    KRO_SIF_EXTENT = 16, KRO_SIF_CLAMP = 32,   // CLAMP: keep the position inside the range
    KRO_SIF_ALL = 63
};

// Container state (KRO_GET_CONTAINER_STATE / KRO_SET_CONTAINER_STATE).
typedef struct KroContainerState {
    int32_t OffsetX;     // content offset: children are drawn and placed moved by it
    int32_t OffsetY;     // (negative values scroll the content up / left)
    int32_t ImageIndex;  // state: selects the background colour from the "states" list
    int32_t Flags;       // reserved, 0
} KroContainerState;

// Font of a text control (KRO_GET_FONT).
typedef struct KroFontInfo {
    int32_t Height;      // character height in pixels
    int32_t CharSet;
    char    FaceName[32];
    int32_t Bold;        // 1 bold
} KroFontInfo;

// Text out-buffer of KRO_LIST_GET_ITEM_TEXT.
typedef struct KroTextBuffer { int32_t Size; char* Text; } KroTextBuffer;

// Surface creation record: 13 32-bit fields, 52 bytes.
typedef struct tagSurParam {
    uint32_t    Size;       // 52
    int32_t     Flags;      // KRO_SURF_*
    int32_t     Reserved2;
    KROOBJ      FormRoot;   // out: the shown form's root (not retained for the caller).
                            // In: with Path 0, a loaded root to show (retained by the surface)
    const char* Path;       // full path of the ".wui" file, or 0 (see FormRoot)
    KROOBJ      Loader;     // UI-file loader (class 120) to read Path with; 0: a fresh one
    int32_t     Reserved6, Reserved7, Reserved8, Reserved9;
    int32_t     Visible;    // 1: the surface window is shown at once, 0: hidden
    int32_t     Reserved11, Reserved12;
} tagSurParam;
enum {
    KRO_SURF_KEEP_SIZE = 1  // the root keeps its preferred size; else it takes the client size
};

// Notification record of KRO_POST_NOTIFY: 28 bytes.
typedef struct KroNotify {
    int32_t     Size;        // 28
    int32_t     Target;      // 0x3FFFFFFF: the sink itself (the only target there is)
    int32_t     Source;      // 0x3FFFFFFF: not given
    int32_t     Code;        // KRO_NOTIFY_*
    const void* Data;        // the code's data, read when the notification is posted
    int32_t     Reserved[2];
} KroNotify;
enum { KRO_NOTIFY_BACKGROUND = 107 };

// Album records (KroAlbumEvent: events 2053, 2054 and KRO_ALBUM_SET_SELECTED).
typedef struct KroAlbumEvent { int32_t Index; int32_t Value; } KroAlbumEvent;
typedef struct KroAlbumRange { int32_t First; int32_t Last; } KroAlbumRange;   // inclusive

// ---------------------------------------------------------------------------
// Operations (Kro0Inter, names in kro_ops.h). "ctl" = any control.
// Borrowed results are valid while their owner lives; retain to keep them.
// ---------------------------------------------------------------------------
// Loader (class 120):
//   KRO_LOADER_SET_FOLDER  b = folder (char*): base of relative paths (files, pictures). 1.
//   KRO_LOADER_LOAD        a = 0, b = path (char*, relative to the folder unless absolute):
//                          new document (one reference, the caller's) or 0.
//   KRO_LOADER_LOAD_TEXT   a = 0, b = the file's text (char*): the same from memory.
//   KRO_LOADER_GET_ERROR   a = size, b = buffer: why the last load failed
//                          ("file(line): message"), "" after a success; returns the length.
// Document:
//   KRO_GET_DOCUMENT_ROOT  the form root (borrowed) or 0 for a file without a form.
//   KRO_GET_RESOURCE       a = id: string item (borrowed) or 0.
//   KRO_GET_NAME           a = size, b = buffer: the file name the document came from.
// String item:
//   KRO_GET_TEXT           a = size, b = buffer: copies the text (cut to size - 1, always
//                          terminated); returns the full text length. b = 0: the length.
// Surface:
//   KRO_GET_HWND           the window the surface was created on.
//   KRO_GET_DOCUMENT_ROOT  the form root it shows (borrowed).
// Any control:
//   KRO_GET_SIZE           a = KroSize* out. 1.
//   KRO_SET_SIZE           a = const KroSize*: the control's size. A control inside a
//                          container keeps it as its preferred size from then on; the
//                          form root's preferred size stays computed from its content.
//                          On a root shown on a surface the surface window follows; the
//                          subtree is laid out again soon after (posted) unless
//                          KRO_RELAYOUT comes first. 1.
//   KRO_GET_POSITION       a = KroPoint* out: top-left corner in the parent's coordinates.
//   KRO_SET_POSITION       a = const KroPoint*: kept by a panel parent; a box parent
//                          places its children itself at layout.
//   KRO_GET_PREFERRED_SIZE a = KroSize* out: the size the control asks for.
//   KRO_RELAYOUT           lays out the control's subtree in its current size now, then
//                          sends KRO_EV_LAYOUT to each control of it that has a callback. 1.
//   KRO_SHOW               a = 1 show, 0 hide. A hidden control takes no room in its box;
//                          the parent is laid out again soon after (posted). 1.
//   KRO_IS_VISIBLE         1 when the control and all its ancestors are shown.
//   KRO_ENABLE             a = 1 enable, 0 disable (the subtree follows). 1.
//   KRO_IS_ENABLED         1 when the control and all its ancestors are enabled.
//   KRO_INVALIDATE         redraws the control soon. 1.
//   KRO_SET_TOOLTIP        a = text (char*, copied) or 0 to remove. 1.
//   KRO_SET_EVENT_CALLBACK a = KroEventCallback, b = context; (0, 0) removes. 1.
//   KRO_FIND_CHILD         a = 1 any descendant, 0 direct children only; b = name:
//                          first match in document order (names compare without case),
//                          borrowed, or 0.
//   KRO_SET_HANDLERS       a = entry count, b = const HandlerEntry*: on a form root (or any
//                          container), binds each entry's callback and context to the
//                          descendant (or the container itself) of that name; a null
//                          callback unbinds. Unknown names are skipped. 1, 0 for a bad table.
//   KRO_GET_NAME           a = size, b = buffer: the control's name; returns its length.
//   KRO_GET_PARENT         the parent control (borrowed) or 0.
//   KRO_GET_OWNER          the same as KRO_GET_PARENT.
//   KRO_GET_HOST           the root of the control's tree (borrowed; the control itself
//                          for a root).
//   KRO_GET_SURFACE        the surface the control is shown on (borrowed) or 0.
//   KRO_GET_HWND           the control's own window, or 0 for a windowless control.
//   KRO_GET_CHILD_COUNT    number of direct children.
//   KRO_GET_CHILD          a = index: direct child (borrowed) or 0.
//   KRO_SET_PARENT         a = container or 0 (detach), b = index (-1 the end): moves the
//                          control; the new parent holds a reference, the old one lets go
//                          (a detached control lives on only if someone retained it). 1.
//   KRO_TIMER_START        a = period in ms (at least 1): KRO_EV_TIMER to the control's
//                          callback every period until stopped; restarts a running timer. 1.
//   KRO_TIMER_STOP         stops it; 1 when one was running.
//   KRO_GET_TEXT           a = size, b = buffer: the text (caption, edit text, combo text,
//                          view text); returns the full length. b = 0: the length.
//   KRO_SET_TEXT           a = text (char*, 0 = ""). On an edit (and the edit part of a
//                          combo) it raises KRO_EV_EDIT_CHANGED. 1.
//   KRO_SET_TEXT_OBJECT    a = string item (KRO_GET_RESOURCE): its text becomes the text. 1.
//   KRO_GET_FONT           a = KroFontInfo* out. 1.
//   KRO_GET_EVENT_SINK     the control's notification sink: the control itself (borrowed).
//   KRO_POST_NOTIFY        on a sink: a = const KroNotify*; queues the notification for the
//                          sink's thread (its data is read at once). Codes: 107, Data =
//                          const int32_t* colour 0xRRGGBB: the control's background (as
//                          `bg`) becomes that colour, -1 takes it away. 1, 0 for a bad
//                          record or an unknown code.
// Containers (vbox, hbox, panel, radiogroup):
//   KRO_GET_CONTAINER_STATE a = KroContainerState* out. 1.
//   KRO_SET_CONTAINER_STATE a = const KroContainerState*: moves the content; redraws. 1.
// Check box, radio button:
//   KRO_CHECK_RADIO        a = 1 checks, 0 unchecks; a checked radio unchecks the other
//                          radios of its radio group. No event. 1.
//   KRO_GET_CHECK          1 checked, 0 not.
// Edit (and a combo's edit part "cedt"):
//   KRO_EDIT_SET_LIMIT     a = most characters (0: no limit). 1.
//   KRO_EDIT_GET_HWND      the "Edit" window.
//   KRO_TEXT_OPTION_10     a = 1 read-only, 0 editable. 1.
//   KRO_TEXT_OPTION_9      a = 1 the text can be selected, 0 the edit keeps no selection
//                          (clicking it only sets the caret). 1.
// Scroll bar, slider, progress bar:
//   KRO_SCROLL_SET_INFO    a = const KroScrollInfo*. 1.
//   KRO_SCROLL_GET_INFO    a = KroScrollInfo* (Size set by the caller) out. 1.
//   KRO_SCROLL_SET_POS     a = position (clamped into the range). No event. 1.
//   KRO_SCROLL_GET_POS     the position (may be 0 or negative: no failure value).
//   KRO_SCROLL_SET_PAGE    a = page. 1.      KRO_SCROLL_SET_LINE   a = line step. 1.
//   KRO_SCROLL_SET_WAIT    a = least milliseconds between two KRO_EV_SCROLL_TRACK. 1.
// List and combo (items are texts):
//   KRO_LIST_INSERT        a = index (-1 the end), b = text: 1, 0 on failure.
//   KRO_LIST_DELETE        a = index: 1, 0 for a bad index.
//   KRO_LIST_CLEAR         deletes every item. 1.
//   KRO_LIST_COUNT         the number of items.
//   KRO_LIST_GET_SELECTION the selected index, -1 for none.
//   KRO_LIST_SET_SELECTION a = index (-1 none). No event. On a combo the text follows. 1.
//   KRO_LIST_GET_ITEM_TEXT a = index, b = KroTextBuffer*: 1, 0 for a bad index.
// Combo:
//   KRO_COMBO_FIND         a = index to search after (-1 from the start), b = text: the
//                          index of the first item equal to it (without case), or -1.
//   KRO_COMBO_OPTION_11    the edit part shows the selected item's text again. 1.
// Area (custom-drawn):  paints through KRO_EV_PAINT; otherwise as any control.
// Album (kind "album"; docs/album-control.md): items are opaque values in display order,
// laid out left to right in rows of fixed-size slots that scroll vertically. Only the
// items in view have a slot: a host control (KRO_ALBUM_GET_SLOT) into which the program
// puts that item's controls when event 2053 says it is attached, and takes them out when
// it says detached. The album has one child, its "table" (a real window: scroll bar,
// drawing, mouse and keys; the keyboard focus control). A search by name from outside the
// album (KRO_FIND_CHILD, KRO_SET_HANDLERS) does not look into its slots.
//   KRO_ALBUM_SET_ITEM_WIDTH / _HEIGHT  a = slot size in pixels, 1..4096 (default 100). 1.
//   KRO_ALBUM_OPTION_8     a = the scroll of one wheel notch and one scroll-bar arrow step,
//                          in 1/1024 of a row (slot height + gap), 1..65536 (default 512). 1.
//   KRO_ALBUM_OPTION_10    a = margin around the grid in pixels, 0..1000 (default 4). 1.
//   KRO_ALBUM_OPTION_39    a = gap between slots in pixels, 0..1000 (default 2). 1.
//   KRO_ALBUM_OPTION_61    a = 1 several items can be selected (Ctrl, Shift, Ctrl+A),
//                          0 one at most (default). 1.
//   KRO_ALBUM_OP_65        a = 1: the view starts over: scrolled to the top, no focus item,
//                          no Shift anchor (a = 0: nothing). 1.
//   KRO_ALBUM_SET_CATALOG  a = catalog (Kro0CreateObj(KRO_CLASS_ALBUM_CATALOG)): retained;
//                          the album shows its items from now on (the old ones' slots are
//                          detached first). 1, 0 for anything but a catalog.
//   KRO_ALBUM_INSERT       a = index (-1 or past the end: the end), b = value: the new
//                          item's index + 1. Later items move up by one.
//   KRO_ALBUM_REMOVE       a = index: 1, 0 for a bad index (its slot is detached first).
//   KRO_ALBUM_CLEAR        every item goes (every slot is detached first). 1.
//   KRO_ALBUM_COUNT        the number of items.
//   KRO_ALBUM_GET_ITEM     a = index: the value (0 for a bad index).
//   KRO_ALBUM_GET_SLOT     a = index: the item's slot host (borrowed) while it has one, else 0.
//   KRO_ALBUM_INDEX_OF     a = const KroPoint* in the album's coordinates: the index of the
//                          item whose slot holds the point, -1 for none (gap, margin, empty).
//   KRO_ALBUM_SET_SELECTED a = const KroAlbumEvent* {index, 1/0}: 1, 0 for a bad index.
//                          Fires 2054 when the state changes; never 2060.
//   KRO_ALBUM_IS_SELECTED  a = const KroAlbumRange*: how many items of the range are selected.
//   KRO_ALBUM_SELECTED_COUNT  the number of selected items.
//   KRO_ALBUM_GET_SELECTED a = room (count), b = int32_t* out: the selected indices in
//                          ascending order; returns how many were written.
//   KRO_ALBUM_END_DRAG     the drag begun with 1022 is over (the press is given up). 1.
//   On the "table": KRO_SEND_COMMAND a = 13: a press in progress is given up (no click
//                          selection, no drag follows). 1 (0 for other commands).

// ---------------------------------------------------------------------------
// Test automation (tests only). Callable from any thread: each call runs on
// the thread that owns the control or window (a sent private message) and
// returns its result. Controls are found by name as with KRO_FIND_CHILD.
// A control's "firing" functions act as the user would: the same callbacks
// run, with the same events, as for a real click, drag, typed text or choice.
// ---------------------------------------------------------------------------
// Waits up to timeoutMs for a visible top-level window of this process whose
// title equals titleOrForm, or that shows a form whose file name (e.g.
// "warning.wui") or root name equals it (without case). The window or 0.
KROUI_API HWND   KroAutoWaitWindow(const char* titleOrForm, int timeoutMs);
// Waits up to timeoutMs until the window is gone (destroyed or hidden). 1 / 0.
KROUI_API int    KroAutoWaitWindowGone(HWND window, int timeoutMs);
// The form root shown in a window (its own surface, or one on a descendant
// window), or 0. Borrowed.
KROUI_API KROOBJ KroAutoFindForm(HWND window);
// A descendant of root (or root itself) by name, or 0. Borrowed.
KROUI_API KROOBJ KroAutoFind(KROOBJ root, const char* name);
// The same starting from a top-level window.
KROUI_API KROOBJ KroAutoFindInWindow(HWND window, const char* name);
// Clicks the control: a button fires 1000; a check box toggles, fires 1000
// then 1003; a radio is checked, fires 1000, then its group fires 1002 with
// the radio's name; other controls fire 1000. Fails (0) for a hidden or
// disabled control, as a user could not click it. Returns when the callbacks
// have run.
KROUI_API int    KroAutoClick(KROOBJ control);
// The same, but only queued: returns at once. For clicks whose callback runs
// a modal dialog that the test must drive next.
KROUI_API int    KroAutoPostClick(KROOBJ control);
// Reads the control's text into buf (always terminated); returns its length or -1.
KROUI_API int    KroAutoGetText(KROOBJ control, char* buf, int size);
// Visible (control and ancestors shown) and enabled states; -1 for a bad control.
KROUI_API int    KroAutoIsVisible(KROOBJ control);
KROUI_API int    KroAutoIsEnabled(KROOBJ control);
// Replaces an edit's text (also a combo's edit part) as typing would: the
// "Edit" window gets the text and fires 2091. 1 / 0.
KROUI_API int    KroAutoSetEditText(KROOBJ control, const char* text);
// Chooses an item as the user would: a list selects it and fires 2001; a
// combo selects it and fires 2035, 2031 and 2032. 1 / 0 (bad index).
KROUI_API int    KroAutoChooseItem(KROOBJ control, int index);
// The same by item text (without case); 0 when no item has it.
KROUI_API int    KroAutoChooseItemText(KROOBJ control, const char* text);
// Ticks a check box or radio to the state (a radio only to 1): clicks it when
// its state differs. 1 / 0.
KROUI_API int    KroAutoSetCheck(KROOBJ control, int checked);
// 1 checked, 0 not, -1 bad control.
KROUI_API int    KroAutoGetCheck(KROOBJ control);
// Moves a scroll bar or slider as a drag would: position set, 1006 with it,
// then 1021 with it. 1 / 0.
KROUI_API int    KroAutoScrollTo(KROOBJ control, int pos);
// Steps it as an arrow key / arrow button would (delta in lines): 1005. 1 / 0.
KROUI_API int    KroAutoScrollStep(KROOBJ control, int lines);
// One step of a thumb drag that has not ended: the position is set and 1006
// fires with it, at most once per the control's KRO_SCROLL_SET_WAIT as the
// window's own tracking does (a step inside the wait only moves the thumb).
// With release 1 the drag ends instead: 1021 with the position the thumb is
// at. A drag is a run of calls with release 0, then one with release 1. 1 / 0.
KROUI_API int    KroAutoScrollTrack(KROOBJ control, int pos, int release);
// The control's picture as it is on the screen once everything pending was
// painted (what an area's paint event drew, a view's text, a windowed
// control's client area): *width x *height pixels, top row first, 3 bytes a
// pixel (red, green, blue) into rgb when it holds size bytes. rgb 0 gives the
// size only. 0 for a hidden control or too small a buffer.
KROUI_API int    KroAutoGetControlPicture(KROOBJ control, unsigned char* rgb, int size, int* width, int* height);
// Position of a scroll bar, slider or progress bar (INT32_MIN for a bad control).
KROUI_API int    KroAutoGetScrollPos(KROOBJ control);
// Selected index of a list or combo; -2 for a bad control.
KROUI_API int    KroAutoGetSelection(KROOBJ control);
// Gives the control the keyboard focus (Kro0SetGValue(2)). 1 / 0.
KROUI_API int    KroAutoFocus(KROOBJ control);
// Runs fn(arg) on the thread that owns the window and returns its result.
KROUI_API intptr_t KroAutoRunOnWindowThread(HWND window, intptr_t (*fn)(void*), void* arg);
// Writes the window's picture, as it is on the screen once everything pending
// (the window and its children) has been painted, as a 24-bit BMP file, or an
// RGB PNG file when the path ends in ".png". 1 / 0.
KROUI_API int    KroAutoSaveScreenshot(HWND window, const char* path);
// Album (a control of kind "album"); indices are display indices. Texts and
// states of an item's controls can be read only while it has a slot (is in
// view): scroll it into view first.
// Number of items, -1 for a bad control.
KROUI_API int    KroAutoAlbumCount(KROOBJ album);
// The first item in view (with a slot), -1 for none; how many have slots.
KROUI_API int    KroAutoAlbumFirstVisible(KROOBJ album);
KROUI_API int    KroAutoAlbumVisibleCount(KROOBJ album);
// The scroll position in pixels (-1 for a bad control).
KROUI_API int    KroAutoAlbumScrollPos(KROOBJ album);
// Scrolls as little as needed for the item to be wholly in view (as the keys do). 1 / 0.
KROUI_API int    KroAutoAlbumScrollToItem(KROOBJ album, int index);
// Scrolls by pages (negative: up) as clicks beside the scroll bar's thumb would. 1 / 0.
KROUI_API int    KroAutoAlbumScrollPages(KROOBJ album, int pages);
// The selected indices, ascending: writes up to max of them, returns how many
// are selected (-1 for a bad control).
KROUI_API int    KroAutoAlbumGetSelection(KROOBJ album, int* out, int max);
// The text of the control named name in the item's slot (its cell); -1 when
// the item has no slot or no such control, else the length.
KROUI_API int    KroAutoAlbumItemText(KROOBJ album, int index, const char* name, char* buf, int size);
// 1 when that control is shown, 0 hidden, -1 as above (badges, lock and mark icons).
KROUI_API int    KroAutoAlbumItemShown(KROOBJ album, int index, const char* name);
// Every item in view, in display order, one line each:
// "<index>\t<1 selected / 0>\t<field>..." with one field per name of names
// ("view_21|view_22"): the control's text, "<hidden>" or "<none>". Returns the
// full length (-1 for a bad control).
KROUI_API int    KroAutoAlbumDescribe(KROOBJ album, const char* names, char* buf, int size);
// A click on the item as the user's (scrolled into view first; keys = MK_CONTROL,
// MK_SHIFT or both); index -1 clicks the empty room below the items. 1 / 0.
KROUI_API int    KroAutoAlbumClickItem(KROOBJ album, int index, int keys);
// A double click (two clicks, the second a double click: event 4). 1 / 0.
KROUI_API int    KroAutoAlbumDoubleClickItem(KROOBJ album, int index);
// A key pressed on the album's table (it takes the focus first), with
// keys = MK_CONTROL / MK_SHIFT held; keys the album does not use go on to
// the window that shows the form, as typed ones do. 1 / 0.
KROUI_API int    KroAutoAlbumKey(KROOBJ album, int vk, int keys);
// The item's slot on the screen (it must have one). 1 / 0.
KROUI_API int    KroAutoAlbumItemRect(KROOBJ album, int index, RECT* screen);

#ifdef __cplusplus
} // extern "C"

// ---------------------------------------------------------------------------
// Surfaces: which window shows which form.
// ---------------------------------------------------------------------------
class KROUI_API CSurfaceManage {
public:
    // The one manager of the process.
    static CSurfaceManage* GetSurfaceManage();
    // Loads the form (param->Loader reads param->Path; see tagSurParam), puts
    // a surface window into `window` and shows the form in it; a surface the
    // window already had is detached first. Writes the root into
    // param->FormRoot and returns the surface object with one reference for
    // the caller (the window keeps its own until DetachSurface), or 0 (the
    // reason then is the loader's KRO_LOADER_GET_ERROR). The surface takes the
    // window's client size once (without KRO_SURF_KEEP_SIZE); a window that
    // changes size later gives the root its new client size itself
    // (KRO_SET_SIZE on WM_SIZE), or the rest of its client area stays unpainted.
    KROOBJ CreateSurface(HWND window, tagSurParam* param);
    // Takes the form off the window: the controls' windows and the surface
    // window go, the surface lets go of the form. 1 when there was a surface.
    // Also done by itself when the window is destroyed.
    static int DetachSurface(HWND window);
    // The surface of a window (borrowed) or 0.
    KROOBJ GetSurface(HWND window);
    // The form root shown in a window (borrowed) or 0.
    KROOBJ GetFormRoot(HWND window);
    // Number of windows with a surface.
    int SurfaceCount();
private:
    CSurfaceManage() {}
    CSurfaceManage(const CSurfaceManage&) = delete;
    CSurfaceManage& operator=(const CSurfaceManage&) = delete;
};

// Convenience for C++ callers: KroCall(obj, KRO_FIND_CHILD, 1, (intptr_t)"name")
// is in KroCore.h.
#endif
