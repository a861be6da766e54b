// The clipboard's data object and the program's clipboard access.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <map>

// The five formats a data object offers, in this order: CF_HDROP, CF_TEXT,
// "Preferred DropEffect", "Paste Succeeded", "Performed DropEffect".
enum { FILE_FORMAT_COUNT = 5 };
const FORMATETC* FileFormatTable();
UINT PreferredDropEffectFormat();
UINT PasteSucceededFormat();
UINT PerformedDropEffectFormat();

// An IDataObject holding global-memory blocks in the five formats. When a
// paste target reports that it moved the files, the main window (found by
// its class name, string 192) gets WM_FILES_MOVED_OUT (WM_USER + 1006) with
// the stored CF_HDROP block and the clipboard is emptied.
class CFileDataObject : public IDataObject {
public:
    CFileDataObject();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;
    virtual ~CFileDataObject();

private:
    struct Entry {
        FORMATETC Format;
        STGMEDIUM Medium;
    };
    LONG m_Refs;
    std::map<CLIPFORMAT, Entry> m_Data;
    void NotifyMovedOut();
};

// The data object this process last put on the clipboard while it lives
// (null after its destruction); not a reference.
CFileDataObject* LastClipboardObject();

// Enumerates the five formats.
class CFormatEnum : public IEnumFORMATETC {
public:
    CFormatEnum();
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override;
    virtual ~CFormatEnum() {}

private:
    ULONG m_Index;
    LONG m_Refs;
};

// Cut, copy and paste of files and copying text through the OLE clipboard.
class CFileClipboard {
public:
    CFileClipboard();
    // Puts a CF_HDROP block on the clipboard with "Preferred DropEffect" 1
    // (copy) or 2 (cut); the block stays the caller's. 1, or 0 when the
    // effect block or the data object cannot be made or the clipboard refuses.
    int PutFiles(HWND window, HGLOBAL block, int copy);
    // A copy of the clipboard's CF_HDROP (the caller frees it) and whether
    // the files are to be copied (0 when they were cut). 1, or 0 when the
    // clipboard holds no files.
    int GetFiles(HWND window, HGLOBAL* block, int* copy);
    // Tells the clipboard's data object that its files were moved
    // ("Performed DropEffect" 2): the program that cut them takes them off
    // its list. 0 when the clipboard is empty or refused the notice.
    int NotifyMovedPaste();
    // Puts an 8-bit text block (CF_TEXT) on the clipboard; the block stays the
    // caller's. 1, or 0 when no data object could be made.
    int PutText(HWND window, HGLOBAL textBlock);

    UINT m_PreferredDropEffect;
};
