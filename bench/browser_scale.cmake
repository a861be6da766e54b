# Scale benchmark of the thumbnail browser: the main window on a folder of
# many small JPEGs, scrolled from top to bottom through the automation
# interface; prints the time per page and the working set. bench/browser_scale.sh
# makes the folder with ImageMagick and runs this program under Wine.
# Included from bench/CMakeLists.txt after lumora_bench is defined.
if(TARGET browser AND TARGET preview AND TARGET KroTreeCtrl)
  lumora_bench(browser_scale SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_scale.cpp
    LIBS browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl psapi)
  target_include_directories(browser_scale PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
