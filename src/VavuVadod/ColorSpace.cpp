/*
 * Turns a colour space code into the numbers needed for output. FTransferCurve must be set up by
 * Init or ForColorSpace before its encoding methods reflect a space; BuildOutputLUT does so and
 * samples EncodeWithShoulder into a 16-bit table. BuildColorMatrix works separately, combining the
 * matrix chosen by CreateColorSpaceWhitePoint with a saturation matrix. The same code indexes the
 * exponents and both matrix tables, so their rows must stay in step.
 */
#include "ColorSpace.h"
#include <math.h>
#include <string.h>
#include <memory>
#include "FException.h"

void FTransferCurve::Init(double gamma, double toe) {
    Gamma = gamma;
    Toe = toe;
    // Offset and Slope make the straight toe meet the power curve at x = toe with equal value and
    // equal slope. For gamma 1 / 2.4 and toe 0.00304 they come to about 0.052 and 12.92.
    if (toe > 0) {
        double e = pow(toe, gamma);
        Offset = (1.0 - gamma) * e;
        Slope = (e - Offset) / (1.0 - Offset) / toe;
    } else {
        Offset = 0.0;
        Slope = 1.0;
    }
    if (gamma < 1.0) {
        KneeSlope = 9.0;
        // With Offset 0 this is where the power curve's slope is 9; below it a line of that slope
        // takes over. For gamma 1 / 2.2, KneeX is about 0.0042 and KneeY0 about 0.045, so input 0
        // encodes above 0. Encode reads Offset and Slope, which must therefore be set first.
        KneeX = pow(9.0 / gamma / (Offset + 1.0), 1.0 / (gamma - 1.0));
        KneeY0 = Encode(KneeX) - 9.0 * KneeX;
    } else {
        KneeX = 0.0;
        KneeY0 = 0.0;
        KneeSlope = 1.0;
    }
}

void FTransferCurve::ForColorSpace(int32_t code) {
    static const double kGamma[F_COLOR_SPACE_COUNT] = {
        1.0, 1 / 2.2, 1 / 2.4, 1 / 2.2, 1 / 1.8, 1 / 2.2, 1 / 1.8, 1 / 2.2, 1 / 1.8, 1 / 2.2, 1 / 2.2, 1 / 1.8};
    if (code < 0 || code >= F_COLOR_SPACE_COUNT)
        throw FExceptionPixelProc2("Unknown Color Space");
    Init(kGamma[code], code == 2 ? 0.00304 : 0.0);
}

double FTransferCurve::Encode(double x) const {
    // Also catches zero and negative input when Toe is 0, so pow never gets a negative base.
    if (x <= Toe)
        return x * Slope;
    return (pow(x, Gamma) - Offset) / (1.0 - Offset);
}

double FTransferCurve::Decode(double y) const {
    // Undoes the toe line first: the result is at most Toe exactly when y came from that line.
    double z = y / Slope;
    if (z <= Toe)
        return z;
    return pow((1.0 - Offset) * y + Offset, 1.0 / Gamma);
}

double FTransferCurve::EncodeWithShoulder(double x) const {
    double y;
    if (x <= KneeX)
        y = x * KneeSlope + KneeY0;
    else
        y = (pow(x, Gamma) - Offset) / (1.0 - Offset);
    // Bends the top smoothly towards a limit of 1.005: y = 1 becomes about 0.981, and 1 is reached
    // near y = 1.06. A limit above 1 lets BuildOutputLUT reach its largest code.
    if (y > 0.8)
        y = 1.005 * y / pow(pow(y, 32.0) + pow(1.005, 32.0), 1.0 / 32.0);
    return y;
}

