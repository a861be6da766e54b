// Classes of the engine, the registry of control kinds, start-up and shut-down.
#include "UiInternal.h"
#include "Album.h"

#include <string.h>

namespace kroui {

// The dispatchers return intptr_t, so one reply type carries integers, window handles and object
// handles alike. They are declared up here because the descriptors below take their addresses.
intptr_t LoaderDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);
intptr_t DocDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);
intptr_t StringDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);
void ReleaseDocData(DocData* d);
void ThreadEnded();

namespace {

HINSTANCE g_Instance = nullptr;
// Each flag is set only after its Kro0Init function has succeeded completely, so a failed start
// can be tried again.
bool g_Engine = false, g_Common = false, g_CommonET = false, g_Inter = false;

// ---- the control base class ----

void ControlInit(KROOBJ obj);
void ControlDestroy(KROOBJ obj);
int ControlCopy(KROOBJ src, KROOBJ dst);
// Forwards an operation to the virtual Op of the C++ control behind the object. An object without
// a control answers 0.
intptr_t ControlDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    Control* c = GetControl(obj);
    return c ? c->Op(group, op, a, b) : 0;
}

// An object of this class stores a single pointer; the Control itself lives on the heap. The kinds
// registered below add no hooks or data of their own, so they rely on this descriptor through
// BaseClass.
KroClassDescriptor g_ControlDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_UI_CONTROL, sizeof(void*),
                                    ControlInit, ControlDestroy, ControlCopy, ControlDispatch,
                                    0, nullptr, {0, 0, 0, 0}};

// The fallback of FindKindOfObject. It is not put in Kinds(), so a search by name does not find
// it.
KindInfo g_PlainKind = {"control", KRO_CLASS_UI_CONTROL, NewPlainControl, true, false, 0, {}, true, false};

// The vector is created on first use and not deleted, so it exists whenever static data is set up
// or torn down.
std::vector<KindInfo*>& Kinds() {
    static std::vector<KindInfo*>* v = new std::vector<KindInfo*>();
    return *v;
}

Control** ControlSlot(KROOBJ obj) {
    return (Control**)Kro0GetObjDataC(&g_ControlDesc, obj);
}

// The kind is never null here, because FindKindOfObject falls back to the plain kind. Self is
// stored without a retain: a control that held a reference to its own object would keep it alive
// for good.
Control* MakeControl(KROOBJ obj) {
    const KindInfo* k = FindKindOfObject(obj);
    Control* c = k->Factory();
    c->Self = obj;
    c->Kind = k;
    c->Thread = GetCurrentThreadId();
    return c;
}

void ControlInit(KROOBJ obj) {
    Control** slot = ControlSlot(obj);
    // A slot that is already filled is left alone, so a repeated init does not replace a living
    // control.
    if (!slot || *slot) return;
    *slot = MakeControl(obj);
    RegisterControlThread(obj, GetCurrentThreadId());
    ThreadWindow(true);
}

// Takes the control down while its object still exists. Windows go first, with the tree still
// whole, then the children, then the control.
void ControlDestroy(KROOBJ obj) {
    Control** slot = ControlSlot(obj);
    if (!slot || !*slot) return;
    Control* c = *slot;
    ForgetControl(c);
    UnrealizeTree(c);
    std::vector<KROOBJ> kids;
    // The list is emptied before any release, so code that runs during a child's destruction finds
    // no half-released entries in it.
    kids.swap(c->Children);
    for (KROOBJ k : kids) {
        // A child may survive because someone else holds a reference; its Parent must not point to
        // the control deleted below.
        if (Control* kc = GetControl(k)) kc->Parent = nullptr;
        Kro0Release(k);
    }
    UnregisterControlThread(obj);
    *slot = nullptr;
    // The slot is already null here, so GetControl answers null while the destructor runs.
    delete c;
}

