// lutgen: writes "Lut.bin", the tone table of the shared image cache.
//
// The cache turns the samples of ordinary (JPEG, TIFF) pictures into the
// linear working values of the processing library through this table:
// 65536 little-endian 16-bit entries, indexed by a 16-bit sample value (an
// 8-bit sample v indexes v x 257), each a signed working value (4096 = 1.0).
//
// The table is the inverse of the library's neutral pipeline for the sRGB
// output (colour space 2, every adjustment at its neutral value): the
// perceptual encoding, the neutral tone table, the colour matrix and the
// 16-bit output table. Entry i holds the working value whose grey comes out
// of that pipeline nearest to the 16-bit code i, so a picture that goes in
// and comes out unadjusted keeps its tones. The generator builds the
// library's own tables from the library's sources, so the inverse follows
// the pipeline exactly as the program runs it.
//
//   lutgen <output file> [--report]
//
// --report prints how far every 8-bit and every 16-bit code lands from
// itself after the round trip.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ColorSpace.h"
#include "FGlobalLUTs.h"
#include "FMutex.h"
#include "ToneLUT.h"
#include "VavuVadod.h"

#ifndef _WIN32
// The generator runs on one thread: the library's table mutex has nothing to guard here.
FSyncObject::FSyncObject() : m_Handle(nullptr) {}
FSyncObject::~FSyncObject() {}
bool FSyncObject::Wait(uint32_t) { return true; }
FMutex::FMutex() : m_Held(nullptr) {}
FMutex::~FMutex() {}
bool FMutex::Lock(uint32_t) { return true; }
bool FMutex::Unlock() { return true; }
#endif

namespace {

const int kLowest = -4096;   // working values searched: the toe below black ..
const int kHighest = 32767;  // .. up to the largest positive value

// The neutral pipeline for one grey working value: the 16-bit output code
// of each channel, as the pixel processor computes it (no detail on a flat
// area).
struct NeutralPipeline {
    std::vector<int16_t> Forward, Inverse;
    std::unique_ptr<FToneLUTSet> Tones;
    std::unique_ptr<FLUT> Out16, Out8;
    int32_t M[9];

    NeutralPipeline() : Forward(0x10000), Inverse(0x10000), Tones(new FToneLUTSet(0x10000)) {
        FGlobalLUTsClass::BuildForward(Forward.data());
        FGlobalLUTsClass::BuildInverse(Inverse.data());
        FLUT inverse((uint16_t*)Inverse.data(), 0x10000, false);
        BuildToneLUT(0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, &inverse, Tones.get());
        Out16.reset(BuildOutputLUT(2, 16));
        Out8.reset(BuildOutputLUT(2, 8));
        double m[9];
        BuildColorMatrix(m, 2, 0.0);
        for (int i = 0; i < 9; i++) M[i] = (int32_t)(m[i] * 8192.0 + 0.5);
    }

    void Run(int32_t w, const FLUT& out, int32_t code[3]) const {
        const int16_t f = Forward[(uint16_t)w];
        int32_t t[3], c[3];
        for (int k = 0; k < 3; k++) t[k] = Tones->Table(k)[(uint16_t)f];
        for (int r = 0; r < 3; r++) c[r] = (M[r * 3] * t[0] + M[r * 3 + 1] * t[1] + M[r * 3 + 2] * t[2] + 4096) >> 13;
        // The soft black limit leaves a grey alone; it is applied all the same.
        int32_t mx = std::max(c[0], std::max(c[1], c[2]));
        int32_t o = std::max(512 - (mx >> 1), 32);
        for (int k = 0; k < 3; k++)
            if (c[k] < 512 - o) {
                int32_t v = c[k] + o + 512;
                c[k] = v < 0 ? -o : ((v * v) >> 11) - o;
            }
        for (int k = 0; k < 3; k++) code[k] = out.GetTable()[(uint16_t)c[k]];
    }
    // The mean of the three channels' codes.
    double Grey(int32_t w, const FLUT& out) const {
        int32_t code[3];
        Run(w, out, code);
        return (code[0] + code[1] + code[2]) / 3.0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: lutgen <output file> [--report]\n");
        return 2;
    }
    const bool report = argc > 2 && !strcmp(argv[2], "--report");
    NeutralPipeline p;

    // The pipeline's code for every working value; it never falls as the value rises.
    const int n = kHighest - kLowest + 1;
    std::vector<double> code(n);
    for (int i = 0; i < n; i++) code[i] = p.Grey(kLowest + i, *p.Out16);
    for (int i = 1; i < n; i++)
        if (code[i] < code[i - 1]) {
            fprintf(stderr, "lutgen: the neutral pipeline is not monotonic at %d\n", kLowest + i);
            return 1;
        }

    // For each target code the working values that come nearest; of a run of
    // equally near values the middle one, so that a little noise or
    // interpolation around it stays on the same code. The pipeline's floor
    // (its darkest code) and ceiling are long runs at the ends of the range:
    // there the value nearest the rest of the table, so that black and white
    // stay ordinary working values and do not pull their neighbours far out
    // when the picture is resampled.
    std::vector<uint16_t> table(0x10000);
    for (int target = 0; target < 0x10000; target++) {
        auto hi = std::lower_bound(code.begin(), code.end(), (double)target);
        double best;
        if (hi == code.end()) best = code.back();
        else if (hi == code.begin()) best = *hi;
        else best = (*hi - target) <= (target - *(hi - 1)) ? *hi : *(hi - 1);
        auto first = std::lower_bound(code.begin(), code.end(), best);
        auto last = std::upper_bound(code.begin(), code.end(), best);
        int mid;
        if (first == code.begin()) mid = (int)(last - code.begin()) - 1;
        else if (last == code.end()) mid = (int)(first - code.begin());
        else mid = (int)((first - code.begin()) + (last - code.begin()) - 1) / 2;
        table[target] = (uint16_t)(int16_t)(kLowest + mid);
    }

    if (report) {
        for (int bits : {8, 16}) {
            const FLUT& out = bits == 8 ? *p.Out8 : *p.Out16;
            const int top = bits == 8 ? 255 : 65535;
            double sum = 0, worst = 0;
            int worstAt = 0;
            for (int v = 0; v <= top; v++) {
                int32_t index = bits == 8 ? v * 257 : v;
                int32_t c[3];
                p.Run((int16_t)table[index], out, c);
                for (int k = 0; k < 3; k++) {
                    double e = fabs((double)c[k] - v);
                    sum += e;
                    if (e > worst) { worst = e; worstAt = v; }
                }
            }
            printf("%2d-bit codes: mean error %.4f, largest %.0f (at %d)\n", bits, sum / (3.0 * (top + 1)), worst,
                   worstAt);
        }
        printf("entries: 0 -> %d, 32896 -> %d, 65535 -> %d\n", (int16_t)table[0], (int16_t)table[32896],
               (int16_t)table[65535]);
    }

    FILE* f = fopen(argv[1], "wb");
    if (!f) {
        fprintf(stderr, "lutgen: cannot write %s\n", argv[1]);
        return 1;
    }
    uint8_t bytes[0x20000];
    for (int i = 0; i < 0x10000; i++) {
        bytes[i * 2] = (uint8_t)(table[i] & 0xFF);
        bytes[i * 2 + 1] = (uint8_t)(table[i] >> 8);
    }
    bool ok = fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "lutgen: cannot write %s\n", argv[1]);
        remove(argv[1]);
        return 1;
    }
    return 0;
}
