# qx end to end on the reader's fixtures.
if(BUILD_TESTING)
  set(_xof_data ${PROJECT_SOURCE_DIR}/tests/engine/xof/data)
  add_test(NAME qx_info_json COMMAND qx info --json ${_xof_data}/nested_frames.x)
  set_tests_properties(qx_info_json PROPERTIES PASS_REGULAR_EXPRESSION
    "\"encoding\": \"txt\", \"float_bits\": 64, .*\"parent\": 1, .*\"name\": \"Shared\", \"frame\": null, \"vertices\": 3, \"faces\": 1, \"triangles\": 1, .*\"box\": \\[0, 0, 1, 1, 1, 1\\].*\"totals\": {\"frames\": 3, \"meshes\": 2, \"vertices\": 6, \"faces\": 2, \"triangles\": 2}, \"warnings\": \\[\\]}")
  add_test(NAME qx_info_bad_file COMMAND qx info ${_xof_data}/no-such-file.x)
  set_tests_properties(qx_info_bad_file PROPERTIES WILL_FAIL TRUE)
  # Convert to binary, then the binary file's info shows the merged mesh.
  add_test(NAME qx_convert_binary COMMAND qx convert ${_xof_data}/nested_frames.x
    ${CMAKE_CURRENT_BINARY_DIR}/qx_convert_test.x --format binary --options normals,materials)
  add_test(NAME qx_convert_binary_info COMMAND qx info --json ${CMAKE_CURRENT_BINARY_DIR}/qx_convert_test.x)
  set_tests_properties(qx_convert_binary_info PROPERTIES DEPENDS qx_convert_binary
    PASS_REGULAR_EXPRESSION "\"encoding\": \"bin\".*\"vertices\": 9, \"faces\": 3, .*\"box\": \\[0, 0, 0, 2, 3, 4\\]")
endif()
