/*
 * Drives the object core through its C-style calls: handles and reference counts, class
 * registration, hook order, dispatch forwarding, copying and the order of start-up and shut-down.
 * Three descriptors form a chain below the core's object class, and their hooks append words to
 * one shared string that the tests compare with an exact expected sequence. The fixture registers
 * the chain base first, removes it in reverse and checks that the number of live objects returns
 * to its starting value. The log has to be cleared before a step whose hooks are to be compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KroCore.h"

namespace {

// Hooks of three test classes A <- B <- C record what ran, in order.
std::string g_Log;
// Each copy hook compares this with its own letter after logging, so a hook told to fail still
// leaves its word in the log.
std::atomic<int> g_FailCopyAt{0};  // class letter whose copy hook fails, 0 none
// The log is a plain string and concurrent appends would corrupt it, so the threaded test sets
// this before starting workers and resets it after joining them.
std::atomic<bool> g_Quiet{false};   // no log while threads run the hooks

struct AData { int32_t Value; int32_t Pad; };
struct BData { int32_t Value; int32_t Extra[3]; };
struct CData { int64_t Value; };

// Declared ahead because hooks pass a descriptor to find their data, while the descriptors in turn
// hold pointers to the hooks.
extern KroClassDescriptor g_DescA, g_DescB, g_DescC;

// The quiet test comes before the string is touched. Each word gets a trailing space, so expected
// sequences end in a space too.
void Log(const char* what, KROOBJ obj) {
    (void)obj;
    if (g_Quiet) return;
    g_Log += what;
    g_Log += ' ';
}

// Data must arrive zeroed; otherwise the word gets an exclamation mark and the exact log
// comparison fails. The 100 left here is what InitB looks for.
void InitA(KROOBJ o) {
    auto* d = static_cast<AData*>(Kro0GetObjDataC(&g_DescA, o));
    Log(d && d->Value == 0 ? "initA" : "initA!", o);
    if (d) d->Value = 100;
}
void InitB(KROOBJ o) {
    auto* a = static_cast<AData*>(Kro0GetObjDataC(&g_DescA, o));
    // base data is already initialised when a derived init runs
    Log(a && a->Value == 100 ? "initB" : "initB!", o);
    // CopyB later compares this 200 between source and copy, and DestroyC expects it to be
    // non-zero.
    auto* d = static_cast<BData*>(Kro0GetObjDataC(&g_DescB, o));
    if (d) d->Value = 200;
}
void InitC(KROOBJ o) {
    Log("initC", o);
    auto* d = static_cast<CData*>(Kro0GetObjDataC(&g_DescC, o));
    if (d) d->Value = 300;
}
void DestroyA(KROOBJ o) { Log("destroyA", o); }
// Operation 1, 2 is answered by DispatchA, so the call made here must still pass through B to the
// base before DestroyA has run.
void DestroyB(KROOBJ o) {
    // the object still answers calls while it is being destroyed
    Log(Kro0Inter(o, 1, 2, 0, 0) == 22 ? "destroyB" : "destroyB!", o);
}
// Derived hooks are destroyed first, so B's data must still be intact here; a zero would log
// destroyC0 instead.
void DestroyC(KROOBJ o) {
    auto* b = static_cast<BData*>(Kro0GetObjDataC(&g_DescB, o));
    Log(b && b->Value != 0 ? "destroyC" : "destroyC0", o);
}
// Adding 1 to the new object turns the copied 100 into 101, which shows that the hook ran on the
// copy. Non-zero means success.
int CopyA(KROOBJ s, KROOBJ d) {
    Log("copyA", s);
    auto* dd = static_cast<AData*>(Kro0GetObjDataC(&g_DescA, d));
    if (dd) dd->Value += 1;
    return g_FailCopyAt != 'A';
}
int CopyB(KROOBJ s, KROOBJ d) {
    Log("copyB", s);
    auto* sd = static_cast<BData*>(Kro0GetObjDataC(&g_DescB, s));
    auto* dd = static_cast<BData*>(Kro0GetObjDataC(&g_DescB, d));
    // the new object's data arrives as a byte copy of the source's
    if (!sd || !dd || sd->Value != dd->Value) return 0;
    return g_FailCopyAt != 'B';
}
int CopyC(KROOBJ s, KROOBJ d) {
    Log("copyC", s);
    return g_FailCopyAt != 'C';
}
// Operation 4 returns a + b, so 5 and 6 give 11 only if both arguments arrive. Everything unknown
// goes to BaseDispatch, which starts out null and is filled in by registration.
intptr_t DispatchA(KROOBJ o, int group, int op, intptr_t a, intptr_t b) {
    if (group == 1 && op == 2) return 22;
    if (group == 1 && op == 4) return a + b;
    return g_DescA.BaseDispatch(o, group, op, a, b);
}
intptr_t DispatchB(KROOBJ o, int group, int op, intptr_t a, intptr_t b) {
    if (group == 1 && op == 1) return 11;
    return g_DescB.BaseDispatch(o, group, op, a, b);
}

const uint32_t kA = 0x41747374, kB = 0x42747374, kC = 0x43747374;
// The third field names the base by its code and the fourth is the class's own code; the data size
// and the four hooks follow.
KroClassDescriptor g_DescA = {60, 0, KRO_CLASS_OBJECT, kA, sizeof(AData), InitA, DestroyA, CopyA,
                              DispatchA, 0, nullptr, {0, 0, 0, 0}};
KroClassDescriptor g_DescB = {60, 0, kA, kB, sizeof(BData), InitB, DestroyB, CopyB, DispatchB, 0, nullptr,
                              {0, 0, 0, 0}};
// With no dispatcher of its own, this class leaves calls on its objects to DispatchB.
KroClassDescriptor g_DescC = {60, 0, kB, kC, sizeof(CData), InitC, DestroyC, CopyC, nullptr, 0, nullptr,
                              {0, 0, 0, 0}};

class Objects : public ::testing::Test {
protected:
    // A class is refused while its base is unregistered, so the order A, B, C matters. The live
    // count is a baseline to compare with, not assumed to be zero.
    void SetUp() override {
        ASSERT_EQ(Kro0InitCore(), 1);
        ASSERT_EQ(Kro0RegisterClass(&g_DescA, 0), 1);
        ASSERT_EQ(Kro0RegisterClass(&g_DescB, 0), 1);
        ASSERT_EQ(Kro0RegisterClass(&g_DescC, 0), 1);
        g_Log.clear();
        g_FailCopyAt = 0;
        live_ = Kro0LiveObjectCount();
    }
    // Classes go in reverse order, so no derived class stays registered after its base is gone.
    void TearDown() override {
        EXPECT_EQ(Kro0LiveObjectCount(), live_) << "objects leaked";
        Kro0UnregisterClass(kC);
        Kro0UnregisterClass(kB);
        Kro0UnregisterClass(kA);
    }
    int32_t live_ = 0;
};

// The count goes 1, 2, 1 and then the object is gone; from there every query on the old handle
// must give zero.
TEST_F(Objects, ReferenceCounts) {
    KROOBJ o = Kro0CreateObj(KRO_CLASS_OBJECT);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(Kro0RefCount(o), 1);
    EXPECT_EQ(Kro0LiveObjectCount(), live_ + 1);
    EXPECT_EQ(Kro0Retain(o), o);
    EXPECT_EQ(Kro0RefCount(o), 2);
    Kro0Release(o);
    EXPECT_EQ(Kro0RefCount(o), 1);
    EXPECT_EQ(Kro0GetClass(o), (uint32_t)KRO_CLASS_OBJECT);
    Kro0Release(o);
    // the handle is stale now
    EXPECT_EQ(Kro0RefCount(o), 0);
    EXPECT_EQ(Kro0GetClass(o), 0u);
    EXPECT_EQ(Kro0Inter(o, 1, 1, 0, 0), 0);
    EXPECT_EQ(Kro0CopyObject(o), 0u);
    Kro0Release(o);  // harmless
    Kro0Retain(o);
    EXPECT_EQ(Kro0RefCount(o), 0) << "a stale handle is not revived";
    // a new object reusing the slot gets another handle
    KROOBJ p = Kro0CreateObj(KRO_CLASS_OBJECT);
    EXPECT_NE(p, o);
    // The old handle must not reach the new object, even if both used the same slot.
    EXPECT_EQ(Kro0RefCount(o), 0);
    Kro0Release(p);
}

TEST_F(Objects, ZeroAndGarbageHandlesAreHarmless) {
    Kro0Release(0);
    EXPECT_EQ(Kro0Retain(0), 0u);
    EXPECT_EQ(Kro0RefCount(0), 0);
    EXPECT_EQ(Kro0Inter(0, 104, 3, 0, 0), 0);
    KROOBJ live = Kro0CreateObj(KRO_CLASS_OBJECT);
    // The last two values are near misses of a valid handle: one too high, and one with a single
    // bit flipped.
    const KROOBJ garbage[] = {1, 0x1234, 0xFFFFFFFFu, 0x00401000u, (KROOBJ)&live, live + 1,
                              live ^ 0x00100000u};
    for (KROOBJ g : garbage) {
        Kro0Release(g);
        EXPECT_EQ(Kro0RefCount(g), 0);
        EXPECT_EQ(Kro0Inter(g, 1, 2, 0, 0), 0);
        EXPECT_EQ(Kro0GetObjDataC(&g_DescA, g), nullptr);
        EXPECT_EQ(Kro0GetClass(g), 0u);
        EXPECT_EQ(Kro0IsKindOf(g, KRO_CLASS_OBJECT), 0);
    }
    // Every garbage value was released once, so a count still at 1 shows that none of them
    // resolved to this object.
    EXPECT_EQ(Kro0RefCount(live), 1);
    Kro0Release(live);
}

TEST_F(Objects, ClassChainHooksAndData) {
    KROOBJ c = Kro0CreateObj(kC);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(g_Log, "initA initB initC ");
    auto* a = static_cast<AData*>(Kro0GetObjDataC(&g_DescA, c));
    auto* b = static_cast<BData*>(Kro0GetObjDataC(&g_DescB, c));
    auto* cd = static_cast<CData*>(Kro0GetObjDataC(&g_DescC, c));
    // Stops the test before a null area is dereferenced below.
    ASSERT_TRUE(a && b && cd);
    EXPECT_EQ(a->Value, 100);
    EXPECT_EQ(b->Value, 200);
    EXPECT_EQ(cd->Value, 300);
    // each class has its own area, none overlapping
    EXPECT_GE((char*)b, (char*)a + sizeof(AData));
    EXPECT_GE((char*)cd, (char*)b + sizeof(BData));
    EXPECT_TRUE(Kro0IsKindOf(c, kA));
    EXPECT_TRUE(Kro0IsKindOf(c, KRO_CLASS_OBJECT));
    EXPECT_FALSE(Kro0IsKindOf(c, KRO_CLASS_RASTER));
    EXPECT_EQ(Kro0GetClass(c), kC);

    KROOBJ onlyA = Kro0CreateObj(kA);
    EXPECT_EQ(Kro0GetObjDataC(&g_DescB, onlyA), nullptr) << "a base object has no derived data";
    EXPECT_NE(Kro0GetObjDataC(&g_DescA, onlyA), nullptr);
    Kro0Release(onlyA);

    // Creating and releasing onlyA logged words of its own, which must not mix with the destroy
    // sequence of c.
    g_Log.clear();
    Kro0Release(c);
    EXPECT_EQ(g_Log, "destroyC destroyB destroyA ");
}

// A call on C starts in DispatchB, moves to DispatchA and ends in the root's dispatcher, which
// returns 0 for operations it does not know.
TEST_F(Objects, DispatchGoesToTheMostDerivedAndForwards) {
    KROOBJ c = Kro0CreateObj(kC);
    EXPECT_EQ(Kro0Inter(c, 1, 1, 0, 0), 11) << "B answers for C, which has no dispatcher";
    EXPECT_EQ(Kro0Inter(c, 1, 2, 0, 0), 22) << "B forwards to A";
    EXPECT_EQ(Kro0Inter(c, 1, 4, 5, 6), 11) << "arguments pass through";
    EXPECT_EQ(Kro0Inter(c, 9, 9, 0, 0), 0) << "the root answers nothing";
    // The packed form of group and operation must reach the same code as passing them separately.
    EXPECT_EQ(KroCall(c, KRO_OP(1, 2)), 22);
    EXPECT_EQ(g_DescB.BaseDispatch, g_DescA.Dispatch);
    EXPECT_EQ(g_DescC.BaseDispatch, g_DescB.Dispatch);
    ASSERT_NE(g_DescA.BaseDispatch, nullptr);
    // Operation 1 belongs to B, so entering the chain below A finds nobody to answer it.
    EXPECT_EQ(g_DescA.BaseDispatch(c, 1, 1, 0, 0), 0);
    KROOBJ a = Kro0CreateObj(kA);
    EXPECT_EQ(Kro0Inter(a, 1, 1, 0, 0), 0) << "a base object does not see derived operations";
    EXPECT_EQ(Kro0Inter(a, 1, 2, 0, 0), 22);
    Kro0Release(a);
    Kro0Release(c);
}

TEST_F(Objects, CopyRunsCopyHooksBaseFirst) {
    KROOBJ c = Kro0CreateObj(kC);
    auto* cd = static_cast<CData*>(Kro0GetObjDataC(&g_DescC, c));
    // Differs from the 300 set by InitC, so finding it in the copy shows the bytes were copied and
    // not initialised again.
    cd->Value = 12345;
    g_Log.clear();
    KROOBJ d = Kro0CopyObject(c);
    ASSERT_NE(d, 0u);
    EXPECT_NE(d, c);
    EXPECT_EQ(g_Log, "copyA copyB copyC ") << "no init hooks on copies";
    EXPECT_EQ(Kro0RefCount(d), 1);
    EXPECT_EQ(Kro0GetClass(d), kC);
    EXPECT_EQ(static_cast<CData*>(Kro0GetObjDataC(&g_DescC, d))->Value, 12345);
    EXPECT_EQ(static_cast<AData*>(Kro0GetObjDataC(&g_DescA, d))->Value, 101) << "the hook changed the copy";
    EXPECT_EQ(static_cast<AData*>(Kro0GetObjDataC(&g_DescA, c))->Value, 100) << "not the source";
    Kro0Release(c);
    EXPECT_EQ(Kro0Inter(d, 1, 1, 0, 0), 11);
    Kro0Release(d);
}

// The class whose hook fails gets no destroy call; those that had finished copying are undone,
// derived before base. A failure in C therefore logs destroyB and destroyA only.
TEST_F(Objects, FailedCopyUndoesTheBasesThatCopied) {
    KROOBJ c = Kro0CreateObj(kC);
    struct Case { char failAt; const char* log; };
    const Case cases[] = {
        {'A', "copyA "},
        {'B', "copyA copyB destroyA "},
        {'C', "copyA copyB copyC destroyB destroyA "},
    };
    for (const Case& k : cases) {
        g_FailCopyAt = k.failAt;
        g_Log.clear();
        int32_t before = Kro0LiveObjectCount();
        EXPECT_EQ(Kro0CopyObject(c), 0u) << k.failAt;
        EXPECT_EQ(g_Log, k.log) << k.failAt;
        EXPECT_EQ(Kro0LiveObjectCount(), before) << k.failAt;
    }
    g_FailCopyAt = 0;
    EXPECT_EQ(Kro0RefCount(c), 1);
    Kro0Release(c);
}

TEST_F(Objects, RegistrationRules) {
    // Descriptors here are static, so their addresses stay valid if the core holds on to them.
    static KroClassDescriptor orphan = {60, 0, 0x12344321, 0x55667788, 4, nullptr, nullptr, nullptr,
                                        nullptr, 0, nullptr, {0, 0, 0, 0}};
    EXPECT_EQ(Kro0RegisterClass(&orphan, 0), 0) << "the base must be registered";
    EXPECT_EQ(Kro0CreateObj(0x55667788), 0u);
    EXPECT_EQ(Kro0RegisterClass(&g_DescA, 0), 1) << "the same descriptor again is fine";
    // Same contents at another address: a registered class is recognised by its descriptor, not by
    // equal fields.
    static KroClassDescriptor twin = g_DescA;
    EXPECT_EQ(Kro0RegisterClass(&twin, 0), 0) << "another descriptor for a taken code";
    EXPECT_EQ(Kro0RegisterClass(nullptr, 0), 0);
    // Accepting this would close the chain into a loop, with A based on C, C on B and B on A.
    static KroClassDescriptor self = {60, 0, kC, kA, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                      {0, 0, 0, 0}};
    EXPECT_EQ(Kro0RegisterClass(&self, 0), 0);
    // a root class without a base and without a dispatcher
    static KroClassDescriptor root = {60, 0, 0, 0x52747374, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                      nullptr, {0, 0, 0, 0}};
    ASSERT_EQ(Kro0RegisterClass(&root, 0), 1);
    // A root gets a base dispatcher as well, so a dispatch hook can forward without a null check.
    ASSERT_NE(root.BaseDispatch, nullptr);
    KROOBJ r = Kro0CreateObj(0x52747374);
    EXPECT_EQ(Kro0Inter(r, 1, 1, 0, 0), 0);
    EXPECT_FALSE(Kro0IsKindOf(r, KRO_CLASS_OBJECT));
    EXPECT_EQ(Kro0GetObjDataC(&root, r), nullptr) << "no data";
    Kro0Release(r);
    EXPECT_EQ(Kro0UnregisterClass(0x52747374), 1);
}

TEST_F(Objects, UnregisterStopsNewObjectsOnly) {
    KROOBJ c = Kro0CreateObj(kC);
    EXPECT_EQ(Kro0UnregisterClass(kC), 1);
    EXPECT_EQ(Kro0UnregisterClass(kC), 0);
    EXPECT_EQ(Kro0CreateObj(kC), 0u);
    EXPECT_EQ(Kro0Inter(c, 1, 1, 0, 0), 11) << "live objects keep working";
    // Creating by code fails now, but copying starts from a live object and still works.
    KROOBJ d = Kro0CopyObject(c);
    EXPECT_NE(d, 0u);
    g_Log.clear();
    Kro0Release(c);
    Kro0Release(d);
    // One complete destroy sequence for the source and one for its copy.
    EXPECT_EQ(g_Log, "destroyC destroyB destroyA destroyC destroyB destroyA ");
    EXPECT_EQ(Kro0RegisterClass(&g_DescC, 0), 1) << "and the class can come back";
    KROOBJ e = Kro0CreateObj(kC);
    EXPECT_NE(e, 0u);
    Kro0Release(e);
}

TEST_F(Objects, ConcurrentUseFromWorkerThreads) {
    KROOBJ shared = Kro0CreateObj(kC);
    g_Quiet = true;
    std::atomic<int> errors{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; t++) {
        pool.emplace_back([&] {
            for (int i = 0; i < 3000; i++) {
                // Odd rounds run the whole hook chain, even rounds make a plain core object.
                KROOBJ own = Kro0CreateObj(i % 2 ? kC : KRO_CLASS_OBJECT);
                if (!own) { errors++; continue; }
                Kro0Retain(shared);
                if (Kro0Inter(shared, 1, 2, 0, 0) != 22) errors++;
                KROOBJ copy = i % 5 == 0 ? Kro0CopyObject(own) : 0;
                Kro0Release(shared);
                // In four of five rounds this is 0, and releasing 0 does nothing.
                Kro0Release(copy);
                Kro0Release(own);
                // The handle must stay stale although other threads may be creating objects at the
                // same moment.
                if (Kro0RefCount(own) != 0) errors++;
            }
        });
    }
    for (auto& th : pool) th.join();
    g_Quiet = false;
    EXPECT_EQ(errors.load(), 0);
    // Each worker pairs its retains with releases, so a lost update would leave another count
    // here.
    EXPECT_EQ(Kro0RefCount(shared), 1);
    Kro0Release(shared);
}

// Runs without the fixture because it takes the core up and down itself. Two starts of each part
// are matched by two stops in mixed order.
TEST(Lifecycle, InitAndUninitInAnyOrder) {
    // the shut-down of the program removes its own class after the core is down
    Kro0InitCore();
    Kro0InitImage();
    Kro0InitImage();
    EXPECT_EQ(Kro0InitCore(), 1);
    // Kept across the shut-down to show that an existing object does not need its class to be
    // registered.
    KROOBJ keep = Kro0CreateObj(KRO_CLASS_RASTER);
    ASSERT_NE(keep, 0u);
    Kro0UninitCore();
    Kro0UninitImage();
    Kro0UninitImage();
    Kro0UninitCore();
    EXPECT_EQ(Kro0UnregisterClass(KRO_CLASS_IMAGE), 0);
    EXPECT_EQ(Kro0CreateObj(KRO_CLASS_RASTER), 0u);
    EXPECT_EQ(Kro0CreateObj(KRO_CLASS_OBJECT), 0u);
    // objects made before still work and go away cleanly
    EXPECT_EQ(KroCall(keep, KRO_RASTER_GET_BIT_DEPTH), 24);
    Kro0Release(keep);
    // uninitialising the image classes first, then the core, then starting again
    EXPECT_EQ(Kro0InitImage(), 1);
    Kro0UninitImage();
    Kro0UninitCore();
    EXPECT_EQ(Kro0InitImage(), 1);
    KROOBJ img = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    EXPECT_NE(img, 0u);
    // Only the image part was started this time, yet the root class is there, so that start also
    // brings up the core.
    EXPECT_TRUE(Kro0IsKindOf(img, KRO_CLASS_OBJECT));
    Kro0Release(img);
}

}  // namespace
