// Internal declarations of the UI engine, shared by its source files.
#pragma once
#include <stdint.h>
#include <windows.h>
#include <commctrl.h>
#include <memory>
#include <string>
#include <vector>
#include <map>
#include "KroUI.h"

namespace kroui {

// ---------------------------------------------------------------------------
// .wui parsing (WuiParser.cpp)
// ---------------------------------------------------------------------------
struct WuiAttr {
    std::string Key;
    std::string Value;
    bool        Quoted = false;
    int         Line = 0;
};

struct WuiNode {
    std::string Kind;
    std::string Name;
    int         Line = 0;
    std::vector<WuiAttr> Attrs;
    std::vector<std::unique_ptr<WuiNode>> Children;
    std::vector<std::string> Items;
};

struct WuiFile {
    std::map<int32_t, std::string> Strings;
    std::unique_ptr<WuiNode> Root;
};

// Parses the text of a .wui file; fileName is used in messages only.
// False with err = "<fileName>(<line>): <message>" on any rule broken.
bool ParseWui(const char* text, size_t length, const std::string& fileName, WuiFile& out,
              std::string& err);
// Reads a file (at most 4 MB) into text; false with err on failure.
bool ReadWuiFile(const std::string& path, std::string& text, std::string& err);
// Parses a number token (decimal, optionally negative, or 0x hex) into v.
bool ParseNumber(const std::string& s, long long& v);
// Attribute values of controls: a number within lo..hi, or 0/1; false with err.
bool IntAttr(const WuiAttr& a, int& out, std::string& err, long long lo = -100000, long long hi = 100000);
bool BoolAttr(const WuiAttr& a, bool& out, std::string& err);

// ---------------------------------------------------------------------------
// Control kinds (Registry.cpp)
// ---------------------------------------------------------------------------
struct Control;
typedef Control* (*KindFactory)();

enum KindSet { KIND_SET_COMMON = 1, KIND_SET_COMMON_ET = 2, KIND_SET_EXTRA = 3 };

// A control kind: the word used in .wui files, its KroCore class (derived
// from KRO_CLASS_UI_CONTROL) and the C++ type behind it.
//
// Adding a kind of the engine's own: derive
// a struct from Control (override ContentSize, Paint or IsWindowed/CreateWnd,
// OnCommand/OnScroll/OnNotify, SetAttr for its attributes, CopyFrom, and Op
// for its operation group, passing the rest to Control::Op); give it a
// factory and a static KindInfo {word, class code, factory, takes children,
// takes items, KIND_SET_EXTRA}; call RegisterKind from the start-up call that
// owns it and UnregisterKindSet from the matching shut-down. The loader then
// knows the word, Kro0CreateObj(class code) makes the control, and every
// common operation, layout, event and automation call works on it. Kinds of
// other libraries come through KroUIRegisterControlKind (External.cpp).
struct KindInfo {
    const char* Name;
    uint32_t    ClassCode;
    KindFactory Factory;
    bool        TakesChildren;
    bool        TakesItems;
    int         Set;
    KroClassDescriptor Desc;
    bool        Registered;
    bool        ForeignClass;   // the class was registered by another library (external kinds)
};

// Adds a kind to the registry and registers its class; later control kinds
// (album, image view, ...) call it from their own start-up. 1 / 0.
int RegisterKind(KindInfo* kind);
void UnregisterKindSet(int set);
void UnregisterKind(KindInfo* kind);
const KindInfo* FindKindByName(const std::string& name);  // registered kinds only
const KindInfo* FindKindOfObject(KROOBJ obj);

bool EngineUp();
const KroClassDescriptor* ControlDescriptor();

// The C++ object of a control handle, or null (also for non-controls).
Control* GetControl(KROOBJ obj);

// ---------------------------------------------------------------------------
// Controls (Control.cpp and the kind files)
// ---------------------------------------------------------------------------
enum Align { ALIGN_FILL, ALIGN_START, ALIGN_CENTER, ALIGN_END };

struct Surface;

struct Control {
    KROOBJ      Self = 0;
    const KindInfo* Kind = nullptr;
    Control*    Parent = nullptr;          // the parent holds a reference on us
    std::vector<KROOBJ> Children;          // references held
    Surface*    Surf = nullptr;            // set while realized
    HWND        Wnd = nullptr;             // own window when realized (windowed kinds)
    WNDPROC     OldProc = nullptr;         // subclassed window's procedure
    bool        OwnsWnd = true;            // false for a window made by someone else (combo edit)
    DWORD       Thread = 0;

