// The inside of a player: the clips copied from the timeline, the worker that
// asks the read-file procedure for pictures and prepares them, the pictures
// ready for the window, and the frame drawn on the window's thread.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Picture.h"
#include "Reelshow.h"
#include "Transitions.h"

namespace REELSHOW {

class PlayerCore {
public:
    // Null when the timeline cannot be played (see API_CReelshow_TimeLine).
    static CReelshow* CreatePlayer(HWND window, const CRLWTimeLine* timeline, int width, int height,
                                   REELSHOW_NOTIFYPROC notify, void* notifyContext, bool readAhead);
    static bool IsLive(const CReelshow* player);
    static int SetReadProc(CReelshow* player, REELSHOW_READFILEPROC proc);

    explicit PlayerCore(CReelshow* owner);
    ~PlayerCore();

    int Play(DWORD startMs);
    void Stop();
    DWORD CurrentPlayTime() const;
    void Tick();
    int WaitForReadAhead(DWORD timeoutMs);
    int CopyFrame(uint32_t* pixels, int width, int height) const;
    int FrameSize(int* width, int* height) const;
    void Stats(ReelshowStats* stats) const;

    REELSHOW_READFILEPROC ReadProc = nullptr;
    REELSHOW_CLOCKPROC ClockProc = nullptr;
    void* ClockContext = nullptr;

private:
    struct Clip {
        std::string Path;
        DWORD Start = 0, End = 0;
        EffectKind Effect = EFFECT_CUT;
        int Param = 0;
        bool HasTransition = false;
        DWORD EffectStart = 0, EffectEnd = 0;   // on the timeline
    };
    struct Request {
        int Index;
        std::string Path;
        FitOptions Fit;
    };
    struct Result {
        int Index;
        PicturePtr Picture;   // null: the clip cannot be shown
        int Width, Height;
    };
    // What the frame at one time shows.
    struct Scene {
        int A = -1, B = -1;          // clip indexes; B -1 with a transition: the background
        bool Transition = false;
        double Progress = 0;
        int Latest = -1;             // the latest clip visible
    };

    DWORD Now() const;
    void SetState(LONG state);
    void Finish();
    void StartWorker();
    void StopWorker();
    void WorkerLoop();
    PicturePtr Prepare(const Request& r) const;
    FitOptions Fit() const;
    void Collect();
    bool UpdateFrameSize();
    Scene SceneAt(DWORD t) const;
    void Need(const Scene& s);
    void Ask(int index);
    bool Resolved(int index) const;
    PicturePtr PictureOf(int index);
    void Draw(const Scene& s, DWORD now);
    void Blit();
    void ReleaseFrame();
    UINT FramePeriod() const;
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);

    CReelshow* owner_;
    HWND window_ = nullptr;
    int reqW_ = -1, reqH_ = -1;
    REELSHOW_NOTIFYPROC notify_ = nullptr;
    void* notifyContext_ = nullptr;
    bool readAhead_ = true;

    // The header.
    bool loop_ = false, holdLast_ = false, stopOnFailed_ = false, failedBlank_ = false, cutAtEnd_ = false;
    int frameRate_ = 0, readAheadExtra_ = 0;
    FitOptions fit_;

    std::vector<Clip> clips_;
    DWORD total_ = 0;

    // Timing (window thread).
    DWORD base_ = 0, startOffset_ = 0, playTime_ = 0;
    bool timer_ = false;

    // Pictures (window thread).
    std::map<int, PicturePtr> pictures_;
    std::set<int> failed_, pending_;
    PicturePtr lastShown_, background_;

    // The worker.
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Request> queue_;
    std::vector<Result> results_;
    int busy_ = 0;
    bool quit_ = false;

    // The frame (window thread).
    HDC memDc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    int fw_ = 0, fh_ = 0;
    bool frameDrawn_ = false;
    struct {
        const Picture* A = nullptr;
        const Picture* B = nullptr;
        int Kind = -1, Step = -1;
    } lastKey_;

    // Figures.
    ReelshowStats stats_ = {};
    bool haveFrameTime_ = false;
    DWORD lastFrameTime_ = 0;
    int transitionId_ = -1;
    DWORD transitionFirst_ = 0, transitionLast_ = 0;
};

}  // namespace REELSHOW
