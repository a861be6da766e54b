// The main window on the sample pictures, driven through the automation
// interface as a user would: the thumbnails with their badges and names, the
// view modes, the filters, sorting with the selection kept, Ctrl and Shift
// selection, opening previews; screenshots of every view mode.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FrameTestSupport.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "ThumbSort.h"

namespace {

using namespace frametest;

// Runs before the tests start, because namespace-scope variables are initialised first. The object
// belongs to googletest from here on.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// One thumbnail as the user sees it, parsed from a line of the album's description. Index is the
// album's own number for it, and Name and Badge are the texts shown in its cell.
struct Item {
    int Index;
    bool Selected;
    std::string Name, Badge;
};

// Works on a private copy of the samples, so a test may lock files and write settings freely. The
// window is not opened in SetUp: tests that need a limit in the settings file write it first and
// then call Open.
class BrowserSamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopySamples(temp_.Path()));
        // One locked file: the browser's lock is the read-only attribute.
        ASSERT_TRUE(SetFileAttributesA(temp_.File("scene.tif").c_str(), FILE_ATTRIBUTE_READONLY));
        // Has to come before Open, since the frame reads its settings while it is being built.
        UseSettingsIn(temp_);
        Pump();
    }
    void TearDown() override {
        // The frame goes first, while its folder and settings path are still valid, and then the
        // messages left over are pumped.
        frame_.reset();
        Pump();
        // Windows refuses to delete a read-only file, so the lock is taken off before the
        // temporary folder is destroyed with the fixture.
        SetFileAttributesA(temp_.File("scene.tif").c_str(), FILE_ATTRIBUTE_NORMAL);
        g_SettingsFile[0] = 0;
    }
    void Open() {
        frame_.reset(new CBrowserFrame(temp_.Path().c_str()));
        ASSERT_NE(frame_->m_hWnd, nullptr);
        // Loading runs while messages are pumped, so the tests start only when the samples are in
        // the list; otherwise counts and positions would depend on timing.
        ASSERT_TRUE(PumpUntilSamplesLoaded(frame_.get()));
        // The album object belongs to this frame's window, so it has to be looked up again
        // whenever a new frame is made.
        album_ = KroAutoFindInWindow(frame_->m_hWnd, "albm_1");
        ASSERT_NE(album_, 0u);
    }
    // SendMessageA returns after the window has handled the command, so the frame's state can be
    // read at once. Tests that look at the screen pump messages first.
    void Command(int id) { SendMessageA(frame_->m_hWnd, WM_COMMAND, id, 0); }
    // The items in view, in display order.
    std::vector<Item> Items() {
        std::vector<Item> items;
        char text[8192] = "";
        // Asks for one line per item with tab-separated columns: the index, 1 or 0 for selected,
        // then the texts of the two named views, which are the file name and the badge.
        KroAutoAlbumDescribe(album_, "view_21|view_22", text, sizeof text);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            std::istringstream cols(line);
            std::string col;
            while (std::getline(cols, col, '\t')) f.push_back(col);
            // Skips lines without all four columns. An empty last column also counts as missing,
            // because getline yields nothing after a final tab, so an item with an empty badge
            // would be left out and show up as a wrong count.
            if (f.size() < 4) continue;
            items.push_back({atoi(f[0].c_str()), f[1] == "1", f[2], f[3]});
        }
        return items;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> v;
        for (const Item& i : Items()) v.push_back(i.Name);
        return v;
    }
    // Gives the position in the current display order, so it has to be asked again after a sort or
    // filter change. An unknown name gives -1, which the album's click function takes as a click
    // below the items, so pass only names that are shown.
    int IndexOf(const std::string& name) {
        std::vector<std::string> n = Names();
        auto it = std::find(n.begin(), n.end(), name);
        return it == n.end() ? -1 : (int)(it - n.begin());
    }
    std::vector<int> Selection() {
        int s[64];
        int n = KroAutoAlbumGetSelection(album_, s, 64);
        // A negative result is treated as an empty selection, which keeps the end of the range
        // from lying before its start. At most 64 indices are read, far above the five samples.
        return std::vector<int>(s, s + std::max(n, 0));
    }
    TempFolder temp_;
    std::unique_ptr<CBrowserFrame> frame_;
    KROOBJ album_ = 0;
};

