# Saving from the preview window: a 6000 x 4000 JPEG saved with an adjustment
# from a 1600 x 1000 preview, beside the image model's own decode and save of
# the same file; bench/preview_save.sh makes the picture and runs it.
if(TARGET preview)
  lumora_bench(preview_save SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_save.cpp
    LIBS preview browser lumoraapp Viewpane Toolpane KroTreeCtrl)
  target_include_directories(preview_save PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
