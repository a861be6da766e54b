// Colour arithmetic shared by the SDK and the k7rwrite tool: 3x3 matrices,
// RGB colour spaces from their primaries, Bradford adaptation, illuminant
// chromaticities, transfer curves and ICC v2 profiles.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <string>
#include <vector>

namespace k7r {

struct Mat3 {
    double m[9];
    static Mat3 Identity();
    static Mat3 Diag(double a, double b, double c);
    static Mat3 FromArray(const double* v);
    Mat3 operator*(const Mat3& o) const;
    void Apply(const double in[3], double out[3]) const;
    Mat3 Inverse() const;  // identity when singular
    double Det() const;
};

struct XYZ {
    double X, Y, Z;
};

XYZ WhiteFromChromaticity(double x, double y);  // Y = 1
extern const XYZ kD50;
extern const XYZ kD65;

// Bradford chromatic adaptation from one white to another.
Mat3 BradfordAdaptation(const XYZ& from, const XYZ& to);
// RGB (linear) -> XYZ relative to the colour space's own white.
Mat3 RgbToXyzFromPrimaries(const double xy[6], const XYZ& white);

// Chromaticity of daylight (T >= 4000 K) or of a black body (below) at T kelvin.
void IlluminantChromaticity(double kelvin, double& x, double& y);

// The twelve output colour-space codes.
enum TransferKind { CURVE_LINEAR, CURVE_GAMMA, CURVE_SRGB };
struct ColorSpaceDesc {
    const char* Name;      // "" for the codes the program has no name for
    double Primaries[6];   // xr, yr, xg, yg, xb, yb
    double WhiteX, WhiteY;
    TransferKind Curve;
    double Gamma;          // decoding exponent (2.2 means value = code ^ 2.2)
};
constexpr int kColorSpaceCount = 12;
const ColorSpaceDesc* GetColorSpace(int code);  // null outside 0..11
// XYZ relative to D65 -> linear RGB of the code, the scene white mapping to (1, 1, 1).
Mat3 XyzD65ToColorSpace(int code);
// Linear sRGB (D65) -> XYZ (D65).
Mat3 SrgbToXyz();
// Encodes a linear value 0..1 with the code's transfer curve.
double EncodeTransfer(int code, double linear);
double DecodeTransfer(int code, double encoded);

// Builds an ICC v2 display profile (matrix/TRC) for a named colour space.
// Returns false for codes without a name.
bool BuildIccProfile(int code, std::vector<uint8_t>& out);

// White-balance names in the order of their indexes 0..9.
constexpr int kWhiteBalanceCount = 10;
extern const char* const kWhiteBalanceNames[kWhiteBalanceCount];
int WhiteBalanceIndex(const std::string& name);  // -1 when unknown

}  // namespace k7r
