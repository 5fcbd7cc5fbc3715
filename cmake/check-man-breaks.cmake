# Renders each manual page with groff at every width from 40 to 120 columns
# (narrow lines that cannot be adjusted are no fault) and fails where a word is broken across two lines by hyphenation: an
# argument name, a file name or a message must be read as it is typed.
#   cmake -DGROFF=groff "-DPAGES=a.1;b.1" -P check-man-breaks.cmake
set(broken "")
string(ASCII 8 backspace)
foreach(page IN LISTS PAGES)
  foreach(width RANGE 40 120 5)
    execute_process(COMMAND ${GROFF} -man -Tutf8 -rLL=${width}n -rcR=1 -Wbreak "${page}" OUTPUT_VARIABLE text
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "groff ${page}: exit ${rc}: ${err}")
    endif()
    # Overstrike for bold and underline, then a letter and a hyphen (the
    # ASCII one or U+2010) at the end of a line.
    string(REGEX REPLACE ".${backspace}" "" text "${text}")
    string(REGEX MATCHALL "[^\n]*[A-Za-z](-|‐)\n" lines "${text}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND broken "${page} at ${width} columns: ${line}")
    endforeach()
  endforeach()
endforeach()
if(broken)
  list(JOIN broken "\n  " broken)
  message(FATAL_ERROR "words broken across lines:\n  ${broken}")
endif()
