// The controls an adjustment form is made of: a restore box over a section
// that the program collapses, a slider's drag through the automation (live
// track events no more often than the wait allows, the release always), and
// the picture of a custom-drawn area read back as the screen shows it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "KroUiTestUtil.h"

namespace {

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    return DefWindowProcA(w, msg, wp, lp);
}

struct Recorder {
    std::vector<std::pair<int, intptr_t>> Events;
    static int Proc(KROOBJ, int event, intptr_t data, void* context) {
        ((Recorder*)context)->Events.push_back({event, data});
        return 1;
    }
};

// The area paints itself blue over its left half; the rest keeps its background.
int PaintLeftHalf(KROOBJ, int event, intptr_t data, void*) {
    if (event != KRO_EV_PAINT) return 0;
    KroPaintEvent* pe = (KroPaintEvent*)data;
    RECT r = {pe->Rect.Left, pe->Rect.Top, (pe->Rect.Left + pe->Rect.Right) / 2, pe->Rect.Bottom};
    RECT all = {pe->Rect.Left, pe->Rect.Top, pe->Rect.Right, pe->Rect.Bottom};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(pe->Dc, &all, green);
    FillRect(pe->Dc, &r, blue);
    DeleteObject(green);
    DeleteObject(blue);
    pe->Result = 1;
    return 1;
}

class PanelControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartUi();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "KroPanelControlsHost";
        RegisterClassA(&wc);
        host_ = CreateWindowExA(0, "KroPanelControlsHost", "sections", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 20, 20,
                                300, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(host_, SW_SHOW);
        UpdateWindow(host_);
    }
    static void TearDownTestSuite() {
        if (host_) DestroyWindow(host_);
        host_ = nullptr;
    }
    void SetUp() override {
        loader_ = NewLoader();
        std::string path = FormsFolder() + "sections.wui";
        tagSurParam param = {};
        param.Size = sizeof param;
        param.Path = path.c_str();
        param.Loader = loader_;
        param.Visible = 1;
        KROOBJ surface = CSurfaceManage::GetSurfaceManage()->CreateSurface(host_, &param);
        ASSERT_NE(surface, 0u) << LoaderError(loader_);
        Kro0Release(surface);
        root_ = param.FormRoot;
        Pump(30);
    }
    void TearDown() override {
        CSurfaceManage::DetachSurface(host_);
        Kro0Release(loader_);
        Pump(10);
    }
    static HWND host_;
    KROOBJ loader_ = 0, root_ = 0;
};
HWND PanelControlsTest::host_ = nullptr;

TEST_F(PanelControlsTest, RestoreBoxIsACheckBoxDrawnAsASectionHead) {
    KROOBJ box = Child(root_, "chck_Restore1");
    HWND w = (HWND)KroCall(box, KRO_GET_HWND);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    HWND plain = (HWND)KroCall(Child(root_, "chck_plain"), KRO_GET_HWND);
    EXPECT_EQ(GetWindowLongA(plain, GWL_STYLE) & BS_TYPEMASK, BS_CHECKBOX);
    // As wide as the form's inner room: a bar across the section.
    EXPECT_EQ(SizeOf(box).Width, SizeOf(root_).Width - 12);
    Recorder rec;
    KroCall(box, KRO_SET_EVENT_CALLBACK, (intptr_t)Recorder::Proc, (intptr_t)&rec);
    ASSERT_EQ(KroAutoClick(box), 1);
    EXPECT_EQ(KroAutoGetCheck(box), 1);
    ASSERT_EQ(rec.Events.size(), 2u);
    EXPECT_EQ(rec.Events[0].first, KRO_EV_CLICK);
    EXPECT_EQ(rec.Events[1].first, KRO_EV_CHECK_CHANGED);
    EXPECT_EQ(rec.Events[1].second, 1);
    // The triangle turns: the box's picture differs between the two states.
    std::vector<unsigned char> a(300 * 40 * 3), b(300 * 40 * 3);
    int aw = 0, ah = 0, bw = 0, bh = 0;
    ASSERT_EQ(KroAutoGetControlPicture(box, a.data(), (int)a.size(), &aw, &ah), 1);
    ASSERT_EQ(KroAutoClick(box), 1);
    EXPECT_EQ(KroAutoGetCheck(box), 0);
    ASSERT_EQ(KroAutoGetControlPicture(box, b.data(), (int)b.size(), &bw, &bh), 1);
    ASSERT_EQ(aw, bw);
    ASSERT_EQ(ah, bh);
    EXPECT_NE(memcmp(a.data(), b.data(), (size_t)aw * ah * 3), 0);
    KroCall(box, KRO_SET_EVENT_CALLBACK, 0, 0);
}

