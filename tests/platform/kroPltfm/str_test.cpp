/*
 * Checks the string helpers and the file delete of kroPltfm against literal results and against
 * Windows itself. The conversion and copy tests mostly prefill a buffer, call the helper with a
 * capacity that includes the terminator, then compare the returned length, the text and sometimes
 * the first element past the limit. Null sources and zero capacities must return 0. The delete
 * test works on a real file in the temp folder, which its own successful delete removes.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "kroPltfm.h"

namespace {

TEST(Str, ToCStrConvertsAndTerminates) {
    char buf[16];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(kroStrToCStr(buf, L"C:\\photo.k7r", sizeof buf), 12);
    EXPECT_STREQ(buf, "C:\\photo.k7r");
}

// size is the capacity passed to the call, not the text length; it must stay below 32 because the
// loop also reads buf[size].
struct BoundCase { const wchar_t* src; int size; const char* expect; };

TEST(Str, ToCStrIsBounded) {
    const BoundCase cases[] = {
        {L"abcdef", 4, "abc"},
        {L"abcdef", 1, ""},
        {L"abcdef", 7, "abcdef"},
        {L"", 8, ""},
    };
    for (const auto& c : cases) {
        char buf[32];
        memset(buf, 'x', sizeof buf);
        int n = kroStrToCStr(buf, c.src, c.size);
        EXPECT_STREQ(buf, c.expect) << c.size;
        EXPECT_EQ(n, (int)strlen(c.expect));
        // With size 4, "abc" fills indexes 0 to 2 and the terminator index 3, so index 4 must
        // still hold the fill.
        EXPECT_EQ(buf[c.size], 'x') << "nothing written past the buffer";
    }
    char one = 'x';
    EXPECT_EQ(kroStrToCStr(&one, nullptr, 1), 0);
    EXPECT_EQ(one, 0);
    EXPECT_EQ(kroStrToCStr(nullptr, L"abc", 10), 0);
    EXPECT_EQ(kroStrToCStr(&one, L"abc", 0), 0);
}

TEST(Str, ToCStrUsesTheAnsiCodePage) {
    // e acute exists in the Western code pages; characters outside the code page
    // become the default character rather than vanish
    wchar_t src[] = {L'a', 0x00E9, L'b', 0};
    char buf[8];
    int n = kroStrToCStr(buf, src, sizeof buf);
    char expect[8];
    // Windows' own conversion gives the expected text, so the test holds under any ANSI code page.
    // The length -1 makes m count the terminator, hence m - 1 below.
    int m = WideCharToMultiByte(CP_ACP, 0, src, -1, expect, sizeof expect, nullptr, nullptr);
    ASSERT_GT(m, 0);
    EXPECT_STREQ(buf, expect);
    EXPECT_EQ(n, m - 1);
}

TEST(Str, FromCStrConvertsAndBounds) {
    wchar_t buf[8];
    wmemset(buf, L'x', 8);
    EXPECT_EQ(kroStrFromCStr(buf, "hello", 8), 5);
    EXPECT_STREQ(buf, L"hello");
    wmemset(buf, L'x', 8);
    // The capacity counts wide characters: five letters and the terminator use indexes 0 to 5,
    // leaving buf[6] untouched.
    EXPECT_EQ(kroStrFromCStr(buf, "hello world", 6), 5);
    EXPECT_STREQ(buf, L"hello");
    EXPECT_EQ(buf[6], L'x');
    EXPECT_EQ(kroStrFromCStr(buf, nullptr, 8), 0);
    EXPECT_EQ(buf[0], 0);
    // round trip through the code page
    char back[16];
    kroStrFromCStr(buf, "Z:\\a b", 8);
    kroStrToCStr(back, buf, sizeof back);
    EXPECT_STREQ(back, "Z:\\a b");
}

TEST(Str, SizeCountsBytesWithoutTerminator) {
    // wchar_t is two bytes on Windows, so three characters give 6.
    EXPECT_EQ(kroStrSize(L"abc"), 6);
    EXPECT_EQ(kroStrSize(L""), 0);
    EXPECT_EQ(kroStrSize(nullptr), 0);
}

TEST(Str, BoundedCopies) {
    char b[4];
    EXPECT_EQ(kroStrCopy(b, "abcdef", sizeof b), 3);
    EXPECT_STREQ(b, "abc");
    EXPECT_EQ(kroStrCopy(b, "ab", sizeof b), 2);
    EXPECT_STREQ(b, "ab");
    EXPECT_EQ(kroStrCopy(b, nullptr, sizeof b), 0);
    EXPECT_STREQ(b, "");
    EXPECT_EQ(kroStrCopy(b, "x", 0), 0);
    wchar_t w[4];
    EXPECT_EQ(kroStrCopyW(w, L"abcdef", 4), 3);
    EXPECT_STREQ(w, L"abc");
    // a surrogate pair is not cut in half
    const wchar_t pair[] = {L'a', L'b', 0xD83D, 0xDE00, 0};
    // Capacity 4 leaves room for three units, but the third would be the lone high surrogate
    // 0xD83D, so the copy stops after two.
    EXPECT_EQ(kroStrCopyW(w, pair, 4), 2);
    EXPECT_STREQ(w, L"ab");
    EXPECT_EQ(kroStrCopyW(w, nullptr, 4), 0);
    EXPECT_EQ(w[0], 0);
}

TEST(File, DeleteRefusesWildcards) {
    char dir[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof dir, dir), 0u);
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%skroPltfm_del_%lu.tmp", dir, GetCurrentProcessId());
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fputs("x", f);
    fclose(f);
    char pattern[MAX_PATH];
    snprintf(pattern, sizeof pattern, "%skroPltfm_del_*.tmp", dir);
    // The pattern matches the file just made, so 0 together with the attribute check below means a
    // refusal, not a missing match.
    EXPECT_EQ(kroFileDelete(pattern), 0);
    snprintf(pattern, sizeof pattern, "%skroPltfm_del_%lu.tm?", dir, GetCurrentProcessId());
    EXPECT_EQ(kroFileDelete(pattern), 0);
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << "the file is still there";
    EXPECT_EQ(kroFileDelete(path), 1);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(kroFileDelete(path), 0) << "already gone";
    EXPECT_EQ(kroFileDelete(nullptr), 0);
    EXPECT_EQ(kroFileDelete(""), 0);
}

}  // namespace
