// The album control in a real window, driven through the automation
// interface: items, slots while scrolling, selection by mouse and keys, the
// events and their data, hit testing, the options, and a screenshot.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <map>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "KroUiTestUtil.h"

namespace {

const char* kForm =
    "wui 1\n"
    "vbox root {\n"
    "    album albm_1 grow=1 bg=0xFFFFFF border=1\n"
    "    view view_status text=\"status\"\n"
    "}\n";

// One item's controls, as a thumbnail cell would have them: a name and a badge
// over a see-through background, so that the album's highlight shows behind.
const char* kCell =
    "wui 1\n"
    "panel cell {\n"
    "    passview pic x=30 y=20 width=20 height=16\n"
    "    view view_21 x=4 y=38 width=52 height=16 textalign=center\n"
    "    view view_22 x=4 y=4 width=26 height=14 text=\"JPG\" bg=0x6AC578 textalign=center\n"
    "    view mark_icon x=40 y=4 width=14 height=14 text=\"*\" hidden=1\n"
    "}\n";

// A window of another library inside the cells that lets the mouse through
// to the album, as the image view of a thumbnail does.
LRESULT CALLBACK PassProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        HBRUSH b = CreateSolidBrush(RGB(255, 128, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

void RegisterPassView() {
    static bool done = false;
    if (done) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PassProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KroAlbumTestPass";
    RegisterClassA(&wc);
    KroControlKind k = {sizeof k, "passview", 0x31737075, "KroAlbumTestPass", GetModuleHandleA(nullptr), 0, 0, 20, 16};
    ASSERT_EQ(KroUIRegisterControlKind(&k), 1);
    done = true;
}

struct Rec {
    int Event;
    int Index;
    int Value;
    intptr_t Item;   // the item's value read inside the event
};

// What a thumbnail list would do with the album's events.
struct Harness {
    KROOBJ Album = 0;
    KROOBJ Template = 0;
    std::map<intptr_t, KROOBJ> Cells;      // value -> the item's controls
    std::vector<Rec> Log;
    std::set<intptr_t> Attached;           // items (values) whose controls are in a slot
    int MaxAttached = 0;
    bool EndDragInHandler = true;
    HWND Host = nullptr;

    KROOBJ CellFor(intptr_t value) {
        auto it = Cells.find(value);
        if (it != Cells.end()) return it->second;
        KROOBJ c = Kro0CopyObject(Template);
        char text[32];
        snprintf(text, sizeof text, "item %d", (int)value);
        KroCall(Child(c, "view_21"), KRO_SET_TEXT, (intptr_t)text);
        if (value % 3 == 0) KroCall(Child(c, "mark_icon"), KRO_SHOW, 1);
        Cells[value] = c;
        return c;
    }
    static int Callback(KROOBJ sender, int event, intptr_t data, void* ctx) {
        Harness* h = (Harness*)ctx;
        Rec r = {event, -1, 0, 0};
        if (event == KRO_EV_ALBUM_SLOT || event == KRO_EV_ALBUM_HIGHLIGHT) {
            const KroAlbumEvent* e = (const KroAlbumEvent*)data;
            r.Index = e->Index;
            r.Value = e->Value;
        } else if (event == KRO_EV_ALBUM_DBLCLICK || event == KRO_EV_ALBUM_DRAG) {
            r.Index = *(const int32_t*)data;
        }
        if (r.Index >= 0) r.Item = KroCall(sender, KRO_ALBUM_GET_ITEM, r.Index);
        h->Log.push_back(r);
        if (event == KRO_EV_ALBUM_SLOT) {
            KROOBJ cell = h->CellFor(r.Item);
            if (r.Value) {
                KROOBJ host = (KROOBJ)KroCall(sender, KRO_ALBUM_GET_SLOT, r.Index);
                EXPECT_NE(host, 0u);
                EXPECT_EQ(KroCall(cell, KRO_SET_PARENT, (intptr_t)host, -1), 1);
                h->Attached.insert(r.Item);
                h->MaxAttached = std::max(h->MaxAttached, (int)h->Attached.size());
            } else {
                KroCall(cell, KRO_SET_PARENT, 0, 0);
                h->Attached.erase(r.Item);
            }
        }
        if (event == KRO_EV_ALBUM_DRAG && h->EndDragInHandler) KroCall(sender, KRO_ALBUM_END_DRAG);
        return 0;
    }
    int Count(int event) const {
        int n = 0;
        for (const Rec& r : Log) n += r.Event == event;
        return n;
    }
    std::vector<Rec> Of(int event) const {
        std::vector<Rec> v;
        for (const Rec& r : Log)
            if (r.Event == event) v.push_back(r);
        return v;
    }
};

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

struct HostLog {
    std::vector<WPARAM> Keys;
    std::vector<POINT> RightUps;
} g_Host;

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    if (msg == WM_KEYDOWN) g_Host.Keys.push_back(wp);
    if (msg == WM_RBUTTONUP) {
        POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
        g_Host.RightUps.push_back(p);
    }
    if (msg == WM_SIZE) {
        KROOBJ root = CSurfaceManage::GetSurfaceManage()->GetFormRoot(w);
        KroSize s = {LOWORD(lp), HIWORD(lp)};
        if (root) KroCall(root, KRO_SET_SIZE, (intptr_t)&s);
    }
    return DefWindowProcA(w, msg, wp, lp);
}

std::string ArtifactFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    s = s.substr(0, s.find_last_of('\\'));  // bin
    s = s.substr(0, s.find_last_of('\\'));  // the build folder
    std::string f = s + "\\artifacts";
    CreateDirectoryA(f.c_str(), nullptr);
    f += "\\kroui";
    CreateDirectoryA(f.c_str(), nullptr);
    return f + "\\";
}

class AlbumTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartUi();
        RegisterPassView();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "KroAlbumTestHost";
        RegisterClassA(&wc);
        // 6 columns of 60 in the table's client area (400 wide less the border and the scroll bar)
        host_ = CreateWindowExA(0, "KroAlbumTestHost", "KroUI album test", WS_POPUP | WS_CLIPCHILDREN, 20, 20,
                                360 + 2 + GetSystemMetrics(SM_CXVSCROLL) + 10, 300, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ShowWindow(host_, SW_SHOW);
        UpdateWindow(host_);
    }
    static void TearDownTestSuite() {
        if (host_) DestroyWindow(host_);
        host_ = nullptr;
    }
    void SetUp() override {
        loader_ = Kro0CreateObj(KRO_CLASS_UI_LOADER);
        doc_ = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)kForm);
        ASSERT_NE(doc_, 0u) << LoaderError(loader_);
        cellDoc_ = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)kCell);
        ASSERT_NE(cellDoc_, 0u) << LoaderError(loader_);
        tagSurParam p = {};
        p.Size = sizeof p;
        p.FormRoot = (KROOBJ)KroCall(doc_, KRO_GET_DOCUMENT_ROOT);
        p.Visible = 1;
        KROOBJ s = CSurfaceManage::GetSurfaceManage()->CreateSurface(host_, &p);
        ASSERT_NE(s, 0u);
        Kro0Release(s);
        root_ = p.FormRoot;
        album_ = Child(root_, "albm_1");
        ASSERT_NE(album_, 0u);
        h_.Album = album_;
        h_.Template = (KROOBJ)KroCall(cellDoc_, KRO_GET_DOCUMENT_ROOT);
        h_.Host = host_;
        // the thumbnail list's set-up
        KROOBJ cat = Kro0CreateObj(KRO_CLASS_ALBUM_CATALOG);
        ASSERT_NE(cat, 0u);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_CATALOG, (intptr_t)cat), 1);
        Kro0Release(cat);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_OPTION_61, 1), 1);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ITEM_WIDTH, 60), 1);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ITEM_HEIGHT, 60), 1);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_OPTION_10), 1);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_OPTION_39), 1);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_OPTION_8, 1024), 1);
        KroCall(album_, KRO_SET_EVENT_CALLBACK, (intptr_t)Harness::Callback, (intptr_t)&h_);
        table_ = Child(album_, "table");
        ASSERT_NE(table_, 0u);
        tableWnd_ = (HWND)KroCall(table_, KRO_GET_HWND);
        ASSERT_NE(tableWnd_, nullptr);
        g_Host.Keys.clear();
        g_Host.RightUps.clear();
        Pump(30);
    }
    void TearDown() override {
        KroCall(album_, KRO_ALBUM_CLEAR);
        KroCall(album_, KRO_SET_EVENT_CALLBACK, 0, 0);
        CSurfaceManage::DetachSurface(host_);
        for (auto& e : h_.Cells) Kro0Release(e.second);
        Kro0Release(cellDoc_);
        Kro0Release(doc_);
        Kro0Release(loader_);
        Pump(10);
    }
    // Inserts n items; the items in view have their slots afterwards (the
    // automation sees to it: the album gives them in slices otherwise).
    void Fill(int n, int base = 0) {
        for (int i = 0; i < n; i++) KroCall(album_, KRO_ALBUM_INSERT, -1, base + i);
        KroAutoAlbumVisibleCount(album_);
    }
    std::vector<int> Selection() {
        std::vector<int> v(20000);
        int n = KroAutoAlbumGetSelection(album_, v.data(), (int)v.size());
        v.resize(n < 0 ? 0 : (size_t)n);
        return v;
    }
    void SetSel(int index, int value) {
        KroAlbumEvent e = {index, value};
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&e), 1);
    }
    int ClientH() {
        RECT r;
        GetClientRect(tableWnd_, &r);
        return r.bottom;
    }
    static HWND host_;
    KROOBJ loader_ = 0, doc_ = 0, cellDoc_ = 0, root_ = 0, album_ = 0, table_ = 0;
    HWND tableWnd_ = nullptr;
    Harness h_;
};
HWND AlbumTest::host_ = nullptr;

