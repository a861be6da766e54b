// The preview window's adjustment modes with the main window on the sample
// pictures: the modes through the radio group and the menu, the automatic
// values, the equality rule of the save buttons, the clipping overlay, the
// white balance of the manager's queue, and writing the settings into a raw
// file (and a file locked or deleted before the write).
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "DialogDriver.h"
#include "ImageCache.h"
#include "K7RSDK.h"
#include "PreviewTestSupport.h"
#include "RawDevelop.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace {

using namespace previewtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

// Answers the next box of the form with the button, from a helper thread;
// keeps its first line and, when asked, a screenshot of it.
class BoxAnswer {
public:
    BoxAnswer(const char* form, const char* button, const char* screenshot = nullptr)
        : m_Driver(form, [this, button, screenshot](HWND box) {
              if (screenshot) SaveScreenshotIn(box, "preview", screenshot, 300);
              Sleep(50);
              m_Clicked = KroAutoClick(KroAutoFindInWindow(box, button)) == 1;
          }) {}
    bool Wait() { return m_Driver.Wait() && m_Clicked; }
    std::string Text() const { return m_Driver.Text(); }

private:
    std::atomic<bool> m_Clicked{false};   // before the driver: its thread sets it
    DialogDriver m_Driver;
};

// The stored exposure of a raw file read by a new raw-library session.
bool StoredExposure(const std::string& path, double* out) {
    K7RSESSION s = K7RCreateSession(path.c_str());
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    // A file without the property holds no adjustment: 0.
    bool ok = s && K7RGetImageProperties(s);
    if (ok && !K7RGetProperty(s, "rpExposureCompensation", text)) text[0] = 0;
    if (s) K7RDestroySession(s);
    if (ok) *out = text[0] ? atof(text) : 0.0;
    return ok;
}

// A 24-bit image object with the given B, G, R pixels in one row.
KROOBJ MakeImage(const std::vector<uint8_t>& bgr, int width, int height, int depth) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {width, height};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, depth);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect bounds = {0, 0, width, height};
    KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, depth);
    KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds);
    std::vector<uint8_t> data = bgr;
    PixelBufferDesc d = {1, data.data(), 0, 0, width, height, depth, width * depth / 8};
    KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
    KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    Kro0Release(raster);
    return image;
}

std::vector<uint8_t> Pixels(KROOBJ image, int depth) {
    KroSize s = {0, 0};
    KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    std::vector<uint8_t> out((size_t)s.Width * s.Height * depth / 8);
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    PixelBufferDesc d = {1, out.data(), 0, 0, s.Width, s.Height, depth, s.Width * depth / 8};
    if (layer) KroCall(layer, KRO_RASTER_READ, (intptr_t)&d);
    return out;
}

// The rule written out independently: luminance below the shadow threshold
// blue, any channel at or above the highlight threshold red, else kept.
void Expected(int r, int g, int b, int shadow, int highlight, int out[3]) {
    const double l = floor(0.3 * r + 0.55 * g + 0.15 * b);
    if (l < shadow) out[0] = 100, out[1] = 130, out[2] = 255;
    else if (r >= highlight || g >= highlight || b >= highlight) out[0] = 220, out[1] = 0, out[2] = 0;
    else out[0] = r, out[1] = g, out[2] = b;
}

class AdjustModesTest : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        ASSERT_TRUE(CopySamples(temp_.Path()));
    }
    CPreviewWindow* OpenReady(const char* name) {
        OpenFolder((int)SampleFiles().size());
        CPreviewWindow* w = OpenPreview(IndexOf(name));
        EXPECT_NE(w, nullptr);
        if (w) EXPECT_TRUE(WaitReady(w));
        return w;
    }
};

