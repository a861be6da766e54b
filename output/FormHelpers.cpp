/*
 * Wires a form's named controls to one callback, compares folder names, refits a window to its
 * form and words a file count. BindHandlers keeps the retained form root in the caller's variable
 * between its two calls, so the handlers are cleared on the same root they were set on, and it
 * goes through SetHandlers both ways.
 */
#include "FormHelpers.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "Resources.h"

namespace formhelpers {

void SetHandlers(KROOBJ root, const char* const* names, int count, KroEventCallback proc, void* context) {
    if (!root || count < 1) return;
    std::vector<HandlerEntry> table((size_t)count);
    // A cleared entry gets a null context as well, so the table no longer carries a pointer to the
    // dialog.
    for (int i = 0; i < count; ++i) table[i] = {names[i], proc, proc ? context : nullptr};
    KroCall(root, KRO_SET_HANDLERS, count, (intptr_t)table.data());
}

void BindHandlers(KROOBJ* held, KROOBJ form, const char* const* names, int count, KroEventCallback proc,
                  void* context, int bind) {
    if (bind) {
        if (!form) return;
        *held = Kro0Retain(form);
    }
    // A second unbind finds nothing held and does nothing.
    if (!*held) return;
    SetHandlers(*held, names, count, bind ? proc : nullptr, context);
    if (!bind) {
        Kro0Release(*held);
        *held = 0;
    }
}

bool SameFolder(const char* a, const char* b) {
    std::string x = a ? a : "", y = b ? b : "";
    while (!x.empty() && (x.back() == '\\' || x.back() == '/')) x.pop_back();
    while (!y.empty() && (y.back() == '\\' || y.back() == '/')) y.pop_back();
    // A name made only of separators is empty by now and matches nothing, not even itself.
    return !x.empty() && lstrcmpiA(x.c_str(), y.c_str()) == 0;
}

void RefitToForm(HWND window, KROOBJ form) {
    if (!window || !form) return;
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    KroSize size = {0, 0};
    KroCall(form, KRO_GET_PREFERRED_SIZE, (intptr_t)&size);
    KroCall(form, KRO_SET_SIZE, (intptr_t)&size);
    KroCall(form, KRO_RELAYOUT);
    // Outer minus client size is the frame: a 416 wide window with a 400 wide client adds 16 to
    // the form's width.
    SetWindowPos(window, nullptr, 0, 0, size.Width + (outer.right - outer.left) - (client.right - client.left),
                 size.Height + (outer.bottom - outer.top) - (client.bottom - client.top),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

void FormatRangeCount(char* out, size_t size, int count, double total) {
    char format[260];
    if (count == 0) {
        lstrcpynA(format, GetResString(94), sizeof format);
        snprintf(out, size, format, count);
    } else if (total >= 1048576.0) {
        // The total is in bytes: 1572864 is shown as 1.5 MB, 524288 as 512 KB.
        lstrcpynA(format, GetResString(count == 1 ? 95 : 96), sizeof format);
        snprintf(out, size, format, count, total / 1048576.0);
    } else {
        lstrcpynA(format, GetResString(count == 1 ? 97 : 98), sizeof format);
        snprintf(out, size, format, count, total / 1024.0);
    }
}

}  // namespace formhelpers
