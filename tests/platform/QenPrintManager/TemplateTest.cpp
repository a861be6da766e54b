// Page templates: the format's rules as a table of good and bad texts, the
// template folder beside the program, a missing, an empty and a mixed folder,
// names by brand, the fit-to-area name, and frames laid out in device pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "PageTemplate.h"
#include "PrintTestSupport.h"
#include "QenPrintManager.h"

namespace {

// Tests page templates in two stages: CPageTemplate alone, from text to millimetre frames to
// device pixels, then whole folders loaded through CQenPrintManager. The layout tests pass
// hand-made page metrics, so their expected pixels don't depend on an installed printer. The
// folder tests use the program's own templates or files written into a temporary folder, and read
// the load report to see which files were refused and why.
struct ParseCase {
    const char* Text;
    bool Ok;
    const char* ErrorPart;   // part of the message (with its line) for a bad text
};

// Where a part begins with a number, it is the line of the fault, counted from 1. "no frame" is
// noticed at the end of the text, so four lines with a final newline give 5. Some faults show in
// the sums: a frame at 100 mm and 200 mm wide ends at 300 on paper 210 mm wide, and a gap of 20 mm
// doesn't fit into a grid of 10 mm. A missing brand or name is matched without a line.
const ParseCase kCases[] = {
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nframe 10 10 50 50\n", true, ""},
    {"# comment first\n\ntemplate 1\nbrand \"B\"\nname \"N\"  # trailing\npaper Letter landscape\ngrid 0 0 279.4 215.9 3 2 5\n", true, ""},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A5 portrait\nfit-area 5\n", true, ""},
    {"", false, "empty file"},
    {"templat 1\n", false, "1: the first line"},
    {"template 2\nbrand \"B\"\n", false, "1: the first line"},
    {"template 1\nbrand \"B\nname \"N\"\n", false, "2: unclosed quote"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A9 portrait\n", false, "4: unknown paper"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 sideways\n", false, "4: orientation"},
    {"template 1\nbrand \"B\"\nname \"N\"\nframe 1 1 5 5\n", false, "4: paper must come before"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nframe 1 1 5\n", false, "5: frame takes"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nframe 1 1 5 x5\n", false, "5: \"x5\" is not a number"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nframe 1 1 nan 5\n", false, "5: \"nan\" is not a number"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nframe 1 1 -5 5\n", false, "5: a frame needs a positive"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nframe 100 100 200 5\n", false, "5: the frame lies outside"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\ngrid 0 0 100 100 0 2 1\n", false, "5: a grid needs"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\ngrid 0 0 100 100 100 100 0\n", false, "5: a grid needs"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\ngrid 0 0 10 10 2 2 20\n", false, "5: the grid's gaps"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\n", false, "5: no frame"},
    {"template 1\nname \"N\"\npaper A4 portrait\nframe 1 1 5 5\n", false, "no brand"},
    {"template 1\nbrand \"B\"\npaper A4 portrait\nframe 1 1 5 5\n", false, "no name"},
    {"template 1\nbrand \"B\"\nname \"N\"\nframe2 1 1 5 5\n", false, "4: unknown statement \"frame2\""},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nfit-area 5\nframe 1 1 5 5\n", false, "a fit-area template has no frames"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nfit-area 150\n", false, "5: fit-area takes"},
    {"template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\ncaption 0\n", false, "5: caption takes"},
};

TEST(PageTemplate, ParsesGoodTextsAndNamesTheLineOfEachFault) {
    for (const ParseCase& c : kCases) {
        // A new object for each text, so nothing parsed earlier can hide a fault.
        CPageTemplate t;
        std::string error;
        bool ok = t.Parse(c.Text, &error);
        EXPECT_EQ(c.Ok, ok) << c.Text << "\n-> " << error;
        if (!c.Ok) {
            // A substring search, so the rest of the message may be reworded without breaking the
            // table.
            EXPECT_NE(std::string::npos, error.find(c.ErrorPart)) << c.Text << "\n-> " << error;
        }
    }
}

TEST(PageTemplate, GridMakesFramesRowByRow) {
    CPageTemplate t;
    std::string error;
    ASSERT_TRUE(t.Parse("template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\ngrid 10 20 100 50 2 2 10\n", &error))
        << error;
    // Two columns with a 10 mm gap in 100 mm leave (100 - 10) / 2 = 45 mm each, and two rows in 50
    // mm leave 20 mm each. The second column starts at 10 + 45 + 10 = 65 and the second row at 20
    // + 20 + 10 = 50.
    ASSERT_EQ(4u, t.Frames.size());
    EXPECT_DOUBLE_EQ(10, t.Frames[0].Left);
    EXPECT_DOUBLE_EQ(20, t.Frames[0].Top);
    EXPECT_DOUBLE_EQ(45, t.Frames[0].Width);
    EXPECT_DOUBLE_EQ(20, t.Frames[0].Height);
    EXPECT_DOUBLE_EQ(65, t.Frames[1].Left);
    EXPECT_DOUBLE_EQ(20, t.Frames[1].Top);
    EXPECT_DOUBLE_EQ(10, t.Frames[2].Left);
    EXPECT_DOUBLE_EQ(50, t.Frames[2].Top);
}

// A4 at 300 dpi with a 5 mm unprintable edge (59 pixels), as a real printer might have.
QenPageMetrics A4At300(int offset) {
    // The edge is taken off on both sides: an offset of 59 leaves 2480 - 118 = 2362 by 3390
    // printable pixels.
    QenPageMetrics m = {2480, 3508, 2480 - 2 * offset, 3508 - 2 * offset, offset, offset, 300, 300};
    return m;
}

// Adding 0.5 before the cast rounds to the nearest pixel, so 15 mm, 177.17 pixels, gives 177. That
// works for positive lengths, which is why offsets are subtracted after the call.
LONG Px(double mm) { return (LONG)(mm * 300 / 25.4 + 0.5); }

TEST(PageTemplate, LayoutGivesDevicePixelsOfThePrintableArea) {
    CPageTemplate t;
    std::string error;
    ASSERT_TRUE(t.Parse("template 1\nbrand \"B\"\nname \"N\"\npaper A4 portrait\nframe 15 15 180 126\n", &error));
    // The frame keeps its place on the paper whatever the edge: its left side is 177 with no
    // offset and 177 - 59 = 118 with one.
    for (int offset : {0, 59}) {
        std::vector<QenFrame> f = t.Layout(A4At300(offset), 0, 0, 0);
        ASSERT_EQ(1u, f.size());
        EXPECT_EQ(Px(15) - offset, f[0].Picture.left) << offset;
        EXPECT_EQ(Px(15) - offset, f[0].Picture.top);
        EXPECT_EQ(Px(195) - offset, f[0].Picture.right);
        EXPECT_EQ(Px(141) - offset, f[0].Picture.bottom);
    }
    // Margins in 1/10 mm shrink the frame on each side.
    std::vector<QenFrame> m = t.Layout(A4At300(0), 50, 100, 0);
    // 50 and 100 are 5 mm and 10 mm, so the frame from 15 to 195 mm across becomes 20 to 190, and
    // from 15 to 141 mm down becomes 25 to 131.
    EXPECT_EQ(Px(20), m[0].Picture.left);
    EXPECT_EQ(Px(25), m[0].Picture.top);
    EXPECT_EQ(Px(190), m[0].Picture.right);
    EXPECT_EQ(Px(131), m[0].Picture.bottom);
    // Letter paper: the frames follow the paper, axis by axis.
    QenPageMetrics letter = {2550, 3300, 2550, 3300, 0, 0, 300, 300};
    std::vector<QenFrame> l = t.Layout(letter, 0, 0, 0);
    // Positions scale by the ratio of the paper sizes, separately across and down: 15 mm becomes
    // 15 * 215.9 / 210 = 15.42 mm, or 182 pixels. One pixel of slack allows for rounding.
    EXPECT_NEAR(15 * 215.9 / 210 * 300 / 25.4, l[0].Picture.left, 1);
    EXPECT_NEAR(141 * 279.4 / 297 * 300 / 25.4, l[0].Picture.bottom, 1);
}

TEST(PageTemplate, FitAreaAndCaptionsUseThePrintableArea) {
    CPageTemplate fit, index;
    std::string error;
    ASSERT_TRUE(fit.Parse("template 1\nbrand \"B\"\nname \"F\"\npaper A4 portrait\nfit-area 10\n", &error));
    std::vector<QenFrame> f = fit.Layout(A4At300(59), 0, 0, 0);
    ASSERT_EQ(1u, f.size());
    // The fit-area margin counts from the printable area, so no offset is subtracted on the left,
    // and the right edge is 2362 - 118 = 2244.
    EXPECT_EQ(Px(10), f[0].Picture.left);
    EXPECT_EQ(2480 - 2 * 59 - Px(10), f[0].Picture.right);
    ASSERT_TRUE(index.Parse("template 1\nbrand \"B\"\nname \"I\"\npaper A4 portrait\ncaption 5\nframe 10 10 40 40\n", &error));
    std::vector<QenFrame> i = index.Layout(A4At300(0), 0, 0, 20);
    // The frame ends at 10 + 40 = 50 mm and the caption takes its last 5 mm. The top has a pixel
    // of slack because rounding 45 mm gives 531, while 591 less a rounded 59 gives 532.
    EXPECT_EQ(Px(50), i[0].Caption.bottom);
    EXPECT_NEAR(Px(45), i[0].Caption.top, 1);
    // 50 - 5 - 2 = 43 mm; the spacing argument 20 is in tenths of a millimetre.
    EXPECT_EQ(Px(43), i[0].Picture.bottom);   // 2 mm spacing above the caption
    EXPECT_EQ(Px(10), i[0].Picture.top);
}

TEST(TemplateFolder, TheProgramsTemplatesLoadWithTheGenericBrand) {
    CQenPrintManager m;
    int n = m.LoadLabelSpec(printtest::TemplateFolder().c_str());
    char report[2048];
    // Fetched before the count is asserted, so that a failure prints which files were refused.
    m.GetLoadReport(report, sizeof report);
    ASSERT_GE(n, 4) << report;
    EXPECT_STREQ("", report);
    ASSERT_EQ(4, m.GetTemplateCountByBrandName("Generic"));
    // Brands compare without regard to case, and an unknown brand counts 0 instead of giving an
    // error.
    EXPECT_EQ(4, m.GetTemplateCountByBrandName("generic"));
    EXPECT_EQ(0, m.GetTemplateCountByBrandName("Other"));
    const char* names[] = {"Fit to page", "2 per page", "4 per page", "Index page"};
    char name[QPM_NAME_MAX];
    // The index order is part of what is checked, so adding or renaming a Generic template means
    // changing this list.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(1, m.GetTemplateNameByBrandName("Generic", i, name));
        EXPECT_STREQ(names[i], name);
    }
    EXPECT_EQ(QPM_ERR_NO_TEMPLATE, m.GetTemplateNameByBrandName("Generic", 4, name));
    EXPECT_EQ(QPM_ERR_NO_TEMPLATE, m.GetTemplateNameByBrandName("Generic", -1, name));
    // The fit-to-area template is listed under the name the program gives it.
    m.SetFitAreaGenericName("Whole page");
    ASSERT_EQ(1, m.GetTemplateNameByBrandName("Generic", 0, name));
    EXPECT_STREQ("Whole page", name);
    // The new name replaces the file's name for selection too, again ignoring case, while the
    // lookup below gives back the spelling that was set.
    EXPECT_EQ(1, m.SelectTemplateByName("Generic", "whole PAGE"));
    char brand[QPM_NAME_MAX];
    ASSERT_EQ(1, m.GetCurrentTemplateName(brand, name));
    EXPECT_STREQ("Generic", brand);
    EXPECT_STREQ("Whole page", name);
    EXPECT_EQ(QPM_ERR_NO_TEMPLATE, m.SelectTemplateByName("Generic", "Fit to page"));
    EXPECT_EQ(QPM_ERR_NO_TEMPLATE, m.SelectTemplateByName("Other", "2 per page"));
    // The current template stays current after a reload.
    ASSERT_EQ(1, m.SelectTemplateByName("Generic", "4 per page"));
    // Null reads the folder loaded before once more, and the count must come out the same.
    EXPECT_EQ(n, m.ReloadGenericTemplate(nullptr));
    ASSERT_EQ(1, m.GetCurrentTemplateName(brand, name));
    EXPECT_STREQ("4 per page", name);
}