// The three pixel cases and every level pair of a small picture, 24 and 48 bits.
TEST_F(AdjustModesTest, ClippingOverlayMarksExactlyThePixelsPastTheThresholds) {
    struct { int r, g, b, want[3]; } cases[] = {
        {250, 10, 10, {220, 0, 0}}, {5, 5, 5, {100, 130, 255}}, {10, 12, 8, {10, 12, 8}}};
    std::vector<uint8_t> bgr;
    for (auto& c : cases) bgr.insert(bgr.end(), {(uint8_t)c.b, (uint8_t)c.g, (uint8_t)c.r});
    KROOBJ image = MakeImage(bgr, 3, 1, 24);
    KROOBJ overlay = CPreviewWindow::MakeClippingOverlay(image, 10, 250);
    ASSERT_NE(overlay, 0u);
    std::vector<uint8_t> got = Pixels(overlay, 24);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i * 3 + 2], cases[i].want[0]) << i;
        EXPECT_EQ(got[i * 3 + 1], cases[i].want[1]) << i;
        EXPECT_EQ(got[i * 3 + 0], cases[i].want[2]) << i;
    }
    EXPECT_EQ(Pixels(image, 24), bgr) << "the picture under the overlay is untouched";
    Kro0Release(overlay);
    Kro0Release(image);

    // A 64 x 48 gradient of all kinds of pixels against the rule, both depths.
    const int W = 64, H = 48;
    std::vector<uint8_t> p24, p48;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int r = (x * 4 + y) & 255, g = (y * 5 + x * 3) & 255, b = (x * y) & 255;
            p24.insert(p24.end(), {(uint8_t)b, (uint8_t)g, (uint8_t)r});
            for (int v : {b, g, r}) p48.insert(p48.end(), {(uint8_t)(v * 7 & 255), (uint8_t)v});
        }
    for (int depth : {24, 48}) {
        KROOBJ picture = MakeImage(depth == 24 ? p24 : p48, W, H, depth);
        KROOBJ marked = CPreviewWindow::MakeClippingOverlay(picture, 40, 200);
        ASSERT_NE(marked, 0u) << depth;
        KroSize s = ImageSize(marked);
        EXPECT_EQ(s.Width, W);
        EXPECT_EQ(s.Height, H);
        EXPECT_EQ((int)KroCall(marked, KRO_IMAGE_GET_BIT_DEPTH), depth);
        std::vector<uint8_t> out = Pixels(marked, depth);
        int changed = 0;
        for (int i = 0; i < W * H; ++i) {
            const int r = p24[i * 3 + 2], g = p24[i * 3 + 1], b = p24[i * 3];
            int want[3];
            Expected(r, g, b, 40, 200, want);
            const bool kept = want[0] == r && want[1] == g && want[2] == b;
            if (depth == 24) {
                ASSERT_EQ(out[i * 3 + 2], want[0]) << i;
                ASSERT_EQ(out[i * 3 + 1], want[1]) << i;
                ASSERT_EQ(out[i * 3 + 0], want[2]) << i;
            } else if (kept) {
                ASSERT_EQ(0, memcmp(&out[i * 6], &p48[i * 6], 6)) << i;
            } else {
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(out[i * 6 + c * 2], want[2 - c]) << i;
                    ASSERT_EQ(out[i * 6 + c * 2 + 1], want[2 - c]) << i;
                }
            }
            changed += kept ? 0 : 1;
        }
        EXPECT_GT(changed, 100);
        EXPECT_LT(changed, W * H - 100);
        Kro0Release(marked);
        Kro0Release(picture);
    }
    // Nothing to mark in an 8-bit picture.
    KROOBJ grey = MakeImage(std::vector<uint8_t>(16, 3), 4, 4, 8);
    EXPECT_EQ(CPreviewWindow::MakeClippingOverlay(grey, 10, 250), 0u);
    Kro0Release(grey);
}

TEST_F(AdjustModesTest, EqualityRuleAndClampedValues) {
    AdjustSettings a = MakeNeutralAdjustSettings(), b = a;
    b.Exposure = 0.0009;
    EXPECT_EQ(CPreviewWindow::SettingsDiffer(&a, &b), 0);
    b.Exposure = 0.002;
    EXPECT_EQ(CPreviewWindow::SettingsDiffer(&a, &b), 1);
    b = a;
    b.ColorAdjustB = 1.0 - 0.002;
    EXPECT_EQ(CPreviewWindow::SettingsDiffer(&a, &b), 1);
    b = a;
    b.Contrast = NAN;
    EXPECT_EQ(CPreviewWindow::SettingsDiffer(&a, &b), 1);
    EXPECT_EQ(CPreviewWindow::SettingsDiffer(&a, nullptr), 1);

    struct { double in, tone, gain; } table[] = {
        {0.5, 0.5, 0.5}, {7.0, 2.0, 7.0}, {-9.0, -2.0, 1.0}, {NAN, 0.0, 1.0}, {INFINITY, 0.0, 1.0},
        {0.0, 0.0, 1.0}, {1e9, 2.0, 100.0}, {1e-9, 1e-9, 0.01}};
    for (auto& t : table) {
        AdjustSettings c = MakeNeutralAdjustSettings();
        for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) SetAdjustValue(c, i, t.in);
        c.WhiteBalance = 44;
        SanitizeAdjustValues(&c);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(GetAdjustValue(c, i), t.tone) << t.in << " " << i;
        for (int i = 7; i < 10; ++i) EXPECT_EQ(GetAdjustValue(c, i), t.gain) << t.in << " " << i;
        EXPECT_EQ(c.WhiteBalance, 0);
    }
}

