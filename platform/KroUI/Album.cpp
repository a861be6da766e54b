// The album control: a virtual grid of fixed-size slots over opaque item
// values. Only the items in view have a slot (a host control into which the
// program puts that item's controls, event 2053); the others are values in
// the catalog. The album's "table" is a real window that scrolls, draws the
// slots double-buffered with the selection highlight behind them, and takes
// the mouse and the keys.
#include "Album.h"

#include <string.h>
#include <algorithm>
#include <unordered_map>

namespace kroui {

namespace {

const char* const kTableClass = "KroAlbumTable";
const UINT WM_ALBUM_LAYOUT = WM_APP + 0x4B2;  // slots to lay out again (coalesced)
const UINT WM_ALBUM_SYNC = WM_APP + 0x4B3;    // items in view still to be given a slot (coalesced)
// How long one message may spend giving slots or laying them out before the
// rest waits for the next message: a screenful of cells of many controls
// (with windows) costs far more than a message may keep the thread from
// answering others.
const double kSliceMs = 12.0;

double NowMs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}
bool g_TableClass = false;

// Explorer's selection colours.
const COLORREF kSelFill = RGB(204, 232, 255), kSelBorder = RGB(153, 209, 255);
const COLORREF kHotFill = RGB(229, 243, 255), kHotBorder = RGB(229, 243, 255);
const COLORREF kIdleSelFill = RGB(217, 217, 217);  // selected while the album has no focus

struct SlotRec {
    int    Index;
    KROOBJ Host;   // held by the table as its child
};

struct Album;

bool IsKindCode(const Control* c, uint32_t code) { return c && c->Kind && c->Kind->ClassCode == code; }

// ---------------------------------------------------------------------------
// A slot: the host of one item's controls; each control put into it takes
// the slot's full size.

struct AlbumSlot : Control {
    bool IsContainer() const override { return true; }
    bool CopiesChildren() const override { return false; }
    KroSize ContentSize() override {
        KroSize s = {W, H};
        return s;
    }
    void LayoutChildren() override {
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (!k || k->IsPart) continue;
            k->X = 0;
            k->Y = 0;
            k->W = W;
            k->H = H;
            k->LayoutChildren();
        }
    }
};

// ---------------------------------------------------------------------------
// The table: the album's window.

struct AlbumTable : Control {
    bool LayoutPosted = false;
    bool SyncPosted = false;
    // Slots whose controls asked to be laid out again; all of them when
    // LayoutAll is set.
    std::vector<KROOBJ> LayoutDirty;
    bool LayoutAll = false;
    // The whole client area waits for the next paint (a scroll, a new
    // order): the slots' controls need not invalidate their parts.
    bool WholeInvalid = false;

    bool WhollyInvalid() const override { return WholeInvalid && Wnd; }
    bool IsWindowed() const override { return true; }
    bool HostsDescendants() const override { return true; }
    bool IsContainer() const override { return false; }  // only the album puts slots into it
    bool CopiesChildren() const override { return false; }
    Album* AlbumOf() const;
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        return CreateWindowExA(0, kTableClass, "", style | WS_VSCROLL | WS_TABSTOP | WS_CLIPCHILDREN, x, y, w, h,
                               parent, nullptr, DllInstance(), (LPVOID)Self);
    }
    void AfterCreate() override;
    void LayoutChildren() override;
    void DescendantLayoutRequested(Control* which) override {
        // The table's own children are the slots, which the album places itself.
        if (!Wnd || which == this) return;
        // Only the slot the request came from is laid out again.
        Control* slot = which;
        while (slot && slot->Parent != this) slot = slot->Parent;
        if (!slot) LayoutAll = true;
        else if (std::find(LayoutDirty.begin(), LayoutDirty.end(), slot->Self) == LayoutDirty.end())
            LayoutDirty.push_back(slot->Self);
        PostLayout();
    }
    void PostLayout() {
        if (LayoutPosted || !Wnd) return;
        if (PostMessageA(Wnd, WM_ALBUM_LAYOUT, 0, 0)) LayoutPosted = true;
    }
    void PostSync() {
        if (SyncPosted || !Wnd) return;
        if (PostMessageA(Wnd, WM_ALBUM_SYNC, 0, 0)) SyncPosted = true;
    }
    void LayoutPending();
    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override;
};

// ---------------------------------------------------------------------------

struct Album : Control {
    KROOBJ Catalog = 0;            // retained
    KROOBJ TableObj = 0;           // our child
    int ItemW = 100, ItemH = 100;
    int Margin = 4, Gap = 2;       // KRO_ALBUM_OPTION_10, KRO_ALBUM_OPTION_39
    int Step = 512;                // KRO_ALBUM_OPTION_8: 1/1024 rows per wheel notch / arrow
    bool Multi = false;            // KRO_ALBUM_OPTION_61
    int ScrollY = 0;
    std::vector<SlotRec> Slots;    // by index
    std::vector<KROOBJ> FreeHosts; // retained
    // Slots whose item left the view: still children of the table (their
    // windows live on, hidden) with whatever the program left in them, given
    // to the next items that come into view. Held by the table.
    std::vector<KROOBJ> Resting;
    int Focus = -1, Anchor = -1, Hot = -1;
    bool Pressed = false, Dragging = false, DeferSelect = false, Cancelling = false;
    int PressIndex = -1;
    POINT PressPt = {0, 0};
    int WheelRest = 0;
    int SyncDepth = 0;
    bool SyncAgain = false;
    bool SyncPending = false;      // items in view wait for their slots (WM_ALBUM_SYNC)
    // Time spent giving slots since the burst began: one message that inserts
    // items one by one (a sort puts back hundreds) gives one slot per insert.
    double BurstStart = -1e9, BurstUsed = 0;
    bool SelChanged = false;       // during a user action

    // The off-screen picture of the table, kept from paint to paint (a new
    // one the size of the table for every page cost a few milliseconds).
    HDC BackDc = nullptr;
    HBITMAP BackBmp = nullptr;
    HGDIOBJ BackOld = nullptr;
    int BackW = 0, BackH = 0;

    ~Album() override {
        FreeBack();
        for (KROOBJ h : FreeHosts) Kro0Release(h);
        Kro0Release(Catalog);
    }
    void FreeBack() {
        if (BackDc) {
            SelectObject(BackDc, BackOld);
            DeleteDC(BackDc);
        }
        if (BackBmp) DeleteObject(BackBmp);
        BackDc = nullptr;
        BackBmp = nullptr;
        BackOld = nullptr;
        BackW = BackH = 0;
    }
    // A memory DC of at least w x h compatible with dc, or null.
    HDC Back(HDC dc, int w, int h) {
        if (BackDc && w <= BackW && h <= BackH) return BackDc;
        FreeBack();
        // the whole client area: later paints of any part of it fit
        AlbumTable* t = Table();
        RECT cr = {0, 0, w, h};
        if (t && t->Wnd) GetClientRect(t->Wnd, &cr);
        int bw = std::max<int>(w, cr.right), bh = std::max<int>(h, cr.bottom);
        BackDc = CreateCompatibleDC(dc);
        BackBmp = BackDc ? CreateCompatibleBitmap(dc, bw, bh) : nullptr;
        if (!BackBmp) {
            FreeBack();
            return nullptr;
        }
        BackOld = SelectObject(BackDc, BackBmp);
        BackW = bw;
        BackH = bh;
        return BackDc;
    }