TEST_F(PanelControlsTest, SliderDragTracksLiveWithinTheWaitAndAlwaysReportsTheRelease) {
    KROOBJ slider = Child(root_, "hscrl_1");
    Recorder rec;
    KroCall(slider, KRO_SET_EVENT_CALLBACK, (intptr_t)Recorder::Proc, (intptr_t)&rec);
    // Without a wait every new position of the drag is reported at once.
    for (int p = 1; p <= 5; ++p) ASSERT_EQ(KroAutoScrollTrack(slider, p, 0), 1);
    ASSERT_EQ(KroAutoScrollTrack(slider, 5, 0), 1);   // the same position again: nothing
    ASSERT_EQ(rec.Events.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rec.Events[(size_t)i].first, KRO_EV_SCROLL_TRACK);
        EXPECT_EQ(rec.Events[(size_t)i].second, i + 1);
    }
    ASSERT_EQ(KroAutoScrollTrack(slider, 0, 1), 1);
    ASSERT_EQ(rec.Events.size(), 6u);
    EXPECT_EQ(rec.Events[5].first, KRO_EV_SCROLL_END);
    EXPECT_EQ(rec.Events[5].second, 5);
    // A wait of a second: a burst of moves gives one event, the release the last position.
    rec.Events.clear();
    KroCall(slider, KRO_SCROLL_SET_WAIT, 1000);
    for (int p = -1; p >= -12; --p) ASSERT_EQ(KroAutoScrollTrack(slider, p, 0), 1);
    EXPECT_EQ(KroAutoGetScrollPos(slider), -12);
    ASSERT_EQ(KroAutoScrollTrack(slider, 0, 1), 1);
    ASSERT_GE(rec.Events.size(), 2u);
    EXPECT_LE(rec.Events.size(), 3u);   // a slow display may let a second one through
    EXPECT_EQ(rec.Events.front().first, KRO_EV_SCROLL_TRACK);
    EXPECT_EQ(rec.Events.front().second, -1);
    EXPECT_EQ(rec.Events.back().first, KRO_EV_SCROLL_END);
    EXPECT_EQ(rec.Events.back().second, -12);
    // Beyond the range the thumb stops at the end.
    ASSERT_EQ(KroAutoScrollTrack(slider, 99, 0), 1);
    EXPECT_EQ(KroAutoGetScrollPos(slider), 20);
    KroCall(slider, KRO_SET_EVENT_CALLBACK, 0, 0);
    // A hidden slider cannot be dragged.
    KroCall(Child(root_, "cata_1"), KRO_SHOW, 0);
    Pump(30);
    EXPECT_EQ(KroAutoScrollTrack(slider, 3, 0), 0);
    KroCall(Child(root_, "cata_1"), KRO_SHOW, 1);
    Pump(30);
}

TEST_F(PanelControlsTest, AreaPictureIsWhatItsPaintEventDrew) {
    KROOBJ area = Child(root_, "cdfa_1");
    int w = 0, h = 0;
    // Before the callback the area shows its own background.
    ASSERT_EQ(KroAutoGetControlPicture(area, nullptr, 0, &w, &h), 1);
    ASSERT_GT(w, 100);
    ASSERT_EQ(h, 40);
    std::vector<unsigned char> px((size_t)w * h * 3);
    EXPECT_EQ(KroAutoGetControlPicture(area, px.data(), 10, &w, &h), 0) << "too small a buffer";
    ASSERT_EQ(KroAutoGetControlPicture(area, px.data(), (int)px.size(), &w, &h), 1);
    EXPECT_EQ(px[((size_t)20 * w + 5) * 3 + 1], 255);
    EXPECT_EQ(px[((size_t)20 * w + 5) * 3 + 2], 0);
    KroCall(area, KRO_SET_EVENT_CALLBACK, (intptr_t)PaintLeftHalf, 0);
    KroCall(area, KRO_INVALIDATE);
    ASSERT_EQ(KroAutoGetControlPicture(area, px.data(), (int)px.size(), &w, &h), 1);
    const unsigned char* left = &px[((size_t)20 * w + 5) * 3];
    const unsigned char* right = &px[((size_t)20 * w + w - 5) * 3];
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[2], 255);
    EXPECT_EQ(right[1], 255);
    EXPECT_EQ(right[2], 0);
    KroCall(area, KRO_SET_EVENT_CALLBACK, 0, 0);
    // A collapsed section's area has no picture.
    KroCall(Child(root_, "cata_1"), KRO_SHOW, 0);
    Pump(30);
    EXPECT_EQ(KroAutoGetControlPicture(area, nullptr, 0, &w, &h), 0);
    KroCall(Child(root_, "cata_1"), KRO_SHOW, 1);
    Pump(30);
}

TEST_F(PanelControlsTest, EllipsisCutsTheDrawnTextOnly) {
    KROOBJ cut = Child(root_, "view_cut"), whole = Child(root_, "view_whole");
    EXPECT_EQ(TextOf(cut), "A long file name that does not fit.jpg");
    std::vector<unsigned char> a(200 * 40 * 3), b(200 * 40 * 3);
    int aw = 0, ah = 0, bw = 0, bh = 0;
    ASSERT_EQ(KroAutoGetControlPicture(cut, a.data(), (int)a.size(), &aw, &ah), 1);
    ASSERT_EQ(KroAutoGetControlPicture(whole, b.data(), (int)b.size(), &bw, &bh), 1);
    ASSERT_EQ(aw, 80);
    ASSERT_EQ(aw, bw);
    ASSERT_EQ(ah, bh);
    EXPECT_NE(memcmp(a.data(), b.data(), (size_t)aw * ah * 3), 0) << "the cut text ends in dots";
    // A changed text is measured again.
    KroSize before = {0, 0}, after = {0, 0};
    KROOBJ free = Child(root_, "view_free");
    ASSERT_NE(free, 0u);
    KroCall(free, KRO_GET_PREFERRED_SIZE, (intptr_t)&before);
    KroCall(free, KRO_SET_TEXT, (intptr_t)"A much longer text than before");
    KroCall(free, KRO_GET_PREFERRED_SIZE, (intptr_t)&after);
    EXPECT_GT(after.Width, before.Width + 40);
    KroCall(free, KRO_SET_TEXT, (intptr_t)"short");
    KroCall(free, KRO_GET_PREFERRED_SIZE, (intptr_t)&after);
    EXPECT_EQ(after.Width, before.Width);
}

}  // namespace
