// The print preview control in a real form under Wine, on the print
// manager's Generic templates and the test printer of the prefix: pages for
// a file list, turning pages and its event, pictures fetched from the
// provider after changes and never while painting, screenshots of each
// template, and jobs printed to the test printer checked natively with
// ghostscript (page count, page size, each picture in its frame within 1 mm
// and in its colour), copies, a page range, and the failures of a job.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "../QenPrintManager/PrintTestSupport.h"
#include "KroCore.h"
#include "KroPrintCtrl.h"
#include "KroUI.h"
#include "QenPrintManager.h"
#include "TestPrinter.h"

namespace {

// SetUp looks the control up by the name given here, and its 440 by 600 size equals that of the
// host window, so the control fills the form.
const char kForm[] =
    "wui 1\n"
    "vbox root {\n"
    "    printpreview cata_printpreview width=440 height=600\n"
    "}\n";

// Runs the thread's message loop for at least ms milliseconds. The queue is drained before the
// clock is looked at, so even a wait of 0 delivers what is already pending. The tests call it
// wherever the control needs messages to get on with its work, such as fetching pictures after a
// change.
void Pump(int ms) {
    DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // The difference is taken in unsigned arithmetic, so it stays right when the tick count
        // wraps round to 0 during the wait.
        if ((int)(GetTickCount() - start) >= ms) break;
        // Sleeps until input arrives but for 5 ms at most, so the clock is checked again even when
        // no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (true);
}

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The surface is detached while the window handle is still valid. The message then takes the
    // normal path like any other.
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    KroWinMsg m = {w, msg, wp, lp};
    KroEvent ev;
    // Only a message that translates into an event is dispatched. The event is ended below in
    // either case, and DefWindowProcA sees only what nobody took.
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(w, msg, wp, lp);
}

// Colours of the test pictures, by file name.
const std::map<std::string, uint32_t> kColours = {
    {"red.jpg", 0xFF0000}, {"green.jpg", 0x00A000}, {"blue.jpg", 0x0000FF}, {"grey.jpg", 0x808080}};

// Looks a path up by its file name: "C:\\pics\\red.jpg" is cut to "red.jpg" and gives 0xFF0000.
// Without a backslash find_last_of returns npos, npos + 1 is 0, and the whole string is kept. A
// null path or an unknown name gives 0xFFFFFFFF, which no 24-bit colour can equal.
uint32_t ColourOf(const char* path) {
    std::string s = path ? path : "";
    s = s.substr(s.find_last_of('\\') + 1);
    auto it = kColours.find(s);
    return it == kColours.end() ? 0xFFFFFFFF : it->second;
}

// The program's part: sizes at once, solid 3:2 pictures fitted into the box asked for.
struct Provider {
    std::map<int, int> Calls;        // by kind
    std::vector<std::string> Images; // kind 2 names in order
    std::vector<int> BatchSizes;
    int Fail = 0;                    // 1: answer nothing for "grey.jpg"

