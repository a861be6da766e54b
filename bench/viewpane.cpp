// Times the image view drawing a 6000 x 4000 image fitted into a 1600 x 1200
// view (a preview window) and into a 160 x 120 view (a thumbnail): the first
// draw, which reads and area-averages every source pixel, and a repaint,
// which copies the cached scaled picture. Reading the image's pixels alone
// (KRO_IMAGE_RENDER of the whole image) is timed beside it as the floor.
//
//   bench_viewpane [--runs N] [--size WxH]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "KroCore.h"
#include "KroUI.h"
#include "Viewpane.h"

namespace {

// Returns seconds as a double. A single value means nothing by itself; callers subtract two of
// them and multiply by 1000 for milliseconds.
double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / f.QuadPart;
}

// Empties the thread's message queue and returns as soon as nothing is waiting, so paints and
// other messages left by the setup are dealt with before a timing starts.
void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// DestroyWindow at the end of main sends WM_DESTROY straight to this procedure, so the surface
// leaves the window while the window still exists.
LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) CSurfaceManage::DetachSurface(w);
    return DefWindowProcA(w, msg, wp, lp);
}

// A photo-like 24-bit image: gradients with fine detail.
KROOBJ MakeImage(int w, int h) {
    KROOBJ image = Kro0CreateObj(KRO_CLASS_BASE_IMAGE);
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    KroRect bounds = {0, 0, w, h};
    KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds);
    KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, 24);
    std::vector<uint8_t> row((size_t)w * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // For the default 6000 x 4000, x = 3000 gives 127 in the first byte and y = 1000 gives
            // 63 in the second. The third changes from pixel to pixel: x = 5, y = 3 gives (5 ^ 3)
            // * 4 = 24, and it never passes 252.
            uint8_t* p = &row[(size_t)x * 3];
            p[0] = (uint8_t)((x * 255) / w);
            p[1] = (uint8_t)((y * 255) / h);
            p[2] = (uint8_t)(((x ^ y) & 0x3F) * 4);
        }
        // One row goes in per call, as the rectangle from (0, y) to (w, y + 1) with an unpadded
        // stride of w * 3 bytes, so a single row buffer serves the whole picture.
        PixelBufferDesc d = {1, row.data(), 0, y, w, y + 1, 24, w * 3};
        KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&d);
    }
    KroCall(image, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster);
    // Only the local reference to the raster ends here. The returned image belongs to the caller,
    // which must release it.
    Kro0Release(raster);
    return image;
}

