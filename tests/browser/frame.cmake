lumora_test(browser_frame_test SOURCES BrowserFrameTest.cpp LIBS browser lumoraapp GUI)
target_include_directories(browser_frame_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
add_dependencies(browser_frame_test lumora_runtime)
