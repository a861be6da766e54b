/*
 * Turns template text into frames in millimetres, and those into pixel rectangles for a given
 * printer page. Load reads a file and hands its text to Parse, which splits each line with Tokens
 * and fills the object statement by statement. Layout only reads the object, so one template can
 * serve many pages. Parse stops at the first error and leaves what it had filled so far, so an
 * object is fit for Layout only after Parse or Load returned true.
 */
#include "PageTemplate.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Portrait sizes in millimetres; Parse swaps the two for landscape. Lookups return the first
// match, so words and ids have to be unique.
const QenPaperKind kPapers[] = {
    {"A3", DMPAPER_A3, 297, 420},
    {"A4", DMPAPER_A4, 210, 297},
    {"A5", DMPAPER_A5, 148, 210},
    {"Letter", DMPAPER_LETTER, 215.9, 279.4},
    {"Legal", DMPAPER_LEGAL, 215.9, 355.6},
};

// Splits a line into words and quoted strings; false for an unclosed quote.
bool Tokens(const std::string& line, std::vector<std::string>* out) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        // Seen only where a token starts: a#b stays one word, while a #b drops the rest of the
        // line.
        if (c == '#') break;
        if (c == '"') {
            std::string s;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // Inside quotes a backslash escapes only a quote or another backslash; before
                // other characters it is kept as text.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    s += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') { closed = true; ++i; break; }
                s += line[i++];
            }
            if (!closed) return false;
            out->push_back(s);
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out->push_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

// A finite decimal number (millimetres or a count) and nothing else.
bool Number(const std::string& s, double* v) {
    if (s.empty() || s.size() > 32) return false;
    char* end = nullptr;
    double d = strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so 12mm fails here. It also reads inf and
    // nan, which isfinite refuses.
    if (!end || *end != 0 || !isfinite(d)) return false;
    *v = d;
    return true;
}

bool IEquals(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// Rounds to the nearest pixel: 10 mm at 300 dpi is 118.11, so 118. floor keeps this right for
// negative values, where a plain cast would round towards 0.
LONG Px(double mm, int dpi) { return (LONG)floor(mm * dpi / 25.4 + 0.5); }

}  // namespace

const QenPaperKind* CPageTemplate::Papers(int* count) {
    *count = (int)(sizeof kPapers / sizeof kPapers[0]);
    return kPapers;
}

const QenPaperKind* CPageTemplate::PaperByWord(const std::string& word) {
    for (const QenPaperKind& p : kPapers)
        if (IEquals(word, p.Word)) return &p;
    return nullptr;
}

const QenPaperKind* CPageTemplate::PaperById(short id) {
    for (const QenPaperKind& p : kPapers)
        if (p.Id == id) return &p;
    return nullptr;
}

