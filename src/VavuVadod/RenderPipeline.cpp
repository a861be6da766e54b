#include "RenderPipeline.h"
#include <string.h>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>
#include "ColorSpace.h"
#include "CropSizeRotate.h"
#include "FException.h"
#include "FGlobalLUTs.h"
#include "FParallel.h"
#include "PixelProc.h"
#include "ToneLUT.h"

namespace {

// Rows around a band that its detail plane reads.
const int32_t kHalo = 2;

// Output rows of a band. Turned pictures are sampled column by column, each
// column along a source row: longer columns read the source in longer runs.
int32_t BandRows(const FGeometryWalk& walk) { return walk.Turned() ? 64 : 16; }

// Rows of the first stage (encoded pixels and luminance) of one thread and
// the band's output pixels. A band that follows the one this context did
// last keeps the rows the two share, moved to the front.
struct BandContext {
    int32_t Width, BandRows, Rows;
    std::vector<int16_t> Work, Luma, Detail, V;
    std::vector<uint8_t> Out;
    int32_t Begin = 0, End = 0;   // rows [Begin, End) are held, from the first buffer row on

    BandContext(int32_t width, int32_t bandRows, int32_t bytesPerPixel)
        : Width(width), BandRows(bandRows), Rows(bandRows + 2 * kHalo), Work((size_t)Rows * width * 3),
          Luma((size_t)Rows * width), Detail(width), V((size_t)width + 4),
          Out((size_t)bandRows * width * bytesPerPixel) {}

    int16_t* WorkRow(int32_t y) { return &Work[(size_t)(y - Begin) * Width * 3]; }
    int16_t* LumaRow(int32_t y) { return &Luma[(size_t)(y - Begin) * Width]; }

    // Whether the band from `first` on finds rows it needs here already.
    bool Continues(int32_t first) const {
        const int32_t need0 = std::max(first - kHalo, 0);
        return Begin <= need0 && need0 < End;
    }

    // Rows [first - 2, end + 2) of the first stage, cut to the picture.
    void Prepare(const FGeometryWalk& walk, int32_t first, int32_t end, int32_t H) {
        const int32_t need0 = std::max(first - kHalo, 0), need1 = std::min(end + kHalo, H);
        int32_t from = need0;
        if (Continues(first) && End <= need1) {
            const size_t kept = (size_t)(End - need0);
            memmove(Work.data(), WorkRow(need0), kept * Width * 3 * sizeof(int16_t));
            memmove(Luma.data(), LumaRow(need0), kept * Width * sizeof(int16_t));
            from = End;
        }
        Begin = need0;
        End = need1;
        walk.MakeRows(from, need1, WorkRow(from), (intptr_t)Width * 3, LumaRow(from), Width);
    }
};

// Contexts of the threads; a band takes the one that did the band above it when it is free.
class ContextPool {
public:
    ContextPool(int32_t width, int32_t bandRows, int32_t bytesPerPixel)
        : m_Width(width), m_BandRows(bandRows), m_Bpp(bytesPerPixel) {}

    BandContext* Take(int32_t first) {
        {
            std::lock_guard<std::mutex> g(m_Lock);
            if (!m_Free.empty()) {
                size_t pick = m_Free.size() - 1;
                for (size_t i = 0; i < m_Free.size(); i++)
                    if (m_Free[i]->Continues(first))
                        pick = i;
                BandContext* c = m_Free[pick];
                m_Free.erase(m_Free.begin() + pick);
                return c;
            }
        }
        std::unique_ptr<BandContext> c(new BandContext(m_Width, m_BandRows, m_Bpp));
        std::lock_guard<std::mutex> g(m_Lock);
        m_All.push_back(std::move(c));
        return m_All.back().get();
    }
    void Give(BandContext* c) {
        std::lock_guard<std::mutex> g(m_Lock);
        m_Free.push_back(c);
    }

private:
    int32_t m_Width, m_BandRows, m_Bpp;
    std::mutex m_Lock;
    std::vector<std::unique_ptr<BandContext>> m_All;
    std::vector<BandContext*> m_Free;
};

}  // namespace

