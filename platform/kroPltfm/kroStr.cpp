// Bounded string conversion and copying, and the small file helpers.
#include "kroPltfm.h"

#include <windows.h>
#include <string.h>
#include <wchar.h>
#include <string>

namespace {

// Length of the longest prefix of an ANSI text of `len` bytes that fits into
// `room` bytes without cutting a double-byte character in two.
int FitAnsi(const char* text, int len, int room) {
    // A lead byte cannot be told from a trail byte by looking backwards, so the walk starts at the
    // front and steps over whole characters up to the cut.
    if (len <= room) return len;
    int pos = 0;
    while (pos < len) {
        // A lead byte in the last position has no partner; the test on pos + 1 counts it as one
        // byte, so pos cannot run past len.
        int step = IsDBCSLeadByteEx(CP_ACP, (BYTE)text[pos]) && pos + 1 < len ? 2 : 1;
        // With a double-byte character at offsets 2 and 3 and room for 3 bytes, pos is 2, 2 + 2
        // exceeds 3 and the result is 2.
        if (pos + step > room) break;
        pos += step;
    }
    return pos;
}

// The same for UTF-16: a surrogate pair stays whole.
int FitWide(const wchar_t* text, int len, int room) {
    if (len <= room) return len;
    int n = room;
    // A high surrogate as the last unit kept would lose its partner at text[n], so it is dropped
    // too.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) n--;
    return n;
}

}  // namespace

extern "C" {

int kroStrToCStr(char* dst, const wchar_t* src, int dstSize) {
    if (!dst || dstSize <= 0) return 0;
    dst[0] = 0;
    if (!src || !src[0]) return 0;
    int srcLen = (int)wcslen(src);
    int need = WideCharToMultiByte(CP_ACP, 0, src, srcLen, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return 0;
    if (need <= dstSize - 1) {
        int n = WideCharToMultiByte(CP_ACP, 0, src, srcLen, dst, dstSize - 1, nullptr, nullptr);
        if (n < 0) n = 0;
        dst[n] = 0;
        return n;
    }
    // WideCharToMultiByte fails on a buffer that is too small instead of filling it partly, so
    // long text is converted whole and cut afterwards. dst is already empty should this path fail.
    std::string full;
    try {
        full.resize((size_t)need);
    } catch (...) {
        return 0;
    }
    int n = WideCharToMultiByte(CP_ACP, 0, src, srcLen, &full[0], need, nullptr, nullptr);
    if (n <= 0) return 0;
    n = FitAnsi(full.data(), n, dstSize - 1);
    memcpy(dst, full.data(), (size_t)n);
    dst[n] = 0;
    return n;
}

int kroStrFromCStr(wchar_t* dst, const char* src, int dstChars) {
    if (!dst || dstChars <= 0) return 0;
    dst[0] = 0;
    if (!src || !src[0]) return 0;
    int srcLen = (int)strlen(src);
    int need = MultiByteToWideChar(CP_ACP, 0, src, srcLen, nullptr, 0);
    if (need <= 0) return 0;
    if (need <= dstChars - 1) {
        int n = MultiByteToWideChar(CP_ACP, 0, src, srcLen, dst, dstChars - 1);
        if (n < 0) n = 0;
        dst[n] = 0;
        return n;
    }
    std::wstring full;
    try {
        full.resize((size_t)need);
    } catch (...) {
        return 0;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, src, srcLen, &full[0], need);
    if (n <= 0) return 0;
    n = FitWide(full.data(), n, dstChars - 1);
    memcpy(dst, full.data(), (size_t)n * sizeof(wchar_t));
    dst[n] = 0;
    return n;
}

int kroStrSize(const wchar_t* s) {
    if (!s) return 0;
    return (int)(wcslen(s) * sizeof(wchar_t));
}

int kroStrCopy(char* dst, const char* src, int dstSize) {
    if (!dst || dstSize <= 0) return 0;
    if (!src) {
        dst[0] = 0;
        return 0;
    }
    int n = 0;
    while (n < dstSize - 1 && src[n]) n++;
    // Text is left over here, so n + 1 is passed as the length: it exceeds the room n and makes
    // FitAnsi check the cut.
    if (src[n]) n = FitAnsi(src, n + 1, n);  // keep a double-byte character whole
    // memmove lets dst and src overlap, as when text is shifted inside its own buffer.
    memmove(dst, src, (size_t)n);
    dst[n] = 0;
    return n;
}

int kroStrCopyW(wchar_t* dst, const wchar_t* src, int dstChars) {
    if (!dst || dstChars <= 0) return 0;
    if (!src) {
        dst[0] = 0;
        return 0;
    }
    int n = 0;
    while (n < dstChars - 1 && src[n]) n++;
    if (src[n]) n = FitWide(src, n + 1, n);
    memmove(dst, src, (size_t)n * sizeof(wchar_t));
    dst[n] = 0;
    return n;
}

int kroFileDelete(const char* path) {
    if (!path || !path[0]) return 0;
    if (strpbrk(path, "*?")) return 0;
    return DeleteFileA(path) ? 1 : 0;
}

}  // extern "C"
