# Finds every tool and library the build needs and stops with a message that
# names what is missing (and the Debian package that brings it).

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config")
endif()

function(dovra_require_pkg target module package)
  pkg_check_modules(${target} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${target}_FOUND)
    message(FATAL_ERROR "pkg-config module '${module}' not found: install the Debian package ${package}")
  endif()
endfunction()

dovra_require_pkg(DOVRA_GTK gtk+-3.0 libgtk-3-dev)
dovra_require_pkg(DOVRA_GLIB glib-2.0 libglib2.0-dev)
dovra_require_pkg(DOVRA_WEBKIT webkit2gtk-4.1 libwebkit2gtk-4.1-dev)
dovra_require_pkg(DOVRA_BROTLIENC libbrotlienc libbrotli-dev)
dovra_require_pkg(DOVRA_BROTLIDEC libbrotlidec libbrotli-dev)
dovra_require_pkg(DOVRA_X11 x11 libx11-dev)

find_package(nlohmann_json 3 CONFIG QUIET)
if(NOT nlohmann_json_FOUND)
  message(FATAL_ERROR "nlohmann_json (3.x) not found: install the Debian package nlohmann-json3-dev")
endif()

find_package(GTest CONFIG QUIET)
if(NOT GTest_FOUND)
  find_package(GTest QUIET)
endif()
if(NOT GTest_FOUND)
  message(FATAL_ERROR "GTest not found: install the Debian package libgtest-dev")
endif()

find_program(DOVRA_NODE node)
if(NOT DOVRA_NODE)
  message(FATAL_ERROR "node not found: install Node.js 20.19 or newer (Debian package nodejs)")
endif()
find_program(DOVRA_NPM npm)
if(NOT DOVRA_NPM)
  message(FATAL_ERROR "npm not found: install the Debian package npm")
endif()
