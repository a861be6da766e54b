// Tone tables: exposure, blackness, contrast, highlight and the colour gains
// folded into three 65536-entry tables (perceptual index to linear value).
#pragma once
#include <stdint.h>
#include <memory>
#include "VavuVadod.h"
#include "ColorSpace.h"

// Three tables of 65536 signed entries (R, G, B) in one block.
class FToneLUTSet {
public:
    explicit FToneLUTSet(uint32_t size = 0x10000);
    ~FToneLUTSet();
    FToneLUTSet(const FToneLUTSet&) = delete;
    FToneLUTSet& operator=(const FToneLUTSet&) = delete;

    uint32_t GetSize() const { return m_Size; }
    uint32_t GetMask() const { return m_Mask; }
    int16_t* Table(int channel) const { return m_Tables[channel]; }

private:
    int16_t* m_Block;
    int16_t* m_Tables[3];
    uint32_t m_Mask;
    uint32_t m_Size;
    uint8_t  m_Owns;
};

double EvaluateToneCurve(double x, double gain, double black, double p, double h, double T,
                         double s, double i0, double k, const FTransferCurve& curve, double z);

// The curve's shape from contrast and highlight: power p, shoulder h, the
// toe's threshold T, slope s and intercept i0, and k = 0.18 ^ (1 - p).
struct FToneCurveParams {
    double p = 1, h = 0.5, T = 0, s = 0, i0 = 0, k = 1;
    FTransferCurve Curve;
};
FToneCurveParams ComputeToneCurveParams(double contrast, double highlight);

// A curve value as a table entry: trunc(value x 4096 + 0.5), at most 16384.
int16_t ToneEntry(double value);

void BuildToneLUT(double exposure, double blackness, double contrast, double highlight,
                  double gainR, double gainG, double gainB, const FLUT* inverse,
                  FToneLUTSet* OutToneLUT);

// A new table set for the settings (the caller deletes it).
FToneLUTSet* CreateToneLUTs(const ProcessSettings* settings);
