// Range kinds: scrollbar ("ScrollBar"), slider ("msctls_trackbar32") and
// progress ("msctls_progress32").
#include "UiInternal.h"

#include <algorithm>

namespace kroui {

namespace {

// The values here are the truth and the window only mirrors them: program calls change the fields
// and call Apply, user input goes through UserMove, which also reports. The fields hold before a
// window exists, and AfterCreate then fills the new window from them.
struct RangeBase : Control {
    int Min = 0, Range = 100, Pos = 0, Page = 1, Line = 1, Extent = 0;
    int Wait = 0;
    // Tick count of the last reported track event; 0 means that none has been reported in this
    // drag.
    DWORD LastTrack = 0;
    bool Vertical = false;

    bool IsWindowed() const override { return true; }
    // Range counts positions and the page takes up the end of it. With Min 0, Range 100 and Page
    // 10 the highest position is 90; with Page 1 it is 99. A page larger than the range leaves
    // only Min.
    int MaxPos() const { return Min + std::max(Range - std::max(Page, 1), 0); }
    int Clamp(int p) const { return std::max(Min, std::min(p, MaxPos())); }

    // Pos is not clamped here, because attributes may come in any order: "pos" 500 read before
    // "range" 1000 would be cut to 99 by the default range. Built clamps once all are read.
    bool SetAttr(const WuiAttr& a, std::string& err) override {
        int* target = nullptr;
        if (a.Key == "min") target = &Min;
        else if (a.Key == "range") target = &Range;
        else if (a.Key == "pos") target = &Pos;
        else if (a.Key == "page") target = &Page;
        else if (a.Key == "line") target = &Line;
        if (target) {
            long long v;
            if (!ParseNumber(a.Value, v) || v < -2147483647LL || v > 2147483647LL) {
                err = "bad number \"" + a.Value + "\" for \"" + a.Key + "\"";
                return false;
            }
            *target = (int)v;
            if (Range < 0) Range = 0;
            return true;
        }
        // A kind that does not allow it passes "vertical" on to the base class like any attribute
        // unknown here.
        if (a.Key == "vertical" && AllowsVertical()) {
            long long v;
            if (!ParseNumber(a.Value, v) || (v != 0 && v != 1)) { err = "attribute \"vertical\" takes 0 or 1"; return false; }
            Vertical = v != 0;
            return true;
        }
        return Control::SetAttr(a, err);
    }
    virtual bool AllowsVertical() const { return false; }
    // The cast needs a source of the range family. LastTrack is not copied, so the copy does not
    // inherit a running drag.
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        const RangeBase& s = static_cast<const RangeBase&>(src);
        Min = s.Min; Range = s.Range; Pos = s.Pos; Page = s.Page; Line = s.Line;
        Extent = s.Extent; Wait = s.Wait; Vertical = s.Vertical;
    }
    void Built() override { Pos = Clamp(Pos); }
    virtual void Apply() = 0;  // the values into the window
    void AfterCreate() override { Apply(); }

