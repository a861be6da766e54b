# The histogram's cost per frame (a new picture, and a threshold move) on
# fit-size and camera-sized pictures made in the program; bench/histogram.sh
# runs it under Wine. Included from bench/CMakeLists.txt after lumora_bench.
lumora_bench(bench_histogram SOURCES ${CMAKE_CURRENT_LIST_DIR}/histogram.cpp ${CMAKE_SOURCE_DIR}/preview/Histogram.cpp
  LIBS KroCore kroPltfm)
target_include_directories(bench_histogram PRIVATE ${CMAKE_SOURCE_DIR}/preview)
