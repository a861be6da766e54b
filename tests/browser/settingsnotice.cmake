# The notice about presets of "Setting.xml" left out at start-up: a real
# message box, driven through the UI engine's automation interface.
lumora_test(browser_settingsnotice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsNoticeTest.cpp
  LIBS browser GUI TIMEOUT 300)
target_include_directories(browser_settingsnotice_test PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/app/dialogs)
add_dependencies(browser_settingsnotice_test lumora_runtime)
