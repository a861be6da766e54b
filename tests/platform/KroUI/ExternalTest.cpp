// Control kinds of other libraries (a window class of the test program) in
// forms, and buttons with icons.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string>
#include <vector>

#include "KroUiTestUtil.h"

namespace {

const uint32_t kPlainClass = 0x31747875;  // "uxt1": registered by the engine for the kind
const uint32_t kOwnClass = 0x32747875;    // "uxt2": registered by the "library" itself
const int kGroup = 200;                   // the library's own operation group

// ---- the "library": a window class and, for the second kind, a KroCore class

struct WindowLog {
    std::vector<int> Ops;                 // forwarded operation codes
    KROOBJ CreatedFor = 0;                // lpCreateParams of the last window made
    int Created = 0, Destroyed = 0;
} g_Log;

LRESULT CALLBACK ExtProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) g_Log.CreatedFor = (KROOBJ)((CREATESTRUCTA*)lp)->lpCreateParams;
    if (msg == WM_CREATE) g_Log.Created++;
    if (msg == WM_DESTROY) g_Log.Destroyed++;
    if (msg == KroUIControlOpMessage()) {
        const KroControlOp* op = (const KroControlOp*)lp;
        g_Log.Ops.push_back((int)wp);
        if (op->Control != KroUIControlOfWindow(w)) return -1;
        return op->A * 10 + op->B;  // something only this window would answer
    }
    if (msg == WM_LBUTTONUP) {
        Kro0FireEvent(KroUIControlOfWindow(w), KRO_EV_CLICK, 0);
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        HBRUSH b = CreateSolidBrush(RGB(0, 128, 255));
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// The library's class: one value per control, kept without a window and copied.
struct OwnData { int Value; };
void OwnInit(KROOBJ) {}
void OwnDestroy(KROOBJ) {}
int OwnCopy(KROOBJ, KROOBJ) { return 1; }  // the byte copy is all there is
intptr_t OwnDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b);
KroClassDescriptor g_OwnDesc = {60, 0, KRO_CLASS_UI_CONTROL, kOwnClass, sizeof(OwnData),
                                OwnInit, OwnDestroy, OwnCopy, OwnDispatch, 0, nullptr, {0, 0, 0, 0}};
intptr_t OwnDispatch(KROOBJ obj, int group, int op, intptr_t a, intptr_t b) {
    OwnData* d = (OwnData*)Kro0GetObjDataC(&g_OwnDesc, obj);
    if (group == kGroup && d) {
        if (op == 1) { d->Value = (int)a; return 1; }
        if (op == 2) return d->Value;
    }
    return g_OwnDesc.BaseDispatch ? g_OwnDesc.BaseDispatch(obj, group, op, a, b) : 0;
}

void RegisterLibrary() {
    static bool done = false;
    if (done) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ExtProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KroTestExternal";
    ASSERT_TRUE(RegisterClassA(&wc));
    ASSERT_EQ(Kro0RegisterClass(&g_OwnDesc, 0), 1);
    KroControlKind plain = {sizeof plain, "testwin", kPlainClass, "KroTestExternal", GetModuleHandleA(nullptr),
                            WS_TABSTOP, 0, 64, 48};
    ASSERT_EQ(KroUIRegisterControlKind(&plain), 1);
    KroControlKind own = plain;
    own.KindName = "testview";
    own.ClassCode = kOwnClass;
    own.Width = 30;
    own.Height = 20;
    ASSERT_EQ(KroUIRegisterControlKind(&own), 1);
    done = true;
}

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    return DefWindowProcA(w, msg, wp, lp);
}

HWND MakeHost() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "KroExtTestHost";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "KroExtTestHost", "KroUI external test", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN,
                             40, 40, 360, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    return w;
}

std::string TempFolder() {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string f = std::string(dir) + "kroui_ext\\";
    CreateDirectoryA(f.c_str(), nullptr);
    return f;
}

