// The thumbnail list on an album of a test window, filled with image objects
// opened from real files: view modes and their cell sizes, filter words,
// the selection mirror with Ctrl and Shift clicks, the double click, decoded
// thumbnails (also for files no longer listed), checked index conversions,
// the pool of template copies, and screenshots of every view mode.
#include "ThumbListTestSupport.h"

#include "BrowserMessages.h"
#include "ThumbCell.h"
#include "ThumbList.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace thumbtest;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new ThumbEnvironment);

const char kHostForm[] =
    "wui 1\n"
    "vbox cells_host {\n"
    "    album albm_1 grow=1 bg=0xFFFFFF border=1\n"
    "}\n";

// What the list sent its main window.
struct HostLog {
    std::vector<int> OpenPreview;
    int SelectionChanged = 0;
};
HostLog g_Log;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_OPEN_PREVIEW: g_Log.OpenPreview.push_back((int)wp); return 0;
    case WM_SELECTION_CHANGED: g_Log.SelectionChanged++; return 0;
    case WM_SIZE: {
        KROOBJ root = CSurfaceManage::GetSurfaceManage()->GetFormRoot(hwnd);
        if (root) {
            KroSize s = {LOWORD(lp), HIWORD(lp)};
            KroCall(root, KRO_SET_SIZE, (intptr_t)&s);
            KroCall(root, KRO_RELAYOUT);
        }
        return 0;
    }
    default: break;
    }
    KroWinMsg m = {hwnd, msg, wp, lp};
    KroEvent ev;
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 0;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void Pump(int ms = 60) { PumpMessages(ms); }

struct Fixture { const char* name; int type; int w, h; bool locked; const char* raw; };
// In list order: name, type, size, read-only, K7R metadata.
const Fixture kFiles[] = {
    {"a_land.jpg", KRO_IO_FORMAT_JPEG, 300, 200, false, nullptr},
    {"b_port.jpg", KRO_IO_FORMAT_JPEG, 200, 300, true, nullptr},
    {"c_land.tif", KRO_IO_FORMAT_TIFF, 320, 200, false, nullptr},
    {"d_mark.k7r", 0, 240, 160, false, "date=2024:03:04 05:06:07\nmark=1\n"},
    {"e_lock.k7r", 0, 160, 240, true, "date=2023:12:31 23:59:58\n"},
    {"f_square.jpg", KRO_IO_FORMAT_JPEG, 200, 200, false, nullptr},
};
const int kFileCount = (int)(sizeof kFiles / sizeof kFiles[0]);

class ThumbListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_Folder = new ScratchFolder("list");
        for (int i = 0; i < kFileCount; ++i) {
            const Fixture& f = kFiles[i];
            std::string path = (*s_Folder)(f.name);
            bool ok = f.raw ? WriteRawFile(path, f.w, f.h, f.raw)
                            : WriteImageFile(path, f.type, f.w, f.h, (uint8_t)(60 + 35 * i));
            ASSERT_TRUE(ok) << f.name;
            if (f.locked) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        }
    }
    static void TearDownTestSuite() {
        delete s_Folder;
        s_Folder = nullptr;
    }

    void SetUp() override {
        g_Log = HostLog();
        ASSERT_NO_FATAL_FAILURE(m_Host.Open("CellsTestHost", HostProc, "cells_host.wui", kHostForm, "Thumbnail list"));
        m_Window = m_Host.Window();
        m_Album = m_Host.Album();
        Pump();
    }
    void TearDown() override {
        delete m_List;
        m_List = nullptr;
        m_Host.Close();
        m_Window = nullptr;
        m_Album = 0;
    }

    std::string Path(int i) const { return (*s_Folder)(kFiles[i].name); }

    // A list bound to the album with every fixture file, in the table's order.
    // With `decoded`, each cell gets a thumbnail as the folder loader's would.
    CThumbList* MakeList(int mode, bool decoded = true) {
        m_List = new CThumbList(mode);
        m_List->Attach(m_Album);
        for (int i = 0; i < kFileCount; ++i) {
            KROOBJ image = OpenImage(Path(i));
            EXPECT_NE(0u, image) << kFiles[i].name;
            EXPECT_NE(nullptr, m_List->AddItem(m_List->GetCellCount() - 1, image, 0));
        }
        if (decoded)
            for (int i = 0; i < kFileCount; ++i) EXPECT_EQ(1, m_List->ReplaceImage(i, Thumbnail(i)));
        Pump();
        return m_List;
    }

    // A decoded thumbnail of fixture i, as the loader's worker makes it.
    KROOBJ Thumbnail(int i, int box = 390) {
        KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
        KroSize b = {box, box};
        EXPECT_EQ(0, CImageObject::OpenThumbnail(image, &b, Wide(Path(i)).c_str())) << kFiles[i].name;
        return image;
    }

    std::vector<std::string> ShownNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < m_List->GetCount(); ++i) {
            char buf[MAX_PATH] = "";
            CThumbCell* cell = m_List->GetItem(i);
            if (cell) cell->GetName(buf, sizeof buf);
            names.push_back(buf);
        }
        return names;
    }

    std::vector<int> Selected() {
        std::vector<int> out;
        for (int cursor = m_List->LoadSelection(); cursor;) out.push_back(m_List->NextSelected(cursor));
        return out;
    }

    std::string Screenshot(const std::string& name) {
        // The picture is taken from the screen: the window on top and unobscured.
        SetWindowPos(m_Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        RedrawWindow(m_Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump(150);
        std::string path = ArtifactPath(name);
        EXPECT_EQ(1, KroAutoSaveScreenshot(m_Window, path.c_str())) << path;
        return path;
    }

    // The point of the album's table window (its client coordinates) in the
    // middle of item index, checked with the album's own hit test.
    bool ItemPoint(int index, HWND* table, POINT* p) {
        KROOBJ t = Child(m_Album, "table");
        *table = t ? (HWND)KroCall(t, KRO_GET_HWND) : nullptr;
        if (!*table) return false;
        RECT rc;
        GetClientRect(*table, &rc);
        int w = 0, h = 0;
        m_List->GetItemSize(&w, &h);
        int cols = std::max(1, (int)rc.right / w);
        p->x = (index % cols) * w + w / 2;
        p->y = (index / cols) * h + h / 2;
        KroPoint at = {0, 0};
        KroCall(t, KRO_GET_POSITION, (intptr_t)&at);
        POINT inAlbum = {p->x + at.X, p->y + at.Y};
        return m_List->IndexAtPoint(inAlbum) == index;
    }
    // The user's click on item index with Ctrl / Shift (MK_CONTROL, MK_SHIFT),
    // through the album's automation: real mouse messages on its table.
    bool Click(int index, int keys = 0) { return KroAutoAlbumClickItem(m_Album, index, keys) != 0; }
    bool DoubleClick(int index) { return KroAutoAlbumDoubleClickItem(m_Album, index) != 0; }

    // The album's own account of the items in view, one line each.
    std::vector<std::string> Describe(const char* names) {
        std::vector<char> buf(65536);
        KroAutoAlbumDescribe(m_Album, names, buf.data(), (int)buf.size());
        std::vector<std::string> lines;
        std::string all = buf.data();
        size_t start = 0;
        while (start < all.size()) {
            size_t nl = all.find('\n', start);
            std::string line = all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        return lines;
    }

    static ScratchFolder* s_Folder;
    AlbumHostWindow m_Host;
    HWND m_Window = nullptr;
    KROOBJ m_Album = 0;
    CThumbList* m_List = nullptr;
};
ScratchFolder* ThumbListTest::s_Folder = nullptr;

TEST_F(ThumbListTest, ViewModesGiveTheCellSizesOfTheTable) {
    const int sizes[5][2] = {{60, 60}, {124, 124}, {254, 254}, {384, 384}, {223, 134}};
    MakeList(1);
    ASSERT_EQ(kFileCount, m_List->GetCount());
    for (int mode : {0, 1, 2, 3, 4, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        // No main window behind the test's album: no loader to ask.
        EXPECT_EQ(0, m_List->SetViewMode(mode));
        EXPECT_EQ(mode, m_List->GetViewMode());
        int w = 0, h = 0;
        m_List->GetItemSize(&w, &h);
        EXPECT_EQ(sizes[mode][0], w);
        EXPECT_EQ(sizes[mode][1], h);
        Pump();
        // The album's slots and the cells in them have the table's size.
        KROOBJ slot = (KROOBJ)KroCall(m_Album, KRO_ALBUM_GET_SLOT, 0);
        ASSERT_NE(0u, slot);
        KroSize ss = {0, 0}, cs = {0, 0};
        KroCall(slot, KRO_GET_SIZE, (intptr_t)&ss);
        KroCall(m_List->GetItem(0)->GetTemplateCopy(), KRO_GET_SIZE, (intptr_t)&cs);
        EXPECT_EQ(sizes[mode][0], ss.Width);
        EXPECT_EQ(sizes[mode][1], ss.Height);
        EXPECT_EQ(sizes[mode][0], cs.Width);
        EXPECT_EQ(sizes[mode][1], cs.Height);
        // Every cell in view lays out for the mode: the detail panel only in 4.
        EXPECT_EQ(mode == 4, Visible(m_List->GetItem(0)->GetTemplateCopy(), "cata_118"));
    }
    // A mode outside the table changes nothing.
    EXPECT_EQ(0, m_List->SetViewMode(7));
    EXPECT_EQ(0, m_List->SetViewMode(-1));
    EXPECT_EQ(1, m_List->GetViewMode());
    CThumbList outside(9);
    EXPECT_EQ(0, outside.GetViewMode());
}

TEST_F(ThumbListTest, ScreenshotOfEachViewMode) {
    MakeList(0);
    m_List->SetSelectionRange(1, 1, 1);
    m_List->SetSelectionRange(3, 3, 1);
    for (int mode = 0; mode < 5; ++mode) {
        m_List->SetViewMode(mode);
        Pump(200);
        Screenshot("list_mode_" + std::to_string(mode));
    }
    // Before the thumbnails are decoded: the type placeholders.
    delete m_List;
    m_List = nullptr;
    MakeList(1, false);
    Screenshot("list_placeholders_mode_1");
}

TEST_F(ThumbListTest, CellsShowBadgeNameIconsAndShootingData) {
    MakeList(4);
    const std::vector<std::string> expected = {
        "0\t0\ta_land.jpg\tJPG\t<hidden>\t<hidden>\t<hidden>\t<hidden>\t\t",
        "1\t0\tb_port.jpg\tJPG\t<hidden>\tshown\t<hidden>\t<hidden>\t\t",
        "2\t0\tc_land.tif\tTIF\t<hidden>\t<hidden>\t<hidden>\t<hidden>\t\t",
        "3\t1\td_mark.k7r\tK7R\t<hidden>\t<hidden>\tshown\t<hidden>\t2024-03-04\t05:06:07",
        "4\t0\te_lock.k7r\tK7R\t<hidden>\tshown\t<hidden>\t<hidden>\t2023-12-31\t23:59:58",
        "5\t0\tf_square.jpg\tJPG\t<hidden>\t<hidden>\t<hidden>\t<hidden>\t\t",
    };
    m_List->SetSelectionRange(3, 3, 1);
    Pump();
    std::vector<std::string> lines =
        Describe("view_21|view_22|butn_Close1|butn_Close13|butn_Close11|butn_Close111|view_23|view_24");
    ASSERT_EQ(expected.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // The album writes the text of a shown control; a shown icon has an empty text.
        std::string want = expected[i];
        size_t at;
        while ((at = want.find("shown")) != std::string::npos) want.replace(at, 5, "");
        EXPECT_EQ(want, lines[i]) << i;
    }
    // b is locked but portrait: its lock icon is the left strip's.
    EXPECT_EQ(1, KroAutoAlbumItemShown(m_Album, 1, "butn_Close13"));
    EXPECT_EQ(0, KroAutoAlbumItemShown(m_Album, 1, "butn_Close1"));
    EXPECT_EQ(1, KroAutoAlbumItemShown(m_Album, 3, "cata_118")) << "the detail panel";
    char text[64] = "";
    ASSERT_GT(KroAutoAlbumItemText(m_Album, 3, "view_25", text, sizeof text), 0);
    EXPECT_EQ('F', text[0]) << text;

    // Each badge wears its type's colour (JPEG green, TIFF tan, K7R blue), as drawn.
    std::string shot = ArtifactPath("badges_mode_4");
    shot.replace(shot.size() - 4, 4, ".bmp");
    SetWindowPos(m_Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Pump(150);
    ASSERT_EQ(1, KroAutoSaveScreenshot(m_Window, shot.c_str()));
    FILE* f = fopen(shot.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::vector<uint8_t> bmp;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bmp.insert(bmp.end(), chunk, chunk + n);
    fclose(f);
    ASSERT_GT(bmp.size(), 54u);
    const int32_t bw = *(const int32_t*)&bmp[18], bh = *(const int32_t*)&bmp[22];
    const uint32_t offset = *(const uint32_t*)&bmp[10];
    const int stride = (bw * 3 + 3) & ~3;
    RECT win;
    GetWindowRect(m_Window, &win);
    const uint32_t colours[3] = {0x6AC578, 0xD4A184, 0x79AFC9};
    const int typeOf[kFileCount] = {0, 0, 1, 2, 2, 0};
    for (int i = 0; i < kFileCount; ++i) {
        RECT r;
        ASSERT_EQ(1, KroAutoAlbumItemRect(m_Album, i, &r)) << i;
        int counts[3] = {0, 0, 0};
        for (int y = r.top - win.top; y < r.bottom - win.top; ++y)
            for (int x = r.left - win.left; x < r.right - win.left; ++x) {
                if (x < 0 || y < 0 || x >= bw || y >= std::abs(bh)) continue;
                int row = bh > 0 ? bh - 1 - y : y;
                const uint8_t* p = &bmp[offset + (size_t)row * stride + (size_t)x * 3];
                uint32_t rgb = ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
                for (int c = 0; c < 3; ++c) counts[c] += rgb == colours[c];
            }
        for (int c = 0; c < 3; ++c) {
            if (c == typeOf[i]) EXPECT_GT(counts[c], 40) << kFiles[i].name << ": its badge colour";
            else EXPECT_LT(counts[c], 5) << kFiles[i].name << ": another type's colour";
        }
    }
    DeleteFileA(shot.c_str());
}

TEST_F(ThumbListTest, FilterWordsShowOnlyWhatTheyAdmit) {
    const struct { uint32_t word; std::vector<std::string> shown; } cases[] = {
        {0, {"a_land.jpg", "b_port.jpg", "c_land.tif", "d_mark.k7r", "e_lock.k7r", "f_square.jpg"}},
        {CThumbList::FILTER_MARKED, {"d_mark.k7r"}},
        {CThumbList::FILTER_UNMARKED, {"a_land.jpg", "b_port.jpg", "c_land.tif", "e_lock.k7r", "f_square.jpg"}},
        {CThumbList::FILTER_LOCKED, {"b_port.jpg", "e_lock.k7r"}},
        {CThumbList::FILTER_UNLOCKED, {"a_land.jpg", "c_land.tif", "d_mark.k7r", "f_square.jpg"}},
        {CThumbList::FILTER_ONLY_K7R, {"d_mark.k7r", "e_lock.k7r"}},
        {CThumbList::FILTER_ONLY_JPEG, {"a_land.jpg", "b_port.jpg", "f_square.jpg"}},
        {CThumbList::FILTER_ONLY_TIFF, {"c_land.tif"}},
        {CThumbList::FILTER_ONLY_K7R | CThumbList::FILTER_MARKED, {"d_mark.k7r"}},
        {CThumbList::FILTER_ONLY_K7R | CThumbList::FILTER_LOCKED, {"e_lock.k7r"}},
        {CThumbList::FILTER_ONLY_JPEG | CThumbList::FILTER_LOCKED, {"b_port.jpg"}},
        {CThumbList::FILTER_ONLY_JPEG | CThumbList::FILTER_MARKED, {}},
        {0xFFFF, {}},
        {0x0003, {}},
    };
    MakeList(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter 0x" << std::hex << c.word);
        int changes = g_Log.SelectionChanged;
        m_List->SetFilter(c.word);
        EXPECT_EQ(c.word, m_List->GetFilter());
        EXPECT_EQ(c.shown, ShownNames());
        EXPECT_EQ(kFileCount, m_List->GetCellCount()) << "filtered cells stay in the list";
        EXPECT_EQ(changes + 1, g_Log.SelectionChanged);
        // Select all selects exactly the shown items.
        m_List->SelectAll(1);
        EXPECT_EQ((int)c.shown.size(), m_List->GetSelectedCount());
        m_List->SelectAll(0);
        EXPECT_EQ(0, m_List->GetSelectedCount());
        Pump(20);
    }
    // The same word again rebuilds nothing but still tells the main window.
    m_List->SetFilter(CThumbList::FILTER_LOCKED);
    CThumbCell* first = m_List->GetItem(0);
    int changes = g_Log.SelectionChanged;
    m_List->SetFilter(CThumbList::FILTER_LOCKED);
    EXPECT_EQ(first, m_List->GetItem(0));
    EXPECT_EQ(changes + 1, g_Log.SelectionChanged);
}

TEST_F(ThumbListTest, FilterKeepsTheSelectionOfCellsThatStay) {
    MakeList(1);
    CThumbCell* a = m_List->GetItem(0);
    CThumbCell* d = m_List->GetItem(3);
    EXPECT_EQ(1, m_List->SetSelectionRange(0, 0, 1));
    EXPECT_EQ(1, m_List->SetSelectionRange(3, 3, 1));
    EXPECT_TRUE(a->IsHighlighted());
    EXPECT_TRUE(d->IsHighlighted());
    m_List->SetFilter(CThumbList::FILTER_ONLY_K7R);
    ASSERT_EQ(2, m_List->GetCount());
    EXPECT_EQ(d, m_List->GetItem(0));
    EXPECT_EQ(std::vector<int>({0}), Selected());
    EXPECT_TRUE(d->IsHighlighted());
    EXPECT_FALSE(a->IsHighlighted()) << "a cell that disappears loses its selection";
    m_List->SetFilter(0);
    EXPECT_EQ(std::vector<int>({3}), Selected());
    EXPECT_FALSE(a->IsHighlighted());
}

TEST_F(ThumbListTest, SelectionFollowsCtrlAndShiftClicks) {
    MakeList(1);
    // Plain, Ctrl and Shift clicks through the album, as the user makes them.
    struct Step { int index, keys; std::vector<int> selected; };
    const Step steps[] = {
        {1, 0, {1}},
        {3, MK_CONTROL, {1, 3}},
        {4, MK_CONTROL, {1, 3, 4}},
        {3, MK_CONTROL, {1, 4}},
        {5, MK_SHIFT, {3, 4, 5}},             // from the anchor (the last plain or Ctrl click) to 5
        {0, 0, {0}},
        {2, MK_SHIFT, {0, 1, 2}},
        {2, MK_CONTROL, {0, 1}},
        {1, 0, {1}},                          // a plain click on a selected item keeps only it
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "click " << s.index << " keys " << s.keys);
        int changes = g_Log.SelectionChanged;
        ASSERT_TRUE(Click(s.index, s.keys));
        Pump(20);
        EXPECT_EQ(s.selected, Selected());
        EXPECT_EQ((int)s.selected.size(), m_List->GetSelectedCount());
        EXPECT_GT(g_Log.SelectionChanged, changes) << "the album's selection change reaches the main window";
        // The highlight mirrors the selection in every cell.
        for (int i = 0; i < m_List->GetCount(); ++i) {
            bool want = std::find(s.selected.begin(), s.selected.end(), i) != s.selected.end();
            EXPECT_EQ(want, m_List->IsSelected(i) != 0) << i;
            EXPECT_EQ(want, m_List->GetItem(i)->IsHighlighted() != 0) << i;
        }
    }
    Screenshot("list_selection_mode_1");
}

TEST_F(ThumbListTest, SelectionHelpersOfTheMainWindow) {
    MakeList(1);
    m_List->SelectMarked();
    EXPECT_EQ(std::vector<int>({3}), Selected());
    m_List->SelectLocked();
    EXPECT_EQ(std::vector<int>({1, 4}), Selected());
    m_List->InvertSelection();
    EXPECT_EQ(std::vector<int>({0, 2, 3, 5}), Selected());
    m_List->SelectAll(1);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), Selected());
    m_List->SelectAll(0);
    EXPECT_EQ(0, m_List->LoadSelection());
    // NextSelected after the last element returns it and sets the cursor to 0.
    m_List->SetSelectionRange(2, 4, 1);
    int cursor = m_List->LoadSelection();
    ASSERT_EQ(1, cursor);
    EXPECT_EQ(2, m_List->NextSelected(cursor));
    EXPECT_EQ(2, cursor);
    EXPECT_EQ(3, m_List->NextSelected(cursor));
    EXPECT_EQ(4, m_List->NextSelected(cursor));
    EXPECT_EQ(0, cursor);
    // A cursor outside the loaded selection reads nothing.
    cursor = 9;
    EXPECT_EQ(-1, m_List->NextSelected(cursor));
    EXPECT_EQ(0, cursor);
}

TEST_F(ThumbListTest, SelectionAfterRemovingPartOfIt) {
    MakeList(1);
    m_List->SetSelectionRange(1, 2, 1);
    ASSERT_EQ(std::vector<int>({1, 2}), Selected());
    ASSERT_EQ(1, m_List->RemoveItem(m_List->CellIndexOfDisplayed(2)));
    EXPECT_EQ(std::vector<int>({1}), Selected());
    m_List->SelectAll(0);
    EXPECT_EQ(0, m_List->GetSelectedCount());
    EXPECT_EQ(1, m_List->SetSelectionRange(1, 1, 1));
    EXPECT_EQ(1, m_List->GetSelectedCount());
    EXPECT_EQ(std::vector<int>({1}), Selected());
    EXPECT_NE(0, m_List->GetItem(1)->IsHighlighted());
}

TEST_F(ThumbListTest, DoubleClickPostsOpenPreviewToTheOwner) {
    MakeList(1);
    ASSERT_TRUE(DoubleClick(2));
    Pump(30);
    ASSERT_EQ(1u, g_Log.OpenPreview.size());
    EXPECT_EQ(2, g_Log.OpenPreview[0]);
    // The index is the display index: with a filter it is counted among the shown items.
    m_List->SetFilter(CThumbList::FILTER_ONLY_K7R);
    ASSERT_TRUE(DoubleClick(1));
    Pump(30);
    ASSERT_EQ(2u, g_Log.OpenPreview.size());
    EXPECT_EQ(1, g_Log.OpenPreview[1]);
    char name[64] = "";
    m_List->GetItem(g_Log.OpenPreview[1])->GetName(name, sizeof name);
    EXPECT_STREQ("e_lock.k7r", name);
}

TEST_F(ThumbListTest, DecodedThumbnailGoesToTheCellOfItsPath) {
    MakeList(1, false);
    for (int i = 0; i < kFileCount; ++i) EXPECT_EQ(0, m_List->GetCell(i)->GetValue(1));
    // The hint is a cell index: a right one, and a wrong one (the path decides).
    KROOBJ full = m_List->GetCell(2)->GetImage();
    Kro0Retain(full);
    KROOBJ thumb = Kro0Retain(Thumbnail(2, 120));
    EXPECT_EQ(1, m_List->ReplaceImage(2, thumb));
    EXPECT_EQ(thumb, m_List->GetCell(2)->GetImage());
    EXPECT_EQ(1, Kro0RefCount(full)) << "the cell (and its view) let go of the full image";
    EXPECT_EQ(1, m_List->GetCell(2)->GetValue(1));
    EXPECT_FALSE(Visible(m_List->GetCell(2)->GetTemplateCopy(), "cata_tiff"));
    // The thumbnail keeps its own size but takes the file's properties.
    KroSize ts = {0, 0};
    KroCall(thumb, KRO_IMAGE_GET_INFO, (intptr_t)&ts);
    EXPECT_LE(ts.Width, 120);
    EXPECT_EQ(IMAGE_TYPE_TIFF, m_List->GetCell(2)->GetFileType());
    Kro0Release(full);
    EXPECT_EQ(0, Kro0RefCount(full));
    // The message's reference passed to the cell: removing the cell lets go of it.
    ASSERT_EQ(1, m_List->RemoveItem(2));
    Pump();
    EXPECT_EQ(1, Kro0RefCount(thumb));
    Kro0Release(thumb);
    ASSERT_EQ(1, m_List->AddItem(1, OpenImage(Path(2)), 0) != nullptr);

    KROOBJ before0 = m_List->GetCell(0)->GetImage();
    EXPECT_EQ(1, m_List->ReplaceImage(0, Thumbnail(4)));  // wrong hint: e's thumbnail
    EXPECT_EQ(before0, m_List->GetCell(0)->GetImage());
    EXPECT_EQ(1, m_List->GetCell(4)->GetValue(1));
    EXPECT_EQ(0, m_List->GetCell(0)->GetValue(1));
    // A hint outside the vector is harmless.
    EXPECT_EQ(1, m_List->ReplaceImage(99, Thumbnail(5)));
    EXPECT_EQ(1, m_List->GetCell(5)->GetValue(1));
    EXPECT_EQ(1, m_List->ReplaceImage(-7, Thumbnail(0)));
    EXPECT_EQ(1, m_List->GetCell(0)->GetValue(1));
    Pump();
}

TEST_F(ThumbListTest, ThumbnailOfAFileNoLongerListedIsReleasedAndChangesNoCell) {
    MakeList(1, false);
    // The thumbnail of c is made while c leaves the list.
    KROOBJ thumb = Kro0Retain(Thumbnail(2));
    ASSERT_EQ(1, m_List->RemoveItem(2));
    ASSERT_EQ(kFileCount - 1, m_List->GetCellCount());
    std::vector<KROOBJ> images;
    std::vector<int32_t> refs, decoded;
    for (int i = 0; i < m_List->GetCellCount(); ++i) {
        images.push_back(m_List->GetCell(i)->GetImage());
        refs.push_back(Kro0RefCount(images.back()));
        decoded.push_back(m_List->GetCell(i)->GetValue(1));
    }
    // Its old cell index now names d's cell.
    EXPECT_EQ(0, m_List->ReplaceImage(2, thumb));
    EXPECT_EQ(1, Kro0RefCount(thumb)) << "the list released the message's reference";
    for (int i = 0; i < m_List->GetCellCount(); ++i) {
        EXPECT_EQ(images[i], m_List->GetCell(i)->GetImage()) << i;
        EXPECT_EQ(refs[i], Kro0RefCount(images[i])) << i;
        EXPECT_EQ(decoded[i], m_List->GetCell(i)->GetValue(1)) << i;
    }
    Kro0Release(thumb);
    EXPECT_EQ(0, Kro0RefCount(thumb));
    // A thumbnail without a path, and no thumbnail at all.
    KROOBJ pathless = Kro0CreateObj(KRO_CLASS_IMAGE);
    Kro0Retain(pathless);
    EXPECT_EQ(0, m_List->ReplaceImage(0, pathless));
    EXPECT_EQ(1, Kro0RefCount(pathless));
    Kro0Release(pathless);
    EXPECT_EQ(0, m_List->ReplaceImage(0, 0));
}

TEST_F(ThumbListTest, IndexConversionsAreChecked) {
    MakeList(1);
    m_List->SetFilter(CThumbList::FILTER_ONLY_K7R);   // shows d (cell 3) and e (cell 4)
    const int shown = m_List->GetCount();
    ASSERT_EQ(2, shown);
    EXPECT_EQ(nullptr, m_List->GetItem(-1));
    EXPECT_EQ(nullptr, m_List->GetItem(shown));
    EXPECT_EQ(nullptr, m_List->GetItem(1 << 30));
    EXPECT_EQ(m_List->GetCell(0), m_List->GetCell(-1)) << "-1 names the first cell";
    EXPECT_EQ(nullptr, m_List->GetCell(-2));
    EXPECT_EQ(nullptr, m_List->GetCell(kFileCount));
    EXPECT_EQ(3, m_List->CellIndexOfDisplayed(0));
    EXPECT_EQ(4, m_List->CellIndexOfDisplayed(1));
    EXPECT_EQ(-1, m_List->CellIndexOfDisplayed(2));
    EXPECT_EQ(-1, m_List->CellIndexOfDisplayed(-1));
    EXPECT_EQ(0, m_List->DisplayIndexOfCell(3));
    EXPECT_EQ(-1, m_List->DisplayIndexOfCell(0)) << "a filtered cell has no display index";
    EXPECT_EQ(-1, m_List->DisplayIndexOfCell(kFileCount));
    EXPECT_EQ(-1, m_List->DisplayIndexOfCell(-1));
    EXPECT_EQ(-1, m_List->CellIndexOf(nullptr));
    // Removals and renames outside the ranges change nothing.
    EXPECT_EQ(0, m_List->RemoveItem(-1));
    EXPECT_EQ(0, m_List->RemoveItem(kFileCount));
    EXPECT_EQ(0, m_List->RemoveDisplayed(shown));
    EXPECT_EQ(0, m_List->RemoveDisplayed(-1));
    EXPECT_EQ(0, m_List->SetItemPath(shown, "C:\\x.k7r"));
    EXPECT_EQ(0, m_List->SetItemPath(-1, "C:\\x.k7r"));
    EXPECT_EQ(kFileCount, m_List->GetCellCount());
    EXPECT_EQ(shown, m_List->GetCount());
    // Selection ranges are cut to the shown items.
    EXPECT_EQ(0, m_List->SetSelectionRange(1, 0, 1));
    EXPECT_EQ(0, m_List->SetSelectionRange(shown, shown + 3, 1));
    EXPECT_EQ(2, m_List->SetSelectionRange(-5, 1, 1));
    EXPECT_EQ(2, m_List->GetSelectedCount());
    EXPECT_EQ(2, m_List->SetSelectionRange(0, 100, 0));
    EXPECT_EQ(0, m_List->GetSelectedCount());
    EXPECT_EQ(0, m_List->IsSelected(shown));
    EXPECT_EQ(0, m_List->IsSelected(-1));
    POINT outside = {-50, -50};
    EXPECT_EQ(-1, m_List->IndexAtPoint(outside));
    HWND table;
    POINT inTable;
    EXPECT_TRUE(ItemPoint(1, &table, &inTable));
    // Removing a filtered cell by its cell index, and a shown one.
    EXPECT_EQ(1, m_List->RemoveItem(0));
    EXPECT_EQ(kFileCount - 1, m_List->GetCellCount());
    EXPECT_EQ(shown, m_List->GetCount());
    EXPECT_EQ(1, m_List->RemoveItem(m_List->CellIndexOfDisplayed(0)));
    EXPECT_EQ(shown - 1, m_List->GetCount());
    char name[64] = "";
    m_List->GetItem(0)->GetName(name, sizeof name);
    EXPECT_STREQ("e_lock.k7r", name);
    // A list without an album answers for nothing shown.
    CThumbList unbound(1);
    EXPECT_EQ(0, unbound.GetCount());
    EXPECT_EQ(nullptr, unbound.GetItem(0));
    EXPECT_EQ(nullptr, unbound.GetMainWindow());
    EXPECT_EQ(0, unbound.LoadSelection());
    EXPECT_EQ(0, unbound.SetSelectionRange(0, 0, 1));
}

TEST_F(ThumbListTest, RenameGivesTheItemItsNewPath) {
    MakeList(1);
    std::string renamed = (*s_Folder)("a_renamed.jpg");
    ASSERT_TRUE(MoveFileA(Path(0).c_str(), renamed.c_str()));
    EXPECT_EQ(1, m_List->SetItemPath(0, renamed.c_str()));
    EXPECT_EQ("a_renamed.jpg", TextOf(m_List->GetItem(0)->GetTemplateCopy(), "view_21"));
    EXPECT_EQ(m_List->GetItem(0)->GetImage(), m_List->FindImageByPath(renamed.c_str()));
    EXPECT_EQ(0u, m_List->FindImageByPath(Path(0).c_str()));
    // Byte for byte: another case is another path here.
    std::string upper = renamed;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(0u, m_List->FindImageByPath(upper.c_str()));
    ASSERT_TRUE(MoveFileA(renamed.c_str(), Path(0).c_str()));
}

TEST_F(ThumbListTest, DragOutEndsTheCutAndGivesThePressUp) {
    MakeList(1);
    m_List->GetCell(2)->SetCutMark(1);
    EXPECT_EQ(1, m_List->DragOut()) << "nothing selected: nothing to drag";
    EXPECT_NE(0, m_List->GetCell(2)->GetCutMark()) << "no drag: the cut stands";
    m_List->SetSelectionRange(1, 2, 1);
    // Without a button held the drag ends as soon as it begins.
    EXPECT_EQ(1, m_List->DragOut());
    for (int i = 0; i < kFileCount; ++i) EXPECT_EQ(0, m_List->GetCell(i)->GetCutMark()) << i;
    EXPECT_EQ(std::vector<int>({1, 2}), Selected());
    // A drag begun by the user ends at once; the album takes the next click.
    HWND table;
    POINT p;
    ASSERT_TRUE(ItemPoint(1, &table, &p));
    SendMessageA(table, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    for (int d = 4; d <= 40; d += 4) SendMessageA(table, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + d, p.y + d));
    SendMessageA(table, WM_LBUTTONUP, 0, MAKELPARAM(p.x + 40, p.y + 40));
    Pump(30);
    EXPECT_EQ(2, m_List->GetSelectedCount());
    ASSERT_TRUE(Click(4));
    Pump(30);
    EXPECT_EQ(std::vector<int>({4}), Selected());
}

TEST_F(ThumbListTest, PoolRecyclesTemplateCopies) {
    // Two rounds of a list with 200 items added and removed: the second
    // leaves exactly as many objects alive as the first (the album keeps its
    // slots; the list keeps nothing once deleted).
    int32_t liveAfter[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        m_List = new CThumbList(0);
        m_List->Attach(m_Album);
        EXPECT_EQ(CThumbList::POOL_LIMIT, m_List->GetPoolSize());
        for (int i = 0; i < 200; ++i) {
            char path[64];
            snprintf(path, sizeof path, "C:\\pool\\%03d.jpg", i);
            ASSERT_NE(nullptr,
                      m_List->AddItem(m_List->GetCellCount() - 1, SizedImage(40, 30, path, IMAGE_TYPE_JPEG), 1));
            EXPECT_EQ(std::max(0, CThumbList::POOL_LIMIT - 1 - i), m_List->GetPoolSize());
        }
        ASSERT_EQ(200, m_List->GetCount());
        Pump();
        for (int i = 0; i < 200; ++i) ASSERT_EQ(1, m_List->RemoveDisplayed(m_List->GetCount() - 1)) << i;
        EXPECT_EQ(0, m_List->GetCellCount());
        EXPECT_EQ(CThumbList::POOL_LIMIT, m_List->GetPoolSize()) << "after 200 removals the pool holds 150";
        // Later additions take copies from the pool before copying the template.
        for (int i = 0; i < 10; ++i) m_List->AddItem(-1, SizedImage(40, 30, "C:\\pool\\x.jpg", IMAGE_TYPE_JPEG), 1);
        EXPECT_EQ(CThumbList::POOL_LIMIT - 10, m_List->GetPoolSize());
        // A recycled copy comes back without its highlight.
        m_List->SelectAll(1);
        Pump();
        m_List->RemoveAll();
        EXPECT_EQ(0, m_List->GetCount());
        EXPECT_EQ(CThumbList::POOL_LIMIT, m_List->GetPoolSize());
        CThumbCell* again = m_List->AddItem(-1, SizedImage(40, 30, "C:\\pool\\y.jpg", IMAGE_TYPE_JPEG), 1);
        EXPECT_FALSE(again->IsHighlighted());
        delete m_List;
        m_List = nullptr;
        Pump();
        liveAfter[round] = Kro0LiveObjectCount();
    }
    EXPECT_EQ(liveAfter[0], liveAfter[1]) << "the list let go of every cell, copy and image";
}

}  // namespace

namespace {

// The red of a screen pixel. The test pictures carry their tint in red: the
// image save takes its pixels as B, G, R, so Picture's third byte is red
// (blue is the horizontal ramp, the same in every picture).
int ScreenRed(int x, int y) {
    HDC dc = GetDC(nullptr);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return c == CLR_INVALID ? -1 : (int)GetRValue(c);
}

}  // namespace

TEST_F(ThumbListTest, ScrolledCellsShowTheirOwnItemNeverTheOneBefore) {
    // Thirty files of the six kinds above (type, orientation, lock, mark),
    // each under a name of its own and with a tint of its own; scrolled to
    // a table of positions, every item in view must show its own name,
    // badge, icons and picture, whichever item its slot showed before.
    ScratchFolder folder("reuse");
    const int kItems = 30;
    struct Item { std::string name; int kind; int tint; };
    std::vector<Item> items;
    m_List = new CThumbList(2);
    m_List->Attach(m_Album);
    for (int i = 0; i < kItems; ++i) {
        const Fixture& f = kFiles[i % kFileCount];
        char name[64];
        snprintf(name, sizeof name, "%02d_%s", i, f.name);
        Item it = {name, i % kFileCount, 20 + 7 * i};
        std::string path = folder(name);
        ASSERT_TRUE(f.raw ? WriteRawFile(path, f.w, f.h, f.raw) : WriteImageFile(path, f.type, f.w, f.h, (uint8_t)it.tint))
            << name;
        if (f.locked) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        KROOBJ image = OpenImage(path);
        ASSERT_NE(0u, image) << name;
        ASSERT_NE(nullptr, m_List->AddItem(m_List->GetCellCount() - 1, image, 0));
        KROOBJ thumb = Kro0CreateObj(KRO_CLASS_IMAGE);
        KroSize box = {390, 390};
        ASSERT_EQ(0, CImageObject::OpenThumbnail(thumb, &box, Wide(path).c_str())) << name;
        ASSERT_EQ(1, m_List->ReplaceImage(i, thumb));
        items.push_back(it);
    }
    SetWindowPos(m_Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    Pump();
    const int visible = KroAutoAlbumVisibleCount(m_Album);
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, kItems) << "the album must scroll for slots to show other items";

    struct Step { const char* what; std::function<void()> go; };
    const Step steps[] = {
        {"top", [&] { KroAutoAlbumScrollToItem(m_Album, 0); }},
        {"a page down", [&] { KroAutoAlbumScrollPages(m_Album, 1); }},
        {"another page down", [&] { KroAutoAlbumScrollPages(m_Album, 1); }},
        {"the last item", [&] { KroAutoAlbumScrollToItem(m_Album, kItems - 1); }},
        {"a page up", [&] { KroAutoAlbumScrollPages(m_Album, -1); }},
        {"the middle", [&] { KroAutoAlbumScrollToItem(m_Album, kItems / 2); }},
        {"top again", [&] { KroAutoAlbumScrollToItem(m_Album, 0); }},
        {"the end again", [&] { KroAutoAlbumScrollPages(m_Album, 10); }},
    };
    const char* kTypeLabel[] = {"JPG", "JPG", "TIF", "K7R", "K7R", "JPG"};
    int pictures = 0, shot = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.go();
        Screenshot("list_scrolled_" + std::to_string(shot++));
        std::vector<std::string> lines = Describe("view_21|view_22|butn_Close1|butn_Close11|butn_Close13|butn_Close111");
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            int index = atoi(line.c_str());
            ASSERT_GE(index, 0);
            ASSERT_LT(index, kItems);
            const Item& it = items[(size_t)index];
            const Fixture& f = kFiles[it.kind];
            bool portrait = f.h > f.w, marked = f.raw && strstr(f.raw, "mark=1");
            auto icon = [](bool shown) { return std::string(shown ? "" : "<hidden>"); };
            std::string want = std::to_string(index) + "\t0\t" + it.name + "\t" + kTypeLabel[it.kind] + "\t" +
                               icon(!portrait && f.locked) + "\t" + icon(!portrait && marked) + "\t" +
                               icon(portrait && f.locked) + "\t" + icon(portrait && marked);
            EXPECT_EQ(want, line);
            if (f.raw) continue;
            // The picture in the slot is this item's: its tint, a quarter in
            // from the left and from the bottom (off the dark diagonal).
            KROOBJ slot = (KROOBJ)KroCall(m_Album, KRO_ALBUM_GET_SLOT, index);
            KROOBJ cell = slot ? (KROOBJ)KroCall(slot, KRO_GET_CHILD, 0) : 0;
            HWND view = cell ? (HWND)KroCall(Child(cell, "Viewpane1"), KRO_GET_HWND) : nullptr;
            ASSERT_NE(nullptr, view) << it.name;
            RECT vr, tr;
            GetWindowRect(view, &vr);
            GetWindowRect(GetParent(view), &tr);
            POINT at = {vr.left + (vr.right - vr.left) / 4, vr.bottom - (vr.bottom - vr.top) / 4};
            if (!PtInRect(&tr, at) || !IsWindowVisible(view)) continue;  // scrolled partly out
            EXPECT_NEAR(it.tint, ScreenRed(at.x, at.y), 3) << it.name;
            pictures++;
        }
    }
    EXPECT_GT(pictures, kItems / 2) << "pictures checked on the screen";
    // A cell in view that gets a new name shows it at once.
    KroAutoAlbumScrollToItem(m_Album, 0);
    Pump();
    std::string renamed = folder("00_renamed.jpg");
    ASSERT_EQ(1, m_List->SetItemPath(0, renamed.c_str()));
    Pump();
    char text[MAX_PATH] = "";
    EXPECT_GT(KroAutoAlbumItemText(m_Album, 0, "view_21", text, sizeof text), 0);
    EXPECT_STREQ("00_renamed.jpg", text);
    delete m_List;
    m_List = nullptr;
}

