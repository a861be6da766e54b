// Helpers shared by the K7R tests: temporary folders, fixtures made with the
// k7rwrite code, file reading.
#pragma once
#include <windows.h>

#include <stdio.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "k7rwrite_lib.h"
#include "TestFiles.h"

namespace k7rtest {

// Small helpers that create, list and remove a temporary folder, write K7R files of the synthetic
// scene, and look up directory entries in raw bytes. A test calls TempFolder first, fills the
// folder through MakeK7R or WriteAll and ends with RemoveFolder. Failed lookups come back as 0, an
// empty list or a null pointer, which the caller has to check.
inline std::string TempFolder(const char* name) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // GetTempPathA ends its result with a backslash, so the name follows directly. The process id
    // keeps test programs that run side by side apart.
    std::string dir = std::string(tmp) + name + "_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

using lumoratest::ReadAll;

inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& v) { return k7rw::WriteBytes(path, v); }

inline void RemoveFolder(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string n = fd.cFileName;
            if (n == "." || n == "..") continue;
            std::string p = dir + "\\" + n;
            // DeleteFileA refuses read-only files, so the attribute is cleared first.
            SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(p.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    // Succeeds only on an empty folder. The loop does not descend, so a subfolder would keep the
    // folder in place.
    RemoveDirectoryA(dir.c_str());
}

inline std::vector<std::string> ListFolder(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = fd.cFileName;
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

// Writes a K7R file of the synthetic scene with extra metadata lines.
inline bool MakeK7R(const std::string& path, int w, int h, const std::string& meta = "") {
    k7rw::Options o = k7rw::DefaultOptions();
    std::string err;
    if (!meta.empty() && !k7rw::ApplyMetadataText(meta, o, &err)) {
        fprintf(stderr, "metadata: %s\n", err.c_str());
        return false;
    }
    k7rw::Scene s = k7rw::MakeSyntheticScene(w, h);
    if (!k7rw::WriteK7RFile(path, s, o, &err)) {
        fprintf(stderr, "k7rwrite: %s\n", err.c_str());
        return false;
    }
    return true;
}

// Byte offset of the directory entry of `tag` in a K7R file, 0 when there is none.
inline size_t EntryPos(const std::vector<uint8_t>& f, uint16_t tag) {
    if (f.size() < 12) return 0;
    const uint32_t ifd = f[8] | (f[9] << 8) | (f[10] << 16) | ((uint32_t)f[11] << 24);
    // Summed in 64 bits, because an offset near 4 GB would wrap in 32 bits and pass.
    if ((uint64_t)ifd + 2 > f.size()) return 0;
    const uint16_t n = (uint16_t)(f[ifd] | (f[ifd + 1] << 8));
    for (uint32_t i = 0; i < n; ++i) {
        const size_t p = ifd + 2 + 12 * (size_t)i;
        if (p + 12 > f.size()) return 0;
        if ((f[p] | (f[p + 1] << 8)) == tag) return p;
    }
    return 0;
}

// The pointer leads into v, so it is valid only while v lives and is not resized.
inline const k7rw::Patch* FindPatch(const std::vector<k7rw::Patch>& v, const char* name) {
    for (const auto& p : v)
        if (p.Name == name) return &p;
    return nullptr;
}

}  // namespace k7rtest
