// The timeline objects. Their sizes are fixed: the program allocates them.
#include <string.h>

#include <vector>

#include "Reelshow.h"

namespace REELSHOW {

static_assert(sizeof(void*) == 4, "the object sizes are those of the 32-bit program");
static_assert(sizeof(CRLWTimeLine) == RLW_TIMELINE_SIZE, "timeline size");
static_assert(sizeof(CRLWTLVideoTrack) == RLW_VIDEO_TRACK_SIZE, "video track size");
static_assert(sizeof(CRLWTLVideoClip) == RLW_VIDEO_CLIP_SIZE, "video clip size");
static_assert(sizeof(CRLWTLEffectClip) == RLW_EFFECT_CLIP_SIZE, "effect clip size");
static_assert(sizeof(QENEFFECT::tag_EffectDesc) == 56, "effect description size");

namespace {
enum : uint32_t {
    kLoop = 1u << 0,
    kKeepAspect = 1u << 1,
    kUpScale = 1u << 2,
    kCenter = 1u << 3,
    kSmooth = 1u << 4,
    kHoldLast = 1u << 5,
    kStopOnFailed = 1u << 6,
    kFailedBlank = 1u << 7,
    kCutAtEnd = 1u << 8
};
}  // namespace

// ---- CRLWTLHeader ----

// Until set: fitted with its aspect, centred, smooth, on black, no loop.
CRLWTLHeader::CRLWTLHeader()
    : m_Flags(kKeepAspect | kCenter | kSmooth), m_Margin(0), m_BackColor(0), m_FrameRate(0), m_ReadAhead(0) {}

void CRLWTLHeader::SetFlag(uint32_t bit, int on) { m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit); }

int CRLWTLHeader::GetbLoop() const { return (m_Flags & kLoop) ? 1 : 0; }
void CRLWTLHeader::PutbLoop(int v) { SetFlag(kLoop, v); }
int CRLWTLHeader::GetnMargin() const { return m_Margin; }
void CRLWTLHeader::PutnMargin(int v) { m_Margin = v < 0 ? 0 : v; }
int CRLWTLHeader::GetbKeepAspect() const { return (m_Flags & kKeepAspect) ? 1 : 0; }
void CRLWTLHeader::PutbKeepAspect(int v) { SetFlag(kKeepAspect, v); }
int CRLWTLHeader::GetbUpScale() const { return (m_Flags & kUpScale) ? 1 : 0; }
void CRLWTLHeader::PutbUpScale(int v) { SetFlag(kUpScale, v); }
int CRLWTLHeader::GetbCenter() const { return (m_Flags & kCenter) ? 1 : 0; }
void CRLWTLHeader::PutbCenter(int v) { SetFlag(kCenter, v); }
int CRLWTLHeader::GetbSmooth() const { return (m_Flags & kSmooth) ? 1 : 0; }
void CRLWTLHeader::PutbSmooth(int v) { SetFlag(kSmooth, v); }
int CRLWTLHeader::GetdwBackColor() const { return m_BackColor; }
void CRLWTLHeader::PutdwBackColor(int v) { m_BackColor = v & 0xFFFFFF; }
int CRLWTLHeader::GetbHoldLastFrame() const { return (m_Flags & kHoldLast) ? 1 : 0; }
void CRLWTLHeader::PutbHoldLastFrame(int v) { SetFlag(kHoldLast, v); }
int CRLWTLHeader::GetnFrameRate() const { return m_FrameRate; }
void CRLWTLHeader::PutnFrameRate(int v) { m_FrameRate = v < 0 ? 0 : v; }
int CRLWTLHeader::GetnReadAhead() const { return m_ReadAhead; }
void CRLWTLHeader::PutnReadAhead(int v) { m_ReadAhead = v < 0 ? 0 : (v > 8 ? 8 : v); }
int CRLWTLHeader::GetbStopOnFailedClip() const { return (m_Flags & kStopOnFailed) ? 1 : 0; }
void CRLWTLHeader::PutbStopOnFailedClip(int v) { SetFlag(kStopOnFailed, v); }
int CRLWTLHeader::GetbFailedAsBlank() const { return (m_Flags & kFailedBlank) ? 1 : 0; }
void CRLWTLHeader::PutbFailedAsBlank(int v) { SetFlag(kFailedBlank, v); }
int CRLWTLHeader::GetbCutAtEnd() const { return (m_Flags & kCutAtEnd) ? 1 : 0; }
void CRLWTLHeader::PutbCutAtEnd(int v) { SetFlag(kCutAtEnd, v); }

