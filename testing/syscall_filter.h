// Makes chosen system calls of the calling process fail or kill it, to test
// what a write leaves behind when a step fails or the process dies there.
// Meant for a forked child: the filter cannot be lifted again.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace quelmo::testing {

// Applies the seccomp `action` (SECCOMP_RET_ERRNO | errno, SECCOMP_RET_KILL_PROCESS)
// to the listed system calls from now on; exits with status 99 when the
// filter cannot be installed.
void FilterSyscalls(std::initializer_list<int> calls, uint32_t action);

}  // namespace quelmo::testing
