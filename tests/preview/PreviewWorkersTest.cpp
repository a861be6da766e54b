// The preview window's load of large ordinary pictures: the quick image at
// once from the main window's thumbnail, the developed picture at the fitted
// size from a scaled decode before the full working image is in (and close
// to the rendering made from it), the working image lent by the image cache
// instead of copied (shared by two windows, freed when the last one closes),
// and neither a change of file nor a close during the load leaving anything
// of the old load behind.
#include "PreviewTestSupport.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "ImageCache.h"

using namespace previewtest;

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

KroSize ImageSizeOf(KROOBJ image) {
    KroSize s = {0, 0};
    if (image) KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&s);
    return s;
}

// The 24-bit pixels of an image's first layer (B, G, R rows), empty without one.
std::vector<uint8_t> Pixels(KROOBJ image, KroSize* size) {
    std::vector<uint8_t> px;
    *size = ImageSizeOf(image);
    KROOBJ layer = image ? (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1) : 0;
    KroRect b = {0, 0, 0, 0};
    if (!layer || !KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b)) return px;
    const int w = b.Right - b.Left, h = b.Bottom - b.Top, stride = w * 3;
    px.resize((size_t)stride * h);
    PixelBufferDesc d = {1, px.data(), b.Left, b.Top, b.Right, b.Bottom, 24, stride};
    if (!KroCall(layer, KRO_RASTER_READ, (intptr_t)&d)) px.clear();
    size->Width = w;
    size->Height = h;
    return px;
}

class PreviewWorkersTest : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        const std::string made = BuildFolder() + "\\testdata\\workers";
        for (const char* name : {"big-a.jpg", "big-b.jpg"})
            ASSERT_TRUE(CopyFileA((made + "\\" + name).c_str(), PathOf(name).c_str(), FALSE)) << name;
        OpenFolder(2);
    }
    CImageCache* Cache() { return frame_->GetImageCache(); }
};

TEST_F(PreviewWorkersTest, TheDevelopedFitFrameComesBeforeTheFullWorkingImage) {
    const std::string path = PathOf("big-a.jpg");
    // From the other file of the same size, so that the window's layout is
    // settled and the fitted size stays what the load starts with.
    CPreviewWindow* w = OpenPreview(IndexOf("big-b.jpg"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    const int shown = w->GetShownResultCount();
    ASSERT_TRUE(w->ShowPrevious());
    // The quick image is in the view when the open returns: the main
    // window's thumbnail, nothing decoded for it.
    EXPECT_EQ(shown + 1, w->GetShownResultCount());
    KroSize quick = ImageSize(w->GetSourceImage());
    EXPECT_GT(quick.Width, 0);
    EXPECT_LT(quick.Width, 400) << "the thumbnail's pixels, not a decode of the picture";
    EXPECT_EQ(2400, w->GetFullWidth());
    EXPECT_EQ(1600, w->GetFullHeight());
    EXPECT_EQ(ImagePath(w->GetSourceImage()), path);

    // The second picture shown: developed at the fitted size while the load
    // still runs and renders are not allowed yet.
    ASSERT_TRUE(PumpEachUntil([&] { return w->GetShownResultCount() >= shown + 2; }, 20000));
    KROOBJ first = Kro0Retain(w->GetDisplayedImage());
    const SIZE fit = w->GetDisplaySize();
    EXPECT_EQ(0, w->IsRenderAllowed()) << "the full working image is not in yet";
    EXPECT_EQ(1, w->IsLoading());
    EXPECT_EQ(nullptr, w->StartRerender(0)) << "no render from the first frame";
    EXPECT_EQ(-1, Cache()->Find(path.c_str())) << "no working image yet";
    KroSize firstSize = {0, 0};
    std::vector<uint8_t> a = Pixels(first, &firstSize);
    EXPECT_EQ(fit.cx, firstSize.Width);
    EXPECT_EQ(fit.cy, firstSize.Height);
    EXPECT_LE(fit.cx * 2, 2400) << "a scaled decode only pays for a picture twice the fitted size";
    EXPECT_EQ(ImagePath(first), path);

    // Then the full result: the rendering from the whole working image, of
    // the same size and close to the first frame.
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(1, w->IsRenderAllowed());
    KroSize fullSize = {0, 0};
    std::vector<uint8_t> b = Pixels(w->GetDisplayedImage(), &fullSize);
    ASSERT_EQ(firstSize.Width, fullSize.Width);
    ASSERT_EQ(firstSize.Height, fullSize.Height);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    // Compared over the flat 8 x 8 blocks of the chart (its patches, the
    // surround): two resamplings differ at edges and in the finest patterns,
    // tones and colours must not differ anywhere.
    const int bw = firstSize.Width / 8, bh = firstSize.Height / 8, stride = firstSize.Width * 3;
    double sum = 0, worst = 0;
    int flat = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            int lo = 255, hi = 0;
            double ma[3] = {0, 0, 0}, mb[3] = {0, 0, 0};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const size_t i = (size_t)(by * 8 + y) * stride + (size_t)(bx * 8 + x) * 3 + c;
                        lo = std::min(lo, (int)b[i]);
                        hi = std::max(hi, (int)b[i]);
                        ma[c] += a[i];
                        mb[c] += b[i];
                    }
            if (hi - lo > 6) continue;
            ++flat;
            for (int c = 0; c < 3; ++c) {
                const double d = fabs(ma[c] - mb[c]) / 64.0;
                sum += d;
                worst = std::max(worst, d);
            }
        }
    ASSERT_GT(flat, bw * bh / 3) << "the chart's flat parts";
    const double mean = sum / (flat * 3.0);
    printf("first frame against the full rendering over %d flat blocks: mean difference %.2f, largest %.1f\n", flat,
           mean, worst);
    EXPECT_LT(mean, 1.0) << "the first frame is the developed picture";
    EXPECT_LT(worst, 6.0);
    Kro0Release(first);

    // The working image is the cache's, lent to the window, not a copy.
    KROHBLK work = Cache()->GetWorkImage(path.c_str(), nullptr, nullptr);
    ASSERT_NE(0u, work);
    EXPECT_EQ(1, CImageCache::BorrowCount(work));
    EXPECT_EQ(1, Cache()->UserCount(path.c_str()));
    // A second window of the file borrows the same block.
    CPreviewWindow* w2 = OpenPreview(IndexOf("big-a.jpg"));
    ASSERT_NE(w2, nullptr);
    ASSERT_TRUE(WaitReady(w2));
    EXPECT_EQ(work, Cache()->GetWorkImage(path.c_str(), nullptr, nullptr));
    EXPECT_EQ(2, CImageCache::BorrowCount(work));
    HWND h2 = w2->GetHwnd();
    PostMessageA(h2, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h2) && Manager()->GetWindowCount() == 1; }, 10000));
    EXPECT_EQ(1, CImageCache::BorrowCount(work));
    EXPECT_GT(kroHeapSize(0, work), 0) << "the other window still shows it";
    ASSERT_TRUE(ClosePreview(w));
    EXPECT_EQ(-1, Cache()->Find(path.c_str()));
    EXPECT_EQ(0, CImageCache::BorrowCount(work));
    EXPECT_LE(kroHeapSize(0, work), 0) << "freed with the last window";
}

