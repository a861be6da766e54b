// The thumbnail cell on its own (no album): the layout of each view mode,
// the texts, badge, frames and icons taken from real files, the size texts
// and the cell's hold on its image.
#include "ThumbListTestSupport.h"

#include "ThumbCell.h"
#include "ThumbList.h"

using namespace thumbtest;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new ThumbEnvironment);

// Fixture for cells that are never put on an album. The template form is built afresh for each
// test and released after it, and each cell works on its own copy, so texts, sizes and visibility
// set by one cell do not reach the next. The tests own the cells that MakeCell returns and delete
// them while the list given as owner still exists.
class ThumbCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When the form cannot be built, the fatal assertion keeps the test body from running, so
        // the tests use m_Template without checking it again.
        m_Template = CreateUiSurface(nullptr, "ThumbnailsD.wui", 0);
        ASSERT_NE(0u, m_Template) << GetUiLoadError();
    }
    void TearDown() override { Kro0Release(m_Template); }

    // A cell on a fresh template copy, owned by `list`, showing the image.
    CThumbCell* MakeCell(CThumbList* list, KROOBJ image, int placeholder = 0) {
        KROOBJ copy = Kro0CopyObject(m_Template);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so compile
        // only in functions returning void.
        EXPECT_NE(0u, copy);
        CThumbCell* cell = new CThumbCell(copy);
        cell->SetOwner(list);
        // The cell takes over the caller's reference of the image. That is why the tests pass a
        // new image straight in without releasing it, and why a test that goes on using the image
        // retains it first.
        cell->SetImage(image, 1, 0);
        cell->ShowPlaceholder(placeholder);
        // Layout comes last because it depends on what the two calls before it set: the image's
        // proportions and whether the placeholder is shown.
        cell->ApplyViewMode();
        return cell;
    }

    KROOBJ m_Template = 0;
};

// Builds one cell per case and compares the sizes and positions of its controls with literal
// numbers, then compares the whole cell with the item size the list class reports for that mode.
TEST_F(ThumbCellTest, PictureAndFrameFitTheImageAreaOfEachMode) {
    struct Case {
        int mode, iw, ih;
        KroSize picture, frame;
        KroPoint icons;   // "cata_1114"
        int pictureX;     // "cata_1110"
    };
    // The image is scaled to the mode's area with its proportions kept and fractions cut off: 120
    // x 80 in mode 1 gives 82 wide and 82 * 80 / 120 = 54 high, and 1 x 1000 in mode 3 ends up 0
    // wide. The frame is as wide as the picture and higher by 18 in mode 1, 14 in modes 2 and 3,
    // 24 in mode 4 and nothing in mode 0. The icons start at the picture's left edge, except in
    // the portrait cases of modes 2 and 3, where they start further left (23 against 63, 87
    // against 192).
    const Case cases[] = {
        // A 1 x 1000 image in the large view: 322 * 1 / 1000 wide.
        {3, 1, 1000, {0, 322}, {0, 336}, {87, 24}, 192},
        {1, 120, 80, {82, 54}, {82, 72}, {21, 11}, 21},
        {2, 80, 120, {128, 192}, {128, 206}, {23, 24}, 63},
        {0, 100, 100, {52, 52}, {52, 52}, {4, 0}, 4},        // square: landscape
        {4, 300, 200, {82, 54}, {82, 78}, {26, 13}, 26},
        {0, 50, 100, {26, 52}, {26, 52}, {17, 2}, 17},       // portrait in the smallest view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.iw << " x " << c.ih);
        CThumbList owner(c.mode);
        CThumbCell* cell = MakeCell(&owner, SizedImage(c.iw, c.ih, "C:\\none\\x.jpg", IMAGE_TYPE_JPEG));
        KROOBJ root = cell->GetTemplateCopy();
        KroSize pic = PreferredSize(root, "Viewpane1"), frame = PreferredSize(root, "cata_119");
        EXPECT_EQ(c.picture.Width, pic.Width);
        EXPECT_EQ(c.picture.Height, pic.Height);
        EXPECT_EQ(c.frame.Width, frame.Width);
        EXPECT_EQ(c.frame.Height, frame.Height);
        // The comparison is strict, so a square image counts as landscape, as the 100 x 100 case
        // shows.
        EXPECT_EQ(c.iw < c.ih, cell->IsPortrait() != 0);
        EXPECT_EQ(c.pictureX, Position(root, "cata_1110").X);
        KroPoint icons = Position(root, "cata_1114");
        EXPECT_EQ(c.icons.X, icons.X);
        EXPECT_EQ(c.icons.Y, icons.Y);
        // The cell and its highlight cover the album's item.
        int w = 0, h = 0;
        // The expected size comes from the list class and not from the table, so a cell whose size
        // departs from the album's item size fails here.
        CThumbList::ItemSizeOfMode(c.mode, &w, &h);
        KroSize whole = {0, 0};
        KroCall(root, KRO_GET_SIZE, (intptr_t)&whole);
        EXPECT_EQ(w, whole.Width);
        EXPECT_EQ(h, whole.Height);
        EXPECT_EQ(w, PreferredSize(root, "cata_12").Width);
        delete cell;
    }
}

