// The image view in a real form under Wine: fitting, scaling, scrolling, the
// view-to-image mapping, the pixels it shows (against an area average worked
// out here), its callback, its device context and its image references.
#include <gtest/gtest.h>
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

#include "KroCore.h"
#include "KroUI.h"
#include "Viewpane.h"

namespace {

// Both directions are tested with this number: the views loaded from the form must report it as
// their class, and Kro0CreateObj must build a view without a window from it.
const uint32_t kViewClass = 0x76697575;   // "uuiv"

// The three views are all 4:3, so a 640 x 480 image fits without bands and any other aspect leaves
// some. They don't overlap and together stay within the host's 400 x 400 client area, which
// matters because the pixel checks read the screen.
const char kForm[] =
    "wui 1\n"
    "panel root {\n"
    "    imageview view_1 x=0 y=0 width=160 height=120\n"
    "    imageview view_2 x=170 y=0 width=100 height=75\n"
    "    imageview view_3 x=0 y=130 width=320 height=240\n"
    "}\n";

// Handles whatever is queued for this thread, then keeps doing so until ms milliseconds have
// passed. The time is checked after the queue is drained, so even Pump(0) delivers what is already
// waiting.
void Pump(int ms) {
    DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // The subtraction is unsigned and cast afterwards, so the elapsed time stays right when
        // the tick count wraps to 0 during the wait.
        if ((int)(GetTickCount() - start) >= ms) break;
        // Sleeps until a message arrives or 5 ms pass, which keeps the loop from spinning and
        // still lets it notice the deadline.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (true);
}

// Connects the host window to the form engine: a message that Kro0EventKind can turn into an event
// is dispatched to the form, and DefWindowProcA gets it only if the form did not take it.
LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_DESTROY reaches a parent before its children are destroyed, so the surface is detached
    // while the host and the view windows in it still exist.
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    KroWinMsg m = {w, msg, wp, lp};
    KroEvent ev;
    // The && matters: an event is dispatched only when the conversion has filled it in.
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(w, msg, wp, lp);
}

// Makes the one top-level window that the tests of the suite share. It has to be on screen, since
// ReadWindow copies what is displayed, and WS_CLIPCHILDREN keeps the host's own background
// painting off the view windows.
HWND MakeHost() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Windows takes a system colour index plus one in place of a brush handle, and such a brush
    // needs no deletion.
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "ViewpaneTestHost";
    RegisterClassA(&wc);
    // A popup without caption: the display has no window manager to wait for.
    HWND hwnd = CreateWindowExA(0, "ViewpaneTestHost", "Viewpane test", WS_POPUP | WS_CLIPCHILDREN, 20, 20, 400,
                                400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return hwnd;
}

