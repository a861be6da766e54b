# The preview's adjustment modes, clipping warning and custom settings with the
# main window on the samples.
if(NOT TARGET preview OR NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/PreviewTestSupport.h)
  return()
endif()
foreach(t adjust_modes custom_settings)
  if(t STREQUAL adjust_modes)
    set(_src AdjustModesTest.cpp)
  else()
    set(_src CustomSettingsTest.cpp)
  endif()
  lumora_test(preview_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_src}
    LIBS preview browser lumoraapp Viewpane KroTreeCtrl Toolpane K7RSDK TIMEOUT 300 GUI)
  target_include_directories(preview_${t}_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
  add_dependencies(preview_${t}_test lumora_runtime)
endforeach()
