// The transitions: frame = outgoing picture A passing into incoming picture
// B at progress p (0..1). All three are frames of one size, 0x00RRGGBB.
#pragma once
#include <stdint.h>

namespace REELSHOW {

enum EffectKind { EFFECT_CUT = 0, EFFECT_ZOOM, EFFECT_FADE, EFFECT_ROLL, EFFECT_PAGE_TURN, EFFECT_DIAMOND };

// The effect of a name ("TSTZoom", "TSTFade", "TSTRoll", "TSTPageTurn",
// "TSTDiamond", without regard to case); EFFECT_CUT for any other.
EffectKind EffectFromName(const char* name);

struct Frames {
    uint32_t* Dst;
    const uint32_t* A;
    const uint32_t* B;
    const uint32_t* Back;   // the background frame (fades through it)
    int Width, Height;
};

// Draws the frame at progress `p` (clamped to 0..1). p = 0 gives A, p = 1 gives B.
void ComposeTransition(const Frames& f, EffectKind kind, int param, double p);

}  // namespace REELSHOW
