# Tests of raw development, the per-file lock, the shared image cache with
# its tone table, and the image file operations. The K7R fixtures come from
# the K7R writer library; the files the output test saves are checked
# natively with ImageMagick afterwards.
set(_dev_tests ${CMAKE_CURRENT_LIST_DIR})
set(DEVELOP_TESTDATA ${CMAKE_BINARY_DIR}/testdata/develop)
if(TARGET k7rwriter)
  # Develops a file in a second process for the lock test.
  add_executable(develop_lock_helper ${_dev_tests}/develop_lock_helper.cpp)
  target_link_libraries(develop_lock_helper PRIVATE imagemodel)

  lumora_test(develop_raw_test
    SOURCES ${_dev_tests}/rawdevelop_test.cpp
    LIBS imagemodel k7rwriter
    TIMEOUT 120)
  target_include_directories(develop_raw_test PRIVATE ${_dev_tests})
  add_dependencies(develop_raw_test develop_lock_helper)
endif()

if(TARGET k7rwriter)
  # The cache reads the tone table the build puts beside the program.
  lumora_test(develop_cache_test
    SOURCES ${_dev_tests}/imagecache_test.cpp
    LIBS imagemodel k7rwriter
    TIMEOUT 120)
  target_include_directories(develop_cache_test PRIVATE ${_dev_tests})
  add_dependencies(develop_cache_test lumora_lut)
endif()
