// The thumbnail list inside the main window: a switch of the view mode asks
// the main window's folder loader for larger thumbnails, once, and the
// larger thumbnails reach their cells.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FolderThumbLoader.h"
#include "FrameTestSupport.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"

namespace {

using namespace frametest;

// Initialising this constant registers the environment before main runs the tests; GoogleTest
// takes ownership of it, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

TEST(ThumbListFrameTest, ViewModeSwitchDecodesLargerThumbnailsOnce) {
    TempFolder temp;
    ASSERT_TRUE(CopySamples(temp.Path()));
    // The paths and the stored view mode are set before the frame is constructed, so it starts
    // with them in place.
    lstrcpynA(g_SettingsFile, temp.File("Lumvex.ini").c_str(), MAX_PATH);
    lstrcpynA(g_CustomSettingsFile, temp.File("Setting.xml").c_str(), MAX_PATH);
    GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile);
    WriteThumbShowMode(1);
    {
        std::unique_ptr<CBrowserFrame> frame(new CBrowserFrame(temp.Path().c_str()));
        ASSERT_NE(nullptr, frame->m_hWnd);
        CThumbList* list = frame->GetThumbList();
        ASSERT_NE(nullptr, list);
        // The count check keeps a still empty list from passing as a finished load.
        ASSERT_TRUE(PumpUntil([&] { return frame->IsFolderLoadComplete() && frame->GetItemCount() > 0; }, 30000));
        ASSERT_EQ(list->GetMainWindow(), frame->m_hWnd);
        CFolderThumbLoader* loader = frame->GetLoader();
        ASSERT_NE(nullptr, loader);
        EXPECT_EQ(0, list->SetViewMode(0)) << "the small views decode nothing again";
        EXPECT_EQ(0, list->SetViewMode(1));
        EXPECT_EQ(1, list->SetViewMode(2)) << "the medium view asks the loader for 390-pixel thumbnails";
        EXPECT_EQ(390, loader->GetDecodeSize());
        // A finished load alone is not enough: the wait also needs value 1 to be 1 in every cell,
        // which marks a decoded thumbnail as arrived.
        ASSERT_TRUE(PumpUntil([&] {
            if (!frame->IsFolderLoadComplete()) return false;
            for (int i = 0; i < list->GetCellCount(); ++i)
                if (list->GetCell(i)->GetValue(1) != 1) return false;
            return true;
        }, 30000));
        // The JPEG's new thumbnail fills the larger box.
        for (int i = 0; i < list->GetCellCount(); ++i) {
            CThumbCell* cell = list->GetCell(i);
            if (cell->GetFileType() != 1) continue;
            KroSize s = {0, 0};
            KroCall(cell->GetImage(), KRO_IMAGE_GET_INFO, (intptr_t)&s);
            // The longer side decides, so orientation does not matter: 390 by 260 passes, while a
            // picture that fits 260 by 260 fails.
            EXPECT_GT(std::max(s.Width, s.Height), 260) << "decoded again into 390";
        }
        EXPECT_EQ(0, list->SetViewMode(3)) << "once";
        EXPECT_EQ(0, list->SetViewMode(9)) << "no such mode";
        // The rejected mode 9 leaves the earlier mode 3 in force.
        EXPECT_EQ(3, list->GetViewMode());
    }
    // The frame is already destroyed here, while temp still exists until the test returns.
    Pump();
    g_SettingsFile[0] = 0;
}

}  // namespace
