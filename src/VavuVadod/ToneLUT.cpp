/*
 * Samples one tone curve for each of three channels and stores it as fixed-point tables that are
 * indexed by a signed value's bit pattern. CreateToneLUTs borrows the shared inverse table and
 * hands BuildToneLUT a fresh set. BuildToneLUT derives the curve's shape once, then evaluates it
 * at every 32nd index and interpolates between, so pow runs for few entries.
 */
#include "ToneLUT.h"
#include <math.h>
#include <string.h>
#include "FException.h"
#include "FGlobalLUTs.h"

FToneLUTSet::FToneLUTSet(uint32_t size) : m_Block(nullptr), m_Mask(0xFFFF), m_Size(size), m_Owns(0) {
    m_Block = new int16_t[3 * (size_t)size];
    memset(m_Block, 0, sizeof(int16_t) * 3 * (size_t)size);
    for (int c = 0; c < 3; c++)
        m_Tables[c] = m_Block + (size_t)c * size;
}

FToneLUTSet::~FToneLUTSet() { delete[] m_Block; }

double EvaluateToneCurve(double x, double gain, double black, double p, double h, double T,
                         double s, double i0, double k, const FTransferCurve& curve, double z) {
    double P = pow(1.07, pow(1.0 + 1.5 * h, 4.0));
    double v = (x - black) * gain - z;
    // With T >= 0 this branch also takes every negative v, so pow below never gets a negative
    // base.
    if (v < T) {
        double y = v * s + i0;
        if (y < 0)
            y = 0;
        return curve.Decode(y);
    }
    double u = pow(v, p) * k;
    double H = pow(u > 0.01 ? u : 0.01, 0.2) * (0.65 + 0.36 * h);
    // Soft shoulder: the result stays near u while u is well below H and bends towards H above it.
    return u * H / pow(pow(u, P) + pow(H, P), 1.0 / P);
}

int16_t ToneEntry(double value) {
    double v = value * 4096.0 + 0.5;
    // Values are never below zero; anything not below the cap (including an
    // overflowed curve) is the cap.
    if (!(v < 16384.0))
        return 16384;
    if (v < -32768.0)
        return -32768;
    return (int16_t)(int)v;
}

FToneCurveParams ComputeToneCurveParams(double contrast, double highlight) {
    FToneCurveParams r;
    const double p = (contrast + 2.0) / 4.0 * (1.935 - 0.64375) + 0.64375;
    const double h = (highlight + 2.0) / 4.0;
    r.p = p;
    r.h = h;
    // Pins mid-grey: at v = 0.18, u = 0.18^p * k = 0.18 for any contrast.
    r.k = pow(0.18, 1.0 - p);
    r.Curve.Init(1 / 2.4, 0.00304);
    const double o = p / 2.4;
    if (o < 1.0) {
        r.i0 = (1.0 - o) * 0.06;
        double D = pow(0.18, (p - 1.0) / 2.4);
        r.T = pow(D * (r.Curve.Offset + r.i0) / ((r.Curve.Offset + 1.0) * (1.0 - o)), 1.0 / o);
        // Needs k and Curve set already. Passing T = 0 forces the power branch, and s then makes
        // the toe meet the curve at T.
        double yT = EvaluateToneCurve(r.T, 1.0, 0.0, p, h, 0.0, 0.0, 0.0, r.k, r.Curve, 0.0);
        r.s = (r.Curve.Encode(yT) - r.i0) / r.T;
    }
    return r;
}

void BuildToneLUT(double exposure, double blackness, double contrast, double highlight,
                  double gainR, double gainG, double gainB, const FLUT* inverse,
                  FToneLUTSet* OutToneLUT) {
    F_ASSERT_AT(OutToneLUT->GetSize() >= 65536, 403);
    const FToneCurveParams cp = ComputeToneCurveParams(contrast, highlight);

    // Mean of the weighted harmonic and arithmetic means of the gains. Equal gains cancel: 2, 2, 2
    // gives w = 2 and ratios of 1.
    double w = ((1.0 / (0.2 / gainB + 0.3 / gainR + 0.5 / gainG)) + (0.2 * gainB + 0.3 * gainR + 0.5 * gainG)) / 2.0;
    double e = pow(2.0, exposure);
    double gain[3] = {gainR / w * e, gainG / w * e, gainB / w * e};
    // Reduces to -0.0125 * blackness, so 2 gives -0.025 and 0 gives no shift.
    const double black = ((2.0 - blackness) / 4.0 * 2.0 - 1.0) * 0.025;

    const int16_t* inv = inverse->GetSignedTable();
    for (int c = 0; c < 3; c++) {
        int16_t* t = OutToneLUT->Table(c);
        double previous = 0.0;
        for (int n = 0; n <= 8160; n += 32) {
            double x = inv[n] / 4096.0;
            double sample = EvaluateToneCurve(x, gain[c], black, cp.p, cp.h, cp.T, cp.s, cp.i0, cp.k, cp.Curve, 0.005);
            if (n > 0) {
                for (int j = n - 31; j < n; j++) {
                    // For n = 64 and j = 40, tt = 8 / 32 = 0.25, a quarter of the way from entry
                    // 32 to entry 64.
                    double tt = (j - (n - 32)) / 32.0;
                    t[j] = ToneEntry((1.0 - tt) * previous + tt * sample);
                }
            }
            t[n] = ToneEntry(sample);
            previous = sample;
        }
        for (int j = 8161; j <= 32767; j++)
            t[j] = t[8160];
        // These indices are the bit patterns of -32768 to -1.
        for (int j = 32768; j <= 65535; j++)
            t[j] = 0;
    }
}

FToneLUTSet* CreateToneLUTs(const ProcessSettings* s) {
    FLUT* inverse = FGlobalLUTsClass::Instance().GetInverseLUT();
    // Frees the set if building throws; release then passes it to the caller.
    std::unique_ptr<FToneLUTSet> set(new FToneLUTSet(0x10000));
    BuildToneLUT(s->Exposure, s->Blackness, s->Contrast, s->Highlight, s->GainR, s->GainG, s->GainB,
                 inverse, set.get());
    return set.release();
}