TEST_F(BrowserSamplesTest, EverySampleWithItsBadgeAndNameAndTheStatusTexts) {
    Open();
    std::map<std::string, std::string> badges;
    // Keyed by name, so a file listed twice would overwrite its own entry; the size check then
    // shows whether each sample has its own item.
    for (const Item& i : Items()) badges[i.Name] = i.Badge;
    ASSERT_EQ(badges.size(), SampleFiles().size());
    for (const std::string& f : SampleFiles()) {
        ASSERT_TRUE(badges.count(f)) << f;
        std::string ext = f.substr(f.rfind('.') + 1);
        // Only JPEG and TIFF have badges matched by extension here; any other sample is expected
        // to be a raw file.
        std::string expected = ext == "jpg" ? "JPG" : ext == "tif" ? "TIF" : "K7R";
        EXPECT_EQ(badges[f], expected) << f;
        int shown = KroAutoAlbumItemShown(album_, IndexOf(f), "Viewpane1");
        EXPECT_EQ(shown, 1) << f << ": the decoded thumbnail shows";
    }
    // Sorted by name at the start.
    std::vector<std::string> names = Names();
    // A plain byte comparison is enough because the sample names are all in lower case. With mixed
    // case it could disagree with an order that ignores case.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // The status line: the filter and the folder's count and size.
    EXPECT_EQ(TextIn(frame_->m_hWnd, "view_7"), GetResString(22));
    double bytes = 0;
    for (const std::string& f : SampleFiles()) {
        WIN32_FILE_ATTRIBUTE_DATA d;
        ASSERT_TRUE(GetFileAttributesExA(temp_.File(f).c_str(), GetFileExInfoStandard, &d));
        // The low half of the size is the whole size for files below 4 GB, which the samples are
        // expected to be.
        bytes += d.nFileSizeLow;
    }
    char expected[128];
    // The total is shown in units of 1024 * 1024 bytes with two decimals: 2621440 bytes would read
    // 2.50 MB. The 5 is the number of samples and has to change if one is added.
    snprintf(expected, sizeof expected, "5  %s  (%.2f MB)", GetResString(14), bytes / 1048576.0);
    EXPECT_EQ(TextIn(frame_->m_hWnd, "view_allfilesizes"), expected);
    EXPECT_EQ(KroAutoIsEnabled(KroAutoFindInWindow(frame_->m_hWnd, "Btn_Review")), 1);
    SaveArtifact(frame_->m_hWnd, "main_samples_1000x700");
    // The smallest size the window allows, and so the tightest case for the status line checked
    // below.
    SetWindowPos(frame_->m_hWnd, nullptr, 0, 0, 750, 500, SWP_NOZORDER);
    PumpFor(200);
    SaveArtifact(frame_->m_hWnd, "main_samples_750x500");
    // With one item selected the status line holds all four texts; at the
    // smallest size each still fits.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, IndexOf("incandescent-portrait.k7r"), 0), 1);
    PumpFor(200);
    RECT client;
    GetClientRect(frame_->m_hWnd, &client);
    for (const char* name : {"view_7", "view_allfilesizes", "view_6", "view_5"}) {
        KROOBJ c = KroAutoFindInWindow(frame_->m_hWnd, name);
        EXPECT_EQ(KroAutoIsVisible(c), 1) << name;
        RECT r = RectInForm(c);
        KroSize pref = {0, 0};
        KroCall(c, KRO_GET_PREFERRED_SIZE, (intptr_t)&pref);
        EXPECT_LE(r.right, client.right) << name;
        // Being inside the window is not enough, as a text can be squeezed by its neighbours. The
        // width must also reach what the text asks for, and the message shows the text that was
        // cut.
        EXPECT_GE(r.right - r.left, pref.Width) << name << " is cut: " << TextIn(frame_->m_hWnd, name);
    }
    SaveArtifact(frame_->m_hWnd, "main_samples_750x500_selected");
    ShowWindow(frame_->m_hWnd, SW_MAXIMIZE);
    PumpFor(200);
    SaveArtifact(frame_->m_hWnd, "main_samples_maximised");
}

