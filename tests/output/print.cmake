# Tests of the print dialog over the main window, printing to the test
# printer of the Wine prefix (checked natively with ghostscript).
if(NOT (TARGET output AND TARGET KroPrintCtrl AND TARGET QenPrintManager))
  return()
endif()
lumora_test(output_print_dialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrintDlgTest.cpp
  LIBS output browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl KroPrintCtrl QenPrintManager
       winspool gdi32
  GUI TIMEOUT 300)
target_include_directories(output_print_dialog_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app
  ${CMAKE_SOURCE_DIR}/tests/browser ${CMAKE_SOURCE_DIR}/tests/common)
add_dependencies(output_print_dialog_test lumora_runtime lumora_templates)
lumora_test(output_print_noprinter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrintNoPrinterTest.cpp
  LIBS output browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl KroPrintCtrl QenPrintManager
       winspool gdi32
  GUI TIMEOUT 300)
target_include_directories(output_print_noprinter_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app
  ${CMAKE_SOURCE_DIR}/tests/browser ${CMAKE_SOURCE_DIR}/tests/common)
add_dependencies(output_print_noprinter_test lumora_runtime lumora_templates)
