# The Windows archive, quelmo-<version>-windows-amd64.zip: the program, the two
# launchers, the PowerShell completion, the README and the licence, side by side at
# its top. `cpack` in the build directory makes it.
# The completion is made by quelmo-docs, which has to run where it is built, so it
# comes from a Linux build of the same sources.
set(QUELMO_HOST_DOCS_DIR "${CMAKE_SOURCE_DIR}/out/linux/docs" CACHE PATH
    "Generated docs of a Linux build of these sources (for quelmo.ps1)")
install(TARGETS quelmo quelmo-windows quelmo-setup RUNTIME DESTINATION .)
install(FILES ${QUELMO_HOST_DOCS_DIR}/quelmo.ps1 ${CMAKE_SOURCE_DIR}/README.md
              ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quelmo)
set(CPACK_PACKAGE_VERSION ${QUELMO_CLI_VERSION})
set(CPACK_PACKAGE_FILE_NAME quelmo-${QUELMO_CLI_VERSION}-windows-amd64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