typedef std::vector<int> V;

TEST_F(AlbumTest, InsertRemoveClearAndCount) {
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_INSERT, -1, 100), 1);     // index + 1
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_INSERT, -1, 101), 2);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_INSERT, 99, 103), 3);     // past the end: the end
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_INSERT, 2, 102), 3);      // in the middle
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_INSERT, 0, 0), 1);        // a 0 value is an item too
    ASSERT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 5);
    intptr_t want[] = {0, 100, 101, 102, 103};
    for (int i = 0; i < 5; i++) EXPECT_EQ(KroCall(album_, KRO_ALBUM_GET_ITEM, i), want[i]) << i;
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_GET_ITEM, 5), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_GET_ITEM, -1), 0);
    EXPECT_EQ(KroAutoAlbumCount(album_), 5);
    // every item is in view: each got its slot, with the item's value at hand
    EXPECT_EQ(h_.Attached, (std::set<intptr_t>{0, 100, 101, 102, 103}));
    // the shown texts follow the display order after the insert in the middle
    char buf[4096];
    ASSERT_GT(KroAutoAlbumDescribe(album_, "view_21|view_22|mark_icon|nothing", buf, sizeof buf), 0);
    EXPECT_EQ(KroAutoAlbumItemShown(album_, 0, "mark_icon"), 1);
    EXPECT_EQ(KroAutoAlbumItemShown(album_, 1, "mark_icon"), 0);
    EXPECT_EQ(KroAutoAlbumItemShown(album_, 1, "nothing"), -1);
    EXPECT_EQ(KroAutoAlbumItemShown(album_, 7, "mark_icon"), -1);   // no such item
    EXPECT_STREQ(buf,
                 "0\t0\titem 0\tJPG\t*\t<none>\n"
                 "1\t0\titem 100\tJPG\t<hidden>\t<none>\n"
                 "2\t0\titem 101\tJPG\t<hidden>\t<none>\n"
                 "3\t0\titem 102\tJPG\t*\t<none>\n"
                 "4\t0\titem 103\tJPG\t<hidden>\t<none>\n");
    // remove: the slot is detached first, while the item can still be read
    h_.Log.clear();
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_REMOVE, 5), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_REMOVE, -1), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_REMOVE, 1), 1);
    auto slots = h_.Of(KRO_EV_ALBUM_SLOT);
    ASSERT_GE(slots.size(), 1u);
    EXPECT_EQ(slots[0].Index, 1);
    EXPECT_EQ(slots[0].Value, 0);
    EXPECT_EQ(slots[0].Item, 100);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 4);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_GET_ITEM, 1), 101);
    char text[64];
    EXPECT_GT(KroAutoAlbumItemText(album_, 1, "view_21", text, sizeof text), 0);
    EXPECT_STREQ(text, "item 101");
    // clear: every slot detached, each event still able to read its item
    h_.Log.clear();
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_CLEAR), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 0);
    slots = h_.Of(KRO_EV_ALBUM_SLOT);
    EXPECT_EQ(slots.size(), 4u);
    std::set<intptr_t> items;
    for (const Rec& r : slots) {
        EXPECT_EQ(r.Value, 0);
        items.insert(r.Item);
    }
    EXPECT_EQ(items, (std::set<intptr_t>{0, 101, 102, 103}));
    EXPECT_TRUE(h_.Attached.empty());
    EXPECT_EQ(KroAutoAlbumVisibleCount(album_), 0);
    EXPECT_EQ(KroAutoAlbumFirstVisible(album_), -1);
}

