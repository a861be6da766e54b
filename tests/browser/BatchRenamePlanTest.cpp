// The order of a batch rename's moves, carried out on real files: every plan
// runs with MoveFileA that never replaces, so a plan that moved a file onto
// another fails here. The name checks come before any move: a plan with a
// problem has no steps. Also the dialog's prefix and start number rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BatchRenameDlg.h"
#include "BatchRenamePlan.h"
#include "TestTemp.h"

namespace {

// Lists folders as well as files, so a leftover of either kind changes the result. A folder that
// cannot be read gives an empty list.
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
    // Sorts by bytes, as the expected names are sorted, because the lists are compared item by
    // item. A name that differs only in case does not match.
    std::sort(names.begin(), names.end());
    return names;
}

struct PlanCase {
    const char* What;
    std::vector<std::string> Others;       // files of the folder that are not renamed
    std::vector<BatchRenameItem> Items;
    CBatchRenamePlan::Problem Expected;
    const char* ProblemName;               // for a problem
    // One per closed ring, whatever its length: with p1 to p2, p2 to p3 and p3 to p1, moving one
    // file aside frees a name, the others follow, and the parked file takes the last name.
    int TempMoves;                         // moves through a temporary name
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, MovesNeverCollideAndProblemsStopEverything) {
    const PlanCase& c = GetParam();
    TempFolder temp;
    // Each file holds its own first name, so where it ended up shows.
    for (const BatchRenameItem& item : c.Items) TempFolder::WriteFile(temp.File(item.OldName), item.OldName);
    for (const std::string& other : c.Others) TempFolder::WriteFile(temp.File(other), "other " + other);
    // Taken before Build, so that the check below also shows that planning alone changes nothing
    // on disk.
    std::vector<std::string> before = FilesIn(temp.Path());

    CBatchRenamePlan plan;
    ASSERT_EQ(c.Expected, plan.Build(temp.Path(), c.Items)) << c.What;
    if (c.Expected != CBatchRenamePlan::PLAN_OK) {
        EXPECT_EQ(c.ProblemName, plan.ProblemName()) << c.What;
        EXPECT_TRUE(plan.Steps().empty()) << c.What;
        EXPECT_EQ(before, FilesIn(temp.Path())) << c.What;
        return;
    }
    int temps = 0;
    // Holds the items that have reached their final name. An item may move twice, to a temporary
    // name and from it, but not again after that.
    std::set<int> finished;
    for (const BatchRenameStep& step : plan.Steps()) {
        EXPECT_EQ(0u, finished.count(step.Item)) << c.What << ": a file moves after it got its new name";
        std::string from = temp.File(step.From), to = temp.File(step.To);
        // MoveFileA fails when the target exists, so a wrong order shows here as an error. It is
        // an ASSERT because the later steps rely on the name that this move frees.
        ASSERT_TRUE(MoveFileA(from.c_str(), to.c_str()))
            << c.What << ": " << step.From << " -> " << step.To << " error " << GetLastError();
        // Any step that is not TO_TEMP ends at the item's new name, whether it starts from the old
        // name or a temporary one.
        if (step.Type == BatchRenameStep::TO_TEMP) ++temps;
        else finished.insert(step.Item);
    }
    EXPECT_EQ(c.TempMoves, temps) << c.What;
    // Every file holds what it held, under its new name; the others are untouched.
    std::vector<std::string> expected;
    for (const BatchRenameItem& item : c.Items) {
        EXPECT_EQ(item.OldName, TempFolder::ReadFile(temp.File(item.NewName))) << c.What << ": " << item.NewName;
        expected.push_back(item.NewName);
    }
    for (const std::string& other : c.Others) {
        EXPECT_EQ("other " + other, TempFolder::ReadFile(temp.File(other))) << c.What;
        expected.push_back(other);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FilesIn(temp.Path())) << c.What << ": exactly the new names, no temporary file left";
}

