# The thumbnail cache index, the thumbnail order and the folder loader.
lumora_test(browser_cacheindex_test SOURCES CacheIndexTest.cpp LIBS browser)
target_include_directories(browser_cacheindex_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
lumora_test(browser_thumbsort_test SOURCES ThumbSortTest.cpp LIBS browser)

# The loader over real folders: JPEG and TIFF files come from ImageMagick,
# made natively before the test; raw files come from the K7R writer.
if(TARGET k7rwriter)
  set(LOADER_FIXTURES ${CMAKE_BINARY_DIR}/testdata/loader)
  add_test(NAME browser_loader_fixtures
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/loader_fixtures.sh ${LOADER_FIXTURES})
  set_tests_properties(browser_loader_fixtures PROPERTIES FIXTURES_SETUP loaderfix TIMEOUT 120)
  lumora_test(browser_loader_test SOURCES FolderLoaderTest.cpp LIBS browser k7rwriter Viewpane GUI TIMEOUT 600)
  target_include_directories(browser_loader_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
  target_compile_definitions(browser_loader_test PRIVATE LOADER_FIXTURES="${LOADER_FIXTURES}")
  set_tests_properties(browser_loader_test PROPERTIES FIXTURES_REQUIRED loaderfix)
  add_dependencies(browser_loader_test lumora_runtime)
  # 10,000 files, in a program of its own (cells without their image views).
  lumora_test(browser_loader_scale_test SOURCES FolderLoaderTest.cpp LIBS browser k7rwriter Viewpane GUI TIMEOUT 600)
  target_include_directories(browser_loader_scale_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
  target_compile_definitions(browser_loader_scale_test PRIVATE
    LOADER_FIXTURES="${LOADER_FIXTURES}" LOADER_SCALE_RUN=1)
  set_tests_properties(browser_loader_scale_test PROPERTIES FIXTURES_REQUIRED loaderfix)
  add_dependencies(browser_loader_scale_test lumora_runtime)
endif()
