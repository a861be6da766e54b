// A fresh folder under the temporary folder for one test, removed afterwards.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <string>
#include <stdio.h>

// The destructor deletes everything under path_, so a copy of the object would remove the folder
// while the first still uses it; pass it by reference.
class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int counter = 0;
        char name[MAX_PATH];
        // GetTempPathA ends its result with a backslash. The process id separates parallel runs,
        // the counter separates objects within one run.
        snprintf(name, sizeof name, "%slumora-test-%lu-%d-%lu", base, GetCurrentProcessId(), ++counter,
                 GetTickCount());
        path_ = name;
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() { RemoveTree(path_); }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

    // Binary mode keeps line ends and NULs unchanged. A file that cannot be opened is skipped
    // without a report.
    static void WriteFile(const std::string& path, const std::string& content) {
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
    }
    // An unreadable file and an empty one both give an empty string.
    static std::string ReadFile(const std::string& path) {
        std::string s;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }
    static void RemoveTree(const std::string& path) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string n = fd.cFileName;
                if (n == "." || n == "..") continue;
                std::string full = path + "\\" + n;
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
                else DeleteFileA(full.c_str());
            } while (FindNextFileA(h, &fd));
            // The search handle is closed before RemoveDirectoryA, since an open one can block the
            // removal.
            FindClose(h);
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryA(path.c_str());
    }

private:
    std::string path_;
};
