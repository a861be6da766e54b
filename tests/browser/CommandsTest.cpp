// The main window's commands on the sample pictures, driven as a user does:
// items clicked through the automation interface, commands posted with
// their menu ids. Each test reads back what the files on disk hold (raw
// marks and stored turns read by opening the file again, read-only
// attributes, JPEG pixels against jpegtran's lossless turn), what the list
// shows, the menu states and "Lumvex.ini". Screenshots of the context menu
// and the status line go to build/artifacts/browser/.
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BrowserFrame.h"
#include "BrowserMessages.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "ImageFileOps.h"
#include "ImageProperties.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "RenderLock.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "jpegtransform_util.h"

namespace {

using namespace frametest;

// Registered during static initialization, because gtest must know an environment before
// RUN_ALL_TESTS starts. gtest takes ownership of the pointer and deletes it, so nothing here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// The item counts expected below follow from this set of five: three raw files, one JPEG and one
// TIFF, with only kMarkedRaw marked at the start.
const char kRaw[] = "sunlight.k7r";
const char kRaw2[] = "incandescent-portrait.k7r";
const char kMarkedRaw[] = "shade-14bit.k7r";   // ships marked
const char kJpeg[] = "scene.jpg";
const char kTiff[] = "scene.tif";

// SetUp only prepares the folder and the settings. A test calls Open itself, so it can first
// change files on disk, such as their attributes, and have the window load them in that state.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopySamples(temp_.Path()));
        UseSettingsIn(temp_);
        Pump();
    }
    // The window goes first, while its folder and settings file still exist. The read-only
    // attributes that the lock tests set are then cleared, since Windows refuses to delete a
    // read-only file.
    void TearDown() override {
        frame_.reset();
        Pump();
        for (const std::string& f : SampleFiles()) SetFileAttributesA(temp_.File(f).c_str(), FILE_ATTRIBUTE_NORMAL);
        // The path points into this test's folder and must not carry over into the next test.
        g_SettingsFile[0] = 0;
    }
    // Returns void because gtest's ASSERT macros leave the function they stand in with a plain
    // return; Select is void for the same reason.
    void Open() {
        frame_.reset(new CBrowserFrame(temp_.Path().c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        ASSERT_TRUE(PumpUntilSamplesLoaded(frame_.get()));
        album_ = KroAutoFindInWindow(frame_->m_hWnd, "albm_1");
        ASSERT_NE(album_, 0u);
    }
    // Posts a menu command and lets it run.
    void Post(int id) {
        // Posted rather than sent, so the command runs from the message loop inside PumpFor, as a
        // real menu choice does. If the command opens a modal box, this call does not return until
        // the box is closed, which is what AnsweringBoxes is for.
        PostMessageA(frame_->m_hWnd, WM_COMMAND, id, 0);
        PumpFor(150);
    }
    // Looked up by full path on each call, because filters and sorting change an item's index.
    int IndexOf(const char* name) { return frame_->FindItemByPath(temp_.File(name).c_str()); }
    CThumbCell* Cell(const char* name) { return frame_->GetThumbList()->GetItem(IndexOf(name)); }
    // Clicks the items as the user does: the first alone, the others with Ctrl.
    void Select(std::vector<const char*> names) {
        bool first = true;
        for (const char* n : names) {
            ASSERT_GE(IndexOf(n), 0) << n;
            // A click without a key replaces the earlier selection and a Ctrl click adds to it:
            // {kRaw, kJpeg} gives one click with 0 and one with MK_CONTROL. The count check at the
            // end also shows that nothing of the old selection is left.
            ASSERT_EQ(KroAutoAlbumClickItem(album_, IndexOf(n), first ? 0 : MK_CONTROL), 1) << n;
            first = false;
        }
        PumpFor(100);
        ASSERT_EQ(frame_->GetThumbList()->GetSelectedCount(), (int)names.size());
    }
    // Names come in the order the list walks its selection, not in click order, so a comparison
    // with several names depends on the sort order. NextSelected moves the cursor on, and a cursor
    // of 0 ends the walk.
    std::vector<std::string> Selected() {
        std::vector<std::string> names;
        CThumbList* list = frame_->GetThumbList();
        int cursor = list->LoadSelection();
        while (cursor) {
            CThumbCell* c = list->GetItem(list->NextSelected(cursor));
            char name[MAX_PATH] = "";
            if (c && c->GetName(name, sizeof name)) names.push_back(name);
        }
        return names;
    }
    // The mark and the stored turn as the raw file holds them, read afresh.
    int FileMark(const char* name) {
        // Opening the file again keeps the answer independent of the image the window holds in
        // memory. -1 means the file did not open, which no test can mistake for unmarked (0) or
        // marked (1).
        KROOBJ image = OpenImageFile(temp_.File(name).c_str());
        int mark = image ? CImageObject::GetMark(image) : -1;
        Kro0Release(image);
        return mark;
    }
    int FileOrientation(const char* name) {
        KROOBJ image = OpenImageFile(temp_.File(name).c_str());
        int degrees = -1;
        // A file that opens but yields no orientation counts as 0 degrees; -1 is left for a file
        // that did not open.
        if (image && !CImageObject::GetOrientation(image, &degrees)) degrees = 0;
        Kro0Release(image);
        return degrees;
    }
    UINT MenuState(int id) {
        HMENU menu = GetMenu(frame_->m_hWnd);
        // No one really opens the menu here, so the message is sent by hand to make the window
        // bring its items up to date before they are read. Without it the states would be those of
        // the last time the menu was initialized.
        SendMessageA(frame_->m_hWnd, WM_INITMENU, (WPARAM)menu, 0);
        return GetMenuState(menu, id, MF_BYCOMMAND);
    }
    bool Greyed(int id) { return (MenuState(id) & MF_GRAYED) != 0; }
    bool Checked(int id) { return (MenuState(id) & MF_CHECKED) != 0; }
    std::string MenuText(int id) {
        // The captions of Mark and Lock change with the selection, so they too need the menu
        // initialized before they are read.
        SendMessageA(frame_->m_hWnd, WM_INITMENU, (WPARAM)GetMenu(frame_->m_hWnd), 0);
        char text[128] = "";
        GetMenuStringA(GetMenu(frame_->m_hWnd), id, text, sizeof text, MF_BYCOMMAND);
        return text;
    }
    int Enabled(const char* control) { return KroAutoIsEnabled(KroAutoFindInWindow(frame_->m_hWnd, control)); }

    TempFolder temp_;
    std::unique_ptr<CBrowserFrame> frame_;
    KROOBJ album_ = 0;
};

// Keeps a file open with no sharing, so that no one can write it.
class FileHeldOpen {
public:
    // Share mode 0 makes every other open fail while the handle lives, reads included, so tests
    // read the file back only after this object's scope has ended. The open itself fails if
    // someone already has the file open, hence the Ok() check in each test.
    explicit FileHeldOpen(const std::string& path)
        : m_File(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~FileHeldOpen() {
        // CreateFile reports failure with INVALID_HANDLE_VALUE, not with null.
        if (m_File != INVALID_HANDLE_VALUE) CloseHandle(m_File);
    }
    bool Ok() const { return m_File != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_File;
};

// Answers every message box that comes up while `run` runs; counts them.
int AnsweringBoxes(std::function<void()> run, std::string* lastText = nullptr) {
    std::atomic<bool> done(false);
    std::atomic<int> boxes(0);
    // A plain string is enough: only the driver thread writes it, and this thread reads it after
    // join.
    std::string text;
    // The box runs its modal loop on the thread that called `run`, which therefore cannot close
    // it. A second thread looks for it, reads its text and posts the close.
    std::thread driver([&] {
        while (!done) {
            // The short wait also bounds how long the thread takes to notice `done`.
            HWND box = KroAutoWaitWindow("warning.wui", 50);
            if (!box) continue;
            text = TextIn(box, "view_21");
            ++boxes;
            PostMessageA(box, WM_CLOSE, 0, 0);
            // Waiting until the box is gone keeps the next round from finding the same box and
            // counting it twice.
            KroAutoWaitWindowGone(box, 3000);
        }
    });
    run();
    // Leaves time for a box that comes up shortly after `run` has returned, before the driver is
    // told to stop.
    PumpFor(300);
    done = true;
    driver.join();
    if (lastText) *lastText = text;
    return boxes;
}

TEST_F(CommandsTest, SelectionCommandsAndTheirStatusTexts) {
    // Set before Open, so the list has to pick the lock up from the file's attributes while
    // loading.
    ASSERT_TRUE(SetFileAttributesA(temp_.File(kTiff).c_str(), FILE_ATTRIBUTE_READONLY));
    Open();
    HWND w = frame_->m_hWnd;
    EXPECT_TRUE(Greyed(ID_SELECT_NONE));
    EXPECT_FALSE(Greyed(ID_SELECT_ALL));
    Post(ID_SELECT_ALL);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 5);
    std::string status = TextIn(w, "view_6");
    // rfind with position 0 can match only at the start, so this is a "begins with" test; the
    // total size that follows is left open.
    EXPECT_EQ(status.rfind(std::string("5  ") + GetResString(11) + "  (", 0), 0u) << status;
    EXPECT_NE(status.find(" MB)"), std::string::npos) << status;
    EXPECT_EQ(KroAutoIsVisible(KroAutoFindInWindow(w, "view_5")), 0);
    EXPECT_FALSE(Greyed(ID_SELECT_NONE));

    Post(ID_SELECT_LOCKED);
    EXPECT_EQ(Selected(), std::vector<std::string>{kTiff});
    // One item: its name and size on the status line.
    std::string info = TextIn(w, "view_5");
    EXPECT_EQ(info.rfind(kTiff, 0), 0u) << info;
    EXPECT_EQ(TextIn(w, "view_6").rfind(std::string("1  ") + GetResString(12), 0), 0u);
    SaveArtifact(w, "commands_status_one_selected");

    // A raw picture's shooting data.
    Select({kRaw});
    info = TextIn(w, "view_5");
    EXPECT_EQ(info.rfind(kRaw, 0), 0u) << info;
    EXPECT_NE(info.find(std::string("  ") + GetResString(235) + " "), std::string::npos) << info;
    EXPECT_EQ(info.substr(info.size() - 3), " KB") << info;   // the raw sample is under 1 MB
    SaveArtifact(w, "commands_status_raw_selected");
    // Selects the one locked file again, so that inverting gives the other four of five.
    Post(ID_SELECT_LOCKED);

    Post(ID_INVERT_SELECTION);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 4);
    for (const std::string& n : Selected()) EXPECT_NE(n, kTiff);
    // The sample has to carry its mark on disk, or the Select Marked check that follows would mean
    // nothing.
    ASSERT_EQ(FileMark(kMarkedRaw), 1);
    Post(ID_SELECT_MARKED);
    EXPECT_EQ(Selected(), std::vector<std::string>{kMarkedRaw});
    Post(ID_SELECT_NONE);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 0);
    EXPECT_EQ(KroAutoIsVisible(KroAutoFindInWindow(w, "view_6")), 0);
    EXPECT_TRUE(Greyed(ID_SELECT_NONE));
    // The folder line counts every file.
    std::string folder = TextIn(w, "view_allfilesizes");
    EXPECT_EQ(folder.rfind(std::string("5  ") + GetResString(14) + "  (", 0), 0u) << folder;
}