// Warning thresholds from "Lumvex.ini" outside 0..255 or in the wrong order
// give a sane pair before they reach the overlay.
TEST_F(AdjustModesTest, WarningThresholdsFromTheSettingsFileAreKeptSane) {
    struct { int shadow, highlight, wantShadow, wantHighlight; } table[] = {
        {20, 230, 20, 230}, {-40, 900, 0, 255}, {200, 100, 10, 250}, {300, 300, 10, 250}};
    OpenFolder((int)SampleFiles().size());
    for (auto& t : table) {
        WriteClippingWarning(1, t.shadow, t.highlight);
        CPreviewWindow* w = OpenPreview(IndexOf("scene.jpg"));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(WaitReady(w));
        int on = 0, shadow = -1, highlight = -1;
        w->GetClippingWarning(&on, &shadow, &highlight);
        EXPECT_EQ(on, 1) << t.shadow << "," << t.highlight;
        EXPECT_EQ(shadow, t.wantShadow) << t.shadow << "," << t.highlight;
        EXPECT_EQ(highlight, t.wantHighlight) << t.shadow << "," << t.highlight;
        EXPECT_NE(w->GetCleanImage(), 0u) << "the warning from the settings file is shown";
        ASSERT_TRUE(ClosePreview(w));
    }
}

// The radio group and the menu commands set the mode, render with it and
// check the menu item; auto gives the raw library's automatic values.
TEST_F(AdjustModesTest, ModesThroughTheRadioGroupAndTheMenu) {
    CPreviewWindow* w = OpenReady("sunlight.k7r");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_AS_SHOT);
    EXPECT_EQ(Enabled(w, "radg_adjustmode"), 1);
    EXPECT_EQ(w->GetMenuItemState(ID_MODE_AUTO) & MF_GRAYED, 0);
    const int shown = w->GetShownResultCount();
    ASSERT_TRUE(KroAutoClick(KroAutoFind(w->GetForm(), "rado_2")));
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_AUTO);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_GT(w->GetShownResultCount(), shown) << "a mode choice renders again";
    EXPECT_NE(w->GetMenuItemState(ID_MODE_AUTO) & MF_CHECKED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_MODE_AS_SHOT) & MF_CHECKED, 0);

    // The automatic values of the file, read by the raw library for a new object.
    KROOBJ other = frame_->GetItemImage(IndexOf("sunlight.k7r"));
    AdjustSettings want = MakeNeutralAdjustSettings();
    want.Mode = ADJUST_AUTO;
    ASSERT_TRUE(CImageObject::GetRawAdjustments(other, &want));
    AdjustSettings got;
    ASSERT_TRUE(w->GetAdjustSettings(ADJUST_AUTO, &got));
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) EXPECT_NEAR(GetAdjustValue(got, i), GetAdjustValue(want, i), 1e-9) << i;
    double anyAuto = 0;
    for (int i = 0; i < 7; ++i) anyAuto += fabs(GetAdjustValue(want, i));
    EXPECT_GT(anyAuto, 0.01) << "the sample has automatic values to show";

    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_MODE_CUSTOM, 0);
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
    EXPECT_EQ(KroAutoGetCheck(KroAutoFind(w->GetForm(), "rado_3")), 1);
    ASSERT_TRUE(WaitReady(w));
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_MODE_AS_SHOT, 0);
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_AS_SHOT);
    EXPECT_EQ(KroAutoGetCheck(KroAutoFind(w->GetForm(), "rado_1")), 1);
    EXPECT_EQ(Enabled(w, "butn_savesettimg"), 0) << "as shot equals the file";
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_MODE_AUTO, 0);
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_AUTO);
    ASSERT_TRUE(WaitReady(w));
    // The mode is kept for the next window of a raw file.
    w->SaveAdjustChoices();
    EXPECT_EQ(ReadRawAdjustMode(), ADJUST_AUTO);
}

