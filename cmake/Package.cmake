# The Debian package of the program: quelmo_<version>_<arch>.deb, its library
# dependencies computed from the binary, with its manual page and completions. `cpack` in the build directory makes it.
install(TARGETS quelmo RUNTIME DESTINATION bin)
# The manual page and the shell completions, where man and each shell look for them.
install(FILES ${QUELMO_DOCS_DIR}/quelmo.1.gz DESTINATION share/man/man1)
install(FILES ${QUELMO_DOCS_DIR}/quelmo.bash DESTINATION share/bash-completion/completions
        RENAME quelmo)
install(FILES ${QUELMO_DOCS_DIR}/_quelmo DESTINATION share/zsh/vendor-completions)
install(FILES ${QUELMO_DOCS_DIR}/quelmo.fish DESTINATION share/fish/vendor_completions.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelmo)
set(CPACK_PACKAGE_VERSION ${QUELMO_CLI_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client of the ovrelnet")
set(CPACK_PACKAGE_CONTACT "Quelmo developers <dev@quelmo.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
