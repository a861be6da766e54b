/*
 * Copies a timeline into a sorted clip list and plays it by redrawing a window from a timer. Each
 * tick takes finished pictures from the worker, checks the frame size, turns the clock into a
 * scene, asks for the pictures that scene and the coming clips need, then composes into a DIB
 * section and blits it. The window thread owns the picture maps, timing and frame; requests and
 * results cross to the worker through queue_ and results_ under mutex_. Play must come before any
 * tick has an effect, and stopping joins the worker before its leftovers are dropped.
 */
#include "PlayerCore.h"

#include <mmsystem.h>
#include <string.h>

#include <algorithm>
#include <chrono>

namespace REELSHOW {

namespace {

// Players alive, so that a late timer message never reaches a deleted one.
std::mutex g_LiveMutex;
// Guarded by g_LiveMutex. Handles and timer ids are plain pointers, so membership here decides
// whether one may be dereferenced.
std::set<const CReelshow*> g_Live;

class WindowDc {
public:
    explicit WindowDc(HWND w) : w_(w), dc_(GetDC(w)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(w_, dc_);
    }
    HDC Get() const { return dc_; }

private:
    HWND w_;
    HDC dc_;
};

// The value wraps after about 49 days. Times are compared by unsigned subtraction, which survives
// the wrap: a base of 0xFFFFFFF0 and a reading of 0x10 give 32 ms.
DWORD SystemClock(void*) { return timeGetTime(); }

}  // namespace

CReelshow* PlayerCore::CreatePlayer(HWND window, const CRLWTimeLine* timeline, int width, int height,
                                    REELSHOW_NOTIFYPROC notify, void* notifyContext, bool readAhead) {
    if (!window || !IsWindow(window) || !timeline || timeline->GetVersion() != RLW_VERSION) return nullptr;
    const CRLWTLVideoTrack* track = timeline->GetVideoTrack();
    if (!track) return nullptr;
    std::vector<Clip> clips;
    for (int i = 0; i < track->GetClipCount(); ++i) {
        const CRLWTLVideoClip* c = track->GetClip(i);
        // A clip without time or file cannot be shown: left out.
        if (!c || c->GetdwEndTime() <= c->GetdwStartTime() || !c->GetszVideoFile()[0]) continue;
        Clip k;
        k.Path = c->GetszVideoFile();
        k.Start = c->GetdwStartTime();
        k.End = c->GetdwEndTime();
        if (const CRLWTLEffectClip* e = c->GetpTransition()) {
            DWORD len = k.End - k.Start;
            // Effect times count from the clip's start and are cut to its length. For a clip at
            // 1000..5000 with an effect at 3500..9000, len is 4000, es 3500 and ee 4000, so the
            // effect runs from 4500 to 5000 on the timeline.
            DWORD es = std::min(e->GetdwStartTime(), len), ee = std::min(e->GetdwEndTime(), len);
            k.Effect = EffectFromName(e->GetEffectName());
            k.Param = e->GetParam();
            // An empty range counts as no transition, which also keeps the division in SceneAt
            // from having a zero divisor.
            k.HasTransition = ee > es;
            k.EffectStart = k.Start + es;
            k.EffectEnd = k.Start + ee;
        }
        clips.push_back(k);
    }
    if (clips.empty()) return nullptr;
    // SceneAt and Need rely on ascending start times. The stable sort keeps clips with equal
    // starts in track order, so the one added later covers the earlier.
    std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.Start < b.Start; });

    CReelshow* player = new CReelshow();
    PlayerCore* core = player->m_Core;
    core->window_ = window;
    core->reqW_ = width;
    core->reqH_ = height;
    core->notify_ = notify;
    core->notifyContext_ = notifyContext;
    core->readAhead_ = readAhead;
    const CRLWTLHeader* h = timeline->GetHeader();
    core->loop_ = h->GetbLoop() != 0;
    core->holdLast_ = h->GetbHoldLastFrame() != 0;
    core->stopOnFailed_ = h->GetbStopOnFailedClip() != 0;
    core->failedBlank_ = h->GetbFailedAsBlank() != 0;
    core->cutAtEnd_ = h->GetbCutAtEnd() != 0;
    core->frameRate_ = h->GetnFrameRate();
    core->readAheadExtra_ = h->GetnReadAhead();
    core->fit_.Margin = h->GetnMargin();
    core->fit_.KeepAspect = h->GetbKeepAspect();
    core->fit_.UpScale = h->GetbUpScale();
    core->fit_.Center = h->GetbCenter();
    core->fit_.Smooth = h->GetbSmooth();
    COLORREF back = (COLORREF)h->GetdwBackColor();   // 0x00BBGGRR as GDI gives colours
    // Red and blue change places: a COLORREF of 0x00FF8040 becomes 0x004080FF.
    core->fit_.Back = ((uint32_t)GetRValue(back) << 16) | ((uint32_t)GetGValue(back) << 8) | GetBValue(back);
    core->clips_ = std::move(clips);
    // The largest end is taken, not the last clip's, because an earlier clip may outlast those
    // that start after it.
    for (const Clip& c : core->clips_) core->total_ = std::max(core->total_, c.End);
    {
        std::lock_guard<std::mutex> lock(g_LiveMutex);
        // Registered once every field is filled, so a player found live is complete.
        g_Live.insert(player);
    }
    return player;
}

