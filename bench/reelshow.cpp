// Times the slide-show player at 1600 x 1200 on the real clock: for each of
// the five transitions, the frames per second drawn during the transitions
// and the largest gap between two frames, while the read-file procedure
// decodes a 6000 x 4000 JPEG for every clip (fitted into the screen as the
// program's procedure does) on the player's worker. The decode time is
// printed beside the transition time: the read-ahead must keep it off the
// transitions.
//
//   bench_reelshow [--seconds N] [--clips N] [--jpeg WxH]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Reelshow.h"

extern "C" {
#include <jpeglib.h>
}

using namespace REELSHOW;

namespace {

int g_ScreenW = 1600, g_ScreenH = 1200;
std::mutex g_DecodeMutex;
// One entry in milliseconds per successful decode. ReadJpeg appends on the player's worker while
// main clears and reads, so each access holds g_DecodeMutex.
std::vector<double> g_DecodeMs;

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / f.QuadPart;
}

// A photo-like picture: gradients with fine detail, so that it compresses as photos do.
bool WriteJpeg(const char* path, int w, int h) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the create call, which already reports its errors
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The quality comes after them
    // because they would reset it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row((size_t)w * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &row[(size_t)x * 3];
            p[0] = (uint8_t)((x * 255) / w);
            p[1] = (uint8_t)((y * 255) / h);
            // The low six bits of x ^ y change from pixel to pixel and give the fine detail: x =
            // 5, y = 3 gives 6 * 4 = 24, and the largest value is 252.
            p[2] = (uint8_t)(((x ^ y) & 0x3F) * 4);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    return true;
}

