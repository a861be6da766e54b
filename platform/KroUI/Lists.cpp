// Item kinds: combo ("ComboBox", with the edit part "cedt") and list ("ListBox").
#include "UiInternal.h"

#include <algorithm>

namespace kroui {

void AdoptEditWindow(Control* edit, HWND w);

namespace {

int FontHeight(HFONT f) { return MeasureText(f, "Ag", 0).cy; }

// Items kept by the control itself, mirrored into its window.
struct ItemsBase : Control {
    std::vector<std::string> Items;
    int Sel = -1;

    bool IsWindowed() const override { return true; }
    void AddItem(const std::string& t) override { Items.push_back(t); }
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        Items = static_cast<const ItemsBase&>(src).Items;
        Sel = static_cast<const ItemsBase&>(src).Sel;
    }
    virtual UINT MsgAdd() const = 0;
    virtual UINT MsgInsert() const = 0;
    virtual UINT MsgDelete() const = 0;
    virtual UINT MsgReset() const = 0;
    virtual UINT MsgSetSel() const = 0;
    virtual UINT MsgGetSel() const = 0;
    virtual void SelectionSet() {}

    void Fill() {
        if (!Wnd) return;
        SendMessageA(Wnd, MsgReset(), 0, 0);
        for (const std::string& t : Items) SendMessageA(Wnd, MsgAdd(), 0, (LPARAM)t.c_str());
        SendMessageA(Wnd, MsgSetSel(), (WPARAM)Sel, 0);
    }
    int ReadSel() {
        if (Wnd) {
            LRESULT r = SendMessageA(Wnd, MsgGetSel(), 0, 0);
            Sel = r < 0 || r >= (LRESULT)Items.size() ? -1 : (int)r;
        }
        return Sel;
    }
    void SetSel(int i) {
        if (i < -1 || i >= (int)Items.size()) i = -1;
        Sel = i;
        if (Wnd) SendMessageA(Wnd, MsgSetSel(), (WPARAM)i, 0);
        SelectionSet();
    }
    int FindText(int after, const char* text) const {
        if (!text) return -1;
        int start = after < -1 ? 0 : after + 1;
        for (int i = start; i < (int)Items.size(); i++)
            if (EqualNoCase(Items[(size_t)i], text)) return i;
        return -1;
    }
    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        switch (KRO_OP(group, op)) {
        case KRO_LIST_INSERT: {
            std::string t = b ? (const char*)b : "";
            int idx = (a < 0 || a > (intptr_t)Items.size()) ? (int)Items.size() : (int)a;
            ReadSel();
            Items.insert(Items.begin() + idx, t);
            if (Sel >= idx) Sel++;
            if (Wnd) SendMessageA(Wnd, MsgInsert(), (WPARAM)idx, (LPARAM)t.c_str());
            return 1;
        }
        case KRO_LIST_DELETE: {
            if (a < 0 || a >= (intptr_t)Items.size()) return 0;
            ReadSel();
            Items.erase(Items.begin() + a);
            if (Sel == (int)a) Sel = -1;
            else if (Sel > (int)a) Sel--;
            if (Wnd) SendMessageA(Wnd, MsgDelete(), (WPARAM)a, 0);
            return 1;
        }
        case KRO_LIST_CLEAR:
            Items.clear();
            Sel = -1;
            if (Wnd) SendMessageA(Wnd, MsgReset(), 0, 0);
            return 1;
        case KRO_LIST_COUNT:
            return (intptr_t)Items.size();
        case KRO_LIST_GET_SELECTION:
            return ReadSel();
        case KRO_LIST_SET_SELECTION:
            SetSel((int)a);
            return 1;
        case KRO_LIST_GET_ITEM_TEXT: {
            KroTextBuffer* t = (KroTextBuffer*)b;
            if (a < 0 || a >= (intptr_t)Items.size() || !t) return 0;
            CopyOut(Items[(size_t)a], t->Text, t->Size);
            return 1;
        }
        default:
            return Control::Op(group, op, a, b);
        }
    }
    void BeforeDestroy() override { ReadSel(); }
};

struct Combo : ItemsBase {
    bool Editable = true;
    int Lines = 8;

