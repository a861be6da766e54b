# Tests of the common dialogs and the folder tree control, under Wine through
# the UI engine's automation interface. They show windows (GUI) and need the
# program folder: the UI folder with the forms, the resource library, the
# tree control.
if(NOT TARGET lumoraapp OR NOT TARGET KroTreeCtrl)
  return()
endif()

set(LUMORA_DIALOG_TESTS)
macro(lumora_dialog_test name)
  lumora_test(${name} ${ARGN} GUI)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
  add_dependencies(${name} lumora_runtime)
  list(APPEND LUMORA_DIALOG_TESTS ${name})
endmacro()

lumora_dialog_test(app_dialogs_messagebox_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageBoxTest.cpp
  LIBS lumoraapp TIMEOUT 600)

# The progress dialogs' album shows its picture through the browser's list.
if(TARGET browser AND TARGET Viewpane)
  lumora_dialog_test(app_dialogs_progress_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgressTest.cpp
    LIBS lumoraapp browser imagemodel kroFileIO Viewpane TIMEOUT 600)
endif()

lumora_dialog_test(app_dialogs_folder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FolderTest.cpp
  LIBS lumoraapp KroTreeCtrl TIMEOUT 600)

# The about test program carries its own version resource (3.0.0.1234).
lumora_dialog_test(app_dialogs_about_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AboutTest.cpp ${CMAKE_CURRENT_LIST_DIR}/AboutTest.rc
  LIBS lumoraapp TIMEOUT 600)
