// Batch rename in the main window, as the user does it: the command posted
// to the window (40006), the dialog driven through the automation interface
// from a second thread, then the files on disk and the names the list shows
// checked. Collisions are refused before anything moves, names that chain
// into each other and names that swap are renamed without loss, a move that
// fails stops the run with the list showing what the disk holds, and the
// dialog's list scrolls through the form's scroll bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "ImageCache.h"
#include "ImageObject.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"

namespace {

using namespace frametest;

// gtest takes ownership of the environment and sets it up before the first test runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

typedef std::vector<std::pair<std::string, std::string>> Rows;

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = fd.cFileName;
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // The order ignores case, as in Sorted, since the two results are compared item by item. Only
    // the order does: the comparison itself is exact, so img_1.jpg does not pass for IMG_1.jpg.
    // Folders are listed too.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

// Takes its argument by value, so the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end(),
              [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return v;
}

// The dialog's list view and its rows (old name, new name).
HWND ListViewOf(HWND dialog) { return FindWindowExA(dialog, nullptr, "SysListView32", nullptr); }
// Works from the driver's thread: SendMessageA runs each request on the thread of the list, and
// the text buffers are valid there because it is the same process. A dialog without a list gives
// no rows.
Rows RowsOf(HWND dialog) {
    Rows rows;
    HWND list = ListViewOf(dialog);
    int n = list ? (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) : 0;
    for (int i = 0; i < n; ++i) {
        char text[2][260] = {"", ""};
        for (int column = 0; column < 2; ++column) {
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = text[column];
            item.cchTextMax = 260;
            SendMessageA(list, LVM_GETITEMTEXTA, i, (LPARAM)&item);
        }
        rows.push_back({text[0], text[1]});
    }
    return rows;
}

// Runs fn on the window's thread (the dialog's controls belong to it).
void OnGuiThreadDo(HWND window, std::function<void()> fn) {
    // Hands over the address of fn, which lives only as long as this call. The call therefore has
    // to wait until fn has run, and the callers read the results right after it.
    KroAutoRunOnWindowThread(
        window, [](void* p) -> intptr_t {
            (*(std::function<void()>*)p)();
            return 0;
        },
        &fn);
}

int SetEdit(HWND dialog, const char* name, const char* text) {
    return KroAutoSetEditText(KroAutoFindInWindow(dialog, name), text);
}
int Click(HWND dialog, const char* name) { return KroAutoClick(KroAutoFindInWindow(dialog, name)); }
// For a click that brings up a message box. The driver must go on and answer that box, which it
// could not do while waiting for the click to be handled.
int PostClick(HWND dialog, const char* name) { return KroAutoPostClick(KroAutoFindInWindow(dialog, name)); }

// Answers the message box that comes up (its first line into *text; a
// picture of it kept when shot names one).
bool AnswerMessage(std::string* text, const char* shot = nullptr) {
    HWND box = KroAutoWaitWindow("warning.wui", 5000);
    if (!box) return false;
    if (shot) EXPECT_TRUE(SaveArtifact(box, shot));
    char line[1024] = "";
    KroAutoGetText(KroAutoFindInWindow(box, "view_21"), line, sizeof line);
    // The text is read before the click, because the box is gone after it.
    if (text) *text = line;
    KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
    // True only when the box has really gone, so the caller can go on with the dialog behind it.
    return KroAutoWaitWindowGone(box, 5000) == 1;
}

// What the progress window shows while it is up: a hook on the GUI thread
// reads its text "view_5" whenever a message reaches one of its windows.
class ProgressWatch {
public:
    // Has to be created on the GUI thread, since the hook is set for the thread that calls this.
    // The old texts are dropped here and not in the destructor, so that they can still be read
    // after the watch has ended.
    ProgressWatch() {
        Texts().clear();
        Title() = GetResString(39);   // copied: the hook must not use the shared string buffer
        hook_ = SetWindowsHookExA(WH_CALLWNDPROC, Proc, nullptr, GetCurrentThreadId());
    }
    ~ProgressWatch() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    // Static, because the hook procedure is a plain callback that gets no object.
    static std::vector<std::string>& Texts() {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    static std::string& Title() {
        static std::string title;
        return title;
    }
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        // Reading a title or a text can itself send messages to these windows, which would call
        // the hook again. The flag lets those inner messages pass without another look.
        static bool inside = false;
        const CWPSTRUCT* c = (const CWPSTRUCT*)lParam;
        if (code == HC_ACTION && c && !inside) {
            inside = true;
            // The message may be for a control inside the window, so the title is taken from the
            // topmost parent.
            HWND root = GetAncestor(c->hwnd, GA_ROOT);
            char title[128] = "";
            if (root && GetWindowTextA(root, title, sizeof title) && Title() == title) {
                char text[260] = "";
                KroAutoGetText(KroAutoFindInWindow(root, "view_5"), text, sizeof text);
                // The hook runs for many messages that change nothing. Only a text that differs
                // from the last one is kept, so each change appears once and in order.
                if (text[0] && (Texts().empty() || Texts().back() != text)) Texts().push_back(text);
            }
            inside = false;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook_;
};

class BatchRenameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The strings must have been loaded by the environment; the dialog titles and messages are
        // compared with them.
        ASSERT_NE(g_StringTable, 0u);
        // The settings are pointed at a temporary folder before anything is written, so the tests
        // do not depend on the user's settings and do not change them.
        lstrcpynA(g_SettingsFile, settings_.File("Lumvex.ini").c_str(), MAX_PATH);
        lstrcpynA(g_CustomSettingsFile, settings_.File("Setting.xml").c_str(), MAX_PATH);
        GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile);
        WriteThumbShowMode(1);
        Pump();
    }
    void TearDown() override {
        // The window goes before the settings name is cleared, and before the temporary folders
        // are removed with the fixture.
        CloseFrame();
        g_SettingsFile[0] = 0;
    }

