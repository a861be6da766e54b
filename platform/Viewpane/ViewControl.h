// The image view's KroCore class: a control of the engine whose own data is
// a CImageView, so that the view keeps its state while it has no window.
#pragma once
#include <windows.h>
#include "KroCore.h"

class CImageView;

namespace viewpane {

enum { KRO_CLASS_UI_IMAGEVIEW = 0x76697575 };   // "uuiv"

int  RegisterViewClass();
void UnregisterViewClass();
// The view of a control of the class, or null.
CImageView* ViewOf(KROOBJ control);
// The window procedure of the view's window class.
LRESULT CALLBACK ViewWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace viewpane
