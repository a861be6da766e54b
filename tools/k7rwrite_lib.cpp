/*
 * Turns a linear RGB scene, either drawn as a test chart or loaded from TIFF, into a K7R raw file
 * with simulated sensor data, an Exif preview and a property block. Options carries the settings:
 * DefaultOptions fills it, metadata text may then override it, and BuildK7R reads it without
 * changing it. BuildK7R derives the white balance gains, blurs, mosaics and adds noise to the
 * scene, then encodes the preview and assembles the tagged entries in memory. WriteK7RFile touches
 * the disk only after that succeeds. Failures come back as false, with a message if the caller
 * supplied a string.
 */
#include "k7rwrite_lib.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "k7r_color.h"

extern "C" {
#include <jpeglib.h>
}
#include <tiffio.h>

namespace k7rw {

using k7r::Mat3;

namespace {

// The result is always false, so a caller can store the message and leave in a single return
// statement. A null e is allowed and drops the message.
bool Fail(std::string* e, const std::string& text) {
    if (e) *e = text;
    return false;
}

// Balanced camera RGB as a mix of linear sRGB: overlapping channel
// sensitivities, each row summing to 1 so that neutral stays neutral.
const double kCameraMix[9] = {0.80, 0.16, 0.04, 0.10, 0.80, 0.10, 0.03, 0.13, 0.84};

// A small deterministic generator: the whole state is s, so equal seeds give equal noise as long
// as the calls are made in the same order.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits fill a double's precision, and the added half keeps the result above 0.
    // Gauss depends on that, because it takes the logarithm of this value.
    double Uniform() { return ((Next() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }
    // Box-Muller transform giving mean 0 and standard deviation 1. Each call consumes two uniforms
    // and drops the sine partner, so no spare value has to be kept between calls.
    double Gauss() {
        double u = Uniform(), v = Uniform();
        return sqrt(-2.0 * log(u)) * cos(6.283185307179586 * v);
    }
};

void HsvToRgb(double h, double s, double v, float out[3]) {
    h = fmod(h, 1.0) * 6;
    int i = (int)h;
    double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    out[0] = (float)r;
    out[1] = (float)g;
    out[2] = (float)b;
}

std::string Trim(const std::string& s) {
    // For blank input both searches return npos; testing a first keeps the length arithmetic from
    // being used in that case.
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "YYYY:MM:DD HH:MM:SS" (or with '-') -> seconds since 1970, UTC.
bool ParseDate(const std::string& text, long long& seconds) {
    // The time fields start at zero because the time part is optional: three converted numbers are
    // enough, and a bare date means midnight.
    int Y, M, D, h = 0, m = 0, s = 0;
    std::string t = text;
    for (char& c : t)
        if (c == '-') c = ':';
    if (sscanf(t.c_str(), "%d:%d:%d %d:%d:%d", &Y, &M, &D, &h, &m, &s) < 3) return false;
    if (Y < 1970 || M < 1 || M > 12 || D < 1 || D > 31) return false;
    // Days from civil date (proleptic Gregorian).
    int y = Y - (M <= 2);
    // Dates are counted in 400-year eras of 146097 days, with years that begin in March. That puts
    // the leap day at the very end of a year, so no month length depends on whether the year is a
    // leap year.
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    // Day of the March-based year: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 = 306, and
    // 29 February gives 337 + 28 = 365.
    int doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant 719468 is the number of days from the start of era 0 to the first day of 1970,
    // so that day comes out as 0. FormatDate adds the same constant back.
    long long days = (long long)era * 146097 + doe - 719468;
    seconds = days * 86400 + h * 3600 + m * 60 + s;
    return true;
}

// Inverse of ParseDate for secs of zero or more. The buffer holds exactly the 19 characters of a
// date with a four-digit year plus the terminator.
void FormatDate(long long secs, char out[20]) {
    long long days = secs / 86400, rem = secs % 86400;
    days += 719468;
    long long era = days / 146097;
    int doe = (int)(days - era * 146097);
    // The three corrections take out the leap days, so that a plain division by 365 yields the
    // year of the era. For secs 0, doe is 135080 and yoe is (135080 - 92 + 3 - 0) / 365 = 369.
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int y = (int)(yoe + era * 400);
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Continuing with secs 0, doy is 306 and mp is 10, which gives
    // d 1 and m 1; since January belongs to the previous March-based year, y then goes from 1969
    // to 1970.
    int mp = (5 * doy + 2) / 153;
    int d = doy - (153 * mp + 2) / 5 + 1;
    int m = mp + (mp < 10 ? 3 : -9);
    y += (m <= 2);
    snprintf(out, 20, "%04d:%02d:%02d %02d:%02d:%02d", y, m, d, (int)(rem / 3600), (int)(rem / 60 % 60),
             (int)(rem % 60));
}

// Gives the colour temperature of a white balance name. "Auto", "Original" and "Monochrome" have
// no temperature of their own and reach the final return.
double KelvinOf(const Options& o, const std::string& name) {
    if (name == "Shade") return 7500;
    if (name == "Overcast") return 6500;
    if (name == "Incandescent") return 2850;
    if (name == "Fluorescent") return 4000;
    if (name == "Flash") return 5500;
    if (name == "Custom") return o.CustomKelvin;
    return 5200;  // Sunlight and everything that stands for the light of the scene
}

// ---- Exif ----

class ExifIfd {
public:
    // The entry count includes the terminating zero, so an empty string is still stored as one
    // byte.
    void Ascii(uint16_t tag, const std::string& s) {
        std::vector<uint8_t> d(s.begin(), s.end());
        d.push_back(0);
        Add(tag, 2, (uint32_t)d.size(), d);
    }
    void Short(uint16_t tag, uint16_t v) { Add(tag, 3, 1, {(uint8_t)v, (uint8_t)(v >> 8)}); }
    void Long(uint16_t tag, uint32_t v) {
        Add(tag, 4, 1, {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)});
    }
    // Stores the numerator and then the denominator, low byte first. Signed values use the same
    // path: the caller casts a negative numerator to uint32_t and passes type 10, and the bit
    // pattern is kept.
    void Rational(uint16_t tag, uint32_t n, uint32_t d, uint16_t type = 5) {
        std::vector<uint8_t> b;
        for (uint32_t x : {n, d})
            for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(x >> (8 * i)));
        Add(tag, type, 1, b);
    }
    void Undefined(uint16_t tag, const std::vector<uint8_t>& d) { Add(tag, 7, (uint32_t)d.size(), d); }
    // Must agree byte for byte with what Write produces, because BuildExif places the second
    // directory right after the first by this number. It counts 2 bytes for the entry count, 12
    // per entry and 4 for the next offset, plus each value longer than 4 bytes rounded up to even.
    // A 9-byte string therefore adds 10.
    size_t Size() const {
        size_t s = 2 + 12 * m_E.size() + 4;
        for (const auto& e : m_E)
            if (e.data.size() > 4) s += (e.data.size() + 1) & ~(size_t)1;
        return s;
    }
    // Serialises the IFD placed at `offset` (from the TIFF header).
    void Write(std::vector<uint8_t>& out, uint32_t offset, uint32_t next) const {
        auto w16 = [&](uint16_t v) {
            out.push_back((uint8_t)v);
            out.push_back((uint8_t)(v >> 8));
        };
        auto w32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
        };
        std::vector<Entry> e = m_E;
        // TIFF requires the entries of a directory in ascending tag order. Sorting a copy lets
        // callers add tags in any order and keeps Write const.
        std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        // Long values start right behind the directory, after its count, entries and next offset.
        // The position is measured from the TIFF header, not from the start of out.
        uint32_t data = offset + 2 + 12 * (uint32_t)e.size() + 4;
        w16((uint16_t)e.size());
        std::vector<uint8_t> extra;
        for (const auto& x : e) {
            w16(x.tag);
            w16(x.type);
            w32(x.count);
            // A value of up to 4 bytes sits in the entry itself, padded with zeros at the end; a
            // longer one is replaced there by its offset.
            if (x.data.size() <= 4) {
                std::vector<uint8_t> v = x.data;
                v.resize(4, 0);
                out.insert(out.end(), v.begin(), v.end());
            } else {
                w32(data + (uint32_t)extra.size());
                extra.insert(extra.end(), x.data.begin(), x.data.end());
                // Padding after each odd-sized value keeps the following one on an even offset, as
                // TIFF expects, and matches the rounding in Size.
                if (extra.size() & 1) extra.push_back(0);
            }
        }
        w32(next);
        out.insert(out.end(), extra.begin(), extra.end());
    }

private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> data;
    };
    // A tag appears once in a directory: setting it again replaces its value.
    void Add(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& d) {
        for (Entry& e : m_E)
            if (e.tag == tag) {
                e = {tag, type, count, d};
                return;
            }
        m_E.push_back({tag, type, count, d});
    }
    // Kept in the order of insertion; Write does the sorting.
    std::vector<Entry> m_E;
};

