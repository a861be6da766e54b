// The shared image cache and its tone table "Lut.bin": the table the build
// puts beside the program, what a missing, short or damaged table does,
// pictures through the table and the neutral pipeline and back (with the
// error figures), working images in tiles, the entries and their users,
// the worker list, and the per-file lock of the ordinary processing path.
#include "develop_test_support.h"

#include "ImageCache.h"
#include "VavuVadod.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace devtest;

namespace {

::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new FrameworkEnvironment);

std::string LutPath() { return ProgramFolder() + "Lut.bin"; }

// A 24- or 48-bit raster of B, G, R pixels (48: 16-bit values).
KROOBJ MakeRaster(int w, int h, int bits, const void* pixels, int left = 0, int top = 0) {
    KROOBJ r = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect b = {left, top, left + w, top + h};
    KroCall(r, KRO_RASTER_SET_BIT_DEPTH, bits);
    KroCall(r, KRO_RASTER_SET_BOUNDS, (intptr_t)&b);
    PixelBufferDesc d = {1, const_cast<void*>(pixels), left, top, left + w, top + h, bits, w * bits / 8};
    KroCall(r, KRO_RASTER_WRITE, (intptr_t)&d);
    return r;
}

// An image object with that raster as layer 1 and a path (never opened).
KROOBJ MakeImage(KROOBJ raster, const char* path, int w, int h, int bits) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, bits);
    if (raster) KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    std::wstring wide = Wide(path);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)wide.c_str());
    return image;
}

std::vector<int16_t> WorkPixels(KROHBLK block) {
    std::vector<int16_t> v;
    int32_t n = kroHeapSize(0, block);
    const int16_t* p = block ? (const int16_t*)kroHeapLock(0, block, 0) : nullptr;
    if (!p) return v;
    v.assign(p, p + n / 2);
    kroHeapUnlock(0, block, 0);
    return v;
}

// The neutral settings of the processing library: as shot, nothing adjusted.
ProcessSettings Neutral(int w, int h, int bits, double sharpness = 0.0) {
    ProcessSettings s;
    memset(&s, 0, sizeof s);
    s.Sharpness = sharpness;
    s.GainR = s.GainG = s.GainB = 1.0;
    s.OutRight = w;
    s.OutBottom = h;
    s.ScaledRight = w;
    s.ScaledBottom = h;
    s.ColorSpace = 2;
    s.OutputBits = bits;
    return s;
}

// A photograph-like 8-bit sRGB picture: a sky that lightens towards the
// horizon with a bright sun, hills in shaded greens and browns with a
// fractal texture, a dark tree line, a red roof with hard edges, a little
// sensor noise.
std::vector<uint8_t> PhotoLike(int w, int h) {
    std::vector<uint8_t> px((size_t)w * h * 3);
    uint32_t seed = 12345;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    // Value noise on a few octaves.
    const int G = 17;
    std::vector<double> grid[4];
    for (auto& g : grid) {
        g.resize(G * G);
        for (double& v : g) v = rnd();
    }
    auto noise = [&](double x, double y) {
        double sum = 0, amp = 0.5, f = 2.0;
        for (int o = 0; o < 4; ++o, amp *= 0.5, f *= 2) {
            double gx = fmod(x * f, G - 1), gy = fmod(y * f, G - 1);
            int ix = (int)gx, iy = (int)gy;
            double fx = gx - ix, fy = gy - iy;
            const std::vector<double>& g = grid[o];
            double a = g[iy * G + ix], b = g[iy * G + ix + 1], c = g[(iy + 1) * G + ix], d = g[(iy + 1) * G + ix + 1];
            sum += amp * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy);
        }
        return sum;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (double)x / w, v = (double)y / h;
            double r, g, b;
            const double horizon = 0.45 + 0.08 * sin(u * 6.3) + 0.04 * sin(u * 17.0);
            if (v < horizon) {
                // Sky: deep blue at the top to pale near the horizon, a sun disc.
                double t = v / horizon;
                r = 40 + 150 * t;
                g = 90 + 120 * t;
                b = 190 + 50 * t;
                double dx = u - 0.75, dy = v - 0.18, d = sqrt(dx * dx + dy * dy);
                if (d < 0.05) r = g = b = 254;
                else if (d < 0.15) {
                    double k = (0.15 - d) / 0.10;
                    r += (250 - r) * k * k;
                    g += (245 - g) * k * k;
                    b += (230 - b) * k * k;
                }
                double cloud = noise(u * 0.7, v * 1.4);
                if (cloud > 0.55) {
                    double k = std::min(1.0, (cloud - 0.55) * 4);
                    r += (235 - r) * k;
                    g += (235 - g) * k;
                    b += (238 - b) * k;
                }
            } else {
                // Hills with shading and texture.
                double t = (v - horizon) / (1 - horizon);
                double tex = noise(u * 3.0, v * 3.0);
                double shade = 0.35 + 0.65 * (1 - t) * (0.6 + 0.4 * sin(u * 9.0 + v * 4.0));
                r = (70 + 90 * tex) * shade + 10;
                g = (100 + 110 * tex) * shade + 12;
                b = (35 + 40 * tex) * shade + 5;
                // A dark tree line just under the horizon.
                if (v < horizon + 0.05 && noise(u * 8, v * 8) > 0.45) {
                    r *= 0.25;
                    g *= 0.3;
                    b *= 0.25;
                }
            }
            // A house: red roof and a pale wall with hard edges.
            if (u > 0.18 && u < 0.34 && v > 0.60 && v < 0.80) {
                r = 215; g = 205; b = 185;
                if (u > 0.24 && u < 0.28 && v > 0.70) r = g = b = 30;   // the door
            }
            if (v > 0.52 && v <= 0.60 && fabs(u - 0.26) < (v - 0.52) * 1.1) {
                r = 170; g = 40; b = 30;
            }
            double n = (rnd() - 0.5) * 3.0;
            uint8_t* p = &px[((size_t)y * w + x) * 3];
            p[0] = (uint8_t)std::max(0.0, std::min(255.0, b + n));
            p[1] = (uint8_t)std::max(0.0, std::min(255.0, g + n));
            p[2] = (uint8_t)std::max(0.0, std::min(255.0, r + n));
        }
    return px;
}

