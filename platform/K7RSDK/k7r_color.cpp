/*
 * Supplies the colour mathematics of the SDK: 3 x 3 matrices, white points, the RGB spaces with
 * their transfer curves, and ICC profiles built in memory. Colours meet in XYZ relative to D65;
 * XyzD65ToColorSpace leads from there to a space's linear RGB, and EncodeTransfer then applies its
 * curve. BuildIccProfile goes the other way, from a space's linear RGB to XYZ relative to D50, as
 * ICC profiles require. Both directions draw on the same table of spaces, so a changed row affects
 * developed pixels and profiles alike. The functions keep no changing state between calls.
 */
#include "k7r_color.h"

#include <math.h>
#include <string.h>

namespace k7r {

const char* const kWhiteBalanceNames[kWhiteBalanceCount] = {
    "Sunlight", "Shade", "Overcast", "Incandescent", "Fluorescent",
    "Flash",    "Custom", "Auto",    "Monochrome",   "Original"};

// The match is exact and case-sensitive; an unknown name gives -1, which must be checked before it
// is used as an index.
int WhiteBalanceIndex(const std::string& name) {
    for (int i = 0; i < kWhiteBalanceCount; ++i)
        if (name == kWhiteBalanceNames[i]) return i;
    return -1;
}

Mat3 Mat3::Identity() { return Diag(1, 1, 1); }

// Matrices are stored row by row, so the diagonal sits at elements 0, 4 and 8.
Mat3 Mat3::Diag(double a, double b, double c) {
    Mat3 r = {{a, 0, 0, 0, b, 0, 0, 0, c}};
    return r;
}

Mat3 Mat3::FromArray(const double* v) {
    Mat3 r;
    memcpy(r.m, v, sizeof r.m);
    return r;
}

// Vectors are columns, so A * B applies B first and then A. The chained conversions below read
// from right to left.
Mat3 Mat3::operator*(const Mat3& o) const {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = m[3 * i] * o.m[j] + m[3 * i + 1] * o.m[3 + j] + m[3 * i + 2] * o.m[6 + j];
    return r;
}

// The inputs are copied first, so in and out may be the same array.
void Mat3::Apply(const double in[3], double out[3]) const {
    double a = in[0], b = in[1], c = in[2];
    for (int i = 0; i < 3; ++i) out[i] = m[3 * i] * a + m[3 * i + 1] * b + m[3 * i + 2] * c;
}

double Mat3::Det() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Divides the adjugate by the determinant. A nearly singular matrix gives the identity instead of
// huge values, and the caller gets no sign of it.
Mat3 Mat3::Inverse() const {
    double d = Det();
    if (fabs(d) < 1e-12) return Identity();
    Mat3 r;
    r.m[0] = (m[4] * m[8] - m[5] * m[7]) / d;
    r.m[1] = (m[2] * m[7] - m[1] * m[8]) / d;
    r.m[2] = (m[1] * m[5] - m[2] * m[4]) / d;
    r.m[3] = (m[5] * m[6] - m[3] * m[8]) / d;
    r.m[4] = (m[0] * m[8] - m[2] * m[6]) / d;
    r.m[5] = (m[2] * m[3] - m[0] * m[5]) / d;
    r.m[6] = (m[3] * m[7] - m[4] * m[6]) / d;
    r.m[7] = (m[1] * m[6] - m[0] * m[7]) / d;
    r.m[8] = (m[0] * m[4] - m[1] * m[3]) / d;
    return r;
}

// Scales the white to Y = 1, so y must not be 0. For 0.3127, 0.3290 the result is about 0.9505, 1,
// 1.0891, close to kD65.
XYZ WhiteFromChromaticity(double x, double y) { return XYZ{x / y, 1.0, (1 - x - y) / y}; }

const XYZ kD50 = {0.96422, 1.0, 0.82521};
const XYZ kD65 = {0.95047, 1.0, 1.08883};

// Both whites are turned into cone-like responses, the ratios of these become gains, and the
// result is turned back to XYZ. The source white lands on the target white, and equal whites give
// the identity apart from rounding.
Mat3 BradfordAdaptation(const XYZ& from, const XYZ& to) {
    const Mat3 B = {{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296}};
    double s[3] = {from.X, from.Y, from.Z}, d[3] = {to.X, to.Y, to.Z}, cs[3], cd[3];
    B.Apply(s, cs);
    B.Apply(d, cd);
    return B.Inverse() * Mat3::Diag(cd[0] / cs[0], cd[1] / cs[1], cd[2] / cs[2]) * B;
}

// The input holds x, y pairs for red, green and blue. Their XYZ values at Y = 1 form the columns
// of P, and solving P * s = white finds how strongly each must count for R = G = B = 1 to give the
// white.
Mat3 RgbToXyzFromPrimaries(const double xy[6], const XYZ& white) {
    Mat3 P;
    for (int c = 0; c < 3; ++c) {
        double x = xy[2 * c], y = xy[2 * c + 1];
        P.m[c] = x / y;
        P.m[3 + c] = 1.0;
        P.m[6 + c] = (1 - x - y) / y;
    }
    double w[3] = {white.X, white.Y, white.Z}, s[3];
    P.Inverse().Apply(w, s);
    return P * Mat3::Diag(s[0], s[1], s[2]);
}

// Temperatures are clamped to 1667..25000 K, the range the polynomials cover. From 4000 K up the
// result follows the daylight locus, below that the black body curve. For example, 6500 K gives
// about x = 0.3128, y = 0.3292.
void IlluminantChromaticity(double T, double& x, double& y) {
    if (T < 1667) T = 1667;
    if (T > 25000) T = 25000;
    if (T >= 4000) {
        double t = 1.0 / T;
        if (T <= 7000)
            x = -4.6070e9 * t * t * t + 2.9678e6 * t * t + 0.09911e3 * t + 0.244063;
        else
            x = -2.0064e9 * t * t * t + 1.9018e6 * t * t + 0.24748e3 * t + 0.237040;
        y = -3.0 * x * x + 2.870 * x - 0.275;
        return;
    }
    double t = 1000.0 / T;
    x = -0.2661239 * t * t * t - 0.2343589 * t * t + 0.8776956 * t + 0.179910;
    if (T < 2222)
        y = -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683;
    else
        y = -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867;
}

namespace {

// The colour space code is the row number, so rows must keep their places; row 2, sRGB, is also
// the fallback for unknown codes. Gamma counts only for CURVE_GAMMA rows, as the other curves have
// fixed formulas.
const ColorSpaceDesc kSpaces[kColorSpaceCount] = {
    {"", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 0.3127, 0.3290, CURVE_LINEAR, 1.0},
    {"", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 0.3127, 0.3290, CURVE_GAMMA, 2.2},
    {"sRGB", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 0.3127, 0.3290, CURVE_SRGB, 2.4},
    {"AdobeRGB(1998)", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 0.3127, 0.3290, CURVE_GAMMA, 563.0 / 256.0},
    {"AppleRGB", {0.625, 0.34, 0.28, 0.595, 0.155, 0.07}, 0.3127, 0.3290, CURVE_GAMMA, 1.8},
    {"", {0.64, 0.33, 0.29, 0.60, 0.15, 0.06}, 0.3127, 0.3290, CURVE_GAMMA, 2.2},
    {"", {0.64, 0.33, 0.29, 0.60, 0.15, 0.06}, 0.3127, 0.3290, CURVE_GAMMA, 1.8},
    {"", {0.630, 0.340, 0.310, 0.595, 0.155, 0.070}, 0.3127, 0.3290, CURVE_GAMMA, 2.2},
    {"ColorMatch RGB", {0.630, 0.340, 0.295, 0.605, 0.150, 0.075}, 0.3457, 0.3585, CURVE_GAMMA, 1.8},
    {"", {0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177}, 0.3457, 0.3585, CURVE_GAMMA, 2.2},
    {"", {0.64, 0.33, 0.28, 0.65, 0.15, 0.06}, 0.3127, 0.3290, CURVE_GAMMA, 2.2},
    {"", {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001}, 0.3457, 0.3585, CURVE_GAMMA, 1.8},
};

XYZ SpaceWhite(const ColorSpaceDesc& d) {
    // The D50 spaces use the ICC D50 white itself so that their white is exact.
    if (fabs(d.WhiteX - 0.3457) < 1e-4) return kD50;
    // Whites other than 0.3457 are treated as D65, so a row with a third white point needs its own
    // case here.
    return kD65;
}

}  // namespace

const ColorSpaceDesc* GetColorSpace(int code) {
    if (code < 0 || code >= kColorSpaceCount) return nullptr;
    return &kSpaces[code];
}

Mat3 SrgbToXyz() { return RgbToXyzFromPrimaries(kSpaces[2].Primaries, kD65); }

// Adapts from D65 to the space's white, then converts to linear RGB. Colours outside the space
// come out below 0 or above 1; EncodeTransfer clips them.
Mat3 XyzD65ToColorSpace(int code) {
    const ColorSpaceDesc* d = GetColorSpace(code);
    if (!d) d = &kSpaces[2];
    XYZ w = SpaceWhite(*d);
    Mat3 toXyz = RgbToXyzFromPrimaries(d->Primaries, w);
    return toXyz.Inverse() * BradfordAdaptation(kD65, w);
}

// Linear 0.5 becomes about 0.7354 in sRGB. The ends are returned directly, which also keeps
// negative values away from pow.
double EncodeTransfer(int code, double v) {
    const ColorSpaceDesc* d = GetColorSpace(code);
    if (!d) d = &kSpaces[2];
    if (v <= 0) return 0;
    if (v >= 1) return 1;
    switch (d->Curve) {
    case CURVE_LINEAR: return v;
    // The straight part near black ends at 0.0031308, which encodes to about 0.04045, the limit
    // DecodeTransfer uses for its own straight part.
    case CURVE_SRGB: return v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 1 / 2.4) - 0.055;
    default: return pow(v, 1.0 / d->Gamma);
    }
}

