// Windowless kinds drawn by the surface: view (text), picture, area.
#include "UiInternal.h"

#include <algorithm>

namespace kroui {

namespace {

// Gives an area or view's callback the chance to draw it; true when it did.
bool PaintByCallback(Control* c, HDC dc, const RECT& r) {
    if (!c->Callback) return false;
    KroPaintEvent pe;
    pe.Dc = dc;
    pe.Rect.Left = r.left;
    pe.Rect.Top = r.top;
    pe.Rect.Right = r.right;
    pe.Rect.Bottom = r.bottom;
    pe.Result = 0;
    int saved = SaveDC(dc);
    Fire(c, KRO_EV_PAINT, (intptr_t)&pe);
    RestoreDC(dc, saved);
    return pe.Result != 0;
}

struct View : Control {
    bool Wrap = false;
    bool Ellipsis = false;  // a single line cut with "..." when the view is narrower than its text
    int TextAlign = 0;  // 0 left, 1 center, 2 right

    // The last measurements: a layout asks a text's size many times (every
    // box level, before and after a text is set), and measuring is a round
    // trip through GDI. They hold while what they depend on is unchanged.
    struct Measure {
        std::string Text;
        int FontSize = -1, FixedW = -2, Width = -2;
        bool Bold = false, Wrap = false, Valid = false;
        KroSize Size = {0, 0};
        int Height = 0;
        bool Matches(const View& v, int width) const {
            return Valid && FontSize == v.FontSize && Bold == v.Bold && Wrap == v.Wrap && FixedW == v.FixedW &&
                   Width == width && Text == v.Text;
        }
        void Take(const View& v, int width) {
            Text = v.Text;
            FontSize = v.FontSize;
            Bold = v.Bold;
            Wrap = v.Wrap;
            FixedW = v.FixedW;
            Width = width;
            Valid = true;
        }
    };
    Measure ContentMeasure, WidthMeasure;

    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "ellipsis") return BoolAttr(a, Ellipsis, err);
        if (a.Key == "wrap") {
            long long v;
            if (!ParseNumber(a.Value, v) || (v != 0 && v != 1)) { err = "attribute \"wrap\" takes 0 or 1"; return false; }
            Wrap = v != 0;
            return true;
        }
        if (a.Key == "textalign") {
            if (a.Value == "left") TextAlign = 0;
            else if (a.Value == "center") TextAlign = 1;
            else if (a.Value == "right") TextAlign = 2;
            else { err = "bad choice \"" + a.Value + "\" for \"textalign\" (left, center, right)"; return false; }
            return true;
        }
        return Control::SetAttr(a, err);
    }
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        Wrap = static_cast<const View&>(src).Wrap;
        Ellipsis = static_cast<const View&>(src).Ellipsis;
        TextAlign = static_cast<const View&>(src).TextAlign;
    }
    KroSize ContentSize() override {
        if (ContentMeasure.Matches(*this, -1)) return ContentMeasure.Size;
        // Texts sit 2 px in from each side, wrapped or not, so that the lines
        // of a column of views start at one edge.
        KroSize k;
        if (Wrap) {
            int w = FixedW >= 0 ? FixedW : 200;
            SIZE s = MeasureText(Font(), Text, std::max(1, w - 4));
            k = {(int32_t)w, (int32_t)s.cy + 2};
        } else {
            SIZE s = MeasureText(Font(), Text, 0);
            k = {(int32_t)s.cx + 4, (int32_t)s.cy + 2};
        }
        ContentMeasure.Take(*this, -1);
        ContentMeasure.Size = k;
        return k;
    }
    int HeightForWidth(int w) override {
        if (!Wrap || FixedW >= 0 || FixedH >= 0) return -1;
        if (WidthMeasure.Matches(*this, w)) return WidthMeasure.Height;
        SIZE s = MeasureText(Font(), Text, std::max(1, w - 4));
        WidthMeasure.Take(*this, w);
        WidthMeasure.Height = (int)s.cy + 2;
        return WidthMeasure.Height;
    }
    void Paint(HDC dc, const RECT& r) override {
        if (PaintByCallback(this, dc, r)) return;
        Control::Paint(dc, r);
        if (Text.empty()) return;
        HGDIOBJ old = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        COLORREF col = Color >= 0 ? ToColorRef(Color) : GetSysColor(COLOR_BTNTEXT);
        if (!EffectiveEnabled()) col = GetSysColor(COLOR_GRAYTEXT);
        SetTextColor(dc, col);
        RECT tr = r;
        UINT fmt = DT_NOPREFIX | (TextAlign == 1 ? DT_CENTER : TextAlign == 2 ? DT_RIGHT : DT_LEFT);
        bool multi = Wrap || Text.find('\n') != std::string::npos;
        if (Wrap) fmt |= DT_WORDBREAK | DT_EDITCONTROL;
        else if (!multi) fmt |= DT_SINGLELINE | DT_VCENTER | (Ellipsis ? DT_END_ELLIPSIS : 0);
        if (Wrap) InflateRect(&tr, -2, 0);
        else if (TextAlign == 0) tr.left += 2;
        DrawTextA(dc, Text.c_str(), (int)Text.size(), &tr, fmt);
        SelectObject(dc, old);
    }
};

// The bitmaps of picture files, one per file however many pictures show it:
// a form copied for every item of a long list would otherwise hold one GDI
// bitmap per copy, and the process's GDI handles run out long before memory.
// Each picture holds a reference; the last one released deletes the bitmap.
struct SharedBitmap {
    HBITMAP Bmp = nullptr;
    int W = 0, H = 0;
    int Refs = 0;
};

