// Custom settings: the store and its XML file.
#include "CustomSettings.h"
#include "model_test_strings.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <fstream>
#include <locale.h>
#include <sstream>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Reads in binary mode, so CR LF pairs arrive as they are on disk. A file that cannot be opened
// gives an empty string, so tests that compare two reads rely on other checks that the file
// exists.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the file's content byte for byte; zero bytes inside the string are written too, which
// the bad-file cases need.
void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

// True for a folder as well as for a file, since only the existence of attributes is asked.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Builds a block whose numbers are hard to write as text: thirds, 17 digits, and very small
// factors. A writer that rounds would fail the exact comparisons. Block(1) has Exposure 1.1,
// Highlight 12346.678 and ColorAdjustR 0.502187. Saturation, FillLight and the other two gains do
// not depend on the seed, so tests that tell blocks apart look at Exposure or compare all values.
AdjustSettings Block(double seed) {
    AdjustSettings b = MakeNeutralAdjustSettings();
    b.Exposure = seed + 0.1;
    b.Blackness = -seed / 3.0;
    b.Contrast = seed * 1e-7;
    b.Highlight = 12345.678 + seed;
    b.Saturation = -1.2345678901234567;
    b.Sharpness = seed;
    b.FillLight = 0.3;
    b.ColorAdjustR = 0.501187 + seed / 1000;
    b.ColorAdjustG = 1.0;
    b.ColorAdjustB = 1.0 / 3.0;
    b.ColorSpace = 3;
    b.HighPrecision = 1;
    return b;
}

// Compares exactly instead of with AdjustSettingsEqual, whose tolerance would hide lost digits.
// ColorSpace and HighPrecision are included because the file stores them; Mode, ChangeMask,
// Rotation and WhiteBalance are not looked at.
void ExpectSameValues(const AdjustSettings& want, const AdjustSettings& got, const std::string& what) {
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i)
        EXPECT_EQ(GetAdjustValue(want, i), GetAdjustValue(got, i)) << what << " value " << i;
    EXPECT_EQ(want.ColorSpace, got.ColorSpace) << what;
    EXPECT_EQ(want.HighPrecision, got.HighPrecision) << what;
}

// Gives each test a temporary folder of its own and the path of a default settings file in it. The
// file itself does not exist until a test writes or saves it, so a test can start from the
// missing-file case. Stores must go through Fresh before Load or Save with no path, so that they
// use this folder.
class CustomSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        UseModelTestStrings();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char name[64];
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // tests of one process apart. GetTempPathA ends its result with a backslash, so the name
        // is appended directly.
        snprintf(name, sizeof name, "model-cs-%lu-%d", GetCurrentProcessId(), ++s_Counter);
        m_Dir = std::string(temp) + name + "\\";
        CreateDirectoryA(m_Dir.c_str(), nullptr);
        m_Default = m_Dir + "Setting.xml";
    }
    // Empties the folder before removing it, because RemoveDirectoryA fails on a folder with
    // content. It goes one level deep: a subfolder made by a test has to be empty by now.
    void TearDown() override {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((m_Dir + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string p = m_Dir + fd.cFileName;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    // The entries "." and ".." are listed as folders too and must be left alone.
                    if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, "..")) RemoveDirectoryA(p.c_str());
                } else {
                    // DeleteFileA refuses read-only files, so the attributes are reset first.
                    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(p.c_str());
                }
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(m_Dir.c_str());
        // Undoes SetUp in reverse order; each OleInitialize needs its own OleUninitialize on the
        // same thread.
        SetModelStringSource(nullptr);
        OleUninitialize();
    }

    // A store whose default file is in the test folder.
    void Fresh(CCustomSettingStore& s) { s.SetDefaultFile(m_Default.c_str()); }

    // Lists the names in store order, which the tests compare along with the names. The 300-byte
    // buffer is larger than the longest stored name of 263 bytes, so nothing is cut here.
    std::vector<std::string> Names(const CCustomSettingStore& s) {
        std::vector<std::string> v;
        char name[300];
        for (int i = 0; i < s.GetCount(); ++i) {
            EXPECT_EQ(1, s.GetName(i, name, sizeof name));
            v.push_back(name);
        }
        return v;
    }

    // Files of the test folder, for checking that no temporary file stays.
    std::vector<std::string> Files() {
        // The names come in the order the file system gives them, so tests that expect more than
        // one file sort the list first.
        std::vector<std::string> v;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((m_Dir + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) v.push_back(fd.cFileName);
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        return v;
    }

    std::string m_Dir, m_Default;
    // Static because googletest makes a new fixture object for each test; a plain member would
    // start at 0 every time and the folder names would repeat.
    static int s_Counter;
};
int CustomSettingsTest::s_Counter = 0;

// Opens the three nested elements around the settings. A test appends its Setting elements and
// must close with Settings, Custom and Vanto. Version 3 is part of what makes the file acceptable,
// as the bad-file cases show.
const char kHeader[] = "<?xml version='1.0'?>\r\n<Vanto Version=\"3\">\r\n\t<Custom>\r\n\t\t<Settings>\r\n";

