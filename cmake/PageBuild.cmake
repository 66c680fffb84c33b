# The page: `npm run build` in web/ writes dist/, rerun only when the page's
# sources change. The embed tool then turns dist/ into the file table.

find_program(DOVRA_NODE node)
if(NOT DOVRA_NODE)
  message(FATAL_ERROR "node not found: install Node.js 20.19 or newer (Debian package nodejs)")
endif()
find_program(DOVRA_NPM npm)
if(NOT DOVRA_NPM)
  message(FATAL_ERROR "npm not found: install the Debian package npm")
endif()

set(DOVRA_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(DOVRA_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
option(DOVRA_BUILD_PAGE "Build the page with npm before embedding it (OFF: embed dist/ as it is)" ON)

if(DOVRA_BUILD_PAGE)
  if(NOT EXISTS ${DOVRA_WEB_DIR}/node_modules)
    message(FATAL_ERROR "web/node_modules is missing: run 'npm ci' in web/ (scripts/install-deps.sh does it)")
  endif()
  file(GLOB_RECURSE dovra_page_sources CONFIGURE_DEPENDS
       ${DOVRA_WEB_DIR}/src/* ${DOVRA_WEB_DIR}/public/*)
  list(FILTER dovra_page_sources EXCLUDE REGEX "\\.test\\.tsx?$")
  foreach(f index.html package.json package-lock.json vite.config.ts tsconfig.json)
    if(EXISTS ${DOVRA_WEB_DIR}/${f})
      list(APPEND dovra_page_sources ${DOVRA_WEB_DIR}/${f})
    endif()
  endforeach()
  set(DOVRA_PAGE_STAMP ${CMAKE_BINARY_DIR}/page-build.stamp)
  add_custom_command(
    OUTPUT ${DOVRA_PAGE_STAMP}
    COMMAND ${DOVRA_NPM} run build
    COMMAND ${CMAKE_COMMAND} -E touch ${DOVRA_PAGE_STAMP}
    WORKING_DIRECTORY ${DOVRA_WEB_DIR}
    DEPENDS ${dovra_page_sources}
    COMMENT "Building the page (npm run build)"
    USES_TERMINAL
    VERBATIM)
  set(DOVRA_PAGE_DEPENDS ${DOVRA_PAGE_STAMP})
else()
  if(NOT EXISTS ${DOVRA_DIST_DIR}/index.html)
    message(FATAL_ERROR "dist/index.html not found: build the page (npm run build in web/) or set DOVRA_BUILD_PAGE=ON")
  endif()
  file(GLOB_RECURSE DOVRA_PAGE_DEPENDS CONFIGURE_DEPENDS ${DOVRA_DIST_DIR}/*)
endif()
