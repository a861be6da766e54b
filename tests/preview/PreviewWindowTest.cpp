// The preview window on the sample pictures with the main window: loading a
// raw file (quick image, then developed), moving to other files while a load
// runs, rotation, the tool bar and menu states per file, closing during a
// develop, and files that cannot be shown.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <vector>

#include "ImageCache.h"
#include "PreviewTestSupport.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "WarningDlg.h"

namespace {

using namespace previewtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

class PreviewWindowTest : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        ASSERT_TRUE(CopySamples(temp_.Path()));
    }
};

// A raw file shows a quick image sized to the view first, then the developed
// one; the progress bar moves only during the develop.
TEST_F(PreviewWindowTest, RawFileShowsTheQuickImageThenTheDevelopedOne) {
    OpenFolder((int)SampleFiles().size());
    const int index = IndexOf("sunlight.k7r");
    ASSERT_GE(index, 0);
    CPreviewWindow* w = OpenPreview(index);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->GetForm(), 0u);
    EXPECT_EQ(w->IsLoading(), 1);
    EXPECT_EQ(w->IsRenderAllowed(), 0);
    // Quick image: a fitted decode of the file while the develop is not in yet.
    KROOBJ quick = 0;
    ASSERT_TRUE(PumpEachUntil([&] {
        if (w->GetDisplayedImage() && !w->IsRenderAllowed()) quick = w->GetDisplayedImage();
        return w->IsRenderAllowed() != 0;
    }, 20000));
    ASSERT_NE(quick, 0u) << "no quick image before the develop";
    ASSERT_TRUE(WaitReady(w));
    KROOBJ shown = w->GetDisplayedImage();
    ASSERT_NE(shown, 0u);
    EXPECT_NE(shown, quick);
    EXPECT_EQ(ImagePath(shown), PathOf("sunlight.k7r"));
    EXPECT_GE(w->GetShownResultCount(), 2);
    EXPECT_EQ(w->GetFullWidth(), 600);
    EXPECT_EQ(w->GetFullHeight(), 400);
    // The developed image is the visible part at the display size.
    KroSize s = ImageSize(shown);
    SIZE display = w->GetDisplaySize();
    EXPECT_GT(s.Width, 300);
    EXPECT_LE(s.Width, display.cx);
    EXPECT_LE(s.Height, display.cy);
    // Title, list position and information line.
    char title[MAX_PATH] = "";
    GetWindowTextA(w->GetHwnd(), title, MAX_PATH);
    EXPECT_EQ(std::string(title), std::string(GetResString(196)) + " - sunlight.k7r");
    char position[32];
    snprintf(position, sizeof position, "%d / %d", index + 1, (int)SampleFiles().size());
    EXPECT_EQ(Text(w, "view_1"), position);
    EXPECT_EQ(Text(w, "view_imginfo").rfind("sunlight.k7r", 0), 0u) << Text(w, "view_imginfo");
    EXPECT_NE(Text(w, "view_imginfo").find("KB"), std::string::npos);
    EXPECT_EQ(Enabled(w, "Btn_ZoomIn"), 1);
    EXPECT_EQ(Enabled(w, "Btn_RotateCW"), 1);
    EXPECT_EQ(Enabled(w, "Btn_Mark"), 1);
    EXPECT_EQ(Enabled(w, "Btn_Delete"), 1);
    // Saving as, the panel, the modes and the information window are there for a developed raw file.
    EXPECT_EQ(Enabled(w, "Btn_SaveImageAs"), 1);
    EXPECT_EQ(Enabled(w, "Btn_AdjustmentControls"), 1);
    EXPECT_EQ(Enabled(w, "Btn_Information"), 1);
    EXPECT_EQ(Enabled(w, "radg_adjustmode"), 1);
    EXPECT_EQ(w->GetMenuItemState(ID_SAVE_AS) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_ADJUST_PANEL) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_MODE_CUSTOM) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_IMPORT_SETTINGS) & MF_GRAYED, 0);
    // As shot equals the file: nothing to write.
    EXPECT_EQ(Enabled(w, "butn_savesettimg"), 0);
    EXPECT_NE(w->GetMenuItemState(ID_WRITE_SETTINGS_TO_FILE) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_ROTATE_CW) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_RULERS) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_MARK) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetStaleResultCount(), 0);
    KeepScreenshot(w->GetHwnd(), "raw_developed_fit");
}

