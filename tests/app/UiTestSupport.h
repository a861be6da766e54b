// Shared set-up of the tests that use the UI engine: the framework started
// once per program, and UI files written into the program's UI folder for
// the time of one test.
#pragma once
#include <windows.h>
#include <string>
#include <stdio.h>

#include "KroCore.h"
#include "KroUI.h"
#include "Resources.h"

inline void StartFramework() {
    Kro0InitCore();
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitCommonET();
    Kro0InitImage();
    Kro0InitInter();
}

inline void StopFramework() {
    Kro0UninitInter();
    Kro0UninitImage();
    Kro0UninitCommonET();
    Kro0UninitCommon();
    Kro0UninitEngine();
    Kro0UninitCore();
}

inline std::string UiFolder() {
    char folder[MAX_PATH];
    GetUiFolder(folder, sizeof folder);
    return folder;
}

// A UI file of the program's UI folder that exists while the object lives.
class ScopedUiFile {
public:
    ScopedUiFile(const std::string& name, const std::string& text) : name_(name) {
        CreateDirectoryA(UiFolder().c_str(), nullptr);
        FILE* f = fopen(Path().c_str(), "wb");
        if (f) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
    }
    ~ScopedUiFile() { DeleteFileA(Path().c_str()); }
    std::string Path() const { return UiFolder() + name_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// Makes `table` the program's string table for the life of the object.
class ScopedStringTable {
public:
    explicit ScopedStringTable(KROOBJ table) : saved_(g_StringTable) { g_StringTable = table; }
    ~ScopedStringTable() {
        if (g_StringTable != saved_) Kro0Release(g_StringTable);
        g_StringTable = saved_;
    }

private:
    KROOBJ saved_;
};