// Saves four presets and a current block, reads them into a second store and compares exactly.
// Save(nullptr) and Load("") both mean the default file, so null and empty paths are covered
// together.
TEST_F(CustomSettingsTest, RoundTripThroughSettingXml) {
    CCustomSettingStore store;
    Fresh(store);
    for (int i = 0; i < 4; ++i) {
        AdjustSettings b = Block(i * 1.75);
        b.Mode = ADJUST_CUSTOM;      // not stored
        b.WhiteBalance = 5;          // not stored
        b.HighPrecision = i & 1;
        // Odd presets get colour space 8 and high precision, even ones 2 and none, so a value
        // carried over from the preset before would be noticed.
        b.ColorSpace = i % 2 ? 8 : 2;
        char name[32];
        snprintf(name, sizeof name, "Preset %d", i);
        // Set returns the index of the entry, and new names are appended, so the index equals the
        // loop counter.
        EXPECT_EQ(i, store.Set(name, &b));
    }
    AdjustSettings current = Block(9.5);
    // Colour space 4 is used by none of the presets, so a current block mixed up with one of them
    // fails.
    current.ColorSpace = 4;
    store.SetCurrent(&current);
    ASSERT_EQ(1, store.Save(nullptr));
    ASSERT_TRUE(Exists(m_Default));

    CCustomSettingStore again;
    Fresh(again);
    ASSERT_EQ(1, again.Load(""));
    ASSERT_EQ((std::vector<std::string>{"Preset 0", "Preset 1", "Preset 2", "Preset 3"}), Names(again));
    for (int i = 0; i < 4; ++i) {
        CustomSetting a, b;
        ASSERT_EQ(1, store.GetEntry(i, &a));
        ASSERT_EQ(1, again.GetEntry(i, &b));
        ExpectSameValues(a.Settings, b.Settings, a.Name);
        EXPECT_EQ(ADJUST_AS_SHOT, b.Settings.Mode);
        EXPECT_EQ(0, b.Settings.WhiteBalance);
    }
    AdjustSettings got;
    ASSERT_EQ(1, again.GetCurrent(&got));
    ExpectSameValues(current, got, "current");
}

// Pins the text of the file: nesting by tabs, the order of elements and attributes, and numbers in
// their short form ("0.5", "0", "1"). The current block follows Custom as the Normal element.
TEST_F(CustomSettingsTest, FileForm) {
    CCustomSettingStore store;
    Fresh(store);
    AdjustSettings b = MakeNeutralAdjustSettings();
    b.Exposure = 0.5;
    b.HighPrecision = 1;
    store.Set("Portrait", &b);
    store.SetCurrent(&b);
    ASSERT_EQ(1, store.Save(""));
    // The indentation is CR LF and tabs; some DOM implementations write the
    // line ends as LF alone, so only the CRs are left out of the comparison.
    std::string text;
    for (char ch : ReadAll(m_Default))
        if (ch != '\r') text += ch;
    EXPECT_NE(std::string::npos, text.find("<Vanto Version=\"3\">\n\t<Custom>\n\t\t<Settings>\n"
                                           "\t\t\t<Setting Name=\"Portrait\">\n\t\t\t\t<Tone "))
        << text;
    // The attributes begin with Blackness, Contrast, Exposure, which is not the index order of
    // GetAdjustValue. Writing them in a loop over the indices would change the file.
    EXPECT_NE(std::string::npos, text.find("Blackness=\"0\" Contrast=\"0\" Exposure=\"0.5\" Highlight=\"0\" "
                                           "Saturation=\"0\" Sharpness=\"0\" FillLight=\"0\" ColorSpace=\"2\""))
        << text;
    EXPECT_NE(std::string::npos, text.find("\n\t\t\t\t<Color ColorAdjustR=\"1\" ColorAdjustG=\"1\" "
                                           "ColorAdjustB=\"1\"/>\n\t\t\t\t<Quality HighPrecision=\"1\"/>"
                                           "\n\t\t\t</Setting>\n\t\t</Settings>\n\t</Custom>\n\t<Normal>"
                                           "\n\t\t<Tone "))
        << text;
    EXPECT_NE(std::string::npos, text.find("<Quality HighPrecision=\"1\"/>\n\t</Normal>\n</Vanto>")) << text;
    EXPECT_NE(std::string::npos, text.find("<?xml version")) << text;
    // The word must not occur anywhere in the text, so neither the name nor the value of a mode
    // may be written.
    EXPECT_EQ(std::string::npos, text.find("Mode")) << text;
}

// Saves and loads while the C locale uses a decimal comma. The file must still hold points, and
// the numbers must come back exactly.
TEST_F(CustomSettingsTest, NumbersDoNotFollowTheLocale) {
    const char* old = setlocale(LC_ALL, nullptr);
    // The text setlocale returns can be overwritten by the next call, so it is copied before the
    // locale is changed.
    std::string saved = old ? old : "C";
    if (!setlocale(LC_ALL, "German_Germany.1252") && !setlocale(LC_ALL, "de-DE") && !setlocale(LC_ALL, "de_DE"))
        GTEST_SKIP() << "no German locale";
    char probe[16];
    // Shows whether the locale really writes commas. Without this check the test would pass under
    // a locale that uses points and prove nothing.
    snprintf(probe, sizeof probe, "%.1f", 0.5);
    CCustomSettingStore store;
    Fresh(store);
    AdjustSettings b = Block(2.5);
    store.Set("Locale", &b);
    // The results are kept and asserted only after the locale is restored. A failing ASSERT leaves
    // the test at once, and the German locale would then stay on for the tests that follow.
    int saveResult = store.Save(nullptr);
    CCustomSettingStore again;
    Fresh(again);
    int loadResult = again.Load(nullptr);
    setlocale(LC_ALL, saved.c_str());
    ASSERT_STREQ("0,5", probe) << "the locale did not take";
    ASSERT_EQ(1, saveResult);
    ASSERT_EQ(1, loadResult);
    std::string text = ReadAll(m_Default);
    // Nothing in this file needs a comma, so a single one anywhere means that a number followed
    // the locale.
    EXPECT_EQ(std::string::npos, text.find(',')) << text;
    CustomSetting got;
    ASSERT_EQ(1, again.GetEntry(0, &got));
    ExpectSameValues(b, got.Settings, "locale");
}

// On reading, a comma counts as the decimal point: "1,5" gives 1.5 and "-0,25" gives -0.25. The
// chosen numbers are exact in binary, so plain equality works.
TEST_F(CustomSettingsTest, DecimalCommasOfOlderFilesAreRead) {
    WriteAll(m_Default, std::string(kHeader) +
                            "<Setting Name=\"Comma\"><Tone Exposure=\"1,5\" Contrast=\"-0,25\" ColorSpace=\"3\"/>"
                            "<Color ColorAdjustR=\"0,75\" ColorAdjustG=\"1\" ColorAdjustB=\"1,25\"/></Setting>"
                            "</Settings></Custom></Vanto>");
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Load(nullptr));
    CustomSetting s;
    ASSERT_EQ(1, store.GetEntry(0, &s));
    EXPECT_EQ(1.5, s.Settings.Exposure);
    EXPECT_EQ(-0.25, s.Settings.Contrast);
    EXPECT_EQ(0.75, s.Settings.ColorAdjustR);
    EXPECT_EQ(1.25, s.Settings.ColorAdjustB);
    EXPECT_EQ(3, s.Settings.ColorSpace);
}