TEST_F(AlbumTest, OnlyItemsInViewHaveSlotsWhileScrollingTenThousand) {
    DWORD t0 = GetTickCount();
    Fill(10000);
    DWORD fillMs = GetTickCount() - t0;
    printf("[ figures  ] fill %lu ms\n", (unsigned long)fillMs);
    ASSERT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 10000);
    int ch = ClientH();
    int rowsInView = (ch + 59) / 60;                 // the last one partly
    int inView = 6 * rowsInView;
    EXPECT_EQ(KroAutoAlbumVisibleCount(album_), inView);
    EXPECT_EQ((int)h_.Attached.size(), inView);
    EXPECT_EQ(KroAutoAlbumFirstVisible(album_), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_GET_SLOT, inView), 0);   // below the view: no slot
    EXPECT_NE(KroCall(album_, KRO_ALBUM_GET_SLOT, inView - 1), 0);
    // the scroll bar covers every row
    SCROLLINFO si = {sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(tableWnd_, SB_VERT, &si));
    EXPECT_EQ(si.nMax + 1, (10000 + 5) / 6 * 60);
    EXPECT_EQ((int)si.nPage, ch);
    // page by page to the end: the attached items always are exactly the ones in view
    int pages = 0;
    t0 = GetTickCount();
    while (pages < 400) {
        int before = KroAutoAlbumScrollPos(album_);
        ASSERT_EQ(KroAutoAlbumScrollPages(album_, 1), 1);
        int pos = KroAutoAlbumScrollPos(album_);
        if (pos == before) break;
        pages++;
        EXPECT_EQ(pos, std::min(before + ch, (int)si.nMax + 1 - ch));
        int first = pos / 60 * 6;
        int last = std::min(10000, ((pos + ch - 1) / 60 + 1) * 6);
        ASSERT_EQ(KroAutoAlbumFirstVisible(album_), first);
        ASSERT_EQ(KroAutoAlbumVisibleCount(album_), last - first);
        ASSERT_EQ((int)h_.Attached.size(), last - first);
        ASSERT_EQ(*h_.Attached.begin(), first);
        ASSERT_EQ(*h_.Attached.rbegin(), last - 1);
    }
    EXPECT_GT(pages, 100);
    printf("[ figures  ] %d pages: %lu ms\n", pages, (unsigned long)(GetTickCount() - t0));
    EXPECT_LE(h_.MaxAttached, inView + 6);
    // the last item is in view with its own text
    char text[64];
    EXPECT_GT(KroAutoAlbumItemText(album_, 9999, "view_21", text, sizeof text), 0);
    EXPECT_STREQ(text, "item 9999");
    EXPECT_EQ(KroAutoAlbumItemText(album_, 0, "view_21", text, sizeof text), -1);  // long gone
    // every attach had its detach or is still attached
    int attaches = 0, detaches = 0;
    for (const Rec& r : h_.Of(KRO_EV_ALBUM_SLOT)) (r.Value ? attaches : detaches)++;
    EXPECT_EQ(attaches - detaches, (int)h_.Attached.size());
    EXPECT_GE(attaches, 10000 / 6 * 6 - 6);
    // scroll to an item far up: it is wholly in view, at the top
    ASSERT_EQ(KroAutoAlbumScrollToItem(album_, 600), 1);
    EXPECT_EQ(KroAutoAlbumScrollPos(album_), 100 * 60);
    EXPECT_EQ(KroAutoAlbumFirstVisible(album_), 600);
    // the wheel: one notch is one row (option 8 = 1024)
    SendMessageA(tableWnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(-WHEEL_DELTA)), 0);
    EXPECT_EQ(KroAutoAlbumScrollPos(album_), 101 * 60);
    KroCall(album_, KRO_ALBUM_OPTION_8, 512);
    SendMessageA(tableWnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)WHEEL_DELTA), 0);
    EXPECT_EQ(KroAutoAlbumScrollPos(album_), 101 * 60 - 30);
    // the view starts over with op 65
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_OP_65, 1), 1);
    EXPECT_EQ(KroAutoAlbumScrollPos(album_), 0);
    EXPECT_EQ(KroAutoAlbumFirstVisible(album_), 0);
    // clearing ten thousand items detaches only the few in view
    h_.Log.clear();
    t0 = GetTickCount();
    KroCall(album_, KRO_ALBUM_CLEAR);
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_SLOT), inView);
    printf("[ figures  ] 10000 inserts: %lu ms; clear: %lu ms\n", (unsigned long)fillMs,
           (unsigned long)(GetTickCount() - t0));
    EXPECT_LT(fillMs, 5000u);
}

TEST_F(AlbumTest, SelectionByMouseWithCtrlAndShift) {
    Fill(20);  // four rows: room below them
    h_.Log.clear();
    struct Step { int Index; int Keys; V Want; } steps[] = {
        {3, 0, {3}},
        {5, MK_CONTROL, {3, 5}},
        {8, MK_SHIFT, {5, 6, 7, 8}},                       // from the anchor (5), the rest dropped
        {1, MK_CONTROL | MK_SHIFT, {1, 2, 3, 4, 5, 6, 7, 8}},  // Ctrl+Shift adds the range
        {6, MK_CONTROL, {1, 2, 3, 4, 5, 7, 8}},             // Ctrl toggles off
        {12, 0, {12}},
        {-1, 0, {}},                                        // empty room clears
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Index);
        h_.Log.clear();
        ASSERT_EQ(KroAutoAlbumClickItem(album_, s.Index, s.Keys), 1);
        EXPECT_EQ(Selection(), s.Want);
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), (intptr_t)s.Want.size());
        EXPECT_EQ(h_.Count(KRO_EV_ALBUM_SELCHANGE), 1);
        // 2054 carries exactly the changes, and 2060 comes after them
        ASSERT_FALSE(h_.Log.empty());
        EXPECT_EQ(h_.Log.back().Event, KRO_EV_ALBUM_SELCHANGE);
    }
    // clicking what is already the selection changes nothing: no 2060
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 4, 0), 1);
    h_.Log.clear();
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 4, 0), 1);
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_SELCHANGE), 0);
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_HIGHLIGHT), 0);
    // the highlight events of a change: 4 off, 10 on (in view or not)
    h_.Log.clear();
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 19, 0), 1);
    auto hl = h_.Of(KRO_EV_ALBUM_HIGHLIGHT);
    ASSERT_EQ(hl.size(), 2u);
    EXPECT_EQ(hl[0].Index, 4);
    EXPECT_EQ(hl[0].Value, 0);
    EXPECT_EQ(hl[1].Index, 19);
    EXPECT_EQ(hl[1].Value, 1);
    EXPECT_EQ(hl[1].Item, 19);
    // the table took the keyboard focus
    EXPECT_EQ(Kro0GetGValue(KRO_GVALUE_FOCUS), table_);
    // with single selection, Ctrl and Shift select one item only
    KroCall(album_, KRO_ALBUM_OPTION_61, 0);
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 2, 0), 1);
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 5, MK_CONTROL), 1);
    EXPECT_EQ(Selection(), V{5});
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 9, MK_SHIFT), 1);
    EXPECT_EQ(Selection(), V{9});
}