// The pointer is compared and not dereferenced, so the address of a deleted player may be passed.
bool PlayerCore::IsLive(const CReelshow* player) {
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    return g_Live.count(player) != 0;
}

int PlayerCore::SetReadProc(CReelshow* player, REELSHOW_READFILEPROC proc) {
    // Written without a lock although the worker reads it, so it has to be set before Play starts
    // the thread.
    player->m_Core->ReadProc = proc;
    return 1;
}

PlayerCore::PlayerCore(CReelshow* owner) : owner_(owner) {}

PlayerCore::~PlayerCore() {
    {
        std::lock_guard<std::mutex> lock(g_LiveMutex);
        // Leaves the live set first, so that a timer message arriving from here on is ignored.
        // Stop may still call the notify procedure, as the owner's state field outlives the core.
        g_Live.erase(owner_);
    }
    Stop();
    ReleaseFrame();
}

DWORD PlayerCore::Now() const { return ClockProc ? ClockProc(ClockContext) : SystemClock(nullptr); }

void PlayerCore::SetState(LONG state) {
    // The exchange returns the previous state, so setting the same state twice notifies once.
    if (InterlockedExchange(&owner_->m_nPlayState, state) != state && notify_) notify_(notifyContext_, (int)state);
}

// ---- play, stop, time ----

int PlayerCore::Play(DWORD startMs) {
    if (clips_.empty()) return 0;
    if (timer_) KillTimer(window_, (UINT_PTR)owner_);
    timer_ = false;
    // A start at or past the end of a show that does not loop falls back to 0. With a total of
    // 10000, a start of 12000 plays from 0, while a looping show keeps 12000 and displays time
    // 2000.
    startOffset_ = loop_ || startMs < total_ ? startMs : 0;
    playTime_ = startOffset_;
    haveFrameTime_ = false;
    transitionId_ = -1;
    stats_ = ReelshowStats();
    lastKey_.A = lastKey_.B = nullptr;
    lastKey_.Kind = lastKey_.Step = -1;
    if (readAhead_) StartWorker();
    SetState(RS_STATE_LOADING);
    // Before the first tick the frame size is still 0 and this asks for nothing; the first tick
    // then makes the request. On a replay the known size lets reading begin here.
    Need(SceneAt(loop_ && total_ ? startOffset_ % total_ : startOffset_));
    // The player's address serves as the timer id, which TimerProc casts back.
    timer_ = SetTimer(window_, (UINT_PTR)owner_, FramePeriod(), TimerProc) != 0;
    return 1;
}

void PlayerCore::Finish() {
    // The position must be taken before the state changes, because afterwards CurrentPlayTime
    // returns the stored playTime_.
    if (owner_->m_nPlayState == RS_STATE_PLAYING || owner_->m_nPlayState == RS_STATE_LOADING)
        playTime_ = CurrentPlayTime();
    if (timer_) KillTimer(window_, (UINT_PTR)owner_);
    timer_ = false;
    SetState(RS_STATE_FINISHED);
}

