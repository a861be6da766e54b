// Container kinds: vbox, hbox, panel and radiogroup.
#include "UiInternal.h"

#include <string.h>
#include <algorithm>

namespace kroui {

namespace {


struct Container : Control {
    int Padding = 0;
    int Spacing = 0;
    int Justify = 0;   // 0 start, 1 center, 2 end
    int OffsetX = 0, OffsetY = 0, ImageIndex = 0;
    std::vector<int32_t> States;

    int ContentOffsetX() const override { return OffsetX; }
    int ContentOffsetY() const override { return OffsetY; }

    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "padding") return IntAttr(a, Padding, err, 0, 10000);
        if (a.Key == "spacing") return IntAttr(a, Spacing, err, 0, 10000);
        if (a.Key == "justify") {
            if (a.Value == "start") Justify = 0;
            else if (a.Value == "center") Justify = 1;
            else if (a.Value == "end") Justify = 2;
            else { err = "bad choice \"" + a.Value + "\" for \"justify\" (start, center, end)"; return false; }
            return true;
        }
        if (a.Key == "states") {
            States.clear();
            size_t start = 0;
            const std::string& v = a.Value;
            while (start <= v.size()) {
                size_t bar = v.find('|', start);
                std::string part = v.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                long long c;
                if (!ParseNumber(part, c) || c < 0 || c > 0xFFFFFF) {
                    err = "bad colour \"" + part + "\" in \"states\" (0xRRGGBB|...)";
                    return false;
                }
                States.push_back((int32_t)c);
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            return true;
        }
        return Control::SetAttr(a, err);
    }

    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        const Container& s = static_cast<const Container&>(src);
        Padding = s.Padding;
        Spacing = s.Spacing;
        Justify = s.Justify;
        OffsetX = s.OffsetX;
        OffsetY = s.OffsetY;
        ImageIndex = s.ImageIndex;
        States = s.States;
    }

    void Paint(HDC dc, const RECT& r) override {
        if (ImageIndex >= 0 && (size_t)ImageIndex < States.size()) {
            HBRUSH b = CreateSolidBrush(ToColorRef(States[(size_t)ImageIndex]));
            FillRect(dc, &r, b);
            DeleteObject(b);
            int32_t keep = Bg;
            Bg = -1;
            Control::Paint(dc, r);
            Bg = keep;
            return;
        }
        Control::Paint(dc, r);
    }

    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        switch (KRO_OP(group, op)) {
        case KRO_GET_CONTAINER_STATE: {
            if (!a) return 0;
            KroContainerState* s = (KroContainerState*)a;
            s->OffsetX = OffsetX;
            s->OffsetY = OffsetY;
            s->ImageIndex = ImageIndex;
            s->Flags = 0;
            return 1;
        }
        case KRO_SET_CONTAINER_STATE: {
            if (!a) return 0;
            const KroContainerState* s = (const KroContainerState*)a;
            int dx = s->OffsetX - OffsetX, dy = s->OffsetY - OffsetY;
            OffsetX = s->OffsetX;
            OffsetY = s->OffsetY;
            ImageIndex = s->ImageIndex;
            if (dx || dy) {
                for (size_t i = 0; i < Children.size(); i++) {
                    if (Control* k = ChildAt(i)) {
                        k->X += dx;
                        k->Y += dy;
                    }
                }
                PlaceWindows(this);
            }
            Invalidate();
            return 1;
        }
        default:
            return Control::Op(group, op, a, b);
        }
    }
};

struct Box : Container {
    bool Vertical = true;