    // The callback given to the control, with the Provider itself as context. Each request is
    // counted before it is looked at, so refused ones are in Calls too, while Images gets only the
    // names of pictures that are really delivered. Returning 0 means there is no answer.
    static int Call(PrintImageRequest* r, void* context) {
        Provider* p = (Provider*)context;
        p->Calls[r->Kind]++;
        // Cleared before any return, so that a refused request never leaves an old object in Out.
        if (r->Out) *r->Out = 0;
        if (r->Kind == KRO_PREVIEW_REQ_BATCH_BEGIN) {
            // The first Size value of a batch is its number of pictures; -1 records a batch that
            // came without one.
            p->BatchSizes.push_back(r->Size ? r->Size[0] : -1);
            return 1;
        }
        if (r->Kind == KRO_PREVIEW_REQ_BATCH_END) return 1;
        uint32_t c = ColourOf(r->Name);
        if (c == 0xFFFFFFFF || (p->Fail && c == 0x808080)) return 0;
        if (r->Kind == KRO_PREVIEW_REQ_SIZE) {
            // The same 3:2 shape as the pictures made below and as Expected assumes. If one
            // changes, the others must follow.
            r->Size[0] = 600;
            r->Size[1] = 400;
            return 1;
        }
        p->Images.push_back(r->Name);
        // Width decides first, and height takes over if the result is too tall. A box of 300 by
        // 300 gives 300 by 200; a box of 300 by 100 would need a height of 200, so it becomes 150
        // by 100.
        int w = r->Size[0], h = w * 2 / 3;
        if (h > r->Size[1]) {
            h = r->Size[1];
            w = h * 3 / 2;
        }
        KROOBJ image = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
        KroSize size = {w, h};
        KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
        KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
        KroRect bounds = {0, 0, w, h};
        KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds);
        // Three bytes a pixel and rows of exactly w * 3 bytes without padding, which is the stride
        // passed in the descriptor.
        std::vector<uint8_t> px((size_t)w * h * 3);
        for (size_t i = 0; i < px.size(); i += 3) {
            // Bytes go in as blue, green, red: 0xFF0000 is stored as 00 00 FF. The rendered pages
            // that Near reads have the opposite order.
            px[i] = c & 0xFF;
            px[i + 1] = (c >> 8) & 0xFF;
            px[i + 2] = (c >> 16) & 0xFF;
        }
        PixelBufferDesc d = {1, px.data(), 0, 0, w, h, 24, w * 3};
        KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
        KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
        // The raster is set as the image's layer before the local reference is given up. The image
        // is not released here, because it goes out to the caller through Out.
        Kro0Release(raster);
        *r->Out = image;
        return 1;
    }
    // Sum over every kind of request, so that comparing it before and after a repaint catches any
    // request at all.
    int Total() const {
        int n = 0;
        for (auto& k : Calls) n += k.second;
        return n;
    }
};

struct Events {
    std::vector<intptr_t> Pages;
    // Keeps the new page number, counted from 1, of each page change, and ignores other events.
    static int Call(KROOBJ, int event, intptr_t data, void* context) {
        if (event == KRO_PREVIEW_EV_PAGE_CHANGED) ((Events*)context)->Pages.push_back(data);
        return 0;
    }
};

