# The preview window's form uses the tool buttons and the image view; its
# print commands come from the output library.
target_link_libraries(preview PUBLIC Toolpane Viewpane output)
target_include_directories(preview PUBLIC ${CMAKE_SOURCE_DIR}/app/dialogs)
add_dependencies(lumora_runtime Toolpane)
