// String table stand-in for the image-model tests: the texts the image model
// fetches by number, in English.
#pragma once
#include "ModelStrings.h"

// Maps the text numbers the tests use to fixed English strings, and answers null for any number
// outside the list. UseModelTestStrings hands the function to SetModelStringSource, so expected
// results such as "Spot" come from here; changing a text means changing the tests that compare it.
inline const char* ModelTestString(int id) {
    switch (id) {
    case 1: return "Standard";
    case 51: return "Auto";
    case 86: return "Lumora";
    case 88: return "(Current)";
    case 116: return "n/a";
    case 117: return "Off";
    case 118: return "On";
    case 119: return "Other";
    case 120: return "Spot";
    case 121: return "Multi-spot";
    case 122: return "Partial";
    case 123: return "Daylight";
    case 124: return "Shade (local)";
    case 125: return "Cloudy";
    case 126: return "Tungsten";
    case 127: return "Fluorescent (local)";
    case 128: return "Flash (local)";
    case 129: return "Custom (local)";
    case 130: return "Automatic";
    case 131: return "Black and white";
    case 132: return "As shot";
    default: return nullptr;
    }
}

inline void UseModelTestStrings() { SetModelStringSource(ModelTestString); }