bool RenderBands(const FImageRGB16& src, const ProcessSettings* s, KROOBJ raster, ProgressRange* geometry,
                 ProgressRange* tone) {
    const FLUT* forward = FGlobalLUTsClass::Instance().GetForwardLUT();
    const FRect32 sr = {2, 2, src.GetWidth() - 2, src.GetHeight() - 2};
    const FRect32 win = {s->OutLeft, s->OutTop, s->OutRight, s->OutBottom};
    const FGeometryWalk walk(src, sr, src.GetWidth(), src.GetHeight(), s->ScaledRight - s->ScaledLeft,
                             s->ScaledBottom - s->ScaledTop, win, s->Rotation, forward);
    const FDetailTaps taps(walk.DetailScale());

    if (s->OutputBits != 24 && s->OutputBits != 48)
        throw FExceptionPixelProc2("RenderBands: unsupported output bits");
    const bool deep = s->OutputBits == 48;
    std::unique_ptr<FLUT> outLUT(BuildOutputLUT(s->ColorSpace, deep ? 16 : 8));
    std::unique_ptr<FToneLUTSet> tones(CreateToneLUTs(s));
    double matrix[9];
    BuildColorMatrix(matrix, s->ColorSpace, s->Saturation);
    int32_t M[9];
    FPixelProc2::MatrixToFixed(M, matrix);
    const int32_t k = FPixelProc2::SharpnessToFixed(s->Sharpness);
    const uint16_t* lut = outLUT->GetTable();

    const int32_t W = walk.Width(), H = walk.Height(), bpp = deep ? 6 : 3;
    const int32_t bandRows = BandRows(walk);
    ContextPool pool(W, bandRows, bpp);
    std::mutex rasterLock;   // the raster is used by one thread at a time

    auto band = [&](int32_t first, int32_t end) {
        BandContext* cx = pool.Take(first);
        try {
            cx->Prepare(walk, first, end, H);
            for (int32_t y = first; y < end; y++) {
                // Without sharpening (k = 0) the detail adds nothing: its row stays zero.
                if (k != 0) {
                    const int16_t* rows[5];
                    for (int q = 0; q < 5; q++)
                        rows[q] = cx->LumaRow(std::min(std::max(y + q - 2, 0), H - 1));
                    MakeDetailRow(rows, W, taps, cx->V.data(), cx->Detail.data());
                }
                uint8_t* out = &cx->Out[(size_t)(y - first) * W * bpp];
                if (deep)
                    FPixelProc2::ProcessRowRGB48(cx->WorkRow(y), cx->Detail.data(), W, k, tones.get(), M, lut,
                                                 (uint16_t*)out);
                else
                    FPixelProc2::ProcessRowRGB24(cx->WorkRow(y), cx->Detail.data(), W, k, tones.get(), M, lut, out);
            }
            PixelBufferDesc desc = {1, cx->Out.data(), 0, first, W, end, s->OutputBits, W * bpp};
            std::lock_guard<std::mutex> g(rasterLock);
            if (!KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&desc, 0))
                throw FExceptionPixelProc2("RenderBands: the raster refused the pixels");
        } catch (...) {
            cx->Begin = cx->End = 0;
            pool.Give(cx);
            throw;
        }
        pool.Give(cx);
    };

    // The reports of both stages, 2H in all, in their order: when r rows of
    // the output are done, the first 2r reports have been given.
    int64_t reported = 0;
    auto rowDone = [&](int32_t row) {
        const int64_t upto = 2 * ((int64_t)row + 1);
        for (; reported < upto; reported++) {
            const bool go = reported < H ? ReportRowDone(geometry, (int32_t)reported, H)
                                         : ReportRowDone(tone, (int32_t)(reported - H), H);
            if (!go)
                return false;
        }
        return true;
    };
    return FRunRowBandsReporting(H, bandRows, rowDone, band);
}
