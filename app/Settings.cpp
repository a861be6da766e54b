#include "Settings.h"
#include "AppGlobals.h"
#include "Resources.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <limits.h>
#include <string>
#include <vector>

namespace {

const char kPositionSize[] = "PositionSize";
const char kUser[] = SETTINGS_SECTION_USER;
const char kReviewSize[] = "ReviewSize";
const char kThumbInfo[] = "thumbInfo";
const char kAdjustCustom[] = "Adjust Custom";
const char kSaveAs[] = "Save As";
const char kAdjustWindow[] = "Adjust Window";
const char kInfoWindow[] = "File Information Window";
const char kLimit[] = "Limit";
const char kSet[] = "SET";
const char kSlideShow[] = "Slide Show";

bool HaveFile(const char* file) { return file && file[0]; }

int ReadInt(const char* section, const char* key, int def) {
    return ReadProfileInt(section, key, def, g_SettingsFile);
}

int WriteInt(const char* section, const char* key, int value) {
    return WriteProfileInt(section, key, value, g_SettingsFile);
}

void ReadText(const char* section, const char* key, const char* def, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    char fallback[MAX_PATH];
    lstrcpynA(fallback, def ? def : "", sizeof fallback);   // the default may be the buffer itself
    if (!HaveFile(g_SettingsFile)) {
        lstrcpynA(buffer, fallback, size);
        return;
    }
    GetPrivateProfileStringA(section, key, fallback, buffer, (DWORD)size, g_SettingsFile);
}

int ClampToInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

void StoreRect(RECT* rect, int left, int top, int width, int height) {
    SetRect(rect, left, top, ClampToInt((int64_t)left + width), ClampToInt((int64_t)top + height));
}

// ---- checked writes of the profile file ----
//
// The profile functions rewrite the whole file in place and do not check
// their own writes: on a full disk they answer success for a file cut short,
// and every key after the cut is lost. So a key is written into a copy beside
// the file, the copy is read back and compared with what the file held, and
// only then does it replace the file.

bool WriteWholeFile(const char* path, const std::string& data) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const char* p = data.data();
    size_t left = data.size();
    bool ok = true;
    while (ok && left > 0) {
        DWORD chunk = left > 65536 ? 65536 : (DWORD)left, written = 0;
        ok = WriteFile(h, p, chunk, &written, nullptr) && written == chunk;
        p += written;
        left -= written;
    }
    ok = ok && FlushFileBuffers(h);
    return CloseHandle(h) && ok;
}

bool ReadWholeFile(const char* path, std::string* out) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < (16 << 20);
    if (ok) {
        out->assign((size_t)size.QuadPart, '\0');
        size_t done = 0;
        while (ok && done < out->size()) {
            DWORD n = 0, want = (DWORD)(out->size() - done > 65536 ? 65536 : out->size() - done);
            ok = ReadFile(h, &(*out)[done], want, &n, nullptr) && n > 0;
            done += n;
        }
    }
    CloseHandle(h);
    return ok;
}

// The profile functions do not flush what they write: done here before the
// copy replaces the file.
bool FlushToDisk(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(h) != 0;
    return CloseHandle(h) && ok;
}

// Drops the profile functions' cached copy of a file, so that the next read
// comes from the disk.
void ForgetProfile(const char* file) { WritePrivateProfileStringA(nullptr, nullptr, nullptr, file); }

// A multi-string answer of the profile functions (section names, or a
// section's "key=value" lines) read whole, with a buffer grown as needed.
template <class Fn>
bool ReadMultiString(Fn read, std::vector<std::string>* out) {
    for (DWORD size = 16384; size <= (16u << 20); size *= 4) {
        std::vector<char> buf(size, '\0');
        DWORD n = read(buf.data(), size);
        if (n >= size - 2) continue;   // cut: try a larger buffer
        out->clear();
        for (const char* p = buf.data(); *p; p += strlen(p) + 1) out->push_back(p);
        return true;
    }
    return false;
}

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
    CharLowerBuffA(&s[0], (DWORD)s.size());
    return s;
}

// Everything the profile functions read from a file: per section (by its
// lower-case name) the sorted "key=value" entries, keys in lower case.
typedef std::map<std::string, std::vector<std::string>> ProfileContent;

