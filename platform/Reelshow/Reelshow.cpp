// The player object and the library's exported functions.
#include "Reelshow.h"

#include "PlayerCore.h"

namespace REELSHOW {

CReelshow::CReelshow() : m_nPlayState(RS_STATE_IDLE), m_Core(nullptr) { m_Core = new PlayerCore(this); }

// The core stops and may notify while this object's state field still exists, since members
// outlive the destructor's body.
CReelshow::~CReelshow() { delete m_Core; }

int CReelshow::Play(DWORD startMs) { return m_Core->Play(startMs); }
void CReelshow::Stop() { m_Core->Stop(); }
DWORD CReelshow::GetCurrentPlayTime() const { return m_Core->CurrentPlayTime(); }
void CReelshow::Tick() { m_Core->Tick(); }

void CReelshow::SetClock(REELSHOW_CLOCKPROC clock, void* context) {
    // Set it before Play: the core measures from a base read off the old clock, so a change during
    // the show makes the position jump.
    m_Core->ClockProc = clock;
    m_Core->ClockContext = context;
}

int CReelshow::WaitForReadAhead(DWORD timeoutMs) { return m_Core->WaitForReadAhead(timeoutMs); }
int CReelshow::CopyFrame(uint32_t* pixels, int width, int height) const {
    return m_Core->CopyFrame(pixels, width, height);
}
int CReelshow::GetFrameSize(int* width, int* height) const { return m_Core->FrameSize(width, height); }
void CReelshow::GetStats(ReelshowStats* stats) const { m_Core->Stats(stats); }

void* API_CReelshow_TimeLine(HWND window, CRLWTimeLine* timeline, int width, int height, REELSHOW_NOTIFYPROC notify,
                             void* notifyContext, bool readAhead) {
    // The handle is the player's own address, converted to void pointer, which the functions below
    // cast back.
    return PlayerCore::CreatePlayer(window, timeline, width, height, notify, notifyContext, readAhead);
}

int API_SetReadFileProc(void* handle, REELSHOW_READFILEPROC proc) {
    CReelshow* player = (CReelshow*)handle;
    // Liveness is checked before anything is dereferenced, so a handle whose player was deleted
    // gives 0.
    if (!player || !PlayerCore::IsLive(player)) return 0;
    return PlayerCore::SetReadProc(player, proc);
}

CReelshow* API_GetCReelshow(void* handle) {
    CReelshow* player = (CReelshow*)handle;
    // Like the check above, this compares addresses and returns null for a deleted player.
    return player && PlayerCore::IsLive(player) ? player : nullptr;
}

}  // namespace REELSHOW
