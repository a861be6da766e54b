# Tests of the main window, its folder tree pane and the browser on the sample
# pictures (GUI: they show windows; screenshots go to build/artifacts/browser).
set(LUMORA_FRAME_TEST_LIBS browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl)
foreach(name browser_frame_test browser_tree_pane_test browser_samples_test)
  if(name STREQUAL browser_frame_test)
    set(src BrowserFrameTest.cpp)
  elseif(name STREQUAL browser_tree_pane_test)
    set(src BrowserFolderTreeTest.cpp)
  else()
    set(src BrowserSamplesTest.cpp)
  endif()
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${src})
    lumora_test(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${src} LIBS ${LUMORA_FRAME_TEST_LIBS} TIMEOUT 600 GUI)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_CURRENT_LIST_DIR})
    add_dependencies(${name} lumora_runtime)
  endif()
endforeach()

# The main window's commands on the samples: selecting, marking, locking,
# turning (checked against jpegtran's turns made natively first), the menu
# states, the context menu and the status line.
set(COMMANDS_FIXTURES ${CMAKE_BINARY_DIR}/testdata/commands)
add_test(NAME browser_commands_fixtures
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/CommandsFixtures.sh ${CMAKE_SOURCE_DIR}/samples ${COMMANDS_FIXTURES})
set_tests_properties(browser_commands_fixtures PROPERTIES FIXTURES_SETUP commandsfix TIMEOUT 120)
lumora_test(browser_commands_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandsTest.cpp ${CMAKE_SOURCE_DIR}/tests/imagemodel/jpegtransform_util.cpp
  LIBS ${LUMORA_FRAME_TEST_LIBS} lumora_jpeg TIMEOUT 600 GUI)
target_include_directories(browser_commands_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_SOURCE_DIR}/tests/imagemodel)
target_compile_definitions(browser_commands_test PRIVATE JPEGTRANSFORM_FIXTURES="${COMMANDS_FIXTURES}")
set_tests_properties(browser_commands_test PROPERTIES FIXTURES_REQUIRED commandsfix)
add_dependencies(browser_commands_test lumora_runtime)
