// Handle-based heap blocks.
//
// Every block of every heap lives in one process-wide handle table. A handle
// carries the slot index and the slot's generation, so a handle that was
// freed, belongs to another heap or is plain garbage is recognised and
// refused instead of being dereferenced. Private heaps are handles of their
// own, checked the same way; heap 0 is the default heap.
//
// Small blocks come from the C runtime (calloc); blocks of 1 MiB and more are
// taken straight from the system with VirtualAlloc, which hands back zeroed
// pages and returns them to the system on free. Allocation failures answer 0.
#include "kroPltfm.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <new>
#include <vector>

namespace {

const uint32_t kIndexBits = 20;
const uint32_t kIndexMask = (1u << kIndexBits) - 1;
const uint32_t kGenMask = 0xFFFu;             // 12 generation bits above the index
const uint32_t kBlockKey = 0x5A300000u;       // scrambles the generation bits of block handles
const uint32_t kHeapKey = 0x4B480000u;        // heap handles: "KH" in the high half
const uint32_t kMaxHeaps = 0xFFFFu;
const uint32_t kLargeBlock = 1u << 20;        // from here on, pages from the system
const uint32_t kMaxBlock = 0x7FFFFFF0u;       // sizes are reported as int32

struct Slot {
    void*    Mem;
    uint32_t Size;
    uint32_t Gen;        // generation of the current (or next) occupant, never 0
    uint32_t Heap;       // heap id of the occupant: 0 default, 1.. private
    int32_t  Locks;
    uint32_t Prev, Next; // doubly linked list of the blocks of one heap (0 ends)
    uint8_t  Large;      // VirtualAlloc'ed
    uint8_t  Used;
};

struct HeapInfo {
    uint32_t Gen;
    uint32_t Head;       // first block of the heap's list
    int32_t  Count;
    uint8_t  Used;
};

struct HeapState {
    SRWLOCK Lock = SRWLOCK_INIT;
    std::vector<Slot> Slots;          // slot 0 is never used
    std::vector<uint32_t> FreeSlots;
    std::vector<HeapInfo> Heaps;      // entry 0 is the default heap
    std::vector<uint32_t> FreeHeaps;

