# Writes a text file for the Windows zip, with CR LF line ends.
#   cmake -DINPUT=page.1 -DOUTPUT=page.txt "-DRENDER=mandoc;-Tascii" -P text-for-windows.cmake
# With RENDER the input is a manual page, formatted by that command; the
# formatter's overstrike for bold and underline (c BS c, _ BS c) is taken
# out, leaving plain ASCII. Without RENDER the input is copied as it is.
if(RENDER)
  execute_process(COMMAND ${RENDER} "${INPUT}" OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${RENDER} ${INPUT}: exit ${rc}: ${err}")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" text "${text}")
else()
  file(READ "${INPUT}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
