# Lossless JPEG rotation benchmark: a Windows program that times the
# transformation; bench/jpegrotate.sh makes the test picture, times jpegtran
# natively on the same file and runs this program under Wine.
# Included from bench/CMakeLists.txt after lumora_bench is defined.
if(COMMAND lumora_bench)
  lumora_bench(jpegrotate SOURCES ${CMAKE_CURRENT_LIST_DIR}/jpegrotate.cpp LIBS imagemodel)
else()
  add_executable(jpegrotate ${CMAKE_CURRENT_LIST_DIR}/jpegrotate.cpp)
  target_link_libraries(jpegrotate PRIVATE imagemodel)
endif()