    bool IsContainer() const override { return false; }
    bool CopiesChildren() const override { return false; }
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        const Album& s = static_cast<const Album&>(src);
        ItemW = s.ItemW;
        ItemH = s.ItemH;
        Margin = s.Margin;
        Gap = s.Gap;
        Step = s.Step;
        Multi = s.Multi;
        // a copy starts with a table and catalog of its own, empty
        EnsureTable();
    }
    void Built() override { EnsureTable(); }
    KroSize ContentSize() override {
        KroSize s = {ItemW + 2 * Margin + GetSystemMetrics(SM_CXVSCROLL) + 2, ItemH + 2 * Margin + 2};
        return s;
    }

    AlbumTable* Table() {
        EnsureTable();
        Control* t = GetControl(TableObj);
        return IsKindCode(t, KRO_CLASS_UI_ALBUM_TABLE) ? static_cast<AlbumTable*>(t) : nullptr;
    }
    void EnsureTable() {
        if (TableObj && GetControl(TableObj)) return;
        KROOBJ t = Kro0CreateObj(KRO_CLASS_UI_ALBUM_TABLE);
        Control* tc = GetControl(t);
        if (!tc) {
            Kro0Release(t);
            return;
        }
        tc->Name = "table";
        tc->Bg = Bg;
        AttachChild(this, tc, -1);
        Kro0Release(t);  // ours now as a child
        TableObj = t;
    }
    AlbumCatalog* Cat() {
        if (!Catalog) Catalog = Kro0CreateObj(KRO_CLASS_ALBUM_CATALOG);
        return CatalogOf(Catalog);
    }
    int Count() {
        AlbumCatalog* c = Cat();
        return c ? (int)c->Items.size() : 0;
    }
    bool IsSel(int i) {
        AlbumCatalog* c = Cat();
        return c && i >= 0 && i < (int)c->Items.size() && c->Items[(size_t)i].Selected;
    }

    // ---- geometry (table client coordinates)
    int Inset() const { return Border ? 1 : 0; }
    void LayoutChildren() override {
        AlbumTable* t = Table();
        if (!t) return;
        int in = Inset();
        t->X = in;
        t->Y = in;
        t->W = std::max(0, W - 2 * in);
        t->H = std::max(0, H - 2 * in);
        t->LayoutChildren();
    }
    void Paint(HDC dc, const RECT& r) override {
        Control::Paint(dc, r);  // the frame around the table, when bordered
    }
    int ClientW() {
        AlbumTable* t = Table();
        if (!t) return 0;
        if (t->Wnd) {
            RECT r;
            GetClientRect(t->Wnd, &r);
            return r.right;
        }
        return std::max(0, t->W - GetSystemMetrics(SM_CXVSCROLL));
    }
    int ClientH() {
        AlbumTable* t = Table();
        if (!t) return 0;
        if (t->Wnd) {
            RECT r;
            GetClientRect(t->Wnd, &r);
            return r.bottom;
        }
        return t->H;
    }
    int Cols() {
        int c = (ClientW() - 2 * Margin + Gap) / std::max(1, ItemW + Gap);
        return std::max(1, c);
    }
    int Pitch() const { return std::max(1, ItemH + Gap); }
    int Rows() {
        int n = Count(), c = Cols();
        return (n + c - 1) / c;
    }
    int ContentH() {
        int rows = Rows();
        return rows > 0 ? 2 * Margin + rows * ItemH + (rows - 1) * Gap : 0;
    }
    int MaxScroll() { return std::max(0, ContentH() - ClientH()); }
    RECT ItemRect(int i) {
        int c = Cols();
        int col = i % c, row = i / c;
        RECT r;
        r.left = Margin + col * (ItemW + Gap);
        r.top = Margin + row * Pitch() - ScrollY;
        r.right = r.left + ItemW;
        r.bottom = r.top + ItemH;
        return r;
    }
    // The item whose slot covers p (table client coordinates), or -1.
    int HitIndex(POINT p) {
        if (p.x < Margin || p.y + ScrollY < Margin || p.x >= ClientW() || p.y < 0 || p.y >= ClientH()) return -1;
        int x = p.x - Margin, y = p.y + ScrollY - Margin;
        int col = x / std::max(1, ItemW + Gap), row = y / Pitch();
        if (x - col * (ItemW + Gap) >= ItemW || y - row * Pitch() >= ItemH) return -1;  // in a gap
        if (col >= Cols()) return -1;
        int i = row * Cols() + col;
        return i < Count() ? i : -1;
    }
    void VisibleRange(int& first, int& last) {  // [first, last)
        int n = Count();
        int ch = ClientH();
        if (n == 0 || ch <= 0 || ClientW() <= 0) {
            first = last = 0;
            return;
        }
        int c = Cols();
        int top = std::max(0, ScrollY - Margin);
        int bottom = ScrollY + ch - Margin;  // exclusive
        int rowFirst = top / Pitch();
        int rowLast = bottom <= 0 ? -1 : (bottom - 1) / Pitch();
        first = std::min(n, rowFirst * c);
        last = std::min(n, (rowLast + 1) * c);
        if (last < first) last = first;
    }

    // ---- events
    bool FireIndexValue(int event, int index, int value) {
        KroAlbumEvent rec = {index, value};
        KROOBJ self = Kro0Retain(Self);
        Fire(this, event, (intptr_t)&rec);
        bool alive = GetControl(self) == this;
        Kro0Release(self);
        return alive;
    }
    // Sets an item's selection; 2054 when it changed.
    void SetSel(int i, bool on) {
        AlbumCatalog* c = Cat();
        if (!c || !c->SetSelected((size_t)i, on)) return;
        SelChanged = true;
        InvalidateItem(i);
        FireIndexValue(KRO_EV_ALBUM_HIGHLIGHT, i, on ? 1 : 0);
    }
    // Ends a user action: 2060 once when the selection changed.
    void EndUserAction() {
        if (!SelChanged) return;
        SelChanged = false;
        Fire(this, KRO_EV_ALBUM_SELCHANGE, 0);
    }
    void SelectOnly(int i) {
        AlbumCatalog* c = Cat();
        if (!c) return;
        for (int j = 0; j < (int)c->Items.size(); j++)
            if (j != i && c->Items[(size_t)j].Selected) SetSel(j, false);
        if (i >= 0) SetSel(i, true);
    }
    void SelectRange(int a, int b, bool keepOthers) {
        if (a > b) std::swap(a, b);
        AlbumCatalog* c = Cat();
        if (!c) return;
        for (int j = 0; j < (int)c->Items.size(); j++) {
            bool in = j >= a && j <= b;
            if (in) SetSel(j, true);
            else if (!keepOthers) SetSel(j, false);
        }
    }
    void SelectAll(bool on) {
        int n = Count();
        for (int j = 0; j < n; j++) SetSel(j, on);
    }

    // ---- slots
    int SlotPos(int index) {
        for (size_t k = 0; k < Slots.size(); k++)
            if (Slots[k].Index == index) return (int)k;
        return -1;
    }
    KROOBJ TakeHost() {
        if (!FreeHosts.empty()) {
            KROOBJ h = FreeHosts.back();
            FreeHosts.pop_back();
            return h;
        }
        return Kro0CreateObj(KRO_CLASS_UI_ALBUM_SLOT);
    }
    // Detaches the slot of the item at Slots[k]: the event, then the host
    // rests in the table with what the program left in it (hidden with the
    // next PlaceSlots). Without the event (the item is gone already) it is
    // emptied and kept for later.
    void DetachSlot(KROOBJ host, bool fire = true) {
        auto find = [&]() -> int {
            for (size_t k = 0; k < Slots.size(); k++)
                if (Slots[k].Host == host) return (int)k;
            return -1;
        };
        int k = find();
        if (k < 0) return;
        int index = Slots[(size_t)k].Index;
        if (fire && !FireIndexValue(KRO_EV_ALBUM_SLOT, index, 0)) return;
        k = find();
        if (k < 0) return;  // the handler took it already
        Slots.erase(Slots.begin() + k);
        Control* hc = GetControl(host);
        if (!hc) return;
        AlbumTable* t = Table();
        if (fire && t && hc->Parent == t) {
            hc->Invalidate();
            hc->Shown = false;
            Resting.push_back(host);
            return;
        }
        EmptyHost(hc);
        Kro0Retain(host);  // kept for the next item that comes into view
        DetachChild(hc);   // its windows go with it
        FreeHosts.push_back(host);
    }
    static void EmptyHost(Control* hc) {
        // what the program left in the slot goes out of it
        while (!hc->Children.empty()) {
            Control* kid = hc->ChildAt(hc->Children.size() - 1);
            if (!kid) {
                KROOBJ dead = hc->Children.back();
                hc->Children.pop_back();
                Kro0Release(dead);
                continue;
            }
            DetachChild(kid);
        }
    }
    // The windows of resting slots go out of sight (those given to another
    // item meanwhile never do): moved above the client area.
    void HideResting() {
        // While items in view still wait for their slots, the slots given up
        // are about to be theirs: hiding each window only to show it again a
        // message later cost more than giving the slots did.
        if (SyncPending) return;
        AlbumTable* t = Table();
        for (size_t i = 0; i < Resting.size();) {
            Control* hc = GetControl(Resting[i]);
            if (!hc || !t || hc->Parent != t) {  // taken out by someone else
                Resting.erase(Resting.begin() + (ptrdiff_t)i);
                continue;
            }
            // Out of sight above the client area rather than hidden: hiding
            // a window (and showing it again for its next item) cost the
            // window server several times as much as moving it. The slot is
            // not shown as far as its controls go, so nothing of it is drawn
            // or hit.
            const int parked = -2 * (ItemH + 64);
            if (hc->Y != parked) {
                hc->Y = hc->PosY = parked;
                ParkWindows(hc);
            }
            i++;
        }
    }
    static void ParkWindows(Control* c) {
        if (c->Wnd && c->OwnsWnd) {
            RECT r = c->WndRect();
            SetWindowPos(c->Wnd, nullptr, r.left, r.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
        }
        if (!c->Tooltip.empty()) UpdateTooltip(c);
        for (size_t i = 0; i < c->Children.size(); i++)
            if (Control* k = c->ChildAt(i)) ParkWindows(k);
    }
    static void InvalidateWindows(Control* c) {
        if (c->Wnd && c->OwnsWnd) InvalidateRect(c->Wnd, nullptr, FALSE);
        for (size_t i = 0; i < c->Children.size(); i++)
            if (Control* k = c->ChildAt(i)) InvalidateWindows(k);
    }
    void AttachSlot(int index) {
        AlbumTable* t = Table();
        if (!t) return;
        RECT r = ItemRect(index);
        // A resting slot first: its controls (and their windows) are there
        // already, the program gives them the new item's data.
        KROOBJ host = 0;
        Control* hc = nullptr;
        while (!Resting.empty() && !hc) {
            host = Resting.back();
            Resting.pop_back();
            hc = GetControl(host);
            if (hc && hc->Parent != t) hc = nullptr;
        }
        bool reused = hc != nullptr, resized = false;
        if (reused) {
            resized = hc->W != ItemW || hc->H != ItemH;
            hc->X = hc->PosX = r.left;
            hc->Y = hc->PosY = r.top;
            hc->W = ItemW;
            hc->H = ItemH;
            if (resized) hc->LayoutChildren();
            hc->Shown = true;
            MoveWindowsQuietly(hc);
            hc->SyncWindowState();
            InvalidateWindows(hc);
        } else {
            host = TakeHost();
            hc = GetControl(host);
            if (!hc) {
                Kro0Release(host);
                return;
            }
            hc->X = r.left;
            hc->Y = r.top;
            hc->W = ItemW;
            hc->H = ItemH;
            hc->PosX = r.left;
            hc->PosY = r.top;
            hc->Shown = true;
            AttachChild(t, hc, -1);
            Kro0Release(host);  // the table holds it
        }
        SlotRec rec = {index, host};
        auto at = std::lower_bound(Slots.begin(), Slots.end(), index,
                                   [](const SlotRec& s, int i) { return s.Index < i; });
        Slots.insert(at, rec);
        if (!FireIndexValue(KRO_EV_ALBUM_SLOT, index, 1)) return;
        if (GetControl(host) == hc && hc->Parent == t) {
            // laid out here: what its controls asked for while they came in is
            // done; a slot that comes back at its size with nothing changed
            // is laid out already
            auto dirty = std::find(t->LayoutDirty.begin(), t->LayoutDirty.end(), host);
            bool asked = dirty != t->LayoutDirty.end() || t->LayoutAll;
            if (dirty != t->LayoutDirty.end()) t->LayoutDirty.erase(dirty);
            if (!reused || resized || asked) LayoutTree(hc, true);
            hc->Invalidate();
        }
    }
    // Gives exactly the items in view a slot. Items that leave the view lose
    // theirs at once; with a window, the items coming into view get theirs
    // for a slice of time, and the rest with the next WM_ALBUM_SYNC (complete:
    // all of them now).
    void SyncSlots(bool complete = false) {
        if (SyncDepth > 0) {
            SyncAgain = true;
            return;
        }
        KROOBJ self = Kro0Retain(Self);
        SyncDepth++;
        SyncPending = false;
        AlbumTable* table = Table();
        const bool sliced = !complete && table && table->Wnd;
        // A burst ends when the thread had time for other messages.
        if (NowMs() - BurstStart > 4 * kSliceMs) {
            BurstStart = NowMs();
            BurstUsed = 0;
        }
        for (int round = 0; round < 8; round++) {
            SyncAgain = false;
            int first, last;
            VisibleRange(first, last);
            std::vector<KROOBJ> out;
            for (const SlotRec& s : Slots)
                if (s.Index < first || s.Index >= last) out.push_back(s.Host);
            for (KROOBJ h : out) {
                DetachSlot(h);
                if (GetControl(self) != this) break;
            }
            if (GetControl(self) != this) break;
            for (int i = first; i < last && i < Count(); i++) {
                if (SlotPos(i) >= 0) continue;
                if (sliced && BurstUsed >= kSliceMs) {
                    SyncPending = true;
                    break;
                }
                const double t0 = NowMs();
                AttachSlot(i);
                BurstUsed += NowMs() - t0;
                if (GetControl(self) != this) break;
                if (SyncAgain) break;  // the handler changed the album: start over
            }
            if (GetControl(self) != this || !SyncAgain || SyncPending) break;
        }
        if (GetControl(self) == this) {
            SyncDepth--;
            if (SyncPending && table && GetControl(table->Self) == table) table->PostSync();
        }
        Kro0Release(self);
    }
    // Every item in view has its slot when this returns (for those who look
    // at the slots: the program, the automation).
    void CompleteSync() {
        if (!SyncPending || SyncDepth > 0) return;
        SyncSlots(true);
        PlaceSlots();
    }
    void DetachAll() {
        std::vector<KROOBJ> all;
        for (const SlotRec& s : Slots) all.push_back(s.Host);
        SyncDepth++;
        for (KROOBJ h : all) DetachSlot(h);
        SyncDepth--;
    }
    // Moves the slots to their places; windows move without redrawing, then
    // the table is drawn once.
    void PlaceSlots() {
        AlbumTable* t = Table();
        bool moved = false;
        for (const SlotRec& s : Slots) {
            Control* hc = GetControl(s.Host);
            if (!hc) continue;
            RECT r = ItemRect(s.Index);
            if (hc->X == r.left && hc->Y == r.top && hc->W == ItemW && hc->H == ItemH) continue;
            bool resized = hc->W != ItemW || hc->H != ItemH;
            hc->X = hc->PosX = r.left;
            hc->Y = hc->PosY = r.top;
            hc->W = ItemW;
            hc->H = ItemH;
            if (resized) hc->LayoutChildren();
            MoveWindowsQuietly(hc);
            moved = true;
        }
        if (moved && t && t->Wnd) RedrawWindow(t->Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        HideResting();
    }
    // Moves a slot's windows to their places and shows or hides each as its
    // control is shown, in one call per window and without redrawing: the
    // table is drawn once afterwards. (A window hidden or shown on its own
    // has the parent redraw around it each time, which a page of slots
    // coming into view paid for per window.)
    static void MoveWindowsQuietly(Control* c) { PlaceWindowsQuietly(c, c->EffectiveVisible(), true); }
    static void PlaceWindowsQuietly(Control* c, bool visible, bool move) {
        visible = visible && c->Shown;
        if (c->Wnd && c->OwnsWnd) {
            const bool shown = (GetWindowLongA(c->Wnd, GWL_STYLE) & WS_VISIBLE) != 0;
            UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS;
            if (shown != visible) flags |= visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
            if (!move) flags |= SWP_NOMOVE | SWP_NOSIZE;
            if (move || shown != visible) {
                RECT r = c->WndRect();
                SetWindowPos(c->Wnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
            }
        }
        if (move && !c->Tooltip.empty()) UpdateTooltip(c);
        for (size_t i = 0; i < c->Children.size(); i++)
            if (Control* k = c->ChildAt(i)) PlaceWindowsQuietly(k, visible, move);
    }
    int BarMax = -1, BarPage = -1, BarPos = -1;   // what the scroll bar was last given
    void UpdateScrollBar() {
        AlbumTable* t = Table();
        if (!t || !t->Wnd) return;
        int mx = std::max(0, ContentH() - 1), page = std::max(0, ClientH());
        if (mx == BarMax && page == BarPage && ScrollY == BarPos) return;
        BarMax = mx;
        BarPage = page;
        BarPos = ScrollY;
        SCROLLINFO si;
        memset(&si, 0, sizeof si);
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = std::max(0, ContentH() - 1);
        si.nPage = (UINT)std::max(0, ClientH());
        si.nPos = ScrollY;
        // drawn with the next paint: items come in by the thousand
        SetScrollInfo(t->Wnd, SB_VERT, &si, FALSE);
        RedrawWindow(t->Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        t->WholeInvalid = true;  // the client area with the frame
    }
    // After any change of items, sizes or scrolling.
    void Reflow() {
        ScrollY = std::max(0, std::min(ScrollY, MaxScroll()));
        UpdateScrollBar();
        SyncSlots();
        PlaceSlots();
    }
    void ScrollTo(int y) {
        y = std::max(0, std::min(y, MaxScroll()));
        if (y == ScrollY) return;
        ScrollY = y;
        Hot = -1;  // another item is under the pointer now; the next move tells which
        UpdateScrollBar();
        SyncSlots();
        PlaceSlots();
        InvalidateTable();
        // Drawn now when every item in view has its slot, else once the
        // album's own messages gave the rest (they come before the paint):
        // a page is drawn once, whole.
        AlbumTable* t = Table();
        if (t && t->Wnd && !SyncPending) UpdateWindow(t->Wnd);
    }
    int LineStep() { return std::max(1, (int)((long long)Pitch() * Step / 1024)); }
    void EnsureVisible(int i) {
        if (i < 0 || i >= Count()) return;
        RECT r = ItemRect(i);
        int ch = ClientH();
        int row = i / Cols();
        if (r.top < 0) ScrollTo(ScrollY + r.top - (row == 0 ? Margin : 0));
        else if (r.bottom > ch) ScrollTo(ScrollY + r.bottom - ch + (row == Rows() - 1 ? Margin : 0));
    }
    void InvalidateItem(int i) {
        AlbumTable* t = Table();
        if (!t || !t->Wnd || i < 0 || t->WholeInvalid) return;
        RECT r = ItemRect(i);
        InvalidateRect(t->Wnd, &r, FALSE);
    }
    void InvalidateTable() {
        AlbumTable* t = Table();
        if (!t || !t->Wnd || t->WholeInvalid) return;
        InvalidateRect(t->Wnd, nullptr, FALSE);
        t->WholeInvalid = true;
    }
    void ShiftIndices(int from, int delta) {
        for (SlotRec& s : Slots)
            if (s.Index >= from) s.Index += delta;
        auto shift = [&](int& v) { if (v >= from) v += delta; };
        shift(Focus);
        shift(Anchor);
        shift(PressIndex);
        Hot = -1;
    }

    // ---- item operations
    intptr_t Insert(intptr_t index, intptr_t value) {
        AlbumCatalog* c = Cat();
        if (!c) return 0;
        int n = (int)c->Items.size();
        if (index < 0 || index > n) index = n;
        c->Insert((size_t)index, value);
        ShiftIndices((int)index, 1);
        Reflow();
        if ((int)index < n) InvalidateTable();
        else InvalidateItem((int)index);
        return index + 1;
    }
    intptr_t Remove(intptr_t index) {
        if (index < 0 || index >= Count()) return 0;
        int i = (int)index;
        int k = SlotPos(i);
        if (k >= 0) {
            SyncDepth++;
            DetachSlot(Slots[(size_t)k].Host);
            SyncDepth--;
        }
        AlbumCatalog* c = Cat();
        if (!c || i >= (int)c->Items.size()) return 0;
        c->Remove((size_t)i);
        for (size_t j = 0; j < Slots.size();) {
            if (Slots[j].Index == i) {  // still there (a handler kept it): let it go now
                SyncDepth++;
                DetachSlot(Slots[j].Host);
                SyncDepth--;
                continue;
            }
            j++;
        }
        for (SlotRec& s : Slots)
            if (s.Index > i) s.Index--;
        auto fix = [&](int& v) {
            if (v > i) v--;
            else if (v == i) v = std::min(i, (int)c->Items.size() - 1);
        };
        fix(Focus);
        fix(Anchor);
        if (PressIndex == i) CancelPress();
        else if (PressIndex > i) PressIndex--;
        Hot = -1;
        Reflow();
        InvalidateTable();
        return 1;
    }
    void ClearItems() {
        DetachAll();
        if (AlbumCatalog* c = Cat()) c->Clear();
        Focus = Anchor = Hot = -1;
        CancelPress();
        Reflow();
        InvalidateTable();
    }
    // The items become values[0..n) in that order. A value shown before keeps
    // its selection; an item in view before and after keeps its slot (and the
    // controls in it), which moves with it as on an insert; the slots of the
    // others are detached first, while their items are still there. The view
    // starts at the top with no focus item, as after a clear and re-insert.
    intptr_t SetOrder(intptr_t n, const intptr_t* values) {
        AlbumCatalog* c = Cat();
        if (!c || n < 0 || (n > 0 && !values)) return 0;
        KROOBJ self = Kro0Retain(Self);
        std::unordered_map<intptr_t, int> newIndex;  // the first place of each value
        newIndex.reserve((size_t)n);
        for (intptr_t i = n; i-- > 0;) newIndex[values[i]] = (int)i;
        std::unordered_map<intptr_t, int> selected;  // selected places of each value before
        for (const AlbumEntry& e : c->Items)
            if (e.Selected) selected[e.Value]++;
        ScrollY = 0;
        Focus = Anchor = Hot = -1;
        CancelPress();
        // What the view shows afterwards: the first rows of the new order.
        int first = 0, last = 0;
        {
            std::vector<AlbumEntry> keep;
            keep.swap(c->Items);
            c->Items.assign((size_t)n, AlbumEntry{0, false});
            VisibleRange(first, last);
            c->Items.swap(keep);
        }
        std::vector<KROOBJ> out;
        for (const SlotRec& s : Slots) {
            intptr_t v = s.Index < (int)c->Items.size() ? c->Items[(size_t)s.Index].Value : 0;
            auto it = newIndex.find(v);
            if (it == newIndex.end() || it->second < first || it->second >= last) out.push_back(s.Host);
        }
        SyncDepth++;
        for (KROOBJ h : out) {
            DetachSlot(h);
            if (GetControl(self) != this) break;
        }
        if (GetControl(self) != this) {
            Kro0Release(self);
            return 0;
        }
        SyncDepth--;
        c = Cat();
        // The slots left move with their values.
        std::vector<SlotRec> moved;
        std::unordered_map<intptr_t, bool> taken;
        for (const SlotRec& s : Slots) {
            intptr_t v = s.Index < (int)c->Items.size() ? c->Items[(size_t)s.Index].Value : 0;
            auto it = newIndex.find(v);
            if (it == newIndex.end() || taken[v]) {
                out.push_back(s.Host);  // a handler changed the album meanwhile
                continue;
            }
            taken[v] = true;
            moved.push_back({it->second, s.Host});
        }
        std::vector<AlbumEntry> items((size_t)n);
        c->Selected = 0;
        for (intptr_t i = 0; i < n; i++) {
            items[(size_t)i].Value = values[i];
            auto it = selected.find(values[i]);
            if (it != selected.end() && it->second > 0) {
                it->second--;
                items[(size_t)i].Selected = true;
                c->Selected++;
            }
        }
        c->Items.swap(items);
        std::sort(moved.begin(), moved.end(), [](const SlotRec& a, const SlotRec& b) { return a.Index < b.Index; });
        std::vector<SlotRec> stale;
        for (const SlotRec& s : Slots)
            if (std::find_if(moved.begin(), moved.end(), [&](const SlotRec& m) { return m.Host == s.Host; }) == moved.end())
                stale.push_back(s);
        Slots = moved;
        // slots whose item went meanwhile: emptied without an event (their item is gone)
        for (const SlotRec& s : stale) {
            Slots.push_back(s);
            DetachSlot(s.Host, false);
        }
        if (GetControl(self) == this) {
            Reflow();
            InvalidateTable();
        }
        Kro0Release(self);
        return 1;
    }
    void ResetView() {
        Focus = Anchor = Hot = -1;
        CancelPress();
        WheelRest = 0;
        ScrollY = 0;
        Reflow();
        InvalidateTable();
    }

    // ---- the user
    void CancelPress() {
        if (Cancelling) return;
        Cancelling = true;
        Pressed = Dragging = DeferSelect = false;
        PressIndex = -1;
        AlbumTable* t = Table();
        if (t && t->Wnd && GetCapture() == t->Wnd) ReleaseCapture();
        Cancelling = false;
    }
    void FocusTable() {
        AlbumTable* t = Table();
        if (t && t->Wnd && GetFocus() != t->Wnd) SetFocus(t->Wnd);
    }
    void SetFocusItem(int i) {
        if (Focus == i) return;
        InvalidateItem(Focus);
        Focus = i;
        InvalidateItem(Focus);
    }
    void MouseDown(POINT p, bool ctrl, bool shift, bool dbl) {
        KROOBJ self = Kro0Retain(Self);
        FocusTable();
        int i = HitIndex(p);
        SelChanged = false;
        DeferSelect = false;
        if (i < 0) {
            if (!ctrl && !shift) SelectOnly(-1);
        } else if (Multi && ctrl && !shift) {
            SetSel(i, !IsSel(i));
            Anchor = i;
            SetFocusItem(i);
        } else if (Multi && shift) {
            SelectRange(Anchor >= 0 ? Anchor : 0, i, ctrl);
            SetFocusItem(i);
        } else {
            if (IsSel(i) && !dbl) DeferSelect = true;  // a drag of the selection may follow
            else SelectOnly(i);
            Anchor = i;
            SetFocusItem(i);
        }
        if (GetControl(self) == this) EndUserAction();
        if (GetControl(self) == this) {
            Pressed = true;
            Dragging = false;
            PressIndex = i;
            PressPt = p;
            AlbumTable* t = Table();
            if (t && t->Wnd) SetCapture(t->Wnd);
            if (dbl && i >= 0) {
                int index = i;
                Fire(this, KRO_EV_ALBUM_DBLCLICK, (intptr_t)&index);
            }
        }
        Kro0Release(self);
    }
    void MouseMove(POINT p, bool leftDown) {
        int i = HitIndex(p);
        if (i != Hot) {
            InvalidateItem(Hot);
            Hot = i;
            InvalidateItem(Hot);
        }
        if (!Pressed || Dragging || PressIndex < 0 || !leftDown) return;
        // the system's drag rectangle, centred on the press
        if (abs(p.x - PressPt.x) <= GetSystemMetrics(SM_CXDRAG) / 2 &&
            abs(p.y - PressPt.y) <= GetSystemMetrics(SM_CYDRAG) / 2)
            return;
        if (!IsSel(PressIndex)) return;
        Dragging = true;
        DeferSelect = false;
        int index = PressIndex;
        Fire(this, KRO_EV_ALBUM_DRAG, (intptr_t)&index);
    }
    void MouseUp() {
        KROOBJ self = Kro0Retain(Self);
        if (Pressed && DeferSelect && !Dragging && PressIndex >= 0) {
            SelChanged = false;
            SelectOnly(PressIndex);
            if (GetControl(self) == this) EndUserAction();
        }
        if (GetControl(self) == this) CancelPress();
        Kro0Release(self);
    }
    void Wheel(int delta) {
        WheelRest += delta;
        int notches = WheelRest / WHEEL_DELTA;
        WheelRest -= notches * WHEEL_DELTA;
        if (notches) ScrollTo(ScrollY - notches * LineStep());
    }
    void ScrollBar(int code) {
        AlbumTable* t = Table();
        int page = std::max(1, ClientH());
        switch (code) {
        case SB_LINEUP: ScrollTo(ScrollY - LineStep()); break;
        case SB_LINEDOWN: ScrollTo(ScrollY + LineStep()); break;
        case SB_PAGEUP: ScrollTo(ScrollY - page); break;
        case SB_PAGEDOWN: ScrollTo(ScrollY + page); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(MaxScroll()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            if (!t || !t->Wnd) break;
            SCROLLINFO si;
            memset(&si, 0, sizeof si);
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(t->Wnd, SB_VERT, &si)) ScrollTo(si.nTrackPos);
            break;
        }
        default:
            break;
        }
    }
    // A key on the table; false for keys the album does not use.
    bool Key(int vk, bool ctrl, bool shift) {
        int n = Count();
        if (vk == 'A' && ctrl && !shift) {
            if (!Multi || n == 0) return Multi;
            KROOBJ self = Kro0Retain(Self);
            SelChanged = false;
            SelectAll(true);
            if (GetControl(self) == this) EndUserAction();
            Kro0Release(self);
            return true;
        }
        if (vk == VK_SPACE && ctrl && Multi) {
            if (Focus < 0 || Focus >= n) return true;
            KROOBJ self = Kro0Retain(Self);
            SelChanged = false;
            SetSel(Focus, !IsSel(Focus));
            Anchor = Focus;
            if (GetControl(self) == this) EndUserAction();
            Kro0Release(self);
            return true;
        }
        bool nav = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_HOME ||
                   vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT;
        if (!nav) return false;
        if (n == 0) return true;
        int c = Cols();
        int perPage = std::max(1, ClientH() / Pitch()) * c;
        int cur = Focus >= 0 && Focus < n ? Focus : -1;
        int t;
        if (cur < 0) {
            t = vk == VK_END ? n - 1 : 0;
        } else {
            switch (vk) {
            case VK_LEFT: t = std::max(0, cur - 1); break;
            case VK_RIGHT: t = std::min(n - 1, cur + 1); break;
            case VK_UP: t = cur - c >= 0 ? cur - c : cur; break;
            case VK_DOWN:
                t = cur + c;
                if (t >= n) t = cur / c < (n - 1) / c ? n - 1 : cur;  // into the short last row
                break;
            case VK_HOME: t = 0; break;
            case VK_END: t = n - 1; break;
            case VK_PRIOR: t = cur - perPage >= 0 ? cur - perPage : cur % c; break;
            default: t = std::min(n - 1, cur + perPage); break;  // VK_NEXT
            }
        }
        KROOBJ self = Kro0Retain(Self);
        SelChanged = false;
        if (Multi && shift) {
            if (Anchor < 0) Anchor = cur >= 0 ? cur : t;
            SelectRange(Anchor, t, ctrl);
        } else if (Multi && ctrl) {
            // the focus moves alone; Ctrl+Space selects
        } else {
            SelectOnly(t);
            Anchor = t;
        }
        if (GetControl(self) == this) {
            SetFocusItem(t);
            EnsureVisible(t);
            EndUserAction();
        }
        Kro0Release(self);
        return true;
    }

    // ---- drawing
    void PaintTable(HWND w) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        if (AlbumTable* t = Table()) t->WholeInvalid = false;  // what changes while it draws is drawn again
        if (!dc) return;
        RECT clip = ps.rcPaint;
        int cw = clip.right - clip.left, chh = clip.bottom - clip.top;
        HDC mem = cw > 0 && chh > 0 ? Back(dc, cw, chh) : nullptr;
        if (mem) {
            const int saved = SaveDC(mem);
            SetViewportOrgEx(mem, -clip.left, -clip.top, nullptr);
            IntersectClipRect(mem, clip.left, clip.top, clip.right, clip.bottom);
            COLORREF bg = Bg >= 0 ? ToColorRef(Bg) : GetSysColor(COLOR_WINDOW);
            HBRUSH b = CreateSolidBrush(bg);
            FillRect(mem, &clip, b);
            DeleteObject(b);
            bool focused = GetFocus() == w;
            for (const SlotRec& s : Slots) {
                RECT r = ItemRect(s.Index);
                RECT inter;
                if (!IntersectRect(&inter, &r, &clip)) continue;
                DrawItemBack(mem, r, IsSel(s.Index), s.Index == Hot, focused);
                if (Control* hc = GetControl(s.Host)) PaintTree(hc, mem, 0, 0, clip);
                if (focused && s.Index == Focus && !IsSel(s.Index)) {
                    RECT fr = r;
                    DrawFocusRect(mem, &fr);
                }
            }
            RestoreDC(mem, saved);
            BitBlt(dc, clip.left, clip.top, cw, chh, mem, 0, 0, SRCCOPY);
        }
        EndPaint(w, &ps);
    }
    static void DrawItemBack(HDC dc, const RECT& r, bool selected, bool hot, bool focused) {
        COLORREF fill, frame;
        if (selected) {
            fill = focused || hot ? kSelFill : kIdleSelFill;
            frame = focused || hot ? kSelBorder : kIdleSelFill;
        } else if (hot) {
            fill = kHotFill;
            frame = kHotBorder;
        } else {
            return;
        }
        HBRUSH fb = CreateSolidBrush(fill);
        FillRect(dc, &r, fb);
        DeleteObject(fb);
        HBRUSH bb = CreateSolidBrush(frame);
        FrameRect(dc, &r, bb);
        DeleteObject(bb);
    }

    // ---- operations
    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        EnsureTable();
        switch (KRO_OP(group, op)) {
        case KRO_ALBUM_SET_ITEM_WIDTH:
        case KRO_ALBUM_SET_ITEM_HEIGHT:
            if (a < 1 || a > 4096) return 0;
            if (KRO_OP(group, op) == KRO_ALBUM_SET_ITEM_WIDTH) ItemW = (int)a;
            else ItemH = (int)a;
            Reflow();
            InvalidateTable();
            return 1;
        case KRO_ALBUM_OPTION_8:
            if (a < 1 || a > 65536) return 0;
            Step = (int)a;
            return 1;
        case KRO_ALBUM_OPTION_10:
        case KRO_ALBUM_OPTION_39:
            if (a < 0 || a > 1000) return 0;
            if (KRO_OP(group, op) == KRO_ALBUM_OPTION_10) Margin = (int)a;
            else Gap = (int)a;
            Reflow();
            InvalidateTable();
            return 1;
        case KRO_ALBUM_OPTION_61:
            Multi = a != 0;
            return 1;
        case KRO_ALBUM_OP_65:
            if (a) ResetView();
            return 1;
        case KRO_ALBUM_COUNT:
            return Count();
        case KRO_ALBUM_GET_SLOT: {
            CompleteSync();
            int k = a >= 0 && a < Count() ? SlotPos((int)a) : -1;
            return k >= 0 ? (intptr_t)Slots[(size_t)k].Host : 0;
        }
        case KRO_ALBUM_SET_CATALOG: {
            if (!CatalogOf((KROOBJ)a)) return 0;
            if ((KROOBJ)a == Catalog) return 1;
            DetachAll();
            Kro0Release(Catalog);
            Catalog = Kro0Retain((KROOBJ)a);
            Focus = Anchor = Hot = -1;
            CancelPress();
            ScrollY = 0;
            Reflow();
            InvalidateTable();
            return 1;
        }
        case KRO_ALBUM_IS_SELECTED: {
            if (!a) return 0;
            const KroAlbumRange* r = (const KroAlbumRange*)a;
            int first = std::max(0, (int)r->First), last = std::min(Count() - 1, (int)r->Last);
            int n = 0;
            for (int i = first; i <= last; i++) n += IsSel(i) ? 1 : 0;
            return n;
        }
        case KRO_ALBUM_INSERT:
            return Insert(a, b);
        case KRO_ALBUM_REMOVE:
            return Remove(a);
        case KRO_ALBUM_INDEX_OF: {
            if (!a) return -1;
            const KroPoint* kp = (const KroPoint*)a;
            AlbumTable* t = Table();
            if (!t) return -1;
            POINT p = {kp->X - t->X, kp->Y - t->Y};
            return HitIndex(p);
        }
        case KRO_ALBUM_SET_SELECTED: {
            if (!a) return 0;
            const KroAlbumEvent* s = (const KroAlbumEvent*)a;
            if (s->Index < 0 || s->Index >= Count()) return 0;
            bool keep = SelChanged;
            SetSel(s->Index, s->Value != 0);
            SelChanged = keep;  // no 2060 for the program's own changes
            return 1;
        }
        case KRO_ALBUM_GET_ITEM: {
            AlbumCatalog* c = Cat();
            if (!c || a < 0 || a >= (intptr_t)c->Items.size()) return 0;
            return c->Items[(size_t)a].Value;
        }
        case KRO_ALBUM_SELECTED_COUNT: {
            AlbumCatalog* c = Cat();
            return c ? (intptr_t)c->Selected : 0;
        }
        case KRO_ALBUM_GET_SELECTED: {
            if (a < 0 || (a > 0 && !b)) return 0;
            int32_t* out = (int32_t*)b;
            AlbumCatalog* c = Cat();
            if (!c) return 0;
            intptr_t n = 0;
            for (size_t i = 0; i < c->Items.size() && n < a; i++)
                if (c->Items[i].Selected) out[n++] = (int32_t)i;
            return n;
        }
        case KRO_ALBUM_SET_ORDER:
            return SetOrder(a, (const intptr_t*)b);
        case KRO_ALBUM_CLEAR:
            ClearItems();
            return 1;
        case KRO_ALBUM_END_DRAG:
            CancelPress();
            return 1;
        default:
            return Control::Op(group, op, a, b);
        }
    }
};