// A 16 x 16 24-bit bitmap: a magenta (see-through) border around a green square.
void WriteBitmap(const std::string& path) {
    const int n = 16;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof ih;
    ih.biWidth = n;
    ih.biHeight = n;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    int stride = (n * 3 + 3) & ~3;
    std::vector<unsigned char> px((size_t)stride * n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            unsigned char* p = &px[(size_t)y * stride + x * 3];
            p[0] = inside ? 0 : 255;    // B
            p[1] = inside ? 200 : 0;    // G
            p[2] = inside ? 0 : 255;    // R
        }
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + (DWORD)px.size();
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(&fh, sizeof fh, 1, f);
    fwrite(&ih, sizeof ih, 1, f);
    fwrite(px.data(), px.size(), 1, f);
    fclose(f);
}

// A 16 x 16 32-bit icon, all opaque red.
void WriteIcon(const std::string& path) {
    const int n = 16;
    std::vector<unsigned char> img;
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof ih;
    ih.biWidth = n;
    ih.biHeight = n * 2;  // colour and mask
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    std::vector<unsigned char> color((size_t)n * n * 4);
    for (int i = 0; i < n * n; i++) {
        color[(size_t)i * 4 + 0] = 0;
        color[(size_t)i * 4 + 1] = 0;
        color[(size_t)i * 4 + 2] = 255;
        color[(size_t)i * 4 + 3] = 255;
    }
    std::vector<unsigned char> mask((size_t)n * 4, 0);  // 16 bits a row, padded to 32
    DWORD bytes = (DWORD)(sizeof ih + color.size() + mask.size());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    unsigned short dir[3] = {0, 1, 1};
    fwrite(dir, sizeof dir, 1, f);
    unsigned char entry[16] = {n, n, 0, 0, 1, 0, 32, 0};
    memcpy(entry + 8, &bytes, 4);
    DWORD offset = 6 + 16;
    memcpy(entry + 12, &offset, 4);
    fwrite(entry, sizeof entry, 1, f);
    fwrite(&ih, sizeof ih, 1, f);
    fwrite(color.data(), color.size(), 1, f);
    fwrite(mask.data(), mask.size(), 1, f);
    fclose(f);
}

// The colour of a window's client pixel, read from the screen.
COLORREF PixelOf(HWND w, int x, int y) {
    HDC dc = GetDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
}

// Counts the pixels of a colour inside a window's client area.
int CountColour(HWND w, COLORREF colour) {
    RECT r;
    GetClientRect(w, &r);
    HDC dc = GetDC(w);
    int n = 0;
    for (int y = 0; y < r.bottom; y++)
        for (int x = 0; x < r.right; x++)
            if (GetPixel(dc, x, y) == colour) n++;
    ReleaseDC(w, dc);
    return n;
}

class ExternalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartUi();
        RegisterLibrary();
        host_ = MakeHost();
        folder_ = TempFolder();
        WriteBitmap(folder_ + "mark.bmp");
        WriteIcon(folder_ + "lock.ico");
    }
    static void TearDownTestSuite() {
        if (host_) DestroyWindow(host_);
        host_ = nullptr;
    }
    void Show(const char* text) {
        loader_ = Kro0CreateObj(KRO_CLASS_UI_LOADER);
        KroCall(loader_, KRO_LOADER_SET_FOLDER, 0, (intptr_t)folder_.c_str());
        doc_ = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)text);
        ASSERT_NE(doc_, 0u) << LoaderError(loader_);
        root_ = (KROOBJ)KroCall(doc_, KRO_GET_DOCUMENT_ROOT);
        tagSurParam p = {};
        p.Size = sizeof p;
        p.FormRoot = root_;
        p.Visible = 1;
        KROOBJ s = CSurfaceManage::GetSurfaceManage()->CreateSurface(host_, &p);
        ASSERT_NE(s, 0u);
        Kro0Release(s);
        Pump(40);
    }
    void TearDown() override {
        CSurfaceManage::DetachSurface(host_);
        Kro0Release(doc_);
        Kro0Release(loader_);
        doc_ = loader_ = 0;
        Pump(10);
    }
    static HWND host_;
    static std::string folder_;
    KROOBJ loader_ = 0, doc_ = 0, root_ = 0;
};
HWND ExternalTest::host_ = nullptr;
std::string ExternalTest::folder_;

