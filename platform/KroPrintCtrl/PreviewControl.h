// The print preview's KroCore class: a control of the engine whose own data
// is a CPrintPreview, so that the control keeps its state without a window.
#pragma once
#include <windows.h>
#include "KroCore.h"

class CPrintPreview;

namespace kroprint {

enum { KRO_CLASS_UI_PRINTPREVIEW = 0x70707575 };   // "uupp"

int  RegisterPreviewClass();
void UnregisterPreviewClass();
CPrintPreview* PreviewOf(KROOBJ control);
LRESULT CALLBACK PreviewWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace kroprint