TEST_F(AlbumTest, SelectionByKeys) {
    Fill(100);  // 6 columns; rows in view: about 4
    int perPage = ClientH() / 60 * 6;
    struct Step { int Vk; int Keys; V Want; } steps[] = {
        {VK_RIGHT, 0, {0}},              // no focus item yet: the first
        {VK_RIGHT, 0, {1}},
        {VK_DOWN, 0, {7}},
        {VK_LEFT, MK_SHIFT, {6, 7}},
        {VK_DOWN, MK_SHIFT, {7, 8, 9, 10, 11, 12}},   // anchor 7 .. 12
        {VK_UP, 0, {6}},
        {VK_UP, 0, {0}},
        {VK_UP, 0, {0}},                 // the top row stays
        {VK_END, 0, {99}},
        {VK_DOWN, 0, {99}},
        {VK_HOME, 0, {0}},
        {VK_NEXT, 0, {perPage}},
        {VK_PRIOR, 0, {0}},
        {VK_RIGHT, MK_CONTROL, {0}},     // Ctrl moves the focus only
        {VK_RIGHT, MK_CONTROL, {0}},
        {VK_SPACE, MK_CONTROL, {0, 2}},  // and Ctrl+Space selects it
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Vk);
        ASSERT_EQ(KroAutoAlbumKey(album_, s.Vk, s.Keys), 1);
        EXPECT_EQ(Selection(), s.Want);
    }
    // End from the top scrolls the last row into view
    ASSERT_EQ(KroAutoAlbumKey(album_, VK_END, 0), 1);
    EXPECT_EQ(KroAutoAlbumScrollPos(album_), 17 * 60 - ClientH());
    EXPECT_GE(KroAutoAlbumItemText(album_, 99, "view_21", nullptr, 0), 0);
    // Ctrl+A: everything, one 2060, 2054 for each item that changed
    h_.Log.clear();
    ASSERT_EQ(KroAutoAlbumKey(album_, 'A', MK_CONTROL), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 100);
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_SELCHANGE), 1);
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_HIGHLIGHT), 99);
    // keys the album does not use go on to the window (Enter opens the selection there)
    ASSERT_EQ(KroAutoAlbumKey(album_, VK_RETURN, 0), 1);
    ASSERT_EQ(KroAutoAlbumKey(album_, VK_DELETE, 0), 1);
    ASSERT_EQ(g_Host.Keys.size(), 2u);
    EXPECT_EQ(g_Host.Keys[0], (WPARAM)VK_RETURN);
    EXPECT_EQ(g_Host.Keys[1], (WPARAM)VK_DELETE);
    // a real key message on the table does the same
    SetFocus(tableWnd_);
    SendMessageA(tableWnd_, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(Selection(), V{0});
    SendMessageA(tableWnd_, WM_KEYDOWN, VK_F5, 0);
    EXPECT_EQ(g_Host.Keys.back(), (WPARAM)VK_F5);
}

TEST_F(AlbumTest, DoubleClickAndDragEvents) {
    Fill(30);
    h_.Log.clear();
    ASSERT_EQ(KroAutoAlbumDoubleClickItem(album_, 7), 1);
    auto dbl = h_.Of(KRO_EV_ALBUM_DBLCLICK);
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].Index, 7);
    EXPECT_EQ(dbl[0].Item, 7);
    EXPECT_EQ(Selection(), V{7});

    // a drag of the selection: 1022 once it leaves the system's drag rectangle
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 8, MK_CONTROL), 1);  // {7, 8}
    RECT r;
    ASSERT_EQ(KroAutoAlbumItemRect(album_, 8, &r), 1);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(tableWnd_, &p);
    int dx = GetSystemMetrics(SM_CXDRAG);
    h_.Log.clear();
    SendMessageA(tableWnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(Selection(), (V{7, 8}));  // a press on the selection keeps it (a drag may follow)
    SendMessageA(tableWnd_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + dx / 2, p.y));
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_DRAG), 0);  // still inside
    SendMessageA(tableWnd_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + dx + 2, p.y));
    auto drags = h_.Of(KRO_EV_ALBUM_DRAG);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].Index, 8);
    SendMessageA(tableWnd_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x + 3 * dx, p.y));
    SendMessageA(tableWnd_, WM_LBUTTONUP, 0, MAKELPARAM(p.x + 3 * dx, p.y));
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_DRAG), 1);     // ended by KRO_ALBUM_END_DRAG
    EXPECT_EQ(Selection(), (V{7, 8}));            // the drag kept the selection
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_SELCHANGE), 0);
    EXPECT_NE(GetCapture(), tableWnd_);

    // a press and release on the selection without moving selects that item alone
    SendMessageA(tableWnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(tableWnd_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(Selection(), V{8});
    // a press on an unselected item never starts a drag
    ASSERT_EQ(KroAutoAlbumItemRect(album_, 2, &r), 1);
    POINT q = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(tableWnd_, &q);
    SetSel(8, 0);
    SendMessageA(tableWnd_, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(q.x, q.y));  // toggles 2 on
    SendMessageA(tableWnd_, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(q.x, q.y));
    SendMessageA(tableWnd_, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(q.x, q.y));  // and off
    h_.Log.clear();
    SendMessageA(tableWnd_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(q.x + 3 * dx, q.y + 3 * dx));
    SendMessageA(tableWnd_, WM_LBUTTONUP, 0, MAKELPARAM(q.x + 3 * dx, q.y + 3 * dx));
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_DRAG), 0);
    // command 13 on the table gives a press up: no click selection follows
    SetSel(2, 1);
    SetSel(3, 1);
    SendMessageA(tableWnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(q.x, q.y));
    EXPECT_EQ(KroCall(table_, KRO_SEND_COMMAND, 13), 1);
    EXPECT_EQ(KroCall(table_, KRO_SEND_COMMAND, 12), 0);
    SendMessageA(tableWnd_, WM_LBUTTONUP, 0, MAKELPARAM(q.x, q.y));
    EXPECT_EQ(Selection(), (V{2, 3}));
    // the right button's release goes to the host window in its client coordinates
    SendMessageA(tableWnd_, WM_RBUTTONUP, 0, MAKELPARAM(q.x, q.y));
    ASSERT_EQ(g_Host.RightUps.size(), 1u);
    POINT inHost = q;
    MapWindowPoints(tableWnd_, host_, &inHost, 1);
    EXPECT_EQ(g_Host.RightUps[0].x, inHost.x);
    EXPECT_EQ(g_Host.RightUps[0].y, inHost.y);
}

