// The slide-show engine: a timeline of still pictures with transitions
// (docs/reelshow-format.md) and a player that shows it in a child window.
//
// The program allocates the timeline objects itself with the sizes below and
// constructs them with the constructors exported here; the timeline owns its
// track, the track its clips, a clip its transition. The player copies what it
// needs from the timeline when it is created, so the two may be deleted in
// either order.
//
// Threads: the player is created, played, ticked, stopped and deleted on the
// thread that owns its window. One worker thread per player calls the
// read-file procedure and prepares the pictures; it never touches a window.
#pragma once
#include <windows.h>
#include <stdint.h>

#ifdef REELSHOW_BUILD
#define REELSHOW_API __declspec(dllexport)
#else
#define REELSHOW_API __declspec(dllimport)
#endif

namespace REELSHOW {

// Byte sizes the program allocates for each object.
enum {
    RLW_TIMELINE_SIZE = 64,
    RLW_VIDEO_TRACK_SIZE = 344,
    RLW_VIDEO_CLIP_SIZE = 336,
    RLW_EFFECT_CLIP_SIZE = 68,
    RLW_EFFECT_NAME_SIZE = 48
};

// The timeline version this engine reads.
const DWORD RLW_VERSION = 0x1000000;

namespace QENEFFECT {
// A transition by name ("TSTZoom", "TSTFade", "TSTRoll", "TSTPageTurn",
// "TSTDiamond") with its integer parameters; the engine copies it.
struct tag_EffectDesc {
    char szName[RLW_EFFECT_NAME_SIZE];
    int  nParamCount;
    int* pParams;
};
}  // namespace QENEFFECT

// How the timeline is played. Each value has a getter at an even virtual
// position and its setter right after it (positions 0/1 ... 24/25); callers
// may call them by position. Meanings: docs/reelshow-format.md.
class REELSHOW_API CRLWTLHeader {
public:
    CRLWTLHeader();
    virtual int  GetbLoop() const;                   // 0
    virtual void PutbLoop(int value);                // 1
    virtual int  GetnMargin() const;                 // 2
    virtual void PutnMargin(int value);              // 3
    virtual int  GetbKeepAspect() const;             // 4
    virtual void PutbKeepAspect(int value);          // 5
    virtual int  GetbUpScale() const;                // 6
    virtual void PutbUpScale(int value);             // 7
    virtual int  GetbCenter() const;                 // 8
    virtual void PutbCenter(int value);              // 9
    virtual int  GetbSmooth() const;                 // 10
    virtual void PutbSmooth(int value);              // 11
    virtual int  GetdwBackColor() const;             // 12
    virtual void PutdwBackColor(int value);          // 13
    virtual int  GetbHoldLastFrame() const;          // 14
    virtual void PutbHoldLastFrame(int value);       // 15
    virtual int  GetnFrameRate() const;              // 16
    virtual void PutnFrameRate(int value);           // 17
    virtual int  GetnReadAhead() const;              // 18
    virtual void PutnReadAhead(int value);           // 19
    virtual int  GetbStopOnFailedClip() const;       // 20
    virtual void PutbStopOnFailedClip(int value);    // 21
    virtual int  GetbFailedAsBlank() const;          // 22
    virtual void PutbFailedAsBlank(int value);       // 23
    virtual int  GetbCutAtEnd() const;               // 24
    virtual void PutbCutAtEnd(int value);            // 25

private:
    uint32_t m_Flags;
    int32_t  m_Margin;
    int32_t  m_BackColor;
    int32_t  m_FrameRate;
    int32_t  m_ReadAhead;
    void SetFlag(uint32_t bit, int on);
};

// A transition: the part of its clip, in ms from the clip's start, during
// which the clip passes into the next one, and the effect used.
class REELSHOW_API CRLWTLEffectClip {
public:
    CRLWTLEffectClip();
    virtual ~CRLWTLEffectClip();
    void PutdwStartTime(DWORD ms);
    void PutdwEndTime(DWORD ms);
    DWORD GetdwStartTime() const { return m_Start; }
    DWORD GetdwEndTime() const { return m_End; }
    // Copies the name and the first parameter (0 when there is none). 0 for a null description.
    int SetEffectDesc(const QENEFFECT::tag_EffectDesc* desc);
    const char* GetEffectName() const { return m_Name; }
    int GetParam() const { return m_Param; }
    int GetParamCount() const { return m_ParamCount; }

private:
    DWORD m_Start;
    DWORD m_End;
    char  m_Name[RLW_EFFECT_NAME_SIZE];
    int   m_ParamCount;
    int   m_Param;
};

// One picture on the track: its file, its time on the track and its source
// range, and the transition into the next clip (owned).
class REELSHOW_API CRLWTLVideoClip {
public:
    CRLWTLVideoClip();
    virtual ~CRLWTLVideoClip();
    void PutszVideoFile(const char* path);   // copied; longer than MAX_PATH - 1 is cut
    void PutdwStartTime(DWORD ms);
    void PutdwEndTime(DWORD ms);
    void PutdwStartPos(DWORD ms);
    void PutdwEndPos(DWORD ms);
    void PutwSpeed(WORD speed);
    void PutwVolume(WORD volume);
    // Takes ownership of the transition (a previous one is deleted).
    void PutpTransition(CRLWTLEffectClip* transition);

