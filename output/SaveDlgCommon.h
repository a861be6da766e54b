// What the save-as dialogs have in common: the destination folder with its
// folder button, the JPEG quality bar, OK and Cancel, the progress window of
// the save loop, and running the loop once a confirmed dialog's window is
// gone (so that its message boxes have the main window as owner, not a
// dialog that is closing).
#pragma once
#include <string>
#include <vector>

#include "DialogBase.h"
#include "KroUI.h"
#include "SaveAsShared.h"

class CBatchProgressDlg;

class CSaveDlgCommon : public CDialogBase, protected saveas::SaveLoopHooks {
public:
    // names: the form's controls whose events the dialog handles (kept, not
    // copied: a static table).
    CSaveDlgCommon(HWND parent, const char* const* names, int nameCount);
    ~CSaveDlgCommon() override;

    // Runs the dialog; when it was confirmed, RunConfirmed runs after the
    // dialog's window is gone. 1 confirmed, 2 cancelled (-1 no window).
    INT_PTR RunModal();

    void OnEnter() override;
    void OnEscape() override;
    virtual void OnOk() = 0;
    // What a confirmed dialog does once its window is gone.
    virtual void RunConfirmed() = 0;

    KROOBJ Control(const char* name) const;
    // How the last run went: files written, and their paths.
    int SavedCount() const { return (int)m_Saved.size(); }
    const std::vector<std::string>& SavedPaths() const { return m_Saved; }

    KROOBJ             m_HandlerRoot;
    CBatchProgressDlg* m_Progress;
    char               Folder[MAX_PATH];
    int                SaveSetting;
    int                SizeIndex;
    int                ColorSpace;
    int                FileType;
    int                Quality;

protected:
    void BindHandlers(int bind);
    void EndCancelled();
    // The window follows the form's size after a group was shown or hidden; it stays where it is.
    void RefitWindow();
    // One event of a bound control. The controls both dialogs have
    // (folder button, quality bar, OK, Cancel) are handled by OnSharedEvent.
    virtual void OnControlEvent(const char* name, KROOBJ sender, int event, intptr_t data) = 0;
    // 1 when the event was one of the shared controls' and is handled.
    int OnSharedEvent(const char* name, int event, intptr_t data);

    int m_RunPending;    // confirmed: the loop runs once the window is gone
    std::vector<std::string> m_Saved;

private:
    static int HandlerProc(KROOBJ sender, int event, intptr_t data, void* context);

    const char* const* m_HandlerNames;
    int                m_HandlerCount;
};