TEST(TemplateFolder, MissingEmptyAndBadFoldersFailWithTheirCodes) {
    CQenPrintManager m;
    char brand[QPM_NAME_MAX], name[QPM_NAME_MAX];
    EXPECT_EQ(QPM_ERR_NO_FOLDER, m.LoadLabelSpec("C:\\no\\such\\folder\\"));
    EXPECT_EQ(QPM_ERR_BAD_ARGUMENT, m.LoadLabelSpec(nullptr));
    EXPECT_EQ(QPM_ERR_BAD_ARGUMENT, m.LoadLabelSpec(""));
    // Failed loads leave no current template, and the name buffer is emptied rather than left
    // unset.
    EXPECT_EQ(QPM_ERR_NO_TEMPLATE, m.GetCurrentTemplateName(brand, name));
    EXPECT_STREQ("", name);
    printtest::TempFolder empty("tpl-empty");
    EXPECT_EQ(QPM_ERR_NO_TEMPLATES, m.LoadLabelSpec(empty.Path().c_str()));
    EXPECT_EQ(0, m.GetTemplateCountByBrandName("Generic"));
    // Files that are not templates, and bad templates, are left out and named.
    printtest::TempFolder bad("tpl-bad");
    // Its first line would be a valid one, so the file is passed over because of its name and not
    // its content.
    ASSERT_TRUE(bad.Write("notes.txt", "template 1\n"));
    ASSERT_TRUE(bad.Write("a_bad.qpt", "template 1\nbrand \"G\"\nname \"X\"\npaper A4 portrait\nframe 0 0 500 5\n"));
    // The length is given because a plain C string would end at the first NUL: 10 characters, a
    // newline and three NULs make 14.
    ASSERT_TRUE(bad.Write("b_binary.qpt", std::string("template 1\n\0\0\0", 14)));
    EXPECT_EQ(QPM_ERR_NO_TEMPLATES, m.LoadLabelSpec(bad.Path().c_str()));
    char report[2048];
    m.GetLoadReport(report, sizeof report);
    EXPECT_NE(nullptr, strstr(report, "a_bad.qpt(5): the frame lies outside the paper")) << report;
    EXPECT_NE(nullptr, strstr(report, "b_binary.qpt: not a text file")) << report;
    // Files that aren't templates don't clutter the report; refused .qpt files are named in it.
    EXPECT_EQ(nullptr, strstr(report, "notes.txt")) << report;
    // With one good file among them it loads, and a second template of the same name is refused.
    ASSERT_TRUE(bad.Write("c_good.qpt", "template 1\nbrand \"G\"\nname \"X\"\npaper A4 portrait\nframe 0 0 50 5\n"));
    // Differs from c_good.qpt in case alone, so it must count as the same brand and name.
    ASSERT_TRUE(bad.Write("d_same.qpt", "template 1\nbrand \"g\"\nname \"x\"\npaper A4 portrait\nframe 0 0 50 5\n"));
    EXPECT_EQ(1, m.LoadLabelSpec(bad.Path().c_str()));
    m.GetLoadReport(report, sizeof report);
    EXPECT_NE(nullptr, strstr(report, "d_same.qpt: brand")) << report;
    ASSERT_EQ(1, m.GetCurrentTemplateName(brand, name));
    // The capital G shows that the entry from c_good.qpt was kept. It became current through the
    // load, with no selection made.
    EXPECT_STREQ("G", brand);
    // A template file that went away: the reload keeps no stale template.
    DeleteFileA((bad.Path() + "c_good.qpt").c_str());
    DeleteFileA((bad.Path() + "d_same.qpt").c_str());
    // The two bad files are still in the folder, so this is the case of files without one usable
    // template.
    EXPECT_EQ(QPM_ERR_NO_TEMPLATES, m.ReloadGenericTemplate(nullptr));
    EXPECT_EQ(0, m.GetTemplateCountByBrandName("G"));
    EXPECT_EQ(QPM_ERR_NO_TEMPLATE, m.GetFrames(nullptr, 0));
}

