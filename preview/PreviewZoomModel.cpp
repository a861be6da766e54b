#include "PreviewZoomModel.h"

#include <limits.h>
#include <math.h>

namespace PreviewZoom {

namespace {

int ToInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

int64_t CeilDiv(int64_t a, int64_t b) {   // a >= 0, b > 0
    return (a + b - 1) / b;
}

}  // namespace

int ClampStep(int step) {
    return step < kMinStep ? kMinStep : step > kMaxStep ? kMaxStep : step;
}

Ratio StepRatio(int step) {
    step = ClampStep(step);
    return step >= 0 ? Ratio{step + 1, 1} : Ratio{1, 1 - step};
}

Ratio NeighbourRatio(int step) {
    step = ClampStep(step);
    return step >= 0 ? Ratio{step + 2, 1} : Ratio{1, 2 - step};
}

double RatioValue(Ratio r) {
    return (double)r.Num / (r.Den ? r.Den : 1);
}

int ScaleDim(int64_t dim, Ratio r) {
    const int64_t den = r.Den > 0 ? r.Den : 1;
    const int64_t num = r.Num > 0 ? r.Num : 0;
    if (dim <= 0) return 0;
    return ToInt(dim * num / den);
}

Ratio FitRatio(int w, int h, int vw, int vh) {
    if (w <= 0 || h <= 0) return Ratio{1, 1};
    if (vw < 0) vw = 0;
    if (vh < 0) vh = 0;
    if ((int64_t)vw * h < (int64_t)w * vh) return Ratio{vw, w};
    return Ratio{vh, h};
}

Size FitSize(int w, int h, Ratio r) {
    const int64_t den = r.Den > 0 ? r.Den : 1;
    const int64_t num = r.Num > 0 ? r.Num : 0;
    const int64_t fw = w > 0 ? CeilDiv((int64_t)w * num, den) + 1 : 1;
    const int64_t fh = h > 0 ? CeilDiv((int64_t)h * num, den) + 1 : 1;
    return Size{ToInt(fw), ToInt(fh)};
}

double MinimumRatio(int w, int h) {
    const int side = w < h ? w : h;
    double r = side > 0 ? 100.0 / side : kMaxRatio;
    if (r < kMinRatio) r = kMinRatio;
    if (r > kMaxRatio) r = kMaxRatio;
    const double t = 1.0 / r;
    const double whole = floor(t + 0.5);
    double k = fabs(t - whole) < 1e-9 ? whole - 1 : floor(t);
    if (k <= 0) k = 1;
    return 1.0 / k;
}

// From a ratio r: f = r (r >= 1) or 1 / r, k = trunc(f). The ratio lies on a
// step when k x Den == Num (r >= 1) or Den / k == Num (r < 1): the stored
// numerator is trunc(ratio x Den), so 1:3 held as 3333 / 10000 counts.
namespace {

struct Position {
    double R, F;
    int K;
    int OnStep;
};

Position Locate(Ratio cur) {
    Position p;
    const int64_t den = cur.Den > 0 ? cur.Den : 1;
    const int64_t num = cur.Num > 0 ? cur.Num : 0;
    p.R = (double)num / den;
    if (num >= den) {
        p.F = p.R;
        p.K = (int)(num / den);
        p.OnStep = (int64_t)p.K * den == num;
    } else {
        p.F = num ? (double)den / num : 1e9;
        p.K = num ? (int)(den / num < INT_MAX ? den / num : INT_MAX) : INT_MAX;
        p.OnStep = num && den / p.K == num;
    }
    return p;
}

}  // namespace

int ZoomInStep(Ratio current, int* step) {
    const Position p = Locate(current);
    if (p.R >= kMaxRatio) return 0;
    int n;
    if (p.R >= 1)
        n = p.K;
    else
        n = p.OnStep ? (int)trunc(2 - p.F) : (int)trunc(1 - p.F);
    if (step) *step = ClampStep(n);
    return 1;
}

int ZoomOutStep(Ratio current, int* step) {
    const Position p = Locate(current);
    if (p.R <= kMinRatio) return 0;
    int n;
    if (p.R < 1)
        n = (int)trunc(-p.F);
    else
        n = p.OnStep ? p.K - 2 : (int)floor(p.F) - 1;
    if (step) *step = ClampStep(n);
    return 1;
}

int CanZoomIn(int step) {
    return step != kMaxStep;
}

int CanZoomOut(int step, int fullWidth, int fullHeight) {
    if (step <= kMinStep) return 0;
    const Ratio next = NeighbourRatio(step);
    return ScaleDim(fullWidth, next) >= kMinShownSide && ScaleDim(fullHeight, next) >= kMinShownSide;
}

int RaiseStepToShow(int step, int fullWidth, int fullHeight) {
    step = ClampStep(step);
    while (step < kMaxStep) {
        const Ratio r = StepRatio(step);
        if (ScaleDim(fullWidth, r) > kMinShownSide - 1 && ScaleDim(fullHeight, r) > kMinShownSide - 1) break;
        ++step;
    }
    return step;
}

int Rescale(int64_t p, Ratio from, Ratio to) {
    const int64_t fn = from.Num > 0 ? from.Num : 1, fd = from.Den > 0 ? from.Den : 1;
    const int64_t tn = to.Num > 0 ? to.Num : 1, td = to.Den > 0 ? to.Den : 1;
    // Ratios here are at most 16 x 10,000 over at least 1, positions at most
    // 2^31: the products stay below 2^63.
    return ToInt(p * fd / fn * tn / td);
}

Axis CentredAxis(int64_t centre, int display, int view) {
    Axis a = {0, 0, 0, display > 0 ? display : 0};
    if (view < 0) view = 0;
    if (view < display) {
        int64_t pos = centre - view / 2;
        if (pos > (int64_t)display - view) pos = (int64_t)display - view;
        if (pos < 0) pos = 0;
        a.Bar = 1;
        a.Pos = (int)pos;
        a.Lo = a.Pos;
        a.Hi = (int)((int64_t)a.Pos + view < display ? a.Pos + view : display);
    }
    return a;
}

Axis KeptAxis(int regionLo, int display, int view) {
    Axis a = {0, 0, 0, display > 0 ? display : 0};
    if (view < 0) view = 0;
    if (display > view) {
        int64_t lo = regionLo > 0 ? regionLo : 0;
        if (lo + view > display) lo = (int64_t)display - view;
        a.Bar = 1;
        a.Pos = (int)lo;
        a.Lo = (int)lo;
        a.Hi = (int)(lo + view);
    }
    return a;
}

int ScrollAxis(int* lo, int* hi, int pos) {
    const int64_t size = (int64_t)*hi - *lo;
    if (pos == *lo) return 0;
    *lo = pos;
    *hi = ToInt(pos + size);
    return 1;
}

int PanAxis(int lo, int hi, int display, int view, int delta) {
    if (display <= view) return 0;
    // Moving the region by -delta: it may not start before 0 nor end past the display.
    if (delta > lo) delta = lo > 0 ? lo : 0;
    const int64_t room = (int64_t)display - hi;
    if (delta < 0 && -(int64_t)delta > room) delta = room > 0 ? -(int)room : 0;
    return delta;
}

void KeepInside(int* lo, int* hi, int display) {
    if (*hi > display) {
        const int64_t shift = (int64_t)*hi - display;
        *hi = display;
        *lo = ToInt(*lo - shift);
    }
    if (*lo < 0) {
        const int64_t shift = -(int64_t)*lo;
        *lo = 0;
        *hi = ToInt(*hi + shift < display ? *hi + shift : display);
    }
}

int CentreOffset(int imageSize, int viewSize, int barHasRange) {
    if (barHasRange) return 0;
    return (int)(((int64_t)imageSize - viewSize) / 2);
}

Size ClientWithBars(Size control, int e, int g, int barW, int barH) {
    int horz = 0, vert = 0;
    for (int pass = 0; pass < 2; ++pass) {
        horz = e > control.W - (vert ? barW : 0);
        vert = g > control.H - (horz ? barH : 0);
    }
    Size s = {control.W - (vert ? barW : 0), control.H - (horz ? barH : 0)};
    if (s.W < 0) s.W = 0;
    if (s.H < 0) s.H = 0;
    return s;
}

void TurnPoint(int64_t* x, int64_t* y, int64_t rotatedW, int64_t rotatedH, int angle) {
    const int64_t ox = *x, oy = *y;
    switch (((angle % 360) + 360) % 360) {
    case 90:   // counter-clockwise: the old right edge becomes the top
        *x = oy;
        *y = rotatedH - ox;
        break;
    case 180:
        *x = rotatedW - ox;
        *y = rotatedH - oy;
        break;
    case 270:  // clockwise: the old bottom edge becomes the left
        *x = rotatedW - oy;
        *y = ox;
        break;
    default:
        break;
    }
}

void SanitizePlacement(int* fitIn, int* step, int* orgX, int* orgY) {
    if (fitIn) *fitIn = *fitIn ? 1 : 0;
    if (step) *step = ClampStep(*step);
    if (orgX) *orgX = *orgX < 0 ? 0 : *orgX > kMaxOrigin ? kMaxOrigin : *orgX;
    if (orgY) *orgY = *orgY < 0 ? 0 : *orgY > kMaxOrigin ? kMaxOrigin : *orgY;
}

RulerScale RulerScaleFor(Ratio r) {
    const int num = r.Num > 0 ? r.Num : 1, den = r.Den > 0 ? r.Den : 1;
    const int q = num / den;
    const int unit = q < 3 ? 10 : q < 6 ? 5 : q < 9 ? 2 : 1;
    RulerScale s;
    if (num == 1) {
        s.Spacing = unit;
        s.Increment = unit * den;
    } else if (den == 1) {
        s.Spacing = (double)num * unit;
        s.Increment = unit;
    } else {
        double x = (double)num / den;
        int p = 1;
        while (trunc(x) < 1 && p < (1 << 20)) {
            x *= 2;
            p *= 2;
        }
        s.Spacing = x * unit;
        s.Increment = p * unit;
    }
    return s;
}

std::vector<Tick> RulerTicks(Ratio r, int thickness, int origin, int length) {
    std::vector<Tick> ticks;
    const RulerScale s = RulerScaleFor(r);
    if (s.Spacing <= 0 || length <= thickness) return ticks;
    // The first tick at or after the corner: t - origin + i x s >= t.
    long long i = (long long)ceil((double)origin / s.Spacing);
    if (i < 0) i = 0;   // nothing left of the image's coordinate 0
    for (;; ++i) {
        const double at = thickness - (double)origin + (double)i * s.Spacing;
        const long long pos = (long long)floor(at);
        if (pos >= length - 1) break;
        if (pos < thickness) continue;
        Tick t;
        t.Pos = (int)pos;
        t.Long = i % 5 == 0;
        t.Label = ToInt((int64_t)i * s.Increment);
        ticks.push_back(t);
    }
    return ticks;
}

int MarkerShown(int pos, int thickness, int length) {
    return pos > thickness + 3 && pos < length - 3;
}

int GainsUsable(const double gains[3]) {
    if (!gains) return 0;
    for (int c = 0; c < 3; ++c)
        if (!(gains[c] > 0) || !isfinite(gains[c])) return 0;
    return 1;
}

}  // namespace PreviewZoom
