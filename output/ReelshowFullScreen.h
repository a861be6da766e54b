// The full-screen slide show of the browser's pictures: a popup over the
// whole screen with a "SlideWindow" child that the slide-show engine plays
// a timeline into (one clip per picture, a transition into the next one),
// a 100 ms timer that follows the play position for the state overlay, Esc
// to end and Space to toggle the shown raw file's mark. The object belongs
// to its child window from Create on and is deleted when that window goes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "Reelshow.h"

class CSlideLabelWnd;

class CReelshowFullSreen {
public:
    enum { TIMER_ID = 1239, TIMER_MS = 100, LABEL_WIDTH = 158, LABEL_HEIGHT = 34 };

    // One picture of the show: the list item it came from and its file.
    struct Slide {
        int         DisplayIndex;
        std::string Path;
        int         Width, Height;   // the picture's size as the list knows it (0: unknown)
    };

    // The settings dialog's answer played: the show is created and started.
    // 1 while it plays; 0 when there is nothing to show or it could not start,
    // and then every window is enabled again.
    static int StartShow(HWND mainWindow, int effect, int seconds, int loop);

    explicit CReelshowFullSreen(HWND mainWindow);
    virtual ~CReelshowFullSreen();

    // Disables the other windows and makes the popup and its child; nonzero
    // when the child exists. On failure everything is put back and the caller
    // still owns the object.
    int Create(int effect, int seconds, int loop);
    // 1 when the show plays. 0 when there is nothing to show or the timeline
    // or player cannot be made: the show is then stopped and the object gone.
    int Start();
    // Ends the show: the player stops and goes, the thread's priority and the
    // windows come back, the popup is destroyed and with it this object.
    void Stop();
    // 0 when the show stopped (the object is gone).
    int OnTimer(UINT_PTR id);
    void OnKeyDown(int key);
    int BuildTimeline();
    int BuildTrack();

    // The picture of a clip's file fitted into the screen as a packed 24-bit
    // DIB, or null. Called on the engine's worker thread: it reads only the
    // show's copied slide list.
    static HGLOBAL SlideReadFileProc(const char* path);
    // The clock the next players follow (tests step it by hand); null: the
    // engine's own.
    static void SetPlayerClock(REELSHOW::REELSHOW_CLOCKPROC clock, void* context);

    HWND   m_hWnd;          // "SlideWindow"
    HWND   m_MainWnd;
    int    m_Effect;
    int    m_Seconds;
    int    m_Loop;
    CSlideLabelWnd* m_Label;
    UINT_PTR m_Timer;
    int    m_CurrentIndex;  // slide shown, -1 before the first tick
    int    m_Count;         // slides at start
    int    m_SavedPriority;
    REELSHOW::CRLWTimeLine*     m_TimeLine;
    REELSHOW::CRLWTLVideoTrack* m_Track;
    REELSHOW::CReelshow*        m_Player;
    int    m_SpaceHeld;

    HWND   m_Popup;
    std::vector<Slide> m_Slides;

private:
    CReelshowFullSreen(const CReelshowFullSreen&) = delete;
    CReelshowFullSreen& operator=(const CReelshowFullSreen&) = delete;
    int SlideDuration() const;       // D, ms
    int TransitionDuration() const;  // T, ms
    int CurrentDisplayIndex() const; // the list item of m_CurrentIndex now, -1 when it is gone
    void ShowCellState(int displayIndex);
    void ReleasePlayer();
    void RestoreWindows();
    static LRESULT CALLBACK SlideWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    int  m_PriorityRaised;  // the thread's priority was saved and must be put back
    int  m_WindowsDisabled; // windows are disabled under the main window's key
    int  m_Stopping;
};
