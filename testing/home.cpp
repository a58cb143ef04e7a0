#include "testing/home.h"

#include <stdlib.h>

namespace quelmo::testing {

HomeIs::HomeIs(const char* home) {
  if (const char* h = getenv("HOME")) saved_ = h;
  if (home == nullptr) {
    unsetenv("HOME");
  } else {
    setenv("HOME", home, 1);
  }
}

HomeIs::~HomeIs() {
  if (saved_) {
    setenv("HOME", saved_->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace quelmo::testing
