// The exported functions of the SDK: the session table and every call.
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "K7RSDK.h"
#include "k7r_color.h"
#include "k7r_develop.h"
#include "k7r_format.h"
#include "k7r_session.h"

namespace k7r {

// Keeps a table of image sessions behind numeric handles and offers them as C calls that answer 0
// on failure. K7RCreateSession only records a path; K7RGetImageProperties then parses the file and
// fills the session's properties, adjustments and size. Setters change the current values and mark
// properties as dirty, the process calls turn those values into a DevelopResult that
// K7RGetDataBufferInfo exposes, and K7RUpdateImageFileProps writes the dirty properties back.
// g_TableLock guards the table and the counts, while a session's own lock guards the rest of its
// state, apart from the atomic Cancel.
const char* const kPropExposure = "rpExposureCompensation";
const char* const kPropContrast = "rpContrast";
const char* const kPropBlackness = "rpShadow";
const char* const kPropHighlight = "rpHighlight";
const char* const kPropSaturation = "rpSaturation";
const char* const kPropSharpness = "rpSharpness";
const char* const kPropFillLight = "rpFillFlash";
const char* const kPropColorAdjust = "rpColorAdjust";
const char* const kPropColorSpace = "rpColorSpace";
const char* const kPropHighPrecision = "rpHighPrecision";

// Works in hundredths of a log10 unit relative to the largest gain, which therefore becomes 0.
// Gains 2, 1, 1 give "0C30M30Y", since 100 * log10(2) is 30.1. Only the ratios survive: 2, 2, 2
// becomes "0C0M0Y" and reads back as 1, 1, 1. The gains must be above zero.
std::string GainsToColorAdjustText(double r, double g, double b) {
    double m = std::max(r, std::max(g, b));
    long v[3];
    const double gains[3] = {r, g, b};
    // The cast truncates, so the 0.3 keeps a value such as 29.9999, left by rounding in pow and
    // log10, from dropping to 29 when text is read and written again.
    for (int c = 0; c < 3; ++c) v[c] = (long)(0.3 - 100.0 * log10(gains[c] / m));
    char text[64];
    snprintf(text, sizeof text, "%ldC%ldM%ldY", v[0], v[1], v[2]);
    return text;
}

// Number first, then its letter; a repeated letter overwrites the earlier value. The gains are
// written even when the result is false, and are then 1, 1, 1. "0C30M30Y" gives 1, 0.501, 0.501.
bool ColorAdjustTextToGains(const std::string& text, double gains[3]) {
    long v[3] = {0, 0, 0}, num = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing long, which has 32 bits on
            // Windows.
            num = std::min(num * 10 + (c - '0'), 100000L);
        } else if (c == 'C' || c == 'M' || c == 'Y') {
            v[c == 'C' ? 0 : c == 'M' ? 1 : 2] = num;
            num = 0;
            any = true;
        } else {
            // Another character, a minus sign or a space for instance, drops the digits read so
            // far, so "-30C" counts as 30.
            num = 0;
        }
    }
    for (int c = 0; c < 3; ++c) gains[c] = pow(10.0, -v[c] * 0.01);
    return any;
}

}  // namespace k7r

using namespace k7r;

namespace {

// The order must match kAdjustNames below and the array in GetAuto, because the same index is used
// for all three and for Session::Adjust.
enum AdjustIndex { ADJ_EXPOSURE, ADJ_CONTRAST, ADJ_BLACKNESS, ADJ_HIGHLIGHT, ADJ_SATURATION, ADJ_SHARPNESS, ADJ_FILL, ADJ_COUNT };
const char* const kAdjustNames[ADJ_COUNT] = {kPropExposure,   kPropContrast,   kPropBlackness, kPropHighlight,
                                             kPropSaturation, kPropSharpness, kPropFillLight};

struct Session {
    // Guarded by the table lock.
    int Refs = 1;
    // Calls now working on the session. It is deleted only when both Refs and Pins are 0.
    int Pins = 0;

    // A critical section lets its owning thread in again, so a callback that calls the SDK on the
    // developing thread is not held back here; the Developing flag is what refuses such calls.
    CRITICAL_SECTION Lock;
    std::string Path;
    bool Loaded = false;
    bool Developing = false;
    RawFileInfo Info;
    PropertyList FileProps;
    PropertyList Props;
    // Names changed since the last read or write of the file; K7RUpdateImageFileProps sends just
    // these.
    std::set<std::string> Dirty;

    double Adjust[ADJ_COUNT] = {0};
    double Gains[3] = {1, 1, 1};
    int ColorSpace = 2;
    bool HighPrecision = false;
    bool AutoMode = false;
    std::string WbOverride;
    // Atomic because K7RCancelProcessImage sets it without taking Lock, while a develop on another
    // thread holds it.
    std::atomic<bool> Cancel{false};

    Mosaic Raw;
    DevelopResult Result;
    bool HasResult = false;

