// Toolpane: the framework's tool buttons.
//
// A tool button is a flat button of a tool bar: it shows an icon (or, without
// one, its caption), raises its edge while the mouse is over it, sinks while
// it is pressed, draws the icon greyed while disabled and raises the click
// event (KRO_EV_CLICK, 1000) on the control when the left button is let go
// over it. Its tool tip is the engine's (the `tooltip` attribute,
// KRO_SET_TOOLTIP).
//
// In a ".wui" file it is the kind `toolbutton`:
//     toolbutton Btn_Print text="tool_print.ico" tooltip="Print" width=30 height=28
// A `text` ending in ".ico" or ".bmp" names the icon file: a relative name is
// looked up in the "UI" folder beside the program (where the forms are), an
// absolute one as it is; a ".bmp" leaves out the colour of its top-left
// pixel. Any other text is drawn as the caption. Without width and height the
// button is 28 x 26.
//
// Start-up: ToolpaneInit after the engine (it starts the engine when it is
// not up); shut-down: ToolpaneUninit. Both may be called again.
#pragma once
#include <windows.h>
#include "KroCore.h"
#include "KroUI.h"

#ifdef TOOLPANE_BUILD
#define TOOLPANE_API
#else
#define TOOLPANE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The window class of a tool button and its kind's word in forms.
#define TOOLPANE_WINDOW_CLASS "KroToolButton"
#define TOOLPANE_KIND "toolbutton"

// Registers the window class and the kind. 1 on success.
TOOLPANE_API int  ToolpaneInit(void);
// Forms no longer know the kind; buttons alive keep working.
TOOLPANE_API void ToolpaneUninit(void);

#ifdef __cplusplus
}
#endif