// Gives each test its own printer, manager, host window and control. The control gets the
// addresses of m_, events_ and provider_, so TearDown must take the window and the document down
// before these members are destroyed.
class PrintPreview : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Kro0InitCore();
        Kro0InitImage();
        Kro0InitEngine();
        Kro0InitCommon();
        Kro0InitCommonET();
        Kro0InitInter();
        ASSERT_EQ(1, PrintControlInit());
        ASSERT_EQ(1, PrintControlInit());   // idempotent
    }
    static void TearDownTestSuite() { PrintControlUninit(); }

    // Each step needs the one before: the printer exists before it is selected, templates are
    // loaded before one is chosen, and the form is loaded before its control is looked up. A
    // failed assertion ends SetUp early and skips the test body, but TearDown still runs, which is
    // why host_ and doc_ start out empty and are tested there.
    void SetUp() override {
        ASSERT_TRUE(printer_.Add(false)) << printer_.Error();
        ASSERT_EQ(1, m_.SelectPrinter(printer_.Name().c_str()));
        ASSERT_GE(m_.LoadLabelSpec(printtest::TemplateFolder().c_str()), 4);
        m_.SetMargin(0, 0, 0);
        ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "2 per page"));

        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "PrintPreviewTestHost";
        // Runs for every test in the process. From the second time on it fails because the class
        // already exists, which does no harm, so the result is not checked.
        RegisterClassA(&wc);
        // A popup without border or caption has a client area of the full 440 by 600. Being
        // topmost keeps other windows from covering the pixels that are read back.
        host_ = CreateWindowExA(WS_EX_TOPMOST, "PrintPreviewTestHost", "Print preview test", WS_POPUP | WS_CLIPCHILDREN,
                                20, 20, 440, 600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, host_) << GetLastError();
        KROOBJ loader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
        doc_ = (KROOBJ)KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)kForm);
        char err[512] = "";
        // The error text is fetched while the loader still exists, for the message of the
        // assertion below.
        KroCall(loader, KRO_LOADER_GET_ERROR, sizeof err, (intptr_t)err);
        Kro0Release(loader);
        ASSERT_NE(0u, doc_) << err;
        tagSurParam param = {};
        param.Size = sizeof param;
        param.FormRoot = (KROOBJ)KroCall(doc_, KRO_GET_DOCUMENT_ROOT);
        param.Visible = 1;
        KROOBJ surface = CSurfaceManage::GetSurfaceManage()->CreateSurface(host_, &param);
        ASSERT_NE(0u, surface);
        // Only the local reference is dropped; the surface is detached from the window later, in
        // HostProc.
        Kro0Release(surface);
        ctl_ = (KROOBJ)KroCall(param.FormRoot, KRO_FIND_CHILD, 1, (intptr_t)"cata_printpreview");
        ASSERT_NE(0u, ctl_);
        ShowWindow(host_, SW_SHOW);
        UpdateWindow(host_);
        Pump(100);
        ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_ATTACH, (intptr_t)&m_));
        ASSERT_EQ(1, KroCall(ctl_, KRO_SET_EVENT_CALLBACK, (intptr_t)Events::Call, (intptr_t)&events_));
        ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_SET_PROVIDER, (intptr_t)Provider::Call, (intptr_t)&provider_));
        KroCall(ctl_, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_WAIT_TEXT, (intptr_t)"Loading...");
    }
    // The window goes first, so that HostProc detaches the surface while the document still
    // exists. ctl_ is only looked up inside the document and is not released separately.
    void TearDown() override {
        if (host_) DestroyWindow(host_);
        if (doc_) Kro0Release(doc_);
    }

    // Hands the control an array of pointers into the caller's strings; the array itself ends with
    // this function. An empty vector gives a list with count 0. The assertion returns only from
    // this helper, so a test goes on after a failure here.
    void SetFiles(const std::vector<std::string>& files) {
        std::vector<const char*> p;
        for (const std::string& f : files) p.push_back(f.c_str());
        KroPathList list = {(int32_t)p.size(), p.data()};
        KroCall(ctl_, KRO_PREVIEW_OP_10, 0, -1);
        ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_SET_FILES, (intptr_t)&list));
    }
    // Returns the number of pages and writes the page shown, counted from 1, or 0 when there is no
    // page.
    int Pages(int* current) { return (int)KroCall(ctl_, KRO_PREVIEW_GET_PAGES, 0, (intptr_t)current); }
    HWND ControlWindow() { return (HWND)KroCall(ctl_, KRO_GET_HWND); }
    // Prints pages first to last, counted from 1 and both included; -1, -1 prints them all. The
    // status is preset to a value that none of the tests expect, so a call that leaves it
    // unwritten shows up.
    int Print(int first, int last, int* status) {
        KroPrintJob job = {0, first, last, {0, 0, 0, 0, 0, 0}};
        *status = 12345;
        return (int)KroCall(ctl_, KRO_PREVIEW_PRINT, (intptr_t)&job, (intptr_t)status);
    }

    // The process id in the name keeps test runs at the same time from sharing a printer. Declared
    // first, it is destroyed last, after the manager that selected it.
    lumoratest::TestPrinter printer_{"Lumora Preview Printer " + std::to_string(GetCurrentProcessId())};
    CQenPrintManager m_;
    Provider provider_;
    Events events_;
    HWND host_ = nullptr;
    KROOBJ doc_ = 0, ctl_ = 0;
};

const std::vector<std::string> kThree = {"C:\\pics\\red.jpg", "C:\\pics\\green.jpg", "C:\\pics\\blue.jpg"};