    bool AutoValid = false;
    // The white balance multipliers and the monochrome flag that Auto was computed for; another
    // key makes EnsureAuto compute again.
    double AutoKey[4] = {0};
    AutoValues Auto;

    Session() { InitializeCriticalSection(&Lock); }
    ~Session() { DeleteCriticalSection(&Lock); }
};

// A table place that outlives its sessions. Gen goes up when a session leaves, so old handles to
// the place stop matching.
struct Slot {
    Session* S = nullptr;
    uint16_t Gen = 1;
};

std::mutex g_TableLock;
std::vector<Slot> g_Slots;
std::vector<uint32_t> g_Free;
// A handle keeps index + 1 in its low 16 bits, so the highest value used is 0xFFFE and 0 stays
// free to mean no session.
const uint32_t kMaxSessions = 0xFFFE;

// Splits a handle into generation (high half) and index + 1 (low half): 0x00020001 is the second
// generation of slot 0. The caller must hold g_TableLock, and the pointer stays good after
// unlocking only if a pin or reference was taken meanwhile.
Session* Lookup(K7RSESSION h, uint32_t* index = nullptr) {
    uint32_t idx = (h & 0xFFFF);
    uint16_t gen = (uint16_t)(h >> 16);
    if (idx == 0 || gen == 0) return nullptr;
    --idx;
    if (idx >= g_Slots.size()) return nullptr;
    Slot& s = g_Slots[idx];
    if (!s.S || s.Gen != gen) return nullptr;
    if (index) *index = idx;
    return s.S;
}

// Holds a session for the length of a call: a pin keeps it alive even when
// another thread drops its last reference meanwhile; the session's lock
// keeps calls on it one at a time.
class Pinned {
public:
    explicit Pinned(K7RSESSION h, bool lock = true) {
        {
            // The table lock is let go before the session lock is awaited. Otherwise one long
            // develop would block calls on all other sessions too.
            std::lock_guard<std::mutex> g(g_TableLock);
            m_S = Lookup(h);
            if (m_S) m_S->Pins++;
        }
        if (m_S && lock) {
            EnterCriticalSection(&m_S->Lock);
            m_Locked = true;
        }
    }
    ~Pinned() {
        if (!m_S) return;
        // Must come before the pin is given up: once Pins drops, another thread may delete the
        // session and its critical section with it.
        if (m_Locked) LeaveCriticalSection(&m_S->Lock);
        bool del = false;
        {
            std::lock_guard<std::mutex> g(g_TableLock);
            m_S->Pins--;
            // Decided under the table lock, so one thread alone sees both counts reach 0. With
            // Refs at 0 the slot is already empty and Lookup can add no new pin.
            del = m_S->Refs == 0 && m_S->Pins == 0;
        }
        if (del) delete m_S;
    }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
    explicit operator bool() const { return m_S != nullptr; }
    Session* operator->() const { return m_S; }
    Session& operator*() const { return *m_S; }

private:
    Session* m_S = nullptr;
    bool m_Locked = false;
};

// Accepts 1 to 259 characters; strnlen stops at MAX_PATH, so an unterminated string is not read
// further.
bool ValidPath(const char* path) {
    if (!path || !path[0]) return false;
    size_t n = strnlen(path, MAX_PATH);
    return n < MAX_PATH;
}

// Three decimals with trailing zeros cut: 1.5 gives "1.5", 2 gives "2", and -0.0004 goes through
// "-0.000" and "-0" to "0". SetAdjust clamps to -2..2 beforehand, so the buffer is ample.
std::string FormatValue(double v) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", v);
    std::string s = text;
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// v == v is false for NaN, and the bounds refuse both infinities.
bool Finite(double v) { return v == v && v > -1e300 && v < 1e300; }
double ClampAdjust(double v) { return v < -2.0 ? -2.0 : v > 2.0 ? 2.0 : v; }

void SetSessionProperty(Session& s, const std::string& name, const std::string& value) {
    s.Props.Set(name, value);
    s.Dirty.insert(name);
}

// The adjustments the file holds, made current.
void AdjustmentsFromProps(Session& s, const PropertyList& props) {
    for (int i = 0; i < ADJ_COUNT; ++i) {
        const std::string* v = props.Find(kAdjustNames[i]);
        double x = v ? atof(v->c_str()) : 0.0;
        // Stored text can hold anything: a missing, unreadable or non-finite number counts as 0,
        // and 5 is cut to 2.
        s.Adjust[i] = Finite(x) ? ClampAdjust(x) : 0.0;
    }
    s.Gains[0] = s.Gains[1] = s.Gains[2] = 1.0;
    if (const std::string* v = props.Find(kPropColorAdjust)) ColorAdjustTextToGains(*v, s.Gains);
}

// Makes s.Info the whole truth of the session: unsaved properties, manual settings, automatic
// mode, white balance override, mosaic, result and automatic values all go. Values set before
// K7RGetImageProperties are therefore lost when it runs.
void ResetFromFile(Session& s) {
    s.FileProps = s.Info.Properties;
    s.Props = s.Info.Properties;
    s.Dirty.clear();
    AdjustmentsFromProps(s, s.FileProps);
    s.ColorSpace = 2;
    if (const std::string* v = s.FileProps.Find(kPropColorSpace)) {
        int cs = atoi(v->c_str());
        if (cs >= 0 && cs < kColorSpaceCount) s.ColorSpace = cs;
    }
    s.HighPrecision = false;
    if (const std::string* v = s.FileProps.Find(kPropHighPrecision)) s.HighPrecision = atoi(v->c_str()) != 0;
    s.AutoMode = false;
    s.WbOverride.clear();
    s.Raw = Mosaic();
    s.Result = DevelopResult();
    s.HasResult = false;
    s.AutoValid = false;
}

// Brings the angle into 0..359 first, so -90 becomes 270 and 450 becomes 90; angles that are no
// quarter turn count as 0. It reads Props, so a rotation set but not yet written to the file
// already applies.
int Rotation(const Session& s) {
    const std::string* v = s.Props.Find("ROTATION");
    if (!v) return 0;
    int r = atoi(v->c_str());
    r = ((r % 360) + 360) % 360;
    return (r == 90 || r == 180 || r == 270) ? r : 0;
}

// The override wins over WB_DESC. An unknown name, or "Original", is looked up through
// WB_DESC_ORIG, then come the entry called "Original" and the first entry in the list. The result
// is null only when the file has no entries. It may point into s.Info, so it must not be kept
// across a new read.
const WhiteBalanceEntry* ResolveWhiteBalance(const Session& s, bool& mono) {
    std::string name = s.WbOverride;
    if (name.empty()) {
        const std::string* v = s.Props.Find("WB_DESC");
        if (v) name = *v;
    }
    // Taken from the requested name, so the develop is monochrome even when the multipliers come
    // from a fallback entry.
    mono = name == "Monochrome";
    const WhiteBalanceEntry* e = s.Info.FindWhiteBalance(name);
    if (!e || name == "Original") {
        const std::string* orig = s.Props.Find("WB_DESC_ORIG");
        if (orig) {
            const WhiteBalanceEntry* o = s.Info.FindWhiteBalance(*orig);
            if (o) e = o;
        }
    }
    if (!e) e = s.Info.FindWhiteBalance("Original");
    if (!e && !s.Info.WhiteBalance.empty()) e = &s.Info.WhiteBalance[0];
    return e;
}

// The unpacked mosaic, read from the file on first use and kept until the
// session reads the file again. LoadMosaic checks the stored bytes against the
// file's MosaicCRC once, here; a damaged mosaic fails every develop.
bool EnsureMosaic(Session& s) {
    if (!s.Loaded) return false;
    if (!s.Raw.Empty()) return true;
    HANDLE h = CreateFileA(s.Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FileSource src(h);
    RawFileInfo info;
    // The file is parsed again because it may have been rewritten since s.Info was read; offsets
    // come from the fresh info, and a picture of another size is refused.
    bool ok = ParseRawFile(src, info, nullptr) && info.Width == s.Info.Width && info.Height == s.Info.Height &&
              LoadMosaic(src, info, s.Raw, nullptr);
    CloseHandle(h);
    // Leaves no partly filled mosaic that the Empty test above could take for a loaded one, so the
    // next call reads again.
    if (!ok) s.Raw = Mosaic();
    return ok;
}

// The settings of a develop on this session (auto values when automatic).
bool BuildSettings(Session& s, DevelopSettings& d);

// Starts from default settings plus the white balance, so the manual adjustments, gains and colour
// space have no influence on the automatic values, and changing them keeps the cache valid.
bool EnsureAuto(Session& s) {
    DevelopSettings d;
    bool mono = false;
    const WhiteBalanceEntry* wb = ResolveWhiteBalance(s, mono);
    if (!wb) return false;
    double key[4] = {wb->Multipliers[0], wb->Multipliers[1], wb->Multipliers[2], mono ? 1.0 : 0.0};
    if (s.AutoValid && memcmp(key, s.AutoKey, sizeof key) == 0) return true;
    if (!EnsureMosaic(s)) return false;
    memcpy(d.WhiteBalance, wb->Multipliers, sizeof d.WhiteBalance);
    d.Monochrome = mono;
    if (!ComputeAutoValues(s.Raw, d, s.Auto)) return false;
    memcpy(s.AutoKey, key, sizeof key);
    s.AutoValid = true;
    return true;
}

// Takes either all the adjustments and gains from Auto or all from the manual values, never a
// mixture. White balance and colour space apply in both modes.
bool BuildSettings(Session& s, DevelopSettings& d) {
    bool mono = false;
    const WhiteBalanceEntry* wb = ResolveWhiteBalance(s, mono);
    if (!wb) return false;
    memcpy(d.WhiteBalance, wb->Multipliers, sizeof d.WhiteBalance);
    d.Monochrome = mono;
    d.ColorSpace = s.ColorSpace;
    if (s.AutoMode) {
        if (!EnsureAuto(s)) return false;
        d.Exposure = s.Auto.Exposure;
        d.Contrast = s.Auto.Contrast;
        d.Blackness = s.Auto.Blackness;
        d.Highlight = s.Auto.Highlight;
        d.Saturation = s.Auto.Saturation;
        d.Sharpness = s.Auto.Sharpness;
        d.FillLight = s.Auto.FillLight;
        memcpy(d.Gains, s.Auto.Gains, sizeof d.Gains);
    } else {
        d.Exposure = s.Adjust[ADJ_EXPOSURE];
        d.Contrast = s.Adjust[ADJ_CONTRAST];
        d.Blackness = s.Adjust[ADJ_BLACKNESS];
        d.Highlight = s.Adjust[ADJ_HIGHLIGHT];
        d.Saturation = s.Adjust[ADJ_SATURATION];
        d.Sharpness = s.Adjust[ADJ_SHARPNESS];
        d.FillLight = s.Adjust[ADJ_FILL];
        memcpy(d.Gains, s.Gains, sizeof d.Gains);
    }
    return true;
}

// A develop that cannot start still ends the previous result.
void DropResult(Session& s) {
    // A process call made from inside a running develop must not touch the state of the outer one;
    // RunDevelop then refuses it.
    if (s.Developing) return;
    s.Result = DevelopResult();
    s.HasResult = false;
}

// Runs on the caller's thread with the session lock held throughout. The old result is gone from
// the start, so a failed or cancelled develop leaves none.
int RunDevelop(Session& s, K7RProgressProc progress, void* context, DevelopRequest req) {
    if (s.Developing || !s.Loaded) return 0;
    DropResult(s);
    // Cleared before the mosaic is loaded: a cancel during loading still counts, while one sent
    // before this call is forgotten.
    s.Cancel = false;
    DevelopSettings d;
    if (!EnsureMosaic(s) || !BuildSettings(s, d)) return 0;
    DevelopProgressSink sink;
    sink.Cancel = &s.Cancel;
    if (progress) sink.Report = [&](int pos) { progress(context, (int16_t)pos); };
    s.Developing = true;
    // Filled apart from s.Result and moved in only on success, so a partial picture is not
    // exposed.
    DevelopResult result;
    bool ok = Develop(s.Raw, d, req, result, &sink) && !s.Cancel.load();
    s.Developing = false;
    if (!ok) return 0;
    s.Result = std::move(result);
    s.HasResult = true;
    return 1;
}

// Adjust keeps the clamped value in full, the property only three decimals: 0.12345 is developed
// as such now, but is stored as "0.123" and comes back so from the file.
int SetAdjust(K7RSESSION h, int which, double value) {
    Pinned s(h);
    if (!s || !Finite(value)) return 0;
    value = ClampAdjust(value);
    s->Adjust[which] = value;
    // A manual value ends automatic mode as a whole; the other adjustments go back to their own
    // manual values, not to the automatic ones.
    s->AutoMode = false;
    SetSessionProperty(*s, kAdjustNames[which], FormatValue(value));
    return 1;
}

// Works whether or not automatic mode is on. The first call may load the mosaic and be slow; later
// ones use the cache while the white balance stays the same.
int GetAuto(K7RSESSION h, int which, double* out) {
    Pinned s(h);
    if (!s || !out || !s->Loaded || s->Developing || !EnsureAuto(*s)) return 0;
    const AutoValues& a = s->Auto;
    const double v[ADJ_COUNT] = {a.Exposure, a.Contrast, a.Blackness, a.Highlight, a.Saturation, a.Sharpness, a.FillLight};
    *out = v[which];
    return 1;
}

// Nothing thrown inside (an allocation that fails) may leave a C export.
template <class F>
auto Guard(F&& f) -> decltype(f()) {
    // Locals of f, such as Pinned and lock guards, are unwound before the catch, so locks and pins
    // are released when 0 is returned.
    try {
        return f();
    } catch (...) {
        return decltype(f())();
    }
}

}  // namespace

extern "C" {

K7RSESSION K7RCreateSession(const char* path) {
    return Guard([&]() -> K7RSESSION {
        if (!ValidPath(path)) return 0;
        // The unique_ptr owns the session until the slot takes it, so a full table or a failed
        // allocation frees it again.
        std::unique_ptr<Session> s(new Session());
        s->Path = path;
        std::lock_guard<std::mutex> g(g_TableLock);
        uint32_t idx;
        if (!g_Free.empty()) {
            idx = g_Free.back();
            g_Free.pop_back();
        } else {
            if (g_Slots.size() >= kMaxSessions) return 0;
            g_Slots.push_back(Slot());
            idx = (uint32_t)g_Slots.size() - 1;
        }
        g_Slots[idx].S = s.release();
        // The first session gets 0x00010001; after it is destroyed, the next one in that slot gets
        // 0x00020001.
        return ((uint32_t)g_Slots[idx].Gen << 16) | (idx + 1);
    });
}

int K7RRetainSession(K7RSESSION h) {
    return Guard([&]() -> int {
        std::lock_guard<std::mutex> g(g_TableLock);
        Session* s = Lookup(h);
        // Stops the signed count well before it could overflow.
        if (!s || s->Refs >= 0x7FFFFFF0) return 0;
        s->Refs++;
        return 1;
    });
}

// Drops one reference. With the last one the handle is dead at once, even if a call still runs;
// the session is then deleted by the Pinned that leaves last.
int K7RDestroySession(K7RSESSION h) {
    return Guard([&]() -> int {
        Session* del = nullptr;
        {
            std::lock_guard<std::mutex> g(g_TableLock);
            uint32_t idx;
            Session* s = Lookup(h, &idx);
            if (!s) return 0;
            if (--s->Refs == 0) {
                Slot& slot = g_Slots[idx];
                slot.S = nullptr;
                // Skips 0 on wrapping, since Lookup treats generation 0 as no handle.
                slot.Gen = (uint16_t)(slot.Gen == 0xFFFF ? 1 : slot.Gen + 1);
                g_Free.push_back(idx);
                if (s->Pins == 0) del = s;
            }
        }
        delete del;
        return 1;
    });
}

// Changes only the path. Info, properties and a loaded mosaic stay as they are until
// K7RGetImageProperties reads the new file, while later file access already goes to the new path.
int K7RSetFileName(K7RSESSION h, const char* path) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !ValidPath(path) || s->Developing) return 0;
        s->Path = path;
        return 1;
    });
}