    std::string Name;
    std::string Text;
    std::string Tooltip;
    bool        Shown = true;
    bool        Enabled = true;
    bool        IsPart = false;            // a part of its parent (combo edit): not laid out
    int         X = 0, Y = 0, W = 0, H = 0; // in the parent's coordinates
    int         FixedW = -1, FixedH = -1;   // from attributes or KRO_SET_SIZE
    int         PosX = 0, PosY = 0;          // panel position
    int         Grow = 0;
    Align       AlignCross = ALIGN_FILL;
    int         FontSize = 11;
    bool        Bold = false;
    int32_t     Color = -1;                  // 0xRRGGBB, -1 default
    int32_t     Bg = -1;
    bool        Border = false;

    KroEventCallback Callback = nullptr;
    void*       Context = nullptr;
    UINT_PTR    TimerId = 0;

    virtual ~Control() {}

    // Attributes from a .wui line. False with err for an unknown key or a bad value.
    virtual bool SetAttr(const WuiAttr& a, std::string& err);
    // Called after the attributes and children of a built control are set.
    virtual void Built() {}
    virtual void AddItem(const std::string& text) { (void)text; }
    // Copies everything but children and windows from another control of the same kind.
    virtual void CopyFrom(const Control& src);

    virtual bool IsWindowed() const { return false; }
    // A control whose own window draws its windowless descendants and is the
    // parent of their windows (the album's table): their rectangles are in
    // its client coordinates, the surface neither draws nor hit-tests below it.
    virtual bool HostsDescendants() const { return false; }
    // A descendant under it asked to be laid out again.
    virtual void DescendantLayoutRequested(Control* which) { (void)which; }
    // The whole window is to be drawn again already (a hosting control's
    // table scrolled): its descendants need not invalidate their parts.
    virtual bool WhollyInvalid() const { return false; }
    // Kro0CopyObject copies the children too (false: the kind makes its own).
    virtual bool CopiesChildren() const { return true; }
    virtual bool IsContainer() const { return Kind && Kind->TakesChildren; }
    // The content size (without FixedW/FixedH applied).
    virtual KroSize ContentSize();
    KroSize Preferred();
    // The preferred height at a given width for controls whose height depends
    // on it (a wrapped view without a width of its own); -1 for the others.
    virtual int HeightForWidth(int w) { (void)w; return -1; }
    // Places the children inside the current size (containers).
    virtual void LayoutChildren() {}
    // Makes the window (windowed kinds) as a child of parent.
    virtual HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) {
        (void)parent; (void)style; (void)x; (void)y; (void)w; (void)h; return nullptr;
    }
    virtual void AfterCreate() {}
    virtual void BeforeDestroy() {}
    // Draws a windowless control; r in the DC's coordinates.
    virtual void Paint(HDC dc, const RECT& r);
    // Notifications of the own window.
    virtual void OnCommand(int code) { (void)code; }
    virtual void OnScroll(int code, int pos) { (void)code; (void)pos; }
    virtual LRESULT OnNotify(NMHDR* nm);
    // Draws an owner-drawn window of the control (WM_DRAWITEM); false when it is not one.
    virtual bool DrawItem(const DRAWITEMSTRUCT* dis) { (void)dis; return false; }
    // Operations; 0 for the ones the kind does not answer.
    virtual intptr_t Op(int group, int op, intptr_t a, intptr_t b);
    // True for the operations Control::Op answers for every control.
    static bool IsBaseOp(int code);

