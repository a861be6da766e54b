// Where the driver's support library lives: beside the driver itself.
#pragma once
#include <stddef.h>

namespace colorwell {

// Builds the full path of "PDSET32.DLL" in the driver's folder: the folder of
// `driverPath` when it names one, else (a driver named by its file name
// alone, as the spooler may keep it) the spooler's driver folder
// `driverFolder`. Returns false when the result would not be a fully
// qualified path (a bare or relative name would make the loader search for
// the library) or is too long.
bool MakeHelperPath(const char* driverPath, const char* driverFolder, char* out, size_t outSize);

}  // namespace colorwell