// Needed before developing or reading properties. It is refused during a develop because it would
// replace the mosaic in use.
int K7RGetImageProperties(K7RSESSION h) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || s->Developing) return 0;
        HANDLE f = CreateFileA(s->Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        // Set before the open is checked: a file that cannot be opened leaves the session
        // unloaded, though its old result is kept. A file that fails to parse clears that too.
        s->Loaded = false;
        if (f == INVALID_HANDLE_VALUE) return 0;
        FileSource src(f);
        RawFileInfo info;
        bool ok = ParseRawFile(src, info, nullptr);
        CloseHandle(f);
        if (!ok) {
            s->Info = RawFileInfo();
            ResetFromFile(*s);
            return 0;
        }
        s->Info = std::move(info);
        ResetFromFile(*s);
        s->Loaded = true;
        return 1;
    });
}

int K7RImageWidth(K7RSESSION h) {
    return Guard([&]() -> int {
        Pinned s(h);
        return s && s->Loaded ? (int)s->Info.Width : 0;
    });
}

int K7RImageHeight(K7RSESSION h) {
    return Guard([&]() -> int {
        Pinned s(h);
        return s && s->Loaded ? (int)s->Info.Height : 0;
    });
}

int K7RGetImagePixelType(K7RSESSION h) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s) return 0;
        // The finished picture decides, not the flag: after K7RSetHighPrecision the answer changes
        // only once the result is dropped or replaced.
        if (s->HasResult) return s->Result.PixelType;
        return s->HighPrecision ? K7R_PIXEL_RGB48 : K7R_PIXEL_RGB24;
    });
}