std::string Entry(const std::string& key, const std::string& value) { return Lower(Trimmed(key)) + "=" + Trimmed(value); }

bool ReadProfileContent(const char* file, ProfileContent* out) {
    std::vector<std::string> sections;
    if (!ReadMultiString([&](char* b, DWORD n) { return GetPrivateProfileSectionNamesA(b, n, file); }, &sections))
        return false;
    out->clear();
    for (const std::string& section : sections) {
        std::string name = Lower(section);
        if (out->count(name)) continue;   // the first of two equal sections is the one read
        std::vector<std::string> lines;
        if (!ReadMultiString([&](char* b, DWORD n) { return GetPrivateProfileSectionA(section.c_str(), b, n, file); },
                             &lines))
            return false;
        std::vector<std::string>& entries = (*out)[name];
        std::vector<std::string> seen;
        for (const std::string& line : lines) {
            size_t eq = line.find('=');
            std::string key = Lower(Trimmed(eq == std::string::npos ? line : line.substr(0, eq)));
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;   // only the first is read
            seen.push_back(key);
            entries.push_back(eq == std::string::npos ? key : Entry(key, line.substr(eq + 1)));
        }
        std::sort(entries.begin(), entries.end());
    }
    return true;
}

// What the file must read as once the key holds value.
void ApplyKey(ProfileContent* content, const char* section, const char* key, const char* value) {
    std::vector<std::string>& entries = (*content)[Lower(section)];
    const std::string prefix = Lower(Trimmed(key)) + "=";
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::string& e) {
                                     return e.compare(0, prefix.size(), prefix) == 0 || e == prefix.substr(0, prefix.size() - 1);
                                 }),
                  entries.end());
    entries.push_back(Entry(key, value));
    std::sort(entries.begin(), entries.end());
}

// Removes a temporary file unless it was put in place.
class TempFileGuard {
public:
    explicit TempFileGuard(const char* path) : m_Path(path) {}
    ~TempFileGuard() {
        if (!m_Kept) {
            ForgetProfile(m_Path.c_str());
            DeleteFileA(m_Path.c_str());
        }
    }
    void Keep() { m_Kept = true; }

private:
    std::string m_Path;
    bool m_Kept = false;
};

int WriteProfileChecked(const char* section, const char* key, const char* value, const char* file) {
    // Two writes at once would each copy the same file and the later one
    // would drop the other's key.
    static std::mutex writing;
    std::lock_guard<std::mutex> lock(writing);
    char full[MAX_PATH];
    char* namePart = nullptr;
    DWORD n = GetFullPathNameA(file, MAX_PATH, full, &namePart);
    if (n == 0 || n >= MAX_PATH || !namePart) return 0;
    std::string folder(full, (size_t)(namePart - full));
    std::string original;
    DWORD attributes = GetFileAttributesA(full);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A folder, a locked or a read-only file cannot be written.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return 0;
        if (!ReadWholeFile(full, &original)) return 0;
    }
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "Lvx", 0, temp)) return 0;
    TempFileGuard guard(temp);
    ProfileContent before, after;
    if (!WriteWholeFile(temp, original)) return 0;
    ForgetProfile(temp);
    if (!ReadProfileContent(temp, &before)) return 0;
    if (!WritePrivateProfileStringA(section, key, value, temp)) return 0;
    ForgetProfile(temp);
    if (!ReadProfileContent(temp, &after)) return 0;
    ApplyKey(&before, section, key, value);
    if (before != after) return 0;   // the copy was cut short: the file stays as it was
    if (!FlushToDisk(temp)) return 0;
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(temp, attributes);
    if (!MoveFileExA(temp, full, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    guard.Keep();
    ForgetProfile(temp);
    ForgetProfile(full);
    return 1;
}

}  // namespace

int ReadProfileInt(const char* section, const char* key, int def, const char* file) {
    if (!HaveFile(file) || !section || !key) return def;
    char text[64];
    GetPrivateProfileStringA(section, key, "", text, sizeof text, file);
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    if (*p < '0' || *p > '9') return def;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > (int64_t)INT_MAX + 1) return def;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return def;
    return (int)value;
}