    UINT MsgAdd() const override { return CB_ADDSTRING; }
    UINT MsgInsert() const override { return CB_INSERTSTRING; }
    UINT MsgDelete() const override { return CB_DELETESTRING; }
    UINT MsgReset() const override { return CB_RESETCONTENT; }
    UINT MsgSetSel() const override { return CB_SETCURSEL; }
    UINT MsgGetSel() const override { return CB_GETCURSEL; }

    Control* EditPart() {
        for (size_t i = 0; i < Children.size(); i++) {
            Control* k = ChildAt(i);
            if (k && k->IsPart) return k;
        }
        return nullptr;
    }
    bool SetAttr(const WuiAttr& a, std::string& err) override {
        long long v;
        if (a.Key == "editable") {
            if (!ParseNumber(a.Value, v) || (v != 0 && v != 1)) { err = "attribute \"editable\" takes 0 or 1"; return false; }
            Editable = v != 0;
            return true;
        }
        if (a.Key == "lines") {
            if (!ParseNumber(a.Value, v) || v < 1 || v > 100) { err = "bad number \"" + a.Value + "\" for \"lines\""; return false; }
            Lines = (int)v;
            return true;
        }
        return ItemsBase::SetAttr(a, err);
    }
    void CopyFrom(const Control& src) override {
        ItemsBase::CopyFrom(src);
        Editable = static_cast<const Combo&>(src).Editable;
        Lines = static_cast<const Combo&>(src).Lines;
    }
    void Built() override {
        if (!Editable || EditPart()) return;
        KROOBJ e = Kro0CreateObj(KRO_CLASS_UI_EDIT);
        Control* ec = GetControl(e);
        if (ec) {
            ec->Name = "cedt";
            ec->IsPart = true;
            ec->Text = Text;
            ec->FontSize = FontSize;
            ec->Bold = Bold;
            AttachChild(this, ec, 0);
        }
        Kro0Release(e);
    }
    KroSize ContentSize() override {
        KroSize k = {120, (int32_t)FontHeight(Font()) + 11};
        return k;
    }
    RECT WndRect() const override {
        RECT r = SurfaceRect();
        r.bottom += Lines * (FontHeight(Font()) + 2) + 4;
        return r;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        style |= WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL | (Editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
        return CreateWindowExA(0, "ComboBox", "", style, x, y, w, h, parent, nullptr, DllInstance(), nullptr);
    }
    void AfterCreate() override {
        Fill();
        // the height of the closed box follows the font
        SendMessageA(Wnd, CB_SETITEMHEIGHT, (WPARAM)-1, FontHeight(Font()) + 5);
        if (Control* e = EditPart()) {
            HWND ew = nullptr;
            COMBOBOXINFO ci;
            ci.cbSize = sizeof ci;
            if (GetComboBoxInfo(Wnd, &ci)) ew = ci.hwndItem;
            if (!ew) ew = FindWindowExA(Wnd, nullptr, "Edit", nullptr);
            if (ew) {
                SetWindowTextA(Wnd, e->Text.c_str());
                AdoptEditWindow(e, ew);
            }
        }
    }
    void BeforeDestroy() override {
        ItemsBase::BeforeDestroy();
        if (Control* e = EditPart()) {
            if (e->Wnd) {
                e->Text = e->GetText();
                UnrealizeTree(e);
            }
        }
    }
    std::string SelectedText() const {
        return Sel >= 0 && Sel < (int)Items.size() ? Items[(size_t)Sel] : std::string();
    }
    void SelectionSet() override {
        if (Control* e = EditPart()) {
            std::string t = SelectedText();
            e->Text = t;
            if (Wnd) SetWindowTextA(Wnd, t.c_str());
        }
    }
    std::string GetText() override {
        if (Control* e = EditPart()) return e->GetText();
        ReadSel();
        return SelectedText();
    }
    void SetText(const std::string& s) override {
        if (Control* e = EditPart()) {
            e->SetText(s);
            return;
        }
        SetSel(FindText(-1, s.c_str()));
    }
    void OnCommand(int code) override {
        KROOBJ self = Kro0Retain(Self);
        switch (code) {
        case CBN_SELCHANGE:
            ReadSel();
            SelectionSet();
            Fire(this, KRO_EV_COMBO_SELCHANGE, Sel);
            break;
        case CBN_SELENDOK:
            ReadSel();
            SelectionSet();
            Fire(this, KRO_EV_COMBO_CHOSEN, Sel);
            break;
        case CBN_CLOSEUP:
            Fire(this, KRO_EV_COMBO_CLOSEUP, ReadSel());
            break;
        case CBN_SELENDCANCEL:
            Fire(this, KRO_EV_COMBO_RESTORE, ReadSel());
            break;
        case CBN_EDITCHANGE:
            if (Control* e = EditPart()) Fire(e, KRO_EV_EDIT_CHANGED, (intptr_t)e->GetText().size());
            break;
        default:
            break;
        }
        Kro0Release(self);
    }
    intptr_t Op(int group, int op, intptr_t a, intptr_t b) override {
        switch (KRO_OP(group, op)) {
        case KRO_COMBO_FIND:
            return FindText((int)a, (const char*)b);
        case KRO_COMBO_OPTION_11:
            ReadSel();
            SelectionSet();
            return 1;
        case KRO_EDIT_SET_LIMIT:
        case KRO_EDIT_GET_HWND:
        case KRO_TEXT_OPTION_9:
        case KRO_TEXT_OPTION_10:
            if (Control* e = EditPart()) return e->Op(group, op, a, b);
            return 0;
        default:
            return ItemsBase::Op(group, op, a, b);
        }
    }
};

struct List : ItemsBase {
    UINT MsgAdd() const override { return LB_ADDSTRING; }
    UINT MsgInsert() const override { return LB_INSERTSTRING; }
    UINT MsgDelete() const override { return LB_DELETESTRING; }
    UINT MsgReset() const override { return LB_RESETCONTENT; }
    UINT MsgSetSel() const override { return LB_SETCURSEL; }
    UINT MsgGetSel() const override { return LB_GETCURSEL; }