void PlayerCore::Stop() {
    if (owner_->m_nPlayState != RS_STATE_IDLE) Finish();
    StopWorker();
}

DWORD PlayerCore::CurrentPlayTime() const {
    LONG state = owner_->m_nPlayState;
    if (state == RS_STATE_LOADING || state == RS_STATE_IDLE) return startOffset_;
    if (state != RS_STATE_PLAYING) return playTime_;
    DWORD t = Now() - base_ + startOffset_;
    // With the last frame held, the state stays playing past the end, and the reported position
    // rests at total_.
    if (!loop_ && t > total_) t = total_;
    return t;
}

UINT PlayerCore::FramePeriod() const {
    int rate = frameRate_;
    if (rate <= 0) {
        WindowDc dc(window_);
        rate = dc.Get() ? GetDeviceCaps(dc.Get(), VREFRESH) : 0;
        if (rate <= 1 || rate > 240) rate = 60;   // 0 and 1 mean the hardware's default
    }
    // Rates under 30 are raised: 24 becomes 30 and gives 33 ms, 60 gives 16 ms. A rate above 1000
    // would divide to 0, hence the minimum of 1.
    rate = std::max(rate, 30);
    return std::max<UINT>(1, 1000 / (UINT)rate);
}

void CALLBACK PlayerCore::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    CReelshow* player = (CReelshow*)id;
    if (IsLive(player)) player->Tick();
}

// ---- the worker ----

void PlayerCore::StartWorker() {
    // A second Play without Stop keeps the running thread; assigning over a joinable std::thread
    // would terminate the program.
    if (worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = false;
    }
    worker_ = std::thread([this] { WorkerLoop(); });
}

void PlayerCore::StopWorker() {
    {
        // The flag is set under the mutex so the worker cannot test it, miss the notification and
        // then sleep forever.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // The procedure may be reading a picture: it belongs to the caller, who
    // may free what it uses once the player is gone, so wait for it.
    if (worker_.joinable()) worker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    results_.clear();
    // Requests cleared from the queue never reach the worker's decrement, so the count is reset
    // here and waiters are woken.
    busy_ = 0;
    idle_.notify_all();
}

void PlayerCore::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        Request r = queue_.front();
        queue_.pop_front();
        // The lock is released while the file is read, so ticks can go on collecting and queueing.
        lock.unlock();
        PicturePtr picture = Prepare(r);
        lock.lock();
        // The size comes from the request, not from the current frame, so Collect can recognise a
        // picture made for an older size.
        results_.push_back({r.Index, picture, r.Fit.Width, r.Fit.Height});
        --busy_;
        idle_.notify_all();
    }
}

// Runs on the worker, or on the window thread without read-ahead, and touches no shared picture
// state. Null stands for every kind of failure, and the block is freed whether or not it was a
// usable DIB.
PicturePtr PlayerCore::Prepare(const Request& r) const {
    if (!ReadProc) return nullptr;
    HGLOBAL block = ReadProc(r.Path.c_str());
    if (!block) return nullptr;
    PicturePtr p = PictureFromDib(block, r.Fit);
    GlobalFree(block);
    return p;
}

int PlayerCore::WaitForReadAhead(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ counts queued requests and the one in work. At zero the results are stored, but they
    // reach pictures_ at the next tick. Without read-ahead it stays zero and the call returns 1 at
    // once.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return busy_ == 0; }) ? 1 : 0;
}

FitOptions PlayerCore::Fit() const {
    FitOptions f = fit_;
    f.Width = fw_;
    f.Height = fh_;
    return f;
}

void PlayerCore::Collect() {
    std::vector<Result> results;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping keeps the lock short; the rest works on window-thread data.
        results.swap(results_);
    }
    for (Result& r : results) {
        // Cleared even for a result of the wrong size, otherwise Ask would take the clip as still
        // on its way and not request it again.
        pending_.erase(r.Index);
        if (r.Width != fw_ || r.Height != fh_) continue;   // made for an older frame size: asked again
        if (r.Picture) {
            pictures_[r.Index] = r.Picture;
        } else {
            failed_.insert(r.Index);
            ++stats_.FailedClips;
        }
    }
}

