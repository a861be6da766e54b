# Helpers shared by every folder's CMakeLists.txt.

# lumora_dll(<target> [OUTPUT <file name>] SOURCES ... [LIBS ...] [DEFINES ...])
# A Windows DLL in the program folder, named <target>.dll unless OUTPUT says otherwise.
function(lumora_dll target)
  cmake_parse_arguments(A "" "OUTPUT" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  if(A_OUTPUT)
    get_filename_component(base ${A_OUTPUT} NAME_WE)
    get_filename_component(ext ${A_OUTPUT} EXT)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${base} SUFFIX ${ext})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${target} PUBLIC ${A_LIBS})
  endif()
  if(A_DEFINES)
    target_compile_definitions(${target} PRIVATE ${A_DEFINES})
  endif()
endfunction()

# lumora_test(<target> SOURCES ... [LIBS ...] [TIMEOUT seconds] [NOMAIN] [GUI])
# NOMAIN: the test brings its own main().
# GUI: the test shows windows, takes the focus or activates windows; such tests
# never run at the same time as each other on the shared display.
# A GoogleTest program run under Wine by ctest, one ctest entry per program.
# Tests run in the program folder so that they find the DLLs, the UI folder and
# the resource library beside them.
function(lumora_test target)
  cmake_parse_arguments(A "NOMAIN;GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  if(A_NOMAIN)
    target_link_libraries(${target} PRIVATE ${A_LIBS} gmock gtest)
  else()
    target_link_libraries(${target} PRIVATE ${A_LIBS} gmock gtest_main)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(${target} PRIVATE
    LUMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LUMORA_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY ${LUMORA_BIN})
  # A test program that ends early (a crash or an exit inside a test) may still
  # leave exit code 0 under Wine: only the summary of a complete run counts.
  set_tests_properties(${target} PROPERTIES TIMEOUT ${A_TIMEOUT}
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|wine: Unhandled")
  if(A_GUI)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK lumora_display)
  endif()
endfunction()

# Everything the program needs beside it at run time (DLLs, plug-ins, UI folder);
# folders add their targets with add_dependencies(lumora_runtime <target>).
# A test builds only what it links; one that needs run-time-only pieces (a
# plug-in, the UI folder, the whole program) says so with add_dependencies.
if(NOT TARGET lumora_runtime)
  add_custom_target(lumora_runtime)
endif()