struct ErrorFigures {
    double Mean = 0;
    int Max = 0;
    long Count = 0;
};

// Through the cache's table into a working image and back out of the
// neutral pipeline; compared pixel for pixel where the pipeline copies the
// source straight (its scaled size is the source less its 2-pixel border).
// margin: pixels left out around each area (flat patches).
ErrorFigures RoundTrip(CImageCache& cache, const std::vector<uint8_t>& bgr, int w, int h, double sharpness,
                       const std::function<bool(int, int)>& counted) {
    ErrorFigures f;
    KROOBJ raster = MakeRaster(w, h, 24, bgr.data());
    KROHBLK work = cache.MakeWorkImage(raster, nullptr);
    Kro0Release(raster);
    EXPECT_NE(0u, work);
    if (!work) return f;
    ProcessSettings s = Neutral(w - 4, h - 4, 24, sharpness);
    KROOBJ out = ProcessImageToOutput(work, w, h, &s, nullptr);
    EXPECT_NE(0u, out);
    std::vector<uint8_t> got((size_t)(w - 4) * (h - 4) * 3);
    PixelBufferDesc d = {1, got.data(), 0, 0, w - 4, h - 4, 24, (w - 4) * 3};
    EXPECT_TRUE(out && KroCall(out, KRO_RASTER_READ, (intptr_t)&d));
    Kro0Release(out);
    kroHeapFree(0, work);
    double sum = 0;
    for (int y = 0; y < h - 4; ++y)
        for (int x = 0; x < w - 4; ++x) {
            if (!counted(x + 2, y + 2)) continue;
            for (int c = 0; c < 3; ++c) {
                int e = abs((int)got[((size_t)y * (w - 4) + x) * 3 + c] - (int)bgr[((size_t)(y + 2) * w + x + 2) * 3 + c]);
                sum += e;
                f.Max = std::max(f.Max, e);
                ++f.Count;
            }
        }
    f.Mean = f.Count ? sum / f.Count : 0;
    return f;
}

class ImageCacheTest : public ::testing::Test {
protected:
    ImageCacheTest() : m_Cache(nullptr, LutPath().c_str()) {}
    CImageCache m_Cache;
    ScratchFolder m_Folder;
};

// ---------------------------------------------------------------------------
// The table

TEST_F(ImageCacheTest, TheBuiltTableLiesBesideTheProgram) {
    ASSERT_TRUE(m_Cache.IsLutLoaded());
    ASSERT_EQ(LUT_OK, m_Cache.GetLutStatus()) << LutPath();
    std::string bytes = ReadFileBytes(LutPath());
    ASSERT_EQ(131072u, bytes.size());
    const ImageCacheLut& lut = m_Cache.GetLut();
    EXPECT_EQ(0xFFFFu, lut.Mask);
    EXPECT_EQ(65536u, lut.Size);
    for (int i : {0, 1, 257, 32896, 65535}) {
        uint16_t le = (uint16_t)((uint8_t)bytes[2 * i] | ((uint8_t)bytes[2 * i + 1] << 8));
        EXPECT_EQ(le, lut.Table[i]) << "little-endian value " << i;
    }
    // Linear working values: black near 0, mid-grey about 21 % linear, white above 1.0.
    const int16_t* t = (const int16_t*)lut.Table;
    EXPECT_LE(abs(t[0]), 64);
    EXPECT_NEAR(0.215 * 4096, t[128 * 257], 0.04 * 4096);
    EXPECT_GT(t[65535], 4096);
    EXPECT_EQ(CImageCache::DefaultLutPath(), LutPath());
}

TEST_F(ImageCacheTest, AMissingShortOrDamagedTableIsAClearFailure) {
    std::string shortFile = m_Folder("short.bin"), damaged = m_Folder("damaged.bin"), reversed = m_Folder("rev.bin");
    std::string good = ReadFileBytes(LutPath());
    ASSERT_TRUE(WriteFileBytes(shortFile, good.substr(0, 131070)));
    std::string noise(131072, 0);
    uint32_t x = 7;
    for (char& c : noise) c = (char)((x = x * 1103515245u + 12345u) >> 16);
    ASSERT_TRUE(WriteFileBytes(damaged, noise));
    std::string flat(131072, 0);   // all zero: a table that maps everything to black
    ASSERT_TRUE(WriteFileBytes(reversed, flat));
    struct { std::string path; LutStatus status; } cases[] = {
        {m_Folder("none.bin"), LUT_MISSING}, {shortFile, LUT_SHORT}, {damaged, LUT_DAMAGED}, {reversed, LUT_DAMAGED},
        {"", LUT_MISSING}};
    uint8_t px[4 * 4 * 3] = {0};
    for (auto& c : cases) {
        CImageCache cache(nullptr, c.path.c_str());
        EXPECT_TRUE(cache.IsLutLoaded()) << c.path;
        EXPECT_FALSE(cache.IsLutValid()) << c.path;
        EXPECT_EQ(c.status, cache.GetLutStatus()) << c.path;
        KROOBJ raster = MakeRaster(4, 4, 24, px);
        EXPECT_EQ(0u, cache.MakeWorkImage(raster, nullptr)) << "no working image without a table";
        KROOBJ image = MakeImage(raster, "C:\\photos\\a.jpg", 4, 4, 24);
        EXPECT_EQ(0, cache.AddUser("C:\\photos\\a.jpg", image, (void*)1));
        EXPECT_EQ(-1, cache.Find("C:\\photos\\a.jpg")) << "nothing added";
        Kro0Release(image);
        Kro0Release(raster);
    }
    // Loading the right table afterwards makes the cache usable.
    CImageCache cache(nullptr, m_Folder("none.bin").c_str());
    EXPECT_TRUE(cache.LoadLut(LutPath().c_str()));
    EXPECT_TRUE(cache.IsLutValid());
}

