// Layout, show and hide, handler tables, the tree and copies, on forms that
// are not shown in a window (the engine works the same without windows).
#include <gtest/gtest.h>
#include <string>

#include "KroUiTestUtil.h"

namespace {

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartUi();
        loader_ = NewLoader();
        doc_ = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD, 0, (intptr_t)"layout.wui");
        ASSERT_NE(doc_, 0u) << LoaderError(loader_);
        root_ = (KROOBJ)KroCall(doc_, KRO_GET_DOCUMENT_ROOT);
    }
    void TearDown() override {
        Kro0Release(doc_);
        Kro0Release(loader_);
    }
    KROOBJ Load(const char* text) {
        KROOBJ d = (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)text);
        EXPECT_NE(d, 0u) << LoaderError(loader_);
        return d;
    }
    void ExpectRect(const char* name, int x, int y, int w, int h) {
        KROOBJ c = Child(root_, name);
        ASSERT_NE(c, 0u) << name;
        KroPoint p = PosOf(c);
        KroSize s = SizeOf(c);
        EXPECT_EQ(p.X, x) << name;
        EXPECT_EQ(p.Y, y) << name;
        EXPECT_EQ(s.Width, w) << name;
        EXPECT_EQ(s.Height, h) << name;
    }
    KROOBJ loader_ = 0, doc_ = 0, root_ = 0;
};

TEST_F(LayoutTest, PreferredSizeSumsChildrenSpacingAndPadding) {
    KroSize p = PreferredOf(root_);
    EXPECT_EQ(p.Width, 120);   // widest child 100 + 2 x 10
    EXPECT_EQ(p.Height, 110);  // 20 + 30 + 15 + 10 + 3 x 5 + 2 x 10
    KroSize row = PreferredOf(Child(root_, "row"));
    EXPECT_EQ(row.Width, 68);  // 10 + 20 + 30 + 2 x 4
    EXPECT_EQ(row.Height, 15);
}

TEST_F(LayoutTest, RelayoutPlacesAlignsAndGrows) {
    SetSize(root_, 200, 150);
    EXPECT_EQ(KroCall(root_, KRO_RELAYOUT), 1);
    ExpectRect("top", 10, 10, 100, 20);      // fixed width: not stretched
    ExpectRect("mid", 70, 35, 60, 30);       // centred in 180
    ExpectRect("row", 10, 70, 180, 15);      // fills the width
    ExpectRect("a", 0, 0, 10, 10);
    ExpectRect("b", 14, 0, 48, 15);          // 112 spare: 1/4 to b
    ExpectRect("c", 66, 0, 114, 5);          // the rest (3/4) to c
    ExpectRect("bottom", 150, 90, 40, 10);   // at the end
}

TEST_F(LayoutTest, HiddenControlsTakeNoRoom) {
    KROOBJ mid = Child(root_, "mid");
    EXPECT_EQ(KroCall(mid, KRO_SHOW, 0), 1);
    EXPECT_EQ(KroCall(mid, KRO_IS_VISIBLE), 0);
    EXPECT_EQ(PreferredOf(root_).Height, 75);
    SetSize(root_, 200, 150);
    KroCall(root_, KRO_RELAYOUT);
    ExpectRect("row", 10, 35, 180, 15);
    ExpectRect("bottom", 150, 55, 40, 10);
    // hiding a container hides what is inside it
    KroCall(Child(root_, "row"), KRO_SHOW, 0);
    EXPECT_EQ(KroCall(Child(root_, "b"), KRO_IS_VISIBLE), 0);
    EXPECT_EQ(PreferredOf(root_).Height, 55);
    KroCall(mid, KRO_SHOW, 1);
    KroCall(Child(root_, "row"), KRO_SHOW, 1);
    EXPECT_EQ(PreferredOf(root_).Height, 110);
    EXPECT_EQ(KroCall(Child(root_, "b"), KRO_IS_VISIBLE), 1);
}

