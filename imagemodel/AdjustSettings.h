// AdjustSettings: the block in which the whole program carries one
// development of a picture (preview windows, the adjustment panel, the save
// dialogs, printing and the custom settings all hold, copy and compare such
// blocks), and DevelopProgress, the progress record of developing and saving.
#pragma once
#include <stdint.h>

// How a block's values are chosen.
enum AdjustMode {
    ADJUST_AS_SHOT = 0,   // the settings stored in the file
    ADJUST_AUTO    = 1,   // automatic values
    ADJUST_CUSTOM  = 2    // the values of the block
};

// Bits of AdjustSettings::ChangeMask.
enum AdjustChange : uint32_t {
    ADJUST_CHANGE_EXPOSURE     = 0x001,
    ADJUST_CHANGE_CONTRAST     = 0x002,
    ADJUST_CHANGE_BLACKNESS    = 0x004,
    ADJUST_CHANGE_HIGHLIGHT    = 0x008,
    ADJUST_CHANGE_SATURATION   = 0x010,
    ADJUST_CHANGE_SHARPNESS    = 0x020,
    ADJUST_CHANGE_FILL_LIGHT   = 0x040,
    ADJUST_CHANGE_COLOR_GAINS  = 0x080,
    ADJUST_CHANGE_WHITE_BALANCE = 0x100,
    ADJUST_CHANGE_COLOR_SPACE  = 0x200,
    ADJUST_CHANGE_ALL_VALUES   = 0x0FF   // every adjustment value
};

// Default colour space of a block: index 2, "sRGB".
enum { ADJUST_DEFAULT_COLOR_SPACE = 2 };

struct AdjustSettings {
    int32_t  Mode;          // AdjustMode
    uint32_t ChangeMask;    // AdjustChange bits
    double   Exposure;
    double   Blackness;
    double   Contrast;
    double   Highlight;
    double   Saturation;
    double   Sharpness;
    double   FillLight;
    double   ColorAdjustR;  // colour gains, 1.0 neutral
    double   ColorAdjustG;
    double   ColorAdjustB;
    double   Rotation;      // view rotation in degrees (ordinary pictures only)
    int32_t  ColorSpace;    // colour-space index, 2 = "sRGB"
    int32_t  HighPrecision; // high-precision processing flag
    int32_t  WhiteBalance;  // white-balance index 0..9
};

// Two blocks are equal when each of the ten adjustment values (Exposure ..
// ColorAdjustB) differs by at most this much.
constexpr double ADJUST_EQUAL_TOLERANCE = 0.001;

// The neutral block: mode as shot, nothing changed, all values 0, gains 1.0,
// colour space 2, no high precision, white balance 0.
AdjustSettings MakeNeutralAdjustSettings();
void ResetAdjustSettings(AdjustSettings* block);   // null is harmless

// Equal when every one of the ten adjustment values differs by at most
// ADJUST_EQUAL_TOLERANCE (a NaN never equals anything). Mode, ChangeMask,
// Rotation, ColorSpace, HighPrecision and WhiteBalance are not compared.
// Two null blocks are equal, a null and a real block are not.
bool AdjustSettingsEqual(const AdjustSettings* a, const AdjustSettings* b);
inline bool AdjustSettingsEqual(const AdjustSettings& a, const AdjustSettings& b) {
    return AdjustSettingsEqual(&a, &b);
}

// The ten adjustment values in their order in the block, by index 0..9
// (Exposure, Blackness, Contrast, Highlight, Saturation, Sharpness,
// FillLight, ColorAdjustR, ColorAdjustG, ColorAdjustB); out of range: 0.0 / no-op.
enum { ADJUST_VALUE_COUNT = 10 };
double GetAdjustValue(const AdjustSettings& block, int index);
void   SetAdjustValue(AdjustSettings& block, int index, double value);

// Copies only the ten adjustment values (what a preset carries over).
void CopyAdjustValues(AdjustSettings* to, const AdjustSettings* from);

// Progress of a develop or a save. The order of the members is fixed: it is
// passed on to the framework's image I/O as it lies in memory.
typedef void    (*DevelopProgressFn)(int32_t value, void* user);
typedef int32_t (*DevelopCancelFn)(void* user);   // non-zero asks to stop
struct DevelopProgress {
    int32_t           From;
    int32_t           To;
    DevelopProgressFn Progress;
    DevelopCancelFn   Cancel;
    void*             User;
};

// Reports value through the record (a null record or function is harmless).
void ReportDevelopProgress(const DevelopProgress* progress, int32_t value);
// The record's cancel answer; false without a record or function.
bool IsDevelopCancelled(const DevelopProgress* progress);
