# The thumbnail cell and the thumbnail list: under Wine with real image files
# (JPEG and TIFF through the image I/O, K7R from the K7R writer), the image
# view and, for the list, an album on a test window driven through the
# automation interface. Screenshots go to build/artifacts/cells/.
if(NOT TARGET Viewpane OR NOT TARGET k7rwriter)
  return()
endif()
macro(cells_test name)
  lumora_test(${name} ${ARGN} GUI)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/app)
  add_dependencies(${name} lumora_runtime)
endmacro()
cells_test(browser_thumbcell_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThumbCellTest.cpp
  LIBS browser imagemodel Viewpane k7rwriter TIMEOUT 300)
cells_test(browser_thumblist_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThumbListTest.cpp
  LIBS browser imagemodel Viewpane k7rwriter TIMEOUT 600)
# The list inside the main window (its folder loader behind the view modes).
if(TARGET preview AND TARGET KroTreeCtrl)
  cells_test(browser_thumblist_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThumbListFrameTest.cpp
    LIBS browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl TIMEOUT 300)
endif()
