/*
 * Tells OLE's drag loop at each step whether to go on, and records a drop for WasDropped, which
 * the caller reads before giving up its reference.
 */
#include "FileDropSource.h"

CFileDropSource::CFileDropSource() : m_Refs(1), m_Dropped(0) {}

HRESULT CFileDropSource::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
        *out = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CFileDropSource::AddRef() { return (ULONG)InterlockedIncrement(&m_Refs); }

ULONG CFileDropSource::Release() {
    LONG n = InterlockedDecrement(&m_Refs);
    if (n == 0) delete this;
    return (ULONG)n;
}

HRESULT CFileDropSource::QueryContinueDrag(BOOL escape, DWORD keys) {
    // Cancelling is tested first: Escape with the left button already up ends the drag without a
    // drop, and m_Dropped stays 0.
    if (escape || (keys & MK_RBUTTON)) return DRAGDROP_S_CANCEL;
    if (!(keys & MK_LBUTTON)) {
        m_Dropped = 1;
        return DRAGDROP_S_DROP;
    }
    return S_OK;
}

HRESULT CFileDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }
