# The Debian package of the program: quelmo_<version>_<arch>.deb, its library
# dependencies computed from the binary, with its manual page and completions, the
# licence in the machine-readable copyright format and a changelog, as a native
# package carries them. `cpack` in the build directory makes it.
install(TARGETS quelmo RUNTIME DESTINATION bin)
# The manual page and the shell completions, where man and each shell look for them.
install(FILES ${QUELMO_DOCS_DIR}/quelmo.1.gz DESTINATION share/man/man1)
install(FILES ${QUELMO_DOCS_DIR}/quelmo.bash DESTINATION share/bash-completion/completions
        RENAME quelmo)
install(FILES ${QUELMO_DOCS_DIR}/_quelmo DESTINATION share/zsh/vendor-completions)
install(FILES ${QUELMO_DOCS_DIR}/quelmo.fish DESTINATION share/fish/vendor_completions.d)

set(_doc ${CMAKE_BINARY_DIR}/package-doc)
# copyright: LICENSE's terms as the licence paragraph, each blank line a " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE _licence)
string(FIND "${_licence}" "Redistribution" _terms)
string(SUBSTRING "${_licence}" ${_terms} -1 _licence)
string(STRIP "${_licence}" _licence)
string(REPLACE "\n\n" "\n.\n" _licence "${_licence}")
string(REPLACE "\n" "\n " _licence "${_licence}")
file(WRITE ${_doc}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: quelmo\n"
     "Upstream-Contact: Quelmo developers <dev@quelmo.example>\n"
     "Comment: The program includes, linked statically, OpenSSL's libcrypto\n"
     " (Apache-2.0, see /usr/share/common-licenses/Apache-2.0), and compiles in\n"
     " header-only Boost (BSL-1.0) and nlohmann/json (MIT).\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 The Quelmo developers\n"
     "License: BSD-3-Clause\n"
     " ${_licence}\n")

# changelog: one entry for this version, dated at the revision so that the same
# sources make the same package.
if(QUELMO_REVISION_TIME STREQUAL "")
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
else()
  execute_process(COMMAND date -u -R -d ${QUELMO_REVISION_TIME} OUTPUT_VARIABLE _date
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
file(WRITE ${_doc}/changelog
     "quelmo (${QUELMO_CLI_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${QUELMO_CLI_VERSION}.\n\n"
     " -- Quelmo developers <dev@quelmo.example>  ${_date}\n")
# -n: no name or time in the gzip header.
execute_process(COMMAND gzip -9n -c ${_doc}/changelog OUTPUT_FILE ${_doc}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${_doc}/copyright ${_doc}/changelog.gz DESTINATION share/doc/quelmo)

# libcurl is loaded on first use, not linked, so the library scan cannot see it:
# named here after the package that holds libcurl.so.4 on the build machine (its
# name changes between releases). curl_multi_poll came with 7.66.0.
execute_process(COMMAND dpkg-query -S "*/libcurl.so.4" OUTPUT_VARIABLE _curl_owner
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[^:,]+" QUELMO_CURL_PACKAGE "${_curl_owner}")
if(QUELMO_CURL_PACKAGE STREQUAL "")
  set(QUELMO_CURL_PACKAGE libcurl4)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelmo)
set(CPACK_PACKAGE_VERSION ${QUELMO_CLI_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client of the ovrelnet")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quelmo controls this machine's node of the ovrelnet, a private mesh network:
it brings the node up and down, signs in to the coordination server, shows the
node and its peers, checks the paths between them, sends and receives files and
changes the node's settings. It talks to the node daemon quelmod on this
machine and to the coordination server over HTTPS.")
set(CPACK_PACKAGE_CONTACT "Quelmo developers <dev@quelmo.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUELMO_CURL_PACKAGE} (>= 7.66.0)")
set(CPACK_STRIP_FILES ON)
include(CPack)