// Builds a separate control for dst, copies the settings, then copies the children one by one.
// Returns 0 when there is nothing to copy.
int ControlCopy(KROOBJ src, KROOBJ dst) {
    Control** dslot = ControlSlot(dst);
    Control* s = GetControl(src);
    if (!dslot) return 0;
    *dslot = nullptr;  // the byte copy named the source's object
    if (!s) return 0;
    Control* c = MakeControl(dst);
    c->CopyFrom(*s);
    // The copy starts outside any tree, surface or window; sharing the source's window or timer
    // would let one control destroy what the other uses.
    c->Parent = nullptr;
    c->Surf = nullptr;
    c->Wnd = nullptr;
    c->TimerId = 0;
    *dslot = c;
    RegisterControlThread(dst, GetCurrentThreadId());
    for (size_t i = 0; s->CopiesChildren() && i < s->Children.size(); i++) {
        KROOBJ k = Kro0CopyObject(s->Children[i]);
        Control* kc = GetControl(k);
        if (kc) AttachChild(c, kc, -1);
        // Drops the reference that came with the new copy. The one belonging to the parent's list
        // is released in ControlDestroy.
        Kro0Release(k);
    }
    return 1;
}

// ---- loader, document, string item, surface ----

template <class T>
T** Slot(const KroClassDescriptor* d, KROOBJ obj) {
    // The cast is unchecked: T must be the type whose pointer the hooks of descriptor d store.
    return (T**)Kro0GetObjDataC(d, obj);
}

// Hooks and descriptors refer to each other, so the descriptors are declared before the hooks and
// defined after them.
extern KroClassDescriptor g_LoaderDesc, g_DocDesc, g_StringDesc, g_SurfaceDesc;

void LoaderInit(KROOBJ o) { if (auto s = Slot<LoaderData>(&g_LoaderDesc, o)) *s = new LoaderData(); }
void LoaderDestroy(KROOBJ o) {
    if (auto s = Slot<LoaderData>(&g_LoaderDesc, o)) { delete *s; *s = nullptr; }
}
// Gives dst its own LoaderData. The old value of *d is overwritten and not deleted, since after
// the byte copy it is the source's pointer.
int LoaderCopy(KROOBJ src, KROOBJ dst) {
    auto s = Slot<LoaderData>(&g_LoaderDesc, src);
    auto d = Slot<LoaderData>(&g_LoaderDesc, dst);
    if (!s || !d) return 0;
    *d = *s ? new LoaderData(**s) : new LoaderData();
    return *d ? 1 : 0;
}
void DocInit(KROOBJ o) { if (auto s = Slot<DocData>(&g_DocDesc, o)) *s = new DocData(); }
void DocDestroy(KROOBJ o) {
    if (auto s = Slot<DocData>(&g_DocDesc, o)) {
        DocData* d = *s;
        *s = nullptr;
        // The slot is cleared first, so GetDocData on this object answers null while its data is
        // being released.
        ReleaseDocData(d);
        delete d;
    }
}
// Refuses the copy. Documents and surfaces use it, as their data stands for things that a byte
// copy cannot double.
int NoCopy(KROOBJ, KROOBJ) { return 0; }
void StringInit(KROOBJ o) { if (auto s = Slot<StringData>(&g_StringDesc, o)) *s = new StringData(); }
void StringDestroy(KROOBJ o) {
    if (auto s = Slot<StringData>(&g_StringDesc, o)) { delete *s; *s = nullptr; }
}
int StringCopy(KROOBJ src, KROOBJ dst) {
    auto s = Slot<StringData>(&g_StringDesc, src);
    auto d = Slot<StringData>(&g_StringDesc, dst);
    if (!s || !d) return 0;
    *d = *s ? new StringData(**s) : new StringData();
    return *d ? 1 : 0;
}
void SurfaceInit(KROOBJ o) {
    if (auto s = Slot<Surface>(&g_SurfaceDesc, o)) {
        *s = new Surface();
        (*s)->Self = o;
    }
}
void SurfaceDestroy(KROOBJ o) {
    if (auto s = Slot<Surface>(&g_SurfaceDesc, o)) {
        Surface* sf = *s;
        if (!sf) return;
        // Must come before the delete: it destroys the window and releases the root and the
        // document through the Surface.
        DetachSurfaceObject(sf);
        *s = nullptr;
        delete sf;
    }
}
intptr_t SurfaceDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    Surface* s = GetSurfaceData(obj);
    if (!s) return 0;
    switch (KRO_OP(group, op)) {
    case KRO_GET_HWND: return (intptr_t)s->Host;
    // The root is handed out without an extra reference; a caller that keeps it must retain it.
    case KRO_GET_DOCUMENT_ROOT: return (intptr_t)s->Root;
    case KRO_GET_NAME: return CopyOut(s->FormName, (char*)b, a);
    default: return 0;
    }
}

