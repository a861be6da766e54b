# Folder load benchmark: a Windows program that loads a folder into the
# thumbnail list and times it, with a second thread measuring how quickly the
# receiving window answers; bench/browser_load.sh makes the folders, times
# djpeg natively on the same JPEGs and runs this program under Wine.
# Included from bench/CMakeLists.txt after lumora_bench is defined.
if(TARGET browser)
  lumora_bench(browser_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_load.cpp LIBS browser Viewpane psapi)
endif()
