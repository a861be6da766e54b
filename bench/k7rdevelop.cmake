# k7rdevelop: full-size development of a 6000 x 4000 K7R file to 24 and 48
# bits, timed. Included from the bench folder (and from the K7R tests so that
# it is always built); defines its target once.
if(NOT TARGET k7rdevelop)
  add_executable(k7rdevelop ${CMAKE_SOURCE_DIR}/bench/k7rdevelop.cpp)
  target_link_libraries(k7rdevelop PRIVATE K7RSDK k7rwriter)
  target_compile_options(k7rdevelop PRIVATE -O2)
endif()
