/*
 * Checks how a command line is reduced to its first word and how that word becomes a start file
 * and folder. Tables feed TakeFirstToken and ParseCommandLine, with the output buffers filled with
 * 'Z' beforehand so that a result left unwritten shows up as a mismatch. The parse table uses real
 * files in a temporary folder, because a long path is expected only for a file that exists.
 */
#include <gtest/gtest.h>
#include <string>

#include "CommandLine.h"
#include "TestTemp.h"

namespace {

struct TokenCase {
    const char* cmdLine;
    const char* token;
};

// An opening quote makes the token run to the closing quote or the end of the text; otherwise it
// ends at the first blank. Leading blanks are not skipped, so " leading" gives an empty token, and
// a tab does not separate words.
TEST(CommandLine, FirstTokenTable) {
    const TokenCase cases[] = {
        {"", ""},
        {"C:\\a\\b.jpg", "C:\\a\\b.jpg"},
        {"C:\\a\\b.jpg other words", "C:\\a\\b.jpg"},
        {"\"C:\\with blank\\b.jpg\" other", "C:\\with blank\\b.jpg"},
        {"\"C:\\unclosed quote\\b.jpg", "C:\\unclosed quote\\b.jpg"},
        {"\"\"", ""},
        {" leading", ""},
        {"tab\tseparated", "tab\tseparated"},
    };
    for (const auto& c : cases) {
        char out[MAX_PATH];
        memset(out, 'Z', sizeof out);
        TakeFirstToken(c.cmdLine, out);
        EXPECT_STREQ(out, c.token) << "[" << c.cmdLine << "]";
    }
    char out[MAX_PATH];
    TakeFirstToken(nullptr, out);
    EXPECT_STREQ(out, "");
}

TEST(CommandLine, OverlongTokenKeepsTerminator) {
    std::string longPath(1000, 'p');
    // The 16 spare bytes catch a write beyond the MAX_PATH bytes that the function may fill; a
    // 1000-character word must be cut to MAX_PATH - 1 characters and a terminator.
    char out[MAX_PATH + 16];
    memset(out, 'Z', sizeof out);
    TakeFirstToken(longPath.c_str(), out);
    EXPECT_EQ(strlen(out), (size_t)MAX_PATH - 1);
    std::string quoted = "\"" + longPath + "\" x";
    TakeFirstToken(quoted.c_str(), out);
    EXPECT_EQ(strlen(out), (size_t)MAX_PATH - 1);
    EXPECT_EQ(out[MAX_PATH], 'Z');   // nothing written past the buffer
    StartPaths paths;
    ParseCommandLine(longPath.c_str(), &paths);
    EXPECT_STREQ(paths.LongPath, "");
    EXPECT_STREQ(paths.StartFolder, "");
}

struct ParseCase {
    const char* what;
    std::string cmdLine;
    std::string token, longPath, startFolder;
};

TEST(CommandLine, ParseTable) {
    TempFolder temp;
    std::string folder = temp.File("Day one");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string spaced = folder + "\\IMG 0001.K7R";
    TempFolder::WriteFile(spaced, "raw");
    std::string plain = temp.File("IMG_0002.jpg");
    TempFolder::WriteFile(plain, "jpeg");
    std::string missing = temp.File("nothing_here.jpg");

    // The long form is what the system gives for each existing file.
    char longSpaced[MAX_PATH], longPlain[MAX_PATH];
    ASSERT_GT(GetLongPathNameA(spaced.c_str(), longSpaced, MAX_PATH), 0u);
    ASSERT_GT(GetLongPathNameA(plain.c_str(), longPlain, MAX_PATH), 0u);
    std::string ls(longSpaced), lp(longPlain);
    // Keeps the closing backslash: "C:\a\b.jpg" gives "C:\a\".
    auto folderOf = [](const std::string& p) { return p.substr(0, p.find_last_of('\\') + 1); };

    // The 8.3 form of the spaced path also resolves to the long form.
    char shortSpaced[MAX_PATH] = "";
    GetShortPathNameA(spaced.c_str(), shortSpaced, MAX_PATH);

    // In the last row the unquoted path breaks inside "Day one" at the latest; what is left names
    // no file, so the token is filled but both other results are empty.
    std::vector<ParseCase> cases = {
        {"quoted path with blank and another word", "\"" + spaced + "\" -extra", spaced, ls, folderOf(ls)},
        {"unquoted path and another word", plain + " second", plain, lp, folderOf(lp)},
        {"empty", "", "", "", ""},
        {"nonexistent file", missing + " x", missing, "", ""},
        {"unquoted path with blank is cut at the blank", spaced, folder.substr(0, folder.find(' ')), "", ""},
    };
    // A volume may keep no short names. The call then yields nothing or the same path again, and
    // the extra row would have nothing to show.
    if (shortSpaced[0] && std::string(shortSpaced) != spaced)
        cases.push_back({"short form", std::string(shortSpaced), shortSpaced, ls, folderOf(ls)});
    for (const auto& c : cases) {
        StartPaths paths;
        memset(&paths, 'Z', sizeof paths);
        ParseCommandLine(c.cmdLine.c_str(), &paths);
        EXPECT_EQ(std::string(paths.Token), c.token) << c.what;
        EXPECT_EQ(std::string(paths.LongPath), c.longPath) << c.what;
        EXPECT_EQ(std::string(paths.StartFolder), c.startFolder) << c.what;
        if (!c.startFolder.empty()) {
            EXPECT_EQ(c.startFolder.back(), '\\') << c.what;
        }
    }
}

}  // namespace
