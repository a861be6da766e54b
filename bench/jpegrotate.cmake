# Lossless JPEG rotation benchmark: a Windows program that times the
# transformation; bench/jpegrotate.sh makes the test picture, times jpegtran
# natively on the same file and runs this program under Wine.
add_executable(jpegrotate ${CMAKE_CURRENT_LIST_DIR}/jpegrotate.cpp)
target_link_libraries(jpegrotate PRIVATE imagemodel)