int K7RGetProperty(K7RSESSION h, const char* name, char* text) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !name || !text || !s->Loaded) return 0;
        // Reading one character past the limit keeps an overlong name overlong, so it cannot match
        // a stored name by being shortened.
        std::string n(name, strnlen(name, kMaxNameLength + 1));
        const std::string* v = s->Props.Find(n);
        if (!v) return 0;
        // The caller's buffer must hold K7R_PROPERTY_TEXT_MAX bytes; longer values are cut to
        // leave room for the final zero.
        size_t len = std::min(v->size(), (size_t)K7R_PROPERTY_TEXT_MAX - 1);
        memcpy(text, v->data(), len);
        text[len] = 0;
        return 1;
    });
}

int K7RSetProperty(K7RSESSION h, const char* name, const char* text) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !name || !text || !s->Loaded) return 0;
        size_t nl = strnlen(name, kMaxNameLength + 1), tl = strnlen(text, kMaxValueLength + 1);
        if (nl > kMaxNameLength || tl > kMaxValueLength) return 0;
        std::string n(name, nl), v(text, tl);
        if (!IsValidPropertyName(n) || !IsValidPropertyValue(v)) return 0;
        // A full list still accepts new values for names it already has.
        if (!s->Props.Find(n) && s->Props.Size() >= kMaxProperties) return 0;
        SetSessionProperty(*s, n, v);
        // Stored adjustments set by name are current too.
        for (int i = 0; i < ADJ_COUNT; ++i)
            if (n == kAdjustNames[i]) {
                double x = atof(v.c_str());
                s->Adjust[i] = Finite(x) ? ClampAdjust(x) : 0.0;
            }
        if (n == kPropColorAdjust) ColorAdjustTextToGains(v, s->Gains);
        return 1;
    });
}

