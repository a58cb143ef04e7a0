# Build-time settings, written into one generated header.
set(QUELMO_CLI_VERSION "0.1.65" CACHE STRING "Version of the CLI")
set(QUELMO_TOOLCHAIN "" CACHE STRING "Toolchain version string (default: the compiler's)")
set(QUELMO_DEFAULT_CONTROL_URL "https://control.quelmo.example" CACHE STRING
    "Default coordination server URL")
set(QUELMO_OFFICIAL_CONTROL_KEY
    "controlkey:5c6b1f0e8a3d42977e21c0b4d9f3a6185e7c2d40b19a8f36c7e5d2014b8a9f63" CACHE STRING
    "Public key of the default coordination server")
set(QUELMO_APT_SETUP_URL "https://pkgs.quelmo.example/quelmo/index.html" CACHE STRING
    "Page that explains how to set up the APT repository")
set(QUELMO_REVISION "" CACHE STRING "Source revision (default: read from git when available)")
set(QUELMO_REVISION_TIME "" CACHE STRING "Commit time of the source revision")
set(QUELMO_REVISION_DIRTY "" CACHE STRING "Whether the sources were modified (true/false)")

if(QUELMO_TOOLCHAIN STREQUAL "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(QUELMO_TOOLCHAIN "gcc${CMAKE_CXX_COMPILER_VERSION}")
  else()
    set(QUELMO_TOOLCHAIN "${CMAKE_CXX_COMPILER_ID}${CMAKE_CXX_COMPILER_VERSION}")
  endif()
endif()

if(QUELMO_REVISION STREQUAL "" AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE QUELMO_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    if(NOT QUELMO_REVISION STREQUAL "")
      execute_process(COMMAND ${GIT_EXECUTABLE} show -s --format=%cI HEAD
                      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                      OUTPUT_VARIABLE QUELMO_REVISION_TIME OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                      OUTPUT_VARIABLE _quelmo_status OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
      if(_quelmo_status STREQUAL "")
        set(QUELMO_REVISION_DIRTY "false")
      else()
        set(QUELMO_REVISION_DIRTY "true")
      endif()
    endif()
  endif()
endif()

if(QUELMO_REVISION_DIRTY STREQUAL "true")
  set(QUELMO_REVISION_DIRTY_BOOL "true")
else()
  set(QUELMO_REVISION_DIRTY_BOOL "false")
endif()

# The date the manual page carries: the revision's, so that the same sources make the
# same page; without one, the day of the build (SOURCE_DATE_EPOCH when set).
if(QUELMO_REVISION_TIME MATCHES "^([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])")
  set(QUELMO_REVISION_DATE ${CMAKE_MATCH_1})
else()
  string(TIMESTAMP QUELMO_REVISION_DATE "%Y-%m-%d" UTC)
endif()

set(QUELMO_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_SOURCE_DIR}/cmake/buildinfo.h.in ${QUELMO_GENERATED_DIR}/buildinfo.h @ONLY)
