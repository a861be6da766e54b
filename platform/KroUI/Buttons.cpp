// Windowed kinds on "Button" and "Edit": button, check, radio, edit.
#include "UiInternal.h"

#include <string.h>
#include <algorithm>

namespace kroui {

namespace {

HWND MakeChild(const char* cls, const std::string& text, DWORD exStyle, DWORD style, HWND parent,
               int x, int y, int w, int h) {
    return CreateWindowExA(exStyle, cls, text.c_str(), style, x, y, w, h, parent, nullptr,
                           DllInstance(), nullptr);
}


int FontHeight(HFONT f) {
    SIZE s = MeasureText(f, "Ag", 0);
    return s.cy;
}

// An icon of a button: an .ico or .bmp file of the UI folder. Loaded once per
// file and shared by every button (and every copy of a form) that names it.
struct ButtonImage {
    HICON    Icon = nullptr;
    HBITMAP  Bmp = nullptr;   // drawn with its top-left pixel's colour see-through
    COLORREF Key = 0;
    int      W = 0, H = 0;
};

CRITICAL_SECTION* ImageLock() {
    static CRITICAL_SECTION* cs = [] {
        CRITICAL_SECTION* c = new CRITICAL_SECTION;
        InitializeCriticalSection(c);
        return c;
    }();
    return cs;
}
std::map<std::string, ButtonImage*>& ButtonImages() {
    static std::map<std::string, ButtonImage*>* m = new std::map<std::string, ButtonImage*>();
    return *m;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && lstrcmpiA(s.c_str() + s.size() - n, tail) == 0;
}

// The image of a file, or null when it cannot be read (the button then shows its text).
const ButtonImage* LoadButtonImage(const std::string& path) {
    std::string key = path;
    CharLowerBuffA(&key[0], (DWORD)key.size());
    EnterCriticalSection(ImageLock());
    auto it = ButtonImages().find(key);
    if (it != ButtonImages().end()) {
        const ButtonImage* found = it->second;
        LeaveCriticalSection(ImageLock());
        return found;
    }
    ButtonImage* img = new ButtonImage();
    if (EndsWithNoCase(path, ".ico")) {
        img->Icon = (HICON)LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
        ICONINFO ii;
        if (img->Icon && GetIconInfo(img->Icon, &ii)) {
            BITMAP bm;
            HBITMAP shape = ii.hbmColor ? ii.hbmColor : ii.hbmMask;
            if (GetObjectA(shape, sizeof bm, &bm)) {
                img->W = bm.bmWidth;
                img->H = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;  // a mask-only icon holds AND and XOR
            }
            if (ii.hbmColor) DeleteObject(ii.hbmColor);
            if (ii.hbmMask) DeleteObject(ii.hbmMask);
        }
    } else {
        img->Bmp = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                       LR_LOADFROMFILE | LR_CREATEDIBSECTION);
        BITMAP bm;
        if (img->Bmp && GetObjectA(img->Bmp, sizeof bm, &bm)) {
            img->W = bm.bmWidth;
            img->H = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
            HDC mem = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(mem, img->Bmp);
            img->Key = GetPixel(mem, 0, 0);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    }
    if ((!img->Icon && !img->Bmp) || img->W <= 0 || img->H <= 0) {
        if (img->Icon) DestroyIcon(img->Icon);
        if (img->Bmp) DeleteObject(img->Bmp);
        delete img;
        img = nullptr;
    }
    ButtonImages()[key] = img;  // a file that does not load is not tried again
    LeaveCriticalSection(ImageLock());
    return img;
}

const int kIconGap = 4;  // between the icon and the text

struct Button : Control {
    std::string IconFile;                 // full path, "" for none
    const ButtonImage* Image = nullptr;   // shared, never freed before shut-down

