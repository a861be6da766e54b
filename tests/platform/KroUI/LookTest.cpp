// How forms look: where view texts start, and background colours given by a
// posted notification.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

#include "KroUiTestUtil.h"

namespace {

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    return DefWindowProcA(w, msg, wp, lp);
}

class LookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartUi();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KroLookTestHost";
        RegisterClassA(&wc);
        host_ = CreateWindowExA(0, "KroLookTestHost", "KroUI look test", WS_POPUP | WS_CLIPCHILDREN, 50, 50, 320,
                                200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(host_, SW_SHOW);
        UpdateWindow(host_);
    }
    static void TearDownTestSuite() {
        if (host_) DestroyWindow(host_);
        host_ = nullptr;
    }
    void Show(const char* text) {
        loader_ = Kro0CreateObj(KRO_CLASS_UI_LOADER);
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
        surfaceWnd_ = GetWindow(host_, GW_CHILD);
        Pump(30);
    }
    void TearDown() override {
        CSurfaceManage::DetachSurface(host_);
        Kro0Release(doc_);
        Kro0Release(loader_);
        doc_ = loader_ = root_ = 0;
        Pump(10);
    }
    // The control's rectangle on the surface window.
    RECT RectOf(KROOBJ c) {
        RECT r = {0, 0, 0, 0};
        KroSize s = SizeOf(c);
        for (KROOBJ k = c; k; k = (KROOBJ)KroCall(k, KRO_GET_PARENT)) {
            KroPoint p = PosOf(k);
            OffsetRect(&r, p.X, p.Y);
        }
        r.right = r.left + s.Width;
        r.bottom = r.top + s.Height;
        return r;
    }
    // Leftmost column in r holding a pixel of the colour, -1 for none.
    int FirstColumn(RECT r, COLORREF c) {
        RedrawWindow(surfaceWnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(surfaceWnd_);
        int found = -1;
        for (int x = r.left; x < r.right && found < 0; x++)
            for (int y = r.top; y < r.bottom; y++)
                if (GetPixel(dc, x, y) == c) {
                    found = x;
                    break;
                }
        ReleaseDC(surfaceWnd_, dc);
        return found;
    }
    COLORREF PixelAt(int x, int y) {
        RedrawWindow(surfaceWnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(surfaceWnd_);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(surfaceWnd_, dc);
        return c;
    }
    static HWND host_;
    HWND surfaceWnd_ = nullptr;
    KROOBJ loader_ = 0, doc_ = 0, root_ = 0;
};
HWND LookTest::host_ = nullptr;

TEST_F(LookTest, WrappedAndPlainViewsStartTheirTextAtOneEdge) {
    Show("wui 1\n"
         "vbox root padding=6 bg=0xFFFFFF {\n"
         "    view plain text=\"Lumora\" color=0x000000\n"
         "    view wrapped text=\"Lumora wraps long lines of text at its width\" wrap=1 width=120 color=0x000000\n"
         "}\n");
    int a = FirstColumn(RectOf(Child(root_, "plain")), RGB(0, 0, 0));
    int b = FirstColumn(RectOf(Child(root_, "wrapped")), RGB(0, 0, 0));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(a, b);
    // the wrapped text keeps inside its width less the insets on both sides
    RECT wr = RectOf(Child(root_, "wrapped"));
    RECT rightStrip = {wr.right - 2, wr.top, wr.right, wr.bottom};
    EXPECT_EQ(FirstColumn(rightStrip, RGB(0, 0, 0)), -1);
    EXPECT_GT(SizeOf(Child(root_, "wrapped")).Height, SizeOf(Child(root_, "plain")).Height);  // several lines
}

// A wrapped view without a width of its own takes the height of its lines at
// the width its column gives it: no empty band in a wide column, no lines cut in a narrow one.
TEST_F(LookTest, WrappedViewWithoutWidthIsAsHighAsItsLinesAtItsColumnsWidth) {
    const char* text = "Lumora wraps long lines of text at the width of the column it stands in";
    for (int width : {100, 300}) {
        SCOPED_TRACE(width);
        char form[512];
        snprintf(form, sizeof form,
                 "wui 1\n"
                 "vbox root {\n"
                 "    vbox col width=%d {\n"
                 "        view free text=\"%s\" wrap=1\n"
                 "        view fixed text=\"%s\" wrap=1 width=%d\n"
                 "        view below text=\"end\"\n"
                 "    }\n"
                 "}\n",
                 width, text, text, width);
        Show(form);
        KroSize free = SizeOf(Child(root_, "free"));
        KroSize fixed = SizeOf(Child(root_, "fixed"));
        EXPECT_EQ(free.Width, width);
        EXPECT_EQ(free.Height, fixed.Height);   // measured at the width it has, like the fixed one
        EXPECT_EQ(PosOf(Child(root_, "fixed")).Y, free.Height);
        TearDown();
    }
}

TEST_F(LookTest, NotificationGivesTheOwnerOfABadgeItsColour) {
    Show("wui 1\n"
         "vbox root padding=6 {\n"
         "    hbox cata_1115 padding=3 bg=0x9A9A9A align=start {\n"
         "        hbox cata_114 {\n"
         "            view view_22 text=\"JPG\" color=0xFFFFFF\n"
         "        }\n"
         "    }\n"
         "}\n");
    KROOBJ badge = Child(root_, "cata_114");
    KROOBJ owner = (KROOBJ)KroCall(badge, KRO_GET_OWNER);
    ASSERT_EQ(owner, Child(root_, "cata_1115"));
    KROOBJ sink = (KROOBJ)KroCall(owner, KRO_GET_EVENT_SINK);
    ASSERT_EQ(sink, owner);
    RECT r = RectOf(owner);
    EXPECT_EQ(PixelAt(r.left + 1, r.top + 1), RGB(0x9A, 0x9A, 0x9A));
    int32_t colour = 0x6AC578;
    KroNotify n = {28, 0x3FFFFFFF, 0x3FFFFFFF, KRO_NOTIFY_BACKGROUND, &colour, {0, 0}};
    EXPECT_EQ(KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&n), 1);
    colour = 0x123456;  // read when posted: a later change of the caller's variable does not count
    Pump(30);
    EXPECT_EQ(PixelAt(r.left + 1, r.top + 1), RGB(0x6A, 0xC5, 0x78));
    // bad records and unknown codes are refused
    KroNotify bad = n;
    bad.Code = 108;
    EXPECT_EQ(KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&bad), 0);
    bad = n;
    bad.Size = 12;
    EXPECT_EQ(KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&bad), 0);
    bad = n;
    bad.Data = nullptr;
    EXPECT_EQ(KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&bad), 0);
    EXPECT_EQ(KroCall(sink, KRO_POST_NOTIFY, 0), 0);
    int32_t tooBig = 0x1000000;
    bad = n;
    bad.Data = &tooBig;
    EXPECT_EQ(KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&bad), 0);
    // a control released before its notification arrives is left alone
    KROOBJ loose = Kro0CreateObj(KRO_CLASS_UI_VIEW);
    colour = 0x00FF00;
    EXPECT_EQ(KroCall(loose, KRO_POST_NOTIFY, (intptr_t)&n), 1);
    Kro0Release(loose);
    Pump(30);
    // -1 takes the colour away: the parent shows through
    colour = -1;
    EXPECT_EQ(KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&n), 1);
    Pump(30);
    EXPECT_EQ(PixelAt(r.left + 1, r.top + 1), GetSysColor(COLOR_BTNFACE));
}

}  // namespace
