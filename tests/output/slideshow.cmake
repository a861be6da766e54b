# The slide show's tests: the shaped tooltip it shares with the preview, the
# full-screen player and its overlay.
lumora_test(app_transtip_test SOURCES ${CMAKE_SOURCE_DIR}/tests/app/TransTipTest.cpp LIBS lumoraapp GUI TIMEOUT 120)