    // A position change by the user: kept, shown, reported.
    void UserMove(int event, int p) {
        p = Clamp(p);
        bool changed = p != Pos;
        Pos = p;
        // The window is updated even when no event follows, so it shows the clamped position.
        if (Wnd) Apply();
        if (event == KRO_EV_SCROLL_TRACK) {
            if (!changed) return;
            DWORD now = GetTickCount();
            // With Wait 50, a track reported at tick 1000 silences one at 1030 and lets one at
            // 1050 through. Pos is kept in either case. The unsigned difference stays right when
            // the tick count wraps.
            if (Wait > 0 && LastTrack && now - LastTrack < (DWORD)Wait) return;
            LastTrack = now;
        } else if (event == KRO_EV_SCROLL_STEP && !changed) {
            return;
        }
        // The end of a drag is reported even without a change, since it may follow a silenced
        // track. The reset lets the next drag report its first move at once.
        if (event == KRO_EV_SCROLL_END) LastTrack = 0;
        // Must stay the last step: the handler may destroy this control.
        Fire(this, event, Pos);
    }

    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        switch (KRO_OP(group, op)) {
        case KRO_SCROLL_SET_INFO: {
            const KroScrollInfo* si = (const KroScrollInfo*)a;
            // A structure with a smaller Size is refused, as the fields read below might lie
            // beyond its end.
            if (!si || si->Size < (int32_t)sizeof(KroScrollInfo)) return 0;
            if (si->Mask & KRO_SIF_RANGE) { Min = si->Min; Range = std::max(si->Range, 0); }
            if (si->Mask & KRO_SIF_PAGE) Page = std::max(si->Page, 0);
            if (si->Mask & KRO_SIF_LINE) Line = si->Line;
            if (si->Mask & KRO_SIF_EXTENT) Extent = si->Extent;
            if (si->Mask & KRO_SIF_POS) Pos = si->Pos;
            // Clamped after all masked fields are in, so the new range and page count. Range 50,
            // Page 10 and Pos 80 give 40.
            Pos = Clamp(Pos);
            if (Wnd) Apply();
            return 1;
        }
        case KRO_SCROLL_GET_INFO: {
            KroScrollInfo* si = (KroScrollInfo*)a;
            if (!si || si->Size < (int32_t)sizeof(KroScrollInfo)) return 0;
            si->Mask = KRO_SIF_ALL;
            si->Min = Min; si->Range = Range; si->Pos = Pos; si->Page = Page;
            si->Line = Line; si->Extent = Extent;
            return 1;
        }
        case KRO_SCROLL_SET_POS:
            // A position set by the program fires no event, so a handler can call this without
            // triggering itself.
            Pos = Clamp((int)a);
            if (Wnd) Apply();
            return 1;
        case KRO_SCROLL_GET_POS:
            return Pos;
        case KRO_SCROLL_SET_PAGE:
            Page = std::max((int)a, 0);
            // A larger page lowers the highest position: at Range 100, Pos 95 becomes 90 when the
            // page grows to 10.
            Pos = Clamp(Pos);
            if (Wnd) Apply();
            return 1;
        case KRO_SCROLL_SET_LINE:
            Line = (int)a;
            if (Wnd) Apply();
            return 1;
        case KRO_SCROLL_SET_WAIT:
            Wait = std::max((int)a, 0);
            return 1;
        default:
            return Control::Op(group, op, a, b);
        }
    }
};

struct ScrollBarCtl : RangeBase {
    bool AllowsVertical() const override { return true; }
    KroSize ContentSize() override {
        // The system gives the thickness; the length of 100 is only the preferred size.
        int t = GetSystemMetrics(Vertical ? SM_CXVSCROLL : SM_CYHSCROLL);
        KroSize k = {Vertical ? t : 100, Vertical ? 100 : t};
        return k;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        return CreateWindowExA(0, "ScrollBar", "", style | (Vertical ? SBS_VERT : SBS_HORZ), x, y, w, h,
                               parent, nullptr, DllInstance(), nullptr);
    }
    void Apply() override {
        SCROLLINFO si;
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = Min;
        // Windows takes an inclusive maximum, so Range 100 from 0 becomes 0 to 99. With nPage 10
        // its thumb then stops at 99 - 10 + 1 = 90, which agrees with MaxPos.
        si.nMax = Min + std::max(Range, 1) - 1;
        si.nPage = (UINT)std::max(Page, 1);
        si.nPos = Pos;
        SetScrollInfo(Wnd, SB_CTL, &si, TRUE);
    }
    // A scroll bar control does not move its own thumb, so each new position is worked out from
    // Pos and written back by UserMove.
    void OnScroll(int code, int pos) override {
        int line = std::max(Line, 1), page = std::max(Page, 1);
        switch (code) {
        case SB_LINEUP: UserMove(KRO_EV_SCROLL_STEP, Pos - line); break;
        case SB_LINEDOWN: UserMove(KRO_EV_SCROLL_STEP, Pos + line); break;
        case SB_PAGEUP: UserMove(KRO_EV_SCROLL_STEP, Pos - page); break;
        case SB_PAGEDOWN: UserMove(KRO_EV_SCROLL_STEP, Pos + page); break;
        case SB_TOP: UserMove(KRO_EV_SCROLL_STEP, Min); break;
        case SB_BOTTOM: UserMove(KRO_EV_SCROLL_STEP, MaxPos()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            int p = pos;
            // The message carries only 16 bits, so position 40000 would arrive as -25536. The
            // track position read from the bar has the full 32 bits.
            if (Wnd && GetScrollInfo(Wnd, SB_CTL, &si)) p = si.nTrackPos;
            UserMove(code == SB_THUMBTRACK ? KRO_EV_SCROLL_TRACK : KRO_EV_SCROLL_END, p);
            break;
        }
        default:
            break;
        }
    }
};

