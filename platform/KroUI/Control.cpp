// The control base: attributes, the tree, sizes, windows, drawing and the
// operations every control answers.
#include "UiInternal.h"

#include <string.h>
#include <stdio.h>
#include <algorithm>

namespace kroui {

// Holds the folder of the document being built on this thread while BuildTree applies attributes,
// so attribute code can read it. BuildTree puts the earlier value back on success and on failure,
// which keeps a nested build from disturbing the outer one.
thread_local std::string g_BuildFolder;

namespace {

// The value must parse as exactly 0 or 1; 2 is an error, not true. On failure out is left alone,
// so the field keeps its value, and err gets a message without a position: BuildTree puts the file
// and line in front.
bool ParseBool(const WuiAttr& a, bool& out, std::string& err) {
    long long v;
    if (!ParseNumber(a.Value, v) || (v != 0 && v != 1)) {
        err = "attribute \"" + a.Key + "\" takes 0 or 1";
        return false;
    }
    out = v != 0;
    return true;
}


// Accepts 0 to 0xFFFFFF, so a parsed colour is never negative. That matters because a negative Bg
// means "no background" to Paint and EffectiveBg.
bool ParseColor(const WuiAttr& a, int32_t& out, std::string& err) {
    long long v;
    if (!ParseNumber(a.Value, v) || v < 0 || v > 0xFFFFFF) {
        err = "bad colour \"" + a.Value + "\" for \"" + a.Key + "\" (0xRRGGBB)";
        return false;
    }
    out = (int32_t)v;
    return true;
}

struct FontKey {
    int Size;
    bool Bold;
    // Orders by size, then weight: {12, normal}, {12, bold}, {13, normal}. Both fields must take
    // part, or the map would give bold and normal text of one size the same font.
    bool operator<(const FontKey& o) const { return Size != o.Size ? Size < o.Size : Bold < o.Bold; }
};

// The static is set up once even when several threads arrive together. The section is not deleted,
// so a late call during shutdown still finds a usable lock.
CRITICAL_SECTION* FontLock() {
    static CRITICAL_SECTION* cs = [] {
        CRITICAL_SECTION* c = new CRITICAL_SECTION;
        InitializeCriticalSection(c);
        return c;
    }();
    return cs;
}
// The map has no lock of its own: hold FontLock() around every access, as GetUiFont and
// FreeUiFonts do.
std::map<FontKey, HFONT>& Fonts() {
    static std::map<FontKey, HFONT>* m = new std::map<FontKey, HFONT>();
    return *m;
}

}  // namespace

// Both bounds are inclusive and are checked while the value is still a long long. With bounds
// inside the int range, 5000000000 is refused instead of wrapping in the cast. On failure out
// keeps its old value.
bool IntAttr(const WuiAttr& a, int& out, std::string& err, long long lo, long long hi) {
    long long v;
    if (!ParseNumber(a.Value, v) || v < lo || v > hi) {
        err = "bad number \"" + a.Value + "\" for \"" + a.Key + "\"";
        return false;
    }
    out = (int)v;
    return true;
}

// Follows the same rule as ParseBool, but can be called from other source files; keep the two in
// step.
bool BoolAttr(const WuiAttr& a, bool& out, std::string& err) {
    long long v;
    if (!ParseNumber(a.Value, v) || (v != 0 && v != 1)) {
        err = "attribute \"" + a.Key + "\" takes 0 or 1";
        return false;
    }
    out = v != 0;
    return true;
}

// Colours are stored as 0xRRGGBB while GDI wants red in the low byte, so 0x112233 becomes
// 0x00332211. Test for a negative value before calling: -1 would come out as white.
COLORREF ToColorRef(int32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The returned handle belongs to the cache and is shared by all text of that size and weight.
// Callers must not delete it, and it is good until FreeUiFonts runs.
HFONT GetUiFont(int size, bool bold) {
    // Clamping comes before the key is made, so sizes 1, 2 and 3 all share the entry for 4 instead
    // of filling the cache with equal fonts.
    if (size < 4) size = 4;
    if (size > 200) size = 200;
    EnterCriticalSection(FontLock());
    FontKey k = {size, bold};
    HFONT f = nullptr;
    auto it = Fonts().find(k);
    if (it != Fonts().end()) {
        f = it->second;
    } else {
        // A negative height asks GDI for the character height rather than the cell height, which
        // would include the internal leading and give smaller letters.
        f = CreateFontA(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, "Tahoma");
        // The stock font is cached like a created one, so a size that failed is not tried again
        // until the cache is cleared.
        if (!f) f = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
        Fonts()[k] = f;
    }
    LeaveCriticalSection(FontLock());
    return f;
}

// Every handle given out by GetUiFont dies here, so nothing may still draw or measure with one.
// Clearing the map lets a later GetUiFont create new fonts instead of returning deleted ones.
void FreeUiFonts() {
    EnterCriticalSection(FontLock());
    for (auto& e : Fonts()) DeleteObject(e.second);
    Fonts().clear();
    LeaveCriticalSection(FontLock());
}

namespace {
// One memory DC per thread for measuring: getting and releasing the screen's
// DC for every text costs ten times the measuring itself, and a layout
// measures every text view of a form.
struct MeasureDC {
    // A memory DC starts with a one-pixel bitmap, which is enough here because text is measured
    // and not drawn.
    HDC Dc = CreateCompatibleDC(nullptr);
    ~MeasureDC() {
        if (Dc) DeleteDC(Dc);
    }
};
}  // namespace

// With a positive wrapWidth the width returned is wrapWidth itself and just the height is
// measured. Otherwise lines break at newlines alone and the width is that of the widest. Without a
// DC the result is 0 by 0.
SIZE MeasureText(HFONT font, const std::string& text, int wrapWidth) {
    SIZE sz = {0, 0};
    thread_local MeasureDC measure;
    HDC dc = measure.Dc;
    if (!dc) return sz;
    // The previous font goes back in at the end. The DC lives as long as the thread, and a font
    // left selected in it could not be deleted by FreeUiFonts.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    if (wrapWidth > 0) {
        RECT r = {0, 0, wrapWidth, 0};
        if (!text.empty())
            DrawTextA(dc, text.c_str(), (int)text.size(), &r,
                      DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
        sz.cx = wrapWidth;
        // Empty text still takes the height of one line, so an empty wrapped text does not
        // collapse to nothing.
        sz.cy = text.empty() ? tm.tmHeight : r.bottom - r.top;
    } else {
        // several lines: the widest and the sum of the heights
        size_t start = 0;
        int lines = 0;
        // The test is <= so that empty text and a trailing newline count as lines. "ab\n" has size
        // 3: the first turn measures "ab" and sets start to 3, the second finds an empty part and
        // stops, giving two line heights.
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            std::string part = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            // Drops the \r of a \r\n pair, which would otherwise be measured as a character.
            if (!part.empty() && part.back() == '\r') part.pop_back();
            SIZE p = {0, 0};
            if (!part.empty()) GetTextExtentPoint32A(dc, part.c_str(), (int)part.size(), &p);
            if (p.cx > sz.cx) sz.cx = p.cx;
            lines++;
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        sz.cy = tm.tmHeight * lines;
    }
    SelectObject(dc, old);
    return sz;
}

// Returns the full length without the terminator, even when the text was cut or buf is null, so a
// caller can ask for the length first. "hello" with size 4 writes "hel" and a zero, and returns 5.
int CopyOut(const std::string& s, char* buf, intptr_t size) {
    if (buf && size > 0) {
        size_t n = std::min(s.size(), (size_t)size - 1);
        memcpy(buf, s.data(), n);
        buf[n] = 0;
    }
    return (int)s.size();
}

// A null b matches nothing, not even an empty string. The comparison follows the user's locale, as
// lstrcmpiA does.
bool EqualNoCase(const std::string& a, const char* b) {
    return b && lstrcmpiA(a.c_str(), b) == 0;
}

// ---------------------------------------------------------------------------

bool Control::SetAttr(const WuiAttr& a, std::string& err) {
    // Keys are compared with exact case. One that matches nothing reaches the error at the end, so
    // a misspelt attribute stops the build instead of being ignored.
    const std::string& k = a.Key;
    if (k == "text") { Text = a.Value; return true; }
    if (k == "tooltip") { Tooltip = a.Value; return true; }
    // 0 is a real fixed size. "Not fixed" is a negative value, which the range here keeps a file
    // from setting.
    if (k == "width") return IntAttr(a, FixedW, err, 0, 100000);
    if (k == "height") return IntAttr(a, FixedH, err, 0, 100000);
    if (k == "x") return IntAttr(a, PosX, err);
    if (k == "y") return IntAttr(a, PosY, err);
    if (k == "grow") return IntAttr(a, Grow, err, 0, 1000);
    if (k == "fontsize") return IntAttr(a, FontSize, err, 4, 200);
    // Hidden and disabled are stored inverted, as Shown and Enabled. Parsing into a local first
    // keeps a bad value from changing the flag.
    if (k == "hidden") { bool v; if (!ParseBool(a, v, err)) return false; Shown = !v; return true; }
    if (k == "disabled") { bool v; if (!ParseBool(a, v, err)) return false; Enabled = !v; return true; }
    if (k == "bold") return ParseBool(a, Bold, err);
    if (k == "border") return ParseBool(a, Border, err);
    if (k == "color") return ParseColor(a, Color, err);
    if (k == "bg") return ParseColor(a, Bg, err);
    if (k == "align") {
        if (a.Value == "fill") AlignCross = ALIGN_FILL;
        else if (a.Value == "start") AlignCross = ALIGN_START;
        else if (a.Value == "center") AlignCross = ALIGN_CENTER;
        else if (a.Value == "end") AlignCross = ALIGN_END;
        else { err = "bad choice \"" + a.Value + "\" for \"align\" (fill, start, center, end)"; return false; }
        return true;
    }
    err = "unknown attribute \"" + k + "\" for kind \"" + std::string(Kind ? Kind->Name : "?") + "\"";
    return false;
}

// Copies settings, geometry and the callback with its context pointer, so both controls report to
// the same handler. Parent, Children, Surf, Wnd and TimerId are left alone, since they tie a
// control to its own place in a tree.
void Control::CopyFrom(const Control& s) {
    Name = s.Name;
    Text = const_cast<Control&>(s).GetText();
    Tooltip = s.Tooltip;
    Shown = s.Shown;
    Enabled = s.Enabled;
    IsPart = s.IsPart;
    X = s.X; Y = s.Y; W = s.W; H = s.H;
    FixedW = s.FixedW; FixedH = s.FixedH;
    PosX = s.PosX; PosY = s.PosY;
    Grow = s.Grow;
    AlignCross = s.AlignCross;
    FontSize = s.FontSize;
    Bold = s.Bold;
    Color = s.Color;
    Bg = s.Bg;
    Border = s.Border;
    Callback = s.Callback;
    Context = s.Context;
}

// The base has no content, so without a fixed width or height its preferred size is 0 by 0.
KroSize Control::ContentSize() {
    KroSize z = {0, 0};
    return z;
}

// Each dimension is replaced on its own: content of 50 by 20 with a fixed width of 80 prefers 80
// by 20.
KroSize Control::Preferred() {
    KroSize s = ContentSize();
    if (FixedW >= 0) s.Width = FixedW;
    if (FixedH >= 0) s.Height = FixedH;
    return s;
}

void Control::Paint(HDC dc, const RECT& r) {
    if (Bg >= 0) {
        HBRUSH b = CreateSolidBrush(ToColorRef(Bg));
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    // The frame lies just inside r, so it must be drawn after the background, which would cover
    // it.
    if (Border) {
        HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(dc, &r, b);
        DeleteObject(b);
    }
}

// The callback's return value becomes the answer to the notification; without a callback Fire
// gives 0.
LRESULT Control::OnNotify(NMHDR* nm) {
    return (LRESULT)Fire(this, KRO_EV_NOTIFY, (intptr_t)nm);
}

// Reached from ThreadWndProc for a notification queued by PostNotification, so the change happens
// on the thread that handles the control's messages. A value of -1 removes the background.
void Control::OnNotification(int code, intptr_t value) {
    if (code == KRO_NOTIFY_BACKGROUND) {
        Bg = (int32_t)value;
        Invalidate();
    }
}

void Control::UserClick() {
    Fire(this, KRO_EV_CLICK, 0);
}

// Null stands for an index past the end as well as for a handle that yields no control, which is
// why the tree walks test each result.
Control* Control::ChildAt(size_t i) const {
    return i < Children.size() ? GetControl(Children[i]) : nullptr;
}

// Shown is just the control's own flag; one hidden ancestor is enough to hide everything below it.
bool Control::EffectiveVisible() const {
    for (const Control* c = this; c; c = c->Parent)
        if (!c->Shown) return false;
    return true;
}

bool Control::EffectiveEnabled() const {
    for (const Control* c = this; c; c = c->Parent)
        if (!c->Enabled) return false;
    return true;
}

// X and Y are relative to the parent, so the parents' positions are added up to the nearest
// hosting ancestor, whose window has its own origin. A control at (5, 5) in a panel at (10, 20),
// itself in a root at (0, 0), gives (15, 25).
RECT Control::SurfaceRect() const {
    RECT r = {X, Y, X + W, Y + H};
    for (const Control* p = Parent; p && !p->HostsDescendants(); p = p->Parent) OffsetRect(&r, p->X, p->Y);
    return r;
}

// The search starts at the parent: a hosting control is not its own host, and its own window sits
// in the one further out.
Control* Control::HostingAncestor() const {
    for (Control* p = Parent; p; p = p->Parent)
        if (p->HostsDescendants()) return p;
    return nullptr;
}

// Null if the nearest host has no window yet, or if there is neither a host nor a surface.
// RealizeTree then creates no window for the control.
HWND Control::DrawWindow() const {
    if (Control* h = HostingAncestor()) return h->Wnd;
    return Surf ? Surf->Wnd : nullptr;
}

HFONT Control::Font() const { return GetUiFont(FontSize, Bold); }

Control* Control::Root() {
    Control* c = this;
    while (c->Parent) c = c->Parent;
    return c;
}

// Searches below this control and does not test the control itself; without deep it looks at
// direct children. The exact pass covers the whole range first, so a later "Ok" wins over an
// earlier "OK" when "Ok" is asked for.
Control* Control::FindDescendant(const char* name, bool deep) {
    if (!name) return nullptr;
    // exact spelling first, then without regard to case
    for (int pass = 0; pass < 2; pass++) {
        std::vector<Control*> queue;  // document order: depth first
        std::vector<Control*> stack;
        // Children are pushed last to first so that the first one is popped first, which gives
        // document order and makes the earliest of several equal names win.
        for (size_t i = Children.size(); i-- > 0;)
            if (Control* c = ChildAt(i)) stack.push_back(c);
        while (!stack.empty()) {
            Control* c = stack.back();
            stack.pop_back();
            bool match = pass == 0 ? c->Name == name : EqualNoCase(c->Name, name);
            if (match) return c;
            if (deep && !c->HostsDescendants())  // an album's slots are not part of the form
                for (size_t i = c->Children.size(); i-- > 0;)
                    if (Control* k = c->ChildAt(i)) stack.push_back(k);
        }
    }
    return nullptr;
}

// Negative sizes become 0. A child's new size is also stored as its fixed size, or the next layout
// would go back to the content's size. A control without a parent resizes the surface's window
// instead.
void Control::SetSize(int w, int h) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    W = w;
    H = h;
    if (Parent) {
        FixedW = w;
        FixedH = h;
        PlaceWindows(this);
        RequestLayout();
        Invalidate();
    } else if (Surf) {
        if (Surf->Wnd) SetWindowPos(Surf->Wnd, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        PostLayout(Surf);
    }
}

void Control::Invalidate() {
    // Nothing of a hidden control shows; showing it invalidates it again.
    // Each invalidation is a round trip to the window server.
    if (!Surf || !EffectiveVisible()) return;
    Control* host = HostingAncestor();
    // A host that is already going to repaint completely gains nothing from one more rectangle.
    if (host && host->WhollyInvalid()) return;
    HWND w = host ? host->Wnd : Surf->Wnd;
    if (!w) return;
    RECT r = SurfaceRect();
    InvalidateRect(w, &r, FALSE);
}

// Unlike EffectiveVisible this stops below the hosting ancestor and does not test the topmost
// control's own flag. SetText can therefore measure text inside a unit that is itself hidden at
// the moment.
bool Control::ShownInItsUnit() const {
    for (const Control* c = this; c->Parent && !c->Parent->HostsDescendants(); c = c->Parent)
        if (!c->Shown) return false;
    return true;
}

void Control::RequestLayout() {
    if (!Surf) return;
    // A hosting control (and what is below it) lays out its part itself.
    for (Control* h = this; h; h = h->Parent) {
        if (h->HostsDescendants()) {
            h->DescendantLayoutRequested(this);
            return;
        }
    }
    PostLayout(Surf);
}

void Control::SetText(const std::string& s) {
    bool grew = false;
    if (s != Text) {
        // A hidden text is measured when it is shown (which asks for a
        // layout): only the texts that show are measured now.
        const bool shown = ShownInItsUnit();
        KroSize before = shown ? Preferred() : KroSize{0, 0};
        Text = s;
        KroSize after = shown ? Preferred() : KroSize{0, 0};
        grew = before.Width != after.Width || before.Height != after.Height;
    }
    // Runs even when s equals Text, so a window whose own text has drifted is brought back to s.
    if (Wnd) SetWindowTextA(Wnd, Text.c_str());
    Invalidate();
    // New text asks for a layout only if the preferred size changed. With both width and height
    // fixed the sizes are equal and a repaint is enough.
    if (grew && Parent) RequestLayout();
}

std::string Control::GetText() {
    return Text;
}

// Call this after changing Shown or Enabled. It walks the whole subtree because a window below
// depends on the flags of all its ancestors, and Windows knows nothing of the windowless controls
// between them.
void Control::SyncWindowState() {
    if (Wnd && OwnsWnd) {
        bool vis = EffectiveVisible();
        bool en = EffectiveEnabled();
        // The window's own flag, not IsWindowVisible: while the top-level
        // window is hidden every child reads as invisible, and a control
        // hidden then would show up again with its window.
        bool shown = (GetWindowLongA(Wnd, GWL_STYLE) & WS_VISIBLE) != 0;
        // SW_SHOWNA shows the window without activating it, so showing a control does not take the
        // activation from where the user is.
        if (shown != vis) ShowWindow(Wnd, vis ? SW_SHOWNA : SW_HIDE);
        if ((IsWindowEnabled(Wnd) != 0) != en) EnableWindow(Wnd, en);
    } else if (Wnd) {
        // For a window the control does not own, only the enabled state is set; its visibility is
        // left to the owner.
        EnableWindow(Wnd, EffectiveEnabled());
    }
    for (size_t i = 0; i < Children.size(); i++)
        if (Control* c = ChildAt(i)) c->SyncWindowState();
}

COLORREF Control::EffectiveBg() const {
    for (const Control* c = this; c; c = c->Parent)
        if (c->Bg >= 0) return ToColorRef(c->Bg);
    return GetSysColor(COLOR_BTNFACE);
}

int Control::ContentOffsetX() const { return 0; }
int Control::ContentOffsetY() const { return 0; }

// ---------------------------------------------------------------------------
// Operations

bool Control::IsBaseOp(int code) {
    // The same operations as Control::Op below.
    switch (code) {
    case KRO_GET_SIZE:
    case KRO_SET_SIZE:
    case KRO_GET_POSITION:
    case KRO_SET_POSITION:
    case KRO_GET_PREFERRED_SIZE:
    case KRO_RELAYOUT:
    case KRO_SHOW:
    case KRO_IS_VISIBLE:
    case KRO_ENABLE:
    case KRO_IS_ENABLED:
    case KRO_INVALIDATE:
    case KRO_SET_TOOLTIP:
    case KRO_SET_EVENT_CALLBACK:
    case KRO_FIND_CHILD:
    case KRO_SET_HANDLERS:
    case KRO_GET_NAME:
    case KRO_GET_PARENT:
    case KRO_GET_OWNER:
    case KRO_GET_HOST:
    case KRO_GET_SURFACE:
    case KRO_GET_HWND:
    case KRO_GET_CHILD_COUNT:
    case KRO_GET_CHILD:
    case KRO_SET_PARENT:
    case KRO_TIMER_START:
    case KRO_TIMER_STOP:
    case KRO_GET_TEXT:
    case KRO_SET_TEXT:
    case KRO_SET_TEXT_OBJECT:
    case KRO_GET_FONT:
    case KRO_GET_EVENT_SINK:
    case KRO_POST_NOTIFY:
        return true;
    default:
        return false;
    }
}

// The meaning of a and b depends on the operation; many take a pointer in a and refuse null with
// 0. 0 is also a valid answer, such as "not visible" or an empty text's length. Keep the cases in
// step with IsBaseOp.
intptr_t Control::Op(int group, int op, intptr_t a, intptr_t b) {
    switch (KRO_OP(group, op)) {
    case KRO_GET_SIZE: {
        if (!a) return 0;
        KroSize* s = (KroSize*)a;
        s->Width = W;
        s->Height = H;
        return 1;
    }
    case KRO_SET_SIZE: {
        if (!a) return 0;
        const KroSize* s = (const KroSize*)a;
        SetSize(s->Width, s->Height);
        return 1;
    }
    case KRO_GET_POSITION: {
        if (!a) return 0;
        KroPoint* p = (KroPoint*)a;
        p->X = X;
        p->Y = Y;
        return 1;
    }
    case KRO_SET_POSITION: {
        if (!a) return 0;
        const KroPoint* p = (const KroPoint*)a;
        // The old place must be marked before X and Y change and the new place after, or the
        // control would leave its picture behind.
        Invalidate();
        PosX = p->X;
        PosY = p->Y;
        // PosX keeps the position as asked for, while X includes the parent's content offset:
        // position 10 with an offset of -30 gives X = -20.
        X = p->X + (Parent ? Parent->ContentOffsetX() : 0);
        Y = p->Y + (Parent ? Parent->ContentOffsetY() : 0);
        PlaceWindows(this);
        Invalidate();
        return 1;
    }
    case KRO_GET_PREFERRED_SIZE: {
        if (!a) return 0;
        *(KroSize*)a = Preferred();
        return 1;
    }
    case KRO_RELAYOUT:
        LayoutTree(this, true);
        return 1;
    case KRO_SHOW: {
        bool v = a != 0;
        if (v != Shown) {
            // Invalidate ignores hidden controls, so two calls are needed: this one marks the area
            // when hiding, the one after the change marks it when showing.
            Invalidate();
            Shown = v;
            SyncWindowState();
            if (Parent) RequestLayout();
            Invalidate();
        }
        return 1;
    }
    case KRO_IS_VISIBLE:
        return EffectiveVisible() ? 1 : 0;
    case KRO_ENABLE: {
        bool v = a != 0;
        if (v != Enabled) {
            Enabled = v;
            SyncWindowState();
            Invalidate();
        }
        return 1;
    }
    case KRO_IS_ENABLED:
        return EffectiveEnabled() ? 1 : 0;
    case KRO_INVALIDATE:
        Invalidate();
        return 1;
    case KRO_SET_TOOLTIP:
        Tooltip = a ? (const char*)a : "";
        UpdateTooltip(this);
        return 1;
    case KRO_SET_EVENT_CALLBACK:
        Callback = (KroEventCallback)a;
        // Clearing the callback drops the context too, so no pointer to the program's data is kept
        // without a use.
        Context = Callback ? (void*)b : nullptr;
        return 1;
    case KRO_FIND_CHILD: {
        Control* c = FindDescendant((const char*)b, a != 0);
        return c ? (intptr_t)c->Self : 0;
    }
    case KRO_SET_HANDLERS: {
        // An empty table may be null; a negative count or entries without a table are refused.
        if (a < 0 || (a > 0 && !b)) return 0;
        const HandlerEntry* t = (const HandlerEntry*)b;
        for (intptr_t i = 0; i < a; i++) {
            if (!t[i].Name) continue;
            // This control's own name is tried before its descendants. Names that match nothing
            // are skipped, so one table can list handlers for controls this form does not have. A
            // null callback in an entry removes the handler.
            Control* c = EqualNoCase(Name, t[i].Name) ? this : FindDescendant(t[i].Name, true);
            if (!c) continue;
            c->Callback = t[i].Callback;
            c->Context = t[i].Callback ? t[i].Context : nullptr;
        }
        return 1;
    }
    case KRO_GET_NAME:
        return CopyOut(Name, (char*)b, a);
    case KRO_GET_PARENT:
    case KRO_GET_OWNER:
        return Parent ? (intptr_t)Parent->Self : 0;
    case KRO_GET_HOST:
        return (intptr_t)Root()->Self;
    case KRO_GET_SURFACE:
        return Surf ? (intptr_t)Surf->Self : 0;
    case KRO_GET_HWND:
        return (intptr_t)Wnd;
    case KRO_GET_CHILD_COUNT:
        return (intptr_t)Children.size();
    case KRO_GET_CHILD:
        return a >= 0 && (size_t)a < Children.size() ? (intptr_t)Children[(size_t)a] : 0;
    case KRO_SET_PARENT: {
        Control* p = a ? GetControl((KROOBJ)a) : nullptr;
        // A handle of 0 means detach. All refusals come before DetachChild, so a refused call
        // leaves the control where it was.
        if (a && (!p || !p->IsContainer())) return 0;
        for (Control* q = p; q; q = q->Parent)
            if (q == this) return 0;  // would make a cycle
        if (IsPart) return 0;
        // DetachChild gives up the parent's reference, which may be the last one. This extra
        // reference keeps the control alive until AttachChild has taken its own.
        KROOBJ self = Kro0Retain(Self);
        DetachChild(this);
        bool ok = true;
        if (p) ok = AttachChild(p, this, (int)b);
        Kro0Release(self);
        return ok ? 1 : 0;
    }
    case KRO_TIMER_START:
        return StartTimer(this, (int)a);
    case KRO_TIMER_STOP:
        return StopTimer(this);
    case KRO_GET_TEXT:
        return CopyOut(GetText(), (char*)b, a);
    case KRO_SET_TEXT:
        SetText(a ? std::string((const char*)a) : std::string());
        return 1;
    case KRO_SET_TEXT_OBJECT: {
        if (!a) return 0;
        // Asks for the length first and then for the text, with room for the terminator: "abc"
        // gives n = 3, a 4-byte buffer, and a resize back to 3. Any object that answers
        // KRO_GET_TEXT will do, such as a document's string item.
        intptr_t n = Kro0Inter((KROOBJ)a, KRO_OP_GROUP(KRO_GET_TEXT), KRO_OP_INDEX(KRO_GET_TEXT), 0, 0);
        if (n < 0) return 0;
        std::string s((size_t)n + 1, '\0');
        Kro0Inter((KROOBJ)a, KRO_OP_GROUP(KRO_GET_TEXT), KRO_OP_INDEX(KRO_GET_TEXT), n + 1, (intptr_t)&s[0]);
        s.resize((size_t)n);
        SetText(s);
        return 1;
    }
    case KRO_GET_EVENT_SINK:
        return (intptr_t)Self;
    case KRO_POST_NOTIFY: {
        const KroNotify* n = (const KroNotify*)a;
        if (!n || n->Size < (int32_t)sizeof(KroNotify) || !n->Data) return 0;
        if (n->Code != KRO_NOTIFY_BACKGROUND) return 0;
        // The colour is read now and travels by value, so the caller's memory need not outlive
        // this call.
        int32_t colour = *(const int32_t*)n->Data;
        if (colour != -1 && (colour < 0 || colour > 0xFFFFFF)) return 0;
        return PostNotification(this, n->Code, colour) ? 1 : 0;
    }
    case KRO_GET_FONT: {
        if (!a) return 0;
        KroFontInfo* f = (KroFontInfo*)a;
        memset(f, 0, sizeof *f);
        f->Height = FontSize;
        f->CharSet = DEFAULT_CHARSET;
        lstrcpynA(f->FaceName, "Tahoma", sizeof f->FaceName);
        f->Bold = Bold ? 1 : 0;
        return 1;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Tree

bool AttachChild(Control* parent, Control* child, int index) {
    // A child has at most one parent: one that is already attached is refused and must be detached
    // first. The tree takes its own reference, and the caller keeps the one it had.
    if (!parent || !child || child->Parent) return false;
    KROOBJ h = Kro0Retain(child->Self);
    if (!h) return false;
    // An index of -1 or one past the size appends. An index equal to the size goes through insert
    // and lands at the end as well.
    if (index < 0 || (size_t)index > parent->Children.size())
        parent->Children.push_back(h);
    else
        parent->Children.insert(parent->Children.begin() + index, h);
    child->Parent = parent;
    // Under a live surface the child's windows are created at once. Otherwise they wait until
    // RealizeTree runs for the parent.
    if (parent->Surf) {
        RealizeTree(child, parent->Surf);
        parent->RequestLayout();
    }
    return true;
}

void DetachChild(Control* child) {
    if (!child || !child->Parent) return;
    Control* p = child->Parent;
    if (child->Surf) {
        // The order matters: Invalidate needs both Surf and Parent to find the area, and
        // UnrealizeTree clears Surf.
        child->Invalidate();
        UnrealizeTree(child);
        p->RequestLayout();
    }
    auto it = std::find(p->Children.begin(), p->Children.end(), child->Self);
    child->Parent = nullptr;
    if (it != p->Children.end()) {
        // The handle is copied before the erase and released last. The release may destroy the
        // child, so nothing may touch it afterwards; that is why Parent is cleared earlier.
        KROOBJ h = *it;
        p->Children.erase(it);
        Kro0Release(h);
    }
}

// Works from the parent down, because a hosting control's window must exist before DrawWindow can
// offer it to the children. Controls that already have a window keep it, so a second run does not
// create another.
void RealizeTree(Control* c, Surface* s) {
    if (!c || !s) return;
    c->Surf = s;
    HWND parentWnd = s->Wnd ? c->DrawWindow() : nullptr;
    if (c->IsWindowed() && !c->IsPart && !c->Wnd && parentWnd) {
        RECT r = c->WndRect();
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
        if (c->EffectiveVisible()) style |= WS_VISIBLE;
        if (!c->EffectiveEnabled()) style |= WS_DISABLED;
        HWND w = c->CreateWnd(parentWnd, style, r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (w) {
            c->Wnd = w;
            c->OwnsWnd = true;
            SendMessageA(w, WM_SETFONT, (WPARAM)c->Font(), 0);
            HookControlWindow(c, w);
            c->AfterCreate();
        }
    }
    for (size_t i = 0; i < c->Children.size(); i++)
        if (Control* k = c->ChildAt(i)) RealizeTree(k, s);
    if (!c->Tooltip.empty()) UpdateTooltip(c);
}

// Children go first, while the parent's window still exists; destroying that window would take
// theirs with it before BeforeDestroy could run.
void UnrealizeTree(Control* c) {
    if (!c) return;
    for (size_t i = 0; i < c->Children.size(); i++)
        if (Control* k = c->ChildAt(i)) UnrealizeTree(k);
    if (c->Surf) {
        RemoveTooltip(c);
        // Neither the pressed button nor the capture may go on pointing at a control that has left
        // its surface.
        if (c->Surf->MouseDown == c->Self) c->Surf->MouseDown = 0;
        if (Kro0GetGValue(KRO_GVALUE_CAPTURE) == c->Self) Kro0SetGValue(KRO_GVALUE_CAPTURE, 0);
    }
    if (c->Wnd) {
        HWND w = c->Wnd;
        // Windows may already have destroyed the window along with its parent, hence the IsWindow
        // tests here and before DestroyWindow.
        if (IsWindow(w)) c->BeforeDestroy();
        UnhookControlWindow(c);
        if (c->OwnsWnd && IsWindow(w)) DestroyWindow(w);
        c->Wnd = nullptr;
    }
    c->Surf = nullptr;
}

// Walks the whole subtree: moving a windowless panel does not move the windows of the controls on
// it, so each is placed again from its new rectangle.
void PlaceWindows(Control* c) {
    if (!c) return;
    if (c->Wnd && c->OwnsWnd) {
        RECT r = c->WndRect();
        SetWindowPos(c->Wnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!c->Tooltip.empty()) UpdateTooltip(c);
    for (size_t i = 0; i < c->Children.size(); i++)
        if (Control* k = c->ChildAt(i)) PlaceWindows(k);
}

namespace {
// Above zero while layout events are being fired. A callback that asks for another layout gets it,
// but without a further round of events, which could otherwise recurse without end.
thread_local int t_LayoutEventDepth = 0;

// Collects retained handles before any event is fired, because a callback may detach or destroy
// controls and change the lists being walked. LayoutTree releases each one.
void CollectCallbacks(Control* c, std::vector<KROOBJ>& out) {
    if (c->Callback) out.push_back(Kro0Retain(c->Self));
    for (size_t i = 0; i < c->Children.size(); i++)
        if (Control* k = c->ChildAt(i)) CollectCallbacks(k, out);
}
}  // namespace

void LayoutTree(Control* c, bool fireLayoutEvents) {
    if (!c) return;
    // Positions must be final before the windows are placed, and the events come last so that
    // callbacks see the finished layout.
    c->LayoutChildren();
    PlaceWindows(c);
    if (c->Surf) c->Invalidate();
    if (!fireLayoutEvents || t_LayoutEventDepth > 0) return;
    std::vector<KROOBJ> targets;
    CollectCallbacks(c, targets);
    t_LayoutEventDepth++;
    for (KROOBJ h : targets) {
        if (Control* k = GetControl(h)) Fire(k, KRO_EV_LAYOUT, 0);
        Kro0Release(h);
    }
    t_LayoutEventDepth--;
}

// Clip is in the DC's coordinates; ox and oy shift surface coordinates to them. A parent is
// painted before its children and later siblings over earlier ones.
void PaintTree(Control* c, HDC dc, int ox, int oy, const RECT& clip) {
    if (!c || !c->Shown || c->IsPart) return;
    RECT r = c->SurfaceRect();
    OffsetRect(&r, ox, oy);
    RECT inter;
    if (!IntersectRect(&inter, &r, &clip)) return;
    // The engine's controls draw within their own rectangles and each child
    // clips itself: a control wholly inside the clip needs no clip (nor saved
    // state) of its own. One cut by the clip, or with a callback (a program's
    // paint event may draw anywhere), gets both. A screenful of album cells
    // is a thousand controls.
    const bool own = !EqualRect(&inter, &r) || c->Callback;
    const int saved = own ? SaveDC(dc) : 0;
    if (own) IntersectClipRect(dc, inter.left, inter.top, inter.right, inter.bottom);
    // A control with its own window paints there, and what lies below a hosting control is drawn
    // in the host's window, so both are left out here.
    if (!c->IsWindowed()) c->Paint(dc, r);
    if (!c->HostsDescendants())
        for (size_t i = 0; i < c->Children.size(); i++)
            if (Control* k = c->ChildAt(i)) PaintTree(k, dc, ox, oy, inter);
    if (own) RestoreDC(dc, saved);
}

Control* HitTest(Control* c, POINT p) {
    if (!c || !c->Shown || c->IsPart) return nullptr;
    RECT r = c->SurfaceRect();
    if (!PtInRect(&r, p)) return nullptr;
    if (c->HostsDescendants()) return c;
    // Runs against the paint order, so where siblings overlap the one drawn on top is hit. A child
    // is not found outside its parent's rectangle, and a hosting control is returned as a whole.
    for (size_t i = c->Children.size(); i-- > 0;) {
        Control* k = c->ChildAt(i);
        if (Control* h = HitTest(k, p)) return h;
    }
    return c;
}

// ---------------------------------------------------------------------------
// Building from a parsed tree

KROOBJ BuildTree(const WuiNode& node, const std::string& fileName, const std::string& folder,
                 std::string& err) {
    const KindInfo* kind = FindKindByName(node.Kind);
    char line[32];
    // Messages read like "form(12): unknown control kind"; attribute errors write the attribute's
    // own line into this buffer instead.
    snprintf(line, sizeof line, "(%d): ", node.Line);
    if (!kind) {
        err = fileName + line + "unknown control kind \"" + node.Kind + "\"";
        return 0;
    }
    KROOBJ obj = Kro0CreateObj(kind->ClassCode);
    Control* c = GetControl(obj);
    if (!c) {
        Kro0Release(obj);
        err = fileName + line + "cannot create a \"" + node.Kind + "\" control";
        return 0;
    }
    c->Name = node.Name;
    std::string saveFolder = g_BuildFolder;
    g_BuildFolder = folder;
    for (size_t i = 0; i < node.Attrs.size(); i++) {
        const WuiAttr& a = node.Attrs[i];
        // A repeated key is an error rather than "the last one wins". Just the earlier attributes
        // are compared, so the second occurrence is the one reported.
        for (size_t j = 0; j < i; j++) {
            if (node.Attrs[j].Key == a.Key) {
                snprintf(line, sizeof line, "(%d): ", a.Line);
                err = fileName + line + "attribute \"" + a.Key + "\" given twice";
                g_BuildFolder = saveFolder;
                Kro0Release(obj);
                return 0;
            }
        }
        std::string msg;
        if (!c->SetAttr(a, msg)) {
            snprintf(line, sizeof line, "(%d): ", a.Line);
            err = fileName + line + msg;
            g_BuildFolder = saveFolder;
            Kro0Release(obj);
            return 0;
        }
    }
    g_BuildFolder = saveFolder;
    // Items are added after all attributes, whatever their order in the file, so AddItem sees the
    // control fully configured.
    for (const std::string& it : node.Items) c->AddItem(it);
    for (const auto& k : node.Children) {
        KROOBJ child = BuildTree(*k, fileName, folder, err);
        // The inner call has already filled err with its own position. Releasing obj gives up the
        // part built so far.
        if (!child) {
            Kro0Release(obj);
            return 0;
        }
        // AttachChild takes a reference for the tree, so the one from creation is released next.
        // The index -1 keeps the children in file order.
        AttachChild(c, GetControl(child), -1);
        Kro0Release(child);
    }
    // Called when attributes, items and children are all in place, and for the children before
    // their parent.
    c->Built();
    return obj;
}

}  // namespace kroui
