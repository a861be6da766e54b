/*
 * Checks the path and file helpers, first as plain text work on fixed buffers and then against
 * real files in a temporary folder. Result conventions differ: the functions that split, join and
 * cut paths return 1 for success and 0 for refusal, while CreateDirectoryPath and GetSpecialFolder
 * return 0 for success and a negative number for refusal, and GetModuleFileVersion returns the
 * length of its text. Buffers are often filled with junk first, to prove that a call has written
 * or emptied them. Some tests change state outside the folder, such as the current directory, and
 * put it back.
 */
#include <gtest/gtest.h>
#include <shlobj.h>
#include <winioctl.h>
#include <string>

#include "FileUtils.h"
#include "LumoraVersion.h"
#include "TestTemp.h"

namespace {

std::string Long(size_t n, char c = 'a') { return std::string(n, c); }

struct SplitCase {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
};

// The extension starts at the last dot after the last separator, so "archive.tar.gz" gives ".gz"
// and dots in a folder name do not count. The directory keeps its outer separators, and forward
// slashes stay as they are. For a network path the drive is a single backslash and the directory
// begins with the second one, which lets plain joining restore the path.
TEST(PathParts, SplitTable) {
    const SplitCase cases[] = {
        {"C:\\Photos\\day\\IMG_0001.K7R", "C:", "\\Photos\\day\\", "IMG_0001", ".K7R"},
        {"IMG_0001.jpg", "", "", "IMG_0001", ".jpg"},
        {"C:IMG.jpg", "C:", "", "IMG", ".jpg"},
        {"C:\\", "C:", "\\", "", ""},
        {"C:\\dir.with.dots\\file", "C:", "\\dir.with.dots\\", "file", ""},
        {"C:\\a\\archive.tar.gz", "C:", "\\a\\", "archive.tar", ".gz"},
        {"C:\\a\\.hidden", "C:", "\\a\\", "", ".hidden"},
        {"C:/unix/style.tif", "C:", "/unix/", "style", ".tif"},
        {"\\\\server\\share\\dir\\pic.tif", "\\", "\\server\\share\\dir\\", "pic", ".tif"},
        {"\\\\server\\share", "\\", "\\server\\", "share", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        char drive[MAX_PATH], dir[MAX_PATH], name[MAX_PATH], ext[MAX_PATH];
        ASSERT_EQ(SplitPathParts(c.path, drive, dir, name, ext), 1) << c.path;
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        // Joining the parts gives the path back.
        char joined[MAX_PATH];
        ASSERT_EQ(MakePathFromParts(joined, drive, dir, name, ext), 1) << c.path;
        EXPECT_STREQ(joined, c.path) << c.path;
    }
}

TEST(PathParts, SplitRefusesNullAndOverlongPaths) {
    // The outputs start as "x", so the empty strings after the overlong path show that a refusal
    // clears them instead of leaving old text.
    char drive[MAX_PATH] = "x", dir[MAX_PATH] = "x", name[MAX_PATH] = "x", ext[MAX_PATH] = "x";
    EXPECT_EQ(SplitPathParts(nullptr, drive, dir, name, ext), 0);
    std::string tooLong = "C:\\" + Long(300) + ".jpg";
    EXPECT_EQ(SplitPathParts(tooLong.c_str(), drive, dir, name, ext), 0);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(name, "");
    // Null outputs are skipped.
    EXPECT_EQ(SplitPathParts("C:\\a\\b.c", nullptr, nullptr, name, nullptr), 1);
    EXPECT_STREQ(name, "b");
}

struct JoinCase {
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* expected;
};

// Missing punctuation is added: drive "C" gets its colon, directory "\a" its closing backslash and
// extension "jpg" its dot. A null or empty part adds nothing. The drive "\" gets no colon, which
// is how a network path is put together again.
TEST(PathParts, MakePathTable) {
    const JoinCase cases[] = {
        {"C:", "\\a\\", "b", ".jpg", "C:\\a\\b.jpg"},
        {"C", "\\a", "b", "jpg", "C:\\a\\b.jpg"},
        {"D:", "\\x\\", "name", "", "D:\\x\\name"},
        {"D:", "\\x\\", "name", nullptr, "D:\\x\\name"},
        {"", "", "file", ".txt", "file.txt"},
        {nullptr, nullptr, "file", nullptr, "file"},
        {"\\", "\\server\\share\\", "f", ".tif", "\\\\server\\share\\f.tif"},
        {"C:", "\\a\\", nullptr, nullptr, "C:\\a\\"},
    };
    for (const auto& c : cases) {
        char out[MAX_PATH];
        ASSERT_EQ(MakePathFromParts(out, c.drive, c.dir, c.name, c.ext), 1) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
    EXPECT_EQ(MakePathFromParts(nullptr, "C:", "\\", "a", "b"), 0);
    char out[MAX_PATH] = "junk";
    // 2 + 202 + 100 + 4 = 308 characters do not fit into MAX_PATH, which is 260. The result is
    // refused and emptied, not cut.
    std::string dir = "\\" + Long(200) + "\\";
    std::string name = Long(100);
    EXPECT_EQ(MakePathFromParts(out, "C:", dir.c_str(), name.c_str(), ".jpg"), 0);
    EXPECT_STREQ(out, "");
    // "C:\abc\d.e" has 10 characters and is refused for 8 bytes; "C:\a\d" has 6 and fits together
    // with its terminator.
    char small[8];
    EXPECT_EQ(MakePathFromParts(small, "C:", "\\abc\\", "d", ".e", sizeof small), 0);
    EXPECT_EQ(MakePathFromParts(small, "C:", "\\a\\", "d", "", sizeof small), 1);
    EXPECT_STREQ(small, "C:\\a\\d");
}

struct PartCase {
    const char* what;
    int (*fn)(const char*, char*, int);
    const char* path;
    int len;
    const char* expected;
};

// Fixes the extension argument so that ReplaceFileExtension has the same signature as the other
// functions and can stand in the same tables.
int ReplaceWithPng(const char* path, char* out, int len) { return ReplaceFileExtension(path, "png", out, len); }

// Unlike MakePathFromParts, these functions cut a result that is too long and still return 1. The
// length includes the terminator: "jpeg" with 3 gives "jp", and a length of 1 leaves an empty
// string. The extension comes without its dot, and the directory keeps its closing backslash.
TEST(PathParts, PartFunctionsTable) {
    const PartCase cases[] = {
        {"ext", GetFileExtension, "C:\\a\\b.jpeg", MAX_PATH, "jpeg"},
        {"ext none", GetFileExtension, "C:\\a\\b", MAX_PATH, ""},
        {"ext two dots", GetFileExtension, "C:\\a\\b.c.tif", MAX_PATH, "tif"},
        {"ext cut", GetFileExtension, "C:\\a\\b.jpeg", 3, "jp"},
        {"remove two dots", RemoveFileExtension, "C:\\a\\photo.final.jpg", MAX_PATH, "C:\\a\\photo.final"},
        {"remove none", RemoveFileExtension, "C:\\a\\photo", MAX_PATH, "C:\\a\\photo"},
        {"remove network", RemoveFileExtension, "\\\\srv\\sh\\p.tif", MAX_PATH, "\\\\srv\\sh\\p"},
        {"replace", ReplaceWithPng, "C:\\a\\b.jpg", MAX_PATH, "C:\\a\\b.png"},
        {"replace none", ReplaceWithPng, "C:\\a\\b", MAX_PATH, "C:\\a\\b.png"},
        {"name with ext", GetFileNameWithExtension, "C:\\a\\b.jpg", MAX_PATH, "b.jpg"},
        {"name without ext", GetFileNameWithExtension, "C:\\a\\readme", MAX_PATH, "readme"},
        {"name cut", GetFileNameWithExtension, "C:\\a\\longname.jpg", 5, "long"},
        {"name network", GetFileNameWithExtension, "\\\\srv\\share\\x.k7r", MAX_PATH, "x.k7r"},
        {"directory", GetFileDirectory, "C:\\a\\b\\c.jpg", MAX_PATH, "C:\\a\\b\\"},
        {"directory network", GetFileDirectory, "\\\\srv\\share\\x.k7r", MAX_PATH, "\\\\srv\\share\\"},
        {"directory bare name", GetFileDirectory, "c.jpg", MAX_PATH, ""},
        {"directory cut", GetFileDirectory, "C:\\abc\\def\\g.jpg", 6, "C:\\ab"},
        {"len 1", GetFileDirectory, "C:\\abc\\g.jpg", 1, ""},
    };
    for (const auto& c : cases) {
        char out[MAX_PATH];
        memset(out, 'Z', sizeof out);
        EXPECT_EQ(c.fn(c.path, out, c.len), 1) << c.what;
        EXPECT_STREQ(out, c.expected) << c.what;
    }
}

// A null or overlong path must also empty the output, so that a caller who ignores the result
// finds no stale text. A null output or a length of 0 leaves nowhere to write, and only the return
// value is checked.
TEST(PathParts, PartFunctionsRefuseBadInput) {
    int (*fns[])(const char*, char*, int) = {GetFileExtension, RemoveFileExtension, ReplaceWithPng,
                                            GetFileNameWithExtension, GetFileDirectory};
    std::string tooLong = "C:\\" + Long(400) + ".jpg";
    for (auto fn : fns) {
        char out[MAX_PATH] = "junk";
        EXPECT_EQ(fn(nullptr, out, sizeof out), 0);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(fn("C:\\a.jpg", nullptr, 10), 0);
        EXPECT_EQ(fn("C:\\a.jpg", out, 0), 0);
        // The null path above has already emptied the buffer; without new junk the last check
        // would prove nothing.
        strcpy(out, "junk");
        EXPECT_EQ(fn(tooLong.c_str(), out, sizeof out), 0);
        EXPECT_STREQ(out, "");
    }
}

TEST(ProgramFolder, ExeDirectoryAndMove) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string expected(module);
    // The program folder is expected without a closing backslash, unlike the result of
    // GetFileDirectory, so the comparisons below add one.
    expected = expected.substr(0, expected.find_last_of('\\'));

    char dir[MAX_PATH];
    GetExeDirectory(dir);
    EXPECT_EQ(std::string(dir), expected);
    EXPECT_EQ(QueryExeDirectory(nullptr), 0);
    EXPECT_EQ(QueryExeDirectory(dir), 1);

    // Any folder in the input, absolute or relative, is dropped; only the file name is placed
    // behind the program folder.
    struct { const char* in; const char* file; } cases[] = {
        {"Lumvex.ini", "Lumvex.ini"},
        {"D:\\elsewhere\\Setting.xml", "Setting.xml"},
        {"..\\up\\Lut.bin", "Lut.bin"},
        {"noext", "noext"},
    };
    for (const auto& c : cases) {
        char path[MAX_PATH];
        strcpy(path, c.in);
        EXPECT_EQ(MoveToExeDirectory(path), 1) << c.in;
        EXPECT_EQ(std::string(path), expected + "\\" + c.file);
    }
    char path[MAX_PATH];
    // The name of 254 characters fits into the buffer alone, but with a backslash and the program
    // folder in front it exceeds MAX_PATH once that folder is longer than 4 characters. The path
    // is edited in place, so a refusal must come before anything is overwritten.
    std::string longName = Long(250) + ".ini";
    strcpy(path, longName.c_str());
    EXPECT_EQ(MoveToExeDirectory(path), 0);
    EXPECT_EQ(std::string(path), longName);   // left unchanged
    EXPECT_EQ(MoveToExeDirectory(nullptr), 0);
}

// Google Test makes a new fixture object for each test, so each one starts with its own TempFolder
// and the files of one test do not meet those of another.
class FilesTest : public ::testing::Test {
protected:
    TempFolder temp_;
};

TEST_F(FilesTest, ExistsAndDirectories) {
    std::string file = temp_.File("a.jpg");
    TempFolder::WriteFile(file, "x");
    EXPECT_EQ(FileExists(file.c_str()), 1);
    EXPECT_EQ(FileExists(temp_.File("*.jpg").c_str()), 1);   // wildcards match
    EXPECT_EQ(FileExists(temp_.File("*.tif").c_str()), 0);
    EXPECT_EQ(FileExists(nullptr), 0);
    EXPECT_EQ(PathExists(file.c_str()), 1);
    EXPECT_EQ(PathExists(temp_.File("b.jpg").c_str()), 0);
    EXPECT_EQ(PathExists(nullptr), 0);

    EXPECT_EQ(IsUsableDirectory(temp_.Path().c_str()), 1);
    EXPECT_EQ(IsUsableDirectory(file.c_str()), 0);
    EXPECT_EQ(IsUsableDirectory((temp_.Path() + "\\...").c_str()), 0);
    EXPECT_EQ(IsUsableDirectory(temp_.File("missing").c_str()), 0);
    EXPECT_EQ(IsUsableDirectory(nullptr), 0);
    // An overlong path is answered like a missing one by all three functions.
    std::string tooLong = temp_.Path() + "\\" + Long(300);
    EXPECT_EQ(IsUsableDirectory(tooLong.c_str()), 0);
    EXPECT_EQ(PathExists(tooLong.c_str()), 0);
    EXPECT_EQ(FileExists(tooLong.c_str()), 0);
}

// Only the characters are judged, not whether the name could be used: the empty name passes
// because it holds no bad character. Both separators and the colon are refused, so a path does not
// pass as a name.
TEST(Files, ValidFileNameChars) {
    struct { const char* name; int ok; } cases[] = {
        {"IMG_0001.K7R", 1}, {"", 1}, {"with blank (1)", 1}, {"a*b", 0}, {"a?b", 0},
        {"a\\b", 0}, {"a/b", 0}, {"a:b", 0}, {"a\"b", 0}, {"a<b", 0}, {"a>b", 0}, {"a|b", 0},
        {"tab\tname", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidFileNameChars(c.name), c.ok) << c.name;
    EXPECT_EQ(IsValidFileNameChars(nullptr), 0);
}

TEST_F(FilesTest, CheckedFullPath) {
    char out[MAX_PATH] = "";
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    // A relative path is resolved against the current directory, which belongs to the whole
    // process. It is set back at the end for the other tests, and also because Windows does not
    // remove a folder that is some process's current directory. The checks in between are EXPECTs,
    // so a failure does not skip that step.
    SetCurrentDirectoryA(temp_.Path().c_str());
    EXPECT_EQ(GetCheckedFullPath("sub\\x.jpg", out), 1);
    EXPECT_EQ(std::string(out), temp_.Path() + "\\sub\\x.jpg");
    EXPECT_EQ(GetCheckedFullPath("...\\x", out), 0);
    EXPECT_EQ(GetCheckedFullPath(nullptr, out), 0);
    std::string tooLong = temp_.Path() + "\\" + Long(300);
    EXPECT_EQ(GetCheckedFullPath(tooLong.c_str(), out), 0);
    SetCurrentDirectoryA(cwd);
}

TEST_F(FilesTest, SizesAbove4GBAreReal) {
    std::string small = temp_.File("small.bin");
    TempFolder::WriteFile(small, std::string(1234, 'q'));
    EXPECT_EQ(FileSizeOf64(small.c_str()), 1234u);
    EXPECT_EQ(FileSizeOf64(temp_.File("none.bin").c_str()), 0u);
    EXPECT_EQ(FileSizeOf64(nullptr), 0u);
    // The pattern is not expanded: small.bin would match it, yet the size is 0. This differs from
    // FileExists, which accepts wildcards.
    EXPECT_EQ(FileSizeOf64(temp_.File("*.bin").c_str()), 0u);

    // A sparse file of 5 GB + 7 bytes: no disk space is used.
    std::string big = temp_.File("big.bin");
    HANDLE h = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD bytes = 0;
    // The file is marked sparse before it is extended; in the other order the space could be
    // reserved first.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &bytes, nullptr);
    LARGE_INTEGER size;
    // The size is 5368709127. Its low 32 bits alone are 1073741831, so a result that loses the
    // high half is noticed.
    size.QuadPart = 5LL * 1024 * 1024 * 1024 + 7;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    EXPECT_EQ(FileSizeOf64(big.c_str()), 5ULL * 1024 * 1024 * 1024 + 7);
}

TEST_F(FilesTest, FileSizeOfIsTheSizeIn32Bits) {
    std::string small = temp_.File("small.bin"), empty = temp_.File("empty.bin");
    TempFolder::WriteFile(small, std::string(1234, 'q'));
    TempFolder::WriteFile(empty, "");
    // Sparse files just below, at and above 4 GB: no disk space is used.
    struct { const char* name; uint64_t size; unsigned want; } big[] = {
        {"below.bin", 0xFFFFFFFEull, 0xFFFFFFFEu},
        {"at.bin", 0x100000000ull, 0xFFFFFFFFu},
        {"above.bin", 5ULL * 1024 * 1024 * 1024 + 7, 0xFFFFFFFFu}};
    for (const auto& b : big) {
        HANDLE h = CreateFileA(temp_.File(b.name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD bytes = 0;
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &bytes, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = (LONGLONG)b.size;
        ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(h));
        CloseHandle(h);
    }
    // An empty file, a missing one, a pattern and a folder all give 0, so a caller cannot tell
    // them apart by the size.
    struct { std::string path; unsigned want; } cases[] = {
        {small, 1234u}, {empty, 0u}, {temp_.File("none.bin"), 0u}, {temp_.File("*.bin"), 0u},
        {temp_.Path(), 0u},   // a folder
        {temp_.File(big[0].name), big[0].want}, {temp_.File(big[1].name), big[1].want},
        {temp_.File(big[2].name), big[2].want}};
    for (const auto& c : cases) EXPECT_EQ(FileSizeOf(c.path.c_str()), c.want) << c.path;
    EXPECT_EQ(FileSizeOf(nullptr), 0u);
    EXPECT_EQ(FileSizeOf(""), 0u);
}

TEST_F(FilesTest, WritableAndBrowsable) {
    std::string file = temp_.File("w.jpg");
    TempFolder::WriteFile(file, "x");
    EXPECT_EQ(IsFileWritable(file.c_str()), 1);
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(IsFileWritable(file.c_str()), 1);   // the attributes can still be rewritten
    // The check may rewrite the attributes but must not change them: the read-only flag is still
    // there afterwards.
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, (DWORD)FILE_ATTRIBUTE_READONLY);
    // Windows refuses to delete a read-only file, so the flag is cleared before the temporary
    // folder is removed.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(IsFileWritable(temp_.File("none.jpg").c_str()), 0);
    EXPECT_EQ(IsFileWritable(nullptr), 0);

    EXPECT_EQ(IsBrowsableFolder(temp_.Path().c_str()), 1);
    EXPECT_EQ(IsBrowsableFolder(file.c_str()), 0);
    EXPECT_EQ(IsBrowsableFolder(""), 0);
    EXPECT_EQ(IsBrowsableFolder(nullptr), 0);
    // A drive root can itself carry the hidden and system attributes, yet it must remain
    // browsable.
    EXPECT_EQ(IsBrowsableFolder("C:\\"), 1);

    std::string hidden = temp_.File("hs");
    ASSERT_TRUE(CreateDirectoryA(hidden.c_str(), nullptr));
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Read back because a file system may accept the call without storing both attributes; the
    // rest of the test would then say nothing about IsBrowsableFolder.
    DWORD attr = GetFileAttributesA(hidden.c_str());
    if ((attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        GTEST_SKIP() << "this file system keeps no hidden/system attributes";
    // Only hidden and system together exclude a folder. Hidden alone, as set next, leaves it
    // browsable.
    EXPECT_EQ(IsBrowsableFolder(hidden.c_str()), 0);
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(IsBrowsableFolder(hidden.c_str()), 1);
}

TEST_F(FilesTest, RecycleBinDeletesOnlyNamedFiles) {
    std::string a = temp_.File("a.jpg"), b = temp_.File("b.jpg"), c = temp_.File("c.jpg");
    for (const auto& f : {a, b, c}) TempFolder::WriteFile(f, "x");

    // A wildcard path is refused even though FileExists matches it.
    std::string wild = temp_.File("*.jpg");
    ASSERT_EQ(FileExists(wild.c_str()), 1);
    EXPECT_EQ(DeleteToRecycleBin(wild.c_str(), 1), 0);
    // With 0 as the second argument the first is a list: each path ends with a zero and one more
    // zero ends the list. std::string keeps these embedded zeros, and c_str() passes them on. One
    // pattern makes the whole list fail, so a.jpg, though named properly, is not deleted either.
    std::string list = a + '\0' + wild + '\0' + '\0';
    EXPECT_EQ(DeleteToRecycleBin(list.c_str(), 0), 0);
    std::string question = temp_.File("?.jpg");
    EXPECT_EQ(DeleteToRecycleBin(question.c_str(), 1), 0);
    EXPECT_EQ(DeleteToRecycleBin("a.jpg", 1), 0);        // relative
    EXPECT_EQ(DeleteToRecycleBin("", 0), 0);
    EXPECT_EQ(DeleteToRecycleBin(nullptr, 1), 0);
    EXPECT_EQ(DeleteToRecycleBin(temp_.File("none.jpg").c_str(), 1), 0);
    // Checked after all the refused calls together: none of them may have removed a file, not even
    // partly through a list.
    for (const auto& f : {a, b, c}) EXPECT_EQ(PathExists(f.c_str()), 1) << f;

    EXPECT_EQ(DeleteToRecycleBin(a.c_str(), 1), 1);
    EXPECT_EQ(PathExists(a.c_str()), 0);
    EXPECT_EQ(PathExists(b.c_str()), 1);
    std::string two = b + '\0' + c + '\0' + '\0';
    EXPECT_EQ(DeleteToRecycleBin(two.c_str(), 0), 1);
    EXPECT_EQ(PathExists(b.c_str()), 0);
    EXPECT_EQ(PathExists(c.c_str()), 0);
}

// 0 means that the whole chain of folders exists afterwards, whether or not anything had to be
// made. -1 is for a path refused as it is written, such as a bare "C:", a wildcard or one that is
// too long, and -2 for a file standing where a folder is needed. A closing or doubled backslash
// does not count as an empty folder name.
TEST_F(FilesTest, CreateDirectoryPathTable) {
    std::string deep = temp_.Path() + "\\one\\two\\three";
    EXPECT_EQ(CreateDirectoryPath(deep.c_str()), 0);
    EXPECT_EQ(IsUsableDirectory((temp_.Path() + "\\one").c_str()), 1);
    EXPECT_EQ(IsUsableDirectory((temp_.Path() + "\\one\\two").c_str()), 1);
    EXPECT_EQ(IsUsableDirectory(deep.c_str()), 1);
    EXPECT_EQ(CreateDirectoryPath(deep.c_str()), 0);   // all exist
    std::string trailing = temp_.Path() + "\\t1\\t2\\";
    EXPECT_EQ(CreateDirectoryPath(trailing.c_str()), 0);
    EXPECT_EQ(IsUsableDirectory((temp_.Path() + "\\t1\\t2").c_str()), 1);
    std::string doubled = temp_.Path() + "\\d1\\\\d2";
    EXPECT_EQ(CreateDirectoryPath(doubled.c_str()), 0);
    EXPECT_EQ(IsUsableDirectory((temp_.Path() + "\\d1\\d2").c_str()), 1);

    std::string file = temp_.File("blocker");
    TempFolder::WriteFile(file, "x");
    EXPECT_EQ(CreateDirectoryPath((file + "\\below").c_str()), -2);
    EXPECT_EQ(CreateDirectoryPath("C:"), -1);
    EXPECT_EQ(CreateDirectoryPath(""), -1);
    EXPECT_EQ(CreateDirectoryPath(nullptr), -1);
    EXPECT_EQ(CreateDirectoryPath((temp_.Path() + "\\w*").c_str()), -1);
    EXPECT_EQ(CreateDirectoryPath((temp_.Path() + "\\" + Long(300)).c_str()), -1);
    EXPECT_EQ(CreateDirectoryPath("C:\\"), 0);
}

TEST(Files, ModuleFileVersion) {
    char out[MAX_PATH];
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    EXPECT_EQ(GetModuleFileVersion(module, out, sizeof out), 0);   // the test program has none
    EXPECT_STREQ(out, "");
    EXPECT_EQ(GetModuleFileVersion(nullptr, out, sizeof out), 0);

    std::string program(module);
    program = program.substr(0, program.find_last_of('\\')) + "\\Lumora.exe";
    // The program has to lie beside the test executable; without it the version checks below would
    // have nothing to read.
    ASSERT_EQ(GetFileAttributesA(program.c_str()) != INVALID_FILE_ATTRIBUTES, true) << program;
    int n = GetModuleFileVersion(program.c_str(), out, sizeof out);
    EXPECT_GT(n, 0);
    EXPECT_EQ(n, (int)strlen(out));
    unsigned v[4] = {0, 0, 0, 0};
    // All four numbers must be present, but the third is not compared with a constant.
    EXPECT_EQ(sscanf(out, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]), 4) << out;
    EXPECT_EQ(v[0], (unsigned)LUMORA_VERSION_MAJOR);
    EXPECT_EQ(v[1], (unsigned)LUMORA_VERSION_MINOR);
    EXPECT_EQ(v[3], (unsigned)LUMORA_VERSION_BUILD);
    // Four bytes hold three characters and the terminator. The result is the length after cutting,
    // not the length that the full text would need.
    char cut[4];
    EXPECT_EQ(GetModuleFileVersion(program.c_str(), cut, sizeof cut), 3);
    EXPECT_EQ(strncmp(cut, out, 3), 0);
}

TEST(SpecialFolders, DocumentsAndPictures) {
    char out[MAX_PATH];
    EXPECT_EQ(GetSpecialFolder(out, CSIDL_PERSONAL, 0), 0);
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(GetSpecialFolder(out, CSIDL_APPDATA, 0), 0);
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(GetMyPicturesFolder(out, 1), 1);
    // The pictures folder must really exist after the call; a name alone is not enough.
    EXPECT_EQ(IsUsableDirectory(out), 1) << out;
    EXPECT_EQ(GetMyPicturesFolder(nullptr, 1), 0);
    EXPECT_EQ(GetSpecialFolder(nullptr, CSIDL_PERSONAL, 0), -1);
}

}  // namespace