    HeapState() {
        Slots.reserve(4096);
        Slots.push_back(Slot());
        memset(&Slots[0], 0, sizeof(Slot));
        HeapInfo def = {1, 0, 0, 1};
        Heaps.push_back(def);
    }
};

// Never destroyed: other modules may free blocks while the process unloads.
HeapState& State() {
    static HeapState* s = new HeapState();
    return *s;
}

struct Exclusive {
    SRWLOCK* L;
    explicit Exclusive(SRWLOCK* l) : L(l) { AcquireSRWLockExclusive(L); }
    ~Exclusive() { ReleaseSRWLockExclusive(L); }
};

inline uintptr_t EncodeBlock(uint32_t index, uint32_t gen) {
    return (uintptr_t)((((gen & kGenMask) << kIndexBits) | index) ^ kBlockKey);
}

// Heap id from a heap handle, or -1 for an invalid one. Called under the lock.
long HeapIdOf(HeapState& s, KROHEAP heap) {
    if (!heap) return 0;
    // low half: heap id; high half: its generation, scrambled
    uint32_t v = (uint32_t)(uintptr_t)heap;
    uint32_t id = v & 0xFFFFu;
    uint32_t gen = (v >> 16) ^ (kHeapKey >> 16);
    if (id == 0 || id >= s.Heaps.size()) return -1;
    const HeapInfo& h = s.Heaps[id];
    if (!h.Used || (h.Gen & 0xFFFFu) != gen) return -1;
    return (long)id;
}

KROHEAP EncodeHeap(uint32_t id, uint32_t gen) {
    return (KROHEAP)(uintptr_t)((((gen & 0xFFFFu) ^ (kHeapKey >> 16)) << 16) | id);
}

// The slot a handle names, when it is live and belongs to that heap. Under the lock.
Slot* Find(HeapState& s, KROHEAP heap, KROHBLK block, uint32_t* indexOut = nullptr) {
    if (!block) return nullptr;
    long hid = HeapIdOf(s, heap);
    if (hid < 0) return nullptr;
    uint32_t v = (uint32_t)block ^ kBlockKey;
    uint32_t index = v & kIndexMask;
    uint32_t gen = v >> kIndexBits;
    if (index == 0 || index >= s.Slots.size()) return nullptr;
    Slot& sl = s.Slots[index];
    if (!sl.Used || (sl.Gen & kGenMask) != gen || sl.Heap != (uint32_t)hid) return nullptr;
    if (indexOut) *indexOut = index;
    return &sl;
}

void* RawAlloc(uint32_t size, bool* large) {
    if (size >= kLargeBlock) {
        *large = true;
        return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    *large = false;
    return calloc(1, size);
}

void RawFree(void* mem, bool large) {
    if (!mem) return;
    if (large) VirtualFree(mem, 0, MEM_RELEASE);
    else free(mem);
}

void LinkSlot(HeapState& s, uint32_t heapId, uint32_t index) {
    HeapInfo& h = s.Heaps[heapId];
    Slot& sl = s.Slots[index];
    sl.Prev = 0;
    sl.Next = h.Head;
    if (h.Head) s.Slots[h.Head].Prev = index;
    h.Head = index;
    h.Count++;
}

void UnlinkSlot(HeapState& s, uint32_t index) {
    Slot& sl = s.Slots[index];
    HeapInfo& h = s.Heaps[sl.Heap];
    if (sl.Prev) s.Slots[sl.Prev].Next = sl.Next;
    else h.Head = sl.Next;
    if (sl.Next) s.Slots[sl.Next].Prev = sl.Prev;
    sl.Prev = sl.Next = 0;
    h.Count--;
}

// Takes a slot out of use; the caller frees the memory outside the lock.
void RetireSlot(HeapState& s, uint32_t index) {
    UnlinkSlot(s, index);
    Slot& sl = s.Slots[index];
    sl.Used = 0;
    sl.Mem = nullptr;
    sl.Size = 0;
    sl.Locks = 0;
    sl.Gen = (sl.Gen + 1) & kGenMask;
    if (sl.Gen == 0) sl.Gen = 1;
    s.FreeSlots.push_back(index);
}

struct Pending { void* Mem; bool Large; };

// Frees every block of a heap; memory is released after the lock is dropped.
void FreeAllOf(uint32_t heapId, bool destroyHeap) {
    HeapState& s = State();
    std::vector<Pending> toFree;
    {
        Exclusive g(&s.Lock);
        if (heapId >= s.Heaps.size() || !s.Heaps[heapId].Used) return;
        try { toFree.reserve(s.Heaps[heapId].Count); } catch (...) {}
        while (s.Heaps[heapId].Head) {
            uint32_t index = s.Heaps[heapId].Head;
            Slot& sl = s.Slots[index];
            Pending p = {sl.Mem, sl.Large != 0};
            try {
                toFree.push_back(p);
            } catch (...) {
                RawFree(p.Mem, p.Large);  // no room to defer: free under the lock
            }
            RetireSlot(s, index);
        }
        if (destroyHeap && heapId != 0) {
            HeapInfo& h = s.Heaps[heapId];
            h.Used = 0;
            h.Gen = (h.Gen + 1) & 0xFFFFu;
            if (h.Gen == 0) h.Gen = 1;
            try { s.FreeHeaps.push_back(heapId); } catch (...) {}
        }
    }
    for (const Pending& p : toFree) RawFree(p.Mem, p.Large);
}

}  // namespace

extern "C" {

KROHBLK kroHeapAlloc(KROHEAP heap, uint32_t size, uint32_t flags) {
    (void)flags;
    if (size == 0 || size > kMaxBlock) return 0;
    HeapState& s = State();
    {
        // refuse an invalid heap before allocating anything
        AcquireSRWLockShared(&s.Lock);
        long hid = HeapIdOf(s, heap);
        ReleaseSRWLockShared(&s.Lock);
        if (hid < 0) return 0;
    }
    bool large = false;
    void* mem = RawAlloc(size, &large);
    if (!mem) return 0;

    Exclusive g(&s.Lock);
    long hid = HeapIdOf(s, heap);  // the heap may have gone meanwhile
    if (hid < 0) {
        RawFree(mem, large);
        return 0;
    }
    uint32_t index;
    try {
        if (!s.FreeSlots.empty()) {
            index = s.FreeSlots.back();
            s.FreeSlots.pop_back();
        } else {
            if (s.Slots.size() > kIndexMask) {
                RawFree(mem, large);
                return 0;
            }
            Slot fresh;
            memset(&fresh, 0, sizeof(fresh));
            fresh.Gen = 1;
            s.Slots.push_back(fresh);
            index = (uint32_t)s.Slots.size() - 1;
        }
    } catch (...) {
        RawFree(mem, large);
        return 0;
    }
    Slot& sl = s.Slots[index];
    sl.Mem = mem;
    sl.Size = size;
    sl.Heap = (uint32_t)hid;
    sl.Locks = 0;
    sl.Large = large ? 1 : 0;
    sl.Used = 1;
    LinkSlot(s, (uint32_t)hid, index);
    return EncodeBlock(index, sl.Gen);
}

void* kroHeapLock(KROHEAP heap, KROHBLK block, uint32_t flags) {
    (void)flags;
    HeapState& s = State();
    Exclusive g(&s.Lock);
    Slot* sl = Find(s, heap, block);
    if (!sl) return nullptr;
    sl->Locks++;
    return sl->Mem;
}

int kroHeapUnlock(KROHEAP heap, KROHBLK block, uint32_t flag) {
    (void)flag;
    HeapState& s = State();
    Exclusive g(&s.Lock);
    Slot* sl = Find(s, heap, block);
    if (!sl) return 0;
    if (sl->Locks > 0) sl->Locks--;
    return 1;
}

int kroHeapFree(KROHEAP heap, KROHBLK block) {
    HeapState& s = State();
    void* mem;
    bool large;
    {
        Exclusive g(&s.Lock);
        uint32_t index = 0;
        Slot* sl = Find(s, heap, block, &index);
        if (!sl) return 0;
        mem = sl->Mem;
        large = sl->Large != 0;
        RetireSlot(s, index);
    }
    RawFree(mem, large);
    return 1;
}

int32_t kroHeapSize(KROHEAP heap, KROHBLK block) {
    HeapState& s = State();
    AcquireSRWLockShared(&s.Lock);
    Slot* sl = Find(s, heap, block);
    int32_t size = sl ? (int32_t)sl->Size : 0;
    ReleaseSRWLockShared(&s.Lock);
    return size;
}

int kroHeapRealloc(KROHEAP heap, KROHBLK block, uint32_t size) {
    if (size == 0 || size > kMaxBlock) return 0;
    HeapState& s = State();
    // Allocate the new memory outside the lock, then swap it in when the block
    // is still the same, unlocked block.
    uint32_t oldSize;
    {
        AcquireSRWLockShared(&s.Lock);
        Slot* sl = Find(s, heap, block);
        bool ok = sl && sl->Locks == 0;
        oldSize = sl ? sl->Size : 0;
        ReleaseSRWLockShared(&s.Lock);
        if (!ok) return 0;
    }
    if (oldSize == size) return 1;
    bool large = false;
    void* mem = RawAlloc(size, &large);
    if (!mem) return 0;
    void* oldMem = nullptr;
    bool oldLarge = false;
    {
        Exclusive g(&s.Lock);
        Slot* sl = Find(s, heap, block);
        if (!sl || sl->Locks != 0) {
            RawFree(mem, large);
            return 0;
        }
        memcpy(mem, sl->Mem, sl->Size < size ? sl->Size : size);  // the rest is zero already
        oldMem = sl->Mem;
        oldLarge = sl->Large != 0;
        sl->Mem = mem;
        sl->Size = size;
        sl->Large = large ? 1 : 0;
    }
    RawFree(oldMem, oldLarge);
    return 1;
}

KROHEAP kroHeapCreate(void) {
    HeapState& s = State();
    Exclusive g(&s.Lock);
    uint32_t id;
    try {
        if (!s.FreeHeaps.empty()) {
            id = s.FreeHeaps.back();
            s.FreeHeaps.pop_back();
        } else {
            if (s.Heaps.size() >= kMaxHeaps) return nullptr;
            HeapInfo h = {1, 0, 0, 0};
            s.Heaps.push_back(h);
            id = (uint32_t)s.Heaps.size() - 1;
        }
    } catch (...) {
        return nullptr;
    }
    HeapInfo& h = s.Heaps[id];
    h.Used = 1;
    h.Head = 0;
    h.Count = 0;
    return EncodeHeap(id, h.Gen);
}

int kroHeapDestroy(KROHEAP heap) {
    if (!heap) return 0;  // the default heap is not destroyed
    HeapState& s = State();
    long hid;
    {
        AcquireSRWLockShared(&s.Lock);
        hid = HeapIdOf(s, heap);
        ReleaseSRWLockShared(&s.Lock);
    }
    if (hid <= 0) return 0;
    FreeAllOf((uint32_t)hid, true);
    return 1;
}

void kroHeapVmmUninit(void) {
    FreeAllOf(0, false);
}

int32_t kroHeapCount(KROHEAP heap) {
    HeapState& s = State();
    AcquireSRWLockShared(&s.Lock);
    long hid = HeapIdOf(s, heap);
    int32_t n = hid < 0 ? -1 : s.Heaps[hid].Count;
    ReleaseSRWLockShared(&s.Lock);
    return n;
}

}  // extern "C"