TEST_F(LayoutTest, TooLittleRoomTakesFromGrowingChildrenFirst) {
    KROOBJ row = Child(root_, "row");
    SetSize(row, 50, 15);
    KroCall(row, KRO_RELAYOUT);
    ExpectRect("a", 0, 0, 10, 10);
    ExpectRect("b", 14, 0, 2, 15);   // 18 short: b gives 18 of its 20
    ExpectRect("c", 20, 0, 30, 5);
}

TEST_F(LayoutTest, SizeSetOnAChildBecomesItsPreferredSize) {
    KROOBJ mid = Child(root_, "mid");
    SetSize(mid, 80, 40);
    EXPECT_EQ(PreferredOf(mid).Width, 80);
    EXPECT_EQ(PreferredOf(root_).Height, 120);
    SetSize(root_, 200, 150);
    KroCall(root_, KRO_RELAYOUT);
    ExpectRect("mid", 60, 35, 80, 40);
    // a root keeps its content size as preferred size
    EXPECT_EQ(PreferredOf(root_).Width, 120);
}

TEST_F(LayoutTest, JustifyAndPanelPositions) {
    KROOBJ d = Load(
        "wui 1\nhbox r justify=end padding=2 spacing=3 {\n area a width=10 height=4\n area b width=20 height=6\n"
        " panel p width=50 height=50 {\n  area q x=7 y=9 width=5 height=5\n }\n}\n");
    KROOBJ r = (KROOBJ)KroCall(d, KRO_GET_DOCUMENT_ROOT);
    SetSize(r, 200, 60);
    KroCall(r, KRO_RELAYOUT);
    // 10 + 20 + 50 + 2 x 3 = 86 of 196: the row starts at 2 + 110
    EXPECT_EQ(PosOf(Child(r, "a")).X, 112);
    EXPECT_EQ(PosOf(Child(r, "b")).X, 125);
    EXPECT_EQ(PosOf(Child(r, "p")).X, 148);
    KroPoint q = PosOf(Child(r, "q"));
    EXPECT_EQ(q.X, 7);
    EXPECT_EQ(q.Y, 9);
    KroPoint np = {20, 30};
    EXPECT_EQ(KroCall(Child(r, "q"), KRO_SET_POSITION, (intptr_t)&np), 1);
    KroCall(r, KRO_RELAYOUT);
    q = PosOf(Child(r, "q"));
    EXPECT_EQ(q.X, 20);
    EXPECT_EQ(q.Y, 30);
    // the content offset of a container moves its children
    KroContainerState st = {};
    ASSERT_EQ(KroCall(Child(r, "p"), KRO_GET_CONTAINER_STATE, (intptr_t)&st), 1);
    EXPECT_EQ(st.OffsetY, 0);
    st.OffsetY = -25;
    ASSERT_EQ(KroCall(Child(r, "p"), KRO_SET_CONTAINER_STATE, (intptr_t)&st), 1);
    EXPECT_EQ(PosOf(Child(r, "q")).Y, 5);
    KroCall(r, KRO_RELAYOUT);
    EXPECT_EQ(PosOf(Child(r, "q")).Y, 5);
    KroContainerState back = {};
    KroCall(Child(r, "p"), KRO_GET_CONTAINER_STATE, (intptr_t)&back);
    EXPECT_EQ(back.OffsetY, -25);
    // controls that are not containers have no state
    EXPECT_EQ(KroCall(Child(r, "a"), KRO_GET_CONTAINER_STATE, (intptr_t)&st), 0);
    Kro0Release(d);
}

int g_Relayouts = 0;
int RelayoutOnLayout(KROOBJ sender, int event, intptr_t, void* ctx) {
    if (event == KRO_EV_LAYOUT) {
        g_Relayouts++;
        KroCall((KROOBJ)(uintptr_t)ctx, KRO_RELAYOUT);  // must not recurse for ever
    }
    return 0;
}

