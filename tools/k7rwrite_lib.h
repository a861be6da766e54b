// k7rwrite: makes K7R files from a scene by simulating a camera sensor.
//
// The scene is linear sRGB light (1.0 = diffuse white). The simulated sensor
// turns it into white-balanced camera RGB through the inverse of the file's
// camera matrix, divides by the white-balance multipliers of the light the
// scene was taken under, samples the Bayer pattern, adds black level and
// noise (fixed seed) and quantises to 12..14 bits. The embedded JPEG is the
// scene itself in sRGB with Exif shooting data.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "k7r_format.h"

namespace k7rw {

struct Scene {
    int Width = 0, Height = 0;
    std::vector<float> Rgb;  // linear sRGB, row-major, 3 floats per pixel
    const float* At(int x, int y) const { return &Rgb[((size_t)y * Width + x) * 3]; }
};

// A named area of the synthetic scene and its colour.
struct Patch {
    std::string Name;
    int X0, Y0, X1, Y1;  // right and bottom exclusive
    float Rgb[3];
};

// The synthetic scene: colour patches (with a neutral grey scale, a grey
// patch "grey18" and a saturated red patch "red"), two highlight patches
// ("bright": only green clips, "specular": every channel clips), a grey ramp,
// a hue sweep and fine detail (zone plate, line pairs).
Scene MakeSyntheticScene(int width, int height);
std::vector<Patch> SyntheticPatches(int width, int height);

struct Options {
    int Bits = 12;
    std::string Cfa = "RGGB";
    int Black = -1;               // -1: 64 at 12 bits, scaled with the bit depth
    int White = -1;               // -1: the largest sample value
    double HeadroomStops = 1.0;   // diffuse white sits this far below clipping
    double Blur = 0.8;            // optical low-pass in front of the sensor, Gaussian sigma in pixels
    double ReadNoise = 1.2;       // DN at 12 bits
    double ShotNoise = 0.35;      // variance per DN of signal, at ISO 100
    double Iso = 100;
    uint64_t Seed = 1;
    bool Packed = true;
    int JpegMaxSide = 1600;
    int JpegQuality = 90;
    double D65Multipliers[3] = {2.05, 1.0, 1.55};
    double CustomKelvin = 4500;
    std::string WhiteBalance = "Sunlight";  // the light of the scene, "as shot"
    k7r::PropertyList Props;                // shooting data by property name
};

// Default shooting data (camera, lens, exposure, date ...).
Options DefaultOptions();

// Metadata description: "key=value" lines, '#' starts a comment. Known keys
// are listed in docs/k7r-format.md; "prop.NAME=value" sets a property verbatim.
bool ApplyMetadataText(const std::string& text, Options& o, std::string* error);
bool ApplyMetadataFile(const std::string& path, Options& o, std::string* error);

// The camera matrix written into files: white-balanced camera RGB -> XYZ (D65).
void CameraToXyz(double out[9]);
// White-balance multipliers of the simulated camera under a light of `kelvin`.
void MultipliersForKelvin(const Options& o, double kelvin, double out[3]);

bool LoadTiffScene(const std::string& path, bool linear, Scene& scene, std::string* error);
bool SaveTiffScene(const std::string& path, const Scene& scene, std::string* error);

// The scene as an sRGB baseline JPEG of at most JpegMaxSide pixels with an
// Exif block built from the shooting data.
bool EncodePreviewJpeg(const Scene& scene, const Options& o, std::vector<uint8_t>& jpeg, std::string* error);

bool BuildK7R(const Scene& scene, const Options& o, std::vector<uint8_t>& file, std::string* error);
bool WriteK7RFile(const std::string& path, const Scene& scene, const Options& o, std::string* error);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace k7rw
