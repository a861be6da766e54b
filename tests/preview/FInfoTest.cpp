// The file information window of the main window and of the preview windows
// on the samples and on pictures of chosen sizes: the texts as the image
// model's formatters give them, the texts without one image, copying to the
// clipboard (read back from it), and the windows moving, hiding and closing
// together through the manager.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Application.h"
#include "FInfoDlg.h"
#include "PreviewTestSupport.h"
#include "PropertyFormat.h"
#include "PropertyIds.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace {

using namespace previewtest;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

std::string Str(int id) { return GetResString(id); }

std::string InfoData(const std::string& name) { return BuildFolder() + "\\testdata\\info\\" + name; }

std::string ReadClipboardText() {
    std::string text;
    for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        if (const char* p = (const char*)GlobalLock(h)) text = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

void PutClipboardText(const char* text) {
    for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
    EmptyClipboard();
    size_t n = strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
    memcpy(GlobalLock(block), text, n);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

class FInfoTest : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        ASSERT_TRUE(CopySamples(temp_.Path()));
    }
    // The samples and the three made pictures.
    void OpenAll() {
        for (const char* name : {"big.jpg", "small.tif", "tiny.jpg", "bytes.jpg", "mega.jpg"})
            ASSERT_TRUE(CopyFileA(InfoData(name).c_str(), PathOf(name).c_str(), FALSE)) << InfoData(name);
        OpenFolder((int)SampleFiles().size() + 5);
    }
    CFInfoDlg* Dlg() { return frame_->GetInfoDlg(); }
    // Selects the displayed items and lets the main window's information window follow.
    void Select(const std::vector<int>& indices) {
        CThumbList* list = frame_->GetThumbList();
        list->SelectAll(0);
        for (int i : indices) list->SetSelectionRange(i, i, 1);
        frame_->ShowInfoWindow(1, 0);
        Pump();
    }
    void SelectName(const std::string& name) {
        int index = IndexOf(name);
        ASSERT_GE(index, 0) << name;
        Select({index});
        ASSERT_NE(Dlg(), nullptr);
        ASSERT_EQ(Dlg()->GetPath(), PathOf(name));
    }
    static std::string Field(CFInfoDlg* dlg, const char* name) {
        char text[1024] = "";
        KroAutoGetText(KroAutoFind(dlg->GetForm(), name), text, sizeof text);
        return text;
    }
    static int Visible(CFInfoDlg* dlg, const char* name) { return KroAutoIsVisible(KroAutoFind(dlg->GetForm(), name)); }
    static POINT TopLeft(HWND hwnd) {
        RECT r = {0, 0, 0, 0};
        GetWindowRect(hwnd, &r);
        POINT p = {r.left, r.top};
        return p;
    }
    // What the image model's own formatters give for the image, field by field.
    static std::vector<std::pair<std::string, std::string>> FormatterTexts(KROOBJ image) {
        const std::string na = Str(116);
        std::vector<std::pair<std::string, std::string>> out;
        auto add = [&](const char* field, int (*format)(KROOBJ, char*, size_t)) {
            char text[512] = "";
            out.push_back({field, format(image, text, sizeof text) ? std::string(text) : na});
        };
        add("view_22114", CImageObject::FormatExposureBias);
        add("view_221100", CImageObject::FormatIsoSpeed);
        add("view_22131", CImageObject::FormatFlash);
        add("view_22141", CImageObject::FormatShutterSpeed);
        add("view_22151", CImageObject::FormatFNumber);
        add("view_22181", CImageObject::FormatFocalLength);
        add("view_221131", CImageObject::GetUniqueId);
        char date[64] = "", time[64] = "";
        out.push_back({"view_212", CImageObject::FormatDateTimeOriginal(image, date, sizeof date, time, sizeof time)
                                       ? std::string(date) + "  " + time
                                       : na});
        char camera[512] = "", serial[512] = "";
        std::string cameraText = na;
        if (CImageObject::GetCameraName(image, camera, sizeof camera)) {
            cameraText = camera;
            if (CImageObject::GetCameraSerial(image, serial, sizeof serial) && serial[0]) cameraText += std::string(" ") + serial;
        }
        out.push_back({"view_221111", cameraText});
        if (CImageObject::IsRaw(image)) {
            int (*const stored[])(KROOBJ, double*) = {
                CImageObject::GetStoredExposure,  CImageObject::GetStoredContrast,
                CImageObject::GetStoredBlackness, CImageObject::GetStoredHighlight,
                CImageObject::GetStoredSaturation, CImageObject::GetStoredSharpness,
                CImageObject::GetStoredFillLight};
            const char* fields[] = {"view_2231",  "view_22312",  "view_221151", "view_2211512",
                                    "view_22116", "view_221162", "view_221221"};
            for (int i = 0; i < 7; ++i) {
                double v = 0;
                char text[64];
                snprintf(text, sizeof text, "%.1f", stored[i](image, &v) ? v : 0.0);
                out.push_back({fields[i], (v >= 0 ? "+" : "") + std::string(text)});
            }
            double r = 1, g = 1, b = 1;
            char cc[64] = "";
            out.push_back({"view_2212212", CImageObject::GetStoredColorGains(image, &r, &g, &b) &&
                                                   FormatCcFilterText(r, g, b, cc, sizeof cc)
                                               ? std::string(cc)
                                               : na});
        }
        return out;
    }
    // The clipboard text the window's fields give: label and text per line.
    static std::string TextFromFields(CFInfoDlg* dlg, bool editing, bool ordinaryRows) {
        const char* rows[] = {"view_234",    "view_2321",   "view_2331",   "view_2311",   "view_212",
                              "view_222",    "view_22114",  "view_221100", "view_22121",  "view_22131",
                              "view_22141",  "view_22151",  "view_22161",  "view_22171",  "view_22181",
                              "view_22191",  "view_221101", "view_221111", "view_221121", "view_221131"};
        std::string name = dlg->GetPath();
        std::string text = Str(137) + name.substr(name.find_last_of('\\') + 1) + "\r\n";
        for (int i = 0; i < 20; ++i) text += Str(138 + i) + Field(dlg, rows[i]) + "\r\n";
        if (!editing) return text;
        text += Field(dlg, "view_211") + Field(dlg, "view_2111") + Field(dlg, "view_2112") + "\r\n";
        const char* stored[] = {"view_2231",  "view_22312",  "view_221151", "view_2211512",
                                "view_22116", "view_221162", "view_221221", "view_2212212"};
        for (int i = 0; i < 8; ++i) text += Str(159 + i) + Field(dlg, stored[i]) + "\r\n";
        if (!ordinaryRows) return text;
        const char* ordinary[] = {"view_2212213", "view_22122121", "view_22122131"};
        for (int i = 0; i < 3; ++i) text += Str(167 + i) + Field(dlg, ordinary[i]) + "\r\n";
        return text;
    }
    static bool KeepShot(CFInfoDlg* dlg, const char* name) { return KeepScreenshot(dlg->GetHwnd(), name); }
};