// A plain image of w x h 24-bit pixels; pixel(x, y) gives 0xRRGGBB.
template <class F>
KROOBJ MakeImage(int w, int h, F pixel) {
    // Builds the image in the order it needs: size first, then a raster with bounds and bit depth,
    // then the pixels, and last the raster as layer 1. RepaintsUseTheScaledPictureUntilRedraw
    // fetches the same layer number to overwrite the pixels. The caller owns the returned
    // reference and must release it.
    KROOBJ image = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect bounds = {0, 0, w, h};
    KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds);
    KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, 24);
    std::vector<uint8_t> px((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t c = pixel(x, y);
            uint8_t* p = &px[((size_t)y * w + x) * 3];
            // The bytes go blue, green, red, as in a 24-bit DIB, so 0x336699 is stored as 99 66
            // 33.
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    // The stride is given as w * 3 because the rows are packed without padding to four bytes: a
    // 161 pixel row takes 483 bytes. px must outlive the write call below, which reads from it.
    PixelBufferDesc d = {1, px.data(), 0, 0, w, h, 24, w * 3};
    KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
    KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    // Gives up the reference from Kro0CreateObj. The image's layer keeps the raster alive from
    // here on, and without this release the live object count in TearDown would not come out even.
    Kro0Release(raster);
    return image;
}

KROOBJ Solid(int w, int h, uint32_t c) {
    return MakeImage(w, h, [c](int, int) { return c; });
}

// A deterministic picture with detail at every scale.
uint32_t Photo(int x, int y) {
    // Red is a slow ramp over 1000 columns, green a wave about 17 pixels long across, and blue
    // changes from pixel to pixel. A shift by one pixel, a wrong scale or swapped channels
    // therefore shows up in the comparisons.
    uint32_t r = (uint32_t)(((x % 1000) * 255) / 999);
    uint32_t g = (uint32_t)(128 + 127 * sin(x * 0.37 + y * 0.11));
    uint32_t b = (uint32_t)(((x * 7 + y * 13) ^ (x * y)) & 0xFF);
    return (r << 16) | (g << 8) | b;
}

// The client pixels of a window as 0xRRGGBB, read back from the screen.
std::vector<uint32_t> ReadWindow(HWND w, int* width, int* height) {
    // Copies through a DIB section whose bits can be read directly. It does not cause a repaint,
    // so a test calls Show or Pump first unless it wants to see what is on the screen already.
    // Pixel (x, y) of the result is out[y * width + x].
    RECT r;
    GetClientRect(w, &r);
    *width = r.right;
    *height = r.bottom;
    std::vector<uint32_t> out((size_t)r.right * r.bottom);
    HDC dc = GetDC(w);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = r.right;
    // A negative height makes the DIB top-down, so row 0 in memory is the top row of the window
    // and the index needs no flipping.
    bi.bmiHeader.biHeight = -r.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    // GDI may batch its calls. The flush makes sure the BitBlt has been carried out before memcpy
    // reads the bits behind its back.
    GdiFlush();
    // At 32 bits per pixel a row has no padding, so the whole bitmap is one block of width *
    // height * 4 bytes.
    memcpy(out.data(), bits, out.size() * 4);
    // The fourth byte of a BI_RGB pixel has no defined meaning, and clearing it lets the tests
    // compare with plain 0xRRGGBB values.
    for (uint32_t& p : out) p &= 0xFFFFFF;
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back in before
    // the clean-up.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    ReleaseDC(w, dc);
    return out;
}

// Channel 0 is red, 1 green and 2 blue: for 0x336699 they are 0x33, 0x66 and 0x99.
int Channel(uint32_t c, int i) { return (c >> (16 - 8 * i)) & 0xFF; }

// The area average of the source under the content pixel (cx, cy), worked out
// in two dimensions from the overlap of the footprint with each source pixel.
void AreaAverage(uint32_t (*src)(int, int), int W, int H, int cw, int ch, int cx, int cy, double out[3]) {
    // The footprint is the stretch of source that one content pixel covers. With 1000 source
    // columns shown in 160, content column 1 covers 6.25 to 12.5: the loop visits columns 6 to 12,
    // column 6 counting 0.75, columns 7 to 11 fully and column 12 half, 6.25 in all.
    double x0 = (double)cx * W / cw, x1 = (double)(cx + 1) * W / cw;
    double y0 = (double)cy * H / ch, y1 = (double)(cy + 1) * H / ch;
    double sum[3] = {0, 0, 0}, area = 0;
    for (int y = (int)floor(y0); y < (int)ceil(y1); y++)
        for (int x = (int)floor(x0); x < (int)ceil(x1); x++) {
            double a = (fmin(x1, x + 1.0) - fmax(x0, (double)x)) * (fmin(y1, y + 1.0) - fmax(y0, (double)y));
            // Rounding in the doubles can make the loop touch a source pixel with no overlap.
            // Skipping it also keeps src from being asked for a pixel past the image's edge.
            if (a <= 0) continue;
            uint32_t c = src(x, y);
            for (int i = 0; i < 3; i++) sum[i] += a * Channel(c, i);
            area += a;
        }
    for (int i = 0; i < 3; i++) out[i] = sum[i] / area;
}

// One call of the view's callback as it arrived. Data and Extra mean different things per event: a
// DC and a rectangle for the background, a point and the key flags for the mouse, the new position
// and the scroll code for a scroll bar.
struct Event {
    KROOBJ View;
    int Code;
    intptr_t Data;
    intptr_t Extra;
    KroPoint Point;
};

// Passed as the callback's context, so it has to stay alive while the callback is set. It lives on
// a test's stack, which is why the tests that use one remove the callback before they return.
struct Recorder {
    std::vector<Event> Events;
    uint32_t PaintColor = 0;   // with a colour, the background event fills the view with it
    intptr_t CursorAnswer = -1;
    int Count(int code) const {
        int n = 0;
        for (const Event& e : Events) n += e.Code == code;
        return n;
    }
    // Searches from the end for the newest event of this kind and gives null if there was none.
    // The pointer goes into the vector, so it must not be used once another event has been
    // recorded: push_back may move the elements.
    const Event* Last(int code) const {
        for (size_t i = Events.size(); i-- > 0;)
            if (Events[i].Code == code) return &Events[i];
        return nullptr;
    }
    static intptr_t Callback(KROOBJ view, int event, intptr_t data, intptr_t extra, void* context) {
        Recorder* r = (Recorder*)context;
        Event e = {view, event, data, extra, {0, 0}};
        // Mouse events pass a pointer in Data. The point is copied during the call, so the tests
        // don't depend on how long the view keeps it. The range test relies on the mouse event
        // codes lying next to each other, with the move between down and up.
        if (event >= KRO_VIEW_EV_MOUSE_DOWN && event <= KRO_VIEW_EV_MOUSE_UP) e.Point = *(const KroPoint*)data;
        if (event == KRO_VIEW_EV_CURSOR) e.Point = *(const KroPoint*)data;
        r->Events.push_back(e);
        // A PaintColor of 0 means no painting, so black can't be asked for this way.
        if (event == KRO_VIEW_EV_BACKGROUND && r->PaintColor) {
            const KroRect* rc = (const KroRect*)extra;
            RECT rr = {rc->Left, rc->Top, rc->Right, rc->Bottom};
            uint32_t c = r->PaintColor;
            // RGB() puts red in the low byte, the reverse of the 0xRRGGBB used here, so the colour
            // is taken apart and put together again.
            HBRUSH b = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            FillRect((HDC)data, &rr, b);
            DeleteObject(b);
        }
        // The cursor query is the event whose answer a test can choose; the others get -1.
        if (event == KRO_VIEW_EV_CURSOR) return r->CursorAnswer;
        return -1;
    }
};

// Each test gets a freshly loaded form on the shared host. SetUp counts the live objects before it
// creates anything and TearDown expects the same count again, so a reference that a test forgets
// to release fails that test.
class ViewpaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Kro0InitCore();
        Kro0InitEngine();
        Kro0InitCommon();
        Kro0InitImage();
        // An ASSERT leaves this function at once. host_ then stays null, and the check at the top
        // of SetUp fails the tests instead of letting them run without a window.
        ASSERT_EQ(ViewpaneInit(), 1);
        host_ = MakeHost();
    }
    static void TearDownTestSuite() {
        // The host goes before ViewpaneUninit, so WM_DESTROY and the surface clean-up in HostProc
        // still run with the view library initialised.
        if (host_) DestroyWindow(host_);
        host_ = nullptr;
        ViewpaneUninit();
    }
    void SetUp() override {
        ASSERT_NE(host_, nullptr);
        // Taken before the loader and the document are created, since both are gone again when
        // TearDown compares.
        liveBefore_ = Kro0LiveObjectCount();
        loader_ = Kro0CreateObj(KRO_CLASS_UI_LOADER);
        document_ = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)kForm);
        ASSERT_NE(document_, 0u) << LoaderError();
        KROOBJ root = (KROOBJ)KroCall(document_, KRO_GET_DOCUMENT_ROOT);
        tagSurParam param = {};
        param.Size = sizeof param;
        param.FormRoot = root;
        param.Visible = 1;
        param.Flags = KRO_SURF_KEEP_SIZE;
        KROOBJ surface = CSurfaceManage::GetSurfaceManage()->CreateSurface(host_, &param);
        ASSERT_NE(surface, 0u);
        // The returned reference isn't needed: the surface stays attached to the host until
        // DetachSurface, and TearDown finds it by the window.
        Kro0Release(surface);
        // Read back from param after the call and not taken from root above, so the tests work on
        // the form root that the surface reports.
        root_ = param.FormRoot;
        KroCall(root_, KRO_RELAYOUT);
        // Lets the messages of the new child windows run before the test body asks for their
        // handles and sizes.
        Pump(30);
    }
    void TearDown() override {
        // The surface is taken off the window first, then the document and the loader are
        // released. The Pump lets queued messages finish before the objects are counted.
        CSurfaceManage::DetachSurface(host_);
        Kro0Release(document_);
        Kro0Release(loader_);
        Pump(10);
        EXPECT_EQ(Kro0LiveObjectCount(), liveBefore_) << "objects left alive by the test's form";
    }
    std::string LoaderError() {
        char buf[512] = {0};
        KroCall(loader_, KRO_LOADER_GET_ERROR, sizeof buf, (intptr_t)buf);
        return buf;
    }
    // Looks a control up by its name in the form. The tests use the handle without releasing it; a
    // test that takes a view out of its parent must retain it first.
    KROOBJ View(const char* name) { return (KROOBJ)KroCall(root_, KRO_FIND_CHILD, 1, (intptr_t)name); }
    static HWND WindowOf(KROOBJ view) { return (HWND)KroCall(view, KRO_GET_HWND); }
    static KroSize Content(KROOBJ v) {
        // Starts at -1 so that a call that reports success without writing the size can't pass for
        // an empty content of 0 x 0.
        KroSize s = {-1, -1};
        EXPECT_EQ(KroCall(v, KRO_VIEW_GET_CONTENT_SIZE, (intptr_t)&s), 1);
        return s;
    }
    static KroPoint Origin(KROOBJ v) {
        // Negative origins such as -65 are valid answers for a centred picture, so the starting
        // value is one that no test expects.
        KroPoint p = {-12345, -12345};
        EXPECT_EQ(KroCall(v, KRO_VIEW_GET_SCROLL_ORIGIN, (intptr_t)&p), 1);
        return p;
    }
    static KroViewScrollInfo Bar(KROOBJ v, int bar) {
        // The structure starts with its size and the mask of the fields wanted. The -1 values stay
        // visible if the view leaves a requested field alone.
        KroViewScrollInfo si = {sizeof si, KRO_VIEW_SIF_ALL, -1, -1, -1, -1};
        EXPECT_EQ(KroCall(v, KRO_VIEW_GET_SCROLL_INFO, bar, (intptr_t)&si), 1);
        return si;
    }
    static void Show(KROOBJ view) {
        HWND w = WindowOf(view);
        // FALSE asks for no background erase, and UpdateWindow paints at once instead of waiting
        // for the message loop. This is a plain repaint: it does not make the view scale the image
        // again, which takes KRO_VIEW_REDRAW.
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
        GdiFlush();
    }

    static HWND host_;
    KROOBJ loader_ = 0, document_ = 0, root_ = 0;
    int32_t liveBefore_ = 0;
};
HWND ViewpaneTest::host_ = nullptr;

