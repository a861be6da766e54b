// Shared pieces of the development, cache and file-operation tests: K7R
// fixtures, developing the same file straight through the raw SDK for
// comparison, image objects for raw files, reading pixels back, progress
// records that log what they see, and small file helpers.
#pragma once
#include "model_test_support.h"
#include "k7rwrite_lib.h"

#include "AdjustSettings.h"
#include "ImageFileOps.h"
#include "RawDevelop.h"
#include "RenderLock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace devtest {

using namespace modeltest;

// A K7R file of the synthetic scene; extra properties by name.
inline bool WriteRawFixture(const std::string& path, int w, int h,
                            const std::vector<std::pair<std::string, std::string>>& props = {},
                            std::string* error = nullptr) {
    k7rw::Options o = k7rw::DefaultOptions();
    o.JpegMaxSide = 64;
    for (auto& p : props) o.Props.Set(p.first, p.second);
    std::string e;
    bool ok = k7rw::WriteK7RFile(path, k7rw::MakeSyntheticScene(w, h), o, &e);
    if (error) *error = e;
    return ok;
}

// What a develop on a fresh session delivers: pixel type, size and rows.
struct SdkResult {
    bool Ok = false;
    int Type = 0, Width = 0, Height = 0;
    int32_t Stride = 0;
    std::vector<uint8_t> Rows;
    const uint8_t* Row(int y) const { return Rows.data() + (size_t)y * Stride; }
};

// Develops the file straight through the SDK: setup runs on the loaded
// session, then the whole picture (rect null and w = 0) or ProcessImage2.
inline SdkResult SdkDevelop(const std::string& path, const std::function<void(K7RSESSION)>& setup,
                            const K7RRect* rect = nullptr, int w = 0, int h = 0) {
    SdkResult r;
    K7RSESSION s = K7RCreateSession(path.c_str());
    if (!s || !K7RGetImageProperties(s)) {
        K7RDestroySession(s);
        return r;
    }
    if (setup) setup(s);
    bool ok = w > 0 ? K7RProcessImage2(s, nullptr, nullptr, rect, w, h) : K7RProcessImage(s, nullptr, nullptr);
    void* rows = nullptr;
    int32_t stride = 0;
    if (ok && K7RGetDataBufferInfo(s, &rows, &stride)) {
        r.Type = K7RGetImagePixelType(s);
        if (w > 0) {
            r.Width = rect ? std::min(w, rect->Right) - std::max(0, rect->Left) : w;
            r.Height = rect ? std::min(h, rect->Bottom) - std::max(0, rect->Top) : h;
        } else {
            char rot[K7R_PROPERTY_TEXT_MAX] = "0";
            K7RGetProperty(s, "ROTATION", rot);
            int d = atoi(rot);
            bool swap = d == 90 || d == 270;
            r.Width = swap ? K7RImageHeight(s) : K7RImageWidth(s);
            r.Height = swap ? K7RImageWidth(s) : K7RImageHeight(s);
        }
        r.Stride = stride;
        r.Rows.assign((const uint8_t*)rows, (const uint8_t*)rows + (size_t)stride * r.Height);
        r.Ok = true;
    }
    K7RDestroySession(s);
    return r;
}

// A new KRO_CLASS_IMAGE object for the raw file, sized and deep as a develop wants it.
inline KROOBJ RawImage(const std::string& path, int w, int h, int bits) {
    KROOBJ image = ImageForFile(path, IMAGE_TYPE_K7R);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, bits);
    return image;
}

// The pixels of layer 1 as rows of the given depth (B, G, R).
inline std::vector<uint8_t> LayerPixels(KROOBJ image, int bits, int* w = nullptr, int* h = nullptr) {
    std::vector<uint8_t> px;
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    if (!layer) return px;
    KroRect b = {0, 0, 0, 0};
    KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
    int W = b.Right - b.Left, H = b.Bottom - b.Top;
    if (w) *w = W;
    if (h) *h = H;
    px.resize((size_t)W * H * (bits / 8));
    PixelBufferDesc d = {1, px.data(), b.Left, b.Top, b.Right, b.Bottom, bits, W * (bits / 8)};
    if (!KroCall(layer, KRO_RASTER_READ, (intptr_t)&d)) px.clear();
    return px;
}

inline AdjustSettings Block(int mode, uint32_t mask = 0) {
    AdjustSettings a = MakeNeutralAdjustSettings();
    a.Mode = mode;
    a.ChangeMask = mask;
    return a;
}

// A progress record whose functions log every position and answer the
// cancel question as told; thread-safe.
struct ProgressLog {
    std::mutex Lock;
    std::vector<int32_t> Positions;
    std::atomic<int> CancelAsked{0};
    std::atomic<int> CancelAfter{-1};   // cancel once this many positions came (-1: never)
    std::atomic<bool> CancelNow{false};
    std::function<void(int32_t)> OnProgress;

    DevelopProgress Record(int32_t from = 0, int32_t to = 100) {
        DevelopProgress p = {from, to, &ProgressLog::Progress, &ProgressLog::Cancel, this};
        return p;
    }
    static void Progress(int32_t value, void* user) {
        ProgressLog* l = static_cast<ProgressLog*>(user);
        {
            std::lock_guard<std::mutex> g(l->Lock);
            l->Positions.push_back(value);
        }
        if (l->OnProgress) l->OnProgress(value);
    }
    static int32_t Cancel(void* user) {
        ProgressLog* l = static_cast<ProgressLog*>(user);
        l->CancelAsked++;
        if (l->CancelNow) return 1;
        int after = l->CancelAfter.load();
        std::lock_guard<std::mutex> g(l->Lock);
        return after >= 0 && (int)l->Positions.size() >= after ? 1 : 0;
    }
    std::vector<int32_t> Seen() {
        std::lock_guard<std::mutex> g(Lock);
        return Positions;
    }
};

// Files of a folder whose names start with prefix (case-insensitive).
inline std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> v;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + prefix + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return v;
    do
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) v.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return v;
}

inline std::string TempFolder() {
    char t[MAX_PATH];
    GetTempPathA(MAX_PATH, t);
    return t;
}

inline std::string ProgramFolder() {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string p(exe, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

// A test data folder given as a Unix path, as the program sees it under Wine.
inline std::string WinePath(const std::string& unixPath) {
    std::string p = unixPath;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (!p.empty() && p.back() != '\\') p += '\\';
    return p;
}

inline bool ReadOnly(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

}  // namespace devtest