// Every file shows its type, size, folder and shooting data as the image
// model's formatters give them; the pixel count and file size take the forms
// their sizes call for.
TEST_F(FInfoTest, ShowsTheSelectedFilesDataAsTheFormattersGiveIt) {
    OpenAll();
    struct Case {
        const char* Name;
        const char* Type;
        const char* Pixels;
    } const cases[] = {
        {"big.jpg", "JPEG", "12.0 MP (4000 X 3000)"},
        {"small.tif", "TIFF", "0.48 MP (800 X 600)"},
        {"tiny.jpg", "JPEG", "0.01 MP (120 X 100)"},
        {"scene.jpg", "JPEG", "0.24 MP (600 X 400)"},
        {"scene.tif", "TIFF", "0.24 MP (600 X 400)"},
        {"sunlight.k7r", "K7R", "0.72 MP (600 X 400 X 3)"},
        {"shade-14bit.k7r", "K7R", "0.36 MP (400 X 300 X 3)"},
        {"incandescent-portrait.k7r", "K7R", "0.72 MP (600 X 400 X 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SelectName(c.Name);
        CFInfoDlg* dlg = Dlg();
        ASSERT_EQ(dlg->IsShown(), 1);
        ASSERT_EQ(Manager()->IsInfoWindowShown(), 1);
        EXPECT_EQ(Visible(dlg, "cata_11"), 1);
        EXPECT_EQ(Visible(dlg, "cata_1113"), 0);
        EXPECT_EQ(KroAutoIsEnabled(KroAutoFind(dlg->GetForm(), "Btn_CopyToclipboard")), 1);
        char title[MAX_PATH] = "";
        GetWindowTextA(dlg->GetHwnd(), title, MAX_PATH);
        EXPECT_EQ(std::string(title), Str(173) + " - " + c.Name);
        EXPECT_EQ(Field(dlg, "view_234"), c.Type);
        EXPECT_EQ(Field(dlg, "view_2321"), c.Pixels);
        EXPECT_EQ(Field(dlg, "view_2311"), Folder());
        KROOBJ image = dlg->GetImage();
        ASSERT_NE(image, 0u);
        for (const auto& f : FormatterTexts(image)) EXPECT_EQ(Field(dlg, f.first.c_str()), f.second) << f.first;
        const bool raw = std::string(c.Type) == "K7R";
        EXPECT_EQ(Visible(dlg, "view_transfer"), raw ? 1 : 0);
        EXPECT_EQ(Visible(dlg, "view_mark"), std::string(c.Name) == "shade-14bit.k7r" ? 1 : 0);
        EXPECT_EQ(Visible(dlg, "view_lock"), 0);
        for (const char* row : {"view_2212213", "view_221222", "view_22122121", "view_22122131"})
            EXPECT_EQ(Visible(dlg, row), raw ? 0 : 1) << row;
        if (raw) {
            EXPECT_EQ(Field(dlg, "view_211"), Str(188));
            EXPECT_EQ(Field(dlg, "view_2111"), "");
        }
        if (std::string(c.Type) == "TIFF") EXPECT_EQ(Field(dlg, "view_22122121"), Str(227));
    }
    // The sizes: bytes, whole kilobytes here (1536 bytes is 2 KB), megabytes with two decimals.
    struct Size {
        const char* Name;
        unsigned Bytes;
        const char* Shown;
    } const sizes[] = {{"bytes.jpg", 1000, "1000 B"}, {"tiny.jpg", 1536, "2 KB"}, {"mega.jpg", 1048576, "1.00 MB"}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.Name);
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(PathOf(s.Name).c_str(), GetFileExInfoStandard, &data));
        ASSERT_EQ(data.nFileSizeLow, s.Bytes);
        SelectName(s.Name);
        EXPECT_EQ(Field(Dlg(), "view_2331"), s.Shown);
    }
    SelectName("small.tif");
    WIN32_FILE_ATTRIBUTE_DATA tif;
    ASSERT_TRUE(GetFileAttributesExA(PathOf("small.tif").c_str(), GetFileExInfoStandard, &tif));
    char size[64];
    if (tif.nFileSizeLow >= 1048576) snprintf(size, sizeof size, "%.2f MB", tif.nFileSizeLow / 1048576.0);
    else snprintf(size, sizeof size, "%.0f KB", tif.nFileSizeLow / 1024.0);
    EXPECT_EQ(Field(Dlg(), "view_2331"), size);

    // The camera's JPEG, value by value.
    SelectName("scene.jpg");
    CFInfoDlg* dlg = Dlg();
    EXPECT_EQ(Field(dlg, "view_212"), "2026-01-01  12:00:00");
    EXPECT_EQ(Field(dlg, "view_222"), "A" + Str(8));
    EXPECT_EQ(Field(dlg, "view_22114"), "0");
    EXPECT_EQ(Field(dlg, "view_221100"), "100");
    EXPECT_EQ(Field(dlg, "view_22131"), Str(117));
    EXPECT_EQ(Field(dlg, "view_22141"), "1/250s");
    EXPECT_EQ(Field(dlg, "view_22151"), "F5.6");
    EXPECT_EQ(Field(dlg, "view_22181"), "35 mm");
    EXPECT_EQ(Field(dlg, "view_22161"), Str(174));
    EXPECT_EQ(Visible(dlg, "cata_8segment"), 1);
    EXPECT_EQ(Visible(dlg, "cata_average"), 0);
    EXPECT_EQ(Field(dlg, "view_221111"), "Vanto K7 Demo");
    EXPECT_EQ(Field(dlg, "view_221121"), Str(116));
    EXPECT_EQ(Field(dlg, "view_211"), Str(190));
    EXPECT_EQ(Field(dlg, "view_2111"), "2026-01-01 12:00:00");
    EXPECT_EQ(Field(dlg, "view_2112"), "k7rwrite");
    EXPECT_EQ(Field(dlg, "view_2231"), Str(116));
    EXPECT_TRUE(KeepShot(dlg, "info_jpeg"));

    // The raw file with the fullest shooting data.
    SelectName("incandescent-portrait.k7r");
    dlg = Dlg();
    EXPECT_EQ(Field(dlg, "view_222"), "P" + Str(9));
    EXPECT_EQ(Field(dlg, "view_22114"), "-0.3");
    EXPECT_EQ(Field(dlg, "view_221100"), "400");
    EXPECT_EQ(Field(dlg, "view_22141"), "1/60s");
    EXPECT_EQ(Field(dlg, "view_22151"), "F4");
    EXPECT_EQ(Field(dlg, "view_22181"), "50 mm (17-70)");
    EXPECT_EQ(Field(dlg, "view_22121"), Str(126));
    EXPECT_EQ(Field(dlg, "view_22161"), Str(174));
    EXPECT_TRUE(KeepShot(dlg, "info_raw"));
}

