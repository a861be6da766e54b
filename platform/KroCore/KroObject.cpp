// The object model: classes registered by descriptor, objects as handles into
// one process-wide table, atomic reference counts, late-bound dispatch and
// copying.
//
// A handle holds a slot index and the slot's generation, so a released (or
// foreign, or garbage) handle is refused without touching memory. The table
// only grows; each slot points at the object's memory, which holds a small
// header followed by the private data of every class of its chain, base first.
#include "KroCore.h"
#include "KroCoreInternal.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <atomic>
#include <map>
#include <vector>

namespace {

struct ClassRec {
    KroClassDescriptor* Desc;
    uint32_t            Code;
    ClassRec*           Base;
    size_t              Offset;     // of this class's data from the start of the object data
    size_t              DataSize;
    size_t              TotalSize;  // data of the whole chain up to this class
    KroDispatchFn       Dispatch;   // own dispatcher, or the nearest base's
};

struct Obj {
    ClassRec*            Class;
    std::atomic<int32_t> Refs;
    std::atomic<uint32_t> Dying;   // id of the thread running the destroy hooks, 0 while alive
    KROOBJ               Handle;
    // class data follows, 8-byte aligned
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this) + HeaderSize(); }
    static size_t HeaderSize() { return (sizeof(Obj) + 7) & ~size_t(7); }
};

// 4M slots: a form copied for every item of a long list costs dozens of
// objects per item. The generation keeps the other 10 bits.
const uint32_t kIndexBits = 22;
const uint32_t kIndexMask = (1u << kIndexBits) - 1;
const uint32_t kGenMask = 0x3FFu;
const uint32_t kObjKey = 0x3C400000u;  // scrambles the generation bits of object handles (index bits 0: no handle is 0)

struct Slot {
    Obj*     Ptr;
    uint32_t Gen;
};

struct CoreState {
    SRWLOCK Lock = SRWLOCK_INIT;          // the handle table
    std::vector<Slot> Slots;
    std::vector<uint32_t> FreeSlots;
    std::atomic<int32_t> Live{0};

    SRWLOCK ClassLock = SRWLOCK_INIT;     // the class registry
    std::map<uint32_t, ClassRec*> Classes;
    bool CoreInit = false;

    CoreState() {
        Slots.reserve(4096);
        Slot zero = {nullptr, 1};
        Slots.push_back(zero);            // slot 0 is never used
    }
};

// Never destroyed: objects may be released while the process unloads.
CoreState& State() {
    static CoreState* s = new CoreState();
    return *s;
}

intptr_t NoDispatch(KROOBJ, int, int, intptr_t, intptr_t) { return 0; }

KroClassDescriptor g_ObjectClass = {60, 0, 0, KRO_CLASS_OBJECT, 0, nullptr, nullptr, nullptr,
                                    nullptr, 0, nullptr, {0, 0, 0, 0}};

inline KROOBJ Encode(uint32_t index, uint32_t gen) {
    return (KROOBJ)((((gen & kGenMask) << kIndexBits) | index) ^ kObjKey);
}

// The object a handle names, or null. Under the table lock.
Obj* FindLocked(CoreState& s, KROOBJ h) {
    if (!h) return nullptr;
    uint32_t v = (uint32_t)h ^ kObjKey;
    uint32_t index = v & kIndexMask;
    uint32_t gen = v >> kIndexBits;
    if (index == 0 || index >= s.Slots.size()) return nullptr;
    const Slot& sl = s.Slots[index];
    if (!sl.Ptr || (sl.Gen & kGenMask) != gen) return nullptr;
    return sl.Ptr;
}