// The trackbar fills the left of the control and the children stand in a row at its right end.
struct SliderCtl : RangeBase {
    static const int kTrackW = 120;
    bool AllowsVertical() const override { return false; }

    int ChildrenWidth() {
        int w = 0;
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            // Each child counts with a gap of 2 in front. Two children 30 wide take 64, which
            // makes the preferred width 184.
            if (k && k->Shown && !k->IsPart) w += k->Preferred().Width + 2;
        }
        return w;
    }
    KroSize ContentSize() override {
        int h = 26;
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (k && k->Shown && !k->IsPart) h = std::max(h, (int)k->Preferred().Height);
        }
        KroSize s = {kTrackW + ChildrenWidth(), h};
        return s;
    }
    RECT WndRect() const override {
        RECT r = SurfaceRect();
        int cw = const_cast<SliderCtl*>(this)->ChildrenWidth();
        // Keeps the trackbar's window off the children's strip; a control too narrow for both gets
        // a window of width 0, not a negative one.
        r.right = std::max(r.left, r.right - cw);
        return r;
    }
    void LayoutChildren() override {
        // With W 184 and two children 30 wide, x starts at 120 and the children stand at 122 and
        // 154, ending exactly at 184.
        int x = std::max(0, W - ChildrenWidth());
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (!k || !k->Shown || k->IsPart) continue;
            KroSize p = k->Preferred();
            k->X = x + 2;
            k->W = p.Width;
            k->H = std::min((int)p.Height, H);
            k->Y = (H - k->H) / 2;
            x += p.Width + 2;
            // Comes last, as the child's own layout depends on the size just set.
            k->LayoutChildren();
        }
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        return CreateWindowExA(0, TRACKBAR_CLASSA, "", style | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH,
                               x, y, w, h, parent, nullptr, DllInstance(), nullptr);
    }
    void Apply() override {
        SendMessageA(Wnd, TBM_SETRANGEMIN, FALSE, Min);
        // A trackbar's page size does not shorten its travel, so the limit is passed as the
        // maximum itself.
        SendMessageA(Wnd, TBM_SETRANGEMAX, FALSE, MaxPos());
        SendMessageA(Wnd, TBM_SETPAGESIZE, 0, std::max(Page, 1));
        SendMessageA(Wnd, TBM_SETLINESIZE, 0, std::max(Line, 1));
        // The trackbar places its thumb anew only when the position changes:
        // after a new range, a position equal to the old one would stay drawn
        // where the old range had it.
        if ((int)SendMessageA(Wnd, TBM_GETPOS, 0, 0) == Pos && MaxPos() != Min)
            SendMessageA(Wnd, TBM_SETPOS, FALSE, Pos == Min ? MaxPos() : Min);
        SendMessageA(Wnd, TBM_SETPOS, TRUE, Pos);
    }
    void OnScroll(int code, int pos) override {
        // The trackbar has already moved its thumb and is asked for the result; most of its codes
        // carry no position in the message.
        int p = Wnd ? (int)SendMessageA(Wnd, TBM_GETPOS, 0, 0) : pos;
        switch (code) {
        case TB_THUMBTRACK: UserMove(KRO_EV_SCROLL_TRACK, p); break;
        case TB_THUMBPOSITION: UserMove(KRO_EV_SCROLL_END, p); break;
        // Only marks the end of the input; the position has been reported by the codes before it.
        case TB_ENDTRACK: break;
        default: UserMove(KRO_EV_SCROLL_STEP, p); break;
        }
    }
};

