// Rawplug.fll as the host sees it: its two exports, the callback table and
// its layout, both opens with their sizes, reading rows, the session the
// table holds and hands over, and failures that leave nothing behind. The
// plug-in is loaded from the program folder like kroFileIO loads it.
#include <windows.h>

#include <gtest/gtest.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "K7RSDK.h"
#include "RawplugCore.h"
#include "rawplug_test_util.h"

using rawplug::RawPlugTable;
using rptest::Items;

namespace {

::testing::Environment* const g_Temp = ::testing::AddGlobalTestEnvironment(new rptest::PrivateTemp);

// One load of the DLL and one folder of sample files serve the whole suite, so those members are
// static. Streams belong to the single test. A test closes its table in its own body, before
// TearDown destroys the stream whose pointer the table holds.
class RawplugTable : public ::testing::Test {
protected:
    // The library has to stay loaded while a table exists, because the function slots of the table
    // point into its code.
    static HMODULE s_Module;
    static GetPlugInfoFn s_GetInfo;
    static GetPlugStructFn s_GetStruct;
    static std::string s_Dir, s_Big, s_Small, s_Jpeg, s_Empty;

    // A failed ASSERT leaves this function at once, so the steps run in order of need: library,
    // exports, folder, then files. The JPEG comes last since it is cut out of the bytes of the
    // small raw file.
    static void SetUpTestSuite() {
        s_Module = LoadLibraryA((rptest::ProgramFolder() + "\\Rawplug.fll").c_str());
        ASSERT_NE(nullptr, s_Module) << "Rawplug.fll beside the test program";
        // The detour through void* lets one function pointer type be cast to another without a
        // compiler warning about incompatible signatures.
        s_GetInfo = (GetPlugInfoFn)(void*)GetProcAddress(s_Module, "GetPlugInfo");
        s_GetStruct = (GetPlugStructFn)(void*)GetProcAddress(s_Module, "GetPlugStruct");
        ASSERT_NE(nullptr, s_GetInfo);
        ASSERT_NE(nullptr, s_GetStruct);
        s_Dir = rptest::FixtureFolder("rawplug_table");
        s_Big = s_Dir + "\\big.k7r";
        s_Small = s_Dir + "\\small.k7r";
        s_Jpeg = s_Dir + "\\preview.jpg";
        s_Empty = s_Dir + "\\empty.k7r";
        // The sizes are chosen for easy sums: 2000x1500 gives a quarter size of 500x375, and 64x48
        // gives 16x12.
        ASSERT_TRUE(rptest::WriteAll(s_Big, rptest::MakeK7RBytes(2000, 1500)));
        std::vector<uint8_t> small = rptest::MakeK7RBytes(64, 48);
        ASSERT_TRUE(rptest::WriteAll(s_Small, small));
        ASSERT_TRUE(rptest::WriteAll(s_Empty, {}));
        // The embedded JPEG alone: a stream of another format.
        k7r::MemorySource src(small.data(), small.size());
        k7r::RawFileInfo info;
        ASSERT_TRUE(k7r::ParseRawFile(src, info, nullptr));
        ASSERT_TRUE(info.HasJpeg);
        ASSERT_TRUE(rptest::WriteAll(
            s_Jpeg, std::vector<uint8_t>(small.begin() + info.JpegOffset, small.begin() + info.JpegOffset + info.JpegSize)));
    }
    // The library goes last, after every test has closed its tables. The null check covers a load
    // that failed.
    static void TearDownTestSuite() {
        rptest::RemoveFolder(s_Dir);
        if (s_Module) FreeLibrary(s_Module);
    }