// Sends only the changed names, leaving the merge with the file's other properties to
// UpdateFileProperties. If that fails, Dirty is kept and a later call can try again.
int K7RUpdateImageFileProps(K7RSESSION h) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !s->Loaded || s->Developing) return 0;
        PropertyList changes;
        for (const std::string& n : s->Dirty) {
            const std::string* v = s->Props.Find(n);
            if (v) changes.Set(n, *v);
        }
        if (changes.Size() == 0) {
            // Nothing to write: the file is left alone, but it must still be one.
            HANDLE f = CreateFileA(s->Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
            if (f == INVALID_HANDLE_VALUE) return 0;
            FileSource src(f);
            RawFileInfo info;
            bool ok = ParseRawFile(src, info, nullptr);
            CloseHandle(f);
            return ok ? 1 : 0;
        }
        PropertyList merged;
        if (!UpdateFileProperties(s->Path, changes, merged, nullptr)) return 0;
        s->FileProps = merged;
        s->Props = merged;
        s->Dirty.clear();
        return 1;
    });
}

// Goes back to the adjustments of the last read or write without opening the file. Other unsaved
// properties, such as the colour space, stay changed and dirty.
int K7RUseImageFileProps(K7RSESSION h) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !s->Loaded) return 0;
        AdjustmentsFromProps(*s, s->FileProps);
        for (int i = 0; i < ADJ_COUNT; ++i) {
            const std::string* v = s->FileProps.Find(kAdjustNames[i]);
            if (v) s->Props.Set(kAdjustNames[i], *v);
            else s->Props.Remove(kAdjustNames[i]);
            // The value is the file's own again, so the next update has no reason to write it.
            s->Dirty.erase(kAdjustNames[i]);
        }
        if (const std::string* v = s->FileProps.Find(kPropColorAdjust)) s->Props.Set(kPropColorAdjust, *v);
        else s->Props.Remove(kPropColorAdjust);
        s->Dirty.erase(kPropColorAdjust);
        s->AutoMode = false;
        return 1;
    });
}