// Each view mode by its radio and by its menu command: the cell size of the
// mode's table; a screenshot of each.
TEST_F(BrowserSamplesTest, ViewModesZeroToFour) {
    Open();
    const char* const radios[] = {"Radio_SmallThumb1", "Radio_SmallThumb", "Radio_MediumThumb", "Radio_LargeThumb",
                                  "Radio_Detail"};
    const int commands[] = {ID_VIEW_SMALLEST, ID_VIEW_SMALL, ID_VIEW_MEDIUM, ID_VIEW_LARGE, ID_VIEW_DETAIL};
    // Width and height of a cell, indexed by view mode like the two arrays above, so the three
    // tables must keep the same order. The detail mode is the one with cells that are not square.
    const int sizes[][2] = {{60, 60}, {124, 124}, {254, 254}, {384, 384}, {223, 134}};
    // The first pass clicks the radios, the second sends the menu commands, and both must lead to
    // the same state.
    for (int pass = 0; pass < 2; ++pass) {
        // Counting down makes every step a real change: the window starts in mode 1, goes to 4 and
        // down to 0, and the second pass begins at 4 again. Counting up would start the second
        // pass differently but prove no more.
        for (int mode = 4; mode >= 0; --mode) {
            if (pass == 0) ASSERT_EQ(KroAutoClick(KroAutoFindInWindow(frame_->m_hWnd, radios[mode])), 1);
            else Command(commands[mode]);
            PumpFor(150);
            EXPECT_EQ(frame_->GetShowMode(), mode);
            EXPECT_EQ(frame_->GetThumbList()->GetViewMode(), mode);
            // Checks all five radios and not just the chosen one, so a menu command that leaves
            // the old radio checked is noticed.
            for (int r = 0; r < 5; ++r)
                EXPECT_EQ(KroAutoGetCheck(KroAutoFindInWindow(frame_->m_hWnd, radios[r])), r == mode ? 1 : 0);
            RECT slot;
            // The first item is scrolled into view before its rectangle is asked for, since an
            // earlier mode may have left the album at another position.
            ASSERT_EQ(KroAutoAlbumScrollToItem(album_, 0), 1);
            ASSERT_EQ(KroAutoAlbumItemRect(album_, 0, &slot), 1);
            EXPECT_EQ(slot.right - slot.left, sizes[mode][0]) << mode;
            EXPECT_EQ(slot.bottom - slot.top, sizes[mode][1]) << mode;
            if (pass == 0) {
                // Waits until each item's image has at least one layer, so the screenshot shows
                // pictures and not empty cells. Pictures are saved in the first pass only, as the
                // second would give the same views.
                ASSERT_TRUE(PumpUntil([&] {
                    for (int i = 0; i < frame_->GetItemCount(); ++i)
                        if (KroCall(frame_->GetItemImage(i), KRO_IMAGE_GET_LAYER_COUNT) <= 0) return false;
                    return true;
                }, 30000));
                SaveArtifact(frame_->m_hWnd, mode == 4 ? "view_mode_4_detail" : "view_mode_" + std::to_string(mode));
            }
        }
    }
    // The detail view shows the shooting data beside each name.
    Command(ID_VIEW_DETAIL);
    PumpFor(150);
    char date[64] = "";
    // The buffer starts empty, so a missing date has length 0 and fails the check for ten
    // characters.
    KroAutoAlbumItemText(album_, IndexOf("sunlight.k7r"), "view_23", date, sizeof date);
    EXPECT_EQ(strlen(date), 10u) << date;
}

// One step of a sequence: the commands to send, the names that must then be in view and the string
// id of the status text. A step starts from the filter left by the step before it.
struct FilterCase {
    std::vector<int> Commands;
    std::set<std::string> Shown;
    int Label;
};