int WriteProfileInt(const char* section, const char* key, int value, const char* file) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return WriteProfileText(section, key, text, file);
}

int WriteProfileText(const char* section, const char* key, const char* value, const char* file) {
    if (!HaveFile(file) || !section || !key || !value) return 0;
    if (strpbrk(value, "\r\n")) return 0;
    return WriteProfileChecked(section, key, value, file);
}

void ClampPlacementRect(int* left, int* top, int* width, int* height, int screenW, int screenH) {
    int64_t l = *left, t = *top, w = *width, h = *height;
    const int64_t W = screenW, H = screenH;
    if (w < 640) w = 640;
    if (h < 480) h = 480;
    if (h > H - 25) h = H - 25;
    if (l + w >= W) l = W - w;
    if (t + h >= H) t = H - h;
    if (l < 0) l = 0;
    if (l > W) l = W;
    if (t < 0) t = 0;
    if (t > H) t = H;
    *left = ClampToInt(l);
    *top = ClampToInt(t);
    *width = ClampToInt(w);
    *height = ClampToInt(h);
}

// ---- [PositionSize] ----

void ReadMainWindowRect(RECT* rect, int* zoomed, int clamp) {
    int left = ReadInt(kPositionSize, "LumvexLeft", 0);
    int top = ReadInt(kPositionSize, "LumvexTop", 0);
    int width = ReadInt(kPositionSize, "LumvexWidth", GetSystemMetrics(SM_CXSCREEN));
    int height = ReadInt(kPositionSize, "LumvexHeight", GetSystemMetrics(SM_CYSCREEN));
    if (zoomed) *zoomed = ReadInt(kPositionSize, "LumvexZoomed", 0);
    if (clamp)
        ClampPlacementRect(&left, &top, &width, &height, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN));
    if (rect) StoreRect(rect, left, top, width, height);
}

int SaveMainWindowPlacement() {
    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (!g_MainWnd || !GetWindowPlacement(g_MainWnd, &wp)) return 0;
    const RECT& r = wp.rcNormalPosition;
    int ok = WriteInt(kPositionSize, "LumvexZoomed", IsZoomed(g_MainWnd) ? 1 : 0);
    ok &= WriteInt(kPositionSize, "LumvexLeft", r.left);
    ok &= WriteInt(kPositionSize, "LumvexTop", r.top);
    ok &= WriteInt(kPositionSize, "LumvexWidth", r.right - r.left);
    ok &= WriteInt(kPositionSize, "LumvexHeight", r.bottom - r.top);
    return ok;
}

// ---- [USER] LastBrowsePath ----

void ReadLastBrowsePath(char* path) {
    if (path) ReadText(kUser, "LastBrowsePath", path, path, MAX_PATH);
}

int WriteLastBrowsePath(const char* path) {
    return WriteProfileText(kUser, "LastBrowsePath", path, g_SettingsFile);
}

// ---- [ReviewSize] ----

int LoadReviewPlacement(ReviewPlacement* record, int fromFile, int clamp) {
    if (!record) return 0;
    int left, top, width, height;
    if (fromFile) {
        left = ReadInt(kReviewSize, "ReviewLeft", 0);
        top = ReadInt(kReviewSize, "ReviewTop", 0);
        width = ReadInt(kReviewSize, "ReviewWidth", 640);
        height = ReadInt(kReviewSize, "ReviewHeight", 480);
    } else {
        left = record->Rect.left;
        top = record->Rect.top;
        width = ClampToInt((int64_t)record->Rect.right - record->Rect.left);
        height = ClampToInt((int64_t)record->Rect.bottom - record->Rect.top);
    }
    if (clamp)
        ClampPlacementRect(&left, &top, &width, &height, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN));
    StoreRect(&record->Rect, left, top, width, height);
    record->IsMaximal = ReadInt(kReviewSize, "ReviewIsMaximal", 0);
    record->FitInMode = ReadInt(kReviewSize, "FitInMode", 1);
    record->ZoomValue = ReadInt(kReviewSize, "ZoomValue", 0);
    record->PictOrgX = ReadInt(kReviewSize, "PictOrgX", 0);
    record->PictOrgY = ReadInt(kReviewSize, "PictOrgY", 0);
    return record->IsMaximal;
}