TEST_F(ImageCacheTest, FlatGreyPatchesPassTheNeutralPipelineUnchanged) {
    // 256 grey patches of 12 x 12 pixels; the inner 6 x 6 of each counts.
    const int P = 12, W = 16 * P + 4, H = 16 * P + 4;
    std::vector<uint8_t> px((size_t)W * H * 3, 0);
    auto level = [&](int x, int y) { return ((y - 2) / P) * 16 + (x - 2) / P; };
    for (int y = 2; y < H - 2; ++y)
        for (int x = 2; x < W - 2; ++x) memset(&px[((size_t)y * W + x) * 3], level(x, y), 3);
    auto inner = [&](int x, int y) {
        int ix = (x - 2) % P, iy = (y - 2) % P;
        return x >= 2 && y >= 2 && ix >= 3 && ix < P - 3 && iy >= 3 && iy < P - 3;
    };
    auto aboveFloor = [&](int x, int y) { return inner(x, y) && level(x, y) >= 5; };
    ErrorFigures all = RoundTrip(m_Cache, px, W, H, 0.0, inner);
    ErrorFigures above = RoundTrip(m_Cache, px, W, H, 0.0, aboveFloor);
    printf("flat grey patches, levels 0..255: mean error %.4f, largest %d (%ld samples)\n", all.Mean, all.Max,
           all.Count);
    printf("flat grey patches, levels 5..255: mean error %.4f, largest %d\n", above.Mean, above.Max);
    RecordProperty("grey_mean_error", std::to_string(all.Mean));
    RecordProperty("grey_max_error", all.Max);
    EXPECT_LE(above.Max, 1);
    EXPECT_LE(above.Mean, 0.05);
    // The pipeline's own floor: its darkest grey is level 4.
    EXPECT_LE(all.Max, 4);
    EXPECT_LE(all.Mean, 0.1);
}

TEST_F(ImageCacheTest, APhotographPassesTheNeutralPipelineNearlyUnchanged) {
    const int W = 324, H = 244;
    std::vector<uint8_t> px = PhotoLike(W, H);
    auto inside = [&](int x, int y) { return x >= 4 && y >= 4 && x < W - 4 && y < H - 4; };
    // Near-neutral colours, and strong ones with a dark channel: the
    // pipeline's soft black limit lifts such a channel by what the brightest
    // one says, which no table of single samples can take back.
    auto spread = [&](int x, int y) {
        const uint8_t* p = &px[((size_t)y * W + x) * 3];
        return std::max(p[0], std::max(p[1], p[2])) - std::min(p[0], std::min(p[1], p[2]));
    };
    auto nearNeutral = [&](int x, int y) { return inside(x, y) && spread(x, y) <= 24; };
    auto strong = [&](int x, int y) { return inside(x, y) && spread(x, y) > 24; };
    ErrorFigures tone = RoundTrip(m_Cache, px, W, H, -1.0, inside);
    ErrorFigures toneGrey = RoundTrip(m_Cache, px, W, H, -1.0, nearNeutral);
    ErrorFigures toneStrong = RoundTrip(m_Cache, px, W, H, -1.0, strong);
    ErrorFigures neutral = RoundTrip(m_Cache, px, W, H, 0.0, inside);
    printf("photograph-like picture, tone table alone (no sharpening): mean error %.4f, largest %d\n", tone.Mean,
           tone.Max);
    printf("  near-neutral colours (%ld samples): mean %.4f, largest %d; strong colours (%ld samples): mean %.4f, "
           "largest %d\n",
           toneGrey.Count, toneGrey.Mean, toneGrey.Max, toneStrong.Count, toneStrong.Mean, toneStrong.Max);
    printf("photograph-like picture, neutral pipeline with its own sharpening: mean error %.4f, largest %d\n",
           neutral.Mean, neutral.Max);
    RecordProperty("photo_tone_mean_error", std::to_string(tone.Mean));
    RecordProperty("photo_tone_max_error", tone.Max);
    RecordProperty("photo_neutral_mean_error", std::to_string(neutral.Mean));
    RecordProperty("photo_neutral_max_error", neutral.Max);
    EXPECT_LE(toneGrey.Mean, 0.25);
    EXPECT_LE(toneGrey.Max, 3);
    EXPECT_LE(tone.Mean, 1.5);
    EXPECT_LE(tone.Max, 32);
    EXPECT_LE(neutral.Mean, 3.0);
}

