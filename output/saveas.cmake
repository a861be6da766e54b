# Saving as: the save-as dialog base, the dialog of one preview window and the
# dialog for many raw files of the browser.
target_link_libraries(output PUBLIC preview browser)
target_include_directories(output PUBLIC ${CMAKE_SOURCE_DIR}/app/dialogs)
