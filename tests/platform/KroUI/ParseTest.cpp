// Reading .wui files: good forms, string tables, and every kind of broken line.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>

#include "KroUiTestUtil.h"

namespace {

// Feeds .wui text and files to a loader object and checks the objects it builds and the errors it
// reports. The fixture starts the engine and gives every test its own loader; LoadText and
// LoadFile return a document handle, or 0 on failure, and LoaderError then tells the place and the
// reason. A test releases the document it loaded, while the root, children and string items taken
// out of it are borrowed unless retained. ParseLifecycle does without the fixture because it shuts
// the engine down and starts it again itself.
class ParseTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartUi();
        loader_ = NewLoader();
        ASSERT_NE(loader_, 0u);
    }
    void TearDown() override { Kro0Release(loader_); }
    KROOBJ LoadText(const std::string& text) {
        // Errors from this path name their source as "<text>", which BrokenLineTest relies on.
        return (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)text.c_str());
    }
    KROOBJ LoadFile(const char* name) {
        return (KROOBJ)KroCall(loader_, KRO_LOADER_LOAD, 0, (intptr_t)name);
    }
    KROOBJ loader_ = 0;
};

TEST_F(ParseTest, GoodFormBuildsEveryKindWithItsAttributes) {
    KROOBJ doc = LoadFile("good.wui");
    ASSERT_NE(doc, 0u) << LoaderError(loader_);
    EXPECT_EQ(LoaderError(loader_), "");
    KROOBJ root = (KROOBJ)KroCall(doc, KRO_GET_DOCUMENT_ROOT);
    ASSERT_NE(root, 0u);
    EXPECT_EQ(NameOf(root), "root");
    EXPECT_EQ(Kro0GetClass(root), (uint32_t)KRO_CLASS_UI_VBOX);
    EXPECT_TRUE(Kro0IsKindOf(root, KRO_CLASS_UI_CONTROL));
    // This counts direct children. The table below has more names than ten because Child also
    // finds controls deeper down, such as butn_1 inside place.
    EXPECT_EQ(KroCall(root, KRO_GET_CHILD_COUNT), 10);

    struct { const char* Name; uint32_t Class; } kinds[] = {
        {"row1", KRO_CLASS_UI_HBOX},       {"title", KRO_CLASS_UI_VIEW},
        {"pic", KRO_CLASS_UI_PICTURE},     {"cdfa_1", KRO_CLASS_UI_AREA},
        {"place", KRO_CLASS_UI_PANEL},     {"butn_1", KRO_CLASS_UI_BUTTON},
        {"radg_1", KRO_CLASS_UI_RADIOGROUP}, {"rado_2", KRO_CLASS_UI_RADIO},
        {"chck_1", KRO_CLASS_UI_CHECK},    {"sedt_1", KRO_CLASS_UI_EDIT},
        {"comb_1", KRO_CLASS_UI_COMBO},    {"list_1", KRO_CLASS_UI_LIST},
        {"scrl_1", KRO_CLASS_UI_SCROLLBAR}, {"hscrl_1", KRO_CLASS_UI_SLIDER},
        {"prog_1", KRO_CLASS_UI_PROGRESS}, {"thumb", KRO_CLASS_UI_VIEW},
        {"cedt", KRO_CLASS_UI_EDIT},
    };
    for (auto& k : kinds) {
        KROOBJ c = Child(root, k.Name);
        ASSERT_NE(c, 0u) << k.Name;
        EXPECT_EQ(Kro0GetClass(c), k.Class) << k.Name;
        EXPECT_EQ(NameOf(c), k.Name);
    }

    EXPECT_EQ(TextOf(Child(root, "title")), "Title text");
    KroFontInfo font;
    ASSERT_EQ(KroCall(Child(root, "title"), KRO_GET_FONT, (intptr_t)&font), 1);
    EXPECT_EQ(font.Height, 14);
    EXPECT_EQ(font.Bold, 1);
    EXPECT_EQ(TextOf(Child(root, "sedt_1")), "abc");
    EXPECT_EQ(KroCall(Child(root, "rado_1"), KRO_GET_CHECK), 1);
    EXPECT_EQ(KroCall(Child(root, "rado_2"), KRO_GET_CHECK), 0);
    EXPECT_EQ(KroCall(Child(root, "chck_1"), KRO_GET_CHECK), 1);
    EXPECT_EQ(KroCall(Child(root, "chck_1"), KRO_IS_ENABLED), 0);
    EXPECT_EQ(KroCall(Child(root, "prog_1"), KRO_IS_VISIBLE), 0);
    EXPECT_EQ(KroCall(Child(root, "butn_1"), KRO_IS_VISIBLE), 1);
    EXPECT_EQ(KroCall(Child(root, "comb_1"), KRO_LIST_COUNT), 2);
    EXPECT_EQ(KroCall(Child(root, "list_1"), KRO_LIST_COUNT), 3);
    char item[32];
    // The size given is the whole buffer including the terminator. Items count from 0, so index 2
    // below is the last of three.
    KroTextBuffer tb = {sizeof item, item};
    ASSERT_EQ(KroCall(Child(root, "list_1"), KRO_LIST_GET_ITEM_TEXT, 2, (intptr_t)&tb), 1);
    EXPECT_STREQ(item, "z");

    KroScrollInfo si = {};
    // The caller fills in Size before the call, as with tagSurParam.
    si.Size = sizeof si;
    ASSERT_EQ(KroCall(Child(root, "scrl_1"), KRO_SCROLL_GET_INFO, (intptr_t)&si), 1);
    EXPECT_EQ(si.Min, 0);
    EXPECT_EQ(si.Range, 50);
    EXPECT_EQ(si.Page, 10);
    EXPECT_EQ(si.Pos, 7);
    EXPECT_EQ(si.Line, 2);
    EXPECT_EQ(KroCall(Child(root, "hscrl_1"), KRO_SCROLL_GET_POS), 5);

    KroPoint p = PosOf(Child(root, "butn_1"));
    (void)p;
    KroSize s = PreferredOf(Child(root, "butn_1"));
    // The preferred width is known before any layout; a position means something only after the
    // relayout below.
    EXPECT_EQ(s.Width, 80);
    // the panel's child sits at its own x, y after layout
    SetSize(root, 400, 500);
    // This relayout takes effect at once: the position is read right after it, with no message
    // pumping between.
    KroCall(root, KRO_RELAYOUT);
    p = PosOf(Child(root, "butn_1"));
    EXPECT_EQ(p.X, 5);
    EXPECT_EQ(p.Y, 6);

    // direct children only with a = 0
    EXPECT_EQ(KroCall(root, KRO_FIND_CHILD, 0, (intptr_t)"butn_1"), 0);
    EXPECT_NE(KroCall(root, KRO_FIND_CHILD, 0, (intptr_t)"place"), 0);
    EXPECT_EQ(KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)"no_such"), 0);
    // names compare without case
    EXPECT_EQ(Child(root, "BUTN_1"), Child(root, "butn_1"));

    // a document's string items
    KROOBJ item5 = (KROOBJ)KroCall(doc, KRO_GET_RESOURCE, 5);
    ASSERT_NE(item5, 0u);
    EXPECT_EQ(TextOf(item5), "Five");
    Kro0Release(doc);
}

