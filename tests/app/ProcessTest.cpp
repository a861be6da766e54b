// Starts the program itself from copies of its folder and watches it from
// outside, as a user would see it.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "TestTemp.h"
#include "UiTestSupport.h"

namespace {

// Folder of the running test executable, without a trailing backslash: D:\out\t.exe gives D:\out.
// Lumora.exe and its UI folder are expected beside the test.
std::string ProgramFolder() {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string s(module);
    return s.substr(0, s.find_last_of('\\'));
}

// Copies the matching files of one folder level, overwriting; subfolders are skipped, and a
// pattern without a match copies nothing.
void CopyMatching(const std::string& from, const std::string& to, const char* pattern) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\" + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileA((from + "\\" + fd.cFileName).c_str(), (to + "\\" + fd.cFileName).c_str(), FALSE);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

// A private copy of the program folder: the program, its libraries and its UI folder.
class ProgramCopy {
public:
    ProgramCopy() {
        const std::string from = ProgramFolder();
        CopyFileA((from + "\\Lumora.exe").c_str(), (Path() + "\\Lumora.exe").c_str(), FALSE);
        CopyMatching(from, Path(), "*.dll");
        CopyMatching(from, Path(), "*.fll");
        // CopyFileA does not create folders, so the UI folder has to exist before its files are
        // copied.
        CreateDirectoryA(Ui().c_str(), nullptr);
        CopyMatching(from + "\\UI", Ui(), "*");
    }
    const std::string& Path() const { return temp_.Path(); }
    std::string Ui() const { return Path() + "\\UI"; }
    // The constructor leaves this file absent, so a first start runs without settings.
    std::string Settings() const { return Path() + "\\Lumvex.ini"; }

private:
    // Tests declare the copy before any Started, so reverse destruction ends the program before
    // this member goes.
    TempFolder temp_;
};

// Carries the process ID into the enumeration and the found windows out, through the callback's
// single LPARAM.
struct Windows {
    DWORD pid;
    std::vector<HWND> visible;
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM lParam) {
    Windows* w = (Windows*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == w->pid && IsWindowVisible(hwnd)) w->visible.push_back(hwnd);
    // FALSE would end the enumeration at this window.
    return TRUE;
}

std::vector<HWND> VisibleWindowsOf(DWORD pid) {
    Windows w{pid, {}};
    // EnumWindows returns only after the last callback, so a pointer to the local is valid
    // throughout.
    EnumWindows(CollectVisible, (LPARAM)&w);
    return w.visible;
}

std::string TitleOf(HWND hwnd) {
    char text[MAX_PATH] = "";
    GetWindowTextA(hwnd, text, MAX_PATH);
    return text;
}

// One started program; killed when the test ends if it still runs.
class Started {
public:
    Started(const ProgramCopy& copy, const std::string& args = "") {
        std::string cmd = "\"" + copy.Path() + "\\Lumora.exe\"" + (args.empty() ? "" : " " + args);
        // CreateProcessA takes a non-const command line, so it gets a writable copy with its own
        // terminating zero.
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        ok_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, copy.Path().c_str(), &si,
                             &pi_) != 0;
    }
    ~Started() {
        if (ok_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            // Termination is asynchronous; the wait lets the process go, and with it its hold on
            // the copied files, before the test moves on.
            TerminateProcess(pi_.hProcess, 99);
            WaitForSingleObject(pi_.hProcess, 10000);
        }
        if (ok_) {
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
    }
    bool Ok() const { return ok_; }
    DWORD Pid() const { return pi_.dwProcessId; }
    bool Running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    // Waits for the end; the exit code, or -1 on timeout.
    long WaitExit(int ms) {
        if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return (long)code;
    }
    // The program's visible top-level window titled `title` that is not a
    // dialog (the splash carries the program's name too), or 0 after the timeout.
    HWND WaitWindow(const std::string& title, int ms) {
        // Only the sleeps are counted, so ms is a lower bound on the wait: 30000 means up to 600
        // looks.
        for (int waited = 0; waited < ms; waited += 50) {
            for (HWND h : VisibleWindowsOf(Pid())) {
                char cls[64] = "";
                GetClassNameA(h, cls, sizeof cls);
                if (TitleOf(h) == title && strcmp(cls, "#32770") != 0) return h;
            }
            // A program that has ended can show no window any more, so the remaining time is not
            // waited out.
            if (!Running()) return nullptr;
            Sleep(50);
        }
        return nullptr;
    }
    // Watches until the program ends: true when it never showed a window.
    bool EndsWithoutWindow(int ms, long* exitCode) {
        bool shown = false;
        // Any window visible at one of these looks counts, dialogs and the splash included, unlike
        // in WaitWindow.
        for (int waited = 0; waited < ms && Running(); waited += 20) {
            if (!VisibleWindowsOf(Pid()).empty()) shown = true;
            Sleep(20);
        }
        *exitCode = WaitExit(1000);
        return !shown;
    }

private:
    bool ok_ = false;
    // Zeroed, so Pid() is 0 when the start failed.
    PROCESS_INFORMATION pi_ = {};
};

class ProcessTest : public ::testing::Test {
protected:
    // Takes the window title from string 192 of Restring.wui, so the tests follow the table
    // instead of a fixed text. The title is copied to a std::string while the table is in force.
    static void SetUpTestSuite() {
        StartFramework();
        KROOBJ table = LoadUiFile("Restring.wui");
        ScopedStringTable scoped(table);
        title_ = GetResString(192);
    }
    static void TearDownTestSuite() { StopFramework(); }
    static std::string title_;
};
std::string ProcessTest::title_;

std::string ShadowPath() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA's result ends with a backslash, so the name follows directly.
    return std::string(temp) + "~~Shadow.png";
}

