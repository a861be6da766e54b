# Saving from the preview window: the small pictures the tests save, made by
# the build with ImageMagick, a small disk for the full-disk case (the same
# 192 KB tmpfs as the file operations' tests), and a native check with
# ImageMagick of the files the test saved.
if(NOT TARGET preview OR NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/PreviewSaveTest.cpp)
  return()
endif()
set(SAVE_TESTDATA ${CMAKE_BINARY_DIR}/testdata/save)
find_program(LUMORA_SAVE_CONVERT convert)
add_custom_command(OUTPUT ${SAVE_TESTDATA}/grey.jpg ${SAVE_TESTDATA}/pattern.jpg ${SAVE_TESTDATA}/pattern8.tif
                          ${SAVE_TESTDATA}/pattern16.tif
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SAVE_TESTDATA}
  COMMAND ${LUMORA_SAVE_CONVERT} -size 240x160 xc:rgb\(128,128,128\) -quality 95 ${SAVE_TESTDATA}/grey.jpg
  # A white block at the top left shows which way a turned save went.
  COMMAND ${LUMORA_SAVE_CONVERT} -size 300x200 gradient:red-blue -fill white -draw "rectangle 0,0 59,39"
          -quality 92 ${SAVE_TESTDATA}/pattern.jpg
  COMMAND ${LUMORA_SAVE_CONVERT} ${SAVE_TESTDATA}/pattern.jpg -depth 8 -compress none ${SAVE_TESTDATA}/pattern8.tif
  COMMAND ${LUMORA_SAVE_CONVERT} ${SAVE_TESTDATA}/pattern.jpg -depth 16 -compress none ${SAVE_TESTDATA}/pattern16.tif
  VERBATIM)
add_custom_target(preview_save_testdata DEPENDS ${SAVE_TESTDATA}/grey.jpg ${SAVE_TESTDATA}/pattern.jpg
  ${SAVE_TESTDATA}/pattern8.tif ${SAVE_TESTDATA}/pattern16.tif)

add_test(NAME preview_save_tinydisk_setup
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh setup ${SAVE_TESTDATA} --empty-bin)
set_tests_properties(preview_save_tinydisk_setup PROPERTIES FIXTURES_SETUP preview_save_tinydisk TIMEOUT 30)
add_test(NAME preview_save_tinydisk_cleanup
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh cleanup ${SAVE_TESTDATA})
set_tests_properties(preview_save_tinydisk_cleanup PROPERTIES FIXTURES_CLEANUP preview_save_tinydisk TIMEOUT 30)

lumora_test(preview_save_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreviewSaveTest.cpp
  LIBS preview browser lumoraapp Viewpane KroTreeCtrl Toolpane TIMEOUT 180 GUI)
target_include_directories(preview_save_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
target_compile_definitions(preview_save_test PRIVATE SAVE_TESTDATA="${SAVE_TESTDATA}")
add_dependencies(preview_save_test lumora_runtime preview_save_testdata)
set_tests_properties(preview_save_test PROPERTIES FIXTURES_REQUIRED preview_save_tinydisk
  FIXTURES_SETUP preview_save_output)
add_test(NAME preview_save_check COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/PreviewSaveCheck.sh ${SAVE_TESTDATA})
set_tests_properties(preview_save_check PROPERTIES FIXTURES_REQUIRED preview_save_output TIMEOUT 60)
