// Saving ordinary pictures from the preview window: the question before an
// overwrite, the adjusted pixels written over the file and the window back
// as shot, the file's own pixels for an unadjusted save, turned and halved
// saves, TIFF depths, a cancelled save, a full disk, and the main window's
// reload. The files the test keeps in <testdata>/out are checked natively
// with ImageMagick by PreviewSaveCheck.sh afterwards.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "BrowserMessages.h"
#include "ImageFileOps.h"
#include "PreviewTestSupport.h"
#include "RenderLock.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace {

using namespace previewtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

std::string WineFolder(const std::string& unixPath) {
    std::string s = "Z:" + unixPath;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}
std::string DataFolder() { return WineFolder(SAVE_TESTDATA); }
std::string OutFolder() { return DataFolder() + "\\out"; }
std::string TinyDisk() { return DataFolder() + "\\tiny"; }
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Pixels {
    int Width = 0, Height = 0, Bits = 0;
    std::vector<uint8_t> Data;   // rows of B, G, R (8 or 16 bits a sample)
    bool Empty() const { return Data.empty(); }
    // Mean of all samples on a 0..255 scale.
    double Mean() const {
        if (Data.empty()) return -1;
        double sum = 0;
        size_t n = 0;
        if (Bits == 48) {
            const uint16_t* p = (const uint16_t*)Data.data();
            for (size_t i = 0; i < Data.size() / 2; ++i, ++n) sum += p[i] / 257.0;
        } else {
            for (uint8_t v : Data) sum += v, ++n;
        }
        return sum / n;
    }
    // B, G, R of a pixel (8-bit pictures).
    const uint8_t* At(int x, int y) const { return &Data[((size_t)y * Width + x) * 3]; }
};

// A file decoded by the image model, its layer read at its own depth.
Pixels Decode(const std::string& path) {
    Pixels px;
    KROOBJ image = OpenImageFile(path.c_str());
    if (!image) return px;
    px.Bits = (int)KroCall(image, KRO_IMAGE_GET_BIT_DEPTH);
    if (px.Bits != 48) px.Bits = 24;
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    KroRect b = {0, 0, 0, 0};
    if (layer) KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    px.Width = b.Right - b.Left;
    px.Height = b.Bottom - b.Top;
    if (layer && px.Width > 0 && px.Height > 0) {
        px.Data.resize((size_t)px.Width * px.Height * (px.Bits / 8));
        PixelBufferDesc d = {1, px.Data.data(), b.Left, b.Top, b.Right, b.Bottom, px.Bits, px.Width * (px.Bits / 8)};
        if (!KroCall(layer, KRO_RASTER_READ, (intptr_t)&d)) px.Data.clear();
    }
    Kro0Release(image);
    return px;
}

// Holds a file's per-file lock, so that a save waits for it (and its
// progress dialog stays up) until Release.
class HeldFileLock {
public:
    explicit HeldFileLock(const std::string& path) {
        if (CreateFileLockEvents(path.c_str(), &lock_, &cancel_))
            held_ = WaitForFileLock(lock_, cancel_, nullptr, nullptr) == FILE_LOCK_TAKEN;
    }
    ~HeldFileLock() {
        Release();
        if (lock_) CloseHandle(lock_);
        if (cancel_) CloseHandle(cancel_);
    }
    bool Held() const { return held_; }
    void Release() {
        if (held_) ReleaseFileLock(lock_);
        held_ = false;
    }

private:
    HANDLE lock_ = nullptr, cancel_ = nullptr;
    bool held_ = false;
};

// What a driver thread saw of the modal windows of one save.
struct SaveRun {
    bool Asked = false;            // the overwrite question came up
    std::string AskedPath;         // its "view_22"
    bool Progress = false;         // the progress dialog came up
    std::vector<std::string> Messages;   // message boxes, first lines
};