    // The main window on the folder, loaded.
    void OpenFrame(int count) {
        frame_.reset(new CBrowserFrame(folder_.Path().c_str()));
        ASSERT_NE(nullptr, frame_->m_hWnd) << GetUiLoadError();
        // Waits for the end of the load and for the number of items. The count covers the images
        // in the list, so a subfolder of the folder is not part of it.
        ASSERT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == count; },
                              30000))
            << frame_->GetItemCount() << " items";
    }
    // May be called more than once: a test closes the window to open it again, and TearDown calls
    // this in any case. The handle is copied first, and the frame object is deleted only after the
    // pump has seen the window go or has timed out.
    void CloseFrame() {
        if (!frame_) return;
        HWND hwnd = frame_->m_hWnd;
        if (IsWindow(hwnd)) {
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            PumpUntil([&] { return !IsWindow(hwnd); }, 5000);
        }
        frame_.reset();
        Pump();
    }
    KROOBJ Album() const { return KroAutoFindInWindow(frame_->m_hWnd, "albm_1"); }
    void Select(std::vector<int> indices) {
        // The first click is a plain one and replaces the old selection; the others hold Ctrl and
        // add to it. The indices count from 0 in display order.
        for (size_t i = 0; i < indices.size(); ++i)
            ASSERT_EQ(1, KroAutoAlbumClickItem(Album(), indices[i], i ? MK_CONTROL : 0));
        Pump();
    }
    // The names the list shows (the cells' "view_21"), in display order, and
    // the paths of their images.
    std::vector<std::string> ListNames() const {
        std::vector<std::string> names;
        CThumbList* list = frame_->GetThumbList();
        for (int i = 0; i < list->GetCount(); ++i) {
            char name[MAX_PATH] = "";
            list->GetItem(i)->GetName(name, sizeof name);
            names.push_back(name);
        }
        return names;
    }
    std::vector<std::string> ListPaths() const {
        std::vector<std::string> paths;
        CThumbList* list = frame_->GetThumbList();
        for (int i = 0; i < list->GetCount(); ++i) {
            char path[MAX_PATH] = "";
            // Takes the path from the image and not from the cell, so a rename that changed only
            // the visible name would be noticed.
            CImageObject::GetFilePath(list->GetItem(i)->GetImage(), path, sizeof path);
            paths.push_back(path);
        }
        return paths;
    }
    // The list shows exactly the folder's image files, each under the path
    // of its file.
    void ExpectListMatchesDisk(const std::vector<std::string>& imageFiles) {
        // Compares with the names the caller gives, not with the disk. The tests check the disk
        // separately with FilesIn.
        EXPECT_EQ(Sorted(imageFiles), Sorted(ListNames()));
        for (const std::string& path : ListPaths()) {
            // The path is cut after its last backslash and put together again with the folder.
            // This shows that the image is in this folder, and the next check that the file
            // exists.
            std::string name = path.substr(path.find_last_of('\\') + 1);
            EXPECT_EQ(folder_.File(name), path);
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << path;
        }
    }

    // Posts the batch rename command and runs the window's messages while
    // `driver` works the dialog from another thread. False when no dialog came.
    bool RunCommand(std::function<void(HWND)> driver) {
        std::atomic<bool> done(false), seen(false);
        // The dialog is modal and runs on this thread inside PumpUntil, so a second thread has to
        // work it.
        std::thread thread([&] {
            HWND dialog = KroAutoWaitWindow("BatchRename.Wui", 10000);
            seen = dialog != nullptr;
            if (dialog) {
                driver(dialog);
                // Done is set only once the dialog is gone. If the pump stopped earlier, nobody
                // would handle the messages the dialog still needs to close.
                KroAutoWaitWindowGone(dialog, 10000);
            }
            done = true;
        });
        PostMessageA(frame_->m_hWnd, WM_COMMAND, ID_BATCH_RENAME, 0);
        PumpUntil([&] { return done.load(); }, 60000);
        thread.join();
        // Gives messages that the command left behind a chance to arrive before the test looks at
        // the list and the disk.
        PumpFor(100);
        return seen;
    }

    // Copies a sample under a new name, with `tag` after its end so that the
    // copies differ.
    void CopySample(const std::string& sample, const std::string& name, const std::string& tag = "") {
        // The tag goes behind the complete picture. The copies still load, but their bytes tell
        // which file ended up under which name.
        std::string data = TempFolder::ReadFile(SamplesFolder() + "\\" + sample);
        ASSERT_FALSE(data.empty()) << sample;
        TempFolder::WriteFile(folder_.File(name), data + tag);
    }
    std::string Content(const std::string& name) { return TempFolder::ReadFile(folder_.File(name)); }

    // The settings have a folder of their own, so that their files do not appear among the renamed
    // ones.
    TempFolder settings_;
    TempFolder folder_;
    // Declared last and so destroyed first, before the folder it shows is removed.
    std::unique_ptr<CBrowserFrame> frame_;
};

