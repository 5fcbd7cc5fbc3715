# Read by cpack once per generator. Only the Debian package compresses its
# manual pages, as Debian's policy asks.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_RIMWRAP_GZIP_MAN_SCRIPT})
endif()