double DecodeTransfer(int code, double v) {
    const ColorSpaceDesc* d = GetColorSpace(code);
    if (!d) d = &kSpaces[2];
    if (v <= 0) return 0;
    if (v >= 1) return 1;
    switch (d->Curve) {
    case CURVE_LINEAR: return v;
    case CURVE_SRGB: return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
    default: return pow(v, d->Gamma);
    }
}

// ---- ICC v2 profile ----

namespace {

// ICC files store numbers with the highest byte first, whatever the machine's byte order.
void Be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back((uint8_t)(x >> (8 * i)));
}
void Be16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back((uint8_t)(x >> 8));
    v.push_back((uint8_t)x);
}
// Copies exactly four characters without the terminator, so shorter signatures need trailing
// spaces, as in "XYZ ".
void Sig(std::vector<uint8_t>& v, const char* s) { v.insert(v.end(), s, s + 4); }
// Signed fixed point with 16 fraction bits: 1.0 becomes 0x00010000 and -0.5 becomes 0xFFFF8000.
// The step through int32_t keeps negative values in two's complement.
void S15(std::vector<uint8_t>& v, double x) { Be32(v, (uint32_t)(int32_t)lround(x * 65536.0)); }
void Pad4(std::vector<uint8_t>& v) {
    while (v.size() & 3) v.push_back(0);
}

