// Helpers shared by the raw plug-in tests: a private temporary folder, K7R
// fixtures made with the k7rwrite code (and edited entry by entry), item
// lists and pixel means.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "kroFileIO.h"
#include "kroPltfm.h"

#ifdef RAWPLUG_WITH_WRITER
#include "k7r_format.h"
#include "k7rwrite_lib.h"
#endif
#include "TestFiles.h"

namespace rptest {

inline std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    size_t cut = p.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : p.substr(0, cut);
}

inline std::wstring Wide(const std::string& s) {
    wchar_t w[1024];
    kroStrFromCStr(w, s.c_str(), 1024);
    return w;
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::vector<std::string> ListFolder(const std::string& dir, const char* pattern = "*") {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\" + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = fd.cFileName;
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

inline void RemoveFolder(const std::string& dir) {
    for (const std::string& n : ListFolder(dir)) {
        std::string p = dir + "\\" + n;
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(p.c_str());
    }
    RemoveDirectoryA(dir.c_str());
}

using lumoratest::ReadAll;

inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& v) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = v.empty() || fwrite(v.data(), 1, v.size(), f) == v.size();
    return fclose(f) == 0 && ok;
}

// The process's temporary folder is a private one (TMP and TEMP point at
// it), so that the plug-in's temporary files can be counted without other
// programs' files in the way. Set up once per test program.
class PrivateTemp : public ::testing::Environment {
public:
    static std::string& Dir() {
        static std::string dir;
        return dir;
    }
    void SetUp() override {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        Dir() = std::string(base) + "rawplug_tmp_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(Dir().c_str(), nullptr);
        SetEnvironmentVariableA("TMP", Dir().c_str());
        SetEnvironmentVariableA("TEMP", Dir().c_str());
        char now[MAX_PATH];
        GetTempPathA(MAX_PATH, now);
        ASSERT_EQ(Dir() + "\\", std::string(now));
    }
    void TearDown() override { RemoveFolder(Dir()); }
};

// The plug-in's temporary files now in the temporary folder.
inline std::vector<std::string> TempJpegFiles() { return ListFolder(PrivateTemp::Dir(), "~kr*"); }

// A folder of its own for each fixture set.
inline std::string FixtureFolder(const char* name) {
    std::string dir = ProgramFolder() + "\\" + name + "_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// ---- Items ----

struct Item {
    int32_t Id;
    std::vector<uint8_t> Data;
};

struct Items {
    std::vector<Item> List;
    static int32_t Add(int32_t id, int32_t size, const void* data, void* user) {
        Items* it = (Items*)user;
        it->List.push_back({id, std::vector<uint8_t>((const uint8_t*)data, (const uint8_t*)data + size)});
        return 1;
    }
    const std::vector<uint8_t>* Find(int32_t id) const {
        for (const Item& i : List)
            if (i.Id == id) return &i.Data;
        return nullptr;
    }
    // The last item of that id (raw items follow the JPEG's with the same ids).
    const std::vector<uint8_t>* Last(int32_t id) const {
        const std::vector<uint8_t>* r = nullptr;
        for (const Item& i : List)
            if (i.Id == id) r = &i.Data;
        return r;
    }
    int Count(int32_t id) const {
        int n = 0;
        for (const Item& i : List) n += i.Id == id;
        return n;
    }
    int IndexOf(int32_t id, int from = 0) const {
        for (size_t i = (size_t)from; i < List.size(); ++i)
            if (List[i].Id == id) return (int)i;
        return -1;
    }
};

inline int32_t TypeOf(const std::vector<uint8_t>& v) {
    int32_t t = -1;
    if (v.size() >= 6) memcpy(&t, v.data() + v.size() - 4, 4);
    return t;
}

inline bool TrailerOk(const std::vector<uint8_t>& v) {
    return v.size() >= 6 && v[v.size() - 6] == 0 && v[v.size() - 5] == 0;
}

// The text of a string item (UTF-16 characters below 256 only), or "<not text>".
inline std::string Text(const std::vector<uint8_t>* v) {
    if (!v || v->size() < 6 || TypeOf(*v) != KRO_IO_TYPE_STRING || !TrailerOk(*v) || (v->size() - 6) % 2)
        return "<not text>";
    std::string s;
    for (size_t i = 0; i + 1 < v->size() - 6; i += 2) {
        uint16_t c = (uint16_t)((*v)[i] | ((*v)[i + 1] << 8));
        s += c < 256 ? (char)c : '?';
    }
    return s;
}

// Numbers of an item: "n/d" for rationals, "a,b" for several values.
inline std::string Number(const std::vector<uint8_t>* v) {
    if (!v || v->size() < 6 || !TrailerOk(*v)) return "<none>";
    const int32_t t = TypeOf(*v);
    const uint8_t* p = v->data();
    const size_t n = v->size() - 6;
    std::string out;
    char buf[64];
    auto sep = [&]() {
        if (!out.empty()) out += ",";
    };
    switch (t) {
    case KRO_IO_TYPE_SHORT:
        for (size_t i = 0; i + 2 <= n; i += 2) {
            int16_t x;
            memcpy(&x, p + i, 2);
            sep();
            snprintf(buf, sizeof buf, "%d", x);
            out += buf;
        }
        return n % 2 ? "<odd>" : out;
    case KRO_IO_TYPE_LONG:
        for (size_t i = 0; i + 4 <= n; i += 4) {
            int32_t x;
            memcpy(&x, p + i, 4);
            sep();
            snprintf(buf, sizeof buf, "%d", x);
            out += buf;
        }
        return n % 4 ? "<odd>" : out;
    case KRO_IO_TYPE_RATIONAL:
    case KRO_IO_TYPE_SRATIONAL:
        for (size_t i = 0; i + 8 <= n; i += 8) {
            int32_t a, b;
            memcpy(&a, p + i, 4);
            memcpy(&b, p + i + 4, 4);
            sep();
            if (t == KRO_IO_TYPE_RATIONAL) snprintf(buf, sizeof buf, "%u/%u", (uint32_t)a, (uint32_t)b);
            else snprintf(buf, sizeof buf, "%d/%d", a, b);
            out += buf;
        }
        return n % 8 ? "<odd>" : out;
    case KRO_IO_TYPE_BYTES:
        for (size_t i = 0; i < n; ++i) {
            sep();
            snprintf(buf, sizeof buf, "%u", p[i]);
            out += buf;
        }
        return out;
    }
    return "<type " + std::to_string(t) + ">";
}

inline uint32_t Bare32(const std::vector<uint8_t>* v) {
    uint32_t x = 0xFFFFFFFFu;
    if (v && v->size() == 4) memcpy(&x, v->data(), 4);
    return x;
}

// ---- Pixels ----

// Mean B, G, R of a rectangle of 24-bit rows, reported as R, G, B.
inline void MeanRgb(const uint8_t* rows, int32_t stride, int x0, int y0, int x1, int y1, double out[3]) {
    double s[3] = {0, 0, 0};
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = rows + (size_t)y * stride + 3 * x;
            s[0] += p[2];
            s[1] += p[1];
            s[2] += p[0];
            ++n;
        }
    for (int c = 0; c < 3; ++c) out[c] = n ? s[c] / n : -1;
}