TEST_F(AlbumTest, ProgramSelectionAndItsQueries) {
    Fill(20);
    h_.Log.clear();
    KroAlbumEvent on = {4, 1}, off = {4, 0}, bad = {20, 1};
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&on), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&on), 1);   // no change: no event
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&bad), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, 0), 0);
    for (int i : {9, 15, 2}) {
        KroAlbumEvent e = {i, 1};
        KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&e);
    }
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_HIGHLIGHT), 4);
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_SELCHANGE), 0);   // never for the program's own changes
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 4);
    int32_t out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_GET_SELECTED, 8, (intptr_t)out), 4);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[3], 15);
    EXPECT_EQ(out[4], -1);
    int32_t two[2] = {-1, -1};
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_GET_SELECTED, 2, (intptr_t)two), 2);  // room for two
    EXPECT_EQ(two[1], 4);
    struct { int First, Last, Want; } ranges[] = {{4, 4, 1}, {5, 5, 0}, {0, 19, 4}, {3, 9, 2}, {-5, 2, 1}, {15, 99, 1}};
    for (auto& r : ranges) {
        KroAlbumRange q = {r.First, r.Last};
        EXPECT_EQ(KroCall(album_, KRO_ALBUM_IS_SELECTED, (intptr_t)&q), r.Want) << r.First << ".." << r.Last;
    }
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&off), 1);
    auto hl = h_.Of(KRO_EV_ALBUM_HIGHLIGHT);
    EXPECT_EQ(hl.back().Index, 4);
    EXPECT_EQ(hl.back().Value, 0);
    // the selection moves with inserts and removals before it
    KroCall(album_, KRO_ALBUM_INSERT, 0, 500);
    EXPECT_EQ(Selection(), (V{3, 10, 16}));
    KroCall(album_, KRO_ALBUM_REMOVE, 10);
    EXPECT_EQ(Selection(), (V{3, 15}));
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 2);
    // a selected item removed beside another selected one: the other can be
    // cleared and selected again, and the count follows
    KroAlbumEvent four = {4, 1};
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&four), 1);
    EXPECT_EQ(Selection(), (V{3, 4, 15}));
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_REMOVE, 4), 1);
    EXPECT_EQ(Selection(), (V{3, 14}));
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 2);
    for (int i = 0; i < (int)KroCall(album_, KRO_ALBUM_COUNT); i++) {
        KroAlbumEvent e = {i, 0};
        KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&e);
    }
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 0);
    KroAlbumEvent three = {3, 1};
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&three), 1);
    EXPECT_EQ(Selection(), (V{3}));
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 1);
    // a new catalog: the album shows its (empty) items
    KROOBJ cat = Kro0CreateObj(KRO_CLASS_ALBUM_CATALOG);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_CATALOG, (intptr_t)root_), 0);   // not a catalog
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_CATALOG, (intptr_t)cat), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 0);
    EXPECT_TRUE(h_.Attached.empty());
    Kro0Release(cat);
}

TEST_F(AlbumTest, IndexOfAPointAndTheLayoutOptions) {
    Fill(14);
    KroPoint tablePos = PosOf(table_);   // inside the album's border
    auto at = [&](int x, int y) {
        KroPoint p = {x + tablePos.X, y + tablePos.Y};
        return (int)KroCall(album_, KRO_ALBUM_INDEX_OF, (intptr_t)&p);
    };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(59, 59), 0);
    EXPECT_EQ(at(60, 0), 1);
    EXPECT_EQ(at(130, 70), 8);
    EXPECT_EQ(at(5 * 60 + 30, 30), 5);
    EXPECT_EQ(at(1 * 60 + 30, 2 * 60 + 30), 13);
    EXPECT_EQ(at(2 * 60 + 30, 2 * 60 + 30), -1);    // past the last item
    EXPECT_EQ(at(-1, 10), -1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_INDEX_OF, 0), -1);
    // margin and gap
    KroCall(album_, KRO_ALBUM_OPTION_10, 10);
    KroCall(album_, KRO_ALBUM_OPTION_39, 8);
    EXPECT_EQ(at(5, 30), -1);           // in the margin
    EXPECT_EQ(at(10, 10), 0);
    EXPECT_EQ(at(72, 30), -1);          // in the gap after the first column
    EXPECT_EQ(at(78, 30), 1);
    EXPECT_EQ(at(78, 10 + 68 + 1), 1 + 5);  // 5 columns fit now: (360 - 20 + 8) / 68
    KroPoint slotPos = PosOf((KROOBJ)KroCall(album_, KRO_ALBUM_GET_SLOT, 6));
    EXPECT_EQ(slotPos.X, 10 + 68);
    EXPECT_EQ(slotPos.Y, 10 + 68);
    KroSize slotSize = SizeOf((KROOBJ)KroCall(album_, KRO_ALBUM_GET_SLOT, 6));
    EXPECT_EQ(slotSize.Width, 60);
    EXPECT_EQ(slotSize.Height, 60);
    // the item's controls fill its slot
    KroSize cell = SizeOf(h_.CellFor(6));
    EXPECT_EQ(cell.Width, 60);
    EXPECT_EQ(cell.Height, 60);
    // after scrolling the points follow
    KroCall(album_, KRO_ALBUM_OPTION_10, 0);
    KroCall(album_, KRO_ALBUM_OPTION_39, 0);
    Fill(200, 14);
    ASSERT_EQ(KroAutoAlbumScrollToItem(album_, 60), 1);   // row 10 comes in at the bottom
    int pos = KroAutoAlbumScrollPos(album_);
    EXPECT_EQ(pos, 11 * 60 - ClientH());
    EXPECT_EQ(at(30, 30), (30 + pos) / 60 * 6);
    EXPECT_EQ(at(90, 90), (90 + pos) / 60 * 6 + 1);
    EXPECT_EQ(at(30, ClientH() - 1), 60);
    // bad values are refused
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ITEM_WIDTH, 0), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ITEM_HEIGHT, 5000), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_OPTION_8, 0), 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_OPTION_39, -1), 0);
    // a new item size lays the slots out again
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_OP_65, 1), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ITEM_WIDTH, 120), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ITEM_HEIGHT, 120), 1);
    EXPECT_GT(KroAutoAlbumVisibleCount(album_), 0);
    EXPECT_EQ(at(130, 10), 1);
    EXPECT_EQ(at(250, 130), 5);
    EXPECT_EQ(SizeOf(h_.CellFor(0)).Width, 120);
}