    const char* GetszVideoFile() const { return m_File; }
    DWORD GetdwStartTime() const { return m_Start; }
    DWORD GetdwEndTime() const { return m_End; }
    DWORD GetdwStartPos() const { return m_StartPos; }
    DWORD GetdwEndPos() const { return m_EndPos; }
    WORD GetwSpeed() const { return m_Speed; }
    WORD GetwVolume() const { return m_Volume; }
    const CRLWTLEffectClip* GetpTransition() const { return m_Transition; }

private:
    char  m_File[MAX_PATH];
    DWORD m_Start;
    DWORD m_End;
    DWORD m_StartPos;
    DWORD m_EndPos;
    WORD  m_Speed;
    WORD  m_Volume;
    CRLWTLEffectClip* m_Transition;
    uint8_t m_Reserved[RLW_VIDEO_CLIP_SIZE - 4 - MAX_PATH - 16 - 4 - 4];
};

class TrackClips;

// The clips in the order added (owned).
class REELSHOW_API CRLWTLVideoTrack {
public:
    CRLWTLVideoTrack();
    virtual ~CRLWTLVideoTrack();
    // Takes ownership; 1, or 0 for a null clip.
    int AddVideoClip(CRLWTLVideoClip* clip);
    int GetClipCount() const;
    const CRLWTLVideoClip* GetClip(int index) const;   // null outside 0..count-1

private:
    TrackClips* m_Clips;
    uint8_t m_Reserved[RLW_VIDEO_TRACK_SIZE - 4 - 4];
};

class REELSHOW_API CRLWTimeLine {
public:
    CRLWTimeLine();
    virtual ~CRLWTimeLine();   // deletes the track
    void PutVersion(DWORD version);
    DWORD GetVersion() const { return m_Version; }
    CRLWTLHeader* GetHeader() { return &m_Header; }
    const CRLWTLHeader* GetHeader() const { return &m_Header; }
    // Takes ownership of the one video track: 1, or 0 when there is one already
    // or the track is null (the caller keeps a refused track).
    int AddVideoTrack(CRLWTLVideoTrack* track);
    const CRLWTLVideoTrack* GetVideoTrack() const { return m_Track; }

private:
    DWORD m_Version;
    CRLWTLVideoTrack* m_Track;
    CRLWTLHeader m_Header;
    uint8_t m_Reserved[RLW_TIMELINE_SIZE - 4 - 4 - 4 - 24];
};

// Play states (CReelshow::m_nPlayState).
enum {
    RS_STATE_FINISHED = 0,   // played to the end, or stopped
    RS_STATE_LOADING = 1,    // Play called; the first picture is being prepared
    RS_STATE_PLAYING = 2,
    RS_STATE_IDLE = 3        // not played yet
};

// The read-file procedure: the picture of a clip's file as a movable global
// block holding a packed DIB (BITMAPINFOHEADER, palette for 8 bits, pixels;
// 8, 24 or 32 bits, uncompressed), or null when it cannot be read. The engine
// frees the block. Called on the player's worker thread.
typedef HGLOBAL (*REELSHOW_READFILEPROC)(const char* path);

// Called on the window's thread at each change of the play state (also from
// Stop and from the player's deletion) with the new state.
typedef void (*REELSHOW_NOTIFYPROC)(void* context, int state);

// The clock the player follows, in ms (default: the system's millisecond
// timer). Tests replace it to step the time.
typedef DWORD (*REELSHOW_CLOCKPROC)(void* context);

// Frame figures of the player since Play.
struct ReelshowStats {
    int   Frames;              // frames drawn into the window
    int   TransitionFrames;    // of them, frames drawn during a transition
    DWORD LargestGapMs;        // largest time between two frames drawn while playing
    DWORD TransitionGapMs;     // the same between two frames of one transition
    DWORD TransitionMs;        // time spent inside transitions (first to last frame of each)
    int   FailedClips;         // clips whose picture could not be read
};

class PlayerCore;

class REELSHOW_API CReelshow {
public:
    virtual ~CReelshow();   // stops; waits for the worker's current picture