Album* AlbumTable::AlbumOf() const {
    return IsKindCode(Parent, KRO_CLASS_UI_ALBUM) ? static_cast<Album*>(Parent) : nullptr;
}

void AlbumTable::AfterCreate() {
    if (Album* a = AlbumOf()) {
        a->BarMax = a->BarPage = a->BarPos = -1;  // a new window's bar knows nothing yet
        a->UpdateScrollBar();
        a->Reflow();
    }
}

// Lays out the slots that asked for it, for a slice of time; the rest wait
// for the next WM_ALBUM_LAYOUT.
void AlbumTable::LayoutPending() {
    Album* a = AlbumOf();
    if (!a) return;
    std::vector<KROOBJ> todo;
    if (LayoutAll) {
        for (const SlotRec& s : a->Slots) todo.push_back(s.Host);
    } else {
        todo.swap(LayoutDirty);
    }
    LayoutAll = false;
    LayoutDirty.clear();
    KROOBJ self = Kro0Retain(Self);
    const double start = NowMs();
    size_t i = 0;
    for (; i < todo.size(); i++) {
        if (i > 0 && NowMs() - start >= kSliceMs) break;
        Control* hc = GetControl(todo[i]);
        // a slot given back meanwhile lays out with its next item
        if (hc && hc->Parent == this) LayoutTree(hc, true);
        if (GetControl(self) != this) break;
    }
    if (GetControl(self) == this && i < todo.size()) {
        for (; i < todo.size(); i++)
            if (std::find(LayoutDirty.begin(), LayoutDirty.end(), todo[i]) == LayoutDirty.end())
                LayoutDirty.push_back(todo[i]);
        PostLayout();
    }
    Kro0Release(self);
}