TEST_F(PreviewWorkersTest, NextOrCloseDuringTheLoadLeavesNothingOfIt) {
    const std::string a = PathOf("big-a.jpg"), b = PathOf("big-b.jpg");
    const int blocks = kroHeapCount(0);
    // Next at once, and again at each stage of the first file's load: only
    // the second file is ever shown after the change.
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        CPreviewWindow* w = OpenPreview(IndexOf("big-a.jpg"));
        ASSERT_NE(w, nullptr);
        if (stage >= 1) {
            ASSERT_TRUE(PumpEachUntil([&] { return w->GetShownResultCount() >= 2; }, 20000));
        }
        if (stage == 2) PumpEachUntil([] { return false; }, 30);
        ASSERT_TRUE(w->ShowNext());
        int wrong = 0;
        const bool ready = PumpEachUntil([&] {
            const std::string shown = ImagePath(w->GetDisplayedImage());
            if (!shown.empty() && shown != b) ++wrong;
            return w->IsViewReady() && !w->IsLoading() && !w->GetRenderThreadHandle() && !w->GetLoadThread();
        }, 20000);
        ASSERT_TRUE(ready);
        EXPECT_EQ(0, wrong) << "a picture of the old file was shown";
        EXPECT_EQ(ImagePath(w->GetDisplayedImage()), b);
        EXPECT_EQ(-1, Cache()->Find(a.c_str())) << "the old file's working image is gone";
        EXPECT_EQ(1, Cache()->UserCount(b.c_str()));
        ASSERT_TRUE(ClosePreview(w));
        EXPECT_EQ(-1, Cache()->Find(b.c_str()));
    }
    // Closing while the full working image is being made.
    CPreviewWindow* w = OpenPreview(IndexOf("big-a.jpg"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PumpEachUntil([&] { return w->GetShownResultCount() >= 2; }, 20000));
    ASSERT_TRUE(ClosePreview(w));
    EXPECT_EQ(-1, Cache()->Find(a.c_str()));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(blocks, kroHeapCount(0)) << "a working image or a picture of a load was left behind";
}

}  // namespace