class PreviewSaveTest : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        for (const char* f : {"grey.jpg", "pattern.jpg", "pattern8.tif", "pattern16.tif"})
            ASSERT_TRUE(CopyFileA((DataFolder() + "\\" + f).c_str(), PathOf(f).c_str(), FALSE)) << f;
        CreateDirectoryA(OutFolder().c_str(), nullptr);
        // The files of an earlier run would pass the native check for this one.
        static bool cleared = false;
        if (!cleared) {
            for (const std::string& f : FileNamesIn(OutFolder())) DeleteFileA((OutFolder() + "\\" + f).c_str());
            cleared = true;
        }
    }
    CPreviewWindow* Open(const std::string& name) {
        const int index = IndexOf(name);
        if (index < 0) return nullptr;
        CPreviewWindow* w = OpenPreview(index);
        if (w && !WaitReady(w)) return nullptr;
        return w;
    }
    // The custom block with the exposure, and the window in custom mode.
    static void SetExposure(CPreviewWindow* w, double stops) {
        AdjustSettings block = w->GetCustomSettings();
        block.Mode = ADJUST_CUSTOM;
        block.Exposure = stops;
        w->StoreAdjustSettings(&block, 1);
        if (w->GetAdjustMode() != ADJUST_CUSTOM) w->OnCommand(ID_MODE_CUSTOM, 0);
        ASSERT_TRUE(WaitReady(w));
        ASSERT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
    }
    // Runs save (which shows the modal windows) while a driver thread answers
    // the overwrite question with `answer` ("butn_Yes", "butn_No", or "" for
    // none expected), closes every message box, and calls `whileProgress`
    // (from the driver thread) once the progress dialog is up.
    SaveRun RunSave(std::function<void()> save, const std::string& answer,
                    std::function<void(HWND)> whileProgress = nullptr, const char* shotName = nullptr) {
        SaveRun run;
        std::atomic<bool> done(false);
        std::thread driver([&] {
            bool answered = false;
            bool progressSeen = false;
            while (!done) {
                if (!answered) {
                    // A question nobody expected is answered no.
                    if (HWND ask = KroAutoWaitWindow("SaveNormalFile.wui", 20)) {
                        run.Asked = true;
                        run.AskedPath = TextIn(ask, "view_22");
                        if (shotName) SaveScreenshotIn(ask, "preview", shotName, 100);
                        // Enter never overwrites: the question stays.
                        PostMessageA(ask, WM_COMMAND, IDOK, 0);
                        Sleep(150);
                        if (!IsWindow(ask)) run.Messages.push_back("closed by Enter");
                        KroAutoClick(KroAutoFindInWindow(ask, answer.empty() ? "butn_No" : answer.c_str()));
                        KroAutoWaitWindowGone(ask, 3000);
                        answered = true;
                    }
                }
                if (!progressSeen) {
                    HWND progress = KroAutoWaitWindow("Progressdlg.wui", 20);
                    if (!progress) progress = KroAutoWaitWindow("progress.wui", 20);
                    if (progress) {
                        progressSeen = true;
                        run.Progress = true;
                        if (whileProgress) whileProgress(progress);
                    }
                }
                if (HWND box = KroAutoWaitWindow("warning.wui", 20)) {
                    run.Messages.push_back(TextIn(box, "view_21").empty() ? TextIn(box, "view_2")
                                                                          : TextIn(box, "view_21"));
                    KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
                    KroAutoWaitWindowGone(box, 3000);
                }
            }
        });
        save();
        done = true;
        driver.join();
        return run;
    }
    void OpenOn(int expected) { OpenFolder(expected); }
    // The window's "Btn_SaveFile" clicked as the user clicks it (it runs the save's modal windows).
    static void ClickSaveFile(CPreviewWindow* w) {
        KROOBJ button = KroAutoFind(w->GetForm(), "Btn_SaveFile");
        ASSERT_NE(button, 0u);
        ASSERT_EQ(KroAutoIsEnabled(button), 1) << "the save button is greyed";
        ASSERT_TRUE(KroAutoClick(button));
    }
};