    bool IsWindowed() const override { return true; }
    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "icon") {
            std::string f = a.Value;
            if (!EndsWithNoCase(f, ".ico") && !EndsWithNoCase(f, ".bmp")) {
                err = "attribute \"icon\" takes an .ico or .bmp file";
                return false;
            }
            bool absolute = f.size() > 1 && (f[1] == ':' || (f[0] == '\\' && f[1] == '\\'));
            IconFile = absolute || g_BuildFolder.empty() ? f : g_BuildFolder + f;
            Image = LoadButtonImage(IconFile);
            return true;
        }
        return Control::SetAttr(a, err);
    }
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        IconFile = static_cast<const Button&>(src).IconFile;
        Image = static_cast<const Button&>(src).Image;
    }
    KroSize ContentSize() override {
        SIZE s = MeasureText(Font(), Text, 0);
        int fh = FontHeight(Font());
        if (!Image) {
            KroSize k = {(int32_t)std::max<LONG>(75, s.cx + 16), (int32_t)std::max(23, fh + 10)};
            return k;
        }
        int h = std::max(23, std::max(fh + 10, Image->H + 8));
        if (Text.empty()) {
            KroSize k = {(int32_t)std::max(h, Image->W + 8), (int32_t)h};
            return k;
        }
        KroSize k = {(int32_t)std::max<LONG>(75, Image->W + kIconGap + s.cx + 16), (int32_t)h};
        return k;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        // With an icon the engine draws the face (icon and text side by side).
        DWORD kind = Image ? BS_OWNERDRAW : BS_PUSHBUTTON;
        return MakeChild("Button", Text, 0, style | WS_TABSTOP | kind, parent, x, y, w, h);
    }
    bool DrawItem(const DRAWITEMSTRUCT* dis) override {
        if (!Image || !dis) return false;
        HDC dc = dis->hDC;
        RECT r = dis->rcItem;
        bool pushed = (dis->itemState & ODS_SELECTED) != 0;
        bool disabled = (dis->itemState & ODS_DISABLED) != 0;
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
        HGDIOBJ oldFont = SelectObject(dc, Font());
        SIZE ts = {0, 0};
        if (!Text.empty()) GetTextExtentPoint32A(dc, Text.c_str(), (int)Text.size(), &ts);
        int total = Image->W + (Text.empty() ? 0 : kIconGap + ts.cx);
        int x = r.left + (r.right - r.left - total) / 2;
        int iy = r.top + (r.bottom - r.top - Image->H) / 2;
        if (pushed) { x++; iy++; }
        if (Image->Icon) {
            DrawStateA(dc, nullptr, nullptr, (LPARAM)Image->Icon, 0, x, iy, Image->W, Image->H,
                       DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
        } else if (disabled) {
            DrawStateA(dc, nullptr, nullptr, (LPARAM)Image->Bmp, 0, x, iy, Image->W, Image->H,
                       DST_BITMAP | DSS_DISABLED);
        } else {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, Image->Bmp);
            TransparentBlt(dc, x, iy, Image->W, Image->H, mem, 0, 0, Image->W, Image->H, Image->Key);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        if (!Text.empty()) {
            SetBkMode(dc, TRANSPARENT);
            RECT tr = {x + Image->W + kIconGap, r.top + (pushed ? 1 : 0), r.right - 2, r.bottom + (pushed ? 1 : 0)};
            if (disabled) {
                // the engraved look of a disabled push button's text
                SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
                RECT hr = tr;
                OffsetRect(&hr, 1, 1);
                DrawTextA(dc, Text.c_str(), (int)Text.size(), &hr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            } else {
                SetTextColor(dc, Color >= 0 ? ToColorRef(Color) : GetSysColor(COLOR_BTNTEXT));
            }
            DrawTextA(dc, Text.c_str(), (int)Text.size(), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        SelectObject(dc, oldFont);
        if ((dis->itemState & ODS_FOCUS) && !(dis->itemState & ODS_NOFOCUSRECT)) {
            RECT fr = r;
            InflateRect(&fr, -4, -4);
            DrawFocusRect(dc, &fr);
        }
        return true;
    }
    void OnCommand(int code) override {
        if (code == BN_CLICKED) Fire(this, KRO_EV_CLICK, 0);
    }
    void UserClick() override { OnCommand(BN_CLICKED); }
};

struct CheckBase : Control {
    bool Checked = false;
    bool IsWindowed() const override { return true; }
    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "checked") return BoolAttr(a, Checked, err);
        return Control::SetAttr(a, err);
    }
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        Checked = static_cast<const CheckBase&>(src).Checked;
    }
    KroSize ContentSize() override {
        SIZE s = MeasureText(Font(), Text, 0);
        KroSize k = {(int32_t)s.cx + 20, (int32_t)std::max(17, FontHeight(Font()) + 4)};
        return k;
    }
    void AfterCreate() override {
        SendMessageA(Wnd, BM_SETCHECK, Checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    virtual void SetChecked(bool v) {
        Checked = v;
        if (Wnd) SendMessageA(Wnd, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    void UserClick() override { OnCommand(BN_CLICKED); }
    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        switch (KRO_OP(group, op)) {
        case KRO_CHECK_RADIO:
            SetChecked(a != 0);
            return 1;
        case KRO_GET_CHECK:
            return Checked ? 1 : 0;
        default:
            return Control::Op(group, op, a, b);
        }
    }
};

struct Check : CheckBase {
    // A restore box: the head of a collapsible section, drawn as a bar with a
    // triangle that points down while the section is open (unchecked) and
    // right while it is collapsed (checked).
    bool Restore = false;

    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "restore") return BoolAttr(a, Restore, err);
        return CheckBase::SetAttr(a, err);
    }
    void CopyFrom(const Control& src) override {
        CheckBase::CopyFrom(src);
        Restore = static_cast<const Check&>(src).Restore;
    }
    KroSize ContentSize() override {
        if (!Restore) return CheckBase::ContentSize();
        SIZE s = MeasureText(Font(), Text, 0);
        KroSize k = {(int32_t)s.cx + 26, (int32_t)std::max(20, FontHeight(Font()) + 7)};
        return k;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        DWORD kind = Restore ? BS_OWNERDRAW : BS_CHECKBOX;
        return MakeChild("Button", Text, 0, style | WS_TABSTOP | kind, parent, x, y, w, h);
    }
    void SetChecked(bool v) override {
        CheckBase::SetChecked(v);
        if (Restore && Wnd) InvalidateRect(Wnd, nullptr, FALSE);
    }
    bool DrawItem(const DRAWITEMSTRUCT* dis) override {
        if (!Restore || !dis) return false;
        HDC dc = dis->hDC;
        RECT r = dis->rcItem;
        bool disabled = (dis->itemState & ODS_DISABLED) != 0;
        COLORREF face = Bg >= 0 ? ToColorRef(Bg) : GetSysColor(COLOR_BTNFACE);
        HBRUSH b = CreateSolidBrush(face);
        FillRect(dc, &r, b);
        DeleteObject(b);
        // a thin line under the bar sets the sections apart
        RECT line = {r.left, r.bottom - 1, r.right, r.bottom};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        COLORREF ink = disabled ? GetSysColor(COLOR_GRAYTEXT)
                                : (Color >= 0 ? ToColorRef(Color) : GetSysColor(COLOR_BTNTEXT));
        int cy = (r.top + r.bottom - 1) / 2, cx = r.left + 9;
        POINT tri[3];
        if (Checked) {  // collapsed: pointing right
            tri[0] = {cx - 2, cy - 4}; tri[1] = {cx + 2, cy}; tri[2] = {cx - 2, cy + 4};
        } else {        // open: pointing down
            tri[0] = {cx - 4, cy - 2}; tri[1] = {cx + 4, cy - 2}; tri[2] = {cx, cy + 2};
        }
        HBRUSH ib = CreateSolidBrush(ink);
        HPEN ip = CreatePen(PS_SOLID, 1, ink);
        HGDIOBJ ob = SelectObject(dc, ib), op = SelectObject(dc, ip);
        Polygon(dc, tri, 3);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(ib);
        DeleteObject(ip);
        HGDIOBJ oldFont = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ink);
        RECT tr = {r.left + 20, r.top, r.right - 2, r.bottom - 1};
        DrawTextA(dc, Text.c_str(), (int)Text.size(), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, oldFont);
        if ((dis->itemState & ODS_FOCUS) && !(dis->itemState & ODS_NOFOCUSRECT)) {
            RECT fr = tr;
            fr.left -= 2;
            InflateRect(&fr, 0, -2);
            DrawFocusRect(dc, &fr);
        }
        return true;
    }
    void OnCommand(int code) override {
        if (code != BN_CLICKED && !(Restore && code == BN_DOUBLECLICKED)) return;
        SetChecked(!Checked);
        KROOBJ self = Kro0Retain(Self);
        Fire(this, KRO_EV_CLICK, 0);
        if (GetControl(self) == this) Fire(this, KRO_EV_CHECK_CHANGED, Checked ? 1 : 0);
        Kro0Release(self);
    }
};