int SaveReviewPlacement(HWND hwnd, const ReviewPlacement* record) {
    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (!hwnd || !record || !GetWindowPlacement(hwnd, &wp)) return 0;
    const RECT& r = wp.rcNormalPosition;
    int ok = WriteInt(kReviewSize, "ReviewLeft", r.left);
    ok &= WriteInt(kReviewSize, "ReviewTop", r.top);
    ok &= WriteInt(kReviewSize, "ReviewWidth", r.right - r.left);
    ok &= WriteInt(kReviewSize, "ReviewHeight", r.bottom - r.top);
    ok &= WriteInt(kReviewSize, "ReviewIsMaximal", IsZoomed(hwnd) ? 1 : 0);
    ok &= WriteInt(kReviewSize, "FitInMode", record->FitInMode);
    ok &= WriteInt(kReviewSize, "ZoomValue", record->ZoomValue);
    ok &= WriteInt(kReviewSize, "PictOrgX", record->PictOrgX);
    ok &= WriteInt(kReviewSize, "PictOrgY", record->PictOrgY);
    return ok;
}

// ---- [thumbInfo] ----

int ReadThumbShowMode() { return ReadInt(kThumbInfo, "ShowMode", 1); }
int WriteThumbShowMode(int mode) { return WriteInt(kThumbInfo, "ShowMode", mode); }

void ReadThumbFilter(int* onlyK7R, int* flag) {
    if (onlyK7R) *onlyK7R = ReadInt(kThumbInfo, "Show_OnlyK7R", 3);
    if (flag) *flag = ReadInt(kThumbInfo, "Show_Flag", 0);
}

int WriteThumbFilter(int onlyK7R, int flag) {
    int ok = WriteInt(kThumbInfo, "Show_OnlyK7R", onlyK7R);
    ok &= WriteInt(kThumbInfo, "Show_Flag", flag);
    return ok;
}

void ReadThumbSort(int* style, int* invert) {
    if (style) *style = ReadInt(kThumbInfo, "Sort_Style", 0);
    if (invert) *invert = ReadInt(kThumbInfo, "Sort_Invert", 0);
}

int WriteThumbSort(int style, int invert) {
    int ok = WriteInt(kThumbInfo, "Sort_Style", style);
    ok &= WriteInt(kThumbInfo, "Sort_Invert", invert);
    return ok;
}

// ---- [USER] save options ----

int ReadSaveColorSpace() { return ReadInt(kUser, "Color space", 2); }
int ReadSaveFileType() { return ReadInt(kUser, "File Type", 0); }
int ReadSaveFileQuality() { return ReadInt(kUser, "File quality", 8); }
int ReadSaveImageSize() { return ReadInt(kUser, "Image Size", 0); }

int WriteSaveOptions(int imageSize, int colorSpace, int fileType, int quality) {
    int ok = WriteInt(kUser, "Color space", colorSpace);
    ok &= WriteInt(kUser, "File Type", fileType);
    ok &= WriteInt(kUser, "File quality", quality);
    ok &= WriteInt(kUser, "Image Size", imageSize);
    return ok;
}

void ReadSavePath(char* buffer, int size) { ReadText(kUser, "SavePath", "", buffer, size); }

int WriteSavePath(const char* path) {
    if (!path) return 0;
    return WriteProfileText(kUser, "SavePath", path, g_SettingsFile);
}

// ---- [USER] adjustment modes and flags ----

int ReadRawAdjustMode() { return ReadInt(kUser, "K7R Adjust Mode", 0); }
int WriteRawAdjustMode(int mode) { return WriteInt(kUser, "K7R Adjust Mode", mode); }
int ReadNormalAdjustMode() { return ReadInt(kUser, "Normal Adjust Mode", 0); }
int WriteNormalAdjustMode(int mode) { return WriteInt(kUser, "Normal Adjust Mode", mode); }
int ReadSaveAdjustMode() { return ReadInt(kUser, "Save Adjust Mode", 0); }
int WriteSaveAdjustMode(int mode) { return WriteInt(kUser, "Save Adjust Mode", mode); }
int ReadSaveSettingFlag() { return ReadInt(kUser, "Save Setting", 0); }
int WriteSaveSettingFlag(int flag) { return WriteInt(kUser, "Save Setting", flag); }