// The overwrite of a JPEG asks first and shows the file's path; No writes
// nothing and keeps the adjustment; Yes writes the adjusted picture over the
// file (one stop brighter on mid-grey), under the progress dialog, and the
// window shows the new file as shot.
TEST_F(PreviewSaveTest, AnOverwriteAsksFirstThenWritesTheAdjustedPictureAndShowsItAsShot) {
    OpenOn(4);
    CPreviewWindow* w = Open("grey.jpg");
    ASSERT_NE(w, nullptr);
    const std::string path = PathOf("grey.jpg");
    const std::string original = TempFolder::ReadFile(path);
    const double asShot = Decode(path).Mean();
    ASSERT_NEAR(asShot, 128, 2);
    SetExposure(w, 1.0);
    ASSERT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
    const std::vector<std::string> before = FileNamesIn(Folder());

    SaveRun no = RunSave([&] { ClickSaveFile(w); }, "butn_No", nullptr, "save_overwrite_question");
    EXPECT_TRUE(no.Asked);
    EXPECT_FALSE(no.Progress);
    EXPECT_TRUE(no.Messages.empty()) << no.Messages[0];
    EXPECT_NE(no.AskedPath.find("grey.jpg"), std::string::npos) << no.AskedPath;
    EXPECT_EQ(no.AskedPath.substr(0, 2), path.substr(0, 2)) << no.AskedPath;
    EXPECT_EQ(TempFolder::ReadFile(path), original);
    EXPECT_EQ(FileNamesIn(Folder()), before);
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);

    // Yes: the save waits for the file's lock, so the progress dialog is seen.
    HeldFileLock lock(path);
    ASSERT_TRUE(lock.Held());
    SaveRun yes = RunSave([&] { ClickSaveFile(w); }, "butn_Yes", [&](HWND progress) {
        SaveScreenshotIn(progress, "preview", "save_progress", 150);
        lock.Release();
    });
    EXPECT_TRUE(yes.Asked);
    EXPECT_TRUE(yes.Progress);
    EXPECT_TRUE(yes.Messages.empty()) << yes.Messages[0];
    EXPECT_EQ(w->GetLastSaveError(), 0);
    EXPECT_NE(TempFolder::ReadFile(path), original);
    EXPECT_EQ(FileNamesIn(Folder()), before) << "a temporary file is left";
    Pixels saved = Decode(path);
    ASSERT_EQ(saved.Width, 240);
    ASSERT_EQ(saved.Height, 160);
    // One stop more light: mid-grey (0.216 linear) doubled is about 175 in sRGB.
    EXPECT_GT(saved.Mean(), 160) << saved.Mean();
    EXPECT_LT(saved.Mean(), 190) << saved.Mean();
    // The window reloads the new file as shot.
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_AS_SHOT);
    EXPECT_EQ(KroAutoGetCheck(KroAutoFind(w->GetForm(), "rado_1")), 1) << "the mode choice does not show as shot";
    EXPECT_EQ(ImagePath(w->GetSourceImage()), path);
    char label[260] = "";
    KROOBJ reread = OpenImageFile(path.c_str());
    ASSERT_NE(reread, 0u);
    CImageObject::GetSettingsLabel(reread, label, sizeof label);
    double exposure = 0;
    EXPECT_TRUE(CImageObject::GetStoredExposure(reread, &exposure));
    Kro0Release(reread);
    EXPECT_STREQ(label, "Custom");
    EXPECT_NEAR(exposure, 1.0, 1e-6);
    // A file without a quality of its own is saved with quality index 8, and says so.
    char quality[32] = "";
    reread = OpenImageFile(path.c_str());
    CImageObject::GetQualityText(reread, quality, sizeof quality);
    Kro0Release(reread);
    EXPECT_STREQ(quality, "8");
    ASSERT_TRUE(CopyFileA(path.c_str(), (OutFolder() + "\\overwrite_plus1.jpg").c_str(), FALSE));
}

// Enter in the question does nothing; Esc answers no.
TEST_F(PreviewSaveTest, EscapeAnswersNoAndEnterDoesNothing) {
    OpenOn(4);
    CPreviewWindow* w = Open("pattern.jpg");
    ASSERT_NE(w, nullptr);
    const std::string original = TempFolder::ReadFile(PathOf("pattern.jpg"));
    bool found = false;
    bool openAfterEnter = false;
    RunDriven([&] { EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 0, nullptr, 8, 0, 1), 0); }, "SaveNormalFile.wui",
              [&](HWND ask) {
                  PostMessageA(ask, WM_COMMAND, IDOK, 0);
                  Sleep(200);
                  openAfterEnter = IsWindow(ask) != 0;
                  PostMessageA(ask, WM_COMMAND, IDCANCEL, 0);
                  KroAutoWaitWindowGone(ask, 3000);
              },
              &found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(TempFolder::ReadFile(PathOf("pattern.jpg")), original);
}