TEST(TemplateFolder, LongAndNullNamesAreRefused) {
    CQenPrintManager m;
    ASSERT_GE(m.LoadLabelSpec(printtest::TemplateFolder().c_str()), 4);
    // Meant to be longer than a name buffer of QPM_NAME_MAX holds, so that it has to be refused
    // and not cut short.
    std::string longName(400, 'x');
    char name[QPM_NAME_MAX];
    // Counting answers 0 for a name that can't be used, whereas the selecting and naming calls
    // below return an error code.
    EXPECT_EQ(0, m.GetTemplateCountByBrandName(longName.c_str()));
    EXPECT_EQ(0, m.GetTemplateCountByBrandName(nullptr));
    EXPECT_EQ(QPM_ERR_BAD_ARGUMENT, m.SelectTemplateByName("Generic", longName.c_str()));
    EXPECT_EQ(QPM_ERR_BAD_ARGUMENT, m.SelectTemplateByName(nullptr, "2 per page"));
    EXPECT_EQ(QPM_ERR_BAD_ARGUMENT, m.GetTemplateNameByBrandName("Generic", 0, nullptr));
    m.SetFitAreaGenericName(longName.c_str());   // ignored: the file's own name stays
    ASSERT_EQ(1, m.GetTemplateNameByBrandName("Generic", 0, name));
    EXPECT_STREQ("Fit to page", name);
}

}  // namespace