    // Helpers.
    Control* ParentCtl() const { return Parent; }
    Control* ChildAt(size_t i) const;
    bool     EffectiveVisible() const;
    bool     EffectiveEnabled() const;
    RECT     SurfaceRect() const;          // in the coordinates of DrawWindow()
    Control* HostingAncestor() const;      // nearest ancestor that HostsDescendants, or null
    HWND     DrawWindow() const;           // the window that draws this control (and parents its window)
    HFONT    Font() const;
    Control* Root();
    Control* FindDescendant(const char* name, bool deep);
    void     SetSize(int w, int h);
    void     Invalidate();
    // Shown as far as its form or album slot goes (the root or slot itself
    // not counted): showing any control on the way asks for a layout.
    bool     ShownInItsUnit() const;
    void     RequestLayout();
    virtual void SetText(const std::string& s);
    virtual std::string GetText();
    // Window rectangle of a windowed control in surface coordinates.
    virtual RECT WndRect() const { return SurfaceRect(); }
    // Called by the subclass procedure after the window handled a message.
    virtual void AfterMessage(UINT msg, WPARAM wp, LPARAM lp) { (void)msg; (void)wp; (void)lp; }
    // A posted notification arrived (KRO_POST_NOTIFY).
    virtual void OnNotification(int code, intptr_t value);
    // Automation: the user's click (button, check, radio) or plain 1000.
    virtual void UserClick();
    void     SyncWindowState();             // show / enable the own window
    COLORREF EffectiveBg() const;           // nearest background colour up the tree
    virtual int ContentOffsetX() const;
    virtual int ContentOffsetY() const;
};

// Attaches child under parent at index (-1 end); the parent takes a reference.
bool AttachChild(Control* parent, Control* child, int index);
// Takes child out of its parent; the parent's reference goes.
void DetachChild(Control* child);

// Window creation and removal of a subtree on a surface.
void RealizeTree(Control* c, Surface* s);
void UnrealizeTree(Control* c);
// Lays out the subtree at its current size and moves the windows; then event 17.
void LayoutTree(Control* c, bool fireLayoutEvents);
void PlaceWindows(Control* c);
void PaintTree(Control* c, HDC dc, int ox, int oy, const RECT& clip);
// Deepest visible windowless control at p (surface coordinates), or null.
Control* HitTest(Control* c, POINT p);

// Builds controls from a parsed tree. Returns the root handle (one reference) or 0.
KROOBJ BuildTree(const WuiNode& node, const std::string& fileName, const std::string& folder,
                 std::string& err);

// Factories of the built-in kinds (Controls*.cpp).
Control* NewVBox();
Control* NewHBox();
Control* NewPanel();
Control* NewRadioGroup();
Control* NewView();
Control* NewPicture();
Control* NewArea();
Control* NewButton();
Control* NewCheck();
Control* NewRadio();
Control* NewEdit();
Control* NewCombo();
Control* NewList();
Control* NewScrollBar();
Control* NewSlider();
Control* NewProgress();
Control* NewPlainControl();

COLORREF ToColorRef(int32_t rgb);   // 0xRRGGBB
// Fonts (shared, freed at shut-down).
HFONT GetUiFont(int size, bool bold);
void  FreeUiFonts();
// Text extent with a font on the screen.
SIZE  MeasureText(HFONT font, const std::string& text, int wrapWidth);

// ---------------------------------------------------------------------------
// Loader, document, string item (Document.cpp)
// ---------------------------------------------------------------------------
struct LoaderData {
    std::string Folder;
    std::string Error;
};
struct DocData {
    KROOBJ Root = 0;
    std::map<int32_t, KROOBJ> Strings;
    std::string Name;
};
struct StringData {
    std::string Text;
};
LoaderData* GetLoaderData(KROOBJ obj);
DocData* GetDocData(KROOBJ obj);
StringData* GetStringData(KROOBJ obj);