namespace {

// Pixels darker than light grey (text ink) in a screen rectangle.
int InkIn(const RECT& r) {
    HDC dc = GetDC(nullptr);
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 450) ink++;
        }
    ReleaseDC(nullptr, dc);
    return ink;
}

// Where a control sits in the cell copy holding it.
RECT RectInCell(KROOBJ control, KROOBJ cell) {
    KroSize s = {0, 0};
    KroCall(control, KRO_GET_SIZE, (intptr_t)&s);
    int x = 0, y = 0;
    for (KROOBJ c = control; c && c != cell; c = (KROOBJ)KroCall(c, KRO_GET_PARENT)) {
        KroPoint p = {0, 0};
        KroCall(c, KRO_GET_POSITION, (intptr_t)&p);
        x += p.X;
        y += p.Y;
    }
    RECT r = {x, y, x + s.Width, y + s.Height};
    return r;
}

}  // namespace

TEST_F(ThumbListTest, LongNamesEndAtTheCellsEdge) {
    // A name far wider than its cell ends with dots inside the cell: none of
    // it runs into the next cell, and the name read back stays whole.
    ScratchFolder folder("longname");
    const std::string longName = std::string(150, 'W') + ".jpg";
    const char* names[] = {longName.c_str(), "b.jpg", "c.jpg"};
    m_List = new CThumbList(1);
    m_List->Attach(m_Album);
    for (int i = 0; i < 3; ++i) {
        std::string path = folder(names[i]);
        ASSERT_TRUE(WriteImageFile(path, IMAGE_TYPE_JPEG, 300, 200)) << names[i];
        KROOBJ image = OpenImage(path);
        ASSERT_NE(0u, image);
        ASSERT_NE(nullptr, m_List->AddItem(m_List->GetCellCount() - 1, image, 1));
    }
    for (int mode = 1; mode < 5; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        m_List->SetViewMode(mode);
        Pump(100);
        Screenshot("list_long_name_mode_" + std::to_string(mode));
        char text[512] = "";
        EXPECT_GT(KroAutoAlbumItemText(m_Album, 0, "view_21", text, sizeof text), 0);
        EXPECT_EQ(longName, text);
        RECT first, second;
        ASSERT_EQ(1, KroAutoAlbumItemRect(m_Album, 0, &first));
        ASSERT_EQ(1, KroAutoAlbumItemRect(m_Album, 1, &second));
        ASSERT_EQ(first.top, second.top) << "the second item stands right of the first";
        KROOBJ slot = (KROOBJ)KroCall(m_Album, KRO_ALBUM_GET_SLOT, 0);
        KROOBJ cell = slot ? (KROOBJ)KroCall(slot, KRO_GET_CHILD, 0) : 0;
        KROOBJ name = cell ? Child(cell, "view_21") : 0;
        ASSERT_NE(0u, name);
        RECT row = RectInCell(name, cell);
        ASSERT_GT(row.bottom, row.top);
        // The name's box ends inside the cell ...
        EXPECT_LE(row.right, first.right - first.left);
        // ... its end is drawn near the cell's edge, and it ends in dots: the
        // upper half of the row is blank over the last few drawn columns
        // (a name merely clipped ends in a letter).
        RECT end = {first.right - 24, first.top + row.top, first.right, first.top + row.bottom};
        EXPECT_GT(InkIn(end), 0) << "the name's end is drawn near the cell's edge";
        int last = first.right - 1;
        for (; last > first.right - 24; --last) {
            RECT column = {last, end.top, last + 1, end.bottom};
            if (InkIn(column)) break;
        }
        RECT dots = {last - 8, end.top, last + 1, end.top + (end.bottom - end.top) / 2};
        EXPECT_EQ(0, InkIn(dots)) << "the name ends in dots";
        // ... and nothing passes it: the gap and the next cell's left margin
        // (left of its own picture and name) stay blank.
        RECT beyond = {first.right, first.top + row.top, second.left + 8, first.top + row.bottom};
        EXPECT_EQ(0, InkIn(beyond));
    }
    delete m_List;
    m_List = nullptr;
}
