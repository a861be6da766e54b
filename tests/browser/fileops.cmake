# Tests of the browser's file operations, the clipboard objects and dropping
# (GUI: they use the shared clipboard, windows and drags; screenshots go to
# build/artifacts/browser).
set(LUMORA_FILEOPS_TEST_LIBS browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl)
set(_fileops_tests ${CMAKE_CURRENT_LIST_DIR})
if(EXISTS ${_fileops_tests}/ClipboardTest.cpp)
  lumora_test(browser_clipboard_test SOURCES ${_fileops_tests}/ClipboardTest.cpp
    LIBS ${LUMORA_FILEOPS_TEST_LIBS} TIMEOUT 120 GUI)
  target_include_directories(browser_clipboard_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${_fileops_tests})
  add_dependencies(browser_clipboard_test lumora_runtime)
endif()

# A small disk for the full-disk cases, mounted before and removed after.
set(FILEOPS_TESTDATA ${CMAKE_BINARY_DIR}/testdata/fileops)
add_test(NAME browser_fileops_tinydisk_setup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh setup ${FILEOPS_TESTDATA} --empty-bin)
set_tests_properties(browser_fileops_tinydisk_setup PROPERTIES FIXTURES_SETUP browser_fileops_tinydisk TIMEOUT 30)
add_test(NAME browser_fileops_tinydisk_cleanup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh cleanup ${FILEOPS_TESTDATA})
set_tests_properties(browser_fileops_tinydisk_cleanup PROPERTIES FIXTURES_CLEANUP browser_fileops_tinydisk TIMEOUT 30)
if(EXISTS ${_fileops_tests}/FileOpsTest.cpp)
  lumora_test(browser_fileops_test SOURCES ${_fileops_tests}/FileOpsTest.cpp
    LIBS ${LUMORA_FILEOPS_TEST_LIBS} TIMEOUT 300 GUI)
  target_include_directories(browser_fileops_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${_fileops_tests})
  target_compile_definitions(browser_fileops_test PRIVATE FILEOPS_TESTDATA="${FILEOPS_TESTDATA}")
  add_dependencies(browser_fileops_test lumora_runtime)
  # Deleted files go to a recycle bin of the test's own (the shell keeps it
  # under XDG_DATA_HOME), emptied by the fixture step: a bin shared with
  # other runs fills up with files of the same names, and the shell then
  # refuses to take more of them.
  set_tests_properties(browser_fileops_test PROPERTIES FIXTURES_REQUIRED browser_fileops_tinydisk
    ENVIRONMENT "XDG_DATA_HOME=${FILEOPS_TESTDATA}/xdg")
endif()

# The second program of the drop tests: a drag source and a drop target of its own.
add_executable(fileops_drop_helper ${_fileops_tests}/fileops_drop_helper.cpp)
target_link_libraries(fileops_drop_helper PRIVATE ole32 shell32 user32 gdi32)
if(EXISTS ${_fileops_tests}/DropTest.cpp)
  lumora_test(browser_drop_test SOURCES ${_fileops_tests}/DropTest.cpp
    LIBS ${LUMORA_FILEOPS_TEST_LIBS} TIMEOUT 300 GUI)
  target_include_directories(browser_drop_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${_fileops_tests})
  target_compile_definitions(browser_drop_test PRIVATE FILEOPS_TESTDATA="${FILEOPS_TESTDATA}")
  add_dependencies(browser_drop_test lumora_runtime fileops_drop_helper)
  set_tests_properties(browser_drop_test PROPERTIES FIXTURES_REQUIRED browser_fileops_tinydisk
    ENVIRONMENT "XDG_DATA_HOME=${FILEOPS_TESTDATA}/xdg")
endif()
