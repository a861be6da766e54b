/*
 * Ties a CPrintPreview to the engine's control class. The object's own data is one pointer, which
 * the init, copy and destroy callbacks fill, replace and free, and PreviewOf reads it for everyone
 * else. Operations reach CPrintPreview::Op by two ways, the class dispatch and a window message,
 * while other window messages go on to CPrintPreview::WindowProc.
 */
#include "PreviewControl.h"

#include <new>

#include "KroUI.h"
#include "PrintPreview.h"

namespace kroprint {

namespace {

void PreviewInit(KROOBJ obj);
void PreviewDestroy(KROOBJ obj);
int PreviewCopy(KROOBJ src, KROOBJ dst);
intptr_t PreviewDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);

KroClassDescriptor g_PreviewDesc = {60, 0, KRO_CLASS_UI_CONTROL, KRO_CLASS_UI_PRINTPREVIEW, sizeof(CPrintPreview*),
                                    PreviewInit, PreviewDestroy, PreviewCopy, PreviewDispatch,
                                    0, nullptr, {0, 0, 0, 0}};

CPrintPreview** SlotOf(KROOBJ obj) { return (CPrintPreview**)Kro0GetObjDataC(&g_PreviewDesc, obj); }

void PreviewInit(KROOBJ obj) {
    CPrintPreview** slot = SlotOf(obj);
    // A slot already filled is left alone. If memory runs out it stays null, which the callers of
    // PreviewOf test for.
    if (slot && !*slot) *slot = new (std::nothrow) CPrintPreview(obj);
}

void PreviewDestroy(KROOBJ obj) {
    CPrintPreview** slot = SlotOf(obj);
    if (!slot || !*slot) return;
    // The slot is emptied before the delete, so a lookup made during destruction finds no state.
    CPrintPreview* p = *slot;
    *slot = nullptr;
    delete p;
}

int PreviewCopy(KROOBJ src, KROOBJ dst) {
    CPrintPreview** from = SlotOf(src);
    CPrintPreview** to = SlotOf(dst);
    if (!to) return 0;
    *to = nullptr;   // the byte copy points at the source's state
    // The slot stays null until the new state is complete; if this allocation fails, destroying
    // dst cannot delete the source's state.
    CPrintPreview* p = new (std::nothrow) CPrintPreview(dst);
    if (!p) return 0;
    if (from && *from) p->CopyFrom(**from);
    *to = p;
    return 1;
}

intptr_t PreviewDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    CPrintPreview* p = PreviewOf(obj);
    if (p && group == KRO_OP_GROUP(KRO_PREVIEW_ATTACH)) {
        bool handled = false;
        intptr_t r = p->Op(KRO_OP(group, op), a, b, &handled);
        // An unknown code of this group answers 0 and is not passed to the base class; other
        // groups are.
        return handled ? r : 0;
    }
    KroDispatchFn fn = g_PreviewDesc.BaseDispatch;
    return fn ? fn(obj, group, op, a, b) : 0;
}

}  // namespace

CPrintPreview* PreviewOf(KROOBJ control) {
    CPrintPreview** slot = SlotOf(control);
    return slot ? *slot : nullptr;
}

LRESULT CALLBACK PreviewWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        // The engine gives each control's window the control as its creation parameter.
        const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lp;
        CPrintPreview* p = cs ? PreviewOf((KROOBJ)cs->lpCreateParams) : nullptr;
        // Returning -1 from WM_CREATE makes the window creation fail, so no window exists without
        // its state.
        if (!p) return -1;
        p->AttachWindow(hwnd);
        return 0;
    }
    // The second test keeps WM_NULL, which is message 0, from being taken for an operation when no
    // message number is available.
    if (msg == KroUIControlOpMessage() && msg != 0) {
        const KroControlOp* rec = (const KroControlOp*)lp;
        CPrintPreview* p = rec ? PreviewOf(rec->Control) : nullptr;
        bool handled = false;
        return p ? (LRESULT)p->Op((int)wp, rec->A, rec->B, &handled) : 0;
    }
    return CPrintPreview::WindowProc(hwnd, msg, wp, lp);
}

int RegisterPreviewClass() { return Kro0RegisterClass(&g_PreviewDesc, 0); }

void UnregisterPreviewClass() { Kro0UnregisterClass(KRO_CLASS_UI_PRINTPREVIEW); }

}  // namespace kroprint
