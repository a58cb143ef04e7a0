# Hardening of every program the build makes, as distributions build their network
# programs. Sanitizer and fuzz builds go without it: they check memory themselves, and
# fortified calls would hide accesses from their interceptors.
if(QUELMO_SANITIZE OR QUELMO_FUZZ)
  return()
endif()

# A canary in every function with a local array or an address taken. On mingw the
# driver links libssp for it, statically as everything there.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)

if(WIN32)
  # ASLR with the full 64-bit range and DEP; recent binutils set them by default,
  # said here so an older linker cannot drop them.
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  return()
endif()

# Checked variants of the string and memory functions; they need the optimiser to see
# object sizes, so an unoptimised Debug build leaves them out.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
# Position-independent programs (shared libraries keep their -fPIC), relocations
# resolved at start and made read-only.
add_compile_options("$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>>:-fPIE>")
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>" -Wl,-z,relro,-z,now)
