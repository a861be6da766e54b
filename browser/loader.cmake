# The folder loader opens and decodes images through the image model; the
# cache index reads its XML file through COM.
target_link_libraries(browser PUBLIC imagemodel ole32 oleaut32 uuid shlwapi)