// Median of the runs, in milliseconds.
template <class F>
double Time(int runs, F f) {
    std::vector<double> t;
    for (int i = 0; i < runs; i++) {
        double s = Now();
        f();
        t.push_back((Now() - s) * 1000);
    }
    // With an even count this takes the upper of the two middle values: 20 runs give t[10], the
    // eleventh smallest. There must be at least one run, which main's lower limit on --runs
    // ensures.
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5, iw = 6000, ih = 4000;
    for (int i = 1; i < argc; i++) {
        // Text that is no number makes atoi return 0, which is raised to 1. An option given last,
        // without its value, is ignored.
        if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--size") && i + 1 < argc) sscanf(argv[++i], "%dx%d", &iw, &ih);
    }
    Kro0InitCore();
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitImage();
    if (!ViewpaneInit()) {
        fprintf(stderr, "ViewpaneInit failed\n");
        return 1;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ViewpaneBenchHost";
    RegisterClassA(&wc);
    // A popup without a border has a client area as large as the window, so the 1600 x 1200 view
    // fits exactly.
    HWND host = CreateWindowExA(0, wc.lpszClassName, "Viewpane bench", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1600,
                                1200, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(host, SW_SHOW);
    // Both views start at the same corner and overlap; the measuring loop shows one at a time.
    const char form[] =
        "wui 1\n"
        "panel root {\n"
        "    imageview large x=0 y=0 width=1600 height=1200\n"
        "    imageview small x=0 y=0 width=160 height=120\n"
        "}\n";
    KROOBJ loader = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    KROOBJ doc = (KROOBJ)KroCall(loader, KRO_LOADER_LOAD_TEXT, 0, (intptr_t)form);
    tagSurParam param = {};
    param.Size = sizeof param;
    param.FormRoot = (KROOBJ)KroCall(doc, KRO_GET_DOCUMENT_ROOT);
    param.Visible = 1;
    param.Flags = KRO_SURF_KEEP_SIZE;
    KROOBJ surface = CSurfaceManage::GetSurfaceManage()->CreateSurface(host, &param);
    if (!surface) {
        fprintf(stderr, "the form did not load\n");
        return 1;
    }
    // From here on the code works through the form root, so it gives up its reference to the
    // surface at once.
    Kro0Release(surface);
    KROOBJ root = param.FormRoot;
    KroCall(root, KRO_RELAYOUT);
    Pump();

    printf("image %d x %d, 24-bit; median of %d runs\n", iw, ih, runs);
    double t0 = Now();
    KROOBJ image = MakeImage(iw, ih);
    printf("  making the image: %.0f ms\n", (Now() - t0) * 1000);

    // Allocated and zeroed before the timing, so that cost stays out of the floor. The cast comes
    // first to keep the product out of int; the default size needs 72,000,000 bytes.
    std::vector<uint8_t> all((size_t)iw * ih * 3);
    double read = Time(runs, [&] {
        PixelBufferDesc d = {1, all.data(), 0, 0, iw, ih, 24, iw * 3};
        KroCall(image, KRO_IMAGE_RENDER, (intptr_t)&d);
    });
    printf("  reading its pixels (KRO_IMAGE_RENDER, the floor): %8.1f ms\n", read);
    // clear() alone would keep the capacity; the shrink asks for the memory back before the views
    // are measured.
    all.clear();
    all.shrink_to_fit();

    const char* names[] = {"large", "small"};
    for (const char* name : names) {
        KROOBJ v = (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name);
        HWND w = (HWND)KroCall(v, KRO_GET_HWND);
        // The other view out of the way.
        for (const char* other : names)
            KroCall((KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)other), KRO_SHOW, other == name);
        KroCall(root, KRO_RELAYOUT);
        Pump();
        KroCall(v, KRO_VIEW_SET_IMAGE, (intptr_t)image);
        KroCall(v, KRO_VIEW_SET_FIT, 1);
        KroSize view = {0, 0}, content = {0, 0};
        KroCall(v, KRO_GET_SIZE, (intptr_t)&view);
        KroCall(v, KRO_VIEW_GET_CONTENT_SIZE, (intptr_t)&content);
        // UpdateWindow has WM_PAINT handled before it returns, and GdiFlush waits for batched GDI
        // calls, so the drawing falls inside the measured time.
        double first = Time(runs, [&] {
            KroCall(v, KRO_VIEW_REDRAW);   // the pixels are read and scaled again
            UpdateWindow(w);
            GdiFlush();
        });
        // No redraw request here, only an invalidated window. Four times as many samples are taken
        // as for the first draw, 20 by default.
        double repaint = Time(runs * 4, [&] {
            InvalidateRect(w, nullptr, FALSE);
            UpdateWindow(w);
            GdiFlush();
        });
        printf("  fitted into %4d x %4d (%4d x %4d shown): first draw %7.1f ms (%.2f x the floor), "
               "repaint %6.2f ms\n",
               view.Width, view.Height, content.Width, content.Height, first, first / read, repaint);
        // The view lets go of the image before the next view is measured and before main releases
        // it.
        KroCall(v, KRO_VIEW_SET_IMAGE, 0);
    }
    Kro0Release(image);
    DestroyWindow(host);
    Kro0Release(doc);
    Kro0Release(loader);
    ViewpaneUninit();
    return 0;
}