KroClassDescriptor g_LoaderDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_UI_LOADER, sizeof(void*), LoaderInit,
                                   LoaderDestroy, LoaderCopy, LoaderDispatch, 0, nullptr, {0, 0, 0, 0}};
KroClassDescriptor g_DocDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_UI_DOCUMENT, sizeof(void*), DocInit,
                                DocDestroy, NoCopy, DocDispatch, 0, nullptr, {0, 0, 0, 0}};
KroClassDescriptor g_StringDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_UI_STRING, sizeof(void*), StringInit,
                                   StringDestroy, StringCopy, StringDispatch, 0, nullptr, {0, 0, 0, 0}};
KroClassDescriptor g_SurfaceDesc = {60, 0, KRO_CLASS_OBJECT, KRO_CLASS_UI_SURFACE, sizeof(void*), SurfaceInit,
                                    SurfaceDestroy, NoCopy, SurfaceDispatch, 0, nullptr, {0, 0, 0, 0}};

// ---- the built-in kinds ----

#define KIND(name, code, factory, children, items, set) \
    {name, code, factory, children, items, set, {}, false, false}
// The last argument of each row decides which start-up function registers it. Names and class
// codes must be unique, or RegisterKind refuses the later entry.
KindInfo g_BuiltIn[] = {
    KIND("vbox", KRO_CLASS_UI_VBOX, NewVBox, true, false, KIND_SET_COMMON),
    KIND("hbox", KRO_CLASS_UI_HBOX, NewHBox, true, false, KIND_SET_COMMON),
    KIND("panel", KRO_CLASS_UI_PANEL, NewPanel, true, false, KIND_SET_COMMON),
    KIND("radiogroup", KRO_CLASS_UI_RADIOGROUP, NewRadioGroup, true, false, KIND_SET_COMMON),
    KIND("view", KRO_CLASS_UI_VIEW, NewView, false, false, KIND_SET_COMMON),
    KIND("picture", KRO_CLASS_UI_PICTURE, NewPicture, false, false, KIND_SET_COMMON),
    KIND("area", KRO_CLASS_UI_AREA, NewArea, false, false, KIND_SET_COMMON),
    KIND("button", KRO_CLASS_UI_BUTTON, NewButton, false, false, KIND_SET_COMMON),
    KIND("check", KRO_CLASS_UI_CHECK, NewCheck, false, false, KIND_SET_COMMON),
    KIND("radio", KRO_CLASS_UI_RADIO, NewRadio, false, false, KIND_SET_COMMON),
    KIND("edit", KRO_CLASS_UI_EDIT, NewEdit, false, false, KIND_SET_COMMON),
    KIND("combo", KRO_CLASS_UI_COMBO, NewCombo, false, true, KIND_SET_COMMON_ET),
    KIND("list", KRO_CLASS_UI_LIST, NewList, false, true, KIND_SET_COMMON_ET),
    KIND("scrollbar", KRO_CLASS_UI_SCROLLBAR, NewScrollBar, false, false, KIND_SET_COMMON_ET),
    KIND("slider", KRO_CLASS_UI_SLIDER, NewSlider, true, false, KIND_SET_COMMON_ET),
    KIND("progress", KRO_CLASS_UI_PROGRESS, NewProgress, false, false, KIND_SET_COMMON_ET),
    KIND("album", KRO_CLASS_UI_ALBUM, NewAlbum, false, false, KIND_SET_COMMON_ET),
    // made by the album only: their names are no .wui words
    KIND("album table", KRO_CLASS_UI_ALBUM_TABLE, NewAlbumTable, false, false, KIND_SET_COMMON_ET),
    KIND("album slot", KRO_CLASS_UI_ALBUM_SLOT, NewAlbumSlot, true, false, KIND_SET_COMMON_ET),
};
#undef KIND