int K7RSetExposureAdjust(K7RSESSION h, double v) { return Guard([&]() { return SetAdjust(h, ADJ_EXPOSURE, v); }); }
int K7RSetContrastAdjust(K7RSESSION h, double v) { return Guard([&]() { return SetAdjust(h, ADJ_CONTRAST, v); }); }
int K7RSetBlacknessAdjust(K7RSESSION h, double v) { return Guard([&]() { return SetAdjust(h, ADJ_BLACKNESS, v); }); }
int K7RSetHighlightAdjust(K7RSESSION h, double v) { return Guard([&]() { return SetAdjust(h, ADJ_HIGHLIGHT, v); }); }
int K7RSetSaturationAdjust(K7RSESSION h, double v) { return Guard([&]() { return SetAdjust(h, ADJ_SATURATION, v); }); }
int K7RSetSharpnessAdjust(K7RSESSION h, double v) { return Guard([&]() { return SetAdjust(h, ADJ_SHARPNESS, v); }); }
int K7RSetFillLightAdjust(K7RSESSION h, double v) { return Guard([&]() { return SetAdjust(h, ADJ_FILL, v); }); }

// Each gain must be above 0 and at most 100; zero or less has no logarithm for the stored text.
// The session develops with the exact gains, whereas the text keeps rounded ratios only.
int K7RSetColorGains(K7RSESSION h, double r, double g, double b) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s) return 0;
        const double v[3] = {r, g, b};
        for (double x : v)
            if (!Finite(x) || x <= 0.0 || x > 100.0) return 0;
        memcpy(s->Gains, v, sizeof v);
        s->AutoMode = false;
        SetSessionProperty(*s, kPropColorAdjust, GainsToColorAdjustText(r, g, b));
        return 1;
    });
}

// Accepts names known to WhiteBalanceIndex. The override lives in the session alone: it is not
// marked dirty, so it never reaches the file, and the next K7RGetImageProperties clears it.
int K7RSetWhitebalanceOverride(K7RSESSION h, const char* name) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !name) return 0;
        std::string n(name, strnlen(name, 64));
        if (WhiteBalanceIndex(n) < 0) return 0;
        s->WbOverride = n;
        return 1;
    });
}

int K7RSetOutputColorspace(K7RSESSION h, int cs) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || cs < 0 || cs >= kColorSpaceCount) return 0;
        s->ColorSpace = cs;
        SetSessionProperty(*s, kPropColorSpace, std::to_string(cs));
        return 1;
    });
}

