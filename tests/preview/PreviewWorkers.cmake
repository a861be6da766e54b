# The preview window's load and render workers on pictures large enough for
# a first frame from a scaled decode (made by the build with ImageMagick).
if(NOT TARGET preview)
  return()
endif()
set(LUMORA_WORKERS_TESTDATA ${CMAKE_BINARY_DIR}/testdata/workers)
find_program(LUMORA_CONVERT convert)
add_custom_command(OUTPUT ${LUMORA_WORKERS_TESTDATA}/big-a.jpg ${LUMORA_WORKERS_TESTDATA}/big-b.jpg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_WORKERS_TESTDATA}
  COMMAND ${LUMORA_CONVERT} ${CMAKE_SOURCE_DIR}/samples/scene.jpg -resize 2400x1600! -quality 90
          ${LUMORA_WORKERS_TESTDATA}/big-a.jpg
  COMMAND ${LUMORA_CONVERT} ${CMAKE_SOURCE_DIR}/samples/scene.jpg -flop -negate -resize 2400x1600! -quality 90
          ${LUMORA_WORKERS_TESTDATA}/big-b.jpg
  DEPENDS ${CMAKE_SOURCE_DIR}/samples/scene.jpg
  VERBATIM)
add_custom_target(workers_testdata DEPENDS ${LUMORA_WORKERS_TESTDATA}/big-a.jpg ${LUMORA_WORKERS_TESTDATA}/big-b.jpg)
lumora_test(preview_workers_test SOURCES PreviewWorkersTest.cpp
  LIBS preview browser lumoraapp Viewpane KroTreeCtrl Toolpane TIMEOUT 300 GUI)
target_include_directories(preview_workers_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
add_dependencies(preview_workers_test lumora_runtime workers_testdata)
