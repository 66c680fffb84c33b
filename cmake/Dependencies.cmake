# The libraries the core and the build tools need, found for this platform,
# under one set of names: nlohmann_json::nlohmann_json, dovra::brotlidec and,
# on the build machine, dovra::brotlienc and dovra::glib. A missing one stops
# the configuration with the Debian package that brings it. The platform
# backends find their own libraries (src/platform/*).

find_package(Threads REQUIRED)

if(CMAKE_CROSSCOMPILING)
  # The Windows cross build with mingw-w64 (cmake/toolchain-mingw64.cmake).
  # The JSON library is header-only and the same for every target, but
  # Debian ships it for the build machine only: its own folder alone goes on
  # the include path.
  find_path(DOVRA_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT DOVRA_JSON_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install the Debian package nlohmann-json3-dev")
  endif()
  set(dovra_third_party ${CMAKE_BINARY_DIR}/third-party-include)
  file(MAKE_DIRECTORY ${dovra_third_party})
  file(CREATE_LINK ${DOVRA_JSON_INCLUDE}/nlohmann ${dovra_third_party}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${dovra_third_party})

  # Brotli's decoder from Debian's source package (there is no mingw-w64
  # package of the library); scripts/install-deps.sh --all unpacks it.
  set(dovra_cache "$ENV{XDG_CACHE_HOME}")
  if(NOT dovra_cache)
    set(dovra_cache "$ENV{HOME}/.cache")
  endif()
  set(DOVRA_BROTLI_SOURCE "${dovra_cache}/dovra-desktop/brotli-1.0.9" CACHE PATH "Unpacked Brotli sources")
  if(NOT EXISTS "${DOVRA_BROTLI_SOURCE}/c/dec/decode.c")
    message(FATAL_ERROR "Brotli sources not found in DOVRA_BROTLI_SOURCE='${DOVRA_BROTLI_SOURCE}': "
                        "run scripts/install-deps.sh --all")
  endif()
  file(GLOB dovra_brotli_sources ${DOVRA_BROTLI_SOURCE}/c/common/*.c ${DOVRA_BROTLI_SOURCE}/c/dec/*.c)
  add_library(dovra_brotlidec STATIC ${dovra_brotli_sources})
  target_include_directories(dovra_brotlidec PUBLIC ${DOVRA_BROTLI_SOURCE}/c/include)
  add_library(dovra::brotlidec ALIAS dovra_brotlidec)
else()
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config")
  endif()

  # dovra_require_pkg(<name> <pkg-config module> <Debian package>): the
  # imported target dovra::<name>.
  function(dovra_require_pkg name module package)
    pkg_check_modules(DOVRA_PKG_${name} QUIET IMPORTED_TARGET GLOBAL ${module})
    if(NOT DOVRA_PKG_${name}_FOUND)
      message(FATAL_ERROR "pkg-config module '${module}' not found: install the Debian package ${package}")
    endif()
    add_library(dovra::${name} ALIAS PkgConfig::DOVRA_PKG_${name})
  endfunction()

  dovra_require_pkg(brotlidec libbrotlidec libbrotli-dev)
  dovra_require_pkg(brotlienc libbrotlienc libbrotli-dev)
  dovra_require_pkg(glib glib-2.0 libglib2.0-dev)

  find_package(nlohmann_json 3 CONFIG QUIET)
  if(NOT nlohmann_json_FOUND)
    message(FATAL_ERROR "nlohmann_json (3.x) not found: install the Debian package nlohmann-json3-dev")
  endif()
endif()

# GoogleTest for the unit tests: Debian's library for this machine, or its
# sources built with the cross compiler.
if(DOVRA_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(DOVRA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
    if(NOT EXISTS ${DOVRA_GTEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest sources not found in ${DOVRA_GTEST_SOURCE}: install the Debian package googletest")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${DOVRA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest CONFIG QUIET)
    if(NOT GTest_FOUND)
      find_package(GTest QUIET)
    endif()
    if(NOT GTest_FOUND)
      message(FATAL_ERROR "GTest not found: install the Debian package libgtest-dev")
    endif()
  endif()
endif()