    KroSize ContentSize() override {
        KroSize k = {120, 80};
        return k;
    }
    HWND CreateWnd(HWND parent, DWORD style, int x, int y, int w, int h) override {
        style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        return CreateWindowExA(WS_EX_CLIENTEDGE, "ListBox", "", style, x, y, w, h, parent, nullptr,
                               DllInstance(), nullptr);
    }
    void AfterCreate() override { Fill(); }
    std::string GetText() override {
        ReadSel();
        return Sel >= 0 ? Items[(size_t)Sel] : std::string();
    }
    void SetText(const std::string& s) override { SetSel(FindText(-1, s.c_str())); }
    void OnCommand(int code) override {
        if (code == LBN_SELCHANGE) Fire(this, KRO_EV_LIST_SELCHANGE, ReadSel());
        else if (code == LBN_DBLCLK) Fire(this, KRO_EV_LIST_DBLCLICK, ReadSel());
    }
};

}  // namespace

// Automation helpers: a user's choice of item i.
bool UserChooseItem(Control* c, int index) {
    if (!c || !c->Kind) return false;
    if (c->Kind->ClassCode == KRO_CLASS_UI_LIST) {
        List* l = static_cast<List*>(c);
        if (index < 0 || index >= (int)l->Items.size()) return false;
        l->SetSel(index);
        l->OnCommand(LBN_SELCHANGE);
        return true;
    }
    if (c->Kind->ClassCode == KRO_CLASS_UI_COMBO) {
        Combo* cb = static_cast<Combo*>(c);
        if (index < 0 || index >= (int)cb->Items.size()) return false;
        KROOBJ self = Kro0Retain(cb->Self);
        cb->SetSel(index);
        cb->OnCommand(CBN_SELCHANGE);
        if (GetControl(self) == cb) cb->OnCommand(CBN_SELENDOK);
        if (GetControl(self) == cb) cb->OnCommand(CBN_CLOSEUP);
        Kro0Release(self);
        return true;
    }
    return false;
}

int ItemIndexOfText(Control* c, const char* text) {
    if (!c || !c->Kind) return -1;
    uint32_t k = c->Kind->ClassCode;
    if (k != KRO_CLASS_UI_LIST && k != KRO_CLASS_UI_COMBO) return -1;
    return static_cast<ItemsBase*>(c)->FindText(-1, text);
}

Control* NewCombo() { return new Combo(); }
Control* NewList() { return new List(); }

}  // namespace kroui
