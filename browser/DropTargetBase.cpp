/*
 * Answers OLE's drag calls from the Shift state alone and never looks at the data object; a
 * derived class that wants the files overrides Drop.
 */
#include "DropTargetBase.h"

CDropTargetBase::CDropTargetBase() : m_DropRefs(1) {}

CDropTargetBase::~CDropTargetBase() {}

HRESULT CDropTargetBase::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CDropTargetBase::AddRef() { return (ULONG)InterlockedIncrement(&m_DropRefs); }

ULONG CDropTargetBase::Release() {
    // The new count is kept in a local because the members are gone after delete.
    LONG n = InterlockedDecrement(&m_DropRefs);
    if (n == 0) delete this;
    return (ULONG)n;
}

HRESULT CDropTargetBase::DragEnter(IDataObject*, DWORD, POINTL, DWORD*) { return S_OK; }

HRESULT CDropTargetBase::DragOver(DWORD keys, POINTL, DWORD* effect) {
    if (effect) *effect = (keys & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return S_OK;
}

HRESULT CDropTargetBase::DragLeave() { return S_OK; }

// The effect is worked out again from the keys at the drop, so Shift pressed since the last
// DragOver still counts.
HRESULT CDropTargetBase::Drop(IDataObject*, DWORD keys, POINTL, DWORD* effect) {
    if (effect) *effect = (keys & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return S_OK;
}
