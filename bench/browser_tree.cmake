# Folder tree watch benchmark: the main window on a folder whose parent is
# large and busy; a second thread measures how quickly the window answers.
# bench/browser_tree.sh makes the folders and runs it under Wine.
if(TARGET browser AND TARGET preview AND TARGET KroTreeCtrl)
  lumora_bench(browser_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_tree.cpp
    LIBS browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl psapi)
  target_include_directories(browser_tree PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
endif()
