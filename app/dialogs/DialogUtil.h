// Small helpers shared by the common dialogs: controls of a form by name,
// handler tables bound and unbound, system icons, and the numbers of the
// private window messages the dialogs send to their owners.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "KroCore.h"
#include "KroUI.h"

namespace dlgutil {

// Messages the dialogs send to their owners (the main window answers them).
enum : UINT {
    kMsgBrowseFolder = WM_USER + 1000,     // wParam the folder tree, lParam the path
    kMsgFolderChanged = WM_USER + 1016,    // lParam the new current path
    kMsgQueryNameExists = WM_USER + 1024,  // wParam a file name; nonzero: already used
    kMsgReloadFolder = WM_USER + 1026      // the browsed folder changed on disk
};

// A descendant of the form root by name (borrowed), or 0.
inline KROOBJ Find(KROOBJ root, const char* name) {
    return root ? (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}
inline void SetText(KROOBJ root, const char* name, const char* text) {
    if (KROOBJ c = Find(root, name)) KroCall(c, KRO_SET_TEXT, (intptr_t)(text ? text : ""));
}
inline void Show(KROOBJ root, const char* name, int show) {
    if (KROOBJ c = Find(root, name)) KroCall(c, KRO_SHOW, show ? 1 : 0);
}
inline void Enable(KROOBJ root, const char* name, int enable) {
    if (KROOBJ c = Find(root, name)) KroCall(c, KRO_ENABLE, enable ? 1 : 0);
}
// The control's name (lower case compare is up to the caller); "" when none.
inline void NameOf(KROOBJ control, char* out, int size) {
    out[0] = 0;
    KroCall(control, KRO_GET_NAME, size, (intptr_t)out);
}

// Binds `count` entries with `context`; the root is retained into *holder.
inline void Bind(KROOBJ root, HandlerEntry* entries, int count, void* context, KROOBJ* holder) {
    if (!root) return;
    for (int i = 0; i < count; ++i) entries[i].Context = context;
    KroCall(root, KRO_SET_HANDLERS, count, (intptr_t)entries);
    if (holder && !*holder) *holder = Kro0Retain(root);
}
// Unbinds the names of `entries` (their callbacks are not used) and lets the
// holder go.
inline void Unbind(const HandlerEntry* entries, int count, KROOBJ* holder) {
    if (!holder || !*holder) return;
    for (int i = 0; i < count; ++i) {
        HandlerEntry none = {entries[i].Name, nullptr, nullptr};
        KroCall(*holder, KRO_SET_HANDLERS, 1, (intptr_t)&none);
    }
    Kro0Release(*holder);
    *holder = 0;
}

// Draws a system icon (context: its IDI_ resource id) into an `area` control.
inline int SystemIconPaintProc(KROOBJ, int event, intptr_t data, void* context) {
    if (event != KRO_EV_PAINT || !data) return 0;
    KroPaintEvent* pe = (KroPaintEvent*)data;
    HICON icon = LoadIconA(nullptr, (LPCSTR)context);
    if (!icon) return 0;
    int w = pe->Rect.Right - pe->Rect.Left, h = pe->Rect.Bottom - pe->Rect.Top;
    int size = w < h ? w : h;
    if (size > 32) size = 32;
    DrawIconEx(pe->Dc, pe->Rect.Left + (w - size) / 2, pe->Rect.Top + (h - size) / 2, icon, size, size, 0, nullptr,
               DI_NORMAL);
    pe->Result = 1;
    return 0;
}
// Shows the system icon `icon` (IDI_WARNING, ...) in the form's area `name`.
inline void ShowSystemIcon(KROOBJ root, const char* name, LPCSTR icon) {
    if (KROOBJ c = Find(root, name)) KroCall(c, KRO_SET_EVENT_CALLBACK, (intptr_t)SystemIconPaintProc, (intptr_t)icon);
}

}  // namespace dlgutil