TEST_F(CommandsTest, MarkIsWrittenIntoTheRawFileAndShownOnlyThen) {
    Open();
    ASSERT_EQ(FileMark(kRaw), 0);
    Select({kJpeg});
    // A JPEG has no mark.
    EXPECT_TRUE(Greyed(ID_MARK));
    EXPECT_EQ(Enabled("Btn_Mark"), 0);
    // A posted WM_COMMAND reaches the window even when its menu item is greyed, so this checks
    // that the command itself leaves a JPEG alone.
    Post(ID_MARK);
    EXPECT_EQ(Cell(kJpeg)->IsMarked(), 0);

    Select({kRaw, kJpeg});
    EXPECT_FALSE(Greyed(ID_MARK));
    // The caption depends on the selected raw files only: string 90 while kRaw is unmarked, string
    // 89 once it is marked, with the JPEG selected in both cases.
    EXPECT_EQ(MenuText(ID_MARK), std::string(GetResString(90)));
    Post(ID_MARK);
    EXPECT_EQ(FileMark(kRaw), 1);
    EXPECT_EQ(Cell(kRaw)->IsMarked(), 1);
    EXPECT_EQ(MenuText(ID_MARK), std::string(GetResString(89)));
    Post(ID_SELECT_MARKED);
    // Two names in list order: the file that shipped marked and the one marked just now.
    EXPECT_EQ(Selected(), (std::vector<std::string>{kMarkedRaw, kRaw}));

    // The mark filter shows it; the filter is kept in the settings file.
    Post(ID_SHOW_MARKED);
    EXPECT_EQ(frame_->GetItemCount(), 2);
    EXPECT_TRUE(Greyed(ID_SHOW_JPEG_ONLY));
    Post(ID_SHOW_ALL);
    Post(ID_SHOW_MARKED);

    // Through the button: all selected raw files are marked, so it unmarks.
    Select({kRaw});
    ASSERT_EQ(KroAutoClick(KroAutoFindInWindow(frame_->m_hWnd, "Btn_Mark")), 1);
    PumpFor(150);
    EXPECT_EQ(FileMark(kRaw), 0);
    EXPECT_EQ(frame_->GetItemCount(), 2);   // still listed until the filter is applied again
    EXPECT_EQ(Cell(kRaw)->IsMarked(), 0);

    // A file that cannot be written keeps its mark, and so does its thumbnail.
    Post(ID_SHOW_ALL);
    Select({kRaw2});
    {
        FileHeldOpen held(temp_.File(kRaw2));
        ASSERT_TRUE(held.Ok());
        std::string text;
        // Exactly one box for the one file that failed. The held handle must outlive the command,
        // so the command runs inside this block.
        EXPECT_EQ(AnsweringBoxes([&] { Post(ID_MARK); }, &text), 1);
        EXPECT_EQ(text, GetResString(951));
        EXPECT_EQ(Cell(kRaw2)->IsMarked(), 0);
        // Reads the mark in the image object the list holds, apart from the cell's own flag:
        // neither may run ahead of the file.
        EXPECT_EQ(CImageObject::GetMark(Cell(kRaw2)->GetImage()), 0);
    }
    EXPECT_EQ(FileMark(kRaw2), 0);

    Post(ID_SHOW_UNMARKED);
    // Only kMarkedRaw is marked by now, since kRaw was unmarked and the write to kRaw2 failed: 5 -
    // 1 = 4. The JPEG and the TIFF, which have no mark, count as unmarked.
    EXPECT_EQ(frame_->GetItemCount(), 4);
    bool quit = false;
    // The handle is copied because the wait below asks about the window after it has been
    // destroyed.
    HWND hwnd = frame_->m_hWnd;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 5000, &quit));
    // The default of -1 makes a missing entry fail the test instead of passing for some filter.
    EXPECT_EQ(ReadProfileInt("thumbInfo", "Show_Flag", -1, g_SettingsFile), 2);
}

