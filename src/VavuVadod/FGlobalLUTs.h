// The two process-wide perceptual tables: forward (linear, 4096 = 1.0, to a
// cube-root-like perceptual encoding where 819 is linear 0) and inverse.
#pragma once
#include <stdint.h>
#include <vector>
#include "VavuVadod.h"
#include "FMutex.h"

class FGlobalLUTsClass {
public:
    // The process's instance. Made, with both tables, on first use; a thread
    // that asks while another builds waits for the build instead of failing.
    static FGlobalLUTsClass& Instance();

    FGlobalLUTsClass();
    ~FGlobalLUTsClass();

    FLUT* GetForwardLUT();   // never null; throws FExceptionPixelProc2 when the mutex cannot be had
    FLUT* GetInverseLUT();

    static void BuildForward(int16_t* entries);   // 65536 entries
    static void BuildInverse(int16_t* entries);
    static int  BuildCount();                     // tables built in this process (forward + inverse)

private:
    struct CacheRecord;
    FLUT*    m_Forward;
    FLUT*    m_Inverse;
    int16_t* m_ForwardEntries;
    int16_t* m_InverseEntries;
    FMutex*  m_Mutex;
    std::vector<CacheRecord*> m_Cache;
};