const char* kForm =
    "wui 1\n"
    "vbox root padding=4 spacing=4 {\n"
    "    testwin ext_1\n"
    "    testwin ext_2 width=100 height=30 hidden=1\n"
    "    testview tv_1 text=\"view\"\n"
    "}\n";

TEST_F(ExternalTest, KindMakesAChildWindowOfTheLibraryClassAtItsLayoutPlace) {
    int created = g_Log.Created;
    Show(kForm);
    KROOBJ ext = Child(root_, "ext_1");
    ASSERT_NE(ext, 0u);
    EXPECT_TRUE(Kro0IsKindOf(ext, KRO_CLASS_UI_CONTROL));
    EXPECT_EQ(Kro0GetClass(ext), kPlainClass);
    HWND w = (HWND)KroCall(ext, KRO_GET_HWND);
    ASSERT_NE(w, nullptr);
    char cls[64] = {0};
    GetClassNameA(w, cls, sizeof cls);
    EXPECT_STREQ(cls, "KroTestExternal");
    EXPECT_EQ(KroUIControlOfWindow(w), ext);
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & (WS_CHILD | WS_TABSTOP), WS_CHILD | WS_TABSTOP);
    EXPECT_GE(g_Log.Created - created, 2);  // ext_1 and tv_1 (ext_2 too: hidden windows exist)
    // the kind's preferred size, laid out like any control
    KroSize pref = PreferredOf(ext);
    EXPECT_EQ(pref.Width, 64);
    EXPECT_EQ(pref.Height, 48);
    KroPoint pos = PosOf(ext);
    KroSize size = SizeOf(ext);
    RECT wr;
    GetWindowRect(w, &wr);
    MapWindowPoints(HWND_DESKTOP, GetParent(w), (POINT*)&wr, 2);
    EXPECT_EQ(wr.left, pos.X);
    EXPECT_EQ(wr.top, pos.Y);
    EXPECT_EQ(wr.right - wr.left, size.Width);
    EXPECT_EQ(wr.bottom - wr.top, 48);
    // the window shows what the library draws
    UpdateWindow(w);
    EXPECT_EQ(PixelOf(w, 3, 3), RGB(0, 128, 255));
    // a hidden control's window is hidden and follows KRO_SHOW
    HWND w2 = (HWND)KroCall(Child(root_, "ext_2"), KRO_GET_HWND);
    ASSERT_NE(w2, nullptr);
    EXPECT_FALSE(IsWindowVisible(w2));
    KroCall(Child(root_, "ext_2"), KRO_SHOW, 1);
    Pump(30);
    EXPECT_TRUE(IsWindowVisible(w2));
    KroCall(ext, KRO_ENABLE, 0);
    EXPECT_FALSE(IsWindowEnabled(w));
    // the window's title is the control's text
    char title[32] = {0};
    GetWindowTextA((HWND)KroCall(Child(root_, "tv_1"), KRO_GET_HWND), title, sizeof title);
    EXPECT_STREQ(title, "view");
}

