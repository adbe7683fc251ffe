# What `cmake --install` puts where, and the packages CPack makes of it: a
# Debian package from a Linux build (cpack --preset deb) and a zip from the
# Windows build (cpack --preset windows).
include(GNUInstallDirs)

# Who answers for the packages: the Debian package's Maintainer field and
# the signature of its changelog. Set it to a real name and address for a
# package that goes out.
set(VESKARIN_PACKAGE_MAINTAINER "the VESKARIN authors <veskarin@example.org>"
    CACHE STRING "Name and address that the Debian package names as its maintainer")

set(VESKARIN_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

if(WIN32)
  # One folder: the program with its README and license beside it. The
  # README is README.md as README.txt, with CR LF line ends and a UTF-8
  # byte order mark, so that a double click opens it in Notepad, box
  # characters and all, on every Windows that has one.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  file(READ ${PROJECT_SOURCE_DIR}/README.md readme_text)
  string(REPLACE "\r\n" "\n" readme_text "${readme_text}")
  string(REPLACE "\n" "\r\n" readme_text "${readme_text}")
  string(ASCII 239 187 191 utf8_bom)
  file(WRITE ${VESKARIN_PACKAGING_DIR}/README.txt "${utf8_bom}${readme_text}")
  install(TARGETS veskarin RUNTIME DESTINATION .)
  install(FILES ${VESKARIN_PACKAGING_DIR}/README.txt LICENSE doc/veskarin-listing.schema.json DESTINATION .)
else()
  install(TARGETS veskarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The man page and the changelog go out compressed with gzip -9n (no name
  # or time stamp inside, so that the same sources give the same bytes), as
  # Debian's policy asks.
  find_program(VESKARIN_GZIP gzip REQUIRED)
  # The changelog's one entry is dated the day of the build (or of
  # SOURCE_DATE_EPOCH, when set); written only when that changes.
  string(TIMESTAMP changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
  file(CONFIGURE OUTPUT ${VESKARIN_PACKAGING_DIR}/changelog.in @ONLY CONTENT
       "veskarin (@PROJECT_VERSION@) unstable; urgency=medium

  * Release @PROJECT_VERSION@; README.md describes the program.

 -- @VESKARIN_PACKAGE_MAINTAINER@  @changelog_date@
")
  add_custom_command(
    OUTPUT ${VESKARIN_PACKAGING_DIR}/veskarin.1.gz ${VESKARIN_PACKAGING_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/veskarin.1 ${VESKARIN_PACKAGING_DIR}/veskarin.1
    COMMAND ${CMAKE_COMMAND} -E copy ${VESKARIN_PACKAGING_DIR}/changelog.in ${VESKARIN_PACKAGING_DIR}/changelog
    COMMAND ${VESKARIN_GZIP} -9nf ${VESKARIN_PACKAGING_DIR}/veskarin.1 ${VESKARIN_PACKAGING_DIR}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/veskarin.1 ${VESKARIN_PACKAGING_DIR}/changelog.in
    COMMENT "Compressing the man page and the changelog"
    VERBATIM)
  add_custom_target(compressed_docs ALL
    DEPENDS ${VESKARIN_PACKAGING_DIR}/veskarin.1.gz ${VESKARIN_PACKAGING_DIR}/changelog.gz)
  install(FILES ${VESKARIN_PACKAGING_DIR}/veskarin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The docs: README, license and changelog, and in doc/ beside them what
  # the README shows and links to, as in the source tree, so that every link
  # of the installed README leads to its file. The license also as
  # `copyright`, where Debian looks for it.
  install(FILES README.md LICENSE ${VESKARIN_PACKAGING_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  install(FILES doc/veskarin-listing.schema.json doc/web-demo.png doc/site-phone.png doc/site-desktop.png
                doc/performance.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESKARIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
