# Tests of the save-as dialogs over the main window and a preview window,
# driven through the UI engine's automation interface; the saved files are
# checked with libjpeg (quantisation tables), ImageMagick and the raw SDK.
# Screenshots go to build/artifacts/saveas/.
if(NOT (TARGET output AND TARGET k7rwriter AND TARGET Rawplug))
  return()
endif()
set(_saveas_tests ${CMAKE_CURRENT_LIST_DIR})
set(SAVEAS_TESTDATA ${CMAKE_BINARY_DIR}/testdata/saveas)
add_test(NAME output_saveas_tinydisk_setup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh setup ${SAVEAS_TESTDATA} --size 96 --no-mark)
set_tests_properties(output_saveas_tinydisk_setup PROPERTIES FIXTURES_SETUP output_saveas_tinydisk TIMEOUT 30)
add_test(NAME output_saveas_tinydisk_cleanup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/common/tinydisk.sh cleanup ${SAVEAS_TESTDATA})
set_tests_properties(output_saveas_tinydisk_cleanup PROPERTIES FIXTURES_CLEANUP output_saveas_tinydisk TIMEOUT 30)
foreach(name SaveAsBatchTest SaveAsDlgTest SaveAsRoadTest)
  if(EXISTS ${_saveas_tests}/${name}.cpp)
    string(TOLOWER ${name} _lower)
    set(_target output_${_lower})
    lumora_test(${_target} SOURCES ${_saveas_tests}/${name}.cpp
      LIBS output browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl Toolpane k7rwriter lumora_jpeg
      GUI TIMEOUT 240)
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser
      ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_SOURCE_DIR}/tests/imagemodel ${CMAKE_SOURCE_DIR}/tests/preview)
    target_compile_definitions(${_target} PRIVATE SAVEAS_TESTDATA="${SAVEAS_TESTDATA}")
    add_dependencies(${_target} lumora_runtime Rawplug)
    set_tests_properties(${_target} PROPERTIES FIXTURES_REQUIRED output_saveas_tinydisk)
  endif()
endforeach()