// Without one image the window says why, shows no data and copies nothing.
TEST_F(FInfoTest, WithoutOneImageTheWindowSaysWhyAndCannotCopy) {
    OpenFolder((int)SampleFiles().size());
    Select({0, 1, 2});
    CFInfoDlg* dlg = Dlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetImage(), 0u);
    EXPECT_EQ(dlg->GetSelectionCount(), 3);
    EXPECT_EQ(Field(dlg, "view_24"), Str(171));
    EXPECT_EQ(Visible(dlg, "view_24"), 1);
    EXPECT_EQ(Visible(dlg, "cata_11"), 0);
    EXPECT_EQ(KroAutoIsEnabled(KroAutoFind(dlg->GetForm(), "Btn_CopyToclipboard")), 0);
    char title[MAX_PATH] = "";
    GetWindowTextA(dlg->GetHwnd(), title, MAX_PATH);
    EXPECT_EQ(std::string(title), Str(173));
    EXPECT_EQ(Field(dlg, "view_22151"), "");
    EXPECT_EQ(Visible(dlg, "view_transfer"), 0);
    // The picture (a window of its own) goes with the data.
    HWND picture = (HWND)KroCall(KroAutoFind(dlg->GetForm(), "imgc_1"), KRO_GET_HWND);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(IsWindowVisible(picture));
    EXPECT_TRUE(KeepShot(dlg, "info_several"));
    PutClipboardText("before");
    EXPECT_EQ(dlg->CopyToClipboard(), 0);
    EXPECT_EQ(ReadClipboardText(), "before");

    Select({});
    EXPECT_EQ(Field(dlg, "view_24"), Str(172));
    dlg->SetImage(0, 1);
    EXPECT_EQ(Field(dlg, "view_24"), Str(170));
    // After an image the texts go again.
    Select({IndexOf("scene.jpg")});
    EXPECT_EQ(Field(dlg, "view_22151"), "F5.6");
    EXPECT_TRUE(IsWindowVisible(picture));
    Select({0, 1});
    EXPECT_EQ(Field(dlg, "view_22151"), "");
    EXPECT_EQ(Visible(dlg, "cata_8segment"), 0);
}