    // A stream over a file, destroyed with the test.
    IoStream* Stream(const std::string& path) {
        // EXPECT is used because an ASSERT macro returns without a value and so cannot stand in a
        // function that returns a pointer.
        IoStream* s = kroIOCreateStdStream(rptest::Wide(path).c_str(), KRO_IO_READ);
        EXPECT_NE(nullptr, s) << path;
        m_Streams.push_back(s);
        return s;
    }
    void TearDown() override {
        for (IoStream* s : m_Streams) kroIODestroyStdStream(s);
    }
    // Gives the tests the private fields behind the public slots. The cast holds only while the
    // PlugStruct part lies at the very start of RawPlugTable.
    static RawPlugTable* T(PlugStruct* p) { return reinterpret_cast<RawPlugTable*>(p); }
    // Width and Height work in both directions: OpenToFit reads them as the box to fit into, and a
    // successful open overwrites them with the resulting size. Size must be filled in first, since
    // the plug-in copies no more than that many bytes.
    static PlugImageInfo Info(int32_t boxW = 0, int32_t boxH = 0) {
        PlugImageInfo i;
        memset(&i, 0, sizeof i);
        i.Size = sizeof i;
        i.Width = boxW;
        i.Height = boxH;
        return i;
    }
    // A destroyed handle is recognised by having no positive width, so a session can be tested
    // after its last reference is gone.
    static bool SessionAlive(K7RSESSION s) { return K7RImageWidth(s) > 0; }

