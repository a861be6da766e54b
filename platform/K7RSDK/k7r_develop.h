// Raw development: the mosaic in memory, the raw stage (black level, white
// balance, demosaic, highlight recovery, camera matrix, fill light, scaling)
// and the hand-over to the processing library for tone, colour, sharpening,
// turning and output encoding.
#pragma once
#include <stdint.h>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "k7r_color.h"
#include "k7r_format.h"

namespace k7r {

// A buffer that is not cleared when made: mosaics and results are written
// whole before they are read.
template <class T>
class RawBuffer {
public:
    bool Allocate(size_t n) {
        m_P.reset(new (std::nothrow) T[n]);
        m_N = m_P ? n : 0;
        return m_P != nullptr;
    }
    void Clear() {
        m_P.reset();
        m_N = 0;
    }
    T* data() { return m_P.get(); }
    const T* data() const { return m_P.get(); }
    size_t size() const { return m_N; }
    bool empty() const { return m_N == 0; }
    T& operator[](size_t i) { return m_P[i]; }
    const T& operator[](size_t i) const { return m_P[i]; }

private:
    std::unique_ptr<T[]> m_P;
    size_t m_N = 0;
};

struct Mosaic {
    uint32_t Width = 0, Height = 0;
    uint8_t Cfa[4] = {0, 1, 1, 2};
    uint16_t Black[4] = {0, 0, 0, 0};
    uint16_t White = 0;
    double CameraToXyz[9] = {0};
    double BaselineExposure = 0;
    RawBuffer<uint16_t> Samples;  // Width x Height

    bool Empty() const { return Samples.empty(); }
    int ColorAt(uint32_t x, uint32_t y) const { return Cfa[(x & 1) + 2 * (y & 1)]; }
};

// Loads and unpacks the mosaic of a parsed file. When the file carries a
// MosaicCRC the stored bytes must match it: a mismatch fails and leaves `out`
// empty.
bool LoadMosaic(ByteSource& src, const RawFileInfo& info, Mosaic& out, std::string* error);

struct DevelopSettings {
    double Exposure = 0, Contrast = 0, Blackness = 0, Highlight = 0, Saturation = 0, Sharpness = 0,
           FillLight = 0;
    double Gains[3] = {1, 1, 1};
    int ColorSpace = 2;
    double WhiteBalance[3] = {1, 1, 1};  // multipliers of the black-subtracted samples
    bool Monochrome = false;
};

// What to deliver: the whole picture turned clockwise by Rotation and scaled
// to ScaledWidth x ScaledHeight, of which the part Window is returned.
struct DevelopRequest {
    int Rotation = 0;
    int ScaledWidth = 0, ScaledHeight = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int OutputBits = 24;  // 24: R, G, B bytes; 48: R, G, B 16-bit
};

struct DevelopResult {
    RawBuffer<uint8_t> Pixels;
    int Width = 0, Height = 0, Stride = 0, PixelType = 0;
};

// Progress of a develop: positions 0..100 are reported on the calling thread;
// Cancelled is polled from every thread.
struct DevelopProgressSink {
    std::function<void(int)> Report;
    std::atomic<bool>* Cancel = nullptr;
    bool Cancelled() const { return Cancel && Cancel->load(); }
};

bool Develop(const Mosaic& mosaic, const DevelopSettings& settings, const DevelopRequest& request,
             DevelopResult& result, DevelopProgressSink* progress);

// Linear RGB (1.0 = white) of the output colour space before the tone stage
// (no exposure, gains or tone), at full size, for the pixels [x0, x1) x [y0, y1)
// of the turned frame. Used by grey balance.
bool RenderLinearRegion(const Mosaic& mosaic, const DevelopSettings& settings, int rotation, int x0, int y0,
                        int x1, int y1, std::vector<float>& rgb);

// Automatic adjustment values of a mosaic under a white balance.
struct AutoValues {
    double Exposure = 0, Blackness = 0, Contrast = 0, Highlight = 0, Saturation = 0, FillLight = 0,
           Sharpness = 0;
    double Gains[3] = {1, 1, 1};
};
bool ComputeAutoValues(const Mosaic& mosaic, const DevelopSettings& settings, AutoValues& out);

// Worker threads used by the develop (0 = one per processor).
void SetDevelopThreads(int threads);

}  // namespace k7r
