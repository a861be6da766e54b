// Small pieces the output dialogs share on top of their forms: the handler
// table of a form's named controls, fitting the window to its form, and the
// count-and-size text of a range radio.
#pragma once
#include <windows.h>
#include <stddef.h>

#include "KroUI.h"

namespace formhelpers {

// Points the handler of each of the count named controls of a form root at
// proc with context; a null proc clears them.
void SetHandlers(KROOBJ root, const char* const* names, int count, KroEventCallback proc, void* context);

// Sizes the form to what it prefers, lays it out again and fits the window
// around it (its frame kept, its place unmoved).
void RefitToForm(HWND window, KROOBJ form);

// The range radio's count text: "no files", or the count with the total
// size in KB or MB (strings 94..98).
void FormatRangeCount(char* out, size_t size, int count, double total);

}  // namespace formhelpers
