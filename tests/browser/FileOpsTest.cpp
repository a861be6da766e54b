// The main window's file operations on real folders: delete with its
// confirmation, copy, cut and paste between two folders with the questions
// about names already there, refused pastes, bad file lists, a full disk and
// files another program moved away. Each case checks the files on disk and
// what the list shows afterwards.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BrowserFrame.h"
#include "DropFileList.h"
#include "FileClipboard.h"
#include "FrameTestSupport.h"
#include "ImageObject.h"
#include "ResourceIds.h"
#include "ThumbCell.h"
#include "ThumbList.h"

namespace {

using namespace frametest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

std::vector<std::string> Without(std::vector<std::string> names, const std::vector<std::string>& gone) {
    for (const std::string& g : gone) names.erase(std::remove(names.begin(), names.end(), g), names.end());
    return names;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

HGLOBAL Hdrop(const std::vector<std::string>& paths) {
    CDropFileList list;
    for (const std::string& p : paths) list.Add(p.c_str());
    return list.BuildHdrop();
}

// A CF_HDROP block written byte for byte, as another program may (8-bit names).
HGLOBAL RawHdrop(const std::vector<std::string>& paths) {
    std::string bytes(sizeof(DROPFILES), '\0');
    ((DROPFILES*)&bytes[0])->pFiles = sizeof(DROPFILES);
    for (const std::string& p : paths) bytes.append(p).push_back('\0');
    bytes.push_back('\0');
    if (paths.empty()) bytes.push_back('\0');
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Runs `run` while a driver thread answers each box that comes up showing
// `form` (or the message box "warning.wui") with the next button of
// `buttons`; the boxes' first lines are kept.
std::vector<std::string> RunAnswering(std::function<void()> run, const char* form,
                                      std::vector<std::string> buttons) {
    std::vector<std::string> lines;
    std::atomic<bool> done(false);
    std::thread thread([&] {
        size_t next = 0;
        while (!done) {
            HWND box = KroAutoWaitWindow(form, 25);
            if (!box) box = KroAutoWaitWindow("warning.wui", 25);
            if (!box) continue;
            lines.push_back(TextIn(box, "view_21").empty() ? TextIn(box, "view_2") : TextIn(box, "view_21"));
            // Past the given answers: cancel a question, close a message.
            std::string button = next < buttons.size() ? buttons[next++] : std::string("butn_No1");
            KROOBJ control = KroAutoFindInWindow(box, button.c_str());
            if (!control || !KroAutoIsVisible(control)) control = KroAutoFindInWindow(box, "butn_Yes2");
            KroAutoClick(control);
            KroAutoWaitWindowGone(box, 3000);
        }
    });
    run();
    done = true;
    thread.join();
    return lines;
}

void EmptyTheClipboard() {
    OleSetClipboard(nullptr);
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

class FileOpsTest : public ::testing::Test {
protected:
    // Posts a main-window command as the menu does and pumps until it has run.
    void Command(int id) {
        PostMessageA(frame_->m_hWnd, WM_COMMAND, id, 0);
        PumpFor(300);
    }
    void SetUp() override {
        ASSERT_NE(g_StringTable, 0u);
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        a_ = temp_.File("folder a");
        b_ = temp_.File("folder b");
        ASSERT_TRUE(CreateDirectoryA(a_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(b_.c_str(), nullptr));
        ASSERT_TRUE(CopySamples(a_));
        EmptyTheClipboard();
        Pump();
    }
    void TearDown() override {
        frame_.reset();
        EmptyTheClipboard();
        Pump();
        g_SettingsFile[0] = 0;
    }
    void Open(const std::string& folder, int expected) {
        frame_.reset(new CBrowserFrame(folder.c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            return frame_->GetLoader() && frame_->IsFolderLoadComplete() && frame_->GetItemCount() == expected;
        }, 20000)) << frame_->GetItemCount();
    }
    // Lower-case names of the files the list shows, sorted.
    std::vector<std::string> Listed() { return ListedNames(frame_.get()); }
    int IndexOf(const std::string& name) {
        for (int i = 0; i < frame_->GetItemCount(); ++i) {
            char path[MAX_PATH] = "";
            KROOBJ image = frame_->GetItemImage(i);
            if (image && CImageObject::GetFilePath(image, path, sizeof path)) {
                std::string p = path;
                if (Lower(p.substr(p.find_last_of('\\') + 1)) == Lower(name)) return i;
            }
        }
        return -1;
    }
    void Select(const std::vector<std::string>& names) {
        CThumbList* list = frame_->GetThumbList();
        Pump();
        list->SelectAll(0);
        for (const std::string& n : names) {
            int i = IndexOf(n);
            ASSERT_GE(i, 0) << n;
            list->SetSelectionRange(i, i, 1);
        }
        std::vector<std::string> selected;
        list->LoadSelection();
        for (int cursor = 1; cursor;) {
            char path[MAX_PATH] = "";
            KROOBJ image = frame_->GetItemImage(list->NextSelected(cursor));
            if (image && CImageObject::GetFilePath(image, path, sizeof path)) {
                std::string p = path;
                selected.push_back(Lower(p.substr(p.find_last_of('\\') + 1)));
            }
        }
        std::vector<std::string> wanted;
        for (const std::string& n : names) wanted.push_back(Lower(n));
        std::sort(wanted.begin(), wanted.end());
        std::sort(selected.begin(), selected.end());
        ASSERT_EQ(selected, wanted);
    }
    // Waits until the list shows exactly these files (loading what arrived).
    bool ListShows(const std::vector<std::string>& names) {
        return PumpUntil([&] { return frame_->IsFolderLoadComplete() && Listed() == names; }, 20000);
    }
    std::vector<std::string> Samples() { return SampleNames(); }

    TempFolder temp_;
    std::string a_, b_;
    std::unique_ptr<CBrowserFrame> frame_;
};

TEST_F(FileOpsTest, DeleteAsksFirstAndKeepsLockedFiles) {
    // scene.jpg is locked (read-only).
    ASSERT_TRUE(SetFileAttributesA((a_ + "\\scene.jpg").c_str(), FILE_ATTRIBUTE_READONLY));
    Open(a_, 5);
    Select({"scene.jpg", "scene.tif"});
    // Some of the selection is locked: the form's own text (mode 0); "No" keeps everything.
    std::vector<std::string> lines = RunAnswering([&] { Command(ID_DELETE); }, "DelFiles.Wui", {"butn_2"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(FileNamesIn(a_), Samples());
    EXPECT_EQ(Listed(), Samples());
    // "Yes": only the unlocked file goes.
    lines = RunAnswering([&] { Command(ID_DELETE); }, "DelFiles.Wui", {"butn_1"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(FileNamesIn(a_), Without(Samples(), {"scene.tif"}));
    EXPECT_EQ(Listed(), Without(Samples(), {"scene.tif"}));
    EXPECT_TRUE(Exists(a_ + "\\scene.jpg"));
    // Only locked files selected: nothing is asked, nothing happens.
    Select({"scene.jpg"});
    lines = RunAnswering([&] { Command(ID_DELETE); }, "DelFiles.Wui", {"butn_1"});
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Exists(a_ + "\\scene.jpg"));
    // One unlocked file: the one-file question (string 29).
    Select({"sunlight.k7r"});
    lines = RunAnswering([&] { Command(ID_DELETE); }, "DelFiles.Wui", {"butn_1"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], GetResString(29));
    EXPECT_FALSE(Exists(a_ + "\\sunlight.k7r"));
    EXPECT_EQ(Listed(), Without(Samples(), {"scene.tif", "sunlight.k7r"}));
    SaveArtifact(frame_->m_hWnd, "fileops-after-delete");
}

TEST_F(FileOpsTest, DeleteOfAFileAnotherProgramRemovedOrKeepsOpen) {
    Open(a_, 5);
    // Gone behind the list's back while selected: it leaves the list, the other is deleted.
    ASSERT_TRUE(DeleteFileA((a_ + "\\scene.tif").c_str()));
    Select({"scene.tif", "shade-14bit.k7r"});
    RunAnswering([&] { frame_->DeleteSelection(); }, "DelFiles.Wui", {"butn_1"});
    EXPECT_EQ(FileNamesIn(a_), Without(Samples(), {"scene.tif", "shade-14bit.k7r"}));
    EXPECT_EQ(Listed(), Without(Samples(), {"scene.tif", "shade-14bit.k7r"}));
    // Held open without sharing by another program: if the shell cannot
    // delete it, the list keeps showing it.
    HANDLE held = CreateFileA((a_ + "\\scene.jpg").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Select({"scene.jpg"});
    std::vector<std::string> lines =
        RunAnswering([&] { frame_->DeleteSelection(); }, "DelFiles.Wui", {"butn_1", "butn_Yes2"});
    bool onDisk = Exists(a_ + "\\scene.jpg");
    CloseHandle(held);
    EXPECT_EQ(IndexOf("scene.jpg") >= 0, onDisk) << "the list shows the file exactly when it is still there";
    // A file that stayed is named to the user.
    EXPECT_EQ(lines.size(), onDisk ? 2u : 1u);
    if (onDisk && lines.size() == 2) EXPECT_EQ(lines[1], GetResString(985));
}

// Right-clicks the item in the album (its context menu is closed at once),
// then renames it through the menu command to the typed name part.
void RightClickAndRename(CBrowserFrame* frame, int index, const std::string& typed, std::vector<std::string>* boxes) {
    RECT r = {0, 0, 0, 0};
    KroAutoAlbumItemRect(frame->GetThumbList()->GetAlbum(), index, &r);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(frame->m_hWnd, &p);
    std::atomic<bool> done(false);
    std::thread closer([&] {
        for (int i = 0; i < 150 && !done; ++i) {
            HWND menu = FindWindowA("#32768", nullptr);
            if (menu && IsWindowVisible(menu)) {
                PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
                PostMessageA(menu, WM_KEYUP, VK_ESCAPE, 0);
                Sleep(100);
                continue;
            }
            Sleep(20);
        }
    });
    frame->ShowContextMenu(p);
    done = true;
    closer.join();
    ASSERT_EQ(frame->GetRightClickedIndex(), index);
    // The rename dialog gets the typed name; message boxes after it are read and closed.
    std::atomic<bool> finished(false);
    std::thread driver([&] {
        bool typedIn = false;
        while (!finished) {
            if (!typedIn) {
                HWND dialog = KroAutoWaitWindow("NewFolder.Wui", 25);
                if (dialog) {
                    KroAutoSetEditText(KroAutoFindInWindow(dialog, "sedt_1"), typed.c_str());
                    KroAutoClick(KroAutoFindInWindow(dialog, "butn_1"));
                    KroAutoWaitWindowGone(dialog, 3000);
                    typedIn = true;
                }
            }
            HWND box = KroAutoWaitWindow("warning.wui", 25);
            if (box) {
                if (boxes) boxes->push_back(TextIn(box, "view_21"));
                KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
                KroAutoWaitWindowGone(box, 3000);
            }
        }
    });
    PostMessageA(frame->m_hWnd, WM_COMMAND, ID_RENAME, 0);
    PumpFor(1500);
    finished = true;
    driver.join();
}

struct RenameCase {
    const char* From;
    const char* Typed;
    const char* Expected;  // the file afterwards, lower case
};

class RenameTest : public FileOpsTest, public ::testing::WithParamInterface<RenameCase> {};

// The type's extension is kept or appended: a raw file never becomes "a.jpg".
TEST_P(RenameTest, KeepsTheTypesExtension) {
    const RenameCase& c = GetParam();
    Open(a_, 5);
    int index = IndexOf(c.From);
    ASSERT_GE(index, 0);
    std::vector<std::string> boxes;
    RightClickAndRename(frame_.get(), index, c.Typed, &boxes);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_FALSE(Exists(a_ + "\\" + c.From));
    EXPECT_TRUE(Exists(a_ + "\\" + c.Expected)) << c.Expected;
    std::vector<std::string> expected = Without(Samples(), {c.From});
    expected.push_back(c.Expected);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNamesIn(a_), expected);
    EXPECT_EQ(Listed(), expected);
    // The item took the new path, and its name shows it.
    int renamed = IndexOf(c.Expected);
    ASSERT_GE(renamed, 0);
    char name[MAX_PATH] = "";
    frame_->GetThumbList()->GetItem(renamed)->GetName(name, sizeof name);
    EXPECT_EQ(Lower(name), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenameTest,
                         ::testing::Values(RenameCase{"sunlight.k7r", "a.jpg", "a.jpg.k7r"},
                                           RenameCase{"scene.jpg", "100% s\xfc\xdf v.2", "100% s\xfc\xdf v.2.jpg"},
                                           RenameCase{"scene.tif", "tiff picture", "tiff picture.tif"},
                                           RenameCase{"shade-14bit.k7r", "x.tif", "x.tif.k7r"}));

TEST_F(FileOpsTest, ARenameThatFailsChangesNothing) {
    Open(a_, 5);
    // Something the list never shows holds the name: a folder. (A file made
    // now could be listed by the folder watcher before the rename, and the
    // dialog would then refuse the name itself.)
    ASSERT_TRUE(CreateDirectoryA((a_ + "\\taken.jpg").c_str(), nullptr));
    TempFolder::WriteFile(a_ + "\\taken.jpg\\inside.txt", "kept");
    std::vector<std::string> boxes;
    RightClickAndRename(frame_.get(), IndexOf("scene.jpg"), "taken", &boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], GetResString(53));
    EXPECT_EQ(TempFolder::ReadFile(a_ + "\\taken.jpg\\inside.txt"), "kept");
    EXPECT_TRUE(Exists(a_ + "\\scene.jpg"));
    EXPECT_EQ(Listed(), Samples());
}

TEST_F(FileOpsTest, CopyAndPasteIntoAnotherFolderAsksAboutEachNameThere) {
    Open(a_, 5);
    Select({"scene.jpg", "scene.tif", "sunlight.k7r"});
    Command(ID_COPY);
    EXPECT_EQ(CBrowserFrame::ClipboardFileCount(), 3);
    // Into an empty folder: no question.
    std::vector<std::string> lines = RunAnswering([&] { EXPECT_EQ(frame_->PasteFiles(b_.c_str()), 1); },
                                                  "warning.wui", {});
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(FileNamesIn(b_), (std::vector<std::string>{"scene.jpg", "scene.tif", "sunlight.k7r"}));
    EXPECT_EQ(FileNamesIn(a_), Samples());
    EXPECT_EQ(Listed(), Samples());

    // The copies in b are told apart from the originals.
    TempFolder::WriteFile(b_ + "\\scene.jpg", "b's own scene.jpg");
    TempFolder::WriteFile(b_ + "\\scene.tif", "b's own scene.tif");
    TempFolder::WriteFile(b_ + "\\sunlight.k7r", "b's own sunlight.k7r");
    const std::string original = TempFolder::ReadFile(a_ + "\\scene.jpg");
    // Cancel at the first question: nothing is copied.
    lines = RunAnswering([&] { frame_->PasteFiles(b_.c_str()); }, "warning.wui", {"butn_No1"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("scene.jpg"), std::string::npos) << lines[0];
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\scene.jpg"), "b's own scene.jpg");
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\scene.tif"), "b's own scene.tif");
    // Skip, yes, skip: only the second is replaced.
    lines = RunAnswering([&] { frame_->PasteFiles(b_.c_str()); }, "warning.wui", {"butn_No", "butn_Yes", "butn_No"});
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\scene.jpg"), "b's own scene.jpg");
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\scene.tif"), TempFolder::ReadFile(a_ + "\\scene.tif"));
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\sunlight.k7r"), "b's own sunlight.k7r");
    // Yes to all at the first: every one is replaced, asked once.
    lines = RunAnswering([&] { frame_->PasteFiles(b_.c_str()); }, "warning.wui", {"butn_Yes1"});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\scene.jpg"), original);
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\sunlight.k7r"), TempFolder::ReadFile(a_ + "\\sunlight.k7r"));
    EXPECT_EQ(FileNamesIn(a_), Samples());
}

TEST_F(FileOpsTest, CutAndPasteMovesTheFilesAndTheListLetsThemGo) {
    Open(a_, 5);
    TempFolder::WriteFile(b_ + "\\scene.tif", "b's own scene.tif");
    Select({"scene.jpg", "scene.tif"});
    Command(ID_EDIT_CUT);
    EXPECT_EQ(frame_->GetThumbList()->GetItem(IndexOf("scene.jpg"))->GetCutMark(), 1);
    EXPECT_EQ(frame_->GetThumbList()->GetItem(IndexOf("shade-14bit.k7r"))->GetCutMark(), 0);
    // scene.tif is there already and is skipped: it stays in a and in the list.
    std::vector<std::string> lines = RunAnswering([&] { EXPECT_EQ(frame_->PasteFiles(b_.c_str()), 1); },
                                                  "warning.wui", {"butn_No"});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(FileNamesIn(b_), (std::vector<std::string>{"scene.jpg", "scene.tif"}));
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\scene.tif"), "b's own scene.tif");
    EXPECT_EQ(FileNamesIn(a_), Without(Samples(), {"scene.jpg"}));
    EXPECT_TRUE(ListShows(Without(Samples(), {"scene.jpg"})));
    // The moved files cannot be pasted again.
    EXPECT_EQ(CBrowserFrame::ClipboardFileCount(), 0);
}

TEST_F(FileOpsTest, PasteIntoTheBrowsedFolderAddsTheFilesToTheList) {
    ASSERT_TRUE(CopyFileA((a_ + "\\scene.jpg").c_str(), (b_ + "\\other scene.jpg").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((a_ + "\\sunlight.k7r").c_str(), (b_ + "\\100% s\xfc\xdf v.2.k7r").c_str(), FALSE));
    TempFolder::WriteFile(b_ + "\\notes.txt", "not a picture");
    Open(a_, 5);
    HGLOBAL files = Hdrop({b_ + "\\other scene.jpg", b_ + "\\100% s\xfc\xdf v.2.k7r", b_ + "\\notes.txt"});
    CFileClipboard clipboard;
    ASSERT_EQ(clipboard.PutFiles(nullptr, files, 1), 1);
    GlobalFree(files);
    Command(ID_PASTE);
    std::vector<std::string> expected = Samples();
    expected.push_back("100% s\xfc\xdf v.2.k7r");
    expected.push_back("other scene.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(ListShows(expected)) << Listed().size();
    expected.push_back("notes.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNamesIn(a_), expected);
    // The same files again, replaced: each is listed once.
    RunAnswering([&] { Command(ID_EDIT_PASTE); }, "warning.wui", {"butn_Yes1"});
    EXPECT_TRUE(ListShows(Without(expected, {"notes.txt"})));
}

TEST_F(FileOpsTest, AddedFilesAreListedOnceEvenWhileALoadRuns) {
    for (const char* name : {"extra 1.jpg", "extra 2.jpg"})
        ASSERT_TRUE(CopyFileA((a_ + "\\scene.jpg").c_str(), (b_ + "\\" + name).c_str(), FALSE));
    Open(b_, 2);
    for (const char* name : {"new 1.tif", "new 2.k7r"})
        ASSERT_TRUE(CopyFileA((a_ + (name[4] == '1' ? "\\scene.tif" : "\\sunlight.k7r")).c_str(),
                              (b_ + "\\" + name).c_str(), FALSE));
    std::vector<std::string> added = {b_ + "\\new 1.tif", b_ + "\\new 2.k7r"};
    // Twice at once: the second call meets the first one's load.
    frame_->AddFiles(added);
    frame_->AddFiles(added);
    EXPECT_TRUE(ListShows({"extra 1.jpg", "extra 2.jpg", "new 1.tif", "new 2.k7r"})) << Listed().size();
    frame_->AddFiles({});
    frame_->AddFiles(added);
    EXPECT_TRUE(ListShows({"extra 1.jpg", "extra 2.jpg", "new 1.tif", "new 2.k7r"}));
}

TEST_F(FileOpsTest, PastesThatWouldLoseFilesAreRefused) {
    std::string sub = a_ + "\\inner";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    Open(a_, 5);
    CFileClipboard clipboard;
    struct Case {
        std::vector<std::string> Files;
        std::string Into;
        int Message;
    };
    const Case cases[] = {
        {{a_ + "\\scene.jpg"}, a_, 982},             // into the folder it lies in
        {{a_ + "\\scene.jpg", b_ + "\\x.jpg"}, a_, 982},
        {{a_}, sub, 942},                             // a folder into its own subfolder
        {{a_}, a_, 942},                              // and into itself
        {{temp_.Path()}, b_, 942},
    };
    for (const Case& c : cases) {
        for (int copy : {1, 0}) {
            HGLOBAL files = Hdrop(c.Files);
            ASSERT_EQ(clipboard.PutFiles(nullptr, files, copy), 1);
            GlobalFree(files);
            std::vector<std::string> lines =
                RunAnswering([&] { EXPECT_EQ(frame_->PasteFiles(c.Into.c_str()), 0); }, "warning.wui", {"butn_Yes2"});
            ASSERT_EQ(lines.size(), 1u) << c.Into;
            EXPECT_EQ(lines[0], GetResString(c.Message));
            EXPECT_EQ(FileNamesIn(a_), Samples());
            EXPECT_TRUE(FileNamesIn(sub).empty());
            EXPECT_EQ(Listed(), Samples());
            // A refused cut stays on the clipboard.
            EXPECT_EQ(CBrowserFrame::ClipboardFileCount(), (int)c.Files.size());
        }
    }
}

TEST_F(FileOpsTest, FileListsFromOtherProgramsThatHoldNothingUsable) {
    Open(b_, 0);
    // No file at all.
    HGLOBAL empty = RawHdrop({});
    EXPECT_EQ(frame_->CopyOrMoveFiles(b_.c_str(), empty, 1), 0);
    GlobalFree(empty);
    // A path that does not exist beside one that does: the one is copied, the other ignored.
    HGLOBAL mixed = RawHdrop({a_ + "\\no such file.jpg", a_ + "\\scene.jpg"});
    std::vector<std::string> lines =
        RunAnswering([&] { EXPECT_EQ(frame_->CopyOrMoveFiles(b_.c_str(), mixed, 1), 1); }, "warning.wui", {});
    GlobalFree(mixed);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(FileNamesIn(b_), std::vector<std::string>{"scene.jpg"});
    EXPECT_TRUE(ListShows({"scene.jpg"}));
    // A folder is copied whole; the list shows pictures only.
    std::string folder = temp_.File("pictures folder");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((a_ + "\\scene.tif").c_str(), (folder + "\\in folder.tif").c_str(), FALSE));
    HGLOBAL withFolder = RawHdrop({folder});
    EXPECT_EQ(frame_->CopyOrMoveFiles(b_.c_str(), withFolder, 1), 1);
    GlobalFree(withFolder);
    EXPECT_EQ(FileNamesIn(b_ + "\\pictures folder"), std::vector<std::string>{"in folder.tif"});
    EXPECT_TRUE(ListShows({"scene.jpg"}));
    // A path of 260 bytes or more: nothing is done, never a file of a cut name.
    std::string longName = a_ + "\\" + std::string(262 - a_.size(), 'n') + ".jpg";
    ASSERT_GE(longName.size(), 260u);
    HGLOBAL tooLong = RawHdrop({a_ + "\\scene.tif", longName});
    lines = RunAnswering([&] { EXPECT_EQ(frame_->CopyOrMoveFiles(b_.c_str(), tooLong, 0), 1); }, "warning.wui",
                         {"butn_Yes2"});
    GlobalFree(tooLong);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(GetResString(983)), 0u) << lines[0];
    EXPECT_EQ(FileNamesIn(a_), Samples());
    EXPECT_EQ(FileNamesIn(b_), std::vector<std::string>{"scene.jpg"});
}

TEST_F(FileOpsTest, FilesMovedAwayByAnotherProgramLeaveTheList) {
    Open(a_, 5);
    ASSERT_TRUE(MoveFileA((a_ + "\\scene.jpg").c_str(), (b_ + "\\scene.jpg").c_str()));
    // The notice names a moved file, one still here and one of another folder.
    HGLOBAL files = Hdrop({a_ + "\\scene.jpg", a_ + "\\scene.tif", b_ + "\\scene.jpg"});
    frame_->OnFilesMovedOut(files);
    GlobalFree(files);
    EXPECT_EQ(Listed(), Without(Samples(), {"scene.jpg"}));
    EXPECT_EQ(FileNamesIn(a_), Without(Samples(), {"scene.jpg"}));
}

// The small disk: a 192 KB tmpfs mounted by the test's fixture step, reached through Z:.
std::string TinyDisk() {
    std::string s = std::string("Z:") + FILEOPS_TESTDATA + "/tiny";
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

TEST_F(FileOpsTest, AFullDiskKeepsTheOriginalsAndLeavesNoHalfFile) {
    const std::string disk = TinyDisk();
    if (!Exists(disk + "\\mounted.txt")) GTEST_SKIP() << "no small disk at " << disk;
    for (const std::string& f : FileNamesIn(disk))
        if (f != "mounted.txt") DeleteFileA((disk + "\\" + f).c_str());
    Open(a_, 5);
    for (int copy : {1, 0}) {
        // 38 KB fits, 400 KB does not.
        HGLOBAL files = Hdrop({a_ + "\\scene.jpg", a_ + "\\sunlight.k7r"});
        std::vector<std::string> lines =
            RunAnswering([&] { frame_->CopyOrMoveFiles(disk.c_str(), files, copy); }, "warning.wui", {"butn_Yes2"});
        GlobalFree(files);
        EXPECT_EQ(lines.size(), 1u) << "copy " << copy;
        if (!lines.empty()) EXPECT_EQ(lines[0], GetResString(984));
        EXPECT_EQ(TempFolder::ReadFile(a_ + "\\sunlight.k7r"), TempFolder::ReadFile(SamplesFolder() + "\\sunlight.k7r"));
        EXPECT_FALSE(Exists(disk + "\\sunlight.k7r")) << "a file cut short is left on the full disk";
        // The small file is whole wherever it is: copied, moved, or left where it was.
        const std::string scene = TempFolder::ReadFile(SamplesFolder() + "\\scene.jpg");
        if (Exists(disk + "\\scene.jpg")) EXPECT_EQ(TempFolder::ReadFile(disk + "\\scene.jpg"), scene);
        if (copy || !Exists(disk + "\\scene.jpg")) EXPECT_EQ(TempFolder::ReadFile(a_ + "\\scene.jpg"), scene);
        else EXPECT_FALSE(Exists(a_ + "\\scene.jpg"));
        // The list shows what the folder holds.
        EXPECT_EQ(Listed(), FileNamesIn(a_));
        DeleteFileA((disk + "\\scene.jpg").c_str());
    }
}

}  // namespace
