// Times full-size raw development through the image model: writes a
// 6000 x 4000 K7R file with the k7rwrite code (or takes the file given on
// the command line), then develops it with CImageObject::DevelopRaw into a
// 24-bit and a 48-bit image object, as the save path does: a fresh session
// of the file, the per-file lock, the SDK's develop and the copy into the
// object's raster. The SDK's own develop on a loaded session is timed
// beside it for comparison.
//
//   bench_develop [file.k7r] [--runs N] [--size WxH]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "ImageObject.h"
#include "RawDevelop.h"
#include "k7rwrite_lib.h"

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / f.QuadPart;
}

KROOBJ RawImage(const std::string& path, int bits, int32_t* w, int32_t* h) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    wchar_t wide[MAX_PATH];
    kroStrFromCStr(wide, path.c_str(), MAX_PATH);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)wide);
    Kro0SetImageFileType(image, IMAGE_TYPE_K7R);
    if (!CImageObject::GetRawDevelopSize(image, w, h)) {
        Kro0Release(image);
        return 0;
    }
    KroSize size = {*w, *h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, bits);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    int runs = 3, w = 6000, h = 4000;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--size") && i + 1 < argc) sscanf(argv[++i], "%dx%d", &w, &h);
        else path = argv[i];
    }
    if (!Kro0InitImage() || RegisterImageClass() != 1) {
        fprintf(stderr, "bench_develop: the image classes cannot be registered\n");
        return 1;
    }
    bool made = false;
    if (path.empty()) {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        path = std::string(tmp) + "bench_develop.k7r";
        k7rw::Options o = k7rw::DefaultOptions();
        o.JpegMaxSide = 1024;
        std::string err;
        double t0 = Now();
        if (!k7rw::WriteK7RFile(path, k7rw::MakeSyntheticScene(w & ~1, h & ~1), o, &err)) {
            fprintf(stderr, "bench_develop: %s\n", err.c_str());
            return 1;
        }
        printf("wrote %s (%d x %d) in %.0f ms\n", path.c_str(), w & ~1, h & ~1, (Now() - t0) * 1000);
        made = true;
    }

    int status = 0;
    AdjustSettings settings = MakeNeutralAdjustSettings();
    settings.Mode = ADJUST_CUSTOM;
    for (int bits : {24, 48}) {
        double best = 1e9, total = 0, mp = 0;
        int32_t iw = 0, ih = 0;
        for (int r = 0; r < runs && !status; ++r) {
            KROOBJ image = RawImage(path, bits, &iw, &ih);
            if (!image) {
                fprintf(stderr, "bench_develop: cannot read %s\n", path.c_str());
                status = 1;
                break;
            }
            mp = iw * (double)ih / 1e6;
            double t0 = Now();
            int ok = CImageObject::DevelopRaw(image, &settings, nullptr, nullptr, KroSize{iw, ih});
            double t = Now() - t0;
            Kro0Release(image);
            if (!ok) {
                fprintf(stderr, "bench_develop: DevelopRaw to %d bits failed\n", bits);
                status = 1;
                break;
            }
            best = std::min(best, t);
            total += t;
        }
        if (status) break;
        printf("DevelopRaw %d x %d to %d bits: best %.0f ms, mean %.0f ms, %.1f MP/s\n", iw, ih, bits, best * 1000,
               total / runs * 1000, mp / best);
    }
    // The SDK alone on a loaded session (no new session, no file reading, no copy).
    if (!status) {
        K7RSESSION s = K7RCreateSession(path.c_str());
        if (s && K7RGetImageProperties(s)) {
            const double mp = K7RImageWidth(s) * (double)K7RImageHeight(s) / 1e6;
            for (int bits : {24, 48}) {
                K7RSetHighPrecision(s, bits == 48);
                double best = 1e9;
                for (int r = 0; r < runs; ++r) {
                    double t0 = Now();
                    if (!K7RProcessImage(s, nullptr, nullptr)) {
                        status = 1;
                        break;
                    }
                    best = std::min(best, Now() - t0);
                }
                if (status) break;
                printf("SDK alone, loaded session, to %d bits: best %.0f ms, %.1f MP/s\n", bits, best * 1000, mp / best);
            }
        }
        K7RDestroySession(s);
    }
    // A preview's develop: the whole picture scaled to a window's fitted
    // size, as shot, each run with a fresh session through the image model and
    // then through the SDK alone, alternating so both see the same machine.
    if (!status) {
        const int fitW = 1308, fitH = 872;
        double bestModel = 1e9, bestSdk = 1e9, bestSdkFree = 1e9;
        AdjustSettings asShot = MakeNeutralAdjustSettings();
        const KroRect whole = {0, 0, 0, 0};
        for (int r = 0; r < runs + 2 && !status; ++r) {
            int32_t iw = 0, ih = 0;
            KROOBJ image = RawImage(path, 24, &iw, &ih);
            if (!image) {
                status = 1;
                break;
            }
            KroSize out = {fitW, fitH};
            KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&out);
            KroCall(image, KRO_IMAGE_SET_SIZE, (intptr_t)&out);
            double t0 = Now();
            int ok = CImageObject::DevelopRaw(image, &asShot, nullptr, &whole, out);
            double t = Now() - t0;
            Kro0Release(image);
            if (!ok) {
                fprintf(stderr, "bench_develop: DevelopRaw at %d x %d failed\n", fitW, fitH);
                status = 1;
                break;
            }
            bestModel = std::min(bestModel, t);
            t0 = Now();
            K7RSESSION s = K7RCreateSession(path.c_str());
            ok = s && K7RGetImageProperties(s) && K7RUseImageFileProps(s) &&
                 K7RProcessImage2(s, nullptr, nullptr, nullptr, fitW, fitH);
            t = Now() - t0;
            K7RDestroySession(s);
            const double tFree = Now() - t0;
            if (!ok) {
                status = 1;
                break;
            }
            bestSdk = std::min(bestSdk, t);
            bestSdkFree = std::min(bestSdkFree, tFree);
        }
        if (!status)
            printf("fit size %d x %d, fresh session, as shot: DevelopRaw best %.1f ms; "
                   "SDK alone best %.1f ms, %.1f ms with freeing the session\n",
                   fitW, fitH, bestModel * 1000, bestSdk * 1000, bestSdkFree * 1000);
    }
    // A fresh session reading the file, without the image model: bench_k7rdevelop.
    if (made) DeleteFileA(path.c_str());
    UnregisterImageClass();
    Kro0UninitImage();
    return status;
}
