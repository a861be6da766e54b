// The colour balance wheel of the adjustment panel: a position on a colour
// wheel turned into three colour gains (red, green, blue; 1.0 neutral) and
// back, always through integer CMY densities, so the gains sit on a grid of
// 0.01 density steps. It renders the panel's wheel view as a magnifier: a
// view-sized window of a larger pre-rendered wheel, centred on the wheel's
// current point, with a marker at the position of the current gains.
// It knows nothing of images or windows.
//
// The point (x, y) is in wheel pixels from the wheel's centre, x to the
// right and y downward; the wheel has kDiameter pixels per unit of its
// normalised coordinates (u, v).
#pragma once
#include <stdint.h>

#include "kroPltfm.h"

class CColorWheel {
public:
    static constexpr int kDiameter = 110;
    // The largest view side rendered; the pre-rendered wheel is about 2.84
    // times the view in each direction.
    static constexpr int kMaxViewSide = 1024;

    CColorWheel();
    ~CColorWheel();
    CColorWheel(const CColorWheel&) = delete;
    CColorWheel& operator=(const CColorWheel&) = delete;

    // Takes three gains: the point moves to their place on the wheel and the
    // gains become those of the densities there. Gains that are all 0, or any
    // negative or not finite, leave the wheel unchanged.
    void SetGains(double r, double g, double b);
    // Back to the neutral point (gains 1, 1, 1).
    void Reset();
    void GetGains(double* r, double* g, double* b) const;
    // The user pointed at view pixel (column j, row i) of the last rendered
    // view: the gains follow the colour under it, and the point is pulled
    // towards it (with a dead zone, never past the rim, outward moves damped).
    void SetPointFromPixel(int j, int i);
    // The view pixel that shows the current gains (may lie outside the view).
    void GetMarkerPixel(int* column, int* row) const;

    // Renders a view of w x h (1..kMaxViewSide each) and returns the wheel's
    // own block holding it as a packed 24-bit bottom-up DIB (header, then
    // rows padded to 4 bytes); valid until the next render or the wheel's
    // destruction. 0 for a size out of range or when memory runs out.
    KROHBLK RenderView(int w, int h);
    // The same view written into the caller's 24-bit buffer (blue, green,
    // red): row i of the view at topRow + i x stride (stride may be negative
    // for a bottom-up buffer; |stride| at least 3 x w). 1, or 0 as above.
    int RenderView(int w, int h, uint8_t* topRow, intptr_t stride);

    // The readout: "0", "30M", "12C+4Y", ... (at most size - 1 characters).
    void GetDensityText(char* buffer, int size) const;

    void GetPoint(int* x, int* y) const;
    void GetDensities(int* c, int* m, int* y) const;
    // The view size of the last render (0, 0 before the first).
    void GetViewSize(int* w, int* h) const;
    // The size of the pre-rendered wheel (0, 0 before the first render).
    void GetFullSize(int* w, int* h) const;

    // ---- The wheel's arithmetic ----
    // Densities of gains: each trunc(0.3 - 100 x log10(gain / largest gain)),
    // kept within 0..kMaxDensity (a gain of 0 gives kMaxDensity).
    static constexpr int kMaxDensity = 1000;
    static void DensitiesFromGains(double r, double g, double b, int* c, int* m, int* y);
    // Gains of densities: 10^(-density / 100) each.
    static void GainsFromDensities(int c, int m, int y, double* r, double* g, double* b);
    // The colour of the wheel at (u, v), before the view's tone curve:
    // components within 0.025..1.
    static void ColorAt(double u, double v, double* r, double* g, double* b);
    // The normalised wheel coordinates of gains; 0 when the gains have no
    // place on the wheel (all 0, negative or not finite).
    static int CoordinatesOfGains(double r, double g, double b, double* u, double* v);

private:
    void SetFromCoordinates(double u, double v);
    int EnsureFullWheel(int w, int h);
    void RenderFullWheel(uint8_t* bits, int w, int h, int64_t stride) const;
    void DrawView(int w, int h, uint8_t* topRow, intptr_t stride) const;

    int m_Diameter;
    int m_X;
    int m_Y;
    KROHBLK m_FullBitmap;
    KROHBLK m_ViewBitmap;
    int m_ViewW;
    int m_ViewH;
    // The views the full wheel was rendered for (its size follows the largest).
    int m_FullForW;
    int m_FullForH;
    double m_Gains[3];
    int m_Densities[3];
};