TEST_F(BatchRenameTest, TheSelectionGetsPrefixAndNumbersFromTheDialog) {
    ASSERT_TRUE(CopySamples(folder_.Path()));
    // The bytes are kept from before the rename, to show later that the numbers went to the right
    // files.
    std::string jpeg = Content("scene.jpg"), raw = Content("shade-14bit.k7r");
    OpenFrame(5);
    ASSERT_EQ((std::vector<std::string>{"incandescent-portrait.k7r", "scene.jpg", "scene.tif", "shade-14bit.k7r",
                                        "sunlight.k7r"}),
              ListNames());
    // By the list checked above, these are scene.jpg and shade-14bit.k7r. The numbers are given in
    // this display order.
    Select({1, 3});
    Rows first, typed, again;
    std::string invalidText;
    bool shot = false;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        char title[128] = "";
        GetWindowTextA(dialog, title, sizeof title);
        EXPECT_STREQ(GetResString(35), title);
        // Read before any input, so these rows show what the form starts with: the prefix IMG_ and
        // the number 1.
        first = RowsOf(dialog);
        // An invalid prefix is refused with the name message; the dialog stays.
        SetEdit(dialog, "sedt_3", "a*b");
        PostClick(dialog, "Btn_CopyCameraImages1");
        EXPECT_TRUE(AnswerMessage(&invalidText));
        EXPECT_TRUE(IsWindowVisible(dialog));
        SetEdit(dialog, "sedt_3", "Trip-");
        SetEdit(dialog, "sedt_31", "0012");
        // The rows are read with the dialog still open, so they also show that the preview follows
        // the typing.
        typed = RowsOf(dialog);
        shot = SaveArtifact(dialog, "batch-rename-dialog");
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    EXPECT_EQ((Rows{{"scene.jpg", "IMG_1.jpg"}, {"shade-14bit.k7r", "IMG_2.k7r"}}), first)
        << "the form's prefix and start number";
    EXPECT_EQ((Rows{{"scene.jpg", "Trip-12.jpg"}, {"shade-14bit.k7r", "Trip-13.k7r"}}), typed)
        << "0012 starts at 12, without the leading zeros";
    EXPECT_EQ(std::string(GetResString(53)).substr(0, 20), invalidText.substr(0, 20));
    EXPECT_TRUE(shot);
    std::vector<std::string> expected = {"incandescent-portrait.k7r", "scene.tif", "sunlight.k7r", "Trip-12.jpg",
                                         "Trip-13.k7r"};
    EXPECT_EQ(Sorted(expected), FilesIn(folder_.Path()));
    // The two files have different contents, so an exchange of the names would be found here.
    EXPECT_EQ(jpeg, Content("Trip-12.jpg"));
    EXPECT_EQ(raw, Content("Trip-13.k7r"));
    ExpectListMatchesDisk(expected);
}