TEST_F(ExternalTest, OtherOperationsGoToTheWindowAndBaseOnesStayWithTheEngine) {
    Show(kForm);
    KROOBJ ext = Child(root_, "ext_1");
    g_Log.Ops.clear();
    // a group the engine does not answer: the window's answer
    EXPECT_EQ(Kro0Inter(ext, 100, 8, 4, 2), 42);
    EXPECT_EQ(Kro0Inter(ext, 36, 15, 0, 7), 7);
    ASSERT_EQ(g_Log.Ops.size(), 2u);
    EXPECT_EQ(g_Log.Ops[0], KRO_OP(100, 8));
    EXPECT_EQ(g_Log.Ops[1], KRO_OP(36, 15));
    // the engine's own operations never reach the window
    KroSize s = {70, 40};
    EXPECT_EQ(KroCall(ext, KRO_SET_SIZE, (intptr_t)&s), 1);
    EXPECT_EQ(KroCall(ext, KRO_SET_TEXT, (intptr_t)"abc"), 1);
    EXPECT_EQ(TextOf(ext), "abc");
    EXPECT_TRUE(g_Log.Ops.size() == 2u);
    // without a window (off the surface) a forwarded operation answers 0
    KROOBJ keep = Kro0Retain(ext);
    EXPECT_EQ(KroCall(ext, KRO_SET_PARENT, 0, 0), 1);
    EXPECT_EQ(KroCall(ext, KRO_GET_HWND), 0);
    EXPECT_EQ(Kro0Inter(ext, 100, 8, 4, 2), 0);
    EXPECT_EQ(g_Log.Ops.size(), 2u);
    // back on the surface: a new window, which answers again
    EXPECT_EQ(KroCall(keep, KRO_SET_PARENT, (intptr_t)root_, -1), 1);
    EXPECT_NE(KroCall(ext, KRO_GET_HWND), 0);
    EXPECT_EQ(Kro0Inter(ext, 100, 8, 1, 1), 11);
    Kro0Release(keep);
}

TEST_F(ExternalTest, TheLibrarysOwnClassKeepsStateWithoutAWindowAndInCopies) {
    Show(kForm);
    KROOBJ tv = Child(root_, "tv_1");
    EXPECT_EQ(Kro0GetClass(tv), kOwnClass);
    EXPECT_EQ(Kro0Inter(tv, kGroup, 1, 77, 0), 1);
    KROOBJ copy = Kro0CopyObject(root_);
    ASSERT_NE(copy, 0u);
    KROOBJ tvCopy = Child(copy, "tv_1");
    ASSERT_NE(tvCopy, 0u);
    EXPECT_EQ(KroCall(tvCopy, KRO_GET_HWND), 0);          // a copy is on no surface
    EXPECT_EQ(Kro0Inter(tvCopy, kGroup, 2, 0, 0), 77);    // but has the value
    EXPECT_EQ(TextOf(tvCopy), "view");
    KroSize pref = PreferredOf(tvCopy);
    EXPECT_EQ(pref.Width, 30);
    EXPECT_EQ(pref.Height, 20);
    // operations the library does not answer still reach its window
    EXPECT_EQ(Kro0Inter(tv, 100, 10, 3, 0), 30);
    Kro0Release(copy);
}

TEST_F(ExternalTest, TheLibraryRaisesEventsOnTheControl) {
    Show(kForm);
    KROOBJ ext = Child(root_, "ext_1");
    EventLog log;
    KroCall(ext, KRO_SET_EVENT_CALLBACK, (intptr_t)EventLog::Callback, (intptr_t)&log);
    HWND w = (HWND)KroCall(ext, KRO_GET_HWND);
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    ASSERT_EQ(log.Count(KRO_EV_CLICK), 1);
    EXPECT_EQ(log.Entries[0].Sender, ext);
    // the window of a control goes when the control leaves the surface
    int destroyed = g_Log.Destroyed;
    CSurfaceManage::DetachSurface(host_);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_GE(g_Log.Destroyed - destroyed, 3);
}

