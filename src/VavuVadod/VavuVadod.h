// VavuVadod: the program's image-processing library.
//
// Turns a 16-bit linear working image (three signed 16-bit values R, G, B per
// pixel, 4096 = 1.0, rows packed, held in a kroPltfm heap block) into a
// finished 24- or 48-bit raster with every adjustment applied, analyses such
// an image for automatic adjustments, computes grey-point colour gains and
// builds output tone tables. Nothing else of the library is meant to be used
// from outside; no exception leaves these operations.
#pragma once
#include <stdint.h>
#include "kroPltfm.h"
#include "KroCore.h"

// Settings of one processing call, filled by the caller.
struct ProcessSettings {
    double  Exposure;       // stops
    double  Blackness;
    double  Contrast;
    double  Highlight;
    double  FillLight;      // accepted, has no effect here
    double  Sharpness;
    double  Saturation;     // 0 = unchanged
    double  GainR, GainG, GainB;   // 1.0 = unchanged
    int32_t OutLeft, OutTop, OutRight, OutBottom;   // output window in the scaled, turned picture
    int32_t Rotation;       // clockwise, degrees, a multiple of 90
    int32_t ScaledLeft, ScaledTop, ScaledRight, ScaledBottom;  // rectangle the whole source is scaled into
    int32_t ColorSpace;     // 0..11
    int32_t OutputBits;     // 24 or 48
};

typedef void    (*ProgressFn)(int32_t position, void* user);
typedef uint8_t (*CancelFn)(void* user);

// Progress and cancellation of a call: a stage reports From + (To - From) * row / rows
// after every row and polls Cancel every 50 rows (rows 0, 50, 100, ...).
struct ProgressRange {
    int32_t    From;
    int32_t    To;
    void*      User;
    ProgressFn Progress;    // may be null
    CancelFn   Cancel;      // may be null
};

struct FPoint {
    int32_t x;
    int32_t y;
};

// Lookup table of 16-bit entries, indexed by a 16-bit value's bit pattern
// (value AND mask), so a signed value -1 reads the last entry.
class FLUT {
public:
    FLUT();                                            // no table
    FLUT(uint16_t* table, uint32_t size, bool owns);   // wraps a table; owns: delete[] it with the object
    explicit FLUT(uint32_t size);                      // a new zero-filled table of its own
    ~FLUT();
    FLUT(const FLUT&) = delete;
    FLUT& operator=(const FLUT&) = delete;

    uint32_t GetSize() const { return m_Size; }
    uint32_t GetMask() const { return m_Mask; }
    bool     OwnsTable() const { return m_Owns != 0; }
    uint16_t*       GetTable() { return m_Table; }
    const uint16_t* GetTable() const { return m_Table; }
    const int16_t*  GetSignedTable() const { return reinterpret_cast<const int16_t*>(m_Table); }

    uint16_t operator[](int32_t value) const { return m_Table[(uint32_t)value & m_Mask]; }
    int16_t  Signed(int32_t value) const { return (int16_t)m_Table[(uint32_t)value & m_Mask]; }

private:
    uint16_t* m_Table;
    uint32_t  m_Mask;
    uint32_t  m_Size;
    uint8_t   m_Owns;
};

// Processes the working image into a new raster object (release it with
// Kro0Release), or null on failure or cancel. The record's OutRight and
// OutBottom are cut to the scaled size; a progress record is left with From
// at the midpoint of its range. The block stays locked once more afterwards.
KROOBJ ProcessImageToOutput(KROHBLK workImage, int32_t width, int32_t height,
                            ProcessSettings* settings, ProgressRange* progress);

// Proposes Exposure, Contrast, Blackness, Highlight, Saturation and the three
// gains for the working image; the other fields are left alone. 1 or 0.
int AutoAdjustImage(KROHBLK workImage, int32_t width, int32_t height, ProcessSettings* out);

// Colour gains (R, G, B) that make the 8 x 8 window around the point grey. 1 or 0.
int GrayPointWhiteBalance(KROHBLK workImage, int32_t width, int32_t height, FPoint point,
                          double gains[3]);

// A new 65536-entry output table (linear 4096 = 1.0 to output codes of `bits`
// bits) for the colour-space code, or null. The caller deletes it.
FLUT* CreateOutputLUT(int32_t colorSpace, int32_t bits);
