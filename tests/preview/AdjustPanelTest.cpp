// The adjustment panel beside preview windows, driven through the UI
// engine's automation as a user would: the exposure slider re-renders the
// window one stop brighter, the raw and the normal layout, sections that
// collapse in every panel, only the active window's panel shown, the white
// balance following in every window of the file, the threshold sliders and
// the histogram's bands, and the colour and tone resets.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AdjustPanel.h"
#include "ColorWheel.h"
#include "PreviewTestSupport.h"

namespace {

using namespace previewtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

// sRGB code value to linear light.
double Linear(int v) {
    double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

// The image's pixels as 24-bit rows (blue, green, red), packed.
std::vector<uint8_t> Pixels(KROOBJ image, KroSize* size) {
    KroSize s = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    std::vector<uint8_t> px((size_t)std::max(0, s.Width) * std::max(0, s.Height) * 3);
    if (!px.empty()) {
        PixelBufferDesc d = {1, px.data(), 0, 0, s.Width, s.Height, 24, s.Width * 3};
        KroCall(image, KRO_IMAGE_RENDER, (intptr_t)&d);
    }
    if (size) *size = s;
    return px;
}

struct Picture {
    int W = 0, H = 0;
    std::vector<uint8_t> Rgb;
    const uint8_t* At(int x, int y) const { return &Rgb[((size_t)y * W + x) * 3]; }
};

Picture ControlPicture(KROOBJ control) {
    Picture p;
    if (!KroAutoGetControlPicture(control, nullptr, 0, &p.W, &p.H)) return p;
    p.Rgb.resize((size_t)p.W * p.H * 3);
    if (!KroAutoGetControlPicture(control, p.Rgb.data(), (int)p.Rgb.size(), &p.W, &p.H)) p = Picture();
    return p;
}

class AdjustPanelTest : public PreviewFixture {
public:
    using PreviewFixture::KeepScreenshot;
    using PreviewFixture::WaitReady;
    void SetUp() override {
        PreviewFixture::SetUp();
        ASSERT_TRUE(CopySamples(temp_.Path()));
        // The copy of a second raw file shows the same scene under another name.
        ASSERT_TRUE(CopyFileA(PathOf("sunlight.k7r").c_str(), PathOf("twin.k7r").c_str(), FALSE));
        OpenFolder((int)SampleFiles().size() + 1);
    }
    // A preview of the file with its panel shown.
    CPreviewWindow* OpenWithPanel(const char* name, CAdjustPanel** panel) {
        CPreviewWindow* w = OpenPreview(IndexOf(name));
        if (!w || !WaitReady(w)) return nullptr;
        w->ShowAdjustPanel(1, 0);
        *panel = w->GetAdjustPanel();
        if (!*panel || !(*panel)->GetWindow()) return nullptr;
        PumpFor(50);
        return w;
    }
    static KROOBJ Ctl(CAdjustPanel* panel, const char* name) { return KroAutoFind(panel->GetForm(), name); }
    static std::string PanelText(CAdjustPanel* panel, const char* name) {
        char text[256] = "";
        KroAutoGetText(Ctl(panel, name), text, sizeof text);
        return text;
    }
    static std::string ThumbText(CAdjustPanel* panel, const char* slider) {
        char text[64] = "";
        KroAutoGetText(KroAutoFind(Ctl(panel, slider), "thumb"), text, sizeof text);
        return text;
    }
    // Waits for a render that began after `shown` results to be in the view.
    static bool WaitRendered(CPreviewWindow* w, int shown) {
        return PumpUntil([&] { return w->GetShownResultCount() > shown && WaitReady(w, 1); }, 20000);
    }
};

// The exposure slider at +1.0 stores a custom block and renders again; the
// picture is one stop brighter in linear light on the mid tones.
using T = AdjustPanelTest;

void ExposureSliderRendersOneStopBrighter(CPreviewWindow* w, CAdjustPanel* panel) {
    KroSize before = {0, 0};
    std::vector<uint8_t> plain = Pixels(w->GetDisplayedImage(), &before);
    ASSERT_FALSE(plain.empty());
    const int shown = w->GetShownResultCount();
    KROOBJ slider = T::Ctl(panel, "hscrl_51");
    ASSERT_NE(slider, 0u);
    ASSERT_EQ(KroAutoScrollTo(slider, 10), 1);
    EXPECT_EQ(T::ThumbText(panel, "hscrl_51"), "1.0");
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
    EXPECT_NEAR(w->GetCustomSettings().Exposure, 1.0, 1e-9);
    EXPECT_EQ(KroAutoGetCheck(T::Ctl(panel, "rado_121")), 1);
    ASSERT_TRUE(T::WaitRendered(w, shown));
    KroSize after = {0, 0};
    std::vector<uint8_t> bright = Pixels(w->GetDisplayedImage(), &after);
    ASSERT_EQ(after.Width, before.Width);
    ASSERT_EQ(after.Height, before.Height);
    // Per pixel on the mid tones (away from black and from clipping).
    std::vector<double> ratios;
    for (size_t i = 0; i + 2 < plain.size(); i += 3) {
        int luma = (plain[i] + 6 * plain[i + 1] + 3 * plain[i + 2]) / 10;
        if (luma < 60 || luma > 130) continue;
        double a = Linear(plain[i + 1]), b = Linear(bright[i + 1]);
        if (a > 0) ratios.push_back(b / a);
    }
    ASSERT_GT(ratios.size(), 500u);
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    const double median = ratios[ratios.size() / 2];
    EXPECT_GT(median, 1.6) << "median linear ratio";
    EXPECT_LT(median, 2.5) << "median linear ratio";
    // The settings now differ from the file's: both buttons that write them
    // into the raw file can be used.
    EXPECT_EQ(KroAutoIsEnabled(T::Ctl(panel, "Btn_SaveK7RSetting")), 1);
    EXPECT_EQ(KroAutoIsEnabled(KroAutoFindInWindow(w->GetHwnd(), "butn_savesettimg")), 1);
    // A position equal to the stored value changes nothing.
    const int stores = panel->GetStoreCount();
    ASSERT_EQ(KroAutoScrollTo(slider, 10), 1);
    EXPECT_EQ(panel->GetStoreCount(), stores);
    ASSERT_TRUE(T::KeepScreenshot(panel->GetWindow(), "adjust-panel-raw"));
}

// The raw layout shows the raw file's controls, the normal layout hides them.
TEST_F(AdjustPanelTest, RawAndNormalLayouts) {
    struct Case {
        const char* File;
        int Raw;
    } const cases[] = {{"sunlight.k7r", 1}, {"scene.jpg", 0}};
    // Shown only in the raw layout / only in the normal layout / in both.
    const char* const rawOnly[] = {"hscrl_516", "comb_11", "cdfa_112", "butn_1", "butn_6", "cata_4",
                                   "Btn_SaveK7RSetting", "comb_111", "cata_17"};
    const char* const normalOnly[] = {"Btn_SaveFile"};
    const char* const both[] = {"hscrl_51", "hscrl_511", "hscrl_512", "hscrl_513", "hscrl_514", "hscrl_515",
                                "radg_11", "cdfa_111", "hscrl_51611", "hscrl_5161", "chck_1", "chck_2",
                                "butn_Help1", "butn_Help11", "view_13"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        CAdjustPanel* panel = nullptr;
        CPreviewWindow* w = OpenWithPanel(c.File, &panel);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(panel->IsRawLayout(), c.Raw);
        for (const char* n : rawOnly) {
            EXPECT_EQ(KroAutoIsVisible(T::Ctl(panel, n)), c.Raw) << n;
            // A windowed control's window follows (also when it was hidden while the panel was).
            if (HWND hw = (HWND)KroCall(T::Ctl(panel, n), KRO_GET_HWND)) EXPECT_EQ(IsWindowVisible(hw) != 0, c.Raw != 0) << n;
        }
        for (const char* n : normalOnly) EXPECT_EQ(KroAutoIsVisible(T::Ctl(panel, n)), !c.Raw) << n;
        for (const char* n : both) EXPECT_EQ(KroAutoIsVisible(T::Ctl(panel, n)), 1) << n;
        EXPECT_EQ(T::PanelText(panel, "view_13"), GetResString(c.Raw ? 103 : 101));
        // The list of white balances: "Custom" only for a file that uses it.
        KROOBJ wb = T::Ctl(panel, "comb_111");
        EXPECT_EQ(KroCall(wb, KRO_COMBO_FIND, -1, (intptr_t)GetResString(129)), -1);
        EXPECT_EQ(KroCall(wb, KRO_LIST_COUNT), 9);
        // The slider ranges: -2.0 to +2.0 in tenths, the thresholds 0 to 255.
        KroScrollInfo si = {32, 63, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(KroCall(T::Ctl(panel, "hscrl_512"), KRO_SCROLL_GET_INFO, (intptr_t)&si));
        EXPECT_EQ(si.Min, -20);
        EXPECT_EQ(si.Range, 41);
        ASSERT_TRUE(KroCall(T::Ctl(panel, "hscrl_5161"), KRO_SCROLL_GET_INFO, (intptr_t)&si));
        EXPECT_EQ(si.Min, 0);
        EXPECT_EQ(si.Range, 256);
        ASSERT_TRUE(T::KeepScreenshot(panel->GetWindow(), c.Raw ? "adjust-layout-raw" : "adjust-layout-normal"));
        ASSERT_TRUE(ClosePreview(w));
    }
    // A panel goes with its window and leaves nothing behind.
    PumpFor(100);
    const int32_t objects = Kro0LiveObjectCount();
    const int32_t blocks = kroHeapCount(0);
    for (int round = 0; round < 2; ++round) {
        CAdjustPanel* panel = nullptr;
        CPreviewWindow* w = OpenWithPanel("sunlight.k7r", &panel);
        ASSERT_NE(w, nullptr);
        HWND panelWindow = panel->GetWindow();
        ASSERT_TRUE(ClosePreview(w));
        EXPECT_FALSE(IsWindow(panelWindow));
    }
    PumpFor(100);
    EXPECT_EQ(Kro0LiveObjectCount(), objects);
    EXPECT_EQ(kroHeapCount(0), blocks);
}

// Collapsing a section collapses it in every panel; the mask is the manager's.
void SectionsShareOneExpandMask(CPreviewWindowManager* manager, CAdjustPanel* p1, CAdjustPanel* p2) {
    ASSERT_EQ(p1->GetExpandMask(), 31);
    RECT r1;
    GetWindowRect(p1->GetWindow(), &r1);
    ASSERT_EQ(KroAutoClick(T::Ctl(p1, "chck_Restore11")), 1);   // the tone section
    EXPECT_EQ(KroAutoGetCheck(T::Ctl(p1, "chck_Restore11")), 1);
    EXPECT_EQ(KroAutoIsVisible(T::Ctl(p1, "cata_10")), 0);
    EXPECT_EQ(KroAutoIsVisible(T::Ctl(p2, "cata_10")), 0);
    EXPECT_EQ(KroAutoGetCheck(T::Ctl(p2, "chck_Restore11")), 1);
    EXPECT_EQ(manager->GetExpandMask() & 31, 31 & ~CAdjustPanel::SECTION_TONE);
    EXPECT_EQ(p2->GetExpandMask(), 31 & ~CAdjustPanel::SECTION_TONE);
    RECT r2;
    GetWindowRect(p1->GetWindow(), &r2);
    EXPECT_LT(r2.bottom - r2.top, r1.bottom - r1.top - 100) << "the panel shrinks";
    EXPECT_EQ(r2.right, r1.right);
    EXPECT_EQ(r2.top, r1.top);
    // The pictures are of the panel on the screen: p2's, of the active window
    // (p1 follows the mask hidden, and a hidden window has nothing to show).
    ASSERT_TRUE(IsWindowVisible(p2->GetWindow()));
    ASSERT_FALSE(IsWindowVisible(p1->GetWindow()));
    ASSERT_TRUE(T::KeepScreenshot(p2->GetWindow(), "adjust-tone-collapsed"));
    // Opening it again from the other panel.
    ASSERT_EQ(KroAutoClick(T::Ctl(p2, "chck_Restore11")), 1);
    EXPECT_EQ(KroAutoIsVisible(T::Ctl(p1, "cata_10")), 1);
    EXPECT_EQ(manager->GetExpandMask() & 31, 31);
    // Everything collapsed: the smallest panel, only the five heads.
    for (const char* box : {"chck_Restore1", "chck_Restore11", "chck_Restore12", "chck_Restore121", "chck_Restore13"})
        ASSERT_EQ(KroAutoClick(T::Ctl(p1, box)), 1) << box;
    EXPECT_EQ(manager->GetExpandMask() & 31, 0);
    EXPECT_EQ(p2->GetExpandMask(), 0);
    RECT small;
    GetWindowRect(p1->GetWindow(), &small);
    EXPECT_LT(small.bottom - small.top, 200);
    EXPECT_EQ(small.right, r1.right);
    ASSERT_TRUE(IsWindowVisible(p2->GetWindow()));
    ASSERT_TRUE(T::KeepScreenshot(p2->GetWindow(), "adjust-all-collapsed"));
    for (const char* box : {"chck_Restore1", "chck_Restore11", "chck_Restore12", "chck_Restore121", "chck_Restore13"})
        ASSERT_EQ(KroAutoClick(T::Ctl(p2, box)), 1) << box;
    EXPECT_EQ(p1->GetExpandMask(), 31);
    // Both panels sit at one place: moving one moves the other.
    SetWindowPos(p1->GetWindow(), nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(50);
    RECT a, b;
    GetWindowRect(p1->GetWindow(), &a);
    GetWindowRect(p2->GetWindow(), &b);
    EXPECT_EQ(b.left, a.left);
    EXPECT_EQ(b.top, a.top);
    POINT shared = {0, 0};
    manager->GetAdjustPanelPosition(&shared);
    EXPECT_EQ(shared.x, a.left);
    EXPECT_EQ(shared.y, a.top);
}

// Only the active window's panel is shown; closing one panel hides all.
void OnlyTheActiveWindowsPanelShows(CPreviewWindowManager* manager, CPreviewWindow* w1, CAdjustPanel* p1,
                                    CPreviewWindow* w2, CAdjustPanel* p2) {
    manager->Activate(w1);
    PumpFor(50);
    EXPECT_TRUE(IsWindowVisible(p1->GetWindow()));
    EXPECT_FALSE(IsWindowVisible(p2->GetWindow()));
    manager->Activate(w2);
    PumpFor(50);
    EXPECT_FALSE(IsWindowVisible(p1->GetWindow()));
    EXPECT_TRUE(IsWindowVisible(p2->GetWindow()));
    // The panel's close box hides every panel and clears the shown flag.
    SendMessageA(p2->GetWindow(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(p1->GetWindow()));
    EXPECT_FALSE(IsWindowVisible(p2->GetWindow()));
    EXPECT_EQ(manager->IsAdjustPanelShown(), 0);
    EXPECT_NE(p2->GetWindow(), nullptr) << "closing only hides";
    manager->Activate(w1);
    PumpFor(50);
    EXPECT_FALSE(IsWindowVisible(p1->GetWindow()));
    // The tool button shows it again, for the active window only.
    w1->ToggleAdjustPanel();
    manager->Activate(w1);
    PumpFor(50);
    EXPECT_EQ(manager->IsAdjustPanelShown(), 1);
    EXPECT_TRUE(IsWindowVisible(p1->GetWindow()));
    EXPECT_FALSE(IsWindowVisible(p2->GetWindow()));
}

// A white balance chosen in one panel re-renders every window of the file.
void WhiteBalanceFollowsInEveryWindowOfTheFile(CPreviewWindow* w1, CAdjustPanel* p1, CPreviewWindow* w2,
                                                CPreviewWindow* other) {
    const int s1 = w1->GetShownResultCount(), s2 = w2->GetShownResultCount(), s3 = other->GetShownResultCount();
    ASSERT_EQ(KroAutoChooseItemText(T::Ctl(p1, "comb_111"), GetResString(126)), 1);   // Incandescent
    ASSERT_TRUE(PumpUntil([&] {
        return w1->GetShownResultCount() > s1 && w2->GetShownResultCount() > s2 && T::WaitReady(w1, 1) &&
               T::WaitReady(w2, 1);
    }, 20000));
    for (CPreviewWindow* w : {w1, w2}) {
        EXPECT_EQ(w->GetCustomSettings().WhiteBalance, 3);
        int shownBalance = -1;
        EXPECT_TRUE(CImageObject::GetWhiteBalanceIndex(w->GetDisplayedImage(), &shownBalance, 0));
        EXPECT_EQ(shownBalance, 3);
    }
    PumpFor(200);
    EXPECT_EQ(other->GetShownResultCount(), s3) << "another file is not touched";
    EXPECT_EQ(p1->GetBlock().WhiteBalance, 3);
}

// The threshold sliders keep shadow below highlight, switch the warning on
// and redraw the histogram's bands.
void ThresholdsMoveTheHistogramsBands(CPreviewWindow* w, CAdjustPanel* panel) {
    w->SetClippingWarning(0, 0, 255);
    panel->Refresh(1, 0);
    KROOBJ area = T::Ctl(panel, "cdfa_111");
    Picture plain = ControlPicture(area);
    ASSERT_GT(plain.W, 100);
    ASSERT_GT(plain.H, 50);
    // Not the empty grey: the histogram of the picture is drawn.
    int nonGrey = 0;
    for (int y = 0; y < plain.H; ++y)
        for (int x = 0; x < plain.W; ++x) {
            const uint8_t* p = plain.At(x, y);
            if (!(p[0] == 190 && p[1] == 190 && p[2] == 190)) ++nonGrey;
        }
    EXPECT_GT(nonGrey, plain.W * plain.H / 10);
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_51611"), 64), 1);
    int on = 0, shadow = 0, highlight = 0;
    w->GetClippingWarning(&on, &shadow, &highlight);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(shadow, 64);
    EXPECT_EQ(highlight, 255);
    EXPECT_EQ(KroAutoGetCheck(T::Ctl(panel, "chck_1")), 1);
    EXPECT_EQ(T::PanelText(panel, "view_10"), "64");
    EXPECT_EQ(T::ThumbText(panel, "hscrl_51611"), "64");
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_5161"), 200), 1);
    EXPECT_EQ(T::PanelText(panel, "view_101"), "200");
    Picture banded = ControlPicture(area);
    ASSERT_EQ(banded.W, plain.W);
    ASSERT_EQ(banded.H, plain.H);
    // Columns left of the shadow band's edge and right of the highlight's change; the middle stays.
    auto columnDiffers = [&](int x) {
        for (int y = 0; y < plain.H; ++y)
            if (memcmp(plain.At(x, y), banded.At(x, y), 3) != 0) return true;
        return false;
    };
    const int w0 = plain.W;
    EXPECT_TRUE(columnDiffers(w0 * 10 / 256));
    EXPECT_TRUE(columnDiffers(w0 * 240 / 256));
    EXPECT_FALSE(columnDiffers(w0 * 128 / 256));
    // Shadow onto the highlight stops one below it; highlight onto the shadow one above.
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_51611"), 230), 1);
    w->GetClippingWarning(&on, &shadow, &highlight);
    EXPECT_EQ(shadow, 199);
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_5161"), 100), 1);
    w->GetClippingWarning(&on, &shadow, &highlight);
    EXPECT_EQ(highlight, 200);
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_51611"), 40), 1);
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_5161"), 20), 1);
    w->GetClippingWarning(&on, &shadow, &highlight);
    EXPECT_EQ(shadow, 40);
    EXPECT_EQ(highlight, 41);
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_5161"), 230), 1);
    ASSERT_TRUE(T::KeepScreenshot(panel->GetWindow(), "adjust-histogram-bands"));
}

// The grey-point gains land on the wheel's grid; the colour reset brings the
// wheel back to neutral, the tone reset the seven values to 0.
void ColourAndToneReset(CPreviewWindow* w, CAdjustPanel* panel) {
    int shown = w->GetShownResultCount();
    panel->SetColorGains(1.0, 0.5, 1.0);
    EXPECT_EQ(T::PanelText(panel, "view_22"), "30M");
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
    double r, g, b;
    CColorWheel::GainsFromDensities(0, 30, 0, &r, &g, &b);
    EXPECT_NEAR(w->GetCustomSettings().ColorAdjustG, g, 1e-9);
    EXPECT_NEAR(w->GetCustomSettings().ColorAdjustR, 1.0, 1e-9);
    ASSERT_TRUE(T::WaitRendered(w, shown));
    ASSERT_TRUE(T::KeepScreenshot(panel->GetWindow(), "adjust-wheel-30M"));
    shown = w->GetShownResultCount();
    ASSERT_EQ(KroAutoClick(T::Ctl(panel, "butn_Help11")), 1);
    EXPECT_EQ(T::PanelText(panel, "view_22"), "0");
    EXPECT_NEAR(w->GetCustomSettings().ColorAdjustG, 1.0, 1e-9);
    ASSERT_TRUE(T::WaitRendered(w, shown));

    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_51"), 7), 1);
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_511"), -5), 1);
    ASSERT_EQ(KroAutoScrollStep(T::Ctl(panel, "hscrl_516"), 3), 1);
    EXPECT_NEAR(w->GetCustomSettings().Exposure, 0.7, 1e-9);
    EXPECT_NEAR(w->GetCustomSettings().Contrast, -0.5, 1e-9);
    EXPECT_NEAR(w->GetCustomSettings().FillLight, 0.3, 1e-9);
    EXPECT_EQ(T::ThumbText(panel, "hscrl_511"), "-0.5");
    ASSERT_TRUE(T::WaitReady(w));
    ASSERT_EQ(KroAutoClick(T::Ctl(panel, "butn_Help1")), 1);
    const AdjustSettings& c = w->GetCustomSettings();
    for (double v : {c.Exposure, c.Blackness, c.Contrast, c.Highlight, c.Saturation, c.Sharpness, c.FillLight})
        EXPECT_EQ(v, 0.0);
    for (const char* s : {"hscrl_51", "hscrl_511", "hscrl_516"}) {
        EXPECT_EQ(KroAutoGetScrollPos(T::Ctl(panel, s)), 0) << s;
        EXPECT_EQ(T::ThumbText(panel, s), "0.0") << s;
    }
    ASSERT_TRUE(T::WaitReady(w));
}

// A drag faster than the renders: values that come while a render is under
// way (or done with its result not handled yet) wait for it; its frame is
// shown, then one more render takes the last value. Nothing is thrown away.
void FastDragIsAtMostOneFrameBehind(CPreviewWindow* w, CAdjustPanel* panel) {
    ASSERT_TRUE(T::WaitReady(w));
    KROOBJ slider = T::Ctl(panel, "hscrl_51");
    const int shown = w->GetShownResultCount(), stale = w->GetStaleResultCount(), stores = panel->GetStoreCount();
    for (int p = 1; p <= 4; ++p) {
        ASSERT_EQ(KroAutoScrollTrack(slider, p, 0), 1);
        // The render thread ends, its result still in the queue.
        if (HANDLE t = w->GetRenderThreadHandle()) WaitForSingleObject(t, 20000);
    }
    ASSERT_EQ(KroAutoScrollTrack(slider, 0, 1), 1);
    EXPECT_EQ(panel->GetStoreCount(), stores + 4);
    ASSERT_TRUE(T::WaitReady(w));
    EXPECT_EQ(w->GetStaleResultCount(), stale) << "a finished frame was dropped";
    EXPECT_EQ(w->GetShownResultCount(), shown + 2) << "the first value's frame, then the last one's";
    EXPECT_NEAR(w->GetCustomSettings().Exposure, 0.4, 1e-9);
    // The frame shown is the last value's: rendering it again gives the same pixels.
    std::vector<uint8_t> last = Pixels(w->GetDisplayedImage(), nullptr);
    const int before = w->GetShownResultCount();
    w->StartRerender(0);
    ASSERT_TRUE(T::WaitRendered(w, before));
    EXPECT_TRUE(Pixels(w->GetDisplayedImage(), nullptr) == last);
}

// A render passes a hidden panel by; shown again, it shows the window's values.
void AHiddenPanelCatchesUpWhenShown(CPreviewWindow* w, CAdjustPanel* panel) {
    ASSERT_TRUE(IsWindowVisible(panel->GetWindow()));
    const int shown = w->GetShownResultCount();
    ASSERT_EQ(KroAutoScrollTo(T::Ctl(panel, "hscrl_51"), 5), 1);
    ASSERT_TRUE(T::WaitRendered(w, shown));
    EXPECT_EQ(T::ThumbText(panel, "hscrl_51"), "0.5");
    panel->Show(0);
    ASSERT_FALSE(IsWindowVisible(panel->GetWindow()));
    // The window's custom values change without the panel and render.
    AdjustSettings block = w->GetCustomSettings();
    block.Exposure = 1.5;
    block.Contrast = -0.5;
    w->StoreAdjustSettings(&block, 1);
    const int again = w->GetShownResultCount();
    ASSERT_NE(w->StartRerender(0), nullptr);
    ASSERT_TRUE(T::WaitRendered(w, again));
    EXPECT_EQ(T::ThumbText(panel, "hscrl_51"), "0.5") << "a hidden panel is left as it was";
    w->ShowAdjustPanel(1, 0);
    PumpFor(50);
    ASSERT_TRUE(IsWindowVisible(panel->GetWindow()));
    EXPECT_EQ(T::ThumbText(panel, "hscrl_51"), "1.5");
    EXPECT_EQ(T::ThumbText(panel, "hscrl_511"), "-0.5");
    EXPECT_NEAR(panel->GetBlock().Exposure, 1.5, 1e-9);
    EXPECT_EQ(KroAutoIsEnabled(T::Ctl(panel, "Btn_SaveK7RSetting")), 1);
}

// One raw window: the exposure slider, the thresholds and the histogram, the resets.
TEST_F(AdjustPanelTest, SlidersThresholdsAndResetsOfOneRawWindow) {
    CAdjustPanel* panel = nullptr;
    CPreviewWindow* w = OpenWithPanel("sunlight.k7r", &panel);
    ASSERT_NE(w, nullptr);
    {
        SCOPED_TRACE("exposure");
        ExposureSliderRendersOneStopBrighter(w, panel);
    }
    {
        SCOPED_TRACE("fast drag");
        FastDragIsAtMostOneFrameBehind(w, panel);
    }
    {
        SCOPED_TRACE("thresholds");
        ThresholdsMoveTheHistogramsBands(w, panel);
    }
    {
        SCOPED_TRACE("resets");
        ColourAndToneReset(w, panel);
    }
    {
        SCOPED_TRACE("hidden");
        AHiddenPanelCatchesUpWhenShown(w, panel);
    }
}

// Several windows: one expand mask and one position, only the active
// window's panel, the white balance of a file in each of its windows.
TEST_F(AdjustPanelTest, PanelsOfSeveralWindows) {
    CAdjustPanel* p1 = nullptr;
    CAdjustPanel* p2 = nullptr;
    CPreviewWindow* w1 = OpenWithPanel("sunlight.k7r", &p1);
    ASSERT_NE(w1, nullptr);
    CPreviewWindow* w2 = OpenWithPanel("scene.jpg", &p2);
    ASSERT_NE(w2, nullptr);
    {
        SCOPED_TRACE("sections");
        SectionsShareOneExpandMask(Manager(), p1, p2);
    }
    {
        SCOPED_TRACE("active");
        OnlyTheActiveWindowsPanelShows(Manager(), w1, p1, w2, p2);
    }
    CPreviewWindow* twin = OpenPreview(IndexOf("sunlight.k7r"));
    ASSERT_NE(twin, nullptr);
    ASSERT_TRUE(WaitReady(twin));
    CPreviewWindow* other = OpenPreview(IndexOf("twin.k7r"));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WaitReady(other));
    {
        SCOPED_TRACE("white balance");
        WhiteBalanceFollowsInEveryWindowOfTheFile(w1, p1, twin, other);
    }
}

}  // namespace
