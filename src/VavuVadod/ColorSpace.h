// Colour spaces: transfer curves with knee and shoulder, XYZ-to-RGB matrices,
// the output table and the colour matrix that carries saturation.
#pragma once
#include <stdint.h>
#include "VavuVadod.h"

enum { F_COLOR_SPACE_COUNT = 12 };
enum { F_PCS_D50 = 0, F_PCS_D65 = 1 };

class FTransferCurve {
public:
    double Gamma = 1.0;
    double Toe = 0.0;
    double Offset = 0.0;
    double Slope = 1.0;
    double KneeX = 0.0;
    double KneeY0 = 0.0;
    double KneeSlope = 1.0;

    void Init(double gamma, double toe);
    void ForColorSpace(int32_t code);   // throws FExceptionPixelProc2 "Unknown Color Space"

    double Encode(double x) const;
    double Decode(double y) const;
    double EncodeWithShoulder(double x) const;
};

double Matrix3Determinant(const double m[9]);
void   Matrix3Inverse(double out[9], const double m[9]);
void   Matrix3Multiply(double out[9], const double a[9], const double b[9]);

// Throws FException for an unknown code or PCS white.
void CreateColorSpaceWhitePoint(double out[9], int32_t code, int32_t pcsWhite);
void BuildColorMatrix(double out[9], int32_t code, double saturation);

// Builds the output table; throws for an unknown colour space. Bits 1..16.
FLUT* BuildOutputLUT(int32_t code, int32_t bits);
