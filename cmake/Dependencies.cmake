# Third-party pieces. Header-only Boost and nlohmann/json come from /usr/include on
# Linux; the mingw build sees them through a directory holding only symlinks to
# them, never /usr/include itself.
add_library(quelmo_deps INTERFACE)
find_package(Threads REQUIRED)

if(WIN32)
  set(_quelmo_shim "${CMAKE_BINARY_DIR}/host-headers")
  file(MAKE_DIRECTORY ${_quelmo_shim})
  foreach(_dir boost nlohmann)
    if(NOT EXISTS "${_quelmo_shim}/${_dir}")
      file(CREATE_LINK "/usr/include/${_dir}" "${_quelmo_shim}/${_dir}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(quelmo_deps SYSTEM INTERFACE ${_quelmo_shim})
  target_compile_definitions(quelmo_deps INTERFACE _WIN32_WINNT=0x0A00 WINVER=0x0A00
                             UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  target_link_libraries(quelmo_deps INTERFACE ws2_32 mswsock bcrypt winhttp Threads::Threads)
  target_link_options(quelmo_deps INTERFACE -static -municode)
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_package(Boost 1.74 REQUIRED)
  # Static: the shared libcrypto alone costs every start measurably.
  find_library(QUELMO_LIBCRYPTO_STATIC libcrypto.a REQUIRED)
  target_link_libraries(quelmo_deps INTERFACE nlohmann_json::nlohmann_json Boost::headers
                        ${QUELMO_LIBCRYPTO_STATIC} Threads::Threads ${CMAKE_DL_LIBS})
endif()
target_compile_definitions(quelmo_deps INTERFACE BOOST_ASIO_NO_DEPRECATED
                           BOOST_BEAST_USE_STD_STRING_VIEW)
