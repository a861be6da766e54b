#include "FileClipboard.h"

#include <ole2.h>
#include <shlobj.h>
#include <string.h>

#include "Resources.h"

namespace {

// To the main window: the files of the stored CF_HDROP block were moved away.
const UINT kMsgFilesMovedOut = WM_USER + 1006;

struct Formats {
    UINT Preferred, PasteSucceeded, Performed;
    FORMATETC Table[FILE_FORMAT_COUNT];
    Formats() {
        Preferred = RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT);
        PasteSucceeded = RegisterClipboardFormatA(CFSTR_PASTESUCCEEDED);
        Performed = RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT);
        const UINT codes[FILE_FORMAT_COUNT] = {CF_HDROP, CF_TEXT, Preferred, PasteSucceeded, Performed};
        for (int i = 0; i < FILE_FORMAT_COUNT; ++i) Table[i] = {(CLIPFORMAT)codes[i], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    }
};

const Formats& TheFormats() {
    static Formats f;
    return f;
}

// The main window's class name, for the move notice.
char g_MainClassName[260];

// The object last put on the clipboard by PutFiles or PutText.
CFileDataObject* g_LastClipboardObject;

HGLOBAL EffectBlock(DWORD effect) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
    if (!block) return nullptr;
    DWORD* p = (DWORD*)GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    *p = effect;
    GlobalUnlock(block);
    return block;
}

HRESULT SetBlock(IDataObject* object, UINT format, HGLOBAL block) {
    FORMATETC fmt = {(CLIPFORMAT)format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    memset(&medium, 0, sizeof medium);
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    return object->SetData(&fmt, &medium, FALSE);
}

bool InTable(CLIPFORMAT cf) {
    for (const FORMATETC& f : TheFormats().Table)
        if (f.cfFormat == cf) return true;
    return false;
}

HGLOBAL CopyBlock(HGLOBAL src) {
    SIZE_T size = GlobalSize(src);
    HGLOBAL dst = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    if (!dst) return nullptr;
    void* from = GlobalLock(src);
    void* to = GlobalLock(dst);
    if (from && to && size) memcpy(to, from, size);
    if (from) GlobalUnlock(src);
    if (to) GlobalUnlock(dst);
    if (!from || !to) {
        GlobalFree(dst);
        return nullptr;
    }
    return dst;
}

}  // namespace

const FORMATETC* FileFormatTable() { return TheFormats().Table; }
UINT PreferredDropEffectFormat() { return TheFormats().Preferred; }
UINT PasteSucceededFormat() { return TheFormats().PasteSucceeded; }
UINT PerformedDropEffectFormat() { return TheFormats().Performed; }

// ---- CFileDataObject ----

CFileDataObject::CFileDataObject() : m_Refs(1) {
    TheFormats();
    lstrcpynA(g_MainClassName, GetResString(192), sizeof g_MainClassName);
}

CFileDataObject* LastClipboardObject() { return g_LastClipboardObject; }

CFileDataObject::~CFileDataObject() {
    if (g_LastClipboardObject == this) g_LastClipboardObject = nullptr;
    for (auto& e : m_Data) ReleaseStgMedium(&e.second.Medium);
}

HRESULT CFileDataObject::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
        *out = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CFileDataObject::AddRef() { return (ULONG)InterlockedIncrement(&m_Refs); }

ULONG CFileDataObject::Release() {
    LONG n = InterlockedDecrement(&m_Refs);
    if (n == 0) delete this;
    return (ULONG)n;
}

HRESULT CFileDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) {
        OutputDebugStringA("IDataObject::GetData,para is null\n");
        return E_INVALIDARG;
    }
    if (!InTable(format->cfFormat)) return DV_E_FORMATETC;
    if (!(format->tymed & TYMED_HGLOBAL)) return E_FAIL;
    auto it = m_Data.find(format->cfFormat);
    if (it == m_Data.end()) return OLE_E_NOSTORAGE;
    HGLOBAL copy = CopyBlock(it->second.Medium.hGlobal);
    if (!copy) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT CFileDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT CFileDataObject::QueryGetData(FORMATETC* format) {
    return format && InTable(format->cfFormat) ? S_OK : DV_E_FORMATETC;
}

HRESULT CFileDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CFileDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
    if (!format || !medium) return E_INVALIDARG;
    if (!InTable(format->cfFormat)) return DV_E_FORMATETC;
    if (medium->tymed != TYMED_HGLOBAL || !medium->hGlobal) return DV_E_TYMED;
    const Formats& f = TheFormats();
    if (format->cfFormat == f.Performed || format->cfFormat == f.PasteSucceeded) {
        DWORD effect = 0;
        if (void* p = GlobalLock(medium->hGlobal)) {
            if (GlobalSize(medium->hGlobal) >= sizeof(DWORD)) memcpy(&effect, p, sizeof effect);
            GlobalUnlock(medium->hGlobal);
        }
        if (effect & DROPEFFECT_MOVE) {
            if (release) ReleaseStgMedium(medium);
            NotifyMovedOut();
            return S_OK;
        }
    }
    HGLOBAL copy = CopyBlock(medium->hGlobal);
    if (release) ReleaseStgMedium(medium);
    if (!copy) return E_OUTOFMEMORY;
    auto it = m_Data.find(format->cfFormat);
    if (it != m_Data.end()) ReleaseStgMedium(&it->second.Medium);
    Entry& e = m_Data[format->cfFormat];
    e.Format = *format;
    e.Format.ptd = nullptr;
    e.Format.tymed = TYMED_HGLOBAL;
    memset(&e.Medium, 0, sizeof e.Medium);
    e.Medium.tymed = TYMED_HGLOBAL;
    e.Medium.hGlobal = copy;
    return S_OK;
}

