# The image view: a 6000 x 4000 image fitted into views of 1600 x 1200 and
# 160 x 120, scaled and drawn, then repainted from the cached picture; timed.
# Included from bench/CMakeLists.txt after lumora_bench is defined.
if(TARGET Viewpane)
  lumora_bench(bench_viewpane SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewpane.cpp
               LIBS Viewpane KroUI KroCore kroPltfm user32 gdi32)
endif()
