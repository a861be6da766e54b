// A report list view drawn without a frame or scroll bars of its own: the
// form's two framework scroll bars stand in for the list's and follow its
// scroll state. Two columns (old name, new name).
#pragma once
#include <stdint.h>
#include <windows.h>
#include "KroCore.h"

class CSkinListView {
public:
    CSkinListView();
    // Takes the scroll bars' callbacks away and destroys the list window.
    virtual ~CSkinListView();
    CSkinListView(const CSkinListView&) = delete;
    CSkinListView& operator=(const CSkinListView&) = delete;

    // A "SysListView32" child of parent with style and rectangle (parent's
    // client coordinates), grid lines and full-row selection, and the two
    // columns titled with strings 36 and 37. 0 when the window or a column
    // could not be made.
    int Create(DWORD style, const RECT& rect, HWND parent);
    // Keeps the framework scroll bars (either may be 0; retained) and makes
    // the list their event callback.
    void AttachScrollBars(KROOBJ horizontal, KROOBJ vertical, HWND listWindow);
    // Copies the list's own scroll state to the framework bars and shows them.
    void SyncScrollBars();

    // Rows. Texts are cut to 259 bytes.
    void DeleteAllRows();
    int AddRow(const char* oldName, const char* newName);   // the row's index, -1 on failure
    int SetText(int row, int column, const char* text);
    int GetText(int row, int column, char* out, int size) const;
    int GetRowCount() const;

    HWND GetHwnd() const { return m_hWnd; }
    KROOBJ GetHorizontalBar() const { return m_HBar; }
    KROOBJ GetVerticalBar() const { return m_VBar; }

private:
    static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static int BarEventProc(KROOBJ sender, int event, intptr_t data, void* context);
    void OnBarMoved(KROOBJ bar, int position);

    HWND m_hWnd;
    WNDPROC m_OldProc;
    KROOBJ m_HBar;   // retained
    KROOBJ m_VBar;
};
