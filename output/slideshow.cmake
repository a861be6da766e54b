# The slide show player reads the browser's list and marks its items.
target_link_libraries(output PUBLIC browser)
