// k7rwrite: writes a K7R file from the synthetic scene or from a TIFF.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "k7rwrite_lib.h"

namespace {

void Usage() {
    fprintf(stderr,
            "usage: k7rwrite [options] <out.k7r>\n"
            "  --scene WxH           synthetic scene of that size (default 600x400)\n"
            "  --tiff FILE           the scene from an 8- or 16-bit RGB TIFF (sRGB-encoded)\n"
            "  --linear              the TIFF holds linear values\n"
            "  --meta FILE           metadata description (key=value lines)\n"
            "  --set KEY=VALUE       one more metadata line\n"
            "  --export-scene FILE   also write the scene as a 16-bit sRGB TIFF\n"
            "  --export-jpeg FILE    also write the embedded JPEG\n");
}

}  // namespace

// Exit code 2 stands for a bad command line or metadata, 1 for a failure while loading, building
// or writing, and 0 for success or --help.
int main(int argc, char** argv) {
    k7rw::Options o = k7rw::DefaultOptions();
    std::string out, tiff, exportScene, exportJpeg, error;
    int w = 600, h = 400;
    bool linear = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. A missing value
        // ends the process here, so callers need no null check.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--scene") {
            if (sscanf(next(), "%dx%d", &w, &h) != 2 || w < 8 || h < 8 || w > 32768 || h > 32768) {
                fprintf(stderr, "k7rwrite: bad scene size\n");
                return 2;
            }
            // Clearing the lowest bit rounds odd sizes down, 601x401 to 600x400, so the scene
            // covers whole 2x2 Bayer cells. The minimum of 8 is even, so rounding cannot go below
            // it.
            w &= ~1;
            h &= ~1;
        } else if (a == "--tiff") {
            tiff = next();
        } else if (a == "--linear") {
            linear = true;
        } else if (a == "--meta") {
            // Metadata is applied as it is met: a --set after --meta works on the options the file
            // left behind, and one before it runs first.
            if (!k7rw::ApplyMetadataFile(next(), o, &error)) {
                fprintf(stderr, "k7rwrite: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--set") {
            if (!k7rw::ApplyMetadataText(next(), o, &error)) {
                fprintf(stderr, "k7rwrite: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--export-scene") {
            exportScene = next();
        } else if (a == "--export-jpeg") {
            exportJpeg = next();
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            // Catches every unknown option, and also a lone "-", so an output name starting with a
            // dash needs a path in front, such as ./-a.k7r.
            Usage();
            return 2;
        } else {
            // With several plain arguments the last one wins.
            out = a;
        }
    }
    if (out.empty()) {
        Usage();
        return 2;
    }
    k7rw::Scene scene;
    // A TIFF takes precedence over --scene, whose size is then ignored; --linear matters only on
    // this path.
    if (!tiff.empty()) {
        if (!k7rw::LoadTiffScene(tiff, linear, scene, &error)) {
            fprintf(stderr, "k7rwrite: %s\n", error.c_str());
            return 1;
        }
    } else {
        scene = k7rw::MakeSyntheticScene(w, h);
    }
    // The exports come after this step, so if one of them fails the K7R file has already been
    // written.
    if (!k7rw::WriteK7RFile(out, scene, o, &error)) {
        fprintf(stderr, "k7rwrite: %s\n", error.c_str());
        return 1;
    }
    if (!exportScene.empty() && !k7rw::SaveTiffScene(exportScene, scene, &error)) {
        fprintf(stderr, "k7rwrite: %s\n", error.c_str());
        return 1;
    }
    if (!exportJpeg.empty()) {
        std::vector<uint8_t> jpeg;
        // Encodes from the same scene and options as the K7R file; nothing is written if encoding
        // fails.
        if (!k7rw::EncodePreviewJpeg(scene, o, jpeg, &error) || !k7rw::WriteBytes(exportJpeg, jpeg)) {
            fprintf(stderr, "k7rwrite: cannot write %s\n", exportJpeg.c_str());
            return 1;
        }
    }
    printf("%s: %d x %d, %d bits\n", out.c_str(), scene.Width, scene.Height, o.Bits);
    return 0;
}
