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

if(TARGET k7rwriter AND TARGET Rawplug)
  # A small disk for the full-disk cases, mounted before and removed after.
  add_test(NAME develop_tinydisk_setup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh setup ${DEVELOP_TESTDATA})
  set_tests_properties(develop_tinydisk_setup PROPERTIES FIXTURES_SETUP develop_tinydisk TIMEOUT 30)
  add_test(NAME develop_tinydisk_cleanup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh cleanup ${DEVELOP_TESTDATA})
  set_tests_properties(develop_tinydisk_cleanup PROPERTIES FIXTURES_CLEANUP develop_tinydisk TIMEOUT 30)

  # Raw sources are opened through the raw plug-in beside the program.
  lumora_test(develop_fileops_test
    SOURCES ${_dev_tests}/fileops_test.cpp
    LIBS imagemodel k7rwriter lumora_jpeg
    TIMEOUT 180)
  target_include_directories(develop_fileops_test PRIVATE ${_dev_tests})
  target_compile_definitions(develop_fileops_test PRIVATE DEVELOP_TESTDATA="${DEVELOP_TESTDATA}")
  add_dependencies(develop_fileops_test Rawplug)
  set_tests_properties(develop_fileops_test PROPERTIES FIXTURES_REQUIRED develop_tinydisk)

  # Saved files of a developed K7R picture, checked natively with ImageMagick afterwards.
  lumora_test(develop_output_test
    SOURCES ${_dev_tests}/develop_output_test.cpp
    LIBS imagemodel k7rwriter
    TIMEOUT 120)
  target_include_directories(develop_output_test PRIVATE ${_dev_tests})
  target_compile_definitions(develop_output_test PRIVATE DEVELOP_TESTDATA="${DEVELOP_TESTDATA}")
  add_dependencies(develop_output_test Rawplug)
  set_tests_properties(develop_output_test PROPERTIES FIXTURES_SETUP develop_output)
  add_test(NAME develop_output_check COMMAND bash ${_dev_tests}/develop_output_check.sh ${DEVELOP_TESTDATA}/out)
  set_tests_properties(develop_output_check PROPERTIES FIXTURES_REQUIRED develop_output TIMEOUT 120)
endif()
