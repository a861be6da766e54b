/*
 * Gives the PIM reader a C interface; each reading call uses its own CPimEnhancer, whose
 * destructor cleans up.
 */
#include "Colorwell.h"
#include "PimEnhancer.h"

extern "C" {

int CheckIsPIM(const char* path) {
    CPimEnhancer reader;
    return reader.CheckIsPIM(path);
}

KROHBLK GetEnhanceDibFromPIMFile(const char* path, int fullSize) {
    CPimEnhancer reader;
    return reader.GetEnhanceDib(path, fullSize);
}

int SaveBackPIMFile(const char* path, KROHBLK dib) {
    return 1;
}

}