// The copy button puts the fields' texts on the clipboard, each after its
// label; raw files and the program's own files add the editing line and the
// stored adjustment.
TEST_F(FInfoTest, CopyPutsTheShownTextOnTheClipboard) {
    OpenFolder((int)SampleFiles().size());
    struct Case {
        const char* Name;
        bool OwnSoftware, Editing, OrdinaryRows;
    } const cases[] = {
        {"scene.jpg", false, false, false},
        {"incandescent-portrait.k7r", false, true, false},
        {"scene.jpg", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.OwnSoftware ? " as the program's own" : ""));
        if (c.OwnSoftware) {
            // The program's own saves name it as the software.
            KROOBJ image = frame_->GetItemImage(IndexOf(c.Name));
            ASSERT_NE(CImageObject::SetTextProperty(image, PROP_SOFTWARE, "VNT Lumora 1.0"), 0);
        }
        SelectName(c.Name);
        CFInfoDlg* dlg = Dlg();
        PutClipboardText("before");
        ASSERT_TRUE(KroAutoClick(KroAutoFind(dlg->GetForm(), "Btn_CopyToclipboard")));
        std::string copied = ReadClipboardText();
        EXPECT_EQ(copied, TextFromFields(dlg, c.Editing, c.OrdinaryRows));
        EXPECT_EQ(copied.rfind(Str(137) + c.Name + "\r\n", 0), 0u) << copied;
        EXPECT_NE(copied.find(Str(141) + Folder() + "\r\n"), std::string::npos);
        EXPECT_EQ(copied.find(Str(159)) != std::string::npos, c.Editing);
        EXPECT_EQ(copied.find(Str(167)) != std::string::npos, c.OrdinaryRows);
    }
    // The program's own file: the editing line names it with the file's date.
    EXPECT_EQ(Field(Dlg(), "view_211"), Str(191));
    EXPECT_EQ(Field(Dlg(), "view_2112"), "");
    EXPECT_NE(ReadClipboardText().find(Str(191) + Field(Dlg(), "view_2111") + "\r\n"), std::string::npos);
    EXPECT_NE(ReadClipboardText().find(Str(149) + "F5.6\r\n"), std::string::npos);
}

// The white balance shows the as-shot name beside a changed one; a raw
// file's pixel count above one megapixel has one decimal.
TEST_F(FInfoTest, WhiteBalanceAndRawPixelCount) {
    OpenFolder((int)SampleFiles().size());
    SelectName("sunlight.k7r");
    EXPECT_EQ(Field(Dlg(), "view_22121"), Str(123));
    KROOBJ image = Dlg()->GetImage();
    CImageObject::SetWhiteBalance(image, WB_SHADE, 0);
    frame_->RefreshInfoWindow();
    EXPECT_EQ(Field(Dlg(), "view_22121"), Str(124) + " (ex-" + Str(123) + ")");
    // Back to the file's own: the name alone.
    CImageObject::SetWhiteBalance(image, WB_SUNLIGHT, 0);
    frame_->RefreshInfoWindow();
    EXPECT_EQ(Field(Dlg(), "view_22121"), Str(123));
    // The names the program loads at start-up are the ones shown.
    lstrcpynA(g_WhiteBalanceNames[WB_SHADE], "Schatten", sizeof g_WhiteBalanceNames[WB_SHADE]);
    CImageObject::SetWhiteBalance(image, WB_SHADE, 0);
    frame_->RefreshInfoWindow();
    g_WhiteBalanceNames[WB_SHADE][0] = 0;
    EXPECT_EQ(Field(Dlg(), "view_22121"), "Schatten (ex-" + Str(123) + ")");
    CImageObject::SetWidth(image, 2268);
    CImageObject::SetHeight(image, 1512);
    frame_->RefreshInfoWindow();
    EXPECT_EQ(Field(Dlg(), "view_2321"), "10.3 MP (2268 X 1512 X 3)");
}

