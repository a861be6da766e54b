/*
 * Formats a failed check as text, passes it to an optional process-wide hook, then throws it as an
 * FException unless the check is flagged as an assumption.
 */
#include "FException.h"
#include <stdio.h>
#include <string.h>
#include <atomic>

static std::atomic<FAssertionTraceFn> g_AssertionTrace{nullptr};

void SetAssertionTraceHook(FAssertionTraceFn hook) { g_AssertionTrace = hook; }

int FormatAssertionText(char* buffer, const char* file, int line, const char* test,
                        uint32_t flags, int32_t param) {
    // No size is passed in, so the caller's buffer must hold at least 2048 bytes.
    const int size = 2048;
    int n = snprintf(buffer, size, "%s\tFile:  %s\n\tLine:  %d\n\tTest:  %s\n",
                     (flags & F_ASSERT_ASSUMPTION) ? "\nASSUMPTION FAILED\n" : "\nASSERTION FAILED\n",
                     file ? file : "", line, test ? test : "");
    if (n < 0) {
        buffer[0] = 0;
        return 0;
    }
    // snprintf returns the untruncated length: a 3000-character text gives n = 2047, keeping the
    // append below inside the buffer.
    if (n >= size)
        n = size - 1;
    if (flags & F_ASSERT_PARAM) {
        int m = snprintf(buffer + n, size - n, "\tParam: 0x%08X = %d\n", (unsigned)param, (int)param);
        if (m > 0)
            n = (n + m >= size) ? size - 1 : n + m;
    }
    buffer[size - 1] = 0;
    return n;
}

void ReportAssertion(const char* file, int line, const char* test, uint32_t flags, int32_t param) {
    char text[2048];
    FormatAssertionText(text, file, line, test, flags, param);
    // A single load serves test and call, so a hook cleared meanwhile by another thread cannot be
    // called as null.
    if (FAssertionTraceFn hook = g_AssertionTrace.load())
        hook(text);
    if (!(flags & F_ASSERT_ASSUMPTION))
        throw FException(text);
}