// A full disk: the message says so, the original is byte for byte as it
// was, no temporary file is left, and the window keeps its adjustment.
TEST_F(PreviewSaveTest, AFullDiskKeepsTheOriginalAndTheAdjustment) {
    const std::string disk = TinyDisk();
    if (!Exists(disk + "\\mounted.txt")) GTEST_SKIP() << "no small disk at " << disk;
    for (const std::string& f : FileNamesIn(disk))
        if (f != "mounted.txt") DeleteFileA((disk + "\\" + f).c_str());
    const std::string path = disk + "\\grey.jpg";
    ASSERT_TRUE(CopyFileA((DataFolder() + "\\grey.jpg").c_str(), path.c_str(), FALSE));
    frame_.reset(new CBrowserFrame(disk.c_str()));
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == 1 &&
                                       frame_->GetItemImage(0); }, 20000));
    CPreviewWindow* w = OpenPreview(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    // The rest of the disk filled up.
    {
        HANDLE f = CreateFileA((disk + "\\filler.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        std::vector<char> block(4096, 'x');
        DWORD written = 0;
        while (WriteFile(f, block.data(), (DWORD)block.size(), &written, nullptr) && written == block.size()) {
        }
        for (int i = 0; i < 4096 && WriteFile(f, block.data(), 1, &written, nullptr) && written == 1; ++i) {
        }
        CloseHandle(f);
    }
    const std::string original = TempFolder::ReadFile(path);
    const std::vector<std::string> before = FileNamesIn(disk);
    SetExposure(w, 1.0);
    SaveRun run = RunSave([&] { ClickSaveFile(w); }, "butn_Yes");
    EXPECT_TRUE(run.Asked);
    ASSERT_EQ(run.Messages.size(), 1u);
    EXPECT_NE(run.Messages[0].find(GetResString(1131)), std::string::npos) << run.Messages[0];
    EXPECT_EQ(w->GetLastSaveError(), SAVE_ERROR_DISK_FULL);
    EXPECT_EQ(TempFolder::ReadFile(path), original);
    EXPECT_EQ(FileNamesIn(disk), before) << "a temporary file is left on the full disk";
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
    EXPECT_DOUBLE_EQ(w->GetCustomSettings().Exposure, 1.0);
    frame_.reset();
    Pump();
    DeleteFileA((disk + "\\filler.bin").c_str());
    DeleteFileA(path.c_str());
}

// Cancelling in the progress dialog writes nothing and leaves no file behind.
TEST_F(PreviewSaveTest, CancelLeavesNoFile) {
    OpenOn(4);
    CPreviewWindow* w = Open("pattern.jpg");
    ASSERT_NE(w, nullptr);
    SetExposure(w, 0.5);
    const std::string target = OutFolder() + "\\cancelled.tif";
    DeleteFileA(target.c_str());
    const std::vector<std::string> before = FileNamesIn(OutFolder());
    HeldFileLock lock(PathOf("pattern.jpg"));
    ASSERT_TRUE(lock.Held());
    int result = -1;
    SaveRun run = RunSave([&] { result = w->SaveImage(SAVE_OPTION_TIFF16, 0, 0, target.c_str(), 8, 0, 0); }, "",
                          [&](HWND progress) {
                              KROOBJ cancel = KroAutoFindInWindow(progress, "butn_cancel");
                              if (!cancel) cancel = KroAutoFindInWindow(progress, "butn_Cancel");
                              KroAutoClick(cancel);
                              KroAutoWaitWindowGone(progress, 5000);
                          });
    lock.Release();
    EXPECT_TRUE(run.Progress);
    EXPECT_TRUE(run.Messages.empty()) << run.Messages[0];
    EXPECT_EQ(result, 0);
    EXPECT_EQ(w->GetLastSaveError(), CPreviewWindow::SAVE_FAILED_CANCELLED);
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(FileNamesIn(OutFolder()), before);
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
}

// A cancel while the file is being written (the second half of the range)
// leaves neither a new file nor a temporary one, and an existing target as
// it was.
struct CancelInWrite {
    int32_t Last = -1;
    static void Progress(int32_t value, void* user) { ((CancelInWrite*)user)->Last = value; }
    static int32_t Cancel(void* user) { return ((CancelInWrite*)user)->Last > 50 ? 1 : 0; }
};

TEST_F(PreviewSaveTest, ACancelWhileWritingLeavesNoFileAndKeepsAnExistingTarget) {
    OpenOn(4);
    CPreviewWindow* w = Open("pattern.jpg");
    ASSERT_NE(w, nullptr);
    SetExposure(w, 0.5);
    const std::string fresh = OutFolder() + "\\cancelled_write.jpg";
    const std::string existing = PathOf("grey.jpg");
    const std::string original = TempFolder::ReadFile(existing);
    DeleteFileA(fresh.c_str());
    const std::vector<std::string> outBefore = FileNamesIn(OutFolder()), before = FileNamesIn(Folder());
    for (const std::string& target : {fresh, existing}) {
        CancelInWrite state;
        DevelopProgress progress = {0, 100, CancelInWrite::Progress, CancelInWrite::Cancel, &state};
        EXPECT_EQ(w->SaveWithAdjustments(w->GetDisplayedImage(), target.c_str(), SAVE_OPTION_JPEG, 0, 0, 8, &progress),
                  0) << target;
        EXPECT_GT(state.Last, 50) << "the write never started: " << target;
        EXPECT_EQ(w->GetLastSaveError(), CPreviewWindow::SAVE_FAILED_CANCELLED) << target;
    }
    EXPECT_FALSE(Exists(fresh));
    EXPECT_EQ(FileNamesIn(OutFolder()), outBefore);
    EXPECT_EQ(FileNamesIn(Folder()), before);
    EXPECT_EQ(TempFolder::ReadFile(existing), original);
    // Without the cancel the same save writes.
    EXPECT_EQ(w->SaveWithAdjustments(w->GetDisplayedImage(), fresh.c_str(), SAVE_OPTION_JPEG, 0, 0, 8, nullptr), 1);
    EXPECT_EQ(Decode(fresh).Width, 300);
    DeleteFileA(fresh.c_str());
}

// Unadjusted and unturned, the file's own decoded pixels are written; turned
// a quarter and halved, 300 x 200 becomes 100 x 150 with the top left corner
// at the bottom left; a TIFF is written at the depth asked for.
TEST_F(PreviewSaveTest, PixelsSizesAndDepthsOfSavesToNewFiles) {
    OpenOn(4);
    CPreviewWindow* w = Open("pattern.jpg");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetAdjustMode(), ADJUST_AS_SHOT);
    const Pixels decoded = Decode(PathOf("pattern.jpg"));
    ASSERT_EQ(decoded.Width, 300);

    const std::string copy = OutFolder() + "\\asshot_copy.tif";
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_TIFF8, 0, 0, copy.c_str(), 8, 0, 0), 1);
    Pixels copied = Decode(copy);
    EXPECT_EQ(copied.Bits, 24);
    EXPECT_EQ(copied.Width, 300);
    EXPECT_EQ(copied.Height, 200);
    EXPECT_TRUE(copied.Data == decoded.Data) << "the unadjusted save is not the file's own pixels";

    // 16 bits a channel and 8 bits a channel, as shot.
    const std::string t16 = OutFolder() + "\\asshot16.tif", t8 = OutFolder() + "\\asshot8.tif";
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_TIFF16, 0, 0, t16.c_str(), 8, 0, 0), 1);
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 0, (OutFolder() + "\\asshot.jpg").c_str(), 10, 0, 0), 1);
    EXPECT_EQ(Decode(t16).Bits, 48);
    // A colour space chosen for the file is named in it.
    const std::string adobe = OutFolder() + "\\adobe.jpg";
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 3, adobe.c_str(), 8, 0, 0), 1);
    char space[64] = "";
    KROOBJ named = OpenImageFile(adobe.c_str());
    CImageObject::GetColorSpaceName(named, space, sizeof space);
    Kro0Release(named);
    EXPECT_STREQ(space, "AdobeRGB(1998)");
    // A quality index out of range is written as the best one, and the file says so.
    const std::string best = OutFolder() + "\\best.jpg";
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 99, best.c_str(), 20, 0, 0), 1);
    char quality[32] = "";
    named = OpenImageFile(best.c_str());
    CImageObject::GetQualityText(named, quality, sizeof quality);
    Kro0Release(named);
    EXPECT_STREQ(quality, "12");

    // Turned a quarter to the left, half size.
    w->Rotate(1);
    ASSERT_TRUE(WaitReady(w));
    ASSERT_EQ(w->GetRotation(), 90);
    const std::string half = OutFolder() + "\\turned_half.jpg";
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, OUTPUT_RESIZE_HALF, 0, half.c_str(), 10, 0, 0), 1);
    Pixels turned = Decode(half);
    ASSERT_EQ(turned.Width, 100);
    ASSERT_EQ(turned.Height, 150);
    // The white block (top left, 60 x 40) is at the bottom left now: 20 x 30 at half size.
    const uint8_t* corner = turned.At(5, 145);
    const uint8_t* opposite = turned.At(5, 5);
    EXPECT_GT(corner[0] + corner[1] + corner[2], 700);
    EXPECT_LT(opposite[0] + opposite[1] + opposite[2], 600);
    // Doubled as 8-bit TIFF.
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_TIFF8, OUTPUT_RESIZE_DOUBLE, 0, t8.c_str(), 8, 0, 0), 1);
    Pixels doubled = Decode(t8);
    EXPECT_EQ(doubled.Bits, 24);
    EXPECT_EQ(doubled.Width, 400);
    EXPECT_EQ(doubled.Height, 600);
    // The 16-bit save is the same processing as the 8-bit one, at 16 bits.
    EXPECT_NEAR(Decode(t16).Mean(), doubled.Mean(), 1.0);
    // The source file itself is untouched by saves to other files.
    EXPECT_EQ(TempFolder::ReadFile(PathOf("pattern.jpg")), TempFolder::ReadFile(DataFolder() + "\\pattern.jpg"));
}