struct HeldPixels {
    KroIOPixels Px{};
    ~HeldPixels() {
        if (Px.Block) kroHeapFree(0, Px.Block);
    }
};

#ifdef RAWPLUG_WITH_WRITER

// ---- Fixtures ----

inline std::vector<uint8_t> MakeK7RBytes(int w, int h, const std::string& meta = "") {
    k7rw::Options o = k7rw::DefaultOptions();
    std::string err;
    std::vector<uint8_t> file;
    if (!meta.empty() && !k7rw::ApplyMetadataText(meta, o, &err)) {
        ADD_FAILURE() << "metadata: " << err;
        return file;
    }
    if (!k7rw::BuildK7R(k7rw::MakeSyntheticScene(w, h), o, file, &err)) ADD_FAILURE() << "k7rwrite: " << err;
    return file;
}

// The entries of a file with their data, for rebuilding it with changes.
inline std::vector<k7r::OutputEntry> EntriesOf(const std::vector<uint8_t>& file) {
    std::vector<k7r::OutputEntry> out;
    k7r::MemorySource src(file.data(), file.size());
    k7r::RawFileInfo info;
    std::string err;
    if (!k7r::ParseRawFile(src, info, &err)) {
        ADD_FAILURE() << "fixture does not parse: " << err;
        return out;
    }
    for (const k7r::IfdEntry& e : info.Entries) {
        k7r::OutputEntry o{e.Tag, e.Type, e.Count, {}};
        o.Data.resize(e.DataSize());
        if (e.IsInline()) {
            uint8_t v[4];
            memcpy(v, &e.Value, 4);
            memcpy(o.Data.data(), v, o.Data.size());
        } else {
            memcpy(o.Data.data(), file.data() + e.Value, o.Data.size());
        }
        out.push_back(o);
    }
    return out;
}

inline std::vector<uint8_t> Rebuild(const std::vector<k7r::OutputEntry>& entries) {
    std::vector<uint8_t> out;
    std::string err;
    if (!k7r::BuildRawFile(entries, out, &err)) ADD_FAILURE() << "rebuild: " << err;
    return out;
}

inline std::vector<uint8_t> WithoutTags(const std::vector<uint8_t>& file, std::initializer_list<uint16_t> tags) {
    std::vector<k7r::OutputEntry> e = EntriesOf(file), kept;
    for (const auto& x : e)
        if (std::find(tags.begin(), tags.end(), x.Tag) == tags.end()) kept.push_back(x);
    return Rebuild(kept);
}

// The file with its property block replaced (the block is encoded as given,
// without the writer's checks).
inline std::vector<uint8_t> WithProperties(const std::vector<uint8_t>& file, const k7r::PropertyList& props) {
    std::vector<k7r::OutputEntry> e = EntriesOf(file);
    for (auto& x : e)
        if (x.Tag == k7r::TAG_PROPERTY_BLOCK) {
            x.Data = k7r::EncodePropertyBlock(props);
            x.Count = (uint32_t)x.Data.size();
        }
    return Rebuild(e);
}

inline k7r::PropertyList PropertiesOf(const std::vector<uint8_t>& file) {
    k7r::MemorySource src(file.data(), file.size());
    k7r::RawFileInfo info;
    k7r::ParseRawFile(src, info, nullptr);
    return info.Properties;
}

// Byte position of the IFD entry of `tag` in a file, or 0.
inline size_t EntryPosition(const std::vector<uint8_t>& file, uint16_t tag) {
    if (file.size() < 14) return 0;
    uint32_t ifd;
    memcpy(&ifd, file.data() + 8, 4);
    if ((size_t)ifd + 2 > file.size()) return 0;
    uint16_t n;
    memcpy(&n, file.data() + ifd, 2);
    for (uint32_t i = 0; i < n; ++i) {
        size_t p = (size_t)ifd + 2 + 12 * i;
        if (p + 12 > file.size()) return 0;
        uint16_t t;
        memcpy(&t, file.data() + p, 2);
        if (t == tag) return p;
    }
    return 0;
}

#endif  // RAWPLUG_WITH_WRITER

}  // namespace rptest
