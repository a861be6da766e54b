// Times the lossless JPEG transformation of one file.
//   jpegrotate <input.jpg> <output.jpg> [code (5: 90 degrees)] [runs]
// Every run turns the input into the output with the Exif rewrite on, as a
// rotation from the browser does. Prints each run and, last, "best_ms <ms>".
#include "JpegTransform.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: jpegrotate <input.jpg> <output.jpg> [code] [runs]\n");
    return 2;
  }
  const int code = argc > 3 ? atoi(argv[3]) : TRANSFORM_ROT_90;
  const int runs = argc > 4 ? std::max(1, atoi(argv[4])) : 5;
  int w = 0, h = 0;
  if (GetTransformedJpegSize(argv[1], &w, &h, code) != JPEGX_OK) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    const int r = TransformJpegFile(argv[2], argv[1], code, 1);
    QueryPerformanceCounter(&t1);
    if (r != JPEGX_OK) {
      fprintf(stderr, "transform failed: %d\n", r);
      return 1;
    }
    times.push_back(double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(freq.QuadPart));
    printf("run %d: %.1f ms\n", i + 1, times.back());
  }
  std::sort(times.begin(), times.end());
  printf("output %d x %d, median_ms %.1f\n", w, h, times[times.size() / 2]);
  printf("best_ms %.1f\n", times.front());
  return 0;
}
