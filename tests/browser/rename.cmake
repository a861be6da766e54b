# Batch rename: the order of the moves on real files (no window), and the
# command in the main window through the automation interface (GUI;
# screenshots go to build/artifacts/browser).
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/BatchRenamePlanTest.cpp)
  lumora_test(browser_rename_plan_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchRenamePlanTest.cpp
    LIBS browser preview lumoraapp imagemodel TIMEOUT 120)
  target_include_directories(browser_rename_plan_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/BatchRenameTest.cpp)
  lumora_test(browser_rename_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchRenameTest.cpp
    LIBS browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl TIMEOUT 600 GUI)
  target_include_directories(browser_rename_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_CURRENT_LIST_DIR})
  add_dependencies(browser_rename_test lumora_runtime)
endif()