// An ordinary picture in auto mode: the values the processing library
// proposes for the cached working image of the file.
TEST_F(AdjustModesTest, AutoModeOfAnOrdinaryPictureUsesTheProposedValues) {
    CPreviewWindow* w = OpenReady("scene.jpg");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(KroAutoClick(KroAutoFind(w->GetForm(), "rado_2")));
    ASSERT_TRUE(WaitReady(w));
    KroRect bounds = {0, 0, 0, 0};
    int32_t pending = 0;
    KROHBLK work = frame_->GetImageCache()->GetWorkImage(PathOf("scene.jpg").c_str(), &bounds, &pending);
    ASSERT_NE(work, 0u);
    ProcessSettings want;
    memset(&want, 0, sizeof want);
    want.GainR = want.GainG = want.GainB = 1.0;
    ASSERT_TRUE(AutoAdjustImage(work, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top, &want));
    AdjustSettings got;
    ASSERT_TRUE(w->GetAdjustSettings(ADJUST_AUTO, &got));
    auto clamp = [](double v) { return v < -2 ? -2.0 : v > 2 ? 2.0 : v; };
    EXPECT_DOUBLE_EQ(got.Exposure, clamp(want.Exposure));
    EXPECT_DOUBLE_EQ(got.Blackness, clamp(want.Blackness));
    EXPECT_DOUBLE_EQ(got.Contrast, clamp(want.Contrast));
    EXPECT_DOUBLE_EQ(got.Highlight, clamp(want.Highlight));
    EXPECT_DOUBLE_EQ(got.Saturation, clamp(want.Saturation));
    EXPECT_DOUBLE_EQ(got.ColorAdjustR, want.GainR);
    EXPECT_DOUBLE_EQ(got.ColorAdjustG, want.GainG);
    EXPECT_DOUBLE_EQ(got.ColorAdjustB, want.GainB);
    EXPECT_EQ(got.Sharpness, 0.0);
    EXPECT_EQ(got.FillLight, 0.0);
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_AUTO);
}

// Custom values within 0.001 of the file's keep the write button greyed; a
// step of 0.002 enables it.
TEST_F(AdjustModesTest, SaveButtonFollowsTheEqualityRule) {
    CPreviewWindow* w = OpenReady("sunlight.k7r");
    ASSERT_NE(w, nullptr);
    AdjustSettings asShot;
    ASSERT_TRUE(w->GetAdjustSettings(ADJUST_AS_SHOT, &asShot));
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_MODE_CUSTOM, 0);
    ASSERT_TRUE(WaitReady(w));
    struct { double step; int enabled; } table[] = {{0.0009, 0}, {0.002, 1}, {-0.0009, 0}, {-0.002, 1}};
    for (auto& t : table) {
        AdjustSettings b = asShot;
        b.Mode = ADJUST_CUSTOM;
        b.Exposure = asShot.Exposure + t.step;
        w->StoreAdjustSettings(&b, 0);
        w->UpdateSettingsEqual();
        EXPECT_EQ(w->GetSettingsEqual(), !t.enabled) << t.step;
        EXPECT_EQ(Enabled(w, "butn_savesettimg"), t.enabled) << t.step;
        EXPECT_EQ((w->GetMenuItemState(ID_WRITE_SETTINGS_TO_FILE) & MF_GRAYED) == 0, t.enabled != 0) << t.step;
    }
    EXPECT_EQ(KroAutoIsVisible(KroAutoFind(w->GetForm(), "Btn_SaveFile")), 0);
}

