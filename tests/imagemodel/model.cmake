# Tests of the image objects, properties, adjustment settings and custom settings.
set(_model_tests ${CMAKE_CURRENT_LIST_DIR})
lumora_test(model_adjust_test
  SOURCES ${_model_tests}/adjustsettings_test.cpp
  LIBS imagemodel
  TIMEOUT 60)
lumora_test(model_format_test
  SOURCES ${_model_tests}/propertyformat_test.cpp
  LIBS imagemodel
  TIMEOUT 60)
lumora_test(model_customsettings_test
  SOURCES ${_model_tests}/customsettings_test.cpp
  LIBS imagemodel
  TIMEOUT 180)
lumora_test(model_properties_test
  SOURCES ${_model_tests}/properties_test.cpp
  LIBS imagemodel
  TIMEOUT 180)
# A small disk for the full-disk saves of the settings file, mounted before
# and removed after (the same 192 KB tmpfs as the file operations' tests).
set(MODEL_TESTDATA ${CMAKE_BINARY_DIR}/testdata/model)
add_test(NAME model_tinydisk_setup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh setup ${MODEL_TESTDATA})
set_tests_properties(model_tinydisk_setup PROPERTIES FIXTURES_SETUP model_tinydisk TIMEOUT 30)
add_test(NAME model_tinydisk_cleanup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh cleanup ${MODEL_TESTDATA})
set_tests_properties(model_tinydisk_cleanup PROPERTIES FIXTURES_CLEANUP model_tinydisk TIMEOUT 30)
target_compile_definitions(model_customsettings_test PRIVATE MODEL_TESTDATA="${MODEL_TESTDATA}")
set_tests_properties(model_customsettings_test PROPERTIES FIXTURES_REQUIRED model_tinydisk)
set(_model_test_targets model_adjust_test model_format_test model_customsettings_test model_properties_test)
# The tests on raw files make their fixtures with the K7R writer.
if(TARGET k7rwriter)
  lumora_test(model_imageobject_test
    SOURCES ${_model_tests}/imageobject_test.cpp
    LIBS imagemodel k7rwriter
    TIMEOUT 300)
  lumora_test(model_rawfile_test
    SOURCES ${_model_tests}/rawfile_test.cpp
    LIBS imagemodel k7rwriter
    TIMEOUT 300)
  list(APPEND _model_test_targets model_imageobject_test model_rawfile_test)
endif()
foreach(_t ${_model_test_targets})
  target_include_directories(${_t} PRIVATE ${_model_tests})
endforeach()