// The save button keeps a TIFF's depth: 16 bits stay 16, 8 stay 8.
TEST_F(PreviewSaveTest, TheSaveButtonKeepsATiffsDepth) {
    OpenOn(4);
    for (const char* name : {"pattern16.tif", "pattern8.tif"}) {
        CPreviewWindow* w = Open(name);
        ASSERT_NE(w, nullptr) << name;
        // The window's own processing as shot, for what -0.5 is compared with.
        const std::string reference = OutFolder() + "\\reference_" + name;
        ASSERT_EQ(w->SaveImage(SAVE_OPTION_TIFF16, 0, 0, reference.c_str(), 8, 0, 0), 1);
        const double before = Decode(reference).Mean();
        const int bits = Decode(PathOf(name)).Bits;
        SetExposure(w, -0.5);
        SaveRun run = RunSave([&] { ClickSaveFile(w); }, "butn_Yes");
        EXPECT_TRUE(run.Asked) << name;
        EXPECT_TRUE(run.Messages.empty()) << name << ": " << run.Messages[0];
        Pixels saved = Decode(PathOf(name));
        EXPECT_EQ(saved.Bits, bits) << name;
        EXPECT_EQ(saved.Width, 300) << name;
        EXPECT_LT(saved.Mean(), before - 5) << name;
        ASSERT_TRUE(WaitReady(w));
        EXPECT_EQ(w->GetAdjustMode(), ADJUST_AS_SHOT);
        ASSERT_TRUE(CopyFileA(PathOf(name).c_str(), (OutFolder() + "\\button_" + name).c_str(), FALSE));
        ASSERT_TRUE(ClosePreview(w));
    }
}

