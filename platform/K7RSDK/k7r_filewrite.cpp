// Safe rewriting of a K7R file's property block.
//
// The file is locked against other writers of this machine (named mutex per
// path), its current block re-read, the changed names merged in, the whole
// file written beside the old one, read back and compared, and only then
// swapped in with MoveFileExA (ReplaceFileA as the fallback). A read-only
// file is written with its attribute lifted and gets its attributes back.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "k7r_session.h"

namespace k7r {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_H(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_H; }
    bool Valid() const { return m_H != INVALID_HANDLE_VALUE && m_H != nullptr; }
    void Close() {
        if (Valid()) CloseHandle(m_H);
        m_H = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_H;
};

class WriteLock {
public:
    explicit WriteLock(const std::string& fullPath) {
        uint64_t h = 1469598103934665603ull;
        for (char c : fullPath) {
            char u = c == '/' ? '\\' : (char)toupper((unsigned char)c);
            h ^= (uint8_t)u;
            h *= 1099511628211ull;
        }
        char name[64];
        snprintf(name, sizeof name, "K7RSDK.write.%08lx%08lx", (unsigned long)(h >> 32), (unsigned long)h);
        m_Mutex = CreateMutexA(nullptr, FALSE, name);
        if (m_Mutex) {
            DWORD r = WaitForSingleObject(m_Mutex, 60000);
            m_Held = (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED);
        }
    }
    ~WriteLock() {
        if (m_Held) ReleaseMutex(m_Mutex);
        if (m_Mutex) CloseHandle(m_Mutex);
    }
    bool Held() const { return m_Held; }

private:
    HANDLE m_Mutex = nullptr;
    bool m_Held = false;
};

// How long a swap waits for readers of the original: 100 x 20 ms.
constexpr int kSwapAttempts = 100;
constexpr DWORD kSwapPauseMs = 20;

bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

bool WriteAll(HANDLE h, const void* data, size_t size) {
    const uint8_t* p = (const uint8_t*)data;
    while (size) {
        DWORD chunk = (DWORD)std::min<size_t>(size, 1u << 20), done = 0;
        if (!WriteFile(h, p, chunk, &done, nullptr) || done != chunk) return false;
        p += chunk;
        size -= chunk;
    }
    return true;
}

// CRC-32 of a range of a source.
bool RangeCrc(ByteSource& src, uint64_t offset, uint64_t size, uint32_t& crc) {
    std::vector<uint8_t> buf(1u << 20);
    crc = 0;
    while (size) {
        size_t chunk = (size_t)std::min<uint64_t>(size, buf.size());
        if (!src.Read(offset, buf.data(), chunk)) return false;
        crc = Crc32(buf.data(), chunk, crc);
        offset += chunk;
        size -= chunk;
    }
    return true;
}

struct Written {
    std::vector<IfdEntry> Entries;
    std::vector<uint32_t> Crcs;  // of each out-of-line block as copied
};

// Writes the new file: the source's entries with the property block replaced.
bool WriteRewritten(ByteSource& src, const RawFileInfo& info, const std::vector<uint8_t>& block, HANDLE out,
                    Written& w, std::string* error) {
    std::vector<uint16_t> tags;
    std::vector<uint32_t> sizes, offsets;
    w.Entries = info.Entries;
    for (auto& e : w.Entries) {
        if (e.Tag == TAG_PROPERTY_BLOCK) e.Count = (uint32_t)block.size();
        tags.push_back(e.Tag);
        sizes.push_back(e.DataSize());
    }
    uint64_t total = LayoutEntries(tags, sizes, offsets);
    if (total > 0xFFFFFFF0ull) return Fail(error, "file would be too large");
    for (size_t i = 0; i < w.Entries.size(); ++i)
        if (!w.Entries[i].IsInline()) w.Entries[i].Value = offsets[i];
    std::vector<uint8_t> head = BuildHeaderAndIfd(w.Entries);
    if (!WriteAll(out, head.data(), head.size())) return Fail(error, "write failed");
    uint64_t pos = head.size();
    std::vector<uint8_t> buf(1u << 20);
    w.Crcs.assign(w.Entries.size(), 0);
    for (size_t i = 0; i < w.Entries.size(); ++i) {
        const IfdEntry& ne = w.Entries[i];
        if (ne.IsInline()) continue;
        static const uint8_t zeros[16] = {0};
        if (ne.Value < pos || ne.Value - pos > 16) return Fail(error, "layout error");
        if (!WriteAll(out, zeros, (size_t)(ne.Value - pos))) return Fail(error, "write failed");
        pos = ne.Value;
        if (ne.Tag == TAG_PROPERTY_BLOCK) {
            if (!WriteAll(out, block.data(), block.size())) return Fail(error, "write failed");
            w.Crcs[i] = Crc32(block.data(), block.size());
            pos += block.size();
            continue;
        }
        const IfdEntry& oe = info.Entries[i];
        uint64_t off = oe.Value, left = oe.DataSize();
        uint32_t crc = 0;
        while (left) {
            size_t chunk = (size_t)std::min<uint64_t>(left, buf.size());
            if (!src.Read(off, buf.data(), chunk)) return Fail(error, "read failed");
            crc = Crc32(buf.data(), chunk, crc);
            if (!WriteAll(out, buf.data(), chunk)) return Fail(error, "write failed");
            off += chunk;
            left -= chunk;
            pos += chunk;
        }
        w.Crcs[i] = crc;
    }
    if (pos != total) return Fail(error, "layout error");
    if (!FlushFileBuffers(out)) return Fail(error, "flush failed");
    return true;
}

// Reads the written file back and compares it with what was meant.
bool CheckWritten(const std::string& tmp, const Written& w, const PropertyList& merged, std::string* error) {
    Handle h(CreateFileA(tmp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h.Valid()) return Fail(error, "cannot reopen the new file");
    FileSource src(h.Get());
    RawFileInfo info;
    if (!ParseRawFile(src, info, error)) return false;
    if (info.Entries.size() != w.Entries.size()) return Fail(error, "new file differs");
    for (size_t i = 0; i < w.Entries.size(); ++i) {
        const IfdEntry &a = info.Entries[i], &b = w.Entries[i];
        if (a.Tag != b.Tag || a.Type != b.Type || a.Count != b.Count || a.Value != b.Value)
            return Fail(error, "new file differs");
        if (a.IsInline()) continue;
        uint32_t crc;
        if (!RangeCrc(src, a.Value, a.DataSize(), crc) || crc != w.Crcs[i])
            return Fail(error, "new file's data differs");
    }
    if (info.Properties != merged) return Fail(error, "new file's properties differ");
    return true;
}

}  // namespace

bool UpdateFileProperties(const std::string& path, const PropertyList& changes, PropertyList& merged,
                          std::string* error) {
    char full[MAX_PATH];
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, &filePart);
    if (n == 0 || n >= MAX_PATH || !filePart) return Fail(error, "bad path");
    std::string fullPath(full);
    std::string dir(full, filePart - full);

