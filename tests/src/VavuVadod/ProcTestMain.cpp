/*
 * Sets the row loops' thread count for the life of a ThreadCount, returning it to 0 afterwards,
 * and starts the image framework around all tests.
 */
#include "ProcTestUtil.h"
#include "FParallel.h"

ThreadCount::ThreadCount(int32_t n) { FSetWorkerThreads(n); }
ThreadCount::~ThreadCount() { FSetWorkerThreads(0); }

namespace {
class FrameworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, Kro0InitImage()); }
    void TearDown() override { Kro0UninitImage(); }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);
}  // namespace