struct BitmapShelf {
    SRWLOCK Lock = SRWLOCK_INIT;
    std::map<std::string, SharedBitmap*> Files;  // by lower-case full path
    // A bitmap is selected into one DC at a time: pictures on windows of
    // different threads take turns drawing.
    CRITICAL_SECTION Paint;
    BitmapShelf() { InitializeCriticalSection(&Paint); }
};

// Never destroyed: pictures may be released while the process unloads.
BitmapShelf& Shelf() {
    static BitmapShelf* s = new BitmapShelf();
    return *s;
}

std::string FileKey(const std::string& file) {
    std::string k = file;
    for (char& ch : k) {
        if (ch == '/') ch = '\\';
        else if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
    }
    return k;
}

// A reference to the bitmap of file, loaded on first use; null when the
// file gives none (a failed load is not remembered: the file may appear).
SharedBitmap* AcquireBitmap(const std::string& file) {
    if (file.empty()) return nullptr;
    BitmapShelf& s = Shelf();
    std::string key = FileKey(file);
    AcquireSRWLockExclusive(&s.Lock);
    SharedBitmap* b = nullptr;
    try {
        auto it = s.Files.find(key);
        if (it != s.Files.end()) {
            b = it->second;
            b->Refs++;
        } else {
            HBITMAP h = (HBITMAP)LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0,
                                            LR_LOADFROMFILE | LR_CREATEDIBSECTION);
            if (h) {
                BITMAP bm;
                b = new SharedBitmap();
                b->Bmp = h;
                if (GetObjectA(h, sizeof bm, &bm)) {
                    b->W = bm.bmWidth;
                    b->H = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
                }
                b->Refs = 1;
                try {
                    s.Files[key] = b;
                } catch (...) {
                    DeleteObject(h);
                    delete b;
                    b = nullptr;
                }
            }
        }
    } catch (...) {
        b = nullptr;
    }
    ReleaseSRWLockExclusive(&s.Lock);
    return b;
}

void ReleaseBitmap(SharedBitmap* b) {
    if (!b) return;
    BitmapShelf& s = Shelf();
    AcquireSRWLockExclusive(&s.Lock);
    if (--b->Refs <= 0) {
        for (auto it = s.Files.begin(); it != s.Files.end(); ++it)
            if (it->second == b) {
                s.Files.erase(it);
                break;
            }
        DeleteObject(b->Bmp);
        delete b;
    }
    ReleaseSRWLockExclusive(&s.Lock);
}

struct Picture : Control {
    std::string File;   // full path
    SharedBitmap* Shared = nullptr;

    ~Picture() override { ReleaseBitmap(Shared); }
    void Load() {
        SharedBitmap* old = Shared;
        Shared = AcquireBitmap(File);
        ReleaseBitmap(old);
    }
    bool SetAttr(const WuiAttr& a, std::string& err) override {
        if (a.Key == "file") {
            std::string f = a.Value;
            bool absolute = f.size() > 1 && (f[1] == ':' || (f[0] == '\\' && f[1] == '\\'));
            File = absolute || g_BuildFolder.empty() ? f : g_BuildFolder + f;
            Load();
            return true;
        }
        return Control::SetAttr(a, err);
    }
    void CopyFrom(const Control& src) override {
        Control::CopyFrom(src);
        const Picture& p = static_cast<const Picture&>(src);
        File = p.File;
        // The source's bitmap, or (when it had none) another try at the file.
        if (p.Shared) {
            AcquireSRWLockExclusive(&Shelf().Lock);
            p.Shared->Refs++;
            ReleaseSRWLockExclusive(&Shelf().Lock);
            SharedBitmap* old = Shared;
            Shared = p.Shared;
            ReleaseBitmap(old);
        } else {
            Load();
        }
    }
    KroSize ContentSize() override {
        KroSize k = {Shared ? Shared->W : 0, Shared ? Shared->H : 0};
        return k;
    }
    void Paint(HDC dc, const RECT& r) override {
        Control::Paint(dc, r);
        if (!Shared || !Shared->Bmp || Shared->W <= 0 || Shared->H <= 0) return;
        const HBITMAP Bmp = Shared->Bmp;
        const int BmpW = Shared->W, BmpH = Shared->H;
        int w = r.right - r.left, h = r.bottom - r.top;
        int dw = BmpW, dh = BmpH;
        if (dw > w || dh > h) {  // shrink keeping the aspect
            if ((long long)BmpW * h >= (long long)BmpH * w) {
                dw = w;
                dh = (int)((long long)BmpH * w / BmpW);
            } else {
                dh = h;
                dw = (int)((long long)BmpW * h / BmpH);
            }
        }
        int x = r.left + (w - dw) / 2, y = r.top + (h - dh) / 2;
        HDC mem = CreateCompatibleDC(dc);
        if (!mem) return;
        EnterCriticalSection(&Shelf().Paint);
        HGDIOBJ old = SelectObject(mem, Bmp);
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, x, y, dw, dh, mem, 0, 0, BmpW, BmpH, SRCCOPY);
        SelectObject(mem, old);
        LeaveCriticalSection(&Shelf().Paint);
        DeleteDC(mem);
    }
};

struct Area : Control {
    void Paint(HDC dc, const RECT& r) override {
        if (PaintByCallback(this, dc, r)) return;
        Control::Paint(dc, r);
    }
};

}  // namespace

Control* NewView() { return new View(); }
Control* NewPicture() { return new Picture(); }
Control* NewArea() { return new Area(); }
Control* NewPlainControl() { return new Area(); }

}  // namespace kroui
