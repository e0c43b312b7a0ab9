# gles_peer: Mesa's llvmpipe through EGL (surfaceless) and OpenGL ES 3 as a
# peer renderer, with the meshes and scene both sides draw: used by
# raster_bench and by the coverage check in tests/engine/raster/peer.
# Test and benchmark only (Debian libegl-dev, libgles-dev, libegl-mesa0,
# libgl1-mesa-dri); the program never links it. Defines nothing when EGL or
# GLESv2 is missing.
if(TARGET gles_peer)
  return()
endif()
find_library(QUORREL_EGL_LIB EGL)
find_library(QUORREL_GLES_LIB GLESv2)
find_path(QUORREL_GLES_INCLUDE GLES3/gl3.h)
find_path(QUORREL_EGL_INCLUDE EGL/egl.h)
if(NOT QUORREL_EGL_LIB OR NOT QUORREL_GLES_LIB OR NOT QUORREL_GLES_INCLUDE OR NOT QUORREL_EGL_INCLUDE)
  message(STATUS "gles_peer: EGL or GLESv2 not found, the llvmpipe peer is skipped")
  return()
endif()
add_library(gles_peer STATIC ${CMAKE_CURRENT_LIST_DIR}/GlesRenderer.cpp ${CMAKE_CURRENT_LIST_DIR}/PeerCheck.cpp)
target_include_directories(gles_peer PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${QUORREL_GLES_INCLUDE} ${QUORREL_EGL_INCLUDE})
target_link_libraries(gles_peer PUBLIC engine ${QUORREL_EGL_LIB} ${QUORREL_GLES_LIB})
quorrel_warnings(gles_peer)
