#include "DriverPath.h"

#include <stdlib.h>
#include <string.h>

namespace colorwell {
namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

// "X:\..." or "\\server\share\...".
bool FullyQualified(const char* drive, const char* dir) {
    if (drive[0]) return IsSlash(dir[0]);
    return IsSlash(dir[0]) && IsSlash(dir[1]) && dir[2] && !IsSlash(dir[2]);
}

bool Finish(const char* drive, const char* dir, char* out, size_t outSize) {
    if (!FullyQualified(drive, dir)) return false;
    char path[_MAX_PATH + 16];  // room for the new name after a folder of any allowed length
    _makepath(path, drive, dir, "PDSET32", "DLL");
    size_t n = strlen(path);
    if (n + 1 > outSize) return false;
    memcpy(out, path, n + 1);
    return true;
}

}  // namespace

bool MakeHelperPath(const char* driverPath, const char* driverFolder, char* out, size_t outSize) {
    if (!driverPath || !out || outSize == 0) return false;
    out[0] = 0;
    if (strlen(driverPath) >= _MAX_PATH) return false;
    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(driverPath, drive, dir, name, ext);
    if (drive[0] || dir[0]) return Finish(drive, dir, out, outSize);
    // A bare file name: the driver lies in the spooler's driver folder.
    if (!driverFolder || !driverFolder[0] || strlen(driverFolder) + 2 >= _MAX_PATH) return false;
    char folder[_MAX_PATH];
    size_t n = strlen(driverFolder);
    memcpy(folder, driverFolder, n + 1);
    if (!IsSlash(folder[n - 1])) { folder[n] = '\\'; folder[n + 1] = 0; }
    _splitpath(folder, drive, dir, name, ext);
    return Finish(drive, dir, out, outSize);
}

}  // namespace colorwell
