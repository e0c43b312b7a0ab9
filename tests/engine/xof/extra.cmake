# The independent reader: Debian's Assimp checks what our writer produces.
find_package(assimp QUIET)
if(TARGET assimp::assimp)
  target_link_libraries(engine_xof_tests PRIVATE assimp::assimp)
  target_compile_definitions(engine_xof_tests PRIVATE QUORREL_HAVE_ASSIMP=1)
else()
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(ASSIMP QUIET IMPORTED_TARGET assimp)
    if(ASSIMP_FOUND)
      target_link_libraries(engine_xof_tests PRIVATE PkgConfig::ASSIMP)
      target_compile_definitions(engine_xof_tests PRIVATE QUORREL_HAVE_ASSIMP=1)
    endif()
  endif()
endif()

# Out-of-memory sweeps: a program of their own, since it replaces the global
# operator new.
add_executable(engine_xof_failure_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/engine/xof/failures/AllocationFailureTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/engine/xof/failures/FailingAllocator.cpp)
target_link_libraries(engine_xof_failure_tests PRIVATE engine GTest::gtest GTest::gtest_main)
quorrel_warnings(engine_xof_failure_tests)
gtest_discover_tests(engine_xof_failure_tests DISCOVERY_TIMEOUT 60)

# The block decoder's tests check it against zlib itself.
target_link_libraries(engine_xof_tests PRIVATE ZLIB::ZLIB)
