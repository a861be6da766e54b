# Image objects, properties and formatters, adjustment settings and the
# custom settings store: added to the image model library.
target_sources(imagemodel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AdjustSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CustomSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageProperties.cpp
)
target_include_directories(imagemodel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The framework's objects and image I/O, the raw SDK, the processing library
# (grey-point balance), MSXML through COM, and the version resource reader.
target_link_libraries(imagemodel PUBLIC KroCore kroPltfm kroFileIO K7RSDK VavuVadod
  ole32 oleaut32 uuid version)
