# The preview's zoom arithmetic (no window) and the zoom, scrolling, rulers
# and readout of a real preview window.
lumora_test(preview_zoom_model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreviewZoomModelTest.cpp
  ${CMAKE_SOURCE_DIR}/preview/PreviewZoomModel.cpp)
target_include_directories(preview_zoom_model_test PRIVATE ${CMAKE_SOURCE_DIR}/preview)