    KroSize ContentSize() override {
        int main = 0, cross = 0, n = 0;
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (!k || !k->Shown || k->IsPart) continue;
            KroSize p = k->Preferred();
            main += Vertical ? p.Height : p.Width;
            cross = std::max(cross, (int)(Vertical ? p.Width : p.Height));
            n++;
        }
        if (n > 1) main += Spacing * (n - 1);
        KroSize s;
        s.Width = (Vertical ? cross : main) + 2 * Padding;
        s.Height = (Vertical ? main : cross) + 2 * Padding;
        return s;
    }

    void LayoutChildren() override {
        std::vector<Control*> vis;
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (k && k->Shown && !k->IsPart) vis.push_back(k);
        }
        int innerMain = (Vertical ? H : W) - 2 * Padding;
        int innerCross = (Vertical ? W : H) - 2 * Padding;
        if (innerMain < 0) innerMain = 0;
        if (innerCross < 0) innerCross = 0;
        size_t n = vis.size();
        std::vector<int> len(n), crossLen(n);
        int total = 0, growSum = 0;
        for (size_t i = 0; i < n; i++) {
            KroSize p = vis[i]->Preferred();
            len[i] = Vertical ? p.Height : p.Width;
            crossLen[i] = Vertical ? p.Width : p.Height;
            // a wrapped text filling the column takes the height of its lines at that width
            if (Vertical && vis[i]->AlignCross == ALIGN_FILL && vis[i]->FixedW < 0) {
                int h = vis[i]->HeightForWidth(innerCross);
                if (h >= 0) len[i] = h;
            }
            total += len[i];
            growSum += vis[i]->Grow;
        }
        if (n > 1) total += Spacing * (int)(n - 1);
        int extra = innerMain - total;
        int start = Padding;
        if (extra > 0 && growSum > 0) {
            int given = 0;
            size_t last = n;
            for (size_t i = 0; i < n; i++)
                if (vis[i]->Grow > 0) last = i;
            for (size_t i = 0; i < n; i++) {
                if (vis[i]->Grow <= 0) continue;
                int add = i == last ? extra - given : (int)((long long)extra * vis[i]->Grow / growSum);
                len[i] += add;
                given += add;
            }
        } else if (extra > 0) {
            if (Justify == 1) start += extra / 2;
            else if (Justify == 2) start += extra;
        } else if (extra < 0 && growSum > 0) {
            // growing children give up room first, not below 0
            int deficit = -extra;
            for (size_t i = 0; i < n && deficit > 0; i++) {
                if (vis[i]->Grow <= 0) continue;
                int take = std::min(deficit, len[i]);
                len[i] -= take;
                deficit -= take;
            }
        }
        int pos = start;
        for (size_t i = 0; i < n; i++) {
            Control* k = vis[i];
            bool fixedCross = Vertical ? k->FixedW >= 0 : k->FixedH >= 0;
            int cl = crossLen[i], co = Padding;
            if (k->AlignCross == ALIGN_FILL && !fixedCross) {
                cl = innerCross;
            } else if (k->AlignCross == ALIGN_CENTER) {
                co = Padding + (innerCross - cl) / 2;
            } else if (k->AlignCross == ALIGN_END) {
                co = Padding + innerCross - cl;
            }
            if (Vertical) {
                k->X = co + OffsetX;
                k->Y = pos + OffsetY;
                k->W = cl;
                k->H = len[i];
            } else {
                k->X = pos + OffsetX;
                k->Y = co + OffsetY;
                k->W = len[i];
                k->H = cl;
            }
            pos += len[i] + Spacing;
            k->LayoutChildren();
        }
    }

    void CopyFrom(const Control& src) override {
        Container::CopyFrom(src);
        Vertical = static_cast<const Box&>(src).Vertical;
    }
};

struct Panel : Container {
    KroSize ContentSize() override {
        int w = 0, h = 0;
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (!k || !k->Shown || k->IsPart) continue;
            KroSize p = k->Preferred();
            w = std::max(w, k->PosX + p.Width);
            h = std::max(h, k->PosY + p.Height);
        }
        KroSize s = {w + Padding, h + Padding};
        return s;
    }
    void LayoutChildren() override {
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (!k || k->IsPart) continue;
            KroSize p = k->Preferred();
            k->X = k->PosX + OffsetX;
            k->Y = k->PosY + OffsetY;
            k->W = p.Width;
            k->H = p.Height;
            k->LayoutChildren();
        }
    }
};

struct RadioGroup : Box {
    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "horizontal") {
            long long v;
            if (!ParseNumber(a.Value, v) || (v != 0 && v != 1)) {
                err = "attribute \"horizontal\" takes 0 or 1";
                return false;
            }
            Vertical = v == 0;
            return true;
        }
        return Box::SetAttr(a, err);
    }
};

struct VBoxT : Box { VBoxT() { Vertical = true; } };
struct HBoxT : Box { HBoxT() { Vertical = false; } };

}  // namespace

Control* NewVBox() { return new VBoxT(); }
Control* NewHBox() { return new HBoxT(); }
Control* NewPanel() { return new Panel(); }
Control* NewRadioGroup() { return new RadioGroup(); }

}  // namespace kroui
