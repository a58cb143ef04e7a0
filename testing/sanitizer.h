// Whether this build runs under AddressSanitizer, whose allocator changes what memory
// measurements and system-call failures look like from inside the process.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUELMO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELMO_UNDER_ASAN 1
#endif
#endif

namespace quelmo::testing {

#ifdef QUELMO_UNDER_ASAN
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif

}  // namespace quelmo::testing
