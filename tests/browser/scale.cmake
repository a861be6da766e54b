# The thumbnail list at scale: 10,000 listed images on an album of a test
# window, each cell's name read back through the automation interface.
if(NOT TARGET Viewpane OR NOT TARGET k7rwriter)
  return()
endif()
lumora_test(browser_scale_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScaleTest.cpp
  LIBS browser imagemodel Viewpane k7rwriter psapi TIMEOUT 600 GUI)
target_include_directories(browser_scale_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/app)
add_dependencies(browser_scale_test lumora_runtime)
