# Raw development, the per-file lock, the shared image cache and the image
# file operations; and the cache's tone table "Lut.bin", made at build time
# by imagemodel/tools/lutgen and copied beside the program.
target_sources(imagemodel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RenderLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RawDevelop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegQuality.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageFileOps.cpp
)

# The generator runs on the build machine: it is built there with the
# machine's own compiler from the processing library's table code, so the
# table always inverts the pipeline the program runs.
find_program(LUMORA_HOST_CXX NAMES c++ g++ clang++ DOC "C++ compiler of the build machine (for lutgen)")
set(_lut_vv ${CMAKE_SOURCE_DIR}/src/VavuVadod)
set(_lutgen_sources
  ${CMAKE_CURRENT_LIST_DIR}/tools/lutgen.cpp
  ${_lut_vv}/ColorSpace.cpp
  ${_lut_vv}/ToneLUT.cpp
  ${_lut_vv}/FGlobalLUTs.cpp
  ${_lut_vv}/FException.cpp
  ${_lut_vv}/FString.cpp
  ${_lut_vv}/FLUT.cpp)
set(LUMORA_LUTGEN ${CMAKE_CURRENT_BINARY_DIR}/lutgen)
set(LUMORA_LUT_BUILT ${CMAKE_CURRENT_BINARY_DIR}/Lut.bin)
set(LUMORA_LUT ${LUMORA_BIN}/Lut.bin)
if(LUMORA_HOST_CXX)
  add_custom_command(OUTPUT ${LUMORA_LUTGEN}
    COMMAND ${LUMORA_HOST_CXX} -std=c++17 -O2 -include ${CMAKE_CURRENT_LIST_DIR}/tools/lutgen_host.h
            -I${_lut_vv} -I${CMAKE_SOURCE_DIR}/platform/KroCore -I${CMAKE_SOURCE_DIR}/platform/kroPltfm
            ${_lutgen_sources} -o ${LUMORA_LUTGEN}
    DEPENDS ${_lutgen_sources} ${CMAKE_CURRENT_LIST_DIR}/tools/lutgen_host.h
            ${_lut_vv}/ColorSpace.h ${_lut_vv}/ToneLUT.h ${_lut_vv}/FGlobalLUTs.h ${_lut_vv}/VavuVadod.h
    COMMENT "Building the tone-table generator lutgen"
    VERBATIM)
  add_custom_command(OUTPUT ${LUMORA_LUT_BUILT}
    COMMAND ${LUMORA_LUTGEN} ${LUMORA_LUT_BUILT}
    DEPENDS ${LUMORA_LUTGEN}
    COMMENT "Making the tone table Lut.bin"
    VERBATIM)
  add_custom_command(OUTPUT ${LUMORA_LUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${LUMORA_LUT_BUILT} ${LUMORA_LUT}
    DEPENDS ${LUMORA_LUT_BUILT}
    VERBATIM)
  add_custom_target(lumora_lut ALL DEPENDS ${LUMORA_LUT})
  add_dependencies(lumora_runtime lumora_lut)
else()
  message(FATAL_ERROR "No C++ compiler for the build machine (install g++): it makes the tone table Lut.bin")
  add_custom_target(lumora_lut)
endif()