// Walks through the filters in one window, since the commands combine: the type commands and the
// mark and lock commands change separate halves of the filter.
TEST_F(BrowserSamplesTest, FilterWords) {
    Open();
    const std::set<std::string> raws = {"incandescent-portrait.k7r", "shade-14bit.k7r", "sunlight.k7r"};
    // The order is part of the test. Starting from all types, raw only is switched on and off
    // again, then JPEG, TIFF and TIFF with locked follow. In the sixth step TIFF only is sent a
    // second time, which switches it off, and locked stays set when chosen again, so label 25
    // stands for all types and locked. The last step clears the flag but keeps raw only, hence the
    // raw files and label 17 instead of 22.
    const std::vector<FilterCase> cases = {
        {{ID_SHOW_RAW_ONLY}, raws, 17},
        {{ID_SHOW_RAW_ONLY}, {"incandescent-portrait.k7r", "scene.jpg", "scene.tif", "shade-14bit.k7r",
                              "sunlight.k7r"}, 22},
        {{ID_SHOW_JPEG_ONLY}, {"scene.jpg"}, 70},
        {{ID_SHOW_TIFF_ONLY}, {"scene.tif"}, 73},
        {{ID_SHOW_LOCKED}, {"scene.tif"}, 74},
        {{ID_SHOW_TIFF_ONLY, ID_SHOW_LOCKED}, {"scene.tif"}, 25},
        {{ID_SHOW_UNLOCKED}, {"incandescent-portrait.k7r", "scene.jpg", "shade-14bit.k7r", "sunlight.k7r"}, 26},
        {{ID_SHOW_RAW_ONLY}, {"incandescent-portrait.k7r", "shade-14bit.k7r", "sunlight.k7r"}, 21},
        {{ID_SHOW_MARKED}, {"shade-14bit.k7r"}, 18},
        {{ID_SHOW_UNMARKED}, {"incandescent-portrait.k7r", "sunlight.k7r"}, 19},
        {{ID_SHOW_ALL}, raws, 17},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        for (int id : cases[c].Commands) Command(id);
        PumpFor(50);
        std::vector<std::string> names = Names();
        // The set ignores order and would hide duplicates, so the item count is compared as well.
        std::set<std::string> shown(names.begin(), names.end());
        EXPECT_EQ(shown, cases[c].Shown) << "case " << c;
        EXPECT_EQ(frame_->GetItemCount(), (int)cases[c].Shown.size()) << "case " << c;
        EXPECT_EQ(TextIn(frame_->m_hWnd, "view_7"), GetResString(cases[c].Label)) << "case " << c;
    }
}

// Every key in both directions orders the items by that key and keeps the
// selected item selected.
TEST_F(BrowserSamplesTest, SortingByEveryKeyInBothDirectionsKeepsTheSelection) {
    Open();
    ASSERT_EQ(KroAutoAlbumClickItem(album_, IndexOf("scene.tif"), 0), 1);
    // The Ctrl click adds to the first selection. Two selected files, a TIFF and a raw one, lie at
    // different distances from each other under different keys, so a selection kept by position
    // would be noticed.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, IndexOf("sunlight.k7r"), MK_CONTROL), 1);
    // Listed in the order of the stored sort keys 0 to 3, so the loop index is also the value
    // expected from GetSortStyle.
    const int keys[] = {ID_SORT_NAME, ID_SORT_TYPE, ID_SORT_SIZE, ID_SORT_DATE};
    for (int invert = 0; invert < 2; ++invert) {
        for (int k = 0; k < 4; ++k) {
            Command(keys[k]);
            PumpFor(30);
            EXPECT_EQ(frame_->GetSortStyle(), k);
            EXPECT_EQ(frame_->GetSortInvert(), invert);
            // The keys of the shown order, read from the cells the user sees.
            std::vector<ThumbSortKey> order;
            CThumbList* list = frame_->GetThumbList();
            // Read from the cells and not from the files, so this checks the order in the list
            // itself.
            for (int i = 0; i < list->GetCount(); ++i) order.push_back(ThumbSortKeyOfCell(list->GetItem(i)));
            ASSERT_EQ(order.size(), SampleFiles().size());
            // Comparing neighbours is enough to prove the whole order. Equal keys pass in both
            // directions, which is needed for the type key, where three raw files tie.
            for (size_t i = 1; i < order.size(); ++i) {
                const ThumbSortKey& a = order[i - 1];
                const ThumbSortKey& b = order[i];
                bool inOrder = true;
                switch (k) {
                case 0: inOrder = invert ? lstrcmpiA(a.Name.c_str(), b.Name.c_str()) >= 0
                                         : lstrcmpiA(a.Name.c_str(), b.Name.c_str()) <= 0; break;
                case 1: inOrder = invert ? a.Type >= b.Type : a.Type <= b.Type; break;
                case 2: inOrder = invert ? a.Size >= b.Size : a.Size <= b.Size; break;
                case 3: inOrder = invert ? a.When >= b.When : a.When <= b.When; break;
                }
                EXPECT_TRUE(inOrder) << "key " << k << " invert " << invert << " at " << i << ": " << a.Name << " / "
                                     << b.Name;
            }
            // Compared by name, because the positions of the selected files move with each sort
            // while the files must stay the same.
            std::set<std::string> selected;
            for (const Item& it : Items())
                if (it.Selected) selected.insert(it.Name);
            EXPECT_EQ(selected, (std::set<std::string>{"scene.tif", "sunlight.k7r"})) << "key " << k;
            EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 2);
        }
        // Reverses the order for the second pass. Sent again after that pass, it returns to the
        // normal order, so the size check below runs with the setting the test began with.
        Command(ID_SORT_REVERSE);
    }
    // The sizes really differ: the size key was not a tie throughout.
    std::vector<double> sizes;
    for (int i = 0; i < frame_->GetThumbList()->GetCount(); ++i)
        sizes.push_back(ThumbSortKeyOfCell(frame_->GetThumbList()->GetItem(i)).Size);
    // At least four different sizes among the five files. If they were all equal, any order would
    // have passed the size check above.
    EXPECT_GT(std::set<double>(sizes.begin(), sizes.end()).size(), 3u);
}