TEST_F(PrintPreview, PagesOfEachTemplateTurnAndTellTheirEvent) {
    ASSERT_NE(nullptr, ControlWindow());
    SetFiles(kThree);
    int current = -1;
    // Three files at two a page need two pages, the second half filled.
    EXPECT_EQ(2, Pages(&current));
    EXPECT_EQ(1, current);
    Pump(300);
    // The shown page's two pictures, in one batch, at the size they are shown.
    ASSERT_EQ(1u, provider_.BatchSizes.size());
    EXPECT_EQ(2, provider_.BatchSizes[0]);
    ASSERT_EQ(2u, provider_.Images.size());
    EXPECT_EQ(kThree[0], provider_.Images[0]);
    EXPECT_EQ(kThree[1], provider_.Images[1]);
    EXPECT_EQ(1, provider_.Calls[KRO_PREVIEW_REQ_BATCH_END]);

    EXPECT_EQ(1, KroCall(ctl_, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_NEXT_PAGE));
    EXPECT_EQ(2, Pages(&current));
    EXPECT_EQ(2, current);
    EXPECT_EQ(0, KroCall(ctl_, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_NEXT_PAGE));   // the last page
    // Still one event after two calls: the refused turn at the last page raised none.
    ASSERT_EQ(1u, events_.Pages.size());
    EXPECT_EQ(2, events_.Pages[0]);
    Pump(300);
    // Three pictures in all, so page 2 asked only for its own picture and not again for those of
    // page 1.
    ASSERT_EQ(3u, provider_.Images.size());
    EXPECT_EQ(kThree[2], provider_.Images[2]);
    EXPECT_EQ(1, KroCall(ctl_, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_PREVIOUS_PAGE));
    EXPECT_EQ(0, KroCall(ctl_, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_PREVIOUS_PAGE));
    // 7 is neither direction; it is refused, and the event count below shows that it changed
    // nothing.
    EXPECT_EQ(0, KroCall(ctl_, KRO_PREVIEW_TURN_PAGE, 7));
    ASSERT_EQ(2u, events_.Pages.size());
    EXPECT_EQ(1, events_.Pages[1]);
    Pump(300);

    // Painting uses what was delivered: repaints ask the provider nothing.
    int before = provider_.Total();
    // RDW_UPDATENOW makes each repaint happen inside the call, so five separate paints really take
    // place instead of one merged paint.
    for (int i = 0; i < 5; ++i) RedrawWindow(ControlWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump(200);
    EXPECT_EQ(before, provider_.Total());

    struct Case { const char* Name; int Pages; const char* Shot; };
    // Page counts for three files, rounded up: one a page gives 3, two give 2, and four or twenty
    // fit on 1.
    const Case cases[] = {{"Fit to page", 3, "preview_fit_to_page.png"},
                          {"2 per page", 2, "preview_2_per_page.png"},
                          {"4 per page", 1, "preview_4_per_page.png"},
                          {"Index page", 1, "preview_index_page.png"}};
    for (const Case& c : cases) {
        ASSERT_EQ(1, m_.SelectTemplateByName("Generic", c.Name));
        ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_TEMPLATE_CHANGED));
        EXPECT_EQ(c.Pages, Pages(&current)) << c.Name;
        EXPECT_EQ(1, current) << c.Name;
        Pump(400);
        RedrawWindow(host_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        EXPECT_EQ(1, KroAutoSaveScreenshot(host_, (printtest::ArtifactFolder() + c.Shot).c_str()));
    }
    // The page shown stays inside the page count when a template has fewer pages.
    ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "Fit to page"));
    KroCall(ctl_, KRO_PREVIEW_TEMPLATE_CHANGED);
    KroCall(ctl_, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_NEXT_PAGE);
    KroCall(ctl_, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_NEXT_PAGE);
    EXPECT_EQ(3, Pages(&current));
    EXPECT_EQ(3, current);
    ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "4 per page"));
    KroCall(ctl_, KRO_PREVIEW_TEMPLATE_CHANGED);
    EXPECT_EQ(1, Pages(&current));
    EXPECT_EQ(1, current);
    // The last turn reported page 3, so a 1 at the end proves that the move forced by the smaller
    // template is reported as well.
    EXPECT_EQ(1, events_.Pages.back());
    // An empty list has no page.
    SetFiles({});
    EXPECT_EQ(0, Pages(&current));
    EXPECT_EQ(0, current);
}

