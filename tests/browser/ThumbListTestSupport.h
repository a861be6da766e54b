// Shared set-up of the thumbnail list and cell tests: the framework with the
// image view, the program's image class, the image I/O and string table,
// fixture files (JPEG and TIFF through the image I/O, K7R through the K7R
// writer) in a scratch folder, and image objects opened from them.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <stdio.h>
#include <memory>
#include <string>
#include <vector>

#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "ModelStrings.h"
#include "Resources.h"
#include "UiTestSupport.h"
#include "Viewpane.h"
#include "k7rwrite_lib.h"
#include "kroFileIO.h"

namespace thumbtest {

class ThumbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        OleInitialize(nullptr);
        StartFramework();
        ASSERT_TRUE(ViewpaneInit());
        ASSERT_EQ(1, RegisterImageClass());
        kroIOInit();
        g_StringTable = LoadUiFile("Restring.wui");
        ASSERT_NE(g_StringTable, 0u) << GetUiLoadError();
        SetModelStringSource(GetResString);
    }
    void TearDown() override {
        SetModelStringSource(nullptr);
        Kro0Release(g_StringTable);
        g_StringTable = 0;
        kroIOUninit();
        UnregisterImageClass();
        ViewpaneUninit();
        StopFramework();
        OleUninitialize();
    }
};

inline std::wstring Wide(const std::string& s) {
    wchar_t w[MAX_PATH * 2];
    kroStrFromCStr(w, s.c_str(), MAX_PATH * 2);
    return w;
}

