# qx render writes PNG with QImage.
target_link_libraries(qx PRIVATE Qt6::Gui)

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
    PASS_REGULAR_EXPRESSION "\"encoding\": \"bin\".*\"vertices\": 6, \"faces\": 2, .*\"box\": \\[1, 2, 3, 2, 3, 4\\]")
  # qx render on the sample scene writes a PNG and reports what it drew.
  add_test(NAME qx_render_sample COMMAND qx render ${PROJECT_SOURCE_DIR}/samples/Default.x
    ${CMAKE_CURRENT_BINARY_DIR}/qx_render_test.png --size 160x120 --quality gouraud --frames 2)
  set_tests_properties(qx_render_sample PROPERTIES PASS_REGULAR_EXPRESSION
    "160x120, [1-9][0-9]* triangles drawn.*median of 2 frames")
  add_test(NAME qx_render_bad_option COMMAND qx render a.x b.png --quality shiny)
  set_tests_properties(qx_render_bad_option PROPERTIES WILL_FAIL TRUE)
endif()

# qx info shows the lights and wraps a scene file re-creates.
if(BUILD_TESTING)
  add_test(NAME qx_info_scene_records COMMAND qx info --json ${PROJECT_SOURCE_DIR}/samples/Default.x)
  set_tests_properties(qx_info_scene_records PROPERTIES PASS_REGULAR_EXPRESSION
    "\"lights\": \\[{\"frame\": \"Lamp\", \"type\": \"point\".*\"type\": \"directional\".*\"wraps\": \\[{\"object\": \"ColumnMesh\", \"type\": \"cylinder\"}\\]")
endif()