// Pixels of a colour inside a rectangle of a 24-bit bottom-up BMP file.
int CountInBmp(const std::string& path, RECT r, COLORREF c) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return -1;
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    if (fread(&fh, sizeof fh, 1, f) != 1 || fread(&ih, sizeof ih, 1, f) != 1) {
        fclose(f);
        return -1;
    }
    int stride = (ih.biWidth * 3 + 3) & ~3;
    std::vector<unsigned char> px((size_t)stride * ih.biHeight);
    fseek(f, fh.bfOffBits, SEEK_SET);
    size_t got = fread(px.data(), 1, px.size(), f);
    fclose(f);
    if (got != px.size()) return -1;
    int n = 0;
    for (int y = std::max(0L, r.top); y < std::min((LONG)ih.biHeight, r.bottom); y++)
        for (int x = std::max(0L, r.left); x < std::min((LONG)ih.biWidth, r.right); x++) {
            const unsigned char* p = &px[(size_t)(ih.biHeight - 1 - y) * stride + x * 3];
            n += RGB(p[2], p[1], p[0]) == c;
        }
    return n;
}

TEST_F(AlbumTest, ScreenshotShowsTheSelectionTheExplorerWay) {
    Fill(40);
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 1, 0), 1);
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 8, MK_CONTROL), 1);
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 9, MK_CONTROL), 1);
    SetWindowPos(host_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    std::string folder = ArtifactFolder();
    std::string bmp = folder + "album.bmp", png = folder + "album.png";
    ASSERT_EQ(KroAutoSaveScreenshot(host_, bmp.c_str()), 1);
    ASSERT_EQ(KroAutoSaveScreenshot(host_, png.c_str()), 1);
    RECT wr;
    GetWindowRect(host_, &wr);
    auto local = [&](int index) {
        RECT r;
        EXPECT_EQ(KroAutoAlbumItemRect(album_, index, &r), 1);
        OffsetRect(&r, -wr.left, -wr.top);
        return r;
    };
    // selected items: the light blue fill behind the cell; others: white
    RECT sel = local(8), plain = local(3);
    int area = (sel.right - sel.left) * (sel.bottom - sel.top);
    EXPECT_GT(CountInBmp(bmp, sel, RGB(204, 232, 255)), area / 3);
    EXPECT_GT(CountInBmp(bmp, sel, RGB(153, 209, 255)), 100);  // its frame
    EXPECT_EQ(CountInBmp(bmp, plain, RGB(204, 232, 255)), 0);
    EXPECT_GT(CountInBmp(bmp, plain, RGB(255, 255, 255)), area / 3);
    // the cell's own controls are drawn over it: its badge colour
    EXPECT_GT(CountInBmp(bmp, sel, RGB(0x6A, 0xC5, 0x78)), 100);
    // the PNG is a PNG of the same size
    FILE* f = fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[24];
    ASSERT_EQ(fread(head, 1, 24, f), 24u);
    fclose(f);
    EXPECT_EQ(memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
    int pw = head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19];
    int ph = head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23];
    EXPECT_EQ(pw, wr.right - wr.left);
    EXPECT_EQ(ph, wr.bottom - wr.top);
    SetWindowPos(host_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

TEST_F(AlbumTest, WindowsInCellsAreChildrenOfTheTableAndLetClicksThrough) {
    Fill(30);
    KROOBJ cell = h_.CellFor(7);
    HWND pic = (HWND)KroCall(Child(cell, "pic"), KRO_GET_HWND);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(GetParent(pic), tableWnd_);       // clipped to the album
    RECT slot, pr;
    ASSERT_EQ(KroAutoAlbumItemRect(album_, 7, &slot), 1);
    GetWindowRect(pic, &pr);
    EXPECT_EQ(pr.left, slot.left + 30);
    EXPECT_EQ(pr.top, slot.top + 20);
    POINT mid = {(pr.left + pr.right) / 2, (pr.top + pr.bottom) / 2};
    EXPECT_EQ(WindowFromPoint(mid), tableWnd_);  // the mouse goes to the album
    // scrolling moves the window with its slot, and takes it away with it
    ASSERT_EQ(KroAutoAlbumScrollToItem(album_, 29), 1);
    int pos = KroAutoAlbumScrollPos(album_);
    ASSERT_GT(pos, 0);
    GetWindowRect(pic, &pr);
    EXPECT_EQ(pr.top, slot.top + 20 - pos);
    ASSERT_EQ(KroAutoAlbumScrollPages(album_, 5), 1);
    ASSERT_EQ(KroAutoAlbumScrollToItem(album_, 29), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_OP_65, 1), 1);
    Pump(20);
    // back at the top: the first rows have windows again, in their places
    HWND again = (HWND)KroCall(Child(h_.CellFor(0), "pic"), KRO_GET_HWND);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(KroAutoAlbumItemRect(album_, 0, &slot), 1);
    GetWindowRect(again, &pr);
    EXPECT_EQ(pr.left, slot.left + 30);
    EXPECT_EQ(pr.top, slot.top + 20);
}

