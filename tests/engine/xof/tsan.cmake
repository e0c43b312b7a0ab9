# ThreadSanitizer run of the X-file reader's second threads (QUORREL_TSAN=ON;
# included after the renderer's file, which instruments the engine): large
# compressed files read whole, failing in a block, and failing in the parse
# while the inflating thread is ahead; large text lists read ahead, whole and
# failing. Its tests carry the label "tsan".
set(dir ${CMAKE_CURRENT_SOURCE_DIR}/engine/xof)
add_executable(engine_xof_tsan_tests ${dir}/XofInflateAheadTest.cpp ${dir}/XofReadAheadTest.cpp
  ${dir}/XofTestUtil.cpp)
target_compile_options(engine_xof_tsan_tests PRIVATE ${QUORREL_TSAN_FLAGS})
target_compile_definitions(engine_xof_tsan_tests PRIVATE QUORREL_TEST_DATA="${dir}/data"
  QUORREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(engine_xof_tsan_tests PRIVATE engine GTest::gtest GTest::gtest_main)
quorrel_warnings(engine_xof_tsan_tests)
# A race report fails the test at once.
gtest_discover_tests(engine_xof_tsan_tests DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS tsan ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
