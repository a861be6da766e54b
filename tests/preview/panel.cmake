# The adjustment panel beside the preview windows, with the main window.
lumora_test(preview_adjust_panel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdjustPanelTest.cpp
  LIBS preview browser lumoraapp Viewpane KroTreeCtrl Toolpane TIMEOUT 300 GUI)
target_include_directories(preview_adjust_panel_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
add_dependencies(preview_adjust_panel_test lumora_runtime)