    std::vector<IoStream*> m_Streams;
};

HMODULE RawplugTable::s_Module = nullptr;
GetPlugInfoFn RawplugTable::s_GetInfo = nullptr;
GetPlugStructFn RawplugTable::s_GetStruct = nullptr;
std::string RawplugTable::s_Dir, RawplugTable::s_Big, RawplugTable::s_Small, RawplugTable::s_Jpeg,
    RawplugTable::s_Empty;

// ---- The descriptor ----

TEST_F(RawplugTable, DescriptorBytes) {
    // The buffer is 120 bytes longer than the 1080-byte record and filled with 0xCD, so a write
    // past the end shows up.
    std::vector<uint8_t> mem(1200, 0xCD);
    PlugInfo* info = (PlugInfo*)mem.data();
    info->Size = 1080;
    EXPECT_EQ(1, s_GetInfo(info));
    const int32_t* w = (const int32_t*)mem.data();
    // Ten words fill bytes 0 to 39, so the description starts at 40. Its 260 two-byte characters
    // take 520 bytes, which puts the filter at 560 and the end of the record at 1080.
    const int32_t words[10] = {1080, 1, 15, 0, 1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(words[i], w[i]) << "word " << i;
    const wchar_t* description = (const wchar_t*)(mem.data() + 40);
    const wchar_t* filter = (const wchar_t*)(mem.data() + 560);
    EXPECT_EQ(std::wstring(L"Vanto Photo(*.K7R)"), std::wstring(description));
    EXPECT_EQ(std::wstring(L"*.K7R"), std::wstring(filter));
    // The rest of each text field must be zero as well, so none of the caller's old bytes remain
    // behind the terminator.
    for (size_t i = wcslen(description); i < 260; ++i) ASSERT_EQ(0, description[i]) << i;
    for (size_t i = wcslen(filter); i < 260; ++i) ASSERT_EQ(0, filter[i]) << i;
    for (size_t i = 1080; i < mem.size(); ++i) ASSERT_EQ(0xCD, mem[i]) << "written past the record at " << i;
}

TEST_F(RawplugTable, DescriptorCopiesNoMoreThanAsked) {
    // The copied length is the caller's Size held between 0 and 1080: 2000 becomes 1080, and -5
    // becomes 0.
    const struct {
        int32_t Size;
        size_t Copied;
    } cases[] = {{8, 8}, {4, 4}, {2000, 1080}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> mem(1200, 0xCD);
        memcpy(mem.data(), &c.Size, 4);
        EXPECT_EQ(1, s_GetInfo((PlugInfo*)mem.data())) << c.Size;
        int32_t size;
        memcpy(&size, mem.data(), 4);
        // Size is itself the first field of the record. Once four bytes are copied it reads 1080,
        // even if the caller asked for 8; with 0 or -5 nothing is copied and the caller's value
        // stays.
        EXPECT_EQ(c.Copied >= 4 ? 1080 : c.Size, size) << c.Size;
        // The check starts at byte 4 at the earliest, because the test itself has overwritten the
        // first four guard bytes.
        for (size_t i = std::max<size_t>(c.Copied, 4); i < mem.size(); ++i) ASSERT_EQ(0xCD, mem[i]) << c.Size << " at " << i;
    }
    EXPECT_EQ(0, s_GetInfo(nullptr));
}

// ---- The table ----

TEST_F(RawplugTable, TableLayoutAndSlots) {
    // The count is taken before the stream is opened, so the later difference of exactly one block
    // is the table alone.
    const int32_t blocks = kroHeapCount(0);
    IoStream* s = Stream(s_Small);
    PlugStruct* p = s_GetStruct(s, 0, 0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(blocks + 1, kroHeapCount(0));
    const uint8_t* b = (const uint8_t*)p;
    // Reads a 32-bit word at a byte offset. The offsets below assume four-byte pointers, so they
    // hold for a 32-bit build only.
    auto word = [&](size_t off) {
        uint32_t v;
        memcpy(&v, b + off, 4);
        return v;
    };
    // Slots the plug-in fills must not be null. The ones checked next must be null, because a host
    // can tell from them what is not offered.
    for (size_t off : {0, 4, 8, 16, 20, 24, 64, 68}) EXPECT_NE(0u, word(off)) << "slot at " << off;
    EXPECT_EQ(0u, word(12));
    for (size_t off = 28; off < 64; off += 4) EXPECT_EQ(0u, word(off)) << "slot at " << off;
    EXPECT_EQ(0u, word(72));
    EXPECT_EQ((uint32_t)p->Block, word(76));
    // The last word checked below lies at 1208, so the block needs at least 1212 bytes.
    EXPECT_GE(kroHeapSize(0, p->Block), 1212);
    EXPECT_EQ((uint32_t)(uintptr_t)s, word(80));
    // The image record is embedded at offset 84 with its size and format already set before any
    // open. At 1084 bytes it ends at 1168, where the words of the table's session and row state
    // begin.
    EXPECT_EQ(1084u, word(84));
    EXPECT_EQ(15u, word(88));
    EXPECT_EQ(1u, word(1172));  // the signature was checked
    for (size_t off : {1168, 1176, 1180, 1184, 1188, 1192, 1196, 1200, 1204, 1208}) EXPECT_EQ(0u, word(off)) << off;
    EXPECT_EQ(KRO_IO_ERR_NOT_SUPPORTED, p->Reject(p));
    // Close frees the block that holds the table itself, so p must not be used afterwards.
    EXPECT_EQ(1, p->Close(p));
    EXPECT_EQ(blocks, kroHeapCount(0));
}

TEST_F(RawplugTable, FormatIdsAndProbe) {
    // Format 0 leaves the choice to the probe and 15 is the plug-in's own id. Any other number is
    // refused although the file itself would pass.
    const struct {
        int32_t Format;
        bool Taken;
    } ids[] = {{0, true}, {15, true}, {1, false}, {3, false}, {16, false}, {-15, false}, {90, false}};
    for (const auto& c : ids) {
        PlugStruct* p = s_GetStruct(Stream(s_Small), 0, c.Format);
        EXPECT_EQ(c.Taken, p != nullptr) << c.Format;
        if (p) p->Close(p);
    }
    // A null stream is refused even when the second argument skips the probe.
    EXPECT_EQ(nullptr, s_GetStruct(nullptr, 0, 0));
    EXPECT_EQ(nullptr, s_GetStruct(nullptr, 1, 0));
    // Other formats and empty files fail the probe.
    EXPECT_EQ(nullptr, s_GetStruct(Stream(s_Jpeg), 0, 0));
    EXPECT_EQ(nullptr, s_GetStruct(Stream(s_Empty), 0, 15));
    // Without the probe the table is made, and the flag says so; a JPEG file
    // then fails to open and holds no session.
    const int32_t blocks = kroHeapCount(0);
    PlugStruct* p = s_GetStruct(Stream(s_Jpeg), 1, 0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, T(p)->ProbeChecked);
    // A failed open may have changed the record, so it is built anew before the fit open, which
    // also needs a box in it.
    PlugImageInfo info = Info();
    EXPECT_EQ(0, p->Open(p, &info));
    EXPECT_EQ(0u, T(p)->Session);
    info = Info(100, 100);
    EXPECT_EQ(0, p->OpenToFit(p, &info));
    EXPECT_EQ(0u, T(p)->Session);
    p->Close(p);
    EXPECT_EQ(blocks, kroHeapCount(0));
}

TEST_F(RawplugTable, StreamWithoutFileNameIsRefused) {
    std::vector<uint8_t> bytes = rptest::ReadAll(s_Small);
    IoStream* mem = kroIOCreateMemStream(bytes.data(), (uint32_t)bytes.size());
    ASSERT_NE(nullptr, mem);
    // The empty GetFileName slot is what sets this stream apart: the bytes are a valid raw file,
    // yet both opens fail on it.
    EXPECT_EQ(nullptr, mem->GetFileName);
    EXPECT_EQ(nullptr, s_GetStruct(mem, 0, 0));  // the probe wants the slot
    PlugStruct* p = s_GetStruct(mem, 1, 15);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info();
    EXPECT_EQ(0, p->Open(p, &info));
    info = Info(50, 50);
    EXPECT_EQ(0, p->OpenToFit(p, &info));
    EXPECT_EQ(0u, T(p)->Session);
    PlugReadDesc desc;
    memset(&desc, 0, sizeof desc);
    // With no session there is nothing to render or to list, so reading and enumerating return 0
    // too.
    EXPECT_EQ(0, p->BeginRead(p, &desc));
    Items it;
    EXPECT_EQ(0, p->EnumInfo(p, Items::Add, &it));
    EXPECT_TRUE(it.List.empty());
    p->Close(p);
    // This stream never went through Stream(), so the test destroys it by hand, and only after the
    // table that points to it is closed.
    kroIODestroyStdStream(mem);
}

// ---- Opening ----

TEST_F(RawplugTable, OpenReportsQuarterSize) {
    PlugStruct* p = s_GetStruct(Stream(s_Big), 0, 0);
    ASSERT_NE(nullptr, p);
    // The caller's record is placed in a larger buffer of 0xCD bytes, so both the cleared parts
    // and any overrun can be seen.
    std::vector<uint8_t> mem(1200, 0xCD);
    PlugImageInfo* info = (PlugImageInfo*)mem.data();
    info->Size = 1084;
    ASSERT_EQ(1, p->Open(p, info));
    const int32_t* w = (const int32_t*)mem.data();
    // The nine words cover bytes 0 to 35. Bytes 36 to 1067 are zero, then Width, Height and two
    // reserved words fill 1068 to 1083.
    const int32_t words[9] = {1084, 15, 1, 1, 0, 2, 24, 1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(words[i], w[i]) << "word " << i;
    EXPECT_EQ(500, info->Width);
    EXPECT_EQ(375, info->Height);
    for (size_t i = 36; i < 1068; ++i) ASSERT_EQ(0, mem[i]) << i;
    EXPECT_EQ(0, info->Reserved1076[0]);
    EXPECT_EQ(0, info->Reserved1076[1]);
    for (size_t i = 1084; i < mem.size(); ++i) ASSERT_EQ(0xCD, mem[i]) << i;
    RawPlugTable* t = T(p);
    // 500 pixels of three bytes make 1500, already a multiple of four, so the row gets no padding.
    EXPECT_EQ(1500, t->Stride);
    EXPECT_EQ(2000, t->FullWidth);
    EXPECT_EQ(1500, t->FullHeight);
    EXPECT_EQ(0, t->RowsDelivered);
    EXPECT_EQ(1, t->RenderPreview);
    // Opening only settles the sizes and creates the session. Rows stays null until a read is
    // begun.
    EXPECT_EQ(nullptr, t->Rows);
    EXPECT_NE(0u, t->Session);
    // The table keeps its own copy of exactly the record the caller received.
    EXPECT_EQ(0, memcmp(&t->Info, info, sizeof *info));
    p->Close(p);
}

TEST_F(RawplugTable, OpenToFitSizes) {
    // The 400x100 box is limited by its height: 2000 * 100 / 1500 gives 133 pixels, whose 399
    // bytes are padded to 400. A box above the source is cut to 2000x1500, and a zero or negative
    // side still gives an image of 1x1 with a stride of 4.
    const struct {
        int32_t MW, MH, W, H, Stride;
    } cases[] = {{160, 160, 160, 120, 480}, {400, 100, 133, 100, 400}, {0, 0, 1, 1, 4},
                 {4000, 4000, 2000, 1500, 6000}, {-3, 50, 1, 1, 4}, {1, 1000, 1, 1, 4}};
    for (const auto& c : cases) {
        PlugStruct* p = s_GetStruct(Stream(s_Big), 0, 15);
        ASSERT_NE(nullptr, p);
        PlugImageInfo info = Info(c.MW, c.MH);
        ASSERT_EQ(1, p->OpenToFit(p, &info)) << c.MW << "x" << c.MH;
        EXPECT_EQ(c.W, info.Width) << c.MW << "x" << c.MH;
        EXPECT_EQ(c.H, info.Height) << c.MW << "x" << c.MH;
        EXPECT_EQ(24, info.BitsPerPixel);
        EXPECT_EQ(c.Stride, T(p)->Stride) << c.MW << "x" << c.MH;
        p->Close(p);
    }
}

TEST_F(RawplugTable, OpenCopiesOnlyTheCallersSize) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    std::vector<uint8_t> mem(1200, 0xCD);
    // 28 bytes end right after BitsPerPixel at offset 24, so that field is the last one written
    // and the picture size never reaches the caller.
    int32_t size = 28;
    memcpy(mem.data(), &size, 4);
    ASSERT_EQ(1, p->Open(p, (PlugImageInfo*)mem.data()));
    for (size_t i = 28; i < mem.size(); ++i) ASSERT_EQ(0xCD, mem[i]) << i;
    int32_t bpp;
    memcpy(&bpp, mem.data() + 24, 4);
    EXPECT_EQ(24, bpp);
    // A fit open needs the box at the end of the record.
    PlugImageInfo shortInfo = Info(40, 40);
    // Width and Height lie at 1068 and 1072, so a record of 1000 bytes cannot hold a box.
    shortInfo.Size = 1000;
    EXPECT_EQ(0, p->OpenToFit(p, &shortInfo));
    // The earlier Open had succeeded, so this also shows that a refused fit open drops the session
    // held before it.
    EXPECT_EQ(0u, T(p)->Session);
    EXPECT_EQ(0, p->Open(p, nullptr));
    EXPECT_EQ(0, p->OpenToFit(p, nullptr));
    p->Close(p);
}

// ---- Reading ----

TEST_F(RawplugTable, BeginReadFillsTheDescriptor) {
    PlugStruct* p = s_GetStruct(Stream(s_Big), 0, 0);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info(400, 100);
    ASSERT_EQ(1, p->OpenToFit(p, &info));
    // The descriptor's own Size is left as 0xCDCDCDCD here; BeginRead does not depend on it and
    // writes 1604 itself.
    std::vector<uint8_t> mem(1604, 0xCD);
    PlugReadDesc* d = (PlugReadDesc*)mem.data();
    ASSERT_NE(0, p->BeginRead(p, d));
    // The values at 1060, 1064 and 1068 are the fitted width, height and stride, 133, 100 and 400.
    // The rest are fixed values.
    const struct {
        size_t Off;
        int32_t Value;
    } fields[] = {{0, 1604}, {4, 1}, {8, 1}, {12, 0}, {16, 0}, {1052, 0}, {1056, 0}, {1060, 133}, {1064, 100},
                  {1068, 400}, {1072, 1}, {1076, 1}, {1080, 255}, {1084, 0}};
    for (const auto& f : fields) {
        int32_t v;
        memcpy(&v, mem.data() + f.Off, 4);
        EXPECT_EQ(f.Value, v) << "offset " << f.Off;
    }
    // BeginRead sets single fields and does not clear the record, so these two ranges keep what
    // the host had there.
    for (size_t i = 20; i < 1052; ++i) ASSERT_EQ(0xCD, mem[i]) << "left alone at " << i;
    for (size_t i = 1088; i < 1604; ++i) ASSERT_EQ(0xCD, mem[i]) << "left alone at " << i;
    void* rows;
    int32_t stride;
    ASSERT_TRUE(K7RGetDataBufferInfo(T(p)->Session, &rows, &stride));
    // The table points straight into the session's buffer and makes no copy, so the rows last only
    // as long as that buffer does.
    EXPECT_EQ(rows, (void*)T(p)->Rows);
    EXPECT_EQ(stride, T(p)->Stride);
    p->Close(p);
}

TEST_F(RawplugTable, ReadLinesGivesBgrAndStopsAtTheLastRow) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info();
    ASSERT_EQ(1, p->Open(p, &info));
    const int32_t W = info.Width, H = info.Height;  // 16 x 12
    ASSERT_EQ(16, W);
    ASSERT_EQ(12, H);
    // The step is 53 bytes for 48 bytes of pixels. The odd gap proves that ReadLines goes by the
    // caller's step and not by its own stride.
    const int32_t step = W * 3 + 5;
    // Four spare rows catch a write beyond the image when more rows are asked for than exist.
    std::vector<uint8_t> out((size_t)step * (H + 4), 0xEE);
    uint8_t* row = out.data();
    EXPECT_EQ(0, p->ReadLines(p, 4, &row, step));  // nothing rendered yet
    PlugReadDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.Size = sizeof desc;
    ASSERT_NE(0, p->BeginReadEx(p, &desc));
    // Zero rows, a null row list and a null row address are each refused, and none of them moves
    // the delivery counter.
    EXPECT_EQ(0, p->ReadLines(p, 0, &row, step));
    EXPECT_EQ(0, p->ReadLines(p, 3, nullptr, step));
    uint8_t* none = nullptr;
    EXPECT_EQ(0, p->ReadLines(p, 3, &none, step));
    EXPECT_EQ(0, T(p)->RowsDelivered);

    EXPECT_EQ(5, p->ReadLines(p, 5, &row, step));
    EXPECT_EQ(5, T(p)->RowsDelivered);
    // ReadLines remembers which row comes next but not where to put it, so the caller moves its
    // pointer on by 5 * 53 bytes.
    row = out.data() + (size_t)5 * step;
    // 5 of the 12 rows are gone, so a request for 100 gives 7.
    EXPECT_EQ(7, p->ReadLines(p, 100, &row, step));  // only the rows that remain
    EXPECT_EQ(12, T(p)->RowsDelivered);
    EXPECT_EQ(0, p->ReadLines(p, 1, &row, step));
    // Every row is the SDK's R, G, B preview turned into B, G, R; nothing
    // is written between or after the rows.
    void* src;
    int32_t stride;
    ASSERT_TRUE(K7RGetDataBufferInfo(T(p)->Session, &src, &stride));
    ASSERT_EQ(K7R_PIXEL_RGB24, K7RGetImagePixelType(T(p)->Session));
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* s = (const uint8_t*)src + (size_t)y * stride;
        // Source and target advance by different steps: the session's own stride here, the
        // caller's 53 bytes there.
        const uint8_t* d = out.data() + (size_t)y * step;
        for (int32_t x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(s[3 * x + c], d[3 * x + 2 - c]) << x << "," << y << " " << c;
        for (int32_t i = W * 3; i < step; ++i) ASSERT_EQ(0xEE, d[i]) << "row " << y << " byte " << i;
    }
    for (size_t i = (size_t)H * step; i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]) << i;
    p->Close(p);
}

TEST_F(RawplugTable, SixteenBitRowsGiveTheirHighBytes) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info();
    ASSERT_EQ(1, p->Open(p, &info));
    RawPlugTable* t = T(p);
    // Rows of 16-bit samples in the session, as after a high-precision develop.
    ASSERT_TRUE(K7RSetHighPrecision(t->Session, 1));
    ASSERT_TRUE(K7RProcessImage2(t->Session, nullptr, nullptr, nullptr, info.Width, info.Height));
    ASSERT_EQ(K7R_PIXEL_RGB48, K7RGetImagePixelType(t->Session));
    void* src;
    int32_t stride;
    ASSERT_TRUE(K7RGetDataBufferInfo(t->Session, &src, &stride));
    // Pointing the table at the new buffer by hand takes the place of BeginRead, which would
    // render a preview of its own.
    t->Rows = (const uint8_t*)src;
    t->Stride = stride;
    t->RowsDelivered = 0;
    std::vector<uint8_t> out((size_t)info.Width * 3 * info.Height);
    uint8_t* row = out.data();
    ASSERT_EQ(info.Height, p->ReadLines(p, info.Height, &row, info.Width * 3));
    for (int32_t y = 0; y < info.Height; ++y)
        for (int32_t x = 0; x < info.Width; ++x) {
            // A pixel has three little-endian samples of two bytes. Their high bytes are at 1, 3
            // and 5 for red, green and blue, and come out in reverse order.
            const uint8_t* s = (const uint8_t*)src + (size_t)y * stride + 6 * x;
            const uint8_t* d = out.data() + ((size_t)y * info.Width + x) * 3;
            ASSERT_EQ(s[5], d[0]);
            ASSERT_EQ(s[3], d[1]);
            ASSERT_EQ(s[1], d[2]);
        }
    p->Close(p);
}

