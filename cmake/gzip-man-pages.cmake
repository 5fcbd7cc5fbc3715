# Run by cpack on the staged files of the Debian package: compresses every
# manual page with gzip -9n (no name or time stamp in the header, so the
# bytes depend on the page alone), as Debian keeps them.
find_program(GZIP gzip REQUIRED)
file(GLOB pages "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_RIMWRAP_MANDIR}/man*/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no manual pages staged under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP} -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${rc}")
  endif()
endforeach()