TEST_F(ParseTest, RootOutlivesItsDocumentWhenRetained) {
    KROOBJ doc = LoadFile("good.wui");
    ASSERT_NE(doc, 0u);
    // The document holds the root, so the extra reference has to be taken before the document is
    // released.
    KROOBJ root = Kro0Retain((KROOBJ)KroCall(doc, KRO_GET_DOCUMENT_ROOT));
    Kro0Release(doc);
    // A class of 0 is how these tests recognise a handle whose object is gone.
    EXPECT_EQ(Kro0GetClass(doc), 0u);
    EXPECT_EQ(NameOf(root), "root");
    EXPECT_NE(Child(root, "sedt_1"), 0u);
    Kro0Release(root);
    EXPECT_EQ(Kro0GetClass(root), 0u);
}

TEST_F(ParseTest, LoadingAndReleasingLeavesNoObjects) {
    // The baseline is taken after SetUp made the loader, so the loader does not count as a
    // leftover.
    int before = Kro0LiveObjectCount();
    for (int i = 0; i < 3; i++) {
        KROOBJ doc = LoadFile("good.wui");
        ASSERT_NE(doc, 0u);
        Kro0Release(doc);
    }
    EXPECT_EQ(LoadText("wui 1\nvbox a {\nbutton b\nbutton c\nview v bad=1\n}"), 0u);
    EXPECT_EQ(Kro0LiveObjectCount(), before);
}

