# The Debian package: `cpack` in a build folder writes corvenna_<version>_<arch>.deb holding what
# `cmake --install` lays out, under /usr. Its dependencies are the Debian packages of the shared
# libraries the programs link, as dpkg-shlibdeps (from dpkg-dev) finds them.
set(CORVENNA_PACKAGE_MAINTAINER "Corvenna maintainers <maintainers@corvenna.example>"
    CACHE STRING "Maintainer named in the Debian package")

# The licence files in the package's documentation folder, and Debian's copyright file of the
# package, /usr/share/doc/corvenna/copyright, which holds both.
set(corvenna_licences ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvenna_licences})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE corvenna_licence_text)
file(READ ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES corvenna_notices_text)
file(WRITE ${CMAKE_BINARY_DIR}/copyright
     "Corvenna\n\n${corvenna_licence_text}\n\n${corvenna_notices_text}")
install(FILES ${corvenna_licences} ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Values reach CPack's configuration as they are written here, quotes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvenna)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CORVENNA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Combines RISA-3D SAF and member force exports into one SAF workbook")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVENNA_PACKAGE_MAINTAINER}")
# DEB-DEFAULT names the file <name>_<version>_<architecture>.deb, as Debian's tools do.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above is the description's first line; CPack indents the rest as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Corvenna takes the SAF model workbook and the member section forces
workbook that RISA-3D exports and writes one SAF workbook ready for import
into KIRV Lorvane Vorlatch: member LCS switched to \"Z by vector\", load
combinations turned into load cases, and a new sheet \"ResultInternalForce1D\"
holding every placeable section force in kN and kNm inside an Excel table.

The package holds the window, corvenna, and the command-line front end,
corvenna-cli.")

include(CPack)
