// Batch save benchmark: the save-as dialogs' loop (overwrite checks, the
// progress window in album mode with its bar and cancel polled through the
// development, resize and write) over the K7R files of a folder, at full and
// at half size, beside the image model's own develop and save of the same
// files without any of it, in the same run.
//
//   saveas_batch <folder of .k7r files> <output folder>
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchSession.h"
#include "ImageFileOps.h"
#include "ImageObject.h"
#include "ProgressDlg.h"
#include "SaveAsDlgBase.h"

namespace {

std::vector<std::string> RawFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.k7r").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveOutputs(const std::string& folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.jpg").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do DeleteFileA((folder + "\\" + fd.cFileName).c_str());
    while (FindNextFileA(h, &fd));
    FindClose(h);
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: saveas_batch <folder of .k7r files> <output folder>\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    BenchSession session("saveas_batch");
    std::vector<std::string> names = RawFiles(in);
    if (names.empty()) {
        fprintf(stderr, "saveas_batch: no .k7r files in %s\n", in.c_str());
        return 1;
    }
    // The images as the browser holds them: opened once, before the timing.
    std::vector<KROOBJ> images;
    for (const std::string& n : names) {
        KROOBJ image = OpenImageFile((in + "\\" + n).c_str());
        if (!image) {
            fprintf(stderr, "saveas_batch: cannot open %s\n", n.c_str());
            return 1;
        }
        images.push_back(image);
    }
    // The browser shows each picture before it is saved: its thumbnail is
    // ready when the progress window's album shows it. So here too.
    {
        CBatchProgressDlg warm(nullptr, 1);
        warm.Start(100, 1, "");
        for (KROOBJ image : images) {
            warm.SetAlbumImage(image);
            warm.Step("", 0);
        }
        warm.OnEscape();
        Pump();
    }
    const int quality = 8;
    printf("%d K7R files, JPEG quality index %d\n", (int)images.size(), quality);
    const char* sizeNames[2] = {"full size", "half size"};
    const int rounds = 2;
    for (int size = 0; size < 2; ++size) {
        std::vector<saveas::SaveItem> items;
        for (size_t i = 0; i < images.size(); ++i) {
            saveas::SaveItem item;
            item.Image = images[i];
            std::string bare = names[i].substr(0, names[i].find_last_of('.'));
            item.Name = bare + ".jpg";
            item.Settings.ColorSpace = 2;
            item.Settings.ChangeMask = ADJUST_CHANGE_COLOR_SPACE;
            items.push_back(item);
        }
        saveas::SaveRunOptions options;
        options.SizeIndex = size;
        options.FileType = SAVE_OPTION_JPEG;
        options.Quality = quality;
        // Three ways over every file, taken in turn for each round (the best
        // round of each counts, so a busy moment of the machine does not):
        // the image model's own develop and save file by file, the loop
        // without a progress window, and the loop with the window in album
        // mode as the dialogs run it.
        double best[3] = {1e30, 1e30, 1e30};
        for (int round = 0; round < rounds; ++round) {
            for (int way = 0; way < 3; ++way) {
                RemoveOutputs(out);
                const double t0 = BenchNow();
                if (way == 0) {
                    for (size_t i = 0; i < images.size(); ++i) {
                        AdjustSettings block = items[i].Settings;
                        KROOBJ developed =
                            DevelopImageForOutput(images[i], &block, size, SAVE_OPTION_JPEG, "", nullptr, 0, 85);
                        const int code = developed ? SaveDevelopedImage(developed, SAVE_OPTION_JPEG, quality,
                                                                        (out + "\\" + items[i].Name).c_str(), nullptr)
                                                   : -1;
                        Kro0Release(developed);
                        if (code != 0) {
                            fprintf(stderr, "saveas_batch: direct save failed (%d)\n", code);
                            return 1;
                        }
                    }
                } else {
                    std::vector<std::string> saved;
                    CBatchProgressDlg progress(nullptr, 1);
                    saveas::RunSaveLoop(nullptr, way == 2 ? &progress : nullptr, items, out.c_str(), options,
                                        nullptr, &saved);
                    if (saved.size() != items.size()) {
                        fprintf(stderr, "saveas_batch: the loop saved %d of %d files\n", (int)saved.size(),
                                (int)items.size());
                        return 1;
                    }
                }
                const double perFile = (BenchNow() - t0) / 1000.0 / images.size();
                if (perFile < best[way]) best[way] = perFile;
                Pump();
            }
        }
        printf("%s, %d files, best of %d rounds: image model alone %.3f s per file; save loop %.3f s per file "
               "without its window (%+.1f %%), %.3f s with the progress window in album mode (%+.1f %%)\n",
               sizeNames[size], (int)images.size(), rounds, best[0], best[1], (best[1] / best[0] - 1.0) * 100.0,
               best[2], (best[2] / best[0] - 1.0) * 100.0);
        fflush(stdout);
    }
    RemoveOutputs(out);
    for (KROOBJ image : images) Kro0Release(image);
    return 0;
}