// Runs the command twice on the same folder. The first run is cancelled and must leave the files
// alone, which also gives the second run the original names.
TEST_F(BatchRenameTest, AllFilesWhenNoneIsSelectedAndCancelRenamesNothing) {
    ASSERT_TRUE(CopySamples(folder_.Path()));
    OpenFrame(5);
    std::vector<std::string> before = FilesIn(folder_.Path());
    Rows rows;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        rows = RowsOf(dialog);
        // In this form Btn_CopyCameraImages2 cancels, and Btn_CopyCameraImages1 carries the rename
        // out.
        Click(dialog, "Btn_CopyCameraImages2");
    }));
    EXPECT_EQ(5u, rows.size()) << "every listed file";
    EXPECT_EQ(before, FilesIn(folder_.Path())) << "cancelled";

    {
        // Lives only for this run, on the GUI thread. The hook is gone before the texts are
        // compared.
        ProgressWatch watch;
        ASSERT_TRUE(RunCommand([&](HWND dialog) {
            SetEdit(dialog, "sedt_3", "P");
            SetEdit(dialog, "sedt_31", "");
            rows = RowsOf(dialog);
            Click(dialog, "Btn_CopyCameraImages1");
        }));
    }
    std::vector<std::string> progress;
    for (int k = 1; k <= 5; ++k) progress.push_back("Renaming file " + std::to_string(k) + " of 5");
    // The whole list is compared, so a number that was left out, repeated later or shown in the
    // wrong order fails.
    EXPECT_EQ(progress, ProgressWatch::Texts()) << "the progress counts the files";
    EXPECT_EQ((Rows{{"incandescent-portrait.k7r", "P0.k7r"},
                    {"scene.jpg", "P1.jpg"},
                    {"scene.tif", "P2.tif"},
                    {"shade-14bit.k7r", "P3.k7r"},
                    {"sunlight.k7r", "P4.k7r"}}),
              rows)
        << "an empty start number counts from 0";
    std::vector<std::string> expected = {"P0.k7r", "P1.jpg", "P2.tif", "P3.k7r", "P4.k7r"};
    EXPECT_EQ(expected, FilesIn(folder_.Path()));
    ExpectListMatchesDisk(expected);
}

TEST_F(BatchRenameTest, ACollisionIsRefusedBeforeAnythingIsRenamed) {
    ASSERT_TRUE(CopySamples(folder_.Path()));
    // The copy ends in "own copy", so a rename that replaced it with scene.jpg itself would be
    // seen.
    CopySample("scene.jpg", "IMG_1.jpg", "own copy");
    // A folder holds a name the run of all files would give.
    ASSERT_TRUE(CreateDirectoryA(folder_.File("IMG_4.tif").c_str(), nullptr));
    // Six items: the five samples and IMG_1.jpg. The folder IMG_4.tif is not listed, so the dialog
    // can learn of it only from the disk.
    OpenFrame(6);
    std::vector<std::string> before = FilesIn(folder_.Path());
    std::vector<std::string> listBefore = ListNames();

    // The selection's new name is a listed file that is not renamed, in other case.
    Select({2});
    ASSERT_EQ("scene.jpg", ListNames()[2]);
    std::string message;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        // With the form's number 1 the new name is img_1.jpg, which differs from the listed
        // IMG_1.jpg only in case.
        SetEdit(dialog, "sedt_3", "img_");
        PostClick(dialog, "Btn_CopyCameraImages1");
        EXPECT_TRUE(AnswerMessage(&message, "batch-rename-collision"));
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the user may choose another prefix";
        Click(dialog, "Btn_CopyCameraImages2");
    }));
    EXPECT_NE(std::string::npos, message.find("img_1.jpg")) << message;
    EXPECT_EQ(before, FilesIn(folder_.Path()));
    EXPECT_EQ(listBefore, ListNames());
    EXPECT_EQ("own copy", Content("IMG_1.jpg").substr(Content("IMG_1.jpg").size() - 8));

    // All files: the fourth would become IMG_4.tif, the folder's name. Nothing
    // moves, not even the files before it; another start number then works.
    KroAutoAlbumClickItem(Album(), -1, 0);
    Pump();
    ASSERT_EQ(0, frame_->GetThumbList()->GetSelectedCount());
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        // Counted from 1, IMG_1.jpg keeps its name, the next two become IMG_2.k7r and IMG_3.jpg,
        // and scene.tif would become IMG_4.tif. The first files have free names, so a check made
        // file by file would already have renamed some of them.
        SetEdit(dialog, "sedt_31", "1");
        PostClick(dialog, "Btn_CopyCameraImages1");
        EXPECT_TRUE(AnswerMessage(&message));
        EXPECT_EQ(before, FilesIn(folder_.Path())) << "nothing renamed while the message is up";
        // From 10 the six files take 10 to 15, clear of the folder's 4. The same dialog goes on
        // after the refusal.
        SetEdit(dialog, "sedt_31", "10");
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    EXPECT_NE(std::string::npos, message.find("IMG_4.tif")) << message;
    std::vector<std::string> expected = {"IMG_10.jpg", "IMG_11.k7r", "IMG_12.jpg", "IMG_13.tif", "IMG_14.k7r",
                                         "IMG_15.k7r"};
    std::vector<std::string> onDisk = expected;
    // The folder stays on disk but is not in the list, so it is added only for the comparison with
    // the disk.
    onDisk.push_back("IMG_4.tif");
    EXPECT_EQ(Sorted(onDisk), FilesIn(folder_.Path()));
    ExpectListMatchesDisk(expected);
}

