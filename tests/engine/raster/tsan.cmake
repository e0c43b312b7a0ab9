# ThreadSanitizer run of the renderer's threaded code (QUORREL_TSAN=ON): the
# engine is instrumented, and one executable holds the thread pool's tests and
# the renders and picks that split their work across threads; no other test
# executable is made, and its tests carry the label "tsan". With clang, e.g.
#   CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#     -DBUILD_TESTING=ON -DQUORREL_GUI=OFF -DQUORREL_TSAN=ON
#   cmake --build build/tsan --target engine_tsan_tests
#   ctest --test-dir build/tsan -L tsan --output-on-failure
if(QUORREL_SANITIZE)
  message(FATAL_ERROR "QUORREL_TSAN cannot be combined with QUORREL_SANITIZE (AddressSanitizer)")
endif()
set(QUORREL_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
target_compile_options(engine PRIVATE ${QUORREL_TSAN_FLAGS})
# Whatever links the engine needs the sanitizer's runtime.
target_link_options(engine INTERFACE -fsanitize=thread)

set(dir ${CMAKE_CURRENT_SOURCE_DIR}/engine/raster)
add_executable(engine_tsan_tests ${dir}/ThreadPoolTest.cpp ${dir}/ThreadedRenderTest.cpp ${dir}/ManyMeshTest.cpp
  ${dir}/SharedPrepareTest.cpp ${dir}/MeshScanTest.cpp ${dir}/SplitDrawTest.cpp
  ${dir}/RowSplitTest.cpp)
target_compile_options(engine_tsan_tests PRIVATE ${QUORREL_TSAN_FLAGS})
target_link_libraries(engine_tsan_tests PRIVATE engine GTest::gtest GTest::gtest_main)
quorrel_warnings(engine_tsan_tests)
# A race report fails the test at once.
gtest_discover_tests(engine_tsan_tests DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS tsan ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
