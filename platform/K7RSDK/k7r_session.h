// Internal pieces of the SDK shared between its source files.
#pragma once
#include <string>

#include "k7r_format.h"

namespace k7r {

// Merges `changes` into the property block of the K7R file at `path` and
// swaps the rewritten file in. The mosaic, the embedded JPEG and every other
// field keep their bytes. On success `merged` is the file's new block.
bool UpdateFileProperties(const std::string& path, const PropertyList& changes, PropertyList& merged,
                          std::string* error);

// Names of the stored adjustments.
extern const char* const kPropExposure;
extern const char* const kPropContrast;
extern const char* const kPropBlackness;
extern const char* const kPropHighlight;
extern const char* const kPropSaturation;
extern const char* const kPropSharpness;
extern const char* const kPropFillLight;
extern const char* const kPropColorAdjust;
extern const char* const kPropColorSpace;
extern const char* const kPropHighPrecision;

// Colour gains as colour-compensation text ("<c>C<m>M<y>Y") and back.
std::string GainsToColorAdjustText(double r, double g, double b);
bool ColorAdjustTextToGains(const std::string& text, double gains[3]);

}  // namespace k7r