// A save into the folder the main window shows makes it list the folder
// again (the new file appears); a save elsewhere does not. The main window's
// reload requests are counted on their way to it.
LONG g_ReloadRequests = 0;
WNDPROC g_FrameProc = nullptr;
LRESULT CALLBACK CountingFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_RELOAD_FOLDER) InterlockedIncrement(&g_ReloadRequests);
    return CallWindowProcA(g_FrameProc, hwnd, msg, wParam, lParam);
}

TEST_F(PreviewSaveTest, ASaveIntoTheMainWindowsFolderReloadsItElsewhereNot) {
    OpenOn(4);
    CPreviewWindow* w = Open("pattern.jpg");
    ASSERT_NE(w, nullptr);
    g_ReloadRequests = 0;
    g_FrameProc = (WNDPROC)SetWindowLongPtrA(frame_->m_hWnd, GWLP_WNDPROC, (LONG_PTR)CountingFrameProc);
    ASSERT_NE(g_FrameProc, nullptr);
    const std::string here = PathOf("pattern copy.jpg");
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 0, here.c_str(), 8, 0, 0), 1);
    // (The folder tree's watcher may ask for a reload of its own as well.)
    EXPECT_TRUE(PumpUntil([&] { return g_ReloadRequests >= 1; }, 5000));
    EXPECT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == 5 &&
                                       frame_->FindItemByPath(here.c_str()) >= 0; }, 10000))
        << frame_->GetItemCount();
    PumpFor(1500);
    const LONG settled = g_ReloadRequests;

    TempFolder elsewhere;
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 0, elsewhere.File("away.jpg").c_str(), 8, 0, 0), 1);
    EXPECT_TRUE(Exists(elsewhere.File("away.jpg")));
    PumpFor(1500);
    EXPECT_EQ(g_ReloadRequests, settled) << "a save elsewhere reloaded the main window";
    // The folder named in other case is the same folder.
    std::string upper = Folder();
    CharUpperA(&upper[0]);
    EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 0, (upper + "\\CASE.JPG").c_str(), 8, 0, 0), 1);
    EXPECT_TRUE(PumpUntil([&] { return g_ReloadRequests > settled; }, 5000));
    PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == 6; }, 10000);
    SetWindowLongPtrA(frame_->m_hWnd, GWLP_WNDPROC, (LONG_PTR)g_FrameProc);
}

