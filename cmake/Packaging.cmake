# The Debian package: "cpack" in a build directory configured with the
# install prefix /usr (scripts/make-deb.sh does both). dpkg-shlibdeps works
# out the library dependencies from the programs themselves.
set(PELDA_MAINTAINER "The Pelda authors <pelda@example.org>" CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelda authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for a disk magazine with pictures and music")
set(CPACK_PACKAGE_DESCRIPTION
"Pelda opens one issue of the Pelda disk magazine and shows its articles on
an 80x30 text screen with the magazine's own font, smooth scrolling and
pulsing buttons. Buttons lead to other articles and back; articles show GIF,
PNG and JPEG pictures and FLI animations, and tracker music (XM, S3M, MOD)
plays while you read. It also exports an issue's media and text, turns its
articles into HTML pages, and pelda-pack builds new issues.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELDA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
