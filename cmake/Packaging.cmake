# Installation and the Debian package.
#
# The host goes to <prefix>/lib/dovra-desktop/ with the sidecar beside it,
# where the host looks for it (beside its real executable); <prefix>/bin has
# a symbolic link to it. The sidecar is the program in bin/dovra-sidecar, or
# the one named by the environment variable DOVRA_SIDECAR_PROGRAM at install
# time; without either the package holds the host alone.
set(DOVRA_APP_DIR lib/dovra-desktop)

install(TARGETS dovra-desktop RUNTIME DESTINATION ${DOVRA_APP_DIR})

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/install-sidecar.cmake @ONLY CONTENT [[
set(sidecar "$ENV{DOVRA_SIDECAR_PROGRAM}")
if(NOT sidecar)
  set(sidecar "@PROJECT_SOURCE_DIR@/bin/dovra-sidecar")
endif()
if(EXISTS "${sidecar}")
  file(INSTALL "${sidecar}" DESTINATION "${CMAKE_INSTALL_PREFIX}/@DOVRA_APP_DIR@" RENAME dovra-sidecar
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
  message(STATUS "No sidecar to install: ${sidecar} does not exist")
endif()
]])
install(SCRIPT ${CMAKE_BINARY_DIR}/packaging/install-sidecar.cmake)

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
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgtk-3-0, libwebkit2gtk-4.1-0, libbrotli1")
include(CPack)

# The package's file list: the host with the sidecar beside it.
find_program(DOVRA_DPKG_DEB dpkg-deb)
if(DOVRA_DPKG_DEB)
  add_test(NAME package-deb
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/packaging/check-deb.sh ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(package-deb PROPERTIES ENVIRONMENT "CPACK_COMMAND=${CMAKE_CPACK_COMMAND}")
endif()

include(${PROJECT_SOURCE_DIR}/tests/windows/WindowsCross.cmake)
