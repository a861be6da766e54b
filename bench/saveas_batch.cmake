# Batch save benchmark: 20 K7R files of 6000 x 4000 saved as JPEG through the
# save-as dialogs' loop, at full and half size, beside the image model's own
# develop-and-save of one such file; bench/saveas_batch.sh makes the files.
# The output, browser and preview libraries call each other: one group.
if(TARGET output)
  lumora_bench(saveas_batch SOURCES ${CMAKE_CURRENT_LIST_DIR}/saveas_batch.cpp
    LIBS "$<LINK_GROUP:RESCAN,output,browser,preview,lumoraapp>" imagemodel kroFileIO Viewpane KroTreeCtrl Toolpane
         psapi)
  target_include_directories(saveas_batch PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
