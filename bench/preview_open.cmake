# Preview window benchmark: opening, re-rendering and walking 6000 x 4000
# pictures in a 1600 x 1000 preview; bench/preview_open.sh makes the pictures
# (k7rwrite and ImageMagick) and runs it under Wine.
if(TARGET preview)
  lumora_bench(preview_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_open.cpp
    LIBS preview browser lumoraapp Viewpane Toolpane KroTreeCtrl psapi)
  target_include_directories(preview_open PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