// Each attribute falls back on its own: what is missing or unreadable keeps its neutral value, and
// the rest of the setting is still read. In the entry "Bad" the letters, the overflowing 1e999,
// the nan and the empty gain are dropped, while HighPrecision 1 is taken. No entry is refused for
// such errors.
TEST_F(CustomSettingsTest, MissingAttributesKeepNeutralValues) {
    WriteAll(m_Default, std::string(kHeader) +
                            "<Setting Name=\"NoColor\"><Tone Exposure=\"1.5\"/><Quality/></Setting>"
                            "<Setting Name=\"PartColor\"><Tone/><Color ColorAdjustG=\"0.5\"/></Setting>"
                            "<Setting Name=\"Empty\"/>"
                            "<Setting Name=\"Bad\"><Tone Exposure=\"abc\" Contrast=\"1e999\" Blackness=\"nan\" "
                            "ColorSpace=\"x\"/><Color ColorAdjustR=\"\"/><Quality HighPrecision=\"1\"/></Setting>"
                            "</Settings></Custom></Vanto>");
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Load(nullptr));
    ASSERT_EQ((std::vector<std::string>{"NoColor", "PartColor", "Empty", "Bad"}), Names(store));
    // One row per Setting in file order. "PartColor" gives only the green gain, so its row is 1.0,
    // 0.5, 1.0: a partial Color element must not zero the other two.
    struct { double exposure, r, g, b; int colorSpace, hp; } want[] = {
        {1.5, 1.0, 1.0, 1.0, 2, 0}, {0.0, 1.0, 0.5, 1.0, 2, 0}, {0.0, 1.0, 1.0, 1.0, 2, 0},
        {0.0, 1.0, 1.0, 1.0, 2, 1}};
    for (int i = 0; i < 4; ++i) {
        CustomSetting s;
        ASSERT_EQ(1, store.GetEntry(i, &s));
        EXPECT_EQ(want[i].exposure, s.Settings.Exposure) << s.Name;
        EXPECT_EQ(0.0, s.Settings.Contrast) << s.Name;
        EXPECT_EQ(0.0, s.Settings.Blackness) << s.Name;
        EXPECT_EQ(want[i].r, s.Settings.ColorAdjustR) << s.Name;
        EXPECT_EQ(want[i].g, s.Settings.ColorAdjustG) << s.Name;
        EXPECT_EQ(want[i].b, s.Settings.ColorAdjustB) << s.Name;
        EXPECT_EQ(want[i].colorSpace, s.Settings.ColorSpace) << s.Name;
        EXPECT_EQ(want[i].hp, s.Settings.HighPrecision) << s.Name;
    }
    // No element follows Custom in this file, so there is no current block. The return value alone
    // tells this; a null target is accepted.
    EXPECT_EQ(0, store.GetCurrent(nullptr));
}

// The current block is recognised by its place after Custom. Save writes the name Normal there,
// but the reader must not depend on it.
TEST_F(CustomSettingsTest, ElementAfterCustomIsTheCurrentBlockWhateverItsName) {
    WriteAll(m_Default, std::string(kHeader) +
                            "</Settings></Custom><Other><Tone Exposure=\"-2\"/><Color ColorAdjustB=\"0.5\"/>"
                            "</Other></Vanto>");
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Load(nullptr));
    EXPECT_EQ(0, store.GetCount());
    AdjustSettings cur;
    ASSERT_EQ(1, store.GetCurrent(&cur));
    EXPECT_EQ(-2.0, cur.Exposure);
    EXPECT_EQ(0.5, cur.ColorAdjustB);
    // The red gain is absent from the element and stays at its neutral 1.0, as it does in a
    // preset.
    EXPECT_EQ(1.0, cur.ColorAdjustR);
}

// A return of 0 means that no file was loaded, not that the store is empty: the two built-in
// presets are then in place and usable.
TEST_F(CustomSettingsTest, NoFileGivesTheTwoBuiltInPresets) {
    CCustomSettingStore store;
    Fresh(store);
    EXPECT_EQ(0, store.Load(nullptr));
    ASSERT_EQ((std::vector<std::string>{"(Current)", "Standard"}), Names(store));
    for (int i = 0; i < 2; ++i) {
        CustomSetting s;
        ASSERT_EQ(1, store.GetEntry(i, &s));
        EXPECT_TRUE(AdjustSettingsEqual(MakeNeutralAdjustSettings(), s.Settings));
        EXPECT_EQ(ADJUST_AS_SHOT, s.Settings.Mode);
        EXPECT_EQ(2, s.Settings.ColorSpace);
    }
    // Loading again does not add them twice.
    EXPECT_EQ(0, store.Load(nullptr));
    // The fallback replaces or recognises the earlier built-ins. Appending blindly would give four
    // entries.
    EXPECT_EQ(2, store.GetCount());
    EXPECT_EQ(0, store.GetCurrent(nullptr));
}

// The counterpart of the missing file: a valid file with an empty list is respected. Load returns
// 1 and no built-ins are added, so a user who deleted all presets does not get them back.
TEST_F(CustomSettingsTest, FileWithoutSettingsGivesAnEmptyStore) {
    WriteAll(m_Default, "<?xml version='1.0'?><Vanto Version=\"3\"><Custom><Settings/></Custom></Vanto>");
    CCustomSettingStore store;
    Fresh(store);
    EXPECT_EQ(1, store.Load(nullptr));
    EXPECT_EQ(0, store.GetCount());
}

// Files that must not load: a clear 0, nothing taken over, no crash.
class BadFileTest : public CustomSettingsTest, public ::testing::WithParamInterface<std::string> {};

