// Helpers shared by the main window's file operations (deleting, renaming,
// copying, moving, pasting, dropping).
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace fileops {

// String ids of the file operations' messages.
enum {
    kStrTitle = 43,
    kStrRenameFailed = 53,
    kStrProgressTitle = 87,
    kStrExistsLine = 980,
    kStrReplaceQuestion = 981,
    kStrSameFolder = 982,
    kStrIntoItself = 942,
    kStrPathTooLong = 983,
    kStrNotAllDone = 984,
    kStrNotDeleted = 985
};

// A packed list of paths: each ended by a NUL, the list by a second NUL.
// Every path is copied whole or refused: one of MAX_PATH (260) bytes or more
// never goes in cut short.
class PackedList {
public:
    // false (nothing added) for an empty path or one of 260 bytes or more.
    bool Add(const char* path);
    int Count() const { return m_Count; }
    // The list with its final NUL; valid until the next Add.
    const char* Data();

private:
    std::string m_Bytes;
    int m_Count = 0;
};

// The paths of a CF_HDROP block (8-bit or wide names). Paths of 260 bytes or
// more are not returned; *tooLong (when given) receives the first of them.
// false when the block cannot be read.
bool ReadDropPaths(HGLOBAL hdrop, std::vector<std::string>* paths, std::string* tooLong);

// The folder of a path: the text before its last '\', a trailing '\' ignored.
std::string FolderOf(const std::string& path);
// The name after the last '\'.
std::string NameOf(const std::string& path);
// The path made absolute, without a trailing '\' (a drive root keeps "X:\").
std::string NormalFolder(const char* path);
// Multibyte, case-insensitive equality.
bool SamePath(const std::string& a, const std::string& b);
// Whether folder is the folder source or lies below it.
bool IsSameOrBelow(const std::string& folder, const std::string& source);

// The message box over owner: title 43, the first line, the OK button.
void ShowMessage(HWND owner, const char* line1, const char* line2 = nullptr);

}  // namespace fileops
