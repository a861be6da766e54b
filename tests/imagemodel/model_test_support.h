// Shared pieces of the image-object tests: framework start-up, a scratch
// folder, image objects with known pixels, and JPEG and K7R fixture files.
#pragma once
#include "ImageObject.h"
#include "ImageProperties.h"
#include "model_test_strings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <stdio.h>
#include <string>
#include <vector>

namespace modeltest {

// The framework's image classes, the program's image class, the image I/O
// and the test strings, once for the whole test program.
class FrameworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(Kro0InitImage());
        ASSERT_EQ(1, RegisterImageClass());
        kroIOInit();
        UseModelTestStrings();
    }
    void TearDown() override {
        SetModelStringSource(nullptr);
        kroIOUninit();
        UnregisterImageClass();
        Kro0UninitImage();
    }
};

inline std::wstring Wide(const std::string& s) {
    wchar_t w[MAX_PATH * 2];
    kroStrFromCStr(w, s.c_str(), MAX_PATH * 2);
    return w;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string ReadFileBytes(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

inline bool WriteFileBytes(const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

// A folder of its own under the temporary folder, removed with its files.
class ScratchFolder {
public:
    ScratchFolder() {
        static int counter = 0;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char name[64];
        snprintf(name, sizeof name, "model-img-%lu-%d\\", GetCurrentProcessId(), ++counter);
        m_Path = std::string(temp) + name;
        CreateDirectoryA(m_Path.c_str(), nullptr);
    }
    ~ScratchFolder() {
        for (const std::string& f : Files()) {
            SetFileAttributesA((m_Path + f).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((m_Path + f).c_str());
        }
        RemoveDirectoryA(m_Path.c_str());
    }
    std::string operator()(const char* name) const { return m_Path + name; }
    const std::string& Path() const { return m_Path; }
    std::vector<std::string> Files() const {
        std::vector<std::string> v;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((m_Path + "*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return v;
        do
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) v.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        FindClose(h);
        return v;
    }

private:
    std::string m_Path;
};

// B, G, R of a test pattern pixel.
inline void PatternPixel(int x, int y, uint8_t* bgr) {
    bgr[0] = (uint8_t)(x * 3);
    bgr[1] = (uint8_t)(y * 5);
    bgr[2] = (uint8_t)(x + y);
}

// A new KRO_CLASS_IMAGE object w x h with a 24-bit layer of the pattern.
inline KROOBJ MakePatternImage(int w, int h) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect bounds = {0, 0, w, h};
    KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, 24);
    KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds);
    std::vector<uint8_t> px((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) PatternPixel(x, y, &px[((size_t)y * w + x) * 3]);
    PixelBufferDesc d = {1, px.data(), 0, 0, w, h, 24, w * 3};
    KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, 24);
    KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    Kro0Release(raster);
    return image;
}

// A JPEG file of the pattern through the image I/O, with the image's
// properties as its Exif data when `withProperties` is set.
inline bool WritePatternJpeg(const std::string& path, int w, int h, KROOBJ properties = 0) {
    std::vector<uint8_t> px((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) PatternPixel(x, y, &px[((size_t)y * w + x) * 3]);
    KroIOSaveDesc d;
    memset(&d, 0, sizeof d);
    d.Size = sizeof d;
    d.FileType = KRO_IO_FORMAT_JPEG;
    d.Width = w;
    d.Height = h;
    d.BitsPerPixel = 24;
    d.Stride = w * 3;
    d.Pixels = px.data();
    d.Quality = 95;
    if (properties) {
        d.GetProperty = [](void* user, int32_t id, void* buffer, int32_t capacity) -> int32_t {
            PropertyRequest r = {id, buffer, capacity};
            return (int32_t)KroCall((KROOBJ)user, KRO_IMAGE_GET_PROPERTY, (intptr_t)&r);
        };
        d.PropertyUser = (void*)properties;
    }
    return kroIOSaveImage(Wide(path).c_str(), &d) == 0;
}

// An image object pointing at a file of the given type, without opening it.
inline KROOBJ ImageForFile(const std::string& path, int fileType) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    std::wstring w = Wide(path);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)w.c_str());
    Kro0SetImageFileType(image, fileType);
    return image;
}

// Property lookups of the raw file itself, through a session of its own.
inline std::string RawFileProperty(const std::string& path, const char* name) {
    K7RSESSION s = K7RCreateSession(path.c_str());
    char text[K7R_PROPERTY_TEXT_MAX] = "";
    std::string result = "<missing>";
    if (s && K7RGetImageProperties(s) && K7RGetProperty(s, name, text)) result = text;
    K7RDestroySession(s);
    return result;
}

// True when the session is still alive (its file can be read through it).
inline bool SessionAlive(K7RSESSION s) { return s && K7RGetImageProperties(s) && K7RImageWidth(s) > 0; }

}  // namespace modeltest