    WriteLock lock(fullPath);
    if (!lock.Held()) return Fail(error, "cannot lock the file for writing");

    DWORD attrs = GetFileAttributesA(full);
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return Fail(error, "no such file");
    const bool readOnly = (attrs & FILE_ATTRIBUTE_READONLY) != 0;
    struct RestoreAttributes {
        const char* path;
        DWORD attrs;
        bool active;
        ~RestoreAttributes() {
            if (active) SetFileAttributesA(path, attrs);
        }
    } restore{full, attrs, false};
    if (readOnly) {
        if (!SetFileAttributesA(full, attrs & ~FILE_ATTRIBUTE_READONLY)) return Fail(error, "cannot lift read-only");
        restore.active = true;
    }

    Handle in(CreateFileA(full, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Valid()) return Fail(error, "cannot open the file");
    FileSource src(in.Get());
    RawFileInfo info;
    if (!ParseRawFile(src, info, error)) return false;

    merged = info.Properties;
    for (const auto& it : changes.Items()) {
        if (!IsValidPropertyName(it.first) || !IsValidPropertyValue(it.second))
            return Fail(error, "invalid property");
        merged.Set(it.first, it.second);
    }
    if (merged.Size() > kMaxProperties) return Fail(error, "too many properties");
    std::vector<uint8_t> block = EncodePropertyBlock(merged);

    char tmp[MAX_PATH];
    if (!GetTempFileNameA(dir.c_str(), "k7r", 0, tmp)) return Fail(error, "cannot create a file beside the original");
    std::string tmpPath(tmp);
    struct RemoveTemp {
        std::string path;
        bool active = true;
        ~RemoveTemp() {
            if (active) {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        }
    } removeTemp{tmpPath};

    Written written;
    {
        Handle out(CreateFileA(tmp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.Valid()) return Fail(error, "cannot write beside the original");
        if (!WriteRewritten(src, info, block, out.Get(), written, error)) return false;
        // The file keeps its creation time; its write time is now.
        FILETIME created;
        if (GetFileTime(in.Get(), &created, nullptr, nullptr)) SetFileTime(out.Get(), &created, nullptr, nullptr);
    }
    if (!CheckWritten(tmpPath, written, merged, error)) return false;
    in.Close();

    // A rename over the original is the atomic swap. When someone holds the
    // original without sharing it, neither a rename nor ReplaceFileA can
    // succeed (and some ReplaceFileA versions leave a stray backup behind),
    // so ReplaceFileA is only the second try for other refusals.
    // A reader (a thumbnail or a preview being made) holds the file only for
    // moments, but while it does the rename is refused: try again for a while
    // before giving up.
    bool swapped = false;
    for (int attempt = 0; !swapped; ++attempt) {
        swapped = MoveFileExA(tmp, full, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (swapped) break;
        DWORD why = GetLastError();
        if (why != ERROR_SHARING_VIOLATION && why != ERROR_ACCESS_DENIED && why != ERROR_LOCK_VIOLATION) {
            swapped = ReplaceFileA(full, tmp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
            break;
        }
        if (attempt >= kSwapAttempts) break;
        Sleep(kSwapPauseMs);
    }
    if (!swapped) return Fail(error, "cannot replace the original");
    removeTemp.active = false;
    // The new file carries the original's attributes, read-only included.
    SetFileAttributesA(full, attrs);
    restore.active = false;
    return true;
}

}  // namespace k7r