// The automation functions from a test thread while the window's thread runs its loop.
TEST_F(AlbumTest, AutomationFromAnotherThread) {
    Fill(50);
    std::vector<int> sel;
    int visible = -1, first = -2;
    std::string text;
    bool done = false;
    std::thread t([&] {
        KroAutoAlbumClickItem(album_, 2, 0);
        KroAutoAlbumClickItem(album_, 4, MK_SHIFT);
        KroAutoAlbumKey(album_, VK_RIGHT, MK_SHIFT);
        sel.resize(10);
        sel.resize((size_t)std::max(0, KroAutoAlbumGetSelection(album_, sel.data(), 10)));
        KroAutoAlbumScrollPages(album_, 1);
        first = KroAutoAlbumFirstVisible(album_);
        visible = KroAutoAlbumVisibleCount(album_);
        char buf[64] = "";
        KroAutoAlbumItemText(album_, first, "view_21", buf, sizeof buf);
        text = buf;
        done = true;
    });
    DWORD start = GetTickCount();
    while (!done && GetTickCount() - start < 20000) Pump(10);
    t.join();
    EXPECT_EQ(sel, (V{2, 3, 4, 5}));
    EXPECT_EQ(first, KroAutoAlbumScrollPos(album_) / 60 * 6);
    EXPECT_GT(visible, 0);
    EXPECT_EQ(text, "item " + std::to_string(first));
}

// A handler that changes the album inside its own slot events: the album ends
// with exactly the items in view attached, and never loses count.
struct Meddler {
    Harness* H;
    int Removes = 0, Inserts = 0;
    static int Callback(KROOBJ sender, int event, intptr_t data, void* ctx) {
        Meddler* m = (Meddler*)ctx;
        Harness::Callback(sender, event, data, m->H);
        if (event != KRO_EV_ALBUM_SLOT) return 0;
        const KroAlbumEvent* e = (const KroAlbumEvent*)data;
        if (e->Value && e->Index % 7 == 3 && m->Removes < 20) {
            m->Removes++;
            KroCall(sender, KRO_ALBUM_REMOVE, 0);             // an item above goes
        } else if (!e->Value && m->Inserts < 20) {
            m->Inserts++;
            KroCall(sender, KRO_ALBUM_INSERT, -1, 90000 + m->Inserts);   // one comes at the end
        }
        return 0;
    }
};

TEST_F(AlbumTest, HandlersThatChangeTheAlbumInsideItsEvents) {
    Meddler m = {&h_};
    KroCall(album_, KRO_SET_EVENT_CALLBACK, (intptr_t)Meddler::Callback, (intptr_t)&m);
    Fill(300);
    for (int i = 0; i < 6; i++) ASSERT_EQ(KroAutoAlbumScrollPages(album_, 1), 1);
    ASSERT_EQ(KroAutoAlbumScrollToItem(album_, 0), 1);
    KroCall(album_, KRO_SET_EVENT_CALLBACK, (intptr_t)Harness::Callback, (intptr_t)&h_);
    EXPECT_GT(m.Removes, 0);
    EXPECT_GT(m.Inserts, 0);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 300 - m.Removes + m.Inserts);
    // what has a slot is exactly what is in view, each with its own item's controls
    int pos = KroAutoAlbumScrollPos(album_);
    int first = pos / 60 * 6;
    int last = std::min((int)KroCall(album_, KRO_ALBUM_COUNT), ((pos + ClientH() - 1) / 60 + 1) * 6);
    EXPECT_EQ(KroAutoAlbumFirstVisible(album_), first);
    EXPECT_EQ(KroAutoAlbumVisibleCount(album_), last - first);
    std::set<intptr_t> inView;
    for (int i = first; i < last; i++) {
        inView.insert(KroCall(album_, KRO_ALBUM_GET_ITEM, i));
        KROOBJ slot = (KROOBJ)KroCall(album_, KRO_ALBUM_GET_SLOT, i);
        ASSERT_NE(slot, 0u);
        ASSERT_EQ(KroCall(slot, KRO_GET_CHILD_COUNT), 1) << i;
        EXPECT_EQ((KROOBJ)KroCall(slot, KRO_GET_CHILD, 0), h_.CellFor(KroCall(album_, KRO_ALBUM_GET_ITEM, i))) << i;
    }
    EXPECT_EQ(h_.Attached, inView);
}

// A new order at once (a sort): items that stay in view keep their slots and
// controls, the others' slots go first while their items are still there,
// the selection stays with its values.
TEST_F(AlbumTest, NewOrderKeepsSlotsAndSelectionWithTheirValues) {
    Fill(120);
    int inView = KroAutoAlbumVisibleCount(album_);
    ASSERT_GT(inView, 12);
    ASSERT_LT(inView, 60);
    for (int i : {1, 2, 70}) {
        KroAlbumEvent e = {i, 1};
        ASSERT_EQ(KroCall(album_, KRO_ALBUM_SET_SELECTED, (intptr_t)&e), 1);
    }
    std::map<intptr_t, KROOBJ> slotOf;
    for (int i = 0; i < inView; i++) slotOf[i] = (KROOBJ)KroCall(album_, KRO_ALBUM_GET_SLOT, i);
    // reversed, but the first rows' items 0..5 put first again in another order,
    // and a value that was not there before
    std::vector<intptr_t> order = {5, 4, 3, 2, 1, 0};
    for (int v = 119; v >= 6; v--) order.push_back(v);
    order.push_back(500);
    h_.Log.clear();
    ASSERT_EQ(KroCall(album_, KRO_ALBUM_SET_ORDER, (intptr_t)order.size(), (intptr_t)order.data()), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ORDER, -1, 0), 0);
    ASSERT_EQ(KroCall(album_, KRO_ALBUM_COUNT), (intptr_t)order.size());
    for (size_t i = 0; i < order.size(); i++) ASSERT_EQ(KroCall(album_, KRO_ALBUM_GET_ITEM, (int)i), order[i]) << i;
    ASSERT_EQ(KroAutoAlbumVisibleCount(album_), inView);
    EXPECT_EQ(KroAutoAlbumFirstVisible(album_), 0);
    // items 0..5 stayed in view: the same slot, no event; the others left first
    for (int v = 0; v < 6; v++) EXPECT_EQ((KROOBJ)KroCall(album_, KRO_ALBUM_GET_SLOT, 5 - v), slotOf[v]) << v;
    std::set<intptr_t> left, came;
    for (const Rec& r : h_.Of(KRO_EV_ALBUM_SLOT)) {
        if (r.Value) came.insert(r.Item);
        else left.insert(r.Item);
        EXPECT_GE(r.Item, 6) << "an item that stayed in view had an event";
    }
    std::set<intptr_t> inViewNow;
    for (int i = 0; i < inView; i++) inViewNow.insert(order[(size_t)i]);
    std::set<intptr_t> wantLeft, wantCame;
    for (int v = 6; v < inView; v++)
        if (!inViewNow.count(v)) wantLeft.insert(v);
    for (intptr_t v : inViewNow)
        if (v >= inView) wantCame.insert(v);
    EXPECT_EQ(left, wantLeft);
    EXPECT_EQ(came, wantCame);
    EXPECT_EQ(h_.Attached, inViewNow);
    // each slot holds its own item's controls
    for (int i = 0; i < inView; i++) {
        KROOBJ slot = (KROOBJ)KroCall(album_, KRO_ALBUM_GET_SLOT, i);
        ASSERT_EQ(KroCall(slot, KRO_GET_CHILD_COUNT), 1) << i;
        EXPECT_EQ((KROOBJ)KroCall(slot, KRO_GET_CHILD, 0), h_.CellFor(order[(size_t)i])) << i;
    }
    // the selection went with the values 1, 2 and 70
    int sel[8] = {};
    ASSERT_EQ(KroCall(album_, KRO_ALBUM_GET_SELECTED, 8, (intptr_t)sel), 3);
    EXPECT_EQ(order[(size_t)sel[0]], 2);
    EXPECT_EQ(order[(size_t)sel[1]], 1);
    EXPECT_EQ(order[(size_t)sel[2]], 70);
    EXPECT_EQ(h_.Count(KRO_EV_ALBUM_HIGHLIGHT), 0);
    // a shorter order drops the rest and their selection
    std::vector<intptr_t> few = {70, 3};
    ASSERT_EQ(KroCall(album_, KRO_ALBUM_SET_ORDER, (intptr_t)few.size(), (intptr_t)few.data()), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 2);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SELECTED_COUNT), 1);
    EXPECT_EQ(h_.Attached, (std::set<intptr_t>{70, 3}));
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_SET_ORDER, 0, 0), 1);
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 0);
    EXPECT_TRUE(h_.Attached.empty());
}