TEST_F(ViewpaneTest, FormsHoldTheKindAsAChildWindowOfTheSurface) {
    KROOBJ v = View("view_1");
    ASSERT_NE(v, 0u);
    EXPECT_EQ(Kro0GetClass(v), kViewClass);
    EXPECT_TRUE(Kro0IsKindOf(v, KRO_CLASS_UI_CONTROL));
    HWND w = WindowOf(v);
    ASSERT_NE(w, nullptr);
    char cls[64] = {0};
    GetClassNameA(w, cls, sizeof cls);
    EXPECT_STREQ(cls, VIEWPANE_WINDOW_CLASS);
    EXPECT_TRUE(IsWindowVisible(w));
    RECT r;
    GetClientRect(w, &r);
    // The client area equals the control's size: the view window has no border, and without
    // content it shows no scroll bars.
    EXPECT_EQ(r.right, 160);
    EXPECT_EQ(r.bottom, 120);
    KroSize s = {0, 0};
    KroCall(v, KRO_GET_SIZE, (intptr_t)&s);
    EXPECT_EQ(s.Width, 160);
    EXPECT_EQ(s.Height, 120);
    // Without an image there is no content.
    KroSize c = Content(v);
    EXPECT_EQ(c.Width, 0);
    EXPECT_EQ(c.Height, 0);
}

TEST_F(ViewpaneTest, FittingKeepsTheAspectAndCentres) {
    // The smaller of the two scales decides the fit. 6000 x 4000 in 320 x 240 gives min(0.0533,
    // 0.06), so 320 x 213. The origin is minus half the free space, with the half pixel dropped:
    // 27 free rows give -13, 159 free columns give -79.
    struct Case {
        int W, H;          // image
        int ViewW, ViewH;  // control
        int CW, CH;        // content
        int OX, OY;        // origin as drawn
    } cases[] = {
        {640, 480, 160, 120, 160, 120, 0, 0},      // same aspect
        {400, 100, 160, 120, 160, 40, 0, -40},     // wide: bands above and below
        {100, 400, 160, 120, 30, 120, -65, 0},     // tall: bands left and right
        {40, 30, 160, 120, 160, 120, 0, 0},        // small images are enlarged
        {3, 2, 52, 34, 52, 34, 0, 0},              // 51 x 34 exactly: a pixel short takes the view's
        {1, 1000, 160, 120, 1, 120, -79, 0},       // never below one pixel
        {6000, 4000, 320, 240, 320, 213, 0, -13},
        {161, 121, 160, 120, 161, 121, 0, 0},      // a pixel over the fit: as it is
        {1308, 872, 1592, 871, 1308, 872, -142, 0},
        {162, 122, 160, 120, 160, 120, 0, 0},      // two pixels over: fitted
    };
    KROOBJ v = View("view_3");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " in " << c.ViewW << " x " << c.ViewH);
        // The size has to reach the view's window through the relayout before the image is fitted.
        // Some cases are larger than the host, which does no harm here because no pixels are read.
        KroSize size = {c.ViewW, c.ViewH};
        KroCall(v, KRO_SET_SIZE, (intptr_t)&size);
        KroCall(root_, KRO_RELAYOUT);
        KROOBJ image = Solid(c.W, c.H, 0x336699);
        EXPECT_EQ(KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image), 1);
        EXPECT_EQ(KroCall(v, KRO_VIEW_SET_FIT, 1), 1);
        KroSize cs = Content(v);
        EXPECT_EQ(cs.Width, c.CW);
        EXPECT_EQ(cs.Height, c.CH);
        KroPoint o = Origin(v);
        EXPECT_EQ(o.X, c.OX);
        EXPECT_EQ(o.Y, c.OY);
        // A fitted picture never scrolls.
        EXPECT_EQ(Bar(v, KRO_VIEW_BAR_HORZ).Max, 0);
        EXPECT_EQ(Bar(v, KRO_VIEW_BAR_VERT).Max, 0);
        KroCall(v, KRO_VIEW_SET_IMAGE, 0);
        Kro0Release(image);
    }
}

// A picture a pixel larger than its fit (the fitted size a caller rounded
// up) is shown as it is, its last column and row cut off; the next picture
// of that size is drawn into the same scaled bitmap and shows its own pixels.
TEST_F(ViewpaneTest, APictureAPixelOverItsFitIsShownAsItIs) {
    KROOBJ v = View("view_3");
    KroSize size = {160, 120};
    KroCall(v, KRO_SET_SIZE, (intptr_t)&size);
    KroCall(root_, KRO_RELAYOUT);
    // Swapping x and y and inverting green and blue makes the second picture differ from the first
    // nearly everywhere, so pixels left over from the first would be counted as wrong.
    auto second = [](int x, int y) { return Photo(y, x) ^ 0x00FFFFu; };
    KROOBJ a = MakeImage(161, 121, Photo), b = MakeImage(161, 121, second);
    struct {
        KROOBJ Image;
        // A plain function pointer can hold both Photo and the lambda, because the lambda captures
        // nothing.
        uint32_t (*Pixel)(int, int);
    } shots[] = {{a, Photo}, {b, second}};
    for (const auto& shot : shots) {
        KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)shot.Image);
        KroCall(v, KRO_VIEW_SET_FIT, 1);
        KroSize cs = Content(v);
        EXPECT_EQ(cs.Width, 161);
        EXPECT_EQ(cs.Height, 121);
        EXPECT_EQ(Origin(v).X, 0);
        EXPECT_EQ(Origin(v).Y, 0);
        Show(v);
        int w = 0, h = 0;
        std::vector<uint32_t> px = ReadWindow(WindowOf(v), &w, &h);
        ASSERT_EQ(w, 160);
        ASSERT_EQ(h, 120);
        int wrong = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (px[(size_t)y * w + x] != shot.Pixel(x, y)) ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels not the picture's own";
    }
    // Two pixels over is a size of its own: fitted.
    KROOBJ c = Solid(162, 122, 0x336699);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)c);
    KroSize cs = Content(v);
    EXPECT_EQ(cs.Width, 160);
    EXPECT_EQ(cs.Height, 120);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    for (KROOBJ image : {a, b, c}) Kro0Release(image);
}

