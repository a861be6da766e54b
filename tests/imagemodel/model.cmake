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
foreach(_t model_adjust_test model_format_test model_customsettings_test)
  target_include_directories(${_t} PRIVATE ${_model_tests})
endforeach()
