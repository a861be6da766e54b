// Times full-size raw development: writes a 6000 x 4000 K7R file with the
// k7rwrite code (or takes the file given on the command line), then develops
// it through the SDK to 24 and to 48 bits per pixel.
//
//   k7rdevelop [file.k7r] [--runs N] [--size WxH] [--dump out.ppm] [--sharpness v] [--wb name]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "K7RSDK.h"
#include "k7rwrite_lib.h"

namespace {

// Returns seconds, not milliseconds, so callers multiply differences by 1000 to print. The cast
// comes before the division and keeps the fraction: 25,000,000 ticks at 10,000,000 per second give
// 2.5.
double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / f.QuadPart;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path, dump, wb;
    double sharpness = 0;
    // Kept apart from the value so that an explicit "--sharpness 0" still reaches the SDK, while
    // leaving the option out keeps the session's own setting.
    bool setSharpness = false;
    int runs = 3, w = 6000, h = 4000;
    // An option is recognised when a value follows it, and ++i consumes that value. Whatever
    // matches no option is taken as the file path, and the last such argument wins.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--size") && i + 1 < argc) sscanf(argv[++i], "%dx%d", &w, &h);
        else if (!strcmp(argv[i], "--dump") && i + 1 < argc) dump = argv[++i];
        else if (!strcmp(argv[i], "--wb") && i + 1 < argc) wb = argv[++i];
        else if (!strcmp(argv[i], "--sharpness") && i + 1 < argc) {
            sharpness = atof(argv[++i]);
            setSharpness = true;
        }
        else path = argv[i];
    }
    // Set once the synthetic file is written, so that the delete at the end removes that file and
    // leaves one named on the command line alone.
    bool made = false;
    if (path.empty()) {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        // GetTempPathA returns the folder with its trailing backslash, so the name is appended
        // directly.
        path = std::string(tmp) + "k7rdevelop_bench.k7r";
        k7rw::Options o = k7rw::DefaultOptions();
        o.JpegMaxSide = 1024;
        std::string err;
        double t0 = Now();
        // Clearing the lowest bit makes both sides even: 6001 becomes 6000 and 6000 stays. The
        // time printed below covers building the scene as well as writing it.
        if (!k7rw::WriteK7RFile(path, k7rw::MakeSyntheticScene(w & ~1, h & ~1), o, &err)) {
            fprintf(stderr, "k7rdevelop: %s\n", err.c_str());
            return 1;
        }
        printf("wrote %s (%d x %d) in %.0f ms\n", path.c_str(), w, h, (Now() - t0) * 1000);
        made = true;
    }
    // This one session serves the develop and preview loops, so their times leave out opening the
    // file. The last section measures that with sessions of its own.
    K7RSESSION s = K7RCreateSession(path.c_str());
    if (!s || !K7RGetImageProperties(s)) {
        fprintf(stderr, "k7rdevelop: cannot read %s\n", path.c_str());
        return 1;
    }
    // Megapixels, multiplied as double. 6000 x 4000 gives 24.0, and with a best time of 0.5 s the
    // printed rate is 48 MP/s.
    const double mp = K7RImageWidth(s) * (double)K7RImageHeight(s) / 1e6;
    if (setSharpness) K7RSetSharpnessAdjust(s, sharpness);
    if (!wb.empty()) K7RSetWhitebalanceOverride(s, wb.c_str());
    // A failure sets this instead of returning, so the later sections are skipped but the session
    // is still destroyed and the temporary file deleted.
    int status = 0;
    for (int bits : {24, 48}) {
        K7RSetHighPrecision(s, bits == 48);
        double best = 1e9, total = 0;
        for (int r = 0; r < runs; ++r) {
            double t0 = Now();
            if (!K7RProcessImage(s, nullptr, nullptr)) {
                fprintf(stderr, "k7rdevelop: develop failed\n");
                status = 1;
                break;
            }
            double t = Now() - t0;
            best = std::min(best, t);
            total += t;
        }
        // The break above leaves just the loop over the runs. This one stops before figures of an
        // incomplete series are printed.
        if (status) break;
        printf("develop %d x %d to %d bits: best %.0f ms, mean %.0f ms, %.1f MP/s\n", K7RImageWidth(s),
               K7RImageHeight(s), bits, best * 1000, total / runs * 1000, mp / best);
        // The header written below declares a maximum of 255, which means three bytes per pixel.
        // The dump therefore has to happen in the 24-bit pass, before the 48-bit develop.
        if (bits == 24 && !dump.empty()) {
            // The develop is in the turned frame.
            char rot[256] = "0";
            K7RGetProperty(s, "ROTATION", rot);
            bool swap = atoi(rot) == 90 || atoi(rot) == 270;
            // A quarter turn exchanges the sides: a 6000 x 4000 picture with ROTATION 90 is
            // written as 4000 x 6000.
            int dw = swap ? K7RImageHeight(s) : K7RImageWidth(s), dh = swap ? K7RImageWidth(s) : K7RImageHeight(s);
            void* rows;
            int32_t stride;
            FILE* f = fopen(dump.c_str(), "wb");
            if (f && K7RGetDataBufferInfo(s, &rows, &stride)) {
                fprintf(f, "P6\n%d %d\n255\n", dw, dh);
                // Rows are found by stride because it may be larger than 3 * dw, and any padding
                // stays out of the file. The size_t cast keeps the offset from overflowing 32 bits
                // on large pictures.
                for (int y = 0; y < dh; ++y) fwrite((const uint8_t*)rows + (size_t)y * stride, 3, dw, f);
            }
            if (f) fclose(f);
        }
    }
    // Previews as the file plug-in asks for them: a quarter of the sensor
    // size, and a thumbnail.
    if (!status) {
        // For a 6000 x 4000 picture the first request is 1500 x 1000. The session still has high
        // precision switched on from the last pass above.
        const int pw[2] = {K7RImageWidth(s) / 4, 160}, ph[2] = {K7RImageHeight(s) / 4, 120};
        for (int k = 0; k < 2; ++k) {
            double best = 1e9;
            for (int r = 0; r < runs; ++r) {
                double t0 = Now();
                if (!K7RProcessPreview(s, (uint16_t)pw[k], (uint16_t)ph[k])) {
                    status = 1;
                    break;
                }
                best = std::min(best, Now() - t0);
            }
            if (status) break;
            printf("preview %d x %d: best %.0f ms\n", pw[k], ph[k], best * 1000);
        }
    }
    // What a caller that opens a new session for every develop waits for:
    // reading the file, unpacking the mosaic and developing.
    if (!status) {
        for (int bits : {24, 48}) {
            double best = 1e9;
            for (int r = 0; r < runs; ++r) {
                double t0 = Now();
                // These sessions get neither the --sharpness nor the --wb setting, so with those
                // options the figures are not directly comparable to the ones above.
                K7RSESSION f = K7RCreateSession(path.c_str());
                bool ok = f && K7RGetImageProperties(f) && K7RSetHighPrecision(f, bits == 48) &&
                          K7RProcessImage(f, nullptr, nullptr);
                // Destroyed before the clock is read, so the best time includes the teardown too.
                K7RDestroySession(f);
                if (!ok) {
                    status = 1;
                    break;
                }
                best = std::min(best, Now() - t0);
            }
            if (status) break;
            printf("new session, read and develop to %d bits: best %.0f ms, %.1f MP/s\n", bits, best * 1000,
                   mp / best);
        }
    }
    // The session goes before the file, because Windows refuses to delete a file that is still
    // open without delete sharing.
    K7RDestroySession(s);
    if (made) DeleteFileA(path.c_str());
    return status;
}
