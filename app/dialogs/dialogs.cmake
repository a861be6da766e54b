# The common dialogs of the application foundation (message box, small
# dialogs, progress, folder tree and folder browser, splash, about, licence
# text, clipboard text), built into lumoraapp, and the licence text file
# "License.txt" of the UI folder.
if(NOT TARGET lumoraapp)
  return()
endif()
if(NOT TARGET KroTreeCtrl AND EXISTS ${CMAKE_SOURCE_DIR}/platform/KroTreeCtrl/CMakeLists.txt)
  add_subdirectory(${CMAKE_SOURCE_DIR}/platform/KroTreeCtrl ${CMAKE_BINARY_DIR}/platform/KroTreeCtrl)
endif()

target_sources(lumoraapp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WarningDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmallDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgressDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderBrowserDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AboutDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileClipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransTip.cpp)
target_include_directories(lumoraapp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The progress dialogs show the image being worked on through the browser's
# thumbnail list: a program that uses them links the browser library too.
target_include_directories(lumoraapp PRIVATE ${CMAKE_SOURCE_DIR}/browser)
target_link_libraries(lumoraapp PUBLIC KroTreeCtrl ole32 oleaut32 uuid)

# The licence text: the program's own licence, then the notices of the
# libraries it ships, in file name order.
file(GLOB LUMORA_LICENSE_PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/licenses/*.txt)
list(SORT LUMORA_LICENSE_PARTS)
add_custom_command(OUTPUT ${LUMORA_BIN}/UI/License.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMORA_BIN}/UI
  COMMAND ${CMAKE_COMMAND} "-DOUT=${LUMORA_BIN}/UI/License.txt" "-DPARTS=${LUMORA_LICENSE_PARTS}"
          -P ${CMAKE_CURRENT_LIST_DIR}/JoinLicenses.cmake
  DEPENDS ${LUMORA_LICENSE_PARTS} ${CMAKE_CURRENT_LIST_DIR}/JoinLicenses.cmake
  COMMENT "UI/License.txt" VERBATIM)
add_custom_target(lumora_license_text ALL DEPENDS ${LUMORA_BIN}/UI/License.txt)
add_dependencies(lumora_runtime lumora_license_text)