void CFileDataObject::NotifyMovedOut() {
    HWND main = g_MainClassName[0] ? FindWindowA(g_MainClassName, nullptr) : nullptr;
    auto it = m_Data.find(CF_HDROP);
    if (!main || it == m_Data.end()) return;
    // The clipboard may give up its reference to this object below.
    AddRef();
    SendMessageA(main, kMsgFilesMovedOut, (WPARAM)it->second.Medium.hGlobal, 0);
    // The moved files cannot be pasted a second time. A drag's data object
    // is not the clipboard: the user's clipboard is then left alone.
    if (OleIsCurrentClipboard(this) == S_OK) OleSetClipboard(nullptr);
    Release();
}

HRESULT CFileDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
    if (!out) return E_INVALIDARG;
    *out = new (std::nothrow) CFormatEnum();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFileDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CFileDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CFileDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// ---- CFormatEnum ----

CFormatEnum::CFormatEnum() : m_Index(0), m_Refs(1) {}

HRESULT CFormatEnum::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFORMATETC)) {
        *out = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CFormatEnum::AddRef() { return (ULONG)InterlockedIncrement(&m_Refs); }

ULONG CFormatEnum::Release() {
    LONG n = InterlockedDecrement(&m_Refs);
    if (n == 0) delete this;
    return (ULONG)n;
}

HRESULT CFormatEnum::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
    if (count == 0 || !out) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && m_Index < FILE_FORMAT_COUNT) out[n++] = FileFormatTable()[m_Index++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT CFormatEnum::Skip(ULONG) { return E_NOTIMPL; }

HRESULT CFormatEnum::Reset() {
    m_Index = 0;
    return S_OK;
}

HRESULT CFormatEnum::Clone(IEnumFORMATETC**) { return E_NOTIMPL; }

// ---- CFileClipboard ----

CFileClipboard::CFileClipboard() : m_PreferredDropEffect(PreferredDropEffectFormat()) {}

int CFileClipboard::PutFiles(HWND, HGLOBAL block, int copy) {
    if (!block) return 0;
    HGLOBAL effect = EffectBlock(copy ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
    if (!effect) return 0;
    CFileDataObject* object = new (std::nothrow) CFileDataObject();
    if (!object) {
        GlobalFree(effect);
        return 0;
    }
    HRESULT hr = SetBlock(object, CF_HDROP, block);
    if (SUCCEEDED(hr)) hr = SetBlock(object, m_PreferredDropEffect, effect);
    GlobalFree(effect);
    if (SUCCEEDED(hr)) {
        OleFlushClipboard();
        hr = OleSetClipboard(object);
        if (SUCCEEDED(hr)) g_LastClipboardObject = object;
    }
    object->Release();  // the clipboard keeps its own reference
    return SUCCEEDED(hr) ? 1 : 0;
}

int CFileClipboard::GetFiles(HWND, HGLOBAL* block, int* copy) {
    if (block) *block = nullptr;
    if (copy) *copy = 1;
    IDataObject* object = nullptr;
    if (FAILED(OleGetClipboard(&object)) || !object) return 0;
    FORMATETC fmt = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    memset(&medium, 0, sizeof medium);
    int ok = 0;
    if (SUCCEEDED(object->GetData(&fmt, &medium))) {
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
            HGLOBAL files = CopyBlock(medium.hGlobal);
            if (files) {
                ok = 1;
                if (block) *block = files;
                else GlobalFree(files);
            }
        }
        ReleaseStgMedium(&medium);
    }
    if (ok && copy) {
        FORMATETC pref = {(CLIPFORMAT)m_PreferredDropEffect, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        memset(&medium, 0, sizeof medium);
        if (SUCCEEDED(object->GetData(&pref, &medium))) {
            if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal && GlobalSize(medium.hGlobal) >= sizeof(DWORD)) {
                if (const DWORD* p = (const DWORD*)GlobalLock(medium.hGlobal)) {
                    if (*p & DROPEFFECT_MOVE) *copy = 0;
                    GlobalUnlock(medium.hGlobal);
                }
            }
            ReleaseStgMedium(&medium);
        }
    }
    object->Release();
    return ok;
}

int CFileClipboard::NotifyMovedPaste() {
    HGLOBAL effect = EffectBlock(DROPEFFECT_MOVE);
    if (!effect) return 0;
    HRESULT hr = E_FAIL;
    // The clipboard's own stand-in object does not pass SetData on to the
    // object behind it (Wine refuses it): our own object is told directly.
    CFileDataObject* own = g_LastClipboardObject;
    if (own && OleIsCurrentClipboard(own) == S_OK) {
        own->AddRef();
        hr = SetBlock(own, PerformedDropEffectFormat(), effect);
        own->Release();
    } else {
        IDataObject* object = nullptr;
        if (SUCCEEDED(OleGetClipboard(&object)) && object) {
            hr = SetBlock(object, PerformedDropEffectFormat(), effect);
            object->Release();
        }
    }
    GlobalFree(effect);
    return SUCCEEDED(hr) ? 1 : 0;
}

int CFileClipboard::PutText(HWND, HGLOBAL textBlock) {
    CFileDataObject* object = new (std::nothrow) CFileDataObject();
    if (!object) return 0;
    FORMATETC fmt = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    memset(&medium, 0, sizeof medium);
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = textBlock;
    HRESULT hr = textBlock ? object->SetData(&fmt, &medium, FALSE) : E_INVALIDARG;
    if (FAILED(hr)) {
        object->Release();
        return 0;
    }
    OleFlushClipboard();
    hr = OleSetClipboard(object);
    if (SUCCEEDED(hr)) g_LastClipboardObject = object;
    object->Release();  // the clipboard keeps its own reference
    return SUCCEEDED(hr) ? 1 : 0;
}
