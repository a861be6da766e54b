# The file information window with the main window and the preview windows,
# on the samples and on pictures of the sizes its texts turn on (made by the
# build with ImageMagick: 4000 x 3000 and 120 x 100 JPEGs, small ones padded
# to 1000, 1536 and 1048576 bytes, and an 800 x 600 TIFF).
if(NOT TARGET preview OR NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/PreviewTestSupport.h
   OR NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/FInfoTest.cpp)
  return()
endif()
set(LUMORA_INFO_TESTDATA ${CMAKE_BINARY_DIR}/testdata/info)
find_program(LUMORA_CONVERT convert)
find_program(LUMORA_TRUNCATE truncate)
add_custom_command(OUTPUT ${LUMORA_INFO_TESTDATA}/big.jpg ${LUMORA_INFO_TESTDATA}/small.tif
                          ${LUMORA_INFO_TESTDATA}/tiny.jpg ${LUMORA_INFO_TESTDATA}/bytes.jpg
                          ${LUMORA_INFO_TESTDATA}/mega.jpg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_INFO_TESTDATA}
  COMMAND ${LUMORA_CONVERT} -size 4000x3000 gradient:gray30-gray70 -quality 40 ${LUMORA_INFO_TESTDATA}/big.jpg
  COMMAND ${LUMORA_CONVERT} -size 800x600 gradient:navy-orange -depth 8 -compress lzw
          ${LUMORA_INFO_TESTDATA}/small.tif
  COMMAND ${LUMORA_CONVERT} -size 120x100 xc:gray50 -strip -quality 50 ${LUMORA_INFO_TESTDATA}/tiny.jpg
  # Bytes after the end of the picture are left alone by every reader.
  COMMAND ${LUMORA_TRUNCATE} -s 1536 ${LUMORA_INFO_TESTDATA}/tiny.jpg
  COMMAND ${LUMORA_CONVERT} -size 110x100 xc:gray60 -strip -quality 50 ${LUMORA_INFO_TESTDATA}/bytes.jpg
  COMMAND ${LUMORA_TRUNCATE} -s 1000 ${LUMORA_INFO_TESTDATA}/bytes.jpg
  COMMAND ${LUMORA_CONVERT} -size 130x100 xc:gray40 -strip -quality 50 ${LUMORA_INFO_TESTDATA}/mega.jpg
  COMMAND ${LUMORA_TRUNCATE} -s 1048576 ${LUMORA_INFO_TESTDATA}/mega.jpg
  VERBATIM)
add_custom_target(info_testdata DEPENDS ${LUMORA_INFO_TESTDATA}/big.jpg ${LUMORA_INFO_TESTDATA}/small.tif
  ${LUMORA_INFO_TESTDATA}/tiny.jpg ${LUMORA_INFO_TESTDATA}/bytes.jpg ${LUMORA_INFO_TESTDATA}/mega.jpg)
lumora_test(preview_info_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FInfoTest.cpp
  LIBS preview browser lumoraapp Viewpane KroTreeCtrl Toolpane TIMEOUT 300 GUI)
target_include_directories(preview_info_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
add_dependencies(preview_info_test lumora_runtime info_testdata)