// Starts from a fresh object but keeps File, so nothing of an earlier parse survives. After the
// version line statements may come in any order, except that paper must precede the frames, which
// are checked against its size. Rules that need the whole text are checked after the loop.
bool CPageTemplate::Parse(const std::string& text, std::string* error) {
    std::string file = File;
    *this = CPageTemplate();
    File = file;
    bool sawVersion = false, sawPaper = false, sawBrand = false, sawName = false;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = (nl == std::string::npos) ? text.size() + 1 : nl + 1;
        ++lineNo;
        std::vector<std::string> t;
        if (!Tokens(line, &t)) return fail("unclosed quote");
        if (t.empty()) continue;
        const std::string& key = t[0];
        if (!sawVersion) {
            if (key != "template" || t.size() != 2 || t[1] != "1") return fail("the first line must be \"template 1\"");
            sawVersion = true;
            continue;
        }
        if (key == "brand" || key == "name") {
            if (t.size() != 2 || t[1].empty()) return fail(key + " takes one text");
            if (t[1].size() >= QPM_NAME_MAX) return fail(key + " is too long");
            (key == "brand" ? Brand : Name) = t[1];
            (key == "brand" ? sawBrand : sawName) = true;
        } else if (key == "paper") {
            if (t.size() != 3) return fail("paper takes a size and an orientation");
            const QenPaperKind* p = PaperByWord(t[1]);
            if (!p) return fail("unknown paper \"" + t[1] + "\"");
            Paper = p->Id;
            if (t[2] == "portrait") {
                Orientation = DMORIENT_PORTRAIT;
                PaperWidthMm = p->WidthMm;
                PaperHeightMm = p->HeightMm;
            } else if (t[2] == "landscape") {
                Orientation = DMORIENT_LANDSCAPE;
                PaperWidthMm = p->HeightMm;
                PaperHeightMm = p->WidthMm;
            } else {
                return fail("orientation must be portrait or landscape");
            }
            // Stored frames were checked against the earlier paper. Before the first frame, a
            // second paper line simply replaces the first.
            if (!Frames.empty()) return fail("paper must come before the frames");
            sawPaper = true;
        } else if (key == "caption") {
            double h;
            if (t.size() != 2 || !Number(t[1], &h) || h <= 0 || h > 50) return fail("caption takes a height of 0 to 50 mm");
            CaptionMm = h;
        } else if (key == "fit-area") {
            double m;
            if (t.size() != 2 || !Number(t[1], &m) || m < 0 || m > 100) return fail("fit-area takes a margin of 0 to 100 mm");
            FitArea = true;
            FitMarginMm = m;
        } else if (key == "frame" || key == "grid") {
            if (!sawPaper) return fail("paper must come before the frames");
            size_t want = key == "frame" ? 5 : 8;
            if (t.size() != want) return fail(key == "frame" ? "frame takes left top width height"
                                                             : "grid takes left top width height columns rows gap");
            double v[7];
            for (size_t i = 1; i < want; ++i)
                if (!Number(t[i], &v[i - 1])) return fail("\"" + t[i] + "\" is not a number");
            MmRect area = {v[0], v[1], v[2], v[3]};
            if (area.Width <= 0 || area.Height <= 0) return fail("a frame needs a positive width and height");
            // The 0.001 mm absorbs rounding in the sums, so a frame that reaches exactly to the
            // paper's edge is accepted.
            if (area.Left < 0 || area.Top < 0 || area.Left + area.Width > PaperWidthMm + 0.001 ||
                area.Top + area.Height > PaperHeightMm + 0.001)
                return fail("the frame lies outside the paper");
            if (key == "frame") {
                Frames.push_back(area);
            } else {
                double cols = v[4], rows = v[5], gap = v[6];
                // Capping the product here keeps the casts to int and the loops below small.
                if (cols < 1 || rows < 1 || cols != floor(cols) || rows != floor(rows) || cols * rows > QPM_MAX_FRAMES)
                    return fail("a grid needs 1 or more whole columns and rows");
                if (gap < 0) return fail("a grid's gap cannot be negative");
                // Gaps lie only between frames: 190 mm with 2 columns and a gap of 10 gives (190 -
                // 10) / 2 = 90 mm each, at offsets 0 and 100.
                double w = (area.Width - gap * (cols - 1)) / cols, h = (area.Height - gap * (rows - 1)) / rows;
                if (w <= 0 || h <= 0) return fail("the grid's gaps leave no room for its frames");
                for (int r = 0; r < (int)rows; ++r)
                    for (int c = 0; c < (int)cols; ++c)
                        Frames.push_back({area.Left + c * (w + gap), area.Top + r * (h + gap), w, h});
            }
            if (Frames.size() > QPM_MAX_FRAMES) return fail("too many frames");
        } else {
            return fail("unknown statement \"" + key + "\"");
        }
    }
    if (!sawVersion) return fail("empty file");
    if (!sawBrand) return fail("no brand");
    if (!sawName) return fail("no name");
    if (!sawPaper) return fail("no paper");
    if (FitArea && !Frames.empty()) return fail("a fit-area template has no frames");
    if (!FitArea && Frames.empty()) return fail("no frame");
    if (FitArea && (2 * FitMarginMm >= PaperWidthMm || 2 * FitMarginMm >= PaperHeightMm))
        return fail("the fit-area margin leaves no room");
    return true;
}