// An absent property and an empty one look the same to the caller. Through atoi and atof both then
// count as 0 in BuildExif.
std::string Prop(const Options& o, const char* name) {
    const std::string* v = o.Props.Find(name);
    return v ? *v : std::string();
}

// "1/250" or "2.5" seconds as a rational.
void ShutterRational(const std::string& s, uint32_t& n, uint32_t& d) {
    // An empty text keeps this 1/60. Otherwise "1/250" gives 1 and 250, while "2.5" gives 25 and
    // 10.
    n = 1;
    d = 60;
    if (s.empty()) return;
    size_t slash = s.find('/');
    if (slash != std::string::npos) {
        // Both parts are raised to at least 1, so unreadable text cannot produce a zero
        // denominator.
        n = (uint32_t)std::max(1, atoi(s.c_str()));
        d = (uint32_t)std::max(1, atoi(s.c_str() + slash + 1));
    } else {
        n = (uint32_t)std::max(0L, lround(atof(s.c_str()) * 10));
        d = 10;
    }
}

// Builds the APP1 payload: the Exif signature, a little-endian TIFF header, the main directory and
// the Exif directory it points to. The arguments jw and jh are the size of the preview, not of the
// sensor.
std::vector<uint8_t> BuildExif(const Options& o, int jw, int jh) {
    int rot = atoi(Prop(o, "ROTATION").c_str());
    // Only exact quarter turns are mapped; a missing property or another angle is written as 1,
    // the upright orientation.
    uint16_t orient = rot == 90 ? 6 : rot == 180 ? 3 : rot == 270 ? 8 : 1;
    char date[20];
    FormatDate(atoll(Prop(o, "TIME").c_str()), date);
    ExifIfd ifd0, exif;
    ifd0.Ascii(0x010F, Prop(o, "CAMMANUF"));
    ifd0.Ascii(0x0110, Prop(o, "CAMMODEL"));
    ifd0.Short(0x0112, orient);
    ifd0.Rational(0x011A, 180, 1);
    ifd0.Rational(0x011B, 180, 1);
    ifd0.Short(0x0128, 2);
    ifd0.Ascii(0x0131, "k7rwrite");
    ifd0.Ascii(0x0132, date);
    ifd0.Short(0x0213, 2);
    ifd0.Long(0x8769, 0);  // patched below

    uint32_t n, d;
    ShutterRational(Prop(o, "SH_DESC"), n, d);
    exif.Rational(0x829A, n, d);
    // Stored in tenths, so an aperture of 5.6 becomes 56/10.
    exif.Rational(0x829D, (uint32_t)lround(atof(Prop(o, "AP_DESC").c_str()) * 10), 10);
    const std::string pm = Prop(o, "PMODE");
    // The position of a letter in this string is the number written, so "A" gives 3. The loop
    // starts at 1, which leaves 0 for an empty or unlisted mode.
    const char* modes = "?MPASCXI";
    uint16_t prog = 0;
    for (int i = 1; i < 8; ++i)
        if (!pm.empty() && pm[0] == modes[i]) prog = (uint16_t)i;
    exif.Short(0x8822, prog);
    exif.Short(0x8827, (uint16_t)atoi(Prop(o, "ISO").c_str()));
    exif.Undefined(0x9000, {'0', '2', '2', '0'});
    exif.Ascii(0x9003, date);
    exif.Ascii(0x9004, date);
    exif.Undefined(0x9101, {1, 2, 3, 0});
    // The bias can be negative, hence the signed type 10: -0.33 becomes -33/100.
    exif.Rational(0x9204, (uint32_t)(int32_t)lround(atof(Prop(o, "EXPNET").c_str()) * 100), 100, 10);
    const std::string ae = Prop(o, "AEMODE");
    exif.Short(0x9207, ae.empty() ? 0 : ae[0] == '8' ? 5 : ae[0] == 'A' ? 1 : ae[0] == 'C' ? 2 : 0);
    const std::string fl = Prop(o, "FLASH");
    exif.Short(0x9209, fl == "ON" ? 9 : fl == "REDEYE" ? 65 : 0);
    exif.Rational(0x920A, (uint32_t)lround(atof(Prop(o, "FLENGTH").c_str()) * 10), 10);
    exif.Undefined(0xA000, {'0', '1', '0', '0'});
    exif.Short(0xA001, 1);
    exif.Long(0xA002, (uint32_t)jw);
    exif.Long(0xA003, (uint32_t)jh);

    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // The header takes 8 bytes and the main directory follows it. Its size is already final here,
    // since the pointer entry was added above with a placeholder.
    uint32_t exifOffset = 8 + (uint32_t)ifd0.Size();
    // Setting the tag again replaces the 4-byte placeholder in place, so the size used for
    // exifOffset still holds. All other main entries have to be added before that offset is
    // computed.
    ifd0.Long(0x8769, exifOffset);
    ifd0.Write(tiff, 8, 0);
    exif.Write(tiff, exifOffset, 0);
    // The signature is prepended last because the offsets count from the "II" of the TIFF header,
    // not from the start of the segment.
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    return app1;
}

}  // namespace