// Follows one selection through the steps a user would take, so each click depends on the ones
// before it. The status texts are checked along the way.
TEST_F(BrowserSamplesTest, CtrlAndShiftSelectionAndTheSelectionStatus) {
    Open();
    // A plain click selects this item alone and makes it the start of the range that the Shift
    // click extends.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 1, 0), 1);
    PumpFor(30);
    EXPECT_EQ(Selection(), (std::vector<int>{1}));
    // One item: its name and size in the status line.
    EXPECT_EQ(KroAutoIsVisible(KroAutoFindInWindow(frame_->m_hWnd, "view_5")), 1);
    // rfind with position 0 tests whether the text begins with the name; the rest of the text is
    // not checked.
    EXPECT_EQ(TextIn(frame_->m_hWnd, "view_5").rfind(Names()[1], 0), 0u) << TextIn(frame_->m_hWnd, "view_5");
    EXPECT_NE(TextIn(frame_->m_hWnd, "view_6").find(GetResString(12)), std::string::npos);
    // From item 1 to item 3 the range is 1, 2, 3. The status line then gives the number of items,
    // and the single name disappears, since it would fit only one of them.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 3, MK_SHIFT), 1);
    PumpFor(30);
    EXPECT_EQ(Selection(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(TextIn(frame_->m_hWnd, "view_6").rfind(std::string("3  ") + GetResString(11), 0), 0u)
        << TextIn(frame_->m_hWnd, "view_6");
    EXPECT_EQ(KroAutoIsVisible(KroAutoFindInWindow(frame_->m_hWnd, "view_5")), 0);
    // Ctrl on a selected item takes it out again, leaving 1 and 3 with a gap between them.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 2, MK_CONTROL), 1);
    PumpFor(30);
    EXPECT_EQ(Selection(), (std::vector<int>{1, 3}));
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 2);
    // Ctrl with Shift adds a range to what is selected. Item 2 comes back although it had just
    // been taken out, so the range does not start at 3, the nearest selected item; item 1 stays
    // selected.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 4, MK_CONTROL | MK_SHIFT), 1);
    PumpFor(30);
    EXPECT_EQ(Selection(), (std::vector<int>{1, 2, 3, 4}));
    // The select commands.
    Command(ID_SELECT_NONE);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 0);
    Command(ID_SELECT_ALL);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 5);
    // Follows Select All, so inverting leaves nothing selected.
    Command(ID_INVERT_SELECTION);
    EXPECT_EQ(frame_->GetThumbList()->GetSelectedCount(), 0);
    // A click below the items clears the selection.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 2, 0), 1);
    // Index -1 clicks the empty area. An item is selected just before, so there is something to
    // clear.
    ASSERT_EQ(KroAutoAlbumClickItem(album_, -1, 0), 1);
    PumpFor(30);
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(KroAutoIsVisible(KroAutoFindInWindow(frame_->m_hWnd, "view_6")), 0);
}

