# Printing: the print command, dialog, page worker and image providers over
# the print manager and the print preview control.
if(TARGET QenPrintManager AND TARGET KroPrintCtrl)
  target_link_libraries(output PUBLIC preview browser QenPrintManager KroPrintCtrl)
  target_include_directories(output PUBLIC ${CMAKE_SOURCE_DIR}/platform/QenPrintManager ${CMAKE_SOURCE_DIR}/platform/KroPrintCtrl)
endif()
