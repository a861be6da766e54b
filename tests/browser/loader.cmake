# The thumbnail cache index, the thumbnail order and the folder loader.
lumora_test(browser_cacheindex_test SOURCES CacheIndexTest.cpp LIBS browser)
target_include_directories(browser_cacheindex_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
lumora_test(browser_thumbsort_test SOURCES ThumbSortTest.cpp LIBS browser)