int K7RSetHighPrecision(K7RSESSION h, int flag) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s) return 0;
        s->HighPrecision = flag != 0;
        SetSessionProperty(*s, kPropHighPrecision, flag ? "1" : "0");
        return 1;
    });
}

// Only sets the flag; the values are computed when a develop or a K7RGetAuto call needs them. A
// later adjustment or gain setter turns it off again.
int K7REnableAutoProcessing(K7RSESSION h) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s) return 0;
        s->AutoMode = true;
        return 1;
    });
}

int K7RGetAutoExposureAdjust(K7RSESSION h, double* v) { return Guard([&]() { return GetAuto(h, ADJ_EXPOSURE, v); }); }
int K7RGetAutoBlacknessAdjust(K7RSESSION h, double* v) { return Guard([&]() { return GetAuto(h, ADJ_BLACKNESS, v); }); }
int K7RGetAutoContrastAdjust(K7RSESSION h, double* v) { return Guard([&]() { return GetAuto(h, ADJ_CONTRAST, v); }); }
int K7RGetAutoHighlightAdjust(K7RSESSION h, double* v) { return Guard([&]() { return GetAuto(h, ADJ_HIGHLIGHT, v); }); }
int K7RGetAutoSaturationAdjust(K7RSESSION h, double* v) { return Guard([&]() { return GetAuto(h, ADJ_SATURATION, v); }); }
int K7RGetAutoFillLightAdjust(K7RSESSION h, double* v) { return Guard([&]() { return GetAuto(h, ADJ_FILL, v); }); }
int K7RGetAutoSharpnessAdjust(K7RSESSION h, double* v) { return Guard([&]() { return GetAuto(h, ADJ_SHARPNESS, v); }); }

int K7RGetAutoColorGains(K7RSESSION h, double* r, double* g, double* b) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !r || !g || !b || !s->Loaded || s->Developing || !EnsureAuto(*s)) return 0;
        *r = s->Auto.Gains[0];
        *g = s->Auto.Gains[1];
        *b = s->Auto.Gains[2];
        return 1;
    });
}

int K7RProcessImage(K7RSESSION h, K7RProgressProc progress, void* context) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s) return 0;
        // Comes before the checks, so a refused call does not leave the previous picture to be
        // mistaken for the new one.
        DropResult(*s);
        if (!s->Loaded) return 0;
        DevelopRequest req;
        req.Rotation = Rotation(*s);
        const bool swap = req.Rotation == 90 || req.Rotation == 270;
        // The request is in turned coordinates: a 6000 x 4000 picture at 90 degrees asks for 4000
        // x 6000.
        req.ScaledWidth = (int)(swap ? s->Info.Height : s->Info.Width);
        req.ScaledHeight = (int)(swap ? s->Info.Width : s->Info.Height);
        req.Right = req.ScaledWidth;
        req.Bottom = req.ScaledHeight;
        req.OutputBits = s->HighPrecision ? 48 : 24;
        return RunDevelop(*s, progress, context, req);
    });
}

int K7RProcessImage2(K7RSESSION h, K7RProgressProc progress, void* context, const K7RRect* rect, int width,
                     int height) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s) return 0;
        DropResult(*s);
        if (!s->Loaded || width < 1 || height < 1) return 0;
        DevelopRequest req;
        req.Rotation = Rotation(*s);
        req.ScaledWidth = width;
        req.ScaledHeight = height;
        if (rect) {
            // The rectangle is in pixels of the scaled, turned picture and is cut to it: {-10, 20,
            // 1200, 500} at 1000 x 800 becomes {0, 20, 1000, 500}. Nothing left means failure.
            req.Left = std::max(0, rect->Left);
            req.Top = std::max(0, rect->Top);
            req.Right = std::min(width, rect->Right);
            req.Bottom = std::min(height, rect->Bottom);
            if (req.Right <= req.Left || req.Bottom <= req.Top) return 0;
        } else {
            req.Right = width;
            req.Bottom = height;
        }
        req.OutputBits = s->HighPrecision ? 48 : 24;
        return RunDevelop(*s, progress, context, req);
    });
}

// Ignores the stored rotation and the high precision flag: the preview is unturned and 24-bit, and
// it reports no progress.
int K7RProcessPreview(K7RSESSION h, uint16_t width, uint16_t height) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s) return 0;
        DropResult(*s);
        if (!s->Loaded || width < 1 || height < 1) return 0;
        DevelopRequest req;
        req.Rotation = 0;
        req.ScaledWidth = width;
        req.ScaledHeight = height;
        req.Right = width;
        req.Bottom = height;
        req.OutputBits = 24;
        return RunDevelop(*s, nullptr, nullptr, req);
    });
}