TEST_F(BatchRenameTest, NamesThatChainOrSwapAreRenamedWithoutLoss) {
    CopySample("scene.jpg", "IMG_1.jpg", "one");
    CopySample("scene.jpg", "IMG_2.jpg", "two");
    CopySample("scene.jpg", "IMG_3.jpg", "three");
    OpenFrame(3);
    // a -> b while b -> c: every number one up.
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        SetEdit(dialog, "sedt_3", "IMG_");
        // IMG_1 wants the name of IMG_2, and IMG_2 that of IMG_3. Only IMG_4 is free, so the moves
        // have to run from the last file to the first.
        SetEdit(dialog, "sedt_31", "2");
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    EXPECT_EQ((std::vector<std::string>{"IMG_2.jpg", "IMG_3.jpg", "IMG_4.jpg"}), FilesIn(folder_.Path()));
    // Gives the last n bytes, where CopySample put the tag, or the whole content if it is shorter.
    auto tail = [&](const std::string& name, size_t n) {
        std::string c = Content(name);
        return c.size() >= n ? c.substr(c.size() - n) : c;
    };
    EXPECT_EQ("one", tail("IMG_2.jpg", 3));
    EXPECT_EQ("two", tail("IMG_3.jpg", 3));
    EXPECT_EQ("three", tail("IMG_4.jpg", 5));
    ExpectListMatchesDisk({"IMG_2.jpg", "IMG_3.jpg", "IMG_4.jpg"});
    CloseFrame();

    // Shown in reverse order, the first two files swap names: a -> b, b -> a.
    ASSERT_TRUE(DeleteFileA(folder_.File("IMG_4.jpg").c_str()));
    // Written while no window is open, so the next frame starts with the order reversed.
    WriteThumbSort(0, 1);
    OpenFrame(2);
    ASSERT_EQ((std::vector<std::string>{"IMG_3.jpg", "IMG_2.jpg"}), ListNames());
    Rows rows;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        SetEdit(dialog, "sedt_3", "img_");
        rows = RowsOf(dialog);
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    EXPECT_EQ((Rows{{"IMG_3.jpg", "img_1.jpg"}, {"IMG_2.jpg", "img_2.jpg"}}), rows);
    // IMG_2 -> img_2 changes only the case; IMG_3 -> img_1 is free.
    EXPECT_EQ((std::vector<std::string>{"img_1.jpg", "img_2.jpg"}), FilesIn(folder_.Path()));
    // IMG_3.jpg held "two" after the first run and became img_1.jpg, while IMG_2.jpg held "one"
    // and became img_2.jpg.
    EXPECT_EQ("two", tail("img_1.jpg", 3));
    EXPECT_EQ("one", tail("img_2.jpg", 3));
    ExpectListMatchesDisk({"img_1.jpg", "img_2.jpg"});

    // With the list still reversed, img_2 is numbered 1 and img_1 is numbered 2. Each new name
    // belongs to the other file, so the swap needs a temporary name, and the contents checked
    // below change places.
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        SetEdit(dialog, "sedt_3", "img_");
        SetEdit(dialog, "sedt_31", "1");
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    // Shown as img_2, img_1: they swap.
    EXPECT_EQ((std::vector<std::string>{"img_1.jpg", "img_2.jpg"}), FilesIn(folder_.Path()));
    EXPECT_EQ("one", tail("img_1.jpg", 3));
    EXPECT_EQ("two", tail("img_2.jpg", 3));
    ExpectListMatchesDisk({"img_1.jpg", "img_2.jpg"});
}

