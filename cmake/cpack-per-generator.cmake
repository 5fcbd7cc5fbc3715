# Read by cpack once per generator. Each package is made only from the kind
# of build it is for, and only the Debian package compresses its manual
# pages, as Debian's policy asks.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(CPACK_RIMWRAP_STATIC)
    message(FATAL_ERROR "The Debian package links the programs against Debian's libgmp10 and libmpfr6: "
                        "make it in a build configured with -DRIMWRAP_STATIC=OFF (docs/install.md, The Debian package)")
  endif()
  set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_RIMWRAP_DEB_SCRIPT})
elseif(NOT CPACK_RIMWRAP_STATIC)
  message(FATAL_ERROR "The ${CPACK_GENERATOR} package holds statically linked programs with the licences "
                      "of what they contain: make it in a build with RIMWRAP_STATIC=ON (the default)")
endif()
if(CPACK_GENERATOR STREQUAL "ZIP")
  # The programs at the top of the zip, as Windows users expect: unpacked
  # into C:\rimwrap, the zip gives C:\rimwrap\rimwrap.exe.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
