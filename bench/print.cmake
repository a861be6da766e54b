# Print benchmark (bench/print_pages.sh): the print dialog printing large
# pictures to a file printer. Included from bench/CMakeLists.txt.
if(TARGET output AND TARGET KroPrintCtrl)
  lumora_bench(print_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_pages.cpp
    LIBS output browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl KroPrintCtrl QenPrintManager
         winspool gdi32 ole32)
  target_include_directories(print_pages PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
endif()