// Each code of the camera's texts as the window names it, with its icon; the
// adjustment stored in a raw file; an ordinary file's quality and setting;
// the lock icon of a read-only file.
TEST_F(FInfoTest, CodesStoredValuesAndIconsAsTheWindowShowsThem) {
    OpenFolder((int)SampleFiles().size());
    SelectName("sunlight.k7r");
    KROOBJ image = Dlg()->GetImage();
    struct Case {
        int32_t Property;
        const char* Text;
        const char* Field;
        std::string Shown;
        const char* Icon;   // the one icon of the row that shows, or null
    } const cases[] = {
        {PROP_EXPOSURE_PROGRAM_TEXT, "M", "view_222", "M" + Str(6), nullptr},
        {PROP_EXPOSURE_PROGRAM_TEXT, "S", "view_222", "S" + Str(7), nullptr},
        {PROP_EXPOSURE_PROGRAM_TEXT, "C", "view_222", Str(116), nullptr},
        {PROP_METERING_TEXT, "8-SEG", "view_22161", Str(174), "cata_8segment"},
        {PROP_METERING_TEXT, "AVERAGE", "view_22161", Str(175), "cata_average"},
        {PROP_METERING_TEXT, "CENTER", "view_22161", Str(176), "cata_center"},
        {PROP_METERING_TEXT, "SPOT", "view_22161", "SPOT", nullptr},
        {PROP_AF_MODE, "AF-S", "view_22171", "AF-S" + Str(177), nullptr},
        {PROP_AF_MODE, "AF-C", "view_22171", "AF-C" + Str(178), nullptr},
        {PROP_AF_MODE, "MF", "view_22171", "MF" + Str(179), nullptr},
        {PROP_AF_MODE, "OFF", "view_22171", "OFF" + Str(180), nullptr},
        {PROP_RESOLUTION, "HIGH", "view_22191", Str(182), "cata_high"},
        {PROP_RESOLUTION, "LOW", "view_22191", Str(183), "cata_low"},
        {PROP_RESOLUTION, "MED", "view_22191", Str(181), "cata_medium"},
        {PROP_RESOLUTION, "FULL", "view_22191", "FULL", nullptr},
        {PROP_DRIVE_MODE, "10S", "view_221101", Str(186), nullptr},
        {PROP_DRIVE_MODE, "2S", "view_221101", Str(186), nullptr},
        {PROP_DRIVE_MODE, "MULTI", "view_221101", Str(185), nullptr},
        {PROP_DRIVE_MODE, "SINGLE", "view_221101", Str(184), nullptr},
        {PROP_DRIVE_MODE, "U", "view_221101", Str(187), nullptr},
        {PROP_DRIVE_MODE, "BRACKET", "view_221101", "BRACKET", nullptr},
        {PROP_FIRMWARE_VERSION, "", "view_221121", Str(116), nullptr},
    };
    const std::vector<const char*> meteringIcons = {"cata_8segment", "cata_average", "cata_center"};
    const std::vector<const char*> qualityIcons = {"cata_high", "cata_low", "cata_medium"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
        ASSERT_NE(CImageObject::SetTextProperty(image, c.Property, c.Text), 0);
        frame_->RefreshInfoWindow();
        EXPECT_EQ(Field(Dlg(), c.Field), c.Shown);
        const std::string field = c.Field;
        if (field != "view_22161" && field != "view_22191") continue;
        for (const char* icon : field == "view_22161" ? meteringIcons : qualityIcons)
            EXPECT_EQ(Visible(Dlg(), icon), c.Icon && strcmp(c.Icon, icon) == 0 ? 1 : 0) << icon;
    }
    // The adjustment stored in the raw file, in tenths with their sign.
    CImageObject::SetStoredExposure(image, 1.0);
    CImageObject::SetStoredContrast(image, -0.5);
    CImageObject::SetStoredSharpness(image, 2.0);
    CImageObject::SetStoredColorGains(image, 1.0, 0.5, 1.0);
    frame_->RefreshInfoWindow();
    EXPECT_EQ(Field(Dlg(), "view_2231"), "+1.0");
    EXPECT_EQ(Field(Dlg(), "view_22312"), "-0.5");
    EXPECT_EQ(Field(Dlg(), "view_221162"), "+2.0");
    EXPECT_EQ(Field(Dlg(), "view_221151"), "+0.0");
    EXPECT_EQ(Field(Dlg(), "view_2212212"), "30M");

    // An ordinary file's quality and setting label.
    SelectName("scene.tif");
    KROOBJ tif = Dlg()->GetImage();
    EXPECT_EQ(Field(Dlg(), "view_22122121"), Str(227));
    EXPECT_EQ(Field(Dlg(), "view_22122131"), Str(116));
    CImageObject::SetQuality(tif, 48);
    CImageObject::SetSettingsLabel(tif, "Auto");
    CImageObject::SetColorSpace(tif, "AdobeRGB(1998)", -1);
    frame_->RefreshInfoWindow();
    EXPECT_EQ(Field(Dlg(), "view_22122121"), Str(228));
    EXPECT_EQ(Field(Dlg(), "view_22122131"), Str(49));
    EXPECT_EQ(Field(Dlg(), "view_2212213"), "AdobeRGB(1998)");
    CImageObject::SetSettingsLabel(tif, "Portrait");
    frame_->RefreshInfoWindow();
    EXPECT_EQ(Field(Dlg(), "view_22122131"), "Portrait");
    SelectName("scene.jpg");
    KROOBJ jpg = Dlg()->GetImage();
    CImageObject::SetQuality(jpg, 8);
    frame_->RefreshInfoWindow();
    EXPECT_EQ(Field(Dlg(), "view_22122121"), "8");

    // The lock icon follows the file's read-only attribute.
    EXPECT_EQ(Visible(Dlg(), "view_lock"), 0);
    ASSERT_TRUE(SetFileAttributesA(PathOf("scene.jpg").c_str(), FILE_ATTRIBUTE_READONLY));
    frame_->UpdateInfoIcons();
    EXPECT_EQ(Visible(Dlg(), "view_lock"), 1);
    ASSERT_TRUE(SetFileAttributesA(PathOf("scene.jpg").c_str(), FILE_ATTRIBUTE_NORMAL));
    frame_->UpdateInfoIcons();
    EXPECT_EQ(Visible(Dlg(), "view_lock"), 0);
}

