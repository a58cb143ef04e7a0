// Points HOME somewhere else for the length of a test, so that defaults drawn
// from the home directory are known.
#pragma once

#include <optional>
#include <string>

namespace quelmo::testing {

class HomeIs {
 public:
  // nullptr leaves HOME unset.
  explicit HomeIs(const char* home);
  ~HomeIs();
  HomeIs(const HomeIs&) = delete;
  HomeIs& operator=(const HomeIs&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace quelmo::testing