void PlayerCore::Ask(int index) {
    // A clip is requested once while it is pending or resolved. Failed clips count as resolved, so
    // their files are not read again.
    if (index < 0 || index >= (int)clips_.size() || Resolved(index) || pending_.count(index)) return;
    Request r = {index, clips_[(size_t)index].Path, Fit()};
    if (!readAhead_) {
        PicturePtr p = Prepare(r);
        if (p) pictures_[index] = p;
        else {
            failed_.insert(index);
            ++stats_.FailedClips;
        }
        return;
    }
    pending_.insert(index);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(r);
        ++busy_;
    }
    wake_.notify_one();
}

bool PlayerCore::Resolved(int index) const { return pictures_.count(index) || failed_.count(index); }

// The clips visible now and the next one after them (more with the header's
// read-ahead); pictures of other clips are let go.
void PlayerCore::Need(const Scene& s) {
    // Pictures are fitted to the frame, so without a size there is nothing to prepare.
    if (fw_ <= 0 || fh_ <= 0) return;
    std::vector<int> need;
    if (s.A >= 0) need.push_back(s.A);
    if (s.B >= 0) need.push_back(s.B);
    int n = (int)clips_.size();
    int from = s.Latest >= 0 ? s.Latest : -1;
    if (from < 0) {
        // Between clips: the next to start.
        for (int i = 0; i < n; ++i)
            if (clips_[(size_t)i].Start > playTime_ % std::max<DWORD>(total_, 1)) {
                from = i - 1;
                break;
            }
    }
    // Without the worker nothing is read before it is shown.
    for (int k = 1; readAhead_ && k <= 1 + readAheadExtra_; ++k) {
        // With four clips, a loop, clip 3 as the latest and one extra read-ahead, next is 4 and
        // then 5, which wrap to clips 0 and 1.
        int next = from + k;
        if (next >= n) {
            if (!loop_) break;
            next %= n;
        }
        need.push_back(next);
    }
    // Visible clips stand first in the list, and the worker takes requests in order, so they are
    // prepared before the coming ones.
    for (int i : need) Ask(i);
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (std::find(need.begin(), need.end(), it->first) == need.end()) it = pictures_.erase(it);
        else ++it;
    }
}

PlayerCore::Scene PlayerCore::SceneAt(DWORD t) const {
    Scene s;
    int n = (int)clips_.size();
    for (int i = 0; i < n; ++i) {
        const Clip& c = clips_[(size_t)i];
        // The end is exclusive: with clips at 0..3000 and 3000..6000, time 3000 shows the second
        // alone.
        if (c.Start <= t && t < c.End) {
            if (s.A < 0) s.A = i;
            else s.B = i;   // several overlapping: the earliest passes into the latest
            s.Latest = i;
        }
    }
    if (s.A < 0) return s;
    const Clip& a = clips_[(size_t)s.A];
    // Only the earliest visible clip's effect counts. With clip 0 at 0..5000, its effect at
    // 4000..5000 and clip 1 starting at 4000, time 4250 gives A 0, B 1 and progress 0.25.
    bool inEffect = a.HasTransition && t >= a.EffectStart && t < a.EffectEnd;
    if (s.B >= 0) {
        if (inEffect) {
            s.Transition = true;
        } else {
            s.A = s.B;   // a cut: the later clip covers the earlier
            s.B = -1;
        }
    } else if (inEffect) {
        bool last = s.A == n - 1;
        if (last && loop_) {
            // The last clip of a loop passes into the first, although the two do not overlap on
            // the timeline.
            s.B = 0;
            s.Transition = true;
        } else if (!(last && (cutAtEnd_ || holdLast_))) {
            s.Transition = true;   // into the background
        }
    }
    // Progress is at least 0 and stays below 1, as the effect's end is exclusive.
    if (s.Transition)
        s.Progress = (double)(t - a.EffectStart) / (double)(a.EffectEnd - a.EffectStart);
    return s;
}