double Matrix3Determinant(const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Divides the adjugate by the determinant, so m must not be singular. The local copy lets out and
// m be the same array.
void Matrix3Inverse(double out[9], const double m[9]) {
    double det = Matrix3Determinant(m);
    double r[9];
    r[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    r[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    r[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    r[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    r[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    r[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    r[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    r[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    r[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    memcpy(out, r, sizeof r);
}

void Matrix3Multiply(double out[9], const double a[9], const double b[9]) {
    double r[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    memcpy(out, r, sizeof r);
}

// XYZ to RGB, rows left to right, for the D65 and D50 profile connection whites.
static const double kD65[F_COLOR_SPACE_COUNT][9] = {
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {3.2410, -1.5374, -0.4986, -0.9692, 1.8760, 0.0416, 0.0556, -0.2040, 1.0570},
    {3.2410, -1.5374, -0.4986, -0.9692, 1.8760, 0.0416, 0.0556, -0.2040, 1.0570},
    {2.0416, -0.5650, -0.3447, -0.9692, 1.8760, 0.0416, 0.0134, -0.1184, 1.0152},
    {2.9520, -1.2896, -0.4739, -1.0851, 1.9908, 0.0372, 0.0855, -0.2694, 1.0910},
    {3.0634, -1.3934, -0.4758, -0.9692, 1.8760, 0.0416, 0.0679, -0.2288, 1.0691},
    {3.0634, -1.3934, -0.4758, -0.8278, 1.7613, 0.0234, -0.0112, -0.1981, 1.1099},
    {3.5060, -1.7398, -0.5441, -1.0690, 1.9778, 0.0352, 0.0563, -0.1970, 1.0500},
    {2.7685, -1.1680, -0.4257, -1.1029, 2.0110, 0.0341, 0.0644, -0.2542, 1.0956},
    {1.5294, -0.1534, -0.2758, -0.5057, 1.4231, 0.0527, 0.0216, -0.0747, 0.9681},
    {2.7458, -1.1360, -0.4351, -0.9692, 1.8760, 0.0416, 0.0113, -0.1139, 1.0130},
    {1.4032, -0.2231, -0.1016, -0.5263, 1.4816, 0.0170, -0.0112, 0.0183, 0.9113},
};
// Codes 1 and 2 share a matrix, here and in kD65, and differ only in their transfer curve.
static const double kD50[F_COLOR_SPACE_COUNT][9] = {
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {3.1342, -1.6173, -0.4907, -0.9788, 1.9163, 0.0335, 0.0719, -0.2290, 1.4053},
    {3.1342, -1.6173, -0.4907, -0.9788, 1.9163, 0.0335, 0.0719, -0.2290, 1.4053},
    {1.9625, -0.6107, -0.3413, -0.9788, 1.9163, 0.0335, 0.0286, -0.1407, 1.3489},
    {2.8513, -1.3609, -0.4709, -1.0928, 2.0350, 0.0228, 0.1027, -0.2965, 1.4511},
    {2.9607, -1.4682, -0.4686, -0.9788, 1.9163, 0.0335, 0.0844, -0.2546, 1.4217},
    {2.9607, -1.4682, -0.4686, -0.8406, 1.7976, 0.0159, 0.0085, -0.2226, 1.4716},
    {3.3926, -1.8269, -0.5386, -1.0771, 2.0215, 0.0208, 0.0723, -0.2218, 1.3962},
    {2.6732, -1.2348, -0.4157, -1.1104, 2.0559, 0.0180, 0.0822, -0.2808, 1.4562},
    {1.4623, -0.1845, -0.2734, -0.5229, 1.4480, 0.0681, 0.0346, -0.0958, 1.2877},
    {2.6505, -1.2017, -0.4290, -0.9788, 1.9163, 0.0335, 0.0264, -0.1362, 1.3459},
    {1.3458, -0.2556, -0.0511, -0.5446, 1.5082, 0.0205, 0, 0, 1.2120},
};

void CreateColorSpaceWhitePoint(double out[9], int32_t code, int32_t pcsWhite) {
    if (pcsWhite == F_PCS_D50) {
        if (code < 0 || code >= F_COLOR_SPACE_COUNT)
            throw FException("CreateColorSpaceWhitePoint(): Unknown Color Space");
        memcpy(out, kD50[code], sizeof kD50[code]);
    } else if (pcsWhite == F_PCS_D65) {
        if (code < 0 || code >= F_COLOR_SPACE_COUNT)
            throw FException("CreateColorSpaceWhitePoint(): Unknown color space");
        memcpy(out, kD65[code], sizeof kD65[code]);
    } else {
        throw FException("CreateColorSpaceWhitePoint(): Unknown PCS white point");
    }
}

void BuildColorMatrix(double out[9], int32_t code, double saturation) {
    double m[9], n[9], mn[9], s[9];
    CreateColorSpaceWhitePoint(m, code, F_PCS_D65);
    Matrix3Inverse(n, m);
    // Each row of s sums to 1, so greys keep their value. Saturation 0.6 gives f = -0.1, with 1.2
    // on the diagonal and -0.1 elsewhere; 0 gives the identity.
    double f = -saturation / 6.0;
    for (int i = 0; i < 9; i++)
        s[i] = (i % 4 == 0) ? 1.0 - 2.0 * f : f;
    Matrix3Multiply(mn, m, n);
    Matrix3Multiply(out, mn, s);
}

static inline int RoundHalfAway(double v) { return v >= 0 ? (int)(v + 0.5) : (int)(v - 0.5); }

FLUT* BuildOutputLUT(int32_t code, int32_t bits) {
    FTransferCurve curve;
    curve.ForColorSpace(code);
    if (bits < 1 || bits > 16)
        throw FExceptionPixelProc2("CreateOutputLUT: unsupported output bits");
    const int max = (1 << bits) - 1;
    std::unique_ptr<FLUT> lut(new FLUT(0x10000));
    uint16_t* e = lut->GetTable();

    // Positive half: samples at 0, 8, 17, 27, ... joined by straight lines,
    // until the table reaches the largest code.
    double previous = 0.0;
    int32_t i = 0;        // first entry not yet filled
    int32_t step = 8;
    bool full = false;
    for (int32_t x = 0; !full && i <= 0x7FFF; x += step, step++) {
        int32_t xe = x > 0x7FFF ? 0x7FFF : x;
        double y = curve.EncodeWithShoulder(xe / 4096.0);
        // Entry i - 1 holds the previous sample. For entries 1 to 8 the span is 8 and t runs from
        // 1/8 to 1; in the first round t is 1, so the initial previous has no effect.
        double span = (double)(xe - (i - 1));
        for (int32_t j = i; j <= xe; j++) {
            double t = (j - (i - 1)) / span;
            int v = RoundHalfAway(max * ((1.0 - t) * previous + t * y));
            // Filling the rest with max relies on the curve not falling again at higher input.
            if (v >= max) {
                for (int32_t k = j; k <= 0x7FFF; k++)
                    e[k] = (uint16_t)max;
                full = true;
                break;
            }
            e[j] = (uint16_t)(v < 0 ? 0 : v);
        }
        previous = y;
        i = xe + 1;
    }
    // Negative half is 0, except where the knee line still gives codes above 0.
    for (int32_t j = 0xFFFF; j >= 0x8000; j--) {
        // Index 0xFFFF stands for -1/4096. The line only falls from there, so the first code not
        // above 0 ends the loop, and lower entries keep what the FLUT constructor gave them. For
        // gamma 1 / 2.2 it crosses zero between 20 and 21 entries down.
        int v = RoundHalfAway(max * curve.EncodeWithShoulder((j - 65536) / 4096.0));
        if (v <= 0)
            break;
        e[j] = (uint16_t)(v > max ? max : v);
    }
    // The caller takes ownership; until here the unique_ptr frees the table if something throws.
    return lut.release();
}