// Items that are slow to take their controls: one message gives slots for a
// slice of time only, the album's own messages give the rest, and whoever
// looks at the slots sees every item in view with one.
TEST_F(AlbumTest, SlotsForASlowScreenfulComeInSlices) {
    struct Slow {
        Harness* H;
        static int Callback(KROOBJ sender, int event, intptr_t data, void* ctx) {
            Slow* s = (Slow*)ctx;
            if (event == KRO_EV_ALBUM_SLOT && ((const KroAlbumEvent*)data)->Value) Sleep(4);
            return Harness::Callback(sender, event, data, s->H);
        }
    } slow = {&h_};
    KroCall(album_, KRO_SET_EVENT_CALLBACK, (intptr_t)Slow::Callback, (intptr_t)&slow);
    int rows = (ClientH() + 59) / 60, inView = 6 * rows;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < 200; i++) KroCall(album_, KRO_ALBUM_INSERT, -1, i);
    QueryPerformanceCounter(&t1);
    double fillMs = (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart;
    EXPECT_LT((int)h_.Attached.size(), inView) << "every slot came in the inserting message";
    EXPECT_LT(fillMs, inView * 4.0);
    printf("[ figures  ] 200 inserts with %d slow items in view: %.1f ms, %d slots at once\n", inView, fillMs,
           (int)h_.Attached.size());
    // the album's own messages bring the rest
    for (int i = 0; i < 200 && (int)h_.Attached.size() < inView; i++) Pump(5);
    EXPECT_EQ((int)h_.Attached.size(), inView);
    // a page down: the same, and the automation sees them all at once
    ASSERT_EQ(KroAutoAlbumScrollPages(album_, 1), 1);
    EXPECT_EQ(KroAutoAlbumVisibleCount(album_), (int)h_.Attached.size());
    int first = KroAutoAlbumFirstVisible(album_);
    EXPECT_EQ(*h_.Attached.begin(), first);
    EXPECT_NE(KroCall(album_, KRO_ALBUM_GET_SLOT, first + inView - 1), 0);
    KroCall(album_, KRO_SET_EVENT_CALLBACK, (intptr_t)Harness::Callback, (intptr_t)&h_);
}

// The form goes away while the album shows items: nothing is left behind.
TEST_F(AlbumTest, FormTakenDownWithItemsShown) {
    Fill(100);
    ASSERT_EQ(KroAutoAlbumClickItem(album_, 5, 0), 1);
    int before = Kro0LiveObjectCount();
    CSurfaceManage::DetachSurface(host_);
    EXPECT_FALSE(IsWindow(tableWnd_));
    // still an object with its items; no slot windows
    EXPECT_EQ(KroCall(album_, KRO_ALBUM_COUNT), 100);
    EXPECT_EQ(KroCall(table_, KRO_GET_HWND), 0);
    EXPECT_LE(Kro0LiveObjectCount(), before);
}

TEST_F(AlbumTest, FormSearchesDoNotLookIntoSlotsAndCopiesStartEmpty) {
    Fill(3);
    EXPECT_EQ(Child(root_, "view_21"), 0u);       // only in the slots
    EXPECT_EQ(Child(album_, "table"), table_);
    KROOBJ copy = Kro0CopyObject(root_);
    ASSERT_NE(copy, 0u);
    KROOBJ a2 = Child(copy, "albm_1");
    ASSERT_NE(a2, 0u);
    EXPECT_EQ(KroCall(a2, KRO_ALBUM_COUNT), 0);
    EXPECT_EQ(KroCall(a2, KRO_GET_CHILD_COUNT), 1);    // its own table, no slots
    EXPECT_NE(Child(a2, "table"), 0u);
    EXPECT_EQ(KroCall(a2, KRO_ALBUM_INSERT, -1, 5), 1);
    EXPECT_EQ(KroCall(a2, KRO_ALBUM_GET_SLOT, 0), 0);  // not shown anywhere: no window, no slots
    Kro0Release(copy);
    // an album in a form text
    KROOBJ loader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    const char* withKids = "wui 1\nalbum a {\n  view v\n}\n";
    EXPECT_EQ(KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)withKids), 0);
    EXPECT_NE(LoaderError(loader).find("takes no children"), std::string::npos);
    Kro0Release(loader);
}

}  // namespace
