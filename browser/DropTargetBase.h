// The reference-counted OLE drop target the main window derives from. By
// itself it accepts everything: move with Shift held, else copy.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <string>
#include <vector>

class CDropTargetBase : public IDropTarget {
public:
    CDropTargetBase();
    CDropTargetBase(const CDropTargetBase&) = delete;
    CDropTargetBase& operator=(const CDropTargetBase&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Deletes the object when the count reaches 0.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    virtual ~CDropTargetBase();

private:
    LONG m_DropRefs;  // starts at 1
};
