// Localised texts of the image model. The texts live in the program's string
// table; the application hands the image model a function that fetches one
// by number (its GetResString) at start-up. The image model never calls the
// GUI layer itself, so it can be used (and tested) without it.
#pragma once
#include <stddef.h>

// Returns the text of a string id, "" or null when there is none. The result
// need only stay valid until the next call: it is copied at once.
typedef const char* (*ModelStringFn)(int id);

// String ids the image model uses.
enum ModelStringId {
    IDS_MODEL_BUILTIN_SECOND   = 1,    // name of the second built-in custom setting
    IDS_MODEL_WB_DEFAULT       = 51,   // white-balance description when the file has none
    IDS_MODEL_SOFTWARE_NAME    = 86,   // the Software tag of files the program writes
    IDS_MODEL_BUILTIN_FIRST    = 88,   // name of the working custom setting (store entry 0)
    IDS_MODEL_NOT_AVAILABLE    = 116,  // "n/a"
    IDS_MODEL_FLASH_OFF        = 117,
    IDS_MODEL_FLASH_ON         = 118,
    IDS_MODEL_METERING_OTHER   = 119,
    IDS_MODEL_METERING_SPOT    = 120,  // metering mode 3
    IDS_MODEL_METERING_MULTI   = 121,  // metering mode 4
    IDS_MODEL_METERING_PARTIAL = 122,  // metering mode 6
    IDS_MODEL_WB_NAME_FIRST    = 123   // 123..132: localised white-balance names
};

// Installs the source (null: no texts). The texts the image model uses are
// fetched once right here, so the thread that installs the source (the GUI
// thread at start-up) is the only one that calls it for them; later lookups
// from any thread read the copies.
void SetModelStringSource(ModelStringFn source);

// Copies the text of id into out (always terminated, cut to size - 1 bytes);
// "" when there is no source or no such text. Returns out.
const char* LoadModelString(int id, char* out, size_t size);
