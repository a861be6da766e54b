# The preview's zoom arithmetic (no window) and the zoom, scrolling, rulers
# and readout of a real preview window.
lumora_test(preview_zoom_model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreviewZoomModelTest.cpp
  ${CMAKE_SOURCE_DIR}/preview/PreviewZoomModel.cpp)
target_include_directories(preview_zoom_model_test PRIVATE ${CMAKE_SOURCE_DIR}/preview)
if(NOT TARGET preview OR NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/PreviewTestSupport.h)
  return()
endif()
lumora_test(preview_zoom_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreviewZoomTest.cpp
  LIBS preview browser lumoraapp Viewpane KroTreeCtrl Toolpane TIMEOUT 600 GUI)
target_include_directories(preview_zoom_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
add_dependencies(preview_zoom_test lumora_runtime)