// Runs the program twice from one copy: the first run gets a new placement from outside and saves
// it on close, the second must open with that placement.
TEST_F(ProcessTest, StartsShowsItsWindowAndSavesSettingsOnClose) {
    ASSERT_FALSE(title_.empty());
    ProgramCopy copy;
    ASSERT_EQ(GetFileAttributesA(copy.Settings().c_str()), INVALID_FILE_ATTRIBUTES);
    Started program(copy);
    ASSERT_TRUE(program.Ok());
    HWND main = program.WaitWindow(title_, 30000);
    ASSERT_NE(main, nullptr);
    EXPECT_NE(GetMenu(main), nullptr);
    // The drop-shadow picture waits in the temporary folder while the program runs.
    EXPECT_NE(GetFileAttributesA(ShadowPath().c_str()), INVALID_FILE_ATTRIBUTES);

    SetWindowPos(main, nullptr, 30, 40, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    // The resize goes to another process and may take effect late; up to 50 looks of 20 ms give it
    // a second.
    for (int i = 0; i < 50; ++i) {
        RECT r;
        GetWindowRect(main, &r);
        if (r.right - r.left == 900) break;
        Sleep(20);
    }
    // Posting returns at once, so the bounded WaitExit below decides how long a shutdown may take.
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitExit(30000), 0);

    std::string settings = TempFolder::ReadFile(copy.Settings());
    EXPECT_NE(settings.find("[PositionSize]"), std::string::npos) << settings;
    // Default -1 tells a missing key from a stored value.
    EXPECT_EQ(GetPrivateProfileIntA("PositionSize", "LumvexWidth", -1, copy.Settings().c_str()), 900);
    EXPECT_EQ(GetPrivateProfileIntA("PositionSize", "LumvexHeight", -1, copy.Settings().c_str()), 700);
    EXPECT_EQ(GetPrivateProfileIntA("PositionSize", "LumvexLeft", -1, copy.Settings().c_str()), 30);
    EXPECT_EQ(GetPrivateProfileIntA("PositionSize", "LumvexZoomed", -1, copy.Settings().c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(ShadowPath().c_str()), INVALID_FILE_ATTRIBUTES);

    // The next start takes the saved placement.
    Started again(copy);
    HWND second = again.WaitWindow(title_, 30000);
    ASSERT_NE(second, nullptr);
    RECT r;
    GetWindowRect(second, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.right - r.left, 900);
    PostMessageA(second, WM_CLOSE, 0, 0);
    EXPECT_EQ(again.WaitExit(30000), 0);
}

TEST_F(ProcessTest, SecondInstanceBringsTheFirstForwardAndEnds) {
    ProgramCopy copy;
    Started first(copy);
    HWND main = first.WaitWindow(title_, 30000);
    ASSERT_NE(main, nullptr);
    // Minimized first, so that being brought forward can be seen as the window no longer being
    // iconic.
    ShowWindow(main, SW_MINIMIZE);
    for (int i = 0; i < 100 && !IsIconic(main); ++i) Sleep(20);
    ASSERT_TRUE(IsIconic(main));

    Started second(copy, "\"C:\\some file.jpg\"");
    ASSERT_TRUE(second.Ok());
    long code = -2;
    EXPECT_TRUE(second.EndsWithoutWindow(30000, &code));
    EXPECT_EQ(code, 0);
    for (int i = 0; i < 100 && IsIconic(main); ++i) Sleep(20);
    EXPECT_FALSE(IsIconic(main));
    EXPECT_TRUE(first.Running());

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitExit(30000), 0);
}