TEST_F(RawplugTable, RowsReplacedBySomeoneElsesDevelopAreNotRead) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info();
    ASSERT_EQ(1, p->Open(p, &info));
    PlugReadDesc desc;
    memset(&desc, 0, sizeof desc);
    ASSERT_NE(0, p->BeginRead(p, &desc));
    // The session develops again at another size (a receiver of the session
    // using it): the table's rows are gone and it says so instead of reading them.
    ASSERT_TRUE(K7RProcessPreview(T(p)->Session, 4, 3));
    std::vector<uint8_t> out((size_t)info.Width * 3 * info.Height);
    uint8_t* row = out.data();
    // The pointer kept in the table may no longer be valid here, so ReadLines has to notice the
    // change before it touches a row.
    EXPECT_EQ(0, p->ReadLines(p, info.Height, &row, info.Width * 3));
    // Beginning again renders afresh.
    ASSERT_NE(0, p->BeginRead(p, &desc));
    // All rows arrive again, which shows that beginning a read also sets the delivery counter back
    // to 0.
    EXPECT_EQ(info.Height, p->ReadLines(p, info.Height, &row, info.Width * 3));
    p->Close(p);
}

// ---- The session ----

TEST_F(RawplugTable, ClosingDropsTheTablesSession) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info();
    ASSERT_EQ(1, p->Open(p, &info));
    // The handle is noted now because the next open overwrites the field in the table.
    const K7RSESSION first = T(p)->Session;
    ASSERT_TRUE(SessionAlive(first));
    // Opening again replaces the session; the first one is gone.
    info = Info(20, 20);
    ASSERT_EQ(1, p->OpenToFit(p, &info));
    const K7RSESSION second = T(p)->Session;
    EXPECT_NE(first, second);
    EXPECT_FALSE(SessionAlive(first));
    EXPECT_TRUE(SessionAlive(second));
    // Closed without handing the session over: nothing is left.
    p->Close(p);
    EXPECT_FALSE(SessionAlive(second));
    // A result of 0 means there was no reference left to drop, so Close gave up the only one.
    EXPECT_EQ(0, K7RDestroySession(second));
}

