/*
 * Exercises the block heap through its public calls: blocks are named by handles, and their bytes
 * are reached through a pointer obtained by locking. Most checks use heap 0, the default heap that
 * the tests share, so counts are compared with a value taken at the start and the tests give back
 * what they allocate. Misuse such as a stale handle, a foreign heap or a resize under lock is
 * expected to be refused through the return value. The last test empties the default heap and
 * therefore expects an exact count of zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string.h>
#include <thread>
#include <vector>

#include "kroPltfm.h"

namespace {

TEST(Heap, AllocIsZeroFilledAndSized) {
    KROHBLK b = kroHeapAlloc(0, 1000, 0);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(kroHeapSize(0, b), 1000);
    auto* p = static_cast<unsigned char*>(kroHeapLock(0, b, 0));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(p[i], 0) << i;
    memset(p, 0xAB, 1000);
    EXPECT_EQ(kroHeapUnlock(0, b, 1), 1);
    // a second lock sees the same content
    p = static_cast<unsigned char*>(kroHeapLock(0, b, 0));
    EXPECT_EQ(p[999], 0xAB);
    kroHeapUnlock(0, b, 0);
    EXPECT_EQ(kroHeapFree(0, b), 1);
}

// kroHeapSize reports sizes as a signed 32-bit number, in which 0x80000000 would already be
// negative.
TEST(Heap, ZeroAndOversizedRequestsFail) {
    EXPECT_EQ(kroHeapAlloc(0, 0, 0), 0u);
    EXPECT_EQ(kroHeapAlloc(0, 0xFFFFFFFFu, 0), 0u);
    EXPECT_EQ(kroHeapAlloc(0, 0x80000000u, 0), 0u);
}

TEST(Heap, StaleHandleIsRefused) {
    KROHBLK b = kroHeapAlloc(0, 16, 0);
    ASSERT_NE(b, 0u);
    ASSERT_EQ(kroHeapFree(0, b), 1);
    // The check accepts zero or a negative value; what matters is that no positive size comes back
    // for a freed block.
    EXPECT_LE(kroHeapSize(0, b), 0);
    EXPECT_EQ(kroHeapLock(0, b, 0), nullptr);
    EXPECT_EQ(kroHeapUnlock(0, b, 0), 0);
    EXPECT_EQ(kroHeapFree(0, b), 0);
    EXPECT_EQ(kroHeapRealloc(0, b, 32), 0);
    // the slot is reused by a new block; the old handle still names nothing
    KROHBLK c = kroHeapAlloc(0, 16, 0);
    ASSERT_NE(c, 0u);
    // The new handle must differ from b, or a stale copy of b would reach the new block.
    EXPECT_NE(c, b);
    EXPECT_LE(kroHeapSize(0, b), 0);
    EXPECT_EQ(kroHeapSize(0, c), 16);
    kroHeapFree(0, c);
}

TEST(Heap, GarbageHandlesAreRefused) {
    KROHBLK live = kroHeapAlloc(0, 8, 0);
    // The last two entries are near misses of a valid handle, one off by one and one with a single
    // bit flipped. They catch a lookup that checks only part of the handle.
    const KROHBLK garbage[] = {1, 2, 0x1234, 0xFFFFFFFFu, 0x80000000u, 0x00401000u,
                               (KROHBLK)&live, live + 1, live ^ 0x00100000u};
    for (KROHBLK g : garbage) {
        EXPECT_LE(kroHeapSize(0, g), 0) << std::hex << g;
        EXPECT_EQ(kroHeapLock(0, g, 0), nullptr) << std::hex << g;
        EXPECT_EQ(kroHeapUnlock(0, g, 0), 0) << std::hex << g;
        EXPECT_EQ(kroHeapFree(0, g), 0) << std::hex << g;
    }
    EXPECT_EQ(kroHeapSize(0, 0), 0);
    // The live block must have come through all the refused calls, including the attempts to free
    // its near misses.
    EXPECT_EQ(kroHeapSize(0, live), 8);
    // a garbage heap handle is refused too
    EXPECT_LE(kroHeapSize((KROHEAP)0x12345678, live), 0);
    EXPECT_EQ(kroHeapAlloc((KROHEAP)0x12345678, 8, 0), 0u);
    EXPECT_EQ(kroHeapDestroy((KROHEAP)0x12345678), 0);
    kroHeapFree(0, live);
}

// The block is locked twice and never unlocked, yet one free must release it and lower the count
// by exactly one.
TEST(Heap, FreeWhileLockedFreesTheBlock) {
    int before = kroHeapCount(0);
    KROHBLK b = kroHeapAlloc(0, 64, 0);
    ASSERT_NE(kroHeapLock(0, b, 0), nullptr);
    ASSERT_NE(kroHeapLock(0, b, 0), nullptr);
    EXPECT_EQ(kroHeapCount(0), before + 1);
    EXPECT_EQ(kroHeapFree(0, b), 1);
    EXPECT_EQ(kroHeapCount(0), before);
    EXPECT_LE(kroHeapSize(0, b), 0);
}

TEST(Heap, ReallocKeepsContentAndRefusesLockedBlocks) {
    KROHBLK b = kroHeapAlloc(0, 4, 0);
    auto* p = static_cast<unsigned char*>(kroHeapLock(0, b, 0));
    memcpy(p, "abcd", 4);
    EXPECT_EQ(kroHeapRealloc(0, b, 100), 0) << "a locked block cannot be resized";
    EXPECT_EQ(kroHeapSize(0, b), 4);
    kroHeapUnlock(0, b, 1);
    // The handle stays the same across a resize, but the contents may move, so the test locks
    // again instead of reusing the earlier pointer.
    ASSERT_EQ(kroHeapRealloc(0, b, 100), 1);
    EXPECT_EQ(kroHeapSize(0, b), 100);
    p = static_cast<unsigned char*>(kroHeapLock(0, b, 0));
    EXPECT_EQ(memcmp(p, "abcd", 4), 0);
    // Growing from 4 to 100 bytes must zero the new bytes 4 to 99, just as a fresh allocation is
    // zeroed.
    for (int i = 4; i < 100; i++) ASSERT_EQ(p[i], 0);
    kroHeapUnlock(0, b, 0);
    ASSERT_EQ(kroHeapRealloc(0, b, 2), 1);
    EXPECT_EQ(kroHeapSize(0, b), 2);
    // growing into the large-block range and back
    ASSERT_EQ(kroHeapRealloc(0, b, 3u << 20), 1);
    p = static_cast<unsigned char*>(kroHeapLock(0, b, 0));
    EXPECT_EQ(memcmp(p, "ab", 2), 0);
    EXPECT_EQ(p[(3u << 20) - 1], 0);
    kroHeapUnlock(0, b, 0);
    kroHeapFree(0, b);
}

// Two locks need two unlocks: the resize is refused after the first and accepted after the second.
TEST(Heap, LockCountsAreCounted) {
    KROHBLK b = kroHeapAlloc(0, 8, 0);
    kroHeapLock(0, b, 0);
    kroHeapLock(0, b, 0);
    kroHeapUnlock(0, b, 0);
    EXPECT_EQ(kroHeapRealloc(0, b, 16), 0) << "still locked once";
    kroHeapUnlock(0, b, 0);
    EXPECT_EQ(kroHeapRealloc(0, b, 16), 1);
    // unlocking an unlocked block is harmless
    EXPECT_EQ(kroHeapUnlock(0, b, 0), 1);
    // Resizing again shows that the surplus unlock did not leave the lock count out of balance.
    EXPECT_EQ(kroHeapRealloc(0, b, 8), 1);
    kroHeapFree(0, b);
}

TEST(Heap, LargeBlocks) {
    const uint32_t size = 300u << 20;  // 300 MiB
    KROHBLK b = kroHeapAlloc(0, size, 0);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(kroHeapSize(0, b), (int32_t)size);
    auto* p = static_cast<unsigned char*>(kroHeapLock(0, b, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    // Start, middle and end stand in for a scan of the whole 300 MiB.
    EXPECT_EQ(p[size / 2], 0);
    EXPECT_EQ(p[size - 1], 0);
    p[size - 1] = 7;
    kroHeapUnlock(0, b, 1);
    EXPECT_EQ(kroHeapFree(0, b), 1);
    // far more than a 32-bit process can hold fails cleanly, more than once
    std::vector<KROHBLK> got;
    // 0x7FF00000 is just under 2 GiB and still a positive 32-bit size. Eight such blocks would
    // need nearly 16 GiB, while a 32-bit process can address at most 4, so some requests must
    // fail. Those that succeed are freed below.
    for (int i = 0; i < 8; i++) {
        KROHBLK h = kroHeapAlloc(0, 0x7FF00000u, 0);
        if (h) got.push_back(h);
    }
    EXPECT_LT(got.size(), 8u);
    for (KROHBLK h : got) kroHeapFree(0, h);
}

TEST(Heap, PrivateHeapDestroyFreesItsBlocks) {
    KROHEAP h = kroHeapCreate();
    ASSERT_NE(h, nullptr);
    int defaultBefore = kroHeapCount(0);
    KROHBLK a = kroHeapAlloc(h, 10, 0);
    KROHBLK b = kroHeapAlloc(h, 2u << 20, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(kroHeapCount(h), 2);
    EXPECT_EQ(kroHeapCount(0), defaultBefore);
    // a block of one heap is foreign to another
    EXPECT_LE(kroHeapSize(0, a), 0);
    EXPECT_EQ(kroHeapLock(0, a, 0), nullptr);
    EXPECT_EQ(kroHeapFree(0, a), 0);
    EXPECT_EQ(kroHeapSize(h, a), 10);
    kroHeapLock(h, b, 0);  // a locked block goes as well
    EXPECT_EQ(kroHeapDestroy(h), 1);
    EXPECT_LE(kroHeapSize(h, a), 0);
    EXPECT_LE(kroHeapSize(h, b), 0);
    EXPECT_EQ(kroHeapAlloc(h, 10, 0), 0u) << "a destroyed heap takes no blocks";
    EXPECT_EQ(kroHeapDestroy(h), 0);
    // -1 tells a destroyed heap from an empty one, which counts 0.
    EXPECT_EQ(kroHeapCount(h), -1);
    // a new heap in the same slot does not revive the old handle
    KROHEAP h2 = kroHeapCreate();
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, h);
    EXPECT_EQ(kroHeapAlloc(h, 10, 0), 0u);
    EXPECT_EQ(kroHeapCount(h2), 0);
    EXPECT_EQ(kroHeapDestroy(h2), 1);
    EXPECT_EQ(kroHeapDestroy(0), 0) << "the default heap is not destroyed";
}

// Eight threads share the default heap, while each keeps its handles to itself. Failures go into
// an atomic counter that is checked after the joins.
TEST(Heap, ConcurrentAllocFree) {
    const int threads = 8, rounds = 4000;
    int before = kroHeapCount(0);
    std::atomic<int> errors{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([t, &errors] {
            std::vector<KROHBLK> mine;
            for (int i = 0; i < rounds; i++) {
                // Sizes run from 1 to 500, never 0, which would be refused. For i = 13 and t = 1
                // it is 1 + (481 + 11) % 500 = 493.
                uint32_t size = 1 + (uint32_t)((i * 37 + t * 11) % 500);
                KROHBLK b = kroHeapAlloc(0, size, 0);
                if (!b) { errors++; continue; }
                auto* p = static_cast<unsigned char*>(kroHeapLock(0, b, 0));
                if (!p) { errors++; continue; }
                // The fill value t + 1 differs for each thread and is never 0, so both a foreign
                // write and freshly zeroed memory are noticed.
                memset(p, t + 1, size);
                kroHeapUnlock(0, b, 1);
                mine.push_back(b);
                // One block is freed every third round, so without errors 2667 of the 4000 stay
                // allocated per thread until the final loop. This keeps many blocks alive while
                // others come and go.
                if (i % 3 == 2) {
                    // free the oldest, checking nobody wrote into it
                    KROHBLK old = mine.front();
                    mine.erase(mine.begin());
                    int32_t n = kroHeapSize(0, old);
                    auto* q = static_cast<unsigned char*>(kroHeapLock(0, old, 0));
                    if (n <= 0 || !q) { errors++; continue; }
                    for (int k = 0; k < n; k++)
                        if (q[k] != t + 1) { errors++; break; }
                    // The block is still locked here, so this also relies on a free succeeding
                    // under lock.
                    if (kroHeapFree(0, old) != 1) errors++;
                }
            }
            for (KROHBLK b : mine)
                if (kroHeapFree(0, b) != 1) errors++;
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(kroHeapCount(0), before);
}

// The shut-down call frees whatever is left in the default heap (no other test
// of this program keeps blocks across tests), and the heap stays usable.
TEST(HeapShutDown, VmmUninitFreesTheDefaultHeap) {
    KROHEAP priv = kroHeapCreate();
    // This block in a private heap is the control: it must survive the call that empties the
    // default heap.
    KROHBLK kept = kroHeapAlloc(priv, 8, 0);
    KROHBLK a = kroHeapAlloc(0, 8, 0);
    KROHBLK b = kroHeapAlloc(0, 4u << 20, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    kroHeapVmmUninit();
    EXPECT_EQ(kroHeapCount(0), 0);
    EXPECT_LE(kroHeapSize(0, a), 0);
    EXPECT_LE(kroHeapSize(0, b), 0);
    EXPECT_EQ(kroHeapSize(priv, kept), 8) << "private heaps are not touched";
    kroHeapVmmUninit();  // twice is harmless
    KROHBLK c = kroHeapAlloc(0, 8, 0);
    EXPECT_NE(c, 0u);
    EXPECT_EQ(kroHeapFree(0, c), 1);
    kroHeapDestroy(priv);
}

}  // namespace