struct BrokenFolder {
    const char* what;
    const char* file;      // file of the UI folder to change
    const char* content;   // nullptr: remove it
};

// Each case damages one file in a fresh copy. The process itself still starts, so Ok() holds; the
// failure shows as a quiet end with exit code 0.
TEST_F(ProcessTest, BrokenUiFolderEndsWithZeroAndNoWindow) {
    const BrokenFolder cases[] = {
        {"missing string table", "Restring.wui", nullptr},
        {"malformed string table line", "Restring.wui", "wui 1\nstring 192 \"Lumora\nstring 43 \"x\"\n"},
        {"string table that is not one", "Restring.wui", "\x01\x02\x03 garbage"},
        {"missing main form", "Main.wui", nullptr},
        {"malformed main form", "Main.wui", "wui 1\nvbox root {\n  buton Btn_x\n}\n"},
    };
    for (const auto& c : cases) {
        ProgramCopy copy;
        std::string path = copy.Ui() + "\\" + c.file;
        if (c.content) TempFolder::WriteFile(path, c.content);
        else DeleteFileA(path.c_str());
        Started program(copy);
        ASSERT_TRUE(program.Ok()) << c.what;
        long code = -2;
        EXPECT_TRUE(program.EndsWithoutWindow(30000, &code)) << c.what;
        EXPECT_EQ(code, 0) << c.what;
    }
}

TEST_F(ProcessTest, GarbageSettingsAndOddCommandLinesStillStart) {
    ProgramCopy copy;
    std::string garbage;
    // 31 is odd, so each run of 256 steps yields every byte value once, zero and line breaks
    // included: 7, 38, 69 and so on.
    for (int i = 0; i < 5000; ++i) garbage += (char)((i * 31 + 7) % 256);
    garbage += "\r\n[PositionSize]\r\nLumvexWidth=abc\r\nLumvexLeft=99999999999999\r\n";
    TempFolder::WriteFile(copy.Settings(), garbage);
    const std::string lines[] = {
        std::string(2000, 'x'),
        "\"" + std::string(400, 'y') + "\\z.jpg\" more",
        "\"C:\\no such folder\\file.K7R\"",
        "\"\"",
    };
    // One copy serves all four lines, so only the first start meets the garbage as written; later
    // ones find the file as the previous run left it.
    for (const auto& args : lines) {
        Started program(copy, args);
        HWND main = program.WaitWindow(title_, 30000);
        ASSERT_NE(main, nullptr) << args.substr(0, 40);
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitExit(30000), 0) << args.substr(0, 40);
    }
    // The placement was written over the garbage values.
    EXPECT_GT(GetPrivateProfileIntA("PositionSize", "LumvexWidth", -1, copy.Settings().c_str()), 0);
}

TEST(ProgramFile, LargeAddressAwareGuiProgram) {
    std::string exe = ProgramFolder() + "\\Lumora.exe";
    std::string bytes = TempFolder::ReadFile(exe);
    // The headers are read through pointers into the buffer, so an empty or tiny file has to stop
    // here.
    ASSERT_GT(bytes.size(), 0x200u);
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)bytes.data();
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const IMAGE_NT_HEADERS32* nt = (const IMAGE_NT_HEADERS32*)(bytes.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    // With this flag a 32-bit process can get addresses above 2 GB.
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // The program carries its own icon.
    HMODULE data = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(FindResourceA(data, MAKEINTRESOURCEA(1), (LPCSTR)RT_GROUP_ICON), nullptr);
    FreeLibrary(data);
}

}  // namespace