// The picture a clip shows: its own, or for a clip that cannot be shown the
// one shown before it (the background with the header's choice); null while
// it is being prepared.
PicturePtr PlayerCore::PictureOf(int index) {
    if (index < 0) return background_;
    auto it = pictures_.find(index);
    if (it != pictures_.end()) return it->second;
    // Either the header's choice or the lack of an earlier picture selects the background.
    if (failed_.count(index)) return failedBlank_ || !lastShown_ ? background_ : lastShown_;
    return nullptr;
}

// ---- frames ----

bool PlayerCore::UpdateFrameSize() {
    int w = reqW_, h = reqH_;
    if (w <= 0 || h <= 0) {
        RECT r = {0, 0, 0, 0};
        if (!GetClientRect(window_, &r)) return false;
        if (w <= 0) w = r.right - r.left;
        if (h <= 0) h = r.bottom - r.top;
    }
    // An unchanged size keeps the bitmap. An empty window is remembered too, so it is not set up
    // again at each tick.
    if (w == fw_ && h == fh_ && (w <= 0 || h <= 0 || dib_)) return w > 0 && h > 0;
    ReleaseFrame();
    fw_ = w;
    fh_ = h;
    // These pictures have the old dimensions and must go, since Draw copies whole frames without
    // checking sizes.
    pictures_.clear();
    lastShown_ = nullptr;
    background_ = nullptr;
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows top-down, the same order as Picture's pixels.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    memDc_ = dib_ ? CreateCompatibleDC(nullptr) : nullptr;
    if (!dib_ || !memDc_ || !bits) {
        ReleaseFrame();
        // Forgetting the size makes the next tick try again instead of taking the early return.
        fw_ = fh_ = 0;
        return false;
    }
    oldBitmap_ = SelectObject(memDc_, dib_);
    bits_ = (uint32_t*)bits;
    background_ = MakeBackground(w, h, fit_.Back);
    return true;
}

void PlayerCore::ReleaseFrame() {
    if (memDc_) {
        // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
        if (oldBitmap_) SelectObject(memDc_, oldBitmap_);
        DeleteDC(memDc_);
    }
    if (dib_) DeleteObject(dib_);
    memDc_ = nullptr;
    dib_ = nullptr;
    oldBitmap_ = nullptr;
    bits_ = nullptr;
    frameDrawn_ = false;
    lastKey_.A = lastKey_.B = nullptr;
    lastKey_.Kind = lastKey_.Step = -1;
}

void PlayerCore::Tick() {
    LONG state = owner_->m_nPlayState;
    if (state != RS_STATE_LOADING && state != RS_STATE_PLAYING) return;
    Collect();
    // A failure found by read-ahead ends the show too, even before that clip's time has come.
    if (stopOnFailed_ && stats_.FailedClips) {
        Finish();
        return;
    }
    bool drawable = UpdateFrameSize();
    DWORD now = Now();
    if (state == RS_STATE_LOADING) {
        if (!drawable) return;
        Scene first = SceneAt(loop_ && total_ ? startOffset_ % total_ : startOffset_);
        Need(first);
        // The show starts when its first pictures are there (or known to be missing).
        if ((first.A >= 0 && !Resolved(first.A)) || (first.B >= 0 && !Resolved(first.B))) return;
        // The clock starts here and not in Play, so loading time is not taken from the first clip.
        base_ = now;
        SetState(RS_STATE_PLAYING);
    }
    DWORD t = now - base_ + startOffset_;
    playTime_ = t;
    if (!loop_ && t >= total_) {
        if (holdLast_) {
            // No clip covers total_ itself, so a total of 10000 holds the frame of time 9999. The
            // timer keeps running and the state stays playing.
            t = total_ ? total_ - 1 : 0;
        } else {
            playTime_ = total_;
            if (drawable) Draw(Scene(), now);   // the background
            Finish();
            return;
        }
    }
    // A window without area draws nothing, yet the play time above has already moved on.
    if (!drawable) return;
    Scene s = SceneAt(loop_ && total_ ? t % total_ : t);
    Need(s);
    Draw(s, now);
}

