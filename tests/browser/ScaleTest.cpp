// The thumbnail list at scale: 10,000 listed images on an album of a test
// window, each cell whole (its name, its icons' bitmaps) at the start, middle
// and end, scrolling through them keeping the object count; the pictures of
// the cell template sharing one bitmap per file, released with the last copy;
// and a framework object table that holds more than a million objects.
#include "ThumbListTestSupport.h"

#include "ThumbCell.h"
#include "ThumbList.h"

#include <psapi.h>

#include <memory>

using namespace thumbtest;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new ThumbEnvironment);

const char kHostForm[] =
    "wui 1\n"
    "vbox scale_host {\n"
    "    album albm_1 grow=1 bg=0xFFFFFF border=1\n"
    "}\n";

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    KroWinMsg m = {hwnd, msg, wp, lp};
    KroEvent ev;
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 0;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void Pump(int ms = 40) { PumpMessages(ms); }

size_t WorkingSetKB() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.WorkingSetSize / 1024;
}

std::string NameOf(int i) {
    char name[32];
    snprintf(name, sizeof name, "IMG_%05d.jpg", i);
    return name;
}

// A BMP file of w x h pixels at 24 bits.
bool WriteBmp(const std::string& path, int w, int h) {
    const int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + (DWORD)(stride * h);
    std::vector<uint8_t> px((size_t)stride * h, 0x80);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(&fh, sizeof fh, 1, f) == 1 && fwrite(&ih, sizeof ih, 1, f) == 1 &&
              fwrite(px.data(), 1, px.size(), f) == px.size();
    return fclose(f) == 0 && ok;
}

class ScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_Host.Open("ScaleTestHost", HostProc, "scale_host.wui", kHostForm, "Thumbnail list at scale"));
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

    // The name text of display item index as the album shows it, after
    // scrolling it into view.
    std::string ShownName(int index) {
        if (!KroAutoAlbumScrollToItem(m_Album, index)) return "<no scroll>";
        Pump(10);
        char buf[MAX_PATH] = "";
        int n = KroAutoAlbumItemText(m_Album, index, "view_21", buf, sizeof buf);
        return n < 0 ? "<no slot>" : buf;
    }

    AlbumHostWindow m_Host;
    HWND m_Window = nullptr;
    KROOBJ m_Album = 0;
    CThumbList* m_List = nullptr;
};

TEST_F(ScaleTest, TenThousandItemsEachShowTheirNameAtStartMiddleAndEnd) {
    const int kItems = 10000;
    m_List = new CThumbList(1);
    m_List->Attach(m_Album);
    // As the folder loader lists a file before its thumbnail is decoded: an
    // image with a path and a size, its cell showing the type placeholder.
    for (int i = 0; i < kItems; ++i) {
        std::string path = "C:\\scale\\" + NameOf(i);
        ASSERT_NE(nullptr, m_List->AddItem(m_List->GetCellCount() - 1, SizedImage(400, 300, path, IMAGE_TYPE_JPEG), 0))
            << i;
    }
    ASSERT_EQ(kItems, m_List->GetCount());
    ASSERT_EQ(kItems, KroAutoAlbumCount(m_Album));
    Pump();
    // Every cell has its whole template copy: the name and the icons' bitmaps
    // (a picture without its bitmap has no size).
    for (int i = 0; i < kItems; ++i) {
        CThumbCell* cell = m_List->GetItem(i);
        ASSERT_NE(nullptr, cell) << i;
        KROOBJ copy = cell->GetTemplateCopy();
        ASSERT_NE(0u, copy) << i;
        ASSERT_EQ(NameOf(i), TextOf(copy, "view_21")) << i;
        for (const char* icon : {"cata_jpeg", "cata_tiff", "cata_k7r", "butn_Close1", "butn_Close111"}) {
            KroSize s = PreferredSize(copy, icon);
            ASSERT_GT(s.Width, 0) << icon << " of item " << i;
            ASSERT_GT(s.Height, 0) << icon << " of item " << i;
        }
    }
    // What the album shows, read through its automation.
    const size_t wsLoaded = WorkingSetKB();
    for (int index : {0, 1, 2, kItems / 2 - 1, kItems / 2, kItems / 2 + 1, kItems - 2, kItems - 1})
        EXPECT_EQ(NameOf(index), ShownName(index)) << index;
    ASSERT_TRUE(KroAutoAlbumScrollToItem(m_Album, 0));
    Pump();
    const int32_t liveAtTop = Kro0LiveObjectCount();
    // Page by page to the end: every item in view has its name, and the
    // number of objects stays where it was after the first page (the album
    // may need one more row of slots once the view starts mid-row).
    int32_t liveScrolled = -1;
    int pages = 0, checked = 0;
    int last = -1;
    while (true) {
        std::vector<char> buf(1 << 16);
        KroAutoAlbumDescribe(m_Album, "view_21|cata_jpeg", buf.data(), (int)buf.size());
        int first = KroAutoAlbumFirstVisible(m_Album), count = KroAutoAlbumVisibleCount(m_Album);
        ASSERT_GE(first, 0);
        ASSERT_GT(count, 0);
        for (int i = first; i < first + count; ++i) {
            std::string want = std::to_string(i) + "\t0\t" + NameOf(i) + "\t";
            ASSERT_NE(std::string::npos, std::string(buf.data()).find(want)) << "item " << i << " on page " << pages;
            checked++;
        }
        if (pages == 1) {
            liveScrolled = Kro0LiveObjectCount();
            EXPECT_LE(liveScrolled - liveAtTop, count) << "no more than a row of slots more than at the top";
        } else if (pages > 1) {
            ASSERT_EQ(liveScrolled, Kro0LiveObjectCount()) << "page " << pages;
        }
        if (first + count >= kItems || first == last) break;
        last = first;
        ASSERT_TRUE(KroAutoAlbumScrollPages(m_Album, 1));
        Pump(5);
        pages++;
    }
    EXPECT_EQ(kItems - 1, KroAutoAlbumFirstVisible(m_Album) + KroAutoAlbumVisibleCount(m_Album) - 1);
    EXPECT_GE(checked, kItems);
    printf("%d items: %d pages, working set %zu KB loaded, %zu KB after scrolling to the end\n", kItems, pages,
           wsLoaded, WorkingSetKB());
}