TEST_F(ThumbCellTest, PlaceholderFrameHasTheSizeOfEachMode) {
    // Indexed by view mode. The placeholder frame is square although the image is 300 x 200, so
    // its size follows the mode and not the picture's proportions.
    const int expected[5] = {46, 70, 136, 200, 76};
    const struct { const char* name; int type; const char* shown; } types[] = {
        {"p.jpg", IMAGE_TYPE_JPEG, "cata_jpeg"}, {"p.tif", IMAGE_TYPE_TIFF, "cata_tiff"}, {"p.k7r", IMAGE_TYPE_K7R, "cata_k7r"}};
    for (int mode = 0; mode < 5; ++mode) {
        for (const auto& t : types) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " " << t.name);
            CThumbList owner(mode);
            CThumbCell* cell = MakeCell(&owner, SizedImage(300, 200, std::string("C:\\none\\") + t.name, t.type), 1);
            KROOBJ root = cell->GetTemplateCopy();
            KroSize frame = PreferredSize(root, "cata_119");
            EXPECT_EQ(expected[mode], frame.Width);
            EXPECT_EQ(expected[mode], frame.Height);
            EXPECT_FALSE(Visible(root, "Viewpane1"));
            EXPECT_TRUE(Visible(root, "cata_1117"));
            // Goes through all three type icons, so the test also fails when a second icon is left
            // visible beside the right one.
            for (const char* p : {"cata_jpeg", "cata_tiff", "cata_k7r"}) EXPECT_EQ(strcmp(p, t.shown) == 0, Visible(root, p)) << p;
            // The thumbnail replaces the placeholder.
            EXPECT_EQ(1, cell->ShowPlaceholder(0));
            // Visibility has to change within ShowPlaceholder itself, since ApplyViewMode is not
            // called again before these checks.
            EXPECT_TRUE(Visible(root, "Viewpane1"));
            for (const char* p : {"cata_jpeg", "cata_tiff", "cata_k7r", "cata_1117"}) EXPECT_FALSE(Visible(root, p)) << p;
            delete cell;
        }
    }
}

TEST_F(ThumbCellTest, ModesShowBadgeFramesAndDetailPanel) {
    struct Case { int mode; bool badge, name, detail; int state; };
    // A state of -1 means that the badge's image index is not checked; this is mode 0, where the
    // badge is hidden. Modes 1 to 3 expect index 5 and the detail view, mode 4, expects 2.
    const Case cases[] = {{0, false, false, false, -1}, {1, true, true, false, 5}, {2, true, true, false, 5},
                          {3, true, true, false, 5},    {4, true, true, true, 2}};
    for (const Case& c : cases) {
        for (bool portrait : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << (portrait ? " portrait" : " landscape"));
            CThumbList owner(c.mode);
            CThumbCell* cell =
                MakeCell(&owner, SizedImage(portrait ? 40 : 60, portrait ? 60 : 40, "C:\\none\\a.jpg", IMAGE_TYPE_JPEG));
            KROOBJ root = cell->GetTemplateCopy();
            EXPECT_EQ(c.badge, Visible(root, "cata_114"));
            EXPECT_EQ(c.name, Visible(root, "cata_111"));
            EXPECT_EQ(c.detail, Visible(root, "cata_118"));
            // The two strips exclude each other: cata_116 belongs to landscape images and
            // cata_1161 to portrait ones, and mode 0 shows neither.
            EXPECT_EQ(c.mode != 0 && !portrait, Visible(root, "cata_116"));
            EXPECT_EQ(c.mode != 0 && portrait, Visible(root, "cata_1161"));
            if (c.state >= 0) {
                // The image index starts at -1, which no checked case expects, so a call that
                // fills in nothing cannot pass as a match.
                KroContainerState st = {0, 0, -1, 0};
                KroCall(Child(root, "cata_113"), KRO_GET_CONTAINER_STATE, (intptr_t)&st);
                EXPECT_EQ(c.state, st.ImageIndex);
            }
            delete cell;
        }
    }
}

