// Owns every open preview window of the main window: creates them up to the
// configured limit, keeps the active one, removes them, passes file events on
// to the windows that show the file, keeps the shared placement of their
// satellite windows and drains a small command queue on a 10 ms thread timer
// of the GUI thread. Quitting goes through the queue too: the main window is
// destroyed only after the last preview window is gone.
#pragma once
#include <windows.h>
#include <vector>

#include "KroCore.h"
#include "PreviewCommandQueue.h"

class CBrowserFrame;
class CPreviewWindow;
struct AdjustSettings;

class CPreviewWindowManager {
public:
    explicit CPreviewWindowManager(CBrowserFrame* mainWindow);
    ~CPreviewWindowManager();
    CPreviewWindowManager(const CPreviewWindowManager&) = delete;
    CPreviewWindowManager& operator=(const CPreviewWindowManager&) = delete;

    // ---- Windows ----
    // A new window, or none at the window limit (nothing is created then).
    // Callers hold the lock.
    CPreviewWindow* CreatePreviewWindow(int raw, CPreviewWindow* copyFrom);
    // None: the topmost listed window that is not minimised becomes active.
    void Activate(CPreviewWindow* window);
    // Takes the window out of the list and deletes it.
    void RemoveWindow(CPreviewWindow* window);
    void Lock();
    void Unlock();
    int CountWindowsOfPath(const char* path);
    int GetWindowCount() const { return (int)m_Windows.size(); }
    CPreviewWindow* GetWindow(int index) const;
    CPreviewWindow* GetActiveWindow() const { return m_Active; }
    int GetWindowLimit() const { return m_WindowLimit; }
    // The listed window of a window handle, or none.
    CPreviewWindow* FindWindowOfHandle(HWND hwnd) const;

    // 0 while the main window's folder is loading or a window of the path
    // has not got its image yet.
    int IsPathReady(const char* path);
    void SyncListPositions();

    // ---- File events, passed to every window showing the path (callers hold the lock) ----
    // The file left the browser's list (call after it was taken off the list).
    void OnFileRemoved(const char* path);
    void OnFileRenamed(const char* oldPath, const char* newPath);
    // The mark or lock was written to the file already; the windows follow.
    void OnFileMarked(const char* path, int mark);
    void OnFileLocked(const char* path, int locked);

    // ---- Satellite placement ----
    int GetAdjustPanelPosition(POINT* out) const;
    void SetInfoWindowShown(int flag) { m_InfoShown = flag; }
    int IsInfoWindowShown() const { return m_InfoShown; }
    int IsAdjustPanelShown() const { return m_AdjustShown; }
    int GetExpandMask() const { return m_ExpandMask; }
    void SetExpandMask(int mask) { m_ExpandMask = mask; }

    // ---- custom settings and stored settings ----
    // Every window refills its custom-setting list, keeping its chosen name
    // (after a save in one window or an import).
    void OnCustomSettingsChanged();
    // Every window refills its list after a custom setting was deleted.
    void OnCustomSettingDeleted();
    // Every window of path re-evaluates whether its settings equal the file's.
    void OnFileSettingsWritten(const char* path);
    // The displayed image of every window of path takes the block's
    // stored-adjustment properties (the file now holds them).
    void ApplyStoredSettings(const char* path, const AdjustSettings* block);
    // ---- end of custom settings and stored settings ----

    // ---- adjustment panels ----
    // (PreviewManagerPanels.cpp) Every window's panel sits at one position,
    // shows one expand mask, and only the active window's panel is shown.
    // Stores the position and moves every panel there (same size).
    void MoveAdjustPanels(POINT position);
    // Hides every panel and clears the panels' shown flag.
    void HideAdjustPanels();
    void SetAdjustPanelShown(int flag) { m_AdjustShown = flag ? 1 : 0; }
    // Stores the mask and gives it to every panel.
    void SetPanelsExpandMask(int mask);
    // While panels are shown: the active window's panel shown (not
    // activated), every other one hidden. Called at the end of Activate.
    void ShowActiveAdjustPanel();
private:
    int m_MovingPanels = 0;   // MoveAdjustPanels runs: the panels' own moves are not passed on again
public:
    // ---- end of adjustment panels ----

    // ---- information windows ----
    // (PreviewManagerInfo.cpp) The main window's and every preview window's
    // information window share one position and one shown flag.
    // The shared position into *out (when given); 1 when it stands: another
    // information window than asking exists, or a position is held (read
    // from the settings or given by a move); 0 lets a new window place itself.
    int GetInfoWindowPosition(POINT* out, const class CFInfoDlg* asking = nullptr) const;
    // Stores the position and moves every information window there (same
    // size, repainted); windows already there are left alone.
    void MoveInfoWindows(POINT position);
    // Hides every information window and clears the shown flag.
    void HideInfoWindows();
    // Every information window showing the image's file takes the image and
    // is shown again as the shown flag says.
    void RefreshInfoWindows(KROOBJ image);
private:
    int m_MovingInfo = 0;   // MoveInfoWindows runs: the windows' own moves are not passed on again
public:
    // ---- end of information windows ----

    // ---- Queue ----
    void PostClose(CPreviewWindow* window);
    void CloseAllAndQuit();
    void QueueRotate(const char* path, int angle);
    void QueueApplySetting(const char* path, int whiteBalance);
    // One tick: carries out at most one queued command.
    void DrainCommand();
    CPreviewCommandQueue& Queue() { return m_Queue; }

    // The application's quit flag, set by the quit command besides
    // PostQuitMessage (the program's message loop reads it).
    static void SetQuitFlag(unsigned char* flag);

private:
    static VOID CALLBACK PreviewManagerTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    void CarryOut(const PreviewCommand& record);
    void StopWorkersOfPath(const char* path);

    std::vector<CPreviewWindow*> m_Windows;
    CBrowserFrame* m_MainWindow;
    CPreviewWindow* m_Active;
    CPreviewCommandQueue m_Queue;
    int m_WindowLimit;
    int m_InfoShown;
    int m_AdjustShown;
    POINT m_InfoPos;
    POINT m_AdjustPos;
    int m_ExpandMask;
    CRITICAL_SECTION m_ListLock;
    UINT_PTR m_Timer;
    int m_Draining;   // a command is being carried out (a nested loop may tick meanwhile)
};

// Holds the manager's window-list lock for a scope.
class CPreviewManagerLock {
public:
    explicit CPreviewManagerLock(CPreviewWindowManager* manager) : m_Manager(manager) {
        if (m_Manager) m_Manager->Lock();
    }
    ~CPreviewManagerLock() {
        if (m_Manager) m_Manager->Unlock();
    }
    CPreviewManagerLock(const CPreviewManagerLock&) = delete;
    CPreviewManagerLock& operator=(const CPreviewManagerLock&) = delete;

private:
    CPreviewWindowManager* m_Manager;
};
