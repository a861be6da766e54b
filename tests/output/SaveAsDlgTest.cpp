// The save-as dialog of a preview window, driven through the UI engine's
// automation interface under Wine: an adjusted JPEG saved under a new name
// holds the adjusted pixels, the name follows the file type, names that are
// no plain file names or too long for the folder are refused, nothing is
// written to the settings when the dialog is cancelled, and a raw file is
// developed with the window's adjustment into the browsed folder, where it
// appears in the list. Screenshots go to build/artifacts/saveas/.
#include <gtest/gtest.h>
#include <windows.h>

#include <setjmp.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "PreviewTestSupport.h"
#include "SaveAsDlg.h"
#include "SaveAsTestSupport.h"

namespace {

using namespace previewtest;
using namespace saveastest;

// Registered during static initialization, before main runs the tests. GoogleTest takes ownership
// of the environment object, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

// Each sample gets the same value, so the mean of the decoded file can be compared directly with
// the number passed in. The value is narrowed to one byte and has to lie in 0 to 255.
bool WriteGreyJpeg(const std::string& path, int w, int h, int value) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // One row of w * 3 samples serves for the whole picture, as all rows are equal.
    std::vector<unsigned char> row((size_t)w * 3, (unsigned char)value);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop after h
    // rows.
    while (c.next_scanline < c.image_height) {
        unsigned char* p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    // Finishing flushes the remaining compressed data to f, so the file may be closed only
    // afterwards.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    return true;
}

class SaveAsDlgTest : public PreviewFixture {
protected:
    // A failed ASSERT here returns at once, and GoogleTest then skips the test body, so tests can
    // rely on both pictures being present.
    void SetUp() override {
        PreviewFixture::SetUp();
        ASSERT_TRUE(WriteGreyJpeg(PathOf("grey.jpg"), 240, 160, 128));
        ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\sunlight.k7r").c_str(), PathOf("sunlight.k7r").c_str(), FALSE));
        out_ = temp_.Path() + "\\out";
        CreateDirectoryA(out_.c_str(), nullptr);
    }
    // Null stands both for a window that did not open and for one that did not become ready, so
    // callers need a single check.
    CPreviewWindow* Open(const std::string& name) {
        CPreviewWindow* w = OpenPreview(IndexOf(name));
        return w && WaitReady(w) ? w : nullptr;
    }
    // Runs the dialog of the window here while a driver thread calls
    // `setup` on it (which clicks what it wants) and closes every message
    // box with its OK button, noting their first lines.
    int Run(CPreviewWindow* w, std::function<void(HWND)> setup) {
        // RunModal blocks this thread until the dialog closes, hence the driver thread. messages_
        // and whatever setup captures by reference are written there and may be read only after
        // Run has joined it. Clearing matters because one test calls Run twice.
        messages_.clear();
        std::atomic<bool> done(false);
        std::thread driver([&] {
            HWND dlg = KroAutoWaitWindow("Save_As.wui", 15000);
            if (dlg && setup) setup(dlg);
            // Message boxes are answered only after setup has returned. A setup that provokes one
            // while the dialog stays open must close it itself. The 50 ms wait also bounds how
            // late the loop notices done.
            while (!done) {
                HWND box = KroAutoWaitWindow("warning.wui", 50);
                if (!box) continue;
                Sleep(100);
                messages_.push_back(TextIn(box, "view_21"));
                KroAutoPostClick(KroAutoFindInWindow(box, "butn_Yes2"));
                KroAutoWaitWindowGone(box, 5000);
            }
        });
        CSaveAsDlg dialog(w, w->IsRaw());
        const int result = (int)dialog.RunModal();
        // Set only after RunModal returns, since a box may still appear while the picture is being
        // saved. The join must come before returning because the thread refers to locals of this
        // call.
        done = true;
        driver.join();
        return result;
    }
    std::string out_;
    std::vector<std::string> messages_;
};

TEST_F(SaveAsDlgTest, AnAdjustedJpegIsSavedWithItsAdjustmentUnderTheNameThatFollowsTheType) {
    OpenFolder(2);
    CPreviewWindow* w = Open("grey.jpg");
    ASSERT_NE(w, nullptr);
    w->SetAdjustMode(ADJUST_CUSTOM, 0);
    AdjustSettings block = w->GetCustomSettings();
    // The block carries its own mode, which has to agree with the window's mode set above.
    block.Mode = ADJUST_CUSTOM;
    block.Exposure = 1.0;
    w->StoreAdjustSettings(&block, 1);
    ASSERT_TRUE(WaitReady(w));
    ASSERT_EQ(ADJUST_CUSTOM, w->GetAdjustMode());
    std::string name0, nameTif, namePng, nameBack, mp, lineVisible;
    // Starts as true so that the later EXPECT_FALSE can pass only if the driver really reached the
    // dialog.
    bool checkWindowShown = true;
    const int result = Run(w, [&](HWND dlg) {
        KROOBJ name = KroAutoFindInWindow(dlg, "sedt_11");
        KROOBJ type = KroAutoFindInWindow(dlg, "comb_4");
        name0 = TextIn(dlg, "sedt_11");
        mp = TextIn(dlg, "view_52");
        lineVisible = std::to_string(KroAutoIsVisible(KroAutoFindInWindow(dlg, "cata_11")));
        checkWindowShown = IsWindowVisible((HWND)KroCall(KroAutoFindInWindow(dlg, "chck_1"), KRO_GET_HWND)) != 0;
        KroAutoChooseItem(type, 1);
        nameTif = TextIn(dlg, "sedt_11");
        // An ending the dialog does not treat as its own is kept and the new one added: photo.png
        // becomes photo.png.tif. Going back to type 0 then replaces just the .tif, giving
        // photo.png.jpg.
        KroAutoSetEditText(name, "photo.png");
        KroAutoChooseItem(type, 2);
        namePng = TextIn(dlg, "sedt_11");
        KroAutoChooseItem(type, 0);
        nameBack = TextIn(dlg, "sedt_11");
        // Typed without an ending; the file is expected as brighter.jpg, so the selected type
        // supplies it on saving.
        KroAutoSetEditText(name, "brighter");
        KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_1"), out_.c_str());
        Shot(dlg, "saveas_dialog_ordinary");
        KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_1"));
    });
    EXPECT_EQ(1, result);
    // The streamed operand is evaluated only when the expectation fails, so messages_[0] is not
    // touched while the vector is empty.
    EXPECT_TRUE(messages_.empty()) << messages_[0];
    EXPECT_EQ("grey.jpg", name0);
    EXPECT_EQ("grey.tif", nameTif);
    EXPECT_EQ("photo.png.tif", namePng);
    EXPECT_EQ("photo.png.jpg", nameBack);
    EXPECT_EQ("0", lineVisible) << "an ordinary picture has no development line";
    EXPECT_FALSE(checkWindowShown) << "the line's check box window goes with it";
    EXPECT_NE(mp.find("(240 x 160 x 3)"), std::string::npos) << mp;
    const Decoded asShot = DecodeJpeg(PathOf("grey.jpg"));
    const Decoded saved = DecodeJpeg(out_ + "\\brighter.jpg");
    ASSERT_EQ(240, saved.Width);
    ASSERT_EQ(160, saved.Height);
    // One stop more light on mid-grey.
    EXPECT_NEAR(asShot.Mean, 128, 2);
    // Doubling the light at a gamma of about 2.2 gives 128 * 2^(1/2.2), roughly 175, the middle of
    // this range. Doubling the sample values instead would clip near 255 and fail.
    EXPECT_GT(saved.Mean, 160) << saved.Mean;
    EXPECT_LT(saved.Mean, 190) << saved.Mean;
    EXPECT_EQ(std::vector<std::string>{"brighter.jpg"}, FileNamesIn(out_)) << "no temporary file is left";
    char folder[MAX_PATH] = "";
    GetPrivateProfileStringA("USER", "SavePath", "", folder, MAX_PATH, g_SettingsFile);
    EXPECT_STREQ(out_.c_str(), folder);
}

TEST_F(SaveAsDlgTest, BadNamesAndFoldersAreRefusedAndACancelWritesNoSetting) {
    OpenFolder(2);
    CPreviewWindow* w = Open("grey.jpg");
    ASSERT_NE(w, nullptr);
    std::vector<std::string> seen;
    // A folder deep enough that a name of 250 characters cannot fit under it.
    const std::string missing = temp_.Path() + "\\no such folder";
    // The boxes are answered inside this setup, so their texts go to seen and not to messages_.
    const int result = Run(w, [&](HWND dlg) {
        KROOBJ name = KroAutoFindInWindow(dlg, "sedt_11");
        KROOBJ folder = KroAutoFindInWindow(dlg, "sedt_1");
        KROOBJ ok = KroAutoFindInWindow(dlg, "butn_1");
        // The order fixes the indices checked below: 0 is the folder that is never created, 1 to 3
        // hold separators or a wildcard, and 4 is a name of 254 characters that exceeds MAX_PATH
        // (260) once the folder is put before it.
        struct Case { std::string Folder, Name; } cases[] = {
            {missing, "x.jpg"},
            {out_, "sub\\x.jpg"},
            {out_, "..\\x.jpg"},
            {out_, "*.jpg"},
            {out_, std::string(250, 'n') + ".jpg"},
        };
        int n = 0;
        for (const Case& c : cases) {
            KroAutoSetEditText(folder, c.Folder.c_str());
            KroAutoSetEditText(name, c.Name.c_str());
            KroAutoPostClick(ok);
            // The dialog's message comes while it stays; this thread answers it.
            HWND box = KroAutoWaitWindow("warning.wui", 5000);
            Sleep(100);
            // An empty string is stored when no box came, which keeps seen aligned with the cases.
            seen.push_back(box ? TextIn(box, "view_21") : std::string());
            if (box) {
                KroAutoPostClick(KroAutoFindInWindow(box, "butn_Yes2"));
                KroAutoWaitWindowGone(box, 5000);
            }
            ++n;
            Sleep(200);
            // A closed dialog means a name was accepted; the remaining cases could no longer be
            // entered.
            if (!IsWindowVisible(dlg)) break;
        }
        Shot(dlg, "saveas_dialog_after_refusals");
        KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_2"));
    });
    EXPECT_EQ(2, result);
    // Must be fatal, as the lines below index seen up to 4.
    ASSERT_EQ(5u, seen.size());
    EXPECT_NE(seen[0].find("cannot be saved in this folder"), std::string::npos) << seen[0];
    for (int i = 1; i <= 3; ++i) EXPECT_NE(seen[i].find("not valid"), std::string::npos) << i << ": " << seen[i];
    EXPECT_NE(seen[4].find("too long"), std::string::npos) << seen[4];
    EXPECT_TRUE(FileNamesIn(out_).empty());
    char value[32] = "";
    // The default "unset" is returned only for a missing key, which tells it apart from a stored
    // value.
    GetPrivateProfileStringA("USER", "bCheckSaveSetting", "unset", value, sizeof value, g_SettingsFile);
    EXPECT_STREQ("unset", value) << "written only when the dialog is confirmed";
    GetPrivateProfileStringA("USER", "SavePath", "unset", value, sizeof value, g_SettingsFile);
    EXPECT_STREQ("unset", value);
}

TEST_F(SaveAsDlgTest, ARawFileIsDevelopedWithTheWindowsAdjustmentIntoTheBrowsedFolder) {
    OpenFolder(2);
    CPreviewWindow* w = Open("sunlight.k7r");
    ASSERT_NE(w, nullptr);
    // As shot first, then one stop brighter: the two saves differ by the adjustment only.
    std::string line, check;
    int result = Run(w, [&](HWND dlg) {
        line = TextIn(dlg, "view_61");
        KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_11"), "asshot.jpg");
        KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_1"), Folder().c_str());
        Shot(dlg, "saveas_dialog_raw");
        KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_1"));
    });
    EXPECT_EQ(1, result);
    EXPECT_TRUE(messages_.empty()) << messages_[0];
    EXPECT_EQ("As shot", line);
    AdjustSettings block;
    // Starting from the as-shot values and raising only the exposure keeps all other settings
    // equal between the two saves.
    ASSERT_EQ(1, w->GetAdjustSettings(ADJUST_AS_SHOT, &block));
    block.Mode = ADJUST_CUSTOM;
    block.Exposure += 1.0;
    w->SetAdjustMode(ADJUST_CUSTOM, 0);
    w->StoreAdjustSettings(&block, 1);
    ASSERT_TRUE(WaitReady(w));
    bool checkEnabled = false;
    result = Run(w, [&](HWND dlg) {
        line = TextIn(dlg, "view_61");
        // Read before the box is cleared on the next line; clearing it is what the stored 0 at the
        // end of the test reflects.
        checkEnabled = KroAutoIsEnabled(KroAutoFindInWindow(dlg, "chck_1")) == 1;
        KroAutoSetCheck(KroAutoFindInWindow(dlg, "chck_1"), 0);
        KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_11"), "plus1.jpg");
        KroAutoSetEditText(KroAutoFindInWindow(dlg, "sedt_1"), Folder().c_str());
        KroAutoPostClick(KroAutoFindInWindow(dlg, "butn_1"));
    });
    EXPECT_EQ(1, result);
    EXPECT_TRUE(messages_.empty()) << messages_[0];
    // A result of 0 means the line begins with this text; a match further in would not do.
    EXPECT_EQ(0u, line.find("With the custom setting - ")) << line;
    EXPECT_TRUE(checkEnabled) << "the window's settings differ from the file's";
    const Decoded shot = DecodeJpeg(PathOf("asshot.jpg")), plus = DecodeJpeg(PathOf("plus1.jpg"));
    ASSERT_GT(shot.Width, 0);
    EXPECT_EQ(shot.Width, plus.Width);
    // The margin is well below the rise of about 47 expected for mid-grey, because highlights
    // already near 255 can hardly get brighter.
    EXPECT_GT(plus.Mean, shot.Mean + 15) << shot.Mean << " -> " << plus.Mean;
    // Both landed in the browsed folder and are listed.
    std::vector<std::string> expected = {"asshot.jpg", "grey.jpg", "plus1.jpg", "sunlight.k7r"};
    // The list catches up only while messages are pumped, so it is polled. The comparison is
    // repeated afterwards to print both lists on a mismatch.
    EXPECT_TRUE(PumpUntil([&] { return ListedNames(frame_.get()) == expected; }, 20000));
    EXPECT_EQ(expected, ListedNames(frame_.get()));
    // With -1 as default, a missing key cannot pass for a stored 0.
    EXPECT_EQ("0", std::to_string(GetPrivateProfileIntA("USER", "bCheckSaveSetting", -1, g_SettingsFile)));
}

}  // namespace
