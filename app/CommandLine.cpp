#include "CommandLine.h"
#include "FileUtils.h"

#include <string.h>

void TakeFirstToken(const char* cmdLine, char* out) {
    memset(out, 0, MAX_PATH);
    if (!cmdLine) return;
    const char* p = cmdLine;
    char end = ' ';
    if (*p == '"') {
        ++p;
        end = '"';
    }
    size_t n = 0;
    while (p[n] && p[n] != end && n < MAX_PATH - 1) ++n;
    memcpy(out, p, n);
}

void ParseCommandLine(const char* cmdLine, StartPaths* out) {
    memset(out, 0, sizeof *out);
    TakeFirstToken(cmdLine, out->Token);
    if (!out->Token[0]) return;
    DWORD n = GetLongPathNameA(out->Token, out->LongPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        out->LongPath[0] = 0;
        return;
    }
    char drive[MAX_PATH], dir[MAX_PATH];
    if (SplitPathParts(out->LongPath, drive, dir, nullptr, nullptr))
        MakePathFromParts(out->StartFolder, drive, dir, nullptr, nullptr);
}
