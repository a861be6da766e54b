// A K7R picture developed as shot and with a custom setting (exposure +1.0),
// each saved as JPEG and as 16-bit TIFF the way the save dialogs do it, into
// the test data folder; develop_output_check.sh then opens the files with
// ImageMagick natively (size, depth, ICC profile, Exif data, brightness).
// The manifest "expect.txt" tells the check what to find.
#include "develop_test_support.h"

#include <stdio.h>

using namespace devtest;
using namespace CImageObject;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

const int kW = 600, kH = 400;

std::string OutFolder() { return WinePath(std::string(DEVELOP_TESTDATA) + "/out"); }

// The developed output of the file saved to name; its pixel size out.
void DevelopAndSave(KROOBJ source, const AdjustSettings& block, int option, const char* customName,
                    const std::string& path) {
    ProgressLog log;
    DevelopProgress p = log.Record();
    KROOBJ out = DevelopImageForOutput(source, &block, OUTPUT_RESIZE_NONE, option, customName, &p, 0, 9);
    ASSERT_NE(0u, out) << path;
    DeleteFileA(path.c_str());
    EXPECT_EQ(0, SaveDevelopedImage(out, option, 9, path.c_str(), &p)) << path;
    KroSize size = {0, 0};
    KroCall(out, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    EXPECT_EQ(kW, size.Width);
    EXPECT_EQ(kH, size.Height);
    EXPECT_EQ(option == SAVE_OPTION_TIFF16 ? 48 : 24, (int)KroCall(out, KRO_IMAGE_GET_BIT_DEPTH));
    std::vector<int32_t> seen = log.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(100, seen.back());
    Kro0Release(out);
}

TEST(DevelopOutput, AsShotAndPlusOneStopAsJpegAndSixteenBitTiff) {
    const std::string folder = OutFolder();
    CreateDirectoryA(WinePath(DEVELOP_TESTDATA).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string raw = folder + "scene.k7r";
    std::string e;
    ASSERT_TRUE(WriteRawFixture(raw, kW, kH, {{"CAMMANUF", "Vanto"}, {"CAMMODEL", "Vanto K7 Demo"}}, &e)) << e;
    KROOBJ source = OpenImageFile(raw.c_str());
    ASSERT_NE(0u, source) << "the raw plug-in opens the file";

    AdjustSettings shot = MakeNeutralAdjustSettings();
    shot.Mode = ADJUST_AS_SHOT;
    AdjustSettings plus = MakeNeutralAdjustSettings();
    plus.Mode = ADJUST_CUSTOM;
    plus.Exposure = 1.0;
    DevelopAndSave(source, shot, SAVE_OPTION_JPEG, nullptr, folder + "asshot.jpg");
    DevelopAndSave(source, shot, SAVE_OPTION_TIFF16, nullptr, folder + "asshot.tif");
    DevelopAndSave(source, plus, SAVE_OPTION_JPEG, "Plus one", folder + "plus1.jpg");
    DevelopAndSave(source, plus, SAVE_OPTION_TIFF16, "Plus one", folder + "plus1.tif");

    char make[256] = "", model[256] = "";
    ASSERT_EQ(1, GetTextProperty(source, PROP_MAKE, make, sizeof make));
    ASSERT_EQ(1, GetTextProperty(source, PROP_MODEL, model, sizeof model));
    Kro0Release(source);

    // The mid-grey patch of the scene, less a margin for the edges.
    k7rw::Patch grey = {};
    for (const k7rw::Patch& p : k7rw::SyntheticPatches(kW, kH))
        if (p.Name == "grey18") grey = p;
    ASSERT_GT(grey.X1, grey.X0);
    const int m = 4;
    FILE* f = fopen((folder + "expect.txt").c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    fprintf(f, "size=%d %d\n", kW, kH);
    fprintf(f, "make=%s\nmodel=%s\nsoftware=Lumora\n", make, model);
    fprintf(f, "grey=%dx%d+%d+%d\n", grey.X1 - grey.X0 - 2 * m, grey.Y1 - grey.Y0 - 2 * m, grey.X0 + m, grey.Y0 + m);
    fprintf(f, "label_shot=K7R\nlabel_plus=Custom: Plus one\n");
    ASSERT_EQ(0, fclose(f));
}

}  // namespace