TEST_F(PrintPreview, ThePreviewShowsEachPictureInItsFrame) {
    SetFiles(kThree);
    Pump(400);
    RedrawWindow(ControlWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HWND w = ControlWindow();
    RECT r;
    GetClientRect(w, &r);
    HDC dc = GetDC(w);
    // The page is taller than wide, in the middle of the control; the first
    // frame's middle is red, the second's green, the margin white.
    QenPageMetrics pm;
    ASSERT_EQ(1, m_.GetPageMetrics(&pm));
    QenFrame f[2];
    ASSERT_EQ(2, m_.GetFrames(f, 2));
    // These numbers repeat the control's own layout: 10 pixels before the page at left and top, 24
    // and 36 taken off in all. A client area of 440 by 600 leaves 416 by 564. The smaller scale
    // keeps the whole paper inside; for A4 that is the height, as 564 / 297 is less than 416 /
    // 210.
    int boxW = r.right - 24, boxH = r.bottom - 36;
    double s = std::min((double)boxW / pm.PaperWidth, (double)boxH / pm.PaperHeight);
    int pageLeft = 10 + (boxW - (int)(pm.PaperWidth * s)) / 2, pageTop = 10 + (boxH - (int)(pm.PaperHeight * s)) / 2;
    // Takes the middle of a frame to a screen pixel: the offset turns frame coordinates into paper
    // coordinates, s scales them, and the page's corner is added.
    auto at = [&](const RECT& fr) {
        int x = pageLeft + (int)(((fr.left + fr.right) / 2 + pm.OffsetX) * s);
        int y = pageTop + (int)(((fr.top + fr.bottom) / 2 + pm.OffsetY) * s);
        return GetPixel(dc, x, y) & 0xFFFFFF;
    };
    // GetPixel returns a COLORREF with red in the low byte, so the colours are built with RGB
    // instead of being taken from kColours.
    EXPECT_EQ((COLORREF)RGB(255, 0, 0), at(f[0].Picture));
    EXPECT_EQ((COLORREF)RGB(0, 0xA0, 0), at(f[1].Picture));
    EXPECT_EQ((COLORREF)RGB(255, 255, 255), GetPixel(dc, pageLeft + 3, pageTop + 3) & 0xFFFFFF);
    ReleaseDC(w, dc);
}

// A picture's rectangle on a page rendered at dpi, as the printer placed it:
// the frame in device pixels, the 3:2 picture fitted and centred.
RECT Expected(const QenFrame& f, const QenPageMetrics& pm, int dpi) {
    int fw = f.Picture.right - f.Picture.left, fh = f.Picture.bottom - f.Picture.top;
    // Same fitting as in the provider, on the frame: 2000 by 3000 gives a picture of 2000 by 1333,
    // while 3000 by 1500 is too low for 2000 and gives 2250 by 1500.
    int w = fw, h = fw * 2 / 3;
    if (h > fh) {
        h = fh;
        w = fh * 3 / 2;
    }
    // From printer pixels to rendered pixels: with a printer of 600 dpi and a page rendered at
    // 100, 600 pixels become 100. The rendered page is the whole paper, so the offsets are added
    // before scaling.
    double k = (double)dpi / pm.DpiX;
    int x = f.Picture.left + (fw - w) / 2 + pm.OffsetX, y = f.Picture.top + (fh - h) / 2 + pm.OffsetY;
    return {(LONG)(x * k), (LONG)(y * k), (LONG)((x + w) * k), (LONG)((y + h) * k)};
}

// Compares each channel on its own, with red first in p. A tolerance of 0 asks for the exact
// colour.
bool Near(const uint8_t* p, uint32_t c, int tol) {
    return abs(p[0] - (int)((c >> 16) & 0xFF)) <= tol && abs(p[1] - (int)((c >> 8) & 0xFF)) <= tol &&
           abs(p[2] - (int)(c & 0xFF)) <= tol;
}

// The picture of colour c spans, along the rectangle's middle lines, the
// expected rectangle within 1 mm at every edge.
void ExpectPicture(const lumoratest::PageRaster& page, const RECT& e, uint32_t c, int dpi, const char* what) {
    // At 100 dpi, 100 / 25.4 is 3.94, rounded to 4 pixels.
    int tol = (int)(dpi / 25.4 + 0.5);   // 1 mm
    int cy = (e.top + e.bottom) / 2, cx = (e.left + e.right) / 2;
    // Stops before any pixel is read if the expected middle lies outside the page, because the
    // walks below start there.
    ASSERT_TRUE(cx >= 0 && cx < page.Width && cy >= 0 && cy < page.Height) << what;
    EXPECT_TRUE(Near(page.At(cx, cy), c, 12)) << what << " centre " << (int)page.At(cx, cy)[0] << ","
                                               << (int)page.At(cx, cy)[1] << "," << (int)page.At(cx, cy)[2];
    // Walks outwards from the centre until the colour ends. The looser tolerance of 60 carries the
    // walk over pixels that rendering has altered a little, yet white paper still stops it, even
    // for the grey picture, which is 127 away. l and t end on the first pixel of the picture, r
    // and b on the last, hence the + 1 when they are compared with the exclusive edges of a RECT.
    int l = cx, r = cx, t = cy, b = cy;
    while (l > 0 && Near(page.At(l - 1, cy), c, 60)) --l;
    while (r < page.Width - 1 && Near(page.At(r + 1, cy), c, 60)) ++r;
    while (t > 0 && Near(page.At(cx, t - 1), c, 60)) --t;
    while (b < page.Height - 1 && Near(page.At(cx, b + 1), c, 60)) ++b;
    EXPECT_NEAR(e.left, l, tol) << what;
    EXPECT_NEAR(e.right, r + 1, tol) << what;
    EXPECT_NEAR(e.top, t, tol) << what;
    EXPECT_NEAR(e.bottom, b + 1, tol) << what;
}

TEST_F(PrintPreview, PrintsEveryPageWithEachPictureInItsFrameAndCountsCopiesOnce) {
    SetFiles(kThree);
    Pump(300);
    printer_.DeleteJob();
    int status = 0;
    ASSERT_EQ(1, Print(-1, -1, &status));
    EXPECT_EQ(KRO_PRINT_OK, status);
    ASSERT_EQ(2, printer_.JobPageCount());
    // The first page kept as a picture beside the screenshots.
    std::string shots = printtest::ArtifactFolderUnix();
    ASSERT_FALSE(shots.empty());
    EXPECT_TRUE(printer_.RenderJob(shots + "print_job_2_per_page", 100));

    const int dpi = 100;
    QenPageMetrics pm;
    ASSERT_EQ(1, m_.GetPageMetrics(&pm));
    QenFrame f[2];
    ASSERT_EQ(2, m_.GetFrames(f, 2));
    lumoratest::PageRaster p1, p2;
    ASSERT_TRUE(printer_.RenderPage(1, dpi, &p1));
    ASSERT_TRUE(printer_.RenderPage(2, dpi, &p2));
    // A4 at 100 dpi.
    EXPECT_NEAR(827, p1.Width, 2);
    EXPECT_NEAR(1169, p1.Height, 2);
    ExpectPicture(p1, Expected(f[0], pm, dpi), 0xFF0000, dpi, "page 1 frame 1");
    ExpectPicture(p1, Expected(f[1], pm, dpi), 0x00A000, dpi, "page 1 frame 2");
    ExpectPicture(p2, Expected(f[0], pm, dpi), 0x0000FF, dpi, "page 2 frame 1");
    // Page 2 has only the third picture, so its second frame must be pure white.
    RECT empty = Expected(f[1], pm, dpi);
    EXPECT_TRUE(Near(p2.At((empty.left + empty.right) / 2, (empty.top + empty.bottom) / 2), 0xFFFFFF, 0));
    EXPECT_TRUE(Near(p1.At(5, 5), 0xFFFFFF, 0));

    // Two copies: the two pages twice, each copy in order.
    ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_SET_COPIES, 2));
    // Zero copies are refused and the 2 stays in force, as the four pages of the next job show.
    EXPECT_EQ(0, KroCall(ctl_, KRO_PREVIEW_SET_COPIES, 0));
    ASSERT_EQ(1, Print(-1, -1, &status));
    EXPECT_EQ(KRO_PRINT_OK, status);
    ASSERT_EQ(4, printer_.JobPageCount());
    lumoratest::PageRaster p3, p4;
    ASSERT_TRUE(printer_.RenderPage(3, dpi, &p3));
    ASSERT_TRUE(printer_.RenderPage(4, dpi, &p4));
    // The order must be 1, 2, 1, 2. With 1, 1, 2, 2 the third page would be blue instead of red.
    ExpectPicture(p3, Expected(f[0], pm, dpi), 0xFF0000, dpi, "copy 2 page 1");
    ExpectPicture(p4, Expected(f[0], pm, dpi), 0x0000FF, dpi, "copy 2 page 2");
    // The page count shown does not change with the copies.
    int current = 0;
    EXPECT_EQ(2, Pages(&current));

    // A range: only page 2.
    ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_SET_COPIES, 1));
    ASSERT_EQ(1, Print(2, 2, &status));
    ASSERT_EQ(1, printer_.JobPageCount());
    ASSERT_TRUE(printer_.RenderPage(1, dpi, &p1));
    // Page 2 of the preview is page 1 of this job, so blue is expected there.
    ExpectPicture(p1, Expected(f[0], pm, dpi), 0x0000FF, dpi, "range page 2");
    // Past the last of two pages nothing is left to print, which counts as a failure.
    EXPECT_EQ(0, Print(3, 3, &status));
    EXPECT_EQ(KRO_PRINT_ERR_NOTHING, status);
}