void AlbumTable::LayoutChildren() {
    if (Album* a = AlbumOf()) a->Reflow();
}

intptr_t AlbumTable::Op(int group, int op, intptr_t a, intptr_t b) {
    if (KRO_OP(group, op) == KRO_SEND_COMMAND) {
        // 13: the press in progress is given up (a context menu comes).
        if (a != 13) return 0;
        if (Album* al = AlbumOf()) al->CancelPress();
        return 1;
    }
    return Control::Op(group, op, a, b);
}

bool CtrlDown() { return GetKeyState(VK_CONTROL) < 0; }
bool ShiftDown() { return GetKeyState(VK_SHIFT) < 0; }

// Hands a message on to the window that shows the form (keys the album does
// not use, the right button's release for the context menu).
LRESULT ToHost(AlbumTable* t, UINT msg, WPARAM wp, LPARAM lp) {
    HWND host = t->Surf ? t->Surf->Host : nullptr;
    if (!host || !IsWindow(host)) return 0;
    return SendMessageA(host, msg, wp, lp);
}

LRESULT CALLBACK TableProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrA(w, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lp)->lpCreateParams);
        return DefWindowProcA(w, msg, wp, lp);
    }
    Control* c = GetControl((KROOBJ)GetWindowLongPtrA(w, GWLP_USERDATA));
    AlbumTable* t = IsKindCode(c, KRO_CLASS_UI_ALBUM_TABLE) ? static_cast<AlbumTable*>(c) : nullptr;
    Album* a = t ? t->AlbumOf() : nullptr;
    if (!t || !a || t->Wnd != w) {
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(w, &ps);
            EndPaint(w, &ps);
            return 0;
        }
        return DefWindowProcA(w, msg, wp, lp);
    }
    KROOBJ keep = Kro0Retain(a->Self);
    LRESULT result = 0;
    bool handled = true;
    switch (msg) {
    case WM_ERASEBKGND:
        result = 1;
        break;
    case WM_PAINT:
        a->PaintTable(w);
        break;
    case WM_SIZE:
        a->Reflow();
        a->InvalidateTable();
        break;
    case WM_VSCROLL:
        if (lp == 0) a->ScrollBar(LOWORD(wp));
        else handled = RouteChildMessage(t->Surf, msg, wp, lp, result);
        break;
    case WM_MOUSEWHEEL:
        a->Wheel((short)HIWORD(wp));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
        a->MouseDown(p, (wp & MK_CONTROL) != 0, (wp & MK_SHIFT) != 0, msg == WM_LBUTTONDBLCLK);
        break;
    }
    case WM_MOUSEMOVE: {
        POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, w, 0};
        TrackMouseEvent(&tme);
        a->MouseMove(p, (wp & MK_LBUTTON) != 0);
        break;
    }
    case WM_MOUSELEAVE:
        a->InvalidateItem(a->Hot);
        a->Hot = -1;
        break;
    case WM_LBUTTONUP:
        a->MouseUp();
        break;
    case WM_CAPTURECHANGED:
        if ((HWND)lp != w) a->CancelPress();
        break;
    case WM_RBUTTONDOWN:
        a->FocusTable();
        break;
    case WM_RBUTTONUP: {
        POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
        HWND host = t->Surf ? t->Surf->Host : nullptr;
        if (host) MapWindowPoints(w, host, &p, 1);
        ToHost(t, msg, wp, MAKELPARAM(p.x, p.y));
        break;
    }
    case WM_KEYDOWN:
        if (!a->Key((int)wp, CtrlDown(), ShiftDown())) result = ToHost(t, msg, wp, lp);
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        result = ToHost(t, msg, wp, lp);
        break;
    case WM_GETDLGCODE:
        result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        a->InvalidateTable();  // the selection's colour follows the focus
        handled = false;
        break;
    case WM_ALBUM_LAYOUT:
        t->LayoutPosted = false;
        t->LayoutPending();
        break;
    case WM_ALBUM_SYNC:
        t->SyncPosted = false;
        a->BurstStart = NowMs();  // a message of its own: a new slice
        a->BurstUsed = 0;
        if (a->SyncPending) {
            a->SyncSlots();
            a->PlaceSlots();
        }
        break;
    default:
        handled = RouteChildMessage(t->Surf, msg, wp, lp, result);
        break;
    }
    Kro0Release(keep);
    return handled ? result : DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int RegisterAlbumWindowClass() {
    if (g_TableClass) return 1;
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TableProc;
    wc.hInstance = DllInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kTableClass;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    g_TableClass = true;
    return 1;
}