// The warning through the menu paints the overlay over the picture shown and
// takes it away again; each new render is marked too.
TEST_F(AdjustModesTest, ClippingWarningOverlaysTheShownPicture) {
    CPreviewWindow* w = OpenReady("scene.jpg");
    ASSERT_NE(w, nullptr);
    w->SetClippingWarning(0, 90, 170);
    KROOBJ plain = w->GetDisplayedImage();
    const KroSize size = ImageSize(plain);
    const std::vector<uint8_t> before = Pixels(plain, 24);
    EXPECT_EQ(w->GetMenuItemState(ID_CLIPPING_WARNING) & MF_GRAYED, 0);
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_CLIPPING_WARNING, 0);
    int on = 0, shadow = 0, highlight = 0;
    w->GetClippingWarning(&on, &shadow, &highlight);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(w->GetCleanImage(), plain);
    KROOBJ marked = w->GetDisplayedImage();
    ASSERT_NE(marked, plain);
    std::vector<uint8_t> after = Pixels(marked, 24);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (size_t i = 0; i < before.size() / 3; ++i) {
        int want[3];
        Expected(before[i * 3 + 2], before[i * 3 + 1], before[i * 3], 90, 170, want);
        ASSERT_EQ(after[i * 3 + 2], want[0]) << i;
        ASSERT_EQ(after[i * 3 + 1], want[1]) << i;
        ASSERT_EQ(after[i * 3], want[2]) << i;
        changed += after[i * 3] != before[i * 3] || after[i * 3 + 1] != before[i * 3 + 1] ? 1 : 0;
    }
    EXPECT_GT(changed, 0);
    EXPECT_GT(size.Width, 100);
    KeepScreenshot(w->GetHwnd(), "clipping_overlay");
    // A render with other values is marked as it comes in.
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_MODE_AUTO, 0);
    ASSERT_TRUE(WaitReady(w));
    ASSERT_NE(w->GetCleanImage(), 0u);
    EXPECT_NE(w->GetCleanImage(), plain);
    // Off: the clean picture is shown again.
    KROOBJ clean = w->GetCleanImage();
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_CLIPPING_WARNING, 0);
    EXPECT_EQ(w->GetCleanImage(), 0u);
    EXPECT_EQ(w->GetDisplayedImage(), clean);
}

// Writing the settings after the question: the file holds them (read by a new
// raw-library session) and a window opened afterwards shows them as shot.
TEST_F(AdjustModesTest, WriteSettingsIntoTheRawFileAfterAsking) {
    CPreviewWindow* w = OpenReady("sunlight.k7r");
    ASSERT_NE(w, nullptr);
    const std::string path = PathOf("sunlight.k7r");
    double stored = 9;
    ASSERT_TRUE(StoredExposure(path, &stored));
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_MODE_CUSTOM, 0);
    ASSERT_TRUE(WaitReady(w));
    AdjustSettings b = w->GetCustomSettings();
    b.Exposure = 0.7;
    b.Contrast = -0.3;
    b.Mode = ADJUST_CUSTOM;
    w->StoreAdjustSettings(&b, 0);
    w->UpdateSettingsEqual();
    ASSERT_EQ(Enabled(w, "butn_savesettimg"), 1);
    {
        // No writes nothing.
        BoxAnswer no("SaveFileParam.wui", "butn_No", "write_settings_question");
        ASSERT_TRUE(KroAutoPostClick(KroAutoFind(w->GetForm(), "butn_savesettimg")));
        ASSERT_TRUE(no.Wait());
        PumpFor(100);
        double now = 9;
        ASSERT_TRUE(StoredExposure(path, &now));
        EXPECT_EQ(now, stored);
    }
    {
        BoxAnswer yes("SaveFileParam.wui", "butn_Yes");
        PostMessageA(w->GetHwnd(), WM_COMMAND, ID_WRITE_SETTINGS_TO_FILE, 0);
        ASSERT_TRUE(yes.Wait());
        PumpFor(200);
    }
    double written = 0;
    ASSERT_TRUE(StoredExposure(path, &written));
    EXPECT_NEAR(written, 0.7, 1e-6);
    EXPECT_EQ(w->GetSettingsEqual(), 1) << "the file now holds what the window shows";
    EXPECT_EQ(Enabled(w, "butn_savesettimg"), 0);
    AdjustSettings asShot;
    ASSERT_TRUE(w->GetAdjustSettings(ADJUST_AS_SHOT, &asShot));
    EXPECT_NEAR(asShot.Exposure, 0.7, 1e-6);
    ASSERT_TRUE(ClosePreview(w));
    // A new window of the file, opened from a new read of the folder.
    frame_.reset();
    Pump();
    OpenFolder((int)SampleFiles().size());
    CPreviewWindow* again = OpenPreview(IndexOf("sunlight.k7r"));
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(WaitReady(again));
    ASSERT_TRUE(again->GetAdjustSettings(ADJUST_AS_SHOT, &asShot));
    EXPECT_NEAR(asShot.Exposure, 0.7, 1e-6);
    EXPECT_NEAR(asShot.Contrast, -0.3, 1e-6);
}