// ---------------------------------------------------------------------------
// Surfaces (Surface.cpp)
// ---------------------------------------------------------------------------
struct Surface {
    KROOBJ      Self = 0;
    HWND        Host = nullptr;
    HWND        Wnd = nullptr;          // the "KroSurface" child window
    KROOBJ      Root = 0;               // retained
    KROOBJ      Doc = 0;                // retained, may be 0
    std::string FormName;
    HWND        Tip = nullptr;
    bool        LayoutPosted = false;
    bool        InLayoutEvents = false;
    bool        Closing = false;        // being taken down: no new tool tip
    KROOBJ      MouseDown = 0;          // windowless control pressed, for the click
    KROOBJ      Hover = 0;
    std::vector<UINT_PTR> TipIds;
    DWORD       Thread = 0;
};
Surface* GetSurfaceData(KROOBJ obj);
Surface* SurfaceOfWindow(HWND surfaceWnd);
Surface* SurfaceOfHost(HWND host);
void     DetachSurfaceObject(Surface* s);
void     PostLayout(Surface* s);
// WM_COMMAND, WM_NOTIFY, scrolling, owner drawing and colours of a control's
// window, sent to its parent window: handled by the control. out = the result.
bool     RouteChildMessage(Surface* s, UINT msg, WPARAM wp, LPARAM lp, LRESULT& out);
void     UpdateTooltip(Control* c);
void     RemoveTooltip(Control* c);
void     DestroyTooltip(Surface* s);  // its tools, then its window
int      RegisterSurfaceClasses();
void     UnregisterSurfaceClasses();
bool     IsEngineWindow(HWND w);

// Window property naming the control of a window.
extern const char* const kCtlProp;
Control* ControlOfWindow(HWND w);
LRESULT CALLBACK ControlSubclassProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Subclasses a control's window and marks it.
void HookControlWindow(Control* c, HWND w);
void UnhookControlWindow(Control* c);

// ---------------------------------------------------------------------------
// Events, global values, timers, threads (Events.cpp)
// ---------------------------------------------------------------------------
intptr_t Fire(Control* c, int event, intptr_t data);
// Mouse-like events: up the tree to the first control with a callback.
intptr_t FireBubbling(Control* c, int event, intptr_t data);
void ControlGotFocus(Control* c);
void FocusLeftEngine(HWND newFocus);
void ForgetControl(Control* c);      // clear global values / timer of a dying control
void CaptureLost(HWND w);
// Queues a notification for the control's thread (delivered by its thread window).
bool PostNotification(Control* c, int code, intptr_t value);
int  StartTimer(Control* c, int period);
int  StopTimer(Control* c);
HWND ThreadWindow(bool create);
void RegisterControlThread(KROOBJ obj, DWORD thread);
void UnregisterControlThread(KROOBJ obj);
DWORD ControlThread(KROOBJ obj);
HWND ThreadWindowOf(DWORD thread);
int  RegisterThreadWindowClass();
void UnregisterThreadWindowClass();
void SurfaceRegistryAdd(HWND host, const std::string& formName, const std::string& rootName);
void SurfaceRegistryRemove(HWND host);
bool SurfaceRegistryMatch(HWND host, const char* name);
bool InterUp();
HINSTANCE DllInstance();
extern thread_local std::string g_BuildFolder;

// Runs fn on the thread owning obj (or the window), synchronously.
intptr_t RunOnThread(DWORD thread, intptr_t (*fn)(void*), void* arg, bool async);

// Safe string copy into a caller buffer; returns the full length.
int CopyOut(const std::string& s, char* buf, intptr_t size);
bool EqualNoCase(const std::string& a, const char* b);

}  // namespace kroui
