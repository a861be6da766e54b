// Control kinds whose window comes from another library: the engine makes a
// child window of the library's window class for each such control, lays it
// out like any control and hands it the operations the engine does not answer.
#include "UiInternal.h"

#include <string.h>
#include <list>

namespace kroui {

namespace {

const char* const kOpMessageName = "KroUI.ControlOp";
UINT g_OpMessage = 0;

struct ExternalKind {
    KindInfo    Info;
    std::string Name;
    std::string WindowClass;
    HINSTANCE   Instance = nullptr;
    DWORD       Style = 0, ExStyle = 0;
    int         Width = 0, Height = 0;
};

// Kinds stay allocated after they are unregistered: controls made from them
// may live on and keep pointing at their kind.
std::list<ExternalKind>& ExternalKinds() {
    static std::list<ExternalKind>* l = new std::list<ExternalKind>();
    return *l;
}

bool ValidKindName(const char* s) {
    if (!s || !*s) return false;
    for (const char* p = s; *p; p++) {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

ExternalKind* KindOfControl(const Control* c) {
    for (ExternalKind& k : ExternalKinds())
        if (&k.Info == c->Kind) return &k;
    return nullptr;
}

struct ExternalCtl : Control {
    bool IsWindowed() const override { return true; }
    KroSize ContentSize() override {
        ExternalKind* k = KindOfControl(this);
        KroSize s = {k ? k->Width : 0, k ? k->Height : 0};
        return s;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        ExternalKind* k = KindOfControl(this);
        if (!k) return nullptr;
        // The control's handle is the window's creation parameter, so the
        // library's window procedure knows its control from WM_NCCREATE on.
        return CreateWindowExA(k->ExStyle, k->WindowClass.c_str(), Text.c_str(), style | k->Style, x, y, w, h,
                               parent, nullptr, k->Instance, (LPVOID)Self);
    }
    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        if (IsBaseOp(KRO_OP(group, op))) return Control::Op(group, op, a, b);
        if (!Wnd || !g_OpMessage) return 0;
        KroControlOp rec = {Self, a, b};
        return (intptr_t)SendMessageA(Wnd, g_OpMessage, (WPARAM)KRO_OP(group, op), (LPARAM)&rec);
    }
};

Control* NewExternal() { return new ExternalCtl(); }

}  // namespace

}  // namespace kroui

using namespace kroui;

extern "C" {

UINT KroUIControlOpMessage(void) {
    if (!g_OpMessage) g_OpMessage = RegisterWindowMessageA(kOpMessageName);
    return g_OpMessage;
}

int KroUIRegisterControlKind(const KroControlKind* kind) {
    if (!EngineUp() || !kind || kind->Size < sizeof(KroControlKind)) return 0;
    if (!ValidKindName(kind->KindName) || !kind->WindowClass || !*kind->WindowClass || !kind->ClassCode) return 0;
    if (kind->Width < 0 || kind->Height < 0) return 0;
    KroUIControlOpMessage();
    ExternalKind* entry = nullptr;
    for (ExternalKind& k : ExternalKinds()) {
        if (lstrcmpiA(k.Name.c_str(), kind->KindName) != 0) continue;
        if (k.Info.Registered) return 0;  // the word is taken
        entry = &k;
    }
    if (FindKindByName(kind->KindName)) return 0;  // a built-in or another library's kind
    if (!entry) {
        ExternalKinds().emplace_back();
        entry = &ExternalKinds().back();
    }
    entry->Name = kind->KindName;
    entry->WindowClass = kind->WindowClass;
    entry->Instance = kind->Instance;
    entry->Style = kind->Style & ~(DWORD)(WS_POPUP | WS_CHILD | WS_VISIBLE | WS_DISABLED);
    entry->ExStyle = kind->ExStyle;
    entry->Width = kind->Width;
    entry->Height = kind->Height;
    KindInfo& info = entry->Info;
    info.Name = entry->Name.c_str();
    info.ClassCode = kind->ClassCode;
    info.Factory = NewExternal;
    info.TakesChildren = false;
    info.TakesItems = false;
    info.Set = KIND_SET_EXTRA;
    info.ForeignClass = false;  // RegisterKind finds out
    return RegisterKind(&info);
}

int KroUIUnregisterControlKind(const char* kindName) {
    if (!kindName) return 0;
    for (ExternalKind& k : ExternalKinds()) {
        if (lstrcmpiA(k.Name.c_str(), kindName) != 0 || !k.Info.Registered) continue;
        UnregisterKind(&k.Info);
        return 1;
    }
    return 0;
}

KROOBJ KroUIControlOfWindow(HWND window) {
    Control* c = ControlOfWindow(window);
    return c ? c->Self : 0;
}

}  // extern "C"