TEST_F(BatchRenameTest, AFailedMoveStopsTheRunAndTheListShowsTheDisk) {
    ASSERT_TRUE(CopySamples(folder_.Path()));
    OpenFrame(5);
    // Another program holds the third file open without letting it be renamed.
    HANDLE held = CreateFileA(folder_.File("scene.tif").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // The handle is opened without FILE_SHARE_DELETE, so Windows refuses to rename the file while
    // it is open.
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::string message;
    bool boxSeen = false;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        SetEdit(dialog, "sedt_3", "R");
        SetEdit(dialog, "sedt_31", "1");
        PostClick(dialog, "Btn_CopyCameraImages1");
        // A failed move is reported after the dialog has closed, unlike a refused name, which is
        // reported over the open dialog. So the driver waits for the dialog to go before it looks
        // for the box.
        KroAutoWaitWindowGone(dialog, 5000);
        boxSeen = AnswerMessage(&message, "batch-rename-failed-move");
    }));
    // Closed before the checks, and before the temporary folder has to be removed with the file in
    // it.
    CloseHandle(held);
    EXPECT_TRUE(boxSeen);
    EXPECT_NE(std::string::npos, message.find("scene.tif")) << message;
    EXPECT_NE(std::string::npos, message.find("R3.tif")) << message;
    // In display order the first two files have become R1 and R2, scene.tif failed as the third,
    // and the last two were not reached. What was already renamed is not taken back.
    std::vector<std::string> expected = {"R1.k7r", "R2.jpg", "scene.tif", "shade-14bit.k7r", "sunlight.k7r"};
    EXPECT_EQ(Sorted(expected), FilesIn(folder_.Path())) << "the files after the failed one keep their names";
    ExpectListMatchesDisk(expected);
}