// Output only: it has no OnScroll, so its position changes through attributes and operations.
struct ProgressCtl : RangeBase {
    KroSize ContentSize() override {
        KroSize k = {120, 16};
        return k;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        return CreateWindowExA(0, PROGRESS_CLASSA, "", style, x, y, w, h, parent, nullptr, DllInstance(), nullptr);
    }
    void Apply() override {
        // The range goes first, so the position is not cut to the old one. By default it runs from
        // 0 to 99, and the bar is full at 99.
        SendMessageA(Wnd, PBM_SETRANGE32, (WPARAM)Min, (LPARAM)MaxPos());
        SendMessageA(Wnd, PBM_SETPOS, (WPARAM)Pos, 0);
    }
};

}  // namespace

// Automation: a drag to p (1006 then 1021), or a step of n lines (1005).
bool UserScroll(Control* c, bool drag, int value) {
    if (!c || !c->Kind) return false;
    uint32_t k = c->Kind->ClassCode;
    // The class code is what makes the cast below valid. Progress bars are refused, since a user
    // cannot move them.
    if (k != KRO_CLASS_UI_SCROLLBAR && k != KRO_CLASS_UI_SLIDER) return false;
    RangeBase* r = static_cast<RangeBase*>(c);
    KROOBJ self = Kro0Retain(r->Self);
    if (drag) {
        // Forgets the last report, so the control's wait cannot silence this drag's track event.
        r->LastTrack = 0;
        int p = r->Clamp(value);
        if (p != r->Pos) r->UserMove(KRO_EV_SCROLL_TRACK, p);
        // The track handler may have destroyed the control. The retained object still tells
        // whether r is alive.
        if (GetControl(self) == r) r->UserMove(KRO_EV_SCROLL_END, p);
    } else {
        r->UserMove(KRO_EV_SCROLL_STEP, r->Pos + value * std::max(r->Line, 1));
    }
    Kro0Release(self);
    return true;
}

// Automation: one step of a thumb drag (1006 to p, no more often than the
// control's wait allows, as the window's own tracking), or its release (1021).
bool UserTrack(Control* c, int value, bool release) {
    if (!c || !c->Kind) return false;
    uint32_t k = c->Kind->ClassCode;
    if (k != KRO_CLASS_UI_SCROLLBAR && k != KRO_CLASS_UI_SLIDER) return false;
    RangeBase* r = static_cast<RangeBase*>(c);
    // A release ignores value and ends at the position already reached.
    r->UserMove(release ? KRO_EV_SCROLL_END : KRO_EV_SCROLL_TRACK, release ? r->Pos : value);
    return true;
}

// The flag ok tells a real position 0 from a control that has none. Progress bars are included
// here, as reading suits them too.
int ScrollPosOf(Control* c, bool& ok) {
    ok = false;
    if (!c || !c->Kind) return 0;
    uint32_t k = c->Kind->ClassCode;
    if (k != KRO_CLASS_UI_SCROLLBAR && k != KRO_CLASS_UI_SLIDER && k != KRO_CLASS_UI_PROGRESS) return 0;
    ok = true;
    return static_cast<RangeBase*>(c)->Pos;
}

Control* NewScrollBar() { return new ScrollBarCtl(); }
Control* NewSlider() { return new SliderCtl(); }
Control* NewProgress() { return new ProgressCtl(); }

}  // namespace kroui