TEST_F(ParseTest, StringTableByNumber) {
    KROOBJ table = LoadFile("strings.wui");
    ASSERT_NE(table, 0u) << LoaderError(loader_);
    // A file with string lines and no control loads successfully but has no root.
    EXPECT_EQ(KroCall(table, KRO_GET_DOCUMENT_ROOT), 0);
    struct { intptr_t Id; const char* Text; } cases[] = {
        {1, "Lumora"},
        {2, "Two words\\nand a line"},  // escapes stay for the program to decode
        {17, "Say \"hi\" \\ now"},
        {2147483647, "Largest"},
        {0, ""},
    };
    for (auto& c : cases) {
        KROOBJ item = (KROOBJ)KroCall(table, KRO_GET_RESOURCE, c.Id);
        ASSERT_NE(item, 0u) << c.Id;
        EXPECT_EQ(TextOf(item), c.Text) << c.Id;
        // Without a buffer the call returns the length needed, less the terminator: 6 for
        // "Lumora".
        EXPECT_EQ(KroCall(item, KRO_GET_TEXT, 0, 0), (intptr_t)strlen(c.Text));
    }
    // missing ids
    for (intptr_t id : {3, 18, -1, 1000000}) EXPECT_EQ(KroCall(table, KRO_GET_RESOURCE, id), 0) << id;
    // a small buffer is cut and terminated; the full length comes back
    KROOBJ item = (KROOBJ)KroCall(table, KRO_GET_RESOURCE, 1);
    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator. The returned 6 is not less than the
    // buffer size, which is how a caller can tell that the text was cut.
    EXPECT_EQ(KroCall(item, KRO_GET_TEXT, sizeof small, (intptr_t)small), 6);
    EXPECT_STREQ(small, "Lum");
    Kro0Release(table);
}

TEST_F(ParseTest, Utf8FileIsConvertedToTheAnsiCodePage) {
    // The text starts with a UTF-8 byte order mark, and the two bytes after "caf" are one
    // character in UTF-8.
    std::string text = "\xEF\xBB\xBFwui 1\nstring 1 \"caf\xC3\xA9\"\n";
    KROOBJ doc = LoadText(text);
    ASSERT_NE(doc, 0u) << LoaderError(loader_);
    std::string got = TextOf((KROOBJ)KroCall(doc, KRO_GET_RESOURCE, 1));
    wchar_t wide[16];
    // The result is turned back into wide characters with the system's code page, so the
    // comparison does not depend on the byte this page uses for the accented letter.
    MultiByteToWideChar(CP_ACP, 0, got.c_str(), -1, wide, 16);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"caf\u00e9"));
    Kro0Release(doc);
}

// One broken input: Text is the whole source, Line counts from 1, and Message is a part of the
// expected error, not all of it.
struct BadCase {
    const char* Text;
    int Line;
    const char* Message;
};