// The first item has previous disabled, the last next; the arrow keys follow
// the buttons and walk the list.
TEST_F(PreviewWindowTest, PreviousAndNextFollowTheListEnds) {
    OpenFolder((int)SampleFiles().size());
    const int last = frame_->GetItemCount() - 1;
    CPreviewWindow* w = OpenPreview(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(Enabled(w, "Btn_Previous"), 0);
    EXPECT_EQ(Enabled(w, "Btn_Next"), 1);
    EXPECT_NE(w->GetMenuItemState(ID_PREVIOUS_FILE) & MF_GRAYED, 0);
    EXPECT_EQ(w->GetMenuItemState(ID_NEXT_FILE) & MF_GRAYED, 0);
    SendMessageA(w->GetHwnd(), WM_KEYDOWN, VK_LEFT, 0);   // disabled: nothing
    EXPECT_EQ(w->GetListIndex(), 0);
    SendMessageA(w->GetHwnd(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(w->GetListIndex(), 1);
    ASSERT_TRUE(WaitReady(w));
    for (int i = 1; i < last; ++i) {
        ASSERT_TRUE(KroAutoClick(KroAutoFind(w->GetForm(), "Btn_Next")));
        ASSERT_TRUE(WaitReady(w)) << i;
    }
    EXPECT_EQ(w->GetListIndex(), last);
    EXPECT_EQ(Enabled(w, "Btn_Next"), 0);
    EXPECT_EQ(Enabled(w, "Btn_Previous"), 1);
    EXPECT_NE(w->GetMenuItemState(ID_NEXT_FILE) & MF_GRAYED, 0);
    char path[MAX_PATH] = "";
    CImageObject::GetFilePath(frame_->GetItemImage(last), path, sizeof path);
    EXPECT_EQ(ImagePath(w->GetDisplayedImage()), path);
    SendMessageA(w->GetHwnd(), WM_SHOW_PREVIOUS, 0, 0);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(w->GetListIndex(), last - 1);
}

// Next and previous while a load or render runs: no image of an earlier file
// is ever shown afterwards, and the superseded results are dropped.
TEST_F(PreviewWindowTest, NextDuringALoadNeverShowsTheOldFile) {
    OpenFolder((int)SampleFiles().size());
    CPreviewWindow* w = OpenPreview(0);
    ASSERT_NE(w, nullptr);
    std::vector<std::string> paths;
    for (int i = 0; i < frame_->GetItemCount(); ++i) paths.push_back(ImagePath(frame_->GetItemImage(i)));
    std::string bad;
    auto watch = [&](int current) {
        return [&, current] {
            std::string shown = ImagePath(w->GetDisplayedImage());
            if (!shown.empty() && shown != paths[current]) bad = shown + " while showing " + paths[current];
            return false;
        };
    };
    // Walk forward without waiting, then back, each step while the previous load runs.
    for (int i = 1; i < (int)paths.size(); ++i) {
        ASSERT_EQ(w->ShowNext(), 1);
        ASSERT_EQ(w->GetListIndex(), i);
        PumpUntil(watch(i), 15);
        EXPECT_EQ(bad, "");
    }
    for (int i = (int)paths.size() - 2; i >= 0; --i) {
        ASSERT_EQ(w->ShowPrevious(), 1);
        PumpUntil(watch(i), 5);
        EXPECT_EQ(bad, "");
    }
    PumpUntil([&] {
        watch(0)();
        return w->IsViewReady() && !w->IsLoading() && !w->GetRenderThreadHandle() && !w->GetLoadThread();
    }, 20000);
    EXPECT_EQ(bad, "");
    EXPECT_EQ(ImagePath(w->GetDisplayedImage()), paths[0]);
    EXPECT_EQ(w->IsRenderAllowed(), 1);
    // A render asked for while the next file loads is refused.
    ASSERT_EQ(w->ShowNext(), 1);
    EXPECT_EQ(w->IsRenderAllowed(), 0);
    EXPECT_EQ(w->StartRerender(0), nullptr);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(ImagePath(w->GetDisplayedImage()), paths[1]);
}

// Rotating keeps the image point at the view's centre: an ordinary picture
// turns in the window, a raw file through the manager's queue (its file's
// stored rotation turns too).
TEST_F(PreviewWindowTest, RotationKeepsTheViewsCentre) {
    OpenFolder((int)SampleFiles().size());
    for (const char* name : {"scene.jpg", "sunlight.k7r"}) {
        SCOPED_TRACE(name);
        CPreviewWindow* w = OpenPreview(IndexOf(name));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(WaitReady(w));
        // Zoom to 4:1 so that only a part is visible.
        for (int i = 0; i < 6 && w->GetZoomRatio() < 4; ++i) {
            w->OnZoomInClick();
            ASSERT_TRUE(WaitReady(w));
        }
        ASSERT_GE(w->GetZoomRatio(), 2.0);
        const double ratio = w->GetZoomRatio();
        RECT before = w->GetRegion();
        const double cx = (before.left + before.right) / 2.0 / ratio, cy = (before.top + before.bottom) / 2.0 / ratio;
        const int fullW = w->GetFullWidth(), fullH = w->GetFullHeight();
        ASSERT_TRUE(KroAutoClick(KroAutoFind(w->GetForm(), "Btn_RotateCW")));
        // A raw file's turn waits for the manager's next tick.
        ASSERT_TRUE(PumpUntil([&] { return w->GetFullWidth() == fullH && WaitReady(w, 100); }, 10000));
        if (!w->IsRaw()) EXPECT_EQ(w->GetRotation(), 270);
        EXPECT_EQ(w->GetFullWidth(), fullH);
        EXPECT_EQ(w->GetFullHeight(), fullW);
        RECT after = w->GetRegion();
        const double r2 = w->GetZoomRatio();
        const double ax = (after.left + after.right) / 2.0 / r2, ay = (after.top + after.bottom) / 2.0 / r2;
        // Clockwise: the point (x, y) of the old picture is at (H - y, x) in the new one.
        EXPECT_NEAR(ax, fullH - cy, 3.0);
        EXPECT_NEAR(ay, cx, 3.0);
        // The render shows the turned picture's visible part.
        KroSize s = ImageSize(w->GetDisplayedImage());
        EXPECT_EQ(s.Width, after.right - after.left);
        EXPECT_EQ(s.Height, after.bottom - after.top);
        ASSERT_TRUE(ClosePreview(w));
        // The next file starts from fit again.
        frame_->GetReviewPlacement().FitInMode = 1;
    }
}

// Closing while a develop runs: the worker is stopped and waited for, no
// object or heap block is left behind, no message reaches a dead window.
TEST_F(PreviewWindowTest, ClosingDuringADevelopLeavesNothingBehind) {
    OpenFolder((int)SampleFiles().size());
    const int index = IndexOf("shade-14bit.k7r");
    // Warm up once (string tables, class registrations, the cache entry).
    {
        CPreviewWindow* w = OpenPreview(index);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(WaitReady(w));
        ASSERT_TRUE(ClosePreview(w));
        PumpFor(100);
    }
    const int32_t objects = Kro0LiveObjectCount();
    const int32_t blocks = kroHeapCount(0);
    for (int round = 0; round < 3; ++round) {
        CPreviewWindow* w = OpenPreview(index);
        ASSERT_NE(w, nullptr);
        // Into the develop: the quick image is in and the full load runs.
        ASSERT_TRUE(PumpEachUntil([&] { return w->GetDisplayedImage() && w->GetLoadThread(); }, 20000));
        HANDLE thread = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), w->GetLoadThread(), GetCurrentProcess(), &thread, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        ASSERT_TRUE(ClosePreview(w));
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the load worker outlived its window";
        CloseHandle(thread);
        PumpFor(50);
    }
    EXPECT_EQ(Kro0LiveObjectCount(), objects) << "objects left behind";
    EXPECT_EQ(kroHeapCount(0), blocks) << "heap blocks left behind";
}

// An ordinary picture: a working image is taken, closing gives it back.
TEST_F(PreviewWindowTest, OrdinaryPictureKeepsAWorkingImageWhileShown) {
    OpenFolder((int)SampleFiles().size());
    const std::string path = PathOf("scene.tif");
    const int32_t blocks = kroHeapCount(0);
    CPreviewWindow* w = OpenPreview(IndexOf("scene.tif"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(w->IsImageUsable(w->GetDisplayedImage()), 1);
    EXPECT_EQ(frame_->GetImageCache()->UserCount(path.c_str()), 1);
    EXPECT_GT(kroHeapCount(0), blocks);
    // A change of settings renders again from the working image.
    AdjustSettings block = MakeNeutralAdjustSettings();
    block.Exposure = 1.0;
    w->StoreAdjustSettings(&block, 1);
    KROOBJ before = w->GetDisplayedImage();
    ASSERT_NE(w->StartRerender(0), nullptr);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_NE(w->GetDisplayedImage(), before);
    ASSERT_TRUE(ClosePreview(w));
    EXPECT_EQ(frame_->GetImageCache()->UserCount(path.c_str()), 0);
}

// Files that cannot be shown: a clear message or the quick image with the
// failure in the window, never a crash or a stuck progress bar.
class PreviewBadInputTest : public PreviewFixture {
protected:
    static int ProgressPos(CPreviewWindow* w) {
        // The bar's own window: PBM_GETPOS.
        KROOBJ bar = KroAutoFind(w->GetForm(), "scrl_11");
        HWND window = bar ? (HWND)KroCall(bar, KRO_GET_HWND) : nullptr;
        return window ? (int)SendMessageA(window, WM_USER + 8, 0, 0) : -1;
    }
};

std::string MakeBad(const std::string& folder) {
    std::string src = SamplesFolder();
    // A JPEG cut in its pixels.
    {
        std::ifstream in(src + "\\scene.jpg", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(folder + "\\a-truncated.jpg", std::ios::binary);
        out.write(bytes.data(), (std::streamsize)(bytes.size() / 3));
    }
    // A K7R whose mosaic no longer matches its checksum (a byte inside the
    // mosaic, which starts at 224, flipped); its embedded JPEG is intact.
    {
        std::ifstream in(src + "\\sunlight.k7r", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes[224 + 5000] ^= 0x5A;
        std::ofstream out(folder + "\\b-badmosaic.k7r", std::ios::binary);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }
    return folder;
}

TEST_F(PreviewBadInputTest, DamagedFilesGiveAMessageOrTheQuickImage) {
    MakeBad(temp_.Path());
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\scene.jpg").c_str(), PathOf("c-gone.jpg").c_str(), FALSE));
    OpenFolder(3);
    // The raw file with a damaged mosaic: the embedded picture shows, the
    // window says the develop failed, the bar is back at 0.
    CPreviewWindow* w = OpenPreview(IndexOf("b-badmosaic.k7r"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_NE(w->GetDisplayedImage(), 0u);
    EXPECT_EQ(Text(w, "view_imginfo"), GetResString(1020));
    EXPECT_EQ(ProgressPos(w), 0);
    EXPECT_EQ(w->IsRenderAllowed(), 0);
    EXPECT_EQ(w->StartRerender(0), nullptr);
    // The truncated JPEG: shown (what could be read) or refused with string 47.
    HWND hwnd = w->GetHwnd();
    bool box = false;
    std::string message;
    RunDriven([&] {
        w->ShowPrevious();
        if (IsWindow(hwnd)) WaitReady(w, 5000);
    }, "warning.wui", [&](HWND b) {
        message = TextIn(b, "view_21");
        KroAutoClick(KroAutoFindInWindow(b, "butn_Yes2"));
    }, &box);
    if (box) {
        EXPECT_EQ(message, GetResString(47));
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 10000)) << "the window stayed";
    } else {
        EXPECT_EQ(ImagePath(w->GetDisplayedImage()), PathOf("a-truncated.jpg"));
        EXPECT_EQ(ProgressPos(w), 0);
        ASSERT_TRUE(ClosePreview(w));
    }
    ASSERT_TRUE(PumpUntil([&] { return Manager()->GetWindowCount() == 0; }, 10000));
    // A file deleted after it was listed: the message, then the window closes.
    ASSERT_TRUE(DeleteFileA(PathOf("c-gone.jpg").c_str()));
    box = false;
    message.clear();
    RunDriven([&] { OpenPreview(IndexOf("c-gone.jpg")); }, "warning.wui", [&](HWND b) {
        message = TextIn(b, "view_21");
        KroAutoClick(KroAutoFindInWindow(b, "butn_Yes2"));
    }, &box);
    EXPECT_TRUE(box) << "no message for the vanished file";
    EXPECT_EQ(message, GetResString(47));
    EXPECT_TRUE(PumpUntil([&] { return Manager()->GetWindowCount() == 0; }, 10000)) << "the window stayed";
}

// A picture of 1 x 1 pixel, a TIFF with a palette and one with an alpha
// channel (made by the build with ImageMagick): each is shown or refused with
// the message, never a crash or a stuck progress bar; the tiny one cannot be
// zoomed or rotated.
TEST_F(PreviewBadInputTest, TinyPaletteAndAlphaPictures) {
    const std::string made = BuildFolder() + "\\testdata\\preview";
    for (const char* name : {"a-tiny.jpg", "b-palette.tif", "c-alpha.tif"})
        ASSERT_TRUE(CopyFileA((made + "\\" + name).c_str(), PathOf(name).c_str(), FALSE)) << name;
    OpenFolder(3);
    for (const char* name : {"a-tiny.jpg", "b-palette.tif", "c-alpha.tif"}) {
        CPreviewWindow* w = OpenPreview(IndexOf(name));
        ASSERT_NE(w, nullptr) << name;
        HWND hwnd = w->GetHwnd();
        bool box = false;
        RunDriven([&] { WaitReady(w); }, "warning.wui",
                  [&](HWND b) { KroAutoClick(KroAutoFindInWindow(b, "butn_Yes2")); }, &box);
        if (box) {
            EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 10000)) << name;
            continue;
        }
        ASSERT_TRUE(WaitReady(w)) << name;
        EXPECT_NE(w->GetDisplayedImage(), 0u) << name;
        EXPECT_EQ(ProgressPos(w), 0) << name;
        if (std::string(name) == "a-tiny.jpg") {
            EXPECT_EQ(w->IsImageUsable(w->GetDisplayedImage()), 0);
            EXPECT_EQ(Enabled(w, "Btn_ZoomIn"), 0);
            EXPECT_EQ(Enabled(w, "Btn_RotateCW"), 0);
        } else {
            EXPECT_EQ(ImageSize(w->GetDisplayedImage()).Width > 0, true) << name;
        }
        ASSERT_TRUE(ClosePreview(w)) << name;
    }
}

}  // namespace
