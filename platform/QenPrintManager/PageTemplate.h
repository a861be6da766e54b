// One page template read from a ".qpt" file (docs/print-templates.md): the
// brand and name, the paper it is drawn for, and its frames in millimetres
// from the paper's top-left corner, or a fit-to-area margin.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "QenPrintManager.h"

struct QenPaperKind {
    const char* Word;   // as written in template files
    short       Id;     // DMPAPER_*
    double      WidthMm, HeightMm;   // portrait
};

class CPageTemplate {
public:
    struct MmRect { double Left, Top, Width, Height; };

    std::string Brand, Name, File;
    short Paper = DMPAPER_A4;
    short Orientation = DMORIENT_PORTRAIT;
    double PaperWidthMm = 210, PaperHeightMm = 297;   // as oriented
    bool FitArea = false;
    double FitMarginMm = 0;
    double CaptionMm = 0;                              // 0: no captions
    std::vector<MmRect> Frames;

    // Parses a template's text; on failure returns false with "line: why" in error.
    bool Parse(const std::string& text, std::string* error);
    // Reads and parses a file (at most 1 MB); error "file(line): why".
    bool Load(const std::string& path, std::string* error);

    // Frames in device pixels of the printable area for a page of these
    // metrics (frames drawn for another paper are scaled to it, axis by
    // axis), each shrunk by the margins (1/10 mm) and cut to the printable area.
    std::vector<QenFrame> Layout(const QenPageMetrics& m, int marginH, int marginV, int spacing) const;

    static const QenPaperKind* PaperByWord(const std::string& word);
    static const QenPaperKind* PaperById(short id);
    static const QenPaperKind* Papers(int* count);
};