// Runs the same bytes through three ways in: the default file, an import into a filled store, and
// CSettingXmlFile directly. Only the default file falls back to the built-ins.
TEST_P(BadFileTest, RefusedCleanly) {
    WriteAll(m_Default, GetParam());
    std::string import = m_Dir + "import.xml";
    WriteAll(import, GetParam());

    CCustomSettingStore store;
    Fresh(store);
    EXPECT_EQ(0, store.Load(nullptr));
    EXPECT_EQ((std::vector<std::string>{"(Current)", "Standard"}), Names(store));

    AdjustSettings b = Block(1);
    // An entry of the store's own is added, so a failed import that cleared or reloaded the list
    // would be noticed.
    store.Set("Mine", &b);
    EXPECT_EQ(0, store.Load(import.c_str()));
    EXPECT_EQ((std::vector<std::string>{"(Current)", "Standard", "Mine"}), Names(store));

    std::vector<CustomSetting> list;
    // The flag and the block start with values a load would hardly leave by chance. On failure the
    // outputs must keep them, so callers can go on using what they had.
    bool has = true;
    AdjustSettings cur = Block(3);
    EXPECT_EQ(0, CSettingXmlFile(import.c_str()).Load(list, &cur, &has));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(has);   // untouched
    ExpectSameValues(Block(3), cur, "untouched");
}

// Cuts the last 20 characters. The end tags of Custom and Vanto take 17, so the cut also removes
// the last three characters of the Settings end tag, and the text stops inside a tag.
std::string Truncated() {
    std::string full = std::string(kHeader) +
                       "<Setting Name=\"A\"><Tone Exposure=\"1\"/></Setting></Settings></Custom></Vanto>";
    return full.substr(0, full.size() - 20);
}

// The first five cases are not complete XML. The next four are well formed but have the wrong root
// name or a version that is not 3, absent, or not a number. The last has an unclosed Setting. The
// string with zero bytes needs its explicit length of 8; without it, it would end at the first
// zero and repeat the empty case.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::Values(
    std::string(), std::string("garbage, not XML at all"), std::string("<Vanto Version=\"3\"><Custom>"),
    Truncated(), std::string("\x00\x01\xff\xfe<\x00V\x00", 8),
    "<?xml version='1.0'?><Other Version=\"3\"><Custom><Settings><Setting Name=\"A\"/></Settings></Custom></Other>",
    "<?xml version='1.0'?><Vanto Version=\"2\"><Custom><Settings><Setting Name=\"A\"/></Settings></Custom></Vanto>",
    "<?xml version='1.0'?><Vanto><Custom><Settings><Setting Name=\"A\"/></Settings></Custom></Vanto>",
    "<?xml version='1.0'?><Vanto Version=\"three\"/>",
    "<?xml version='1.0'?><Vanto Version=\"3\"><Custom><Settings><Setting Name=\"A\"></Settings></Custom></Vanto>"));

// An import adds to the store and never replaces an entry. A name already taken gets the first
// free number from 0 on: Portrait and Portrait0 exist, so the new one becomes Portrait1. Names of
// built-in presets are skipped. The second Landscape collides with the one just imported and
// becomes Landscape0, so names are checked against the growing list.
TEST_F(CustomSettingsTest, ImportRenamesNamesTheStoreHas) {
    std::string file = m_Dir + "export.xml";
    std::vector<CustomSetting> exported = {MakeCustomSetting("Portrait", Block(1)),
                                           MakeCustomSetting("(Current)", Block(2)),
                                           MakeCustomSetting("Landscape", Block(3)),
                                           MakeCustomSetting("Standard", Block(4)),
                                           MakeCustomSetting("Landscape", Block(5))};
    ASSERT_EQ(1, CSettingXmlFile(file.c_str()).Save(exported, nullptr));

    CCustomSettingStore store;
    Fresh(store);
    // These two calls put "(Current)" and "Standard" at the front, in that order, as Load does
    // when there is no file.
    store.AddBuiltIn(88);
    store.AddBuiltIn(1);
    AdjustSettings mine = Block(7);
    store.Set("Portrait", &mine);
    store.Set("Portrait0", &mine);
    int imported = 0;
    // The callback is told once per import, not once per entry: three entries come in and the
    // counter ends at 1. The lambda captures nothing, because it has to convert to a plain
    // function pointer; the counter travels as the user pointer.
    store.SetImportedCallback([](void* user) { ++*static_cast<int*>(user); }, &imported);
    ASSERT_EQ(1, store.Load(file.c_str()));
    EXPECT_EQ(1, imported);
    EXPECT_EQ((std::vector<std::string>{"(Current)", "Standard", "Portrait", "Portrait0", "Portrait1", "Landscape",
                                        "Landscape0"}),
              Names(store));
    AdjustSettings got = MakeNeutralAdjustSettings();
    ASSERT_EQ(1, store.GetSettings("Portrait1", &got));
    EXPECT_TRUE(AdjustSettingsEqual(Block(1), got));
    // The check above allows the tolerance; this one demands that the imported numbers are exact.
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) EXPECT_EQ(GetAdjustValue(Block(1), i), GetAdjustValue(got, i));
    ASSERT_EQ(1, store.GetSettings("Landscape0", &got));
    EXPECT_EQ(Block(5).Exposure, got.Exposure);
    ASSERT_EQ(1, store.GetSettings("Portrait", &got));
    EXPECT_EQ(Block(7).Exposure, got.Exposure);   // the store's own entry stays
    // The import's current block is not used.
    EXPECT_EQ(0, store.GetCurrent(nullptr));
}

// Save with a path writes an export, and Load with a path merges instead of replacing. All four
// entries are in the file, but the built-in names are skipped and only A and B return as A0 and
// B0.
TEST_F(CustomSettingsTest, ExportAndImportIntoTheSameStore) {
    CCustomSettingStore store;
    Fresh(store);
    store.Load(nullptr);   // the two built-ins
    AdjustSettings a = Block(1);
    store.Set("A", &a);
    store.Set("B", &a);
    std::string file = m_Dir + "mine.xml";
    ASSERT_EQ(1, store.Save(file.c_str()));
    ASSERT_EQ(1, store.Load(file.c_str()));
    EXPECT_EQ((std::vector<std::string>{"(Current)", "Standard", "A", "B", "A0", "B0"}), Names(store));
}

