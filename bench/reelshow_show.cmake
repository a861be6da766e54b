# The program's slide show at full screen on camera-sized JPEGs: decode time
# of the read-file procedure beside each transition's frames per second and
# frame gaps. bench/reelshow_show.sh makes the folder and runs it under Wine.
# Included from bench/CMakeLists.txt after lumora_bench is defined.
if(TARGET output AND TARGET browser AND TARGET KroTreeCtrl)
  lumora_bench(reelshow_show SOURCES ${CMAKE_CURRENT_LIST_DIR}/reelshow_show.cpp
    LIBS output browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl)
  target_include_directories(reelshow_show PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