TEST_F(ViewpaneTest, AScaleShowsScrollBarsAndScrollsInsideTheContent) {
    KROOBJ v = View("view_1");
    HWND w = WindowOf(v);
    KROOBJ image = Solid(640, 480, 0x808080);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    // The scale is given in ten-thousandths: 5000 is 0.5, which makes 640 x 480 into 320 x 240.
    ASSERT_EQ(KroCall(v, KRO_VIEW_SET_FIT, 0, 5000), 1);   // 1:2
    KroSize cs = Content(v);
    EXPECT_EQ(cs.Width, 320);
    EXPECT_EQ(cs.Height, 240);
    // The content is larger than the view both ways, so both bars appear and each takes its
    // thickness from the client area.
    const int vw = 160 - GetSystemMetrics(SM_CXVSCROLL), vh = 120 - GetSystemMetrics(SM_CYHSCROLL);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, vw);
    EXPECT_EQ(client.bottom, vh);
    KroViewScrollInfo h = Bar(v, KRO_VIEW_BAR_HORZ), vert = Bar(v, KRO_VIEW_BAR_VERT);
    EXPECT_EQ(h.Min, 0);
    // Max is the last content pixel, 320 - 1, and the page is the visible width. The farthest
    // position is Max - Page + 1: with bars 16 pixels thick the page is 144 and the position ends
    // at 176, which is 320 - vw below.
    EXPECT_EQ(h.Max, 319);
    EXPECT_EQ(h.Page, vw);
    EXPECT_EQ(h.Pos, 0);
    EXPECT_EQ(vert.Max, 239);
    EXPECT_EQ(vert.Page, vh);

    struct { int X, Y, WantX, WantY; } scrolls[] = {
        {100, 50, 100, 50},
        {1000, 1000, 320 - vw, 240 - vh},   // kept inside the content
        {-20, -30, 0, 0},
    };
    for (auto& s : scrolls) {
        EXPECT_EQ(KroCall(v, KRO_VIEW_SCROLL_TO, s.X, s.Y), 1);
        KroPoint o = Origin(v);
        EXPECT_EQ(o.X, s.WantX);
        EXPECT_EQ(o.Y, s.WantY);
        EXPECT_EQ(Bar(v, KRO_VIEW_BAR_HORZ).Pos, s.WantX);
        EXPECT_EQ(Bar(v, KRO_VIEW_BAR_VERT).Pos, s.WantY);
        // The view's own numbers and the native scroll bar are two separate records of the
        // position. Reading the bar through Windows checks that the view keeps them in step.
        SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, 0, 0};
        GetScrollInfo(w, SB_HORZ, &si);
        EXPECT_EQ(si.nPos, s.WantX) << "the window's own bar";
    }

    // Scale 2:1 and back to 1:1 (b = 0).
    KroCall(v, KRO_VIEW_SET_FIT, 0, 20000);
    cs = Content(v);
    EXPECT_EQ(cs.Width, 1280);
    EXPECT_EQ(cs.Height, 960);
    KroCall(v, KRO_VIEW_SET_FIT, 0, 0);
    cs = Content(v);
    EXPECT_EQ(cs.Width, 640);
    EXPECT_EQ(cs.Height, 480);
    // Fitting again hides the bars and centres.
    KroCall(v, KRO_VIEW_SET_FIT, 1);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 160);
    EXPECT_EQ(client.bottom, 120);
    EXPECT_EQ(Bar(v, KRO_VIEW_BAR_HORZ).Max, 0);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, ViewPointsMapToImagePixels) {
    KROOBJ v = View("view_1");
    KROOBJ image = Solid(400, 100, 0x101010);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 1);   // 160 x 40 at (0, 40): 2.5 image pixels per view pixel
    // On says whether the point lies on the picture. (159, 79) is content (159, 39), times 2.5 is
    // (397.5, 97.5), and the fraction is dropped. One row above the picture is content row -1, or
    // -2.5, which must round down to -3: cutting towards zero would give -2. Points in the bands
    // still get coordinates, with 0 as the result.
    struct { int X, Y; int On; int IX, IY; } fit[] = {
        {0, 40, 1, 0, 0},
        {159, 79, 1, 397, 97},
        {80, 60, 1, 200, 50},
        {10, 39, 0, 25, -3},    // the band above the picture
        {10, 80, 0, 25, 100},   // the band below
    };
    for (auto& c : fit) {
        KroPoint in = {c.X, c.Y}, out = {-1, -1};
        EXPECT_EQ(KroCall(v, KRO_VIEW_VIEW_TO_IMAGE, (intptr_t)&in, (intptr_t)&out), c.On) << c.X << "," << c.Y;
        EXPECT_EQ(out.X, c.IX) << c.X << "," << c.Y;
        EXPECT_EQ(out.Y, c.IY) << c.X << "," << c.Y;
    }
    // At 1:2 scrolled to (100, 20): view (10, 20) shows content (110, 40), image (220, 80).
    KroCall(v, KRO_VIEW_SET_FIT, 0, 5000);   // 200 x 50
    KroCall(v, KRO_VIEW_SCROLL_TO, 30, 0);
    // With the origin at (30, 0) this point is content (40, 20), and at 1:2 that is image pixel
    // (80, 40).
    KroPoint p = {10, 20};
    EXPECT_EQ(KroCall(v, KRO_VIEW_VIEW_TO_IMAGE, (intptr_t)&p, 0), 1);   // written back in place
    EXPECT_EQ(p.X, 80);
    EXPECT_EQ(p.Y, 40);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    KroPoint q = {1, 1}, r = {7, 7};
    EXPECT_EQ(KroCall(v, KRO_VIEW_VIEW_TO_IMAGE, (intptr_t)&q, (intptr_t)&r), 0);
    EXPECT_EQ(r.X, 7) << "nothing written without an image";
    Kro0Release(image);
}

TEST_F(ViewpaneTest, AFineCheckerboardShrunkFourToOneIsEvenGrey) {
    KROOBJ v = View("view_1");
    KROOBJ image = MakeImage(640, 480, [](int x, int y) { return ((x + y) & 1) ? 0xFFFFFFu : 0u; });
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 1);
    KroCall(v, KRO_VIEW_REDRAW);
    Show(v);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(WindowOf(v), &w, &h);
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    int lo = 255, hi = 0;
    for (uint32_t c : px)
        for (int i = 0; i < 3; i++) {
            // The extremes over every pixel and channel are kept, so a single pixel that was
            // sampled and not averaged is enough to fail. Each shown pixel covers 4 x 4 source
            // pixels, eight of them white.
            lo = std::min(lo, Channel(c, i));
            hi = std::max(hi, Channel(c, i));
        }
    // Half black, half white under every shown pixel: 127.5.
    EXPECT_GE(lo, 126);
    EXPECT_LE(hi, 129);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, ShownPixelsAreTheAreaAverageOfTheSource) {
    struct Case { const char* Name; int W, H; const char* View; } cases[] = {
        {"6.25 : 1", 1000, 750, "view_1"},
        {"fitted at 1 : 1", 100, 75, "view_2"},
        {"3.2 : 1 with bands", 320, 180, "view_2"},   // 100 x 56 in 100 x 75
        {"1.33 : 1", 426, 320, "view_3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        KROOBJ v = View(c.View);
        KROOBJ image = MakeImage(c.W, c.H, Photo);
        KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
        KroCall(v, KRO_VIEW_SET_FIT, 1);
        Show(v);
        KroSize cs = Content(v);
        KroPoint o = Origin(v);
        int w = 0, h = 0;
        std::vector<uint32_t> px = ReadWindow(WindowOf(v), &w, &h);
        int worst = 0, checked = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // View coordinates plus the origin give content coordinates. In view_2 the 100 x
                // 56 picture has origin y -9, so view row 9 is content row 0 and the rows before
                // it are skipped as band.
                int cx = x + o.X, cy = y + o.Y;
                if (cx < 0 || cy < 0 || cx >= cs.Width || cy >= cs.Height) continue;
                double want[3];
                AreaAverage(Photo, c.W, c.H, cs.Width, cs.Height, cx, cy, want);
                for (int i = 0; i < 3; i++)
                    worst = std::max(worst, (int)ceil(fabs(Channel(px[(size_t)y * w + x], i) - want[i]) - 0.5));
                checked++;
            }
        // Proves that the whole content was on screen and compared. Without it an empty content
        // would pass with worst still at 0.
        EXPECT_EQ(checked, cs.Width * cs.Height);
        // A difference is rounded to whole levels, with an exact half rounded down: 1.5 still
        // counts as 1 and anything above it as 2. This leaves room for the rounding in the view's
        // own arithmetic.
        EXPECT_LE(worst, 1) << "largest difference from the area average, in levels";
        KroCall(v, KRO_VIEW_SET_IMAGE, 0);
        Kro0Release(image);
    }
}