// Walks up to the limit of 500 from below: 490 + 11 = 501 is refused, 490 + 10 = 500 is accepted.
// The full store is then tried with each way of adding.
TEST_F(CustomSettingsTest, AtMostFiveHundred) {
    auto listOf = [](int n, const char* prefix) {
        std::vector<CustomSetting> v;
        for (int i = 0; i < n; ++i) {
            char name[32];
            snprintf(name, sizeof name, "%s%d", prefix, i);
            v.push_back(MakeCustomSetting(name, MakeNeutralAdjustSettings()));
        }
        return v;
    };
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Merge(listOf(490, "Own ")));
    ASSERT_EQ(490, store.GetCount());

    std::string eleven = m_Dir + "eleven.xml", ten = m_Dir + "ten.xml";
    ASSERT_EQ(1, CSettingXmlFile(eleven.c_str()).Save(listOf(11, "New "), nullptr));
    ASSERT_EQ(1, CSettingXmlFile(ten.c_str()).Save(listOf(10, "New "), nullptr));
    // An import is all or nothing: the ten entries that would still fit are not taken either, and
    // the count stays at 490.
    EXPECT_EQ(0, store.Load(eleven.c_str()));
    EXPECT_EQ(490, store.GetCount());
    EXPECT_EQ(1, store.Load(ten.c_str()));
    EXPECT_EQ(500, store.GetCount());

    // Full: nothing more comes in.
    AdjustSettings b = MakeNeutralAdjustSettings();
    // Set reports a full store with -1 because 0 is a valid index, while AddBuiltIn reports it
    // with 0.
    EXPECT_EQ(-1, store.Set("One more", &b));
    EXPECT_EQ(0, store.AddBuiltIn(88));
    EXPECT_EQ(500, store.GetCount());
    // Replacing an existing entry still works.
    b.Exposure = 2;
    // The result is the index of the replaced entry, "Own 3" being the fourth of the list.
    EXPECT_EQ(3, store.Set("Own 3", &b));
    // Entries named like the built-ins are skipped, so they do not count.
    std::vector<CustomSetting> builtIns = {MakeCustomSetting("(Current)", b), MakeCustomSetting("Standard", b)};
    // Returns 1 although the store is full: skipped names are taken out before the room is
    // checked.
    EXPECT_EQ(1, store.Merge(builtIns));
    EXPECT_EQ(500, store.GetCount());
    // A file of more than 500 settings loads its first 500.
    std::string big = m_Dir + "big.xml";
    ASSERT_EQ(1, CSettingXmlFile(big.c_str()).Save(listOf(520, "Big "), nullptr));
    std::vector<CustomSetting> loaded;
    // The current block and its flag may be left out by passing null. Unlike an import into a
    // store, the file reader cuts the list at 500 and still succeeds.
    ASSERT_EQ(1, CSettingXmlFile(big.c_str()).Load(loaded, nullptr, nullptr));
    EXPECT_EQ(500u, loaded.size());
}

// A name holds at most 263 bytes; longer ones are cut, both when read from a file and when passed
// to Set.
TEST_F(CustomSettingsTest, NamesAreBounded) {
    std::string longName(1000, 'N');
    WriteAll(m_Default, std::string(kHeader) + "<Setting Name=\"" + longName + "\"/></Settings></Custom></Vanto>");
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Load(nullptr));
    char name[1100];
    ASSERT_EQ(1, store.GetName(0, name, sizeof name));
    EXPECT_EQ(std::string(263, 'N'), name);

    // An import of the same long name must still fit with its number.
    std::string file = m_Dir + "long.xml";
    ASSERT_EQ(1, store.Save(file.c_str()));
    ASSERT_EQ(1, store.Load(file.c_str()));
    ASSERT_EQ(1, store.GetName(1, name, sizeof name));
    // To stay within 263 bytes the last letter gives way to the digit: 262 letters and "0".
    // Appending to the full name and cutting afterwards would give the old name again, and no free
    // name would ever be found.
    EXPECT_EQ(std::string(262, 'N') + "0", name);

    AdjustSettings b = MakeNeutralAdjustSettings();
    EXPECT_EQ(0, store.Set(longName.c_str(), &b));   // cut to the same 263 bytes: replaces entry 0
    EXPECT_EQ(2, store.GetCount());

    char small[5];
    // A small buffer gets what fits, here four letters and the terminator, and the call still
    // counts as a success. Callers that need whole names must bring a buffer that is large enough.
    ASSERT_EQ(1, store.GetName(0, small, sizeof small));
    EXPECT_STREQ("NNNN", small);
}

// The names contain what XML has to escape. The tab is the subtle one: an XML reader turns a raw
// tab inside an attribute into a blank, so it survives only as a character reference. The accented
// letters are single bytes above 0x7F and need conversion in both directions.
TEST_F(CustomSettingsTest, NamesWithMarkupCharactersRoundTrip) {
    const char* names[] = {"A & B", "<tag>", "\"quoted\" 'single'", "Caf\xE9 cr\xE8me", "tab\there"};
    CCustomSettingStore store;
    Fresh(store);
    AdjustSettings b = Block(1);
    for (const char* n : names) ASSERT_GE(store.Set(n, &b), 0) << n;
    ASSERT_EQ(1, store.Save(nullptr));
    CCustomSettingStore again;
    Fresh(again);
    ASSERT_EQ(1, again.Load(nullptr));
    EXPECT_EQ(Names(store), Names(again));
}