std::vector<uint8_t> XyzTag(double X, double Y, double Z) {
    std::vector<uint8_t> v;
    Sig(v, "XYZ ");
    Be32(v, 0);
    S15(v, X);
    S15(v, Y);
    S15(v, Z);
    return v;
}

// The stored length includes the terminating NUL. The Unicode and ScriptCode parts are empty but
// must be present, the last as a fixed field of 67 bytes. For "sRGB" the tag has 95 bytes, which
// Pad4 later extends to 96.
std::vector<uint8_t> DescTag(const std::string& text) {
    std::vector<uint8_t> v;
    Sig(v, "desc");
    Be32(v, 0);
    Be32(v, (uint32_t)text.size() + 1);
    v.insert(v.end(), text.begin(), text.end());
    v.push_back(0);
    Be32(v, 0);  // Unicode language code
    Be32(v, 0);  // Unicode count
    Be16(v, 0);  // ScriptCode code
    v.push_back(0);  // ScriptCode count
    v.insert(v.end(), 67, 0);
    return v;
}

std::vector<uint8_t> TextTag(const std::string& text) {
    std::vector<uint8_t> v;
    Sig(v, "text");
    Be32(v, 0);
    v.insert(v.end(), text.begin(), text.end());
    v.push_back(0);
    return v;
}

// The entry count selects the meaning: 0 is linear, 1 is a gamma with 8 fraction bits, more is a
// sampled table. Gamma 2.2 is stored as 563, that is 563 / 256. The curve runs from encoded to
// linear values, like DecodeTransfer.
std::vector<uint8_t> CurveTag(const ColorSpaceDesc& d) {
    std::vector<uint8_t> v;
    Sig(v, "curv");
    Be32(v, 0);
    if (d.Curve == CURVE_SRGB) {
        const int n = 1024;
        Be32(v, n);
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 makes the first sample 0 and the last exactly 1.
            double e = i / (double)(n - 1);
            double l = e <= 0.04045 ? e / 12.92 : pow((e + 0.055) / 1.055, 2.4);
            Be16(v, (uint16_t)lround(l * 65535.0));
        }
    } else if (d.Curve == CURVE_LINEAR) {
        Be32(v, 0);
    } else {
        Be32(v, 1);
        Be16(v, (uint16_t)lround(d.Gamma * 256.0));
    }
    return v;
}

}  // namespace