TEST_F(LayoutTest, LayoutEventAfterRelayout) {
    EventLog log;
    KroCall(Child(root_, "top"), KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    KroCall(Child(root_, "b"), KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    SetSize(root_, 200, 150);
    KroCall(root_, KRO_RELAYOUT);
    ASSERT_EQ(log.Count(KRO_EV_LAYOUT), 2);
    EXPECT_EQ(log.Entries[0].Sender, Child(root_, "top"));
    EXPECT_EQ(log.Entries[1].Sender, Child(root_, "b"));
    // a relayout of the row only reaches b
    KroCall(Child(root_, "row"), KRO_RELAYOUT);
    EXPECT_EQ(log.Count(KRO_EV_LAYOUT), 3);
    EXPECT_EQ(log.Entries[2].Sender, Child(root_, "b"));

    g_Relayouts = 0;
    KroCall(Child(root_, "top"), KRO_SET_EVENT_CALLBACK, (intptr_t)&RelayoutOnLayout, (intptr_t)root_);
    KroCall(root_, KRO_RELAYOUT);
    EXPECT_EQ(g_Relayouts, 1);
}

struct Owner {
    int Clicks = 0;
    KROOBJ LastSender = 0;
};
int OnClick(KROOBJ sender, int event, intptr_t, void* ctx) {
    Owner* o = (Owner*)ctx;
    if (event == KRO_EV_CLICK) {
        o->Clicks++;
        o->LastSender = sender;
    }
    return 0;
}

TEST_F(LayoutTest, HandlerTableBindsByNameAndNullTwinUnbinds) {
    KROOBJ d = Load("wui 1\nvbox f {\n button butn_1 text=\"A\"\n button butn_2 text=\"B\"\n check chck_1\n}\n");
    KROOBJ f = (KROOBJ)KroCall(d, KRO_GET_DOCUMENT_ROOT);
    Owner a, b;
    HandlerEntry table[] = {{"butn_1", OnClick, &a}, {"BUTN_2", OnClick, &b}, {"no_such", OnClick, &a}};
    EXPECT_EQ(KroCall(f, KRO_SET_HANDLERS, 3, (intptr_t)table), 1);
    EXPECT_EQ(KroAutoClick(Child(f, "butn_1")), 1);
    EXPECT_EQ(KroAutoClick(Child(f, "butn_2")), 1);
    EXPECT_EQ(KroAutoClick(Child(f, "butn_2")), 1);
    EXPECT_EQ(a.Clicks, 1);
    EXPECT_EQ(a.LastSender, Child(f, "butn_1"));
    EXPECT_EQ(b.Clicks, 2);
    // a disabled or hidden control cannot be clicked
    KroCall(Child(f, "butn_1"), KRO_ENABLE, 0);
    EXPECT_EQ(KroAutoClick(Child(f, "butn_1")), 0);
    KroCall(Child(f, "butn_1"), KRO_ENABLE, 1);
    KroCall(f, KRO_SHOW, 0);
    EXPECT_EQ(KroAutoClick(Child(f, "butn_1")), 0);
    KroCall(f, KRO_SHOW, 1);
    EXPECT_EQ(a.Clicks, 1);

    HandlerEntry twin[] = {{"butn_1", nullptr, &a}, {"BUTN_2", nullptr, &b}};
    EXPECT_EQ(KroCall(f, KRO_SET_HANDLERS, 2, (intptr_t)twin), 1);
    KroAutoClick(Child(f, "butn_1"));
    KroAutoClick(Child(f, "butn_2"));
    EXPECT_EQ(a.Clicks, 1);
    EXPECT_EQ(b.Clicks, 2);
    EXPECT_EQ(KroCall(f, KRO_SET_HANDLERS, 0, 0), 1);   // an empty table
    EXPECT_EQ(KroCall(f, KRO_SET_HANDLERS, 2, 0), 0);   // a missing one

    // one control's callback, and its removal
    KroCall(Child(f, "chck_1"), KRO_SET_EVENT_CALLBACK, (intptr_t)OnClick, (intptr_t)&a);
    EXPECT_EQ(KroAutoSetCheck(Child(f, "chck_1"), 1), 1);
    EXPECT_EQ(KroAutoGetCheck(Child(f, "chck_1")), 1);
    EXPECT_EQ(a.Clicks, 2);
    EXPECT_EQ(KroAutoSetCheck(Child(f, "chck_1"), 1), 1);  // already ticked: no click
    EXPECT_EQ(a.Clicks, 2);
    KroCall(Child(f, "chck_1"), KRO_SET_EVENT_CALLBACK, 0, 0);
    KroAutoClick(Child(f, "chck_1"));
    EXPECT_EQ(a.Clicks, 2);
    EXPECT_EQ(KroAutoGetCheck(Child(f, "chck_1")), 0);
    Kro0Release(d);
}

TEST_F(LayoutTest, SetParentMovesAndCopyIsIndependent) {
    KROOBJ row = Child(root_, "row");
    KROOBJ a = Child(root_, "a");
    EXPECT_EQ(KroCall(a, KRO_SET_PARENT, (intptr_t)root_, 0), 1);
    EXPECT_EQ(KroCall(root_, KRO_GET_CHILD, 0), (intptr_t)a);
    EXPECT_EQ(KroCall(a, KRO_GET_PARENT), (intptr_t)root_);
    EXPECT_EQ(KroCall(row, KRO_GET_CHILD_COUNT), 2);
    // no cycles, no non-containers as parents
    EXPECT_EQ(KroCall(root_, KRO_SET_PARENT, (intptr_t)row, -1), 0);
    EXPECT_EQ(KroCall(row, KRO_SET_PARENT, (intptr_t)a, -1), 0);
    EXPECT_EQ(KroCall(a, KRO_GET_HOST), (intptr_t)root_);

    KROOBJ copy = Kro0CopyObject(row);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(Kro0GetClass(copy), (uint32_t)KRO_CLASS_UI_HBOX);
    EXPECT_EQ(KroCall(copy, KRO_GET_PARENT), 0);
    EXPECT_EQ(KroCall(copy, KRO_GET_CHILD_COUNT), 2);
    KROOBJ cb = Child(copy, "b");
    ASSERT_NE(cb, 0u);
    EXPECT_NE(cb, Child(row, "b"));
    EXPECT_EQ(PreferredOf(copy).Width, PreferredOf(row).Width);
    KroCall(cb, KRO_SHOW, 0);
    EXPECT_EQ(KroCall(Child(row, "b"), KRO_IS_VISIBLE), 1);
    Kro0Release(copy);
    EXPECT_EQ(Kro0GetClass(cb), 0u);  // the copy's children went with it

    // a detached control lives on only while someone holds it
    KROOBJ top = Kro0Retain(Child(root_, "top"));
    EXPECT_EQ(KroCall(top, KRO_SET_PARENT, 0, 0), 1);
    EXPECT_EQ(Child(root_, "top"), 0u);
    EXPECT_EQ(NameOf(top), "top");
    Kro0Release(top);
    EXPECT_EQ(Kro0GetClass(top), 0u);
}

TEST_F(LayoutTest, TextChangesKeepTheirContent) {
    KROOBJ d = Load("wui 1\nvbox f {\n view v text=\"abc\"\n edit e limit=5\n}\n");
    KROOBJ f = (KROOBJ)KroCall(d, KRO_GET_DOCUMENT_ROOT);
    KROOBJ v = Child(f, "v");
    int w1 = PreferredOf(v).Width;
    KroCall(v, KRO_SET_TEXT, (intptr_t)"a much longer text");
    EXPECT_EQ(TextOf(v), "a much longer text");
    EXPECT_GT(PreferredOf(v).Width, w1);
    EXPECT_EQ(KroCall(v, KRO_GET_TEXT, 0, 0), 18);
    KroCall(v, KRO_SET_TEXT, 0);
    EXPECT_EQ(TextOf(v), "");
    // an edit without a window keeps its limit
    EventLog log;
    KROOBJ e = Child(f, "e");
    KroCall(e, KRO_SET_EVENT_CALLBACK, (intptr_t)&EventLog::Callback, (intptr_t)&log);
    KroCall(e, KRO_SET_TEXT, (intptr_t)"1234567");
    EXPECT_EQ(TextOf(e), "12345");
    ASSERT_EQ(log.Count(KRO_EV_EDIT_CHANGED), 1);
    EXPECT_EQ(log.Last(KRO_EV_EDIT_CHANGED)->Data, 5);
    Kro0Release(d);
}

}  // namespace