// ---- The synthetic scene ----

std::vector<Patch> SyntheticPatches(int w, int h) {
    static const struct {
        const char* name;
        float rgb[3];
    } kChart[24] = {
        {"dark_skin", {0.17f, 0.08f, 0.055f}}, {"light_skin", {0.55f, 0.30f, 0.22f}},
        {"blue_sky", {0.12f, 0.19f, 0.34f}},   {"foliage", {0.10f, 0.15f, 0.055f}},
        {"blue_flower", {0.24f, 0.22f, 0.44f}}, {"bluish_green", {0.13f, 0.51f, 0.41f}},
        {"orange", {0.68f, 0.20f, 0.03f}},     {"purplish_blue", {0.07f, 0.10f, 0.39f}},
        {"moderate_red", {0.55f, 0.08f, 0.11f}}, {"purple", {0.11f, 0.04f, 0.14f}},
        {"yellow_green", {0.34f, 0.50f, 0.04f}}, {"orange_yellow", {0.75f, 0.37f, 0.02f}},
        {"blue", {0.03f, 0.05f, 0.29f}},       {"green", {0.07f, 0.29f, 0.06f}},
        {"red", {0.45f, 0.03f, 0.03f}},        {"yellow", {0.80f, 0.58f, 0.01f}},
        {"magenta", {0.50f, 0.08f, 0.30f}},    {"cyan", {0.01f, 0.24f, 0.38f}},
        {"white", {0.90f, 0.90f, 0.90f}},      {"grey59", {0.59f, 0.59f, 0.59f}},
        {"grey36", {0.36f, 0.36f, 0.36f}},     {"grey18", {0.18f, 0.18f, 0.18f}},
        {"grey09", {0.09f, 0.09f, 0.09f}},     {"black", {0.03f, 0.03f, 0.03f}},
    };
    std::vector<Patch> v;
    // The chart is a 6 by 4 grid set in fractions of the image, so it scales with any size.
    const double ax = 0.03 * w, ay = 0.05 * h, aw = 0.59 * w, ah = 0.50 * h;
    const double cw = aw / 6, ch = ah / 4;
    for (int i = 0; i < 24; ++i) {
        int c = i % 6, r = i / 6;
        Patch p;
        p.Name = kChart[i].name;
        // A margin of 8 percent of the cell stays free on each side. X1 and Y1 are exclusive: at
        // width 1000 a cell is 98.33 wide and the first patch covers columns 37 to 119.
        p.X0 = (int)(ax + c * cw + 0.08 * cw);
        p.X1 = (int)(ax + (c + 1) * cw - 0.08 * cw);
        p.Y0 = (int)(ay + r * ch + 0.08 * ch);
        p.Y1 = (int)(ay + (r + 1) * ch - 0.08 * ch);
        memcpy(p.Rgb, kChart[i].rgb, sizeof p.Rgb);
        v.push_back(p);
    }
    // Highlights, to the right of the chart, above the fine detail.
    Patch bright = {"bright", (int)(0.66 * w), (int)(0.05 * h), (int)(0.80 * w), (int)(0.17 * h), {2.8f, 2.8f, 2.8f}};
    Patch specular = {"specular", (int)(0.83 * w), (int)(0.05 * h), (int)(0.97 * w), (int)(0.17 * h), {8.0f, 8.0f, 8.0f}};
    v.push_back(bright);
    v.push_back(specular);
    return v;
}

