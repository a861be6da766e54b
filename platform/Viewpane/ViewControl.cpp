/*
 * Binds one CImageView to each engine control through a single pointer in the control's class
 * data. Init, copy and destroy manage that pointer, so a control owns its view and shares it with
 * no other. Operations of the view's group pass through ViewDispatch to CImageView::Op, while
 * other groups go to the base class. Window messages enter at ViewWindowProc, which attaches the
 * window on WM_CREATE.
 */
#include "ViewControl.h"

#include <new>

#include "ImageView.h"
#include "KroUI.h"

namespace viewpane {

namespace {

void ViewInit(KROOBJ obj);
void ViewDestroy(KROOBJ obj);
int ViewCopy(KROOBJ src, KROOBJ dst);
intptr_t ViewDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);

KroClassDescriptor g_ViewDesc = {60, 0, KRO_CLASS_UI_CONTROL, KRO_CLASS_UI_IMAGEVIEW, sizeof(CImageView*),
                                 ViewInit, ViewDestroy, ViewCopy, ViewDispatch,
                                 0, nullptr, {0, 0, 0, 0}};

CImageView** SlotOf(KROOBJ obj) { return (CImageView**)Kro0GetObjDataC(&g_ViewDesc, obj); }

void ViewInit(KROOBJ obj) {
    CImageView** slot = SlotOf(obj);
    // A filled slot is left alone, so a repeated call cannot leak its view. A failed allocation
    // leaves null, which callers of ViewOf test for.
    if (!slot || *slot) return;
    *slot = new (std::nothrow) CImageView(obj);
}

void ViewDestroy(KROOBJ obj) {
    CImageView** slot = SlotOf(obj);
    if (!slot || !*slot) return;
    CImageView* v = *slot;
    *slot = nullptr;
    delete v;
}

int ViewCopy(KROOBJ src, KROOBJ dst) {
    CImageView** from = SlotOf(src);
    CImageView** to = SlotOf(dst);
    if (!to) return 0;
    *to = nullptr;   // the byte copy points at the source's view
    // While the slot is null, a failed allocation cannot lead ViewDestroy to delete the source's
    // view.
    CImageView* v = new (std::nothrow) CImageView(dst);
    if (!v) return 0;
    if (from && *from) v->CopyFrom(**from);
    *to = v;
    return 1;
}

intptr_t Base(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    KroDispatchFn fn = g_ViewDesc.BaseDispatch;
    return fn ? fn(obj, group, op, a, b) : 0;
}

intptr_t ViewDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    CImageView* v = ViewOf(obj);
    if (v && group == KRO_OP_GROUP(KRO_VIEW_SET_IMAGE)) {
        bool handled = false;
        intptr_t r = v->Op(KRO_OP(group, op), a, b, &handled);
        if (handled) return r;
        // Unknown codes of the view's group end here and do not reach the base.
        return 0;
    }
    intptr_t r = Base(obj, group, op, a, b);
    // Must follow Base, so that the layout is computed after the base has handled the new size.
    if (v && KRO_OP(group, op) == KRO_SET_SIZE) v->SizeChanged();
    return r;
}

}  // namespace

CImageView* ViewOf(KROOBJ control) {
    CImageView** slot = SlotOf(control);
    return slot ? *slot : nullptr;
}

LRESULT CALLBACK ViewWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        // The engine gives each control's window the control as its creation parameter.
        const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lp;
        CImageView* v = cs ? ViewOf((KROOBJ)cs->lpCreateParams) : nullptr;
        // Answering -1 to WM_CREATE makes the window's creation fail.
        if (!v) return -1;
        v->AttachWindow(hwnd);
        return 0;
    }
    // The test for 0 keeps WM_NULL from being read as an operation record.
    if (msg == KroUIControlOpMessage() && msg != 0) {
        // Operations the engine hands on to the window: the class answers its
        // own before they get here, so only a control without our data comes.
        const KroControlOp* rec = (const KroControlOp*)lp;
        CImageView* v = rec ? ViewOf(rec->Control) : nullptr;
        bool handled = false;
        return v ? (LRESULT)v->Op((int)wp, rec->A, rec->B, &handled) : 0;
    }
    // Messages sent before WM_CREATE, such as WM_NCCREATE, also arrive here, before any
    // AttachWindow.
    return CImageView::WindowProc(hwnd, msg, wp, lp);
}

int RegisterViewClass() { return Kro0RegisterClass(&g_ViewDesc, 0); }

void UnregisterViewClass() { Kro0UnregisterClass(KRO_CLASS_UI_IMAGEVIEW); }

}  // namespace viewpane