TEST_F(CommandsTest, AnOpenPreviewFollowsTheMarkTheFileTook) {
    Open();
    CPreviewWindowManager* manager = frame_->GetManager();
    Select({kRaw});
    Post(ID_OPEN_PREVIEW);
    // A window alone is not enough: the marks below are read from the preview's own image, so the
    // test waits until that is loaded.
    ASSERT_TRUE(PumpUntil([&] { return manager->GetWindowCount() == 1 && manager->GetWindow(0)->GetSourceImage(); }));
    CPreviewWindow* preview = manager->GetWindow(0);
    EXPECT_EQ(std::string(preview->GetPath()), temp_.File(kRaw));
    SetForegroundWindow(frame_->m_hWnd);
    Post(ID_MARK);
    ASSERT_EQ(FileMark(kRaw), 1);
    EXPECT_EQ(CImageObject::GetMark(preview->GetSourceImage()), 1);
    // A write that fails reaches no preview.
    Post(ID_SELECT_ALL);
    {
        FileHeldOpen held(temp_.File(kRaw));
        ASSERT_TRUE(held.Ok());
        Select({kRaw});
        // kRaw is marked at this point, so the command tries to take the mark off. As the write
        // fails, file, thumbnail and preview must all stay at 1.
        EXPECT_EQ(AnsweringBoxes([&] { Post(ID_MARK); }), 1);
    }
    EXPECT_EQ(FileMark(kRaw), 1);
    EXPECT_EQ(Cell(kRaw)->IsMarked(), 1);
    EXPECT_EQ(CImageObject::GetMark(preview->GetSourceImage()), 1);
    // The same command with the file free again: now the mark goes from 1 to 0 in both places.
    Post(ID_MARK);
    EXPECT_EQ(FileMark(kRaw), 0);
    EXPECT_EQ(CImageObject::GetMark(preview->GetSourceImage()), 0);
}

