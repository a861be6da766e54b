# The main window: the preview windows' manager, the image model, the folder
# tree. The browser and the preview library call each other; CMake repeats
# the two static libraries on the link line for that.
target_link_libraries(browser PUBLIC preview imagemodel KroTreeCtrl shlwapi shell32 ole32 user32 gdi32)
