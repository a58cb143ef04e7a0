/*
 * Builds and installs a classic BPF seccomp program that loads the system-call number, compares it
 * with each listed call in turn, returns action on a match and otherwise allows the call.
 */
#include "testing/syscall_filter.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace quelmo::testing {

void FilterSyscalls(std::initializer_list<int> calls, uint32_t action) {
  std::vector<sock_filter> prog;
  prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (int nr : calls) {
    // On a match it falls through to the return of action; otherwise it jumps 1 over that return
    // to the next comparison. For calls {a, b} the program is: load, test a, return, test b,
    // return, allow.
    prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  }
  prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog fprog{static_cast<unsigned short>(prog.size()), prog.data()};
  // no_new_privs must be set first, because the kernel refuses a filter from an unprivileged
  // process without it.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) != 0) {
    _exit(99);
  }
}

}  // namespace quelmo::testing
