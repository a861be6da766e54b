# The main window: the preview windows' manager, the image model, the folder
# tree, and the output windows its commands open (printing). The browser and
# the preview and output libraries call each other; CMake repeats the static
# libraries on the link line for that.
target_link_libraries(browser PUBLIC preview output imagemodel KroTreeCtrl shlwapi shell32 ole32 user32 gdi32)