TEST_F(ScaleTest, PicturesShareOneBitmapPerFileReleasedWithTheLastCopy) {
    // The form's picture and its copies show the file's bitmap as loaded
    // first: while one of them lives, the file is not read again. Once the
    // last is gone, the next load reads the file anew.
    ScratchFolder folder("pictures");
    const std::string bmp = folder("icon.bmp");
    ASSERT_TRUE(WriteBmp(bmp, 12, 12));
    const std::string form = "wui 1\npanel shared_pic {\n    picture pic file=\"" + bmp + "\"\n}\n";
    ScopedUiFile file("shared_pic.wui", form);
    KROOBJ root = CreateUiSurface(nullptr, "shared_pic.wui", 0);
    ASSERT_NE(0u, root) << GetUiLoadError();
    std::vector<KROOBJ> copies;
    for (int i = 0; i < 500; ++i) copies.push_back(Kro0CopyObject(root));
    for (KROOBJ c : copies) {
        KroSize s = PreferredSize(c, "pic");
        ASSERT_EQ(12, s.Width);
        ASSERT_EQ(12, s.Height);
    }
    ASSERT_TRUE(WriteBmp(bmp, 20, 10));
    KROOBJ again = CreateUiSurface(nullptr, "shared_pic.wui", 0);
    ASSERT_NE(0u, again);
    EXPECT_EQ(12, PreferredSize(again, "pic").Width) << "a new form takes the bitmap its file's pictures share";
    Kro0Release(again);
    Kro0Release(root);
    KROOBJ kept = copies.back();
    copies.pop_back();
    for (KROOBJ c : copies) Kro0Release(c);
    EXPECT_EQ(12, PreferredSize(kept, "pic").Width) << "the last copy keeps its bitmap";
    again = CreateUiSurface(nullptr, "shared_pic.wui", 0);
    EXPECT_EQ(12, PreferredSize(again, "pic").Width);
    Kro0Release(again);
    Kro0Release(kept);
    // Nothing holds the bitmap now: the file is read again.
    again = CreateUiSurface(nullptr, "shared_pic.wui", 0);
    ASSERT_NE(0u, again);
    EXPECT_EQ(20, PreferredSize(again, "pic").Width);
    EXPECT_EQ(10, PreferredSize(again, "pic").Height);
    Kro0Release(again);
}

TEST_F(ScaleTest, FrameworkHoldsMoreThanAMillionObjects) {
    // About 37 objects per listed image: a folder of 30,000 images needs more
    // than a million handles.
    const int kObjects = 1200000;
    std::vector<KROOBJ> objs;
    objs.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        KROOBJ o = Kro0CreateObj(KRO_CLASS_OBJECT);
        ASSERT_NE(0u, o) << "object " << i << " of " << kObjects;
        objs.push_back(o);
    }
    // Each handle still names its own object, and a released one names none.
    EXPECT_EQ(1, Kro0RefCount(objs.front()));
    EXPECT_EQ(1, Kro0RefCount(objs.back()));
    KROOBJ gone = objs.back();
    Kro0Release(gone);
    objs.pop_back();
    EXPECT_EQ(0, Kro0RefCount(gone));
    KROOBJ reused = Kro0CreateObj(KRO_CLASS_OBJECT);
    EXPECT_NE(gone, reused) << "a reused slot gives a new handle";
    EXPECT_EQ(0, Kro0RefCount(gone));
    objs.push_back(reused);
    for (KROOBJ o : objs) Kro0Release(o);
}

}  // namespace