// Goes on after a failure, so the other kinds of the set are still registered. A retry is
// harmless, as RegisterKind returns 1 for those already done.
int RegisterBuiltInSet(int set) {
    int ok = 1;
    for (KindInfo& k : g_BuiltIn)
        if (k.Set == set && !RegisterKind(&k)) ok = 0;
    return ok;
}

}  // namespace

HINSTANCE DllInstance() { return g_Instance; }
bool EngineUp() { return g_Engine; }
bool InterUp() { return g_Inter; }
const KroClassDescriptor* ControlDescriptor() { return &g_ControlDesc; }

// Also serves as the test for a living control: code that fires events retains the object and asks
// again afterwards, because a handler may have destroyed the control.
Control* GetControl(KROOBJ obj) {
    if (!obj) return nullptr;
    Control** slot = ControlSlot(obj);
    return slot ? *slot : nullptr;
}

Surface* GetSurfaceData(KROOBJ obj) {
    if (!obj) return nullptr;
    Surface** s = Slot<Surface>(&g_SurfaceDesc, obj);
    return s ? *s : nullptr;
}

LoaderData* GetLoaderData(KROOBJ obj) {
    LoaderData** s = obj ? Slot<LoaderData>(&g_LoaderDesc, obj) : nullptr;
    return s ? *s : nullptr;
}
DocData* GetDocData(KROOBJ obj) {
    DocData** s = obj ? Slot<DocData>(&g_DocDesc, obj) : nullptr;
    return s ? *s : nullptr;
}
StringData* GetStringData(KROOBJ obj) {
    StringData** s = obj ? Slot<StringData>(&g_StringDesc, obj) : nullptr;
    return s ? *s : nullptr;
}

// Registers a kind's class and lists it. The list keeps the pointer, so the KindInfo must outlive
// the engine's use of it.
int RegisterKind(KindInfo* kind) {
    if (!kind || !kind->Name || !kind->ClassCode || !kind->Factory) return 0;
    // The class derives from the control class, which is registered only once the engine is up.
    if (!g_Engine) return 0;
    auto& v = Kinds();
    bool listed = false;
    for (KindInfo* k : v) {
        // The same entry may come back after UnregisterKind, which leaves it in the list; a
        // different entry with the same code or name is refused.
        if (k == kind) listed = true;
        else if (k->ClassCode == kind->ClassCode || strcmp(k->Name, kind->Name) == 0) return 0;
    }
    if (kind->Registered) return 1;
    memset(&kind->Desc, 0, sizeof kind->Desc);
    kind->Desc.Size = sizeof(KroClassDescriptor);
    kind->Desc.BaseClass = KRO_CLASS_UI_CONTROL;
    kind->Desc.ClassCode = kind->ClassCode;
    kind->ForeignClass = false;
    if (!Kro0RegisterClass(&kind->Desc, 0)) {
        // An external kind may bring its own class, registered beforehand by
        // its library and derived from the control class.
        if (kind->Set != KIND_SET_EXTRA) return 0;
        // Remembered so that UnregisterKind leaves the class to the library that registered it.
        kind->ForeignClass = true;
    }
    kind->Registered = true;
    if (!listed) v.push_back(kind);
    return 1;
}

void UnregisterKind(KindInfo* k) {
    if (!k || !k->Registered) return;
    if (!k->ForeignClass) Kro0UnregisterClass(k->ClassCode);
    k->Registered = false;
}

// Set 0 means all kinds, whatever their set.
void UnregisterKindSet(int set) {
    for (KindInfo* k : Kinds())
        if (set == 0 || k->Set == set) UnregisterKind(k);
}

// The comparison ignores case, so "VBox" finds "vbox". Unregistered kinds are passed over, though
// they stay listed.
const KindInfo* FindKindByName(const std::string& name) {
    for (KindInfo* k : Kinds())
        if (k->Registered && lstrcmpiA(k->Name, name.c_str()) == 0) return k;
    return nullptr;
}