// A file locked (read-only) or deleted after it was opened is not written:
// the user is told, the file stays as it was and the window keeps its values.
TEST_F(AdjustModesTest, LockedOrDeletedFileIsNotWritten) {
    CPreviewWindow* w = OpenReady("sunlight.k7r");
    ASSERT_NE(w, nullptr);
    const std::string path = PathOf("sunlight.k7r");
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_MODE_CUSTOM, 0);
    ASSERT_TRUE(WaitReady(w));
    AdjustSettings b = w->GetCustomSettings();
    b.Exposure = 1.2;
    b.Mode = ADJUST_CUSTOM;
    w->StoreAdjustSettings(&b, 0);
    w->UpdateSettingsEqual();
    const std::string bytes = ReadAll(path);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        BoxAnswer ok("warning.wui", "butn_Yes2", "write_settings_locked");
        int result = -1;
        PostMessageA(w->GetHwnd(), WM_NULL, 0, 0);
        result = w->WriteSettingsToRawFile();
        EXPECT_TRUE(ok.Wait());
        EXPECT_EQ(result, 0);
        EXPECT_NE(ok.Text().find(GetResString(1235)), std::string::npos) << ok.Text();
    }
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "still locked";
    EXPECT_EQ(w->GetCustomSettings().Exposure, 1.2);
    // The white balance of a locked file is not written either.
    AdjustSettings wb;
    memset(&wb, 0, sizeof wb);
    wb.Mode = ADJUST_CUSTOM;
    wb.ChangeMask = ADJUST_CHANGE_WHITE_BALANCE;
    wb.WhiteBalance = 2;
    w->StoreAdjustSettings(&wb, 1);
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(w->GetCustomSettings().Exposure, 1.2) << "a white balance alone keeps the values";

    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    {
        BoxAnswer ok("warning.wui", "butn_Yes2");
        EXPECT_EQ(w->WriteSettingsToRawFile(), 0);
        EXPECT_TRUE(ok.Wait());
        EXPECT_NE(ok.Text().find(GetResString(1236)), std::string::npos) << ok.Text();
    }
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "no file is made";
    EXPECT_EQ(w->GetCustomSettings().Exposure, 1.2);
}

// A white-balance choice through the queue reaches every window of the file;
// only the first writes the file (the others are given the write flag 0).
TEST_F(AdjustModesTest, WhiteBalanceIsWrittenOnceAndFollowedByEveryWindow) {
    CPreviewWindow* w = OpenReady("sunlight.k7r");
    ASSERT_NE(w, nullptr);
    const std::string path = PathOf("sunlight.k7r");
    CPreviewWindow* second = OpenPreview(IndexOf("sunlight.k7r"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(WaitReady(second));
    ASSERT_TRUE(PumpUntil([&] { return Manager()->IsPathReady(path.c_str()) == 1; }, 20000));
    // The write flag 0 leaves the file alone.
    const std::string bytes = ReadAll(path);
    AdjustSettings wb;
    memset(&wb, 0, sizeof wb);
    wb.Mode = ADJUST_CUSTOM;
    wb.ChangeMask = ADJUST_CHANGE_WHITE_BALANCE;
    wb.WhiteBalance = 1;
    second->StoreAdjustSettings(&wb, 0);
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(second->GetCustomSettings().WhiteBalance, 1);

    Manager()->QueueApplySetting(path.c_str(), 3);
    ASSERT_TRUE(PumpUntil([&] { return Manager()->Queue().IsEmpty(); }, 5000));
    ASSERT_TRUE(WaitReady(w));
    ASSERT_TRUE(WaitReady(second));
    EXPECT_NE(ReadAll(path), bytes) << "the file took the choice";
    K7RSESSION s = K7RCreateSession(path.c_str());
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    ASSERT_TRUE(s && K7RGetImageProperties(s) && K7RGetProperty(s, "WB_DESC", text));
    K7RDestroySession(s);
    EXPECT_STREQ(text, "Incandescent");
    for (CPreviewWindow* x : {w, second}) {
        EXPECT_EQ(x->GetCustomSettings().WhiteBalance, 3);
        AdjustSettings shot;
        ASSERT_TRUE(x->GetAdjustSettings(ADJUST_AS_SHOT, &shot));
        EXPECT_EQ(shot.WhiteBalance, 3) << "both windows show the file's new white balance";
    }
}

}  // namespace
