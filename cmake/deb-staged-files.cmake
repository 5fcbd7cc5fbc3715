# Run by cpack on the staged files of the Debian package, as Debian's tools
# would treat them: every manual page compressed with gzip -9n (no name or
# time stamp in the header, so the bytes depend on the page alone), and the
# programs, already stripped, without the .comment and .note sections that
# only say which compiler made them (the build's own strip, for the
# programs' architecture).
find_program(GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB pages "${root}/${CPACK_RIMWRAP_MANDIR}/man*/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no manual pages staged under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP} -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${rc}")
  endif()
endforeach()
file(GLOB programs "${root}/${CPACK_RIMWRAP_BINDIR}/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_RIMWRAP_STRIP} --remove-section=.comment --remove-section=.note "${program}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip ${program} failed: ${rc}")
  endif()
endforeach()