TEST_F(CommandsTest, LockIsTheReadOnlyAttributeAndKeepsDeleteOff) {
    Open();
    Select({kJpeg, kTiff});
    // String 92 is the caption while the selected files are unlocked, string 91 once they are all
    // locked.
    EXPECT_EQ(MenuText(ID_LOCK), std::string(GetResString(92)));
    Post(ID_LOCK);
    for (const char* n : {kJpeg, kTiff}) {
        EXPECT_NE(GetFileAttributesA(temp_.File(n).c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << n;
        EXPECT_EQ(Cell(n)->IsLocked(), 1) << n;
    }
    EXPECT_EQ(Enabled("Btn_Delete"), 0);
    EXPECT_TRUE(Greyed(ID_DELETE));
    EXPECT_EQ(MenuText(ID_LOCK), std::string(GetResString(91)));
    Post(ID_SHOW_LOCKED);
    EXPECT_EQ(frame_->GetItemCount(), 2);
    Post(ID_SHOW_ALL);
    Post(ID_SELECT_LOCKED);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 2);
    // Every selected file is locked: the button unlocks.
    ASSERT_EQ(KroAutoClick(KroAutoFindInWindow(frame_->m_hWnd, "Btn_Lock")), 1);
    PumpFor(150);
    for (const char* n : {kJpeg, kTiff}) {
        EXPECT_EQ(GetFileAttributesA(temp_.File(n).c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << n;
        EXPECT_EQ(Cell(n)->IsLocked(), 0) << n;
    }
    // A raw file's lock takes nothing from its mark.
    Select({kRaw});
    // The mark has to come before the lock, because it is written into the file and a read-only
    // file cannot be opened for writing.
    Post(ID_MARK);
    Post(ID_LOCK);
    EXPECT_NE(GetFileAttributesA(temp_.File(kRaw).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(FileMark(kRaw), 1);
    EXPECT_EQ(Cell(kRaw)->IsMarked(), 1);
}

// Compares decoded pixels rather than file bytes, so differences in headers or entropy coding do
// not matter while a single changed pixel does. On failure `why` is filled through the comma
// operator before false is returned.
bool SamePicture(const std::string& file, const std::string& reference, std::string* why) {
    jt::Picture got, want;
    std::string error;
    if (!jt::DecodeJpeg(jt::ReadBytesOrEmpty(file), &got, &error)) return *why = "decode: " + error, false;
    if (!jt::ReadPnm(reference, &want)) return *why = "no reference " + reference, false;
    // Checked before the pixels, so a picture turned the wrong way or not at all is reported by
    // its dimensions where these differ.
    if (got.width != want.width || got.height != want.height)
        return *why = std::to_string(got.width) + "x" + std::to_string(got.height) + " against " +
                      std::to_string(want.width) + "x" + std::to_string(want.height),
               false;
    if (got.pixels != want.pixels) return *why = "pixels differ", false;
    return true;
}

TEST_F(CommandsTest, RotatingAJpegTurnsItLosslesslyAsJpegtranDoes) {
    Open();
    Select({kJpeg});
    EXPECT_FALSE(Greyed(ID_ROTATE_CW));
    // Taken before the turn: a quarter turn swaps them, so a W x H picture must be listed as H x W
    // afterwards.
    int width = Cell(kJpeg)->GetImageWidth(), height = Cell(kJpeg)->GetImageHeight();
    Post(ID_ROTATE_CW);
    std::string why;
    EXPECT_TRUE(SamePicture(temp_.File(kJpeg), jt::Fixture("scene_cw.pnm"), &why)) << why;
    EXPECT_EQ(Cell(kJpeg)->GetImageWidth(), height);
    EXPECT_EQ(Cell(kJpeg)->GetImageHeight(), width);

    // Counter-clockwise from the original file, through the button.
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\" + kJpeg).c_str(), temp_.File(kJpeg).c_str(), FALSE));
    ASSERT_EQ(KroAutoClick(KroAutoFindInWindow(frame_->m_hWnd, "Btn_RotateCCW")), 1);
    PumpFor(150);
    EXPECT_TRUE(SamePicture(temp_.File(kJpeg), jt::Fixture("scene_ccw.pnm"), &why)) << why;

    // Ctrl+] turns clockwise as the menu does.
    ASSERT_TRUE(CopyFileA((SamplesFolder() + "\\" + kJpeg).c_str(), temp_.File(kJpeg).c_str(), FALSE));
    BYTE keys[256];
    GetKeyboardState(keys);
    // The high bit means "key down". SetKeyboardState affects this thread's key state, which is
    // what GetKeyState reports to a handler running on it.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    // Ctrl+] arrives as the control character 0x1D, that is ']' (0x5D) & 0x1F. It is sent, not
    // posted, so the handler runs before Ctrl is released again below.
    SendMessageA(frame_->m_hWnd, WM_CHAR, 0x1D, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(SamePicture(temp_.File(kJpeg), jt::Fixture("scene_cw.pnm"), &why)) << why;
}

TEST_F(CommandsTest, KeysWithNothingSelectedDoNothing) {
    Open();
    CPreviewWindowManager* manager = frame_->GetManager();
    std::vector<uint8_t> before = jt::ReadBytesOrEmpty(temp_.File(kJpeg));
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(frame_->m_hWnd, WM_CHAR, 0x1D, 0);
    // 0x1B is '[' (0x5B) & 0x1F, the character Ctrl+[ produces. Esc produces the same code, so
    // only the Ctrl state tells them apart.
    SendMessageA(frame_->m_hWnd, WM_CHAR, 0x1B, 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    SendMessageA(frame_->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    // Gives a preview or a turn that was started by mistake time to show before the checks.
    PumpFor(300);
    EXPECT_EQ(manager->GetWindowCount(), 0);
    EXPECT_EQ(jt::ReadBytesOrEmpty(temp_.File(kJpeg)), before);
    // With a selection Enter opens it.
    Select({kJpeg});
    SendMessageA(frame_->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(PumpUntil([&] { return manager->GetWindowCount() == 1; }));
}

// The turn waits for the per-file lock a develop or render of the file holds.
TEST_F(CommandsTest, ATurnWaitsForTheFilesRenderLock) {
    Open();
    Select({kJpeg});
    std::string path = temp_.File(kJpeg);
    std::vector<uint8_t> before = jt::ReadBytesOrEmpty(path);
    std::atomic<int> state(0);   // 1 holding, 2 released
    bool unchangedWhileHeld = false;
    // The lock is taken on another thread because this one has to run the window, and with it the
    // turn that is meant to wait.
    std::thread holder([&] {
        HANDLE lock = nullptr, cancel = nullptr;
        ASSERT_TRUE(CreateFileLockEvents(path.c_str(), &lock, &cancel));
        ASSERT_EQ(WaitForFileLock(lock, cancel, nullptr, nullptr), FILE_LOCK_TAKEN);
        state = 1;
        Sleep(800);
        // Read while the lock is still held. The turn is posted as soon as state is 1, so by the
        // end of the 800 ms it has long been asked for, and the file must still be as it was.
        unchangedWhileHeld = jt::ReadBytesOrEmpty(path) == before;
        state = 2;
        ReleaseFileLock(lock);
        CloseHandle(lock);
        CloseHandle(cancel);
    });
    while (state == 0) Sleep(5);
    Post(ID_ROTATE_CW);
    // Nothing is pumped after this, so the turn has to be complete by the time Post returned. The
    // join also makes unchangedWhileHeld ready to read.
    holder.join();
    EXPECT_TRUE(unchangedWhileHeld);
    std::string why;
    EXPECT_TRUE(SamePicture(path, jt::Fixture("scene_cw.pnm"), &why)) << why;
}

TEST_F(CommandsTest, AFileThatCannotBeWrittenIsNotTurned) {
    Open();
    Select({kJpeg});
    std::vector<uint8_t> before = jt::ReadBytesOrEmpty(temp_.File(kJpeg));
    int width = Cell(kJpeg)->GetImageWidth();
    {
        FileHeldOpen held(temp_.File(kJpeg));
        ASSERT_TRUE(held.Ok());
        EXPECT_EQ(AnsweringBoxes([&] { Post(ID_ROTATE_CW); }), 1);
    }
    // Compared after the block, since the held handle would keep this read out as well.
    EXPECT_EQ(jt::ReadBytesOrEmpty(temp_.File(kJpeg)), before);
    EXPECT_EQ(Cell(kJpeg)->GetImageWidth(), width);
}

// Unlike a JPEG, whose pixels are rearranged, a raw file keeps its data and only its stored angle
// changes. The steps are 0, 90, back to 0, and then 270, which shows that a counter-clockwise turn
// from 0 wraps round instead of going negative.
TEST_F(CommandsTest, RotatingARawFileChangesItsStoredTurn) {
    Open();
    ASSERT_EQ(FileOrientation(kRaw), 0);
    Select({kRaw});
    int width = Cell(kRaw)->GetImageWidth();
    Post(ID_ROTATE_CW);
    // The manager carries raw turns out on its next tick.
    EXPECT_TRUE(PumpUntil([&] { return FileOrientation(kRaw) == 90; }, 5000)) << FileOrientation(kRaw);
    PumpFor(100);
    EXPECT_NE(Cell(kRaw)->GetImageWidth(), width);
    Post(ID_ROTATE_CCW);
    EXPECT_TRUE(PumpUntil([&] { return FileOrientation(kRaw) == 0; }, 5000)) << FileOrientation(kRaw);
    Post(ID_ROTATE_CCW);
    EXPECT_TRUE(PumpUntil([&] { return FileOrientation(kRaw) == 270; }, 5000)) << FileOrientation(kRaw);
}

TEST_F(CommandsTest, ARawFileThatCannotBeWrittenKeepsItsTurn) {
    Open();
    Select({kRaw});
    int width = Cell(kRaw)->GetImageWidth();
    int degrees = -1;
    // The angle of the image held in memory, to be compared with itself after the failed turn; the
    // file is checked separately.
    CImageObject::GetOrientation(Cell(kRaw)->GetImage(), &degrees);
    {
        FileHeldOpen held(temp_.File(kRaw));
        ASSERT_TRUE(held.Ok());
        // The manager turns it on its next tick and the turn fails.
        EXPECT_EQ(AnsweringBoxes([&] {
            Post(ID_ROTATE_CW);
            // The turn happens after the command has returned, so the extra pumping must be inside
            // the callback for its box to be answered.
            PumpFor(500);
        }), 1);
    }
    EXPECT_EQ(FileOrientation(kRaw), 0);
    EXPECT_EQ(Cell(kRaw)->GetImageWidth(), width);
    int after = -1;
    CImageObject::GetOrientation(Cell(kRaw)->GetImage(), &after);
    EXPECT_EQ(after, degrees);
}

TEST_F(CommandsTest, MenuStatesFollowTheListAndTheSelection) {
    Open();
    // Items but no selection.
    for (int id : {ID_OPEN_PREVIEW, ID_OPEN_PREVIEW_NEW, ID_PRINT, ID_BATCH_RENAME, ID_SELECT_ALL, ID_SELECT_MARKED,
                   ID_SELECT_LOCKED, ID_INVERT_SELECTION, ID_EXIT, ID_ABOUT, ID_MONITOR_CHECK, ID_USER_MANUAL,
                   ID_WEB_PAGE, ID_PRINT_SETUP, ID_REFRESH, ID_FILE_INFO})
        EXPECT_FALSE(Greyed(id)) << id;
    for (int id : {ID_SELECT_NONE, ID_ROTATE_CW, ID_ROTATE_CCW, ID_MARK, ID_LOCK, ID_DELETE, ID_EDIT_COPY,
                   ID_EDIT_CUT, ID_RESERVED_1, ID_RESERVED_2, ID_RESERVED_3})
        EXPECT_TRUE(Greyed(id)) << id;
    // The folder lists raw files: they can be saved as pictures without a selection.
    EXPECT_FALSE(Greyed(ID_SAVE_AS));
    EXPECT_EQ(Enabled("Btn_SaveImageAs"), 1);
    EXPECT_EQ(Enabled("cata_10"), 0);
    EXPECT_EQ(Enabled("Btn_Review"), 1);
    EXPECT_EQ(Enabled("Btn_Print"), 1);
    EXPECT_FALSE(Greyed(ID_SLIDE_SHOW));
    EXPECT_EQ(Enabled("Btn_Reelshow"), 1);
    // Paste needs files on the clipboard.
    if (OpenClipboard(nullptr)) {
        // Files left on the clipboard by an earlier program or test would enable Paste.
        // OpenClipboard fails while another program has the clipboard open.
        EmptyClipboard();
        CloseClipboard();
    }
    EXPECT_TRUE(Greyed(ID_EDIT_PASTE));
    // A selection enables what acts on it.
    Select({kTiff});
    for (int id : {ID_SELECT_NONE, ID_ROTATE_CW, ID_ROTATE_CCW, ID_LOCK, ID_DELETE, ID_EDIT_COPY, ID_EDIT_CUT})
        EXPECT_FALSE(Greyed(id)) << id;
    EXPECT_TRUE(Greyed(ID_MARK));
    EXPECT_EQ(Enabled("cata_10"), 1);
    EXPECT_EQ(Enabled("Btn_Lock"), 1);
    EXPECT_EQ(Enabled("Btn_Delete"), 1);
    EXPECT_EQ(Enabled("Btn_Mark"), 0);
    Post(ID_EDIT_COPY);
    EXPECT_FALSE(Greyed(ID_EDIT_PASTE));
    // A locked file is not offered for deletion.
    Post(ID_LOCK);
    EXPECT_TRUE(Greyed(ID_DELETE));
    EXPECT_EQ(Enabled("Btn_Delete"), 0);
    // Raw and locked together: marking and deleting the unlocked raw file remain possible.
    Select({kTiff, kRaw});
    EXPECT_FALSE(Greyed(ID_MARK));
    EXPECT_FALSE(Greyed(ID_DELETE));
    Post(ID_SELECT_NONE);
    Select({kTiff});
    // The TIFF is the whole selection and is locked, so the command unlocks it. The empty list
    // expected further down depends on this.
    Post(ID_LOCK);
    // Checked items: view, filters, sort.
    Post(ID_VIEW_MEDIUM);
    Post(ID_SORT_SIZE);
    Post(ID_SORT_REVERSE);
    Post(ID_SHOW_RAW_ONLY);
    EXPECT_TRUE(Checked(ID_VIEW_MEDIUM));
    EXPECT_FALSE(Checked(ID_VIEW_SMALL));
    EXPECT_TRUE(Checked(ID_SORT_SIZE));
    EXPECT_TRUE(Checked(ID_SORT_REVERSE));
    EXPECT_TRUE(Checked(ID_SHOW_RAW_ONLY));
    // Checked together with Raw Only, because the filter by file kind and the filter by mark or
    // lock are two separate choices that apply at once.
    EXPECT_TRUE(Checked(ID_SHOW_ALL));
    EXPECT_EQ(frame_->GetItemCount(), 3);
    Post(ID_SHOW_TIFF_ONLY);
    EXPECT_TRUE(Checked(ID_SHOW_TIFF_ONLY));
    EXPECT_FALSE(Checked(ID_SHOW_RAW_ONLY));
    // The mark filters make no sense for a list of TIFF files, which cannot carry a mark.
    EXPECT_TRUE(Greyed(ID_SHOW_MARKED));
    EXPECT_EQ(frame_->GetItemCount(), 1);
    // Nothing shown: the commands on items are greyed.
    Post(ID_SHOW_LOCKED);
    EXPECT_EQ(frame_->GetItemCount(), 0);
    for (int id : {ID_OPEN_PREVIEW, ID_PRINT, ID_BATCH_RENAME, ID_SELECT_ALL, ID_INVERT_SELECTION})
        EXPECT_TRUE(Greyed(id)) << id;
    EXPECT_EQ(Enabled("Btn_Print"), 0);
    EXPECT_EQ(Enabled("Btn_Review"), 0);
    // The window menu keeps its own states.
    HMENU system = GetSystemMenu(frame_->m_hWnd, FALSE);
    // WM_INITMENU comes for the window menu too, with that menu as its parameter. The handler must
    // not grey its entries as it does those of the main menu.
    SendMessageA(frame_->m_hWnd, WM_INITMENU, (WPARAM)system, 0);
    EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(CommandsTest, ContextMenuOfTheAlbum) {
    Open();
    HWND w = frame_->m_hWnd;
    RECT item;
    ASSERT_EQ(KroAutoAlbumItemRect(album_, IndexOf(kJpeg), &item), 1);
    POINT p = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    // The item rectangle is in screen coordinates, while a mouse message carries client
    // coordinates.
    ScreenToClient(w, &p);
    struct Seen { UINT Copy, Rename, Rotate, Open, Print; bool Shown; } seen = {0, 0, 0, 0, 0, false};
    // An open context menu runs its own loop on the window's thread, inside PumpFor, so another
    // thread has to inspect and dismiss it. `seen` needs no lock because it is read only after the
    // join.
    std::thread driver([&] {
        for (int i = 0; i < 100; ++i) {
            // "#32768" is the class name Windows gives to popup menu windows.
            HWND popup = FindWindowA("#32768", nullptr);
            if (popup && IsWindowVisible(popup)) {
                // Asks the popup window for the handle of the menu it shows, so the states are
                // those the user sees.
                HMENU menu = (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0);
                seen.Rename = GetMenuState(menu, ID_RENAME, MF_BYCOMMAND);
                seen.Rotate = GetMenuState(menu, ID_ROTATE_CW, MF_BYCOMMAND);
                seen.Open = GetMenuState(menu, ID_OPEN_PREVIEW, MF_BYCOMMAND);
                seen.Print = GetMenuState(menu, ID_PRINT, MF_BYCOMMAND);
                seen.Shown = true;
                Sleep(300);
                RECT r;
                GetWindowRect(popup, &r);
                std::string folder = BuildFolder() + "\\artifacts\\browser";
                CreateDirectoryA((BuildFolder() + "\\artifacts").c_str(), nullptr);
                CreateDirectoryA(folder.c_str(), nullptr);
                KroAutoSaveScreenshot(popup, (folder + "\\commands_context_menu.png").c_str());
                // WM_CANCELMODE ends the menu loop without choosing a command; until then PumpFor
                // could not return.
                PostMessageA(w, WM_CANCELMODE, 0, 0);
                return;
            }
            Sleep(50);
        }
        PostMessageA(w, WM_CANCELMODE, 0, 0);
    });
    PostMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    PumpFor(3000);
    driver.join();
    PumpFor(100);
    ASSERT_TRUE(seen.Shown);
    // The item under the pointer became the selection and the right-clicked item.
    EXPECT_EQ(Selected(), std::vector<std::string>{kJpeg});
    EXPECT_EQ(frame_->GetRightClickedIndex(), IndexOf(kJpeg));
    EXPECT_EQ(seen.Rotate & MF_GRAYED, 0u);
    EXPECT_EQ(seen.Open & MF_GRAYED, 0u);
    EXPECT_EQ(seen.Print & MF_GRAYED, 0u);
    EXPECT_EQ(seen.Rename & MF_GRAYED, 0u);

    // Below the last item: nothing is selected, nothing right-clicked.
    RECT albumRect = RectInForm(album_);
    // A point just inside the album's lower right corner, which five thumbnails do not reach.
    POINT empty = {albumRect.right - 5, albumRect.bottom - 5};
    std::thread closer([&] {
        for (int i = 0; i < 60; ++i) {
            HWND popup = FindWindowA("#32768", nullptr);
            if (popup && IsWindowVisible(popup)) {
                HMENU menu = (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0);
                // Overwrites the values of the first menu, which were not greyed. If no second
                // menu appears, those old values remain and the checks at the end fail.
                seen.Rename = GetMenuState(menu, ID_RENAME, MF_BYCOMMAND);
                seen.Rotate = GetMenuState(menu, ID_ROTATE_CW, MF_BYCOMMAND);
                break;
            }
            Sleep(50);
        }
        PostMessageA(w, WM_CANCELMODE, 0, 0);
    });
    PostMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(empty.x, empty.y));
    PumpFor(3000);
    closer.join();
    PumpFor(100);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 0);
    EXPECT_EQ(frame_->GetRightClickedIndex(), -1);
    EXPECT_NE(seen.Rename & MF_GRAYED, 0u);
    EXPECT_NE(seen.Rotate & MF_GRAYED, 0u);
}

TEST_F(CommandsTest, PointerMessagesOnlyFromTheProgramsOwnCalls) {
    Open();
    HWND w = frame_->m_hWnd;
    std::string other = temp_.File("other");
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    // Another thread (as another process would) and the message queue cannot
    // make the window read an address.
    std::thread sender([&] {
        SendMessageA(w, WM_FILES_MOVED_OUT, (WPARAM)0x10, 0);
        SendMessageA(w, WM_BROWSE_FOLDER, 0, (LPARAM)other.c_str());
        SendMessageA(w, WM_BROWSE_FOLDER, 0, (LPARAM)0x1234);
        EXPECT_EQ(SendMessageA(w, WM_QUERY_NAME_EXISTS, (WPARAM)0x10, 0), 0);
        // A valid pointer this time, and still 0 is expected: the sender decides, not the value.
        // The same call from the window's own thread returns 1 below.
        EXPECT_EQ(SendMessageA(w, WM_QUERY_NAME_EXISTS, (WPARAM)kJpeg, 0), 0);
    });
    // A message sent from another thread is delivered only while this thread handles messages, so
    // it pumps for a fixed time. Joining straight away would leave both threads waiting for each
    // other.
    PumpUntil([&] { return false; }, 500);
    sender.join();
    // Posted from the window's own thread, so checking the thread alone would not be enough to
    // turn these away; they must be recognized as coming from the queue.
    PostMessageA(w, WM_BROWSE_FOLDER, 0, (LPARAM)0x4321);
    PostMessageA(w, WM_QUERY_NAME_EXISTS, (WPARAM)0x4321, 0);
    PostMessageA(w, WM_FILES_MOVED_OUT, (WPARAM)0x4321, 0);
    PumpFor(200);
    EXPECT_EQ(std::string(frame_->m_CurrentFolder), temp_.Path());
    EXPECT_EQ(frame_->GetItemCount(), 5);
    // The program's own calls are answered.
    EXPECT_EQ(SendMessageA(w, WM_QUERY_NAME_EXISTS, (WPARAM)kJpeg, 0), 1);
    SendMessageA(w, WM_BROWSE_FOLDER, 0, (LPARAM)other.c_str());
    EXPECT_EQ(std::string(frame_->m_CurrentFolder), other);
}

TEST_F(CommandsTest, HelpMenuOpensTheAboutBoxTheMonitorCheckAndReportsAMissingManual) {
    Open();
    HWND w = frame_->m_hWnd;
    struct Case { int Id; const char* Form; };
    for (const Case& c : {Case{ID_ABOUT, "about.wui"}, Case{ID_MONITOR_CHECK, "Monitor.wui"}}) {
        bool found = false;
        RunDriven([&] { SendMessageA(w, WM_COMMAND, c.Id, 0); }, c.Form,
                  [&](HWND d) {
                      // The main window is disabled while the box is up, which makes the box
                      // modal; it must be enabled again once the box has closed.
                      EXPECT_FALSE(IsWindowEnabled(w));
                      PostMessageA(d, WM_CLOSE, 0, 0);
                  },
                  &found);
        EXPECT_TRUE(found) << c.Form;
        EXPECT_TRUE(IsWindowEnabled(w));
    }
    // No "User Manual.pdf" beside the test program.
    std::string text;
    // SendMessage returns only after the box has been closed, which the driver thread of
    // AnsweringBoxes does.
    EXPECT_EQ(AnsweringBoxes([&] { SendMessageA(w, WM_COMMAND, ID_USER_MANUAL, 0); }, &text), 1);
    EXPECT_EQ(text, GetResString(229));
}

}  // namespace
