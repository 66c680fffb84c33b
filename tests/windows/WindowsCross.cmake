# The Windows configuration of this project, from the build for this machine:
# configured with the mingw-w64 toolchain and this build's generators, built
# with its tests, which then run under wine, and the program's resources read
# back from the built file.
set(DOVRA_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows-cross)

add_test(NAME windows-cross-build
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/cross-build.sh ${PROJECT_SOURCE_DIR} ${DOVRA_WINDOWS_BUILD} ${CMAKE_BINARY_DIR})
set_tests_properties(windows-cross-build PROPERTIES
  FIXTURES_SETUP windows_cross LABELS windows ENVIRONMENT "CMAKE_COMMAND=${CMAKE_COMMAND}")

add_test(NAME windows-unit COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh ${DOVRA_WINDOWS_BUILD})
set_tests_properties(windows-unit PROPERTIES
  FIXTURES_REQUIRED windows_cross SKIP_RETURN_CODE 77 LABELS windows ENVIRONMENT "CTEST_COMMAND=${CMAKE_CTEST_COMMAND}")

add_test(NAME windows-pe-resources
  COMMAND ${DOVRA_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/pe-resources.test.mjs)
set_tests_properties(windows-pe-resources PROPERTIES
  FIXTURES_REQUIRED windows_cross
  LABELS windows
  ENVIRONMENT "DOVRA_WINDOWS_EXE=${DOVRA_WINDOWS_BUILD}/dovra-desktop.exe")

# The real Windows host under wine and Xvfb, with the stand-in web-view loader
# beside it; it makes a wine prefix of its own.
add_test(NAME windows-desktop
  COMMAND ${DOVRA_NODE} --test --test-concurrency=1 --test-force-exit ${CMAKE_CURRENT_LIST_DIR}/wine-host.test.mjs)
set_tests_properties(windows-desktop PROPERTIES
  FIXTURES_REQUIRED windows_cross
  LABELS windows
  TIMEOUT 600
  ENVIRONMENT "DOVRA_WINDOWS_BUILD=${DOVRA_WINDOWS_BUILD};DOVRA_DIST_DIR=${DOVRA_DIST_DIR}")

# The setup program under wine: install, install again, uninstall.
add_test(NAME windows-setup
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-setup.sh ${DOVRA_WINDOWS_BUILD}/tests/windows/setup-with-test-sidecar-inputs.sh)
set_tests_properties(windows-setup PROPERTIES
  FIXTURES_REQUIRED windows_cross SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS windows ENVIRONMENT "DOVRA_NODE=${DOVRA_NODE}")
add_test(NAME windows-setup-sidecar-path
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check-setup-sidecar.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(windows-setup-sidecar-path PROPERTIES LABELS windows ENVIRONMENT "CMAKE_COMMAND=${CMAKE_COMMAND}")
