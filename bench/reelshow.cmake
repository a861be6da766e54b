# The slide-show player at full screen: frames per second and the largest gap
# between frames during each transition, beside the decode time of a
# 6000 x 4000 JPEG read ahead on the player's worker.
# Included from bench/CMakeLists.txt after lumora_bench is defined.
if(TARGET Reelshow)
  lumora_bench(bench_reelshow SOURCES ${CMAKE_CURRENT_LIST_DIR}/reelshow.cpp
               LIBS Reelshow lumora_jpeg user32 gdi32)
endif()