int K7RCancelProcessImage(K7RSESSION h) {
    return Guard([&]() -> int {
        // Pinned without the session lock, because the developing thread holds that lock until it
        // ends and the cancel would arrive too late.
        Pinned s(h, false);
        if (!s) return 0;
        s->Cancel = true;
        return 1;
    });
}

// The pointer refers to the session's own buffer. It is valid until the next process call, a new
// read of the file or the end of the session, and must not be freed by the caller.
int K7RGetDataBufferInfo(K7RSESSION h, void** rows, int32_t* stride) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !rows || !stride || !s->HasResult) return 0;
        *rows = s->Result.Pixels.data();
        *stride = s->Result.Stride;
        return 1;
    });
}

int K7RGetICCProfile2(int cs, void* buffer, int bufferSize, int* size) {
    return Guard([&]() -> int {
        std::vector<uint8_t> profile;
        if (!BuildIccProfile(cs, profile)) {
            if (size) *size = 0;
            return 0;
        }
        if (size) *size = (int)profile.size();
        // The size is already set here, so a call with a null buffer answers 0 but tells how many
        // bytes to provide.
        if (!buffer || bufferSize < (int)profile.size()) return 0;
        memcpy(buffer, profile.data(), profile.size());
        return 1;
    });
}

// Finds the gains that make the surroundings of a point neutral and returns them without storing
// them; the caller passes them to K7RSetColorGains to apply them. The point is in full-size,
// turned coordinates.
int K7RCompleteGrayBalance(K7RSESSION h, K7RPoint point, double* r, double* g, double* b) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !r || !g || !b || !s->Loaded || s->Developing) return 0;
        const int rot = Rotation(*s);
        const bool swap = rot == 90 || rot == 270;
        const int TW = (int)(swap ? s->Info.Height : s->Info.Width), TH = (int)(swap ? s->Info.Width : s->Info.Height);
        if (point.x < 0 || point.y < 0 || point.x >= TW || point.y >= TH) return 0;
        DevelopSettings d;
        if (!EnsureMosaic(*s) || !BuildSettings(*s, d)) return 0;
        std::vector<float> rgb;
        if (!RenderLinearRegion(s->Raw, d, rot, point.x - 4, point.y - 4, point.x + 4, point.y + 4, rgb)) return 0;
        double S[3] = {0, 0, 0};
        for (size_t i = 0; i < rgb.size(); i += 3)
            for (int c = 0; c < 3; ++c) S[c] += rgb[i + c];
        // Weighted brightness of the summed area. Sums 2, 1, 1 give L = 1.3 and gains 0.65, 1.3,
        // 1.3, which bring all three channels to 1.3.
        double L = 0.3 * S[0] + 0.55 * S[1] + 0.15 * S[2];
        // Avoids a division by zero; for an all-black area the ratios are then 0, are replaced by
        // 1 below, and the gains come out as 1.
        if (L == 0) L = 1;
        double gains[3];
        for (int c = 0; c < 3; ++c) {
            double ratio = S[c] / L;
            if (ratio <= 0) ratio = 1;
            gains[c] = 1.0 / ratio;
        }
        *r = gains[0];
        *g = gains[1];
        *b = gains[2];
        return 1;
    });
}

int K7RGetJpgFromImage(K7RSESSION h, const char* path) {
    return Guard([&]() -> int {
        Pinned s(h);
        if (!s || !ValidPath(path) || !s->Loaded || !s->Info.HasJpeg) return 0;
        // Checked before the buffer is allocated, so a size above 64 MiB in the file cannot ask
        // for a huge block.
        if (s->Info.JpegSize > (64u << 20)) return 0;
        std::vector<uint8_t> jpeg(s->Info.JpegSize);
        HANDLE f = CreateFileA(s->Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return 0;
        FileSource src(f);
        RawFileInfo info;
        // The offset is taken from a fresh parse, as a rewrite may have moved the JPEG; its size
        // must still equal that of the buffer.
        bool ok = ParseRawFile(src, info, nullptr) && info.HasJpeg && info.JpegSize == jpeg.size() &&
                  src.Read(info.JpegOffset, jpeg.data(), jpeg.size());
        CloseHandle(f);
        // A JPEG whose bytes do not match its stored checksum is not handed out.
        if (ok && info.HasJpegCrc && Crc32(jpeg.data(), jpeg.size()) != info.JpegCrc) ok = false;
        if (!ok) return 0;
        // Opened only after the JPEG has been read and checked, because CREATE_ALWAYS empties an
        // existing target.
        HANDLE o = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (o == INVALID_HANDLE_VALUE) return 0;
        DWORD done = 0;
        ok = WriteFile(o, jpeg.data(), (DWORD)jpeg.size(), &done, nullptr) && done == jpeg.size();
        CloseHandle(o);
        // A short write, on a full disk for example, leaves no truncated JPEG behind.
        if (!ok) DeleteFileA(path);
        return ok ? 1 : 0;
    });
}

}  // extern "C"
