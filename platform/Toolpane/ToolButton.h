// The window procedure of a tool button (Toolpane.h).
#pragma once
#include <windows.h>

namespace toolpane {
LRESULT CALLBACK ToolButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The program's "UI" folder, where relative icon names are looked up.
void IconFolder(char* out, size_t size);
}  // namespace toolpane