// Paints the bands from top to bottom over a uniform 0.1 and the patches last. All values are
// linear light, and all positions are fractions of w and h.
Scene MakeSyntheticScene(int w, int h) {
    Scene s;
    s.Width = w;
    s.Height = h;
    s.Rgb.assign((size_t)w * h * 3, 0.1f);
    auto put = [&](int x, int y, float r, float g, float b) {
        float* p = &s.Rgb[((size_t)y * w + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    // Zone plate with thin lines: fine detail right of the chart.
    const int zx0 = (int)(0.66 * w), zx1 = (int)(0.97 * w), zy0 = (int)(0.20 * h), zy1 = (int)(0.55 * h);
    // The lower limit of 1 for rmax keeps the division below defined when the region is only a
    // pixel or so wide.
    const double cx = (zx0 + zx1) / 2.0, cy = (zy0 + zy1) / 2.0, rmax = std::max(1.0, (zx1 - zx0) / 2.0);
    for (int y = zy0; y < zy1; ++y)
        for (int x = zx0; x < zx1; ++x) {
            double dx = x - cx, dy = y - cy;
            // The phase grows with the square of the distance r, so the local frequency is 0.9 * r
            // / rmax cycles per pixel, for example 0.45 at half of rmax.
            double v = 0.20 + 0.16 * cos(3.14159265 * 0.9 * (dx * dx + dy * dy) / rmax);
            put(x, y, (float)v, (float)v, (float)v);
        }
    // Grey ramp from black to white across the width.
    for (int y = (int)(0.62 * h); y < (int)(0.71 * h); ++y)
        for (int x = 0; x < w; ++x) {
            // Dividing by w - 1 makes the last column exactly 1.0.
            float v = (float)x / (w - 1);
            put(x, y, v, v, v);
        }
    // Hue sweep.
    for (int y = (int)(0.72 * h); y < (int)(0.80 * h); ++y)
        for (int x = 0; x < w; ++x) {
            float rgb[3];
            HsvToRgb((double)x / w, 0.8, 0.6, rgb);
            // HsvToRgb gives display-like values; squaring them is a simple approximation of the
            // decoding to linear light that the rest of the scene uses.
            put(x, y, rgb[0] * rgb[0], rgb[1] * rgb[1], rgb[2] * rgb[2]);
        }
    // Line pairs of shrinking period.
    const int periods[6] = {16, 10, 8, 6, 4, 2};
    for (int y = (int)(0.83 * h); y < (int)(0.95 * h); ++y)
        for (int x = 0; x < w; ++x) {
            int band = std::min(5, x * 6 / w);
            // Half a period is lit and half is dark: period 16 alternates 8 and 8 columns, period
            // 2 single columns. The phase counts from the left image edge, not from the start of
            // the band.
            bool on = (x / (periods[band] / 2)) % 2 == 0;
            float v = on ? 0.75f : 0.04f;
            put(x, y, v, v, v);
        }
    // Takes the rectangles from SyntheticPatches, so a caller that measures a result with the same
    // w and h finds the patches where they were painted. The limits are clipped because put does
    // not check its coordinates.
    for (const Patch& p : SyntheticPatches(w, h))
        for (int y = std::max(0, p.Y0); y < std::min(h, p.Y1); ++y)
            for (int x = std::max(0, p.X0); x < std::min(w, p.X1); ++x) put(x, y, p.Rgb[0], p.Rgb[1], p.Rgb[2]);
    return s;
}

// ---- Options and metadata ----

Options DefaultOptions() {
    Options o;
    auto set = [&](const char* n, const char* v) { o.Props.Set(n, v); };
    set("CAMMANUF", "Vanto");
    set("CAMMODEL", "Vanto K7 Demo");
    set("CAMNAME", "K7 Demo");
    set("CAMSERIAL", "K7D000123");
    set("FIRMVERS", "1.00");
    set("LENSMODEL", "Vanto 17-70mm F2.8-4");
    set("LENSFRANGE", "17 to 70");
    set("LENSARANGE", "2.8 to 4");
    set("FLENGTH", "35");
    set("FLEQ35MM", "52");
    set("AP_DESC", "5.6");
    set("SH_DESC", "1/250");
    set("EXPTIME", "1/250");
    set("ISO", "100");
    set("PMODE", "A");
    set("AEMODE", "8");
    set("EXPNET", "0");
    set("FLASH", "OFF");
    set("DRIVE", "SINGLE");
    set("AFMODE", "AF-S");
    set("FOCUS", "CENTER");
    set("RESOLUTION", "FULL");
    set("BURST", "0");
    set("PROCESSABLE", "1");
    set("ROTATION", "0");
    set("MARKBITS", "0");
    set("WB_DESC", "Sunlight");
    set("WB_DESC_ORIG", "Sunlight");
    long long t;
    // The result needs no check because the literal is valid, so t is always set.
    ParseDate("2026:01:01 12:00:00", t);
    set("TIME", std::to_string(t).c_str());
    set("UNIQUEID", "00000000000000000000000000000001");
    return o;
}

// Reads key=value lines, where "#" starts a comment anywhere in a line and a later line overrides
// an earlier one. Parsing stops at the first bad line, and settings from the lines before it
// remain in o.
bool ApplyMetadataText(const std::string& text, Options& o, std::string* error) {
    static const struct {
        const char* key;
        const char* prop;
    } kMap[] = {
        {"make", "CAMMANUF"},        {"model", "CAMMODEL"},          {"camera_name", "CAMNAME"},
        {"serial", "CAMSERIAL"},     {"firmware", "FIRMVERS"},       {"lens", "LENSMODEL"},
        {"lens_range", "LENSFRANGE"}, {"lens_aperture_range", "LENSARANGE"}, {"focal_length", "FLENGTH"},
        {"focal_length_35mm", "FLEQ35MM"}, {"aperture", "AP_DESC"},  {"shutter", "SH_DESC"},
        {"shutter_seconds", "SHUTTER"}, {"exposure_time", "EXPTIME"}, {"program", "PMODE"},
        {"metering", "AEMODE"},      {"exposure_bias", "EXPNET"},    {"flash", "FLASH"},
        {"drive", "DRIVE"},          {"af_mode", "AFMODE"},          {"focus", "FOCUS"},
        {"resolution", "RESOLUTION"}, {"unique_id", "UNIQUEID"},     {"bracket", "BRACKET"},
        {"burst", "BURST"},          {"rotation", "ROTATION"},       {"mark", "MARKBITS"},
        {"board_id", "IMAGEBOARDID"}, {"sensor_id", "SENSORID"},     {"imager_temp", "IMAGERTEMP"},
        {"processable", "PROCESSABLE"},
    };
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        // Only the first "=" separates key and value, so a value may contain further ones.
        size_t eq = line.find('=');
        if (eq == std::string::npos) return Fail(error, "line " + std::to_string(lineNo) + ": expected key=value");
        std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        auto bad = [&](const char* what) { return Fail(error, "line " + std::to_string(lineNo) + ": " + what); };
        bool done = false;
        // These keys are plain text properties. The flag is needed because a continue inside this
        // loop would not reach the loop over the lines.
        for (const auto& m : kMap)
            if (key == m.key) {
                if (!k7r::IsValidPropertyValue(value)) return bad("value too long");
                o.Props.Set(m.prop, value);
                done = true;
            }
        if (done) continue;
        if (key == "iso") {
            o.Props.Set("ISO", value);
            // The property keeps the text as given, while the number that drives the noise model
            // is held at 25 or more.
            o.Iso = std::max(25.0, atof(value.c_str()));
        } else if (key == "date") {
            long long t;
            if (!ParseDate(value, t)) return bad("date must be YYYY:MM:DD HH:MM:SS");
            o.Props.Set("TIME", std::to_string(t));
        } else if (key == "wb") {
            if (k7r::WhiteBalanceIndex(value) < 0) return bad("unknown white balance");
            o.WhiteBalance = value;
            // "Original" and "Monochrome" do not name a light source, so the descriptive
            // properties show "Sunlight" for them; o.WhiteBalance keeps the real choice.
            std::string shown = (value == "Original" || value == "Monochrome") ? "Sunlight" : value;
            o.Props.Set("WB_DESC", shown);
            o.Props.Set("WB_DESC_ORIG", shown);
        } else if (key == "bits") {
            o.Bits = atoi(value.c_str());
            if (o.Bits < 12 || o.Bits > 14) return bad("bits must be 12 to 14");
        } else if (key == "cfa") {
            if (value != "RGGB" && value != "BGGR" && value != "GRBG" && value != "GBRG") return bad("unknown CFA");
            o.Cfa = value;
        } else if (key == "black") {
            // Black and white levels are not checked here, since their limits depend on the bit
            // depth, which a later line may still change. BuildK7R checks them together.
            o.Black = atoi(value.c_str());
        } else if (key == "white") {
            o.White = atoi(value.c_str());
        } else if (key == "headroom") {
            o.HeadroomStops = atof(value.c_str());
        } else if (key == "blur") {
            o.Blur = atof(value.c_str());
            // Written as a negated range test so that a NaN is rejected too.
            if (!(o.Blur >= 0 && o.Blur <= 4)) return bad("blur is 0 to 4 pixels");
        } else if (key == "noise_read") {
            o.ReadNoise = atof(value.c_str());
        } else if (key == "noise_shot") {
            o.ShotNoise = atof(value.c_str());
        } else if (key == "seed") {
            o.Seed = strtoull(value.c_str(), nullptr, 10);
        } else if (key == "storage") {
            if (value != "packed" && value != "unpacked") return bad("storage is packed or unpacked");
            o.Packed = value == "packed";
        } else if (key == "jpeg_max") {
            // The lower limit also keeps EncodePreviewJpeg from dividing by zero.
            o.JpegMaxSide = std::max(16, atoi(value.c_str()));
        } else if (key == "jpeg_quality") {
            o.JpegQuality = std::max(10, std::min(100, atoi(value.c_str())));
        } else if (key == "custom_kelvin") {
            o.CustomKelvin = std::max(2000.0, std::min(12000.0, atof(value.c_str())));
        } else if (key.compare(0, 5, "prop.") == 0) {
            std::string name = key.substr(5);
            if (!k7r::IsValidPropertyName(name) || !k7r::IsValidPropertyValue(value)) return bad("bad property");
            o.Props.Set(name, value);
        } else {
            return bad(("unknown key " + key).c_str());
        }
    }
    return true;
}

bool ApplyMetadataFile(const std::string& path, Options& o, std::string* error) {
    // Binary mode hands over the bytes unchanged; the carriage return of a CRLF line ending is
    // removed later by Trim.
    std::ifstream f(path, std::ios::binary);
    if (!f) return Fail(error, "cannot read " + path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ApplyMetadataText(ss.str(), o, error);
}

// ---- Camera model ----

void CameraToXyz(double out[9]) {
    // kCameraMix leads from linear sRGB to balanced camera RGB, so its inverse comes first and the
    // step from sRGB to XYZ second.
    Mat3 m = k7r::SrgbToXyz() * Mat3::FromArray(kCameraMix).Inverse();
    // Rounded to four decimals because BuildK7R stores the matrix with denominator 10000. The
    // simulation thus uses the same numbers that a reader of the file gets.
    for (int i = 0; i < 9; ++i) out[i] = floor(m.m[i] * 10000 + 0.5) / 10000;
}

// Computes the gains that make a white of the given temperature neutral, with green fixed at 1.
// The white goes through XYZ into balanced camera RGB, and dividing by D65Multipliers gives the
// unbalanced response whose inverse is the gain. If b is equal in all channels, out[k] is simply
// D65Multipliers[k] / D65Multipliers[1].
void MultipliersForKelvin(const Options& o, double kelvin, double out[3]) {
    double x, y;
    k7r::IlluminantChromaticity(kelvin, x, y);
    k7r::XYZ w = k7r::WhiteFromChromaticity(x, y);
    double c[9];
    CameraToXyz(c);
    double xyz[3] = {w.X, w.Y, w.Z}, b[3];
    Mat3::FromArray(c).Inverse().Apply(xyz, b);
    double n[3];
    for (int k = 0; k < 3; ++k) n[k] = b[k] / o.D65Multipliers[k];
    for (int k = 0; k < 3; ++k) out[k] = floor(n[1] / n[k] * 1e6 + 0.5) / 1e6;
}

// ---- TIFF ----

bool LoadTiffScene(const std::string& path, bool linear, Scene& scene, std::string* error) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return Fail(error, "cannot open TIFF " + path);
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, planar = PLANARCONFIG_CONTIG, photo = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photo);
    // The read loop relies on these conditions: interleaved samples, 8 or 16 bits each and at
    // least three channels.
    if (w < 8 || h < 8 || w > 32768 || h > 32768 || (bps != 8 && bps != 16) || spp < 3 ||
        planar != PLANARCONFIG_CONTIG || photo != PHOTOMETRIC_RGB) {
        TIFFClose(t);
        return Fail(error, "need an 8- or 16-bit RGB TIFF");
    }
    // Dropping an odd last column or row gives whole 2 x 2 filter cells, which BuildK7R demands; a
    // width of 4001 becomes 4000. The minimum of 8 still holds afterwards.
    scene.Width = (int)(w & ~1u);
    scene.Height = (int)(h & ~1u);
    scene.Rgb.assign((size_t)scene.Width * scene.Height * 3, 0);
    std::vector<uint8_t> line(TIFFScanlineSize(t));
    const double maxv = bps == 16 ? 65535.0 : 255.0;
    // One entry per possible sample value, so the transfer function runs at most 65536 times
    // instead of once per sample.
    std::vector<float> lut(bps == 16 ? 65536 : 256);
    for (size_t i = 0; i < lut.size(); ++i)
        lut[i] = (float)(linear ? i / maxv : k7r::DecodeTransfer(2, i / maxv));
    for (int y = 0; y < scene.Height; ++y) {
        if (TIFFReadScanline(t, line.data(), (uint32_t)y, 0) < 0) {
            TIFFClose(t);
            return Fail(error, "TIFF read error");
        }
        for (int x = 0; x < scene.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Stepping by spp skips extra channels such as alpha.
                size_t i = (size_t)x * spp + c;
                unsigned v = bps == 16 ? ((const uint16_t*)line.data())[i] : line[i];
                scene.Rgb[((size_t)y * scene.Width + x) * 3 + c] = lut[v];
            }
    }
    TIFFClose(t);
    return true;
}

// Writes 16-bit samples through the transfer curve that LoadTiffScene undoes, so the file should
// be loaded again with linear set to false.
bool SaveTiffScene(const std::string& path, const Scene& scene, std::string* error) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return Fail(error, "cannot write TIFF " + path);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, (uint32_t)scene.Width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, (uint32_t)scene.Height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // The predictor belongs to the codec, so libtiff accepts this tag only once the compression
    // has been set.
    TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> line((size_t)scene.Width * 3);
    for (int y = 0; y < scene.Height; ++y) {
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = (uint16_t)lround(k7r::EncodeTransfer(2, scene.Rgb[(size_t)y * scene.Width * 3 + i]) * 65535);
        if (TIFFWriteScanline(t, line.data(), (uint32_t)y, 0) < 0) {
            TIFFClose(t);
            return Fail(error, "TIFF write error");
        }
    }
    TIFFClose(t);
    return true;
}