TEST_F(ThumbCellTest, TextsBadgeAndIconsComeFromTheFile) {
    ScratchFolder folder("info");
    std::string raw = folder("shot.k7r"), jpeg = folder("portrait.jpg"), tiff = folder("plain.tif");
    // The date is written with colons, as Exif does, while the cell is expected to show it with
    // dashes: 2025:06:07 becomes 2025-06-07.
    ASSERT_TRUE(WriteRawFile(raw, 96, 64, "date=2025:06:07 08:09:10\nmark=1\nprogram=A\n"));
    ASSERT_TRUE(WriteImageFile(jpeg, KRO_IO_FORMAT_JPEG, 40, 60));
    ASSERT_TRUE(WriteImageFile(tiff, KRO_IO_FORMAT_TIFF, 60, 40));
    // The read-only attribute is what the cell reports as locked. It has to be set before the cell
    // for this file is made.
    SetFileAttributesA(jpeg.c_str(), FILE_ATTRIBUTE_READONLY);

    CThumbList owner(4);
    {
        KROOBJ image = OpenImage(raw);
        ASSERT_NE(0u, image);
        CThumbCell* cell = MakeCell(&owner, image);
        KROOBJ root = cell->GetTemplateCopy();
        EXPECT_EQ("shot.k7r", TextOf(root, "view_21"));
        EXPECT_EQ("K7R", TextOf(root, "view_22"));
        EXPECT_EQ("2025-06-07", TextOf(root, "view_23"));
        EXPECT_EQ("08:09:10", TextOf(root, "view_24"));
        // The shooting data are the image model's formatters' texts.
        char expect[128] = "";
        ASSERT_TRUE(CImageObject::FormatFNumber(image, expect, sizeof expect));
        EXPECT_EQ(expect, TextOf(root, "view_25"));
        // Comparing with the formatter alone would also pass if both texts were empty, so this
        // makes sure there is a value to compare.
        EXPECT_NE("", TextOf(root, "view_25"));
        ASSERT_TRUE(CImageObject::FormatShutterSpeed(image, expect, sizeof expect));
        EXPECT_EQ(expect, TextOf(root, "view_26"));
        ASSERT_TRUE(CImageObject::FormatIsoSpeed(image, expect, sizeof expect));
        EXPECT_EQ(expect, TextOf(root, "view_27"));
        ASSERT_TRUE(CImageObject::FormatFocalLength(image, expect, sizeof expect));
        EXPECT_EQ(expect, TextOf(root, "view_30"));
        EXPECT_EQ("A", TextOf(root, "view_31"));
        // The size text is the file's.
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(raw.c_str(), GetFileExInfoStandard, &data));
        char size[32];
        // The expected text is worked out from the file's real length, with the same condition
        // choosing both the format and the divisor. It covers files from 1024 bytes up; smaller
        // ones are shown in plain bytes.
        snprintf(size, sizeof size, data.nFileSizeLow < 1048576 ? "%.1f KB" : "%.2f MB",
                 data.nFileSizeLow < 1048576 ? data.nFileSizeLow / 1024.0 : data.nFileSizeLow / 1048576.0);
        EXPECT_EQ(size, TextOf(root, "view_29"));
        // Landscape: the marked raw file shows the mark icon of the top strip, no lock.
        EXPECT_TRUE(cell->IsMarked());
        EXPECT_FALSE(cell->IsLocked());
        EXPECT_TRUE(Visible(root, "butn_Close11"));
        EXPECT_FALSE(Visible(root, "butn_Close1"));
        EXPECT_TRUE(cell->IsRaw());
        EXPECT_EQ(IMAGE_TYPE_K7R, cell->GetFileType());
        EXPECT_EQ(96, cell->GetImageWidth());
        EXPECT_EQ(64, cell->GetImageHeight());
        char buf[64];
        // The getters must give the same texts as the controls checked above, and return 1 when
        // they have filled the buffer.
        ASSERT_EQ(1, cell->GetDateText(buf, sizeof buf));
        EXPECT_STREQ("2025-06-07", buf);
        ASSERT_EQ(1, cell->GetTimeText(buf, sizeof buf));
        EXPECT_STREQ("08:09:10", buf);
        ASSERT_EQ(1, cell->GetName(buf, sizeof buf));
        EXPECT_STREQ("shot.k7r", buf);
        delete cell;
    }
    {
        CThumbCell* cell = MakeCell(&owner, OpenImage(jpeg));
        KROOBJ root = cell->GetTemplateCopy();
        EXPECT_EQ("JPG", TextOf(root, "view_22"));
        EXPECT_EQ("portrait.jpg", TextOf(root, "view_21"));
        // No Exif: empty shooting data.
        for (const char* v : {"view_23", "view_24", "view_25", "view_26", "view_31"}) EXPECT_EQ("", TextOf(root, v)) << v;
        // Portrait and read-only: the lock icon of the left strip.
        EXPECT_TRUE(cell->IsPortrait());
        EXPECT_TRUE(cell->IsLocked());
        EXPECT_FALSE(cell->IsMarked());
        EXPECT_TRUE(Visible(root, "butn_Close13"));
        EXPECT_FALSE(Visible(root, "butn_Close111"));
        EXPECT_FALSE(Visible(root, "cata_116"));
        delete cell;
    }
    {
        CThumbCell* cell = MakeCell(&owner, OpenImage(tiff));
        EXPECT_EQ("TIF", TextOf(cell->GetTemplateCopy(), "view_22"));
        EXPECT_FALSE(cell->IsRaw());
        delete cell;
    }
    // Windows does not delete a read-only file, so the attribute has to come off again before the
    // folder can be emptied.
    SetFileAttributesA(jpeg.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ThumbCellTest, FileSizesAreShownInBytesKilobytesAndMegabytes) {
    ScratchFolder folder("sizes");
    // The cases sit on both sides of each unit's limit. The unit is chosen by the byte count
    // before rounding: 1048575 bytes are still below a megabyte, and 1048575 / 1024 rounds to
    // "1024.0 KB" and not to "1.00 MB".
    const struct { size_t bytes; const char* text; } cases[] = {
        {812, "812 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.00 MB"},
        {1572864, "1.50 MB"}};
    CThumbList owner(1);
    for (const auto& c : cases) {
        std::string path = folder(std::to_string(c.bytes) + ".jpg");
        // Only the length of this file matters. The image is given its 10 x 10 size directly, so
        // the content need not be a picture.
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        CThumbCell* cell = MakeCell(&owner, SizedImage(10, 10, path, IMAGE_TYPE_JPEG));
        EXPECT_EQ(c.text, TextOf(cell->GetTemplateCopy(), "view_29")) << c.bytes;
        delete cell;
    }
}

