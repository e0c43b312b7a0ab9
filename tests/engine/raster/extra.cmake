# The golden-image tests read and write PNGs with QImage.
target_link_libraries(engine_raster_tests PRIVATE Qt6::Gui)

# The coverage check against llvmpipe, built where EGL and GLES are.
include(${PROJECT_SOURCE_DIR}/bench/raster/GlesPeer.cmake)
if(TARGET gles_peer)
  add_executable(engine_raster_peer_tests ${CMAKE_CURRENT_SOURCE_DIR}/engine/raster/peer/PeerCoverageTest.cpp)
  target_link_libraries(engine_raster_peer_tests PRIVATE gles_peer GTest::gtest GTest::gtest_main)
  quorrel_warnings(engine_raster_peer_tests)
  # Mesa's JIT-compiled driver code keeps allocations the leak checker
  # cannot attribute; they are not ours to check.
  gtest_discover_tests(engine_raster_peer_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "raster."
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
