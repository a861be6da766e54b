# Image objects, properties and formatters, adjustment settings and the
# custom settings store: added to the image model library.
target_sources(imagemodel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AdjustSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertyFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CustomSettings.cpp
)
target_include_directories(imagemodel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# MSXML through COM for the custom settings file.
target_link_libraries(imagemodel PUBLIC ole32 oleaut32 uuid)
