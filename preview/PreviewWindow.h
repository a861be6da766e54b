// One preview window: a top-level window showing one file of the browser's
// list. This is the window's frame: its class, placement (shared with the
// main window and the other previews), title, list position, activation and
// the close path through the manager. The image view, the workers, zoom and
// the adjustment controls build on it.
#pragma once
#include <windows.h>

#include "KroCore.h"
#include "AdjustSettings.h"

class CBrowserFrame;
class CPreviewWindowManager;

class CPreviewWindow {
public:
    // Creates the window, placed as copyFrom's (cascaded) or from the shared
    // placement. GetHwnd() is null when it could not be made.
    CPreviewWindow(CBrowserFrame* mainWindow, CPreviewWindowManager* manager, int raw, CPreviewWindow* copyFrom);
    ~CPreviewWindow();
    CPreviewWindow(const CPreviewWindow&) = delete;
    CPreviewWindow& operator=(const CPreviewWindow&) = delete;

    HWND GetHwnd() const { return m_hWnd; }
    // Shows the file of the image object (retained): path, raw flag and the
    // file name as title. 0 for an image without path.
    int SetImage(KROOBJ image, int listIndex);
    const char* GetPath() const { return m_Path; }
    KROOBJ GetSourceImage() const { return m_SourceImage; }
    int IsRaw() const { return m_Raw; }
    // 1 until the window has its image.
    int IsLoading() const { return m_Loading; }
    void SetListPosition(int index, int count);
    int GetListIndex() const { return m_ListIndex; }
    int GetListCount() const { return m_ListCount; }

    // The custom block; with flag 1 the window's mode becomes custom.
    void StoreAdjustSettings(const AdjustSettings* block, int flag);
    const AdjustSettings& GetCustomSettings() const { return m_Custom; }
    int GetAdjustMode() const { return m_AdjustMode; }
    // Rotates the shown file through the browser (which turns the file, its
    // cell and the cache); notify 0 leaves the browser's cell alone.
    int RotateData(int angle, int notify);
    // Turns the window's own view of the image.
    void RotateAndRender(int angle, int flag);
    int GetRotation() const { return m_Rotation; }
    void StartRerender(int flag);

    // ---- zoom, scrolling, rulers and readout ----
    // ---- end of zoom, scrolling, rulers and readout ----

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void UpdateTitle();
    void Paint();
    void KeepPlacement();
    void Teardown();

    CBrowserFrame* m_MainWindow;
    CPreviewWindowManager* m_Manager;
    int m_Raw;
    char m_Path[MAX_PATH];
    HWND m_hWnd;
    HMENU m_Menu;
    KROOBJ m_SourceImage;
    int m_ListIndex;
    int m_ListCount;
    char m_Title[MAX_PATH];
    int m_AdjustMode;
    AdjustSettings m_Custom;
    int m_Rotation;
    int m_Loading;
    int m_FitIn;
    int m_ZoomStep;
    int m_PictOrgX;
    int m_PictOrgY;

    // ---- zoom, scrolling, rulers and readout: state ----
    // ---- end of zoom, scrolling, rulers and readout: state ----
};
