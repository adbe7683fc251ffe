# What `cmake --install` puts where, and the packages CPack makes of it: a
# Debian package from a Linux build (cpack --preset deb) and a zip from the
# Windows build (cpack --preset windows).
include(GNUInstallDirs)

if(WIN32)
  # One folder: the program with its README and license beside it.
  install(TARGETS veskarin RUNTIME DESTINATION .)
  install(FILES README.md LICENSE doc/veskarin-listing.schema.json DESTINATION .)
else()
  install(TARGETS veskarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/veskarin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md LICENSE doc/veskarin-listing.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME veskarin)
set(CPACK_PACKAGE_VENDOR "the VESKARIN authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "all-files list creator for Telegard 3.0x bulletin boards")
set(CPACK_PACKAGE_DESCRIPTION [[
VESKARIN reads a Telegard 3.0x board's file areas (FAREAS.DAT and each
area's .FB and .FBE files) and writes one plain-text listing of every file
on the board, in code page 437, UTF-8, HTML or JSON.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

# veskarin_<version>_<arch>.deb, installed under /usr, its Depends line
# computed by dpkg-shlibdeps (dpkg-dev) from the libraries the binary links.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the VESKARIN authors")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