// For the numbers shifted up, the last file has to move first: IMG_3 to IMG_4, then IMG_2 to
// IMG_3, then IMG_1 to IMG_2. A change of case alone needs a temporary name, because both
// spellings name the same file. Problem rows give the new name as it was asked for, not the
// spelling of the file in the way; of two equal names it is the second. The literals with \xC4 and
// \xE4 are split because the digit 1 would otherwise be read as part of the escape.
const PlanCase kPlanCases[] = {
    {"two files", {"c.tif"}, {{"a.jpg", "IMG_7.jpg"}, {"b.K7R", "IMG_8.K7R"}}, CBatchRenamePlan::PLAN_OK, "", 0},
    {"numbers shifted up: each waits for the next",
     {},
     {{"IMG_1.jpg", "IMG_2.jpg"}, {"IMG_2.jpg", "IMG_3.jpg"}, {"IMG_3.jpg", "IMG_4.jpg"}},
     CBatchRenamePlan::PLAN_OK, "", 0},
    {"numbers shifted down",
     {},
     {{"IMG_2.jpg", "IMG_1.jpg"}, {"IMG_3.jpg", "IMG_2.jpg"}},
     CBatchRenamePlan::PLAN_OK, "", 0},
    {"new name of another in other case", {}, {{"a.jpg", "B.JPG"}, {"b.jpg", "c.jpg"}}, CBatchRenamePlan::PLAN_OK, "", 0},
    {"two swap names", {}, {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}}, CBatchRenamePlan::PLAN_OK, "", 1},
    {"a ring of three and a chain",
     {"x.jpg"},
     {{"p1.jpg", "p2.jpg"}, {"p2.jpg", "p3.jpg"}, {"p3.jpg", "p1.jpg"}, {"q.jpg", "r.jpg"}},
     CBatchRenamePlan::PLAN_OK, "", 1},
    {"only the case changes", {}, {{"img_1.jpg", "IMG_1.jpg"}, {"b.jpg", "IMG_2.jpg"}}, CBatchRenamePlan::PLAN_OK, "", 1},
    {"a name that stays", {}, {{"IMG_1.jpg", "IMG_1.jpg"}, {"b.jpg", "IMG_2.jpg"}}, CBatchRenamePlan::PLAN_OK, "", 0},
    {"names with spaces, dots and %", {}, {{"my file.v2.jpg", "100% a.1.jpg"}}, CBatchRenamePlan::PLAN_OK, "", 0},
    {"a file of the folder has a new name",
     {"IMG_2.jpg"},
     {{"a.jpg", "IMG_1.jpg"}, {"b.jpg", "IMG_2.jpg"}},
     CBatchRenamePlan::PLAN_NAME_EXISTS, "IMG_2.jpg", 0},
    {"a file of the folder has a new name in other case",
     {"img_2.JPG"},
     {{"a.jpg", "IMG_1.jpg"}, {"b.jpg", "IMG_2.jpg"}},
     CBatchRenamePlan::PLAN_NAME_EXISTS, "IMG_2.jpg", 0},
    {"non-ASCII letters compare without case",
     {"\xC4" "1.jpg"},
     {{"a.jpg", "\xE4" "1.jpg"}},
     CBatchRenamePlan::PLAN_NAME_EXISTS, "\xE4" "1.jpg", 0},
    {"two new names alike without case",
     {},
     {{"a.jpg", "N.jpg"}, {"b.jpg", "n.JPG"}},
     CBatchRenamePlan::PLAN_DUPLICATE_NAME, "n.JPG", 0},
    {"a separator in a new name", {}, {{"a.jpg", "x\\a.jpg"}}, CBatchRenamePlan::PLAN_BAD_NAME, "x\\a.jpg", 0},
    {"an empty new name", {}, {{"a.jpg", ""}}, CBatchRenamePlan::PLAN_BAD_NAME, "", 0},
};

// Makes one test per row, each with a temporary folder of its own, so that the rows cannot disturb
// each other.
INSTANTIATE_TEST_SUITE_P(Cases, PlanTest, ::testing::ValuesIn(kPlanCases));

