/*
 * Creates, compares and copies adjustment blocks, and calls the progress and cancel functions of a
 * DevelopProgress record. ValueSlot ties an index to a member, and the functions that get, set,
 * compare and copy values go through it, so one index order holds for them all.
 */
#include "AdjustSettings.h"

#include <cmath>

namespace {

double* ValueSlot(AdjustSettings& b, int index) {
    switch (index) {
    case 0: return &b.Exposure;
    case 1: return &b.Blackness;
    case 2: return &b.Contrast;
    case 3: return &b.Highlight;
    case 4: return &b.Saturation;
    case 5: return &b.Sharpness;
    case 6: return &b.FillLight;
    case 7: return &b.ColorAdjustR;
    case 8: return &b.ColorAdjustG;
    case 9: return &b.ColorAdjustB;
    default: return nullptr;
    }
}

}  // namespace

AdjustSettings MakeNeutralAdjustSettings() {
    // The braces zero the whole block, so apart from the mode just the members that differ from
    // zero are set below.
    AdjustSettings b{};
    b.Mode = ADJUST_AS_SHOT;
    b.ColorAdjustR = b.ColorAdjustG = b.ColorAdjustB = 1.0;
    b.ColorSpace = ADJUST_DEFAULT_COLOR_SPACE;
    return b;
}

void ResetAdjustSettings(AdjustSettings* block) {
    if (block) *block = MakeNeutralAdjustSettings();
}

double GetAdjustValue(const AdjustSettings& block, int index) {
    // The cast serves ValueSlot's signature; the slot is only read here.
    double* slot = ValueSlot(const_cast<AdjustSettings&>(block), index);
    return slot ? *slot : 0.0;
}

void SetAdjustValue(AdjustSettings& block, int index, double value) {
    if (double* slot = ValueSlot(block, index)) *slot = value;
}

bool AdjustSettingsEqual(const AdjustSettings* a, const AdjustSettings* b) {
    if (!a || !b) return a == b;
    // With the tolerance of 0.001, 0.5 and 0.5005 count as equal, 0.5 and 0.502 do not.
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) {
        // Written so that a NaN on either side counts as a difference.
        if (!(std::fabs(GetAdjustValue(*a, i) - GetAdjustValue(*b, i)) <= ADJUST_EQUAL_TOLERANCE))
            return false;
    }
    return true;
}

void CopyAdjustValues(AdjustSettings* to, const AdjustSettings* from) {
    if (!to || !from) return;
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) SetAdjustValue(*to, i, GetAdjustValue(*from, i));
}

void ReportDevelopProgress(const DevelopProgress* progress, int32_t value) {
    if (progress && progress->Progress) progress->Progress(value, progress->User);
}

bool IsDevelopCancelled(const DevelopProgress* progress) {
    return progress && progress->Cancel && progress->Cancel(progress->User) != 0;
}