TEST_F(BatchRenameTest, AFailureInsideASwapPutsTheFileThatStoodAsideBack) {
    CopySample("scene.jpg", "IMG_1.jpg", "one");
    CopySample("scene.jpg", "IMG_2.jpg", "two");
    WriteThumbSort(0, 1);
    OpenFrame(2);
    // In this order IMG_2 is numbered 1 and IMG_1 is numbered 2, which makes the two names swap.
    ASSERT_EQ((std::vector<std::string>{"IMG_2.jpg", "IMG_1.jpg"}), ListNames());
    // IMG_2 steps aside under a temporary name, then IMG_1 cannot move: it is held open.
    HANDLE held = CreateFileA(folder_.File("IMG_1.jpg").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::string message;
    bool boxSeen = false;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        SetEdit(dialog, "sedt_3", "IMG_");
        SetEdit(dialog, "sedt_31", "1");
        PostClick(dialog, "Btn_CopyCameraImages1");
        KroAutoWaitWindowGone(dialog, 5000);
        boxSeen = AnswerMessage(&message);
    }));
    CloseHandle(held);
    EXPECT_TRUE(boxSeen);
    EXPECT_NE(std::string::npos, message.find("IMG_1.jpg")) << message;
    // The first step had already been done when the second failed. Both old names have to be back,
    // because a file left under its temporary name would be lost to the user.
    EXPECT_EQ((std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg"}), FilesIn(folder_.Path())) << "no temporary file left";
    std::string one = Content("IMG_1.jpg"), two = Content("IMG_2.jpg");
    // The names alone would look the same after a completed swap. The tags show that each file is
    // under its old name again.
    EXPECT_EQ("one", one.substr(one.size() - 3));
    EXPECT_EQ("two", two.substr(two.size() - 3));
    ExpectListMatchesDisk({"IMG_1.jpg", "IMG_2.jpg"});
}

TEST_F(BatchRenameTest, LongNamesPercentSignsAndAccentedLetters) {
    // The longest name the folder can hold, and names with "%", spaces, dots
    // and a letter of the ANSI code page.
    std::string longest(258 - folder_.Path().size() - 4, 'L');
    longest += ".jpg";
    // For a folder path of 60 characters the name has 194 letters and ".jpg", 198 in all, and 60 +
    // 1 + 198 is 259, the longest path that fits.
    ASSERT_EQ(259u, folder_.File(longest).size());
    CopySample("scene.jpg", longest, "long");
    CopySample("scene.jpg", "100% sure.v2.jpg", "percent");
    CopySample("scene.jpg", "caf\xE9 %s %d.jpg", "accent");
    OpenFrame(3);
    Rows rows;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        // The prefix holds "%d", which would be replaced or garbled if a name were used as a
        // format string. Its last space belongs to the name, so the first file becomes "...
        // 7.jpg".
        SetEdit(dialog, "sedt_3", "%d \xC9t\xE9 ");
        SetEdit(dialog, "sedt_31", "7");
        rows = RowsOf(dialog);
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    ASSERT_EQ(3u, rows.size());
    std::vector<std::string> expected = {"%d \xC9t\xE9 7.jpg", "%d \xC9t\xE9 8.jpg", "%d \xC9t\xE9 9.jpg"};
    std::vector<std::string> shown;
    for (const auto& r : rows) shown.push_back(r.second);
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(Sorted(expected), FilesIn(folder_.Path()));
    std::vector<std::string> tails;
    for (const std::string& f : expected) {
        // A JPEG ends with the bytes FF D9, and the tags contain no D9, so what follows the last
        // D9 is the tag.
        std::string c = Content(f);
        tails.push_back(c.substr(c.find_last_of('\xD9') + 1));
    }
    // Both sides are sorted, because the test does not lay down which of the three names comes
    // first in the list.
    EXPECT_EQ(Sorted({"accent", "long", "percent"}), Sorted(tails)) << "each file's own bytes";
    ExpectListMatchesDisk(expected);
}

TEST_F(BatchRenameTest, TheListScrollsThroughTheFormsScrollBars) {
    for (int i = 0; i < 30; ++i) {
        char name[32];
        // Two digits keep the names in counting order, also when they are sorted as text.
        snprintf(name, sizeof name, "file %02d.jpg", i);
        CopySample("scene.jpg", name, name);
    }
    OpenFrame(30);
    int ownBars = -1, rangeOk = 0, topAfter = -1, barAfterKeys = -1, topAfterKeys = -1, hRange = -1, hPos = -1;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        HWND list = ListViewOf(dialog);
        // The sizes and both scroll states are read in one go on the GUI thread, so nothing can
        // scroll between the readings.
        OnGuiThreadDo(dialog, [&] {
            RECT w, c;
            GetWindowRect(list, &w);
            GetClientRect(list, &c);
            // The client area starts at 0, so the sum is the width and height that a frame or
            // scroll bars would take from the window. 0 means there are none.
            ownBars = (w.right - w.left) - c.right + (w.bottom - w.top) - c.bottom;
            KroScrollInfo info = {32, KRO_SIF_ALL};
            KroCall(KroAutoFindInWindow(dialog, "TreeView_VScrollBar"), KRO_SCROLL_GET_INFO, (intptr_t)&info);
            SCROLLINFO si = {sizeof si, SIF_ALL};
            GetScrollInfo(list, SB_VERT, &si);
            // The bar's range is a count, while nMax is the last index: 30 rows give nMax 29 and a
            // range of 30. The page must be from 1 to 29 rows, or there would be nothing to
            // scroll.
            rangeOk = info.Range == si.nMax + 1 && info.Page == (int)si.nPage && si.nPage < 30 && si.nPage > 0;
        });
        KROOBJ bar = KroAutoFindInWindow(dialog, "TreeView_VScrollBar");
        KroAutoScrollTo(bar, 7);
        topAfter = (int)SendMessageA(list, LVM_GETTOPINDEX, 0, 0);
        // Keys move the list; the bar follows when it draws.
        SendMessageA(list, WM_KEYDOWN, VK_END, 0);
        // Forces the list to paint now. The bar is brought up to date when the list draws, so
        // reading it without this could give the old position.
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        barAfterKeys = KroAutoGetScrollPos(bar);
        topAfterKeys = (int)SendMessageA(list, LVM_GETTOPINDEX, 0, 0);
        // A wider column gives the list something to scroll sideways.
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, 500);
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        KROOBJ hbar = KroAutoFindInWindow(dialog, "TreeView_HScrollBar");
        // The range is read after the redraw, since only then does the bar know the wider column.
        OnGuiThreadDo(dialog, [&] {
            KroScrollInfo info = {32, KRO_SIF_ALL};
            KroCall(hbar, KRO_SCROLL_GET_INFO, (intptr_t)&info);
            hRange = info.Range;
        });
        // Rows scroll in whole lines, but sideways the unit is the pixel, so 60 must come back as
        // 60.
        KroAutoScrollTo(hbar, 60);
        hPos = GetScrollPos(list, SB_HORZ);
        Click(dialog, "Btn_CopyCameraImages2");
    }));
    EXPECT_GE(hRange, 670) << "both columns, 170 + 500 pixels";
    EXPECT_EQ(60, hPos) << "the bar scrolls the list by pixels";
    EXPECT_EQ(0, ownBars) << "the list has no frame or scroll bars of its own";
    EXPECT_TRUE(rangeOk) << "the form's bar has the list's range and page";
    EXPECT_EQ(7, topAfter) << "the bar scrolls the list by rows";
    EXPECT_GT(topAfterKeys, 7);
    EXPECT_EQ(topAfterKeys, barAfterKeys);
}

