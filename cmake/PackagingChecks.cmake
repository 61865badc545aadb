# Read by cpack at packaging time: a Debian package installs under /usr only.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package needs a build configured with "
                      "-DCMAKE_INSTALL_PREFIX=/usr (this one installs under "
                      "${CPACK_PACKAGING_INSTALL_PREFIX}); use scripts/package.sh.")
endif()
