// The program's command line: an optional path as the first token, quoted or
// up to the first blank.
#pragma once
#include <windows.h>

struct StartPaths {
    char Token[MAX_PATH];        // the first token, without quotes, at most 259 characters
    char LongPath[MAX_PATH];     // its long form; empty when there is no such file or folder
    char StartFolder[MAX_PATH];  // drive and directory of the long form, with the trailing backslash
};

// The first token of a command line into `out` (MAX_PATH bytes, zeroed):
// after a leading double quote up to the closing quote or the end; else up to
// the first blank or the end; at most MAX_PATH - 1 characters are kept.
void TakeFirstToken(const char* cmdLine, char* out);

// The token, its long form (GetLongPathNameA) and the start folder.
void ParseCommandLine(const char* cmdLine, StartPaths* out);