// Deriving from ParseTest gives each case a fresh loader, so an error left by one case cannot
// satisfy the next.
class BrokenLineTest : public ParseTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BrokenLineTest, FailsWithLineAndReason) {
    const BadCase& c = GetParam();
    EXPECT_EQ(LoadText(c.Text), 0u);
    std::string err = LoaderError(loader_);
    char where[32];
    snprintf(where, sizeof where, "<text>(%d): ", c.Line);
    // A find result of 0 means the error begins with the place, for example "<text>(2): ".
    EXPECT_EQ(err.find(where), 0u) << err;
    EXPECT_NE(err.find(c.Message), std::string::npos) << err;
    // the loader still works afterwards
    KROOBJ ok = LoadText("wui 1\nview v text=\"fine\"");
    ASSERT_NE(ok, 0u);
    // A successful load also clears the error text of the failed one.
    EXPECT_EQ(LoaderError(loader_), "");
    Kro0Release(ok);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRule, BrokenLineTest,
    ::testing::Values(
        BadCase{"", 1, "missing version line"},
        BadCase{"# only a comment\n", 1, "missing version line"},
        BadCase{"view v\n", 1, "missing version line"},
        BadCase{"wui 2\n", 1, "unsupported version"},
        BadCase{"wui 1 extra\n", 1, "unsupported version"},
        BadCase{"wui 1\nwui 1\n", 2, "second version line"},
        BadCase{"wui 1\nbuton b\n", 2, "unknown control kind \"buton\""},
        BadCase{"wui 1\nview\n", 2, "control without a name"},
        BadCase{"wui 1\nview a-b\n", 2, "bad control name"},
        BadCase{"wui 1\nview v text\n", 2, "attribute must be key=value"},
        BadCase{"wui 1\nview v colour=1\n", 2, "unknown attribute \"colour\""},
        BadCase{"wui 1\nbutton b limit=3\n", 2, "unknown attribute \"limit\""},
        BadCase{"wui 1\nview v width=abc\n", 2, "bad number"},
        BadCase{"wui 1\nview v width=99999999999\n", 2, "bad number"},
        BadCase{"wui 1\nview v text=\"abc\n", 2, "unterminated string"},
        BadCase{"wui 1\nstring 1 \"abc\n", 2, "unterminated string"},
        BadCase{"wui 1\nview v text=\"a\"b\n", 2, "text directly after a string"},
        BadCase{"wui 1\n}\n", 2, "unexpected \"}\""},
        BadCase{"wui 1\nvbox a {\nbutton b\n}\n}\n", 5, "unexpected \"}\""},
        BadCase{"wui 1\nvbox a {\nview v\n", 2, "block of \"a\" is not closed"},
        BadCase{"wui 1\nview a\nview b\n", 3, "second top-level control"},
        BadCase{"wui 1\nvbox a {\nstring 1 \"x\"\n}\n", 3, "\"string\" inside a block"},
        BadCase{"wui 1\nstring x \"a\"\n", 2, "bad string id"},
        BadCase{"wui 1\nstring -4 \"a\"\n", 2, "bad string id"},
        BadCase{"wui 1\nstring 2147483648 \"a\"\n", 2, "bad string id"},
        BadCase{"wui 1\nstring 1 \"a\"\nstring 1 \"b\"\n", 3, "used twice"},
        BadCase{"wui 1\nstring 1 noquote\n", 2, "string without a quoted text"},
        BadCase{"wui 1\nstring 1 \"a\" b\n", 2, "text after the string"},
        BadCase{"wui 1\nbutton b {\n}\n", 2, "takes no children"},
        BadCase{"wui 1\ncombo c {\nbutton b\n}\n", 3, "takes no child controls"},
        BadCase{"wui 1\nitem \"x\"\n", 2, "\"item\" outside a list or combo"},
        BadCase{"wui 1\nvbox a {\nitem \"x\"\n}\n", 3, "\"item\" outside a list or combo"},
        BadCase{"wui 1\nlist l {\nitem x\n}\n", 3, "item without a quoted text"},
        BadCase{"wui 1\nvbox a { x\n}\n", 2, "text after \"{\""},
        BadCase{"wui 1\n{\n", 2, "\"{\" without a control"},
        BadCase{"wui 1\nview v align=middle\n", 2, "bad choice \"middle\" for \"align\""},
        BadCase{"wui 1\nvbox v justify=left\n", 2, "bad choice \"left\" for \"justify\""},
        BadCase{"wui 1\nview v hidden=2\n", 2, "takes 0 or 1"},
        BadCase{"wui 1\nview v color=0x1000000\n", 2, "bad colour"},
        BadCase{"wui 1\nvbox v states=\"0x10|red\"\n", 2, "bad colour \"red\""},
        BadCase{"wui 1\nview v text=\"a\" text=\"b\"\n", 2, "given twice"},
        BadCase{"wui 1\nview v =5\n", 2, "attribute without a name"},
        BadCase{"wui 1\nview v x=\n", 2, "without a value"},
        BadCase{"wui 1\nvbox a {\nview v\nview w }\n}\n", 4, "must stand on its own line"},
        BadCase{"wui 1\n\"text\"\n", 2, "must start with a statement word"},
        BadCase{"wui 1\nvbox a {\n  vbox b {\n    edit e limit=-1\n  }\n}\n", 4, "bad number"}));

TEST_F(ParseTest, NestingDeeperThan64Fails) {
    std::string text = "wui 1\n";
    for (int i = 0; i < 65; i++) text += "vbox b" + std::to_string(i) + " {\n";
    for (int i = 0; i < 65; i++) text += "}\n";
    EXPECT_EQ(LoadText(text), 0u);
    EXPECT_NE(LoaderError(loader_).find("(66): blocks nested deeper than 64"), std::string::npos)
        << LoaderError(loader_);
    // 64 is fine
    text = "wui 1\n";
    for (int i = 0; i < 64; i++) text += "vbox b" + std::to_string(i) + " {\n";
    for (int i = 0; i < 64; i++) text += "}\n";
    KROOBJ doc = LoadText(text);
    ASSERT_NE(doc, 0u) << LoaderError(loader_);
    Kro0Release(doc);
}

