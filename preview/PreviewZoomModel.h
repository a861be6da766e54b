// The preview's zoom model as plain arithmetic: the zoom steps, fit, the
// minimum zoom, the region and scroll spans of one axis, the ruler's ticks
// and the eyedropper's gains. No window, no framework object: the window's
// members (PreviewZoom.cpp) apply these to the view.
//
// Sizes and positions that multiply by a zoom are computed in 64 bits and
// the results brought back into int range, so a 12,000-pixel-wide image at
// 16:1 (192,000 pixels, times a denominator of 10,000) cannot overflow.
#pragma once
#include <stdint.h>

#include <vector>

namespace PreviewZoom {

const int kMinStep = -16;   // 1:17
const int kMaxStep = 15;    // 16:1
const double kMaxRatio = 16.0;
const double kMinRatio = 0.0625;
const int kMinShownSide = 100;   // a zoom that shows the image smaller than this is not offered

struct Ratio {
    int Num;
    int Den;
};

struct Size {
    int W;
    int H;
};

int ClampStep(int step);
// n + 1 : 1 for n >= 0, 1 : 1 - n below (n clamped to the steps first).
Ratio StepRatio(int step);
// One step further from 1:1 than StepRatio(step): the zoom-out test's ratio.
Ratio NeighbourRatio(int step);
double RatioValue(Ratio r);   // Num / Den, a Den of 0 taken as 1

// dim x Num / Den in 64 bits (integer division), clamped to 0..INT32_MAX.
int ScaleDim(int64_t dim, Ratio r);
// The fit ratio of w x h in a view of vw x vh: vw / w when vw x h < w x vh, else vh / h.
Ratio FitRatio(int w, int h, int vw, int vh);
// ceil(w x Num / Den) + 1 by ceil(h x Num / Den) + 1; a Den of 0 is taken as 1.
Size FitSize(int w, int h, Ratio r);

// The smallest ratio the zoom-out button offers for a full size w x h.
double MinimumRatio(int w, int h);

// The step that zoom in / zoom out goes to from the current ratio, or 0 (and
// *step untouched) at the limits: from a fitted ratio the nearest step in that
// direction, from a step the next one.
int ZoomInStep(Ratio current, int* step);
int ZoomOutStep(Ratio current, int* step);

// Button states after a zoom to step: in is offered below 16:1; out above
// 1:17 while the image at the next step out is at least 100 pixels both ways.
int CanZoomIn(int step);
int CanZoomOut(int step, int fullWidth, int fullHeight);
// The first step, from step upwards, at which the image shows at least 100
// pixels on both sides (a new file in zoom mode).
int RaiseStepToShow(int step, int fullWidth, int fullHeight);

// A point given in pixels of the image zoomed by `from`, rescaled into pixels
// of the image zoomed by `to`: p x from.Den / from.Num x to.Num / to.Den in 64
// bits, clamped to int range.
int Rescale(int64_t p, Ratio from, Ratio to);

// One axis of the view over the zoomed image (the display).
struct Axis {
    int Bar;    // 1 when the display is larger than the view: the bar shows
    int Pos;    // the bar's position (the region's start) when shown, else 0
    int Lo;     // the region: Lo .. Hi in display pixels
    int Hi;
};
// Centred on `centre` (display pixels): the view-sized span, kept inside the display.
Axis CentredAxis(int64_t centre, int display, int view);
// The view-sized span from the current region's start, moved back to end at the
// display's edge when it would pass it (a resize without a zoom change).
Axis KeptAxis(int regionLo, int display, int view);
// The region moved to start at pos keeping its size (a scroll bar moved).
// Returns 1 when it changed.
int ScrollAxis(int* lo, int* hi, int pos);
// A drag by delta pixels (positive to the right / down moves the region back):
// used only when the display is larger than the view, clamped so the region
// stays inside 0..display. Returns the delta actually applied to the region.
int PanAxis(int lo, int hi, int display, int view, int delta);
// The region moved back inside 0..display when it passes its far edge.
void KeepInside(int* lo, int* hi, int display);
// The offset that centres a result smaller than the view on an axis whose bar
// has no range; 0 otherwise.
int CentreOffset(int imageSize, int viewSize, int barHasRange);

// The part of a view of `control` size left for the picture when the view's
// own bars show for a display of e x g: a bar shows on an axis the display
// passes, and takes barW (vertical bar) or barH (horizontal) from the other.
Size ClientWithBars(Size control, int e, int g, int barW, int barH);

// A point of an image turned with it by angle degrees (+90 counter-clockwise);
// rotatedW x rotatedH is the size after the turn.
void TurnPoint(int64_t* x, int64_t* y, int64_t rotatedW, int64_t rotatedH, int angle);

// Clamps for the zoom values kept in "Lumvex.ini".
const int kMaxOrigin = 1 << 26;
void SanitizePlacement(int* fitIn, int* step, int* orgX, int* orgY);

// The ruler's tick layout for a zoom of num / den at thickness t. Tick i sits
// at t - origin + i x spacing (rounded down) and stands for image coordinate
// i x increment; every fifth tick is long and labelled.
struct RulerScale {
    double Spacing;   // screen pixels between ticks
    int Increment;    // image pixels between ticks
};
RulerScale RulerScaleFor(Ratio r);
struct Tick {
    int Pos;      // in ruler pixels
    int Long;     // 1 for a labelled tick
    int Label;    // image coordinate
};
// Ticks at positions in [t, length - 1), origin = the view's scroll origin in display pixels.
std::vector<Tick> RulerTicks(Ratio r, int thickness, int origin, int length);
// The marker is drawn when the point lies more than t + 3 from the ruler's start
// and more than 3 from its end.
int MarkerShown(int pos, int thickness, int length);

// Grey-point gains usable as colour gains: every one finite and above 0.
int GainsUsable(const double gains[3]);

}  // namespace PreviewZoom