// ---- CRLWTLEffectClip ----

CRLWTLEffectClip::CRLWTLEffectClip() : m_Start(0), m_End(0), m_Name(), m_ParamCount(0), m_Param(0) {}
CRLWTLEffectClip::~CRLWTLEffectClip() {}
void CRLWTLEffectClip::PutdwStartTime(DWORD ms) { m_Start = ms; }
void CRLWTLEffectClip::PutdwEndTime(DWORD ms) { m_End = ms; }

int CRLWTLEffectClip::SetEffectDesc(const QENEFFECT::tag_EffectDesc* desc) {
    if (!desc) return 0;
    memcpy(m_Name, desc->szName, sizeof m_Name);
    m_Name[sizeof m_Name - 1] = 0;
    m_ParamCount = desc->nParamCount > 0 && desc->pParams ? desc->nParamCount : 0;
    m_Param = m_ParamCount ? desc->pParams[0] : 0;
    return 1;
}

// ---- CRLWTLVideoClip ----

CRLWTLVideoClip::CRLWTLVideoClip()
    : m_File(), m_Start(0), m_End(0), m_StartPos(0), m_EndPos(0), m_Speed(1), m_Volume(100), m_Transition(nullptr),
      m_Reserved() {}
CRLWTLVideoClip::~CRLWTLVideoClip() { delete m_Transition; }
void CRLWTLVideoClip::PutszVideoFile(const char* path) { lstrcpynA(m_File, path ? path : "", sizeof m_File); }
void CRLWTLVideoClip::PutdwStartTime(DWORD ms) { m_Start = ms; }
void CRLWTLVideoClip::PutdwEndTime(DWORD ms) { m_End = ms; }
void CRLWTLVideoClip::PutdwStartPos(DWORD ms) { m_StartPos = ms; }
void CRLWTLVideoClip::PutdwEndPos(DWORD ms) { m_EndPos = ms; }
void CRLWTLVideoClip::PutwSpeed(WORD speed) { m_Speed = speed; }
void CRLWTLVideoClip::PutwVolume(WORD volume) { m_Volume = volume; }
void CRLWTLVideoClip::PutpTransition(CRLWTLEffectClip* transition) {
    if (transition == m_Transition) return;
    delete m_Transition;
    m_Transition = transition;
}

// ---- CRLWTLVideoTrack ----

class TrackClips {
public:
    ~TrackClips() {
        for (CRLWTLVideoClip* c : Clips) delete c;
    }
    std::vector<CRLWTLVideoClip*> Clips;
};

CRLWTLVideoTrack::CRLWTLVideoTrack() : m_Clips(new TrackClips), m_Reserved() {}
CRLWTLVideoTrack::~CRLWTLVideoTrack() { delete m_Clips; }

int CRLWTLVideoTrack::AddVideoClip(CRLWTLVideoClip* clip) {
    if (!clip) return 0;
    m_Clips->Clips.push_back(clip);
    return 1;
}
int CRLWTLVideoTrack::GetClipCount() const { return (int)m_Clips->Clips.size(); }
const CRLWTLVideoClip* CRLWTLVideoTrack::GetClip(int index) const {
    if (index < 0 || index >= GetClipCount()) return nullptr;
    return m_Clips->Clips[(size_t)index];
}

// ---- CRLWTimeLine ----

CRLWTimeLine::CRLWTimeLine() : m_Version(0), m_Track(nullptr), m_Header(), m_Reserved() {}
CRLWTimeLine::~CRLWTimeLine() { delete m_Track; }
void CRLWTimeLine::PutVersion(DWORD version) { m_Version = version; }
int CRLWTimeLine::AddVideoTrack(CRLWTLVideoTrack* track) {
    if (!track || m_Track) return 0;
    m_Track = track;
    return 1;
}

}  // namespace REELSHOW