// The read-file procedure: the JPEG decoded whole, area-averaged into the
// screen-fitted box, as a bottom-up 24-bit packed DIB.
HGLOBAL ReadJpeg(const char* path) {
    double t0 = Now();
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header picks a default output colour space, so the choice of RGB must follow it
    // and precede the start. The output size is valid only after the start.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    int w = (int)d.output_width, h = (int)d.output_height;
    if (w <= 0 || h <= 0) {
        jpeg_destroy_decompress(&d);
        fclose(f);
        return nullptr;
    }
    int bw, bh;
    // Compares the aspect ratios by cross-multiplying in 64 bits. On a 1600 x 1200 screen, 6000 x
    // 4000 is limited by the width and becomes 1600 x 1066; 4000 x 6000 is limited by the height
    // and becomes 800 x 1200.
    if ((int64_t)g_ScreenH * w < (int64_t)g_ScreenW * h) {
        bw = (int)((int64_t)g_ScreenH * w / h);
        bh = g_ScreenH;
    } else {
        bw = g_ScreenW;
        bh = (int)((int64_t)g_ScreenW * h / w);
    }
    // The divisions round down, so a very flat or narrow picture could reach 0: 10000 x 2 on a
    // width of 1600 gives a height of 0, raised to 1 here.
    bw = std::max(bw, 1);
    bh = std::max(bh, 1);
    // DIB rows are padded to a multiple of four bytes: a width of 1600 gives 4800, a width of 801
    // gives 2404 instead of 2403.
    int stride = ((bw * 24 + 31) / 32) * 4;
    // 40 bytes of header, then the pixels at once, as 24-bit colour has no palette. The zero fill
    // also covers the row padding.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + (size_t)stride * bh);
    uint8_t* dib = block ? (uint8_t*)GlobalLock(block) : nullptr;
    std::vector<uint8_t> row((size_t)w * 3);
    std::vector<uint32_t> sums((size_t)bw * 3);
    int outY = 0, rowsIn = 0;
    for (int y = 0; y < h; ++y) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        // Without a block the scanlines are still read to the end, because jpeg_finish_decompress
        // treats unread lines as an error.
        if (!dib) continue;
        for (int x = 0; x < w; ++x) {
            // Maps a source column to its box column: for 6000 to 1600, x = 3 still falls in
            // column 0, x = 4 in column 1, and x = 5999 in column 1599, the last.
            int bx = (int)((int64_t)x * bw / w);
            sums[(size_t)bx * 3] += row[(size_t)x * 3];
            sums[(size_t)bx * 3 + 1] += row[(size_t)x * 3 + 1];
            sums[(size_t)bx * 3 + 2] += row[(size_t)x * 3 + 2];
        }
        ++rowsIn;
        int nextY = (int)((int64_t)(y + 1) * bh / h);
        // An output row closes when the scaled position moves on. For 4000 lines to 1066, y = 3
        // gives 4 * 1066 / 4000 = 1 and closes row 0. The last line closes whatever is still being
        // summed.
        if (nextY > outY || y == h - 1) {
            uint32_t perCol = (uint32_t)((w + bw - 1) / bw);
            uint32_t n = std::max<uint32_t>(1, perCol * (uint32_t)rowsIn);
            // The DIB is bottom-up, so output row 0 goes to the last row of the block. The clamp
            // keeps the address inside it.
            uint8_t* out = dib + 40 + (size_t)(bh - 1 - std::min(outY, bh - 1)) * stride;
            for (int bx = 0; bx < bw; ++bx) {
                // The sums are in RGB order, the DIB stores blue, green, red.
                out[bx * 3 + 2] = (uint8_t)std::min<uint32_t>(255, sums[(size_t)bx * 3] / n);
                out[bx * 3 + 1] = (uint8_t)std::min<uint32_t>(255, sums[(size_t)bx * 3 + 1] / n);
                out[bx * 3 + 0] = (uint8_t)std::min<uint32_t>(255, sums[(size_t)bx * 3 + 2] / n);
            }
            std::fill(sums.begin(), sums.end(), 0u);
            rowsIn = 0;
            outY = nextY;
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    if (!dib) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    BITMAPINFOHEADER bi = {};
    bi.biSize = 40;
    bi.biWidth = bw;
    // A positive height marks the rows as bottom-up, which matches how they were written above.
    bi.biHeight = bh;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    bi.biXPelsPerMeter = bi.biYPelsPerMeter = 1270;
    memcpy(dib, &bi, 40);
    GlobalUnlock(block);
    // The lock covers only the append, so it does not hold up the decoding. The time includes
    // reading the file and scaling, and failed reads leave no entry.
    std::lock_guard<std::mutex> lock(g_DecodeMutex);
    g_DecodeMs.push_back(Now() - t0);
    return block;
}

// A member function called by hand: thiscall passes the object in ECX and the value on the stack,
// so the attribute must match the callee.
typedef void(__attribute__((thiscall)) * HeaderSetter)(void* header, int value);

// Builds a track of clips that all show the same file, D ms alone and T ms per transition. The
// effect descriptor keeps the pointer param, so the caller's variable has to outlive this call.
CRLWTimeLine* BuildShow(const std::string& path, int clips, int D, int T, const char* effect, int* param) {
    CRLWTimeLine* tl = new (operator new(RLW_TIMELINE_SIZE)) CRLWTimeLine();
    tl->PutVersion(0x1000000);
    CRLWTLHeader* header = tl->GetHeader();
    // The first pointer in the header object is its table of virtual functions. The loop calls the
    // listed slots with the value at the same index, so slots 11, 9 and 5 get 1 and the others 0.
    HeaderSetter* table = *(HeaderSetter**)header;
    const int positions[] = {1, 3, 7, 11, 9, 5, 15, 19, 21, 23, 25, 17};
    const int values[] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) table[positions[i]](header, values[i]);
    CRLWTLVideoTrack* track = new (operator new(RLW_VIDEO_TRACK_SIZE)) CRLWTLVideoTrack();
    QENEFFECT::tag_EffectDesc desc = {};
    lstrcpynA(desc.szName, effect, sizeof desc.szName);
    desc.nParamCount = 1;
    desc.pParams = param;
    DWORD S = 0;
    for (int i = 0; i < clips; ++i) {
        // Neighbouring clips overlap by T. With D = 3000 and T = 2000 the clips run 0-5000,
        // 3000-10000 and 8000-15000. The first has no transition before it and is T shorter.
        DWORD L = i == 0 ? D + T : D + 2 * T;
        CRLWTLVideoClip* c = new (operator new(RLW_VIDEO_CLIP_SIZE)) CRLWTLVideoClip();
        c->PutszVideoFile(path.c_str());
        c->PutdwStartTime(S);
        c->PutdwEndTime(S + L);
        c->PutdwStartPos(0);
        c->PutdwEndPos(L);
        c->PutwSpeed(1);
        c->PutwVolume(100);
        track->AddVideoClip(c);
        CRLWTLEffectClip* e = new (operator new(RLW_EFFECT_CLIP_SIZE)) CRLWTLEffectClip();
        // Effect times count from the start of the clip, not of the show: in a clip of 7000 ms the
        // transition runs from 5000 to 7000.
        e->PutdwStartTime(L - T);
        e->PutdwEndTime(L);
        e->SetEffectDesc(&desc);
        c->PutpTransition(e);
        S = S + L - T;
    }
    tl->AddVideoTrack(track);
    return tl;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 3, clips = 3, jw = 6000, jh = 4000;
    // An option counts only with a value after it, so a last argument on its own is ignored.
    // Unknown arguments are skipped.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!strcmp(argv[i], "--seconds")) seconds = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--clips")) clips = std::max(2, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--jpeg")) sscanf(argv[++i], "%dx%d", &jw, &jh);
    }
    HDC screen = GetDC(nullptr);
    // The real screen size replaces the initial values. It must be set before a player runs, as
    // ReadJpeg fits its pictures to it.
    g_ScreenW = GetDeviceCaps(screen, HORZRES);
    g_ScreenH = GetDeviceCaps(screen, VERTRES);
    int refresh = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);

    char temp[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    snprintf(path, sizeof path, "%sreelshow-bench-%dx%d.jpg", temp, jw, jh);
    double w0 = Now();
    if (!WriteJpeg(path, jw, jh)) {
        printf("cannot write %s\n", path);
        return 1;
    }
    printf("screen %d x %d (refresh %d Hz), JPEG %d x %d written in %.0f ms, %d clips of %d s\n", g_ScreenW, g_ScreenH,
           refresh, jw, jh, Now() - w0, clips, seconds);

    HWND popup = CreateWindowExA(WS_EX_TOPMOST, "static", "Slide Show", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                 g_ScreenW, g_ScreenH, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND child = CreateWindowExA(0, "static", "", WS_CHILD | WS_VISIBLE, 0, 0, g_ScreenW, g_ScreenH, popup, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    const struct {
        const char* Name;
        int Param;
    } effects[] = {{"TSTZoom", 17}, {"TSTFade", 0}, {"TSTRoll", 1}, {"TSTPageTurn", 5}, {"TSTDiamond", 17}};
    printf("%-12s %8s %10s %12s %12s %14s %14s %14s\n", "effect", "T ms", "fps", "gap in T ms", "gap all ms",
           "decode avg ms", "decode max ms", "frames");
    for (const auto& e : effects) {
        // Declared inside the loop body, so it lives until the player and the timeline of this
        // effect are deleted.
        int param = e.Param;
        int T = strcmp(e.Name, "TSTFade") == 0 ? 500 : 2000;
        {
            std::lock_guard<std::mutex> lock(g_DecodeMutex);
            g_DecodeMs.clear();
        }
        CRLWTimeLine* tl = BuildShow(path, clips, seconds * 1000, T, e.Name, &param);
        void* handle = API_CReelshow_TimeLine(child, tl, -1, -1, nullptr, nullptr, true);
        API_SetReadFileProc(handle, ReadJpeg);
        CReelshow* player = API_GetCReelshow(handle);
        if (!player) {
            printf("%s: no player\n", e.Name);
            delete tl;
            continue;
        }
        player->Play(0);
        double start = Now();
        // Stops when the player reports the end, or after two minutes, so that a stalled show
        // cannot hold up the other effects.
        while (player->m_nPlayState != RS_STATE_FINISHED && Now() - start < 120000) {
            MSG m;
            // With no handles to wait for, WAIT_OBJECT_0 means that messages have arrived. The 5
            // ms limit brings the loop back to the play state when none come.
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT) == WAIT_OBJECT_0)
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
        // The figures are copied out before the player goes. The player is deleted before the
        // timeline it was given.
        ReelshowStats s;
        player->GetStats(&s);
        delete player;
        delete tl;
        double avg = 0, mx = 0;
        {
            std::lock_guard<std::mutex> lock(g_DecodeMutex);
            for (double d : g_DecodeMs) {
                avg += d;
                mx = std::max(mx, d);
            }
            if (!g_DecodeMs.empty()) avg /= g_DecodeMs.size();
        }
        // One frame per clip is taken off, as each clip has one transition: 363 frames in 6000 ms
        // with 3 clips give 360 * 1000 / 6000 = 60.0.
        double fps = s.TransitionMs ? (s.TransitionFrames - clips) * 1000.0 / s.TransitionMs : 0;
        printf("%-12s %8d %10.1f %12lu %12lu %14.0f %14.0f %14d\n", e.Name, T, fps, (unsigned long)s.TransitionGapMs,
               (unsigned long)s.LargestGapMs, avg, mx, s.Frames);
        fflush(stdout);
    }
    // Destroying the popup destroys its child window too.
    DestroyWindow(popup);
    DeleteFileA(path);
    return 0;
}
