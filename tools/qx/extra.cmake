# qx end to end on the reader's fixtures.
if(BUILD_TESTING)
  set(_xof_data ${PROJECT_SOURCE_DIR}/tests/engine/xof/data)
  add_test(NAME qx_info_json COMMAND qx info --json ${_xof_data}/nested_frames.x)
  set_tests_properties(qx_info_json PROPERTIES PASS_REGULAR_EXPRESSION
    "\"encoding\": \"txt\", \"float_bits\": 64, .*\"parent\": 1, .*\"name\": \"Shared\", \"frame\": null, \"vertices\": 3, \"faces\": 1, \"triangles\": 1, .*\"box\": \\[0, 0, 1, 1, 1, 1\\].*\"totals\": {\"frames\": 3, \"meshes\": 2, \"vertices\": 6, \"faces\": 2, \"triangles\": 2}, \"warnings\": \\[\\]}")
  # Zeros of both signs: the box shows the first zero met, as a plain pass would.
  add_test(NAME qx_info_zero_signs COMMAND qx info --json ${_xof_data}/zero_signs.x)
  set_tests_properties(qx_info_zero_signs PROPERTIES PASS_REGULAR_EXPRESSION "\"box\": \\[0, 1, -0, 7, 1, 1\\]")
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
  add_test(NAME qx_render_unwritable COMMAND qx render ${PROJECT_SOURCE_DIR}/samples/Default.x
    ${CMAKE_CURRENT_BINARY_DIR}/no-such-folder/out.png --size 16x12)
  set_tests_properties(qx_render_bad_option qx_render_unwritable PROPERTIES WILL_FAIL TRUE)
  # qx loads QtGui only when it decodes or writes an image: linked, its
  # dozens of libraries would cost every run more than opening a small file.
  find_program(_readelf readelf)
  if(_readelf)
    add_test(NAME qx_starts_without_qt COMMAND ${_readelf} -d $<TARGET_FILE:qx>)
    set_tests_properties(qx_starts_without_qt PROPERTIES PASS_REGULAR_EXPRESSION "NEEDED.*libc\\.so"
      FAIL_REGULAR_EXPRESSION "libQt6")
  endif()
endif()

# qx info shows the lights and wraps a scene file re-creates.
if(BUILD_TESTING)
  add_test(NAME qx_info_scene_records COMMAND qx info --json ${PROJECT_SOURCE_DIR}/samples/Default.x)
  set_tests_properties(qx_info_scene_records PROPERTIES PASS_REGULAR_EXPRESSION
    "\"lights\": \\[{\"frame\": \"Lamp\", \"type\": \"point\".*\"type\": \"directional\".*\"wraps\": \\[{\"object\": \"ColumnMesh\", \"type\": \"cylinder\"}\\]")
endif()

# convert --scene keeps a scene's frames, lights and wraps; failures exit
# non-zero.
if(BUILD_TESTING)
  set(_scene_out ${CMAKE_CURRENT_BINARY_DIR}/qx_convert_scene_test.x)
  add_test(NAME qx_convert_scene COMMAND qx convert ${PROJECT_SOURCE_DIR}/samples/Default.x ${_scene_out} --scene)
  add_test(NAME qx_convert_scene_same_info COMMAND ${CMAKE_COMMAND} -DQX=$<TARGET_FILE:qx>
    -DA=${PROJECT_SOURCE_DIR}/samples/Default.x -DB=${_scene_out} -P ${CMAKE_CURRENT_SOURCE_DIR}/qx/SameSceneInfo.cmake)
  set_tests_properties(qx_convert_scene_same_info PROPERTIES DEPENDS qx_convert_scene
    PASS_REGULAR_EXPRESSION "frames: [1-9][0-9]* the same.*lights: [1-9][0-9]* the same.*wraps: [1-9][0-9]* the same")
  add_test(NAME qx_convert_scene_missing_input COMMAND qx convert ${_xof_data}/no-such-file.x ${_scene_out}.2 --scene)
  add_test(NAME qx_convert_scene_unwritable COMMAND qx convert ${PROJECT_SOURCE_DIR}/samples/Default.x
    ${CMAKE_CURRENT_BINARY_DIR}/no-such-folder/out.x --scene)
  add_test(NAME qx_convert_scene_binary COMMAND qx convert ${PROJECT_SOURCE_DIR}/samples/Default.x ${_scene_out}.3
    --scene --format binary)
  set_tests_properties(qx_convert_scene_missing_input qx_convert_scene_unwritable qx_convert_scene_binary
    PROPERTIES WILL_FAIL TRUE)

  # qx render lights a scene without lights from the camera, unless told not to.
  foreach(_case "nested_frames.x;;on" "nested_frames.x;--no-headlight;off" "Default.x;;off")
    list(GET _case 0 _file)
    list(GET _case 1 _flag)
    list(GET _case 2 _state)
    set(_in ${_xof_data}/${_file})
    if(_file STREQUAL "Default.x")
      set(_in ${PROJECT_SOURCE_DIR}/samples/Default.x)
    endif()
    set(_name qx_render_headlight_${_state}_${_file})
    add_test(NAME ${_name} COMMAND qx render ${_in} ${CMAKE_CURRENT_BINARY_DIR}/${_name}.png --size 64x48 ${_flag})
    set_tests_properties(${_name} PROPERTIES PASS_REGULAR_EXPRESSION "headlight ${_state}\n")
  endforeach()
endif()
