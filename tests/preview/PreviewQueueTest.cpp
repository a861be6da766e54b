// The preview-window manager's command queue: what comes out of Pop after
// the merge and collapse rules.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

#include "PreviewCommandQueue.h"

namespace {

// Each merge case builds commands with Make, pushes them all into a fresh queue, empties it
// through Drain and compares the result field by field with the expected list. The table of cases
// is the specification: rotations of one path add up, the last white balance of a path wins, a
// repeated close of one window disappears, and quits stay separate. Two plain tests cover the
// empty queue, pausing and overlong paths.
CPreviewWindow* const kWindowA = (CPreviewWindow*)0x1000;
// Like kWindowA, a made-up address that only serves as a distinct identity for comparing targets;
// it must never be dereferenced.
CPreviewWindow* const kWindowB = (CPreviewWindow*)0x2000;

PreviewCommand Make(int command, const char* path = "", int angle = 0, int arg = 0, CPreviewWindow* target = nullptr) {
    PreviewCommand r;
    // Clears the whole record, so anything not assigned below is zero rather than indeterminate.
    memset(&r, 0, sizeof r);
    r.Command = command;
    lstrcpynA(r.Path, path, MAX_PATH);
    r.Angle = angle;
    r.Arg = arg;
    r.Target = target;
    return r;
}

// Leaves q empty: Pop overwrites r on each round, a copy is kept, and a return of 0 ends the loop.
std::vector<PreviewCommand> Drain(CPreviewCommandQueue& q) {
    std::vector<PreviewCommand> out;
    PreviewCommand r;
    while (q.Pop(&r)) out.push_back(r);
    return out;
}

struct MergeCase {
    // Goes into every failure message, because the generated test names carry only the case's
    // index.
    const char* what;
    std::vector<PreviewCommand> pushed;
    std::vector<PreviewCommand> expected;   // command, path, angle, arg, target compared
};

class QueueMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(QueueMerge, PopsWhatTheRulesLeave) {
    const MergeCase& c = GetParam();
    CPreviewCommandQueue q;
    for (const PreviewCommand& r : c.pushed) q.Push(r);
    std::vector<PreviewCommand> got = Drain(q);
    // Has to be fatal: with more commands popped than expected, the loop below would index past
    // the end of c.expected.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Command, c.expected[i].Command) << c.what << " #" << i;
        // Compares the text case-sensitively, which the "a" and "A" case depends on.
        EXPECT_STREQ(got[i].Path, c.expected[i].Path) << c.what << " #" << i;
        EXPECT_EQ(got[i].Angle, c.expected[i].Angle) << c.what << " #" << i;
        EXPECT_EQ(got[i].Arg, c.expected[i].Arg) << c.what << " #" << i;
        EXPECT_EQ(got[i].Target, c.expected[i].Target) << c.what << " #" << i;
    }
    EXPECT_TRUE(q.IsEmpty());
}

const int ROT = PREVIEW_CMD_ROTATE, WB = PREVIEW_CMD_SET_WHITE_BALANCE, CLOSE = PREVIEW_CMD_CLOSE,
          QUIT = PREVIEW_CMD_QUIT;

// A merged command keeps the place of the earliest one: a 90, b 90, a 90 comes out as a 180, then
// b 90. Sums wrap at a full turn (4 x 90 = 360 gives 0), but -180 is not turned into 180.
INSTANTIATE_TEST_SUITE_P(
    Rules, QueueMerge,
    ::testing::Values(
        MergeCase{"two +90 of one file give 180",
                  {Make(ROT, "a", 90), Make(ROT, "a", 90)},
                  {Make(ROT, "a", 180)}},
        MergeCase{"+90 then -90 give one command of 0",
                  {Make(ROT, "a", 90), Make(ROT, "a", -90)},
                  {Make(ROT, "a", 0)}},
        MergeCase{"-90 and -90 keep the sign",
                  {Make(ROT, "a", -90), Make(ROT, "a", -90)},
                  {Make(ROT, "a", -180)}},
        MergeCase{"four quarter turns come round to 0",
                  {Make(ROT, "a", 90), Make(ROT, "a", 90), Make(ROT, "a", 90), Make(ROT, "a", 90)},
                  {Make(ROT, "a", 0)}},
        MergeCase{"A, B, A: A once by the sum, then B",
                  {Make(ROT, "a", 90), Make(ROT, "b", 90), Make(ROT, "a", 90)},
                  {Make(ROT, "a", 180), Make(ROT, "b", 90)}},
        MergeCase{"paths compare byte for byte",
                  {Make(ROT, "a", 90), Make(ROT, "A", 90)},
                  {Make(ROT, "a", 90), Make(ROT, "A", 90)}},
        MergeCase{"WB, rotate, WB of one file: the rotation ends the merge",
                  {Make(WB, "a", 0, 3), Make(ROT, "a", 90), Make(WB, "a", 0, 5)},
                  {Make(WB, "a", 0, 3), Make(ROT, "a", 90), Make(WB, "a", 0, 5)}},
        MergeCase{"the last white balance wins",
                  {Make(WB, "a", 0, 1), Make(WB, "b", 0, 2), Make(WB, "a", 0, 7)},
                  {Make(WB, "a", 0, 7), Make(WB, "b", 0, 2)}},
        MergeCase{"closing a window twice closes it once, wherever the second stands",
                  {Make(CLOSE, "", 0, 0, kWindowA), Make(CLOSE, "", 0, 0, kWindowB), Make(CLOSE, "", 0, 0, kWindowA),
                   Make(QUIT)},
                  {Make(CLOSE, "", 0, 0, kWindowA), Make(CLOSE, "", 0, 0, kWindowB), Make(QUIT)}},
        MergeCase{"quit requests are not merged",
                  {Make(QUIT), Make(QUIT)},
                  {Make(QUIT), Make(QUIT)}},
        MergeCase{"a close at the head leaves other commands alone",
                  {Make(CLOSE, "", 0, 0, kWindowA), Make(ROT, "a", 90), Make(ROT, "a", 90)},
                  {Make(CLOSE, "", 0, 0, kWindowA), Make(ROT, "a", 180)}}));

TEST(PreviewQueue, EmptyQueuePopsNothingAndPauseSticks) {
    CPreviewCommandQueue q;
    EXPECT_TRUE(q.IsEmpty());
    PreviewCommand r;
    EXPECT_EQ(q.Pop(&r), 0);
    EXPECT_EQ(q.IsPaused(), 0);
    q.Pause();
    EXPECT_EQ(q.IsPaused(), 1);
    // The second call would show up a Pause that toggles.
    q.Pause();
    EXPECT_EQ(q.IsPaused(), 1);
}

TEST(PreviewQueue, LongPathsAreCutAndTerminated) {
    CPreviewCommandQueue q;
    PreviewCommand r = Make(ROT, "", 90);
    memset(r.Path, 'x', sizeof r.Path);   // no terminator at all
    q.Push(r);
    PreviewCommand out;
    // Fatal because out is uninitialised until Pop fills it, and strlen below needs a terminated
    // path.
    ASSERT_EQ(q.Pop(&out), 1);
    // MAX_PATH is 260, so 259 characters remain and the last byte holds the terminator.
    EXPECT_EQ(strlen(out.Path), (size_t)MAX_PATH - 1);
}

}  // namespace