void ReadClippingWarning(int* show, int* shadowValue, int* highlightValue) {
    if (show) *show = ReadInt(kUser, "Show Warning", 0);
    if (shadowValue) *shadowValue = ReadInt(kUser, "Shadow Warning Value", 10);
    if (highlightValue) *highlightValue = ReadInt(kUser, "Highlight Warning Value", 250);
}

int WriteClippingWarning(int show, int shadowValue, int highlightValue) {
    int ok = WriteInt(kUser, "Show Warning", show);
    ok &= WriteInt(kUser, "Shadow Warning Value", shadowValue);
    ok &= WriteInt(kUser, "Highlight Warning Value", highlightValue);
    return ok;
}

int ReadEyedropperCheck() { return ReadInt(kUser, "Eyedropper Check", 0); }
int WriteEyedropperCheck(int check) { return WriteInt(kUser, "Eyedropper Check", check); }

// ---- custom setting names ----

void ReadCurrentCustomSetting(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    char def[1024];
    lstrcpynA(def, GetResString(88), sizeof def);
    ReadText(kAdjustCustom, "Current custom File", def, buffer, size);
}

int WriteCurrentCustomSetting(const char* name) {
    return WriteProfileText(kAdjustCustom, "Current Custom File", name, g_SettingsFile);
}

void ReadSaveCustomSetting(char* buffer, int size) {
    ReadText(kSaveAs, "Save Custom File", "", buffer, size);
}

int WriteSaveCustomSetting(const char* name) {
    return WriteProfileText(kSaveAs, "Save Custom File", name, g_SettingsFile);
}

// ---- satellite windows ----

void ReadAdjustWindowState(int* show, int* left, int* top, int* expandMask) {
    if (show) *show = ReadInt(kAdjustWindow, "Show", 0);
    if (left) *left = ReadInt(kAdjustWindow, "Left", 0);
    if (top) *top = ReadInt(kAdjustWindow, "Top", 0);
    if (expandMask) *expandMask = ReadInt(kAdjustWindow, "ExpandMask", -1);
}

int WriteAdjustWindowState(int show, int left, int top, int expandMask) {
    int ok = WriteInt(kAdjustWindow, "Show", show);
    ok &= WriteInt(kAdjustWindow, "Left", left);
    ok &= WriteInt(kAdjustWindow, "Top", top);
    ok &= WriteInt(kAdjustWindow, "ExpandMask", expandMask);
    return ok;
}

void ReadInfoWindowState(int* show, int* left, int* top) {
    if (show) *show = ReadInt(kInfoWindow, "Show", 0);
    if (left) *left = ReadInt(kInfoWindow, "Left", 0);
    if (top) *top = ReadInt(kInfoWindow, "Top", 0);
}

int WriteInfoWindowState(int show, int left, int top) {
    int ok = WriteInt(kInfoWindow, "Show", show);
    ok &= WriteInt(kInfoWindow, "Left", left);
    ok &= WriteInt(kInfoWindow, "Top", top);
    return ok;
}

// ---- read-only limits ----

int ReadMaxReviewWindows() { return ReadInt(kLimit, "MaxReviewWindows", 6); }
int ReadMaxFilesOneFolder() { return ReadInt(kLimit, "MaxFilesOneFolder", 300); }
int ReadAdjustScrollWaitTime() { return ReadInt(kSet, "AdjustScrollWaitTime", 1); }

// ---- [Slide Show] ----

void ReadSlideSettings(int* effect, int* duration, int* loop) {
    if (effect) *effect = ReadInt(kSlideShow, "Effect", 1);
    if (duration) *duration = ReadInt(kSlideShow, "Duration", 5);
    if (loop) *loop = ReadInt(kSlideShow, "Loop", 0);
}

int WriteSlideSettings(int effect, int duration, int loop) {
    int ok = WriteInt(kSlideShow, "Effect", effect);
    ok &= WriteInt(kSlideShow, "Duration", duration);
    ok &= WriteInt(kSlideShow, "Loop", loop);
    return ok;
}
