# The batch rename dialog's list is a common-controls list view.
target_link_libraries(browser PUBLIC comctl32)
