// The thumbnail cache index: maps an image file's path to a ready-made
// thumbnail file, read from "VntCache.xml", so that the folder loader can
// decode the small file instead of the image itself. The program only ever
// reads the file: nothing writes it.
#pragma once
#include <stdint.h>
#include <map>
#include <string>
#include <windows.h>

class CThumbCacheIndex {
public:
    struct Entry {
        std::string CacheFile;  // path of the cached thumbnail file
        int32_t     FileTime;   // the source's last-write time in the seconds form
        uint32_t    FileSize;   // the source's size, low 32 bits
    };

    CThumbCacheIndex() = default;
    virtual ~CThumbCacheIndex() = default;
    CThumbCacheIndex(const CThumbCacheIndex&) = delete;
    CThumbCacheIndex& operator=(const CThumbCacheIndex&) = delete;

    // Empties the map and reads the index file; entries whose cached file is
    // gone or whose source changed are left out. 1 when the document loaded
    // and was walked, 0 otherwise (entries read before a failure stay).
    int Load(const char* path);
    // The cached thumbnail file of a source (outCacheFile, when not null,
    // holds MAX_PATH bytes). 1, or 0 when there is none or the source has
    // changed since; a source that can no longer be read is still served.
    int Lookup(const char* sourcePath, char* outCacheFile) const;
    // Adds an entry or replaces the fields of an existing one.
    void Insert(const char* sourcePath, const Entry& entry);
    // Nothing stores the index: always 0.
    int Save(const char* path) const;

    // 1 when a directory search for path finds something.
    static int FileExists(const char* path);
    // A file time in the index's seconds form: the UTC calendar fields with
    // the month number 1..12 left as it is (so one month after the true
    // time), turned into seconds by the C library's local-time conversion.
    // 0 when the time cannot be converted.
    static int32_t FileTimeToSeconds(const FILETIME& time);

    size_t GetCount() const { return m_Map.size(); }

private:
    std::map<std::string, Entry> m_Map;
};
