# The colour balance wheel and the histogram: no window, no framework start
# beyond the image classes; each program builds the class it tests.
lumora_test(preview_colorwheel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorWheelTest.cpp
  ${CMAKE_SOURCE_DIR}/preview/ColorWheel.cpp LIBS KroCore kroPltfm)
target_include_directories(preview_colorwheel_test PRIVATE ${CMAKE_SOURCE_DIR}/preview)
lumora_test(preview_histogram_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/HistogramTest.cpp
  ${CMAKE_SOURCE_DIR}/preview/Histogram.cpp LIBS KroCore kroPltfm)
target_include_directories(preview_histogram_test PRIVATE ${CMAKE_SOURCE_DIR}/preview)
