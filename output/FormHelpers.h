// Small pieces the output dialogs share on top of their forms: the handler
// table of a form's named controls, fitting the window to its form, the
// comparison of folder names and the count-and-size text of a range radio.
#pragma once
#include <windows.h>
#include <stddef.h>

#include "KroUI.h"

namespace formhelpers {

// Points the handler of each of the count named controls of a form root at
// proc with context; a null proc clears them.
void SetHandlers(KROOBJ root, const char* const* names, int count, KroEventCallback proc, void* context);

// A dialog's handlers on its form: bind 1 retains the form root into *held
// (nothing when there is no form) and points the named controls at proc
// with context; bind 0 clears them and releases *held (nothing when none is
// held).
void BindHandlers(KROOBJ* held, KROOBJ form, const char* const* names, int count, KroEventCallback proc,
                  void* context, int bind);

// Sizes the form to what it prefers, lays it out again and fits the window
// around it (its frame kept, its place unmoved).
void RefitToForm(HWND window, KROOBJ form);

// 1 when a and b name the same folder: compared without case and without
// a final separator; an empty name is no folder.
bool SameFolder(const char* a, const char* b);

// The range radio's count text: "no files", or the count with the total
// size in KB or MB (strings 94..98).
void FormatRangeCount(char* out, size_t size, int count, double total);

}  // namespace formhelpers