TEST_F(ViewpaneTest, AtOneToOneThePixelsAreTheSourcesScrolled) {
    KROOBJ v = View("view_1");
    KROOBJ image = MakeImage(300, 200, Photo);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    // Without a scale argument the picture is shown 1:1, so each view pixel must equal one source
    // pixel exactly and no tolerance is needed.
    KroCall(v, KRO_VIEW_SET_FIT, 0);
    KroCall(v, KRO_VIEW_SCROLL_TO, 50, 30);
    Show(v);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(WindowOf(v), &w, &h);
    ASSERT_EQ(w, 160 - GetSystemMetrics(SM_CXVSCROLL));
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) wrong += px[(size_t)y * w + x] != Photo(x + 50, y + 30);
    EXPECT_EQ(wrong, 0);
    // Scrolled by the bar: the next repaint shows the new part.
    SendMessageA(WindowOf(v), WM_VSCROLL, SB_LINEDOWN, 0);
    KroPoint o = Origin(v);
    // The step of one line is left open here; the pixel check below uses whatever origin the view
    // reports.
    ASSERT_GT(o.Y, 30);
    // UpdateWindow and not Show: it paints only if part of the window is already invalid, so the
    // test also checks that scrolling itself asked for the repaint.
    UpdateWindow(WindowOf(v));
    px = ReadWindow(WindowOf(v), &w, &h);
    EXPECT_EQ(px[5 * w + 7], Photo(7 + 50, 5 + o.Y));
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, LargeContentsKeepOnlyTheVisiblePartAndFollowScrolling) {
    // 3000 x 2000 at 1:1 and 1500 x 1200 at 2:1: more than the view keeps whole.
    KROOBJ v = View("view_3");
    KROOBJ image = MakeImage(3000, 2000, Photo);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 0);
    // The second spot overlaps the area shown at the first, the third is far from both, and the
    // last goes back to the start. A view that keeps only part of the scaled picture has to renew
    // that part correctly after near and far jumps.
    struct { int X, Y; } spots[] = {{1000, 800}, {1100, 850}, {2600, 1700}, {0, 0}};
    for (auto& s : spots) {
        SCOPED_TRACE(testing::Message() << "at " << s.X << ", " << s.Y);
        KroCall(v, KRO_VIEW_SCROLL_TO, s.X, s.Y);
        Show(v);
        KroPoint o = Origin(v);
        int w = 0, h = 0;
        std::vector<uint32_t> px = ReadWindow(WindowOf(v), &w, &h);
        int wrong = 0;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3) wrong += px[(size_t)y * w + x] != Photo(x + o.X, y + o.Y);
        EXPECT_EQ(wrong, 0);
    }
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);

    image = MakeImage(1500, 1200, Photo);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 0, 20000);
    // The odd offsets put the samples between source pixels: view column 0 is content 2001, whose
    // centre lies at 2001.5 / 2 - 0.5 = 1000.25, so it takes a quarter of column 1001.
    KroCall(v, KRO_VIEW_SCROLL_TO, 2001, 1501);
    Show(v);
    KroPoint o = Origin(v);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(WindowOf(v), &w, &h);
    int worst = 0;
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7) {
            // Linear between the two source pixels around the shown pixel's centre.
            double cx = (x + o.X + 0.5) / 2 - 0.5, cy = (y + o.Y + 0.5) / 2 - 0.5;
            int x0 = (int)floor(cx), y0 = (int)floor(cy);
            double fx = cx - x0, fy = cy - y0;
            for (int i = 0; i < 3; i++) {
                double want = (1 - fy) * ((1 - fx) * Channel(Photo(x0, y0), i) + fx * Channel(Photo(x0 + 1, y0), i)) +
                              fy * ((1 - fx) * Channel(Photo(x0, y0 + 1), i) + fx * Channel(Photo(x0 + 1, y0 + 1), i));
                worst = std::max(worst, (int)ceil(fabs(Channel(px[(size_t)y * w + x], i) - want) - 0.5));
            }
        }
    EXPECT_LE(worst, 1);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, EnlargingInterpolatesAndBandsShowTheBackground) {
    KROOBJ v = View("view_1");
    // Two columns, black and white, enlarged to 160 x 120 (80 : 1 across).
    KROOBJ image = MakeImage(2, 2, [](int x, int) { return x ? 0xFFFFFFu : 0u; });
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 1);
    KroSize cs = Content(v);
    // The square image is limited by the height, so it becomes 120 x 120, 60 times its size, with
    // 20 columns of background on each side.
    ASSERT_EQ(cs.Width, 120);   // 2 x 2 in 160 x 120
    KroPoint o = Origin(v);
    ASSERT_EQ(o.X, -20);
    Show(v);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(WindowOf(v), &w, &h);
    // Centre of output column x is at source (x + 0.5) / 60 - 0.5.
    for (int x = 20; x < 140; x += 7) {
        double c = (x - 20 + 0.5) / 60.0 - 0.5;
        // Before the centre of the first source pixel and after that of the last there is nothing
        // to blend with, so the edge colour continues. Column 76 is at 56.5 / 60 - 0.5 = 0.442,
        // which expects about 112.6.
        double want = 255 * std::max(0.0, std::min(1.0, c));
        EXPECT_NEAR(Channel(px[60 * w + x], 0), want, 1.5) << "column " << x;
    }
    // Outside the picture: the view's background.
    COLORREF bg = GetSysColor(COLOR_BTNFACE);
    // Column 5 lies in the left band. A COLORREF keeps red in its low byte, so it is turned round
    // to match ReadWindow.
    EXPECT_EQ(px[60 * w + 5], (uint32_t)((GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg)));
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, RepaintsUseTheScaledPictureUntilRedraw) {
    KROOBJ v = View("view_2");
    KROOBJ image = Solid(400, 300, 0x204060);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 1);
    Show(v);
    int w = 0, h = 0;
    EXPECT_EQ(ReadWindow(WindowOf(v), &w, &h)[37 * w + 50], 0x204060u);
    // New pixels in the same image: a plain repaint keeps the scaled picture...
    KROOBJ raster = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    std::vector<uint8_t> px(400 * 300 * 3, 0xC0);
    PixelBufferDesc d = {1, px.data(), 0, 0, 400, 300, 24, 400 * 3};
    ASSERT_EQ(KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d), 1);
    Show(v);
    EXPECT_EQ(ReadWindow(WindowOf(v), &w, &h)[37 * w + 50], 0x204060u) << "scaled again on a plain repaint";
    // ...and KRO_VIEW_REDRAW reads them.
    EXPECT_EQ(KroCall(v, KRO_VIEW_REDRAW), 1);
    // Pump and not Show, so the new picture appears only if KRO_VIEW_REDRAW has invalidated the
    // window itself.
    Pump(20);
    EXPECT_EQ(ReadWindow(WindowOf(v), &w, &h)[37 * w + 50], 0xC0C0C0u);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, CallbackGetsPaintMouseScrollAndCursorEvents) {
    KROOBJ v = View("view_1");
    HWND w = WindowOf(v);
    Recorder rec;
    int context = 0;
    (void)context;
    ASSERT_EQ(KroCall(v, KRO_VIEW_SET_CALLBACK, (intptr_t)Recorder::Callback, (intptr_t)&rec), 1);

    // Paint: the background event draws under the picture.
    rec.PaintColor = 0x0000FF;
    KROOBJ image = Solid(100, 100, 0xFF0000);   // fitted: 120 x 120 at x = 20
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 1);
    Show(v);
    ASSERT_GE(rec.Count(KRO_VIEW_EV_BACKGROUND), 1);
    EXPECT_EQ(rec.Last(KRO_VIEW_EV_BACKGROUND)->View, v);
    EXPECT_NE(rec.Last(KRO_VIEW_EV_BACKGROUND)->Data, 0);
    int pw = 0, ph = 0;
    std::vector<uint32_t> px = ReadWindow(w, &pw, &ph);
    EXPECT_EQ(px[60 * pw + 5], 0x0000FFu) << "the callback's background";
    EXPECT_EQ(px[60 * pw + 80], 0xFF0000u) << "the picture over it";

    // Mouse: down, move, up with points in view pixels, the capture held between.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    EXPECT_EQ(GetCapture(), w);
    SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(35, 44));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(36, 45));
    EXPECT_NE(GetCapture(), w);
    // The three pointers are fetched after the last mouse message, because recording another event
    // could move the vector's elements.
    const Event* down = rec.Last(KRO_VIEW_EV_MOUSE_DOWN);
    const Event* move = rec.Last(KRO_VIEW_EV_MOUSE_MOVE);
    const Event* up = rec.Last(KRO_VIEW_EV_MOUSE_UP);
    ASSERT_TRUE(down && move && up);
    EXPECT_EQ(down->Point.X, 30);
    EXPECT_EQ(down->Point.Y, 40);
    EXPECT_EQ(down->Extra, MK_LBUTTON);
    EXPECT_EQ(move->Point.X, 35);
    EXPECT_EQ(up->Point.Y, 45);

    // Scrolling by the view's own bars moves the content and tells the callback.
    KroCall(v, KRO_VIEW_SET_FIT, 0, 40000);   // 400 x 400
    SendMessageA(w, WM_HSCROLL, SB_PAGEDOWN, 0);
    const Event* hs = rec.Last(KRO_VIEW_EV_HSCROLL);
    ASSERT_NE(hs, nullptr);
    RECT client;
    GetClientRect(w, &client);
    // The event's data is the new position: one page on from 0 is the visible width. The scroll
    // code comes along as the extra value.
    EXPECT_EQ(hs->Data, client.right);
    EXPECT_EQ(hs->Extra, SB_PAGEDOWN);
    EXPECT_EQ(Origin(v).X, client.right);
    SendMessageA(w, WM_VSCROLL, SB_LINEDOWN, 0);
    ASSERT_NE(rec.Last(KRO_VIEW_EV_VSCROLL), nullptr);
    EXPECT_EQ(Origin(v).Y, rec.Last(KRO_VIEW_EV_VSCROLL)->Data);
    EXPECT_GT(Origin(v).Y, 0);
    int before = rec.Count(KRO_VIEW_EV_VSCROLL);
    SendMessageA(w, WM_VSCROLL, SB_TOP, 0);
    SendMessageA(w, WM_VSCROLL, SB_TOP, 0);   // no move: no event
    EXPECT_EQ(rec.Count(KRO_VIEW_EV_VSCROLL), before + 1);

    // The cursor query: 1 means the callback set the cursor.
    rec.CursorAnswer = 1;
    // TRUE stops Windows from putting the class cursor back, which would undo the cursor the
    // callback has just set.
    EXPECT_EQ(SendMessageA(w, WM_SETCURSOR, (WPARAM)w, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    EXPECT_GE(rec.Count(KRO_VIEW_EV_CURSOR), 1);

    // Removed: nothing more arrives.
    KroCall(v, KRO_VIEW_SET_CALLBACK, 0, 0);
    size_t n = rec.Events.size();
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    Show(v);
    EXPECT_EQ(rec.Events.size(), n);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, ProgramScrollBarsBelongToTheProgram) {
    KROOBJ v = View("view_1");
    HWND w = WindowOf(v);
    Recorder rec;
    KroCall(v, KRO_VIEW_SET_CALLBACK, (intptr_t)Recorder::Callback, (intptr_t)&rec);
    KROOBJ image = Solid(160, 120, 0x00FF00);   // the visible part only, as a zoomed preview renders it
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 0);
    // The range and the page are set in two calls. The second has zeros in Min and Max but leaves
    // the range out of its mask, so the 0 to 2000 from the first must survive.
    KroViewScrollInfo set = {sizeof set, KRO_VIEW_SIF_RANGE | KRO_VIEW_SIF_POS, 0, 2000, 0, 300};
    ASSERT_EQ(KroCall(v, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&set), 1);
    KroViewScrollInfo page = {sizeof page, KRO_VIEW_SIF_PAGE | KRO_VIEW_SIF_POS, 0, 0, 160, 300};
    ASSERT_EQ(KroCall(v, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&page), 1);
    KroViewScrollInfo h = Bar(v, KRO_VIEW_BAR_HORZ);
    EXPECT_EQ(h.Min, 0);
    EXPECT_EQ(h.Max, 2000);
    EXPECT_EQ(h.Page, 160);
    EXPECT_EQ(h.Pos, 300);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL) << "the bar is shown";
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    // Only the mask's fields are read.
    KroViewScrollInfo part = {sizeof part, KRO_VIEW_SIF_POS, -7, -7, -7, -7};
    KroCall(v, KRO_VIEW_GET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&part);
    EXPECT_EQ(part.Pos, 300);
    EXPECT_EQ(part.Min, -7);
    // A user's scroll moves the bar and tells the program; the content stays.
    SendMessageA(w, WM_HSCROLL, SB_LINEDOWN, 0);
    ASSERT_NE(rec.Last(KRO_VIEW_EV_HSCROLL), nullptr);
    // One line is 16 pixels, so 300 becomes 316. The view moves only the bar: its own origin stays
    // at 0 and the program is expected to render the new part.
    EXPECT_EQ(rec.Last(KRO_VIEW_EV_HSCROLL)->Data, 316);
    EXPECT_EQ(Bar(v, KRO_VIEW_BAR_HORZ).Pos, 316);
    EXPECT_EQ(Origin(v).X, 0);
    // The program centres a smaller picture itself, with any offset.
    KroCall(v, KRO_VIEW_SCROLL_TO, -20, -10);
    EXPECT_EQ(Origin(v).X, -20);
    EXPECT_EQ(Origin(v).Y, -10);
    // An empty range hides the bar.
    KroViewScrollInfo none = {sizeof none, KRO_VIEW_SIF_RANGE, 0, 0, 0, 0};
    KroCall(v, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&none);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
    // Bad requests.
    KroViewScrollInfo small = {8, KRO_VIEW_SIF_ALL, 0, 10, 1, 0};
    EXPECT_EQ(KroCall(v, KRO_VIEW_SET_SCROLL_INFO, KRO_VIEW_BAR_HORZ, (intptr_t)&small), 0);
    EXPECT_EQ(KroCall(v, KRO_VIEW_SET_SCROLL_INFO, 2, (intptr_t)&set), 0);
    EXPECT_EQ(KroCall(v, KRO_VIEW_GET_SCROLL_INFO, KRO_VIEW_BAR_VERT, 0), 0);
    KroCall(v, KRO_VIEW_SET_CALLBACK, 0, 0);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, APassivePictureLetsTheMouseThroughAndNeverScrolls) {
    KROOBJ v = View("view_1");
    HWND w = WindowOf(v);
    // WM_NCHITTEST carries screen coordinates. The host stands at (20, 20) and view_1 in its
    // corner, so (40, 40) is the view's point (20, 20).
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(40, 40)), HTCLIENT);
    ASSERT_EQ(KroCall(v, KRO_VIEW_OPTION_4, 1), 1);
    // HTTRANSPARENT makes Windows offer the mouse to the window beneath, as long as it belongs to
    // the same thread, which the host does.
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(40, 40)), HTTRANSPARENT);
    KROOBJ image = Solid(640, 480, 0x445566);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 0);   // larger than the view, but no bars
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
    EXPECT_EQ(Bar(v, KRO_VIEW_BAR_HORZ).Max, 0);
    // Switching the option off has to bring the bars back by itself, with no new image or fit in
    // between.
    KroCall(v, KRO_VIEW_OPTION_4, 0);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(40, 40)), HTCLIENT);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

