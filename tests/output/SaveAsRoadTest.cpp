// One request from start to end, as a user makes it: the main window on a
// copy of the sample folder, a K7R thumbnail double-clicked, the picture
// saved as shot through the preview's save-as button, the exposure slider of
// the adjustment panel moved to +1.0, the picture saved again, both new
// files listed in the main window, and the adjusted one opened from its
// thumbnail brighter than the as-shot save. A screenshot at each step goes
// to build/artifacts/saveas/.
#include <gtest/gtest.h>
#include <windows.h>

#include <setjmp.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "PreviewTestSupport.h"
#include "ResourceIds.h"
#include "SaveAsTestSupport.h"

namespace {

using namespace previewtest;
using namespace saveastest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

// The mean of a JPEG file's samples; -1 when it cannot be read.
double JpegMean(const std::string& path, int* width = nullptr) {
    const Decoded r = DecodeJpeg(path);
    if (width && r.Mean >= 0) *width = r.Width;
    return r.Mean;
}

class SaveAsRoadTest : public PreviewFixture {
protected:
    void Step(HWND window, const std::string& name) { EXPECT_TRUE(SaveScreenshotIn(window, "saveas", name, 300)); }

    // Clicks the preview's save-as button; from a driver thread the dialog
    // gets the name and the browsed folder and is confirmed. Message boxes
    // are noted (none is expected).
    bool SaveAs(CPreviewWindow* w, const std::string& name, const std::string& shot) {
        bool opened = false;
        std::vector<std::string> messages;
        std::atomic<bool> done(false);
        std::thread driver([&] {
            HWND dlg = KroAutoWaitWindow("Save_As.wui", 15000);
            if (!dlg) return;
            opened = true;
            KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_11"), name.c_str());
            KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_1"), Folder().c_str());
            KroAutoSetCheck(KroAutoFindInWindow(dlg, "chck_1"), 0);
            if (!shot.empty()) SaveScreenshotIn(dlg, "saveas", shot, 300);
            KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_1"));
            while (!done) {
                if (HWND box = KroAutoWaitWindow("warning.wui", 50)) {
                    messages.push_back(TextIn(box, "view_21"));
                    KroAutoPostClick(KroAutoFindInWindow(box, "butn_Yes2"));
                    KroAutoWaitWindowGone(box, 5000);
                }
            }
        });
        KroAutoPostClick(KroAutoFind(w->GetForm(), "Btn_SaveImageAs"));
        // The posted click runs the dialog and its save inside this pump.
        const std::string target = PathOf(name);
        PumpUntil([&] { return opened && GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000);
        PumpFor(300);
        done = true;
        driver.join();
        EXPECT_TRUE(messages.empty()) << messages[0];
        return opened;
    }
};

TEST_F(SaveAsRoadTest, DoubleClickAdjustInThePanelSaveAsAndOpenTheNewFile) {
    ASSERT_TRUE(CopySamples(Folder()));
    OpenFolder((int)SampleFiles().size(), 900, 650);
    Step(frame_->m_hWnd, "road_1_browser");

    // The K7R thumbnail, double-clicked.
    const int index = IndexOf("sunlight.k7r");
    ASSERT_GE(index, 0);
    KROOBJ album = KroAutoFindInWindow(frame_->m_hWnd, "albm_1");
    ASSERT_NE(0u, album);
    ASSERT_EQ(1, KroAutoAlbumDoubleClickItem(album, index));
    ASSERT_TRUE(PumpUntil([&] { return Manager()->GetWindowCount() == 1; }, 10000));
    CPreviewWindow* w = Manager()->GetWindow(0);
    ASSERT_TRUE(WaitReady(w));
    Step(w->GetHwnd(), "road_2_preview");

    // Saved as shot through the save-as button.
    ASSERT_TRUE(SaveAs(w, "road_asshot.jpg", "road_3_saveas_asshot"));

    // The exposure slider of the panel to +1.0.
    // The panel through the preview's Adjust tool button, as the user opens it.
    ASSERT_EQ(1, KroAutoClick(KroAutoFind(w->GetForm(), "Btn_AdjustmentControls")));
    PumpFor(300);
    HWND panel = KroAutoWaitWindow("Adjust_K7R.wui", 5000);
    ASSERT_NE(nullptr, panel) << "the adjustment panel shows";
    KROOBJ exposure = KroAutoFindInWindow(panel, "hscrl_51");
    ASSERT_NE(0u, exposure);
    ASSERT_EQ(1, KroAutoScrollTo(exposure, 10));
    ASSERT_TRUE(PumpUntil([&] { return fabs(w->GetCustomSettings().Exposure - 1.0) < 1e-6; }, 5000));
    EXPECT_EQ(ADJUST_CUSTOM, w->GetAdjustMode());
    ASSERT_TRUE(WaitReady(w));
    Step(panel, "road_4_panel_plus1");
    Step(w->GetHwnd(), "road_5_preview_plus1");

    ASSERT_TRUE(SaveAs(w, "road_plus1.jpg", "road_6_saveas_plus1"));
    int widthShot = 0, widthPlus = 0;
    const double shot = JpegMean(PathOf("road_asshot.jpg"), &widthShot);
    const double plus = JpegMean(PathOf("road_plus1.jpg"), &widthPlus);
    ASSERT_GT(widthShot, 0);
    EXPECT_EQ(widthShot, widthPlus);
    EXPECT_GT(plus, shot + 15) << shot << " -> " << plus;

    // Both new files are listed; the adjusted one opens from its thumbnail.
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<std::string> names = ListedNames(frame_.get());
        return std::count(names.begin(), names.end(), "road_plus1.jpg") == 1 &&
               std::count(names.begin(), names.end(), "road_asshot.jpg") == 1;
    }, 20000));
    Step(frame_->m_hWnd, "road_7_listed");
    ClosePreview(w);
    const int saved = IndexOf("road_plus1.jpg");
    ASSERT_GE(saved, 0);
    ASSERT_EQ(1, KroAutoAlbumDoubleClickItem(album, saved));
    ASSERT_TRUE(PumpUntil([&] { return Manager()->GetWindowCount() == 1; }, 10000));
    CPreviewWindow* opened = Manager()->GetWindow(0);
    ASSERT_TRUE(WaitReady(opened));
    EXPECT_EQ(PathOf("road_plus1.jpg"), ImagePath(opened->GetSourceImage()));
    Step(opened->GetHwnd(), "road_8_opened");
}

}  // namespace