// Goes through the results of the store's calls: Set and Find give an index or -1, the others here
// give 1 or 0. Bad names, null blocks and indices out of range are refused without a change to the
// list.
TEST_F(CustomSettingsTest, StoreOperations) {
    CCustomSettingStore store;
    Fresh(store);
    AdjustSettings a = Block(1), b = Block(2);
    EXPECT_EQ(-1, store.Set(nullptr, &a));
    EXPECT_EQ(-1, store.Set("", &a));
    EXPECT_EQ(-1, store.Set("X", nullptr));
    EXPECT_EQ(0, store.Set("A", &a));
    EXPECT_EQ(1, store.Set("B", &b));
    EXPECT_EQ(0, store.Set("A", &b));   // replaced
    EXPECT_EQ(-1, store.Find("a"));     // exact comparison
    EXPECT_EQ(1, store.Find("B"));

    // The target starts with other values in the fields outside the ten. The stored block has
    // colour space 3 and high precision 1, so the 8 and 0 found afterwards show that GetSettings
    // copies the ten values only. GetEntry is the way to the whole block.
    AdjustSettings into = MakeNeutralAdjustSettings();
    into.Mode = ADJUST_CUSTOM;
    into.ChangeMask = 0x100;
    into.ColorSpace = 8;
    into.HighPrecision = 0;
    into.WhiteBalance = 6;
    into.Rotation = 90;
    ASSERT_EQ(1, store.GetSettings("A", &into));
    // The block of the second Set is expected, since setting "A" again replaced its content in
    // place.
    EXPECT_TRUE(AdjustSettingsEqual(b, into));
    EXPECT_EQ(ADJUST_CUSTOM, into.Mode);
    EXPECT_EQ(0x100u, into.ChangeMask);
    EXPECT_EQ(8, into.ColorSpace);
    EXPECT_EQ(0, into.HighPrecision);
    EXPECT_EQ(6, into.WhiteBalance);
    EXPECT_EQ(90.0, into.Rotation);
    EXPECT_EQ(0, store.GetSettings("missing", &into));
    EXPECT_EQ(0, store.GetSettings(nullptr, &into));
    EXPECT_EQ(0, store.GetSettings("A", nullptr));

    EXPECT_EQ(1, store.SetAt(1, &a));
    // Index 2 equals the count. SetAt replaces entries only and does not append.
    EXPECT_EQ(0, store.SetAt(2, &a));
    EXPECT_EQ(0, store.SetAt(-1, &a));

    // The buffer starts with text, so the check below shows that a bad index also empties it and
    // no old name is shown by mistake.
    char name[16] = "old";
    EXPECT_EQ(0, store.GetName(2, name, sizeof name));
    EXPECT_STREQ("", name);
    EXPECT_EQ(0, store.GetName(-1, name, sizeof name));
    CustomSetting e;
    EXPECT_EQ(0, store.GetEntry(5, &e));

    EXPECT_EQ(0, store.Delete("missing"));
    EXPECT_EQ(1, store.Delete("A"));
    EXPECT_EQ((std::vector<std::string>{"B"}), Names(store));

    AdjustSettings cur;
    EXPECT_EQ(0, store.GetCurrent(&cur));
    store.SetCurrent(&a);
    ASSERT_EQ(1, store.GetCurrent(&cur));
    ExpectSameValues(a, cur, "current");
    // A null block does not take the current block away: GetCurrent still succeeds afterwards.
    store.SetCurrent(nullptr);
    ASSERT_EQ(1, store.GetCurrent(&cur));
}