// The main window's and a preview's information windows sit at one place,
// move together, hide together and close by every way the window offers.
TEST_F(FInfoTest, WindowsMoveHideAndCloseTogether) {
    OpenFolder((int)SampleFiles().size());
    SelectName("scene.jpg");
    CFInfoDlg* browserInfo = Dlg();
    CPreviewWindow* w = OpenPreview(IndexOf("sunlight.k7r"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    w->ShowInfoWindow(1, 0);
    CFInfoDlg* previewInfo = w->GetInfoDlg();
    ASSERT_NE(previewInfo, nullptr);
    EXPECT_EQ(std::string(previewInfo->GetPath()), PathOf("sunlight.k7r"));
    EXPECT_EQ(Field(previewInfo, "view_234"), "K7R");
    EXPECT_EQ(browserInfo->IsShown(), 1);
    EXPECT_EQ(previewInfo->IsShown(), 1);
    EXPECT_EQ(TopLeft(previewInfo->GetHwnd()).x, TopLeft(browserInfo->GetHwnd()).x);
    EXPECT_EQ(TopLeft(previewInfo->GetHwnd()).y, TopLeft(browserInfo->GetHwnd()).y);

    // A move of either moves both; the manager keeps the place.
    SetWindowPos(browserInfo->GetHwnd(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_EQ(TopLeft(previewInfo->GetHwnd()).x, 300);
    EXPECT_EQ(TopLeft(previewInfo->GetHwnd()).y, 200);
    SetWindowPos(previewInfo->GetHwnd(), nullptr, 340, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    EXPECT_EQ(TopLeft(browserInfo->GetHwnd()).x, 340);
    EXPECT_EQ(TopLeft(browserInfo->GetHwnd()).y, 260);
    POINT held = {0, 0};
    EXPECT_EQ(Manager()->GetInfoWindowPosition(&held), 1);
    EXPECT_EQ(held.x, 340);
    EXPECT_EQ(held.y, 260);

    // A file's new image reaches the window that shows the file.
    KROOBJ turned = Kro0CopyObject(w->GetSourceImage());
    ASSERT_NE(turned, 0u);
    Manager()->RefreshInfoWindows(turned);
    EXPECT_EQ(previewInfo->GetImage(), turned);
    EXPECT_NE(browserInfo->GetImage(), turned);
    Kro0Release(turned);

    // Closing one closes all: the button, the information command, Esc, the frame's close.
    struct Way {
        const char* Name;
        std::function<void(CFInfoDlg*)> Close;
    } const ways[] = {
        {"button", [](CFInfoDlg* d) { KroAutoClick(KroAutoFind(d->GetForm(), "Btn_Close")); }},
        {"command", [](CFInfoDlg* d) { SendMessageA(d->GetHwnd(), WM_COMMAND, ID_FILE_INFO, 0); }},
        {"escape", [](CFInfoDlg* d) { SendMessageA(d->GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close", [](CFInfoDlg* d) { SendMessageA(d->GetHwnd(), WM_CLOSE, 0, 0); }},
    };
    int turn = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        way.Close(turn++ % 2 ? browserInfo : previewInfo);
        Pump();
        EXPECT_EQ(browserInfo->IsShown(), 0);
        EXPECT_EQ(previewInfo->IsShown(), 0);
        EXPECT_EQ(Manager()->IsInfoWindowShown(), 0);
        // Shown again by the preview's toggle; the main window's follows its next refresh.
        w->ToggleInfoWindow();
        frame_->RefreshInfoWindow();
        EXPECT_EQ(previewInfo->IsShown(), 1);
        EXPECT_EQ(browserInfo->IsShown(), 1);
        EXPECT_EQ(Manager()->IsInfoWindowShown(), 1);
        EXPECT_EQ(TopLeft(previewInfo->GetHwnd()).x, 340);
    }
    // The toggle hides as well.
    frame_->ToggleInfoWindow();
    EXPECT_EQ(previewInfo->IsShown(), 0);
    EXPECT_EQ(browserInfo->IsShown(), 0);
    frame_->ToggleInfoWindow();
    EXPECT_EQ(browserInfo->IsShown(), 1);
    ASSERT_TRUE(ClosePreview(w));

    // A place left from a screen that is gone: a new window comes onto the
    // monitor and takes the others with it.
    Manager()->MoveInfoWindows(POINT{5000, 4000});
    CPreviewWindow* w2 = OpenPreview(IndexOf("scene.tif"));
    ASSERT_NE(w2, nullptr);
    ASSERT_TRUE(WaitReady(w2));
    w2->ShowInfoWindow(1, 0);
    ASSERT_NE(w2->GetInfoDlg(), nullptr);
    RECT r, screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    GetWindowRect(w2->GetInfoDlg()->GetHwnd(), &r);
    EXPECT_GE(r.left, screen.left);
    EXPECT_GE(r.top, screen.top);
    EXPECT_LE(r.right, screen.right);
    EXPECT_LE(r.bottom, screen.bottom);
    EXPECT_EQ(TopLeft(browserInfo->GetHwnd()).x, r.left);
    EXPECT_EQ(TopLeft(browserInfo->GetHwnd()).y, r.top);
    ASSERT_TRUE(ClosePreview(w2));
    // The place and the shown flag are kept for the next start.
    const POINT last = TopLeft(browserInfo->GetHwnd());
    frame_.reset();
    EXPECT_EQ(GetPrivateProfileIntA("File Information Window", "Show", -1, g_SettingsFile), 1);
    EXPECT_EQ(GetPrivateProfileIntA("File Information Window", "Left", -1, g_SettingsFile), (int)last.x);
    EXPECT_EQ(GetPrivateProfileIntA("File Information Window", "Top", -1, g_SettingsFile), (int)last.y);
}

// The main window's own ways: the window comes up at start when it was shown
// last time, follows clicks in the album, the Information command and tool
// button show and hide it, and it follows marks and turns of the selection.
TEST_F(FInfoTest, TheMainWindowsCommandsAndSelectionDriveIt) {
    ASSERT_TRUE(WriteProfileInt("File Information Window", "Show", 1, g_SettingsFile));
    OpenFolder((int)SampleFiles().size());
    CFInfoDlg* dlg = Dlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->IsShown(), 1);
    EXPECT_EQ(Field(dlg, "view_24"), Str(172));
    SetForegroundWindow(frame_->m_hWnd);
    SetActiveWindow(frame_->m_hWnd);
    Pump();
    ASSERT_EQ(GetActiveWindow(), frame_->m_hWnd);
    KROOBJ album = KroAutoFindInWindow(frame_->m_hWnd, "albm_1");
    const int raw = IndexOf("sunlight.k7r"), jpeg = IndexOf("scene.jpg");
    ASSERT_EQ(KroAutoAlbumClickItem(album, raw, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return std::string(dlg->GetPath()) == PathOf("sunlight.k7r"); }, 5000));
    EXPECT_EQ(Field(dlg, "view_234"), "K7R");
    ASSERT_EQ(KroAutoAlbumClickItem(album, jpeg, MK_CONTROL), 1);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetImage() == 0; }, 5000));
    EXPECT_EQ(Field(dlg, "view_24"), Str(171));

    // The command and the tool button, each way.
    SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_FILE_INFO, 0);
    EXPECT_EQ(dlg->IsShown(), 0);
    EXPECT_EQ(Manager()->IsInfoWindowShown(), 0);
    SendMessageA(frame_->m_hWnd, WM_COMMAND, ID_FILE_INFO, 0);
    EXPECT_EQ(dlg->IsShown(), 1);
    KROOBJ button = KroAutoFindInWindow(frame_->m_hWnd, "Btn_Information");
    ASSERT_EQ(KroAutoIsEnabled(button), 1);
    ASSERT_TRUE(KroAutoClick(button));
    EXPECT_EQ(dlg->IsShown(), 0);
    ASSERT_TRUE(KroAutoClick(button));
    EXPECT_EQ(dlg->IsShown(), 1);

    // A mark of the raw file shows at once.
    SetForegroundWindow(frame_->m_hWnd);
    SetActiveWindow(frame_->m_hWnd);
    ASSERT_EQ(KroAutoAlbumClickItem(album, raw, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return std::string(dlg->GetPath()) == PathOf("sunlight.k7r"); }, 5000));
    EXPECT_EQ(Visible(dlg, "view_mark"), 0);
    EXPECT_EQ(frame_->MarkSelection(1), 1);
    EXPECT_EQ(Visible(dlg, "view_mark"), 1);
    EXPECT_EQ(frame_->MarkSelection(0), 1);
    EXPECT_EQ(Visible(dlg, "view_mark"), 0);

    // A turned picture: the window takes the list's new image.
    ASSERT_EQ(KroAutoAlbumClickItem(album, jpeg, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return std::string(dlg->GetPath()) == PathOf("scene.jpg"); }, 5000));
    EXPECT_EQ(Field(dlg, "view_2321"), "0.24 MP (600 X 400)");
    frame_->RotateSelection(1);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetImage() == frame_->GetItemImage(IndexOf("scene.jpg")); }, 5000));
    EXPECT_EQ(Field(dlg, "view_2321"), "0.24 MP (400 X 600)");
}

