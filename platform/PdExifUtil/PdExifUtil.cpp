/*
 * Decodes a JPEG row by row through libjpeg into caller buffers of 3-byte Y, Cb, Cr pixels,
 * without a step through RGB. The state sits in one global decode. A successful Begin keeps the
 * critical section, so another thread waits in its own Begin, while a second Begin on the same
 * thread gets code 2. The section belongs to the thread that entered it, so End must run on that
 * thread, also after a row has failed.
 */
#include "PdExifUtil.h"

#include <setjmp.h>
#include <stdio.h>
#include <windows.h>

#include <vector>

#include <jpeglib.h>

namespace {

constexpr uint64_t kMaxPixels = 120ull * 1000 * 1000;

struct ErrorJump {
    // Must stay the first member: OnError casts libjpeg's err pointer back to ErrorJump.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg does not allow error_exit to return, so this jumps to the setjmp last made on err.jump.
void OnError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}
void OnMessage(j_common_ptr, int) {}

// The one decode in progress, guarded by a lock held from Begin to End.
struct YccDecode {
    bool active = false;
    FILE* file = nullptr;
    jpeg_decompress_struct cinfo;
    ErrorJump err;
    bool grey = false;
    std::vector<uint8_t> line;
};

CRITICAL_SECTION* Lock() {
    static CRITICAL_SECTION cs;
    static bool made = [] { InitializeCriticalSection(&cs); return true; }();
    (void)made;
    return &cs;
}

YccDecode g_decode;

void Reset() {
    jpeg_destroy_decompress(&g_decode.cinfo);
    if (g_decode.file) fclose(g_decode.file);
    g_decode.file = nullptr;
    g_decode.active = false;
    g_decode.line.clear();
}

}  // namespace

extern "C" {

int BeginYccDecode(const char* path, int* width, int* height) {
    if (!path || !width || !height) return 1;
    EnterCriticalSection(Lock());
    if (g_decode.active) { LeaveCriticalSection(Lock()); return 2; }
    FILE* f = fopen(path, "rb");
    if (!f) { LeaveCriticalSection(Lock()); return 3; }
    g_decode.file = f;
    // jpeg_std_error fills the whole table, so the two handlers are replaced after it.
    g_decode.cinfo.err = jpeg_std_error(&g_decode.err.pub);
    g_decode.err.pub.error_exit = OnError;
    g_decode.err.pub.emit_message = OnMessage;
    jpeg_create_decompress(&g_decode.cinfo);
    g_decode.active = true;
    if (setjmp(g_decode.err.jump)) {
        Reset();
        LeaveCriticalSection(Lock());
        return 4;
    }
    jpeg_stdio_src(&g_decode.cinfo, f);
    jpeg_read_header(&g_decode.cinfo, TRUE);
    J_COLOR_SPACE in = g_decode.cinfo.jpeg_color_space;
    bool fits = (uint64_t)g_decode.cinfo.image_width * g_decode.cinfo.image_height <= kMaxPixels;
    if ((in != JCS_YCbCr && in != JCS_GRAYSCALE) || !fits) {
        Reset();
        LeaveCriticalSection(Lock());
        return 5;
    }
    g_decode.grey = in == JCS_GRAYSCALE;
    // Naming the file's own colour space stops libjpeg from converting YCbCr to its default RGB.
    g_decode.cinfo.out_color_space = g_decode.grey ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_start_decompress(&g_decode.cinfo);
    g_decode.line.assign((size_t)g_decode.cinfo.output_width * g_decode.cinfo.output_components, 0);
    *width = (int)g_decode.cinfo.output_width;
    *height = (int)g_decode.cinfo.output_height;
    return 0;  // the lock stays held until EndYccDecode
}

int GetYccLine(uint8_t* row, int* more) {
    if (!row || !more || !g_decode.active) return 1;
    *more = 0;
    jpeg_decompress_struct& c = g_decode.cinfo;
    if (c.output_scanline >= c.output_height) return 2;
    // The jump target set in BeginYccDecode ended when that function returned, so each call sets
    // its own.
    if (setjmp(g_decode.err.jump)) return 3;
    JSAMPROW rows[1] = {g_decode.line.data()};
    if (jpeg_read_scanlines(&c, rows, 1) != 1) return 3;
    const uint8_t* s = g_decode.line.data();
    for (JDIMENSION x = 0; x < c.output_width; ++x) {
        if (g_decode.grey) {
            // Grey has no chroma, and 128 is the neutral value: sample 200 becomes 200, 128, 128.
            row[x * 3] = s[x]; row[x * 3 + 1] = 128; row[x * 3 + 2] = 128;
        } else {
            row[x * 3] = s[x * 3]; row[x * 3 + 1] = s[x * 3 + 1]; row[x * 3 + 2] = s[x * 3 + 2];
        }
    }
    *more = c.output_scanline < c.output_height ? 1 : 0;
    return 0;
}

void EndYccDecode(void) {
    if (!g_decode.active) return;
    Reset();
    LeaveCriticalSection(Lock());
}

}  // extern "C"
