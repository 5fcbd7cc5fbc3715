# Runs GENERATOR, writing its standard output to OUTPUT, and fails unless
# that output is byte for byte the file COMMITTED (ctest -P script).
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes (its output: ${OUTPUT}); "
                      "regenerate it: ${GENERATOR} > ${COMMITTED}")
endif()
message(STATUS "${COMMITTED} is what ${GENERATOR} writes")