TEST_F(RawplugTable, EachHandOverIsAReferenceOfItsOwn) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info();
    ASSERT_EQ(1, p->Open(p, &info));
    Items first, second;
    EXPECT_EQ(1, p->EnumInfo(p, Items::Add, &first));
    EXPECT_EQ(1, p->EnumInfo(p, Items::Add, &second));
    const K7RSESSION a = rptest::Bare32(first.Find(PROP_RAW_SESSION));
    const K7RSESSION b = rptest::Bare32(second.Find(PROP_RAW_SESSION));
    ASSERT_EQ(T(p)->Session, a);
    ASSERT_EQ(a, b);
    // Each session item carries one reference that the receiver must drop, so a second item in the
    // same list would leak one.
    EXPECT_EQ(1, first.Count(PROP_RAW_SESSION));
    // This drops the table's own reference. The two handed over keep the session alive beyond the
    // table.
    p->Close(p);
    // Two receivers, two references: the session lives until both are dropped.
    ASSERT_TRUE(SessionAlive(a));
    EXPECT_EQ(1, K7RDestroySession(a));
    ASSERT_TRUE(SessionAlive(a));
    EXPECT_EQ(1, K7RDestroySession(b));
    EXPECT_FALSE(SessionAlive(a));
    // A third drop finds nothing, so there were exactly two references and no extra one.
    EXPECT_EQ(0, K7RDestroySession(a));
}

