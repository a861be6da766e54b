// Dropping files from a second program onto the main window (same drive
// moves, Ctrl copies, another drive copies, Shift moves, the effects the
// source offers are honoured, the browsed folder's own files are refused)
// and dragging thumbnails out of the album onto a second program's window.
// Each case checks the files on disk and the list afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserFrame.h"
#include "FrameTestSupport.h"
#include "ImageObject.h"
#include "ThumbList.h"

namespace {

using namespace frametest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

std::string HelperPath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\')) + "\\fileops_drop_helper.exe";
}

// The result file's lines.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = TempFolder::ReadFile(path), line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Helper {
public:
    // Starts the helper with the arguments (quoted each).
    explicit Helper(const std::vector<std::string>& args) {
        std::string cmd = "\"" + HelperPath() + "\"";
        for (const std::string& a : args) cmd += " \"" + a + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != 0;
    }
    ~Helper() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 3);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
    bool Started() const { return started_; }
    // Pumps this thread's messages (the other program calls into it) until the helper ends.
    bool Wait(int ms = 30000) {
        return started_ && PumpUntil([&] { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }, ms);
    }

private:
    PROCESS_INFORMATION pi_ = {};
    bool started_ = false;
};

class DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_StringTable, 0u);
        lstrcpynA(g_SettingsFile, temp_.File("Lumvex.ini").c_str(), MAX_PATH);
        a_ = temp_.File("browsed");
        b_ = temp_.File("elsewhere");
        ASSERT_TRUE(CreateDirectoryA(a_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(b_.c_str(), nullptr));
        ASSERT_TRUE(CopySamples(a_));
        Pump();
    }
    void TearDown() override {
        frame_.reset();
        Pump();
        g_SettingsFile[0] = 0;
    }
    void Open() {
        frame_.reset(new CBrowserFrame(a_.c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        SetWindowPos(frame_->m_hWnd, HWND_TOP, 0, 0, 900, 700, SWP_SHOWWINDOW);
        ASSERT_TRUE(PumpUntil([&] { return frame_->GetLoader() && frame_->IsFolderLoadComplete() &&
                                           frame_->GetItemCount() == 5; }, 20000));
        PumpFor(200);
    }
    std::vector<std::string> Listed() { return ListedNames(frame_.get()); }
    // A point of the album on the screen (the middle of its first item).
    POINT AlbumPoint() {
        RECT r = {0, 0, 0, 0};
        KroAutoAlbumItemRect(frame_->GetThumbList()->GetAlbum(), 0, &r);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        return p;
    }
    // Drags the files from the helper onto the album with the keys held; the helper's result lines.
    std::vector<std::string> DropFromHelper(const std::vector<std::string>& files, int keys, int effects) {
        POINT p = AlbumPoint();
        std::string result = temp_.File("drag result.txt");
        DeleteFileA(result.c_str());
        std::vector<std::string> args = {"drag", std::to_string(p.x), std::to_string(p.y), std::to_string(keys),
                                         std::to_string(effects), result};
        args.insert(args.end(), files.begin(), files.end());
        Helper helper(args);
        EXPECT_TRUE(helper.Started());
        EXPECT_TRUE(helper.Wait());
        PumpUntil([&] { return frame_->IsFolderLoadComplete(); }, 10000);
        PumpFor(300);
        return Lines(result);
    }
    std::vector<std::string> Plus(std::vector<std::string> names, const std::vector<std::string>& more) {
        names.insert(names.end(), more.begin(), more.end());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Samples() { return SampleNames(); }

    TempFolder temp_;
    std::string a_, b_;
    std::unique_ptr<CBrowserFrame> frame_;
};

TEST_F(DropTest, FromTheSameDriveMovesAndCtrlCopies) {
    ASSERT_TRUE(CopyFileA((a_ + "\\scene.jpg").c_str(), (b_ + "\\dropped 1.jpg").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((a_ + "\\scene.tif").c_str(), (b_ + "\\dropped 2.tif").c_str(), FALSE));
    Open();
    // No key: a move (the temporary folder is on the browsed folder's drive).
    std::vector<std::string> result = DropFromHelper({b_ + "\\dropped 1.jpg"}, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_TRUE(Has(result, "effect 2")) << TempFolder::ReadFile(temp_.File("drag result.txt"));
    EXPECT_EQ(FileNamesIn(b_), std::vector<std::string>{"dropped 2.tif"});
    EXPECT_EQ(FileNamesIn(a_), Plus(Samples(), {"dropped 1.jpg"}));
    EXPECT_TRUE(PumpUntil([&] { return Listed() == FileNamesIn(a_); }, 10000));
    // Ctrl: a copy.
    result = DropFromHelper({b_ + "\\dropped 2.tif"}, MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_TRUE(Has(result, "effect 1")) << TempFolder::ReadFile(temp_.File("drag result.txt"));
    EXPECT_EQ(FileNamesIn(b_), std::vector<std::string>{"dropped 2.tif"});
    EXPECT_EQ(FileNamesIn(a_), Plus(Samples(), {"dropped 1.jpg", "dropped 2.tif"}));
    EXPECT_TRUE(PumpUntil([&] { return Listed() == FileNamesIn(a_); }, 10000));
    SaveArtifact(frame_->m_hWnd, "fileops-after-drop");
}

TEST_F(DropTest, TheEffectsTheSourceOffersAreHonoured) {
    ASSERT_TRUE(CopyFileA((a_ + "\\scene.jpg").c_str(), (b_ + "\\copy only.jpg").c_str(), FALSE));
    Open();
    // The same drive asks for a move, but the source offers only a copy.
    std::vector<std::string> result = DropFromHelper({b_ + "\\copy only.jpg"}, 0, DROPEFFECT_COPY);
    EXPECT_TRUE(Has(result, "effect 1")) << TempFolder::ReadFile(temp_.File("drag result.txt"));
    EXPECT_EQ(FileNamesIn(b_), std::vector<std::string>{"copy only.jpg"});
    EXPECT_EQ(FileNamesIn(a_), Plus(Samples(), {"copy only.jpg"}));
}

TEST_F(DropTest, FromAnotherDriveCopiesAndShiftMoves) {
    // A folder on Z: (the build tree), the browsed one on C:.
    std::string other = std::string("Z:") + FILEOPS_TESTDATA + "/dropsource";
    for (char& c : other)
        if (c == '/') c = '\\';
    CreateDirectoryA(other.c_str(), nullptr);
    TempFolder::RemoveTree(other);
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((a_ + "\\scene.jpg").c_str(), (other + "\\far 1.jpg").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((a_ + "\\scene.jpg").c_str(), (other + "\\far 2.jpg").c_str(), FALSE));
    Open();
    std::vector<std::string> result = DropFromHelper({other + "\\far 1.jpg"}, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_TRUE(Has(result, "effect 1")) << TempFolder::ReadFile(temp_.File("drag result.txt"));
    EXPECT_EQ(FileNamesIn(other), (std::vector<std::string>{"far 1.jpg", "far 2.jpg"}));
    result = DropFromHelper({other + "\\far 2.jpg"}, MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_TRUE(Has(result, "effect 2")) << TempFolder::ReadFile(temp_.File("drag result.txt"));
    EXPECT_EQ(FileNamesIn(other), std::vector<std::string>{"far 1.jpg"});
    EXPECT_EQ(FileNamesIn(a_), Plus(Samples(), {"far 1.jpg", "far 2.jpg"}));
    EXPECT_TRUE(PumpUntil([&] { return Listed() == FileNamesIn(a_); }, 10000));
    TempFolder::RemoveTree(other);
}

TEST_F(DropTest, TheBrowsedFolderOwnFilesAndNamesAlreadyThereAreNotDroppedBlindly) {
    TempFolder::WriteFile(b_ + "\\scene.jpg", "another scene.jpg");
    Open();
    // Files of the browsed folder itself: refused, nothing changes.
    std::vector<std::string> result = DropFromHelper({a_ + "\\scene.jpg"}, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_TRUE(Has(result, "effect 0")) << TempFolder::ReadFile(temp_.File("drag result.txt"));
    EXPECT_EQ(FileNamesIn(a_), Samples());
    EXPECT_EQ(Listed(), Samples());
    // A name the folder has: asked; "No" skips it, the source is told nothing happened.
    std::vector<std::string> questions;
    RunDriven([&] { result = DropFromHelper({b_ + "\\scene.jpg"}, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE); },
              "warning.wui", [&](HWND box) {
                  questions.push_back(TextIn(box, "view_21"));
                  KroAutoClick(KroAutoFindInWindow(box, "butn_No"));
              });
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("scene.jpg"), std::string::npos);
    EXPECT_TRUE(Has(result, "effect 0")) << TempFolder::ReadFile(temp_.File("drag result.txt"));
    EXPECT_EQ(TempFolder::ReadFile(b_ + "\\scene.jpg"), "another scene.jpg");
    EXPECT_NE(TempFolder::ReadFile(a_ + "\\scene.jpg"), "another scene.jpg");
}

TEST_F(DropTest, DraggingThumbnailsOutOntoAnotherProgram) {
    Open();
    CThumbList* list = frame_->GetThumbList();
    list->SelectAll(0);
    int jpg = frame_->FindItemByPath((a_ + "\\scene.jpg").c_str());
    int tif = frame_->FindItemByPath((a_ + "\\scene.tif").c_str());
    ASSERT_GE(jpg, 0);
    ASSERT_GE(tif, 0);
    list->SetSelectionRange(jpg, jpg, 1);
    list->SetSelectionRange(tif, tif, 1);
    // The other program's window beside the main window; it moves what it gets into b.
    std::string ready = temp_.File("target ready"), result = temp_.File("target result.txt");
    Helper target({"target", "1000", "100", "300", "300", ready, result, b_});
    ASSERT_TRUE(target.Started());
    ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000));
    PumpFor(300);
    SetCursorPos(1150, 250);
    // No mouse button is down: the drag drops where the cursor is.
    EXPECT_EQ(list->DragOut(), 1);
    EXPECT_TRUE(target.Wait());
    std::vector<std::string> lines = Lines(result);
    EXPECT_TRUE(Has(lines, "offered 3")) << TempFolder::ReadFile(result);
    EXPECT_TRUE(Has(lines, "file " + a_ + "\\scene.jpg")) << TempFolder::ReadFile(result);
    EXPECT_TRUE(Has(lines, "file " + a_ + "\\scene.tif")) << TempFolder::ReadFile(result);
    // The other program's notice reaches our data object (Windows), or its
    // proxy refuses SetData (Wine): either way the list lets the files go.
    EXPECT_TRUE(Has(lines, "notice 00000000") || Has(lines, "notice 80004001")) << TempFolder::ReadFile(result);
    EXPECT_EQ(FileNamesIn(b_), (std::vector<std::string>{"scene.jpg", "scene.tif"}));
    // The moved files left the list.
    EXPECT_TRUE(PumpUntil([&] { return Listed() == FileNamesIn(a_); }, 5000));
    EXPECT_EQ(Listed().size(), 3u);
}

}  // namespace