// ---- JPEG ----

bool EncodePreviewJpeg(const Scene& scene, const Options& o, std::vector<uint8_t>& jpeg, std::string* error) {
    const int side = std::max(scene.Width, scene.Height);
    // Rounds up so the longer side never exceeds JpegMaxSide: 4000 with a limit of 1600 gives
    // (4000 + 1599) / 1600 = 3 and a width of 1333. Small scenes keep factor 1, and pixels that do
    // not fill a whole block at the right or bottom are left out.
    const int f = std::max(1, (side + o.JpegMaxSide - 1) / o.JpegMaxSide);
    const int jw = scene.Width / f, jh = scene.Height / f;
    std::vector<uint8_t> rgb((size_t)jw * jh * 3);
    // Has 4097 entries so that index 4096 stands for exactly 1.0.
    std::vector<uint8_t> lut(4097);
    for (int i = 0; i <= 4096; ++i) lut[i] = (uint8_t)lround(k7r::EncodeTransfer(2, i / 4096.0) * 255);
    for (int y = 0; y < jh; ++y)
        for (int x = 0; x < jw; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i) s += scene.At(x * f + i, y * f + j)[c];
                // The average is taken in linear light and encoded afterwards; averaging encoded
                // values would darken fine contrasty detail.
                s /= f * f;
                int idx = s <= 0 ? 0 : s >= 1 ? 4096 : (int)(s * 4096 + 0.5);
                rgb[((size_t)y * jw + x) * 3 + c] = lut[idx];
            }
    std::vector<uint8_t> exif = BuildExif(o, jw, jh);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // With a null pointer libjpeg allocates the output buffer itself. It belongs to this function,
    // and jpeg_destroy_compress does not release it, hence the free below.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = (JDIMENSION)jw;
    cinfo.image_height = (JDIMENSION)jh;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set beforehand and resets the other parameters, so the JFIF
    // switch and the quality have to follow it.
    jpeg_set_defaults(&cinfo);
    // Without the JFIF segment the Exif segment comes directly after the start marker, where Exif
    // expects it.
    cinfo.write_JFIF_header = FALSE;
    jpeg_set_quality(&cinfo, o.JpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), (unsigned)exif.size());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[(size_t)cinfo.next_scanline * jw * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The pointer and size are final only after jpeg_finish_compress, and the bytes must be copied
    // before the buffer is freed.
    jpeg.assign(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    free(mem);
    if (jpeg.size() < 4) return Fail(error, "JPEG encoding failed");
    return true;
}

// ---- The K7R file ----

bool BuildK7R(const Scene& scene, const Options& o, std::vector<uint8_t>& file, std::string* error) {
    using namespace k7r;
    if (scene.Width < 8 || scene.Height < 8 || (scene.Width & 1) || (scene.Height & 1))
        return Fail(error, "scene size must be even and at least 8 x 8");
    if (o.Bits < 12 || o.Bits > 14) return Fail(error, "bits must be 12 to 14");
    const int maxv = (1 << o.Bits) - 1;
    // A negative level asks for the default. At 14 bits these are 64 << 2 = 256 for black and
    // 16383 for white.
    const int black = o.Black >= 0 ? o.Black : 64 << (o.Bits - 12);
    const int white = o.White >= 0 ? o.White : maxv;
    if (white > maxv || white - black < 256) return Fail(error, "bad black or white level");

    uint8_t cfa[4];
    // The pattern lists the 2 x 2 cell row by row. The codes also serve as indexes into the red,
    // green and blue arrays below.
    for (int i = 0; i < 4; ++i) cfa[i] = o.Cfa[i] == 'R' ? CFA_RED : o.Cfa[i] == 'G' ? CFA_GREEN : CFA_BLUE;

    // White balance of every name.
    std::vector<WhiteBalanceEntry> table;
    const char* presets[] = {"Sunlight", "Shade", "Overcast", "Incandescent", "Fluorescent", "Flash", "Custom"};
    for (const char* n : presets) {
        WhiteBalanceEntry e;
        e.Name = n;
        MultipliersForKelvin(o, KelvinOf(o, n), e.Multipliers);
        table.push_back(e);
    }
    double asShot[3];
    // These gains describe the light on the scene, and the sampling loop divides by them. For
    // "Auto" they are those of the default 5200 K until the measured ones take their place after
    // the loop.
    MultipliersForKelvin(o, KelvinOf(o, o.WhiteBalance), asShot);

    // Sensor: scene -> XYZ -> balanced camera -> raw under the scene's light.
    double c2x[9];
    CameraToXyz(c2x);
    // Derived from the rounded matrix instead of kCameraMix directly, so that the stored matrix
    // inverts it closely.
    Mat3 toCam = Mat3::FromArray(c2x).Inverse() * SrgbToXyz();
    const double range = white - black;
    // Each stop of headroom halves the recorded signal: with one stop, scene value 1.0 lands at
    // half the range and 2.0 just reaches white. The same number is stored as baseline exposure.
    const double expo = pow(2.0, -o.HeadroomStops);
    const double s = std::max(0.25, o.Iso / 100.0);
    const double bitScale = pow(2.0, o.Bits - 12);
    // The value read is a standard deviation and shot a variance per signal unit, so ISO 400
    // doubles the first and quadruples the second, which scales both variances by 4. Both also
    // follow the bit depth, keeping the noise the same relative to the range.
    const double read = o.ReadNoise * bitScale * sqrt(s), shot = o.ShotNoise * bitScale * s;
    std::vector<uint16_t> samples((size_t)scene.Width * scene.Height);
    Rng rng(o.Seed);
    double sum[3] = {0, 0, 0};
    size_t cnt[3] = {0, 0, 0};
    // The optical low-pass filter: a separable Gaussian, rows blurred
    // horizontally into a ring, then vertically for the row being sampled.
    const int W = scene.Width, Hh = scene.Height;
    // Three standard deviations cover practically the whole Gaussian: a blur of 0.7 gives a radius
    // of 3 and 7 taps. Blur of 0.05 or less skips the filter.
    const int rad = o.Blur > 0.05 ? (int)ceil(3 * o.Blur) : 0;
    std::vector<float> kern(2 * rad + 1, 1.0f);
    if (rad) {
        double sum = 0;
        for (int k = -rad; k <= rad; ++k) sum += kern[k + rad] = (float)exp(-0.5 * k * k / (o.Blur * o.Blur));
        // Weights that add up to 1 leave the brightness of flat areas unchanged.
        for (float& k : kern) k = (float)(k / sum);
    }
    // The ring holds as many rows as the vertical kernel spans. Neighbouring rows fall into
    // different slots by y % ringN, so each scene row is blurred horizontally just once.
    const int ringN = 2 * rad + 1;
    std::vector<float> ring((size_t)ringN * W * 3), blurred((size_t)W * 3);
    // Records which scene row a slot holds; -1 matches no row and marks it empty.
    std::vector<int> ringRow(ringN, -1);
    // Returns the horizontally blurred row y, computing it only if its slot holds another row. The
    // pointer is valid until a row ringN away claims the slot, so it is used at once and not kept.
    auto hrow = [&](int y) -> const float* {
        int slot = y % ringN;
        float* dst = &ring[(size_t)slot * W * 3];
        if (ringRow[slot] == y) return dst;
        ringRow[slot] = y;
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                float a = 0;
                for (int k = -rad; k <= rad; ++k) a += kern[k + rad] * scene.At(std::max(0, std::min(W - 1, x + k)), y)[c];
                dst[x * 3 + c] = a;
            }
        return dst;
    };
    for (int y = 0; y < scene.Height; ++y) {
        const float* rowSrc;
        if (rad) {
            std::fill(blurred.begin(), blurred.end(), 0.0f);
            for (int k = -rad; k <= rad; ++k) {
                // Beyond the top and bottom the edge row is repeated, as the columns are in hrow,
                // so borders do not darken.
                const float* h = hrow(std::max(0, std::min(Hh - 1, y + k)));
                for (size_t i = 0; i < blurred.size(); ++i) blurred[i] += kern[k + rad] * h[i];
            }
            rowSrc = blurred.data();
        } else {
            rowSrc = scene.At(0, y);
        }
        for (int x = 0; x < scene.Width; ++x) {
            int c = cfa[(x & 1) + 2 * (y & 1)];
            const float* p = rowSrc + (size_t)x * 3;
            double in[3] = {p[0], p[1], p[2]}, cam[3];
            toCam.Apply(in, cam);
            // The matrix yields balanced values, and dividing by the gain undoes the balance to
            // get what the sensor would record. Negative results from saturated colours are cut to
            // zero.
            double v = std::max(0.0, cam[c]) / asShot[c] * expo;
            double dn = v * range;
            // Independent noise sources add as variances, hence the sum under the root. Gauss is
            // called for every pixel, even with zero noise, so the random sequence depends only on
            // the seed and the pixel order.
            double noisy = black + dn + rng.Gauss() * sqrt(read * read + shot * std::max(0.0, dn));
            int q = (int)lround(noisy);
            // The upper limit is the white level, not the largest code. The lower limit is 0, so
            // noise can fall below black and dark areas are not lifted on average.
            q = std::max(0, std::min(white, q));
            samples[(size_t)y * scene.Width + x] = (uint16_t)q;
            // Samples at or next to clipping no longer show the true channel ratio and would pull
            // the grey average off.
            if (q < white - 1) {
                sum[c] += q - black;
                cnt[c]++;
            }
        }
    }
    // The camera's own automatic white balance: grey world on the raw data.
    WhiteBalanceEntry autoWb;
    autoWb.Name = "Auto";
    double mean[3];
    // A channel without usable samples counts as 1, and the small floor prevents a division by
    // zero when the mean is at or below black.
    for (int c = 0; c < 3; ++c) mean[c] = cnt[c] ? std::max(1e-3, sum[c] / cnt[c]) : 1.0;
    // Brings red and blue to the green mean, limited to 0.1 to 19. Means of 500, 1000 and 800 give
    // gains of 2, 1 and 1.25.
    for (int c = 0; c < 3; ++c) autoWb.Multipliers[c] = std::max(0.1, std::min(19.0, mean[1] / mean[c]));
    table.push_back(autoWb);
    // Has to come after the sampling loop, which still needed the gains of the light, and before
    // the two entries below, which copy the as-shot gains.
    if (o.WhiteBalance == "Auto") memcpy(asShot, autoWb.Multipliers, sizeof asShot);
    WhiteBalanceEntry mono{"Monochrome", {asShot[0], asShot[1], asShot[2]}};
    WhiteBalanceEntry orig{"Original", {asShot[0], asShot[1], asShot[2]}};
    table.push_back(mono);
    table.push_back(orig);

    std::vector<uint8_t> stored =
        PackMosaic(samples.data(), scene.Width, scene.Height, o.Bits, o.Packed ? STORAGE_PACKED : STORAGE_UNPACKED16);
    std::vector<uint8_t> jpeg;
    // The preview is made from the scene itself, so it shows neither the sensor noise nor the blur
    // or the white balance.
    if (!EncodePreviewJpeg(scene, o, jpeg, error)) return false;

    PropertyList props = o.Props;
    // Options can be filled directly without passing through ApplyMetadataText, so all properties
    // are checked here before they are encoded.
    for (const auto& it : props.Items())
        if (!IsValidPropertyName(it.first) || !IsValidPropertyValue(it.second))
            return Fail(error, "bad property " + it.first);

    std::vector<OutputEntry> e;
    e.push_back(MakeLong(TAG_SENSOR_WIDTH, (uint32_t)scene.Width));
    e.push_back(MakeLong(TAG_SENSOR_HEIGHT, (uint32_t)scene.Height));
    e.push_back(MakeShorts(TAG_BITS_PER_SAMPLE, {(uint16_t)o.Bits}));
    e.push_back(MakeShorts(TAG_MOSAIC_STORAGE, {(uint16_t)(o.Packed ? STORAGE_PACKED : STORAGE_UNPACKED16)}));
    e.push_back(MakeBytes(TAG_CFA_PATTERN, TYPE_BYTE, {cfa[0], cfa[1], cfa[2], cfa[3]}));
    e.push_back(MakeShorts(TAG_BLACK_LEVEL, {(uint16_t)black, (uint16_t)black, (uint16_t)black, (uint16_t)black}));
    e.push_back(MakeShorts(TAG_WHITE_LEVEL, {(uint16_t)white}));
    e.push_back(MakeBytes(TAG_MOSAIC, TYPE_UNDEFINED, stored));
    // Computed over the bytes as stored, after packing, so it can be checked without unpacking the
    // samples.
    e.push_back(MakeLong(TAG_MOSAIC_CRC, Crc32(stored.data(), stored.size())));
    e.push_back(MakeSRationals(TAG_CAMERA_TO_XYZ, std::vector<double>(c2x, c2x + 9), 10000));
    e.push_back(MakeSRationals(TAG_BASELINE_EXPOSURE, {o.HeadroomStops}, 1000));
    e.push_back(MakeBytes(TAG_WHITE_BALANCE_TABLE, TYPE_UNDEFINED, EncodeWhiteBalanceTable(table)));
    e.push_back(MakeBytes(TAG_PREVIEW_JPEG, TYPE_UNDEFINED, jpeg));
    e.push_back(MakeLong(TAG_PREVIEW_JPEG_CRC, Crc32(jpeg.data(), jpeg.size())));
    e.push_back(MakeBytes(TAG_PROPERTY_BLOCK, TYPE_UNDEFINED, EncodePropertyBlock(props)));
    return BuildRawFile(e, file, error);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first so the file is closed even after a short write. Its result counts because
    // buffered data may fail to reach the disk only at this point.
    ok = (fclose(f) == 0) && ok;
    // A partly written file is removed so that it cannot be mistaken for a complete one.
    if (!ok) remove(path.c_str());
    return ok;
}

bool WriteK7RFile(const std::string& path, const Scene& scene, const Options& o, std::string* error) {
    std::vector<uint8_t> file;
    // Everything is built in memory before the path is opened, so a rejected scene or option
    // leaves an existing file untouched.
    if (!BuildK7R(scene, o, file, error)) return false;
    if (!WriteBytes(path, file)) return Fail(error, "cannot write " + path);
    return true;
}

}  // namespace k7rw