TEST_F(PrintPreview, FourPerPageAndFitToPagePutPicturesInTheirFrames) {
    const int dpi = 100;
    QenPageMetrics pm;
    ASSERT_EQ(1, m_.GetPageMetrics(&pm));
    std::vector<std::string> files = {kThree[0], kThree[1], kThree[2], "C:\\pics\\grey.jpg"};
    SetFiles(files);
    const uint32_t colours[] = {0xFF0000, 0x00A000, 0x0000FF, 0x808080};
    ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "4 per page"));
    KroCall(ctl_, KRO_PREVIEW_TEMPLATE_CHANGED);
    int status = 0;
    // No messages are pumped between the file list and the job, so printing cannot count on
    // pictures already fetched for the preview.
    ASSERT_EQ(1, Print(-1, -1, &status));
    ASSERT_EQ(1, printer_.JobPageCount());
    QenFrame f[4];
    ASSERT_EQ(4, m_.GetFrames(f, 4));
    lumoratest::PageRaster page;
    ASSERT_TRUE(printer_.RenderPage(1, dpi, &page));
    for (int i = 0; i < 4; ++i) ExpectPicture(page, Expected(f[i], pm, dpi), colours[i], dpi, files[i].c_str());

    ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "Fit to page"));
    KroCall(ctl_, KRO_PREVIEW_TEMPLATE_CHANGED);
    ASSERT_EQ(1, Print(-1, -1, &status));
    ASSERT_EQ(4, printer_.JobPageCount());
    // Frames belong to the selected template and are read again after each change.
    ASSERT_EQ(1, m_.GetFrames(f, 1));
    ASSERT_TRUE(printer_.RenderPage(4, dpi, &page));
    ExpectPicture(page, Expected(f[0], pm, dpi), 0x808080, dpi, "fit page 4");

    // A picture the provider cannot give leaves its frame empty; the job still prints whole.
    provider_.Fail = 1;
    ASSERT_EQ(1, Print(-1, -1, &status));
    ASSERT_EQ(4, printer_.JobPageCount());
    ASSERT_TRUE(printer_.RenderPage(4, dpi, &page));
    RECT e = Expected(f[0], pm, dpi);
    EXPECT_TRUE(Near(page.At((e.left + e.right) / 2, (e.top + e.bottom) / 2), 0xFFFFFF, 0));
}

