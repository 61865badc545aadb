# The Debian package, made by CPack from the install rules (dist/): build with
# CMAKE_INSTALL_PREFIX=/usr, then `cpack -G DEB` in the build folder
# (scripts/package.sh does both).
set(CPACK_PACKAGE_NAME orcavix)
set(CPACK_PACKAGE_VENDOR "The Orcavix authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORCAVIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fill in and print price proposals for public procurement")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orcavix is for suppliers taking part in a Brazilian public procurement\n"
    "(licitação). The procuring entity hands out an XML proposal file; in Orcavix\n"
    "the supplier prices each item, states brands where asked, enters its\n"
    "registration data, saves everything back into the same file and prints the\n"
    "proposal as an A4 form. The program is in Brazilian Portuguese.\n"
    "\n"
    "The package also holds orcavix-tool, which reads, edits and prints\n"
    "proposal files to PDF from the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORCAVIX_MAINTAINER})
if(ORCAVIX_HOMEPAGE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORCAVIX_HOMEPAGE_URL})
endif()
# The libraries come from the binaries; on top of them, what is loaded at run
# time: Qt's Portuguese texts, the fonts the screen and the form ask for, and
# the icon theme whose index makes the icon found (installed without
# recommends, nothing else brings it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, fonts-liberation, fonts-dejavu-core, hicolor-icon-theme")
# No maintainer scripts: the MIME database, the desktop entries' cache and the
# icon cache are rebuilt by the triggers that shared-mime-info,
# desktop-file-utils and the icon theme hold on the folders the package fills.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingChecks.cmake)

include(CPack)