void PlayerCore::Draw(const Scene& s, DWORD now) {
    PicturePtr a = PictureOf(s.A);
    PicturePtr b = s.Transition ? PictureOf(s.B) : nullptr;
    if (!a) a = lastShown_ ? lastShown_ : background_;   // not ready yet: the show never waits
    bool transition = s.Transition && b;                  // an incoming picture not ready: A stays
    if (!a || !bits_) return;
    // Only a clip's own picture is remembered, not a substitute. It stands in for later clips that
    // failed or are not ready.
    if (s.A >= 0 && pictures_.count(s.A)) lastShown_ = a;
    const Clip* clip = s.A >= 0 ? &clips_[(size_t)s.A] : nullptr;
    int kind = transition ? (int)clip->Effect : -1;
    // Progress is cut into 4096 steps, so 0.25 becomes 1024. If the step, effect and pictures all
    // match the last frame, the finished bitmap is just blitted again.
    int step = transition ? (int)(s.Progress * 4096) : -1;
    if (frameDrawn_ && lastKey_.A == a.get() && lastKey_.B == (transition ? b.get() : nullptr) &&
        lastKey_.Kind == kind && lastKey_.Step == step) {
        Blit();
    } else {
        // GDI may still have batched work on the bitmap, which must finish before its memory is
        // written directly.
        GdiFlush();
        if (transition) {
            Frames f = {bits_, a->Pixels.data(), b->Pixels.data(), background_->Pixels.data(), fw_, fh_};
            ComposeTransition(f, clip->Effect, clip->Param, s.Progress);
        } else {
            memcpy(bits_, a->Pixels.data(), (size_t)fw_ * fh_ * 4);
        }
        lastKey_.A = a.get();
        lastKey_.B = transition ? b.get() : nullptr;
        lastKey_.Kind = kind;
        lastKey_.Step = step;
        frameDrawn_ = true;
        Blit();
    }
    // Figures.
    if (haveFrameTime_) {
        DWORD gap = now - lastFrameTime_;
        stats_.LargestGapMs = std::max(stats_.LargestGapMs, gap);
    }
    haveFrameTime_ = true;
    lastFrameTime_ = now;
    ++stats_.Frames;
    // Counted by the scene, so frames where the incoming picture was not ready are included.
    if (s.Transition) {
        ++stats_.TransitionFrames;
        int id = s.A;
        if (id == transitionId_) {
            stats_.TransitionGapMs = std::max(stats_.TransitionGapMs, now - transitionLast_);
            // Adds the gap since the previous frame: frames at 100, 116 and 133 sum to 33, with 17
            // as the largest gap.
            stats_.TransitionMs += now - transitionLast_;
        } else {
            transitionFirst_ = now;
        }
        transitionId_ = id;
        transitionLast_ = now;
    } else {
        // Ends the run, so the same clip's transition in a later loop round is measured afresh.
        transitionId_ = -1;
    }
}

void PlayerCore::Blit() {
    WindowDc dc(window_);
    if (dc.Get()) BitBlt(dc.Get(), 0, 0, fw_, fh_, memDc_, 0, 0, SRCCOPY);
}

int PlayerCore::CopyFrame(uint32_t* pixels, int width, int height) const {
    // The size must match exactly, as the copy takes the whole frame without scaling.
    if (!pixels || !frameDrawn_ || !bits_ || width != fw_ || height != fh_) return 0;
    GdiFlush();
    memcpy(pixels, bits_, (size_t)fw_ * fh_ * 4);
    return 1;
}

int PlayerCore::FrameSize(int* width, int* height) const {
    // The sizes are filled in even when 0 is returned because no frame has been drawn.
    if (width) *width = fw_;
    if (height) *height = fh_;
    return frameDrawn_ ? 1 : 0;
}

void PlayerCore::Stats(ReelshowStats* stats) const {
    if (stats) *stats = stats_;
}

}  // namespace REELSHOW