// Dark pixels (text) inside a rectangle of a rendered page.
int DarkPixels(const lumoratest::PageRaster& page, const RECT& r) {
    int n = 0;
    // The rectangle is cut to the page, so one that reaches past the edge reads no pixel outside.
    // A pixel counts only if all three channels are below 100, which none of the test colours
    // meets: grey has 128 and green 160.
    for (int y = std::max(0L, r.top); y < std::min((LONG)page.Height, r.bottom); ++y)
        for (int x = std::max(0L, r.left); x < std::min((LONG)page.Width, r.right); ++x)
            if (page.At(x, y)[0] < 100 && page.At(x, y)[1] < 100 && page.At(x, y)[2] < 100) ++n;
    return n;
}

TEST_F(PrintPreview, TheIndexPagePrintsFileNamesUnderItsPicturesAndTurnsPicturesWhenAsked) {
    const int dpi = 100;
    QenPageMetrics pm;
    ASSERT_EQ(1, m_.GetPageMetrics(&pm));
    SetFiles(kThree);
    ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "Index page"));
    KroCall(ctl_, KRO_PREVIEW_TEMPLATE_CHANGED);
    int status = 0;
    ASSERT_EQ(1, Print(-1, -1, &status));
    ASSERT_EQ(1, printer_.JobPageCount());
    std::vector<QenFrame> f(20);
    ASSERT_EQ(20, m_.GetFrames(f.data(), 20));
    lumoratest::PageRaster page;
    ASSERT_TRUE(printer_.RenderPage(1, dpi, &page));
    // The step from frame to rendered page as in Expected, but for a whole rectangle, with no
    // picture fitted into it.
    auto scaled = [&](const RECT& r) {
        double k = (double)dpi / pm.DpiX;
        return RECT{(LONG)((r.left + pm.OffsetX) * k), (LONG)((r.top + pm.OffsetY) * k),
                    (LONG)((r.right + pm.OffsetX) * k), (LONG)((r.bottom + pm.OffsetY) * k)};
    };
    ExpectPicture(page, Expected(f[2], pm, dpi), 0x0000FF, dpi, "index frame 3");
    for (int i = 0; i < 3; ++i) EXPECT_GT(DarkPixels(page, scaled(f[i].Caption)), 10) << "caption " << i;
    // Three files leave the fourth of the twenty frames without a picture, and so without a
    // caption.
    EXPECT_EQ(0, DarkPixels(page, scaled(f[3].Caption)));   // no file, no name
    // Names off: the caption rooms stay empty.
    ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_NAMES, 0));
    ASSERT_EQ(1, Print(-1, -1, &status));
    ASSERT_TRUE(printer_.RenderPage(1, dpi, &page));
    EXPECT_EQ(0, DarkPixels(page, scaled(f[0].Caption)));

    // Turning: a 3:2 picture in the portrait fit-to-page frame becomes 2:3 and fills more of it.
    ASSERT_EQ(1, m_.SelectTemplateByName("Generic", "Fit to page"));
    KroCall(ctl_, KRO_PREVIEW_TEMPLATE_CHANGED);
    ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_AUTO_ROTATE, 1));
    int sizeAsks = provider_.Calls[KRO_PREVIEW_REQ_SIZE];
    ASSERT_EQ(1, Print(1, 1, &status));
    // Whether to turn depends on the picture's shape, so the job must ask for sizes.
    EXPECT_GT(provider_.Calls[KRO_PREVIEW_REQ_SIZE], sizeAsks);
    ASSERT_TRUE(printer_.RenderPage(1, dpi, &page));
    ASSERT_EQ(1, m_.GetFrames(f.data(), 1));
    int fw = f[0].Picture.right - f[0].Picture.left, fh = f[0].Picture.bottom - f[0].Picture.top;
    // The fitting with the sides swapped. In a frame of 2000 by 2900 a height of 3000 is too much,
    // so the picture is 1933 by 2900; unturned it would be 2000 by 1333, and the edge checks would
    // miss by far.
    int w = fw, h = fw * 3 / 2;
    if (h > fh) {
        h = fh;
        w = fh * 2 / 3;
    }
    double k = (double)dpi / pm.DpiX;
    int x = f[0].Picture.left + (fw - w) / 2 + pm.OffsetX, y = f[0].Picture.top + (fh - h) / 2 + pm.OffsetY;
    RECT turned = {(LONG)(x * k), (LONG)(y * k), (LONG)((x + w) * k), (LONG)((y + h) * k)};
    ExpectPicture(page, turned, 0xFF0000, dpi, "turned picture");
}

