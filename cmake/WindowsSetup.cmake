# The per-user setup program, dovra-desktop-<version>-x64-setup.exe: target
# `setup` of the Windows build, made with makensis from
# packaging/windows/dovra-desktop.nsi.
#
# It packs the host (target DOVRA_SETUP_HOST), the web view's loader library
# of the SDK and the sidecar: the Windows program named by the cache variable
# DOVRA_WINDOWS_SIDECAR, or else bin/dovra-sidecar.exe of the source tree, as
# the Debian package takes bin/dovra-sidecar. With a sidecar the setup program
# is part of the build; the development stand-in is no Windows program, so
# without one there is none, and building `setup` says why. A named sidecar
# that is missing or no Windows program stops the configuration.

set(DOVRA_WINDOWS_SIDECAR "" CACHE FILEPATH
    "Windows sidecar program (dovra-sidecar.exe) for the setup program; empty: bin/dovra-sidecar.exe")
find_program(DOVRA_MAKENSIS makensis)

function(dovra_check_windows_program path origin)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "${origin} names ${path}, which holds no sidecar program: give the file dovra-sidecar.exe to pack into the setup program")
  endif()
  file(READ "${path}" magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "4d5a")
    message(FATAL_ERROR "${origin} names ${path}, which is not a Windows program: the setup program needs the Windows build of the sidecar")
  endif()
endfunction()

# dovra_add_setup_program(<target> <file name> <sidecar program> [ALL]):
# makes <file name> in the current build folder, and <target>-inputs.sh
# beside it saying what went in.
function(dovra_add_setup_program target name sidecar)
  set(program ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(script ${PROJECT_SOURCE_DIR}/packaging/windows/dovra-desktop.nsi)
  set(icon ${PROJECT_SOURCE_DIR}/icons/icon.ico)
  add_custom_command(OUTPUT ${program}
    COMMAND ${DOVRA_MAKENSIS} -V2
            -DVERSION=${PROJECT_VERSION}
            -DOUTFILE=${program}
            -DHOST_EXE=$<TARGET_FILE:${DOVRA_SETUP_HOST}>
            -DLOADER_DLL=${DOVRA_WEBVIEW2_LOADER}
            -DSIDECAR_EXE=${sidecar}
            -DICON=${icon}
            ${script}
    DEPENDS ${script} ${DOVRA_SETUP_HOST} ${DOVRA_WEBVIEW2_LOADER} ${sidecar} ${icon}
    COMMENT "Making the setup program ${name}"
    VERBATIM)
  add_custom_target(${target} ${ARGN} DEPENDS ${program})
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}-inputs.sh CONTENT
"setup='${program}'
host='$<TARGET_FILE:${DOVRA_SETUP_HOST}>'
loader='${DOVRA_WEBVIEW2_LOADER}'
sidecar='${sidecar}'
")
endfunction()

set(dovra_setup_missing "")
if(DOVRA_WINDOWS_SIDECAR)
  dovra_check_windows_program("${DOVRA_WINDOWS_SIDECAR}" DOVRA_WINDOWS_SIDECAR)
  set(dovra_setup_sidecar "${DOVRA_WINDOWS_SIDECAR}")
elseif(EXISTS ${PROJECT_SOURCE_DIR}/bin/dovra-sidecar.exe)
  dovra_check_windows_program(${PROJECT_SOURCE_DIR}/bin/dovra-sidecar.exe "bin/dovra-sidecar.exe")
  set(dovra_setup_sidecar ${PROJECT_SOURCE_DIR}/bin/dovra-sidecar.exe)
else()
  set(dovra_setup_missing "there is no Windows sidecar to pack: place it at bin/dovra-sidecar.exe or name it with -DDOVRA_WINDOWS_SIDECAR=<file> (the development stand-in is not a Windows program)")
endif()
if(NOT dovra_setup_missing AND NOT DOVRA_MAKENSIS)
  message(FATAL_ERROR "A Windows sidecar is given, but makensis, which makes the setup program, is not installed (Debian package nsis; scripts/install-deps.sh --all)")
endif()

if(dovra_setup_missing)
  message(STATUS "No setup program: ${dovra_setup_missing}")
  add_custom_target(setup
    COMMAND ${CMAKE_COMMAND} -E echo "No setup program: ${dovra_setup_missing}"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
else()
  dovra_add_setup_program(setup dovra-desktop-${PROJECT_VERSION}-x64-setup.exe ${dovra_setup_sidecar} ALL)
  message(STATUS "Setup program (target setup): ${CMAKE_BINARY_DIR}/dovra-desktop-${PROJECT_VERSION}-x64-setup.exe "
                 "with the sidecar ${dovra_setup_sidecar}")
endif()