// Records the events of a form control, as Recorder does for the view's own callback. It too is
// passed as a context and must outlive the registration.
struct EngineLog {
    std::vector<int> Events;
    static int Callback(KROOBJ, int event, intptr_t, void* context) {
        ((EngineLog*)context)->Events.push_back(event);
        return 0;
    }
    int Count(int e) const { return (int)std::count(Events.begin(), Events.end(), e); }
};

// Clicks through the system's input queue, so Windows does the hit test that decides which window
// gets the message. Sending the button messages straight to the view would skip that step. The
// input arrives asynchronously, hence the long Pump at the end.
void ClickAt(HWND w, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(w, &p);
    SetCursorPos(p.x, p.y);
    // No position is set in the input, so the click lands where SetCursorPos has just put the
    // cursor.
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    Pump(150);
}

TEST_F(ViewpaneTest, ARealClickOnAPassivePictureReachesTheFormBeneath) {
    KROOBJ v = View("view_1");
    HWND w = WindowOf(v);
    EngineLog form;
    KroCall(root_, KRO_SET_EVENT_CALLBACK, (intptr_t)EngineLog::Callback, (intptr_t)&form);
    Recorder rec;
    KroCall(v, KRO_VIEW_SET_CALLBACK, (intptr_t)Recorder::Callback, (intptr_t)&rec);
    SetForegroundWindow(host_);
    // An active view takes the click itself.
    ClickAt(w, 50, 50);
    EXPECT_EQ(rec.Count(KRO_VIEW_EV_MOUSE_DOWN), 1);
    EXPECT_EQ(rec.Count(KRO_VIEW_EV_MOUSE_UP), 1);
    EXPECT_EQ(form.Count(KRO_EV_MOUSE_DOWN), 0);
    // A passive one lets it through to the control beneath (the form's root here).
    KroCall(v, KRO_VIEW_OPTION_4, 1);
    ClickAt(w, 50, 50);
    // Still 1 from the first click, since the counts are not reset between the two.
    EXPECT_EQ(rec.Count(KRO_VIEW_EV_MOUSE_DOWN), 1) << "the view took a click it should let through";
    EXPECT_EQ(form.Count(KRO_EV_MOUSE_DOWN), 1);
    EXPECT_EQ(form.Count(KRO_EV_MOUSE_UP), 1);
    KroCall(v, KRO_VIEW_SET_CALLBACK, 0, 0);
    KroCall(root_, KRO_SET_EVENT_CALLBACK, 0, 0);
}