// Tries two targets that cannot be written and checks that neither harms the default file nor
// leaves anything behind.
TEST_F(CustomSettingsTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
    CCustomSettingStore store;
    Fresh(store);
    AdjustSettings a = Block(1);
    store.Set("Old", &a);
    ASSERT_EQ(1, store.Save(nullptr));
    std::string before = ReadAll(m_Default);

    // The target is a folder: the new file cannot be put in its place.
    std::string folderTarget = m_Dir + "target.xml";
    ASSERT_TRUE(CreateDirectoryA(folderTarget.c_str(), nullptr));
    // Makes the store differ from the saved file, so the successful save at the end has to change
    // its bytes.
    store.Set("New", &a);
    EXPECT_EQ(0, store.Save(folderTarget.c_str()));
    EXPECT_TRUE(GetFileAttributesA(folderTarget.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // A folder that does not exist.
    EXPECT_EQ(0, store.Save((m_Dir + "no such folder\\x.xml").c_str()));
    EXPECT_EQ(before, ReadAll(m_Default));
    // Files leaves folders out, so the folder named target.xml does not appear; another name here
    // would be a leftover of the failed saves.
    EXPECT_EQ((std::vector<std::string>{"Setting.xml"}), Files());

    // A successful save over the old file replaces it and leaves nothing else.
    ASSERT_EQ(1, store.Save(nullptr));
    EXPECT_NE(before, ReadAll(m_Default));
    EXPECT_EQ((std::vector<std::string>{"Setting.xml"}), Files());
}

// ---- A full disk ----

// The small disk: a 192 KB tmpfs that the test's fixture step mounts (as
// root) under the build's test data, reached through Wine's Z: drive.
std::string TinyDisk() {
    std::string p = std::string("Z:") + MODEL_TESTDATA + "/tiny/";
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// Whole files compared without printing them.
::testing::AssertionResult SameBytes(const std::string& want, const std::string& got) {
    if (want == got) return ::testing::AssertionSuccess();
    // Counts the equal bytes at the start. When one file is merely the beginning of the other,
    // this ends at the length of the shorter one.
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    // Shows up to 60 bytes of the file found, starting 20 before the difference. At byte 100 that
    // is 80 to 139; near the start it begins at 0.
    return ::testing::AssertionFailure() << "files differ: " << want.size() << " bytes wanted, " << got.size()
                                         << " found, first difference at byte " << at << ": \""
                                         << got.substr(at > 20 ? at - 20 : 0, 60) << "\"";
}

// Makes presets with uneven numbers, so their text is long and differs from entry to entry. Entry
// 2, for example, is Block(0.74). This matters for the tests that depend on the size of the file.
std::vector<CustomSetting> ListOf(int n, const char* prefix) {
    std::vector<CustomSetting> v;
    for (int i = 0; i < n; ++i) {
        char name[32];
        snprintf(name, sizeof name, "%s%d", prefix, i);
        v.push_back(MakeCustomSetting(name, Block(i * 0.37)));
    }
    return v;
}

// Adds the small disk to the temporary folder of the base fixture. The disk is shared by all tests
// that use this fixture, so it is cleaned before and after each one.
class FullDiskTest : public CustomSettingsTest {
protected:
    void SetUp() override {
        CustomSettingsTest::SetUp();
        m_Disk = TinyDisk();
        // The marker file tells that the disk is really mounted. Without it the test is skipped,
        // since filling an ordinary disk until a few bytes are left is out of the question.
        if (!Exists(m_Disk + "mounted.txt"))
            GTEST_SKIP() << "no small disk at " << m_Disk << " (its fixture step mounts one as root)";
        // Also removes what an earlier run left when it ended before its TearDown.
        Clean();
    }
    void TearDown() override {
        // The small disk is cleaned first and the base fixture is closed last, the reverse of
        // SetUp. TearDown also runs after a skip; the listing is then empty and nothing is
        // deleted.
        if (!m_Disk.empty()) Clean();
        CustomSettingsTest::TearDown();
    }
    void Clean() {
        for (const std::string& f : DiskFiles()) {
            // The marker has to stay, or the next test would take the disk for unmounted and skip.
            if (f == "mounted.txt") continue;
            SetFileAttributesA((m_Disk + f).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((m_Disk + f).c_str());
        }
    }
    std::vector<std::string> DiskFiles() {
        std::vector<std::string> v;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((m_Disk + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) v.push_back(fd.cFileName);
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        return v;
    }
    // Fills the disk until at most `leave` bytes are free.
    void Fill(uint64_t leave) {
        HANDLE f = CreateFileA((m_Disk + "filler.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        // Writes steps of 1 KB and asks for the free space before each one, so the allocation
        // units of the file system need no accounting. A failing write ends the loop as well: the
        // disk is full then.
        std::vector<char> chunk(1024, 'x');
        for (;;) {
            ULARGE_INTEGER avail;
            ASSERT_TRUE(GetDiskFreeSpaceExA(m_Disk.c_str(), &avail, nullptr, nullptr));
            if (avail.QuadPart <= leave) break;
            DWORD n = 0;
            if (!WriteFile(f, chunk.data(), (DWORD)chunk.size(), &n, nullptr) || n == 0) break;
        }
        CloseHandle(f);
    }
    std::string m_Disk;
};

// A small good file is saved, the disk is filled, and larger saves must fail without touching that
// file. The test then shows that the old presets still load and that a save works again once there
// is room.
TEST_F(FullDiskTest, ASaveThatDoesNotFitKeepsTheOldFile) {
    const std::string file = m_Disk + "Setting.xml";
    CCustomSettingStore small;
    small.SetDefaultFile(file.c_str());
    ASSERT_EQ(1, small.Merge(ListOf(2, "Old ")));
    ASSERT_EQ(1, small.Save(nullptr));
    const std::string before = ReadAll(file);
    ASSERT_FALSE(before.empty());
    // Leaves 16 KB, enough to begin a new file but not to finish it. For 500 presets that is 16384
    // / 500, about 32 bytes each, less than the attribute names of one Tone element need.
    Fill(16 * 1024);

    // 500 presets need far more than the room left.
    CCustomSettingStore big;
    big.SetDefaultFile(file.c_str());
    ASSERT_EQ(1, big.Merge(ListOf(500, "New ")));
    AdjustSettings cur = Block(4);
    big.SetCurrent(&cur);
    EXPECT_EQ(0, big.Save(nullptr)) << "a save cut short by the full disk is reported";
    EXPECT_TRUE(SameBytes(before, ReadAll(file))) << "the good file stays as it was";
    // The same save without a store: the protection has to lie in the file class, since it is used
    // directly too.
    EXPECT_EQ(0, CSettingXmlFile(file.c_str()).Save(ListOf(500, "New "), &cur));
    EXPECT_TRUE(SameBytes(before, ReadAll(file)));
    // An export that does not fit leaves no file behind.
    const std::string exported = m_Disk + "export.xml";
    EXPECT_EQ(0, big.Save(exported.c_str()));
    EXPECT_FALSE(Exists(exported));
    EXPECT_EQ((std::vector<std::string>{"Setting.xml", "filler.bin", "mounted.txt"}), [&] {
        std::vector<std::string> v = DiskFiles();
        // Sorted by byte value, so the capital S of Setting.xml comes before the small letters.
        std::sort(v.begin(), v.end());
        return v;
    }()) << "no temporary file stays on the full disk";

    // The next start finds the old presets.
    CCustomSettingStore again;
    again.SetDefaultFile(file.c_str());
    ASSERT_EQ(1, again.Load(nullptr));
    EXPECT_EQ((std::vector<std::string>{"Old 0", "Old 1"}), Names(again));

    // With room again the same save succeeds and reads back whole.
    DeleteFileA((m_Disk + "filler.bin").c_str());
    CCustomSettingStore fits;
    fits.SetDefaultFile(file.c_str());
    // 120 presets leave about 1.6 KB for each on the 192 KB disk, so this list fits where 500 did
    // not.
    ASSERT_EQ(1, fits.Merge(ListOf(120, "New ")));
    ASSERT_EQ(1, fits.Save(nullptr));
    CCustomSettingStore back;
    back.SetDefaultFile(file.c_str());
    ASSERT_EQ(1, back.Load(nullptr));
    EXPECT_EQ(120, back.GetCount());
}

// ---- More than 500 presets in the file ----

TEST_F(CustomSettingsTest, AnOverFullFileIsKeptWhenTheListIsSaved) {
    // The file class writes a list of any length here, 600 entries; the limit of 500 applies on
    // reading. This is how the test gets an over-full file.
    ASSERT_EQ(1, CSettingXmlFile(m_Default.c_str()).Save(ListOf(600, "P "), nullptr));
    const std::string original = ReadAll(m_Default);
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Load(nullptr));
    EXPECT_EQ(500, store.GetCount()) << "the limit stays";
    // 600 in the file less 500 taken leaves 100. TakeDroppedNotice hands out the same number but
    // clears it, so a message to the user appears once.
    EXPECT_EQ(100, store.GetDroppedOnLoad());
    EXPECT_EQ(100, store.TakeDroppedNotice());
    EXPECT_EQ(0, store.TakeDroppedNotice()) << "told once";

    AdjustSettings b = Block(8);
    // Changes an entry, so the saved file differs from the original in more than its length.
    store.SetAt(0, &b);
    ASSERT_EQ(1, store.Save(nullptr));
    const std::string bak = m_Default + ".bak";
    EXPECT_TRUE(SameBytes(original, ReadAll(bak))) << "the complete file is kept beside the new one";
    std::vector<CustomSetting> all;
    CSettingXmlFile bakFile(bak.c_str());
    ASSERT_EQ(1, bakFile.Load(all, nullptr, nullptr));
    // The backup still has all 600: reading it takes 500 and reports the other 100. The new
    // settings file below holds 500 and reports none.
    EXPECT_EQ(100, bakFile.GetDroppedCount());
    std::vector<CustomSetting> saved;
    CSettingXmlFile savedFile(m_Default.c_str());
    ASSERT_EQ(1, savedFile.Load(saved, nullptr, nullptr));
    EXPECT_EQ(500u, saved.size());
    EXPECT_EQ(0, savedFile.GetDroppedCount());

    // Later saves do not touch the backup again, and add none.
    ASSERT_EQ(1, store.Delete("P 499"));
    // The deleted entry was the last one, so the new one takes index 499 and the store is full
    // again.
    ASSERT_EQ(499, store.Set("Another", &b));
    ASSERT_EQ(1, store.Save(nullptr));
    EXPECT_TRUE(SameBytes(original, ReadAll(bak)));
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"Setting.xml", "Setting.xml.bak"}), files);

    // An export is not the settings file: no backup for it.
    CCustomSettingStore second;
    Fresh(second);
    // The default file is made over-full again and loaded. A backup made for the export would show
    // as Setting.xml.bak1, because the name .bak is taken; the list below proves that there is
    // none.
    ASSERT_EQ(1, CSettingXmlFile(m_Default.c_str()).Save(ListOf(600, "Q "), nullptr));
    ASSERT_EQ(1, second.Load(nullptr));
    ASSERT_EQ(1, second.Save((m_Dir + "export.xml").c_str()));
    files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"Setting.xml", "Setting.xml.bak", "export.xml"}), files);
}

