// The state of one print preview control: the file list, the manager and
// its layout, the pictures delivered for the shown page, and its window.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "KroPrintCtrl.h"
#include "PictureDraw.h"
#include "QenPrintManager.h"

class CPrintPreview {
public:
    explicit CPrintPreview(KROOBJ control);
    ~CPrintPreview();
    CPrintPreview(const CPrintPreview&) = delete;
    CPrintPreview& operator=(const CPrintPreview&) = delete;
    // A copy of another control's settings (files, manager, provider, properties), no pictures.
    void CopyFrom(const CPrintPreview& other);

    // Group 53; *handled false for an operation that is not the control's.
    intptr_t Op(int code, intptr_t a, intptr_t b, bool* handled);

    void AttachWindow(HWND hwnd);
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // For the printer.
    KroPrintProvider Provider() const { return m_Provider; }
    void* ProviderContext() const { return m_ProviderContext; }
    const std::vector<std::string>& Files() const { return m_Files; }
    CQenPrintManager* Manager() const { return m_Manager; }
    int Copies() const { return m_Copies; }
    bool AutoRotate() const { return m_AutoRotate; }
    bool Names() const { return m_Names; }
    int FramesPerPage();
    int PageCount();

private:
    struct Picture {
        kroprint::PictureBits Bits;
    };

    bool Layout();
    void Forget();              // pictures go; a new fetch is posted
    void RequestLoad();
    void Load();
    void LoadBatch();
    void TurnTo(int page);
    void Paint(HDC dc, const RECT& client);
    RECT PageRect(const RECT& client) const;

    KROOBJ m_Control;
    HWND m_Wnd = nullptr;
    CQenPrintManager* m_Manager = nullptr;
    KroPrintProvider m_Provider = nullptr;
    void* m_ProviderContext = nullptr;
    std::vector<std::string> m_Files;
    int m_Page = 0;             // from 0
    int m_Copies = 1;
    bool m_AutoRotate = false;
    bool m_Names = true;
    int m_Unit = 2;
    std::string m_WaitText;
    int m_PreviewMax[2] = {400, 400};
    int m_MaxImages = 65530;
    std::map<int, intptr_t> m_Kept;   // properties without an effect

    bool m_LayoutValid = false;
    QenPageMetrics m_Metrics = {};
    std::vector<QenFrame> m_Frames;
    bool m_Captions = false;

    std::map<std::string, Picture> m_Pictures;   // of the shown page, by path
    unsigned m_Generation = 0;  // bumped by every change that makes fetched pictures stale
    bool m_LoadPosted = false;
    bool m_Loading = false;
    bool m_Printing = false;
};