// A preview window's own ways: the Information command and tool button, a
// new window opened while the windows are shown, the next file, a turn and
// a mark in the preview.
TEST_F(FInfoTest, APreviewsCommandsDriveItsWindow) {
    OpenFolder((int)SampleFiles().size());
    CPreviewWindow* w = OpenPreview(IndexOf("scene.jpg"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(w->GetInfoDlg(), nullptr);
    EXPECT_EQ(w->GetMenuItemState(ID_FILE_INFO) & MF_GRAYED, 0);
    SendMessageA(w->GetHwnd(), WM_COMMAND, ID_FILE_INFO, 0);
    CFInfoDlg* dlg = w->GetInfoDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->IsShown(), 1);
    EXPECT_EQ(std::string(dlg->GetPath()), PathOf("scene.jpg"));
    EXPECT_EQ(Manager()->IsInfoWindowShown(), 1);
    KROOBJ button = KroAutoFind(w->GetForm(), "Btn_Information");
    ASSERT_EQ(KroAutoIsEnabled(button), 1);
    ASSERT_TRUE(KroAutoClick(button));
    EXPECT_EQ(dlg->IsShown(), 0);
    EXPECT_EQ(Manager()->IsInfoWindowShown(), 0);
    ASSERT_TRUE(KroAutoClick(button));
    EXPECT_EQ(dlg->IsShown(), 1);

    // A turn of the ordinary picture: the window shows the turned source.
    EXPECT_EQ(Field(dlg, "view_2321"), "0.24 MP (600 X 400)");
    ASSERT_TRUE(KroAutoClick(KroAutoFind(w->GetForm(), "Btn_RotateCW")));
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(dlg->GetImage(), w->GetSourceImage());
    EXPECT_EQ(Field(dlg, "view_2321"), "0.24 MP (400 X 600)");

    // The next file.
    const int next = w->GetListIndex() + 1;
    ASSERT_LT(next, frame_->GetItemCount());
    ASSERT_EQ(w->ShowNext(), 1);
    ASSERT_TRUE(WaitReady(w));
    ASSERT_TRUE(PumpUntil([&] { return std::string(dlg->GetPath()) == ImagePath(frame_->GetItemImage(next)); }, 5000));

    // A window opened while the windows are shown comes with its own, at the same place.
    CPreviewWindow* w2 = OpenPreview(IndexOf("sunlight.k7r"));
    ASSERT_NE(w2, nullptr);
    ASSERT_TRUE(WaitReady(w2));
    ASSERT_TRUE(PumpUntil([&] { return w2->GetInfoDlg() && w2->GetInfoDlg()->IsShown(); }, 5000));
    CFInfoDlg* dlg2 = w2->GetInfoDlg();
    EXPECT_EQ(std::string(dlg2->GetPath()), PathOf("sunlight.k7r"));
    EXPECT_EQ(TopLeft(dlg2->GetHwnd()).x, TopLeft(dlg->GetHwnd()).x);
    EXPECT_EQ(TopLeft(dlg2->GetHwnd()).y, TopLeft(dlg->GetHwnd()).y);
    // A mark given in the preview shows in its window.
    EXPECT_EQ(Visible(dlg2, "view_mark"), 0);
    w2->OnCommand(ID_MARK, 0);
    ASSERT_TRUE(PumpUntil([&] { return Visible(dlg2, "view_mark") == 1; }, 5000));
    w2->OnCommand(ID_MARK, 0);
    ASSERT_TRUE(PumpUntil([&] { return Visible(dlg2, "view_mark") == 0; }, 5000));
    KeepScreenshot(dlg2->GetHwnd(), "info_preview_raw");
    HWND second = w2->GetHwnd();
    PostMessageA(second, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(second) && Manager()->GetWindowCount() == 1; }, 10000));
    // The first window's stays, showing its file.
    EXPECT_EQ(dlg->IsShown(), 1);
}

// A long folder is shortened to fit the window, and copied whole.
TEST_F(FInfoTest, ALongFolderIsShortenedOnScreenAndCopiedWhole) {
    std::string folder = temp_.Path();
    while (folder.size() < 200) {
        folder += "\\a rather long folder name";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    }
    std::string file = folder + "\\scene.jpg";
    ASSERT_TRUE(CopyFileA(PathOf("scene.jpg").c_str(), file.c_str(), FALSE));
    ASSERT_TRUE(WriteProfileInt("Limit", "MaxReviewWindows", 6, g_SettingsFile));
    frame_.reset(new CBrowserFrame(folder.c_str()));
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsFolderLoadComplete() && frame_->GetItemCount() == 1 &&
                                       frame_->GetItemImage(0); }, 20000));
    Select({0});
    CFInfoDlg* dlg = Dlg();
    ASSERT_NE(dlg, nullptr);
    std::string shown = Field(dlg, "view_2311");
    EXPECT_LT(shown.size(), folder.size());
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    ASSERT_EQ(dlg->CopyToClipboard(), 1);
    EXPECT_NE(ReadClipboardText().find(Str(141) + folder + "\r\n"), std::string::npos);
}

}  // namespace
