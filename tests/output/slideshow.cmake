# The slide show's tests: the shaped tooltip it shares with the preview, the
# full-screen player and its overlay.
lumora_test(app_transtip_test SOURCES ${CMAKE_SOURCE_DIR}/tests/app/TransTipTest.cpp LIBS lumoraapp GUI TIMEOUT 120)
if(TARGET browser AND TARGET output)
  lumora_test(output_slideshow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SlideShowTest.cpp
    LIBS output browser preview lumoraapp imagemodel kroFileIO Viewpane KroTreeCtrl GUI TIMEOUT 600)
  target_include_directories(output_slideshow_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/browser)
  add_dependencies(output_slideshow_test lumora_runtime)
endif()