// A folder of more files than [Limit] MaxFilesOneFolder warns once per visit.
TEST_F(BrowserSamplesTest, TooManyFilesWarnOncePerFolderVisit) {
    // One less than the five samples, so the folder is just over the limit. It is written before
    // Open, which starts loading the folder.
    ASSERT_TRUE(WriteProfileInt("Limit", "MaxFilesOneFolder", 4, g_SettingsFile));
    std::string text;
    bool warned = false;
    // The warning appears while Open is still waiting for the samples, so opening runs inside the
    // driver, which answers the box. The text is read before the button is pressed, since the box
    // may be gone afterwards.
    RunDriven([&] { Open(); }, "warning.wui",
              [&](HWND box) {
                  text = TextIn(box, "view_21");
                  KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2"));
              },
              &warned);
    EXPECT_TRUE(warned);
    EXPECT_EQ(text, GetResString(234));
    // The limit only warns: all five files are listed although it is 4.
    EXPECT_EQ(frame_->GetItemCount(), 5);
    bool again = false;
    RunDriven([&] {
        Command(ID_REFRESH);
        // Refreshing loads the same folder again, which counts as the same visit. The wait covers
        // the full reload, and the extra 300 ms leave time for a late warning to appear.
        PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == 5; }, 20000);
        PumpFor(300);
    }, "warning.wui", [&](HWND box) { KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2")); }, &again);
    EXPECT_FALSE(again);
}

// A double click opens the item in a preview window; at the window limit the
// current window shows the next double-clicked item; Enter opens too.
TEST_F(BrowserSamplesTest, DoubleClickOpensAPreviewAndReusesItAtTheLimit) {
    // With a limit of one window, the second double click cannot open another and has to reuse the
    // first. It is set before the frame is built.
    ASSERT_TRUE(WriteProfileInt("Limit", "MaxReviewWindows", 1, g_SettingsFile));
    Open();
    CPreviewWindowManager* manager = frame_->GetManager();
    ASSERT_EQ(KroAutoAlbumDoubleClickItem(album_, 2), 1);
    // The preview opens while messages are pumped, so the window is fetched only once the manager
    // counts it.
    ASSERT_TRUE(PumpUntil([&] { return manager->GetWindowCount() == 1; }));
    CPreviewWindow* w = manager->GetWindow(0);
    char title[MAX_PATH] = "";
    GetWindowTextA(w->GetHwnd(), title, MAX_PATH);
    EXPECT_EQ(std::string(title), std::string(GetResString(196)) + " - " + Names()[2]);
    // The new preview may have taken the foreground, so the main window gets it back before the
    // next click, as it would when a user returns to it.
    SetForegroundWindow(frame_->m_hWnd);
    ASSERT_EQ(KroAutoAlbumDoubleClickItem(album_, 4), 1);
    PumpFor(200);
    // The count must stay at one, which is also why w can still be used: its title changes to the
    // newly chosen file.
    EXPECT_EQ(manager->GetWindowCount(), 1);
    GetWindowTextA(w->GetHwnd(), title, MAX_PATH);
    EXPECT_EQ(std::string(title), std::string(GetResString(196)) + " - " + Names()[4]);
    // Enter with a selection opens the selection.
    SetForegroundWindow(frame_->m_hWnd);
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 0, 0), 1);
    ASSERT_EQ(KroAutoAlbumKey(album_, VK_RETURN, 0), 1);
    PumpFor(200);
    GetWindowTextA(w->GetHwnd(), title, MAX_PATH);
    EXPECT_EQ(std::string(title), std::string(GetResString(196)) + " - " + Names()[0]);
    // Quitting closes the preview first, then writes both settings files.
    DeleteFileA(g_CustomSettingsFile);
    HWND main = frame_->m_hWnd;
    // Kept as a plain handle, because the preview window object should no longer be used once the
    // close has begun.
    HWND preview = w->GetHwnd();
    SendMessageA(main, WM_CLOSE, 0, 0);
    bool quit = false;
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(main); }, 5000, &quit));
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_TRUE(quit);
    EXPECT_NE(GetFileAttributesA(g_CustomSettingsFile), INVALID_FILE_ATTRIBUTES);
    // Mode 1 is the view the window starts in, and this test does not change it. The default of -1
    // tells a missing key from a written one.
    EXPECT_EQ(ReadProfileInt("thumbInfo", "ShowMode", -1, g_SettingsFile), 1);
}

}  // namespace