// Returns false with an empty buffer for an unknown code or a space without a name. The tags are
// laid out first, because the header needs the total size and the tag table needs the offsets.
bool BuildIccProfile(int code, std::vector<uint8_t>& out) {
    const ColorSpaceDesc* d = GetColorSpace(code);
    out.clear();
    if (!d || !d->Name[0]) return false;
    XYZ w = SpaceWhite(*d);
    Mat3 toXyz = BradfordAdaptation(w, kD50) * RgbToXyzFromPrimaries(d->Primaries, w);

    struct TagData {
        const char* sig;
        std::vector<uint8_t> data;
        int shareWith;  // index of the tag whose data this one reuses, -1 for own data
    };
    std::vector<TagData> tags;
    tags.push_back({"desc", DescTag(d->Name), -1});
    tags.push_back({"cprt", TextTag("No copyright, use freely"), -1});
    // The white point stays the space's own, while the three colorants below are adapted to D50.
    tags.push_back({"wtpt", XyzTag(w.X, w.Y, w.Z), -1});
    // Elements 0, 3 and 6 are the first column of the row-ordered matrix, the XYZ of full red;
    // green and blue follow in the next two columns.
    tags.push_back({"rXYZ", XyzTag(toXyz.m[0], toXyz.m[3], toXyz.m[6]), -1});
    tags.push_back({"gXYZ", XyzTag(toXyz.m[1], toXyz.m[4], toXyz.m[7]), -1});
    tags.push_back({"bXYZ", XyzTag(toXyz.m[2], toXyz.m[5], toXyz.m[8]), -1});
    tags.push_back({"rTRC", CurveTag(*d), -1});
    // Green and blue reuse the curve of red, tag 6 in this list. The number must follow if tags
    // are inserted before rTRC.
    tags.push_back({"gTRC", {}, 6});
    tags.push_back({"bTRC", {}, 6});

    std::vector<uint8_t> body;
    std::vector<uint32_t> offsets(tags.size()), sizes(tags.size());
    // Tag data starts after the 128 byte header, the 4 byte tag count and 12 bytes per table
    // entry: 240 for nine tags.
    uint32_t base = 128 + 4 + 12 * (uint32_t)tags.size();
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].shareWith >= 0) {
            // The shared tag must come earlier in the list, since its offset and size have to be
            // filled in already.
            offsets[i] = offsets[tags[i].shareWith];
            sizes[i] = sizes[tags[i].shareWith];
            continue;
        }
        offsets[i] = base + (uint32_t)body.size();
        // The size excludes the padding, which is added afterwards so that the next tag starts on
        // a multiple of 4.
        sizes[i] = (uint32_t)tags[i].data.size();
        body.insert(body.end(), tags[i].data.begin(), tags[i].data.end());
        Pad4(body);
    }
    uint32_t total = base + (uint32_t)body.size();

    std::vector<uint8_t>& v = out;
    Be32(v, total);
    Be32(v, 0);                 // preferred CMM
    Be32(v, 0x02100000);        // version 2.1
    Sig(v, "mntr");
    Sig(v, "RGB ");
    Sig(v, "XYZ ");
    // The creation time is a constant, so the same code gives identical bytes on each call.
    Be16(v, 2000); Be16(v, 1); Be16(v, 1); Be16(v, 0); Be16(v, 0); Be16(v, 0);
    Sig(v, "acsp");
    Sig(v, "MSFT");
    Be32(v, 0);                 // flags
    Be32(v, 0);                 // manufacturer
    Be32(v, 0);                 // model
    Be32(v, 0); Be32(v, 0);     // attributes
    Be32(v, 0);                 // perceptual intent
    S15(v, kD50.X); S15(v, kD50.Y); S15(v, kD50.Z);
    Be32(v, 0);                 // creator
    // The fields above take 84 bytes; 44 zero bytes complete the header, so the tag table starts
    // at 128 as the offsets assume.
    v.insert(v.end(), 128 - v.size(), 0);
    Be32(v, (uint32_t)tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        Sig(v, tags[i].sig);
        Be32(v, offsets[i]);
        Be32(v, sizes[i]);
    }
    v.insert(v.end(), body.begin(), body.end());
    // Compares the bytes written with the size declared in the header, so a layout mismatch is
    // reported as failure.
    return v.size() == total;
}

}  // namespace k7r