// Looks for the exact class code first and for an ancestor only then; a single pass with
// Kro0IsKindOf could stop at a base kind listed before the exact one.
const KindInfo* FindKindOfObject(KROOBJ obj) {
    uint32_t code = Kro0GetClass(obj);
    for (KindInfo* k : Kinds())
        if (k->ClassCode == code) return k;
    for (KindInfo* k : Kinds())
        if (Kro0IsKindOf(obj, k->ClassCode)) return k;
    return &g_PlainKind;
}

}  // namespace kroui

using namespace kroui;

extern "C" {

int Kro0InitEngine(void) {
    if (g_Engine) return 1;
    Kro0InitCore();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    // Comes before all kinds, as it is their base class; without it the engine does not start.
    if (!Kro0RegisterClass(&g_ControlDesc, 0)) return 0;
    Kro0RegisterClass(&g_LoaderDesc, 0);
    Kro0RegisterClass(&g_DocDesc, 0);
    Kro0RegisterClass(&g_StringDesc, 0);
    Kro0RegisterClass(&g_SurfaceDesc, 0);
    RegisterSurfaceClasses();
    RegisterThreadWindowClass();
    g_Engine = true;
    return 1;
}

// Runs in the reverse order of start-up: kinds first, the control class they derive from last.
void Kro0UninitEngine(void) {
    if (!g_Engine) return;
    Kro0UninitInter();
    Kro0UninitCommonET();
    Kro0UninitCommon();
    // Catches the external kinds, and also built-in ones left by a set whose start-up failed
    // halfway, since its flag was not set and its own shut-down returned early.
    UnregisterKindSet(0);
    Kro0UnregisterClass(KRO_CLASS_UI_SURFACE);
    Kro0UnregisterClass(KRO_CLASS_UI_STRING);
    Kro0UnregisterClass(KRO_CLASS_UI_DOCUMENT);
    Kro0UnregisterClass(KRO_CLASS_UI_LOADER);
    Kro0UnregisterClass(KRO_CLASS_UI_CONTROL);
    g_Engine = false;
}

// The start-up functions chain: CommonET calls this one, and this one calls the engine's, so a
// caller needs only the highest level it uses.
int Kro0InitCommon(void) {
    if (g_Common) return 1;
    if (!Kro0InitEngine()) return 0;
    if (!RegisterBuiltInSet(KIND_SET_COMMON)) return 0;
    g_Common = true;
    return 1;
}

void Kro0UninitCommon(void) {
    if (!g_Common) return;
    UnregisterKindSet(KIND_SET_COMMON);
    g_Common = false;
}

int Kro0InitCommonET(void) {
    if (g_CommonET) return 1;
    if (!Kro0InitCommon()) return 0;  // the combo's edit part is a common kind
    if (!RegisterBuiltInSet(KIND_SET_COMMON_ET)) return 0;
    // On failure the kinds stay registered and the flag stays false, so the next call repeats only
    // what is still missing.
    if (!RegisterCatalogClass() || !RegisterAlbumWindowClass()) return 0;
    g_CommonET = true;
    return 1;
}

// Takes down this level only; the common kinds and the engine stay up.
void Kro0UninitCommonET(void) {
    if (!g_CommonET) return;
    UnregisterKindSet(KIND_SET_COMMON_ET);
    UnregisterCatalogClass();
    g_CommonET = false;
}

int Kro0InitInter(void) {
    if (g_Inter) return 1;
    if (!Kro0InitEngine()) return 0;
    if (!RegisterThreadWindowClass()) return 0;
    g_Inter = true;
    return 1;
}

void Kro0UninitInter(void) {
    g_Inter = false;
}

BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
    // The instance is needed by each later window class registration and window creation, so it is
    // stored at load time.
    if (reason == DLL_PROCESS_ATTACH) g_Instance = inst;
    else if (reason == DLL_THREAD_DETACH) ThreadEnded();
    return TRUE;
}

}  // extern "C"

