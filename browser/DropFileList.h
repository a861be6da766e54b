// Collects file paths and builds the CF_HDROP block of them: wide names on
// the NT family (g_IsNT), 8-bit names otherwise.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class CDropFileList {
public:
    // Appends the path to both lists. 0 (nothing added) for an empty path or
    // one of 260 bytes or more, which would not survive the trip whole.
    int Add(const char* path);
    // A movable zero-filled block: DROPFILES {pFiles 20, (0, 0), fNC 0, fWide}
    // and the names, each ended by a NUL, the list by another. Null when the
    // block cannot be made or locked. The caller owns the block.
    HGLOBAL BuildHdrop() const;
    void Clear();
    int Count() const { return (int)m_Paths.size(); }

private:
    std::vector<std::string> m_Paths;
    std::vector<std::wstring> m_WidePaths;
};