TEST_F(ThumbCellTest, SizeTextReadsBackAsBytes) {
    // GetSizeText parses the text shown in the control and multiplies by the unit, whatever its
    // case: "2.0 kb" gives 2 * 1024 = 2048 and "3 mB" gives 3 * 1048576 = 3145728. An empty text
    // counts as 0 bytes and is still a success.
    const struct { const char* shown; const char* bytes; } cases[] = {
        {"1.5 MB", "1572864.00 B"}, {"812 B", "812.00 B"}, {"2.0 kb", "2048.00 B"}, {"1.0 KB", "1024.00 B"},
        {"3 mB", "3145728.00 B"}, {"", "0.00 B"}};
    CThumbList owner(1);
    CThumbCell* cell = MakeCell(&owner, SizedImage(10, 10, "C:\\none\\a.jpg", IMAGE_TYPE_JPEG));
    for (const auto& c : cases) {
        // The text is put into the control directly, so that the parsing is tested apart from the
        // formatting and without a file on disk.
        KroCall(Child(cell->GetTemplateCopy(), "view_29"), KRO_SET_TEXT, (intptr_t)c.shown);
        char out[64] = "?";
        EXPECT_EQ(1, cell->GetSizeText(out, sizeof out));
        EXPECT_STREQ(c.bytes, out) << c.shown;
    }
    delete cell;
    // Without controls the getters fail.
    CThumbCell bare(0);
    char out[16] = "x";
    // The return value of 0 tells a missing control from an empty text, which returned 1 above.
    EXPECT_EQ(0, bare.GetSizeText(out, sizeof out));
    EXPECT_EQ(0, bare.GetName(out, sizeof out));
}