std::string WriteTemp(const char* name, const std::string& bytes) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string p = std::string(dir) + name;
    // Binary mode keeps the CR LF pairs and the NUL byte as given; text mode would change the line
    // ends.
    FILE* f = fopen(p.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return p;
}

TEST_F(ParseTest, FileErrors) {
    EXPECT_EQ(LoadFile("no_such_form.wui"), 0u);
    EXPECT_NE(LoaderError(loader_).find("cannot open the file"), std::string::npos);
    // A null file name is refused with 0.
    EXPECT_EQ(KroCall(loader_, KRO_LOADER_LOAD, 0, 0), 0);

    // The NUL is appended as a single character, because a string built from a literal would end
    // at it. It falls on the third line, the number expected in the error.
    std::string nul = std::string("wui 1\nview v\nview") + '\0' + "w\n";
    std::string p = WriteTemp("kroui_nul.wui", nul);
    EXPECT_EQ(LoadFile(p.c_str()), 0u);
    EXPECT_NE(LoaderError(loader_).find("kroui_nul.wui(3): NUL byte"), std::string::npos) << LoaderError(loader_);
    DeleteFileA(p.c_str());

    // The size is 4194304 bytes plus the 6 of the version line, just over the limit. The filler is
    // one long comment line, so size is the only thing wrong with it.
    std::string big = "wui 1\n" + std::string(4 * 1024 * 1024, '#');
    p = WriteTemp("kroui_big.wui", big);
    EXPECT_EQ(LoadFile(p.c_str()), 0u);
    EXPECT_NE(LoaderError(loader_).find("larger than 4 MB"), std::string::npos);
    DeleteFileA(p.c_str());

    // an absolute path ignores the loader's folder; CRLF line ends are fine
    p = WriteTemp("kroui_crlf.wui", "wui 1\r\nstring 3 \"crlf\"\r\n");
    KROOBJ doc = LoadFile(p.c_str());
    ASSERT_NE(doc, 0u) << LoaderError(loader_);
    EXPECT_EQ(TextOf((KROOBJ)KroCall(doc, KRO_GET_RESOURCE, 3)), "crlf");
    Kro0Release(doc);
    DeleteFileA(p.c_str());
}

TEST(ParseLifecycle, InitAndUninitInAnyOrder) {
    Kro0UninitEngine();  // before any init of this test: harmless
    Kro0InitCommonET();  // pulls in what it needs
    KROOBJ l = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    ASSERT_NE(l, 0u);
    KROOBJ doc = (KROOBJ)KroCall(l, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)"wui 1\ncombo c\n");
    ASSERT_NE(doc, 0u);
    EXPECT_EQ(Kro0InitCommonET(), 1);  // twice is fine
    // The loader made earlier stays alive, but the kinds it can build shrink at once: the combo
    // that loaded a moment ago is now an unknown word.
    Kro0UninitCommonET();
    // without the common-control kinds a combo is unknown
    EXPECT_EQ(KroCall(l, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)"wui 1\ncombo c\n"), 0);
    EXPECT_NE(LoaderError(l).find("unknown control kind \"combo\""), std::string::npos);
    // The calls are repeated and out of order on purpose; extra ones must do no harm.
    Kro0UninitEngine();
    Kro0UninitEngine();
    Kro0UninitCommon();
    // live objects keep answering; new ones cannot be made
    EXPECT_EQ(NameOf((KROOBJ)KroCall(doc, KRO_GET_DOCUMENT_ROOT)), "c");
    EXPECT_EQ(Kro0CreateObj(KRO_CLASS_UI_LOADER), 0u);
    tagSurParam param = {};
    param.Size = sizeof param;
    // With the engine down a surface is refused as well, even for a valid window and record.
    EXPECT_EQ(CSurfaceManage::GetSurfaceManage()->CreateSurface(GetDesktopWindow(), &param), 0u);
    Kro0Release(doc);
    Kro0Release(l);
    // The engine is started again, and the combo below shows that the common-control kinds are
    // registered once more.
    StartUi();
    KROOBJ l2 = NewLoader();
    KROOBJ again = (KROOBJ)KroCall(l2, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)"wui 1\ncombo c\n");
    EXPECT_NE(again, 0u) << LoaderError(l2);
    Kro0Release(again);
    Kro0Release(l2);
}

}  // namespace
