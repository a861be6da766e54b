// Shared pieces of the save-as tests: the saved JPEG files read back with
// libjpeg (errors caught, not fatal), and screenshots taken from a driver
// thread into build/artifacts/saveas/.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <setjmp.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <jpeglib.h>

#include "FrameTestSupport.h"
#include "KroUI.h"

namespace saveastest {

// A libjpeg error manager whose errors jump back instead of exiting.
struct JpegError {
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
};
inline void OnJpegError(j_common_ptr c) { longjmp(((JpegError*)c->err)->Jump, 1); }

// A JPEG file's size and the mean of its RGB samples; Mean is -1 when the
// file cannot be read.
struct Decoded {
    int Width = 0, Height = 0;
    double Mean = -1;
};

inline Decoded DecodeJpeg(const std::string& path) {
    Decoded r;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return r;
    jpeg_decompress_struct d;
    JpegError err;
    d.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = OnJpegError;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&d);
        fclose(f);
        return Decoded();
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<unsigned char> row(d.output_width * 3);
    double sum = 0;
    while (d.output_scanline < d.output_height) {
        unsigned char* p = row.data();
        jpeg_read_scanlines(&d, &p, 1);
        for (unsigned char v : row) sum += v;
    }
    r.Width = (int)d.output_width;
    r.Height = (int)d.output_height;
    r.Mean = sum / ((double)r.Width * r.Height * 3);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    return r;
}

inline std::string ArtifactFolder() {
    std::string folder = frametest::BuildFolder() + "\\artifacts";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\saveas";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// From a driver thread: the window as it is on the screen.
inline void Shot(HWND window, const std::string& name) {
    Sleep(400);
    EXPECT_EQ(1, KroAutoSaveScreenshot(window, (ArtifactFolder() + "\\" + name + ".png").c_str())) << name;
}

}  // namespace saveastest