TEST_F(ImageCacheTest, SixteenBitSamplesIndexTheTableDirectly) {
    // A 48-bit raster: each 16-bit sample reads its own entry, out in 16 bits.
    const int W = 64 + 4, H = 8 + 4;
    std::vector<uint16_t> px((size_t)W * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) px[((size_t)y * W + x) * 3 + c] = (uint16_t)(x * 1000 + c * 77);
    KROOBJ raster = MakeRaster(W, H, 48, px.data());
    KROHBLK work = m_Cache.MakeWorkImage(raster, nullptr);
    Kro0Release(raster);
    ASSERT_NE(0u, work);
    std::vector<int16_t> v = WorkPixels(work);
    const int16_t* t = (const int16_t*)m_Cache.GetLut().Table;
    for (int x = 0; x < W; ++x) {
        EXPECT_EQ(t[(uint16_t)(x * 1000 + 2 * 77)], v[(size_t)x * 3 + 0]) << "R from the third sample";
        EXPECT_EQ(t[(uint16_t)(x * 1000)], v[(size_t)x * 3 + 2]) << "B from the first";
    }
    // Flat 16-bit greys through the 48-bit pipeline come back within a few codes of 65535.
    std::vector<uint16_t> flat((size_t)W * H * 3);
    double worst = 0, sum = 0;
    int n = 0;
    for (int level = 8192; level <= 65535; level += 8192) {
        std::fill(flat.begin(), flat.end(), (uint16_t)level);
        KROOBJ r = MakeRaster(W, H, 48, flat.data());
        KROHBLK w2 = m_Cache.MakeWorkImage(r, nullptr);
        Kro0Release(r);
        ProcessSettings s = Neutral(W - 4, H - 4, 48);
        KROOBJ out = ProcessImageToOutput(w2, W, H, &s, nullptr);
        ASSERT_NE(0u, out);
        uint16_t p[3];
        PixelBufferDesc d = {1, p, 10, 4, 11, 5, 48, 6};
        ASSERT_TRUE(KroCall(out, KRO_RASTER_READ, (intptr_t)&d));
        for (uint16_t c : p) {
            double e = fabs((double)c - level);
            worst = std::max(worst, e);
            sum += e;
            ++n;
        }
        Kro0Release(out);
        kroHeapFree(0, w2);
    }
    printf("flat 16-bit greys through the 48-bit pipeline: mean error %.1f, largest %.0f (of 65535)\n", sum / n, worst);
    EXPECT_LE(worst, 400.0);
    kroHeapFree(0, work);
}

TEST_F(ImageCacheTest, WorkingImagesAreMadeInTilesOfTheRastersBounds) {
    // Not a multiple of 256 either way, and bounds that do not start at 0.
    const int W = 300, H = 520, L = 7, T = 3;
    std::vector<uint8_t> px((size_t)W * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &px[((size_t)y * W + x) * 3];
            p[0] = (uint8_t)x;          // B
            p[1] = (uint8_t)(y * 3);    // G
            p[2] = (uint8_t)(x ^ y);    // R
        }
    KROOBJ raster = MakeRaster(W, H, 24, px.data(), L, T);
    ProgressLog log;
    DevelopProgress p = log.Record(10, 30);
    KROHBLK work = m_Cache.MakeWorkImage(raster, &p);
    ASSERT_NE(0u, work);
    EXPECT_EQ(W * H * 6, kroHeapSize(0, work));
    std::vector<int16_t> v = WorkPixels(work);
    const int16_t* t = (const int16_t*)m_Cache.GetLut().Table;
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int16_t* o = &v[((size_t)y * W + x) * 3];
            if (o[0] != t[(uint8_t)(x ^ y) * 257] || o[1] != t[(uint8_t)(y * 3) * 257] || o[2] != t[(uint8_t)x * 257])
                ++wrong;
        }
    EXPECT_EQ(0, wrong);
    // Three rows of tiles: progress after each, ending at To; cancel asked after row 0.
    std::vector<int32_t> seen = log.Seen();
    EXPECT_EQ((std::vector<int32_t>{16, 23, 30}), seen);
    EXPECT_EQ(1, log.CancelAsked.load());
    kroHeapFree(0, work);

    // A cancel at the first question gives nothing.
    ProgressLog stop;
    stop.CancelNow = true;
    DevelopProgress q = stop.Record();
    int before = kroHeapCount(0);
    EXPECT_EQ(0u, m_Cache.MakeWorkImage(raster, &q));
    EXPECT_EQ(before, kroHeapCount(0)) << "the blocks are freed";
    EXPECT_EQ(0u, m_Cache.MakeWorkImage(0, nullptr));
    Kro0Release(raster);
}

