/*
 * Fills two 65536-entry tables that convert between linear values and the perceptual encoding, and
 * builds each once per instance. The constructor calls both getters, so later calls through
 * Instance() find the pointers set and take no lock. A getter fills the entry array first and
 * stores the FLUT pointer last; that pointer is what tells other threads the table is ready.
 */
#include "FGlobalLUTs.h"
#include <math.h>
#include <atomic>
#include "FException.h"

struct FGlobalLUTsClass::CacheRecord {
    void* Buffers[3] = {nullptr, nullptr, nullptr};
    FLUT* Table = nullptr;
    ~CacheRecord() {
        for (void* b : Buffers)
            operator delete(b);
        delete Table;
    }
};

static std::atomic<int> g_BuildCount{0};
static const uint32_t kLockTimeoutMs = 100;

static inline int RoundHalfAway(double v) { return v >= 0 ? (int)(v + 0.5) : (int)(v - 0.5); }

void FGlobalLUTsClass::BuildForward(int16_t* e) {
    const double third = 1.0 / 3.0;
    const double a = 0.2 * 0.2 * 0.2;     // 0.008
    const double z = 0.2;
    const double zs = 0.2 * 4096;         // 819.2
    for (uint32_t i = 0; i < 0x10000; i++)
        e[i] = (int16_t)(int)(4096.0 * pow(i / 4096.0 + a, third) + 0.5);
    // Below zero a quadratic toe meets the cube root at 0 with the same slope.
    const double slope = 1.0 / (3.0 * z * z);
    // Negative 16-bit values index the table as unsigned, so -1 lands on 0xFFFF. This loop must
    // follow the first, which also wrote these top 4096 entries. For i = -98, c is about 410.9 and
    // the entry 206; from -197 down c is clamped and the entry is 0.
    for (int i = -4096; i < 0; i++) {
        double b = 4096.0 * (slope * i / 4096.0 + z);
        double c = (b + zs) / 2.0;
        if (c < 0)
            c = 0;
        int v = RoundHalfAway(c * c / zs);
        e[(uint32_t)i & 0xFFFF] = (int16_t)(v < 0 ? 0 : v);
    }
    g_BuildCount++;
}

void FGlobalLUTsClass::BuildInverse(int16_t* e) {
    const double z = 0.2;
    const double a = z * z * z;
    const double t = 3.0 * z * z;         // 0.12, slope of the cube at 0.2
    const uint32_t bound = (uint32_t)(z * 4096 + 0.5);   // 819
    // Codes below 819 follow a straight line to small negative values: code 0 gives -819.2 * 0.12
    // = -98.3, stored as -98.
    for (uint32_t i = 0; i < bound; i++) {
        int v = RoundHalfAway((i / 4096.0 - z) * t * 4096.0);
        e[i] = (int16_t)(v > 32767 ? 32767 : v);
    }
    for (uint32_t i = bound; i < 0x10000; i++) {
        // Code 8192 gives (8 - 0.008) * 4096 = 32735. Larger results are held at 32767, because
        // narrowing them to 16 bits would wrap.
        double v = (pow(i / 4096.0, 3.0) - a) * 4096.0;
        e[i] = (int16_t)(v >= 32767.0 ? 32767 : RoundHalfAway(v));
    }
    for (uint32_t i = 0xF000; i < 0x10000; i++)
        e[i] = 0;
    g_BuildCount++;
}

int FGlobalLUTsClass::BuildCount() { return g_BuildCount.load(); }

FGlobalLUTsClass& FGlobalLUTsClass::Instance() {
    // Built under the guard of the local static: a thread arriving during the
    // build waits for it, so a contended first build cannot fail a call.
    static FGlobalLUTsClass instance;
    return instance;
}

FGlobalLUTsClass::FGlobalLUTsClass()
    : m_Forward(nullptr), m_Inverse(nullptr), m_ForwardEntries(nullptr), m_InverseEntries(nullptr),
      m_Mutex(nullptr) {
    // The getters below lock this mutex and fill these arrays, so all three must exist first.
    m_Mutex = new FMutex();
    m_ForwardEntries = new int16_t[0x10000];
    m_InverseEntries = new int16_t[0x10000];
    GetForwardLUT();
    GetInverseLUT();
}

FGlobalLUTsClass::~FGlobalLUTsClass() {
    delete m_Forward;
    delete m_Inverse;
    // The tables were made with owns = false, so their entries are freed here.
    delete[] m_ForwardEntries;
    delete[] m_InverseEntries;
    for (CacheRecord* r : m_Cache)
        delete r;
    delete m_Mutex;
}

FLUT* FGlobalLUTsClass::GetForwardLUT() {
    // Pairs with the release store below: a thread that sees the pointer also sees the filled
    // entries.
    if (FLUT* t = __atomic_load_n(&m_Forward, __ATOMIC_ACQUIRE))
        return t;
    if (!m_Mutex->Lock(kLockTimeoutMs))
        throw FExceptionPixelProc2("FGlobalLUTsClass: error acquiring MUTEX");
    // Another thread may have built the table while this one waited.
    if (!m_Forward) {
        BuildForward(m_ForwardEntries);
        __atomic_store_n(&m_Forward, new FLUT((uint16_t*)m_ForwardEntries, 0x10000, false),
                         __ATOMIC_RELEASE);
    }
    m_Mutex->Unlock();
    return m_Forward;
}

FLUT* FGlobalLUTsClass::GetInverseLUT() {
    if (FLUT* t = __atomic_load_n(&m_Inverse, __ATOMIC_ACQUIRE))
        return t;
    if (!m_Mutex->Lock(kLockTimeoutMs))
        throw FExceptionPixelProc2("FGlobalLUTsClass: error acquiring MUTEX");
    if (!m_Inverse) {
        BuildInverse(m_InverseEntries);
        __atomic_store_n(&m_Inverse, new FLUT((uint16_t*)m_InverseEntries, 0x10000, false),
                         __ATOMIC_RELEASE);
    }
    m_Mutex->Unlock();
    return m_Inverse;
}
