// Strings, exceptions, the assertion reporter, the mutex and the table object.
#include <atomic>
#include <string>
#include <thread>
#include "FException.h"
#include "FImage.h"
#include "FMutex.h"
#include "FString.h"
#include "ProcTestUtil.h"

// Drives the foundation classes through small cases and compares exact text, lengths and table
// values. One assertion test installs a hook that copies the reported text into a file-wide
// string, so it sees the text even when nothing is thrown; the hook is set before the first report
// and cleared after the last. The mutex test passes the lock between threads and joins each thread
// before reading its result.
TEST(FStringTest, FormatsCopiesAndAppends) {
    FString empty;
    EXPECT_STREQ("", empty.c_str());
    FString f("%s=%d", "x", 42);
    EXPECT_STREQ("x=42", f.c_str());
    FString copy(f);
    copy.Append("!");
    EXPECT_STREQ("x=42!", copy.c_str());
    EXPECT_STREQ("x=42", f.c_str());
    empty = "text";
    EXPECT_STREQ("text", empty.c_str());
}

TEST(FStringTest, OverlongFormatIsCutToTheBuffer) {
    std::string big(30000, 'a');
    FString f("%s", big.c_str());
    EXPECT_EQ((size_t)FString::kFormatBufferSize - 1, strlen(f.c_str()));
}

TEST(FExceptionTest, NamesAndMessages) {
    struct Case { const FException* E; const char* Name; const char* Message; };
    FException base("one");
    FExceptionPixelProc2 proc("two");
    FExceptionSyncObject sync;
    // The cases hold base pointers, so GetName must answer for the real type. A default-built
    // exception must give an empty message, as EXPECT_STREQ tells "" from null.
    const Case cases[] = {
        {&base, "Pellix exception", "one"},
        {&proc, "Pixel processing2 exception", "two"},
        {&sync, "Sync object exception", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.Name, c.E->GetName());
        EXPECT_STREQ(c.Message, c.E->GetMessage());
    }
    try {
        // Caught by reference to the base, so the object is not sliced and keeps its own name.
        throw FExceptionPixelProc2("thrown");
    } catch (const FException& e) {
        EXPECT_STREQ("Pixel processing2 exception", e.GetName());
        EXPECT_STREQ("thrown", e.GetMessage());
    }
}

static std::string g_Traced;
static void Trace(const char* text) { g_Traced = text; }

TEST(AssertionTest, TextAndThrowByFlags) {
    struct Case { uint32_t Flags; const char* File; const char* Test; bool Throws; const char* Text; };
    // Flag 1 changes the heading and suppresses the throw; flag 2 adds the last argument in hex
    // and signed decimal. Null file and test print as empty text.
    const Case cases[] = {
        {0, "a.cpp", "x > 0", true, "\nASSERTION FAILED\n\tFile:  a.cpp\n\tLine:  12\n\tTest:  x > 0\n"},
        {1, "a.cpp", "x > 0", false, "\nASSUMPTION FAILED\n\tFile:  a.cpp\n\tLine:  12\n\tTest:  x > 0\n"},
        {2, nullptr, nullptr, true,
         "\nASSERTION FAILED\n\tFile:  \n\tLine:  12\n\tTest:  \n\tParam: 0xFFFFFFFF = -1\n"},
    };
    SetAssertionTraceHook(Trace);
    for (const Case& c : cases) {
        // Cleared for each case, or a report that never reached the hook could match the previous
        // text.
        g_Traced.clear();
        bool threw = false;
        try {
            ReportAssertion(c.File, 12, c.Test, c.Flags, -1);
        } catch (const FException& e) {
            threw = true;
            EXPECT_STREQ(c.Text, e.GetMessage());
            EXPECT_STREQ("Pellix exception", e.GetName());
        }
        EXPECT_EQ(c.Throws, threw) << c.Flags;
        EXPECT_EQ(c.Text, g_Traced);
    }
    SetAssertionTraceHook(nullptr);
}

TEST(AssertionTest, LongTextIsBounded) {
    std::string longFile(5000, 'f');
    char buffer[2048];
    // The result is the length stored, with one place left for the terminator, not the uncut
    // length that snprintf would return.
    int n = FormatAssertionText(buffer, longFile.c_str(), 1, "t", 2, 5);
    EXPECT_EQ(2047, n);
    EXPECT_EQ(2047u, strlen(buffer));
}

TEST(FMutexTest, SecondLockBySameThreadFailsAndOneUnlockFrees) {
    FMutex m;
    EXPECT_TRUE(m.Lock(100));
    // The refused second Lock must not be counted: the single Unlock below has to be enough for t2
    // to get in.
    EXPECT_FALSE(m.Lock(100));
    std::atomic<int> other{-1};
    std::thread t1([&] { other = m.Lock(50) ? 1 : 0; });
    t1.join();
    EXPECT_EQ(0, other.load()) << "a held mutex must time out for another thread";
    EXPECT_TRUE(m.Unlock());
    std::thread t2([&] {
        other = m.Lock(100) ? 1 : 0;
        if (other)
            m.Unlock();
    });
    t2.join();
    EXPECT_EQ(1, other.load());
}

TEST(FLUTTest, LookupByBitPattern) {
    FLUT t(0x10000);
    for (uint32_t i = 0; i < 0x10000; i++)
        t.GetTable()[i] = (uint16_t)(i ^ 0x5A5A);
    EXPECT_EQ(0xFFFFu, t.GetMask());
    EXPECT_EQ(0x10000u, t.GetSize());
    // The index is masked: -1 reads entry 65535, -32768 reads 32768, and 0x10005 & 0xFFFF reads 5.
    EXPECT_EQ((uint16_t)(65535 ^ 0x5A5A), t[-1]);
    EXPECT_EQ((uint16_t)(32768 ^ 0x5A5A), t[-32768]);
    EXPECT_EQ((uint16_t)(5 ^ 0x5A5A), t[5]);
    EXPECT_EQ((uint16_t)(5 ^ 0x5A5A), t[0x10005]);
}

TEST(FImageTest, WrapperLeavesPixelsAndReportsTypes) {
    std::vector<int16_t> pixels(4 * 3 * 2, 77);
    // A stride of 24 bytes is 4 pixels of three 16-bit samples. The vector owns the memory, so
    // deleting the wrapper must not free or change it.
    FImage* img = new FImageRGB16(pixels.data(), 4, 2, 24);
    EXPECT_EQ(16, img->GetPixelType());
    delete img;
    for (int16_t v : pixels)
        EXPECT_EQ(77, v);
    EXPECT_EQ(4, FImageGray16(pixels.data(), 1, 1, 2).GetPixelType());
    EXPECT_EQ(7, FImageRGB24(pixels.data(), 1, 1, 3).GetPixelType());
    EXPECT_EQ(15, FImageRGB48(pixels.data(), 1, 1, 6).GetPixelType());
}