TEST_F(PrintPreview, AJobThatCannotBePrintedIsReportedAsFailed) {
    int status = 0;
    // No files.
    SetFiles({});
    EXPECT_EQ(0, Print(-1, -1, &status));
    EXPECT_EQ(KRO_PRINT_ERR_NOTHING, status);
    SetFiles(kThree);
    Pump(200);
    // No manager.
    ASSERT_EQ(0, KroCall(ctl_, KRO_PREVIEW_ATTACH, 0));
    EXPECT_EQ(0, Print(-1, -1, &status));
    EXPECT_EQ(KRO_PRINT_ERR_NO_MANAGER, status);
    ASSERT_EQ(1, KroCall(ctl_, KRO_PREVIEW_ATTACH, (intptr_t)&m_));
    // A printer whose output cannot be written: the spooler's failure is the job's.
    lumoratest::TestPrinter broken("Lumora Broken Printer " + std::to_string(GetCurrentProcessId()),
                                   "/proc/lumora-no-such-folder/job.ps");
    // No folder can be created under /proc, so the job file can never be opened. The printer can
    // still be added and selected, and the failure comes only while the job runs.
    ASSERT_TRUE(broken.Add(false)) << broken.Error();
    ASSERT_EQ(1, m_.SelectPrinter(broken.Name().c_str()));
    EXPECT_EQ(0, Print(-1, -1, &status));
    // Which step notices the failure first is left open; any of the three counts.
    EXPECT_TRUE(status == KRO_PRINT_ERR_START_DOC || status == KRO_PRINT_ERR_PAGE || status == KRO_PRINT_ERR_END_DOC)
        << status;
    // The printer removed after it was chosen.
    ASSERT_EQ(1, m_.SelectPrinter(printer_.Name().c_str()));
    ASSERT_TRUE(printer_.Remove());
    EXPECT_EQ(0, Print(-1, -1, &status));
    EXPECT_EQ(KRO_PRINT_ERR_NO_PRINTER, status);
    // The preview itself keeps working without a printer: no page, no crash.
    int current = 0;
    EXPECT_EQ(0, Pages(&current));
    RedrawWindow(ControlWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump(100);
}

}  // namespace
