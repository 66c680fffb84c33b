# Installation and the Debian package.
#
# The host goes to <prefix>/lib/dovra-desktop/ with the sidecar beside it,
# where the host looks for it (beside its real executable); <prefix>/bin has
# a symbolic link to it. The sidecar is the program named by the environment
# variable DOVRA_SIDECAR_PROGRAM at install time, or else bin/dovra-sidecar.
# The host stops at start without its sidecar, so without one nothing is
# installed or packaged (the development stand-in is test tooling and never
# ships).
set(DOVRA_APP_DIR lib/dovra-desktop)

# First of the install rules, so that a missing sidecar stops the install
# before anything is copied.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/install-sidecar.cmake @ONLY CONTENT [[
set(sidecar "$ENV{DOVRA_SIDECAR_PROGRAM}")
if(sidecar)
  if(NOT EXISTS "${sidecar}" OR IS_DIRECTORY "${sidecar}")
    message(FATAL_ERROR "Nothing installed or packaged: DOVRA_SIDECAR_PROGRAM names ${sidecar}, which holds "
                        "no sidecar program: give the file dovra-sidecar to install beside the host")
  endif()
else()
  set(sidecar "@PROJECT_SOURCE_DIR@/bin/dovra-sidecar")
  if(NOT EXISTS "${sidecar}")
    message(FATAL_ERROR "Nothing installed or packaged: there is no sidecar to install beside the host, "
                        "which does not start without it: place it at bin/dovra-sidecar or name it with "
                        "the environment variable DOVRA_SIDECAR_PROGRAM=<file> (the development stand-in "
                        "is not shipped)")
  endif()
endif()
file(INSTALL "${sidecar}" DESTINATION "${CMAKE_INSTALL_PREFIX}/@DOVRA_APP_DIR@" RENAME dovra-sidecar
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
]])
install(SCRIPT ${CMAKE_BINARY_DIR}/packaging/install-sidecar.cmake)

install(TARGETS dovra-desktop RUNTIME DESTINATION ${DOVRA_APP_DIR})
# The build keeps its debug information; the installed host goes without,
# whether or not the install was asked to strip.
string(CONFIGURE [[
if(NOT CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND "@CMAKE_STRIP@" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@DOVRA_APP_DIR@/dovra-desktop"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
]] dovra_strip_host @ONLY)
install(CODE "${dovra_strip_host}")

set(DOVRA_LAUNCHER_LINK ${CMAKE_BINARY_DIR}/packaging/dovra-desktop)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${DOVRA_APP_DIR}/dovra-desktop ${DOVRA_LAUNCHER_LINK} SYMBOLIC)
install(FILES ${DOVRA_LAUNCHER_LINK} DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/dovra-desktop.desktop DESTINATION share/applications)
foreach(size 16 24 32 48 64 256)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/group/icon-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME dovra-desktop.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/128x128.png DESTINATION share/icons/hicolor/128x128/apps
        RENAME dovra-desktop.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dovra-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Harvenne")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dovra Desktop — wedding media sync for photographers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Harvenne")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Depends with versions, from the libraries the host links (dpkg-shlibdeps,
# Debian package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without dpkg-shlibdeps CPack would leave Depends empty instead of failing.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/cpack-project.cmake @ONLY CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DOVRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DOVRA_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "No package: dpkg-shlibdeps is not installed, and the package's Depends comes from "
                        "it (Debian package dpkg-dev; scripts/install-deps.sh)")
  endif()
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack-project.cmake)
# The package lands here, wherever cpack runs (cpack -B chooses another folder).
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