TEST_F(BatchRenameTest, AFileGoneSinceItWasListedIsLeftOutAndUsesNoNumber) {
    ASSERT_TRUE(CopySamples(folder_.Path()));
    OpenFrame(5);
    // Selects incandescent-portrait.k7r, scene.jpg and scene.tif. The file deleted below is the
    // middle one, so a number wasted on it would show as N3.tif.
    Select({0, 1, 2});
    // Another program deletes the second selected file.
    ASSERT_TRUE(DeleteFileA(folder_.File("scene.jpg").c_str()));
    Rows rows;
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        SetEdit(dialog, "sedt_3", "N");
        rows = RowsOf(dialog);
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    EXPECT_EQ((Rows{{"incandescent-portrait.k7r", "N1.k7r"}, {"scene.tif", "N2.tif"}}), rows);
    EXPECT_EQ(Sorted({"N1.k7r", "N2.tif", "shade-14bit.k7r", "sunlight.k7r"}), FilesIn(folder_.Path()));
    // Every file on disk is listed under its name; the gone file's item, if
    // the list still has it, kept its name.
    std::vector<std::string> names = ListNames();
    // Exactly one entry per file: none may be missing, and none may be listed under its old and
    // its new name.
    for (const std::string& f : FilesIn(folder_.Path()))
        EXPECT_EQ(1, std::count(names.begin(), names.end(), f)) << f;
    for (const std::string& n : names)
        EXPECT_TRUE(n == "scene.jpg" || GetFileAttributesA(folder_.File(n).c_str()) != INVALID_FILE_ATTRIBUTES) << n;
}

}  // namespace

namespace {

TEST_F(BatchRenameTest, OpenPreviewsAndTheImageCacheTakeTheNewNames) {
    ASSERT_TRUE(CopySamples(folder_.Path()));
    OpenFrame(5);
    CPreviewWindowManager* manager = frame_->GetManager();
    ASSERT_NE(nullptr, manager);
    // A preview of each of two files.
    Select({1});
    PostMessageA(frame_->m_hWnd, WM_COMMAND, ID_OPEN_PREVIEW_NEW, 0);
    // The command is only posted and works on the selection at the time it is handled. The window
    // has to be there before the selection moves on to the second file.
    ASSERT_TRUE(PumpUntil([&] { return manager->GetWindowCount() == 1; }, 10000));
    Select({2});
    PostMessageA(frame_->m_hWnd, WM_COMMAND, ID_OPEN_PREVIEW_NEW, 0);
    ASSERT_TRUE(PumpUntil([&] { return manager->GetWindowCount() == 2; }, 10000));
    std::string jpeg = folder_.File("scene.jpg"), tiff = folder_.File("scene.tif");
    CImageCache* cache = frame_->GetImageCache();
    // Waits until both files are loaded and in use in the cache. Otherwise the checks for no users
    // under the old paths would pass without showing anything.
    ASSERT_TRUE(PumpUntil([&] {
        return manager->IsPathReady(jpeg.c_str()) && manager->IsPathReady(tiff.c_str()) &&
               cache->UserCount(jpeg.c_str()) > 0 && cache->UserCount(tiff.c_str()) > 0;
    }, 30000)) << "both previews loaded their files";

    Select({1, 2});
    ASSERT_TRUE(RunCommand([&](HWND dialog) {
        SetEdit(dialog, "sedt_3", "V");
        Click(dialog, "Btn_CopyCameraImages1");
    }));
    ASSERT_EQ(2, manager->GetWindowCount());
    std::vector<std::string> paths, titles;
    for (int i = 0; i < manager->GetWindowCount(); ++i) {
        paths.push_back(manager->GetWindow(i)->GetPath());
        char title[MAX_PATH] = "";
        GetWindowTextA(manager->GetWindow(i)->GetHwnd(), title, sizeof title);
        titles.push_back(title);
    }
    // The order of the windows is not laid down, so the paths are sorted and the titles searched.
    EXPECT_EQ(Sorted({folder_.File("V1.jpg"), folder_.File("V2.tif")}), Sorted(paths));
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](const std::string& t) { return t.find("V1.jpg") != std::string::npos; }));
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](const std::string& t) { return t.find("V2.tif") != std::string::npos; }));
    // The paths saved before the rename must have no users left, and the new paths must have some:
    // the previews' use of the cache has moved along with the files.
    EXPECT_EQ(0, cache->UserCount(jpeg.c_str()));
    EXPECT_EQ(0, cache->UserCount(tiff.c_str()));
    EXPECT_GT(cache->UserCount(folder_.File("V1.jpg").c_str()), 0);
    EXPECT_GT(cache->UserCount(folder_.File("V2.tif").c_str()), 0);
    ExpectListMatchesDisk({"incandescent-portrait.k7r", "V1.jpg", "V2.tif", "shade-14bit.k7r", "sunlight.k7r"});
}

}  // namespace
