# Raw development through the image model (CImageObject::DevelopRaw) of a
# 6000 x 4000 K7R file to 24 and 48 bits, timed. Included from
# bench/CMakeLists.txt after lumora_bench is defined.
if(TARGET k7rwriter)
  if(COMMAND lumora_bench)
    lumora_bench(bench_develop SOURCES ${CMAKE_CURRENT_LIST_DIR}/develop.cpp LIBS imagemodel k7rwriter)
  else()
    add_executable(bench_develop ${CMAKE_CURRENT_LIST_DIR}/develop.cpp)
    target_link_libraries(bench_develop PRIVATE imagemodel k7rwriter)
    target_compile_options(bench_develop PRIVATE -O2)
  endif()
endif()
