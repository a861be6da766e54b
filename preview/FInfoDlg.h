// The file information window: a small modeless tool window showing the file
// and shooting data of one image in the form "Info.wui", whose text can be
// copied to the clipboard. The main window keeps one for its selected
// thumbnail and every preview window one for its image; the preview-window
// manager shows, hides and places them together, so that they look like one
// window following the active image.
#pragma once
#include <windows.h>
#include <stddef.h>

#include <string>

#include "DialogBase.h"
#include "KroCore.h"

class CPreviewWindowManager;

class CFInfoDlg : public CDialogBase {
public:
    // Owned by parent (the main window or a preview window); no image yet.
    CFInfoDlg(HWND parent, CPreviewWindowManager* manager);
    ~CFInfoDlg() override;
    CFInfoDlg(const CFInfoDlg&) = delete;
    CFInfoDlg& operator=(const CFInfoDlg&) = delete;

    void SizeToContent() override;
    // Creates the window and its form; m_hWnd stays null when either fails.
    void OnInit() override;
    int OnCommand(HWND hwnd, int id, LPARAM lParam) override;
    void OnActivate() override;
    void OnEnter() override;
    void OnEscape() override;

    // The image to show (a reference is held; 0 for none) and, without an
    // image, how many items are selected (it chooses the text shown then).
    void SetImage(KROOBJ image, int selectionCount);
    // Shows the window without activating it (made first when needed), or
    // hides every information window; the manager keeps the shown flag.
    int Show(int show);
    // The mark and lock icons from the image's current state.
    void UpdateMarkIcon();
    void UpdateLockIcon();
    // The shown data as text on the clipboard (CF_TEXT). 1 when it is there.
    int CopyToClipboard();

    HWND GetHwnd() const { return m_hWnd; }
    KROOBJ GetImage() const { return m_Image; }
    KROOBJ GetForm() const { return m_FormRoot; }
    const char* GetPath() const { return m_Path; }
    int GetSelectionCount() const { return m_SelectionCount; }
    int IsShown() const { return m_hWnd && IsWindowVisible(m_hWnd) ? 1 : 0; }
    // The text CopyToClipboard puts on the clipboard.
    std::string BuildClipboardText() const;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    static int ButtonHandler(KROOBJ sender, int event, intptr_t data, void* context);
    void BindHandlers(int bind);
    KROOBJ Control(const char* name) const;
    void SetText(const char* name, const char* text);
    void ShowControl(const char* name, int show);
    std::string TextOf(const char* name) const;
    void SetLabels();
    void Refresh();
    void FillFields();
    void ClearFields();
    void ShowDataRows(int raw);
    void PlaceOnAMonitor();
    void Close();

    CPreviewWindowManager* m_Manager;
    KROOBJ m_Image;          // one reference held, 0 for none
    int m_SelectionCount;
    char m_Path[MAX_PATH];
    char m_Folder[MAX_PATH];   // the whole folder (the field may show it shortened)
    KROOBJ m_ImageView;      // "imgc_1"
    int m_Bound;
};
