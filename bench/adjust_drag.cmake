# Slider drag benchmark: 30 exposure values sent to a preview's adjustment
# panel as a drag posts them; bench/adjust_drag.sh makes the pictures.
if(TARGET preview)
  lumora_bench(adjust_drag SOURCES ${CMAKE_CURRENT_LIST_DIR}/adjust_drag.cpp
    LIBS preview browser lumoraapp Viewpane Toolpane KroTreeCtrl)
  target_include_directories(adjust_drag PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
