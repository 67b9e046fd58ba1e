# Has Octave write a level-4 file, reads it with "mat4_peer read" and compares
# the printout with the expected text.
file(REMOVE ${MAT_FILE})
execute_process(COMMAND ${OCTAVE} --no-gui --norc --no-history --quiet ${SCRIPT} ${MAT_FILE}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${MAT_FILE})
  message(FATAL_ERROR "Octave could not write ${MAT_FILE} (exit ${rc})")
endif()

execute_process(COMMAND ${PEER} read ${MAT_FILE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE actual)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mat4_peer read failed (exit ${rc}):\n${actual}")
endif()

file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "loadmat read Octave's file differently.\nexpected:\n${expected}\nactual:\n${actual}")
endif()