TEST_F(ThumbCellTest, ExposureProgramLetterOnlyForAMPS) {
    // A longer text is cut to its first letter, as "Shutter priority" gives "S". A letter other
    // than A, M, P or S leaves the control empty.
    const struct { const char* text; const char* letter; } cases[] = {
        {"A", "A"}, {"M", "M"}, {"P", "P"}, {"S", "S"}, {"C", ""}, {"X", ""}, {"Shutter priority", "S"}, {"", ""}};
    CThumbList owner(4);
    for (const auto& c : cases) {
        KROOBJ image = SizedImage(10, 10, "C:\\none\\a.jpg", IMAGE_TYPE_JPEG);
        // The property has to be there before the cell takes the image, as the text is read right
        // after MakeCell. For the empty case it is not set at all, so that case covers an image
        // without the property.
        if (c.text[0]) CImageObject::SetTextProperty(image, PROP_EXPOSURE_PROGRAM_TEXT, c.text);
        CThumbCell* cell = MakeCell(&owner, image);
        EXPECT_EQ(c.letter, TextOf(cell->GetTemplateCopy(), "view_31")) << c.text;
        delete cell;
    }
}

// Follows the reference counts of two images through replacing, clearing and deleting. The test
// keeps one reference of its own on each, so a count of exactly 1 means that the cell holds
// nothing any more.
TEST_F(ThumbCellTest, CellHoldsOneReferenceOfItsImage) {
    CThumbList owner(1);
    KROOBJ first = SizedImage(20, 10, "C:\\none\\a.jpg", IMAGE_TYPE_JPEG);
    KROOBJ second = SizedImage(10, 20, "C:\\none\\b.jpg", IMAGE_TYPE_JPEG);
    Kro0Retain(first);
    Kro0Retain(second);
    CThumbCell* cell = MakeCell(&owner, first);
    EXPECT_EQ(first, cell->GetImage());
    int32_t withCell = Kro0RefCount(first);
    // A lower bound, the test's reference and the cell's. The exact check follows the replacement,
    // where the count must fall back to 1.
    EXPECT_GE(withCell, 2);
    cell->SetImage(second, 1, 1);
    EXPECT_EQ(1, Kro0RefCount(first)) << "the old image is let go";
    EXPECT_EQ("b.jpg", TextOf(cell->GetTemplateCopy(), "view_21"));
    EXPECT_TRUE(cell->IsPortrait());
    // Clearing with 0 releases the image just as replacing does, and the getters then answer 0
    // instead of failing on the missing image.
    cell->SetImage(0, 0, 0);
    EXPECT_EQ(0u, cell->GetImage());
    EXPECT_EQ(1, Kro0RefCount(second));
    EXPECT_EQ(0, cell->GetImageWidth());
    EXPECT_EQ(0, cell->IsLocked());
    EXPECT_EQ(0, cell->GetFileType());
    // An empty cell lays out nothing and keeps the last texts.
    cell->ApplyViewMode();
    // The added reference is the one the cell takes over. Without it, deleting the cell would use
    // up the test's own reference and the releases below would be one too many.
    cell->SetImage(Kro0Retain(first), 0, 0);
    delete cell;
    EXPECT_EQ(1, Kro0RefCount(first)) << "deleting the cell releases its image";
    Kro0Release(first);
    Kro0Release(second);
    // A handle whose object is gone reports a count of 0, so this shows that no reference was left
    // behind.
    EXPECT_EQ(0, Kro0RefCount(first));
    EXPECT_EQ(0, Kro0RefCount(second));
}

TEST_F(ThumbCellTest, ValuesOutsideZeroToFourReadZeroAndWriteNothing) {
    CThumbList owner(1);
    CThumbCell* cell = MakeCell(&owner, SizedImage(10, 10, "C:\\none\\a.jpg", IMAGE_TYPE_JPEG));
    // All five values start at 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, cell->GetValue(i));
    EXPECT_EQ(1, cell->SetValue(0, 17));
    EXPECT_EQ(1, cell->SetValue(4, -3));
    // An index outside 0 to 4 is refused with 0 on writing. Reading such an index also gives 0,
    // which cannot be told from a stored 0.
    EXPECT_EQ(0, cell->SetValue(5, 9));
    EXPECT_EQ(0, cell->SetValue(-1, 9));
    EXPECT_EQ(17, cell->GetValue(0));
    EXPECT_EQ(-3, cell->GetValue(4));
    EXPECT_EQ(0, cell->GetValue(5));
    EXPECT_EQ(0, cell->GetValue(-1));
    // The highlight follows ShowHighlight.
    EXPECT_FALSE(cell->IsHighlighted());
    cell->ShowHighlight(1);
    EXPECT_TRUE(cell->IsHighlighted());
    cell->ShowHighlight(0);
    EXPECT_FALSE(cell->IsHighlighted());
    delete cell;
}

}  // namespace