TEST(BatchRenamePlan, PathsOf260BytesOrMoreAreRefused) {
    TempFolder temp;
    // A folder so deep that a 250-byte path is left for the names.
    std::string folder = temp.Path();
    // Adds parts of up to 40 characters until the path has 235 to 237. At 190 it grows by 41 to
    // 231, then by 6 to 237. This stays below the 248 characters at which CreateDirectoryA refuses
    // a folder.
    while (folder.size() < 235) {
        folder += "\\" + std::string(std::min<size_t>(40, 236 - folder.size()), 'd');
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    }
    std::string room(258 - folder.size(), 'n');   // folder + "\" + room is 259 bytes: fits
    // A folder of 237 leaves 21 characters for the name: 237 + 1 + 21 is 259, and the closing null
    // fills the 260 of MAX_PATH. One character more, and JoinPath answers with an empty string.
    ASSERT_EQ(259u, CBatchRenamePlan::JoinPath(folder, room).size());
    EXPECT_EQ("", CBatchRenamePlan::JoinPath(folder, room + "x"));
    TempFolder::WriteFile(folder + "\\a.jpg", "a");
    CBatchRenamePlan plan;
    // Swaps the last four characters for ".jpg" and so keeps the full path at 259.
    std::string fits = room.substr(0, room.size() - 4) + ".jpg";
    EXPECT_EQ(CBatchRenamePlan::PLAN_OK, plan.Build(folder, {{"a.jpg", fits}}));
    // Cuts three characters but adds four, which makes the path 260, one too many.
    std::string tooLong = room.substr(0, room.size() - 3) + ".jpg";
    EXPECT_EQ(CBatchRenamePlan::PLAN_PATH_TOO_LONG, plan.Build(folder, {{"a.jpg", tooLong}}));
    EXPECT_EQ(tooLong, plan.ProblemName());
    EXPECT_TRUE(plan.Steps().empty());
    EXPECT_EQ("a", TempFolder::ReadFile(folder + "\\a.jpg"));
}

TEST(BatchRenamePlan, TemporaryNamesAvoidFilesThatAreThere) {
    TempFolder temp;
    // The second occupied name is in capitals, so it is passed over only if the search ignores
    // case. The first free name is then ~rn3.tmp.
    for (const char* n : {"a.jpg", "b.jpg", "~rn1.tmp", "~RN2.TMP"}) TempFolder::WriteFile(temp.File(n), n);
    CBatchRenamePlan plan;
    ASSERT_EQ(CBatchRenamePlan::PLAN_OK, plan.Build(temp.Path(), {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}}));
    // A swap takes three steps: one file aside, the other straight to its new name, and the first
    // one from the temporary name to the name now free.
    ASSERT_EQ(3u, plan.Steps().size());
    EXPECT_EQ(BatchRenameStep::TO_TEMP, plan.Steps()[0].Type);
    EXPECT_EQ("~rn3.tmp", plan.Steps()[0].To);
    EXPECT_EQ(BatchRenameStep::FROM_TEMP, plan.Steps()[2].Type);
}

struct PrefixCase {
    const char* Prefix;
    int Valid;
};
TEST(BatchRenameDialogRules, PrefixCharacters) {
    // An empty prefix is allowed, and so are dots, spaces, percent signs and accented letters. The
    // refused ones are the characters that Windows forbids in file names, with the tab standing
    // for the control characters.
    const PrefixCase cases[] = {{"IMG_", 1}, {"", 1},  {"a b", 1}, {"x.y", 1}, {"100%", 1}, {"\xE9t\xE9", 1},
                                {"a*b", 0},  {"?", 0}, {"a\\b", 0}, {"c:", 0}, {"a|b", 0},  {"a/b", 0},
                                {"<", 0},    {">", 0}, {"\"", 0},   {"\t", 0}};
    for (const PrefixCase& c : cases) EXPECT_EQ(c.Valid, CBatchRenameDlg::IsValidPrefix(c.Prefix)) << c.Prefix;
}

struct StartCase {
    const char* Text;
    int Valid;
    int Value;
};
TEST(BatchRenameDialogRules, StartNumber) {
    // An empty text is valid and means 0, and leading zeros are dropped. Signs, spaces and letters
    // are refused, and so are eleven digits, which do not fit an int.
    const StartCase cases[] = {{"", 1, 0},        {"7", 1, 7},     {"0012", 1, 12}, {"99999", 1, 99999},
                               {"12a", 0, 0},     {"-1", 0, 0},    {" 1", 0, 0},    {"+1", 0, 0},
                               {"99999999999", 0, 0}};
    for (const StartCase& c : cases) {
        // No valid case expects -1, so a call that answers 1 without storing a number fails.
        int value = -1;
        EXPECT_EQ(c.Valid, CBatchRenameDlg::ParseStartNumber(c.Text, &value)) << c.Text;
        // The value counts only for a valid text; what a refused one leaves in it is not laid down
        // here.
        if (c.Valid) {
            EXPECT_EQ(c.Value, value) << c.Text;
        }
    }
}

}  // namespace