Control* GroupOf(Control* c) {
    for (Control* p = c->Parent; p; p = p->Parent)
        if (p->Kind && p->Kind->ClassCode == KRO_CLASS_UI_RADIOGROUP) return p;
    return nullptr;
}

void CollectRadios(Control* c, std::vector<Control*>& out) {
    for (size_t i = 0; i < c->Children.size(); i++) {
        Control* k = c->ChildAt(i);
        if (!k) continue;
        if (k->Kind && k->Kind->ClassCode == KRO_CLASS_UI_RADIO) out.push_back(k);
        // a nested radio group is a group of its own
        if (!(k->Kind && k->Kind->ClassCode == KRO_CLASS_UI_RADIOGROUP)) CollectRadios(k, out);
    }
}

struct Radio : CheckBase {
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        return MakeChild("Button", Text, 0, style | WS_TABSTOP | BS_RADIOBUTTON, parent, x, y, w, h);
    }
    void SetChecked(bool v) override {
        CheckBase::SetChecked(v);
        if (!v) return;
        Control* g = GroupOf(this);
        if (!g) return;
        std::vector<Control*> radios;
        CollectRadios(g, radios);
        for (Control* r : radios)
            if (r != this) static_cast<Radio*>(r)->CheckBase::SetChecked(false);
    }
    void OnCommand(int code) override {
        if (code != BN_CLICKED) return;
        SetChecked(true);
        KROOBJ self = Kro0Retain(Self);
        Fire(this, KRO_EV_CLICK, 0);
        Control* g = GetControl(self) == this ? GroupOf(this) : nullptr;
        if (g) {
            std::string name = Name;  // stays valid while the callback runs
            Fire(g, KRO_EV_RADIO_CHOSEN, (intptr_t)name.c_str());
        }
        Kro0Release(self);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Edit: a real "Edit" window. Also the edit part "cedt" of an editable combo,
// whose window the combo box makes (IsPart, OwnsWnd false).

struct EditCtl : Control {
    int Limit = 0;
    bool ReadOnly = false, Password = false, Multiline = false, Number = false;
    bool Selectable = true;
    int Suppress = 0;   // our own SetWindowText in progress

    bool IsWindowed() const override { return true; }
    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "limit") {
            long long v;
            if (!ParseNumber(a.Value, v) || v < 0 || v > 0x7FFFFFFE) { err = "bad number \"" + a.Value + "\" for \"limit\""; return false; }
            Limit = (int)v;
            return true;
        }
        if (a.Key == "readonly") return BoolAttr(a, ReadOnly, err);
        if (a.Key == "password") return BoolAttr(a, Password, err);
        if (a.Key == "multiline") return BoolAttr(a, Multiline, err);
        if (a.Key == "number") return BoolAttr(a, Number, err);
        return Control::SetAttr(a, err);
    }
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        const EditCtl& s = static_cast<const EditCtl&>(src);
        Limit = s.Limit;
        ReadOnly = s.ReadOnly;
        Password = s.Password;
        Multiline = s.Multiline;
        Number = s.Number;
        Selectable = s.Selectable;
    }
    KroSize ContentSize() override {
        KroSize k = {100, (int32_t)FontHeight(Font()) + 9};
        if (Multiline) k.Height = k.Height * 3;
        return k;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        if (Multiline) style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
        if (Password) style |= ES_PASSWORD;
        if (Number) style |= ES_NUMBER;
        if (ReadOnly) style |= ES_READONLY;
        Suppress++;
        HWND w0 = MakeChild("Edit", Text, WS_EX_CLIENTEDGE, style, parent, x, y, w, h);
        Suppress--;
        return w0;
    }
    void AfterCreate() override {
        if (Limit > 0) SendMessageA(Wnd, EM_LIMITTEXT, (WPARAM)Limit, 0);
    }
    // The window of a combo's edit part, handed over by the combo.
    void AdoptWindow(HWND w) {
        Wnd = w;
        OwnsWnd = false;
        if (!w) return;
        HookControlWindow(this, w);
        if (Limit > 0) SendMessageA(w, EM_LIMITTEXT, (WPARAM)Limit, 0);
        SendMessageA(w, EM_SETREADONLY, ReadOnly, 0);
    }
    void BeforeDestroy() override { Text = GetText(); }
    std::string GetText() override {
        if (!Wnd) return Text;
        int n = GetWindowTextLengthA(Wnd);
        std::string s((size_t)std::max(n, 0) + 1, '\0');
        int got = GetWindowTextA(Wnd, &s[0], n + 1);
        s.resize((size_t)std::max(got, 0));
        return s;
    }
    void SetText(const std::string& s) override {
        std::string t = s;
        if (Limit > 0 && (int)t.size() > Limit) t.resize((size_t)Limit);
        Text = t;
        if (Wnd) {
            Suppress++;
            if (IsPart && Parent && Parent->Wnd) SetWindowTextA(Parent->Wnd, t.c_str());
            else SetWindowTextA(Wnd, t.c_str());
            Suppress--;
        }
        Fire(this, KRO_EV_EDIT_CHANGED, (intptr_t)t.size());
    }
    void OnCommand(int code) override {
        if (code == EN_CHANGE && !Suppress) Fire(this, KRO_EV_EDIT_CHANGED, (intptr_t)GetText().size());
    }
    void AfterMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (Selectable || !Wnd) return;
        if (msg == WM_SETFOCUS || msg == WM_LBUTTONUP || msg == WM_KEYUP ||
            (msg == WM_MOUSEMOVE && (wp & MK_LBUTTON))) {
            DWORD endSel = 0;
            SendMessageA(Wnd, EM_GETSEL, 0, (LPARAM)&endSel);
            SendMessageA(Wnd, EM_SETSEL, endSel, endSel);
        }
    }
    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        switch (KRO_OP(group, op)) {
        case KRO_EDIT_SET_LIMIT:
            if (a < 0) return 0;
            Limit = (int)a;
            if (Wnd) SendMessageA(Wnd, EM_LIMITTEXT, (WPARAM)Limit, 0);
            return 1;
        case KRO_EDIT_GET_HWND:
            return (intptr_t)Wnd;
        case KRO_TEXT_OPTION_10:
            ReadOnly = a != 0;
            if (Wnd) SendMessageA(Wnd, EM_SETREADONLY, ReadOnly, 0);
            return 1;
        case KRO_TEXT_OPTION_9:
            Selectable = a != 0;
            if (!Selectable && Wnd) AfterMessage(WM_SETFOCUS, 0, 0);
            return 1;
        default:
            return Control::Op(group, op, a, b);
        }
    }
};

void AdoptEditWindow(Control* edit, HWND w) {
    static_cast<EditCtl*>(edit)->AdoptWindow(w);
}

Control* NewButton() { return new Button(); }

Control* NewCheck() { return new Check(); }
Control* NewRadio() { return new Radio(); }
Control* NewEdit() { return new EditCtl(); }

}  // namespace kroui
