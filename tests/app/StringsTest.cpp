/*
 * Checks the string table, the .wui loader, the folder helpers and the resource library against
 * fixed expectations. A global environment starts the framework before the first test and stops it
 * after the last. String tests write a table file, load it with LoadUiFile and make it current
 * through ScopedStringTable, after which GetResString answers from it. Later tests load
 * Restring.wui and Main.wui, so those files must be in place. The tests share g_ResourceModule and
 * g_SettingsFile, and a test that changes either one puts it back into a usable state before it
 * ends.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppGlobals.h"
#include "ResVanto.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "TestTemp.h"
#include "UiTestSupport.h"

#include <ole2.h>
#include <gdiplus.h>

namespace {

// An environment rather than a fixture, because plain TEST cases below also load files and create
// surfaces and need the framework running.
class StringsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartFramework(); }
    void TearDown() override { StopFramework(); }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest owns the object afterwards, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StringsEnvironment);

// The compiler resolves one level of backslashes first: string 2 reaches the file with a backslash
// and an n, and string 3 with a backslash and a 0, not with a real line break or NUL.
const char kTestTable[] =
    "wui 1\n"
    "string 1 \"plain text\"\n"
    "string 2 \"first\\nsecond\"\n"
    "string 3 \"visible\\0hidden\"\n"
    "string 4 \"a\\tb\"\n"
    "string 5 \"back\\\\slash \\x kept\"\n"
    "string 6 \"ends with \\\\\"\n"
    "string 7 \"\"\n"
    "string 8 \"two\\n\\nbreaks\\t\\ttabs\"\n"
    "string 9 \"quote \\\" inside\"\n";

class StringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_.reset(new ScopedUiFile("test_app_strings.wui", kTestTable));
        // A load that fails returns 0. The ASSERT then ends SetUp, the test body is skipped and
        // TearDown still runs with scoped_ empty.
        KROOBJ table = LoadUiFile(file_->Name().c_str());
        ASSERT_NE(table, 0u) << GetUiLoadError();
        scoped_.reset(new ScopedStringTable(table));
    }
    // Undone in reverse order of SetUp: the table stops being current before its file object goes.
    void TearDown() override {
        scoped_.reset();
        file_.reset();
    }
    std::unique_ptr<ScopedUiFile> file_;
    std::unique_ptr<ScopedStringTable> scoped_;
};

struct EscapeCase {
    int id;
    const char* expected;
};

// String 3 ends at its \0, so "hidden" is not seen. The unknown escape \x in string 5 keeps its
// backslash, while the doubled backslash before "slash" arrives as one. Ids without an entry, 99
// and -1, give an empty text and not a null pointer.
TEST_F(StringsTest, EscapesAreDecoded) {
    const EscapeCase cases[] = {
        {1, "plain text"},
        {2, "first\nsecond"},
        {3, "visible"},
        {4, "a\tb"},
        {5, "back\\slash \\x kept"},
        {6, "ends with \\"},
        {7, ""},
        {8, "two\n\nbreaks\t\ttabs"},
        {9, "quote \" inside"},
        {99, ""},      // missing id
        {-1, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetResString(c.id), c.expected) << c.id;
}

// Calls the decoder directly, without the file parser in front, so a doubled backslash is not
// reduced. Two backslashes and an n give one backslash and a line break: the first is kept as it
// is, the second pairs with the n. A lone backslash at the end is kept too.
TEST(StringEscapes, DecodeTable) {
    const struct { const char* in; const char* out; } cases[] = {
        {"a\\nb", "a\nb"}, {"\\n", "\n"}, {"\\0rest", ""}, {"x\\", "x\\"}, {"\\\\n", "\\\n"},
        {"\\q", "\\q"}, {"tab\\t", "tab\t"}, {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        DecodeResEscapes(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Four bytes hold three characters and the terminator, so "abcdef" becomes "abc".
    char small[4];
    DecodeResEscapes("abcdef", small, sizeof small);
    EXPECT_STREQ(small, "abc");
    // The buffer still holds "abc" here, so an empty result proves that a null input overwrites
    // it.
    DecodeResEscapes(nullptr, small, sizeof small);
    EXPECT_STREQ(small, "");
}

TEST_F(StringsTest, OneSharedBufferPerThread) {
    const char* first = GetResString(1);
    const char* second = GetResString(4);
    // Both calls hand out the same buffer: the first text is gone.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "a\tb");
    // Copying into a std::string at once is the way to keep a text across the next call. In the
    // sum below just one operand still points into the shared buffer.
    std::string kept = GetResString(1);
    EXPECT_EQ(kept + GetResString(2), "plain textfirst\nsecond");

    // Another thread has a buffer of its own: its calls leave this one alone.
    const char* mine = GetResString(1);
    // The pointer is compared as an address only, since the worker's buffer may be gone once the
    // thread has ended. The text is therefore copied inside the worker.
    const char* theirs = nullptr;
    std::string theirText;
    std::thread worker([&] {
        theirs = GetResString(2);
        theirText = theirs;
    });
    // Joining first makes the worker's writes to theirs and theirText visible to the checks below.
    worker.join();
    EXPECT_NE(mine, theirs);
    EXPECT_STREQ(mine, "plain text");
    EXPECT_EQ(theirText, "first\nsecond");
}

// 3000 characters go in and 1023 come out, which with the terminator makes 1024 bytes.
TEST_F(StringsTest, LongTextIsCutAndTerminated) {
    std::string longText(3000, 'L');
    ScopedUiFile file("test_app_long.wui", "wui 1\nstring 1 \"" + longText + "\"\n");
    KROOBJ table = LoadUiFile(file.Name().c_str());
    ASSERT_NE(table, 0u) << GetUiLoadError();
    // From here this table answers instead of the fixture's, whose string 1 is "plain text".
    ScopedStringTable scoped(table);
    const char* text = GetResString(1);
    EXPECT_EQ(strlen(text), 1023u);
    EXPECT_EQ(std::string(text), longText.substr(0, 1023));
}

// A table handle of 0 means no table. Id 192 is one the program's own table does hold, so the
// empty text shows that no other table steps in.
TEST(StringTable, NoTableGivesEmptyTexts) {
    ScopedStringTable none(0);
    EXPECT_STREQ(GetResString(192), "");
}

// The text is a std::string because the binary case has a NUL inside, where a C string would end.
struct BadFile {
    const char* what;
    std::string text;
};

TEST(UiFiles, MalformedFilesFailClearly) {
    // The binary case passes its length explicitly: 17 bytes are the 16 written characters and the
    // literal's own terminator. In "unknown kind" the misspelt word buton is the point of the
    // case.
    const BadFile cases[] = {
        {"no version line", "string 1 \"x\"\n"},
        {"unterminated string", "wui 1\nstring 1 \"open\n"},
        {"repeated id", "wui 1\nstring 1 \"a\"\nstring 1 \"b\"\n"},
        {"bad id", "wui 1\nstring one \"a\"\n"},
        {"unknown kind", "wui 1\nvbox root {\n  buton b\n}\n"},
        {"open block", "wui 1\nvbox root {\n  button b\n"},
        {"binary", std::string("wui 1\n\0\x01\x02garbage", 17)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        ScopedUiFile file("test_app_bad.wui", c.text);
        EXPECT_EQ(LoadUiFile(file.Name().c_str()), 0u) << c.what;
        // Read before CreateUiSurface runs, so that the message belongs to LoadUiFile.
        EXPECT_NE(std::string(GetUiLoadError()), "") << c.what;
        EXPECT_EQ(CreateUiSurface(nullptr, file.Name().c_str(), 0), 0u) << c.what;
    }
    EXPECT_EQ(LoadUiFile("no_such_file.wui"), 0u);
    EXPECT_NE(std::string(GetUiLoadError()), "");
    EXPECT_EQ(LoadUiFile(nullptr), 0u);
    EXPECT_EQ(LoadUiFile(""), 0u);
    // 400 characters are more than MAX_PATH (260), so the name cannot fit a path buffer of that
    // size.
    std::string longName(400, 'n');
    EXPECT_EQ(LoadUiFile(longName.c_str()), 0u);
    EXPECT_EQ(CreateUiSurface(nullptr, nullptr, 0), 0u);
}

TEST(UiFiles, FormLoadsWithoutWindow) {
    ScopedUiFile file("test_app_form.wui", "wui 1\nvbox root_box {\n  button butn_1 text=\"OK\"\n}\n");
    // The null first argument stands for no parent window; the form's objects can be built and
    // searched without one.
    KROOBJ root = CreateUiSurface(nullptr, file.Name().c_str(), 0);
    ASSERT_NE(root, 0u) << GetUiLoadError();
    // A successful load leaves the error text empty, even when an earlier test left a message
    // there.
    EXPECT_STREQ(GetUiLoadError(), "");
    EXPECT_NE(KroCall(root, KRO_FIND_CHILD, 1, (intptr_t) "butn_1"), 0);
    // The caller holds the only reference: releasing it ends the form.
    Kro0Release(root);
    // The handle is used once more after its release, and the count for an ended object must read
    // 0.
    EXPECT_EQ(Kro0RefCount(root), 0);
}

TEST(Folders, ProgramAndUiFolders) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string folder(module);
    // Adding 1 keeps the trailing backslash: C:\app\tests.exe gives C:\app\, so names can be
    // appended directly.
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    char out[MAX_PATH];
    ASSERT_NE(GetProgramFolder(out), nullptr);
    EXPECT_EQ(std::string(out), folder);
    ASSERT_NE(GetResourceDllPath(out), nullptr);
    EXPECT_EQ(std::string(out), folder + "Res_VANTO.dll");
    ASSERT_NE(GetTemplateFolder(out), nullptr);
    EXPECT_EQ(std::string(out), folder + "Template\\");
    EXPECT_EQ(GetUiFolder(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder + "UI\\");
    char tiny[8] = "junk";
    EXPECT_EQ(GetUiFolder(tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(GetUiFolder(nullptr, 10), 0);
}

// ---- the program's own UI folder ----

TEST(ProgramStringTable, HoldsEveryIdTheFoundationUses) {
    KROOBJ table = LoadUiFile("Restring.wui");
    ASSERT_NE(table, 0u) << GetUiLoadError();
    ScopedStringTable scoped(table);
    const int ids[] = {27, 28, 29, 38, 39, 43, 45, 53, 58, 60, 68, 76, 81, 82, 88, 123, 124, 125, 126, 127,
                       128, 129, 130, 131, 132, 192, 201, 202, 230, 231};
    // A missing id yields an empty text, so a non-empty one proves that the entry exists.
    for (int id : ids) EXPECT_STRNE(GetResString(id), "") << id;
    // The ten white-balance names are distinct.
    std::set<std::string> names;
    // The set drops duplicates, so ten inserts leave ten names only if all differ. Each insert
    // copies the text before the next call reuses the buffer.
    for (int i = 123; i <= 132; ++i) names.insert(GetResString(i));
    EXPECT_EQ(names.size(), 10u);
    // The default name of the current custom setting comes from string 88.
    TempFolder temp;
    // Points the settings at a file that does not exist in a new folder, so no stored name can
    // hide the default.
    lstrcpynA(g_SettingsFile, temp.File("Lumvex.ini").c_str(), MAX_PATH);
    char custom[64] = "";
    ReadCurrentCustomSetting(custom, sizeof custom);
    EXPECT_EQ(std::string(custom), std::string(GetResString(88)));
    // The folder disappears with temp at the end of the test, so the global path must not go on
    // pointing into it.
    g_SettingsFile[0] = 0;
}

TEST(ProgramForms, MainFormLoads) {
    KROOBJ root = CreateUiSurface(nullptr, "Main.wui", 0);
    ASSERT_NE(root, 0u) << GetUiLoadError();
    // These names are looked up as text, so renaming one in Main.wui fails here, with the name in
    // the message.
    for (const char* name : {"view_5", "view_allfilesizes", "view_6", "view_7", "Btn_Delete", "Btn_Mark",
                             "Btn_SaveImageAs", "Btn_Review", "cata_10", "Btn_Reelshow", "Btn_Print", "Btn_Lock",
                             "Btn_RotateCCW", "Btn_RotateCW", "Btn_Information", "radg_1", "Radio_SmallThumb1",
                             "Radio_SmallThumb", "Radio_MediumThumb", "Radio_LargeThumb", "Radio_Detail", "cata_2",
                             "splt_1", "albm_1", "table", "trev1"})
        EXPECT_NE(KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name), 0) << name;
    Kro0Release(root);
}

// ---- the resource library ----

TEST(ResourceLibrary, ExportsAnswer) {
    ASSERT_NE(g_ResourceModule.Instance(), nullptr);
    EXPECT_EQ(g_ResourceModule.CheckExports(), 1);
    EXPECT_NE(g_ResourceModule.m_ResLogFont, nullptr);
    // The exports are kept as untyped pointers. Each cast must match the real signature and the
    // __cdecl convention, or the call corrupts its arguments or stack.
    auto fontName = (const char*(__cdecl*)(void))(void*)g_ResourceModule.m_ResFontName;
    auto fontHeight = (int(__cdecl*)(void))(void*)g_ResourceModule.m_ResFontHeigh;
    auto getConst = (int(__cdecl*)(int))(void*)g_ResourceModule.m_ResGetConst;
    auto logFont = (int(__cdecl*)(LOGFONTA*, int))(void*)g_ResourceModule.m_ResLogFont;
    EXPECT_STREQ(fontName(), "Tahoma");
    EXPECT_GT(fontHeight(), 0);
    EXPECT_EQ(getConst(RES_CONST_MIN_MAIN_WIDTH), 750);
    EXPECT_EQ(getConst(RES_CONST_MIN_MAIN_HEIGHT), 500);
    // An unknown constant number answers 0.
    EXPECT_EQ(getConst(12345), 0);
    LOGFONTA lf;
    // Size 0 selects the library's default height and 20 gives -20. A negative lfHeight asks GDI
    // for character height instead of cell height.
    EXPECT_EQ(logFont(&lf, 0), 1);
    EXPECT_EQ(lf.lfHeight, -fontHeight());
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    EXPECT_EQ(logFont(&lf, 20), 1);
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(logFont(nullptr, 0), 0);
}

// Collects the command ids of a menu and its sub-menus into one set and returns the size of that
// set, so an id used twice counts once and ids already in the set are included. Separators (id 0)
// and items without an id (-1) are left out. If GetMenuItemCount fails it returns -1 and the loop
// does not run.
int CountCommands(HMENU menu, std::set<UINT>* ids) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) CountCommands(sub, ids);
        else if (GetMenuItemID(menu, i) != 0 && GetMenuItemID(menu, i) != (UINT)-1) ids->insert(GetMenuItemID(menu, i));
    }
    return (int)ids->size();
}

TEST(ResourceLibrary, MenusCarryTheCommands) {
    struct MenuCase {
        UINT menu;
        std::vector<UINT> ids;
    };
    // The lists are minimum contents: a command missing from a menu fails, an additional one does
    // not.
    const MenuCase cases[] = {
        {IDM_MAIN_MENU, {40001, 40002, 40003, 40004, 40005, 40006, 40007, 40008, 40009, 40010, 40011, 40012, 40013,
                         40014, 40015, 40016, 40017, 40018, 40019, 40021, 40022, 40023, 40025, 40026, 40027, 40098,
                         40028, 40029, 40099, 40100, 40030, 40031, 40032, 40033, 40034, 40035, 40036, 40037, 40038,
                         40039, 40040, 40041, 40042, 40043, 40044, 40045, 40104, 40105, 40106}},
        {IDM_PREVIEW_MENU, {40002, 40003, 40004, 40005, 40015, 40016, 40017, 40018, 40019, 40043, 40050, 40051,
                            40052, 40059, 40061, 40062, 40065, 40066, 40067, 40069, 40070, 40072, 40073, 40075,
                            40095, 40096, 40101, 40102}},
        {IDM_ALBUM_CONTEXT, {40083, 40082, 40081, 40001, 40002, 40008, 40009, 40016, 40015, 40084}},
        {IDM_TREE_CONTEXT, {40087, 40088, 40089, 40090, 40091}},
    };
    for (const auto& c : cases) {
        HMENU menu = g_ResourceModule.LoadMenu(c.menu);
        ASSERT_NE(menu, nullptr) << c.menu;
        std::set<UINT> ids;
        CountCommands(menu, &ids);
        for (UINT id : c.ids) EXPECT_TRUE(ids.count(id)) << "menu " << c.menu << " lacks " << id;
        // A menu that is not attached to a window has to be destroyed by its holder; this takes
        // its sub-menus along.
        DestroyMenu(menu);
    }
    // The context menus are sub-menu 0 of their menus.
    HMENU album = g_ResourceModule.LoadMenu(IDM_ALBUM_CONTEXT);
    EXPECT_NE(GetSubMenu(album, 0), nullptr);
    DestroyMenu(album);
    // The reserved items start greyed.
    HMENU main = g_ResourceModule.LoadMenu(IDM_MAIN_MENU);
    EXPECT_TRUE(GetMenuState(main, ID_RESERVED_1, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(main);
}

TEST(ResourceLibrary, AcceleratorsDialogIconsAndShadow) {
    HACCEL accel = g_ResourceModule.LoadAccelerators(IDA_MAIN);
    ASSERT_NE(accel, nullptr);
    ACCEL entries[64];
    int n = CopyAcceleratorTableA(accel, entries, 64);
    EXPECT_GT(n, 5);
    std::set<UINT> commands;
    for (int i = 0; i < n; ++i) commands.insert(entries[i].cmd);
    for (UINT id : {ID_SELECT_ALL, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CUT, ID_DELETE, ID_REFRESH})
        EXPECT_TRUE(commands.count(id)) << id;

    EXPECT_NE(FindResourceA(g_ResourceModule.Instance(), MAKEINTRESOURCEA(103), (LPCSTR)RT_DIALOG), nullptr);
    for (UINT icon : {IDI_LUMORA, IDI_LOCKED, IDI_SLIDE_MARKED, IDI_SLIDE_PLAYING}) {
        HICON h = g_ResourceModule.LoadIcon(icon, 32);
        EXPECT_NE(h, nullptr) << icon;
        // LoadIcon's result is destroyed here, whereas the cursors below come from LoadCursorA,
        // which returns shared handles that must not be destroyed.
        if (h) DestroyIcon(h);
    }
    for (UINT cursor : {IDCUR_EYEDROPPER, IDCUR_HAND})
        EXPECT_NE(LoadCursorA(g_ResourceModule.Instance(), MAKEINTRESOURCEA(cursor)), nullptr) << cursor;

    DWORD size = 0;
    const unsigned char* png =
        (const unsigned char*)g_ResourceModule.FindResourceData(IDR_SHADOW_PNG, "PNG", &size);
    ASSERT_NE(png, nullptr);
    // Guards the comparison below, which reads the eight bytes of the PNG signature.
    ASSERT_GT(size, 8u);
    EXPECT_EQ(memcmp(png, "\x89PNG\r\n\x1a\n", 8), 0);
    // size still holds the picture's length here, so the 0 checked next shows that a failed search
    // resets it.
    EXPECT_EQ(g_ResourceModule.FindResourceData(999, "PNG", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(ResourceLibrary, ShadowPictureIsASoftShadow) {
    DWORD size = 0;
    const void* png = g_ResourceModule.FindResourceData(IDR_SHADOW_PNG, "PNG", &size);
    ASSERT_NE(png, nullptr);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    // CreateStreamOnHGlobal needs a movable global block, so the resource bytes are copied into
    // one.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(block), png, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, so the final Release frees it and no GlobalFree follows.
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    {
        // Lives in an inner scope because the bitmap must be destroyed before its stream is
        // released and before GDI+ shuts down.
        Gdiplus::Bitmap bitmap(stream);
        ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
        const int w = (int)bitmap.GetWidth(), h = (int)bitmap.GetHeight();
        EXPECT_GE(w, 32);
        EXPECT_GE(h, 32);
        Gdiplus::Color centre, corner, between;
        bitmap.GetPixel(w / 2, h / 2, &centre);
        bitmap.GetPixel(0, 0, &corner);
        // Dark and nearly opaque in the middle, clear at the corner, and a
        // gradual edge in between.
        EXPECT_GT(centre.GetA(), 150);
        EXPECT_LT(centre.GetR(), 40);
        EXPECT_LT(corner.GetA(), 10);
        // Walks the middle row from the left edge to the centre and counts alpha values from 11 to
        // 149. A hard edge that jumps from 0 to 255 would count none.
        int partial = 0;
        for (int x = 0; x < w / 2; ++x) {
            bitmap.GetPixel(x, h / 2, &between);
            if (between.GetA() > 10 && between.GetA() < 150) ++partial;
        }
        EXPECT_GE(partial, 4);
    }
    stream->Release();
    Gdiplus::GdiplusShutdown(token);
}

// After Free the lookups must fail with null, 0 or -1 instead of using a stale module handle.
TEST(ResourceLibrary, WithoutTheLibraryNothingIsFound) {
    g_ResourceModule.Free();
    EXPECT_EQ(g_ResourceModule.Instance(), nullptr);
    EXPECT_EQ(g_ResourceModule.CheckExports(), 0);
    EXPECT_EQ(g_ResourceModule.LoadMenu(IDM_MAIN_MENU), nullptr);
    EXPECT_EQ(g_ResourceModule.LoadAccelerators(IDA_MAIN), nullptr);
    EXPECT_EQ(g_ResourceModule.DialogBoxParam(103, nullptr, nullptr, 0), -1);
    // Loads the library again, because other tests use the same global module and may run after
    // this one.
    EXPECT_EQ(g_ResourceModule.Load(), 1);
    EXPECT_NE(g_ResourceModule.LoadMenu(IDM_MAIN_MENU), nullptr);
}

}  // namespace