TEST_F(RawplugTable, NothingToEnumerateBeforeAnOpen) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    Items it;
    EXPECT_EQ(0, p->EnumInfo(p, Items::Add, &it));
    EXPECT_TRUE(it.List.empty());
    EXPECT_EQ(0, p->EnumInfo(p, nullptr, nullptr));
    // A null callback and a null table are both turned away with 0.
    EXPECT_EQ(0, p->EnumInfo(nullptr, Items::Add, &it));
    PlugReadDesc desc;
    memset(&desc, 0, sizeof desc);
    EXPECT_EQ(0, p->BeginRead(p, &desc));
    EXPECT_EQ(0, p->BeginRead(p, nullptr));
    p->Close(p);
    // The refused calls must not have left a temporary JPEG behind either.
    EXPECT_TRUE(rptest::TempJpegFiles().empty());
}

TEST_F(RawplugTable, NullTableIsHarmless) {
    PlugStruct* p = s_GetStruct(Stream(s_Small), 0, 0);
    ASSERT_NE(nullptr, p);
    PlugImageInfo info = Info();
    // The functions are taken from a real table, and only the table argument is null.
    EXPECT_EQ(0, p->Open(nullptr, &info));
    EXPECT_EQ(0, p->OpenToFit(nullptr, &info));
    EXPECT_EQ(0, p->BeginRead(nullptr, nullptr));
    uint8_t buf[16];
    uint8_t* row = buf;
    EXPECT_EQ(0, p->ReadLines(nullptr, 1, &row, 16));
    EXPECT_EQ(0, p->Close(nullptr));
    // Reject gives the same error with or without a table.
    EXPECT_EQ(KRO_IO_ERR_NOT_SUPPORTED, p->Reject(nullptr));
    p->Close(p);
}

}  // namespace