TEST_F(ViewpaneTest, AViewKeepsItsPictureOffTheSurfaceAndBack) {
    KROOBJ v = View("view_2");
    KROOBJ image = MakeImage(320, 180, Photo);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(v, KRO_VIEW_SET_FIT, 1);
    KroCall(v, KRO_VIEW_OPTION_4, 1);
    Recorder rec;
    KroCall(v, KRO_VIEW_SET_CALLBACK, (intptr_t)Recorder::Callback, (intptr_t)&rec);
    // Removing the view from its parent gives up the parent's hold on it. This reference keeps it
    // alive until the root has taken it back.
    Kro0Retain(v);
    ASSERT_EQ(KroCall(v, KRO_SET_PARENT, 0, -1), 1);   // as an album slot scrolled away
    Pump(20);
    EXPECT_EQ(WindowOf(v), nullptr);
    EXPECT_EQ(KroCall(v, KRO_VIEW_GET_DC), 0);
    KroSize cs = Content(v);
    EXPECT_EQ(cs.Width, 100);
    EXPECT_EQ(cs.Height, 56);
    // One reference is the test's and one the view's, so losing the window has not made the view
    // let go of its image.
    EXPECT_EQ(Kro0RefCount(image), 2);
    ASSERT_EQ(KroCall(v, KRO_SET_PARENT, (intptr_t)root_, -1), 1);
    Kro0Release(v);
    KroCall(root_, KRO_RELAYOUT);
    Pump(20);
    HWND w = WindowOf(v);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, 0), HTTRANSPARENT) << "still passive";
    Show(v);
    EXPECT_GE(rec.Count(KRO_VIEW_EV_BACKGROUND), 1) << "still with its callback";
    int pw = 0, ph = 0;
    std::vector<uint32_t> px = ReadWindow(w, &pw, &ph);
    KroPoint o = Origin(v);
    double want[3];
    AreaAverage(Photo, 320, 180, 100, 56, 40, 20, want);
    // Content (40, 20) minus the origin (0, -9) is view pixel (40, 29). One pixel of the picture
    // is enough to show that it was drawn again, at the right place and scale, in the new window.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(Channel(px[(20 - o.Y) * pw + 40 - o.X], i), want[i], 1.5);
    KroCall(v, KRO_VIEW_SET_CALLBACK, 0, 0);
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(image);
}

