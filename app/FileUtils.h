// Small path, file and special-folder helpers on 8-bit (ANSI) paths of at
// most MAX_PATH bytes. None keeps state. A path that does not fit in MAX_PATH
// bytes is refused (0, empty outputs), never truncated into another path.
#pragma once
#include <windows.h>
#include <stdint.h>

// ---- path parts ----

// Splits a path as _splitpath does into the non-null outputs (each MAX_PATH
// bytes; the drive at least 3). A network path "\\server\share\..." gives
// "\" as drive and the rest, from its second backslash on, as directory.
// 0 for a null or over-long path.
int SplitPathParts(const char* path, char* drive, char* dir, char* name, char* ext);
// Joins parts as _makepath does; a drive "\" (network) is followed by the
// directory. No dot without an extension. 0 for a null output or when the
// result does not fit in `size` bytes (the output is then empty).
int MakePathFromParts(char* out, const char* drive, const char* dir, const char* name,
                      const char* ext, int size = MAX_PATH);

// These copy at most len - 1 bytes and always terminate the output; 0 for a
// null or over-long path, a null output or len < 1, else 1.
int GetFileExtension(const char* path, char* out, int len);          // without the dot
int RemoveFileExtension(const char* path, char* out, int len);
int ReplaceFileExtension(const char* path, const char* ext, char* out, int len);
int GetFileNameWithExtension(const char* path, char* out, int len);
int GetFileDirectory(const char* path, char* out, int len);          // with the trailing backslash

// ---- program folder ----

// Drive and directory of the program file, without the trailing backslash
// (out: MAX_PATH bytes).
void GetExeDirectory(char* out);
int  QueryExeDirectory(char* out);
// Rewrites path (MAX_PATH bytes) in place as "<program folder>\<name><ext>".
// 0 when the result would not fit (the path is then left unchanged).
int  MoveToExeDirectory(char* path);

// ---- files ----

int FileExists(const char* path);            // FindFirstFileA finds a match (wildcards match too)
int PathExists(const char* path);            // GetFileAttributesA succeeds
int HasWildcards(const char* path);          // '*' or '?' anywhere in the path
int IsUsableDirectory(const char* path);     // existing directory, no "..." in the path
int IsValidFileNameChars(const char* name);  // nothing PathGetCharTypeA refuses; "" passes
int GetCheckedFullPath(const char* path, char* out);   // out: MAX_PATH bytes
// The file's size in bytes (64-bit, files over 4 GB included); 0 on failure.
uint64_t FileSizeOf64(const char* path);
// The same in 32 bits for callers that only handle smaller files: a file of
// 4 GB or more answers 0xFFFFFFFF (never a smaller, wrong size); 0 on failure.
unsigned FileSizeOf(const char* path);
int IsFileWritable(const char* path);        // attributes can be read and written back
int IsBrowsableFolder(const char* path);     // existing directory: a drive root or not hidden+system

// Moves files to the recycle bin without the system's confirmation. With
// single set, `paths` is one existing path; otherwise a list of paths, each
// ended by a NUL, the list by an empty string. A path with wildcard
// characters, a relative path or an empty list is refused (0): only the named
// files are ever deleted. 1 when the shell reports success.
int DeleteToRecycleBin(const char* paths, int single);

// The "\StringFileInfo\<translation>\FILEVERSION" value of a module's version
// information, cut to size - 1 bytes; returns its length, 0 without one.
int GetModuleFileVersion(const char* modulePath, char* out, int size);

// Creates every missing folder of a path from the top down: 0 when all exist
// afterwards, -1 for a path shorter than 3 characters (or unusable: too long,
// wildcards), -2 when a folder cannot be created (also when a file stands in
// the way).
int CreateDirectoryPath(const char* path);

// ---- special folders ----

int GetMyPicturesFolder(char* out, int create);
int GetSpecialFolder(char* out, int csidl, int create);
