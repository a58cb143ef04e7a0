# The program is built as layers, lowest first: foundation (lib), domain, commands (cli).
# Each layer is one static library that links only the layers below it, and compiles
# against an include root holding only its own folders and those of the layers below
# (symbolic links under the build directory). An include that points upwards therefore
# fails to compile ("No such file or directory") and a call upwards fails to link.
# Tests link everything and see the whole source tree.

# Collects the sources of the given folders into OUT_SRC and their tests into OUT_TESTS.
# Tests sit beside the code as *_test.cpp; platform code is picked by its _posix /
# _windows suffix. New files are found without editing CMake.
function(quelmo_collect_sources OUT_SRC OUT_TESTS)
  set(_src)
  foreach(_dir ${ARGN})
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_dir}/*.cpp)
    list(APPEND _src ${_files})
  endforeach()
  if(WIN32)
    list(FILTER _src EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER _src EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(_tests ${_src})
  list(FILTER _tests INCLUDE REGEX "_test\\.cpp$")
  list(FILTER _src EXCLUDE REGEX "_test\\.cpp$")
  set(${OUT_SRC} ${_src} PARENT_SCOPE)
  set(${OUT_TESTS} ${_tests} PARENT_SCOPE)
endfunction()

# quelmo_add_layer(<target> DIRS <folder>... [BELOW <layer target>])
# Makes the layer library <target> from the folders, linked to the layer below, and
# sets <target>_TESTS to the tests of those folders. A folder may not exist yet: its
# link waits for it.
function(quelmo_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 _layer "" "BELOW" "DIRS")
  set(_root "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${_root}")
  foreach(_dir ${_layer_DIRS})
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${_dir}" "${_root}/${_dir}" SYMBOLIC)
  endforeach()

  quelmo_collect_sources(_src _tests ${_layer_DIRS})
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC "${_root}")
  if(_layer_BELOW)
    target_link_libraries(${name} PUBLIC ${_layer_BELOW})
  else()
    target_link_libraries(${name} PUBLIC quelmo_deps)
  endif()
  set(${name}_TESTS ${_tests} PARENT_SCOPE)
endfunction()
