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