TEST_F(ExternalTest, RegistrationRules) {
    KroControlKind k = {sizeof k, "testwin", 0x33747875, "KroTestExternal", nullptr, 0, 0, 10, 10};
    EXPECT_EQ(KroUIRegisterControlKind(&k), 0);    // the word is taken
    k.KindName = "button";
    EXPECT_EQ(KroUIRegisterControlKind(&k), 0);    // a built-in word
    k.KindName = "bad word";
    EXPECT_EQ(KroUIRegisterControlKind(&k), 0);
    k.KindName = "other";
    k.ClassCode = kPlainClass;
    EXPECT_EQ(KroUIRegisterControlKind(&k), 0);    // another kind's class
    k.ClassCode = 0;
    EXPECT_EQ(KroUIRegisterControlKind(&k), 0);
    k.ClassCode = 0x33747875;
    k.WindowClass = nullptr;
    EXPECT_EQ(KroUIRegisterControlKind(&k), 0);
    k.WindowClass = "KroTestExternal";
    k.Size = 8;
    EXPECT_EQ(KroUIRegisterControlKind(&k), 0);
    k.Size = sizeof k;
    ASSERT_EQ(KroUIRegisterControlKind(&k), 1);
    // once unregistered, forms no longer know the word; made controls live on
    KROOBJ loader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    const char* text = "wui 1\nvbox r {\n  other o_1\n}\n";
    KROOBJ doc = (KROOBJ)KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)text);
    ASSERT_NE(doc, 0u);
    KROOBJ made = Kro0Retain(Child((KROOBJ)KroCall(doc, KRO_GET_DOCUMENT_ROOT), "o_1"));
    Kro0Release(doc);
    EXPECT_EQ(KroUIUnregisterControlKind("other"), 1);
    EXPECT_EQ(KroUIUnregisterControlKind("other"), 0);
    EXPECT_EQ(KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)text), 0);
    EXPECT_NE(LoaderError(loader).find("unknown control kind \"other\""), std::string::npos);
    EXPECT_EQ(PreferredOf(made).Width, 10);
    Kro0Release(made);
    // and the word can be registered again
    EXPECT_EQ(KroUIRegisterControlKind(&k), 1);
    EXPECT_EQ(KroUIUnregisterControlKind("other"), 1);
    Kro0Release(loader);
}

// ---- buttons with icons

const char* kIconForm =
    "wui 1\n"
    "vbox root padding=4 spacing=4 {\n"
    "    button butn_icon icon=\"lock.ico\" tooltip=\"Lock\"\n"
    "    button butn_both icon=\"lock.ico\" text=\"Lock the files\"\n"
    "    button butn_bmp icon=\"mark.bmp\" tooltip=\"Mark\"\n"
    "    button butn_gone icon=\"missing.ico\" text=\"Text only\"\n"
    "    button butn_text text=\"Plain\"\n"
    "}\n";

