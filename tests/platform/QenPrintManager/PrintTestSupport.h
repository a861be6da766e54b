// Shared by the print manager's and the print preview's tests: folders of
// the build, template folders made for a test, artefacts in
// build/artifacts/print/.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace printtest {

// The folder of the test program (the program folder), with a trailing backslash.
inline std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\') + 1);
}

inline std::string TemplateFolder() { return ProgramFolder() + "Template\\"; }

// build/artifacts/print/ (made when missing), with a trailing backslash.
inline std::string ArtifactFolder() {
    std::string bin = ProgramFolder();
    bin.pop_back();
    std::string folder = bin.substr(0, bin.find_last_of('\\')) + "\\artifacts";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\print";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

// The same folder as a Unix path for the native tools.
inline std::string ArtifactFolderUnix() {
    char out[MAX_PATH * 2] = "";
    std::string win = ArtifactFolder();
    // Wine's Z: drive is the Unix root; other drives are not used by the build.
    if (win.size() > 2 && (win[0] == 'Z' || win[0] == 'z') && win[1] == ':') {
        std::string s = win.substr(2);
        for (char& c : s)
            if (c == '\\') c = '/';
        return s;
    }
    (void)out;
    return "";
}

// A fresh folder under the temporary folder, removed with its files by the destructor.
class TempFolder {
public:
    explicit TempFolder(const char* tag) {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        path_ = std::string(tmp) + "lumora-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount()) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((path_ + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((path_ + fd.cFileName).c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    bool Write(const std::string& name, const std::string& text) const {
        HANDLE h = CreateFileA((path_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD done = 0;
        BOOL ok = WriteFile(h, text.data(), (DWORD)text.size(), &done, nullptr);
        CloseHandle(h);
        return ok && done == text.size();
    }

private:
    std::string path_;
};

}  // namespace printtest
