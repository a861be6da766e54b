# The preview window's tests with the main window, and the small damaged or
# odd pictures they show, made by the build with ImageMagick.
if(NOT TARGET preview)
  return()
endif()
set(LUMORA_PREVIEW_TESTDATA ${CMAKE_BINARY_DIR}/testdata/preview)
find_program(LUMORA_CONVERT convert)
add_custom_command(OUTPUT ${LUMORA_PREVIEW_TESTDATA}/a-tiny.jpg ${LUMORA_PREVIEW_TESTDATA}/b-palette.tif
                          ${LUMORA_PREVIEW_TESTDATA}/c-alpha.tif
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_PREVIEW_TESTDATA}
  COMMAND ${LUMORA_CONVERT} -size 1x1 xc:red ${LUMORA_PREVIEW_TESTDATA}/a-tiny.jpg
  COMMAND ${LUMORA_CONVERT} ${CMAKE_SOURCE_DIR}/samples/scene.jpg -colors 64 -type Palette
          ${LUMORA_PREVIEW_TESTDATA}/b-palette.tif
  COMMAND ${LUMORA_CONVERT} ${CMAKE_SOURCE_DIR}/samples/scene.jpg -alpha set -channel A -evaluate set 60% +channel
          ${LUMORA_PREVIEW_TESTDATA}/c-alpha.tif
  DEPENDS ${CMAKE_SOURCE_DIR}/samples/scene.jpg
  VERBATIM)
add_custom_target(preview_testdata DEPENDS ${LUMORA_PREVIEW_TESTDATA}/a-tiny.jpg
  ${LUMORA_PREVIEW_TESTDATA}/b-palette.tif ${LUMORA_PREVIEW_TESTDATA}/c-alpha.tif)
lumora_test(preview_window_test SOURCES PreviewWindowTest.cpp LIBS preview browser lumoraapp Viewpane KroTreeCtrl Toolpane
  TIMEOUT 600 GUI)
target_include_directories(preview_window_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
add_dependencies(preview_window_test lumora_runtime preview_testdata)
