# cmake -DQX=... -DA=... -DB=... -P SameSceneInfo.cmake
# Fails unless `qx info --json` lists the same frames (names, parents,
# matrices), lights and wraps for A and B.
foreach(file A B)
  execute_process(COMMAND ${QX} info --json ${${file}} OUTPUT_VARIABLE json_${file} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qx info ${${file}} failed (${rc})")
  endif()
endforeach()
foreach(key frames lights wraps)
  string(JSON a GET "${json_A}" ${key})
  string(JSON b GET "${json_B}" ${key})
  if(NOT a STREQUAL b)
    message(FATAL_ERROR "${key} differ:\n${A}: ${a}\n${B}: ${b}")
  endif()
  string(JSON n LENGTH "${json_A}" ${key})
  message(STATUS "${key}: ${n} the same")
endforeach()