// Reading stops soon after 1 MB, so a huge file is not taken in whole before it is refused. A
// failure ahead of Parse leaves the object as it was.
bool CPageTemplate::Load(const std::string& path, std::string* error) {
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = name + ": cannot be read";
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= (1u << 20)) text.append(chunk, n);
    fclose(f);
    if (text.size() > (1u << 20)) {
        if (error) *error = name + ": larger than 1 MB";
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        if (error) *error = name + ": not a text file";
        return false;
    }
    std::string why;
    bool ok = Parse(text, &why);
    File = path;
    // Turns "3: no brand" into "x.qpt(3): no brand". The first colon is the one Parse puts after
    // the line number.
    if (!ok && error) *error = name + "(" + why.substr(0, why.find(':')) + ")" + why.substr(why.find(':'));
    return ok;
}

// Works in millimetres from the paper's corner, then converts each edge to pixels. Metrics without
// a resolution or paper size give an empty list; otherwise there is one entry per frame, in the
// same order.
std::vector<QenFrame> CPageTemplate::Layout(const QenPageMetrics& m, int marginH, int marginV, int spacing) const {
    std::vector<QenFrame> out;
    if (m.DpiX <= 0 || m.DpiY <= 0 || m.PaperWidth <= 0 || m.PaperHeight <= 0) return out;
    double paperW = m.PaperWidth * 25.4 / m.DpiX, paperH = m.PaperHeight * 25.4 / m.DpiY;
    std::vector<MmRect> frames = Frames;
    // An edge at 105 mm on A4 (210 wide) lands at 74 mm on A5 (148 wide).
    double sx = paperW / PaperWidthMm, sy = paperH / PaperHeightMm;
    if (FitArea) {
        // The printable area less the margin, on whatever paper is in the printer.
        double l = m.OffsetX * 25.4 / m.DpiX, t = m.OffsetY * 25.4 / m.DpiY;
        double w = m.PrintableWidth * 25.4 / m.DpiX, h = m.PrintableHeight * 25.4 / m.DpiY;
        frames = {{l + FitMarginMm, t + FitMarginMm, w - 2 * FitMarginMm, h - 2 * FitMarginMm}};
        sx = sy = 1;
    }
    RECT printable = {0, 0, m.PrintableWidth, m.PrintableHeight};
    for (const MmRect& f : frames) {
        double l = f.Left * sx + marginH / 10.0, r = (f.Left + f.Width) * sx - marginH / 10.0;
        double t = f.Top * sy + marginV / 10.0, b = (f.Top + f.Height) * sy - marginV / 10.0;
        QenFrame q = {};
        // Subtracting the offset moves the origin from the paper's corner to the printable area's:
        // at 600 dpi 10 mm is pixel 236, and with OffsetX 100 it becomes 136.
        RECT all = {Px(l, m.DpiX) - m.OffsetX, Px(t, m.DpiY) - m.OffsetY, Px(r, m.DpiX) - m.OffsetX,
                    Px(b, m.DpiY) - m.OffsetY};
        if (CaptionMm > 0) {
            // The caption takes the frame's bottom strip, the picture what remains above the gap.
            // The caption height scales with the paper, the spacing does not.
            LONG cap = Px(CaptionMm * sy, m.DpiY), gap = Px(spacing / 10.0, m.DpiY);
            q.Picture = {all.left, all.top, all.right, all.bottom - cap - gap};
            q.Caption = {all.left, all.bottom - cap, all.right, all.bottom};
        } else {
            q.Picture = all;
        }
        // IntersectRect sets a rectangle with nothing left to all zeros, so a frame outside the
        // printable area stays in the list with empty rectangles.
        IntersectRect(&q.Picture, &q.Picture, &printable);
        IntersectRect(&q.Caption, &q.Caption, &printable);
        out.push_back(q);
    }
    return out;
}