// One preset above the limit is enough to need a backup. With .bak already in use, the number 1 is
// appended to the name and the older file keeps its content.
TEST_F(CustomSettingsTest, AnOlderBackupIsNeverOverwritten) {
    const std::string bak = m_Default + ".bak";
    WriteAll(bak, "an earlier backup");
    ASSERT_EQ(1, CSettingXmlFile(m_Default.c_str()).Save(ListOf(501, "P "), nullptr));
    const std::string original = ReadAll(m_Default);
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Load(nullptr));
    EXPECT_EQ(1, store.GetDroppedOnLoad());
    ASSERT_EQ(1, store.Save(nullptr));
    EXPECT_EQ("an earlier backup", ReadAll(bak));
    EXPECT_TRUE(SameBytes(original, ReadAll(bak + "1"))) << "the next free name takes this backup";

    // The same over-full file loaded and saved again: its backup is there already.
    WriteAll(m_Default, original);
    CCustomSettingStore again;
    Fresh(again);
    ASSERT_EQ(1, again.Load(nullptr));
    ASSERT_EQ(1, again.Save(nullptr));
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"Setting.xml", "Setting.xml.bak", "Setting.xml.bak1"}), files);
}

// The exact limit: with 500 entries nothing is dropped, so a save replaces the file without a
// backup.
TEST_F(CustomSettingsTest, FiveHundredPresetsNeedNoBackup) {
    ASSERT_EQ(1, CSettingXmlFile(m_Default.c_str()).Save(ListOf(500, "P "), nullptr));
    CCustomSettingStore store;
    Fresh(store);
    ASSERT_EQ(1, store.Load(nullptr));
    EXPECT_EQ(500, store.GetCount());
    EXPECT_EQ(0, store.GetDroppedOnLoad());
    EXPECT_EQ(0, store.TakeDroppedNotice());
    ASSERT_EQ(1, store.Save(nullptr));
    EXPECT_EQ((std::vector<std::string>{"Setting.xml"}), Files());
    // Without a file the built-ins are used: nothing was left out.
    DeleteFileA(m_Default.c_str());
    CCustomSettingStore none;
    Fresh(none);
    EXPECT_EQ(0, none.Load(nullptr));
    EXPECT_EQ(0, none.GetDroppedOnLoad());
}

// Carries the path to the thread and the results back. The thread only fills in the numbers, and
// the checks stay with the test.
struct ThreadJob {
    std::string path;
    int saved = 0, loaded = 0;
    size_t count = 0;
};

// Writes one preset and reads it back. This thread has made no COM call of its own, so the file
// class must bring up whatever its XML parser needs.
DWORD WINAPI SaveAndLoadOnThread(LPVOID p) {
    ThreadJob* j = static_cast<ThreadJob*>(p);
    std::vector<CustomSetting> list = {MakeCustomSetting("T", MakeNeutralAdjustSettings())};
    j->saved = CSettingXmlFile(j->path.c_str()).Save(list, nullptr);
    std::vector<CustomSetting> back;
    j->loaded = CSettingXmlFile(j->path.c_str()).Load(back, nullptr, nullptr);
    j->count = back.size();
    return 0;
}

// OleInitialize in SetUp counts only for the thread that called it, so the test needs a new thread
// to reach the state without COM.
TEST_F(CustomSettingsTest, WorksWithoutComOnTheThread) {
    // A thread that never initialised COM.
    ThreadJob job;
    job.path = m_Dir + "thread.xml";
    HANDLE t = CreateThread(nullptr, 0, SaveAndLoadOnThread, &job, 0, nullptr);
    ASSERT_NE(nullptr, t);
    WaitForSingleObject(t, 30000);
    CloseHandle(t);
    EXPECT_EQ(1, job.saved);
    EXPECT_EQ(1, job.loaded);
    EXPECT_EQ(1u, job.count);
}

}  // namespace
