// A main() for test programs whose process, under Wine, has been seen to stay
// alive after every test had passed and the summary was written (in runs with
// many test programs at once, in the system libraries' shut-down after
// full-disk writes; not reproducible on its own). The result is final once the
// summary is out: the process ends there instead of waiting for the shut-down.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>

inline int RunTestsAndEndAtSummary(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)result);
    return result;
}