bool TryAddRef(Obj* o) {
    int32_t n = o->Refs.load(std::memory_order_relaxed);
    while (n > 0) {
        if (o->Refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

// A use of an object for the length of one call: holds a reference when the
// object is alive, none while it is being destroyed (only its destroyer uses it
// then).
struct Use {
    Obj* O = nullptr;
    bool Ref = false;
    explicit Use(KROOBJ h) {
        CoreState& s = State();
        AcquireSRWLockShared(&s.Lock);
        Obj* o = FindLocked(s, h);
        if (o) {
            if (TryAddRef(o)) {
                O = o;
                Ref = true;
            } else if (o->Dying.load() == GetCurrentThreadId()) {
                O = o;  // a destroy hook calling on its own object
            }
        }
        ReleaseSRWLockShared(&s.Lock);
    }
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
};

void ChainOf(ClassRec* c, std::vector<ClassRec*>& out) {
    out.clear();
    for (; c; c = c->Base) out.push_back(c);  // most-derived first
}

void FreeObject(Obj* o) {
    CoreState& s = State();
    {
        AcquireSRWLockExclusive(&s.Lock);
        uint32_t index = ((uint32_t)o->Handle ^ kObjKey) & kIndexMask;
        Slot& sl = s.Slots[index];
        sl.Ptr = nullptr;
        sl.Gen = (sl.Gen + 1) & kGenMask;
        if (sl.Gen == 0) sl.Gen = 1;
        try { s.FreeSlots.push_back(index); } catch (...) {}  // the slot is lost, nothing else
        ReleaseSRWLockExclusive(&s.Lock);
    }
    o->~Obj();
    free(o);
    s.Live--;
}

// Destroy hooks most-derived first, then the memory. A failed copy skips the
// `skipDerived` most-derived classes, whose data never became sound.
void Destroy(Obj* o, size_t skipDerived = 0) {
    o->Dying.store(GetCurrentThreadId());
    std::vector<ClassRec*> chain;
    try { ChainOf(o->Class, chain); } catch (...) {}
    for (size_t i = skipDerived; i < chain.size(); i++) {
        KroDestroyHookFn fn = chain[i]->Desc ? chain[i]->Desc->Destroy : nullptr;
        if (fn) fn(o->Handle);
    }
    FreeObject(o);
}

void DropRef(Obj* o) {
    int32_t n = o->Refs.load(std::memory_order_relaxed);
    while (n > 0) {
        if (o->Refs.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
            if (n == 1) Destroy(o);
            return;
        }
    }
}

Use::~Use() {
    if (O && Ref) DropRef(O);
}

// A new object of a class with zeroed data, in the table, with one reference.
Obj* NewObject(ClassRec* c) {
    CoreState& s = State();
    size_t bytes = Obj::HeaderSize() + c->TotalSize;
    void* mem = calloc(1, bytes);
    if (!mem) return nullptr;
    Obj* o = new (mem) Obj();
    o->Class = c;
    o->Refs.store(1);
    o->Dying.store(0);
    AcquireSRWLockExclusive(&s.Lock);
    uint32_t index = 0;
    bool ok = true;
    try {
        if (!s.FreeSlots.empty()) {
            index = s.FreeSlots.back();
            s.FreeSlots.pop_back();
        } else if (s.Slots.size() <= kIndexMask) {
            Slot fresh = {nullptr, 1};
            s.Slots.push_back(fresh);
            index = (uint32_t)s.Slots.size() - 1;
        } else {
            ok = false;
        }
    } catch (...) {
        ok = false;
    }
    if (ok) {
        s.Slots[index].Ptr = o;
        o->Handle = Encode(index, s.Slots[index].Gen);
    }
    ReleaseSRWLockExclusive(&s.Lock);
    if (!ok) {
        o->~Obj();
        free(mem);
        return nullptr;
    }
    s.Live++;
    return o;
}

ClassRec* FindClass(uint32_t code) {
    CoreState& s = State();
    AcquireSRWLockShared(&s.ClassLock);
    auto it = s.Classes.find(code);
    ClassRec* c = it == s.Classes.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&s.ClassLock);
    return c;
}

}  // namespace

extern "C" {

int Kro0RegisterClass(KroClassDescriptor* desc, int flags) {
    (void)flags;
    if (!desc || desc->ClassCode == 0 || desc->Size < sizeof(KroClassDescriptor)) return 0;
    if (desc->DataSize > 0x10000000u) return 0;
    CoreState& s = State();
    AcquireSRWLockExclusive(&s.ClassLock);
    int result = 0;
    auto it = s.Classes.find(desc->ClassCode);
    if (it != s.Classes.end()) {
        result = it->second->Desc == desc ? 1 : 0;
    } else {
        ClassRec* base = nullptr;
        bool ok = true;
        if (desc->BaseClass) {
            auto b = s.Classes.find(desc->BaseClass);
            if (b == s.Classes.end()) ok = false;
            else base = b->second;
        }
        // a class may not appear twice in its own chain
        for (ClassRec* c = base; ok && c; c = c->Base)
            if (c->Code == desc->ClassCode) ok = false;
        if (ok) {
            ClassRec* rec = new (std::nothrow) ClassRec();
            if (rec) {
                rec->Desc = desc;
                rec->Code = desc->ClassCode;
                rec->Base = base;
                rec->Offset = base ? base->TotalSize : 0;
                rec->DataSize = desc->DataSize;
                rec->TotalSize = rec->Offset + ((desc->DataSize + 7) & ~size_t(7));
                KroDispatchFn inherited = base ? base->Dispatch : &NoDispatch;
                rec->Dispatch = desc->Dispatch ? desc->Dispatch : inherited;
                desc->BaseDispatch = inherited;
                try {
                    s.Classes[rec->Code] = rec;
                    result = 1;
                } catch (...) {
                    delete rec;
                }
            }
        }
    }
    ReleaseSRWLockExclusive(&s.ClassLock);
    return result;
}

int Kro0UnregisterClass(uint32_t classCode) {
    CoreState& s = State();
    AcquireSRWLockExclusive(&s.ClassLock);
    // The record stays: live objects of the class (and classes derived from
    // it) still point at it.
    size_t n = s.Classes.erase(classCode);
    ReleaseSRWLockExclusive(&s.ClassLock);
    return n ? 1 : 0;
}

void* Kro0GetObjDataC(const KroClassDescriptor* desc, KROOBJ obj) {
    if (!desc) return nullptr;
    CoreState& s = State();
    AcquireSRWLockShared(&s.Lock);
    Obj* o = FindLocked(s, obj);
    void* p = nullptr;
    if (o) {
        ClassRec* match = nullptr;
        for (ClassRec* c = o->Class; c; c = c->Base)
            if (c->Desc == desc) { match = c; break; }
        if (!match)
            for (ClassRec* c = o->Class; c; c = c->Base)
                if (c->Code == desc->ClassCode) { match = c; break; }
        if (match && match->DataSize) p = o->Data() + match->Offset;
    }
    ReleaseSRWLockShared(&s.Lock);
    return p;
}

uint32_t Kro0GetClass(KROOBJ obj) {
    CoreState& s = State();
    AcquireSRWLockShared(&s.Lock);
    Obj* o = FindLocked(s, obj);
    uint32_t code = o ? o->Class->Code : 0;
    ReleaseSRWLockShared(&s.Lock);
    return code;
}

int Kro0IsKindOf(KROOBJ obj, uint32_t classCode) {
    CoreState& s = State();
    AcquireSRWLockShared(&s.Lock);
    Obj* o = FindLocked(s, obj);
    int yes = 0;
    for (ClassRec* c = o ? o->Class : nullptr; c; c = c->Base)
        if (c->Code == classCode) { yes = 1; break; }
    ReleaseSRWLockShared(&s.Lock);
    return yes;
}

KROOBJ Kro0CreateObj(uint32_t classCode) {
    ClassRec* c = FindClass(classCode);
    if (!c) return 0;
    Obj* o = NewObject(c);
    if (!o) return 0;
    std::vector<ClassRec*> chain;
    try {
        ChainOf(c, chain);
    } catch (...) {
        FreeObject(o);
        return 0;
    }
    for (size_t i = chain.size(); i-- > 0;) {
        KroInitHookFn fn = chain[i]->Desc->Init;
        if (fn) fn(o->Handle);
    }
    return o->Handle;
}

KROOBJ Kro0Retain(KROOBJ obj) {
    if (!obj) return 0;
    CoreState& s = State();
    AcquireSRWLockShared(&s.Lock);
    Obj* o = FindLocked(s, obj);
    if (o) TryAddRef(o);
    ReleaseSRWLockShared(&s.Lock);
    return obj;
}

void Kro0Release(KROOBJ obj) {
    if (!obj) return;
    CoreState& s = State();
    AcquireSRWLockShared(&s.Lock);
    Obj* o = FindLocked(s, obj);
    bool last = false;
    if (o) {
        int32_t n = o->Refs.load(std::memory_order_relaxed);
        while (n > 0) {
            if (o->Refs.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
                last = n == 1;
                break;
            }
        }
    }
    ReleaseSRWLockShared(&s.Lock);
    if (last) Destroy(o);
}

KROOBJ Kro0CopyObject(KROOBJ obj) {
    Use src(obj);
    if (!src.O) return 0;
    ClassRec* c = src.O->Class;
    Obj* o = NewObject(c);
    if (!o) return 0;
    memcpy(o->Data(), src.O->Data(), c->TotalSize);
    std::vector<ClassRec*> chain;
    try {
        ChainOf(c, chain);
    } catch (...) {
        memset(o->Data(), 0, c->TotalSize);
        FreeObject(o);
        return 0;
    }
    // copy hooks base first; chain[] is most-derived first
    for (size_t i = chain.size(); i-- > 0;) {
        KroCopyHookFn fn = chain[i]->Desc->Copy;
        if (fn && !fn(obj, o->Handle)) {
            // classes i and more derived never got a sound copy: zero them, and
            // let the base classes that did undo theirs
            for (size_t k = 0; k <= i; k++) {
                if (chain[k]->DataSize)
                    memset(o->Data() + chain[k]->Offset, 0, chain[k]->DataSize);
            }
            o->Refs.store(0);
            Destroy(o, i + 1);
            return 0;
        }
    }
    return o->Handle;
}

int32_t Kro0RefCount(KROOBJ obj) {
    CoreState& s = State();
    AcquireSRWLockShared(&s.Lock);
    Obj* o = FindLocked(s, obj);
    int32_t n = o ? o->Refs.load() : 0;
    ReleaseSRWLockShared(&s.Lock);
    return n;
}

int32_t Kro0LiveObjectCount(void) {
    return State().Live.load();
}

intptr_t Kro0Inter(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    Use u(obj);
    if (!u.O) return 0;
    KroDispatchFn fn = u.O->Class->Dispatch;
    return fn ? fn(obj, group, op, a, b) : 0;
}

int Kro0InitCore(void) {
    CoreState& s = State();
    AcquireSRWLockExclusive(&s.ClassLock);
    bool done = s.CoreInit;
    ReleaseSRWLockExclusive(&s.ClassLock);
    if (done) return 1;
    int ok = Kro0RegisterClass(&g_ObjectClass, 0);
    if (ok) {
        AcquireSRWLockExclusive(&s.ClassLock);
        s.CoreInit = true;
        ReleaseSRWLockExclusive(&s.ClassLock);
    }
    return ok;
}

void Kro0UninitCore(void) {
    CoreState& s = State();
    AcquireSRWLockExclusive(&s.ClassLock);
    bool was = s.CoreInit;
    s.CoreInit = false;
    ReleaseSRWLockExclusive(&s.ClassLock);
    if (was) Kro0UnregisterClass(KRO_CLASS_OBJECT);
}

}  // extern "C"
