// The drop source of a thumbnail drag: Escape or the right mouse button
// cancels, letting go of the buttons drops.
#pragma once
#include <windows.h>
#include <ole2.h>

class CFileDropSource : public IDropSource {
public:
    CFileDropSource();
    CFileDropSource(const CFileDropSource&) = delete;
    CFileDropSource& operator=(const CFileDropSource&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;  // deletes the object at 0
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

    // Set when the drag ended with a drop.
    int WasDropped() const { return m_Dropped; }

private:
    virtual ~CFileDropSource() {}
    LONG m_Refs;
    unsigned char m_Dropped;
};