TEST_F(ExternalTest, ButtonIconsAreDrawnAloneOrWithTheText) {
    Show(kIconForm);
    struct Case { const char* Name; int MinW, MaxW, H; bool OwnerDrawn; } cases[] = {
        {"butn_icon", 24, 24, 24, true},     // 16 + 8 each way, at least 23 high
        {"butn_both", 75, 400, 24, true},    // icon, gap and text
        {"butn_bmp", 24, 24, 24, true},
        {"butn_gone", 75, 400, 23, false},   // a file that does not load: the text alone
        {"butn_text", 75, 400, 23, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        KROOBJ b = Child(root_, c.Name);
        ASSERT_NE(b, 0u);
        KroSize p = PreferredOf(b);
        EXPECT_GE(p.Width, c.MinW);
        EXPECT_LE(p.Width, c.MaxW);
        EXPECT_EQ(p.Height, c.H);
        HWND w = (HWND)KroCall(b, KRO_GET_HWND);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ((GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW, c.OwnerDrawn);
    }
    // the icon and its gap come on top of the text's width
    KroSize both = PreferredOf(Child(root_, "butn_both"));
    KROOBJ probe = Child(root_, "butn_text");
    KroCall(probe, KRO_SET_TEXT, (intptr_t)"Lock the files");
    EXPECT_EQ(both.Width, PreferredOf(probe).Width + 16 + 4);

    // a picture of the buttons, kept beside the other tests' pictures
    {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string f = path;
        f = f.substr(0, f.find_last_of('\\'));
        f = f.substr(0, f.find_last_of('\\')) + "\\artifacts";
        CreateDirectoryA(f.c_str(), nullptr);
        f += "\\kroui";
        CreateDirectoryA(f.c_str(), nullptr);
        SetWindowPos(host_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        EXPECT_EQ(KroAutoSaveScreenshot(host_, (f + "\\icon-buttons.png").c_str()), 1);
        SetWindowPos(host_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    HWND icon = (HWND)KroCall(Child(root_, "butn_icon"), KRO_GET_HWND);
    HWND bmp = (HWND)KroCall(Child(root_, "butn_bmp"), KRO_GET_HWND);
    HWND withText = (HWND)KroCall(Child(root_, "butn_both"), KRO_GET_HWND);
    RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(50);
    // the icon's red square, whole, in the middle of the icon-only button
    EXPECT_EQ(CountColour(icon, RGB(255, 0, 0)), 16 * 16);
    RECT ir;
    GetClientRect(icon, &ir);  // the button fills the box's width; the icon sits in its middle
    EXPECT_EQ(PixelOf(icon, ir.right / 2, ir.bottom / 2), RGB(255, 0, 0));
    // with the text: the icon and dark text pixels beside it
    EXPECT_EQ(CountColour(withText, RGB(255, 0, 0)), 16 * 16);
    EXPECT_GT(CountColour(withText, GetSysColor(COLOR_BTNTEXT)), 20);
    // a bitmap's see-through colour (its top-left pixel) is not drawn
    EXPECT_EQ(CountColour(bmp, RGB(255, 0, 255)), 0);
    EXPECT_EQ(CountColour(bmp, RGB(0, 200, 0)), 8 * 8);
    // disabled: greyed, no colour left
    KroCall(Child(root_, "butn_icon"), KRO_ENABLE, 0);
    KroCall(Child(root_, "butn_bmp"), KRO_ENABLE, 0);
    RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(50);
    EXPECT_EQ(CountColour(icon, RGB(255, 0, 0)), 0);
    EXPECT_EQ(CountColour(bmp, RGB(0, 200, 0)), 0);
    // an icon button still clicks and keeps its tool tip
    KroCall(Child(root_, "butn_icon"), KRO_ENABLE, 1);
    EventLog log;
    KroCall(Child(root_, "butn_icon"), KRO_SET_EVENT_CALLBACK, (intptr_t)EventLog::Callback, (intptr_t)&log);
    EXPECT_EQ(KroAutoClick(Child(root_, "butn_icon")), 1);
    SendMessageA(icon, BM_CLICK, 0, 0);
    EXPECT_EQ(log.Count(KRO_EV_CLICK), 2);
}

TEST_F(ExternalTest, IconAttributeRules) {
    KROOBJ loader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    const char* bad = "wui 1\nvbox r {\n  button b icon=\"lock.png\"\n}\n";
    EXPECT_EQ(KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)bad), 0);
    EXPECT_NE(LoaderError(loader).find("(3): attribute \"icon\" takes an .ico or .bmp file"), std::string::npos)
        << LoaderError(loader);
    const char* onView = "wui 1\nvbox r {\n  view v icon=\"lock.ico\"\n}\n";
    EXPECT_EQ(KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)onView), 0);
    // copies of a form share the icon and draw it
    KroCall(loader, KRO_LOADER_SET_FOLDER, 0, (intptr_t)folder_.c_str());
    KROOBJ doc = (KROOBJ)KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)kIconForm);
    ASSERT_NE(doc, 0u);
    KROOBJ copy = Kro0CopyObject((KROOBJ)KroCall(doc, KRO_GET_DOCUMENT_ROOT));
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(PreferredOf(Child(copy, "butn_icon")).Width, 24);
    Kro0Release(copy);
    Kro0Release(doc);
    Kro0Release(loader);
}

}  // namespace