    // Starts at `startMs` on the timeline: the first pictures are asked for
    // and the frame timer starts; 1, or 0 when there is nothing to play.
    int Play(DWORD startMs);
    // Stops the show (state finished) and the worker; the window keeps the last frame.
    void Stop();
    // The play position in ms since the start of the timeline; a looping show
    // counts on through its rounds, a finished one stays at its end.
    DWORD GetCurrentPlayTime() const;
    int GetPlayState() const { return m_nPlayState; }

    // Follows the clock: collects prepared pictures, asks for the next ones
    // and draws the frame of the current time. The frame timer calls it.
    void Tick();
    void SetClock(REELSHOW_CLOCKPROC clock, void* context);
    // Waits until the worker has nothing left to prepare (up to timeoutMs): 1, 0 on timeout.
    int WaitForReadAhead(DWORD timeoutMs);
    // The last frame drawn, top-down 0x00RRGGBB pixels, width x height of the
    // window's client area: 1, 0 when none has been drawn or the size differs.
    int CopyFrame(uint32_t* pixels, int width, int height) const;
    int GetFrameSize(int* width, int* height) const;
    void GetStats(ReelshowStats* stats) const;

    volatile LONG m_nPlayState;   // RS_STATE_*

private:
    friend class PlayerCore;
    CReelshow();
    PlayerCore* m_Core;
};

// A player for the timeline in `window` (a child window). width, height: the
// picture size (-1: the window's client size at each frame). notifyWindow:
// when not null it is posted notifyMessage (wParam the new state) at each
// change of the play state. readAhead: pictures are prepared on the worker
// ahead of their time (false: each is prepared on the window's thread when
// it is first needed). Returns the player's handle, or null for a missing
// window, timeline or track, an unknown version or a track without a usable clip.
REELSHOW_API void* API_CReelshow_TimeLine(HWND window, CRLWTimeLine* timeline, int width, int height,
                                          REELSHOW_NOTIFYPROC notify, void* notifyContext, bool readAhead);
// Sets the read-file procedure (before Play): 1, 0 for a bad handle.
REELSHOW_API int API_SetReadFileProc(void* handle, REELSHOW_READFILEPROC proc);
// The player of a handle, or null. Deleting it ends the handle.
REELSHOW_API CReelshow* API_GetCReelshow(void* handle);

}  // namespace REELSHOW
