// Progress dialogs. CProgressDlg drives a background job through a start
// and a cancel callback and is ended by its owner when the job reports back;
// CBatchProgressDlg is modeless and is stepped by a loop on the GUI thread.
#pragma once
#include <atomic>

#include "DialogBase.h"

class CThumbList;

// Starts the job (as a rule a worker thread) and returns at once: nonzero
// when the job runs, 0 when it could not be started (the dialog then ends
// with 2).
typedef int (*ProgressStartProc)(void* user);
// Asks the job to stop. It must not close the dialog: the owner ends it
// when the job has stopped.
typedef void (*ProgressCancelProc)(void* user);

class CProgressDlg : public CDialogBase {
public:
    // formName: "" for the default form ("progress.wui" with the album,
    // "Progressdlg.wui" without). disableClose greys the close box.
    // `reserved` is not used.
    CProgressDlg(HWND parent, int titleId, ProgressStartProc start, ProgressCancelProc cancel, void* user,
                 int showDetails, int reserved, const char* statusText, int albumMode, const char* formName,
                 int disableClose);
    ~CProgressDlg() override;

    void SetRange(int minimum, int maximum);  // before RunModal
    // Makes the dialog modeless (before RunModal): RunModal then shows it and
    // returns 1 (0 when it cannot be shown); the owner keeps the other windows
    // disabled under this object's key while it is up.
    void SetModeless() { m_Modal = 0; }
    // Modal: 1 the job ended well, 2 cancelled or failed (also when the dialog
    // could not be shown or its form did not load).
    int RunModal();
    // Ends the dialog with 1 (ok) or 2. Safe from any thread; before the
    // window exists the end is kept for when it opens.
    void End(int ok);
    // The bar's position and the status text. Safe from any thread: from a
    // worker they are only stored and the dialog shows them a moment later,
    // so a worker never waits for the GUI thread.
    void SetPos(int pos);
    void SetText(const char* text);
    // The image the album area shows (retained). The thumbnail in the album
    // area comes with the thumbnail list; until then the image is only kept.
    void SetAlbumImage(KROOBJ image);
    // How the dialog ended: 1, 2, or 0 while it runs.
    int Result() const { return m_Result; }

    void OnInit() override;
    void OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ             m_Holder;
    KROOBJ             m_ProgressControl;   // "scrl_11"
    KROOBJ             m_TextControl;       // "view_5"
    int                m_RangeMin;
    int                m_RangeMax;
    char               m_StatusText[260];
    char               m_FormName[260];
    int                m_ShowDetails;
    void*              m_User;
    ProgressCancelProc m_CancelProc;
    ProgressStartProc  m_StartProc;
    int                m_TitleId;
    int                m_AlbumMode;
    KROOBJ             m_PendingImage;
    CThumbList*        m_AlbumList;         // the album's thumbnail list, owned
    KROOBJ             m_AlbumControl;      // "albm_1"
    int                m_DisableClose;

private:
    void CancelAction();
    void Finish(int code);
    void ApplyPos();
    void ApplyText();
    bool OnGuiThread() const;
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);

    bool                m_JobRunning;
    bool                m_Finished;
    bool                m_InCallback;
    int                 m_Result;
    int                 m_PendingEnd;
    DWORD               m_GuiThread;
    std::atomic<HWND>   m_PostWnd;
    std::atomic<int>    m_PendingPos;
    std::atomic<bool>   m_HavePos;
    std::atomic<bool>   m_PosDirty;
    std::atomic<bool>   m_TextDirty;
    CRITICAL_SECTION    m_TextLock;
};

class CBatchProgressDlg : public CDialogBase {
public:
    CBatchProgressDlg(HWND parent, int albumMode);
    ~CBatchProgressDlg() override;

    // Shows the dialog for `count` steps with `text`; clears the cancelled
    // flag and the position. 1, or 0 when the window could not be made.
    int Start(int count, int flag, const char* text);
    // Moves to pos (pos < 0: one step on), shows text when given, and handles
    // the dialog's waiting messages so that its Cancel button works.
    void Step(const char* text, int pos);
    // 1 after Cancel, Esc or the owner's close.
    int IsCancelled() const { return m_Cancelled; }
    int Position() const { return m_Position; }
    void SetAlbumImage(KROOBJ image);

    void OnInit() override;
    void OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;
    KROOBJ m_ProgressControl;
    KROOBJ m_TextControl;
    KROOBJ m_AlbumControl;
    int    m_AlbumMode;
    int    m_Count;
    int    m_Position;
    char   m_StatusText[260];
    int    m_Cancelled;
    CThumbList* m_AlbumList; // the album's thumbnail list, owned
    KROOBJ m_PendingImage;

private:
    void Cancel();
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
    HWND m_Closing;          // the window being taken down after a cancel
};
