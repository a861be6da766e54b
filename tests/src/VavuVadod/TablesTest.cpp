// The tables: perceptual tables, transfer curves, output tables, colour
// matrices, tone tables and the resampling kernel, against their worked values.
#include <math.h>
#include <memory>
#include <set>
#include <thread>
#include <vector>
#include "ColorSpace.h"
#include "CropSizeRotate.h"
#include "FException.h"
#include "FGlobalLUTs.h"
#include "PixelProc.h"
#include "ProcTestUtil.h"
#include "ToneLUT.h"

namespace {

// Index is the 16-bit pattern of a signed value: 0xFFFF stands for -1 and 0xF000 for -4096.
struct Entry { uint32_t Index; int32_t Value; };

TEST(GlobalLUTsTest, ForwardEntries) {
    const FLUT* f = FGlobalLUTsClass::Instance().GetForwardLUT();
    const Entry cases[] = {{0, 819}, {4096, 4107}, {0xFFFF, 811}, {0xF000, 0}};
    for (const Entry& e : cases)
        EXPECT_EQ(e.Value, f->Signed(e.Index)) << "index " << e.Index;
    EXPECT_EQ(0u, f->GetSize() - 0x10000u);
    // The table does not own its memory, and callers get a shared pointer that they must not
    // delete.
    EXPECT_FALSE(f->OwnsTable());
    // The toe falls smoothly to 0 at linear -0.048 and stays 0 below.
    for (int v = -4095; v <= 4096; v++)
        EXPECT_LE(f->Signed(v - 1), f->Signed(v)) << v;
    // -191 is the last index with a positive entry. At -192, linear -0.046875, the curve is
    // already too low for a whole number above 0.
    EXPECT_GT(f->Signed(-191), 0);
    for (int v = -4096; v <= -192; v++)
        ASSERT_EQ(0, f->Signed(v)) << v;
}

TEST(GlobalLUTsTest, InverseEntries) {
    const FLUT* inv = FGlobalLUTsClass::Instance().GetInverseLUT();
    // 8194 still gives 32759, while 8195 reaches the signed 16-bit maximum, where the table stays
    // held.
    const Entry cases[] = {{0, -98}, {819, 0}, {4107, 4096}, {8195, 32767}, {8194, 32759},
                           {0x8000, 32767}, {0xFFFF, 0}, {0xF000, 0}, {818, 0}};
    for (const Entry& e : cases)
        EXPECT_EQ(e.Value, inv->Signed(e.Index)) << "index " << e.Index;
}

TEST(GlobalLUTsTest, InverseUndoesForward) {
    const FLUT* f = FGlobalLUTsClass::Instance().GetForwardLUT();
    const FLUT* inv = FGlobalLUTsClass::Instance().GetInverseLUT();
    // The tolerance grows from 1 to 9 because one perceptual step covers more linear values in the
    // highlights: near the top, entries 8194 and 8195 are 8 apart.
    for (int v = 0; v <= 16384; v += 7)
        EXPECT_NEAR(v, inv->Signed(f->Signed(v)), 1 + v / 2000) << v;
}

TEST(GlobalLUTsTest, ConcurrentRequestsShareOneBuild) {
    std::vector<std::thread> threads;
    std::vector<const FLUT*> seen(16);
    // Even threads ask for the forward table and odd ones for the inverse. Each writes its own
    // slot and all are joined before the slots are read, so the test needs no lock.
    for (int i = 0; i < 16; i++)
        threads.emplace_back([&seen, i] {
            seen[i] = (i & 1) ? FGlobalLUTsClass::Instance().GetInverseLUT()
                              : FGlobalLUTsClass::Instance().GetForwardLUT();
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 2; i < 16; i++)
        EXPECT_EQ(seen[i & 1], seen[i]);
    EXPECT_NE(seen[0], seen[1]);
    // The count covers the whole process, so it is 2 even if earlier tests have already requested
    // the tables.
    EXPECT_EQ(2, FGlobalLUTsClass::BuildCount()) << "each table is built once per process";
}

struct CurveCase { int32_t Code; double Gamma, KneeX, KneeY0; };

TEST(TransferCurveTest, KneeOfEveryColourSpace) {
    const CurveCase cases[] = {
        {0, 1.0, 0, 0},
        {1, 1 / 2.2, 0.004195, 0.045311}, {2, 1 / 2.4, 0.005626, 0.016218},
        {3, 1 / 2.2, 0.004195, 0.045311}, {4, 1 / 1.8, 0.001899, 0.013675},
        {5, 1 / 2.2, 0.004195, 0.045311}, {6, 1 / 1.8, 0.001899, 0.013675},
        {7, 1 / 2.2, 0.004195, 0.045311}, {8, 1 / 1.8, 0.001899, 0.013675},
        {9, 1 / 2.2, 0.004195, 0.045311}, {10, 1 / 2.2, 0.004195, 0.045311},
        {11, 1 / 1.8, 0.001899, 0.013675},
    };
    for (const CurveCase& c : cases) {
        FTransferCurve t;
        t.ForColorSpace(c.Code);
        EXPECT_EQ(c.Gamma, t.Gamma) << c.Code;
        EXPECT_NEAR(c.KneeX, t.KneeX, 1e-6) << c.Code;
        EXPECT_NEAR(c.KneeY0, t.KneeY0, 1e-6) << c.Code;
        // Code 0 is the linear space with slope 1; the others start with a straight line of slope
        // 9.
        EXPECT_EQ(c.Code == 0 ? 1.0 : 9.0, t.KneeSlope) << c.Code;
        // Knee line and curve meet at the knee.
        if (c.Code) {
            EXPECT_NEAR(t.Encode(t.KneeX), t.EncodeWithShoulder(t.KneeX), 1e-12);
        }
        // Decode undoes Encode, not the form with the shoulder, so the round trip must use the
        // plain curve.
        for (double x = 0.01; x < 1.0; x += 0.07)
            EXPECT_NEAR(x, t.Decode(t.Encode(x)), 1e-9) << c.Code << " " << x;
    }
}

TEST(TransferCurveTest, SrgbConstantsAndUnknownCode) {
    FTransferCurve t;
    t.ForColorSpace(2);
    EXPECT_NEAR(0.052133, t.Offset, 1e-6);
    EXPECT_NEAR(12.9231, t.Slope, 1e-4);
    EXPECT_EQ(0.00304, t.Toe);
    // Shoulder: soft above 0.8, never past 1.005.
    EXPECT_LT(t.EncodeWithShoulder(1.0), 1.0);
    EXPECT_LE(t.EncodeWithShoulder(100.0), 1.005);
    EXPECT_GT(t.EncodeWithShoulder(100.0), 1.0);
    for (int32_t bad : {12, -1, 1000}) {
        try {
            t.ForColorSpace(bad);
            ADD_FAILURE() << bad;
        } catch (const FExceptionPixelProc2& e) {
            EXPECT_STREQ("Unknown Color Space", e.GetMessage());
        }
    }
}

struct LutCase { int32_t Code, Bits; uint32_t Index; int32_t Value; };

TEST(OutputLUTTest, WorkedEntries) {
    // Index 4096 is linear 1.0 and gives 250, not 255, because the shoulder leaves codes for
    // brighter values; 255 is first reached at 4577. Indexes from 0x8000 up are negative values.
    const LutCase cases[] = {
        {2, 8, 0, 4}, {2, 8, 1, 5}, {2, 8, 3, 6}, {2, 8, 409, 89}, {2, 8, 2048, 188}, {2, 8, 4096, 250},
        {2, 8, 4577, 255}, {2, 8, 0x7FFF, 255}, {2, 8, 0x8000, 0}, {2, 8, 0xFFF9, 0},
        {0, 8, 0, 0}, {0, 8, 2048, 128}, {0, 8, 4096, 250}, {0, 8, 0xFFFF, 0},
        {2, 16, 0, 1063}, {2, 16, 4096, 64279}, {2, 16, 4697, 65535}, {2, 16, 0x7FFF, 65535},
        {2, 16, 0x8000, 0},
    };
    for (const LutCase& c : cases) {
        std::unique_ptr<FLUT> t(CreateOutputLUT(c.Code, c.Bits));
        ASSERT_TRUE(t);
        EXPECT_EQ(0x10000u, t->GetSize());
        EXPECT_EQ(c.Value, (*t)[c.Index]) << c.Code << "/" << c.Bits << " @" << c.Index;
    }
    std::unique_ptr<FLUT> t8(CreateOutputLUT(2, 8)), t16(CreateOutputLUT(2, 16));
    // Together with the entries above this fixes the exact first index of the maximum, 4577 at 8
    // bits and 4697 at 16.
    EXPECT_LT((*t8)[4576], 255);
    EXPECT_LT((*t16)[4696], 65535);
    // These are the values -6 to -1. Index 0 gives code 4, so the line runs on a little below
    // black, and -7 (0xFFF9) is the first to give 0.
    for (uint32_t j = 0xFFFA; j <= 0xFFFF; j++)
        EXPECT_GT((*t8)[j], 0) << j;
}

TEST(OutputLUTTest, EveryCodeRisesToItsMaximum) {
    for (int32_t code = 0; code < 12; code++)
        for (int32_t bits : {8, 16}) {
            std::unique_ptr<FLUT> t(CreateOutputLUT(code, bits));
            ASSERT_TRUE(t) << code;
            const int max = (1 << bits) - 1;
            // Only indexes up to 0x7FFF have to rise; the next one, 0x8000, is the most negative
            // value and drops to 0.
            for (int32_t i = 1; i <= 0x7FFF; i++)
                ASSERT_LE((*t)[i - 1], (*t)[i]) << code << "/" << bits << " @" << i;
            EXPECT_EQ(max, (*t)[0x7FFF]);
            EXPECT_EQ(0, (*t)[0x8000]);
        }
}

TEST(OutputLUTTest, UnknownColourSpaceFails) {
    // CreateOutputLUT reports an unknown code as null, while BuildOutputLUT throws.
    EXPECT_EQ(nullptr, CreateOutputLUT(12, 8));
    EXPECT_EQ(nullptr, CreateOutputLUT(-1, 16));
    try {
        // The delete frees the table if the call returns one instead of throwing.
        delete BuildOutputLUT(12, 8);
        ADD_FAILURE();
    } catch (const FException& e) {
        EXPECT_STREQ("Unknown Color Space", e.GetMessage());
    }
}

TEST(ColorMatrixTest, SaturationMatrixForEveryCode) {
    for (int32_t code = 0; code < 12; code++) {
        double m[9];
        BuildColorMatrix(m, code, 0.0);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(i % 4 == 0 ? 1.0 : 0.0, m[i], 1e-9) << code;
        // 1.2 - 0.1 - 0.1 = 1, so each row keeps grey unchanged whatever the saturation.
        BuildColorMatrix(m, code, 0.6);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(i % 4 == 0 ? 1.2 : -0.1, m[i], 1e-9) << code;
        int32_t fixed[9];
        FPixelProc2::MatrixToFixed(fixed, m);
        // In fixed point 1.2 * 8192 is 9830.4 and -0.1 * 8192 is -819.2. The expected values fit
        // adding a half before the cut: -818.7 becomes -818.
        EXPECT_EQ(9830, fixed[0]);
        EXPECT_EQ(-818, fixed[1]);   // truncated toward zero
    }
}

TEST(ColorMatrixTest, WhitePointTablesAndErrors) {
    double m[9], n[9], p[9];
    CreateColorSpaceWhitePoint(m, 3, F_PCS_D65);
    // Compared exactly, because these numbers are table constants rather than results of
    // arithmetic.
    EXPECT_EQ(2.0416, m[0]);
    EXPECT_EQ(1.0152, m[8]);
    CreateColorSpaceWhitePoint(m, 11, F_PCS_D50);
    EXPECT_EQ(1.2120, m[8]);
    EXPECT_EQ(0.0, m[6]);
    Matrix3Inverse(n, m);
    Matrix3Multiply(p, m, n);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(i % 4 == 0 ? 1.0 : 0.0, p[i], 1e-12);
    const double d[9] = {2, 0, 0, 0, 3, 0, 0, 0, 4};
    EXPECT_EQ(24.0, Matrix3Determinant(d));
    struct Bad { int32_t Code, Pcs; const char* Message; };
    // The first two messages differ only in the capitals of "Color Space", depending on the white
    // point asked for, and both spellings are checked.
    const Bad cases[] = {
        {12, 0, "CreateColorSpaceWhitePoint(): Unknown Color Space"},
        {12, 1, "CreateColorSpaceWhitePoint(): Unknown color space"},
        {2, 2, "CreateColorSpaceWhitePoint(): Unknown PCS white point"},
    };
    for (const Bad& b : cases) {
        try {
            CreateColorSpaceWhitePoint(m, b.Code, b.Pcs);
            ADD_FAILURE() << b.Message;
        } catch (const FException& e) {
            EXPECT_STREQ("Pellix exception", e.GetName());
            EXPECT_STREQ(b.Message, e.GetMessage());
        }
    }
}

// All arguments are doubles, so a swapped pair still compiles: blackness comes before contrast and
// highlight here.
ProcessSettings ToneSettings(double e, double b, double c, double h, double gr, double gg, double gb) {
    ProcessSettings s = NeutralSettings(1, 1);
    s.Exposure = e;
    s.Blackness = b;
    s.Contrast = c;
    s.Highlight = h;
    s.GainR = gr;
    s.GainG = gg;
    s.GainB = gb;
    return s;
}

bool SameTables(const FToneLUTSet& a, const FToneLUTSet& b) {
    // 0x20000 bytes are the 65536 entries of two bytes in one channel's table.
    for (int c = 0; c < 3; c++)
        if (memcmp(a.Table(c), b.Table(c), 0x20000) != 0)
            return false;
    return true;
}

TEST(ToneLUTTest, NeutralTables) {
    ProcessSettings s = ToneSettings(0, 0, 0, 0, 1, 1, 1);
    std::unique_ptr<FToneLUTSet> t(CreateToneLUTs(&s));
    for (int c = 0; c < 3; c++) {
        const int16_t* e = t->Table(c);
        EXPECT_EQ(0, e[0]);
        EXPECT_EQ(3, e[819]) << "linear black lands on entry 3";
        EXPECT_EQ(0, memcmp(e, t->Table(0), 0x20000));
        // 8160 = 255 * 32 is the last sample of the curve; every higher index up to 32767 repeats
        // its value.
        for (int j = 8160; j <= 32767; j++)
            ASSERT_EQ(e[8160], e[j]) << j;
        for (int j = 32768; j <= 65535; j++)
            ASSERT_EQ(0, e[j]) << j;
        for (int j = 1; j <= 8160; j++)
            ASSERT_LE(e[j - 1], e[j]) << j;
        EXPECT_LE(e[8160], 16384);
    }
    // Mid grey stays close to mid grey.
    const FLUT* f = FGlobalLUTsClass::Instance().GetForwardLUT();
    // The table is addressed by perceptual value, so linear 0.18 first goes through the forward
    // table. The result may differ from 737 by a tenth.
    EXPECT_NEAR(0.18 * 4096, t->Table(1)[f->Signed((int)(0.18 * 4096))], 0.18 * 4096 * 0.1);
}

TEST(ToneLUTTest, OnlyTheBalanceOfTheGainsCounts) {
    // Doubling all three gains must not brighten the picture; that is left to the exposure.
    ProcessSettings one = ToneSettings(0, 0, 0, 0, 1, 1, 1), two = ToneSettings(0, 0, 0, 0, 2, 2, 2);
    std::unique_ptr<FToneLUTSet> a(CreateToneLUTs(&one)), b(CreateToneLUTs(&two));
    EXPECT_TRUE(SameTables(*a, *b));
    ProcessSettings warm = ToneSettings(0, 0, 0, 0, 1.2, 1, 0.8);
    std::unique_ptr<FToneLUTSet> w(CreateToneLUTs(&warm));
    EXPECT_GT(w->Table(0)[4096], w->Table(1)[4096]);
    EXPECT_GT(w->Table(1)[4096], w->Table(2)[4096]);
}

TEST(ToneLUTTest, SamplesFollowTheCurveAndExposureDoublesTheGain) {
    // The inverse table turns each table index back into the linear value at which the curve is
    // evaluated.
    const FLUT* inv = FGlobalLUTsClass::Instance().GetInverseLUT();
    struct Case { double Exposure, Blackness, Contrast, Highlight, Gain; };
    const Case cases[] = {{0, 0, 0, 0, 1.0}, {1, 0, 0, 0, 2.0}, {-1, 0.5, 1.5, -1, 0.5}, {0.5, -2, -2, 2, pow(2, 0.5)},
                          {0, 0, 2, 0, 1.0}};
    for (const Case& c : cases) {
        ProcessSettings s = ToneSettings(c.Exposure, c.Blackness, c.Contrast, c.Highlight, 1, 1, 1);
        std::unique_ptr<FToneLUTSet> t(CreateToneLUTs(&s));
        FToneCurveParams p = ComputeToneCurveParams(c.Contrast, c.Highlight);
        const double black = -0.0125 * c.Blackness;
        // The curve is computed at every 32nd index only, 256 samples in all, and these must match
        // exactly.
        for (int n = 0; n <= 8160; n += 32) {
            double v = EvaluateToneCurve(inv->Signed(n) / 4096.0, c.Gain, black, p.p, p.h, p.T, p.s, p.i0,
                                         p.k, p.Curve, 0.005);
            ASSERT_EQ(ToneEntry(v), t->Table(0)[n]) << c.Exposure << " @" << n;
        }
        // Between samples the entries lie on the straight line.
        for (int n = 32; n <= 8160; n += 32)
            for (int j = n - 31; j < n; j++) {
                // The curve can fall as well as rise between samples, so the bounds are sorted
                // first. The margin of 1 allows for rounding.
                int lo = std::min(t->Table(2)[n - 32], t->Table(2)[n]);
                int hi = std::max(t->Table(2)[n - 32], t->Table(2)[n]);
                ASSERT_GE(t->Table(2)[j], lo - 1);
                ASSERT_LE(t->Table(2)[j], hi + 1);
            }
    }
}

TEST(ToneLUTTest, SmallTableSetFailsItsAssertion) {
    FToneLUTSet small(4096);
    try {
        BuildToneLUT(0, 0, 0, 0, 1, 1, 1, FGlobalLUTsClass::Instance().GetInverseLUT(), &small);
        ADD_FAILURE();
    } catch (const FException& e) {
        // The line number 403 is part of the expected text, so the assertion's message must keep
        // it.
        EXPECT_NE(nullptr, strstr(e.GetMessage(), "\tLine:  403\n\tTest:  OutToneLUT->GetSize() >= 65536\n"));
        EXPECT_NE(nullptr, strstr(e.GetMessage(), "ToneLUT"));
    }
}

struct KernelCase { double Sx, Sy; };

TEST(ResampleKernelTest, PhasesSumToOneAndTheShapeFollowsTheRatio) {
    const KernelCase cases[] = {{1.0, 1.0}, {0.25, 0.25}, {2.0, 2.0}, {0.5, 1.0}, {1.0, 0.3}, {3.0, 1.0},
                                {1.0008, 1.0010}, {0.05, 0.05}};
    for (const KernelCase& c : cases) {
        std::unique_ptr<FResampleKernel> k(CreateResampleKernel(c.Sx, c.Sy));
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 16; j++) {
                int32_t sum = 0;
                for (int r = 0; r < 4; r++)
                    for (int m = 0; m < 4; m++)
                        sum += k->Weight[i][j][r][m];
                // 65536 stands for a sum of 1. Each of the 16 weights is a whole number, so the
                // tolerance allows an error of one per weight.
                ASSERT_NEAR(65536, sum, 16) << c.Sx << "," << c.Sy << " phase " << i << "," << j;
            }
        FResampleKernel radial, separable;
        CreateRadialSincKernel(&radial, c.Sx, c.Sy);
        CreateSeparableSincKernel(&separable, c.Sx, c.Sy);
        const double ratio = c.Sx / c.Sy;
        // Nearly equal scales use the radial kernel, others the separable one: 1.0008 / 1.0010 is
        // about 0.9998 and radial, while 0.5 / 1.0 is separable.
        const FResampleKernel& expected = (ratio > 0.9 && ratio < 1.1) ? radial : separable;
        EXPECT_EQ(0, memcmp(expected.Weight, k->Weight, sizeof k->Weight)) << c.Sx << "," << c.Sy;
        // Phases mirror: phase i and 15 - i see the taps in reverse order.
        EXPECT_EQ(k->Weight[0][0][0][0], k->Weight[15][15][3][3]);
        // Mirroring turns phase i into 15 - i and tap r into 3 - r: phase 3,5 with tap 1,2 becomes
        // phase 12,10 with tap 2,1.
        EXPECT_EQ(k->Weight[3][5][1][2], k->Weight[12][10][2][1]);
    }
}

}  // namespace