TEST_F(ViewpaneTest, TheDeviceContextIsTheWindowsOwn) {
    KROOBJ v = View("view_2");
    HWND w = WindowOf(v);
    HDC dc = (HDC)KroCall(v, KRO_VIEW_GET_DC);
    ASSERT_NE(dc, nullptr);
    // A window class with its own DC hands out one handle for the life of the window, so neither
    // call needs a matching ReleaseDC.
    EXPECT_EQ(dc, GetDC(w)) << "CS_OWNDC: the same DC every time";
    EXPECT_EQ(WindowFromDC(dc), w);
    RECT r = {0, 0, 100, 75};
    HBRUSH b = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    FillRect(dc, &r, b);
    DeleteObject(b);
    GdiFlush();
    int pw = 0, ph = 0;
    // Read without Show: a repaint by the view would cover what was just drawn through its DC.
    EXPECT_EQ(ReadWindow(w, &pw, &ph)[10 * pw + 10], 0x123456u);
    // A control made in code has no window and so no DC.
    KROOBJ loose = Kro0CreateObj(kViewClass);
    ASSERT_NE(loose, 0u);
    EXPECT_EQ(KroCall(loose, KRO_VIEW_GET_DC), 0);
    Kro0Release(loose);
}

TEST_F(ViewpaneTest, ImagesAreHeldWithOneReferenceAndLetGo) {
    KROOBJ v = View("view_1");
    KROOBJ a = Solid(50, 40, 0x111111), b = Solid(60, 40, 0x222222);
    EXPECT_EQ(Kro0RefCount(a), 1);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)a);
    EXPECT_EQ(Kro0RefCount(a), 2);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)a);   // the same image again
    // Setting the image already held must neither add a reference nor drop the one that keeps it.
    EXPECT_EQ(Kro0RefCount(a), 2);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)b);
    EXPECT_EQ(Kro0RefCount(a), 1);
    EXPECT_EQ(Kro0RefCount(b), 2);
    // Something that is no image is refused and changes nothing.
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    EXPECT_EQ(KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)raster), 0);
    EXPECT_EQ(Kro0RefCount(raster), 1);
    EXPECT_EQ(Kro0RefCount(b), 2);
    Kro0Release(raster);
    // A copy of the form holds its own reference, given back with the copy.
    KROOBJ copy = Kro0CopyObject(root_);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(Kro0RefCount(b), 3);
    KROOBJ copied = (KROOBJ)KroCall(copy, KRO_FIND_CHILD, 1, (intptr_t)"view_1");
    ASSERT_NE(copied, 0u);
    EXPECT_EQ(Kro0GetClass(copied), kViewClass);
    KroSize size = {80, 60};
    KroCall(copied, KRO_SET_SIZE, (intptr_t)&size);
    KroCall(copied, KRO_VIEW_SET_FIT, 1);
    KroSize cs = Content(copied);
    EXPECT_EQ(cs.Width, 80) << "a view without a window fits into the control's size";
    // 60 x 40 in 80 x 60 is limited by the width: 40 * 80 / 60 = 53.3, cut to 53.
    EXPECT_EQ(cs.Height, 53);
    Kro0Release(copy);
    EXPECT_EQ(Kro0RefCount(b), 2);
    // The form going (TearDown) lets go of the last image: the live count is checked there.
    KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    EXPECT_EQ(Kro0RefCount(b), 1);
    KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)b);
    Kro0Release(a);
    Kro0Release(b);
    // The handle can still be read after the test's release because the view holds the last
    // reference. TearDown then shows whether the form gives that one back.
    EXPECT_EQ(Kro0RefCount(b), 1) << "the view's own reference";
}

// A picture of the three views kept for a look: a zone plate (rings up to the
// finest the source holds) fitted, a fine checkerboard fitted, and a photo-like
// picture at 1:2 with the view's scroll bars. Shrunk by area averaging the
// outer rings and the checkerboard are even grey; sampling would show moire.
TEST_F(ViewpaneTest, ScreenshotOfThreeViews) {
    const int R = 500;
    auto zone = [R](int x, int y) {
        double dx = x - 500, dy = y - 375;
        // The phase grows with the square of the distance r from the centre, so the rings get
        // closer outwards: they are 2R / r = 1000 / r source pixels apart, 10 at r = 100 and 2 at
        // r = 500, the finest a pixel grid can hold.
        int g = (int)lround(127.5 + 127.5 * cos(3.14159265358979 * (dx * dx + dy * dy) / (2.0 * R)));
        g = std::max(0, std::min(255, g));
        return (uint32_t)((g << 16) | (g << 8) | g);
    };
    KROOBJ images[3] = {MakeImage(1000, 750, zone),
                        MakeImage(400, 300, [](int x, int y) { return ((x + y) & 1) ? 0xFFFFFFu : 0u; }),
                        MakeImage(1000, 750, Photo)};
    const char* names[3] = {"view_1", "view_2", "view_3"};
    for (int i = 0; i < 3; i++) {
        KROOBJ v = View(names[i]);
        KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)images[i]);
        KroCall(v, KRO_VIEW_SET_FIT, i < 2 ? 1 : 0, 5000);
    }
    KroCall(View("view_3"), KRO_VIEW_SCROLL_TO, 100, 60);
    // The outer rings of the zone plate are finer than a shown pixel: grey.
    Show(View("view_1"));
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(WindowOf(View("view_1")), &w, &h);
    // Where the rings are 2 to 3.3 source pixels apart (a shown pixel spans 6.25),
    // an average leaves at most a faint trace of them; samples would show them whole.
    int worst = 0, counted = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Takes the centre of a shown pixel back to the source and measures its distance from
            // the rings' centre at (500, 375). The limits 300 and 480 select rings 3.3 to 2.1
            // source pixels apart.
            double sx = (x + 0.5) * 6.25 - 500, sy = (y + 0.5) * 6.25 - 375, r = sqrt(sx * sx + sy * sy);
            if (r < 300 || r > 480) continue;
            worst = std::max(worst, abs(Channel(px[(size_t)y * w + x], 0) - 128));
            counted++;
        }
    // Makes sure enough pixels fell into the ring zone; with none counted, worst would stay 0 and
    // the next check would prove nothing.
    EXPECT_GT(counted, 1000);
    // Even grey is 128. Rings at full contrast would differ from it by up to 128 levels.
    EXPECT_LE(worst, 30);

    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // Cuts off the program's file name, and the next line its folder, so the artifacts folder
    // stands beside the one holding the program: C:\out\bin\t.exe gives C:\out\artifacts.
    folder = folder.substr(0, folder.find_last_of('\\'));
    folder = folder.substr(0, folder.find_last_of('\\')) + "\\artifacts";
    // CreateDirectoryA makes one level at a time, so parent and child take a call each. It fails
    // if the folder is already there, which is fine here, so the result isn't checked.
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\viewpane";
    CreateDirectoryA(folder.c_str(), nullptr);
    // Paints the host and its child windows before the call returns, so the saved picture has the
    // three views in their final state.
    RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(100);
    EXPECT_EQ(KroAutoSaveScreenshot(host_, (folder + "\\views.bmp").c_str()), 1);
    for (int i = 0; i < 3; i++) {
        KroCall(View(names[i]), KRO_VIEW_SET_IMAGE, 0);
        Kro0Release(images[i]);
    }
}

}  // namespace