// A camera-sized picture is made in bands on several threads: every pixel
// as the table gives it, the progress rising to To on the calling thread,
// a cancel honoured with nothing left behind.
TEST_F(ImageCacheTest, LargeWorkingImagesAreMadeInBandsOnSeveralThreads) {
    const int w = 700, h = 256 * 9 + 37;   // ten rows of tiles, the last one cut
    std::vector<uint8_t> px((size_t)w * h * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (uint8_t)((i * 2654435761u) >> 24);
    KROOBJ raster = MakeRaster(w, h, 24, px.data(), 5, 9);
    ASSERT_GE((h + 255) / 256, (int)CImageCache::kParallelRows);
    struct Log {
        std::vector<int32_t> Seen;
        DWORD Thread = GetCurrentThreadId();
        int OtherThread = 0, Asked = 0;
        bool CancelNow = false;
    } log;
    DevelopProgress p = {10, 90,
                         [](int32_t v, void* u) {
                             Log* l = (Log*)u;
                             if (GetCurrentThreadId() != l->Thread) ++l->OtherThread;
                             l->Seen.push_back(v);
                         },
                         [](void* u) -> int32_t {
                             Log* l = (Log*)u;
                             if (GetCurrentThreadId() != l->Thread) ++l->OtherThread;
                             ++l->Asked;
                             return l->CancelNow ? 1 : 0;
                         },
                         &log};
    KROHBLK work = m_Cache.MakeWorkImage(raster, &p);
    ASSERT_NE(0u, work);
    std::vector<int16_t> v = WorkPixels(work);
    ASSERT_EQ((size_t)w * h * 3, v.size());
    const int16_t* table = (const int16_t*)m_Cache.GetLut().Table;
    size_t wrong = 0;
    for (size_t i = 0; i < (size_t)w * h; ++i)
        for (int c = 0; c < 3; ++c)
            if (v[i * 3 + c] != table[px[i * 3 + 2 - c] * 257]) ++wrong;
    EXPECT_EQ(0u, wrong) << "pixels not as the table gives them";
    ASSERT_FALSE(log.Seen.empty());
    EXPECT_EQ(90, log.Seen.back());
    EXPECT_TRUE(std::is_sorted(log.Seen.begin(), log.Seen.end()));
    EXPECT_GE(log.Seen.front(), 10);
    EXPECT_GE(log.Asked, 1);
    EXPECT_EQ(0, log.OtherThread) << "progress and cancel on the calling thread only";
    kroHeapFree(0, work);

    const int blocks = kroHeapCount(0);
    log.CancelNow = true;
    EXPECT_EQ(0u, m_Cache.MakeWorkImage(raster, &p));
    EXPECT_EQ(blocks, kroHeapCount(0)) << "the blocks are freed";
    Kro0Release(raster);
}

// ---------------------------------------------------------------------------
// Entries

TEST_F(ImageCacheTest, TwoWindowsShareOneWorkingImage) {
    uint8_t px[20 * 10 * 3];
    for (size_t i = 0; i < sizeof px; ++i) px[i] = (uint8_t)(i * 7);
    KROOBJ raster = MakeRaster(20, 10, 24, px);
    const char* path = "C:\\photos\\IMG_0001.JPG";
    KROOBJ image = MakeImage(raster, path, 20, 10, 24);
    void* first = (void*)0x10;
    void* second = (void*)0x20;
    ASSERT_EQ(1, m_Cache.AddUser(path, image, first));
    KroRect b;
    int32_t rot = -1;
    KROHBLK shared = m_Cache.GetWorkImage(path, &b, &rot);
    ASSERT_NE(0u, shared);
    EXPECT_EQ(0, rot);
    EXPECT_EQ(20, b.Right);
    EXPECT_EQ(10, b.Bottom);
    ASSERT_EQ(1, m_Cache.AddUser(path, image, second));
    EXPECT_EQ(shared, m_Cache.GetWorkImage(path, nullptr, nullptr)) << "one working image for both";
    EXPECT_EQ(2, m_Cache.UserCount(path));
    EXPECT_EQ(1, m_Cache.Find(path));
    EXPECT_EQ(-1, m_Cache.Find("c:\\photos\\img_0001.jpg")) << "the path's letter case counts";

    KROHBLK copy = m_Cache.GetWorkImageCopy(path, nullptr, nullptr);
    ASSERT_NE(0u, copy);
    EXPECT_NE(shared, copy);
    EXPECT_EQ(WorkPixels(shared), WorkPixels(copy));
    kroHeapFree(0, copy);

    m_Cache.RemoveUser(path, first);
    EXPECT_EQ(shared, m_Cache.GetWorkImage(path, nullptr, nullptr)) << "closing one keeps it";
    m_Cache.RemoveUser(path, (void*)0x99);   // not a user: nothing happens
    EXPECT_EQ(1, m_Cache.UserCount(path));
    m_Cache.RemoveUser(path, second);
    EXPECT_EQ(-1, m_Cache.Find(path)) << "closing both frees it";
    EXPECT_LE(kroHeapSize(0, shared), 0) << "the block is gone";

    // The freed slot is used again.
    ASSERT_EQ(1, m_Cache.AddUser("C:\\photos\\other.jpg", image, first));
    EXPECT_EQ(1, m_Cache.Find("C:\\photos\\other.jpg"));
    Kro0Release(image);
    Kro0Release(raster);
}

// Each way an entry lets go of its working image, while a window has it
// borrowed: the block stays whole until it is given back, then it is freed
// once; a block nobody borrowed is freed at once as before.
TEST_F(ImageCacheTest, ABorrowedWorkingImageOutlivesItsEntry) {
    uint8_t px[16 * 8 * 3];
    for (size_t i = 0; i < sizeof px; ++i) px[i] = (uint8_t)(i * 13);
    KROOBJ raster = MakeRaster(16, 8, 24, px);
    const char* path = "C:\\photos\\lent.jpg";
    KROOBJ image = MakeImage(raster, path, 16, 8, 24);
    uint8_t white[16 * 8 * 3];
    memset(white, 255, sizeof white);
    KROOBJ savedRaster = MakeRaster(16, 8, 24, white);
    KROOBJ saved = MakeImage(savedRaster, path, 16, 8, 24);
    void* window = (void*)0x10;

    struct Case {
        const char* Name;
        std::function<void(CImageCache&)> LetGo;
    };
    const Case cases[] = {
        {"the last user leaves", [&](CImageCache& c) { c.RemoveUser(path, window); }},
        {"the file was replaced", [&](CImageCache& c) { c.RemoveUser(path, nullptr); }},
        {"a save replaced it", [&](CImageCache& c) { ASSERT_EQ(1, c.ReplaceWorkImage(path, saved, nullptr)); }},
        {"every entry is dropped", [&](CImageCache& c) { c.FreeAllWorkImages(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int blocks = kroHeapCount(0);
        ASSERT_EQ(1, m_Cache.AddUser(path, image, window));
        KroRect b = {0, 0, 0, 0};
        int32_t rot = -1;
        KROHBLK lent = m_Cache.BorrowWorkImage(path, &b, &rot);
        ASSERT_NE(0u, lent);
        EXPECT_EQ(lent, m_Cache.GetWorkImage(path, nullptr, nullptr)) << "the entry's own block, no copy";
        EXPECT_EQ(16, b.Right);
        EXPECT_EQ(8, b.Bottom);
        EXPECT_EQ(0, rot);
        EXPECT_EQ(1, CImageCache::BorrowCount(lent));
        const std::vector<int16_t> before = WorkPixels(lent);
        ASSERT_EQ(16u * 8 * 3, before.size());

        c.LetGo(m_Cache);
        EXPECT_NE(lent, m_Cache.GetWorkImage(path, nullptr, nullptr));
        EXPECT_EQ(before, WorkPixels(lent)) << "still whole while it is borrowed";
        EXPECT_EQ(1, CImageCache::ReturnWorkImage(lent));
        EXPECT_LE(kroHeapSize(0, lent), 0) << "freed when given back";
        EXPECT_EQ(0, CImageCache::ReturnWorkImage(lent)) << "given back once only";

        m_Cache.RemoveUser(path, window);
        m_Cache.FreeAllWorkImages();
        EXPECT_EQ(blocks, kroHeapCount(0)) << "nothing left behind";
    }

    // Two borrowers and the entry: the block goes with the last of the three.
    ASSERT_EQ(1, m_Cache.AddUser(path, image, window));
    KROHBLK a = m_Cache.BorrowWorkImage(path, nullptr, nullptr);
    KROHBLK b = m_Cache.BorrowWorkImage(path, nullptr, nullptr);
    ASSERT_EQ(a, b);
    EXPECT_EQ(2, CImageCache::BorrowCount(a));
    EXPECT_EQ(1, CImageCache::ReturnWorkImage(a));
    EXPECT_GT(kroHeapSize(0, a), 0) << "the entry and one borrower hold it";
    EXPECT_EQ(1, CImageCache::ReturnWorkImage(b));
    EXPECT_GT(kroHeapSize(0, a), 0) << "the entry holds it";
    EXPECT_EQ(0, CImageCache::BorrowCount(a));
    m_Cache.RemoveUser(path, window);
    EXPECT_LE(kroHeapSize(0, a), 0) << "not borrowed: freed with its entry";
    EXPECT_EQ(0u, m_Cache.BorrowWorkImage(path, nullptr, nullptr)) << "no entry, nothing lent";
    EXPECT_EQ(0, CImageCache::ReturnWorkImage(0));

    // A worker's own reference to a lent block keeps it after its borrower gave it back.
    ASSERT_EQ(1, m_Cache.AddUser(path, image, window));
    KROHBLK lent = m_Cache.BorrowWorkImage(path, nullptr, nullptr);
    EXPECT_EQ(1, CImageCache::RetainWorkImage(lent));
    EXPECT_EQ(2, CImageCache::BorrowCount(lent));
    ASSERT_EQ(1, m_Cache.ReplaceWorkImage(path, saved, nullptr));
    EXPECT_EQ(1, CImageCache::ReturnWorkImage(lent));
    EXPECT_GT(kroHeapSize(0, lent), 0) << "the worker still reads it";
    EXPECT_EQ(1, CImageCache::ReturnWorkImage(lent));
    EXPECT_LE(kroHeapSize(0, lent), 0);
    EXPECT_EQ(0, CImageCache::RetainWorkImage(m_Cache.GetWorkImage(path, nullptr, nullptr)))
        << "only a lent block is lent on";
    m_Cache.RemoveUser(path, window);

    // A borrower may give the block back after its cache ended.
    KROHBLK kept = 0;
    {
        CImageCache other(nullptr, LutPath().c_str());
        ASSERT_EQ(1, other.AddUser(path, image, window));
        kept = other.BorrowWorkImage(path, nullptr, nullptr);
        ASSERT_NE(0u, kept);
    }
    EXPECT_GT(kroHeapSize(0, kept), 0);
    EXPECT_EQ(1, CImageCache::ReturnWorkImage(kept));
    EXPECT_LE(kroHeapSize(0, kept), 0);
    for (KROOBJ o : {raster, image, savedRaster, saved}) Kro0Release(o);
}

// A working image made on a worker joins the entry: it becomes the entry's
// when there is none yet, else the entry's own stays and the new one is freed.
TEST_F(ImageCacheTest, AWorkingImageMadeElsewhereJoinsTheEntry) {
    uint8_t px[12 * 6 * 3];
    for (size_t i = 0; i < sizeof px; ++i) px[i] = (uint8_t)(i * 5 + 1);
    KROOBJ raster = MakeRaster(12, 6, 24, px);
    const char* path = "C:\\photos\\made.jpg";
    KROOBJ image = MakeImage(raster, path, 12, 6, 24);
    const KroRect bounds = {0, 0, 12, 6};
    const int blocks = kroHeapCount(0);

    KROHBLK made = m_Cache.MakeWorkImage(raster, nullptr);
    ASSERT_NE(0u, made);
    ASSERT_EQ(1, m_Cache.AddUserWithWorkImage(path, made, bounds, (void*)1));
    KroRect b = {0, 0, 0, 0};
    EXPECT_EQ(made, m_Cache.GetWorkImage(path, &b, nullptr)) << "taken over, not copied";
    EXPECT_EQ(12, b.Right);
    EXPECT_EQ(6, b.Bottom);
    EXPECT_EQ(1, m_Cache.UserCount(path));

    // A second window's block: the first one is shared, the second freed.
    KROHBLK second = m_Cache.MakeWorkImage(raster, nullptr);
    ASSERT_NE(0u, second);
    ASSERT_EQ(1, m_Cache.AddUserWithWorkImage(path, second, bounds, (void*)2));
    EXPECT_EQ(made, m_Cache.GetWorkImage(path, nullptr, nullptr));
    EXPECT_LE(kroHeapSize(0, second), 0);
    EXPECT_EQ(2, m_Cache.UserCount(path));

    // Made like AddUser would make it: the same values.
    ASSERT_EQ(1, m_Cache.AddUser("C:\\photos\\other.jpg", image, (void*)3));
    EXPECT_EQ(WorkPixels(m_Cache.GetWorkImage("C:\\photos\\other.jpg", nullptr, nullptr)), WorkPixels(made));

    // Refused without a path or with empty bounds; the block is freed all the same.
    KROHBLK refused = m_Cache.MakeWorkImage(raster, nullptr);
    EXPECT_EQ(0, m_Cache.AddUserWithWorkImage("", refused, bounds, (void*)4));
    EXPECT_LE(kroHeapSize(0, refused), 0);
    refused = m_Cache.MakeWorkImage(raster, nullptr);
    EXPECT_EQ(0, m_Cache.AddUserWithWorkImage("C:\\photos\\empty.jpg", refused, KroRect{0, 0, 0, 6}, (void*)4));
    EXPECT_LE(kroHeapSize(0, refused), 0);
    EXPECT_EQ(-1, m_Cache.Find("C:\\photos\\empty.jpg"));
    EXPECT_EQ(0, m_Cache.AddUserWithWorkImage(path, 0, bounds, (void*)4));
    EXPECT_EQ(2, m_Cache.UserCount(path));

    m_Cache.FreeAllWorkImages();
    EXPECT_EQ(blocks, kroHeapCount(0));
    Kro0Release(image);
    Kro0Release(raster);
}

TEST_F(ImageCacheTest, ARawFilesEntryHoldsItsDisplayedSizeOnly) {
    std::string path = m_Folder("shot.k7r");
    ASSERT_TRUE(WriteRawFixture(path, 64, 48));
    KROOBJ image = ImageForFile(path, IMAGE_TYPE_K7R);
    ASSERT_TRUE(CImageObject::SetWidth(image, 64));
    ASSERT_TRUE(CImageObject::SetHeight(image, 48));
    ASSERT_TRUE(CImageObject::SetShortProperty(image, PROP_ORIENTATION, 6));   // turned by 90
    ASSERT_EQ(1, m_Cache.AddUser(path.c_str(), image, (void*)1));
    KroRect b = {-1, -1, -1, -1};
    EXPECT_EQ(0u, m_Cache.GetWorkImage(path.c_str(), &b, nullptr));
    EXPECT_EQ(0, b.Left);
    EXPECT_EQ(0, b.Top);
    EXPECT_EQ(48, b.Right);
    EXPECT_EQ(64, b.Bottom);
    Kro0Release(image);
}

TEST_F(ImageCacheTest, RotationOnDiskThenANewSave) {
    uint8_t px[8 * 4 * 3] = {0};
    KROOBJ raster = MakeRaster(8, 4, 24, px);
    const char* path = "C:\\photos\\turn.tif";
    KROOBJ image = MakeImage(raster, path, 8, 4, 24);
    ASSERT_EQ(1, m_Cache.AddUser(path, image, (void*)1));
    m_Cache.AddPendingRotation(path, 90);
    m_Cache.AddPendingRotation(path, 90);
    int32_t rot = 0;
    KROHBLK old = m_Cache.GetWorkImage(path, nullptr, &rot);
    EXPECT_EQ(180, rot);

    // The saved file's pixels (now 4 x 8, white) replace the working image.
    uint8_t white[4 * 8 * 3];
    memset(white, 255, sizeof white);
    KROOBJ saved = MakeRaster(4, 8, 24, white);
    KROOBJ savedImage = MakeImage(saved, path, 4, 8, 24);
    ASSERT_EQ(1, m_Cache.ReplaceWorkImage(path, savedImage, nullptr));
    KroRect b;
    KROHBLK now = m_Cache.GetWorkImage(path, &b, &rot);
    EXPECT_EQ(0, rot);
    EXPECT_EQ(4, b.Right);
    EXPECT_EQ(8, b.Bottom);
    EXPECT_NE(old, now);
    std::vector<int16_t> v = WorkPixels(now);
    ASSERT_EQ(4u * 8 * 3, v.size());
    EXPECT_EQ(((const int16_t*)m_Cache.GetLut().Table)[65535], v[0]);
    EXPECT_EQ(0, m_Cache.ReplaceWorkImage("C:\\photos\\elsewhere.tif", savedImage, nullptr));

    // Leaving without a user drops the working image; the next user makes a fresh one.
    m_Cache.AddPendingRotation(path, 270);
    m_Cache.RemoveUser(path, nullptr);
    EXPECT_EQ(0u, m_Cache.GetWorkImage(path, nullptr, &rot));
    EXPECT_EQ(0, rot);
    ASSERT_EQ(1, m_Cache.AddUser(path, image, (void*)2));
    EXPECT_NE(0u, m_Cache.GetWorkImage(path, nullptr, nullptr));
    EXPECT_EQ(2, m_Cache.UserCount(path));

    // A renamed file keeps its entry.
    m_Cache.RenamePath(path, "C:\\photos\\renamed.tif");
    EXPECT_EQ(-1, m_Cache.Find(path));
    EXPECT_EQ(1, m_Cache.Find("C:\\photos\\renamed.tif"));

    // No layer: nothing added.
    KROOBJ empty = MakeImage(0, "C:\\photos\\empty.jpg", 8, 4, 24);
    EXPECT_EQ(0, m_Cache.AddUser("C:\\photos\\empty.jpg", empty, (void*)1));
    EXPECT_EQ(-1, m_Cache.Find("C:\\photos\\empty.jpg"));

    m_Cache.FreeAllWorkImages();
    EXPECT_EQ(-1, m_Cache.Find("C:\\photos\\renamed.tif"));
    for (KROOBJ o : {raster, image, saved, savedImage, empty}) Kro0Release(o);
}

// ---------------------------------------------------------------------------
// Workers

class SleepyWorker : public CWorkerThread {
public:
    static DWORD WINAPI Run(void* self) {
        SleepyWorker* w = static_cast<SleepyWorker*>(self);
        while (!w->StopRequested()) Sleep(5);
        Sleep(50);   // some last work after the stop
        w->Done = 1;
        return 0;
    }
    volatile LONG Done = 0;
};

TEST(WorkerList, TheCacheStopsAndWaitsForItsWorkersWhenItEnds) {
    SleepyWorker a, b;
    {
        CImageCache cache(nullptr, LutPath().c_str());
        cache.Workers().Add(CreateThread(nullptr, 0, SleepyWorker::Run, &a, 0, nullptr), &a);
        cache.Workers().Add(CreateThread(nullptr, 0, SleepyWorker::Run, &b, 0, nullptr), &b);
        EXPECT_EQ(2, cache.Workers().Count());
        EXPECT_EQ(2, cache.Workers().Prune()) << "both still run";
        Sleep(20);
        EXPECT_FALSE(a.StopRequested());
    }
    EXPECT_TRUE(a.StopRequested());
    EXPECT_TRUE(b.StopRequested());
    EXPECT_EQ(1, a.Done) << "the thread ended before the cache was gone";
    EXPECT_EQ(1, b.Done);
}

// ---------------------------------------------------------------------------
// The per-file lock of ordinary pictures

TEST_F(ImageCacheTest, ProcessingWaitsForTheFilesLock) {
    const int W = 40, H = 30;
    std::vector<uint8_t> px((size_t)W * H * 3, 128);
    KROOBJ raster = MakeRaster(W, H, 24, px.data());
    KROHBLK work = m_Cache.MakeWorkImage(raster, nullptr);
    Kro0Release(raster);
    ASSERT_NE(0u, work);
    std::string path = m_Folder("photo.jpg");
    char name[MAX_PATH];
    ASSERT_TRUE(MakeFileLockName(path.c_str(), name, sizeof name));

    // Free: a raster of the output window.
    CFileRenderLock lock;
    ProcessSettings s = Neutral(W, H, 24);
    KROOBJ out = lock.ProcessToOutputLocked(work, W, H, path.c_str(), &s, nullptr);
    ASSERT_NE(0u, out);
    KroRect b;
    KroCall(out, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    EXPECT_EQ(W, b.Right);
    Kro0Release(out);
    ASSERT_TRUE(lock.LockEvent() != nullptr);

    // Held by another (a develop elsewhere): the processing waits; both kinds of cancel end the wait.
    HANDLE other = CreateEventA(nullptr, FALSE, TRUE, name);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other, 0));
    std::atomic<int> result{-1};
    std::atomic<bool> stop{false};
    ProgressRange range = {0, 100, &stop, nullptr,
                           [](void* u) -> uint8_t { return ((std::atomic<bool>*)u)->load() ? 1 : 0; }};
    std::thread t([&]() {
        ProcessSettings s2 = Neutral(W, H, 24);
        result = lock.ProcessToOutputLocked(work, W, H, path.c_str(), &s2, &range) ? 1 : 0;
    });
    Sleep(150);
    EXPECT_EQ(-1, result.load());
    stop = true;
    t.join();
    EXPECT_EQ(0, result.load()) << "the progress record's cancel ends the wait";

    result = -1;
    std::thread t2([&]() {
        ProcessSettings s2 = Neutral(W, H, 24);
        result = lock.ProcessToOutputLocked(work, W, H, path.c_str(), &s2, nullptr) ? 1 : 0;
    });
    for (int i = 0; i < 300 && result.load() == -1; ++i) {
        Sleep(10);
        lock.Cancel();
    }
    t2.join();
    EXPECT_EQ(0, result.load()) << "Cancel ends the wait";

    // Released: the next call runs.
    result = -1;
    std::thread t3([&]() {
        ProcessSettings s2 = Neutral(W, H, 24);
        KROOBJ r = lock.ProcessToOutputLocked(work, W, H, path.c_str(), &s2, nullptr);
        result = r ? 1 : 0;
        Kro0Release(r);
    });
    Sleep(100);
    EXPECT_EQ(-1, result.load());
    SetEvent(other);
    t3.join();
    EXPECT_EQ(1, result.load());

    // Another file: another lock, not held by anyone.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other, 0));
    std::string second = m_Folder("second.jpg");
    out = lock.ProcessToOutputLocked(work, W, H, second.c_str(), &s, nullptr);
    EXPECT_NE(0u, out);
    Kro0Release(out);
    EXPECT_EQ(0u, lock.ProcessToOutputLocked(work, W, H, "", &s, nullptr));
    SetEvent(other);
    CloseHandle(other);
    lock.CloseHandles();
    EXPECT_TRUE(lock.LockEvent() == nullptr);
    kroHeapFree(0, work);
}

TEST_F(ImageCacheTest, RawDevelopAndOrdinaryProcessingShareTheLock) {
    // A develop of the file holds the same named event the processing path waits for.
    std::string path = m_Folder("shared.k7r");
    ASSERT_TRUE(WriteRawFixture(path, 64, 48));
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ProgressLog log;
    std::atomic<bool> once{false};
    log.OnProgress = [&](int32_t) {
        if (!once.exchange(true)) {
            SetEvent(started);
            WaitForSingleObject(release, 20000);
        }
    };
    std::thread developer([&]() {
        KROOBJ image = RawImage(path, 64, 48, 24);
        DevelopProgress p = log.Record();
        AdjustSettings a = MakeNeutralAdjustSettings();
        CImageObject::DevelopRaw(image, &a, &p, nullptr, KroSize{0, 0});
        Kro0Release(image);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started, 20000));
    std::vector<uint8_t> px(16 * 16 * 3, 50);
    KROOBJ raster = MakeRaster(16, 16, 24, px.data());
    KROHBLK work = m_Cache.MakeWorkImage(raster, nullptr);
    Kro0Release(raster);
    std::atomic<int> result{-1};
    std::thread t([&]() {
        CFileRenderLock lock;
        ProcessSettings s = Neutral(16, 16, 24);
        KROOBJ r = lock.ProcessToOutputLocked(work, 16, 16, path.c_str(), &s, nullptr);
        result = r ? 1 : 0;
        Kro0Release(r);
    });
    Sleep(200);
    EXPECT_EQ(-1, result.load()) << "the processing waits for the develop";
    SetEvent(release);
    developer.join();
    t.join();
    EXPECT_EQ(1, result.load());
    kroHeapFree(0, work);
    CloseHandle(started);
    CloseHandle(release);
}

}  // namespace
