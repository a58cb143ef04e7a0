// Objects a command is done with just before the process ends: returning a
// large decoded answer to the allocator record by record costs as much as
// writing it out, and the end of the process frees it all at once.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

namespace quelmo::lib {

// Keeps `v` alive, never destroyed, until the process ends. It stays
// reachable, so leak checkers stay quiet; where commands run inside a longer
// process (tests) it is held until that one ends.
template <class T>
void KeepUntilExit(T&& v) {
  // Never destroyed itself, so nothing it holds is freed at exit either.
  static auto* kept = new std::vector<void*>;
  kept->push_back(new std::decay_t<T>(std::forward<T>(v)));
}

}  // namespace quelmo::lib