// With the album flag (as the save-as dialog asks) the progress dialog shows
// the picture beside the bar.
TEST_F(PreviewSaveTest, TheAlbumProgressDialogShowsThePicture) {
    OpenOn(4);
    CPreviewWindow* w = Open("pattern.jpg");
    ASSERT_NE(w, nullptr);
    SetExposure(w, 0.3);
    const std::string target = OutFolder() + "\\album.jpg";
    HeldFileLock lock(PathOf("pattern.jpg"));
    ASSERT_TRUE(lock.Held());
    int result = -1;
    bool album = false;
    SaveRun run = RunSave([&] { result = w->SaveImage(SAVE_OPTION_JPEG, 0, 0, target.c_str(), 8, 1, 0); }, "",
                          [&](HWND progress) {
                              album = KroAutoFindInWindow(progress, "albm_1") != 0;
                              SaveScreenshotIn(progress, "preview", "save_progress_album", 300);
                              lock.Release();
                          });
    EXPECT_TRUE(run.Progress);
    EXPECT_TRUE(album);
    EXPECT_TRUE(run.Messages.empty()) << run.Messages[0];
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Decode(target).Width, 300);
}

// The save-as button and the Save As command open the save-as dialog on the
// window's picture; cancelling it writes nothing.
TEST_F(PreviewSaveTest, TheSaveAsButtonAndCommandOpenTheSaveAsDialog) {
    OpenOn(4);
    CPreviewWindow* w = Open("pattern.jpg");
    ASSERT_NE(w, nullptr);
    SetExposure(w, 0.5);
    const std::vector<std::string> before = FileNamesIn(Folder());
    KROOBJ button = KroAutoFind(w->GetForm(), "Btn_SaveImageAs");
    ASSERT_NE(button, 0u);
    ASSERT_EQ(KroAutoIsEnabled(button), 1);
    const std::function<void()> ways[] = {
        [&] { KroAutoClick(button); },
        [&] { SendMessageA(w->GetHwnd(), WM_COMMAND, ID_SAVE_AS, 0); },
    };
    for (int way = 0; way < 2; ++way) {
        bool found = false;
        std::string name;
        RunDriven(ways[way], "Save_As.wui",
                  [&](HWND dialog) {
                      name = TextIn(dialog, "sedt_11");
                      KroAutoClick(KroAutoFindInWindow(dialog, "butn_2"));
                      KroAutoWaitWindowGone(dialog, 3000);
                  },
                  &found);
        EXPECT_TRUE(found) << way;
        EXPECT_NE(name.find("pattern"), std::string::npos) << way << ": " << name;
        EXPECT_EQ(FileNamesIn(Folder()), before) << way;
        EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM) << way;
    }
}

// Raw files are not saved here, and nothing is asked for them.
TEST_F(PreviewSaveTest, ARawFileIsNotSavedHere) {
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\sunlight.k7r").c_str(), PathOf("sunlight.k7r").c_str(), FALSE));
    OpenOn(5);
    CPreviewWindow* w = Open("sunlight.k7r");
    ASSERT_NE(w, nullptr);
    const std::string original = TempFolder::ReadFile(PathOf("sunlight.k7r"));
    SaveRun run = RunSave([&] { EXPECT_EQ(w->SaveImage(SAVE_OPTION_JPEG, 0, 0, nullptr, 8, 0, 1), 0); }, "");
    EXPECT_FALSE(run.Asked);
    EXPECT_FALSE(run.Progress);
    EXPECT_EQ(TempFolder::ReadFile(PathOf("sunlight.k7r")), original);
}

}  // namespace