// A folder of its own under the temporary folder, removed with its files.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* tag) {
        static int counter = 0;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char name[96];
        snprintf(name, sizeof name, "cells-%s-%lu-%d\\", tag, GetCurrentProcessId(), ++counter);
        m_Path = std::string(temp) + name;
        CreateDirectoryA(m_Path.c_str(), nullptr);
    }
    ~ScratchFolder() {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((m_Path + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                std::string f = m_Path + fd.cFileName;
                SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(f.c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(m_Path.c_str());
    }
    std::string operator()(const std::string& name) const { return m_Path + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// A picture of w x h pixels: a colour ramp with a dark diagonal, so that
// a thumbnail of it is recognisable in a screenshot.
inline std::vector<uint8_t> Picture(int w, int h, uint8_t tint) {
    std::vector<uint8_t> px((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[((size_t)y * w + x) * 3];
            bool line = abs(x * h - y * w) < w * 2;
            p[0] = line ? 30 : (uint8_t)(255 * x / (w > 1 ? w - 1 : 1));
            p[1] = line ? 30 : (uint8_t)(255 * y / (h > 1 ? h - 1 : 1));
            p[2] = line ? 30 : tint;
        }
    return px;
}

// A JPEG or TIFF file through the image I/O.
inline bool WriteImageFile(const std::string& path, int fileType, int w, int h, uint8_t tint = 200) {
    std::vector<uint8_t> px = Picture(w, h, tint);
    KroIOSaveDesc d;
    memset(&d, 0, sizeof d);
    d.Size = sizeof d;
    d.FileType = fileType;
    d.Width = w;
    d.Height = h;
    d.BitsPerPixel = 24;
    d.Stride = w * 3;
    d.Pixels = px.data();
    d.Quality = 92;
    return kroIOSaveImage(Wide(path).c_str(), &d) == 0;
}

// A K7R file of the writer's synthetic scene with extra metadata lines
// ("date=YYYY:MM:DD HH:MM:SS", "mark=1", ...).
inline bool WriteRawFile(const std::string& path, int w, int h, const std::string& metadata = "") {
    k7rw::Options o = k7rw::DefaultOptions();
    o.JpegMaxSide = w > h ? w : h;
    std::string error;
    if (!metadata.empty() && !k7rw::ApplyMetadataText(metadata, o, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    bool ok = k7rw::WriteK7RFile(path, k7rw::MakeSyntheticScene(w, h), o, &error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
}

// A file of exactly n bytes.
inline bool WriteBytes(const std::string& path, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<char> zero(n, 'x');
    bool ok = fwrite(zero.data(), 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

// An image object with the file opened (full image information), or 0.
inline KROOBJ OpenImage(const std::string& path) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    if (!image) return 0;
    if (CImageObject::OpenFull(image, Wide(path).c_str()) != 0) {
        Kro0Release(image);
        return 0;
    }
    return image;
}

// An image object of a given size pointing at a path, without pixels.
inline KROOBJ SizedImage(int w, int h, const std::string& path, int fileType) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    KroSize s = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&s);
    std::wstring wp = Wide(path);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)wp.c_str());
    if (fileType) Kro0SetImageFileType(image, fileType);
    return image;
}

inline KROOBJ Child(KROOBJ root, const char* name) {
    return root ? (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

inline std::string TextOf(KROOBJ root, const char* name) {
    char buf[1024] = "";
    KROOBJ c = Child(root, name);
    if (!c) return "<missing " + std::string(name) + ">";
    KroCall(c, KRO_GET_TEXT, sizeof buf, (intptr_t)buf);
    return buf;
}

inline bool Visible(KROOBJ root, const char* name) {
    KROOBJ c = Child(root, name);
    return c && KroCall(c, KRO_IS_VISIBLE) != 0;
}

inline KroSize PreferredSize(KROOBJ root, const char* name) {
    KroSize s = {-1, -1};
    KROOBJ c = Child(root, name);
    if (c) KroCall(c, KRO_GET_PREFERRED_SIZE, (intptr_t)&s);
    return s;
}

inline KroPoint Position(KROOBJ root, const char* name) {
    KroPoint p = {-1, -1};
    KROOBJ c = Child(root, name);
    if (c) KroCall(c, KRO_GET_POSITION, (intptr_t)&p);
    return p;
}

// The program folder's parent: the build folder.
inline std::string BuildFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    s = s.substr(0, s.find_last_of('\\'));
    return s.substr(0, s.find_last_of('\\'));
}

// build/artifacts/cells/<name>.png
inline std::string ArtifactPath(const std::string& name) {
    std::string folder = BuildFolder() + "\\artifacts";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\cells";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\" + name + ".png";
}

// Handles the thread's messages for about ms milliseconds.
inline void PumpMessages(int ms) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < (DWORD)ms);
}

// A shown top-level test window of its own class whose form holds the album
// "albm_1", laid out at the window's client size. The window procedure is the
// test's: the list's owner gets the list's messages there.
class AlbumHostWindow {
public:
    // Fails the running test (fatally) when the window or its form cannot be made.
    void Open(const char* className, WNDPROC proc, const char* formName, const char* formText, const char* title) {
        WNDCLASSA wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
        wc.lpszClassName = className;
        RegisterClassA(&wc);
        m_Form.reset(new ScopedUiFile(formName, formText));
        m_Window = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 900, 640, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, m_Window);
        KROOBJ root = CreateUiSurface(m_Window, formName, 0);
        ASSERT_NE(0u, root) << GetUiLoadError();
        m_Album = Child(root, "albm_1");
        ASSERT_NE(0u, m_Album);
        RECT rc;
        GetClientRect(m_Window, &rc);
        KroSize size = {rc.right, rc.bottom};
        KroCall(root, KRO_SET_SIZE, (intptr_t)&size);
        KroCall(root, KRO_RELAYOUT);
        ShowWindow(m_Window, SW_SHOW);
        UpdateWindow(m_Window);
    }
    void Close() {
        if (m_Window) DestroyWindow(m_Window);
        m_Window = nullptr;
        m_Album = 0;
        PumpMessages(20);
        m_Form.reset();
    }
    HWND Window() const { return m_Window; }
    KROOBJ Album() const { return m_Album; }

private:
    std::unique_ptr<ScopedUiFile> m_Form;
    HWND m_Window = nullptr;
    KROOBJ m_Album = 0;
};

}  // namespace thumbtest