Control* NewAlbum() { return new Album(); }
Control* NewAlbumTable() { return new AlbumTable(); }
Control* NewAlbumSlot() { return new AlbumSlot(); }

// ---------------------------------------------------------------------------

namespace {
Album* AsAlbum(Control* c) { return IsKindCode(c, KRO_CLASS_UI_ALBUM) ? static_cast<Album*>(c) : nullptr; }
// The automation sees the album as it is once every item in view has its slot.
Album* Settled(Control* c) {
    Album* a = AsAlbum(c);
    if (a) a->CompleteSync();
    return a;
}
}  // namespace

bool AlbumAccess::IsAlbum(Control* c) { return AsAlbum(c) != nullptr; }
int AlbumAccess::Count(Control* c) { return Settled(c) ? AsAlbum(c)->Count() : -1; }
int AlbumAccess::FirstVisible(Control* c) {
    Album* a = Settled(c);
    if (!a || a->Slots.empty()) return -1;
    return a->Slots.front().Index;
}
int AlbumAccess::VisibleCount(Control* c) {
    Album* a = Settled(c);
    if (!a) return -1;
    return (int)a->Slots.size();
}
Control* AlbumAccess::SlotOf(Control* c, int index) {
    Album* a = Settled(c);
    int k = a ? a->SlotPos(index) : -1;
    return k >= 0 ? GetControl(a->Slots[(size_t)k].Host) : nullptr;
}
bool AlbumAccess::ScrollToIndex(Control* c, int index) {
    Album* a = Settled(c);
    if (!a || index < 0 || index >= a->Count()) return false;
    a->EnsureVisible(index);
    a->CompleteSync();
    return true;
}
bool AlbumAccess::ScrollPages(Control* c, int pages) {
    Album* a = AsAlbum(c);
    if (!a) return false;
    for (int i = 0; i < std::abs(pages); i++) a->ScrollBar(pages > 0 ? SB_PAGEDOWN : SB_PAGEUP);
    a->CompleteSync();
    return true;
}
int AlbumAccess::ScrollPos(Control* c) { return Settled(c) ? AsAlbum(c)->ScrollY : -1; }
bool AlbumAccess::Click(Control* c, int index, int keys, bool doubleClick) {
    Album* a = Settled(c);
    AlbumTable* t = a ? a->Table() : nullptr;
    if (!t || !t->Wnd || index < -1 || index >= a->Count()) return false;
    POINT p;
    if (index >= 0) {
        a->EnsureVisible(index);
        RECT r = a->ItemRect(index);
        p.x = (r.left + r.right) / 2;
        p.y = (r.top + r.bottom) / 2;
    } else {
        // room without an item: below the last row, right of the last column, or the margin
        RECT cr;
        GetClientRect(t->Wnd, &cr);
        POINT tries[] = {{1, cr.bottom - 1}, {cr.right - 1, cr.bottom - 1}, {cr.right - 1, 1}, {0, 0}};
        bool found = false;
        for (POINT q : tries) {
            if (a->HitIndex(q) < 0) {
                p = q;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    WPARAM wp = (WPARAM)(keys & (MK_CONTROL | MK_SHIFT));
    LPARAM lp = MAKELPARAM(p.x, p.y);
    KROOBJ keep = Kro0Retain(a->Self);
    SendMessageA(t->Wnd, WM_LBUTTONDOWN, wp | MK_LBUTTON, lp);
    if (GetControl(keep) == a && t->Wnd) SendMessageA(t->Wnd, WM_LBUTTONUP, wp, lp);
    if (doubleClick && GetControl(keep) == a && t->Wnd) {
        SendMessageA(t->Wnd, WM_LBUTTONDBLCLK, wp | MK_LBUTTON, lp);
        if (GetControl(keep) == a && t->Wnd) SendMessageA(t->Wnd, WM_LBUTTONUP, wp, lp);
    }
    Kro0Release(keep);
    return true;
}
bool AlbumAccess::Key(Control* c, int vk, int keys) {
    Album* a = Settled(c);
    AlbumTable* t = a ? a->Table() : nullptr;
    if (!t || !t->Wnd) return false;
    a->FocusTable();
    if (!a->Key(vk, (keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0)) ToHost(t, WM_KEYDOWN, (WPARAM)vk, 1);
    return true;
}
Control* AlbumAccess::Table(Control* c) { return AsAlbum(c) ? AsAlbum(c)->Table() : nullptr; }
std::vector<int> AlbumAccess::Selection(Control* c) {
    std::vector<int> out;
    Album* a = AsAlbum(c);
    AlbumCatalog* cat = a ? a->Cat() : nullptr;
    if (!cat) return out;
    for (size_t i = 0; i < cat->Items.size(); i++)
        if (cat->Items[i].Selected) out.push_back((int)i);
    return out;
}

}  // namespace kroui
