# The per-user setup program, dovra-desktop-<version>-x64-setup.exe: target
# `setup` of the Windows cross build, made with makensis from
# packaging/windows/dovra-desktop.nsi.
#
# It packs the host (target DOVRA_SETUP_HOST), the web view's loader library
# of the SDK and the sidecar: the Windows program named by the cache variable
# DOVRA_WINDOWS_SIDECAR, or else bin/dovra-sidecar.exe of the source tree, as
# the Debian package takes bin/dovra-sidecar. The development stand-in is no
# Windows program, so without either there is no setup program, and building
# `setup` says why. A named sidecar that is missing or no Windows program
# stops the configuration.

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

set(dovra_setup_missing "")
if(DOVRA_WINDOWS_SIDECAR)
  dovra_check_windows_program("${DOVRA_WINDOWS_SIDECAR}" DOVRA_WINDOWS_SIDECAR)
  set(dovra_setup_sidecar "${DOVRA_WINDOWS_SIDECAR}")
elseif(EXISTS ${DOVRA_ROOT}/bin/dovra-sidecar.exe)
  dovra_check_windows_program(${DOVRA_ROOT}/bin/dovra-sidecar.exe "bin/dovra-sidecar.exe")
  set(dovra_setup_sidecar ${DOVRA_ROOT}/bin/dovra-sidecar.exe)
else()
  set(dovra_setup_missing "there is no Windows sidecar to pack: place it at bin/dovra-sidecar.exe or name it with -DDOVRA_WINDOWS_SIDECAR=<file> (the development stand-in is not a Windows program)")
endif()
set(dovra_setup_loader ${DOVRA_WEBVIEW2_SDK}/x64/WebView2Loader.dll)
if(NOT dovra_setup_missing AND NOT DOVRA_MAKENSIS)
  set(dovra_setup_missing "makensis is not installed (Debian package nsis; scripts/install-deps.sh --all)")
endif()
if(NOT dovra_setup_missing AND NOT EXISTS ${dovra_setup_loader})
  set(dovra_setup_missing "the web view's loader library ${dovra_setup_loader} is missing (scripts/install-deps.sh --all)")
endif()

if(dovra_setup_missing)
  message(STATUS "No setup program: ${dovra_setup_missing}")
  add_custom_target(setup
    COMMAND ${CMAKE_COMMAND} -E echo "No setup program: ${dovra_setup_missing}"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

set(dovra_setup_script ${DOVRA_ROOT}/packaging/windows/dovra-desktop.nsi)
set(dovra_setup_icon ${DOVRA_ROOT}/icons/icon.ico)
set(DOVRA_SETUP_PROGRAM ${CMAKE_BINARY_DIR}/dovra-desktop-${PROJECT_VERSION}-x64-setup.exe)
add_custom_command(OUTPUT ${DOVRA_SETUP_PROGRAM}
  COMMAND ${DOVRA_MAKENSIS} -V2
          -DVERSION=${PROJECT_VERSION}
          -DOUTFILE=${DOVRA_SETUP_PROGRAM}
          -DHOST_EXE=$<TARGET_FILE:${DOVRA_SETUP_HOST}>
          -DLOADER_DLL=${dovra_setup_loader}
          -DSIDECAR_EXE=${dovra_setup_sidecar}
          -DICON=${dovra_setup_icon}
          ${dovra_setup_script}
  DEPENDS ${dovra_setup_script} ${DOVRA_SETUP_HOST} ${dovra_setup_loader} ${dovra_setup_sidecar} ${dovra_setup_icon}
  COMMENT "Making the setup program"
  VERBATIM)
add_custom_target(setup DEPENDS ${DOVRA_SETUP_PROGRAM})
# What went in, for the setup program's test.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/setup-inputs.sh CONTENT
"setup='${DOVRA_SETUP_PROGRAM}'
host='$<TARGET_FILE:${DOVRA_SETUP_HOST}>'
loader='${dovra_setup_loader}'
sidecar='${dovra_setup_sidecar}'
")
message(STATUS "Setup program (target setup): ${DOVRA_SETUP_PROGRAM} with the sidecar ${dovra_setup_sidecar}")
